// The Transform section: position and size about the reference point, the
// first item's angles and scales, and the rotate and flip buttons.
#include <imgui.h>

#include <array>
#include <cmath>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Object;
using base::json::Value;
using i18n::tr;

// Builds one cell's number field. The width of 54 fits the column grid both blocks use: a cell at
// x 40 with an 18 wide caption and a gap of 1 ends at 113, short of the next column at 120.
widgets::NumField transform_field(std::string_view id, std::optional<double> value, widgets::NumKind kind) {
    widgets::NumField field;
    field.value = value;
    field.salt = std::string(id);
    field.kind = std::move(kind);
    field.width = 54;
    return field;
}

// Position and size of the selection about the reference point t.
void position_block(PanelsApp& app, const SelInfo& info, std::uint8_t t) {
    // The controls of this block are placed by absolute offsets from this corner, so the cursor
    // has to be put back and the area reserved at the end.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float row_width = detail::available();
    // A click changes app.ui.ref_point while this frame goes on with the old t. An edit committed
    // in the same frame is therefore sent with the point its fields were drawn for.
    if (const auto clicked = widgets::ref_point_proxy({at.x + 5, at.y + 10, at.x + 31, at.y + 36}, t))
        app.ui.ref_point = *clicked;
    // The link is interface state kept in the window's ImGui storage, off until first clicked; it
    // is not part of the document.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID link_key = ImGui::GetID("constrain_wh");
    const bool linked = storage->GetBool(link_key, false);

    const double width = info.bounds.x1 - info.bounds.x0;
    const double height = info.bounds.y1 - info.bounds.y0;
    // Points are numbered row by row from 0 to 8. For t = 5, column is 2 and row is 1, so X shows
    // x0 + 2 * 0.5 * width, the right edge, and Y shows the vertical middle.
    const double column = t % 3;
    const double row = static_cast<double>(t / 3);
    const velmora_geom::units::Unit unit = detail::doc_unit(app);
    struct Cell {
        std::string_view caption;
        float caption_width;
        std::string_view key;
        double value;
        float x;
        float y;
    };
    const std::array<Cell, 4> cells{{
        {"X:", 18, "x", info.bounds.x0 + column * 0.5 * width, 40, 0},
        {"W:", 19, "width", width, 120, 0},
        {"Y:", 18, "y", info.bounds.y0 + row * 0.5 * height, 40, 25},
        {"H:", 19, "height", height, 120, 25},
    }};
    // Edits gather here and go out after the loop, so a linked width and height change in one
    // command.
    Object params;
    for (const Cell& cell : cells) {
        ImGui::SetCursorScreenPos(ImVec2(at.x + cell.x, at.y + cell.y));
        widgets::caption_w(cell.caption, cell.caption_width);
        ImGui::SameLine(0, 1);
        const auto outcome = transform_field(cell.key, cell.value, widgets::NumKind::measure(unit)).show_or_clear();
        if (!outcome.set()) continue;
        // Linked example: at 200 by 100, entering a width of 300 also sets height to 300 / 200 *
        // 100 = 150.
        params.insert_or_assign(std::string(cell.key), detail::number(outcome.value));
        // With the link on, the other extent follows in proportion (not from a zero extent).
        if (linked && cell.key == "width" && width > 0)
            params.insert_or_assign("height", detail::number(outcome.value / width * height));
        // The H cell comes after W, so if both were set in one frame the width derived here would
        // replace the typed one.
        if (linked && cell.key == "height" && height > 0)
            params.insert_or_assign("width", detail::number(outcome.value / height * width));
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x + 200, at.y + 12));
    const bool link_clicked = widgets::icon_toggle_sized(linked ? "link" : "link-broken", linked,
                                                         "Constrain proportions for width and height", 21)
                                  .clicked;
    // Named apart from the Flex Zavedu section's link toggles under it.
    kit::probe::item("constrain_wh", {}, linked);
    // Flipped after the cells have used linked, so the new state first applies in the next frame.
    if (link_clicked) storage->SetBool(link_key, !linked);
    if (!params.empty()) {
        // X and Y were worked out about this point, so its index has to travel with them.
        params.insert_or_assign("ref", t);
        (void)app.run("transform.set", std::move(params));
    }
    // Two rows 25 apart, the second 21 high, take up 46. The Dummy claims that area so that what
    // follows starts below it.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(row_width, 46));
}

// The first item's rotation, scales and shear.
void angle_block(PanelsApp& app, std::uint8_t t) {
    // Queried afresh on each frame. A failed call or a reply that is not an object leaves result
    // null; otherwise it points into info, which must outlive the loop below.
    const auto info = app.session.execute("transform.info", Value(Object{}));
    const Value* result = info && info->is_object() ? &*info : nullptr;
    const std::string_view lang = detail::language(app);
    const kit::Color32 icon_colour = theme::Tokens::get(ImGui::GetCurrentContext()).icon;
    detail::advance(4);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float row_width = detail::available();
    struct Cell {
        std::string_view icon;
        std::string_view tooltip;
        // Names both the member read from the reply and the parameter sent back, while id just
        // tells the fields apart.
        std::string_view key;
        std::string_view id;
        std::string_view suffix;
        float x;
        float y;
    };
    // Same x and y offsets as in position_block, so the two blocks line up in columns.
    constexpr std::array<Cell, 4> kCells{{
        {"tool-rotate", "Rotation Angle", "rotation", "p_rot", "°", 40, 0},
        {"tool-scale", "Scale X Percentage", "scaleX", "p_sx", "%", 120, 0},
        {"tool-shear", "Shear X Angle", "shear", "p_shear", "°", 40, 25},
        {"tool-scale", "Scale Y Percentage", "scaleY", "p_sy", "%", 120, 25},
    }};
    Object params;
    for (const Cell& cell : kCells) {
        const float x = at.x + cell.x;
        const float y = at.y + cell.y;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        // IsItemHovered asks about the last submitted item, so this Dummy gives the painted icon
        // its hover area.
        ImGui::Dummy(ImVec2(17, 21));
        icons::paint(*ImGui::GetWindowDrawList(), {x, y + 2, x + 17, y + 19}, cell.icon, icon_colour);
        if (ImGui::IsItemHovered()) {
            kit::probe::tooltip(tr(lang, cell.tooltip));
            // The text goes through "%s" because SetTooltip takes a printf format, and through
            // std::string because it needs a terminated string.
            ImGui::SetTooltip("%s", std::string(tr(lang, cell.tooltip)).c_str());
        }
        ImGui::SetCursorScreenPos(ImVec2(x + 19, y));
        const auto outcome =
            transform_field(cell.id, detail::member_number(result, cell.key),
                            widgets::NumKind::plain(std::string(cell.suffix), 1))
                .show_or_clear();
        // Unlike width and height, the two scales are independent here: editing one sends that one
        // alone.
        if (outcome.set()) params.insert_or_assign(std::string(cell.key), detail::number(outcome.value));
    }
    if (!params.empty()) {
        params.insert_or_assign("ref", t);
        (void)app.run("transform.set", std::move(params));
    }
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(row_width, 46));
}

}  // namespace

// Each button runs its command as soon as it is clicked, with no ref parameter.
void transform_angles(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    struct Button {
        std::string_view icon;
        std::string_view tooltip;
    };
    constexpr std::array<Button, 4> kButtons{{{"rotate-cw", "Rotate 90° Clockwise"},
                                              {"rotate-ccw", "Rotate 90° Counterclockwise"},
                                              {"flip-h", "Flip Horizontal"},
                                              {"flip-v", "Flip Vertical"}}};
    ImGui::BeginGroup();
    // An indent of 26 that also gives the first SameLine an item to follow, so every button can be
    // placed the same way.
    ImGui::Dummy(ImVec2(26, 21));
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        ImGui::SameLine(0, 10);
        if (!widgets::icon_toggle_sized(kButtons[i].icon, false, tr(lang, kButtons[i].tooltip), 21).clicked) continue;
        // The cases follow the order of kButtons, so both must be reordered together. Clockwise is
        // -90, as positive angles turn counterclockwise.
        switch (i) {
            case 0: (void)app.run("transform.rotate", Object{{"angle", -90}}); break;
            case 1: (void)app.run("transform.rotate", Object{{"angle", 90}}); break;
            case 2: (void)app.run("transform.flip", Object{{"axis", "horizontal"}}); break;
            default: (void)app.run("transform.flip", Object{{"axis", "vertical"}}); break;
        }
    }
    ImGui::EndGroup();
}

void transform_section(PanelsApp& app, const SelInfo& info) {
    // An index above 8 falls back to 0, the top left point, without being written back. Left as it
    // was, 9 would give row 3 and a Y beyond the bottom edge.
    const std::uint8_t t = app.ui.ref_point <= 8 ? app.ui.ref_point : 0;
    position_block(app, info, t);
    angle_block(app, t);
    detail::advance(2);
    transform_angles(app);
}

}  // namespace velmora_ui::panels::properties
