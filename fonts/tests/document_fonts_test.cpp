/*
 * Checks load_document_fonts: which files of a document's folder become faces, what message each
 * rejected file leaves, and how the returned scope steers lookups. Most databases here get no
 * system folders, so the counts come from the document folder alone. A load that yields no faces
 * returns scope 0, and a view of scope 0 sees the shared faces without any document's.
 * bytes_read() shows that limits apply before reading and that unchanged files are not read twice.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::fontdb {
namespace {

using namespace velmora_fonts::testing;

// The path check that load_document_fonts calls: nullopt permits the path, while a string refuses
// it and becomes the message.
std::optional<std::string> allow_all(const std::filesystem::path&) { return std::nullopt; }

// Growing the file leaves a tail that reads as zeros, which on file systems with sparse files
// takes up almost no disk space. The real font stays at the front.
void sparse_file(const std::filesystem::path& path, const ByteVec& head, std::uint64_t size) {
    write_file(path, head);
    std::filesystem::resize_file(path, size);
}

TEST(DocumentFonts, LoadsAtMost200Files) {
    TempDir dir;
    const ByteVec base = make_font({.family = "Fixture"});
    for (int i = 0; i < 250; ++i) {
        auto tables = font_tables(base);
        // Only the name table changes from file to file; name ID 1 is the family. Zero-padded
        // numbers make the sorted file order match the numeric order, so index 7 below is
        // f007.ttf.
        tables[sfnt::tag("name")] = name_table({{1, fmt::format("Fixture {:03}", i)}});
        write_file(dir / fmt::format("f{:03}.ttf", i), assemble(tables));
    }
    const auto db = FontDb::with_font_dirs({});
    const DocumentFonts first = db->load_document_fonts(dir.path(), allow_all);
    EXPECT_NE(first.scope, 0u);
    EXPECT_EQ(first.face_count, 200u);
    // 250 files less the 200 loaded leaves 50, reported in one message rather than one per file.
    EXPECT_EQ(first.messages, std::vector<std::string>{"50 more font files not loaded (at most 200 are)"});
    const auto view = db->scoped(first.scope);
    EXPECT_EQ(view.document_faces()->back()->family, "Fixture 199");  // the first 200 in sorted order

    // Reopening the unchanged folder reuses the faces without reading the files again.
    const std::uint64_t read = db->bytes_read();
    const DocumentFonts second = db->load_document_fonts(dir.path(), allow_all);
    // Each load opens a scope of its own even when every face is reused. The exact +1 holds
    // because nothing else opens a scope in between.
    EXPECT_EQ(second.scope, first.scope + 1);
    EXPECT_EQ(db->bytes_read(), read);
    const auto again = db->scoped(second.scope);
    // Equal ids show that these are the same faces, not equal copies made again.
    for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ((*again.document_faces())[i]->id, (*view.document_faces())[i]->id);

    // A changed file is read again; the others are not.
    std::filesystem::last_write_time(dir / "f007.ttf", std::filesystem::last_write_time(dir / "f007.ttf") + std::chrono::seconds(5));
    const DocumentFonts third = db->load_document_fonts(dir.path(), allow_all);
    // Only the modification time moved, yet exactly this one file is read again and its face gets
    // a new id: a change is judged by the file's time, not by its contents.
    EXPECT_EQ(db->bytes_read(), read + std::filesystem::file_size(dir / "f007.ttf"));
    const auto changed = db->scoped(third.scope);
    EXPECT_NE((*changed.document_faces())[7]->id, (*view.document_faces())[7]->id);
    EXPECT_EQ((*changed.document_faces())[8]->id, (*view.document_faces())[8]->id);
}

TEST(DocumentFonts, SizeLimitsAreCheckedBeforeReading) {
    TempDir dir;
    const ByteVec font = make_font({.family = "Fixture"});
    // 300,000,000 bytes is over 256 MB whether a megabyte is counted as 1,000,000 or 1,048,576
    // bytes.
    sparse_file(dir / "Big.otf", font, 300'000'000);
    const auto db = FontDb::with_font_dirs({});
    const LogCapture log;
    const DocumentFonts result = db->load_document_fonts(dir.path(), allow_all);
    EXPECT_EQ(result.scope, 0u);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Big.otf: larger than 256 MB"});
    // The size alone decides, so not even the valid header at the front is read.
    EXPECT_EQ(db->bytes_read(), 0u);
    EXPECT_EQ(LogCapture::lines(),
              std::vector<std::string>{"warn velmora_fonts::fontdb: " + dir.path().string() + ": Big.otf: larger than 256 MB"});
}

TEST(DocumentFonts, FolderBudget) {
    TempDir dir;
    // Real fonts followed by zeros: readers take a font with trailing bytes.
    sparse_file(dir / "A.otf", make_font({.family = "Fixture A"}), 200'000'000);
    // Each file passes the limit for one file, but the sum does not: A and B make 400,000,000
    // bytes, and C would bring it to 600,000,000, over 512 MB.
    sparse_file(dir / "B.otf", make_font({.family = "Fixture B"}), 200'000'000);
    sparse_file(dir / "C.otf", make_font({.family = "Fixture C"}), 200'000'000);
    const auto db = FontDb::with_font_dirs({});
    const DocumentFonts result = db->load_document_fonts(dir.path(), allow_all);
    EXPECT_EQ(result.face_count, 2u);
    EXPECT_EQ(result.messages,
              std::vector<std::string>{"C.otf: over the 512 MB the folder's fonts may take in all"});
    // Exactly A and B, zeros included: C is turned down before any of it is read.
    EXPECT_EQ(db->bytes_read(), 400'000'000u);
}

TEST(DocumentFonts, MessagesAndChoices) {
    TempDir dir;
    write_file(dir / "x.ttf", ByteVec{'h', 'e', 'l', 'l', 'o'});
    write_file(dir / "A.otf", make_font({.family = "Fixture Same", .style = "Bold", .weight_class = 700}));
    // Differs from A.otf only in letter case, so it counts as the same face. A.otf sorts first and
    // is kept, and this one is dropped without a message.
    write_file(dir / "B.ttf", make_font({.family = "fixture same", .style = "BOLD"}));
    write_file(dir / "secret.ttf", make_font({.family = "Fixture Secret"}));
    write_file(dir / "notes.txt", ByteVec{'x'});
    // Neither a face nor a message is expected for this font: subfolders of a document's folder
    // are not searched, though a link to a file is followed.
    write_file(dir / "sub/inner.ttf", make_font({.family = "Fixture Inner"}));
    TempDir elsewhere;
    write_file(elsewhere / "linked.ttf", make_font({.family = "Fixture Linked"}));
    std::filesystem::create_symlink(elsewhere / "linked.ttf", dir / "link.ttf");
    write_file(dir / "unreadable.ttf", make_font({.family = "Fixture Unreadable"}));
    std::filesystem::permissions(dir / "unreadable.ttf", std::filesystem::perms::none);
    // Permission bits do not stop root from reading, so the expected faces and messages below
    // depend on who runs the test.
    const bool root = ::geteuid() == 0;

    const auto db = FontDb::with_font_dirs({});
    const auto check = [&](const std::filesystem::path& p) -> std::optional<std::string> {
        if (p.filename() == "secret.ttf") return "reading " + p.filename().string() + " is not allowed";
        return std::nullopt;
    };
    const DocumentFonts result = db->load_document_fonts(dir.path(), check);
    std::vector<std::string> families;
    for (const FacePtr& f : *db->scoped(result.scope).document_faces()) families.push_back(f->family);
    std::vector<std::string> expected{"Fixture Same", "Fixture Linked"};
    if (root) expected.push_back("Fixture Unreadable");
    EXPECT_EQ(families, expected);
    // Both lists are sorted, so the order of the messages is not part of what is checked.
    std::vector<std::string> messages = result.messages;
    std::sort(messages.begin(), messages.end());
    std::vector<std::string> expected_messages{"reading secret.ttf is not allowed", "x.ttf: not a font Velmora can read"};
    if (!root) expected_messages.push_back("unreadable.ttf: can't be read (Permission denied)");
    std::sort(expected_messages.begin(), expected_messages.end());
    EXPECT_EQ(messages, expected_messages);
    EXPECT_EQ((*db->scoped(result.scope).document_faces())[0]->source.kind, FontSource::Kind::DocumentFile);

    // The document's faces come first in its lookups, even over a shared face of the same name.
    write_file(dir / "Inter.ttf", make_font({.family = "Inter"}));
    const DocumentFonts with_inter = db->load_document_fonts(dir.path(), allow_all);
    EXPECT_EQ(db->scoped(with_inter.scope).find("Inter", "Regular")->source.kind, FontSource::Kind::DocumentFile);
    // The same name through scope 0 gives the compiled-in face, so the document's Inter.ttf
    // shadows it only inside its own scope.
    EXPECT_EQ(db->scoped(0).find("Inter", "Regular")->source.kind, FontSource::Kind::CompiledIn);
}

TEST(DocumentFonts, EmptyOrRefusedFolders) {
    TempDir dir;
    write_file(dir / "readme.txt", ByteVec{'x'});
    const auto db = FontDb::with_font_dirs({});
    // Scope numbers come from a counter shared by all databases, so the test compares it before
    // and after instead of expecting a fixed value.
    const std::uint32_t next = NEXT_SCOPE.load();
    const DocumentFonts none = db->load_document_fonts(dir.path(), allow_all);
    EXPECT_EQ(none.scope, 0u);
    EXPECT_EQ(none.face_count, 0u);
    EXPECT_TRUE(none.messages.empty());
    EXPECT_EQ(NEXT_SCOPE.load(), next);  // no scope number taken
    // The folder holds no font file, so the single refusal must come from checking the folder
    // itself.
    const DocumentFonts refused =
        db->load_document_fonts(dir.path(), [](const auto&) { return std::optional<std::string>("outside the read root"); });
    EXPECT_EQ(refused.messages, std::vector<std::string>{"outside the read root"});
    EXPECT_TRUE(db->load_document_fonts(dir / "missing", allow_all).messages.empty());
}

TEST(DocumentFonts, GenerationChangesWhenTheListedFamiliesMay) {
    TempDir fonts;
    write_file(fonts / "Cataloged.ttf", make_font({.family = "Fixture Cataloged"}));
    TempDir docs;
    write_file(docs / "Doc.ttf", make_font({.family = "Fixture Doc"}));
    TempDir empty;
    const auto db = FontDb::with_font_dirs({fonts.path()});
    std::uint64_t seen = db->generation();
    // Reports whether the generation moved since the previous call and takes the new value as the
    // base, so it must be called once after each step for a failure to point at the right one.
    const auto changed = [&] {
        const std::uint64_t now = db->generation();
        const bool moved = now != seen;
        seen = now;
        return moved;
    };
    db->ensure_catalog();
    EXPECT_TRUE(changed()) << "the catalog built";
    const ByteVec added = make_font({.family = "Fixture Added"});
    EXPECT_EQ(db->insert_faces(db->new_faces(added, FontSource::compiled_in())), 1u);
    EXPECT_TRUE(changed()) << "a face added";
    // new_faces builds the face again from the same bytes, but insert_faces recognises it, adds
    // nothing and leaves the generation alone.
    EXPECT_EQ(db->insert_faces(db->new_faces(added, FontSource::compiled_in())), 0u);
    EXPECT_FALSE(changed()) << "nothing new added";
    const DocumentFonts loaded = db->load_document_fonts(docs.path(), allow_all);
    ASSERT_NE(loaded.scope, 0u);
    EXPECT_TRUE(changed()) << "a document scope opened";
    (void)db->load_document_fonts(empty.path(), allow_all);
    EXPECT_FALSE(changed()) << "a folder without fonts opens no scope";
    db->close_scope(loaded.scope);
    EXPECT_TRUE(changed()) << "a document scope closed";
    // Closing a scope that is already closed is allowed and changes nothing.
    db->close_scope(loaded.scope);
    EXPECT_FALSE(changed()) << "closing it again";
}

}  // namespace
}  // namespace velmora_fonts::fontdb
