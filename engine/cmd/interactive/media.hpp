// Placed video and sound: the place command hands such files here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/command.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd::media {

// Places a video or sound file (`mime` as `media_mime` gives it for `name`)
// into the frame named by `frame`, else the first selected empty or graphic
// frame, else a new frame of the media's default size (`width`, `height`, `x`,
// `y` and `spread` of the place command's parameters change it). Identical
// files share one asset. The frame becomes the selection. Answers {"id",
// "asset", "media": true}; bytes above the native file's per-asset limit are
// refused. Errors of `spread` name "file.place".
[[nodiscard]] Result place_media(Session& session, const base::json::Value& params, std::string_view name,
                                 std::string_view mime, std::vector<std::uint8_t> bytes,
                                 std::optional<std::string> link);

}  // namespace velmora_engine::cmd::media
