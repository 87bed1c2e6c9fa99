/*
 * Resolves a document's hyperlinks and cross-references into hrefs for a book written as a
 * sequence of blocks. book_links first gathers the stories and graphics the book writes, then
 * turns each hyperlink's destination into an href and files it under its source, a graphic or a
 * byte range of a story. After that it sorts the ranges and removes overlaps, and checks the
 * cross-references through anchor_href, which needs the anchor index and the story set filled
 * beforehand.
 */
#include "epub/links.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/document/link_urls.hpp"
#include "doc/story/anchored.hpp"
#include "doc/text/xref_values.hpp"

namespace velmora_epub {
namespace {

namespace hl = velmora_doc::hyperlink;
using velmora_doc::Document;

// The graphic frames an item holds: itself, or the members of its groups.
void links_graphics(const velmora_doc::item::Item& item, std::set<velmora_doc::ids::ItemId>& out, std::size_t depth) {
    if (std::holds_alternative<velmora_doc::item::Graphic>(item.content)) out.insert(item.id);
    // The depth limit ends the recursion: members of a group at kMaxGroupDepth are not visited, so
    // their ids don't reach the set.
    if (const auto* group = item.group(); group != nullptr && depth < velmora_doc::item::kMaxGroupDepth) {
        for (const auto& member : group->items) links_graphics(*member, out, depth + 1);
    }
}

// Gives an empty string when the anchor can't be found, which book_links takes to mean that the
// target is gone.
std::string links_anchor_name(const Document& doc, std::uint64_t anchor) {
    if (const auto found = velmora_doc::xref::find_anchor(doc, anchor)) {
        if (const velmora_doc::story::Story* story = doc.story(found->first)) {
            for (const auto& a : story->anchors) {
                if (a->id == anchor) return a->name;
            }
        }
    }
    return std::string();
}

}  // namespace

// Anchor 7 gives `anchor-7`, and anchor_href links to `#anchor-7`; the mark in the markup has to
// use the same string.
std::string anchor_id(std::uint64_t anchor) { return fmt::format("anchor-{}", anchor); }

std::optional<std::string> BookLinks::anchor_href(const Document& doc, std::uint64_t anchor) const {
    const auto found = velmora_doc::xref::find_anchor(doc, anchor, anchors);
    // An anchor in a story outside `stories` gives none as well, since the fragment would have no
    // target in the book.
    if (!found || !stories.contains(found->first)) return std::nullopt;
    return "#" + anchor_id(anchor);
}

BookLinks book_links(const Document& doc, std::span<const Block> order, std::span<const std::uint64_t> pages) {
    BookLinks out;
    out.anchors = velmora_doc::xref::anchor_index(doc);
    std::set<velmora_doc::ids::ItemId> graphics;
    for (const Block& block : order) {
        if (const auto* graphic = std::get_if<GraphicBlock>(&block)) {
            graphics.insert(graphic->item);
            continue;
        }
        const auto id = std::get<StoryBlock>(block).story;
        out.stories.insert(id);
        if (const velmora_doc::story::Story* story = doc.story(id)) {
            // Graphics anchored in a written story count as link sources too, just like the
            // graphic blocks.
            for (const auto& object : story->objects) links_graphics(object->item, graphics, 0);
        }
    }

    // A page leads to the story the book writes first on the nearest page
    // from that one on.
    const auto page_href = [&](std::uint64_t page) -> std::optional<std::string> {
        std::optional<std::size_t> best;
        for (std::size_t n = 0; n < order.size() && n < pages.size(); ++n) {
            if (!std::holds_alternative<StoryBlock>(order[n]) || pages[n] < page) continue;
            // The strict comparison keeps the earlier block on a tie. With story blocks starting
            // on pages 0, 2 and 2, page 1 leads to `#s1`, and page 3 finds nothing.
            if (!best || pages[n] < pages[*best]) best = n;
        }
        if (!best) return std::nullopt;
        // The position in `order` is the section number, graphic blocks counted, so the sections
        // must be numbered from the same sequence.
        return fmt::format("#s{}", *best);
    };

    for (const velmora_doc::Hyperlink& link : *doc.hyperlinks) {
        std::string href;
        if (const auto* url = std::get_if<hl::Url>(&link.dest)) {
            if (hl::url_kind(url->value) == hl::UrlKind::Script) {
                out.left_out.push_back(fmt::format(
                    "hyperlink `{}` leads to an address that runs a script; its text is written without the link",
                    link.name));
                continue;
            }
            href = url->value;
        } else if (const auto* email = std::get_if<hl::Email>(&link.dest)) {
            href = "mailto:" + email->value;
        } else {
            // Page values count from zero, so the warning below adds one for the reader.
            const std::uint64_t page = std::get<hl::Page>(link.dest).value;
            const auto found = page_href(page);
            if (!found) {
                out.left_out.push_back(fmt::format(
                    "hyperlink `{}` leads to page {}, from where the book holds no text; its text is written "
                    "without the link",
                    link.name, page + 1));
                continue;
            }
            href = *found;
        }

        if (const auto* item_source = std::get_if<hl::ItemSource>(&link.source)) {
            const velmora_doc::item::Item* item = doc.item(item_source->id);
            const auto* frame = item != nullptr ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
            const velmora_doc::story::Story* story = frame != nullptr ? doc.story(frame->story) : nullptr;
            // The graphics set is asked first, so a linked picture needs no story; only other
            // items go on to the text frame test.
            if (graphics.contains(item_source->id)) {
                out.items.emplace(item_source->id, std::move(href));
            } else if (story != nullptr && story->frames.size() == 1 && out.stories.contains(frame->story)) {
                // A frame of its own: its whole text is the link.
                out.text[story].push_back({0, story->text.size(), std::move(href)});
            } else {
                out.left_out.push_back(fmt::format(
                    "hyperlink `{}` is on a frame the book doesn't write as a picture or as the whole of a story; "
                    "left out",
                    link.name));
            }
            continue;
        }
        const auto& text_source = std::get<hl::TextSource>(link.source);
        const velmora_doc::story::Story* story = velmora_doc::source_story(doc, text_source);
        const std::size_t size = story != nullptr ? story->text.size() : 0;
        // Both ends are clamped to the text, so a range past its end can't reach the markup. With
        // 10 bytes of text, 4 to 15 becomes 4 to 10, while 12 to 15 becomes 10 to 10 and is
        // refused as empty.
        const std::size_t start = std::min<std::uint64_t>(text_source.start, size);
        const std::size_t end = std::min<std::uint64_t>(text_source.end, size);
        if (story == nullptr || !out.stories.contains(text_source.story) || start >= end) {
            out.left_out.push_back(fmt::format("hyperlink `{}` is on text the book leaves out", link.name));
            continue;
        }
        out.text[story].push_back({start, end, std::move(href)});
    }

    for (auto& [story, links] : out.text) {
        // Overlaps can be found by looking at the last kept link only because the starts are in
        // order. The stable sort lets the hyperlink listed first win when two start at the same
        // byte.
        std::ranges::stable_sort(links, {}, &TextLink::start);
        std::vector<TextLink> kept;
        for (TextLink& link : links) {
            // Ends are exclusive, so touching links both stay: of 0 to 5, 3 to 8 and 5 to 9, only
            // the second is dropped.
            if (!kept.empty() && link.start < kept.back().end) {
                out.left_out.push_back(fmt::format(
                    "a hyperlink to `{}` overlaps another on the same text; only the first is written", link.href));
                continue;
            }
            kept.push_back(std::move(link));
        }
        links = std::move(kept);
    }

    for (const velmora_doc::ids::StoryId id : out.stories) {
        const velmora_doc::story::Story* story = doc.story(id);
        if (story == nullptr) continue;
        for (const auto& xref : story->xrefs) {
            // Nothing is stored for a target that resolves; this pass only collects warnings, and
            // anchor_href gives the href again on request.
            if (out.anchor_href(doc, xref->target)) continue;
            const std::string name = links_anchor_name(doc, xref->target);
            out.left_out.push_back(
                name.empty() ? std::string("a cross-reference leads to a text anchor that no longer exists; its text is "
                                           "written without a link")
                             : fmt::format("a cross-reference to `{}` leads to text the book leaves out; its text is "
                                           "written without a link",
                                           name));
        }
    }
    return out;
}

}  // namespace velmora_epub
