/*
 * Builds a table of hyphenation patterns from text and scores the gaps of a word with it. Each
 * pattern is stored in a hash index under a key packed from its letter codes, and so is every
 * shorter beginning of it, which lets the scoring stop as soon as no pattern can match. Where
 * patterns overlap, the highest value wins. The English set sits in a process-wide slot that loads
 * on first use and can be released.
 */
#include "compose/hyphen/patterns.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "compose/hyphen/builtin_data.hpp"
#include "compose/hyphen/loaded.hpp"

namespace velmora_compose::hyphen::patterns {

namespace {

// Letter codes must fit the 6 bits each takes in a key, and 0 is kept for "no code".
constexpr std::uint8_t kLastCode = 62;
// Nine letters take 54 bits and stay clear of the length at bit 58; a tenth would run into it.
constexpr std::size_t kMaxPatternLetters = 9;

// The codes 2 and 3 pack to 2 * 64 + 3 = 131, with the length 2 added from bit 58 up. The length
// keeps the key of any letters from being 0, which marks a free slot.
std::uint64_t pattern_key(const std::uint8_t* codes, std::size_t count) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < count; ++i) {
        key = (key << 6) | codes[i];
    }
    return key | (static_cast<std::uint64_t>(count) << 58);
}

bool is_pattern_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

// The mask is the table size less one, which works because the size is a power of two: 64, then
// doubled.
std::size_t index_hash(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

}  // namespace

const Patterns::IndexEntry* Patterns::index_find(std::uint64_t key) const {
    if (index_.empty()) return nullptr;
    const std::size_t mask = index_.size() - 1;
    // Probing slot by slot ends for a missing key too, because index_slot keeps at least half of
    // the slots free.
    for (std::size_t slot = index_hash(key, mask);; slot = (slot + 1) & mask) {
        const IndexEntry& entry = index_[slot];
        if (entry.key == key) return &entry;
        if (entry.key == 0) return nullptr;
    }
}

// Finds the entry of a key or makes one. The reference is good only until the next call, which may
// move the table.
Patterns::IndexEntry& Patterns::index_slot(std::uint64_t key) {
    // Grows before the table would be more than half full: with 64 slots and 32 in use, the next
    // call doubles it to 128.
    if (2 * (index_used_ + 1) > index_.size()) {
        std::vector<IndexEntry> old(std::max<std::size_t>(64, 2 * index_.size()));
        old.swap(index_);
        const std::size_t mask = index_.size() - 1;
        for (const IndexEntry& entry : old) {
            if (entry.key == 0) continue;
            // Slots depend on the mask, so each entry must be placed anew after growing.
            std::size_t slot = index_hash(entry.key, mask);
            while (index_[slot].key != 0) slot = (slot + 1) & mask;
            index_[slot] = entry;
        }
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = index_hash(key, mask);
    while (index_[slot].key != 0 && index_[slot].key != key) slot = (slot + 1) & mask;
    if (index_[slot].key == 0) {
        index_[slot].key = key;
        index_used_ += 1;
    }
    return index_[slot];
}

// The full stop marks a word's edge in patterns and has the fixed code 1, which `values` puts
// around each word.
Patterns::Patterns() { ascii_letters_[U'.' - 1] = 1; }

std::optional<std::uint8_t> Patterns::code_of(char32_t c) const {
    if (c >= 1 && c <= 0x7F) {
        const std::uint8_t code = ascii_letters_[c - 1];
        return code == 0 ? std::nullopt : std::optional<std::uint8_t>(code);
    }
    // A linear search is enough, as the limit on codes keeps this list short.
    for (const auto& [letter, code] : wide_letters_) {
        if (letter == c) {
            return code;
        }
    }
    return std::nullopt;
}

bool Patterns::insert(std::string_view pattern) {
    std::vector<std::uint8_t> codes;
    // Holds one value more than there are letters: values[j] is the gap before letter j, and the
    // last one follows the final letter. "a1b" gives {0, 1, 0}.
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
    // Text made only of digits has no letters and is refused, as is a pattern too long for a key.
    if (codes.empty() || codes.size() > kMaxPatternLetters) {
        return false;
    }
    longest_ = std::max(longest_, codes.size());
    // Beginnings get entries with a count of 0, unless they are patterns themselves. They are made
    // before the pattern's own entry is taken, since each call may move the table.
    for (std::size_t k = 1; k < codes.size(); ++k) (void)index_slot(pattern_key(codes.data(), k));
    IndexEntry& entry = index_slot(pattern_key(codes.data(), codes.size()));
    // A pattern given twice is counted once, and the later values replace the earlier ones.
    if (entry.count == 0) size_ += 1;
    entry.at = static_cast<std::uint32_t>(index_values_.size());
    entry.count = static_cast<std::uint8_t>(values.size());
    index_values_.insert(index_values_.end(), values.begin(), values.end());
    return true;
}

Patterns Patterns::parse(std::string_view text) {
    Patterns patterns;
    std::size_t line_start = 0;
    // The last line ends at text.size(), which sets line_start one past it and ends the loop, with
    // or without a final newline.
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
        // '%' and '#' make a comment only as the first visible character of a line.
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
                    // The result is ignored: a refused pattern is left out and parsing goes on.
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
        // One character that no pattern uses leaves the whole word without values, which differs
        // from a word whose values are all 0.
        if (!code) {
            return std::nullopt;
        }
        codes.push_back(*code);
    }
    codes.push_back(1);
    // With both edge marks there are word.size() + 2 codes, and so one more gap than that.
    std::vector<std::uint8_t> values(word.size() + 3, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::size_t most = std::min(codes.size() - i, longest_);
        std::uint64_t letters = 0;
        for (std::size_t k = 1; k <= most; ++k) {
            // Extends the key by one letter, in the same layout as pattern_key.
            letters = (letters << 6) | codes[i + k - 1];
            const IndexEntry* found = index_find(letters | (static_cast<std::uint64_t>(k) << 58));
            if (found == nullptr) break;  // no pattern begins with these letters
            const std::uint8_t* pattern = index_values_.data() + found->at;
            for (std::size_t j = 0; j < found->count; ++j) {
                // For "cab" and the pattern "a1b", the match starts at i = 2 and sets values[3] to
                // 1, which is returned as element 2: a break between 'a' and 'b'. A 2 from another
                // pattern would override it and forbid the break.
                values[i + j] = std::max(values[i + j], pattern[j]);
            }
        }
    }
    // Drops the gaps outside the two edge marks, so that element k is the gap before character k
    // of the word.
    return std::vector<std::uint8_t>(values.begin() + 1, values.begin() + static_cast<std::ptrdiff_t>(word.size() + 2));
}

namespace {

Patterns parse_en_us() { return Patterns::parse(builtin::en_us_patterns()); }

Loaded<Patterns>& en_us_patterns_slot() {
    // Built on the first call, which C++ makes thread-safe. Making the slot does not load the
    // patterns; that waits for get().
    static Loaded<Patterns> slot(parse_en_us);
    return slot;
}

}  // namespace

std::shared_ptr<const Patterns> Patterns::en_us() { return en_us_patterns_slot().get(); }

void Patterns::release_en_us() { en_us_patterns_slot().release(); }

bool Patterns::en_us_held() { return en_us_patterns_slot().held(); }

}  // namespace velmora_compose::hyphen::patterns
