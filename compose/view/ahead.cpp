#include "compose/view/ahead.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "compose/flow/prep_ahead.hpp"

namespace velmora_compose::cache {

StoriesAhead::StoriesAhead(const velmora_doc::Document& doc, Cache& cache,
                           std::vector<velmora_doc::ids::StoryId> stories, std::size_t workers,
                           Paragraphs paragraphs)
    : StoriesAhead(doc, cache, std::move(stories), workers, 0, nullptr, paragraphs) {}

StoriesAhead::StoriesAhead(const velmora_doc::Document& doc, Cache& cache,
                           std::vector<velmora_doc::ids::StoryId> stories, std::size_t workers, std::size_t window,
                           Composed composed, Paragraphs paragraphs)
    : doc_(doc),
      cache_(cache),
      stories_(std::move(stories)),
      workers_(workers),
      paragraphs_(paragraphs),
      window_(window),
      composed_(std::move(composed)),
      pool_(workers, "velmora-ahead", base::TaskPool::Workers::Batch) {}

// (The pool, destroyed next, waits for the compositions under way.)
StoriesAhead::~StoriesAhead() { stop_waiting(); }

void StoriesAhead::stop() {
    stop_waiting();
    for (std::future<void>& job : jobs_) job.wait();
}

void StoriesAhead::stop_waiting() {
    {
        const std::lock_guard lock(window_mutex_);
        stopping_.store(true, std::memory_order_relaxed);
    }
    window_moved_.notify_all();
}

void StoriesAhead::reached(std::size_t at) {
    if (window_ == 0) return;
    // Stored before the waiters are looked at, as a waiter counts itself before it looks at this
    // (both in the one order of all such operations): one of the two sees the other.
    reached_.store(at, std::memory_order_seq_cst);
    if (waiting_.load(std::memory_order_seq_cst) == 0 || at < wake_at_.load(std::memory_order_relaxed)) return;
    {
        const std::lock_guard lock(window_mutex_);
        wake_at_.store(std::numeric_limits<std::size_t>::max(), std::memory_order_relaxed);
    }
    window_moved_.notify_all();
}

void StoriesAhead::wait_for_window(std::size_t at) {
    const auto within = [&] { return at < reached_.load(std::memory_order_seq_cst) + window_; };
    if (within()) return;
    std::unique_lock lock(window_mutex_);
    waiting_.fetch_add(1, std::memory_order_seq_cst);
    // Woken once the reader is a quarter of the window past the first place that lets this one on.
    const std::size_t wake = at + 1 - window_ + window_ / 4;
    while (!stopping_.load(std::memory_order_relaxed) && !within()) {
        if (wake < wake_at_.load(std::memory_order_relaxed)) wake_at_.store(wake, std::memory_order_relaxed);
        window_moved_.wait(lock);
    }
    waiting_.fetch_sub(1, std::memory_order_seq_cst);
}

void StoriesAhead::start(std::size_t from) {
    if (started_) return;
    started_ = true;
    if (from >= stories_.size()) return;
    next_.store(from, std::memory_order_relaxed);
    const std::size_t count = std::min(workers_, stories_.size() - from);
    for (std::size_t i = 0; i < count; ++i) {
        // No thread to be had: the reader composes the rest itself.
        auto job = pool_.submit([this] { work(); });
        if (!job) break;
        jobs_.push_back(std::move(*job));
    }
}

void StoriesAhead::work() {
    std::optional<PrepareInFlow> in_flow;
    if (paragraphs_ == Paragraphs::InFlow) in_flow.emplace();
    while (!stopping_.load(std::memory_order_relaxed)) {
        const std::size_t at = next_.fetch_add(1, std::memory_order_relaxed);
        if (at >= stories_.size()) return;
        if (window_ > 0) {
            wait_for_window(at);
            if (stopping_.load(std::memory_order_relaxed)) return;
        }
        const SharedComposed composed = cache_.get_ahead(doc_, stories_[at]);
        if (composed_ && composed) composed_(at, composed);
    }
}

}  // namespace velmora_compose::cache
