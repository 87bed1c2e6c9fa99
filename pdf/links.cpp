/*
 * Turns a document's hyperlinks, buttons, cross-references and bookmarks into link annotations and
 * outline entries for the exported sheets. Sources are located as rectangles on a spread, through
 * the composed text where needed, then clipped and moved to the sheet's PDF coordinates. Page
 * targets become the index of the first sheet that shows the page's centre, and a link to a page
 * without one is left out. The work can run by scanning everything for a sheet or through an index
 * built once by `index_sheets`; both ways share the same code and differ in how candidates are
 * found.
 */
#include "pdf/links.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <ranges>

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "doc/document/link_urls.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "base/utf8.hpp"

namespace velmora_pdf::links {

namespace {

using velmora_geom::Rect;
using export_::Sheet;

// A spread rectangle on a sheet: clipped to what the sheet shows, moved to
// the sheet's origin and turned into PDF page coordinates (y upwards from the
// bottom edge); none when nothing of it is left.
std::optional<tovel_pdf::Rect> on_sheet(const Rect& r, const Sheet& sheet) {
    // The bleed box decides what is shown, while the media box below gives the origin and the
    // height to flip by.
    const Rect& v = sheet.bleed;
    const Rect clipped{std::max(r.x0, v.x0), std::max(r.y0, v.y0), std::min(r.x1, v.x1), std::min(r.y1, v.y1)};
    // Written as negated comparisons so that NaN sizes fail along with empty and inverted ones.
    if (!(clipped.width() > 0.0) || !(clipped.height() > 0.0)) return std::nullopt;
    const double height = sheet.media.height();
    // The y axis flips, so the lower PDF edge comes from the larger spread y. On media 800 high
    // starting at 0, a rectangle from y 100 to 150 becomes 650 to 700.
    const tovel_pdf::Rect out{static_cast<float>(clipped.x0 - sheet.media.x0),
                              static_cast<float>(height - (clipped.y1 - sheet.media.y0)),
                              static_cast<float>(clipped.x1 - sheet.media.x0),
                              static_cast<float>(height - (clipped.y0 - sheet.media.y0))};
    if (!std::isfinite(out.x0) || !std::isfinite(out.y0) || !std::isfinite(out.x1) || !std::isfinite(out.y1)) {
        return std::nullopt;
    }
    // Tested again after narrowing to float: a very thin rectangle can lose its width or height in
    // the rounding.
    if (!(out.x1 > out.x0) || !(out.y1 > out.y0)) return std::nullopt;
    return out;
}

// An address as a link's URI action holds it: bytes outside printable ASCII,
// and the few ASCII characters a URI never holds as they are, percent-encoded
// (UTF-8 text becomes its escaped bytes); a '%' already there stays.
std::string uri_encoded(std::string_view address) {
    static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
        // and print wrongly.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || kUnsafe.find(c) != std::string_view::npos) {
            // A space becomes %20, and "é", two bytes in UTF-8, becomes %C3%A9. Since '%' is not
            // in the list, an address that is already escaped is not escaped twice.
            out += fmt::format("%{:02X}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

// An item on a regular spread: the spread's index and the transform of the
// groups around it.
std::optional<std::pair<std::size_t, velmora_geom::Affine>> regular_place(const velmora_doc::Document& doc,
                                                                           velmora_doc::ids::ItemId id) {
    const std::optional<velmora_doc::edit::ItemLoc> loc = doc.find(id);
    // An id that is not found and an item on a parent spread both give none, so hyperlinks from
    // either get no rectangle.
    if (!loc || loc->spread.is_parent()) return std::nullopt;
    return std::pair{static_cast<std::size_t>(loc->spread.position()), doc.parent_xf(*loc)};
}

// The sheet that shows a page first, as sheet_of_page finds it.
using SheetOf = std::function<std::optional<std::size_t>(std::uint64_t)>;

// Walks the items and, through groups, their children, adding a link for each visible button whose
// action leads somewhere. `xf` maps the space the items are placed in to the spread; `current` is
// the page that previous and next count from, and without it those two give no link.
void link_buttons(const velmora_doc::Document& doc, const SheetOf& sheet_of, const Sheet& sheet,
                  std::span<const base::Shared<velmora_doc::item::Item>> items, const velmora_geom::Affine& xf,
                  std::optional<std::uint64_t> current, std::vector<tovel_pdf::LinkAnnotation>& out, std::size_t depth) {
    // Stops runaway nesting; groups deeper than this add no links.
    if (depth > 64) return;
    for (const base::Shared<velmora_doc::item::Item>& shared : items) {
        const velmora_doc::item::Item& it = *shared;
        if (it.button && !it.hidden) {
            std::optional<std::variant<std::string, std::uint64_t>> target;
            const std::uint64_t pages = doc.page_count();
            // An action of a type not listed here leaves `target` empty, and the button gets no
            // annotation.
            std::visit(
                [&](const auto& action) {
                    using A = std::decay_t<decltype(action)>;
                    if constexpr (std::is_same_v<A, velmora_doc::item::GoToUrl>) {
                        target = action.url;
                    } else if constexpr (std::is_same_v<A, velmora_doc::item::GoToPage>) {
                        target = action.page;
                    } else if constexpr (std::is_same_v<A, velmora_doc::item::GoToFirstPage>) {
                        target = std::uint64_t{0};
                    } else if constexpr (std::is_same_v<A, velmora_doc::item::GoToPreviousPage>) {
                        if (current && *current > 0) target = *current - 1;
                    } else if constexpr (std::is_same_v<A, velmora_doc::item::GoToNextPage>) {
                        // Pages count from 0: in a document of 10, page 9 has no next page, and
                        // the last page is 9.
                        if (current && *current + 1 < pages) target = *current + 1;
                    } else if constexpr (std::is_same_v<A, velmora_doc::item::GoToLastPage>) {
                        if (pages > 0) target = pages - 1;
                    }
                },
                *it.button);
            if (target) {
                // The path is in the item's own space, so the item's transform applies first and
                // that of its groups after it.
                if (auto rect = on_sheet((xf * it.xf).transform_rect_bbox(it.path.bounds().value_or(Rect{})), sheet)) {
                    tovel_pdf::LinkAnnotation link{*rect, {}, it.name};
                    if (const std::string* url = std::get_if<std::string>(&*target)) {
                        link.target = uri_encoded(*url);
                        out.push_back(std::move(link));
                    } else if (auto to = sheet_of(std::get<std::uint64_t>(*target))) {
                        // A page target is stored as a sheet number, which can differ from the
                        // page number when pages are left out or share a sheet.
                        link.target = static_cast<std::uint32_t>(*to);
                        out.push_back(std::move(link));
                    }
                }
            }
        }
        if (it.shape == velmora_doc::item::Shape::Group) {
            // The children are placed relative to the group, so its transform joins the chain for
            // them.
            link_buttons(doc, sheet_of, sheet, it.shown_children(), xf * it.xf, current, out, depth + 1);
        }
    }
}

}  // namespace

namespace {

// The first of `candidates` (sheet indexes, ascending) showing the centre of a page.
template <class Candidates>
std::optional<std::size_t> first_sheet_showing(const velmora_doc::Document& doc, std::span<const Sheet> sheets,
                                               std::uint64_t page, const Candidates& candidates) {
    // `candidates` gets the page's spread and returns the sheet indexes to try. That is the one
    // difference between the two `sheet_of_page` overloads.
    const auto located = doc.locate_page(page);
    if (!located) return std::nullopt;
    const velmora_doc::page::Page& p = doc.spreads[located->first]->pages[located->second];
    // Testing the centre keeps a sheet that shows just an edge of the page from being taken. A
    // page from x 600 to 1200 has its centre at 900, so a trim box from 0 to 600 fails.
    const double centre = p.x + p.width / 2.0;
    for (const std::size_t i : candidates(located->first)) {
        // The spread must match as well: x positions count within a spread, so a sheet of another
        // spread could fit by chance.
        if (sheets[i].spread == located->first && sheets[i].trim.x0 <= centre && centre <= sheets[i].trim.x1) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> sheet_of_page(const velmora_doc::Document& doc, std::span<const Sheet> sheets,
                                         std::uint64_t page) {
    // Tries every sheet for each lookup; the overload with an index looks only at those of the
    // page's spread.
    return first_sheet_showing(doc, sheets, page, [&](std::size_t) {
        return std::views::iota(std::size_t{0}, sheets.size());
    });
}

std::optional<std::size_t> sheet_of_page(const velmora_doc::Document& doc, std::span<const Sheet> sheets,
                                         std::uint64_t page, const SheetIndex& index) {
    // Static because the lambda below returns a reference, which would dangle with a local vector.
    static const std::vector<std::size_t> kNone;
    return first_sheet_showing(doc, sheets, page, [&](std::size_t spread) -> const std::vector<std::size_t>& {
        const auto found = index.sheets.find(spread);
        return found == index.sheets.end() ? kNone : found->second;
    });
}

namespace {

// A frame of a composed story on one regular spread, with the transform from
// its text to the spread.
struct FrameOnSpread {
    // Points into the composed story it was taken from, so that story must be kept alive while
    // this is in use.
    const velmora_compose::FrameText* frame = nullptr;
    velmora_geom::Affine xf;
};

// The story's frames on the spread, looked up among that spread's items only.
std::vector<FrameOnSpread> frames_on_spread(const velmora_doc::Document& doc, const velmora_compose::ComposedStory& composed,
                                            std::size_t spread) {
    std::vector<FrameOnSpread> out;
    if (spread >= doc.spreads.size()) return out;
    const auto& items = doc.spreads[spread]->items;
    for (const velmora_compose::FrameText& frame : composed.frames) {
        std::vector<std::size_t> path;
        // Frames on other spreads are passed over here; a story can run across many.
        if (!velmora_doc::edit::find_in(items, frame.item, path)) continue;
        const velmora_doc::item::Item* it =
            velmora_doc::page::item_on_path(*doc.spreads[spread], std::span<const std::size_t>(path));
        if (it == nullptr) continue;
        // The path is moved away here, after its last use in the lookup above.
        const velmora_doc::edit::ItemLoc loc{velmora_doc::edit::SpreadRef::doc(spread), std::move(path)};
        // Read from right to left: text to the frame's surroundings, then out through the groups
        // to the spread.
        out.push_back({&frame, doc.parent_xf(loc) * doc.text_xf(*it)});
    }
    return out;
}

// The frames of the note or cell text that `steps` lead to from a frame's
// text, each with its transform to the spread; deeper steps are followed in
// the nested text's own composition.
void nested_frames(const FrameOnSpread& on, std::span<const velmora_doc::hyperlink::StoryStep> steps,
                   std::vector<FrameOnSpread>& out) {
    // No steps left: this frame holds the text that was asked for.
    if (steps.empty()) {
        out.push_back(on);
        return;
    }
    const auto into = [&](const velmora_compose::ComposedStory& inner, velmora_geom::Point origin) {
        if (inner.frames.empty()) return;
        // The origin shifts the nested text within the outer frame, so the outer transform applies
        // after it. One step is used up per level, which ends the recursion.
        nested_frames({&inner.frames.front(), on.xf * velmora_geom::Affine::translate(origin)}, steps.subspan(1), out);
    };
    if (const auto* note = std::get_if<velmora_doc::hyperlink::NoteStep>(&steps.front())) {
        for (const velmora_compose::PlacedNote& placed : on.frame->notes) {
            // The same note id is matched in each frame separately, and a note placed without
            // composed text is passed over.
            if (placed.note == note->id && placed.text) into(*placed.text, placed.origin);
        }
        return;
    }
    const auto& cell = std::get<velmora_doc::hyperlink::CellStep>(steps.front());
    for (const velmora_compose::table::TableFrag& table : on.frame->tables) {
        // Each piece of the table in this frame is searched, so a cell set in more than one of
        // them yields a frame from each.
        if (table.table != cell.table) continue;
        for (const velmora_compose::table::PlacedCell& placed : table.cells) {
            if (placed.row == cell.row && placed.column == cell.col && placed.story && !placed.graphic) {
                into(*placed.story, placed.text_origin);
            }
        }
    }
}

// The spread rectangles of the glyphs of [start, end) in those frames, line by line.
void text_rects(std::span<const FrameOnSpread> frames, std::size_t start, std::size_t end, std::vector<Rect>& out) {
    for (const FrameOnSpread& on : frames) {
        for (const velmora_compose::Line& line : on.frame->lines) {
            // A line may end where a cluster it sets begins (a cross-reference's text broken over lines).
            if (!(line.start < end && start <= line.end)) continue;
            // Stays empty until a glyph in the range is found, so a line that merely touches the
            // range gives no rectangle.
            std::optional<double> x0;
            double x1 = 0.0;
            for (const velmora_compose::PlacedGlyph& g : line.glyphs) {
                // Every glyph of a cluster in the range counts: a cross-reference's whole text is one cluster.
                if (g.cluster < start || g.cluster >= end) continue;
                // Minimum and maximum rather than first and last glyph, so the result doesn't
                // depend on the glyphs' order in the line, as in right-to-left text.
                x0 = std::min(x0.value_or(g.x), g.x);
                x1 = std::max(x1, g.x + g.advance);
            }
            if (!x0) continue;
            // One rectangle a line, from ascent to descent: a baseline at 100 with ascent 9 and
            // descent 3 gives y 91 to 103. Rotated text gets the box around it.
            out.push_back(on.xf.transform_rect_bbox(Rect{*x0, line.baseline - line.ascent, x1, line.baseline + line.descent}));
        }
    }
}

}  // namespace

// The areas on one spread that a hyperlink starts from: the item's box, or a rectangle for each
// line of the linked text. Text inside notes or table cells is reached by following `in` from the
// outer frames. A source that has no place on this spread gives an empty list.
std::vector<Rect> source_rects(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache,
                               const velmora_doc::HyperlinkSource& source, std::size_t spread) {
    std::vector<Rect> out;
    if (const auto* item = std::get_if<velmora_doc::hyperlink::ItemSource>(&source)) {
        const auto place = regular_place(doc, item->id);
        const velmora_doc::item::Item* it = doc.item(item->id);
        if (place && it != nullptr && place->first == spread) {
            out.push_back(place->second.transform_rect_bbox(it->bounds()));
        }
        return out;
    }
    const auto& text = std::get<velmora_doc::hyperlink::TextSource>(source);
    // Held until the function returns, because the frames below point into it.
    const auto composed = cache.get(doc, text.story, std::nullopt);
    if (!composed) return out;
    std::vector<FrameOnSpread> frames = frames_on_spread(doc, *composed, spread);
    if (!text.in.empty()) {
        std::vector<FrameOnSpread> inner;
        for (const FrameOnSpread& on : frames) nested_frames(on, text.in, inner);
        // The inner frames replace the outer ones: with steps given, `start` and `end` count in
        // the nested text and would pick unrelated glyphs in the outer one.
        frames = std::move(inner);
    }
    text_rects(frames, text.start, text.end, out);
    return out;
}

// The list points at the document's own stories, so it is valid only while the document lives and
// they are not replaced.
CrossRefStories cross_ref_stories(const velmora_doc::Document& doc) {
    CrossRefStories stories;
    for (const auto& entry : doc.stories) {
        if (!entry.value->xrefs.empty()) stories.emplace_back(entry.id, &*entry.value);
    }
    // Sorting by id makes the order of the annotations independent of the order in which the
    // stories are stored.
    std::sort(stories.begin(), stories.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return stories;
}

namespace {

// The annotations of one sheet: of the hyperlinks `links` names (indexes into
// the document's, ascending; every one without it), the buttons on the
// sheet's spread, and the cross-references of `with_cross_refs`.
std::vector<tovel_pdf::LinkAnnotation> sheet_annotations(const velmora_doc::Document& doc,
                                                         velmora_compose::cache::Cache& cache,
                                                         std::span<const Sheet> sheets, std::size_t sheet_index,
                                                         const std::vector<std::size_t>* links,
                                                         const CrossRefStories& with_cross_refs, const SheetOf& sheet_of) {
    std::vector<tovel_pdf::LinkAnnotation> out;
    if (sheet_index >= sheets.size()) return out;
    const Sheet& sheet = sheets[sheet_index];

    // 1. Hyperlinks.
    const auto& hyperlinks = *doc.hyperlinks;
    // Without a list, k is the hyperlink's own index; with the list 2, 5 it runs over 0 and 1 and
    // picks hyperlinks 2 and 5.
    const std::size_t count = links ? links->size() : hyperlinks.size();
    for (std::size_t k = 0; k < count; ++k) {
        const velmora_doc::Hyperlink& link = hyperlinks[links ? (*links)[k] : k];
        std::optional<std::variant<std::string, std::uint32_t>> target;
        if (const auto* url = std::get_if<velmora_doc::hyperlink::Url>(&link.dest)) {
            // An address that runs a script in the reader is never written (the commands refuse one; a file may hold one).
            if (velmora_doc::hyperlink::url_kind(url->value) == velmora_doc::hyperlink::UrlKind::Script) continue;
            target = uri_encoded(url->value);
        } else if (const auto* email = std::get_if<velmora_doc::hyperlink::Email>(&link.dest)) {
            target = uri_encoded("mailto:" + email->value);
        } else if (auto to = sheet_of(std::get<velmora_doc::hyperlink::Page>(link.dest).value)) {
            target = static_cast<std::uint32_t>(*to);
        }
        // Decided before the rectangles are looked up, since that can mean composing a whole
        // story.
        if (!target) continue;
        // Linked text that runs over three lines gives three annotations with the same target and
        // name.
        for (const Rect& r : source_rects(doc, cache, link.source, sheet.spread)) {
            if (auto rect = on_sheet(r, sheet)) out.push_back({*rect, *target, link.name});
        }
    }

    // 2. Buttons.
    if (sheet.spread < doc.spreads.size()) {
        // The page that previous and next count from: the first page of the spread that overlaps
        // the trim box with some area. With pages from x 0 to 600 and 600 to 1200 and a trim box
        // from 600 to 1200, the first overlap is 0 wide, so the second page is taken.
        std::optional<std::uint64_t> current;
        const std::uint64_t first = doc.first_page_of(sheet.spread);
        const velmora_doc::page::Spread& spread = *doc.spreads[sheet.spread];
        for (std::size_t i = 0; i < spread.pages.size() && !current; ++i) {
            const velmora_doc::page::Page& p = spread.pages[i];
            const double w = std::min(p.x + p.width, sheet.trim.x1) - std::max(p.x, sheet.trim.x0);
            // Pages start at y 0 of the spread, so the height alone gives the lower edge.
            const double h = std::min(p.height, sheet.trim.y1) - std::max(0.0, sheet.trim.y0);
            if (w > 0.0 && h > 0.0) current = first + i;
        }
        for (const auto& chunk : spread.items.spans())
            link_buttons(doc, sheet_of, sheet, chunk, velmora_geom::Affine::identity(), current, out, 0);
    }
    // 3. Cross-references: those in the text of the story's frames on this
    // sheet's spread, found in those frames' text ranges alone.
    std::shared_ptr<const velmora_compose::xref::XrefIndex> index;
    using velmora_doc::story::marks::kCrossRef;
    // The mark is a single character, so the range from `at` to `at` + 3 takes in its cluster and
    // nothing of the text after it.
    constexpr std::size_t kCrossRefBytes = 3;  // U+E00C in UTF-8
    for (const auto& [id, story] : with_cross_refs) {
        // Fetched at the first story, so a sheet without cross-references doesn't ask for it.
        if (!index) index = cache.xref_index(doc);
        const auto composed = cache.get(doc, id, std::nullopt);
        if (!index || !composed) continue;
        const std::vector<FrameOnSpread> frames = frames_on_spread(doc, *composed, sheet.spread);
        const std::size_t length = story->text.size();
        for (const FrameOnSpread& on : frames) {
            // Both ends are held within the story's text, and an end before the start gives an
            // empty range.
            const std::size_t from = std::min(on.frame->start, length);
            const std::size_t to_end = std::min(std::max(on.frame->end, from), length);
            // Marks and cross-references are paired by order: mark n of the story belongs to
            // `xrefs[n]`. With 4 marks before this frame, its first one takes `xrefs[4]`.
            std::size_t rank = story->marks_before(kCrossRef, from);
            for (std::size_t at = story->text.find(kCrossRef, from, to_end); at != std::string::npos && at < to_end;
                 at = story->text.find(kCrossRef, at + 1, to_end)) {
                // Counted up before the checks below, so a mark that is skipped still uses up its
                // number and the later ones stay paired.
                const std::size_t this_rank = rank++;
                // Marks beyond the last cross-reference have no data, and the ones after them
                // can't have either.
                if (this_rank >= story->xrefs.size()) break;
                const velmora_doc::xref::CrossRef& xref = *story->xrefs[this_rank];
                const auto anchor = index->anchors.find(xref.target);
                if (anchor == index->anchors.end()) continue;
                const auto target = sheet_of(anchor->second.first);
                if (!target) continue;
                std::vector<Rect> rects;
                // Searches the story's other frames on the spread too, so a reference whose text
                // continues in the next frame is covered in both.
                text_rects(frames, at, at + kCrossRefBytes, rects);
                for (const Rect& r : rects) {
                    if (auto rect = on_sheet(r, sheet)) {
                        out.push_back(
                            {*rect, static_cast<std::uint32_t>(*target), fmt::format("Cross-reference: {}", xref.format)});
                    }
                }
            }
        }
    }
    return out;
}


}  // namespace

std::vector<tovel_pdf::LinkAnnotation> annotations(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache,
                                                   std::span<const Sheet> sheets, std::size_t sheet_index) {
    // Collects the stories anew at each call. For many sheets, pass a list made once or use the
    // index.
    return annotations(doc, cache, sheets, sheet_index, cross_ref_stories(doc));
}

std::vector<tovel_pdf::LinkAnnotation> annotations(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache,
                                                   std::span<const Sheet> sheets, std::size_t sheet_index,
                                                   const CrossRefStories& with_cross_refs) {
    // The null list means that every hyperlink of the document is tried against this sheet.
    return sheet_annotations(doc, cache, sheets, sheet_index, nullptr, with_cross_refs,
                             [&](std::uint64_t page) { return sheet_of_page(doc, sheets, page); });
}

// Sorts sheets, hyperlinks and cross-reference stories by spread, so that `annotations` and
// `sheet_of_page` look just at what can matter. It holds positions and story pointers, so it must
// be used with the same document and sheets, unchanged, and rebuilt after an edit.
SheetIndex index_sheets(const velmora_doc::Document& doc, std::span<const Sheet> sheets) {
    SheetIndex index;
    // Sheets are added in ascending order, so the first match through the index is the same sheet
    // a full scan finds.
    for (std::size_t i = 0; i < sheets.size(); ++i) index.sheets[sheets[i].spread].push_back(i);
    // The regular spreads a story's frames lie on, each once, in frame order.
    const auto spreads_of = [&](const velmora_doc::story::Story& story) {
        std::vector<std::size_t> out;
        for (const velmora_doc::ids::ItemId frame : story.frames) {
            const auto loc = doc.find(frame);
            if (!loc || loc->spread.is_parent()) continue;
            const auto s = static_cast<std::size_t>(loc->spread.position());
            // Without this test a story with two frames on a spread would be listed twice there,
            // and its links would be written twice.
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        }
        return out;
    };
    const auto& hyperlinks = *doc.hyperlinks;
    for (std::size_t k = 0; k < hyperlinks.size(); ++k) {
        const auto& source = hyperlinks[k].source;
        if (const auto* item = std::get_if<velmora_doc::hyperlink::ItemSource>(&source)) {
            // Hyperlinks are visited in order, so each spread's list stays ascending and the
            // annotations keep the document's order.
            if (const auto place = regular_place(doc, item->id)) index.hyperlinks[place->first].push_back(k);
            continue;
        }
        const auto& text = std::get<velmora_doc::hyperlink::TextSource>(source);
        if (const velmora_doc::story::Story* story = doc.story(text.story)) {
            // A link in threaded text is entered for each spread the story touches, since it isn't
            // known before composition where the linked words fall.
            for (const std::size_t s : spreads_of(*story)) index.hyperlinks[s].push_back(k);
        }
    }
    for (const auto& entry : cross_ref_stories(doc)) {
        for (const std::size_t s : spreads_of(*entry.second)) index.cross_refs[s].push_back(entry);
    }
    return index;
}

std::vector<tovel_pdf::LinkAnnotation> annotations(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache,
                                                   std::span<const Sheet> sheets, std::size_t sheet_index,
                                                   const SheetIndex& index) {
    if (sheet_index >= sheets.size()) return {};
    const std::size_t spread = sheets[sheet_index].spread;
    // An empty list, not null: to `sheet_annotations` null would mean all hyperlinks, and a spread
    // without links would have every one tried.
    static const std::vector<std::size_t> kNoLinks;
    static const CrossRefStories kNoStories;
    const auto links = index.hyperlinks.find(spread);
    const auto stories = index.cross_refs.find(spread);
    return sheet_annotations(doc, cache, sheets, sheet_index, links == index.hyperlinks.end() ? &kNoLinks : &links->second,
                             stories == index.cross_refs.end() ? kNoStories : stories->second,
                             [&](std::uint64_t page) { return sheet_of_page(doc, sheets, page, index); });
}

namespace {

// Builds the entry for a bookmark and, recursively, for its children. When the bookmark's page is
// on no sheet, the whole branch is left out with it, children included.
std::optional<tovel_pdf::OutlineNode> outline_node(const SheetOf& sheet_of, const velmora_doc::Bookmark& bookmark,
                                                   std::size_t depth) {
    // Limits the recursion; bookmarks nested deeper are dropped while their ancestors stay.
    if (depth > 64) return std::nullopt;
    const auto to = sheet_of(bookmark.page);
    if (!to) return std::nullopt;
    tovel_pdf::OutlineNode node{bookmark.name, static_cast<std::uint32_t>(*to), {}};
    for (const velmora_doc::Bookmark& child : bookmark.children) {
        if (auto made = outline_node(sheet_of, child, depth + 1)) node.children.push_back(std::move(*made));
    }
    return node;
}

std::optional<std::vector<tovel_pdf::OutlineNode>> outline_with(const velmora_doc::Document& doc, const SheetOf& sheet_of) {
    // None means the document has no bookmarks; when it has some but none leads to a sheet, the
    // result is an empty list instead.
    if (doc.bookmarks->empty()) return std::nullopt;
    std::vector<tovel_pdf::OutlineNode> out;
    for (const velmora_doc::Bookmark& bookmark : *doc.bookmarks) {
        if (auto node = outline_node(sheet_of, bookmark, 0)) out.push_back(std::move(*node));
    }
    return out;
}

}  // namespace

std::optional<std::vector<tovel_pdf::OutlineNode>> outline(const velmora_doc::Document& doc,
                                                          std::span<const Sheet> sheets) {
    return outline_with(doc, [&](std::uint64_t page) { return sheet_of_page(doc, sheets, page); });
}

std::optional<std::vector<tovel_pdf::OutlineNode>> outline(const velmora_doc::Document& doc,
                                                          std::span<const Sheet> sheets, const SheetIndex& index) {
    return outline_with(doc, [&](std::uint64_t page) { return sheet_of_page(doc, sheets, page, index); });
}

}  // namespace velmora_pdf::links
