// Ruler guides: adding, moving, deleting and listing the guides of a spread's
// pages, and guide grids of equal rows and columns.
#include <cmath>
#include <fmt/format.h>

#include "engine/cmd/layout.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::guides {
namespace {

// Each entry ties a command name to the function that runs it. The entries that change a document
// set both `record` and `undo`, while guide.list sets neither because it only reads.
constexpr CommandSpec kGuidesSpecs[] = {
    {.name = "guide.add",
     .label = "New Guide",
     .params = "{orientation: horizontal|vertical, position (spread coordinate), spread?, page? (index in the spread; default: the page under `at` or the position), at? (the other coordinate), spreadGuide?: bool, liquid?: bool (a liquid guide, as the Page tool draws from the rulers)} → {page, index}",
     .enabled = &cmd::has_doc,
     .run = &add,
     .record = true,
     .undo = true},
    {.name = "guide.move",
     .label = "Move Guide",
     .params = "{spread?, page, index, position}",
     .enabled = &cmd::has_doc,
     .run = &move_guide,
     .record = true,
     .undo = true},
    {.name = "guide.delete",
     .label = "Delete Guide",
     .params = "{spread?, page, index}",
     .enabled = &cmd::has_doc,
     .run = &delete_,
     .record = true,
     .undo = true},
    {.name = "guide.deleteAll",
     .label = "Delete All Guides on Spread",
     .menu = menus::kMenuViewGridsGuides,
     .params = "{spread?}",
     .enabled = &cmd::has_doc,
     .run = &delete_all,
     .record = true,
     .undo = true},
    {.name = "guide.list",
     .label = "Guides",
     .params = "{spread?} → [{page, index, orientation, position, spread}]",
     .enabled = &cmd::has_doc,
     .run = &list},
    {.name = "zavedu.createGuides",
     .label = "Create Guides…",
     .menu = menus::kMenuZavedu,
     .params = "{rows?: 0..1000, columns?: 0..1000, rowGutter?: 12, columnGutter?: 12, fitTo?: margins|page, removeExisting?: false, spread?, page? (index in the spread; default all pages)} — at most 10000 guides per command",
     .enabled = &cmd::has_doc,
     .run = &create_guides,
     .record = true,
     .undo = true},
};


using base::json::Array;
using base::json::Kind;
using base::json::Object;
using base::json::Value;
using velmora_doc::page::Guide;
using velmora_doc::page::Orientation;
using velmora_doc::page::Page;
using velmora_doc::page::Spread;

// Gives null both when `params` is not an object and when the key is absent, so the callers treat
// the two cases alike as "not given".
const Value* guide_member(const Value& params, std::string_view key) {
    const auto* object = params.if_object();
    return object ? object->find(key) : nullptr;
}

// A non-negative integer written without fraction or exponent.
std::optional<std::uint64_t> guide_whole(const Value* value) {
    // The number must be held as an unsigned integer, so -1 and 2.5 are both refused. Null gives
    // the same empty result as a bad value, so a caller that has to tell missing from malformed
    // must test the pointer first.
    if (!value || value->kind() != Kind::U64) return std::nullopt;
    return value->as_u64();
}

// The spread a reference names, or none when it is past the document's (or parent) spreads.
const Spread* guide_spread(const Document& doc, const SpreadRef& ref) { return doc.spread(ref.doc_ref()); }

// The layer new guides join: the active layer of the open document.
std::optional<velmora_doc::ids::LayerId> guide_layer(const Session& session) {
    // Layer id 0 stands for no active layer. The guide is then stored without a layer, and
    // check_editable later looks at nothing but the guide's own lock.
    const DocState* state = session.active_doc();
    if (!state || state->active_layer == 0) return std::nullopt;
    return state->active_layer;
}

}  // namespace

std::span<const CommandSpec> specs() { return kGuidesSpecs; }

// Has three outcomes: an empty optional when the key is absent, the number when it is finite, and
// an error otherwise. Callers test the outer result first, then the optional, and so read the
// number with a double dereference.
std::expected<std::optional<double>, EngineError> finite_number(const Value& params, std::string_view key,
                                                                std::string_view command) {
    const Value* value = guide_member(params, key);
    if (!value) return std::nullopt;
    if (value->is_number()) {
        const double number = value->as_f64();
        // NaN and infinity count as numbers but fail here, and fall through to the same error as a
        // value of the wrong type.
        if (std::isfinite(number)) return number;
    }
    return std::unexpected(bad(command, fmt::format("`{}` must be a finite number", key)));
}

// Reads the fixed key `page`. Absence is a success with an empty optional, because each caller has
// its own default: guide.add works the page out, and the guide grid covers every page of the
// spread.
std::expected<std::optional<std::size_t>, EngineError> optional_usize(const Value& params, std::string_view command) {
    const Value* value = guide_member(params, "page");
    if (!value) return std::nullopt;
    if (auto page = guide_whole(value)) return static_cast<std::size_t>(*page);
    return std::unexpected(bad(command, "`page` must be a non-negative integer"));
}

// Reads the address of an existing guide: `page` and `index` are required, in that order, so when
// both are missing the error names `page`. It only parses. Whether such a guide exists is left to
// check_editable, which runs inside the edit.
std::expected<GuideRef, EngineError> guide_ref(const Value& params, std::string_view command) {
    GuideRef ref;
    for (const std::string_view key : {std::string_view("page"), std::string_view("index")}) {
        const Value* value = guide_member(params, key);
        if (!value) return std::unexpected(bad(command, fmt::format("missing {}", key)));
        const auto whole = guide_whole(value);
        if (!whole) return std::unexpected(bad(command, fmt::format("`{}` must be a non-negative integer", key)));
        (key == "page" ? ref.page : ref.index) = static_cast<std::size_t>(*whole);
    }
    auto spread = spread_param(params, command);
    if (!spread) return std::unexpected(spread.error());
    ref.spread = *spread;
    return ref;
}

// Callers index straight into the spread, page and guide lists once this succeeds, so the
// existence test must stay complete.
std::expected<void, EngineError> check_editable(const Document& doc, const GuideRef& ref, std::string_view command) {
    const Spread* spread = guide_spread(doc, ref.spread);
    // The order of these tests matters: each one makes the next lookup valid, from spread to page
    // to guide.
    if (!spread || ref.page >= spread->pages.size() || ref.index >= spread->pages[ref.page].guides.size()) {
        return std::unexpected(bad(command, "no such guide"));
    }
    const Guide& guide = spread->pages[ref.page].guides[ref.index];
    bool editable = !guide.locked;
    // A guide's own lock settles the matter, so the layer is looked up only for an unlocked guide
    // that names one.
    if (editable && guide.layer) {
        const auto& layers = *doc.layers;
        const auto layer = std::ranges::find(layers, *guide.layer, &velmora_doc::Layer::id);
        // A layer id that is not in the document does not block the edit. A layer that is found
        // must be visible, unlocked and showing its guides, all three at once.
        editable = layer == layers.end() || (layer->visible && !layer->locked && layer->show_guides);
    }
    if (!editable) return std::unexpected(bad(command, "the guide or its layer is locked or hidden"));
    return {};
}

// Parameters are read and the page is chosen before the edit starts, so bad input returns without
// opening one. The edit then checks the spread and page against the document it is about to
// change.
Result add(Session& session, const Value& params) {
    constexpr std::string_view kName = "guide.add";
    const Value* orientation_value = guide_member(params, "orientation");
    const auto* orientation_text = orientation_value ? orientation_value->if_string() : nullptr;
    if (!orientation_text || (*orientation_text != "horizontal" && *orientation_text != "vertical")) {
        return std::unexpected(bad(kName, "orientation: horizontal|vertical"));
    }
    // The check above left only two spellings, so whatever is not vertical must be horizontal.
    const Orientation orientation = *orientation_text == "vertical" ? Orientation::Vertical : Orientation::Horizontal;
    const auto position = finite_number(params, "position", kName);
    if (!position) return std::unexpected(position.error());
    if (!*position) return std::unexpected(bad(kName, "missing position"));
    const auto ref = spread_param(params, kName);
    if (!ref) return std::unexpected(ref.error());
    const bool spread_guide = true_param(params, "spreadGuide");
    const bool liquid = true_param(params, "liquid");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());

    const auto given_page = optional_usize(params, kName);
    if (!given_page) return std::unexpected(given_page.error());
    // The page comes from the first of these that applies: the `page` given, page 0 for a spread
    // guide, or the page under the guide's x coordinate.
    std::size_t page = 0;
    if (*given_page) {
        page = **given_page;
    } else if (!spread_guide) {
        // A vertical guide's position is itself an x coordinate. A horizontal guide's position is
        // a y and says nothing about which page is meant, so x comes from `at`, or 0 without it.
        // For example, a horizontal guide at 300 with `at` 700 joins the page under x = 700.
        double x = **position;
        if (orientation == Orientation::Horizontal) {
            const auto at = finite_number(params, "at", kName);
            if (!at) return std::unexpected(at.error());
            x = at->value_or(0.0);
        }
        const Spread* spread = guide_spread(*state->doc, *ref);
        // A missing spread is not reported here: page 0 is kept and the edit below refuses with
        // "no such spread". An x that lies on no page also falls back to page 0.
        page = spread ? spread->page_at_x(x).value_or(0) : 0;
    }
    // `liquid` is dropped for a spread guide, so asking for both flags stores an ordinary spread
    // guide.
    const Guide guide{.orientation = orientation,
                      .position = **position,
                      .spread = spread_guide,
                      .locked = false,
                      .layer = guide_layer(session),
                      .liquid = liquid && !spread_guide};
    return session.edit([&](Document& doc, Selection&) -> Result {
        Spread* spread = doc.spread_mut(ref->doc_ref());
        if (!spread) return std::unexpected(bad(kName, "no such spread"));
        if (page >= spread->pages.size()) return std::unexpected(bad(kName, "no such page"));
        auto& guides = spread->pages[page].guides;
        guides.push_back(guide);
        // The index is read after the append, so a page that held 3 guides returns 3. It is a
        // place in the list, not a lasting id, and deleting an earlier guide shifts it.
        return Value(Object{{"page", Value(std::uint64_t{page})}, {"index", Value(std::uint64_t{guides.size() - 1})}});
    });
}

// Only the position changes. The guide stays in the list of the page it was on, even if the new
// position lies over another page, so its page and index still address it afterwards.
Result move_guide(Session& session, const Value& params) {
    constexpr std::string_view kName = "guide.move";
    const auto ref = guide_ref(params, kName);
    if (!ref) return std::unexpected(ref.error());
    const auto position = finite_number(params, "position", kName);
    if (!position) return std::unexpected(position.error());
    if (!*position) return std::unexpected(bad(kName, "missing position"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        // The check runs on the same document the edit changes. Its success is what allows the
        // next statement to dereference the spread and index the lists without tests of its own.
        if (auto editable = check_editable(doc, *ref, kName); !editable) return std::unexpected(editable.error());
        doc.spread_mut(ref->spread.doc_ref())->pages[ref->page].guides[ref->index].position = **position;
        return Value();
    });
}

Result delete_(Session& session, const Value& params) {
    constexpr std::string_view kName = "guide.delete";
    const auto ref = guide_ref(params, kName);
    if (!ref) return std::unexpected(ref.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto editable = check_editable(doc, *ref, kName); !editable) return std::unexpected(editable.error());
        auto& guides = doc.spread_mut(ref->spread.doc_ref())->pages[ref->page].guides;
        // Later guides move down by one: after deleting index 1 of four, the former 2 and 3 become
        // 1 and 2. A caller deleting several guides from one page should therefore go from the
        // highest index to the lowest.
        guides.erase(guides.begin() + static_cast<std::ptrdiff_t>(ref->index));
        return Value();
    });
}

Result delete_all(Session& session, const Value& params) {
    constexpr std::string_view kName = "guide.deleteAll";
    const auto ref = spread_param(params, kName);
    if (!ref) return std::unexpected(ref.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        Spread* spread = doc.spread_mut(ref->doc_ref());
        if (!spread) return std::unexpected(bad(kName, "no such spread"));
        std::uint64_t deleted = 0;
        for (Page& page : spread->pages) {
            // The size has to be added before the clear, or the reported total would stay 0.
            deleted += page.guides.size();
            page.guides.clear();
        }
        return Value(Object{{"deleted", Value(deleted)}});
    });
}

// Reports guides page by page in stored order. The `page` and `index` of an entry are the pair
// that guide.move and guide.delete expect, and they hold until a guide is removed.
Result list(Session& session, const Value& params) {
    constexpr std::string_view kName = "guide.list";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto ref = spread_param(params, kName);
    if (!ref) return std::unexpected(ref.error());
    const Spread* spread = guide_spread(*state->doc, *ref);
    if (!spread) return std::unexpected(bad(kName, "no such spread"));
    Array out;
    for (std::size_t p = 0; p < spread->pages.size(); ++p) {
        const auto& guides = spread->pages[p].guides;
        for (std::size_t i = 0; i < guides.size(); ++i) {
            const Guide& guide = guides[i];
            // A position that is not finite goes out as null, since JSON has no way to write NaN
            // or infinity.
            out.push_back(Value(Object{
                {"page", Value(std::uint64_t{p})},
                {"index", Value(std::uint64_t{i})},
                {"orientation", Value(guide.orientation == Orientation::Vertical ? "vertical" : "horizontal")},
                {"position", std::isfinite(guide.position) ? Value(guide.position) : Value()},
                {"spread", Value(guide.spread)}}));
        }
    }
    return Value(std::move(out));
}

// --- guide grids -------------------------------------------------------------------

std::expected<std::uint64_t, EngineError> guide_divisions(const Value& params, std::string_view key) {
    constexpr std::string_view kName = "zavedu.createGuides";
    const Value* value = guide_member(params, key);
    // An absent count means 0 divisions, which guide_count and grid_positions turn into no guides
    // on that axis. Rows can thus be asked for without columns.
    if (!value) return 0;
    const auto whole = guide_whole(value);
    if (!whole) return std::unexpected(bad(kName, fmt::format("`{}` must be an integer", key)));
    // Bounding the count here keeps the later totals small and satisfies the limit that
    // grid_positions tests again.
    if (*whole > kMostDivisions) {
        return std::unexpected(bad(kName, fmt::format("`{}` must not exceed {}", key, kMostDivisions)));
    }
    return *whole;
}

std::expected<double, EngineError> guide_gutter(const Value& params, std::string_view key) {
    constexpr std::string_view kName = "zavedu.createGuides";
    const Value* value = guide_member(params, key);
    // The default gutter is 12, so a plain request for rows gives guide pairs. A single line
    // between cells needs an explicit gutter of 0.
    if (!value) return 12.0;
    if (!value->is_number()) return std::unexpected(bad(kName, fmt::format("`{}` must be a finite number", key)));
    const double gutter = value->as_f64();
    // Written as a negated range so that NaN is refused too: both comparisons are false for it,
    // whereas testing for "below 0 or above the limit" would let it through.
    if (!(gutter >= 0.0 && gutter <= kWidestGutter)) {
        return std::unexpected(bad(kName, fmt::format("`{}` must be between 0 and {}", key, static_cast<std::uint64_t>(kWidestGutter))));
    }
    return gutter;
}

// Predicts how many positions grid_positions will return, so a request can be refused before any
// are built. The two must stay in step. n cells have n - 1 inner boundaries, and a gutter needs a
// guide on each side: 4 rows give 3 guides without a gutter and 6 with one. The outer edges get
// none.
std::expected<std::uint64_t, EngineError> guide_count(std::uint64_t n, double gutter) {
    if (n <= 1) return 0;
    std::uint64_t count = n - 1;
    if (gutter > 0.0 && __builtin_mul_overflow(count, std::uint64_t{2}, &count)) {
        return std::unexpected(bad("zavedu.createGuides", "the requested guide count is too large"));
    }
    return count;
}

// Splits the stretch from `a` to `b` into n equal cells with a gutter between neighbours, and
// returns the inner boundaries.
std::expected<std::vector<double>, EngineError> grid_positions(std::uint64_t n, double a, double b, double gutter) {
    constexpr std::string_view kName = "zavedu.createGuides";
    std::vector<double> out;
    // This comes before the finiteness test, so an axis with nothing to divide succeeds whatever
    // its geometry.
    if (n <= 1) return out;
    if (n > kMostDivisions || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(gutter)) {
        return std::unexpected(bad(kName, "guide geometry must be finite and within the supported range"));
    }
    const auto outside = [&] { return std::unexpected(bad(kName, "guide geometry is outside the supported range")); };
    const double divisions = static_cast<double>(n);
    // The n - 1 gutters are taken off first and the rest is shared out. For 0 to 636 with 3 cells
    // and a gutter of 18, a cell is (636 - 36) / 3 = 200.
    const double cell = (b - a - (divisions - 1.0) * gutter) / divisions;
    // Finite inputs can still overflow in the subtraction or multiplication, so results are tested
    // as well as arguments.
    if (!std::isfinite(cell)) return outside();
    out.reserve(gutter > 0.0 ? 2 * (n - 1) : n - 1);
    for (std::uint64_t j = 1; j < n; ++j) {
        const double k = static_cast<double>(j);
        if (gutter > 0.0) {
            // Cell j ends after j cells and j - 1 gutters, and the next cell starts one gutter
            // later. With cells of 200 and gutters of 18 from 0, the pairs are 200 and 218, then
            // 418 and 436, which leaves 436 to 636 for the last cell.
            const double end = a + k * cell + (k - 1.0) * gutter;
            if (!std::isfinite(end) || !std::isfinite(end + gutter)) return outside();
            out.push_back(end);
            out.push_back(end + gutter);
        } else {
            const double at = a + k * cell;
            if (!std::isfinite(at)) return outside();
            out.push_back(at);
        }
    }
    return out;
}

// Parses every parameter, works out the number of guides for the whole request and checks it
// against the limit, and only then opens the edit that builds them page by page.
Result create_guides(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.createGuides";
    const auto rows = guide_divisions(params, "rows");
    if (!rows) return std::unexpected(rows.error());
    const auto columns = guide_divisions(params, "columns");
    if (!columns) return std::unexpected(columns.error());
    const auto row_gutter = guide_gutter(params, "rowGutter");
    if (!row_gutter) return std::unexpected(row_gutter.error());
    const auto column_gutter = guide_gutter(params, "columnGutter");
    if (!column_gutter) return std::unexpected(column_gutter.error());
    // Anything other than "page", including a missing value, fits the grid to the margins.
    const bool fit_page = str_param(params, "fitTo") == std::optional<std::string_view>("page");
    const bool remove_existing = true_param(params, "removeExisting");
    const auto ref = spread_param(params, kName);
    if (!ref) return std::unexpected(ref.error());
    const auto only_page = optional_usize(params, kName);
    if (!only_page) return std::unexpected(only_page.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Spread* spread = guide_spread(*state->doc, *ref);
    if (!spread) return std::unexpected(bad(kName, "no such spread"));
    // The loop in the edit indexes the requested page directly, so its range is settled here.
    if (*only_page && **only_page >= spread->pages.size()) return std::unexpected(bad(kName, "no such page"));
    const std::uint64_t pages = *only_page ? 1 : spread->pages.size();

    const auto row_count = guide_count(*rows, *row_gutter);
    if (!row_count) return std::unexpected(row_count.error());
    const auto column_count = guide_count(*columns, *column_gutter);
    if (!column_count) return std::unexpected(column_count.error());
    std::uint64_t per_page = 0;
    // With gutters, 5 rows and 3 columns need 8 + 4 = 12 guides a page, or 24 on a two-page
    // spread. The sum and the product are both checked for overflow, because a wrapped total could
    // slip under the limit.
    if (__builtin_add_overflow(*row_count, *column_count, &per_page)) {
        return std::unexpected(bad(kName, "the requested guide count is too large"));
    }
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(per_page, pages, &total) || total > kMostGridGuides) {
        return std::unexpected(bad(kName, fmt::format("a single command may create at most {} guides", kMostGridGuides)));
    }

    const auto layer = guide_layer(session);
    return session.edit([&](Document& doc, Selection&) -> Result {
        Spread* target = doc.spread_mut(ref->doc_ref());
        if (!target) return std::unexpected(bad(kName, "no such spread"));
        std::uint64_t added = 0;
        const std::size_t first = only_page->value_or(0);
        // A requested page makes the loop run once. Otherwise it covers the spread's pages as they
        // stand inside the edit.
        const std::size_t last = *only_page ? first + 1 : target->pages.size();
        for (std::size_t p = first; p < last; ++p) {
            Page& page = target->pages[p];
            // Clearing does not depend on a grid being asked for: with neither rows nor columns,
            // `removeExisting` still empties the pages and the command reports 0 guides.
            if (remove_existing) page.guides.clear();
            // The page box starts at the page's own x but at y 0, because positions are spread
            // coordinates and pages differ in x.
            const velmora_geom::Rect area =
                fit_page ? velmora_geom::Rect{page.x, 0.0, page.x + page.width, page.height} : page.margin_rect();
            // Rows divide the height and become horizontal guides, while columns divide the width
            // and become vertical ones. Each axis must keep its own gutter.
            const auto across = grid_positions(*rows, area.y0, area.y1, *row_gutter);
            if (!across) return std::unexpected(across.error());
            const auto down = grid_positions(*columns, area.x0, area.x1, *column_gutter);
            if (!down) return std::unexpected(down.error());
            const auto append = [&](const std::vector<double>& positions, Orientation orientation) {
                for (const double position : positions) {
                    page.guides.push_back(Guide{.orientation = orientation, .position = position, .layer = layer});
                }
                added += positions.size();
            };
            // Horizontal guides go in first, which fixes the indices later seen through
            // guide.list.
            append(*across, Orientation::Horizontal);
            append(*down, Orientation::Vertical);
        }
        return Value(Object{{"guides", Value(added)}});
    });
}

}  // namespace velmora_engine::cmd::guides
