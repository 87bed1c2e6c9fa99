// The consistency check of a document that was read or imported.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/threads.hpp"
#include "doc/document/document.hpp"

namespace velmora_doc {

namespace {

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

std::expected<void, DocError> Document::check() const {
    auto fail = [](std::string text) { return std::unexpected(DocError::other(std::move(text))); };

    for (const cjk::CompositeFont& font : styles->composite_fonts) {
        for (const cjk::CompositeFontEntry& e : font.entries) {
            if (!positive_finite(e.relative_size) || !positive_finite(e.horizontal_scale) ||
                !positive_finite(e.vertical_scale) || !std::isfinite(e.baseline_shift)) {
                return fail("invalid composite font metrics: " + font.name);
            }
        }
    }
    for (const cjk::MojikumiTable& table : styles->mojikumi_tables) {
        for (const cjk::MojikumiAki& aki : table.overrides) {
            if (!std::isfinite(aki.minimum) || !std::isfinite(aki.desired) || !std::isfinite(aki.maximum)) {
                return fail("non-finite mojikumi spacing: " + table.name);
            }
        }
    }

    // Page sizes as a new document may have them.
    if (!build::page_side_fits(settings->page_width) || !build::page_side_fits(settings->page_height)) {
        return fail(std::string(build::kPageSizeOutOfRange));
    }
    for (const SpreadList* list : {&spreads, &parents}) {
        for (const auto& spread : *list) {
            for (const page::Page& p : spread->pages) {
                if (!build::page_side_fits(p.width) || !build::page_side_fits(p.height)) {
                    return fail(std::string(build::kPageSizeOutOfRange));
                }
            }
        }
    }

    // Every item once, document spreads first; the first of an id is the one
    // a lookup by id finds. Items are listed in walk order, then sorted by id:
    // a repeated id is any listing after the first of its id, and the one told
    // is the last repeat inside the first top-level item that has one.
    // What the checks below need of an item, taken in the one visit to it.
    struct Listing {
        ids::ItemId id;
        // The story of a text frame.
        std::optional<ids::StoryId> story;
    };
    std::vector<Listing> walked;
    std::vector<std::size_t> top_ends;  // where each top-level item's listings end
    // A long spread list is walked in runs on threads, whose listings are
    // joined in order: the same walk.
    const unsigned threads = base::cores_up_to(8) - 1;
    for (const SpreadList* list : {&spreads, &parents}) {
        const std::size_t count = list->size();
        const unsigned helpers = count < base::json::detail::kFewestThreadedItems ? 0 : threads;
        const std::size_t runs = base::json::detail::sequence_runs(count, helpers);
        std::vector<std::vector<Listing>> run_walks(runs);
        std::vector<std::vector<std::size_t>> run_ends(runs);  // counted from the run's first listing
        base::json::detail::read_in_runs(count, helpers, [&](std::size_t run, std::size_t first, std::size_t last) {
            std::vector<Listing>& into = run_walks[run];
            for (std::size_t i = first; i < last; ++i) {
                for (const auto& top : (*list)[i]->items) {
                    top->walk([&](const item::Item& it) {
                        const auto* tf = std::get_if<item::TextFrame>(&it.content);
                        into.push_back({it.id, tf == nullptr ? std::nullopt : std::optional(tf->story)});
                    });
                    run_ends[run].push_back(into.size());
                }
            }
        });
        for (std::size_t run = 0; run < runs; ++run) {
            const std::size_t offset = walked.size();
            walked.insert(walked.end(), run_walks[run].begin(), run_walks[run].end());
            for (const std::size_t end : run_ends[run]) top_ends.push_back(offset + end);
        }
    }
    // (id, place in the walk), sorted.
    std::vector<std::pair<ids::ItemId, std::size_t>> by_id(walked.size());
    for (std::size_t i = 0; i < walked.size(); ++i) by_id[i] = {walked[i].id, i};
    if (!std::is_sorted(by_id.begin(), by_id.end())) std::sort(by_id.begin(), by_id.end());
    std::optional<std::size_t> repeat;  // the walk place of the repeat told
    std::size_t repeat_top = top_ends.size();
    for (std::size_t i = 1; i < by_id.size(); ++i) {
        if (by_id[i].first != by_id[i - 1].first) continue;
        const std::size_t place = by_id[i].second;
        const auto top = static_cast<std::size_t>(std::upper_bound(top_ends.begin(), top_ends.end(), place) -
                                                  top_ends.begin());
        if (top < repeat_top || (top == repeat_top && place > *repeat)) {
            repeat_top = top;
            repeat = place;
        }
    }
    if (repeat) return fail("duplicate item id " + ids::show_item(walked[*repeat].id));
    if (const auto astray = index_disagreement())
        return fail("the item index places item " + ids::show_item(*astray) + " elsewhere than it stands");
    const auto find_item = [&](ids::ItemId id) -> std::optional<std::size_t> {
        const auto at = std::lower_bound(by_id.begin(), by_id.end(), std::pair<ids::ItemId, std::size_t>{id, 0});
        if (at == by_id.end() || at->first != id) return std::nullopt;
        return at->second;
    };

    std::vector<bool> listed(walked.size());
    for (const auto& entry : stories) {
        const story::Story& s = *entry.value;
        if (auto ok = s.check(); !ok) return fail(ok.error().text());
        if (entry.id != s.id) {
            return fail(fmt::format("story key {} != id {}", ids::show_story(entry.id), ids::show_story(s.id)));
        }
        for (const ids::ItemId frame : s.frames) {
            const auto found = find_item(frame);
            if (!found) return std::unexpected(DocError::no_such_item(frame));
            const std::optional<ids::StoryId>& story = walked[*found].story;
            if (!story || *story != entry.id) {
                return fail(fmt::format("frame {} in story {} points at {}", ids::show_item(frame),
                                        ids::show_story(entry.id), ids::debug_story(story)));
            }
            listed[*found] = true;
        }
    }

    // Listed frames were matched to their stories above; ids are unique now.
    std::size_t top_begin = 0;
    for (const std::size_t top_end : top_ends) {
        std::optional<ids::ItemId> stray;
        for (std::size_t i = top_begin; i < top_end; ++i) {
            const std::optional<ids::StoryId>& story = walked[i].story;
            if (story && (!stories.contains(*story) || !listed[i])) stray = walked[i].id;
        }
        if (stray) return fail(fmt::format("text frame {} not in its story's thread", ids::show_item(*stray)));
        top_begin = top_end;
    }

    // Every record the counter minted, not only items: a counter behind any
    // of them would hand out an id in use.
    const std::uint64_t largest_item = by_id.empty() ? 0 : by_id.back().first;
    if (std::max(largest_item, largest_counter_id_besides_items()) > next_id) {
        return fail("next_id behind existing ids");
    }
    if (next_id > kMaxNextId) return fail(fmt::format("next_id {} out of range", next_id));
    return {};
}

}  // namespace velmora_doc
