// Preparing a composition's paragraphs ahead of its flow, on worker threads.
//
// A composition of a long story with nothing prepared yet (a document just
// opened, a story set in new styles) spends most of its time shaping and
// hyphenating paragraphs and breaking them into lines. What most paragraphs
// are prepared with does not depend on where the flow puts them: their text,
// their formats and a context that is the same in every frame of the thread.
// Those are handed to the process's preparation workers in story order, a
// few dozen ahead of the paragraph the flow is setting, each prepared,
// packed and broken for the first column's width; the flow stays on its own
// thread and takes each paragraph as it comes to it, waiting only when that
// one is not done yet (and preparing it itself when no worker has begun it).
// What is handed back is packed, so the paragraphs held ahead take little
// memory; the flow unpacks each as it sets it.
//
// The flow still works out every paragraph's context where it lands, and
// takes a prepared paragraph only when that context is the one it was
// prepared with, and its breaks only in a column of the width they were made
// for: what is taken is what the flow would have made itself, so a
// composition is the same with or without the workers.
//
// Preparation reads the story text and formats, the style resolution cache,
// the font database and the process's shaping and hyphenation caches, all of
// which may be read (and the caches filled) from several threads at once; the
// workers write only into the paragraphs they prepare.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <future>
#include <optional>
#include <span>
#include <vector>

#include "compose/flow/line_setting.hpp"
#include "compose/flow/lines_ahead.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/tail_guess.hpp"

namespace velmora_compose {

namespace flow {
struct Ctx;
}

// The lines the first-fit breaker makes at first for a column; more come as they are placed.
inline constexpr std::size_t kFirstBrokenLines = 48;

// Turns preparing ahead on or off for the compositions started afterwards
// (on by default where the machine has more than one core).
void set_prepare_ahead(bool on);

// While one stands on a thread, the compositions made on that thread prepare
// every paragraph in their own flow, handing none to the workers: for
// compositions run side by side that keep the cores busy between them (a
// book's chapters composed ahead of its export), where the workers would add
// only the handing over, packing and unpacking of each paragraph, and stand
// behind the other compositions' tasks.
class PrepareInFlow {
public:
    PrepareInFlow();
    ~PrepareInFlow();
    PrepareInFlow(const PrepareInFlow&) = delete;
    PrepareInFlow& operator=(const PrepareInFlow&) = delete;
};

// How many workers prepare paragraphs ahead: none where the process may run
// on one core alone (the flow then prepares each paragraph itself).
[[nodiscard]] std::size_t prepare_workers();

// The core the preparation worker in `seat` (0, 1, …) runs on: the seat-th of
// `cores` (those the process may run on) counting past `flow`, the core the
// flow of the latest composition runs on, and round again past the last; none
// where there are not two cores. Each worker on a core of its own, apart from
// the flow's, keeps the scheduler from piling the workers onto one core while
// others stay idle: where every other core of the machine is busy (other work
// beside the program) a thread that wakes or starts looks for an idle core
// only a little way, and the cores left idle take a while to pull work over.
[[nodiscard]] std::optional<int> worker_core(std::span<const int> cores, int flow, std::size_t seat);

// Whether the workers run on those cores: where they and the flow take every
// core the process may run on. With cores to spare (a large machine) the
// system places them, free to route them around other work.
[[nodiscard]] bool workers_on_cores_of_their_own();

// Lets go of the working lists the calling thread keeps from one paragraph it
// breaks and sets to the next (they are made again when next needed).
void release_thread_rooms();

// Has every preparation worker end (and every guess worker let go of its working lists) and the
// freed memory given back to the system, in the background: for when nothing is left to compose
// for a while (the last document closed). Ready once they have run what was posted before and
// let go; the freed pages, those the ended workers' caches held among them, go back once things settle.
std::future<void> release_worker_rooms();

// Lets go of `held` on a preparation worker (on the calling thread when
// there is no worker): for what a composition no longer keeps and takes a
// while to free, such as the entries of every paragraph of a story set in new
// formats. Posted before a composition's workers stop, it is freed before
// they give the memory back to the system.
void let_go_on_worker(std::shared_ptr<void> held);

// Whether something handed to `let_go_on_worker` is still held, no worker having come to it yet: what it
// holds counts as held meanwhile (a renderer keeps the glyphs of a composition held elsewhere).
[[nodiscard]] bool letting_go();

// The index of the last tab among a paragraph's items, which decides the breakers they take.
[[nodiscard]] std::optional<std::size_t> last_tab_of(std::span<const shape::Glyph> items);

// What the workers made of one paragraph, handed back packed (as a paragraph
// waiting to be set again is kept): the items, the most memory a prepared
// paragraph takes, stay with the worker that made them, for its next paragraph.
struct PreparedAhead {
    PackedPara packed;
    std::optional<std::size_t> last_tab;  // of the items

    // Its first lines as broken from its start in a column of `width` (none:
    // not broken), and their metrics when it has no drop cap.
    std::optional<ItemBreaks> breaks;
    double width = 0.0;
    std::vector<MeasuredLine> lines;
    // Those lines' glyphs, set in the thread's first column; and set in each
    // other column of the first frame that has that column's width, where
    // the workers set them there too (`set_in_other_columns`).
    LinesAhead set;
    std::vector<LinesAhead> elsewhere;

    // The packed items unpacked again, by a worker, when the flow was about
    // to come to the paragraph (none: the flow unpacks them itself).
    std::optional<std::vector<shape::Glyph>> items;

    // Breakings of its rest past a column edge, from its line `placed` (whose
    // first item is `from`) on, as the flow breaks the part that goes on in a
    // column of `width`: made as `PrepAhead::break_rest` asked.
    struct Rest {
        std::size_t from = 0;
        std::size_t placed = 0;
        double width = 0.0;
        ItemBreaks breaks;
    };
    std::vector<Rest> rests;
};

// Whether the workers set the first lines of each paragraph in the first
// frame's other columns of the first column's width as well. By default they
// do when they are `kWorkersForOtherColumns` or more: fewer workers are busy
// preparing what the flow takes next, and lines set twice would only add to
// their work, while more leave the flow setting lines the slowest part. Fewer
// do it for the paragraphs they prepare far ahead of the flow, which they come
// to only while the flow is what the composition waits for (a core of it taken
// by other work). Tests set it either way whatever the machine.
void set_other_columns_ahead(std::optional<bool> set);
inline constexpr std::size_t kWorkersForOtherColumns = 4;

// How many workers a composition keeps busy at once: by default as many as
// the machine's load leaves cores for (never fewer than five, or all there
// are). Tests set it whatever the machine.
void set_busy_workers(std::optional<std::size_t> busy);

// How long a worker may have been preparing the paragraph the flow is to set
// next before the flow, having nothing else to prepare, makes it itself: a
// worker still at it by then has most likely lost its core to other work (a
// paragraph takes a worker a quarter of a millisecond or so). Tests set it
// (zero: the flow never waits for a worker).
inline constexpr std::chrono::microseconds kTakeOverAfter{1000};
void set_take_over_after(std::optional<std::chrono::microseconds> after);

// Whether the flow, taking a paragraph, waits for the rests past an edge it
// asked the workers to break (by default those not broken by then are left
// to the flow), so that tests see them taken whatever the machine's load.
void set_rests_awaited(bool awaited);

class PrepAhead {
public:
    // The fewest paragraphs worth handing to the workers.
    static constexpr std::size_t kMinParagraphs = 16;
    // The fewest paragraphs of `start_some` handed out as `start` hands out a whole story's.
    static constexpr std::size_t kManyParagraphs = 64;

    // Starts preparing the paragraphs of the composition `ctx` is the flow
    // state of, with `inputs`; `named` numbers its named lists, and
    // `first_lines` is how many lines breaking makes at first. Null when
    // there is too little to prepare, no worker, or the paragraphs depend on
    // where they land (a story with notes). Everything the arguments refer
    // to must outlive the object.
    [[nodiscard]] static std::unique_ptr<PrepAhead> start(const PrepInputs& inputs, flow::Ctx& ctx,
                                                          std::span<const ListNumber> named, std::size_t first_lines);
    // The same for the paragraphs `only` (in story order) of a composition
    // that has the others prepared already: all of them handed out at once,
    // however few, up to `kManyParagraphs`; more, a window ahead of the flow.
    [[nodiscard]] static std::unique_ptr<PrepAhead> start_some(const PrepInputs& inputs, flow::Ctx& ctx,
                                                               std::span<const ListNumber> named,
                                                               std::size_t first_lines,
                                                               std::span<const std::size_t> only);

    // Stops the workers on this composition, waiting for the paragraphs they are preparing.
    ~PrepAhead();
    PrepAhead(const PrepAhead&) = delete;
    PrepAhead& operator=(const PrepAhead&) = delete;

    // Paragraph `p` as prepared ahead with `context`, once: none when it was
    // not handed to the workers or was prepared with another context.
    [[nodiscard]] std::optional<PreparedAhead> take(std::size_t p, const PrepContext& context);

    // Paragraph `p` as prepared ahead with `context`, once the worker
    // preparing it (if any) has finished, when the flow has not taken it:
    // never preparing it here. For the paragraphs the flow did not come to.
    [[nodiscard]] std::optional<PreparedAhead> take_done(std::size_t p, const PrepContext& context);

    // Room for items a paragraph taken no longer needs, for the workers to
    // unpack a later one into.
    void give_back(std::vector<shape::Glyph>&& items);

    // The lines of paragraph `p` measured ahead for the thread's first column,
    // when a worker has them all (its breaking holds every line of it) and the
    // flow has not taken it yet; null otherwise. Valid until the flow takes it.
    [[nodiscard]] const std::vector<MeasuredLine>* lines_ahead(std::size_t p);
    // Has a worker break the rest of paragraph `p` past an edge after its line
    // `placed - 1` of those lines, for a column of `width`, to be handed over
    // with the paragraph (`PreparedAhead::rests`) when broken by then. Asked
    // again, or for a paragraph that is not done, it does nothing.
    void break_rest(std::size_t p, std::size_t placed, double width);

    struct State;

private:
    explicit PrepAhead(std::shared_ptr<State> state);
    [[nodiscard]] static std::unique_ptr<PrepAhead> start_with(const PrepInputs& inputs, flow::Ctx& ctx,
                                                               std::span<const ListNumber> named,
                                                               std::size_t first_lines,
                                                               std::optional<std::span<const std::size_t>> only);
    void hand_out(std::size_t up_to);

    std::shared_ptr<State> state_;
};

}  // namespace velmora_compose
