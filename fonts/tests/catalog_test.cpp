/*
 * Checks how FontDb catalogs system font folders and then loads faces from that catalog. Most
 * tests write generated fonts into a temporary folder, build a database over it with
 * with_font_dirs and compare the entries that catalog() returns. Tests that skip scan_font_dirs()
 * rely on the first catalog() or load_cataloged() call building the catalog. The counter
 * bytes_read() tells cataloging, which reads a fraction of each file, from reading files whole.
 * The last test runs lookups and loads while a background scan is under way.
 */
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::fontdb {
namespace {

using namespace velmora_fonts::testing;

// Flattens each entry to "file:family:style", such as "b.Otc:Fixture B:Bold", keeping the
// catalog's order because the tests check positions as well as content.
std::vector<std::string> catalog_names(const std::vector<CatalogEntry>& entries) {
    std::vector<std::string> out;
    for (const CatalogEntry& e : entries) out.push_back(e.path.filename().string() + ":" + e.family + ":" + e.style);
    return out;
}

// A tree with the awkward cases of a font folder: a link loop, a dangling link, a folder
// whose name looks like a font, names in upper case, and files that are not fonts.
struct CatalogTree {
    TempDir dir;
    // Total size of the files written through `put`, the ones expected in the catalog. The decoys
    // go through write_file and are left out, so the sum is a fair base for the bound on bytes
    // read.
    std::uint64_t font_bytes = 0;
    CatalogTree() {
        const auto put = [&](std::string_view name, const ByteVec& bytes) {
            write_file(dir / name, bytes);
            font_bytes += bytes.size();
        };
        put("A.TTF", make_font({.family = "Fixture A"}));
        // One file with two faces, which is why the four files written through `put` give five
        // catalog entries.
        put("b.Otc", make_collection({make_font({.family = "Fixture B", .style = "Regular"}),
                                      make_font({.family = "Fixture B", .style = "Bold"})}));
        // These three hold valid font bytes, so only their names can keep them out. A name that is
        // nothing but ".ttf" has no extension by the rules of std::filesystem.
        write_file(dir / "c.dfont", make_font({.family = "Fixture C"}));
        write_file(dir / "d.ttf.bak", make_font({.family = "Fixture D"}));
        write_file(dir / ".ttf", make_font({.family = "Fixture Dot"}));
        std::filesystem::create_symlink(dir / "nowhere.ttf", dir / "x.ttf");
        put("fonts.ttf/e.otf", make_font({.family = "Fixture E"}));
        // Points back at the root: a walk that followed it without remembering visited folders
        // would list the same files again.
        std::filesystem::create_symlink(dir.path(), dir / "fonts.ttf/loop");
        // The plain family name and the weight-width-slope family differ here, so a test can tell
        // which of the two a lookup matched.
        put("fonts.ttf/deeper/f.ttf", make_font({.family = "Fixture F", .wws = std::pair{"Fixture WWS", "Light"}}));
    }
};

TEST(FontCatalog, WalksTheTreeInOrderWithoutReadingWholeFiles) {
    CatalogTree tree;
    // The root given twice and reached again through the link is walked once.
    const auto db = FontDb::with_font_dirs({tree.dir.path(), tree.dir.path()});
    // Capturing starts before the scan, and the log must hold exactly the one summary line, so a
    // warning about any decoy fails the test too.
    const LogCapture log;
    const std::size_t count = db->scan_font_dirs();
    EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{"debug velmora_fonts::fontdb: cataloged 5 system font faces"});
    const auto names = catalog_names(db->catalog());
    ASSERT_EQ(count, 5u);
    ASSERT_EQ(names.size(), 5u);
    // The root's own files first (in listing order), then its folder, then the folder inside that.
    std::vector<std::string> root(names.begin(), names.begin() + 3);
    // Directory listing order is not specified, so the root's three names are sorted before
    // comparing. That puts Bold ahead of Regular and loses the face order, which is checked next
    // on the unsorted list.
    std::sort(root.begin(), root.end());
    EXPECT_EQ(root, (std::vector<std::string>{"A.TTF:Fixture A:Regular", "b.Otc:Fixture B:Bold",
                                              "b.Otc:Fixture B:Regular"}));
    const auto b = std::find(names.begin(), names.end(), "b.Otc:Fixture B:Regular");
    EXPECT_EQ(*std::next(b), "b.Otc:Fixture B:Bold");  // faces of a file in face order
    EXPECT_EQ(names[3], "e.otf:Fixture E:Regular");
    EXPECT_EQ(names[4], "f.ttf:Fixture F:Regular");
    const auto entries = db->catalog();
    EXPECT_EQ(entries[3].path, tree.dir / "fonts.ttf" / "e.otf");
    ASSERT_TRUE(entries[4].typographic_names);
    EXPECT_EQ(entries[4].typographic_names->first, "Fixture WWS");
    EXPECT_EQ(entries[4].postscript_name, "Fixture-PS");
    EXPECT_GT(db->bytes_read(), 0u);
    // Reading every file whole would reach font_bytes, so staying under a quarter shows that only
    // parts of the files were read.
    EXPECT_LT(db->bytes_read(), tree.font_bytes / 4);
    EXPECT_FALSE(db->is_loaded("Fixture A"));
}

TEST(FontCatalog, ReadsOnlySmallTablesOfRealFonts) {
    VELMORA_REQUIRE_FILE(kNotoSansCjk);
    TempDir dir;
    // The link is the folder's only entry, so the face count and the bytes read come from this one
    // collection.
    std::filesystem::create_symlink(kNotoSansCjk, dir / "cjk.ttc");
    const auto db = FontDb::with_font_dirs({dir.path()});
    EXPECT_EQ(db->scan_font_dirs(), 10u);
    EXPECT_LT(db->bytes_read(), std::filesystem::file_size(kNotoSansCjk) / 4);
    const auto entries = db->catalog();
    EXPECT_EQ(entries[0].family, "Noto Sans CJK JP");
    EXPECT_EQ(entries[0].group, group::FontGroup::Japanese);
    EXPECT_EQ(entries[1].group, group::FontGroup::Korean);
    // U+4E00 is a CJK ideograph and U+1F600 an emoji: an entry has to rule characters out as well
    // as in.
    EXPECT_TRUE(entries[0].may_cover(U'\u4E00'));
    EXPECT_FALSE(entries[0].may_cover(U'\U0001F600'));
}

TEST(FontCatalog, NamingTableLimits) {
    TempDir dir;
    auto tables = font_tables(make_font({.family = "Fixture Big OS2"}));
    // One byte over 64 KiB. The face is still cataloged under its family name, whereas the name
    // table below, one byte over 1 MiB, costs the face its name.
    tables[sfnt::tag("OS/2")].resize(65'537);
    write_file(dir / "big-os2.ttf", assemble(tables));
    tables = font_tables(make_font({.family = "Fixture Big Name"}));
    tables[sfnt::tag("name")].resize(1'048'577);
    write_file(dir / "big-name.ttf", assemble(tables));
    // Built from a single font but with 1000 passed as the count; the catalog stops at 256 entries
    // for the file.
    ByteVec lying = make_collection({make_font({.family = "Fixture Many"})}, 1000);
    write_file(dir / "many.ttc", lying);
    const auto db = FontDb::with_font_dirs({dir.path()});
    std::size_t os2 = 0;
    std::size_t many = 0;
    for (const CatalogEntry& e : db->catalog()) {
        EXPECT_NE(e.family, "Fixture Big Name");
        os2 += e.family == "Fixture Big OS2";
        many += e.family == "Fixture Many";
    }
    EXPECT_EQ(os2, 1u);
    EXPECT_EQ(many, 256u);
}

TEST(FontCatalog, FormatSuffixes) {
    // No suffix gives nullopt rather than the unchanged name. "(TT)" alone also gives nullopt,
    // since nothing would be left, and the suffix must end the name apart from trailing spaces.
    const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases{
        {"Arial (TT)", "Arial"}, {"Arial(ttf)", "Arial"}, {"Arial ( OTF )  ", "Arial"},
        {"Times New Roman (T1)", "Times New Roman"}, {"(TT)", std::nullopt}, {"Arial (Bold)", std::nullopt},
        {"Arial", std::nullopt}, {"Arial (TT) x", std::nullopt}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(without_format_suffix(name), expected) << name;
}

TEST(FontCatalog, LoadsCatalogedFamiliesOnDemand) {
    CatalogTree tree;
    const auto db = FontDb::with_font_dirs({tree.dir.path()});
    // No scan has run yet, so this call also builds the catalog. The lower-case name shows that
    // matching ignores case, and true means that faces were newly loaded.
    EXPECT_TRUE(db->load_cataloged("fixture b"));
    EXPECT_TRUE(db->is_loaded("Fixture B"));
    EXPECT_FALSE(db->load_cataloged("Fixture B"));  // all its faces are shared already
    EXPECT_TRUE(db->load_cataloged("Fixture WWS")); // matched by its weight-width-slope family
    EXPECT_FALSE(db->load_cataloged("Fixture C"));  // never cataloged
    const auto faces = db->shared_faces();
    // back() is the face from f.ttf because "Fixture WWS" was the last load to add anything; the
    // failed "Fixture C" call adds none.
    EXPECT_EQ(faces.back()->source.kind, FontSource::Kind::SystemFile);
    EXPECT_EQ(*faces.back()->source.file(), tree.dir / "fonts.ttf" / "deeper" / "f.ttf");
}

// Cataloged files are mapped, not read: a loaded face holds the file's bytes
// exactly, for as long as it lives, whatever becomes of the file; a file
// emptied after the scan loads nothing.
TEST(FontCatalog, LoadedFacesHoldTheirFilesBytes) {
    TempDir dir;
    const ByteVec a = make_font({.family = "Fixture A"});
    const ByteVec b = make_font({.family = "Fixture B"});
    write_file(dir / "a.ttf", a);
    write_file(dir / "b.ttf", b);
    const auto db = FontDb::with_font_dirs({dir.path()});
    ASSERT_EQ(db->scan_font_dirs(), 2u);
    FacePtr face = db->interface_face("Fixture A", "Regular");
    ASSERT_TRUE(face);
    // Removed first, then written anew: a mapping keeps the unlinked file's contents, while
    // overwriting in place could change the mapped bytes.
    std::filesystem::remove(dir / "a.ttf");
    write_file(dir / "a.ttf", b);  // another font at the same path
    const auto bytes = face->data.bytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), a.begin(), a.end()));
    ASSERT_TRUE(face->open());
    EXPECT_EQ(db->interface_face("Fixture A", "Regular"), face);  // loaded once
    // The catalog still lists this file, so the failure comes at load time: load_cataloged reports
    // false and interface_face gives null, not a substitute.
    write_file(dir / "b.ttf", {});
    EXPECT_FALSE(db->load_cataloged("Fixture B"));
    EXPECT_FALSE(db->interface_face("Fixture B", "Regular"));
}

TEST(FontCatalog, SystemFolders) {
    const char* saved = std::getenv("HOME");
    // Copied at once because setenv may invalidate the pointer from getenv. Afterwards `saved`
    // only tells whether HOME was set.
    const std::string home = saved ? saved : "";
    ::setenv("HOME", "/tmp/velmora-home", 1);
    auto dirs = system_font_dirs();
    ASSERT_GE(dirs.size(), 3u);
    EXPECT_EQ(dirs[0], "/System/Library/Fonts");
    EXPECT_EQ(dirs[1], "/Library/Fonts");
    EXPECT_EQ(dirs[2], "/tmp/velmora-home/Library/Fonts");
    if (std::filesystem::is_directory("/usr/share/fonts")) {
        EXPECT_NE(std::find(dirs.begin(), dirs.end(), "/usr/share/fonts"), dirs.end());
    }
    ::unsetenv("HOME");
    dirs = system_font_dirs();
    EXPECT_EQ(std::find(dirs.begin(), dirs.end(), "/tmp/velmora-home/Library/Fonts"), dirs.end());
    if (saved) ::setenv("HOME", home.c_str(), 1);
}

// Lookups, loads and document folders from 8 threads while the catalog is walked.
TEST(FontCatalog, ThreadsWhileTheScanRuns) {
    CatalogTree tree;
    TempDir docs;
    write_file(docs / "Doc.ttf", make_font({.family = "Fixture Doc"}));
    std::vector<std::filesystem::path> dirs{tree.dir.path()};
    for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/noto"}) {
        if (std::filesystem::is_directory(d)) dirs.emplace_back(d);
    }
    // Like the process-wide database, this one outlives the detached scan thread.
    static std::vector<std::unique_ptr<FontDb>> kept;
    // Held by pointer, so `db` stays valid even if the vector grows.
    kept.push_back(FontDb::with_font_dirs(dirs));
    FontDb* db = kept.back().get();
    FontDb::scan_in_background(*db);
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop changes it; the other captures are references
        // that stay alive until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const auto loaded = db->load_document_fonts(docs.path(), [](const auto&) { return std::nullopt; });
                const ScopedFonts view = db->scoped(loaded.scope);
                found += view.find("Fixture Doc", "Regular") != nullptr;
                // Fixture E has no Bold, so the even threads check that face() still returns
                // something for a missing style.
                found += view.face(t % 2 ? "Fixture B" : "Fixture E", "Bold") != nullptr;
                (void)view.find("Inter", "SemiBold");
                (void)view.face("DejaVu Sans", "Bold")->covers(U'x');
                (void)db->load_cataloged("Fixture A");
                (void)view.styles("Fixture B");
                db->close_scope(loaded.scope);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // Each pass adds two hits, one from find and one from face: 8 threads × 20 passes × 2 = 320.
    EXPECT_EQ(found.load(), 8 * 20 * 2);
    EXPECT_TRUE(db->is_loaded("Fixture A"));
}

}  // namespace
}  // namespace velmora_fonts::fontdb
