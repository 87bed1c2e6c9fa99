#include "compose/view/ahead.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "compose/flow/prep_ahead.hpp"

namespace velmora_compose::cache {

StoriesAhead::StoriesAhead(const velmora_doc::Document& doc, Cache& cache,
                           std::vector<velmora_doc::ids::StoryId> stories, std::size_t workers,
                           Paragraphs paragraphs)
    : doc_(doc),
      cache_(cache),
      stories_(std::move(stories)),
      workers_(workers),
      paragraphs_(paragraphs),
      pool_(workers, "velmora-ahead", base::TaskPool::Workers::Batch) {}

// (The pool, destroyed next, waits for the compositions under way.)
StoriesAhead::~StoriesAhead() { stopping_.store(true, std::memory_order_relaxed); }

void StoriesAhead::stop() {
    stopping_.store(true, std::memory_order_relaxed);
    for (std::future<void>& job : jobs_) job.wait();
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
        (void)cache_.get_ahead(doc_, stories_[at]);
    }
}

}  // namespace velmora_compose::cache
