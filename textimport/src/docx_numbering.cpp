/*
 * Reads list definitions from a parsed numbering part and works out, one paragraph at a time, the
 * list attributes and number that paragraph gets. Numbering::parse fills one map of abstract
 * definitions and one of instances; Numbering::next joins them at lookup, so their order in the
 * part doesn't matter. next picks the level, advances its counter, resets deeper levels and then
 * writes the label from the updated counts. The counters persist between calls, so next has to be
 * called once per list paragraph and in reading order.
 */
#include "textimport/src/docx_numbering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "doc/attrs/lists.hpp"

namespace velmora_textimport::docx_numbering {

namespace {

using velmora_doc::attrs::NumberStyle;

// A level index 0 to 8 from an "ilvl" text.
std::optional<std::size_t> numbering_level_index(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    const auto value = docx::unsigned_decimal(base::utf8::trim_white_space(*text));
    // kLevels is 9, so "8" gives index 8 and "9" gives none. Callers index fixed arrays with the
    // result and rely on this check.
    if (!value || *value >= kLevels) return std::nullopt;
    return static_cast<std::size_t>(*value);
}

// An absent or unlisted name falls back to the default LevelFormat, Arabic numbers, so an unknown
// format still yields a numbered list.
LevelFormat numbering_format(std::optional<std::string_view> value) {
    if (!value) return {};
    static constexpr std::pair<std::string_view, NumberStyle> kStyles[] = {
        {"upperRoman", NumberStyle::UpperRoman},       {"lowerRoman", NumberStyle::LowerRoman},
        {"upperLetter", NumberStyle::UpperLetters},    {"lowerLetter", NumberStyle::LowerLetters},
        {"decimalZero", NumberStyle::ArabicLeadingZero}, {"chicago", NumberStyle::Symbols},
    };
    for (const auto& [name, style] : kStyles) {
        if (*value == name) return {LevelFormat::Kind::Number, style};
    }
    if (*value == "bullet") return {LevelFormat::Kind::Bullet, NumberStyle::Arabic};
    if (*value == "none") return {LevelFormat::Kind::Blank, NumberStyle::Arabic};
    return {};
}

// Turns an indent in twentieths of a point into points: "720" gives 36.0. A missing element, a
// missing attribute and an unreadable value all give none, so a caller that must tell them apart
// has to look at the attribute itself.
std::optional<double> numbering_twips(const docx::El* ind, std::string_view name) {
    if (ind == nullptr) return std::nullopt;
    const auto text = ind->get(name);
    if (!text) return std::nullopt;
    const auto value = docx::decimal(base::utf8::trim_white_space(*text));
    if (!value) return std::nullopt;
    return *value / 20.0;
}

}  // namespace

std::optional<std::uint32_t> parse_u32(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    // Read as signed so that a negative number becomes 0 instead of counting as unreadable: "-3"
    // gives 0, while "abc" gives none and leaves the default to the caller.
    const auto value = docx::signed_decimal(base::utf8::trim_white_space(*text));
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(*value, 0, std::numeric_limits<std::uint32_t>::max()));
}

Level parse_level(const docx::El& lvl) {
    Level level;
    level.format = numbering_format(lvl.val("numFmt"));
    level.start = parse_u32(lvl.val("start")).value_or(1);
    // Stays optional because absent and 0 differ in Numbering::next: without a value any shallower
    // paragraph resets this level, with 0 none does.
    level.restart = parse_u32(lvl.val("lvlRestart"));
    if (const docx::El* text = lvl.child("lvlText")) {
        const std::string_view value = text->get("val").value_or("");
        // Cutting at a character's offset, not at a fixed byte, keeps a multi-byte UTF-8 character
        // from being split.
        level.text = std::string(value.substr(0, base::utf8::offset_of_char(value, kMaxLevelText)));
    }
    if (const auto suffix = lvl.val("suff")) {
        if (*suffix == "space") level.suffix = Suffix::Space;
        if (*suffix == "nothing") level.suffix = Suffix::Nothing;
    }
    if (const auto legal = lvl.val("isLgl")) level.legal = docx::toggle_on(*legal);
    level.picture_bullet = lvl.child("lvlPicBulletId") != nullptr;
    if (const docx::El* rpr = lvl.child("rPr")) {
        if (const docx::El* fonts = rpr->child("rFonts")) {
            // The font name matters later: bullet_char chooses its character mapping by it.
            // "hAnsi" counts only when "ascii" is absent.
            auto font = fonts->get("ascii");
            if (!font) font = fonts->get("hAnsi");
            if (font) level.font = std::string(*font);
        }
    }
    const docx::El* ppr = lvl.child("pPr");
    const docx::El* ind = ppr == nullptr ? nullptr : ppr->child("ind");
    level.left = numbering_twips(ind, "left");
    // "start" stands in only for an absent "left". A "left" that is there but unreadable leaves
    // the indent unset.
    if (!level.left && (ind == nullptr || !ind->get("left"))) level.left = numbering_twips(ind, "start");
    level.first_line = numbering_twips(ind, "firstLine");
    // A readable "firstLine" wins over "hanging". A hanging indent points the other way, so it is
    // stored negated: "360" gives -18.0 points.
    if (!level.first_line) {
        if (const auto hanging = numbering_twips(ind, "hanging")) level.first_line = -*hanging;
    }
    return level;
}

Numbering Numbering::parse(const docx::El& root) {
    Numbering out;
    for (const docx::El& el : root.elements()) {
        if (el.name == "abstractNum") {
            // Below the limit a later definition with the same id replaces the earlier one; once
            // the map is full, even a redefinition of a known id is skipped.
            if (out.abstracts.size() >= kMaxDefinitions) continue;
            const auto key = el.get("abstractNumId");
            if (!key) continue;
            Levels levels;
            for (const docx::El& lvl : el.elements()) {
                if (lvl.name != "lvl") continue;
                if (const auto index = numbering_level_index(lvl.get("ilvl"))) levels[*index] = parse_level(lvl);
            }
            out.abstracts.insert_or_assign(std::string(*key), std::move(levels));
        } else if (el.name == "num") {
            if (out.nums.size() >= kMaxDefinitions) continue;
            const auto key = el.get("numId");
            const auto abstract_id = el.val("abstractNumId");
            if (!key || !abstract_id) continue;
            Num num;
            num.abstract_id = std::string(*abstract_id);
            for (const docx::El& over : el.elements()) {
                if (over.name != "lvlOverride") continue;
                const auto index = numbering_level_index(over.get("ilvl"));
                if (!index) continue;
                // Without a readable startOverride the entry stays empty, and next doesn't treat
                // the instance as overridden on its account.
                num.start_overrides[*index] = parse_u32(over.val("startOverride"));
                if (const docx::El* lvl = over.child("lvl")) num.level_overrides[*index] = parse_level(*lvl);
            }
            out.nums.insert_or_assign(std::string(*key), std::move(num));
        }
    }
    return out;
}

std::string bullet_char(std::string_view text, const std::optional<std::string>& font) {
    std::string lowered = font.value_or("");
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A substring match on the ASCII-lowered name, so "Wingdings 2" takes this mapping too.
    const bool wingdings = lowered.find("wingdings") != std::string::npos;
    const bool symbol = !wingdings && lowered.find("symbol") != std::string::npos;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        // Symbol fonts' characters may come as U+F000 plus the font's own code. Folding lets both
        // spellings hit the same case: U+F0A7 and U+00A7 both become U+25AA under Wingdings.
        const char32_t folded = (c >= 0xF000 && c <= 0xF0FF) ? c - 0xF000 : c;
        char32_t bullet = c;
        if (wingdings) {
            switch (folded) {
                case U'l': bullet = 0x25CF; break;
                case U'n': bullet = 0x25A0; break;
                case U'q': bullet = 0x2751; break;
                case U'v': bullet = 0x2756; break;
                case 0xA7: bullet = 0x25AA; break;
                case 0xD8: bullet = 0x27A2; break;
                case 0xFC: bullet = 0x2713; break;
                default: bullet = 0x2022; break;
            }
        } else if (symbol) {
            bullet = folded == U'-' ? 0x2013 : folded == U'o' ? 0x25E6 : 0x2022;
        } else if (c == U'o') {
            // In other fonts a letter o is taken for a hollow bullet, wherever it stands in the
            // text.
            bullet = 0x25E6;
        } else if (c >= 0xE000 && c <= 0xF8FF) {
            // A private-use character has no agreed look outside its font, so a plain bullet
            // replaces it.
            bullet = 0x2022;
        }
        if (bullet == U'\r' || bullet == U'\n') continue;
        base::utf8::append(out, bullet);
    }
    return out;
}

std::optional<std::pair<velmora_doc::attrs::ParaAttrs, std::uint32_t>> Numbering::next(std::string_view num_id,
                                                                                       std::uint32_t ilvl) {
    // The guard comes before any lookup because ilvl indexes the level and counter arrays below.
    if (ilvl >= kLevels) return std::nullopt;
    const auto num_at = nums.find(std::string(num_id));
    if (num_at == nums.end()) return std::nullopt;
    const Num& num = num_at->second;
    const auto abstract_at = abstracts.find(num.abstract_id);
    if (abstract_at == abstracts.end()) return std::nullopt;
    const Levels& base_levels = abstract_at->second;
    // An instance's override replaces the whole level; its unset fields are not filled in from the
    // abstract definition.
    auto level_of = [&](std::size_t k) -> const Level* {
        if (num.level_overrides[k]) return &*num.level_overrides[k];
        if (base_levels[k]) return &*base_levels[k];
        return nullptr;
    };
    const Level* level = level_of(ilvl);
    if (level == nullptr) return std::nullopt;

    const bool overridden =
        std::any_of(num.start_overrides.begin(), num.start_overrides.end(), [](const auto& s) { return s.has_value(); });
    // Instances without start overrides share their definition's counters, so a second one goes on
    // at 4 after the first ended at 3. A single start override on any level gives the instance
    // counters of its own. The prefixes keep instance "5" and definition "5" apart.
    const std::string key = overridden ? fmt::format("n:{}", num_id) : fmt::format("a:{}", num.abstract_id);
    auto& counts = counters[key];

    std::uint32_t number = 0;
    if (counts[ilvl]) {
        // Stays at the largest value instead of wrapping round to 0.
        number = *counts[ilvl] == std::numeric_limits<std::uint32_t>::max() ? *counts[ilvl] : *counts[ilvl] + 1;
    } else if (overridden && num.start_overrides[ilvl]) {
        number = *num.start_overrides[ilvl];
    } else {
        number = level->start;
    }
    counts[ilvl] = number;
    for (std::size_t j = ilvl + 1; j < kLevels; ++j) {
        const Level* deeper = level_of(j);
        // The restart value is one-based and ilvl zero-based. With restart 1 on level 2, a
        // paragraph at level 0 resets it (1 <= 0 is false), but one at level 1 leaves it running.
        const bool keeps = deeper != nullptr && deeper->restart && *deeper->restart <= ilvl;
        if (!keeps) counts[j].reset();
    }

    // The level text with "%1".."%9" replaced: this level by `marker`, the
    // others by their current numbers.
    auto expand = [&](std::string_view marker, bool escape) {
        std::string out;
        std::size_t at = 0;
        const std::string_view text = level->text;
        while (at < text.size()) {
            std::size_t after = at;
            const char32_t c = base::utf8::decode(text, after);
            if (c == U'%' && after < text.size() && text[after] >= '1' && text[after] <= '9') {
                // The digits 1 to 9 map to 0 to 8, so k stays within the level arrays. At level 1,
                // with level 0 at 3, the text "%1.%2)" becomes "3.^#)".
                const std::size_t k = static_cast<std::size_t>(text[after] - '1');
                at = after + 1;
                if (k == ilvl) {
                    out += marker;
                    continue;
                }
                const Level* other = level_of(k);
                // A level that has no count yet shows the number it would start at. The value is
                // not stored, so its first real paragraph still gets that number.
                std::uint32_t value = 1;
                if (counts[k]) {
                    value = *counts[k];
                } else if (overridden && num.start_overrides[k]) {
                    value = *num.start_overrides[k];
                } else if (other != nullptr) {
                    value = other->start;
                }
                std::string written;
                // Legal numbering writes the other levels in plain decimals, so an upper Roman 2
                // shows as "2", not "II". Otherwise a bullet or blank level adds nothing here.
                if (level->legal) {
                    written = std::to_string(value);
                } else if (other != nullptr && other->format.kind == LevelFormat::Kind::Number) {
                    written = velmora_doc::attrs::format(other->format.style, value);
                }
                for (const char w : written) {
                    out.push_back(w);
                    // In a number expression the caret introduces codes such as "^#", so a literal
                    // one is doubled. The marker above is added as it is because it is such a
                    // code.
                    if (escape && w == '^') out.push_back('^');
                }
                continue;
            }
            at = after;
            if (c == U'\r' || c == U'\n') continue;
            base::utf8::append(out, c);
            if (escape && c == U'^') out.push_back('^');
        }
        return out;
    };

    velmora_doc::attrs::ParaAttrs attrs;
    attrs.left_indent = level->left;
    attrs.first_line_indent = level->first_line;
    const std::string_view separator = level->suffix == Suffix::Tab     ? "\t"
                                       : level->suffix == Suffix::Space ? " "
                                                                        : "";
    switch (level->format.kind) {
        case LevelFormat::Kind::Number:
            attrs.list_type = velmora_doc::attrs::ListType::Numbers;
            attrs.number_style = level->format.style;
            // The separator is part of the expression here, with a tab written as a code: "%1."
            // becomes "^#.^t". The other list kinds carry it in list_separator.
            attrs.number_expression = expand("^#", true) + (level->suffix == Suffix::Tab ? "^t" : std::string(separator));
            break;
        case LevelFormat::Kind::Bullet:
            attrs.list_type = velmora_doc::attrs::ListType::Bullets;
            attrs.bullet_char = level->picture_bullet ? std::string("\u2022") : bullet_char(level->text, level->font);
            attrs.list_separator = std::string(separator);
            break;
        case LevelFormat::Kind::Blank: {
            // Only the level's literal text (and its parents' numbers) is a
            // label; without any (outline numbering on headings) there is none.
            std::string label = expand("", false);
            // The label goes into bullet_char, not into a number expression, so carets are not
            // doubled and this level's own number is left out. Even without a label the indents
            // are returned and the counter has advanced.
            if (label.empty()) {
                attrs.list_type = velmora_doc::attrs::ListType::None;
                break;
            }
            attrs.list_type = velmora_doc::attrs::ListType::Bullets;
            attrs.bullet_char = std::move(label);
            attrs.list_separator = std::string(separator);
            break;
        }
    }
    return std::make_pair(std::move(attrs), number);
}

}  // namespace velmora_textimport::docx_numbering
