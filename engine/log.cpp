/*
 * Sends each log message to the installed sink, or to stderr when none is set. One mutex guards
 * both replacing the sink and writing, so messages do not interleave.
 */
#include "engine/log.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace velmora_engine::log {
namespace {

std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

Sink& installed_sink() {
    static Sink sink;
    return sink;
}

}  // namespace

void set_sink(Sink sink) {
    std::lock_guard guard(sink_lock());
    installed_sink() = std::move(sink);
}

void write(Level level, std::string_view target, std::string_view message) {
    std::lock_guard guard(sink_lock());
    if (installed_sink()) {
        // Runs with the lock held, so a sink must not call write or set_sink itself.
        installed_sink()(level, target, message);
        return;
    }
    static constexpr const char* kLevelNames[] = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
    std::fprintf(stderr, "%-5s %.*s: %.*s\n", kLevelNames[static_cast<int>(level)], static_cast<int>(target.size()),
                 target.data(), static_cast<int>(message.size()), message.data());
}

}  // namespace velmora_engine::log
