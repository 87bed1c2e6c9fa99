// The panel harness with one dock tab showing a panel, documents opened
// from records, and drags from one drawn item to another.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui/tests/panel_harness.hpp"

namespace ui_test {

// The harness with one dock tab showing `panel`.
struct DockedPanel : PanelHarness {
    explicit DockedPanel(std::string_view panel = "pages") {
        app.ui.docking = velmora_ui::DockingLayout{json(std::string(R"({"root": {"Tabs": {"panels": [")") +
                                                         std::string(panel) + R"("], "active": 0}}, "floating": []})")};
        steps(2);
    }
    void open(velmora_doc::Document doc) {
        app.session.add_document(velmora_engine::DocState(std::move(doc)));
        app.session.set_active(app.session.docs.size() - 1);
        steps(3);
        calls.clear();
    }
    const velmora_doc::Document& doc() { return *app.session.active_doc()->doc; }
    // A press on `from`, a move past the drag threshold, a rest on `to` and a release there.
    void drag(std::string_view from, std::string_view to, bool alt = false) {
        const auto centre = [&](std::string_view id) {
            const auto& r = item(id).rect;
            return ImVec2((r.min_x + r.max_x) / 2, (r.min_y + r.max_y) / 2);
        };
        const ImVec2 a = centre(from);
        point_at(a.x, a.y);
        ImGui::GetIO().MouseDown[0] = true;
        step();
        point_at(a.x + 12, a.y + 6);
        const ImVec2 b = centre(to);
        point_at(b.x, b.y);
        point_at(b.x, b.y);
        ImGui::GetIO().KeyAlt = alt;
        ImGui::GetIO().MouseDown[0] = false;
        step();
        step();
        ImGui::GetIO().KeyAlt = false;
    }
    [[nodiscard]] std::vector<std::string> params_of(std::string_view name) const {
        std::vector<std::string> out;
        for (const auto& call : calls_of(name)) out.push_back(call.params);
        return out;
    }
    const velmora_ui::kit::probe::Item& page(std::size_t a) { return item(velmora_ui::kit::probe::indexed("page", a)); }
};

// A docked panel and, over it, a window drawing `body` (a menu, a panel piece).
struct BodyWindow : DockedPanel {
    std::function<void()> body;
    explicit BodyWindow(std::string_view panel = "pages") : DockedPanel(panel) {
        also_draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(300, 100));
            ImGui::Begin("##pages_menu_test", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
            if (body) body();
            ImGui::End();
        };
    }
};

}  // namespace ui_test
