/*
 * Drives FrameTool with scripted presses, drags, releases and keys, and compares the returned
 * actions, as JSON, with literals or golden files. Element i of a run holds the actions of step i,
 * so in the chained indexes [1][0] is the begin sent by the first drag and [1][1] its preview. The
 * tool keeps its gesture between calls, which is why arrow keys are sent while a drag is still
 * open. Snapping is switched off except in the last test, so expected rectangles follow directly
 * from the pointer positions.
 */
#include <cmath>

#include <fmt/format.h>

#include "tools/frame.hpp"
#include "tools/tests/helpers.hpp"
#include "tools/tool.hpp"

namespace tools_test {
namespace {

using velmora_tools::frame::FrameTool;
using tooling::ToolKey;

// One right-hand page at x 0: spread and canvas coordinates agree.
Document drawing_document() { return document_of({spread_of({page_at(0, PageSide::Right)})}); }

// Turns smart guides off on top of context_of, which already leaves guides off by default, so
// nothing pulls a drawn edge away from the pointer.
velmora_tools::ToolContext unsnapped(const Document& doc, double zoom = 1) {
    auto cx = context_of(doc, zoom);
    cx.smart_guides = false;
    return cx;
}

TEST(FrameTool, ClickAsksForTheSizeAndThreePixelsDraw) {
    const Document doc = drawing_document();
    const auto cx = unsnapped(doc);
    FrameTool tool("rectangleFrame");
    base::json::Array runs;
    // At zoom 1 a drag of 2.9 units stays under the three-pixel threshold and counts as a click,
    // while exactly 3 in the next run starts drawing. Both runs use one tool, so the first release
    // must leave it ready for a new press.
    runs.push_back(run_steps(tool, cx, {down({100, 100}), drag({102.9, 100}), up({102.9, 100})}));
    runs.push_back(run_steps(tool, cx, {down({100, 100}), drag({103, 100}), drag({150, 180}), up({150, 180})}));
    expect_golden("frame_click_and_drag", Value(std::move(runs)));
    // At zoom 2, three pixels are 1.5 units.
    const Value zoomed = run_steps(tool, unsnapped(doc, 2), {down({100, 100}), drag({101.5, 100}), up({101.5, 100})});
    // Element 2 is the release. 1.5 units times zoom 2 is exactly 3 pixels, so a rectangle was
    // begun and is committed.
    EXPECT_EQ(zoomed.as_array()[2], json(R"(["commit"])"));
}

TEST(FrameTool, ShiftSquaresAndAltCentres) {
    const Document doc = drawing_document();
    const auto cx = unsnapped(doc);
    struct Case {
        tooling::Mods mods;
        Point to;
        const char* rect;
    };
    // Shift takes the longer side and keeps each axis's direction: (30, -10) becomes 30 by 30, up
    // and to the right. Alt makes the press the centre: (10, 20) reaches as far to the other side,
    // giving 90 to 110 and 80 to 120. With both, (-10, 20) becomes 20 each way from the centre.
    // Without either, a drag up and left still gives the smaller coordinates first.
    const Case cases[] = {
        {{.shift = true}, {130, 90}, "[100.0, 70.0, 130.0, 100.0]"},
        {{.alt = true}, {110, 120}, "[90.0, 80.0, 110.0, 120.0]"},
        {{.shift = true, .alt = true}, {90, 120}, "[80.0, 80.0, 120.0, 120.0]"},
        {{}, {80, 60}, "[80.0, 60.0, 100.0, 100.0]"},
    };
    for (const Case& c : cases) {
        FrameTool tool("rectangle");
        const Value steps = run_steps(tool, cx, {down({100, 100}, c.mods), drag(c.to, c.mods)});
        EXPECT_EQ(steps.as_array()[1].as_array()[1],
                  json(std::string(R"({"preview": "frame.create", "params": {"spread": {"kind": "doc", "index": 0},
                      "shape": "rectangle", "content": "unassigned", "rect": )") + c.rect + "}}"))
            << c.rect;
    }
}

TEST(FrameTool, ArrowKeysMakeAGrid) {
    const Document doc = drawing_document();
    const auto cx = unsnapped(doc);
    FrameTool tool("ellipseFrame");
    // Before a press there is no rectangle to divide, so an arrow key gives no action.
    EXPECT_TRUE(tool.key(cx, ToolKey::ArrowRight, {}).empty());
    run_steps(tool, cx, {down({100, 100}), drag({200, 160})});
    base::json::Array keys;
    for (const ToolKey k : {ToolKey::ArrowDown, ToolKey::ArrowRight, ToolKey::ArrowUp, ToolKey::ArrowLeft,
                            ToolKey::ArrowDown, ToolKey::Enter})
        keys.push_back(actions_json(tool.key(cx, k, {})));
    expect_golden("frame_grid_keys", Value(std::move(keys)));
    // None of the keys, Enter included, ends the gesture; the release below does.
    EXPECT_TRUE(tool.busy());
    run_steps(tool, cx, {up({200, 160})});
    EXPECT_FALSE(tool.busy());

    // A line has no grid: the arrow key is ignored even in the middle of a drag.
    FrameTool line("line");
    run_steps(line, cx, {down({100, 100}), drag({200, 160})});
    EXPECT_TRUE(line.key(cx, ToolKey::ArrowRight, {}).empty());
}

TEST(FrameTool, LabelsLinesAndTheSizeLabel) {
    const Document doc = drawing_document();
    const auto cx = unsnapped(doc);
    struct Case {
        const char* id;
        const char* label;
    };
    // An unknown id does not fail but draws a rectangle frame, as the last case shows.
    const Case cases[] = {{"polygonFrame", "Create Polygon Frame"}, {"line", "Create Line"},
                          {"rectangle", "Create Rectangle"},       {"ellipse", "Create Ellipse"},
                          {"nonsense", "Create Rectangle Frame"}};
    for (const Case& c : cases) {
        FrameTool tool(c.id);
        const Value steps = run_steps(tool, cx, {down({0, 0}), drag({10, 10})});
        EXPECT_EQ(steps.as_array()[1].as_array()[0], json(fmt::format(R"({{"begin": "{}"}})", c.label))) << c.id;
    }

    // Shift holds a line of (10, 9) at 45 degrees with its length.
    FrameTool line("line");
    const Value steps = run_steps(line, cx, {down({100, 100}, {.shift = true}), drag({110, 109}, {.shift = true})});
    const auto& params = steps.as_array()[1].as_array()[1].as_object().find("params")->as_object();
    const auto& b = params.find("b")->as_array();
    // The drag of (10, 9) has length sqrt(181), about 13.454. Divided by sqrt(2) that is about
    // 9.513 on each axis, so b lies near (109.513, 109.513) while a stays at the press.
    const double len = std::sqrt(181.0);
    EXPECT_NEAR(b[0].as_f64(), 100 + len / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(b[1].as_f64(), 100 + len / std::sqrt(2.0), 1e-9);
    EXPECT_EQ(*params.find("a"), json("[100.0, 100.0]"));

    // Without snapping only the size label is drawn, measured from the raw pointer.
    FrameTool rect("rectangleFrame");
    run_steps(rect, cx, {down({100, 100}), drag({130.4, 89.6})});
    // Read while the drag is still open, since no release was sent. The sizes are absolute and
    // rounded: 30.4 shows as 30, and 89.6 - 100 = -10.4 shows as 10.
    const auto overlays = rect.overlays(cx);
    ASSERT_EQ(overlays.size(), 1u);
    const auto& label = std::get<tooling::overlay::Label>(overlays[0]);
    EXPECT_EQ(label.text, "W: 30 pt  H: 10 pt");
    EXPECT_EQ(label.at, (Point{130.4, 89.6}));
    EXPECT_EQ(rect.cursor(cx, {0, 0}, {}), tooling::Cursor::Crosshair);
}

TEST(FrameTool, DrawnEdgesSnapToAnItem) {
    Document doc = drawing_document();
    add_item(doc, 0, rect_item(5, {300, 300, 400, 400}));
    // Uses context_of directly, because unsnapped() would switch off the smart guides this test
    // relies on.
    auto cx = context_of(doc);
    FrameTool tool("rectangleFrame");
    // The right edge at 298 lies 2 from the item's left edge.
    const Value steps = run_steps(tool, cx, {down({100, 100}), drag({298, 250})});
    EXPECT_EQ(*steps.as_array()[1].as_array()[1].as_object().find("params")->as_object().find("rect"),
              json("[100.0, 100.0, 300.0, 250.0]"));
    // One overlay is the size label, as in the unsnapped case; snapping must add at least one
    // more.
    EXPECT_GE(tool.overlays(cx).size(), 2u);
}

}  // namespace
}  // namespace tools_test
