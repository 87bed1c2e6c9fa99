/*
 * Shapes single runs with shape_run and checks the glyphs against values worked out from the font
 * or from a plain run. A glyph carries several things at once: the bytes it stands for, the
 * characters kept for it, its face and its measures. Substitutions such as native digits, marker
 * texts and fallback faces must change some of these and leave the others alone. Within a cluster
 * the first glyph carries the byte length and further glyphs have length 0, so lengths add up to
 * the text covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "compose/shape_run.hpp"
#include "compose/shape_segment.hpp"
#include "compose/tests/helpers.hpp"
#include "fonts/color_bitmap.hpp"

namespace velmora_compose {
namespace {

using namespace velmora_compose::shape;
using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::Digits;

// Passes the whole text along with the range, so that shape_run can look at what comes before the
// run. The style index is 0 throughout.
std::vector<Glyph> run_glyphs(std::string_view text, std::size_t start, std::size_t end, const CharProps& props,
                              const SubstCtx& context = {}, const ShapeOptions& options = {}) {
    std::vector<Glyph> out;
    shape_run(testing::shaping_fonts(), text, start, end, props, options, 0, context, out);
    return out;
}

// Shapes the whole text as one run, so nothing comes before it.
std::vector<Glyph> run_glyphs(std::string_view text, const CharProps& props, const SubstCtx& context = {},
                              const ShapeOptions& options = {}) {
    return run_glyphs(text, 0, text.size(), props, context, options);
}

TEST(RunShaping, DigitsBySurroundingTextAndLanguage) {
    struct Case {
        const char* name;
        std::string text;       // the digits are the run's last three characters
        const char* language;
        Digits digits;
        const char* expected;  // the characters set for the digits
    };
    // Ends with a space, so the search for context has to look past it to the letters before.
    const std::string arabic_word = "\u0645\u0631\u062d\u0628\u0627 ";
    // Letters before the digits decide first, and the language only when there are none. "abc 123"
    // stays European even in Arabic, while a paragraph that starts with "123" follows its
    // language. After Arabic letters, the language still chooses between the Arabic and Persian
    // forms. The change works both ways: typed Arabic-Indic digits after Latin letters become
    // "123". An explicit digit setting overrides the context.
    const Case cases[] = {
        {"Arabic after Arabic letters", arabic_word + "123", "Arabic", Digits::Default, "\u0661\u0662\u0663"},
        {"Persian after Arabic letters", arabic_word + "123", "Persian", Digits::Default, "\u06f1\u06f2\u06f3"},
        {"English after Arabic letters: no native digits", arabic_word + "123", "English: USA", Digits::Default,
         "\u0661\u0662\u0663"},
        {"after Latin letters", "abc 123", "Arabic", Digits::Default, "123"},
        {"after Hebrew letters", "\u05e9\u05dc\u05d5\u05dd 123", "Arabic", Digits::Default, "123"},
        {"Arabic-Indic digits after Latin letters", "abc \u0661\u0662\u0663", "Arabic", Digits::Default, "123"},
        {"start of an English paragraph", "123", "English: USA", Digits::Default, "123"},
        {"start of an Arabic paragraph: native", "123", "Arabic", Digits::Default, "\u0661\u0662\u0663"},
        {"a line feed ends the context", "\u0645\u0631\n123", "English: USA", Digits::Default, "123"},
        {"explicit Farsi digits", "abc 123", "English: USA", Digits::Farsi, "\u06f1\u06f2\u06f3"},
        {"explicit European digits", arabic_word + "\u0661\u0662\u0663", "Arabic", Digits::Arabic, "123"},
    };
    for (const Case& c : cases) {
        CharProps props;
        props.language = c.language;
        props.digits = c.digits;
        // The run holds only the digits: the context comes from the text before it.
        const std::size_t digits_start = base::utf8::offset_of_char(c.text, base::utf8::count_chars(c.text) - 3);
        // The start is found by counting characters, because native digits take two bytes each.
        // After the Arabic word it is byte 11: five letters of two bytes and a space.
        const auto glyphs = run_glyphs(c.text, digits_start, c.text.size(), props);
        EXPECT_EQ(testing::chars_of(glyphs, true), c.expected) << c.name;
        // Composition rules still see the typed digits, one cluster each.
        ASSERT_EQ(glyphs.size(), 3u) << c.name;
        // The last cluster has to end where the text does, measured in the typed bytes even when
        // another digit is shown.
        EXPECT_EQ(glyphs[2].start + glyphs[2].len, c.text.size()) << c.name;
        EXPECT_EQ(testing::chars_of(glyphs), c.text.substr(digits_start)) << c.name;
    }
}

TEST(RunShaping, MarkerTexts) {
    const CharProps props;
    const auto face = testing::shaping_fonts().face(props.font_family, props.font_style);
    // Kept apart from the empty string, because the two outcomes differ: an empty page number
    // leaves one zero-width glyph, an empty endnote number leaves none.
    const std::string kControl = "<control>";
    struct Case {
        const char* name;
        const char* text;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything.
        void (*set)(SubstCtx&);
        std::string shown;  // the text shown, kControl for a zero-width control glyph, "" for nothing
    };
    // Note numbers and cross-references are keyed by byte offset, and each marker is at 0. For
    // variables the character itself carries the index: U+E101 is entry 1, "Vol", and U+E102 lies
    // beyond a list of one. An absent value and an empty one are different cases: an absent page
    // number shows "#", an empty one a control glyph.
    const Case cases[] = {
        {"page number absent", "\ue000", [](SubstCtx&) {}, "#"},
        {"page number", "\ue000", [](SubstCtx& c) { c.page_number = "12"; }, "12"},
        {"empty page number", "\ue000", [](SubstCtx& c) { c.page_number = ""; }, kControl},
        {"next page number", "\ue007", [](SubstCtx& c) { c.page_number = "7"; }, "7"},
        {"previous page number absent", "\ue008", [](SubstCtx&) {}, "#"},
        {"section absent", "\ue001", [](SubstCtx&) {}, "Section"},
        {"section", "\ue001", [](SubstCtx& c) { c.section = "IV"; }, "IV"},
        {"empty section", "\ue001", [](SubstCtx& c) { c.section = ""; }, kControl},
        {"footnote number", "\ue00a", [](SubstCtx& c) { c.note_numbers[0] = "3"; }, "3"},
        {"footnote number absent", "\ue00a", [](SubstCtx&) {}, "#"},
        {"empty endnote number", "\ue00f", [](SubstCtx& c) { c.note_numbers[0] = ""; }, ""},
        {"cross-reference", "\ue00c", [](SubstCtx& c) { c.xref_texts[0] = "p. 4"; }, "p. 4"},
        {"cross-reference absent", "\ue00c", [](SubstCtx&) {}, kControl},
        {"empty cross-reference", "\ue00c", [](SubstCtx& c) { c.xref_texts[0] = ""; }, kControl},
        {"variable", "\ue101",
         [](SubstCtx& c) { c.variables = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "Vol"}); },
         "Vol"},
        {"variable beyond the list", "\ue102",
         [](SubstCtx& c) { c.variables = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a"}); },
         kControl},
        {"no variables", "\ue100", [](SubstCtx&) {}, kControl},
        {"tab", "\t", [](SubstCtx&) {}, kControl},
        {"line separator", "\u2028", [](SubstCtx&) {}, kControl},
        {"page break", "\ue004", [](SubstCtx&) {}, kControl},
        {"text anchor", "\ue00b", [](SubstCtx&) {}, kControl},
        {"anchored object without a description", "\ue00e", [](SubstCtx&) {}, kControl},
    };
    for (const Case& c : cases) {
        SubstCtx context;
        c.set(context);
        const auto glyphs = run_glyphs(c.text, props, context);
        const std::string_view text = c.text;
        if (c.shown == kControl) {
            ASSERT_EQ(glyphs.size(), 1u) << c.name;
            // The count is checked with ASSERT, since the lines below read glyphs[0].
            EXPECT_EQ(glyphs[0].advance, 0) << c.name;
            // A control glyph borrows the space's glyph and has its advance set to zero.
            EXPECT_EQ(glyphs[0].glyph, face->glyph_for(U' ')) << c.name;
            EXPECT_EQ(glyphs[0].len, text.size()) << c.name;
            EXPECT_EQ(glyphs[0].ch, glyphs[0].text_ch) << c.name;
            continue;
        }
        std::vector<std::uint32_t> expected;
        // The loop header has no step because decode moves `at` past each character it reads.
        for (std::size_t at = 0; at < c.shown.size();) expected.push_back(face->glyph_for(base::utf8::decode(c.shown, at)));
        std::vector<std::uint32_t> got;
        std::string shown;
        for (const Glyph& g : glyphs) {
            got.push_back(g.glyph);
            // All glyphs of the replacement text point back to the marker at 0, however many
            // characters it shows.
            EXPECT_EQ(g.start, 0u) << c.name;
            EXPECT_TRUE(shown_for_mark(g)) << c.name;
            base::utf8::append(shown, g.ch);
        }
        EXPECT_EQ(shown, c.shown) << c.name << ": the composition rules see the shown text";
        EXPECT_EQ(got, expected) << c.name;
        if (!glyphs.empty()) {
            // The first glyph carries the marker's full byte length. An empty endnote number has
            // no glyph to check, hence the condition.
            EXPECT_EQ(glyphs[0].len, text.size()) << c.name;
        }
    }
}

TEST(RunShaping, AnchoredObjectsTakeTheirRoom) {
    const CharProps props;
    SubstCtx context;
    // Objects are keyed by the byte offset of their marker. Each marker takes three bytes and
    // follows a letter, which gives 1, 5 and 9.
    context.objects[1] = ObjectSpec{.in_line = true, .y_offset = -5, .width = 30, .height = 20};
    context.objects[5] = ObjectSpec{.in_line = false, .width = 40, .height = 50, .above_space = 6};
    context.objects[9] = ObjectSpec{.in_line = true, .width = 40, .height = 50, .custom = true};
    const auto glyphs = run_glyphs("a\ue00ea\ue00ea\ue00e", props, context);
    ASSERT_EQ(glyphs.size(), 6u);
    const Glyph& in_line = glyphs[1];
    EXPECT_EQ(in_line.advance, 30);
    EXPECT_GE(in_line.ascent, 15);
    // An offset of -5 puts 5 of the 20 units below the baseline and 15 above. The ascent is the
    // larger of 15 and the text's own, so a low object never lowers the line.
    EXPECT_EQ(in_line.ascent, std::max(glyphs[0].ascent, 15.0));
    EXPECT_GE(in_line.descent, 5);
    EXPECT_GE(in_line.leading, in_line.ascent + in_line.descent);  // automatic leading grows with it
    const Glyph& above = glyphs[3];
    EXPECT_EQ(above.advance, 0);
    // The object's height and the space above it, 50 + 6 = 56, are added to the neighbouring
    // letter's ascent. The advance stays 0, so the text goes on as if nothing stood between.
    EXPECT_DOUBLE_EQ(above.ascent, glyphs[2].ascent + 56);
    EXPECT_DOUBLE_EQ(above.cap_height, glyphs[2].cap_height + 56);
    EXPECT_DOUBLE_EQ(above.leading, std::max(1.2 * 12, above.ascent + above.descent));
    const Glyph& custom = glyphs[5];
    EXPECT_EQ(custom.advance, 0);
    // A custom object is given a width and height as well, yet changes neither the advance nor the
    // ascent.
    EXPECT_EQ(custom.ascent, glyphs[4].ascent);
}

TEST(RunShaping, FallbackFacesForMissingCharacters) {
    ShapeOptions options;
    options.glyph_fallback = true;
    const CharProps props;  // Source Serif 4 has no ideographs
    // By bytes: "a" at 0, the ideograph at 1, the accent at 4, the space at 6 and "b" at 7.
    const auto glyphs = run_glyphs("a\u6f22\u0301 b", props, {}, options);
    const auto primary = testing::shaping_fonts().face(props.font_family, props.font_style);
    ASSERT_GE(glyphs.size(), 4u);
    EXPECT_EQ(glyphs.front().face.get(), primary.get());
    const Glyph& ideograph = glyphs[1];
    EXPECT_NE(ideograph.face.get(), primary.get());
    EXPECT_NE(ideograph.glyph, 0u);
    for (const Glyph& g : glyphs) {
        // The accent may also be shaped into the ideograph's cluster. No glyph then starts at 4
        // and this check has nothing to compare.
        if (g.start == 4) {
            EXPECT_EQ(g.face, ideograph.face);  // the accent stays with the ideograph
        }
        // The fallback ends with the ideograph and its accent: the space and the letter after them
        // go back to the primary face.
        if (g.ch == U' ' || g.ch == U'b') {
            EXPECT_EQ(g.face.get(), primary.get());
        }
    }
    // Without fallback everything is set in the primary face, the ideograph as its missing glyph.
    for (const Glyph& g : run_glyphs("a\u6f22 b", props)) EXPECT_EQ(g.face.get(), primary.get());
}

// A keycap and a character with variation selector 16 draw as one colour
// picture each; the same characters without the selector keep their text faces.
TEST(RunShaping, EmojiPresentationSequencesTakeTheColourEmojiFace) {
    constexpr const char* kColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    // The fonts come from the system, so the test is skipped where either one is absent.
    if (!std::filesystem::exists(kColorEmoji) || !std::filesystem::exists(testing::kDejaVu))
        GTEST_SKIP() << "Noto Color Emoji or DejaVu Sans is not installed";
    // The directory is declared before the database that reads from it. Statics are destroyed in
    // reverse order, so it outlives the database.
    static velmora_fonts::testing::TempDir dir;
    static const std::unique_ptr<velmora_fonts::fontdb::FontDb> db = [] {
        for (const char* path : {kColorEmoji, testing::kDejaVu})
            std::filesystem::create_symlink(path, dir / std::filesystem::path(path).filename().string());
        auto made = velmora_fonts::fontdb::FontDb::with_font_dirs({dir.path()});
        made->ensure_catalog();
        return made;
    }();
    ShapeOptions options;
    options.glyph_fallback = true;
    const CharProps props;
    struct Case {
        const char* text;
        bool picture;
    };
    const Case cases[] = {
        {"1\uFE0F\u20E3", true},  // keycap one
        {"#\u20E3", true},         // keycap without the selector
        {"\u2764\uFE0F", true},   // red heart
        {"\u2764", false},         // the heart as text
        {"1", false},
    };
    for (const Case& c : cases) {
        std::vector<Glyph> glyphs;
        shape_run(db->scoped(0), c.text, 0, std::string_view(c.text).size(), props, options, 0, {}, glyphs);
        // all_of is true for an empty range, so without this check a run that gave no glyphs would
        // pass as a colour picture.
        ASSERT_FALSE(glyphs.empty()) << c.text;
        const bool colour = std::all_of(glyphs.begin(), glyphs.end(), [](const Glyph& g) {
            // A glyph counts as a picture only if its face really has a colour bitmap for it. The
            // missing glyph, 0, is ruled out first.
            return g.face && g.glyph != 0 && velmora_fonts::fontdb::color_bitmap(*g.face, g.glyph) != nullptr;
        });
        EXPECT_EQ(colour, c.picture) << c.text;
        if (c.picture) {
            EXPECT_EQ(glyphs.size(), 1u) << c.text << ": one picture for the whole sequence";
            // The single glyph has to stand for the whole sequence, selector and keycap mark
            // included, or part of the text would belong to no glyph.
            EXPECT_EQ(glyphs.front().len, std::string_view(c.text).size()) << c.text;
        }
    }
}

TEST(RunShaping, LongRunsOfMarksAreShapedInBoundedClusters) {
    const CharProps props;
    struct Case {
        std::string mark;
        std::size_t count;
        // Left empty for the mark the face lacks: only the upper limit is checked there, not an
        // exact length.
        std::optional<std::size_t> longest;  // characters of the longest cluster, where the face shapes the marks
    };
    // With 30 marks the letter and its marks make one cluster of 31 characters. With 31 marks the
    // cluster is full and the last mark has to go into another. The last case repeats a pair, so
    // 500 means 1,000 marks.
    const Case cases[] = {{"\u0301", 30, 31},
                          {"\u0301", 31, 31},
                          {"\u0301", 1000, 31},
                          {"\u05b8", 200, std::nullopt},  // a Hebrew point the face lacks
                          {"\u0301\u0327", 500, 31}};
    for (const Case& c : cases) {
        std::string text = "e";
        for (std::size_t i = 0; i < c.count; ++i) text += c.mark;
        text += " x";
        const auto glyphs = run_glyphs(text, props);
        std::size_t covered = 0;
        std::size_t longest = 0;
        for (const Glyph& g : glyphs) {
            if (g.len == 0) continue;
            // Clusters must follow each other without gaps or overlaps: each starts exactly where
            // the bytes counted so far end.
            EXPECT_EQ(g.start, covered) << c.count;
            covered += g.len;
            longest = std::max<std::size_t>(longest, base::utf8::count_chars(std::string_view(text).substr(g.start, g.len)));
        }
        // Splitting a long row of marks may not lose text, so the lengths have to add up to all of
        // it.
        EXPECT_EQ(covered, text.size()) << c.count;
        EXPECT_LE(longest, kMaxMarksPerCluster + 1) << c.count;
        if (c.longest) {
            EXPECT_EQ(longest, *c.longest) << c.count;
        }
    }
}

// A face without a soft hyphen or an ASCII letter: the soft hyphen stays with it,
// and another face sets the letter each time it comes.
TEST(RunShaping, SoftHyphenNeverTakesAFallbackFaceButLettersDo) {
    const auto font = testing::fixture_font({{U'a', 500}, {U'b', 500}, {U' ', 250}});
    // The face has to be in the database before run_glyphs looks up "Fixture Sans". It holds only
    // "a", "b" and the space.
    ASSERT_EQ(testing::shaping_db().insert_faces({font}), 1u);
    const FaceRef fixture = FaceRef::of(font);
    CharProps props;
    props.font_family = "Fixture Sans";
    ShapeOptions options;
    options.glyph_fallback = true;
    const auto glyphs = run_glyphs("a\u00adb", props, {}, options);
    // The shaper drops a soft hyphen the face lacks into the cluster before it; no other face is asked.
    ASSERT_FALSE(glyphs.empty());
    for (const Glyph& g : glyphs) EXPECT_EQ(g.face, fixture);
    // The soft hyphen takes two bytes, so the text is four bytes long and the last cluster has to
    // reach its end.
    EXPECT_EQ(glyphs.back().start + glyphs.back().len, 4u);

    std::size_t elsewhere = 0;
    for (const Glyph& g : run_glyphs("xa bx", props, {}, options)) {
        // Compares two conditions at once: a glyph is in the fixture face exactly when it is not
        // the missing "x".
        EXPECT_EQ(g.face == fixture, g.ch != U'x') << static_cast<std::uint32_t>(g.ch);
        // Counts only real glyphs, so an "x" set as a missing glyph in some other face would leave
        // the total below two.
        elsewhere += g.ch == U'x' && g.glyph != 0 ? 1 : 0;
    }
    EXPECT_EQ(elsewhere, 2u);
}

TEST(RunShaping, JidoriFillsWholeEms) {
    CharProps props;
    props.jidori = 3;
    const auto pair = run_glyphs("ab", props);
    ASSERT_EQ(pair.size(), 2u);
    const auto plain = run_glyphs("ab", CharProps{});
    // Three ems at size 12 are 36. Two letters have one gap between them, and it takes all the
    // extra room.
    EXPECT_NEAR(pair[0].advance + pair[1].advance, 36.0, 1e-9);
    EXPECT_NEAR(pair[1].advance, plain[1].advance, 1e-9);  // the extra room goes after the first letter
    EXPECT_EQ(pair[0].may_break, 0);
    EXPECT_EQ(pair[1].may_break, 2);
    EXPECT_TRUE(pair[0].fixed_width);

    props.jidori = 2;
    const auto single = run_glyphs("a", props);
    const auto alone = run_glyphs("a", CharProps{});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_NEAR(single[0].advance, 24.0, 1e-9);
    // A single letter has no gap to widen, so half of the room left from 24 goes before it and the
    // rest after it.
    EXPECT_NEAR(single[0].dx, alone[0].dx + (24.0 - alone[0].advance) / 2, 1e-9);  // centred

    // A control character in the run leaves it as it is.
    const auto with_tab = run_glyphs("a\t", props);
    // The tab switches the filling off for the run: the letter keeps its natural advance instead
    // of growing to 24.
    EXPECT_NEAR(with_tab[0].advance, alone[0].advance, 1e-9);
}

TEST(RunShaping, AkiAndTsume) {
    const auto plain = run_glyphs("l l", CharProps{});
    CharProps props;
    props.leading_aki = 0.5;
    props.trailing_aki = 0.25;
    const auto spaced = run_glyphs("l l", props);
    ASSERT_EQ(spaced.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // At size 12 the leading space is 0.5 × 12 = 6 and the trailing one 0.25 × 12 = 3. Only
        // the leading part moves the drawing, while the advance grows by both, 9. The space in the
        // middle is treated like the letters.
        EXPECT_NEAR(spaced[i].dx, plain[i].dx + 6, 1e-9);
        EXPECT_NEAR(spaced[i].advance, plain[i].advance + 9, 1e-9);
    }
    CharProps tight;
    tight.tsume = 1;
    const auto squeezed = run_glyphs("l l", tight);
    const auto face = testing::shaping_fonts().face(tight.font_family, tight.font_style);
    // The outline is in font units, and x_scale turns them into text units. Ink from 50 to 250 at
    // a scale of 0.012 would give an advance of 2.4 and move the drawing left by 0.6.
    const velmora_geom::Rect ink = testing::shaping_db().outline(*face, plain[0].glyph)->bounding_box();
    EXPECT_NEAR(squeezed[0].advance, (ink.x1 - ink.x0) * plain[0].x_scale, 1e-9);  // both side bearings go
    EXPECT_NEAR(squeezed[0].dx, plain[0].dx - ink.x0 * plain[0].x_scale, 1e-9);
    EXPECT_EQ(squeezed[1].advance, plain[1].advance);  // spaces keep their width
}

TEST(RunShaping, HyphenAfter) {
    Glyph g;
    g.face = testing::hyphen_face(500, false);  // U+2010 only
    g.start = 10;
    g.len = 2;
    // Large enough to check by hand: 500 font units become 500 × 0.012 = 6, and 300 become 3.6.
    g.x_scale = 0.012;
    g.dx = 3;
    g.text_ch = U'x';
    g.size = 12;
    // The hyphen starts where the glyph before it ends, 10 + 2 = 12, and has length 0 because no
    // typed character stands behind it. It takes over the size and text_ch but not the dx of 3,
    // which belongs to the letter's own drawing.
    const Glyph h = hyphen_after(g);
    EXPECT_EQ(h.glyph, 1u);
    EXPECT_DOUBLE_EQ(h.advance, 6.0);
    EXPECT_EQ(h.start, 12u);
    EXPECT_EQ(h.len, 0u);
    // The glyph comes from U+2010, the only hyphen in this face, but the character recorded is the
    // ASCII hyphen.
    EXPECT_EQ(h.ch, U'-');
    EXPECT_EQ(h.text_ch, U'x');
    EXPECT_EQ(h.dx, 0);
    EXPECT_EQ(h.size, 12);
    g.face = testing::hyphen_face(300);
    EXPECT_DOUBLE_EQ(hyphen_after(g).advance, 3.6);
    g.face = testing::fixture_face({{U'a', 300}});  // neither hyphen: the missing glyph
    // With no hyphen to draw, a glyph is still returned, so the caller gets glyph 0 and not an
    // error.
    EXPECT_EQ(hyphen_after(g).glyph, 0u);
}

}  // namespace
}  // namespace velmora_compose
