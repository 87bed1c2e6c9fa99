/*
 * Gives hyphenation masks for words, from a list read in one of two ways. An image is inflated,
 * decoded entry by entry into vectors the dictionary owns, then indexed; words already laid out in
 * the program are only pointed at. Both end in the same four views, which are all that lookups
 * read, so copying and moving must keep the views and the owned vectors in step. The shared
 * built-in list takes the second way and lives in one slot, through which it is taken, released
 * and queried.
 */
#include "compose/hyphen/dict.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "compose/hyphen/builtin_data.hpp"
#include "compose/hyphen/loaded.hpp"
#include "compose/hyphen/word_index.hpp"

namespace velmora_compose::hyphen::dict {

namespace {

DictError dict_error(std::string_view what) { return DictError{"hyphenation dictionary: " + std::string(what)}; }

std::expected<std::string, DictError> inflate_raw(std::span<const std::uint8_t> compressed) {
    z_stream stream{};
    // Negative window bits tell zlib to expect bare deflate data, with no zlib header and no
    // checksum at the end.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return std::unexpected(dict_error("inflate failed: cannot start the inflater"));
    }
    // zlib takes sizes as 32-bit counts; feed the input in pieces.
    std::size_t consumed = 0;
    std::string out;
    // Room for four times the packed bytes at first (it grows beyond if need be).
    out.reserve(std::min<std::size_t>(compressed.size(), std::size_t{1} << 28) * 4);
    std::array<unsigned char, 65536> buffer{};
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // New input is handed over only once the last piece is used up; until then the loop just
        // empties more output into the buffer.
        if (stream.avail_in == 0 && consumed < compressed.size()) {
            const std::size_t piece = std::min<std::size_t>(compressed.size() - consumed, 1u << 30);
            stream.next_in = const_cast<Bytef*>(compressed.data() + consumed);
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        // Bytes that follow the end of the stream are not looked at.
        if (status == Z_STREAM_END) {
            break;
        }
        // No progress with all input handed over means the stream was cut short; empty input ends
        // here too. A buffer error while input remains is not fatal, and the loop goes round
        // again.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == compressed.size()) {
            inflateEnd(&stream);
            return std::unexpected(dict_error("inflate failed: unexpected end of stream"));
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            const std::string reason = stream.msg != nullptr ? stream.msg : zError(status);
            inflateEnd(&stream);
            return std::unexpected(dict_error("inflate failed: " + reason));
        }
    }
    inflateEnd(&stream);
    return out;
}

void log_load_error(const DictError& error) {
    base::log::error("velmora_compose::hyphen", "{}", error.text());
}

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

// For "hy-phen" the word is "hyphen" and the mask is 4: the hyphen follows the second character,
// so bit 2 is set.
Hyphenated parse_hyphenated(std::string_view entry) {
    Hyphenated result;
    result.word.reserve(entry.size());
    result.mask = append_hyphenated(entry, result.word);
    return result;
}

std::expected<Dictionary, DictError> Dictionary::from_bytes(std::span<const std::uint8_t> compressed) {
    auto image = inflate_raw(compressed);
    if (!image) {
        return std::unexpected(image.error());
    }
    const std::string_view data = *image;
    if (data.size() < kMagic.size() || data.substr(0, kMagic.size()) != kMagic) {
        return std::unexpected(dict_error("bad header"));
    }
    Dictionary dict;
    // Only a size to reserve: the count also takes in the magic's own line feed and any prefix
    // byte that equals 10.
    const auto entries = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
    std::string text;
    text.reserve(data.size());
    dict.own_starts_.reserve(entries + 1);
    dict.own_starts_.push_back(0);
    dict.own_masks_.reserve(entries);
    std::string previous;
    std::string entry;
    std::size_t pos = kMagic.size();
    while (pos < data.size()) {
        const auto shared = static_cast<unsigned char>(data[pos]);
        // The search starts past the prefix byte, since a prefix of 10 is itself a line feed and
        // would end the entry at once.
        const std::size_t line_end = data.find('\n', pos + 1);
        if (line_end == std::string_view::npos) {
            return std::unexpected(dict_error("truncated"));
        }
        // The first entry must have prefix 0, as there is no previous text to share.
        if (shared > previous.size()) {
            return std::unexpected(dict_error("bad prefix"));
        }
        // After "hy-phen", prefix 5 and the rest "rase" give "hy-phrase"; hyphens count in the
        // prefix.
        entry.assign(previous, 0, shared);
        entry.append(data.substr(pos + 1, line_end - pos - 1));
        // The shared part, a valid entry's, is valid up to the character it may end within.
        std::size_t checked_from = shared;
        // If "é" (C3 A9) is followed by "è" (C3 A8), they share one byte. previous[1] is a
        // continuation byte, so the check moves back to 0 and sees the whole character.
        while (checked_from > 0 && checked_from < previous.size() && continues_character(previous[checked_from])) {
            --checked_from;
        }
        if (!base::utf8::is_valid(std::string_view(entry).substr(checked_from))) {
            return std::unexpected(dict_error("bad utf-8"));
        }
        const std::uint64_t mask = append_hyphenated(entry, text);
        dict.own_starts_.push_back(static_cast<std::uint32_t>(text.size()));
        dict.own_masks_.push_back(mask);
        previous.swap(entry);
        pos = line_end + 1;
    }
    dict.own_text_.assign(text.begin(), text.end());
    dict.owned_ = true;
    // The views must be set before the index is built, because build_index reads the words through
    // them.
    dict.view_own();
    dict.build_index();
    return dict;
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this == &other) return *this;
    own_text_ = other.own_text_;
    own_starts_ = other.own_starts_;
    own_masks_ = other.own_masks_;
    own_index_ = other.own_index_;
    owned_ = other.owned_;
    text_ = other.text_;
    starts_ = other.starts_;
    masks_ = other.masks_;
    index_ = other.index_;
    // The copied views still point into the other list's vectors, so an owning copy turns them to
    // its own. A laid-out list keeps them and shares the outside memory.
    if (owned_) view_own();
    return *this;
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    if (this == &other) return *this;
    // (A vector's elements stay where they are when it moves: the views stay good.)
    own_text_ = std::move(other.own_text_);
    own_starts_ = std::move(other.own_starts_);
    own_masks_ = std::move(other.own_masks_);
    own_index_ = std::move(other.own_index_);
    // The source is left as an empty list that owns nothing, rather than with views into vectors
    // it gave away.
    owned_ = std::exchange(other.owned_, false);
    text_ = std::exchange(other.text_, {});
    starts_ = std::exchange(other.starts_, {});
    masks_ = std::exchange(other.masks_, {});
    index_ = std::exchange(other.index_, {});
    return *this;
}

void Dictionary::view_own() {
    text_ = std::string_view(own_text_.data(), own_text_.size());
    starts_ = own_starts_;
    masks_ = own_masks_;
    index_ = own_index_;
}

Dictionary Dictionary::laid_out(std::string_view text, std::span<const std::uint32_t> starts,
                                std::span<const std::uint64_t> masks, std::span<const std::uint32_t> index) {
    Dictionary dict;
    // word(i) reads starts_[i + 1], so the extra end offset must be there; a mismatch yields an
    // empty list. The order of the words and the table's contents are taken as given.
    if (starts.size() != masks.size() + 1) return dict;
    dict.text_ = text;
    dict.starts_ = starts;
    dict.masks_ = masks;
    dict.index_ = index;
    return dict;
}

// Both the table and its view are cleared first, so that an early return leaves no index and `get`
// searches by halves.
void Dictionary::build_index() {
    own_index_.clear();
    index_ = {};
    for (std::size_t i = 1; i < masks_.size(); ++i) {
        if (!(word(i - 1) < word(i))) return;  // not strictly ascending: the binary search decides
    }
    own_index_ = word_index(masks_.size(), [&](std::size_t i) { return word(i); });
    index_ = own_index_;
}

Dictionary Dictionary::load_or_empty(std::span<const std::uint8_t> compressed) {
    auto loaded = from_bytes(compressed);
    if (!loaded) {
        log_load_error(loaded.error());
        return Dictionary{};
    }
    return std::move(*loaded);
}

namespace {

// Has the system drop the whole pages of read-only program data within [data, data + bytes) from
// the process: they are read from the program file again when next touched.
void drop_pages(const void* data, std::size_t bytes) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || bytes == 0) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds inward, so pages shared with neighbouring data stay. With 4096-byte pages, 10000
    // bytes at address 5000 give first 8192 and end 12288: one page is dropped. A range that
    // covers no whole page drops nothing.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + bytes) / page * page;
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

Dictionary load_en_us() {
    const builtin::LaidOutWords words = builtin::en_us_words();
    return Dictionary::laid_out(words.text, words.starts, words.masks, words.index);
}

Loaded<Dictionary>& en_us_slot() {
    static Loaded<Dictionary> slot(load_en_us);
    return slot;
}

}  // namespace

std::shared_ptr<const Dictionary> Dictionary::en_us() { return en_us_slot().get(); }

// The pages are dropped at once, even if someone still holds the list; their next read brings them
// back in.
void Dictionary::release_en_us() {
    en_us_slot().release();
    // The pages of the program the list read are dropped from the process (read-only, they come back
    // from the program file when read again): with no document open they would stay resident for nothing.
    const builtin::LaidOutWords words = builtin::en_us_words();
    drop_pages(words.text.data(), words.text.size());
    drop_pages(words.starts.data(), words.starts.size_bytes());
    drop_pages(words.masks.data(), words.masks.size_bytes());
    drop_pages(words.index.data(), words.index.size_bytes());
}

bool Dictionary::en_us_held() { return en_us_slot().held(); }

std::optional<std::uint64_t> Dictionary::get(std::string_view word) const {
    if (!index_.empty()) {
        // Masking replaces a modulo, so the table's size must be a power of two. A slot holds the
        // word's number plus one, and 0 marks a free slot, which ends the probe; a full table
        // would never end it for an absent word.
        const std::size_t mask = index_.size() - 1;
        for (std::size_t slot = word_hash(word) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
            const std::size_t i = index_[slot] - 1;
            if (this->word(i) == word) return masks_[i];
        }
        return std::nullopt;
    }
    // The word, if present, lies in [lo, hi). Among ant, bee, cat, dog, eel, looking for "dog"
    // tries 2 (cat, lo = 3), 4 (eel, hi = 4), then 3.
    std::size_t lo = 0;
    std::size_t hi = masks_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const int order = this->word(mid).compare(word);
        if (order == 0) {
            return masks_[mid];
        }
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return std::nullopt;
}

// With text "catdog" and starts 0, 3, 6, word 1 is the 3 bytes from offset 3, "dog". The index
// must be below size(); the view lasts as long as the text it points into.
std::string_view Dictionary::word(std::size_t index) const {
    return text_.substr(starts_[index], starts_[index + 1] - starts_[index]);
}

}  // namespace velmora_compose::hyphen::dict
