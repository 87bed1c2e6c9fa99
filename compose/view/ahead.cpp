#include "compose/view/ahead.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora_compose::cache {

StoriesAhead::StoriesAhead(const velmora_doc::Document& doc, Cache& cache,
                           std::vector<velmora_doc::ids::StoryId> stories, std::size_t workers)
    : doc_(doc), cache_(cache), stories_(std::move(stories)), workers_(workers) {}

StoriesAhead::~StoriesAhead() {
    stopping_.store(true, std::memory_order_relaxed);
    threads_.clear();  // joins
}

void StoriesAhead::start(std::size_t from) {
    if (started_) return;
    started_ = true;
    if (from >= stories_.size()) return;
    next_.store(from, std::memory_order_relaxed);
    const std::size_t count = std::min(workers_, stories_.size() - from);
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // no thread to be had: the reader composes the rest itself
        }
    }
}

void StoriesAhead::work() {
    pthread_setname_np(pthread_self(), "velmora-ahead");
    while (!stopping_.load(std::memory_order_relaxed)) {
        const std::size_t at = next_.fetch_add(1, std::memory_order_relaxed);
        if (at >= stories_.size()) return;
        (void)cache_.get(doc_, stories_[at]);
    }
}

}  // namespace velmora_compose::cache
