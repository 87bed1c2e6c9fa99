// The page controls of the control bar: the reference point, the page's
// position and size, its size preset and orientation, its liquid page rule
// and its parent overlay. Each edit runs one command at once; every value is
// read again from the document in the next frame.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::chrome {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::page::LiquidRule;
using velmora_doc::page::Page;
using velmora_doc::page::PageSide;

// Sizes are in points and held upright, with the shorter side as width. page_preset_name depends
// on that, since it compares a page's sorted sides with width and height in that order. A new row
// must keep it.
constexpr std::array<PagePreset, 11> kPagePresets = {{
    {"Letter", 612, 792},
    {"Legal", 612, 1008},
    {"Tabloid", 792, 1224},
    {"Letter - Half", 396, 612},
    {"Legal - Half", 504, 612},
    {"A3", 841.89, 1190.55},
    {"A4", 595.276, 841.89},
    {"A5", 419.528, 595.276},
    {"A6", 297.638, 419.528},
    {"B5", 498.898, 708.661},
    {"US Business Card", 144, 252},
}};

// The liquid rules the page controls offer, in list order.
struct PageRuleEntry {
    // The English text, passed to i18n::tr when the list is drawn.
    std::string_view name;
    // The word sent to the liquid.pageRule command; it is never translated.
    std::string_view json;
    LiquidRule rule;
};
// "Off" must stay first: control_page shows entry 0 as the caption when the page's own rule is not
// in this list.
constexpr std::array<PageRuleEntry, 5> kPageRules = {{
    {"Off", "off", LiquidRule::Off},
    {"Scale", "scale", LiquidRule::Scale},
    {"Re-center", "reCenter", LiquidRule::ReCenter},
    {"Object-based", "objectBased", LiquidRule::ObjectBased},
    {"Guide-based", "guideBased", LiquidRule::GuideBased},
}};

// Width of each of the four position and size fields.
constexpr float kPageBarFieldWidth = 64.0F;
constexpr float kRefSlotWidth = 30.0F;
constexpr float kRefSlotHeight = 44.0F;
constexpr float kRefSide = 27.0F;

// Commands take page numbers that start at 1, as an array, while the code here holds an index that
// starts at 0. Index 0 becomes [1].
Value page_bar_numbers(std::size_t index) { return Value(Array{Value(static_cast<std::uint64_t>(index + 1))}); }

// Resizes one page through a command, about the given anchor. A side passed as nullopt is left out
// of the parameters altogether instead of being sent with its old value, so a caller that edits
// one field names only that side.
void page_bar_size(ChromeApp& app, std::size_t index, std::optional<double> width, std::optional<double> height,
               std::uint8_t anchor) {
    Object params{{"pages", page_bar_numbers(index)}, {"anchor", static_cast<std::uint64_t>(anchor)}};
    if (width) params.insert_or_assign("width", *width);
    if (height) params.insert_or_assign("height", *height);
    (void)app.run("zavedu.pageSize", Value(std::move(params)));
}

// The dropdown under a name of its own, so that tests find it by that name.
std::optional<std::size_t> page_bar_dropdown(std::string_view id, std::string_view current,
                                         std::span<const std::string> items, std::optional<std::size_t> selected,
                                         float width) {
    // The end pointer is passed because a string_view need not end in a null character.
    ImGui::PushID(id.data(), id.data() + id.size());
    // Read before the list is drawn, because drawing moves the cursor; the probe's rectangle is
    // built from this corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const auto picked = widgets::dropdown_list(current, items, selected, width);
    kit::probe::item_rect(id, {at.x, at.y, at.x + width, at.y + widgets::kNumFieldHeight}, current);
    ImGui::PopID();
    return picked;
}

}  // namespace

std::span<const PagePreset> page_presets() { return kPagePresets; }

// Sorting the sides first makes the answer independent of orientation: 792 by 612 gives 612 and
// 792, which is "Letter". Each side may differ by less than 0.6, so a rounded 595 by 842 still
// counts as "A4" (off by 0.276 and 0.11). The first match in the table wins.
std::string_view page_preset_name(double width, double height) {
    const double short_side = std::min(width, height);
    const double long_side = std::max(width, height);
    for (const PagePreset& preset : kPagePresets)
        if (std::abs(short_side - preset.width) < 0.6 && std::abs(long_side - preset.height) < 0.6) return preset.name;
    // No preset bears this name, so the list in control_page then has no selected row.
    return "Custom";
}

// Finds the x from which page_reference_xy measures. The first right-hand page gives its left
// edge; failing that, a spread of left-hand pages only gives its right edge, and other spreads
// give their middle. Pages at 0 and 612, the second a right-hand one, give 612.
double spread_origin(std::span<const Page> pages) {
    if (pages.empty()) return 0;
    for (const Page& page : pages)
        if (page.side == PageSide::Right) return page.x;
    // Reached only when no page is a right-hand one. The extent is gathered over all the pages, so
    // their order does not matter.
    double left = pages.front().x;
    double right = pages.front().x + pages.front().width;
    bool all_left = true;
    for (const Page& page : pages) {
        left = std::min(left, page.x);
        right = std::max(right, page.x + page.width);
        // One page that is not a left-hand one is enough to clear this for good.
        all_left = all_left && page.side == PageSide::Left;
    }
    // A lone page at 0, 612 wide, gives 612 if it is a left-hand page and 306 if it has neither
    // side.
    return all_left ? right : (left + right) / 2;
}

// The nine reference points are counted row by row from the top left. Point 5 is column 2, row 1:
// the middle of the right edge, at the full width and half the height. Horizontally the result is
// relative to spread_origin, so it can be negative; vertically it is relative to the page's own
// top.
std::array<double, 2> page_reference_xy(std::span<const Page> spread_pages, const Page& page, std::uint8_t ref_point) {
    // Values above 8 count as 8, the bottom right, which keeps column and row within 0 to 2.
    const int anchor = std::min<int>(ref_point, 8);
    const int column = anchor % 3;
    const int row = anchor / 3;
    return {column * 0.5 * page.width + (page.x - spread_origin(spread_pages)), row * 0.5 * page.height};
}

void control_page(ChromeApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const velmora_doc::Document& doc = *state->doc;
    // A page selected as such comes before the page the canvas reports as current.
    const std::optional<std::size_t> target =
        state->selection.page ? std::optional<std::size_t>(*state->selection.page) : canvas::current_page(app.canvas_app);
    if (!target) return;
    // The target counts pages through the whole document; this turns it into a spread and a place
    // in that spread. When it finds none, no control is drawn.
    const auto located = doc.locate_page(*target);
    if (!located) return;
    const velmora_doc::page::Spread& spread = *doc.spreads[located->first];
    const Page& page = spread.pages[located->second];
    const std::size_t index = *target;
    const std::string_view language = app.ui.language;
    const auto unit = doc.settings->horizontal_units;

    // Reference point: a click counts for this frame's anchor already.
    const ImVec2 slot = ImGui::GetCursorScreenPos();
    const float cx = slot.x + kRefSlotWidth / 2;
    const float cy = slot.y + kRefSlotHeight / 2;
    if (const auto clicked = widgets::ref_point_proxy(
            {cx - kRefSide / 2, cy - kRefSide / 2, cx + kRefSide / 2, cy + kRefSide / 2}, app.ui.ref_point))
        app.ui.ref_point = *clicked;
    // The slot is laid out last, so that the row goes on beside it.
    ImGui::SetCursorScreenPos(slot);
    ImGui::Dummy(ImVec2(kRefSlotWidth, kRefSlotHeight));
    // Limited here too, because page_bar_size sends the anchor to the command just as it gets it.
    const auto anchor = static_cast<std::uint8_t>(std::min<int>(app.ui.ref_point, 8));
    const auto [x, y] = page_reference_xy(spread.pages, page, anchor);
    ImGui::SameLine();

    // Position and size.
    {
        // The cells come as x, width, y, height, so odd numbers are sizes and even ones positions.
        // The salts, the values and the tests below all rely on this order.
        xywh_grid(language, "ctl_page_xywh", [&](int k) {
            static constexpr const char* kSalts[4] = {"cpx", "cpw", "cpy", "cph"};
            const double values[4] = {x, page.width, y, page.height};
            widgets::NumField f;
            f.salt = kSalts[k];
            f.value = values[k];
            // All four fields use the horizontal unit, the vertical ones included.
            f.kind = widgets::NumKind::measure(unit);
            f.width = kPageBarFieldWidth;
            // The page's place is shown, its size can be typed.
            f.enabled = k % 2 == 1;
            const auto out = f.show_or_clear();
            // Without a new value there is nothing to run.
            if (!out.set()) return;
            if (k == 1) page_bar_size(app, index, out.value, {}, anchor);
            if (k == 3) page_bar_size(app, index, {}, out.value, anchor);
        });
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // Size preset and orientation.
    const bool landscape = page.width > page.height;
    {
        ImGui::BeginGroup();
        const std::string_view current = page_preset_name(page.width, page.height);
        std::vector<std::string> names;
        std::optional<std::size_t> selected;
        for (const PagePreset& preset : kPagePresets) {
            // The size of names before the append is the preset's own index, so a picked row can
            // index kPagePresets directly.
            if (preset.name == current) selected = names.size();
            names.emplace_back(i18n::tr(language, preset.name));
        }
        if (const auto picked = page_bar_dropdown("ctl_page_preset", i18n::tr(language, current), names, selected, 130)) {
            const PagePreset& preset = kPagePresets[*picked];
            // A preset keeps the page's present orientation: picking A4 for a landscape page sends
            // 841.89 by 595.276.
            if (landscape) {
                page_bar_size(app, index, preset.height, preset.width, anchor);
            } else {
                page_bar_size(app, index, preset.width, preset.height, anchor);
            }
        }
        // Both clicks are kept in variables so that both buttons are drawn before either is acted
        // on. A square page lights the portrait button, as landscape needs a width greater than
        // the height.
        const bool portrait_clicked =
            widgets::icon_toggle_sized("orient-portrait", !landscape, i18n::tr(language, "Portrait"), 21).clicked;
        kit::probe::item("orient-portrait", {}, !landscape);
        ImGui::SameLine(0, 2);
        const bool landscape_clicked =
            widgets::icon_toggle_sized("orient-landscape", landscape, i18n::tr(language, "Landscape"), 21).clicked;
        kit::probe::item("orient-landscape", {}, landscape);
        // Only the button that is not lit has an effect. It swaps the sides, so 612 by 792 becomes
        // 792 by 612, about the same anchor.
        if ((portrait_clicked && landscape) || (landscape_clicked && !landscape))
            page_bar_size(app, index, page.height, page.width, anchor);
        ImGui::EndGroup();
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // Liquid page rule.
    {
        ImGui::BeginGroup();
        bar_label(i18n::tr(language, "Liquid Page Rule:"));
        std::vector<std::string> names;
        std::optional<std::size_t> selected;
        for (const PageRuleEntry& entry : kPageRules) {
            // A rule missing from kPageRules leaves selected empty.
            if (entry.rule == page.liquid) selected = names.size();
            names.emplace_back(i18n::tr(language, entry.name));
        }
        const std::string_view shown = selected ? kPageRules[*selected].name : kPageRules[0].name;
        // Picking the rule already in force runs no command. With selected empty the comparison is
        // true for each row, so "Off" can then be picked as well, although it is what the caption
        // shows.
        if (const auto picked = page_bar_dropdown("ctl_page_rule", i18n::tr(language, shown), names, selected, 150);
            picked && picked != selected)
            (void)app.run("liquid.pageRule",
                          Value(Object{{"rule", std::string(kPageRules[*picked].json)}, {"pages", page_bar_numbers(index)}}));
        ImGui::EndGroup();
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // The checkbox writes into this copy; the page itself changes only through the command.
    bool overlay = page.show_parent_overlay;
    if (widgets::checkbox(overlay, i18n::tr(language, "Show Parent Page Overlay")).changed)
        (void)app.run("zavedu.pageOptions", Value(Object{{"pages", page_bar_numbers(index)}, {"showParentOverlay", overlay}}));
}

}  // namespace velmora_ui::chrome
