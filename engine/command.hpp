// A registry entry (CommandSpec) and a command's description for the interface
// and the control port (CommandInfo).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/json/fwd.hpp"
#include "engine/error.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd {

// An availability check: success, or a short reason ("no document open").
using Availability = std::expected<void, std::string>;
using Predicate = Availability (*)(const Session&);
using Result = std::expected<base::json::Value, EngineError>;
using Handler = Result (*)(Session&, const base::json::Value&);

// One registry entry. Every text is a constant that lives as long as the program.
struct CommandSpec {
    std::optional<std::string_view> shortcut;
    std::string_view name;
    std::string_view label;
    std::span<const std::string_view> menu;
    std::string_view params;
    Predicate enabled = nullptr;
    // Null while the subsystem that owns the command has not given it its
    // handler: the dispatcher then answers "`{name}` is not available yet".
    Handler run = nullptr;
    bool record = false;
    bool undo = false;
    // The command puts back a document the session held before (undo, redo):
    // it passed the checks of what may be drawn and saved when it was current,
    // so it is not checked again.
    bool restores = false;

    // The description of this entry for the current state of the session.
    [[nodiscard]] struct CommandInfo info(const Session& session) const;
};

struct CommandInfo {
    std::string id;
    std::string label;
    std::vector<std::string> menu;
    std::optional<std::string> shortcut;
    std::string params;
    bool enabled = false;
    std::optional<std::string> disabled_reason;
    friend bool operator==(const CommandInfo&, const CommandInfo&) = default;
};

// Written as text, the keys come in this order; "disabled_reason" only when disabled.
constexpr auto json_form(base::json::Tag<CommandInfo>) {
    using namespace base::json;
    return record<CommandInfo>("CommandInfo", field("id", &CommandInfo::id), field("label", &CommandInfo::label),
                               field("menu", &CommandInfo::menu), field("shortcut", &CommandInfo::shortcut),
                               field("params", &CommandInfo::params), field("enabled", &CommandInfo::enabled),
                               field("disabled_reason", &CommandInfo::disabled_reason).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(CommandInfo);

// The whole registry, in registry order.
using Registry = std::span<const CommandSpec>;

// The entry whose name equals `name` byte for byte, or null.
[[nodiscard]] const CommandSpec* find_in(Registry registry, std::string_view name);

}  // namespace velmora_engine::cmd
