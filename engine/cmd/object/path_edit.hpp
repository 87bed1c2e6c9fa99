// What the path commands share: the lock check every path edit starts with,
// where an item lies and how its own coordinates map to the spread's, and the
// handlers of the path rows of the object table (point editing, clipping
// paths). The anchor commands live in anchors.cpp, the whole-path operations
// in paths.cpp, the point editing and clipping paths in object_path.cpp.
//
// No path command stores a coordinate that is not finite: a command that must
// map spread positions into an item whose transform (with its groups') cannot
// be inverted fails with kNotInvertible and changes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/session.hpp"
#include "geom/affine.hpp"
#include "geom/path.hpp"

namespace velmora_engine::cmd::object {

// Succeeds when the item exists and neither it, nor a group around it, nor
// the layer of any of them is locked: "no such item {}" (document error) or
// "the path is locked" (invalid parameters of `command`).
[[nodiscard]] std::expected<void, EngineError> path_editable(const Document& doc, ItemId id,
                                                             std::string_view command);

// The detail of the error for an item whose transform cannot be inverted.
inline constexpr std::string_view kNotInvertible = "the object's transform cannot be inverted";

// Sets an item's outline; an outline that is not finite fails and leaves it.
[[nodiscard]] std::expected<void, EngineError> store_path(velmora_doc::item::Item& item,
                                                          velmora_geom::path::PathData path);

// The anchor commands' shape-kind rule: a rectangle, oval or polygon whose
// outline was edited becomes a free path.
void edited_kind(velmora_doc::item::Item& item);

Result path_append(Session& session, const base::json::Value& params);
Result path_set_anchor(Session& session, const base::json::Value& params);
Result path_move_anchors(Session& session, const base::json::Value& params);
Result path_reverse(Session& session, const base::json::Value& params);
Result path_close(Session& session, const base::json::Value& params);
Result clipping_path(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::object

namespace velmora_engine::cmd::paths {

// Where an item lies: its spread and the map from its own coordinates to the
// spread's (the groups around it applied after its own transform); none when
// no document or parent spread holds it.
struct Placement {
    velmora_doc::edit::SpreadRef spread;
    velmora_geom::Affine xf;
    // Its index among the spread's top-level items, when it is one.
    std::optional<std::size_t> top_index;
};
[[nodiscard]] std::optional<Placement> spread_xf(const Document& doc, ItemId id);

// The ids of the spread's top-level items that are among `targets`, back to
// front, each once.
[[nodiscard]] std::vector<ItemId> members_in_order(const velmora_doc::page::Spread& spread,
                                                   const std::vector<ItemId>& targets);

// The inverse of an item's placement, or the error of `command`: "no such
// item {}" when it is missing, kNotInvertible when it has no inverse.
[[nodiscard]] std::expected<velmora_geom::Affine, EngineError> inverse_of(const Document& doc, ItemId id,
                                                                          std::string_view command);

}  // namespace velmora_engine::cmd::paths

namespace velmora_engine::cmd::anchors {

// From spread coordinates into the item's own (the inverse of its placement),
// with the errors of `paths::inverse_of`.
[[nodiscard]] std::expected<velmora_geom::Affine, EngineError> to_inner(const Document& doc, ItemId id,
                                                                        std::string_view command);

// The scale of a spread-to-inner map, √|det|, never below 1e-9: spread
// distances times this are inner distances.
[[nodiscard]] double inner_scale(const velmora_geom::Affine& to_inner);

}  // namespace velmora_engine::cmd::anchors
