// Typeset math, QR codes and anchored objects through the commands.
// - "math.svg" of a 200-character expression, 1,000 calls: goal at most 1 ms each.
// - "object.qrCode" of a 2,000-byte payload: goal at most 5 ms, and at most
//   twice the time of `qrencode -l M -o /dev/null` on the same payload, run
//   right after (the peer's time includes starting its process).
// - "anchored.insert" of 100 items into a 1 MB story: goal at most 50 ms and
//   one undo entry.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/qr.hpp"
#include "geom/shapes.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using Clock = std::chrono::steady_clock;

double anchmath_ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The math and QR measurements share this session; the anchored one builds its own, because it
// fills its document before handing it over.
velmora_engine::Session anchmath_session() {
    velmora_engine::Session s = velmora_engine::new_session();
    s.add_document(velmora_engine::DocState(*velmora_engine::Document::make(velmora_doc::build::NewDocument{})));
    return s;
}

// Repeats a 44-character piece five times to 220 characters and cuts that to exactly 200, the
// length the printed label states.
std::string anchmath_expression() {
    std::string out;
    while (out.size() < 200) out += "\\frac{a_1^2+\\sqrt{b}}{\\sum_{i=1}^{n} x_i} + ";
    return out.substr(0, 200);
}

// Returns false only when a call fails; a missed goal is printed and still returns true. The same
// holds for the other two measurements.
bool bench_math(velmora_engine::Session& s) {
    // Built once ahead of the clock, so the loop times the command and not the making of its
    // input.
    const Value params(Object{{"latex", Value(anchmath_expression())}, {"size", Value(12.0)}});
    constexpr int kCalls = 1000;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        auto svg = s.execute("math.svg", params);
        if (!svg) {
            std::fprintf(stderr, "math.svg failed: %s\n", svg.error().text().c_str());
            return false;
        }
    }
    // A mean over all calls, so a slow first call is spread across the thousand.
    const double each = anchmath_ms(start, Clock::now()) / kCalls;
    std::printf("%-36s %10.3f  %s\n", "math.svg, 200 chars (ms per call)", each, each <= 1.0 ? "met" : "missed");
    return true;
}

bool bench_qr(velmora_engine::Session& s) {
    std::string payload;
    // Adds one letter per pass and wraps after "z", which gives exactly 2000 bytes, the same on
    // each run.
    for (int i = 0; payload.size() < 2000; ++i) payload += static_cast<char>('a' + i % 26);
    const Value params(Object{{"type", Value("text")},
                              {"content", Value(payload)},
                              {"rect", Value(Array{Value(0.0), Value(0.0), Value(400.0), Value(400.0)})}});
    // The median of five runs, and the encoding alone for comparison.
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        auto made = s.execute("object.qrCode", params);
        // The time is taken before the result is checked, so error handling stays out of it.
        runs.push_back(anchmath_ms(start, Clock::now()));
        if (!made) {
            std::fprintf(stderr, "object.qrCode failed: %s\n", made.error().text().c_str());
            return false;
        }
    }
    // Sorting puts the median of the five at index 2; another number of runs needs another index.
    // One slow run therefore does not decide the result.
    std::ranges::sort(runs);
    const double ours = runs[2];
    const auto encode_start = Clock::now();
    (void)velmora_geom::qr::qr_path(payload, {0, 0, 400, 400});
    const double encode = anchmath_ms(encode_start, Clock::now());
    std::printf("%-36s %10.3f\n", "qr_path alone (ms)", encode);
    std::printf("%-36s %10.3f  %s\n", "object.qrCode, 2000 bytes (ms)", ours, ours <= 5.0 ? "met" : "missed");
    const std::string file = "/tmp/velmora_qr_bench_payload.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it below.
    std::ofstream(file, std::ios::binary) << payload;
    const auto peer_start = Clock::now();
    const int rc = std::system(("qrencode -l M -o /dev/null < " + file).c_str());
    const double peer = anchmath_ms(peer_start, Clock::now());
    // Removed before the exit code is looked at, so the file goes away on both paths.
    std::remove(file.c_str());
    // Any non-zero result, from a missing tool or a failed run, is reported as absent and does not
    // fail the benchmark; the comparison is simply left out.
    if (rc != 0) {
        std::printf("%-36s %10s\n", "qrencode -l M (ms)", "absent");
        return true;
    }
    std::printf("%-36s %10.3f\n", "qrencode -l M (ms)", peer);
    // The goal compares the median with one run of the peer: 4 ms against 2.5 ms is a ratio of 1.6
    // and is met.
    std::printf("%-36s %10.3f  %s\n", "ratio ours / qrencode", ours / peer, ours <= 2 * peer ? "met" : "missed");
    return true;
}

// Prepares the story and the items directly on the document, outside any timing, so that only the
// insert command is measured.
bool bench_anchored() {
    velmora_engine::Document doc = *velmora_engine::Document::make(velmora_doc::build::NewDocument{});
    const auto layer = doc.layers->front().id;
    std::string text;
    while (text.size() < 1'000'000) text += "The quick brown fox jumps over the lazy dog again and again.\n";
    velmora_doc::story::ParaFormat format;
    format.style = doc.styles->default_paragraph;
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 300, 700}, layer, text, format);
    if (!made) {
        std::fprintf(stderr, "cannot make the story: %s\n", made.error().text().c_str());
        return false;
    }
    Array ids;
    // Lays the items out in ten rows of ten. Item 37 gets x 460 and y 100; with sides of 12 and
    // steps of 20 they do not overlap.
    for (int i = 0; i < 100; ++i) {
        const double x = 320 + (i % 10) * 20;
        const double y = 40 + (i / 10) * 20;
        auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({x, y, x + 12, y + 12}));
        // The id is copied first because the item is moved from on the next line.
        const auto id = item->id;
        (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*item), std::nullopt);
        ids.push_back(Value(id));
    }
    velmora_engine::Session s = velmora_engine::new_session();
    s.add_document(velmora_engine::DocState(std::move(doc)));
    // Read after the document is in the session and before the command, so the difference taken
    // later counts only what the command adds.
    const auto undo_before = s.active_doc()->history->undo.size();
    // The position lies about halfway into the story, so there is text on both sides of the
    // insertion point.
    const Value params(Object{{"ids", Value(std::move(ids))},
                              {"story", Value(made->second)},
                              {"pos", Value(std::uint64_t{500'000})}});
    const auto start = Clock::now();
    auto inserted = s.execute("anchored.insert", params);
    const double took = anchmath_ms(start, Clock::now());
    if (!inserted) {
        std::fprintf(stderr, "anchored.insert failed: %s\n", inserted.error().text().c_str());
        return false;
    }
    const auto entries = s.active_doc()->history->undo.size() - undo_before;
    std::printf("%-36s %10.3f  %s\n", "anchored.insert, 100 into 1 MB (ms)", took, took <= 50.0 ? "met" : "missed");
    std::printf("%-36s %10zu  %s\n", "undo entries added", entries, entries == 1 ? "met" : "missed");
    return true;
}

}  // namespace

int main() {
    velmora_engine::Session s = anchmath_session();
    std::printf("%-36s %10s\n", "measure", "value");
    // The first failure skips the remaining measurements and gives exit code 1; missed goals alone
    // leave it at 0.
    if (!bench_math(s) || !bench_qr(s) || !bench_anchored()) return 1;
    return 0;
}
