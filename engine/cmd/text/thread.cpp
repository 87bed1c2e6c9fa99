// The thread commands: linking a frame after another (or a new frame made
// from a rectangle), with autoflow onto new pages; breaking a thread; taking
// a frame out of its thread.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compose/flow/compose.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/place/place_text.hpp"
#include "engine/cmd/text/thread.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::thread {
namespace {

using base::json::Object;
using base::json::Value;

// Pages autoflow may add for "text.thread".
constexpr std::uint64_t kThreadAutoflowPages = 2000;

// Answers null both for an unknown id and for an item of another kind. The pointer leads into the
// document, so read what is needed from it before changing the document again.
const velmora_doc::item::TextFrame* thread_text_frame(const Document& doc, ItemId id) {
    const auto* item = doc.item(id);
    return item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
}

EngineError thread_doc_error(const velmora_doc::DocError& error) { return EngineError::from(error); }

// Settles which frame comes first (a) and which follows (b), making one of them from the rectangle
// if needed, then joins them and may add pages. Parameters are read and checked before the edit
// begins.
Result thread_frames(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "text.thread";
    const auto from = id_param(params, "from");
    const auto to = id_param(params, "to");
    std::optional<velmora_geom::Rect> rect;
    if (auto given = rect_param(params, "rect")) {
        const auto& r = *given;
        // Must come before the corners are sorted, since comparisons with NaN give no usable
        // order.
        if (!std::ranges::all_of(r, [](double v) { return std::isfinite(v); })) {
            return std::unexpected(bad(kCommand, "rect must be finite"));
        }
        velmora_geom::Rect n;
        // Corners may be given in any order, and each side gets at least 0.5: [10, 20, 10, 5]
        // becomes x 10 to 10.5 and y 5 to 20.
        n.x0 = std::min(r[0], r[2]);
        n.y0 = std::min(r[1], r[3]);
        n.x1 = std::max({r[0], r[2], n.x0 + 0.5});
        n.y1 = std::max({r[1], r[3], n.y0 + 0.5});
        rect = n;
    }
    // Parsed even when no rectangle is given, so a malformed spread is refused in either case.
    const auto spread = spread_param(params, kCommand);
    if (!spread) return std::unexpected(spread.error());
    const bool autoflow = bool_param(params, "autoflow").value_or(false);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const LayerId active_layer = state->active_layer;
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        // One message serves the wrong combinations: fewer than two of the parameters, or all
        // three.
        const EngineError two = bad(kCommand, "give two of from, to and rect");
        // Makes the frame standing in for a missing from or to. Without a rectangle the caller
        // gave just one end, which is refused here.
        auto make_frame = [&]() -> std::expected<ItemId, EngineError> {
            if (!rect) return std::unexpected(two);
            const auto layer = std::ranges::find(*doc.layers, active_layer, &velmora_doc::Layer::id);
            // The new frame goes on the active layer, so that layer must exist, be visible and be
            // unlocked.
            if (layer == doc.layers->end() || !layer->visible || layer->locked) {
                return std::unexpected(bad(kCommand, "the active layer is locked or hidden"));
            }
            velmora_doc::story::ParaFormat format;
            // The new frame's story starts with no text and the document's default paragraph
            // style.
            format.style = doc.styles->default_paragraph;
            const auto ref = spread->kind == SpreadRef::Kind::Parent ? velmora_doc::edit::SpreadRef::parent(spread->index)
                                                                     : velmora_doc::edit::SpreadRef::doc(spread->index);
            auto made = doc.add_text_frame(ref, *rect, active_layer, "", format);
            if (!made) return std::unexpected(thread_doc_error(made.error()));
            return made->first;
        };
        // a stands before b in the thread; joined is the one that counts as new to it and is
        // selected at the end. With two given frames that is to; otherwise it is the frame just
        // made.
        ItemId a = 0, b = 0, joined = 0;
        if (from && to) {
            if (rect) return std::unexpected(two);
            a = *from;
            b = joined = *to;
        } else if (from) {
            auto made = make_frame();
            if (!made) return std::unexpected(made.error());
            a = *from;
            b = joined = *made;
        } else if (to) {
            auto made = make_frame();
            if (!made) return std::unexpected(made.error());
            a = joined = *made;
            b = *to;
        } else {
            return std::unexpected(two);
        }
        // The check runs on the final pair, so a frame made from the rectangle is tested like a
        // given one.
        if (auto ok = doc.check_thread(a, b); !ok) return std::unexpected(thread_doc_error(ok.error()));
        if (auto ok = doc.thread_keeping_story(a, b); !ok) return std::unexpected(thread_doc_error(ok.error()));
        const auto* frame = thread_text_frame(doc, a);
        if (!frame) return std::unexpected(bad(kCommand, "threading lost the story"));
        // Read after the joining, from a, as threading may change which story a frame belongs to.
        const StoryId story = frame->story;
        std::uint64_t pages = 0;
        if (autoflow) {
            auto flowed = place_text::autoflow(doc, story, kThreadAutoflowPages, kCommand);
            if (!flowed) return std::unexpected(flowed.error());
            pages = *flowed;
        }
        // The old selection is dropped entirely, including a text insertion point.
        sel = Selection{};
        sel.items.push_back(joined);
        // overset is worked out here, after autoflow, so it tells whether text is still left over
        // once the pages are added.
        return Value(Object{{"from", a}, {"overset", overset(doc, story)}, {"pagesAdded", pages}, {"story", story}, {"to", b}});
    });
}

// Both sides come down to one operation, breaking after a frame. In a thread A, B, C, frame B with
// "after" breaks behind B; with "before" the previous frame A is taken and the break falls behind
// A.
Result unthread_frames(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "text.unthread";
    const auto f = frame_param(session, params, kCommand);
    if (!f) return std::unexpected(f.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const std::string side(str_param(params, "side").value_or("after"));
    ItemId at = *f;
    if (side == "before") {
        const auto before = doc.prev_frame(*f);
        if (!before) {
            return std::unexpected(bad(kCommand, fmt::format("no frame comes before {} in its thread", velmora_doc::ids::show_item(*f))));
        }
        at = *before;
    } else if (side == "after") {
        // The last frame of a thread has nothing to break off, so this is reported instead of
        // passing as a change that does nothing.
        if (!doc.next_frame(*f)) {
            return std::unexpected(bad(kCommand, fmt::format("no frame follows {} in its thread", velmora_doc::ids::show_item(*f))));
        }
    } else {
        return std::unexpected(bad(kCommand, fmt::format("unknown side `{}` (after, before)", side)));
    }
    // The break touches the frames on both sides. frame_param has checked the named one, but at
    // may now be the frame before it.
    if (auto ok = check_editable(doc, at, kCommand); !ok) return std::unexpected(ok.error());
    if (const auto next = doc.next_frame(at)) {
        if (auto ok = check_editable(doc, *next, kCommand); !ok) return std::unexpected(ok.error());
    }
    return session.edit([&](Document& copy, Selection&) -> Result {
        if (auto ok = copy.unthread_after(at); !ok) return std::unexpected(thread_doc_error(ok.error()));
        // The story is read from the frame in front of the break, which is the part that keeps the
        // text.
        const auto* frame = thread_text_frame(copy, at);
        if (!frame) return std::unexpected(bad(kCommand, "no story"));
        return Value(Object{{"overset", overset(copy, frame->story)}, {"story", frame->story}});
    });
}

// frame_param checks the frame itself; its neighbours are checked here because taking it out
// changes their links as well.
Result remove_frame_from_thread(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "text.removeFromThread";
    const auto f = frame_param(session, params, kCommand);
    if (!f) return std::unexpected(f.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    for (const auto neighbour : {doc.prev_frame(*f), doc.next_frame(*f)}) {
        // A frame at either end of a thread lacks a neighbour on that side; one outside a thread
        // is passed on to remove_from_thread, which decides.
        if (!neighbour) continue;
        if (auto ok = check_editable(doc, *neighbour, kCommand); !ok) return std::unexpected(ok.error());
    }
    return session.edit([&](Document& copy, Selection&) -> Result {
        if (auto ok = copy.remove_from_thread(*f); !ok) return std::unexpected(thread_doc_error(ok.error()));
        return Value(Object{});
    });
}

// Ties the command names to the functions above. The three share the same flags: they need an open
// document, are recorded and can be undone.
constexpr CommandSpec kThreadSpecs[] = {
    {.name = "text.thread",
     .label = "Thread Text Frames",
     .params = "{from?, to?, rect?: [x0,y0,x1,y1] (spread coords), spread?, autoflow?: bool} — threads frame `to` right after frame `from` (between `from` and the frame that followed it, if any). `to` is an empty frame or a text frame nothing threads into yet; its text joins the end of the story. Give `rect` in place of `from` or `to` to thread a new text frame made there on `spread`: `{from, rect}` adds it after `from`, `{rect, to}` in front of `to`. autoflow: then add pages with threaded frames until the story fits. Selects the frame that joined the thread. → {story, from, to, overset, pagesAdded}",
     .enabled = &cmd::has_doc,
     .run = &thread_frames,
     .record = true,
     .undo = true},
    {.name = "text.unthread",
     .label = "Break Thread",
     .params = "{frame?, side?: after|before} — breaks the thread after (or before) `frame` (default: the selected text frame). The frames from the break on stay threaded to each other but become empty; the text stays in the story, overset if the earlier frames can't hold it",
     .enabled = &cmd::has_doc,
     .run = &unthread_frames,
     .record = true,
     .undo = true},
    {.name = "text.removeFromThread",
     .label = "Remove Frame from Thread",
     .params = "{frame?} — takes `frame` (default: the selected text frame) out of its thread: the frames before and after it join up and keep the text, `frame` stays empty",
     .enabled = &cmd::has_doc,
     .run = &remove_frame_from_thread,
     .record = true,
     .undo = true},
};

}  // namespace

// The span points at the constant array, which lasts as long as the program, so callers may keep
// it.
std::span<const CommandSpec> specs() { return kThreadSpecs; }

// Refuses an id the document does not hold, an item locked itself and an item on a locked layer.
// The command name goes into the message, so the commands here can share the check.
std::expected<void, EngineError> check_editable(const Document& doc, ItemId id, std::string_view command) {
    const auto* item = doc.item(id);
    if (!item) return std::unexpected(thread_doc_error(velmora_doc::DocError::no_such_item(id)));
    if (item->locked || object::on_locked_layer(doc, *item)) {
        return std::unexpected(bad(command, fmt::format("{} is locked or on a locked layer", velmora_doc::ids::show_item(id))));
    }
    return {};
}

// A given id takes precedence over the selection, and if it is not a text frame that is an error;
// the selection is not tried instead. The frame answered exists, holds text and is editable.
std::expected<ItemId, EngineError> frame_param(const Session& session, const Value& params, std::string_view command) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    std::optional<ItemId> id = id_param(params, "frame");
    if (!id) {
        // The first text frame in selection order is taken; other kinds of items are passed over.
        for (ItemId item : state->selection.items) {
            if (thread_text_frame(doc, item)) {
                id = item;
                break;
            }
        }
    }
    if (!id) return std::unexpected(bad(command, "no text frame given or selected"));
    if (!thread_text_frame(doc, *id)) {
        return std::unexpected(bad(command, fmt::format("{} is not a text frame", velmora_doc::ids::show_item(*id))));
    }
    if (auto ok = check_editable(doc, *id, command); !ok) return std::unexpected(ok.error());
    return *id;
}

// Composes the story afresh with default options, so the answer fits the document as it is now, at
// the cost of a composition per call. Text is left over when the composer reports a place where it
// ran out of room.
bool overset(const Document& doc, StoryId story) {
    return velmora_compose::compose_story(doc, story, velmora_compose::ComposeOptions{}).overset_at.has_value();
}

}  // namespace velmora_engine::cmd::thread
