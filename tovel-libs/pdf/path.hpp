// Paths as the writer draws them: moves, lines, cubic curves and closes in
// 32-bit floats. A path holds at least one drawing segment and finite bounds;
// the builder answers nothing for anything else.
#pragma once

#include <optional>
#include <vector>

#include "tovel-libs/pdf/types.hpp"

namespace tovel_pdf {

struct PathSegment {
    enum class Kind : std::uint8_t { Move, Line, Cubic, Close };
    Kind kind = Kind::Close;
    std::array<Point, 3> p{};
};

class Path {
public:
    [[nodiscard]] const std::vector<PathSegment>& segments() const { return segments_; }
    [[nodiscard]] const Rect& bounds() const { return bounds_; }

private:
    friend class PathBuilder;
    std::vector<PathSegment> segments_;
    Rect bounds_;
};

class PathBuilder {
public:
    void move_to(float x, float y);
    void line_to(float x, float y);
    // Written as the cubic curve of the same shape.
    void quad_to(float cx, float cy, float x, float y);
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close();
    // The path, or none when it draws nothing or a coordinate is not finite.
    [[nodiscard]] std::optional<Path> finish() &&;

    // The rectangle (x0, y0) → (x1, y0) → (x1, y1) → (x0, y1), closed.
    [[nodiscard]] static std::optional<Path> rect(const Rect& r);

private:
    std::vector<PathSegment> segments_;
    Point last_;
    Point start_;
    bool open_ = false;
};

}  // namespace tovel_pdf
