// What the window tells a person about a command that failed: what happened
// and what to do, in the interface's language and in the words of a person,
// not of the command surface (whose exact text, for scripts, stays the
// command's answer and goes to the log).
//
// One mapping serves every place the window shows a failure (the status bar,
// alerts, dialogs): it reads the error's kind, and within a kind the shape of
// its message (a file that can't be read, a value that is missing or out of
// range, a command that can't be used now), and answers a sentence that names
// no command, parameter or library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace velmora_ui {

// What the window knows of a failure beyond its error: the command's label
// ("Apply Paragraph Style") and the file it was given, by name.
struct FailureContext {
    std::string label;
    std::string file;
};

// The window's text for `error`, in `language`; a command the error's message names is called by its label
// in `registry`.
[[nodiscard]] std::string window_text(std::string_view language, velmora_engine::cmd::Registry registry,
                                      const velmora_engine::EngineError& error, const FailureContext& context = {});

// The error a command's surface text stands for, read back from the display form of its kind; a text that is
// none of them is the document's own (`Doc`).
[[nodiscard]] velmora_engine::EngineError error_of_text(std::string_view text);

// The context of the command `name` run with `params`: its label from `registry` and its file's name.
[[nodiscard]] FailureContext failure_context(velmora_engine::cmd::Registry registry, std::string_view name,
                                             const base::json::Value& params);

// A text the window is about to show, with any command-surface error in it (after a prefix such as "Notes: ")
// replaced by the window's text for it; any other text unchanged.
[[nodiscard]] std::string shown_text(std::string_view language, velmora_engine::cmd::Registry registry,
                                     std::string_view text);

// Whether `text` is a command-surface error text (one of the kinds' display forms).
[[nodiscard]] bool is_surface_error(std::string_view text);

}  // namespace velmora_ui
