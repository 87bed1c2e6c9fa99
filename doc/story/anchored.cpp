#include "doc/story/anchored.hpp"

#include "geom/shapes.hpp"

namespace velmora_doc::anchored {

AnchoredObject AnchoredObject::make_default() {
    // A made-up finite outline: `make` cannot refuse it.
    auto made = item::Item::make(0, 0, item::Shape::Rectangle, velmora_geom::shapes::rectangle({0, 0, 0, 0}));
    return AnchoredObject{std::move(*made), Inline{}};
}

}  // namespace velmora_doc::anchored
