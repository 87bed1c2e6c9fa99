/*
 * Builds the stroke of strokeless items; weight stays 1, only the swatch differs.
 */
#include "doc/item/stroke.hpp"

namespace velmora_doc::item {

Stroke Stroke::none() {
    Stroke stroke;
    stroke.swatch = "[None]";
    return stroke;
}

}  // namespace velmora_doc::item
