// Items by id on a spread of 10,000 items: lookup, insertion and removal on a
// snapshot copy (as every edit makes one), a copy-on-write edit 16 groups
// deep, and the heap each edited snapshot adds while the original is kept.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "doc/document/document.hpp"
#include "geom/shapes.hpp"

namespace {
std::atomic<long long> live_bytes{0};
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    live_bytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    live_bytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace velmora_doc;
using Clock = std::chrono::steady_clock;

item::Item box(ids::ItemId id) {
    return item::Item::make(id, 1, item::Shape::Rectangle, velmora_geom::shapes::rectangle({0, 0, 10, 10})).value();
}

// 10,000 top-level items; the last one holds a chain of 16 nested groups
// whose innermost member is item 1,000,000.
Document spread_of_items() {
    Document doc = Document::make(build::NewDocument{}).value();
    for (ids::ItemId id = 100; id < 100 + 9'999; ++id) {
        (void)doc.insert_item(edit::SpreadRef::doc(0), box(id), std::nullopt);
    }
    item::Item chain = box(1'000'000);
    for (ids::ItemId id = 1'000'001; id <= 1'000'016; ++id) {
        item::Item group = box(id);
        group.shape = item::Shape::Group;
        (void)group.set_group({base::Shared<item::Item>(std::move(chain))});
        chain = std::move(group);
    }
    (void)doc.insert_item(edit::SpreadRef::doc(0), std::move(chain), std::nullopt);
    doc.next_id = 1'000'016;
    return doc;
}

template <class Fn>
void row(const char* name, int rounds, Fn&& fn) {
    const auto start = Clock::now();
    long long bytes = 0;
    for (int i = 0; i < rounds; ++i) bytes += fn();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
    std::printf("%-46s %12.2f %14.1f\n", name, us, static_cast<double>(bytes) / rounds / 1024.0);
}

}  // namespace

int main() {
    const Document doc = spread_of_items();
    std::printf("%-46s %12s %14s\n", "operation (10,000 items on one spread)", "time (us)", "kept (KiB)");
    row("find the last top-level item", 2'000, [&] { return doc.item(100 + 9'998) != nullptr ? 0LL : 1LL; });
    row("find the item 16 groups deep", 2'000, [&] { return doc.item(1'000'000) != nullptr ? 0LL : 1LL; });
    row("look up an id that is not there", 2'000, [&] { return doc.item(5) == nullptr ? 0LL : 1LL; });
    // Each edit below works on a copy of the document, which is kept while the
    // original lives on: the heap it adds is what an undo step costs.
    row("insert in the middle (snapshot kept)", 500, [&] {
        const long long before = live_bytes;
        Document copy = doc;
        (void)copy.insert_item(edit::SpreadRef::doc(0), box(2'000'000), 5'000);
        return live_bytes - before;
    });
    row("remove from the middle (snapshot kept)", 500, [&] {
        const long long before = live_bytes;
        Document copy = doc;
        (void)copy.remove_item(5'100);
        return live_bytes - before;
    });
    row("edit the item 16 groups deep (snapshot kept)", 500, [&] {
        const long long before = live_bytes;
        Document copy = doc;
        copy.item_mut(1'000'000)->name = "edited";
        return live_bytes - before;
    });
    row("copy the document", 2'000, [&] {
        const long long before = live_bytes;
        Document copy = doc;
        return live_bytes - before;
    });
    return 0;
}
