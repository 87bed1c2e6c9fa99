/*
 * Chooses which frames of a long thread are composed first for a view, and reads the composition
 * cache in ways that let drawing go on while the rest is set. A `Shows` test, built from a
 * texture's canvas area or from one spread, is put to the padded area of the thread's frames;
 * `frames_first` joins the answers with the caret's place into a list, and an empty list means
 * that the thread gets no such head start. `ViewCompositions` draws with that list, while
 * `compose_in_view` starts the same work early in a frame. The padded areas are kept once for the
 * process behind a mutex, since a view may be drawn on a worker thread too.
 */
#include "ui/canvas/view_compositions.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "compose/view/caret.hpp"
#include "engine/session.hpp"
#include "tools/layout.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

namespace layout = velmora_tools::layout;
using velmora_compose::cache::InView;

// Texture pixels that the damage of a frame may reach past its area (see the texture's patches).
constexpr double kViewSlackPixels = 4;

// The padded areas of a thread's frames (see `frame_area`), kept for the last
// thread asked about while the document's spreads and parent spreads are the
// very records they were found in: an edit of text leaves them so, and every
// keystroke in a long thread asks for them a few times.
class FrameAreas {
public:
    std::vector<std::optional<velmora_render::damage::Damage>> of(const velmora_doc::Document& doc,
                                                                  const std::vector<velmora_doc::ids::ItemId>& frames) {
        {
            std::lock_guard lock(mutex_);
            // `parents_` needs no test of its own: it is set and reset together with `spreads_`
            // under the lock, so one is never present without the other here.
            if (spreads_ && spreads_->shares_all(doc.spreads) && parents_->shares_all(doc.parents) && frames_ == frames)
                return areas_;
        }
        // The areas are found with the lock released, so another thread is not held up meanwhile.
        // Two threads may both do the work; the later one's result is kept, and each returns its
        // own.
        std::vector<std::optional<velmora_render::damage::Damage>> areas;
        areas.reserve(frames.size());
        for (const velmora_doc::ids::ItemId frame : frames) areas.push_back(velmora_render::damage::frame_area(doc, frame));
        std::lock_guard lock(mutex_);
        spreads_ = doc.spreads;
        parents_ = doc.parents;
        frames_ = frames;
        areas_ = areas;
        return areas;
    }
    // Lets go of the records held (a closed document's).
    void forget() {
        std::lock_guard lock(mutex_);
        spreads_.reset();
        parents_.reset();
        frames_.clear();
        areas_.clear();
    }

private:
    std::mutex mutex_;
    std::optional<velmora_doc::SpreadList> spreads_;
    std::optional<velmora_doc::SpreadList> parents_;
    std::vector<velmora_doc::ids::ItemId> frames_;
    std::vector<std::optional<velmora_render::damage::Damage>> areas_;
};

// One instance for the whole process, built on the first call. Views of different threads replace
// each other's entry, which costs time but not correctness.
FrameAreas& frame_areas() {
    static FrameAreas kept;
    return kept;
}

}  // namespace

// The spread layout is built once here and shared by every copy of the returned function, so
// testing many frames does not build it again. It describes `doc` as it is at this call, so a new
// snapshot needs a new test.
Shows texture_shows(const velmora_doc::Document& doc, const TextureKey& key) {
    // A zoom of zero or less would spoil the divisions below, so 1 takes its place.
    const double zoom = key.zoom > 0 ? key.zoom : 1;
    const double slack = kViewSlackPixels / zoom;
    // Width and height are divided by the zoom to get canvas points. With origin.x 100, width 800
    // and zoom 2, the slack is 2 and the area runs from 98 to 502.
    const velmora_geom::Rect area{key.origin.x - slack, key.origin.y - slack, key.origin.x + key.width / zoom + slack,
                                  key.origin.y + key.height / zoom + slack};
    return [area, zavedu = std::make_shared<const layout::CanvasZavedu>(layout::CanvasZavedu::of(doc, key.parents))](
               const velmora_render::damage::Damage& frame) {
        const layout::SpreadSlot* slot = zavedu->slot_of(frame.spread);
        // A spread that has no slot in this layout is not on the canvas, so its frames do not
        // count as shown.
        if (slot == nullptr) return false;
        const velmora_geom::Rect r = slot->xf.transform_rect_bbox(frame.rect);
        // The comparisons include equality: a frame that merely touches the area's edge is
        // composed early too.
        return r.x1 >= area.x0 && r.x0 <= area.x1 && r.y1 >= area.y0 && r.y0 <= area.y1;
    };
}

Shows spread_shows(std::size_t spread) {
    return [spread](const velmora_render::damage::Damage& frame) {
        return frame.spread == velmora_doc::edit::SpreadRef::doc(spread);
    };
}

std::vector<velmora_doc::ids::ItemId> frames_first(const CanvasApp& app, const velmora_engine::DocState& state,
                                                   velmora_doc::ids::StoryId story_id, const Shows& shows) {
    if (!app.session.cache) return {};
    return frames_first(*app.session.cache, *state.doc, state.selection.text, story_id, shows);
}

std::vector<velmora_doc::ids::ItemId> frames_first(const velmora_compose::cache::Cache& cache,
                                                   const velmora_doc::Document& doc,
                                                   const std::optional<velmora_doc::selection::TextSel>& sel,
                                                   velmora_doc::ids::StoryId story_id, const Shows& shows) {
    const velmora_doc::story::Story* story = doc.story(story_id);
    // With fewer than three frames the two-frame margin below can never be met, so the answer is
    // known before any area is looked up. An empty `shows` must not be called either, as that
    // would throw.
    if (story == nullptr || story->frames.size() < 3 || !shows) return {};
    const auto& frames = story->frames;
    // Flags by thread position keep the result in thread order and free of duplicates when the
    // caret's frame is also in view.
    std::vector<bool> wanted(frames.size(), false);
    const auto areas = frame_areas().of(doc, frames);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& found = areas[i];
        // (A frame of a parent spread is composed for each page that shows it, apart from this.)
        if (found && !found->spread.is_parent() && shows(*found)) wanted[i] = true;
    }
    // Marks `and_after` frames counting from `frame` itself, so 2 means the frame and the one
    // after it. It stops at the thread's end, and a frame that is not in the thread marks nothing.
    const auto want = [&](velmora_doc::ids::ItemId frame, std::size_t and_after) {
        const auto at = std::find(frames.begin(), frames.end(), frame);
        for (auto i = static_cast<std::size_t>(at - frames.begin()); i < frames.size() && and_after-- > 0; ++i)
            wanted[i] = true;
    };
    if (sel && sel->story == story_id && !sel->cell) {
        if (sel->frame) want(*sel->frame, 1);
        // The caret's frame as the last whole composition sets it, and the next, where a new line may take it.
        if (const auto last = cache.last_whole(story_id))
            if (const auto caret = velmora_compose::caret(*last, sel->focus); caret && caret->frame < last->frames.size())
                want(last->frames[caret->frame].item, 2);
    }
    // Searching backwards finds the last wanted frame. If that is index 4 of 10, the distance to
    // `rend` is 5 and `through` is 4; 4 + 2 is below 10, so a list is returned. At index 8 the sum
    // reaches 10 and the answer is empty.
    const auto last_wanted = std::find(wanted.rbegin(), wanted.rend(), true);
    if (last_wanted == wanted.rend()) return {};
    const auto through = static_cast<std::size_t>(wanted.rend() - last_wanted) - 1;
    // The rest is handed over two frames past the last in view: a shorter thread is composed whole.
    if (through + 2 >= frames.size()) return {};
    // The list may have gaps, for instance when the caret is far from the frames in view.
    std::vector<velmora_doc::ids::ItemId> out;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (wanted[i]) out.push_back(frames[i]);
    return out;
}

void forget_frame_areas() { frame_areas().forget(); }

// Document and selection are taken once, here. Without an active document `doc_` stays empty and
// `get` asks the cache for whole compositions.
ViewCompositions::ViewCompositions(CanvasApp& app, Shows shows) : cache_(app.session.cache), shows_(std::move(shows)) {
    if (const velmora_engine::DocState* state = app.session.active_doc()) {
        doc_ = state->doc;
        selection_ = state->selection.text;
    }
}

ViewCompositions::ViewCompositions(std::shared_ptr<velmora_compose::cache::Cache> cache,
                                   base::Shared<velmora_doc::Document> doc,
                                   std::optional<velmora_doc::selection::TextSel> selection, Shows shows)
    : cache_(std::move(cache)), doc_(std::move(doc)), selection_(std::move(selection)), shows_(std::move(shows)) {}

std::shared_ptr<const velmora_render::ComposedStory> ViewCompositions::get(const velmora_doc::Document& document,
                                                                           velmora_doc::ids::StoryId story,
                                                                           std::optional<std::uint64_t> page) {
    if (!cache_) return nullptr;
    // The selection and `shows_` describe only the snapshot held in `doc_`, so it is compared by
    // address. Another document, or a composition for a single page, goes straight to the cache.
    if (page || !doc_ || &**doc_ != &document) return cache_->get(document, story, page);
    const std::vector<velmora_doc::ids::ItemId> frames = frames_first(*cache_, document, selection_, story, shows_);
    if (frames.empty()) return cache_->get(document, story);
    // Only the composition is passed on, not whether it is whole, so the caller may receive one
    // that sets just the first part of the thread.
    return cache_->get_in_view(document, story, frames).composed;
}

std::shared_ptr<const velmora_render::ComposedStory> ViewCompositions::composed_for(
    const velmora_doc::Document& document, velmora_doc::ids::StoryId story) {
    return cache_ ? cache_->composed_for(document, story) : nullptr;
}

std::vector<velmora_doc::ids::ItemId> ViewCompositions::changed_frames(const velmora_render::ComposedStory& a,
                                                                       const velmora_render::ComposedStory& b) {
    return velmora_compose::cache::Cache::changed_frames(a, b);
}

void compose_in_view(CanvasApp& app, Frame& frame) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const auto& cache = app.session.cache;
    if (state == nullptr || !cache || !state->selection.text) return;
    // Only once the texture shows an earlier snapshot of this document.
    const std::optional<TextureKey>& shown = app.canvas.shown;
    // The snapshot is identified by its address: an equal one means the texture already shows this
    // state. A different serial means the texture belongs to another document, whose area says
    // nothing about this one.
    if (!shown || shown->serial != state->serial || shown->snapshot == reinterpret_cast<std::uintptr_t>(&*state->doc))
        return;
    const velmora_doc::ids::StoryId story = state->selection.text->story;
    const std::vector<velmora_doc::ids::ItemId> frames = frames_first(app, *state, story, texture_shows(*state->doc, *shown));
    if (frames.empty()) return;
    // Registered before the composition starts, so that a rest that finishes quickly still brings
    // a repaint.
    repaint_after_rest(app, frame);
    (void)cache->try_in_view(*state->doc, story, frames);
}

void repaint_after_rest(CanvasApp& app, Frame& frame) {
    if (!app.session.cache) return;
    // The callback holds the repainter rather than the frame, because it can run after this frame
    // is over. It ignores the story's id: any finished rest asks for a repaint.
    app.session.cache->on_rest_composed([repainter = frame.repainter()](velmora_doc::ids::StoryId) {
        if (repainter) repainter->request_repaint();
    });
}

bool waits_for_rest(CanvasApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const auto& cache = app.session.cache;
    if (state == nullptr || !cache || !state->selection.text) return false;
    const velmora_doc::ids::StoryId story = state->selection.text->story;
    if (!cache->composing(story)) return false;
    const InView now = cache->composed_now(*state->doc, story);
    // Whole without a composition is how the cache reports that an earlier snapshot is still in
    // work. Frames in view that are ready come with `whole` false, and the canvas can draw those.
    return now.whole && !now.composed;
}

InView composition_now(CanvasApp& app, const velmora_doc::Document& doc, velmora_doc::ids::StoryId story) {
    const auto& cache = app.session.cache;
    // No composition but marked whole: `sets` then answers false for every position.
    if (!cache) return {nullptr, true};
    // `composing` is asked first because `get` would wait for the rest of the thread.
    if (!cache->composing(story)) return {cache->get(doc, story), true};
    return cache->composed_now(doc, story);
}

bool sets(const InView& composed, std::size_t pos) {
    if (!composed.composed) return false;
    if (composed.whole) return true;
    // Frames without lines do not count towards the reach. If the frames with lines end at 400 and
    // 900, position 899 is set and 900 is not.
    std::size_t reach = 0;
    for (const velmora_compose::FrameText& f : composed.composed->frames)
        if (!f.lines.empty()) reach = std::max(reach, f.end);
    return pos < reach;
}

std::optional<std::size_t> overset_now(CanvasApp& app, const velmora_doc::Document& doc,
                                       velmora_doc::ids::StoryId story) {
    const auto& cache = app.session.cache;
    if (!cache) return std::nullopt;
    // While the rest is composed, the offset comes from an earlier composition and may not match
    // the text in `doc`. No whole composition yet gives the same empty answer as text with no
    // overset.
    const auto composed = cache->composing(story) ? cache->last_whole(story) : cache->get(doc, story);
    return composed ? composed->overset_at : std::nullopt;
}

}  // namespace velmora_ui::canvas
