/*
 * Draws the dialog, turns its texts into command parameters and keeps a preview on the document in
 * step with them. In each frame missing fields are seeded first, then the controls are drawn, then
 * the preview compares the new parameters with the last ones tried, so an edit shows in the same
 * frame. The field "_previewed" holds those last parameters, and its presence also marks that a
 * session interaction is open. Failures go into "status", which is drawn last.
 */
#include "ui/dialogs/step_repeat.hpp"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

constexpr double kStepOffset = 12.0;

// The ruler unit of one axis of the active document; picas without one.
velmora_geom::units::Unit step_unit(const DialogsApp& app, bool horizontal) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return velmora_geom::units::Unit::picas;
    return horizontal ? state->doc->settings->horizontal_units : state->doc->settings->vertical_units;
}

// The message quotes the trimmed text as typed, after a translated "Invalid value".
std::string step_invalid(const DialogsApp& app, std::string_view text) {
    return fmt::format("{}: {}", i18n::tr(app.ui.language, "Invalid value"), text);
}

// An unsigned decimal count: an optional "+" and digits; empty gives 1.
std::expected<std::uint64_t, std::string> step_count(const DialogsApp& app, const Dialog& dialog,
                                                     std::string_view key) {
    const std::string field = dialog.s(key);
    const std::string_view text = base::utf8::trim_white_space(field);
    if (text.empty()) return 1;
    std::string_view digits = text;
    // The plus sign is dropped by hand because std::from_chars does not accept one. "+12" gives
    // 12, while "+", "-3" and "2.5" fail the digit test below; "0" passes and gives 0.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::uint64_t value = 0;
    const bool only_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!only_digits) return std::unexpected(step_invalid(app, text));
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still be too large: 99999999999999999999 does not fit in 64 bits and is
    // reported as invalid instead of wrapping.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::unexpected(step_invalid(app, text));
    return value;
}

// An offset in points; empty gives 12 points.
std::expected<double, std::string> step_offset(const DialogsApp& app, const Dialog& dialog, bool horizontal) {
    const std::string field = dialog.s(horizontal ? "horizontal" : "vertical");
    const std::string_view text = base::utf8::trim_white_space(field);
    if (text.empty()) return kStepOffset;
    // The ruler unit of the offset's own axis is passed in, so the two offsets can be read in
    // different units.
    auto parsed = velmora_geom::units::parse_measure_rel(text, step_unit(app, horizontal), std::nullopt);
    if (!parsed || !std::isfinite(*parsed)) return std::unexpected(step_invalid(app, text));
    return *parsed;
}

void step_label(std::string_view language, std::string_view text) {
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, text));
}

void step_controls(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    ImGui::BeginGroup();
    section_heading(i18n::tr(language, "Repeat"));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("sr_repeat", 2, ImGuiTableFlags_SizingFixedFit)) {
        const auto row = [&](std::string_view label, std::string_view key) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            step_label(language, label);
            ImGui::TableNextColumn();
            text_field(dialog, key, 70);
        };
        // The flag is read before its checkbox is drawn below, so a click swaps the count row for
        // the rows and columns rows in the next frame.
        if (dialog.b("grid")) {
            row("Rows:", "rows");
            row("Columns:", "columns");
        } else {
            row("Count:", "count");
        }
        ImGui::TableNextRow();
        // The first cell stays empty so that the checkbox lines up with the fields above it.
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        check(dialog, "grid", i18n::tr(language, "Create as a grid"));
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(1, 10));
    section_heading(i18n::tr(language, "Offset"));
    step_label(language, "Vertical:");
    ImGui::SameLine();
    text_field(dialog, "vertical", 80);
    ImGui::SameLine(0, 12);
    step_label(language, "Horizontal:");
    ImGui::SameLine();
    text_field(dialog, "horizontal", 80);
    ImGui::EndGroup();
    // The group counts as one item for the layout, which puts the Preview checkbox to the right of
    // the whole block, not beside its last field.
    ImGui::SameLine(0, 32);
    check(dialog, "preview", i18n::tr(language, "Preview"));
}

void step_preview(DialogsApp& app, Dialog& dialog) {
    const Value* shown = dialog.fields.find("_previewed");
    // A copy is kept, so the comparison further down does not depend on a pointer into fields that
    // this function changes.
    std::optional<Value> previewed = shown != nullptr ? std::optional<Value>(*shown) : std::nullopt;
    if (!dialog.b("preview")) {
        // Without "_previewed" no interaction was begun here, so there is nothing to cancel.
        if (!previewed) return;
        app.session.cancel_interaction();
        // Removing the mark together with the interaction makes the next switch-on begin a new
        // one.
        dialog.fields.as_object().erase("_previewed");
        dialog.fields.as_object().erase("status");
        return;
    }
    auto params = step_and_repeat_params(app, dialog);
    if (!params) {
        // While a field does not read, for example halfway through typing, the last preview stays
        // in place and the interaction stays open.
        dialog.set_field("status", Value(std::move(params.error())));
        return;
    }
    if (!previewed) {
        // One interaction serves all previews until the checkbox is turned off. If it cannot
        // begin, "_previewed" stays unset and the next frame tries again.
        if (auto begun = app.session.begin_interaction("Step and Repeat"); !begun) {
            dialog.set_field("status", Value(app.shown(begun.error().text())));
            return;
        }
    } else if (*previewed == *params) {
        // This runs in every frame, so unchanged parameters must stop here or the command would be
        // previewed over and over.
        return;
    }
    if (auto ran = app.session.preview("edit.stepAndRepeat", *params); ran) {
        dialog.fields.as_object().erase("status");
    } else {
        dialog.set_field("status", Value(app.shown(ran.error().text())));
    }
    // Stored after a failed preview too, so the same failing parameters are not tried again until
    // a field changes.
    dialog.set_field("_previewed", std::move(*params));
}

}  // namespace

void seed_step_and_repeat(const DialogsApp& app, Dialog& dialog) {
    for (std::string_view key : {"count", "rows", "columns"})
        if (dialog.fields.find(key) == nullptr) dialog.set_field(key, Value("1"));
    for (const bool horizontal : {false, true}) {
        const std::string_view key = horizontal ? "horizontal" : "vertical";
        if (dialog.fields.find(key) != nullptr) continue;
        // The default is written in the unit it will be read in: for a ruler in picas, 12 points
        // is one pica.
        dialog.set_field(key, Value(velmora_geom::units::format_measure_prec(kStepOffset, step_unit(app, horizontal), 3)));
    }
}

void step_and_repeat_dialog(DialogsApp& app, Dialog& dialog) {
    seed_step_and_repeat(app, dialog);
    step_controls(app, dialog);
    step_preview(app, dialog);
    const Value* status = dialog.fields.find("status");
    // The gap is added only when there is a text, so a dialog without a status does not grow.
    if (status != nullptr && status->is_string()) {
        ImGui::Dummy(ImVec2(1, 6));
        status_line(dialog);
    }
}

std::expected<Value, std::string> step_and_repeat_params(const DialogsApp& app, const Dialog& dialog) {
    // The fields are read in a fixed order, horizontal offset, vertical offset, then counts, and
    // the first failure is the one reported.
    auto dx = step_offset(app, dialog, true);
    if (!dx) return std::unexpected(std::move(dx.error()));
    auto dy = step_offset(app, dialog, false);
    if (!dy) return std::unexpected(std::move(dy.error()));
    // Only the counts of the chosen mode are read, so an unreadable "count" does not block a grid,
    // nor unreadable "rows" a plain repeat.
    if (dialog.b("grid")) {
        auto rows = step_count(app, dialog, "rows");
        if (!rows) return std::unexpected(std::move(rows.error()));
        auto columns = step_count(app, dialog, "columns");
        if (!columns) return std::unexpected(std::move(columns.error()));
        return Value(Object{{"rows", Value(*rows)}, {"columns", Value(*columns)}, {"dx", Value(*dx)}, {"dy", Value(*dy)}});
    }
    auto count = step_count(app, dialog, "count");
    if (!count) return std::unexpected(std::move(count.error()));
    return Value(Object{{"count", Value(*count)}, {"dx", Value(*dx)}, {"dy", Value(*dy)}});
}

}  // namespace velmora_ui::dialogs
