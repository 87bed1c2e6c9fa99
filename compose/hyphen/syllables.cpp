// The pattern hyphenator (libhyphen) for the languages whose published
// patterns the program carries as pattern files.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <hyphen.h>

#include "compose/hyphen/builtin_data.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "compose/hyphen/letters.hpp"
#include "compose/hyphen/loaded.hpp"

namespace velmora_compose::hyphen {

namespace {

struct DictFree {
    void operator()(HyphenDict* dict) const { hnj_hyphen_free(dict); }
};
using DictHandle = std::unique_ptr<HyphenDict, DictFree>;

// Loads a pattern file from memory, with the minimums lowered to one character
// on each side (the files' own LEFTHYPHENMIN and RIGHTHYPHENMIN would override
// the minimums of the call).
DictHandle load_syllable_dict(std::string_view text) {
    std::string copy(text);
    FILE* file = fmemopen(copy.data(), copy.size(), "r");
    if (file == nullptr) {
        return nullptr;
    }
    DictHandle dict(hnj_hyphen_load_file(file));
    std::fclose(file);
    for (HyphenDict* level = dict.get(); level != nullptr; level = level->nextlevel) {
        level->lhmin = 1;
        level->rhmin = 1;
        level->clhmin = 1;
        level->crhmin = 1;
    }
    return dict;
}

DictHandle load_norwegian() { return load_syllable_dict(builtin::norwegian_patterns()); }
DictHandle load_portuguese() { return load_syllable_dict(builtin::portuguese_patterns()); }
DictHandle load_spanish() { return load_syllable_dict(builtin::spanish_patterns()); }

// The loaded pattern file of a language; null for English, which has none.
Loaded<DictHandle>* syllable_slot(Lang lang) {
    static Loaded<DictHandle> norwegian(load_norwegian);
    static Loaded<DictHandle> portuguese(load_portuguese);
    static Loaded<DictHandle> spanish(load_spanish);
    switch (lang) {
        case Lang::Norwegian:
            return &norwegian;
        case Lang::Portuguese:
            return &portuguese;
        case Lang::Spanish:
            return &spanish;
        case Lang::English:
            break;
    }
    return nullptr;
}

}  // namespace

void release_pattern_files() {
    for (const Lang lang : {Lang::Norwegian, Lang::Portuguese, Lang::Spanish}) syllable_slot(lang)->release();
}

std::vector<std::size_t> pattern_syllables(Lang lang, std::u32string_view word) {
    Loaded<DictHandle>* slot = syllable_slot(lang);
    const std::shared_ptr<const DictHandle> held = slot != nullptr ? slot->get() : nullptr;
    const HyphenDict* dict = held ? held->get() : nullptr;
    std::vector<std::size_t> positions;
    if (dict == nullptr || word.empty()) {
        return positions;
    }
    const std::string bytes = encode_chars(word);
    std::string hyphens(bytes.size() + 5, '\0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    // The hyphenator only reads the dictionary.
    hnj_hyphen_hyphenate3(const_cast<HyphenDict*>(dict), bytes.c_str(), static_cast<int>(bytes.size()),
                          hyphens.data(), nullptr, &rep, &pos, &cut, 1, 1, 1, 1);
    if (rep != nullptr) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::free(rep[i]);
        }
        std::free(rep);
        std::free(pos);
        std::free(cut);
    }
    // With a UTF-8 pattern file the hyphenator answers one mark per character.
    for (std::size_t k = 0; k + 1 < word.size(); ++k) {
        if ((hyphens[k] & 1) != 0) {
            positions.push_back(k + 1);
        }
    }
    return positions;
}

}  // namespace velmora_compose::hyphen
