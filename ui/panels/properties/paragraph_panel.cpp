// The Paragraph panel: alignment, direction, indents and spacing, drop caps,
// hyphenation and grid options, composer, shading and border, and the
// paragraph style of the text selection, each edit sent at once.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/panels/style_picker.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using i18n::tr;

// The tooltip is the English text passed to tr(); `value` is what the "align" attribute holds,
// used both to light the button and to send a click.
struct AlignButton {
    std::string_view icon;
    std::string_view tooltip;
    std::string_view value;
};
constexpr std::array<AlignButton, 5> kParaPanelAligns{{
    {"align-left", "Align left", "left"},
    {"align-center", "Align center", "center"},
    {"align-right", "Align right", "right"},
    {"align-justify", "Justify with last line aligned left", "leftJustified"},
    {"align-justify-all", "Justify all lines", "fullyJustified"},
}};

// Sends just the keys in `attrs`, so a caller changing one setting passes one key. The command's
// result is dropped.
void para_panel_attrs(PanelsApp& app, Object attrs) { (void)app.run("type.para", Object{{"attrs", std::move(attrs)}}); }

void para_panel_caption(std::string_view text) {
    rtl::label(text);
    kit::probe::item(text);
}

// `missing` is returned when the key is absent and also when it holds something other than a bool,
// so each caller chooses its own default.
bool para_panel_flag(const Value& para, std::string_view key, bool missing) {
    const Value* found = para.find(key);
    return found != nullptr && found->is_bool() ? found->as_bool() : missing;
}

// The first element of a four-side array, when it is a number.
std::optional<double> para_panel_first(const Value& para, std::string_view key) {
    const Value* found = para.find(key);
    // The emptiness test must come before front(), which is undefined on an empty array.
    if (found == nullptr || !found->is_array() || found->as_array().empty()) return std::nullopt;
    const Value& first = found->as_array().front();
    return first.is_number() ? std::optional<double>(first.as_f64()) : std::nullopt;
}

// One number becomes all four sides: 3 gives [3, 3, 3, 3]. Sides that differed before are made
// equal by such an edit.
Value para_panel_sides(double value) {
    const Value side = detail::number(value);
    return Array{side, side, side, side};
}

widgets::NumField para_panel_field(std::string_view id, std::optional<double> value, std::string suffix,
                                   int decimals, float width) {
    widgets::NumField field;
    field.value = value;
    field.salt = std::string(id);
    field.kind = widgets::NumKind::plain(std::move(suffix), decimals);
    field.width = width;
    return field;
}

// A selectable button of a two-way choice.
bool para_panel_choice(std::string_view id, std::string_view text, bool selected) {
    // The pushed id keeps two choices apart even if their translated labels are the same.
    ImGui::PushID(std::string(id).c_str());
    // A Selectable of width 0 fills the rest of the line, which would leave no room for the second
    // choice after SameLine, so the width is measured from the text.
    const ImVec2 size = ImGui::CalcTextSize(std::string(text).c_str());
    const bool clicked =
        ImGui::Selectable(std::string(text).c_str(), selected, ImGuiSelectableFlags_None, ImVec2(size.x + 6, 0));
    ImGui::PopID();
    kit::probe::item(id, text, selected);
    widgets::panel_focus::item(id);
    return clicked;
}

// The shading or border row: on/off, colour, and the tint or the weight.
void para_panel_fill_row(PanelsApp& app, const Value& para, bool shading, std::string_view lang) {
    const std::string_view on_key = shading ? "shadingOn" : "borderOn";
    const std::string_view colour_key = shading ? "shadingColor" : "borderColor";
    const std::string_view label = shading ? "Shading" : "Border";
    bool on = para_panel_flag(para, on_key, false);
    // The checkbox flips `on` in place, so the value sent is the new state.
    if (widgets::checkbox(on, tr(lang, label)).changed) para_panel_attrs(app, Object{{std::string(on_key), on}});
    ImGui::SameLine();
    const std::string colour = detail::member_text(&para, colour_key).value_or("[Black]");
    // Gives "pbsShading" or "pbsBorder", which keeps the two combos apart in the same window; the
    // "##" put before it below hides the id from the drawn label.
    const std::string id = "pbs" + std::string(label);
    ImGui::SetNextItemWidth(110);
    const bool open = ImGui::BeginCombo(("##" + id).c_str(), std::string(i18n::builtin_name(lang, colour)).c_str());
    kit::probe::item(id, colour);
    widgets::panel_focus::item(id);
    if (open) {
        // Without an active document the popup opens with no entries; EndCombo must still run,
        // because BeginCombo returned true.
        if (const velmora_engine::DocState* state = app.session.active_doc()) {
            for (const auto& swatch : *state->doc->swatches) {
                // A hidden swatch is not offered, yet if it is the current colour its name still
                // shows on the closed combo.
                if (swatch.hidden) continue;
                const bool selected = swatch.name == colour;
                // The entry shows the translated name, but the comparison and the command use the
                // swatch's stored name.
                if (ImGui::Selectable(std::string(i18n::builtin_name(lang, swatch.name)).c_str(), selected))
                    para_panel_attrs(app, Object{{std::string(colour_key), swatch.name}});
                kit::probe::item(id + ":" + swatch.name, swatch.name, selected);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (shading) {
        const auto tint = detail::member_number(&para, "shadingTint");
        // The attribute is a fraction and the field a percentage: 0.35 is shown as 35, and a typed
        // 150 becomes 1.5 and is clamped to 1. NaN skips the clamp and is passed on as it is.
        const auto shown = tint ? std::optional<double>(*tint * 100) : std::nullopt;
        if (const auto outcome = para_panel_field("pshtint", shown, "%", 0, 46).show_or_clear(); outcome.set()) {
            const double t = outcome.value / 100;
            para_panel_attrs(app, Object{{"shadingTint", detail::number(std::isnan(t) ? t : std::clamp(t, 0.0, 1.0))}});
        }
    } else {
        // The field shows the first side's weight, so 1, 2, 3, 4 reads as 1, and typing 5 sets all
        // four to 5. A negative weight becomes 0, while NaN is passed on.
        if (const auto outcome =
                para_panel_field("pbw", para_panel_first(para, "borderWeights"), " pt", 2, 50).show_or_clear();
            outcome.set())
            para_panel_attrs(app, Object{{"borderWeights", para_panel_sides(std::isnan(outcome.value)
                                                                                ? outcome.value
                                                                                : std::max(outcome.value, 0.0))}});
    }
}

}  // namespace

// Applying it twice gives back the first value, so switching direction there and back restores the
// alignment; centred and justified values pass through unchanged.
std::string_view mirrored_align(std::string_view align) {
    if (align == "left") return "right";
    if (align == "right") return "left";
    return align;
}

// A null result means the prompt has already been drawn, so the caller should just return.
std::shared_ptr<const Value> panel_text_attrs(PanelsApp& app, std::string_view lang) {
    auto attrs = text_attrs(app);
    if (!attrs) {
        rtl::label(tr(lang, "Select text or a text frame."));
        kit::probe::item("Select text or a text frame.");
    }
    return attrs;
}

// The attributes are read once at the top and the rows share that snapshot, so after an edit the
// rows below still draw the old values for the rest of the frame. `attrs` must stay in scope
// throughout, as it keeps the snapshot alive.
void paragraph_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const auto attrs = panel_text_attrs(app, lang);
    if (!attrs) return;
    const Value& para = detail::member_object(*attrs, "para");
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());

    // Header: the title and the panel menu at the trailing end.
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_strong));
    ImGui::TextUnformatted(std::string(tr(lang, "Paragraph")).c_str());
    ImGui::PopStyleColor();
    // In a region 200 wide the menu starts at 176. When narrower than 24 the offset becomes 0,
    // which SameLine takes as right after the title, instead of a negative position.
    ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 24, 0.0F));
    paragraph_panel_menu(app);

    // Alignment.
    const std::string align = detail::member_text(&para, "align").value_or("left");
    for (std::size_t i = 0; i < kParaPanelAligns.size(); ++i) {
        const AlignButton& button = kParaPanelAligns[i];
        if (i > 0) ImGui::SameLine();
        // A stored alignment outside the table lights no button; a missing one counts as "left".
        if (icons::button(button.icon, 24, button.value == align, tr(lang, button.tooltip)).clicked)
            para_panel_attrs(app, Object{{"align", std::string(button.value)}});
    }

    // Direction: switching it mirrors left and right alignment.
    const bool rtl_now = detail::member_text(&para, "direction") == "rightToLeft";
    const std::string align_read = detail::member_text(&para, "align").value_or("left");
    para_panel_caption(tr(lang, "Direction"));
    ImGui::SameLine();
    // The test of `rtl_now` matters: without it, a click on the direction already in force would
    // still swap left and right. Direction and alignment go in one command, so "rightToLeft" with
    // "right" becomes "leftToRight" with "left".
    if (para_panel_choice("Left to Right", tr(lang, "Left to Right"), !rtl_now) && rtl_now)
        para_panel_attrs(app, Object{{"direction", "leftToRight"}, {"align", std::string(mirrored_align(align_read))}});
    ImGui::SameLine();
    if (para_panel_choice("Right to Left", tr(lang, "Right to Left"), rtl_now) && !rtl_now)
        para_panel_attrs(app, Object{{"direction", "rightToLeft"}, {"align", std::string(mirrored_align(align_read))}});

    // The tighter spacing applies to the grid alone; the push and pop must stay paired around it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    paragraph_indents_grid(app, para, detail::doc_unit(app));
    ImGui::PopStyleVar();

    // Hyphenation counts as on when the attribute is missing, unlike the optical margin, shading
    // and border flags, which count as off.
    bool hyphenate = para_panel_flag(para, "hyphenate", true);
    if (widgets::checkbox(hyphenate, tr(lang, "Hyphenate")).changed)
        para_panel_attrs(app, Object{{"hyphenate", hyphenate}});
    ImGui::SameLine();
    // Any value other than "allLines" shows as unticked, and unticking writes "none".
    bool grid = detail::member_text(&para, "gridAlign") == "allLines";
    if (widgets::checkbox(grid, tr(lang, "Align to baseline grid")).changed)
        para_panel_attrs(app, Object{{"gridAlign", grid ? "allLines" : "none"}});
    bool optical = para_panel_flag(para, "opticalMargin", false);
    if (widgets::checkbox(optical, tr(lang, "Optical Margin Alignment")).changed)
        para_panel_attrs(app, Object{{"opticalMargin", optical}});

    // A missing or unknown composer shows as the paragraph composer. No guard against clicking the
    // current choice is needed here, as nothing is derived from the old value.
    const bool single = detail::member_text(&para, "composer") == "singleLine";
    para_panel_caption(tr(lang, "Composer"));
    ImGui::SameLine();
    if (para_panel_choice("Paragraph composer", tr(lang, "Paragraph"), !single))
        para_panel_attrs(app, Object{{"composer", "paragraph"}});
    ImGui::SameLine();
    if (para_panel_choice("Single-line", tr(lang, "Single-line"), single))
        para_panel_attrs(app, Object{{"composer", "singleLine"}});

    para_panel_fill_row(app, para, true, lang);
    para_panel_fill_row(app, para, false, lang);
    // One switched-on fill is enough to show the offsets. The flags come from the frame's
    // snapshot, so ticking a box above brings this row in on a later frame.
    if (para_panel_flag(para, "shadingOn", false) || para_panel_flag(para, "borderOn", false)) {
        para_panel_caption(tr(lang, "Offsets"));
        ImGui::SameLine();
        // The border's first offset wins and the shading's is used when the border has none. An
        // edit writes both, so they agree afterwards, and unlike the weight the value has no lower
        // limit here.
        std::optional<double> offset = para_panel_first(para, "borderOffsets");
        if (!offset) offset = para_panel_first(para, "shadingOffsets");
        if (const auto outcome = para_panel_field("pbo", offset, " pt", 2, 50).show_or_clear(); outcome.set())
            para_panel_attrs(app, Object{{"borderOffsets", para_panel_sides(outcome.value)},
                                         {"shadingOffsets", para_panel_sides(outcome.value)}});
    }

    para_panel_caption(tr(lang, "Style"));
    ImGui::SameLine();
    // A missing or non-numeric counter counts as 0.
    const auto count = [&](std::string_view key) {
        const Value* found = attrs->find(key);
        return found != nullptr && found->is_number() ? found->as_u64() : 0;
    };
    const std::string style = detail::member_text(&*attrs, "paragraphStyle").value_or(std::string());
    // Overrides of either kind set the flag: 0 paragraph and 2 character overrides give true.
    para_style_picker(app, style, count("paraOverrides") + count("charOverrides") != 0, 190);
}

}  // namespace velmora_ui::panels::properties
