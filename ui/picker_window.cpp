/*
 * Lists one folder, draws it as a window or a modal, and turns clicks and typing into an answer: a
 * path, a cancel, or neither yet. What must outlive a frame sits in the State the caller keeps;
 * `open` fills it, then `draw` runs once a frame until the answer is done. Only entering a folder
 * or choosing a type reads the disk; other frames draw the stored entries, so a file created
 * meanwhile appears after the next such change. The result is just a path: nothing here opens or
 * creates the file.
 */
#include "ui/picker_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "ui-kit/keys.hpp"
#include "ui/i18n/i18n.hpp"

namespace velmora_ui::picker_window {
namespace {

constexpr float kPickerWidth = 640;
constexpr float kPickerHeight = 460;

// Compares the text after the last dot, case included: with "png" allowed, "a.b.png" passes, while
// "a.PNG" and a name without a dot do not.
bool shown_by_filter(const State& state, const std::string& name) {
    const std::vector<PickFilter>& filters = state.pick.filters;
    if (filters.empty()) return true;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = name.substr(dot + 1);
    // The empty list has returned above, so `size() - 1` cannot wrap, and the clamp keeps a too
    // large index on the last filter.
    const std::vector<std::string>& allowed = filters[std::min(state.filter, filters.size() - 1)].extensions;
    return std::find(allowed.begin(), allowed.end(), ext) != allowed.end();
}

void list_folder(State& state) {
    state.entries.clear();
    std::error_code error;
    // The error-code forms do not throw: an unreadable folder gives an empty list, and a failure
    // midway keeps the entries read so far.
    for (std::filesystem::directory_iterator it(state.folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        const bool folder = it->is_directory(type_error);
        std::string name = it->path().filename().string();
        if (name.starts_with('.')) continue;
        // Folders skip the filter so that the user can still walk through them; a folder picker
        // lists nothing else.
        if (!folder && (state.pick.folder || !shown_by_filter(state, name))) continue;
        state.entries.push_back({std::move(name), folder});
    }
    // Names compare by character code, so "Zoo" comes before "apple" within the folders and within
    // the files.
    std::sort(state.entries.begin(), state.entries.end(), [](const Entry& a, const Entry& b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
}

// ImGui reports the rectangle of the item submitted last, so this has to follow its widget
// directly.
std::array<float, 4> item_box() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 size = ImGui::GetItemRectSize();
    return {min.x, min.y, size.x, size.y};
}

Answer picker_body(State& state, std::string_view language) {
    Answer answer;
    ImGui::TextUnformatted(state.folder.string().c_str());
    // The root is its own parent, which the comparison catches; a relative path of one part has no
    // parent at all.
    if (ImGui::Button((std::string(i18n::tr(language, "Up")) + "##up").c_str()) && state.folder.has_parent_path() &&
        state.folder.parent_path() != state.folder)
        enter(state, state.folder.parent_path());
    // A negative child height leaves that much free below the list: three rows, for the type, the
    // name and the buttons.
    const float footer = ImGui::GetFrameHeightWithSpacing() * 3;
    if (ImGui::BeginChild("entries", ImVec2(0, -footer), true)) {
        for (const Entry& entry : state.entries) {
            const std::string label = entry.folder ? entry.name + "/" : entry.name;
            if (!ImGui::Selectable(label.c_str(), !entry.folder && entry.name == state.name,
                                   ImGuiSelectableFlags_AllowDoubleClick))
                continue;
            const bool twice = ImGui::IsMouseDoubleClicked(0);
            if (entry.folder) {
                if (twice) {
                    // Entering clears the entries that `entry` refers to and the loop walks over,
                    // so the path is built first and the loop is left right after.
                    const std::filesystem::path inside = state.folder / entry.name;
                    enter(state, inside);
                    break;
                }
            } else {
                // A single click only fills the name field, for the button below to use; a double
                // click answers at once.
                state.name = entry.name;
                if (twice) answer.chosen = (state.folder / entry.name).string();
            }
        }
    }
    // ImGui wants EndChild even when BeginChild returned false.
    ImGui::EndChild();
    const std::vector<PickFilter>& filters = state.pick.filters;
    if (!filters.empty()) {
        if (ImGui::BeginCombo("Type", filters[std::min(state.filter, filters.size() - 1)].name.c_str())) {
            for (std::size_t i = 0; i < filters.size(); ++i) {
                if (ImGui::Selectable(filters[i].name.c_str(), i == state.filter)) {
                    state.filter = i;
                    // The filter is applied while listing, not while drawing, so a new type needs
                    // a new listing.
                    list_folder(state);
                }
            }
            ImGui::EndCombo();
        }
    }
    ImGui::InputText((std::string(i18n::tr(language, "Name")) + "##name").c_str(), &state.name);
    state.name_field = item_box();
    // The button is tested first so that it is drawn in any case; a path from a double click is
    // kept. Without a name, `chosen_path` may give nothing, and the picker stays open.
    if (ImGui::Button((std::string(i18n::tr(language, state.pick.save ? "Save" : "Open")) + "##choose").c_str()) && !answer.chosen)
        answer.chosen = chosen_path(state);
    state.choose = item_box();
    ImGui::SameLine();
    if (ImGui::Button((std::string(i18n::tr(language, "Cancel")) + "##cancel").c_str())) answer.cancelled = true;
    state.cancel = item_box();
    // Escape cancels while the picker has the keyboard.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
        kit::key_pressed(ImGuiKey_Escape, false))
        answer.cancelled = true;
    // A path wins over a cancel of the same frame, so an answer never carries both.
    if (answer.chosen) answer.cancelled = false;
    return answer;
}

}  // namespace

State open(InWindowPick pick, std::filesystem::path folder) {
    State state;
    // Copied before `pick` is moved from in the next step.
    state.name = pick.suggested;
    state.pick = std::move(pick);
    enter(state, std::move(folder));
    return state;
}

// The name field is left alone, so a suggested or typed name follows the user from folder to
// folder.
void enter(State& state, std::filesystem::path folder) {
    state.folder = std::move(folder);
    list_folder(state);
}

std::optional<std::string> chosen_path(const State& state) {
    // Folder "/a" and name "x.png" give "/a/x.png"; an absolute name replaces the folder, as the
    // path operator does.
    if (!state.name.empty()) return (state.folder / state.name).string();
    if (state.pick.folder) return state.folder.string();
    return std::nullopt;
}

Answer draw(State& state, const std::string& id, bool over_modal, std::string_view language) {
    state.drawn_in = ImGui::GetFrameCount();
    // ImGui takes the identity from "###" on, so the window stays the same one when the language
    // changes its title.
    const std::string title = std::string(i18n::tr(language, state.pick.save ? "Save As" : "Open")) + "###" + id;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 size(std::min(kPickerWidth, viewport->WorkSize.x), std::min(kPickerHeight, viewport->WorkSize.y));
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
                            ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    Answer answer;
    bool open = true;
    if (over_modal) {
        // Over the dialog that asked: a modal of its own on the dialog's, the dialog beneath waiting for it.
        if (!ImGui::IsPopupOpen(title.c_str())) ImGui::OpenPopup(title.c_str());
        // EndPopup belongs only to a modal that began; the unfinished answer returned here lets
        // the next frame try again.
        if (!ImGui::BeginPopupModal(title.c_str(), &open, flags)) return answer;
        answer = picker_body(state, language);
        state.window = {ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowWidth(), ImGui::GetWindowHeight()};
        if (answer.done() || !open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    } else {
        // Unlike the modal, a plain window needs its End even when Begin returned false.
        if (ImGui::Begin(title.c_str(), &open, flags)) answer = picker_body(state, language);
        state.window = {ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowWidth(), ImGui::GetWindowHeight()};
        ImGui::End();
    }
    // The window's close button cancels.
    if (!open && !answer.chosen) answer.cancelled = true;
    return answer;
}

}  // namespace velmora_ui::picker_window
