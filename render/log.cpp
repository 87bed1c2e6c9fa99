/*
 * Sends log messages to one process-wide sink, or to standard error while no sink is set.
 * ScopedSink swaps the sink in and puts the earlier one back when destroyed, so nested ones must
 * end in reverse order. One mutex covers both the swap and each write.
 */
#include "render/log.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <fmt/format.h>

namespace velmora_render::log {

namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& current_sink() {
    static Sink sink;
    return sink;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ LEVEL [thread] target: message".
void to_standard_error(Level level, std::string_view target, std::string_view message) {
    const auto now = std::chrono::system_clock::now();
    // The remainder keeps only the part below a second: 12345 ms prints as 345.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char name[32] = "?";
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) name[0] = '?', name[1] = '\0';
    const std::string line =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} [{}] {}: {}\n", utc.tm_year + 1900,
                    utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms,
                    level == Level::Error ? "ERROR" : "WARN", name, target, message);
    // The finished line goes out in one call, so its pieces are not written separately.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// The sink runs with the mutex held, so it must not call write or create a ScopedSink itself: the
// mutex is not recursive.
void write(Level level, std::string_view target, std::string_view message) {
    std::lock_guard lock(sink_mutex());
    if (current_sink())
        current_sink()(level, target, message);
    else
        to_standard_error(level, target, message);
}

ScopedSink::ScopedSink(Sink sink) {
    std::lock_guard lock(sink_mutex());
    previous_ = std::exchange(current_sink(), std::move(sink));
}

ScopedSink::~ScopedSink() {
    std::lock_guard lock(sink_mutex());
    current_sink() = std::move(previous_);
}

}  // namespace velmora_render::log
