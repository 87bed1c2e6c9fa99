/*
 * Fills, draws and confirms the dialog for a text frame's columns, insets, vertical justification
 * and column rules. Seeding writes the frame's values into the dialog's fields as the texts a
 * person would edit, and stores the same set under "_shown". Drawing then works on the fields
 * alone and never touches the frame. On OK, the fields that `edited` reports become the parameters
 * of "object.textFrameOptions", so untouched settings are not sent. Seeding must come before the
 * parameters are built, and confirming sees to that itself.
 */
#include "ui/dialogs/frame_options.hpp"

#include <imgui.h>

#include <cmath>
#include <fmt/format.h>
#include <variant>

#include <algorithm>

#include "base/json/record.hpp"
#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "doc/item/content.hpp"
#include "doc/item/item.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/margins.hpp"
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

// This order is that of the frame's `inset` array and of the list sent to the command: top, left,
// bottom, right. The dialog draws the sides in another order, so rows and indices must not be
// matched by position.
constexpr std::string_view kFrameInsetKeys[] = {"insetTop", "insetLeft", "insetBottom", "insetRight"};

// The text frame the dialog is about: the first selected item, else the
// frame of the text cursor; only a frame that holds text.
const velmora_doc::item::TextFrame* frame_options_target(const DialogsApp& app) {
    // A selected item takes precedence even when it is not a text frame: the result is then null,
    // with no second try at the text cursor's frame. The pointer refers into the document and is
    // not owned by the caller.
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return nullptr;
    std::optional<velmora_doc::ids::ItemId> id;
    if (!state->selection.items.empty()) {
        id = state->selection.items.front();
    } else if (state->selection.text && state->selection.text->frame) {
        id = *state->selection.text->frame;
    }
    if (!id) return nullptr;
    const velmora_doc::item::Item* item = state->doc->item(*id);
    return item != nullptr ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
}

// 1 → "100", 0.455 → "45.5".
std::string frame_tint_text(double tint) {
    // 0.455 is first written "45.50" and loses one zero; 1 is written "100.00", shrinks to "100."
    // and then drops the point. The zeros before the point survive because the loop stops at it.
    std::string text = fmt::format("{:.2f}", tint * 100.0);
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    return text;
}

// A number field: a JSON number, or a text read as a decimal number.
std::optional<double> frame_options_number(const Dialog& dialog, std::string_view key) { return dialog.n(key); }

// Gives every refusal of this dialog the same opening, so callers pass only the reason.
std::string frame_options_failure(std::string_view reason) { return fmt::format("Text Frame Options: {}", reason); }

// Must be called between a successful `frame_options_grid` and its `EndTable`, as it fills both
// columns of a new row. The label is aligned to frame padding so that its text sits level with the
// entry beside it.
void frame_options_grid_row(std::string_view language, std::string_view label, Dialog& dialog, std::string_view key,
                      float width) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, label));
    ImGui::TableNextColumn();
    text_field(dialog, key, width);
}

// Dear ImGui wants `EndTable` only when `BeginTable` returned true, which is why each grid below
// is closed inside its own `if`.
bool frame_options_grid(const char* id) { return ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit); }

}  // namespace

void seed_text_frame_options(DialogsApp& app, Dialog& dialog) {
    // "_shown" doubles as the mark that seeding is done, so later calls return here and cannot
    // overwrite what the user has typed since.
    if (dialog.fields.find("_shown") != nullptr) return;
    // With no text frame to describe, the dialog shows the values of a default-made
    // `TextFrameOptions` instead of staying blank.
    const velmora_doc::item::TextFrame* frame = frame_options_target(app);
    const velmora_doc::item::TextFrameOptions options = frame != nullptr ? frame->options
                                                                         : velmora_doc::item::TextFrameOptions{};
    const velmora_geom::units::Unit unit = layout_unit(app);
    const auto text = [unit](double points) { return Value(velmora_geom::units::format_measure_prec(points, unit, 3)); };
    auto justification = base::json::to_value(options.vertical_justification);
    // Measures are texts in the layout's unit with up to three decimals, except the rule weight,
    // which is in points whatever that unit is. The tint becomes a percentage. Reading the fields
    // back must use the same units.
    Object shown{
        {"columns", Value(std::uint64_t{options.columns})},
        {"gutter", text(options.gutter)},
        {"insetTop", text(options.inset[0])},
        {"insetLeft", text(options.inset[1])},
        {"insetBottom", text(options.inset[2])},
        {"insetRight", text(options.inset[3])},
        {"verticalJustification", justification ? std::move(*justification) : Value("top")},
        {"columnRule", Value(options.column_rule)},
        {"columnRuleWeight",
         Value(velmora_geom::units::format_measure_prec(options.column_rule_weight, velmora_geom::units::Unit::points, 3))},
        {"columnRuleColor", Value(options.column_rule_color)},
        {"columnRuleTint", Value(frame_tint_text(options.column_rule_tint))},
        {"columnRuleTopInset", text(options.column_rule_top_inset)},
        {"columnRuleBottomInset", text(options.column_rule_bottom_inset)},
        {"columnRuleOffset", text(options.column_rule_offset)},
    };
    // A field set before seeding keeps its value, while "_shown" still records what the frame
    // holds, so the two can differ from the start.
    for (const auto& [key, value] : shown)
        if (dialog.fields.find(key) == nullptr) dialog.set_field(key, value);
    // Comes last because it moves `shown` away, which the loop above still reads.
    dialog.set_field("_shown", Value(std::move(shown)));
}

void text_frame_options_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // Applies to all the tables of the dialog and is undone by the `PopStyleVar` at the end; a
    // return in between would leave the style stack unbalanced.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (frame_options_grid("tfo")) {
        frame_options_grid_row(language, "Number of columns", dialog, "columns", 80);
        frame_options_grid_row(language, "Gutter", dialog, "gutter", 80);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(1, 6));
    section_heading(i18n::tr(language, "Inset spacing"));
    if (frame_options_grid("tfo_inset")) {
        frame_options_grid_row(language, "Top", dialog, "insetTop", 80);
        frame_options_grid_row(language, "Bottom", dialog, "insetBottom", 80);
        frame_options_grid_row(language, "Left", dialog, "insetLeft", 80);
        frame_options_grid_row(language, "Right", dialog, "insetRight", 80);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(1, 6));
    if (frame_options_grid("tfo_vj")) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Vertical justification"));
        ImGui::TableNextColumn();
        // The field holds the English word, which is also the key for its translation; only the
        // label shown is in the interface language.
        const std::string current = dialog.s("verticalJustification");
        const std::string closed(i18n::tr(language, current));
        if (ImGui::BeginCombo("##vj", closed.c_str())) {
            for (std::string_view word : {"top", "center", "bottom", "justify"}) {
                // Dear ImGui hides what follows "##" but counts it in the item's id, so two words
                // that happen to share a translation remain separate entries.
                const std::string label = std::string(i18n::tr(language, word)) + "##" + std::string(word);
                if (ImGui::Selectable(label.c_str(), word == current))
                    dialog.set_field("verticalJustification", Value(std::string(word)));
            }
            ImGui::EndCombo();
        }
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(1, 6));
    section_heading(i18n::tr(language, "Column Rules"));
    check(dialog, "columnRule", i18n::tr(language, "Insert Column Rule"));
    if (frame_options_grid("tfo_rule")) {
        frame_options_grid_row(language, "Weight", dialog, "columnRuleWeight", 70);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Color"));
        ImGui::TableNextColumn();
        std::vector<Choice> colours;
        // The names are read from the session again at each drawing, so the list follows the
        // document. They are shown as they are, not translated.
        for (std::string& name : rule_swatch_names(app.session)) colours.push_back({name, name});
        combo(dialog, "columnRuleColor", colours);
        frame_options_grid_row(language, "Tint %", dialog, "columnRuleTint", 70);
        frame_options_grid_row(language, "Top Inset", dialog, "columnRuleTopInset", 70);
        frame_options_grid_row(language, "Bottom Inset", dialog, "columnRuleBottomInset", 70);
        frame_options_grid_row(language, "Horizontal Offset", dialog, "columnRuleOffset", 70);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Has three outcomes: an error for the first edited field that cannot be read, null when nothing
// was edited, and otherwise an object with the edited settings. An error discards whatever was
// collected before it.
std::expected<Value, std::string> text_frame_options_params(const Dialog& dialog) {
    Object params;
    // A measure in points, null when it is not finite.
    const auto finite_or_null = [](double value) { return std::isfinite(value) ? Value(value) : Value(); };
    const auto measure = [&](std::string_view key, std::string_view parameter,
                             std::string_view reason) -> std::expected<void, std::string> {
        // An untouched field is a success that adds nothing, so its text is not even parsed.
        if (!edited(dialog, key)) return {};
        const std::optional<double> value = dialog.m(key);
        if (!value) return std::unexpected(frame_options_failure(reason));
        params.insert_or_assign(std::string(parameter), finite_or_null(*value));
        return {};
    };

    if (edited(dialog, "columns")) {
        const std::optional<double> n = frame_options_number(dialog, "columns");
        if (!n) return std::unexpected(frame_options_failure("the number of columns is not a number"));
        // At least one column is sent: 0 and -3 both become 1. NaN needs its own test because
        // `std::max(NaN, 1.0)` returns NaN. The saturating cast matters for huge numbers, as a
        // plain cast of a double outside the integer's range is undefined.
        const double raised = std::isnan(*n) ? 1.0 : std::max(*n, 1.0);
        params.insert_or_assign("columns", Value(base::saturating_cast<std::uint64_t>(raised)));
    }
    if (auto done = measure("gutter", "gutter", "the gutter is not a measure"); !done)
        return std::unexpected(done.error());
    // Seeding creates no "inset" field, so its presence is checked before asking whether it was
    // edited. When it is, one measure is sent in place of a list and the four side fields are
    // ignored.
    if (dialog.fields.find("inset") != nullptr && edited(dialog, "inset")) {
        if (auto done = measure("inset", "inset", "the inset is not a measure"); !done)
            return std::unexpected(done.error());
    } else if (std::any_of(std::begin(kFrameInsetKeys), std::end(kFrameInsetKeys),
                           [&](std::string_view key) { return edited(dialog, key); })) {
        // One edited side is enough to send all four positions, with null for the untouched ones:
        // a left inset changed to 12 points gives [null, 12, null, null]. Skipping a side instead
        // would shift the later ones to the wrong place.
        Array sides;
        for (std::string_view key : kFrameInsetKeys) {
            if (!edited(dialog, key)) {
                sides.emplace_back();
                continue;
            }
            const std::optional<double> value = dialog.m(key);
            if (!value) return std::unexpected(frame_options_failure("an inset is not a measure"));
            sides.push_back(finite_or_null(*value));
        }
        params.insert_or_assign("inset", Value(std::move(sides)));
    }
    if (edited(dialog, "verticalJustification"))
        params.insert_or_assign("verticalJustification", Value(dialog.s("verticalJustification")));
    if (edited(dialog, "columnRule")) params.insert_or_assign("columnRule", Value(dialog.b("columnRule")));
    if (edited(dialog, "columnRuleWeight")) {
        // The weight was seeded in points, not in the layout's unit, so it bypasses the `measure`
        // helper used for the other lengths.
        const std::optional<double> weight = Dialog::pt(dialog.fields, "columnRuleWeight");
        if (!weight) return std::unexpected(frame_options_failure("the column rule weight is not a measure"));
        params.insert_or_assign("columnRuleWeight", finite_or_null(*weight));
    }
    if (edited(dialog, "columnRuleColor"))
        params.insert_or_assign("columnRuleColor", Value(dialog.s("columnRuleColor")));
    if (edited(dialog, "columnRuleTint")) {
        const std::optional<double> tint = frame_options_number(dialog, "columnRuleTint");
        if (!tint) return std::unexpected(frame_options_failure("the column rule tint is not a number"));
        // Reverses `frame_tint_text`: 45.5 in the field is sent as 0.455.
        params.insert_or_assign("columnRuleTint", finite_or_null(*tint / 100.0));
    }
    if (auto done = measure("columnRuleTopInset", "columnRuleTopInset", "the column rule top inset is not a measure");
        !done)
        return std::unexpected(done.error());
    if (auto done = measure("columnRuleBottomInset", "columnRuleBottomInset",
                            "the column rule bottom inset is not a measure");
        !done)
        return std::unexpected(done.error());
    if (auto done = measure("columnRuleOffset", "columnRuleOffset", "the column rule offset is not a measure"); !done)
        return std::unexpected(done.error());
    if (params.empty()) return Value();
    return Value(std::move(params));
}

std::expected<Value, std::string> confirm_text_frame_options(DialogsApp& app, Dialog& dialog) {
    // Has no effect when the dialog has already been seeded; otherwise it supplies the values and
    // the "_shown" record before the edits are gathered.
    seed_text_frame_options(app, dialog);
    auto params = text_frame_options_params(dialog);
    if (!params) return std::unexpected(std::move(params.error()));
    // Nothing was edited, so OK succeeds without running the command.
    if (params->is_null()) return Value();
    const velmora_engine::DocState* state = app.session.active_doc();
    // Names the text cursor's frame when no item is selected, following the same precedence as
    // `frame_options_target`. With items selected no ids are added here. The null return above
    // guarantees that `params` holds an object at this point.
    if (state != nullptr && state->selection.items.empty() && state->selection.text && state->selection.text->frame)
        params->as_object().insert_or_assign("ids", Value(Array{Value(*state->selection.text->frame)}));
    return app.run("object.textFrameOptions", std::move(*params));
}

}  // namespace velmora_ui::dialogs
