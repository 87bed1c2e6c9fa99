// The sample magazine: four pages built entirely in code (parent pages with
// running folios, swatches and a gradient, paragraph and character styles,
// threaded multi-column text with a footnote, a pull quote with text wrap, two
// drawn raster images and a table). Every run builds the same document.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "doc/document/document.hpp"

namespace velmora_engine::sample {

// The sample; when it cannot be built, the error is logged and a plain new
// Letter document is answered instead. Never fails.
[[nodiscard]] velmora_doc::Document magazine();

// The sample, or the first error of the document operations.
[[nodiscard]] std::expected<velmora_doc::Document, velmora_doc::DocError> build();

// A text frame on top of a document or parent spread with a new story holding
// `text`, every paragraph in `style`, on the document's first layer; answers
// (frame, story).
std::expected<std::pair<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId>, velmora_doc::DocError> text(
    velmora_doc::Document& doc, bool parent, std::size_t spread, const velmora_geom::Rect& rect, std::string_view text,
    std::string_view style);

// A graphic frame on top of a document spread showing the asset, filled
// proportionally and centred.
std::expected<velmora_doc::ids::ItemId, velmora_doc::DocError> graphic_frame(velmora_doc::Document& doc,
                                                                             std::size_t spread,
                                                                             const velmora_geom::Rect& rect,
                                                                             velmora_doc::ids::AssetId asset,
                                                                             std::uint32_t width,
                                                                             std::uint32_t height);

// Draws a dusk landscape of width × height pixels (variant 0..1 shifts its
// colours and hills) and stores it as a PNG asset; answers the asset id.
velmora_doc::ids::AssetId image(velmora_doc::Document& doc, std::string_view name, std::uint32_t width,
                                std::uint32_t height, float variant);

// The article's text: six paragraphs.
extern const std::string_view kArticle;

}  // namespace velmora_engine::sample
