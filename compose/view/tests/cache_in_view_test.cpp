// The frames in view composed first: the cache answers with them while a
// worker composes the rest of the thread, and every later call for the
// story, from any thread and for any snapshot, gives the whole composition
// a fresh run gives.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compose/flow/compose.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/tests/helpers.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose::cache {
namespace {

using namespace flow_testing;

// A story of two columns threaded a frame a page through twelve pages.
struct ThreadedBook {
    Document doc = blank_document(12);
    velmora_doc::ids::StoryId story = 0;

    ThreadedBook() {
        std::string text;
        const char* const words[] = {"page", "of", "a", "long", "novel", "set", "in", "two", "columns"};
        for (std::size_t p = 0, w = 0; p < 90; ++p) {
            text += p ? "\n" : "";
            for (std::size_t k = 0; k < 20 + p % 30; ++k) text += std::string(k ? " " : "") + words[w++ % 9];
        }
        const Rect area{36, 36, 300, 250};
        auto [frame, id] = add_frame(doc, area, text);
        story = id;
        thread_frames(doc, story, area, 1, 11);
        for (auto frame_id : doc.story(story)->frames) frame_options(doc, frame_id).columns = 2;
    }
    [[nodiscard]] velmora_doc::ids::ItemId frame(std::size_t index) const { return doc.story(story)->frames[index]; }
};

// Returns and words typed anywhere, each shown at a frame of the thread: what
// the cache hands first is the fresh composition's frames in view, and the
// whole composition, read right after as a command reads it (for this
// snapshot and for the one before), is a fresh composition; the memo comes
// back whole from the worker, so the next edit reuses the unchanged paragraphs.
TEST(CacheInView, FramesInViewFirstThenTheWholeThreadAsAFreshRun) {
    ThreadedBook book;
    Cache cache;
    (void)cache.get(book.doc, book.story);
    std::mt19937 rng(7);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::size_t handed = 0, reused = 0;
    Document before = book.doc;
    for (int step = 0; step < 16; ++step) {
        auto* s = book.doc.story_mut(book.story);
        const std::size_t at = below(s->text.size() + 1);
        (void)s->insert(at, step % 2 ? "\n" : " typed words");
        const std::size_t in_view = below(8);
        const ComposedStory fresh = compose_story(book.doc, book.story, {});
        const std::vector<velmora_doc::ids::ItemId> view{book.frame(in_view)};
        const InView first = cache.get_in_view(book.doc, book.story, view);
        ASSERT_TRUE(first.composed);
        const std::string where = "step " + std::to_string(step);
        if (first.whole) {
            EXPECT_EQ(*first.composed, fresh) << where;
        } else {
            ++handed;
            ASSERT_EQ(first.composed->frames.size(), fresh.frames.size()) << where;
            for (std::size_t f = 0; f <= in_view; ++f)
                EXPECT_EQ(first.composed->frames[f], fresh.frames[f]) << where << ", frame " << f;
            // Asked again for the frame in view, the same frames serve (unless the rest is done);
            // for a later frame, the whole thread.
            const InView again = cache.get_in_view(book.doc, book.story, view);
            EXPECT_TRUE(again.whole || again.composed == first.composed) << where;
            const std::vector<velmora_doc::ids::ItemId> later{book.frame(in_view + 2)};
            const InView beyond = cache.get_in_view(book.doc, book.story, later);
            EXPECT_TRUE(beyond.whole) << where;
            EXPECT_EQ(*beyond.composed, fresh) << where;
        }
        // Every other caller waits for the worker (a second edit's view among them, every other step).
        if (step % 4 == 1) {
            const Document shown = book.doc;
            (void)book.doc.story_mut(book.story)->insert(0, "\n");
            (void)cache.get_in_view(book.doc, book.story, view);
            EXPECT_EQ(*cache.get(shown, book.story), fresh) << where << ": the snapshot before";
        }
        const auto whole = cache.get(book.doc, book.story);
        EXPECT_FALSE(cache.composing(book.story)) << where;
        EXPECT_EQ(*whole, compose_story(book.doc, book.story, {})) << where;
        // (The worker's run, which made the entry: an edit prepares a paragraph or two again.)
        const auto run = cache.last_run(book.story);
        ASSERT_TRUE(run.has_value()) << where;
        EXPECT_LT(run->prepared, run->paragraphs / 4) << where;
        reused += run->settled + run->moved + run->moved_across;
        EXPECT_EQ(*cache.get(before, book.story), compose_story(before, book.story, {})) << where;
        before = book.doc;
    }
    EXPECT_GT(handed, 8u);
    EXPECT_GT(reused, 0u);
}

// A run with the frames in view that, once it has handed them over, holds
// back its end until the test lets it go (`open`): meanwhile the rest of
// that snapshot counts as being composed.
struct HeldRest {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = true;
    int rests = 0;  // the rests composed, as the cache reports them

    void open() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    void wait_for_rests(int n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return rests >= n; });
    }
};

// The composition run, whose composition of a story with its frames in view first waits, once done, until
// `held` opens: the rest of the thread stays under way until then.
MemoComposer composer_held_by(HeldRest& held) {
    return [&held](const Document& doc, velmora_doc::ids::StoryId id, const ComposeOptions& options,
                   FlowMemo* memo) {
        auto out = std::make_shared<const ComposedStory>(compose_story(doc, id, options, memo));
        if (options.view_first) {
            std::unique_lock lock(held.mutex);
            held.changed.wait(lock, [&] { return !held.hold; });
        }
        return out;
    };
}

// A burst of edits while the composition of an earlier one ends only later (a
// composer that holds on after its run): the window's calls never wait for it.
// They answer none, nothing of their snapshot is at hand, the last whole
// composition stays readable; once it ends (the cache says so) the newest
// snapshot is asked for, and what it gives first and then whole is a fresh
// run's, with the memo the held run left. (The held run's rest was stopped:
// its snapshot, read whole, is composed again.)
TEST(CacheInView, ABurstOfEditsDoesNotWaitForTheRestOfAnEarlierOne) {
    ThreadedBook book;
    HeldRest held;
    Cache cache(composer_held_by(held));
    cache.on_rest_composed([&](velmora_doc::ids::StoryId) {
        std::lock_guard lock(held.mutex);
        ++held.rests;
        held.changed.notify_all();
    });
    const auto before = cache.get(book.doc, book.story);
    const std::vector<velmora_doc::ids::ItemId> view{book.frame(1)};
    (void)book.doc.story_mut(book.story)->insert(0, "\n");
    const Document first_edit = book.doc;
    const auto first = cache.try_in_view(book.doc, book.story, view);
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->whole);
    EXPECT_TRUE(cache.composing(book.story));
    std::mt19937 rng(11);
    for (int step = 0; step < 5; ++step) {
        auto* s = book.doc.story_mut(book.story);
        (void)s->insert(std::uniform_int_distribution<std::size_t>(0, s->text.size())(rng), step % 2 ? "\n" : " more");
        // (Run apart, so that a call that waits fails here rather than holding the test.)
        auto asked = std::async(std::launch::async, [&] { return cache.try_in_view(book.doc, book.story, view); });
        const bool answered = asked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "step " << step << ": the call waited for the earlier rest";
        if (!answered) held.open();
        EXPECT_FALSE(asked.get().has_value()) << "step " << step;
        EXPECT_EQ(cache.composed_now(book.doc, book.story).composed, nullptr) << "step " << step;
        EXPECT_EQ(cache.composed_now(first_edit, book.story).composed, first->composed) << "step " << step;
        EXPECT_EQ(cache.last_whole(book.story), before) << "step " << step;
    }
    held.open();
    held.wait_for_rests(1);
    EXPECT_FALSE(cache.composing(book.story));
    EXPECT_EQ(*cache.get(first_edit, book.story), compose_story(first_edit, book.story, {}));
    const ComposedStory fresh = compose_story(book.doc, book.story, {});
    const auto newest = cache.try_in_view(book.doc, book.story, view);
    ASSERT_TRUE(newest.has_value());
    for (std::size_t f = 0; f <= 1; ++f) EXPECT_EQ(newest->composed->frames[f], fresh.frames[f]) << "frame " << f;
    EXPECT_EQ(*cache.get(book.doc, book.story), fresh);
    const auto run = cache.last_run(book.story);
    ASSERT_TRUE(run.has_value());
    EXPECT_LT(run->prepared, run->paragraphs / 4);
}


// The composition run, whose rest after the frames in view is held until `released` or until the cache
// stops it (which a newer snapshot's frames in view do): what the runs did is counted.
struct HeldUntilStopped {
    std::atomic<bool> released{false};
    std::atomic<int> stopped{0};
    std::atomic<int> whole{0};

    MemoComposer composer() {
        return [this](const Document& doc, velmora_doc::ids::StoryId id, const ComposeOptions& options, FlowMemo* memo) {
            if (!options.view_first) return std::make_shared<const ComposedStory>(compose_story(doc, id, options, memo));
            const ViewFirst& asked = *options.view_first;
            ViewFirst view = asked;
            view.hand = [this, &asked](ComposedStory shown) {
                asked.hand(std::move(shown));
                while (!released.load() && !asked.stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            ComposeOptions held = options;
            held.view_first = &view;
            auto out = std::make_shared<const ComposedStory>(compose_story(doc, id, held, memo));
            asked.stopped = view.stopped;
            ++(view.stopped ? stopped : whole);
            return out;
        };
    }
};

// Typing fast: each edit's frames in view are composed at once, and the rest of
// the thread of each earlier snapshot is stopped rather than composed, so the
// whole thread is composed once, for the newest text. Whatever is read of the
// snapshots in between is right: the frames in view the window showed (from
// which the next edit's damage is found), and, asked for by a command, the
// whole composition a fresh run gives. The memo comes back from every stopped
// run with the paragraphs it did not come to.
TEST(CacheInView, ABurstOfEditsStopsTheRestOfEachEarlierOne) {
    ThreadedBook book;
    HeldUntilStopped held;
    Cache cache(held.composer());
    const auto before = cache.get(book.doc, book.story);
    const std::vector<velmora_doc::ids::ItemId> view{book.frame(1)};
    std::vector<Document> typed;
    for (int step = 0; step < 6; ++step) {
        // Each edit adds a line at the story's start: every later line of the thread moves.
        (void)book.doc.story_mut(book.story)->insert(0, step % 2 ? "\n" : "typed\n");
        typed.push_back(book.doc);
        const InView first = cache.get_in_view(book.doc, book.story, view);
        ASSERT_NE(first.composed, nullptr);
        ASSERT_FALSE(first.whole) << "step " << step;
        const ComposedStory fresh = compose_story(book.doc, book.story, {});
        for (std::size_t f = 0; f <= 1; ++f) EXPECT_EQ(first.composed->frames[f], fresh.frames[f]) << "step " << step;
        EXPECT_EQ(cache.last_whole(book.story), before) << "step " << step;
    }
    // The frames in view of the last stopped snapshot, as the window drew them.
    const auto shown = cache.composed_for(typed[4], book.story);
    ASSERT_NE(shown, nullptr);
    const ComposedStory fresh = compose_story(typed[4], book.story, {});
    for (std::size_t f = 0; f <= 1; ++f) EXPECT_EQ(shown->frames[f], fresh.frames[f]);
    held.released = true;
    EXPECT_EQ(*cache.get(book.doc, book.story), compose_story(book.doc, book.story, {}));
    EXPECT_EQ(held.stopped.load(), 5);
    EXPECT_EQ(held.whole.load(), 1);
    const auto run = cache.last_run(book.story);
    ASSERT_TRUE(run.has_value());
    // (Each paragraph the edits added was prepared by the run that first set its frame in view.)
    EXPECT_LE(run->prepared, 2u);
    // A stopped snapshot read whole, as a command reads it.
    EXPECT_EQ(*cache.get(typed[2], book.story), compose_story(typed[2], book.story, {}));
}

// The window lets go of the previous composition once it shows the current one: while the rest of the
// current one is composed, the composition it replaces is to become the previous one, and is asked for
// again once it has.
TEST(CacheInView, ThePreviousCompositionGoesOnlyOnceTheRestIsComposed) {
    ThreadedBook book;
    HeldUntilStopped held;
    Cache cache(held.composer());
    (void)cache.get(book.doc, book.story);
    (void)book.doc.story_mut(book.story)->insert(0, "\n");
    ASSERT_FALSE(cache.get_in_view(book.doc, book.story, std::vector{book.frame(1)}).whole);
    EXPECT_FALSE(cache.drop_previous_before(book.doc));
    held.released = true;
    (void)cache.get(book.doc, book.story);
    EXPECT_NE(cache.previous_of(book.story), nullptr);
    EXPECT_TRUE(cache.drop_previous_before(book.doc));
    EXPECT_EQ(cache.previous_of(book.story), nullptr);
}

// Two threads drawing the window (the interface's and the renderer's) ask for the same new snapshot while the
// rest of an earlier one is composed: both wait for that rest, then one starts the next composition and the
// other, finding it started, waits for it. Both answer with the fresh run's composition.
TEST(CacheInView, TwoCallsBehindAnEarlierRestBothAnswer) {
    ThreadedBook book;
    HeldRest held;
    Cache cache(composer_held_by(held));
    (void)cache.get(book.doc, book.story);
    const std::vector<velmora_doc::ids::ItemId> view{book.frame(1)};
    (void)book.doc.story_mut(book.story)->insert(0, "\n");
    const auto first = cache.try_in_view(book.doc, book.story, view);
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->whole);
    (void)book.doc.story_mut(book.story)->insert(0, "\n");
    const Document second = book.doc;
    std::atomic<int> asking{0};
    const auto ask = [&] {
        ++asking;
        return cache.get_in_view(second, book.story, view);
    };
    auto one = std::async(std::launch::async, ask);
    auto other = std::async(std::launch::async, ask);
    while (asking.load() < 2) std::this_thread::yield();
    // (Time for both to reach the wait for the held rest; a call that comes later joins the other's.)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.open();
    const auto answers = [](auto& call) { return call.wait_for(std::chrono::seconds(30)) == std::future_status::ready; };
    if (!answers(one) || !answers(other)) {
        // (The waiting threads cannot be ended: the test ends here rather than hanging on them.)
        std::fprintf(stderr, "a call for the new snapshot never answered\n");
        std::abort();
    }
    const ComposedStory fresh = compose_story(second, book.story, {});
    for (auto* call : {&one, &other}) {
        const InView got = call->get();
        ASSERT_NE(got.composed, nullptr);
        for (std::size_t f = 0; f <= 1; ++f) EXPECT_EQ(got.composed->frames[f], fresh.frames[f]) << "frame " << f;
    }
    EXPECT_EQ(*cache.get(second, book.story), fresh);
}

// Once the frames in view are handed over, the rest of the thread waits for the window to have drawn them
// (`view_drawn`), or for a reader of the whole, at most kRestPause; then it goes on as a batch thread behind
// the window's, while the frames in view were set at the window's own priority.
TEST(CacheInView, TheRestWaitsForTheWindowsDrawingThenGoesOnBehindIt) {
    for (const bool by_reader : {false, true}) {
        SCOPED_TRACE(by_reader ? "a reader waits for the whole" : "the window has drawn");
        ThreadedBook book;
        std::atomic<bool> released{false};  // set just before the test lets the rest go on
        struct Seen {
            int policy_in_view = -1;
            int policy_rest = -1;
            bool released = false;
            std::chrono::steady_clock::duration waited{};
        };
        std::mutex seen_mutex;
        std::optional<Seen> seen;
        Cache cache(MemoComposer([&](const Document& doc, velmora_doc::ids::StoryId id, const ComposeOptions& options,
                                     FlowMemo* memo) {
            if (!options.view_first) return std::make_shared<const ComposedStory>(compose_story(doc, id, options, memo));
            ComposeOptions watched = options;
            auto view = std::make_shared<ViewFirst>(*options.view_first);
            view->hand = [&, hand = options.view_first->hand](ComposedStory shown) {
                Seen s;
                s.policy_in_view = sched_getscheduler(0);
                const auto handed = std::chrono::steady_clock::now();
                hand(std::move(shown));
                s.waited = std::chrono::steady_clock::now() - handed;
                s.released = released.load();
                s.policy_rest = sched_getscheduler(0);
                std::lock_guard lock(seen_mutex);
                seen = s;
            };
            watched.view_first = view.get();
            return std::make_shared<const ComposedStory>(compose_story(doc, id, watched, memo));
        }));
        (void)cache.get(book.doc, book.story);
        const int window_policy = sched_getscheduler(0);
        (void)book.doc.story_mut(book.story)->insert(0, "\n");
        const InView first = cache.get_in_view(book.doc, book.story, std::vector{book.frame(1)});
        ASSERT_FALSE(first.whole);
        // A while for a rest that did not wait to be seen going on.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        released = true;
        if (!by_reader) cache.view_drawn();
        EXPECT_EQ(*cache.get(book.doc, book.story), compose_story(book.doc, book.story, {}));
        std::lock_guard lock(seen_mutex);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->policy_in_view, window_policy);
        EXPECT_EQ(seen->policy_rest, SCHED_BATCH);
        // (Let go by the pause's end only when this thread did not come to it for that long.)
        EXPECT_TRUE(seen->released || seen->waited >= kRestPause) << "the rest went on at once";
    }
    // With nothing under way, the window's word is nothing to wait for.
    Cache idle;
    idle.view_drawn();
    EXPECT_FALSE(idle.composing(1));
}

}  // namespace
}  // namespace velmora_compose::cache
