// Where an automatic hyphen may follow a glyph of a shaped paragraph, and the
// language of each stretch of a paragraph's text.
//
// Answers are kept in one process-wide cache: per settings key (at most 33;
// the whole cache starts over when a 34th arrives) a map from (language, word)
// to the word's positions (cleared when it holds more than 100,000 words); a
// word of more than 256 bytes is hyphenated each time and never kept. The
// words are split by their hash among a few shards, each with its own keys
// and read-write lock: a thread looking words up in one shard does not wait
// for another adding to another. A shard is only touched under its lock, one
// shard at a time, and never while a word is being hyphenated, so threads
// that compose at the same time do not wait on each other's hyphenation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/cache_lock.hpp"
#include "compose/glyph.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "compose/string_table.hpp"

namespace velmora_doc::attrs {
struct ParaProps;
class CharAttrs;
}  // namespace velmora_doc::attrs

namespace velmora_compose {

// A byte range of the story text (a whole character run) and its resolved language name.
struct LangRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string language;

    friend bool operator==(const LangRange&, const LangRange&) = default;
};

// A language range with its hyphenation language (none: not hyphenated).
using HyphRange = std::pair<LangRange, std::optional<hyphen::Lang>>;

// The document's hyphenation exceptions: lower-cased word → positions (characters from the word's start).
using HyphExceptions = std::map<std::string, std::vector<std::size_t>, std::less<>>;

// Whether a language name counts as English: it begins with "English", or its
// tag's primary subtag is "en".
[[nodiscard]] bool is_english_name(std::string_view language);

// One character run of the story as the language lookup sees it.
struct RunRef {
    std::size_t start = 0;  // byte range in the story text
    std::size_t end = 0;
    std::string_view style;                                  // character style name, "[None]" for none
    const velmora_doc::attrs::CharAttrs* overrides = nullptr;  // the run's own attributes, if any
};

// The resolved language of a run over the paragraph's character properties
// (style resolution belongs to the document's styles).
using RunLanguage = std::function<std::string(const RunRef& run)>;

// The runs overlapping [para_start, para_end) whose resolved language is not
// English, in story order, each with its whole byte range; empty when the
// paragraph is English and no run of the story has a character style or a
// language override other than English.
[[nodiscard]] std::vector<LangRange> foreign_ranges(std::span<const RunRef> runs, std::size_t para_start,
                                                    std::size_t para_end, std::string_view para_language,
                                                    const RunLanguage& resolve_language);

// The process-wide cache of hyphenation answers.
class HyphenationCache {
public:
    static constexpr std::size_t kMostKeys = 33;
    static constexpr std::size_t kMostWords = 100000;
    static constexpr std::size_t kLongestWord = 256;  // bytes of a word's text

    // The process's cache.
    [[nodiscard]] static HyphenationCache& global();

    // Where the positions of a word were found: `count` entries of the caller's
    // list from `first`; `found` false for a word not cached.
    struct Cached {
        std::size_t first = 0;
        std::size_t count = 0;
        bool found = false;
    };

    // Looks up every word of `words` under a key (one shared lock a shard for the whole list):
    // appends the positions of each cached word to `positions` and tells where
    // they are in `cached` (one entry per word).
    void find(const HyphKey& key, std::span<const std::pair<hyphen::Lang, std::string_view>> words,
              std::vector<std::size_t>& positions, std::span<Cached> cached);

    // Stores the answers for words under a key (one lock a shard for the whole list), but for
    // the words longer than kLongestWord. With `WhenBusy::PutOff`, stores none in a shard while
    // another thread stores in it (`lock_to_add`).
    void store(const HyphKey& key, std::span<const std::pair<hyphen::Lang, std::string_view>> words,
               std::span<const std::vector<std::size_t>> positions, WhenBusy when_busy = WhenBusy::Wait);

    // The number of keys held (in any shard).
    [[nodiscard]] std::size_t key_count() const;
    // Forgets every answer.
    void clear();

private:
    // A word's positions: `count` entries of its key's list from `first`.
    struct Stored {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    struct Entry {
        HyphKey key;
        StringTable<Stored> words;  // language byte + word
        std::vector<std::size_t> positions;  // of every word, one after another
    };
    // The words whose hash falls to one shard (its top bits: the tables file by the low ones), by key.
    struct Shard {
        // Shared by lookups, held alone by the changes.
        mutable std::shared_mutex mutex;
        std::vector<Entry> entries;

        // The entry of a key, added when missing; the caller holds the lock alone.
        Entry& entry_for(const HyphKey& key);
    };
    static constexpr std::size_t kShards = kCacheShards;
    [[nodiscard]] static std::size_t shard_of(std::uint64_t hash) { return cache_shard_of(hash); }

    std::array<Shard, kShards> shards_;
};

// One flag per glyph: true where a hyphen may follow the glyph. All false when
// the paragraph's `hyphenate` is off.
[[nodiscard]] std::vector<bool> hyphenation_points(std::string_view text, std::span<const shape::Glyph> glyphs,
                                                   const velmora_doc::attrs::ParaProps& props,
                                                   const HyphExceptions& exceptions, std::span<const HyphRange> ranges);

// The same with a cache of the caller's.
[[nodiscard]] std::vector<bool> hyphenation_points(std::string_view text, std::span<const shape::Glyph> glyphs,
                                                   const velmora_doc::attrs::ParaProps& props,
                                                   const HyphExceptions& exceptions, std::span<const HyphRange> ranges,
                                                   HyphenationCache& cache);

}  // namespace velmora_compose
