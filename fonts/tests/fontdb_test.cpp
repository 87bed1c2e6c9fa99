/*
 * Tests the font database from its compiled-in faces through listing the faces in a file to
 * sharing and document scopes. Listing is compared with fontconfig's fc-query on installed fonts,
 * and with hand-built files for repeated names, oversized collections and missing names. new_faces
 * builds faces without sharing them, and insert_faces then adds those whose family and style are
 * still new. Document faces belong to a scope instead, and a view taken before the scope closes
 * keeps them.
 */
#include "fonts/fontdb.hpp"

#include <sstream>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "fonts/embedded.hpp"
#include "fonts/tests/helpers.hpp"
#include "fonts/tovel.hpp"

namespace velmora_fonts::fontdb {
namespace {

using namespace velmora_fonts::testing;

struct FcFace {
    std::uint64_t index;
    std::string family;
    std::string style;
    // Kept as text because a variable font's entry prints a range in brackets where other faces
    // print one number.
    std::string weight;
};

std::vector<FcFace> fc_query(const std::string& path) {
    std::vector<FcFace> out;
    // Prints one line per face with four fields split by a bar. If the tool gives no output the
    // list comes back empty.
    const auto text = run_tool("fc-query -f '%{index}|%{family[0]}|%{style[0]}|%{weight}\\n' '" + path + "'");
    if (!text) return out;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> parts;
        std::istringstream fields(line);
        std::string part;
        while (std::getline(fields, part, '|')) parts.push_back(part);
        // Reading by separator drops an empty last field: "0|Inter|Regular|" yields three parts.
        // Filling up to four keeps the indexing below within bounds.
        parts.resize(4);
        out.push_back({std::stoull(parts[0]), parts[1], parts[2], parts[3]});
    }
    return out;
}

TEST(FontDatabase, StartsWithTheCompiledInFaces) {
    // With no directories given, the faces counted below can come from the program itself alone.
    const auto db = FontDb::with_font_dirs({});
    const auto faces = db->shared_faces();
    const auto files = embedded::document_files();
    ASSERT_EQ(files.size(), 13u);
    // That is 13 + 2 = 15 faces when the IPAex fonts are built in and 13 when they are not. The
    // document files come first, so entry 13 is the first Japanese font.
    ASSERT_EQ(faces.size(), 13 + japanese_document_fonts().size());
    EXPECT_EQ(faces.front()->family, "Source Sans 3");
    EXPECT_EQ(faces.front()->style, "Regular");
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::string_view family = i < 13 ? files[i].family : japanese_document_fonts()[i - 13].family;
        const std::string_view style = i < 13 ? files[i].style : japanese_document_fonts()[i - 13].style;
        // The name tables give the names (Source Sans 3's semibold style is spelled "SemiBold").
        EXPECT_TRUE(eq_ascii_ci(faces[i]->family, family)) << faces[i]->family;
        EXPECT_TRUE(eq_ascii_ci(faces[i]->style, style)) << faces[i]->style;
        EXPECT_EQ(faces[i]->source.kind, FontSource::Kind::CompiledIn);
        EXPECT_TRUE(faces[i]->variations.empty());
    }
    EXPECT_EQ(last_resort_face()->family, "Source Sans 3");
    EXPECT_NE(last_resort_face()->id, faces.front()->id);  // a face of its own
}

TEST(FontDatabase, JapaneseDocumentFontsInMenuOrder) {
    const auto& fonts = japanese_document_fonts();
    if (fonts.empty()) GTEST_SKIP() << "built without the IPAex fonts";
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].family, "IPAexMincho");
    EXPECT_EQ(fonts[1].family, "IPAexGothic");
    for (const TovelFont& f : fonts) {
        const auto font = sfnt::Font::open(f.data, 0);
        ASSERT_TRUE(font);
        // The names declared beside the data must equal those read from the font's own name table,
        // since faces are looked up by them.
        EXPECT_EQ(face_names(*font), std::pair(f.family, f.style));
    }
}

// Enumeration agrees with fontconfig on a collection, static fonts and a variable font.
TEST(FontEnumeration, AgreesWithFcQuery) {
    VELMORA_REQUIRE_TOOL("fc-query");
    for (const char* path : {kNotoSansCjk, kDejaVuSans, kDejaVuSerif}) {
        if (!std::filesystem::exists(path)) continue;
        const auto ours = enumerate_faces(read_file(path));
        const auto theirs = fc_query(path);
        // Must hold before the loop, which indexes both lists by the same position.
        ASSERT_EQ(ours.size(), theirs.size()) << path;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].index, theirs[i].index);
            EXPECT_EQ(ours[i].family, theirs[i].family);
            EXPECT_EQ(ours[i].style, theirs[i].style);
            EXPECT_TRUE(ours[i].coordinates.empty());
        }
    }
}

TEST(FontEnumeration, VariableFontGivesItsNamedInstances) {
    VELMORA_REQUIRE_TOOL("fc-query");
    VELMORA_REQUIRE_FILE(kInterVariable);
    const auto ours = enumerate_faces(read_file(kInterVariable));
    const auto theirs = fc_query(kInterVariable);
    ASSERT_FALSE(theirs.empty());
    // fontconfig lists the default instance (index 0) and every named instance except the one
    // equal to the default; we list every named instance and not the default instance itself,
    // all at collection index 0 with their coordinates.
    std::size_t matched = 0;
    for (const FcFace& fc : theirs) {
        // fontconfig keeps the face's place in the collection in the low 16 bits and the number of
        // the named instance above them, counted from 1. So 0x10000 is the first instance of face
        // 0, and lower values are not named instances.
        if (fc.index < 0x10000) continue;
        const auto it = std::find_if(ours.begin(), ours.end(), [&](const FaceEntry& e) { return e.style == fc.style; });
        ASSERT_NE(it, ours.end()) << fc.style;
        EXPECT_EQ(it->index, 0u);
        EXPECT_EQ(it->family, fc.family);
        const auto wght = std::find_if(it->coordinates.begin(), it->coordinates.end(),
                                       [](const Variation& v) { return v.tag == sfnt::tag("wght"); });
        ASSERT_NE(wght, it->coordinates.end());
        // fontconfig has a weight scale of its own, on which 400 becomes 80 and 700 becomes 200,
        // so the axis value is converted before the comparison.
        EXPECT_EQ(FcWeightFromOpenTypeDouble(wght->value), std::stod(fc.weight)) << fc.style;
        ++matched;
    }
    // The one extra entry is the instance equal to the default, which fontconfig leaves out; the
    // search below expects it under "Regular".
    EXPECT_EQ(ours.size(), matched + 1);
    const auto regular = std::find_if(ours.begin(), ours.end(), [](const FaceEntry& e) { return e.style == "Regular"; });
    ASSERT_NE(regular, ours.end());
    // The variable entry's weight range is the "wght" axis range.
    const FcFace& variable = theirs.back();
    const ByteVec bytes = read_file(kInterVariable);
    const auto font = sfnt::Font::open(bytes, 0);
    ASSERT_TRUE(font);
    const auto fvar = sfnt::read_fvar(*font);
    ASSERT_TRUE(fvar);
    const auto axis = std::find_if(fvar->axes.begin(), fvar->axes.end(),
                                   [](const sfnt::FvarAxis& a) { return a.tag == sfnt::tag("wght"); });
    ASSERT_NE(axis, fvar->axes.end());
    EXPECT_EQ(variable.weight, fmt::format("[{} {}]", FcWeightFromOpenTypeDouble(axis->minimum),
                                           FcWeightFromOpenTypeDouble(axis->maximum)));
}

// JetBrains Mono with an "fvar" table of one "wght" axis and the given named instances.
ByteVec with_instances(const std::vector<std::pair<std::string, float>>& instances) {
    auto tables = font_tables(compiled_font(kJetBrainsMono));
    ByteVec fvar;
    // The header takes 4 + 6 × 2 = 16 bytes, which is why the axis array is said to start at 16.
    // One axis record is 20 bytes: tag, three values, flags and name id. An instance record is 8:
    // name id, flags and one 4-byte coordinate. A second axis would make each instance 12 bytes.
    append32(fvar, 0x00010000);
    append16(fvar, 16);
    append16(fvar, 2);
    append16(fvar, 1);
    append16(fvar, 20);
    append16(fvar, static_cast<std::uint16_t>(instances.size()));
    append16(fvar, 8);
    append32(fvar, sfnt::tag("wght"));
    // Minimum, default and maximum, in that order, as 16.16 fixed point: 400 is stored as 400 ×
    // 65536 = 26,214,400.
    for (const float v : {100.0f, 400.0f, 900.0f}) append32(fvar, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536)));
    append16(fvar, 0);
    append16(fvar, 256);
    std::vector<NameRec> names{{1, "Fixture Var"}, {2, "Regular"}, {256, "Weight"}};
    for (std::size_t i = 0; i < instances.size(); ++i) {
        // Name id 256 belongs to the axis, so instances start at 257. With 5000 instances the last
        // id is 5256, well within 16 bits.
        const auto id = static_cast<std::uint16_t>(257 + i);
        append16(fvar, id);
        append16(fvar, 0);
        append32(fvar, static_cast<std::uint32_t>(static_cast<std::int32_t>(instances[i].second * 65536)));
        names.push_back({id, instances[i].first});
    }
    tables[sfnt::tag("fvar")] = fvar;
    tables[sfnt::tag("name")] = name_table(names);
    return assemble(tables);
}

TEST(FontEnumeration, NamedInstancesOncePerName) {
    // Names are compared without regard to case and the first one wins: "light" at 350 is dropped
    // and "Light" keeps its 300.
    const auto entries = enumerate_faces(with_instances({{"Light", 300}, {"Regular", 400}, {"light", 350}}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].style, "Light");
    EXPECT_EQ(entries[0].coordinates, (std::vector<Variation>{{sfnt::tag("wght"), 300}}));
    EXPECT_EQ(entries[1].style, "Regular");
    // Thousands of instances stay cheap (one pass over the names, a set of those seen).
    std::vector<std::pair<std::string, float>> many;
    // The names all differ while the weights repeat every 800 entries, from 100 to 899. All 5000
    // must survive, as equal coordinates alone do not make a duplicate.
    for (int i = 0; i < 5000; ++i) many.emplace_back(fmt::format("W{}", i), 100.0f + static_cast<float>(i % 800));
    EXPECT_EQ(enumerate_faces(with_instances(many)).size(), 5000u);
}

TEST(FontEnumeration, CollectionLimits) {
    const ByteVec a = make_font({.family = "Fixture A"});
    const ByteVec b = make_font({.family = "Fixture B", .style = "Bold"});
    const auto two = enumerate_faces(make_collection({a, b}));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].index, 1u);
    EXPECT_EQ(two[1].family, "Fixture B");
    EXPECT_EQ(two[1].style, "Bold");
    // Listing stops at 1024 faces. Repeats of the same two fonts are not merged here, unlike named
    // instances within one font.
    EXPECT_EQ(enumerate_faces(make_collection({a, b}, 2000)).size(), 1024u);
    ByteVec lying = make_collection({a, b});
    // The count sits at byte 8 of a collection header, after the tag and the version. 100,000
    // offsets of four bytes would need 400,000 bytes, and the whole file is then refused instead
    // of yielding the two faces that are there.
    put32(lying, 8, 100'000);  // more offsets than the file holds
    EXPECT_TRUE(enumerate_faces(lying).empty());
    // Eleven bytes are one short of the 12-byte header of a font or a collection. The 64 zero
    // bytes are long enough but start with no known version tag.
    EXPECT_TRUE(enumerate_faces(ByteVec(11, 0)).empty());
    EXPECT_TRUE(enumerate_faces(ByteVec(64, 0)).empty());
    // No family name: no face; no style name: "Regular".
    auto tables = font_tables(a);
    // In the name table id 1 is the family and id 2 the style, so this font has a style but no
    // family.
    tables[sfnt::tag("name")] = name_table({{2, "Bold"}});
    EXPECT_TRUE(enumerate_faces(assemble(tables)).empty());
    tables[sfnt::tag("name")] = name_table({{1, "Fixture"}});
    EXPECT_EQ(enumerate_faces(assemble(tables)).at(0).style, "Regular");
}

TEST(FontDatabase, SharesEachFamilyAndStyleOnce) {
    const auto db = FontDb::with_font_dirs({});
    // This family and style is already among the compiled-in faces, so nothing new is built.
    EXPECT_TRUE(db->new_faces(compiled_font(kInterRegular), FontSource::compiled_in()).empty());
    auto faces = db->new_faces(make_font({.family = "Arial", .style = "Bold"}), FontSource::compiled_in());
    ASSERT_EQ(faces.size(), 1u);
    auto again = db->new_faces(make_font({.family = "arial", .style = "bold"}), FontSource::compiled_in());
    ASSERT_EQ(again.size(), 1u);  // not shared yet
    EXPECT_EQ(db->insert_faces(std::move(faces)), 1u);
    // Both batches were built before either was shared, so insert_faces has to check again when it
    // adds them. The second differs from the first in letter case alone and adds nothing.
    EXPECT_EQ(db->insert_faces(std::move(again)), 0u);
    EXPECT_TRUE(db->is_loaded("ARIAL"));
    EXPECT_TRUE(has_face(db->shared_faces(), "arial", "BOLD"));
}

TEST(FontDatabase, ScopesAndViews) {
    TempDir dir;
    write_file(dir / "Doc.ttf", make_font({.family = "Fixture Doc"}));
    const auto db = FontDb::with_font_dirs({});
    const auto loaded = db->load_document_fonts(dir.path(), [](const auto&) { return std::nullopt; });
    // Scope 0 stands for no document, so a loaded document must get another number.
    ASSERT_NE(loaded.scope, 0u);
    EXPECT_FALSE(db->scoped(0).document_faces());
    const ScopedFonts view = db->scoped(loaded.scope);
    ASSERT_TRUE(view.document_faces());
    EXPECT_EQ(view.document_faces()->size(), 1u);
    EXPECT_FALSE(db->is_loaded("Fixture Doc"));  // document faces are not shared faces
    db->close_scope(loaded.scope);
    // Closing a scope twice, or closing a number that is not open, has no effect.
    db->close_scope(loaded.scope);
    db->close_scope(987654);
    EXPECT_FALSE(db->scoped(loaded.scope).document_faces());
    // The view was taken while the scope was open and holds on to its faces, so work in progress
    // can finish after the document closes. A view taken afterwards finds none.
    ASSERT_TRUE(view.document_faces());
    EXPECT_EQ(view.find("Fixture Doc", "Regular")->family, "Fixture Doc");
    EXPECT_FALSE(db->scoped(987654).document_faces());
}

}  // namespace
}  // namespace velmora_fonts::fontdb
