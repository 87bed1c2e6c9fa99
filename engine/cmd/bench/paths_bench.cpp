// The path operations at size, each run as its command:
//   - "object.pathfinder" add and subtract of two wavy outlines of 5,000
//     curved segments each (goal: under 100 ms);
//   - "type.createOutlines" of a frame holding 10,000 glyphs (goal: under 1 s,
//     composition included);
//   - "object.clippingPath" on a 10,000 × 10,000 pixel PNG of a disc: the time
//     and the peak memory the command adds (the whole image is decoded, then
//     sampled at most 400 cells a side).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

#include "base/json/value.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "images/images.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_geom::Point;
using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;

// When the document cannot be made, the session comes back without one.
velmora_engine::Session session_with_page() {
    auto made = velmora_engine::Document::make(velmora_doc::build::NewDocument{.title = "Paths"});
    velmora_engine::Session s = velmora_engine::new_session();
    if (made) s.add_document(velmora_engine::DocState(std::move(*made)));
    return s;
}

// What the callable returns is dropped, so callers store the result in a variable captured by
// reference.
double millis_of(auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident size of the process in KiB, and a way to start a new peak.
long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The search is held to position 0, so this tests how the line begins. The name with its
        // colon is 6 characters long; stol skips the blanks after it and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    // Reached when the status file cannot be read or has no such line.
    return -1;
}
// Writing 5 here makes Linux set the peak back to the current resident size. The temporary stream
// is closed at the end of the statement, so the reset is done before the next peak is read.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A closed wavy ring of n smooth anchors (n curved segments).
Value wavy_anchors(std::size_t n, Point centre, double radius) {
    Array anchors;
    const double step = 2 * std::numbers::pi / static_cast<double>(n);
    // The distance from the centre swings 13 times per turn by 5% either way: for a radius of 250,
    // between 237.5 and 262.5.
    auto at = [&](double a) {
        const double r = radius + 0.05 * radius * std::sin(13 * a);
        return centre + Point{r * std::cos(a), r * std::sin(a)};
    };
    auto xy = [](Point p) { return Value(Array{Value(p.x), Value(p.y)}); };
    // The angle stops one step short of the full turn, so the first anchor is not repeated; the
    // caller closes the ring with "closed".
    for (std::size_t i = 0; i < n; ++i) {
        const double a = step * static_cast<double>(i);
        const Point p = at(a);
        // The difference of two points 2e-6 radians apart, divided by that distance, is the
        // derivative by angle. A cubic curve spanning one step needs handles of a third of the
        // step times that derivative. With 5,000 anchors a third of a step is about 0.00042, so at
        // radius 250 the handles are about 0.105 long.
        const Point tangent = (at(a + 1e-6) - at(a - 1e-6)) / 2e-6 * (step / 3);
        anchors.push_back(Value(Object{{"p", xy(p)}, {"in", xy(p - tangent)}, {"out", xy(p + tangent)}}));
    }
    return Value(std::move(anchors));
}

// A failed command gives 0. A successful result must hold "id", since the value found is
// dereferenced unchecked.
std::uint64_t made_id(const velmora_engine::cmd::Result& r) { return r ? r->find("id")->as_u64() : 0; }

// The two rings have the same shape, with centres 25 and 10 units apart, so their outlines cross
// and the operation has real intersections to find. Creating them is not timed.
void bench_pathfinder(const char* op, const char* label) {
    velmora_engine::Session s = session_with_page();
    const auto a = made_id(s.execute("path.create", Value(Object{{"anchors", wavy_anchors(5000, {300, 400}, 250)},
                                                                 {"closed", Value(true)}})));
    const auto b = made_id(s.execute("path.create", Value(Object{{"anchors", wavy_anchors(5000, {325, 410}, 250)},
                                                                 {"closed", Value(true)}})));
    const Value params(Object{{"op", Value(op)}, {"ids", Value(Array{Value(a), Value(b)})}});
    velmora_engine::cmd::Result r;
    const double ms = millis_of([&] { r = s.execute("object.pathfinder", params); });
    std::size_t anchors = 0;
    if (r) {
        // The result is looked up in the document by its id, and the anchors of all its subpaths
        // are added up; a failed command leaves the count at 0.
        for (const SubPath& sp : s.active_doc()->doc->item(made_id(r))->path.subpaths) anchors += sp.anchors.size();
    }
    std::printf("%-44s %10.1f %12zu %8s\n", label, ms, anchors, r && ms < 100 ? "met" : "missed");
}

void bench_outlines() {
    velmora_engine::Session s = session_with_page();
    std::string text;
    const std::string word = "Outlines ";
    while (text.size() < 10'000) text += word;
    // The loop above adds 9 bytes at a time and ends at 10,008, so the text is cut back to exactly
    // 10,000: 1,111 whole words and one letter.
    text.resize(10'000);
    const auto made = s.execute("frame.create", Value(Object{{"rect", Value(Array{Value(0.0), Value(0.0), Value(3000.0), Value(4000.0)})},
                                                             {"content", Value("text")},
                                                             {"text", Value(text)},
                                                             {"caret", Value(false)}}));
    const auto frame = made_id(made);
    velmora_engine::cmd::Result r;
    const double ms = millis_of([&] { r = s.execute("type.createOutlines", Value(Object{{"ids", Value(Array{Value(frame)})}})); });
    std::printf("%-44s %10.1f %12zu %8s\n", "type.createOutlines, 10,000 characters", ms,
                r ? r->find("ids")->as_array().size() : 0, r && ms < 1000 ? "met" : "missed");
}

void bench_clipping_path() {
    constexpr std::uint32_t kSide = 10'000;
    // The image is produced row by row: the callback gets the row number and fills four bytes for
    // each pixel.
    const std::vector<std::uint8_t> png = velmora_images::encode_png(kSide, kSide, [](std::uint32_t y, std::uint8_t* out) {
        // Adding a half measures from the pixel's centre, so rows 0 and 9,999 lie at -4999.5 and
        // 4999.5 and the disc is symmetric.
        const double dy = y + 0.5 - kSide / 2.0;
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const double dx = x + 0.5 - kSide / 2.0;
            // Comparing squares saves a root for each of the 100 million pixels. The radius of
            // 4,000 leaves a clear margin of 1,000 pixels on each side.
            const bool inside = dx * dx + dy * dy < 4000.0 * 4000.0;
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = 0;
            // Every pixel is black, so the disc shows in the alpha channel alone.
            out[4 * x + 3] = inside ? 255 : 0;
        }
    });
    velmora_engine::Session s = session_with_page();
    const auto frame = made_id(s.execute("frame.create", Value(Object{{"rect", Value(Array{Value(0.0), Value(0.0), Value(500.0), Value(500.0)})}})));
    (void)s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> velmora_engine::cmd::Result {
        const auto asset = doc.take_id();
        // The bytes are copied, not moved, because the size of the PNG is still printed at the
        // end.
        doc.assets.insert_or_assign(asset, base::Shared<velmora_doc::Asset>(velmora_doc::Asset{
                                               .id = asset, .name = "disc.png", .mime = "image/png",
                                               .bytes = velmora_doc::Bytes(std::vector<std::uint8_t>(png))}));
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset;
        graphic.size = {500.0, 500.0};
        doc.item_mut(frame)->content = graphic;
        return Value();
    });
    // Encoding the PNG and filling the session have raised the peak already. Without a reset just
    // before the command, that earlier peak could hide what the command adds.
    reset_peak();
    const long before = peak_kib();
    velmora_engine::cmd::Result r;
    const double ms = millis_of([&] { r = s.execute("object.clippingPath", Value(Object{{"ids", Value(Array{Value(frame)})}})); });
    const long after = peak_kib();
    std::printf("%-44s %10.1f %12s %8s\n", "object.clippingPath, 10,000 x 10,000 px", ms, r ? "traced" : "failed", "-");
    // Both readings are in KiB: 300,000 before and 402,400 after print as 100.0.
    std::printf("%-44s %10.1f\n", "  peak memory added (MiB)", static_cast<double>(after - before) / 1024.0);
    std::printf("%-44s %10zu\n", "  PNG size (KiB)", png.size() / 1024);
}

}  // namespace

int main() {
    std::printf("%-44s %10s %12s %8s\n", "measure", "ms", "result", "goal");
    bench_pathfinder("add", "object.pathfinder add, 2 x 5,000 segments");
    bench_pathfinder("subtract", "object.pathfinder subtract, 2 x 5,000 segments");
    bench_outlines();
    bench_clipping_path();
    return 0;
}
