// Parent spreads: adding them, proposing a prefix, applying them to pages,
// and the parent page and guides a page inherits.
#include <algorithm>

#include <fmt/format.h>

#include "doc/document/document.hpp"

namespace velmora_doc {

// The parent gets two pages when the document has facing pages and one otherwise, sized from the
// settings. It joins the end of `parents`, and no page uses it until apply_parent is called with
// the returned id.
ids::SpreadId Document::add_parent(std::string_view prefix, std::string_view name, std::uint32_t columns,
                                   double gutter, const page::Margins& margins) {
    page::Spread s;
    const std::size_t count = settings->facing_pages ? 2 : 1;
    for (std::size_t k = 0; k < count; ++k) {
        page::Page p;
        p.id = take_id();
        p.width = settings->page_width;
        p.height = settings->page_height;
        p.margins = margins;
        // A column count of zero is stored as one.
        p.columns.count = columns == 0 ? 1 : columns;
        p.columns.gutter = gutter;
        s.pages.push_back(std::move(p));
    }
    if (count == 2) {
        s.pages[0].side = page::PageSide::Left;
        s.pages[1].side = page::PageSide::Right;
    }
    s.id = take_id();
    s.parent = page::ParentInfo{std::string(prefix), std::string(name), std::nullopt};
    s.arrange_pages();
    // The id is read out here because the next line moves `s` away.
    const ids::SpreadId id = s.id;
    parents.push_back(base::Shared<page::Spread>(std::move(s)));
    return id;
}

// Only one-letter prefixes block a letter: with "A", "C" and "BB" present the result is "B". With
// 26 parents holding A to Z it is "P27".
std::string Document::next_parent_prefix() const {
    if (parents.empty()) return "A";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const bool taken = std::any_of(parents.begin(), parents.end(), [&](const auto& s) {
            return s->parent && s->parent->prefix.size() == 1 && s->parent->prefix[0] == letter;
        });
        if (!taken) return std::string(1, letter);
    }
    return fmt::format("P{}", parents.size() + 1);
}

std::expected<void, DocError> Document::apply_parent(std::span<const std::uint64_t> pages,
                                                     std::optional<ids::SpreadId> parent) {
    // An unknown parent is refused before any page changes; an empty `parent` skips this check and
    // clears the pages' parent.
    if (parent && std::none_of(parents.begin(), parents.end(), [&](const auto& s) { return s->id == *parent; })) {
        return std::unexpected(DocError::other("no parent " + ids::show_spread(*parent)));
    }
    for (const std::uint64_t p : pages) {
        const auto at = locate_page(p);
        if (!at) return std::unexpected(DocError::no_such_page(p));
        spreads.mut(at->first).make_mut().pages[at->second].parent = parent;
    }
    return {};
}

std::optional<std::pair<std::size_t, std::size_t>> Document::parent_page_for(std::uint64_t page) const {
    const page::Page* p = page_at(page);
    if (p == nullptr || !p->parent) return std::nullopt;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const page::Spread& s = *parents[i];
        if (s.id != *p->parent) continue;
        if (s.pages.empty()) return std::nullopt;
        // Right pages take the parent's last page, all others its first; a one-page parent serves
        // both sides with page 0.
        const bool last = s.pages.size() >= 2 && p->side == page::PageSide::Right;
        return std::pair{i, last ? s.pages.size() - 1 : std::size_t{0}};
    }
    // A page whose parent id is no longer in the list inherits nothing, just like a page without a
    // parent.
    return std::nullopt;
}

std::vector<page::Guide> Document::inherited_guides(std::uint64_t page) const {
    const auto served = parent_page_for(page);
    if (!served) return {};
    // page_at cannot give null here, since parent_page_for found the same page.
    const page::Page& own = *page_at(page);
    const page::Page& from = parents[served->first]->pages[served->second];
    std::vector<page::Guide> out = from.guides;
    for (page::Guide& g : out) {
        // Vertical guides are placed in spread coordinates, so they shift by the distance between
        // the two pages: a guide at 650 on a parent page at x 600 lands at 50 on a page at x 0.
        // Only the copy in `out` changes.
        if (g.orientation == page::Orientation::Vertical) g.position += own.x - from.x;
    }
    return out;
}

}  // namespace velmora_doc
