// The thread module's shared operations.
#pragma once

#include <expected>
#include <string_view>

#include "base/json/value.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::thread {

// Succeeds for a frame that is not locked and not on a locked layer.
std::expected<void, EngineError> check_editable(const Document& doc, ItemId id, std::string_view command);
// `frame`, else the first selected text frame; it must be an editable text frame.
std::expected<ItemId, EngineError> frame_param(const Session& session, const base::json::Value& params,
                                               std::string_view command);
// Whether the story, composed afresh with the default options, does not fit its frames.
[[nodiscard]] bool overset(const Document& doc, StoryId story);

}  // namespace velmora_engine::cmd::thread
