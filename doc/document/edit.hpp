// Where items live: a spread named by its position, and the location of an
// item as an index path through the spread's items and the members of the
// groups on the way.
//
// JSON of a spread reference: {"kind": "doc" | "parent", "index": n}, the two
// keys in either order, or ["parent", n].
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_doc::edit {

namespace spread_ref {
// An index into the document's own spreads.
struct Doc {
    std::uint64_t index = 0;
    friend bool operator==(const Doc&, const Doc&) = default;
};
// An index into the document's parent spreads.
struct Parent {
    std::uint64_t index = 0;
    friend bool operator==(const Parent&, const Parent&) = default;
};
constexpr auto json_form(base::json::Tag<Doc>) { return base::json::newtype(&Doc::index); }
constexpr auto json_form(base::json::Tag<Parent>) { return base::json::newtype(&Parent::index); }
}  // namespace spread_ref

struct SpreadRef : std::variant<spread_ref::Doc, spread_ref::Parent> {
    using variant::variant;

    [[nodiscard]] static SpreadRef doc(std::uint64_t index) { return spread_ref::Doc{index}; }
    [[nodiscard]] static SpreadRef parent(std::uint64_t index) { return spread_ref::Parent{index}; }

    [[nodiscard]] bool is_parent() const { return this->index() == 1; }
    [[nodiscard]] std::uint64_t position() const {
        return is_parent() ? std::get<spread_ref::Parent>(*this).index : std::get<spread_ref::Doc>(*this).index;
    }
    // "Doc(3)" or "Parent(5)".
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const SpreadRef&, const SpreadRef&) = default;
};

constexpr auto json_form(base::json::Tag<SpreadRef>) {
    using base::json::alt;
    return base::json::adjacently_tagged<SpreadRef>("SpreadRef", "kind", "index", alt<spread_ref::Doc>("doc"),
                                                    alt<spread_ref::Parent>("parent"));
}
BASE_JSON_DECLARE_CODEC(SpreadRef);

// An item's location: its spread and the index path down to it (never empty
// for a found item; one entry for a top-level item).
struct ItemLoc {
    SpreadRef spread;
    std::vector<std::size_t> path;

    friend bool operator==(const ItemLoc&, const ItemLoc&) = default;
};

}  // namespace velmora_doc::edit
