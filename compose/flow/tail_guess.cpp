#include "compose/flow/tail_guess.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "base/heap.hpp"
#include "base/task_pool.hpp"
#include "compose/breaker.hpp"
#include "compose/flow/line_setting.hpp"
#include "compose/flow/memo_heap.hpp"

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
            // A guess is the memo's: broken into the heap of the memo that made it.
            for (auto& guess : guesses) queue_.push_back({std::move(guess), run_detail::memo_records_heap()});
            while (threads_.size() < kGuessThreads) threads_.emplace_back([this] { work(); });
        }
        wake_.notify_all();
    }

    void settle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
    }

    // Has every worker let go of the lists it keeps between guesses once it
    // is idle; with `wait`, returns once they all have.
    void release_rooms(bool wait) {
        std::unique_lock lock(mutex_);
        ++rooms_asked_;
        released_ = 0;
        const std::size_t workers = threads_.size();
        wake_.notify_all();
        if (wait) idle_.wait(lock, [&] { return stop_ || released_ >= workers; });
    }

private:
    GuessWorkers() = default;

    void work() {
        // A guess serves the next edit, if any: the composition and the drawing of this one come first.
        base::run_as_batch();
        std::unique_lock lock(mutex_);
        std::uint64_t rooms_released = rooms_asked_;
        bool holds_rooms = false;  // whether it broke a guess since it last let go of its lists
        while (true) {
            const auto woken = [&] { return stop_ || !queue_.empty() || rooms_released != rooms_asked_; };
            if (!holds_rooms) {
                wake_.wait(lock, woken);
            } else if (!wake_.wait_for(lock, kIdleRooms, woken)) {
                // A while with nothing to break: the lists go.
                lock.unlock();
                release_breaking_rooms();
                lock.lock();
                holds_rooms = false;
                continue;
            }
            if (stop_) return;
            if (queue_.empty()) {
                holds_rooms = false;
                rooms_released = rooms_asked_;
                lock.unlock();
                release_breaking_rooms();
                lock.lock();
                ++released_;
                idle_.notify_all();
                continue;
            }
            auto [guess, heap] = std::move(queue_.front());
            queue_.pop_front();
            holds_rooms = true;
            const std::size_t first_lines = first_lines_;
            ++busy_;
            lock.unlock();
            if (!guess->dropped.load(std::memory_order_relaxed)) {
                const run_detail::MemoRecordsIn records(heap);
                const run_detail::ForNextEdit kept;
                break_guess(*guess, first_lines);
            }
            guess.reset();
            lock.lock();
            if (--busy_ == 0 && queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::pair<std::shared_ptr<TailGuess>, base::SlabHeap*>> queue_;
    std::vector<std::thread> threads_;
    std::size_t first_lines_ = 0;
    std::size_t busy_ = 0;  // guesses being broken
    std::uint64_t rooms_asked_ = 0;  // times the workers were asked to let go of their lists
    std::size_t released_ = 0;       // workers that have since the last time
    bool stop_ = false;
};

// Sets the first lines of a broken guess as setting sets continued lines
// without a drop cap in its column. Not when marks over the text would need
// the run's fonts.
void set_guessed_lines(TailGuess& guess, const PreparedPara& para) {
    if (std::any_of(para.styles.begin(), para.styles.end(),
                    [](const RunStyle& style) { return style.ruby || style.kenten; }))
        return;
    const auto& breaks = guess.breaks.lines;
    const velmora_doc::attrs::ParaProps& props = para.props;
    // The lines hold slices of one block, which shares their drawings and advances.
    auto block = std::make_shared<GlyphBlock>();
    for (std::size_t b = 0; b < std::min(guess.set_lines, breaks.size()); ++b) {
        MeasuredLine got = measured_line(para, guess.from, breaks, b);
        SetLine& line = guess.lines.emplace(got.first, SetLine{})->second;
        static_cast<MeasuredLine&>(line) = std::move(got);
        const MeasuredLine& measured = line;
        line.set = true;
        line.ahead = true;
        const double left = props.left_indent, right = props.right_indent;
        LineGlyphsInput input =
            measured_line_input(para, measured, guess.x0, guess.x1, left, right, guess.left_page, guess.vertical);
        line.ends_with_break = input.ends_with_break;
        input.style_map = map_of(guess.style_map);
        input.offset_shift = static_cast<std::int64_t>(guess.para_start) - static_cast<std::int64_t>(para.start);
        LineGlyphs set = set_line_glyphs(input);
        line.place = SetPlace::of(input);
        line.style_map = guess.style_map;
        line.para_start = guess.para_start;
        line.glyphs = GlyphList::slice(block, block->size(), set.glyphs.size());
        block->append(set.glyphs);
        line.text_end_x = set.text_end_x;
        line.word_space = set.word_space;
    }
    block->seal();
}

// The items of the paragraph a guess is broken from, unpacked, which each
// thread keeps from one guess to the next.
thread_local std::vector<shape::Glyph> guess_unpacked_items;
thread_local PreparedPara guess_unpacked_para;

}  // namespace

bool guessable(const velmora_doc::attrs::ParaProps& props, std::size_t items, bool has_tab) {
    return choose_breaker(props, items, has_tab) != BreakerKind::FirstFit;
}

void release_guess_room() {
    // Swapped out, not assigned `{}`: that would empty the list and keep its room.
    std::vector<shape::Glyph>().swap(guess_unpacked_items);
    guess_unpacked_para = {};
}

void release_breaking_rooms() {
    std::vector<shape::Glyph>().swap(run_detail::UnpackRoom::kept());
    breaker::release_kept_lists();
    release_line_room();
    release_guess_room();
    base::trim_own_heap();
}

void break_guess(TailGuess& guess, std::size_t first_lines) {
    const PreparedPara* whole = guess.prepared.get();
    std::span<const shape::Glyph> items = whole ? std::span<const shape::Glyph>(whole->items) : std::span<const shape::Glyph>();
    std::vector<shape::Glyph>& unpacked = guess_unpacked_items;
    PreparedPara& unpacked_whole = guess_unpacked_para;
    if (!whole && guess.set_lines > 0) {
        // Lines are set from the paragraph with the items of the part in place.
        unpack_para_rest(*guess.packed, unpacked_whole);
        guess.packed->items.unpack_range(guess.from, guess.packed->items.size(), unpacked_whole.items);
        whole = &unpacked_whole;
        items = unpacked_whole.items;
    } else if (!whole) {
        // Only the part is read: the items before it stay as they are.
        const std::size_t n = guess.packed->items.size();
        if (unpacked.size() < n) unpacked.resize(n);
        guess.packed->items.unpack_range(guess.from, n, unpacked);
        items = std::span<const shape::Glyph>(unpacked).first(n);
    }
    const PreparedPara& para = whole ? *whole : *guess.packed->rest;
    const velmora_doc::attrs::ParaProps& props = para.props;
    const double x0 = guess.x0, x1 = guess.x1;
    const std::size_t placed = guess.placed;
    const auto width_of = [&](std::size_t line) { return line_width(props, x1 - x0, nullptr, line + placed, true); };
    const auto tab_origin = [&](std::size_t line) {
        return 0.0 + props.left_indent + (line + placed == 0 ? props.first_line_indent : 0.0);
    };
    if (!guess.broken)
        guess.breaks = start_breaking(props, items, guess.from, guess.has_tab, para.hyphenate_after, para.spacing,
                                      width_of, tab_origin, first_lines);
    if (guess.set_lines > 0) set_guessed_lines(guess, para);
    guess.prepared.reset();
    guess.packed.reset();
    guess.done.store(true, std::memory_order_release);
}

void guess_ahead(std::vector<std::shared_ptr<TailGuess>> guesses, std::size_t first_lines) {
    if (!guesses.empty()) GuessWorkers::get().add(std::move(guesses), first_lines);
}

void settle_guesses() { GuessWorkers::get().settle(); }

void release_guess_worker_rooms(bool wait) { GuessWorkers::get().release_rooms(wait); }

}  // namespace velmora_compose
