// Autoflow: pages with threaded frames added until a story fits.
//
// Composing a long story costs time in proportion to its length, so pages are
// not added one composition at a time: from each composition the pages still
// needed are estimated from what the last frame holds, added together, and
// the frames left empty at the end are taken out again with their pages.
#include "engine/cmd/place_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compose/flow/compose.hpp"
#include "doc/document/errors.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::place_text {
namespace {

// The page index showing a document-spread item: the page of its spread whose
// horizontal extent holds the item's centre, else the spread's last page.
std::optional<std::uint64_t> autoflow_page_of(const Document& doc, ItemId id) {
    const auto loc = doc.find(id);
    if (!loc || loc->spread.is_parent()) return std::nullopt;
    const std::size_t spread = loc->spread.position();
    std::uint64_t first = 0;
    for (std::size_t s = 0; s < spread && s < doc.spreads.size(); ++s) first += doc.spreads[s]->pages.size();
    const auto& pages = doc.spreads[spread]->pages;
    if (pages.empty()) return std::nullopt;
    const auto* item = doc.item(id);
    const auto box = item->bounds();
    const double cx = doc.parent_xf(*loc).apply(velmora_geom::Point{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}).x;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (pages[p].x <= cx && cx < pages[p].x + pages[p].width) return first + p;
    }
    return first + pages.size() - 1;
}

}  // namespace

std::expected<std::uint64_t, EngineError> autoflow(Document& doc, StoryId story_id, std::uint64_t page_limit,
                                                   std::string_view command) {
    const auto composed_now = [&] { return velmora_compose::compose_story(doc, story_id, velmora_compose::ComposeOptions{}); };
    auto composed = composed_now();
    if (!composed.overset_at) return 0;
    const auto* story = doc.story(story_id);
    if (!story || story->frames.empty()) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(story_id)));
    const ItemId first_last = story->frames.back();
    const auto* last_item = doc.item(first_last);
    const auto* last_frame = last_item ? std::get_if<velmora_doc::item::TextFrame>(&last_item->content) : nullptr;
    if (!last_frame) return std::unexpected(bad(command, "the story's last frame is not a text frame"));
    const auto options = last_frame->options;
    const LayerId layer = last_item->layer;
    auto after = autoflow_page_of(doc, first_last);
    if (!after) return std::unexpected(bad(command, "the story's last frame is not on a document page"));

    std::vector<std::pair<std::uint64_t, ItemId>> added;  // (page id order kept by index), frame
    std::vector<velmora_doc::ids::PageId> added_pages;
    while (composed.overset_at) {
        if (added_pages.size() >= page_limit) {
            return std::unexpected(bad(command, fmt::format("autoflow stopped after {} pages", added_pages.size())));
        }
        // What one frame holds: the bytes the last frame with text took.
        std::size_t per_frame = 0;
        for (const auto& frame : composed.frames) {
            if (frame.end > frame.start) per_frame = frame.end - frame.start;
        }
        const std::size_t remaining = composed.text_len - std::min(composed.text_len, *composed.overset_at);
        // Without a frame that took text there is nothing to estimate from:
        // the pages added so far are doubled, so that a story that never fits
        // costs a few compositions rather than one per page.
        std::uint64_t count = per_frame == 0 ? std::max<std::uint64_t>(1, added_pages.size())
                                             : (remaining + per_frame - 1) / per_frame;
        count = std::clamp<std::uint64_t>(count, 1, page_limit - added_pages.size());
        const auto parent = doc.page_at(*after) ? doc.page_at(*after)->parent : std::nullopt;
        auto pages = doc.insert_pages(*after, count, parent);
        if (!pages) return std::unexpected(EngineError::from(pages.error()));
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t index = *after + 1 + k;
            const auto at = doc.locate_page(index);
            if (!at) return std::unexpected(bad(command, "a new page went missing"));
            const auto area = doc.spreads[at->first]->pages[at->second].margin_rect();
            auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(at->first), area, layer, "",
                                           velmora_doc::story::ParaFormat{});
            if (!made) return std::unexpected(EngineError::from(made.error()));
            // The new frame joins the end of the thread: it shows the story, and
            // the empty story it was made with goes. (Linking through the
            // model's general threading looks every frame up by id, which
            // makes a long autoflow quadratic.)
            velmora_doc::item::Item* item = nullptr;
            for (auto& top : doc.spread_mut(velmora_doc::edit::SpreadRef::doc(at->first))->items) {
                if (top->id == made->first) item = &top.make_mut();
            }
            if (!item) return std::unexpected(bad(command, "a new frame went missing"));
            auto& content = std::get<velmora_doc::item::TextFrame>(item->content);
            content.options = options;
            content.story = story_id;
            doc.stories.erase(made->second);
            doc.story_mut(story_id)->frames.push_back(made->first);
            added.emplace_back(index, made->first);
        }
        added_pages.insert(added_pages.end(), pages->begin(), pages->end());
        *after += count;
        composed = composed_now();
    }
    // Frames at the end that hold no text go again, with their pages.
    std::vector<std::uint64_t> empty_pages;
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        const auto frame = std::ranges::find(composed.frames, it->second, &velmora_compose::FrameText::item);
        if (frame == composed.frames.end() || frame->end > frame->start || !frame->lines.empty()) break;
        empty_pages.push_back(it->first);
    }
    if (!empty_pages.empty()) {
        std::ranges::sort(empty_pages);
        if (auto gone = doc.delete_pages(empty_pages); !gone) return std::unexpected(EngineError::from(gone.error()));
    }
    return added_pages.size() - empty_pages.size();
}

}  // namespace velmora_engine::cmd::place_text
