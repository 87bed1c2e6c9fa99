/*
 * Turns start-up input, such as arguments and environment values, into checked values and texts
 * ready to show. The functions share no state, and their results depend only on what is passed in.
 * One port reader serves both the environment and "--control": the environment's result goes into
 * the argument walk as the starting value, and a later "--control" replaces it. Rejected input is
 * quoted with its control characters escaped before it reaches a message.
 */
#include "apps/velmora/startup.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8.hpp"

#ifndef VELMORA_PRODUCT_URL
// Applies only when the build has not defined the address itself.
#define VELMORA_PRODUCT_URL "https://www.ambrel.example/products/saldine/"
#endif

namespace velmora {

std::string version_text() { return fmt::format("{} {}\n{}\n", kProductName, kVersion, VELMORA_PRODUCT_URL); }

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                // The cast matters where char is signed: bytes of multi-byte UTF-8 characters
                // would be negative there, fall below 0x20 and be escaped. With it they pass
                // through unchanged.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// " +8080 " gives 8080 and "0" gives port 0, which is a value and not the same as no port. A lone
// "+", an empty text or "80a" warns and gives nothing.
std::optional<std::uint16_t> control_port_from(std::string_view source, std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::string_view digits = base::utf8::trim_white_space(*value);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t port = 0;
    bool valid = !digits.empty();
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps the sum from overflowing: it enters a step as at most
        // 65535, so it never exceeds 655359. For "65536" the last step makes 6553 * 10 + 6, which
        // is refused.
        if (port > 65535) {
            valid = false;
            break;
        }
    }
    if (!valid) {
        base::log::warn("velmora", "{}: {} is not a port number; the control channel is off", source,
                        debug_quoted(*value));
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

std::expected<std::variant<Launch, ShowVersion>, std::string> read_command_line(
    std::span<const std::string_view> arguments, std::optional<std::uint16_t> port_from_environment) {
    Launch launch;
    launch.control_port = port_from_environment;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!base::utf8::is_valid(argument))
            return std::unexpected(fmt::format("velmora: argument {} is not valid UTF-8: {}", i + 1,
                                               debug_quoted(argument)));
        // Returns at once, dropping whatever was collected before; later arguments are not even
        // checked for valid UTF-8.
        if (argument == "--version") return ShowVersion{};
        if (argument == "--sample") {
            launch.sample = true;
        } else if (argument == "--control") {
            std::optional<std::string_view> value;
            if (i + 1 < arguments.size()) {
                // The next argument is consumed whatever it looks like, so in "--control --sample"
                // the second word is read as a port and the sample is not asked for. The index has
                // moved on by then, so an error names the value's own position.
                value = arguments[++i];
                if (!base::utf8::is_valid(*value))
                    return std::unexpected(fmt::format("velmora: argument {} is not valid UTF-8: {}", i + 1,
                                                       debug_quoted(*value)));
            }
            // Overwrites the environment's port even when the result is empty: "--control" as the
            // last argument, or with a bad value, turns the channel off.
            launch.control_port = control_port_from("--control", value);
        } else {
            // Every other argument becomes a document path, including one that starts with dashes
            // but matches no option.
            launch.documents.emplace_back(argument);
        }
    }
    return launch;
}

std::optional<std::string> recovery_notice(const base::json::Value& answer) {
    if (!answer.is_object()) return std::nullopt;
    const base::json::Value* opened = answer.as_object().find("opened");
    // A missing, mistyped or empty list gives no message at all, so the count below is at least 1
    // and only 1 takes the singular.
    if (opened == nullptr || !opened->is_array() || opened->as_array().empty()) return std::nullopt;
    const std::size_t n = opened->as_array().size();
    return fmt::format("Recovered {} unsaved document{} from the last session.", n, n == 1 ? "" : "s");
}

std::string backend_switch_notice(gpu::Backend previous, gpu::Backend chosen) {
    return fmt::format("Graphics: switched from {} to {} \u2014 the last start with {} never showed a frame (set {} "
                       "to choose).",
                       gpu::display_name(previous), gpu::display_name(chosen), gpu::display_name(previous),
                       gpu::kOverrideVariable);
}

bool reduce_motion(bool ui_state_flag, const char* variable_value) {
    // The variable can only switch reduced motion on; "0", "yes" or an empty value leaves the
    // decision to the flag.
    return ui_state_flag || (variable_value != nullptr && std::string_view(variable_value) == "1");
}

std::string open_failure_line(std::string_view path, std::string_view error) {
    // The colon must follow the path directly. For the path "a", the error "a: not found" is kept
    // as it is, while "ab: not found" still gets "a: " in front.
    if (error.starts_with(path) && error.substr(path.size()).starts_with(':')) return fmt::format("velmora: {}\n", error);
    return fmt::format("velmora: {}: {}\n", path, error);
}

}  // namespace velmora
