// The start screen, shown while no document is active: a greeting, the ways
// to get a document, the community card and a grid of print page sizes.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "doc/document/build.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::chrome {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kStartMargin = 48.0F;
constexpr float kPresetCardWidth = 120.0F;
constexpr float kPresetCardHeight = 150.0F;
constexpr float kPresetPageSide = 80.0F;
constexpr float kPillHeight = 32.0F;

// A text of the column at the cursor, at the column's start edge.
void start_text(const kit::GalleyPtr& text, bool right_aligned) {
    // An empty text takes no room in the column.
    if (!text) return;
    const float left = ImGui::GetCursorScreenPos().x;
    // The free width is read before the Dummy below moves the cursor. With the column at 48, 600
    // wide, a right-aligned text of width 200 starts at 448.
    const float x = right_aligned ? left + ImGui::GetContentRegionAvail().x - text->width() : left;
    const float top = ImGui::GetCursorScreenPos().y;
    // Painting through the draw list does not advance the layout, so the Dummy reserves the rows.
    // It stays at the left edge even when the text is painted at the right.
    ImGui::Dummy(ImVec2(text->width(), text->height()));
    paint::text_left(text, x, top + text->height() / 2);
}

// ImGui adds its item spacing around this, so the visible gap is larger than the height given.
void start_space(float height) { ImGui::Dummy(ImVec2(0, height)); }

// Places the pills by absolute position in one row, from the left or, mirrored, from the right,
// then hands the whole row back to the layout as a single item.
void start_buttons(ChromeApp& app, bool rtl, const theme::Tokens& tokens) {
    struct Pill {
        const char* label;
        const char* action;
        bool filled;
    };
    // The label, spaces included, is the key looked up for translation; the action is at once the
    // command to run, the probe name and part of the ImGui id.
    static constexpr Pill kPills[] = {{"  New file  ", "app.newDocumentDialog", true},
                                      {"  Open  ", "app.openDialog", false},
                                      {"  Open sample magazine  ", "file.newSample", false}};
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = std::max(kPillHeight, ImGui::GetFrameHeight());
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 16.0F);
    // Mirrored, x is the right edge of the next pill and is lowered by its width before drawing.
    // From 648, a pill of 100 sits at 548, and with a spacing of 8 the next one ends at 540.
    float x = rtl ? origin.x + width : origin.x;
    for (const Pill& pill : kPills) {
        const std::string label(i18n::tr(app.ui.language, pill.label));
        const float w = ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
        if (rtl) x -= w;
        // When the frame height exceeds the pill height, the pill is centred in the row: a row of
        // 36 puts it 2 lower.
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (height - kPillHeight) / 2));
        if (pill.filled) {
            ImGui::PushStyleColor(ImGuiCol_Button, kit::to_imgui(tokens.selection));
            ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(kit::Color32::rgb(0xFFFFFF)));
        }
        // ImGui hides what follows the ## but hashes it into the id, so two pills stay distinct
        // even if their translations match.
        const bool clicked = ImGui::Button((label + "##" + pill.action).c_str(), ImVec2(w, kPillHeight));
        kit::probe::item(pill.action, label);
        // Pops exactly the two colours pushed above under the same condition, before the command
        // runs.
        if (pill.filled) ImGui::PopStyleColor(2);
        if (clicked) (void)app.run(pill.action, Value(Object{}));
        x = rtl ? x - spacing : x + w + spacing;
    }
    ImGui::PopStyleVar();
    // The loop leaves the cursor beside the last pill. Going back and covering the row with one
    // Dummy lets the next item start below it in both directions.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
}

// Draws one clickable card: the button is submitted first, so that its rectangle and hover state
// are known, and everything else is painted over it. The preset name serves as the ImGui id, so
// names must differ within the grid.
void start_preset_card(ChromeApp& app, const velmora_doc::build::Preset& preset, const theme::Tokens& tokens) {
    const bool clicked = ImGui::InvisibleButton(preset.name.c_str(), ImVec2(kPresetCardWidth, kPresetCardHeight));
    kit::probe::item(preset.name);
    const kit::Rect r = paint::item_rect();
    paint::fill(r, ImGui::IsItemHovered() ? tokens.hover : tokens.panel, 6);
    const double longer = std::max(preset.width, preset.height);
    // Fits the longer side to the page side and keeps the proportions: 210 by 297 becomes about 57
    // by 80. The check avoids dividing by zero; such a preset gets a page of no size.
    const float scale = longer > 0 ? static_cast<float>(kPresetPageSide / longer) : 0.0F;
    const float w = static_cast<float>(preset.width) * scale;
    const float h = static_cast<float>(preset.height) * scale;
    const float cx = (r.min_x + r.max_x) / 2;
    // Raised by 14 to leave room for the two captions. In a card 150 high, a page 80 high spans 21
    // to 101, with the name centred at 124 and the size at 139.
    const float cy = (r.min_y + r.max_y) / 2 - 14;
    const kit::Rect page{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    paint::fill(page, kit::Color32::rgb(0xF5F5F5));
    kit::probe::item_rect("page:" + preset.name, page);
    paint::text_centred(paint::line(i18n::tr(app.ui.language, preset.name), theme::semibold(12), tokens.text_strong), cx,
                        r.max_y - 26);
    const std::string size = velmora_geom::units::format_measure_prec(preset.width, preset.units, 3) + " \u00D7 " +
                             velmora_geom::units::format_measure_prec(preset.height, preset.units, 3);
    paint::text_centred(paint::line(size, paint::proportional(10), tokens.text_muted), cx, r.max_y - 11);
    // The command gets the untranslated name, though the card shows the translated one.
    if (clicked) (void)app.run("file.new", Value(Object{{"preset", preset.name}}));
}

void start_preset_grid(ChromeApp& app, bool rtl, const theme::Tokens& tokens) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // At least one card wide, so a narrow column still has a place for a card.
    const float width = std::max(ImGui::GetContentRegionAvail().x, kPresetCardWidth);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float x = 0;
    float y = origin.y;
    for (const velmora_doc::build::Preset& preset : velmora_doc::build::presets()) {
        // Skipped before x advances, so other presets leave no hole in the grid.
        if (preset.intent != velmora_doc::Intent::Print) continue;
        // The first card of a row never wraps, whatever the width. With a width of 500 and a
        // spacing of 8, cards start at 0, 128 and 256; the next would end at 504, so it opens a
        // new row.
        if (x > 0 && x + kPresetCardWidth > width) {
            x = 0;
            y += kPresetCardHeight + ImGui::GetStyle().ItemSpacing.y;
        }
        // Mirrored, the same offset counts from the right edge: at width 500 the first card starts
        // at 380.
        const float left = rtl ? origin.x + width - x - kPresetCardWidth : origin.x + x;
        ImGui::SetCursorScreenPos(ImVec2(left, y));
        start_preset_card(app, preset, tokens);
        x += kPresetCardWidth + spacing;
    }
}

}  // namespace

void start_screen(ChromeApp& app, const WindowRect& area) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const kit::Rect whole{std::round(area.min_x), std::round(area.min_y), std::round(area.max_x),
                          std::round(area.max_y)};
    paint::fill(whole, tokens.panel_alt);
    const float width = whole.width() - 2 * kStartMargin;
    const float height = whole.height() - 2 * kStartMargin;
    // ImGui reads a zero or negative child size as the space remaining, so an area of 96 or less
    // in either direction gets only the background.
    if (width <= 0 || height <= 0) return;
    const bool rtl = app.ui.language == "ar";
    ImGui::SetCursorScreenPos(ImVec2(whole.min_x + kStartMargin, whole.min_y + kStartMargin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The child has no background of its own, so the fill above shows through. EndChild must
    // follow even when BeginChild returns false, which is why it stands outside the block.
    if (ImGui::BeginChild("start_screen", ImVec2(width, height), false, ImGuiWindowFlags_NoBackground)) {
        const std::string_view language = app.ui.language;
        start_text(paint::line(i18n::tr(language, "Welcome to Ambrel Zavedu"), theme::semibold(28), tokens.text_strong),
                   rtl);
        start_text(paint::line(i18n::tr(language, "Page layout for print and screen \u2014 fast, open and scriptable."),
                               paint::proportional(15), tokens.text_muted),
                   rtl);
        start_space(24);
        start_buttons(app, rtl, tokens);
        start_space(20);
        community_card(app, rtl);
        start_space(24);
        start_text(paint::line(i18n::tr(language, "Start a new document"), theme::semibold(15), tokens.text_strong), rtl);
        start_space(8);
        start_preset_grid(app, rtl, tokens);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace velmora_ui::chrome
