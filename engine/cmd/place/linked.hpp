// Linked stories: a story made as a copy of another story of the same
// document (its parent), brought up to date from it on request.
#pragma once

#include <expected>

#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine::cmd::linked {

// The child takes the parent's content (its own id, frames and file link
// stay); its revision rises by one and its link records the parent's.
std::expected<void, EngineError> copy_into(Document& doc, StoryId parent, StoryId child);

}  // namespace velmora_engine::cmd::linked
