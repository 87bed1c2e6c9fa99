// The process's one logger (base/log/app_logger.hpp) and its installation.
#pragma once

#include <string_view>

#include "base/log/app_logger.hpp"
#include "base/log/filter.hpp"

namespace velmora::logging {

using AppLogger = base::log::AppLogger;
using Filter = base::log::Filter;
using Sink = base::log::Sink;

// The filter variable: comma-separated directives such as "warn,velmora*=info".
inline constexpr std::string_view kFilterVariable = "VELMORA_LOG";

// Builds the logger from the filter variable and makes it the facade's
// logger; the logger when this call installed it, null when the facade had
// one already.
AppLogger* install();

}  // namespace velmora::logging
