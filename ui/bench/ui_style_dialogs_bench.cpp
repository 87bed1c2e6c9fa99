// Paragraph Style Options over a large document: one frame of each section
// with 3,000 paragraph styles, 500 character styles and 2,000 swatches (goal:
// at most 2 ms a frame), and OK of an edit with 40 changed fields (goal: at
// most 5 ms). The font families are the machine's. Times are the thread's
// CPU time.
#include <imgui.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "color/swatch.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/host.hpp"

namespace {

using base::json::Object;
using base::json::Value;

// The active document's styles and swatches grown to the benchmark's size.
void grow_document(velmora_ui::VelmoraApp& app) {
    // Access is taken level by level: first the document, then its styles and its swatches, each
    // through its own make_mut.
    auto& doc = app.session.active_doc()->doc.make_mut();
    auto& styles = doc.styles.make_mut();
    // The numbering starts at 0, so this loop creates the "Paragraph 7" that the dialogs in this
    // benchmark are opened for. A count below 8 would leave them without their style.
    for (int i = 0; i < 3000; ++i) styles.paragraph.push_back({.name = "Paragraph " + std::to_string(i)});
    for (int i = 0; i < 500; ++i) styles.character.push_back({.name = "Character " + std::to_string(i)});
    auto& swatches = doc.swatches.make_mut();
    for (int i = 0; i < 2000; ++i) {
        velmora_color::swatch::Swatch swatch;
        swatch.name = "Swatch " + std::to_string(i);
        swatches.push_back(std::move(swatch));
    }
}

// Forty paragraph and character settings of an edit.
Object forty_changes(int round) {
    // Even rounds give 0 and odd rounds 0.5, so consecutive rounds ask for different values. With
    // fixed values, rounds after the first would confirm what the style already holds.
    const double step = (round % 2) * 0.5;
    // These two entries name the style and are not among the forty: the lists below add 7 + 9 + 8
    // + 11 + 5 = 40 fields.
    Object fields{{"name", Value("Paragraph 7")}, {"rename", Value("Paragraph 7")}};
    constexpr std::string_view kMeasures[] = {"leftIndent",  "rightIndent",   "firstLineIndent", "lastLineIndent",
                                              "spaceBefore", "spaceAfter",    "hyphZone"};
    // The prefix tells the two kinds of setting apart, "p." for paragraph and "c." for character.
    // The measures alternate between 6.0 and 6.5.
    for (std::string_view key : kMeasures) fields.insert_or_assign("p." + std::string(key), Value(6.0 + step));
    constexpr std::string_view kCounts[] = {"hyphMinWord", "hyphAfterFirst", "hyphBeforeLast", "hyphLimit",
                                            "keepWithNext", "keepFirst",     "keepLast",       "dropCapLines",
                                            "dropCapChars"};
    // Whole numbers, 2 in even rounds and 3 in odd ones.
    for (std::string_view key : kCounts) fields.insert_or_assign("p." + std::string(key), Value(2 + round % 2));
    constexpr std::string_view kFlags[] = {"hyphenate",        "hyphCapitalized", "hyphLastWord", "hyphAcrossColumn",
                                           "keepLinesTogether", "keepAllLines",   "dropCapAlignLeft",
                                           "dropCapScaleDescenders"};
    for (std::string_view key : kFlags) fields.insert_or_assign("p." + std::string(key), Value(round % 2 == 0));
    // These eleven are the same in every round, so from one round to the next 29 of the forty
    // fields change. Each minimum, desired and maximum must stay in ascending order, as in 80,
    // 100, 133.
    constexpr std::pair<std::string_view, double> kSpacing[] = {
        {"wordSpaceMin", 80},  {"wordSpaceDesired", 100}, {"wordSpaceMax", 133}, {"letterSpaceMin", 0},
        {"letterSpaceDesired", 0}, {"letterSpaceMax", 0},  {"glyphScaleMin", 100}, {"glyphScaleDesired", 100},
        {"glyphScaleMax", 100}, {"autoLeading", 120},    {"hyphWeight", 50}};
    for (const auto& [key, value] : kSpacing) fields.insert_or_assign("p." + std::string(key), Value(value));
    constexpr std::string_view kChars[] = {"size", "tracking", "baselineShift", "skew", "hScale"};
    // The horizontal scale is a factor around 1, so it moves between 1.0 and 1.05, while the other
    // four move between 11.0 and 11.5.
    for (std::string_view key : kChars) fields.insert_or_assign("c." + std::string(key), Value(key == "hScale" ? 1.0 + step / 10 : 11.0 + step));
    return fields;
}

}  // namespace

int main() {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    if (!app.run("file.new", Value(Object{{"pages", Value(1)}}))) {
        std::fprintf(stderr, "no document\n");
        return 1;
    }
    grow_document(app);
    ImGuiContext* context = ui_bench::headless_context();

    constexpr std::string_view kSections[] = {"general", "chars",  "indents", "rules", "hyph",
                                              "justify", "nested", "grep",    "color", "export"};
    std::printf("%-34s %10s\n", "Paragraph Style Options section", "ms/frame");
    double worst = 0;
    for (std::string_view section : kSections) {
        // A new dialog replaces that of the section before, so no section is timed with state left
        // by another.
        app.dialog = velmora_ui::dialogs::Dialog::create(
            "paragraphStyleOptions", Value(Object{{"name", Value("Paragraph 7")}, {"section", Value(std::string(section))}}));
        // A frame ends with EndFrame and not Render, so the figures cover building the dialog but
        // not its draw data. Unlike the panel benchmarks, the start of the frame is inside the
        // timed part.
        const auto frame = [&] {
            ui_bench::new_frame(context);
            (void)velmora_ui::dialogs::show(app, context);
            ImGui::EndFrame();
        };
        // Three untimed frames take the costs of a dialog's first showing, such as window sizing,
        // out of the mean.
        for (int warm = 0; warm < 3; ++warm) frame();
        constexpr int kFrames = 100;
        const double start = ui_bench::cpu_ms();
        for (int f = 0; f < kFrames; ++f) frame();
        const double ms = (ui_bench::cpu_ms() - start) / kFrames;
        // This is the highest mean of the ten sections, not the slowest single frame, and the goal
        // is judged on it.
        worst = std::max(worst, ms);
        std::printf("%-34s %10.3f\n", std::string(section).c_str(), ms);
    }
    std::printf("worst section frame %.3f ms (goal 2 ms): %s\n", worst, worst <= 2.0 ? "met" : "MISSED");

    constexpr int kRounds = 20;
    double ok_total = 0;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Confirm works on the dialog open in the app, so each round opens its own first. That
        // happens before the clock starts, and only OK is timed.
        velmora_ui::dialogs::open(app, velmora_ui::dialogs::Dialog::create("paragraphStyleOptions", Value(forty_changes(round))));
        const double start = ui_bench::cpu_ms();
        const auto done = velmora_ui::dialogs::confirm(app);
        ok_total += ui_bench::cpu_ms() - start;
        if (!done) {
            ++failures;
            // Only the first error is printed, though all failures are counted; twenty rounds
            // would often repeat the same message.
            if (failures == 1) std::fprintf(stderr, "OK failed: %s\n", done.error().c_str());
        }
    }
    const double ok_ms = ok_total / kRounds;
    // A failed OK still adds its time and may be quick for having done little, so the goal counts
    // as met only when none failed.
    std::printf("OK of an edit with 40 fields       %10.3f ms (goal 5 ms, %d failed): %s\n", ok_ms, failures,
                ok_ms <= 5.0 && failures == 0 ? "met" : "MISSED");
    ImGui::DestroyContext(context);
    return 0;
}
