// Combines arbitrary paths under every pathfinder operation. Anchors come
// either from raw 64-bit floats (NaN, infinities, huge and tiny values) or
// from a small grid with half-step handles, so that sides coincide, corners
// touch and shapes repeat. Combining never crashes; a result is made of
// closed sub-paths with finite coordinates when every input is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geom/pathfinder.hpp"

namespace {

using velmora_geom::Point;
using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;
using velmora_geom::pathfinder::combine;
using velmora_geom::pathfinder::PathfinderOp;

class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    double raw() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // A grid value 0 … 15, or a half step from −4 to 3.5 for a handle.
    double grid() { return byte() % 16; }
    double half() { return (static_cast<int>(byte() % 16) - 8) * 0.5; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

Anchor anchor_from(ByteSource& in) {
    const std::uint8_t mode = in.byte();
    if (mode & 0x80) {
        const Point p{in.raw(), in.raw()};
        return {p, {in.raw(), in.raw()}, {in.raw(), in.raw()}};
    }
    const Point p{in.grid(), in.grid()};
    if ((mode & 3) == 0) return Anchor::corner(p);
    const Point h{in.half(), in.half()};
    return Anchor::with_handles(p, p - h, p + h);
}

bool all_finite(const PathData& p) {
    for (const SubPath& sp : p.subpaths) {
        for (const Anchor& a : sp.anchors) {
            if (!a.p.is_finite() || !a.in.is_finite() || !a.out.is_finite()) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteSource in(data, size);
    const auto op = static_cast<PathfinderOp>(in.byte() % 5);
    std::vector<PathData> paths(1 + in.byte() % 4);
    bool finite = true;
    for (PathData& path : paths) {
        const int subpaths = 1 + in.byte() % 3;
        for (int s = 0; s < subpaths && !in.empty(); ++s) {
            SubPath sp;
            sp.closed = (in.byte() & 1) != 0;
            const int anchors = in.byte() % 12;
            for (int a = 0; a < anchors && !in.empty(); ++a) sp.anchors.push_back(anchor_from(in));
            path.subpaths.push_back(std::move(sp));
        }
        finite = finite && all_finite(path);
    }
    const auto result = combine(op, paths);
    if (!result) return 0;
    if (!finite) std::abort();  // non-finite input must give an absent result
    for (const SubPath& sp : result->subpaths) {
        if (!sp.closed || sp.anchors.empty()) std::abort();
    }
    if (!all_finite(*result)) std::abort();
    return 0;
}
