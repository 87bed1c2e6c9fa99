// The process's logging facade. Every component writes its diagnostic records
// here, each with a level and a target (the module path of the writer, such as
// "velmora_engine::guard" or "velmora::gpu"):
//
//   base::log::warn("velmora_fonts::fontdb", "{}: not a font file", path);
//   base::log::write(base::log::Level::Info, "velmora", message);
//
// One logger serves the whole process; the application registers it once at
// start (base/log/app_logger.hpp). Until then, and in programs that register
// none, records go nowhere. The facade's maximum level lets a call skip the
// logger, and the formatting of its message, when no logger could want it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace base::log {

enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// A level that passes records: off passes none, trace all.
enum class LevelFilter : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// One of off, error, warn, info, debug, trace, in any letter case.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

// Whether a record of `level` passes `filter`.
constexpr bool passes(Level level, LevelFilter filter) {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Logger {
public:
    virtual ~Logger() = default;
    [[nodiscard]] virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

// Makes `logger` the process's logger (it must live until the process ends)
// with the facade's maximum level; false when a logger is registered already
// (that one stays; a registration in progress on another thread is waited for).
bool set_logger(Logger& logger, LevelFilter max_level);

// The registered logger, or null.
Logger* logger();

LevelFilter max_level();
void set_max_level(LevelFilter level);

// Whether the registered logger takes a record of this level and target.
bool enabled(Level level, std::string_view target);

// Hands one record to the logger when it passes.
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!passes(level, max_level())) return;
    if (!enabled(level, target)) return;
    write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Error, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Debug, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Trace, target, format, std::forward<Args>(args)...);
}

// The name shown for the calling thread: its own name when it was given one,
// "main" for the unnamed main thread and "?" for any other unnamed thread.
std::string current_thread_name();

// Names the calling thread (the system keeps at most 15 bytes of it).
void set_thread_name(std::string_view name);

}  // namespace base::log
