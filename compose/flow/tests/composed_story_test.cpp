#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <utility>

#include "compose/flow/composed_story.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

ComposedStory two_line_story() {
    ComposedStory story;
    story.styles.push_back(RunStyle{});
    FrameText frame;
    Line first;
    first.start = 0;
    first.end = 5;
    first.glyphs.push_back(PlacedGlyph{});
    Line second;
    second.start = 6;
    second.end = 10;
    frame.lines = {first, second};
    frame.end = 10;
    story.frames = {frame, FrameText{}};
    story.frames[1].start = story.frames[1].end = 10;
    return story;
}

TEST(ComposedStoryInvariants, EachBrokenInvariantIsNamed) {
    EXPECT_EQ(check_invariants(two_line_story(), 2), std::nullopt);
    EXPECT_NE(check_invariants(two_line_story(), 3), std::nullopt);  // one frame text per frame spec

    auto backwards = two_line_story();
    backwards.frames[0].lines[1].start = 4;
    EXPECT_NE(check_invariants(backwards, 2), std::nullopt);

    auto bad_style = two_line_story();
    bad_style.frames[0].lines[0].glyphs.edit()[0].style = 1;
    EXPECT_NE(check_invariants(bad_style, 2), std::nullopt);

    auto inverted = two_line_story();
    inverted.frames[1].start = 11;
    EXPECT_NE(check_invariants(inverted, 2), std::nullopt);

    auto overset = two_line_story();
    overset.overset_at = 8;
    EXPECT_NE(check_invariants(overset, 2), std::nullopt);
    overset.overset_at = 10;
    EXPECT_EQ(check_invariants(overset, 2), std::nullopt);
}

TEST(GlyphList, CopiesShareUntilEdited) {
    GlyphList a{PlacedGlyph{}, PlacedGlyph{}};
    GlyphList b = a;
    EXPECT_TRUE(a.shares(b));
    b.edit()[0].x = 5;
    EXPECT_FALSE(a.shares(b));
    EXPECT_EQ(a[0].x, 0);
    EXPECT_NE(a, b);
    b.edit()[0].x = 0;
    EXPECT_EQ(a, b);  // equal by value

    GlyphList moved = a.shifted(3);
    EXPECT_TRUE(moved.shares(a));
    EXPECT_EQ(moved[1].cluster, 3u);
    for (const PlacedGlyph& g : moved) EXPECT_EQ(g.cluster, 3u);
    EXPECT_NE(moved, a);
    (void)moved.edit();
    EXPECT_FALSE(moved.shares(a));
    EXPECT_EQ(moved, a.shifted(3));
}

// A list reading another's lines moved gives each line as a copy moved by
// hand would be; changing it, or taking lines moved otherwise, leaves the
// lines it read as they were.
TEST(LineList, MovedLinesReadAsMovedCopies) {
    std::vector<Line> lines(3);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].start = 10 * i;
        lines[i].end = 10 * i + 9;
        lines[i].para = i;
        PlacedGlyph g;
        g.cluster = static_cast<std::uint32_t>(10 * i + 1);
        lines[i].glyphs.push_back(g);
    }
    lines[1].drop_cap = DropCapBox{{}, 14, 0.0};
    const LineList whole(lines);
    const auto moved_by = [&](std::size_t i, std::int64_t d) {
        Line l = lines[i];
        l.start += static_cast<std::size_t>(d);
        l.end += static_cast<std::size_t>(d);
        if (l.drop_cap) l.drop_cap->end += static_cast<std::size_t>(d);
        l.glyphs.shift(d);
        return l;
    };
    LineList list;
    ASSERT_TRUE(list.take_moved(whole, 2, 5));
    EXPECT_FALSE(list.take_moved(whole, 1, 4));  // moved otherwise than the lines it reads
    EXPECT_FALSE(list.take_moved(whole, 2, 5));  // past the end of `whole`
    ASSERT_TRUE(list.take_moved(whole, 1, 5));
    EXPECT_EQ(list.start_of(2), 25u);
    EXPECT_EQ(list.end_of(0), 14u);
    EXPECT_EQ(list.offsets_moved_from(whole), 5);
    EXPECT_FALSE(list.shares(whole));
    // Read one at a time, before and after the moved lines are made.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list.line(i), moved_by(i, 5)) << i;
    const LineList& read = list;  // read only: a list changed is made its own
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(read[i], moved_by(i, 5)) << i;
    EXPECT_EQ(read[2].glyphs[0].cluster, 26u);
    EXPECT_EQ(list.offsets_moved_from(whole), 5);

    LineList again;  // taken from a moved list, the moves add up
    ASSERT_TRUE(again.take_moved(list, 3, -7));
    EXPECT_EQ(again.offsets_moved_from(whole), -2);
    EXPECT_EQ(again.line(2), moved_by(2, -2));
    EXPECT_EQ(std::as_const(again)[1], moved_by(1, -2));
    EXPECT_EQ(list.line(1), moved_by(1, 5));
    EXPECT_EQ(whole.line(1), lines[1]);

    LineList shorter = list;
    shorter.pop_back();
    EXPECT_EQ(shorter.size(), 2u);
    EXPECT_EQ(std::as_const(shorter).back(), moved_by(1, 5));
    EXPECT_EQ(shorter.offsets_moved_from(whole), std::nullopt);  // fewer lines
    LineList changed = list;
    changed[0].baseline = 3.0;  // made its own, still moved
    EXPECT_EQ(changed.start_of(0), 5u);
    EXPECT_EQ(std::as_const(changed)[2], moved_by(2, 5));
    EXPECT_EQ(read[0], moved_by(0, 5));
    EXPECT_EQ(whole[0], lines[0]);
    EXPECT_FALSE(changed.offsets_moved_from(list));
}

TEST(GlyphList, SlicesOfABlockReadOnlyTheirGlyphs) {
    auto block = std::make_shared<GlyphList::Block>();
    std::vector<PlacedGlyph> four(4);
    for (std::uint32_t i = 0; i < 4; ++i) four[i].glyph = i;
    block->append(four);
    const GlyphList first = GlyphList::slice(block, 0, 1);
    GlyphList rest = GlyphList::slice(block, 1, 3);
    block->push_back(PlacedGlyph{});  // the block may grow behind its slices while they are made
    EXPECT_EQ(first.size(), 1u);
    EXPECT_FALSE(first.shares(rest));
    std::vector<std::uint32_t> ids;
    for (const PlacedGlyph& g : rest.shifted(2)) ids.push_back(g.glyph + g.cluster);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(rest, GlyphList(std::vector<PlacedGlyph>(four.begin() + 1, four.end())));
    rest.edit().push_back(PlacedGlyph{});
    EXPECT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[2].glyph, 3u);
    EXPECT_EQ(block->size(), 5u);  // the block itself is left as it was
    EXPECT_TRUE(GlyphList::slice(block, 2, 0).empty());
}

TEST(GlyphList, TrimmedAndSealedBlocksReadTheirGlyphsUnderTheSameNumbers) {
    // Glyphs of many advances (a sealed block makes its index of them again
    // when one more is appended), packed and plain.
    std::vector<PlacedGlyph> glyphs(300);
    for (std::uint32_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].glyph = i;
        glyphs[i].advance = 1.0 + (i % 150) / 8.0;
        // Most glyphs follow the one before; every seventh does not.
        glyphs[i].x = i == 0 ? 3.0 : i % 7 == 0 ? 0.5 * i : glyphs[i - 1].x + glyphs[i - 1].advance;
    }
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "packed");
        auto block = std::make_shared<GlyphList::Block>();
        block->append(std::span(glyphs).first(200));
        if (plain) (void)block->plain();
        block->seal();
        block->append(std::span(glyphs).subspan(200));
        ASSERT_EQ(block->size(), glyphs.size());
        for (std::size_t i = 0; i < glyphs.size(); ++i) ASSERT_EQ((*block)[i], glyphs[i]) << i;
        const GlyphList line = GlyphList::slice(block, 100, 50);
        block->trim(90, 160);
        EXPECT_LE(block->first(), 90u);  // (whole groups of glyphs are kept)
        EXPECT_EQ(block->size(), 160u);
        EXPECT_TRUE(line.reads(block.get()));
        EXPECT_EQ(line.first_read(), 100u);
        for (std::size_t i = 0; i < line.size(); ++i) EXPECT_EQ(line[i], glyphs[100 + i]) << i;
        EXPECT_EQ(line.shifted(3)[0].cluster, 3u);
        // A trimmed block is never changed in place: an edit copies what the list reads.
        GlyphList edited = line;
        edited.edit()[0].glyph = 7;
        EXPECT_EQ(line[0], glyphs[100]);
        EXPECT_EQ(edited[1], glyphs[101]);
        block->trim(150, 400);  // within what is kept
        EXPECT_LE(block->first(), 150u);
        EXPECT_GT(block->first(), 100u);
        EXPECT_EQ(block->size(), 160u);
        EXPECT_EQ((*block)[159], glyphs[159]);
    }
}

// Lines set in a real font, justified, tracked and ragged, at many sizes: a
// block holds their glyphs without the x of those that follow the glyph
// before (worked out from it) and reads every glyph back to the bit, alone or
// as a line, from any place in it.
TEST(GlyphList, RealFontLinesReadBackExactlyAtEverySize) {
    using namespace flow_testing;
    std::size_t glyphs = 0, bytes = 0, bytes_apart = 0;
    for (int k = 0; k < 48; ++k) {
        const double size = 5.0 + 0.73 * k;
        Document doc = blank_document();
        auto [frame, story] = add_frame(doc, {36, 36, 36 + 150 + 3.1 * k, 700},
                                        "The composition of justified columns breaks hyphenated words, "
                                        "notwithstanding extraordinarily long ones; a quick brown fox jumps over "
                                        "the lazy dog.\nA second paragraph, set ragged, at another tracking.");
        (void)frame;
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            f.para.align = velmora_doc::attrs::Align::LeftJustified;
        });
        auto* s = doc.story_mut(story);
        s->format_chars(0, s->text.size(), [&](auto& f) { f.over.size = size; });
        s->format_chars(s->para_ranges()[1].first, s->text.size(), [&](auto& f) { f.over.tracking = 7.0 * k - 60; });
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            if (k % 2) f.para.align = velmora_doc::attrs::Align::Left;
        });
        const ComposedStory composed = compose_checked(doc, story);
        auto block = std::make_shared<GlyphList::Block>();
        std::vector<PlacedGlyph> set;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        for (const Line& line : composed.frames[0].lines) {
            lines.emplace_back(set.size(), line.glyphs.size());
            for (const PlacedGlyph g : line.glyphs) set.push_back(g);
        }
        ASSERT_GT(lines.size(), 2u) << size;
        block->append(set);
        block->seal();
        for (std::size_t i = set.size(); i-- > 0;) ASSERT_EQ((*block)[i], set[i]) << size << " pt, glyph " << i;
        for (const auto& [from, count] : lines) {
            const GlyphList line = GlyphList::slice(block, from, count);
            std::size_t i = from;
            for (const PlacedGlyph g : line) ASSERT_EQ(g, set[i++]) << size << " pt";
        }
        // The same glyphs every other one moved a little: every x is held.
        GlyphList::Block apart;
        for (std::size_t i = 0; i < set.size(); ++i) {
            PlacedGlyph g = set[i];
            g.x += i % 2 ? 0.001 : 0.0;
            apart.push_back(g);
        }
        apart.seal();
        glyphs += set.size();
        bytes += block->heap_bytes();
        bytes_apart += apart.heap_bytes();
    }
    // Holding the x of glyphs that follow the one before saves nearly all of their 8 bytes.
    EXPECT_GT(bytes_apart, bytes + 7 * glyphs);
}

TEST(GlyphList, ReadsBackEveryGlyphAsStored) {
    // Glyphs of a block share their drawing (scales, y, flags, tate-chu-yoko
    // data) where it repeats; a run of glyphs each unlike all before it goes
    // past the drawings a block searches.
    std::vector<PlacedGlyph> glyphs(80);
    for (std::uint32_t i = 0; i < glyphs.size(); ++i) {
        PlacedGlyph& g = glyphs[i];
        g.x = 1.25 * i;
        g.y = i < 70 ? -0.5 * i : 0.0;
        g.advance = 7.0 / (i + 1);
        g.x_scale = g.y_scale = 0.012;
        g.cluster = 3 * i;
        g.cluster_len = i % 2;
        g.glyph = 70000 + i;
        g.style = i;
        g.visible = i != 1;
        g.upright = i == 2;
        g.rtl = i >= 4;
    }
    glyphs[3].x_scale = 0.024;
    glyphs[4].extra = std::array<double, 3>{1, 2, 12};
    glyphs[5].y_scale = -0.0;  // kept apart from 0 by its sign
    glyphs[5].x_scale = 0.012;
    glyphs[2].cluster_len = 0x12345;
    const GlyphList list(glyphs);
    ASSERT_EQ(list.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(list[i], glyphs[i]) << i;
    EXPECT_TRUE(std::signbit(list[5].y_scale));

    GlyphList restyled = list.shifted(10);
    restyled.restyle(std::vector<std::uint32_t>{4, 9});  // styles 0 and 1 move; the others stay
    EXPECT_FALSE(restyled.shares(list));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        PlacedGlyph want = glyphs[i];
        want.cluster += 10;
        want.style = i == 0 ? 4 : i == 1 ? 9 : want.style;
        EXPECT_EQ(restyled[i], want) << i;
    }
}

TEST(GlyphList, BlockOfMoreDrawingsThanItNumbersReadsBackAsStored) {
    std::vector<PlacedGlyph> glyphs(70'000);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].y = static_cast<double>(i);
        glyphs[i].cluster = static_cast<std::uint32_t>(i);
    }
    const GlyphList list(glyphs);
    ASSERT_EQ(list.size(), glyphs.size());
    for (const std::size_t i : {std::size_t{0}, std::size_t{65'535}, std::size_t{65'536}, glyphs.size() - 1})
        EXPECT_EQ(list[i], glyphs[i]) << i;
}

TEST(GlyphList, AdvancesAndClustersReadBackAsStored) {
    // Glyphs share one drawing; their advances repeat (told apart to the bit,
    // signed zeros included) or are each new, past what a block numbers, and
    // their clusters cross a 64 KiB boundary of the text.
    const std::vector<std::function<double(std::size_t)>> advances{
        [](std::size_t i) { return std::array<double, 4>{0.0, -0.0, 0.1 + 0.2, 0.3}[i % 4]; },
        [](std::size_t i) { return 0.5 + static_cast<double>(i) / 1024; },
    };
    for (std::size_t c = 0; c < advances.size(); ++c) {
        std::vector<PlacedGlyph> glyphs(70'000);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            glyphs[i].x = static_cast<double>(i);
            glyphs[i].advance = advances[c](i);
            glyphs[i].cluster = static_cast<std::uint32_t>(0xF000 + 3 * i);
            glyphs[i].glyph = static_cast<std::uint32_t>(i % 300);
        }
        const GlyphList list(glyphs);
        ASSERT_EQ(list.size(), glyphs.size()) << c;
        std::size_t i = 0;
        for (const PlacedGlyph& g : list) {
            ASSERT_EQ(g, glyphs[i]) << c << " " << i;
            ASSERT_EQ(std::signbit(g.advance), std::signbit(glyphs[i].advance)) << c << " " << i;
            ++i;
        }
    }
}

// Clusters mostly follow the glyph before (its cluster plus its cluster
// length); where they do not — a right-to-left run, marks sharing their
// letter's cluster, an added hyphen of no text, offsets about the top of the
// 32-bit range, a line start — each glyph still reads back as stored, by
// index in any order, in order, and sliced from a trimmed block.
TEST(GlyphList, ClustersThatDoNotFollowReadBackAsStored) {
    struct Case {
        const char* name;
        std::function<void(std::vector<PlacedGlyph>&, std::size_t)> make;
    };
    const Case cases[] = {
        {"left to right, every 37th glyph a line start",
         [](auto& g, std::size_t i) {
             g[i].cluster = i == 0 ? 10 : g[i - 1].cluster + g[i - 1].cluster_len + (i % 37 == 0 ? 1 : 0);
             g[i].cluster_len = 1 + i % 3;
         }},
        {"right to left", [](auto& g, std::size_t i) {
             g[i].cluster = static_cast<std::uint32_t>(5000 - 2 * i);
             g[i].cluster_len = 2;
             g[i].rtl = true;
         }},
        {"marks and hyphens",
         [](auto& g, std::size_t i) {
             // A letter of two bytes, its mark on the same cluster, and now and then a hyphen of none.
             g[i].cluster = i == 0 ? 0 : g[i - 1].cluster + (i % 2 ? 0 : 2);
             g[i].cluster_len = i % 2 ? 2 : i % 9 == 0 ? 0 : 2;
         }},
        {"about the top of the range", [](auto& g, std::size_t i) {
             g[i].cluster = static_cast<std::uint32_t>(0xFFFFFF00u + 3 * i);  // wraps past 2^32
             g[i].cluster_len = i % 5 == 4 ? 1 : 3;
         }},
        {"large and negative advances", [](auto& g, std::size_t i) {
             g[i].advance = i % 4 == 0 ? 1e12 : i % 4 == 1 ? -3.5 : 1e-300;
             g[i].cluster = static_cast<std::uint32_t>(i);
             g[i].cluster_len = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlacedGlyph> glyphs(300);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            glyphs[i].glyph = static_cast<std::uint32_t>(i % 23);
            glyphs[i].advance = 2.5;
            c.make(glyphs, i);
            glyphs[i].x = i == 0 ? 1.0 : i % 37 == 0 ? 0.0 : glyphs[i - 1].x + glyphs[i - 1].advance;
        }
        auto block = std::make_shared<GlyphList::Block>();
        block->append(glyphs);
        block->seal();
        for (std::size_t i = glyphs.size(); i-- > 0;) ASSERT_EQ((*block)[i], glyphs[i]) << i;
        std::size_t i = 0;
        for (const PlacedGlyph g : GlyphList::slice(block, 0, glyphs.size())) {
            ASSERT_EQ(g, glyphs[i]) << i;
            ++i;
        }
        const GlyphList line = GlyphList::slice(block, 101, 90);
        block->trim(101, 191);
        i = 101;
        for (const PlacedGlyph g : line) {
            ASSERT_EQ(g, glyphs[i]) << i;
            ++i;
        }
        for (std::size_t k = 0; k < line.size(); k += 7) ASSERT_EQ(line[k], glyphs[101 + k]) << k;
        // Appended in bulk behind what a vector holds, moved, they read the same.
        std::vector<PlacedGlyph> read(1);
        line.shifted(5).append_to(read);
        ASSERT_EQ(read.size(), 1 + line.size());
        EXPECT_EQ(read[0], PlacedGlyph{});
        for (std::size_t k = 0; k < line.size(); ++k) {
            PlacedGlyph expected = glyphs[101 + k];
            expected.cluster += 5;
            ASSERT_EQ(read[1 + k], expected) << k;
        }
    }
}

// A sealed block, and one turned plain, hold no room beyond what they read:
// no more than a copy of them (whose vectors hold exactly their elements).
TEST(GlyphList, SealedAndPlainBlocksHoldNoSpareRoom) {
    std::vector<PlacedGlyph> glyphs(600);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].x = static_cast<double>(i);
        glyphs[i].advance = 1.0 + static_cast<double>(i) / 64;  // each glyph a kind of its own
        glyphs[i].cluster = static_cast<std::uint32_t>(i);
    }
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "sealed");
        GlyphList::Block block;
        block.append(glyphs);
        if (plain) (void)block.plain();
        block.seal();
        const GlyphList::Block copy = block;
        EXPECT_EQ(block.heap_bytes(), copy.heap_bytes());
        for (std::size_t i = 0; i < glyphs.size(); i += 37) EXPECT_EQ(copy[i], glyphs[i]) << i;
        // Glyphs appended after sealing follow those sealed, which read as before; sealed again, too.
        PlacedGlyph more = glyphs.back();
        more.x += more.advance;
        more.cluster += 1;
        block.push_back(more);
        block.push_back(glyphs[3]);
        for (const bool sealed_again : {false, true}) {
            if (sealed_again) block.seal();
            ASSERT_EQ(block.size(), glyphs.size() + 2);
            for (std::size_t i = 0; i < glyphs.size(); ++i) ASSERT_EQ(block[i], glyphs[i]) << i;
            EXPECT_EQ(block[glyphs.size()], more);
            EXPECT_EQ(block[glyphs.size() + 1], glyphs[3]);
        }
    }
}

TEST(ComposedStoryInvariants, EqualityLooksThroughSharedNotes) {
    auto a = two_line_story();
    auto b = two_line_story();
    PlacedNote note;
    note.text = std::make_shared<const ComposedStory>(two_line_story());
    a.frames[0].notes.push_back(note);
    note.text = std::make_shared<const ComposedStory>(two_line_story());
    b.frames[0].notes.push_back(note);
    EXPECT_EQ(a, b);
    b.frames[0].notes[0].text = std::make_shared<const ComposedStory>(ComposedStory{});
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace velmora_compose
