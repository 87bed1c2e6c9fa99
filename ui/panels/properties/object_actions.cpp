// The object Quick Actions with their Arrange and Convert Shape menus, the
// Align row with its align-to menu, and the Frame Fitting row.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Object;
using i18n::tr;

// An entry with an empty `value` runs its command without arguments; any other is sent as the "to"
// argument.
struct MenuCommand {
    std::string_view label;
    std::string_view command;
    std::string_view value;  // the "to" of a conversion
};

// Entries appear in the menu in array order, here from front to back.
constexpr std::array<MenuCommand, 4> kArrangeEntries{{
    {"Bring to Front", "object.bringToFront", ""},
    {"Bring Forward", "object.bringForward", ""},
    {"Send Backward", "object.sendBackward", ""},
    {"Send to Back", "object.sendToBack", ""},
}};

// All nine share one command and differ only in the shape they send.
constexpr std::array<MenuCommand, 9> kConvertEntries{{
    {"Rectangle", "object.convertShape", "rectangle"},
    {"Rounded Rectangle", "object.convertShape", "roundedRectangle"},
    {"Beveled Rectangle", "object.convertShape", "beveledRectangle"},
    {"Inverse Rounded Rectangle", "object.convertShape", "inverseRoundedRectangle"},
    {"Ellipse", "object.convertShape", "ellipse"},
    {"Triangle", "object.convertShape", "triangle"},
    {"Polygon", "object.convertShape", "polygon"},
    {"Line", "object.convertShape", "line"},
    {"Orthogonal Line", "object.convertShape", "orthogonalLine"},
}};

// The menu of the button drawn last; each entry runs its command and closes it.
void command_menu(PanelsApp& app, const char* id, bool clicked, std::span<const MenuCommand> entries) {
    // Past this point the popup is open and has to reach `EndPopup` below, so the loop must not
    // return early.
    if (!detail::toggled_popup(id, clicked)) return;
    const std::string_view lang = detail::language(app);
    for (const MenuCommand& entry : entries) {
        const bool chosen = ImGui::Button(std::string(tr(lang, entry.label)).c_str());
        // The probe and the panel focus get the untranslated label, so an entry keeps the same
        // name in every language.
        kit::probe::item(entry.label);
        widgets::panel_focus::item(entry.label);
        if (!chosen) continue;
        // Only a command with a value reports its failure. The message is worded for shape
        // conversion, so a new kind of entry with a value would show that prefix too.
        if (entry.value.empty()) {
            (void)app.run(entry.command, Object{});
        } else if (auto outcome = app.run(entry.command, Object{{"to", std::string(entry.value)}}); !outcome) {
            app.ui.status = fmt::format("Convert Shape: {}", outcome.error());
        }
        // Closing doesn't leave the loop: the remaining entries are still drawn this frame and
        // `EndPopup` still runs.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The width comes from the caller: half a row beside Arrange for text, a full row for other
// objects.
void convert_shape_button(PanelsApp& app, float width) {
    const bool clicked = widgets::outline_button(tr(detail::language(app), "Convert Shape"), width).clicked;
    command_menu(app, "convert_shape_menu", clicked, kConvertEntries);
}

void arrange_button(PanelsApp& app, float width) {
    const bool clicked = widgets::outline_button(tr(detail::language(app), "Arrange"), width).clicked;
    command_menu(app, "arrange_menu", clicked, kArrangeEntries);
}

}  // namespace

// Text gets its own set of buttons and returns early, so Group, Lock and Ungroup are offered only
// for other selections. For those, the second button depends on the count and the last row on the
// kind.
void quick_actions_object(PanelsApp& app, const SelInfo& info, float width) {
    const std::string_view lang = detail::language(app);
    // Leaves room for the 10-pixel gap between two buttons: a width of 210 gives two of 100.
    const float half = (width - 10) / 2;
    if (info.is_text) {
        convert_shape_button(app, half);
        ImGui::SameLine(0, 10);
        arrange_button(app, half);
        detail::advance(4);
        if (widgets::outline_button(tr(lang, "Fill with Placeholder Text"), width).clicked)
            (void)app.run("type.fillWithPlaceholder", Object{});
        detail::advance(4);
        if (widgets::outline_button(tr(lang, "Edit in Story Editor"), width).clicked)
            (void)app.run("app.storyEditor", Object{});
        return;
    }
    arrange_button(app, half);
    ImGui::SameLine(0, 10);
    // Grouping needs at least two objects, so a single one gets Lock in the same place.
    if (info.count >= 2) {
        if (widgets::outline_button(tr(lang, "Group"), half).clicked) (void)app.run("object.group", Object{});
    } else if (widgets::outline_button(tr(lang, "Lock"), half).clicked) {
        (void)app.run("object.lock", Object{});
    }
    detail::advance(4);
    // A group is offered Ungroup instead of a shape conversion.
    if (info.kind == "<group>") {
        if (widgets::outline_button(tr(lang, "Ungroup"), width).clicked) (void)app.run("object.ungroup", Object{});
    } else {
        convert_shape_button(app, width);
    }
}

// The menu only changes the stored `align_to`; nothing moves until one of the edge buttons runs
// "object.align" with that target.
void align_row(PanelsApp& app, kit::Color32 divider) {
    const std::string_view lang = detail::language(app);
    // This is a copy, so picking another target in the menu doesn't affect the rest of this frame:
    // the tooltip, the marked entry and the edge buttons all keep the old one until the next
    // frame.
    const std::string target = app.ui.align_to;
    const std::string tooltip = fmt::format("Align To: {}", target);
    const bool open = widgets::icon_toggle_sized("align-to", false, tooltip, 21).clicked;
    if (detail::toggled_popup("align_to_menu", open)) {
        struct Target {
            std::string_view label;
            std::string_view value;
        };
        constexpr std::array<Target, 5> kTargets{{{"Align to Selection", "selection"},
                                                  {"Align to Key Object", "keyObject"},
                                                  {"Align to Margins", "margins"},
                                                  {"Align to Page", "page"},
                                                  {"Align to Spread", "spread"}}};
        for (const Target& entry : kTargets) {
            // The stored value is compared, not the label, so the mark doesn't depend on the
            // language.
            const bool selected = entry.value == target;
            if (ImGui::Selectable(std::string(tr(lang, entry.label)).c_str(), selected)) {
                app.ui.align_to = std::string(entry.value);
                ImGui::CloseCurrentPopup();
            }
            kit::probe::item(entry.label, {}, selected);
        }
        ImGui::EndPopup();
    }
    ImGui::SameLine(0, 8);
    const auto brighter = [](std::uint8_t channel) {
        // The cap keeps the cast within a byte: 100 becomes 160, while 200 would become 320 and
        // stays at 255. Alpha is raised the same way, which makes a translucent divider more
        // opaque.
        return static_cast<std::uint8_t>(std::min(255.0F, static_cast<float>(channel) * 1.6F));
    };
    const kit::Color32 line{brighter(divider.r), brighter(divider.g), brighter(divider.b), brighter(divider.a)};
    // The position is read before the dummy item moves the cursor. The dummy is what reserves the
    // space, since drawing through the draw list takes up none in the layout.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(1, 21));
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 1, at.y + 21), kit::to_imgui(line));
    struct Edge {
        std::string_view icon;
        std::string_view tooltip;
        std::string_view edge;
    };
    constexpr std::array<Edge, 6> kEdges{{
        {"objalign-left", "Align left edges", "left"},
        {"objalign-hcenter", "Align horizontal centers", "hcenter"},
        {"objalign-right", "Align right edges", "right"},
        {"objalign-top", "Align top edges", "top"},
        {"objalign-vcenter", "Align vertical centers", "vcenter"},
        {"objalign-bottom", "Align bottom edges", "bottom"},
    }};
    for (const Edge& edge : kEdges) {
        ImGui::SameLine(0, 8);
        // The edge says which side or centre to line up, and "to" says against what; for example
        // "left" with "page".
        if (widgets::icon_toggle_sized(edge.icon, false, tr(lang, edge.tooltip), 21).clicked)
            (void)app.run("object.align", Object{{"edge", std::string(edge.edge)}, {"to", target}});
    }
}

void frame_fitting_row(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    for (std::size_t i = 0; i < kFitChoices.size(); ++i) {
        // The first icon skips this so that it starts its own line under the section heading
        // instead of joining the item before it.
        if (i > 0) ImGui::SameLine(0, 8);
        if (widgets::icon_toggle_sized(kFitChoices[i].icon, false, tr(lang, kFitChoices[i].tooltip), 21).clicked)
            (void)app.run("object.fit", Object{{"mode", std::string(kFitChoices[i].mode)}});
    }
}

}  // namespace velmora_ui::panels::properties
