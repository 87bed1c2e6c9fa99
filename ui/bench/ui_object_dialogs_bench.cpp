// Object and utility dialogs: one frame of Menu Customization over every menu
// item with a search text (goal: at most 1 ms), and one frame of the Color
// Settings body with its RGB list open over 200 installed profiles (goal: at most
// 2 ms; the list is read when the dialog opens, not every frame). Times are
// the thread's CPU time; the host's frame with an alert's body is measured
// alongside as the floor both stand on.
#include <imgui.h>
#include <imgui_internal.h>

#include <time.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/dialogs/color_settings.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menus/menus.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

struct ObjectBench {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()),
                               velmora_ui::Services{}};
    ImGuiContext* context = ui_bench::headless_context();

    ~ObjectBench() { ImGui::DestroyContext(context); }

    // Milliseconds of one frame of the host, averaged; `before` runs inside each frame first.
    double per_frame(const std::function<void()>& before = {}) {
        const auto frame = [&] {
            ui_bench::new_frame(context);
            if (before) before();
            (void)velmora_ui::dialogs::show(app, context);
            ImGui::EndFrame();
        };
        for (int warm = 0; warm < 5; ++warm) frame();
        const int frames = 200;
        const double start = ui_bench::cpu_ms();
        for (int f = 0; f < frames; ++f) frame();
        return (ui_bench::cpu_ms() - start) / frames;
    }
};

// Milliseconds of one frame of the Color Settings body in a window of its
// own, its RGB list open as a click on the box would open it.
double color_settings_frame(ObjectBench& bench) {
    const auto frame = [&] {
        ui_bench::new_frame(bench.context);
        ImGui::Begin("bench");
        ImGui::PushOverrideID(ImGui::GetID("color_settings"));
        ImGui::PushID("wsrgb");
        const ImGuiID popup = ImHashStr("##ComboPopup", 0, ImGui::GetID("##choice"));
        ImGui::PopID();
        ImGui::PopID();
        if (!ImGui::IsPopupOpen(popup, 0)) ImGui::OpenPopupEx(popup);
        velmora_ui::dialogs::color_settings_dialog(bench.app, *bench.app.dialog);
        ImGui::End();
        ImGui::EndFrame();
    };
    for (int warm = 0; warm < 5; ++warm) frame();
    const int frames = 200;
    const double start = ui_bench::cpu_ms();
    for (int f = 0; f < frames; ++f) frame();
    return (ui_bench::cpu_ms() - start) / frames;
}

}  // namespace

int main() {
    ObjectBench bench;
    std::printf("%-44s %10s %8s\n", "one frame", "ms/frame", "goal");

    bench.app.dialog = velmora_ui::dialogs::Dialog::create("alert", Object{{"title", "T"}, {"message", "m"}});
    std::printf("%-44s %10.3f %8s\n", "alert (the host alone)", bench.per_frame(), "");

    const std::size_t items = velmora_ui::menus::all_menu_items().size();
    bool met = true;
    for (const char* query : {"", "e", "zoom"}) {
        bench.app.dialog = velmora_ui::dialogs::Dialog::create("menus", Object{{"query", query}});
        const double ms = bench.per_frame();
        met = met && ms <= 1.0;
        const std::string name = "menus over " + std::to_string(items) + " items, query \"" + query + "\"";
        std::printf("%-44s %10.3f %8s\n", name.c_str(), ms, "1");
    }

    Array profiles;
    for (int i = 0; i < 200; ++i)
        profiles.push_back(Value(Object{{"kind", i % 2 == 0 ? "rgb" : "cmyk"}, {"name", "Profile " + std::to_string(i)}}));
    bench.app.dialog = velmora_ui::dialogs::Dialog::create(
        "colorSettings", Object{{"rgb", "Profile 0"}, {"cmyk", "Profile 1"}, {"intent", "relative"},
                                {"bpc", false}, {"profiles", Value(std::move(profiles))}});
    const double settings = color_settings_frame(bench);
    met = met && settings <= 2.0;
    std::printf("%-44s %10.3f %8s\n", "color settings, 200 profiles, list open", settings, "2");
    std::printf("goals: %s\n", met ? "met" : "MISSED");
    return 0;
}
