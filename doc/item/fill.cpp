#include "doc/item/fill.hpp"

#include <utility>

#include "base/json/record.hpp"

namespace velmora_doc::item {

Fill Fill::from_swatch(std::string name) {
    Fill fill;
    fill.swatch = std::move(name);
    return fill;
}

BASE_JSON_DEFINE_CODEC(Fill);
BASE_JSON_DEFINE_CODEC(TextWrap);

}  // namespace velmora_doc::item
