/*
 * Checks which paths the automation roots let through and how the io calls behave on top of that
 * check. The fixture builds a real folder tree with links that lead outside or nowhere and makes
 * one pair of roots from it. A file_access::Scope puts roots in force on the current thread until
 * it is destroyed, and the checks and io calls then obey them, so a test without a Scope sees
 * plain file behaviour. Refusals are compared as whole strings, which ties the tests to the exact
 * wording and to canonical paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "engine/atomic.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
namespace file_access = velmora_engine::file_access;
namespace io = velmora_engine::io;

class FileServicesTest : public testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch_dir("velmora-files");
        fs::create_directories(dir / "read");
        fs::create_directories(dir / "write" / "sub");
        fs::create_directories(dir / "writer");  // beside the write root, named like it
        fs::create_directories(dir / "outside");
        write_text(dir / "read" / "in.txt", "0123456789");
        write_text(dir / "outside" / "secret.txt", "secret");
        // The link's own name lies in the write root but its target doesn't, so only a check that
        // follows links can refuse it.
        fs::create_symlink(dir / "outside" / "secret.txt", dir / "write" / "escape.txt");
        // The target doesn't exist, so following the link can't settle where a write would land;
        // this case has a refusal text of its own.
        fs::create_symlink(dir / "write" / "nothing-here", dir / "write" / "dangling");
        roots = std::make_shared<const file_access::AutomationRoots>(
            *file_access::AutomationRoots::from_folders(dir / "read", dir / "write"));
    }
    // remove_all deletes a link itself, not what it leads to, so the links in the tree need no
    // special order.
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::shared_ptr<const file_access::AutomationRoots> roots;
};

TEST_F(FileServicesTest, TheAutomationCheckAllowsInsideItsRootsAndNamesEveryRefusal) {
    const fs::path w = dir / "write";
    const std::string write_root = w.string();
    struct Case {
        fs::path path;
        bool write;
        std::string refusal;  // empty: allowed
    };
    // The folder `writer` begins with the same characters as the root `write` and must still be
    // refused. In missing/../../outside/x the first folder doesn't exist, so the disk can't tell
    // what its parent is, and the `..` is refused for that reason rather than for the root. The
    // last row asks to read a path that the write root would allow: the two roots don't stand in
    // for each other.
    const Case cases[] = {
        {w / "new.json", true, ""},  // does not exist yet
        {w / "sub" / "deeper" / "new.json", true, ""},
        {w / "sub" / ".." / "new.json", true, ""},
        {dir / "read" / "in.txt", false, ""},
        {dir / "outside" / "x.json", true,
         "automation path rejected: outside the write root " + write_root + ": " + (dir / "outside" / "x.json").string()},
        {dir / "writer" / "x.json", true,
         "automation path rejected: outside the write root " + write_root + ": " + (dir / "writer" / "x.json").string()},
        {w / "escape.txt", true,
         "automation path rejected: outside the write root " + write_root + ": " + (w / "escape.txt").string()},
        {w / "missing" / ".." / ".." / "outside" / "x", true,
         "automation path rejected: parent traversal below a folder that doesn't exist: " +
             (w / "missing" / ".." / ".." / "outside" / "x").string()},
        {w / "dangling", true, "automation path rejected: a link that leads nowhere: " + (w / "dangling").string()},
        {"", true, "automation path rejected: path is empty"},
        {w / "new.json", false,
         "automation path rejected: outside the read root " + (dir / "read").string() + ": " + (w / "new.json").string()},
    };
    file_access::Scope scope(roots);
    for (const Case& c : cases) {
        auto r = c.write ? file_access::check_write(c.path) : file_access::check_read(c.path);
        if (c.refusal.empty()) {
            // The streamed part is evaluated only when the expectation fails, so error() is read
            // only when there is an error.
            EXPECT_TRUE(r) << c.path << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error(), c.refusal);
        }
    }

    // Without a root nothing is granted; the default configuration grants nothing either.
    file_access::Scope none(file_access::configured());
    // The outer scope would allow this path. The refusal shows that an inner scope replaces the
    // roots in force instead of adding to them.
    EXPECT_EQ(file_access::check_write(w / "a.json").error(),
              "automation filesystem access is not granted: write authority is absent: " + (w / "a.json").string());
    EXPECT_EQ(file_access::check_read(w / "a.json").error(),
              "automation filesystem access is not granted: read authority is absent: " + (w / "a.json").string());
}

TEST_F(FileServicesTest, RootsConfineOnlyTheThreadThatInstalledThem) {
    const fs::path outside = dir / "outside" / "x.json";
    EXPECT_TRUE(file_access::check_write(outside));  // empty slot: the interface's own calls
    {
        file_access::Scope scope(roots);
        EXPECT_FALSE(file_access::check_write(outside));
        // launch::async matters here: a deferred call would run on this thread inside get() and
        // meet the installed roots.
        auto other = std::async(std::launch::async, [&] { return file_access::check_write(outside).has_value(); });
        EXPECT_TRUE(other.get());
        {
            // A null scope empties the slot for its lifetime. When it ends, the roots of the
            // enclosing scope are back, as the check after the block shows.
            file_access::Scope cleared(nullptr);
            EXPECT_TRUE(file_access::check_write(outside));
        }
        EXPECT_FALSE(file_access::check_write(outside));
    }
    EXPECT_TRUE(file_access::check_write(outside));
}

TEST_F(FileServicesTest, APathHoldingANulByteIsRefusedAndWritesNothing) {
    const fs::path w = dir / "write";
    write_text(w / "keep.pdf", "keep");
    // The length 9 counts the NUL and the eight characters of `.velmora`; without it the literal
    // would end at the NUL and add nothing. A C call given this path would see only keep.pdf.
    const fs::path nul = fs::path((w / "keep.pdf").string() + std::string("\0.velmora", 9));
    const std::string refusal =
        "automation path rejected: path holds a NUL byte: " + (w / "keep.pdf").string() + "?.velmora";
    // The refusal must not depend on roots: with an empty slot, where other paths pass, a NUL byte
    // is still turned down with the same text.
    for (const bool roots_in_force : {true, false}) {
        file_access::Scope scope(roots_in_force ? roots : nullptr);
        EXPECT_EQ(file_access::check_write(nul).error(), refusal);
        EXPECT_EQ(file_access::check_read(nul).error(), refusal);
        EXPECT_EQ(file_access::confine(nul, true).error(), refusal);
        EXPECT_EQ(io::write_file(nul, "archive").error(), refusal);
        EXPECT_FALSE(io::read_file(nul));
    }
    EXPECT_EQ(file_access::resolve(nul).error(), refusal);
    // Had a write stopped at the NUL, this file would now hold `archive`.
    EXPECT_EQ(read_text(w / "keep.pdf"), "keep");
}

TEST(FileAccessInsideTest, ComparesWholeComponents) {
    EXPECT_TRUE(file_access::inside("/a/b", "/a/b"));
    EXPECT_TRUE(file_access::inside("/a/b/c", "/a/b"));
    // Iterating /a/b/ as a path yields an empty last component, which must not count as one more
    // folder to match.
    EXPECT_TRUE(file_access::inside("/a/b/c", "/a/b/"));
    EXPECT_TRUE(file_access::inside("/x", "/"));
    // A plain prefix compare would accept this pair, since /a/bc starts with the characters /a/b.
    EXPECT_FALSE(file_access::inside("/a/bc", "/a/b"));
    EXPECT_FALSE(file_access::inside("/a", "/a/b"));
}

TEST_F(FileServicesTest, ConfinedOperationsWorkOnWhatTheCheckResolved) {
    file_access::Scope scope(roots);
    const fs::path w = dir / "write";

    // A link inside the root is written through, into the file the check found.
    write_text(w / "sub" / "real.json", "old");
    // A relative target is resolved from the folder that holds the link, so both links stay inside
    // the write root.
    fs::create_symlink("sub/real.json", w / "link.json");
    fs::create_symlink("sub", w / "folder-link");
    ASSERT_TRUE(io::write_file(w / "link.json", "new"));
    ASSERT_TRUE(io::write_file(w / "folder-link" / "other.json", "x"));
    // Replacing the name link.json itself would have turned the link into a regular file and left
    // real.json with `old`.
    EXPECT_TRUE(fs::is_symlink(w / "link.json"));
    EXPECT_EQ(read_text(w / "sub" / "real.json"), "new");
    EXPECT_EQ(read_text(w / "sub" / "other.json"), "x");

    // Refusals come back as they are, I/O failures with the path.
    EXPECT_EQ(io::write_file(w / "escape.txt", "x").error(),
              "automation path rejected: outside the write root " + w.string() + ": " + (w / "escape.txt").string());
    EXPECT_EQ(read_text(dir / "outside" / "secret.txt"), "secret");
    // The check accepts a path below a folder that doesn't exist yet, but write_file doesn't
    // create that folder, so the system's own error comes back.
    EXPECT_EQ(io::write_file(w / "none" / "x.json", "x").error(),
              (w / "none" / "x.json").string() + ": No such file or directory");
    auto refused = io::read_capped(w / "sub" / "real.json", 10);
    ASSERT_FALSE(refused);
    // The file lies in the write root only, so reading it is refused; read_capped reports the
    // refusal as an error code.
    EXPECT_EQ(refused.error().code, EACCES);

    auto bytes = io::read_file(dir / "read" / "in.txt");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->size(), 10u);
    EXPECT_EQ(*io::canonicalize(dir / "read" / ".." / "read" / "in.txt"), dir / "read" / "in.txt");
}

TEST_F(FileServicesTest, ReadsAreBoundedAndRefuseWhatIsNoRegularFile) {
    const fs::path file = dir / "read" / "in.txt";
    auto capped = io::read_capped(file, 4);
    ASSERT_TRUE(capped);
    // The result may be one byte longer than the cap. With a cap of 4 a ten-byte file gives 5
    // bytes, which tells a caller that the file is too long, while 4 bytes would mean an exact
    // fit.
    EXPECT_EQ(capped->size(), 5u);
    EXPECT_EQ(io::read_capped(file, 100)->size(), 10u);

    // A FIFO would block the open and a device would be read without end.
    const fs::path fifo = dir / "read" / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The calls run on a second thread so that a blocked open shows up as a timeout in wait_for.
    auto done = std::async(std::launch::async, [&] {
        return std::tuple{io::read_file(fifo), io::read_capped(fifo, 4), io::writable(fifo)};
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "blocked on a FIFO";
    auto [whole, part, write] = done.get();
    EXPECT_EQ(whole.error(), fifo.string() + ": not a regular file");
    EXPECT_EQ(part.error().text(), "not a regular file");
    EXPECT_FALSE(write);
    EXPECT_EQ(io::read_file("/dev/zero").error(), "/dev/zero: not a regular file");
    EXPECT_EQ(io::read_to_string(fs::path("/dev/urandom")).error(), "/dev/urandom: not a regular file");

    // The byte 0xE9 opens a three-byte UTF-8 sequence, and nothing follows it here.
    write_text(dir / "read" / "latin1.txt", "caf\xe9");
    EXPECT_EQ(io::read_to_string(dir / "read" / "latin1.txt").error(),
              (dir / "read" / "latin1.txt").string() + ": stream did not contain valid UTF-8");
}

TEST_F(FileServicesTest, SameContentTellsEveryDifferenceOfLengthOrBytes) {
    const fs::path file = dir / "read" / "in.txt";  // "0123456789"
    const auto bytes = [](std::string_view text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // The rows cover equal bytes, a prefix of the file, the file plus one byte, a change in the
    // last byte alone, and nothing at all.
    const std::pair<std::string_view, bool> cases[] = {
        {"0123456789", true}, {"012345678", false}, {"01234567890", false}, {"0123456780", false}, {"", false},
    };
    for (const auto& [held, same] : cases) {
        auto compared = io::same_content(file, bytes(held));
        ASSERT_TRUE(compared) << held;
        EXPECT_EQ(*compared, same) << held;
    }
    write_text(dir / "read" / "empty.txt", "");
    EXPECT_TRUE(*io::same_content(dir / "read" / "empty.txt", {}));
    EXPECT_FALSE(*io::same_content(dir / "read" / "empty.txt", bytes("x")));
    // There is no `*` here: this checks that the call failed, whereas the line above checks that
    // it succeeded and answered false. An absent file is an error, not a difference.
    EXPECT_FALSE(io::same_content(dir / "read" / "absent.txt", {}));
}

TEST_F(FileServicesTest, ReplaceWithCopiesTheSourceAndMetadataFollowsLinks) {
    const fs::path target = dir / "write" / "target.bin";
    write_text(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(io::replace_with(target, dir / "read" / "in.txt"));
    EXPECT_EQ(read_text(target), "0123456789");
    EXPECT_FALSE(io::replace_with(target, "/dev/zero"));

    fs::create_symlink(target, dir / "write" / "target-link");
    auto meta = io::metadata(dir / "write" / "target-link");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind, io::FileKind::File);
    EXPECT_EQ(meta->size, 10u);
    // The mode was set before replace_with, so this also shows that replacing the content kept it.
    // The value holds the permission bits without the file type.
    EXPECT_EQ(meta->mode, 0640u);
    EXPECT_GT(meta->modified_ns, 0);
    EXPECT_TRUE(io::writable(target));
    EXPECT_EQ(io::writable(dir / "write" / "absent").error().code, ENOENT);
}

}  // namespace
}  // namespace engine_test
