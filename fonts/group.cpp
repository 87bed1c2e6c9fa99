/*
 * Decides which menu group a font belongs to and which localised family name it shows, reading the
 * font's own tables. classify asks declared_group first, which tries the "meta" languages, then
 * the languages of the family names, then the code-page bits; only when all are silent does it
 * probe the character map. For a CJK group it then searches the name table for a name in that
 * group's language. FontFace::menu_group runs this once per face and keeps the result, while
 * sort_for_menu orders finished families by group and shown name.
 */
#include "fonts/group.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "base/utf8.hpp"
#include "fonts/face.hpp"
#include "fonts/text.hpp"

namespace velmora_fonts::group {

namespace {

// The record count is a 16-bit field, so a font can declare up to 65,535 records. Those after the
// 512th are ignored, which bounds the loops in declared_group and classify.
constexpr std::size_t kMaxNameRecords = 512;
constexpr std::size_t kMaxMetaEntries = 64;

// Reads the language id of a platform 3 name record. Other languages give nothing rather than
// Western, so an English record never outvotes a Japanese one.
std::optional<FontGroup> windows_language_group(std::uint16_t language) {
    switch (language) {
        case 0x0411: return FontGroup::Japanese;
        case 0x0804:
        case 0x1004: return FontGroup::ChineseSimplified;
        case 0x0404:
        case 0x0C04:
        case 0x1404: return FontGroup::ChineseTraditional;
        case 0x0412: return FontGroup::Korean;
        default: return std::nullopt;
    }
}

// The same for platform 1 records, which number languages differently. Only declared_group uses
// it; the localised name in classify comes from platform 3 records alone.
std::optional<FontGroup> mac_language_group(std::uint16_t language) {
    switch (language) {
        case 11: return FontGroup::Japanese;
        case 19: return FontGroup::ChineseTraditional;
        case 23: return FontGroup::Korean;
        case 33: return FontGroup::ChineseSimplified;
        default: return std::nullopt;
    }
}

// The name table's records when they all lie inside it (at most `limit` of them).
struct NameTable {
    sfnt::Bytes table;
    std::size_t count = 0;
    // Start of the string data, counted from the start of the table. It is not checked here, so a
    // string must be fetched through sfnt::slice.
    std::size_t storage = 0;
};

std::optional<NameTable> group_name_table(const sfnt::Font& font) {
    const auto table = font.table(sfnt::tag("name"));
    if (!table || table->size() < 6) return std::nullopt;
    const std::size_t count = sfnt::be16(table->data() + 2);
    // The header takes 6 bytes and each record 12, so 3 records need 42 bytes. The full declared
    // count is tested before the cap, so a table too short for its own count is refused whole.
    if (table->size() < 6 + count * 12) return std::nullopt;
    return NameTable{*table, std::min(count, kMaxNameRecords), sfnt::be16(table->data() + 4)};
}

// Maps one language tag to a group. "zh-TW" splits into "zh" and "tw" and gives Traditional
// Chinese; "zh-SG" matches no earlier test and falls to the bare "zh", Simplified. That bare test
// must stay last among the Chinese ones, or it would swallow "zh-TW".
std::optional<FontGroup> meta_entry_group(std::string_view entry) {
    std::string e(text::trim(entry));
    for (char& ch : e) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    // The subtags are views into e, so e must not change from here on.
    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= e.size(); ++i) {
        // The loop runs one step past the last character so that the end closes the final subtag.
        // An empty entry thus yields one empty subtag, which matches nothing.
        if (i == e.size() || e[i] == '-' || e[i] == '_') {
            subtags.push_back(std::string_view(e).substr(start, i - start));
            start = i + 1;
        }
    }
    const auto any = [&](std::initializer_list<std::string_view> words) {
        return std::any_of(subtags.begin(), subtags.end(), [&](std::string_view s) {
            return std::find(words.begin(), words.end(), s) != words.end();
        });
    };
    const std::string_view first = subtags.empty() ? std::string_view() : subtags.front();
    if (any({"jpan", "hira", "kana"}) || first == "ja") return FontGroup::Japanese;
    if (any({"kore", "hang"}) || first == "ko") return FontGroup::Korean;
    if (any({"hant"}) || (first == "zh" && any({"tw", "hk", "mo"}))) return FontGroup::ChineseTraditional;
    if (any({"hans"}) || first == "zh") return FontGroup::ChineseSimplified;
    return std::nullopt;
}

// Looks for a region or script word in the family name. Words must match whole and in capitals:
// "Example Sans TC" gives Traditional Chinese, "Example Sanstc" nothing. The first known word
// wins.
std::optional<FontGroup> family_word_group(std::string_view family) {
    std::size_t offset = 0;
    std::size_t word_start = 0;
    const auto check = [](std::string_view word) -> std::optional<FontGroup> {
        if (word == "JP") return FontGroup::Japanese;
        if (word == "SC" || word == "CN" || word == "GB") return FontGroup::ChineseSimplified;
        if (word == "TC" || word == "HK" || word == "TW" || word == "MO" || word == "HC") {
            return FontGroup::ChineseTraditional;
        }
        if (word == "KR") return FontGroup::Korean;
        return std::nullopt;
    };
    while (offset <= family.size()) {
        // decode moves offset past the character, so the word's end has to be remembered first.
        // The next word then starts after the separator, however many bytes that took.
        const std::size_t here = offset;
        bool separator = offset == family.size();
        if (!separator) {
            const char32_t c = base::utf8::decode(family, offset);
            separator = c == U'-' || c == U'_' || text::is_white_space(c);
        } else {
            // Steps past the end to stop the loop, after the end itself has served as the
            // separator of the last word.
            ++offset;
        }
        if (separator) {
            if (auto g = check(family.substr(word_start, here - word_start))) return g;
            word_start = offset;
        }
    }
    return std::nullopt;
}

}  // namespace

bool FamilyInfo::matches(std::string_view query) const {
    if (query.empty()) return true;
    if (text::to_lower(family).find(query) != std::string::npos) return true;
    return localised && text::to_lower(*localised).find(query) != std::string::npos;
}

std::optional<FontGroup> meta_group(sfnt::Bytes meta, sfnt::Tag data_tag) {
    const auto count = sfnt::u32(meta, 12);
    if (!count) return std::nullopt;
    // The count is an untrusted 32-bit number, but the loop stops at the first 12-byte map that
    // does not fit in the table. Each map holds a tag, an offset and a length.
    for (std::size_t i = 0; i < *count; ++i) {
        const auto map = sfnt::slice(meta, 16 + i * 12, 12);
        if (!map) return std::nullopt;
        if (sfnt::be32(map->data()) != data_tag) continue;
        const auto data = sfnt::slice(meta, sfnt::be32(map->data() + 4), sfnt::be32(map->data() + 8));
        if (!data) return std::nullopt;
        const std::string_view list(reinterpret_cast<const char*>(data->data()), data->size());
        std::optional<FontGroup> best;
        std::size_t start = 0;
        for (std::size_t n = 0; n < kMaxMetaEntries && start <= list.size(); ++n) {
            std::size_t comma = list.find(',', start);
            if (comma == std::string_view::npos) comma = list.size();
            const std::string_view entry = list.substr(start, comma - start);
            if (base::utf8::is_valid(entry)) {
                // The lowest group wins, not the first listed: "ko, ja" gives Japanese (1), not
                // Korean (4).
                if (auto g = meta_entry_group(entry); g && (!best || *g < *best)) best = g;
            }
            start = comma + 1;
        }
        // Only the first map with this tag is read. If its list names no CJK language the result
        // is empty, just as when the tag is absent, so declared_group moves on to its next source.
        return best;
    }
    return std::nullopt;
}

std::vector<FontGroup> code_page_groups(std::uint32_t code_pages) {
    std::vector<FontGroup> out;
    static constexpr std::array<std::pair<int, FontGroup>, 5> kBits{{{17, FontGroup::Japanese},
                                                                     {18, FontGroup::ChineseSimplified},
                                                                     {19, FontGroup::Korean},
                                                                     {20, FontGroup::ChineseTraditional},
                                                                     {21, FontGroup::Korean}}};
    for (const auto& [bit, g] : kBits) {
        if ((code_pages >> bit) & 1) out.push_back(g);
    }
    // The bits do not follow menu order, and two of them mean Korean. Bits 19, 20 and 21 collect
    // Korean, Traditional Chinese, Korean; sorting brings the two Koreans together, which
    // std::unique needs, and leaves Traditional Chinese, Korean.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<FontGroup> declared_group(const sfnt::Font& font, std::string_view family) {
    if (const auto meta = font.table(sfnt::tag("meta")); meta && meta->size() >= 16) {
        // "slng" is consulted only when "dlng" gives no CJK group, so the languages a font is
        // designed for outrank those it merely supports.
        if (auto g = meta_group(*meta, sfnt::tag("dlng"))) return g;
        if (auto g = meta_group(*meta, sfnt::tag("slng"))) return g;
    }
    if (const auto names = group_name_table(font)) {
        std::optional<FontGroup> best;
        for (std::size_t i = 0; i < names->count; ++i) {
            const std::uint8_t* r = names->table.data() + 6 + i * 12;
            const std::uint16_t id = sfnt::be16(r + 6);
            // Only family names count: id 1 is the family and 16 the typographic family. A record
            // in a CJK language under either id is taken as a sign of the font's group.
            if (id != 16 && id != 1) continue;
            const std::uint16_t platform = sfnt::be16(r);
            const std::uint16_t language = sfnt::be16(r + 4);
            std::optional<FontGroup> g;
            if (platform == 1) g = mac_language_group(language);
            if (platform == 3) g = windows_language_group(language);
            if (g && (!best || *g < *best)) best = g;
        }
        if (best) return best;
    }
    // Version 0 of this table has no code-page fields, so the version must be non-zero and the
    // table must reach byte 82 before the first field is read.
    if (const auto os2 = font.table(sfnt::tag("OS/2")); os2 && os2->size() >= 82 && sfnt::be16(os2->data()) != 0) {
        const std::uint32_t cp1 = sfnt::be32(os2->data() + 78);
        const std::uint32_t cp2 = os2->size() >= 86 ? sfnt::be32(os2->data() + 82) : 0;
        // Two zero fields say nothing and leave the choice to the character map. With bits set but
        // none for CJK, even if only in the second field, the font counts as declared Western and
        // classify does not probe it.
        if (cp1 != 0 || cp2 != 0) {
            const std::vector<FontGroup> groups = code_page_groups(cp1);
            if (groups.empty()) return FontGroup::Western;
            if (groups.size() == 1) return groups.front();
            // The name settles fonts that claim several groups, but only for a group among the
            // claimed bits. With bits 17 and 18, "Example SC" gives Simplified Chinese; without
            // such a word the lowest group, Japanese, is taken.
            if (auto g = family_word_group(family); g && std::find(groups.begin(), groups.end(), *g) != groups.end()) {
                return g;
            }
            return groups.front();
        }
    }
    return std::nullopt;
}

std::pair<FontGroup, std::optional<std::string>> classify(const sfnt::Font& font, std::string_view family) {
    std::optional<FontGroup> g = declared_group(font, family);
    if (!g) {
        g = FontGroup::Western;
        if (sfnt::has_usable_cmap(font)) {
            // The order decides, as the first mapped character wins. Japanese and Korean fonts
            // usually hold Han characters too, so kana and Hangul come before them; a font with
            // only the Han probes becomes Simplified Chinese.
            static constexpr std::array<std::pair<char32_t, FontGroup>, 9> kProbes{{
                {0x3042, FontGroup::Japanese},
                {0x30A2, FontGroup::Japanese},
                {0x306E, FontGroup::Japanese},
                {0xAC00, FontGroup::Korean},
                {0xD55C, FontGroup::Korean},
                {0xC774, FontGroup::Korean},
                {0x4E00, FontGroup::ChineseSimplified},
                {0x4E2D, FontGroup::ChineseSimplified},
                {0x4EBA, FontGroup::ChineseSimplified},
            }};
            for (const auto& [c, group] : kProbes) {
                if (sfnt::map_char(font, c) != 0) {
                    g = group;
                    break;
                }
            }
        }
    }
    if (*g == FontGroup::Western) return {FontGroup::Western, std::nullopt};
    const auto names = group_name_table(font);
    if (!names) return {*g, std::nullopt};
    // All records are searched for id 16 before any is taken for id 1, so a typographic family
    // name wins wherever it stands in the table.
    for (const std::uint16_t wanted : {std::uint16_t{16}, std::uint16_t{1}}) {
        for (std::size_t i = 0; i < names->count; ++i) {
            const std::uint8_t* r = names->table.data() + 6 + i * 12;
            if (sfnt::be16(r + 6) != wanted || sfnt::be16(r) != 3) continue;
            const std::uint16_t encoding = sfnt::be16(r + 2);
            // Strings under these encodings are read as big-endian UTF-16 below; any other
            // encoding would decode to the wrong text.
            if (encoding != 0 && encoding != 1 && encoding != 10) continue;
            // The name must be in a language of the chosen group: a Korean font's Japanese name is
            // passed over. Unknown languages give an empty optional, which never equals g.
            if (windows_language_group(sfnt::be16(r + 4)) != g) continue;
            const auto bytes = sfnt::slice(names->table, names->storage + sfnt::be16(r + 10), sfnt::be16(r + 8));
            if (!bytes) continue;
            // Halving the size drops an odd last byte, so the lambda never reads past the slice.
            const std::string decoded = base::utf8::from_utf16(
                bytes->size() / 2, [&](std::size_t k) { return sfnt::be16(bytes->data() + 2 * k); });
            const std::string_view trimmed = text::trim(decoded);
            if (trimmed.empty()) continue;
            // A localised name equal to the family adds nothing to show. It still ends the search,
            // so later records are not tried.
            if (trimmed == family) return {*g, std::nullopt};
            return {*g, std::string(trimmed)};
        }
    }
    return {*g, std::nullopt};
}

std::optional<std::vector<std::uint8_t>> sfnt(std::vector<std::pair<sfnt::Tag, std::vector<std::uint8_t>>> tables) {
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t n = tables.size();
    if (n > 65535) return std::nullopt;
    // Finds the largest power of two not above n for the header's search fields. For 10 tables,
    // power is 8, selector 3, search_range 128 and range_shift 160 - 128 = 32.
    std::size_t power = 1;
    std::uint16_t selector = 0;
    while (power * 2 <= std::max<std::size_t>(n, 1)) {
        power *= 2;
        ++selector;
    }
    std::uint32_t search_range = static_cast<std::uint32_t>(power * 16);
    std::uint32_t range_shift = n * 16 > search_range ? static_cast<std::uint32_t>(n * 16 - search_range) : 0;
    // From 4096 tables on, power * 16 is at least 65,536 and no longer fits the 16-bit field, so
    // fixed values are written instead.
    if (n > 4095) {
        search_range = 0xFFFF;
        range_shift = 0;
    }
    std::vector<std::uint8_t> out;
    const auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    const auto put32 = [&](std::uint64_t v) {
        put16(static_cast<std::uint32_t>(v >> 16) & 0xFFFF);
        put16(static_cast<std::uint32_t>(v) & 0xFFFF);
    };
    put32(0x00010000);
    put16(static_cast<std::uint32_t>(n));
    put16(search_range);
    put16(selector);
    put16(range_shift);
    // Table data starts after the 12-byte header and one 16-byte entry per table. The sum is kept
    // in 64 bits so that passing the 32-bit limit is noticed below rather than wrapping.
    std::uint64_t offset = 12 + 16 * std::uint64_t{n};
    for (const auto& [t, bytes] : tables) {
        if (offset > 0xFFFFFFFF || bytes.size() > 0xFFFFFFFF) return std::nullopt;
        put32(t);
        put32(0);
        put32(offset);
        put32(bytes.size());
        // Each table is padded to a multiple of four, so 5 bytes take up 8. This must agree with
        // the padding in the second loop, or the offsets would point at the wrong bytes.
        offset += (bytes.size() + 3) / 4 * 4;
    }
    for (const auto& [t, bytes] : tables) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

void sort_for_menu(std::vector<FamilyInfo>& families, bool primary_names) {
    struct Keyed {
        FontGroup group;
        std::string name;
        std::size_t position;
    };
    std::vector<Keyed> keys;
    keys.reserve(families.size());
    for (std::size_t i = 0; i < families.size(); ++i) {
        const FamilyInfo& f = families[i];
        const std::string& shown = (f.localised && !primary_names) ? *f.localised : f.family;
        keys.push_back({f.group, text::to_lower(shown), i});
    }
    // The position comes last in the key, so equal names keep their input order although std::sort
    // is not stable.
    std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.group, a.name, a.position) < std::tie(b.group, b.name, b.position);
    });
    std::vector<FamilyInfo> sorted;
    sorted.reserve(families.size());
    // Each position occurs once, so no family is moved from twice. The keys own their lower-cased
    // names and do not depend on the moved strings.
    for (const Keyed& k : keys) sorted.push_back(std::move(families[k.position]));
    families = std::move(sorted);
}

}  // namespace velmora_fonts::group

namespace velmora_fonts::fontdb {

const MenuGroup& FontFace::menu_group() const {
    // Runs once even when several threads ask at the same time. If the font cannot be opened,
    // group_ keeps its initial value and no later call tries again.
    std::call_once(group_once_, [this] {
        auto font = open();
        if (!font) return;
        auto [g, localised] = group::classify(*font, family);
        group_ = MenuGroup{g, std::move(localised)};
    });
    return group_;
}

}  // namespace velmora_fonts::fontdb
