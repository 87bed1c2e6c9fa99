// The window's own file picker, for a platform without one to show: it lists
// one folder at a time and is drawn frame after frame while it is open, as a
// window of its own (the menus, panels and canvas go on working beside it),
// or over the open dialog that asked for it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "ui/services.hpp"

namespace velmora_ui::picker_window {

struct Entry {
    std::string name;
    bool folder = false;
};

struct State {
    InWindowPick pick;
    std::filesystem::path folder;
    // The folder's subfolders and the files of the chosen type, folders first, hidden ones left out.
    std::vector<Entry> entries;
    std::size_t filter = 0;
    std::string name;
    // Where the last frame drew the window, its name field and its two buttons (left, top, width, height).
    std::array<float, 4> window{};
    std::array<float, 4> name_field{};
    std::array<float, 4> choose{};
    std::array<float, 4> cancel{};
    // The toolkit frame it was last drawn in.
    int drawn_in = -1;
};

// The picker as it opens: in `folder`, the suggested name in its name field.
[[nodiscard]] State open(InWindowPick pick, std::filesystem::path folder);

// Shows another folder's entries.
void enter(State& state, std::filesystem::path folder);

// The path Open or Save takes: the folder and the name typed, or the folder
// itself for a folder picker without a name; nothing without either.
[[nodiscard]] std::optional<std::string> chosen_path(const State& state);

// What a frame of the picker ended with.
struct Answer {
    bool cancelled = false;
    std::optional<std::string> chosen;
    [[nodiscard]] bool done() const { return cancelled || chosen.has_value(); }
};

// Draws the picker once, its texts in the interface `language`: as a window
// named by `id`, or as a modal over the modal window being drawn (`over_modal`).
Answer draw(State& state, const std::string& id, bool over_modal, std::string_view language);

}  // namespace velmora_ui::picker_window
