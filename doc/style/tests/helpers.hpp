// Helpers shared by the style tests: styles built in one line, chains as
// texts, and a style set with chains, cycles and duplicates in every list.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/style/styles.hpp"

namespace velmora_doc::styles::testing {

inline std::optional<std::string> parent_name(std::string_view based_on) {
    if (based_on.empty()) return std::nullopt;
    return std::string(based_on);
}

// A character style; an empty `based_on` is none.
inline CharacterStyle char_style(std::string_view name, std::string_view based_on = {}, attrs::CharAttrs chars = {}) {
    return CharacterStyle{.name = std::string(name), .based_on = parent_name(based_on), .chars = std::move(chars)};
}

inline ParagraphStyle para_style(std::string_view name, std::string_view based_on = {}, attrs::ParaAttrs para = {},
                                 attrs::CharAttrs chars = {}) {
    return ParagraphStyle{.name = std::string(name),
                          .based_on = parent_name(based_on),
                          .para = std::move(para),
                          .chars = std::move(chars)};
}

inline attrs::CharAttrs sized(double size) {
    attrs::CharAttrs a;
    a.size = size;
    return a;
}

inline attrs::CharAttrs filled(std::string_view swatch) {
    attrs::CharAttrs a;
    a.fill = std::string(swatch);
    return a;
}

inline attrs::ParaAttrs indented(double left) {
    attrs::ParaAttrs a;
    a.left_indent = left;
    return a;
}

inline story::ParaFormat para_format(std::string_view style) {
    story::ParaFormat f;
    f.style = std::string(style);
    return f;
}

inline story::CharFormat char_format(std::string_view style, attrs::CharAttrs over = {}) {
    story::CharFormat f;
    f.style = std::string(style);
    f.over = std::move(over);
    return f;
}

// The names of a chain joined by spaces, root first.
template <class Style>
std::string chain_names(const std::vector<const Style*>& chain) {
    std::string out;
    for (const Style* s : chain) {
        if (!out.empty()) out += " ";
        out += s->name;
    }
    return out;
}

// "S{from} S{from+1} ... S{to}" (or downwards when from > to).
inline std::string numbered_names(int from, int to) {
    std::string out;
    const int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
        if (!out.empty()) out += " ";
        out += "S" + std::to_string(i);
        if (i == to) break;
    }
    return out;
}

// A style set whose paragraph and character lists hold every shape a chain
// can take: a plain chain with overrides at each level, a cycle, a style
// based on itself, a dangling parent, two styles of one name, names that
// differ only by case or a trailing space, and a chain of 40 (S1 based on S2
// ... S40), each level setting its own attributes and S33 to S40 some that
// no nearer level sets.
inline Styles awkward_styles() {
    Styles s = Styles::make_default();
    auto levels = [](int i) {
        attrs::CharAttrs c = sized(6.0 + i);
        if (i % 3 == 0) c.fill = "F" + std::to_string(i);
        if (i % 5 == 0) c.underline_weight = attrs::AutoNumber::automatic();
        if (i % 7 == 0) c.otf_features = std::vector<std::string>{"liga", "t" + std::to_string(i)};
        if (i > 32) c.no_break = true;  // only beyond the reach of S1's chain
        return c;
    };
    for (int i = 1; i <= 40; ++i) {
        const std::string parent = i < 40 ? "S" + std::to_string(i + 1) : std::string();
        s.character.push_back(char_style("S" + std::to_string(i), parent, levels(i)));
        attrs::ParaAttrs p = indented(i);
        if (i % 4 == 0) p.space_before = i * 2.0;
        if (i > 32) p.right_indent = 100.0;
        s.paragraph.push_back(para_style("S" + std::to_string(i), parent, p, levels(i + 1)));
    }
    s.character.push_back(char_style("A", "B", sized(1)));
    s.character.push_back(char_style("B", "A", filled("b")));
    s.character.push_back(char_style("Self", "Self", sized(2)));
    s.character.push_back(char_style("Orphan", "Nobody", sized(3)));
    s.character.push_back(char_style("Dup", "", filled("first")));
    s.character.push_back(char_style("Dup", "", sized(99)));
    s.character.push_back(char_style("Child", "Dup", sized(4)));
    s.character.push_back(char_style("Case", "dup", sized(5)));
    s.character.push_back(char_style("Space", "Dup ", sized(5)));
    s.paragraph.push_back(para_style("A", "B", indented(1), sized(1)));
    s.paragraph.push_back(para_style("B", "A", indented(2), filled("b")));
    s.paragraph.push_back(para_style("Self", "Self", indented(3)));
    s.paragraph.push_back(para_style("Dup", "", indented(4)));
    s.paragraph.push_back(para_style("Dup", "", indented(5), sized(50)));
    s.paragraph.push_back(para_style("Child", "Dup", {}, sized(7)));
    return s;
}

// The names that awkward_styles knows, with a few it does not.
inline std::vector<std::string> awkward_names() {
    std::vector<std::string> names{"A",      "B",   "Self", "Orphan", "Dup", "Child",  "Case",
                                   "Space",  "S1",  "S9",   "S33",    "S40", "[None]", "[Basic Paragraph]",
                                   "Nobody", "dup", "Dup ", "",       "S41"};
    return names;
}

}  // namespace velmora_doc::styles::testing
