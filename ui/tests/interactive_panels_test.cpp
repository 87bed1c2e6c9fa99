// The interactive panels: Object States, Hyperlinks, Bookmarks, Media,
// Articles, Buttons and Forms, and Tags, over a real session.
#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "engine/cmd/media.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/kit/context.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;
namespace interactive = velmora_ui::panels::interactive;

PanelUnderTest interactive_panel(void (*body)(velmora_ui::VelmoraApp&)) {
    return PanelUnderTest([body](velmora_ui::VelmoraApp& app) { body(app); });
}

// A new document with two rectangles; their ids, both selected.
std::vector<std::uint64_t> two_selected_frames(ui_test::PanelHarness& h) {
    h.open_document();
    std::vector<std::uint64_t> ids;
    for (const char* rect : {"[36, 36, 100, 100]", "[150, 36, 250, 100]"}) {
        auto made = h.app.run("frame.create", json(std::string(R"({"rect": )") + rect + "}"));
        EXPECT_TRUE(made.has_value());
        if (made) ids.push_back(made->find("id")->as_u64());
    }
    base::json::Array selected;
    for (std::uint64_t id : ids) selected.emplace_back(id);
    EXPECT_TRUE(h.app.run("selection.set", Object{{"ids", selected}}).has_value());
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
    EXPECT_TRUE(h.app.run("text.select", Object{{"story", story}, {"anchor", anchor}, {"focus", focus}}).has_value());
    h.steps(2);
    h.calls.clear();
    return story;
}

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
    ASSERT_EQ(p.sent("states.create"), std::vector<std::string>{"{}"});
    ASSERT_TRUE(p.h.calls_of("states.create").front().ok) << p.h.calls_of("states.create").front().outcome;
    ASSERT_TRUE(p.h.has("state:1"));
    EXPECT_TRUE(p.h.item("state:0").selected);
    EXPECT_FALSE(p.h.item("state:1").selected);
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
    p.h.app.session.active_doc()->selection.items = {987654};
    p.h.steps(2);
    p.h.click("Convert Selection to Multi-State Object");
    ASSERT_EQ(p.h.calls_of("states.create").size(), 1U);
    EXPECT_FALSE(p.h.calls_of("states.create").front().ok);
    EXPECT_EQ(p.h.app.ui.status, "Object States: " + p.h.calls_of("states.create").front().outcome);
}

TEST(HyperlinksPanel, NewWantsASelectionAndSendsTheBufferAsUrlOrEmail) {
    auto p = interactive_panel(&interactive::hyperlinks);
    EXPECT_FALSE(p.h.item("hyperlink_new").enabled) << "no document";
    EXPECT_TRUE(p.h.has("hyperlinks_none"));

    auto caret = interactive_panel(&interactive::hyperlinks);
    text_selected(caret.h, 3, 3);
    EXPECT_FALSE(caret.h.item("hyperlink_new").enabled) << "a caret alone";

    auto q = interactive_panel(&interactive::hyperlinks);
    text_selected(q.h, 0, 5);
    EXPECT_EQ(q.h.item("new_hyperlink_url").text, "https://");
    q.h.click("hyperlink_new");
    context_text("new_hyperlink_url") = "mailto:a@b";
    q.h.click("hyperlink_new");
    context_text("new_hyperlink_url") = "MAILTO:c@d";
    q.h.click("hyperlink_new");
    EXPECT_EQ(q.sent("hyperlink.create"),
              (std::vector<std::string>{R"({"url":"https://"})", R"({"email":"a@b"})", R"({"url":"MAILTO:c@d"})"}));
    EXPECT_EQ(q.h.item("new_hyperlink_url").text, "MAILTO:c@d") << "the buffer is kept";
    ASSERT_TRUE(q.h.has("hyperlink:2"));
    q.h.hover("hyperlink:1");
    EXPECT_EQ(q.h.drawn.tooltips, std::vector<std::string>{"mailto:a@b"});

    q.h.click("hyperlink_delete:0");
    ASSERT_EQ(q.h.calls_of("hyperlink.delete").size(), 1U);
    EXPECT_TRUE(q.h.calls_of("hyperlink.delete").front().ok);
    EXPECT_FALSE(q.h.has("hyperlink:2"));
}

TEST(HyperlinksPanel, APageDestinationShowsItsPageNumber) {
    auto p = interactive_panel(&interactive::hyperlinks);
    text_selected(p.h, 0, 5);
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

TEST(MediaPanel, ShowsTheMediaItemAndSendsOneOptionAtATime) {
    auto p = interactive_panel(&interactive::media);
    EXPECT_TRUE(p.h.has("media_hint"));
    EXPECT_FALSE(p.h.has("loop"));

    p.h.open_document();
    const std::vector<std::uint8_t> clip{'m', 'o', 'v'};
    ASSERT_TRUE(velmora_engine::cmd::media::place_media(p.h.app.session, json("{}"), "clip.mp4", "video/mp4", clip,
                                                        std::nullopt)
                    .has_value());
    p.h.steps(2);
    EXPECT_EQ(p.h.item("media_title").text, "video — clip.mp4");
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
    auto listed = p.h.app.session.execute("article.list", Object{});
    ASSERT_TRUE(listed.has_value() && listed->is_array());
    ASSERT_EQ(listed->as_array().size(), 1U);
    const std::string name = ui_test::Value(*listed->as_array()[0].find("name")).as_string();
    EXPECT_EQ(p.h.item("article_name:0").text, name);
    EXPECT_EQ(p.h.item("article_count:0").text, velmora_ui::i18n::count_label("en", "objects", 2));
    EXPECT_TRUE(p.h.item("article_export:0").selected) << "exported unless switched off";
    EXPECT_TRUE(p.h.item("article_add:0").enabled);
    p.h.click("article_export:0");
    EXPECT_EQ(p.sent("article.options"),
              std::vector<std::string>{R"({"export":false,"name":")" + name + R"("})"});
    EXPECT_FALSE(p.h.item("article_export:0").selected);

    p.h.app.session.active_doc()->selection = {};
    p.h.steps(2);
    EXPECT_FALSE(p.h.item("New Article from Selection").enabled);
    EXPECT_FALSE(p.h.item("article_add:0").enabled);
    p.h.click("article_delete:0");
    EXPECT_EQ(p.sent("article.delete"), std::vector<std::string>{R"({"name":")" + name + R"("})"});
    EXPECT_TRUE(p.h.has("articles_none"));
}

}  // namespace
