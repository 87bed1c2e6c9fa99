// The generated text of the composition benchmarks: paragraphs of dictionary
// words (lower-case, at most 14 letters), the same for the same counts on
// every run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compose/hyphen/dict.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/style/styles.hpp"

namespace velmora_compose::bench_text {

inline std::vector<std::string> generated_paragraphs(int paragraphs, int words_each) {
    const auto held_list = hyphen::dict::Dictionary::en_us();
    const auto& list = *held_list;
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

// Milliseconds since `start`, and the median of timings.
inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median time of three runs of a shell command (a yardstick program), in milliseconds;
// nothing when a run fails.
inline std::optional<double> command_ms(const std::string& command) {
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return std::nullopt;
        times.push_back(ms_since(start));
    }
    return median(times);
}

// A book of `pages` two-column pages whose primary text frames thread one
// story holding the paragraphs, set justified in 10 pt.
struct Book {
    velmora_doc::Document doc;
    velmora_doc::ids::StoryId story = 0;
};

// The document `params` makes, its primary story holding the paragraphs.
inline Book book_of(velmora_doc::build::NewDocument params, const std::vector<std::string>& paras,
                    bool justified_10pt = false) {
    params.facing_pages = false;
    params.primary_text_frame = true;
    Book book{velmora_doc::Document::make(params).value(), 0};
    book.story = *book.doc.settings->primary_story;
    if (justified_10pt) {
        for (auto& style : book.doc.styles_mut().paragraph) {
            style.para.align = velmora_doc::attrs::Align::LeftJustified;
            style.chars.size = 10.0;
        }
    }
    std::string text;
    for (const auto& p : paras) text += p + "\n";
    if (!text.empty()) text.pop_back();
    (void)book.doc.set_story_text(book.story, text);
    return book;
}

inline Book justified_book(int pages, const std::vector<std::string>& paras) {
    velmora_doc::build::NewDocument params;
    params.pages = static_cast<std::uint64_t>(pages);
    params.columns = 2;
    return book_of(params, paras, true);
}

// A book of `pages` one-column pages of 30 x 46 pica whose primary text
// frames thread one story holding the paragraphs, set ragged in the default
// style (the shape of a novel).
inline Book ragged_book(int pages, const std::vector<std::string>& paras) {
    velmora_doc::build::NewDocument params;
    params.pages = static_cast<std::uint64_t>(pages);
    params.width = 30 * 12;
    params.height = 46 * 12;
    return book_of(params, paras);
}

// A book of `pages` US Letter pages of two columns with half-inch margins
// whose primary text frames thread one story holding the paragraphs, in the
// default style (the shape of a user's book).
inline Book letter_book(int pages, const std::vector<std::string>& paras) {
    velmora_doc::build::NewDocument params;
    params.pages = static_cast<std::uint64_t>(pages);
    params.width = 612.0;
    params.height = 792.0;
    params.margins = velmora_doc::page::Margins::all(36.0);
    params.columns = 2;
    return book_of(params, paras);
}

}  // namespace velmora_compose::bench_text
