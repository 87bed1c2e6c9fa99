// The Typography panel: reading the engine's offer, the three-state rows of
// the feature and choice tables, the stylistic set labels, and the panel on
// real text judged against the font's own feature list.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"
#include "ui/panels/typography/typography.hpp"
#include "ui/tests/text_frame_fixture.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace typography = velmora_ui::panels::typography;
using typography::Feature;
using typography::Offered;
using typography::Tri;

// Tests the panel at three levels: reading the engine's JSON into an offer, drawing the sections
// from a hand-made offer, and running the whole panel on real text. Each feature carries two
// states, how much of the selection has it applied and how much of it can have it; the first sets
// the check mark and the second the italics. The sections do not change the offer but report the
// wanted flags, so one rig collects these while the other lets the app turn them into commands.
// Both rigs draw from a hook that runs in every harness frame.
Feature feature(Tri applied, Tri available = Tri::All) { return {applied, available}; }

// The sections drawn every frame for a given offer; the clicks of each frame kept.
struct SectionsRig {
    PanelHarness h;
    // Read afresh in each frame, so a test may replace its features and step once to see the new
    // rows.
    Offered offered;
    // One entry for each frame that had a change. Nothing is applied to `offered`, so the rows
    // keep their state after a click.
    std::vector<typography::Changes> sent;

    // The hook captures `this`, so a rig must stay where it was built and not be copied or moved.
    // The closing step draws a first frame, so items can be looked up right away.
    explicit SectionsRig(Offered given) : offered(std::move(given)) {
        h.also_draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(300, 40));
            ImGui::SetNextWindowSize(ImVec2(320, 840));
            ImGui::Begin("typography rig");
            typography::Changes changes;
            typography::sections(h.app.ui.language, offered, changes);
            // Frames without a click leave `changes` empty and are skipped, which lets tests match
            // entries to clicks by index.
            if (!changes.empty()) sent.push_back(std::move(changes));
            ImGui::End();
        };
        h.step();
    }
    // The labels of the drawn check boxes.
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> out;
        // A check box is known by its state text, not by its id. Matching the beginning also takes
        // in "unchecked italic"; section headings and other items fall through.
        for (const auto& item : h.drawn.items)
            if (item.text.starts_with("checked") || item.text.starts_with("mixed") || item.text.starts_with("unchecked"))
                out.push_back(item.id);
        return out;
    }
};

TEST(TypographyPanel, ReadsTheOfferSkippingMalformedEntries) {
    const Offered offered = Offered::read(json(R"({
        "features": [{"tag": "liga", "applied": "some", "available": "all"},
                     {"tag": "kern", "applied": 1, "available": "all"},
                     {"tag": "liga", "applied": "all", "available": "bogus"}],
        "stylisticSets": [{"set": 3, "tag": "ss03", "applied": "none", "available": "some", "name": null},
                          {"set": -1, "tag": "ss04", "applied": "none", "available": "all"},
                          {"set": 120, "tag": "ss120", "applied": "all", "available": "all", "name": "Alternate a"}]})"));
    // The three are `liga`, `ss03` and `ss120`: stylistic sets are entered among the features too.
    // `kern` is dropped because its state is a number, and `ss04` because its set number is
    // negative.
    EXPECT_EQ(offered.features.size(), 3U);
    // An unknown word such as "bogus" reads as None and keeps the entry, whereas a state that is
    // not a string discards it.
    EXPECT_EQ(offered.features.at("liga"), feature(Tri::All, Tri::None)) << "a later entry replaces an earlier one";
    EXPECT_FALSE(offered.features.contains("kern"));
    ASSERT_EQ(offered.sets.size(), 2U);
    EXPECT_EQ(offered.features.at("ss03"), feature(Tri::None, Tri::Some));
    EXPECT_FALSE(offered.sets[0].name.has_value());

    // A set without a name gets its number padded to two digits, 3 becoming "03" and 120 staying
    // as it is. A named set shows the name with the tag in brackets.
    const struct {
        std::optional<std::string> name;
        std::uint32_t number;
        const char* tag;
        const char* label;
    } labels[] = {{std::nullopt, 3, "ss03", "Stylistic Set 03"},
                  {"Alternate a", 3, "ss03", "Alternate a (ss03)"},
                  {std::nullopt, 120, "ss120", "Stylistic Set 120"}};
    for (const auto& c : labels)
        EXPECT_EQ(typography::set_label("", {c.tag, c.name, c.number, Tri::None, Tri::All}), c.label);
    // A null answer gives an empty offer, not an error.
    EXPECT_TRUE(Offered::read(json("null")).features.empty());
}

TEST(TypographyPanel, OnlyOfferedTagsHaveRows) {
    Offered offered;
    offered.features = {{"liga", feature(Tri::None)}, {"kern", feature(Tri::All)}};
    SectionsRig rig(offered);
    // `kern` is offered and applied but has no row: a tag needs both an offer and a place in the
    // panel's tables.
    EXPECT_EQ(rig.rows(), std::vector<std::string>{"Standard Ligatures"});
    // Headings are drawn even for sections without a single row.
    for (const char* section :
         {"Ligatures", "Alternates", "Stylistic Sets", "Figure Style", "Figure Width", "Figure Position", "Capitals"})
        EXPECT_TRUE(rig.h.has(section)) << section;

    rig.offered.features = {{"sups", feature(Tri::None)}, {"subs", feature(Tri::None)}};
    rig.h.step();
    EXPECT_EQ(rig.rows(), (std::vector<std::string>{"Superscript", "Subscript"})) << "no Scientific Inferiors";
}

TEST(TypographyPanel, StatesShowAndClicksSendTheOppositeFlag) {
    Offered offered;
    offered.features = {{"liga", feature(Tri::Some)}, {"dlig", feature(Tri::All)}, {"calt", feature(Tri::None, Tri::Some)}};
    SectionsRig rig(offered);
    EXPECT_EQ(rig.h.item("Standard Ligatures").text, "mixed");
    EXPECT_EQ(rig.h.item("Discretionary Ligatures").text, "checked");
    // Italics mark a feature that only part of the selection can take; here `calt` is available in
    // some of it.
    EXPECT_EQ(rig.h.item("Contextual Alternates").text, "unchecked italic");
    rig.h.click("Standard Ligatures");
    rig.h.click("Discretionary Ligatures");
    ASSERT_EQ(rig.sent.size(), 2U);
    // A mixed row turns on, bringing the rest of the selection along; a fully checked row turns
    // off.
    EXPECT_EQ(rig.sent[0], (typography::Changes{{"liga", true}}));
    EXPECT_EQ(rig.sent[1], (typography::Changes{{"dlig", false}}));
}

TEST(TypographyPanel, ChoicesExcludeEachOther) {
    Offered offered;
    offered.features = {{"c2sc", feature(Tri::None)}, {"smcp", feature(Tri::Some)},
                        {"lnum", feature(Tri::All)},  {"onum", feature(Tri::None, Tri::Some)}};
    SectionsRig rig(offered);
    // This row stands for `c2sc` and `smcp` together. One is off and the other partly on, so the
    // pair is mixed.
    EXPECT_EQ(rig.h.item("All Small Caps").text, "mixed");
    EXPECT_EQ(rig.h.item("Oldstyle").text, "unchecked italic");
    rig.h.click("Small Caps");
    rig.h.click("Oldstyle");
    // Lining is still on here although Oldstyle was clicked just before, because the rig does not
    // feed changes back into the offer.
    rig.h.click("Lining");
    ASSERT_EQ(rig.sent.size(), 3U);
    // Turning a choice on also sends false for the other offered tags of its group: Small Caps
    // needs `smcp` without `c2sc`. The figure tags belong to another group and stay out.
    EXPECT_EQ(rig.sent[0], (typography::Changes{{"c2sc", false}, {"smcp", true}}));
    EXPECT_EQ(rig.sent[1], (typography::Changes{{"lnum", false}, {"onum", true}}));
    EXPECT_EQ(rig.sent[2], (typography::Changes{{"lnum", false}})) << "turning a choice off sends only its own tags";

    rig.offered.features = {{"c2sc", feature(Tri::None)}, {"smcp", feature(Tri::All)}};
    rig.h.step();
    // One tag fully on and the other off still counts as mixed; the row is checked only when both
    // are fully on.
    EXPECT_EQ(rig.h.item("All Small Caps").text, "mixed");
    rig.offered.features = {{"c2sc", feature(Tri::All)}, {"smcp", feature(Tri::All)}};
    rig.h.step();
    EXPECT_EQ(rig.h.item("All Small Caps").text, "checked");
    rig.h.click("All Small Caps");
    // Turning off a row with two tags must clear both, or one kind of small capitals would remain.
    EXPECT_EQ(rig.sent.back(), (typography::Changes{{"c2sc", false}, {"smcp", false}}));
}

// The panel body drawn every frame.
struct TypographyPanelRig {
    PanelHarness h;
    // As in the other rig, the hook holds `this`, so the object must not move. Here the body reads
    // the app's own selection, so tests change the document instead of an offer.
    TypographyPanelRig() {
        h.also_draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(300, 40));
            ImGui::SetNextWindowSize(ImVec2(320, 840));
            ImGui::Begin("typography panel rig");
            typography::show(h.app);
            ImGui::End();
        };
        h.step();
    }
};

TEST(TypographyPanel, MessagesWithoutTextAndWithoutFeatures) {
    TypographyPanelRig rig;
    EXPECT_EQ(rig.h.item("typography_message").text, "");
    EXPECT_TRUE(rig.h.has("typography_message"));
    EXPECT_FALSE(rig.h.has("typography_heading"));

    // A font without layout tables offers nothing.
    using namespace velmora_fonts::testing;
    auto tables = font_tables(make_font({.family = "Fixture Plain"}));
    // Both tables have to go before the font is assembled, as either one can list features.
    tables.erase(velmora_fonts::sfnt::tag("GSUB"));
    tables.erase(velmora_fonts::sfnt::tag("GPOS"));
    auto& db = velmora_fonts::fontdb::FontDb::global();
    // The database is global and nothing here takes the face out again, so its family name should
    // stay distinct from those used by other tests.
    db.insert_faces(db.new_faces(assemble(tables), velmora_fonts::fontdb::FontSource::compiled_in()));
    const auto story = ui_test::text_frame_with_caret(rig.h, "Plain");
    // Offsets 0 to 5 cover the whole word "Plain", so no character in another font can add
    // features to the offer.
    ui_test::select_text(rig.h, story, 0, 5);
    ASSERT_TRUE(rig.h.app.run("type.char", json(R"({"attrs": {"fontFamily": "Fixture Plain", "fontStyle": "Regular"}})")));
    rig.h.step();
    EXPECT_TRUE(rig.h.has("typography_message"));
    EXPECT_FALSE(rig.h.has("typography_heading"));
    EXPECT_FALSE(rig.h.has("Ligatures"));
}

TEST(TypographyPanel, EveryRowNamesAFeatureTheFontHas) {
    // Takes the truth from an independent reader, fontTools, and not from the engine under test.
    // The script gathers the tags of both layout tables in a set, since a font may list one tag
    // many times, and prints them on one line separated by spaces.
    const auto judged = velmora_fonts::testing::run_fonttools(
        std::string("from fontTools.ttLib import TTFont\n") +
        "f = TTFont('" + ui_test::tree_font("SourceSerif4_400Regular.ttf") + "')\n"
        "tags = set()\n"
        "for t in ('GSUB', 'GPOS'):\n"
        "    if t in f: tags |= {r.FeatureTag for r in f[t].table.FeatureList.FeatureRecord}\n"
        "print(' '.join(sorted(tags)))\n");
    if (!judged) GTEST_SKIP() << "no python3 fontTools";
    std::set<std::string> font_tags;
    std::istringstream words(*judged);
    for (std::string tag; words >> tag;) font_tags.insert(tag);

    // Row labels and the tags they stand for. A new row in the panel needs an entry here, as any
    // label not found is taken for a stylistic set below.
    const std::map<std::string, std::vector<std::string>> row_tags{
        {"Standard Ligatures", {"liga"}}, {"Discretionary Ligatures", {"dlig"}}, {"Historical Ligatures", {"hlig"}},
        {"Contextual Ligatures", {"clig"}}, {"Contextual Alternates", {"calt"}}, {"Stylistic Alternates", {"salt"}},
        {"Swash", {"swsh"}}, {"Titling Alternates", {"titl"}}, {"Historical Forms", {"hist"}},
        {"Ornaments", {"ornm"}}, {"Slashed Zero", {"zero"}}, {"Fractions", {"frac"}}, {"Ordinal", {"ordn"}},
        {"Lining", {"lnum"}}, {"Oldstyle", {"onum"}}, {"Tabular", {"tnum"}}, {"Proportional", {"pnum"}},
        {"Numerator", {"numr"}}, {"Denominator", {"dnom"}}, {"Superscript", {"sups"}}, {"Subscript", {"subs"}},
        {"Scientific Inferiors", {"sinf"}}, {"Caps to Small Caps", {"c2sc"}}, {"Small Caps", {"smcp"}},
        {"All Small Caps", {"c2sc", "smcp"}}};

    TypographyPanelRig rig;
    // No font is set on the text, so the comparison holds only while new frames use the same face
    // as the file read above.
    const auto story = ui_test::text_frame_with_caret(rig.h, "Office 1/2");
    ui_test::select_text(rig.h, story, 0, 6);
    rig.h.step();
    ASSERT_TRUE(rig.h.has("typography_heading"));
    std::size_t rows = 0;
    for (const auto& item : rig.h.drawn.items) {
        if (!item.text.starts_with("checked") && !item.text.starts_with("mixed") && !item.text.starts_with("unchecked"))
            continue;
        ++rows;
        std::vector<std::string> tags;
        if (const auto found = row_tags.find(item.id); found != row_tags.end()) {
            tags = found->second;
        } else {
            // Gets the tag from either label form: "Alternate a (ss03)" yields the four characters
            // after the bracket, and "Stylistic Set 03" yields "ss" plus its last two digits. Both
            // assume a set number of two digits.
            const auto open = item.id.rfind("(ss");
            tags.push_back(open != std::string::npos ? item.id.substr(open + 1, 4)
                                                     : "ss" + item.id.substr(item.id.size() - 2));
        }
        for (const std::string& tag : tags) EXPECT_TRUE(font_tags.contains(tag)) << item.id << " → " << tag;
    }
    // Keeps the loop from passing on an empty panel, where it would have had no row to check.
    EXPECT_GE(rows, 10U);
    EXPECT_TRUE(rig.h.has("Standard Ligatures"));
    EXPECT_FALSE(rig.h.has("Swash")) << "the font has no swsh";

    rig.h.click("Standard Ligatures");
    // One click must give one command, and the engine must accept it; the outcome is printed if it
    // does not.
    ASSERT_EQ(rig.h.calls_of("type.feature").size(), 1U);
    EXPECT_TRUE(rig.h.calls_of("type.feature")[0].ok) << rig.h.calls_of("type.feature")[0].outcome;
}

}  // namespace
