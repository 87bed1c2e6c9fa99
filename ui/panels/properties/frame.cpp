// The Properties panel's frame: which of the four contexts applies this
// frame, the band that names the selection, and the sections in their order.
#include <imgui.h>

#include "engine/session.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {
namespace {

using i18n::tr;

// A horizontal row whose items wrap at the region's edge.
template <typename Draw>
void wrapping_row(Draw&& draw) {
    // The group makes everything `draw` emits count as one item for the ImGui calls that follow
    // it.
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
}

// The Character and Paragraph sections, each closed by a separator.
void character_paragraph_sections(PanelsApp& app, std::string_view lang) {
    // Both callers go straight on to their next heading, so the separator after the Paragraph
    // section has to stay here.
    widgets::section(tr(lang, "Character"));
    character_section(app);
    detail::separator();
    widgets::section(tr(lang, "Paragraph"));
    paragraph_section(app);
    detail::separator();
}

// Serves text being edited, where the selection is characters rather than objects. Unlike the
// objects context it needs no SelInfo, since each section works from `app`.
void text_context(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    text_style_section(app);
    detail::separator();
    widgets::section(tr(lang, "Appearance"));
    text_appearance_section(app);
    detail::separator();
    character_paragraph_sections(app, lang);
    widgets::section(tr(lang, "Bullets and Numbering"));
    // Without attributes the heading still shows but the bullets row is left out. With them, a
    // paragraph that has no "listType" counts as "none".
    if (const auto attrs = text_attrs(app)) {
        const std::string list_type = detail::member_text(attrs->find("para"), "listType").value_or("none");
        wrapping_row([&] { bullets_section(app, list_type); });
    }
    detail::separator();
    widgets::section(tr(lang, "Quick Actions"));
    quick_actions_text(app, quick_width(detail::available()));
}

// Builds one column whose sections depend on the selection. A single text frame also gets the text
// style, Character, Paragraph and Text Frame sections, while anything else gets Text Wrap and, for
// a graphic, Frame Fitting. Each optional block draws its own separator, so leaving one out
// doesn't leave two separators in a row.
void objects_context(PanelsApp& app, const SelInfo& info) {
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // Two selected text frames fail this test: they get Pathfinder and Text Wrap, but none of the
    // text sections.
    const bool one_text_frame = info.is_text && info.count == 1;
    widgets::section(tr(lang, "Transform"));
    transform_section(app, info);
    if (widgets::more_options(lang).clicked) show_panel(app, "info");
    detail::separator();
    if (one_text_frame) {
        text_style_section(app);
        detail::separator();
    }
    widgets::section(tr(lang, "Appearance"));
    appearance_section(app, info);
    detail::separator();
    // No separator follows, because the helper ends with its own.
    if (one_text_frame) character_paragraph_sections(app, lang);
    widgets::section(tr(lang, "Align"));
    wrapping_row([&] { align_row(app, tokens.divider); });
    detail::separator();
    widgets::section(tr(lang, "Flex Zavedu"));
    flex_section(app);
    detail::separator();
    if (info.count >= 2) {
        widgets::section(tr(lang, "Pathfinder"));
        wrapping_row([&] { pathfinder_row(app); });
        detail::separator();
    }
    // Neither branch draws a separator after its last section; the shared one below closes both.
    if (one_text_frame) {
        widgets::section(tr(lang, "Text Frame"));
        text_frame_section(app);
    } else {
        if (info.is_graphic) {
            widgets::section(tr(lang, "Frame Fitting"));
            wrapping_row([&] { frame_fitting_row(app); });
            detail::separator();
        }
        widgets::section(tr(lang, "Text Wrap"));
        wrapping_row([&] { wrap_section(app, info); });
        if (widgets::more_options(lang).clicked) show_panel(app, "textWrap");
    }
    detail::separator();
    widgets::section(tr(lang, "Quick Actions"));
    quick_actions_object(app, info, quick_width(detail::available()));
}

}  // namespace

// The count is tested before the kind, so two ellipses read "Multiple Objects", not "Ellipse". The
// kind must match exactly, angle brackets included, and one that isn't listed falls through to
// "Path".
std::string_view object_header(std::string_view language, std::size_t count, std::string_view kind) {
    if (count >= 2) return tr(language, "Multiple Objects");
    if (kind == "<line>") return tr(language, "Line");
    // The context tells this noun apart from the "Group" command on the Quick Actions button,
    // which a language may translate differently.
    if (kind == "<group>") return i18n::tr_context(language, "Group", "selection");
    if (kind == "<image>") return tr(language, "Image");
    if (kind == "<ellipse>") return tr(language, "Ellipse");
    if (kind == "<polygon>") return tr(language, "Polygon");
    if (kind == "<rectangle>") return tr(language, "Rectangle");
    if (kind == "<text frame>") return tr(language, "Text Frame");
    return tr(language, "Path");
}

// The contexts are tried in a fixed order: no document, text, no selection, objects. Each call
// draws exactly one of them.
void show(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const velmora_engine::DocState* state = app.session.active_doc();
    // Returning here comes before the item spacing is pushed, so this path has only its own text
    // colour to pop.
    if (state == nullptr) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(kit::to_imgui(tokens.text_muted)));
        ImGui::TextUnformatted(std::string(tr(lang, "No document open")).c_str());
        ImGui::PopStyleColor();
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 5));
    const std::optional<SelInfo> info = sel_info(app);
    // Text editing is tested first, so it wins even when `info` also describes an object.
    if (state->selection.text) {
        widgets::selection_band(tr(lang, "Characters"));
        text_context(app);
    } else if (!info) {
        widgets::selection_band(tr(lang, "No Selection"));
        document_sections(app);
    } else {
        widgets::selection_band(object_header(lang, info->count, info->kind));
        objects_context(app, *info);
    }
    // The three branches above share this pop, so a return added inside one of them would leave
    // the spacing pushed.
    ImGui::PopStyleVar();
}

}  // namespace velmora_ui::panels::properties
