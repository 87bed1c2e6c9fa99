#include "doc/item/stroke.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::item {

Stroke Stroke::none() {
    Stroke stroke;
    stroke.swatch = "[None]";
    return stroke;
}

BASE_JSON_DEFINE_CODEC(Stroke);

}  // namespace velmora_doc::item
