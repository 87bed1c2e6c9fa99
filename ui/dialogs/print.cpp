/*
 * Draws the Print dialog and turns what it holds into a print job. The choices live in the fields
 * of the Dialog: print_dialog shows them and writes a changed one straight back, so no state is
 * kept here between frames. At OK, confirm_print has print_params read those fields, offers the
 * job to print_beside and, when that returns nothing, runs "file.print" and puts the text of
 * print_status into the status message.
 */
#include "ui/dialogs/print.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/numeric.hpp"
#include "engine/session.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/body.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

std::string print_tr(std::string_view language, std::string_view text) { return std::string(i18n::tr(language, text)); }

// Leaves the cursor in the second cell of a new row, so the widget drawn next lands beside the
// label. Needs an open table.
void print_cell_label(std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(text);
    ImGui::TableNextColumn();
}

// Shows the muted text "System default" when "printers" is missing, is not an array or lists no
// names; otherwise a drop-down of the names. In the first case the field "printer" is left as it
// is.
void print_printer_choice(std::string_view language, Dialog& dialog) {
    const std::vector<std::string> printers = field_strings(dialog, "printers");
    const Value* listed = dialog.fields.find("printers");
    const bool any = listed != nullptr && listed->is_array() && !printers.empty();
    if (!any) {
        // No italic face is installed: the muted colour sets the default apart.
        const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
        ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
        rtl::label(print_tr(language, "System default"));
        ImGui::PopStyleColor();
        return;
    }
    const std::string current = dialog.s("printer");
    ImGui::SetNextItemWidth(220);
    (void)focus_stop(dialog, "printer");
    const bool open = ImGui::BeginCombo("##printer", current.c_str());
    const int step = combo_stop_drawn(dialog, "printer", open);
    if (open) {
        for (std::size_t i = 0; i < printers.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(printers[i].c_str(), printers[i] == current))
                dialog.set_field("printer", Value(printers[i]));
            ImGui::PopID();
        }
        ImGui::EndCombo();
    } else {
        // The closed drop-down takes a keyboard step instead. A stored printer that is not in the
        // list has no index, so stepped_choice gets nullopt as the starting point.
        const auto at = std::ranges::find(printers, current);
        const std::optional<std::size_t> index =
            at == printers.end() ? std::nullopt : std::optional<std::size_t>(at - printers.begin());
        if (const auto next = stepped_choice(index, printers.size(), step))
            dialog.set_field("printer", Value(printers[*next]));
    }
}

// A radio button of the page range as a stop; Space chooses it.
void print_range_radio(Dialog& dialog, const char* caption, std::string_view value) {
    // The two radio buttons share the field "range", so the stop key adds the value to tell them
    // apart: "range.all" and "range.range".
    const std::string key = "range." + std::string(value);
    (void)focus_stop(dialog, key);
    bool chosen = ImGui::RadioButton(caption, dialog.s("range") == value);
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) chosen = true;
    focus_stop_drawn(dialog, key, false);
    if (chosen) dialog.set_field("range", Value(std::string(value)));
}

}  // namespace

void print_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("print", 2, ImGuiTableFlags_SizingFixedFit)) {
        print_cell_label(print_tr(language, "Printer:"));
        ImGui::PushID("printer");
        print_printer_choice(language, dialog);
        ImGui::PopID();

        print_cell_label(print_tr(language, "Copies:"));
        text_field(dialog, "copies", 50);

        print_cell_label(print_tr(language, "Pages:"));
        ImGui::BeginGroup();
        print_range_radio(dialog, (print_tr(language, "All") + "##range_all").c_str(), "all");
        print_range_radio(dialog, (print_tr(language, "Range:") + "##range_some").c_str(), "range");
        ImGui::SameLine();
        // The page text is drawn whichever button is chosen; print_params leaves it out while
        // "range" is "all".
        text_field(dialog, "pages", 120);
        ImGui::EndGroup();

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        ImGui::BeginGroup();
        check(dialog, "spreads", print_tr(language, "Spreads"));
        check(dialog, "marks", print_tr(language, "Printer's Marks"));
        check(dialog, "bleed", print_tr(language, "Include Bleed"));
        ImGui::EndGroup();
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

std::uint64_t print_copies(const Dialog& dialog) {
    const Value* field = dialog.fields.find("copies");
    if (field == nullptr || !(field->is_string() || field->is_number())) return 1;
    const std::optional<double> copies = dialog.n("copies");
    // The negated comparison also catches NaN, which is not greater than 1 and so gives 1 before
    // the cast.
    if (!copies || !(*copies > 1)) return 1;
    return base::saturating_cast<std::uint64_t>(std::trunc(*copies));
}

// Null stands for no choice: "pages" is null for the range "all", "printer" is null for an empty
// name. Any other range passes the page text on as typed.
Value print_params(const Dialog& dialog) {
    const std::string printer = dialog.s("printer");
    return Value(Object{{"pages", dialog.s("range") == "all" ? Value() : Value(dialog.s("pages"))},
                        {"printer", printer.empty() ? Value() : Value(printer)},
                        {"copies", Value(print_copies(dialog))},
                        {"spreads", Value(dialog.b("spreads"))},
                        {"marks", Value(dialog.b("marks"))},
                        {"bleed", Value(dialog.b("bleed"))}});
}

// A result with 3 pages and no printer text reads "Sent 3 page(s) to the default printer"; a
// missing page count is written as null.
std::string print_status(const Value& result) {
    const Value* pages = result.find("pages");
    auto pages_text = base::json::to_compact(pages != nullptr ? *pages : Value());
    const Value* printer = result.find("printer");
    return fmt::format("Sent {} page(s) to {}", pages_text ? *pages_text : std::string("null"),
                       printer != nullptr && printer->is_string() ? printer->as_string()
                                                                  : std::string("the default printer"));
}

std::expected<Value, std::string> confirm_print(DialogsApp& app, const Dialog& dialog) {
    // The PDF is made and handed to the spooler on a worker; the window goes on drawing.
    if (auto started = app.print_beside(print_params(dialog))) return std::move(*started);
    // Reached when print_beside returns nothing. The result is at hand when this call returns, so
    // the status can be set from it; an error goes back to the caller without a new status being
    // set here.
    auto printed = app.run("file.print", print_params(dialog));
    if (!printed) return printed;
    app.ui.status = print_status(*printed);
    return printed;
}

}  // namespace velmora_ui::dialogs
