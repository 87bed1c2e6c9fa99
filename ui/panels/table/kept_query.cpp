#include "ui/panels/table/kept_query.hpp"

#include <imgui.h>

#include <cstdint>
#include <map>
#include <string>

#include "base/json/value.hpp"
#include "ui/app.hpp"
#include "ui/kit/context.hpp"

namespace velmora_ui::panels::bits {
namespace {

// What a kept answer was read from.
struct KeptQueryKey {
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    const void* snapshot = nullptr;
    velmora_engine::Selection selection;

    friend bool operator==(const KeptQueryKey&, const KeptQueryKey&) = default;
};

struct KeptQueryEntry {
    std::optional<KeptQueryKey> key;
    velmora_engine::cmd::Result answer;
};

using KeptQueries = std::map<std::string, KeptQueryEntry, std::less<>>;

}  // namespace

const velmora_engine::cmd::Result& kept_query(VelmoraApp& app, std::string_view name) {
    auto& kept = kit::context_value<KeptQueries>(ImGui::GetCurrentContext(), "kept_queries");
    auto found = kept.find(name);
    if (found == kept.end()) found = kept.emplace(std::string(name), KeptQueryEntry{}).first;
    KeptQueryEntry& entry = found->second;
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) {
        entry.key.reset();
        entry.answer = app.session.execute(name, base::json::Object{});
        return entry.answer;
    }
    KeptQueryKey key{state->serial, state->revision, &*state->doc, state->selection};
    if (entry.key != key) {
        entry.answer = app.session.execute(name, base::json::Object{});
        // The query itself may have changed the document's state (it should not);
        // then the answer is not kept.
        const velmora_engine::DocState* after = app.session.active_doc();
        if (after != nullptr && after->serial == key.serial && after->revision == key.revision &&
            &*after->doc == key.snapshot && after->selection == key.selection)
            entry.key = std::move(key);
        else
            entry.key.reset();
    }
    return entry.answer;
}

void forget_kept_queries() {
    if (auto* kept = kit::find_context_value<KeptQueries>(ImGui::GetCurrentContext(), "kept_queries")) kept->clear();
}

}  // namespace velmora_ui::panels::bits
