// The EPUB and HTML exports as the session's services: what the export
// commands decide before the writers run (items turned into pictures, the
// cover, rendered pages and their text, packaged fonts, generic families and
// images converted for reading systems).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "doc/item/ids.hpp"
#include "epub/names.hpp"
#include "epub/stylesheet.hpp"

namespace velmora_doc {
struct Document;
namespace item {
struct Item;
}
}  // namespace velmora_doc
namespace velmora_compose::cache {
class Cache;
}
namespace velmora_fonts::fontdb {
class ScopedFonts;
}
namespace velmora_engine {
class Session;
}

namespace velmora_epub::command {

// Pictures of items and pages are made at this many pixels a point.
inline constexpr double kEpubScale = 2.0;

// Each family of the paragraph styles' fonts → its generic CSS family.
[[nodiscard]] GenericFamilies generic_families(const velmora_doc::Document& doc);
// The top-level items (spread index, item id) for which `wanted` holds, in
// spread and stacking order.
template <class Pred>
[[nodiscard]] std::vector<std::pair<std::size_t, velmora_doc::ids::ItemId>> rasterize_where(
    const velmora_doc::Document& doc, Pred&& wanted);
// Whether the EPUB export turns a top-level item into a picture.
[[nodiscard]] bool epub_rasterized(const velmora_doc::Document& doc, const velmora_doc::item::Item& item);
// The text of every page, lines of the composed frames on it.
[[nodiscard]] std::vector<std::string> page_texts(const velmora_doc::Document& doc,
                                                  velmora_compose::cache::Cache& cache);
// The fonts to package and the warnings for those left out.
[[nodiscard]] std::pair<std::vector<EmbeddedFont>, std::vector<std::string>> fonts_to_embed(
    const velmora_doc::Document& doc, const velmora_fonts::fontdb::ScopedFonts& fonts);
// Placed images that reading systems do not show (TIFF, PSD, BMP, WebP, PDF,
// EPS) become PNG files; one that cannot be converted is left out, with a warning.
[[nodiscard]] std::vector<std::string> convert_images(velmora_doc::Document& doc);
// What a flowing export of `exported` (the copy made from `source` for the
// export) says about the text and images of `source`: the overset stories,
// whose text it writes whole though the layout shows part of it; the stories
// with text and the images it leaves out, and why.
[[nodiscard]] std::vector<std::string> flowing_warnings(const velmora_doc::Document& source,
                                                        const velmora_doc::Document& exported,
                                                        velmora_compose::cache::Cache& cache);

void install(velmora_engine::Session& session);

}  // namespace velmora_epub::command

#include "epub/command_walk.hpp"
