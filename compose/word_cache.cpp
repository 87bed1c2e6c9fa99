#include "compose/word_cache.hpp"

#include <mutex>

namespace velmora_compose::shape {

WordCache WORD_CACHE;

void WordMap::find_all(std::span<const std::string_view> words, std::span<SharedShaped> found) const {
    std::vector<std::uint64_t> hashes(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) hashes[i] = StringTable<SharedShaped>::hash(words[i]);
    find_all(words, hashes, found);
}

void WordMap::find_all(std::span<const std::string_view> words, std::span<const std::uint64_t> hashes,
                       std::span<SharedShaped> found) const {
    std::shared_lock lock(lock_);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const SharedShaped* held = words_.find(words[i], hashes[i]);
        found[i] = held ? *held : nullptr;
    }
}

void WordMap::insert(std::vector<std::pair<std::string, SharedShaped>> words) {
    std::unique_lock lock(lock_);
    if (words_.size() + words.size() > kMaxWords) words_.clear();
    for (auto& [word, glyphs] : words) {
        // A single text of more than kMaxWords new words keeps only as many as the bound allows.
        if (words_.size() >= kMaxWords) break;
        words_.try_insert(word, StringTable<SharedShaped>::hash(word), std::move(glyphs));
    }
}

std::size_t WordMap::size() const {
    std::shared_lock lock(lock_);
    return words_.size();
}

std::shared_ptr<WordMap> WordCache::words_for(const WordKey& key) {
    {
        std::shared_lock lock(lock_);
        for (const auto& [k, map] : maps_) {
            if (k == key) return map;
        }
    }
    std::unique_lock lock(lock_);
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
        hashes.push_back(StringTable<SharedShaped>::hash(words.back()));
        at = end;
    }
    std::vector<SharedShaped> found(words.size());
    map->find_all(words, hashes, found);
    // Each missing word is shaped once, however often it occurs here.
    std::vector<std::pair<std::string, SharedShaped>> fresh;
    StringTable<std::size_t> fresh_index;  // word → its entry in `fresh`
    const velmora_fonts::ShapeContext no_context{{}, {}, key.language};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (found[i]) continue;
        const std::string_view word = words[i];
        if (const std::size_t* same = fresh_index.find(word, hashes[i])) {
            found[i] = fresh[*same].second;
            continue;
        }
        auto glyphs = std::make_shared<const ShapedList>(
            shaper.upright ? velmora_fonts::shape_vertical(*shaper.face, word, *shaper.features, shaper.char_map, no_context)
                           : velmora_fonts::shape_with_context(*shaper.face, word, *shaper.features, shaper.char_map,
                                                               no_context));
        found[i] = glyphs;
        fresh_index.insert_or_assign(word, hashes[i], fresh.size());
        fresh.emplace_back(std::string(word), std::move(glyphs));
    }
    cache.count(words.size() - fresh.size(), fresh.size());
    if (!fresh.empty()) map->insert(std::move(fresh));

    ShapedList out;
    std::size_t total = 0;
    for (const SharedShaped& glyphs : found) total += glyphs->size();
    out.reserve(total);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (velmora_fonts::ShapedGlyph g : *found[i]) {
            g.cluster += offset;
            out.push_back(g);
        }
        offset += words[i].size();
    }
    return out;
}

}  // namespace velmora_compose::shape
