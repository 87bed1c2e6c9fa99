// Text and reference dialogs, their bodies drawn headless (times are the
// thread's CPU time):
// - Find/Change "Count" pressed in the body over a 1 MB story holding 10,000
//   matches: the frame that runs it (goal: at most 100 ms);
// - New Cross-Reference listing 20,000 paragraphs, 52 characters shown each:
//   a frame of the body (goal: at most 5 ms; the list is made again only when
//   the document or the filter changes, so the first frame is shown apart);
// - Find/Replace Font: how many times "font.list" runs over 30 frames of one
//   opening, and again after a second opening (goal: once per opening).
#include <imgui.h>
#include <imgui_internal.h>

#include <time.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/dialogs/body.hpp"

namespace {

using base::json::Object;
using base::json::Value;

// Every command, "font.list" counted on its way through.
int g_text_bench_font_lists = 0;
velmora_engine::cmd::Handler g_text_bench_font_list = nullptr;
velmora_engine::cmd::Result text_bench_counted_font_list(velmora_engine::Session& session, const Value& params) {
    ++g_text_bench_font_lists;
    return g_text_bench_font_list(session, params);
}
velmora_engine::cmd::Registry text_bench_registry() {
    static const std::vector<velmora_engine::cmd::CommandSpec> specs = [] {
        std::vector<velmora_engine::cmd::CommandSpec> all(velmora_engine::cmd::command_specs().begin(),
                                                          velmora_engine::cmd::command_specs().end());
        for (auto& spec : all)
            if (spec.name == "font.list") {
                g_text_bench_font_list = spec.run;
                spec.run = text_bench_counted_font_list;
            }
        return all;
    }();
    return specs;
}

struct TextBenchHost {
    velmora_ui::VelmoraApp app{velmora_engine::Session(text_bench_registry()), velmora_ui::Services{}};
    ImGuiContext* context = ui_bench::headless_context();

    ~TextBenchHost() { ImGui::DestroyContext(context); }

    // A document whose story 2 holds `text`.
    bool document(std::string_view text) {
        if (!app.run("file.new", Value(Object{}))) return false;
        auto story = velmora_doc::story::Story::with_text(2, text, velmora_doc::story::ParaFormat{});
        if (!story) return false;
        velmora_engine::Document& doc = app.session.active_doc()->doc.make_mut();
        doc.stories.insert_or_assign(2, base::Shared<velmora_doc::story::Story>(std::move(*story)));
        doc.next_id = std::max<std::uint64_t>(doc.next_id, 3);
        return true;
    }
    // One frame of the open dialog's body; `press` names a button activated in it.
    double frame(const char* press = nullptr) {
        ui_bench::new_frame(context);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("bench body", nullptr, ImGuiWindowFlags_NoDecoration);
        const double start = ui_bench::cpu_ms();
        if (app.dialog) velmora_ui::dialogs::dialog_body(app, *app.dialog, 600, 1);
        const double ms = ui_bench::cpu_ms() - start;
        if (press != nullptr) ImGui::ActivateItem(ImGui::GetID(press));
        ImGui::End();
        ImGui::EndFrame();
        return ms;
    }
};

bool bench_find_count() {
    TextBenchHost host;
    std::string text;
    const std::string filler(96, 'x');
    for (int i = 0; i < 10'000; ++i) text += "cat " + filler + (i % 10 == 9 ? "\n" : " ");
    if (!host.document(text)) return false;
    host.app.dialog = velmora_ui::dialogs::Dialog::create("findChange", Object{{"find", "cat"}});
    host.frame();
    host.frame("Count");
    const double ms = host.frame();
    const std::string status = host.app.dialog->s("status");
    const bool met = ms <= 100 && status == "10000 match(es)";
    std::printf("Find/Change Count, %zu-byte story: %.3f ms for the frame that runs it (goal 100 ms), status "
                "\"%s\": %s\n",
                text.size(), ms, status.c_str(), met ? "met" : "MISSED");
    return met;
}

bool bench_xref_list() {
    TextBenchHost host;
    std::string text;
    for (int i = 0; i < 20'000; ++i) text += "Paragraph " + std::to_string(i) + " with some words to list as a destination\n";
    if (!host.document(text)) return false;
    host.app.dialog = velmora_ui::dialogs::Dialog::create("insertXref", Object{});
    const double first = host.frame();
    for (int warm = 0; warm < 2; ++warm) host.frame();
    double total = 0;
    constexpr int kFrames = 30;
    for (int f = 0; f < kFrames; ++f) total += host.frame();
    const double ms = total / kFrames;
    std::printf("New Cross-Reference, 20,000 paragraphs: %.3f ms a frame (goal 5 ms), %.3f ms the first frame, "
                "which lists them: %s\n",
                ms, first, ms <= 5 ? "met" : "MISSED");
    return ms <= 5;
}

bool bench_find_font_lists() {
    TextBenchHost host;
    if (!host.document("text")) return false;
    g_text_bench_font_lists = 0;
    host.app.dialog = velmora_ui::dialogs::Dialog::create("findFont", Object{});
    for (int f = 0; f < 30; ++f) host.frame();
    const int first = g_text_bench_font_lists;
    host.app.dialog = velmora_ui::dialogs::Dialog::create("findFont", Object{});
    for (int f = 0; f < 30; ++f) host.frame();
    const int second = g_text_bench_font_lists;
    const bool met = first == 1 && second == 2;
    std::printf("Find/Replace Font: \"font.list\" ran %d time(s) over 30 frames, %d after a second opening "
                "(goal 1 and 2): %s\n",
                first, second, met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main() {
    const bool find = bench_find_count();
    const bool xref = bench_xref_list();
    const bool fonts = bench_find_font_lists();
    return find && xref && fonts ? 0 : 1;
}
