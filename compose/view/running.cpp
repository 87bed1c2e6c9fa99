/*
 * Finds the text that running-header variables show on a page. RunningIndex::build gathers the
 * paragraphs and character runs whose styles the variables name, sorts them by place and keeps the
 * first and last text for a page; value reads that map, and values joins the result with the text
 * around it. frame_page and place supply the sort keys by turning byte offsets into a page and a
 * position on it.
 */
#include "compose/view/running.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compose/view/caret.hpp"
#include "doc/document/document.hpp"
#include "doc/story/xref.hpp"

namespace velmora_compose::vars {

namespace {

using velmora_doc::Document;
using velmora_doc::story::Story;

// Cuts to tenths of a point, so 12.39 becomes 123 and -0.05 becomes 0. The limits are checked
// before the cast, because converting an out-of-range double is undefined. They are 2^63 in size,
// and the largest int64 has no exact double, hence the test with >=.
std::int64_t tenths(double v) {
    const double t = 10.0 * v;
    if (std::isnan(t)) return 0;
    if (t >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);  // truncates towards zero
}

const velmora_doc::vars::VarKind::RunningHeader* running_of(const Document& doc, std::size_t i) {
    if (i >= doc.text_variables->size()) return nullptr;
    return (*doc.text_variables)[i].kind.get_if<velmora_doc::vars::VarKind::RunningHeader>();
}

struct Found {
    Place where;
    std::string text;
};

}  // namespace

// None for frames on parent spreads, which have no page of their own. A frame that spans pages
// counts for the one under its horizontal middle: if the spread starts at page 4 and the middle
// falls on its page 1, the result is 5. Where page_at_x finds nothing, the spread's first page is
// used.
std::optional<std::uint64_t> frame_page(const Document& doc, const ComposedStory& story, std::size_t frame) {
    if (frame >= story.frames.size()) return std::nullopt;
    const auto item_id = story.frames[frame].item;
    const auto loc = doc.find(item_id);
    if (!loc || loc->spread.is_parent()) return std::nullopt;
    const auto* item = doc.item(item_id);
    if (!item) return std::nullopt;
    const auto bounds = item->bounds();
    const std::size_t s = loc->spread.position();
    const std::uint64_t page = doc.first_page_of(s);
    return page + doc.spreads[s]->page_at_x((bounds.x0 + bounds.x1) * 0.5).value_or(0);
}

std::optional<Place> place(const Document& doc, const ComposedStory& story, std::size_t offset) {
    const auto c = caret(story, offset);
    if (!c || c->frame >= story.frames.size()) return std::nullopt;
    const auto page = frame_page(doc, story, c->frame);
    if (!page) return std::nullopt;
    // The item can be dereferenced here because frame_page has already returned none for a missing
    // one.
    const auto bounds = doc.item(story.frames[c->frame].item)->bounds();
    return Place{*page, tenths(c->baseline + bounds.y0), tenths(c->x + bounds.x0)};
}

bool uses_running_header(const Document& doc, const Story& story) {
    // Variable i is marked in the text by the code point kFirstInstance + i, and indexes from
    // kMaxPlaced on are not searched for.
    const std::size_t count = std::min(doc.text_variables->size(), velmora_doc::vars::kMaxPlaced);
    for (std::size_t i = 0; i < count; ++i) {
        if (!running_of(doc, i)) continue;
        if (story.text.find(velmora_doc::vars::kFirstInstance + static_cast<char32_t>(i)) != std::string::npos)
            return true;
    }
    return false;
}

RunningIndex RunningIndex::build(const Document& doc, const StorySource& source) {
    RunningIndex index;
    std::vector<Key> keys;
    for (std::size_t i = 0; i < doc.text_variables->size(); ++i) {
        if (const auto* rh = running_of(doc, i)) {
            Key key{rh->style, rh->character};
            // Variables that name the same style share one key. The flag is part of it, so a
            // paragraph style and a character style of the same name stay apart.
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
    }
    if (keys.empty()) return index;
    std::map<Key, std::vector<Found>> found;

    for (const auto& entry : doc.stories) {
        const Story& story = *entry.value;
        // A story showing running headers is not a source for them, so the index does not depend
        // on text it supplies itself.
        if (uses_running_header(doc, story)) continue;
        auto para_key = [&](const std::string& style) -> const Key* {
            for (const Key& k : keys)
                if (!k.second && k.first == style) return &k;
            return nullptr;
        };
        auto char_key = [&](const std::string& style) -> const Key* {
            for (const Key& k : keys)
                if (k.second && k.first == style) return &k;
            return nullptr;
        };
        bool by_paras = false;
        // Styles are scanned first, so a composition is requested only for stories that can
        // contribute.
        for (std::size_t p = 0; p < story.paras.size() && !by_paras; ++p) by_paras = para_key(story.paras[p]->style);
        bool by_runs = false;
        for (std::size_t r = 0; r < story.chars.size() && !by_runs; ++r) {
            by_runs = char_key(story.chars[r]->format().style);
        }
        if (!by_paras && !by_runs) continue;
        const SharedComposed composed = source(entry.id);
        if (!composed) continue;
        if (by_paras) {
            const auto ranges = story.para_ranges();
            for (std::size_t p = 0; p < ranges.size(); ++p) {
                const Key* key = para_key(story.paras[p]->style);
                if (!key) continue;
                std::string text = velmora_doc::xref::clean(story.text.substr(ranges[p].first, ranges[p].second));
                // Text that is empty after cleaning is left out, so a blank heading cannot
                // displace a real one.
                if (text.empty()) continue;
                // Text without a place, such as in a frame on a parent spread, is dropped.
                if (auto where = place(doc, *composed, ranges[p].first))
                    found[*key].push_back({*where, std::move(text)});
            }
        }
        if (by_runs) {
            for (const auto& span : story.runs()) {
                const Key* key = char_key(span.run->format().style);
                if (!key) continue;
                std::string text = velmora_doc::xref::clean(story.text.substr(span.start, span.start + span.run->len));
                if (text.empty()) continue;
                if (auto where = place(doc, *composed, span.start)) found[*key].push_back({*where, std::move(text)});
            }
        }
    }

    for (auto& [key, list] : found) {
        // Places that compare equal keep the order of collection: stories in document order, and
        // within a story paragraphs before runs.
        std::stable_sort(list.begin(), list.end(), [](const Found& a, const Found& b) { return a.where < b.where; });
        auto& pages = index.pages[key];
        for (auto& f : list) {
            // The first text on a page fills both halves of the pair and later ones replace the
            // second, so A, B, C end as (A, C). try_emplace gets copies, as one text goes into
            // both halves.
            auto [it, fresh] = pages.try_emplace(f.where.page, f.text, f.text);
            if (!fresh) it->second.second = std::move(f.text);
        }
    }
    return index;
}

std::string RunningIndex::value(const std::string& style, bool character, velmora_doc::vars::Use use,
                                std::uint64_t page) const {
    const auto key = pages.find(Key{style, character});
    if (key == pages.end()) return {};
    const auto& map = key->second;
    if (const auto at = map.find(page); at != map.end())
        return use == velmora_doc::vars::Use::LastOnPage ? at->second.second : at->second.first;
    // A page without a match takes the last text of the nearest earlier page, whatever the use.
    // With (A, C) on page 2 and (D, D) on page 5, page 4 gives C, page 7 gives D and page 1 gives
    // an empty string. The begin test keeps std::prev within the map.
    auto after = map.upper_bound(page);
    if (after == map.begin()) return {};
    return std::prev(after)->second.second;
}

std::vector<std::string> values(const Document& doc, std::optional<std::uint64_t> page, const RunningIndex* running) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < doc.text_variables->size(); ++i) {
        const auto& var = (*doc.text_variables)[i];
        if (const auto* rh = running_of(doc, i)) {
            std::string text = var.before;
            // Without an index or a page, only the text before and after remains.
            if (running && page) text += running->value(rh->style, rh->character, rh->use, *page);
            text += var.after;
            out.push_back(std::move(text));
        } else {
            // A variable without a value still adds an empty string, so out[i] stays the text of
            // variable i.
            out.push_back(doc.variable_value(i, page).value_or(std::string{}));
        }
    }
    return out;
}

}  // namespace velmora_compose::vars
