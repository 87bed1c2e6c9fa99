// Hyperlinks on slides: text links as `a:hlinkClick` in run properties (the
// text of footnotes and table cells too), item links in the shape's
// non-visual properties; web and mail addresses as external relationships,
// pages as jumps to their slides.
#include <algorithm>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/document/link_urls.hpp"
#include "doc/item/item.hpp"
#include "pptx/slide.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx::slide {

// Fills the tables that the other link methods read, so it has to run before slides are written.
// An index into `link_targets` ties a target to its item, text span or nested entry, so entries
// must not be reordered or removed afterwards.
void Exporter::gather_links(std::span<const std::uint64_t> pages) {
    namespace hl = velmora_doc::hyperlink;
    for (const velmora_doc::Hyperlink& link : *doc.hyperlinks) {
        LinkTarget target;
        if (const auto* url = std::get_if<hl::Url>(&link.dest)) {
            if (hl::url_kind(url->value) == hl::UrlKind::Script) {
                warn(fmt::format("hyperlink `{}` leads to an address that runs a script; left out", link.name));
                continue;
            }
            target.address = url->value;
        } else if (const auto* email = std::get_if<hl::Email>(&link.dest)) {
            target.address = "mailto:" + email->value;
        } else {
            const std::uint64_t page = std::get<hl::Page>(link.dest).value;
            // The slide number is the position in `pages`, not the page number: with pages {4, 2,
            // 7}, a link to page 2 leads to slide 2. For a page listed twice the first slide is
            // taken.
            const auto found = std::ranges::find(pages, page);
            if (found == pages.end()) {
                warn(fmt::format("hyperlink `{}` leads to page {}, which is not among the slides; left out", link.name,
                                 page + 1));
                continue;
            }
            target.slide = static_cast<std::size_t>(found - pages.begin()) + 1;
        }
        const std::size_t index = link_targets.size();
        if (const auto* item = std::get_if<hl::ItemSource>(&link.source)) {
            link_targets.push_back(std::move(target));
            item_links.emplace(item->id, index);
            continue;
        }
        const auto& text = std::get<hl::TextSource>(link.source);
        const velmora_doc::story::Story* story = velmora_doc::source_story(doc, text);
        // Skipped before the target is stored, so a missing story or an empty range leaves no
        // unused entry behind, and no warning either.
        if (story == nullptr || text.start >= text.end) continue;
        if (!text.in.empty()) nested_links.push_back({index, link.name, text.story});
        link_targets.push_back(std::move(target));
        text_links[story].push_back({static_cast<std::size_t>(text.start), static_cast<std::size_t>(text.end), index});
    }
    // Spans end up in order of their start; stable sorting keeps links with the same start in
    // document order.
    for (auto& [story, spans] : text_links) std::ranges::stable_sort(spans, {}, &LinkSpan::start);
}

// The span points into `text_links` and is valid only while that story's list is unchanged.
std::span<const LinkSpan> Exporter::links_of(const velmora_doc::story::Story* story) const {
    const auto found = text_links.find(story);
    return found == text_links.end() ? std::span<const LinkSpan>() : std::span<const LinkSpan>(found->second);
}

// Adds the relationship to the current slide on first use and reuses its id for later runs of the
// same link. `rels` and `rel_by_target` must therefore be reset together, or a reused id would
// name a relationship the slide lacks. An index out of range gives an empty string.
std::string Exporter::hlink_click(std::size_t link) {
    if (link >= link_targets.size()) return std::string();
    LinkTarget& target = link_targets[link];
    target.written = true;
    const std::string key = fmt::format("\x1flink{}", link);
    std::string id;
    if (const auto found = rel_by_target.find(key); found != rel_by_target.end()) {
        id = found->second;
    } else {
        // rId1 is taken by the layout relationship that `package::write` puts first, so with three
        // entries present the next id is rId5.
        id = fmt::format("rId{}", rels.size() + 2);
        if (target.slide) {
            rels.push_back({id, std::string(package::kRelSlide), fmt::format("slide{}.xml", *target.slide)});
        } else {
            rels.push_back({id, std::string(package::kRelHyperlink), target.address, true});
        }
        rel_by_target.emplace(key, id);
    }
    return fmt::format("<a:hlinkClick r:id=\"{}\"{}/>", id,
                       target.slide ? " action=\"ppaction://hlinksldjump\"" : "");
}

// Meaningful only once the slides are written, since `hlink_click` is what sets `written`. Links
// in stories that no slide shows are passed over silently.
void Exporter::warn_links_left_out() {
    for (const NestedLink& nested : nested_links) {
        if (link_targets[nested.link].written || !stories_shown.contains(nested.story)) continue;
        warn(fmt::format("hyperlink `{}` is in a footnote or a table cell that the slides leave out (tables in text "
                         "PowerPoint lays out again, footnotes in vertical text); left out",
                         nested.name));
    }
}

// Finishes a `p:cNvPr` start tag that the caller has left open, either self-closed or with the
// link as its child.
std::string Exporter::cnvpr_end(const velmora_doc::item::Item& item) {
    const auto found = item_links.find(item.id);
    if (found == item_links.end()) return "/>";
    return fmt::format(">{}</p:cNvPr>", hlink_click(found->second));
}

}  // namespace velmora_pptx::slide
