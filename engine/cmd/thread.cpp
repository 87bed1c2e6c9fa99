/*
 * Declares the registry entries for threading text frames, breaking a thread and taking one frame
 * out of it. All three edit, so they set both record and undo: after a successful run
 * Session::dispatch logs the call and, if the document changed outside an interaction, pushes one
 * undo step named after the label.
 */
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::thread {
namespace {

// With frames A, B and C threaded, text.unthread on B empties C for side after, but B and C for
// side before; text.removeFromThread on B joins A to C.
constexpr CommandSpec kThreadSpecs[] = {
    {.name = "text.thread",
     .label = "Thread Text Frames",
     .params = "{from?, to?, rect?: [x0,y0,x1,y1] (spread coords), spread?, autoflow?: bool} — threads frame `to` right after frame `from` (between `from` and the frame that followed it, if any). `to` is an empty frame or a text frame nothing threads into yet; its text joins the end of the story. Give `rect` in place of `from` or `to` to thread a new text frame made there on `spread`: `{from, rect}` adds it after `from`, `{rect, to}` in front of `to`. autoflow: then add pages with threaded frames until the story fits. Selects the frame that joined the thread. → {story, from, to, overset, pagesAdded}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "text.unthread",
     .label = "Break Thread",
     .params = "{frame?, side?: after|before} — breaks the thread after (or before) `frame` (default: the selected text frame). The frames from the break on stay threaded to each other but become empty; the text stays in the story, overset if the earlier frames can't hold it",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "text.removeFromThread",
     .label = "Remove Frame from Thread",
     .params = "{frame?} — takes `frame` (default: the selected text frame) out of its thread: the frames before and after it join up and keep the text, `frame` stays empty",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The table has static storage, so the view never dangles.
std::span<const CommandSpec> specs() { return kThreadSpecs; }

}  // namespace velmora_engine::cmd::thread
