/*
 * Looks up interface texts in per-language hash tables, keyed by their English text, and gives the
 * key itself back when there is no translation. A language code selects a table, which is built on
 * first use from one column of the shared rows; the Arabic one is then topped up from a separate
 * gap text. The labels, workspace names and bracketed names all go through the same lookup after
 * their own checks. The character set of a language is gathered from those same tables and cached
 * under a lock.
 */
#include "ui/i18n/i18n.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/utf8.hpp"
#include "ui/i18n/tables.hpp"

namespace velmora_ui::i18n {
namespace {

// A hash of a key eight bytes at a time (keys are short interface texts).
struct KeyHash {
    // The length seeds the hash, so a short tail padded with zeros differs from a key that really
    // holds those zero bytes. An 11-byte key takes one round of the loop, then a tail of 3 bytes.
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
        const char* p = s.data();
        std::size_t n = s.size();
        while (n >= 8) {
            std::uint64_t v = 0;
            std::memcpy(&v, p, 8);
            h = (h ^ v) * 0xFF51AFD7ED558CCDULL;
            h ^= h >> 32;
            p += 8;
            n -= 8;
        }
        std::uint64_t v = 0;
        if (n > 0) std::memcpy(&v, p, n);
        h = (h ^ v) * 0xC4CEB9FE1A85EC53ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

using LookupTable = std::unordered_map<std::string_view, std::string_view, KeyHash>;

// The column of one language: the texts of every row, indexed by their English keys.
LookupTable column_of(std::size_t column) {
    LookupTable table;
    // Set before the reserve, which sizes the buckets by it: at 0.5, n rows get at least 2n
    // buckets.
    table.max_load_factor(0.5F);
    table.reserve(tables::every_language().size());
    // The table holds views, so the rows must outlive it. When two rows share a key, emplace keeps
    // the first.
    for (const tables::ElevenRow& row : tables::every_language()) table.emplace(row[0], row[column]);
    return table;
}

// One table per language, built on its first lookup (function-local statics are built once,
// under a lock), holding everything `tr` finds for it: one hash per lookup.
template <std::size_t Column>
const LookupTable* column_table() {
    static const LookupTable table = column_of(Column);
    return &table;
}

// Packs two letters into one switch value: 'd', 'e' gives 0x6465. The casts through unsigned char
// keep a negative char from spreading its sign bits over the other letter.
constexpr unsigned language_code(char a, char b) {
    return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
}

// Null means that keys are shown as they are: for English (the empty code) and for any code not
// matched exactly, lower case included.
const LookupTable* table_for(std::string_view language) {
    // Two letters, or "pt-br": a switch instead of a row of comparisons.
    if (language == "pt-br") return column_table<7>();
    if (language.size() != 2) return nullptr;
    switch (language_code(language[0], language[1])) {
        case language_code('d', 'e'): return column_table<1>();
        case language_code('f', 'r'): return column_table<2>();
        case language_code('e', 's'): return column_table<3>();
        case language_code('j', 'a'): return column_table<4>();
        case language_code('z', 'h'): return column_table<5>();
        case language_code('a', 'r'): {
            static const LookupTable table = [] {
                LookupTable t = column_of(6);
                for (const auto& [key, value] : gap_lines(tables::arabic_gap_text())) t.emplace(key, value);  // rows win
                return t;
            }();
            return &table;
        }
        case language_code('i', 't'): return column_table<8>();
        case language_code('u', 'k'): return column_table<9>();
        case language_code('k', 'a'): return column_table<10>();
        default: return nullptr;
    }
}

constexpr std::array<std::string_view, 8> kWorkspaces = {
    "Essentials", "Essentials Classic",  "Advanced",           "Book", "Digital Publishing", "Interactive for PDF",
    "Printing and Proofing", "Typography"};

}  // namespace

// The result may be a view of the caller's own key, so it must not be kept longer than that key.
std::string_view tr(std::string_view language, std::string_view key) {
    const LookupTable* table = table_for(language);
    if (table == nullptr) return key;
    auto found = table->find(key);
    return found != table->end() ? found->second : key;
}

std::string_view tr_context(std::string_view language, std::string_view key, std::string_view context) {
    if (language == "uk") {
        if (key == "Group" && context == "selection") return "Група";
        if (key == "Columns" && context == "table") return "Стовпці";
    }
    return tr(language, key);
}

// A count of 3 reads "3 noun", but "noun: 3" in Ukrainian and Georgian. The noun is looked up as
// given, whatever the count.
std::string count_label(std::string_view language, std::string_view noun, std::uint64_t count) {
    const std::string_view shown = tr(language, noun);
    if (language == "uk" || language == "ka") return fmt::format("{}: {}", shown, count);
    return fmt::format("{} {}", count, shown);
}

std::string_view workspace_name(std::string_view language, std::string_view name) {
    // A name outside the list stays as it is, even if it happens to be a key of the table.
    if (std::find(kWorkspaces.begin(), kWorkspaces.end(), name) == kWorkspaces.end()) return name;
    return tr(language, name);
}

std::string_view builtin_name(std::string_view language, std::string_view name) {
    // The brackets are part of the key looked up; "[]" is too short and comes back unchanged.
    if (name.size() < 3 || !name.starts_with('[') || !name.ends_with(']')) return name;
    return tr(language, name);
}

// Reads lines of the form tab, key, tab, value; the views returned point into the given text.
// Lines of another form, comments and empty values are skipped.
std::vector<std::pair<std::string_view, std::string_view>> gap_lines(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        // The last line has no feed, and npos + 1 would wrap to 0 and read the same text again
        // without end.
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) continue;
        const std::size_t first = line.find('\t');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find('\t', first + 1);
        // The first tab must open the line; tabs after the second belong to the value.
        if (second == std::string_view::npos || first != 0) continue;
        const std::string_view key = line.substr(first + 1, second - first - 1);
        const std::string_view value = line.substr(second + 1);
        if (value.empty()) continue;
        out.emplace_back(key, value);
    }
    return out;
}

// The reference stays valid after the lock is released, since map nodes don't move and no entry is
// erased or changed. The set leaves the code points sorted and without duplicates.
const std::vector<char32_t>& code_points(std::string_view language) {
    static std::mutex lock;
    static std::map<std::string, std::vector<char32_t>, std::less<>> built;
    std::lock_guard guard(lock);
    auto found = built.find(language);
    if (found != built.end()) return found->second;
    std::set<char32_t> chars;
    if (const LookupTable* table = table_for(language)) {
        for (const auto& [key, value] : *table) {
            std::size_t at = 0;
            while (at < value.size()) chars.insert(base::utf8::decode(value, at));
        }
    }
    // Added for every language, even one without a table, so the list of language names is covered
    // whichever is current.
    for (const auto& [code, name] : languages()) {
        std::size_t at = 0;
        while (at < name.size()) chars.insert(base::utf8::decode(name, at));
    }
    return built.emplace(std::string(language), std::vector<char32_t>(chars.begin(), chars.end())).first->second;
}

const std::vector<std::pair<std::string_view, std::string_view>>& languages() {
    static const std::vector<std::pair<std::string_view, std::string_view>> all = {
        {"", "English"},       {"de", "Deutsch"},  {"fr", "Français"},
        {"es", "Español"},     {"ja", "日本語"},   {"zh", "简体中文"},
        {"ar", "العربية"},     {"pt-br", "Português (Brasil)"},
        {"it", "Italiano"},    {"uk", "Українська"}, {"ka", "ქართული"}};
    return all;
}

}  // namespace velmora_ui::i18n
