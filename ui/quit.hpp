// The quit flow's state: while a quit is under way, each document with
// unsaved changes is put to the user in the Unsaved Changes dialog in turn,
// and the window closes only once every one of them is settled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/json/value.hpp"

namespace velmora_ui {

class VelmoraApp;
namespace dialogs {
struct Dialog;
}

struct QuitState {
    // The document that was active when the quit began.
    std::optional<std::uint64_t> return_to;
    // The document whose Unsaved Changes dialog the flow waits for.
    std::optional<std::uint64_t> pending;
    // The documents the user let go, each at the revision it had then.
    std::unordered_map<std::uint64_t, std::uint64_t> approved;
};

// An open document with unsaved changes that the quit has not settled yet.
struct UnapprovedDocument {
    std::size_t position = 0;
    std::uint64_t uid = 0;
};

namespace quit {


// The confirm of the quit's Unsaved Changes dialog (already taken down):
// its "uid" and "discard" (false unless a boolean true) go to the quit.
std::expected<base::json::Value, std::string> confirm_dialog(VelmoraApp& app, const dialogs::Dialog& dialog);

}  // namespace quit

}  // namespace velmora_ui
