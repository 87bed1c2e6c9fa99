// The program's own `new` and `delete`, as the shipped program has them: this
// test is built without the sanitizers (which keep their own), so that every
// form of `new` and `delete` it calls is the one `base/slab_heap.cpp` defines.
#include "base/heap.hpp"
#include "base/slab_heap.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#error "this test checks the program's own new and delete: it is built without the sanitizers"
#endif

namespace {

using base::HeapScope;
using base::SlabHeap;

SlabHeap& own_heap() {
    static SlabHeap heap;
    return heap;
}

bool aligned_to(const void* block, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

// Each form of `new` inside a scope and outside it: where its block comes
// from, and that the matching `delete` takes it back from there.
TEST(ScopedNew, EveryFormTakesFromTheScopesHeapOrFromMalloc) {
    struct Case {
        const char* form;
        void* (*make)();
        void (*free)(void*);
        bool in_heap;  // inside a scope
        std::size_t alignment;
    };
    const Case cases[] = {
        {"new", [] { return ::operator new(40); }, [](void* b) { ::operator delete(b); }, true, 16},
        {"new[]", [] { return ::operator new[](300); }, [](void* b) { ::operator delete[](b); }, true, 16},
        {"new, sized delete", [] { return ::operator new(72); }, [](void* b) { ::operator delete(b, 72); }, true, 16},
        {"new[], sized delete", [] { return ::operator new[](72); }, [](void* b) { ::operator delete[](b, 72); }, true,
         16},
        {"new(nothrow)", [] { return ::operator new(24, std::nothrow); },
         [](void* b) { ::operator delete(b, std::nothrow); }, true, 16},
        {"new[](nothrow)", [] { return ::operator new[](24, std::nothrow); },
         [](void* b) { ::operator delete[](b, std::nothrow); }, true, 16},
        {"new of 0 bytes", [] { return ::operator new(0); }, [](void* b) { ::operator delete(b); }, true, 16},
        {"new of the largest block", [] { return ::operator new(SlabHeap::kLargestBlock); },
         [](void* b) { ::operator delete(b); }, true, 16},
        {"new over the largest block", [] { return ::operator new(SlabHeap::kLargestBlock + 1); },
         [](void* b) { ::operator delete(b); }, false, 16},
        {"new aligned to 16", [] { return ::operator new(48, std::align_val_t{16}); },
         [](void* b) { ::operator delete(b, std::align_val_t{16}); }, true, 16},
        {"new aligned to 64", [] { return ::operator new(48, std::align_val_t{64}); },
         [](void* b) { ::operator delete(b, std::align_val_t{64}); }, false, 64},
        {"new[] aligned to 256, sized delete", [] { return ::operator new[](500, std::align_val_t{256}); },
         [](void* b) { ::operator delete[](b, 500, std::align_val_t{256}); }, false, 256},
        {"new aligned to 128, nothrow", [] { return ::operator new(10, std::align_val_t{128}, std::nothrow); },
         [](void* b) { ::operator delete(b, std::align_val_t{128}, std::nothrow); }, false, 128},
        {"new[] aligned to 16, nothrow", [] { return ::operator new[](10, std::align_val_t{16}, std::nothrow); },
         [](void* b) { ::operator delete[](b, std::align_val_t{16}, std::nothrow); }, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        void* outside = c.make();
        void* inside = nullptr;
        const std::size_t slabs_before = SlabHeap::slabs_in_use();
        {
            const HeapScope scope(&own_heap());
            inside = c.make();
        }
        ASSERT_NE(outside, nullptr);
        ASSERT_NE(inside, nullptr);
        EXPECT_FALSE(SlabHeap::holds(outside));
        EXPECT_EQ(SlabHeap::holds(inside), c.in_heap);
        EXPECT_TRUE(aligned_to(outside, c.alignment));
        EXPECT_TRUE(aligned_to(inside, c.alignment));
        c.free(outside);
        c.free(inside);
        // The heap's block went back to it: the slab it opened is empty again.
        EXPECT_EQ(SlabHeap::slabs_in_use(), slabs_before);
    }
}

// The standard containers allocate through `new`: what they make inside a
// scope lives in the heap, keeps its contents, and is freed anywhere.
TEST(ScopedNew, ContainersMadeInAScopeLiveInItsHeapAndGoAnywhere) {
    const std::size_t slabs_before = SlabHeap::slabs_in_use();
    std::vector<std::unique_ptr<std::string>> texts;
    std::shared_ptr<std::vector<int>> numbers;
    {
        const HeapScope scope(&own_heap());
        for (int i = 0; i < 1000; ++i) texts.push_back(std::make_unique<std::string>(40 + i % 60, 'a' + i % 26));
        numbers = std::make_shared<std::vector<int>>(2000, 7);
    }
    EXPECT_TRUE(SlabHeap::holds(texts.data()));
    EXPECT_TRUE(SlabHeap::holds(texts.front()->data()));
    EXPECT_TRUE(SlabHeap::holds(numbers->data()));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(*texts[static_cast<std::size_t>(i)], std::string(40 + i % 60, 'a' + i % 26)) << i;
    // Grown outside the scope, a vector's new room comes from malloc and the old goes back to the heap.
    numbers->resize(100000, 9);
    EXPECT_FALSE(SlabHeap::holds(numbers->data()));
    EXPECT_EQ((*numbers)[1999], 7);
    EXPECT_EQ((*numbers)[2000], 9);
    // Freed on another thread, in a scope of none.
    std::thread([&] {
        const HeapScope malloc_here(nullptr);
        texts.clear();
        texts.shrink_to_fit();
        numbers.reset();
    }).join();
    EXPECT_EQ(SlabHeap::slabs_in_use(), slabs_before);
}

// A scope is its thread's alone: threads started inside it take from malloc
// unless they open their own, and blocks made on one thread are freed on
// others while all of them allocate.
TEST(ScopedNew, ScopesAreEachThreadsOwnAndBlocksCrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kBlocks = 5000;
    const std::size_t slabs_before = SlabHeap::slabs_in_use();
    std::vector<std::vector<int*>> made(kThreads);
    bool started_inside_took_malloc = false;
    {
        const HeapScope scope(&own_heap());
        std::thread([&] {
            int* block = new int(1);
            started_inside_took_malloc = !SlabHeap::holds(block);
            delete block;
        }).join();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                const bool scoped = t % 2 == 0;
                std::optional<HeapScope> own;
                if (scoped) own.emplace(&own_heap());
                for (int i = 0; i < kBlocks; ++i) {
                    int* block = new int[1 + static_cast<std::size_t>(i % 200)];
                    block[0] = t * kBlocks + i;
                    if (SlabHeap::holds(block) != scoped) {
                        ADD_FAILURE() << "thread " << t << " block " << i << " taken from the wrong heap";
                        delete[] block;
                        return;
                    }
                    made[static_cast<std::size_t>(t)].push_back(block);
                }
            });
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_TRUE(started_inside_took_malloc);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const HeapScope scope(&own_heap());
            const auto& theirs = made[static_cast<std::size_t>((t + 1) % kThreads)];
            for (std::size_t i = 0; i < theirs.size(); ++i) {
                auto more = std::make_unique<char[]>(64);
                if (theirs[i][0] != ((t + 1) % kThreads) * kBlocks + static_cast<int>(i))
                    ADD_FAILURE() << "block " << i << " of thread " << (t + 1) % kThreads << " lost its contents";
                delete[] theirs[i];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(SlabHeap::slabs_in_use(), slabs_before);
}

// Out of memory: the throwing forms call the new handler, then throw; the
// nothrow forms give null; inside a scope as outside.
TEST(ScopedNew, AnAllocationThatCannotBeMadeThrowsOrGivesNull) {
    static int handler_calls = 0;
    constexpr std::size_t kTooLarge = ~std::size_t{0} / 2;
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "in a scope" : "outside scopes");
        std::optional<HeapScope> scope;
        if (scoped) scope.emplace(&own_heap());
        handler_calls = 0;
        const std::new_handler before = std::set_new_handler([] {
            if (++handler_calls == 2) std::set_new_handler(nullptr);
        });
        EXPECT_THROW((void)::operator new(kTooLarge), std::bad_alloc);
        EXPECT_EQ(handler_calls, 2);
        std::set_new_handler(nullptr);
        EXPECT_THROW((void)::operator new[](kTooLarge, std::align_val_t{64}), std::bad_alloc);
        EXPECT_EQ(::operator new(kTooLarge, std::nothrow), nullptr);
        EXPECT_EQ(::operator new[](kTooLarge, std::align_val_t{32}, std::nothrow), nullptr);
        std::set_new_handler(before);
    }
}

// The pages of [from, to) that are resident, at most 512 (read without
// allocating: a block taken above the freed ones would keep them off the top).
std::size_t resident_pages(std::uintptr_t from, std::uintptr_t to) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    from &= ~(page - 1);
    std::array<unsigned char, 512> in{};
    const std::uintptr_t length = std::min<std::uintptr_t>(to - from, in.size() * page);
    if (mincore(reinterpret_cast<void*>(from), length, in.data()) != 0) return 0;
    const auto pages = static_cast<std::ptrdiff_t>((length + page - 1) / page);
    return static_cast<std::size_t>(std::count_if(in.begin(), in.begin() + pages, [](unsigned char v) { return (v & 1) != 0; }));
}

// Pieces of 8 KB taken from the calling thread's heap one after another and
// written, with the span they lie in; fewer when the heap gives none.
struct Pieces {
    static constexpr std::size_t kPiece = std::size_t{8} << 10;
    std::vector<char*> taken;
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;

    explicit Pieces(std::size_t count) {
        taken.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto* piece = static_cast<char*>(std::malloc(kPiece));
            if (piece == nullptr) return;
            std::memset(piece, 1, kPiece);
            taken.push_back(piece);
        }
        from = reinterpret_cast<std::uintptr_t>(*std::min_element(taken.begin(), taken.end()));
        to = reinterpret_cast<std::uintptr_t>(*std::max_element(taken.begin(), taken.end())) + kPiece;
    }
    [[nodiscard]] std::size_t resident() const { return resident_pages(from, to); }
    // Freed from the last taken on, each too small to trim the heap.
    void free_all() {
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) std::free(*it);
        taken.clear();
    }
};

// (glibc keeps its pad at the top, 128 KB unless set otherwise.)
constexpr std::size_t kTopPad = std::size_t{128} << 10;

// The thresholds the program sets with a document open.
void set_document_thresholds() {
    ASSERT_EQ(mallopt(M_TRIM_THRESHOLD, static_cast<int>(base::kTopKeptWithDocument)), 1);
    ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, static_cast<int>(base::kMappedApart)), 1);
}

// A thread that let go of its memory in pieces too small to trim its heap
// (under 64 KB each, and less in all than the threshold the program sets with
// a document open) keeps those pages at its heap's top; `trim_own_heap`
// gives them back but glibc's pad.
TEST(ScopedNew, TrimmingTheOwnHeapGivesBackWhatSmallFreesLeftAtItsTop) {
    ASSERT_NO_FATAL_FAILURE(set_document_thresholds());
    std::thread([] {
        constexpr std::size_t kPieces = 64;  // half a megabyte
        Pieces pieces(kPieces);
        ASSERT_EQ(pieces.taken.size(), kPieces);
        const std::size_t pages = pieces.resident();
        ASSERT_GE(pages, kPieces * Pieces::kPiece / 4096);
        pieces.free_all();
        EXPECT_GE(pieces.resident(), pages * 3 / 4) << "the small frees alone trimmed the top";
        base::trim_own_heap();
        EXPECT_LE(pieces.resident(), kTopPad / 4096 + 1);
    }).join();
}

// What another thread frees into the heap of a thread that trimmed it and
// ended, in pieces too small to trim it, stays at that heap's top (glibc's
// own trim does not reach it); `trim_heap` gives it back but glibc's pad.
TEST(ScopedNew, TrimmingTheHeapReachesTheTopsOfOtherThreadsHeaps) {
    ASSERT_NO_FATAL_FAILURE(set_document_thresholds());
    constexpr std::size_t kPieces = 96;  // three quarters of a megabyte
    std::optional<Pieces> pieces;
    std::thread([&] {
        base::trim_own_heap();  // its heap's trimmer, before the pieces
        pieces.emplace(kPieces);
    }).join();
    ASSERT_EQ(pieces->taken.size(), kPieces);
    const std::size_t pages = pieces->resident();
    ASSERT_GE(pages, kPieces * Pieces::kPiece / 4096);
    pieces->free_all();
    malloc_trim(0);
    EXPECT_GE(pieces->resident(), pages * 3 / 4) << "the frees or glibc's own trim gave the top back";
    base::trim_heap();
    EXPECT_LE(pieces->resident(), kTopPad / 4096 + 1);
}

}  // namespace
