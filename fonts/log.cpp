/*
 * Passes each message to one process-wide sink, held in an atomic so it can be swapped while other
 * threads log. It starts as the stderr writer, and setting a null sink restores that.
 */
#include "fonts/log.hpp"

#include <atomic>
#include <cstdio>

namespace velmora_fonts {

namespace {

void log_to_stderr(LogLevel level, std::string_view target, std::string_view message) {
    if (level > LogLevel::Warn) return;
    // String views need not end in a null, so their lengths are passed.
    std::fprintf(stderr, "%s %.*s: %.*s\n", level == LogLevel::Error ? "ERROR" : "WARN ",
                 static_cast<int>(target.size()), target.data(), static_cast<int>(message.size()), message.data());
}

std::atomic<LogSink> g_log_sink{log_to_stderr};

}  // namespace

void set_log_sink(LogSink sink) { g_log_sink.store(sink ? sink : log_to_stderr); }

void log(LogLevel level, std::string_view target, std::string_view message) {
    g_log_sink.load()(level, target, message);
}

}  // namespace velmora_fonts
