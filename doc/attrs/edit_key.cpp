/*
 * Matches attribute keys loosely and words the error for a key that matches nothing. Keys and
 * table names are first reduced to a common form without underscores or ASCII case, so spelling
 * styles cost nothing in the comparison. The error text looks for a near name by edit distance,
 * then for a name that starts or ends with the key, and lists the whole table when both fail. The
 * code keeps no state between calls.
 */
#include "doc/attrs/edit_key.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

#include "base/utf8.hpp"

namespace velmora_doc::attrs {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The characters of a text after normalisation (underscores left out, ASCII
// letters folded).
std::vector<char32_t> normalized_chars(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c = base::utf8::decode(s, i);
        if (c == U'_') continue;
        if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
        out.push_back(c);
    }
    return out;
}

// Keeps a single row of the distance table: before pass i, row[j] is the distance between the
// first i characters of a and the first j of b. For "ab" against "b" the row goes from 0 1 to 1 1
// to 2 1, and the last cell gives 1.
std::size_t levenshtein(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::size_t diag = row[0];  // above-left
        row[0] = i + 1;
        for (std::size_t j = 0; j < b.size(); ++j) {
            // Saved before it is overwritten, because the next column needs it as its above-left
            // cell.
            const std::size_t above = row[j + 1];
            const std::size_t cost = a[i] == b[j] ? 0 : 1;
            row[j + 1] = std::min({above + 1, row[j] + 1, diag + cost});
            diag = above;
        }
    }
    return row[b.size()];
}

std::string without_underscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '_') out.push_back(c);
    return out;
}

}  // namespace

std::string normalize_key(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key)
        if (c != '_') out.push_back(fold(c));
    return out;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
    return levenshtein(normalized_chars(a), normalized_chars(b));
}

std::string camel(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool upper_next = false;
    for (char c : snake) {
        if (c == '_') {
            upper_next = true;
            continue;
        }
        if (upper_next && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Cleared after whatever character follows the underscore, so in "a_1b" the digit uses up
        // the flag and the result is "a1b". A leading underscore counts too: "_left" gives "Left".
        upper_next = false;
        out.push_back(c);
    }
    return out;
}

std::string unknown_attribute(std::string_view key, std::span<const std::string_view> names) {
    const std::string norm = normalize_key(key);
    const std::size_t length = norm.size();
    // One edit per three bytes of the normalised key, but at least one: "leftIndnt" has 9, so up
    // to 3 edits are accepted, while a two-letter key still gets 1.
    const std::size_t limit = std::max<std::size_t>(1, length / 3);

    // The distance is at least the difference of the lengths, so a name whose
    // length is too far off is skipped without running the quadratic count (keeps
    // a very long key cheap).
    const std::vector<char32_t> key_chars = normalized_chars(key);
    const std::string_view* best = nullptr;
    std::size_t best_distance = 0;
    for (const std::string_view& name : names) {
        const std::vector<char32_t> name_chars = normalized_chars(name);
        const std::size_t gap = key_chars.size() > name_chars.size() ? key_chars.size() - name_chars.size()
                                                                     : name_chars.size() - key_chars.size();
        if (gap > limit) continue;
        const std::size_t d = levenshtein(key_chars, name_chars);
        if (d > limit) continue;
        // Equal distances go to the alphabetically smaller name, so this pass doesn't depend on
        // the table's order.
        if (best == nullptr || d < best_distance || (d == best_distance && name < *best)) {
            best = &name;
            best_distance = d;
        }
    }
    // Catches shortened keys that the distance limit rejects: "indent" allows 2 edits but is 4
    // characters short of "leftindent", which ends with it. Keys under three bytes would match too
    // many names. Here the first hit in table order wins.
    if (best == nullptr && length >= 3) {
        for (const std::string_view& name : names) {
            const std::string plain = without_underscores(name);
            if (plain.starts_with(norm) || plain.ends_with(norm)) {
                best = &name;
                break;
            }
        }
    }
    if (best != nullptr) return fmt::format("unknown attribute `{}`; did you mean `{}`?", key, camel(*best));

    std::string all;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) all += ", ";
        all += camel(names[i]);
    }
    return fmt::format("unknown attribute `{}`; the attributes are: {}", key, all);
}

}  // namespace velmora_doc::attrs
