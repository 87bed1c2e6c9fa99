// New page items: frames of every outline and content, lines, free paths and
// grids of frames; switching what a frame holds; the polygon settings.
#include <algorithm>
#include <cmath>
#include <string>

#include "doc/item/item.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "geom/shapes.hpp"

namespace velmora_engine::cmd::object {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_geom::Point;
using velmora_geom::Rect;
using velmora_geom::path::Anchor;
using velmora_geom::path::AnchorKind;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;

// The index is carried over unchecked, so a bad one surfaces later: make_frame asks spread_exists
// first, while lines and paths rely on the error insert_item returns.
velmora_doc::edit::SpreadRef doc_spread_of(const cmd::SpreadRef& ref) {
    return ref.kind == cmd::SpreadRef::Kind::Parent ? velmora_doc::edit::SpreadRef::parent(ref.index)
                                                    : velmora_doc::edit::SpreadRef::doc(ref.index);
}

// Parents and document spreads are separate lists with their own numbering. With 2 parents and 10
// spreads, index 5 exists as a document spread but not as a parent.
bool spread_exists(const Document& doc, const cmd::SpreadRef& ref) {
    return ref.kind == cmd::SpreadRef::Kind::Parent ? ref.index < doc.parents.size() : ref.index < doc.spreads.size();
}

// The id of the active document's active layer.
LayerId active_layer_of(const Session& session) {
    const DocState* state = session.active_doc();
    // Layer 0 is only a fallback for having no document. The line and path commands refuse that
    // case before they get here.
    return state ? state->active_layer : 0;
}

// A null pointer, a non-array, a list shorter than two or a non-number in the first two places
// gives nothing. Further elements are ignored, so [3, 4, 9] reads as (3, 4).
std::optional<Point> point_of(const Value* v) {
    const auto* array = v ? v->if_array() : nullptr;
    if (!array || array->size() < 2 || !(*array)[0].is_number() || !(*array)[1].is_number()) return std::nullopt;
    return Point{(*array)[0].as_f64(), (*array)[1].as_f64()};
}

// Puts a new item with the next id on top of a spread and selects it alone.
Result place_new_item(Document& doc, Selection& sel, const cmd::SpreadRef& spread, LayerId layer, Shape shape,
                      PathData outline, bool stroked, const std::string& object_style) {
    const ItemId id = doc.take_id();
    auto item = Item::make(id, layer, shape, std::move(outline));
    if (!item) return std::unexpected(EngineError::doc(item.error().text()));
    if (stroked) item->stroke = velmora_doc::item::Stroke{};
    if (!object_style.empty()) item->object_style = object_style;
    auto inserted = doc.insert_item(doc_spread_of(spread), std::move(*item), std::nullopt);
    if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    // The selection is reset as a whole before the item is set, so no text caret or earlier item
    // stays selected beside the new one.
    sel = Selection{};
    sel.items = {id};
    return Value(Object{{"id", Value(std::uint64_t{id})}});
}

// The layer is read before the edit because the callback receives only the document and the
// selection. The callback moves the outline out, so it can serve a single run.
Result insert_new_item(Session& session, const cmd::SpreadRef& spread, Shape shape, PathData outline, bool stroked) {
    const LayerId layer = active_layer_of(session);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        return place_new_item(doc, sel, spread, layer, shape, std::move(outline), stroked, {});
    });
}

// A frame as "frame.create" reads it from its parameters.
struct FrameRequest {
    cmd::SpreadRef spread;
    Rect box;
    Shape kind = Shape::Rectangle;
    PathData outline;
    // "text" makes a text frame with a story, "graphic" an unstroked frame in the default graphic
    // frame style, and any other word a stroked frame without an object style.
    std::string content;
    std::string text;
    // Both flags matter only when the content is "text"; make_frame returns before looking at them
    // for other frames.
    bool caret = false;
    bool vertical = false;
    LayerId layer = 0;
};

// Everything that can be judged from the parameters and the session is settled here, before an
// edit begins. Only the spread's existence and the insertion itself are left to make_frame.
std::expected<FrameRequest, EngineError> read_frame_request(const Session& session, const Value& params) {
    const auto rect = rect_param(params, "rect");
    if (!rect) return std::unexpected(bad("frame.create", "missing rect"));
    FrameRequest req;
    const std::string shape{str_param(params, "shape").value_or("rectangle")};
    req.content = std::string(str_param(params, "content").value_or("graphic"));
    const auto spread = spread_param(params, "frame.create");
    if (!spread) return std::unexpected(spread.error());
    req.spread = *spread;
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    req.layer = session.active_doc()->active_layer;
    req.text = text_param(params, "text");
    req.caret = bool_param(params, "caret").value_or(req.content == "text");
    req.vertical = bool_param(params, "vertical").value_or(false);
    const std::uint64_t sides_asked = count_of(params, "sides").value_or(session.prefs.polygon_sides);
    // The clamp runs on 64 bits before the narrowing. 4294967300 sides becomes 100, where a plain
    // cast would wrap it to 4.
    const auto sides = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(sides_asked, 3, 100));
    const auto inset_asked = number_of(params, "starInset");
    // The parameter is a percentage but the preference is stored as a fraction, so only the
    // parameter is divided: 40 becomes 0.4, and 150 ends at 1.0.
    const double inset = std::clamp(inset_asked ? *inset_asked / 100 : session.prefs.star_inset, 0.0, 1.0);
    // The box is at least 0.5 in each direction, growing from its left and top edges: [10, 10, 10,
    // 30] gets a right edge of 10.5. This keeps the outline from collapsing to a line or a point.
    req.box = Rect{(*rect)[0], (*rect)[1], std::max((*rect)[2], (*rect)[0] + 0.5), std::max((*rect)[3], (*rect)[1] + 0.5)};
    if (shape == "ellipse" || shape == "oval") {
        req.kind = Shape::Oval;
        req.outline = velmora_geom::shapes::ellipse(req.box);
    } else if (shape == "polygon") {
        req.kind = Shape::Polygon;
        req.outline = polygon_in(req.box, sides, inset);
    } else {
        // Any shape name not matched above, a misspelt one included, ends here as a rectangle; the
        // kind keeps its default.
        req.outline = velmora_geom::shapes::rectangle(req.box);
    }
    return req;
}

// Makes the frame of a request on the edited copy.
Result make_frame(Document& doc, Selection& sel, FrameRequest req) {
    // This check needs the document being edited, so it could not be made while reading the
    // request.
    if (!spread_exists(doc, req.spread)) return std::unexpected(bad("frame.create", "no such spread"));
    if (req.content != "text") {
        const bool graphic = req.content == "graphic";
        return place_new_item(doc, sel, req.spread, req.layer, req.kind, std::move(req.outline), !graphic,
                              graphic ? doc.styles->default_graphic_frame : std::string{});
    }
    velmora_doc::story::ParaFormat format;
    format.style = doc.styles->default_paragraph;
    auto made = doc.add_text_frame(doc_spread_of(req.spread), req.box, req.layer, req.text, format);
    if (!made) return std::unexpected(EngineError::from(made.error()));
    const auto [frame, story] = *made;
    // The text frame was made from the box alone, so the requested outline and shape are put on it
    // afterwards. Without this step an oval or polygon request would keep the frame's initial
    // outline.
    Item* item = doc.item_mut(frame);
    if (auto set = item->set_path(std::move(req.outline)); !set) {
        return std::unexpected(EngineError::doc(set.error().text()));
    }
    item->shape = req.kind;
    // Direction is set on the story rather than on the frame, hence the story id in the call.
    if (req.vertical) {
        const StoryId stories[] = {story};
        text::set_story_direction(doc, stories, true);
    }
    sel = Selection{};
    if (req.caret) {
        // Anchor and focus are equal, which makes a caret instead of a range, placed after the
        // initial text. The offset is the string's size in bytes, so "abc" gives 3 and an empty
        // text gives 0.
        sel.text = TextSel{.story = story, .anchor = req.text.size(), .focus = req.text.size(), .frame = frame};
    } else {
        sel.items = {frame};
    }
    return Value(Object{{"id", Value(std::uint64_t{frame})}, {"story", Value(std::uint64_t{story})}});
}

}  // namespace

// A figure of radius 1 around the origin is built first and then stretched to fill the rectangle.
// An inset of 0 gives a plain polygon; anything above gives a star whose inner radius is 1 -
// inset, so 0.4 leaves 0.6.
PathData polygon_in(const Rect& rect, std::uint32_t sides, double inset) {
    PathData unit = inset > 0 ? velmora_geom::shapes::star(sides, 0, 0, 1, std::max(1.0 - inset, 0.0), 0)
                              : velmora_geom::shapes::polygon(sides, 0, 0, 1, 0);
    const auto bounds = unit.bounds();
    if (!bounds) return unit;
    // The scale comes from the figure's real bounds, not its radius, because few polygons fill the
    // whole 2 by 2 square. An upright triangle is 1.5 high, so a box 30 high scales it by 20. The
    // lower limit prevents a division by zero.
    const double sx = (rect.x1 - rect.x0) / std::max(bounds->x1 - bounds->x0, 1e-9);
    const double sy = (rect.y1 - rect.y0) / std::max(bounds->y1 - bounds->y0, 1e-9);
    // The centre of the bounds is used rather than the origin, since figures with an odd number of
    // corners are not centred on it; the result would otherwise sit off the rectangle's middle.
    const double bx = (bounds->x0 + bounds->x1) / 2, by = (bounds->y0 + bounds->y1) / 2;
    const double rx = (rect.x0 + rect.x1) / 2, ry = (rect.y0 + rect.y1) / 2;
    // Rounded to a billionth of a point, so that corners on the box's edges
    // and centre lines land on them exactly.
    auto snap = [](double v) { return std::round(v * 1e9) / 1e9; };
    auto map = [&](Point p) { return Point{snap(rx + (p.x - bx) * sx), snap(ry + (p.y - by) * sy)}; };
    for (SubPath& sub : unit.subpaths) {
        for (Anchor& a : sub.anchors) {
            // Handles go through the same mapping as their anchor. A handle lying on its anchor
            // therefore stays exactly on it, and a straight corner stays straight.
            a.p = map(a.p);
            a.in = map(a.in);
            a.out = map(a.out);
        }
    }
    return unit;
}

// Only "p" is required. A missing or unreadable handle falls back to the anchor itself: p [10, 20]
// with out [15, 20] gets an incoming handle at (10, 20). The kind is derived from the three
// points, not read from the value.
std::optional<Anchor> anchor_from(const Value& value) {
    if (!value.is_object()) return std::nullopt;
    const auto p = point_of(value.find("p"));
    if (!p) return std::nullopt;
    Anchor a{.p = *p, .in = point_of(value.find("in")).value_or(*p), .out = point_of(value.find("out")).value_or(*p)};
    a.kind = velmora_geom::path::kind_from_presence(a.p, a.in, a.out);
    return a;
}

Result frame_create(Session& session, const Value& params) {
    auto req = read_frame_request(session, params);
    if (!req) return std::unexpected(req.error());
    return session.edit([&](Document& doc, Selection& sel) { return make_frame(doc, sel, std::move(*req)); });
}

Result line_create(Session& session, const Value& params) {
    const auto a = point_param(params, "a");
    if (!a) return std::unexpected(bad("line.create", "missing a"));
    const auto b = point_param(params, "b");
    if (!b) return std::unexpected(bad("line.create", "missing b"));
    const auto spread = spread_param(params, "line.create");
    if (!spread) return std::unexpected(spread.error());
    // insert_new_item would fall back to layer 0 without a document, so that case has to be
    // refused here.
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    return insert_new_item(session, *spread, Shape::GraphicLine,
                           velmora_geom::shapes::line({a->x, a->y}, {b->x, b->y}), true);
}

Result path_create(Session& session, const Value& params) {
    SubPath sub;
    if (const auto* list = params.find("anchors"); list && list->is_array()) {
        for (const Value& v : list->as_array()) {
            // Unreadable entries are skipped, not refused, and the count is checked afterwards.
            // Three entries with one bad still make a path of two anchors; a missing or non-array
            // list fails as having too few.
            if (auto anchor = anchor_from(v)) sub.anchors.push_back(*anchor);
        }
    }
    if (sub.anchors.size() < 2) return std::unexpected(bad("path.create", "a path needs at least two anchors"));
    sub.closed = bool_param(params, "closed").value_or(false);
    const auto spread = spread_param(params, "path.create");
    if (!spread) return std::unexpected(spread.error());
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    // Two anchors left open count as a line, even if their handles bend it. Closing them, or
    // adding a third anchor, makes it a path.
    const Shape kind = sub.anchors.size() == 2 && !sub.closed ? Shape::GraphicLine : Shape::Path;
    PathData outline;
    outline.subpaths.push_back(std::move(sub));
    return insert_new_item(session, *spread, kind, std::move(outline), true);
}

// Stories keep a list of their frames, so each text frame must be taken off its story before the
// content goes. The ids are gathered first, which lets the stories change after the walk over the
// item has finished.
void clear_content(Document& doc, Item& item) {
    // The text frames it holds, itself or inside a group.
    std::vector<std::pair<ItemId, StoryId>> frames;
    item.walk([&](const Item& each) {
        if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&each.content)) frames.emplace_back(each.id, frame->story);
    });
    for (const auto& [id, story] : frames) {
        if (auto* s = doc.story_mut(story)) {
            s->frames.remove(id);
            // A story goes with its last frame. One threaded through two frames keeps its text
            // when only one is cleared; when both sit in a cleared group, the second removal
            // erases it.
            if (s->frames.empty()) (void)doc.stories.erase(story);
        }
    }
    item.content = velmora_doc::item::Unassigned{};
}

Result content_type(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const std::string type{str_param(params, "type").value_or("unassigned")};
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (ItemId id : *ids) {
            const Item* item = doc.item(id);
            if (!item) continue;
            const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content);
            const bool graphic = std::holds_alternative<velmora_doc::item::Graphic>(item->content);
            const bool unassigned = std::holds_alternative<velmora_doc::item::Unassigned>(item->content);
            // Text frames asked to become text are left alone, which keeps their story. Turning
            // one into "graphic" or "unassigned" empties it either way, and combinations matching
            // neither branch, unknown types included, change nothing.
            if (type == "text" && (graphic || unassigned)) {
                if (auto story = doc.give_empty_story(id); !story) return std::unexpected(EngineError::from(story.error()));
            } else if ((type == "unassigned" && graphic) || ((type == "graphic" || type == "unassigned") && frame)) {
                clear_content(doc, *doc.item_mut(id));
            }
        }
        return Value();
    });
}

// These are session preferences, so no document is needed. Later frame requests use them whenever
// they give no sides or inset of their own.
Result polygon_settings(Session& session, const Value& params) {
    if (auto sides = count_of(params, "sides")) {
        session.prefs.polygon_sides = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*sides, 3, 100));
    }
    if (auto inset = number_of(params, "starInset")) session.prefs.star_inset = std::clamp(*inset / 100, 0.0, 1.0);
    // The answer is in whole percent while the stored fraction keeps its precision: 33.4 is stored
    // as 0.334 and reported as 33.
    const double percent = std::round(session.prefs.star_inset * 100);
    return Value(Object{{"sides", Value(std::uint64_t{session.prefs.polygon_sides})}, {"starInset", Value(percent)}});
}

Result frame_grid(Session& session, const Value& params) {
    const auto rect = rect_param(params, "rect");
    if (!rect) return std::unexpected(bad("frame.grid", "missing rect"));
    auto cells_of = [&](std::string_view key) {
        const std::uint64_t n = count_of(params, key).value_or(1);
        return std::clamp<std::uint64_t>(n, 1, 100);
    };
    const std::uint64_t cols = cells_of("cols"), rows = cells_of("rows");
    const double gutter = std::max(number_of(params, "gutter").value_or(12.0), 0.0);
    const auto [x0, y0, x1, y1] = *rect;
    // The gutters between the cells are taken off before dividing: 300 wide with 3 columns and a
    // gutter of 12 gives (300 - 24) / 3 = 92. When gutters use up the width, cells stay 0.5 wide
    // and the grid runs past the rectangle.
    const double cw = std::max((x1 - x0 - gutter * static_cast<double>(cols - 1)) / static_cast<double>(cols), 0.5);
    const double ch = std::max((y1 - y0 - gutter * static_cast<double>(rows - 1)) / static_cast<double>(rows), 0.5);
    // Every cell is read as "frame.create" reads its parameters (its errors
    // name that command); the frames are then made in one edit of the document.
    std::vector<FrameRequest> cells;
    cells.reserve(static_cast<std::size_t>(rows * cols));
    for (std::uint64_t i = 0; i < rows; ++i) {
        for (std::uint64_t j = 0; j < cols; ++j) {
            const double left = x0 + static_cast<double>(j) * (cw + gutter);
            const double top = y0 + static_cast<double>(i) * (ch + gutter);
            base::json::Array cell{Value(left), Value(top), Value(left + cw), Value(top + ch)};
            // The other parameters, such as shape, content and text, apply to every cell. The
            // caret is turned off because the grid ends with its frames selected as items.
            const Value cell_params = with_param(with_param(params, "rect", Value(std::move(cell))), "caret", Value(false));
            auto req = read_frame_request(session, cell_params);
            if (!req) return std::unexpected(req.error());
            cells.push_back(std::move(*req));
        }
    }
    base::json::Array ids;
    auto done = session.edit([&](Document& doc, Selection& sel) -> Result {
        std::vector<ItemId> made;
        made.reserve(cells.size());
        for (FrameRequest& req : cells) {
            auto created = make_frame(doc, sel, std::move(req));
            if (!created) return created;
            // Both forms of make_frame's result carry "id", so this works for text frames as well
            // as for the others.
            made.push_back(created->find("id")->as_u64());
            ids.push_back(Value(std::uint64_t{made.back()}));
        }
        // Each make_frame call leaves only its own frame selected, so the selection is rebuilt
        // from the whole list, row by row.
        sel = Selection{};
        sel.items = std::move(made);
        return Value();
    });
    if (!done) return done;
    return Value(Object{{"ids", Value(std::move(ids))}});
}

}  // namespace velmora_engine::cmd::object
