/*
 * Draws the character sections of the style dialogs with Dear ImGui, rebuilt from the dialog's
 * fields on each call. A control reads its setting through `CharFields::get`, draws it, and calls
 * `CharFields::set` only after a click, a key step or a committed entry, so an untouched setting
 * is never written. In sparse groups a null means unset, and the menus lead with a blank row that
 * stores it. The combos drawn here follow one order: `focus_stop`, `BeginCombo`,
 * `combo_stop_drawn`, then either a key step while closed or the list rows while open.
 */
#include "ui/dialogs/style/char_sections.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <optional>

#include "base/utf8.hpp"
#include "doc/attrs/otf.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/style/char_widgets.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/font_names.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// Needs an open two-column table. It starts a row, puts the translated label in the first cell and
// leaves the cursor in the second, so whatever is drawn next becomes the row's control.
void char_grid_label(std::string_view language, std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, label));
    ImGui::TableNextColumn();
}

// Null and other non-text values come back as empty text, which the callers show as a blank and
// treat as no choice.
std::string shown_text(const Value& value) { return value.is_string() ? value.as_string() : std::string(); }

// The families of the font menus, in their order, from the list they keep
// until the fonts change.
void font_family_combo(DialogsApp& app, Dialog& dialog, const CharFields& group, const std::string& family) {
    // `families` below is a reference into what `model` holds, so `model` has to stay a named
    // local for the whole function.
    const panels::FontMenuModel model = app.font_menu();
    const std::vector<velmora_fonts::group::FamilyInfo>& families = *model;
    const bool english = app.session.prefs.show_font_names_in_english;
    // Starts as the stored name, so a family that is not in the list still shows under that name
    // instead of as a blank.
    std::string closed = family;
    for (const auto& info : families)
        if (info.family == family) {
            closed = panels::font_display_name(info, english);
            break;
        }
    ImGui::SetNextItemWidth(200);
    // Only the height is limited, to 440; `FLT_MAX` leaves the width free for long family names.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 440));
    (void)focus_stop(dialog, "c.fontFamily");
    const bool open = ImGui::BeginCombo("##psfam", closed.c_str());
    const int step = combo_stop_drawn(dialog, "c.fontFamily", open);
    if (!open) {
        // Up and Down go to the family before or after the one shown.
        std::optional<std::size_t> index;
        // `index` stays empty when the stored family is not in the list, and `stepped_choice` gets
        // it in that form.
        for (std::size_t i = 0; i < families.size(); ++i)
            if (families[i].family == family) index = i;
        if (const auto next = stepped_choice(index, families.size(), step))
            CharFields::set(dialog, "fontFamily", Value(families[*next].family));
        // `EndCombo` may be called only when `BeginCombo` returned true, so the closed case has to
        // leave before it.
        return;
    }
    // ImGui hides everything from "##" on, so this row looks blank while still having an id of its
    // own. It stores null, which unsets the family, and is offered only in sparse groups.
    if (group.sparse && ImGui::Selectable(" ##unset", family.empty())) CharFields::set(dialog, "fontFamily", Value());
    for (std::size_t i = 0; i < families.size(); ++i) {
        // Two families can have the same display name; the index keeps their ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));
        const std::string& shown = panels::font_display_name(families[i], english);
        // The row shows the display name, but the comparison and the stored value use `family`, so
        // switching the English names preference does not alter what is stored.
        if (ImGui::Selectable(shown.c_str(), families[i].family == family))
            CharFields::set(dialog, "fontFamily", Value(families[i].family));
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// The control has two forms. A sparse group with no family has no family to list styles for, so
// the style is typed as free text; otherwise it is a combo of the styles that `fonts` reports for
// the family.
void font_style_control(Dialog& dialog, const CharFields& group, const velmora_fonts::fontdb::ScopedFonts& fonts,
                        const std::string& family) {
    std::string style = shown_text(group.get(dialog, "fontStyle"));
    if (group.sparse && family.empty()) {
        if (text_stop(dialog, "c.fontStyle", style, 200)) {
            // White space alone counts as no style and stores null. Other text is stored as typed,
            // with its outer spaces: "  " gives null, while " Bold" keeps its leading space.
            const bool blank = base::utf8::trim_white_space(style).empty();
            CharFields::set(dialog, "fontStyle", blank ? Value() : Value(style));
        }
        return;
    }
    // Looked up from the current family on each call, so the list follows a change of family. The
    // stored style itself is left alone, even when the new family has no style of that name.
    const auto styles = fonts.style_traits(family);
    ImGui::SetNextItemWidth(200);
    (void)focus_stop(dialog, "c.fontStyle");
    const bool open = ImGui::BeginCombo("##pssty", style.c_str());
    const int step = combo_stop_drawn(dialog, "c.fontStyle", open);
    if (!open) {
        // A style the family lacks leaves `index` empty; the closed combo still shows its name.
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < styles.size(); ++i)
            if (styles[i].name == style) index = i;
        if (const auto next = stepped_choice(index, styles.size(), step))
            CharFields::set(dialog, "fontStyle", Value(styles[*next].name));
        return;
    }
    // The blank row stores null, so the style can be unset while the family stays chosen.
    if (group.sparse && ImGui::Selectable(" ##unset", style.empty())) CharFields::set(dialog, "fontStyle", Value());
    for (std::size_t i = 0; i < styles.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(styles[i].name.c_str(), styles[i].name == style))
            CharFields::set(dialog, "fontStyle", Value(styles[i].name));
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// Leading is stored as an object, not a bare number: typing 14 stores {"kind": "points", "value":
// 14}. An object of another kind, or anything that is not an object, leaves `points` empty and the
// field blank.
void leading_entry(Dialog& dialog, const CharFields& group) {
    const Value shown = group.get(dialog, "leading");
    std::optional<double> points;
    if (const Value* kind = shown.is_object() ? shown.find("kind") : nullptr;
        kind != nullptr && kind->is_string() && kind->as_string() == "points")
        if (const Value* value = shown.find("value"); value != nullptr && value->is_number()) points = value->as_f64();
    widgets::NumField field{.value = points,
                            .salt = "pslead",
                            .kind = widgets::NumKind::plain(" pt", 2),
                            .min = 0,
                            .max = 5000,
                            .width = 80};
    // An entry that is set replaces the whole object, whatever its kind was. One that is cleared
    // stores null in a sparse group; in a dense group it is ignored, and the old leading stays.
    const auto outcome = num_stop(dialog, "c.leading", field);
    if (outcome.set())
        CharFields::set(dialog, "leading", Value(Object{{"kind", Value("points")}, {"value", Value(outcome.value)}}));
    else if (outcome.cleared() && group.sparse)
        CharFields::set(dialog, "leading", Value());
}

}  // namespace

void basic_character_formats(DialogsApp& app, Dialog& dialog, const CharFields& group) {
    const std::string_view language = app.ui.language;
    const velmora_engine::DocState* state = app.session.active_doc();
    // Scope 0 is used when no document is active or the active one has no font scope. The scope
    // decides which fonts the style list below is drawn from.
    const std::uint32_t scope = state != nullptr && state->font_scope ? state->font_scope->number() : 0;
    const velmora_fonts::fontdb::ScopedFonts fonts = velmora_fonts::fontdb::FontDb::global().scoped(scope);
    const std::string family = shown_text(group.get(dialog, "fontFamily"));

    // The tables are static so that their `Value` objects are built once rather than on every
    // frame. `char_choice` compares whole values, so a kerning object that equals none of these
    // shows as a blank. The labels are English keys, translated when drawn.
    static const CharChoice kKerning[] = {{Value(Object{{"kind", Value("metrics")}}), "Metrics"},
                                          {Value(Object{{"kind", Value("optical")}}), "Optical"},
                                          {Value(Object{{"kind", Value("none")}}), "0"}};
    static const CharChoice kCase[] = {{Value("normal"), "Normal"},
                                       {Value("allCaps"), "All Caps"},
                                       {Value("smallCaps"), "Small Caps"},
                                       {Value("openTypeAllSmallCaps"), "OpenType All Small Caps"}};
    static const CharChoice kPosition[] = {{Value("normal"), "Normal"},
                                           {Value("superscript"), "Superscript"},
                                           {Value("subscript"), "Subscript"},
                                           {Value("otSuperscript"), "OpenType Superscript"},
                                           {Value("otSubscript"), "OpenType Subscript"},
                                           {Value("otNumerator"), "OpenType Numerator"},
                                           {Value("otDenominator"), "OpenType Denominator"}};

    // The style variable is pushed before `BeginTable` and popped after the `if`, so the stack
    // stays balanced when the table is not drawn. `EndTable`, in contrast, belongs only inside the
    // branch.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("psc", 2, ImGuiTableFlags_SizingFixedFit)) {
        char_grid_label(language, "Font Family:");
        font_family_combo(app, dialog, group, family);
        char_grid_label(language, "Font Style:");
        font_style_control(dialog, group, fonts, family);
        char_grid_label(language, "Size:");
        // The scale of 1 stores points exactly as shown; the limits are 0.1 to 1296.
        char_number(dialog, group, "size", " pt", 1, 0.1, 1296);
        char_grid_label(language, "Leading:");
        leading_entry(dialog, group);
        char_grid_label(language, "Kerning:");
        char_choice(language, dialog, group, "kerning", kKerning);
        char_grid_label(language, "Tracking:");
        char_number(dialog, group, "tracking", "", 1, -1000, 10000);
        char_grid_label(language, "Case:");
        char_choice(language, dialog, group, "capitalization", kCase);
        char_grid_label(language, "Position:");
        char_choice(language, dialog, group, "position", kPosition);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 2));
    if (ImGui::BeginTable("pscb", 2, ImGuiTableFlags_SizingFixedFit)) {
        // The order here is the layout order, filled row by row: Underline and Ligatures share the
        // first row, Strikethrough and No Break the second.
        constexpr std::pair<std::string_view, std::string_view> kSwitches[] = {
            {"underline", "Underline"}, {"ligatures", "Ligatures"}, {"strikethrough", "Strikethrough"},
            {"noBreak", "No Break"}};
        for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
            // Each even index opens a row, which gives two switches to a row; an odd count would
            // just leave the last cell empty.
            if (i % 2 == 0) ImGui::TableNextRow();
            ImGui::TableNextColumn();
            char_check(dialog, group, kSwitches[i].first, i18n::tr(language, kSwitches[i].second));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void advanced_character_formats(std::string_view language, Dialog& dialog, const CharFields& group) {
    // Each name serves as the stored value and as the label to translate. Changing a spelling here
    // would stop settings stored under the old one from matching, and they would show as a blank.
    constexpr std::string_view kLanguages[] = {
        "[No Language]", "English: USA", "English: UK", "English: Canadian", "German: 2006 Reform",
        "German: Swiss 2006 Reform", "French", "French: Canadian", "Spanish", "Italian", "Portuguese",
        "Portuguese: Brazilian", "Dutch: 2005 Reform", "Danish", "Swedish", "Norwegian: Bokmål", "Finnish", "Polish",
        "Czech", "Hungarian", "Greek", "Russian", "Ukrainian", "Georgian", "Turkish", "Japanese", "Chinese",
        "Chinese: Simplified", "Chinese: Traditional", "Korean", "Arabic", "Hebrew"};
    std::vector<CharChoice> languages;
    // The `Value` gets its own string, while the label is a view of the literal, which lives as
    // long as the program.
    for (std::string_view name : kLanguages) languages.push_back({Value(std::string(name)), name});
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("csa", 2, ImGuiTableFlags_SizingFixedFit)) {
        char_grid_label(language, "Horizontal Scale:");
        // Stored as a fraction and shown as a percentage: typing 150 stores 1.5. The limits are in
        // shown units, so 1 to 1000 percent means 0.01 to 10 stored.
        char_number(dialog, group, "hScale", "%", 100, 1, 1000);
        char_grid_label(language, "Vertical Scale:");
        char_number(dialog, group, "vScale", "%", 100, 1, 1000);
        char_grid_label(language, "Baseline Shift:");
        char_number(dialog, group, "baselineShift", " pt", 1, -5000, 5000);
        char_grid_label(language, "Skew:");
        // Shown and stored in the same unit, with no scaling, and kept between -85 and 85.
        char_number(dialog, group, "skew", "°", 1, -85, 85);
        char_grid_label(language, "Language:");
        char_choice(language, dialog, group, "language", languages);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// With "Red" shown, a click on "Red" gives null in a sparse group and "Red" again in a dense one;
// a click on "Blue" gives "Blue" in both.
Value clicked_swatch(std::string_view clicked, const Value& shown, bool sparse) {
    if (sparse && shown.is_string() && shown.as_string() == clicked) return Value();
    return Value(std::string(clicked));
}

// Edits either the fill or the stroke color, as the dialog field "colorTarget" says. That field is
// state of the dialog rather than a character setting, so it is written with `set_field` and not
// through `CharFields`.
void character_color(DialogsApp& app, Dialog& dialog, const CharFields& group) {
    const std::string_view language = app.ui.language;
    const Value* target = dialog.fields.find("colorTarget");
    // A missing field or any value other than "stroke" means fill, so the section opens on the
    // fill without setting up the field first.
    const bool stroke = target != nullptr && target->is_string() && target->as_string() == "stroke";
    const std::string_view key = stroke ? "stroke" : "fill";
    // A click changes only the field. `stroke` and `key` were settled above, so the rest of this
    // call still draws the old target and the next call draws the new one.
    if (selectable_stop(dialog, "colorTarget.fill", std::string(i18n::tr(language, "Fill")), !stroke, 80))
        dialog.set_field("colorTarget", Value("fill"));
    ImGui::SameLine();
    if (selectable_stop(dialog, "colorTarget.stroke", std::string(i18n::tr(language, "Stroke")), stroke, 80))
        dialog.set_field("colorTarget", Value("stroke"));
    const Value shown = group.get(dialog, key);
    const std::string shown_name = shown_text(shown);
    const velmora_engine::DocState* state = app.session.active_doc();
    const std::string list_stop = "c." + std::string(key);
    ImGui::PushID("cscolor");
    // The key is part of the id, so the fill list and the stroke list are separate child windows
    // to ImGui, each with its own scroll position.
    ImGui::PushID(key.data(), key.data() + key.size());
    // The swatch list is one stop; Up and Down choose the swatch above or below the one shown.
    (void)focus_stop(dialog, list_stop);
    const bool listed = ImGui::BeginChild("list", ImVec2(0, 220), false);
    if (listed) {
        // Without an active document the list box is drawn empty, and the controls below it still
        // work.
        if (state != nullptr) {
            const auto& doc = *state->doc;
            const std::vector<velmora_color::swatch::Swatch>& swatches = *doc.swatches;
            std::optional<std::size_t> keyed;
            // The keys are handled before the rows are drawn, since the clipper skips rows out of
            // view and the swatch to step to may be one of them.
            if (const int step = focus_arrows(dialog, list_stop, ImGuiKey_UpArrow, ImGuiKey_DownArrow); step != 0) {
                std::optional<std::size_t> index;
                for (std::size_t i = 0; i < swatches.size(); ++i)
                    if (swatches[i].name == shown_name) index = i;
                keyed = stepped_choice(index, swatches.size(), step);
                // `shown_name` is not refreshed here, so the highlight moves to the new row on the
                // next call.
                if (keyed) CharFields::set(dialog, key, Value(swatches[*keyed].name));
            }
            // Only the rows in view are drawn: documents can hold thousands of swatches.
            ImGuiListClipper clipper;
            // The clipper works out positions from a single row height, so all rows must be
            // equally tall. A taller row would throw off both the clipping and the scroll
            // arithmetic below.
            clipper.Begin(static_cast<int>(swatches.size()));
            while (clipper.Step()) {
                for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                    const std::string& name = swatches[static_cast<std::size_t>(row)].name;
                    ImGui::PushID(row);
                    // The position is taken first because the chip is painted straight onto the
                    // draw list, which does not move the cursor. The `Dummy` then reserves the 14
                    // by 14 space, and `SameLine` puts the name beside it.
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    widgets::paint_chip(*ImGui::GetWindowDrawList(), kit::Rect{at.x, at.y + 1, at.x + 14, at.y + 15},
                                        widgets::swatch_colors(doc, name, 1));
                    ImGui::Dummy(ImVec2(14, 14));
                    ImGui::SameLine();
                    // Built-in swatches are shown under a translated name, but matching and
                    // storing use the document's own name.
                    if (ImGui::Selectable(std::string(i18n::builtin_name(language, name)).c_str(), name == shown_name))
                        CharFields::set(dialog, key, clicked_swatch(name, shown, group.sparse));
                    ImGui::PopID();
                }
            }
            // The row chosen by key stays in view.
            if (keyed && clipper.ItemsHeight > 0) {
                // Scrolls just far enough to show the row. With rows 20 high in a window of 220,
                // `seen` is 200: stepping to row 15 (top 300) from scroll 0 sets the scroll to
                // 100, so the row sits at the bottom edge. Stepping to row 2 (top 40) from scroll
                // 100 sets it to 40, so the row sits at the top.
                const float top = clipper.ItemsHeight * static_cast<float>(*keyed);
                const float seen = ImGui::GetWindowHeight() - clipper.ItemsHeight;
                if (top < ImGui::GetScrollY()) ImGui::SetScrollY(top);
                if (top > ImGui::GetScrollY() + seen) ImGui::SetScrollY(top - seen);
            }
        }
    }
    // `EndChild` has to be called whatever `BeginChild` returned, unlike `EndTable` and
    // `EndCombo`, so it stands outside the `if`.
    ImGui::EndChild();
    focus_stop_drawn(dialog, list_stop, false);
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("cscg", 2, ImGuiTableFlags_SizingFixedFit)) {
        char_grid_label(language, "Tint:");
        // The tint follows the chosen target, while the weight and the switch below belong to the
        // stroke and are shown for both. Tints are stored as fractions, so 50 percent is 0.5.
        char_number(dialog, group, stroke ? "strokeTint" : "fillTint", "%", 100, 0, 100);
        char_grid_label(language, "Weight:");
        char_number(dialog, group, "strokeWeight", " pt", 1, 0, 800);
        // The first cell is skipped so that the checkbox lines up with the number fields above it.
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        char_check(dialog, group, "strokeBehindFill", i18n::tr(language, "Stroke Behind Fill"));
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// `line` is both the key of the on/off switch and the prefix of the other keys: "underline" leads
// to "underlineWeight", "underlineOffset", "underlineColor" and "underlineTint". Both lines
// therefore need their settings named to this pattern.
void line_options(DialogsApp& app, Dialog& dialog, const CharFields& group, std::string_view line) {
    const std::string_view language = app.ui.language;
    const std::string prefix(line);
    char_check(dialog, group, line, i18n::tr(language, line == "underline" ? "Underline On" : "Strikethrough On"));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("csline", 2, ImGuiTableFlags_SizingFixedFit)) {
        char_grid_label(language, "Weight:");
        char_number(dialog, group, prefix + "Weight", " pt", 1, 0, 800);
        char_grid_label(language, "Offset:");
        // The offset may be negative, unlike the weight, so the line can be moved either way from
        // its normal place.
        char_number(dialog, group, prefix + "Offset", " pt", 1, -800, 800);
        char_grid_label(language, "Color:");
        char_swatch(language, dialog, group, prefix + "Color", app.session, "(Text Color)");
        char_grid_label(language, "Tint:");
        char_number(dialog, group, prefix + "Tint", "%", 100, 0, 100);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

std::vector<std::string> shown_features(const Dialog& dialog, const CharFields& group) {
    std::vector<std::string> list;
    // `items` points into `shown`, so the value has to be kept in a local while the loop runs.
    const Value shown = group.get(dialog, "otfFeatures");
    if (const base::json::Array* items = shown.if_array())
        for (const Value& item : *items)
            if (item.is_string()) list.push_back(item.as_string());
    return list;
}

// The switches, the figure style and the stylistic sets all edit one local copy of the feature
// list, which is stored once at the end. As the setting is one list, changing a single feature of
// an inherited list stores the inherited features along with it.
void open_type_features(std::string_view language, Dialog& dialog, const CharFields& group) {
    constexpr std::pair<std::string_view, std::string_view> kFeatures[] = {
        {"dlig", "Discretionary Ligatures"}, {"frac", "Fractions"},          {"ordn", "Ordinal"},
        {"swsh", "Swash"},                   {"titl", "Titling Alternates"}, {"calt", "Contextual Alternates"},
        {"zero", "Slashed Zero"},            {"palt", "Proportional Metrics"}, {"hkna", "Horizontal Kana"},
        {"locl", "Localized Forms"},         {"mark", "Mark Positioning"},   {"hist", "Historical Forms"},
        {"salt", "Stylistic Alternates"},    {"jalt", "Justification Alternates"}, {"ital", "Roman Italics"}};
    velmora_doc::otf::FeatureList list = shown_features(dialog, group);
    bool changed = false;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 2));
    if (ImGui::BeginTable("csot", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (std::size_t i = 0; i < std::size(kFeatures); ++i) {
            if (i % 2 == 0) ImGui::TableNextRow();
            ImGui::TableNextColumn();
            bool on = velmora_doc::otf::is_on(list, kFeatures[i].first);
            // The tag after "##" stays hidden and keeps the ids distinct should two features have
            // the same translated caption.
            const std::string caption =
                std::string(i18n::tr(language, kFeatures[i].second)) + "##" + std::string(kFeatures[i].first);
            // The checkbox updates `on`, and the new state is then put into the list, where the
            // figure style and set controls below also see it.
            if (checkbox_stop(dialog, "otf." + std::string(kFeatures[i].first), caption, on)) {
                velmora_doc::otf::set(list, kFeatures[i].first, on);
                changed = true;
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, "Figure Style:"));
    ImGui::SameLine();
    const std::string_view current = velmora_doc::otf::figures(list);
    // The raw name serves as the label when no entry of `FIGURE_STYLES` matches it.
    std::string_view current_label = current;
    for (const auto& style : velmora_doc::otf::FIGURE_STYLES)
        if (style.name == current) current_label = style.label;
    ImGui::SetNextItemWidth(180);
    (void)focus_stop(dialog, "otf.figures");
    const bool open = ImGui::BeginCombo("##csfig", std::string(i18n::tr(language, current_label)).c_str());
    const int step = combo_stop_drawn(dialog, "otf.figures", open);
    if (open) {
        for (const auto& style : velmora_doc::otf::FIGURE_STYLES)
            if (ImGui::Selectable(std::string(i18n::tr(language, style.label)).c_str(), style.name == current)) {
                velmora_doc::otf::set_figures(list, style.name);
                changed = true;
            }
        ImGui::EndCombo();
    } else {
        const auto& styles = velmora_doc::otf::FIGURE_STYLES;
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < std::size(styles); ++i)
            if (styles[i].name == current) index = i;
        if (const auto next = stepped_choice(index, std::size(styles), step)) {
            velmora_doc::otf::set_figures(list, styles[*next].name);
            changed = true;
        }
    }
    ImGui::Dummy(ImVec2(0, 4));
    rtl::label(i18n::tr(language, "Stylistic Sets"));
    // Bit n - 1 stands for set n, so sets 1 and 3 together are binary 101.
    const std::uint32_t sets = velmora_doc::otf::stylistic_sets(list);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(1, 1));
    // No row is started by hand: `TableNextColumn` wraps after the tenth column, so the 20 sets
    // fill two rows.
    if (ImGui::BeginTable("csss", 10, ImGuiTableFlags_SizingFixedFit)) {
        for (std::uint32_t n = 1; n <= 20; ++n) {
            ImGui::TableNextColumn();
            const std::string caption = std::to_string(n);
            if (selectable_stop(dialog, "otf.ss" + caption, caption, ((sets >> (n - 1)) & 1U) != 0, 28, 20)) {
                // The exclusive or flips only the clicked set: with binary 101, a click on 3
                // leaves 001 and a click on 2 gives 111.
                velmora_doc::otf::set_stylistic_sets(list, sets ^ (1U << (n - 1)));
                changed = true;
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    // Storing nothing when nothing changed keeps an inherited list inherited; merely showing the
    // section must not write a copy of it into the dialog.
    if (!changed) return;
    base::json::Array stored;
    // The tags are moved out, so `list` must not be read after this loop.
    for (std::string& tag : list) stored.emplace_back(std::move(tag));
    CharFields::set(dialog, "otfFeatures", Value(std::move(stored)));
}

}  // namespace velmora_ui::dialogs
