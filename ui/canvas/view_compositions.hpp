// What the window reads of composition while it draws. After an edit that
// moves every later line of a long thread, the frames the window shows (and
// the caret's) are composed first and drawn; the rest of the thread follows
// on the composition cache's worker, and the window draws once more when it
// is done. Meanwhile nothing the window reads waits for it: the marks and the
// caret read the frames in view, the overset marks keep the last whole
// composition's figures. Commands (inspection, export, save) read through the
// cache itself and so wait for the whole of what they read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/shared.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/selection.hpp"
#include "geom/rect.hpp"
#include "render/compositions.hpp"
#include "render/damage.hpp"

namespace velmora_engine {
struct DocState;
}

namespace velmora_ui {
class Frame;
}  // namespace velmora_ui

namespace velmora_ui::canvas {

class CanvasApp;

struct TextureKey;

// Whether a view shows some of a frame's padded area (see `frame_area`).
using Shows = std::function<bool(const velmora_render::damage::Damage&)>;
// The view of a texture showing `key` of the document: its canvas area.
[[nodiscard]] Shows texture_shows(const velmora_doc::Document& doc, const TextureKey& key);
// The view of a picture of a page of the document spread `spread`: the whole spread.
[[nodiscard]] Shows spread_shows(std::size_t spread);

// The frames of a story that the window composes first for a view: those of
// the document spreads the view shows, then the caret's frame and the next
// (the caret of the text selection in this story, as the last whole
// composition places it), in thread order. Empty when the thread is too short
// for the rest to be worth composing apart: the composition hands its frames
// in view over once it is two frames past them.
[[nodiscard]] std::vector<velmora_doc::ids::ItemId> frames_first(const CanvasApp& app,
                                                                 const velmora_engine::DocState& state,
                                                                 velmora_doc::ids::StoryId story, const Shows& shows);
// ... of a document with this text selection, on any thread.
[[nodiscard]] std::vector<velmora_doc::ids::ItemId> frames_first(
    const velmora_compose::cache::Cache& cache, const velmora_doc::Document& doc,
    const std::optional<velmora_doc::selection::TextSel>& selection, velmora_doc::ids::StoryId story,
    const Shows& shows);

// Lets go of the frame areas `frames_first` keeps for the last thread it was
// asked about, with the spreads they were found in (a closed document's).
void forget_frame_areas();

// The compositions the window draws a view (of the active document) with: a
// long thread with its frames in view first (see `frames_first`), every other
// story whole. A story whose earlier snapshot is still being composed waits
// for that (the canvas asks `waits_for_rest` first).
class ViewCompositions final : public velmora_render::Compositions {
public:
    // A view of the active document with its text selection, as they are now.
    ViewCompositions(CanvasApp& app, Shows shows);
    // A view of `doc` with this text selection, usable on any thread (the
    // render worker draws a document's first picture with it).
    ViewCompositions(std::shared_ptr<velmora_compose::cache::Cache> cache, base::Shared<velmora_doc::Document> doc,
                     std::optional<velmora_doc::selection::TextSel> selection, Shows shows);

    [[nodiscard]] std::shared_ptr<const velmora_render::ComposedStory> get(const velmora_doc::Document& document,
                                                                           velmora_doc::ids::StoryId story,
                                                                           std::optional<std::uint64_t> page) override;
    [[nodiscard]] std::shared_ptr<const velmora_render::ComposedStory> composed_for(
        const velmora_doc::Document& document, velmora_doc::ids::StoryId story) override;
    [[nodiscard]] std::vector<velmora_doc::ids::ItemId> changed_frames(const velmora_render::ComposedStory& a,
                                                                       const velmora_render::ComposedStory& b) override;

private:
    std::shared_ptr<velmora_compose::cache::Cache> cache_;
    std::optional<base::Shared<velmora_doc::Document>> doc_;  // the document viewed; none without one
    std::optional<velmora_doc::selection::TextSel> selection_;
    Shows shows_;
};

// After an edit of the text selection's story (the texture still shows an
// earlier snapshot), starts composing it with the frames the texture shows
// first, so that the readers of the frame find them; the window draws again
// when the rest is done. Called at the start of every frame.
void compose_in_view(CanvasApp& app, Frame& frame);
// Has the window drawn again whenever the rest of a thread composed with its
// frames in view first is done.
void repaint_after_rest(CanvasApp& app, Frame& frame);

// Whether the active document's snapshot is not composed yet because the rest
// of an earlier snapshot of the text selection's story is still being
// composed: the canvas keeps its picture until that is done.
[[nodiscard]] bool waits_for_rest(CanvasApp& app);

// The composition of a story the window reads, never waiting for the rest of
// a thread being composed: the whole composition, or the frames in view of
// this snapshot while the rest is composed (`whole` false; null while an
// earlier snapshot is composed still).
[[nodiscard]] velmora_compose::cache::InView composition_now(CanvasApp& app, const velmora_doc::Document& doc,
                                                             velmora_doc::ids::StoryId story);
// Whether a composition read through `composition_now` sets the text at `pos`
// (a composition of the frames in view sets only the text up to their end).
[[nodiscard]] bool sets(const velmora_compose::cache::InView& composed, std::size_t pos);
// Where the story's text runs over its last frame, as the window shows it:
// while the rest of the thread is composed, as the last whole composition had it.
[[nodiscard]] std::optional<std::size_t> overset_now(CanvasApp& app, const velmora_doc::Document& doc,
                                                     velmora_doc::ids::StoryId story);

}  // namespace velmora_ui::canvas
