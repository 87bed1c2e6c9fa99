#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <fmt/format.h>

#include "base/threads.hpp"
#include "render/log.hpp"
#include "render/renderer.hpp"

namespace velmora_render {

namespace {

// An unsigned 16-bit decimal with at most one leading "+".
std::optional<std::uint16_t> parse_thread_count(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::uint16_t default_threads() {
    if (const char* env = std::getenv("VELMORA_RENDER_THREADS")) {
        if (const std::optional<std::uint16_t> asked = parse_thread_count(env)) {
            if (*asked <= kMaxRenderThreads) return *asked;
            static std::once_flag told;
            std::call_once(told, [&] {
                log::warn(fmt::format("VELMORA_RENDER_THREADS={} is more than {} workers; using {}", *asked,
                                      kMaxRenderThreads, kMaxRenderThreads));
            });
            return kMaxRenderThreads;
        }
    }
    // The cores the program may run on, not the machine's: a program pinned
    // to four of many cores would otherwise start workers it cannot run at
    // once, each with a heap of its own.
    return static_cast<std::uint16_t>(base::workers_beside_caller(8));
}

}  // namespace velmora_render
