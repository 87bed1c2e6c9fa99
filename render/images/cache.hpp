// The process-wide cache of decoded placed files: each source buffer's
// full decode (level 0) and its successively halved copies (mip levels), the
// decode failures remembered so that a broken file is not decoded on every
// redraw, and the ink-plate conversions of the separation view.
//
// Keys are the addresses of the shared buffers (never hashes of their
// contents); an entry holds its buffer, so an address cannot be reused while
// the entry lives. Decoding, halving and plate conversion run outside the
// locks: two threads may decode one source at once, and the later store wins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "color/cms/cms.hpp"
#include "doc/document/records.hpp"
#include "render/raster/types.hpp"

namespace velmora_render::images {

using Source = velmora_doc::Bytes;
using SharedPixmap = std::shared_ptr<const raster::Pixmap>;

// When the cache holds more than this many bytes of pixels it evicts the
// least recently used entries down to the low mark.
inline constexpr std::uint64_t kHighMark = 805'306'368;
inline constexpr std::uint64_t kLowMark = 603'979'776;
inline constexpr std::size_t kMostRememberedFailures = 64;
// Image pixels per device pixel the chosen level keeps at least.
inline constexpr double kOversampling = 1.2;
// A level whose width or height is at most this is not halved further.
inline constexpr std::uint32_t kFinalSide = 64;
inline constexpr std::uint8_t kDeepestLevel = 8;
inline constexpr std::uint64_t kMostPlatePixels = 8'388'608;
inline constexpr std::uint64_t kPlateBudget = 67'108'864;

struct Key {
    std::uintptr_t source = 0;
    std::uint32_t page = 0;
    // 0 the full decode, n the decode halved n times.
    std::uint8_t level = 0;

    friend bool operator==(const Key&, const Key&) = default;
    friend auto operator<=>(const Key&, const Key&) = default;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
};

struct Entry {
    Source source;
    SharedPixmap pixmap;
    std::uint64_t used = 0;
};

struct Cache {
    std::unordered_map<Key, Entry, KeyHash> entries;
    // (source identity, page) of failed decodes → (tick, source).
    std::unordered_map<Key, std::pair<std::uint64_t, Source>, KeyHash> bad;
    // (placed file's identity, page) → the placed file, of failures noted under a
    // placed file from the copy of it that failed (see `mip`).
    std::unordered_map<Key, Source, KeyHash> carried;
    std::uint64_t bytes = 0;
    std::uint64_t tick = 0;

    // Remembers a failed decode, forgetting the oldest beyond the most kept.
    void mark_bad(const Source& source, std::uint32_t page);
};

struct CacheLock {
    std::mutex mutex;
    std::optional<Cache> cache;
};

// The process-wide cache, absent until first used.
extern CacheLock CACHE;

[[nodiscard]] std::uintptr_t identity(const Source& source);
// The 4 bytes a pixel a pixmap counts for.
[[nodiscard]] std::uint64_t pixmap_bytes(const raster::Pixmap& pixmap);

// The level to draw a graphic `width` units wide at `scale` device pixels a
// unit: the least detailed level that keeps at least 1.2 image pixels a
// device pixel (stopping at sides of 64 pixels and at level 8).
// `placed` is the file the user placed when `source` is a copy of it made for
// drawing (a PDF with some of its layers hidden): a failure to decode the copy
// is noted as a bad graphic of the placed file too, as the link list and the
// preflight know it (unless that has a reason of its own already).
[[nodiscard]] SharedPixmap mip(const Source& source, std::uint32_t page, double width, double scale,
                               const Source* placed = nullptr);
// Level 0: from the cache or by decoding (once per failure while remembered).
[[nodiscard]] SharedPixmap decoded(const Source& source, std::uint32_t page, const Source* placed = nullptr);
// A placed file drawn as it was placed (its layers shown again): a failure
// noted under it from a copy of it no longer holds, and is forgotten.
void drawn_as_placed(const Source& placed, std::uint32_t page);
[[nodiscard]] SharedPixmap lookup(const Key& key);
void store(const Source& source, std::uint32_t page, std::uint8_t level, SharedPixmap pixmap);

// The pixmap as ink plate `plate` shows it, cached per pixmap and plate
// while the colour settings stay the same (images above kMostPlatePixels are
// converted on every call).
[[nodiscard]] SharedPixmap plate_pixmap(const SharedPixmap& pixmap, std::uint8_t plate);

// SVG files are drawn by a helper process at the side the view needs, the
// next power of two from 64 to 4096 pixels, each side a level-0 entry of its
// own (the page of its key holds the side).
inline constexpr std::uint32_t kSvgSmallestSide = 64;
inline constexpr std::uint32_t kSvgLargestSide = 4096;
[[nodiscard]] std::uint32_t svg_side_for(double longest_units, double scale);

// The SVG pixmap of `side` pixels; none when the file failed (remembered as a
// failed decode of page 0). On a thread inside a NoWaitScope a missing side is
// drawn in the background and meanwhile the nearest side drawn so far, or
// none, is answered; when the background drawing ends, the ready callback runs.
[[nodiscard]] SharedPixmap svg_pixmap(const Source& source, std::uint32_t side);

// Whether (source, page) is remembered as a failed decode.
[[nodiscard]] bool failed(const Source& source, std::uint32_t page);

// While one lives, SVG pixmaps on this thread never wait for the helper.
class NoWaitScope {
public:
    NoWaitScope();
    ~NoWaitScope();
    NoWaitScope(const NoWaitScope&) = delete;
    NoWaitScope& operator=(const NoWaitScope&) = delete;

private:
    bool before_;
};

// Runs (on the background thread) after each background drawing has been
// stored or has failed; the canvas asks for a repaint there.
void set_ready_callback(std::function<void()> callback);
// Counts finished background drawings: a picture drawn under an older count
// may show placeholders that can now be drawn.
[[nodiscard]] std::uint64_t svg_generation();

// Decodes attempted since the process started (for tests and benchmarks).
[[nodiscard]] std::uint64_t decode_attempts();
// Empties both caches (for tests and benchmarks).
void reset();

}  // namespace velmora_render::images
