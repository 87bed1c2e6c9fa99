#include "base/slab_heap.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "base/threads.hpp"

namespace {

using base::HeapScope;
using base::SlabHeap;

SlabHeap& test_heap() {
    static SlabHeap heap;
    return heap;
}

// Whether the page holding `at` is in memory.
bool resident(const void* at) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char in = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
    EXPECT_EQ(mincore(start, page, &in), 0);
    return (in & 1) != 0;
}

TEST(SlabHeap, BlocksOfEverySizeAreAlignedApartAndTheHeaps) {
    const std::vector<std::size_t> sizes{1, 15, 16, 17, 100, 255, 256, 257, 320, 321, 1000, 4096, 5000, 16384};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 3; ++round)
        for (const std::size_t size : sizes) {
            auto* block = static_cast<unsigned char*>(test_heap().allocate(size));
            ASSERT_NE(block, nullptr) << size;
            EXPECT_TRUE(SlabHeap::holds(block));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0U) << size;
            std::memset(block, static_cast<int>(blocks.size() & 0xff), size);
            blocks.emplace_back(block, size);
        }
    // Each block kept what was written in it: none overlaps another.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        for (std::size_t k = 0; k < size; ++k) ASSERT_EQ(block[k], i & 0xff) << "block " << i << " byte " << k;
    }
    for (const auto& [block, size] : blocks) SlabHeap::release(block);
    EXPECT_EQ(test_heap().allocate(SlabHeap::kLargestBlock + 1), nullptr);
    int on_stack = 0;
    EXPECT_FALSE(SlabHeap::holds(&on_stack));
    std::vector<int> from_malloc(4);
    EXPECT_FALSE(SlabHeap::holds(from_malloc.data()));
}

TEST(SlabHeap, AFreedBlockIsTakenAgainBeforeLaterOnes) {
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i) blocks.push_back(test_heap().allocate(48));
    // The lowest free blocks come first, whatever the order they were freed in.
    SlabHeap::release(blocks[150]);
    SlabHeap::release(blocks[3]);
    SlabHeap::release(blocks[70]);
    EXPECT_EQ(test_heap().allocate(48), blocks[3]);
    EXPECT_EQ(test_heap().allocate(48), blocks[70]);
    EXPECT_EQ(test_heap().allocate(48), blocks[150]);
    for (void* block : blocks) SlabHeap::release(block);
}

// Blocks freed in slabs all over the region (past the first few hundred,
// where each class's map of slabs with room goes on in a line of its own
// further on) are taken again lowest first, each by its own class: the
// classes' maps, laid side by side, keep apart.
TEST(SlabHeap, BlocksFreedAcrossTheRegionAreTakenAgainLowestFirstByTheirClass) {
    constexpr std::size_t kLarge = SlabHeap::kLargestBlock;  // 4 a slab
    constexpr std::size_t kSmaller = 12 << 10;               // 5 a slab
    constexpr std::size_t kSlabs = 600;                      // past the 512 slabs of a map's first line
    std::vector<void*> large, smaller;
    for (std::size_t i = 0; i < kSlabs * 4; ++i) {
        large.push_back(test_heap().allocate(kLarge));
        ASSERT_NE(large.back(), nullptr);
        if (i % 4 != 0) continue;
        smaller.push_back(test_heap().allocate(kSmaller));
        ASSERT_NE(smaller.back(), nullptr);
    }
    // A block of every 37th slab of each class, freed from the last on.
    const auto free_spread = [](const std::vector<void*>& blocks, std::size_t per_slab) {
        std::vector<void*> freed;
        for (std::size_t i = 0; i < blocks.size(); i += 37 * per_slab) freed.push_back(blocks[i]);
        for (auto it = freed.rbegin(); it != freed.rend(); ++it) SlabHeap::release(*it);
        return freed;
    };
    const std::vector<void*> freed_large = free_spread(large, 4);
    const std::vector<void*> freed_smaller = free_spread(smaller, 5);
    for (std::size_t i = 0; i < std::max(freed_large.size(), freed_smaller.size()); ++i) {
        if (i < freed_large.size()) {
            EXPECT_EQ(test_heap().allocate(kLarge), freed_large[i]) << i;
        }
        if (i < freed_smaller.size()) {
            EXPECT_EQ(test_heap().allocate(kSmaller), freed_smaller[i]) << i;
        }
    }
    // No room left in either class: each takes a slab of its own.
    void* const fresh_large = test_heap().allocate(kLarge);
    void* const fresh_smaller = test_heap().allocate(kSmaller);
    EXPECT_EQ(std::count(large.begin(), large.end(), fresh_large), 0);
    EXPECT_EQ(std::count(smaller.begin(), smaller.end(), fresh_smaller), 0);
    SlabHeap::release(fresh_large);
    SlabHeap::release(fresh_smaller);
    for (void* block : large) SlabHeap::release(block);
    for (void* block : smaller) SlabHeap::release(block);
    SlabHeap::give_back_empty();
}

// The pages of emptied slabs, and those of free blocks in slabs still in use,
// go back to the system; the blocks still in use keep their bytes.
TEST(SlabHeap, GivesBackThePagesNoBlockInUseLiesOn) {
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kCount = 3 * SlabHeap::kSlabBytes / kBlock;
    const std::size_t before = SlabHeap::slabs_in_use();
    std::vector<char*> blocks;
    for (std::size_t i = 0; i < kCount; ++i) {
        auto* block = static_cast<char*>(test_heap().allocate(kBlock));
        ASSERT_NE(block, nullptr);
        std::memset(block, 'a' + static_cast<int>(i % 26), kBlock);
        blocks.push_back(block);
    }
    EXPECT_GE(SlabHeap::slabs_in_use(), before + 3);
    // Every block but one in three freed: their pages go, the others' stay.
    for (std::size_t i = 0; i < kCount; ++i)
        if (i % 3 != 0) SlabHeap::release(blocks[i]);
    SlabHeap::give_back_empty();
    for (std::size_t i = 0; i < kCount; ++i) {
        if (i % 3 != 0) {
            EXPECT_FALSE(resident(blocks[i])) << i;
            continue;
        }
        EXPECT_TRUE(resident(blocks[i])) << i;
        EXPECT_EQ(blocks[i][0], 'a' + static_cast<int>(i % 26));
        EXPECT_EQ(blocks[i][kBlock - 1], 'a' + static_cast<int>(i % 26));
    }
    // A block taken again on a page given back is usable.
    auto* again = static_cast<char*>(test_heap().allocate(kBlock));
    ASSERT_NE(again, nullptr);
    std::memset(again, 'z', kBlock);
    EXPECT_EQ(again[kBlock - 1], 'z');
    SlabHeap::release(again);
    // Blocks freed after that are given back at the next time.
    SlabHeap::release(blocks[0]);
    SlabHeap::give_back_empty();
    EXPECT_FALSE(resident(blocks[0]));
    EXPECT_TRUE(resident(blocks[3]));
    for (std::size_t i = 3; i < kCount; i += 3) SlabHeap::release(blocks[i]);
    EXPECT_EQ(SlabHeap::slabs_in_use(), before);
    SlabHeap::give_back_empty();
    for (char* block : blocks) EXPECT_FALSE(resident(block));
}

// A thread that starts after others let go of their blocks (a pool's next
// worker) takes the room they left before a slab more: what they freed does
// not stay free beside its new slabs.
TEST(SlabHeap, AThreadTakesTheRoomOthersLeftBeforeASlabMore) {
    constexpr std::size_t kBlock = 1000;  // 64 a slab
    constexpr std::size_t kCount = 4 * 64;
    const std::size_t before = SlabHeap::slabs_in_use();
    std::vector<void*> blocks;
    std::thread([&] {
        for (std::size_t i = 0; i < kCount; ++i) blocks.push_back(test_heap().allocate(kBlock));
    }).join();
    ASSERT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 0);
    const std::size_t made = SlabHeap::slabs_in_use();
    EXPECT_GE(made, before + 4);
    std::vector<void*> freed;
    for (std::size_t i = 0; i < kCount; i += 2) {
        SlabHeap::release(blocks[i]);
        freed.push_back(blocks[i]);
    }
    std::vector<void*> taken;
    std::thread([&] {
        for (std::size_t i = 0; i < freed.size(); ++i) taken.push_back(test_heap().allocate(kBlock));
    }).join();
    EXPECT_EQ(SlabHeap::slabs_in_use(), made);
    std::vector<void*> sorted_freed = freed, sorted_taken = taken;
    std::ranges::sort(sorted_freed);
    std::ranges::sort(sorted_taken);
    EXPECT_EQ(sorted_taken, sorted_freed);
    for (void* block : taken) SlabHeap::release(block);
    for (std::size_t i = 1; i < kCount; i += 2) SlabHeap::release(blocks[i]);
    EXPECT_EQ(SlabHeap::slabs_in_use(), before);
}

// A heap made where the process may run on few cores (a laptop's) keeps one
// arena: a few blocks made on each of two threads lie in one slab, not in a
// slab for each thread. On more cores it keeps an arena for each eight.
TEST(SlabHeap, OnALaptopsCoresThreadsShareTheSlabsOfABlockSize) {
    SlabHeap* heap = nullptr;
    std::thread([&] {
        cpu_set_t all;
        CPU_ZERO(&all);
        ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        static SlabHeap on_one_core;
        heap = &on_one_core;
    }).join();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->arenas(), 1u);
    const unsigned cores = base::usable_cores();
    const unsigned per = SlabHeap::kCoresAnArena;
    EXPECT_EQ(test_heap().arenas(), std::clamp((cores + per - 1) / per, 1u, static_cast<unsigned>(SlabHeap::kArenas)));

    constexpr std::size_t kBlock = 2900;  // a size no other test here takes
    const std::size_t before = SlabHeap::slabs_in_use();
    std::vector<void*> blocks;
    for (int t = 0; t < 2; ++t)
        std::thread([&] {
            for (int i = 0; i < 4; ++i) blocks.push_back(heap->allocate(kBlock));
        }).join();
    ASSERT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 0);
    EXPECT_EQ(SlabHeap::slabs_in_use(), before + 1);
    for (void* block : blocks) SlabHeap::release(block);
    EXPECT_EQ(SlabHeap::slabs_in_use(), before);
}

TEST(SlabHeap, BlocksMadeOnSomeThreadsAreFreedOnOthers) {
    constexpr int kThreads = 4;
    constexpr int kBlocks = 20000;
    const std::size_t before = SlabHeap::slabs_in_use();
    std::vector<std::vector<void*>> made(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kBlocks; ++i) {
                    const std::size_t size = 16 + static_cast<std::size_t>((i * 37 + t) % 3000);
                    void* block = test_heap().allocate(size);
                    ASSERT_NE(block, nullptr);
                    std::memset(block, t, size);
                    made[static_cast<std::size_t>(t)].push_back(block);
                }
            });
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_GT(SlabHeap::slabs_in_use(), before);
    {
        // Each thread frees another's blocks, while the others allocate and free as well.
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (void* block : made[static_cast<std::size_t>((t + 1) % kThreads)]) {
                    void* more = test_heap().allocate(64);
                    SlabHeap::release(block);
                    SlabHeap::release(more);
                }
            });
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(SlabHeap::slabs_in_use(), before);
}

// What `new` does: a scope's heap for the blocks it may hold, malloc for the
// rest and outside scopes; `delete` frees either kind.
TEST(SlabHeap, ScopesSayWhereNewTakesFrom) {
    void* outside = base::scoped_new(64);
    EXPECT_FALSE(SlabHeap::holds(outside));
    void* inside = nullptr;
    void* large = nullptr;
    void* aligned = nullptr;
    void* nested = nullptr;
    void* on_other_thread = nullptr;
    void* after_nested = nullptr;
    {
        const HeapScope scope(&test_heap());
        EXPECT_EQ(HeapScope::current(), &test_heap());
        inside = base::scoped_new(64);
        large = base::scoped_new(SlabHeap::kLargestBlock + 1);
        aligned = base::scoped_new(100, 64);
        std::thread([&] { on_other_thread = base::scoped_new(64); }).join();
        {
            const HeapScope malloc_again(nullptr);
            nested = base::scoped_new(64);
        }
        after_nested = base::scoped_new(0);
    }
    EXPECT_EQ(HeapScope::current(), nullptr);
    EXPECT_TRUE(SlabHeap::holds(inside));
    EXPECT_TRUE(SlabHeap::holds(after_nested));
    EXPECT_FALSE(SlabHeap::holds(large));
    EXPECT_FALSE(SlabHeap::holds(aligned));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0U);
    EXPECT_FALSE(SlabHeap::holds(nested));
    EXPECT_FALSE(SlabHeap::holds(on_other_thread));
    for (void* block : {outside, inside, large, aligned, nested, on_other_thread, after_nested})
        base::scoped_delete(block);
    base::scoped_delete(nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
// (The address sanitizer stops the process at an allocation this large.)
int handler_calls = 0;
TEST(SlabHeap, NewCallsTheNewHandlerThenThrows) {
    handler_calls = 0;
    const std::new_handler before = std::set_new_handler([] {
        // The second call gives up: `new` throws then.
        if (++handler_calls == 2) std::set_new_handler(nullptr);
    });
    EXPECT_THROW((void)base::scoped_new(~std::size_t{0} / 2), std::bad_alloc);
    EXPECT_EQ(handler_calls, 2);
    std::set_new_handler(before);
}
#endif

}  // namespace
