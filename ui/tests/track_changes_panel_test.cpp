// The Track Changes panel: the tracking switch, the listed changes and their
// buttons, over a real session.
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;

// Drives the panel body over a live session: a test sets up document state by running commands
// directly, steps frames so the panel redraws, then reads the drawn items and the commands that
// clicks send. Rows and their buttons share an index, so `change:1` goes with `Accept:1`. The call
// log gathers commands as it goes, so tests empty it after their setup to see just what a click
// sent. The last test leaves this fixture aside and opens the panel through the app's own dock.
PanelUnderTest track_changes_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::interactive::track_changes(app); });
}

// Counts code points, not bytes: `decode` moves `at` forward past each character, which is the
// loop's only advance. A curly quote takes three bytes in UTF-8 but counts as one here, so lengths
// can be compared whatever the punctuation.
std::size_t track_changes_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) (void)base::utf8::decode(text, at);
    return count;
}

// No document is opened, so neither the switch nor even the empty-list message may appear; that
// message is reserved for a document without changes.
TEST(TrackChangesPanel, WithoutADocumentNothingIsDrawn) {
    auto p = track_changes_panel();
    EXPECT_FALSE(p.h.has("Track Changes in All Stories"));
    EXPECT_FALSE(p.h.has("changes_none"));
}

TEST(TrackChangesPanel, TheSwitchFollowsTheDocumentAndAnEmptyListSaysSo) {
    auto p = track_changes_panel();
    p.h.open_document();
    EXPECT_FALSE(p.h.item("Track Changes in All Stories").selected);
    EXPECT_EQ(p.h.item("changes_none").text, "No changes.");
    // The two bulk buttons exist only while there is something to act on, so an empty list hides
    // them instead of drawing them disabled.
    EXPECT_FALSE(p.h.has("Accept All"));
    EXPECT_FALSE(p.h.has("Reject All"));

    // Turned on elsewhere (a menu, a script): the switch shows it.
    ASSERT_TRUE(p.h.app.run("changes.track", json(R"({"on": true})")).has_value());
    // Drawn items come from the frames that were run, so the new state is looked up after
    // stepping. Emptying the log next makes the exact comparison below cover the click alone.
    p.h.steps(2);
    p.h.calls.clear();
    EXPECT_TRUE(p.h.item("Track Changes in All Stories").selected);
    p.h.click("Track Changes in All Stories");
    // The click sends the opposite of the state shown: the switch was on, so `on` is false. One
    // entry in the list also proves that it was sent once.
    EXPECT_EQ(p.sent("changes.track"), std::vector<std::string>{R"({"on":false})"});
    p.h.steps(2);
    EXPECT_FALSE(p.h.item("Track Changes in All Stories").selected);
}

TEST(TrackChangesPanel, ChangesAreListedShownAcceptedAndRejected) {
    auto p = track_changes_panel();
    p.h.open_document();
    auto frame = p.h.app.run("frame.create",
                             json(R"({"rect": [36, 36, 300, 300], "content": "text", "text": "Hello world"})"));
    ASSERT_TRUE(frame.has_value());
    // The story id comes from the answer to `frame.create` and is kept for the whole test, both as
    // a parameter and to check which story the panel names.
    const Value story = *frame->find("story");
    // Tracking starts after the frame has its text, so "Hello world" is not itself a change and
    // the first row is the deletion made next.
    ASSERT_TRUE(p.h.app.run("changes.track", json(R"({"on": true})")).has_value());
    ASSERT_TRUE(p.h.app.run("text.select", Object{{"story", story}, {"anchor", 0}, {"focus", 5}}).has_value());
    ASSERT_TRUE(p.h.app.run("text.delete", Object{}).has_value());
    // Offset 11 is the end of "Hello world" with all its 11 characters. A tracked deletion leaves
    // "Hello" in the story, so the offsets behind it do not move.
    ASSERT_TRUE(p.h.app.run("text.select", Object{{"story", story}, {"anchor", 11}, {"focus", 11}}).has_value());
    // 50 characters with a paragraph break after the third.
    const std::string typed = "abc\ndefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLM";
    ASSERT_EQ(typed.size(), 50U);
    ASSERT_TRUE(p.h.app.run("text.insert", Object{{"text", typed}}).has_value());
    p.h.steps(2);
    p.h.calls.clear();

    const auto& deleted = p.h.item("change:0");
    EXPECT_EQ(deleted.text, "Deleted \u201CHello\u201D");
    EXPECT_TRUE(deleted.selected) << "a deletion is struck through";
    const auto& added = p.h.item("change:1");
    EXPECT_FALSE(added.selected);
    const std::string shown = added.text;
    EXPECT_TRUE(shown.starts_with("Added \u201Cabc\u00B6defg")) << shown;
    // The fixed part, "Added " and two quotes, is 8 characters, so the whole row must have 48. The
    // 50 typed characters are therefore cut, and the paragraph break, drawn as a single ¶, counts
    // as one of those shown.
    EXPECT_EQ(track_changes_chars(shown), track_changes_chars("Added \u201C\u201D") + 40) << shown;
    EXPECT_FALSE(p.h.has("changes_none"));

    p.h.hover("change:0");
    EXPECT_EQ(p.h.drawn.tooltips, std::vector<std::string>{"Show in the text"});
    p.h.click("change:0");
    const std::string story_text = ui_test::compact(story);
    // Clicking a row selects exactly the changed range: "Hello" runs from 0 to 5. The text is
    // compared literally, so key order and the lack of spaces matter.
    EXPECT_EQ(p.sent("text.select"),
              std::vector<std::string>{R"({"anchor":0,"focus":5,"story":)" + story_text + "}"});

    // The last row goes first, so the deletion keeps index 0 and `Reject:0` below still means the
    // same change.
    p.h.click("Accept:1");
    ASSERT_EQ(p.sent("changes.accept").size(), 1U);
    const Value accepted = json(p.sent("changes.accept")[0]);
    EXPECT_EQ(accepted.as_object().size(), 2U) << "only the story and the start";
    EXPECT_EQ(ui_test::compact(*accepted.find("story")), story_text);
    p.h.steps(2);
    EXPECT_FALSE(p.h.has("change:1")) << "an accepted change leaves the list";

    p.h.click("Reject:0");
    const Value rejected = json(p.sent("changes.reject").at(0));
    EXPECT_EQ(rejected.as_object().size(), 2U);
    // A change is addressed by its story and the offset where it begins, not by its row number;
    // the deletion begins at 0.
    EXPECT_EQ(ui_test::compact(*rejected.find("start")), "0");
    p.h.steps(2);
    EXPECT_EQ(p.h.item("changes_none").text, "No changes.");
}

TEST(TrackChangesPanel, AcceptAllAndRejectAllSendNoParameters) {
    auto p = track_changes_panel();
    p.h.open_document();
    ASSERT_TRUE(p.h.app.run("frame.create", json(R"({"rect": [36, 36, 300, 300], "content": "text", "text": "Hi"})"))
                    .has_value());
    ASSERT_TRUE(p.h.app.run("changes.track", json(R"({"on": true})")).has_value());
    // No `text.select` comes first, so the insert relies on the text position in effect after
    // `frame.create`.
    ASSERT_TRUE(p.h.app.run("text.insert", json(R"({"text": "x"})")).has_value());
    p.h.steps(2);
    p.h.calls.clear();
    p.h.click("Reject All");
    EXPECT_EQ(p.sent("changes.rejectAll"), std::vector<std::string>{"{}"});
    p.h.steps(2);
    EXPECT_FALSE(p.h.has("Accept All")) << "nothing left to accept";
    // Rejecting emptied the list and took the buttons away, so a second tracked insertion is
    // needed to bring Accept All back. Tracking is still on from before.
    ASSERT_TRUE(p.h.app.run("text.insert", json(R"({"text": "y"})")).has_value());
    p.h.steps(2);
    p.h.click("Accept All");
    EXPECT_EQ(p.sent("changes.acceptAll"), std::vector<std::string>{"{}"});
}

}  // namespace

namespace {

// In the dock: each of these panels draws its own body, and a tracked word
// typed into a story is listed and accepted there.
TEST(TrackChangesPanel, InTheDockATypedWordIsListedAndAccepted) {
    ui_test::PanelHarness h;
    h.open_document();
    // Each pair holds a panel id and an item that its body draws. The Track Changes panel comes
    // last, so it is the latest one opened when the steps below click in its list.
    const std::vector<std::pair<std::string, std::string>> bodies = {{"conditions", "new_condition_name"},
                                                                     {"liquid", "liquid_rule"},
                                                                     {"transitions", "transition_kind"},
                                                                     {"trackChanges", "Track Changes in All Stories"}};
    for (const auto& [panel, shown] : bodies) {
        ASSERT_TRUE(h.app.run("window.panel", Object{{"panel", panel}}).has_value()) << panel;
        h.steps(2);
        EXPECT_TRUE(h.has(shown)) << panel;
    }
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [36, 36, 300, 300], "content": "text", "text": "Hi "})"))
                    .has_value());
    ASSERT_TRUE(h.app.run("changes.track", json(R"({"on": true})")).has_value());
    ASSERT_TRUE(h.app.run("text.insert", json(R"({"text": "there"})")).has_value());
    h.steps(2);
    EXPECT_EQ(h.item("change:0").text, "Added \u201Cthere\u201D");
    h.click("Accept:0");
    ASSERT_EQ(h.calls_of("changes.accept").size(), 1U);
    // Checks the outcome as well as the sending: the session must have carried the command out.
    EXPECT_TRUE(h.calls_of("changes.accept")[0].ok);
    h.steps(2);
    EXPECT_FALSE(h.has("change:0"));
    EXPECT_TRUE(h.has("changes_none"));
}

}  // namespace
