/*
 * Turns a filter text into directives and answers which level applies to a target. Parsing splits
 * at commas and keeps the directives in text order, which level_for relies on to settle ties.
 */
#include "base/log/filter.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace base::log {
namespace {

bool directive_matches(std::string_view pattern, std::string_view target) {
    if (!pattern.empty() && pattern.back() == '*') return target.starts_with(pattern.substr(0, pattern.size() - 1));
    if (!target.starts_with(pattern)) return false;
    return target.size() == pattern.size() || target.substr(pattern.size()).starts_with("::");
}

}  // namespace

Filter Filter::parse(std::string_view text) {
    Filter filter;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = utf8::trim_white_space(text.substr(start, comma - start));
        // Moves on before any continue, so an empty piece cannot stall the loop; after the last
        // piece start is text.size() + 1.
        start = comma + 1;
        if (piece.empty()) continue;
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            const std::string_view pattern = utf8::trim_white_space(piece.substr(0, eq));
            const auto level = parse_level_filter(utf8::trim_white_space(piece.substr(eq + 1)));
            // A piece with "=" never touches the default level: "=info" and "velmora=loud" are
            // both dropped.
            if (!pattern.empty() && level) filter.directives.push_back({std::string(pattern), *level});
        } else if (const auto level = parse_level_filter(piece)) {
            filter.default_level = *level;
        } else {
            filter.directives.push_back({std::string(piece), LevelFilter::Trace});
        }
    }
    return filter;
}

Filter Filter::from_setting(const char* value) {
    if (value != nullptr) {
        const std::string_view text(value);
        // A text of commas alone is not blank, so it is parsed and gives level Error without
        // directives, not kDefaultFilter.
        if (utf8::is_valid(text) && !utf8::trim_white_space(text).empty()) return parse(text);
    }
    return parse(kDefaultFilter);
}

LevelFilter Filter::level_for(std::string_view target) const {
    const Directive* best = nullptr;
    for (const Directive& directive : directives) {
        if (!directive_matches(directive.pattern, target)) continue;
        // The "*" counts towards the length: for target "velmora", "velmora*" (8) beats "velmora"
        // (7) in either order.
        if (best == nullptr || directive.pattern.size() >= best->pattern.size()) best = &directive;
    }
    return best != nullptr ? best->level : default_level;
}

LevelFilter Filter::max_level() const {
    // Starts from the default level, since targets that match no directive get it.
    LevelFilter highest = default_level;
    for (const Directive& directive : directives) highest = std::max(highest, directive.level);
    return highest;
}

}  // namespace base::log
