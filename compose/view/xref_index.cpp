/*
 * Works out which pages text anchors are set on by composing the stories that hold them, and
 * writes the text of cross-references from those pages. Reference texts take room and can move
 * anchors, so the settling step feeds the pages of one pass into the next until they repeat.
 * Writing the texts only reads the finished index, through a pointer that is null while no pages
 * are known.
 */
#include "compose/view/xref_index.hpp"

#include <algorithm>

#include "doc/document/document.hpp"
#include "doc/story/xref.hpp"
#include "doc/text/xref_values.hpp"

namespace velmora_compose::xref {

namespace {

// The definition shown when a cross-reference names no existing format.
constexpr std::string_view kFallbackDefinition = "<fullPara />";

}  // namespace

XrefIndex XrefIndex::build(const velmora_doc::Document& doc, const StorySource& source, const FreshCompose& fresh,
                           const XrefIndex* with) {
    XrefIndex index;
    for (const auto& entry : doc.stories) {
        const auto& story = *entry.value;
        if (story.anchors.size() == 0) continue;
        // `source` takes no index, so a story whose composition has to follow the pages of `with`
        // goes through `fresh`.
        const bool direct = story.xrefs.size() > 0 || vars::uses_running_header(doc, story);
        const SharedComposed composed = direct ? fresh(entry.id, with) : source(entry.id);
        if (!composed) continue;
        for (std::size_t a = 0; a < story.anchors.size(); ++a) {
            const auto& anchor = *story.anchors[a];
            const auto pos = story.anchor_pos(anchor.id);
            if (!pos) continue;
            const auto where = vars::place(doc, *composed, *pos);
            // An anchor that cannot be placed gets no entry, and references to it then show "?" as
            // their page.
            if (!where) continue;
            index.anchors[anchor.id] = {where->page, doc.page_name(where->page)};
        }
    }
    return index;
}

XrefIndex XrefIndex::settle(const velmora_doc::Document& doc, const StorySource& source, const FreshCompose& fresh,
                            const XrefIndex* start) {
    // Only stories that show cross-references compose differently with an index.
    const bool shown = std::any_of(doc.stories.begin(), doc.stories.end(), [](const auto& entry) {
        // References in a story without anchors move nothing the index records, so one pass
        // without an index is then enough.
        return entry.value->xrefs.size() > 0 && entry.value->anchors.size() > 0;
    });
    if (!shown) return build(doc, source, fresh);
    XrefIndex index = build(doc, source, fresh, start);
    // Composed with the very pages it finds: settled.
    if (start && index.anchors == start->anchors) return index;
    // An anchor on page 3 at first, on 4 when composed with 3, and on 4 again settles in the
    // second round. A longer page name can also push an anchor over a page end and a shorter one
    // pull it back, over and over, so the count of rounds must end the loop.
    for (int round = 0; round < kMostRounds; ++round) {
        XrefIndex next = build(doc, source, fresh, &index);
        if (next.anchors == index.anchors) return index;
        index = std::move(next);
    }
    index.settled = false;
    return index;
}

std::string xref_text(const velmora_doc::Document& doc, const velmora_doc::xref::CrossRef& record,
                      const XrefIndex* index, const velmora_doc::xref::AnchorIndex* anchors) {
    auto values = velmora_doc::xref::xref_values(doc, record.target, anchors);
    if (!values) return "??";
    values->page_num.assign(1, '?');  // (a literal assignment trips a false g++ 12 -O3 warning)
    if (index) {
        if (const auto at = index->anchors.find(record.target); at != index->anchors.end())
            values->page_num = at->second.second;
    }
    std::string_view definition = kFallbackDefinition;
    for (const auto& format : *doc.xref_formats) {
        if (format.name == record.format) {
            definition = format.definition;
            break;
        }
    }
    return velmora_doc::xref::expand(definition, *values);
}

std::map<std::size_t, std::string> texts_in(const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
                                            std::size_t start, std::size_t end, const XrefIndex* index) {
    std::map<std::size_t, std::string> out;
    const std::size_t records = story.xrefs.size();
    if (records == 0) return out;
    using velmora_doc::story::marks::kCrossRef;
    // The nth marker of the story belongs to its nth record, so the markers before `start` count
    // too: after two of them, the first in the range takes `xrefs[2]`.
    std::size_t ordinal = story.marks_before(kCrossRef, start);
    for (std::size_t at = story.text.find(kCrossRef, start, end); at < end && at != std::string::npos;
         at = story.text.find(kCrossRef, at + 1, end)) {
        if (ordinal < records) out[at] = xref_text(doc, *story.xrefs[ordinal], index);
        ++ordinal;
    }
    return out;
}

}  // namespace velmora_compose::xref
