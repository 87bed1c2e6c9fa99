/*
 * Checks the ports on threaded text frames: where they sit, what loading one leads to, and which
 * thread and unthread actions come out. threaded_frames builds the scene and thread_context
 * selects the frames whose ports are shown. A press and release on a port loads it into the
 * selection tool, and the next gesture uses it, so the order of steps matters and a tool is often
 * carried from one check to the next. Port 0 is the in-port on the left edge, port 1 the out-port
 * on the right. The actions are compared but not run, so the threads stay as built.
 */
#include <fmt/format.h>

#include "tools/select.hpp"
#include "tools/tests/helpers.hpp"
#include "tools/thread.hpp"

namespace tools_test {
namespace {

using velmora_doc::ids::ItemId;
using velmora_tools::thread::Follow;
using velmora_tools::thread::Loaded;

// Three threaded text frames A → B → C, a lone text frame D and a graphic
// frame G on one right-hand page at x 0 (spread and canvas coordinates agree).
struct Threads {
    Document doc;
    ItemId a = 0, b = 0, c = 0, d = 0, g = 0;
};

Threads threaded_frames() {
    Page page = page_at(0, PageSide::Right);
    Threads t{document_of({spread_of({page})})};
    t.doc.next_id = 100;
    // Reports a failure and returns id 0 instead of stopping: the ASSERT macros of GoogleTest
    // return without a value and cannot be used in a function that returns one.
    const auto frame = [&](const Rect& r) {
        auto made = t.doc.add_text_frame(SpreadRef::doc(0), r, 1, "Some text", {});
        EXPECT_TRUE(made.has_value());
        return made ? made->first : ItemId{0};
    };
    t.a = frame({100, 100, 300, 120});
    t.b = frame({100, 200, 300, 300});
    t.c = frame({100, 400, 300, 500});
    t.d = frame({350, 100, 550, 200});
    EXPECT_TRUE(t.doc.thread(t.a, t.b));
    EXPECT_TRUE(t.doc.thread(t.b, t.c));
    Item graphic = rect_item(t.doc.take_id(), {350, 400, 550, 500});
    graphic.content = velmora_doc::item::Graphic{};
    // The id has to be read before the item is moved into the document on the next line.
    t.g = graphic.id;
    add_item(t.doc, 0, std::move(graphic));
    return t;
}

velmora_tools::ToolContext thread_context(const Document& doc, std::vector<ItemId> selected, double zoom = 1) {
    auto cx = context_of(doc, zoom);
    cx.smart_guides = false;
    cx.selection.items = std::move(selected);
    return cx;
}

TEST(ThreadPorts, CentresAndHitBoxes) {
    const Threads t = threaded_frames();
    using velmora_tools::thread::port_center;
    const auto cx1 = thread_context(t.doc, {t.a});
    const auto cx2 = thread_context(t.doc, {t.a}, 2);
    // A is 20 points tall: at zoom 1 each port sits half the edge (10) from its corner.
    EXPECT_EQ(port_center(t.doc, cx1.zavedu, t.a, 0, 1), (Point{100, 110}));
    EXPECT_EQ(port_center(t.doc, cx1.zavedu, t.a, 1, 1), (Point{300, 110}));
    // On a tall enough edge the in-port sits 14.5 / zoom below the top and the out-port 12 / zoom
    // above the bottom. At zoom 2 that is 100 + 7.25 and 120 - 6; at zoom 1 both distances exceed
    // half of A's 20 points and are cut to 10.
    EXPECT_EQ(port_center(t.doc, cx2.zavedu, t.a, 0, 2), (Point{100, 107.25}));
    EXPECT_EQ(port_center(t.doc, cx2.zavedu, t.a, 1, 2), (Point{300, 114}));
    EXPECT_FALSE(port_center(t.doc, cx1.zavedu, 9999, 0, 1));

    using velmora_tools::thread::port_at;
    struct Case {
        double zoom;
        Point at;
        std::optional<std::pair<ItemId, std::uint8_t>> port;
    };
    // A port is hit up to 6.25 / zoom from its centre on each axis, the limit included. At zoom 1
    // around (100, 110) the corner (106.25, 116.25) still counts and x 106.3 does not; at zoom 2
    // the reach is 3.125.
    const Case cases[] = {
        {1, {106.25, 116.25}, std::pair{t.a, std::uint8_t{0}}},
        {1, {106.3, 110}, std::nullopt},
        {1, {293.75, 110}, std::pair{t.a, std::uint8_t{1}}},
        {2, {303.125, 114 - 3.125}, std::pair{t.a, std::uint8_t{1}}},
        {2, {303.2, 114}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(port_at(thread_context(t.doc, {t.a}, c.zoom), c.at), c.port) << c.zoom << " " << c.at.x;
    }
    // Only selected text frames show ports.
    EXPECT_FALSE(port_at(thread_context(t.doc, {t.g}), {100, 110}));
    EXPECT_FALSE(port_at(thread_context(t.doc, {}), {100, 110}));
}

TEST(ThreadPorts, DoubleClickOnAPortUnthreads) {
    const Threads t = threaded_frames();
    velmora_tools::select::SelectionTool tool(false);
    const auto cx = thread_context(t.doc, {t.b, t.c});
    // B's out-port, then C's: the last frame's out-port has nothing after it.
    EXPECT_EQ(run_steps(tool, cx, {down({300, 290}, {}, 2)}),
              json(fmt::format(R"([[{{"execute": "text.unthread", "params": {{"frame": {}, "side": "after"}}}}]])", t.b)));
    EXPECT_EQ(run_steps(tool, cx, {down({300, 490}, {}, 2)}), json("[[]]"));
    // C still has B before it, because the unthread action returned above was never applied to the
    // document. The in-port asks for the side before.
    EXPECT_EQ(run_steps(tool, cx, {{tooling::Phase::DoubleClick, {100, 414.5}}}),
              json(fmt::format(R"([[{{"execute": "text.unthread", "params": {{"frame": {}, "side": "before"}}}}]])", t.c)));
    EXPECT_FALSE(tool.loaded());
}

TEST(ThreadLoaded, ClickFrameRectangles) {
    Page page = page_at(0, PageSide::Right);
    page.margins = velmora_doc::page::Margins::all(36);
    page.columns.count = 2;
    page.columns.gutter = 12;
    const Document doc = document_of({spread_of({page})});
    using velmora_tools::thread::click_frame_rect;
    // Columns 36..300 and 312..576, the margin area's bottom at 756.
    EXPECT_EQ(click_frame_rect(doc, SpreadRef::doc(0), {100, 200}), (Rect{36, 200, 300, 756}));
    // x 305 lies in the gutter and goes to the column on its left. Only 5 points remain above the
    // margin, so the frame is made 72 tall, 751 + 72 = 823, and passes the margin.
    EXPECT_EQ(click_frame_rect(doc, SpreadRef::doc(0), {305, 751}), (Rect{36, 751, 300, 823}));
    // Right of the page's columns the frame starts at the click and keeps the column width: 700 +
    // 264 = 964.
    EXPECT_EQ(click_frame_rect(doc, SpreadRef::doc(0), {700, 100}), (Rect{700, 100, 964, 756}));
    EXPECT_FALSE(click_frame_rect(doc, SpreadRef::doc(3), {100, 100}));
}

TEST(ThreadLoaded, ResolveFollowsTheFrameThatJoined) {
    const Threads t = threaded_frames();
    struct Case {
        Loaded loaded;
        std::optional<Loaded> resolved;
    };
    // A plain port resolves to itself. With a Follow, the neighbour on the port's side is looked
    // up: B follows A, so expecting exactly B moves the port to B and clears the Follow, while
    // expecting C, or something other than B, gives nothing yet. Port 0 looks backwards, from C to
    // B. A missing neighbour, a frame without text and an unknown id also give nothing.
    const Case cases[] = {
        {{std::nullopt, t.a, 1}, Loaded{std::nullopt, t.a, 1}},
        {{Follow{Follow::Expect::Exactly, t.b}, t.a, 1}, Loaded{std::nullopt, t.b, 1}},
        {{Follow{Follow::Expect::Exactly, t.c}, t.a, 1}, std::nullopt},
        {{Follow{Follow::Expect::OtherThan, t.b}, t.a, 1}, std::nullopt},
        {{Follow{Follow::Expect::OtherThan, t.d}, t.c, 0}, Loaded{std::nullopt, t.b, 0}},
        {{Follow{}, t.c, 1}, std::nullopt},
        {{std::nullopt, t.g, 1}, std::nullopt},
        {{std::nullopt, 9999, 1}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.loaded.resolve(t.doc), c.resolved) << c.loaded.frame;
}

TEST(ThreadLoaded, DrawnFramesJoinFromTheInPort) {
    const Threads t = threaded_frames();
    velmora_tools::select::SelectionTool tool(false);
    // The in-port of the first frame A, then of B, whose thread starts at A.
    const auto draw_from = [&](ItemId frame, Point port, tooling::Mods mods) {
        const auto cx = thread_context(t.doc, {frame});
        // The first press and release load the port; the second press draws. The modifiers belong
        // to the drawing alone.
        return run_steps(tool, cx, {down(port), up(port), down({400, 550}, mods), drag({450, 600}, mods),
                                    drag({500, 650}, mods), up({500, 650}, mods)});
    };
    base::json::Array runs;
    runs.push_back(draw_from(t.a, {100, 110}, {}));
    // While the press is dragged, the frame it would make is shown.
    const auto cx = thread_context(t.doc, {t.a});
    run_steps(tool, cx, {down({100, 110}), up({100, 110}), down({400, 550}), drag({401, 551})});
    // One unit of movement is still too little to count as drawing, so no rectangle is shown yet.
    EXPECT_TRUE(tool.overlays(cx).empty());
    run_steps(tool, cx, {drag({450, 600})});
    const auto shown = tool.overlays(cx);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<tooling::overlay::Marquee>(shown[0]).rect, (Rect{400, 550, 450, 600}));
    // Finishes the half-drawn frame, so that the next run can load a port of its own.
    run_steps(tool, cx, {up({450, 600})});
    runs.push_back(draw_from(t.b, {100, 214.5}, {.shift = true}));
    expect_golden("thread_draw_from_in_port", Value(std::move(runs)));
    EXPECT_FALSE(tool.loaded());
}

TEST(ThreadLoaded, ClicksThreadUnthreadAndKeepTheLoadedPort) {
    const Threads t = threaded_frames();
    velmora_tools::select::SelectionTool tool(false);
    const auto cx = thread_context(t.doc, {t.a, t.c});
    // C's out-port: a click on the graphic frame is refused and keeps it loaded.
    run_steps(tool, cx, {down({300, 488}), up({300, 488})});
    ASSERT_TRUE(tool.loaded());
    EXPECT_EQ(tool.cursor(cx, {450, 450}, {}), tooling::Cursor::NotAllowed);
    EXPECT_EQ(tool.cursor(cx, {200, 450}, {}), tooling::Cursor::LoadedText);
    EXPECT_EQ(tool.cursor(cx, {450, 150}, {}), tooling::Cursor::ThreadLink);
    EXPECT_EQ(run_steps(tool, cx, {down({450, 450}), up({450, 450})}), json("[[], []]"));
    ASSERT_TRUE(tool.loaded());
    // With Alt, a click on D threads it and stays loaded for D's own neighbour.
    const tooling::Mods alt{.alt = true};
    EXPECT_EQ(run_steps(tool, cx, {down({450, 150}, alt), up({450, 150}, alt)}),
              json(fmt::format(R"([[], [{{"execute": "text.thread", "params": {{"from": {}, "to": {}}}}}]])", t.c, t.d)));
    ASSERT_TRUE(tool.loaded());
    // The thread action has only been returned, so D does not follow C yet. The tool keeps C's
    // port with a note to move on once exactly D comes after it.
    EXPECT_EQ(*tool.loaded(), (Loaded{Follow{Follow::Expect::Exactly, t.d}, t.c, 1}));
    // Escape drops the port.
    EXPECT_EQ(actions_json(tool.key(cx, tooling::ToolKey::Escape, {})), json(R"(["cancel"])"));
    EXPECT_FALSE(tool.loaded());

    // A's out-port: a click on B, next in the thread, unthreads.
    run_steps(tool, cx, {down({300, 110}), up({300, 110})});
    EXPECT_EQ(tool.cursor(cx, {200, 250}, {}), tooling::Cursor::Unthread);
    EXPECT_EQ(run_steps(tool, cx, {down({200, 250}), up({200, 250})}),
              json(fmt::format(R"([[], [{{"execute": "text.unthread", "params": {{"frame": {}, "side": "after"}}}}]])", t.a)));
    EXPECT_FALSE(tool.loaded());
}

TEST(ThreadLoaded, AClickOnEmptyCanvasMakesAColumnWideFrame) {
    Threads t = threaded_frames();
    // The margins are set before the context is made from the document. They leave one column from
    // 36 to 576.
    t.doc.spreads.update(0, [](base::Shared<Spread>& s) {
        auto& page = s.make_mut().pages[0];
        page.margins = velmora_doc::page::Margins::all(36);
    });
    velmora_tools::select::SelectionTool tool(false);
    const auto cx = thread_context(t.doc, {t.c});
    run_steps(tool, cx, {down({300, 488}), up({300, 488})});
    EXPECT_TRUE(tool.overlays(cx).empty());
    // A release 1 unit away still counts as a click, and the frame's top is at the release, y 601.
    // Shift asks for autoflow. The line break inside the raw string is plain white space to the
    // JSON parser.
    EXPECT_EQ(run_steps(tool, cx, {down({200, 600}, {.shift = true}), up({201, 601}, {.shift = true})}),
              json(fmt::format(R"([[], [{{"execute": "text.thread", "params": {{"from": {}, "autoflow": true,
                  "rect": [36.0, 601.0, 576.0, 756.0], "spread": {{"kind": "doc", "index": 0}}}}}}]])", t.c)));
}

}  // namespace
}  // namespace tools_test
