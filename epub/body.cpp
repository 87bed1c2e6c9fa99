/*
 * Turns a document into the markup of a flowing EPUB or HTML body, with the files that markup
 * refers to and the navigation entries. reading_order decides which stories and graphics are
 * written and in what sequence; body_html walks that list for the navigation and again for the
 * markup, naming sections by their position in it so that the two agree. Groups are flattened
 * first, so later steps see single items. Graphics pass through body_register, which fills the
 * registry. The warning functions use the same order and the same test for usable bytes as the
 * markup.
 */
#include "epub/body.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/utf8.hpp"
#include "doc/document/document.hpp"
#include "doc/story/anchored.hpp"
#include "doc/text/endnote_story.hpp"
#include "doc/text/story_order.hpp"
#include "epub/links.hpp"
#include "epub/names.hpp"
#include "epub/story.hpp"

namespace velmora_epub {
namespace {

using velmora_doc::Document;
using velmora_doc::item::Item;

// An item of a spread with the transform from its parent to the spread.
struct BodyVisit {
    // A plain pointer into the flattened list: that list, or the holder made for a single item,
    // must outlive the visits.
    const Item* item;
    velmora_geom::Affine parent;
};

// Every item of the list, each followed depth-first by its group members.
void body_flatten_into(std::span<const base::Shared<Item>> items, std::vector<BodyVisit>& out) {
    // An explicit stack instead of recursion: a level holds a list and the transform from its
    // coordinates to the spread, and positions holds how far that level has been read. Both grow
    // and shrink together.
    std::vector<std::pair<std::span<const base::Shared<Item>>, velmora_geom::Affine>> stack;
    std::vector<std::size_t> positions;
    stack.emplace_back(items, velmora_geom::Affine::identity());
    positions.push_back(0);
    while (!stack.empty()) {
        auto& [list, parent] = stack.back();
        std::size_t& pos = positions.back();
        if (pos >= list.size()) {
            stack.pop_back();
            positions.pop_back();
            continue;
        }
        const Item& item = *list[pos++];
        out.push_back({&item, parent});
        // A group is opened while at most kMaxGroupDepth lists are open. A deeper group is still
        // visited itself, but its members are not.
        if (const auto* group = item.group(); group != nullptr && stack.size() <= velmora_doc::item::kMaxGroupDepth) {
            // Computed before the push, because list and parent refer into the stack and growing
            // it may move its entries.
            const velmora_geom::Affine inner = parent * item.xf;
            stack.emplace_back(std::span<const base::Shared<Item>>(group->items), inner);
            positions.push_back(0);
        }
    }
}

std::vector<BodyVisit> body_flatten(std::span<const base::Shared<Item>> items) {
    std::vector<BodyVisit> out;
    body_flatten_into(items, out);
    return out;
}

// The list is stored in chunks; they are flattened one after another into one vector, so the
// result reads as a single list.
std::vector<BodyVisit> body_flatten(const velmora_doc::page::ItemList& items) {
    std::vector<BodyVisit> out;
    for (const auto& chunk : items.spans()) body_flatten_into(chunk, out);
    return out;
}

// Turns a coordinate into a sort key in tenths of a unit, so that frames almost level count as
// level: 12.34 and 12.38 both give 123, and the next key decides.
std::int64_t body_key(double v) {
    const double scaled = v * 10.0;
    // NaN has no order and would upset the sort, and casting it or a value outside the 64-bit
    // range is undefined. The limits below lie a little inside 2^63, about 9.22e18, so what
    // reaches the cast fits.
    if (std::isnan(scaled)) return 0;
    if (scaled >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

// The page index within a spread of an item whose centre lies at x.
std::size_t body_page_in_spread(const velmora_doc::page::Spread& spread, double x) {
    if (spread.pages.empty()) return 0;
    for (std::size_t i = 0; i < spread.pages.size(); ++i) {
        const auto& page = spread.pages[i];
        // The right edge belongs to the next page: with pages at 0 and 100, each 100 wide, a
        // centre at 100 gives the second one. Where pages overlap, the first in the list wins.
        if (x >= page.x && x < page.x + page.width) return i;
    }
    // No page covers x. The pages need not be listed from left to right, so the outermost two are
    // searched for: a centre left of the leftmost gives that page, and anything else, a gap
    // between pages included, gives the rightmost.
    std::size_t lowest = 0;
    std::size_t highest = 0;
    for (std::size_t i = 1; i < spread.pages.size(); ++i) {
        if (spread.pages[i].x < spread.pages[lowest].x) lowest = i;
        if (spread.pages[i].x > spread.pages[highest].x) highest = i;
    }
    return x < spread.pages[lowest].x ? lowest : highest;
}

const velmora_doc::item::Graphic* body_graphic(const Item& item) {
    return std::get_if<velmora_doc::item::Graphic>(&item.content);
}

// Null when the item is no graphic, when its asset has no record, or when the asset's bytes are
// empty. The markup and both image warnings rely on this one test, so they agree on what is left
// out.
const velmora_doc::Asset* body_asset(const Document& doc, const Item& item) {
    const auto* graphic = body_graphic(item);
    if (graphic == nullptr) return nullptr;
    const base::Shared<velmora_doc::Asset>* found = doc.assets.find(graphic->asset);
    if (found == nullptr || (*found)->bytes->empty()) return nullptr;
    return &**found;
}

// The first line of a text, marker characters left out, cut to 80
// characters and trimmed.
std::string body_entry_text(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    std::string out;
    std::size_t kept = 0;
    std::size_t at = 0;
    // kept counts decoded characters, not bytes, so a multi-byte character is not cut in half, and
    // a skipped marker takes nothing from the 80. decode moves at forward, which is why start is
    // remembered for copying the original bytes.
    while (at < text.size() && kept < 80) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        if (c >= 0xE000 && c <= 0xE0FF) continue;
        out.append(text.substr(start, at - start));
        ++kept;
    }
    return std::string(base::utf8::trim_white_space(out));
}

std::span<const std::uint8_t> body_bytes(const velmora_doc::Asset& asset) {
    return std::span<const std::uint8_t>(asset.bytes->data(), asset.bytes->size());
}

// A path already registered keeps its first entry, so a graphic placed ten times is stored once.
// href is asked each time all the same, because every place in the markup needs its answer.
std::string body_register(AssetRegistry& registry, const HrefFunction& href, std::string_view folder,
                          const velmora_doc::Asset& asset, const std::string& mime) {
    const std::string path = asset_path(folder, asset, mime);
    const auto bytes = body_bytes(asset);
    if (!registry.contains(path)) registry.emplace(path, RegisteredFile{mime, asset.bytes});
    return href(path, mime, bytes);
}

}  // namespace

// Works in one of two ways. If at least one article is marked for export, the articles alone
// decide, in their own order. Otherwise the layout decides: page, then top, then left. Either way
// a story comes once, and pages is filled in step with the result.
std::vector<Block> reading_order(const Document& doc, std::vector<std::uint64_t>* pages) {
    std::vector<Block> out;
    std::set<velmora_doc::ids::StoryId> given;
    const bool by_articles =
        std::ranges::any_of(*doc.articles, [](const velmora_doc::Article& a) { return a.export_; });
    if (by_articles) {
        // The article item each block comes from, for its page.
        std::vector<velmora_doc::ids::ItemId> from;
        for (const velmora_doc::Article& article : *doc.articles) {
            if (!article.export_) continue;
            for (const velmora_doc::ids::ItemId id : article.items) {
                const Item* item = doc.item(id);
                if (item == nullptr) continue;
                // Wrapped so that a single item can go through body_flatten as a list of one; the
                // visits point into the holder, which therefore has to live through the loop.
                const base::Shared<Item> holder(*item);
                for (const BodyVisit& v : body_flatten(std::span(&holder, 1))) {
                    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&v.item->content)) {
                        // The first article item that shows a story places it, whichever of the
                        // story's frames that is. Graphics are not checked this way, so one listed
                        // in two articles comes twice.
                        if (!given.insert(frame->story).second) continue;
                        out.push_back(StoryBlock{frame->story});
                    } else if (body_graphic(*v.item) != nullptr) {
                        out.push_back(GraphicBlock{v.item->id});
                    } else {
                        continue;
                    }
                    // One entry for each block pushed, so from and out keep the same length.
                    // Members of a group all take the group's id.
                    from.push_back(id);
                }
            }
        }
        if (pages != nullptr) {
            for (const auto& page : velmora_doc::notes::pages_of_items(doc, from)) {
                // An item on no page gets the largest value instead of being skipped, which would
                // shift the pages of the blocks after it.
                pages->push_back(page.value_or(std::numeric_limits<std::uint64_t>::max()));
            }
        }
        return out;
    }
    struct Keyed {
        std::uint64_t page;
        std::int64_t top;
        std::int64_t left;
        Block block;
    };
    std::vector<Keyed> keyed;
    std::uint64_t pages_before = 0;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        const velmora_doc::page::Spread& spread = *doc.spreads[s];
        for (const BodyVisit& v : body_flatten(spread.items)) {
            const Item& item = *v.item;
            if (item.hidden) continue;
            // A group member's bounds are in the group's coordinates; the parent transform brings
            // them to the spread, where they can be compared with the pages and with other items.
            const velmora_geom::Rect bounds = v.parent.transform_rect_bbox(item.bounds());
            // Pages are counted through the spreads: after a spread of one page, the second page
            // of the next spread is 1 + 1 = 2.
            const std::uint64_t page = pages_before + body_page_in_spread(spread, (bounds.x0 + bounds.x1) / 2.0);
            std::optional<Block> block;
            if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
                const velmora_doc::story::Story* story = doc.story(frame->story);
                // A story is placed where its first frame lies, and the other frames of its thread
                // are passed over.
                if (story == nullptr || story->frames.empty() || story->frames.front() != item.id) continue;
                if (given.contains(frame->story)) continue;
                if (base::utf8::trim_white_space(story->text.str()).empty()) continue;
                given.insert(frame->story);
                block = StoryBlock{frame->story};
            } else if (body_graphic(item) != nullptr) {
                block = GraphicBlock{item.id};
            }
            if (block) keyed.push_back({page, body_key(bounds.y0), body_key(bounds.x0), *block});
        }
        pages_before += spread.pages.size();
    }
    // Stable, so that blocks with equal keys stay in the order the spreads list them. On one page
    // a block at top 123, left 900 comes before one at top 450, left 100.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.page, a.top, a.left) < std::tie(b.page, b.top, b.left);
    });
    for (Keyed& k : keyed) {
        out.push_back(k.block);
        if (pages != nullptr) pages->push_back(k.page);
    }
    return out;
}

// The media type decides the element: video and audio types get theirs, with the file under media,
// and any other type becomes an img with its file under images. Without usable bytes nothing is
// registered.
std::optional<std::pair<std::string, bool>> graphic_html(const Document& doc, const Item& item,
                                                         AssetRegistry& registry, const HrefFunction& href) {
    const velmora_doc::Asset* asset = body_asset(doc, item);
    if (asset == nullptr) return std::nullopt;
    const std::string mime = safe_mime(asset->mime);
    const bool video = mime.starts_with("video/");
    const bool audio = mime.starts_with("audio/");
    if (!video && !audio) {
        const std::string source = body_register(registry, href, "images", *asset, mime);
        return std::pair{fmt::format("<img src=\"{}\" alt=\"{}\"/>", escape_markup(source, true, false),
                                     escape_markup(item.alt_text, true, false)),
                         false};
    }
    const std::string source = body_register(registry, href, "media", *asset, mime);
    std::string attributes;
    if (item.media) {
        // Written with a value because EPUB content is XHTML, where an attribute without one is
        // not well formed.
        if (item.media->controls) attributes += " controls=\"controls\"";
        if (item.media->play_on_page_load) attributes += " autoplay=\"autoplay\"";
        if (item.media->loop) attributes += " loop=\"loop\"";
        if (item.media->poster) {
            const base::Shared<velmora_doc::Asset>* found = doc.assets.find(*item.media->poster);
            if (found != nullptr) {
                const velmora_doc::Asset* poster = &**found;
                const std::string poster_source =
                    body_register(registry, href, "images", *poster, safe_mime(poster->mime));
                if (video) attributes += fmt::format(" poster=\"{}\"", escape_markup(poster_source, true, false));
            }
        }
    }
    const std::string_view kind = video ? "video" : "audio";
    // The asset's name between the tags is the fallback shown by readers that do not know the
    // element.
    return std::pair{fmt::format("<{} src=\"{}\"{}>{}</{}>", kind, escape_markup(source, true, false), attributes,
                                 escape_markup(asset->name, false, false), kind),
                     true};
}

// The order of work matters: the reading order comes first, links are resolved from it, then
// follow the navigation, the note numbers, the blocks and last the endnotes. Files are registered
// while graphics are written, so body.assets is complete only at the end.
Body body_html(const Document& doc, const HrefFunction& href, bool epub, std::string lead) {
    Body body;
    body.markup = std::move(lead);
    std::vector<std::uint64_t> pages;
    const std::vector<Block> order = reading_order(doc, &pages);
    const BookLinks links = book_links(doc, order, pages);
    StoryWriter writer(doc, epub);
    // The writer holds a pointer, so links has to live as long as the writer is in use.
    writer.links = &links;
    // A linked graphic's markup inside its link.
    const auto linked = [&](const Item& item, std::string markup) {
        const auto found = links.items.find(item.id);
        if (found == links.items.end()) return markup;
        return fmt::format("<a href=\"{}\">{}</a>", escape_markup(found->second, true, false), markup);
    };
    const velmora_doc::styles::Styles& styles = *doc.styles;

    // Navigation entries: headings when there are any, else first lines.
    std::vector<NavEntry> firsts;
    // Both lists are gathered in one pass and one is chosen afterwards: a single heading anywhere
    // is enough to drop all the first lines.
    std::vector<NavEntry> headings;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const auto* block = std::get_if<StoryBlock>(&order[n]);
        if (block == nullptr) continue;
        // The endnote story gets no section below, so an entry for it would lead nowhere.
        if (doc.endnote_story && *doc.endnote_story == block->story) continue;
        const velmora_doc::story::Story* story = doc.story(block->story);
        if (story == nullptr) continue;
        const std::string text = story->text.str();
        if (std::string first = body_entry_text(text); !first.empty()) {
            // n is the position in order, graphics counted too, and the section below is named
            // from the same n. With a graphic first and a story second, the story is s1 in both
            // places.
            firsts.push_back({fmt::format("s{}", n), std::move(first), 1});
        }
        const auto ranges = story->para_ranges();
        const std::size_t count = std::min(ranges.size(), story->paras.size());
        for (std::size_t i = 0; i < count; ++i) {
            // Needs the writer's class map, which is why the writer is made before the navigation.
            const auto element =
                export_mapping(styles, story->paras[i]->style, StyleKind::Paragraph, writer.para_class_map).first;
            if (element != "h1" && element != "h2" && element != "h3") continue;
            std::string entry =
                body_entry_text(std::string_view(text).substr(ranges[i].first, ranges[i].second - ranges[i].first));
            if (entry.empty()) continue;
            // The level is the digit of the element: h2 gives '2' - '0' = 2. The check above lets
            // only h1 to h3 through.
            headings.push_back({fmt::format("s{}-p{}", n, i), std::move(entry),
                                static_cast<std::uint8_t>(element[1] - '0')});
        }
    }
    body.nav = headings.empty() ? std::move(firsts) : std::move(headings);

    // Handed to the writer for objects anchored in a story. A group gives the markup of its
    // graphics one after another; other members add nothing. Files go into the same body.assets as
    // those of the blocks.
    const AnchoredMarkup anchored = [&](const velmora_doc::anchored::AnchoredObject& object) {
        std::string markup;
        const base::Shared<Item> holder(object.item);
        for (const BodyVisit& v : body_flatten(std::span(&holder, 1))) {
            if (auto g = graphic_html(doc, *v.item, body.assets, href)) markup += linked(*v.item, std::move(g->first));
        }
        if (const auto* above = std::get_if<velmora_doc::anchored::AboveLine>(&object.position);
            above != nullptr && !markup.empty()) {
            using A = velmora_doc::anchored::AnchorAlign;
            const std::string_view align =
                above->align == A::Center ? "center" : (above->align == A::Right ? "right" : "left");
            // A span shown as a block, since a div or figure may not stand inside a paragraph.
            markup = fmt::format("<span class=\"anchored\" style=\"display:block;text-align:{}\">{}</span>", align,
                                 markup);
        }
        return markup;
    };

    // The endnotes before each story's own, and its first footnote number,
    // found once for all the stories: a catalogue has thousands.
    std::unordered_map<velmora_doc::ids::StoryId, std::uint64_t> endnotes_before;
    // A story without endnotes of its own starts after all of them.
    std::uint64_t endnotes_after = doc.endnote_options->start_at;
    // With a start of 1 and stories holding 3 and 2 notes, the stories start at 1 and 4, and
    // endnotes_after ends at 6.
    for (const velmora_doc::story::Story* s : velmora_doc::endnotes::endnote_order(doc)) {
        endnotes_before.try_emplace(s->id, endnotes_after);
        endnotes_after += s->endnotes.size();
    }
    const std::unordered_map<velmora_doc::ids::StoryId, std::uint32_t> footnote_starts =
        velmora_doc::notes::footnote_starts(doc);
    // The markup is about as long as the text and half again: room for it
    // up front spares copying it as it grows (room never written costs
    // nothing).
    std::size_t text_bytes = 0;
    for (const Block& block : order) {
        if (const auto* held = std::get_if<StoryBlock>(&block)) {
            if (const velmora_doc::story::Story* story = doc.story(held->story)) text_bytes += story->text.size();
        }
    }
    // For 100,000 bytes of text this asks for 154,096 beyond the lead. It is no limit: longer
    // markup still grows.
    body.markup.reserve(body.markup.size() + text_bytes + text_bytes / 2 + 4096);
    for (std::size_t n = 0; n < order.size(); ++n) {
        // A program asked to end stops between blocks; the callers report the stop.
        if (base::cancel::ending()) break;
        base::progress::report(n, order.size());
        if (const auto* graphic = std::get_if<GraphicBlock>(&order[n])) {
            const Item* item = doc.item(graphic->item);
            if (item == nullptr) continue;
            auto markup = graphic_html(doc, *item, body.assets, href);
            if (!markup) continue;
            markup->first = linked(*item, std::move(markup->first));
            if (markup->second) {
                body.markup += fmt::format("<figure>{}</figure>\n", markup->first);
                continue;
            }
            std::string style;
            const auto& options = item->export_options;
            // Only these three words go into the style; any other value leaves the figure without
            // alignment.
            if (options.align == "left" || options.align == "right" || options.align == "center") {
                style += fmt::format("text-align:{};", options.align);
            }
            // Both the older and the newer property are written, since a reading system may know
            // just one.
            if (options.page_break_before) style += "page-break-before:always;break-before:page;";
            const std::string attribute =
                style.empty() ? std::string() : fmt::format(" style=\"{}\"", escape_markup(style, true, false));
            body.markup += fmt::format("<figure{}>{}</figure>\n", attribute, markup->first);
            continue;
        }
        const velmora_doc::ids::StoryId id = std::get<StoryBlock>(order[n]).story;
        if (doc.endnote_story && *doc.endnote_story == id) continue;
        const std::string section = fmt::format("s{}", n);
        body.markup += fmt::format("<section id=\"{}\">\n", section);
        if (const velmora_doc::story::Story* story = doc.story(id)) {
            const auto first_footnote = footnote_starts.find(id);
            // Both counters are set for each story, because one writer serves them all and the
            // numbers must not depend on what it wrote before.
            writer.next_footnote = first_footnote != footnote_starts.end() ? first_footnote->second
                                                                           : velmora_doc::notes::footnote_start(doc, id);
            const auto first_endnote = endnotes_before.find(id);
            const std::uint64_t before = first_endnote != endnotes_before.end() ? first_endnote->second : endnotes_after;
            // Limited to the largest 32-bit value, as a plain cast would wrap round to a small
            // number.
            writer.next_endnote = static_cast<std::uint32_t>(std::min<std::uint64_t>(before, 0xFFFFFFFFu));
            writer.paragraphs(*story, 0, std::string(), epub ? std::optional<std::string>(section) : std::nullopt,
                              anchored, body.markup);
        }
        body.markup += "</section>\n";
    }
    // Asked for after the loop, when the stories have passed through the writer. Without a heading
    // the navigation gets no entry.
    auto [endnotes, heading] = writer.endnotes_section();
    body.markup += endnotes;
    if (heading) body.nav.push_back({"endnotes", std::move(*heading), 1});
    return body;
}

// Passes over what is not written as an img: assets without bytes, which missing_images reports,
// and video and audio. Alternative text of white space alone counts as missing, and an asset used
// by two graphics is named twice.
std::vector<std::string> images_without_alt(const Document& doc) {
    std::vector<std::string> out;
    for (const Block& block : reading_order(doc)) {
        const auto* graphic = std::get_if<GraphicBlock>(&block);
        if (graphic == nullptr) continue;
        const Item* item = doc.item(graphic->item);
        if (item == nullptr) continue;
        const velmora_doc::Asset* asset = body_asset(doc, *item);
        if (asset == nullptr) continue;
        const std::string mime = safe_mime(asset->mime);
        if (mime.starts_with("video/") || mime.starts_with("audio/")) continue;
        if (!base::utf8::trim_white_space(item->alt_text).empty()) continue;
        out.push_back(asset->name);
    }
    return out;
}

// Two cases are told apart: without an asset record only the item's id can name the image, while a
// record with empty bytes still gives its name and, if it has one, its link.
std::vector<std::string> missing_images(const Document& doc) {
    std::vector<std::string> out;
    const auto note = [&](const Item& item) {
        const auto* graphic = body_graphic(item);
        if (graphic == nullptr || body_asset(doc, item) != nullptr) return;
        const base::Shared<velmora_doc::Asset>* found = doc.assets.find(graphic->asset);
        if (found == nullptr) {
            out.push_back(fmt::format("the image of item {} is missing and was left out", item.id));
            return;
        }
        const velmora_doc::Asset& asset = **found;
        out.push_back(fmt::format("image `{}` is missing{} and was left out", asset.name,
                                  asset.link ? fmt::format(" ({})", *asset.link) : std::string()));
    };
    for (const Block& block : reading_order(doc)) {
        if (const auto* graphic = std::get_if<GraphicBlock>(&block)) {
            if (const Item* item = doc.item(graphic->item)) note(*item);
            continue;
        }
        const velmora_doc::story::Story* story = doc.story(std::get<StoryBlock>(block).story);
        if (story == nullptr) continue;
        // Anchored graphics are no blocks of their own, so they are reached through the story's
        // objects and flattened as body_html does.
        for (const auto& object : story->objects) {
            const base::Shared<Item> holder(object->item);
            for (const BodyVisit& v : body_flatten(std::span(&holder, 1))) note(*v.item);
        }
    }
    return out;
}

std::string parent_spread_name(const velmora_doc::page::Spread* parent) {
    return parent != nullptr && parent->parent ? fmt::format("{}-{}", parent->parent->prefix, parent->parent->name)
                                               : std::string("page");
}

// The place alone counts here, not the bytes, so an image whose file is empty is listed too.
std::vector<std::string> parent_page_images(const Document& doc) {
    std::vector<std::string> out;
    for (const auto& parent : doc.parents) {
        for (const BodyVisit& v : body_flatten(parent->items)) {
            const auto* graphic = body_graphic(*v.item);
            if (graphic == nullptr || v.item->hidden) continue;
            const base::Shared<velmora_doc::Asset>* found = doc.assets.find(graphic->asset);
            const std::string what =
                found ? fmt::format("image `{}`", (*found)->name) : fmt::format("the image of item {}", v.item->id);
            out.push_back(fmt::format("{} on parent {} is left out: parent pages are not exported", what,
                                      parent_spread_name(&*parent)));
        }
    }
    return out;
}

// The result is built in out while text still views the unchanged chapter. If c2.xhtml holds the
// id s2, a link to #s2 in another file becomes c2.xhtml#s2.
void link_across_chapters(std::string& chapter, std::string_view file, const ChapterAnchors& anchors) {
    constexpr std::string_view kHref = "href=\"#";
    const std::string_view text = chapter;
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = text.find(kHref); found != std::string_view::npos; found = text.find(kHref, found + 1)) {
        const std::size_t id_start = found + kHref.size();
        // Without a closing quote find gives npos, and the id runs to the end of the text.
        const std::size_t id_end = std::min(text.find('"', id_start), text.size());
        const auto it = anchors.find(text.substr(id_start, id_end - id_start));
        // Unknown ids and ids of this same file stay plain fragments. Nothing is copied yet: the
        // stretch since at is taken over with the next change or at the end.
        if (it == anchors.end() || it->second == file) continue;
        if (out.empty()) out.reserve(text.size() + 256);
        out.append(text.substr(at, found - at));
        out += fmt::format("href=\"{}#", it->second);
        at = id_start;
    }
    // at moves only on a change, and then to at least 7, the length of the searched text, so 0
    // means that the chapter can stay as it is.
    if (at == 0) return;
    out.append(text.substr(at));
    chapter = std::move(out);
}

}  // namespace velmora_epub
