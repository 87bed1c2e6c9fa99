// The Flex Zavedu section (in the Properties panel and as the whole Flex
// Zavedu panel): creating and removing a flex container, and its alignment,
// size, direction, padding and gaps. Every row is placed at fixed offsets;
// the rows collect this frame's edit into one parameter object, which goes
// out as one "flex.set" for the current selection.
#include <imgui.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc/vars/flex_zavedu.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using i18n::tr;
using velmora_doc::flex::FlexAlign;
using velmora_doc::flex::FlexDirection;
using velmora_doc::flex::FlexJustify;
using velmora_doc::flex::FlexSize;
using velmora_doc::flex::FlexZavedu;

// One entry of a button row or list. The label is the English text handed to the translation and
// also serves as the probe name, while the value is the word written into the "flex.set"
// parameters.
struct FlexChoice {
    std::string_view icon;
    std::string_view label;
    std::string_view value;
};

// The order must follow the numeric values of FlexDirection, since the direction toggles compare
// the enum cast to a number with the index here. The icon list in flex_grid depends on the same
// order.
constexpr std::array<FlexChoice, 4> kFlexDirections{{
    {"flex-right", "Row", "row"},
    {"flex-left", "Reverse Row", "rowReverse"},
    {"flex-down", "Column", "column"},
    {"flex-up", "Reverse Column", "columnReverse"},
}};

// Indexed directly with the numeric value of FlexJustify, so an entry moved or left out here would
// show the wrong justification or read past the end.
constexpr std::array<FlexChoice, 6> kFlexJustifications{{
    {"flex-start", "Flex Start", "flexStart"},
    {"flex-center", "Center", "center"},
    {"flex-end", "Flex End", "flexEnd"},
    {"flex-between", "Space Between", "spaceBetween"},
    {"flex-around", "Space Around", "spaceAround"},
    {"flex-evenly", "Space Evenly", "spaceEvenly"},
}};

// Places one spacing field by its offset from the top left of the spacing block. The second column
// starts at 112 and the lines are 26 apart.
struct FlexSpacingCell {
    std::string_view icon;
    std::string_view tooltip;
    float x;
    float y;
};
// The paddings in the order of the padding array (top, left, bottom, right).
constexpr std::array<FlexSpacingCell, 4> kFlexPaddingCells{{
    {"margin-top", "Top", 0, 0},
    {"margin-inside", "Left", 112, 0},
    {"margin-bottom", "Bottom", 0, 26},
    {"margin-outside", "Right", 112, 26},
}};
// Continues the block under the two padding lines, hence 52. The index carries meaning: 0 is the
// horizontal gap and 1 the vertical one, in the display as well as in the key that is sent.
constexpr std::array<FlexSpacingCell, 2> kFlexGapCells{{
    {"gap-h", "Horizontal Spacing", 0, 52},
    {"gap-v", "Vertical Spacing", 112, 52},
}};

// The second line starts at 26 and is 21 high, which makes 47.
constexpr float kFlexSizeRowHeight = 47;
constexpr float kFlexDirectionRowHeight = 21;
// Three lines, the last starting at 52 with a height of 21, make 73.
constexpr float kFlexSpacingRowHeight = 73;
// The two limits become the maximum of the number fields; flex_field sets the minimum to 0.
constexpr double kFlexMostSize = 100000;
constexpr double kFlexMostSpacing = 8000;

// Tells which screen axis is the main one. The grid and the gap fields swap their meaning on this
// answer, and reversing a direction does not change it.
bool flex_is_row(FlexDirection direction) {
    return direction == FlexDirection::Row || direction == FlexDirection::RowReverse;
}

// True for the justifications that distribute the free room themselves. They switch off the
// main-axis gap field and reduce the grid to one line of cells.
bool flex_spreads(FlexJustify justify) {
    return justify == FlexJustify::SpaceBetween || justify == FlexJustify::SpaceAround ||
           justify == FlexJustify::SpaceEvenly;
}

// A flag of the section kept in the window's widget memory for the process's life.
struct FlexFlag {
    // Hashed with ImGui's current ID stack, so reading and flipping must happen at the same stack
    // depth. Under another pushed ID the same key would name a different stored value.
    const char* key;
    bool fallback;
    // Yields the fallback until the first flip stores a value.
    [[nodiscard]] bool get() const { return ImGui::GetStateStorage()->GetBool(ImGui::GetID(key), fallback); }
    void flip() const { ImGui::GetStateStorage()->SetBool(ImGui::GetID(key), !get()); }
};
// The paddings move together until the link is broken; the size keeps no proportion until linked.
constexpr FlexFlag kFlexSizeLinked{"flex_size_linked", false};
constexpr FlexFlag kFlexPaddingLinked{"flex_padding_linked", true};

// A 22 × 21 link toggle at `at`; flips `flag` when clicked. `id` names it for tests.
void flex_link_toggle(PanelsApp& app, ImVec2 at, const FlexFlag& flag, std::string_view tooltip,
                      std::string_view id) {
    // Read once before drawing, so icon, highlight and probe agree for the whole frame even when
    // the click below flips the flag.
    const bool linked = flag.get();
    detail::place({at.x, at.y, at.x + 22, at.y + 21}, [&] {
        ImGui::PushID(id.data(), id.data() + id.size());
        const bool clicked =
            widgets::icon_toggle_sized(linked ? "link" : "link-broken", linked, tr(detail::language(app), tooltip), 21)
                .clicked;
        kit::probe::item(id, {}, linked);
        ImGui::PopID();
        // Waits until after PopID: flipped under the button's own ID, the change would be stored
        // under a key that the reads in the rows never look up.
        if (clicked) flag.flip();
    });
}

// Reserves the room of a fixed row drawn from `origin`.
void flex_row_end(ImVec2 origin, float height) {
    // The widgets of a row are placed at absolute positions, so the cursor returns to the row's
    // origin and one dummy item of the full height moves the layout on. Without it the next row
    // would not start below this one. The width is kept at 1 or more, even when no room is left.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(std::max(detail::available(), 1.0F), height));
}

// Shared by sizes, paddings and gaps. Values are measures shown in the document's unit and are
// limited to the range from 0 to `most`. Callers pass no value when there is no container to read
// from.
widgets::NumField flex_field(std::string salt, std::optional<double> value, velmora_geom::units::Unit unit,
                             double most, float width, bool spin) {
    widgets::NumField field;
    field.value = value;
    field.salt = std::move(salt);
    field.kind = widgets::NumKind::measure(unit);
    field.min = 0;
    field.max = most;
    field.width = width;
    field.spin = spin;
    return field;
}

// The grid, W and H with their modes, and the proportion link.
void flex_size_row(PanelsApp& app, const FlexZavedu* flex, const std::optional<velmora_geom::Rect>& bounds,
                   Object& pending) {
    const std::string_view lang = detail::language(app);
    const velmora_geom::units::Unit unit = detail::doc_unit(app);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // Cells are numbered 0 to 8 row by row, and the number is sent as it is, leaving the split
    // into alignment and justification to the command. As in the other rows, the assignment
    // replaces what `pending` held, so the last edit of a frame is the one that goes out.
    if (const auto cell = flex_grid({o.x, o.y, o.x + 48, o.y + 48}, flex))
        pending = Object{{"cell", static_cast<std::uint64_t>(*cell)}};

    // The order fixes the meaning of the indices used below: 0 is a fixed size and 1 an automatic
    // one.
    const std::vector<std::string> modes{std::string(tr(lang, "Fixed")), std::string(tr(lang, "Auto"))};
    const bool linked = kFlexSizeLinked.get();
    const double width = bounds ? bounds->width() : 0;
    const double height = bounds ? bounds->height() : 0;
    // The Transform section over the flex rows has fields named "width" and
    // "height" of its own, so these carry the section's prefix.
    struct Line {
        std::string_view caption;
        std::string_view salt;
        std::string_view key;
        std::string_view other;
        double current;
        double other_current;
        FlexSize mode;
        float y;
    };
    // Each line also carries the other extent and its key, so the loop can apply the proportion in
    // either direction without knowing which line it is on.
    const std::array<Line, 2> lines{{
        {"W:", "flex_width", "width", "height", width, height, flex ? flex->width : FlexSize::Fixed, 0},
        {"H:", "flex_height", "height", "width", height, width, flex ? flex->height : FlexSize::Fixed, 26},

    }};
    for (const Line& line : lines) {
        const float y = o.y + line.y;
        detail::place({o.x, y, o.x + 76, y + 21}, [&] { widgets::caption_w(line.caption, 76); });
        const auto outcome = detail::place({o.x + 78, y, o.x + 144, y + 21}, [&] {
            return flex_field(std::string(line.salt), bounds ? std::optional(line.current) : std::nullopt, unit,
                              kFlexMostSize, 66, false)
                .show_or_clear();
        });
        // Holds the typed extent alone, or both when the link is on. With 200 by 100 linked,
        // typing 300 for the width adds a height of 100 * 300 / 200 = 150. The result goes out as
        // a single command, so both extents change together.
        if (outcome.set()) {
            Object edit{{std::string(line.key), detail::number(outcome.value)}};
            // A proportion needs both extents: a line keeps its zero height.
            if (linked && bounds && line.current > 1e-9 && line.other_current > 1e-9)
                edit.insert_or_assign(std::string(line.other),
                                      detail::number(line.other_current * outcome.value / line.current));
            pending = std::move(edit);
        }
        const std::size_t shown = line.mode == FlexSize::Auto ? 1 : 0;
        const kit::Rect mode_rect{o.x + 148, y, o.x + 210, y + 21};
        const auto picked = detail::place(mode_rect, [&] {
            // Both dropdowns offer the same texts, so the key is pushed as an ID to keep the one
            // for the width apart from the one for the height.
            ImGui::PushID(line.key.data(), line.key.data() + line.key.size());
            kit::probe::item_rect(std::string(line.key) + "_mode", mode_rect, modes[shown]);
            const auto choice = widgets::dropdown_list(modes[shown], modes, shown, 62);
            ImGui::PopID();
            return choice;
        });
        // The mode travels under the same key as the number: "width" carries either a measure or
        // one of the words "fixed" and "auto".
        if (picked) pending = Object{{std::string(line.key), *picked == 0 ? "fixed" : "auto"}};
    }
    // Placed right of the mode lists, which end at 210, and about halfway down the two lines it
    // ties together.
    flex_link_toggle(app, ImVec2(o.x + 214, o.y + 12), kFlexSizeLinked, "Constrain proportions", "flex_size_link");
    flex_row_end(o, kFlexSizeRowHeight);
}

// The justification button with its list, the direction toggles and Wrap Content.
void flex_direction_row(PanelsApp& app, const FlexZavedu* flex, Object& pending) {
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // Without a container the button shows Flex Start, although nothing is marked as selected in
    // the list.
    const FlexChoice& current = kFlexJustifications[static_cast<std::size_t>(flex ? flex->justify : FlexJustify::FlexStart)];

    detail::place({o.x, o.y, o.x + 58, o.y + 21}, [&] {
        // The invisible button supplies the click area and the hover state; everything visible is
        // painted over its rectangle afterwards. It has to stay the last item until the hover test
        // has been made.
        const bool pressed = ImGui::InvisibleButton("##flex_justify", ImVec2(58, 21));
        kit::probe::item("flex_justify", current.label);
        widgets::panel_focus::item("flex_justify");
        const kit::Rect r = chrome::paint::item_rect();
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y),
                           kit::to_imgui(ImGui::IsItemHovered() ? tokens.hover : tokens.field), 2.0F);
        draw.AddRectFilled(ImVec2(r.min_x + 3, r.min_y + 3), ImVec2(r.min_x + 33, r.max_y - 3),
                           kit::to_imgui(tokens.panel_alt), 2.0F);
        icons::paint(draw, {r.min_x + 10, r.min_y + 3, r.min_x + 26, r.max_y - 3}, current.icon, tokens.icon);
        const float cx = r.max_x - 11;
        const float cy = (r.min_y + r.max_y) / 2;
        const ImVec2 chevron[3] = {ImVec2(cx - 4, cy - 2), ImVec2(cx, cy + 2), ImVec2(cx + 4, cy - 2)};
        draw.AddPolyline(chevron, 3, kit::to_imgui(tokens.icon), ImDrawFlags_None, 1.0F);
        draw.AddRect(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.control_border), 2.0F);
        // Returns from the lambda only, so the direction toggles are still drawn. EndPopup below
        // is reached only when the popup is open, as ImGui requires.
        if (!detail::toggled_popup("flex_justify_menu", pressed, 150)) return;
        for (const FlexChoice& choice : kFlexJustifications) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // Reserves room for the icon, which is painted straight into the draw list and takes
            // up no layout space. SameLine then puts the text beside it.
            ImGui::Dummy(ImVec2(22, 16));
            icons::paint(*ImGui::GetWindowDrawList(), {at.x + 3, at.y, at.x + 19, at.y + 16}, choice.icon, tokens.icon);
            ImGui::SameLine();
            const bool selected = flex != nullptr && choice.label == current.label;
            const std::string label(tr(lang, choice.label));
            if (ImGui::Selectable(label.c_str(), selected)) {
                pending = Object{{"justify", std::string(choice.value)}};
                ImGui::CloseCurrentPopup();
            }
            kit::probe::item(choice.label, {}, selected);
        }
        ImGui::EndPopup();
    });

    for (std::size_t i = 0; i < kFlexDirections.size(); ++i) {
        const FlexChoice& choice = kFlexDirections[i];
        // The toggles start at 78, 111, 144 and 177 and are 31 wide, so the last one ends at 208
        // and leaves a gap before Wrap Content at 214.
        const float x = o.x + 78 + static_cast<float>(i) * 33;
        const bool on = flex != nullptr && static_cast<std::size_t>(flex->direction) == i;
        if (detail::place({x, o.y, x + 31, o.y + 21}, [&] {
                return widgets::icon_toggle_sized(choice.icon, on, tr(lang, choice.label), 21).clicked;
            }))
            pending = Object{{"direction", std::string(choice.value)}};
    }
    // Sends the opposite of the state read here, so a click always toggles the container that is
    // being shown.
    const bool wrap = flex != nullptr && flex->wrap;
    if (detail::place({o.x + 214, o.y, o.x + 236, o.y + 21}, [&] {
            return widgets::icon_toggle_sized("flex-wrap", wrap, tr(lang, "Wrap Content"), 21).clicked;
        }))
        pending = Object{{"wrap", !wrap}};
    flex_row_end(o, kFlexDirectionRowHeight);
}

// A 17 × 17 icon naming a spacing cell, with its tooltip.
void flex_cell_icon(PanelsApp& app, const FlexSpacingCell& cell, ImVec2 o) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const float x = o.x + cell.x;
    // The icon is 17 high in a line of 21, so 2 pixels above it centre it beside its field.
    const float y = o.y + cell.y + 2;
    detail::place({x, y, x + 17, y + 17}, [&] {
        // The dummy item exists for the hover test below: the painted icon alone is no ImGui item
        // and could not bring up the tooltip.
        ImGui::Dummy(ImVec2(17, 17));
        icons::paint(*ImGui::GetWindowDrawList(), {x, y, x + 17, y + 17}, cell.icon, tokens.icon);
        if (ImGui::IsItemHovered()) chrome::paint::tooltip(tr(detail::language(app), cell.tooltip));
    });
}

// The four paddings with their link, and the two gaps.
void flex_spacing_rows(PanelsApp& app, const FlexZavedu* flex, const velmora_doc::flex::FlexArrangement& laid,
                       Object& pending) {
    const velmora_geom::units::Unit unit = detail::doc_unit(app);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // Read under the ID stack of the section, the same one the toggle further down uses, so both
    // see one flag. A click on the toggle affects edits from the next frame on.
    const bool linked = kFlexPaddingLinked.get();
    for (std::size_t i = 0; i < kFlexPaddingCells.size(); ++i) {
        const FlexSpacingCell& cell = kFlexPaddingCells[i];
        flex_cell_icon(app, cell, o);
        const float x = o.x + cell.x + 20;
        const float y = o.y + cell.y;
        const auto outcome = detail::place({x, y, x + 76, y + 21}, [&] {
            return flex_field(kit::probe::indexed("flex_pad", i),
                              flex ? std::optional(flex->padding.values[i]) : std::nullopt, unit, kFlexMostSpacing, 76,
                              true)
                .show_or_clear();
        });
        if (!outcome.set()) continue;
        // The command takes the whole padding array, so the sides that were not edited are filled
        // in from the container. With 1, 2, 3, 4 and a 5 typed for the left side, an unlinked edit
        // sends 1, 5, 3, 4 and a linked one 5, 5, 5, 5.
        std::array<double, 4> sides = flex ? flex->padding.values : std::array<double, 4>{};
        if (linked) {
            sides.fill(outcome.value);
        } else {
            sides[i] = outcome.value;
        }
        Array padding;
        for (const double side : sides) padding.push_back(detail::number(side));
        pending = Object{{"padding", std::move(padding)}};
    }
    flex_link_toggle(app, ImVec2(o.x + 214, o.y + 12), kFlexPaddingLinked, "Make all settings the same",
                     "flex_padding_link");

    // Along the main axis a spreading justification decides the spacing, so
    // the field shows the arrangement's and takes no input; across it the gap
    // only matters between wrapped lines.
    const bool row = flex == nullptr || flex_is_row(flex->direction);
    // False without a container, where both gap fields stay empty and disabled in any case.
    const bool spreads = flex != nullptr && flex_spreads(flex->justify);
    for (std::size_t i = 0; i < kFlexGapCells.size(); ++i) {
        const FlexSpacingCell& cell = kFlexGapCells[i];
        flex_cell_icon(app, cell, o);
        // The horizontal gap lies on the main axis of a row and the vertical gap on that of a
        // column. For a column `row` is false, so index 1 gives false == false and is the main
        // one.
        const bool main = (i == 0) == row;
        std::optional<double> shown;
        bool enabled = false;
        if (flex != nullptr) {
            const double stored = i == 0 ? flex->gap_h : flex->gap_v;
            // The spacing from the arrangement is for display only; the stored gap is left alone
            // and shows again once the justification no longer spreads.
            shown = main && spreads ? laid.spacing : stored;
            enabled = main ? !spreads : flex->wrap;
        }
        const float x = o.x + cell.x + 20;
        const float y = o.y + cell.y;
        const auto outcome = detail::place({x, y, x + 76, y + 21}, [&] {
            widgets::NumField field =
                flex_field(kit::probe::indexed("flex_gap", i), shown, unit, kFlexMostSpacing, 76, true);
            field.enabled = enabled;
            return field.show_or_clear();
        });
        // Tests `enabled` again, so a spacing that was only computed for display cannot be written
        // back as the stored gap.
        if (outcome.set() && enabled) pending = Object{{i == 0 ? "gapH" : "gapV", detail::number(outcome.value)}};
    }
    flex_row_end(o, kFlexSpacingRowHeight);
}

}  // namespace

// Draws the 3 by 3 alignment grid and returns the cell clicked in this frame, or nothing. It
// changes no settings; the caller turns the number into an edit. With null settings the grid is
// still drawn, but no cell is marked.
std::optional<std::uint8_t> flex_grid(const kit::Rect& rect, const FlexZavedu* settings) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.AddRectFilled(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y), kit::to_imgui(tokens.field),
                       2.0F);
    draw.AddRect(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y), kit::to_imgui(tokens.control_border),
                 2.0F);
    const float side = rect.width() / 3;

    // The default settings only serve to lay out the grid when there is no container; the
    // selection test below looks at the pointer, so they never mark a cell.
    const FlexZavedu flex = settings != nullptr ? *settings : FlexZavedu{};
    const bool row = flex_is_row(flex.direction);
    const bool spreads = flex_spreads(flex.justify);
    const bool reverse = flex.direction == FlexDirection::RowReverse || flex.direction == FlexDirection::ColumnReverse;
    // Position along the main axis, where 0 is the left or top cell. Reversing the direction
    // mirrors it: Flex End gives 2, and in a reversed row 2 - 2 = 0, the left column. The centre
    // stays at 1.
    int main = 0;
    if (flex.justify == FlexJustify::Center) main = 1;
    if (flex.justify == FlexJustify::FlexEnd) main = 2;
    // A spreading justification shows one line of cells, which starts at the
    // first column (or row): the tile stays on it for the reversed directions too.
    if (reverse && !spreads) main = 2 - main;
    // Relies on the numeric values of the alignment running from 0 to 2 across the main axis; any
    // other number would match no cell.
    const int cross = static_cast<int>(flex.align);
    // A row justifies along the columns and aligns along the rows, and a column does the reverse.
    // An alignment value of 2 with Flex Start marks cell 6 in a row, but cell 2 in a column.
    const int selected_row = row ? cross : main;
    const int selected_column = row ? main : cross;
    constexpr std::array<std::string_view, 4> kGridIcons{"flex-right", "flex-left", "flex-down", "flex-up"};

    // The cells move the cursor about, so its position is kept and restored at the end. The grid
    // therefore takes no layout room, which the calling row reserves itself.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    std::optional<std::uint8_t> clicked;
    for (int i = 0; i < 9; ++i) {
        const int r = i / 3;
        const int c = i % 3;
        // A spreading justification leaves only the choice across the main axis: cells 0, 3 and 6
        // remain for a row, and 0, 1 and 2 for a column. The skipped cells get no button and
        // cannot be clicked.
        if (spreads && (row ? c != 0 : r != 0)) continue;
        const float x = rect.min_x + static_cast<float>(c) * side;
        const float y = rect.min_y + static_cast<float>(r) * side;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        // Two IDs are pushed because every cell has the same button label; the index tells them
        // apart, and the name keeps them clear of other numbered widgets.
        ImGui::PushID("flex_grid");
        ImGui::PushID(i);
        if (ImGui::InvisibleButton("##cell", ImVec2(side, side))) clicked = static_cast<std::uint8_t>(i);
        ImGui::PopID();
        ImGui::PopID();
        const bool selected = settings != nullptr && r == selected_row && c == selected_column;
        kit::probe::item(kit::probe::indexed("flex_cell", static_cast<std::size_t>(i)), {}, selected);
        widgets::panel_focus::item(kit::probe::indexed("flex_cell", static_cast<std::size_t>(i)));
        if (selected) {
            draw.AddRectFilled(ImVec2(x + 2, y + 2), ImVec2(x + side - 2, y + side - 2), kit::to_imgui(tokens.accent),
                               2.0F);
            icons::paint(draw, {x + 3, y + 3, x + side - 3, y + side - 3},
                         kGridIcons[static_cast<std::size_t>(flex.direction)], tokens.on_accent);
        } else {
            draw.AddCircleFilled(ImVec2(x + side / 2, y + side / 2), 1.5F,
                                 kit::to_imgui(ImGui::IsItemHovered() ? tokens.text_strong : tokens.icon));
        }
    }
    ImGui::SetCursorScreenPos(after);
    return clicked;
}

// Draws the section from a copy of the container and sends at most one command per call: adding,
// removing, or a single "flex.set" after all rows are drawn. The rows are shown disabled when
// there is no container, so the layout keeps its shape.
void flex_section(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const velmora_engine::DocState* state = app.session.active_doc();
    const bool selected = state != nullptr && !state->selection.items.empty();
    // The first selected item that is a container; groups are looked into.
    std::optional<velmora_doc::item::Item> container;
    if (const auto id = first_flex_container(app))
        if (const velmora_doc::item::Item* found = state->doc->item(*id)) container = *found;
    // Points into the local copy, so it stays valid to the end of the function. The dereference
    // relies on first_flex_container naming only items that have flex settings.
    const FlexZavedu* flex = container ? &*container->flex : nullptr;

    // The section's widgets apart from the Transform section's alike ones.
    ImGui::PushID("flex_section");
    ImGui::BeginDisabled(!selected);
    // The checkbox changes this value in place, so after a click it holds the wanted state and
    // picks between adding and removing.
    bool ticked = flex != nullptr;
    const bool toggled = widgets::checkbox(ticked, tr(lang, "Create Flex Zavedu")).changed;
    kit::probe::item("flex_create", {}, flex != nullptr);
    ImGui::EndDisabled();
    // Leaves before the rows are drawn, since the container read above no longer matches the
    // document once the command has run. The ID is popped first to keep ImGui's stack balanced on
    // this way out.
    if (toggled && selected) {
        ImGui::PopID();
        (void)app.run(ticked ? "flex.add" : "flex.remove", Object{});
        return;
    }
    detail::advance(4);

    std::optional<velmora_geom::Rect> bounds;
    velmora_doc::flex::FlexArrangement laid;
    if (flex != nullptr) {
        // The extents come from the container's own path and not from its members. Where the path
        // has no bounds, the size fields stay empty and the arrangement is computed in an empty
        // rectangle.
        bounds = container->path.bounds();
        std::vector<velmora_geom::Rect> members;
        if (const auto* group = container->group())
            for (const auto& member : group->items) members.push_back(member->bounds());
        // Recomputed on each frame just for its spacing, which the gap field shows under a
        // spreading justification.
        laid = velmora_doc::flex::arrange(*flex, bounds.value_or(velmora_geom::Rect{}), members);
    }

    Object pending;
    // Closed before the Spacing heading and opened again after it, so the heading is not greyed
    // out with the rows.
    ImGui::BeginDisabled(flex == nullptr);
    flex_size_row(app, flex, bounds, pending);
    detail::advance(6);
    flex_direction_row(app, flex, pending);
    ImGui::EndDisabled();
    widgets::section(tr(lang, "Spacing"));
    ImGui::BeginDisabled(flex == nullptr);
    flex_spacing_rows(app, flex, laid, pending);
    ImGui::EndDisabled();
    ImGui::PopID();
    // Runs last, when every row has been drawn from the same state. A frame without an edit leaves
    // the object empty and sends nothing.
    if (!pending.empty() && flex != nullptr) (void)app.run("flex.set", std::move(pending));
}

void flex_panel(PanelsApp& app) {
    // Wraps the whole section from outside, so the early return in flex_section cannot skip the
    // matching pop.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 5));
    flex_section(app);
    ImGui::PopStyleVar();
}

}  // namespace velmora_ui::panels::properties
