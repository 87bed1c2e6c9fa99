/*
 * Checks how faces are found by family and style, across the compiled-in fonts, a catalog of
 * system folders and the fonts of a document. The fixture writes small font files into two
 * temporary folders, opens a database on one and loads the other as a document scope, and most
 * tests then ask through a view of that scope. `find` answers from what is loaded, while `face`
 * also loads from the catalog and falls back to Source Sans 3. The tests on variable fonts need an
 * installed Inter variable file and skip without it.
 */
#include <gtest/gtest.h>

#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::fontdb {
namespace {

using namespace velmora_fonts::testing;

// Passed as the check for document fonts. It returns nothing for any path, and with it the
// "Fixture Two" files are loaded.
std::optional<std::string> lookup_allow(const std::filesystem::path&) { return std::nullopt; }

// A database whose catalog holds fixture families and a document scope with more of them.
class FaceLookup : public ::testing::Test {
protected:
    // The files are written before the database is opened on the folder. The document fonts come
    // last because loading them yields the scope that `view` needs.
    void SetUp() override {
        const auto put = [](const TempDir& d, std::string name, FixtureFont fixture) { write_file(d / name, make_font(fixture)); };
        // A family of four styles in the catalog.
        put(system, "fam-bold.ttf", {.family = "Fixture Four", .style = "Bold", .weight_class = 700});
        // The file names sort as bold, italic, light italic, regular, which differs from the style
        // order the tests expect, so a list in file order would be noticed.
        put(system, "fam-regular.ttf", {.family = "Fixture Four", .style = "Regular", .weight_class = 400});
        // Bit 0 of the selection flags marks the face as italic; the weight stays that of the base
        // font.
        put(system, "fam-italic.ttf", {.family = "Fixture Four", .style = "Italic", .fs_selection = 1});
        put(system, "fam-light-italic.ttf",
            {.family = "Fixture Four", .style = "Light Italic", .weight_class = 300, .fs_selection = 1});
        put(system, "arial.ttf", {.family = "Fixture Arial"});
        // Widths.
        put(system, "w1.ttf", {.family = "Fixture Width", .style = "Regular"});
        put(system, "w2.ttf", {.family = "Fixture Width", .style = "Bold", .weight_class = 700});
        put(system, "w3.ttf", {.family = "Fixture Width", .style = "Condensed"});
        put(system, "w4.ttf", {.family = "Fixture Width", .style = "Bold Condensed", .weight_class = 700});
        // This family has no regular weight on purpose, so that turning bold off finds no partner.
        put(system, "bold-only-1.ttf", {.family = "Fixture Heavy", .style = "Bold", .weight_class = 700});
        put(system, "bold-only-2.ttf",
            {.family = "Fixture Heavy", .style = "Bold Italic", .weight_class = 700, .fs_selection = 1});
        // Known only by weight-width-slope names.
        put(system, "wws.ttf", {.family = "Fixture Wws Black", .style = "Regular", .wws = std::pair{"Fixture Wws", "Black"},
                                .weight_class = 900});
        // The copy makes "Inter" available from the catalog too, beside the compiled-in static
        // family of the same name.
        if (std::filesystem::exists(kInterVariable)) {
            std::filesystem::copy_file(kInterVariable, system / "inter-var.ttf");
        }
        // A document folder: two styles only, one of them shadowing a loaded family.
        put(docs, "two-regular.ttf", {.family = "Fixture Two", .style = "Regular"});
        put(docs, "two-italic.ttf", {.family = "Fixture Two", .style = "Italic", .fs_selection = 1});
        db = FontDb::with_font_dirs({system.path()});
        scope = db->load_document_fonts(docs.path(), lookup_allow).scope;
    }

    // Sees the document's faces as well as the shared ones; `db->scoped(0)` is the view without
    // them.
    [[nodiscard]] ScopedFonts view() const { return db->scoped(scope); }

    // Members are destroyed in reverse order, so the database goes before the folders that its
    // files lie in.
    TempDir system;
    TempDir docs;
    std::unique_ptr<FontDb> db;
    std::uint32_t scope = 0;
};

TEST_F(FaceLookup, FindsByFamilyAndNormalisedStyle) {
    const ScopedFonts v = view();
    struct Case {
        std::string_view family;
        std::string_view style;
        std::string_view found_family;
        std::string_view found_style;
    };
    // Distance is the difference in weight, plus 1000 when the slant differs. For "Bold Italic"
    // the Italic is 700 − 400 = 300 away and the Regular 300 + 1000 = 1300. For "Light" the
    // Regular is 100 away and the Italic 1100.
    const std::vector<Case> cases{
        {"source serif 4", "BOLD", "Source Serif 4", "Bold"},
        {"Source Serif 4", "Semi Bold", "Source Serif 4", "SemiBold"},
        {"Source Serif 4", "Extra Heavy", "Source Serif 4", "Bold"},  // nearest to 900, upright
        {"Fixture Two", "Bold Italic", "Fixture Two", "Italic"},      // 300 beats 1300
        {"Fixture Two", "Light", "Fixture Two", "Regular"},
        {"Inter", "Medium", "Inter", "Medium"},
    };
    for (const Case& c : cases) {
        const FacePtr f = v.find(c.family, c.style);
        ASSERT_TRUE(f) << c.family << " " << c.style;
        EXPECT_EQ(f->family, c.found_family);
        EXPECT_EQ(f->style, c.found_style) << c.family << " " << c.style;
    }
    EXPECT_FALSE(v.find("Fixture Four", "Regular"));  // cataloged but not loaded: find does not load
    EXPECT_FALSE(v.find("No Such Family", "Regular"));
}

TEST_F(FaceLookup, FaceLoadsFromTheCatalogAndFallsBack) {
    const ScopedFonts v = view();
    // Unlike `find`, this loads the family on demand, as the next check confirms.
    EXPECT_EQ(v.face("Fixture Four", "Bold")->style, "Bold");
    EXPECT_TRUE(db->is_loaded("Fixture Four"));
    // The fallback family keeps the style that was asked for, so bold text stays bold.
    const FacePtr fallback = v.face("No Such Family", "Bold");
    EXPECT_EQ(fallback->family, "Source Sans 3");
    EXPECT_EQ(fallback->style, "Bold");
    // The suffix " (TT)" is dropped when the full name is not found, so names written by other
    // programs still resolve.
    EXPECT_EQ(v.face("Fixture Arial (TT)", "Regular")->family, "Fixture Arial");
    EXPECT_EQ(v.face("Fixture Wws", "Black")->family, "Fixture Wws Black");  // by its typographic family
    EXPECT_TRUE(db->has_family("Fixture Arial (TT)"));
    EXPECT_FALSE(db->has_family("Fixture Nothing (TT)"));
}

TEST_F(FaceLookup, StyleListsAndTraits) {
    const ScopedFonts v = view();
    // Upright styles come before italic ones, and each half is ordered by weight: 400, 700, then
    // 300, 400.
    EXPECT_EQ(v.styles("Fixture Four"), (std::vector<std::string>{"Regular", "Bold", "Light Italic", "Italic"}));
    // Loaded faces give their own traits; a style both loaded and cataloged is listed once.
    (void)v.face("Fixture Four", "Italic");
    const auto traits = v.style_traits("FIXTURE FOUR");
    ASSERT_EQ(traits.size(), 4u);
    EXPECT_EQ(traits[3], (StyleTraits{true, 400, "Italic"}));
    // The text in braces is ignored here: the traits are those of the Bold face, 700, not the
    // requested 650.
    EXPECT_EQ(v.traits_of("Fixture Four", "Bold {wght:650}"), std::pair(false, 700.0f));
    // The family has no such style, so "Oblique" gives the slant and "Black" the weight of 900.
    EXPECT_EQ(v.traits_of("Fixture Four", "Black Oblique"), std::pair(true, 900.0f));  // from the words
    EXPECT_EQ(v.styles("Fixture Four (OTF)"), v.styles("Fixture Four"));
    // The style comes from the weight-width-slope names; under its plain name the same face is
    // called "Regular".
    EXPECT_EQ(v.styles("Fixture Wws"), std::vector<std::string>{"Black"});
    EXPECT_EQ(db->styles("Fixture Two"), std::vector<std::string>{});  // scope 0 has no document faces
}

TEST_F(FaceLookup, LinkedStyles) {
    const ScopedFonts v = view();
    // The link keeps the width: the partner of "Condensed" is "Bold Condensed", although a plain
    // "Bold" exists as well.
    EXPECT_EQ(v.linked_style("Fixture Width", "Condensed", Toggle::On, Toggle::Unchanged), "Bold Condensed");
    EXPECT_EQ(v.linked_style("Fixture Width", "Regular", Toggle::On, Toggle::Unchanged), "Bold");
    EXPECT_EQ(v.linked_style("Fixture Width", "Bold Condensed", Toggle::Off, Toggle::Unchanged), "Condensed");
    // Both faces of this family are bold, so there is nothing to switch to, and the caller gets
    // nothing rather than the same style again.
    EXPECT_EQ(v.linked_style("Fixture Heavy", "Bold", Toggle::Off, Toggle::Unchanged), std::nullopt);
    EXPECT_EQ(v.linked_style("Fixture Heavy", "Bold", Toggle::Unchanged, Toggle::On), "Bold Italic");
    // There is no upright Light, so the upright style nearest to 300 is taken: Regular at 400
    // rather than Bold at 700.
    EXPECT_EQ(v.linked_style("Fixture Four", "Light Italic", Toggle::Unchanged, Toggle::Off), "Regular");
}

TEST_F(FaceLookup, VariationRequests) {
    const ScopedFonts v = view();
    const FacePtr regular = v.find("Source Sans 3", "Regular");
    EXPECT_EQ(v.find("Source Sans 3", "Regular {wght:700}"), regular);  // no axes: the base face
    // Without axes the settings are not examined, so even a value that is no number gives the base
    // face.
    EXPECT_EQ(v.find("Source Sans 3", "Regular {wght:heavy}"), regular);
    // The skip comes this late so that the checks on static fonts above run on every machine.
    if (!std::filesystem::exists(kInterVariable)) GTEST_SKIP() << "missing " << kInterVariable;
    ASSERT_TRUE(db->load_cataloged("Inter"));
    // The compiled-in static Inter comes first; the variable font's faces join under other styles.
    const FacePtr thin = v.find("Inter", "Thin");
    ASSERT_TRUE(thin);
    ASSERT_GT(thin->axis_count(), 0u);
    // A request with settings makes an instance: a face of its own with its own style and weight,
    // which shares the font bytes of the base face.
    const FacePtr a = v.find("Inter", "Thin {wght:700}");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->style, "Thin {wght:700}");
    EXPECT_EQ(a->weight, 700);
    EXPECT_TRUE(a->data.same_bytes(thin->data));
    EXPECT_EQ(v.find("Inter", "Thin {wght:700}"), a);
    // Spellings of the same settings share one instance, which keeps the first request's text.
    EXPECT_EQ(v.find("Inter", "Thin {wght: 700.0001}"), a);
    EXPECT_EQ(v.find("Inter", "thin {wght:700.00}}"), a);
    EXPECT_EQ(v.find("Inter", "Thin {wght:700.00}")->style, "Thin {wght:700}");
    // When a tag is given twice, the later value holds.
    EXPECT_EQ(v.find("Inter", "Thin {wght: 700 , wght:300}")->weight, 300);
    // Settings beyond an axis's range are held to it: the face's weight is the axis's end.
    for (const auto& [request, end] : {std::pair{"Thin {wght:1e30}", 1}, std::pair{"Thin {wght:-1e30}", 0}}) {
        const FacePtr far = v.find("Inter", request);
        ASSERT_TRUE(far) << request;
        const auto range = v.axes("Inter", "Thin");
        const auto axis = std::find_if(range.begin(), range.end(), [](const AxisInfo& x) { return x.tag == "wght"; });
        ASSERT_NE(axis, range.end());
        EXPECT_EQ(far->weight, end ? axis->maximum : axis->minimum) << request;
        const auto setting = std::find_if(far->variations.begin(), far->variations.end(),
                                          [](const Variation& x) { return x.tag == sfnt::tag("wght"); });
        ASSERT_NE(setting, far->variations.end());
        // The stored setting must be the held value too, not the huge number from the request, so
        // that drawing and the reported weight agree.
        EXPECT_EQ(setting->value, far->weight) << request;
    }
    // On a face with axes, one faulty setting rejects the whole request. `find` then gives
    // nothing, and `face` goes to the fallback family instead of the unvaried Inter.
    for (const std::string_view bad : {"Thin {wght:700,}", "Thin {}", "Thin {weight:700}", "Thin {wght:heavy}",
                                       "Thin {wght:nan}", "Thin {wght:inf}", "Thin {wght}"}) {
        EXPECT_FALSE(v.find("Inter", bad)) << bad;
        EXPECT_EQ(v.face("Inter", bad)->family, "Source Sans 3") << bad;
    }
    const auto axes = v.axes("Inter", "Thin {wght:300}");
    ASSERT_FALSE(axes.empty());
    const auto wght = std::find_if(axes.begin(), axes.end(), [](const AxisInfo& x) { return x.tag == "wght"; });
    ASSERT_NE(wght, axes.end());
    EXPECT_EQ(wght->name, "Weight");
    EXPECT_LT(wght->minimum, wght->maximum);
    EXPECT_TRUE(v.axes("No Such Family", "Regular").empty());  // Source Sans 3 has no axes
}

TEST_F(FaceLookup, InstanceCacheIsBoundedPerFace) {
    if (!std::filesystem::exists(kInterVariable)) GTEST_SKIP() << "missing " << kInterVariable;
    ASSERT_TRUE(db->load_cataloged("Inter"));
    const ScopedFonts v = view();
    const FacePtr base = v.find("Inter", "Thin");
    // This pointer is held for the whole test. The loop asks only for values ending in .5, so it
    // does not request 101 again and cannot refresh the entry.
    const FacePtr kept = v.find("Inter", "Thin {wght:101}");
    // Asks for 400 different weights, 100.5 to 499.5, and drops each face at once, which leaves
    // those instances free to be evicted.
    for (int w = 0; w < 400; ++w) {
        ASSERT_TRUE(v.find("Inter", fmt::format("Thin {{wght:{}.5}}", 100 + w)));
    }
    // The count is kept per base face, so the limit applies to the instances of "Thin" alone.
    EXPECT_LE(db->instance_count(base->id), FontDb::kMaxInstancesPerFace);
    EXPECT_EQ(v.find("Inter", "Thin {wght:101}"), kept);  // held elsewhere: never evicted
}

TEST_F(FaceLookup, FamilyQueries) {
    const ScopedFonts v = view();
    // Letter case is ignored, but a suffix such as " (TT)" is not dropped here, which is where
    // this differs from `has_family`.
    EXPECT_TRUE(v.has_exact_family("FIXTURE ARIAL"));
    EXPECT_FALSE(db->is_loaded("Fixture Arial"));  // asking does not load it
    EXPECT_TRUE(v.has_exact_family("Fixture Two"));
    EXPECT_FALSE(db->scoped(0).has_exact_family("Fixture Two"));
    EXPECT_FALSE(v.has_exact_family("Fixture Arial (TT)"));
    EXPECT_EQ(v.postscript_face("SourceSerif4-Bold"), std::pair(std::string("Source Serif 4"), std::string("Bold")));
    // Fixtures made by `make_font` all carry the PostScript name "Fixture-PS", so this shows which
    // source is asked first.
    EXPECT_EQ(v.postscript_face("fixture-ps")->first, "Fixture Two");  // document faces first
    // Without the document several cataloged fixtures share the name, so just the common start of
    // their families is checked.
    EXPECT_EQ(db->scoped(0).postscript_face("Fixture-PS")->first.substr(0, 8), "Fixture ");
    EXPECT_EQ(v.postscript_face("Nobody"), std::nullopt);
    // Cuts the settings off at the brace and trims the spaces around what is left.
    EXPECT_EQ(base_style("  Medium {wdth:80}"), "Medium");
    EXPECT_EQ(base_style("Medium"), "Medium");
}

TEST_F(FaceLookup, FamilyInfosOncePerFamily) {
    // Adds a face whose family differs from "Fixture Two" in letter case alone. The folder is
    // loaded again to pick it up, and the query uses the scope that this second load returns.
    write_file(docs / "z-lower.ttf", make_font({.family = "fixture two", .style = "Bold"}));
    const auto reloaded = db->load_document_fonts(docs.path(), lookup_allow);
    const auto infos = db->scoped(reloaded.scope).family_infos();
    std::vector<std::string> names;
    for (const auto& info : infos) names.push_back(info.family);
    // The document's family is listed first, in the spelling met first; the lower-case spelling is
    // folded into it and gets no entry of its own.
    EXPECT_EQ(names.front(), "Fixture Two");
    EXPECT_EQ(std::count(names.begin(), names.end(), "fixture two"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Fixture Four"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Source Sans 3"), 1);
}

}  // namespace
}  // namespace velmora_fonts::fontdb
