// The export's index of what each sheet's link annotations come from, held
// against the walk of the whole document for every sheet: through random
// edits (frames made, threaded and carried to other spreads, hyperlinks on
// items and on text, buttons, cross-references, bookmarks, pages put in and
// taken out), every sheet's annotations, the outline and the sheet of every
// page come out the same through the index as through the walk.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "compose/view/cache.hpp"
#include "doc/story/xref.hpp"
#include "pdf/links.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using velmora_doc::Document;

// Annotation lists are compared as text, so a failed check prints the rectangles, targets and
// contents that differ, one link to a line. The order of the links counts. fmt's plain {} writes
// the shortest digits that read back as the same number, so rectangles must agree exactly, not
// within a tolerance.
std::string shown(const std::vector<tovel_pdf::LinkAnnotation>& links) {
    std::string out;
    for (const auto& link : links) {
        // A target is either an address or a sheet number. The word "sheet" in front of a number
        // tells the two kinds apart in the output.
        const std::string target = std::holds_alternative<std::string>(link.target)
                                       ? std::get<std::string>(link.target)
                                       : fmt::format("sheet {}", std::get<std::uint32_t>(link.target));
        out += fmt::format("[{} {} {} {}] {} \"{}\"\n", link.rect.x0, link.rect.y0, link.rect.x1, link.rect.y1, target,
                           link.contents);
    }
    return out;
}

// Nesting shows as brackets: a node is closed after its children are written, so "mark" on sheet 2
// with a child "inner" on sheet 0 reads "(mark 2 (inner 0 ))". The recursion appends to the one
// string the caller passes in.
void shown(const std::vector<tovel_pdf::OutlineNode>& nodes, std::string& out) {
    for (const auto& node : nodes) {
        out += fmt::format("({} {} ", node.title, node.page);
        shown(node.children, out);
        out += ")";
    }
}

// More than one frame holds: a threaded story runs on into the frames after its first.
constexpr std::string_view kWords =
    "Some words of a story set in a frame here, and more of them, so many that the frame cannot hold them all "
    "and the story runs on into the frames threaded after it, on this spread or another one, where links and "
    "cross-references in its later words are found on the spread that prints them.";

// Holds the document under test and the source of its random choices. Each call of edit() makes
// one change, and the draws depend on the draws before them, so adding or reordering a call of
// below() changes the whole run after it.
struct LinkEditor {
    Document doc = facing_pages(5);
    // A fixed seed, so that a failure comes back at the same step on the next run with the same
    // standard library.
    std::mt19937 random{159};

    // A number from 0 to n - 1; the distribution includes both its ends. For n = 0 it answers 0
    // without drawing, as n - 1 would wrap round, so callers that index a list must check for an
    // empty one first.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
    std::size_t some_spread() { return below(doc.spreads.size()); }
    velmora_geom::Rect some_rect() {
        // Anywhere across a spread of two Letter pages.
        const double x = static_cast<double>(below(1000));
        // With x at most 999 and y at most 599, the frame ends at 1119 of the 1224 points two
        // Letter pages span, and at 689 of their 792 in height.
        const double y = static_cast<double>(below(600));
        return {x, y, x + 120, y + 90};
    }
    std::vector<velmora_doc::ids::StoryId> stories() const { return doc.stories.keys(); }
    std::optional<velmora_doc::ids::StoryId> some_story() {
        const auto ids = stories();
        if (ids.empty()) return std::nullopt;
        return ids[below(ids.size())];
    }
    velmora_doc::HyperlinkDest some_dest() {
        switch (below(3)) {
            case 0: return velmora_doc::hyperlink::Url{"https://example.org/" + std::to_string(below(100))};
            case 1: return velmora_doc::hyperlink::Email{"someone@example.org"};
            default: return velmora_doc::hyperlink::Page{below(doc.page_count() + 1)};  // one past the last, too
        }
    }
    void add_link(velmora_doc::HyperlinkSource source) {
        const std::uint64_t id = doc.take_id();
        doc.hyperlinks.make_mut().push_back({id, "link " + std::to_string(id), std::move(source), some_dest()});
    }

    // Answers a phrase for the failure messages, which read "after ...". Where the document has
    // nothing to work on, the phrase says so in most cases and the step compares the document
    // again as it stands.
    const char* edit() {
        // Numbers 0 and 1 both make a text frame, so that edit comes twice as often as the others
        // and gives them stories and items to work on. Number 11 falls to the default.
        switch (below(12)) {
            case 0:
            case 1: {
                const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(some_spread()), some_rect(),
                                                     doc.layers->front().id, kWords, velmora_doc::story::ParaFormat{});
                // EXPECT rather than ASSERT: a gtest ASSERT returns without a value, which a
                // function answering a string cannot do.
                EXPECT_TRUE(made.has_value());
                return "a text frame with a story of its own";
            }
            case 2: {
                const auto id = some_story();
                // A story may have no frames, and back() on an empty list is undefined.
                if (!id || doc.story(*id)->frames.empty()) return "no story to thread";
                // The last frame's id is copied before the document changes. The new frame is made
                // with empty text and joined after it, so the story's overflow has somewhere to
                // go.
                const auto last = doc.story(*id)->frames.back();
                const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(some_spread()), some_rect(),
                                                     doc.layers->front().id, "", velmora_doc::story::ParaFormat{});
                if (!made) return "no frame made";
                EXPECT_TRUE(doc.thread(last, made->first).has_value());
                return "a frame threaded on";
            }
            case 3: {
                // An item changes spread, its id kept.
                const std::size_t from_index = some_spread();
                if (doc.spreads[from_index]->items.empty()) return "nothing to carry";
                auto& from = doc.spreads.mut(from_index).make_mut().items;
                const std::size_t at = below(from.size());
                // The item is held here before its place in the list is erased. The target list is
                // fetched only after the erase, since the second draw may name the same spread;
                // the item then just moves to the front of its own list.
                base::Shared<velmora_doc::item::Item> carried = from[at];
                from.erase(from.begin() + static_cast<std::ptrdiff_t>(at));
                auto& to = doc.spreads.mut(some_spread()).make_mut().items;
                to.insert(to.begin(), std::move(carried));
                return "an item carried to another spread";
            }
            case 4: {
                const auto items = doc.all_items();
                if (items.empty()) return "no item to link";
                add_link(velmora_doc::hyperlink::ItemSource{items[below(items.size())]});
                return "a hyperlink on an item";
            }
            case 5: {
                const auto id = some_story();
                if (!id) return "no story to link";
                const std::uint64_t length = doc.story(*id)->text.size();
                // Both ends stay within the text, and an empty range can come up. With a length of
                // 10 and a start of 7 the end falls between 7 and 10; with a start of 10 it can
                // only be 10.
                const std::uint64_t start = below(length + 1);
                add_link(velmora_doc::hyperlink::TextSource{*id, start, start + below(length - start + 1), {}});
                return "a hyperlink on text";
            }
            case 6: {
                velmora_doc::item::Item button = rect_item(doc, some_rect());
                const std::size_t way = below(3);
                // Each branch is turned into a ButtonAction by name, because the conditional
                // operator needs one common type for its results.
                button.button = way == 0   ? velmora_doc::item::ButtonAction{velmora_doc::item::GoToPage{below(doc.page_count())}}
                                : way == 1 ? velmora_doc::item::ButtonAction{velmora_doc::item::GoToNextPage{}}
                                           : velmora_doc::item::ButtonAction{velmora_doc::item::GoToLastPage{}};
                place(doc, some_spread(), std::move(button));
                return "a button";
            }
            case 7: {
                const auto id = some_story();
                if (!id) return "no story to cross-reference";
                velmora_doc::story::Story& story = *doc.story_mut(*id);
                const auto anchor = story.insert_anchor(0, "target " + std::to_string(doc.take_id()));
                if (!anchor) return "no anchor";
                // Read after the anchor has gone in at offset 0, since that insertion moves the
                // offsets behind it. The reference goes at the end of the last paragraph, far from
                // its target when the story is long.
                const std::size_t at = story.para_ranges().back().second;
                story.insert_xref(at, velmora_doc::xref::CrossRef{.target = *anchor, .format = "Page Number"});
                return "a cross-reference";
            }
            case 8: {
                // The outer mark may name the page one past the last while its child names a page
                // that exists, so a child under a parent without a sheet is compared too.
                velmora_doc::Bookmark mark{"mark", below(doc.page_count() + 1), {}};
                mark.children.push_back({"inner", below(doc.page_count()), {}});
                doc.bookmarks.make_mut().push_back(std::move(mark));
                return "a bookmark";
            }
            case 9: {
                EXPECT_TRUE(doc.insert_pages(below(doc.page_count()), below(2) + 1, std::nullopt));
                return "pages put in";
            }
            case 10: {
                // Deleting from three pages or more leaves at least two, so later edits still find
                // pages and spreads to draw from.
                if (doc.page_count() < 3) return "too few pages to delete";
                const std::uint64_t page = below(doc.page_count());
                EXPECT_TRUE(doc.delete_pages(std::span(&page, 1)));
                return "a page taken out";
            }
            default: {
                const auto items = doc.all_items();
                if (!items.empty()) (void)doc.remove_item(items[below(items.size())]);
                return "an item removed";
            }
        }
    }
};

// The overloads given an index look things up in it; those without one walk the document and serve
// as the reference. The ASSERTs leave this function only, so the caller has to ask whether one of
// them failed.
void expect_index_as_walk(const Document& doc, velmora_compose::cache::Cache& cache, const char* after) {
    // A sheet is one page or one whole spread, depending on this option, and the index is built
    // anew for each list of sheets because its answers are numbers in that list.
    for (const bool spreads : {false, true}) {
        PdfOptions options = plain_options();
        options.spreads = spreads;
        const auto all = export_::sheets(doc, options);
        ASSERT_TRUE(all.has_value()) << after;
        const links::SheetIndex index = links::index_sheets(doc, *all);
        for (std::size_t s = 0; s < all->size(); ++s) {
            ASSERT_EQ(shown(links::annotations(doc, cache, *all, s, index)), shown(links::annotations(doc, cache, *all, s)))
                << "sheet " << s << (spreads ? " (spreads)" : "") << " after " << after;
        }
        // Runs to page_count() itself, a page that does not exist, for which both ways must answer
        // alike.
        for (std::uint64_t p = 0; p <= doc.page_count(); ++p) {
            ASSERT_EQ(links::sheet_of_page(doc, *all, p, index), links::sheet_of_page(doc, *all, p))
                << "page " << p << " after " << after;
        }
        std::string walked, indexed;
        // Where there is no outline the text stays empty.
        if (auto tree = links::outline(doc, *all)) shown(*tree, walked);
        if (auto tree = links::outline(doc, *all, index)) shown(*tree, indexed);
        ASSERT_EQ(indexed, walked) << after;
    }
}

TEST(LinkIndex, EverySheetsAnnotationsAsTheWalkThroughRandomEdits) {
    LinkEditor editor;
    velmora_compose::cache::Cache cache;
    std::size_t links_seen = 0;
    for (std::size_t step = 0; step < 80; ++step) {
        const char* what = editor.edit();
        // Checked after each single edit, with one cache kept through all of them, so a failure
        // names the edit that brought it out.
        expect_index_as_walk(editor.doc, cache, what);
        if (::testing::Test::HasFatalFailure()) return;
        const auto all = export_::sheets(editor.doc, plain_options());
        // Adds up the annotations of all steps, so a link that lives through ten steps counts ten
        // times or more.
        for (std::size_t s = 0; all && s < all->size(); ++s) links_seen += links::annotations(editor.doc, cache, *all, s).size();
    }
    // The edits made annotations of every kind to compare, not empty sheets alone.
    EXPECT_GT(links_seen, 100u);
}

}  // namespace
