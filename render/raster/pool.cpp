/*
 * Hands the indices of one run at a time to persistent threads and the caller. run publishes the
 * job and its counters under the mutex and raises the generation, which wakes the threads in work;
 * they and the caller then take indices in drain until none is left.
 */
#include "render/raster/pool.hpp"

#include <pthread.h>

#include <latch>

#include "base/heap.hpp"

namespace velmora_render::raster {

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The mutex is already released, since workers need it to wake and leave.
    threads_.clear();  // joins
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void WorkerPool::trim_thread_heaps() {
    const std::size_t threads = thread_count();
    if (threads == 0) return;
    // One job for each thread and the caller: none ends before every one has begun, so each takes one.
    std::latch all(static_cast<std::ptrdiff_t>(threads + 1));
    run(threads + 1, threads, [&all](std::size_t) {
        base::trim_own_heap();
        all.arrive_and_wait();
    });
}

// Called with the mutex held. A new thread blocks on it until run has published, then joins that
// run because its seen generation is still 0.
void WorkerPool::grow(std::size_t workers) {
    while (threads_.size() < workers) {
        const std::size_t rank = threads_.size();
        threads_.emplace_back([this, rank] {
            pthread_setname_np(pthread_self(), "velmora-raster");
            work(rank);
        });
    }
}

void WorkerPool::drain(const std::function<void(std::size_t)>& job) {
    std::unique_lock lock(mutex_);
    while (next_ < count_) {
        const std::size_t index = next_++;
        lock.unlock();
        job(index);
        lock.lock();
        if (++finished_ == count_) done_.notify_all();
    }
}

void WorkerPool::work(std::size_t rank) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        // A thread that wakes after the run has ended finds no job and goes back to waiting.
        if (rank >= allowed_ || job_ == nullptr) continue;
        const std::function<void(std::size_t)>* job = job_;
        ++busy_;
        lock.unlock();
        drain(*job);
        lock.lock();
        if (--busy_ == 0) done_.notify_all();
    }
}

void WorkerPool::run(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    {
        std::lock_guard lock(mutex_);
        grow(workers);
        job_ = &job;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        allowed_ = workers;
        ++generation_;
    }
    wake_.notify_all();
    drain(job);
    std::unique_lock lock(mutex_);
    // Finished jobs alone are not enough: a worker still inside drain could take indices of the
    // next run with this run's job.
    done_.wait(lock, [&] { return finished_ == count_ && busy_ == 0; });
    job_ = nullptr;
    count_ = 0;
}

}  // namespace velmora_render::raster
