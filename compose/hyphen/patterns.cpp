#include "compose/hyphen/patterns.hpp"

#include "base/utf8.hpp"
#include "compose/hyphen/builtin_data.hpp"
#include "compose/hyphen/loaded.hpp"

namespace velmora_compose::hyphen::patterns {

namespace {

constexpr std::uint8_t kLastCode = 62;
constexpr std::size_t kMaxPatternLetters = 9;

std::uint64_t pattern_key(const std::uint8_t* codes, std::size_t count) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < count; ++i) {
        key = (key << 6) | codes[i];
    }
    return key | (static_cast<std::uint64_t>(count) << 58);
}

bool is_pattern_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

}  // namespace

Patterns::Patterns() { ascii_letters_[U'.' - 1] = 1; }

std::optional<std::uint8_t> Patterns::code_of(char32_t c) const {
    if (c >= 1 && c <= 0x7F) {
        const std::uint8_t code = ascii_letters_[c - 1];
        return code == 0 ? std::nullopt : std::optional<std::uint8_t>(code);
    }
    for (const auto& [letter, code] : wide_letters_) {
        if (letter == c) {
            return code;
        }
    }
    return std::nullopt;
}

bool Patterns::insert(std::string_view pattern) {
    std::vector<std::uint8_t> codes;
    std::vector<std::uint8_t> values{0};
    std::size_t offset = 0;
    while (offset < pattern.size()) {
        const char32_t c = base::utf8::decode(pattern, offset);
        if (c >= U'0' && c <= U'9') {
            values.back() = static_cast<std::uint8_t>(c - U'0');
            continue;
        }
        std::optional<std::uint8_t> code = code_of(c);
        if (!code) {
            if (next_code_ > kLastCode) {
                return false;
            }
            code = next_code_++;
            if (c >= 1 && c <= 0x7F) {
                ascii_letters_[c - 1] = *code;
            } else {
                wide_letters_.emplace_back(c, *code);
            }
        }
        codes.push_back(*code);
        values.push_back(0);
    }
    if (codes.empty() || codes.size() > kMaxPatternLetters) {
        return false;
    }
    longest_ = std::max(longest_, codes.size());
    table_.insert_or_assign(pattern_key(codes.data(), codes.size()), std::move(values));
    return true;
}

Patterns Patterns::parse(std::string_view text) {
    Patterns patterns;
    std::size_t line_start = 0;
    while (line_start <= text.size()) {
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) {
            line_end = text.size();
        }
        std::string_view line = text.substr(line_start, line_end - line_start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::size_t first = 0;
        while (first < line.size() && is_pattern_blank(line[first])) {
            ++first;
        }
        if (first < line.size() && line[first] != '%' && line[first] != '#') {
            std::size_t pos = first;
            while (pos < line.size()) {
                while (pos < line.size() && is_pattern_blank(line[pos])) {
                    ++pos;
                }
                std::size_t end = pos;
                while (end < line.size() && !is_pattern_blank(line[end])) {
                    ++end;
                }
                if (end > pos) {
                    patterns.insert(line.substr(pos, end - pos));
                }
                pos = end;
            }
        }
        line_start = line_end + 1;
    }
    return patterns;
}

std::optional<std::vector<std::uint8_t>> Patterns::values(std::u32string_view word) const {
    std::vector<std::uint8_t> codes;
    codes.reserve(word.size() + 2);
    codes.push_back(1);
    for (const char32_t c : word) {
        const std::optional<std::uint8_t> code = code_of(c);
        if (!code) {
            return std::nullopt;
        }
        codes.push_back(*code);
    }
    codes.push_back(1);
    std::vector<std::uint8_t> values(word.size() + 3, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::size_t most = std::min(codes.size() - i, longest_);
        for (std::size_t k = 1; k <= most; ++k) {
            const auto found = table_.find(pattern_key(codes.data() + i, k));
            if (found == table_.end()) {
                continue;
            }
            const std::vector<std::uint8_t>& pattern = found->second;
            for (std::size_t j = 0; j < pattern.size(); ++j) {
                values[i + j] = std::max(values[i + j], pattern[j]);
            }
        }
    }
    return std::vector<std::uint8_t>(values.begin() + 1, values.begin() + static_cast<std::ptrdiff_t>(word.size() + 2));
}

namespace {

Patterns parse_en_us() { return Patterns::parse(builtin::en_us_patterns()); }

Loaded<Patterns>& en_us_patterns_slot() {
    static Loaded<Patterns> slot(parse_en_us);
    return slot;
}

}  // namespace

std::shared_ptr<const Patterns> Patterns::en_us() { return en_us_patterns_slot().get(); }

void Patterns::release_en_us() { en_us_patterns_slot().release(); }

bool Patterns::en_us_held() { return en_us_patterns_slot().held(); }

}  // namespace velmora_compose::hyphen::patterns
