#include "compose/flow/tail_guess.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

namespace velmora_compose {

namespace {

// The threads breaking guesses: few, since a guess only saves work when it is right.
constexpr std::size_t kGuessThreads = 2;

// The workers and their queue, for the whole process; they stop when it ends.
class GuessWorkers {
public:
    static GuessWorkers& get() {
        static GuessWorkers workers;
        return workers;
    }

    ~GuessWorkers() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void add(std::vector<std::shared_ptr<TailGuess>> guesses, std::size_t first_lines) {
        {
            std::lock_guard lock(mutex_);
            first_lines_ = first_lines;
            for (auto& guess : guesses) queue_.push_back(std::move(guess));
            while (threads_.size() < kGuessThreads) threads_.emplace_back([this] { work(); });
        }
        wake_.notify_all();
    }

    void settle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
    }

private:
    GuessWorkers() = default;

    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            std::shared_ptr<TailGuess> guess = std::move(queue_.front());
            queue_.pop_front();
            const std::size_t first_lines = first_lines_;
            ++busy_;
            lock.unlock();
            if (!guess->dropped.load(std::memory_order_relaxed)) break_guess(*guess, first_lines);
            guess.reset();
            lock.lock();
            if (--busy_ == 0 && queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<TailGuess>> queue_;
    std::vector<std::thread> threads_;
    std::size_t first_lines_ = 0;
    std::size_t busy_ = 0;  // guesses being broken
    bool stop_ = false;
};

}  // namespace

bool guessable(const velmora_doc::attrs::ParaProps& props, std::size_t items, bool has_tab) {
    return choose_breaker(props, items, has_tab) != BreakerKind::FirstFit;
}

void break_guess(TailGuess& guess, std::size_t first_lines) {
    const PreparedPara& para = guess.prepared ? *guess.prepared : *guess.packed->rest;
    std::span<const shape::Glyph> items = para.items;
    thread_local std::vector<shape::Glyph> unpacked;
    if (!guess.prepared) {
        // Only the part is read: the items before it stay as they are.
        const std::size_t n = guess.packed->items.size();
        if (unpacked.size() < n) unpacked.resize(n);
        guess.packed->items.unpack_range(guess.from, n, unpacked);
        items = std::span<const shape::Glyph>(unpacked).first(n);
    }
    const velmora_doc::attrs::ParaProps& props = para.props;
    const double x0 = guess.x0, x1 = guess.x1;
    const std::size_t placed = guess.placed;
    const auto width_of = [&](std::size_t line) { return line_width(props, x1 - x0, nullptr, line + placed, true); };
    const auto tab_origin = [&](std::size_t line) {
        return 0.0 + props.left_indent + (line + placed == 0 ? props.first_line_indent : 0.0);
    };
    guess.breaks = start_breaking(props, items, guess.from, guess.has_tab, para.hyphenate_after, para.spacing,
                                  width_of, tab_origin, first_lines);
    guess.prepared.reset();
    guess.packed.reset();
    guess.done.store(true, std::memory_order_release);
}

void guess_ahead(std::vector<std::shared_ptr<TailGuess>> guesses, std::size_t first_lines) {
    if (!guesses.empty()) GuessWorkers::get().add(std::move(guesses), first_lines);
}

void settle_guesses() { GuessWorkers::get().settle(); }

}  // namespace velmora_compose
