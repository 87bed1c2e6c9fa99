// Typeset math placed as graphic frames holding an embedded SVG.
#pragma once

#include <expected>
#include <string_view>

#include "doc/item/item.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine::cmd::mathexpr {

// A frame (not yet placed) at (x, y) showing the expression typeset at
// `size`, its SVG added to the document's assets (an identical one is
// shared); the source is its alternative text.
[[nodiscard]] std::expected<velmora_doc::item::Item, EngineError> math_item(Document& doc, std::string_view latex,
                                                                            double size, LayerId layer, double x,
                                                                            double y);

}  // namespace velmora_engine::cmd::mathexpr
