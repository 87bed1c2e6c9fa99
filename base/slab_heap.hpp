// A heap of its own for memory of one lifetime, and the scope that has the
// program's `new` take from it.
//
// glibc's heap hands out blocks of every lifetime side by side: the records a
// cache keeps for long, made while a composition makes its lines, share pages
// with those lines, and once the lines are replaced each such page stays with
// the process for the few hundred bytes the cache still holds there. Memory
// made inside a `HeapScope` comes from that scope's `SlabHeap` instead: slabs
// of 64 KB taken from one region of address space, each holding blocks of one
// size of one heap, handed back to the system once they hold none. Outside a
// scope, and for blocks over `SlabHeap::kLargestBlock` or aligned beyond 16
// bytes, `new` takes from malloc as it always did; `delete` finds whose a
// block is by its address (one comparison), so a block may be freed anywhere,
// on any thread, inside a scope or not.
//
// Under the address or thread sanitizer `new` is the sanitizer's own (the
// scopes change nothing there, so that it still sees every misuse); the
// heap's own code is tested there by calling it directly, and the program's
// `new` and `delete` by a test built without the sanitizers
// (base/tests/scoped_new).
#pragma once

#include <cstddef>
#include <cstdint>

#include <pthread.h>

namespace base {

class SlabHeap {
public:
    // Blocks up to this size are the heap's; larger ones come from malloc.
    static constexpr std::size_t kLargestBlock = std::size_t{16} << 10;
    static constexpr std::size_t kSlabBytes = std::size_t{64} << 10;
    // The address space all heaps take their slabs from.
    static constexpr std::size_t kRegionBytes = std::size_t{16} << 30;
    static constexpr std::size_t kSlabCount = kRegionBytes / kSlabBytes;

    // A heap lives as long as the process: it is made once (a static) and
    // never destroyed, since blocks of it may be freed until the very end.
    SlabHeap() noexcept;
    SlabHeap(const SlabHeap&) = delete;
    SlabHeap& operator=(const SlabHeap&) = delete;

    // A block of `size` bytes (16-byte aligned); null when `size` is over
    // `kLargestBlock` or no room is left in the region.
    [[nodiscard]] void* allocate(std::size_t size) noexcept;

    // Whether `block` lies in the region the heaps take their slabs from.
    [[nodiscard]] static bool holds(const void* block) noexcept;
    // Frees a block of any heap, on any thread.
    static void release(void* block) noexcept;
    // Gives back to the system the pages of every slab that holds no block,
    // and in the others those that only free blocks lie on.
    static void give_back_empty() noexcept;
    // Slabs of all heaps holding blocks now (for tests and the census).
    [[nodiscard]] static std::size_t slabs_in_use() noexcept;

    struct Slab;
    // The slabs of a class that have free blocks, a bit each by their place
    // in the region: a block is taken from the first, so that those in use
    // gather in the slabs made first and the later ones empty.
    static constexpr std::size_t kRoomWords = kSlabCount / 64;
    struct alignas(64) SizeClass {
        pthread_mutex_t lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
        std::uint64_t* with_room = nullptr;  // kRoomWords words, given with the class's first slab (`room_word`)
        std::uint32_t block = 0;
        std::uint64_t words_with_room[kRoomWords / 64] = {};  // the words of `with_room` with a bit set
    };
    static constexpr std::size_t kClasses = 40;
    static constexpr std::size_t kArenas = 8;
    // The cores an arena serves: a heap made where the process may run on
    // sixteen cores or fewer (a user's laptop, a workstation) keeps one
    // arena, which all its threads share; on more, one for each sixteen.
    static constexpr unsigned kCoresAnArena = 16;

    // The arenas this heap's threads take turns at.
    [[nodiscard]] unsigned arenas() const noexcept { return arenas_; }
    // The most heaps there may be (each a static of the program).
    static constexpr std::size_t kMostHeaps = 4;

private:
    Slab* adopt_slab(SizeClass& cls, unsigned arena, std::size_t c) noexcept;

    // Threads take turns at arenas, each with its own classes, so that
    // threads allocating at once seldom wait for one another. But each arena
    // keeps its own slabs with room: as the workers that compose a long story
    // take its paragraphs in another share after each edit, every arena comes
    // to hold slabs for the most it ever held. On four cores one arena costs
    // the composition nothing measurable, and 200 characters typed fast into
    // the 528-page novel keep half a megabyte less. On fifteen cores two
    // arenas kept a megabyte more of those 200 characters than one (5.1
    // against 4.2 MB held, the median of five), while the threads sharing
    // one wait for each other: the cold composition of the novel takes a
    // tenth longer there (0.54 against 0.50 of plain TeX's time, the median
    // of twenty), far within what it may take.
    const unsigned arenas_;
    SizeClass classes_[kArenas][kClasses];
    SlabHeap* next_ = nullptr;  // the heap made before this one
};

// While one lives, the calling thread's `new` takes from `heap` (from
// malloc with null); the scope before it comes back at its end.
class HeapScope {
public:
    explicit HeapScope(SlabHeap* heap) noexcept;
    ~HeapScope();
    HeapScope(const HeapScope&) = delete;
    HeapScope& operator=(const HeapScope&) = delete;

    // The heap the calling thread's `new` takes from now; null: malloc.
    [[nodiscard]] static SlabHeap* current() noexcept;

private:
    SlabHeap* before_;
};

// What the program's `new` and `delete` do (outside the sanitizers): a block
// from the scope's heap when it may be, else from malloc, calling the new
// handler and throwing `std::bad_alloc` as the standard says.
[[nodiscard]] void* scoped_new(std::size_t size);
[[nodiscard]] void* scoped_new(std::size_t size, std::size_t alignment);
void scoped_delete(void* block) noexcept;

}  // namespace base
