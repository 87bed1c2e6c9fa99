// The RTF and tagged-text readers and the RTF and plain-text writers on
// generated stories.
//
// Reading: an RTF file of about 10 MB with 50,000 formatting changes (one
// bold group per paragraph of 200 characters), and the tagged text of the
// story it gives; each again at twice the size.
// Goals: each reading at most 1 s; twice the input at most 2.2 × the time.
//
// Writing: a story of 1,000,000 characters (5,600 paragraphs, 11,200 runs)
// as RTF and as plain text, against copying its text once into a string.
// Goal: each writer at most 2 × the copy's time (both per 100,000
// characters, so the same ratio).
#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/style/styles.hpp"
#include "textimport/bench/measure.hpp"
#include "textimport/src/rtf.hpp"
#include "textimport/src/story_export.hpp"
#include "textimport/src/tagged.hpp"

namespace {

namespace bench = velmora_textimport_bench;

// An RTF file of `paragraphs` paragraphs of 200 characters, each with one bold group.
std::string make_rtf(std::size_t paragraphs) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Times;}}\n";
    out.reserve(paragraphs * 215 + 64);
    const std::string before = "The quarterly figures rose again across every region we serve, and the ";
    const std::string after = " numbers held through the year while costs fell in each of our offices, as planned. "
                              "Caf\\'e9 sales rose.";
    for (std::size_t i = 0; i < paragraphs; ++i) {
        out += before;
        out += "{\\b strong}";
        out += after;
        out += "\\par\n";
    }
    out += "}";
    return out;
}

std::span<const std::uint8_t> span_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void report_reading() {
    fmt::print("{:<28} {:>10} {:>10} {:>10} {:>8}\n", "reading", "MB", "changes", "seconds", "2x/1x");
    double rtf_seconds[2] = {};
    double tagged_seconds[2] = {};
    std::size_t rtf_bytes[2] = {};
    std::size_t tagged_bytes[2] = {};
    const velmora_doc::Document doc;
    for (int scale = 1; scale <= 2; ++scale) {
        const std::string rtf = make_rtf(50'000 * static_cast<std::size_t>(scale));
        rtf_bytes[scale - 1] = rtf.size();
        std::optional<velmora_doc::story::Story> story;
        rtf_seconds[scale - 1] = bench::best_of(3, [&] {
            auto imported = velmora_textimport::rtf::import(span_of(rtf));
            story = std::move(imported->story);
        });
        const std::string tagged = velmora_textimport::tagged::tagged_text(doc, *story);
        tagged_bytes[scale - 1] = tagged.size();
        tagged_seconds[scale - 1] =
            bench::best_of(3, [&] { (void)velmora_textimport::tagged::import(span_of(tagged)); });
    }
    fmt::print("{:<28} {:>10.1f} {:>10} {:>10.3f} {:>8}\n", "RTF import", rtf_bytes[0] / 1e6, 100'000,
               rtf_seconds[0], "");
    fmt::print("{:<28} {:>10.1f} {:>10} {:>10.3f} {:>8.2f}\n", "RTF import, twice", rtf_bytes[1] / 1e6, 200'000,
               rtf_seconds[1], rtf_seconds[1] / rtf_seconds[0]);
    fmt::print("{:<28} {:>10.1f} {:>10} {:>10.3f} {:>8}\n", "tagged import", tagged_bytes[0] / 1e6, 100'000,
               tagged_seconds[0], "");
    fmt::print("{:<28} {:>10.1f} {:>10} {:>10.3f} {:>8.2f}\n", "tagged import, twice", tagged_bytes[1] / 1e6,
               200'000, tagged_seconds[1], tagged_seconds[1] / tagged_seconds[0]);
    fmt::print("goals: at most 1 s each, twice the input at most 2.2 x the time\n\n");
}

// The three contenders run in turn in each round, so they meet the same load
// and cache state; each reports the median of its rounds.
void report_writing() {
    const std::string rtf = make_rtf(5'600);
    const velmora_doc::story::Story story = velmora_textimport::rtf::import(span_of(rtf))->story;
    velmora_doc::Document doc;
    doc.styles = base::Shared<velmora_doc::styles::Styles>(velmora_doc::styles::Styles::make_default());
    std::size_t sink = 0;
    constexpr int kRounds = 41;
    std::vector<double> copy, rtf_out, plain_out;
    const auto seconds = [](const auto& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int round = 0; round < kRounds; ++round) {
        copy.push_back(seconds([&] {
            const std::string text = story.text.str();
            sink += text.size();
        }));
        rtf_out.push_back(seconds([&] { sink += velmora_textimport::export_::rtf(doc, story).size(); }));
        plain_out.push_back(seconds([&] { sink += velmora_textimport::export_::plain_text(story).size(); }));
    }
    const auto median = [](std::vector<double>& times) {
        std::ranges::nth_element(times, times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2));
        return times[times.size() / 2];
    };
    const double copy_s = median(copy);
    const double per = 100'000.0 / static_cast<double>(story.text.size());
    fmt::print("{:<28} {:>10} {:>14} {:>10}\n", "writing (median)", "chars", "ms/100k chars", "x copy");
    const auto row = [&](const char* name, double s) {
        fmt::print("{:<28} {:>10} {:>14.4f} {:>10.2f}\n", name, story.text.size(), s * per * 1e3, s / copy_s);
    };
    row("copy of the text", copy_s);
    row("RTF export", median(rtf_out));
    row("plain text export", median(plain_out));
    fmt::print("goal: at most 2 x the copy ({} bytes written)\n", sink);
}

}  // namespace

// "reading" or "writing" runs only that half.
int main(int argc, char** argv) {
    const std::string_view only = argc > 1 ? argv[1] : "";
    if (only != "writing") report_reading();
    if (only != "reading") report_writing();
    return 0;
}
