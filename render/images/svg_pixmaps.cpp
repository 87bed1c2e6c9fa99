// SVG pixmaps at the side the view needs, drawn by the helper process either
// on the calling thread or, for a canvas that must not wait, on one background
// thread of the cache's own.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <set>
#include <thread>

#include "render/images/cache.hpp"
#include "render/images/placed.hpp"

namespace velmora_render::images {

namespace {

thread_local bool SVG_NO_WAIT = false;

struct SvgJob {
    Source source;
    std::uint32_t side = 0;
};

// The background drawings: a queue, the keys queued or in hand, and the callback.
struct SvgQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<SvgJob> jobs;
    std::set<std::pair<std::uintptr_t, std::uint32_t>> pending;
    std::function<void()> ready;
    bool started = false;
};

std::atomic<std::uint64_t> svg_generation_count{0};

// Never destroyed: the background thread may still wait on it at exit.
SvgQueue& svg_queue() {
    static SvgQueue* const queue = new SvgQueue;
    return *queue;
}

// Draws one side now; a failure is remembered for the source as a whole.
SharedPixmap svg_draw(const Source& source, std::uint32_t side) {
    std::optional<raster::Pixmap> pixmap = decode_pixmap_page(*source, 0, side);
    if (!pixmap) {
        std::lock_guard lock(CACHE.mutex);
        if (!CACHE.cache) CACHE.cache.emplace();
        CACHE.cache->mark_bad(source, 0);
        return nullptr;
    }
    auto shared = std::make_shared<const raster::Pixmap>(std::move(*pixmap));
    store(source, side, 0, shared);
    return shared;
}

void svg_background_loop() {
    SvgQueue& queue = svg_queue();
    for (;;) {
        SvgJob job;
        {
            std::unique_lock lock(queue.mutex);
            queue.wake.wait(lock, [&] { return !queue.jobs.empty(); });
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        if (!failed(job.source, 0)) (void)svg_draw(job.source, job.side);
        std::function<void()> ready;
        {
            std::lock_guard lock(queue.mutex);
            queue.pending.erase({identity(job.source), job.side});
            ready = queue.ready;
        }
        ++svg_generation_count;
        if (ready) ready();
    }
}

// Queues one side unless it is queued already; false when no thread could start.
bool svg_enqueue(const Source& source, std::uint32_t side) {
    SvgQueue& queue = svg_queue();
    std::lock_guard lock(queue.mutex);
    if (!queue.started) {
        try {
            std::thread thread(svg_background_loop);
            pthread_setname_np(thread.native_handle(), "velmora-svg");
            thread.detach();
        } catch (const std::system_error&) {
            return false;
        }
        queue.started = true;
    }
    if (queue.pending.insert({identity(source), side}).second) {
        queue.jobs.push_back(SvgJob{source, side});
        queue.wake.notify_one();
    }
    return true;
}

}  // namespace

std::uint32_t svg_side_for(double longest_units, double scale) {
    const double wanted = std::abs(longest_units * scale) * kOversampling;
    std::uint32_t side = kSvgSmallestSide;
    while (side < kSvgLargestSide && double(side) < wanted) side *= 2;
    return side;
}

bool failed(const Source& source, std::uint32_t page) {
    std::lock_guard lock(CACHE.mutex);
    return CACHE.cache && CACHE.cache->bad.contains(Key{identity(source), page, 0});
}

SharedPixmap svg_pixmap(const Source& source, std::uint32_t side) {
    if (SharedPixmap hit = lookup(Key{identity(source), side, 0})) return hit;
    if (failed(source, 0)) return nullptr;
    if (!SVG_NO_WAIT || !svg_enqueue(source, side)) {
        return svg_draw(source, side);
    }
    // Meanwhile the nearest side drawn so far, the larger first.
    SharedPixmap nearest;
    for (std::uint32_t other = kSvgLargestSide; other >= kSvgSmallestSide && !nearest; other /= 2) {
        if (other != side) nearest = lookup(Key{identity(source), other, 0});
    }
    return nearest;
}

NoWaitScope::NoWaitScope() : before_(SVG_NO_WAIT) { SVG_NO_WAIT = true; }
NoWaitScope::~NoWaitScope() { SVG_NO_WAIT = before_; }

void set_ready_callback(std::function<void()> callback) {
    SvgQueue& queue = svg_queue();
    std::lock_guard lock(queue.mutex);
    queue.ready = std::move(callback);
}

std::uint64_t svg_generation() { return svg_generation_count.load(); }

}  // namespace velmora_render::images
