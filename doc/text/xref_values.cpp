// Anchors across stories, the values of cross-references, paragraph anchors.
#include "doc/text/xref_values.hpp"

#include <limits>
#include <unordered_map>

#include "base/utf8.hpp"
#include "doc/attrs/lists.hpp"

namespace velmora_doc::xref {

namespace {

// The text without the Unicode white space at its end.
std::string without_trailing_space(std::string s) {
    // `trimmed` is a view into `s`, so its offset there is the length of the leading white space,
    // which is kept: " 3. " has offset 1 and size 2 and is cut to 3 bytes, " 3.".
    const std::string_view trimmed = base::utf8::trim_white_space(s);
    if (trimmed.empty()) return {};
    s.resize(static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
    return s;
}

// The shown number of paragraph `p`, a numbered list item holding text:
// the count of non-empty paragraphs in the unbroken run of numbered
// paragraphs that ends with it, in its number style and list pattern.
std::string list_number(const Document& doc, const story::Story& s, std::size_t p, const attrs::ParaProps& own) {
    // Keyed by the address of the format, so paragraphs that share one format object have their
    // styles resolved once in the walk.
    std::unordered_map<const story::ParaFormat*, bool> numbered;
    std::uint32_t count = 0;
    // Walks back from `p` to paragraph 0; testing before the decrement keeps the unsigned index
    // from wrapping.
    for (std::size_t i = p + 1; i-- > 0;) {
        const story::ParaFormat* format = &*s.paras[i];
        auto [it, fresh] = numbered.try_emplace(format);
        if (fresh) it->second = doc.styles->resolve_para(*format).first.list_type == attrs::ListType::Numbers;
        if (!it->second) break;
        // An empty numbered paragraph adds nothing but does not end the run either: "one", "",
        // "two", "three" gives 3 for the last.
        const auto [start, end] = s.para_range(i);
        if (start < end && count != std::numeric_limits<std::uint32_t>::max()) ++count;
    }
    // A pattern may end in white space meant to part number and text: count 3 in upper Roman with
    // "(^#)\t " is shown as "(III)".
    return without_trailing_space(
        attrs::expand_list_text(own.number_expression, attrs::format(own.number_style, count)));
}

}  // namespace

std::optional<std::pair<ids::StoryId, std::size_t>> find_anchor(const Document& doc, std::uint64_t anchor_id) {
    if (anchor_id == 0) return std::nullopt;
    // Ids are handed out in blocks of `kAnchorIdsPerStory`, so the quotient is the story that made
    // this one.
    const ids::StoryId maker = anchor_id / story::kAnchorIdsPerStory;
    if (const story::Story* s = doc.story(maker)) {
        if (const auto at = s->anchor_pos(anchor_id)) return std::pair(maker, *at);
    }
    // Reached when the maker is gone or no longer holds the anchor's mark.
    for (const auto& entry : doc.stories) {
        if (const auto at = entry.value->anchor_pos(anchor_id)) return std::pair(entry.id, *at);
    }
    return std::nullopt;
}

AnchorIndex anchor_index(const Document& doc) {
    AnchorIndex out;
    for (const auto& entry : doc.stories) {
        const auto& anchors = entry.value->anchors;
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            const std::uint64_t id = anchors[i]->id;
            if (id == 0) continue;
            const AnchorIndex::Place place{entry.id, i};
            // For an id already seen `try_emplace` changes nothing, so `named` stays at the first
            // record in story order.
            const auto [at, fresh] = out.anchors.try_emplace(id, AnchorIndex::Places{place, place});
            // The story that made the id comes first, as `find_anchor` looks there first.
            const ids::StoryId maker = id / story::kAnchorIdsPerStory;
            // Moves `found` at most once: a second record of the id within the maker's story fails
            // the first test.
            if (!fresh && at->second.found.story != maker && entry.id == maker) at->second.found = place;
        }
    }
    return out;
}

std::optional<std::pair<ids::StoryId, std::size_t>> find_anchor(const Document& doc, std::uint64_t anchor_id,
                                                                const AnchorIndex& index) {
    if (anchor_id == 0) return std::nullopt;
    const auto at = index.anchors.find(anchor_id);
    // An id the index lacks is not searched for, so an anchor made after the index was built is
    // not found through it.
    if (at == index.anchors.end()) return std::nullopt;
    const AnchorIndex::Place& place = at->second.found;
    if (const story::Story* s = doc.story(place.story)) {
        // Marks and records pair up by order: record `index` belongs to the mark with that many
        // anchor marks before it.
        const std::size_t pos = s->text.nth(story::marks::kAnchor, place.index);
        if (pos != story::ChunkedText::npos) return std::pair(place.story, pos);
    }
    // A record whose mark is missing: the search goes on as without the index.
    return find_anchor(doc, anchor_id);
}

std::optional<XrefValues> xref_values(const Document& doc, std::uint64_t anchor_id, const AnchorIndex* index) {
    const auto found = index != nullptr ? find_anchor(doc, anchor_id, *index) : find_anchor(doc, anchor_id);
    if (!found) return std::nullopt;
    const story::Story* s = doc.story(found->first);
    if (s == nullptr) return std::nullopt;

    const std::size_t p = s->para_at(found->second);
    if (p >= s->paras.size()) return std::nullopt;
    const auto [start, end] = s->para_range(p);
    const attrs::ParaProps props = doc.styles->resolve_para(*s->paras[p]).first;

    XrefValues values;
    // Only a paragraph with content gets a number, so `list_number` counts at least `p` itself and
    // never formats 0.
    if (start < end && props.list_type == attrs::ListType::Numbers) values.para_num = list_number(doc, *s, p, props);
    values.para_text = clean(s->text.substr(start, end));
    if (index != nullptr) {
        // The name may come from another story than the place: with a copied record in an earlier
        // story, the copy's name is shown beside the maker's paragraph.
        const auto at = index->anchors.find(anchor_id);
        const story::Story* named = at != index->anchors.end() ? doc.story(at->second.named.story) : nullptr;
        if (named != nullptr && at->second.named.index < named->anchors.size()) {
            values.anchor_name = named->anchors[at->second.named.index]->name;
        }
    } else {
        // Takes the first record in story order, with or without a mark, to agree with `named` in
        // the index.
        for (const auto& entry : doc.stories) {
            const auto& anchors = entry.value->anchors;
            const auto it =
                std::find_if(anchors.begin(), anchors.end(), [&](const auto& a) { return a->id == anchor_id; });
            if (it != anchors.end()) {
                values.anchor_name = (*it)->name;
                break;
            }
        }
    }
    values.chap_num = std::to_string(doc.settings->chapter_number);
    values.file_name = doc.title;
    return values;
}

std::optional<std::uint64_t> paragraph_anchor(Document& doc, ids::StoryId story_id, std::size_t position) {
    const story::Story* s = doc.story(story_id);
    if (s == nullptr) return std::nullopt;
    const std::size_t p = s->para_at(position);
    const auto [start, end] = s->para_range(p);
    // Only a mark at the very start counts, and the paragraph must have at least 3 bytes to hold
    // one.
    if (end - start > 2 && s->text.has_at(start, story::marks::kAnchor)) {
        const std::size_t k = s->marks_before(story::marks::kAnchor, start);
        // A mark without a record yields none; no second anchor is put in front of it.
        if (k >= s->anchors.size()) return std::nullopt;
        return s->anchors[k]->id;
    }
    const std::string cleaned = clean(s->text.substr(start, end));
    // Cut at a character offset, not at byte 40, so a multi-byte character is never split.
    const std::string name = cleaned.substr(0, base::utf8::offset_of_char(cleaned, 40));
    // `start` and `name` are worked out beforehand, and `s` is not read again once the story is
    // taken for change.
    auto made = doc.story_mut(story_id)->insert_anchor(start, name);
    if (!made) return std::nullopt;
    return *made;
}

}  // namespace velmora_doc::xref
