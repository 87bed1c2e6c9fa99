// The Pathfinder, Text Wrap and Align panels, and the Pathfinder and Text
// Wrap rows of the Properties panel: rows of buttons that each run one
// command for the current selection at once. Only the Text Wrap controls
// read the selection (its wrap mode, invert flag and offsets).
#include <imgui.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "base/json/parse.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/properties/panel_rows.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/rtl.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using i18n::tr;

// A Paths button: its command and its parameters as JSON text.
struct PathsCommandButton {
    std::string_view icon;
    std::string_view command;
    // Kept as text so that the table can be constexpr; it is parsed when the button is clicked.
    std::string_view params;
    std::string_view tooltip;
};
// Open and Close use the same command as the Convert Shape group, with other values for "to".
constexpr std::array<PathsCommandButton, 4> kPathsButtons{{
    {"path-join", "path.join", "{}", "Join Path"},
    {"path-open", "object.convertShape", R"({"to": "openPath"})", "Open Path"},
    {"path-close", "object.convertShape", R"({"to": "closedPath"})", "Close Path"},
    {"path-reverse", "path.reverse", "{}", "Reverse Path"},
}};

// One entry for several tables. The value is sent to the command as it stands, while the tooltip
// is English text that tr looks up for the current language.
struct ObjectValueButton {
    std::string_view icon;
    std::string_view value;
    std::string_view tooltip;
};
// Shared by the full panel and the short row of the Properties panel, so a change here shows up in
// both.
constexpr std::array<ObjectValueButton, 5> kPathfinderOps{{
    {"pf-add", "add", "Add"},
    {"pf-subtract", "subtract", "Subtract"},
    {"pf-intersect", "intersect", "Intersect"},
    {"pf-exclude", "exclude", "Exclude Overlap"},
    {"pf-minus-back", "minusBack", "Minus Back"},
}};
// The values are sent as "to" of object.convertShape.
constexpr std::array<ObjectValueButton, 9> kConvertShapes{{
    {"shape-rect", "rectangle", "Rectangle"},
    {"shape-rounded", "roundedRectangle", "Rounded Rectangle"},
    {"shape-beveled", "beveledRectangle", "Beveled Rectangle"},
    {"shape-inverse", "inverseRoundedRectangle", "Inverse Rounded Rectangle"},
    {"shape-ellipse", "ellipse", "Ellipse"},
    {"shape-triangle", "triangle", "Triangle"},
    {"shape-polygon", "polygon", "Polygon"},
    {"shape-line", "line", "Line"},
    {"shape-orthogonal", "orthogonalLine", "Orthogonal Line"},
}};
// The values are sent as "kind" of path.convertPoints.
constexpr std::array<ObjectValueButton, 4> kConvertPoints{{
    {"point-plain", "plain", "Plain"},
    {"point-corner", "corner", "Corner"},
    {"point-smooth", "smooth", "Smooth"},
    {"point-symmetrical", "symmetrical", "Symmetrical"},
}};
// The values are also compared with the selection's wrap mode to light the current button, and
// "none" is tested by name elsewhere in these controls, so its spelling must stay the same
// throughout.
constexpr std::array<ObjectValueButton, 5> kTextWrapModes{{
    {"wrap-none", "none", "No Text Wrap"},
    {"wrap-bbox", "boundingBox", "Wrap Around Bounding Box"},
    {"wrap-contour", "contour", "Wrap Around Object Shape"},
    {"wrap-jump", "jumpObject", "Jump Object"},
    {"wrap-next", "jumpToNextColumn", "Jump to Next Column"},
}};

struct ObjectAlignButton {
    std::string_view icon;  // drawn in code: the interface's faces lack the arrows of some edges
    std::string_view edge;
    std::string_view tooltip;
};
constexpr std::array<ObjectAlignButton, 6> kAlignEdges{{
    {"objalign-left", "left", "Align left edges"},
    {"objalign-hcenter", "hcenter", "Align horizontal centers"},
    {"objalign-right", "right", "Align right edges"},
    {"objalign-top", "top", "Align top edges"},
    {"objalign-vcenter", "vcenter", "Align vertical centers"},
    {"objalign-bottom", "bottom", "Align bottom edges"},
}};

// Used both to draw a button and to decide whether it still fits on the line; the two must agree
// or rows would break at the wrong place.
constexpr float kPathfinderButton = 21;
constexpr float kPathfinderSpacing = 12;

// One labelled group of the Pathfinder panel; `count` buttons, `button(i)` draws the i-th.
template <typename Button>
void pathfinder_group(PanelsApp& app, std::string_view label, std::size_t count, Button&& button) {
    detail::advance(4);
    rtl::label(tr(detail::language(app), label));
    detail::advance(2);
    // Given a callable, this is a different overload from the pathfinder_row(PanelsApp&) further
    // down.
    pathfinder_row([&] {
        for (std::size_t i = 0; i < count; ++i) {
            // Skipped for the first button, which has no neighbour to stand beside and starts the
            // row.
            if (i > 0) detail::wrap_after(kPathfinderButton, kPathfinderSpacing);
            button(i);
        }
    });
}

// Runs `command` with the value under `key` for a clicked value button.
void object_value_button(PanelsApp& app, const ObjectValueButton& entry, std::string_view command, std::string_view key) {
    // Passed as off each time: these buttons carry out an action and show no state of the
    // selection.
    if (widgets::icon_toggle_sized(entry.icon, false, tr(detail::language(app), entry.tooltip), kPathfinderButton)
            .clicked)
        (void)app.run(command, Object{{std::string(key), std::string(entry.value)}});
}

// The Invert checkbox: on only while there is a wrap to invert.
void wrap_invert_checkbox(PanelsApp& app, std::string_view mode, bool invert) {
    // ticked is a local copy. The tick shown in later frames comes from the selection again, so it
    // holds only if the command changed the selection. The mode is sent along with the flag.
    ImGui::BeginDisabled(mode == "none");
    bool ticked = invert;
    if (widgets::checkbox(ticked, tr(detail::language(app), "Invert")).changed && mode != "none")
        (void)app.run("object.textWrap", Object{{"mode", std::string(mode)}, {"invert", ticked}});
    ImGui::EndDisabled();
}

// The four offsets with their link; the new offsets when one was committed.
std::optional<std::array<double, 4>> wrap_offsets_block(PanelsApp& app,
                                                        const std::optional<std::array<double, 4>>& offsets,
                                                        bool enabled) {
    const std::string_view lang = detail::language(app);
    const velmora_geom::units::Unit unit = detail::doc_unit(app);
    // Never set, the link follows the offsets: on while all four are alike.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID link_key = ImGui::GetID("wrap_offsets_linked");
    // -1 means the link was never clicked, 0 is off and 1 is on.
    const int stored = storage->GetInt(link_key, -1);
    bool linked = true;
    if (stored >= 0) {
        linked = stored != 0;
    } else if (offsets) {
        // Offsets 4, 4, 4, 4 start linked; 4, 4, 4, 6 start unlinked because the last differs by
        // 2. The small tolerance ignores rounding noise. Without offsets the link stays on.
        for (const double side : *offsets) linked = linked && std::fabs(side - (*offsets)[0]) <= 1e-9;
    }

    std::optional<std::array<double, 4>> changed;
    ImGui::BeginDisabled(!enabled);
    // Draws one captioned field and puts a committed value into changed. It captures linked by
    // reference, so all four cells use the state read at the start of the frame.
    const auto cell = [&](std::size_t index, std::string_view caption, float caption_width) {
        widgets::caption_w(tr(lang, caption), caption_width);
        ImGui::SameLine(0, 4);
        widgets::NumField field;
        if (offsets) field.value = (*offsets)[index];
        // The index makes the salts differ, "wo0" to "wo3", so the four fields are told apart.
        field.salt = "wo" + std::to_string(index);
        field.kind = widgets::NumKind::measure(unit);
        field.width = 60;
        if (const auto outcome = field.show_or_clear(); outcome.set() && enabled) {
            // The command takes all four sides, so the edit starts from the present ones, or from
            // zeros if there are none. From 4, 4, 4, 6, entering 8 for Left gives 4, 8, 4, 6
            // unlinked and 8, 8, 8, 8 linked.
            std::array<double, 4> next = offsets.value_or(std::array<double, 4>{});
            if (linked) {
                next.fill(outcome.value);
            } else {
                next[index] = outcome.value;
            }
            changed = next;
        }
    };
    // The indices fix the order of the array as Top, Left, Bottom, Right; wrap_send_offsets passes
    // it on in that order.
    cell(0, "Top", 56);
    ImGui::SameLine(0, 4);
    // The first click stores an explicit choice, and from then on the link no longer follows the
    // offsets. It changes no offset by itself; the next edit does.
    if (widgets::icon_toggle_sized(linked ? "link" : "link-broken", linked, tr(lang, "Make all settings the same"), 21)
            .clicked)
        storage->SetInt(link_key, linked ? 0 : 1);
    kit::probe::item("wrap_offsets_link", {}, linked);
    // Left and Right stand beside Top and Bottom where the panel is wide enough, else under them.
    const float cell_width = 40 + 4 + 60;
    // Compared in screen coordinates, hence the window position added to the content edge. A
    // toggle ending at 200 needs that edge at 310 or more: a gap of 6, then caption 40, gap 4 and
    // field 60.
    const bool beside = ImGui::GetItemRectMax().x + 6 + cell_width <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (beside) ImGui::SameLine(0, 6);
    // Remembers where Left begins so that Right can be placed exactly under it. Used only in the
    // wide layout.
    const float second = ImGui::GetCursorPosX();
    cell(1, "Left", beside ? 40 : 56);
    cell(2, "Bottom", 56);
    if (beside) ImGui::SameLine(second);
    cell(3, "Right", beside ? 40 : 56);
    ImGui::EndDisabled();
    return changed;
}

// Sends the mode with the offsets, so setting an offset keeps the present way of wrapping.
void wrap_send_offsets(PanelsApp& app, std::string_view mode, const std::array<double, 4>& offsets) {
    Array sides;
    for (const double side : offsets) sides.push_back(detail::number(side));
    (void)app.run("object.textWrap", Object{{"mode", std::string(mode)}, {"offset", std::move(sides)}});
}

}  // namespace

void pathfinder_panel(PanelsApp& app) {
    // The callback finds its entry by index and does nothing unless that button was clicked in
    // this frame.
    pathfinder_group(app, "Paths:", kPathsButtons.size(), [&](std::size_t i) {
        const PathsCommandButton& entry = kPathsButtons[i];
        if (!widgets::icon_toggle_sized(entry.icon, false, tr(detail::language(app), entry.tooltip),
                                        kPathfinderButton)
                 .clicked)
            return;
        // Text that does not parse yields an empty object, so the command still runs, without
        // parameters.
        auto params = base::json::parse(entry.params);
        (void)app.run(entry.command, params ? std::move(*params) : base::json::Value(Object{}));
    });
    pathfinder_group(app, "Pathfinder:", kPathfinderOps.size(),
                     [&](std::size_t i) { object_value_button(app, kPathfinderOps[i], "object.pathfinder", "op"); });
    pathfinder_group(app, "Convert Shape:", kConvertShapes.size(),
                     [&](std::size_t i) { object_value_button(app, kConvertShapes[i], "object.convertShape", "to"); });
    pathfinder_group(app, "Convert Point:", kConvertPoints.size(),
                     [&](std::size_t i) { object_value_button(app, kConvertPoints[i], "path.convertPoints", "kind"); });
}

// The buttons stay on one line, with no wrapping. The wider spacing is pushed for this row and
// must be popped before returning.
void pathfinder_row(PanelsApp& app) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    for (std::size_t i = 0; i < kPathfinderOps.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        object_value_button(app, kPathfinderOps[i], "object.pathfinder", "op");
    }
    ImGui::PopStyleVar();
}

void wrap_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const std::optional<SelInfo> info = sel_info(app);
    // With no selection info the mode counts as "none", which lights the No Text Wrap button and
    // turns off Invert and the offsets.
    const std::string_view mode = info ? info->wrap_mode : std::string_view("none");
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    for (std::size_t i = 0; i < kTextWrapModes.size(); ++i) {
        if (i > 0) detail::wrap_after(26, spacing);
        const ObjectValueButton& entry = kTextWrapModes[i];
        // Sends the mode alone; the invert flag and the offsets are left out of the command.
        if (icons::button(entry.icon, 26, entry.value == mode, tr(lang, entry.tooltip)).clicked)
            (void)app.run("object.textWrap", Object{{"mode", std::string(entry.value)}});
    }
    detail::advance(6);
    wrap_invert_checkbox(app, mode, info && info->wrap_invert);
    const std::optional<std::array<double, 4>> offsets =
        info ? std::optional(info->wrap_offsets) : std::nullopt;
    // A result comes back only in a frame where an offset was committed, so the command is not
    // sent on every redraw.
    if (const auto next = wrap_offsets_block(app, offsets, info && mode != "none"))
        wrap_send_offsets(app, mode, *next);
}

// The compact form: modes in a single line plus Invert, without the offsets. It relies on the
// caller for the selection info.
void wrap_section(PanelsApp& app, const SelInfo& info) {
    const std::string_view lang = detail::language(app);
    // Only the horizontal spacing changes; the vertical one is taken over from the current style.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(7, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < kTextWrapModes.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const ObjectValueButton& entry = kTextWrapModes[i];
        const bool on = entry.value == info.wrap_mode;
        // The click is kept in a variable so that the probe can record the button before the
        // command runs.
        const bool clicked = widgets::icon_toggle_sized(entry.icon, on, tr(lang, entry.tooltip), 21).clicked;
        kit::probe::item(entry.icon, {}, on);
        if (clicked) (void)app.run("object.textWrap", Object{{"mode", std::string(entry.value)}});
    }
    ImGui::PopStyleVar();
    detail::advance(2);
    wrap_invert_checkbox(app, info.wrap_mode, info.wrap_invert);
}

// The edge buttons and the distribute buttons wrap separately: the first distribute button skips
// wrap_after and so begins a new line.
void align_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    constexpr float kFace = 28;
    for (std::size_t i = 0; i < kAlignEdges.size(); ++i) {
        if (i > 0) detail::wrap_after(kFace, spacing);
        const ObjectAlignButton& entry = kAlignEdges[i];
        if (widgets::icon_toggle_sized(entry.icon, false, tr(lang, entry.tooltip), kFace).clicked)
            (void)app.run("object.align", Object{{"edge", std::string(entry.edge)}});
    }
    const std::array<std::pair<std::string_view, std::string_view>, 2> distribute{{
        {"Distribute ↔", "horizontal"},
        {"Distribute ↕", "vertical"},
    }};
    for (std::size_t i = 0; i < distribute.size(); ++i) {
        const std::string label(tr(lang, distribute[i].first));
        // Measured from the translated label plus 16 for padding, so a label 80 wide makes a
        // button of 96, and the line break can differ between languages.
        const float width = ImGui::CalcTextSize(label.c_str()).x + 16;
        if (i > 0) detail::wrap_after(width, spacing);
        if (widgets::outline_button(label, width).clicked)
            (void)app.run("object.distribute", Object{{"axis", std::string(distribute[i].second)}});
    }
}

}  // namespace velmora_ui::panels::properties
