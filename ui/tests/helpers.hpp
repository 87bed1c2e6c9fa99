// Shared by the interface's tests: an application over a few stand-in
// commands, documents of a given number of pages, a frame the test drives,
// and a way to send one control request and read its reply.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/json/text.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/control/control.hpp"

namespace ui_test {

using base::json::Object;
using base::json::Value;

inline Value json(std::string_view text) {
    auto value = base::json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : Value();
}

inline std::string compact(const Value& value) {
    auto text = base::json::to_compact(value);
    return text ? *text : std::string("<not writable>");
}

// A document of spreads with the given page counts; page size 612 x 792;
// layer 1, no parent spreads, story 2 "hello" without frames.
inline velmora_engine::Document document_of(std::vector<std::size_t> spread_pages, std::string title = "Doc") {
    auto made = velmora_engine::Document::make(velmora_doc::build::NewDocument{.title = title, .facing_pages = false});
    EXPECT_TRUE(made.has_value());
    velmora_engine::Document doc = made ? std::move(*made) : velmora_engine::Document();
    doc.parents = velmora_doc::SpreadList();
    doc.spreads = velmora_doc::SpreadList();
    std::uint64_t id = 2;
    for (std::size_t pages : spread_pages) {
        velmora_doc::page::Spread spread;
        spread.id = ++id;
        for (std::size_t i = 0; i < pages; ++i) {
            velmora_doc::page::Page page;
            page.id = ++id;
            page.width = 612;
            page.height = 792;
            spread.pages.push_back(std::move(page));
        }
        spread.arrange_pages();
        doc.spreads.push_back(base::Shared<velmora_doc::page::Spread>(std::move(spread)));
    }
    auto story = velmora_doc::story::Story::with_text(2, "hello", velmora_doc::story::ParaFormat{});
    EXPECT_TRUE(story.has_value());
    doc.stories = velmora_doc::StoryMap();
    if (story) doc.stories.insert_or_assign(2, base::Shared<velmora_doc::story::Story>(std::move(*story)));
    doc.next_id = id;
    return doc;
}

// What the stand-in commands saw.
struct Calls {
    std::vector<std::pair<std::string, std::string>> log;  // name, compact parameters
};
inline Calls& calls() {
    static Calls state;
    return state;
}

inline velmora_engine::cmd::Result record_call(std::string_view name, const Value& params) {
    calls().log.emplace_back(std::string(name), compact(params));
    return Value(Object{{"ran", name}});
}

inline velmora_engine::cmd::Result open_stub(velmora_engine::Session&, const Value& p) { return record_call("file.open", p); }
inline velmora_engine::cmd::Result save_stub(velmora_engine::Session&, const Value& p) { return record_call("file.save", p); }
inline velmora_engine::cmd::Result tool_stub(velmora_engine::Session&, const Value& p) {
    return record_call("tool.select", p);
}
inline velmora_engine::cmd::Result insert_stub(velmora_engine::Session&, const Value& p) {
    return record_call("text.insert", p);
}
inline velmora_engine::cmd::Result fail_stub(velmora_engine::Session&, const Value&) {
    return std::unexpected(velmora_engine::EngineError::doc("it failed"));
}
inline velmora_engine::cmd::Result inspect_stub(velmora_engine::Session& s, const Value& p) {
    record_call("document.inspect", p);
    const velmora_engine::DocState* state = s.active_doc();
    Value selection;
    if (state != nullptr) {
        base::json::Array items;
        for (auto id : state->selection.items) items.emplace_back(id);
        selection = Object{{"items", std::move(items)}};
    }
    return Value(Object{{"selection", std::move(selection)}});
}
// An undoable edit of the active document.
inline velmora_engine::cmd::Result touch_stub(velmora_engine::Session& s, const Value&) {
    auto edited = s.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                             -> std::expected<void, velmora_engine::EngineError> {
        ++d.next_id;
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value();
}
// A command that takes `ms` milliseconds to carry out (a long edit, as the control port sees it).
inline velmora_engine::cmd::Result slow_stub(velmora_engine::Session&, const Value& p) {
    const Value* ms = p.find("ms");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms != nullptr && ms->is_number() ? ms->as_u64() : 0));
    return Value();
}
// What `test.during` does while it is carried out.
inline std::function<void()> during_request;
inline velmora_engine::cmd::Result during_stub(velmora_engine::Session&, const Value&) {
    if (during_request) during_request();
    return Value();
}
// An engine command that shares its name with a UI action and is never available.
inline velmora_engine::cmd::Availability never_available(const velmora_engine::Session&) {
    return std::unexpected(std::string("not now"));
}

inline velmora_engine::cmd::Registry stand_in_registry() {
    using velmora_engine::cmd::CommandSpec;
    static const CommandSpec specs[] = {
        {.name = "file.open", .run = open_stub},
        {.name = "file.save", .run = save_stub},
        {.name = "tool.select", .run = tool_stub},
        {.name = "text.insert", .run = insert_stub, .undo = true},
        {.name = "document.inspect", .run = inspect_stub},
        {.name = "test.fail", .run = fail_stub},
        {.name = "test.touch", .run = touch_stub, .undo = true},
        {.name = "test.slow", .run = slow_stub},
        {.name = "test.during", .run = during_stub},
        {.name = "edit.undo", .enabled = velmora_engine::cmd::edit::can_undo, .run = velmora_engine::cmd::edit::undo},
        {.name = "app.menus", .enabled = never_available, .run = fail_stub},
    };
    return specs;
}

// A frame the test drives, recording the window commands it is given.
class TestFrame final : public velmora_ui::Frame {
public:
    double now = 0;
    int focused = 0;
    int closes_asked = 0;
    std::vector<std::pair<float, float>> sizes;
    std::vector<std::uint64_t> screenshots_asked;
    std::vector<velmora_ui::CapturedFrame> deliver;
    bool text_field = false;
    int repaints = 0;
    float zoom = 1;
    std::vector<float> zooms_set;
    std::vector<std::string> urls;
    struct Upload {
        std::uint64_t id = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> rgba;
    };
    std::vector<Upload> uploads;
    // This frame's input and the indices `consume` took out of it.
    std::vector<velmora_ui::InputEvent> input;
    std::vector<std::size_t> consumed;

    [[nodiscard]] double time() const override { return now; }
    // The soonest frame asked for since it was last reset.
    std::optional<std::chrono::milliseconds> soonest_repaint;
    void request_repaint_after(std::chrono::milliseconds delay) override {
        ++repaints;
        if (!soonest_repaint || delay < *soonest_repaint) soonest_repaint = delay;
    }
    // The close request this frame reports; the window commands it was given, in order.
    bool close_request = false;
    bool closed = false;
    std::vector<std::string> window_commands;

    [[nodiscard]] bool close_requested() const override { return close_request; }
    void close() override {
        closed = true;
        window_commands.emplace_back("close");
    }
    void cancel_close() override { window_commands.emplace_back("cancel close"); }
    void show_window() override { window_commands.emplace_back("show"); }
    void restore_window() override { window_commands.emplace_back("restore"); }
    // What other threads are handed to ask for frames (none unless a test sets one).
    std::shared_ptr<velmora_ui::Repainter> wake;
    std::shared_ptr<velmora_ui::Repainter> repainter() override { return wake; }
    void request_close() override {
        ++closes_asked;
        window_commands.emplace_back("request close");
    }
    void focus_window() override {
        ++focused;
        window_commands.emplace_back("focus");
    }
    [[nodiscard]] std::vector<velmora_ui::InputEvent> events() const override { return input; }
    void consume(std::size_t index) override { consumed.push_back(index); }
    // What the frame was asked to run once shown: at once, unless a test holds it back until `shown`.
    bool hold_shown = false;
    std::vector<std::function<void()>> once_shown_asked;
    void once_shown(std::function<void()> then) override {
        if (hold_shown) once_shown_asked.push_back(std::move(then));
        else then();
    }
    void shown() {
        for (auto& then : std::exchange(once_shown_asked, {})) then();
    }
    void set_inner_size(float width, float height) override { sizes.emplace_back(width, height); }
    void request_screenshot(std::uint64_t number) override { screenshots_asked.push_back(number); }
    void cancel_screenshot(std::uint64_t number) override { std::erase(screenshots_asked, number); }
    std::vector<velmora_ui::CapturedFrame> take_screenshots() override { return std::exchange(deliver, {}); }
    [[nodiscard]] std::array<float, 2> content_size() const override { return {1440, 900}; }
    [[nodiscard]] bool text_field_focused() const override { return text_field; }
    [[nodiscard]] float zoom_factor() const override { return zoom; }
    void set_zoom_factor(float factor) override {
        zoom = factor;
        zooms_set.push_back(factor);
    }
    void open_url(std::string_view url) override { urls.emplace_back(url); }
    // The clipboard filter the application installed.
    std::function<bool()> clipboard_drop;
    void filter_clipboard(std::function<bool()> drop) override { clipboard_drop = std::move(drop); }
    // Whether what is drawn between begin_opaque and end_opaque is drawn without blending; the two callbacks
    // mark where in the draw list.
    bool draws_opaque = false;
    static void opaque_begins(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) {}
    static void opaque_ends(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) {}
    bool begin_opaque(ImDrawList& draw) override {
        if (draws_opaque) draw.AddCallback(opaque_begins, nullptr);
        return draws_opaque;
    }
    void end_opaque(ImDrawList& draw) override { draw.AddCallback(opaque_ends, nullptr); }
    // Keeps every image; the handle names the texture.
    std::uintptr_t upload_rgba(std::uint64_t id, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba) override {
        uploads.push_back({id, width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end())});
        return static_cast<std::uintptr_t>(0x1000 + id);
    }
    // Region updates, as asked: the texture, the place, the size and the pixels.
    struct Patch {
        std::uint64_t id = 0;
        std::uint32_t x = 0, y = 0, width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
    };
    std::vector<Patch> patches;
    bool update_rgba(std::uint64_t id, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> rgba) override {
        if (rgba.size() < std::size_t{width} * height * 4) return false;
        patches.push_back({id, x, y, width, height,
                           std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + std::size_t{width} * height * 4)});
        return true;
    }
};

// An application over the stand-in commands, its wall clock set by the test.
struct Fixture {
    velmora_ui::VelmoraApp app{velmora_engine::Session(stand_in_registry()), velmora_ui::Services{}};
    TestFrame frame;
    double clock_ms = 1'000'000;

    Fixture() {
        app.clock = [this] { return clock_ms; };
        calls().log.clear();
    }

    // Opens a document and makes it active.
    void open(std::vector<std::size_t> spread_pages) {
        app.session.add_document(velmora_engine::DocState(document_of(std::move(spread_pages))));
        app.session.set_active(app.session.docs.size() - 1);
    }

    // A canvas of the given size at the window's top-left corner.
    void canvas(float width, float height) { app.canvas_rect = velmora_ui::WindowRect{0, 0, width, height}; }

    velmora_ui::control::ControlOutcome outcome(std::string_view method, Value params = Object{}) {
        auto [request, replies] = velmora_ui::control::ControlRequest::create(std::string(method), std::move(params));
        return velmora_ui::control::handle_request(app, frame, request);
    }

    // The reply object of a request that answers at once.
    Value reply(std::string_view method, Value params = Object{}) {
        auto result = outcome(method, std::move(params));
        auto* answered = std::get_if<velmora_ui::control::Reply>(&result);
        EXPECT_NE(answered, nullptr) << method << " did not answer at once";
        return answered != nullptr ? std::move(answered->reply) : Value();
    }
    Value reply(std::string_view method, const char* params) { return reply(method, json(params)); }

    // The error text of a failure reply ("" for a success).
    std::string error(std::string_view method, Value params = Object{}) {
        Value answer = reply(method, std::move(params));
        const Value* text = answer.find("error");
        return text != nullptr && text->is_string() ? text->as_string() : std::string();
    }
    std::string error(std::string_view method, const char* params) { return error(method, json(params)); }

    // The result of a success reply (null for a failure, with a test failure).
    Value result(std::string_view method, Value params = Object{}) {
        Value answer = reply(method, std::move(params));
        EXPECT_EQ(answer.find("ok") != nullptr && answer.find("ok")->is_bool() && answer.find("ok")->as_bool(), true)
            << method << ": " << compact(answer);
        const Value* found = answer.find("result");
        return found != nullptr ? *found : Value();
    }
    Value result(std::string_view method, const char* params) { return result(method, json(params)); }
};


// --- Drawing without a window ------------------------------------------------

// What a painter received: vertices (position and packed colour) and the index count.
struct Drawn {
    std::vector<ImDrawVert> vertices;
    std::size_t indices = 0;

    [[nodiscard]] bool same_as(const Drawn& other) const {
        if (indices != other.indices || vertices.size() != other.vertices.size()) return false;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const ImDrawVert& a = vertices[i];
            const ImDrawVert& b = other.vertices[i];
            if (a.pos.x != b.pos.x || a.pos.y != b.pos.y || a.col != b.col) return false;
        }
        return true;
    }
    // The box of every vertex: min x, min y, max x, max y.
    [[nodiscard]] std::array<float, 4> bounds() const {
        std::array<float, 4> box{1e30F, 1e30F, -1e30F, -1e30F};
        for (const ImDrawVert& v : vertices) {
            box[0] = std::min(box[0], v.pos.x);
            box[1] = std::min(box[1], v.pos.y);
            box[2] = std::max(box[2], v.pos.x);
            box[3] = std::max(box[3], v.pos.y);
        }
        return box;
    }
    [[nodiscard]] bool has_colour(ImU32 colour) const {
        return std::any_of(vertices.begin(), vertices.end(), [&](const ImDrawVert& v) { return v.col == colour; });
    }
};

// Runs `paint` on a painter of its own (no anti-aliasing, so vertices are the exact geometry)
// inside the current frame, and returns what it received.
template <class Paint>
Drawn drawn_by(Paint&& paint) {
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.Flags = ImDrawListFlags_None;
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    paint(list);
    Drawn out;
    out.vertices.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
    out.indices = static_cast<std::size_t>(list.IdxBuffer.Size);
    return out;
}

// The draw list of the named window after the frame's end, as `Drawn`.
inline Drawn window_drawn(ImDrawList* list) {
    Drawn out;
    if (list == nullptr) return out;
    out.vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
    out.indices = static_cast<std::size_t>(list->IdxBuffer.Size);
    return out;
}

// Sends requests through the channel the way the control server does, and keeps
// each request's mark of a client that has gone.
struct Wire {
    base::Sender<velmora_ui::control::ControlRequest> requests;
    std::vector<velmora_ui::control::ReplyReceiver> replies;
    std::vector<std::shared_ptr<std::atomic<bool>>> gone;

    explicit Wire(velmora_ui::VelmoraApp& app) : requests(base::channel<velmora_ui::control::ControlRequest>().first) {
        auto [sender, receiver] = base::channel<velmora_ui::control::ControlRequest>();
        requests = std::move(sender);
        app.control_requests = std::move(receiver);
    }
    std::size_t send(std::string method, Value params = Object{}) {
        auto [request, reply] = velmora_ui::control::ControlRequest::create(std::move(method), std::move(params));
        gone.push_back(request.gone);
        requests.send(std::move(request));
        replies.push_back(std::move(reply));
        return replies.size() - 1;
    }
    // A request sent from a client's own thread (`send` keeps its replies where the frame's thread reads
    // them), and the end its reply comes to.
    velmora_ui::control::ReplyReceiver from_client(std::string method, Value params = Object{}) {
        auto [request, reply] = velmora_ui::control::ControlRequest::create(std::move(method), std::move(params));
        requests.send(std::move(request));
        return std::move(reply);
    }
    std::optional<Value> answer(std::size_t which) {
        auto got = replies[which].try_recv();
        if (auto* value = std::get_if<Value>(&got)) return std::move(*value);
        return std::nullopt;
    }
};

// The frames of the controls drawn in `root` and its child windows (text fields, check boxes, combo boxes,
// buttons: whatever the toolkit fills in its frame or button colours, or in one of `also`), found in their draw
// lists: each a piece of the mesh (triangles joined by shared vertices) drawn in one of those colours. Left, top,
// right, bottom.
inline std::vector<std::array<float, 4>> drawn_control_frames(ImGuiWindow* root, std::vector<ImU32> also = {}) {
    std::vector<ImU32> colours = std::move(also);
    for (ImGuiCol col : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_Button,
                         ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
        colours.push_back(ImGui::GetColorU32(col));
    // A disabled control (drawn fainter) is no stop; an anti-aliased edge fades to nothing.
    const auto framed = [&](ImU32 col) {
        return std::ranges::any_of(colours, [&](ImU32 c) {
            return (c & 0x00FFFFFFU) == (col & 0x00FFFFFFU) && ((col >> 24) == (c >> 24) || (col >> 24) == 0);
        });
    };
    std::vector<std::array<float, 4>> frames;
    ImGuiWindow* modal = root;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || modal == nullptr) continue;
        bool inside = false;
        for (ImGuiWindow* up = window; up != nullptr; up = up->ParentWindow) inside = inside || up == modal;
        if (!inside) continue;
        const ImDrawList* list = window->DrawList;
        const auto count = static_cast<std::size_t>(list->VtxBuffer.Size);
        std::vector<std::size_t> parent(count);
        for (std::size_t i = 0; i < count; ++i) parent[i] = i;
        const auto root = [&](std::size_t i) {
            while (parent[i] != i) i = parent[i] = parent[parent[i]];
            return i;
        };
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            for (unsigned int e = 0; e + 2 < cmd.ElemCount; e += 3) {
                const std::size_t first = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e)];
                for (unsigned int k = 1; k < 3; ++k) {
                    const std::size_t other = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e + k)];
                    if (first < count && other < count) parent[root(other)] = root(first);
                }
            }
        std::map<std::size_t, std::array<float, 4>> pieces;
        std::set<std::size_t> other_colour;
        for (std::size_t i = 0; i < count; ++i) {
            const ImDrawVert& v = list->VtxBuffer[static_cast<int>(i)];
            const std::size_t piece = root(i);
            if (!framed(v.col)) {
                other_colour.insert(piece);
                continue;
            }
            auto [at, fresh] = pieces.try_emplace(piece, std::array<float, 4>{v.pos.x, v.pos.y, v.pos.x, v.pos.y});
            std::array<float, 4>& box = at->second;
            box = {std::min(box[0], v.pos.x), std::min(box[1], v.pos.y), std::max(box[2], v.pos.x),
                   std::max(box[3], v.pos.y)};
        }
        for (const auto& [piece, box] : pieces)
            if (!other_colour.contains(piece) && box[2] - box[0] >= 6 && box[3] - box[1] >= 6) frames.push_back(box);
    }
    return frames;
}

}  // namespace ui_test
