// Line breaks in scripts written without spaces (Thai) and in scripts whose
// letters combine into clusters (Devanagari), judged by ICU's own iterators
// over the story text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "base/utf8.hpp"
#include "compose/flow/compose.hpp"
#include "compose/flow/frame_spec.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;

constexpr const char* kSansThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
constexpr const char* kSansDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";

// A font database of the compiled-in faces and the Thai and Devanagari faces (those present).
velmora_fonts::fontdb::FontDb& script_fonts_db() {
    static velmora_fonts::testing::TempDir dir;
    static const std::unique_ptr<velmora_fonts::fontdb::FontDb> db = [] {
        for (const char* path : {kSansThai, kSansDevanagari}) {
            if (std::filesystem::exists(path))
                std::filesystem::create_symlink(path, dir / std::filesystem::path(path).filename().string());
        }
        auto made = velmora_fonts::fontdb::FontDb::with_font_dirs({dir.path()});
        made->ensure_catalog();
        return made;
    }();
    return *db;
}

// The boundaries of an ICU iterator of `type` over `text`, by byte offset.
std::vector<bool> icu_boundaries(UBreakIteratorType type, const std::string& text) {
    std::vector<bool> out(text.size() + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(type, "th", nullptr, 0, &status);
    ubrk_setUText(it, ut, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    for (std::int32_t at = ubrk_first(it); at != UBRK_DONE; at = ubrk_next(it)) out[static_cast<std::size_t>(at)] = true;
    ubrk_close(it);
    utext_close(ut);
    return out;
}

// The lines of a one-paragraph story set in `family` at 12 pt in a frame `width` wide.
std::vector<Line> set_lines(const std::string& text, const char* family, double width) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {72, 72, 72 + width, 700}, text);
    change_paras(doc, story, [&](auto& f) {
        f.chars.font_family = family;
        f.chars.size = 12.0;
    });
    return all_lines(compose_with_db(doc, *doc.story(story), frame_specs(doc, story), {}, script_fonts_db()));
}

bool is_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// Whether a shaped cluster has glyphs on both lines.
bool split_cluster(const Line& line, const Line& next) {
    for (const PlacedGlyph& a : line.glyphs)
        for (const PlacedGlyph& b : next.glyphs)
            if (a.cluster == b.cluster && (a.cluster_len > 0 || b.cluster_len > 0)) return true;
    return false;
}

TEST(ScriptBreaks, ThaiLinesEndBetweenWords) {
    if (!std::filesystem::exists(kSansThai)) GTEST_SKIP() << "no Thai face";
    const std::string text =
        "ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำแน่นอนหรือวรรณยุกต์เช่นเดียวกับภาษาจีนและออกเสียงแยกคำต่อคำ"
        "ไม่มีการเว้นวรรคระหว่างคำแต่จะเว้นวรรคเมื่อจบประโยคหรือข้อความ";
    const auto words = icu_boundaries(UBRK_WORD, text);
    for (const double width : {90.0, 130.0}) {
        const auto lines = set_lines(text, "Noto Sans Thai", width);
        ASSERT_GT(lines.size(), 3u) << width;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(words[lines[i].end]) << "line " << i << " at " << width << " pt ends inside a word: "
                                             << text.substr(lines[i].start, lines[i].end - lines[i].start);
            std::size_t at = lines[i + 1].start;
            EXPECT_FALSE(is_mark(base::utf8::decode(text, at))) << "line " << i + 1 << " starts with a mark";
            EXPECT_FALSE(split_cluster(lines[i], lines[i + 1])) << "lines " << i << " and " << i + 1 << " share a cluster";
        }
    }
}

TEST(ScriptBreaks, AnOverlongDevanagariWordIsCutBetweenClusters) {
    if (!std::filesystem::exists(kSansDevanagari)) GTEST_SKIP() << "no Devanagari face";
    // One word far wider than the measure: its line breaks are emergency breaks.
    const std::string text = "अन्तरराष्ट्रीयकरणविरोधीसंस्थानोंकीप्रतिस्पर्धात्मकतामें";
    const auto clusters = icu_boundaries(UBRK_CHARACTER, text);
    const auto lines = set_lines(text, "Noto Sans Devanagari", 40.0);
    ASSERT_GT(lines.size(), 3u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::size_t end = lines[i].end;
        std::size_t at = end;
        const char32_t next = base::utf8::decode(text, at);
        std::size_t back = end;
        while (back > 0 && (static_cast<unsigned char>(text[back - 1]) & 0xC0) == 0x80) --back;
        std::size_t from = back - 1;
        const char32_t last = base::utf8::decode(text, from);
        EXPECT_TRUE(clusters[end] && !is_mark(next) && u_getCombiningClass(static_cast<UChar32>(last)) != 9)
            << "line " << i << " cuts a cluster: " << text.substr(lines[i].start, end - lines[i].start) << " | "
            << text.substr(end);
        EXPECT_FALSE(split_cluster(lines[i], lines[i + 1])) << "lines " << i << " and " << i + 1 << " share a cluster";
    }
}

TEST(ScriptBreaks, AnOverlongLatinWordIsCutWithHyphensButThaiIsNot) {
    struct Case {
        std::string text;
        const char* family;
        bool hyphens;
    };
    const std::vector<Case> cases{
        {"Donaudampfschifffahrtselektrizitätenhauptbetriebswerkbauunterbeamtengesellschaft", "Source Sans 3", true},
        {"ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำแน่นอน", "Noto Sans Thai", false},
    };
    for (const Case& c : cases) {
        if (c.hyphens == false && !std::filesystem::exists(kSansThai)) continue;
        Document doc = blank_document();
        auto [frame, story] = add_frame(doc, {72, 72, 72 + 60, 700}, c.text);
        change_paras(doc, story, [&](auto& f) {
            f.chars.font_family = c.family;
            f.chars.size = 12.0;
            f.para.hyphenate = false;  // no hyphenation point: every cut is an emergency one
        });
        const auto lines =
            all_lines(compose_with_db(doc, *doc.story(story), frame_specs(doc, story), {}, script_fonts_db()));
        ASSERT_GT(lines.size(), 2u) << c.family;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i].hyphenated, c.hyphens) << c.family << " line " << i;
            EXPECT_LE(lines[i].text_end_x, lines[i].x1 + 0.01) << c.family << " line " << i << " overruns";
        }
        EXPECT_FALSE(lines.back().hyphenated);
    }
}

}  // namespace
}  // namespace velmora_compose
