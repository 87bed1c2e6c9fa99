// The render worker: newest-only drawing, one result per drawn job, and a
// thread that ends with its owner.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "ui/render_worker.hpp"

namespace {

using velmora_ui::render_worker::Done;
using velmora_ui::render_worker::Job;
using velmora_ui::render_worker::Worker;

// A drawing step that holds job 0 until released and records what it drew.
struct HeldDraw {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex lock;
    std::vector<std::uint64_t> drawn;
    // Lives as long as the thread keeps its drawing step.
    std::shared_ptr<int> token = std::make_shared<int>(0);

    velmora_ui::render_worker::DrawJob draw() {
        return [this, keep = token](const Job& job) {
            if (job.id == 0) {
                started.set_value();
                released.wait();
            }
            std::lock_guard guard(lock);
            drawn.push_back(job.id);
            return velmora_render::Rendered{};
        };
    }
};

Done wait_for_result(Worker& worker) {
    for (int i = 0; i < 5000; ++i) {
        if (auto done = worker.take()) return std::move(*done);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no result";
    return {};
}

TEST(RenderWorker, DrawsOnlyTheNewestWaitingJob) {
    HeldDraw held;
    std::atomic<int> repaints = 0;
    auto worker = Worker::spawn([&] { ++repaints; }, held.draw());
    ASSERT_TRUE(worker);
    worker->submit(Job{.id = 0});
    held.started.get_future().wait();
    for (std::uint64_t id = 1; id <= 3; ++id) worker->submit(Job{.id = id});
    held.release.set_value();
    EXPECT_EQ(wait_for_result(*worker).id, 0U);
    EXPECT_EQ(wait_for_result(*worker).id, 3U);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(worker->take());
    std::lock_guard guard(held.lock);
    EXPECT_EQ(held.drawn, (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(repaints, 2);
}

// A request to let go arriving after a drawing job never stands in for it:
// the canvas would wait for that picture for ever.
TEST(RenderWorker, ReleaseNeverReplacesAWaitingJob) {
    HeldDraw held;
    auto worker = Worker::spawn({}, held.draw());
    ASSERT_TRUE(worker);
    worker->submit(Job{.id = 0});
    held.started.get_future().wait();
    worker->submit(Job{.id = 1});
    worker->release();
    held.release.set_value();
    EXPECT_EQ(wait_for_result(*worker).id, 0U);
    EXPECT_EQ(wait_for_result(*worker).id, 1U);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(worker->take()) << "a release sends nothing back";
    std::lock_guard guard(held.lock);
    EXPECT_EQ(held.drawn, (std::vector<std::uint64_t>{0, 1}));
}

// Dropped mid-render, the worker waits for that render (it reads what the
// process's end takes away), then ends without asking for a repaint or
// drawing the job still waiting.
TEST(RenderWorker, EndsWhenDroppedMidRenderOnceTheRenderIsDone) {
    HeldDraw held;
    std::atomic<int> repaints = 0;
    const std::weak_ptr<int> alive = held.token;
    std::thread releaser;
    {
        auto worker = Worker::spawn([&] { ++repaints; }, held.draw());
        ASSERT_TRUE(worker);
        worker->submit(Job{.id = 0});
        held.started.get_future().wait();
        worker->submit(Job{.id = 1});
        held.token.reset();
        // Let go while the worker is being dropped.
        releaser = std::thread([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            held.release.set_value();
        });
    }
    EXPECT_TRUE(alive.expired()) << "the thread had ended when the worker went";
    releaser.join();
    EXPECT_EQ(repaints, 0);
    std::lock_guard guard(held.lock);
    EXPECT_EQ(held.drawn, (std::vector<std::uint64_t>{0}));
}

TEST(RenderWorker, WallClock) { EXPECT_GT(velmora_ui::now_ms(), 1.6e12); }

}  // namespace
