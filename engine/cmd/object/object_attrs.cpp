// The simple attributes of page items (lock, visibility, layer, names,
// labels, output attributes, transparency group, export options), the
// document-wide lock and visibility resets, the primary text frame, the
// global light angle, the eyedropper's attribute copy and the search by
// script label.
#include <fmt/format.h>

#include <cmath>

#include "doc/document/errors.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::object {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

// Changes every top-level item of every document spread.
template <class F>
Result all_top_level(Session& session, F&& change) {
    // Covers the document's spreads but not its parent spreads, and the callback gets top-level
    // items only, so members of a group keep their own flags.
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
            // Each level is made private before it is written: first the spread, then each item
            // through `make_mut`. Records shared with other holders therefore keep their old
            // values.
            auto& spread = doc.spreads.mut(s).make_mut();
            spread.items.for_each_mut([&](auto& item) { change(item.make_mut()); });
        }
        return Value();
    });
}

// Shared path of the commands that just write attributes: it resolves the targets, returns a
// failure before any edit begins, and hands `change` to `set_flag`. `deselect` is passed along and
// is off unless a command asks for it.
template <class F>
Result each_target(Session& session, const Value& params, F&& change, bool deselect = false) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return set_flag(session, *ids, std::forward<F>(change), deselect);
}

}  // namespace

Result lock(Session& session, const Value& params) {
    return each_target(session, params, [](Item& item) { item.locked = true; }, true);
}

Result hide(Session& session, const Value& params) {
    return each_target(session, params, [](Item& item) { item.hidden = true; }, true);
}

// Clears the flag on items only; the lock of a layer is separate and stays as it is.
Result unlock_all(Session& session, const Value&) {
    return all_top_level(session, [](Item& item) { item.locked = false; });
}

Result show_all(Session& session, const Value&) {
    return all_top_level(session, [](Item& item) { item.hidden = false; });
}

Result set_flags(Session& session, const Value& params) {
    const auto hidden = bool_param(params, "hidden");
    const auto locked = bool_param(params, "locked");
    // Asks for deselection only when an item is being hidden or locked. With `hidden` false and no
    // `locked`, the selection is to be kept.
    const bool deselect = hidden.value_or(false) || locked.value_or(false);
    return each_target(
        session, params,
        [&](Item& item) {
            // A flag that wasn't given is left alone on each item, so hiding doesn't touch the
            // lock.
            if (hidden) item.hidden = *hidden;
            if (locked) item.locked = *locked;
        },
        deselect);
}

Result set_layer(Session& session, const Value& params) {
    const LayerId layer = count_of(params, "layer").value_or(0);
    // Changes the layer id alone; the item keeps its index in the stacking list. From then on
    // `arrange_step` compares it with the items of its new layer.
    return each_target(session, params, [&](Item& item) { item.layer = layer; });
}

Result rename(Session& session, const Value& params) {
    const std::string name{str_param(params, "name").value_or("")};
    return each_target(session, params, [&](Item& item) { item.name = name; });
}

Result label(Session& session, const Value& params) {
    const std::string text{str_param(params, "label").value_or("")};
    return each_target(session, params, [&](Item& item) { item.label = text; });
}

Result alt_text(Session& session, const Value& params) {
    const std::string text{str_param(params, "text").value_or("")};
    return each_target(session, params, [&](Item& item) { item.alt_text = text; });
}

// Read-only search, run without an edit. The whole label must match exactly, including case.
Result find_by_label(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::string wanted{str_param(params, "label").value_or("")};
    base::json::Array ids;
    // The generic parameter lets one visitor serve both the document spreads and the parent
    // spreads.
    auto visit = [&](const auto& spreads) {
        for (const auto& spread : spreads) {
            for (const auto& top : spread->items) {
                // `walk` is run from each top-level item, so the label is tested on what lies
                // inside it as well.
                top->walk([&](const Item& item) {
                    if (item.label == wanted) ids.push_back(Value(std::uint64_t{item.id}));
                });
            }
        }
    };
    // Hits on document spreads come first in the result, followed by those on parent spreads.
    visit(state->doc->spreads);
    visit(state->doc->parents);
    return Value(Object{{"ids", Value(std::move(ids))}});
}

Result attributes(Session& session, const Value& params) {
    const auto fill_over = bool_param(params, "overprintFill");
    const auto stroke_over = bool_param(params, "overprintStroke");
    const auto gap_over = bool_param(params, "overprintGap");
    const auto nonprinting = bool_param(params, "nonprinting");
    return each_target(session, params, [&](Item& item) {
        // Fill and stroke are shared records, so `make_mut` is called only when there is a value
        // to write. Given `overprintGap` alone, the fill stays shared and only the stroke gets its
        // own copy.
        if (fill_over) item.fill.make_mut().overprint = *fill_over;
        if (stroke_over) item.stroke.make_mut().overprint = *stroke_over;
        if (gap_over) item.stroke.make_mut().gap_overprint = *gap_over;
        if (nonprinting) item.nonprinting = *nonprinting;
    });
}

Result transparency_group(Session& session, const Value& params) {
    const auto isolate = bool_param(params, "isolate");
    const auto knockout = bool_param(params, "knockout");
    return each_target(session, params, [&](Item& item) {
        if (isolate) item.isolate = *isolate;
        if (knockout) item.knockout = *knockout;
    });
}

Result export_options(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const bool object = params.is_object();
    const auto artifact = bool_param(params, "artifact");
    const auto rasterize = bool_param(params, "rasterize");
    const auto align = str_param(params, "align");
    const auto page_break = bool_param(params, "pageBreakBefore");
    const auto alt = str_param(params, "altText");
    auto done = set_flag(session, *ids, [&](Item& item) {
        // Params that aren't an object change nothing, yet the command still succeeds and reports
        // the number of targets.
        if (!object) return;
        if (artifact) item.export_options.artifact = *artifact;
        if (rasterize) item.export_options.rasterize = *rasterize;
        if (align) item.export_options.align = std::string(*align);
        if (page_break) item.export_options.page_break_before = *page_break;
        // Alternative text lives on the item itself, not in its export options; this is the same
        // field that `alt_text` writes.
        if (alt) item.alt_text = std::string(*alt);
    });
    if (!done) return done;
    // Reports how many ids were targeted, whether or not a value changed on them.
    return Value(Object{{"objects", Value(std::uint64_t{ids->size()})}});
}

Result primary_text_frame(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::optional<StoryId> story;
    for (ItemId id : *ids) {
        const Item* item = state->doc->item(id);
        // `get_if` gives null for any other kind of content, so targets that aren't text frames
        // are passed over.
        const auto* frame = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
        if (frame) {
            // The first text frame in target order decides the story; later frames are ignored.
            story = frame->story;
            break;
        }
    }
    if (!story) return std::unexpected(bad("object.primaryTextFrame", "select a text frame"));
    // Without `on` the command works as a toggle: it turns on unless this story is already the
    // primary one.
    const bool on = bool_param(params, "on").value_or(state->doc->settings->primary_story != story);
    auto done = session.edit([&](Document& doc, Selection&) -> Result {
        if (on) {
            doc.settings.make_mut().primary_story = story;
        } else if (doc.settings->primary_story == story) {
            doc.settings.make_mut().primary_story.reset();
        }
        return Value();
    });
    if (!done) return done;
    return Value(Object{{"primary", Value(on)}, {"story", Value(std::uint64_t{*story})}});
}

Result global_light(Session& session, const Value& params) {
    const auto angle = number_of(params, "angle");
    if (!angle) return std::unexpected(bad("object.globalLight", "angle required"));
    // Brings the angle into the range from -180 up to 180 by shifting it by half a turn, wrapping,
    // and shifting back. 270 becomes 450, wraps to 90 and ends as -90; 180 itself becomes -180.
    double a = std::fmod(*angle + 180.0, 360.0);
    // `fmod` keeps the sign of its first argument: -200 gives -20 here, which becomes 340 and then
    // 160.
    if (a < 0) a += 360.0;
    a -= 180.0;
    return session.edit([&](Document& doc, Selection&) -> Result {
        doc.settings.make_mut().global_light = a;
        // Returns the wrapped angle, which may differ from the one passed in.
        return Value(Object{{"angle", Value(a)}});
    });
}

Result match_attributes(Session& session, const Value& params) {
    const auto from = id_param(params, "from");
    if (!from) return std::unexpected(bad("object.matchAttributes", "missing from"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Item* found = state->doc->item(*from);
    if (!found) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(*from)));
    // Taken as a copy, so the values don't depend on the record in the document, which the edit
    // below may replace.
    const Item source = *found;
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return set_flag(session, *ids, [&](Item& item) {
        // The source may be among the targets; writing its own values back would be pointless.
        if (item.id == source.id) return;
        // Only the look is carried over. Content, transform, layer, names and flags of the target
        // stay its own.
        item.fill = source.fill;
        item.stroke = source.stroke;
        item.corners = source.corners;
        item.opacity = source.opacity;
        item.blend = source.blend;
        item.effects = source.effects;
    });
}

}  // namespace velmora_engine::cmd::object
