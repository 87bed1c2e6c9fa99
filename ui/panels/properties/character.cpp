// The Character section of the text context, with the kerning control and
// the language menu it shares with the Character panel.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Object;
using base::json::Value;
using i18n::tr;

// These strings are both the stored value and the key for translation: language_menu shows them
// through tr but writes the entry itself to the language attribute. Changing the spelling of one
// would stop it matching text that already carries the old name.
constexpr std::array<std::string_view, 32> kTextLanguages{
    "[No Language]",       "English: USA",        "English: UK",          "English: Canadian",
    "German: 2006 Reform", "German: Swiss 2006 Reform", "French",     "French: Canadian",
    "Spanish",             "Italian",             "Portuguese",           "Portuguese: Brazilian",
    "Dutch: 2005 Reform",  "Danish",              "Swedish",              "Norwegian: Bokmål",
    "Finnish",             "Polish",              "Czech",                "Hungarian",
    "Greek",               "Russian",             "Ukrainian",            "Georgian",
    "Turkish",             "Japanese",            "Chinese",              "Chinese: Simplified",
    "Chinese: Traditional", "Korean",             "Arabic",               "Hebrew",
};

// Built on the first call and then handed out by reference. The size and leading fields share it.
const std::vector<double>& character_size_presets() {
    static const std::vector<double> presets{6, 7, 8, 9, 10, 11, 12, 14, 18, 21, 24, 30, 36, 48, 60, 72};
    return presets;
}

// Wraps one attribute in the shape type.char takes: key "size" with 12 becomes {"attrs": {"size":
// 12}}. The command's result is dropped.
void run_char_attr(PanelsApp& app, std::string_view key, Value value) {
    (void)app.run("type.char", Object{{"attrs", Object{{std::string(key), std::move(value)}}}});
}

// A 19-square icon at the left of a cell.
void cell_icon(std::string_view name, float left, float top, kit::Color32 colour) {
    icons::paint(*ImGui::GetWindowDrawList(), {left, top + 1, left + 19, top + 20}, name, colour);
}

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const std::string_view> text_languages() { return kTextLanguages; }

// Gives a number just for an object of kind "manual" with a finite value: {"kind": "manual",
// "value": -20} gives -20. Another kind, a missing value, an infinity or a NaN gives nullopt,
// which kerning_display and the manual field treat as not manual.
std::optional<double> kerning_manual(const Value& kerning) {
    const auto kind = detail::member_text(kerning.is_object() ? &kerning : nullptr, "kind");
    if (kind != "manual") return std::nullopt;
    const auto value = detail::member_number(&kerning, "value");
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Returns untranslated text, because kerning_control compares it with its preset labels before
// translating. Kerning that is absent or of an unknown kind reads as "Metrics".
std::string kerning_display(const Value& kerning) {
    if (const auto manual = kerning_manual(kerning)) {
        std::array<char, 32> text{};
        // to_chars writes the shortest text that reads back as the same double, so 25.0 becomes
        // "25" and -12.5 stays "-12.5", whatever the locale. It adds no terminator, hence the
        // string is built up to the returned end.
        const auto end = std::to_chars(text.data(), text.data() + text.size(), *manual).ptr;
        return std::string(text.data(), end);
    }
    const auto kind = detail::member_text(kerning.is_object() ? &kerning : nullptr, "kind");
    if (kind == "none") return "0";
    if (kind == "optical") return "Optical";
    return "Metrics";
}

void kerning_control(PanelsApp& app, std::string_view id, const Value& kerning, float width) {
    const std::string_view lang = detail::language(app);
    const std::string display = kerning_display(kerning);
    // The caller's id scopes the popup, so several kerning controls can be on screen without
    // sharing one.
    ImGui::PushID(id.data(), id.data() + id.size());
    const widgets::Response box = widgets::dropdown_h(tr(lang, display), width, 21);
    kit::probe::item(id, display);
    if (detail::toggled_popup("kerning_popup", box.clicked)) {
        struct Preset {
            std::string_view label;
            std::string_view kind;
        };
        constexpr std::array<Preset, 3> kPresets{{{"Metrics", "metrics"}, {"Optical", "optical"}, {"0", "none"}}};
        for (const Preset& preset : kPresets) {
            // Selection goes by the shown text, not the kind, so a manual value of 0 also marks
            // the "0" entry.
            const bool selected = preset.label == display;
            if (ImGui::Selectable(std::string(tr(lang, preset.label)).c_str(), selected)) {
                run_char_attr(app, "kerning", Object{{"kind", std::string(preset.kind)}});
                ImGui::CloseCurrentPopup();
            }
            kit::probe::item(std::string(id) + ":" + std::string(preset.label), {}, selected);
        }
        ImGui::Separator();
        widgets::NumField manual;
        // Metrics, optical and none have no number of their own, so the field starts from 0 for
        // them.
        manual.value = kerning_manual(kerning).value_or(0);
        manual.step = 5;
        manual.salt = std::string(id) + "_manual";
        manual.kind = widgets::NumKind::plain("", 0);
        manual.min = -1000;
        manual.max = 10000;
        manual.width = 90;
        manual.spin = true;
        const auto outcome = manual.show_or_clear();
        // Setting a number switches the kind to manual in the same command. Unlike the presets,
        // this branch does not ask for the popup to close.
        if (outcome.set()) run_char_attr(app, "kerning", Object{{"kind", "manual"}, {"value", detail::number(outcome.value)}});
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void language_menu(PanelsApp& app, std::string_view current) {
    const std::string_view lang = detail::language(app);
    for (std::size_t i = 0; i < kTextLanguages.size(); ++i) {
        const std::string_view name = kTextLanguages[i];
        const bool selected = name == current;
        // The index serves as the id, so two entries whose translations happen to be the same
        // remain separate items.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(std::string(tr(lang, name)).c_str(), selected)) {
            run_char_attr(app, "language", std::string(name));
            ImGui::CloseCurrentPopup();
        }
        kit::probe::item(name, {}, selected);
        ImGui::PopID();
    }
}

// Returns the leading to show and whether it is automatic. Kind "points" gives the stored number
// as it is; anything else counts as automatic and is worked out from the type size. Without a size
// there is no value, but the result is still marked automatic.
LeadingShown leading_shown(const Value& chars, const Value& para) {
    const Value* leading = chars.find("leading");
    if (leading != nullptr && leading->is_object() && detail::member_text(leading, "kind") == "points")
        return {detail::member_number(leading, "value"), false};
    const auto size = detail::member_number(&chars, "size");
    if (!size) return {std::nullopt, true};
    const double factor = detail::member_number(&para, "autoLeading").value_or(1.2);
    // Rounds to hundredths: size 12 with the default factor 1.2 gives 14.4, and 9.33 gives 11.196,
    // shown as 11.2.
    return {std::round(factor * *size * 100) / 100, true};
}

// Reads the text attributes afresh on each call and draws nothing when there are none. Family and
// style come first, then a two-by-two block of number cells, then the language. Apart from the
// family, which goes through apply_font_family, edits leave through run_char_attr.
void character_section(PanelsApp& app) {
    const auto attrs = text_attrs(app);
    if (!attrs) return;
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const Value& chars = detail::member_object(*attrs, "chars");
    const Value& para = detail::member_object(*attrs, "para");
    const float w = quick_width(detail::available());

    // The family box: a search icon, a chevron and the family's name.
    const std::string family = detail::member_text(&chars, "fontFamily").value_or(std::string());
    ImGui::PushID("font_family");
    // The dropdown gets an empty label because the icon, chevron and family name are painted over
    // it below.
    const widgets::Response family_box = widgets::dropdown_h("", w, 21);
    kit::probe::item("font_family", family.empty() ? "—" : family);
    {
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        const float x = family_box.rect.min_x;
        const float y = family_box.rect.min_y;
        icons::paint(draw, {x + 3, y + 3, x + 17, y + 17}, "search", tokens.icon);
        const ImVec2 chevron[3] = {ImVec2(x + 18, y + 8.5F), ImVec2(x + 22, y + 12.5F), ImVec2(x + 26, y + 8.5F)};
        draw.AddPolyline(chevron, 3, kit::to_imgui(tokens.icon), ImDrawFlags_None, 1.0F);
        // The shown name depends on a preference and can differ from the stored one, so the popup
        // and the style lookup keep using family.
        const std::string label =
            font_shown_name(*font_menu(app), family, app.session.prefs.show_font_names_in_english);
        const kit::GalleyPtr text =
            rtl::plain(ImGui::GetCurrentContext(), label, {11.5F, kit::Family::proportional()}, tokens.text);
        if (text) kit::paint(ImGui::GetCurrentContext(), draw, *text, x + 30, y + 10.5F - text->height() / 2);
    }
    if (detail::toggled_popup("font_popup", family_box.clicked, w)) {
        if (const auto picked = font_popup_body(app, family, w)) apply_font_family(app, *picked);
        ImGui::EndPopup();
    }
    ImGui::PopID();

    // The style dropdown.
    detail::advance(1);
    const velmora_engine::DocState* state = app.session.active_doc();
    // Falls back to scope 0 when there is no active document or it has no font scope.
    const std::uint32_t scope = state != nullptr && state->font_scope ? state->font_scope->number() : 0;
    const velmora_fonts::fontdb::ScopedFonts fonts = velmora_fonts::fontdb::FontDb::global().scoped(scope);
    std::vector<std::string> styles;
    for (const auto& traits : fonts.style_traits(family)) styles.push_back(traits.name);
    const std::string style = detail::member_text(&chars, "fontStyle").value_or(std::string());
    std::optional<std::size_t> style_index;
    // The index stays empty when the family has no style of this name; the dropdown then still
    // shows the stored name, with no entry marked.
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (styles[i] == style) style_index = i;
    ImGui::PushID("font_style");
    if (const auto picked = widgets::dropdown_list(style.empty() ? "—" : style, styles, style_index, w))
        run_char_attr(app, "fontStyle", styles[*picked]);
    ImGui::PopID();

    // Size, leading, kerning and tracking, two by two.
    detail::advance(1);
    const ImVec2 block = ImGui::GetCursorScreenPos();
    // Reserves the whole block in the layout first: two rows of 21 with a gap of 5 make 47, which
    // is why cell_at steps by 26. The cells are then placed freely over it, and the cursor saved
    // in after is restored once they are done.
    ImGui::Dummy(ImVec2(detail::available(), 47));
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // Two columns with a gap of 10: a width of 210 gives cells of 100, the second starting at 110,
    // and fields of 76 after the 24 kept for the icon.
    const float c = (w - 10) / 2;
    const auto cell_at = [&](int row, int column) {
        return ImVec2(block.x + static_cast<float>(column) * (c + 10), block.y + 26.0F * static_cast<float>(row));
    };
    // Keeps the width positive in a narrow panel, where c - 24 could drop to zero or below.
    const float field_width = std::max(c - 24, 1.0F);
    {
        const ImVec2 at = cell_at(0, 0);
        cell_icon("font-size", at.x, at.y, tokens.icon);
        ImGui::SetCursorScreenPos(ImVec2(at.x + 24, at.y));
        widgets::NumField size;
        size.value = detail::member_number(&chars, "size");
        size.salt = "csize";
        size.presets = character_size_presets();
        size.kind = widgets::NumKind::plain(" pt", 2);
        size.min = 0.1;
        size.max = 1296;
        size.width = field_width;
        size.spin = true;
        if (const auto outcome = size.show_or_clear(); outcome.set())
            run_char_attr(app, "size", detail::number(outcome.value));
    }
    {
        const ImVec2 at = cell_at(0, 1);
        cell_icon("leading", at.x, at.y, tokens.icon);
        ImGui::SetCursorScreenPos(ImVec2(at.x + 24, at.y));
        const LeadingShown shown = leading_shown(chars, para);
        widgets::NumField leading;
        leading.value = shown.value;
        // Automatic and fixed leading use different salts, so the field changes identity when the
        // mode changes.
        leading.salt = shown.automatic ? "cleadauto" : "clead";
        leading.presets = character_size_presets();
        leading.kind = widgets::NumKind::plain(" pt", 2);
        leading.min = 0;
        leading.max = 5000;
        leading.width = field_width;
        leading.spin = true;
        leading.parenthesized = shown.automatic;
        // Entering a number replaces automatic leading with a fixed one: the kind sent is
        // "points", which leading_shown then reports as not automatic.
        if (const auto outcome = leading.show_or_clear(); outcome.set())
            run_char_attr(app, "leading", Object{{"kind", "points"}, {"value", detail::number(outcome.value)}});
    }
    {
        const ImVec2 at = cell_at(1, 0);
        cell_icon("kerning", at.x, at.y, tokens.icon);
        ImGui::SetCursorScreenPos(ImVec2(at.x + 24, at.y));
        const Value* kerning = chars.find("kerning");
        // Without a kerning attribute the control receives an empty Value.
        kerning_control(app, "ckern", kerning != nullptr ? *kerning : Value(), field_width);
    }
    {
        const ImVec2 at = cell_at(1, 1);
        cell_icon("tracking", at.x, at.y, tokens.icon);
        ImGui::SetCursorScreenPos(ImVec2(at.x + 24, at.y));
        widgets::NumField tracking;
        tracking.value = detail::member_number(&chars, "tracking");
        tracking.step = 5;
        tracking.salt = "ctrack";
        tracking.presets = {-100, -75, -50, -25, -10, -5, 0, 5, 10, 25, 50, 75, 100, 200};
        tracking.kind = widgets::NumKind::plain("", 0);
        tracking.min = -1000;
        tracking.max = 10000;
        tracking.width = field_width;
        tracking.spin = true;
        if (const auto outcome = tracking.show_or_clear(); outcome.set())
            run_char_attr(app, "tracking", detail::number(outcome.value));
    }
    ImGui::SetCursorScreenPos(after);

    // The language dropdown.
    detail::advance(1);
    // Text without a language attribute is shown as "English: USA"; nothing is written until an
    // entry is picked.
    const std::string language = detail::member_text(&chars, "language").value_or("English: USA");
    ImGui::PushID("language");
    const widgets::Response box = widgets::dropdown_h(tr(lang, language), w, 21);
    kit::probe::item("language", language);
    if (box.hovered) {
        kit::probe::tooltip(tr(lang, "Language"));
        ImGui::SetTooltip("%s", std::string(tr(lang, "Language")).c_str());
    }
    if (detail::toggled_popup("language_popup", box.clicked, w)) {
        // A child of fixed height lets the long list scroll inside the popup. ImGui wants EndChild
        // whatever BeginChild returns, so the result is not tested.
        ImGui::BeginChild("language_scroll", ImVec2(w, 320));
        language_menu(app, language);
        ImGui::EndChild();
        ImGui::EndPopup();
    }
    ImGui::PopID();
    if (widgets::more_options(lang).clicked) show_panel(app, "character");
}

}  // namespace velmora_ui::panels::properties
