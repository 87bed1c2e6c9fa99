/*
 * Shapes text word by word and keeps the glyphs, so that a word met again is copied instead of
 * shaped. A text is cut after its spaces, the words are looked up together, the missing ones are
 * shaped with no lock held, and the result is put together in text order before the new words are
 * stored. Stored glyphs carry clusters counted from their word's start and no kerning towards a
 * following word; both are adjusted only in the copy handed out. Lookups mark words as used, and
 * thinning drops the unmarked ones when a map nears its bound.
 */
#include "compose/word_cache.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "base/utf8.hpp"

namespace velmora_compose::shape {

WordCache WORD_CACHE;

namespace {

// The shaper's flags a narrow glyph keeps above its cluster.
constexpr std::uint16_t kNarrowTatweel = 0x4000;
constexpr std::uint16_t kNarrowRtl = 0x8000;
// The bound on clusters is also the lowest flag bit, so a cluster of at most 0x3FFF never touches
// the flags, and this value less one is the mask that takes them off again.
constexpr std::uint64_t kNarrowClusters = 0x4000;

// A narrow record has no place for offsets or a vertical advance, so these must be zero or they
// would be lost. An advance of 40000 is above 32767 and fails too.
bool fits_narrow(const velmora_fonts::ShapedGlyph& g) {
    return g.glyph_id <= 0xFFFF && g.x_advance >= -0x8000 && g.x_advance <= 0x7FFF && g.y_advance == 0 &&
           g.x_offset == 0 && g.y_offset == 0 && g.cluster < kNarrowClusters;
}

}  // namespace

// `hashes[i]` must be the hash of `words[i]`, and `found` needs an entry for each word. Glyphs are
// appended shard by shard, not in text order, so only `found` tells which belong to which word.
void WordMap::find_all(std::span<const std::string_view> words, std::span<const std::uint64_t> hashes,
                       ShapedList& glyphs, std::span<Found> found) const {
    // One shard at a time, under its lock, for the words that fall to it.
    std::array<std::size_t, kShards> in_shard{};
    for (const std::uint64_t h : hashes) ++in_shard[shard_of(h)];
    for (std::size_t s = 0; s < kShards; ++s) {
        if (in_shard[s] == 0) continue;
        const Shard& shard = shards_[s];
        std::shared_lock lock(shard.lock);
        // Prefetching for the whole shard comes before the first lookup, so that the memory reads
        // can overlap.
        for (const std::uint64_t h : hashes)
            if (shard_of(h) == s) shard.words.prefetch(h);
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (shard_of(hashes[i]) != s) continue;
            const Stored* held = shard.words.find(words[i], hashes[i]);
            if (!held) {
                found[i] = {};
                continue;
            }
            // Marked as used for the next thinning; only a word not marked yet writes its mark.
            const std::atomic_ref<std::uint32_t> mark(held->count);
            const std::uint32_t bits = mark.load(std::memory_order_relaxed);
            // Other readers may mark the same word under the shared lock, hence an atomic OR,
            // which leaves the count and the wide flag as they are.
            if ((bits & kUsed) == 0) mark.fetch_or(kUsed, std::memory_order_relaxed);
            const std::size_t count = bits & kCount;
            found[i] = {glyphs.size(), count, true};
            if ((bits & kWide) != 0) {
                const auto first = shard.wide.begin() + static_cast<std::ptrdiff_t>(held->first);
                glyphs.insert(glyphs.end(), first, first + static_cast<std::ptrdiff_t>(count));
                continue;
            }
            // A word without glyphs has no place in the blocks, and there may be no block at all
            // to index.
            if (count == 0) continue;
            // `first` counts across all blocks of 4096: 4100 is place 4 of block 1. The glyphs can
            // be read as one run because a word never crosses a block's end.
            const Narrow* narrow = shard.blocks[held->first / kBlock].get() + held->first % kBlock;
            for (std::size_t g = 0; g < count; ++g) {
                velmora_fonts::ShapedGlyph& out = glyphs.emplace_back();
                out.cluster = narrow[g].cluster & (kNarrowClusters - 1);
                out.glyph_id = narrow[g].glyph;
                out.x_advance = narrow[g].advance;
                out.safe_to_insert_tatweel = (narrow[g].cluster & kNarrowTatweel) != 0;
                out.rtl = (narrow[g].cluster & kNarrowRtl) != 0;
            }
        }
    }
}

// One glyph that does not fit sends the whole word to `wide`, so a word is read from one place
// only. The caller holds the shard's lock exclusively and has checked that the count stays clear
// of the flag bits.
WordMap::Stored WordMap::Shard::keep(std::span<const velmora_fonts::ShapedGlyph> glyphs) {
    const bool narrow = glyphs.size() <= kBlock && std::ranges::all_of(glyphs, fits_narrow);
    if (!narrow) {
        const Stored stored{static_cast<std::uint32_t>(wide.size()), static_cast<std::uint32_t>(glyphs.size()) | kWide};
        wide.insert(wide.end(), glyphs.begin(), glyphs.end());
        return stored;
    }
    if (glyphs.empty()) return {};
    const Stored stored{place_narrow(glyphs.size()), static_cast<std::uint32_t>(glyphs.size())};
    Narrow* out = blocks[stored.first / kBlock].get() + stored.first % kBlock;
    for (const velmora_fonts::ShapedGlyph& g : glyphs) {
        *out++ = {static_cast<std::uint16_t>(g.glyph_id), static_cast<std::int16_t>(g.x_advance),
                  static_cast<std::uint16_t>(g.cluster | (g.safe_to_insert_tatweel ? kNarrowTatweel : 0) |
                                             (g.rtl ? kNarrowRtl : 0))};
    }
    return stored;
}

// `count` must not exceed kBlock; then one new block is always enough. With 4090 places used and
// 10 wanted, the last 6 places are left as a gap, a block is added if there is none, and 4096 is
// returned.
std::uint32_t WordMap::Shard::place_narrow(std::size_t count) {
    // A word's glyphs stay in one block: one that would cross a block's end starts the next.
    if (narrow_used % kBlock + count > kBlock) narrow_used += kBlock - narrow_used % kBlock;
    if (narrow_used + count > blocks.size() * kBlock) blocks.push_back(std::make_unique<Narrow[]>(kBlock));
    const auto at = static_cast<std::uint32_t>(narrow_used);
    narrow_used += count;
    return at;
}

std::size_t WordMap::Shard::thin_out(std::size_t& room) {
    // The kept words' glyphs go into fresh storage, one word after another;
    // the old blocks then serve the words to come, as many as there were.
    std::vector<std::unique_ptr<Narrow[]>> old_blocks = std::move(blocks);
    // A moved-from vector holds unspecified contents, so it is cleared before `place_narrow`
    // relies on its size.
    blocks.clear();
    ShapedList old_wide = std::move(wide);
    wide.clear();
    narrow_used = 0;
    words.keep_only([&](std::string_view, Stored& word) {
        // `room` is shared by all shards, so those thinned first have first claim on it, and once
        // it is spent even words in use are dropped.
        if ((word.count & kUsed) == 0 || room == 0) return false;
        --room;
        // The mark is taken off so that the word must be looked up again to outlast the next
        // thinning. A plain write is enough under the exclusive lock.
        word.count &= ~kUsed;
        const std::uint32_t count = word.count & kCount;
        if ((word.count & kWide) != 0) {
            const auto from = old_wide.begin() + static_cast<std::ptrdiff_t>(word.first);
            word.first = static_cast<std::uint32_t>(wide.size());
            wide.insert(wide.end(), from, from + count);
        } else if (count != 0) {
            const Narrow* from = old_blocks[word.first / kBlock].get() + word.first % kBlock;
            // The place is taken first because it may add a block, which the copy then looks up by
            // the new `first`.
            word.first = place_narrow(count);
            std::copy_n(from, count, blocks[word.first / kBlock].get() + word.first % kBlock);
        }
        return true;
    });
    // Blocks beyond the former number are freed with `old_blocks`.
    for (auto& block : old_blocks) {
        if (blocks.size() >= old_blocks.size()) break;
        blocks.push_back(std::move(block));
    }
    return words.size();
}

// Taking the locks in rising order keeps two thinning threads from waiting on each other. The
// caller must hold no shard lock.
void WordMap::thin_out(std::size_t adding) {
    std::array<std::unique_lock<std::shared_mutex>, kShards> locks;
    for (std::size_t s = 0; s < kShards; ++s) locks[s] = std::unique_lock(shards_[s].lock);
    // Another thread may have thinned the words meanwhile.
    if (size_.load(std::memory_order_relaxed) + adding <= kMaxWords) return;
    std::size_t room = kMaxWords / 2;
    std::size_t kept = 0;
    for (Shard& shard : shards_) kept += shard.thin_out(room);
    // The total can be overwritten because inserting changes it only under a shard's lock, and all
    // of them are held here.
    size_.store(kept, std::memory_order_relaxed);
}

void WordMap::insert(std::span<const NewWord> words, const ShapedList& glyphs, WhenBusy when_busy) {
    // Hashed before any lock is taken: threads composing at once wait on them.
    std::vector<std::uint64_t> hashes;
    hashes.reserve(words.size());
    std::array<std::size_t, kShards> in_shard{};
    for (const NewWord& word : words) {
        hashes.push_back(text_hash(word.text));
        ++in_shard[shard_of(hashes.back())];
    }
    // This has to come before a shard is locked, since thinning locks them all. With 98,300 words
    // held, adding 10 would pass 98,304 and thins first.
    if (size_.load(std::memory_order_relaxed) + words.size() > kMaxWords) thin_out(words.size());
    // Counted for the thread across shards and maps: its additions go to one shard at a time.
    static thread_local unsigned put_off = 0;
    for (std::size_t s = 0; s < kShards; ++s) {
        if (in_shard[s] == 0) continue;
        Shard& shard = shards_[s];
        const std::unique_lock lock = lock_to_add(shard.lock, when_busy, put_off);
        // Words of a shard passed over here are simply not kept; a later text that needs them
        // shapes them again.
        if (!lock.owns_lock()) continue;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (shard_of(hashes[i]) != s) continue;
            const NewWord& word = words[i];
            if (word.count > kCount || word.text.size() > kLongestWord) continue;  // not worth keeping
            const std::uint64_t h = hashes[i];
            // Another thread may have added the word since the caller missed it. Going on would
            // store its glyphs a second time.
            if (shard.words.find(word.text, h)) continue;
            // A single text of more new words than there is room for keeps only as many as the bound allows.
            if (size_.fetch_add(1, std::memory_order_relaxed) >= kMaxWords) {
                size_.fetch_sub(1, std::memory_order_relaxed);
                return;
            }
            const std::size_t had = shard.words.size();
            shard.words.insert_or_assign(word.text, h, shard.keep(std::span(glyphs).subspan(word.first, word.count)));
            if (shard.words.size() == had) size_.fetch_sub(1, std::memory_order_relaxed);  // the table is full
        }
    }
}

// Joins the separate lists into one, as the other overload expects: lists of 3 and 2 glyphs start
// at 0 and 3. The texts are only viewed, and `words` outlives the call.
void WordMap::insert(std::span<const std::pair<std::string, ShapedList>> words) {
    std::vector<NewWord> added;
    ShapedList glyphs;
    for (const auto& [text, list] : words) {
        added.push_back({text, glyphs.size(), list.size()});
        glyphs.insert(glyphs.end(), list.begin(), list.end());
    }
    insert(added, glyphs);
}

std::size_t WordMap::size() const { return size_.load(std::memory_order_relaxed); }

// No value means the pair has not been measured yet, while 0 means it was measured and changes
// nothing.
std::optional<std::int32_t> WordMap::space_kern(char32_t next) const {
    std::shared_lock lock(kerns_lock_);
    const auto it = std::lower_bound(space_kerns_.begin(), space_kerns_.end(), next,
                                     [](const auto& entry, char32_t c) { return entry.first < c; });
    if (it == space_kerns_.end() || it->first != next) return std::nullopt;
    return it->second;
}

void WordMap::set_space_kern(char32_t next, std::int32_t change) {
    std::unique_lock lock(kerns_lock_);
    const auto it = std::lower_bound(space_kerns_.begin(), space_kerns_.end(), next,
                                     [](const auto& entry, char32_t c) { return entry.first < c; });
    // The first value stays when two threads measured the same character. Inserting at `it` keeps
    // the list sorted for the binary search.
    if (it == space_kerns_.end() || it->first != next) space_kerns_.insert(it, {next, change});
}

std::shared_ptr<WordMap> WordCache::words_for(const WordKey& key) {
    {
        std::shared_lock lock(lock_);
        for (const auto& [k, map] : maps_) {
            if (k == key) return map;
        }
    }
    std::unique_lock lock(lock_);
    // Searched again because another thread may have added the key between the two locks; without
    // this, one key could get two maps.
    for (const auto& [k, map] : maps_) {
        if (k == key) return map;
    }
    if (maps_.size() >= kMaxKeys) maps_.clear();
    maps_.emplace_back(key, std::make_shared<WordMap>());
    return maps_.back().second;
}

std::size_t WordCache::key_count() const {
    std::shared_lock lock(lock_);
    return maps_.size();
}

void WordCache::clear() {
    std::unique_lock lock(lock_);
    maps_.clear();
    hits_.store(0, std::memory_order_relaxed);
    misses_.store(0, std::memory_order_relaxed);
}

namespace {

// A word keeps the space after it and is shaped alone, so a pair the face kerns across a space
// and the next word's first character (space + T) is put back here onto the space's advance:
// the change the pair makes to the space, shaped once per character and kept with the words.
void kern_word_spaces(WordMap& map, const WordShaper& shaper, const velmora_fonts::ShapeContext& context,
                      std::span<const std::string_view> words, ShapedList& out) {
    // Fewer than two words leave no space between words to adjust. The walk below goes through
    // `out` once, forwards, and relies on clusters that do not fall.
    if (words.size() < 2 || std::any_of(out.begin(), out.end(), [](const auto& g) { return g.rtl; })) return;
    std::optional<std::int32_t> alone;
    std::size_t offset = 0;
    std::size_t g = 0;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        // `offset` is now the start of the next word, so the space lies one byte before it: in "To
        // Tom" the offset is 3 and the space has cluster 2.
        offset += words[i].size();
        if (!words[i].ends_with(' ') || words[i + 1].empty()) continue;
        std::size_t at = 0;
        const char32_t next = base::utf8::decode(words[i + 1], at);
        // A run of spaces makes words of a single space, and a space before another space is left
        // alone.
        if (next == U' ') continue;
        std::optional<std::int32_t> change = map.space_kern(next);
        if (!change) {
            std::string pair = " ";
            pair.append(words[i + 1].substr(0, at));
            const ShapedList both =
                velmora_fonts::shape_with_context(*shaper.face, pair, *shaper.features, shaper.char_map, context);
            if (!alone) {
                const ShapedList space =
                    velmora_fonts::shape_with_context(*shaper.face, " ", *shaper.features, shaper.char_map, context);
                alone = space.size() == 1 ? space.front().x_advance : 0;
            }
            change = 0;
            // Only a pair that gives two glyphs, the first at the space, can be compared; others
            // count as no change. A space 250 wide alone and 230 before T gives -20. A 0 is stored
            // as well, so that the pair is not shaped again.
            if (both.size() == 2 && both.front().cluster == 0) change = both.front().x_advance - *alone;
            map.set_space_kern(next, *change);
        }
        if (*change == 0) continue;
        // The space's glyph: the one whose cluster is the space's offset.
        while (g < out.size() && out[g].cluster < offset - 1) ++g;
        // Only the output changes: the stored word may be followed by another character next time.
        if (g < out.size() && out[g].cluster == offset - 1) out[g].x_advance += *change;
    }
}

}  // namespace

// The words cover the text without gaps, so adding up their lengths gives each one's offset: "a
// b" becomes "a ", " " and "b".
ShapedList shape_cached(WordCache& cache, const WordKey& key, const WordShaper& shaper, std::string_view text) {
    const std::shared_ptr<WordMap> map = cache.words_for(key);
    // Words end after each space and keep it.
    std::vector<std::string_view> words;
    std::vector<std::uint64_t> hashes;
    words.reserve(text.size() / 4 + 1);
    hashes.reserve(text.size() / 4 + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? text.size() : space + 1;
        words.push_back(text.substr(at, end - at));
        hashes.push_back(text_hash(words.back()));
        at = end;
    }
    ShapedList held;
    std::vector<WordMap::Found> found(words.size());
    map->find_all(words, hashes, held, found);

    // Each missing word is shaped once, however often it occurs here, into one list:
    // `fresh_of` gives a missing word's entry in `fresh`, found through a table of word
    // indices by hash.
    std::vector<WordMap::NewWord> fresh;
    ShapedList fresh_glyphs;
    std::vector<std::size_t> fresh_of(words.size(), 0);
    std::vector<std::size_t> first_of_hash;  // open addressing: 1 + index of a word, 0 empty
    std::size_t mask = 0;
    const velmora_fonts::ShapeContext no_context{{}, {}, key.language};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (found[i].held) continue;
        if (first_of_hash.empty()) {
            // A power of two lets the mask stand for a remainder, and twice as many slots as words
            // leaves empty ones, so that probing always ends. 20 words get 64 slots.
            std::size_t slots = 16;
            while (slots < 2 * words.size()) slots *= 2;
            first_of_hash.assign(slots, 0);
            mask = slots - 1;
        }
        std::size_t slot = hashes[i] & mask;
        bool seen = false;
        for (; first_of_hash[slot] != 0; slot = (slot + 1) & mask) {
            const std::size_t j = first_of_hash[slot] - 1;
            // The texts are compared too, since different words can share a hash.
            if (hashes[j] == hashes[i] && words[j] == words[i]) {
                fresh_of[i] = fresh_of[j];
                seen = true;
                break;
            }
        }
        if (seen) continue;
        // The probe stopped at an empty slot, which now takes this word. The index is stored plus
        // one because 0 marks an empty slot.
        first_of_hash[slot] = i + 1;
        fresh_of[i] = fresh.size();
        const std::string_view word = words[i];
        const std::size_t first = fresh_glyphs.size();
        if (shaper.upright) {
            const ShapedList glyphs =
                velmora_fonts::shape_vertical(*shaper.face, word, *shaper.features, shaper.char_map, no_context);
            fresh_glyphs.insert(fresh_glyphs.end(), glyphs.begin(), glyphs.end());
        } else {
            velmora_fonts::shape_with_context_into(fresh_glyphs, *shaper.face, word, *shaper.features, shaper.char_map,
                                                   no_context);
        }
        fresh.push_back({word, first, fresh_glyphs.size() - first});
    }
    // Repeats of a missing word count as served: with nothing held, "a b a b " gives two misses
    // and two hits.
    cache.count(words.size() - fresh.size(), fresh.size());

    ShapedList out;
    out.reserve(held.size() + fresh_glyphs.size() + words.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordMap::Found source = found[i].held
                                          ? found[i]
                                          : WordMap::Found{fresh[fresh_of[i]].first, fresh[fresh_of[i]].count, false};
        const ShapedList& glyphs = found[i].held ? held : fresh_glyphs;
        for (std::size_t g = source.first; g < source.first + source.count; ++g) {
            out.push_back(glyphs[g]);
            // Moves the cluster from the word's start to the text's: in "to be or" the last word's
            // glyphs get 6 added.
            out.back().cluster += offset;
        }
        offset += words[i].size();
    }
    // Stores the glyphs as shaped, with word-based clusters. `PutOff` spares this thread a wait,
    // at the price of perhaps shaping a word again later.
    if (!fresh.empty()) map->insert(fresh, fresh_glyphs, WhenBusy::PutOff);
    // The correction goes onto the horizontal advance, so upright text is left out.
    if (!shaper.upright) kern_word_spaces(*map, shaper, no_context, words, out);
    return out;
}

}  // namespace velmora_compose::shape
