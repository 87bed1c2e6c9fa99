/*
 * Builds the display text of an `EngineError` on each call, by visiting its variant with one
 * overload per kind. Nothing is cached, and equality in the header compares these texts.
 */
#include "engine/error.hpp"

#include <fmt/format.h>

namespace velmora_engine {

std::string EngineError::text() const {
    // `std::visit` needs an overload for every kind, so a kind added without one here doesn't
    // compile.
    struct Display {
        std::string operator()(const UnknownCommand& e) const { return fmt::format("unknown command `{}`", e.name); }
        std::string operator()(const Unavailable& e) const {
            return fmt::format("command `{}` is not available right now: {}", e.name, e.reason);
        }
        std::string operator()(const InvalidParams& e) const {
            return fmt::format("invalid parameters for `{}`: {}", e.name, e.message);
        }
        std::string operator()(const NoDocument&) const { return "no active document"; }
        std::string operator()(const Doc& e) const { return e.text; }
        std::string operator()(const Internal& e) const {
            return fmt::format("internal error in `{}` (the document was kept as it was): {}", e.name, e.message);
        }
    };
    return std::visit(Display{}, kind_);
}

}  // namespace velmora_engine
