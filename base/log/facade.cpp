/*
 * Keeps one process-wide logger and a level gate in atomics, and works out thread names. The first
 * set_logger call installs its logger and later calls are refused. Both enabled and write test the
 * gate before they fetch the logger, and a record written before registration is dropped. The
 * logger is held by plain pointer, so it has to outlive every call that may log.
 */
#include "base/log.hpp"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>

namespace base::log {
namespace {

// Registering covers the time between winning the exchange and storing the pointer; logger()
// answers null during it.
enum class LoggerState : std::uint8_t { Unset, Registering, Set };

std::atomic<LoggerState> g_logger_state{LoggerState::Unset};
std::atomic<Logger*> g_logger{nullptr};
std::atomic<LevelFilter> g_max_level{LevelFilter::Off};

std::string read_system_thread_name() {
    // PR_GET_NAME writes at most 16 bytes including the terminator, so the zeroed 17th byte ends
    // the string in any case.
    std::array<char, 17> name{};
    if (prctl(PR_GET_NAME, name.data(), 0, 0, 0) != 0) return {};
    return std::string(name.data());
}

// The name every thread of the process inherits until it is given its own:
// the main thread's name when the program started (static initialisation runs
// on the main thread).
const std::string g_inherited_thread_name = read_system_thread_name();

thread_local std::string t_thread_name;

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "TRACE";
}

std::optional<LevelFilter> parse_level_filter(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, LevelFilter>, 6> kNames{{
        {"off", LevelFilter::Off},
        {"error", LevelFilter::Error},
        {"warn", LevelFilter::Warn},
        {"info", LevelFilter::Info},
        {"debug", LevelFilter::Debug},
        {"trace", LevelFilter::Trace},
    }};
    for (const auto& [name, level] : kNames) {
        // Equal sizes keep text[i] in range and turn away near misses such as "warning".
        if (name.size() != text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == name[i];
        }
        if (same) return level;
    }
    return std::nullopt;
}

bool set_logger(Logger& logger, LevelFilter max_level) {
    LoggerState expected = LoggerState::Unset;
    if (g_logger_state.compare_exchange_strong(expected, LoggerState::Registering, std::memory_order_acq_rel)) {
        g_logger.store(&logger, std::memory_order_release);
        g_max_level.store(max_level, std::memory_order_relaxed);
        // Stored last and with release, so a thread that reads Set also sees the pointer and the
        // level stored before it.
        g_logger_state.store(LoggerState::Set, std::memory_order_release);
        return true;
    }
    while (g_logger_state.load(std::memory_order_acquire) == LoggerState::Registering) std::this_thread::yield();
    // A losing caller gets here only after the winner has finished, so logger() already answers
    // the winner's logger; the loser's own arguments are ignored.
    return false;
}

Logger* logger() {
    if (g_logger_state.load(std::memory_order_acquire) != LoggerState::Set) return nullptr;
    return g_logger.load(std::memory_order_acquire);
}

LevelFilter max_level() { return g_max_level.load(std::memory_order_relaxed); }

void set_max_level(LevelFilter level) { g_max_level.store(level, std::memory_order_relaxed); }

bool enabled(Level level, std::string_view target) {
    if (!passes(level, max_level())) return false;
    Logger* current = logger();
    return current != nullptr && current->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (!passes(level, max_level())) return;
    Logger* current = logger();
    if (current == nullptr) return;
    // The logger checks its own filter again; the check is cheap next to the write.
    current->log(Record{level, target, message});
}

std::string current_thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    std::string name = read_system_thread_name();
    // A name equal to the inherited one does not tell this thread apart, so it counts as unnamed.
    if (!name.empty() && name != g_inherited_thread_name) return name;
    // On Linux the main thread's id equals the process id.
    const bool main_thread = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
    return main_thread ? "main" : "?";
}

void set_thread_name(std::string_view name) {
    t_thread_name = std::string(name);
    // Linux takes at most 15 bytes plus the terminator and refuses longer names; t_thread_name
    // keeps the full one.
    std::string system_name(name.substr(0, 15));
    pthread_setname_np(pthread_self(), system_name.c_str());
}

}  // namespace base::log
