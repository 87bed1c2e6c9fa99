// Selecting through the stacking order, into and out of groups and frames,
// and converting the outline of items to another shape.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/command.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd::select {

enum class Stacked : std::uint8_t { FirstAbove, NextAbove, NextBelow, LastBelow };

// One top-level item of the spread of the selection (else of the first
// spread), chosen among the items on visible, unlocked layers that are
// neither hidden nor locked: {"id"}, or null when there is none.
Result select_stacked(Session& session, Stacked mode);
// The member of the selected item's group `step` places behind it (+1) or in
// front of it (−1), wrapping around: {"id"}, or null outside a group.
Result select_sibling(Session& session, int step);
// The handler of "object.convertShape".
Result convert_shape(Session& session, const base::json::Value& params);
// One item's outline as the named shape; the polygon's side count and star
// inset come from the preferences. Answers the error message when refused.
std::expected<void, std::string> convert(velmora_doc::item::Item& item, std::string_view to, std::uint32_t sides,
                                         double inset);

}  // namespace velmora_engine::cmd::select
