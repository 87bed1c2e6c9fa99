// The engine's log records go through the process's logging facade.
#pragma once

#include "base/log.hpp"

namespace velmora_engine::log {

using base::log::Level;
using base::log::write;

}  // namespace velmora_engine::log
