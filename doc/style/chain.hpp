// Based-on chains, the one rule that paragraph, character, cell and table
// styles share.
//
// A chain starts at the first style of the name in list order and follows
// `based_on`. It ends before a style whose name is already in it (a cycle), at
// a style without `based_on`, at a `based_on` that names no style of the list,
// or once it holds kMaxChain styles. It is handed out root first, so that a
// nearer style overrides a farther one. Names compare as exact byte strings.
//
// Chains come from files and are never trusted: the walk is iterative and
// bounded, whatever the list holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace velmora_doc::styles {

// The most styles a chain holds: the named style and its 31 nearest ancestors.
inline constexpr std::size_t kMaxChain = 32;

// The first style of the list, in list order, with this name; null for none.
// The list is a span, a vector or a shared list of styles.
template <class List, class Style = typename List::value_type>
[[nodiscard]] const Style* first_named(const List& list, std::string_view name) {
    for (const Style& style : list) {
        if (style.name == name) return &style;
    }
    return nullptr;
}

// The chain of `name`, root first, with `find(name)` giving the first style of
// a name (or null): a list scan, or an index that answers the same.
template <class Style, class Find>
[[nodiscard]] std::vector<const Style*> based_on_chain_with(Find&& find, std::string_view name) {
    std::vector<const Style*> chain;
    const Style* current = find(name);
    while (current != nullptr) {
        const bool seen =
            std::any_of(chain.begin(), chain.end(), [&](const Style* s) { return s->name == current->name; });
        if (seen) break;
        chain.push_back(current);
        if (!current->based_on.has_value()) break;
        const Style* parent = find(std::string_view(*current->based_on));
        if (parent == nullptr || chain.size() == kMaxChain) break;
        current = parent;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The chain of `name` in `list`, root first; empty when no style has the name.
template <class List, class Style = typename List::value_type>
[[nodiscard]] std::vector<const Style*> based_on_chain(const List& list, std::string_view name) {
    return based_on_chain_with<Style>([&](std::string_view n) { return first_named(list, n); }, name);
}

}  // namespace velmora_doc::styles
