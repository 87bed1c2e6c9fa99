/*
 * Runs scripted gestures through the hand, zoom, place, gap, conveyor, path type and gradient
 * tools and compares the actions they return. The tools only read the document and answer with
 * view changes, commands or begin, preview and commit, so one document can serve many gestures in
 * a row. The tests share nav_document, whose items lie at known places for the presses to hit or
 * miss, and nav_context, which sets the zoom and selection. Documents with a turned view check
 * that canvas movement is converted to the spread's own axes.
 */
#include <cmath>
#include <numbers>

#include "tools/gradient.hpp"
#include "tools/nav.hpp"
#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_tools::gradient::GradientTool;
using velmora_tools::nav::ConveyorTool;
using velmora_tools::nav::GapTool;
using velmora_tools::nav::HandTool;
using velmora_tools::nav::PathTypeTool;
using velmora_tools::nav::PlaceGun;
using velmora_tools::nav::ZoomTool;

// One right-hand page (spread and canvas coordinates agree): an empty frame
// 7, a group 9 holding 8, and a text frame 10.
Document nav_document(std::uint8_t quarter_turns = 0) {
    Page page = page_at(0, PageSide::Right);
    // The turn changes how canvas points map to the spread, not the items' own coordinates, so a
    // canvas press can meet different items than in the unturned document.
    page.view_rotation = quarter_turns;
    Document doc = document_of({spread_of({page})});
    add_item(doc, 0, rect_item(7, {100, 100, 200, 200}));
    Item group = Item::make(9, 1, velmora_doc::item::Shape::Group, {}).value();
    // Item 8 is added to the spread only through its group, which lets a test press on the member
    // and expect id 9.
    EXPECT_TRUE(group.set_group({base::Shared<Item>(rect_item(8, {300, 100, 400, 200}))}));
    add_item(doc, 0, std::move(group));
    Item text = rect_item(10, {100, 300, 200, 400});
    // Having text content is what sets item 10 apart from the empty frame 7; the place and path
    // type tools answer differently over the two.
    text.content = velmora_doc::item::TextFrame{};
    add_item(doc, 0, std::move(text));
    return doc;
}

velmora_tools::ToolContext nav_context(const Document& doc, double zoom = 1,
                                       std::vector<velmora_doc::ids::ItemId> sel = {}) {
    auto cx = context_of(doc, zoom);
    // Keeps reported coordinates equal to the scripted ones. An empty selection, the default,
    // leaves the tools to find their target under the pointer.
    cx.smart_guides = false;
    cx.selection.items = std::move(sel);
    return cx;
}

TEST(HandAndZoom, PanPowerZoomAndZoomFactors) {
    const Document doc = nav_document();
    HandTool hand;
    // The pan is in pixels and counted from the press, not from the previous drag: 10 units at
    // zoom 2 give 20, and the second drag reports x 20 again along with -5 * 2 = -10.
    EXPECT_EQ(run_steps(hand, nav_context(doc, 2), {down({100, 100}), drag({110, 100}), drag({110, 95}), up({110, 95})}),
              json(R"([[], [{"view": {"pan": [20.0, 0.0]}}], [{"view": {"pan": [20.0, -10.0]}}], []])"));
    // Alt at the press starts a power zoom that only the release ends.
    EXPECT_EQ(run_steps(hand, nav_context(doc), {down({5, 6}, {.alt = true}), drag({7, 8}), up({9, 10})}),
              json(R"([[{"view": {"powerZoom": "start", "at": [5.0, 6.0]}}],
                       [{"view": {"powerZoom": "move", "at": [7.0, 8.0]}}],
                       [{"view": {"powerZoom": "end", "at": [9.0, 10.0]}}]])"));

    ZoomTool zoom;
    const auto at1 = nav_context(doc);
    // A click zooms on the release, by 2 or with Alt by one half, so the press itself returns
    // nothing.
    EXPECT_EQ(run_steps(zoom, at1, {down({10, 20}), up({10, 20})}),
              json(R"([[], [{"view": {"zoomAt": [10.0, 20.0], "factor": 2.0}}]])"));
    EXPECT_EQ(run_steps(zoom, at1, {down({10, 20}, {.alt = true}), up({10, 20}, {.alt = true})}).as_array()[1],
              json(R"([{"view": {"zoomAt": [10.0, 20.0], "factor": 0.5}}])"));
    // Two pixels are too few to start zooming. At 150 pixels to the right the factor is e, and the
    // 40 pixels down don't count. The release after a real drag stays silent; otherwise it would
    // zoom once more as a click.
    const Value dragged = run_steps(zoom, at1, {down({0, 0}), drag({2, 0}), drag({150, 40}), up({150, 40})});
    EXPECT_EQ(dragged.as_array()[1], json("[]"));
    EXPECT_NEAR(dragged.as_array()[2].as_array()[0].as_object().find("view")->as_object().find("factor")->as_f64(),
                std::numbers::e, 1e-12);
    EXPECT_EQ(dragged.as_array()[3], json("[]"));
    // The limits: 40 from a start of 30, 0.05 from 1 dragged 450 pixels left.
    const Value high = run_steps(zoom, nav_context(doc, 30), {down({0, 0}), drag({10, 0})});
    // The factor is relative to the context's zoom, so the upper limit shows as 40 / 30. Ten units
    // at zoom 30 are 300 pixels, which would give e squared and a zoom of about 222 without the
    // limit.
    EXPECT_NEAR(high.as_array()[1].as_array()[0].as_object().find("view")->as_object().find("factor")->as_f64(),
                40.0 / 30.0, 1e-12);
    const Value low = run_steps(zoom, at1, {down({0, 0}), drag({-450, 0})});
    // 450 pixels to the left would give e to the power -3, about 0.0498, just below the limit of
    // 0.05.
    EXPECT_NEAR(low.as_array()[1].as_array()[0].as_object().find("view")->as_object().find("factor")->as_f64(),
                0.05, 1e-12);
}

TEST(PlaceGun, FramesPointsRectanglesAndEscape) {
    const Document doc = nav_document();
    const auto cx = nav_context(doc);
    struct Case {
        Point from;
        Point to;
        const char* expected;
    };
    // The press point decides the target. Over the empty frame only its id is sent; elsewhere the
    // spread, the press point and the dragged rectangle are sent, even when that rectangle has no
    // height.
    const Case cases[] = {
        {{150, 150}, {152, 150}, R"({"frame": 7})"},
        // A text frame: the press point at natural size.
        {{150, 350}, {152, 350},
         R"({"spread": {"kind": "doc", "index": 0}, "x": 150.0, "y": 350.0, "rect": [150.0, 350.0, 152.0, 350.0]})"},
        // Dragged from lower right to upper left: the same rectangle, the press as x and y.
        {{500, 600}, {400, 500},
         R"({"spread": {"kind": "doc", "index": 0}, "x": 500.0, "y": 600.0, "rect": [400.0, 500.0, 500.0, 600.0]})"},
        // Far out on the pasteboard: the nearest spread.
        {{100, -500}, {101, -500},
         R"({"spread": {"kind": "doc", "index": 0}, "x": 100.0, "y": -500.0, "rect": [100.0, -500.0, 101.0, -500.0]})"},
    };
    for (const Case& c : cases) {
        PlaceGun gun;
        const Value runs = run_steps(gun, cx, {down(c.from), drag(c.to), up(c.to)});
        // The release must end the gesture, whichever target it found.
        EXPECT_FALSE(gun.busy());
        EXPECT_EQ(runs.as_array()[2], Value(base::json::Array{base::json::Object{{"execute", "place.drop"},
                                                                                  {"params", json(c.expected)}}}))
            << c.expected;
    }
    PlaceGun gun;
    // Escape needs no gesture in progress: it leaves the tool by switching to selection, while
    // Enter does nothing.
    EXPECT_EQ(actions_json(gun.key(cx, tooling::ToolKey::Escape, {})), json(R"([{"setTool": "selection"}])"));
    EXPECT_TRUE(gun.key(cx, tooling::ToolKey::Enter, {}).empty());
}

TEST(GapConveyorAndPathType, OneGestureEach) {
    const Document doc = nav_document();
    const auto cx = nav_context(doc);
    GapTool gap;
    // The press lies between item 7, ending at x 200, and the group, starting at 300. One unit of
    // movement sends nothing; at three the begin and the first preview come together. "at" stays
    // at the press and dx is the whole distance from it, 253 - 250 = 3.
    EXPECT_EQ(run_steps(gap, cx, {down({250, 150}), drag({251, 150}), drag({253, 150}), up({253, 150})}),
              json(R"([[], [], [{"begin": "Move Gap"}, {"preview": "gap.move", "params": {"spread": {"kind": "doc",
                       "index": 0}, "at": [250.0, 150.0], "dx": 3.0, "dy": 0.0}}], ["commit"]])"));
    // A quarter-turned spread: right on the canvas is along the spread's y.
    const Document turned = nav_document(1);
    const auto tcx = nav_context(turned);
    GapTool turned_gap;
    const Value runs = run_steps(turned_gap, tcx, {down({250, 150}), drag({260, 150})});
    const auto& params = runs.as_array()[1].as_array()[1].as_object().find("params")->as_object();
    EXPECT_NEAR(params.find("dx")->as_f64(), 0, 1e-9);
    // Compares only the size of dy, so the test doesn't fix which way the quarter turn goes.
    EXPECT_NEAR(std::abs(params.find("dy")->as_f64()), 10, 1e-9);

    ConveyorTool collector(false);
    // Both conveyor tools act on the press, so these scripts have no releases. The second press
    // hits no item and collects nothing.
    EXPECT_EQ(run_steps(collector, cx, {down({150, 150}), down({500, 700})}),
              json(R"([[{"execute": "conveyor.collect", "params": {"ids": [7]}}], []])"));
    // The constructor's flag turns the collector into a placer, and Alt at the press becomes
    // "keep".
    ConveyorTool placer(true);
    EXPECT_EQ(run_steps(placer, cx, {down({10, 20}, {.alt = true}), down({10, 20})}),
              json(R"([[{"execute": "conveyor.place", "params": {"spread": {"kind": "doc", "index": 0}, "x": 10.0,
                        "y": 20.0, "keep": true}}], [{"execute": "conveyor.place", "params": {"spread": {"kind": "doc",
                        "index": 0}, "x": 10.0, "y": 20.0, "keep": false}}]])"));

    PathTypeTool type;
    // This tool acts on the release alone, so the later releases need no press before them. Frame
    // 7 gives the command followed by the switch to the type tool; the text frame and the empty
    // spot give nothing.
    EXPECT_EQ(run_steps(type, cx, {down({150, 150}), up({150, 150}), up({150, 350}), up({600, 700})}),
              json(R"([[], [{"execute": "type.onPath", "params": {"id": 7}}, {"setTool": "type"}], [], []])"));
}

TEST(GradientTool, TargetsShortDragsShiftAndTurnedViews) {
    const Document doc = nav_document();
    const auto cx = nav_context(doc);
    // False selects object.gradient, true object.gradientFeather. The begin is already sent on the
    // press, so a drag too short for a preview has to end in a cancel rather than in silence. One
    // tool runs three gestures here, and none may leave state behind for the next.
    GradientTool swatch(false);
    // An unselected group member gives the group.
    EXPECT_EQ(run_steps(swatch, cx, {down({350, 150}), drag({370, 150}), up({370, 150})}),
              json(R"([[{"begin": "Gradient"}], [{"preview": "object.gradient", "params": {"ids": [9],
                        "from": [350.0, 150.0], "to": [370.0, 150.0]}}], ["commit"]])"));
    // 1.5 pixels: no preview, cancelled.
    EXPECT_EQ(run_steps(swatch, cx, {down({150, 150}), drag({151.5, 150}), up({151.5, 150})}),
              json(R"([[{"begin": "Gradient"}], [], ["cancel"]])"));
    // Nothing under the pointer and nothing selected: nothing.
    EXPECT_EQ(run_steps(swatch, cx, {down({500, 700}), drag({520, 700}), up({520, 700})}), json("[[], [], []]"));
    // Shift: 45 degrees, the length kept.
    GradientTool feather(true);
    const Value shifted = run_steps(feather, nav_context(doc, 1, {7, 10}), {down({150, 150}), drag({160, 159}, {.shift = true})});
    const auto& first = shifted.as_array()[0].as_array()[0];
    EXPECT_EQ(first, json(R"({"begin": "Gradient Feather"})"));
    const auto& preview = shifted.as_array()[1].as_array()[0].as_object();
    EXPECT_EQ(preview.find("preview")->as_string(), "object.gradientFeather");
    const auto& to = preview.find("params")->as_object().find("to")->as_array();
    // The drag of (10, 9) has length sqrt(181); at 45 degrees each axis gets sqrt(181 / 2), about
    // 9.513, so "to" lies near (159.513, 159.513).
    const double r = std::sqrt(181.0 / 2);
    EXPECT_NEAR(to[0].as_f64(), 150 + r, 1e-9);
    EXPECT_NEAR(to[1].as_f64(), 150 + r, 1e-9);
    // A quarter-turned view: the drag in the spread's own axes.
    const Document turned = nav_document(1);
    GradientTool turned_tool(false);
    // Selecting item 7 gives the gesture a target without relying on what lies under the pointer
    // in the turned view.
    const Value tr = run_steps(turned_tool, nav_context(turned, 1, {7}), {down({250, 150}), drag({270, 150})});
    const auto& tp = tr.as_array()[1].as_array()[0].as_object().find("params")->as_object();
    const auto& f = tp.find("from")->as_array();
    const auto& t = tp.find("to")->as_array();
    // Compares differences, not positions: 20 units to the right on the canvas must appear wholly
    // along the spread's y, in either direction.
    EXPECT_NEAR(t[0].as_f64() - f[0].as_f64(), 0, 1e-9);
    EXPECT_NEAR(std::abs(t[1].as_f64() - f[1].as_f64()), 20, 1e-9);
}

}  // namespace
}  // namespace tools_test
