// Sheets drawn apart on worker threads and added by the writer in turn: the
// file and its warnings are those of the export that draws every sheet as it
// writes it, whatever mixture of sheets the workers can and cannot draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/cancel.hpp"
#include "base/testing/tools.hpp"
#include "doc/document/build.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;

// Where two files first differ, with the bytes around it in each.
std::string first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const std::size_t at = static_cast<std::size_t>(in_a - a.begin());
    const auto around = [at](const std::vector<std::uint8_t>& bytes) {
        const std::size_t from = at > 120 ? at - 120 : 0;
        return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                           bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 120, bytes.size())));
    };
    return "at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) +
           ":\n--- in turn\n" + around(a) + "\n--- apart\n" + around(b);
}

// One-page spreads with a frame of a story each. Every `kind`-th page is one
// the workers cannot draw apart, or one whose drawing tells the export
// something: a frame half transparent, a character no font has (a warning
// naming the page), a face no page before used, a word with ligatures whose
// glyphs stand for more than one character, the ligature's own character
// (whose glyph then stands for two texts), a link to another page.
velmora_doc::Document mixed_pages(std::size_t pages) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    const std::string words = velmora_pdf::bench::novel_text(900);
    for (std::size_t page = 0; page < pages; ++page) {
        std::string text = "Item " + std::to_string(page + 1) + "\n" + words.substr(page % 300, 120 + page % 150);
        if (page % 23 == 7) text += " office affine waffle";
        // The ligature's own character: its glyph is the one "fi" is set with, and stands for the text met first.
        if (page % 29 == 14) text += " \uFB01sh \uFB01ne";
        if (page % 31 == 11) text += " \U0010FFFD";
        const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(page), {36, 36, 300, 240},
                                             doc.layers->front().id, text, velmora_doc::story::ParaFormat{});
        EXPECT_TRUE(made.has_value());
        if (!made) continue;
        velmora_doc::item::Item* item = doc.item_mut(made->first);
        EXPECT_NE(item, nullptr);
        if (item == nullptr) continue;
        if (page % 17 == 5) item->opacity = 0.5f;
        if (page % 19 == 9) item->fill.make_mut().swatch = "[Black]";
        if (page >= 40 && page % 13 == 0) {
            velmora_doc::story::Story* story = doc.story_mut(made->second);
            EXPECT_NE(story, nullptr);
            if (story != nullptr)
                story->format_chars(0, story->text.size(), [](velmora_doc::story::CharFormat& c) { c.over.font_style = "Bold"; });
        }
    }
    const velmora_doc::ids::StoryId first = doc.stories.at_index(0).id;
    doc.hyperlinks.make_mut().push_back(velmora_doc::Hyperlink{
        doc.take_id(), "Back", velmora_doc::hyperlink::TextSource{first, 0, 4}, velmora_doc::hyperlink::Page{3}});
    return doc;
}

ExportReport exported_with(const velmora_doc::Document& doc, PdfOptions options, std::size_t workers) {
    options.page_workers = workers;
    return exported(doc, options);
}

TEST(PagesApart, FilesAreTheSameAsWithEverySheetDrawnInTurn) {
    const velmora_doc::Document mixed = mixed_pages(160);
    struct Case {
        const char* name;
        std::function<void(PdfOptions&)> options;
    };
    const Case cases[] = {
        {"mixed pages", [](PdfOptions&) {}},
        {"mixed pages, compressed", [](PdfOptions& o) { o.compress_streams = true; }},
        {"mixed pages, CMYK blends", [](PdfOptions& o) { o.standard = Standard::PdfX4; }},
        {"mixed pages, PDF/A-2b", [](PdfOptions& o) { o.standard = Standard::PdfA2b; }},
        {"mixed pages, marks and bleed",
         [](PdfOptions& o) {
             o.marks.crop = true;
             o.marks.page_info = true;
             o.bleed = true;
         }},
        {"some pages twice, backwards",
         [](PdfOptions& o) {
             o.pages = std::vector<std::uint64_t>{};
             for (std::uint64_t p = 200; p-- > 0;) o.pages->push_back(p % 90);
         }},
    };
    for (const Case& c : cases) {
        PdfOptions options = plain_options();
        c.options(options);
        const ExportReport in_turn = exported_with(mixed, options, 0);
        ASSERT_FALSE(in_turn.bytes.empty()) << c.name;
        for (const std::size_t workers : {1u, 3u}) {
            const ExportReport apart = exported_with(mixed, options, workers);
            EXPECT_TRUE(apart.bytes == in_turn.bytes) << c.name << ", " << workers << " workers, "
                                                      << first_difference(in_turn.bytes, apart.bytes);
            EXPECT_EQ(apart.warnings, in_turn.warnings) << c.name;
            EXPECT_EQ(apart.finds.transparent, in_turn.finds.transparent) << c.name;
        }
    }
}

}  // namespace
