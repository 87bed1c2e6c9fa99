/*
 * Walks the top-level object of a JSON text by hand, decoding each key and stepping over its value
 * without building it, so repeats survive. The scan goes strictly forward, each helper taking an
 * offset and returning the next one, at most the text's size. The search for a repeat runs over
 * the finished key list.
 */
#include "base/json/keys.hpp"

#include <algorithm>
#include <set>

#include "base/json/parse.hpp"

namespace base::json {
namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_json_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_json_space(text[at])) ++at;
    return at;
}

// The end of the string token that opens at `at` (one past its closing quote).
std::size_t string_token_end(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // The character after a backslash is skipped, so an escaped quote does not close the
            // string.
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

// The end of the value that starts at `at`.
std::size_t value_end(std::string_view text, std::size_t at) {
    std::size_t depth = 0;
    std::size_t i = at;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // Strings are stepped over whole, so brackets and commas inside them do not count.
            i = string_token_end(text, i);
            if (depth == 0) return i;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // At depth zero this bracket closes the enclosing object, as after the 1 in {"a":1};
            // it is left for the caller, and depth never drops below zero.
            if (depth == 0) return i;
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',' || is_json_space(c))) {
            return i;
        }
        ++i;
    }
    return i;
}

}  // namespace

std::vector<std::string> top_level_keys(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t at = skip_json_space(text, 0);
    if (at >= text.size() || text[at] != '{') return keys;
    ++at;
    while (true) {
        at = skip_json_space(text, at);
        if (at >= text.size() || text[at] != '"') return keys;
        const std::size_t end = string_token_end(text, at);
        auto key = parse(text.substr(at, end - at));
        if (!key || !key->is_string()) return keys;
        keys.push_back(key->as_string());
        at = skip_json_space(text, end);
        if (at >= text.size() || text[at] != ':') return keys;
        at = skip_json_space(text, value_end(text, skip_json_space(text, at + 1)));
        // Anything but a comma ends the walk, with the keys so far returned.
        if (at >= text.size() || text[at] != ',') return keys;
        ++at;
    }
}

std::optional<std::string> first_repeated_key(std::string_view text, const std::vector<std::string_view>& known) {
    std::set<std::string, std::less<>> seen;
    for (std::string& key : top_level_keys(text)) {
        if (!known.empty() && std::find(known.begin(), known.end(), key) == known.end()) continue;
        // The earliest second occurrence wins: keys a, b, b, a give b.
        if (!seen.insert(key).second) return key;
    }
    return std::nullopt;
}

}  // namespace base::json
