#include "base/task_pool.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace base {

namespace {
constexpr int kBatchNice = 5;
}  // namespace

void run_as_batch() {
    const sched_param none{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
#if defined(__linux__)
    // Per thread: the nice value of a thread id is that thread's alone.
    const int tid = static_cast<int>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::min(nice + kBatchNice, 19));
#endif
}

TaskPool::TaskPool(std::size_t threads, std::string name, Workers workers)
    : limit_(std::max<std::size_t>(threads, 1)), name_(std::move(name).substr(0, 15)), workers_(workers) {}

TaskPool::~TaskPool() {
    std::ptrdiff_t workers = 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        workers = static_cast<std::ptrdiff_t>(threads_.size());
    }
    if (workers > 0) ready_.release(workers);
    threads_.clear();  // joins, once the queue is empty
}

std::size_t TaskPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

bool TaskPool::post(std::move_only_function<void()> job) {
    std::unique_lock lock(mutex_);
    // A worker more when every one started has a job, running or queued.
    if (wants_worker(threads_.size(), limit_, running_ + queue_.size())) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The workers there are take the job, when there are any.
        }
    }
    if (threads_.empty()) return false;
    queue_.push_back(std::move(job));
    lock.unlock();
    ready_.release();
    return true;
}

void TaskPool::work() {
    pthread_setname_np(pthread_self(), name_.c_str());
    if (workers_ == Workers::Batch) run_as_batch();
    while (true) {
        ready_.acquire();
        std::unique_lock lock(mutex_);
        // A job's count may find the job taken by a worker that came for the
        // pool's end: it ends once the queue is empty.
        if (queue_.empty()) {
            if (stopping_) return;
            continue;
        }
        std::move_only_function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        --running_;
    }
}

}  // namespace base
