/*
 * Answers questions about a list of feature strings and edits it, by comparing text alone. The
 * list is the only state: features that are on by default are recorded by their "-" form, others
 * by their plain tag. Each edit erases the old elements for its subject before appending new ones,
 * so repeating it adds no duplicates.
 */
#include "doc/attrs/otf.hpp"

#include <algorithm>
#include <limits>

namespace velmora_doc::otf {

namespace {

// Membership decides what absence means: an empty list has "liga" on and "dlig" off.
constexpr std::array<std::string_view, 4> kDefaultOn{"calt", "liga", "locl", "mark"};
constexpr std::array<std::string_view, 4> kFigureTags{"tnum", "pnum", "lnum", "onum"};

bool default_on(std::string_view tag) { return std::ranges::find(kDefaultOn, tag) != kDefaultOn.end(); }

bool is_off_element(std::string_view element, std::string_view tag) {
    // The size test comes first, so front() is never reached for an empty element. For "liga" only
    // the five characters "-liga" match.
    return element.size() == tag.size() + 1 && element.front() == '-' && element.substr(1) == tag;
}

bool holds(std::span<const std::string> list, std::string_view element) {
    return std::ranges::find(list, element) != list.end();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_on(std::span<const std::string> list, std::string_view tag) {
    // For a default-on tag "-liga" wins even when "liga" is listed too; for other tags a "-"
    // element has no effect.
    if (default_on(tag))
        return std::ranges::none_of(list, [&](const std::string& e) { return is_off_element(e, tag); });
    return holds(list, tag);
}

void set(FeatureList& list, std::string_view tag, bool on) {
    // `tag` must not view a string inside `list`, because erasing moves elements while it is still
    // compared.
    std::erase_if(list, [&](const std::string& e) { return e == tag || is_off_element(e, tag); });
    if (default_on(tag)) {
        if (!on) {
            // Built in two steps: g++ 12 at -O3 misreads `"-" + std::string(tag)` as an overflow.
            std::string off = "-";
            off += tag;
            list.push_back(std::move(off));
        }
    } else if (on) {
        list.emplace_back(tag);
    }
}

std::string_view figures(std::span<const std::string> list) {
    for (const FigureStyle& style : FIGURE_STYLES) {
        // all_of is true for an empty range, so a style without tags would match any list if it
        // stood before the others.
        if (style.tags.empty()) continue;
        if (std::ranges::all_of(style.tags, [&](std::string_view t) { return holds(list, t); })) return style.name;
    }
    return "default";
}

bool set_figures(FeatureList& list, std::string_view name) {
    // The name is looked up before anything is erased, which keeps the list intact on failure.
    // "default" has no tags, so choosing it only removes.
    const auto* style = std::ranges::find(FIGURE_STYLES, name, &FigureStyle::name);
    if (style == FIGURE_STYLES.end()) return false;
    std::erase_if(list, [](const std::string& e) { return std::ranges::find(kFigureTags, e) != kFigureTags.end(); });
    for (std::string_view tag : style->tags) list.emplace_back(tag);
    return true;
}

std::uint32_t stylistic_sets(std::span<const std::string> list) {
    std::uint32_t mask = 0;
    for (const std::string& e : list) {
        if (!e.starts_with("ss")) continue;
        std::string_view rest = std::string_view(e).substr(2);
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        if (rest.empty() || !std::ranges::all_of(rest, is_digit)) continue;
        std::uint64_t n = 0;
        bool fits = true;
        for (char c : rest) {
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            // Checked after each digit, so a long run of digits cannot wrap round to a small set
            // number.
            if (n > std::numeric_limits<std::uint32_t>::max()) {
                fits = false;
                break;
            }
        }
        // The lower bound also keeps the shift count from going below zero. "ss01" and "ss3"
        // together give binary 101, which is 5.
        if (fits && n >= 1 && n <= 20) mask |= std::uint32_t{1} << (n - 1);
    }
    return mask;
}

void set_stylistic_sets(FeatureList& list, std::uint32_t mask) {
    std::erase_if(list, [](const std::string& e) {
        // The size test guards the indexing that follows; the digit tests keep tags such as
        // "ssty".
        return e.size() == 4 && e.starts_with("ss") && (is_digit(e[2]) || e[2] == '+') && is_digit(e[3]);
    });
    for (unsigned n = 1; n <= 20; ++n) {
        if ((mask & (std::uint32_t{1} << (n - 1))) == 0) continue;
        std::string element = "ss";
        element.push_back(static_cast<char>('0' + n / 10));
        element.push_back(static_cast<char>('0' + n % 10));
        list.push_back(std::move(element));
    }
}

}  // namespace velmora_doc::otf
