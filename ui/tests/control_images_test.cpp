// Page images (`ui.render`) and window screenshots (`ui.screenshot`).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/cmd/file/file.hpp"
#include "engine/file_access.hpp"
#include "render/renderer.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::compact;
using ui_test::Fixture;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;
using ui_test::Wire;

std::string decode_base64(std::string_view text) {
    const std::vector<std::uint8_t> bytes = velmora_engine::cmd::file::base64_decode(text);
    return std::string(bytes.begin(), bytes.end());
}

struct WrittenFiles {
    std::map<std::string, std::string> files;
    std::optional<std::string> failure;
};

velmora_ui::Services writer_into(WrittenFiles& sink) {
    velmora_ui::Services services;
    services.write_file = [&sink](std::string_view path, std::string_view bytes) -> std::expected<void, std::string> {
        if (sink.failure) return std::unexpected(*sink.failure);
        sink.files[std::string(path)] = std::string(bytes);
        return {};
    };
    return services;
}

TEST(ControlImages, RenderChecksTheDocumentAndThePage) {
    Fixture f;
    EXPECT_EQ(f.error("ui.render", R"({"page": 0, "path": "/tmp/x.png"})"), "no document");
    f.open({1, 2});
    const std::pair<const char*, const char*> cases[] = {
        {R"({"page": 3})", "no page 3 (the document has 3 pages, indices are 0-based)"},
        {R"({"page": -1})", "`page` must be a nonnegative integer representable as a page index"},
        {R"({"page": 1.5})", "`page` must be a nonnegative integer representable as a page index"},
        {R"({"page": "1"})", "`page` must be a nonnegative integer representable as a page index"},
        {R"({"page": 2, "scale": 1e9})", "page 2 at 1000000000 px/pt is too large to render"},
        {R"({"scale": 0})", "`scale` must be a number of pixels per point above 0"},
        {R"({"scale": -1})", "`scale` must be a number of pixels per point above 0"},
        {R"({"scale": "2"})", "`scale` must be a number of pixels per point above 0"},
    };
    for (const auto& [params, text] : cases) EXPECT_EQ(f.error("ui.render", params), text) << params;
    // The export of a page as PNG refuses the same scales.
    for (const char* params : {R"({"scale": 0, "path": "/tmp/x.png"})", R"({"scale": -2, "path": "/tmp/x.png"})"})
        EXPECT_EQ(f.error("app.export", params), "`scale` must be a number of pixels per point above 0") << params;

    const Value image = f.result("ui.render", R"({"page": 2, "scale": 0.5})");
    EXPECT_EQ(image.find("width")->as_u64(), 306U);
    EXPECT_EQ(image.find("height")->as_u64(), 396U);
    const std::string png = decode_base64(image.find("pngBase64")->as_string());
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(ControlImages, RenderWithoutPageTakesThePageInView) {
    Fixture f;
    f.open({1, 2, 2});
    // Without a canvas there is no page in view: the first page.
    EXPECT_EQ(f.error("ui.render", R"({"scale": 1e9})"), "page 0 at 1000000000 px/pt is too large to render");
    f.canvas(1000, 800);
    f.result("ui.set", R"({"page": 5})");
    ASSERT_EQ(velmora_ui::canvas::current_page(f.app), 4U);
    // The fifth page is the one rendered; the sixth does not exist.
    f.app.session.docs[0].doc.make_mut().spreads.update(2, [](auto& spread) { spread.make_mut().pages[1].width = 100; });
    EXPECT_EQ(f.result("ui.render").find("width")->as_u64(), 100U);
}

TEST(ControlImages, RenderWritesThroughTheCheckedWriter) {
    WrittenFiles written;
    Fixture f;
    f.app.services = writer_into(written);
    f.open({1});
    EXPECT_EQ(compact(f.result("ui.render", R"({"path": "/tmp/page.png", "scale": 0.1})")),
              R"({"height":79,"path":"/tmp/page.png","width":61})");
    ASSERT_EQ(written.files.count("/tmp/page.png"), 1U);
    EXPECT_EQ(written.files["/tmp/page.png"].substr(1, 3), "PNG");

    written.failure = "/tmp/page.png: Permission denied";
    EXPECT_EQ(f.error("ui.render", R"({"path": "/tmp/page.png"})"), "/tmp/page.png: Permission denied");
    written.failure.reset();

    {
        // The roots of automation in force: a path outside the write root is refused.
        auto roots = velmora_engine::file_access::AutomationRoots::from_folders(std::nullopt, "/tmp");
        ASSERT_TRUE(roots);
        velmora_engine::file_access::Scope scope(std::make_shared<velmora_engine::file_access::AutomationRoots>(*roots));
        EXPECT_TRUE(f.error("ui.render", R"({"path": "/var/page.png"})").starts_with("automation path rejected"));
        EXPECT_TRUE(f.error("app.export", R"({"path": "/var/page.png"})").starts_with("automation path rejected"));
    }
    EXPECT_EQ(written.files.size(), 1U);

    f.app.services.write_file = nullptr;
    EXPECT_EQ(f.error("ui.render", R"({"path": "/tmp/page.png"})"), "no writer");
}

TEST(ControlImages, RenderedPngPassesPngcheck) {
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck is not installed";
    velmora_render::Renderer renderer;
    velmora_render::NoCompositions compositions;
    const auto image = renderer.render_page(ui_test::document_of({1}), compositions, 0, false,
                                            0.25, velmora_render::RenderOptions::page_default());
    ASSERT_TRUE(image);
    const auto png = image->to_png();
    const std::string path = testing::TempDir() + "/render-" + std::to_string(::getpid()) + ".png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);
    std::filesystem::remove(path);
}


TEST(ControlImages, RequestsOfOneFrameAreHandledInOrder) {
    Fixture f;
    f.open({1});
    Wire wire(f.app);
    const std::size_t edit = wire.send("engine.execute", json(R"({"command": "test.touch"})"));
    const std::size_t inspect = wire.send("ui.inspect");
    f.app.logic(f.frame);
    ASSERT_TRUE(wire.answer(edit));
    const auto report = wire.answer(inspect);
    ASSERT_TRUE(report);
    EXPECT_EQ(compact(*report->find("result")->find("documents")), R"([{"dirty":true,"title":"Doc"}])")
        << "the second sees what the first did";
}

// Whether the report in a reply says the document has unsaved changes.
bool reported_dirty(const Value& reply) {
    const Value* result = reply.find("result");
    const Value* dirty = result != nullptr ? result->find("dirty") : nullptr;
    return dirty != nullptr && dirty->is_bool() && dirty->as_bool();
}

// A client that asks for the document's report as soon as its edit is
// answered, then (once that is answered) for an undo, then for a page it
// names drawn, then for what the window shows (its report, or the page in
// view drawn).
TEST(ControlImages, FollowUpsOnTheSessionAreAnsweredBeforeTheFrameDrawsAndTheRestAfter) {
    for (const char* window_method : {"ui.inspect", "ui.render"}) {
        SCOPED_TRACE(window_method);
        Fixture f;
        f.open({1});
        f.app.follow_up_wait = std::chrono::seconds(20);  // the other thread is surely in time
        Wire wire(f.app);
        const std::size_t edit = wire.send("engine.execute", json(R"({"command": "test.touch"})"));
        std::optional<Value> report;
        std::optional<Value> undone;
        std::optional<Value> page;
        std::optional<velmora_ui::control::ReplyReceiver> window;
        std::thread client([&] {
            const auto ask = [&](const std::string& method, Value params) {
                return wire.from_client(method, std::move(params));
            };
            (void)wire.replies[edit].recv_for(std::chrono::seconds(20));
            auto got = ask("document.inspect", Object{}).recv_for(std::chrono::seconds(20));
            if (auto* value = std::get_if<Value>(&got)) report = std::move(*value);
            got = ask("engine.execute", json(R"({"command": "edit.undo"})")).recv_for(std::chrono::seconds(20));
            if (auto* value = std::get_if<Value>(&got)) undone = std::move(*value);
            got = ask("ui.render", json(R"({"page": 0, "scale": 0.1})")).recv_for(std::chrono::seconds(20));
            if (auto* value = std::get_if<Value>(&got)) page = std::move(*value);
            window = ask(window_method, json(R"({"scale": 0.1})"));
        });
        f.app.logic(f.frame);
        client.join();
        ASSERT_TRUE(report) << "the report waited for the next frame";
        EXPECT_TRUE(reported_dirty(*report)) << "the report sees the edit";
        EXPECT_TRUE(undone) << "the undo waited for the next frame";
        ASSERT_TRUE(page) << "the page named waited for the next frame";
        const Value* drawn = page->find("ok");
        EXPECT_TRUE(drawn != nullptr && drawn->is_bool() && drawn->as_bool()) << compact(*page);
        // What the window shows waits for the next frame and comes first
        // there, before a request sent after it.
        ASSERT_TRUE(window);
        EXPECT_TRUE(std::holds_alternative<base::RecvFailure>(window->try_recv()));
        f.app.follow_up_wait = std::chrono::microseconds(0);
        const std::size_t later = wire.send("document.inspect");
        f.app.logic(f.frame);
        EXPECT_TRUE(std::holds_alternative<Value>(window->try_recv()));
        const auto after = wire.answer(later);
        ASSERT_TRUE(after);
        EXPECT_FALSE(reported_dirty(*after)) << "the undo was carried out";
    }
}

// A request for what the window shows that a client makes while the frame
// answers (here, while a command runs) is a follow-up even when the frame
// finds it without waiting: it is answered after the window draws.
TEST(ControlImages, AWindowRequestMadeWhileTheFrameAnswersWaitsForTheNextFrame) {
    Fixture f;
    f.open({1});
    f.app.follow_up_wait = std::chrono::microseconds(0);
    Wire wire(f.app);
    std::optional<velmora_ui::control::ReplyReceiver> window;
    ui_test::during_request = [&] { window = wire.from_client("ui.inspect"); };
    const std::size_t edit = wire.send("engine.execute", json(R"({"command": "test.during"})"));
    f.app.logic(f.frame);
    ui_test::during_request = nullptr;
    ASSERT_TRUE(wire.answer(edit));
    ASSERT_TRUE(window);
    EXPECT_TRUE(std::holds_alternative<base::RecvFailure>(window->try_recv())) << "answered before the frame drew";
    f.app.logic(f.frame);
    EXPECT_TRUE(std::holds_alternative<Value>(window->try_recv())) << "answered in the next frame";
}

// The time requests take counts against what the frame spends on the port
// since its first answer (or that of the first request that took longer than
// that by itself), not against its waits: a client's next command after a
// long one is answered before the frame draws, and so is the one after it
// while the frame has time left; else that one waits for the next frame.
TEST(ControlImages, FollowUpsAfterLongRequestsAreAnsweredBeforeTheFrameDrawsWhileTimeIsLeft) {
    // Longer than the frame's waits may add up to.
    const Value slow = json(R"({"command": "test.slow", "params": {"ms": 150}})");
    const Value quick = json(R"({"command": "test.touch"})");
    struct Case {
        const char* what;
        bool time_left;
        const Value& first;
        bool third_at_once;
    };
    const Case cases[] = {
        {"time left", true, slow, true},
        {"time spent", false, slow, false},
        {"time spent, then a long request", false, quick, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.open({1});
        f.app.follow_up_wait = std::chrono::milliseconds(30);  // the other thread is surely in time
        f.app.follow_up_serving = c.time_left ? std::chrono::seconds(20) : std::chrono::milliseconds(0);
        Wire wire(f.app);
        const std::size_t first = wire.send("engine.execute", c.first);
        std::optional<Value> second;
        std::optional<velmora_ui::control::ReplyReceiver> third;
        std::thread client([&] {
            const auto ask = [&](const std::string& method, Value params) {
                return wire.from_client(method, std::move(params));
            };
            (void)wire.replies[first].recv_for(std::chrono::seconds(20));
            auto got = ask("engine.execute", slow).recv_for(std::chrono::seconds(20));
            if (auto* value = std::get_if<Value>(&got)) second = std::move(*value);
            third = ask("document.inspect", Object{});
        });
        f.app.logic(f.frame);
        client.join();
        EXPECT_TRUE(second) << "the command after the first is answered in the same frame";
        ASSERT_TRUE(third);
        EXPECT_EQ(std::holds_alternative<Value>(third->try_recv()), c.third_at_once);
        if (c.third_at_once) continue;
        f.app.logic(f.frame);
        EXPECT_TRUE(std::holds_alternative<Value>(third->try_recv())) << "answered in the next frame";
    }
}

// A frame waits for follow-ups only after a request it served, and not while
// input waits for delivery (the frame delivers it).
TEST(ControlImages, AFrameWaitsForFollowUpsOnlyAfterAServedRequestAndWithoutWaitingInput) {
    Fixture f;
    f.open({1});
    f.app.follow_up_wait = std::chrono::seconds(20);
    Wire wire(f.app);
    const auto timed_logic = [&] {
        const auto began = std::chrono::steady_clock::now();
        f.app.logic(f.frame);
        return std::chrono::steady_clock::now() - began;
    };
    EXPECT_LT(timed_logic(), std::chrono::seconds(10)) << "no request, no wait";
    const std::size_t key = wire.send("ui.key", json(R"({"key": "a"})"));
    EXPECT_LT(timed_logic(), std::chrono::seconds(10)) << "input waits for delivery";
    EXPECT_TRUE(wire.answer(key));
}

velmora_ui::CapturedFrame captured(std::uint64_t number) {
    return {number, 2, 1, {10, 20, 30, 255, 40, 50, 60, 255}};
}

// A screenshot due while the worker draws the active document's first picture waits for it, 4 s at most.
TEST(ControlImages, AScreenshotWaitsForTheFirstPictureOfTheDocument) {
    for (const bool drawn : {true, false}) {
        Fixture f;
        f.open({1});
        Wire wire(f.app);
        f.app.canvas.pending = velmora_ui::canvas::TextureKey{};  // a job under way, the document not shown yet
        (void)wire.send("ui.screenshot", json(R"({"focus": false})"));
        for (int i = 0; i < 3; ++i) f.app.logic(f.frame);
        f.clock_ms += 120;
        f.app.logic(f.frame);
        EXPECT_TRUE(f.frame.screenshots_asked.empty()) << "the capture waits for the picture";
        if (drawn) {
            f.app.canvas.pending.reset();
            f.app.logic(f.frame);
            EXPECT_EQ(f.frame.screenshots_asked, std::vector<std::uint64_t>{1}) << "the picture came";
        } else {
            f.clock_ms += 4000;
            f.app.logic(f.frame);
            EXPECT_EQ(f.frame.screenshots_asked, std::vector<std::uint64_t>{1}) << "no longer than 4 s";
        }
    }
}

TEST(ControlImages, ScreenshotsWaitForFramesAndTimeThenForTheirCapture) {
    Fixture f;
    Wire wire(f.app);
    const std::size_t first = wire.send("ui.screenshot", json(R"({"focus": false})"));
    const std::size_t second = wire.send("ui.screenshot", json(R"({"focus": "no"})"));
    f.app.logic(f.frame);  // handled: numbers 1 and 2, nothing answered yet
    EXPECT_EQ(f.frame.focused, 1);
    EXPECT_EQ(f.app.screenshot_seq, 2U);
    EXPECT_FALSE(wire.answer(first));
    EXPECT_TRUE(f.frame.screenshots_asked.empty());

    f.app.logic(f.frame);  // second frame: still too early
    EXPECT_TRUE(f.frame.screenshots_asked.empty());
    f.app.logic(f.frame);  // third frame, but within 120 ms of the request
    EXPECT_TRUE(f.frame.screenshots_asked.empty());
    f.clock_ms += 120;
    f.app.logic(f.frame);
    EXPECT_EQ(f.frame.screenshots_asked, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_GT(f.frame.repaints, 0);

    // Each captured frame answers the request with its number; strangers are dropped.
    f.frame.deliver = {captured(2), captured(7)};
    f.app.logic(f.frame);
    EXPECT_FALSE(wire.answer(first));
    EXPECT_EQ(compact(*wire.answer(second)), R"({"ok":true,"result":{"height":1,"width":2}})");

    // No capture within 8 seconds: the error, and the lists are empty again.
    f.clock_ms += 8000 - 120;
    f.app.logic(f.frame);
    EXPECT_EQ(compact(*wire.answer(first)),
              R"({"error":"no frame was presented (screen locked or window hidden); use ui.render","ok":false})");
    EXPECT_TRUE(f.app.pending_screenshots.empty());
    EXPECT_TRUE(f.app.pending_captures.empty());
}

// While the window shows no frame, screenshot requests time out; their
// captures are withdrawn, and frames captured after all for answered requests
// are taken and freed at once rather than kept.
TEST(ControlImages, ScreenshotsOfAHiddenWindowLeaveNothingBehind) {
    Fixture f;
    Wire wire(f.app);
    std::vector<std::size_t> sent;
    for (int i = 0; i < 5; ++i) sent.push_back(wire.send("ui.screenshot", json(R"({"focus": false})")));
    f.app.logic(f.frame);
    f.app.logic(f.frame);
    f.app.logic(f.frame);
    f.clock_ms += 120;
    f.app.logic(f.frame);
    ASSERT_EQ(f.frame.screenshots_asked.size(), 5u);
    f.clock_ms += 8000;
    f.app.logic(f.frame);
    for (const std::size_t which : sent) ASSERT_TRUE(wire.answer(which)) << which;
    EXPECT_TRUE(f.frame.screenshots_asked.empty()) << "the captures of answered requests are withdrawn";

    // A frame captured late, for a request already answered, is taken and dropped.
    f.frame.deliver = {captured(1), captured(3)};
    f.app.logic(f.frame);
    EXPECT_TRUE(f.frame.deliver.empty());
    EXPECT_TRUE(f.app.pending_screenshots.empty());
}

TEST(ControlImages, ScreenshotWithAPathIsWrittenAsPng) {
    WrittenFiles written;
    Fixture f;
    f.app.services = writer_into(written);
    EXPECT_EQ(compact(velmora_ui::control::save_screenshot(captured(1), f.app, "/tmp/shot.png")),
              R"({"ok":true,"result":{"height":1,"path":"/tmp/shot.png","width":2}})");
    EXPECT_EQ(written.files["/tmp/shot.png"].substr(1, 3), "PNG");
    {
        auto roots = velmora_engine::file_access::AutomationRoots::from_folders(std::nullopt, std::nullopt);
        ASSERT_TRUE(roots);
        velmora_engine::file_access::Scope scope(std::make_shared<velmora_engine::file_access::AutomationRoots>(*roots));
        EXPECT_EQ(compact(velmora_ui::control::save_screenshot(captured(1), f.app, "/tmp/other.png")),
                  R"({"error":"automation filesystem access is not granted: write authority is absent: /tmp/other.png","ok":false})");
    }
    EXPECT_EQ(written.files.count("/tmp/other.png"), 0U);
    f.app.services.write_file = nullptr;
    EXPECT_EQ(compact(velmora_ui::control::save_screenshot(captured(1), f.app, "/tmp/shot.png")),
              R"({"error":"no writer configured","ok":false})");
}

}  // namespace
