// Story order for cross-story numbering; list and footnote start numbers.
#include "doc/text/story_order.hpp"

#include <algorithm>
#include <unordered_map>

namespace velmora_doc::notes {

std::vector<std::optional<std::uint64_t>> pages_of_items(const Document& doc, std::span<const ids::ItemId> items) {
    std::vector<std::optional<std::uint64_t>> out(items.size());
    std::unordered_map<ids::ItemId, std::vector<std::size_t>> wanted;
    // An id may be asked for more than once, so each keeps all its positions in the result, and
    // one visit fills them all.
    for (std::size_t k = 0; k < items.size(); ++k) wanted[items[k]].push_back(k);

    // Depth first, each list in order, as the lookup by id finds items; the
    // document spreads before the parent spreads, where nothing has a page.
    std::uint64_t pages_before = 0;
    // `parent` is false in the first round, so document spreads come first. An item found on a
    // parent spread is ticked off without a page.
    for (const bool parent : {false, true}) {
        const SpreadList& list = parent ? doc.parents : doc.spreads;
        for (const auto& spread_handle : list) {
            if (wanted.empty()) return out;
            const page::Spread& spread = *spread_handle;
            std::vector<std::span<const base::Shared<item::Item>>> pending;
            // The stack is read from its back, so the top-level items are pushed in reverse to
            // come out in order, each as a span of one.
            for (auto top_it = spread.items.rbegin(); top_it != spread.items.rend(); ++top_it) {
                pending.emplace_back(&*top_it, 1);
            }
            while (!pending.empty() && !wanted.empty()) {
                auto& top = pending.back();
                if (top.empty()) {
                    pending.pop_back();
                    continue;
                }
                const item::Item& it = *top.front();
                // The span must advance before a group's items are pushed below: emplace_back may
                // move the vector's storage and leave `top` dangling. `it` refers to the item
                // itself and stays valid.
                top = top.subspan(1);
                if (auto found = wanted.find(it.id); found != wanted.end()) {
                    if (!parent) {
                        const velmora_geom::Rect b = it.bounds();
                        const auto index = spread.page_at_x((b.x0 + b.x1) * 0.5);
                        // With 2 pages on earlier spreads and index 1 within this one, the item is
                        // on page 3. A spread that gives no index counts as its first page.
                        for (const std::size_t k : found->second) out[k] = pages_before + index.value_or(0);
                    }
                    // The first place an id is found decides, and an empty map ends the walk
                    // early.
                    wanted.erase(found);
                }
                if (const item::Group* g = it.group()) pending.emplace_back(g->items.data(), g->items.size());
            }
            if (!parent) pages_before += spread.pages.size();
        }
    }
    return out;
}

std::optional<std::uint64_t> page_of_item(const Document& doc, ids::ItemId item) {
    return pages_of_items(doc, std::span<const ids::ItemId>(&item, 1)).front();
}

std::uint32_t list_start(const Document& doc, ids::StoryId story_id, std::string_view list) {
    const auto& lists = doc.settings->lists;
    const bool continues = std::any_of(lists.begin(), lists.end(), [&](const NumberedList& l) {
        return l.name == list && l.continue_across_stories;
    });
    // The check on the story also guarantees that the search for its key below finds an entry,
    // because keyed_stories is asked for every story.
    if (!continues || doc.story(story_id) == nullptr) return 0;

    std::vector<KeyedStory> stories = keyed_stories(doc, [](const story::Story&) { return true; });
    const auto own = std::find_if(stories.begin(), stories.end(), [&](const KeyedStory& s) {
        return s.key.id == story_id;
    });
    // The key is copied because erasing from the vector invalidates `own`. The story itself goes
    // too, as its key is not less than the limit.
    const StoryKey limit = own->key;
    std::erase_if(stories, [&](const KeyedStory& s) { return !(s.key < limit); });
    std::sort(stories.begin(), stories.end(), [](const KeyedStory& a, const KeyedStory& b) { return a.key < b.key; });

    // Paragraph formats are shared between paragraphs; each is resolved once.
    std::unordered_map<const story::ParaFormat*, std::pair<bool, std::optional<std::uint32_t>>> resolved;
    std::uint32_t counter = 0;
    for (const KeyedStory& keyed : stories) {
        const story::Story& s = *keyed.story;
        const auto ranges = s.para_ranges();
        auto format = s.paras.begin();
        for (std::size_t i = 0; i < ranges.size() && format != s.paras.end(); ++i, ++format) {
            // An empty paragraph carries no number and does not advance the list, even when its
            // format is numbered.
            if (ranges[i].first == ranges[i].second) continue;
            auto [it, fresh] = resolved.try_emplace(&**format);
            if (fresh) {
                const attrs::ParaProps props = doc.styles->resolve_para(**format).first;
                it->second = {props.list_type == attrs::ListType::Numbers && props.list_name == list, props.start_at};
            }
            const auto& [numbered, start_at] = it->second;
            if (!numbered) continue;
            // A start number replaces the count and is at least 1: after 4, a paragraph that
            // starts at 10 gives 10 and the next gives 11. Plain counting stops at the largest
            // value instead of wrapping to 0.
            if (start_at) counter = std::max<std::uint32_t>(*start_at, 1);
            else if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
        }
    }
    return counter;
}

std::uint32_t footnote_start(const Document& doc, ids::StoryId story_id) {
    const notes::FootnoteOptions& options = *doc.footnote_options;
    const story::Story* own = doc.story(story_id);
    if (options.restart != NoteRestart::Never || own == nullptr) return options.start_at;
    const std::vector<KeyedStory> stories = keyed_stories(doc, [&](const story::Story& s) {
        // The story itself is kept even without footnotes, since its key sets the limit below.
        return &s == own || !s.notes.empty();
    });
    StoryKey limit;
    for (const KeyedStory& s : stories) {
        if (s.story == own) limit = s.key;
    }
    // Unsigned 32-bit arithmetic: the count wraps.
    std::uint32_t number = options.start_at;
    // A sum does not depend on order, so no sort is needed. Starting at 1, earlier stories with 3
    // and 2 footnotes give 6.
    for (const KeyedStory& s : stories) {
        if (s.story != own && s.key < limit) number += static_cast<std::uint32_t>(s.story->notes.size());
    }
    return number;
}

std::unordered_map<ids::StoryId, std::uint32_t> footnote_starts(const Document& doc) {
    const notes::FootnoteOptions& options = *doc.footnote_options;
    std::unordered_map<ids::StoryId, std::uint32_t> out;
    out.reserve(doc.stories.size());
    if (options.restart != NoteRestart::Never) {
        for (const auto& entry : doc.stories) out.emplace(entry.id, options.start_at);
        return out;
    }
    std::vector<KeyedStory> stories = keyed_stories(doc, [](const story::Story&) { return true; });
    // The running number is only right when stories are visited in numbering order, whereas
    // keyed_stories returns them by id.
    std::sort(stories.begin(), stories.end(), [](const KeyedStory& a, const KeyedStory& b) { return a.key < b.key; });
    // Unsigned 32-bit arithmetic: the count wraps, as footnote_start's does.
    std::uint32_t number = options.start_at;
    for (const KeyedStory& s : stories) {
        // The number is stored before the story's own footnotes are added, so it is that of its
        // first footnote. Stories without footnotes get an entry too.
        out.emplace(s.key.id, number);
        number += static_cast<std::uint32_t>(s.story->notes.size());
    }
    return out;
}

}  // namespace velmora_doc::notes
