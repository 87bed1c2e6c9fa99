/*
 * Drives the anchor point, pen, pencil and path-dragging tools with scripted pointer events and
 * compares the returned actions as JSON. run_steps() gives one list of actions for each event, so
 * an index into the result is the number of the step. The tests do not carry the actions out: the
 * document keeps its first state, and a test that needs the effect of a command changes the
 * context's selection by hand. A tool remembers its gesture and its anchors between calls, so
 * several runs on one tool continue each other.
 */
#include <cmath>

#include "geom/path.hpp"
#include "tools/anchors.hpp"
#include "tools/pen.hpp"
#include "tools/pencil.hpp"
#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;
using velmora_tools::anchors::AnchorKind;
using velmora_tools::anchors::AnchorTool;
using velmora_tools::pen::PenTool;
using velmora_tools::pencil::PathDragTool;
using velmora_tools::pencil::PencilTool;

// An open path from (100, 300) to (300, 300) on layer 1.
Item open_path(velmora_doc::ids::ItemId id, Point a = {100, 300}, Point b = {300, 300}) {
    // Both anchors are corners without direction lines, and the false leaves the sub-path open, so
    // it has two ends that the pen can continue from.
    PathData path{{SubPath{{Anchor::corner(a), Anchor::corner(b)}, false}}};
    return Item::make(id, 1, velmora_doc::item::Shape::Path, path).value();
}

// One right-hand page at x 0 (spread and canvas coordinates agree), with the
// listed items.
Document page_document(std::vector<Item> items = {}) {
    Document doc = document_of({spread_of({page_at(0, PageSide::Right)})});
    for (Item& item : items) add_item(doc, 0, std::move(item));
    return doc;
}

// Smart guides are switched off so that points stay where the steps put them. `zoom` turns pixel
// tolerances into document distances: 5 pixels are 2.5 units at zoom 2.
velmora_tools::ToolContext plain(const Document& doc, double zoom = 1, std::vector<velmora_doc::ids::ItemId> sel = {}) {
    auto cx = context_of(doc, zoom);
    cx.smart_guides = false;
    cx.selection.items = std::move(sel);
    return cx;
}

// The result refers into `runs`, so callers must keep the runs in a named value; with a temporary
// the reference would dangle after the statement.
const Value& last_of(const Value& runs) { return runs.as_array().back(); }

// --- anchor point tools ------------------------------------------------------------

TEST(AnchorTool, TargetsAndToleranceOfAScaledItem) {
    Item scaled = open_path(7, {0, 0}, {50, 0});
    // The transform doubles the item and moves it, so its own line from (0, 0) to (50, 0) is drawn
    // from (100, 500) to (200, 500), well clear of item 5 at y 300.
    scaled.xf = Affine{{2, 0, 0, 2, 100, 500}};
    const Document doc = page_document({open_path(5), std::move(scaled)});
    struct Case {
        std::vector<velmora_doc::ids::ItemId> selected;
        Point at;
        double zoom;
        const char* expected;
    };
    // The distance is measured where the path is drawn. At y 505.5 the pointer is 5.5 units from
    // item 7 and misses; measured in the item's own halved coordinates it would be 2.75 and would
    // wrongly hit. At zoom 2 the limit is 2.5, so 3 units off misses and 2.4 hits.
    const Case cases[] = {
        // Nothing selected: the item under the pointer.
        {{}, {200, 302}, 1, R"([{"execute": "path.addAnchor", "params": {"id": 5, "at": [200.0, 302.0], "tolerance": 5.0}}])"},
        // A selection ignores unselected items under the pointer.
        {{7}, {200, 302}, 1, "[]"},
        // Drawn twice as large, the scaled path still counts within 5 pixels of where it is drawn.
        {{7}, {150, 504.5}, 1, R"([{"execute": "path.addAnchor", "params": {"id": 7, "at": [150.0, 504.5], "tolerance": 5.0}}])"},
        {{7}, {150, 505.5}, 1, "[]"},
        // At zoom 2 the tolerance halves.
        {{5}, {200, 303}, 2, "[]"},
        {{5}, {200, 302.4}, 2, R"([{"execute": "path.addAnchor", "params": {"id": 5, "at": [200.0, 302.4], "tolerance": 2.5}}])"},
    };
    for (const Case& c : cases) {
        AnchorTool tool(AnchorKind::Add);
        EXPECT_EQ(actions_json(tool.pointer(plain(doc, c.zoom, c.selected), {.pos = c.at, .phase = tooling::Phase::Down})),
                  json(c.expected))
            << c.at.x << "," << c.at.y;
    }
    AnchorTool scissors(AnchorKind::Scissors);
    EXPECT_EQ(actions_json(scissors.pointer(plain(doc, 1, {5}), {.pos = {200, 300}, .phase = tooling::Phase::Down})),
              json(R"([{"execute": "path.split", "params": {"id": 5, "at": [200.0, 300.0]}}])"));
}

TEST(AnchorTool, DeleteAndConvert) {
    Item curved = open_path(5);
    auto& first = curved.path.subpaths[0].anchors[0];
    // Only the outgoing direction point is moved, and it lands on the straight line between the
    // anchors. A press there is therefore also a press on the path, which shows that the direction
    // point is what the convert tool responds to.
    first.out = {130, 300};
    const Document doc = page_document({std::move(curved)});
    const auto cx = plain(doc, 1, {5});

    AnchorTool del(AnchorKind::Delete);
    EXPECT_EQ(del.cursor(cx, {500, 500}, {}), tooling::Cursor::PenDelete);
    EXPECT_EQ(actions_json(del.pointer(cx, {.pos = {301, 300}, .phase = tooling::Phase::Down})),
              json(R"([{"execute": "path.deleteAnchor", "params": {"id": 5, "subpath": 0, "anchor": 1}}])"));

    // A press on a direction point does nothing.
    AnchorTool convert(AnchorKind::Convert);
    EXPECT_EQ(run_steps(convert, cx, {down({130, 300}), drag({140, 320}), up({140, 320})}), json("[[], [], []]"));
    // A 2-pixel drag is a click; 3 pixels open the interaction.
    EXPECT_EQ(run_steps(convert, cx, {down({300, 300}), drag({302, 300}), up({302, 300})}),
              json(R"([[], [], [{"execute": "path.convertAnchor", "params": {"id": 5, "subpath": 0, "anchor": 1}}]])"));
    // From 3 pixels on, the first drag both opens the interaction and sends a preview with the
    // pointer as "to". The release only commits, since the last preview already holds the final
    // position.
    EXPECT_EQ(run_steps(convert, cx, {down({300, 300}), drag({303, 300}), up({303, 300})}),
              json(R"([[], [{"begin": "Convert Direction Point"},
                       {"preview": "path.convertAnchor", "params": {"id": 5, "subpath": 0, "anchor": 1, "to": [303.0, 300.0]}}],
                      ["commit"]])"));
    EXPECT_FALSE(convert.busy());
}

// --- pen -------------------------------------------------------------------------------

TEST(PenTool, ClickClickCreatesThenAppendsAndCloses) {
    const Document doc = page_document();
    auto cx = plain(doc);
    PenTool tool;
    base::json::Array runs;
    // The document stays empty throughout. The tool learns that its path was made from the
    // selection alone, which the test fills in after this run.
    runs.push_back(run_steps(tool, cx, {down({100, 100}), up({100, 100}), down({200, 100}), up({200, 100})}));
    // "path.create" selected the new path, item 9.
    cx.selection.items = {9};
    runs.push_back(run_steps(tool, cx, {down({200, 200}), drag({220, 200}), up({220, 200})}));
    // The first anchor is at (100, 100). A pointer 4 pixels away offers to close the path, and one
    // 7 pixels away no longer does.
    EXPECT_EQ(tool.cursor(cx, {104, 100}, {}), tooling::Cursor::PenClose);
    EXPECT_EQ(tool.cursor(cx, {107, 100}, {}), tooling::Cursor::Pen);
    runs.push_back(run_steps(tool, cx, {down({104, 100}), up({104, 100})}));
    expect_golden("pen_click_click_close", Value(std::move(runs)));
    EXPECT_FALSE(tool.busy());
}

TEST(PenTool, DragPullsSymmetricDirectionLines) {
    const Document doc = page_document();
    const auto cx = plain(doc);
    PenTool tool;
    run_steps(tool, cx, {down({100, 100}), drag({120, 100})});
    ASSERT_EQ(tool.anchors().size(), 1u);
    // The outgoing point follows the pointer and the incoming one is its mirror image in the
    // anchor: 2 × 100 − 120 = 80. The button is still down here, so the anchor is read in
    // mid-drag.
    EXPECT_EQ(tool.anchors()[0].out, (Point{120, 100}));
    EXPECT_EQ(tool.anchors()[0].in, (Point{80, 100}));
    const auto overlays = tool.overlays(cx);
    ASSERT_FALSE(overlays.empty());
    // get_if() returns a pointer into `overlays`, which is why the list is kept in a variable.
    const auto* line = std::get_if<tooling::overlay::Line>(&overlays.front());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->from, (Point{80, 100}));
    EXPECT_EQ(line->to, (Point{120, 100}));
    EXPECT_FALSE(line->dashed);
}

TEST(PenTool, ShiftHoldsTheAnchorOnAFortyFiveDegreeRay) {
    const Document doc = page_document();
    const auto cx = plain(doc);
    PenTool tool;
    // The page's origin is away from its edges so nothing snaps.
    run_steps(tool, cx, {down({200, 200}), up({200, 200}), down({300, 260}, {.shift = true})});
    ASSERT_EQ(tool.anchors().size(), 2u);
    // The pointer lies (100, 60) from the first anchor, at about 31 degrees, which is nearer to 45
    // than to 0. Its distance, the root of 100² + 60² = 13600 or about 116.6, is kept, so each
    // axis moves by 116.6 / √2, about 82.5.
    const double r = std::sqrt(13600.0) / std::sqrt(2.0);
    EXPECT_NEAR(tool.anchors()[1].p.x, 200 + r, 1e-9);
    EXPECT_NEAR(tool.anchors()[1].p.y, 200 + r, 1e-9);
}

TEST(PenTool, AFailedCreateIsSentAgainWithEveryAnchor) {
    const Document doc = page_document();
    const auto cx = plain(doc);  // nothing selected after the create
    PenTool tool;
    const Value runs = run_steps(tool, cx, {down({100, 100}), up({100, 100}), down({200, 100}), up({200, 100}),
                                            down({200, 200}), up({200, 200})});
    // The last step is the release of the third click, so the create is sent on release. With
    // nothing selected the tool cannot append, and it sends all three anchors again.
    const Value& third = last_of(runs).as_array()[0];
    EXPECT_EQ(third.as_object().find("execute")->as_string(), "path.create");
    EXPECT_EQ(third.as_object().find("params")->as_object().find("anchors")->as_array().size(), 3u);
    // Close with no path made: reset only.
    EXPECT_EQ(run_steps(tool, cx, {down({100, 100})}), json("[[]]"));
    EXPECT_FALSE(tool.busy());
    // Escape: nothing held gives nothing; anchors held empty the selection.
    EXPECT_TRUE(tool.key(cx, tooling::ToolKey::Escape, {}).empty());
    run_steps(tool, cx, {down({100, 100}), up({100, 100})});
    EXPECT_EQ(actions_json(tool.key(cx, tooling::ToolKey::Escape, {})),
              json(R"([{"execute": "selection.set", "params": {"ids": []}}])"));
}

TEST(PenTool, ContinuesDeletesAndAddsOnSelectedPaths) {
    const Document doc = page_document({open_path(5)});
    struct Case {
        std::vector<velmora_doc::ids::ItemId> selected;
        Point at;
        tooling::Cursor cursor;
        const char* press;
    };
    // Two distances are at work. Within 5 pixels of a selected path the press edits it; 5.5 pixels
    // beyond its start it is too far for that but still within the 6 pixels for continuing. New
    // anchors go to the end of a sub-path, so continuing from the start needs the reverse first,
    // while continuing from the end sends nothing.
    const Case cases[] = {
        // On the start of a selected path: the press deletes, the cursor shows continue.
        {{5}, {100, 300}, tooling::Cursor::PenContinue,
         R"([{"execute": "path.deleteAnchor", "params": {"id": 5, "subpath": 0, "anchor": 0}}])"},
        // 5.5 pixels beyond the start, away from the path: continues it, reversing first.
        {{5}, {94.5, 300}, tooling::Cursor::PenContinue,
         R"([{"execute": "path.reverse", "params": {"ids": [5], "subpath": 0}}])"},
        // Unselected: continued from within 6 pixels of either end.
        {{}, {303, 300}, tooling::Cursor::PenContinue, "[]"},
        // On a selected segment: add an anchor.
        {{5}, {200, 303}, tooling::Cursor::PenAdd,
         R"([{"execute": "path.addAnchor", "params": {"id": 5, "at": [200.0, 303.0], "tolerance": 5.0}}])"},
        {{}, {200, 303}, tooling::Cursor::Pen, "[]"},
    };
    for (const Case& c : cases) {
        PenTool tool;
        // The cursor is asked for before the press, on a tool that has seen no event, so it
        // depends on the context and the position alone.
        const auto cx = plain(doc, 1, c.selected);
        EXPECT_EQ(tool.cursor(cx, c.at, {}), c.cursor) << c.at.x;
        EXPECT_EQ(actions_json(tool.pointer(cx, {.pos = c.at, .phase = tooling::Phase::Down})), json(c.press))
            << c.at.x;
    }
    // Continuing from the end appends to that sub-path; a drag on the
    // continuing press shapes the end.
    PenTool tool;
    const auto cx = plain(doc);
    // The direction lines are mirrored in the end anchor (300, 300), not in the press at (303,
    // 300): the pointer at (320, 310) gives an incoming point of (280, 290). Nothing is selected,
    // so the tool itself has to remember that it is continuing item 5 when the second click
    // appends.
    EXPECT_EQ(run_steps(tool, cx, {down({303, 300}), drag({320, 310}), up({320, 310}), down({400, 400}),
                                   up({400, 400})}),
              json(R"([[], [], [{"execute": "path.setAnchor", "params": {"id": 5, "subpath": 0, "anchor": "last",
                          "in": [280.0, 290.0], "out": [320.0, 310.0]}}], [],
                       [{"execute": "path.appendAnchor", "params": {"id": 5, "subpath": 0,
                          "anchor": {"p": [400.0, 400.0], "in": [400.0, 400.0], "out": [400.0, 400.0]}}}]])"));
}

// --- pencil, smooth and erase -------------------------------------------------------------

TEST(PencilTool, ClicksStrokesAndZoom) {
    const Document doc = page_document();
    PencilTool tool;
    const auto cx = plain(doc);
    // A click gives two equal samples and sends nothing.
    EXPECT_EQ(run_steps(tool, cx, {down({100, 100}), up({100, 100})}), json("[[], []]"));
    // Alt at release closes.
    std::vector<Step> stroke{down({100, 100})};
    // The samples are at least 10 units apart, far more than the distance below which samples are
    // skipped.
    for (int i = 1; i <= 20; ++i) stroke.push_back(drag({100.0 + 10 * i, 100 + 40 * std::sin(i / 3.0)}));
    stroke.push_back(up({300, 100}, {.alt = true}));
    const Value runs = run_steps(tool, cx, stroke);
    const auto& params = last_of(runs).as_array()[0].as_object().find("params")->as_object();
    EXPECT_EQ(*params.find("closed"), Value(true));
    // How many anchors the stroke is reduced to depends on the curve fitting, so only a lower
    // limit is checked.
    EXPECT_GE(params.find("anchors")->as_array().size(), 2u);
    // At zoom 2 samples closer than half a point are skipped.
    const auto zoomed = plain(doc, 2);
    // Each sample is compared with the last one kept. 100.4 is dropped, 100.5 is exactly half a
    // point away and stays, and 100.9 is only 0.4 from 100.5, so it is dropped too. There is no
    // release, so the samples can still be read.
    run_steps(tool, zoomed, {down({100, 100}), drag({100.4, 100}), drag({100.5, 100}), drag({100.9, 100})});
    EXPECT_EQ(tool.samples(), (std::vector<Point>{{100, 100}, {100.5, 100}}));
}

TEST(PathDragTool, TargetsAndTolerance) {
    const Document doc = page_document({open_path(5), open_path(6, {100, 400}, {300, 400})});
    struct Case {
        bool erase;
        std::vector<velmora_doc::ids::ItemId> selected;
        double zoom;
        const char* expected;
    };
    // In the first case the stroke runs along item 5, yet item 6 is named, so with a selection the
    // target is not simply the path under the pointer. With nothing selected it is that path. The
    // release adds its own sample, so the last point appears twice, and the tolerance is 6 pixels
    // divided by the zoom.
    const Case cases[] = {
        {true, {6, 5}, 1, R"([{"execute": "path.erase", "params": {"id": 6, "points": [[200.0, 300.0], [210.0, 300.0], [210.0, 300.0]], "tolerance": 6.0}}])"},
        {false, {}, 2, R"([{"execute": "path.smooth", "params": {"id": 5, "points": [[200.0, 300.0], [210.0, 300.0], [210.0, 300.0]], "tolerance": 3.0}}])"},
    };
    for (const Case& c : cases) {
        PathDragTool tool(c.erase);
        const Value runs = run_steps(tool, plain(doc, c.zoom, c.selected), {down({200, 300}), drag({210, 300}), up({210, 300})});
        EXPECT_EQ(last_of(runs), json(c.expected));
    }
    PathDragTool erase(true);
    // Neither a selection nor a path under the press leaves the tool without a target, and the
    // release then sends nothing.
    EXPECT_EQ(run_steps(erase, plain(doc), {down({500, 600}), up({500, 600})}), json("[[], []]"));
}

}  // namespace
}  // namespace tools_test
