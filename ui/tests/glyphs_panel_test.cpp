// The Glyphs panel: the character list and its search, the grid geometry and
// its texture, insertion with the recently used list, and the font it starts
// with.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"
#include "ui-kit/context.hpp"
#include "ui/panels/glyphs/glyphs.hpp"
#include "ui/tests/text_frame_fixture.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace glyphs = velmora_ui::panels::glyphs;

// The panel drawn every frame in a window of the given width.
struct GlyphsRig {
    PanelHarness h;
    float width = 640;
    // Set to false while a test prepares its document, since the panel picks its font when first
    // drawn.
    bool shown = true;

    GlyphsRig() {
        // The callback holds this rig's address, so a rig must stay where it was built.
        h.also_draw = [this] {
            if (!shown) return;
            // The frame is lent to the application only while the panel draws, then cleared so
            // that no later code draws through it.
            h.app.drawing_frame = &h.frame;
            ImGui::SetNextWindowPos(ImVec2(200, 40));
            ImGui::SetNextWindowSize(ImVec2(width, 800));
            ImGui::Begin("glyphs rig");
            glyphs::show(h.app);
            ImGui::End();
            h.app.drawing_frame = nullptr;
        };
    }
    // Returns a copy, and a default state when the panel has stored none; looking does not create
    // an entry.
    [[nodiscard]] glyphs::State state() {
        const auto* stored = velmora_ui::kit::find_context_value<glyphs::State>(ImGui::GetCurrentContext(), "glyphs_panel");
        return stored != nullptr ? *stored : glyphs::State{};
    }
    // Key and type must match those that state() reads. Called before the first step, it decides
    // what the panel starts with.
    void set_state(glyphs::State state) {
        velmora_ui::kit::context_value<glyphs::State>(ImGui::GetCurrentContext(), "glyphs_panel") = std::move(state);
    }
    // The centre of cell `index` of the drawn grid.
    [[nodiscard]] std::pair<float, float> cell(std::size_t index, std::uint32_t columns) {
        // Needs a drawn grid and a column count above zero. With 4 columns, index 5 is column 1 of
        // row 1, so its centre is 1.5 cells right and 1.5 cells down from the grid's corner.
        const auto& grid = h.item("glyph_grid").rect;
        return {grid.min_x + (static_cast<float>(index % columns) + 0.5F) * glyphs::kCell,
                grid.min_y + (static_cast<float>(index / columns) + 0.5F) * glyphs::kCell};
    }
    // The cast drops the fraction, so only whole cells count.
    [[nodiscard]] std::uint32_t columns() {
        return static_cast<std::uint32_t>(ui_test::width_of(h.item("glyph_grid").rect) / glyphs::kCell);
    }
};

std::vector<char32_t> chars_of(std::u32string_view text) { return {text.begin(), text.end()}; }

TEST(GlyphsPanel, SearchKeepsTheCodePointTheTextAndMatchingHex) {
    // Unsorted on purpose, with "A" and U+00E9 in it twice.
    std::vector<char32_t> raw = chars_of(U"\u0410\u0141\u20AC\u00E9 +0124ACUabuz\u0041\u00E9");
    // The first and last codes of the two control ranges, to catch a bound that is off by one.
    raw.insert(raw.end(), {0x00, 0x1F, 0x7F, 0x9F});
    const std::vector<char32_t> face = glyphs::usable_chars(raw);
    EXPECT_EQ(face, chars_of(U" +0124ACUabuz\u00E9\u0141\u0410\u20AC")) << "controls dropped, sorted, each once";
    // A search keeps the characters it contains plus those whose code matches. Bare "41" matches
    // inside the hex, so U+0041, U+0141 and U+0410 all stay; "u+41" means that one code point, so
    // only "A" joins the typed characters. "zz" is no hex and a bare "U+" names no code, so
    // neither adds anything.
    const struct {
        const char* search;
        std::u32string kept;
    } cases[] = {
        {"", U" +0124ACUabuz\u00E9\u0141\u0410\u20AC"},
        {"  41 ", U"14A\u0141\u0410"},
        {"U+20AC", U"+02ACU\u20AC"},
        {"u+zz", U"+uz"},
        {"U+", U"+U"},
        {"\u00E9", U"\u00E9"},
        {"u+41", U"+14Au"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyphs::search_chars(face, c.search), chars_of(c.kept)) << c.search;

    // Codes are padded to four hex digits and grow to five when needed.
    EXPECT_EQ(glyphs::code_label(U'\u00E9'), "U+00E9");
    EXPECT_EQ(glyphs::code_label(U'\U0001F600'), "U+1F600");
}

TEST(GlyphsPanel, RecentKeepsTwelveNewestFirstWithoutRepeats) {
    std::vector<char32_t> recent = chars_of(U"a\u00E9b");
    // A character already in the list moves to the front instead of being added again.
    glyphs::remember(recent, U'\u00E9');
    EXPECT_EQ(recent, chars_of(U"\u00E9ab"));
    recent = chars_of(U"abcdefghijkl");
    // The list already holds twelve, so "z" pushes out the oldest, "l".
    glyphs::remember(recent, U'z');
    EXPECT_EQ(recent, chars_of(U"zabcdefghijk"));
}

TEST(GlyphsPanel, StartsWithTheCaretsFontAndKeepsIt) {
    GlyphsRig rig;
    // Hidden until the bold font is set; drawn earlier, the panel would have settled on another
    // font.
    rig.shown = false;
    const auto story = ui_test::text_frame_with_caret(rig.h, "Bold text");
    ui_test::select_text(rig.h, story, 0, 4);
    ASSERT_TRUE(rig.h.app.run("type.char", json(R"({"attrs": {"fontFamily": "Source Sans 3", "fontStyle": "Bold"}})")));
    rig.shown = true;
    rig.h.step();
    EXPECT_EQ(rig.state().family, "Source Sans 3");
    EXPECT_EQ(rig.state().style, "Bold");
    // Offset 6 is past the four bold characters, so the caret now stands in text with a different
    // style.
    ui_test::select_text(rig.h, story, 6, 6);
    EXPECT_EQ(rig.state().family, "Source Sans 3") << "later carets do not change the panel";

    // A picked family takes its first listed style.
    rig.h.click("glyph_family");
    rig.h.type("Source Serif 4");
    rig.h.click("font:Source Serif 4");
    EXPECT_EQ(rig.state().family, "Source Serif 4");
    // The expected style comes from the font database, so the check does not depend on how the
    // family names its styles.
    const auto styles = velmora_fonts::fontdb::FontDb::global().scoped(0).style_traits("Source Serif 4");
    ASSERT_FALSE(styles.empty());
    EXPECT_EQ(rig.state().style, styles.front().name);
}

TEST(GlyphsPanel, CountsWhatTheGridHoldsAsTheFontToolsDo) {
    // Counts the mapped characters without the control codes in a separate tool, so the panel's
    // own filter is not judged by itself.
    const std::string script_head =
        "from fontTools.ttLib import TTFont\n"
        "cm = TTFont('";
    const std::string script_tail =
        "').getBestCmap()\n"
        "print(len([c for c in cm if not (c <= 0x1f or 0x7f <= c <= 0x9f)]))\n";
    const struct {
        const char* family;
        std::string file;
    } faces[] = {{"Source Serif 4", ui_test::tree_font("SourceSerif4_400Regular.ttf")},
                 {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}};
    for (const auto& face : faces) {
        if (!std::filesystem::exists(face.file)) {
            // Reached when the file is missing: fails for the font that must be in the tree, while
            // the system font is passed over.
            EXPECT_STRNE(face.family, "Source Serif 4") << "the compiled-in font's file is in the tree";
            continue;
        }
        const auto judged = velmora_fonts::testing::run_fonttools(script_head + face.file + script_tail);
        // The skip leaves the whole test, not just this face.
        if (!judged) GTEST_SKIP() << "no python3 fontTools";
        const auto mapped = static_cast<std::size_t>(std::stoul(*judged));
        GlyphsRig rig;
        rig.set_state({face.family, "Regular", "", {}});
        rig.h.step();
        const std::size_t rows_per_texture = rig.h.frame.max_texture_side() / 30;
        // The smallest of three limits wins: the panel's cap, the characters in the font, and the
        // cells that fit in one texture. With 100 rows of 10 columns, a font of 1200 would show at
        // most 1000. The columns are measured from the drawn grid, hence the step before.
        const std::size_t expected = std::min({glyphs::kMostGlyphs, mapped, rows_per_texture * rig.columns()});
        EXPECT_EQ(rig.h.item("glyph_count").text,
                  std::to_string(expected) + " glyphs \u2014 click to insert at the text cursor")
            << face.family;
        EXPECT_EQ(rig.h.item("glyph_grid").text, std::to_string(expected));
    }
}

TEST(GlyphsPanel, GridRendersOncePerLookAndNarrowPanelsHaveOneColumn) {
    GlyphsRig rig;
    rig.h.step();
    // The counter runs on across tests, so only differences from this value mean anything.
    const std::uint64_t first = glyphs::grid_renders();
    rig.h.hover("glyph_grid");
    // The pointer is already over the grid, so the wheel turn in the next frame goes to it.
    ImGui::GetIO().MouseWheel = -1;
    rig.h.steps(3);
    EXPECT_EQ(glyphs::grid_renders(), first) << "hovering and scrolling render nothing";
    const auto uploads = rig.h.frame.uploads.size();
    rig.h.click("glyph_search");
    rig.h.type("A");
    // Clicking into the field renders nothing; the one new render and its one upload come from the
    // changed search.
    EXPECT_EQ(glyphs::grid_renders(), first + 1);
    EXPECT_EQ(rig.h.frame.uploads.size(), uploads + 1);

    // Even this narrow the grid must keep one column, because placing a cell divides by the column
    // count.
    rig.width = 40;
    rig.h.step();
    EXPECT_EQ(rig.columns(), 1U);
}

TEST(GlyphsPanel, ClicksInsertAtTheCaretAndTooltipsNameCodePoints) {
    GlyphsRig rig;
    const auto story = ui_test::text_frame_with_caret(rig.h, "ab");
    rig.h.step();
    const std::uint32_t columns = rig.columns();
    // Cell 0 is the space: the list is sorted and has no control codes, so U+0020 comes first.
    const auto [x, y] = rig.cell(0, columns);
    rig.h.point_at(x, y);
    EXPECT_NE(std::ranges::find(rig.h.drawn.tooltips, "U+0020"), rig.h.drawn.tooltips.end());
    rig.h.click_at(x, y);
    const auto* state = rig.h.app.session.active_doc();
    const auto* text = state->doc->stories.find(story);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ((*text)->text.str(), "ab ");
    EXPECT_EQ(rig.h.calls_of("text.insert").at(0).params, R"({"raw":true,"text":" "})");
    EXPECT_EQ(rig.state().recent, chars_of(U" "));

    // The empty part of the last row shows and does nothing.
    rig.h.click("glyph_search");
    rig.h.type("U+20AC");
    // Seven are left: the six typed characters U, +, 2, 0, A and C, and the euro sign. The last
    // cell of the first row is therefore empty as long as there are more than seven columns.
    ASSERT_EQ(rig.h.item("glyph_grid").text, "7");
    const auto [ex, ey] = rig.cell(columns - 1, columns);
    rig.h.point_at(ex, ey);
    EXPECT_TRUE(rig.h.drawn.tooltips.empty());
    rig.h.click_at(ex, ey);
    // Still the one call from the first click.
    EXPECT_EQ(rig.h.calls_of("text.insert").size(), 1U);
}

TEST(GlyphsPanel, AFailedInsertionKeepsRecentAndSaysWhy) {
    GlyphsRig rig;
    // No caret is placed in this test, so the insertion has nowhere to go; the preset list
    // supplies a button to click.
    rig.set_state({"Source Serif 4", "Regular", "", chars_of(U"x")});
    rig.h.step();
    ASSERT_TRUE(rig.h.has("recent:0"));
    rig.h.click("recent:0");
    ASSERT_EQ(rig.h.calls_of("text.insert").size(), 1U);
    // Failed calls are logged as well, and their outcome is the error text the status line repeats
    // after "Glyphs: ".
    EXPECT_FALSE(rig.h.calls_of("text.insert")[0].ok);
    EXPECT_EQ(rig.h.app.ui.status, "Glyphs: " + rig.h.calls_of("text.insert")[0].outcome);
    EXPECT_EQ(rig.state().recent, chars_of(U"x"));
}

}  // namespace
