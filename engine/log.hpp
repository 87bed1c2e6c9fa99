// The engine's log lines. The application's logging facade installs itself as
// the sink; until then lines go to standard error.
#pragma once

#include <functional>
#include <string_view>

namespace velmora_engine::log {

enum class Level { Error, Warn, Info, Debug, Trace };

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

void set_sink(Sink sink);
void write(Level level, std::string_view target, std::string_view message);

}  // namespace velmora_engine::log
