#include "base/slab_heap.hpp"

#include "base/threads.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <new>

namespace base {

// A slab's blocks are told free by a bit each, kept apart from them, so
// that the pages of its free blocks can go back to the system while other
// blocks of it are in use; each block is taken from the lowest free one,
// which keeps those in use together at the slab's start.
struct SlabHeap::Slab {
    static constexpr std::size_t kWords = kSlabBytes / 16 / 64;
    static constexpr std::size_t kPages = kSlabBytes / 4096;
    Slab* next = nullptr;  // in the pool's lists
    SizeClass* owner = nullptr;
    std::uint32_t block = 0;
    std::uint32_t capacity = 0;
    std::uint32_t live = 0;
    std::uint32_t lowest = 0;  // no free bit lies in a word before this one
    std::uint32_t given_back = 0;  // the pages given back to the system since, a bit each
    bool listed = false;  // among its class's slabs with room
    bool freed_into = false;  // a block of it was freed since its free pages were last given back
    bool filled = false;  // all its blocks were in use once since it was taken: the room it has was freed
    std::uint64_t free_bits[kWords] = {};
};

namespace slab_heap_detail {

using Slab = SlabHeap::Slab;

// The region the slabs are taken from: address space only, made usable four
// megabytes at a time as it is needed.
constexpr std::size_t kRegionBytes = SlabHeap::kRegionBytes;
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kSlabCount = SlabHeap::kSlabCount;
constexpr std::size_t kRoomMaps = SlabHeap::kMostHeaps * SlabHeap::kArenas * SlabHeap::kClasses;
constexpr std::size_t kCommitBytes = std::size_t{4} << 20;
constexpr std::size_t kSlabsPerCommit = kCommitBytes / SlabHeap::kSlabBytes;
// Empty slabs kept with their pages for the next ones taken (a composition
// empties and takes slabs as it goes); past these the pages of an emptied
// slab go back to the system at once. The trim once work settles gives back
// the rest.
constexpr std::size_t kEmptyKept = 64;
// Before the region is reserved: a start that no address of the process lies
// within `kRegionBytes` of, so that `holds` needs no other test.
constexpr std::uintptr_t kNoRegion = ~std::uintptr_t{0} - kRegionBytes + 1;

constinit std::atomic<std::uintptr_t> region_start{kNoRegion};

struct Pool {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    bool reserved = false;  // the reservation was tried
    Slab* slabs = nullptr;  // of each slab of the region, by its place there
    // `kRoomMaps` of `SizeClass::with_room`, given out in turn, laid out a
    // cache line of each after the other (`room_word`): the region's first
    // slabs are those of every class's first line, so that the maps of all
    // classes take a few pages between them rather than a page each.
    std::uint64_t* room_maps = nullptr;
    std::size_t room_maps_given = 0;
    std::size_t committed = 0;  // slabs made usable so far
    Slab* kept = nullptr;       // empty slabs whose pages may still be resident
    std::size_t kept_count = 0;
    Slab* given_back = nullptr;  // empty slabs whose pages went back to the system
    std::atomic<std::size_t> in_use{0};
};
constinit Pool pool;

constinit std::atomic<unsigned> next_arena{0};
constinit std::atomic<SlabHeap*> heaps{nullptr};  // every heap made, each holding the next
constinit thread_local unsigned thread_arena = ~0U;
constinit thread_local SlabHeap* scope_heap = nullptr;

char* start_of(std::size_t slab) {
    return reinterpret_cast<char*>(region_start.load(std::memory_order_relaxed) + slab * SlabHeap::kSlabBytes);
}
char* start_of(const Slab* slab) { return start_of(static_cast<std::size_t>(slab - pool.slabs)); }
Slab* slab_of(const void* block) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block) - region_start.load(std::memory_order_relaxed);
    return pool.slabs + at / SlabHeap::kSlabBytes;
}

// Under the pool's lock: the region reserved, once; whether it is.
bool reserve_region() {
    if (pool.reserved) return pool.slabs != nullptr;
    pool.reserved = true;
    void* region = mmap(nullptr, kRegionBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) return false;
    void* slabs = mmap(nullptr, kSlabCount * sizeof(Slab), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (slabs == MAP_FAILED) {
        munmap(region, kRegionBytes);
        return false;
    }
    void* maps = mmap(nullptr, kRoomMaps * SlabHeap::kRoomWords * 8, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (maps == MAP_FAILED) {
        munmap(slabs, kSlabCount * sizeof(Slab));
        munmap(region, kRegionBytes);
        return false;
    }
    pool.room_maps = static_cast<std::uint64_t*>(maps);
    pool.slabs = static_cast<Slab*>(slabs);
    region_start.store(reinterpret_cast<std::uintptr_t>(region), std::memory_order_release);
    return true;
}

// The words of a class's map of slabs with room come a cache line (of
// their own: each class's lock guards its words) at a time, the maps' lines
// of one place one after the other.
constexpr std::size_t kRoomLineWords = 8;
std::uint64_t& room_word(const SlabHeap::SizeClass& cls, std::size_t word) {
    return cls.with_room[word / kRoomLineWords * kRoomMaps * kRoomLineWords + word % kRoomLineWords];
}

// The map of a class's slabs with room; null when there is none to give.
std::uint64_t* room_map() {
    pthread_mutex_lock(&pool.lock);
    std::uint64_t* map = nullptr;
    if (reserve_region() && pool.room_maps_given < kRoomMaps)
        map = pool.room_maps + pool.room_maps_given++ * kRoomLineWords;
    pthread_mutex_unlock(&pool.lock);
    return map;
}

// An empty slab; null when the region is full or cannot be had.
Slab* take_slab() {
    pthread_mutex_lock(&pool.lock);
    Slab* slab = nullptr;
    if (pool.kept != nullptr) {
        slab = pool.kept;
        pool.kept = slab->next;
        --pool.kept_count;
    } else if (pool.given_back != nullptr) {
        slab = pool.given_back;
        pool.given_back = slab->next;
    } else if (reserve_region() && pool.committed + kSlabsPerCommit <= kSlabCount &&
               mprotect(start_of(pool.committed), kCommitBytes, PROT_READ | PROT_WRITE) == 0) {
        for (std::size_t i = 0; i < kSlabsPerCommit; ++i) new (pool.slabs + pool.committed + i) Slab{};
        slab = pool.slabs + pool.committed;
        for (std::size_t i = kSlabsPerCommit; i-- > 1;) {
            Slab* more = slab + i;
            more->next = pool.given_back;
            pool.given_back = more;
        }
        pool.committed += kSlabsPerCommit;
    }
    if (slab != nullptr) pool.in_use.fetch_add(1, std::memory_order_relaxed);
    pthread_mutex_unlock(&pool.lock);
    return slab;
}

void give_back(Slab* slab) {
    madvise(start_of(slab), SlabHeap::kSlabBytes, MADV_DONTNEED);
    pthread_mutex_lock(&pool.lock);
    slab->next = pool.given_back;
    pool.given_back = slab;
    pthread_mutex_unlock(&pool.lock);
}

// A slab that holds no block any more.
void put_slab(Slab* slab) {
    pthread_mutex_lock(&pool.lock);
    pool.in_use.fetch_sub(1, std::memory_order_relaxed);
    const bool keep = pool.kept_count < kEmptyKept;
    if (keep) {
        slab->next = pool.kept;
        pool.kept = slab;
        ++pool.kept_count;
    }
    pthread_mutex_unlock(&pool.lock);
    if (!keep) give_back(slab);
}

// Size classes: every 16 bytes up to 256, then four to each doubling up to
// `kLargestBlock` (a block at most a quarter larger than asked for).
constexpr std::size_t kFineClasses = 16;
std::size_t class_of(std::size_t size) {
    if (size <= 256) return size == 0 ? 0 : (size - 1) >> 4;
    const std::size_t below = size - 1;
    const unsigned doubling = 63U - static_cast<unsigned>(__builtin_clzll(below));  // 2^doubling <= below
    return kFineClasses + (doubling - 8) * 4 + ((below - (std::size_t{1} << doubling)) >> (doubling - 2));
}
std::uint32_t class_size(std::size_t c) {
    if (c < kFineClasses) return static_cast<std::uint32_t>((c + 1) << 4);
    const std::size_t k = c - kFineClasses, doubling = 8 + k / 4;
    return static_cast<std::uint32_t>((std::size_t{1} << doubling) + (k % 4 + 1) * (std::size_t{1} << (doubling - 2)));
}
static_assert(SlabHeap::kClasses == kFineClasses + 6 * 4);

// The calling thread's turn among the arenas, the same in every heap.
unsigned arena_of_thread() {
    if (thread_arena == ~0U) thread_arena = next_arena.fetch_add(1, std::memory_order_relaxed) % SlabHeap::kArenas;
    return thread_arena;
}

// The pages a block at `offset` of `size` bytes lies on, a bit each.
std::uint32_t pages_of(std::size_t offset, std::size_t size) {
    const std::size_t first = offset / kPageBytes, last = (offset + size - 1) / kPageBytes;
    return static_cast<std::uint32_t>(((std::uint64_t{2} << last) - 1) & ~((std::uint64_t{1} << first) - 1));
}

// A slab taken for a class: all its blocks free.
void open_slab(Slab& slab, SlabHeap::SizeClass& cls) {
    slab.owner = &cls;
    slab.block = cls.block;
    slab.capacity = static_cast<std::uint32_t>(SlabHeap::kSlabBytes / cls.block);
    slab.live = 0;
    slab.lowest = 0;
    slab.given_back = 0;
    slab.freed_into = true;  // (a slab kept with its pages holds them all)
    slab.filled = false;
    std::fill(std::begin(slab.free_bits), std::end(slab.free_bits), 0);
    for (std::uint32_t i = 0; i < slab.capacity / 64; ++i) slab.free_bits[i] = ~std::uint64_t{0};
    if (slab.capacity % 64 != 0) slab.free_bits[slab.capacity / 64] = (std::uint64_t{1} << (slab.capacity % 64)) - 1;
}

bool is_free(const Slab& slab, std::size_t index) {
    return index >= slab.capacity || (slab.free_bits[index / 64] >> (index % 64) & 1) != 0;
}

// Under its class's lock: gives back the pages of a slab in use that only
// its free blocks lie on (none more since the last time when none was freed).
void give_back_free_pages(Slab& slab) {
    if (!slab.freed_into) return;
    slab.freed_into = false;
    std::uint32_t free_pages = 0;
    for (std::size_t page = 0; page < Slab::kPages; ++page) {
        const std::size_t first = page * kPageBytes / slab.block, last = ((page + 1) * kPageBytes - 1) / slab.block;
        bool all_free = true;
        for (std::size_t i = first; i <= last && all_free; ++i) all_free = is_free(slab, i);
        if (all_free) free_pages |= std::uint32_t{1} << page;
    }
    const std::uint32_t newly = free_pages & ~slab.given_back;
    for (std::size_t page = 0; page < Slab::kPages;) {
        if ((newly >> page & 1) == 0) {
            ++page;
            continue;
        }
        std::size_t end = page;
        while (end < Slab::kPages && (newly >> end & 1) != 0) ++end;
        madvise(start_of(&slab) + page * kPageBytes, (end - page) * kPageBytes, MADV_DONTNEED);
        page = end;
    }
    slab.given_back |= newly;
}

void link_slab(SlabHeap::SizeClass& cls, Slab* slab) {
    const auto i = static_cast<std::size_t>(slab - pool.slabs);
    room_word(cls, i / 64) |= std::uint64_t{1} << (i % 64);
    cls.words_with_room[i / 4096] |= std::uint64_t{1} << (i / 64 % 64);
    slab->listed = true;
}

void unlink_slab(SlabHeap::SizeClass& cls, Slab* slab) {
    const auto i = static_cast<std::size_t>(slab - pool.slabs);
    if ((room_word(cls, i / 64) &= ~(std::uint64_t{1} << (i % 64))) == 0)
        cls.words_with_room[i / 4096] &= ~(std::uint64_t{1} << (i / 64 % 64));
    slab->listed = false;
}

// The first slab of a class with room, in their order, that `takes`
// answers true for; null when there is none.
template <class Takes>
Slab* first_with_room(const SlabHeap::SizeClass& cls, Takes takes) {
    for (std::size_t k = 0; k < std::size(cls.words_with_room); ++k)
        for (std::uint64_t words = cls.words_with_room[k]; words != 0; words &= words - 1) {
            const std::size_t word = k * 64 + static_cast<std::size_t>(__builtin_ctzll(words));
            for (std::uint64_t bits = room_word(cls, word); bits != 0; bits &= bits - 1)
                if (Slab& slab = pool.slabs[word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))]; takes(slab))
                    return &slab;
        }
    return nullptr;
}
Slab* first_with_room(const SlabHeap::SizeClass& cls) {
    return first_with_room(cls, [](const Slab&) { return true; });
}

// Each slab of a class with room, in their order.
template <class Visit>
void each_with_room(const SlabHeap::SizeClass& cls, Visit visit) {
    (void)first_with_room(cls, [&](Slab& slab) {
        visit(slab);
        return false;
    });
}

// Under the class's lock: a block of a slab of the class with room.
void* take_block(SlabHeap::SizeClass& cls, Slab* slab) {
    std::uint32_t word = slab->lowest;
    while (slab->free_bits[word] == 0) ++word;
    const auto bit = static_cast<std::uint32_t>(__builtin_ctzll(slab->free_bits[word]));
    slab->free_bits[word] &= slab->free_bits[word] - 1;
    slab->lowest = word;
    const std::size_t offset = (std::size_t{word} * 64 + bit) * slab->block;
    if (slab->given_back != 0) slab->given_back &= ~pages_of(offset, slab->block);
    if (++slab->live == slab->capacity) {
        unlink_slab(cls, slab);
        slab->filled = true;
    }
    return start_of(slab) + offset;
}

}  // namespace slab_heap_detail

using namespace slab_heap_detail;

SlabHeap::SlabHeap() noexcept
    : arenas_(std::clamp((usable_cores() + kCoresAnArena - 1) / kCoresAnArena, 1U, static_cast<unsigned>(kArenas))) {
    for (auto& arena : classes_)
        for (std::size_t c = 0; c < kClasses; ++c) arena[c].block = class_size(c);
    next_ = heaps.load(std::memory_order_relaxed);
    while (!heaps.compare_exchange_weak(next_, this, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

// Under the lock of `cls` (arena `arena`, class `c`), which has no room: a
// slab of the same class in another arena with room freed in it, made the
// class's own. Threads come and go (a pool's workers, each taking the next
// arena as it starts), and what the ones before freed in their arenas would
// stay free, holding its pages, while this arena took slabs of its own. The
// slab moves whole, so that the threads go on each in a slab of its own
// arena; a slab another thread is still filling for the first time stays
// with it (threads composing at once would take each other's slabs in
// turn), and an arena busy just then is passed over rather than waited for.
Slab* SlabHeap::adopt_slab(SizeClass& cls, unsigned arena, std::size_t c) noexcept {
    for (unsigned k = 1; k < arenas_; ++k) {
        SizeClass& other = classes_[(arena + k) % arenas_][c];
        if (pthread_mutex_trylock(&other.lock) != 0) continue;
        const auto filled_once = [](const Slab& slab) { return slab.filled; };
        Slab* slab = other.with_room != nullptr ? first_with_room(other, filled_once) : nullptr;
        if (slab != nullptr) {
            unlink_slab(other, slab);
            __atomic_store_n(&slab->owner, &cls, __ATOMIC_RELEASE);
            link_slab(cls, slab);
        }
        pthread_mutex_unlock(&other.lock);
        if (slab != nullptr) return slab;
    }
    return nullptr;
}

void* SlabHeap::allocate(std::size_t size) noexcept {
    if (size > kLargestBlock) return nullptr;
    const unsigned arena = arena_of_thread() % arenas_;
    const std::size_t c = class_of(size);
    SizeClass& cls = classes_[arena][c];
    pthread_mutex_lock(&cls.lock);
    if (cls.with_room == nullptr && (cls.with_room = room_map()) == nullptr) {
        pthread_mutex_unlock(&cls.lock);
        return nullptr;
    }
    Slab* slab = first_with_room(cls);
    if (slab == nullptr) slab = adopt_slab(cls, arena, c);
    if (slab == nullptr) {
        pthread_mutex_unlock(&cls.lock);
        slab = take_slab();
        if (slab == nullptr) return nullptr;
        open_slab(*slab, cls);
        pthread_mutex_lock(&cls.lock);
        link_slab(cls, slab);
    }
    void* block = take_block(cls, slab);
    pthread_mutex_unlock(&cls.lock);
    return block;
}

bool SlabHeap::holds(const void* block) noexcept {
    return reinterpret_cast<std::uintptr_t>(block) - region_start.load(std::memory_order_relaxed) < kRegionBytes;
}

void SlabHeap::release(void* block) noexcept {
    Slab* slab = slab_of(block);
    // (The slab serves a class of its size while it holds the block: its
    // own, or that of another arena, which moves it over under both locks.)
    SizeClass* owner = __atomic_load_n(&slab->owner, __ATOMIC_ACQUIRE);
    pthread_mutex_lock(&owner->lock);
    for (SizeClass* now; (now = __atomic_load_n(&slab->owner, __ATOMIC_ACQUIRE)) != owner;) {
        pthread_mutex_unlock(&owner->lock);
        owner = now;
        pthread_mutex_lock(&owner->lock);
    }
    SizeClass& cls = *owner;
    const auto index =
        static_cast<std::uint32_t>(static_cast<std::size_t>(static_cast<char*>(block) - start_of(slab)) / slab->block);
    slab->free_bits[index / 64] |= std::uint64_t{1} << (index % 64);
    slab->lowest = std::min(slab->lowest, index / 64);
    slab->freed_into = true;
    const bool empty = --slab->live == 0;
    if (empty) {
        if (slab->listed) unlink_slab(cls, slab);
    } else if (!slab->listed) {
        link_slab(cls, slab);
    }
    pthread_mutex_unlock(&cls.lock);
    if (empty) put_slab(slab);
}

void SlabHeap::give_back_empty() noexcept {
    // The pages of free blocks in slabs in use.
    for (SlabHeap* heap = heaps.load(std::memory_order_acquire); heap != nullptr; heap = heap->next_)
        for (auto& arena : heap->classes_)
            for (SizeClass& cls : arena) {
                pthread_mutex_lock(&cls.lock);
                if (cls.with_room != nullptr) each_with_room(cls, give_back_free_pages);
                pthread_mutex_unlock(&cls.lock);
            }
    pthread_mutex_lock(&pool.lock);
    Slab* kept = pool.kept;
    pool.kept = nullptr;
    pool.kept_count = 0;
    pthread_mutex_unlock(&pool.lock);
    while (kept != nullptr) {
        Slab* next = kept->next;
        give_back(kept);
        kept = next;
    }
}

std::size_t SlabHeap::slabs_in_use() noexcept { return pool.in_use.load(std::memory_order_relaxed); }

HeapScope::HeapScope(SlabHeap* heap) noexcept : before_(scope_heap) { scope_heap = heap; }
HeapScope::~HeapScope() { scope_heap = before_; }
SlabHeap* HeapScope::current() noexcept { return scope_heap; }

namespace slab_heap_detail {

void* malloc_new(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    for (;;) {
        void* block = nullptr;
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) block = std::malloc(size);
        else if (posix_memalign(&block, alignment, size) != 0) block = nullptr;
        if (block != nullptr) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace slab_heap_detail

void* scoped_new(std::size_t size) {
    if (SlabHeap* heap = scope_heap)
        if (void* block = heap->allocate(size == 0 ? 1 : size)) return block;
    return malloc_new(size, 0);
}

void* scoped_new(std::size_t size, std::size_t alignment) {
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return scoped_new(size);
    return malloc_new(size, alignment);
}

void scoped_delete(void* block) noexcept {
    if (block == nullptr) return;
    if (SlabHeap::holds(block)) SlabHeap::release(block);
    else std::free(block);
}

}  // namespace base
