/*
 * Defines, renames and deletes the numbered lists kept in a document's settings, where a list is
 * known by its name. Each command checks its parameters first, changes the document inside
 * `session.edit`, and then answers with all the definitions as they stand after the change. A
 * caller can therefore refresh its view from the answer of either command.
 */
#include <algorithm>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::lists {
namespace {

// Declared ahead because the command table below takes the addresses of both before they are
// defined.
Result list_define(Session& session, const base::json::Value& params);
Result list_delete(Session& session, const base::json::Value& params);

constexpr CommandSpec kListsSpecs[] = {
    {.name = "list.define",
     .label = "Define Lists…",
     .menu = menus::kMenuTypeBulletedAndNumberedLists,
     .params = "{name, continueAcrossStories?: true, rename?} — paragraphs join it with type.para {listType: numbers, listName}",
     .enabled = &cmd::has_doc,
     .run = &list_define,
     .record = true,
     .undo = true},
    {.name = "list.delete",
     .label = "Delete List",
     .params = "{name}",
     .enabled = &cmd::has_doc,
     .run = &list_delete,
     .record = true,
     .undo = true},
};

using velmora_doc::NumberedList;

// {"lists": [every definition in order]}.
Result lists_answer(const Document& doc, std::string_view command) {
    base::json::Array out;
    for (const NumberedList& list : doc.settings->lists) {
        // One definition that can't be written fails the whole answer, as an internal error under
        // the calling command's name.
        auto written = base::json::to_value(list);
        if (!written) return std::unexpected(EngineError::internal(std::string(command), written.error().text()));
        out.push_back(std::move(*written));
    }
    return base::json::Value(base::json::Object{{"lists", base::json::Value(std::move(out))}});
}

Result list_define(Session& session, const base::json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad("list.define", "missing name"));
    const std::optional<bool> continues = bool_param(params, "continueAcrossStories");
    const auto rename = str_param(params, "rename");
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        // Creates or updates by name. On an existing list only the parameters given are changed,
        // so a call with just a name leaves it as it was.
        auto& lists = doc.settings.make_mut().lists;
        auto found = std::find_if(lists.begin(), lists.end(), [&](const NumberedList& l) { return l.name == *name; });
        if (found != lists.end()) {
            if (continues) found->continue_across_stories = *continues;
            if (rename) found->name = std::string(*rename);
        } else {
            // A new list takes `rename` as its name when that is given: {name: "A", rename: "B"}
            // with no list "A" adds "B". Numbering runs on across stories unless the call says
            // otherwise.
            lists.push_back(NumberedList{std::string(rename.value_or(*name)), continues.value_or(true)});
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // The document is fetched again after the edit, so the answer shows the new state.
    return lists_answer(*session.active_doc()->doc, "list.define");
}

Result list_delete(Session& session, const base::json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad("list.delete", "missing name"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& lists = state->doc->settings->lists;
    // An unknown name is no error, and no change to undo.
    if (std::none_of(lists.begin(), lists.end(), [&](const NumberedList& l) { return l.name == *name; })) {
        return lists_answer(*state->doc, "list.delete");
    }
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        // Removes each definition of that name, not just the first.
        std::erase_if(doc.settings.make_mut().lists, [&](const NumberedList& l) { return l.name == *name; });
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return lists_answer(*session.active_doc()->doc, "list.delete");
}

}  // namespace

std::span<const CommandSpec> specs() { return kListsSpecs; }

}  // namespace velmora_engine::cmd::lists
