#include "compose/hyphenation_points.hpp"

#include <algorithm>
#include <deque>

#include "base/utf8.hpp"
#include "compose/hyphen/letters.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/language.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_compose {

namespace {

constexpr std::string_view kNoCharStyle = "[None]";

// Glyphs shown in place of a mark all share its place, and the first alone has a length:
// each stands for its own character.
bool starts_word(const shape::Glyph& glyph) {
    return (glyph.stands_for_text() || shape::shown_for_mark(glyph)) && !glyph.no_break &&
           (hyphen::is_letter(glyph.ch) || hyphen::is_apostrophe(glyph.ch));
}

bool continues_word(const shape::Glyph& glyph) {
    if (glyph.no_break) {
        return false;
    }
    return (!glyph.stands_for_text() && !shape::shown_for_mark(glyph)) || glyph.ch == 0xAD ||
           hyphen::is_letter(glyph.ch) || hyphen::is_apostrophe(glyph.ch);
}

// The cache's text for a word: its language byte, then the word.
void word_key(hyphen::Lang lang, std::string_view word, std::string& key) {
    key.assign(1, static_cast<char>(static_cast<hyphen::Lang::Value>(lang)));
    key.append(word);
}

// A word of the paragraph that asks for positions.
struct Word {
    std::size_t first = 0;  // glyph range [first, last)
    std::size_t last = 0;
    std::size_t text_start = 0;
    std::string_view text;
    hyphen::Lang lang = hyphen::Lang::English;
    bool known = false;            // its positions are in the paragraph's list:
    std::size_t positions = 0;     // from this entry
    std::size_t position_count = 0;
    // A word of text shown in place of a mark: where in the paragraph's list of
    // glyph ends its characters' ends are (the glyph that ends each character).
    std::optional<std::size_t> shown_ends;
    std::size_t shown_count = 0;
};

// Whether glyph `g` may go on a word that starts with glyph `first`: a word
// lies wholly in the story's text or wholly in the text shown for one mark.
bool same_source(const shape::Glyph& first, const shape::Glyph& g) {
    const bool shown = shape::shown_for_mark(first);
    return shape::shown_for_mark(g) == shown && (!shown || g.start == first.start);
}

// The text of a word shown in place of a mark, glyphs [first, end), from the
// characters its glyphs show, with the glyph that ends each character appended
// to `ends`; none when a glyph shows several characters at once, which its
// character alone cannot spell.
std::optional<std::string> shown_word(std::span<const shape::Glyph> glyphs, std::size_t first, std::size_t end,
                                      std::vector<std::size_t>& ends) {
    std::string word;
    const std::size_t had = ends.size();
    for (std::size_t g = first; g < end; ++g) {
        if ((glyphs[g].shaper_flags & shape::kShownCharsJoined) != 0) {
            ends.resize(had);
            return std::nullopt;
        }
        const bool goes_on = (glyphs[g].shaper_flags & shape::kClusterGoesOn) != 0;
        if (g == first || (glyphs[g - 1].shaper_flags & shape::kClusterGoesOn) == 0) base::utf8::append(word, glyphs[g].ch);
        if (!goes_on || g + 1 == end) ends.push_back(g);
    }
    return word;
}

}  // namespace

bool is_english_name(std::string_view language) {
    if (language.starts_with("English")) {
        return true;
    }
    const auto tag = velmora_doc::attrs::language_tag(language);
    return tag && velmora_doc::attrs::language_subtag(*tag) == "en";
}

std::vector<LangRange> foreign_ranges(std::span<const RunRef> runs, std::size_t para_start, std::size_t para_end,
                                      std::string_view para_language, const RunLanguage& resolve_language) {
    std::vector<LangRange> ranges;
    const bool plain = is_english_name(para_language) && std::all_of(runs.begin(), runs.end(), [](const RunRef& run) {
                           return run.style == kNoCharStyle &&
                                  (run.overrides == nullptr || !run.overrides->language ||
                                   is_english_name(*run.overrides->language));
                       });
    if (plain) {
        return ranges;
    }
    for (const RunRef& run : runs) {
        if (run.start >= para_end || run.end <= para_start) {
            continue;
        }
        std::string language = resolve_language(run);
        if (!is_english_name(language)) {
            ranges.push_back({run.start, run.end, std::move(language)});
        }
    }
    return ranges;
}

HyphenationCache& HyphenationCache::global() {
    static HyphenationCache cache;
    return cache;
}

HyphenationCache::Entry& HyphenationCache::Shard::entry_for(const HyphKey& key) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.key == key; });
    if (found == entries.end()) {
        if (entries.size() > kMostKeys - 1) {
            entries.clear();
        }
        entries.push_back(Entry{key, {}});
        found = entries.end() - 1;
    }
    // A shard holds its share of the key's words.
    if (found->words.size() > kMostWords / kShards) {
        found->words.clear();
        found->positions.clear();
    }
    return *found;
}

void HyphenationCache::find(const HyphKey& key, std::span<const std::pair<hyphen::Lang, std::string_view>> words,
                            std::vector<std::size_t>& positions, std::span<Cached> cached) {
    // The words' texts in the cache (one after another) and their hashes, made before locking.
    std::string texts;
    std::vector<std::size_t> ends;
    std::vector<std::uint64_t> hashes;
    ends.reserve(words.size());
    hashes.reserve(words.size());
    std::string text;
    std::array<std::size_t, kShards> in_shard{};
    for (const auto& [lang, word] : words) {
        word_key(lang, word, text);
        texts += text;
        ends.push_back(texts.size());
        hashes.push_back(text_hash(text));
        ++in_shard[shard_of(hashes.back())];
    }
    for (std::size_t s = 0; s < kShards; ++s) {
        if (in_shard[s] == 0) continue;
        const auto look_up = [&](const Entry& entry) {
            for (const std::uint64_t h : hashes)
                if (shard_of(h) == s) entry.words.prefetch(h);
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (shard_of(hashes[i]) != s) continue;
                const std::size_t from = i == 0 ? 0 : ends[i - 1];
                const std::string_view stored = std::string_view(texts).substr(from, ends[i] - from);
                if (const Stored* hit = entry.words.find(stored, hashes[i])) {
                    cached[i] = {positions.size(), hit->count, true};
                    const auto first = entry.positions.begin() + static_cast<std::ptrdiff_t>(hit->first);
                    positions.insert(positions.end(), first, first + static_cast<std::ptrdiff_t>(hit->count));
                } else {
                    cached[i] = {};
                }
            }
        };
        Shard& shard = shards_[s];
        {
            const std::shared_lock lock(shard.mutex);
            const auto held = std::find_if(shard.entries.begin(), shard.entries.end(),
                                           [&](const Entry& entry) { return entry.key == key; });
            if (held != shard.entries.end() && held->words.size() <= kMostWords / kShards) {
                look_up(*held);
                continue;
            }
        }
        // A key not held yet is added (and a full one emptied) under the lock alone.
        const std::lock_guard lock(shard.mutex);
        look_up(shard.entry_for(key));
    }
}

void HyphenationCache::store(const HyphKey& key, std::span<const std::pair<hyphen::Lang, std::string_view>> words,
                             std::span<const std::vector<std::size_t>> positions, WhenBusy when_busy) {
    // The words' texts in the cache and their hashes, made before locking: threads hyphenating at once wait on it.
    std::vector<std::string> texts(words.size());
    std::vector<std::uint64_t> hashes(words.size());
    std::array<std::size_t, kShards> in_shard{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].second.size() > kLongestWord) continue;
        word_key(words[i].first, words[i].second, texts[i]);
        hashes[i] = text_hash(texts[i]);
        ++in_shard[shard_of(hashes[i])];
    }
    // Counted for the thread across shards: its additions go to one shard at a time.
    static thread_local unsigned put_off = 0;
    for (std::size_t s = 0; s < kShards; ++s) {
        if (in_shard[s] == 0) continue;
        Shard& shard = shards_[s];
        const std::unique_lock lock = lock_to_add(shard.mutex, when_busy, put_off);
        if (!lock.owns_lock()) continue;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].second.size() > kLongestWord || shard_of(hashes[i]) != s) continue;
            // Looked up per word: the bounds hold after every insertion. A word another thread
            // stored meanwhile keeps its (equal) answer.
            Entry& entry = shard.entry_for(key);
            if (entry.words.find(texts[i], hashes[i])) continue;
            entry.words.insert_or_assign(
                texts[i], hashes[i],
                {static_cast<std::uint32_t>(entry.positions.size()), static_cast<std::uint32_t>(positions[i].size())});
            entry.positions.insert(entry.positions.end(), positions[i].begin(), positions[i].end());
        }
    }
}

std::size_t HyphenationCache::key_count() const {
    std::vector<HyphKey> keys;
    for (const Shard& shard : shards_) {
        const std::shared_lock lock(shard.mutex);
        for (const Entry& entry : shard.entries)
            if (std::find(keys.begin(), keys.end(), entry.key) == keys.end()) keys.push_back(entry.key);
    }
    return keys.size();
}

void HyphenationCache::clear() {
    for (Shard& shard : shards_) {
        std::vector<Entry> dropped;  // freed outside the lock
        {
            const std::lock_guard lock(shard.mutex);
            dropped.swap(shard.entries);
        }
    }
}

std::vector<bool> hyphenation_points(std::string_view text, std::span<const shape::Glyph> glyphs,
                                     const velmora_doc::attrs::ParaProps& props, const HyphExceptions& exceptions,
                                     std::span<const HyphRange> ranges) {
    return hyphenation_points(text, glyphs, props, exceptions, ranges, HyphenationCache::global());
}

std::vector<bool> hyphenation_points(std::string_view text, std::span<const shape::Glyph> glyphs,
                                     const velmora_doc::attrs::ParaProps& props, const HyphExceptions& exceptions,
                                     std::span<const HyphRange> ranges, HyphenationCache& cache) {
    std::vector<bool> marks(glyphs.size(), false);
    if (!props.hyphenate) {
        return marks;
    }
    const HyphKey key{props.hyph_min_word, props.hyph_after_first, props.hyph_before_last, props.hyph_capitalized};

    // The words of the paragraph, cut without the cache's lock; their positions go to one list.
    std::vector<Word> words;
    std::vector<std::size_t> pool;
    std::deque<std::string> shown_texts;  // the texts of shown words, which stay where they are
    std::vector<std::size_t> shown_ends;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        if (!starts_word(glyphs[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < glyphs.size() && continues_word(glyphs[end]) && same_source(glyphs[i], glyphs[end])) {
            ++end;
        }
        const std::size_t first = i;
        i = end;
        const bool soft_hyphen_inside = std::any_of(glyphs.begin() + static_cast<std::ptrdiff_t>(first),
                                                    glyphs.begin() + static_cast<std::ptrdiff_t>(end),
                                                    [](const shape::Glyph& glyph) { return glyph.ch == 0xAD; });
        if (soft_hyphen_inside || (first > 0 && glyphs[first - 1].ch == 0xAD)) {
            continue;
        }
        const std::size_t text_start = glyphs[first].start;
        const std::size_t text_end = std::size_t{glyphs[end - 1].start} + glyphs[end - 1].len;
        std::optional<std::size_t> ends_at;
        std::string_view word_text;
        if (shape::shown_for_mark(glyphs[first])) {
            ends_at = shown_ends.size();
            std::optional<std::string> shown = shown_word(glyphs, first, end, shown_ends);
            if (!shown) continue;
            word_text = shown_texts.emplace_back(std::move(*shown));
        } else if (text_end <= text_start || text_end > text.size()) {
            continue;
        } else {
            word_text = text.substr(text_start, text_end - text_start);
        }
        if (!props.hyph_last_word &&
            std::none_of(glyphs.begin() + static_cast<std::ptrdiff_t>(end), glyphs.end(), [](const shape::Glyph& glyph) {
                return hyphen::is_letter(glyph.ch) || hyphen::is_apostrophe(glyph.ch);
            })) {
            continue;
        }
        std::optional<hyphen::Lang> lang = hyphen::Lang::English;
        for (const HyphRange& range : ranges) {
            if (range.first.start <= text_start && text_start < range.first.end) {
                lang = range.second;
                break;
            }
        }
        if (!lang) {
            continue;
        }
        Word word{first, end, text_start, word_text, *lang};
        word.shown_ends = ends_at;
        if (ends_at) word.shown_count = shown_ends.size() - *ends_at;
        if (!exceptions.empty()) {
            const auto exception = exceptions.find(hyphen::lowercase(word.text));
            if (exception != exceptions.end()) {
                word.known = true;
                word.positions = pool.size();
                word.position_count = exception->second.size();
                pool.insert(pool.end(), exception->second.begin(), exception->second.end());
            }
        }
        words.push_back(word);
    }

    // Cached answers under one lock, the rest worked out without it, then stored under one lock.
    std::vector<std::pair<hyphen::Lang, std::string_view>> asked;
    std::vector<std::size_t> asked_index;
    asked.reserve(words.size());
    asked_index.reserve(words.size());
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (!words[w].known) {
            asked.emplace_back(words[w].lang, words[w].text);
            asked_index.push_back(w);
        }
    }
    {
        // The key is registered even when every word came from the exceptions.
        std::vector<HyphenationCache::Cached> cached(asked.size());
        cache.find(key, asked, pool, cached);
        std::vector<std::pair<hyphen::Lang, std::string_view>> missed;
        std::vector<std::vector<std::size_t>> answers;
        hyphen::EnglishData english;  // taken once for all the words missed
        for (std::size_t k = 0; k < asked.size(); ++k) {
            Word& word = words[asked_index[k]];
            word.known = true;
            if (cached[k].found) {
                word.positions = cached[k].first;
                word.position_count = cached[k].count;
                continue;
            }
            std::vector<std::size_t> answer = hyphen::hyphen_points_in(word.text, key, word.lang, english);
            word.positions = pool.size();
            word.position_count = answer.size();
            pool.insert(pool.end(), answer.begin(), answer.end());
            missed.push_back(asked[k]);
            answers.push_back(std::move(answer));
        }
        if (!missed.empty()) {
            cache.store(key, missed, answers, WhenBusy::PutOff);
        }
    }

    for (const Word& word : words) {
        if (word.shown_ends) {
            // Position k lies after the word's k-th character.
            for (std::size_t p = word.positions; p < word.positions + word.position_count; ++p) {
                const std::size_t k = pool[p];
                if (k > 0 && k <= word.shown_count) marks[shown_ends[*word.shown_ends + k - 1]] = true;
            }
            continue;
        }
        for (std::size_t p = word.positions; p < word.positions + word.position_count; ++p) {
            const std::size_t b = base::utf8::offset_of_char(word.text, pool[p]);
            const std::size_t target = word.text_start + b;
            for (std::size_t g = word.first; g < word.last; ++g) {
                const shape::Glyph& glyph = glyphs[g];
                if (glyph.stands_for_text() && std::size_t{glyph.start} + glyph.len == target) {
                    marks[g] = true;
                    break;
                }
            }
        }
    }
    return marks;
}

}  // namespace velmora_compose
