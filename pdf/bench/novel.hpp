// The generated novel the benchmarks set: words of a made-up language in one
// threaded story, over pages of 30 × 46 pica or over US Letter pages of two columns.
#pragma once

#include <random>
#include <string>

#include "doc/document/build.hpp"
#include "doc/document/document.hpp"

namespace velmora_pdf::bench {

// Words of a made-up language, in paragraphs of 60 to 200 words.
inline std::string novel_text(std::size_t characters) {
    std::mt19937 random(7);
    const char* syllables[] = {"ka", "lo", "ren", "mi", "sta", "vor", "el", "tu", "an", "dri", "shi", "po", "ne", "qua"};
    std::string out;
    std::size_t in_paragraph = 0;
    std::size_t paragraph_length = 100;
    while (out.size() < characters) {
        const int parts = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < parts; ++i) out += syllables[random() % std::size(syllables)];
        if (++in_paragraph >= paragraph_length) {
            out += ".\n";
            in_paragraph = 0;
            paragraph_length = 60 + random() % 140;
        } else {
            out += random() % 12 == 0 ? ", " : " ";
        }
    }
    return out;
}

// Pages of 30 × 46 pica with 3 pica margins, one frame a page, threaded.
inline velmora_doc::Document novel(const std::string& text, std::size_t pages) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    params.width = 30 * 12;
    params.height = 46 * 12;
    params.primary_text_frame = true;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    if (!doc.stories.empty()) (void)doc.set_story_text(doc.stories.at_index(0).id, text);
    return doc;
}

// The book a user sets: US Letter pages with half-inch margins, two columns a page in one
// frame, threaded; about 5,100 characters a page at the default 12 pt (2.7 M over 528 pages).
constexpr std::size_t kLetterNovelPages = 528;
constexpr std::size_t kLetterNovelCharacters = 2'700'000;
inline velmora_doc::Document letter_novel(const std::string& text, std::size_t pages) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    params.width = 612.0;
    params.height = 792.0;
    params.margins = velmora_doc::page::Margins::all(36.0);
    params.columns = 2;
    params.primary_text_frame = true;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    if (!doc.stories.empty()) (void)doc.set_story_text(doc.stories.at_index(0).id, text);
    return doc;
}

}  // namespace velmora_pdf::bench
