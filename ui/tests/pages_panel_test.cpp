// The Pages panel in application frames: parent rows and thumbnails laid out
// per spread, drags and drops between pages, the page and page-size menus,
// the footer buttons, and the thumbnail table behind the pictures.
#include <gtest/gtest.h>
#include <imgui.h>

#include <limits>
#include <string>

#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/compositions.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/pages/thumbs.hpp"
#include "ui/tests/docked_panel.hpp"

namespace {

using ui_test::json;
using ui_test::BodyWindow;
using ui_test::DockedPanel;
using ui_test::TestFrame;
using velmora_doc::Document;
namespace pages = velmora_ui::panels::pages;
namespace probe = velmora_ui::kit::probe;

// Builds a new document with pages of one size. With facing pages the first stands alone and the
// rest pair up, so 3 pages make the spreads [0] and [1, 2]; without them each page is its own
// spread. Page positions in these tests count from 0.
Document pages_doc(std::uint64_t count, bool facing, double width = 612, double height = 792) {
    velmora_doc::build::NewDocument params;
    params.pages = count;
    params.facing_pages = facing;
    params.width = width;
    params.height = height;
    auto made = Document::make(params);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

TEST(PagesPanel, RowsCentreSpreadsOnTheirSpineAndScaleToTheTallestPage) {
    DockedPanel h;
    h.open(pages_doc(3, true));
    // "[None]" and the new document's A-Parent.
    EXPECT_EQ(h.item("parent:0").text, "[None]");
    EXPECT_EQ(h.item("parent:1").text, "A-Parent");
    EXPECT_FALSE(h.has("parent:2"));
    // Spread 0 holds the right page 0 alone; spread 1 pages 1 (left) and 2 (right), meeting at the centre.
    const float centre = h.page(0).rect.min_x;
    EXPECT_FLOAT_EQ(h.page(1).rect.max_x, centre);
    EXPECT_FLOAT_EQ(h.page(2).rect.min_x, centre);
    // With equal pages, each is drawn 37 points tall.
    EXPECT_NEAR(ui_test::height_of(h.page(1).rect), 37, 0.01);
    EXPECT_EQ(h.item("page_counts").text, "3 Pages in 2 Spreads");

    // One page twice as tall: it is shown 66.6 points tall, the others 33.3.
    ASSERT_TRUE(h.app.run("zavedu.pageSize", json(R"({"pages": [2], "width": 612, "height": 1584})")));
    h.steps(2);
    EXPECT_NEAR(ui_test::height_of(h.page(1).rect), 66.6, 0.01);
    EXPECT_NEAR(ui_test::height_of(h.page(0).rect), 33.3, 0.01);

    // A single-sided document: each page centred on its middle; no parents leaves "[None]" alone.
    Document single = pages_doc(2, false);
    // Emptied before opening, so that the row for no parent is tested without any real parent
    // after it.
    single.parents = {};
    h.open(std::move(single));
    EXPECT_FALSE(h.has("parent:1"));
    const auto& r = h.page(1).rect;
    // Compares the middles and not the edges: single pages have no spine to line up on.
    EXPECT_FLOAT_EQ((r.min_x + r.max_x) / 2, (h.page(0).rect.min_x + h.page(0).rect.max_x) / 2);
}

TEST(PagesPanel, CurrentPageLabelsAndClicks) {
    DockedPanel h;
    h.open(pages_doc(3, false));
    EXPECT_EQ(h.page(2).text, "3");

    // A click while parents are shown ends parent editing first, then centres the view.
    ASSERT_TRUE(h.app.run("zavedu.parents.edit", json(R"({"on": true})")));
    h.steps(2);
    EXPECT_FALSE(h.page(0).selected) << "no page is current while parents show";
    // Drops the calls made so far, so that front() below is the first command sent by the click.
    h.calls.clear();
    h.click(probe::indexed("page", 2));
    // Guards the two reads of front() that follow.
    ASSERT_FALSE(h.calls.empty());
    EXPECT_EQ(h.calls.front().name, "zavedu.parents.edit");
    EXPECT_EQ(h.calls.front().params, R"({"on":false})");
    h.steps(2);
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 2U);
    EXPECT_TRUE(h.page(2).selected);

    // Absolute numbering labels pages 1, 2, 3 whatever the sections say.
    ASSERT_TRUE(h.app.run("zavedu.section", json(R"({"page": 1, "startNumber": 7})")));
    h.steps(2);
    EXPECT_EQ(h.page(0).text, "7");
    // The preference is set directly in the session, and the labels follow once new frames are
    // drawn.
    h.app.session.prefs.absolute_page_numbers = true;
    h.steps(2);
    EXPECT_EQ(h.page(0).text, "1");
    EXPECT_EQ(h.page(2).text, "3");
}

TEST(PagesPanel, DropsMoveDuplicateAndApplyParents) {
    DockedPanel h;
    h.open(pages_doc(3, true));  // spreads of 1 and 2 pages
    // A drop on itself does nothing; with Alt on a one-page spread it duplicates that spread there.
    h.drag("page:0", "page:0");
    // The text after the check is evaluated on failure alone, when there is a call to name, so
    // front() is not asked of an empty list.
    EXPECT_TRUE(h.calls.empty()) << h.calls.front().name;
    h.drag("page:0", "page:0", true);
    EXPECT_EQ(h.params_of("zavedu.pages.duplicateSpread"), (std::vector<std::string>{R"({"spread":0,"to":0})"}));
    // Brings back three pages in two spreads, so that the positions used in the next drags mean
    // what they did before.
    ASSERT_TRUE(h.app.run("edit.undo", json("{}")));
    h.steps(2);
    h.calls.clear();
    // With Alt, a page of a two-page spread is moved, not duplicated.
    h.drag("page:2", "page:0", true);
    EXPECT_EQ(h.call_names(), (std::vector<std::string>{"zavedu.pages.move"}));
    EXPECT_EQ(h.calls.front().params, R"({"from":2,"to":0})");
    h.calls.clear();
    // "[None]" dropped on a page removes its parent.
    h.drag("parent:0", "page:1");
    EXPECT_EQ(h.params_of("zavedu.pages.applyParent"), (std::vector<std::string>{R"({"pages":[1],"parent":null})"}));
    h.calls.clear();
    // Row 0 is the entry for no parent, so row 1 is the first real one. It is sent by its prefix
    // "A", not by its row.
    h.drag("parent:1", "page:1");
    EXPECT_EQ(h.params_of("zavedu.pages.applyParent"), (std::vector<std::string>{R"({"pages":[1],"parent":"A"})"}));
}

TEST(PagesPanel, DraggingTheThirdPageToTheFrontReordersAndUndoRestores) {
    DockedPanel h;
    h.open(pages_doc(3, false));
    // Collects page ids in document order. Ids stay with their pages through a move, while
    // positions do not, so they show where each page went. The document is read afresh on each
    // call.
    const auto ids = [&] {
        std::vector<std::uint64_t> out;
        for (std::size_t i = 0; i < h.doc().spreads.size(); ++i)
            for (const auto& page : h.doc().spreads[i]->pages) out.push_back(page.id);
        return out;
    };
    const std::vector<std::uint64_t> before = ids();
    h.drag("page:2", "page:0");
    ASSERT_EQ(h.call_names(), (std::vector<std::string>{"zavedu.pages.move"}));
    // Checks that the move was also carried out, not just sent, before the order is compared.
    ASSERT_TRUE(h.calls.front().ok) << h.calls.front().outcome;
    // The last page comes first and the other two keep their order behind it.
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{before[2], before[0], before[1]}));
    ASSERT_TRUE(h.app.run("edit.undo", json("{}")));
    EXPECT_EQ(ids(), before);
}

TEST(PagesPanel, FooterButtonsActOnThePageInView) {
    DockedPanel h;
    Document doc = pages_doc(5, true);  // spreads of 1, 2 and 2 pages
    h.open(std::move(doc));
    // The footer acts on the page in view, so a page other than the first is chosen; a button that
    // fell back to page 0 would then be noticed.
    velmora_ui::canvas::go_to_page(h.app, 1);
    h.steps(2);
    ASSERT_EQ(velmora_ui::canvas::current_page(h.app), 1U);
    h.click("trash");
    // One page goes out, though page 1 shares its spread with page 2. The position is sent as it
    // is, counted from 0.
    EXPECT_EQ(h.params_of("zavedu.pages.delete"), (std::vector<std::string>{R"({"pages":[1]})"}));
    // Restores the five pages before the next button is tried, and the clear below drops the calls
    // already checked.
    ASSERT_TRUE(h.app.run("edit.undo", json("{}")));
    h.steps(2);
    h.calls.clear();
    h.click("plus");
    // One page is inserted after the page in view.
    EXPECT_EQ(h.params_of("zavedu.pages.insert"), (std::vector<std::string>{R"({"after":1,"count":1})"}));
    ASSERT_TRUE(h.app.run("edit.undo", json("{}")));
    h.steps(2);
    h.calls.clear();

    // The fourth page (spread 2) dropped on the create button duplicates its spread at the end.
    h.drag("page:3", "plus");
    EXPECT_EQ(h.call_names(), (std::vector<std::string>{"zavedu.pages.duplicateSpread"}));
    // The spread is sent, not the page: position 3 belongs to the spread of pages 3 and 4, which
    // is spread 2.
    EXPECT_EQ(h.calls.front().params, R"({"atEnd":true,"spread":2})");
    h.calls.clear();
    // A parent dropped there does nothing.
    h.drag("parent:1", "plus");
    EXPECT_TRUE(h.calls.empty());
}

TEST(PageMenu, EntriesFollowTheSpreadAndSendTheirParameters) {
    BodyWindow h;
    h.open(pages_doc(8, true));  // spreads: [0], [1, 2], [3, 4], [5, 6], [7]
    const Document& doc = h.doc();
    // The page and spread handed to the menu, followed by which entries must be there and whether
    // shuffling is shown as allowed.
    struct Case {
        std::uint64_t page;
        std::size_t spread;
        bool delete_spread;
        bool previous;
        bool shuffle;
    };
    // Deleting a spread is offered when it has more than one page, so it is missing for [0] and
    // for spread 99, which does not exist. Moving to the previous spread is missing for the first
    // spread alone. Shuffling shows as allowed even for the spread that does not exist.
    for (const Case c : {Case{0, 0, false, false, true}, Case{4, 2, true, true, true}, Case{6, 3, true, true, true},
                         Case{0, 99, false, true, true}}) {
        // The body refers to this round's case and runs in each frame, so it is replaced before
        // any frame of the next round is drawn.
        h.body = [&] { pages::page_menu(h.app, doc, c.page, c.spread); };
        h.steps(2);
        EXPECT_EQ(h.has("Delete Spread"), c.delete_spread) << c.spread;
        EXPECT_EQ(h.has("Add to Previous Spread"), c.previous) << c.spread;
        EXPECT_EQ(h.item("Allow Selected Spread to Shuffle").selected, c.shuffle) << c.spread;
    }
    h.body = [&] { pages::page_menu(h.app, doc, 3, 2); };
    h.steps(2);
    h.click("Delete Spread");
    EXPECT_EQ(h.params_of("zavedu.pages.delete"), (std::vector<std::string>{R"({"pages":[3,4]})"}));
    h.body = [&] { pages::page_menu(h.app, doc, 6, 3); };
    h.steps(2);
    h.click("Add to Previous Spread");
    // The command counts the page from 1 and the spread from 0: position 6 goes out as 7, and the
    // spread before 3 as 2.
    EXPECT_EQ(h.params_of("zavedu.pages.toSpread"), (std::vector<std::string>{R"({"page":7,"spread":2})"}));
    h.click("Allow Selected Spread to Shuffle");
    // Shuffling was allowed, so choosing the entry sends false.
    EXPECT_EQ(h.params_of("zavedu.spreadShuffle"), (std::vector<std::string>{R"({"allow":false,"spread":3})"}));

    // "Insert Pages…" opens the command's form with the page filled in.
    h.click("Insert Pages\u2026");
    ASSERT_TRUE(h.app.dialog.has_value());
    EXPECT_EQ(h.app.dialog->id, "cmd:zavedu.pages.insert");
    // The form holds text, so the page position 6 appears there as a string.
    EXPECT_EQ(h.app.dialog->s("after"), "6");
}

TEST(PageMenu, ApplyParentListsNoneAndTheParents) {
    BodyWindow h;
    Document doc = pages_doc(2, false);
    // Without parents the submenu must still offer the entry that removes one.
    doc.parents = {};
    h.open(std::move(doc));
    h.body = [&] { pages::page_menu(h.app, h.doc(), 1, 1); };
    h.steps(2);
    // Opens the submenu; its entries exist for the probe only after this.
    h.click("Apply Parent to Pages");
    ASSERT_TRUE(h.has("[None]"));
    // In this menu the indexed entries are the real parents, so index 0 must be absent here.
    EXPECT_FALSE(h.has("apply_parent:0"));
    h.click("[None]");
    EXPECT_EQ(h.params_of("zavedu.pages.applyParent"), (std::vector<std::string>{R"({"pages":[1],"parent":null})"}));
}

TEST(PageMenu, DockingMenuIsEmptyWithoutADocument) {
    BodyWindow h;
    // The body stays in place when a document is opened below, so one and the same menu goes from
    // empty to filled.
    h.body = [&] { pages::panel_menu(h.app); };
    h.steps(2);
    EXPECT_FALSE(h.has("Delete Page"));
    h.open(pages_doc(1, false));
    h.steps(2);
    EXPECT_TRUE(h.has("Delete Page"));
}

TEST(PagesPanel, WithoutAPageInViewTheFirstIsCurrent) {
    BodyWindow h;
    h.open(pages_doc(2, false));
    h.body = [&] {
        // Cleared inside the body, just before the panel is drawn, so that the panel has no canvas
        // to find a page in view with, whatever the frame did earlier.
        h.app.canvas_rect.reset();
        pages::show(h.app);
    };
    h.steps(2);
    EXPECT_TRUE(h.page(0).selected);
    h.click("trash");
    // The footer falls back to the same page that is marked as current.
    EXPECT_EQ(h.params_of("zavedu.pages.delete"), (std::vector<std::string>{R"({"pages":[0]})"}));
}

TEST(PageSizeMenu, MarksThePresetAndKeepsTheOrientation) {
    // The orientation does not matter to the name: 792 by 612 is Letter turned on its side.
    EXPECT_EQ(velmora_ui::chrome::page_preset_name(792, 612), "Letter");
    EXPECT_EQ(velmora_ui::chrome::page_preset_name(600, 800), "Custom");
    // A4 is 595.276 by 841.89, so the sides are off by 0.276 and 0.41, both under the tolerance.
    EXPECT_EQ(velmora_ui::chrome::page_preset_name(595.0, 842.3), "A4") << "within 0.6 point";

    BodyWindow h;
    h.open(pages_doc(2, false, 792, 612));
    h.body = [&] { pages::page_size_menu(h.app, h.doc(), 1); };
    h.steps(2);
    EXPECT_TRUE(h.item("Letter").selected);
    EXPECT_FALSE(h.item("A4").selected);
    h.click("A4");
    // The page is wider than tall, so the preset's longer side goes to the width. Position 1 is
    // sent as page 2.
    EXPECT_EQ(h.params_of("zavedu.pageSize"),
              (std::vector<std::string>{R"({"height":595.276,"pages":[2],"width":841.89})"}));

    // A square page counts as portrait; 600 × 800 selects nothing.
    h.open(pages_doc(1, false, 500, 500));
    h.body = [&] { pages::page_size_menu(h.app, h.doc(), 0); };
    h.steps(2);
    h.click("Tabloid");
    EXPECT_EQ(h.params_of("zavedu.pageSize"), (std::vector<std::string>{R"({"height":1224.0,"pages":[1],"width":792.0})"}));
    // The body from above is kept; it asks for the document in each frame and so shows the new
    // one.
    h.open(pages_doc(1, false, 600, 800));
    h.steps(2);
    for (const auto& preset : velmora_ui::chrome::page_presets()) EXPECT_FALSE(h.item(preset.name).selected) << preset.name;
    // Past the last page the menu is empty.
    h.body = [&] { pages::page_size_menu(h.app, h.doc(), 5); };
    h.steps(2);
    EXPECT_FALSE(h.has("Letter"));
}

TEST(PageThumbnails, KeyedByDocumentRevisionAndPage) {
    TestFrame frame;
    velmora_engine::Session session(velmora_engine::cmd::command_specs());
    // Adds a document and returns its position in the session, which is the last one.
    const auto add = [&](Document doc) {
        session.add_document(velmora_engine::DocState(std::move(doc)));
        return session.docs.size() - 1;
    };
    const std::size_t a = add(pages_doc(2, false));
    // Built just like the first document, so size and page cannot tell their entries apart; the
    // document has to.
    Document tall = pages_doc(2, false);
    const std::size_t b = add(std::move(tall));
    velmora_ui::CacheCompositions compositions(session.cache);
    // The last argument is the number of pixels to a point.
    const auto thumb = [&](std::size_t doc, std::uint64_t page, double ppp = 1) {
        return pages::thumbnail(frame, session.docs[doc], compositions, page, ppp);
    };
    // The counter is not tied to this test's session, so differences from a starting value are
    // checked instead of totals.
    const std::uint64_t renders = pages::thumb_stats().renders;
    ASSERT_TRUE(thumb(a, 0));
    ASSERT_TRUE(thumb(a, 1));
    ASSERT_TRUE(thumb(b, 0)) << "the same page of another document is its own entry";
    EXPECT_EQ(pages::thumb_stats().renders, renders + 3);
    // A hit renders nothing.
    const auto again = thumb(a, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(pages::thumb_stats().renders, renders + 3);
    EXPECT_EQ(again->height, 37U);
    EXPECT_FALSE(thumb(a, 2)) << "past the last page";

    // An edit drops the document's entries once its first page of the new revision renders.
    session.set_active(a);
    ASSERT_TRUE(session.execute("zavedu.pageSize", json(R"({"pages": [2], "width": 612, "height": 1584})")));
    // The edit alone drops nothing: both thumbnails of the old revision are still held until a new
    // one is rendered.
    EXPECT_EQ(pages::thumb_entries(session.docs[a].serial), 2U);
    const auto tall_page = thumb(a, 1, 2);
    ASSERT_TRUE(tall_page);
    EXPECT_EQ(tall_page->height, 74U) << "37 points' worth of pixels at 2 pixels a point, whatever the page's height";
    // The width follows the page's proportions: 74 * 612 / 1584 is about 28.6, which makes 29
    // pixels.
    EXPECT_EQ(tall_page->width, 29U);
    // Both old entries are gone and the one just rendered is left.
    EXPECT_EQ(pages::thumb_entries(session.docs[a].serial), 1U);
    EXPECT_EQ(pages::thumb_entries(session.docs[b].serial), 1U) << "the other document keeps its entry";

    // A document opened again gets a new serial and its own renders.
    const std::size_t c = add(pages_doc(2, false));
    EXPECT_NE(session.docs[c].serial, session.docs[a].serial);
    const std::uint64_t before = pages::thumb_stats().renders;
    ASSERT_TRUE(thumb(c, 0));
    EXPECT_EQ(pages::thumb_stats().renders, before + 1);
}

TEST(PageThumbnails, PagesWithoutAUsableHeightOrTooWideAreSafe) {
    TestFrame frame;
    velmora_engine::Session session(velmora_engine::cmd::command_specs());
    Document doc = pages_doc(4, false);
    // In a single-sided document each spread holds one page, so the spread's position is also the
    // page's. The reference points into doc and must be used before doc is moved into the session.
    const auto page_of = [&](std::size_t spread) -> velmora_doc::page::Page& {
        return doc.spreads.mut(spread).make_mut().pages[0];
    };
    // Thumbnails are scaled by the page's height. A height of 0 or one that is not a number gives
    // no scale, so no thumbnail may come back.
    page_of(0).height = 0;
    page_of(1).height = std::numeric_limits<double>::quiet_NaN();
    // Scaled to 37 points tall, this page would be 37 * 15000 = 555000 pixels wide, far more than
    // a texture can hold.
    page_of(2).width = 15000;
    page_of(2).height = 1;
    session.add_document(velmora_engine::DocState(std::move(doc)));
    velmora_ui::CacheCompositions compositions(session.cache);
    const auto thumb = [&](std::uint64_t page) {
        return pages::thumbnail(frame, session.docs[0], compositions, page, 1);
    };
    EXPECT_FALSE(thumb(0)) << "a page of height 0 is shown as a plain rectangle";
    EXPECT_FALSE(thumb(1));
    // Leaves in the list just what the wide page uploads. Its result is dropped on purpose: with
    // or without a thumbnail, what counts is that no upload exceeds the texture limit.
    frame.uploads.clear();
    (void)thumb(2);
    for (const auto& upload : frame.uploads) EXPECT_LE(upload.width, frame.max_texture_side());
    // The odd pages before it must not keep an ordinary page of the same document from being
    // drawn.
    ASSERT_TRUE(thumb(3)) << "the other pages still render";
}

}  // namespace
