// The entry points of a composition (compose.hpp): a run over the story's
// frames, again while anchored objects' wrap areas move, and nested runs for
// the stories of cells and notes.
#include "compose/flow/compose.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "compose/flow/memo_heap.hpp"
#include "compose/flow/run.hpp"
#include "compose/flow/table_place.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose {

void set_kept_items(std::size_t items) {
    run_detail::KEPT_ITEMS_BOUND.store(items == 0 ? run_detail::kMaxKeptItems : items, std::memory_order_relaxed);
}

namespace anchored_wrap_detail {

// The wrap areas of the story's custom-positioned and inline anchored
// objects, added to the frames that carry them. An area keeps off the lines
// above the one its object rides on, so only the text from the anchor on
// flows around it; an inline object's area keeps off its own line too (the
// object stands in it), so the lines below flow around what hangs down.
// Returns whether any frame got one.
bool add_anchored_wraps(const velmora_doc::story::Story& story, const ComposedStory& composed,
                        std::vector<FrameSpec>& specs) {
    bool any = false;
    for (std::size_t f = 0; f < composed.frames.size() && f < specs.size(); ++f) {
        const FrameText& frame = composed.frames[f];
        FrameSpec& spec = specs[f];
        if (frame.vertical || spec.vertical || spec.options.ignore_wrap) continue;
        for (const PlacedObject& o : frame.objects) {
            if (o.object >= story.objects.size() || o.line >= frame.lines.size()) continue;
            const auto& object = *story.objects[o.object];
            const auto& wrap = object.item.wrap;
            const bool in_line = std::holds_alternative<velmora_doc::anchored::Inline>(object.position);
            if ((!in_line && !std::holds_alternative<velmora_doc::anchored::Custom>(object.position)) ||
                wrap.mode == velmora_doc::item::WrapMode::None || object.item.hidden)
                continue;
            const Line& line = frame.lines[o.line];
            velmora_geom::Rect r{o.pos.x - wrap.offsets[1], o.pos.y - wrap.offsets[0],
                                 o.pos.x + o.size.width + wrap.offsets[3], o.pos.y + o.size.height + wrap.offsets[2]};
            r.y0 = std::max(r.y0, line.baseline - line.ascent);
            if (o.line > 0 && frame.lines[o.line - 1].column == line.column) {
                const Line& before = frame.lines[o.line - 1];
                r.y0 = std::max(r.y0, std::min(before.baseline + before.descent, line.baseline));
            }
            if (!(r.x1 > r.x0) || !(r.y1 > r.y0)) continue;
            spec.exclusions.push_back(
                {r, wrap.mode, in_line ? line.baseline : -std::numeric_limits<double>::infinity()});
            any = true;
        }
    }
    return any;
}

}  // namespace anchored_wrap_detail

ComposedStory compose_with_db(const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
                              std::span<const FrameSpec> specs, const ComposeOptions& options,
                              velmora_fonts::fontdb::FontDb& db, FlowMemo* memo) {
    // (A run without a memo nested in one with makes its records for that one's.)
    const run_detail::MemoRecordsIn records(memo ? &run_detail::memo_heap() : run_detail::memo_records_heap());
    ComposedStory composed;
    {
        FlowMemo scratch;
        run_detail::Run run(doc, story, specs, options, db, memo ? memo->state() : scratch.state());
        composed = run.run();
    }
    const bool custom = std::any_of(story.objects.begin(), story.objects.end(), [](const auto& object) {
        return (std::holds_alternative<velmora_doc::anchored::Custom>(object->position) ||
                std::holds_alternative<velmora_doc::anchored::Inline>(object->position)) &&
               object->item.wrap.mode != velmora_doc::item::WrapMode::None;
    });
    if (!custom) return composed;
    // Text after an anchor flows around its object's wrap area, which stands
    // where the object came to ride; the lines are set again around it until
    // the areas stay where they are (a few passes at most).
    std::vector<FrameSpec> last(specs.begin(), specs.end());
    // Where the objects stood in the composition the areas in `last` came from.
    std::vector<std::vector<std::pair<std::size_t, velmora_geom::Point>>> areas_from;
    const auto positions = [](const ComposedStory& c) {
        std::vector<std::vector<std::pair<std::size_t, velmora_geom::Point>>> out(c.frames.size());
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            for (const PlacedObject& o : c.frames[f].objects) out[f].emplace_back(o.object, o.pos);
        }
        return out;
    };
    bool settled = false;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<FrameSpec> wrapped(specs.begin(), specs.end());
        if (!anchored_wrap_detail::add_anchored_wraps(story, composed, wrapped) || wrapped == last) {
            settled = true;
            break;
        }
        areas_from = positions(composed);
        FlowMemo scratch;
        run_detail::Run run(doc, story, wrapped, options, db, scratch.state());
        composed = run.run();
        last = std::move(wrapped);
    }
    if (!settled) {
        std::vector<FrameSpec> check(specs.begin(), specs.end());
        (void)anchored_wrap_detail::add_anchored_wraps(story, composed, check);
        if (check != last) {
            // The areas never came to rest (an anchor the wrap pushes onto
            // the next line takes its object along, and back): the objects
            // stand where the areas the lines were set around put them, so
            // no text runs under one.
            for (std::size_t f = 0; f < composed.frames.size() && f < areas_from.size(); ++f) {
                for (PlacedObject& o : composed.frames[f].objects) {
                    for (const auto& [object, pos] : areas_from[f]) {
                        if (object == o.object) o.pos = pos;
                    }
                }
            }
        }
    }
    return composed;
}

ComposedStory compose_story(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                            const ComposeOptions& options, FlowMemo* memo) {
    const velmora_doc::story::Story* found = doc.story(story);
    if (found == nullptr) {
        ComposedStory empty;
        empty.story = story;
        return empty;
    }
    auto& db = velmora_fonts::fontdb::FontDb::global();
    if (memo == nullptr) return compose_with_db(doc, *found, frame_specs(doc, story), options, db);
    // The memo keeps the frame specs while nothing they are built from changed.
    FlowMemo::State& state = memo->state();
    run_detail::SpecKey key = run_detail::SpecKey::of(doc, *found);
    if (state.spec_key && *state.spec_key == key) return compose_with_db(doc, *found, state.specs, options, db, memo);
    const auto specs = frame_specs(doc, story);
    ComposedStory composed = compose_with_db(doc, *found, specs, options, db, memo);
    const bool on_paths = std::any_of(found->frames.begin(), found->frames.end(), [&](velmora_doc::ids::ItemId id) {
        const velmora_doc::item::Item* item = doc.item(id);
        const auto* text = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
        return text && text->options.path;
    });
    if (!on_paths && state.specs.size() == specs.size()) state.spec_key = std::move(key);
    return composed;
}

namespace nesting_detail {
thread_local std::size_t compose_depth = 0;

struct DepthGuard {
    DepthGuard() { ++compose_depth; }
    ~DepthGuard() { --compose_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};
}  // namespace nesting_detail

ComposedStory compose_nested(const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
                             std::span<const FrameSpec> specs, const ComposeOptions& options,
                             velmora_fonts::fontdb::FontDb& db) {
    if (nesting_detail::compose_depth >= kMaxComposeNesting) {
        // Too deep: nothing is set, and the text counts as overset.
        ComposedStory out;
        out.story = story.id;
        out.rev = story.rev;
        out.text_len = story.text.size();
        for (const FrameSpec& spec : specs) {
            FrameText frame;
            frame.columns = spec.columns();
            frame.item = spec.item;
            frame.vertical = spec.vertical;
            out.frames.push_back(std::move(frame));
        }
        if (story.text.size() > 0) out.overset_at = 0;
        return out;
    }
    nesting_detail::DepthGuard guard;
    if (!options.view_first) return compose_with_db(doc, story, specs, options, db);
    // Only the story asked for hands over its frames in view.
    ComposeOptions nested = options;
    nested.view_first = nullptr;
    return compose_with_db(doc, story, specs, nested, db);
}

}  // namespace velmora_compose
