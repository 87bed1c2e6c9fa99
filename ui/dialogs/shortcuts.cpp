/*
 * Lists shortcuts in a searchable table and changes them by running commands on the app. The
 * dialog's fields carry the state from frame to frame: "query" filters the rows, "recording" holds
 * the key of the row waiting for a press, and "message" holds the last outcome. A click on a row's
 * shortcut button fills "recording"; a later key press is then found among the frame's events,
 * sent to "window.setShortcut" and taken out of the frame.
 */
#include "ui/dialogs/shortcuts.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <fmt/format.h>

#include "compose/hyphen/letters.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menu_tables/tables.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

constexpr std::string_view kShortcutsKind = "keyboardShortcuts";

std::string keys_tr(std::string_view language, std::string_view text) { return std::string(i18n::tr(language, text)); }

// The ellipsis is several bytes in UTF-8, so a whole encoded character is cut each time: "Export…"
// becomes "Export". The shortened label is also the text looked up for translation.
std::string keys_without_ellipsis(std::string_view label) {
    while (label.ends_with("\u2026")) label.remove_suffix(std::string_view("\u2026").size());
    return std::string(label);
}

// "Also used by: a, b" for a result naming other keys of the same shortcut, else "".
std::string keys_conflicts(const Value& result) {
    const Value* conflicts = result.is_object() ? result.find("conflicts") : nullptr;
    if (conflicts == nullptr || !conflicts->is_array() || conflicts->as_array().empty()) return {};
    std::string joined;
    for (const Value& key : conflicts->as_array()) {
        if (!key.is_string()) continue;
        if (!joined.empty()) joined += ", ";
        joined += key.as_string();
    }
    return fmt::format("Also used by: {}", joined);
}

void keys_row(DialogsApp& app, Dialog& dialog, const ShortcutRow& row, const std::string& recording) {
    const std::string_view language = app.ui.language;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    // The tooltip text goes through "%s" so that a percent sign in a key or path is not read as a
    // format. It shows the untranslated key, followed by the menu path in parentheses when there
    // is one.
    if (rtl::label(keys_tr(language, keys_without_ellipsis(row.label))))
        ImGui::SetTooltip("%s", row.menu_path.empty() ? row.key.c_str()
                                                      : (row.key + fmt::format("  ({})", row.menu_path)).c_str());
    ImGui::TableNextColumn();
    std::string shown;
    // The recording row is tested first, so the prompt replaces its current shortcut until a press
    // ends the recording. A row without a shortcut shows a dash, which leaves something to click.
    if (row.key == recording) {
        shown = keys_tr(language, "Press keys\u2026");
    } else if (const auto shortcut = menus::shortcut_of(app.ui, row.key)) {
        shown = menus::shortcut_text(*shortcut);
    } else {
        shown = "\u2014";
    }
    // At least 110 pixels, and wider when the text with its padding on both sides needs more.
    const float width = std::max(110.0F, ImGui::CalcTextSize(shown.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
    // ImGui leaves the part from "##" on out of the visible text but counts it in the widget's ID,
    // which keeps this button apart from the Default button of the same row.
    if (button_stop(dialog, "record:" + row.key, shown + "##record", width)) {
        dialog.set_field("recording", Value(row.key));
        dialog.set_field("message", Value(""));
    }
    ImGui::TableNextColumn();
    // Only rows with an entry in the user's shortcut table get a Default button. It sends a null
    // shortcut, unlike clearing, which sends an empty string.
    if (app.ui.shortcuts.contains(row.key)) {
        if (button_stop(dialog, "default:" + row.key, keys_tr(language, "Default") + "##default"))
            (void)app.run("window.setShortcut", Value(Object{{"id", Value(row.key)}, {"shortcut", Value()}}));
    } else {
        ImGui::TextUnformatted("");
    }
}

}  // namespace

std::vector<ShortcutRow> shortcut_rows(const DialogsApp& app, std::string_view query) {
    // The query is lowercased once here and each label and key as it is compared, so "EXP" finds
    // "Export".
    const std::string wanted = velmora_compose::hyphen::lowercase(query);
    std::vector<ShortcutRow> rows;
    const auto keep = [&](std::string_view key, std::string_view label) {
        if (wanted.empty()) return true;
        if (velmora_compose::hyphen::lowercase(label).find(wanted) != std::string::npos) return true;
        return velmora_compose::hyphen::lowercase(key).find(wanted) != std::string::npos;
    };
    for (const velmora_engine::cmd::CommandSpec& spec : app.session.registry()) {
        if (spec.menu.empty() && !spec.shortcut) continue;
        if (!keep(spec.name, spec.label)) continue;
        std::string path;
        for (std::string_view segment : spec.menu) {
            if (!path.empty()) path += " \u203A ";
            path += segment;
        }
        rows.push_back({std::string(spec.name), std::string(spec.label), std::move(path)});
    }
    for (const menus::UiAction& action : menus::ui_actions())
        if (keep(action.key, action.label)) rows.push_back({std::string(action.key), std::string(action.label), {}});
    // Sorting compares the English labels byte by byte, so the order does not follow the interface
    // language. The sort has to be stable for equal labels to keep commands ahead of UI actions.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ShortcutRow& a, const ShortcutRow& b) { return a.label < b.label; });
    return rows;
}

void keyboard_shortcuts(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    text_field(dialog, "query", -1, keys_tr(language, "Search commands"));
    // Read after the field is drawn, so text typed in this frame already filters the list below.
    const std::string query = dialog.s("query");

    const std::string recording = dialog.s("recording");
    const std::vector<ShortcutRow> rows = shortcut_rows(app, query);
    const float row_height = ImGui::GetFrameHeight() + 4;
    // The height follows the rows between one row and 360 pixels. With rows of 24 pixels, 3 rows
    // take 72, 20 rows would need 480 and are held to 360 with scrolling, and an empty result
    // still takes 24.
    const float list_height = std::min(360.0F, std::max(row_height, row_height * static_cast<float>(rows.size())));
    if (ImGui::BeginChild("shortcuts_list", ImVec2(0, list_height), false)) {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 2));
        if (ImGui::BeginTable("shortcuts", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
            ImGuiListClipper clipper;
            // The clipper limits drawing to the rows in view, so a long list does not cost a
            // widget per entry in each frame.
            clipper.Begin(static_cast<int>(rows.size()));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    // Rows share the same "##" suffixes and often the same text, so the index is
                    // pushed to keep their widget IDs distinct.
                    ImGui::PushID(i);
                    keys_row(app, dialog, rows[static_cast<std::size_t>(i)], recording);
                    ImGui::PopID();
                }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    // ImGui requires EndChild even when BeginChild returns false, while EndTable is called only
    // after BeginTable returned true.
    ImGui::EndChild();

    const std::string message = dialog.s("message");
    if (!message.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(240, 180, 60, 255));
        rtl::label(message);
        ImGui::PopStyleColor();
    }
    if (button_stop(dialog, "reset_all", keys_tr(language, "Reset All to Defaults")))
        (void)app.run("window.resetShortcuts", Value(Object{}));
}

std::optional<std::size_t> record_shortcut(Dialog& dialog, std::span<const InputEvent> events,
                                           const CommandRunner& run) {
    const std::string recording = dialog.s("recording");
    if (recording.empty()) return std::nullopt;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* press = std::get_if<KeyEvent>(&events[i]);
        // Releases and auto-repeats are passed over, so a key still held down from before the
        // recording does not become the shortcut.
        if (press == nullptr || !press->pressed || press->repeat) continue;
        if (press->key != Key::Escape) {
            // Backspace clears only without modifiers; together with a modifier it is recorded
            // like any other key.
            const bool clears = press->key == Key::Backspace && press->modifiers == Modifiers{};
            const std::string shortcut = clears ? std::string() : menus::shortcut_string(press->modifiers, press->key);
            auto result = run("window.setShortcut", Value(Object{{"id", Value(recording)}, {"shortcut", Value(shortcut)}}));
            // A success without conflicts writes an empty text, which removes the message of an
            // earlier attempt.
            dialog.set_field("message", Value(result ? keys_conflicts(*result) : result.error()));
        }
        // Reached after Escape and after a failed command as well, so one press ends the recording
        // whatever its outcome.
        dialog.set_field("recording", Value(""));
        return i;
    }
    return std::nullopt;
}

void shortcut_keys(DialogsApp& app, Frame& frame) {
    if (!app.dialog || app.dialog->id != kShortcutsKind || app.dialog->s("recording").empty()) return;
    const std::vector<InputEvent> events = frame.events();
    const auto used = record_shortcut(*app.dialog, events, [&app](std::string_view name, Value params) {
        return app.run(name, std::move(params));
    });
    // The index counts positions in the frame's event list, copied above without filtering, so it
    // can be handed back unchanged.
    if (used) frame.consume(*used);
}

}  // namespace velmora_ui::dialogs
