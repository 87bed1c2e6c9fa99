// The page sequence: inserting, deleting and moving pages, putting a page into
// another spread, and repagination.
#include <algorithm>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/document/numbering.hpp"

namespace velmora_doc {

namespace {

DocError too_many_pages() { return DocError::other(fmt::format("a document holds at most {} pages", build::kMaxPages)); }

// Moves an item right by dx; the item is copied only when it moves.
void shift_item(base::Shared<item::Item>& it, double dx) {
    if (dx == 0) return;
    velmora_geom::Affine xf = it->xf;
    xf.c[4] += dx;
    (void)it.make_mut().set_xf(xf);  // a shift that is not finite leaves the item where it was
}

// The page an item of a spread stands on, and that page's x before the
// spread's pages change, so that the item can follow its page afterwards.
struct ItemPlace {
    std::optional<ids::PageId> page;
    double page_x = 0;
};

// The place of each item of the spread, in item order.
std::vector<ItemPlace> places_of_items(const page::Spread& s) {
    std::vector<ItemPlace> places;
    places.reserve(s.items.size());
    for (const auto& it : s.items) {
        const auto k = s.page_at_x(page::centre_x(*it));
        places.push_back(k ? ItemPlace{s.pages[*k].id, s.pages[*k].x} : ItemPlace{});
    }
    return places;
}

// Moves each item by as much as its page moved; `places` are the items'
// places, in item order, before the pages changed. An item whose page left
// the spread stays where it is.
void follow_pages(page::Spread& s, std::span<const ItemPlace> places) {
    for (std::size_t i = 0; i < s.items.size() && i < places.size(); ++i) {
        if (!places[i].page) continue;
        const auto p = std::ranges::find(s.pages, *places[i].page, &page::Page::id);
        if (p != s.pages.end()) shift_item(s.items.mut(i), p->x - places[i].page_x);
    }
}

// A free page on its way through repagination, with the items on it.
struct FreePage {
    page::Page page;
    int parity = 0;
    // The page's x in the spread it came from.
    double old_x = 0;
    std::vector<base::Shared<item::Item>> items;
};

// A spread put back whole, with the number of free pages before it.
struct KeptSpread {
    base::Shared<page::Spread> spread;
    std::size_t free_before = 0;
};

}  // namespace

// The spread list the index was made from (its chunks held), and the first
// page of each spread followed by the page count.
struct PageIndex {
    SpreadList spreads;
    std::vector<std::uint64_t> starts;
};

namespace {

std::shared_ptr<const PageIndex> page_index_of(const Document& doc) {
    if (auto held = doc.page_index.get(); held && held->spreads.shares_all(doc.spreads)) return held;
    auto made = std::make_shared<PageIndex>();
    made->spreads = doc.spreads;
    made->starts.reserve(doc.spreads.size() + 1);
    std::uint64_t count = 0;
    for (const auto& s : doc.spreads) {
        made->starts.push_back(count);
        count += s->pages.size();
    }
    made->starts.push_back(count);
    doc.page_index.set(made);
    return made;
}

}  // namespace

std::size_t Document::page_count() const { return static_cast<std::size_t>(page_index_of(*this)->starts.back()); }

std::uint64_t Document::first_page_of(std::size_t spread) const {
    const auto index = page_index_of(*this);
    return index->starts[std::min(spread, index->starts.size() - 1)];
}

std::optional<std::pair<std::size_t, std::size_t>> Document::locate_page(std::uint64_t page) const {
    const auto index = page_index_of(*this);
    const auto& starts = index->starts;
    if (page >= starts.back()) return std::nullopt;
    // The last spread starting at or before the page: spreads without pages
    // start where the next one does, and are passed over.
    const auto after = std::upper_bound(starts.begin(), starts.end() - 1, page);
    const std::size_t spread = static_cast<std::size_t>(after - starts.begin()) - 1;
    return std::pair{spread, static_cast<std::size_t>(page - starts[spread])};
}

const page::Page* Document::page_at(std::uint64_t page) const {
    const auto at = locate_page(page);
    return at ? &spreads[at->first]->pages[at->second] : nullptr;
}

void Document::repaginate() {
    // 1. The parity of every page's number before the change.
    const std::size_t total = page_count();
    std::vector<int> parities(total);
    {
        const PageNumbering numbering(*sections);
        for (std::size_t i = 0; i < total; ++i) parities[i] = static_cast<int>(numbering.number(i) % 2);
    }

    // 2. Take the free spreads apart, page by page with the items on each.
    std::vector<FreePage> free;
    std::vector<KeptSpread> kept;
    std::size_t index = 0;
    for (const auto& handle : spreads) {
        const page::Spread& s = *handle;
        // A spread without pages has no page to give its items to: it stays as it is.
        if (s.kept() || s.pages.empty()) {
            kept.push_back({handle, free.size()});
            index += s.pages.size();
            continue;
        }
        const std::size_t first = free.size();
        for (const page::Page& p : s.pages) {
            free.push_back({p, parities[index], p.x, {}});
            ++index;
        }
        for (const auto& it : s.items) {
            const std::size_t k = s.page_at_x(page::centre_x(*it)).value_or(0);
            free[first + k].items.push_back(it);
        }
    }

    // 3 and 4. New spreads from the free pages; a group is also closed where a
    // kept spread stands, so that every page keeps its place around it.
    const bool facing = settings->facing_pages;
    const int rtl = settings->right_to_left_binding ? 1 : 0;
    const page::PageSide reading_start = rtl != 0 ? page::PageSide::Right : page::PageSide::Left;
    SpreadList rebuilt;
    std::vector<FreePage*> group;
    auto close_group = [&] {
        if (group.empty()) return;
        page::Spread s;
        s.id = take_id();
        if (facing && group.size() == 2) {
            group[0]->page.side = rtl != 0 ? page::PageSide::Right : page::PageSide::Left;
            group[1]->page.side = rtl != 0 ? page::PageSide::Left : page::PageSide::Right;
        }
        for (FreePage* fp : group) {
            if (!facing) fp->page.side = page::PageSide::Single;
            s.pages.push_back(fp->page);
        }
        s.arrange_pages();
        for (std::size_t k = 0; k < group.size(); ++k) {
            for (auto& it : group[k]->items) {
                shift_item(it, s.pages[k].x - group[k]->old_x);
                s.items.push_back(std::move(it));
            }
        }
        rebuilt.push_back(base::Shared<page::Spread>(std::move(s)));
        group.clear();
    };
    std::size_t next_kept = 0;
    for (std::size_t i = 0; i < free.size(); ++i) {
        while (next_kept < kept.size() && kept[next_kept].free_before <= i) {
            if (kept[next_kept].free_before == i) close_group();
            ++next_kept;
        }
        FreePage& fp = free[i];
        if (!facing) {
            group.push_back(&fp);
            close_group();
            continue;
        }
        fp.page.side = fp.parity == rtl ? page::PageSide::Left : page::PageSide::Right;
        if (fp.page.side == reading_start) close_group();
        group.push_back(&fp);
        if (group.size() == 2 || i + 1 == free.size()) close_group();
    }
    close_group();

    // 5. The kept spreads go back where their pages stood, the last one first.
    for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
        std::size_t pages_before = 0;
        std::size_t j = 0;
        while (j < rebuilt.size() && pages_before < k->free_before) pages_before += rebuilt[j++]->pages.size();
        if (pages_before < k->free_before) j = rebuilt.size();
        rebuilt.insert(j, k->spread);
    }
    spreads = std::move(rebuilt);
}

std::expected<std::vector<ids::PageId>, DocError> Document::insert_pages(std::optional<std::uint64_t> after,
                                                                         std::uint64_t count,
                                                                         std::optional<ids::SpreadId> parent) {
    if (count == 0) return std::vector<ids::PageId>{};
    const std::uint64_t n = page_count();
    if (count > build::kMaxPages || n + count > build::kMaxPages) return std::unexpected(too_many_pages());
    // An `after` at or beyond the last page appends (and never wraps round to the start).
    const std::uint64_t position = after ? (*after >= n ? n : *after + 1) : 0;

    const page::Page* model = n == 0 ? nullptr : page_at(position == 0 ? 0 : std::min(n - 1, position - 1));
    std::vector<page::Page> fresh;
    std::vector<ids::PageId> result;
    for (std::uint64_t k = 0; k < count; ++k) {
        page::Page p;
        p.id = take_id();
        p.parent = parent;
        p.width = model != nullptr ? model->width : settings->page_width;
        p.height = model != nullptr ? model->height : settings->page_height;
        p.margins = model != nullptr ? model->margins : page::Margins::all(36.0);
        p.columns.count = model != nullptr ? model->columns.count : 1;
        p.columns.gutter = model != nullptr ? model->columns.gutter : 12.0;
        result.push_back(p.id);
        fresh.push_back(std::move(p));
    }
    auto new_spread_at = [&](std::size_t at) {
        page::Spread s;
        s.id = take_id();
        s.pages = fresh;
        s.arrange_pages();
        spreads.insert(at, base::Shared<page::Spread>(std::move(s)));
    };

    if (position == n) {
        new_spread_at(spreads.size());
    } else {
        const auto [si, in_spread] = *locate_page(position);
        if (in_spread == 0 && !spreads[si]->allow_shuffle) {
            new_spread_at(si);
        } else {
            // The items move with their pages, whichever side the binding puts first.
            page::Spread& s = spreads.mut(si).make_mut();
            const auto places = places_of_items(s);
            s.pages.insert(s.pages.begin() + static_cast<std::ptrdiff_t>(in_spread), fresh.begin(), fresh.end());
            s.arrange_pages();
            follow_pages(s, places);
        }
    }
    repaginate();
    return result;
}

std::expected<void, DocError> Document::delete_pages(std::span<const std::uint64_t> pages) {
    if (pages.size() >= page_count()) return std::unexpected(DocError::other("a document needs at least one page"));
    std::vector<std::pair<std::size_t, std::size_t>> targets;
    for (const std::uint64_t p : pages) {
        if (auto at = locate_page(p)) targets.push_back(*at);
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

    std::vector<ids::ItemId> doomed;
    for (const auto& [si, pi] : targets) {
        const page::Spread& s = *spreads[si];
        for (const auto& it : s.items) {
            if (s.page_at_x(page::centre_x(*it)) == pi) doomed.push_back(it->id);
        }
    }
    (void)remove_items(doomed);

    for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
        page::Spread& s = spreads.mut(t->first).make_mut();
        const auto places = places_of_items(s);
        s.pages.erase(s.pages.begin() + static_cast<std::ptrdiff_t>(t->second));
        s.arrange_pages();
        follow_pages(s, places);
    }
    for (std::size_t i = spreads.size(); i-- > 0;) {
        if (spreads[i]->pages.empty()) spreads.erase(i);
    }
    repaginate();
    return {};
}

std::expected<void, DocError> Document::move_page(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t n = page_count();
    if (spreads.empty() || from >= n || to >= n) return std::unexpected(DocError::no_such_page(std::max(from, to)));
    if (from == to) return {};
    // Single pages for the move, then the settings as they were: the record
    // itself goes back, so that the document still shares it.
    const base::Shared<DocSettings> before = settings;
    if (settings->facing_pages) settings.make_mut().facing_pages = false;
    repaginate();
    // Every free page now stands in a spread of its own; a kept spread holds
    // several. The spread of `from` moves to the place of the spread of `to`.
    const std::size_t source = locate_page(from)->first;
    const std::size_t target = locate_page(to)->first;
    if (source != target) {
        base::Shared<page::Spread> moving = spreads[source];
        spreads.erase(source);
        spreads.insert(std::min<std::size_t>(target, spreads.size()), std::move(moving));
    }
    settings = before;
    repaginate();
    return {};
}

std::expected<void, DocError> Document::page_to_spread(std::uint64_t page, std::uint64_t spread_index) {
    const auto at = locate_page(page);
    if (spreads.empty() || !at) return std::unexpected(DocError::no_such_page(page));
    if (spread_index >= spreads.size()) return std::unexpected(DocError::other(fmt::format("no spread {}", spread_index)));
    const auto [source, in_source] = *at;
    if (source == spread_index) return {};
    if (spreads[spread_index]->pages.size() >= 10) {
        return std::unexpected(DocError::other("a spread holds at most 10 pages"));
    }

    // Every item on the moved page goes with it, the pasteboard beside it
    // included; the others follow their pages as the source closes up.
    page::Spread& from = spreads.mut(source).make_mut();
    const page::Page moving = from.pages[in_source];
    std::vector<base::Shared<item::Item>> taken;
    std::vector<base::Shared<item::Item>> staying;
    std::vector<ItemPlace> staying_places;
    {
        const auto places = places_of_items(from);
        for (std::size_t i = 0; i < from.items.size(); ++i) {
            if (places[i].page == moving.id) {
                taken.push_back(from.items[i]);
            } else {
                staying.push_back(from.items[i]);
                staying_places.push_back(places[i]);
            }
        }
    }
    from.items = page::ItemList(std::move(staying));
    from.pages.erase(from.pages.begin() + static_cast<std::ptrdiff_t>(in_source));
    from.arrange_pages();
    follow_pages(from, staying_places);
    const bool source_empty = from.pages.empty();

    // The target's pages may swap places (a right page followed by a left
    // one): its items follow their pages, and the taken items the moved page.
    page::Spread& to = spreads.mut(spread_index).make_mut();
    const auto target_places = places_of_items(to);
    to.pages.push_back(moving);
    to.arrange_pages();
    follow_pages(to, target_places);
    const double moved_x = to.pages.back().x;
    for (auto& it : taken) {
        shift_item(it, moved_x - moving.x);
        to.items.push_back(std::move(it));
    }
    to.allow_shuffle = false;
    if (source_empty) spreads.erase(source);
    return {};
}

}  // namespace velmora_doc
