// The presentation export as the session's service for "file.exportPptx":
// which items go in as pictures (rendered on a copy at 300 ppi), the options
// from the parameters, and the export.
#pragma once

#include <expected>

#include "base/json/value.hpp"
#include "engine/exporters.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_doc {
struct Document;
namespace item {
struct Item;
}
}  // namespace velmora_doc

namespace velmora_pptx::command {

// Pictures of replaced items are made at this many pixels a point (300 ppi).
inline constexpr double kPptxScale = 300.0 / 72.0;

// Whether the export turns a top-level item into a picture: not when hidden
// or a frame of a story threaded through two or more frames; yes when its
// export options ask for it, or when `rasterize` is on and a slide cannot show it.
[[nodiscard]] bool pptx_rasterized(const velmora_doc::Document& doc, const velmora_doc::item::Item& item,
                                   bool rasterize);

// "file.exportPptx" on a snapshot: the session's "pptx" exporter.
[[nodiscard]] std::expected<velmora_engine::exporters::Exported, velmora_engine::EngineError> export_for_params(
    const velmora_engine::exporters::Request& request);

void install(velmora_engine::Session& session);

}  // namespace velmora_pptx::command
