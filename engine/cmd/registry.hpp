// The command registry: the lists of the 56 command modules, concatenated in
// a fixed order on first use and never changed afterwards.
#pragma once

#include <string_view>

#include "engine/command.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd {

// Every registered command, in registry order (built once, by the first caller).
Registry command_specs();
// The entry whose name equals `name` byte for byte, or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace velmora_engine::cmd

namespace velmora_engine {
// A session over the full registry.
Session new_session();
}  // namespace velmora_engine
