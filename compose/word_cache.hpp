// The process-wide word shape cache: words of text whose words shape
// independently (left-to-right, unjoined, space-separated) are shaped once per
// face, orientation, capitalisation, feature list and language, and kept.
//
// Bounds: at most 65 keys (the list is emptied before a key is added to a list
// of more than 64) and at most 98,304 words per key: before an insertion that
// would take a key past that, its words are thinned out to those looked up
// since it was last thinned (at most half the bound), so the words a text
// keeps using stay while the rest go. A word of more than 256 bytes is shaped
// each time and never kept: a long run of text without spaces (a pasted code,
// a rule of dashes) typed into would otherwise be kept again whole at every
// keystroke. Locks: the key list is
// one read-write lock; each key's words are split by their hash among a few
// shards, each under a read-write lock of its own, so that threads composing
// at once look words up in one shard while another thread adds to another.
// The list lock is released before a shard's lock is taken, a thread holds
// one shard's lock at a time (a thinning takes all of them, in order), and no
// lock is held while shaping.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/cache_lock.hpp"
#include "compose/string_table.hpp"
#include "fonts/face.hpp"
#include "fonts/shape.hpp"

namespace velmora_compose::shape {

using ShapedList = std::vector<velmora_fonts::ShapedGlyph>;

struct WordKey {
    std::uint32_t face = 0;  // the face's identity number
    bool upright = false;
    bool all_caps = false;
    std::string features;  // the text form of the feature list
    std::optional<std::string> language;
    friend bool operator==(const WordKey&, const WordKey&) = default;
};

// The words of one key. Their glyphs are kept one word after another: most
// in blocks of narrow records (a 16-bit glyph id, advance and cluster, no
// offsets, no vertical advance), the words with a glyph that does not fit one
// in a list of whole glyphs. A word costs no allocation of its own.
class WordMap {
public:
    // Three quarters of 2^17: the most words the table holds before it would grow again.
    static constexpr std::size_t kMaxWords = 98'304;
    // The longest word kept, in bytes of text (its space included).
    static constexpr std::size_t kLongestWord = 256;

    // Where a word's glyphs were put by `find_all`: `count` glyphs from `first`.
    struct Found {
        std::size_t first = 0;
        std::size_t count = 0;
        bool held = false;
    };

    // Looks up each word under one lock, given its hash (`text_hash`):
    // appends the glyphs of every word held to `glyphs` and says where.
    void find_all(std::span<const std::string_view> words, std::span<const std::uint64_t> hashes, ShapedList& glyphs,
                  std::span<Found> found) const;
    // A word to add: its text and its glyphs, `count` entries of a list from `first`.
    struct NewWord {
        std::string_view text;
        std::size_t first = 0;
        std::size_t count = 0;
    };

    // Adds the words (each once) of at most kLongestWord bytes; thins the words out first when the total
    // would pass kMaxWords. With `WhenBusy::PutOff`, adds none to a shard while another thread adds
    // to it (`lock_to_add`).
    void insert(std::span<const NewWord> words, const ShapedList& glyphs, WhenBusy when_busy = WhenBusy::Wait);
    void insert(std::span<const std::pair<std::string, ShapedList>> words);
    [[nodiscard]] std::size_t size() const;

    // What the face's pair kerning adds to a word space's advance before the character `next`
    // (font units), once worked out; nothing before.
    [[nodiscard]] std::optional<std::int32_t> space_kern(char32_t next) const;
    void set_space_kern(char32_t next, std::int32_t change);

private:
    // A glyph with a 16-bit id and advance, no offsets and no vertical advance;
    // its cluster (from the word's start) below 2^14, the shaper's two flags above.
    struct Narrow {
        std::uint16_t glyph = 0;
        std::int16_t advance = 0;
        std::uint16_t cluster = 0;
    };
    static constexpr std::size_t kBlock = 1u << 12;  // narrow glyphs a block holds (a shard takes one at a time)
    static constexpr std::uint32_t kWide = 0x80000000;  // in Stored::count: the word's glyphs are whole
    static constexpr std::uint32_t kUsed = 0x40000000;  // in Stored::count: looked up since the last thinning
    static constexpr std::uint32_t kCount = kUsed - 1;  // in Stored::count: the number of glyphs

    struct Stored {
        std::uint32_t first = 0;  // in the narrow blocks (block × kBlock + place) or in `wide`
        // With kWide for a word kept whole; kUsed is set by lookups under the
        // shared lock, so the field is only read and set atomically there.
        mutable std::uint32_t count = 0;
    };

    // The words whose hash falls to one shard (its top bits: the tables file by the low ones), and their glyphs.
    struct Shard {
        mutable std::shared_mutex lock;
        StringTable<Stored> words;
        std::vector<std::unique_ptr<Narrow[]>> blocks;  // kept through an emptying, for the next words
        std::size_t narrow_used = 0;                    // narrow glyphs placed, gaps at block ends included
        ShapedList wide;

        // Adds a word's glyphs; where they went.
        Stored keep(std::span<const velmora_fonts::ShapedGlyph> glyphs);
        // Room for `count` narrow glyphs in one block, made where needed; where it is.
        std::uint32_t place_narrow(std::size_t count);
        // Keeps the words looked up since the last thinning while `room` lasts (counted down), with
        // their glyphs moved together; how many it kept.
        std::size_t thin_out(std::size_t& room);
    };
    static constexpr std::size_t kShards = kCacheShards;
    [[nodiscard]] static std::size_t shard_of(std::uint64_t hash) { return cache_shard_of(hash); }

    // Keeps the words looked up since the last thinning, at most half of kMaxWords, taking every
    // shard's lock, when `adding` more would still pass the bound.
    void thin_out(std::size_t adding);

    std::array<Shard, kShards> shards_;
    std::atomic<std::size_t> size_{0};  // words in all shards; a word is counted before it goes in
    mutable std::shared_mutex kerns_lock_;
    std::vector<std::pair<char32_t, std::int32_t>> space_kerns_;  // sorted by character
};

class WordCache {
public:
    static constexpr std::size_t kMaxKeys = 65;

    // The words of a key, made on first use (emptying the list first when it is full).
    // The map stays alive while the caller holds it, even when the list is emptied.
    [[nodiscard]] std::shared_ptr<WordMap> words_for(const WordKey& key);
    [[nodiscard]] std::size_t key_count() const;
    void clear();

    // Words served without shaping and words shaped, since the process started (or the last clear).
    [[nodiscard]] std::uint64_t hits() const { return hits_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t misses() const { return misses_.load(std::memory_order_relaxed); }
    void count(std::uint64_t hits, std::uint64_t misses) {
        hits_.fetch_add(hits, std::memory_order_relaxed);
        misses_.fetch_add(misses, std::memory_order_relaxed);
    }

private:
    mutable std::shared_mutex lock_;
    std::vector<std::pair<WordKey, std::shared_ptr<WordMap>>> maps_;
    std::atomic<std::uint64_t> hits_{0};
    std::atomic<std::uint64_t> misses_{0};
};

// The cache every composing thread shares.
extern WordCache WORD_CACHE;

// How a word is shaped on a miss: the face, the features, the character map and the orientation.
struct WordShaper {
    const velmora_fonts::fontdb::FontFace* face = nullptr;
    const std::vector<velmora_fonts::FeatureSetting>* features = nullptr;
    velmora_fonts::CharMap char_map = velmora_fonts::identity_map;
    bool upright = false;
};

// The shaped glyphs of a text cut after every U+0020 into words, each word
// looked up or shaped on its own with no context; clusters count from the text's start.
[[nodiscard]] ShapedList shape_cached(WordCache& cache, const WordKey& key, const WordShaper& shaper,
                                      std::string_view text);

}  // namespace velmora_compose::shape
