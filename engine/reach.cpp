#include "engine/reach.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace velmora_engine::reach {
namespace {

using velmora_doc::page::Page;
using velmora_doc::page::Spread;

std::unexpected<std::string> out_of_reach() { return std::unexpected(std::string(kCoordinateOutOfRange)); }

bool all_within(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return within(v); });
}

std::expected<void, std::string> check_page(const Page& page) {
    if (!velmora_doc::build::page_side_fits(page.width) || !velmora_doc::build::page_side_fits(page.height)) {
        return std::unexpected(std::string(velmora_doc::build::kPageSizeOutOfRange));
    }
    const auto& m = page.margins;
    if (!all_within({page.x, m.top, m.bottom, m.inside, m.outside, page.columns.gutter})) return out_of_reach();
    for (const auto& guide : page.guides) {
        if (!within(guide.position)) return out_of_reach();
    }
    return {};
}

bool item_within(const velmora_doc::item::Item& item) {
    const velmora_geom::Rect b = item.bounds();
    return all_within({b.x0, b.y0, b.x1, b.y1});
}

// The spread's pages unless the same page stood at the same place before,
// its items unless `before` holds the very same item: a value read from a
// file is the reader's business, and editing elsewhere never trips on it.
std::expected<void, std::string> check_spread(const Spread* before, const Spread& after) {
    for (std::size_t i = 0; i < after.pages.size(); ++i) {
        if (before && i < before->pages.size() && before->pages[i] == after.pages[i]) continue;
        if (auto fits = check_page(after.pages[i]); !fits) return fits;
    }
    std::optional<std::unordered_set<const velmora_doc::item::Item*>> kept;
    for (std::size_t i = 0; i < after.items.size(); ++i) {
        const velmora_doc::item::Item& item = after.items[i].get();
        if (before && i < before->items.size() && &before->items[i].get() == &item) continue;
        if (before && !kept) {
            kept.emplace();
            for (const auto& old : before->items) kept->insert(&old.get());
        }
        if (kept && kept->contains(&item)) continue;
        if (!item_within(item)) return out_of_reach();
    }
    return {};
}

std::expected<void, std::string> check_list(const velmora_doc::SpreadList* before,
                                            const velmora_doc::SpreadList& after) {
    // Most edits keep every spread but one where it was; the set of the
    // spreads before is made only when one moved.
    std::optional<std::unordered_set<const Spread*>> kept;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Spread& spread = after[i].get();
        if (before && i < before->size() && &(*before)[i].get() == &spread) continue;
        if (before && !kept) {
            kept.emplace();
            for (const auto& old : *before) kept->insert(&old.get());
        }
        if (kept && kept->contains(&spread)) continue;
        // The spread it replaced, when one with its id stood at the same place.
        const Spread* old = nullptr;
        if (before && i < before->size() && (*before)[i]->id == spread.id) old = &(*before)[i].get();
        if (auto fits = check_spread(old, spread); !fits) return fits;
    }
    return {};
}

std::expected<void, std::string> check_settings(const velmora_doc::DocSettings& s) {
    if (!velmora_doc::build::page_side_fits(s.page_width) || !velmora_doc::build::page_side_fits(s.page_height)) {
        return std::unexpected(std::string(velmora_doc::build::kPageSizeOutOfRange));
    }
    for (const double v : s.bleed) {
        if (!within(v)) return out_of_reach();
    }
    for (const double v : s.slug) {
        if (!within(v)) return out_of_reach();
    }
    if (!all_within({s.pasteboard[0], s.pasteboard[1]})) return out_of_reach();
    return {};
}

}  // namespace

std::expected<void, std::string> check_changes(const Document* before, const Document& after) {
    const auto& s = after.settings;
    const auto& o = before ? before->settings : s;
    if (!before || s.page_width != o.page_width || s.page_height != o.page_height || s.bleed != o.bleed ||
        s.slug != o.slug || s.pasteboard != o.pasteboard) {
        if (auto fits = check_settings(s); !fits) return fits;
    }
    if (auto fits = check_list(before ? &before->spreads : nullptr, after.spreads); !fits) return fits;
    return check_list(before ? &before->parents : nullptr, after.parents);
}

}  // namespace velmora_engine::reach
