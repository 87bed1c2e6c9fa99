// Merge options, the preview of one record inside the template, and merged
// documents: one copy of the template's pages per record, or several records
// tiled on each page.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "compose/flow/compose.hpp"
#include "engine/cmd/datamerge/datamerge.hpp"
#include "engine/cmd/datamerge/datamerge_fill.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::datamerge {

using base::json::Array;
using base::json::Object;
using base::json::Value;

namespace {

using velmora_doc::datamerge::DataField;
using Rows = std::vector<std::vector<std::string>>;

// A JSON number read as a record count: a whole number up to u32 max, a
// larger whole number, or anything else.
enum class MgWhole : std::uint8_t { Fits, TooLarge, Other };
// The count returned with TooLarge or Other is 0 and has no meaning, so callers look at the kind
// first. 7 and 7.0 both give Fits with 7, 5000000000 gives TooLarge, and 2.5, -1, a string or null
// give Other.
std::pair<MgWhole, std::uint32_t> mg_count(const Value& v) {
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    if (v.kind() == base::json::Kind::U64) {
        if (v.as_u64() > std::numeric_limits<std::uint32_t>::max()) return {MgWhole::TooLarge, 0};
        return {MgWhole::Fits, static_cast<std::uint32_t>(v.as_u64())};
    }
    if (v.kind() == base::json::Kind::F64) {
        const double d = v.as_f64();
        if (!std::isfinite(d) || d < 0 || d != std::floor(d)) return {MgWhole::Other, 0};
        // Tested before the cast below, because converting a double that does not fit the target
        // integer type is undefined behaviour in C++.
        if (d > kMax) return {MgWhole::TooLarge, 0};
        return {MgWhole::Fits, static_cast<std::uint32_t>(d)};
    }
    return {MgWhole::Other, 0};
}

// None for values that are not numbers and for infinities and NaN, so callers can store the result
// without testing it again.
std::optional<double> mg_finite(const Value& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.as_f64();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// What one merge works with, passed to every record it fills.
struct MergeRun {
    // The span and the pointers here borrow from merge_cmd: the rows belong either to its inline
    // table or to the template's first source. Both must outlive the run.
    std::span<const DataField> fields;
    const Rows* rows = nullptr;
    const MergeOptions* options = nullptr;
    std::optional<std::string> source_folder;
    std::optional<std::string> document_folder;
    // Already holds the source and table warnings when filling starts, so the warnings of the
    // records follow them.
    std::vector<std::string>* warnings = nullptr;
    std::vector<fill::MissingImage>* missing = nullptr;
    // Set once the parent-page warning has been passed on, so it shows up once per merge and not
    // once per record.
    bool parent_warned = false;
    fill::ImageCache images;
};

// Fills one record through `maps` and moves its problems into the run's lists. `row` counts from 0
// while the record number in messages counts from 1, so row 4 is reported as record 5. A row past
// the end is skipped without a warning.
void fill_at(Document& doc, MergeRun& run, std::size_t row, const fill::Maps& maps) {
    if (row >= run.rows->size()) return;
    fill::FillContext ctx;
    // row + 1 is capped before narrowing, so a huge row number cannot wrap round to a small record
    // number.
    ctx.record = static_cast<std::uint32_t>(std::min<std::size_t>(row + 1, std::numeric_limits<std::uint32_t>::max()));
    ctx.options = run.options;
    ctx.maps = &maps;
    ctx.source_folder = run.source_folder;
    ctx.document_folder = run.document_folder;
    ctx.images = &run.images;
    auto result = fill::fill_row(doc, run.fields, (*run.rows)[row], ctx);
    for (auto& m : result.missing) run.missing->push_back(std::move(m));
    for (auto& w : result.warnings) {
        // The match is on the full text, so fill_row has to report exactly kParentUnfilled for the
        // repeats to be dropped. Other warnings are kept however often they occur.
        if (w == fill::kParentUnfilled) {
            if (run.parent_warned) continue;
            run.parent_warned = true;
        }
        run.warnings->push_back(std::move(w));
    }
}

// The pages of the document spreads, in order.
std::vector<const velmora_doc::page::Page*> mg_pages(const Document& doc) {
    // The pointers lead into the document's own page lists, so they hold only while those lists
    // stay unchanged. The merge keeps such pointers for the template alone, which it does not
    // edit; for the merged document it uses just the count.
    std::vector<const velmora_doc::page::Page*> out;
    for (const auto& spread : doc.spreads) {
        for (const auto& page : spread->pages) out.push_back(&page);
    }
    return out;
}

// Gives page `number` (counted over the document spreads) the template page's layout.
void assign_page(Document& doc, std::uint64_t number, const velmora_doc::page::Page& tmpl) {
    // `number` counts from 0. A number that names no page leaves the document as it is.
    const auto located = doc.locate_page(number);
    if (!located) return;
    auto* spread = doc.spread_mut(velmora_doc::edit::SpreadRef::doc(located->first));
    if (!spread) return;
    auto& page = spread->pages[located->second];
    // Must be worked out before the sizes are overwritten below. Differences up to 0.01 count as
    // equal: a width of 595.276 against 595.28 does not rearrange the spread.
    const bool resized = std::abs(page.width - tmpl.width) > 0.01 || std::abs(page.height - tmpl.height) > 0.01;
    page.parent = tmpl.parent;
    page.width = tmpl.width;
    page.height = tmpl.height;
    page.margins = tmpl.margins;
    page.columns = tmpl.columns;
    page.guides = tmpl.guides;
    // A new page size can shift the neighbouring pages, so page positions should be read only
    // after this call.
    if (resized) spread->arrange_pages();
}

// Builds one set of template pages per picked row. `merged` must come in as an unfilled copy of
// the template, and `picked` must hold at least one row. The first record is filled in place; each
// further one gets copies of the template's items on new pages. After an error `merged` is left
// half built, and merge_cmd drops it.
std::expected<void, EngineError> copy_records(Document& merged, const Document& tmpl,
                                              std::span<const std::size_t> picked, MergeRun& run) {
    fill_at(merged, run, picked[0], fill::identity_map(merged.spreads));
    if (picked.size() == 1) return {};
    const auto tmpl_pages = mg_pages(tmpl);
    // At least 1, matching the page count merge_cmd checks against its limit.
    const std::uint64_t t = std::max<std::size_t>(tmpl_pages.size(), 1);
    const std::optional<velmora_doc::ids::SpreadId> parent =
        tmpl_pages.empty() ? std::nullopt : tmpl_pages.front()->parent;
    // Every further record's pages at once, after the last page.
    const std::uint64_t before = merged.page_count();
    // All new pages start with the parent of the template's first page; assign_page then gives
    // each one its own. With 3 template pages and 4 records, 3 * 3 = 9 pages are inserted after
    // page 2, counting from 0.
    if (auto added = merged.insert_pages(before == 0 ? std::nullopt : std::optional(before - 1),
                                         t * (picked.size() - 1), parent);
        !added) {
        return std::unexpected(EngineError::from(added.error()));
    }
    // Where each template item goes: its page's number and x.
    struct Placed {
        const velmora_doc::item::Item* item;
        std::uint64_t page;
        double page_x;
    };
    std::vector<Placed> items;
    std::uint64_t first_page = 0;
    for (const auto& spread : tmpl.spreads) {
        for (const auto& item : spread->items) {
            const auto b = item->bounds();
            // An item belongs to the page under its horizontal centre, so one that straddles two
            // pages is copied once. If the centre lies on no page, the spread's first page is
            // taken.
            const std::size_t pos = spread->page_at_x((b.x0 + b.x1) / 2).value_or(0);
            if (spread->pages.empty()) continue;
            // The page number counts over the whole template. With two spreads of two pages, an
            // item on the second page of the second spread gets 2 + 1 = 3.
            items.push_back(Placed{&*item, first_page + pos, spread->pages[pos].x});
        }
        first_page += spread->pages.size();
    }
    for (std::size_t r = 1; r < picked.size(); ++r) {
        // First page of this record, counted from 0. With before = 3 and t = 3, the record at r =
        // 2 starts at 3 + 1 * 3 = 6.
        const std::uint64_t p = before + (r - 1) * t;
        // All pages of the record get their layout before any item is copied, because resizing a
        // page may move others on its spread and the offsets below are taken from the pages' final
        // x.
        for (std::uint64_t k = 0; k < tmpl_pages.size(); ++k) assign_page(merged, p + k, *tmpl_pages[k]);
        // One map collects all copies of this record, as fill_at needs them together. A new one
        // for each record keeps the filling away from the copies made for earlier records.
        fill::Maps maps;
        for (const auto& placed : items) {
            const std::uint64_t target = p + placed.page;
            const auto located = merged.locate_page(target);
            if (!located) continue;
            const auto& spread = merged.spreads[located->first];
            // Items are placed in spread coordinates, so the shift is the difference between the
            // two pages' x. An item from a page at x 0 whose target page lies at x 600 moves by
            // 600.
            const double dx = spread->pages[located->second].x - placed.page_x;
            // Copied from `tmpl` and not from `merged`, where the same items already hold the
            // first record's values.
            if (auto copied = fill::copy_item(merged, tmpl, *placed.item,
                                              velmora_doc::edit::SpreadRef::doc(located->first), dx, 0, maps);
                !copied) {
                return std::unexpected(copied.error());
            }
        }
        fill_at(merged, run, picked[r], maps);
    }
    return {};
}

// Builds the layout with several records on a page. `tiling` must have been worked out for exactly
// these picked rows, and `tile_items` must point into `tmpl`, since the copies are made from
// there.
std::expected<void, EngineError> tile_records(Document& merged, const Document& tmpl, const parse::Tiling& tiling,
                                              std::span<const std::size_t> picked, MergeRun& run,
                                              const std::vector<const velmora_doc::item::Item*>& tile_items) {
    const auto pages = mg_pages(tmpl);
    // New pages go in after page 0 and take the layout of the template's first page; merge_cmd has
    // made sure that it is the only one.
    if (tiling.pages > 1 && !pages.empty()) {
        if (auto added = merged.insert_pages(0, tiling.pages - 1, pages.front()->parent); !added) {
            return std::unexpected(EngineError::from(added.error()));
        }
        for (std::uint64_t k = 1; k < tiling.pages; ++k) assign_page(merged, k, *pages.front());
    }
    for (const auto& tile : tiling.tiles) {
        // tile.record is a position in `picked`, not a row number. With picked rows {4, 7}, record
        // 1 of the tiling is row 7, reported as record 8.
        if (tile.record >= picked.size()) continue;
        // The template's own items already stand in the first cell of the first page, so they are
        // filled where they are. Copying here too would leave an unfilled set beneath the copy.
        if (tile.page == 0 && tile.column == 0 && tile.row == 0) {
            fill_at(merged, run, picked[tile.record], fill::identity_map(merged.spreads));
            continue;
        }
        const auto located = merged.locate_page(tile.page);
        if (!located) continue;
        fill::Maps maps;
        for (const auto* item : tile_items) {
            if (auto copied = fill::copy_item(merged, tmpl, *item, velmora_doc::edit::SpreadRef::doc(located->first),
                                              tile.dx, tile.dy, maps);
                !copied) {
                return std::unexpected(copied.error());
            }
        }
        fill_at(merged, run, picked[tile.record], maps);
    }
    return {};
}

// The stories whose text does not fit their frames. A story whose frames all
// lie on one document spread is composed in a scratch copy that shows only
// that spread's items (every page kept, so page numbers stay right): finding
// its frames then costs the items of one spread, not of the whole merged
// document. Other stories are composed in the document itself.
std::uint64_t overset_count(const Document& doc) {
    // Marks a story that cannot be tied to one spread. It is the largest size_t, so it cannot be
    // mistaken for a spread index.
    constexpr std::size_t kSeveral = std::numeric_limits<std::size_t>::max();
    std::map<StoryId, std::size_t> home;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        for (const auto& top : doc.spreads[s]->items) {
            top->walk([&](const velmora_doc::item::Item& item) {
                if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
                    auto [at, fresh] = home.try_emplace(frame->story, s);
                    // Frames on the same spread keep their index; the first frame found on another
                    // spread turns the entry into kSeveral. A story with frames on spreads 2 and 3
                    // therefore ends up as kSeveral.
                    if (!fresh && at->second != s) at->second = kSeveral;
                }
            });
        }
    }
    // Runs after the document spreads so that it overrides them: a single frame on a parent spread
    // is enough to have the story composed in the full document.
    for (const auto& spread : doc.parents) {
        for (const auto& top : spread->items) {
            top->walk([&](const velmora_doc::item::Item& item) {
                if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
                    home.insert_or_assign(frame->story, kSeveral);
                }
            });
        }
    }
    std::vector<std::vector<StoryId>> by_spread(doc.spreads.size());
    std::uint64_t count = 0;
    for (const auto& [id, story] : doc.stories) {
        const auto found = home.find(id);
        if (found != home.end() && found->second != kSeveral) {
            // Stories missing from `home` have no frame on any spread and take the other branch,
            // together with those marked kSeveral.
            by_spread[found->second].push_back(id);
        } else if (velmora_compose::compose_story(doc, id, velmora_compose::ComposeOptions{}).overset_at) {
            ++count;
        }
    }
    Document scratch = doc;
    // Keeps the emptied spreads at hand, so that each one can be put back after use without being
    // built again.
    std::vector<base::Shared<velmora_doc::page::Spread>> bare;
    bare.reserve(doc.spreads.size());
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        velmora_doc::page::Spread empty = *doc.spreads[s];
        empty.items.clear();
        bare.emplace_back(std::move(empty));
        scratch.spreads.set(s, bare.back());
    }
    for (std::size_t s = 0; s < by_spread.size(); ++s) {
        if (by_spread[s].empty()) continue;
        // Just one spread at a time has its items in the scratch copy. The emptied version must go
        // back after the loop over its stories, or later stories would be searched for among ever
        // more items.
        scratch.spreads.set(s, doc.spreads[s]);
        for (const StoryId id : by_spread[s]) {
            if (velmora_compose::compose_story(scratch, id, velmora_compose::ComposeOptions{}).overset_at) ++count;
        }
        scratch.spreads.set(s, bare[s]);
    }
    return count;
}

Value mg_missing_json(const std::vector<fill::MissingImage>& missing) {
    Array out;
    for (const auto& m : missing) {
        out.emplace_back(Object{{"record", static_cast<std::uint64_t>(m.record)}, {"field", m.field}, {"path", m.path}});
    }
    return Value(std::move(out));
}

}  // namespace

// --- options -------------------------------------------------------------------------

std::expected<void, std::string> apply_options(MergeOptions& options, const Value& params) {
    const Object* object = params.if_object();
    if (!object) return {};
    if (const Value* v = object->find("records"); v && v->is_string()) options.records = v->as_string();
    if (const Value* v = object->find("one")) {
        const auto [kind, value] = mg_count(*v);
        if (kind == MgWhole::TooLarge) return std::unexpected(std::string("one is too large"));
        if (kind == MgWhole::Other) return std::unexpected(std::string("one must be a record number"));
        options.one = value;
    }
    if (const Value* v = object->find("range"); v && v->is_string()) options.range = v->as_string();
    if (const Value* v = object->find("perPage"); v && v->is_string()) options.per_page = v->as_string();
    if (const Value* v = object->find("arrange"); v && v->is_string()) options.arrange = v->as_string();
    if (const Value* v = object->find("insets")) {
        const Array* list = v->if_array();
        if (!list || list->size() != 4) return std::unexpected(std::string("insets need four numbers"));
        // Collected apart from the options, so a bad fourth number does not leave the insets half
        // replaced.
        std::array<double, 4> values{};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto d = mg_finite((*list)[i]);
            if (!d) return std::unexpected(std::string("insets need four numbers"));
            values[i] = *d;
        }
        options.insets = velmora_geom::Trbl{values};
    }
    for (const auto& [key, target] : {std::pair{"columnSpacing", &options.column_spacing},
                                      std::pair{"rowSpacing", &options.row_spacing}}) {
        if (const Value* v = object->find(key)) {
            const auto d = mg_finite(*v);
            if (!d) return std::unexpected(fmt::format("{} must be a number", key));
            *target = *d;
        }
    }
    if (const Value* v = object->find("fitting"); v && v->is_string()) options.fitting = v->as_string();
    if (const Value* v = object->find("center"); v && v->is_bool()) options.center = v->as_bool();
    if (const Value* v = object->find("linkImages"); v && v->is_bool()) options.link_images = v->as_bool();
    if (const Value* v = object->find("limit")) {
        // Null removes the limit, whereas a missing key keeps the one already set.
        if (v->is_null()) {
            options.limit.reset();
        } else {
            const auto [kind, value] = mg_count(*v);
            if (kind == MgWhole::TooLarge) return std::unexpected(std::string("limit is too large"));
            if (kind == MgWhole::Other) return std::unexpected(std::string("limit must be a number"));
            options.limit = value;
        }
    }
    return {};
}

// Checks the complete options and not just the parameters, so values stored in the document are
// covered as well. Whether a record number or range suits the data is left to select_records,
// which is given the row count.
std::expected<void, std::string> validate(const MergeOptions& options) {
    auto one_of = [](const std::string& value, std::initializer_list<std::string_view> allowed) {
        return std::ranges::find(allowed, std::string_view(value)) != allowed.end();
    };
    if (!one_of(options.records, {"all", "one", "range"})) {
        return std::unexpected(fmt::format("unknown records value \"{}\"", options.records));
    }
    if (!one_of(options.per_page, {"single", "multiple"})) {
        return std::unexpected(fmt::format("unknown perPage value \"{}\"", options.per_page));
    }
    if (!one_of(options.arrange, {"rows", "columns"})) {
        return std::unexpected(fmt::format("unknown arrange value \"{}\"", options.arrange));
    }
    if (!one_of(options.fitting, {"none", "fitProportionally", "fillProportionally", "fitContentToFrame"})) {
        return std::unexpected(fmt::format("unknown fitting \"{}\"", options.fitting));
    }
    const bool finite = std::ranges::all_of(options.insets.values, [](double d) { return std::isfinite(d); }) &&
                        std::isfinite(options.column_spacing) && std::isfinite(options.row_spacing);
    if (!finite) return std::unexpected(std::string("spacing and insets must be finite numbers"));
    return {};
}

Value options_json(const MergeOptions& o) {
    Array insets;
    for (const double d : o.insets.values) insets.emplace_back(d);
    // The keys are those apply_options reads, and a missing limit is written as null, which it
    // takes as no limit. The answer can thus be sent back as parameters with the same effect.
    return Value(Object{{"records", o.records},
                        {"one", static_cast<std::uint64_t>(o.one)},
                        {"range", o.range},
                        {"perPage", o.per_page},
                        {"arrange", o.arrange},
                        {"insets", std::move(insets)},
                        {"columnSpacing", o.column_spacing},
                        {"rowSpacing", o.row_spacing},
                        {"fitting", o.fitting},
                        {"center", o.center},
                        {"linkImages", o.link_images},
                        {"limit", o.limit ? Value(static_cast<std::uint64_t>(*o.limit)) : Value()}});
}

Result options_cmd(Session& session, const Value& params) {
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Works on a copy, so a bad parameter leaves the stored options untouched. With no
        // parameters the command simply returns the current options.
        MergeOptions options = doc.data_merge->options;
        if (auto applied = apply_options(options, params); !applied) {
            return std::unexpected(bad("data.options", applied.error()));
        }
        if (auto valid = validate(options); !valid) return std::unexpected(bad("data.options", valid.error()));
        // The stored data is opened for writing only on a real change.
        if (!(options == doc.data_merge->options)) doc.data_merge.make_mut().options = options;
        return options_json(options);
    });
}

// --- preview ------------------------------------------------------------------------------

Result preview_cmd(Session& session, const Value& params) {
    constexpr std::string_view kName = "data.preview";
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // While a preview is showing, state->doc holds filled-in values. Starting from the stash makes
    // record 5 after record 2 a filling of the template and not of record 2's result. The handle
    // also keeps `dm` and `source` alive when state->doc is replaced below.
    const base::Shared<Document> tmpl = state->preview_stash ? *state->preview_stash : state->doc;
    const auto& dm = *tmpl->data_merge;
    if (dm.sources.empty()) return std::unexpected(bad(kName, "select a data source"));
    const DataSource& source = dm.sources.front();
    if (source.rows.empty()) return std::unexpected(bad(kName, "no records"));
    // Record 1 also serves when the given value is not a whole number, such as 2.5 or a string.
    std::uint64_t n = 1;
    if (const Value* given = params.find("record")) {
        if (given->kind() == base::json::Kind::U64) {
            // Out-of-range numbers go to the nearest record: with 10 rows, 0 shows record 1 and 99
            // shows record 10.
            n = std::clamp<std::uint64_t>(given->as_u64(), 1, source.rows.size());
        } else if (given->kind() == base::json::Kind::F64 && std::isfinite(given->as_f64()) &&
                   given->as_f64() == std::floor(given->as_f64())) {
            // Both ends are compared as doubles first, so only a value known to lie within the row
            // count is cast.
            n = given->as_f64() < 1 ? 1 : given->as_f64() >= static_cast<double>(source.rows.size())
                                              ? source.rows.size()
                                              : static_cast<std::uint64_t>(given->as_f64());
        }
    }
    Document copy = *tmpl;
    const fill::Maps maps = fill::identity_map(copy.spreads);
    // The image cache stays unset, as only one record is filled. The result of fill_row is dropped
    // too, so a preview reports no warnings or missing images.
    fill::FillContext ctx;
    ctx.record = static_cast<std::uint32_t>(n);
    ctx.options = &dm.options;
    ctx.maps = &maps;
    ctx.source_folder = source.path ? parent_dir(*source.path) : std::nullopt;
    ctx.document_folder = state->path ? parent_dir(state->path->string()) : std::nullopt;
    (void)fill::fill_row(copy, source.fields, source.rows[n - 1], ctx);
    // Has to come before state->doc is replaced, and only when no stash exists; otherwise a filled
    // record would be kept as the template.
    if (!state->preview_stash) state->preview_stash = state->doc;
    state->doc = base::Shared<Document>(std::move(copy));
    state->merge_preview = static_cast<std::uint32_t>(n);
    state->bump_revision();
    return Value(Object{{"record", n}});
}

// --- merge ----------------------------------------------------------------------------------

Result merge_cmd(Session& session, const Value& params) {
    constexpr std::string_view kName = "data.merge";
    auto fail = [&](std::string message) { return std::unexpected(bad(kName, std::move(message))); };
    if (params.is_object() && params.find("spread")) return fail("the spread parameter has been removed");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Holds on to the template for the whole merge: the fields, rows, page pointers and tile items
    // below may all point into it.
    const base::Shared<Document> tmpl = state->doc;

    // Declared out here because `fields`, `rows` and `table_warnings` point into it long after the
    // branch that loads it has ended.
    parse::Table inline_table;
    std::span<const DataField> fields;
    const Rows* rows = nullptr;
    const std::vector<std::string>* table_warnings = nullptr;
    std::optional<std::string> source_folder;
    // Stays empty for inline data and for a source without a path, and then the comparisons and
    // updates further down do nothing.
    std::optional<parse::SourceStatus> status;
    if (names_inline_source(params)) {
        auto loaded = load_inline(params);
        if (!loaded) return fail(loaded.error());
        inline_table = std::move(loaded->table);
        source_folder = std::move(loaded->folder);
        fields = inline_table.fields;
        rows = &inline_table.rows;
        table_warnings = &inline_table.warnings;
    } else {
        const auto& sources = tmpl->data_merge->sources;
        if (sources.empty()) return fail("select a data source or pass csv or rows");
        const DataSource& source = sources.front();
        if (source.path) {
            status = parse::status_of(*source.path, source.fingerprint);
            source_folder = parent_dir(*source.path);
        }
        fields = source.fields;
        rows = &source.rows;
        table_warnings = &source.warnings;
    }

    // The template's options are the starting point and the parameters apply to this merge alone;
    // the template keeps its own.
    MergeOptions options = tmpl->data_merge->options;
    if (auto applied = apply_options(options, params); !applied) return fail(applied.error());
    if (auto valid = validate(options); !valid) return fail(valid.error());
    auto picked = parse::select_records(rows->size(), options.records, options.one, options.range, options.limit);
    if (!picked) return fail(picked.error());

    const auto tmpl_pages = mg_pages(*tmpl);
    const bool multiple = options.per_page == "multiple";
    if (multiple && (tmpl->settings->facing_pages || tmpl_pages.size() != 1)) {
        return fail("multiple records on a page need one page with facing pages off");
    }

    // The tile and its layout, worked out before anything is built.
    parse::Tiling tiling;
    std::vector<const velmora_doc::item::Item*> tile_items;
    std::uint64_t pages_needed = 0;
    if (multiple) {
        const auto& first = *tmpl_pages.front();
        const double x0 = first.x, x1 = first.x + first.width;
        bool any = false;
        velmora_geom::Rect bounds{0, 0, 0, 0};
        for (const auto& spread : tmpl->spreads) {
            for (const auto& item : spread->items) {
                const auto b = item->bounds();
                // Keeps items that overlap the page. Touching is not enough: on a page from x 0 to
                // 600, an item starting at 600 is left out, while one from 590 to 700 is kept and
                // stretches the tile to 700.
                if (!(b.x0 < x1 && b.x1 > x0 && b.y0 < first.height && b.y1 > 0)) continue;
                tile_items.push_back(&*item);
                // The first item sets the bounds by itself. Joining it with the initial zero
                // rectangle would pull the tile to the origin: an item from 50 to 150 would give 0
                // to 150.
                bounds = any ? velmora_geom::Rect{std::min(bounds.x0, b.x0), std::min(bounds.y0, b.y0),
                                                  std::max(bounds.x1, b.x1), std::max(bounds.y1, b.y1)}
                             : b;
                any = true;
            }
        }
        parse::TileSpec spec;
        spec.left = bounds.x0;
        spec.top = bounds.y0;
        spec.right = bounds.x1;
        spec.bottom = bounds.y1;
        spec.page_width = first.width;
        spec.page_height = first.height;
        spec.insets = options.insets.values;
        spec.column_spacing = options.column_spacing;
        spec.row_spacing = options.row_spacing;
        spec.count = picked->size();
        spec.across_first = options.arrange != "columns";
        tiling = parse::tile(spec);
        pages_needed = tiling.pages;
    } else {
        // Same rule as in copy_records: 3 template pages and 40 records need 120 pages.
        const std::uint64_t t = std::max<std::size_t>(tmpl_pages.size(), 1);
        pages_needed = t * picked->size();
    }
    // Checked before the document is copied or a page added, so a merge that is too large costs
    // little and changes nothing.
    if (pages_needed > kMaxMergePages) {
        return fail(fmt::format("the merge would make {} pages; the limit is {}", pages_needed, kMaxMergePages));
    }

    std::vector<std::string> warnings;
    if (status == parse::SourceStatus::Missing) {
        warnings.emplace_back("The data file is missing. This merge used the cached rows.");
    } else if (status == parse::SourceStatus::Modified) {
        warnings.emplace_back("The data file changed since it was read. This merge used the cached rows.");
    }
    warnings.insert(warnings.end(), table_warnings->begin(), table_warnings->end());
    std::vector<fill::MissingImage> missing;

    // All building happens in this local copy, so any error return below leaves the session
    // without a new document.
    Document merged = *tmpl;
    MergeRun run;
    run.fields = fields;
    run.rows = rows;
    run.options = &options;
    run.source_folder = source_folder;
    run.document_folder = state->path ? parent_dir(state->path->string()) : std::nullopt;
    run.warnings = &warnings;
    run.missing = &missing;
    if (multiple) {
        if (tiling.one_per_page) warnings.emplace_back("Only one record fits on the page, so each record has its own page.");
        if (auto built = tile_records(merged, *tmpl, tiling, *picked, run, tile_items); !built) {
            return std::unexpected(built.error());
        }
    } else if (auto built = copy_records(merged, *tmpl, *picked, run); !built) {
        return std::unexpected(built.error());
    }

    if (status) {
        remember_source_status(session, *status);
        // The status belongs to the template's first source, which `merged` has as its first
        // source too. It is written only when it differs.
        if (!merged.data_merge->sources.empty() && merged.data_merge->sources.front().status != *status) {
            merged.data_merge.make_mut().sources.front().status = *status;
        }
    }
    // Has to wait until all records are filled, since fill_row is given no placeholder list apart
    // from the document itself. Afterwards the result no longer counts as a template with open
    // placeholders.
    if (!merged.data_merge->placeholders.empty()) merged.data_merge.make_mut().placeholders.clear();
    merged.title = fmt::format("{} merged", tmpl->title);
    // The totals are taken before `merged` is moved into the session at the end.
    const std::uint64_t page_total = mg_pages(merged).size();
    const std::uint64_t overset = overset_count(merged);
    Array warning_list;
    for (auto& w : warnings) warning_list.emplace_back(std::move(w));
    Value answer(Object{{"records", static_cast<std::uint64_t>(picked->size())},
                        {"pages", page_total},
                        {"missingImages", mg_missing_json(missing)},
                        {"oversetStories", overset},
                        {"warnings", std::move(warning_list)}});
    session.add_document(DocState(std::move(merged)));
    return answer;
}

}  // namespace velmora_engine::cmd::datamerge
