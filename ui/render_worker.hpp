// The render worker: one background thread per canvas pane that draws full
// canvas pictures while the interface keeps showing the previous one. Only
// the newest waiting job is drawn; each drawn job sends back one result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/channel.hpp"
#include "base/shared.hpp"
#include "compose/view/cache.hpp"
#include "engine/document.hpp"
#include "render/renderer.hpp"

namespace velmora_ui {

// Milliseconds since the Unix epoch by the real-time clock, with the
// fraction; 0 when the clock lies before the epoch.
[[nodiscard]] double now_ms();

// One picture of the canvas: the spreads and their places, the snapshot they
// come from, canvas to pixels, the bitmap's size and how to draw.
struct RenderRequest {
    std::vector<velmora_render::Placed> placed;
    base::Shared<velmora_engine::Document> snapshot;
    velmora_geom::Affine xf;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    velmora_render::RenderOptions options;
};

namespace render_worker {

struct Job {
    RenderRequest request;
    std::shared_ptr<velmora_compose::cache::Cache> cache;
    // What the thread's renderer reads composition through; absent, the
    // cache's whole compositions.
    std::shared_ptr<velmora_render::Compositions> compositions;
    std::uint64_t id = 0;
    // Runs on the thread over the drawn bitmap before it is sent back (the
    // window's colour views and alpha form), so the interface only uploads it.
    std::function<void(velmora_render::Rendered&)> finish;
    // Draws nothing: the thread's renderer lets go of what it keeps for
    // documents no longer open. Never replaces a drawing job waiting with it.
    bool release = false;
    // Pixels of a bitmap shown and done with, for the thread's renderer to
    // draw this job's bitmap into.
    std::vector<std::uint8_t> spare;
    // Draws nothing: the thread's renderer lets go of the prepared glyphs of
    // compositions nothing else holds any more (an edited story's older ones,
    // each holding every line of its story). Never replaces a drawing job either.
    bool drop_unheld = false;
};

struct Done {
    velmora_render::Rendered bitmap;
    std::uint64_t id = 0;
    double ms = 0;
};

// How the thread draws a job; the default uses a renderer of the thread's own.
using DrawJob = std::function<velmora_render::Rendered(const Job&)>;

class Worker {
public:
    // Starts the thread; `repaint` is called (on the thread) after every
    // result. None when the thread cannot be started.
    [[nodiscard]] static std::optional<Worker> spawn(std::function<void()> repaint, DrawJob draw = {});

    // Hands a job over; dropped quietly when the thread has ended.
    void submit(Job job);
    // Asks the thread to let go of what it keeps for closed documents.
    void release();
    // Asks the thread to let go of what it keeps for compositions replaced since (see `Job::drop_unheld`).
    void drop_unheld();
    // The next result waiting, never blocking.
    [[nodiscard]] std::optional<Done> take();

    Worker(Worker&&) noexcept = default;
    // The thread replaced is joined once its job channel has closed.
    Worker& operator=(Worker&& other) noexcept {
        jobs_ = std::move(other.jobs_);
        done_ = std::move(other.done_);
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~Worker() = default;

private:
    // Posts a job that draws nothing, with `flag` set.
    void signal(bool Job::*flag);

    Worker(std::jthread thread, base::Sender<Job> jobs, base::Receiver<Done> done)
        : thread_(std::move(thread)), jobs_(std::move(jobs)), done_(std::move(done)) {}
    // Joined when the worker goes, after its job channel has closed (members go
    // in reverse order): a drawing under way ends before the window does, and
    // never reads what the process's end takes away.
    std::jthread thread_;
    base::Sender<Job> jobs_;
    base::Receiver<Done> done_;
};

}  // namespace render_worker
}  // namespace velmora_ui
