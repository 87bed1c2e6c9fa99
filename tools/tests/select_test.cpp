/*
 * Exercises SelectionTool, both plain and direct, together with the free functions for handles,
 * rotation zones, brackets and resizing. run_steps() feeds in pointer events and returns one list
 * of actions for each; a drag usually opens with "begin", sends previews and ends with "commit".
 * The actions are not carried out, so the selection in a context stays as it was given, while the
 * tool carries its gesture from event to event and must see a release before the next one starts.
 * Longer sequences are compared with golden files. Canvas y grows downward, and pixel tolerances
 * are divided by the zoom.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "tools/select.hpp"
#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_tools::select::SelectionTool;
using tooling::Cursor;
using tooling::Mods;
using tooling::ToolKey;

// A right-hand page at x 0, so that spread and canvas coordinates agree on
// the first spread; the second spread lies 864 points lower.
Spread identity_spread(std::uint8_t quarter_turns = 0) {
    Page page = page_at(0, PageSide::Right);
    // The value counts quarter turns, so 1 shows the spread turned by 90 degrees.
    page.view_rotation = quarter_turns;
    return spread_of({page});
}

// Rectangles 7 (100..200), 12 (300..400 both ways), 13 (60, 400, 90, 420),
// a locked 11 (60, 250, 90, 280) and a group 9 holding 8 (300, 100, 400, 200).
Document select_document(std::uint8_t quarter_turns = 0, std::size_t spreads = 1) {
    std::vector<Spread> list;
    for (std::size_t i = 0; i < spreads; ++i) list.push_back(identity_spread(quarter_turns));
    Document doc = document_of(std::move(list));
    add_item(doc, 0, rect_item(7, {100, 100, 200, 200}));
    Item group = Item::make(9, 1, velmora_doc::item::Shape::Group, {}).value();
    EXPECT_TRUE(group.set_group({base::Shared<Item>(rect_item(8, {300, 100, 400, 200}))}));
    add_item(doc, 0, std::move(group));
    Item locked = rect_item(11, {60, 250, 90, 280});
    locked.locked = true;
    add_item(doc, 0, std::move(locked));
    add_item(doc, 0, rect_item(12, {300, 300, 400, 400}));
    add_item(doc, 0, rect_item(13, {60, 400, 90, 420}));
    // The ids above were given by hand and go up to 13. The counter has to be past them, or an
    // item that the document makes itself could repeat one.
    doc.next_id = 20;
    return doc;
}

// A context without snapping, with these items selected.
velmora_tools::ToolContext quiet(const Document& doc, std::vector<velmora_doc::ids::ItemId> selected = {},
                                 double zoom = 1.0) {
    auto cx = context_of(doc, zoom);
    // Without this, moves and resizes could be pulled toward the other items and the expected
    // numbers would shift. Tests of snapping switch it on again.
    cx.smart_guides = false;
    cx.selection.items = std::move(selected);
    return cx;
}

// Because y grows downward, larger angles run clockwise on screen: 0 is to the right of the centre
// and 90 is below it.
Point around(Point centre, double radius, double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    return {centre.x + radius * std::cos(r), centre.y + radius * std::sin(r)};
}

TEST(SelectHandles, HandlesAndRotationZone) {
    const Document doc = select_document();
    // `handle` counts clockwise from the top-left corner: 0 top left, 1 top, 3 right, 4 bottom
    // right, 5 bottom and 7 left. `rotates` says whether the point lies in the zone for turning;
    // no case has both.
    struct Case {
        const char* what;
        double zoom;
        Point at;
        std::optional<std::uint8_t> handle;
        bool rotates;
    };
    // The offset on each axis that puts a point 10 pixels away diagonally, about 7.07.
    const double diagonal = 10 / std::numbers::sqrt2;
    // A handle takes 5 pixels on each axis, so (155, 95) still hits the top middle although it is
    // about 7 away in a straight line. At zoom 2 the limit is 2.5 units, between the 2.4 and 2.6
    // of the cases. The turning zone is a band outside the corners: 4 pixels out the handle has
    // priority, 10 is in the zone and 20 is past it.
    const Case cases[] = {
        {"top-left corner", 1, {100, 100}, 0, false},
        {"5 pixels off the top middle", 1, {155, 95}, 1, false},
        {"bottom-right corner", 1, {200, 200}, 4, false},
        {"left middle", 1, {98, 150}, 7, false},
        {"2.4 units off at zoom 2", 2, {102.4, 102.4}, 0, false},
        {"2.6 units off at zoom 2", 2, {102.6, 102.6}, std::nullopt, false},
        {"10 pixels outside a corner", 1, {200 + diagonal, 100 - diagonal}, std::nullopt, true},
        {"4 pixels outside a corner", 1, {100 - 4 / std::numbers::sqrt2, 100 - 4 / std::numbers::sqrt2}, 0, false},
        {"20 pixels outside a corner", 1, {200 + 2 * diagonal, 200 + 2 * diagonal}, std::nullopt, false},
        {"just inside the box", 1, {110, 110}, std::nullopt, false},
        {"10 pixels outside at zoom 2", 2, {100 - diagonal / 2, 200 + diagonal / 2}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const auto cx = quiet(doc, {7}, c.zoom);
        EXPECT_EQ(velmora_tools::select::handle_at(cx, c.at), c.handle) << c.what;
        const auto pivot = velmora_tools::select::rotate_zone(cx, c.at);
        EXPECT_EQ(pivot.has_value(), c.rotates) << c.what;
        if (pivot) {
            EXPECT_EQ(*pivot, (Point{150, 150})) << c.what;
        }
    }
    // On a box narrower than two tolerances the earlier handle wins.
    Document narrow = document_of({identity_spread()});
    // The box is 6 wide, so its top middle lies at x 103, only 3 from the corner. Handles 0 and 1
    // both cover the point, and the lower number is taken.
    add_item(narrow, 0, rect_item(3, {100, 100, 106, 130}));
    EXPECT_EQ(velmora_tools::select::handle_at(quiet(narrow, {3}), {100, 100}), 0);
    EXPECT_FALSE(velmora_tools::select::handle_at(quiet(narrow), {100, 100}));
}

TEST(SelectHandles, ResizeRectangles) {
    using velmora_tools::select::resize_rect;
    // 100 wide and 50 high with its centre at (150, 125), the point that Alt keeps in place.
    const Rect start{100, 100, 200, 150};
    struct Case {
        std::uint8_t handle;
        Mods mods;
        Point p;
        Rect expected;
    };
    // A middle handle ignores the pointer's other axis, as the 0 in several cases shows. In the
    // first Shift case the width scales by 2 and the height by 1.2, so both take 2 and the result
    // is 200 by 100. With Shift on the bottom handle the height doubles, and the width doubles
    // about x 150, to 50 and 250. In the last case the right edge is dragged to 40, past the left
    // edge at 100, and stays there as x1.
    const Case cases[] = {
        {4, {}, {250, 180}, {100, 100, 250, 180}},
        {1, {}, {0, 80}, {100, 80, 200, 150}},
        {0, {.alt = true}, {90, 90}, {90, 90, 210, 160}},
        {3, {.alt = true}, {220, 0}, {80, 100, 220, 150}},
        // Proportions: the larger scale wins at a corner, the opposite corner stays.
        {4, {.shift = true}, {300, 160}, {100, 100, 300, 200}},
        // A middle handle keeps the other axis centred.
        {5, {.shift = true}, {0, 200}, {50, 100, 250, 200}},
        {0, {.shift = true, .alt = true}, {50, 125}, {50, 75, 250, 175}},
        // Turned inside out, not normalised.
        {3, {}, {40, 0}, {100, 100, 40, 150}},
    };
    for (const Case& c : cases) EXPECT_EQ(resize_rect(start, c.handle, c.mods, c.p), c.expected) << int(c.handle);
}

TEST(SelectGestures, ClickSelectsTheTopGroupOrTheItemItself) {
    const Document doc = select_document();
    SelectionTool plain(false);
    SelectionTool direct(true);
    const auto cx = quiet(doc);
    base::json::Array both;
    // The point lies in rectangle 8, which belongs to group 9. The plain tool comes first in the
    // golden file and the direct one second, so the order of these two calls matters.
    both.push_back(run_steps(plain, cx, {down({350, 150}), up({350, 150})}));
    both.push_back(run_steps(direct, cx, {down({350, 150}), up({350, 150})}));
    expect_golden("select_click_unselected", Value(std::move(both)));
    // Clicking an item already selected keeps the selection ready to drag.
    EXPECT_EQ(run_steps(plain, quiet(doc, {7}), {down({150, 150}), up({150, 150})}), json("[[], []]"));
}

TEST(SelectGestures, ShiftClickTogglesOnRelease) {
    const Document doc = select_document();
    SelectionTool tool(false);
    // A selected item: nothing on the press, the toggle on the release; an
    // unselected one toggles at once; a drag instead moves and toggles nothing.
    const auto cx = quiet(doc, {7, 12});
    const Mods shift{.shift = true};
    base::json::Array steps;
    // All three runs use the same context, so item 7 still counts as selected in the third
    // although the first one sent its toggle. Item 13 at (70, 410) is the unselected one.
    steps.push_back(run_steps(tool, cx, {down({150, 150}, shift), up({150, 150}, shift)}));
    steps.push_back(run_steps(tool, cx, {down({70, 410}, shift), up({70, 410}, shift)}));
    steps.push_back(run_steps(tool, cx, {down({150, 150}, shift), drag({150, 170}, shift), up({150, 170}, shift)}));
    expect_golden("select_shift_click", Value(std::move(steps)));
}

TEST(SelectGestures, ThreePixelsStartAMove) {
    const Document doc = select_document();
    SelectionTool tool(false);
    const auto cx = quiet(doc, {7});
    // Two pixels are still a click.
    EXPECT_EQ(run_steps(tool, cx, {down({150, 150}), drag({152, 150}), up({152, 150})}), json("[[], [], []]"));
    // The first drag covers exactly 3 pixels. The later drag to (160, 170) is measured from the
    // press, so it is an offset of (10, 20) and not a step from the drag before it.
    expect_golden("select_move_three_pixels",
                  run_steps(tool, cx, {down({150, 150}), drag({153, 150}), drag({160, 170}), up({160, 170})}));
    // At zoom 2, 1.5 canvas units are three pixels.
    const auto zoomed = quiet(doc, {7}, 2);
    const Value moved = run_steps(tool, zoomed, {down({150, 150}), drag({151.5, 150})});
    // Two actions, the "begin" and the first preview, show that the move has started.
    EXPECT_EQ(moved.as_array()[1].as_array().size(), 2u);
    tool.pointer(zoomed, {.pos = {151.5, 150}, .phase = tooling::Phase::Up});
}

TEST(SelectGestures, AltDragDuplicates) {
    const Document doc = select_document();
    SelectionTool tool(false);
    // Alt is held in every step, the release included, so the gesture does not change its meaning
    // on the way.
    const Mods alt{.alt = true};
    expect_golden("select_alt_duplicate", run_steps(tool, quiet(doc, {7}),
                                                    {down({150, 150}, alt), drag({170, 150}, alt),
                                                     drag({180, 160}, alt), up({180, 160}, alt)}));
}

TEST(SelectGestures, ShiftLocksAnAxisAndTheLockTurnsWithTheSpread) {
    const Mods shift{.shift = true};
    SelectionTool tool(false);
    base::json::Array runs;
    const Document plain = select_document();
    // The offsets from the press are (20, 5) and then (2, 30), so the longer axis changes within a
    // single gesture and the lock has to be decided anew.
    runs.push_back(run_steps(tool, quiet(plain, {7}), {down({150, 150}, shift), drag({170, 155}, shift),
                                                       drag({152, 180}, shift), up({152, 180}, shift)}));
    // On a spread turned a quarter turn, a drag across the screen moves the
    // items down their own spread.
    const Document turned = select_document(1);
    const auto cx = quiet(turned, {7});
    // The turn moves the item on the canvas, so the press point is taken from the selection's
    // bounds instead of a fixed (150, 150).
    const Point centre = cx.selection_bounds()->center();
    runs.push_back(run_steps(tool, cx, {down(centre, shift), drag(centre + Point{20, 5}, shift),
                                        up(centre + Point{20, 5}, shift)}));
    expect_golden("select_shift_axis_lock", Value(std::move(runs)));
}

TEST(SelectGestures, DragOntoTheNextSpread) {
    // The last drag is 870 lower than the press. Less the 864 between the spreads, that is 6 units
    // down on the second spread, with 10 to the right. The drag to y 500 before it is still on the
    // first spread.
    const Document doc = select_document(0, 2);
    SelectionTool tool(false);
    // The second spread lies 864 points lower on the canvas: the same place
    // on it is an offset of zero there.
    expect_golden("select_move_to_spread", run_steps(tool, quiet(doc, {7}),
                                                     {down({150, 150}), drag({150, 500}), drag({160, 1020}),
                                                      up({160, 1020})}));
}

TEST(SelectGestures, MoveSnapsToAnotherItemUnlessCmd) {
    const Document doc = select_document();
    SelectionTool tool(false);
    auto cx = quiet(doc, {7});
    cx.smart_guides = true;
    // Dragged right by 98: its right edge (298) lies 2 from item 12's left edge.
    const Value snapped = run_steps(tool, cx, {down({150, 150}), drag({248, 150})});
    // Action 0 of this step is the "begin", so the preview is at index 1. The pointer moved by 98,
    // and the 2 units up to item 12's left edge at 300 make the sent dx 100.
    EXPECT_EQ(snapped.as_array()[1].as_array()[1], json(R"({"preview": "transform.move",
        "params": {"dx": 100.0, "dy": 0.0, "copy": false}})"));
    EXPECT_FALSE(tool.overlays(cx).empty());
    // The run above has no release. Without this one, the next press would arrive in the middle of
    // a move.
    tool.pointer(cx, {.pos = {248, 150}, .phase = tooling::Phase::Up});
    const Mods cmd{.cmd = true};
    // Cmd is held on both steps and turns the snapping off for the gesture, so the same drag gives
    // the plain 98.
    const Value free = run_steps(tool, cx, {down({150, 150}, cmd), drag({248, 150}, cmd)});
    EXPECT_EQ(free.as_array()[1].as_array()[1], json(R"({"preview": "transform.move",
        "params": {"dx": 98.0, "dy": 0.0, "copy": false}})"));
    EXPECT_TRUE(tool.overlays(cx).empty());
}

TEST(SelectGestures, ResizeWithSpaceDistributesTwoItemsWithoutSnapping) {
    const Document doc = select_document();
    SelectionTool tool(false);
    auto cx = quiet(doc, {7, 12});
    // Smart guides are on here, so it is Space and not the context that keeps the resize from
    // snapping.
    cx.smart_guides = true;
    const Mods space{.space = true};
    // Items 7 and 12 together cover (100, 100) to (400, 400), so the press lands on the
    // bottom-right handle of their common box.
    expect_golden("select_resize_distribute",
                  run_steps(tool, cx, {down({400, 400}, space), drag({420, 440}, space), up({420, 440}, space)}));
    EXPECT_TRUE(tool.overlays(cx).empty());
}

TEST(SelectGestures, ShiftRotationTurnsByWholeEighths) {
    const Document doc = select_document();
    SelectionTool tool(false);
    const auto cx = quiet(doc, {7});
    // Pressed 10 pixels outside the bottom-right corner, 45 degrees from the
    // centre; then turned clockwise on screen by 44, 23 and 67 degrees.
    const Point pivot{150, 150};
    // Half the diagonal of the box of 100 by 100 is about 70.7, and 10 more puts the pointer in
    // the turning zone outside the corner.
    const double radius = 50 * std::numbers::sqrt2 + 10;
    const Mods shift{.shift = true};
    // The turn is measured from the press at 45 degrees, not from the step before. An eighth of a
    // turn is 45 degrees, and the nearest multiple for 44, 23 and 67 is 45 each time: 23 is just
    // above the halfway mark of 22.5 and 67 just below the one of 67.5.
    expect_golden("select_rotate_shift",
                  run_steps(tool, cx, {down(around(pivot, radius, 45), shift),
                                       drag(around(pivot, radius, 89), shift), drag(around(pivot, radius, 68), shift),
                                       drag(around(pivot, radius, 112), shift), up(around(pivot, radius, 112), shift)}));
}

TEST(SelectGestures, MarqueePassesOverEdgesAndLockedItems) {
    const Document doc = select_document();
    SelectionTool tool(false);
    const auto cx = quiet(doc, {7});
    // From (50, 50) to (100, 450): item 7 only touches the right edge, 11 is
    // locked, 13 lies inside.
    expect_golden("select_marquee", run_steps(tool, cx, {down({50, 50}), drag({80, 200}), drag({100, 450}),
                                                         up({100, 450})}));
    // Shift on the release is what turns the result into an addition; the drag in between is sent
    // without it. A marquee sends no "begin" or previews, only the selection at the end.
    EXPECT_EQ(run_steps(tool, cx, {down({50, 50}, {.shift = true}), drag({100, 450}), up({100, 450}, {.shift = true})}),
              json(R"([[], [], [{"execute": "selection.set", "params": {"ids": [13], "add": true}}]])"));
}

TEST(SelectGestures, DoubleClickOnATextFrameSwitchesToTheTypeTool) {
    Document doc = select_document();
    const auto made = doc.add_text_frame(SpreadRef::doc(0), {300, 500, 500, 600}, 1, "Hello", {});
    // The id is read from `made` below, so a failed insertion must stop the test here, and its
    // message says why.
    ASSERT_TRUE(made.has_value()) << made.error().text();
    SelectionTool tool(false);
    const auto cx = quiet(doc);
    const Value steps = run_steps(tool, cx, {down({400, 550}, {}, 2)});
    // The frame's id is given out by the document, so it is written into the expected text. The
    // doubled braces are how the formatter writes single ones.
    EXPECT_EQ(steps, json(fmt::format(R"([[{{"setTool": "type"}},
        {{"execute": "text.placeCaret", "params": {{"frame": {}, "point": [400.0, 550.0]}}}}]])", made->first)));
    // The second click hands over to the type tool at once, so no gesture may stay open here to
    // wait for a release.
    EXPECT_FALSE(tool.busy());
}

TEST(SelectKeys, KeysNudgeClearAndDeselect) {
    Document doc = select_document();
    // Set to 1 so that the distances can be read off directly: a plain arrow moves by 1 and Shift
    // makes it 10.
    doc.settings.make_mut().keyboard_increment = 1;
    SelectionTool tool(false);
    const auto selected = quiet(doc, {7});
    const auto none = quiet(doc);
    struct Case {
        ToolKey key;
        Mods mods;
        bool with_selection;
        const char* actions;
    };
    // Down is a positive dy. Alt moves a copy, as it does when dragging. With nothing selected the
    // keys send nothing, so Delete and Escape do not add empty commands.
    const Case cases[] = {
        {ToolKey::ArrowLeft, {.shift = true}, true,
         R"([{"execute": "transform.move", "params": {"dx": -10.0, "dy": 0.0, "copy": false}}])"},
        {ToolKey::ArrowDown, {.alt = true}, true,
         R"([{"execute": "transform.move", "params": {"dx": 0.0, "dy": 1.0, "copy": true}}])"},
        {ToolKey::Delete, {}, true, R"([{"execute": "edit.clear", "params": {}}])"},
        {ToolKey::Backspace, {}, true, R"([{"execute": "edit.clear", "params": {}}])"},
        {ToolKey::Escape, {}, true, R"([{"execute": "selection.set", "params": {"ids": []}}])"},
        {ToolKey::Enter, {}, true, "[]"},
        {ToolKey::Delete, {}, false, "[]"},
        {ToolKey::Escape, {}, false, "[]"},
        {ToolKey::ArrowUp, {}, false, "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actions_json(tool.key(c.with_selection ? selected : none, c.key, c.mods)), json(c.actions))
            << c.actions;
}

TEST(SelectKeys, CursorsFollowHandlesZonesAndDrags) {
    const Document doc = select_document();
    SelectionTool plain(false);
    SelectionTool direct(true);
    const auto cx = quiet(doc, {7});
    const double d = 10 / std::numbers::sqrt2;
    EXPECT_EQ(plain.cursor(cx, {100, 100}, {}), Cursor::ResizeNwSe);
    EXPECT_EQ(plain.cursor(cx, {200, 100}, {}), Cursor::ResizeNeSw);
    EXPECT_EQ(plain.cursor(cx, {150, 200}, {}), Cursor::ResizeV);
    EXPECT_EQ(plain.cursor(cx, {100 - d, 100 - d}, {}), Cursor::Rotate);
    EXPECT_EQ(plain.cursor(cx, {150, 150}, {}), Cursor::Arrow);
    // The direct tool does not offer the box's handles, so a corner shows its ordinary hollow
    // arrow.
    EXPECT_EQ(direct.cursor(cx, {100, 100}, {}), Cursor::ArrowHollow);
    plain.pointer(cx, {.pos = {150, 150}, .phase = tooling::Phase::Down});
    plain.pointer(cx, {.pos = {160, 150}, .phase = tooling::Phase::Drag});
    // The position (0, 0) is far from the item: once a move has started, the cursor comes from the
    // gesture and not from what lies under the pointer.
    EXPECT_EQ(plain.cursor(cx, {0, 0}, {}), Cursor::Move);
    EXPECT_TRUE(plain.busy());
    EXPECT_EQ(actions_json(plain.pointer(cx, {.pos = {160, 150}, .phase = tooling::Phase::Up})), json(R"(["commit"])"));
    EXPECT_FALSE(plain.busy());

    // On a spread turned a quarter turn, the cursor follows the handle in the
    // spread's own orientation.
    const Document turned = select_document(1);
    const auto turned_cx = quiet(turned, {7});
    const Rect box = *turned_cx.selection_bounds();
    SelectionTool resizing(false);
    // Before the press the cursor goes by the box as it stands on the canvas, where this is the
    // top-right corner.
    EXPECT_EQ(resizing.cursor(turned_cx, {box.x1, box.y0}, {}), Cursor::ResizeNeSw);
    resizing.pointer(turned_cx, {.pos = {box.x1, box.y0}, .phase = tooling::Phase::Down});
    // After the press it goes by the handle in the spread's own orientation. A quarter turn swaps
    // the diagonals, so the same corner now shows the other one.
    EXPECT_EQ(resizing.cursor(turned_cx, {0, 0}, {}), Cursor::ResizeNwSe);
}


TEST(SelectGestures, ShiftCmdOverridesTheParentItemUnderThePointer) {
    Document doc = select_document();
    Spread parent = spread_of({page_at(0, PageSide::Right)});
    parent.id = 60;
    parent.parent = velmora_doc::page::ParentInfo{"A", "Parent", std::nullopt};
    // Item 61 is on the parent spread only. The document's page shows it through the parent id set
    // below, so an ordinary click cannot select it as an item of the page.
    parent.items.emplace_back(rect_item(61, {500, 600, 580, 700}));
    doc.parents = velmora_doc::SpreadList(std::vector{base::Shared<Spread>(std::move(parent))});
    doc.spreads.update(0, [](base::Shared<Spread>& s) { s.make_mut().pages[0].parent = 60; });
    SelectionTool tool(false);
    const Mods both{.shift = true, .cmd = true};
    // The page index in this command counts from 0. The press alone sends the override and the
    // release adds nothing.
    EXPECT_EQ(run_steps(tool, quiet(doc), {down({540, 650}, both), up({540, 650}, both)}),
              json(R"([[{"execute": "zavedu.overrideParentItems", "params": {"page": 0, "ids": [61]}}], []])"));
    // Without Cmd the parent item is not hit: a Shift press on empty canvas sends nothing.
    EXPECT_EQ(run_steps(tool, quiet(doc), {down({540, 650}, {.shift = true})}), json("[[]]"));
}

TEST(SelectGestures, RotationSnapsToAnotherItemsAngle) {
    Document doc = select_document();
    // Item 12 turned 30 degrees counter-clockwise about its corner.
    doc.spreads.update(0, [](base::Shared<Spread>& s) {
        // The first function picks the item and the second changes it. A negative angle is
        // counter-clockwise because y grows downward.
        s.make_mut().items.mut_where([](const auto& item) { return item->id == 12; }, [](auto& item) {
            EXPECT_TRUE(item.make_mut().set_xf(velmora_geom::Affine::rotate(-std::numbers::pi / 6)));
        });
    });
    SelectionTool tool(false);
    auto cx = quiet(doc, {7});
    cx.smart_guides = true;
    const Point pivot{150, 150};
    const double radius = 50 * std::numbers::sqrt2 + 10;
    // Turned 29 degrees counter-clockwise on screen: pulled onto item 12's 30.
    const Value steps = run_steps(tool, cx, {down(around(pivot, radius, 45)), drag(around(pivot, radius, 16))});
    // A rotation opens on the press itself, unlike a move, which waits for 3 pixels. The first
    // action of the drag is therefore already the preview.
    EXPECT_EQ(steps.as_array()[0], json(R"([{"begin": "Rotate"}])"));
    const auto& preview = steps.as_array()[1].as_array()[0].as_object();
    EXPECT_EQ(*preview.find("preview"), Value("transform.rotate"));
    // The pointer went from 45 to 16, which is 29 degrees counter-clockwise, and the command
    // counts that direction as positive.
    EXPECT_NEAR(preview.find("params")->as_object().find("angle")->as_f64(), 30, 1e-9);
    EXPECT_FALSE(tool.overlays(cx).empty());
    EXPECT_EQ(tool.cursor(cx, {0, 0}, {}), Cursor::Rotate);
}

// Type on an open path from (100, 300) to (300, 300), brackets at 20 and `end`.
Item path_type_item(velmora_doc::ids::ItemId id, std::optional<double> end) {
    namespace path = velmora_geom::path;
    // The line is 200 long, so a distance along it becomes an x by adding 100: the bracket at 20
    // sits at x 120.
    path::PathData line{{path::SubPath{{path::Anchor::corner({100, 300}), path::Anchor::corner({300, 300})}, false}}};
    Item item = Item::make(id, 1, velmora_doc::item::Shape::Path, line).value();
    velmora_doc::item::TextFrame text;
    text.options.path = velmora_doc::item::PathType{.start = 20, .end = end};
    // The shape stays a path; giving it text content with path options is what makes it type on a
    // path.
    item.content = text;
    return item;
}

TEST(SelectBrackets, BracketsOfTypeOnAPath) {
    Document doc = select_document();
    add_item(doc, 0, path_type_item(30, 50));
    add_item(doc, 0, path_type_item(31, 1e9));
    Item locked = path_type_item(32, 50);
    locked.locked = true;
    add_item(doc, 0, std::move(locked));
    // The shared list is copied, changed and put back as a new one. Red is set so that the colour
    // of the brackets can be traced to the layer.
    auto layers = *doc.layers;
    layers[0].color = {255, 0, 0};
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(std::move(layers));
    using velmora_tools::select::bracket_at;
    using velmora_tools::select::path_type_of;

    // An end past the path's length is its length; a frame without path options has none.
    EXPECT_EQ(path_type_of(quiet(doc), 31)->end, 200);
    EXPECT_EQ(path_type_of(quiet(doc), 30)->end, 50);
    EXPECT_FALSE(path_type_of(quiet(doc), 7));
    // Number 0 is the start bracket at x 120 and 1 the end bracket at x 150. A bracket stands
    // across the path, so a point 8 units below the line can still hit it.
    EXPECT_EQ(bracket_at(quiet(doc, {30}), {121, 303}), (std::pair{velmora_doc::ids::ItemId{30}, std::uint8_t{0}}));
    EXPECT_EQ(bracket_at(quiet(doc, {30}), {150, 308}), (std::pair{velmora_doc::ids::ItemId{30}, std::uint8_t{1}}));
    // Halfway between them the pointer is 15 from each and hits neither. A locked item and an item
    // that is not selected offer no brackets either.
    EXPECT_FALSE(bracket_at(quiet(doc, {30}), {135, 300}));
    EXPECT_FALSE(bracket_at(quiet(doc, {32}), {121, 300}));
    EXPECT_FALSE(bracket_at(quiet(doc), {121, 300}));

    // Start bracket: across the path at 20, its short line toward the end; red from the layer.
    SelectionTool tool(false);
    const auto cx = quiet(doc, {30});
    const auto drawn = tool.overlays(cx);
    // Two lines for each bracket, the start bracket's first. The indexes below rely on this order.
    ASSERT_EQ(drawn.size(), 4u);
    const auto& across = std::get<tooling::overlay::Line>(drawn[0]);
    const auto& hang = std::get<tooling::overlay::Line>(drawn[1]);
    // The long line reaches 9 units to each side of the path at y 300. The short one leaves its
    // lower end and runs 5.4 units along the path, to 125.4.
    EXPECT_EQ(across.from, (Point{120, 291}));
    EXPECT_EQ(across.to, (Point{120, 309}));
    EXPECT_EQ(hang.from, (Point{120, 309}));
    EXPECT_NEAR(hang.to.x, 125.4, 1e-12);
    EXPECT_EQ(across.color, (tooling::Rgb{255, 0, 0}));
    const auto& end_hang = std::get<tooling::overlay::Line>(drawn[3]);
    // At the end bracket the short line points back toward the start, so the two brackets face
    // each other: 150 − 5.4 = 144.6.
    EXPECT_NEAR(end_hang.to.x, 150 - 5.4, 1e-12);
    EXPECT_EQ(tool.cursor(cx, {150, 300}, {}), tooling::Cursor::PathBracket);

    // Dragging the end bracket previews its new distance along the path.
    expect_golden("select_bracket_drag", run_steps(tool, cx, {down({150, 300}), drag({180, 310}), up({180, 310})}));
}

// A selection of many shapes is answered from the document's text frames: the
// brackets of a selected frame on a path still show among them, and a thread
// frame not on a path shows none.
TEST(SelectBrackets, AmongManySelectedShapes) {
    Document doc = select_document();
    std::vector<velmora_doc::ids::ItemId> shapes;
    // A hundred tiny shapes near y 400, far from the brackets at y 300, so that none of them can
    // be what the pointer hits.
    for (velmora_doc::ids::ItemId id = 1000; id < 1100; ++id) {
        const double x = 400 + static_cast<double>(id - 1000);
        add_item(doc, 0, rect_item(id, {x, 400, x + 1, 401}));
        shapes.push_back(id);
    }
    const auto layer = doc.layers->front().id;
    // Both frames are made through the document instead of being added as ready items, so that
    // they are among its text frames.
    const auto plain = doc.add_text_frame(SpreadRef::doc(0), {500, 500, 600, 600}, layer, "Plain", {});
    const auto on_path = doc.add_text_frame(SpreadRef::doc(0), {100, 280, 300, 320}, layer, "Along", {});
    ASSERT_TRUE(plain && on_path);
    // A pattern only: its path and its path options are copied to the real frame, and the item
    // itself never enters the document.
    const Item along = path_type_item(on_path->first, 50);
    Item* frame = doc.item_mut(on_path->first);
    ASSERT_TRUE(frame->set_path(along.path));
    // Only the path options are replaced, so the rest of the frame's content stays as the document
    // made it.
    std::get<velmora_doc::item::TextFrame>(frame->content).options.path =
        std::get<velmora_doc::item::TextFrame>(along.content).options.path;

    using velmora_tools::select::bracket_at;
    SelectionTool tool(false);
    auto with = shapes;
    with.push_back(plain->first);
    // With just the ordinary frame among the shapes there is no bracket to hit, to draw or to show
    // a cursor for. Adding the frame on a path turns all three answers round.
    EXPECT_FALSE(bracket_at(quiet(doc, with), {121, 303}));
    EXPECT_TRUE(tool.overlays(quiet(doc, with)).empty());
    EXPECT_EQ(tool.cursor(quiet(doc, with), {121, 303}, {}), tooling::Cursor::Arrow);
    with.push_back(on_path->first);
    EXPECT_EQ(bracket_at(quiet(doc, with), {121, 303}), (std::pair{on_path->first, std::uint8_t{0}}));
    EXPECT_EQ(tool.overlays(quiet(doc, with)).size(), 4u);
    EXPECT_EQ(tool.cursor(quiet(doc, with), {121, 303}, {}), tooling::Cursor::PathBracket);
}

TEST(SelectBrackets, ShortRangePrefersTheEndBracket) {
    Document doc = select_document();
    // With the end at 25 the brackets sit at x 120 and 125. The pointer at 122 is nearer to the
    // start bracket, 2 against 3, and the end bracket is still chosen. This keeps the end
    // reachable when the two lie close together.
    add_item(doc, 0, path_type_item(30, 25));
    EXPECT_EQ(velmora_tools::select::bracket_at(quiet(doc, {30}), {122, 300}),
              (std::pair{velmora_doc::ids::ItemId{30}, std::uint8_t{1}}));
}

TEST(SelectGestures, DirectSelectionDragsAnchorsAndHandles) {
    Document doc = select_document();
    namespace path = velmora_geom::path;
    // A curve whose first anchor has an outgoing handle and a retracted incoming one.
    path::PathData curve{{path::SubPath{{path::Anchor::with_handles({400, 500}, {400, 500}, {450, 450}),
                                         path::Anchor::corner({500, 500})},
                                        false}}};
    add_item(doc, 0, Item::make(40, 1, velmora_doc::item::Shape::Path, curve).value());
    SelectionTool tool(true);
    const auto cx = quiet(doc, {7, 40});
    using velmora_tools::select::anchor_at_in;
    // The retracted incoming handle has the same position as the anchor. The anchor has to be
    // reported, without a handle part, or it could not be dragged.
    EXPECT_EQ(anchor_at_in(cx, {40}, {400, 500}), (velmora_tools::select::AnchorHit{40, 0, 0, std::nullopt}));
    EXPECT_EQ(anchor_at_in(cx, {40}, {452, 452}),
              (velmora_tools::select::AnchorHit{40, 0, 0, velmora_tools::select::gesture::HandlePart::Out}));
    base::json::Array runs;
    // The first run takes the top-right corner of rectangle 7 and the second the outgoing handle
    // of item 40. Both are selected, so either press finds its target.
    runs.push_back(run_steps(tool, cx, {down({200, 100}), drag({210, 95}), up({210, 95})}));
    runs.push_back(run_steps(tool, cx, {down({450, 450}), drag({460, 440}), up({460, 440})}));
    expect_golden("select_direct_anchor_drag", Value(std::move(runs)));
}

TEST(SelectHandles, SnappedResizeFinishing) {
    using velmora_tools::select::finish_snapped_resize;
    const Rect start{100, 100, 200, 150};
    struct Case {
        const char* what;
        std::uint8_t handle;
        Mods mods;
        Rect proposed;
        // Left and right, then top and bottom: true marks an edge that takes part in the snap.
        std::array<bool, 2> x_edges, y_edges;
        velmora_tools::Snap snap;
        Rect expected;
    };
    // A pull in dx moves the dragged edge, 248 + 2 = 250, and with Alt the opposite edge moves as
    // far the other way. With Shift the pulled width of 200 is twice the start, so the height
    // becomes 100 and replaces the proposed 99. A matched size is added to the proposed one and
    // shared between both sides: 180 + 20 = 200 wide about x 150 gives 50 to 250.
    const Case cases[] = {
        {"right edge pulled", 3, {}, {100, 100, 248, 150}, {false, true}, {false, false}, {.dx = 2}, {100, 100, 250, 150}},
        {"left edge pulled", 7, {}, {52, 100, 200, 150}, {true, false}, {false, false}, {.dx = -2}, {50, 100, 200, 150}},
        {"Shift keeps proportions after the pull", 4, {.shift = true}, {100, 100, 298, 199}, {false, true},
         {false, false}, {.dx = 2}, {100, 100, 300, 200}},
        {"Alt grows both sides", 3, {.alt = true}, {50, 100, 250, 150}, {false, true}, {false, false}, {.dx = 2},
         {48, 100, 252, 150}},
        {"Alt takes a matched size", 4, {.alt = true}, {60, 80, 240, 170}, {false, true}, {false, true},
         {.width = 20.0, .height = 10.0}, {50, 75, 250, 175}},
        {"a matched size that is not finite is passed over", 3, {.alt = true}, {50, 100, 250, 150}, {false, true},
         {false, false}, {.width = std::numeric_limits<double>::infinity()}, {50, 100, 250, 150}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finish_snapped_resize(start, c.handle, c.proposed, c.mods, true, c.x_edges, c.y_edges, c.snap),
                  c.expected)
            << c.what;
    }
}

}  // namespace
}  // namespace tools_test
