// Placing text: autoflow, which adds pages with threaded text frames after a
// story's last frame until the story fits.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine::cmd::place_text {

// Adds pages after the page of the story's last frame, each with a text frame
// filling its margins (with the last frame's options and layer) threaded to
// the end of the story, until the story fits; at most `page_limit` pages,
// else "autoflow stopped after {} pages" (the document is then left part
// done: run it on a copy). Answers the number of pages added.
std::expected<std::uint64_t, EngineError> autoflow(Document& doc, StoryId story, std::uint64_t page_limit,
                                                   std::string_view command);

}  // namespace velmora_engine::cmd::place_text
