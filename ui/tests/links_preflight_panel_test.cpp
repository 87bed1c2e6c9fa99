// The Links and Preflight panels: what they show of the link list and of the
// preflight findings, and the commands their controls send, driven by
// identity through the harness. The Links panel's tests answer the link
// queries from handlers of their own, so every status can be shown.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/cmd/file/preflight.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using base::json::Value;
using ui_test::json;
using ui_test::PanelHarness;
namespace properties = velmora_ui::panels::properties;
namespace cmd = velmora_engine::cmd;

// What the stand-in link queries answer, and how often "links.list" was asked.
struct LinkAnswers {
    // The defaults describe a document with no links and no linked stories; a test replaces the
    // answers it needs after building its rig.
    Value list = json("[]");
    Value stories = json("[]");
    Value update = json(R"({"updated": 0, "warnings": []})");
    Value relinked = json(R"({"relinked": 3, "notFound": []})");
    // Compared before and after some frames, this tells whether the panel asked again or went on
    // with the list it had.
    int list_calls = 0;
};
// The handlers below are plain functions and can't capture a test's variables, so the answers sit
// in one shared static. It outlives each test, which is why the rig resets it.
LinkAnswers& link_answers() {
    static LinkAnswers answers;
    return answers;
}
cmd::Result lp_list(velmora_engine::Session&, const Value&) {
    ++link_answers().list_calls;
    return link_answers().list;
}
cmd::Result lp_stories(velmora_engine::Session&, const Value&) { return link_answers().stories; }
cmd::Result lp_update(velmora_engine::Session&, const Value&) { return link_answers().update; }
cmd::Result lp_relinked(velmora_engine::Session&, const Value&) { return link_answers().relinked; }
cmd::Result lp_done(velmora_engine::Session&, const Value&) { return json("{}"); }

// The whole registry with the link commands answered by the stand-ins above.
cmd::Registry lp_registry() {
    // Copied and patched once, then used for each registry built. Commands not named in the loop
    // keep their own handlers, so file.new and frame.create still change a real document.
    static const std::vector<cmd::CommandSpec> specs = [] {
        std::vector<cmd::CommandSpec> copy(cmd::command_specs().begin(), cmd::command_specs().end());
        for (auto& spec : copy) {
            if (spec.name == "links.list") spec.run = &lp_list;
            if (spec.name == "story.links") spec.run = &lp_stories;
            if (spec.name == "links.update") spec.run = &lp_update;
            if (spec.name == "links.relinkFolder") spec.run = &lp_relinked;
            // For these commands the tests look at what was sent and not at the result, so an
            // empty object is answer enough.
            if (spec.name == "links.goTo" || spec.name == "links.embed" || spec.name == "links.relink" ||
                spec.name == "story.updateLink")
                spec.run = &lp_done;
        }
        return copy;
    }();
    return specs;
}

// One of the panels drawn every frame in its own window over an open document.
struct LpRig {
    // The window given below adds up to 1380 by 950, which stays within this 1440 by 1000 display,
    // so its controls can be reached by the mouse.
    PanelHarness h{1440, 1000};

    LpRig(void (*body)(velmora_ui::panels::PanelsApp&), bool stand_ins, std::string_view preset = "Letter") {
        if (stand_ins) {
            // The answers and the count of the previous test are still in the static, so they are
            // cleared before anything is drawn. A test must therefore set its own answers after
            // this constructor, or they would be lost.
            link_answers() = LinkAnswers{};
            // The session is replaced before the document is opened; the other way round, the new
            // session would drop the open document.
            h.app.session = velmora_engine::Session(lp_registry());
        }
        // Without a body of its own the panel is shown by the dock.
        if (body != nullptr) h.draw_in_window(body, ImVec2(900, 100), ImVec2(480, 850), "links preflight rig");
        h.open_document(preset);
    }
    // Frames enough for the panel to take the link list again.
    void refresh() { h.steps(32); }
    std::vector<std::string> sent(std::string_view name) const { return h.sent(name); }
    // The identity of the first drawn item whose text contains `part`.
    std::string find_text(std::string_view part) const {
        for (const auto& item : h.drawn.items)
            if (item.text.find(part) != std::string::npos) return item.id;
        // Records the failure without ending the test, so a caller goes on with an empty identity.
        ADD_FAILURE() << "nothing drawn shows \"" << part << "\"";
        return {};
    }
};

// The two kinds of link: a graphic known by its "asset" and a text file known by its "story". The
// panel sends back whichever key the entry has. The first has three uses, shown as the first one
// and "(+2)"; the second is both changed on disk and edited in the layout, the case that needs a
// question before an update.
constexpr std::string_view kTwoLinks = R"([
    {"asset": 4, "name": "a.png", "path": "/art/a.png", "status": "ok", "pixels": [10, 10],
     "uses": [{"id": 11, "page": "3", "ppi": 120}, {"id": 12, "page": "4", "ppi": 300}, {"id": 13, "page": "5", "ppi": 300}]},
    {"story": 7, "name": "one.txt", "path": "/text/one.txt", "status": "modified", "edited": true,
     "uses": [{"id": 14, "page": "1"}]}
])";

TEST(LinksPanel, CellsShowStatusPageAndResolution) {
    using properties::LinkInk;
    struct UseCase {
        std::string_view entry;
        std::string_view text;
        LinkInk ink;
    };
    // The text is the first use's page and resolution, then the number of further uses: three uses
    // give "(+2)". A first use at 120 ppi is amber and one at 150 is not, even with a later use at
    // 20. A resolution is rounded, 299.6 to 300, and a null page reads "PB". An empty list of uses
    // and an absent one both read "unused".
    const UseCase uses[] = {
        {R"({"uses": [{"page": "3", "ppi": 120}, {"page": "4", "ppi": 400}, {"page": "5", "ppi": 400}]})",
         "3 · 120 ppi (+2)", LinkInk::Amber},
        // Only the first use decides the resolution shown and its colour.
        {R"({"uses": [{"page": "2", "ppi": 150}, {"page": "4", "ppi": 20}]})", "2 · 150 ppi (+1)", LinkInk::Weak},
        {R"({"uses": [{"page": "5"}]})", "5", LinkInk::Weak},
        {R"({"uses": [{"page": null, "ppi": 299.6}]})", "PB · 300 ppi", LinkInk::Weak},
        {R"({"uses": []})", "unused", LinkInk::Weak},
        {R"({"name": "x"})", "unused", LinkInk::Weak},
    };
    for (const UseCase& c : uses) {
        const properties::LinkCell cell = properties::link_use_cell("", json(c.entry));
        EXPECT_EQ(cell.text, c.text) << c.entry;
        EXPECT_EQ(cell.ink, c.ink) << c.entry;
    }
    struct StatusCase {
        std::string_view status;
        std::string_view text;
        LinkInk ink;
        // False by default, so the rows without a fourth value describe graphics that can be
        // drawn.
        bool bad = false;
    };
    // An unknown status falls back to "OK". The flag overrides "embedded" and "modified" but not
    // "missing", which keeps its own text.
    const StatusCase statuses[] = {
        {"ok", "OK", LinkInk::Weak},           {"modified", "▲ Modified", LinkInk::Amber},
        {"missing", "⚠ Missing", LinkInk::Red}, {"tooLarge", "Too large to check", LinkInk::Amber},
        {"embedded", "Embedded", LinkInk::Weak}, {"whatever", "OK", LinkInk::Weak},
        // A graphic that can't be drawn, unless its file is missing.
        {"embedded", "⚠ Can't draw", LinkInk::Red, true}, {"modified", "⚠ Can't draw", LinkInk::Red, true},
        {"missing", "⚠ Missing", LinkInk::Red, true},
    };
    for (const StatusCase& c : statuses) {
        const properties::LinkCell cell = properties::link_status_cell("", c.status, c.bad);
        EXPECT_EQ(cell.text, c.text) << c.status;
        EXPECT_EQ(cell.ink, c.ink) << c.status;
    }
    // A list entry's "bad" is read as the flag above.
    const StatusCase undrawable[] = {
        {"ok", "⚠ Can't draw", LinkInk::Red},       {"embedded", "⚠ Can't draw", LinkInk::Red},
        {"modified", "⚠ Can't draw", LinkInk::Red}, {"missing", "⚠ Missing", LinkInk::Red},
    };
    for (const StatusCase& c : undrawable) {
        // The doubled braces come out of the formatting as single ones, making valid JSON. Here
        // "bad" holds a reason as text, and its presence is what counts: the cell doesn't show the
        // reason.
        const properties::LinkCell cell = properties::link_row_status_cell(
            "", json(fmt::format(R"({{"status": "{}", "bad": "its PostScript can't be drawn"}})", c.status)));
        EXPECT_EQ(cell.text, c.text) << c.status;
        EXPECT_EQ(cell.ink, c.ink) << c.status;
    }
    EXPECT_EQ(properties::link_row_status_cell("", json(R"({"status": "ok"})")).text, "OK");
}

TEST(LinksPanel, WithoutLinksShowsTheNoticeUnderTheLinkedStories) {
    LpRig r(properties::links_panel, true);
    link_answers().stories = json(R"([{"story": 3, "parent": 1, "outOfDate": false},
                                       {"story": 5, "outOfDate": true}])");
    // The stories were set after the rig had opened its document, so the panel must be drawn again
    // to show them.
    r.h.steps(2);
    EXPECT_TRUE(r.h.has("No placed graphics."));
    EXPECT_FALSE(r.h.has("Choose a link."));
    EXPECT_FALSE(r.h.has("Relink to Folder…"));
    EXPECT_EQ(r.h.item("linked_story:0").text, "Story 3 ← story 1");
    // The update control belongs to a story that is out of date; the first one isn't, so its row
    // has none.
    EXPECT_FALSE(r.h.has("linked_story_update:0"));
    // The second story has no "parent", and the absent value is printed as null.
    EXPECT_EQ(r.h.item("linked_story:1").text, "Story 5 ← story null");
    r.h.click("linked_story_update:1");
    EXPECT_EQ(r.sent("story.updateLink"), std::vector<std::string>{R"({"story":5})"});
}

TEST(LinksPanel, ARowClickedSelectsTheLinkTheActionsWorkOn) {
    LpRig r(properties::links_panel, true);
    link_answers().list = json(kTwoLinks);
    // The panel keeps the list it took while the rig was opening, which was empty, so enough
    // frames must pass before it asks again.
    r.refresh();
    EXPECT_EQ(r.h.item("link_use:0").text, "3 · 120 ppi (+2)");
    EXPECT_EQ(r.h.item("link_status:1").text, "▲ Modified");
    // Links are listed but none is chosen yet: the hint stands where the actions will be.
    EXPECT_TRUE(r.h.has("Choose a link."));
    EXPECT_FALSE(r.h.has("Go To"));

    r.h.click("link:0");
    EXPECT_TRUE(r.h.item("link:0").selected);
    EXPECT_EQ(r.h.item("link_selected_path").text, "/art/a.png");
    EXPECT_FALSE(r.h.has("Unlink"));
    r.h.click("Go To");
    r.h.click("Embed");
    EXPECT_EQ(r.sent("links.goTo"), std::vector<std::string>{R"({"asset":4})"});
    EXPECT_EQ(r.sent("links.embed"), std::vector<std::string>{R"({"asset":4})"});

    // A linked text file: the last button unlinks; its Update warns of the layout edits.
    r.h.click("link:1");
    EXPECT_FALSE(r.h.item("link:0").selected);
    EXPECT_FALSE(r.h.has("Embed"));
    r.h.click("Unlink");
    // Unlinking goes through the same command as embedding, with the story's key in place of the
    // asset's. The Embed click above has already recorded one call, so the last is the one to
    // compare.
    EXPECT_EQ(r.sent("links.embed").back(), R"({"story":7})");
    r.h.hover("Update");
    // The tooltip is looked for among those of the latest frame, so one more is drawn with the
    // mouse resting on the button.
    r.h.step();
    EXPECT_NE(std::find(r.h.drawn.tooltips.begin(), r.h.drawn.tooltips.end(),
                        "This story was edited in the layout: you'll be asked before those edits are replaced"),
              r.h.drawn.tooltips.end());
}

TEST(LinksPanel, UpdatingAnEditedChangedFileAsksFirstAndCancelsTheOpenDialog) {
    LpRig r(properties::links_panel, true);
    link_answers().list = json(kTwoLinks);
    r.refresh();
    r.h.click("link:1");
    r.h.click("Update");
    // Ends the test here if no dialog opened, since the next lines look inside it.
    ASSERT_TRUE(r.h.app.dialog);
    EXPECT_EQ(r.h.app.dialog->id, "updateLink");
    EXPECT_EQ(r.h.app.dialog->s("files"), "one.txt");
    // Asking must come before acting: the update isn't sent while the question is open.
    EXPECT_TRUE(r.sent("links.update").empty());

    // A dialog with a live preview is open: it gives way as on Cancel, its preview undone.
    auto& session = r.h.app.session;
    // A copy of the document handle, compared by identity below. Finding the same document again,
    // and not just an equal one, shows that the preview was undone and not replaced by a further
    // edit.
    const auto before = session.active_doc()->doc;
    ASSERT_TRUE(session.begin_interaction("Step and Repeat"));
    ASSERT_TRUE(session.preview("frame.create", json(R"({"rect": [10, 10, 50, 50]})")));
    ASSERT_FALSE(session.active_doc()->doc.ptr_eq(before));
    // The preview above was started through the session, so the dialog that would own it is put in
    // place by hand, marked as having previewed.
    r.h.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:edit.stepAndRepeat", json(R"({"_previewed": true})"));
    // Given just the story, the function must find from the link list that it was edited, and so
    // ask.
    properties::update_links(r.h.app, json(R"({"story": 7})"));
    ASSERT_TRUE(r.h.app.dialog);
    EXPECT_EQ(r.h.app.dialog->id, "updateLink");
    EXPECT_TRUE(session.active_doc()->doc.ptr_eq(before));
    // The interaction has to be closed as well as the document restored; left open, it would
    // outlast the dialog that began it.
    EXPECT_FALSE(session.active_doc()->interaction);

    // Not edited in the layout: the update runs at once.
    r.h.app.dialog.reset();
    // The file is still changed on disk, but "edited" is now false. The entry has moved to row 0
    // and no row is clicked again, yet Update still sends story 7.
    link_answers().list = json(R"([{"story": 7, "name": "one.txt", "status": "modified", "edited": false}])");
    r.refresh();
    r.h.click("Update");
    EXPECT_FALSE(r.h.app.dialog);
    EXPECT_EQ(r.sent("links.update"), std::vector<std::string>{R"({"story":7})"});
}

TEST(LinksPanel, TheListIsAskedAgainAfterHalfASecondOrAChange) {
    LpRig r(properties::links_panel, true);
    link_answers().list = json(kTwoLinks);
    r.h.steps(2);
    // The count starts after the first drawings, so the queries made while opening don't matter.
    int asked = link_answers().list_calls;
    r.h.steps(10);
    // Ten frames are too few for a new query; with the thirty that follow, the interval has
    // passed.
    EXPECT_EQ(link_answers().list_calls, asked);
    r.h.steps(30);
    EXPECT_GT(link_answers().list_calls, asked);

    asked = link_answers().list_calls;
    ASSERT_TRUE(r.h.app.run("frame.create", json(R"({"rect": [10, 10, 50, 50]})")));
    r.h.step();
    EXPECT_EQ(link_answers().list_calls, asked + 1);
}

TEST(LinksPanel, RelinkToFolderSendsTheChosenFilesFolder) {
    LpRig r(properties::links_panel, true);
    link_answers().list = json(kTwoLinks);
    // Captured by reference, so the test can change what the picker returns between clicks.
    std::optional<std::string> chosen;
    r.h.app.services.pick_file = [&chosen](std::string_view kind) {
        EXPECT_EQ(kind, "relink");
        return chosen;
    };
    r.refresh();
    // Three picks that yield no folder to send: a cancelled one, written as "" and turned into
    // nullopt below, the root alone, and a bare name with no folder part.
    for (const char* nothing : {"", "/", "a.png"}) {
        chosen = nothing[0] != '\0' ? std::optional<std::string>(nothing) : std::nullopt;
        r.h.click("Relink to Folder…");
    }
    EXPECT_TRUE(r.sent("links.relinkFolder").empty());
    chosen = "/moved/art/a.png";
    r.h.click("Relink to Folder…");
    // What is sent is the chosen path without its last part: "/moved/art/a.png" gives
    // "/moved/art". The 3 in the status comes from the default answer.
    EXPECT_EQ(r.sent("links.relinkFolder"), std::vector<std::string>{R"({"dir":"/moved/art"})"});
    EXPECT_EQ(r.h.app.ui.status, "Relinked 3");

    r.h.click("link:0");
    r.h.click("Relink…");
    // The same picked file relinks a single link, and then the whole path is sent with the link's
    // key.
    EXPECT_EQ(r.sent("links.relink"), std::vector<std::string>{R"({"asset":4,"path":"/moved/art/a.png"})"});
}

TEST(PreflightPanel, SummaryCountsErrorsAndWarnings) {
    // Zero of both gives the short phrase. Otherwise both counts appear, each with its own
    // singular or plural, so one error and no warnings read "1 error, 0 warnings".
    EXPECT_EQ(properties::preflight_summary("", 0, 0), "No errors");
    EXPECT_EQ(properties::preflight_summary("", 1, 0), "1 error, 0 warnings");
    EXPECT_EQ(properties::preflight_summary("de", 1, 1), "1 Fehler, 1 Warnung");
    EXPECT_EQ(properties::preflight_summary("", 0, 2), "0 errors, 2 warnings");
}

TEST(PreflightPanel, FloatedThroughTheGatewayAClickedFindingSelectsItsItemAndShowsItsPage) {
    LpRig r(nullptr, false);
    ASSERT_TRUE(r.h.app.run("window.panel.float", json(R"({"panel": "preflight"})")));
    r.h.steps(2);
    EXPECT_EQ(r.h.item("preflight_dot").text, "green");
    EXPECT_EQ(r.h.item("preflight_summary").text, "No errors");
    // Without facing pages each page is a spread of its own, so spread 2, counted from 0, is the
    // third page.
    ASSERT_TRUE(r.h.app.run("file.new", json(R"({"preset": "Letter", "pages": 3, "facingPages": false})")));
    // An overset frame on the third page, and an empty one on the first.
    auto overset = r.h.app.run("frame.create", json(R"({"rect": [40, 40, 60, 50], "spread": 2, "content": "text",
                                                        "text": "far too much text for so small a frame"})"));
    // The new frame's id is needed at the end, so a failed creation stops the test with its error.
    ASSERT_TRUE(overset) << overset.error();
    ASSERT_TRUE(r.h.app.run("frame.create", json(R"({"rect": [40, 40, 200, 200], "spread": 0, "content": "text"})")));
    // Creating a frame may leave it selected. Emptying the selection makes sure that what is found
    // selected later came from the click.
    ASSERT_TRUE(r.h.app.run("selection.set", json(R"({"ids": []})")));
    r.h.steps(2);
    r.h.calls.clear();

    EXPECT_EQ(r.h.item("preflight_dot").text, "red");
    // The overset text counts as the error and the empty frame as the warning.
    EXPECT_EQ(r.h.item("preflight_summary").text, "1 error, 1 warning");
    const std::string id = r.find_text("Overset text");
    EXPECT_TRUE(r.h.item(id).text.starts_with("⛔  Overset text: ")) << r.h.item(id).text;
    // A finding and its page label share the number after the colon, so the label's identity is
    // built from the finding's, whatever its place in the list.
    const std::string page_label = "preflight_page:" + id.substr(id.find(':') + 1);
    EXPECT_EQ(r.h.item(page_label).text, "   page 3");
    r.h.click(id);
    const auto& doc = *r.h.app.session.active_doc();
    ASSERT_EQ(doc.selection.items.size(), 1U);
    EXPECT_EQ(doc.selection.items.front(), overset->find("id")->as_u64());
    // Pages are counted from 0 here, so 2 is the page labelled "page 3".
    EXPECT_EQ(velmora_ui::canvas::current_page(r.h.app), 2U);
}

}  // namespace
