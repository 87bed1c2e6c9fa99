// The interactive panels: Object States, Hyperlinks, Bookmarks, Media,
// Articles, Buttons and Forms, and Tags, over a real session.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "base/json/text.hpp"
#include "engine/cmd/interactive/media.hpp"
#include "ui-kit/context.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;
namespace interactive = velmora_ui::panels::interactive;

// The panel bodies take a PanelsApp while the harness hands over a VelmoraApp, so the lambda makes
// the conversion. It captures the function pointer by value and so stays valid after this helper
// returns.
PanelUnderTest interactive_panel(void (*body)(velmora_ui::panels::PanelsApp&)) {
    return PanelUnderTest([body](velmora_ui::VelmoraApp& app) { body(app); });
}

// A new document with two rectangles; their ids, both selected.
std::vector<std::uint64_t> two_selected_frames(ui_test::PanelHarness& h) {
    h.open_document();
    std::vector<std::uint64_t> ids;
    // Each rect gives left, top, right and bottom. The first ends at x 100 and the second starts
    // at x 150, so the two do not touch.
    for (const char* rect : {"[36, 36, 100, 100]", "[150, 36, 250, 100]"}) {
        auto made = h.app.run("frame.create", json(std::string(R"({"rect": )") + rect + "}"));
        EXPECT_TRUE(made.has_value());
        // A helper that returns a value cannot use ASSERT, so a failed create is recorded by the
        // EXPECT and skipped here instead of being dereferenced.
        if (made) ids.push_back(made->find("id")->as_u64());
    }
    base::json::Array selected;
    for (std::uint64_t id : ids) selected.emplace_back(id);
    EXPECT_TRUE(h.app.run("selection.set", Object{{"ids", selected}}).has_value());
    // The steps let the panel draw with the new selection. The log is emptied after that, so the
    // exact lists of commands compared later hold nothing from the set-up.
    h.steps(2);
    h.calls.clear();
    return ids;
}

// A text frame holding "Hello world" with the given text selection; the story.
Value text_selected(ui_test::PanelHarness& h, std::uint64_t anchor, std::uint64_t focus) {
    h.open_document();
    auto frame = h.app.run("frame.create", json(R"({"rect": [36, 36, 300, 300], "content": "text", "text": "Hello world"})"));
    EXPECT_TRUE(frame.has_value());
    const Value story = frame ? *frame->find("story") : Value();
    // The offsets count from the start of the story: 0 and 5 select "Hello", while an equal anchor
    // and focus, such as 3 and 3, leave only a caret.
    EXPECT_TRUE(h.app.run("text.select", Object{{"story", story}, {"anchor", anchor}, {"focus", focus}}).has_value());
    h.steps(2);
    h.calls.clear();
    return story;
}

// Gives the string that the kit keeps under this id, by reference, so a test can read a field's
// buffer or replace it whole without typing. It looks in whichever ImGui context is current; with
// several panels alive, that must be the one meant.
std::string& context_text(std::string_view id) {
    return velmora_ui::kit::context_value<std::string>(ImGui::GetCurrentContext(), id);
}

TEST(ObjectStatesPanel, ConvertsTheSelectionAndShowsItsStates) {
    auto p = interactive_panel(&interactive::states);
    EXPECT_FALSE(p.h.item("Convert Selection to Multi-State Object").enabled) << "no document";
    EXPECT_TRUE(p.h.has("states_hint"));

    two_selected_frames(p.h);
    ASSERT_TRUE(p.h.item("Convert Selection to Multi-State Object").enabled);
    p.h.click("Convert Selection to Multi-State Object");
    // The command carries no ids: it works on the document's selection, which is why the selection
    // has to be set before the click.
    ASSERT_EQ(p.sent("states.create"), std::vector<std::string>{"{}"});
    ASSERT_TRUE(p.h.calls_of("states.create").front().ok) << p.h.calls_of("states.create").front().outcome;
    // States count from 0, so state:1 is the second one. The check stops the test before the lines
    // below use a row that is not there.
    ASSERT_TRUE(p.h.has("state:1"));
    EXPECT_TRUE(p.h.item("state:0").selected);
    EXPECT_FALSE(p.h.item("state:1").selected);
    // The convert button is hidden while a multi-state object is shown, and it comes back after
    // the release at the end.
    EXPECT_FALSE(p.h.has("Convert Selection to Multi-State Object"));
    p.h.click("state:1");
    EXPECT_EQ(p.sent("states.show"), std::vector<std::string>{R"({"index":1})"});
    EXPECT_TRUE(p.h.item("state:1").selected) << "the shown state follows the document";
    p.h.click("Release to Objects");
    EXPECT_EQ(p.sent("states.release"), std::vector<std::string>{"{}"});
    EXPECT_TRUE(p.h.has("Convert Selection to Multi-State Object"));
}

TEST(ObjectStatesPanel, AFailedConversionIsReportedUnderThePanelName) {
    auto p = interactive_panel(&interactive::states);
    two_selected_frames(p.h);
    p.fail("states.list", "unused");  // (states.list is not scripted: the real one answers)
    // The selection is written straight into the document with an id that no object has. It is not
    // empty, so the button can still be clicked, and the failure then comes from states.create
    // itself.
    p.h.app.session.active_doc()->selection.items = {987654};
    p.h.steps(2);
    p.h.click("Convert Selection to Multi-State Object");
    ASSERT_EQ(p.h.calls_of("states.create").size(), 1U);
    EXPECT_FALSE(p.h.calls_of("states.create").front().ok);
    // The expected status is built from the recorded outcome, so the test fixes the "Object
    // States: " prefix but not the wording of the engine's error.
    EXPECT_EQ(p.h.app.ui.status, "Object States: " + p.h.calls_of("states.create").front().outcome);
}

TEST(HyperlinksPanel, NewWantsASelectionAndSendsTheBufferAsUrlOrEmail) {
    auto p = interactive_panel(&interactive::hyperlinks);
    EXPECT_FALSE(p.h.item("hyperlink_new").enabled) << "no document";
    EXPECT_TRUE(p.h.has("hyperlinks_none"));

    // A second panel with its own session, so that the caret case does not depend on what the
    // first one has drawn.
    auto caret = interactive_panel(&interactive::hyperlinks);
    text_selected(caret.h, 3, 3);
    EXPECT_FALSE(caret.h.item("hyperlink_new").enabled) << "a caret alone";

    auto q = interactive_panel(&interactive::hyperlinks);
    text_selected(q.h, 0, 5);
    EXPECT_EQ(q.h.item("new_hyperlink_url").text, "https://");
    q.h.click("hyperlink_new");
    // A buffer that starts with "mailto:" is sent as an email with the prefix cut off, giving
    // "a@b". The match minds case: "MAILTO:c@d" below goes out whole, as a url.
    context_text("new_hyperlink_url") = "mailto:a@b";
    q.h.click("hyperlink_new");
    context_text("new_hyperlink_url") = "MAILTO:c@d";
    q.h.click("hyperlink_new");
    EXPECT_EQ(q.sent("hyperlink.create"),
              (std::vector<std::string>{R"({"url":"https://"})", R"({"email":"a@b"})", R"({"url":"MAILTO:c@d"})"}));
    EXPECT_EQ(q.h.item("new_hyperlink_url").text, "MAILTO:c@d") << "the buffer is kept";
    ASSERT_TRUE(q.h.has("hyperlink:2"));
    // The second link was stored as an email without its prefix, and the tooltip puts "mailto:"
    // back in front of the address.
    q.h.hover("hyperlink:1");
    EXPECT_EQ(q.h.drawn.tooltips, std::vector<std::string>{"mailto:a@b"});

    // Rows are numbered from 0 by position. Deleting one of three leaves rows 0 and 1, so it is
    // hyperlink:2 that disappears although row 0 was deleted.
    q.h.click("hyperlink_delete:0");
    ASSERT_EQ(q.h.calls_of("hyperlink.delete").size(), 1U);
    EXPECT_TRUE(q.h.calls_of("hyperlink.delete").front().ok);
    EXPECT_FALSE(q.h.has("hyperlink:2"));
}

TEST(HyperlinksPanel, APageDestinationShowsItsPageNumber) {
    auto p = interactive_panel(&interactive::hyperlinks);
    text_selected(p.h, 0, 5);
    // Pages count from 1 in this command, so 3 is shown as "Page 3". The page of button.set counts
    // from 0 instead.
    ASSERT_TRUE(p.h.app.run("hyperlink.create", json(R"({"page": 3})")).has_value());
    p.h.steps(2);
    p.h.hover("hyperlink:0");
    EXPECT_EQ(p.h.drawn.tooltips, std::vector<std::string>{"Page 3"});

}

TEST(BookmarksPanel, AddsForThePageInViewListsAndDeletesByPosition) {
    auto p = interactive_panel(&interactive::bookmarks);
    EXPECT_TRUE(p.h.has("bookmarks_none"));
    EXPECT_TRUE(p.h.item("New Bookmark for This Page").enabled) << "enabled even without a document";

    p.h.open_document();
    // Two clicks on the same page make two bookmarks; duplicates are neither merged nor refused.
    // That gives a second row to delete by its position.
    p.h.click("New Bookmark for This Page");
    p.h.click("New Bookmark for This Page");
    ASSERT_EQ(p.h.calls_of("bookmark.add").size(), 2U);
    EXPECT_EQ(p.h.calls_of("bookmark.add").front().params, R"({"page":1})");
    ASSERT_TRUE(p.h.has("bookmark:1"));
    p.h.hover("bookmark:0");
    EXPECT_EQ(p.h.drawn.tooltips, std::vector<std::string>{"Page 1"});
    p.h.click("bookmark_delete:1");
    EXPECT_EQ(p.sent("bookmark.delete"), std::vector<std::string>{R"({"index":1})"});
    EXPECT_FALSE(p.h.has("bookmark:1"));
}

TEST(BookmarksPanel, TheHoverTextFollowsAbsoluteOrSectionNumbering) {
    auto p = interactive_panel(&interactive::bookmarks);
    p.h.open_document();
    // The section makes page 1 carry the number 5, so the two ways of numbering give different
    // texts for one and the same bookmark.
    ASSERT_TRUE(p.h.app.run("zavedu.section", json(R"({"page": 1, "startNumber": 5})")).has_value());
    ASSERT_TRUE(p.h.app.run("bookmark.add", json(R"({"page": 1})")).has_value());
    for (const auto& [absolute, shown] : {std::pair{true, "Page 1"}, std::pair{false, "Page 5"}}) {
        // The preference is changed directly, without a command, so frames have to be stepped
        // before the tooltip can show it.
        p.h.app.session.prefs.absolute_page_numbers = absolute;
        p.h.steps(2);
        p.h.hover("bookmark:0");
        EXPECT_EQ(p.h.drawn.tooltips, std::vector<std::string>{shown}) << absolute;
    }
}

TEST(MediaPanel, ShowsTheMediaItemAndSendsOneOptionAtATime) {
    auto p = interactive_panel(&interactive::media);
    EXPECT_TRUE(p.h.has("media_hint"));
    EXPECT_FALSE(p.h.has("loop"));

    p.h.open_document();
    const std::vector<std::uint8_t> clip{'m', 'o', 'v'};
    // The clip is placed by calling the engine function directly, which needs no file on disk. The
    // test relies on it accepting three bytes that are no real movie.
    ASSERT_TRUE(velmora_engine::cmd::media::place_media(p.h.app.session, json("{}"), "clip.mp4", "video/mp4", clip,
                                                        std::nullopt)
                    .has_value());
    p.h.steps(2);
    EXPECT_EQ(p.h.item("media_title").text, "video — clip.mp4");
    // A newly placed clip starts with loop off and controls on, so the click on loop below has to
    // send true.
    EXPECT_FALSE(p.h.item("loop").selected);
    EXPECT_TRUE(p.h.item("controls").selected);
    EXPECT_FALSE(p.h.has("media_poster_none")) << "no poster";
    p.h.click("loop");
    EXPECT_EQ(p.sent("media.options"), std::vector<std::string>{R"({"loop":true})"});
    EXPECT_TRUE(p.h.item("loop").selected);

    std::vector<std::string> kinds;
    p.h.app.services.pick_file = [&](std::string_view kind) -> std::optional<std::string> {
        kinds.emplace_back(kind);
        return std::string("/nonexistent/poster.png");
    };
    p.h.click("Choose Image…");
    EXPECT_EQ(kinds, std::vector<std::string>{"place"});
    // The log still holds the loop command, so the poster is the second call. It carries only the
    // poster: an option that was not touched is not sent again.
    ASSERT_EQ(p.h.calls_of("media.options").size(), 2U);
    EXPECT_EQ(p.h.calls_of("media.options").back().params, R"({"poster":{"path":"/nonexistent/poster.png"}})");
    ASSERT_FALSE(p.h.calls_of("media.options").back().ok);
    EXPECT_EQ(p.h.app.ui.status, "Media: " + p.h.calls_of("media.options").back().outcome);
}

TEST(ArticlesPanel, MakesAnArticleFromTheSelectionAndListsIt) {
    auto p = interactive_panel(&interactive::articles);
    EXPECT_FALSE(p.h.item("New Article from Selection").enabled);
    EXPECT_TRUE(p.h.has("articles_none"));

    two_selected_frames(p.h);
    p.h.click("New Article from Selection");
    // The engine picks the article's name, so it is read back from the session and used in the
    // expected texts and parameters below instead of being written out here.
    auto listed = p.h.app.session.execute("article.list", Object{});
    ASSERT_TRUE(listed.has_value() && listed->is_array());
    ASSERT_EQ(listed->as_array().size(), 1U);
    const std::string name = ui_test::Value(*listed->as_array()[0].find("name")).as_string();
    EXPECT_EQ(p.h.item("article_name:0").text, name);
    // The label comes from the same i18n function with a count of 2, so the test does not repeat
    // the plural rule for "objects".
    EXPECT_EQ(p.h.item("article_count:0").text, velmora_ui::i18n::count_label("en", "objects", 2));
    EXPECT_TRUE(p.h.item("article_export:0").selected) << "exported unless switched off";
    EXPECT_TRUE(p.h.item("article_add:0").enabled);
    // The box was ticked, so the click sends false. The article is named in the command by its
    // name, not by its row number.
    p.h.click("article_export:0");
    EXPECT_EQ(p.sent("article.options"),
              std::vector<std::string>{R"({"export":false,"name":")" + name + R"("})"});
    EXPECT_FALSE(p.h.item("article_export:0").selected);

    // With the selection emptied, making an article and adding to one are both disabled, since
    // they need objects. Deleting still works, because it needs only the name.
    p.h.app.session.active_doc()->selection = {};
    p.h.steps(2);
    EXPECT_FALSE(p.h.item("New Article from Selection").enabled);
    EXPECT_FALSE(p.h.item("article_add:0").enabled);
    p.h.click("article_delete:0");
    EXPECT_EQ(p.sent("article.delete"), std::vector<std::string>{R"({"name":")" + name + R"("})"});
    EXPECT_TRUE(p.h.has("articles_none"));
}

}  // namespace

namespace {

// A document of `pages` pages with one rectangle selected.
void buttons_document(ui_test::PanelHarness& h, int pages) {
    // The ASSERTs in this helper end the helper alone, not the test that called it. A failed
    // set-up therefore shows as a failure here, and the caller goes on.
    ASSERT_TRUE(h.app.run("file.new", json(R"({"preset": "Letter", "pages": )" + std::to_string(pages) + "}")));
    auto made = h.app.run("frame.create", json(R"({"rect": [36, 36, 100, 100]})"));
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(h.app.run("selection.set", Object{{"ids", base::json::Array{*made->find("id")}}}).has_value());
    h.steps(2);
    h.calls.clear();
}

void pick(ui_test::PanelHarness& h, std::string_view combo, std::string_view entry) {
    // The first click opens the combo. Its entries are drawn only while it is open, so the second
    // click would find nothing without it.
    h.click(combo);
    h.click(entry);
}

TEST(ButtonsPanel, WithoutASelectionOnlyTheHintIsShown) {
    auto p = interactive_panel(&interactive::buttons);
    EXPECT_TRUE(p.h.has("buttons_hint"));
    p.h.open_document();
    // An open document with nothing selected still gives the hint and none of the button or form
    // controls.
    EXPECT_EQ(p.h.item("buttons_hint").text, "Select an object to make it a button.");
    EXPECT_FALSE(p.h.has("button_action"));
    EXPECT_FALSE(p.h.has("form_kind"));
}

TEST(ButtonsPanel, ActionKindsSendTheCurrentValuesAndThePageFieldCountsFromOne) {
    auto p = interactive_panel(&interactive::buttons);
    buttons_document(p.h, 8);
    EXPECT_EQ(p.h.item("button_action").text, "Not a button");
    pick(p.h, "button_action", "button_action:url");
    pick(p.h, "button_action", "button_action:url");
    pick(p.h, "button_action", "button_action:page");
    EXPECT_EQ(p.sent("button.set"), (std::vector<std::string>{
                                        R"({"action":"url","page":0,"url":"https://"})",
                                        R"({"action":"url","page":0,"url":"https://"})",
                                        R"({"action":"page","page":0,"url":"https://"})",
                                    }));
    // Page 4 counts from 0 in the command, and the field shows it as 5.
    ASSERT_TRUE(p.h.app.run("button.set", json(R"({"action": "page", "page": 4})")).has_value());
    p.h.steps(2);
    EXPECT_EQ(p.h.item("button_page").text, "5");
    EXPECT_EQ(p.h.item("button_action").text, "Go To Page");

    // Dragging far to the right stops at the last page; far to the left at the first.
    const auto& field = p.h.item("button_page").rect;
    const float y = (field.min_y + field.max_y) / 2;
    p.h.calls.clear();
    // The pointer goes to 5 pixels inside the left edge before the button is pressed, so the press
    // lands on the field. The button then stays down through both sweeps, which keeps the drag
    // going after the pointer has left the field.
    p.h.point_at(field.min_x + 5, y);
    ImGui::GetIO().MouseDown[0] = true;
    p.h.step();
    // Twenty moves of 20 pixels each, as a drag is followed from frame to frame. With 8 pages the
    // value must stop at 8, and the longer sweep back to the left must stop at 1.
    for (float x = field.min_x + 5; x < field.min_x + 400; x += 20) p.h.point_at(x, y);
    EXPECT_EQ(p.h.item("button_page").text, "8");
    for (float x = field.min_x + 400; x > field.min_x - 400; x -= 20) p.h.point_at(x, y);
    EXPECT_EQ(p.h.item("button_page").text, "1");
    // ImGui notices the release only on the next frame, hence the step before the log is read.
    ImGui::GetIO().MouseDown[0] = false;
    p.h.step();
    ASSERT_FALSE(p.h.calls_of("button.set").empty());
    // The "1" shown in the field is sent as page 0. A change of the page sends no url, unlike a
    // pick in the combo.
    EXPECT_EQ(p.h.calls_of("button.set").back().params, R"({"action":"page","page":0})");
    // Checks every command sent during the drag, not only the last. With 8 pages the highest page
    // counted from 0 is 7.
    for (const auto& call : p.h.calls_of("button.set")) {
        const Value params = json(call.params);
        EXPECT_LE(params.find("page")->as_u64(), 7U) << call.params;
    }
}

TEST(ButtonsPanel, ALostIdReadsAsAPlainObjectAndCommandsStillGoToTheSelection) {
    auto p = interactive_panel(&interactive::buttons);
    buttons_document(p.h, 1);
    // No object has this id, so the panel finds neither a button nor a field and falls back to the
    // plain texts. The selection is not empty, so the controls are drawn in place of the hint.
    p.h.app.session.active_doc()->selection.items = {987654};
    p.h.steps(2);
    EXPECT_EQ(p.h.item("button_action").text, "Not a button");
    EXPECT_EQ(p.h.item("form_kind").text, "Not a form field");
    pick(p.h, "button_action", "button_action:nextPage");
    EXPECT_EQ(p.sent("button.set"), std::vector<std::string>{R"({"action":"nextPage","page":0,"url":"https://"})"});
}

TEST(ButtonsPanel, FormFieldsShowTheirControlsAndSendOnlyWhatChanged) {
    auto p = interactive_panel(&interactive::buttons);
    buttons_document(p.h, 1);
    EXPECT_EQ(p.h.item("form_kind").text, "Not a form field");
    pick(p.h, "form_kind", "form_kind:checkBox");
    EXPECT_EQ(p.sent("form.set"), std::vector<std::string>{R"({"kind":"checkBox"})"});
    // A check box field shows a tick box in place of the value text. Its value is still stored as
    // a string: ticking sends "On", and "Off" reads as unticked.
    EXPECT_FALSE(p.h.item("form_checked").selected);
    EXPECT_FALSE(p.h.has("form_value"));
    p.h.click("form_checked");
    EXPECT_EQ(p.sent("form.set").back(), R"({"kind":"checkBox","value":"On"})");
    EXPECT_TRUE(p.h.item("form_checked").selected);
    // The value is set by a command and not by a click, which shows that the box is drawn from the
    // stored field.
    ASSERT_TRUE(p.h.app.run("form.set", json(R"({"kind": "checkBox", "value": "Off"})")).has_value());
    p.h.steps(2);
    EXPECT_FALSE(p.h.item("form_checked").selected) << "\"Off\" is unchecked";

    // A signature holds no value, so only the name and the required box remain out of the field
    // controls.
    pick(p.h, "form_kind", "form_kind:signature");
    EXPECT_TRUE(p.h.has("form_name"));
    EXPECT_TRUE(p.h.has("form_required"));
    EXPECT_FALSE(p.h.has("form_value"));
    EXPECT_FALSE(p.h.has("form_checked"));
    EXPECT_FALSE(p.h.has("form_choices"));
    EXPECT_FALSE(p.h.has("form_multiline"));

    pick(p.h, "form_kind", "form_kind:comboBox");
    p.h.calls.clear();
    // The new field already has a name, and the typed letters are added at its end. The expected
    // name is therefore built before typing.
    const std::string name = p.h.item("form_name").text + "size";
    p.h.click("form_name");
    p.h.type("size");
    // Clicking into the next field ends the edit of the name, and that sends it. The list below
    // has a single command for the four letters typed, so nothing goes out for each key.
    p.h.click("form_choices");
    // The text is split at the commas, each piece is trimmed and empty pieces are dropped: " Red ,
    // Green,, Blue " becomes Red, Green and Blue.
    p.h.type(" Red , Green,, Blue ");
    p.h.click("form_required");
    // Leaving a text field sends name, options and value together, while the required box sends
    // only itself. Each command names the kind as well.
    EXPECT_EQ(p.sent("form.set"),
              (std::vector<std::string>{
                  R"({"kind":"comboBox","name":")" + name + R"(","options":[],"value":""})",
                  R"({"kind":"comboBox","name":")" + name + R"(","options":["Red","Green","Blue"],"value":""})",
                  R"({"kind":"comboBox","required":true})",
              }));
    EXPECT_EQ(p.h.item("form_choices").text, "Red, Green, Blue") << "rebuilt from the stored field";

    // Choosing no field sends form.clear, a command of its own, and not form.set with an empty
    // kind.
    pick(p.h, "form_kind", "form_kind:none");
    EXPECT_EQ(p.sent("form.clear"), std::vector<std::string>{"{}"});
    EXPECT_FALSE(p.h.has("form_name"));
}

TEST(TagColour, ThreeComponentsTakeTheirLowBytes) {
    // A whole number keeps its low eight bits: 300 is 256 + 44 and gives 44, and 256 gives 0. A
    // negative number, a fraction or a string counts as 0. A list that does not have exactly three
    // entries, or a value that is no list, gives no colour at all.
    const struct {
        const char* colour;
        std::optional<std::array<std::uint8_t, 3>> shown;
    } cases[] = {
        {"[255, 0, 16]", std::array<std::uint8_t, 3>{255, 0, 16}},
        {"[300, 256, 1]", std::array<std::uint8_t, 3>{44, 0, 1}},
        {"[-1, 2.5, \"x\"]", std::array<std::uint8_t, 3>{0, 0, 0}},
        {"[1, 2]", std::nullopt},
        {"[1, 2, 3, 4]", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        const Value colour = json(c.colour);
        EXPECT_EQ(interactive::tag_colour(&colour), c.shown) << c.colour;
    }
    EXPECT_EQ(interactive::tag_colour(nullptr), std::nullopt);
}

TEST(TagsPanel, NewTagTagsAndUntagsTheSelection) {
    auto p = interactive_panel(&interactive::tags);
    EXPECT_FALSE(p.h.has("tag_new")) << "no document: nothing";

    p.h.open_document();
    p.h.click("new_tag_name");
    // A name of nothing but spaces sends no command and stays in the field. The name with spaces
    // around it below is sent trimmed, and the field is emptied once the tag is made.
    p.h.type("   ");
    p.h.click("tag_new");
    EXPECT_TRUE(p.sent("xml.newTag").empty());
    EXPECT_EQ(p.h.item("new_tag_name").text, "   ");
    context_text("new_tag_name") = "  Head ";
    p.h.click("tag_new");
    EXPECT_EQ(p.sent("xml.newTag"), std::vector<std::string>{R"({"name":"Head"})"});
    EXPECT_EQ(p.h.item("new_tag_name").text, "");
    ASSERT_TRUE(p.h.has("tag:0"));
    // The tag is looked for by its text, because its row is not assumed: the list may hold other
    // tags. The loop ends at the first index that has no row.
    int head = -1;
    for (int i = 0; p.h.has(velmora_ui::kit::probe::indexed("tag", i)); ++i)
        if (p.h.item(velmora_ui::kit::probe::indexed("tag", i)).text == "Head") head = i;
    ASSERT_GE(head, 0);
    const std::string tag = velmora_ui::kit::probe::indexed("tag", head);
    EXPECT_FALSE(p.h.item(tag).enabled) << "nothing selected";
    EXPECT_FALSE(p.h.has("Untag Selection"));
    // Deleting a tag concerns the document and not the selection, so it stays enabled while the
    // row itself is disabled.
    EXPECT_TRUE(p.h.item(velmora_ui::kit::probe::indexed("tag_delete", head)).enabled);

    context_text("new_tag_name") = "Head";
    p.h.click("tag_new");
    ASSERT_EQ(p.h.calls_of("xml.newTag").size(), 2U);
    // Whether a second tag of the same name is refused is left to the engine. Only if it is must
    // the status tell of it and the name stay in the field.
    if (!p.h.calls_of("xml.newTag").back().ok) {
        EXPECT_EQ(p.h.app.ui.status, "Tags: " + p.h.calls_of("xml.newTag").back().outcome);
        EXPECT_EQ(p.h.item("new_tag_name").text, "Head") << "a refused name stays";
    }

    // Text and items selected at once: the text is tagged.
    const Value story = text_selected(p.h, 0, 5);
    (void)story;
    // The helper has opened another document, so the tag has to be made again.
    ASSERT_TRUE(p.h.app.run("xml.newTag", json(R"({"name": "Head"})")).has_value());
    // The frame that holds the selected text is also selected as an item, so both kinds of
    // selection exist at once and the panel has to choose between them.
    p.h.app.session.active_doc()->selection.items = {p.h.app.session.active_doc()->selection.text->frame.value_or(0)};
    p.h.steps(2);
    p.h.calls.clear();
    ASSERT_TRUE(p.h.item("tag:0").enabled);
    p.h.click("tag:0");
    p.h.click("Untag Selection");
    // Tagging and untagging are the same command; untagging passes null as the tag.
    ASSERT_EQ(p.h.call_names(), (std::vector<std::string>{"xml.tagText", "xml.tagText"}));
    EXPECT_EQ(p.h.calls[1].params, R"({"tag":null})");

    // Without the text selection only the frame is left, and the same click now sends xml.tag for
    // the item.
    p.h.app.session.active_doc()->selection.text.reset();
    p.h.steps(2);
    p.h.calls.clear();
    p.h.click("tag:0");
    EXPECT_EQ(p.h.call_names(), std::vector<std::string>{"xml.tag"});
}

TEST(TagsPanel, StructureListsElementsCutToFortyCharacters) {
    auto p = interactive_panel(&interactive::tags);
    p.h.open_document();
    std::string long_text;
    // Each "é" takes two bytes in UTF-8. A cut after forty bytes would leave twenty of them, so
    // this text tells a count of characters from a count of bytes.
    for (int i = 0; i < 100; ++i) long_text += "é";
    auto frame = p.h.app.run("frame.create", Object{{"rect", base::json::Array{36, 36, 400, 400}}, {"content", "text"},
                                                    {"text", long_text}});
    ASSERT_TRUE(frame.has_value());
    const Value id = *frame->find("id");
    ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{id}}}).has_value());
    ASSERT_TRUE(p.h.app.run("xml.tag", json(R"({"tag": "Body"})")).has_value());
    // The selection is emptied so that the click on the row has to bring the frame back into it by
    // its id.
    ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{}}}).has_value());
    p.h.steps(2);
    p.h.calls.clear();
    ASSERT_TRUE(p.h.has("element:0"));
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "é";
    EXPECT_EQ(p.h.item("element:0").text, "  <Body> " + forty);
    p.h.click("element:0");
    EXPECT_EQ(p.sent("selection.set"), std::vector<std::string>{R"({"ids":[)" + std::to_string(id.as_u64()) + "]}"});
}

// The structure is asked for again when the document changes, whatever the
// selection does: typed text and its undo show in the element's row.
TEST(TagsPanel, TheStructureFollowsEditsOfTheDocument) {
    auto p = interactive_panel(&interactive::tags);
    const Value story = text_selected(p.h, 0, 0);
    // The helper returns only the story, and xml.tag needs the id of the frame. The frame was the
    // last item added, so it is at the back of the first spread.
    const auto* item = p.h.app.session.active_doc()->doc->spreads[0]->items.back().operator->();
    ASSERT_TRUE(p.h.app.run("xml.tag", Object{{"tag", "Body"}, {"ids", base::json::Array{item->id}}}).has_value());
    ASSERT_TRUE(p.h.app.run("text.select", Object{{"story", story}, {"anchor", 0}, {"focus", 0}}).has_value());
    p.h.steps(2);
    EXPECT_EQ(p.h.item("element:0").text, "  <Body> Hello world");
    ASSERT_TRUE(p.h.app.run("text.insert", Object{{"text", "x"}, {"raw", true}}).has_value());
    p.h.steps(2);
    EXPECT_EQ(p.h.item("element:0").text, "  <Body> xHello world");
    // The selection is changed between the edit and its undo, so the row cannot depend on the
    // caret still being in the story. The undo takes back the inserted text, not the change of
    // selection.
    ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{}}}).has_value());
    ASSERT_TRUE(p.h.app.run("edit.undo", Object{}).has_value());
    p.h.steps(2);
    EXPECT_EQ(p.h.item("element:0").text, "  <Body> Hello world");
}

// A row keeps its label while an edit leaves its first forty characters as
// they were, and shows the edit once it reaches them.
TEST(TagsPanel, AnElementsLabelFollowsEditsOfItsFirstFortyCharacters) {
    auto p = interactive_panel(&interactive::tags);
    p.h.open_document();
    const auto accents = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += "é";
        return out;
    };
    // Forty-five characters are 90 bytes, so offset 90 in the first edit is the end of the story.
    auto frame = p.h.app.run("frame.create", Object{{"rect", base::json::Array{36, 36, 400, 400}}, {"content", "text"},
                                                    {"text", accents(45)}});
    ASSERT_TRUE(frame.has_value());
    ASSERT_TRUE(p.h.app.run("xml.tag", Object{{"tag", "Body"}, {"ids", base::json::Array{*frame->find("id")}}}).has_value());
    struct Edit {
        std::size_t at;  // a byte offset into the story
        std::string_view text;
        std::string label;
    };
    // The edits build on one another, so their order matters. Offset 80 lies after forty accents
    // and is past the cut; 78 lies after thirty-nine, so "y" becomes the fortieth character.
    // Inserting "z" at 0 pushes that "y" out of the label again, and the dash at 1 takes one more
    // accent with it, leaving 38.
    const std::vector<Edit> edits = {
        {90, "past the cut", "  <Body> " + accents(40)},
        {80, "x", "  <Body> " + accents(40)},  // the forty-first character
        {78, "y", "  <Body> " + accents(39) + "y"},
        {0, "z", "  <Body> z" + accents(39)},
        {1, "\xE2\x80\x94", "  <Body> z\xE2\x80\x94" + accents(38)},  // three bytes, one character
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.label);
        ASSERT_TRUE(p.h.app.run("text.select", Object{{"story", *frame->find("story")}, {"anchor", edit.at}, {"focus", edit.at}})
                        .has_value());
        ASSERT_TRUE(p.h.app.run("text.insert", Object{{"text", edit.text}, {"raw", true}}).has_value());
        p.h.steps(2);
        EXPECT_EQ(p.h.item("element:0").text, edit.label);
    }
}

// A structure longer than the panel: once the rows are measured only those in
// view are drawn, and the rest keep their room (one of them two lines high), so
// what follows the list stays where it was and the last row can be scrolled to.
TEST(TagsPanel, ALongStructureDrawsTheRowsInViewAndKeepsItsLength) {
    auto p = interactive_panel(&interactive::tags);
    p.h.open_document();
    ASSERT_TRUE(p.h.app.run("xml.newTag", json(R"({"name": "Para"})")).has_value());
    constexpr int kRows = 60;
    // Row 3 has a line break in its text and is taller than the others. The length of the list
    // therefore cannot be found by multiplying the height of one row.
    for (int i = 0; i < kRows; ++i) {
        const double y = 36 + i * 10;
        auto frame = p.h.app.run("frame.create", Object{{"rect", base::json::Array{36.0, y, 300.0, y + 8}},
                                                        {"content", "text"},
                                                        {"text", i == 3 ? std::string("Two\nlines") : "Row " + std::to_string(i)}});
        ASSERT_TRUE(frame.has_value()) << frame.error();
        ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{*frame->find("id")}}}).has_value());
        ASSERT_TRUE(p.h.app.run("xml.tag", json(R"({"tag": "Para"})")).has_value());
    }
    ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{}}}).has_value());
    // Exactly one frame: it lays out every row to measure it, and the frames after it draw only
    // those in view. With a second step the last row would no longer be there to check.
    p.h.steps(1);
    const std::string last = velmora_ui::kit::probe::indexed("element", kRows - 1);
    ASSERT_TRUE(p.h.has(last)) << "the frame after a change lays every row out";
    // The button follows the list, so its position shows the list's whole length. If the undrawn
    // rows kept no room, it would move up in the next frames.
    const float below = p.h.item("Load DTD…").rect.min_y;
    p.h.steps(2);
    EXPECT_TRUE(p.h.has("element:0"));
    EXPECT_FALSE(p.h.has(last));
    EXPECT_EQ(p.h.item("Load DTD…").rect.min_y, below);

    // Scrolled to the end: the rows above the view keep their room.
    ImGuiWindow* window = ImGui::FindWindowByName("##panel_under_test");
    ASSERT_NE(window, nullptr);
    // The value is far past the end on purpose; ImGui limits it to the greatest scroll position.
    ImGui::SetScrollY(window, 100000);
    p.h.steps(2);
    ASSERT_GT(window->Scroll.y, 0);
    // This command leaves the selection as empty as it was and the structure unchanged, so the
    // next frame must not lay out all the rows again.
    ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{}}}).has_value());
    p.h.steps(1);
    EXPECT_FALSE(p.h.has("element:0")) << "the same structure keeps its measured rows";
    // One more element: every row is laid out once, then only those in view.
    auto more = p.h.app.run("frame.create", Object{{"rect", base::json::Array{36.0, 700.0, 300.0, 708.0}},
                                                   {"content", "text"}, {"text", "Last"}});
    ASSERT_TRUE(more.has_value()) << more.error();
    ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{*more->find("id")}}}).has_value());
    ASSERT_TRUE(p.h.app.run("xml.tag", json(R"({"tag": "Para"})")).has_value());
    const std::string added = velmora_ui::kit::probe::indexed("element", kRows);
    p.h.steps(1);
    ASSERT_TRUE(p.h.has("element:0"));
    // Taken in the frame that draws every row. The next frame draws only some of them, and both
    // positions must come out exactly the same.
    const float added_y = p.h.item(added).rect.min_y;
    const float below_y = p.h.item("Load DTD…").rect.min_y;
    p.h.steps(1);
    EXPECT_FALSE(p.h.has("element:0"));
    ASSERT_TRUE(p.h.has(added));
    EXPECT_EQ(p.h.item(added).rect.min_y, added_y);
    EXPECT_EQ(p.h.item("Load DTD…").rect.min_y, below_y);
    p.h.calls.clear();
    // The click shows that the row at the end of the scrolled list really takes input where it is
    // drawn.
    p.h.click(added);
    EXPECT_EQ(p.h.call_names(), std::vector<std::string>{"selection.set"});
}

// After an edit only the rows whose label changed are measured again: a row
// out of view that grows a second line moves what follows the list down by
// that line at once, and the rows out of view stay undrawn.
TEST(TagsPanel, AnEditedRowOutOfViewIsMeasuredAgainAlone) {
    auto p = interactive_panel(&interactive::tags);
    p.h.open_document();
    constexpr int kRows = 60;
    Value last_story;
    for (int i = 0; i < kRows; ++i) {
        const double y = 36 + i * 10;
        auto frame = p.h.app.run("frame.create", Object{{"rect", base::json::Array{36.0, y, 300.0, y + 8}},
                                                        {"content", "text"},
                                                        {"text", "Row " + std::to_string(i)}});
        ASSERT_TRUE(frame.has_value()) << frame.error();
        // Overwritten in each round, so after the loop it is the story of the last row, the one
        // that is out of view.
        last_story = *frame->find("story");
        ASSERT_TRUE(p.h.app.run("xml.tag", Object{{"tag", "Para"}, {"ids", base::json::Array{*frame->find("id")}}})
                        .has_value());
    }
    ASSERT_TRUE(p.h.app.run("selection.set", Object{{"ids", base::json::Array{}}}).has_value());
    // The first frame measures all the rows, and the later ones draw only those in view, so the
    // last row is no longer drawn.
    p.h.steps(3);
    const std::string last = velmora_ui::kit::probe::indexed("element", kRows - 1);
    ASSERT_FALSE(p.h.has(last));
    const float below = p.h.item("Load DTD…").rect.min_y;
    ASSERT_TRUE(p.h.app.run("text.select", Object{{"story", last_story}, {"anchor", 0}, {"focus", 0}}).has_value());
    // The text goes in before "Row 59", so the label gets a line break within its first forty
    // characters and the row needs a second line.
    ASSERT_TRUE(p.h.app.run("text.insert", Object{{"text", "Two\nlines "}, {"raw", true}}).has_value());
    p.h.steps(1);
    ASSERT_TRUE(p.h.has(last)) << "the changed row is measured";
    EXPECT_FALSE(p.h.has(velmora_ui::kit::probe::indexed("element", kRows - 2))) << "the others keep their heights";
    const auto height = [&](std::string_view row) { return p.h.item(row).rect.max_y - p.h.item(row).rect.min_y; };
    // The first row is in view and has one line, so the difference is the height the edit added.
    const float taller = height(last) - height("element:0");
    EXPECT_GT(taller, 0);
    const float grown = p.h.item("Load DTD…").rect.min_y;
    EXPECT_NEAR(grown, below + taller, 1.0F) << "positions are whole pixels";
    // Nothing has changed since, so the button must stay exactly where the measuring frame put it,
    // now without the last row being drawn.
    p.h.steps(2);
    EXPECT_FALSE(p.h.has(last));
    EXPECT_EQ(p.h.item("Load DTD…").rect.min_y, grown);
}

TEST(TagsPanel, ValidationWaitsForADtdAndMarkersFollowTheState) {
    auto p = interactive_panel(&interactive::tags);
    p.h.open_document();
    EXPECT_FALSE(p.h.item("Validate").enabled);
    EXPECT_FALSE(p.h.has("Delete DTD"));
    EXPECT_FALSE(p.h.has("tags_valid"));

    const std::string path = ::testing::TempDir() + "interactive_panels.dtd";
    {
        // The file is closed at the end of this block, before the panel is asked to load it, so
        // that the buffered text has reached the disk.
        std::FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs("<!ELEMENT Root (#PCDATA)>\n", out);
        std::fclose(out);
    }
    std::vector<std::string> kinds;
    // The picker below captures this by reference, so assigning to it changes what the next dialog
    // returns: first the real file, then a path that does not exist, then nothing, which stands
    // for a cancelled dialog.
    std::optional<std::string> answer = path;
    p.h.app.services.pick_file = [&](std::string_view kind) {
        kinds.emplace_back(kind);
        return answer;
    };
    p.h.click("Load DTD…");
    EXPECT_EQ(kinds, std::vector<std::string>{"dtd"});
    ASSERT_EQ(p.sent("xml.loadDtd"), std::vector<std::string>{R"({"path":")" + path + "\"}"});
    ASSERT_TRUE(p.h.calls_of("xml.loadDtd").front().ok) << p.h.calls_of("xml.loadDtd").front().outcome;
    ASSERT_TRUE(p.h.item("Validate").enabled);
    p.h.click("Validate");
    // Either result will do: the test asks only that validation shows one, not whether this
    // document fits the DTD.
    EXPECT_TRUE(p.h.has("tags_valid") || p.h.has("tags_problem:0"));
    // Deleting the DTD also takes away the result of the last validation, which would otherwise
    // speak of rules that are gone.
    p.h.click("Delete DTD");
    EXPECT_FALSE(p.h.has("tags_valid"));
    EXPECT_FALSE(p.h.has("tags_problem:0"));
    EXPECT_FALSE(p.h.item("Validate").enabled);

    answer = "/nonexistent/x.dtd";
    p.h.click("Load DTD…");
    ASSERT_FALSE(p.h.calls_of("xml.loadDtd").back().ok);
    // The failure is reported under the name of the action, "Load DTD", and not under the panel's
    // name as for a refused tag.
    EXPECT_EQ(p.h.app.ui.status, "Load DTD: " + p.h.calls_of("xml.loadDtd").back().outcome);
    answer.reset();
    p.h.click("Import XML…");
    EXPECT_TRUE(p.h.calls_of("file.importXml").empty()) << "a cancelled choice does nothing";
    std::remove(path.c_str());

    EXPECT_FALSE(p.h.item("Show Tag Markers").selected);
    // The flag is changed from outside the panel, and the box follows it on the next frame. The
    // click then sends the opposite of the present state, which is false.
    p.h.app.ui.tag_markers = true;
    p.h.step();
    EXPECT_TRUE(p.h.item("Show Tag Markers").selected);
    p.h.calls.clear();
    p.h.click("Show Tag Markers");
    EXPECT_EQ(p.sent("view.tagMarkers"), std::vector<std::string>{R"({"on":false})"});
}

}  // namespace
