/*
 * Updates links, but first asks when an update concerns a story that was edited here and whose
 * file has changed too. `update_links` gathers the names of such entries from "links.list"; if it
 * finds one, it opens the "updateLink" dialog with the names and the original parameters and runs
 * nothing itself. Otherwise it goes straight to `run_update_links`, which runs "links.update" and
 * puts the first warning in the status line.
 */
#include "ui/panels/properties/properties.hpp"

#include "engine/session.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/confirm.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// Whether a links-list entry is one the update in question concerns.
bool link_concerned(const Value& entry, const Value& params) {
    const Value* story = entry.find("story");
    const bool is_story = story != nullptr && (story->kind() == base::json::Kind::U64);
    // The kind was checked above, so `as_u64` is read only from an entry that really holds a story
    // number.
    if (const auto wanted = control::params::count(params, "story")) return is_story && story->as_u64() == *wanted;
    // An update aimed at an asset never concerns a story entry. With neither key in `params`,
    // every entry is concerned.
    if (params.is_object() && params.find("asset") != nullptr) return !is_story;
    return true;
}

}  // namespace

// If the list can't be had, `files` stays empty and the update runs without a question.
void update_links(PanelsApp& app, const Value& params) {
    auto listed = app.session.execute("links.list", Object{});
    std::string files;
    if (listed && listed->is_array()) {
        for (const Value& entry : listed->as_array()) {
            if (!link_concerned(entry, params)) continue;
            const Value* edited = entry.find("edited");
            const Value* status = entry.find("status");
            const Value* name = entry.find("name");
            // An entry must be both edited and "modified" to be named; a missing or mistyped field
            // rules it out.
            if (edited == nullptr || !edited->is_bool() || !edited->as_bool()) continue;
            if (status == nullptr || !status->is_string() || status->as_string() != "modified") continue;
            if (name == nullptr || !name->is_string()) continue;
            if (!files.empty()) files += ", ";
            files += name->as_string();
        }
    }
    if (!files.empty()) {
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("updateLink", Object{{"target", params}, {"files", files}}));
        return;
    }
    (void)run_update_links(app, params);
}

// An error goes back to the caller untouched and leaves the status line alone. On success the
// whole result is returned, so warnings after the first can still be read there.
std::expected<Value, std::string> run_update_links(PanelsApp& app, const Value& params) {
    auto result = app.run("links.update", params);
    if (!result) return result;
    if (const Value* warnings = result->find("warnings"); warnings != nullptr && warnings->is_array()) {
        const Array& list = warnings->as_array();
        if (!list.empty() && list.front().is_string()) app.ui.status = list.front().as_string();
    }
    return result;
}

}  // namespace velmora_ui::panels::properties
