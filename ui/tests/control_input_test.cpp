// Synthetic input: the queued events of keys, text and the pointer, their
// delivery into frames, and pointer gestures sent to the current tool.
#include "tools/layout.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::compact;
using ui_test::Fixture;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;
using velmora_ui::ButtonEvent;
using velmora_ui::InputEvent;
using velmora_ui::Key;
using velmora_ui::KeyEvent;
using velmora_ui::PointerButton;
using velmora_ui::PointerMoved;
using velmora_ui::TextEvent;

// Reads the queue by index and takes nothing out, so a test can compare the exact order of events
// and still deliver them afterwards with `raw_input_hook`.
std::vector<InputEvent> queued(const velmora_ui::VelmoraApp& app) {
    std::vector<InputEvent> events;
    for (std::size_t i = 0; i < app.control_input.size(); ++i) events.push_back(app.control_input[i]);
    return events;
}

// Tops the queue up to a total of `events`, counting what is already there, and does nothing if it
// is that full. It pushes straight into the queue rather than sending requests, so a test can
// start right at a limit.
void fill_queue(velmora_ui::VelmoraApp& app, std::size_t events) {
    while (app.control_input.size() < events) app.control_input.push(PointerMoved{1, 1});
}

TEST(ControlInput, KeysByNameOrAlias) {
    // Letters match in either case and so do some aliases ("ESC", "enter"), but "pagedown" is
    // refused where "PageDown" is accepted. `nullopt` marks names that must give an error and
    // leave the queue empty.
    const std::pair<const char*, std::optional<Key>> cases[] = {
        {"a", Key::A},        {"A", Key::A},          {"Return", Key::Enter}, {"enter", Key::Enter},
        {"ESC", Key::Escape}, {"Escape", Key::Escape}, {"up", Key::Up},       {"PageDown", Key::PageDown},
        {"F5", Key::F5},      {"7", Key::Num7},        {"\\", Key::Backslash}, {"Space", Key::Space},
        {"aa", std::nullopt}, {"", std::nullopt},      {"pagedown", std::nullopt},
    };
    for (const auto& [name, key] : cases) {
        // A new fixture for each name, because the checks below count the whole queue: events left
        // from an earlier name would break them.
        Fixture f;
        const Value answer = f.reply("ui.key", Value(Object{{"key", name}}));
        if (!key) {
            EXPECT_EQ(compact(answer), R"({"error":"unknown or missing `key`","ok":false})") << name;
            EXPECT_TRUE(f.app.control_input.empty());
            continue;
        }
        // A key sent without text is two events, the press and the release; no text event is made
        // up from the key's name.
        ASSERT_EQ(f.app.control_input.size(), 2U) << name;
        EXPECT_EQ(std::get<KeyEvent>(f.app.control_input[0]).key, *key) << name;
    }
    // Names must survive the round trip: what `key_name` gives for a key has to be read back by
    // `key_from_name` as the same key.
    for (Key key : {Key::A, Key::Num0, Key::F12, Key::Enter, Key::Grave})
        EXPECT_EQ(velmora_ui::key_from_name(velmora_ui::key_name(key)), key);
    Fixture f;
    // A `key` of the wrong type gets the same error as an absent or unknown one.
    EXPECT_EQ(f.error("ui.key", R"({"key": 5})"), "unknown or missing `key`");
}

TEST(ControlInput, KeyQueuesPressReleaseThenText) {
    Fixture f;
    // Only a real boolean sets a modifier: "shift": "yes" is ignored without an error. One `cmd`
    // sets both `mac_cmd` and `command`, and both the press and the release carry them.
    EXPECT_TRUE(f.result("ui.key", R"({"key": "a", "text": "a", "cmd": true, "shift": "yes"})").is_null());
    const velmora_ui::Modifiers mods{.mac_cmd = true, .command = true};
    const std::vector<InputEvent> expected = {KeyEvent{Key::A, true, false, mods}, KeyEvent{Key::A, false, false, mods},
                                              TextEvent{"a"}};
    EXPECT_EQ(queued(f.app), expected);
}

TEST(ControlInput, ClicksAndDrags) {
    Fixture f;
    // With no parameters a click is one primary click at 0,0. The move comes first, so that the
    // pointer is in place before the button goes down.
    f.result("ui.click");
    EXPECT_EQ(queued(f.app), (std::vector<InputEvent>{PointerMoved{0, 0}, ButtonEvent{0, 0, PointerButton::Primary, true},
                                                      ButtonEvent{0, 0, PointerButton::Primary, false}}));

    Fixture twice;
    // A count of 2 repeats only the press and release: 1 move + 2 x 2 button events = 5. The
    // modifiers go on the button events, while the move carries none.
    twice.result("ui.click", R"({"x": 5, "y": 6, "count": 2, "button": "right", "alt": true})");
    const velmora_ui::Modifiers alt{.alt = true};
    EXPECT_EQ(queued(twice.app),
              (std::vector<InputEvent>{PointerMoved{5, 6}, ButtonEvent{5, 6, PointerButton::Secondary, true, alt},
                                       ButtonEvent{5, 6, PointerButton::Secondary, false, alt},
                                       ButtonEvent{5, 6, PointerButton::Secondary, true, alt},
                                       ButtonEvent{5, 6, PointerButton::Secondary, false, alt}}));

    Fixture drag;
    // The start defaults to 0,0, and step i of 4 lands at i/4 of the way: 25,12.5, then 50,25,
    // then 75,37.5, then the end itself. The release is at the end point, after the last move.
    drag.result("ui.drag", R"({"toX": 100, "toY": 50, "steps": 4, "button": "middle"})");
    const auto M = PointerButton::Middle;
    EXPECT_EQ(queued(drag.app),
              (std::vector<InputEvent>{PointerMoved{0, 0}, ButtonEvent{0, 0, M, true}, PointerMoved{25, 12.5F},
                                       PointerMoved{50, 25}, PointerMoved{75, 37.5F}, PointerMoved{100, 50},
                                       ButtonEvent{100, 50, M, false}}));
    Fixture default_steps;
    default_steps.result("ui.drag", R"({"toX": 8})");
    // A drag is a move, a press, its steps and a release, so 11 events mean 8 steps when `steps`
    // is not given.
    EXPECT_EQ(default_steps.app.control_input.size(), 11U);

    const std::pair<const char*, const char*> refused[] = {
        {R"({"count": 0})", "`count` must be a positive integer"},
        {R"({"count": "2"})", "`count` must be a positive integer"},
        {R"({"count": 1.5})", "`count` must be a positive integer"},
        {R"({"count": -1})", "`count` must be a positive integer"},
        {R"({"count": 256})", "`count` must be an integer from 1 through 255"},
    };
    // Both commands check `count` the same way, with a separate message for a whole number above
    // 255. A refused request must leave nothing queued, or a later frame would get half a gesture.
    for (const auto& [params, text] : refused) {
        Fixture r;
        EXPECT_EQ(r.error("ui.click", params), text) << params;
        EXPECT_EQ(r.error("ui.drag", params), text) << params;
        EXPECT_TRUE(r.app.control_input.empty());
    }
    Fixture steps;
    EXPECT_EQ(steps.error("ui.drag", R"({"steps": 0})"), "`steps` must be a positive integer");
    // This is the largest 64-bit unsigned value. Adding the drag's other 3 events to it would wrap
    // round to 2 and pass the limit, so the size has to be checked without overflow.
    EXPECT_EQ(steps.error("ui.drag", R"({"steps": 18446744073709551615})"),
              "pointer input would exceed the 10003 pending-event limit");
    EXPECT_TRUE(steps.result("ui.click", R"({"steps": 0})").is_null());  // a click reads no steps
}

TEST(ControlInput, PointerInputStopsAtItsPendingLimit) {
    Fixture f;
    // A click needs 3 events, and 10,000 + 3 is exactly the limit, which is still allowed.
    fill_queue(f.app, 10'000);
    f.result("ui.click");
    EXPECT_EQ(f.app.control_input.size(), 10'003U);

    Fixture full;
    // One event more and the click would end at 10,004. It is refused as a whole: the queue stays
    // at 10,001, with no lone move or press that lacks its release.
    fill_queue(full.app, 10'001);
    EXPECT_EQ(full.error("ui.click"), "pointer input would exceed the 10003 pending-event limit");
    EXPECT_EQ(full.app.control_input.size(), 10'001U);
    // A move adds a single event and falls under the larger limit of 100,000, so it still goes
    // through where the click did not.
    full.result("ui.move", R"({"x": 1})");
    EXPECT_EQ(full.app.control_input.size(), 10'002U);
}

TEST(ControlInput, KeysTextAndMovesStopAtTheQueueLimits) {
    Fixture f;
    // With a dialog open, text is queued as input events. Without it, `ui.text` would fail for
    // want of an insertion point before the queue limit came into play.
    f.app.dialog = velmora_ui::dialogs::Dialog::create("alert", Object{});
    // Leaves room for exactly one key: its press and release bring the queue to 100,000, after
    // which even one more event of any of the three kinds is refused.
    fill_queue(f.app, 99'998);
    f.result("ui.key", R"({"key": "b"})");
    EXPECT_EQ(f.error("ui.move"), "pointer input would exceed the 100000 pending-event limit");
    EXPECT_EQ(f.error("ui.text", R"({"text": "x"})"), "text input would exceed the 100000 pending-event limit");
    EXPECT_EQ(f.error("ui.key", R"({"key": "b"})"), "key input would exceed the 100000 pending-event limit");
    EXPECT_EQ(f.app.control_input.size(), 100'000U);

    Fixture text;
    text.app.dialog = velmora_ui::dialogs::Dialog::create("alert", Object{});
    const std::string four_mib(std::size_t{4} << 20, 'x');
    // Four texts of 4 MiB add up to 16,777,216 bytes, exactly the limit on pending text. This
    // limit counts bytes and is reached here with only four events in the queue.
    for (int i = 0; i < 4; ++i) text.result("ui.text", Value(Object{{"text", four_mib}}));
    EXPECT_EQ(text.app.control_input.text_bytes(), std::size_t{16} << 20);
    EXPECT_EQ(text.error("ui.key", R"({"key": "a", "text": "a"})"),
              "key input would exceed the 16777216-byte pending-text limit");
    EXPECT_EQ(text.error("ui.text", R"({"text": "y"})"), "text input would exceed the 16777216-byte pending-text limit");
    text.result("ui.key", R"({"key": "a"})");  // no text: accepted
    // Delivering the text frees its room.
    velmora_ui::RawInput frame;
    // One call is enough to empty the queue, since text events with no key release among them are
    // delivered as one batch.
    text.app.raw_input_hook(frame);
    EXPECT_EQ(text.app.control_input.text_bytes(), 0U);
    text.result("ui.text", R"({"text": "y"})");
}

TEST(ControlInput, TextTypesIntoTheInterfaceOrInsertsIntoTheStory) {
    Fixture f;
    EXPECT_EQ(f.error("ui.text"), "missing `text`");
    // No document is open and nothing in the interface takes typing, so the text has nowhere to
    // go.
    EXPECT_EQ(f.error("ui.text", R"({"text": "hi"})"),
              "no valid text insertion point: use text.select or text.placeCaret first");
    // Each of three states alone sends the text to the interface: a focused text field,
    // `quick_apply` being set, or an open dialog. Each is undone before the next is tried, so that
    // none hides another.
    f.frame.text_field = true;
    f.result("ui.text", R"({"text": "hi"})");
    f.frame.text_field = false;
    f.app.ui.quick_apply = std::string();
    f.result("ui.text", R"({"text": "p"})");
    f.app.ui.quick_apply.reset();
    f.app.dialog = velmora_ui::dialogs::Dialog::create("findChange", Object{});
    f.result("ui.text", R"({"text": "d"})");
    EXPECT_EQ(queued(f.app), (std::vector<InputEvent>{TextEvent{"hi"}, TextEvent{"p"}, TextEvent{"d"}}));
    // Typing into the interface only queues events; no engine command may have run for it.
    EXPECT_TRUE(ui_test::calls().log.empty());
    f.app.dialog.reset();

    // A caret in a story that exists: "text.insert"; in a story that does not: refused.
    f.open({1});
    // Equal `anchor` and `focus` make a caret with nothing selected. Here the text goes to the
    // engine as a command at once, and the reply names the command that ran.
    f.app.session.docs[0].selection.text = velmora_engine::TextSel{.story = 2, .anchor = 1, .focus = 1};
    EXPECT_EQ(compact(f.result("ui.text", R"({"text": "é"})")), R"({"ran":"text.insert"})");
    EXPECT_EQ(ui_test::calls().log.back().second, R"({"text":"é"})");
    // A selection can name a story the document does not have. It must be refused just like a
    // missing caret, not passed on to `text.insert`.
    f.app.session.docs[0].selection.text->story = 99;
    EXPECT_EQ(f.error("ui.text", R"({"text": "x"})"),
              "no valid text insertion point: use text.select or text.placeCaret first");
}

TEST(ControlInput, QueuedEventsReachFramesOneGestureAtATime) {
    Fixture f;
    f.result("ui.click", R"({"x": 3, "y": 4})");
    f.result("ui.key", R"({"key": "Tab", "text": "\t"})");
    f.result("ui.move", R"({"x": 9, "y": 9})");
    const auto P = PointerButton::Primary;
    // The click is spread over three frames, so that move, press and release are each seen
    // separately. Those frames start with the pointer's position, which is why the queued move
    // appears twice in the first. The key's press and release share a frame, and its text comes in
    // the next one.
    const std::vector<std::vector<InputEvent>> frames = {
        {PointerMoved{3, 4}, PointerMoved{3, 4}},
        {PointerMoved{3, 4}, ButtonEvent{3, 4, P, true}},
        {PointerMoved{3, 4}, ButtonEvent{3, 4, P, false}},
        {KeyEvent{Key::Tab, true}, KeyEvent{Key::Tab, false}},
        // Without a key release, the rest goes as one batch.
        {TextEvent{"\t"}, PointerMoved{9, 9}},
        {},
    };
    for (const auto& expected : frames) {
        velmora_ui::RawInput input;
        f.app.raw_input_hook(input);
        // The flag tells whether the latest call delivered control input, so it must be read after
        // the hook. It has to drop back to false on the final, empty frame.
        EXPECT_EQ(f.app.link->control_input.load(), !expected.empty());
        EXPECT_EQ(input.events, expected);
    }

    // While input waits, every frame asks for the next one.
    f.result("ui.move");
    // Earlier calls may already have asked for repaints, so only the increase counts.
    const int before = f.frame.repaints;
    f.app.logic(f.frame);
    EXPECT_GT(f.frame.repaints, before);
}

// Copies made while control input is delivered are dropped; a menu's edit
// forwarded to a text field goes through with the guard down.
TEST(ControlInput, ForwardedEditsWaitForControlInputAndKeepTheClipboard) {
    Fixture f;
    f.app.install_clipboard_guard(f.frame);
    ASSERT_TRUE(f.frame.clipboard_drop);
    f.result("ui.move", R"({"x": 1, "y": 2})");
    const velmora_ui::Modifiers command{.ctrl = true, .command = true};
    // Forwarded edits have a queue of their own, apart from `control_input`. That is what lets the
    // hook hold them back while control input goes out.
    f.app.forwarded_input.push(KeyEvent{Key::C, true, false, command});
    f.app.forwarded_input.push(KeyEvent{Key::C, false, false, command});

    velmora_ui::RawInput input;
    f.app.raw_input_hook(input);
    // The copy keys are not in this frame, though they were queued before the hook ran: the two
    // sources never share a frame here.
    EXPECT_EQ(input.events, (std::vector<InputEvent>{PointerMoved{1, 2}, PointerMoved{1, 2}}));
    EXPECT_TRUE(f.frame.clipboard_drop()) << "a copy in a control-driven frame is dropped";

    // Emptied so that the comparison below sees just the events of the second call.
    input.events.clear();
    f.app.raw_input_hook(input);
    EXPECT_EQ(input.events, (std::vector<InputEvent>{KeyEvent{Key::C, true, false, command},
                                                     KeyEvent{Key::C, false, false, command}}));
    EXPECT_FALSE(f.frame.clipboard_drop()) << "the forwarded copy reaches the system clipboard";
    EXPECT_TRUE(f.app.forwarded_input.empty());

    // Both lists count toward the pending-event limit.
    while (f.app.forwarded_input.size() < 10'001) f.app.forwarded_input.push(TextEvent{"x"});
    // The control queue is empty by now, so the 10,001 forwarded events alone push the click's
    // total to 10,004, over the limit.
    EXPECT_EQ(f.error("ui.click"), "pointer input would exceed the 10003 pending-event limit");
}

TEST(ControlInput, PointerGesturesGoToTheTool) {
    Fixture f;
    // An `events` that is not a list is reported as missing. An empty list is valid even with no
    // document open: cursor and selection are then null, but the tool is still named.
    EXPECT_EQ(f.error("ui.pointer", R"({"events": {}})"), "missing `events`");
    EXPECT_EQ(compact(f.result("ui.pointer", R"({"events": []})")), R"({"cursor":null,"selection":null,"tool":"selection"})");

    f.open({1});
    // Shift: a press on empty canvas that the selection tool answers with nothing.
    EXPECT_EQ(compact(f.result("ui.pointer",
                               R"({"events": [{"kind": "down", "x": 5, "y": 6, "clicks": 1000, "mods": {"shift": true}}]})")),
              R"({"cursor":"Arrow","selection":{"items":[]},"tool":"selection"})");
    // A valid event earlier in the list does not save the request: one unknown kind makes the
    // whole reply an error. An absent `kind` is treated as an unknown one with an empty name.
    EXPECT_EQ(f.error("ui.pointer", R"({"events": [{"kind": "move"}, {"kind": "hover"}]})"), "unknown pointer kind `hover`");
    EXPECT_EQ(f.error("ui.pointer", R"({"events": [{"x": 1}]})"), "unknown pointer kind ``");
    // Screen positions can be converted only with a canvas, and this fixture has not been given
    // one.
    EXPECT_EQ(f.error("ui.pointer", R"({"events": [{"kind": "down", "space": "screen"}]})"), "no canvas yet");
}

TEST(ControlInput, PointerEventsReachTheToolInCanvasCoordinates) {
    // A tool that records what it is sent.
    struct Seen {
        std::vector<velmora_engine::tooling::PointerEvent> events;
    };
    // Static because a local class cannot use automatic variables of the function around it. It
    // outlives a single run of the test, hence the clear before use.
    static Seen seen;
    struct RecordingTool final : velmora_engine::tooling::Tool {
        [[nodiscard]] std::string id() const override { return "recorder"; }
        std::vector<velmora_engine::tooling::Action> pointer(const velmora_engine::tooling::ToolContext&,
                                                             const velmora_engine::tooling::PointerEvent& e) override {
            seen.events.push_back(e);
            return {};
        }
        // The cursor depends on `space`, so the reply reveals which modifiers it was asked with.
        [[nodiscard]] velmora_engine::tooling::Cursor cursor(const velmora_engine::tooling::ToolContext&,
                                                             velmora_engine::tooling::Point,
                                                             velmora_engine::tooling::Mods mods) const override {
            return mods.space ? velmora_engine::tooling::Cursor::HandGrab : velmora_engine::tooling::Cursor::ResizeNwSe;
        }
    };
    seen.events.clear();
    Fixture f;
    f.open({1});
    f.app.session.tool = std::make_unique<RecordingTool>();
    f.canvas(200, 100);
    *f.app.view_mut() = velmora_ui::View{.zoom = 2, .origin = {10, 20}, .fitted = true};
    const Value answer = f.result("ui.pointer", R"({"mods": {"shift": true}, "events": [
        {"kind": "down", "x": 40, "y": 60, "space": "screen"},
        {"kind": "dblclick", "x": 1, "y": 2, "clicks": 0, "mods": {"space": true}},
        {"kind": "doubleclick", "mods": {"space": 3}}]})");
    ASSERT_EQ(seen.events.size(), 3U);
    // A screen position is divided by the zoom and added to the origin: 40 / 2 + 10 = 30 across,
    // 60 / 2 + 20 = 50 down.
    EXPECT_DOUBLE_EQ(seen.events[0].pos.x, 30);
    EXPECT_DOUBLE_EQ(seen.events[0].pos.y, 50);
    EXPECT_TRUE(seen.events[0].mods.shift);
    EXPECT_EQ(seen.events[1].phase, velmora_engine::tooling::Phase::DoubleClick);
    // A click count of 0 is raised to 1.
    EXPECT_EQ(seen.events[1].clicks, 1);
    EXPECT_TRUE(seen.events[1].mods.space);
    // An event's own `mods` replace those of the request and are not merged with them: the
    // request's shift is gone here.
    EXPECT_FALSE(seen.events[1].mods.shift);
    EXPECT_TRUE(seen.events[2].mods.shift);  // a `mods` that does not read: the request's
    // The cursor is the one without `space`, although the second event held it: its modifiers do
    // not carry over to the reply.
    EXPECT_EQ(compact(answer), R"({"cursor":"ResizeNwSe","selection":{"items":[]},"tool":"recorder"})");
}

TEST(ControlInput, PointerDragsStopAtThePasteboard) {
    struct Seen {
        std::vector<velmora_engine::tooling::Point> points;
    };
    static Seen seen;
    // Takes its id from the test, because the id alone decides whether positions are limited.
    struct RecordingTool final : velmora_engine::tooling::Tool {
        std::string name;
        explicit RecordingTool(std::string id) : name(std::move(id)) {}
        [[nodiscard]] std::string id() const override { return name; }
        std::vector<velmora_engine::tooling::Action> pointer(const velmora_engine::tooling::ToolContext&,
                                                             const velmora_engine::tooling::PointerEvent& e) override {
            seen.points.push_back(e.pos);
            return {};
        }
    };
    Fixture f;
    f.open({1});
    // The limits are computed from the open document, so the expected values follow its layout and
    // need no fixed numbers.
    const auto board =
        velmora_tools::layout::CanvasZavedu::of(*f.app.session.active_doc()->doc, false).bounds;
    constexpr std::string_view kDrag = R"({"events": [
        {"kind": "down", "x": 5, "y": 6}, {"kind": "drag", "x": 1e200, "y": -3e38}, {"kind": "up", "x": -1e39, "y": 1e39}]})";
    // A tool that moves or sizes what it drags gets points on the pasteboard; the hand gets them as sent.
    for (const char* tool : {"selection", "hand"}) {
        // The list is shared by both rounds; without this the second would find six points.
        seen.points.clear();
        f.app.session.tool = std::make_unique<RecordingTool>(tool);
        (void)f.result("ui.pointer", json(kDrag));
        ASSERT_EQ(seen.points.size(), 3U) << tool;
        // A point already within the bounds passes unchanged for both tools.
        EXPECT_DOUBLE_EQ(seen.points[0].x, 5) << tool;
        EXPECT_DOUBLE_EQ(seen.points[0].y, 6) << tool;
        const bool kept = std::string_view(tool) != "hand";
        // Each coordinate is limited on its own to the nearest edge: the drag to 1e200,-3e38
        // becomes x1,y0 and the release at -1e39,1e39 becomes x0,y1. For the hand, 1e200 must
        // arrive intact, which it could not if positions passed through a `float`.
        EXPECT_DOUBLE_EQ(seen.points[1].x, kept ? board.x1 : 1e200) << tool;
        EXPECT_DOUBLE_EQ(seen.points[1].y, kept ? board.y0 : -3e38) << tool;
        EXPECT_DOUBLE_EQ(seen.points[2].x, kept ? board.x0 : -1e39) << tool;
        EXPECT_DOUBLE_EQ(seen.points[2].y, kept ? board.y1 : 1e39) << tool;
    }
}

}  // namespace
