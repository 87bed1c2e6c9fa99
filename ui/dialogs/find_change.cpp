/*
 * Draws the Find/Change body and runs its searches. find_change_dialog draws the mode tabs, then
 * the text or the object body, whose widgets read and write the fields of the Dialog. A button of
 * either body goes to find_change_press, which builds the command's parameters from those fields,
 * runs it through the app and stores a sentence in "status". Changing the scope, or entering or
 * leaving object mode, also resets app.session.find. Each combo here calls focus_stop before
 * BeginCombo and combo_stop_drawn after it, with the same key, and applies the returned step only
 * while its list is closed.
 */
#include "ui/dialogs/find_change.hpp"

#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "base/json/writer.hpp"
#include "engine/session.hpp"
#include "ui-kit/keys.hpp"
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

// The empty first entry means any kind: find_object_mode shows it as "(any)" and
// find_object_params then leaves "kind" out. The other entries serve both as the stored value and
// as the text handed to i18n::tr.
constexpr std::string_view kFindKinds[] = {"", "text", "graphic", "shape", "line", "group"};

// Gives an empty string when the value cannot be written out, so the status sentence is still
// built.
std::string find_compact(const Value& value) {
    auto text = base::json::to_compact(value);
    return text ? std::move(*text) : std::string();
}

// Starts a row, draws the label in its first column and moves on to the second, so that the
// caller's next widget lands beside the label. It must run inside an open two-column table.
void find_grid_label(std::string_view language, std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, text));
    ImGui::TableNextColumn();
}

// A swatch combo of object mode: `none_label` stands for the empty value.
void find_swatch_combo(std::string_view language, Dialog& dialog, const char* key,
                       const std::vector<std::string>& swatches, std::string_view none_label) {
    // A copy taken before drawing: a pick below changes the field, while the rest of the list
    // still compares with the value this draw began with.
    const std::string current = dialog.s(key);
    const std::string none(i18n::tr(language, none_label));
    ImGui::SetNextItemWidth(180);
    ImGui::PushID(key);
    (void)focus_stop(dialog, key);
    const bool open = ImGui::BeginCombo("##swatch", current.empty() ? none.c_str() : current.c_str());
    const int step = combo_stop_drawn(dialog, key, open);
    if (open) {
        if (ImGui::Selectable(none.c_str(), current.empty())) dialog.set_field(key, Value(""));
        for (std::size_t i = 0; i < swatches.size(); ++i) {
            // The index keeps the rows apart for ImGui even if two swatches have the same name.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(swatches[i].c_str(), swatches[i] == current)) dialog.set_field(key, Value(swatches[i]));
            ImGui::PopID();
        }
        ImGui::EndCombo();
    } else {
        // The empty value first, then the swatches.
        const auto at = std::ranges::find(swatches, current);
        // Positions count the empty value as 0, so a swatch sits one higher than in the vector.
        // With swatches "Black" and "Red", a current "Red" is position 2 of 3, and a step to 1
        // writes swatches[0], "Black". A name that is not in the list has no position.
        const std::optional<std::size_t> index =
            current.empty() ? std::optional<std::size_t>(0)
            : at == swatches.end() ? std::nullopt
                                   : std::optional<std::size_t>(at - swatches.begin() + 1);
        if (const auto next = stepped_choice(index, swatches.size() + 1, step))
            dialog.set_field(key, Value(*next == 0 ? std::string() : swatches[*next - 1]));
    }
    ImGui::PopID();
}

// A mode tab, a stop of its own that Space chooses.
bool find_mode_button(std::string_view language, Dialog& dialog, std::string_view caption, bool selected) {
    const std::string text(i18n::tr(language, caption));
    // Built from the untranslated caption, as in "modeText", so the key of the stop does not
    // depend on the language.
    const std::string key = "mode" + std::string(caption);
    (void)focus_stop(dialog, key);
    // The explicit size matters: with a width of 0 a Selectable takes the rest of the row and
    // leaves no room for the tabs that follow with SameLine.
    bool pressed = ImGui::Selectable(text.c_str(), selected, 0, ImGui::CalcTextSize(text.c_str()));
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) pressed = true;
    focus_stop_drawn(dialog, key, false);
    return pressed;
}

void find_text_mode(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    if (ImGui::BeginTable("fc", 2, ImGuiTableFlags_SizingFixedFit)) {
        find_grid_label(language, "Find what:");
        text_field(dialog, "find", 260);
        find_grid_label(language, "Change to:");
        text_field(dialog, "change", 260);
        find_grid_label(language, "Search:");
        // The stored scope is also its own translation key, so only the caption is translated and
        // the field keeps the plain word that find_change_params sends.
        const std::string scope = dialog.s("scope");
        ImGui::PushID("fcscope");
        constexpr std::string_view kScopes[] = {"document", "story", "selection"};
        (void)focus_stop(dialog, "scope");
        const bool open = ImGui::BeginCombo("##scope", std::string(i18n::tr(language, scope)).c_str());
        const int step = combo_stop_drawn(dialog, "scope", open);
        if (open) {
            for (std::string_view value : kScopes)
                if (ImGui::Selectable(std::string(i18n::tr(language, value)).c_str(), value == scope))
                    find_change_set(app, dialog, "scope", Value(std::string(value)));
            ImGui::EndCombo();
        } else {
            const auto at = std::ranges::find(kScopes, scope);
            // A scope outside the list has no position. "story" is position 1, and a step to 2
            // writes "selection".
            const std::optional<std::size_t> index =
                at == std::end(kScopes) ? std::nullopt : std::optional<std::size_t>(at - std::begin(kScopes));
            if (const auto next = stepped_choice(index, std::size(kScopes), step))
                find_change_set(app, dialog, "scope", Value(std::string(kScopes[*next])));
        }
        ImGui::PopID();
        ImGui::EndTable();
    }
    check(dialog, "caseSensitive", i18n::tr(language, "Case sensitive"));
    ImGui::SameLine();
    check(dialog, "wholeWord", i18n::tr(language, "Whole word"));
    if (button_stop(dialog, "findNext", std::string(i18n::tr(language, "Find Next"))))
        find_change_press(app, dialog, FindButton::next);
    ImGui::SameLine();
    if (button_stop(dialog, "changeAll", std::string(i18n::tr(language, "Change All"))))
        find_change_press(app, dialog, FindButton::change_all);
    ImGui::SameLine();
    if (button_stop(dialog, "count", std::string(i18n::tr(language, "Count"))))
        find_change_press(app, dialog, FindButton::count);
    status_line(dialog);
}

void find_object_mode(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // Fetched once per draw and shared by both fill combos, so they offer the same names in the
    // same order.
    const std::vector<std::string> swatches = visible_swatch_names(app.session);
    if (ImGui::BeginTable("fco", 2, ImGuiTableFlags_SizingFixedFit)) {
        find_grid_label(language, "Find fill:");
        find_swatch_combo(language, dialog, "objFill", swatches, "(any)");
        find_grid_label(language, "Change fill to:");
        find_swatch_combo(language, dialog, "objChangeFill", swatches, "(unchanged)");
        find_grid_label(language, "Kind:");
        const std::string kind = dialog.s("objKind");
        // Only the caption differs for the empty kind; the field itself stays empty, which is what
        // find_object_params tests.
        const auto shown = [&](std::string_view value) {
            return std::string(i18n::tr(language, value.empty() ? std::string_view("(any)") : value));
        };
        ImGui::PushID("objKind");
        (void)focus_stop(dialog, "objKind");
        const bool open = ImGui::BeginCombo("##kind", shown(kind).c_str());
        const int step = combo_stop_drawn(dialog, "objKind", open);
        if (open) {
            for (std::string_view value : kFindKinds)
                if (ImGui::Selectable(shown(value).c_str(), value == kind))
                    dialog.set_field("objKind", Value(std::string(value)));
            ImGui::EndCombo();
        } else {
            const auto at = std::ranges::find(kFindKinds, kind);
            // The empty kind is already part of the array, so the position needs no offset as it
            // does in find_swatch_combo: "shape" is position 3.
            const std::optional<std::size_t> index =
                at == std::end(kFindKinds) ? std::nullopt : std::optional<std::size_t>(at - std::begin(kFindKinds));
            if (const auto next = stepped_choice(index, std::size(kFindKinds), step))
                dialog.set_field("objKind", Value(std::string(kFindKinds[*next])));
        }
        ImGui::PopID();
        ImGui::EndTable();
    }
    if (button_stop(dialog, "findAll", std::string(i18n::tr(language, "Find All"))))
        find_change_press(app, dialog, FindButton::find_objects);
    ImGui::SameLine();
    if (button_stop(dialog, "changeAllObjects", std::string(i18n::tr(language, "Change All"))))
        find_change_press(app, dialog, FindButton::change_objects);
    rtl::label(dialog.s("status"));
}

}  // namespace

// Shared by Find Next, Change All and Count, so the three search with the same settings.
Value find_change_params(const Dialog& dialog) {
    Object params{{"find", dialog.s("find")},
                  {"change", dialog.s("change")},
                  {"grep", dialog.b("grep")},
                  {"caseSensitive", dialog.b("caseSensitive")},
                  {"wholeWord", dialog.b("wholeWord")},
                  {"scope", dialog.s("scope")}};
    // The story is copied as the value it is, not turned into text, and the key is left out when
    // the dialog has no such field.
    if (const Value* story = dialog.fields.find("story")) params.insert_or_assign("story", *story);
    return Value(std::move(params));
}

// The replacement fill is no search condition, so it stays out here; the change_objects case adds
// it.
Value find_object_params(const Dialog& dialog) {
    Object params;
    if (std::string fill = dialog.s("objFill"); !fill.empty()) params.insert_or_assign("fill", std::move(fill));
    if (std::string kind = dialog.s("objKind"); !kind.empty()) params.insert_or_assign("kind", std::move(kind));
    return Value(std::move(params));
}

void find_change_press(DialogsApp& app, Dialog& dialog, FindButton button) {
    std::string status;
    switch (button) {
        case FindButton::next: {
            auto result = app.run("find.next", find_change_params(dialog));
            // A null result is a successful run without a match, so it is told apart from an
            // error, whose own text is shown.
            status = !result ? result.error() : result->is_null() ? std::string("No matches") : std::string("Found");
            break;
        }
        case FindButton::change_all: {
            auto result = app.run("find.change", find_change_params(dialog));
            if (!result) {
                status = result.error();
            } else {
                const Value* count = result->find("count");
                // A count of 3 with a "leftAlone" of 1 reads "3 replacement(s) made; 1 match(es)
                // left as they were" and then the reason. Without "leftAlone" the sentence ends
                // after the first part.
                status = (count != nullptr ? find_compact(*count) : std::string("null")) + " replacement(s) made";
                if (const Value* left = result->find("leftAlone"); left != nullptr) {
                    status += "; " + find_compact(*left) + " match(es) left as they were: they hold a table, a note, "
                                                          "an anchored item or a marker";
                }
            }
            break;
        }
        case FindButton::count: {
            auto result = app.run("find.find", find_change_params(dialog));
            if (!result) {
                status = result.error();
            } else {
                // The number is the length of the returned list; a result of another type counts
                // as 0.
                const std::size_t n = result->is_array() ? result->as_array().size() : 0;
                status = std::to_string(n) + " match(es)";
            }
            break;
        }
        case FindButton::find_objects: {
            auto result = app.run("find.objects", find_object_params(dialog));
            // The pointer leads into result, so result has to stay alive until the ids are
            // counted. A failed run, or a reply without a list, gives "0 found".
            const Value* ids = result ? result->find("ids") : nullptr;
            const std::size_t n = ids != nullptr && ids->is_array() ? ids->as_array().size() : 0;
            status = std::to_string(n) + " found";
            break;
        }
        case FindButton::change_objects: {
            const std::string fill = dialog.s("objChangeFill");
            // With "(unchanged)" chosen there is nothing to apply: no command runs and "status"
            // keeps its former text.
            if (fill.empty()) return;
            Value params = find_object_params(dialog);
            // find_object_params returns an object even when no condition is chosen, so as_object
            // fits. Finding "Red" and changing to "Black" sends {"fill": "Red", "change": {"fill":
            // "Black"}}.
            params.as_object().insert_or_assign("change", Object{{"fill", fill}});
            auto result = app.run("find.changeObjects", std::move(params));
            const Value* changed = result ? result->find("changed") : nullptr;
            std::uint64_t n = 0;
            if (changed != nullptr && changed->is_number()) {
                const double v = changed->as_f64();
                // Takes only a whole number of 0 or more: 3.0 gives 3, while 2.5 becomes 2 in the
                // cast, fails the comparison and leaves n at 0. The sign test comes first because
                // casting a value such as -5.0 to an unsigned type is undefined.
                if (v >= 0 && v == static_cast<double>(static_cast<std::uint64_t>(v))) n = static_cast<std::uint64_t>(v);
            }
            status = std::to_string(n) + " changed";
            break;
        }
    }
    // Written with plain set_field: going through find_change_set, a new status text would reset
    // app.session.find after the command.
    dialog.set_field("status", Value(std::move(status)));
}

void find_change_set(DialogsApp& app, Dialog& dialog, std::string_view key, Value value) {
    if (dialog.set_field(key, std::move(value))) app.session.find.reset();
}

// Object mode leaves "grep" as it was, which is why the tabs test both flags. Choosing Text or
// GREP writes it anew.
void find_change_mode(DialogsApp& app, Dialog& dialog, FindMode mode) {
    find_change_set(app, dialog, "objectMode", Value(mode == FindMode::object));
    if (mode != FindMode::object) dialog.set_field("grep", Value(mode == FindMode::grep));
}

void find_change_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // Both flags are read before the tabs are drawn, so exactly one tab shows as selected even in
    // the draw where another is pressed.
    const bool object_mode = dialog.b("objectMode");
    const bool grep = dialog.b("grep");
    if (find_mode_button(language, dialog, "Text", !object_mode && !grep))
        find_change_mode(app, dialog, FindMode::text);
    ImGui::SameLine();
    if (find_mode_button(language, dialog, "GREP", !object_mode && grep))
        find_change_mode(app, dialog, FindMode::grep);
    ImGui::SameLine();
    if (find_mode_button(language, dialog, "Object", object_mode))
        find_change_mode(app, dialog, FindMode::object);
    // Read again, not taken from object_mode, because a tab above may just have changed it; the
    // body then follows the new mode at once.
    if (dialog.b("objectMode"))
        find_object_mode(app, dialog);
    else
        find_text_mode(app, dialog);
}

}  // namespace velmora_ui::dialogs
