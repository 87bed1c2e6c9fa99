// The confined output folder, safe file names, "links.copyTo" and
// "file.package". Every case that writes lists the scratch folder before and
// after it: nothing may appear outside the root.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/commit.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "base/testing/pdf_files.hpp"
#include "base/testing/tools.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/file/package.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "helpers.hpp"
#include "images/images.hpp"

namespace engine_cmd_test {
namespace {

namespace fs = std::filesystem;
namespace pkg = velmora_engine::cmd::package;
using base::json::Object;
using velmora_doc::story::ParaFormat;

// Each case gets a scratch folder of its own. The usual round is to seed files with put(), take a
// listing(), run the call under test, and ask added_outside() whether an entry appeared beyond the
// folder that was meant to receive it. File contents are compared separately through read(),
// because the listing holds names alone.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep cases that run at the same time apart, for
        // instance "velmora-package-4711-RootsAndChildren".
        base_ = fs::temp_directory_path() / fmt::format("velmora-package-{}-{}", ::getpid(),
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; remove_all on a path
        // that does not exist is no error.
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override { fs::remove_all(base_); }

    // Every entry below the scratch folder, links not followed.
    std::set<std::string> listing() const {
        std::set<std::string> out;
        // The iterator does not descend into linked directories, so a file written through a link
        // shows up below the link's target. fs::relative resolves links on both sides: the paths
        // still compare when the temporary directory itself lies behind a link, and a link in the
        // folder is recorded under its target's path.
        for (const auto& e : fs::recursive_directory_iterator(base_)) out.insert(fs::relative(e.path(), base_).string());
        return out;
    }
    // The entries added since `before` that lie outside `root`.
    std::vector<std::string> added_outside(const std::set<std::string>& before, const fs::path& root) const {
        std::vector<std::string> out;
        const std::string inside = fs::relative(root, base_).string();
        for (const std::string& e : listing()) {
            // The added slash makes this a match on whole path components: with root "out",
            // "out/a.txt" is inside and "output.txt" is not. An entry that was overwritten or
            // removed is not reported here.
            if (before.contains(e) || e == inside || e.starts_with(inside + "/")) continue;
            out.push_back(e);
        }
        return out;
    }
    void put(const fs::path& p, std::string_view text) const {
        fs::create_directories(p.parent_path());
        // An existing file is truncated. The stream is a temporary, so it is closed and flushed
        // before the next statement reads the file.
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const fs::path& p) {
        // A file that can't be opened reads as an empty string, so compare against non-empty text
        // when the file's existence matters.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path base_;
};

// Turns success and failure into one string, so a table row can state its expected outcome as
// text. It is a template because roots, paths, writes and copies come back as different result
// types.
std::string err(const auto& result) { return result ? std::string("(success)") : result.error().text(); }

TEST_F(PackageTest, RootsAndChildren) {
    fs::create_directories(base_ / "real");
    fs::create_directory_symlink(base_ / "real", base_ / "linked");
    put(base_ / "plain.txt", "x");
    struct Case {
        fs::path root;
        std::string error;  // empty: accepted
        fs::path made;      // where new entries may appear: the root and its missing ancestors
    };
    // The two link rows differ in where the link stands: as the last component it is refused, but
    // higher up it is followed, so "linked/below" creates "real/below". That is why the third row
    // expects its new entries under "real".
    const Case cases[] = {
        {base_ / "new" / "deep" / "root", "", base_ / "new"},
        {base_ / "linked", (base_ / "linked").string() + ": refusing a redirected output directory", base_ / "linked"},
        {base_ / "linked" / "below", "", base_ / "real" / "below"},
        {base_ / "plain.txt", (base_ / "plain.txt").string() + ": output path is not a directory", base_ / "plain.txt"},
    };
    for (const Case& c : cases) {
        // Taken anew for each row, since an accepted row leaves its directories behind and they
        // would otherwise count as added by the next one.
        const auto before = listing();
        const auto root = pkg::OutputRoot::make(c.root);
        EXPECT_EQ(err(root), c.error.empty() ? "(success)" : c.error) << c.root;
        if (c.error.empty()) {
            EXPECT_TRUE(fs::is_directory(c.root));
        }
        EXPECT_EQ(added_outside(before, c.made), std::vector<std::string>{}) << c.root;
    }

    const auto root = pkg::OutputRoot::make(base_ / "out");
    ASSERT_TRUE(root);
    EXPECT_EQ(*root->child("Links"), base_ / "out" / "Links");
    // ".." names the root's parent: accepted as a name, refused as soon as anything is written there.
    const auto up = root->child("..");
    ASSERT_TRUE(up);
    EXPECT_EQ(err(root->write(*up / "x.txt", std::vector<std::uint8_t>{1})),
              (base_ / "out" / "..").string() + ": output directory resolves outside the selected directory");
    // A child must be one plain component: separators, absolute paths, the empty name and "." are
    // turned down at once, unlike ".." above.
    for (const std::string_view name : {"a/b", "/abs", "", "."}) {
        const auto child = root->child(name);
        EXPECT_FALSE(child) << name;
        // EXPECT_FALSE does not end the test, and error() may not be read on a result that holds a
        // value, hence the guard.
        if (!child) {
            EXPECT_TRUE(child.error().text().ends_with(": invalid output directory name")) << child.error().text();
        }
    }
    // The stem and extension are joined with a dot below the folder; a stem that climbs out of it
    // is reported as a parameter error of the command, without a path.
    EXPECT_EQ(*pkg::package_output_path(base_ / "out", "Brochure", "idml"), base_ / "out" / "Brochure.idml");
    EXPECT_EQ(err(pkg::package_output_path(base_ / "out", "../x", "idml")),
              "invalid parameters for `file.package`: an output filename would be outside the selected directory");
}

TEST_F(PackageTest, WritesStayInsideAndNeverFollowLinks) {
    const fs::path out = base_ / "out";
    // Making the root comes first because it creates "out", and the links, folder and old file
    // planted below need that directory to exist.
    const auto root = pkg::OutputRoot::make(out);
    ASSERT_TRUE(root);
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    fs::create_directories(base_ / "elsewhere");
    put(base_ / "elsewhere" / "victim.txt", "old");
    fs::create_directory_symlink(base_ / "elsewhere", out / "Sub");
    fs::create_symlink(base_ / "elsewhere" / "victim.txt", out / "link.txt");
    fs::create_directories(out / "folder.txt");
    put(out / "kept.txt", "old");
    ::chmod((out / "kept.txt").c_str(), 0640);

    struct Case {
        fs::path target;
        std::string error;
    };
    // Errors about a directory name the directory and errors about the file name the file:
    // "Sub/a.txt" complains about "Sub", "link.txt" about itself. For "outside.txt" the path named
    // is therefore its parent, the scratch folder.
    const Case cases[] = {
        {out / "Fresh" / "deeper" / "a.txt", ""},
        {out / "kept.txt", ""},
        {out / "Sub" / "a.txt", (out / "Sub").string() + ": refusing a redirected output directory"},
        {out / "link.txt", (out / "link.txt").string() + ": refusing to replace a redirected output file"},
        {out / "folder.txt", (out / "folder.txt").string() + ": output path is not a regular file"},
        {base_ / "outside.txt", base_.string() + ": output path is outside the selected directory"},
        {out / ".." / "escape.txt", (out / "..").string() + ": output directory resolves outside the selected directory"},
    };
    for (const Case& c : cases) {
        const auto before = listing();
        EXPECT_EQ(err(root->write(c.target, bytes)), c.error.empty() ? "(success)" : c.error) << c.target;
        // Needed for accepted rows too: "Fresh/deeper/a.txt" may create its missing directories,
        // but nothing beside "out".
        EXPECT_EQ(added_outside(before, out), std::vector<std::string>{}) << c.target;
        if (c.error.empty()) {
            EXPECT_EQ(read(c.target), "new");
        }
    }
    // The word struct is required, as the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(::stat((out / "kept.txt").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. The file was set to 0640 before
    // the write, so a replacement made with default permissions would show here.
    EXPECT_EQ(st.st_mode & 0777, 0640U) << "a replaced file keeps its permission bits";
    EXPECT_TRUE(fs::is_symlink(out / "link.txt")) << "the link is left as it was";
    // A write through the file link would change this text without adding an entry, which the
    // listings can't detect. The next line does the same for the directory link.
    EXPECT_EQ(read(base_ / "elsewhere" / "victim.txt"), "old");
    EXPECT_FALSE(fs::exists(base_ / "elsewhere" / "a.txt"));
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".velmora-package-")) << "no temporary file is left";
    }

    // Copies: onto itself nothing happens; elsewhere the source's bits go along.
    EXPECT_EQ(err(root->copy(out / "kept.txt", out / "kept.txt")), "(success)");
    // The text "new" comes from the earlier write; a self-copy that opened its target for writing
    // first would have emptied the file.
    EXPECT_EQ(read(out / "kept.txt"), "new");
    EXPECT_EQ(err(root->copy(out / "kept.txt", out / "Fonts" / "copy.txt")), "(success)");
    // The "Fonts" directory did not exist either: copy() makes missing parents just as write()
    // does.
    ASSERT_EQ(::stat((out / "Fonts" / "copy.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640U);
    EXPECT_EQ(err(root->copy(out / "kept.txt", out / "link.txt")),
              (out / "link.txt").string() + ": refusing to replace a redirected output file");
}

TEST(PackageNames, SafeComponentsReservedNamesAndUniqueNames) {
    // Everything up to the last slash or backslash goes, forbidden characters and tabs become "_",
    // and dots and spaces at the end are cut. So "../x/Report:final?.pdf" becomes
    // "Report:final?.pdf" and then "Report_final_.pdf". If nothing is left, the fallback is used.
    // The length limit is 200 bytes, not letters, and a letter is never split: 199 bytes plus a
    // two-byte letter stay at 199.
    const std::pair<std::string, std::string> safe[] = {
        {"../x/Report:final?.pdf", "Report_final_.pdf"},
        {"   ", "fallback"},
        {"...", "fallback"},
        {"CON.txt", "_CON.txt"},
        {"com1", "_com1"},
        {"com10", "com10"},
        {"LPT9 .log", "_LPT9 .log"},
        {"\xEF\xBD\x83on", "_\xEF\xBD\x83on"},  // a full-width c
        {std::string(300, 'a'), std::string(200, 'a')},
        {"name. .", "name"},
        {"tab\there|x", "tab_here_x"},
        {"a\\b\\c.png", "c.png"},
        {std::string(199, 'a') + "\xC3\xA9", std::string(199, 'a')},  // the two-byte letter would pass 200
    };
    for (const auto& [name, want] : safe) EXPECT_EQ(pkg::safe_component(name, "fallback"), want) << name;
    EXPECT_EQ(pkg::safe_component("", "nul"), "_nul") << "a reserved fallback is marked too";
    // Device numbers run from 1 to 9, so "com0" and "com10" are ordinary names. The check ignores
    // case, looks at the part before the extension and disregards spaces and dots there;
    // look-alike characters such as a full-width letter or a superscript digit count as the plain
    // ones.
    EXPECT_FALSE(pkg::is_reserved_windows_name("com0"));
    EXPECT_TRUE(pkg::is_reserved_windows_name("Aux. .txt"));
    EXPECT_TRUE(pkg::is_reserved_windows_name("com\xC2\xB9"));  // superscript one

    // The list holds the names already taken, and unique_name() adds each name it hands out, so
    // successive calls with one list never collide. Comparison ignores case, but the answer keeps
    // the caller's spelling, with the number put before the extension.
    std::vector<std::string> used{"logo.png"};
    EXPECT_EQ(pkg::unique_name("Logo.PNG", used), "Logo 2.PNG");
    // Counting starts at 2 and goes on to the first free number: "a" and "a 2" are taken, so the
    // answer is "a 3".
    used = {"a", "a 2"};
    EXPECT_EQ(pkg::unique_name("a", used), "a 3");
    EXPECT_EQ(used.back(), "a 3");
    used = {"photo.jpg", "photo 2.jpg"};
    EXPECT_EQ(pkg::unique_name("PHOTO.JPG", used), "PHOTO 3.JPG");
    // The name starts with its dot, so all of it counts as extension and the number lands before
    // it, after an empty stem.
    used = {".profile"};
    EXPECT_EQ(pkg::unique_name(".profile", used), " 2.profile");
    // The taken name has the accented letter as one character, the new one as a capital E with a
    // combining accent. They match after normalising and case folding, yet the returned name keeps
    // its own bytes.
    used = {"caf\xC3\xA9"};
    EXPECT_EQ(pkg::unique_name("CAFE\xCC\x81", used), "CAFE\xCC\x81 2") << "canonically equal names collide";
}

// A document with graphic frames showing assets; returns the asset ids in order.
struct Placed {
    velmora_engine::Document doc;
    // In the order of the names given, so p.assets[5] is the sixth entry. The ids remain usable
    // after the document has been moved into a session.
    std::vector<std::uint64_t> assets;
};

// Each pair is an asset's name and its link; no link means the picture is embedded. With place_all
// false the last asset is stored but gets no frame, which gives a case an unused asset.
Placed placed_assets(const std::vector<std::pair<std::string, std::optional<std::string>>>& names, bool place_all = true) {
    Placed out{one_page_document(), {}};
    // A row is eight bytes: two pixels of four bytes each.
    const auto png = velmora_images::encode_png(2, 2, [](std::uint32_t, std::uint8_t* row) {
        for (int i = 0; i < 8; ++i) row[i] = 200;
    });
    // Frames are 20 wide and start 30 apart, so they span 10 to 30, 40 to 60 and so on without
    // overlapping.
    double x = 10;
    for (std::size_t i = 0; i < names.size(); ++i) {
        velmora_doc::Asset asset;
        asset.id = out.doc.take_id();
        asset.name = names[i].first;
        asset.link = names[i].second;
        asset.mime = "image/png";
        asset.pixels = std::pair<std::uint32_t, std::uint32_t>{2, 2};
        asset.bytes = velmora_doc::Bytes(png);
        out.doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
        out.assets.push_back(asset.id);
        // Must stand after the asset is stored and before its frame is made; that is what leaves
        // the last asset unplaced.
        if (!place_all && i + 1 == names.size()) break;
        auto item = velmora_doc::item::Item::make(out.doc.take_id(), out.doc.layers->front().id,
                                                  velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({x, 10, x + 20, 30}));
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset.id;
        graphic.size = {2, 2};
        item->content = graphic;
        EXPECT_TRUE(out.doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*item), std::nullopt));
        x += 30;
    }
    return out;
}

// Takes the document over, so a caller has to note ids and change contents before the call;
// afterwards the document is reached through active_doc().
Session session_of(velmora_engine::Document doc) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(doc)));
    return s;
}

TEST_F(PackageTest, CopyLinksNamesFilesAndRelinks) {
    // Two equal names, one differing in case, one whose link ends in another file name, one that
    // sanitises to nothing, one reserved name, and one asset that no frame shows.
    Placed p = placed_assets({{"photo.jpg", std::nullopt},
                              {"photo.jpg", std::nullopt},
                              {"PHOTO.JPG", std::nullopt},
                              {"x", std::string("/Volumes/Disk/Shots/a:b.tif")},
                              {". .", std::nullopt},
                              {"CON", std::nullopt},
                              {"unused.png", std::nullopt}},
                             false);
    // A linked file whose bytes the document does not keep.
    auto* linked = p.doc.assets.find_mut(p.assets[5]);
    // With no bytes of its own there is nothing to copy, so "CON" must be passed over and keep its
    // link, here a path that does not exist.
    linked->make_mut().bytes = velmora_doc::Bytes(std::vector<std::uint8_t>{});
    linked->make_mut().link = "/gone/CON";
    Session s = session_of(std::move(p.doc));
    const fs::path out = base_ / "copies";
    // This file is replaced rather than avoided: names are made unique among the files of one run,
    // not against what the folder already holds. Its 0600 mode is checked further down.
    put(out / "photo.jpg", "old");
    ::chmod((out / "photo.jpg").c_str(), 0600);

    EXPECT_EQ(error_text(s.execute("links.copyTo", json("{}"))), "invalid parameters for `links.copyTo`: missing `dir`");
    // An empty list copies nothing, while leaving "assets" out, as in the next run, takes the
    // placed assets. Doubled braces in the format string stand for single ones in the JSON.
    const auto none = s.execute("links.copyTo", json(fmt::format(R"({{"dir": "{}", "assets": []}})", out.string())));
    ASSERT_TRUE(none) << error_text(none);
    EXPECT_EQ(base::json::to_compact(*none).value_or(""), R"({"copied":0})");

    const auto before = listing();
    const auto done = s.execute("links.copyTo", json(fmt::format(R"({{"dir": "{}"}})", out.string())));
    ASSERT_TRUE(done) << error_text(done);
    // Seven assets, less the one without bytes and the one that is not placed, make five.
    EXPECT_EQ(base::json::to_compact(*done).value_or(""), R"({"copied":5})");
    EXPECT_EQ(added_outside(before, out), std::vector<std::string>{});
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(out)) files.insert(e.path().filename().string());
    // The linked asset is named after its link, not its name: "a:b.tif" becomes "a_b.tif" and "x"
    // appears nowhere. The name ". ." leaves nothing after cleaning, so the asset id supplies the
    // file name.
    EXPECT_EQ(files, (std::set<std::string>{"photo.jpg", "photo 2.jpg", "PHOTO 3.JPG", "a_b.tif",
                                            fmt::format("asset-{}", p.assets[4])}));
    struct stat st {};
    ASSERT_EQ(::stat((out / "photo.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    const auto& doc = *s.active_doc()->doc;
    // Copying also points the asset at its new file; this one had no link before, which is the
    // state the undo below must bring back.
    EXPECT_EQ(*doc.assets.find(p.assets[1])->get().link, (out / "photo 2.jpg").string());
    EXPECT_EQ(*doc.assets.find(p.assets[5])->get().link, "/gone/CON") << "a link-only asset keeps its link";
    EXPECT_FALSE(doc.assets.find(p.assets[6])->get().link) << "an unused asset is not written";

    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_FALSE(s.active_doc()->doc->assets.find(p.assets[1])->get().link) << "undo restores the links";
    EXPECT_TRUE(fs::exists(out / "photo 2.jpg")) << "and leaves the files";
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// The judges of a written package file: "unzip -t" (and jq on a document's JSON).
std::string judge_zip(const fs::path& file, bool document) {
    // An empty answer means no complaint, and it is also the answer where unzip is not installed.
    if (!base::testing::have_tool("unzip")) return {};
    const auto tested = base::testing::run_tool("unzip -tqq '" + file.string() + "'");
    if (!tested) return "unzip -t failed: " + file.string();
    if (document && base::testing::have_tool("jq")) {
        // With -e, jq fails when the title is missing, null or false, or when the JSON does not
        // parse. An empty title still passes, which matters because the caller packages an
        // untitled document.
        const auto parsed = base::testing::run_tool("unzip -p '" + file.string() + "' document.json | jq -e .title");
        if (!parsed) return "jq failed on " + file.string();
    }
    return {};
}

// Keeps the order of the answer, as the cases check files by their position in it.
std::vector<std::string> files_of(const Value& answer) {
    std::vector<std::string> out;
    for (const Value& f : answer.find("files")->as_array()) out.push_back(f.as_string());
    return out;
}

TEST_F(PackageTest, FilesWrittenSideBySideKeepTheirOwnBytesAndLinks) {
    std::vector<std::pair<std::string, std::optional<std::string>>> names;
    for (int i = 0; i < 11; ++i) names.emplace_back(fmt::format("p{}.png", i), std::nullopt);
    Placed p = placed_assets(names);
    for (std::size_t i = 0; i < p.assets.size(); ++i) {
        // Each asset differs in both length and letter, for example 1003 bytes of "d" for the
        // fourth, so bytes that end up in another asset's file can't go unnoticed.
        p.doc.assets.find_mut(p.assets[i])->make_mut().bytes =
            velmora_doc::Bytes(std::vector<std::uint8_t>(1000 + i, static_cast<std::uint8_t>('a' + i)));
    }
    Session s = session_of(std::move(p.doc));
    const fs::path out = base_ / "many";
    const auto done = s.execute("links.copyTo", json(fmt::format(R"({{"dir": "{}"}})", out.string())));
    ASSERT_TRUE(done) << error_text(done);
    const auto& doc = *s.active_doc()->doc;
    for (std::size_t i = 0; i < p.assets.size(); ++i) {
        // The file is read through the link the document now holds, which ties name, link and
        // contents together in one check.
        const std::string link = *doc.assets.find(p.assets[i])->get().link;
        EXPECT_EQ(link, (out / fmt::format("p{}.png", i)).string());
        EXPECT_EQ(read(link), std::string(1000 + i, static_cast<char>('a' + i))) << link;
    }
}

TEST_F(PackageTest, PackageFolderReportAndRuns) {
    // The names run against the alphabet on purpose: "b.png" has the lower id, so the order of the
    // answer tells sorting by id from sorting by name.
    Placed p = placed_assets({{"b.png", std::nullopt}, {"a.png", std::string("/photos/a.png")}});
    // An empty title makes the files "Untitled", while the report's heading shows the title as it
    // is, with nothing after the colon.
    p.doc.title = "";
    ParaFormat missing;
    missing.chars.font_family = "Nowhere Sans";
    auto frame = velmora_doc::item::Item::make(p.doc.take_id(), p.doc.layers->front().id,
                                               velmora_doc::item::Shape::Rectangle,
                                               velmora_geom::shapes::rectangle({50, 100, 300, 300}));
    const auto frame_id = *p.doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*frame), std::nullopt);
    const auto story = *p.doc.give_empty_story(frame_id);
    auto filled = *velmora_doc::story::Story::with_text(story, "Plain words\nMissing face", ParaFormat{});
    // Paragraphs count from 0, so the unknown family applies to "Missing face" and the first
    // paragraph keeps the default font.
    filled.paras.set(1, base::Shared<ParaFormat>(missing));
    // The new story is built from an id, text and format, so it takes over the frames of the story
    // it replaces; otherwise the text would no longer belong to the frame made above.
    filled.frames = p.doc.story(story)->frames;
    *p.doc.story_mut(story) = std::move(filled);
    Session s = session_of(std::move(p.doc));
    const fs::path out = base_ / "pkg";
    put(out / "notes.txt", "mine");

    // A folder of the wrong JSON type is reported the same way as one that was not given.
    EXPECT_EQ(error_text(s.execute("file.package", json(R"({"dir": 5})"))),
              "invalid parameters for `file.package`: missing `dir`");
    const auto before = listing();
    // Neither switch is a JSON boolean here: the IDML copy is on unless the value is false, the
    // PDF is off unless it is true.
    const auto first = s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "idml": "no", "pdf": 1,
        "instructions": "Print on matte."}})", out.string())));
    ASSERT_TRUE(first) << error_text(first);
    EXPECT_EQ(added_outside(before, out), std::vector<std::string>{});
    const std::vector<std::string> files = files_of(*first);
    // The document, two pictures, the IDML copy and the instructions make five; how many fonts
    // come between depends on the machine. It is an ASSERT because the lines below index into the
    // list.
    ASSERT_GE(files.size(), 5U);
    EXPECT_EQ(files[0], (out / "Untitled.velmora").string());
    EXPECT_EQ(files[1], (out / "Links" / "b.png").string()) << "placed files in ascending asset id";
    EXPECT_EQ(files[2], (out / "Links" / "a.png").string());
    EXPECT_EQ(files[files.size() - 2], (out / "Untitled.idml").string()) << "\"no\" still writes the IDML copy";
    EXPECT_EQ(files.back(), (out / "Instructions.txt").string());
    // Covers what lies between the pictures and the last two files. Writing i + 2 < size avoids an
    // unsigned subtraction; with seven files it visits 3 and 4, with five none.
    for (std::size_t i = 3; i + 2 < files.size(); ++i) {
        EXPECT_TRUE(files[i].starts_with((out / "Document Fonts").string())) << files[i];
    }
    EXPECT_FALSE(fs::exists(out / "Untitled.pdf")) << "only JSON true writes the PDF";
    EXPECT_EQ(read(out / "notes.txt"), "mine");
    EXPECT_EQ(judge_zip(out / "Untitled.velmora", true), "");
    EXPECT_EQ(judge_zip(out / "Untitled.idml", false), "");

    const std::string report = first->find("report")->as_string();
    EXPECT_EQ(read(out / "Instructions.txt"), report);
    EXPECT_TRUE(report.starts_with("Package report: \n\nInstructions\nPrint on matte.\n\nFonts\n")) << report;
    EXPECT_NE(report.find("  Nowhere Sans Regular — MISSING\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nLinks\n  b.png (embedded)\n  a.png ("), std::string::npos) << report;
    EXPECT_NE(report.find("\nPreflight: "), std::string::npos);
    EXPECT_EQ(report.find("Fallback fonts"), std::string::npos) << "Latin text needs no fallback: " << report;

    // The packaged copy finds its placed files beside it.
    const auto reopened = s.execute("file.open", json(fmt::format(R"({{"path": "{}"}})", files[0])));
    ASSERT_TRUE(reopened) << error_text(reopened);
    const auto listed = s.execute("links.list", json("{}"));
    ASSERT_TRUE(listed);
    EXPECT_NE(base::json::to_compact(*listed).value_or("").find(R"("status":"ok")"), std::string::npos)
        << base::json::to_compact(*listed).value_or("");
    // Opening the packaged copy made it the active document, so the session goes back to the first
    // one before the next edit and package.
    s.set_active(0);

    // A second run replaces the first one's files; a title with a slash and a colon.
    ASSERT_TRUE(s.edit([](velmora_engine::Document& d, velmora_engine::Selection&) -> cmd::Result {
        d.title = "Q3/Plan: final";
        return Value();
    }));
    const auto second = s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "idml": false}})", out.string())));
    ASSERT_TRUE(second) << error_text(second);
    // The title goes through the same cleaning as other names: the part before the slash is
    // dropped and the colon becomes "_".
    EXPECT_EQ(files_of(*second).front(), (out / "Plan_ final.velmora").string());
    EXPECT_FALSE(fs::exists(out / "Plan_ final.idml"));
    EXPECT_TRUE(fs::exists(out / "Untitled.velmora")) << "files of other names stay";

    // A package folder that is a link is refused before anything is written.
    fs::create_directories(base_ / "target");
    fs::create_directory_symlink(base_ / "target", base_ / "redirected");
    EXPECT_EQ(error_text(s.execute("file.package", json(fmt::format(R"({{"dir": "{}"}})", (base_ / "redirected").string())))),
              (base_ / "redirected").string() + ": refusing a redirected output directory");
    EXPECT_TRUE(fs::is_empty(base_ / "target"));
}

TEST_F(PackageTest, APackageThatFailsOnAFullDiskLeavesNoEmptyFolders) {
    const fs::path out = base_ / "full";
    // No hyphenation load started by an earlier test may hold its lock at the fork.
    velmora_compose::hyphen::release_loaded_data();
    // The file size limit and the ignored signal are set in a child process, so they can't hamper
    // the test program itself.
    const pid_t child = ::fork();
    if (child == 0) {
        // Writes past a few bytes fail as on a full disk (EFBIG in place of ENOSPC).
        Placed p = placed_assets({{"b.png", std::nullopt}});
        Session s = session_of(std::move(p.doc));
        ::signal(SIGXFSZ, SIG_IGN);
        // No file may grow past 16 bytes. By default the kernel would end the process with
        // SIGXFSZ; as that is ignored, the write returns an error the command can handle.
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The exit status is reversed: 0 says the package failed, as it should. Leaving through
        // _exit also keeps the child from running TearDown and the remaining tests.
        const auto packaged = s.execute("file.package", json(fmt::format(R"({{"dir": "{}"}})", out.string())));
        ::_exit(packaged ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED rules out a child that was killed by a signal, which would otherwise pass for the
    // expected failure.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the package should fail";
    EXPECT_FALSE(fs::exists(out / "Links"));
    EXPECT_FALSE(fs::exists(out / "Document Fonts"));
    EXPECT_FALSE(fs::exists(out)) << "the package folder the command made goes too";
}

// A package makes every file before it replaces any: one that fails or whose
// commit is refused (a cancelled background task) leaves the folder as it was.
TEST_F(PackageTest, APackageThatStopsHalfWayLeavesTheFolderAsItWas) {
    Placed p = placed_assets({{"one.png", std::nullopt}});
    p.doc.title = "Held";
    Session s = session_of(std::move(p.doc));
    const fs::path out = base_ / "held";
    // These are the paths the package writes for the title "Held", each with known text. No
    // "Held.pdf" is among them, so a PDF left behind would show up as a new entry.
    const std::pair<fs::path, std::string_view> earlier[] = {{out / "Held.velmora", "earlier document"},
                                                             {out / "Links" / "one.png", "earlier picture"},
                                                             {out / "Held.idml", "earlier exchange file"},
                                                             {out / "Instructions.txt", "earlier report"}};
    for (const auto& [path, text] : earlier) put(path, text);
    const std::set<std::string> before = listing();
    const auto expect_as_it_was = [&](std::string_view where) {
        EXPECT_EQ(listing(), before) << "no file added, none left under a temporary name: " << where;
        for (const auto& [path, text] : earlier) EXPECT_EQ(read(path), text) << path << ": " << where;
    };
    const std::string params = fmt::format(R"({{"dir": "{}", "pdf": true}})", out.string());
    // The PDF hook fails after being reached, so the error text shows that the run got as far as
    // its PDF and still replaced nothing.
    s.hooks.export_chapter_pdf = [](const velmora_engine::Document&, std::string_view)
        -> std::expected<velmora_engine::ChapterPdf, velmora_engine::EngineError> {
        return std::unexpected(velmora_engine::EngineError::doc("the PDF failed"));
    };
    EXPECT_EQ(error_text(s.execute("file.package", json(params))), "the PDF failed");
    expect_as_it_was("failed at its PDF");

    s.hooks.export_chapter_pdf = [](const velmora_engine::Document&, std::string_view)
        -> std::expected<velmora_engine::ChapterPdf, velmora_engine::EngineError> {
        return velmora_engine::ChapterPdf{base::testing::handmade_pdf({"<</Type/Catalog/Pages 2 0 R>>",
                                                                       "<</Type/Pages/Kids[]/Count 0>>"}),
                                          {}};
    };
    int asked = 0;
    // Counts how often permission is asked and refuses each time. It is declared outside the block
    // because the gate is given its address.
    const std::function<bool()> refused = [&asked] {
        ++asked;
        return false;
    };
    {
        const base::commit::Scope gate(&refused);
        EXPECT_EQ(error_text(s.execute("file.package", json(params))), base::cancel::kStoppedText);
    }
    // One question covers the whole package; asking per file could let some replacements through
    // and refuse others.
    EXPECT_EQ(asked, 1);
    expect_as_it_was("its commit refused");

    // The same parameters succeed once the gate's block has ended, so the two stopped runs left
    // nothing that hinders a later one.
    const auto done = s.execute("file.package", json(params));
    ASSERT_TRUE(done) << error_text(done);
    for (const auto& [path, text] : earlier) EXPECT_NE(read(path), text) << path << " is replaced once granted";
    EXPECT_TRUE(fs::exists(out / "Held.pdf"));
}

TEST_F(PackageTest, FontFilesAreCopiedOnce) {
    // The case needs the real family, because a substitute would put other file names into the
    // folder.
    if (!velmora_fonts::fontdb::FontDb::global().scoped(0).has_exact_family("DejaVu Sans")) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    velmora_engine::Document doc = one_page_document();
    doc.title = "Fonts";
    auto frame = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                               velmora_geom::shapes::rectangle({50, 100, 300, 300}));
    const auto frame_id = *doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*frame), std::nullopt);
    const auto story = *doc.give_empty_story(frame_id);
    ParaFormat dejavu;
    dejavu.chars.font_family = "DejaVu Sans";
    dejavu.chars.font_style = "Book";
    // Two paragraphs share one face, so copying per paragraph instead of per font file would give
    // two copies.
    auto filled = *velmora_doc::story::Story::with_text(story, "One\nTwo", dejavu);
    filled.frames = doc.story(story)->frames;
    *doc.story_mut(story) = std::move(filled);
    Session s = session_of(std::move(doc));
    const fs::path out = base_ / "fonts";
    const auto done = s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "idml": false}})", out.string())));
    ASSERT_TRUE(done) << error_text(done);
    const std::string report = done->find("report")->as_string();
    EXPECT_NE(report.find("  DejaVu Sans Book\n"), std::string::npos) << report;
    std::vector<std::string> copied;
    for (const auto& e : fs::directory_iterator(out / "Document Fonts")) copied.push_back(e.path().filename().string());
    EXPECT_EQ(copied, std::vector<std::string>{"DejaVuSans.ttf"});
    EXPECT_EQ(report.find("Fallback fonts"), std::string::npos) << report;
    // Packaging again into the same folder replaces the copy under the same name.
    ASSERT_TRUE(s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "idml": false}})", out.string()))));
    // Emptied first, since the loop below appends to what the first run found.
    copied.clear();
    for (const auto& e : fs::directory_iterator(out / "Document Fonts")) copied.push_back(e.path().filename().string());
    // A second run must not treat its own earlier copy as a name collision and add a numbered
    // file.
    EXPECT_EQ(copied, std::vector<std::string>{"DejaVuSans.ttf"});
}

TEST_F(PackageTest, FallbackFacesGetTheirOwnSection) {
    velmora_fonts::fontdb::FontDb::global().ensure_catalog();  // fallbacks come from the installed fonts
    velmora_engine::Document doc = one_page_document();
    doc.title = "Snow";
    doc.settings.make_mut().glyph_fallback = true;
    auto frame = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                               velmora_geom::shapes::rectangle({50, 100, 300, 300}));
    const auto frame_id = *doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*frame), std::nullopt);
    const auto story = *doc.give_empty_story(frame_id);
    // The three escaped bytes are the UTF-8 form of U+2603, a character many text fonts lack.
    auto filled = *velmora_doc::story::Story::with_text(story, "Snowman \xE2\x98\x83", ParaFormat{});
    filled.frames = doc.story(story)->frames;
    *doc.story_mut(story) = std::move(filled);
    Session s = session_of(std::move(doc));
    std::vector<velmora_fonts::fontdb::FaceRef> drawn;
    // Composes the story and collects the faces its text is drawn with. A single face means no
    // fallback took part, and the case has nothing to check.
    pkg::drawn_faces(*s.cache->get(*s.active_doc()->doc, story), 0, drawn);
    if (drawn.size() < 2) GTEST_SKIP() << "no installed face draws U+2603";
    const auto done = s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "idml": false}})",
                                                                 (base_ / "snow").string())));
    ASSERT_TRUE(done) << error_text(done);
    const std::string report = done->find("report")->as_string();
    const std::size_t section = report.find("\nFallback fonts (for characters the fonts above lack)\n  ");
    // An ASSERT, because the position is used as the start of the last search below.
    ASSERT_NE(section, std::string::npos) << report;
    EXPECT_LT(section, report.find("\nLinks\n"));
    // Searching from the section's start keeps a mention in the ordinary font list from counting.
    // drawn[0] is the text's own face and drawn[1] the fallback.
    EXPECT_NE(report.find(fmt::format("  {} {}", drawn[1]->family, drawn[1]->style), section), std::string::npos) << report;
}

TEST_F(PackageTest, PackagePdfGoesThroughTheWriter) {
    Placed p = placed_assets({{"one.png", std::nullopt}});
    p.doc.title = "";
    Session s = session_of(std::move(p.doc));
    const fs::path out = base_ / "with-pdf";
    // A session without the PDF hook refuses the whole command instead of packaging without the
    // PDF.
    EXPECT_EQ(error_text(s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "pdf": true}})", out.string())))),
              "PDF export is not available");
    s.hooks.export_chapter_pdf = [](const velmora_engine::Document&, std::string_view) -> std::expected<velmora_engine::ChapterPdf, velmora_engine::EngineError> {
        return velmora_engine::ChapterPdf{base::testing::handmade_pdf({"<</Type/Catalog/Pages 2 0 R>>",
                                                                       "<</Type/Pages/Kids[]/Count 0>>"}),
                                          {}};
    };
    const auto done = s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "pdf": true}})", out.string())));
    ASSERT_TRUE(done) << error_text(done);
    const auto files = files_of(*done);
    // The PDF comes after the IDML copy and before the instructions, so it takes the next-to-last
    // place the IDML file has in a package without a PDF.
    EXPECT_EQ(files[files.size() - 2], (out / "Untitled.pdf").string());
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(base::testing::run_tool("qpdf --check '" + (out / "Untitled.pdf").string() + "'").has_value());
    }
}

}  // namespace
}  // namespace engine_cmd_test
