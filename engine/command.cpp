/*
 * Describes a registry entry for the session's current state and finds entries by name.
 */
#include "engine/command.hpp"

#include "base/json/record.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd {

BASE_JSON_DEFINE_CODEC(CommandInfo);

CommandInfo CommandSpec::info(const Session& session) const {
    // An entry without a check counts as available, since a default Availability holds success.
    Availability available = enabled ? enabled(session) : Availability{};
    CommandInfo out;
    out.id = name;
    out.label = label;
    out.menu.assign(menu.begin(), menu.end());
    if (shortcut) out.shortcut = std::string(*shortcut);
    out.params = params;
    out.enabled = available.has_value();
    if (!available) out.disabled_reason = std::move(available.error());
    return out;
}

// With duplicate names the first entry wins; the pointer lives as long as the registry's storage.
const CommandSpec* find_in(Registry registry, std::string_view name) {
    for (const CommandSpec& spec : registry) {
        if (spec.name.size() == name.size() && spec.name == name) return &spec;
    }
    return nullptr;
}

}  // namespace velmora_engine::cmd
