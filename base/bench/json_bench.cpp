// Parses and pretty-writes a generated 50 MB document-like JSON text and prints
// throughput and the memory the value tree takes.
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "base/json/text.hpp"

namespace {

using namespace base::json;

// Something shaped like a document: spreads of items with transforms, paths,
// fills and text runs.
Value make_item(std::mt19937& rng, std::uint64_t id) {
    std::uniform_real_distribution<double> coord(0, 600);
    Array anchors;
    for (int i = 0; i < 4; ++i) anchors.push_back(Value(Array{Value(coord(rng)), Value(coord(rng))}));
    Object path{{"anchors", Value(std::move(anchors))}, {"closed", Value(true)}};
    Object item{
        {"id", Value(id)},
        {"name", Value("Rectangle " + std::to_string(id))},
        {"xf", Value(Array{Value(1.0), Value(0.0), Value(0.0), Value(1.0), Value(coord(rng)), Value(coord(rng))})},
        {"path", Value(Object{{"subpaths", Value(Array{Value(std::move(path))})}})},
        {"fill", Value(Object{{"color", Value("[Black]")}, {"tint", Value(0.30000001192092896)}})},
        {"stroke", Value(Object{{"weight", Value(1.0)}, {"color", Value("[None]")}, {"align", Value("center")}})},
        {"opacity", Value(1.0)},
        {"locked", Value(false)},
    };
    return Value(std::move(item));
}

std::string make_text(std::size_t target_bytes) {
    std::mt19937 rng(7);
    Array spreads;
    std::uint64_t id = 1;
    std::size_t estimate = 0;
    while (estimate < target_bytes) {
        Array items;
        for (int i = 0; i < 50; ++i) items.push_back(make_item(rng, id++));
        spreads.push_back(Value(Object{{"id", Value(id++)}, {"items", Value(std::move(items))}}));
        estimate += 50 * 760;  // rough size of one pretty item
    }
    return *to_pretty(Value(Object{{"spreads", Value(std::move(spreads))}, {"title", Value("Benchmark")}}));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::string text = make_text(50u << 20);
    const double mb = static_cast<double>(text.size()) / 1e6;

    const std::size_t heap_before = mallinfo2().uordblks;
    auto start = std::chrono::steady_clock::now();
    auto value = parse(text);
    const double parse_s = seconds_since(start);
    const std::size_t tree_bytes = mallinfo2().uordblks - heap_before;
    if (!value) {
        std::fprintf(stderr, "parse failed: %s\n", value.error().text().c_str());
        return 1;
    }

    start = std::chrono::steady_clock::now();
    auto pretty = to_pretty(*value);
    const double write_s = seconds_since(start);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-22s %12s\n", "measure", "value");
    std::printf("%-22s %12.1f\n", "text MB", mb);
    std::printf("%-22s %12.1f\n", "parse MB/s", mb / parse_s);
    std::printf("%-22s %12.1f\n", "write pretty MB/s", static_cast<double>(pretty->size()) / 1e6 / write_s);
    std::printf("%-22s %12.2f\n", "tree bytes / text", static_cast<double>(tree_bytes) / static_cast<double>(text.size()));
    std::printf("%-22s %12.1f\n", "peak RSS MB", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return pretty->size() == text.size() ? 0 : 1;
}
