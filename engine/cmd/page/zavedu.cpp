// The page layout module: pages and spreads, parent spreads, numbering and
// sections, duplicated spreads and the Page tool's page (this file), layers
// (zavedu_layers.cpp), and page size, margins, columns and document setup
// (zavedu_geometry.cpp).
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "engine/cmd/layout.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::zavedu {
namespace {

// Registers the page, spread, parent, section and layer commands and implements those for pages,
// spreads, parents and sections. A typical handler checks its parameters first, then changes the
// document inside session.edit and returns a small JSON result. select_page and parents_edit
// instead change the view state directly and bump its revision, which matches their entries having
// no undo flag. Page numbers need care: some commands take them 1-based and others 0-based, while
// the document calls take 0-based indices. Parent names are turned into spread ids by parent_ref
// before an edit starts.
constexpr CommandSpec kZaveduSpecs[] = {
    {.shortcut = "Cmd+Shift+P",
     .name = "zavedu.pages.insert",
     .label = "Insert Pages…",
     .menu = menus::kMenuZaveduPages,
     .params = "{count?: 1, after?: page index (default: last), parent?: \"A\"|null}",
     .enabled = &cmd::has_doc,
     .run = &pages_insert,
     .record = true,
     .undo = true},
    {.name = "zavedu.rotateSpreadView",
     .label = "Rotate Spread",
     .params = "{spread?: index (0), angle: 90 (clockwise) | -90 | 180 | 0 (clear)} — turn one spread on screen (output is unaffected)",
     .enabled = &cmd::has_doc,
     .run = &rotate_spread_view,
     .record = true,
     .undo = true},
    {.name = "zavedu.pages.delete",
     .label = "Delete Pages",
     .menu = menus::kMenuZaveduPages,
     .params = "{pages: [index]}",
     .enabled = &cmd::has_doc,
     .run = &pages_delete,
     .record = true,
     .undo = true},
    {.name = "zavedu.pages.move",
     .label = "Move Pages…",
     .menu = menus::kMenuZaveduPages,
     .params = "{from, to}",
     .enabled = &cmd::has_doc,
     .run = &pages_move,
     .record = true,
     .undo = true},
    {.name = "zavedu.pages.duplicateSpread",
     .label = "Duplicate Spread",
     .menu = menus::kMenuZaveduPages,
     .params = "{spread, atEnd?: bool (Duplicate Spread at End of Document; the Pages panel's New Page button takes a dropped page there), to?: page index the copied pages move to, in the same undo step (the Pages panel's Alt-drag)} → {page: the copy's first page (0-based)} — the spread's pages (size, margins, columns, guides, liquid rule) and items",
     .enabled = &cmd::has_doc,
     .run = &duplicate_spread,
     .record = true,
     .undo = true},
    {.name = "zavedu.pages.applyParent",
     .label = "Apply Parent to Pages…",
     .menu = menus::kMenuZaveduPages,
     .params = "{pages: [index], parent: \"A\"|null}",
     .enabled = &cmd::has_doc,
     .run = &apply_parent,
     .record = true,
     .undo = true},
    {.name = "zavedu.parents.new",
     .label = "New Parent…",
     .menu = menus::kMenuZaveduPages,
     .params = "{prefix?, name?: \"Parent\"}",
     .enabled = &cmd::has_doc,
     .run = &parents_new,
     .record = true,
     .undo = true},
    {.name = "zavedu.parents.edit",
     .label = "Edit Parents",
     .params = "{on: bool} — show parent spreads on the canvas",
     .enabled = &cmd::has_doc,
     .run = &parents_edit,
     .record = true},
    {.name = "zavedu.marginsAndColumns",
     .label = "Margins and Columns…",
     .menu = menus::kMenuZavedu,
     .params = "{pages?: [index] (default all), parent?: index (edit that parent spread instead; `pages` then index its pages), margins?: number|{top,bottom,inside,outside}, columns?, gutter?, adjustZavedu?: bool (objects follow the margins)}",
     .enabled = &cmd::has_doc,
     .run = &margins_and_columns,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+P",
     .name = "zavedu.documentSetup",
     .label = "Document Setup…",
     .menu = menus::kMenuFile,
     .params = "{width?, height?, pages?: count, startPage?: n, facingPages?, binding?: leftToRight|rightToLeft, intent?: print|web|mobile, bleed?, slug?: n | [top, bottom, inside, outside], adjustZavedu?: bool (objects follow the new page size)} → the document setup",
     .enabled = &cmd::has_doc,
     .run = &document_setup,
     .record = true,
     .undo = true},
    {.name = "zavedu.pages.toSpread",
     .label = "Add Page to Spread",
     .menu = menus::kMenuZaveduPages,
     .params = "{page (1-based), spread (0-based)} — the page joins that spread (up to 10 pages; the spread stops shuffling)",
     .enabled = &cmd::has_doc,
     .run = &pages_to_spread,
     .record = true,
     .undo = true},
    {.name = "zavedu.spreadShuffle",
     .label = "Allow Selected Spread to Shuffle",
     .menu = menus::kMenuZaveduPages,
     .params = "{spread (0-based), allow: bool} — off keeps the spread's pages together when pages are added or removed",
     .enabled = &cmd::has_doc,
     .run = &spread_shuffle,
     .record = true,
     .undo = true},
    {.name = "zavedu.pageSize",
     .label = "Page Size",
     .params = "{pages: [1-based page numbers], width?, height?, preset?: \"A4\"|\"Letter\"|…, anchor?: 0–8 (reference point that stays put, row-major from the top-left; default 0)} — pages of their own size (Page tool); objects keep their place relative to the anchor, or follow the page's liquid rule",
     .enabled = &cmd::has_doc,
     .run = &page_size,
     .record = true,
     .undo = true},
    {.name = "zavedu.pageOptions",
     .label = "Page Options",
     .params = "{pages: [1-based], showParentOverlay?: bool} — Page tool options (Show Parent Page Overlay: the parent page's size drawn over the page)",
     .enabled = &cmd::has_doc,
     .run = &page_options,
     .record = true,
     .undo = true},
    {.name = "zavedu.selectPage",
     .label = "Select Page",
     .params = "{page: 1-based | null, ids?: [item ids] (objects selected with it: the Page tool on an object-based page)} — the page the Page tool selects (its handles, the Control panel)",
     .enabled = &cmd::has_doc,
     .run = &select_page,
     .record = true},
    {.name = "zavedu.section",
     .label = "Numbering & Section Options…",
     .menu = menus::kMenuZavedu,
     .params = "{page (1-based; starts a section there), startNumber?: n|null (continue), style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters, prefix?, includePrefix?, marker?, remove?: bool}",
     .enabled = &cmd::has_doc,
     .run = &section,
     .record = true,
     .undo = true},
    {.name = "layer.move",
     .label = "Move Layer",
     .params = "{id, to: index (0 = top/frontmost)}",
     .enabled = &cmd::has_doc,
     .run = &layer_move,
     .record = true,
     .undo = true},
    {.name = "layer.selectItems",
     .label = "Select All on Layer",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .run = &layer_select_items,
     .record = true},
    {.name = "layer.new",
     .label = "New Layer…",
     .params = "{name?}",
     .enabled = &cmd::has_doc,
     .run = &layer_new,
     .record = true,
     .undo = true},
    {.name = "layer.set",
     .label = "Layer Options…",
     .params = "{id, name?, visible?, locked?, printable?, color?: [r,g,b]}",
     .enabled = &cmd::has_doc,
     .run = &layer_set,
     .record = true,
     .undo = true},
    {.name = "layer.delete",
     .label = "Delete Layer",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .run = &layer_delete,
     .record = true,
     .undo = true},
    {.name = "layer.merge",
     .label = "Merge Layers",
     .params = "{ids: [layer ids], into?: layer id (default: the first)} — their objects move to `into`, the other layers are deleted",
     .enabled = &cmd::has_doc,
     .run = &layer_merge,
     .record = true,
     .undo = true},
    {.name = "layer.deleteUnused",
     .label = "Delete Unused Layers",
     .params = "{} — layers without objects (one layer always stays)",
     .enabled = &cmd::has_doc,
     .run = &layer_delete_unused,
     .record = true,
     .undo = true},
    {.name = "layer.others",
     .label = "Hide/Lock Others",
     .params = "{id, hide?: bool, lock?: bool, show?: true (Show All Layers), unlock?: true (Unlock All Layers)} — Hide Others / Lock Others act on every layer but `id`",
     .enabled = &cmd::has_doc,
     .run = &layer_others,
     .record = true,
     .undo = true},
    {.name = "layer.activate",
     .label = "Set Active Layer",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .run = &layer_activate,
     .record = true},
};

}  // namespace

namespace {

using base::json::Kind;
using base::json::Object;
using base::json::Value;
using velmora_doc::ids::SpreadId;

// The largest count of pages one insertion asks for.
constexpr std::uint64_t kMostPagesInserted = 9999;

// Parameters that are not a JSON object are treated like an object without the key, so callers
// need just one null test.
const Value* zavedu_member(const Value& params, std::string_view key) {
    const auto* object = params.if_object();
    return object ? object->find(key) : nullptr;
}

// A missing key and a value that is not an array both give an empty list, so callers can't tell
// either from an empty array.
std::vector<std::uint64_t> index_list(const Value& params, std::string_view key) {
    const Value* v = zavedu_member(params, key);
    return v && v->is_array() ? collect_ids(v->as_array()) : std::vector<std::uint64_t>{};
}

Result zavedu_doc_error(const velmora_doc::DocError& error) { return std::unexpected(EngineError::from(error)); }

// Keeps the selected items the document still holds, and a text selection
// only while its story exists.
void keep_existing(const Document& doc, Selection& sel) {
    // Ids are looked up in the document as it stands after the edit, so this must run once the
    // deletion is done.
    std::erase_if(sel.items, [&](ItemId id) { return doc.item(id) == nullptr; });
    if (sel.key && !doc.item(*sel.key)) sel.key.reset();
    if (sel.text && !doc.story(sel.text->story)) sel.text.reset();
}

}  // namespace

// The result has three states. An empty outer optional means the caller named no parent and may
// apply its own default; a filled outer with an empty inner means no parent at all; a filled inner
// is the id of the parent spread.
ParentChoice parent_ref(const velmora_doc::SpreadList& parents, const Value* value) {
    if (!value) return std::nullopt;
    if (value->is_null()) return std::optional<SpreadId>{};
    const auto* text = value->if_string();
    if (!text) return std::nullopt;
    // When the document has no parents, any string means no parent.
    if (*text == "[None]" || parents.empty()) return std::optional<SpreadId>{};
    for (const auto& spread : parents) {
        if (!spread->parent) continue;
        const auto& info = *spread->parent;
        // A parent with prefix A and name Parent matches both "A" and "A-Parent"; the first match
        // in list order wins.
        if (*text == info.prefix || *text == fmt::format("{}-{}", info.prefix, info.name)) {
            return std::optional<SpreadId>{spread->id};
        }
    }
    // A string that matches nothing counts as no parent rather than as an absent parameter, so the
    // caller's default does not apply.
    return std::optional<SpreadId>{};
}

// Gives the 0-based page index across the whole document, or nullopt for an unknown item, one on a
// parent spread, or one whose centre is over no page.
std::optional<std::uint64_t> page_of_item(const Document& doc, ItemId id) {
    const auto loc = doc.find(id);
    if (!loc || loc->spread.is_parent()) return std::nullopt;
    // An item nested inside another is placed by its outermost container, so all the contents of a
    // group report the same page.
    const auto top = doc.top_level_of(id);
    const std::size_t si = loc->spread.position();
    const auto& spread = *doc.spreads[si];
    const auto* item = top ? doc.item(*top) : nullptr;
    if (!item) return std::nullopt;
    const auto at = spread.page_at_x(velmora_doc::page::centre_x(*item));
    if (!at) return std::nullopt;
    // Pages of the earlier spreads come first: with spreads of 1, 2 and 2 pages, the second page
    // of the third spread is 1 + 2 + 1 = 4.
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < si; ++i) before += doc.spreads[i]->pages.size();
    return before + *at;
}

Result pages_insert(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.pages.insert";
    // Without this check a negative, fractional or text value would not be reported to the caller.
    // Null is accepted and means the default.
    for (const std::string_view key : {"count", "after"}) {
        const Value* given = zavedu_member(params, key);
        if (given && !given->is_null() && given->kind() != base::json::Kind::U64) {
            return std::unexpected(bad(kName, fmt::format("`{}` must be a non-negative integer", key)));
        }
    }
    std::uint64_t count = id_param(params, "count").value_or(0);
    // A count of 0 is treated like a missing one and inserts a single page.
    if (count == 0) count = 1;
    // Larger requests are cut to the limit without an error; the returned `pages` shows the count
    // really asked of the document.
    count = std::min(count, kMostPagesInserted);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::size_t pages = state->doc->page_count();
    // The default is the index of the last page. The test for zero pages keeps the unsigned
    // subtraction from wrapping round.
    const std::uint64_t after = id_param(params, "after").value_or(pages == 0 ? 0 : pages - 1);
    const auto& parents = state->doc->parents;
    ParentChoice chosen = parent_ref(parents, zavedu_member(params, "parent"));
    // An absent parent means the first one in the document, while an explicit null or "[None]"
    // gives pages without a parent. The id is copied out here, so the edit does not depend on the
    // list read before it.
    const std::optional<SpreadId> parent =
        chosen ? *chosen : (parents.empty() ? std::nullopt : std::optional<SpreadId>(parents[0]->id));
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto made = doc.insert_pages(after, count, parent); !made) return zavedu_doc_error(made.error());
        return Value(Object{{"pages", Value(count)}, {"total", Value(std::uint64_t{doc.page_count()})}});
    });
}

Result pages_delete(Session& session, const Value& params) {
    const auto pages = index_list(params, "pages");
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        if (auto done = doc.delete_pages(pages); !done) return zavedu_doc_error(done.error());
        // Deleting pages can take items and stories with them, so the selection is reduced to what
        // is left.
        keep_existing(doc, sel);
        return Value();
    });
}

// Both indices are required and go to move_page unchanged, without the 1-based conversion some
// other commands make.
Result pages_move(Session& session, const Value& params) {
    const auto from = id_param(params, "from");
    if (!from) return std::unexpected(bad("zavedu.pages.move", "missing from"));
    const auto to = id_param(params, "to");
    if (!to) return std::unexpected(bad("zavedu.pages.move", "missing to"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto done = doc.move_page(*from, *to); !done) return zavedu_doc_error(done.error());
        return Value();
    });
}

Result pages_to_spread(Session& session, const Value& params) {
    const auto page = id_param(params, "page");
    // Page numbers start at 1 here, so 0 is refused before the subtraction below could wrap to a
    // huge index.
    if (!page || *page == 0) return std::unexpected(bad("zavedu.pages.toSpread", "missing page"));
    const auto spread = id_param(params, "spread");
    if (!spread) return std::unexpected(bad("zavedu.pages.toSpread", "missing spread"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Only the page is converted: page 3 with spread 1 calls page_to_spread(2, 1).
        if (auto done = doc.page_to_spread(*page - 1, *spread); !done) return zavedu_doc_error(done.error());
        return Value(Object{{"spreads", Value(std::uint64_t{doc.spreads.size()})}});
    });
}

// Missing parameters mean the first spread and allow = true.
Result spread_shuffle(Session& session, const Value& params) {
    const std::uint64_t spread = id_param(params, "spread").value_or(0);
    const bool allow = bool_param(params, "allow").value_or(true);
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (spread >= doc.spreads.size()) return std::unexpected(bad("zavedu.spreadShuffle", "no such spread"));
        doc.spreads.mut(spread).make_mut().allow_shuffle = allow;
        // Pages are laid out again only when shuffling is turned on; turning it off just sets the
        // flag and leaves the pages where they are.
        if (allow) doc.repaginate();
        return Value();
    });
}

// The rotation is kept as quarter turns, 0 to 3, on the first page of the spread. Angles add to
// the current rotation, except 0, which clears it.
Result rotate_spread_view(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.rotateSpreadView";
    const std::uint64_t spread = id_param(params, "spread").value_or(0);
    std::int64_t angle = 90;
    if (const Value* given = zavedu_member(params, "angle")) {
        // Signed and unsigned JSON integers are both accepted. An unsigned value above the int64
        // maximum is refused, as the cast below could not represent it.
        const bool fits = given->kind() == Kind::I64 ||
                          (given->kind() == Kind::U64 &&
                           given->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        if (fits) angle = given->kind() == Kind::I64 ? given->as_i64() : static_cast<std::int64_t>(given->as_u64());
        // Testing `fits` first matters: for an unreadable value, `angle` still holds the default
        // 90 and would pass the multiple test. An explicit null is refused here as well.
        if (!fits || angle % 90 != 0) {
            return std::unexpected(bad(kName, "angle must be an integer multiple of 90 degrees"));
        }
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (spread >= doc.spreads.size()) return std::unexpected(bad(kName, "no such spread"));
        if (doc.spreads[spread]->pages.empty()) return std::unexpected(bad(kName, "empty spread"));
        // The empty test above has to come first, since front() on an empty page list is
        // undefined.
        auto& first = doc.spreads.mut(spread).make_mut().pages.front();
        if (angle == 0) {
            first.view_rotation = 0;
        } else {
            // The remainder of a negative number is negative in C++, so 4 is added before the
            // second modulo: -90 gives -1, then 3. From a stored rotation of 1, that makes (1 + 3)
            // % 4 = 0. An angle of 360 gives 0 turns and changes nothing.
            const std::int64_t turns = ((angle / 90) % 4 + 4) % 4;
            first.view_rotation = static_cast<std::uint8_t>((first.view_rotation + turns) % 4);
        }
        return Value(Object{{"rotation", Value(std::uint64_t{first.view_rotation} * 90)}});
    });
}

// Takes a 1-based page and stores it 0-based in the selection. A null or missing page clears just
// the page and keeps the selected items.
Result select_page(Session& session, const Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::size_t pages = state->doc->page_count();
    std::optional<std::uint64_t> page;
    if (const Value* given = zavedu_member(params, "page"); given && !given->is_null()) {
        // The zero test guards the later `*page - 1`; in a document without pages, every number is
        // refused.
        if (given->kind() != Kind::U64 || given->as_u64() == 0 || given->as_u64() > pages) {
            return std::unexpected(bad("zavedu.selectPage", fmt::format("`page`: 1\u2013{}", pages)));
        }
        page = given->as_u64();
    }
    if (page) {
        // Selecting a page starts from an empty selection, so earlier items and any text selection
        // are dropped.
        Selection sel;
        for (ItemId id : index_list(params, "ids")) {
            // Ids the document does not hold are skipped without an error.
            if (state->doc->item(id)) sel.items.push_back(id);
        }
        sel.page = *page - 1;
        state->selection = std::move(sel);
    } else {
        state->selection.page.reset();
    }
    // This path does not go through session.edit, so the revision is raised by hand.
    state->bump_revision();
    return Value(Object{{"page", page ? Value(*page) : Value()}});
}

Result apply_parent(Session& session, const Value& params) {
    const auto pages = index_list(params, "pages");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const ParentChoice chosen = parent_ref(state->doc->parents, zavedu_member(params, "parent"));
    // Unlike pages_insert, a missing parent is not replaced by the first one: the pages end up
    // with no parent.
    const std::optional<SpreadId> parent = chosen ? *chosen : std::nullopt;
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto done = doc.apply_parent(pages, parent); !done) return zavedu_doc_error(done.error());
        return Value();
    });
}

Result parents_new(Session& session, const Value& params) {
    const std::string name{str_param(params, "name").value_or("Parent")};
    const auto given_prefix = str_param(params, "prefix");
    return session.edit([&](Document& doc, Selection&) -> Result {
        // A given prefix is used as it stands; the document is asked for the next one only when
        // none was given.
        const std::string prefix = given_prefix ? std::string(*given_prefix) : doc.next_parent_prefix();
        // These values apply only if no spread has a page to copy from.
        auto margins = velmora_doc::page::Margins::all(36.0);
        std::uint32_t columns = 1;
        double gutter = 12.0;
        // The new parent takes its margins and columns from the first page of the first spread
        // that has pages, so it matches the start of the document.
        for (const auto& spread : doc.spreads) {
            if (spread->pages.empty()) continue;
            const auto& first = spread->pages.front();
            margins = first.margins;
            columns = first.columns.count;
            gutter = first.columns.gutter;
            break;
        }
        const SpreadId id = doc.add_parent(prefix, name, columns, gutter, margins);
        return Value(Object{{"id", Value(std::uint64_t{id})}, {"prefix", Value(prefix)}});
    });
}

Result parents_edit(Session& session, const Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Without `on` the command works as a toggle.
    state->show_parents = bool_param(params, "on").value_or(!state->show_parents);
    // The selection is dropped because the canvas switches between document spreads and parent
    // spreads.
    state->selection = Selection{};
    state->bump_revision();
    return Value();
}

// Edits the section that starts on the given page, or starts one there. Options left out keep the
// values of an existing section, or the defaults of a new one.
Result section(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.section";
    const auto page = id_param(params, "page");
    if (!page) return std::unexpected(bad(kName, "missing page"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (*page == 0 || *page > state->doc->page_count()) {
        return std::unexpected(bad(kName, fmt::format("no page {}", *page)));
    }
    const std::uint64_t index = *page - 1;

    // The parameters that may fail are read before the edit.
    std::optional<std::optional<std::uint32_t>> start_number;
    if (const Value* given = zavedu_member(params, "startNumber")) {
        if (given->kind() == Kind::U64) {
            // A number past the 32-bit range would silently wrap: refused.
            if (given->as_u64() > std::numeric_limits<std::uint32_t>::max()) {
                return std::unexpected(bad(kName, "`startNumber` must be at most 4294967295"));
            }
            // A start number of 0 is raised to 1.
            start_number = std::optional<std::uint32_t>(std::max<std::uint32_t>(1, static_cast<std::uint32_t>(given->as_u64())));
        } else {
            // Null takes this branch, as does any value that is not an unsigned integer, such as a
            // negative number or text.
            start_number = std::optional<std::uint32_t>{};
        }
    }
    std::optional<velmora_doc::attrs::NumberStyle> style;
    if (const Value* given = zavedu_member(params, "style")) {
        auto read = base::json::read<velmora_doc::attrs::NumberStyle>(*given);
        if (!read) return std::unexpected(bad(kName, std::string(read.error().text())));
        style = *read;
    }
    const auto prefix = str_param(params, "prefix");
    const auto marker = str_param(params, "marker");
    const auto include_prefix = bool_param(params, "includePrefix");
    const bool remove = true_param(params, "remove");

    return session.edit([&](Document& doc, Selection&) -> Result {
        auto& sections = doc.sections.make_mut();
        auto starts_here = [&](const velmora_doc::page::Section& s) { return s.start == index; };
        // The section at page index 0 is not erased: there `remove` has no effect and the call
        // goes on to apply the other options.
        if (remove && index != 0) {
            std::erase_if(sections, starts_here);
            doc.repaginate();
            return Value();
        }
        velmora_doc::page::Section made;
        // The existing section is copied before it is erased below, which is what carries its
        // unmentioned options over.
        if (auto found = std::ranges::find_if(sections, starts_here); found != sections.end()) made = *found;
        made.start = index;
        if (start_number) made.start_number = *start_number;
        if (style) made.style = *style;
        if (prefix) made.prefix = std::string(*prefix);
        if (marker) made.marker = std::string(*marker);
        if (include_prefix) made.include_prefix = *include_prefix;
        // Erasing first leaves one section per start page when the edited one is added back.
        std::erase_if(sections, starts_here);
        sections.push_back(std::move(made));
        // The new entry was added at the end, so the list is put back in order of start page
        // before the pages are laid out again.
        std::ranges::stable_sort(sections, {}, &velmora_doc::page::Section::start);
        doc.repaginate();
        base::json::Array names;
        const std::size_t total = doc.page_count();
        // The names are read after repaginating, so they reflect the new numbering; entry i
        // belongs to the page with 0-based index i.
        for (std::size_t i = 0; i < total; ++i) names.push_back(Value(doc.page_name(i)));
        return Value(Object{{"names", Value(std::move(names))}});
    });
}

// Inserts as many blank pages as the spread has, copies the page settings and then the items onto
// them, and last moves the pages to `to` if it was given, all in one edit.
Result duplicate_spread(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.pages.duplicateSpread";
    const std::uint64_t spread = id_param(params, "spread").value_or(0);
    const bool at_end = true_param(params, "atEnd");
    const auto to = id_param(params, "to");
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (spread >= doc.spreads.size()) return std::unexpected(bad(kName, "no such spread"));
        // The handle is copied rather than held as a reference into doc.spreads, since inserting
        // pages changes that list while the source is still being read.
        const base::Shared<velmora_doc::page::Spread> source = doc.spreads[spread];
        const std::size_t n = source->pages.size();
        const std::uint64_t total = doc.page_count();
        // `to` may equal the page count before insertion: the last of n copies then lands on total
        // + n - 1, the last index once the copies exist.
        if (to && *to > total) return std::unexpected(bad(kName, "no such page"));
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < spread; ++i) before += doc.spreads[i]->pages.size();
        // The copies go right behind the source unless atEnd is set. With spreads of 1, 2 and 2
        // pages, copying spread 1 gives before = 1, n = 2 and p = 3.
        const std::uint64_t p = at_end ? total : before + n;
        const std::optional<SpreadId> parent = n > 0 ? source->pages.front().parent : std::nullopt;
        // insert_pages takes the page to insert behind, so the target index p becomes p - 1; p = 0
        // has no page before it and passes none.
        const std::optional<std::uint64_t> after = p == 0 ? std::nullopt : std::optional<std::uint64_t>(p - 1);
        if (auto made = doc.insert_pages(after, n, parent); !made) return zavedu_doc_error(made.error());

        for (std::size_t k = 0; k < n; ++k) {
            // Each new page is looked up on its own, without assuming that all of them landed in
            // one spread.
            const auto at = doc.locate_page(p + k);
            if (!at) continue;
            auto& target = doc.spreads.mut(at->first).make_mut();
            auto& copy = target.pages[at->second];
            const auto& from = source->pages[k];
            // The shift is how far the copy lies from the source page's x, and it has to be read
            // before the widths change and the spread is arranged again.
            const double shift = copy.x - from.x;
            copy.width = from.width;
            copy.height = from.height;
            copy.margins = from.margins;
            copy.columns = from.columns;
            copy.liquid = from.liquid;
            copy.guides = from.guides;
            for (auto& guide : copy.guides) {
                // Only vertical guides have a position along x; horizontal ones keep theirs.
                if (guide.orientation == velmora_doc::page::Orientation::Vertical) guide.position += shift;
            }
            // Arranging inside the loop means the next page's shift is taken from a spread that
            // already has this page's new width.
            target.arrange_pages();
        }

        // Taken after the insertion, so the items are read from a fixed document while their
        // copies are added to doc.
        const Document snapshot = doc;
        std::vector<ItemId> ids;
        ids.reserve(source->items.size());
        for (const auto& item : source->items) ids.push_back(item->id);
        if (!ids.empty()) {
            const auto home = doc.locate_page(p);
            if (!home) return std::unexpected(bad(kName, "insert failed"));
            // All the items go in one call to the spread that holds the first copied page. The
            // zero offset keeps their coordinates within the spread.
            auto copied = object::duplicate_from(doc, snapshot, ids, velmora_doc::edit::SpreadRef::doc(home->first),
                                                 velmora_geom::Point{0.0, 0.0});
            if (!copied) return std::unexpected(copied.error());
        }
        if (!to) return Value(Object{{"page", Value(p)}});
        if (p < *to) {
            // Moving forward starts with the last copy, so the ones still waiting keep their
            // indices. With p = 2, n = 2 and to = 5 the calls are move_page(3, 6), then
            // move_page(2, 5). Counting i down to 1 avoids an unsigned counter passing below zero.
            for (std::size_t i = n; i >= 1; --i) {
                if (auto moved = doc.move_page(p - 1 + i, *to + i - 1); !moved) return zavedu_doc_error(moved.error());
            }
        } else {
            // Moving back starts with the first copy: taking page p out and putting it in further
            // forward leaves page p + 1 at its index. With p = 5, n = 2 and to = 1 the calls are
            // move_page(5, 1), then move_page(6, 2).
            for (std::size_t i = 0; i < n; ++i) {
                if (auto moved = doc.move_page(p + i, *to + i); !moved) return zavedu_doc_error(moved.error());
            }
        }
        return Value(Object{{"page", Value(*to)}});
    });
}

std::span<const CommandSpec> specs() { return kZaveduSpecs; }

}  // namespace velmora_engine::cmd::zavedu
