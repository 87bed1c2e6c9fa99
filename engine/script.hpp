// Command scripts: a text naming engine commands one after another, each with
// JSON parameters that may take values from the results of earlier steps.
//
//   # three forms, one step per line or one array:
//   frame.create {"x": 10}
//   {"command": "object.fill", "params": {"ids": ["$0.id"], "swatch": "${last.name}"}}
//   [{"command": "edit.undo"}]
//
// References inside parameter strings: a whole string "$0.id" or "$last.x"
// becomes the referenced value itself; "${1.name}" inside a string becomes the
// value's text; "$$" there is one "$". Steps are numbered from 0.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/error.hpp"

namespace velmora_engine::script {

// How deep "script.run" may run "script.run" ("scripts nested too deeply").
inline constexpr std::size_t kMostNestedScripts = 8;

struct Step {
    std::string command;        // exactly as written; never checked while parsing
    base::json::Value params;   // an empty object when the script gives none
    friend bool operator==(const Step&, const Step&) = default;
};

struct Failure {
    std::size_t step = 0;
    std::string command;
    std::string message;
};

// The results of the steps that ran, and the failure of a run that stopped early.
struct ScriptRun {
    base::json::Array results;
    std::optional<Failure> failure;
};

using Execute = std::function<std::expected<base::json::Value, EngineError>(std::string_view,
                                                                            const base::json::Value&)>;

std::expected<std::vector<Step>, std::string> parse(std::string_view text);
std::expected<Step, std::string> step_of(const base::json::Value& value);
// `reference` without "$" and braces: "last.x", "0.items.2".
std::expected<base::json::Value, std::string> lookup(std::string_view reference, const base::json::Array& results);
std::expected<base::json::Value, std::string> resolve(const base::json::Value& value,
                                                      const base::json::Array& results);
ScriptRun run(const std::vector<Step>& steps, const Execute& execute);

}  // namespace velmora_engine::script
