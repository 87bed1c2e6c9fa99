// Page geometry: pages of their own size (by size or preset, with a reference
// point), the parent-page overlay, margins and columns of document and parent
// pages, the document setup, and the objects that follow changed margins.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "doc/document/build.hpp"
#include "engine/cmd/layout.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::zavedu {
namespace {

using base::json::Kind;
using base::json::Object;
using base::json::Value;
using velmora_doc::page::Page;
using velmora_doc::page::Spread;
using velmora_geom::Affine;
using velmora_geom::Rect;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

const Value* geometry_member(const Value& params, std::string_view key) {
    const auto* object = params.if_object();
    return object ? object->find(key) : nullptr;
}

// A missing key and a value of another type both come back as nullopt, so the callers treat a
// wrongly typed number as not given and leave that property alone.
std::optional<double> geometry_number(const Value& params, std::string_view key) {
    const Value* v = geometry_member(params, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_f64();
}

// At least one point; a value that is not a number gives 1.
double at_least_a_point(double side) { return side >= 1.0 ? side : 1.0; }

// The 1-based page numbers of "pages"; fails with "give `pages` (1-based)"
// when none is given or one names no page.
std::expected<std::vector<std::uint64_t>, EngineError> page_numbers(const Session& session, const Value& params,
                                                                    std::string_view command) {
    // Numbers are kept in the order given, repeats included. Refusing 0 and numbers past the page
    // count matters to page_options, which computes n - 1 on an unsigned value: a 0 would wrap
    // round there.
    std::vector<std::uint64_t> numbers;
    if (const Value* given = geometry_member(params, "pages"); given && given->is_array()) {
        numbers = collect_ids(given->as_array());
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::size_t total = state->doc->page_count();
    if (numbers.empty() || std::ranges::any_of(numbers, [&](std::uint64_t n) { return n == 0 || n > total; })) {
        return std::unexpected(bad(command, "give `pages` (1-based)"));
    }
    return numbers;
}

// Four values, each at least 0, from a number or an array of four numbers.
std::optional<std::array<double, 4>> four_sides(const Value& params, std::string_view key) {
    const Value* v = geometry_member(params, key);
    if (!v) return std::nullopt;
    if (v->is_number()) {
        const double d = std::max(v->as_f64(), 0.0);
        return std::array<double, 4>{d, d, d, d};
    }
    const auto* parts = v->if_array();
    if (!parts || parts->size() != 4 || !std::ranges::all_of(*parts, [](const Value& e) { return e.is_number(); })) {
        return std::nullopt;
    }
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) out[i] = std::max((*parts)[i].as_f64(), 0.0);
    return out;
}

// Elements 4 and 5 of the matrix are its translation, which applies after the linear part. The
// item therefore moves by exactly dx, dy in spread coordinates, however it is scaled or rotated.
void translate_item(base::Shared<velmora_doc::item::Item>& item, double dx, double dy) {
    if (dx == 0 && dy == 0) return;
    Affine xf = item->xf;
    xf.c[4] += dx;
    xf.c[5] += dy;
    (void)item.make_mut().set_xf(xf);
}

// The pages of a document page's spread: where it stands.
struct PageSpot {
    std::size_t spread = 0;
    std::size_t page = 0;
};

// Works in three moves: give the page its new size and re-arrange the spread, carry items and
// guides along with the pages that shifted, then shift the resized page's own contents by the
// share of the growth that the reference point puts on the left and top. fx and fy are those
// shares, 0 to 1. A side without a value keeps its size.
void resize_one_page(Document& doc, PageSpot at, std::optional<double> width, std::optional<double> height,
                     double fx, double fy) {
    Spread& spread = doc.spreads.mut(at.spread).make_mut();
    // The old positions and widths must be recorded before anything changes: the later steps find
    // an item's page by where the pages stood, not by where they stand after arranging.
    std::vector<double> old_x;
    std::vector<double> old_w;
    for (const Page& p : spread.pages) {
        old_x.push_back(p.x);
        old_w.push_back(p.width);
    }
    Page& page = spread.pages[at.page];
    const double X = page.x;
    const double W = page.width;
    const double H = page.height;
    // The first and last pages of the spread reach outward without limit, so items on the
    // pasteboard beside them count as theirs. Inner edges are half-open: a centre exactly on the
    // edge between two pages belongs to the right-hand one.
    const double left = at.page == 0 ? -kInfinity : X;
    const double right = at.page + 1 == spread.pages.size() ? kInfinity : X + W;
    // Indices rather than items are kept, which works because the steps below move items but do
    // not add, remove or reorder them. Ownership has to be settled here, while the centres still
    // match the old page positions.
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < spread.items.size(); ++i) {
        const double cx = velmora_doc::page::centre_x(*spread.items[i]);
        if (left <= cx && cx < right) own.push_back(i);
    }
    const double dw = width ? *width - W : 0.0;
    const double dh = height ? *height - H : 0.0;
    if (width) page.width = *width;
    if (height) page.height = *height;
    const bool left_side = page.side == velmora_doc::page::PageSide::Left;
    spread.arrange_pages();
    if (left_side) {
        // A left page grows or shrinks at its outer edge: the spine stays
        // where it was, also when an earlier resize had moved it off 0.
        const Page& now = spread.pages[at.page];
        // The right edge of a left page is the spine. If it stood at 10 before and arranging puts
        // it at 0, keep_spine is 10 and the whole spread is shifted by 10, so neighbouring pages
        // stay joined to it.
        const double keep_spine = (X + W) - (now.x + now.width);
        if (keep_spine != 0) {
            for (Page& p : spread.pages) p.x += keep_spine;
        }
    }
    // Every item follows the page under its centre as the pages move.
    spread.items.for_each_mut([&](base::Shared<velmora_doc::item::Item>& item) {
        const double cx = velmora_doc::page::centre_x(*item);
        for (std::size_t j = 0; j < spread.pages.size(); ++j) {
            if (old_x[j] <= cx && cx < old_x[j] + old_w[j]) {
                translate_item(item, spread.pages[j].x - old_x[j], 0.0);
                break;
            }
        }
    });
    // Vertical guides hold a position across the spread and must travel with their page.
    // Horizontal ones are left out because arranging is followed here only as a sideways shift.
    for (std::size_t j = 0; j < spread.pages.size(); ++j) {
        const double shift = spread.pages[j].x - old_x[j];
        if (shift == 0) continue;
        for (auto& guide : spread.pages[j].guides) {
            if (guide.orientation == velmora_doc::page::Orientation::Vertical) guide.position += shift;
        }
    }
    // Part of the growth that goes before the contents. Widening from 600 to 700 gives dw = 100;
    // with fx = 0.5 the contents move 50 to the right, leaving 50 on each side. With fx = 0 they
    // keep their distance to the left edge.
    const double ax = dw * fx;
    const double ay = dh * fy;
    Page& resized = spread.pages[at.page];
    if (ax != 0 || ay != 0) {
        for (std::size_t i : own) translate_item(spread.items[i], ax, ay);
        for (auto& guide : resized.guides) {
            guide.position += guide.orientation == velmora_doc::page::Orientation::Vertical ? ax : ay;
        }
    }
    // The liquid rule gets the old page box as it now lies inside the new page, shifted like the
    // contents. For a page at x = 0 going from 600 x 800 to 700 x 900 about its centre, that box
    // is (50, 50) to (650, 850). Passing the box without ax and ay would no longer match where the
    // items stand.
    const double x = resized.x;
    liquid::apply(doc, velmora_doc::edit::SpreadRef::doc(at.spread), at.page, Rect{x + ax, ay, x + W + ax, H + ay});
}

// Describes the document settings, not the sizes of individual pages, which may differ after
// resize_pages_from. Sizes that are not finite are reported as null, since JSON has no number for
// them.
Value setup_report(const Document& doc) {
    const auto finite_or_null = [](double v) { return std::isfinite(v) ? Value(v) : Value(); };
    // The first page's number comes from the first section that starts at page index 0. Without
    // such a section, or when it sets no number, the report says 1.
    std::uint64_t start_page = 1;
    for (const auto& s : *doc.sections) {
        if (s.start != 0) continue;
        if (s.start_number) start_page = *s.start_number;
        break;
    }
    const auto& settings = *doc.settings;
    auto four = [](const std::array<double, 4>& v) {
        base::json::Array out;
        for (double d : v) out.push_back(Value(d));
        return Value(std::move(out));
    };
    auto intent = base::json::to_value(settings.intent);
    return Value(Object{{"width", finite_or_null(settings.page_width)},
                        {"height", finite_or_null(settings.page_height)},
                        {"pages", Value(std::uint64_t{doc.page_count()})},
                        {"startPage", Value(start_page)},
                        {"facingPages", Value(settings.facing_pages)},
                        {"binding", Value(settings.right_to_left_binding ? "rightToLeft" : "leftToRight")},
                        {"intent", intent ? *intent : Value()},
                        {"bleed", four(settings.bleed)},
                        {"slug", four(settings.slug)}});
}

}  // namespace

// Gives the index of the parent page that stands behind a document page. A one-page parent serves
// both sides; with two pages, a right page takes index 1 and a page of another side takes index 0.
// An empty parent serves none, and callers must check for that.
std::optional<std::size_t> served_parent_page(const Spread& parent, const Page& page) {
    if (parent.pages.empty()) return std::nullopt;
    if (parent.pages.size() == 1) return 0;
    return page.side == velmora_doc::page::PageSide::Right ? parent.pages.size() - 1 : 0;
}

// Applies `m`, a map in spread coordinates, to an item. A group just gets it composed onto its
// transform, which carries its contents along. For other items the map is applied to the outline
// instead, so that resizing a frame need not scale what is placed in it.
void map_outline(velmora_doc::item::Item& item, const Affine& m) {
    if (std::holds_alternative<velmora_doc::item::Group>(item.content)) {
        (void)item.set_xf(m * item.xf);
        return;
    }
    // A transform without an inverse, for example one scaled to zero width, cannot express the map
    // in the item's own coordinates, so the item is left unchanged.
    const auto inverse = item.xf.inverse();
    if (!inverse) return;
    // Chosen so that xf * local equals m * xf: a point taken through local and then xf lands where
    // m would send it. With xf scaling by 2 and m moving by 10, local is a move by 5.
    const Affine local = *inverse * m * item.xf;
    object::bake(item, local);
    if (auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content)) {
        // The placed graphic takes over only the translation of the map, not its scale, so it
        // moves with the frame at its old size. Where fitted() yields a transform for the new path
        // bounds, that one replaces the moved one.
        const Affine moved = Affine::translate({local.c[4], local.c[5]}) * graphic->xf;
        if (moved.is_finite()) graphic->xf = moved;
        if (auto fitted = graphic->fitted(item.path.bounds().value_or(Rect{}), graphic->auto_fit)) graphic->xf = *fitted;
    }
}

void resize_pages_from(Document& doc, std::span<const std::uint64_t> pages, std::optional<double> width,
                       std::optional<double> height, std::uint32_t anchor) {
    // The anchor numbers a 3 x 3 grid row by row, from 0 at the top left to 8 at the bottom right.
    // 5 gives fx = (5 % 3) * 0.5 = 1 and fy = (5 / 3) * 0.5 = 0.5, the middle of the right edge.
    // The row is capped at 2, so a larger number cannot push fy past 1.
    const double fx = static_cast<double>(anchor % 3) * 0.5;
    const double fy = static_cast<double>(std::min<std::uint32_t>(anchor / 3, 2)) * 0.5;
    if (width) width = at_least_a_point(*width);
    if (height) height = at_least_a_point(*height);
    // Numbers are 1-based while locate_page takes a 0-based index, hence the test for 0 before
    // subtracting. Numbers that name no page are skipped without an error; page_size has already
    // refused them by then.
    for (const std::uint64_t number : pages) {
        if (number == 0) continue;
        const auto at = doc.locate_page(number - 1);
        if (!at) continue;
        resize_one_page(doc, PageSpot{at->first, at->second}, width, height, fx, fy);
    }
}

// A snapshot of the margin rectangles, document spreads first, then parents. Take it before
// changing margins or sizes and hand it to adjust_zavedu afterwards. That function relies on the
// boxes of one spread being adjacent in the list.
std::vector<MarginBox> margin_boxes(const Document& doc) {
    std::vector<MarginBox> out;
    auto walk = [&](const velmora_doc::SpreadList& list, bool parents) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (const Page& p : list[i]->pages) {
                out.push_back({parents ? velmora_doc::edit::SpreadRef::parent(i) : velmora_doc::edit::SpreadRef::doc(i),
                               p.id, p.margin_rect()});
            }
        }
    };
    walk(doc.spreads, false);
    walk(doc.parents, true);
    return out;
}

// Compares the snapshot `before` with the margin boxes as they are now and scales the items of
// each changed box from the old rectangle to the new one. Boxes are matched by spread position and
// page id, so a page that was deleted or now stands in another spread is skipped and its items
// stay as they are.
void adjust_zavedu(Document& doc, std::span<const MarginBox> before) {
    // The boxes of one spread stand together in both lists, spread by spread.
    using BoxKey = std::tuple<bool, std::uint64_t, velmora_doc::ids::PageId>;
    const std::vector<MarginBox> now = margin_boxes(doc);
    // The map holds pointers into `now`, which is const and outlives it, so they stay valid
    // through the loop.
    std::map<BoxKey, const MarginBox*> current;
    for (const MarginBox& m : now) current.try_emplace(BoxKey{m.spread.is_parent(), m.spread.position(), m.page}, &m);
    std::size_t run_start = 0;
    for (std::size_t bi = 0; bi < before.size(); ++bi) {
        const MarginBox& b = before[bi];
        // run_start and run_end enclose the old boxes of the current spread. Unchanged boxes stay
        // in this range on purpose: an item closest to an unchanged page must not be pulled along
        // by its neighbour.
        if (!(before[run_start].spread == b.spread)) run_start = bi;
        std::size_t run_end = bi + 1;
        while (run_end < before.size() && before[run_end].spread == b.spread) ++run_end;
        const auto found = current.find(BoxKey{b.spread.is_parent(), b.spread.position(), b.page});
        if (found == current.end()) continue;
        const MarginBox& a = *found->second;
        if (a.rect == b.rect) continue;
        const double w0 = b.rect.width();
        const double h0 = b.rect.height();
        // An old box with practically no width or height cannot be scaled from: the divisions for
        // sx and sy would blow up.
        if (w0 < 1e-6 || h0 < 1e-6) continue;
        const Spread* spread = doc.spread(b.spread);
        if (!spread) continue;
        // The items whose horizontally nearest old box is this one (ties go to the earlier box).
        std::vector<ItemId> ids;
        for (const auto& item : spread->items) {
            const double cx = velmora_doc::page::centre_x(*item);
            std::size_t best = run_start;
            double best_distance = kInfinity;
            for (std::size_t c = run_start; c < run_end; ++c) {
                const Rect& r = before[c].rect;
                // Horizontal distance from the item's centre to the box, 0 when it lies inside.
                // For a box from 50 to 550, a centre at 600 gives 50 and one at 300 gives 0.
                // Height plays no part.
                const double d = cx < r.x0 ? r.x0 - cx : (cx > r.x1 ? cx - r.x1 : 0.0);
                if (c == run_start || d < best_distance) {
                    best = c;
                    best_distance = d;
                }
            }
            if (best == bi) ids.push_back(item->id);
        }
        const double sx = a.rect.width() / w0;
        const double sy = a.rect.height() / h0;
        // Maps the old rectangle exactly onto the new one. For x from 50..550 to 100..500, sx is
        // 400 / 500 = 0.8 and the offset is 100 - 50 * 0.8 = 60, so 50 goes to 100 and 550 goes to
        // 500.
        const Affine m = Affine::from_coeffs(sx, 0, 0, sy, a.rect.x0 - b.rect.x0 * sx, a.rect.y0 - b.rect.y0 * sy);
        for (ItemId id : ids) {
            if (auto* item = doc.item_mut(id)) map_outline(*item, m);
        }
    }
}

// Changes just the properties present in the parameters, so a call with "gutter" alone keeps
// margins and column count. A margins object that cannot be read, or a column count that is not an
// unsigned integer, is ignored rather than reported. The count is held within 1 to kMaxColumns and
// a negative gutter becomes 0.
void set_margins_columns(Page& page, const Value& params) {
    if (const Value* margins = geometry_member(params, "margins")) {
        if (margins->is_number()) {
            page.margins = velmora_doc::page::Margins::all(margins->as_f64());
        } else if (margins->is_object()) {
            if (auto read = base::json::read<velmora_doc::page::Margins>(*margins)) page.margins = *read;
        }
    }
    if (const Value* columns = geometry_member(params, "columns"); columns && columns->kind() == Kind::U64) {
        page.columns.count = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(columns->as_u64(), 1, velmora_doc::page::kMaxColumns));
    }
    if (auto gutter = geometry_number(params, "gutter")) page.columns.gutter = std::max(*gutter, 0.0);
}

// The parameters are checked before session.edit is entered, so a bad page number, preset or
// anchor is refused with the document untouched. A preset overrides width and height given beside
// it. A missing or null anchor means 0, the top left corner.
Result page_size(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.pageSize";
    auto numbers = page_numbers(session, params, kName);
    if (!numbers) return std::unexpected(numbers.error());
    auto width = geometry_number(params, "width");
    auto height = geometry_number(params, "height");
    if (auto preset = str_param(params, "preset")) {
        const auto found = velmora_doc::build::NewDocument::from_preset(*preset);
        if (!found) return std::unexpected(bad(kName, fmt::format("no preset `{}`", *preset)));
        width = found->width;
        height = found->height;
    }
    std::uint32_t anchor = 0;
    if (const Value* given = geometry_member(params, "anchor"); given && !given->is_null()) {
        if (given->kind() != Kind::U64 || given->as_u64() > 8) return std::unexpected(bad(kName, "`anchor`: 0\u20138"));
        anchor = static_cast<std::uint32_t>(given->as_u64());
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        resize_pages_from(doc, *numbers, width, height, anchor);
        return Value(Object{{"pages", Value(std::uint64_t{numbers->size()})}});
    });
}

// Without "showParentOverlay" the pages stay as they are, yet the call succeeds and still reports
// how many page numbers were given.
Result page_options(Session& session, const Value& params) {
    auto numbers = page_numbers(session, params, "zavedu.pageOptions");
    if (!numbers) return std::unexpected(numbers.error());
    const auto overlay = bool_param(params, "showParentOverlay");
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (overlay) {
            for (std::uint64_t n : *numbers) {
                if (const auto at = doc.locate_page(n - 1)) {
                    doc.spreads.mut(at->first).make_mut().pages[at->second].show_parent_overlay = *overlay;
                }
            }
        }
        return Value(Object{{"pages", Value(std::uint64_t{numbers->size()})}});
    });
}

Result margins_and_columns(Session& session, const Value& params) {
    // Here "pages" holds 0-based indices, unlike the 1-based numbers page_numbers checks: into the
    // document, or into the parent spread when "parent" is given. Leaving it out means all pages,
    // while an empty array means none, which is why the optional is kept apart from the list.
    std::optional<std::vector<std::uint64_t>> targets;
    if (const Value* given = geometry_member(params, "pages"); given && given->is_array()) {
        targets = collect_ids(given->as_array());
    }
    const auto parent = id_param(params, "parent");
    const bool adjust = true_param(params, "adjustZavedu");
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::vector<MarginBox> before;
        // The snapshot has to come before the first margin is changed, or adjust_zavedu would find
        // no difference.
        if (adjust) before = margin_boxes(doc);
        if (parent) {
            // "parent" is a position in doc.parents, not a spread id.
            if (*parent >= doc.parents.size()) {
                return std::unexpected(bad("zavedu.marginsAndColumns", fmt::format("no parent spread {}", *parent)));
            }
            const std::size_t pi = *parent;
            const std::size_t count = doc.parents[pi]->pages.size();
            std::vector<std::uint64_t> list;
            if (targets) {
                list = *targets;
            } else {
                for (std::size_t k = 0; k < count; ++k) list.push_back(k);
            }
            struct Old {
                std::size_t index;
                velmora_doc::page::Margins margins;
                velmora_doc::page::Columns columns;
            };
            // Remembers the margins and columns of the parent pages about to change. Document
            // pages hold their own copies of these values, and comparing with the old ones is how
            // the loop below tells pages still following the parent from pages with their own
            // layout.
            std::vector<Old> old;
            for (std::uint64_t k : list) {
                if (k < count) old.push_back({k, doc.parents[pi]->pages[k].margins, doc.parents[pi]->pages[k].columns});
            }
            {
                Spread& edited = doc.parents.mut(pi).make_mut();
                for (std::uint64_t k : list) {
                    if (k < edited.pages.size()) set_margins_columns(edited.pages[k], params);
                }
            }
            const velmora_doc::ids::SpreadId edited_id = doc.parents[pi]->id;
            for (std::size_t si = 0; si < doc.spreads.size(); ++si) {
                for (std::size_t k = 0; k < doc.spreads[si]->pages.size(); ++k) {
                    const Page& page = doc.spreads[si]->pages[k];
                    if (!page.parent) continue;
                    // The page's parent id is resolved to the first parent spread carrying it, and
                    // the page is considered further only if that is the spread just edited.
                    std::optional<std::size_t> first;
                    for (std::size_t q = 0; q < doc.parents.size() && !first; ++q) {
                        if (doc.parents[q]->id == *page.parent) first = q;
                    }
                    if (!first || *first != pi || doc.parents[pi]->id != edited_id) continue;
                    const auto served = served_parent_page(*doc.parents[pi], page);
                    if (!served) continue;
                    // `old` lists just the edited parent pages, so a page served by another one is
                    // not found and is skipped. If the parent goes from 36 to 48, a document page
                    // at 36 follows to 48, while one set to 20 by hand keeps 20. Margins, column
                    // count, gutter and positions must all match.
                    const auto was = std::ranges::find(old, *served, &Old::index);
                    if (was == old.end() || !(page.margins == was->margins) || page.columns.count != was->columns.count ||
                        page.columns.gutter != was->columns.gutter || page.columns.positions != was->columns.positions) {
                        continue;
                    }
                    set_margins_columns(doc.spreads.mut(si).make_mut().pages[k], params);
                }
            }
        } else {
            std::vector<std::uint64_t> list;
            if (targets) {
                list = *targets;
            } else {
                for (std::size_t k = 0; k < doc.page_count(); ++k) list.push_back(k);
            }
            for (std::uint64_t index : list) {
                if (const auto at = doc.locate_page(index)) {
                    set_margins_columns(doc.spreads.mut(at->first).make_mut().pages[at->second], params);
                }
            }
        }
        if (adjust) adjust_zavedu(doc, before);
        return Value();
    });
}

// With no parameters this is a query: it returns the current setup without entering an edit.
// Otherwise the values are read and the sizes and start page checked first, then applied in one
// edit, and the resulting setup is returned.
Result document_setup(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.documentSetup";
    const auto* object = params.if_object();
    if (!object || object->empty()) {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        return setup_report(*state->doc);
    }
    const auto bleed = four_sides(params, "bleed");
    const auto slug = four_sides(params, "slug");
    std::optional<velmora_doc::Intent> intent;
    if (const Value* given = geometry_member(params, "intent")) {
        if (auto read = base::json::read<velmora_doc::Intent>(*given)) intent = *read;
    }
    std::optional<std::uint64_t> pages = id_param(params, "pages");
    // A count of 0 is raised to 1, and too large a count is cut to kMaxPages rather than refused.
    if (pages) pages = std::clamp<std::uint64_t>(*pages, 1, velmora_doc::build::kMaxPages);
    const bool adjust = true_param(params, "adjustZavedu");
    const auto facing = bool_param(params, "facingPages");
    const auto binding = str_param(params, "binding");
    const auto start_page = id_param(params, "startPage");
    // A first page number past the 32-bit range would silently wrap: refused.
    if (start_page && *start_page > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(bad(kName, "`startPage` must be at most 4294967295"));
    }
    // Pages are at least a point wide and high, as a single page resized by size is.
    auto width = geometry_number(params, "width");
    auto height = geometry_number(params, "height");
    // A side the reader would refuse is refused here with its message.
    for (const auto& side : {width, height}) {
        if (side && !velmora_doc::build::page_side_fits(*side)) {
            return std::unexpected(bad(kName, std::string(velmora_doc::build::kPageSizeOutOfRange)));
        }
    }
    if (width) width = at_least_a_point(*width);
    if (height) height = at_least_a_point(*height);

    auto done = session.edit([&](Document& doc, Selection&) -> Result {
        std::vector<MarginBox> before;
        if (adjust) before = margin_boxes(doc);
        if (facing) doc.settings.make_mut().facing_pages = *facing;
        // A binding other than "rightToLeft" selects left to right.
        if (binding) doc.settings.make_mut().right_to_left_binding = *binding == "rightToLeft";
        if (bleed) doc.settings.make_mut().bleed = *bleed;
        if (slug) doc.settings.make_mut().slug = *slug;
        if (intent) doc.settings.make_mut().intent = *intent;
        if (start_page) {
            // The start number is stored in the section beginning at page index 0, the same place
            // setup_report reads it from. The cast cannot wrap, because larger values were refused
            // above, and 0 is stored as 1.
            auto& sections = doc.sections.make_mut();
            auto first = std::ranges::find(sections, std::uint64_t{0}, &velmora_doc::page::Section::start);
            if (first == sections.end()) {
                sections.insert(sections.begin(), velmora_doc::page::Section{});
                first = sections.begin();
            }
            first->start_number = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(*start_page));
        }
        if (pages) {
            const std::uint64_t c = doc.page_count();
            if (*pages > c) {
                // Added pages go after the last one and take its parent. The parent is copied out
                // first, because `last` points into the document that insert_pages is about to
                // change.
                const auto* last = c == 0 ? nullptr : doc.page_at(c - 1);
                const auto parent = last ? last->parent : std::nullopt;
                const auto after = c == 0 ? std::nullopt : std::optional<std::uint64_t>(c - 1);
                if (auto made = doc.insert_pages(after, *pages - c, parent); !made) {
                    return std::unexpected(EngineError::from(made.error()));
                }
            } else if (*pages < c) {
                // Surplus pages go from the end, by 0-based index: reducing 5 pages to 3 deletes
                // indices 3 and 4.
                std::vector<std::uint64_t> doomed;
                for (std::uint64_t k = *pages; k < c; ++k) doomed.push_back(k);
                if (auto gone = doc.delete_pages(doomed); !gone) return std::unexpected(EngineError::from(gone.error()));
            }
        }
        // The pages whose liquid rule re-fits them, by identity: repagination
        // below may give a page another spread or place.
        struct Refit {
            velmora_doc::ids::PageId page;
            Rect previous;
            double x_before_repagination = 0;
        };
        std::vector<Refit> refits;
        // Contents follow a new size in one of two ways, not both: with `adjust` by their margin
        // boxes, otherwise by the liquid rule of their page. The old page rectangles are recorded
        // here, before the sizes change.
        if (!adjust) {
            for (const auto& spread : doc.spreads) {
                for (const Page& p : spread->pages) {
                    if (p.liquid != velmora_doc::page::LiquidRule::Off) {
                        refits.push_back({p.id, Rect{p.x, 0, p.x + p.width, p.height}, 0});
                    }
                }
            }
        }
        if (width || height) {
            if (width) doc.settings.make_mut().page_width = *width;
            if (height) doc.settings.make_mut().page_height = *height;
            // Both dimensions are written from the settings even when one was given, so changing
            // the width alone also resets pages with a height of their own to the document height.
            // Parent pages are resized as well, so they keep matching the pages they serve.
            for (auto* list : {&doc.spreads, &doc.parents}) {
                for (std::size_t i = 0; i < list->size(); ++i) {
                    Spread& spread = list->mut(i).make_mut();
                    for (Page& p : spread.pages) {
                        p.width = doc.settings->page_width;
                        p.height = doc.settings->page_height;
                    }
                    spread.arrange_pages();
                }
            }
        }
        auto page_spots = [&] {
            std::map<velmora_doc::ids::PageId, PageSpot> spots;
            if (refits.empty()) return spots;
            for (std::size_t si = 0; si < doc.spreads.size(); ++si) {
                const auto& list = doc.spreads[si]->pages;
                for (std::size_t k = 0; k < list.size(); ++k) spots.try_emplace(list[k].id, PageSpot{si, k});
            }
            return spots;
        };
        // Looked up after the new sizes are arranged but before repagination, so that the shift
        // computed later contains the movement by repagination alone.
        const auto spots_before = page_spots();
        for (Refit& r : refits) {
            if (const auto at = spots_before.find(r.page); at != spots_before.end()) {
                r.x_before_repagination = doc.spreads[at->second.spread]->pages[at->second.page].x;
            }
        }
        // Runs once the settings, page count and sizes are final. The margin adjustment comes
        // after it, because it must compare with the boxes at their final places.
        doc.repaginate();
        if (adjust) adjust_zavedu(doc, before);
        const auto spots_after = page_spots();
        for (const Refit& r : refits) {
            const auto found = spots_after.find(r.page);
            if (found == spots_after.end()) continue;
            const PageSpot* at = &found->second;
            // Repagination carried the page's items as far as it moved the page.
            const double shift = doc.spreads[at->spread]->pages[at->page].x - r.x_before_repagination;
            const Rect previous{r.previous.x0 + shift, r.previous.y0, r.previous.x1 + shift, r.previous.y1};
            liquid::apply(doc, velmora_doc::edit::SpreadRef::doc(at->spread), at->page, previous);
        }
        return Value();
    });
    if (!done) return done;
    return setup_report(*session.active_doc()->doc);
}

}  // namespace velmora_engine::cmd::zavedu
