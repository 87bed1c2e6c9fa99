// Glyph outlines in font units with y pointing down (page orientation), and
// the hollow box drawn for a face whose missing glyph has no outline.
#pragma once

#include <cstdint>
#include <memory>

#include "geom/bezier.hpp"

namespace velmora_fonts::fontdb {

class FontFace;

using Outline = velmora_geom::BezierPath;
using OutlinePtr = std::shared_ptr<const Outline>;

// Receives the font reader's drawing commands and appends them to a path with every y negated.
class FlipPen {
public:
    explicit FlipPen(Outline& path) : path_(&path) {}
    void move_to(float x, float y) { path_->move_to({x, -static_cast<double>(y)}); }
    void line_to(float x, float y) { path_->line_to({x, -static_cast<double>(y)}); }
    void quad_to(float cx, float cy, float x, float y) {
        path_->quad_to({cx, -static_cast<double>(cy)}, {x, -static_cast<double>(y)});
    }
    void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        path_->curve_to({c1x, -static_cast<double>(c1y)}, {c2x, -static_cast<double>(c2y)}, {x, -static_cast<double>(y)});
    }
    void close() { path_->close_path(); }

private:
    Outline* path_;
};

// The glyph's outline, unhinted, unscaled, at the face's location; empty when it has none.
[[nodiscard]] Outline font_outline(const FontFace& face, std::uint32_t glyph);

// The outline cache holds at most this many entries; an insertion that finds it full empties it.
inline constexpr std::size_t kMaxCachedOutlines = 50'000;

}  // namespace velmora_fonts::fontdb
