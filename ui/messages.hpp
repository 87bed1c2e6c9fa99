// What the window tells a person about a command that failed: what happened
// to which file and what to do, in the words of a person, not of the command
// surface (whose text, with its technical reason, goes to the log).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui {

// The status-bar message for the failure `error` of the file command `name` run with `params` (its file
// named by "path" or "name"); nothing when the failure is not one of a file it can name.
[[nodiscard]] std::optional<std::string> person_message(std::string_view name, const base::json::Value& params,
                                                        std::string_view error);

}  // namespace velmora_ui
