// The Info panel (where the selection sits and how large it is, or what the
// document holds, and the time of the last canvas render) and the Attributes
// panel (the output flags of the first selected object). Both read the
// document anew every frame.
#include <imgui.h>

#include <array>
#include <string>

#include <fmt/format.h>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Object;
using i18n::tr;

// One line of the Info panel, findable by `id`.
void info_panel_line(std::string_view id, const std::string& text) {
    rtl::label(text);
    kit::probe::item(id, text);
}

}  // namespace

// Shows the selection's figures if there is one, otherwise the document's counts if one is open.
// The render time is drawn in both cases, and is the only line when no document is open.
void info_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const velmora_geom::units::Unit unit = detail::doc_unit(app);
    // Takes a length in points and writes it in the document's own unit, so the lines below can
    // pass the bounds on unconverted.
    const auto measure = [&](double points) { return velmora_geom::units::format_measure_prec(points, unit, 3); };
    if (const std::optional<SelInfo> info = sel_info(app)) {
        const velmora_geom::Rect& b = info->bounds;
        info_panel_line("info_position", fmt::format("X: {}   Y: {}", measure(b.x0), measure(b.y0)));
        // The size is the difference between opposite edges: x0 = 36 and x1 = 136 give a width of
        // 100 points, which is then formatted in the unit.
        info_panel_line("info_size", fmt::format("W: {}   H: {}", measure(b.x1 - b.x0), measure(b.y1 - b.y0)));
        info_panel_line("info_colors",
                        fmt::format("{}: {}   {}: {}", tr(lang, "Fill"), i18n::builtin_name(lang, info->fill),
                                    tr(lang, "Stroke"), i18n::builtin_name(lang, info->stroke)));
    } else if (const velmora_engine::DocState* state = app.session.active_doc()) {
        const velmora_doc::Document& doc = *state->doc;
        info_panel_line("info_counts", fmt::format("{} · {} · {}", i18n::count_label(lang, "pages", doc.page_count()),
                                             i18n::count_label(lang, "stories", doc.stories.size()),
                                             i18n::count_label(lang, "items", doc.all_items().size())));
    }
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    // One decimal is kept, so 16.67 prints as "16.7 ms".
    info_panel_line("info_render", fmt::format("{} {:.1f} ms", tr(lang, "Render"), app.render_ms));
    ImGui::PopStyleColor();
}

// Only the first selected object is shown. The checkboxes never write to the item: a click runs
// the "object.attributes" command, and a later frame reads the result back from the document.
void attributes_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const velmora_engine::DocState* state = app.session.active_doc();
    // The order of the tests matters: `front()` is reached only with a document and a non-empty
    // selection. The lookup may also give null, which the check below treats like having nothing
    // selected.
    const velmora_doc::item::Item* found = state == nullptr || state->selection.items.empty()
                                               ? nullptr
                                               : state->doc->item(state->selection.items.front());
    if (found == nullptr) {
        rtl::label(tr(lang, "Select an object."));
        kit::probe::item("Select an object.");
        return;
    }
    // The values pair with `kRows` by index, so both must keep the same order. Copying them before
    // the loop also means that no row reads `found` after an earlier row has run a command.
    const bool flags[4] = {found->fill->overprint, found->stroke->overprint, found->nonprinting,
                           found->stroke->gap_overprint};
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRows{{
        {"overprintFill", "Overprint Fill"},
        {"overprintStroke", "Overprint Stroke"},
        {"nonprinting", "Nonprinting"},
        {"overprintGap", "Overprint Gap"},
    }};
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        bool on = flags[i];
        const bool changed = widgets::checkbox(on, tr(lang, kRows[i].second)).changed;
        // Reports the value read from the document, not `on`, which the checkbox may just have
        // flipped.
        kit::probe::item(kRows[i].first, {}, flags[i]);
        // Sends just the flag that was clicked with its new value, so the other three aren't part
        // of the command.
        if (changed) (void)app.run("object.attributes", Object{{std::string(kRows[i].first), on}});
    }
}

}  // namespace velmora_ui::panels::properties
