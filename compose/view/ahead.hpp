// Stories composed on worker threads ahead of a reader that goes through many
// of them in turn (an export of a catalogue, each page a story of its own):
// the workers take the stories in the order given, each through the cache,
// so that the reader finds them composed, or joins a composition under way,
// instead of composing them one after another on its own thread. What the
// reader gets is what it would have composed itself: the same cache entries.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <vector>

#include "base/task_pool.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"

namespace velmora_compose::cache {

class StoriesAhead {
public:
    // Where the workers' compositions prepare their paragraphs: on the
    // process's preparation workers, or each in its own flow (for workers that
    // run beside other compositions that keep the cores busy: `PrepareInFlow`).
    enum class Paragraphs : std::uint8_t { OnPrepWorkers, InFlow };
    // Called on the worker with each story it composed and its place in the list.
    using Composed = std::function<void(std::size_t, const SharedComposed&)>;

    // Workers over `stories` (each composed without a page), started by
    // `start`. `doc` and `cache` must outlive this.
    StoriesAhead(const velmora_doc::Document& doc, Cache& cache, std::vector<velmora_doc::ids::StoryId> stories,
                 std::size_t workers, Paragraphs paragraphs = Paragraphs::OnPrepWorkers);
    // ... keeping at most `window` stories ahead of the one the reader said it
    // has come to (`reached`), and handing each composition to `composed` on
    // the worker: what `composed` makes of them for the reader, held until
    // the reader comes to them, stays bounded, and while the workers wait the
    // cores are the reader's.
    StoriesAhead(const velmora_doc::Document& doc, Cache& cache, std::vector<velmora_doc::ids::StoryId> stories,
                 std::size_t workers, std::size_t window, Composed composed,
                 Paragraphs paragraphs = Paragraphs::OnPrepWorkers);
    StoriesAhead(const StoriesAhead&) = delete;
    StoriesAhead& operator=(const StoriesAhead&) = delete;
    // Hands out no further story and waits for the compositions under way.
    ~StoriesAhead();

    // Hands out no further story and waits for the compositions under way, the workers left
    // standing: once this returns, the end of this (the workers' threads joined) reads nothing
    // of the document or the cache, and may come on any thread after them.
    void stop();

    // Starts the workers at the story `from` (once; none when no story is
    // left there or there is no worker). A reader starts them once it meets
    // a story not composed yet: over stories composed already (an export made
    // again) the workers would only look them up beside it, and slow its own
    // lookups down.
    void start(std::size_t from);
    [[nodiscard]] bool started() const { return started_; }
    // The reader has come to the story `at` (from the reader's thread, with the window given).
    void reached(std::size_t at);
    // The worker threads started.
    [[nodiscard]] std::size_t worker_count() const { return pool_.thread_count(); }

private:
    void work();
    // Until the story `at` lies within the window, or the workers stop.
    void wait_for_window(std::size_t at);
    // Hands out no further story and wakes the workers waiting for the reader.
    void stop_waiting();

    const velmora_doc::Document& doc_;
    Cache& cache_;
    const std::vector<velmora_doc::ids::StoryId> stories_;
    const std::size_t workers_;
    const Paragraphs paragraphs_;
    bool started_ = false;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
    const std::size_t window_ = 0;  // 0: no bound
    const Composed composed_;
    std::atomic<std::size_t> reached_{0};
    // Workers waiting for the reader, and the place at which the reader wakes them (a stretch of
    // the window on, so that it wakes them once a stretch, not at every story).
    std::atomic<std::size_t> waiting_{0};
    std::atomic<std::size_t> wake_at_{std::numeric_limits<std::size_t>::max()};
    std::mutex window_mutex_;
    std::condition_variable window_moved_;
    // The workers' jobs, each done once its worker hands out no further story.
    std::vector<std::future<void>> jobs_;
    // Its threads start as the workers are handed out; it goes first, waiting for them.
    base::TaskPool pool_;
};

}  // namespace velmora_compose::cache
