/*
 * Builds a plain fill from a swatch name taken by move.
 */
#include "doc/item/fill.hpp"

#include <utility>

namespace velmora_doc::item {

Fill Fill::from_swatch(std::string name) {
    Fill fill;
    fill.swatch = std::move(name);
    return fill;
}

}  // namespace velmora_doc::item
