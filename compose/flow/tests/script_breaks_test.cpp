// Line breaks and justification in scripts written without spaces (Thai, Lao,
// Khmer, Burmese) and in scripts whose letters combine into clusters
// (Devanagari, Bengali, Tamil), judged by ICU's own iterators over the story text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <filesystem>
#include <map>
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

// Also serves as the guard of the Thai tests: they skip, or leave out their Thai case, when no
// file stands at this path.
constexpr const char* kSansThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
constexpr const char* kSansDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
// The script cases further down pick their faces from this array by position (Thai 0, Devanagari
// 1, Lao 2, Khmer 3, Burmese 4, Bengali 5, Tamil 6), so a new face goes at the end, or those
// indices change with it.
constexpr const char* kScriptFaces[] = {
    kSansThai,
    kSansDevanagari,
    "/usr/share/fonts/truetype/noto/NotoSansLao-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansKhmer-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansMyanmar-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansBengali-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansTamil-Regular.ttf",
};

// A font database of the compiled-in faces and the script faces above (those present).
velmora_fonts::fontdb::FontDb& script_fonts_db() {
    // Declared before the database so that it is destroyed after it: the links in the directory
    // last as long as the database that was pointed at them.
    static velmora_fonts::testing::TempDir dir;
    static const std::unique_ptr<velmora_fonts::fontdb::FontDb> db = [] {
        for (const char* path : kScriptFaces) {
            // An absent face is passed over here without a word; each test checks for the face's
            // path itself before it relies on the script.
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
    // One slot more than there are bytes, because the end of the text is a boundary too: a single
    // three-byte Thai letter gives four slots, of which 0 and 3 are set.
    std::vector<bool> out(text.size() + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    // Opened as UTF-8, the text makes ICU report byte offsets instead of UTF-16 ones, the same
    // unit as the start and end of a line and the cluster of a glyph. ICU reads the caller's bytes
    // in place, so `text` has to stay alive until the close below.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(type, "th", nullptr, 0, &status);
    ubrk_setUText(it, ut, &status);
    // One check is enough for the three calls above: an ICU function that is handed a failed
    // status returns without doing its work and leaves the status as it was.
    EXPECT_TRUE(U_SUCCESS(status));
    for (std::int32_t at = ubrk_first(it); at != UBRK_DONE; at = ubrk_next(it)) out[static_cast<std::size_t>(at)] = true;
    ubrk_close(it);
    utext_close(ut);
    return out;
}

// The lines of a one-paragraph story set in `family` at 12 pt in a frame `width` wide.
std::vector<Line> set_lines(const std::string& text, const char* family, double width,
                            velmora_doc::attrs::Align align = velmora_doc::attrs::Align::Left,
                            velmora_doc::attrs::Composer composer = velmora_doc::attrs::Composer::Paragraph) {
    // The frame is 628 pt high whatever its width, which leaves a narrow column space for many
    // lines.
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {72, 72, 72 + width, 700}, text);
    change_paras(doc, story, [&](auto& f) {
        f.chars.font_family = family;
        f.chars.size = 12.0;
        f.para.align = align;
        f.para.composer = composer;
    });
    return all_lines(compose_with_db(doc, *doc.story(story), frame_specs(doc, story), {}, script_fonts_db()));
}

// The mask joins the three mark categories, nonspacing, spacing and enclosing, so a vowel sign
// that takes up width of its own counts as well as one stacked on its letter.
bool is_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// Whether a shaped cluster has glyphs on both lines.
bool split_cluster(const Line& line, const Line& next) {
    // Every glyph of one line is held against every glyph of the other, since the order of glyphs
    // need not follow the order of the text. Two glyphs that both have a zero cluster_len do not
    // count as a split, even at the same offset.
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
    // Thai has no spaces between words, so ICU finds these boundaries with its dictionary; a plain
    // search for spaces would give almost none.
    const auto words = icu_boundaries(UBRK_WORD, text);
    for (const double width : {90.0, 130.0}) {
        const auto lines = set_lines(text, "Noto Sans Thai", width);
        // Without several lines the loop below would have few breaks to judge, or none, and the
        // test would pass without showing anything.
        ASSERT_GT(lines.size(), 3u) << width;
        // The last line is left out: it ends with the text, not at a break, and has no next line
        // to compare with. Writing i + 1 on the left also keeps an empty list from wrapping the
        // unsigned size.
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
    // Grapheme boundaries here, not word boundaries: the breaks fall inside a word, so the most
    // that can be asked is that they keep its clusters whole.
    const auto clusters = icu_boundaries(UBRK_CHARACTER, text);
    const auto lines = set_lines(text, "Noto Sans Devanagari", 40.0);
    ASSERT_GT(lines.size(), 3u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::size_t end = lines[i].end;
        std::size_t at = end;
        const char32_t next = base::utf8::decode(text, at);
        // Finds the start of the character before the break by stepping back over UTF-8
        // continuation bytes (10xxxxxx). With three-byte letters and end = 9, `back` goes from 9
        // to 7 and the character starts at 6. This needs a line end above zero.
        std::size_t back = end;
        while (back > 0 && (static_cast<unsigned char>(text[back - 1]) & 0xC0) == 0x80) --back;
        std::size_t from = back - 1;
        const char32_t last = base::utf8::decode(text, from);
        // Combining class 9 is that of the virama, which ties a consonant to the next one. Whether
        // a grapheme boundary may follow a virama depends on the rules ICU carries, so that is
        // tested on its own, besides the boundary and the mark.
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
        // Whether cuts are expected to show a hyphen. It also tells the cases apart below: the one
        // without hyphens is the Thai one, which needs a face from the system.
        bool hyphens;
    };
    const std::vector<Case> cases{
        {"Donaudampfschifffahrtselektrizitätenhauptbetriebswerkbauunterbeamtengesellschaft", "Source Sans 3", true},
        {"ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำแน่นอน", "Noto Sans Thai", false},
    };
    for (const Case& c : cases) {
        // Passes over the Thai case alone, so the Latin one is still checked on a machine without
        // that face.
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
            // A cut has to leave the line within its measure; the 0.01 pt only absorbs rounding.
            EXPECT_LE(lines[i].text_end_x, lines[i].x1 + 0.01) << c.family << " line " << i << " overruns";
        }
        // The last line ends where the text does, so nothing was cut there and no hyphen belongs
        // to it.
        EXPECT_FALSE(lines.back().hyphenated);
    }
}

// The character that ends just before byte `at` of `text` (0 at its start).
char32_t char_before(const std::string& text, std::size_t at) {
    while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) --at;
    // Zero has combining class 0, so callers that look for a virama (class 9) need no special case
    // for the start of the text. Otherwise `at` is now one past the lead byte: from 3, after a
    // three-byte letter, it has come down to 1 and decoding starts at 0.
    if (at == 0) return 0;
    std::size_t from = at - 1;
    return base::utf8::decode(text, from);
}

// Each glyph's place within its grapheme cluster (the one its shaped cluster
// starts in), keyed by that grapheme's start: the glyphs' offsets from the
// grapheme's first glyph. Graphemes whose glyphs lie on two lines are left out.
using ClusterShapes = std::map<std::size_t, std::vector<double>>;
// Keys are byte offsets in the text, not places on a line, so the results for two settings of the
// same text can be compared even where their lines break differently.
ClusterShapes cluster_shapes(const std::vector<Line>& lines, const std::vector<bool>& graphemes) {
    ClusterShapes out;
    std::map<std::size_t, std::size_t> line_of;
    std::map<std::size_t, double> first_x;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (const PlacedGlyph& g : lines[l].glyphs) {
            // The boundary table ends at the text's own length; a glyph with an offset beyond that
            // cannot be looked up in it.
            if (g.cluster >= graphemes.size()) continue;
            // A shaped cluster can start inside a grapheme, so the walk goes back to the nearest
            // boundary and pools the glyphs of all shaped clusters that start in the same
            // grapheme.
            std::size_t at = g.cluster;
            while (at > 0 && !graphemes[at]) --at;
            // emplace leaves an existing entry alone, so `seen` gives the line on which the
            // grapheme was first met, and `fresh` is true for its first glyph only.
            const auto [seen, fresh] = line_of.emplace(at, l);
            if (!fresh && seen->second != l) {
                // The number of lines is no line's index, so it marks the grapheme as split. With
                // three lines the entry becomes 3, which differs from 0, 1 and 2, and each later
                // glyph of the grapheme is dropped here as well.
                out.erase(at);
                line_of[at] = lines.size();
                continue;
            }
            if (seen->second == lines.size()) continue;
            if (fresh) first_x[at] = g.x;
            // Measured from the first glyph in list order, so the first offset is 0 and others may
            // be negative. Glyphs at 100 and 104.5 give {0, 4.5}, and so do the same glyphs
            // shifted to 112 and 116.5; only room opened between them changes the list.
            out[at].push_back(g.x - first_x[at]);
        }
    }
    return out;
}

// Every script set ragged and justified in narrow columns: lines end only at
// grapheme cluster boundaries and never right after a virama inside a word, and
// justification opens its room only between clusters, never inside one (the
// glyphs of each cluster keep their places against one another as set ragged).
TEST(ScriptBreaks, EveryScriptKeepsItsClustersWholeRaggedAndJustified) {
    struct Case {
        const char* script;
        // Used only to see whether the face is there; the text itself is set by family name.
        const char* face;
        const char* family;
        std::string text;
    };
    const std::vector<Case> cases{
        {"Thai", kScriptFaces[0], "Noto Sans Thai",
         "ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำแน่นอนหรือวรรณยุกต์เช่นเดียวกับภาษาจีนและออกเสียงแยกคำต่อคำ"
         "มีประชากรที่ใช้ภาษานี้เป็นจำนวนมาก"},
        {"Lao", kScriptFaces[2], "Noto Sans Lao",
         "ພາສາລາວເປັນພາສາທີ່ໃຊ້ໃນປະເທດລາວແລະມີຄວາມສຳພັນໃກ້ຊິດກັບພາສາໄທຊຶ່ງມີຜູ້ເວົ້າຫຼາຍລ້ານຄົນ"},
        {"Khmer", kScriptFaces[3], "Noto Sans Khmer",
         "ភាសាខ្មែរគឺជាភាសាផ្លូវការរបស់ប្រទេសកម្ពុជាហើយត្រូវបានប្រើប្រាស់ដោយប្រជាជនរាប់លាននាក់នៅក្នុងប្រទេសនិងក្រៅប្រទេស"},
        {"Burmese", kScriptFaces[4], "Noto Sans Myanmar",
         "မြန်မာဘာသာစကားသည်မြန်မာနိုင်ငံ၏ရုံးသုံးဘာသာစကားဖြစ်ပြီးလူသန်းပေါင်းများစွာပြောဆိုကြသည်"},
        {"Devanagari", kScriptFaces[1], "Noto Sans Devanagari",
         "अन्तरराष्ट्रीयकरणविरोधीसंस्थानोंकी प्रतिस्पर्धात्मकता में हिन्दी भाषा का महत्त्वपूर्ण स्थान है"},
        {"Bengali", kScriptFaces[5], "Noto Sans Bengali",
         "বাংলাভাষাপ্রতিষ্ঠানসমূহেরআন্তর্জাতিকস্বীকৃতি বাংলাদেশের রাষ্ট্রভাষা এবং পশ্চিমবঙ্গের সরকারি ভাষা"},
        {"Tamil", kScriptFaces[6], "Noto Sans Tamil",
         "தமிழ்நாட்டுச்சட்டமன்றஉறுப்பினர்கள் தமிழ் மொழி உலகின் மிகப் பழமையான மொழிகளில் ஒன்றாகும்"},
    };
    using velmora_doc::attrs::Align;
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.face)) {
            // Printed instead of using GTEST_SKIP, which would return from the test and leave the
            // remaining scripts unchecked.
            std::cout << "[ SKIPPED  ] " << c.script << ": no face at " << c.face << "\n";
            continue;
        }
        const auto graphemes = icu_boundaries(UBRK_CHARACTER, c.text);
        for (const double width : {25.0, 45.0, 80.0}) {
          for (const auto composer : {velmora_doc::attrs::Composer::Paragraph, velmora_doc::attrs::Composer::SingleLine}) {
            // Does double duty: its own breaks are checked in the loop below, and its glyph places
            // are the reference for the justified setting.
            const auto ragged = set_lines(c.text, c.family, width, Align::Left, composer);
            const auto justified = set_lines(c.text, c.family, width, Align::LeftJustified, composer);
            for (const auto* lines : {&ragged, &justified}) {
                const std::string how = std::string(lines == &ragged ? "ragged" : "justified") + (composer == velmora_doc::attrs::Composer::SingleLine ? " single-line" : "");
                ASSERT_GT(lines->size(), 3u) << c.script << " " << how << " at " << width << " pt";
                for (std::size_t i = 0; i + 1 < lines->size(); ++i) {
                    const Line& line = (*lines)[i];
                    const std::string shown = c.text.substr(line.start, line.end - line.start);
                    std::size_t at = line.end;
                    const char32_t next = base::utf8::decode(c.text, at);
                    EXPECT_TRUE(graphemes[line.end]) << c.script << " " << how << " at " << width << " pt: line "
                                                     << i << " ends inside a cluster: " << shown;
                    // A virama before a space ends its word and joins nothing, so a break there is
                    // allowed.
                    EXPECT_FALSE(next != U' ' && u_getCombiningClass(static_cast<UChar32>(char_before(
                                                     c.text, line.end))) == 9)
                        << c.script << " " << how << " at " << width << " pt: line " << i
                        << " ends after a virama: " << shown;
                    EXPECT_FALSE(split_cluster(line, (*lines)[i + 1]))
                        << c.script << " " << how << " at " << width << " pt: lines " << i << " and " << i + 1
                        << " share a cluster: " << shown;
                    // A line of one cluster (a virama joins its letter to the next, the shaper
                    // keeps a syllable whole) has no room to open.
                    bool one_cluster = true;
                    // Trailing spaces are no content to spread. For a line over bytes 0 to 10
                    // whose byte 9 is a space, the search gives 8 and content_end is 9. If the
                    // text is blank all the way back to its start, npos + 1 wraps to 0 and no
                    // glyph below qualifies.
                    const std::size_t content_end = c.text.find_last_not_of(' ', line.end - 1) + 1;
                    for (const PlacedGlyph& g : line.glyphs) {
                        const std::size_t b = g.cluster;
                        // Room can open before a glyph that starts a grapheme strictly inside the
                        // line's content and does not follow a virama; one such place is enough to
                        // expect the line to be filled.
                        if (b > line.start && b < content_end && graphemes[b] &&
                            u_getCombiningClass(static_cast<UChar32>(char_before(c.text, b))) != 9)
                            one_cluster = false;
                    }
                    // Ragged lines are free to end short of the measure. The paragraph's last line
                    // never gets here, as the loop stops before it.
                    if (lines == &justified && !one_cluster) {
                        EXPECT_NEAR(line.text_end_x, line.x1, 0.05)
                            << c.script << " at " << width << " pt: line " << i << " is not justified: " << shown;
                    }
                }
            }
            const ClusterShapes natural = cluster_shapes(ragged, graphemes);
            for (const auto& [at, offsets] : cluster_shapes(justified, graphemes)) {
                const auto found = natural.find(at);
                // A grapheme has no counterpart if the ragged setting split it over two lines, and
                // a differing glyph count means it was shaped another way there; in neither case
                // do the offsets pair up, so it is passed over.
                if (found == natural.end() || found->second.size() != offsets.size()) continue;
                for (std::size_t k = 0; k < offsets.size(); ++k)
                    EXPECT_NEAR(offsets[k], found->second[k], 0.01)
                        << c.script << " at " << width << " pt: room opened inside the cluster "
                        << c.text.substr(at, std::size_t(std::find(graphemes.begin() + at + 1, graphemes.end(), true) -
                                                         graphemes.begin()) - at);
            }
          }
        }
    }
}

}  // namespace
}  // namespace velmora_compose
