// Giving the heap's free pages back to the system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "base/sanitizers.hpp"
#include "base/slab_heap.hpp"
#include "base/threads.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

// Whether the heap is glibc's own. Under the address or thread sanitizer the
// heap is the sanitizer's: glibc's allocator is never set up, and setting it
// up from two threads at once (as two trims can) reads arenas that do not
// exist yet, so there is nothing to give back.
#if defined(__GLIBC__) && !defined(VELMORA_SANITIZED)
#define VELMORA_GLIBC_HEAP 1
#endif

void trim_every_top();  // (below)

// Hands what the allocator holds free back to the system (the tops of the
// threads' heaps too, `trim_every_top`), and the slabs of the heaps of our own
// that hold nothing.
inline void trim_heap() {
    trim_every_top();
#if defined(VELMORA_GLIBC_HEAP)
    malloc_trim(0);
#endif
    SlabHeap::give_back_empty();
}

// Keeps the allocator to four heaps for each core the process may run on, and
// eight for the threads that keep running beside the work (the interface's,
// the renderer's, the control port's, the fonts' and the GL driver's);
// called before the process starts any thread. glibc's own bound is eight for
// each core of the machine, whatever the process is given: the blocks the
// threads keep (compositions made on workers that come and go) are then spread
// over more heaps than the threads that run at once need, and every page that
// holds one of them stays with the process, so that what an edit frees does
// not come back to the system. With too few, a thread that starts once all
// are taken shares the heap of whichever thread is not allocating just then:
// a composition's own thread sharing a worker's, both take turns at every
// allocation (on four cores the cold composition of a book took a fifth longer
// in one program of three, keeping the cores a tenth less busy).
inline constexpr unsigned kHeapsBesideTheWork = 8;
inline void limit_heaps() {
#if defined(VELMORA_GLIBC_HEAP)
    mallopt(M_ARENA_MAX, static_cast<int>(4 * usable_cores() + kHeapsBesideTheWork));
#endif
}

// Runs an action once calls to `request` have stopped for `settle`: each call
// moves the time on, so a burst of calls runs it once, after the last. The
// action runs on a thread of its own, started by the first call; that thread
// outlives the object, which must live as long as the process.
class SettledCall {
public:
    SettledCall(std::function<void()> action, std::chrono::milliseconds settle)
        : action_(std::move(action)), settle_(settle) {}
    SettledCall(const SettledCall&) = delete;
    SettledCall& operator=(const SettledCall&) = delete;

    void request();

private:
    void run();

    std::function<void()> action_;
    std::chrono::milliseconds settle_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    bool started_ = false;
};

// Adds a release that `trim_heap_soon` runs after its trim: memory of another
// kind than the heap's (pages of mapped files) let go of once things settle.
void on_settled_trim(void (*release)());

// `trim_heap` once the frees that follow a large drop (a document closed, a
// long story's earlier composition let go) have settled: half a second after
// the last call, on a thread of its own; then the releases added by `on_settled_trim`.
void trim_heap_soon();

// While one lives, the trims that work asks for as it ends (a composition
// whose workers let go of their memory) wait until things settle instead
// (`trim_heap_soon`): over a batch of such work one piece after another (a
// book's chapters, each composed while the one before it is written) each
// trim would give back what the next piece takes again, holding each heap's
// lock in turn and having the system stop every core's threads as it takes
// the pages back. While one lives the heaps also keep the pages freed at their
// tops with no document open (`set_no_document`). Its end asks for the settled trim.
class TrimsPutOff {
public:
    TrimsPutOff();
    ~TrimsPutOff();
    TrimsPutOff(const TrimsPutOff&) = delete;
    TrimsPutOff& operator=(const TrimsPutOff&) = delete;
};
[[nodiscard]] bool trims_put_off();

// While one lives (an edit's composition on its worker, a worker letting go
// of a composition an edit replaced), the heaps keep no more at their tops
// than with no document open (256 KB), unless trims are put off. What an edit
// frees goes back to the heaps of the threads that made it, most of them
// workers that have ended (each edit's rest is composed on a worker of its
// own), and raised each such heap's top by up to the megabyte kept with a
// document, which no thread trims once the heap's own has ended: typed at a
// person's pace (30 ms apart), 200 characters left a dozen heaps so and held
// 11.4 MB; 5.7–7.3 MB with this. Not kept so low for the cold composition of
// a document: trimming the tops as its workers free their working lists made
// it a tenth to a fifth slower (1.02–1.16 × plain TeX against 0.82–0.91).
class TopsTrimmedTight {
public:
    TopsTrimmedTight();
    ~TopsTrimmedTight();
    TopsTrimmedTight(const TopsTrimmedTight&) = delete;
    TopsTrimmedTight& operator=(const TopsTrimmedTight&) = delete;
};

// glibc raises its trim threshold as large blocks come and go (up to 64 MB),
// so that every thread's heap keeps the pages freed at its top for reuse, and
// `trim_heap` reaches only the main heap's top. A whole story composed again on
// a worker (after a line added near a long story's start) grows that worker's
// heap by the composition, and what the composition it replaces leaves free
// there, tens of MB, stayed with the process at the heap's top. The heaps
// therefore keep at most this much at their tops:
// - with a document open, 1 MB: what a composition frees at a heap's top goes
//   back to the system as it is freed, and blocks of a megabyte or more are
//   mapped apart (`kMappedApart`), given back whole when freed;
// - from the last close on (`no_document` true), and while an edit is
//   composed or what it replaced let go of (`TopsTrimmedTight`), 256 KB;
// - while a `TrimsPutOff` lives (work reading documents of its own one after
//   another, such as a book's chapters), the largest glibc would pick, 64 MB,
//   with blocks mapped apart from 32 MB on, as glibc would have them: each
//   chapter reuses the pages the one before freed.
inline constexpr std::size_t kTopKeptWithDocument = std::size_t{1} << 20;
inline constexpr std::size_t kTopKeptWithoutDocument = std::size_t{256} << 10;
inline constexpr std::size_t kTopKeptPutOff = std::size_t{64} << 20;
inline constexpr std::size_t kMappedApart = std::size_t{1} << 20;
inline constexpr std::size_t kMappedApartPutOff = std::size_t{32} << 20;
void set_no_document(bool no_document);
// Whether the heaps keep more than the least at their tops: false from the last
// document's close on while no `TrimsPutOff` lives.
[[nodiscard]] bool keeps_freed_pages();
// What the heaps keep at their tops now (one of the three above); 0 before a document was first opened.
[[nodiscard]] std::size_t heap_top_kept();

// What other threads free into a thread's heap after it trimmed its top
// raises that top again: a composition a worker made, let go of once the next
// edit's replaces it, goes back to the heap of that worker, which has ended
// or sleeps, and no thread that runs in that heap any more trims it. glibc
// trims a heap's top past the threshold on any free into that heap of 64 KB
// or more, whichever thread frees it. `keep_top_trimmer` keeps a block of
// 64 KB in the calling thread's heap (one for each heap: address space, a
// page of it written), and `trim_every_top` frees every one kept, with the
// tops trimmed tight (`TopsTrimmedTight`): each heap's top goes back to the
// system but glibc's pad, and the heap is given its next trimmer when a
// thread trims its own heap there again. Typed fast, 200 characters into the 528-page novel left
// up to a megabyte and a half at such tops.
void keep_top_trimmer();

// Has the calling thread's heap give back the free pages at its top. glibc
// trims a thread's heap only as a block of 64 KB or more is freed into its top
// and leaves it past the trim threshold (`heap_top_kept`), and `trim_heap`
// never reaches the top of a thread's heap: what a thread let go of in small
// pieces stayed with the process, up to the threshold (a megabyte with a
// document) in each heap, as did what a composition's worker left there
// before it ended. Two blocks just under the size mapped apart, taken from the
// top (address space only: nothing is written to them) and freed again, leave
// the top past the threshold, and glibc trims it to its pad. While trims are
// put off (`TrimsPutOff`) the threshold is past them and the top stays.
// The heap is then left a trimmer (`keep_top_trimmer`).
inline void trim_own_heap() {
#if defined(VELMORA_GLIBC_HEAP)
    constexpr std::size_t kBlock = kMappedApart - (std::size_t{64} << 10);
    void* first = std::malloc(kBlock);
    void* second = std::malloc(kBlock);
    asm volatile("" : : "r"(first), "r"(second) : "memory");  // kept: the pairs are not to be optimised away
    std::free(second);
    std::free(first);
#endif
    keep_top_trimmer();
}

}  // namespace base
