// The consistency check of a document that was read or imported.
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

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
    if (!build::page_side_fits(settings.page_width) || !build::page_side_fits(settings.page_height)) {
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
    // a lookup by id finds.
    std::unordered_map<ids::ItemId, const item::Item*> items;
    for (const SpreadList* list : {&spreads, &parents}) {
        for (const auto& spread : *list) {
            for (const auto& top : spread->items) {
                std::optional<ids::ItemId> repeated;
                top->walk([&](const item::Item& it) {
                    if (!items.emplace(it.id, &it).second) repeated = it.id;
                });
                if (repeated) return fail("duplicate item id " + ids::show_item(*repeated));
            }
        }
    }

    std::unordered_set<ids::ItemId> listed;
    for (const auto& entry : stories) {
        const story::Story& s = *entry.value;
        if (auto ok = s.check(); !ok) return fail(ok.error().text());
        if (entry.id != s.id) {
            return fail(fmt::format("story key {} != id {}", ids::show_story(entry.id), ids::show_story(s.id)));
        }
        for (const ids::ItemId frame : s.frames) {
            const auto found = items.find(frame);
            if (found == items.end()) return std::unexpected(DocError::no_such_item(frame));
            const auto* tf = std::get_if<item::TextFrame>(&found->second->content);
            if (tf == nullptr || tf->story != entry.id) {
                return fail(fmt::format("frame {} in story {} points at {}", ids::show_item(frame),
                                        ids::show_story(entry.id),
                                        ids::debug_story(tf == nullptr ? std::nullopt : std::optional(tf->story))));
            }
            listed.insert(frame);
        }
    }

    for (const SpreadList* list : {&spreads, &parents}) {
        for (const auto& spread : *list) {
            for (const auto& top : spread->items) {
                std::optional<ids::ItemId> stray;
                top->walk([&](const item::Item& it) {
                    const auto* tf = std::get_if<item::TextFrame>(&it.content);
                    if (tf == nullptr) return;
                    // Listed frames were matched to their stories above.
                    if (!stories.contains(tf->story) || !listed.contains(it.id)) stray = it.id;
                });
                if (stray) return fail(fmt::format("text frame {} not in its story's thread", ids::show_item(*stray)));
            }
        }
    }

    // Every record the counter minted, not only items: a counter behind any
    // of them would hand out an id in use.
    if (largest_counter_id() > next_id) return fail("next_id behind existing ids");
    if (next_id > kMaxNextId) return fail(fmt::format("next_id {} out of range", next_id));
    return {};
}

}  // namespace velmora_doc
