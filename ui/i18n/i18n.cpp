#include "ui/i18n/i18n.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/utf8.hpp"
#include "ui/i18n/tables.hpp"

namespace velmora_ui::i18n {
namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;

Table table_of_pairs(std::span<const tables::Pair> pairs) {
    Table table;
    table.reserve(pairs.size());
    for (const auto& [key, value] : pairs) table.emplace(key, value);
    return table;
}

Table five_column(std::size_t column) {
    Table table;
    table.reserve(tables::five_languages().size());
    for (const tables::FiveRow& row : tables::five_languages()) table.emplace(row[0], row[column]);
    return table;
}

// Each table is built on its first lookup (function-local statics are built once, under a lock).
const Table& german_table() {
    static const Table table = table_of_pairs(tables::german());
    return table;
}
const Table& japanese_table() {
    static const Table table = table_of_pairs(tables::japanese());
    return table;
}
const Table& arabic_table() {
    static const Table table = [] {
        Table t = table_of_pairs(tables::arabic());
        for (const auto& [key, value] : gap_lines(tables::arabic_gap_text())) t.emplace(key, value);  // pairs win
        return t;
    }();
    return table;
}
const Table& brazilian_table() {
    static const Table table = table_of_pairs(tables::brazilian_portuguese());
    return table;
}
const Table& italian_table() {
    static const Table table = table_of_pairs(tables::italian());
    return table;
}
const Table& ukrainian_table() {
    static const Table table = table_of_pairs(tables::ukrainian());
    return table;
}
const Table& georgian_table() {
    static const Table table = table_of_pairs(tables::georgian());
    return table;
}
const Table& five_column_table(std::size_t column) {
    static const std::array<Table, 6> columns = [] {
        std::array<Table, 6> all;
        for (std::size_t c = 1; c < all.size(); ++c) all[c] = five_column(c);
        return all;
    }();
    return columns[column];
}

const std::string_view* find_in(const Table& table, std::string_view key) {
    auto found = table.find(key);
    return found != table.end() ? &found->second : nullptr;
}

// The tables `tr` consults for a language, in order (at most two).
std::array<const Table*, 2> tables_for(std::string_view language) {
    if (language == "de") return {&german_table(), &five_column_table(1)};
    if (language == "fr") return {&five_column_table(2), nullptr};
    if (language == "es") return {&five_column_table(3), nullptr};
    if (language == "ja") return {&japanese_table(), &five_column_table(4)};
    if (language == "zh") return {&five_column_table(5), nullptr};
    if (language == "ar") return {&arabic_table(), nullptr};
    if (language == "pt-br") return {&brazilian_table(), nullptr};
    if (language == "it") return {&italian_table(), nullptr};
    if (language == "uk") return {&ukrainian_table(), nullptr};
    if (language == "ka") return {&georgian_table(), nullptr};
    return {nullptr, nullptr};
}

constexpr std::array<std::string_view, 8> kWorkspaces = {
    "Essentials", "Essentials Classic",  "Advanced",           "Book", "Digital Publishing", "Interactive for PDF",
    "Printing and Proofing", "Typography"};

}  // namespace

std::string_view tr(std::string_view language, std::string_view key) {
    for (const Table* table : tables_for(language)) {
        if (table == nullptr) break;
        if (const std::string_view* found = find_in(*table, key)) return *found;
    }
    return key;
}

std::string_view tr_context(std::string_view language, std::string_view key, std::string_view context) {
    if (language == "uk") {
        if (key == "Group" && context == "selection") return "Група";
        if (key == "Columns" && context == "table") return "Стовпці";
    }
    return tr(language, key);
}

std::string count_label(std::string_view language, std::string_view noun, std::uint64_t count) {
    const std::string_view shown = tr(language, noun);
    if (language == "uk" || language == "ka") return fmt::format("{}: {}", shown, count);
    return fmt::format("{} {}", count, shown);
}

std::string_view workspace_name(std::string_view language, std::string_view name) {
    if (std::find(kWorkspaces.begin(), kWorkspaces.end(), name) == kWorkspaces.end()) return name;
    return tr(language, name);
}

std::vector<std::pair<std::string_view, std::string_view>> gap_lines(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) continue;
        const std::size_t first = line.find('\t');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find('\t', first + 1);
        if (second == std::string_view::npos || first != 0) continue;
        const std::string_view key = line.substr(first + 1, second - first - 1);
        const std::string_view value = line.substr(second + 1);
        if (value.empty()) continue;
        out.emplace_back(key, value);
    }
    return out;
}

const std::vector<char32_t>& code_points(std::string_view language) {
    static std::mutex lock;
    static std::map<std::string, std::vector<char32_t>, std::less<>> built;
    std::lock_guard guard(lock);
    auto found = built.find(language);
    if (found != built.end()) return found->second;
    std::set<char32_t> chars;
    for (const Table* table : tables_for(language)) {
        if (table == nullptr) break;
        for (const auto& [key, value] : *table) {
            std::size_t at = 0;
            while (at < value.size()) chars.insert(base::utf8::decode(value, at));
        }
    }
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
