// The codecs of geometry: transforms, corner options and paths, whose points
// read from [x, y] or {"x", "y"} and whose anchors leave out handles that lie
// on their point.
#include <array>

#include "base/json/record.hpp"
#include "geom/affine.hpp"
#include "geom/corners.hpp"
#include "geom/path.hpp"

namespace velmora_geom {
BASE_JSON_DEFINE_CODEC(Affine);
}  // namespace velmora_geom

namespace velmora_geom::corners {
BASE_JSON_DEFINE_CODEC(CornerOptions);
}  // namespace velmora_geom::corners

namespace velmora_geom::path {

namespace json_codec {

using base::json::Error;
using base::json::Value;

// Reads either form of a point and stops at the first error, x before y. The options are passed on
// to each coordinate, so both read in the same mode as the point.
std::expected<WirePoint, Error> read_point(const Value& v, const base::json::ReadOptions& options) {
    auto number = [&](const Value& x) { return base::json::read<double>(x, options); };
    if (const base::json::Array* arr = v.if_array()) {
        // Exactly two elements pass, which makes the indexing below valid. [1] fails with length 1
        // and the point's own expectation, [1, 2, 3] with length 3 and the "fewer elements" text.
        if (arr->size() < 2) return std::unexpected(base::json::invalid_length(arr->size(), kPointExpecting));
        if (arr->size() > 2) return std::unexpected(base::json::invalid_length(arr->size(), "fewer elements in array"));
        auto x = number((*arr)[0]);
        if (!x) return std::unexpected(x.error());
        auto y = number((*arr)[1]);
        if (!y) return std::unexpected(y.error());
        return WirePoint{{*x, *y}};
    }
    // Both keys are looked up before either number is read, so {"x": "a"} reports the missing y,
    // not the bad x. Other keys are ignored.
    if (const base::json::Object* obj = v.if_object()) {
        const Value* xv = obj->find("x");
        if (xv == nullptr) return std::unexpected(base::json::missing_field("x"));
        const Value* yv = obj->find("y");
        if (yv == nullptr) return std::unexpected(base::json::missing_field("y"));
        auto x = number(*xv);
        if (!x) return std::unexpected(x.error());
        auto y = number(*yv);
        if (!y) return std::unexpected(y.error());
        return WirePoint{{*x, *y}};
    }
    return std::unexpected(base::json::invalid_type(v, kPointExpecting));
}

// Points are written as arrays whichever form they were read from: {"x": 1, "y": 2} comes back as
// [1.0,2.0].
void write_point(base::json::Writer& w, const WirePoint& p) {
    base::json::write(w, std::array<double, 2>{p.point.x, p.point.y});
}

std::expected<Value, Error> point_to_value(const WirePoint& p) {
    return base::json::to_value(std::array<double, 2>{p.point.x, p.point.y});
}

// Anchors pass through AnchorRepr in both directions. to_anchor and from_anchor must undo each
// other, or a path would not read back equal to what was written.
std::expected<Anchor, Error> read_anchor(const Value& v, const base::json::ReadOptions& options) {
    auto repr = base::json::read<AnchorRepr>(v, options);
    if (!repr) return std::unexpected(repr.error());
    return repr->to_anchor();
}

void write_anchor(base::json::Writer& w, const Anchor& a) { base::json::write(w, AnchorRepr::from_anchor(a)); }

// Uses the same AnchorRepr as write_anchor, which keeps the value tree and the text in one form;
// change the two together.
std::expected<Value, Error> anchor_to_value(const Anchor& a) {
    return base::json::to_value(AnchorRepr::from_anchor(a));
}

}  // namespace json_codec

BASE_JSON_DEFINE_CODEC(SubPath);
BASE_JSON_DEFINE_CODEC(PathData);

}  // namespace velmora_geom::path
