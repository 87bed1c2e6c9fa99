#include "fonts/log.hpp"

#include <atomic>

#include "base/log.hpp"

namespace velmora_fonts {

namespace {

void log_to_facade(LogLevel level, std::string_view target, std::string_view message) {
    base::log::write(static_cast<base::log::Level>(static_cast<std::uint8_t>(level) + 1), target, message);
}

std::atomic<LogSink> g_log_sink{log_to_facade};

}  // namespace

void set_log_sink(LogSink sink) { g_log_sink.store(sink ? sink : log_to_facade); }

void log(LogLevel level, std::string_view target, std::string_view message) {
    g_log_sink.load()(level, target, message);
}

}  // namespace velmora_fonts
