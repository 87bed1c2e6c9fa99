// The renderer's warnings and errors. There is no logging facade yet; every
// line goes through `write`, which a later change points at the facade.
// Until then a line goes to standard error in the facade's format, or to a
// sink a test installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace velmora_render::log {

enum class Level : std::uint8_t { Error, Warn };

inline constexpr std::string_view kTarget = "velmora_render";

void write(Level level, std::string_view target, std::string_view message);

inline void warn(std::string_view message) { write(Level::Warn, kTarget, message); }
inline void error(std::string_view message) { write(Level::Error, kTarget, message); }

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

// Sends every line to `sink` while it exists, from any thread (for tests).
class ScopedSink {
public:
    explicit ScopedSink(Sink sink);
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;
    ~ScopedSink();

private:
    Sink previous_;
};

}  // namespace velmora_render::log
