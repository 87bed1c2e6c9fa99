/*
 * Edits the set-up of a table of contents through the dialog's JSON fields. toc_dialog_fields
 * fills them from the active document; on each frame toc_dialog copies them into locals, lets the
 * widgets change those and writes them back; confirm_toc turns them into a "toc.generate" call.
 * Between these steps the included styles travel as TocRow values, with separators in a visible
 * caret notation that toc_params undoes. Adding and removing rows work on the fields, not on the
 * locals, so they have to come after the write-back.
 */
#include "ui/dialogs/toc.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "base/json/record.hpp"
#include "base/numeric.hpp"
#include "engine/session.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/body.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/text_confirm.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// Built afresh rather than replaced in place (GCC 12 at -O3 takes the in-place form for an overflow).
std::string toc_replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    // The search resumes behind each match in the input, so inserted text is never searched again.
    // An empty pattern skips the loop and the text comes back unchanged; otherwise the start would
    // never move on. For "a\tb" with a tab turned into "^t", the loop appends "a" and "^t", and
    // the tail "b" follows after it.
    for (std::size_t at = text.find(from); !from.empty() && at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text, start, at - start).append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string_view toc_page_number_name(velmora_doc::TocPageNumber position) {
    switch (position) {
        case velmora_doc::TocPageNumber::After:
            return "after";
        case velmora_doc::TocPageNumber::Before:
            return "before";
        case velmora_doc::TocPageNumber::None:
            return "none";
    }
    // Reached only by a value outside the enumerators, which then counts as "after".
    return "after";
}

// A framed list box of at most 150 points in a scroll area of its own.
template <class Body>
void toc_list_box(const char* id, Body&& body) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    // The width is 200 of content plus the padding of 6 on both sides. EndChild is due whatever
    // BeginChild returns, so the result is not looked at.
    ImGui::BeginChild(id, ImVec2(200 + 12, 150), true);
    body();
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

// Fills one cell with the label and moves on to the next, so the widget drawn straight after the
// call lands beside its label. The table row must already have been started.
void toc_grid_label(std::string_view language, std::string_view text) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, text));
    ImGui::TableNextColumn();
}

// The selected row's settings: entry style, page number, separator, level.
void toc_row_settings(std::string_view language, Dialog& dialog, TocRow& row, const std::vector<std::string>& styles) {
    ImGui::Dummy(ImVec2(1, 8));
    section_heading(std::string(i18n::tr(language, "Style:")) + " " + row.style);
    // ImGui wants EndTable only after a BeginTable that returned true, hence the early return.
    // Edits go into the caller's row by reference and last only because toc_dialog writes its rows
    // back to the fields.
    if (!ImGui::BeginTable("toc_entry", 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableNextRow();
    toc_grid_label(language, "Entry Style:");
    // The row's level names the choice shown for an empty entry style, so changing the level
    // changes that label while the stored style stays empty.
    toc_style_combo(dialog, "entry", styles, toc_level_placeholder(row.level), row.entry_style);

    ImGui::TableNextRow();
    toc_grid_label(language, "Page Number:");
    static constexpr std::pair<std::string_view, std::string_view> kPositions[] = {
        {"after", "After Entry"}, {"before", "Before Entry"}, {"none", "No Page Number"}};
    // An empty or unknown position is shown as "After Entry", but the row keeps its own value
    // until the user picks one.
    std::string shown(i18n::tr(language, "After Entry"));
    for (const auto& [value, label] : kPositions)
        if (value == row.page_number) shown = std::string(i18n::tr(language, label));
    ImGui::SetNextItemWidth(200);
    (void)focus_stop(dialog, "pageNumber");
    const bool positions_open = ImGui::BeginCombo("##toc_page_number", shown.c_str());
    const int position_step = combo_stop_drawn(dialog, "pageNumber", positions_open);
    if (positions_open) {
        for (const auto& [value, label] : kPositions)
            if (ImGui::Selectable(std::string(i18n::tr(language, label)).c_str(), value == row.page_number))
                row.page_number = std::string(value);
        ImGui::EndCombo();
    } else {
        // With the list closed, a step moves the choice without opening it. The index stays empty
        // when the row's value is none of the three names.
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < std::size(kPositions); ++i)
            if (kPositions[i].first == row.page_number) index = i;
        if (const auto next = stepped_choice(index, std::size(kPositions), position_step))
            row.page_number = std::string(kPositions[*next].first);
    }

    ImGui::TableNextRow();
    toc_grid_label(language, "Between Entry and Number:");
    (void)text_stop(dialog, "separator", row.separator, 80);

    ImGui::TableNextRow();
    toc_grid_label(language, "Level:");
    ImGui::SetNextItemWidth(60);
    (void)focus_stop(dialog, "level");
    const bool levels_open = ImGui::BeginCombo("##toc_level", std::to_string(row.level).c_str());
    const int level_step = combo_stop_drawn(dialog, "level", levels_open);
    if (levels_open) {
        for (std::uint8_t level = 1; level <= 9; ++level)
            if (ImGui::Selectable(std::to_string(level).c_str(), level == row.level)) row.level = level;
        ImGui::EndCombo();
    } else if (const auto next = stepped_choice(row.level - 1U, 9, level_step)) {
        // Levels 1 to 9 are indexes 0 to 8 for the step: level 3 goes in as 2, and a next index of
        // 3 is stored as level 4.
        row.level = static_cast<std::uint8_t>(*next + 1);
    }
    ImGui::EndTable();
}

}  // namespace

// Makes tab, em space and en space visible as "^t", "^m" and "^>", since they can hardly be told
// apart in a text box. No pass writes a character that a later one looks for, so the order of the
// three does not matter.
std::string toc_separator_shown(std::string_view text) {
    std::string out = toc_replace_all(text, "\t", "^t");
    out = toc_replace_all(out, "\u2003", "^m");
    return toc_replace_all(out, "\u2002", "^>");
}

// The way back from toc_separator_shown: " ^t" becomes a space and a tab. A caret before any other
// character stays as typed.
std::string toc_separator_typed(std::string_view text) {
    std::string out = toc_replace_all(text, "^t", "\t");
    out = toc_replace_all(out, "^m", "\u2003");
    return toc_replace_all(out, "^>", "\u2002");
}

std::vector<TocRow> toc_rows(const Value& fields) {
    std::vector<TocRow> rows;
    const Value* included = fields.is_object() ? fields.find("included") : nullptr;
    const Array* items = included != nullptr ? included->if_array() : nullptr;
    if (items == nullptr) return rows;
    for (const Value& item : *items) {
        auto row = base::json::read<TocRow>(item);
        // One unreadable item empties the whole result, so a caller never gets a partial list
        // whose indexes no longer match the stored ones. A missing list, or one that is not an
        // array, gives no rows either.
        if (!row) return {};
        rows.push_back(std::move(*row));
    }
    return rows;
}

Value toc_rows_value(const std::vector<TocRow>& rows) {
    Array out;
    for (const TocRow& row : rows) {
        auto value = base::json::to_value(row);
        // A row that cannot be turned into JSON is left out, and the rows after it move up.
        if (value) out.push_back(std::move(*value));
    }
    return Value(std::move(out));
}

Value toc_params(const std::vector<TocRow>& rows) {
    Array entries;
    for (const TocRow& row : rows) {
        // The separator leaves the caret notation here, so "^t" is sent as a real tab. It is sent
        // even when empty, whereas an empty entry style or page number is left out of the entry
        // altogether.
        Object entry{{"style", row.style}, {"level", Value(std::uint64_t{row.level})},
                     {"separator", toc_separator_typed(row.separator)}};
        if (!row.entry_style.empty()) entry.insert_or_assign("entryStyle", row.entry_style);
        if (!row.page_number.empty()) entry.insert_or_assign("pageNumber", row.page_number);
        entries.emplace_back(std::move(entry));
    }
    return Value(std::move(entries));
}

// The other styles are worked out from the rows and never stored, so a style is in one list or the
// other. They keep the order of the style list, and a removed row's style therefore returns to its
// old place.
std::vector<std::string> toc_other_styles(const std::vector<std::string>& styles, const std::vector<TocRow>& rows) {
    std::vector<std::string> out;
    for (const std::string& name : styles)
        if (std::none_of(rows.begin(), rows.end(), [&](const TocRow& row) { return row.style == name; }))
            out.push_back(name);
    return out;
}

Value toc_dialog_fields(const velmora_engine::Session& session) {
    Array styles;
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return Value(Object{});
    const velmora_engine::Document& doc = *state->doc;
    for (const auto& style : doc.styles->paragraph)
        if (style.name != "[No Paragraph Style]") styles.emplace_back(style.name);
    // A stored table counts only while its story is still in the document; otherwise the dialog
    // starts as for a new one. The pointer leads into the document and is used only within this
    // call.
    const velmora_doc::Toc* stored = doc.toc && doc.stories.contains(doc.toc->story) ? &*doc.toc : nullptr;
    std::vector<TocRow> rows;
    if (stored != nullptr) {
        for (const velmora_doc::TocEntry& entry : stored->entries) {
            // When the table as a whole has page numbers off, each row shows "none" whatever
            // position its entry holds. An entry without a separator is shown with "^t", the tab.
            rows.push_back(TocRow{
                .style = entry.style,
                .level = entry.level,
                .entry_style = entry.entry_style.value_or(std::string()),
                .page_number = std::string(stored->page_numbers ? toc_page_number_name(entry.page_number) : "none"),
                .separator = toc_separator_shown(entry.separator.value_or("\t")),
            });
        }
    }
    const bool has_toc = stored != nullptr;
    // Without a stored table the title starts as "Contents" and the rows are empty. Replacing
    // starts out ticked exactly when there is a table to replace.
    return Value(Object{{"title", has_toc ? stored->title : std::string("Contents")},
                        {"titleStyle", has_toc ? stored->title_style.value_or(std::string()) : std::string()},
                        {"included", toc_rows_value(rows)},
                        {"selected", Value(std::uint64_t{0})},
                        {"styles", Value(std::move(styles))},
                        {"hasToc", has_toc},
                        {"replace", has_toc}});
}

std::size_t toc_selected(const Dialog& dialog) {
    const std::optional<double> n = dialog.n("selected");
    // No number means the first row. The result may lie past the last row, so callers compare it
    // with the row count before they index.
    return n ? base::saturating_cast<std::size_t>(*n) : 0;
}

std::string toc_level_placeholder(std::uint8_t level) {
    // The level is held within 1 to 9 for the label only: 0 reads "TOC Level 1" and 12 reads "TOC
    // Level 9".
    return "TOC Level " + std::to_string(std::clamp<int>(level, 1, 9));
}

bool toc_add_row(Dialog& dialog) {
    std::vector<TocRow> rows = toc_rows(dialog.fields);
    const std::string other = dialog.s("other");
    const std::vector<std::string> others = toc_other_styles(field_strings(dialog, "styles"), rows);
    // Nothing changes unless the chosen style is still among the others, which rules out an empty
    // choice and a style that is already included.
    if (std::find(others.begin(), others.end(), other) == others.end()) return false;
    // Each new row starts one level deeper than the number of rows before it: the first gets 1,
    // the third 3, and from the ninth on it stays at 9.
    const auto level = static_cast<std::uint8_t>(std::min<std::size_t>(rows.size() + 1, 9));
    rows.push_back(TocRow{.style = other, .level = level, .entry_style = {}, .page_number = "after", .separator = "^t"});
    // The new row becomes the selected one. The count is taken after the push, so its index is the
    // size less one.
    dialog.set_field("selected", Value(std::uint64_t{rows.size() - 1}));
    dialog.set_field("included", toc_rows_value(rows));
    dialog.set_field("other", Value(""));
    return true;
}

bool toc_remove_row(Dialog& dialog) {
    std::vector<TocRow> rows = toc_rows(dialog.fields);
    const std::size_t selected = toc_selected(dialog);
    if (selected >= rows.size()) return false;
    // The style has to be read before the row is erased. It becomes the choice in the other list,
    // so pressing Add next would bring it back, though as the last row and with default settings.
    dialog.set_field("other", Value(rows[selected].style));
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(selected));
    // The index stays put so that the following row takes the selection, and steps back only at
    // the end: of three rows, removing index 2 selects 1, removing 0 selects the new 0. An empty
    // list gives 0.
    dialog.set_field("selected", Value(std::uint64_t{rows.empty() ? 0 : std::min(selected, rows.size() - 1)}));
    dialog.set_field("included", toc_rows_value(rows));
    return true;
}

// A combo over the style names in which an empty value stands for the default named by
// empty_label. Returns true when something was picked, which includes clicking the entry that was
// already current.
bool toc_style_combo(Dialog& dialog, std::string_view salt, const std::vector<std::string>& styles,
                     std::string_view empty_label, std::string& value) {
    ImGui::PushID("toc_style");
    // Both combos of this dialog are called "##combo", so the salt keeps their ids apart. It is
    // passed as a begin and end pair because a string_view need not end in a null character.
    ImGui::PushID(salt.data(), salt.data() + salt.size());
    bool chosen = false;
    ImGui::SetNextItemWidth(200);
    const std::string closed = value.empty() ? std::string(empty_label) : value;
    const std::string key = std::string(salt) + "Style";
    (void)focus_stop(dialog, key);
    const bool open = ImGui::BeginCombo("##combo", closed.c_str());
    const int step = combo_stop_drawn(dialog, key, open);
    if (!open) {
        // The empty value, then the styles other than the one it stands for.
        std::vector<std::string> offered{std::string()};
        for (const std::string& style : styles)
            if (style != empty_label) offered.push_back(style);
        // Index 0 is the empty value, so stepping to it goes back to the default. A value that is
        // not on offer, such as a style missing from the list, gives no index.
        const auto at = std::ranges::find(offered, value);
        const std::optional<std::size_t> index =
            at == offered.end() ? std::nullopt : std::optional<std::size_t>(at - offered.begin());
        if (const auto next = stepped_choice(index, offered.size(), step)) {
            value = offered[*next];
            chosen = true;
        }
    }
    if (open) {
        if (ImGui::Selectable(std::string(empty_label).c_str(), value.empty())) {
            value.clear();
            chosen = true;
        }
        for (std::size_t i = 0; i < styles.size(); ++i) {
            // A style with the same name as the default is already covered by the first entry;
            // without the skip the name would be listed twice.
            if (styles[i] == empty_label) continue;
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(styles[i].c_str(), styles[i] == value)) {
                value = styles[i];
                chosen = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
    return chosen;
}

void toc_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    const std::vector<std::string> styles = field_strings(dialog, "styles");
    // The widgets below work on these copies, which are written back at the end of the frame. The
    // title is the exception: its text field edits the dialog directly.
    std::vector<TocRow> rows = toc_rows(dialog.fields);
    std::size_t selected = toc_selected(dialog);
    std::string other = dialog.s("other");
    std::string title_style = dialog.s("titleStyle");

    if (ImGui::BeginTable("toc_title", 4, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        toc_grid_label(language, "Title:");
        text_field(dialog, "title", 200);
        toc_grid_label(language, "Style:");
        toc_style_combo(dialog, "title", styles, "TOC Title", title_style);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(1, 8));
    section_heading(i18n::tr(language, "Styles in Table of Contents"));
    // Stays right for the whole frame, because nothing drawn below adds or removes a row or
    // changes a row's style.
    const std::vector<std::string> others = toc_other_styles(styles, rows);

    ImGui::BeginGroup();
    rtl::label(i18n::tr(language, "Include Paragraph Styles:"));
    // Each list is one stop, on its chosen row (the first when none is); Up and Down choose another.
    toc_list_box("toc_included", [&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::string shown;
            // Two spaces for each level below the first, so level 3 is set in by four.
            for (int indent = 1; indent < rows[i].level; ++indent) shown += "  ";
            shown += rows[i].style;
            ImGui::PushID(static_cast<int>(i));
            // A selection past the end puts the stop on the last row. The loop body runs only when
            // there are rows, so the subtraction cannot wrap.
            const bool stop = i == std::min(selected, rows.size() - 1);
            if (stop) (void)focus_stop(dialog, "included");
            if (ImGui::Selectable(shown.c_str(), i == selected)) selected = i;
            if (stop) {
                focus_stop_drawn(dialog, "included", false);
                const int step = focus_arrows(dialog, "included", ImGuiKey_UpArrow, ImGuiKey_DownArrow);
                if (const auto next = stepped_choice(i, rows.size(), step)) selected = *next;
            }
            ImGui::PopID();
        }
    });
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(1, 40));
    bool add = button_stop(dialog, "add", std::string(i18n::tr(language, "\u00ab Add")));
    bool remove = button_stop(dialog, "remove", std::string(i18n::tr(language, "Remove \u00bb")));
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    rtl::label(i18n::tr(language, "Other Styles:"));
    toc_list_box("toc_other", [&] {
        const auto chosen = std::ranges::find(others, other);
        // Settled before the loop, so a click that changes the choice halfway through the list
        // does not move the stop within the same frame.
        const std::size_t stop_at = chosen == others.end() ? 0 : static_cast<std::size_t>(chosen - others.begin());
        for (std::size_t i = 0; i < others.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (i == stop_at) (void)focus_stop(dialog, "other");
            if (ImGui::Selectable(others[i].c_str(), others[i] == other)) other = others[i];
            if (i == stop_at) {
                focus_stop_drawn(dialog, "other", false);
                const int step = focus_arrows(dialog, "other", ImGuiKey_UpArrow, ImGuiKey_DownArrow);
                // With no style chosen the stop sits on the first row, but the index stays empty,
                // so the step does not start from that row as if it were chosen.
                const std::optional<std::size_t> index = chosen == others.end() ? std::nullopt
                                                                                 : std::optional<std::size_t>(i);
                if (const auto next = stepped_choice(index, others.size(), step)) other = others[*next];
            }
            ImGui::PopID();
        }
    });
    ImGui::EndGroup();

    // Comes after the list, so a click there shows the new row's settings in the same frame. With
    // no rows the settings are not drawn.
    if (selected < rows.size()) toc_row_settings(language, dialog, rows[selected], styles);

    ImGui::Dummy(ImVec2(1, 8));
    section_heading(i18n::tr(language, "Options"));
    // Without a stored table there is nothing to replace: the box is shown
    // disabled and nothing it reports is kept.
    const bool has_toc = dialog.b("hasToc");
    Dialog shown_only;
    if (!has_toc) shown_only.fields = Value(Object{{"replace", dialog.b("replace")}});
    ImGui::BeginDisabled(!has_toc);
    // The conditional yields one of the two dialogs by reference, not a copy, so a tick reaches
    // the real fields when there is a table and ends in the throwaway one when there is none.
    check(has_toc ? dialog : shown_only, "replace", i18n::tr(language, "Replace Existing Table of Contents"));
    ImGui::EndDisabled();
    // text_keep_open sets this field when OK has failed, so the error is shown once the dialog is
    // back in the slot.
    if (dialog.fields.find("status") != nullptr) {
        ImGui::Dummy(ImVec2(1, 6));
        status_line(dialog);
    }

    dialog.set_field("included", toc_rows_value(rows));
    dialog.set_field("selected", Value(std::uint64_t{selected}));
    dialog.set_field("other", Value(other));
    dialog.set_field("titleStyle", Value(title_style));
    // The buttons act on the rows just written back.
    if (add) toc_add_row(dialog);
    if (remove) toc_remove_row(dialog);
}

// Builds the parameters from copies of the fields, which leaves the dialog whole in case it has to
// be reopened.
std::expected<Value, std::string> confirm_toc(DialogsApp& app, Dialog dialog) {
    Object params{{"entries", toc_params(toc_rows(dialog.fields))},
                  {"title", dialog.s("title")},
                  {"replace", dialog.b("replace")}};
    const std::string title_style = dialog.s("titleStyle");
    if (!title_style.empty()) params.insert_or_assign("titleStyle", title_style);
    // The current page is a zero-based index while the command gets a count from 1: index 0 is
    // sent as page 1. Without a current page the parameter is left out.
    if (const std::optional<std::size_t> page = canvas::current_page(app.canvas_app))
        params.insert_or_assign("page", Value(std::uint64_t{*page + 1}));
    auto result = app.run("toc.generate", Value(std::move(params)));
    // On failure the dialog goes back into the slot with the user's entries and the error; on
    // success it simply ends with this call.
    if (!result) return text_keep_open(app, std::move(dialog), std::move(result.error()));
    return result;
}

}  // namespace velmora_ui::dialogs
