// Dialogs: one frame of the modal host with the body of each kind over a
// document of 3,000 paragraph styles and 2,000 swatches (goal: at most 2 ms a
// frame), the style and swatch lists a body rebuilds every frame, and the form
// fields of every registered command's parameter text (goal: at most 1 ms for
// all). Times are the thread's CPU time.
#include <imgui.h>

#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/bench/headless.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/body.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/widgets.hpp"

namespace {

velmora_engine::Document big_document() {
    auto made = velmora_engine::Document::make(velmora_doc::build::NewDocument{.title = "Styles"});
    // If the document cannot be made, a default one takes its place and still receives the styles
    // and swatches.
    velmora_engine::Document doc = made ? std::move(*made) : velmora_engine::Document();
    velmora_doc::styles::Styles& styles = doc.styles.make_mut();
    for (int i = 0; i < 3000; ++i) styles.paragraph.push_back({.name = "Paragraph " + std::to_string(i)});
    auto& swatches = doc.swatches.make_mut();
    for (int i = 0; i < 2000; ++i) {
        velmora_color::swatch::Swatch swatch;
        swatch.name = "Swatch " + std::to_string(i);
        // Hides every tenth swatch, 0, 10 and so on to 1990, which leaves 1,800 of the 2,000
        // visible and gives the visible list something to filter out.
        swatch.hidden = i % 10 == 0;
        swatches.push_back(std::move(swatch));
    }
    return doc;
}

// Draws the modal host once for each dialog kind by replacing app.dialog, then once more with the
// long lists added, and judges the slowest mean against the goal.
void bench_host() {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    app.session.add_document(velmora_engine::DocState(big_document()));
    app.session.set_active(0);
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0F / 60;
    // `extra` is drawn before the host within the same ImGui frame; an empty function is skipped.
    // EndFrame closes the frame without building draw data, so that cost is not in the times.
    const auto frame = [&](const std::function<void()>& extra) {
        ui_bench::new_frame(context);
        if (extra) extra();
        (void)velmora_ui::dialogs::show(app, context);
        ImGui::EndFrame();
    };
    // A kind must be listed here to be measured and to count towards the worst time. The "cmd:"
    // kinds carry a command name after the prefix.
    const std::vector<std::string> kinds{
        "alert",         "closeDocument",  "findChange",           "newDocument",     "footnoteOptions",
        "frameSize",     "pdfExport",      "paragraphStyleOptions", "insertTable",    "cmd:layer.new",
        "cmd:toc.generate", "cmd:edit.stepAndRepeat", "cmd:object.fittingOptions", "unknownKind"};
    std::printf("%-34s %10s\n", "host and body, one frame", "ms/frame");
    double worst = 0;
    for (const std::string& kind : kinds) {
        app.dialog = velmora_ui::dialogs::Dialog::create(kind, base::json::Object{{"paraStyle", "Paragraph 7"}});
        // Three untimed frames let a newly opened window appear and settle its size before the
        // clock starts.
        for (int warm = 0; warm < 3; ++warm) frame({});
        const int frames = 100;
        const double start = ui_bench::cpu_ms();
        for (int f = 0; f < frames; ++f) frame({});
        const double ms = (ui_bench::cpu_ms() - start) / frames;
        // `worst` is the largest mean over 100 frames, not the slowest single frame: 150 ms for
        // 100 frames counts as 1.5 ms.
        worst = std::max(worst, ms);
        std::printf("%-34s %10.3f\n", kind.c_str(), ms);
    }
    // A body that rebuilds the style combo and the swatch list every frame.
    app.dialog = velmora_ui::dialogs::Dialog::create("alert", base::json::Object{{"paraStyle", "Paragraph 7"}});
    // Reads app.dialog on every frame, so the alert set above must stay open during the whole
    // loop. The row therefore includes the alert's own frame as well as the lists.
    const auto lists = [&] {
        ImGui::Begin("lists");
        velmora_ui::dialogs::style_combo(app, *app.dialog, "paraStyle", false);
        velmora_ui::dialogs::style_combo(app, *app.dialog, "charStyle", true);
        const auto swatches = velmora_ui::dialogs::visible_swatch_names(app.session);
        ImGui::Text("%zu", swatches.size());
        ImGui::End();
    };
    for (int warm = 0; warm < 3; ++warm) frame(lists);
    const int frames = 100;
    const double start = ui_bench::cpu_ms();
    for (int f = 0; f < frames; ++f) frame(lists);
    const double ms = (ui_bench::cpu_ms() - start) / frames;
    worst = std::max(worst, ms);
    std::printf("%-34s %10.3f\n", "style combos and swatch list", ms);
    std::printf("worst frame %.3f ms (goal 2 ms): %s\n", worst, worst <= 2.0 ? "met" : "MISSED");
    ImGui::DestroyContext(context);
}

// Needs neither an app nor an ImGui context, since it only turns parameter text into fields.
void bench_command_fields() {
    // Fetched once before the clock starts, so building the command table is not charged to the
    // fields.
    const auto specs = velmora_engine::cmd::command_specs();
    std::size_t fields = 0;
    const int rounds = 50;
    const double start = ui_bench::cpu_ms();
    for (int r = 0; r < rounds; ++r)
        for (const auto& spec : specs) fields += velmora_ui::dialogs::command_fields(spec.params).size();
    const double ms = (ui_bench::cpu_ms() - start) / rounds;
    // `fields` has grown over all 50 rounds; dividing by the rounds gives the count for one pass
    // over the commands.
    std::printf("command_fields over %zu commands: %.3f ms (%zu fields; goal 1 ms): %s\n", specs.size(), ms,
                fields / rounds, ms <= 1.0 ? "met" : "MISSED");
}

}  // namespace

int main() {
    bench_host();
    bench_command_fields();
    return 0;
}
