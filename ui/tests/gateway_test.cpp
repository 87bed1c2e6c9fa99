// The command gateway with the real edit commands: what copies put on the
// system clipboard, what pastes hand the engine, and the interface requests
// carried out after a command.
#include <imgui.h>

#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

// The parameters the engine's paste command received, in order.
std::vector<std::pair<std::string, Value>>& pastes_seen() {
    static std::vector<std::pair<std::string, Value>> seen;
    return seen;
}

velmora_engine::cmd::Handler& real_paste() {
    static velmora_engine::cmd::Handler handler = nullptr;
    return handler;
}

velmora_engine::cmd::Result spy_paste(velmora_engine::Session& s, const Value& params) {
    pastes_seen().emplace_back("edit.paste", params);
    return real_paste()(s, params);
}

// The full registry, its paste command watched.
velmora_engine::cmd::Registry watched_registry() {
    static const std::vector<velmora_engine::cmd::CommandSpec> specs = [] {
        std::vector<velmora_engine::cmd::CommandSpec> all(velmora_engine::cmd::command_specs().begin(),
                                                          velmora_engine::cmd::command_specs().end());
        for (auto& spec : all) {
            if (spec.name == "edit.paste") {
                real_paste() = spec.run;
                spec.run = spy_paste;
            }
        }
        return all;
    }();
    return specs;
}

std::string& clipboard_sent() {
    static std::string sent;
    return sent;
}

// An application over the watched registry with one new document, a canvas
// of 800 x 600 fitted to its page, a system clipboard the test fills and a
// toolkit context whose clipboard writes are kept.
struct GatewayApp {
    kit_test::GuiContext gui;
    velmora_ui::VelmoraApp app{velmora_engine::Session(watched_registry()), velmora_ui::Services{}};
    std::optional<std::string> system;
    int sends = 0;
    int reads = 0;

    GatewayApp() {
        ImGui::GetIO().SetClipboardTextFn = [](void* user, const char* text) {
            clipboard_sent() = text;
            ++static_cast<GatewayApp*>(user)->sends;
        };
        ImGui::GetIO().ClipboardUserData = this;
        clipboard_sent().clear();
        pastes_seen().clear();
        app.context = gui.get();
        app.services.clipboard_text = [this] {
            ++reads;
            return system;
        };
        EXPECT_TRUE(app.run("file.new", Object{}));
        app.canvas_rect = velmora_ui::WindowRect{0, 0, 800, 600};
        velmora_ui::canvas::fit(app, *app.canvas_rect, "page");
    }

    std::uint64_t frame(const char* params) {
        auto made = app.run("frame.create", json(params));
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return made && made->find("id") ? made->find("id")->as_u64() : 0;
    }
    void select(std::vector<std::uint64_t> ids) {
        base::json::Array list;
        for (auto id : ids) list.emplace_back(id);
        ASSERT_TRUE(app.run("selection.set", Object{{"ids", std::move(list)}}));
    }
    // The parameters the last paste command received, compact.
    static std::string last_paste() { return pastes_seen().empty() ? "" : compact(pastes_seen().back().second); }
};

TEST(Gateway, AnObjectCopyPutsItsStoriesOnTheClipboardAndPastingThatTextPastesTheObjects) {
    GatewayApp g;
    const auto first = g.frame(R"({"rect": [36, 36, 200, 100], "content": "text", "text": "A\u2028b"})");
    const auto second = g.frame(R"({"rect": [36, 120, 200, 200], "content": "text", "text": "C"})");
    auto group = g.app.run("object.group", Object{{"ids", base::json::Array{first, second}}});
    ASSERT_TRUE(group) << group.error();
    g.select({group->find("id")->as_u64()});
    ASSERT_TRUE(g.app.run("edit.copy", Object{}));
    EXPECT_EQ(clipboard_sent(), "A\nb\nC");
    EXPECT_EQ(g.app.last_copied, "A\nb\nC");

    struct Case {
        std::optional<std::string> system;
        const char* params;
        const char* engine_gets;
    };
    const Case cases[] = {
        // The same text back, even with CR LF line ends: the objects are pasted.
        {"A\r\nb\r\nC", "{}", "{}"},
        {"A\nb\nC", "{}", "{}"},
        // A caller's own text is kept unless it is what the copy put there.
        {"A\nb\nC", R"({"text": "x"})", "text:x"},
        {std::nullopt, R"({"text": "A\nb\nC"})", "{}"},
        // No clipboard text: the parameters stay as they are.
        {std::nullopt, "{}", "{}"},
    };
    for (const Case& c : cases) {
        g.system = c.system;
        (void)g.app.run("edit.paste", json(c.params));
        const Value& seen = pastes_seen().back().second;
        const std::string got = seen.find("text") ? "text:" + seen.find("text")->as_string() : compact(seen);
        EXPECT_EQ(got, c.engine_gets) << c.params;
    }
}

TEST(Gateway, NewSystemTextLandsAtTheViewCentreAndATextCopyForgetsTheObjects) {
    GatewayApp g;
    const auto box = g.frame(R"({"rect": [36, 36, 200, 100]})");
    g.select({box});
    ASSERT_TRUE(g.app.run("edit.copy", Object{}));
    // Without any text the clipboard still changes: the object replacement character.
    EXPECT_EQ(clipboard_sent(), "\xEF\xBF\xBC");
    EXPECT_EQ(g.app.last_copied, "\xEF\xBF\xBC");

    g.system = "fresh words";
    ASSERT_TRUE(g.app.run("edit.paste", Object{}));
    const Value& seen = pastes_seen().back().second;
    EXPECT_EQ(seen.find("text")->as_string(), "fresh words");
    EXPECT_EQ(compact(*seen.find("spread")), "0");
    // The view was fitted to the page, so its middle is the page's middle.
    const auto& page = g.app.session.active_doc()->doc->spreads[0]->pages[0];
    ASSERT_TRUE(seen.find("at") && seen.find("at")->is_array());
    EXPECT_NEAR(seen.find("at")->as_array()[0].as_f64(), page.x + page.width / 2, 1.0);
    EXPECT_NEAR(seen.find("at")->as_array()[1].as_f64(), page.height / 2, 1.0);
    // A place the caller gives is kept.
    ASSERT_TRUE(g.app.run("edit.paste", json(R"({"at": [1, 2]})")));
    EXPECT_EQ(compact(*pastes_seen().back().second.find("at")), "[1,2]");

    // Paste without formatting and no text selection: handed on unchanged, the clipboard not read.
    const int reads = g.reads;
    (void)g.app.run("edit.pasteWithoutFormatting", Object{});
    EXPECT_EQ(g.reads, reads);

    // A text copy sends its text and forgets the object copy.
    auto story = g.app.run("frame.create", json(R"({"rect": [36, 300, 200, 400], "content": "text", "text": "Hello"})"));
    ASSERT_TRUE(story);
    ASSERT_TRUE(g.app.run("text.select", Object{{"story", story->find("story")->as_u64()}, {"anchor", 0}, {"focus", 5}}));
    ASSERT_TRUE(g.app.run("edit.copy", Object{}));
    EXPECT_EQ(clipboard_sent(), "Hello");
    EXPECT_FALSE(g.app.last_copied);
}

TEST(Gateway, TheSystemClipboardIsLeftAloneUnderControlAndWithTheNativeMenu) {
    GatewayApp g;
    const auto box = g.frame(R"({"rect": [36, 36, 200, 100], "content": "text", "text": "Kept"})");
    g.select({box});

    g.app.link->serving_control = true;
    ASSERT_TRUE(g.app.run("edit.copy", Object{}));
    EXPECT_EQ(g.sends, 0);
    EXPECT_FALSE(g.app.last_copied);
    g.system = "from elsewhere";
    ASSERT_TRUE(g.app.run("edit.paste", Object{}));
    EXPECT_EQ(GatewayApp::last_paste(), "{}") << "no clipboard text is read under control";
    g.app.link->serving_control = false;

    // The native menu bar copies by itself: only what the clipboard then holds is remembered.
    g.app.native_menu = true;
    g.system = "menu copy";
    ASSERT_TRUE(g.app.run("edit.copy", Object{}));
    EXPECT_EQ(g.sends, 0);
    EXPECT_EQ(g.app.last_copied, "menu copy");

    // Without a kept toolkit context nothing reaches the clipboard.
    g.app.native_menu = false;
    g.app.context = nullptr;
    ASSERT_TRUE(g.app.run("edit.copy", Object{}));
    EXPECT_EQ(g.sends, 0);
    EXPECT_EQ(g.app.last_copied, "Kept");
}

TEST(Gateway, RequestsQueuedBeforeAFailureAreStillCarriedOut) {
    GatewayApp g;
    const velmora_ui::View before = *g.app.view();
    g.app.session.ui_requests.emplace_back(velmora_engine::tooling::ViewRequest{json(R"({"pan": [30, -20]})")});
    auto failed = g.app.run("object.group", json(R"({"ids": [999]})"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(g.app.ui.status, "Group can't be used now. No object with id 999.");
    EXPECT_EQ(failed.error(), "command `object.group` is not available right now: no object with id 999");
    EXPECT_TRUE(g.app.session.ui_requests.empty());
    EXPECT_DOUBLE_EQ(g.app.view()->origin.x, before.origin.x - 30 / before.zoom);
    EXPECT_DOUBLE_EQ(g.app.view()->origin.y, before.origin.y + 20 / before.zoom);

    // Zooming about a canvas point keeps that point where it was on the screen.
    const velmora_ui::canvas::Xf xf = velmora_ui::canvas::Xf::of(*g.app.view(), *g.app.canvas_rect);
    const auto still = xf.to_screen({100, 200});
    g.app.session.ui_requests.emplace_back(velmora_engine::tooling::ViewRequest{json(R"({"zoomAt": [100, 200], "factor": 2})")});
    g.app.after_engine();
    EXPECT_DOUBLE_EQ(g.app.view()->zoom, before.zoom * 2);
    const auto now = velmora_ui::canvas::Xf::of(*g.app.view(), *g.app.canvas_rect).to_screen({100, 200});
    EXPECT_NEAR(now.x, still.x, 0.01);
    EXPECT_NEAR(now.y, still.y, 0.01);
    // A UI action is no engine command: no status message.
    g.app.ui.status.clear();
    EXPECT_FALSE(g.app.run("app.storyEditor", Object{}));
    EXPECT_EQ(g.app.ui.status, "");
}

TEST(Gateway, ADialogRequestOverALivePreviewRestoresTheDocument) {
    ui_test::Fixture f;
    f.open({1});
    const auto before = f.app.session.active_doc()->doc;
    ASSERT_TRUE(f.app.session.begin_interaction("Step and Repeat"));
    ASSERT_TRUE(f.app.session.preview("test.touch", Value(Object{})));
    ASSERT_FALSE(f.app.session.active_doc()->doc.ptr_eq(before));
    f.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:edit.stepAndRepeat", json(R"({"_previewed": true})"));
    f.app.session.ui_requests.emplace_back(velmora_engine::tooling::DialogRequest{"alert", json(R"({"title": "T"})")});
    f.app.after_engine();
    EXPECT_TRUE(f.app.session.active_doc()->doc.ptr_eq(before));
    EXPECT_FALSE(f.app.session.active_doc()->interaction);
    ASSERT_TRUE(f.app.dialog);
    EXPECT_EQ(f.app.dialog->id, "alert");
    // The active document has its pane-0 view from now on.
    EXPECT_TRUE(f.app.views.contains(velmora_ui::view_key(f.app.session.active_doc()->serial, 0)));

    // Replacing the Find/Change dialog drops the find context.
    f.app.dialog = velmora_ui::dialogs::Dialog::create("findChange", Object{});
    f.app.session.find.emplace();
    f.app.session.ui_requests.emplace_back(velmora_engine::tooling::DialogRequest{"alert", Object{}});
    f.app.after_engine();
    EXPECT_FALSE(f.app.session.find);
}

TEST(Gateway, PickRequestsOpenWhatThePickerChose) {
    ui_test::Fixture f;
    std::vector<std::string> asked;
    f.app.services.pick_file = [&](std::string_view kind) -> std::optional<std::string> {
        asked.emplace_back(kind);
        return kind == "open" ? std::optional<std::string>("/tmp/picked.velmora") : std::nullopt;
    };
    f.app.session.ui_requests.emplace_back(velmora_engine::tooling::PickFile{"open", json(R"({"ignored": 1})")});
    f.app.session.ui_requests.emplace_back(velmora_engine::tooling::PickFile{"place", Object{}});
    f.app.after_engine();
    EXPECT_EQ(asked, (std::vector<std::string>{"open", "place"}));
    ASSERT_EQ(ui_test::calls().log.size(), 1U);
    EXPECT_EQ(ui_test::calls().log[0].second, R"({"path":"/tmp/picked.velmora"})");
}

}  // namespace

namespace {

TEST(Gateway, APasteThatKeptTheDocumentsOwnDefinitionsSaysSoInTheStatusBar) {
    GatewayApp g;
    ASSERT_TRUE(g.app.run("swatch.create", json(R"({"name": "Clash", "color": [255, 0, 0]})")));
    const auto box = g.frame(R"({"rect": [36, 36, 200, 100], "content": "unassigned"})");
    ASSERT_TRUE(g.app.run("object.fill", Object{{"ids", base::json::Array{Value(box)}}, {"swatch", Value("Clash")}}));
    g.select({box});
    ASSERT_TRUE(g.app.run("edit.copy", Object{}));
    ASSERT_TRUE(g.app.run("file.new", Object{}));
    g.app.ui.status.clear();
    ASSERT_TRUE(g.app.run("edit.paste", Object{}));
    EXPECT_EQ(g.app.ui.status, "") << "nothing of the new document's own was kept";
    ASSERT_TRUE(g.app.run("file.new", Object{}));
    ASSERT_TRUE(g.app.run("swatch.create", json(R"({"name": "Clash", "color": [0, 0, 255]})")));
    ASSERT_TRUE(g.app.run("edit.paste", Object{}));
    EXPECT_EQ(g.app.ui.status, "Pasted with this document's own swatch \u201CClash\u201D");
}

}  // namespace
