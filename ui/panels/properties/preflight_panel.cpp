// The Preflight panel: the counts and the list of what would spoil output of
// the active document. The check runs afresh every frame the panel is drawn,
// so a fix made elsewhere leaves the list at once; a click on a finding
// selects its item and centres the view on its page.
#include <imgui.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "engine/cmd/file/preflight.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
namespace preflight = velmora_engine::cmd::preflight;

// The lowest effective image resolution the panel accepts, in pixels per inch.
constexpr double kPreflightPanelMinPpi = 150;
constexpr kit::Color32 kPreflightRed = kit::Color32::rgb(0xEB3232);
constexpr kit::Color32 kPreflightGreen = kit::Color32::rgb(0x3CC85A);

// The summary's dot: red with errors, green without, centred in a 10 × 10 box.
void preflight_dot(bool errors) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(10, 10));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 5, at.y + 5), 4.5F,
                                                kit::to_imgui(errors ? kPreflightRed : kPreflightGreen));
    kit::probe::item_rect("preflight_dot", {at.x, at.y, at.x + 10, at.y + 10}, errors ? "red" : "green");
}

// A frameless button of 11-point text; true when clicked.
bool preflight_entry(std::string_view id, std::string_view text) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const kit::GalleyPtr laid = rtl::plain(context, text, {11, kit::Family::proportional()}, bits::ink(bits::Ink::Text));
    const float width = laid ? laid->width() : 1.0F;
    const float height = laid ? laid->height() : 11.0F;
    const bool clicked = bits::selectable_area(id, text, false, width, height);
    if (laid) {
        const ImVec2 at = ImGui::GetItemRectMin();
        kit::paint(context, *ImGui::GetWindowDrawList(), *laid, at.x, at.y);
    }
    return clicked;
}

}  // namespace

std::string preflight_summary(std::string_view language, std::size_t errors, std::size_t warnings) {
    if (errors == 0 && warnings == 0) return std::string(i18n::tr(language, "No errors"));
    return fmt::format("{}, {}", i18n::count_label(language, errors == 1 ? "error" : "errors", errors),
                       i18n::count_label(language, warnings == 1 ? "warning" : "warnings", warnings));
}

void preflight_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const std::vector<preflight::Issue> issues = preflight::check(app.session, kPreflightPanelMinPpi);
    std::size_t errors = 0;
    for (const preflight::Issue& issue : issues)
        if (issue.severity == "error") ++errors;

    preflight_dot(errors > 0);
    ImGui::SameLine();
    const std::string summary = preflight_summary(lang, errors, issues.size() - errors);
    bits::label(summary, 0, bits::ink(bits::Ink::Text), "preflight_summary");
    detail::separator();

    const velmora_engine::DocState* state = app.session.active_doc();
    // A long list is laid out only where it shows: an entry out of view
    // keeps its height and draws nothing.
    ImGuiContext* context = ImGui::GetCurrentContext();
    const float entry_height = kit::row_height(context, {11, kit::Family::proportional()});
    const float page_height = ImGui::GetStyle().ItemSpacing.y + kit::row_height(context, {10, kit::Family::proportional()});
    for (std::size_t i = 0; i < issues.size(); ++i) {
        const preflight::Issue& issue = issues[i];
        const bool paged = issue.page && state != nullptr;
        const float height = entry_height + (paged ? page_height : 0.0F);
        if (!ImGui::IsRectVisible(ImVec2(1, height))) {
            ImGui::Dummy(ImVec2(1, height));
            continue;
        }
        std::optional<std::string> page;
        if (paged) {
            page = app.session.prefs.absolute_page_numbers ? std::to_string(*issue.page + 1)
                                                           : state->doc->page_name(*issue.page);
        }
        const std::string_view symbol = issue.severity == "error" ? "⛔" : "⚠";
        ImGui::PushID(static_cast<int>(i));
        const bool clicked =
            preflight_entry(kit::probe::indexed("preflight_issue", i), fmt::format("{}  {}", symbol, issue.message));
        if (page)
            bits::label(fmt::format("   page {}", *page), 10, bits::ink(bits::Ink::Muted),
                        kit::probe::indexed("preflight_page", i));
        ImGui::PopID();
        if (!clicked) continue;
        if (issue.item)
            (void)app.run("selection.set",
                          Object{{"ids", Array{Value(static_cast<std::uint64_t>(*issue.item))}}});
        if (issue.page) canvas::go_to_page(app.canvas_app, static_cast<std::size_t>(*issue.page));
    }
}

}  // namespace velmora_ui::panels::properties
