#include "base/heap.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

namespace {

std::atomic<unsigned> TRIMS_PUT_OFF{0};
std::atomic<unsigned> TOPS_TRIMMED_TIGHT{0};

struct TrimThreshold {
    std::mutex lock;
    bool no_document = false;
    std::size_t top_kept = 0;  // the threshold set; 0 before the first (glibc's own then)
};

TrimThreshold& trim_threshold() {
    static TrimThreshold state;
    return state;
}

// Sets the thresholds the state and the `TrimsPutOff` alive ask for.
void apply_trim_threshold() {
    TrimThreshold& state = trim_threshold();
    const std::lock_guard guard(state.lock);
    const bool put_off = TRIMS_PUT_OFF.load(std::memory_order_relaxed) > 0;
    const bool tight = state.no_document || TOPS_TRIMMED_TIGHT.load(std::memory_order_relaxed) > 0;
    const std::size_t kept = put_off ? kTopKeptPutOff : tight ? kTopKeptWithoutDocument : kTopKeptWithDocument;
    if (state.top_kept == kept) return;
    state.top_kept = kept;
#if defined(__GLIBC__)
    // (Either setting ends glibc's own moving of both: each is set.)
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kept));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(put_off ? kMappedApartPutOff : kMappedApart));
#endif
}

// One more (or one fewer) of the holds a count keeps, and the thresholds they ask for set.
void count_hold(std::atomic<unsigned>& holds, bool more) {
    if (more) holds.fetch_add(1, std::memory_order_relaxed);
    else holds.fetch_sub(1, std::memory_order_relaxed);
    apply_trim_threshold();
}

}  // namespace

TrimsPutOff::TrimsPutOff() { count_hold(TRIMS_PUT_OFF, true); }

TrimsPutOff::~TrimsPutOff() {
    count_hold(TRIMS_PUT_OFF, false);
    trim_heap_soon();
}

bool trims_put_off() { return TRIMS_PUT_OFF.load(std::memory_order_relaxed) > 0; }

TopsTrimmedTight::TopsTrimmedTight() { count_hold(TOPS_TRIMMED_TIGHT, true); }

TopsTrimmedTight::~TopsTrimmedTight() { count_hold(TOPS_TRIMMED_TIGHT, false); }

void set_no_document(bool no_document) {
    {
        TrimThreshold& state = trim_threshold();
        const std::lock_guard guard(state.lock);
        state.no_document = no_document;
    }
    apply_trim_threshold();
}

bool keeps_freed_pages() { return heap_top_kept() > kTopKeptWithoutDocument; }

std::size_t heap_top_kept() {
    TrimThreshold& state = trim_threshold();
    const std::lock_guard guard(state.lock);
    return state.top_kept;
}

void SettledCall::request() {
    bool waiting_for_one = false;
    {
        std::lock_guard guard(lock_);
        // With a time already set, the thread sleeps until it and looks again: a
        // burst of requests (one for each story an export composes) moves the
        // time on without waking it each time.
        waiting_for_one = !due_.has_value();
        due_ = std::chrono::steady_clock::now() + settle_;
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
    }
    if (waiting_for_one) wake_.notify_one();
}

void SettledCall::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [&] { return due_.has_value(); });
        // The time only moves later: sleep until the one set, until it stands.
        for (auto due = *due_; std::chrono::steady_clock::now() < due; due = *due_) wake_.wait_until(lock, due);
        due_.reset();
        lock.unlock();
        action_();
        lock.lock();
    }
}

namespace {

struct SettledReleases {
    std::mutex lock;
    std::vector<void (*)()> releases;
};

SettledReleases& settled_releases() {
    static auto* const all = new SettledReleases;  // used by the settled call's thread until the end
    return *all;
}

}  // namespace

void on_settled_trim(void (*release)()) {
    SettledReleases& all = settled_releases();
    const std::lock_guard guard(all.lock);
    if (std::find(all.releases.begin(), all.releases.end(), release) == all.releases.end()) all.releases.push_back(release);
}

namespace {

struct TopTrimmers {
    std::mutex lock;
    std::vector<void*> kept;  // one block in each heap
};

TopTrimmers& top_trimmers() {
    static auto* const all = new TopTrimmers;  // freed into by the settled trim until the end
    return *all;
}

}  // namespace

void keep_top_trimmer() {
#if defined(VELMORA_GLIBC_HEAP)
    // A block this large, freed, has glibc trim the top of its heap.
    constexpr std::size_t kTrimmerBytes = std::size_t{64} << 10;
    // The span of address space a thread's heap lies in, aligned to it (glibc's
    // largest heap on 64-bit systems): a heap's blocks all lie in one span.
    constexpr std::uintptr_t kHeapSpan = std::uintptr_t{64} << 20;
    const auto span_of = [](const void* block) { return reinterpret_cast<std::uintptr_t>(block) & ~(kHeapSpan - 1); };
    void* trimmer = std::malloc(kTrimmerBytes);
    if (trimmer == nullptr) return;
    {
        TopTrimmers& all = top_trimmers();
        const std::lock_guard guard(all.lock);
        const auto held = std::find_if(all.kept.begin(), all.kept.end(),
                                       [&](const void* kept) { return span_of(kept) == span_of(trimmer); });
        if (held == all.kept.end()) {
            all.kept.push_back(trimmer);
            return;
        }
    }
    std::free(trimmer);  // the heap has one
#endif
}

void trim_every_top() {
    std::vector<void*> trimmers;
    {
        TopTrimmers& all = top_trimmers();
        const std::lock_guard guard(all.lock);
        trimmers.swap(all.kept);
    }
    if (trimmers.empty()) return;
    const TopsTrimmedTight tight;
    for (void* trimmer : trimmers) std::free(trimmer);
}

void trim_heap_soon() {
    static SettledCall* const trim = new SettledCall(
        [] {
            // (The heap's trimmers first: the own trim then leaves this thread's for the next time.)
            trim_heap();
            trim_own_heap();
            std::vector<void (*)()> releases;
            {
                SettledReleases& all = settled_releases();
                const std::lock_guard guard(all.lock);
                releases = all.releases;
            }
            for (void (*release)() : releases) release();
        },
        std::chrono::milliseconds(500));
    trim->request();
}

}  // namespace base
