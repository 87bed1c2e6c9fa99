// The file picker of our own, for machines without zenity: a modal dialog in
// the window that lists one folder at a time.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "apps/velmora/services.hpp"
#include "apps/velmora/window.hpp"

namespace velmora {
namespace {

struct PickerEntry {
    std::string name;
    bool folder = false;
};

struct PickerState {
    std::filesystem::path folder;
    std::vector<PickerEntry> entries;
    int filter = 0;
    std::array<char, 1024> name{};
    std::optional<std::string> chosen;
    bool done = false;
    // Choosing a folder: Open with no name takes the folder shown.
    bool folder_wanted = false;
};

bool picker_entry_matches(const std::string& name, const std::vector<FileFilter>& filters, int filter) {
    if (filters.empty()) return true;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = name.substr(dot + 1);
    const auto& allowed = filters[static_cast<std::size_t>(filter)].extensions;
    return std::find(allowed.begin(), allowed.end(), ext) != allowed.end();
}

void list_picker_folder(PickerState& state, const std::vector<FileFilter>& filters) {
    state.entries.clear();
    std::error_code error;
    for (std::filesystem::directory_iterator it(state.folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        const bool folder = it->is_directory(type_error);
        std::string name = it->path().filename().string();
        if (name.starts_with('.')) continue;
        if (!folder && !picker_entry_matches(name, filters, state.filter)) continue;
        state.entries.push_back({std::move(name), folder});
    }
    std::sort(state.entries.begin(), state.entries.end(), [](const PickerEntry& a, const PickerEntry& b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
}

void set_picker_name(PickerState& state, std::string_view name) {
    state.name.fill('\0');
    std::memcpy(state.name.data(), name.data(), std::min(name.size(), state.name.size() - 1));
}

bool draw_picker(PickerState& state, bool save, const std::vector<FileFilter>& filters, bool close_requested) {
    if (close_requested) return false;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin(save ? "Save As" : "Open", nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(state.folder.string().c_str());
    if (ImGui::Button("Up") && state.folder.has_parent_path()) {
        state.folder = state.folder.parent_path();
        list_picker_folder(state, filters);
    }
    const float footer = ImGui::GetFrameHeightWithSpacing() * 3;
    if (ImGui::BeginChild("entries", ImVec2(0, -footer), true)) {
        for (const PickerEntry& entry : state.entries) {
            const std::string label = entry.folder ? entry.name + "/" : entry.name;
            if (ImGui::Selectable(label.c_str(), !entry.folder && entry.name == state.name.data(),
                                  ImGuiSelectableFlags_AllowDoubleClick)) {
                if (entry.folder) {
                    if (ImGui::IsMouseDoubleClicked(0)) {
                        state.folder /= entry.name;
                        list_picker_folder(state, filters);
                        break;
                    }
                } else {
                    set_picker_name(state, entry.name);
                    if (ImGui::IsMouseDoubleClicked(0)) state.chosen = (state.folder / entry.name).string();
                }
            }
        }
    }
    ImGui::EndChild();
    if (!filters.empty()) {
        const char* current = filters[static_cast<std::size_t>(state.filter)].name.c_str();
        if (ImGui::BeginCombo("Type", current)) {
            for (std::size_t i = 0; i < filters.size(); ++i) {
                if (ImGui::Selectable(filters[i].name.c_str(), static_cast<int>(i) == state.filter)) {
                    state.filter = static_cast<int>(i);
                    list_picker_folder(state, filters);
                }
            }
            ImGui::EndCombo();
        }
    }
    ImGui::InputText("Name", state.name.data(), state.name.size());
    if (ImGui::Button(save ? "Save" : "Open")) {
        if (state.name[0] != '\0') {
            state.chosen = (state.folder / state.name.data()).string();
        } else if (state.folder_wanted) {
            state.chosen = state.folder.string();
        }
    }
    ImGui::SameLine();
    const bool cancelled = ImGui::Button("Cancel");
    ImGui::End();
    return !cancelled && !state.chosen;
}

}  // namespace

std::optional<std::string> pick_in_window(bool save, const std::vector<FileFilter>& filters,
                                          std::string_view suggested_name, bool folder) {
    PickerState state;
    state.folder_wanted = folder;
    std::error_code error;
    state.folder = std::filesystem::current_path(error);
    if (error) state.folder = "/";
    set_picker_name(state, suggested_name);
    list_picker_folder(state, filters);
    if (!window::run_modal([&](bool close) { return draw_picker(state, save, filters, close); })) return std::nullopt;
    return state.chosen;
}

}  // namespace velmora
