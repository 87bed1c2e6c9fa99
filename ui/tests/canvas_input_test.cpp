// Input on the canvas: wheel scrolling and zooming, temporary hands, pointer
// events for the tools with their click counts, the Hand tool's hold, keys.
#include <cmath>

#include "engine/cmd/registry.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_ui::canvas::InputFrame;
using velmora_ui::canvas::route_input;
using velmora_ui::canvas::ScreenPoint;

// The rectangle starts at (0, 0), so a screen point in these tests is also a point measured from
// the canvas corner, with no ruler bands to add.
constexpr velmora_ui::WindowRect kCanvas{0, 0, 800, 600};

// A new document on an 800 x 600 canvas, with the full command set.
struct InputApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};

    // The document is made first, because `fit` works on the active view. The fitted zoom is not a
    // round number to rely on: tests below either set their own zoom or read the fitted one and
    // divide by it.
    InputApp() {
        EXPECT_TRUE(app.run("file.new", ui_test::Object{}).has_value());
        app.canvas_rect = kCanvas;
        velmora_ui::canvas::fit(app, kCanvas, "spread");
    }

    // A frame with the pointer over the canvas at `at`.
    static InputFrame over(ScreenPoint at, double time = 0) {
        // The frame starts with the pointer hovering and no button, key or wheel set. Each test
        // adds just the input it is about, so an unexpected effect can be traced to those fields.
        InputFrame in;
        in.response.rect = kCanvas;
        in.response.hovered = true;
        in.pointer = at;
        in.time = time;
        return in;
    }
    void route(const InputFrame& in) { (void)route_input(app, in, kCanvas); }
    [[nodiscard]] const velmora_ui::View& view() const { return *app.view(); }
    // Counts the first spread alone, which is enough to tell whether a tool drew a frame.
    [[nodiscard]] std::size_t items() const { return app.session.active_doc()->doc->spreads[0]->items.size(); }
    // Press, move and release of the primary button, each a frame.
    void press(ScreenPoint at, double time) {
        InputFrame in = over(at, time);
        in.press = at;
        // `activated` and `primary_pressed` belong to the first frame of a press only; `drag_to`
        // leaves both out so that a held frame is not taken for a new click.
        in.primary_pressed = in.primary_down = in.response.active = in.response.activated = true;
        route(in);
    }
    void drag_to(ScreenPoint from, ScreenPoint to, double time) {
        InputFrame in = over(to, time);
        in.press = from;
        in.primary_down = in.response.active = true;
        // The movement is the whole way from the press, which fits a single held frame. A second
        // call with the same `from` would report the first stretch again.
        in.movement = {to.x - from.x, to.y - from.y};
        route(in);
    }
    void release(std::optional<ScreenPoint> at, ScreenPoint from, double time) {
        // The placeholder point only lets `over` build the frame; the next lines put back the real
        // pointer, which may be missing, and work out the hover from it. At (900, 700) the pointer
        // exists but `hovered` is false.
        InputFrame in = over(at.value_or(ScreenPoint{}), time);
        in.pointer = at;
        in.response.hovered = at && kCanvas.contains(at->x, at->y);
        in.press = from;
        in.primary_released = true;
        route(in);
    }
};

TEST(CanvasInput, WheelZoomsWithTheCommandKeyAndScrollsOtherwise) {
    const struct {
        // Starting from zoom 1 the factor is the resulting zoom. It follows exp(0.003 * dy): 100
        // gives exp(0.3), about 1.35. A delta of 1000 would give exp(3), about 20, so one frame is
        // held to the range 0.5 to 2.
        float dy;
        double factor;
    } zooms[] = {{100, std::exp(0.3)}, {-100, std::exp(-0.3)}, {1000, 2}, {-1000, 0.5}};
    for (const auto& z : zooms) {
        InputApp a;
        a.app.view_mut()->zoom = 1;
        InputFrame in = InputApp::over({400, 300});
        in.scroll_y = z.dy;
        in.cmd = true;
        // Taken before the frame is routed, since routing changes the view. The same canvas point
        // must lie under the pointer afterwards: the zoom is anchored at the pointer, not at the
        // canvas corner.
        const velmora_ui::CanvasPoint under = velmora_ui::canvas::Xf::of(a.view(), kCanvas).to_canvas({400, 300});
        a.route(in);
        EXPECT_NEAR(a.view().zoom, z.factor, 1e-9) << z.dy;
        const velmora_ui::CanvasPoint after = velmora_ui::canvas::Xf::of(a.view(), kCanvas).to_canvas({400, 300});
        EXPECT_NEAR(after.x, under.x, 1e-6);
        EXPECT_NEAR(after.y, under.y, 1e-6);
    }
    {
        // A notch in, then a notch out: the zoom it started at.
        InputApp a;
        a.app.view_mut()->zoom = 1.25;
        // The steps multiply, so opposite deltas cancel: 1.25 * exp(0.15) * exp(-0.15) is 1.25
        // again. A delta of 50 stays well inside the limits for one frame, which would otherwise
        // break the symmetry.
        for (const float dy : {50.0F, -50.0F}) {
            InputFrame in = InputApp::over({400, 300});
            in.scroll_y = dy;
            in.cmd = true;
            a.route(in);
        }
        EXPECT_NEAR(a.view().zoom, 1.25, 1e-9);
    }
    InputApp a;
    a.app.view_mut()->zoom = 2;
    const velmora_ui::CanvasPoint origin = a.view().origin;
    InputFrame in = InputApp::over({400, 300});
    in.scroll_y = 30;
    a.route(in);
    EXPECT_EQ(a.view().zoom, 2);
    // Wheel deltas are screen points and the origin is in canvas units: 30 points at zoom 2 are 15
    // units, taken off the origin.
    EXPECT_DOUBLE_EQ(a.view().origin.y, origin.y - 15);
    // Not over the canvas: nothing.
    in.response.hovered = false;
    // The frame still carries the delta of 30, so a wheel that ignored the hover would bring the
    // origin to 30 below its start instead of 15.
    a.route(in);
    EXPECT_DOUBLE_EQ(a.view().origin.y, origin.y - 15);
}

TEST(CanvasInput, SpaceAndTheMiddleButtonPanWithoutTheToolSeeingAPress) {
    InputApp a;
    // A drawing tool is chosen on purpose: if it saw the press, a new item on the spread would
    // give it away.
    a.app.select_tool("rectangleFrame");
    a.app.view_mut()->zoom = 2;
    const velmora_ui::CanvasPoint origin = a.view().origin;
    // Space held: the press and the drag pan; no frame is drawn.
    InputFrame in = InputApp::over({300, 300});
    in.press = ScreenPoint{300, 300};
    in.space_down = in.primary_pressed = in.primary_down = in.response.active = true;
    a.route(in);
    in.primary_pressed = false;
    // The origin moves against the pointer, divided by the zoom: (40, -20) at zoom 2 changes it by
    // (-20, +10).
    in.movement = {40, -20};
    a.route(in);
    EXPECT_DOUBLE_EQ(a.view().origin.x, origin.x - 20);
    EXPECT_DOUBLE_EQ(a.view().origin.y, origin.y + 10);
    EXPECT_FALSE(a.app.canvas.input.pointer_down);
    // Space and the button go up in the same frame. The tool must not take this release as the end
    // of a drag of its own. The frame still holds the movement (40, -20), yet it pans nothing: the
    // -15 expected further down is -20 from the drag plus 5 from the middle button.
    in.space_down = false;
    in.primary_down = in.response.active = false;
    in.primary_released = true;
    a.route(in);
    EXPECT_EQ(a.items(), 0u);

    // The middle button pans with any tool.
    InputFrame middle = InputApp::over({300, 300});
    middle.middle_down = middle.response.active = true;
    middle.movement = {-10, 0};
    a.route(middle);
    EXPECT_DOUBLE_EQ(a.view().origin.x, origin.x - 15);
    EXPECT_EQ(a.items(), 0u);
}

TEST(CanvasInput, AReleaseFrameCarriesTheLastOfTheDragsMovement) {
    // The pointer's last moves and its release came together: the frame that
    // sees the release moves as far as the pointer went, with the tool's drag,
    // the Space hand and the middle button alike.
    InputApp a;
    a.app.select_tool("hand");
    const double zoom = a.view().zoom;
    velmora_ui::CanvasPoint origin = a.view().origin;
    // Builds a release that also carries movement, unlike the fixture's `release`. The button is
    // already up in it, so panning only while the button is down would lose this last stretch.
    const auto released_at = [](ScreenPoint from, ScreenPoint to, double time) {
        InputFrame in = InputApp::over(to, time);
        in.press = from;
        in.primary_released = in.response.released = true;
        in.movement = {to.x - from.x, to.y - from.y};
        return in;
    };
    a.press({300, 300}, 1);
    // No held frame comes between press and release, so the whole pan of (60, 30) points has to
    // come from this one frame.
    a.route(released_at({300, 300}, {360, 330}, 1.1));
    EXPECT_NEAR(a.view().origin.x, origin.x - 60 / zoom, 1e-9);
    EXPECT_NEAR(a.view().origin.y, origin.y - 30 / zoom, 1e-9);
    EXPECT_FALSE(a.app.canvas.input.pointer_down);

    a.app.select_tool("rectangleFrame");
    // Read again because the Hand tool's part has moved the view; each part is measured from where
    // the one before left it.
    origin = a.view().origin;
    InputFrame space = InputApp::over({300, 300}, 2);
    space.press = ScreenPoint{300, 300};
    space.space_down = space.primary_pressed = space.primary_down = space.response.active = true;
    a.route(space);
    InputFrame let_go = released_at({300, 300}, {280, 310}, 2.1);
    // Space is still held as the button goes up, so the release belongs to the temporary hand and
    // its (-20, 10) pans the view instead of reaching the frame tool.
    let_go.space_down = true;
    a.route(let_go);
    EXPECT_NEAR(a.view().origin.x, origin.x + 20 / zoom, 1e-9);
    EXPECT_NEAR(a.view().origin.y, origin.y - 10 / zoom, 1e-9);

    origin = a.view().origin;
    InputFrame middle = InputApp::over({300, 300}, 3);
    middle.middle_down = middle.response.active = true;
    a.route(middle);
    middle.middle_down = middle.response.active = false;
    middle.middle_released = middle.response.released = true;
    middle.movement = {-10, 4};
    a.route(middle);
    EXPECT_NEAR(a.view().origin.x, origin.x + 10 / zoom, 1e-9);
    EXPECT_NEAR(a.view().origin.y, origin.y - 4 / zoom, 1e-9);
    EXPECT_EQ(a.items(), 0u);
}

TEST(CanvasInput, ClickCountsAndAReleaseOutsideTheCanvas) {
    InputApp a;
    const ScreenPoint at{200, 200};
    const double times[] = {0, 0.1, 0.2};
    // Presses 0.1 s apart at one point count 1, 2, 3. Each is released in place, which keeps the
    // run of clicks going.
    for (std::size_t i = 0; i < 3; ++i) {
        a.press(at, times[i]);
        EXPECT_EQ(a.app.canvas.input.clicks->count, i + 1);
        a.release(at, at, times[i] + 0.02);
    }
    // A release farther than the click distance: the next press counts 1.
    a.press(at, 0.5);
    // The pointer goes up 60 points from where it went down. The next press is at that very spot
    // and only 0.08 s later, so it is the distance between press and release that ends the run,
    // not the time.
    a.release(ScreenPoint{260, 200}, at, 0.52);
    a.press(ScreenPoint{260, 200}, 0.6);
    EXPECT_EQ(a.app.canvas.input.clicks->count, 1);
    a.release(ScreenPoint{260, 200}, ScreenPoint{260, 200}, 0.62);
    // Too late for a double click.
    a.press(ScreenPoint{260, 200}, 2);
    EXPECT_EQ(a.app.canvas.input.clicks->count, 1);
    a.release(ScreenPoint{260, 200}, ScreenPoint{260, 200}, 2.01);

    // The frame tool's drag released outside the canvas still ends: one frame, up to the pointer.
    a.app.select_tool("rectangleFrame");
    a.press({100, 100}, 5);
    a.drag_to({100, 100}, {300, 250}, 5.1);
    a.release(ScreenPoint{900, 700}, {100, 100}, 5.2);
    EXPECT_FALSE(a.app.canvas.input.pointer_down);
    EXPECT_EQ(a.items(), 1u);
}

TEST(CanvasInput, HandToolHoldTurnsIntoAPowerZoomOnce) {
    for (const bool moved : {false, true}) {
        InputApp a;
        a.app.select_tool("hand");
        const ScreenPoint at{400, 300};
        a.press(at, 10);
        // Ten points away counts as a drag and rules out the power zoom, while (1, 1) is jitter
        // that a hold has to tolerate.
        const ScreenPoint still = moved ? ScreenPoint{410, 300} : ScreenPoint{401, 301};
        InputFrame in = InputApp::over(still, 10.3);
        in.press = at;
        in.primary_down = in.response.active = true;
        a.route(in);
        EXPECT_FALSE(a.app.power_zoom.active);
        // The same frame is sent at 0.3 s and at 0.6 s after the press. The hold time lies between
        // them, so the first must not start the zoom and the second must, if the pointer kept
        // still.
        in.time = 10.6;
        a.route(in);
        EXPECT_EQ(a.app.power_zoom.active, !moved) << moved;
        if (moved) continue;
        // The hold stays in place after it fired, marked as such, until the release clears it
        // together with the power zoom.
        EXPECT_TRUE(a.app.canvas.input.hold->fired);
        a.release(still, at, 10.7);
        EXPECT_FALSE(a.app.power_zoom.active) << "the release ends the power zoom";
        EXPECT_FALSE(a.app.canvas.input.hold.has_value());
    }
}

TEST(CanvasInput, EscapeDeselectsWhenTheToolDoesNotUseIt) {
    InputApp a;
    ASSERT_TRUE(a.app.run("frame.create", ui_test::json(R"({"rect": [10, 10, 60, 60]})")).has_value());
    // Creating the frame leaves it selected. Without this check the last expectation could pass
    // with nothing ever deselected.
    ASSERT_FALSE(a.app.session.active_doc()->selection.items.empty());
    InputFrame in = InputApp::over({400, 300});
    // Keys are handled even when the pointer is not over the canvas, unlike the wheel.
    in.response.hovered = false;
    in.keys.push_back({velmora_ui::canvas::CanvasKey::Kind::Key, "Escape"});
    a.route(in);
    EXPECT_TRUE(a.app.session.active_doc()->selection.items.empty());
}

TEST(CanvasInput, PreeditThenCommitComposesAndTypes) {
    InputApp a;
    ASSERT_TRUE(a.app.run("frame.create", ui_test::json(R"({"rect": [40, 40, 300, 200], "content": "text", "text": ""})"))
                    .has_value());
    a.app.select_tool("type");
    // A click at (100, 100) falls inside the frame's rectangle, which puts the caret in its empty
    // story.
    const auto at = velmora_ui::canvas::Xf::of(a.view(), kCanvas).to_screen({100, 100});
    a.press(at, 1);
    a.release(at, at, 1.05);
    // `text_of` dereferences the text selection, so the test has to stop here if the click placed
    // no caret.
    ASSERT_TRUE(a.app.session.wants_text());
    const auto text_of = [&] {
        const auto* state = a.app.session.active_doc();
        const auto* story = state->doc->stories.find(state->selection.text->story);
        // The story is looked up afresh on each call, as edits change the document. A missing
        // story yields "?", which fails the comparison instead of dereferencing null.
        return story != nullptr ? (*story)->text.str() : std::string("?");
    };
    const auto keys = [&](velmora_ui::canvas::CanvasKey::Kind kind, std::string text) {
        InputFrame in = InputApp::over({900, 900}, 2);
        in.response.hovered = false;
        in.keys.push_back({kind, std::move(text)});
        a.route(in);
    };
    keys(velmora_ui::canvas::CanvasKey::Kind::Preedit, "ka");
    EXPECT_TRUE(a.app.canvas.input.ime_composing);
    EXPECT_TRUE(a.app.session.composition.has_value());
    // The committed bytes are one UTF-8 character. It takes the place of the pre-edit "ka", none
    // of which may stay in the story.
    keys(velmora_ui::canvas::CanvasKey::Kind::Text, "\xE6\x97\xA5");
    EXPECT_FALSE(a.app.canvas.input.ime_composing);
    EXPECT_FALSE(a.app.session.composition.has_value());
    EXPECT_EQ(text_of(), "\xE6\x97\xA5");
    // An empty pre-edit clears the flag.
    keys(velmora_ui::canvas::CanvasKey::Kind::Preedit, "x");
    keys(velmora_ui::canvas::CanvasKey::Kind::Preedit, "");
    EXPECT_FALSE(a.app.canvas.input.ime_composing);
    EXPECT_EQ(text_of(), "\xE6\x97\xA5");

    // The input-method area: the canvas and the caret's box, a zero box at the corner without a caret.
    const auto area = [&] {
        InputFrame in = InputApp::over({900, 900}, 3);
        in.response.hovered = false;
        // Calls `route_input` directly, since the fixture's `route` drops the outcome that holds
        // the input-method area.
        return route_input(a.app, in, kCanvas);
    };
    // The frames routed so far may have left a caret here, so it is cleared to reach the case
    // without one.
    a.app.canvas.input.ime_caret.reset();
    auto out = area();
    ASSERT_TRUE(out.ime_area.has_value());
    EXPECT_EQ((*out.ime_area)[0], kCanvas);
    EXPECT_EQ((*out.ime_area)[1], (velmora_ui::WindowRect{0, 0, 0, 0}));
    EXPECT_FALSE(out.ime_reset);
    // The caret is given by its two end points, which become the corners of a box with no width: x
    // from 40 to 40, y from 50 to 62.
    a.app.canvas.input.ime_caret = std::array<ScreenPoint, 2>{ScreenPoint{40, 50}, ScreenPoint{40, 62}};
    EXPECT_EQ((*area().ime_area)[1], (velmora_ui::WindowRect{40, 50, 40, 62}));
    // A composition the session dropped by itself: the flag goes and the area is passed with reset, once.
    a.app.canvas.input.ime_composing = true;
    out = area();
    EXPECT_TRUE(out.ime_reset);
    EXPECT_FALSE(a.app.canvas.input.ime_composing);
    EXPECT_FALSE(area().ime_reset);
    // Without a text tool, no area.
    a.app.select_tool("selection");
    EXPECT_FALSE(area().ime_area.has_value());
}

TEST(CanvasInput, ClipboardWhileTyping) {
    InputApp a;
    ASSERT_TRUE(a.app.run("frame.create", ui_test::json(R"({"rect": [40, 40, 300, 200], "content": "text", "text": ""})"))
                    .has_value());
    a.app.select_tool("type");
    const auto at = velmora_ui::canvas::Xf::of(a.view(), kCanvas).to_screen({100, 100});
    a.press(at, 1);
    a.release(at, at, 1.05);
    ASSERT_TRUE(a.app.session.wants_text());
    const auto text_of = [&] {
        const auto* state = a.app.session.active_doc();
        const auto* story = state->doc->stories.find(state->selection.text->story);
        return story != nullptr ? (*story)->text.str() : std::string("?");
    };
    const auto send = [&](velmora_ui::canvas::CanvasKey::Kind kind, std::string text, bool shift = false) {
        InputFrame in = InputApp::over({900, 900}, 2);
        in.response.hovered = false;
        velmora_ui::canvas::CanvasKey key{kind, std::move(text)};
        key.shift = shift;
        // Every key here carries the command modifier; Shift is added for one paste only, to show
        // that it pastes into the text as well.
        key.cmd = true;
        in.keys.push_back(key);
        a.route(in);
    };
    using Kind = velmora_ui::canvas::CanvasKey::Kind;
    send(Kind::Paste, "abc");
    EXPECT_EQ(text_of(), "abc");
    // Anchor 0 and focus 2 select "ab" of "abc", so the cut leaves "c" with the caret before it.
    // That is why the next paste gives "xyc" and not "cxy".
    ASSERT_TRUE(a.app.run("text.select", ui_test::Object{{"story", a.app.session.active_doc()->selection.text->story},
                                                         {"anchor", std::uint64_t{0}},
                                                         {"focus", std::uint64_t{2}}})
                    .has_value());
    send(Kind::Cut, "");
    EXPECT_EQ(text_of(), "c");
    send(Kind::Paste, "xy", true);
    EXPECT_EQ(text_of(), "xyc");
    // Copying must leave the story as it is.
    send(Kind::Copy, "");
    EXPECT_EQ(text_of(), "xyc");
    // With the native menu bar and no text tool, the menu bar's own route runs: nothing here.
    a.app.select_tool("selection");
    a.app.native_menu = true;
    const auto items_before = a.items();
    send(Kind::Paste, "ignored");
    EXPECT_EQ(a.items(), items_before);
}

}  // namespace
