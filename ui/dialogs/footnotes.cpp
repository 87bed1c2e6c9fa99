/*
 * Draws the footnote options as two pages of tables and turns the dialog's fields into the
 * parameters to send. The page functions keep no state of their own: their widgets get the dialog
 * and a field key, and footnote_options_params reads the same keys later, so a key has to be
 * spelled alike in both places. Choice lists come from constant tables that pair the stored value
 * with the label to translate. Measurements that do not read become null and are dropped before
 * the object is returned.
 */
#include "ui/dialogs/footnotes.hpp"

#include <imgui.h>

#include <cmath>
#include <span>
#include <utility>

#include "base/numeric.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// A measurement in points or null: a number as it is, a text with points for bare numbers.
Value footnote_measure(const Dialog& dialog, std::string_view key) {
    const std::optional<double> points = Dialog::pt(dialog.fields, key);
    // Text that Dialog::pt cannot read and a number that is infinite or NaN both end up as null,
    // which footnote_pruned then removes.
    return points && std::isfinite(*points) ? Value(*points) : Value();
}

// Drops the members that are null.
Object footnote_pruned(Object object) {
    // Looks at the members of this one object, not inside nested ones, so a nested object has to
    // be pruned before it is put in, as footnote_options_params does with "rule".
    Object out;
    for (auto& [name, value] : object)
        if (!value.is_null()) out.insert_or_assign(name, std::move(value));
    return out;
}

// The value stays the same in every interface language; only the label goes through the
// translation.
std::vector<Choice> footnote_choices(std::string_view language,
                                     std::span<const std::pair<std::string_view, std::string_view>> pairs) {
    std::vector<Choice> out;
    for (const auto& [value, label] : pairs) out.push_back({std::string(value), std::string(i18n::tr(language, label))});
    return out;
}

// Leaves the cursor in the second column, so whatever is drawn next becomes the row's entry. It
// needs an open table and starts a new row at each call.
void footnote_row(std::string_view language, std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // Lines the label's text up with the text inside the framed entry beside it; without this the
    // label would sit higher by the frame padding.
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, label));
    ImGui::TableNextColumn();
}

void footnote_heading(std::string_view language, std::string_view text) {
    ImGui::Dummy(ImVec2(1, 4));
    section_heading(i18n::tr(language, text));
}

// The first text of a pair is what the field holds and what footnote_options_params sends
// unchanged; the second is the key given to i18n::tr. Rewording a label leaves the parameters
// alone, while changing a first text changes them.
constexpr std::pair<std::string_view, std::string_view> kFootnoteStyles[] = {
    {"arabic", "1, 2, 3, 4..."},         {"upperRoman", "I, II, III, IV..."}, {"lowerRoman", "i, ii, iii, iv..."},
    {"upperLetters", "A, B, C, D..."},   {"lowerLetters", "a, b, c, d..."},   {"arabicLeadingZero", "01, 02, 03..."},
    {"symbols", "*, \u2020, \u2021, \u00a7..."}};
constexpr std::pair<std::string_view, std::string_view> kFootnoteRestart[] = {
    {"never", "Never (continuous)"}, {"page", "Page"}, {"spread", "Spread"}, {"section", "Section"}};
constexpr std::pair<std::string_view, std::string_view> kFootnoteAffixIn[] = {
    {"none", "None"}, {"reference", "Footnote Reference"}, {"text", "Footnote Text"}, {"both", "Both"}};
constexpr std::pair<std::string_view, std::string_view> kFootnoteRefPosition[] = {
    {"superscript", "Apply Superscript"},
    {"subscript", "Apply Subscript"},
    {"normal", "Apply Normal"},
    {"otSuperscript", "OpenType Superscript"}};
constexpr std::pair<std::string_view, std::string_view> kFootnoteFirstBaseline[] = {
    {"ascent", "Ascent"},   {"capHeight", "Cap Height"},         {"leading", "Leading"},
    {"xHeight", "x Height"}, {"emboxHeight", "Em Box Height"}, {"fixed", "Fixed"}};

// The tables have separate IDs, so each sizes its columns to its own labels. ImGui allows EndTable
// only after a BeginTable that returned true, which is why it stands inside the block.
void footnote_numbering_page(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    footnote_heading(language, "Numbering");
    if (ImGui::BeginTable("fn_num", 2, ImGuiTableFlags_SizingFixedFit)) {
        footnote_row(language, "Style:");
        combo(dialog, "style", footnote_choices(language, kFootnoteStyles));
        footnote_row(language, "Start at:");
        text_field(dialog, "startAt", 60);
        footnote_row(language, "Restart Numbering Every:");
        combo(dialog, "restart", footnote_choices(language, kFootnoteRestart));
        footnote_row(language, "Show Prefix/Suffix in:");
        combo(dialog, "affixIn", footnote_choices(language, kFootnoteAffixIn));
        footnote_row(language, "Prefix:");
        text_field(dialog, "prefix", 60);
        footnote_row(language, "Suffix:");
        text_field(dialog, "suffix", 60);
        ImGui::EndTable();
    }
    footnote_heading(language, "Footnote Reference Number in Text");
    if (ImGui::BeginTable("fn_ref", 2, ImGuiTableFlags_SizingFixedFit)) {
        footnote_row(language, "Position:");
        combo(dialog, "refPosition", footnote_choices(language, kFootnoteRefPosition));
        footnote_row(language, "Character Style:");
        style_combo(app, dialog, "refCharStyle", true);
        ImGui::EndTable();
    }
    footnote_heading(language, "Footnote Formatting");
    if (ImGui::BeginTable("fn_fmt", 2, ImGuiTableFlags_SizingFixedFit)) {
        footnote_row(language, "Paragraph Style:");
        style_combo(app, dialog, "paraStyle", false);
        footnote_row(language, "Separator:");
        text_field(dialog, "separator", 60);
        ImGui::EndTable();
    }
}

void footnote_layout_page(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    footnote_heading(language, "Spacing Options");
    if (ImGui::BeginTable("fn_sp", 2, ImGuiTableFlags_SizingFixedFit)) {
        footnote_row(language, "Minimum Space Before First Footnote:");
        text_field(dialog, "spaceBefore", 70);
        footnote_row(language, "Space Between Footnotes:");
        text_field(dialog, "spaceBetween", 70);
        ImGui::EndTable();
    }
    footnote_heading(language, "First Baseline");
    if (ImGui::BeginTable("fn_fb", 2, ImGuiTableFlags_SizingFixedFit)) {
        footnote_row(language, "Offset:");
        combo(dialog, "firstBaseline", footnote_choices(language, kFootnoteFirstBaseline));
        footnote_row(language, "Min:");
        text_field(dialog, "firstBaselineMin", 70);
        ImGui::EndTable();
    }
    check(dialog, "spanColumns", i18n::tr(language, "Span Footnotes Across Columns"));
    footnote_heading(language, "Rule Above");
    check(dialog, "rule.on", i18n::tr(language, "Rule On"));
    // Swatch names belong to the document, so the name serves as both value and label and is not
    // translated. With no active document the list stays empty.
    std::vector<Choice> swatches;
    if (const velmora_engine::DocState* state = app.session.active_doc())
        for (const auto& swatch : *state->doc->swatches) swatches.push_back({swatch.name, swatch.name});
    // Four columns hold two pairs of label and entry per row. footnote_row fills the first pair;
    // the second is laid out by hand, because another footnote_row would begin a new row. "Left
    // Indent" leaves its last two cells empty.
    if (ImGui::BeginTable("fn_rule", 4, ImGuiTableFlags_SizingFixedFit)) {
        footnote_row(language, "Weight:");
        text_field(dialog, "rule.weight", 60);
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Color:"));
        ImGui::TableNextColumn();
        combo(dialog, "rule.color", swatches);
        footnote_row(language, "Width:");
        text_field(dialog, "rule.width", 60);
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Offset:"));
        ImGui::TableNextColumn();
        text_field(dialog, "rule.offset", 60);
        footnote_row(language, "Left Indent:");
        text_field(dialog, "rule.leftIndent", 60);
        ImGui::EndTable();
    }
}

}  // namespace

Value footnote_options_params(const Dialog& dialog) {
    Object params;
    // These go out as the text the fields hold. An empty text is not null, so a cleared prefix is
    // sent as "" and survives the pruning.
    for (std::string_view key :
         {"style", "restart", "prefix", "suffix", "affixIn", "refPosition", "refCharStyle", "paraStyle", "firstBaseline"})
        params.insert_or_assign(std::string(key), dialog.s(key));
    // When no number can be read here, 1 is sent; the measurements below are left out in that
    // case.
    const std::optional<double> start = dialog.n("startAt");
    params.insert_or_assign("startAt",
                            Value(std::uint64_t{start ? base::saturating_cast<std::uint32_t>(*start) : 1U}));
    params.insert_or_assign("separator", toc_separator_typed(dialog.s("separator")));
    for (std::string_view key : {"spaceBefore", "spaceBetween", "firstBaselineMin"})
        params.insert_or_assign(std::string(key), footnote_measure(dialog, key));
    params.insert_or_assign("spanColumns", dialog.b("spanColumns"));
    // The dots in the field keys are only part of flat names in the dialog. Here the part after
    // the dot becomes a member of a nested object.
    Object rule{{"on", dialog.b("rule.on")},
                {"weight", footnote_measure(dialog, "rule.weight")},
                {"width", footnote_measure(dialog, "rule.width")},
                {"offset", footnote_measure(dialog, "rule.offset")},
                {"leftIndent", footnote_measure(dialog, "rule.leftIndent")},
                {"color", dialog.s("rule.color")}};
    // Pruned on its own because the outer call does not look inside it. If the weight does not
    // read, "rule" still carries "on", "color" and the measurements that do.
    params.insert_or_assign("rule", footnote_pruned(std::move(rule)));
    return Value(footnote_pruned(std::move(params)));
}

void footnote_options(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // A copy taken before either click is handled, so both tabs are highlighted from the same
    // state within one frame.
    const std::string tab = dialog.s("tab");
    const std::string numbering(i18n::tr(language, "Numbering and Formatting"));
    const std::string layout(i18n::tr(language, "Zavedu"));
    if (selectable_stop(dialog, "tab.numbering", numbering, tab == "numbering", ImGui::CalcTextSize(numbering.c_str()).x))
        dialog.set_field("tab", Value("numbering"));
    ImGui::SameLine();
    if (selectable_stop(dialog, "tab.zavedu", layout, tab == "zavedu", ImGui::CalcTextSize(layout.c_str()).x))
        dialog.set_field("tab", Value("zavedu"));
    ImGui::Separator();
    // Read again instead of using `tab`, so that a click above changes the page in the same frame.
    // Any value other than "zavedu" shows the numbering page.
    if (dialog.s("tab") == "zavedu")
        footnote_layout_page(app, dialog);
    else
        footnote_numbering_page(app, dialog);
}

}  // namespace velmora_ui::dialogs
