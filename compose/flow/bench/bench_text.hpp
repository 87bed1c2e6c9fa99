// The generated text of the composition benchmarks: paragraphs of dictionary
// words (lower-case, at most 14 letters), the same for the same counts on
// every run.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compose/hyphen/dict.hpp"

namespace velmora_compose::bench_text {

inline std::vector<std::string> generated_paragraphs(int paragraphs, int words_each) {
    const auto& list = hyphen::dict::Dictionary::en_us();
    std::mt19937 rng(20261217);
    std::vector<std::string> paras;
    for (int p = 0; p < paragraphs; ++p) {
        std::string text;
        int words = 0;
        while (words < words_each) {
            const std::string_view word = list.word(std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng));
            if (word.empty() || word.size() > 14 ||
                !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                continue;
            if (words) text += ' ';
            text += word;
            ++words;
        }
        text += '.';
        paras.push_back(std::move(text));
    }
    return paras;
}

}  // namespace velmora_compose::bench_text
