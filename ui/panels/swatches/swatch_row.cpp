// One row of the Swatches panel: chip, name, lock and the mark of its kind;
// a click applies the swatch, the context menu moves, groups and deletes it.
#include <imgui.h>

#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "ui-kit/probe.hpp"
#include "ui-kit/response.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/style/delete_swatch.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/draw.hpp"
#include "ui/panels/swatches/swatch_index.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::swatches {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_color::swatch::SwatchValue;

// Only the gray label goes through translation; the two abbreviations are the same in every
// language.
std::string_view row_model_name(std::string_view language, const velmora_color::Color& colour) {
    switch (colour.model()) {
        case velmora_color::ColorModel::Rgb: return "RGB";
        case velmora_color::ColorModel::Cmyk: return "CMYK";
        case velmora_color::ColorModel::Gray: return i18n::tr(language, "Gray");
    }
    return "RGB";
}

// BeginPopupContextItem attaches to the last submitted item, the row's invisible button, and
// hashes its ID under the row's ID scope. It must therefore be called before that scope is popped.
// EndPopup is due only when it returned true.
void row_context_menu(PanelsApp& app, const velmora_doc::Document& doc, const std::string& name) {
    const std::string_view language = app.ui.language;
    if (!ImGui::BeginPopupContextItem("##row_menu")) return;
    // True picks the stroke whichever side is in front, whereas a click on the row follows
    // stroke_in_front.
    if (draw::menu_entry(i18n::tr(language, "Apply to Stroke"))) {
        (void)apply_swatch(app, true, name, std::nullopt);
        draw::close_menus();
    }
    menus::menu_button(
        i18n::tr(language, "Move to Color Group"),
        [&] {
            // Takes the group as a JSON value so that one path serves both cases: null for the top
            // level, a string for a named group.
            const auto move = [&](Value group) {
                (void)app.run("swatch.moveToGroup", Object{{"swatches", Array{Value(name)}}, {"group", std::move(group)}});
                draw::close_menus();
            };
            if (draw::menu_entry(i18n::tr(language, "(Top Level)"))) move(Value(nullptr));
            // A move can replace the active document in the middle of this loop. The iteration
            // stays valid because doc is the snapshot that show() holds for the whole frame.
            for (const auto& group : *doc.color_groups) {
                ImGui::PushID(group.name.data(), group.name.data() + group.name.size());
                if (draw::menu_entry(group.name)) move(Value(group.name));
                ImGui::PopID();
            }
        },
        "Move to Color Group");
    if (draw::menu_entry(i18n::tr(language, "New Color Group with Swatch"))) {
        (void)app.run("swatch.newColorGroup", Object{{"swatches", Array{Value(name)}}});
        draw::close_menus();
    }
    ImGui::Separator();
    // The result can be ignored here: show() drops a picked name once its swatch is no longer in
    // the document.
    if (draw::menu_entry(i18n::tr(language, "Delete Swatch"))) {
        (void)dialogs::delete_swatch_asking(app.dialogs_app, name);
        draw::close_menus();
    }
    ImGui::EndPopup();
}

// Paints over the rectangle the row's button has already reserved. The background goes first
// because the draw list paints in call order, and it spans the full width; the indent shifts only
// the chip and the name. With an indent of 16 the chip runs from 20 to 36 points in and the name
// starts at 44.
void row_paint(const PanelsApp& app, const velmora_doc::Document& doc, const velmora_color::swatch::Swatch& swatch,
               const kit::Response& row, bool is_current, float indent) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string& name = swatch.name;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const kit::Rect& r = row.rect;
    if (is_current) {
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.selection));
    } else if (row.hovered) {
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.hover));
    }
    const float x0 = r.min_x + indent;
    const SwatchIndex& index = swatch_index(doc);
    const kit::Rect chip{x0 + 4, r.min_y + 3, x0 + 20, r.min_y + 19};
    // The callback answers lookups by name from the index, so painting a row needs no walk through
    // the swatch list.
    widgets::paint_chip(draw, chip,
                        widgets::swatch_colors([&](std::string_view wanted) { return index.find(wanted); }, name, 1));
    kit::probe::item_rect("chip:" + name, chip);
    draw::text_at(i18n::builtin_name(app.ui.language, name), 12.5F, tokens.text, x0 + 28, r.min_y + 11);
    if (swatch.locked) {
        // The lock is placed from the right edge, a 13 point square ending 51 points in. The mark
        // is right-aligned 6 points in, which leaves it 45 points before it reaches the lock.
        const kit::Rect lock{r.max_x - 64, r.min_y + 4, r.max_x - 51, r.min_y + 17};
        icons::paint(draw, lock, "lock", tokens.text_muted);
        kit::probe::item_rect("lock:" + name, lock);
    }
    const std::string mark = kind_mark(app.ui.language, swatch);
    if (!mark.empty()) {
        draw::text_at(mark, 10.5F, tokens.text_muted, r.max_x - 6, (r.min_y + r.max_y) / 2, draw::Align::Right);
        kit::probe::item_rect("mark:" + name, r, mark);
    }
}

}  // namespace

// A spot colour gets a dot before its model name, other colours the model name alone. Kinds not
// handled here give an empty string, and row_paint then draws no mark.
std::string kind_mark(std::string_view language, const velmora_color::swatch::Swatch& swatch) {
    const auto& value = swatch.value.value;
    if (const auto* colour = std::get_if<SwatchValue::Color>(&value)) {
        const std::string_view model = row_model_name(language, colour->color);
        if (colour->color_type == velmora_color::swatch::ColorType::Spot) return fmt::format("\u25CF {}", model);
        return std::string(model);
    }
    if (const auto* tint = std::get_if<SwatchValue::Tint>(&value)) {
        // Halves go to the even neighbour (the default rounding mode).
        const double percent = std::nearbyint(static_cast<double>(tint->tint) * 100);
        // The value is already whole, so the format does no rounding of its own: a tint of 0.125
        // gives 12.5 and then "12%", while 0.375 gives 37.5 and then "38%".
        return fmt::format("{:.0f}%", percent);
    }
    if (std::holds_alternative<SwatchValue::Gradient>(value)) return "Gradient";
    return {};
}

void swatch_row(PanelsApp& app, const velmora_doc::Document& doc, const velmora_color::swatch::Swatch& swatch,
                std::optional<std::string_view> current, float indent) {
    const std::string& name = swatch.name;
    // The "row" scope keeps a swatch apart from a colour group of the same name, whose header sits
    // under "group".
    ImGui::PushID("row");
    ImGui::PushID(name.data(), name.data() + name.size());
    // InvisibleButton asserts on a zero size, so a panel squeezed to nothing still gives one
    // point.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    const bool clicked = ImGui::InvisibleButton("##swatch", ImVec2(width, 22));
    // Read straight after the button, since it describes whichever item was submitted last.
    const kit::Response row = kit::last_item_response(clicked);
    const bool is_current = current && *current == name;
    kit::probe::item(name, {}, is_current);
    // Rows scrolled out of sight keep their place and their menu but paint nothing.
    if (ImGui::IsItemVisible()) row_paint(app, doc, swatch, row, is_current, indent);
    row_context_menu(app, doc, name);
    ImGui::PopID();
    ImGui::PopID();
    // Applying comes last, after painting and the menu, so the highlight drawn in this frame is
    // still the one passed in. The pick is recorded whatever apply_swatch returns.
    if (clicked) {
        picked_swatch() = name;
        (void)apply_swatch(app, app.ui.stroke_in_front, name, std::nullopt);
    }
}

}  // namespace velmora_ui::panels::swatches
