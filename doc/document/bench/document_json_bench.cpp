// Reading and writing a large "document.json": a synthetic document of
// 100,000 page items (text frames, graphic frames, rectangles and groups of
// three) on 200 spreads and 1,000 stories of 5 KB each, written as pretty
// text, parsed into a value tree and read back, with the peak of live heap
// memory in each step.
//
// Usage: document_json_bench [items] [stories]
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "base/json/text.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"

namespace {
// Both counters are atomic because allocations can come from several threads at once.
std::atomic<long long> live_bytes{0};
std::atomic<long long> peak_bytes{0};
}  // namespace

void* operator new(std::size_t n) {
    // malloc may return null for a size of zero, which the next line would take for a failure.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    // The usable size is counted, not n, because the plain delete gets only a pointer and has to
    // subtract the same amount.
    const long long now = live_bytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peak_bytes.load();
    // A failed exchange loads the current peak into the local variable, so the loop ends once this
    // value is stored or another thread has recorded one at least as high.
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    // The size has to be read before free, while the block is still valid.
    live_bytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace velmora_doc;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double mib(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Starts a step: the peak is measured from what is live now.
long long begin_step() {
    const long long now = live_bytes.load();
    // Lowering the peak to the live count makes the next step report its own peak; the caller
    // subtracts the returned value to leave out what was there before.
    peak_bytes = now;
    return now;
}

item::Item frame_at(ids::ItemId id, double x, double y) {
    // The path stays at the origin and the transform carries the position, so all frames have the
    // same 40 by 30 outline.
    item::Item it = item::Item::make(id, 1, item::Shape::Rectangle, velmora_geom::shapes::rectangle({0, 0, 40, 30}))
                        .value();
    it.xf = velmora_geom::Affine::translate({x, y});
    return it;
}

Document synthetic(std::size_t items, std::size_t stories) {
    build::NewDocument params;
    params.pages = 200;
    params.facing_pages = false;
    Document doc = Document::make(params).value();
    const std::size_t spreads = doc.spreads.size();
    const std::string paragraph(99, 'x');
    std::string text;
    // Each round adds 99 letters and a line break, so 50 rounds give 5,000 bytes. Removing the
    // last break leaves 4,999 and avoids an empty closing paragraph.
    for (int i = 0; i < 50; ++i) text += paragraph + "\n";
    text.pop_back();

    std::size_t made = 0;
    for (std::size_t s = 0; s < stories && made < items; ++s, ++made) {
        const double x = static_cast<double>(s % 10) * 50.0;
        (void)doc.add_text_frame(edit::SpreadRef::doc(s % spreads), {x, 0, x + 40, 30}, 1, text, {});
    }
    while (made < items) {
        const std::size_t spread = made % spreads;
        // Items go round the spreads, and each full round moves one place along a grid of 15
        // columns and 25 rows. With 200 spreads, item 3,400 falls in round 17, which is column 2
        // of row 1, so x is 80 and y is 30.
        const double x = static_cast<double>(made / spreads % 15) * 40.0;
        const double y = static_cast<double>(made / spreads / 15 % 25) * 30.0;
        item::Item it = frame_at(doc.take_id(), x, y);
        switch (made % 4) {
            case 0: it.fill = item::Fill::from_swatch("C=0 M=100 Y=0 K=0"); ++made; break;
            case 1:
                // The scale brings 1920 by 1080 down to 38.4 by 21.6, which fits the 40 by 30
                // frame.
                it.content = item::Graphic{.asset = 1, .size = {1920, 1080}, .xf = velmora_geom::Affine::scale(0.02)};
                ++made;
                break;
            case 2: it.stroke.make_mut().swatch = "[Black]"; ++made; break;
            default: {
                std::vector<base::Shared<item::Item>> members;
                for (int k = 0; k < 3; ++k) members.emplace_back(frame_at(doc.take_id(), k * 5.0, 0));
                it.shape = item::Shape::Group;
                (void)it.set_group(std::move(members));
                made += 4;
            }
        }
        (void)doc.insert_item(edit::SpreadRef::doc(spread), std::move(it), std::nullopt);
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    // strtoull gives 0 for text that is not a number, so such an argument asks for no items.
    const std::size_t items = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
    const std::size_t stories = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000;
    std::printf("%-34s %12s %12s\n", "step", "time (ms)", "peak (MiB)");

    const long long start_live = begin_step();
    auto t = Clock::now();
    Document doc = synthetic(items, stories);
    std::printf("%-34s %12.1f %12.1f\n", "build in memory", ms_since(t), mib(peak_bytes - start_live));

    long long base = begin_step();
    t = Clock::now();
    const std::string text = doc.to_pretty_json().value();
    std::printf("%-34s %12.1f %12.1f\n", "write pretty text", ms_since(t), mib(peak_bytes - base));

    base = begin_step();
    t = Clock::now();
    base::json::Value tree = base::json::parse(text).value();
    const double parse_ms = ms_since(t);
    std::printf("%-34s %12.1f %12.1f\n", "parse into a value tree", parse_ms, mib(peak_bytes - base));

    // The older base is kept for the combined row below, which thus sets the peak of this reading
    // step against the memory live before parsing, the value tree included.
    const long long tree_base = begin_step();
    t = Clock::now();
    Document read = Document::from_json(tree).value();
    const double read_ms = ms_since(t);
    std::printf("%-34s %12.1f %12.1f\n", "read the document from the tree", read_ms, mib(peak_bytes - tree_base));
    std::printf("%-34s %12.1f %12.1f\n", "read in all (parse + read)", parse_ms + read_ms, mib(peak_bytes - base));

    t = Clock::now();
    const bool ok = read.check().has_value();
    std::printf("%-34s %12.1f %12s\n", "check", ms_since(t), ok ? "passes" : "FAILS");

    std::printf("\ntext: %.1f MiB, %zu items, %zu stories, equal after the round trip: %s\n",
                mib(static_cast<long long>(text.size())), read.all_items().size(), read.stories.size(),
                read == doc ? "yes" : "NO");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, so one division by 1024 gives MiB.
    std::printf("process peak resident set: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    // The exit status is 0 only when the document read back passes its check and equals the one
    // built, so a script can rely on it.
    return ok && read == doc ? 0 : 1;
}
