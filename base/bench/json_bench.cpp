// Parses a generated 50 MB document-like JSON text with the value-tree parser and
// with RapidJSON's DOM parser (reading numbers at full precision) side by side, and prints both parse rates, their
// ratio, the memory each tree takes for each byte of text, and the pretty
// writer's rate.
//
// Tree memory is the growth of the heap's bytes in use across the parse
// (mallinfo2: small and mapped chunks, headers included), measured the same way
// for both; RapidJSON's pool also reports its own count of bytes handed out.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include <rapidjson/document.h>

#include "base/json/text.hpp"

namespace {

using namespace base::json;

constexpr int kRuns = 7;

std::string bench_words(std::mt19937& rng, std::size_t count) {
    static constexpr const char* words[] = {"the",   "layout", "of",     "a",      "spread",   "grid",
                                            "frame", "runs",   "across", "baseline", "Zürich", "kerning",
                                            "—",     "“quoted”", "text",  "column", "and",    "page"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out.push_back(' ');
        out += words[pick(rng)];
        if (i % 23 == 22) out += ".\n";
    }
    return out;
}

// Something shaped like a document: spreads of items with ids, bounds,
// transforms, paths, fills, strokes and, in every fifth item, a text frame's
// story.
Value make_item(std::mt19937& rng, std::uint64_t id) {
    // Positions typed or snapped in the layout have a few decimals; transforms
    // that went through a rotation carry every digit.
    std::uniform_real_distribution<double> any(0, 600);
    auto coord = [&](std::mt19937& r) { return std::round(any(r) * 1000) / 1000; };
    Array anchors;
    for (int i = 0; i < 4; ++i) anchors.push_back(Value(Array{Value(coord(rng)), Value(coord(rng))}));
    Object path{{"anchors", Value(std::move(anchors))}, {"closed", Value(true)}};
    const double x = coord(rng), y = coord(rng);
    Object item{
        {"id", Value(id)},
        {"name", Value("Rectangle " + std::to_string(id))},
        {"bounds", Value(Array{Value(x), Value(y), Value(x + 120.5), Value(y + 72.25)})},
        {"xf", Value(Array{Value(1.0), Value(0.0), Value(0.0), Value(1.0), Value(any(rng)), Value(any(rng))})},
        {"path", Value(Object{{"subpaths", Value(Array{Value(std::move(path))})}})},
        {"fill", Value(Object{{"color", Value("[Black]")}, {"tint", Value(0.30000001192092896)}})},
        {"stroke", Value(Object{{"weight", Value(1.0)}, {"color", Value("[None]")}, {"align", Value("center")}})},
        {"opacity", Value(1.0)},
        {"locked", Value(false)},
        {"layer", Value(static_cast<std::uint64_t>(id % 3))},
    };
    if (id % 5 == 0) {
        item.insert_or_assign("story", Value(Object{{"text", Value(bench_words(rng, 60))},
                                                    {"style", Value("Body Text")},
                                                    {"size", Value(10.5)}}));
    }
    return Value(std::move(item));
}

// The document's text in the given style, grown spread by spread to about
// `target_bytes`.
std::string make_text(std::size_t target_bytes, Style style) {
    std::mt19937 rng(7);
    Array spreads;
    std::uint64_t id = 1;
    std::size_t size = 0;
    while (size < target_bytes) {
        Array items;
        for (int i = 0; i < 50; ++i) items.push_back(make_item(rng, id++));
        Value spread(Object{{"id", Value(id++)}, {"items", Value(std::move(items))}});
        const std::string alone = *(style == Style::Pretty ? to_pretty(spread) : to_compact(spread));
        // Nested two levels down, every line of a pretty spread is indented four more spaces.
        size += alone.size() + (style == Style::Pretty ? 4 * static_cast<std::size_t>(std::ranges::count(alone, '\n')) : 0);
        spreads.push_back(std::move(spread));
    }
    Value document(Object{{"spreads", Value(std::move(spreads))}, {"title", Value("Benchmark")}});
    return *(style == Style::Pretty ? to_pretty(document) : to_compact(document));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This thread's CPU time: on a loaded machine it leaves out the time the
// thread waited for a core.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::size_t heap_in_use() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Measure {
    double best_s = 1e9;
    double best_cpu_s = 1e9;
    std::size_t tree_bytes = 0;
};

// Parses `text` with both parsers and prints the comparison; false when either fails.
bool compare(const char* label, const std::string& text) {
    const double mb = static_cast<double>(text.size()) / 1e6;

    // The best of several runs each, taken in turns so that both see the same
    // load on the machine; our tree of the last run is kept to be written.
    Measure ours;
    Measure theirs;
    std::size_t pool_bytes = 0;
    std::optional<std::expected<Value, Error>> kept;
    for (int run = 0; run < kRuns; ++run) {
        kept.reset();
        std::size_t before = heap_in_use();
        auto start = std::chrono::steady_clock::now();
        double cpu_start = thread_cpu_seconds();
        kept.emplace(parse(text));
        ours.best_s = std::min(ours.best_s, seconds_since(start));
        ours.best_cpu_s = std::min(ours.best_cpu_s, thread_cpu_seconds() - cpu_start);
        ours.tree_bytes = heap_in_use() - before;
        if (!*kept) {
            std::fprintf(stderr, "parse failed: %s\n", kept->error().text().c_str());
            return false;
        }

        before = heap_in_use();
        start = std::chrono::steady_clock::now();
        cpu_start = thread_cpu_seconds();
        // Full precision, as the value tree reads every number (correctly rounded).
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
        theirs.best_s = std::min(theirs.best_s, seconds_since(start));
        theirs.best_cpu_s = std::min(theirs.best_cpu_s, thread_cpu_seconds() - cpu_start);
        theirs.tree_bytes = heap_in_use() - before;
        pool_bytes = doc.GetAllocator().Size();
        if (doc.HasParseError()) {
            std::fprintf(stderr, "RapidJSON parse failed at %zu\n", doc.GetErrorOffset());
            return false;
        }
    }

    const bool pretty_text = text.find('\n') != std::string::npos;
    const auto start = std::chrono::steady_clock::now();
    auto written = pretty_text ? to_pretty(**kept) : to_compact(**kept);
    const double write_s = seconds_since(start);

    const double ours_rate = mb / ours.best_s;
    const double theirs_rate = mb / theirs.best_s;
    const auto per_text = [&](std::size_t bytes) { return static_cast<double>(bytes) / static_cast<double>(text.size()); };
    std::printf("%-34s %12s\n", label, "value");
    std::printf("%-34s %12.1f\n", "text MB", mb);
    std::printf("%-34s %12.1f\n", "parse MB/s (value tree)", ours_rate);
    std::printf("%-34s %12.1f\n", "parse MB/s (RapidJSON DOM)", theirs_rate);
    std::printf("%-34s %12.2f\n", "parse rate, ours / RapidJSON", ours_rate / theirs_rate);
    std::printf("%-34s %12.2f\n", "same by thread CPU time", theirs.best_cpu_s / ours.best_cpu_s);
    std::printf("%-34s %12.3f\n", "tree bytes / text (value tree)", per_text(ours.tree_bytes));
    std::printf("%-34s %12.3f\n", "tree bytes / text (RapidJSON)", per_text(theirs.tree_bytes));
    std::printf("%-34s %12.2f\n", "RapidJSON pool Size() / text", per_text(pool_bytes));
    std::printf("%-34s %12.1f\n", pretty_text ? "write pretty MB/s" : "write compact MB/s",
                static_cast<double>(written->size()) / 1e6 / write_s);
    if (*written != text) {
        std::fprintf(stderr, "the written text differs from the parsed one\n");
        return false;
    }
    return true;
}

}  // namespace

int main() {
    // Freed memory stays with the heap for the next run rather than going back
    // to the system, so that neither parser's runs fault in pages the other's
    // freed (which parser gains from that would depend on which allocates
    // from the heap's top rather than from mapped blocks).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The native file stores the document pretty-printed; the compact form of the
    // same kind of document is the denser case for the tree's memory.
    bool ok = compare("pretty document", make_text(50'000'000, Style::Pretty));
    ok = compare("compact document", make_text(50'000'000, Style::Compact)) && ok;

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-34s %12.1f\n", "peak RSS MB", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return ok ? 0 : 1;
}
