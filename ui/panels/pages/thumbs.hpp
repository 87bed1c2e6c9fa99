// Page thumbnails: each page of an open document rendered 37 points tall,
// kept as a window texture until the document changes. One process-wide
// table serves every document, keyed by the document's serial, its
// revision and the page's absolute index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora_engine {
struct DocState;
}

namespace velmora_render {
class Compositions;
}

namespace velmora_ui {
class Frame;
}

namespace velmora_ui::panels::pages {

// Thumbnails are rendered this many points tall.
inline constexpr double kThumbHeight = 37;
// The window texture names of thumbnails start here.
inline constexpr std::uint64_t kThumbTextureBase = std::uint64_t{1} << 40;

struct Thumb {
    std::uintptr_t texture = 0;  // what the toolkit draws it with
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The thumbnail of page `page` (absolute index) of the document, rendered at
// `pixels_per_point` when the table lacks it. The first page of a newer
// revision drops the document's older entries. Nothing past the last page,
// for a page whose height is not a positive finite number, or when the
// renderer gives no image (tried again on the next call).
[[nodiscard]] std::optional<Thumb> thumbnail(Frame& frame, const velmora_engine::DocState& state,
                                             velmora_render::Compositions& compositions, std::uint64_t page,
                                             double pixels_per_point);

// What the table holds, for tests and measurements.
struct ThumbStats {
    std::size_t entries = 0;
    std::uint64_t renders = 0;  // since the process started
};
[[nodiscard]] ThumbStats thumb_stats();
// The entries of one document.
[[nodiscard]] std::size_t thumb_entries(std::uint64_t serial);
// Drops the entries of every document whose serial is not among `open`;
// their texture names are given to later thumbnails.
void drop_thumbnails_except(std::span<const std::uint64_t> open);

}  // namespace velmora_ui::panels::pages
