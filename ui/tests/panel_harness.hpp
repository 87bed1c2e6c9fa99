// The panel harness: the application over the whole command registry, drawn
// every step into a toolkit context without a window. Every call of `run` is
// recorded with its parameters and outcome (failures too), and the items a
// frame drew are found by identity, so tests click, right-click,
// double-click, hover and type as a user would. Asking for an item the last
// frame did not draw fails the test.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "ui-kit/probe.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/panel_docking_area.hpp"
#include "ui/tests/helpers.hpp"

namespace ui_test {

inline float width_of(const velmora_ui::kit::Rect& r) { return r.max_x - r.min_x; }
inline float height_of(const velmora_ui::kit::Rect& r) { return r.max_y - r.min_y; }

// One call of `run`: its name, its parameters and what it gave (the result, or the error text).
struct RunCall {
    std::string name;
    std::string params;
    bool ok = false;
    std::string outcome;
};

class PanelHarness {
public:
    explicit PanelHarness(float width = 1440, float height = 900) {
        ImGui::GetIO().DisplaySize = ImVec2(width, height);
        app.clock = [this] { return clock_ms; };
        app.run_watch = [this](std::string_view name, const Value& params,
                               const std::expected<Value, std::string>& outcome) {
            calls.push_back({std::string(name), compact(params), outcome.has_value(),
                             outcome ? compact(*outcome) : outcome.error()});
        };
        velmora_ui::kit::probe::install(&drawn);
        // The first frame installs the fonts and the theme; the interface is drawn from the second.
        step();
        step();
    }
    ~PanelHarness() { velmora_ui::kit::probe::install(nullptr); }
    PanelHarness(const PanelHarness&) = delete;
    PanelHarness& operator=(const PanelHarness&) = delete;

    kit_test::GuiContext gui;
    TestFrame frame;
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    double clock_ms = 1'000'000;
    // What the last frame drew, and every call of `run` so far.
    velmora_ui::kit::probe::Record drawn;
    std::vector<RunCall> calls;
    // Drawn after the application in every frame (a panel or widget under test).
    std::function<void()> also_draw;

    // One frame: the application's logic and its drawing.
    void step() {
        drawn.clear();
        gui.begin_frame();
        app.logic(frame);
        app.ui_frame(frame);
        if (also_draw) also_draw();
        gui.end_frame();
        frame.now += 1.0 / 60;
        clock_ms += 1000.0 / 60;
    }
    void steps(int count) {
        for (int i = 0; i < count; ++i) step();
    }

    // The item the last frame drew under `id` (the one on top).
    const velmora_ui::kit::probe::Item& item(std::string_view id) {
        static const velmora_ui::kit::probe::Item none;
        const velmora_ui::kit::probe::Item* found = drawn.find(id);
        if (found == nullptr) ADD_FAILURE() << "\"" << id << "\" was not drawn";
        return found != nullptr ? *found : none;
    }
    [[nodiscard]] bool has(std::string_view id) const { return drawn.find(id) != nullptr; }

    // Moves the pointer over the item's centre and lets a frame see it there.
    void hover(std::string_view id) {
        const auto& rect = item(id).rect;
        point_at((rect.min_x + rect.max_x) / 2, (rect.min_y + rect.max_y) / 2);
    }
    void point_at(float x, float y) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        step();
    }
    // A press and release of `button` (0 primary, 1 secondary) over the item.
    void click(std::string_view id, int button = 0) {
        hover(id);
        press(button);
    }
    void right_click(std::string_view id) { click(id, 1); }
    void double_click(std::string_view id) {
        hover(id);
        double_press();
    }
    void double_click_at(float x, float y) {
        point_at(x, y);
        double_press();
    }
    void double_press() {
        for (int i = 0; i < 2; ++i) {
            ImGui::GetIO().MouseDown[0] = true;
            step();
            ImGui::GetIO().MouseDown[0] = false;
            step();
        }
        step();
    }
    // A press and release at a point.
    void click_at(float x, float y, int button = 0) {
        point_at(x, y);
        press(button);
    }
    // Typed text for the focused field.
    void type(std::string_view text) {
        ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
        step();
    }
    // A press and release of a named key (Enter, Escape, Tab, the arrows, ...).
    void press_key(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        if (io.KeyMap[key] < 0) io.KeyMap[key] = kFirstMappedKey + key;
        io.KeysDown[io.KeyMap[key]] = true;
        step();
        io.KeysDown[io.KeyMap[key]] = false;
        step();
    }

    // The names of the calls so far, and the calls of one name.
    [[nodiscard]] std::vector<std::string> call_names() const {
        std::vector<std::string> names;
        for (const RunCall& call : calls) names.push_back(call.name);
        return names;
    }
    [[nodiscard]] std::vector<RunCall> calls_of(std::string_view name) const {
        std::vector<RunCall> out;
        for (const RunCall& call : calls)
            if (call.name == name) out.push_back(call);
        return out;
    }
    // The parameters of every call of one name, in order.
    [[nodiscard]] std::vector<std::string> sent(std::string_view name) const {
        std::vector<std::string> out;
        for (const RunCall& call : calls)
            if (call.name == name) out.push_back(call.params);
        return out;
    }
    // Clicks a field, types and presses Enter.
    void enter(std::string_view id, std::string_view text) {
        click(id);
        type(text);
        press_key(ImGuiKey_Enter);
    }
    // Draws `panel` every frame in a window of its own.
    void draw_in_window(void (*panel)(velmora_ui::panels::PanelsApp&), ImVec2 pos, ImVec2 size, const char* title) {
        also_draw = [this, panel, pos, size, title] {
            ImGui::SetNextWindowPos(pos);
            ImGui::SetNextWindowSize(size);
            ImGui::Begin(title);
            panel(app);
            ImGui::End();
        };
    }

    // Draws the catalogue's panel `panel` every frame as the panel hosts draw it, in a window `window` of its own
    // without a title bar.
    void draw_panel(std::string panel, const char* window) {
        also_draw = [this, panel = std::move(panel), window] {
            ImGui::SetNextWindowPos(ImVec2(400, 60));
            ImGui::SetNextWindowSize(ImVec2(320, 820));
            ImGui::Begin(window, nullptr, ImGuiWindowFlags_NoTitleBar);
            velmora_ui::dock::panel_body(app, panel);
            ImGui::End();
        };
    }

    // Opens a Letter document of `pages` facing pages with page `page` in view,
    // and forgets the calls so far.
    void open_facing_pages(std::size_t pages, std::size_t page) {
        auto made = app.run("file.new", json(std::string(R"({"preset": "Letter", "facingPages": true, "pages": )") +
                                             std::to_string(pages) + "}"));
        ASSERT_TRUE(made.has_value()) << made.error();
        steps(2);
        velmora_ui::canvas::go_to_page(app, page);
        steps(2);
        ASSERT_EQ(velmora_ui::canvas::current_page(app), page);
        calls.clear();
    }

    // Opens a new document from a print preset and draws it.
    void open_document(std::string_view preset = "Letter") {
        auto made = app.run("file.new", json(std::string(R"({"preset": ")") + std::string(preset) + "\"}"));
        ASSERT_TRUE(made.has_value()) << made.error();
        steps(2);
        calls.clear();
    }

private:
    // Where keys the test maps get their slots in the toolkit's key table.
    static constexpr int kFirstMappedKey = 400;
    // Down, up, and the frame that shows what the click opened.
    void press(int button) {
        ImGui::GetIO().MouseDown[button] = true;
        step();
        ImGui::GetIO().MouseDown[button] = false;
        step();
        step();
    }
};

// A panel drawn every frame in a window of its own over a new document, with
// the steps its tests share.
struct WindowedPanel {
    PanelHarness h;

    WindowedPanel(void (*body)(velmora_ui::panels::PanelsApp&), ImVec2 pos, ImVec2 size, const char* title,
                  float height = 1200)
        : h(1440, height) {
        h.draw_in_window(body, pos, size, title);
        h.open_document();
    }
    // A frame made by "frame.create" with these parameters; 0 when refused.
    std::uint64_t frame(std::string_view params) {
        auto made = h.app.run("frame.create", json(params));
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
        const auto* id = made ? made->find("id") : nullptr;
        return id != nullptr && id->is_number() ? id->as_u64() : 0;
    }
    // Selects the items, draws, and forgets the calls so far.
    void select(const std::vector<std::uint64_t>& ids) {
        base::json::Array list;
        for (auto id : ids) list.emplace_back(id);
        ASSERT_TRUE(h.app.run("selection.set", base::json::Object{{"ids", std::move(list)}}).has_value());
        h.steps(2);
        h.calls.clear();
    }
    velmora_doc::item::Item& mut(std::uint64_t id) {
        return *h.app.session.active_doc()->doc.make_mut().item_mut(velmora_doc::ids::ItemId(id));
    }
    void enter(std::string_view id, std::string_view text) { h.enter(id, text); }
    std::vector<std::string> sent(std::string_view name) const { return h.sent(name); }
};

}  // namespace ui_test
