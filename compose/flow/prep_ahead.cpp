#include "compose/flow/prep_ahead.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/heap.hpp"
#include "base/semaphore.hpp"
#include "base/task_pool.hpp"
#include "base/threads.hpp"
#include "compose/breaker.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo_heap.hpp"
#include "compose/flow/tail_guess.hpp"
#include "doc/style/resolve_cache.hpp"

namespace velmora_compose {

namespace ahead_detail {

std::atomic<bool> ENABLED{true};

// The `PrepareInFlow` standing on the calling thread.
thread_local std::size_t IN_FLOW = 0;

// The process's preparation workers: threads started as tasks are posted,
// taking them in the order they were posted. Any number of compositions, on
// any threads, may post at once. Told to leave (`leave`), every worker ends
// once it has taken its part: a thread's end is what hands the blocks its
// allocator cache keeps back to the heap, where nothing else reaches them
// (each would keep a page of the heap from the system); the next task posted
// starts them again.
class PrepWorkers {
public:
    static PrepWorkers& get() {
        static PrepWorkers workers;
        return workers;
    }

    // The workers there are while tasks are posted.
    [[nodiscard]] std::size_t count() const { return count_; }

    // Whether each worker runs on a core of its own (`worker_core`): where the
    // workers and the flow take every core the process may run on, so that the
    // system has no choice of cores to make for them, only how to share them
    // out, and that is what goes wrong. With cores to spare (a large machine),
    // the system is left to route them around other work.
    [[nodiscard]] bool on_cores_of_their_own() const { return count_ > 0 && count_ + 1 >= cores_list_.size(); }

    // The core of the thread whose composition starts or goes on now: the
    // workers keep off it from their next task on (`worker_core`). A flow
    // the system moved to another core (its own taken by other work) has
    // the worker there move out of its way.
    void set_flow_core() {
        const int core = sched_getcpu();
        if (flow_core_.load(std::memory_order_relaxed) != core) flow_core_.store(core, std::memory_order_relaxed);
    }

    // How many of the workers a composition keeps busy at once: all of them
    // while the machine has cores to spare, fewer while other work keeps its
    // cores busy (the system's load average over the last minute, as `make
    // -l` reads it), so that the flow, which every paragraph waits for, keeps
    // a core of its own rather than sharing one with a worker of its own;
    // never fewer than `kFewestBusy` (or all there are).
    [[nodiscard]] std::size_t busy() const {
        const std::size_t fewest = std::min(count(), kFewestBusy);
        double load = 0.0;
        if (getloadavg(&load, 1) != 1) return count();
        const double spare = static_cast<double>(cores_) - 1.0 - load;
        if (spare <= static_cast<double>(fewest)) return fewest;
        return std::min(count(), static_cast<std::size_t>(spare));
    }

    // `first`: before the tasks waiting (in the order so posted), for work the
    // flow is about to need, which a worker busy with a task of several
    // paragraphs also takes between them (`run_urgent`).
    // Posting never waits for a worker to wake (as signalling a condition
    // variable whose last woken waiter has not run yet may).
    void post(std::function<void()> task, bool first = false) {
        // A task makes the memo's records where the composition that posts it does.
        if (base::SlabHeap* heap = run_detail::memo_records_heap())
            task = [heap, task = std::move(task)] {
                const run_detail::MemoRecordsIn records(heap);
                task();
            };
        {
            const std::lock_guard lock(mutex_);
            start_missing();
            (first ? urgent_ : tasks_).push_back(std::move(task));
        }
        posted_.release();
    }

    // Has every worker there is end (letting go of its rooms as it does), the
    // last of them to take its part of the leaving running `last` once all have
    // taken theirs: none takes another task before every one has. False where
    // there is no worker.
    bool leave(const std::function<void()>& last) {
        std::size_t leaving = 0;
        {
            const std::lock_guard lock(mutex_);
            leaving = staying_;
            if (leaving == 0) return false;
            // Counted as gone now: a task posted from here on starts workers
            // for it, which may take some of these parts (each leaves in the
            // place of one that stays).
            staying_ = 0;
            auto all = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(leaving));
            auto arrived = std::make_shared<std::atomic<std::size_t>>(0);
            for (std::size_t i = 0; i < leaving; ++i)
                tasks_.push_back([last, all, arrived, leaving] {
                    const bool is_last = arrived->fetch_add(1) + 1 == leaving;
                    all->arrive_and_wait();
                    if (is_last) last();
                    LEAVING = true;
                });
        }
        posted_.release(static_cast<std::ptrdiff_t>(leaving));
        return true;
    }

    // Runs on the calling worker the tasks posted `first` that no worker has
    // taken yet: for a worker between the paragraphs of a task, so that what
    // the flow is about to need waits for no task's end. (Each leaves its
    // count in `posted_` behind: the worker that takes it finds nothing.)
    void run_urgent() {
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_ || urgent_.empty()) return;
                task = std::move(urgent_.front());
                urgent_.pop_front();
            }
            task();
        }
    }

    ~PrepWorkers() {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        posted_.release(static_cast<std::ptrdiff_t>(alive_));
        ended_.wait(lock, [this] { return alive_ == 0; });
    }

    PrepWorkers(const PrepWorkers&) = delete;
    PrepWorkers& operator=(const PrepWorkers&) = delete;

private:
    static constexpr std::size_t kMostWorkers = 11;
    static constexpr std::size_t kFewestBusy = 5;

    // Whether the calling worker ends after the task it runs.
    static thread_local bool LEAVING;
    // The core the calling worker was moved to; -1 where it was not.
    static thread_local int PINNED;

    // One core stays with the flow. While each word of a document just
    // opened is shaped and hyphenated for the first time, a paragraph
    // takes a worker about ten times what the flow spends setting it,
    // so up to eleven workers still shorten a composition (with five the
    // flow waits for them nearly half the time). More would gain little:
    // the workers then meet in the shared caches, while every worker adds
    // an allocator arena and more paragraphs held prepared (about 2 MB of
    // a composition's peak memory, and of an export's, each).
    PrepWorkers() : count_(base::workers_beside_caller(kMostWorkers)) {}

    // Under `mutex_`, a task about to be queued: a worker more as a task pool
    // starts one. Where the system starts no thread the post fails, as the
    // composition's start would have.
    void start_missing() {
        if (!base::wants_worker(staying_, count_, running_ + tasks_.size() + urgent_.size())) return;
        // The lowest seat no living worker has.
        const std::size_t seat =
            static_cast<std::size_t>(std::find(seats_.begin(), seats_.end(), false) - seats_.begin());
        if (seat == seats_.size()) seats_.push_back(true);
        else seats_[seat] = true;
        std::thread([this, seat] { work(seat); }).detach();
        ++staying_;
        ++alive_;
    }

    // Moves the calling worker to the core of its seat, when that is not where it runs already.
    void settle_on_core(std::size_t seat) {
        if (!on_cores_of_their_own()) return;
        const std::optional<int> core = worker_core(cores_list_, flow_core_.load(std::memory_order_relaxed), seat);
        if (!core || *core == PINNED) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(*core, &set);
        // Refused (the core went offline, the process was moved elsewhere): it runs where it may, as it did.
        if (sched_setaffinity(0, sizeof set, &set) == 0) PINNED = *core;
    }

    void work(std::size_t seat) {
        pthread_setname_np(pthread_self(), "velmora-prep");
        for (;;) {
            // One task posted (or the stop); a while without any ends the
            // worker, its working lists and allocator cache with it.
            if (!posted_.try_acquire_for(kIdleRooms)) {
                const std::lock_guard lock(mutex_);
                if (!tasks_.empty() || !urgent_.empty()) continue;  // its count is on the way
                --staying_;
                break;
            }
            std::function<void()> task;
            {
                const std::lock_guard lock(mutex_);
                std::deque<std::function<void()>>& from = urgent_.empty() ? tasks_ : urgent_;
                // Stopping, the tasks posted before are run all the same: the workers that took one
                // of a set that waits for every worker (`release_worker_rooms`) would wait for ever
                // for those that left without theirs.
                if (from.empty()) {
                    if (stopping_) break;
                    continue;  // run by a worker between paragraphs
                }
                task = std::move(from.front());
                from.pop_front();
                ++running_;
            }
            settle_on_core(seat);
            task();
            task = nullptr;
            const std::lock_guard lock(mutex_);
            --running_;
            if (LEAVING) break;
        }
        release_thread_rooms();
        base::trim_own_heap();
        const std::lock_guard lock(mutex_);
        seats_[seat] = false;
        if (--alive_ == 0) ended_.notify_all();
    }

    std::size_t cores_ = base::usable_cores();  // fewer than the machine's when the process is pinned to some
    const std::vector<int> cores_list_ = base::usable_core_list();
    std::atomic<int> flow_core_{-1};
    std::vector<bool> seats_;  // taken by a living worker
    const std::size_t count_;
    std::mutex mutex_;
    std::condition_variable ended_;  // the last worker has ended
    base::Semaphore posted_;  // tasks posted and not taken yet (and one for each worker at the stop)
    std::deque<std::function<void()>> tasks_;
    std::deque<std::function<void()>> urgent_;  // posted `first`, taken before the others
    std::size_t staying_ = 0;  // workers started that are not told to leave
    std::size_t running_ = 0;  // tasks taken and not ended
    std::size_t alive_ = 0;    // workers whose thread has not ended its loop
    bool stopping_ = false;
};

thread_local bool PrepWorkers::LEAVING = false;
thread_local int PrepWorkers::PINNED = -1;

enum class SlotState : std::uint8_t { None, Waiting, Running, Done };

// One paragraph handed to the workers.
struct Slot {
    std::size_t para = 0;
    std::shared_ptr<const velmora_doc::styles::ParaResolution> props;
    PrepContext context;
    std::optional<double> width;  // of the column its first lines are broken for
    AheadColumn column;           // and set in, when `width` is given
    std::span<const AheadColumn> elsewhere;  // the other columns they are set in
    SlotState state = SlotState::None;
    std::chrono::steady_clock::time_point began;  // when a thread began preparing it (`Running`)
    std::optional<PreparedAhead> made;  // absent when preparing failed
    bool unpacking = false;             // a worker is unpacking the items of `made`
    // The rests past an edge the flow asked for, and how many a worker is breaking (reading `made`).
    struct RestAsked {
        PreparedAhead::Rest rest;
        bool broken = false;
        bool dropped = false;  // the flow came to the paragraph before a worker began it
        bool ended = false;    // a worker has broken it, or failed to
    };
    std::vector<RestAsked> rests;
    std::size_t rests_running = 0;
};

// set_busy_workers: 0 by the machine's load.
std::atomic<std::size_t> BUSY{0};

// Whether taking a paragraph waits for the rests asked of it (set_rests_awaited).
std::atomic<bool> REST_AWAITED{false};

// set_take_over_after: how long a worker may have been preparing the paragraph the flow waits for
// before the flow makes it itself.
std::atomic<std::chrono::steady_clock::duration> TAKE_OVER_AFTER{kTakeOverAfter};

// set_other_columns_ahead: 0 by the number of workers, 1 always, 2 never.
std::atomic<int> OTHER_COLUMNS{0};

// Room a worker unpacks the items of a paragraph's rest into, kept from one rest to the next.
thread_local std::vector<shape::Glyph> rest_room;

// The rest of a prepared paragraph from item `from` on, broken as the flow
// breaks the part that goes on past an edge after `placed` lines, in a column
// of `width` without wraps. None when the first-fit breaker would break it:
// that breaking goes along as the lines are set, and costs the flow little.
std::optional<ItemBreaks> break_rest_of(const PreparedAhead& made, std::size_t from, std::size_t placed, double width,
                                        std::size_t first_lines) {
    const PackedPara& packed = made.packed;
    const PreparedPara& para = *packed.rest;
    const velmora_doc::attrs::ParaProps& props = para.props;
    const std::size_t n = packed.items.size();
    const bool has_tab = made.last_tab && *made.last_tab >= from;
    if (from >= n || !guessable(props, n - from, has_tab)) return std::nullopt;
    // Only the rest is read: the items before it are left as they are.
    if (rest_room.size() < n) rest_room.resize(n);
    packed.items.unpack_range(from, n, rest_room);
    const std::span<const shape::Glyph> items = std::span<const shape::Glyph>(rest_room).first(n);
    const auto width_of = [&](std::size_t line) { return line_width(props, width, nullptr, line + placed, true); };
    const auto tab_origin = [&](std::size_t line) {
        return 0.0 + props.left_indent + (line + placed == 0 ? props.first_line_indent : 0.0);
    };
    return start_breaking(props, items, from, has_tab, para.hyphenate_after, para.spacing, width_of, tab_origin,
                          first_lines);
}

// Prepares, packs and breaks a slot's paragraph as the flow would: the breaks
// are those the flow makes from the paragraph's start in a column of the
// slot's width without wraps.
// `room_if_close` gives, once the paragraph is prepared, room to hand its
// items back unpacked in as well when the flow is about to come to it; with
// `elsewhere_too`, its first lines are set in the slot's other columns too.
PreparedAhead prepare_slot(const PrepInputs& in, const std::pair<std::size_t, std::size_t>& range, const Slot& slot,
                           std::size_t first_lines, bool elsewhere_too,
                           const std::function<std::optional<std::vector<shape::Glyph>>()>& room_if_close) {
    const auto& [props, chars] = *slot.props;
    PreparedAhead out;
    const SharedPrepared prepared = prepare_para(in, range.first, range.second, props, chars, slot.context);
    const PreparedPara& para = *prepared;
    // What the paragraph's entry keeps of it is the memo's.
    std::optional<run_detail::ForMemo> kept(std::in_place);
    out.packed = pack_para(para);
    out.last_tab = last_tab_of(para.items);
    if (slot.width && !para.items.empty()) {
        const double extent = *slot.width;
        const DropCap* cap = para.drop_cap ? &*para.drop_cap : nullptr;
        const auto width_of = [&](std::size_t line) { return line_width(props, extent, cap, line, false); };
        const auto tab_origin = [&](std::size_t line) {
            return 0.0 + props.left_indent + (line == 0 ? props.first_line_indent : 0.0);
        };
        out.breaks = start_breaking(props, para.items, 0, out.last_tab.has_value(), para.hyphenate_after, para.spacing,
                                    width_of, tab_origin, first_lines);
        out.width = extent;
        // Measured as the flow measures each line of breaks it takes.
        const auto& breaks = out.breaks->lines;
        if (!cap) {
            for (std::size_t b = 0; b < breaks.size(); ++b) out.lines.push_back(measured_line(para, 0, breaks, b));
            out.set = set_lines_ahead(para, out.lines, slot.column);
            if (out.set.block && elsewhere_too)
                for (const AheadColumn& other : slot.elsewhere)
                    out.elsewhere.push_back(set_lines_ahead(para, out.lines, other));
        }
    }
    // The flow reads the items of the lines it sets itself only, as it comes to them, once lines are set here.
    kept.reset();
    if (!out.set.block) {
        out.items = room_if_close();
        if (out.items) out.items->assign(para.items.begin(), para.items.end());
    }
    return out;
}

}  // namespace ahead_detail

std::optional<int> worker_core(std::span<const int> cores, int flow, std::size_t seat) {
    if (cores.size() < 2) return std::nullopt;
    const bool flow_among = std::find(cores.begin(), cores.end(), flow) != cores.end();
    std::size_t k = seat % (cores.size() - (flow_among ? 1 : 0));
    for (const int core : cores) {
        if (core == flow) continue;
        if (k-- == 0) return core;
    }
    return std::nullopt;
}

std::optional<std::size_t> last_tab_of(std::span<const shape::Glyph> items) {
    const auto tab = std::find_if(items.rbegin(), items.rend(), [](const shape::Glyph& g) { return g.ch == U'\t'; });
    if (tab == items.rend()) return std::nullopt;
    return static_cast<std::size_t>(items.rend() - tab) - 1;
}

namespace {
std::atomic<std::size_t> LETTING_GO{0};  // tasks of let_go_on_worker posted and not run
}  // namespace

void let_go_on_worker(std::shared_ptr<void> held) {
    // What an edit replaced goes back to the heaps of the workers that made it, with their tops kept tight.
    const auto let_go = [](std::shared_ptr<void>& what) {
        const base::TopsTrimmedTight tight;
        what.reset();
    };
    ahead_detail::PrepWorkers& workers = ahead_detail::PrepWorkers::get();
    if (workers.count() == 0) {
        let_go(held);
        base::trim_heap_soon();
        return;
    }
    // What a long story's earlier composition held lies free in the arenas of
    // the threads that made it, where the next composition reuses only part of
    // it: handed back to the system once the frees have settled.
    LETTING_GO.fetch_add(1, std::memory_order_relaxed);
    workers.post([held = std::move(held), let_go]() mutable {
        let_go(held);
        LETTING_GO.fetch_sub(1, std::memory_order_release);
        base::trim_heap_soon();
    });
}

bool letting_go() { return LETTING_GO.load(std::memory_order_acquire) != 0; }

PrepareInFlow::PrepareInFlow() { ++ahead_detail::IN_FLOW; }
PrepareInFlow::~PrepareInFlow() { --ahead_detail::IN_FLOW; }

void set_prepare_ahead(bool on) { ahead_detail::ENABLED.store(on, std::memory_order_relaxed); }

std::size_t prepare_workers() { return ahead_detail::PrepWorkers::get().count(); }

bool workers_on_cores_of_their_own() { return ahead_detail::PrepWorkers::get().on_cores_of_their_own(); }

void release_thread_rooms() {
    std::vector<shape::Glyph>().swap(ahead_detail::rest_room);
    release_breaking_rooms();
}

std::future<void> release_worker_rooms() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> out = done->get_future();
    // The freed memory goes back once things settle: after the workers' ends,
    // which hand their allocator caches back to the heap.
    const auto finish = [done](bool wait_for_guesses) {
        release_guess_worker_rooms(wait_for_guesses);
        base::trim_heap_soon();
        done->set_value();
    };
    // With none there (they end when idle), the guess workers are not waited for.
    if (!ahead_detail::PrepWorkers::get().leave([finish] { finish(true); })) finish(false);
    return out;
}

struct PrepAhead::State {
    // What preparing reads: owned by the composition, which outlives every
    // task that runs (the destructor waits for them).
    PrepInputs inputs;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t first_lines = 0;
    std::size_t window = 0;  // how many paragraphs the workers may run ahead of the flow
    static constexpr std::size_t kBatch = 4;  // paragraphs a task prepares
    // Paragraphs held ahead for each worker: handed back packed, they take
    // little memory, and enough of them keep the workers busy however the
    // flow's pace varies from paragraph to paragraph.
    static constexpr std::size_t kAheadPerWorker = 16;
    // The slots after the one the flow takes whose items a worker unpacks for
    // it: only a few are held unpacked at a time.
    static constexpr std::size_t kUnpackAhead = 2;
    // Preparing a few paragraphs (those an edit moved that lost their
    // prepared form), the items of this many slots after the one the flow
    // takes are handed back unpacked as well: the flow would unpack each whole.
    static constexpr std::size_t kUnpackAheadOfFew = 32;
    // With fewer workers than `kWorkersForOtherColumns`, a paragraph this many
    // slots past the one the flow took last has its first lines set in the
    // other columns too: the workers are that far ahead only when the flow is
    // what the composition waits for, and setting those lines is what would
    // take the flow longest. (The window lets them run twice as far.)
    static constexpr std::size_t kFarAhead = kAheadPerWorker / 2;

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<ahead_detail::Slot> slots;  // in story order
    std::vector<AheadColumn> other_columns;  // of the first frame, of the first column's width
    // Whether every paragraph's first lines are set in `other_columns` as well; else only those of the
    // paragraphs the workers prepare far ahead of the flow (`kFarAhead`).
    bool other_columns_always = false;
    std::vector<std::size_t> slot_of;       // by paragraph; slots.size() where none
    std::size_t handed_out = 0;             // slots handed to the workers (waiting, or further on)
    std::size_t posted = 0;                 // of those, the slots in tasks posted to them
    std::size_t most_in_flight = 1;         // tasks posted and not finished, at most (workers busy at once)
    std::size_t in_flight = 0;
    std::size_t passed = 0;                 // slots of paragraphs the flow has gone past
    std::size_t running = 0;                // slots the workers are preparing or unpacking
    std::atomic<std::size_t> taken{0};      // the slot the flow took last (set under the lock)
    std::vector<std::vector<shape::Glyph>> spare;  // room the flow gave back, to unpack into
    bool stopped = false;
    // Preparing every paragraph: what the workers freed goes back to the system
    // at the end, and the flow has workers unpack the paragraphs it comes to
    // next. For a few paragraphs neither pays (waking a worker costs about
    // what unpacking a paragraph does).
    bool all = true;

    // Marks slot `i` as being prepared from now on; the caller holds the lock.
    void begin(std::size_t i) {
        slots[i].state = ahead_detail::SlotState::Running;
        slots[i].began = std::chrono::steady_clock::now();
    }

    // Prepares slot `i` outside the lock (none when preparing failed); its
    // items are handed back unpacked too when the flow is about to come to it.
    std::optional<PreparedAhead> prepare(std::size_t i) {
        const std::size_t flow_at = taken.load(std::memory_order_relaxed);
        const bool elsewhere_too = other_columns_always || i >= flow_at + kFarAhead * most_in_flight;
        try {
            return ahead_detail::prepare_slot(inputs, ranges[slots[i].para], slots[i], first_lines, elsewhere_too,
                                              [&]() -> std::optional<std::vector<shape::Glyph>> {
                                                  const std::size_t ahead = all ? kUnpackAhead : kUnpackAheadOfFew;
                                                  if (i > taken.load(std::memory_order_relaxed) + ahead)
                                                      return std::nullopt;
                                                  return spare_room();
                                              });
        } catch (...) {
            // The flow prepares the paragraph itself, and meets the failure there.
            return std::nullopt;
        }
    }

    // Prepares slot `i`, marked running by the caller (`begin`), outside the
    // lock. When the flow took the paragraph over meanwhile and made it
    // itself (`take`), what was made here is not wanted.
    void run(std::size_t i) {
        std::optional<PreparedAhead> made = prepare(i);
        const std::lock_guard lock(mutex);
        if (slots[i].state != ahead_detail::SlotState::Running) {
            made.reset();  // the flow has the same
            return;
        }
        slots[i].made = std::move(made);
        slots[i].state = ahead_detail::SlotState::Done;
        finished.notify_all();
    }

    // Hands out the slots after the last handed out whose paragraphs come
    // before `up_to` and the window after it, and posts them to the workers
    // in tasks of `kBatch`, with at most `most_in_flight` tasks posted and
    // not finished.
    static void hand_out(const std::shared_ptr<State>& state, std::size_t up_to);

    // Prepares the waiting slots of `first` to `last` (a task's), taking the
    // tasks the flow is about to need between them.
    void run_batch(std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            if (i > first) ahead_detail::PrepWorkers::get().run_urgent();
            {
                const std::lock_guard lock(mutex);
                if (stopped) return;
                if (slots[i].state != ahead_detail::SlotState::Waiting) continue;
                begin(i);
                running += 1;
            }
            run(i);
            const std::lock_guard lock(mutex);
            running -= 1;
            if (running == 0) finished.notify_all();
        }
    }

    // Unpacks the items of slot `i` when it is done and not taken yet.
    void unpack(std::size_t i) {
        ahead_detail::Slot& slot = slots[i];
        std::vector<shape::Glyph> items;
        {
            const std::lock_guard lock(mutex);
            if (stopped || slot.state != ahead_detail::SlotState::Done || !slot.made || slot.made->items ||
                slot.made->set.block || slot.unpacking)
                return;
            slot.unpacking = true;
            running += 1;
        }
        items = spare_room();
        // While `unpacking` is set, `made` stays where it is.
        const shape::PackedGlyphs& packed = slot.made->packed.items;
        items.resize(packed.size());
        packed.unpack_range(0, packed.size(), items);
        const std::lock_guard lock(mutex);
        slot.made->items = std::move(items);
        slot.unpacking = false;
        running -= 1;
        finished.notify_all();
    }

    // Room the flow gave back, or none.
    std::vector<shape::Glyph> spare_room() {
        const std::lock_guard lock(mutex);
        if (spare.empty()) return {};
        std::vector<shape::Glyph> room = std::move(spare.back());
        spare.pop_back();
        return room;
    }

    // Waits, holding `lock`, until no worker reads slot `slot`'s paragraph
    // (unpacking its items or breaking a rest of it); the rests no worker has
    // begun are dropped.
    void wait_unpacked(std::unique_lock<std::mutex>& lock, ahead_detail::Slot& slot) {
        for (auto& asked : slot.rests) asked.dropped = true;
        finished.wait(lock, [&] { return !slot.unpacking && slot.rests_running == 0; });
    }

    // Hands over, holding `lock`, what slot `slot` made (none when nothing),
    // once no worker reads it, and empties the slot; with `with_rests`, the
    // rests a worker broke go with it.
    std::optional<PreparedAhead> hand_over(std::unique_lock<std::mutex>& lock, ahead_detail::Slot& slot,
                                           bool with_rests) {
        wait_unpacked(lock, slot);
        slot.state = ahead_detail::SlotState::None;
        std::optional<PreparedAhead> made = std::move(slot.made);
        slot.made.reset();
        if (made && with_rests)
            for (auto& asked : slot.rests)
                if (asked.broken) made->rests.push_back(std::move(asked.rest));
        slot.rests.clear();
        return made;
    }

    // Breaks rest `r` of slot `i` when the flow has not come to it yet.
    void break_rest(std::size_t i, std::size_t r) {
        ahead_detail::Slot& slot = slots[i];
        PreparedAhead::Rest rest;
        {
            const std::lock_guard lock(mutex);
            if (stopped || slot.state != ahead_detail::SlotState::Done || !slot.made || slot.rests[r].dropped) return;
            rest = slot.rests[r].rest;
            slot.rests_running += 1;
            running += 1;
        }
        // While `rests_running` counts this one, `made` stays where it is.
        std::optional<ItemBreaks> breaks;
        try {
            breaks = ahead_detail::break_rest_of(*slot.made, rest.from, rest.placed, rest.width, first_lines);
        } catch (...) {
            // The flow breaks the rest itself, and meets the failure there.
        }
        const std::lock_guard lock(mutex);
        if (breaks) {
            slot.rests[r].rest.breaks = std::move(*breaks);
            slot.rests[r].broken = true;
        }
        slot.rests[r].ended = true;
        slot.rests_running -= 1;
        running -= 1;
        finished.notify_all();
    }
};

std::unique_ptr<PrepAhead> PrepAhead::start(const PrepInputs& inputs, flow::Ctx& ctx, std::span<const ListNumber> named,
                                            std::size_t first_lines) {
    return start_with(inputs, ctx, named, first_lines, std::nullopt);
}

std::unique_ptr<PrepAhead> PrepAhead::start_some(const PrepInputs& inputs, flow::Ctx& ctx,
                                                 std::span<const ListNumber> named, std::size_t first_lines,
                                                 std::span<const std::size_t> only) {
    if (only.empty()) return nullptr;
    return start_with(inputs, ctx, named, first_lines, only);
}

std::unique_ptr<PrepAhead> PrepAhead::start_with(const PrepInputs& inputs, flow::Ctx& ctx,
                                                 std::span<const ListNumber> named, std::size_t first_lines,
                                                 std::optional<std::span<const std::size_t>> only) {
    const std::size_t fewest = only ? 1 : kMinParagraphs;
    if (!ahead_detail::ENABLED.load(std::memory_order_relaxed) || ahead_detail::IN_FLOW > 0 ||
        ctx.ranges.size() < fewest || ctx.specs.empty() || ctx.notes)
        return nullptr;
    auto& workers = ahead_detail::PrepWorkers::get();
    if (workers.count() == 0) return nullptr;
    workers.set_flow_core();

    auto state = std::make_shared<State>();
    state->inputs = inputs;
    state->ranges = ctx.ranges;
    state->first_lines = first_lines;
    // Many paragraphs (a story set in new formats) are handed out as the
    // whole story's are, a window ahead of the flow.
    const bool many = !only || only->size() >= kManyParagraphs;
    const std::size_t busy = ahead_detail::BUSY.load(std::memory_order_relaxed);
    state->most_in_flight = busy > 0 ? std::min(busy, workers.count()) : workers.busy();
    state->window = many ? State::kAheadPerWorker * state->most_in_flight : ctx.ranges.size();
    state->all = many;
    state->slot_of.assign(ctx.ranges.size(), std::numeric_limits<std::size_t>::max());

    // The context of each paragraph as the flow gives it in the first frame:
    // the same in any frame like it, for a paragraph without markers of its
    // page, nested line styles or notes. List numbers go on as the flow counts them.
    const FrameSpec& spec = ctx.specs.front();
    const double width = !ctx.columns.empty() && !ctx.columns.front().empty() ? ctx.columns.front().front().width() : 0.0;
    AheadColumn column{0.0, 0.0, spec.left_page, spec.vertical};
    if (width > 0) {
        column.x0 = ctx.columns.front().front().x0;
        column.x1 = ctx.columns.front().front().x1;
        const int other = ahead_detail::OTHER_COLUMNS.load(std::memory_order_relaxed);
        state->other_columns_always = other == 1 || (other == 0 && workers.count() >= kWorkersForOtherColumns);
        if (other != 2)
            for (std::size_t c = 1; c < ctx.columns.front().size(); ++c)
                if (const auto& at = ctx.columns.front()[c]; at.width() == width)
                    state->other_columns.push_back({at.x0, at.x1, spec.left_page, spec.vertical});
    }
    std::uint32_t list_number = 0;
    std::size_t wanted = 0;  // in `only`
    for (std::size_t p = 0; p < ctx.ranges.size(); ++p) {
        if (flow::is_table_para(ctx, p)) {
            list_number = 0;
            continue;
        }
        // Every paragraph is gone through for the list numbers.
        if (only) {
            while (wanted < only->size() && (*only)[wanted] < p) ++wanted;
            if (wanted == only->size()) break;
        }
        const auto& props = ctx.props[p]->first;
        const auto [begin, end] = ctx.ranges[p];
        ahead_detail::Slot slot;
        slot.para = p;
        slot.props = ctx.props[p];
        PrepContext& context = slot.context;
        context.vertical = spec.vertical;
        if (spec.baseline_grid && props.grid_align == velmora_doc::attrs::GridAlign::AllLines)
            context.grid_increment = spec.baseline_grid->second;
        if (p == 0) context.label = ctx.options.label;
        if (!ctx.object_marks.empty()) flow::object_marks(ctx, p, context.objects);
        context.list_label = list_label(props, p, end > begin, named, list_number);
        if (only && (*only)[wanted] != p) continue;
        const bool markers = std::memchr(ctx.text.data() + begin, 0xEE, end - begin) != nullptr;
        if (markers || !props.nested_line_styles.empty()) continue;
        if (!flow::is_spanning(props) && !flow::is_split(props) && width > 0) {
            slot.width = width;
            slot.column = column;
            slot.elsewhere = state->other_columns;
        }
        state->slot_of[p] = state->slots.size();
        state->slots.push_back(std::move(slot));
    }
    if (state->slots.size() < fewest) return nullptr;
    std::unique_ptr<PrepAhead> ahead(new PrepAhead(std::move(state)));
    ahead->hand_out(0);
    return ahead;
}

PrepAhead::PrepAhead(std::shared_ptr<State> state) : state_(std::move(state)) {}

PrepAhead::~PrepAhead() {
    {
        std::unique_lock lock(state_->mutex);
        state_->stopped = true;
        state_->finished.wait(lock, [&] { return state_->running == 0; });
    }
    // What the workers freed stays in their allocator arenas, where nothing
    // but the next preparation would use it: given back to the system, by a
    // worker, while the composition goes on to finish (or once things settle,
    // while trims are put off).
    if (state_->all) {
        if (base::trims_put_off()) {
            base::trim_heap_soon();
        } else {
            ahead_detail::PrepWorkers::get().post([] { base::trim_heap(); });
        }
    }
}

void PrepAhead::hand_out(std::size_t up_to) { State::hand_out(state_, up_to); }

void PrepAhead::State::hand_out(const std::shared_ptr<State>& state, std::size_t up_to) {
    State& s = *state;
    const std::size_t limit = up_to + s.window;
    std::vector<std::pair<std::size_t, std::size_t>> batches;
    {
        const std::lock_guard lock(s.mutex);
        // Handed out a few at a time (the flow may take any of them itself);
        // posted to the workers as tasks of a few, each waking one.
        if (s.handed_out < s.slots.size() &&
            (s.handed_out + kBatch > s.slots.size() || s.slots[s.handed_out + kBatch - 1].para < limit))
            while (s.handed_out < s.slots.size() && s.slots[s.handed_out].para < limit) {
                const std::size_t last = std::min(s.handed_out + kBatch, s.slots.size());
                for (std::size_t i = s.handed_out; i < last; ++i) s.slots[i].state = ahead_detail::SlotState::Waiting;
                s.handed_out = last;
            }
        while (s.in_flight < s.most_in_flight && s.posted < s.handed_out) {
            const std::size_t first = s.posted;
            s.posted = std::min(first + kBatch, s.handed_out);
            s.in_flight += 1;
            batches.emplace_back(first, s.posted);
        }
    }
    auto& workers = ahead_detail::PrepWorkers::get();
    for (const auto& [first, last] : batches)
        // A task outlives the composition only as a look at `stopped`.
        workers.post([state, first, last] {
            state->run_batch(first, last);
            // The next few, handed out here as well as by the flow: while the flow waits for a
            // paragraph, the workers go on.
            std::size_t from = 0;
            {
                const std::lock_guard lock(state->mutex);
                state->in_flight -= 1;
                if (state->stopped) return;
                from = state->slots[std::min(state->taken.load(std::memory_order_relaxed), state->slots.size() - 1)].para;
            }
            hand_out(state, from);
        });
}

std::optional<PreparedAhead> PrepAhead::take(std::size_t p, const PrepContext& context) {
    State& s = *state_;
    ahead_detail::PrepWorkers::get().set_flow_core();
    std::unique_lock lock(s.mutex);
    // The paragraphs the flow passed without taking them (they matched a
    // paragraph of the same content) are let go, and not handed out.
    for (; s.passed < s.slots.size() && s.slots[s.passed].para < p; ++s.passed) {
        ahead_detail::Slot& behind = s.slots[s.passed];
        if (behind.state == ahead_detail::SlotState::Waiting) behind.state = ahead_detail::SlotState::None;
        if (behind.state == ahead_detail::SlotState::Done) {
            s.wait_unpacked(lock, behind);
            behind.made.reset();
            behind.state = ahead_detail::SlotState::None;
        }
    }
    s.handed_out = std::max(s.handed_out, s.passed);
    s.posted = std::max(s.posted, s.passed);
    lock.unlock();
    hand_out(p);
    if (p >= s.slot_of.size() || s.slot_of[p] >= s.slots.size()) return std::nullopt;
    const std::size_t i = s.slot_of[p];
    ahead_detail::Slot& slot = s.slots[i];
    lock.lock();
    s.taken.store(i, std::memory_order_relaxed);
    // A slot a little further on that is done already is unpacked by a
    // worker meanwhile; one not done yet is unpacked by the worker that
    // finishes it.
    if (const std::size_t next = i + State::kUnpackAhead;
        s.all &&
        next < s.handed_out && s.slots[next].state == ahead_detail::SlotState::Done && s.slots[next].made &&
        !s.slots[next].made->items && !s.slots[next].made->set.block)
        ahead_detail::PrepWorkers::get().post([state = state_, next] { state->unpack(next); }, true);
    if (slot.state == ahead_detail::SlotState::None) return std::nullopt;
    if (!(slot.context == context)) {
        // Landed where its context differs: what the workers make of it is not wanted.
        if (slot.state == ahead_detail::SlotState::Waiting) slot.state = ahead_detail::SlotState::None;
        if (slot.state == ahead_detail::SlotState::Done) {
            s.wait_unpacked(lock, slot);
            slot.made.reset();
            slot.state = ahead_detail::SlotState::None;
        }
        return std::nullopt;
    }
    if (slot.state == ahead_detail::SlotState::Waiting) {
        // No worker has begun it: the flow does not wait for one.
        s.begin(i);
        lock.unlock();
        s.run(i);
        lock.lock();
    }
    while (slot.state != ahead_detail::SlotState::Done) {
        // Rather than wait for a worker, the flow prepares the next paragraph
        // posted to the workers that none has begun (one further on, not
        // posted yet, would keep the flow from the paragraphs it comes to next).
        std::size_t next = i + 1;
        while (next < s.posted && s.slots[next].state != ahead_detail::SlotState::Waiting) ++next;
        if (next < s.posted) {
            s.begin(next);
            lock.unlock();
            s.run(next);
            lock.lock();
            continue;
        }
        // A worker that has been at it for much longer than a paragraph takes has most likely
        // lost its core to other work, and could keep it for a whole time slice of the
        // system's (several milliseconds, every other worker soon idle behind the flow):
        // the flow then makes the paragraph itself, the same as the worker would.
        const auto deadline = slot.began + ahead_detail::TAKE_OVER_AFTER.load(std::memory_order_relaxed);
        if (s.finished.wait_until(lock, deadline, [&] { return slot.state == ahead_detail::SlotState::Done; })) break;
        lock.unlock();
        std::optional<PreparedAhead> made = s.prepare(i);
        lock.lock();
        if (slot.state == ahead_detail::SlotState::Done) break;  // the worker came first: the same
        // Not done by the worker still: it drops what it makes (`run`).
        slot.state = ahead_detail::SlotState::None;
        slot.rests.clear();
        return made;
    }
    if (ahead_detail::REST_AWAITED.load(std::memory_order_relaxed))
        s.finished.wait(lock, [&] {
            return std::ranges::all_of(slot.rests, [](const auto& asked) { return asked.dropped || asked.ended; });
        });
    return s.hand_over(lock, slot, true);
}

std::optional<PreparedAhead> PrepAhead::take_done(std::size_t p, const PrepContext& context) {
    State& s = *state_;
    if (p >= s.slot_of.size() || s.slot_of[p] >= s.slots.size()) return std::nullopt;
    ahead_detail::Slot& slot = s.slots[s.slot_of[p]];
    std::unique_lock lock(s.mutex);
    // One a worker is preparing is waited for, as stopping the workers would.
    s.finished.wait(lock, [&] { return slot.state != ahead_detail::SlotState::Running; });
    if (slot.state != ahead_detail::SlotState::Done || !slot.made || !(slot.context == context)) return std::nullopt;
    return s.hand_over(lock, slot, false);
}

const std::vector<MeasuredLine>* PrepAhead::lines_ahead(std::size_t p) {
    State& s = *state_;
    if (p >= s.slot_of.size() || s.slot_of[p] >= s.slots.size()) return nullptr;
    const ahead_detail::Slot& slot = s.slots[s.slot_of[p]];
    const std::lock_guard lock(s.mutex);
    // Once done, a slot's lines change no more until the flow takes it, on this thread.
    if (slot.state != ahead_detail::SlotState::Done || !slot.made || !slot.made->breaks || slot.made->breaks->more ||
        slot.made->lines.empty() || slot.made->lines.size() != slot.made->breaks->lines.size())
        return nullptr;
    return &slot.made->lines;
}

void PrepAhead::break_rest(std::size_t p, std::size_t placed, double width) {
    State& s = *state_;
    if (p >= s.slot_of.size() || s.slot_of[p] >= s.slots.size()) return;
    const std::size_t i = s.slot_of[p];
    ahead_detail::Slot& slot = s.slots[i];
    std::size_t r = 0;
    {
        const std::lock_guard lock(s.mutex);
        if (slot.state != ahead_detail::SlotState::Done || !slot.made || placed == 0 ||
            placed >= slot.made->lines.size())
            return;
        for (const auto& asked : slot.rests)
            if (asked.rest.placed == placed && asked.rest.width == width) return;
        r = slot.rests.size();
        slot.rests.push_back({{slot.made->lines[placed].first, placed, width, {}}, false, false});
    }
    // Before the paragraphs waiting: the flow comes to this one soon.
    ahead_detail::PrepWorkers::get().post([state = state_, i, r] { state->break_rest(i, r); }, true);
}

void set_busy_workers(std::optional<std::size_t> busy) {
    ahead_detail::BUSY.store(busy ? std::max<std::size_t>(*busy, 1) : 0, std::memory_order_relaxed);
}

void set_take_over_after(std::optional<std::chrono::microseconds> after) {
    ahead_detail::TAKE_OVER_AFTER.store(after ? std::chrono::steady_clock::duration(*after) : kTakeOverAfter,
                                        std::memory_order_relaxed);
}

void set_rests_awaited(bool awaited) { ahead_detail::REST_AWAITED.store(awaited, std::memory_order_relaxed); }

void set_other_columns_ahead(std::optional<bool> set) {
    ahead_detail::OTHER_COLUMNS.store(!set ? 0 : *set ? 1 : 2, std::memory_order_relaxed);
}

void PrepAhead::give_back(std::vector<shape::Glyph>&& items) {
    State& s = *state_;
    std::vector<shape::Glyph> dropped;  // freed outside the lock
    const std::lock_guard lock(s.mutex);
    if (s.spare.size() <= State::kUnpackAhead) s.spare.push_back(std::move(items));
    else dropped = std::move(items);
}

}  // namespace velmora_compose
