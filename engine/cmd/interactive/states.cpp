// Multi-state objects: a group whose members are its states, only the active
// one drawn. Made from a group or from several objects (grouped first),
// listed, switched, renamed and released back to a plain group.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::states {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Group;

constexpr std::string_view kNeedGroup = "select two or more objects (or a group)";

// Anything that isn't a group counts as 0 members, so the one test for fewer than two in
// states_create refuses plain items, empty groups and groups of one alike.
std::size_t states_member_count(const velmora_doc::item::Item& item) {
    const auto* group = std::get_if<Group>(&item.content);
    return group ? group->items.size() : 0;
}

// A single target must already be a group and is converted as it is; several are first grouped by
// the object.group command. Both ways end with a group id, and the edit below gives each member of
// that group a state.
Result states_create(Session& session, const Value& params) {
    constexpr std::string_view kName = "states.create";
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    ItemId group_id = 0;
    if (ids->size() == 1) {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        const auto* item = state->doc->item(ids->front());
        if (item == nullptr || states_member_count(*item) < 2) return std::unexpected(bad(kName, std::string(kNeedGroup)));
        group_id = ids->front();
    } else if (ids->size() > 1) {
        Array members;
        for (const ItemId id : *ids) members.emplace_back(std::uint64_t{id});
        auto grouped = session.execute("object.group", Value(Object{{"ids", Value(std::move(members))}}));
        if (!grouped) return std::unexpected(grouped.error());
        // The new group is known only from the command's answer. Without an unsigned `id` in it,
        // group_id stays 0 and the lookup in the edit below has to decide.
        if (const Value* id = grouped->find("id"); id && id->kind() == base::json::Kind::U64) group_id = id->as_u64();
    } else {
        return std::unexpected(bad(kName, std::string(kNeedGroup)));
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (doc.item(group_id) == nullptr) return std::unexpected(bad(kName, "no such group"));
        velmora_doc::item::Item& item = *doc.item_mut(group_id);
        // Old names are cleared first, so converting a multi-state object again starts afresh:
        // given names are lost and the first state is shown.
        item.states.clear();
        Array names;
        // States and members are matched by position, one name for each member. A group of three
        // gets "State 1" to "State 3", reached by the indexes 0 to 2.
        for (std::size_t n = 1; n <= states_member_count(item); ++n) {
            item.states.push_back(fmt::format("State {}", n));
            names.emplace_back(item.states.back());
        }
        item.active_state = 0;
        return Value(Object{{"id", Value(std::uint64_t{group_id})}, {"states", Value(std::move(names))}});
    });
}

// The object the other commands work on: `id`, else the first selected item.
std::expected<ItemId, EngineError> states_object(const Session& session, const Value& params) {
    // The id is passed on without a look at the document, so each caller must still handle an item
    // that doesn't exist.
    if (auto id = id_param(params, "id")) return *id;
    const DocState* state = session.active_doc();
    if (state && !state->selection.items.empty()) return state->selection.items.front();
    // Having no document and having nothing selected end in the same error. It is labelled
    // "states" because several commands share this function.
    return std::unexpected(bad("states", "select a multi-state object"));
}

Result states_list(Session& session, const Value& params) {
    auto id = states_object(session, params);
    if (!id) return std::unexpected(id.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto* item = state->doc->item(*id);
    if (item == nullptr) return std::unexpected(bad("states.list", "no such object"));
    Array names;
    // A plain object is no error here: it answers an empty list and active 0. The names come in
    // index order, so a position in the answer is the index that show and rename take.
    for (const std::string& name : item->states) names.emplace_back(name);
    const std::uint64_t active = item->states.empty() ? 0 : item->active_state;
    return Value(Object{{"states", Value(std::move(names))}, {"active", Value(active)}});
}

// The state is chosen by 0-based `index` or by `name`, and the index wins when both are given.
// Both ways lead to one position, which is checked once and then stored.
Result states_show(Session& session, const Value& params) {
    constexpr std::string_view kName = "states.show";
    auto id = states_object(session, params);
    if (!id) return std::unexpected(id.error());
    const auto index = id_param(params, "index");
    const auto name = str_param(params, "name");
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto* item = doc.item(*id);
        if (item == nullptr) return std::unexpected(bad(kName, "no such object"));
        if (item->states.empty()) return std::unexpected(bad(kName, "not a multi-state object"));
        std::uint64_t chosen = 0;
        if (index) {
            chosen = *index;
        } else if (name) {
            // The name must match exactly, including case. Renaming doesn't keep names unique, and
            // with equal ones the first is shown; the others can be reached by index only.
            const auto at = std::ranges::find(item->states, *name);
            if (at == item->states.end()) return std::unexpected(bad(kName, fmt::format("no state `{}`", *name)));
            chosen = static_cast<std::uint64_t>(at - item->states.begin());
        } else {
            return std::unexpected(bad(kName, "`index` or `name` required"));
        }
        // This matters for a given index, as a found name is always in range. With three states 2
        // is the last one taken and 3 is refused.
        if (chosen >= item->states.size()) return std::unexpected(bad(kName, fmt::format("no state {}", chosen)));
        doc.item_mut(*id)->active_state = chosen;
        return Value(Object{{"active", Value(chosen)}});
    });
}

Result states_rename(Session& session, const Value& params) {
    constexpr std::string_view kName = "states.rename";
    auto id = states_object(session, params);
    if (!id) return std::unexpected(id.error());
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad(kName, "`index` required"));
    const std::string name(str_param(params, "name").value_or(""));
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto* item = doc.item(*id);
        if (item == nullptr) return std::unexpected(bad(kName, "no such object"));
        // This also refuses objects without states: their list has size 0, so every index is out
        // of range. The check has to come before the write, since operator[] doesn't check.
        if (*index >= item->states.size()) return std::unexpected(bad(kName, fmt::format("no state {}", *index)));
        doc.item_mut(*id)->states[static_cast<std::size_t>(*index)] = name;
        return Value();
    });
}

// Only the state names and the active index are cleared. The group and its members stay as they
// are, so the objects remain grouped.
Result states_release(Session& session, const Value& params) {
    auto id = states_object(session, params);
    if (!id) return std::unexpected(id.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto* item = doc.item(*id);
        if (item == nullptr) return std::unexpected(bad("states.release", "no such object"));
        // An object that has no states already is left alone and still answers success, so
        // releasing twice does no harm and item_mut isn't called for nothing.
        if (item->states.empty() && item->active_state == 0) return Value();
        auto& target = *doc.item_mut(*id);
        target.states.clear();
        target.active_state = 0;
        return Value();
    });
}

// states.list only reads, so it sets neither `record` nor `undo`; the other four change the
// document and set both. All of them need a selection to be enabled, also when an id is passed.
constexpr CommandSpec kStatesSpecs[] = {
    {.name = "states.create",
     .label = "Convert Selection to Multi-State Object",
     .menu = menus::kMenuWindowInteractiveObjectStates,
     .params = "{ids? (default: the selection; one group's objects or several objects become states)} → {id, states}",
     .enabled = &cmd::has_selection,
     .run = &states_create,
     .record = true,
     .undo = true},
    {.name = "states.list",
     .label = "Object States",
     .params = "{id?} → {states, active}",
     .enabled = &cmd::has_selection,
     .run = &states_list},
    {.name = "states.show",
     .label = "Show State",
     .params = "{id?, index? | name?}",
     .enabled = &cmd::has_selection,
     .run = &states_show,
     .record = true,
     .undo = true},
    {.name = "states.rename",
     .label = "State Options",
     .params = "{id?, index, name}",
     .enabled = &cmd::has_selection,
     .run = &states_rename,
     .record = true,
     .undo = true},
    {.name = "states.release",
     .label = "Release State to Objects",
     .params = "{id?} — back to a plain group (every state shows)",
     .enabled = &cmd::has_selection,
     .run = &states_release,
     .record = true,
     .undo = true},
};

}  // namespace

// Hands out a view of the static table above, which is otherwise visible in this source file
// alone.
std::span<const CommandSpec> specs() { return kStatesSpecs; }

}  // namespace velmora_engine::cmd::states
