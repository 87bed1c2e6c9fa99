// Shaping throughput: 1 MB of English and 200 KB of Arabic with numbers and brackets, paragraph
// by paragraph, through the shaping driver and through HarfBuzz directly, in one run.
//
// The rows, all on the same face and text:
//   harfbuzz  hb_shape on whole paragraphs, no buffer flags, segment properties guessed
//             (one call a paragraph; numbers inside Arabic are shaped right to left with it);
//   hb+flags  the same with HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL, as the driver asks;
//   hb runs   hb_shape on each of the driver's direction runs with the text around it as
//             context, script and direction set, the tatweel flag on: the calls any shaper
//             that sets numbers left to right inside Arabic has to make;
//   hb cache  the calls of hb runs on the font the driver hands the shaper (the face's font with
//             its glyph cache): the shaper's share of the driver's time, the rest being the run
//             split (timed alone at the end) and the glyphs' way out;
//   driver    shape_with_context: run split, the per-run calls above, glyphs in logical order.
// The ratio is the driver's glyph rate over plain HarfBuzz's (goals: 0.8 English, 0.9 Arabic);
// in brackets over hb+flags and over hb runs. Times are the thread's CPU time, so that a busy
// machine slows neither side by the time the thread waits for a core; a last line gives the
// median of the rounds' ratios, each round timing the paths one after another.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <hb.h>

#include "fonts/embedded.hpp"
#include "fonts/face.hpp"
#include "fonts/shape.hpp"

namespace {

using velmora_fonts::fontdb::FacePtr;

std::vector<std::string> english_paragraphs(std::size_t bytes) {
    std::string source;
    for (const char* path : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0"}) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        source += s.str();
    }
    std::vector<std::string> paragraphs;
    std::string current;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            if (!current.empty()) paragraphs.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (!current.empty()) current += ' ';
        current += line.substr(first);
    }
    if (!current.empty()) paragraphs.push_back(current);
    std::vector<std::string> out;
    std::size_t total = 0;
    for (std::size_t i = 0; total < bytes && !paragraphs.empty(); ++i) {
        out.push_back(paragraphs[i % paragraphs.size()]);
        total += out.back().size();
    }
    return out;
}

std::vector<std::string> arabic_paragraphs(std::size_t bytes) {
    const std::vector<std::string> words{"في", "من", "على", "إلى", "عن", "مع", "هذا", "هذه", "التي", "الذي", "كان",
                                         "كانت", "الكتاب", "المدينة", "العربية", "اللغة", "الناس", "الطريق", "جميل",
                                         "كبير", "بيت", "مدرسة", "قال", "ذهب", "يكتب", "الرسالة", "الأخبار", "العالم",
                                         "والسلام", "بسم", "الله", "الرحمن", "الرحيم", "٢٠٢٤", "—", "،",
                                         // Numbers (each a left-to-right run of its own) and brackets.
                                         "(١٤٤٥)", "(12)", "2024", "(الطبعة", "الثانية)"};
    std::mt19937 rng(7);
    std::vector<std::string> out;
    std::size_t total = 0;
    while (total < bytes) {
        std::string p;
        for (int w = 0; w < 60; ++w) {
            if (w) p += ' ';
            p += words[rng() % words.size()];
        }
        p += '.';
        total += p.size();
        out.push_back(std::move(p));
    }
    return out;
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Rate {
    std::size_t glyphs = 0;
    double seconds = 0;
};

Rate through_driver(const FacePtr& face, const std::vector<std::string>& paragraphs) {
    Rate r;
    const double start = thread_seconds();
    for (const std::string& p : paragraphs) {
        r.glyphs += velmora_fonts::shape_with_context(*face, p, {}, velmora_fonts::identity_map, {}).size();
    }
    r.seconds = thread_seconds() - start;
    return r;
}

Rate through_harfbuzz(const FacePtr& face, const std::vector<std::string>& paragraphs, bool tatweel_flags) {
    Rate r;
    hb_buffer_t* buffer = hb_buffer_create();
    const double start = thread_seconds();
    for (const std::string& p : paragraphs) {
        hb_buffer_clear_contents(buffer);
        if (tatweel_flags) hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL);
        hb_buffer_add_utf8(buffer, p.data(), static_cast<int>(p.size()), 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face->shaper_instance(), buffer, nullptr, 0);
        r.glyphs += hb_buffer_get_length(buffer);
    }
    r.seconds = thread_seconds() - start;
    hb_buffer_destroy(buffer);
    return r;
}

Rate through_harfbuzz_runs(const FacePtr& face, const std::vector<std::string>& paragraphs, hb_font_t* font) {
    std::vector<std::vector<velmora_fonts::DirectionRun>> runs;
    runs.reserve(paragraphs.size());
    for (const std::string& p : paragraphs) runs.push_back(velmora_fonts::direction_runs(p));
    Rate r;
    hb_buffer_t* buffer = hb_buffer_create();
    const double start = thread_seconds();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const std::string& p = paragraphs[i];
        for (const velmora_fonts::DirectionRun& run : runs[i]) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL);
            hb_buffer_add_utf8(buffer, p.data(), static_cast<int>(p.size()), static_cast<unsigned>(run.start),
                               static_cast<int>(run.end - run.start));
            const std::string_view tag = velmora_fonts::script_tag(run.script);
            hb_buffer_set_script(buffer, hb_script_from_string(tag.data(), static_cast<int>(tag.size())));
            hb_buffer_guess_segment_properties(buffer);
            hb_buffer_set_direction(buffer, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_shape(font, buffer, nullptr, 0);
            r.glyphs += hb_buffer_get_length(buffer);
        }
    }
    r.seconds = thread_seconds() - start;
    hb_buffer_destroy(buffer);
    return r;
}

FacePtr bench_face(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return velmora_fonts::fontdb::make_face(velmora_fonts::sfnt::FontData::owned(std::move(bytes)),
                                           velmora_fonts::fontdb::FontSource::system_file(path), 0, "Bench", "Regular", {});
}

}  // namespace

int main() {
    const auto compiled = velmora_fonts::embedded::document_files();
    const FacePtr latin = velmora_fonts::fontdb::make_face(velmora_fonts::sfnt::FontData::borrowed(compiled[4].bytes),
                                                           velmora_fonts::fontdb::FontSource::compiled_in(), 0,
                                                           "Source Serif 4", "Regular", {});
    FacePtr arabic;
    for (const char* p : {"/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (std::filesystem::exists(p)) {
            arabic = bench_face(p);
            break;
        }
    }
    struct Job {
        const char* name;
        FacePtr face;
        std::vector<std::string> paragraphs;
        int rounds;  // the best of this many (a short job gets more, each round being more at the mercy of the machine)
    };
    std::vector<Job> jobs{{"English 1 MB", latin, english_paragraphs(1'000'000), 5}};
    if (arabic) jobs.push_back({"Arabic 200 KB", arabic, arabic_paragraphs(200'000), 25});
    std::printf("%-14s %-9s %10s %9s %14s %7s\n", "text", "path", "glyphs", "seconds", "glyphs/s", "ratio");
    for (const Job& job : jobs) {
        (void)through_driver(job.face, job.paragraphs);  // warm the face's caches
        Rate driver{};
        Rate direct{};
        Rate flagged{};
        Rate per_run{};
        Rate cached{};
        // Each round's ratios too (driver over plain HarfBuzz, over hb runs), the two timed next to each other.
        std::vector<double> round_ratios;
        std::vector<double> round_run_ratios;
        for (int round = 0; round < job.rounds; ++round) {
            const Rate d = through_driver(job.face, job.paragraphs);
            const Rate h = through_harfbuzz(job.face, job.paragraphs, false);
            const Rate f = through_harfbuzz(job.face, job.paragraphs, true);
            const Rate u = through_harfbuzz_runs(job.face, job.paragraphs, job.face->shaper_instance());
            const Rate c = through_harfbuzz_runs(job.face, job.paragraphs, job.face->caching_shaper_instance());
            if (round == 0 || d.seconds < driver.seconds) driver = d;
            if (round == 0 || h.seconds < direct.seconds) direct = h;
            if (round == 0 || f.seconds < flagged.seconds) flagged = f;
            if (round == 0 || u.seconds < per_run.seconds) per_run = u;
            if (round == 0 || c.seconds < cached.seconds) cached = c;
            round_ratios.push_back(h.seconds / d.seconds);
            round_run_ratios.push_back(u.seconds / d.seconds);
        }
        const auto rate = [](const Rate& r) { return static_cast<double>(r.glyphs) / r.seconds; };
        for (const auto& [path, r] : {std::pair<const char*, const Rate&>{"harfbuzz", direct}, {"hb+flags", flagged},
                                      {"hb runs", per_run}, {"hb cache", cached}}) {
            std::printf("%-14s %-9s %10zu %9.3f %14.0f %7s\n", job.name, path, r.glyphs, r.seconds, rate(r), "");
        }
        std::printf("%-14s %-9s %10zu %9.3f %14.0f %7.2f (%.2f, %.2f)\n", job.name, "driver", driver.glyphs,
                    driver.seconds, rate(driver), rate(driver) / rate(direct), rate(driver) / rate(flagged),
                    rate(driver) / rate(per_run));
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%-14s %-9s %10s %9s %14s %7.2f (hb runs %.2f): median of the rounds\n", job.name, "driver", "", "", "",
                    median(round_ratios), median(round_run_ratios));
    }
    // Where the driver's time goes: the run split alone (best of five).
    for (const Job& job : jobs) {
        std::size_t runs = 0;
        double best = 0;
        std::vector<velmora_fonts::DirectionRun> split;
        for (int round = 0; round < 5; ++round) {
            runs = 0;
            const double start = thread_seconds();
            for (const std::string& p : job.paragraphs) {
                velmora_fonts::direction_runs_into(split, p);
                runs += split.size();
            }
            const double seconds = thread_seconds() - start;
            if (round == 0 || seconds < best) best = seconds;
        }
        std::printf("%-14s %-9s %10zu %9.4f %14s %7s\n", job.name, "runs", runs, best, "", "");
    }
    return 0;
}
