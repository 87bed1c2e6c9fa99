// The object library and the content conveyor: reading and writing library
// files (".vmlib"), and the names the library gives to the objects it takes.
// The commands are registered by `specs` (modules.hpp).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engine/error.hpp"
#include "engine/placing.hpp"

namespace velmora_doc::item {
struct Item;
}

namespace velmora_engine::cmd::library {

// A library from its JSON text: {"items": [{name, description, snippet}]}
// (or the array forms of both records); unknown keys are passed over. A
// failure is the reader's message ending " at line {} column {}".
[[nodiscard]] std::expected<Library, std::string> read_library(std::string_view text);
// The library file's text: pretty JSON, two-space indent, no final line feed.
[[nodiscard]] std::expected<std::string, std::string> library_text(const Library& library);
// Writes the library to its file; nothing for a library without one.
[[nodiscard]] std::expected<void, EngineError> save_library(const Library& library);
// What an object is, for the names of library items and conveyor entries:
// "text frame", "image", "group", "rectangle", "ellipse", "polygon", "line", "path".
[[nodiscard]] std::string item_kind(const velmora_doc::item::Item& item);

}  // namespace velmora_engine::cmd::library
