/*
 * Draws the Preferences dialog, a list of sections beside the options of the chosen one, and turns
 * its fields into commands on OK. Every control reads its value from the dialog's fields and
 * writes a change back there, so nothing outside the dialog changes while it is being edited. On
 * OK, apply_preferences sends the engine's preferences first, then the spelling, display and
 * window settings, and the document's preferences last. Whether the field "horizontalUnits" exists
 * decides both if document sections are listed and if document preferences are sent. The ranges of
 * the controls are partly applied again on OK, because typed text fields accept anything.
 */
#include "ui/dialogs/preferences.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <tuple>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "compose/hyphen/letters.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "ui-kit/context.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_geom::units::Unit;

// Each row holds the id kept in the "section" field, the label to translate, and whether the
// section needs a document. The order here is the order of the list. A new id also needs a branch
// in pref_settings, or it shows the General options.
constexpr std::array<PreferenceSection, 17> kPreferenceSections{{
    {"general", "General", false},
    {"interface", "Interface", false},
    {"type", "Type", false},
    {"advancedType", "Advanced Type", true},
    {"composition", "Composition", false},
    {"units", "Units & Increments", true},
    {"grids", "Grids", true},
    {"guides", "Guides & Pasteboard", true},
    {"dictionary", "Dictionary", true},
    {"spelling", "Spelling", false},
    {"autocorrect", "Autocorrect", false},
    {"notes", "Notes", false},
    {"trackChanges", "Track Changes", false},
    {"storyEditor", "Story Editor Display", false},
    {"display", "Display Performance", false},
    {"black", "Appearance of Black", true},
    {"files", "File Handling", false},
}};

// The units of the ruler drop-downs, in list order, with their display names.
constexpr std::array<std::pair<Unit, std::string_view>, 11> kPreferenceUnits{{
    {Unit::points, "Points"},
    {Unit::picas, "Picas"},
    {Unit::inches, "Inches"},
    {Unit::inchesDecimal, "Inches Decimal"},
    {Unit::millimeters, "Millimeters"},
    {Unit::centimeters, "Centimeters"},
    {Unit::ciceros, "Ciceros"},
    {Unit::agates, "Agates"},
    {Unit::pixels, "Pixels"},
    {Unit::q, "Q"},
    {Unit::ha, "Ha"},
}};

constexpr float kPrefGap = 6;

std::string pref_tr(std::string_view language, std::string_view text) { return std::string(i18n::tr(language, text)); }

void pref_space() { ImGui::Dummy(ImVec2(1, kPrefGap)); }

void pref_heading(std::string_view language, std::string_view text) { section_heading(pref_tr(language, text)); }

// A label, then the next widget on the same row.
void pref_row_label(std::string_view text) {
    // Lowers the text to the baseline of a framed widget, so that the label lines up with the
    // control that follows on the row.
    ImGui::AlignTextToFramePadding();
    rtl::label(text);
    ImGui::SameLine();
}

// The field's number, or `fallback` when it is absent or not a number.
double pref_number_or(const Dialog& dialog, std::string_view key, double fallback) {
    const Value* value = dialog.fields.find(key);
    return value != nullptr && value->is_number() ? value->as_f64() : fallback;
}

// A slider over whole steps from `low` to `high`; written only when moved.
void pref_slider(Dialog& dialog, std::string_view key, int low, int high, int step, double fallback,
                 const char* format) {
    // The value is clamped before it is narrowed to int, so a huge stored number can't overflow.
    // Infinity and NaN have no meaningful rounding and show as `low`. The field itself stays as it
    // was until the slider moves.
    const double shown = pref_number_or(dialog, key, fallback);
    int value = std::isfinite(shown) ? static_cast<int>(std::clamp(std::lround(shown), long{low}, long{high})) : low;
    // The key is passed as a begin and end pointer because a string_view need not end in a null.
    // It also keeps the "##slider" of one preference apart from that of another.
    ImGui::PushID(key.data(), key.data() + key.size());
    (void)focus_stop(dialog, key);
    const bool moved = ImGui::SliderInt("##slider", &value, low, high, format, ImGuiSliderFlags_AlwaysClamp);
    focus_stop_drawn(dialog, key, false);
    // Left and Right move a focused slider by a step.
    const int keyed = focus_arrows(dialog, key, ImGuiKey_LeftArrow, ImGuiKey_RightArrow);
    if (moved || keyed != 0) {
        // Snaps to the nearest step counted from `low`, with any key press added first. With low
        // 50 and step 5, a drag to 73 gives 50 + ((23 + 2) / 5) * 5 = 75, and one step to the
        // right from 75 gives 80. The clamp then holds a step beyond either end at the limit.
        const int stepped = low + ((value + keyed * step - low + step / 2) / step) * step;
        dialog.set_field(key, Value(static_cast<double>(std::clamp(stepped, low, high))));
    }
    ImGui::PopID();
}

// A number dragged at `speed`; limits only when `low` < `high`.
void pref_drag(Dialog& dialog, std::string_view key, double fallback, double low, double high, const char* format) {
    double value = pref_number_or(dialog, key, fallback);
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(120);
    // Equal limits mean no limits: the snap zone passes 0 and 0 and can be dragged to any number.
    // The recovery interval passes 0.1 and 60 and is held between them.
    const bool limited = low < high;
    (void)focus_stop(dialog, key);
    bool dragged = ImGui::DragScalar("##drag", ImGuiDataType_Double, &value, 0.1F, limited ? &low : nullptr,
                                     limited ? &high : nullptr, format, limited ? ImGuiSliderFlags_AlwaysClamp : 0);
    focus_stop_drawn(dialog, key, false);
    // Left and Right move a focused number by a tenth.
    if (const int keyed = focus_arrows(dialog, key, ImGuiKey_LeftArrow, ImGuiKey_RightArrow); keyed != 0) {
        // Rounding to tenths keeps repeated presses from piling up floating-point error, and
        // brings a dragged value back onto the tenths: 4.04 and one press to the right gives 4.1.
        // ImGui's clamp covers only its own edits, so the limits are applied again here.
        value = std::round((value + keyed * 0.1) * 10) / 10;
        if (limited) value = std::clamp(value, low, high);
        dragged = true;
    }
    if (dragged) dialog.set_field(key, Value(value));
    ImGui::PopID();
}

// A drop-down of fixed choices; `current` is the index shown.
template <class Stored>
void pref_dropdown(std::string_view language, Dialog& dialog, const char* id, std::string_view key,
                   std::span<const std::pair<std::string_view, Stored>> choices, std::size_t current) {
    // `current` is used as an index without a check, so callers must pass one inside a list that
    // isn't empty. They do so by mapping an unknown stored value to one of the choices.
    const std::string shown = pref_tr(language, choices[current].first);
    ImGui::PushID(id);
    ImGui::SetNextItemWidth(240);
    (void)focus_stop(dialog, key);
    const bool open = ImGui::BeginCombo("##dropdown", shown.c_str());
    // This has to come right after BeginCombo, before the entries are drawn, and in both states of
    // the list. A step is used only while the list is closed; it then picks a neighbouring choice
    // without opening it.
    const int step = combo_stop_drawn(dialog, key, open);
    if (open) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(pref_tr(language, choices[i].first).c_str(), i == current))
                dialog.set_field(key, Value(choices[i].second));
            ImGui::PopID();
        }
        // EndCombo belongs only to a BeginCombo that returned true, which is why it sits inside
        // the branch, unlike the EndChild calls in this code.
        ImGui::EndCombo();
    } else if (const auto next = stepped_choice(current, choices.size(), step)) {
        dialog.set_field(key, Value(choices[*next].second));
    }
    ImGui::PopID();
}

// A drop-down of all ruler units that stores the unit's JSON name, not its label or its index, so
// the field can go to the document as it is. A missing or unknown name shows as Points, the first
// entry, but the field is rewritten only when a unit is chosen.
void pref_unit_dropdown(std::string_view language, Dialog& dialog, std::string_view key) {
    std::size_t current = 0;
    const Value* value = dialog.fields.find(key);
    for (std::size_t i = 0; i < kPreferenceUnits.size(); ++i)
        if (value != nullptr && value->is_string() &&
            value->as_string() == velmora_geom::units::json_name(kPreferenceUnits[i].first))
            current = i;
    const std::string shown = pref_tr(language, kPreferenceUnits[current].second);
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(160);
    (void)focus_stop(dialog, key);
    const bool open = ImGui::BeginCombo("##unit", shown.c_str());
    const int step = combo_stop_drawn(dialog, key, open);
    if (open) {
        for (std::size_t i = 0; i < kPreferenceUnits.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(pref_tr(language, kPreferenceUnits[i].second).c_str(), i == current))
                dialog.set_field(key, Value(std::string(velmora_geom::units::json_name(kPreferenceUnits[i].first))));
            ImGui::PopID();
        }
        ImGui::EndCombo();
    } else if (const auto next = stepped_choice(current, kPreferenceUnits.size(), step)) {
        dialog.set_field(key, Value(std::string(velmora_geom::units::json_name(kPreferenceUnits[*next].first))));
    }
    ImGui::PopID();
}

// A multi-line text eight rows high in a scroll area of its own.
void pref_text_area(Dialog& dialog, std::string_view key, float max_height) {
    // The text is edited in a local copy that is read from the field again on every frame and
    // stored only when something was typed.
    std::string text = dialog.s(key);
    ImGui::PushID(key.data(), key.data() + key.size());
    // Eight lines plus the frame's padding above and below. When `max_height` is smaller than
    // this, the surrounding child is cut to it and scrolls, while the text box keeps its full
    // height.
    const float rows = ImGui::GetTextLineHeight() * 8 + 2 * ImGui::GetStyle().FramePadding.y;
    if (ImGui::BeginChild("##area", ImVec2(296, std::min(rows + 8, max_height)), false)) {
        if (focus_stop(dialog, key)) ImGui::SetKeyboardFocusHere();
        // Takes the text box out of ImGui's own Tab order, since the dialog's focus stops move the
        // focus instead. The pop below must match it.
        ImGui::PushAllowKeyboardFocus(false);
        const bool typed = ImGui::InputTextMultiline("##text", &text, ImVec2(280, rows));
        kit::note_text_area();
        if (typed) dialog.set_field(key, Value(std::move(text)));
        ImGui::PopAllowKeyboardFocus();
        // IsItemActive and GetItemID refer to the last item submitted, so this must stay after the
        // text box and before another widget is drawn.
        if (ImGui::IsItemActive()) dialog.focus.editing = ImGui::GetItemID();
        focus_stop_drawn(dialog, key, true);
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the branch.
    ImGui::EndChild();
    ImGui::PopID();
}

// A two-column grid of labelled controls.
template <class Rows>
void pref_grid(const char* id, Rows&& rows) {
    // The padding is pushed before the table and popped after it whether or not the table is
    // drawn, so the style stack stays balanced when BeginTable returns false.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) {
        rows();
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Starts a new row, puts the label in the first column and leaves the cursor in the second, so the
// next widget drawn becomes its control. It may be called only inside a table, as the callbacks of
// pref_grid do.
void pref_grid_label(std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(text);
    ImGui::TableNextColumn();
}

// The field holds the percentage as typed, without the sign. Turning it into a fraction or
// limiting it is left to OK.
void pref_percent_field(Dialog& dialog, std::string_view key) {
    text_field(dialog, key, 50);
    ImGui::SameLine();
    rtl::label("%");
}

void pref_general(std::string_view lang, Dialog& d) {
    pref_heading(lang, "When Scaling");
    check(d, "scaleStrokes", pref_tr(lang, "Include Stroke Weight"));
    pref_space();
    pref_heading(lang, "Transform");
    check(d, "dimensionsIncludeStroke", pref_tr(lang, "Dimensions Include Stroke Weight"));
    check(d, "transformationsAreTotals", pref_tr(lang, "Transformations are Totals"));
    pref_space();
    pref_heading(lang, "Page Numbering");
    check(d, "absolutePageNumbers", pref_tr(lang, "Absolute Numbering (instead of Section Numbering)"));
}

// Uses a table of its own because it needs three columns, where pref_grid gives two. The first
// cell of the heading row is left empty, above the row labels.
void pref_advanced_type(std::string_view lang, Dialog& d) {
    pref_heading(lang, "Character Settings");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("pref_adv", 3, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        rtl::label(pref_tr(lang, "Size"));
        ImGui::TableNextColumn();
        rtl::label(pref_tr(lang, "Position"));
        // The keys carry the prefix "adv." only within the dialog; document_preference_params
        // looks them up with it and sends the bare names, such as "superscriptSize".
        for (const auto& [label, size, position] :
             {std::tuple{"Superscript:", "adv.superscriptSize", "adv.superscriptPosition"},
              std::tuple{"Subscript:", "adv.subscriptSize", "adv.subscriptPosition"}}) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            rtl::label(pref_tr(lang, label));
            ImGui::TableNextColumn();
            pref_percent_field(d, size);
            ImGui::TableNextColumn();
            pref_percent_field(d, position);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void pref_composition(std::string_view lang, Dialog& d) {
    pref_heading(lang, "Highlight");
    check(d, "highlightKeeps", pref_tr(lang, "Keep Violations"));
    check(d, "highlightHj", pref_tr(lang, "H&J Violations"));
    check(d, "highlightCustomTracking", pref_tr(lang, "Custom Tracking/Kerning"));
    check(d, "highlightSubstitutedFonts", pref_tr(lang, "Substituted Fonts"));
    // The group is drawn only when the dialog was given the field, so its absence hides the
    // heading along with the checkbox.
    if (d.fields.find("glyphFallback") == nullptr) return;
    pref_space();
    pref_heading(lang, "Missing Glyphs");
    check(d, "glyphFallback", pref_tr(lang, "Draw Missing Glyphs from Fallback Fonts"));
}

void pref_units(std::string_view lang, Dialog& d) {
    pref_heading(lang, "Ruler Units");
    pref_grid("pref_units", [&] {
        pref_grid_label(pref_tr(lang, "Horizontal:"));
        pref_unit_dropdown(lang, d, "horizontalUnits");
        pref_grid_label(pref_tr(lang, "Vertical:"));
        pref_unit_dropdown(lang, d, "verticalUnits");
    });
    pref_space();
    pref_heading(lang, "Keyboard Increments");
    pref_row_label(pref_tr(lang, "Cursor Key:"));
    text_field(d, "keyboardIncrement", 80);
}

// The two groups keep their fields apart with the prefixes "bg." and "grid.", since both have a
// colour. On OK they become two separate objects, "baselineGrid" and "grid".
void pref_grids(std::string_view lang, Dialog& d) {
    static constexpr std::pair<std::string_view, std::string_view> kRelative[] = {{"Top of Page", "topOfPage"},
                                                                                 {"Top Margin", "topMargin"}};
    pref_heading(lang, "Baseline Grid");
    pref_grid("pref_bg", [&] {
        pref_grid_label(pref_tr(lang, "Color:"));
        color_field(d, "bg.color");
        pref_grid_label(pref_tr(lang, "Start:"));
        text_field(d, "bg.start", 80);
        pref_grid_label(pref_tr(lang, "Relative To:"));
        // Any stored value other than "topMargin", an empty one included, shows as Top of Page.
        pref_dropdown<std::string_view>(lang, d, "bg_rel", "bg.relativeTo", kRelative,
                                        d.s("bg.relativeTo") == "topMargin" ? 1 : 0);
        pref_grid_label(pref_tr(lang, "Increment Every:"));
        text_field(d, "bg.increment", 80);
        pref_grid_label(pref_tr(lang, "View Threshold:"));
        pref_percent_field(d, "bg.viewThreshold");
    });
    pref_space();
    pref_heading(lang, "Document Grid");
    pref_grid("pref_grid", [&] {
        pref_grid_label(pref_tr(lang, "Color:"));
        color_field(d, "grid.color");
        pref_grid_label(pref_tr(lang, "Horizontal Gridline Every:"));
        text_field(d, "grid.horizontal", 80);
        pref_grid_label(pref_tr(lang, "Vertical Gridline Every:"));
        text_field(d, "grid.vertical", 80);
        pref_grid_label(pref_tr(lang, "Subdivisions:"));
        text_field(d, "grid.subdivisions", 50);
    });
    check(d, "grid.inBack", pref_tr(lang, "Grids in Back"));
}

void pref_guides(std::string_view lang, Dialog& d) {
    pref_heading(lang, "Color");
    pref_grid("pref_guides", [&] {
        // The same four keys are read again, one by one, in document_preference_params; a colour
        // added here has to be added there to reach the document.
        for (const auto& [label, key] : {std::pair{"Margins:", "marginColor"}, std::pair{"Columns:", "columnColor"},
                                         std::pair{"Bleed:", "bleedColor"}, std::pair{"Slug:", "slugColor"}}) {
            pref_grid_label(pref_tr(lang, label));
            color_field(d, key);
        }
    });
    pref_space();
    pref_heading(lang, "Pasteboard Options");
    pref_grid("pref_pb", [&] {
        pref_grid_label(pref_tr(lang, "Horizontal Margins:"));
        text_field(d, "pasteboard.h", 80);
        pref_grid_label(pref_tr(lang, "Vertical Margins:"));
        text_field(d, "pasteboard.v", 80);
    });
    pref_space();
    // The smart guide texts stay as written in every language.
    check(d, "snap.alignEdges", "Align to Object Edges");
    check(d, "snap.alignCenters", "Align to Object Centers");
    check(d, "snap.dimensions", "Smart Dimensions");
    check(d, "snap.spacing", "Smart Spacing");
    pref_row_label("Snap to Zone");
    // The 4 is shown only while the field holds no number. It isn't stored by being shown, so an
    // untouched field stays missing.
    pref_drag(d, "snap.zone", 4, 0, 0, "%.1f");
}

// The two drop-downs go different ways on OK: "richBlack" is sent with the window's own command,
// while "richBlackOutput" is one of the flags in kEngineFlags. Both are booleans, with the index 1
// standing for true.
void pref_black(std::string_view lang, Dialog& d) {
    static constexpr std::pair<std::string_view, bool> kScreen[] = {{"Display All Blacks Accurately", false},
                                                                   {"Display All Blacks as Rich Black", true}};
    static constexpr std::pair<std::string_view, bool> kOutput[] = {{"Output All Blacks Accurately", false},
                                                                   {"Output All Blacks as Rich Black", true}};
    pref_heading(lang, "Options for Black on RGB and Grayscale Devices");
    pref_row_label(pref_tr(lang, "On Screen:"));
    pref_dropdown<bool>(lang, d, "pref_black", "richBlack", kScreen, d.b("richBlack") ? 1 : 0);
    pref_row_label(pref_tr(lang, "Printing / Exporting:"));
    pref_dropdown<bool>(lang, d, "pref_black_out", "richBlackOutput", kOutput, d.b("richBlackOutput") ? 1 : 0);
    if (d.fields.find("overprintBlack") == nullptr) return;
    pref_space();
    pref_heading(lang, "[Black] Overprint");
    check(d, "overprintBlack", pref_tr(lang, "Overprint [Black] Swatch at 100%"));
}

// Draws the options of one section. The ids must match those in kPreferenceSections; "general" has
// no branch of its own and is reached through the final else, as any other id would be.
void pref_settings(std::string_view lang, Dialog& d, std::string_view section) {
    if (section == "interface") {
        pref_heading(lang, "UI Scaling");
        pref_row_label(pref_tr(lang, "UI Size:"));
        // The scale is kept as a percentage, from 50 to 200 in steps of 5, and divided by 100 only
        // when it is sent.
        pref_slider(d, "uiScale", 50, 200, 5, 100, "%d%%");
    } else if (section == "type") {
        pref_heading(lang, "Type Options");
        check(d, "typographersQuotes", pref_tr(lang, "Use Typographer's Quotes"));
        check(d, "showFontNamesInEnglish", pref_tr(lang, "Show Font Names in English"));
        pref_space();
        pref_heading(lang, "Smart Text Reflow");
        check(d, "smartTextReflow",
              pref_tr(lang, "Add and remove pages as the primary text frame's story grows and shrinks"));
    } else if (section == "advancedType") {
        pref_advanced_type(lang, d);
    } else if (section == "composition") {
        pref_composition(lang, d);
    } else if (section == "units") {
        pref_units(lang, d);
    } else if (section == "grids") {
        pref_grids(lang, d);
    } else if (section == "guides") {
        pref_guides(lang, d);
    } else if (section == "dictionary") {
        pref_heading(lang, "User Dictionary (this document)");
        rtl::label(pref_tr(lang, "Words, one per line:"));
        pref_text_area(d, "userWords", 170);
    } else if (section == "spelling") {
        pref_heading(lang, "Dynamic Spelling");
        check(d, "dynamicSpelling", pref_tr(lang, "Enable Dynamic Spelling (underline misspelled words)"));
    } else if (section == "autocorrect") {
        pref_heading(lang, "Options");
        check(d, "autocorrect", pref_tr(lang, "Enable Autocorrect"));
        pref_space();
        rtl::label(pref_tr(lang, "Misspelled word \u2192 Correction (one per line):"));
        pref_text_area(d, "autocorrectText", 150);
    } else if (section == "notes") {
        pref_heading(lang, "Options");
        check(d, "showNoteAnchors", pref_tr(lang, "Show Note Anchors in Zavedu View"));
    } else if (section == "trackChanges") {
        pref_heading(lang, "Show");
        check(d, "showAddedText", pref_tr(lang, "Added Text (highlighted)"));
    } else if (section == "storyEditor") {
        pref_heading(lang, "Text Display Options");
        pref_row_label(pref_tr(lang, "Font Size:"));
        // The range of 8 to 36 is the same one apply_preferences clamps to, so the two have to
        // change together.
        pref_slider(d, "storyEditorSize", 8, 36, 1, 14, "%d pt");
    } else if (section == "display") {
        static constexpr std::pair<std::string_view, std::string_view> kQuality[] = {
            {"Fast", "fast"}, {"Typical", "typical"}, {"High Quality", "high"}};
        const std::string quality = d.s("displayQuality");
        pref_heading(lang, "Options");
        pref_row_label(pref_tr(lang, "Default View:"));
        // A quality that is neither "typical" nor "fast" shows as High Quality. apply_preferences
        // chooses its command by the same rule, so what is shown is also what is applied.
        pref_dropdown<std::string_view>(lang, d, "pref_dq", "displayQuality", kQuality,
                                        quality == "typical" ? 1 : quality == "fast" ? 0 : 2);
    } else if (section == "black") {
        pref_black(lang, d);
    } else if (section == "files") {
        pref_heading(lang, "Document Recovery Data");
        pref_row_label(pref_tr(lang, "Save recovery data every:"));
        // The fallback of 0.5 minutes matches the one in engine_preference_params, so a missing
        // field is sent as the value shown here.
        pref_drag(d, "recoveryMinutes", 0.5, 0.1, 60, "%.1f min");
        pref_space();
        pref_heading(lang, "Links");
        check(d, "linkTextFiles", pref_tr(lang, "Create Links When Placing Text Files"));
    } else {
        pref_general(lang, d);
    }
}

// --- OK ----------------------------------------------------------------------

// A number for the parameters: a value that is not finite goes as null.
Value pref_finite(double value) { return std::isfinite(value) ? Value(value) : Value(); }

// The fallback stands in only for a missing key. A value that is present is copied whatever its
// type, null included.
Value pref_copy_or(const Dialog& dialog, std::string_view key, Value fallback) {
    const Value* value = dialog.fields.find(key);
    return value != nullptr ? *value : std::move(fallback);
}

Value pref_rgb(std::uint64_t r, std::uint64_t g, std::uint64_t b) { return Value(Array{Value(r), Value(g), Value(b)}); }

// Each name is both the key of a dialog field and the key of the parameter sent with "prefs.set".
// Adding a checkbox for another engine flag therefore means adding its name here too, or OK leaves
// it out.
constexpr std::string_view kEngineFlags[] = {
    "scaleStrokes",       "dimensionsIncludeStroke", "transformationsAreTotals", "absolutePageNumbers",
    "highlightHj",        "highlightKeeps",          "highlightCustomTracking",  "highlightSubstitutedFonts",
    "richBlackOutput",    "typographersQuotes",      "showFontNamesInEnglish",   "smartTextReflow",
    "autocorrect",        "showAddedText",           "showNoteAnchors",          "linkTextFiles",
};

}  // namespace

// The units field serves as the sign that the dialog was filled from a document. Without it the
// sections marked as needing one are left out: 11 of the 17 remain, still in table order.
std::vector<std::string_view> listed_preference_sections(const Dialog& dialog) {
    const bool document = dialog.fields.find("horizontalUnits") != nullptr;
    std::vector<std::string_view> ids;
    for (const PreferenceSection& section : kPreferenceSections)
        if (document || !section.document) ids.push_back(section.id);
    return ids;
}

// Returns the id from the table and not the text read from the field, because that text is a local
// string and a view of it would dangle after the return.
std::string_view shown_preference_section(const Dialog& dialog) {
    const std::string section = dialog.s("section");
    for (const PreferenceSection& known : kPreferenceSections)
        if (known.id == section) return known.id;
    return "general";
}

// Draws the section list on the left and the options on the right, both as scrolling children.
// Their height follows `max_height` up to 440, so 300 gives 300 and 600 gives 440.
void preferences(DialogsApp& app, Dialog& dialog, float max_height) {
    const std::string_view lang = app.ui.language;
    const float tallest = std::min(max_height, 440.0F);
    const float least = std::min(max_height, 240.0F);
    const std::string current = dialog.s("section");
    const std::vector<std::string_view> listed = listed_preference_sections(dialog);

    ImGui::BeginGroup();
    if (ImGui::BeginChild("preferences_sections", ImVec2(150, tallest), false)) {
        // The list is one stop, on the section shown; Up and Down go to the section above or below.
        const std::string_view shown_now = shown_preference_section(dialog);
        for (const PreferenceSection& section : kPreferenceSections) {
            if (std::find(listed.begin(), listed.end(), section.id) == listed.end()) continue;
            ImGui::PushID(section.id.data(), section.id.data() + section.id.size());
            const kit::GalleyPtr laid = rtl::widget(pref_tr(lang, section.label));
            // When a laid-out text comes back, the selectable gets an invisible label and the text
            // is drawn over it further down; otherwise ImGui draws the label itself. The "##entry"
            // part is never displayed and only serves as the ID.
            const std::string text = laid ? std::string("##entry") : pref_tr(lang, section.label) + "##entry";
            const ImVec2 at = ImGui::GetCursorPos();
            const bool stop = section.id == shown_now;
            if (stop) (void)focus_stop(dialog, "section");
            if (ImGui::Selectable(text.c_str(), current == section.id))
                dialog.set_field("section", Value(std::string(section.id)));
            if (stop) {
                focus_stop_drawn(dialog, "section", false);
                // The index is taken in `listed`, not in the full table, so that the arrow keys
                // pass over sections that aren't shown. The search can't fail, because unlisted
                // sections were skipped at the top of the loop.
                const auto here = std::find(listed.begin(), listed.end(), section.id);
                const auto index = static_cast<std::size_t>(here - listed.begin());
                if (const auto next = stepped_choice(index, listed.size(),
                                                     focus_arrows(dialog, "section", ImGuiKey_UpArrow,
                                                                  ImGuiKey_DownArrow)))
                    dialog.set_field("section", Value(std::string(listed[*next])));
            }
            if (laid) {
                // The label is drawn at the position saved before the selectable. The cursor then
                // goes back to where the selectable had left it, so the next entry starts below
                // this one.
                const ImVec2 after = ImGui::GetCursorPos();
                ImGui::SetCursorPos(at);
                rtl::label(pref_tr(lang, section.label));
                ImGui::SetCursorPos(after);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    // Read again after the list was drawn, so that a click or an arrow key on this frame already
    // changes the options shown beside it.
    const std::string_view section = shown_preference_section(dialog);
    // The section is part of the child's ID, so ImGui keeps a separate scroll position for each
    // section.
    const std::string options_id = "preferences_options" + std::string(section);
    // At least 300 wide, which leaves room for the 296 of the text areas even when the window
    // offers less.
    const float width = std::max(300.0F, ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginChild(options_id.c_str(), ImVec2(width, std::max(least, tallest)), false))
        pref_settings(lang, dialog, section);
    ImGui::EndChild();
}

// Splits the text at line feeds and drops a carriage return standing right before one. Empty lines
// in the middle are kept, but a final line feed adds no empty line: "a\r\n\nb\n" gives "a", "" and
// "b". An empty text gives no lines.
std::vector<std::string> field_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Makes the [word, correction] pairs of the autocorrect list from its text, one line each, in the
// order written. "Teh -> The" becomes ["teh", "The"]: the word is lowercased and the correction
// keeps its case. Repeated words are passed on as they are.
Value autocorrect_pairs(std::string_view text) {
    Array pairs;
    for (const std::string& line : field_lines(text)) {
        std::string_view arrow = "\u2192";
        std::size_t at = line.find(arrow);
        // The typed "->" counts only in a line without the real arrow. The first match splits the
        // line, so "a -> b -> c" gives the word "a" and the correction "b -> c".
        if (at == std::string::npos) {
            arrow = "->";
            at = line.find(arrow);
        }
        if (at == std::string::npos) continue;
        const std::string word =
            velmora_compose::hyphen::lowercase(base::utf8::trim_white_space(std::string_view(line).substr(0, at)));
        const std::string_view correction = base::utf8::trim_white_space(std::string_view(line).substr(at + arrow.size()));
        // Half-typed lines are left out without an error, as are lines without an arrow, so they
        // don't keep OK from working.
        if (word.empty() || correction.empty()) continue;
        pairs.emplace_back(Array{Value(word), Value(std::string(correction))});
    }
    return Value(std::move(pairs));
}

// Collects what "prefs.set" takes. The whole set is sent every time, changed or not. A missing
// interval goes as half a minute, while one that isn't finite goes as null.
Value engine_preference_params(const Dialog& dialog) {
    Object params;
    for (std::string_view flag : kEngineFlags) params.insert_or_assign(std::string(flag), Value(dialog.b(flag)));
    params.insert_or_assign("recoveryMinutes", pref_finite(dialog.n("recoveryMinutes").value_or(0.5)));
    params.insert_or_assign("autocorrectList", autocorrect_pairs(dialog.s("autocorrectText")));
    return Value(std::move(params));
}

// Builds the parameters of "document.preferences" from the document fields. Most numbers that
// can't be read are left out of the result instead of being replaced by a default, while numbers
// out of range are either pulled to the limit or left out, as each field needs.
Value document_preference_params(const Dialog& dialog) {
    Object params;
    params.insert_or_assign("horizontalUnits", pref_copy_or(dialog, "horizontalUnits", Value()));
    params.insert_or_assign("verticalUnits", pref_copy_or(dialog, "verticalUnits", Value()));

    Object baseline;
    baseline.insert_or_assign("relativeTo", Value(dialog.s("bg.relativeTo")));
    baseline.insert_or_assign("color", pref_copy_or(dialog, "bg.color", pref_rgb(140, 205, 230)));
    if (const auto start = dialog.m("bg.start")) baseline.insert_or_assign("start", pref_finite(std::max(*start, 0.0)));
    // A start below zero is raised to 0, but an increment of zero or less is left out altogether,
    // since there is no sensible nearest step between grid lines.
    if (const auto increment = dialog.m("bg.increment"); increment && *increment > 0)
        baseline.insert_or_assign("increment", pref_finite(*increment));
    // Percent to fraction, held between 5% and 4000%: 75 is sent as 0.75, and 2 as 0.05.
    if (const auto threshold = dialog.n("bg.viewThreshold"))
        baseline.insert_or_assign("viewThreshold", pref_finite(std::clamp(*threshold / 100, 0.05, 40.0)));
    params.insert_or_assign("baselineGrid", Value(std::move(baseline)));

    Object grid;
    grid.insert_or_assign("inBack", Value(dialog.b("grid.inBack")));
    grid.insert_or_assign("color", pref_copy_or(dialog, "grid.color", pref_rgb(200, 200, 200)));
    for (const auto& [field, key] : {std::pair{"grid.horizontal", "horizontal"}, std::pair{"grid.vertical", "vertical"}})
        if (const auto length = dialog.m(field); length && *length > 0) grid.insert_or_assign(key, pref_finite(*length));
    // Clamped to 1 through 100 and then cut to a whole number: 7.9 is sent as 7, and 0 as 1.
    if (const auto subdivisions = dialog.n("grid.subdivisions"))
        grid.insert_or_assign("subdivisions",
                              Value(base::saturating_cast<std::uint32_t>(std::trunc(std::clamp(*subdivisions, 1.0, 100.0)))));
    params.insert_or_assign("grid", Value(std::move(grid)));

    // Unlike the two grid colours above, these have no fallback: a colour missing from the dialog
    // is missing from the parameters.
    for (const char* key : {"marginColor", "columnColor", "bleedColor", "slugColor"})
        if (const Value* colour = dialog.fields.find(key)) params.insert_or_assign(key, *colour);
    const auto h = dialog.m("pasteboard.h");
    const auto v = dialog.m("pasteboard.v");
    // The two margins travel as one array, so both must have a value or neither is sent. Negative
    // ones become 0: -3 and 12 give [0, 12].
    if (h && v)
        params.insert_or_assign("pasteboard", Value(Array{pref_finite(std::max(*h, 0.0)), pref_finite(std::max(*v, 0.0))}));
    // The typed text is parsed here with points as its unit. Text that doesn't parse leaves the
    // key out, and the floor of 0.001 keeps the increment above zero.
    if (const Value* increment = dialog.fields.find("keyboardIncrement"); increment != nullptr && increment->is_string())
        if (auto parsed = velmora_geom::units::parse_measure_rel(increment->as_string(), Unit::points, std::nullopt))
            params.insert_or_assign("keyboardIncrement", pref_finite(std::max(*parsed, 0.001)));

    Object advanced;
    for (const char* name : {"superscriptSize", "superscriptPosition", "subscriptSize", "subscriptPosition"}) {
        const auto value = dialog.n(std::string("adv.") + name);
        if (!value) continue;
        // The end of the name chooses the range: sizes are held between 1 and 200, and positions
        // between -500 and 500, so they may be negative. A size of 0 is sent as 1, a position of
        // -600 as -500.
        const bool size = std::string_view(name).ends_with("Size");
        advanced.insert_or_assign(name, pref_finite(size ? std::clamp(*value, 1.0, 200.0) : std::clamp(*value, -500.0, 500.0)));
    }
    params.insert_or_assign("advancedType", Value(std::move(advanced)));
    params.insert_or_assign("overprintBlack", Value(dialog.b("overprintBlack")));
    params.insert_or_assign("glyphFallback", Value(dialog.b("glyphFallback")));
    return Value(std::move(params));
}

// Runs the commands one after another and returns the first error at once. Nothing is rolled back:
// if a later command fails, the earlier ones and the values already written to `ui` stay applied.
// The order therefore also decides what a failed OK leaves behind.
std::expected<Value, std::string> apply_preferences(const Dialog& dialog, UiState& ui, const CommandRunner& run) {
    if (auto done = run("prefs.set", engine_preference_params(dialog)); !done)
        return std::unexpected(std::move(done.error()));
    ui.dynamic_spelling = dialog.b("dynamicSpelling");
    // A missing field leaves the word list alone, while an empty text does send an empty list.
    if (dialog.fields.find("userWords") != nullptr) {
        Array words;
        for (std::string& line : field_lines(dialog.s("userWords"))) words.emplace_back(std::move(line));
        if (auto done = run("spelling.setWords", Value(Object{{"words", Value(std::move(words))}})); !done)
            return std::unexpected(std::move(done.error()));
    }
    // The finite check comes first because std::clamp would let NaN through into the interface
    // state.
    if (const auto size = dialog.n("storyEditorSize"); size && std::isfinite(*size))
        ui.story_editor_size = static_cast<float>(std::clamp(*size, 8.0, 36.0));

    const std::string quality = dialog.s("displayQuality");
    const std::string_view display = quality == "typical" ? "view.typicalDisplay"
                                     : quality == "fast"  ? "view.fastDisplay"
                                                          : "view.highQualityDisplay";
    if (auto done = run(display, Value(Object{})); !done) return std::unexpected(std::move(done.error()));
    if (auto done = run("window.richBlack", Value(Object{{"on", Value(dialog.b("richBlack"))}})); !done)
        return std::unexpected(std::move(done.error()));
    // The field holds a percentage and the command takes a factor: 125 is sent as 1.25. Without a
    // value the scale isn't touched.
    if (const auto scale = dialog.n("uiScale"))
        if (auto done = run("window.uiScale", Value(Object{{"scale", pref_finite(*scale / 100)}})); !done)
            return std::unexpected(std::move(done.error()));
    // The one field stands for the whole group of smart guide settings: if it is missing, none of
    // them is sent. The zone is added only when it has a value.
    if (dialog.fields.find("snap.alignEdges") != nullptr) {
        Object snap{{"alignEdges", Value(dialog.b("snap.alignEdges"))},
                    {"alignCenters", Value(dialog.b("snap.alignCenters"))},
                    {"smartDimensions", Value(dialog.b("snap.dimensions"))},
                    {"smartSpacing", Value(dialog.b("snap.spacing"))}};
        if (const auto zone = dialog.n("snap.zone")) snap.insert_or_assign("zone", pref_finite(*zone));
        if (auto done = run("view.snapPreferences", Value(std::move(snap))); !done)
            return std::unexpected(std::move(done.error()));
    }
    // Without a document's fields the work ends here and the result is null. Otherwise the
    // document command comes last, and its own result, value or error, becomes the result of the
    // whole.
    if (dialog.fields.find("horizontalUnits") == nullptr) return Value();
    return run("document.preferences", document_preference_params(dialog));
}

}  // namespace velmora_ui::dialogs
