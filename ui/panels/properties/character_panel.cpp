// The Character panel: every character setting at the text selection (font,
// variable axes, language, digits, metrics, colour, style toggles and the
// underline and strikethrough options), each edit sent at once.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/properties/panel_rows.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Object;
using base::json::Value;
using i18n::tr;

// The value is what the document's "digits" attribute holds and what a pick sends back. The label
// is English text that goes through tr before it is drawn.
struct DigitEntry {
    std::string_view value;
    std::string_view label;
};
// The Digits combo lists its rows in this order, and digits_label searches the same table, so the
// closed combo and its list stay in step when an entry is added.
constexpr std::array<DigitEntry, 5> kCharPanelDigits{{
    {"default", "Default"},
    {"arabic", "Arabic"},
    {"hindi", "Hindi"},
    {"farsi", "Farsi"},
    {"native", "Native"},
}};

// Wraps a single attribute in a type.char command, so a control sends its own key and leaves the
// others out of the message. The key is copied, so a view of a temporary string may be passed. The
// command's result is dropped; the controls pick up the outcome when the panel next reads the
// attributes.
void char_panel_attr(PanelsApp& app, std::string_view key, Value value) {
    (void)app.run("type.char", Object{{"attrs", Object{{std::string(key), std::move(value)}}}});
}

// The probe call follows the label directly because it is given no position and describes the item
// just submitted.
void char_panel_caption(std::string_view text) {
    rtl::label(text);
    kit::probe::item(text);
}

// Sets up a field but does not draw it; the caller does that with show_or_clear. The free width is
// measured at the cursor during this call, so the cursor must already be in the column the field
// will occupy. Asking for 60 with 42 left gives 42, and with nothing left gives 1.
widgets::NumField char_panel_field(std::string_view id, std::optional<double> value, std::string suffix,
                                   float width) {
    widgets::NumField field;
    field.value = value;
    field.salt = std::string(id);
    // Two decimals is the default here. A caller may replace the kind before showing the field, as
    // Tracking does.
    field.kind = widgets::NumKind::plain(std::move(suffix), 2);
    // No wider than its grid column, where the panel is narrow.
    field.width = std::max(std::min(width, ImGui::GetContentRegionAvail().x), 1.0F);
    return field;
}

// A style toggle: a small selectable button with a tooltip.
bool char_panel_toggle(std::string_view id, std::string_view text, bool selected, const std::string& tooltip) {
    // ImGui takes the item's identity from its label, so the pushed id keeps a short label such as
    // "B" from clashing with the same text elsewhere in the window.
    ImGui::PushID(std::string(id).c_str());
    const ImVec2 size = ImGui::CalcTextSize(std::string(text).c_str());
    // The explicit width matters: a Selectable of width zero stretches over the rest of the row,
    // which would leave no room for the next toggle placed with SameLine.
    const bool clicked =
        ImGui::Selectable(std::string(text).c_str(), selected, ImGuiSelectableFlags_None, ImVec2(size.x + 6, 0));
    ImGui::PopID();
    kit::probe::item(id, text, selected);
    widgets::panel_focus::item(id);
    // The hover test refers to the last submitted item, so no other widget may come between the
    // Selectable and this line.
    if (ImGui::IsItemHovered()) {
        kit::probe::tooltip(tooltip);
        ImGui::SetTooltip("%s", tooltip.c_str());
    }
    // Reports the click and leaves the state alone; the caller works out the opposite state and
    // sends it.
    return clicked;
}

// With the label "Bold" and a shortcut text of Ctrl+B the result is "Bold (Ctrl+B)"; a command
// without a shortcut gives the translated label by itself.
std::string char_panel_tip(const PanelsApp& app, std::string_view lang, std::string_view label,
                           std::string_view command) {
    if (const auto shortcut = menus::shortcut_of(app.ui, command))
        return fmt::format("{} ({})", tr(lang, label), menus::shortcut_text(*shortcut));
    return std::string(tr(lang, label));
}

// The columns of a grid of captioned fields: each caption as wide as it is, the fields sharing the rest.
void char_panel_grid_columns() {
    // ImGui wants the columns declared after BeginTable and before the first row. Their order must
    // match the way both grids fill their cells: caption, field, caption, field.
    ImGui::TableSetupColumn("##caption1", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##field1", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##caption2", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##field2", ImGuiTableColumnFlags_WidthStretch);
}

// Size, leading, kerning, tracking and baseline shift.
void character_grid(PanelsApp& app, const Value& chars, const Value& para, std::string_view lang) {
    // EndTable may be called only after BeginTable returned true, so a clipped table has to leave
    // here.
    if (!ImGui::BeginTable("chargrid", 4)) return;
    char_panel_grid_columns();
    // Steps over two cells and leaves the cursor in the field's cell. It must run before the field
    // is built, since the field's width is measured from where the cursor stands.
    const auto caption = [&](std::string_view text) {
        ImGui::TableNextColumn();
        char_panel_caption(tr(lang, text));
        ImGui::TableNextColumn();
    };
    ImGui::TableNextRow();
    caption("Size");
    // The optional number is handed on as it is, so a selection without a size gives a field
    // without a value rather than one showing 0.
    if (const auto outcome = char_panel_field("pcs", detail::member_number(&chars, "size"), " pt", 60).show_or_clear();
        outcome.set())
        char_panel_attr(app, "size", detail::number(outcome.value));
    caption("Leading");
    // The leading depends on the paragraph as well as the characters, which is why this grid takes
    // both objects.
    const LeadingShown shown = leading_shown(chars, para);
    const std::string leading_suffix = shown.automatic ? std::string(tr(lang, " (auto)")) : std::string(" pt");
    // An edit is sent as a fixed leading even if the value shown was automatic. With "14.4 (auto)"
    // on display, entering 16 sends the kind "points" with the value 16.
    if (const auto outcome = char_panel_field("pcl", shown.value, leading_suffix, 70).show_or_clear(); outcome.set())
        char_panel_attr(app, "leading", Object{{"kind", "points"}, {"value", detail::number(outcome.value)}});
    ImGui::TableNextRow();
    caption("Kerning");
    // When there is no kerning member an empty Value stands in, so the control is still drawn. It
    // receives the app and the width limit directly because it does not go through
    // char_panel_field.
    const Value* kerning = chars.find("kerning");
    kerning_control(app, "pck", kerning != nullptr ? *kerning : Value(), std::min(60.0F, ImGui::GetContentRegionAvail().x));
    caption("Tracking");
    auto tracking = char_panel_field("pct", detail::member_number(&chars, "tracking"), "", 70);
    // Tracking is shown in whole numbers without a unit, so the two-decimal kind is replaced
    // before the field is drawn.
    tracking.kind = widgets::NumKind::plain("", 0);
    if (const auto outcome = tracking.show_or_clear(); outcome.set())
        char_panel_attr(app, "tracking", detail::number(outcome.value));
    ImGui::TableNextRow();
    caption("Baseline");
    if (const auto outcome =
            char_panel_field("pcb", detail::member_number(&chars, "baselineShift"), " pt", 70).show_or_clear();
        outcome.set())
        char_panel_attr(app, "baselineShift", detail::number(outcome.value));
    ImGui::EndTable();
}

// The weight and offset of an underline or a strikethrough.
void line_options_grid(PanelsApp& app, const Value& chars, std::string_view prefix, double size,
                       double default_offset, std::string_view lang) {
    // Both option grids can be open at once and both name their table "opts"; without this scope
    // ImGui would take them for the same table.
    ImGui::PushID(std::string(prefix).c_str());
    if (ImGui::BeginTable("opts", 4)) {
        char_panel_grid_columns();
        ImGui::TableNextRow();
        // The prefix must be spelt as in the document's attributes: "underline" yields
        // "underlineWeight" and "underlineOffset".
        const std::string weight_key = std::string(prefix) + "Weight";
        const std::string offset_key = std::string(prefix) + "Offset";
        ImGui::TableNextColumn();
        char_panel_caption(tr(lang, "Weight"));
        ImGui::TableNextColumn();
        // A missing weight is shown as one fourteenth of the text size, about 0.86 pt at 12 pt.
        // This is for display and is not written to the document until the field is edited.
        const double weight = detail::member_number(&chars, weight_key).value_or(size / 14);
        // A negative weight is raised to zero, so -2 is sent as 0. NaN is passed on unchanged
        // instead of being turned into a number.
        if (const auto outcome = char_panel_field(std::string(prefix) + "w", weight, " pt", 60).show_or_clear();
            outcome.set())
            char_panel_attr(app, weight_key,
                            detail::number(std::isnan(outcome.value) ? outcome.value : std::max(outcome.value, 0.0)));
        ImGui::TableNextColumn();
        char_panel_caption(tr(lang, "Offset"));
        ImGui::TableNextColumn();
        // The fallback is the offset worked out by the caller from the text size. An edited offset
        // is sent without a lower limit, so negative values go through.
        const double offset = detail::member_number(&chars, offset_key).value_or(default_offset);
        if (const auto outcome = char_panel_field(std::string(prefix) + "o", offset, " pt", 60).show_or_clear();
            outcome.set())
            char_panel_attr(app, offset_key, detail::number(outcome.value));
        ImGui::EndTable();
    }
    // The pop stands outside the table's condition because the push happened whether or not the
    // table was drawn.
    ImGui::PopID();
}

}  // namespace

// A value not found in the table reads as "Default", so the combo has a label for it. The views
// refer to string literals and stay valid after the call.
std::string_view digits_label(std::string_view digits) {
    for (const DigitEntry& entry : kCharPanelDigits)
        if (entry.value == digits) return entry.label;
    return "Default";
}

// Appends the axis values to the base style in braces. A base of "Regular" with wght 399.6 and
// wdth 100 becomes "Regular {wght:400,wdth:100}", in the order given. Fractions are lost, in line
// with the sliders, which display whole numbers.
std::string variable_style_name(std::string_view style, std::span<const std::pair<std::string, float>> values) {
    std::string out(velmora_fonts::fontdb::base_style(style));
    out += " {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        // Rounding -0.3 gives negative zero, which would print as "-0"; testing against 0 replaces
        // it with a plain zero.
        const double rounded = std::round(static_cast<double>(values[i].second));
        out += fmt::format("{}:{}", values[i].first, rounded == 0 ? 0.0 : rounded);
    }
    out += '}';
    return out;
}

// The attributes are read once at the top and the controls work from those copies and references.
// An edit sent halfway down therefore does not change what the rest of this frame shows; the next
// frame reads the new state.
void character_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const auto attrs = panel_text_attrs(app, lang);
    // Leaving before anything is pushed keeps ImGui's style and ID stacks balanced.
    if (!attrs) return;
    // These are references, so attrs has to stay in scope for as long as chars and para are used,
    // down to the option sections at the end.
    const Value& chars = detail::member_object(*attrs, "chars");
    const Value& para = detail::member_object(*attrs, "para");
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());

    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_strong));
    ImGui::TextUnformatted(std::string(tr(lang, "Character")).c_str());
    ImGui::PopStyleColor();

    // Absent names become empty strings. An empty family skips the axis sliders below.
    const std::string family = detail::member_text(&chars, "fontFamily").value_or(std::string());
    const std::string style = detail::member_text(&chars, "fontStyle").value_or(std::string());
    if (const auto picked = font_combo(app, "font_family", family, 220)) apply_font_family(app, *picked);
    font_style_picker(app, family, style, 220);

    const velmora_engine::DocState* state = app.session.active_doc();
    // Scope 0 is used when there is no active document or it has no font scope of its own. The
    // same scoped fonts serve the axis lookup and the bold and italic state further down.
    const std::uint32_t scope = state != nullptr && state->font_scope ? state->font_scope->number() : 0;
    const velmora_fonts::fontdb::ScopedFonts fonts = velmora_fonts::fontdb::FontDb::global().scoped(scope);

    // The axes of a variable font, one slider each.
    if (!family.empty()) {
        const auto axes = fonts.axes(family, style);
        if (!axes.empty()) {
            const auto face = fonts.face(family, style);
            std::vector<std::pair<std::string, float>> values;
            // Builds one value per axis in the same order as axes, so that one index serves both
            // lists in the slider loop. An axis starts at its default and takes the face's own
            // setting if there is one.
            for (const auto& axis : axes) {
                float value = axis.default_value;
                // The face stores its variations under packed four-character tags, so a tag of
                // another length is not converted and that axis keeps its default.
                if (face && axis.tag.size() == 4) {
                    const auto tag = velmora_fonts::sfnt::tag(axis.tag);
                    for (const auto& variation : face->variations)
                        if (variation.tag == tag) value = variation.value;
                }
                values.emplace_back(axis.tag, value);
            }
            char_panel_caption(tr(lang, "Variable Font"));
            // Gathers changes across the sliders so that at most one command is sent, after the
            // table is closed.
            bool changed = false;
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
            if (ImGui::BeginTable("vf_axes", 2)) {
                for (std::size_t i = 0; i < axes.size(); ++i) {
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    char_panel_caption(axes[i].name);
                    ImGui::TableNextColumn();
                    ImGui::PushID(axes[i].tag.c_str());
                    // The slider writes straight into values. That list is rebuilt on each draw,
                    // so a change has to be sent in the same frame or it would be lost; a drag
                    // sends a new style as it moves.
                    if (ImGui::SliderFloat("##axis", &values[i].second, axes[i].minimum, axes[i].maximum, "%.0f"))
                        changed = true;
                    ImGui::PopID();
                    kit::probe::item("axis:" + axes[i].tag);
                    widgets::panel_focus::item("axis:" + axes[i].tag);
                }
                ImGui::EndTable();
            }
            ImGui::PopStyleVar();
            // The style name carries all the axes, including those that were not touched, so
            // moving the weight does not drop the current width.
            if (changed) char_panel_attr(app, "fontStyle", variable_style_name(style, values));
        }
    }

    // Language.
    const std::string language = detail::member_text(&chars, "language").value_or("English: USA");
    char_panel_caption(tr(lang, "Language"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    // The combo shows the translated language name, while the probe and the menu are given the
    // untranslated one that the document stores.
    const bool language_open = ImGui::BeginCombo("##char_language", std::string(tr(lang, language)).c_str());
    kit::probe::item("char_language", language);
    widgets::panel_focus::item("char_language");
    if (language_open) {
        language_menu(app, language);
        ImGui::EndCombo();
    }

    // Digits, for right-to-left text or shapes other than the default.
    const std::string digits = detail::member_text(&chars, "digits").value_or("default");
    // A shape other than the default keeps the row visible in left-to-right text too, so that
    // Hindi digits, say, can still be set back there.
    if (digits != "default" || detail::member_text(&para, "direction") == "rightToLeft") {
        char_panel_caption(tr(lang, "Digits"));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(120);
        const std::string shown(tr(lang, digits_label(digits)));
        const bool open = ImGui::BeginCombo("##char_digits", shown.c_str());
        kit::probe::item("char_digits", shown);
        widgets::panel_focus::item("char_digits");
        if (open) {
            for (const DigitEntry& entry : kCharPanelDigits) {
                const bool selected = entry.value == digits;
                if (ImGui::Selectable(std::string(tr(lang, entry.label)).c_str(), selected))
                    char_panel_attr(app, "digits", std::string(entry.value));
                kit::probe::item("digits:" + std::string(entry.value), entry.label, selected);
            }
            ImGui::EndCombo();
        }
    }

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    character_grid(app, chars, para, lang);
    ImGui::PopStyleVar();

    // Text colour.
    const std::optional<std::string> fill = detail::member_text(&chars, "fill");
    char_panel_caption(tr(lang, "Color"));
    ImGui::SameLine();
    swatch_picker(app, "tfill", fill, SwatchPick::text("fill"));
    ImGui::SameLine();
    rtl::label(i18n::builtin_name(lang, fill.value_or(std::string())));

    // Style toggles.
    const auto [italic, weight] = fonts.traits_of(family, style);
    // A missing key or one that is not a boolean counts as off, so the first click on such a
    // toggle sends true.
    const auto flag = [&](std::string_view key) {
        const Value* found = chars.find(key);
        return found != nullptr && found->is_bool() && found->as_bool();
    };
    // Only "allCaps" lights the toggle. With another capitalization in force, a click replaces it
    // with "allCaps", and a second click goes to "normal". Superscript treats the position
    // attribute in the same way.
    const bool all_caps = detail::member_text(&chars, "capitalization") == "allCaps";
    const bool superscript = detail::member_text(&chars, "position") == "superscript";
    const bool underline = flag("underline");
    const bool strikethrough = flag("strikethrough");
    // The threshold of 650 leaves a weight of 600 unlit and lights 700.
    if (char_panel_toggle("B", "B", weight >= 650, char_panel_tip(app, lang, "Bold", "type.bold")))
        (void)app.run("type.bold", Object{});
    ImGui::SameLine();
    if (char_panel_toggle("I", "I", italic, char_panel_tip(app, lang, "Italic", "type.italic")))
        (void)app.run("type.italic", Object{});
    ImGui::SameLine();
    if (char_panel_toggle("TT", "TT", all_caps, std::string(tr(lang, "All Caps"))))
        char_panel_attr(app, "capitalization", all_caps ? "normal" : "allCaps");
    ImGui::SameLine();
    if (char_panel_toggle("U", "U", underline, std::string(tr(lang, "Underline"))))
        char_panel_attr(app, "underline", !underline);
    ImGui::SameLine();
    if (char_panel_toggle("S", "S", strikethrough, std::string(tr(lang, "Strikethrough"))))
        char_panel_attr(app, "strikethrough", !strikethrough);
    ImGui::SameLine();
    if (char_panel_toggle("T¹", "T¹", superscript, std::string(tr(lang, "Superscript"))))
        char_panel_attr(app, "position", superscript ? "normal" : "superscript");
    ImGui::SameLine();
    const std::string open_type(tr(lang, "OpenType"));
    if (ImGui::Button(open_type.c_str())) show_typography_panel(app);
    kit::probe::item("OpenType");
    widgets::panel_focus::item("OpenType");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(tr(lang, "Show the Typography panel")).c_str());

    // Underline and strikethrough options.
    const double size = detail::member_number(&chars, "size").value_or(12);
    // The factor scales the fallback offset with the text: at 12 pt the underline gets 1.44 pt and
    // the strikethrough 3.6 pt. The colour row sits outside the grid's spacing and is drawn only
    // while the header is open.
    const auto line_options = [&](std::string_view title, std::string_view key, double factor) {
        const std::string shown(tr(lang, title));
        const bool open = ImGui::CollapsingHeader(shown.c_str());
        kit::probe::item(title);
        if (!open) return;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
        line_options_grid(app, chars, key, size, size * factor, lang);
        ImGui::PopStyleVar();
        line_color_row(app, chars, key);
    };
    // These use the states read before the toggles were drawn, so an options section appears on
    // the frame after its toggle takes effect.
    if (underline) line_options("Underline Options", "underline", 0.12);
    if (strikethrough) line_options("Strikethrough Options", "strikethrough", 0.3);
}

}  // namespace velmora_ui::panels::properties
