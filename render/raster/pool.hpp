// A persistent pool of worker threads for the rasteriser's bands. The threads
// start when first needed and live as long as the pool; each run hands out
// job indices to the workers and to the calling thread until all are done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora_render::raster {

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Runs job(i) for every i below `count`, on up to `workers` pool threads
    // and the calling thread, and returns when every job has ended. `job` must
    // not throw. Runs are one at a time per pool.
    void run(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& job);

    [[nodiscard]] std::size_t thread_count() const;

    // Each of the pool's threads has its heap give back the free pages at its
    // top (base::trim_own_heap): they draw in blocks they free in pieces.
    void trim_thread_heaps();

private:
    void grow(std::size_t workers);
    void work(std::size_t rank);
    // Takes job indices of the current run until none is left.
    void drain(const std::function<void(std::size_t)>& job);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::jthread> threads_;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;
    std::size_t busy_ = 0;
    std::size_t allowed_ = 0;
};

}  // namespace velmora_render::raster
