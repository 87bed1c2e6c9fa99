// Which records a logger takes: a default level and directives that set the
// level of targets by pattern.
//
// The text form is a comma-separated list. A piece "pattern=level" is a
// directive; a piece that is a level name alone sets the default level; any
// other piece is a directive that passes everything of that target. A pattern
// matches the target itself and its sub-paths ("velmora" matches "velmora" and
// "velmora::gpu", not "velmora_ui"); a pattern ending in "*" matches every
// target that begins with the rest ("*" alone matches all). Of the matching
// directives the longest pattern decides, the later of equally long ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace base::log {

inline constexpr std::string_view kDefaultFilter = "warn,velmora*=info";

struct Directive {
    std::string pattern;
    LevelFilter level = LevelFilter::Trace;
    friend bool operator==(const Directive&, const Directive&) = default;
};

struct Filter {
    LevelFilter default_level = LevelFilter::Error;
    std::vector<Directive> directives;

    // Never fails: pieces that do not read are left out.
    static Filter parse(std::string_view text);

    // The filter of a variable's value: the default filter when the value is
    // absent, not valid UTF-8 or blank.
    static Filter from_setting(const char* value);

    // The level that decides for a target.
    [[nodiscard]] LevelFilter level_for(std::string_view target) const;
    [[nodiscard]] bool enabled(Level level, std::string_view target) const {
        return passes(level, level_for(target));
    }
    // The highest level any target can have.
    [[nodiscard]] LevelFilter max_level() const;
};

}  // namespace base::log
