/*
 * Turns pointer and key events into text, frame and table commands; the tool edits nothing itself.
 * A press picks the gesture and records it in flags, and the drag and release that follow branch
 * on those flags, so the three must arrive in that order. Drawing a new frame is the one gesture
 * that opens an interaction: the first drag far enough sends Begin, each drag a Preview and the
 * release a Commit. Keys act on the text selection alone and do not touch the gesture state.
 */
#include "tools/text.hpp"

#include <algorithm>

#include "tools/frame.hpp"
#include "tools/snap.hpp"

namespace velmora_tools::text {
namespace {

// A canvas point in the coordinates of the spread under it; the point itself
// when no spread answers.
Point spread_point_under(const ToolContext& cx, Point p) {
    const auto under = cx.zavedu.spread_at(p);
    return under ? under->second : p;
}

// Whether the selection is a range of whole rows or whole columns of a table
// that exists.
bool whole_rows_or_columns(const ToolContext& cx) {
    // The selection can name a story or table that is gone, so both are looked up again. In a
    // table of 3 columns, c0 = 0 and c1 = 2 means whole rows. The tests for a count above zero
    // keep `count - 1` from being taken on an empty table.
    const auto& cells = cx.selection.cells;
    if (!cells) return false;
    const auto* story = cx.doc->story(cells->story);
    const auto* table = story == nullptr ? nullptr : story->tables.find(cells->table);
    if (table == nullptr) return false;
    const auto& t = **table;
    const auto& r = cells->range;
    const bool rows = t.column_count() > 0 && r.c0 == 0 && r.c1 == t.column_count() - 1;
    const bool columns = t.row_count() > 0 && r.r0 == 0 && r.r1 == t.row_count() - 1;
    return rows || columns;
}

// press() passes 2 or more, so 2 clicks give a word and 5 or more the story.
const char* unit_for_clicks(unsigned clicks) {
    if (clicks <= 2) return "word";
    if (clicks == 3) return "line";
    if (clicks == 4) return "paragraph";
    return "story";
}

}  // namespace

std::vector<Action> TypeTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
        case Phase::Down:
        case Phase::DoubleClick: return press(cx, event);
        case Phase::Drag: return drag(cx, event);
        case Phase::Up: return release(cx, event);
        case Phase::Move: return {};
    }
    return {};
}

std::vector<Action> TypeTool::press(const ToolContext& cx, const PointerEvent& event) {
    // Set before the hit test, because a press that hits nothing must still let drag() draw a new
    // frame.
    pressed_ = true;
    press_ = event.pos;
    // Clears what an earlier gesture left. Every early return below relies on this: with all flags
    // off, a drag draws a frame.
    creating_ = by_unit_ = in_text_ = cell_drag_ = false;
    const auto hit = cx.hit(event.pos);
    if (!hit) return {};
    const ItemId id = hit->second;
    const auto* item = cx.doc->find(id) ? cx.doc->item(id) : nullptr;
    if (item == nullptr) return {};
    using namespace velmora_doc::item;
    // Pictures and groups take no caret, so a press on them counts as one on empty canvas, and a
    // drag draws a new frame over them. The same goes for a locked frame without content.
    if (std::holds_alternative<Graphic>(item->content) || std::holds_alternative<Group>(item->content)) return {};
    if (std::holds_alternative<Unassigned>(item->content) && item->locked) return {};
    const base::json::Value p = point_json(spread_point_under(cx, event.pos));

    // Sets `in_text_` as well as `by_unit_`: drags are then ignored, but the release still sends
    // "text.release".
    const auto select_by_unit = [&](unsigned clicks) -> std::vector<Action> {
        in_text_ = true;
        frame_ = id;
        by_unit_ = true;
        return {Execute{"text.selectAt",
                        base::json::Object{{"frame", id}, {"point", p}, {"unit", unit_for_clicks(clicks)}}}};
    };
    // A double-click event may carry a count below 2; it still selects a word. Click counts are
    // tested before Shift, so Shift with a double-click selects by unit and does not extend.
    if (event.phase == Phase::DoubleClick) return select_by_unit(std::max<unsigned>(event.clicks, 2));
    if (event.clicks >= 2) return select_by_unit(event.clicks);
    if (event.mods.shift) {
        in_text_ = true;
        frame_ = id;
        return {Execute{"text.extendTo", base::json::Object{{"frame", id}, {"point", p}}}};
    }
    // Nothing is sent yet, as the press may begin a move of the cells or be a plain click.
    // release() decides by the distance travelled.
    if (whole_rows_or_columns(cx)) {
        cell_drag_ = true;
        cell_frame_ = id;
        cell_at_ = spread_point_under(cx, event.pos);
        return {};
    }
    in_text_ = true;
    frame_ = id;
    return {Execute{"text.placeCaret", base::json::Object{{"frame", id}, {"point", p}}}};
}

std::vector<Action> TypeTool::drag(const ToolContext& cx, const PointerEvent& event) {
    if (!pressed_ || cell_drag_ || by_unit_) return {};
    if (in_text_) {
        return {Execute{"text.extendTo", base::json::Object{{"frame", frame_},
                                                            {"point", point_json(spread_point_under(cx, event.pos))}}}};
    }
    // The 3 screen pixels keep a shaky click from making a frame. Once drawing has begun the test
    // is skipped, so the user can shrink the frame back towards the press.
    if (!creating_ && (event.pos - press_).hypot() < cx.pixels(3.0)) return {};
    // The spread under the press stays the target. The pointer is converted to that spread, even
    // when it has moved over another one.
    const auto under = cx.zavedu.spread_at(press_);
    if (!under) return {};
    const auto& [spread, at] = *under;
    const Point s = frame::snapping_on(cx) ? snap::snap_point(cx, spread, at).first : at;
    const Point c = cx.zavedu.to_spread(spread, event.pos);
    auto [rect, overlays] = frame::snapped_drag_rect(cx, spread, event.mods, s, c);
    overlays_ = std::move(overlays);
    std::vector<Action> out;
    // Begin goes out once, after the rectangle is known, so it is always followed by a Preview in
    // the same list.
    if (!creating_) {
        creating_ = true;
        out.emplace_back(Begin{"Create Text Frame"});
    }
    out.emplace_back(Preview{"frame.create", base::json::Object{{"spread", spread_json(spread)},
                                                                {"shape", "rectangle"},
                                                                {"content", "text"},
                                                                {"rect", rect_json(rect)},
                                                                {"caret", true},
                                                                {"vertical", vertical_}}});
    return out;
}

std::vector<Action> TypeTool::release(const ToolContext& cx, const PointerEvent& event) {
    overlays_.clear();
    // Without a press before it, a release counts as not moved.
    const bool was_pressed = std::exchange(pressed_, false);
    const bool moved = was_pressed && (event.pos - press_).hypot() >= cx.pixels(3.0);
    const base::json::Value at = point_json(spread_point_under(cx, event.pos));
    if (cell_drag_) {
        cell_drag_ = false;
        // Far enough, the cells are dropped at the pointer. Otherwise it was a click, and the
        // caret that press() held back is placed at the press point, not the release point.
        if (moved)
            return {Execute{"table.dropCells",
                            base::json::Object{{"frame", cell_frame_}, {"from", point_json(cell_at_)}, {"to", at}}}};
        return {Execute{"text.placeCaret", base::json::Object{{"frame", cell_frame_}, {"point", point_json(cell_at_)}}}};
    }
    // `creating_` was set together with Begin, so Commit closes an interaction that is open.
    if (creating_) {
        creating_ = in_text_ = false;
        return {Commit{}};
    }
    // The command gets both the distance result and the Alt state, since the same release ends a
    // caret click, an extension and a drag of selected text.
    if (in_text_) {
        in_text_ = false;
        return {Execute{"text.release", base::json::Object{{"frame", frame_},
                                                           {"point", at},
                                                           {"moved", moved},
                                                           {"copy", event.mods.alt}}}};
    }
    return {};
}

std::vector<Action> TypeTool::key(const ToolContext& cx, ToolKey key, Mods mods) {
    if (!cx.selection.text) return {};
    const auto insert = [](const char* text) {
        return std::vector<Action>{Execute{"text.insert", base::json::Object{{"text", text}}}};
    };
    // The modifiers are passed as independent flags, so Shift and Alt together extend by words.
    const auto move = [&](const char* dir) {
        return std::vector<Action>{Execute{"text.move", base::json::Object{{"dir", dir},
                                                                           {"extend", mods.shift},
                                                                           {"word", mods.alt || mods.ctrl},
                                                                           {"par", mods.cmd}}}};
    };
    switch (key) {
        // Shift+Enter inserts U+2028, the Unicode line separator, which breaks the line without
        // starting a paragraph.
        case ToolKey::Enter: return insert(mods.shift ? "\u2028" : "\n");
        case ToolKey::Tab: return insert("\t");
        case ToolKey::Backspace:
            // Alt alone widens a deletion to a word, while for movement Ctrl does so too.
            return {Execute{"text.delete", base::json::Object{{"forward", false}, {"word", mods.alt}}}};
        case ToolKey::Delete: return {Execute{"text.delete", base::json::Object{{"forward", true}, {"word", mods.alt}}}};
        case ToolKey::ArrowUp: return move("up");
        case ToolKey::ArrowDown: return move("down");
        case ToolKey::ArrowLeft: return move("left");
        case ToolKey::ArrowRight: return move("right");
        case ToolKey::Home: return move("lineStart");
        case ToolKey::End: return move("lineEnd");
        // Two actions in this order: the tool changes first, then the text selection is left for
        // its frame.
        case ToolKey::Escape: return {SetTool{"selection"}, Execute{"text.exitToFrame", base::json::Object{}}};
    }
    return {};
}

}  // namespace velmora_tools::text
