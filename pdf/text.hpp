// Composed text on PDF pages: the rules (underlines and strikethroughs) of a
// frame, the area its lines cover, and glyph outlines for runs drawn as paths.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/task_pool.hpp"
#include "compose/flow/composed_story.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"
#include "pdf/export.hpp"

namespace velmora_pdf::text {

// A rule as drawn: its swatch, tint, offset and weight.
struct Rule {
    std::string color;
    double offset = 0.0;
    double weight = 0.0;
    float tint = 1.0f;
    friend bool operator==(const Rule&, const Rule&) = default;
};

// The underlines (or strikethroughs) of a frame, joined along lines where
// the glyphs touch and the rule stays the same.
[[nodiscard]] std::vector<std::pair<Rule, velmora_geom::Rect>> text_rules(const velmora_compose::ComposedStory& story,
                                                                        const velmora_compose::FrameText& frame,
                                                                        bool underlines);
// The area of a frame's lines, padded; none when no line has glyphs.
[[nodiscard]] std::optional<velmora_geom::Rect> lines_area(const velmora_compose::FrameText& frame);
// The outlines of a run's glyphs in the run's own coordinates.
[[nodiscard]] velmora_geom::BezierPath glyph_outlines(double font_size,
                                                      std::span<const velmora_compose::PlacedGlyph> glyphs);

}  // namespace velmora_pdf::text

namespace velmora_pdf::export_ {

// A job handed to a worker whose answer a thread will wait for, done by whichever of the two comes to it
// first: the waiting thread does it itself when no worker has begun it (the workers busy, or standing
// behind other work on the cores), and waits for one a worker has under way, for `patience` at most: a
// worker that takes longer has most likely lost its core to other work, and the waiting thread then does
// the job too, the worker's answer (the same) dropped. The job may be called on both threads at once.
template <class T>
class FirstComer {
public:
    explicit FirstComer(std::function<T()> make, std::chrono::microseconds patience = std::chrono::microseconds(1000))
        : make_(std::move(make)), patience_(patience), ready_(done_.get_future().share()) {}

    // On the worker: does the job, unless the waiting thread has begun it.
    void run_on_worker() {
        began_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        if (begun_.exchange(true)) return;
        worker_value_ = make_();
        done_.set_value();
    }
    // On the waiting thread: the answer, made here when no worker has begun the job or the one that
    // has takes too long, else waited for.
    const T& get() {
        if (own_) return *own_;
        if (begun_.exchange(true)) {
            const std::chrono::steady_clock::time_point began{
                std::chrono::steady_clock::duration(began_.load(std::memory_order_relaxed))};
            if (ready_.wait_until(began + patience_) == std::future_status::ready) return worker_value_;
        }
        own_ = make_();
        return *own_;
    }

private:
    const std::function<T()> make_;
    const std::chrono::microseconds patience_;
    std::atomic<bool> begun_{false};
    // When the worker came to the job (the clock's count).
    std::atomic<std::chrono::steady_clock::rep> began_{0};
    std::promise<void> done_;
    std::shared_future<void> ready_;
    T worker_value_{};
    // Made on the waiting thread.
    std::optional<T> own_;
};

// The lines of a threaded story's frames set out on worker threads while the
// sheets before them are written: each line's glyphs read out of their packed
// form, split into runs, with each run's text and writer glyphs. What is set
// out depends on the composition, the story text and the faces alone, so the
// writer draws from it exactly what it draws from lines set out in place.
// Frames no worker has begun when the writer comes to them it sets out itself.
class TextPrep {
public:
    // `workers`: 0 sets out nothing ahead.
    explicit TextPrep(std::size_t workers);
    explicit TextPrep(const PdfOptions& options);
    ~TextPrep();
    TextPrep(const TextPrep&) = delete;
    TextPrep& operator=(const TextPrep&) = delete;

    // The characters of a face by glyph; from any thread.
    [[nodiscard]] std::shared_ptr<const GlyphChars> chars(const velmora_fonts::fontdb::FontFace& face);
    // Frame `index` of the composed story, when it was set out ahead (waiting
    // for it); null when it was not. Once a composition is met a second
    // time, the frames after the one asked for are set out ahead.
    [[nodiscard]] std::shared_ptr<const PreparedFrame> take(const velmora_compose::SharedComposed& story,
                                                            std::size_t index,
                                                            const std::shared_ptr<const std::string>& text);
    // Whether this sets out anything ahead.
    [[nodiscard]] bool sets_out() const { return pool_ != nullptr; }
    // On the worker that composed it ahead of the writer: every frame of a
    // story of a few frames (a catalogue's story of its own page) set out,
    // the story `at` in the writer's order, which `take` then hands out.
    // Nothing when this sets out nothing ahead, or when the writer is about to
    // come to the story (the workers barely keep ahead of it: the writer sets
    // the frames out itself rather than wait for the compositions after them).
    void set_out_whole(std::size_t at, const velmora_compose::SharedComposed& story,
                       std::shared_ptr<const std::string> text);
    // The story text a story set out whole was set out with, while a frame of
    // it is still to be taken; null otherwise. Handed back through
    // `written_text` once written, to be let go on a worker as its frames are.
    [[nodiscard]] std::shared_ptr<const std::string> text_of(const velmora_compose::SharedComposed& story);
    void written_text(std::shared_ptr<const std::string> text);
    // On the worker that composed it ahead of the writer: the first frames of
    // a story of a book's chapter after the one being written (`chapter`) set
    // out in order, which `take` then hands out (the pool sets out those after
    // them as the writer comes near, as for any story), until the writer comes
    // to a frame not set out yet or the chapter is let go. Nothing when this
    // sets out nothing ahead.
    void set_out_chapter(const void* chapter, const velmora_compose::SharedComposed& story, std::string_view text);
    // The chapter's pages written: what was set out for it and not taken goes,
    // and a worker still setting it out stops at its next frame.
    void let_go_of_chapter(const void* chapter);
    // The writer has come to the story `at` in that order: what was set out
    // for the stories before it and not taken (the writer found another
    // composition, one for its page) goes.
    void passed(std::size_t at);
    // A frame `take` handed out, written: let go on the next worker that sets
    // a story out. (Freed on the writer, its memory would go back to the
    // worker's heap under that heap's lock, which the worker, allocating as it
    // composes, mostly holds: the writer would wait for it.)
    void written(std::shared_ptr<const PreparedFrame> frame);

private:
    // Frames set out this far ahead of the one written, topped up once half
    // of them are written, in jobs of kBatch frames (each job's hand-over
    // wakes a worker).
    static constexpr std::size_t kAhead = 16;
    static constexpr std::size_t kBatch = 4;
    using Batch = std::shared_ptr<FirstComer<std::vector<std::shared_ptr<const PreparedFrame>>>>;
    // Compositions followed at once (a spread may show several threads).
    static constexpr std::size_t kStories = 4;
    struct Ahead {
        velmora_compose::SharedComposed story;
        std::shared_ptr<const std::string> text;
        // The first frame not yet asked for.
        std::size_t until = 0;
        // Each frame asked for: its job and its place among the job's frames.
        std::map<std::size_t, std::pair<Batch, std::size_t>> frames;
    };
    // The frames of a chapter's story its worker sets out, at most: as far as the pool sets out ahead,
    // which it begins to as the writer comes to them.
    static constexpr std::size_t kChapterLead = kAhead;
    // Stories of at most this many frames are set out whole by `set_out_whole`.
    static constexpr std::size_t kWholeFrames = 4;
    // Stories at least this far ahead of the writer are set out whole.
    static constexpr std::size_t kWholeLead = 16;
    // Frames and texts written and not let go by a worker, at most.
    static constexpr std::size_t kSpent = 256;
    struct Whole {
        velmora_compose::SharedComposed story;
        std::shared_ptr<const std::string> text;
        std::vector<std::shared_ptr<const PreparedFrame>> frames;  // each null once taken
        std::size_t left = 0;
    };
    // A chapter's story being set out, or set out: its frames, each null until set out and once taken.
    struct Chapter {
        const void* chapter = nullptr;
        velmora_compose::SharedComposed story;
        std::vector<std::shared_ptr<const PreparedFrame>> frames;
        std::size_t next = 0;  // the first frame no worker has begun
        bool closed = false;   // taken over by the pool, or let go: the worker stops
    };
    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<const GlyphChars>> chars_;
    std::mutex whole_mutex_;
    // By the story's place in the writer's order (under `whole_mutex_`), and the frames to let go.
    std::map<std::size_t, Whole> whole_;
    std::vector<std::shared_ptr<const void>> spent_;
    // `held` let go on the next worker that sets a story out (or here, when too many wait).
    void let_go_later(std::shared_ptr<const void> held);
    // The chapters' stories set out (under `whole_mutex_`).
    std::vector<std::shared_ptr<Chapter>> chapters_;
    // Its worker stops, and what it set out goes with the frames written (under `whole_mutex_`).
    void close_chapter(Chapter& entry);
    // The story the writer has come to (`passed`).
    std::atomic<std::size_t> writer_at_{0};
    std::vector<Ahead> stories_;
    std::unique_ptr<base::TaskPool> pool_;
};

}  // namespace velmora_pdf::export_
