// Dashing: a path cut into its dashes, each an open sub-path to be stroked
// without a pattern. The rasteriser strokes these itself rather than leave
// the pattern to cairo, whose dasher drops dashes whose caps reach into a
// narrow clip (a band one pixel high loses them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "geom/bezier.hpp"

namespace velmora_render::raster {

// Most dashes one path is cut into; a stroke that needs more is not drawn (with a warning).
inline constexpr std::size_t kMaxDashes = 100'000;

// The dashes of `path` under `pattern` (dash and gap lengths alternating,
// an odd count repeated to make it even), the pattern starting `offset` into
// itself at the start of every sub-path. A dash of length 0 is a sub-path of
// one point (a dot under round caps). On a closed sub-path the last dash ends
// at the start and the first begins there, each with its caps (as PDF viewers
// draw it); a closed sub-path no gap interrupts stays closed. Lengths are
// measured within `accuracy`. None when the pattern is unusable (empty, a
// length negative or not finite, all zero) or the path would need more than
// kMaxDashes dashes.
[[nodiscard]] std::optional<velmora_geom::BezierPath> dash(const velmora_geom::BezierPath& path,
                                                           std::span<const double> pattern, double offset,
                                                           double accuracy);

// The dashes of the strokes of recent recordings, kept so that recording the
// same drawing again (the next frame of an unchanged view, a band of pages
// drawn once more) does not measure the same paths anew. A stroke is found
// again only when its path, pattern, offset and accuracy are the same to the
// bit, so what it answers is what `dash` would.
class DashMemo {
public:
    // dash(path, pattern, offset, accuracy), kept for the next recording.
    [[nodiscard]] std::optional<velmora_geom::BezierPath> dashed(const velmora_geom::BezierPath& path,
                                                                 std::span<const double> pattern, double offset,
                                                                 double accuracy);
    // A new recording starts: what the one just ended did not ask for is let go.
    void next_recording();
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        velmora_geom::BezierPath path;
        std::vector<double> pattern;
        double offset = 0.0;
        double accuracy = 0.0;
        std::optional<velmora_geom::BezierPath> dashes;
        std::uint64_t used = 0;
    };
    [[nodiscard]] static std::uint64_t key_of(const velmora_geom::BezierPath& path, std::span<const double> pattern,
                                              double offset, double accuracy);
    [[nodiscard]] static bool same_input(const Entry& entry, const velmora_geom::BezierPath& path,
                                         std::span<const double> pattern, double offset, double accuracy);

    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t recording_ = 0;
};

}  // namespace velmora_render::raster
