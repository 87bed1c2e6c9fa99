// Parent-item overrides: a page's editable copies of its parent page's
// items, removing them so the parent items show again, and detaching them.
#include <fmt/format.h>

#include <algorithm>

#include "engine/cmd/layout.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::overrides {
namespace {

// Registers and runs three commands that manage one page's links to its parent page. Each command
// resolves its page through page_param before it opens session.edit, then changes the document
// inside that edit. Two records work together: a copy's `overrides` names the parent item it
// stands for, and the page's `overridden` list names the parent items already replaced there.
// Overriding writes both, removal deletes the copies and empties the list, and detaching clears
// just the copies' links.
constexpr CommandSpec kOverridesSpecs[] = {
    {.shortcut = "Cmd+Alt+Shift+L",
     .name = "zavedu.overrideParentItems",
     .label = "Override All Parent Page Items",
     .menu = menus::kMenuZaveduPages,
     .params = "{page (0-based), ids?: parent items (default: all on the page's parent page)} → {ids} the page's editable copies",
     .enabled = &cmd::has_doc,
     .run = &override_parent_items,
     .record = true,
     .undo = true},
    {.name = "zavedu.removeOverrides",
     .label = "Remove All Local Overrides",
     .menu = menus::kMenuZaveduPages,
     .params = "{page (0-based)} — deletes the page's overridden copies; the parent items show again",
     .enabled = &cmd::has_doc,
     .run = &remove_overrides,
     .record = true,
     .undo = true},
    {.name = "zavedu.detachAll",
     .label = "Detach All Objects from Parent",
     .menu = menus::kMenuZaveduPages,
     .params = "{page (0-based)} — the page's overridden copies become ordinary items",
     .enabled = &cmd::has_doc,
     .run = &detach_all,
     .record = true,
     .undo = true},
};

}  // namespace

namespace {

using base::json::Kind;
using base::json::Object;
using base::json::Value;

// A page's parent page items: their ids in stacking order and how far the
// document page lies right of the parent page.
struct ParentItems {
    std::vector<ItemId> ids;
    double dx = 0;
};

// Gives nullopt when the page has no parent page or does not exist. `served` holds the parent's
// position in doc.parents, then the page's position inside that parent spread.
std::optional<ParentItems> parent_items(const Document& doc, std::uint64_t page) {
    const auto served = doc.parent_page_for(page);
    const auto* own = doc.page_at(page);
    if (!served || !own) return std::nullopt;
    const auto& parent = *doc.parents[served->first];
    ParentItems out;
    // A page at x 600 served by a parent page at x 0 gives dx 600, the shift that puts a copy
    // where the parent item shows on the page.
    out.dx = own->x - parent.pages[served->second].x;
    for (const auto& item : parent.items) {
        // With several parent pages, an item belongs to the one under its centre; with a single
        // page all items count, even those whose centre lies off it.
        if (parent.pages.size() == 1 || parent.page_at_x(velmora_doc::page::centre_x(*item)) == served->second) {
            out.ids.push_back(item->id);
        }
    }
    return out;
}

// The page's overridden copies: the top-level items of its spread that
// override a parent item and stand on the page, in stacking order.
std::vector<ItemId> overriding(const Document& doc, std::uint64_t page) {
    std::vector<ItemId> out;
    const auto at = doc.locate_page(page);
    if (!at) return out;
    const auto& spread = *doc.spreads[at->first];
    for (const auto& item : spread.items) {
        // Position decides here: a copy counts for the page its centre is over now, not for the
        // page it was made on.
        if (item->overrides && spread.page_at_x(velmora_doc::page::centre_x(*item)) == at->second) {
            out.push_back(item->id);
        }
    }
    return out;
}

// The page a command works on: "page", else the page of the first selected
// item, else page 0; one past the last page fails.
std::expected<std::uint64_t, EngineError> page_param(const Session& session, const Value& params,
                                                     std::string_view command) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::uint64_t page = 0;
    if (auto given = id_param(params, "page")) {
        page = *given;
    } else if (!state->selection.items.empty()) {
        // An item that page_of_item can't place, such as one on a parent spread, falls back to
        // page 0.
        page = zavedu::page_of_item(*state->doc, state->selection.items.front()).value_or(0);
    }
    // This also refuses the default page 0 when the document has no pages.
    if (page >= state->doc->page_count()) return std::unexpected(bad(command, fmt::format("no page {}", page)));
    return page;
}

}  // namespace

Result override_parent_items(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.overrideParentItems";
    const auto page = page_param(session, params, kName);
    if (!page) return std::unexpected(page.error());
    std::optional<std::vector<ItemId>> wanted;
    if (const auto* object = params.if_object()) {
        // A missing or non-array `ids` leaves `wanted` unset, which selects all the parent items;
        // an empty array selects none.
        if (const Value* ids = object->find("ids"); ids && ids->is_array()) wanted = collect_ids(ids->as_array());
    }
    // page_param has already failed if there is no active document, so the pointer can be
    // dereferenced here.
    const Document& now = *session.active_doc()->doc;
    const auto items = parent_items(now, *page);
    if (!items) return std::unexpected(bad(kName, "the page has no parent"));
    const auto* own = now.page_at(*page);
    if (!own) return std::unexpected(bad(kName, "no such page"));
    std::vector<ItemId> candidates;
    for (ItemId id : items->ids) {
        if (wanted && std::ranges::find(*wanted, id) == wanted->end()) continue;
        // Items already on the page's list are skipped, so running the command twice makes no
        // second copy.
        if (std::ranges::find(own->overridden, id) != own->overridden.end()) continue;
        candidates.push_back(id);
    }
    // Nothing to copy changes nothing, the selection included.
    if (candidates.empty()) return Value(Object{{"ids", Value(base::json::Array{})}});
    const double dx = items->dx;
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto at = doc.locate_page(*page);
        if (!at) return std::unexpected(bad(kName, "no such page"));
        // The copies are read from this snapshot, which stays unchanged while doc gains items.
        const Document snapshot = doc;
        std::vector<ItemId> copies;
        // One item per call ties each result to its source id, which the `overrides` link needs.
        for (ItemId id : candidates) {
            const ItemId one[] = {id};
            auto made = object::duplicate_from(doc, snapshot, one, velmora_doc::edit::SpreadRef::doc(at->first),
                                               velmora_geom::Point{dx, 0.0});
            if (!made) return std::unexpected(made.error());
            if (made->empty()) continue;
            if (auto* copy = doc.item_mut(made->front())) copy->overrides = id;
            copies.push_back(made->front());
        }
        auto& overridden = doc.spreads.mut(at->first).make_mut().pages[at->second].overridden;
        // Later runs test against this list, so it must be extended in the same edit that makes
        // the copies.
        overridden.insert(overridden.end(), candidates.begin(), candidates.end());
        sel = Selection{};
        sel.items = copies;
        base::json::Array ids;
        for (ItemId id : copies) ids.push_back(Value(std::uint64_t{id}));
        return Value(Object{{"ids", Value(std::move(ids))}});
    });
}

Result remove_overrides(Session& session, const Value& params) {
    const auto page = page_param(session, params, "zavedu.removeOverrides");
    if (!page) return std::unexpected(page.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto copies = overriding(doc, *page);
        for (ItemId id : copies) {
            if (auto removed = doc.remove_item(id); !removed) return std::unexpected(EngineError::from(removed.error()));
        }
        // The list is emptied even when no copies were found, for example after detach_all, so the
        // parent items show again beside the detached ones.
        if (const auto at = doc.locate_page(*page)) doc.spreads.mut(at->first).make_mut().pages[at->second].overridden.clear();
        // Deleted ids must not stay selected; the rest of the selection is kept.
        std::erase_if(sel.items, [&](ItemId id) { return std::ranges::find(copies, id) != copies.end(); });
        return Value(Object{{"removed", Value(std::uint64_t{copies.size()})}});
    });
}

Result detach_all(Session& session, const Value& params) {
    const auto page = page_param(session, params, "zavedu.detachAll");
    if (!page) return std::unexpected(page.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto copies = overriding(doc, *page);
        for (ItemId id : copies) {
            // Only the link goes. The page's `overridden` list is left alone, so the parent item
            // does not reappear under the detached one.
            if (auto* item = doc.item_mut(id)) item->overrides.reset();
        }
        return Value(Object{{"detached", Value(std::uint64_t{copies.size()})}});
    });
}

std::span<const CommandSpec> specs() { return kOverridesSpecs; }

}  // namespace velmora_engine::cmd::overrides
