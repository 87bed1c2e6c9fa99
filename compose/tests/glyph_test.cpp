#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "compose/glyph.hpp"

namespace velmora_compose::shape {
namespace {

auto fields(const Glyph& g) {
    return std::tie(g.tcy, g.face, g.start, g.len, g.advance, g.dx, g.dy, g.x_scale, g.y_scale, g.baseline_shift,
                    g.ascent, g.typo_ascent, g.descent, g.leading, g.cap_height, g.x_height, g.size, g.tcy_offset,
                    g.space_width, g.hang, g.spare, g.language, g.ch, g.text_ch, g.glyph, g.style, g.no_break,
                    g.fixed_width, g.ideographic_space, g.kashidas, g.shaper_flags, g.upright, g.may_break,
                    g.char_direction, g.leading_model, g.char_alignment, g.align_shift, g.em_box, g.mirrored, g.label);
}

TEST(PackedGlyphs, UnpackGivesBackEveryGlyphAsPacked) {
    static const std::string_view kTags[] = {"en", "ja"};
    std::vector<Glyph> glyphs(80);
    for (std::uint32_t i = 0; i < glyphs.size(); ++i) {
        Glyph& g = glyphs[i];
        g.start = i;
        g.len = i % 3;
        g.advance = 6.5 + i;
        g.ch = g.text_ch = U'a' + i % 26;
        g.glyph = 100 + i;
        g.spare = {static_cast<double>(i), static_cast<double>(i + 1)};
        g.size = i < 40 ? 12 : 9;  // two runs
        g.x_scale = g.y_scale = g.size / 1000;
        g.ascent = 0.8 * g.size;
        g.descent = 0.2 * g.size;
        g.language = kTags[i / 40];
        g.may_break = i % 5 == 0 ? 0 : 2;
        g.no_break = i % 7 == 0;
        g.upright = g.mirrored = g.label = i % 11 == 0;
        g.shaper_flags = i % 3 == 0 ? kSafeToInsertTatweel : 0;
        g.style = i / 16;
        g.char_direction = velmora_doc::arabic::CharacterDirection::RightToLeft;
    }
    // Rare values: marks offset on their own, a tate-chu-yoko glyph, a
    // hanging stop, aligned CJK, a negative zero, an output character of
    // its own and a run of glyphs each unlike all before it (past the
    // table's search).
    glyphs[3].dx = -1.5;
    glyphs[3].dy = 0.25;
    glyphs[4].tcy = std::array<double, 3>{1, 2, 12};
    glyphs[4].tcy_offset = {0.5, -0.5};
    glyphs[5].hang = 3;
    glyphs[6].align_shift = 1.25;
    glyphs[6].em_box = 10;
    glyphs[6].leading_model = velmora_doc::cjk::LeadingModel::Center;
    glyphs[6].char_alignment = velmora_doc::cjk::CharacterAlignment::EmCenter;
    glyphs[7].baseline_shift = -0.0;
    glyphs[8].glyph = 0x12345;  // ids and lengths past 16 bits
    glyphs[9].len = 0x10002;
    glyphs[14].len = 300;
    glyphs[9].text_ch = U'\uFFFD';
    glyphs[9].char_direction = velmora_doc::arabic::CharacterDirection::Default;
    glyphs[10].spare = {-0.0, 0.5};  // a pair that is not two whole numbers of 32 bits
    glyphs[11].spare = {5e9, 1};
    glyphs[12].spare = {7, 70007};  // whole, but too far apart
    glyphs[13].spare = {9, 8};      // the second before the first
    for (std::size_t i = 0; i < 70; ++i) glyphs[10 + i].dx = 0.01 * static_cast<double>(i + 1);
    glyphs[79].dx = 0;  // back to the first run's drawing after the search stopped
    glyphs[64].len = 0;            // its pair's length as the glyphs before the mark leave it
    glyphs[66].spare = {1e10, 2};  // held apart after the first mark too

    const std::vector<Glyph> back = PackedGlyphs(glyphs).unpack();
    ASSERT_EQ(back.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_TRUE(fields(back[i]) == fields(glyphs[i])) << i;
    EXPECT_TRUE(std::signbit(back[7].baseline_shift));
    EXPECT_FALSE(std::signbit(back[8].baseline_shift));
    EXPECT_TRUE(std::signbit(back[10].spare[0]));
    EXPECT_EQ(back[41].language->data(), kTags[1].data());
    EXPECT_TRUE(PackedGlyphs(std::span<const Glyph>{}).unpack().empty());

    // By range, into room holding other glyphs: a range after the pairs held
    // apart finds its own pairs; the glyphs outside it stay as they were.
    const PackedGlyphs packed(glyphs);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(packed.start_at(i), glyphs[i].start) << i;
        EXPECT_EQ(packed.ch_at(i), glyphs[i].ch) << i;
    }
    // Ranges from around the mark at glyph 64, too.
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{11, 12}, {12, 80}, {0, 11}, {5, 5}, {63, 65},
                                   {64, 66}, {66, 67}, {67, 80}, {80, 80}}) {
        std::vector<Glyph> room(glyphs.size());
        for (Glyph& g : room) g.start = 999;
        packed.unpack_range(from, to, room);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            if (i >= from && i < to) EXPECT_TRUE(fields(room[i]) == fields(glyphs[i])) << from << " " << i;
            else EXPECT_EQ(room[i].start, 999u) << from << " " << i;
        }
    }
}

// Starts that do not lie a little after the start at their mark are held
// apart (far after it, before it, about the top of the 32-bit range), and a
// paragraph of more kinds than the narrow form numbers keeps the wide one:
// every glyph reads back as packed, whole, by range and by its start alone.
TEST(PackedGlyphs, StartsFarFromTheirMarkAndManyKindsReadBackAsPacked) {
    struct Case {
        const char* name;
        std::size_t count;
        std::uint32_t (*start)(std::size_t i);
        std::uint32_t (*glyph)(std::size_t i);
    };
    const Case cases[] = {
        {"a glyph 64 KiB on, and those after it", 200,
         [](std::size_t i) { return static_cast<std::uint32_t>(i < 100 ? 3 * i : 0x10000 + 3 * i); },
         [](std::size_t i) { return static_cast<std::uint32_t>(i % 40); }},
        {"every other glyph 70,000 bytes on", 200,
         [](std::size_t i) { return static_cast<std::uint32_t>(i % 2 ? 70'000 + i : i); },
         [](std::size_t i) { return static_cast<std::uint32_t>(i % 40); }},
        {"starts before the mark's", 200,
         [](std::size_t i) { return static_cast<std::uint32_t>(i % 64 == 0 ? 5000 + i : 4000 + i); },
         [](std::size_t i) { return static_cast<std::uint32_t>(i % 40); }},
        {"about the top of the range", 200,
         [](std::size_t i) { return static_cast<std::uint32_t>(0xFFFFFF00u + i); },
         [](std::size_t i) { return static_cast<std::uint32_t>(i % 40); }},
        {"more kinds than the narrow form numbers", 20'000,
         [](std::size_t i) { return static_cast<std::uint32_t>(i % 7 == 0 ? 90'000 * i : i); },
         [](std::size_t i) { return static_cast<std::uint32_t>(i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Glyph> glyphs(c.count);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            glyphs[i].start = c.start(i);
            glyphs[i].len = 1;
            glyphs[i].glyph = c.glyph(i);
            glyphs[i].advance = 0.5 * static_cast<double>(i % 13);
            glyphs[i].ch = glyphs[i].text_ch = U'a' + static_cast<char32_t>(i % 26);
            glyphs[i].size = 10;
        }
        const PackedGlyphs packed(glyphs);
        const std::vector<Glyph> back = packed.unpack();
        ASSERT_EQ(back.size(), glyphs.size());
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            ASSERT_TRUE(fields(back[i]) == fields(glyphs[i])) << i;
            ASSERT_EQ(packed.start_at(i), glyphs[i].start) << i;
        }
        std::vector<Glyph> room(glyphs.size());
        packed.unpack_range(101, 190, room);
        for (std::size_t i = 101; i < 190; ++i) ASSERT_TRUE(fields(room[i]) == fields(glyphs[i])) << i;
        // It holds no room beyond what it reads: no more than a copy of it.
        const PackedGlyphs copy = packed;
        EXPECT_EQ(packed.heap_bytes(), copy.heap_bytes());
    }
}

// Pairs that run on from the clusters, as the bidirectional text gives them (at
// a distance from the story's offsets; a cluster's later glyphs share its pair),
// follow from the glyphs before: each glyph unpacks as it was packed, whole or
// from any glyph on.
TEST(PackedGlyphs, PairsRunningOnFromTheClustersUnpackAsPacked) {
    std::vector<Glyph> glyphs;
    std::uint32_t at = 0;
    for (std::uint32_t c = 0; c < 100; ++c) {
        const std::uint32_t len = 1 + c % 3;
        for (std::uint32_t k = 0; k < (c % 4 == 0 ? 2U : 1U); ++k) {
            Glyph& g = glyphs.emplace_back();
            g.start = at;
            g.len = k == 0 ? len : 0;
            g.ch = g.text_ch = U'a' + c % 26;
            g.glyph = 1 + c % 26;
            g.spare = {static_cast<double>(at + 7), static_cast<double>(at + 7 + len)};
        }
        at += len;
    }
    const PackedGlyphs packed(glyphs);
    for (const std::size_t from : {0UL, 1UL, 63UL, 64UL, 65UL, 100UL, glyphs.size()}) {
        std::vector<Glyph> room(glyphs.size());
        packed.unpack_range(from, glyphs.size(), room);
        for (std::size_t i = from; i < glyphs.size(); ++i)
            EXPECT_TRUE(fields(room[i]) == fields(glyphs[i])) << from << " " << i;
    }
}

// A glyph that differs from the one before in a single shared field keeps that field: for each
// field, a run of glyphs alike but for one of them in the middle.
TEST(PackedGlyphs, EachSharedFieldIsKeptApartFromTheGlyphBefore) {
    static const std::string_view kTag = "en";
    using Change = void (*)(Glyph&);
    const Change changes[] = {
        [](Glyph& g) { g.tcy = std::array<double, 3>{1, 2, 3}; },
        [](Glyph& g) { g.dx = 1; },
        [](Glyph& g) { g.dy = 1; },
        [](Glyph& g) { g.x_scale = 1; },
        [](Glyph& g) { g.y_scale = 1; },
        [](Glyph& g) { g.baseline_shift = -0.0; },
        [](Glyph& g) { g.ascent = 1; },
        [](Glyph& g) { g.typo_ascent = 1; },
        [](Glyph& g) { g.descent = 1; },
        [](Glyph& g) { g.leading = 1; },
        [](Glyph& g) { g.cap_height = 1; },
        [](Glyph& g) { g.x_height = 1; },
        [](Glyph& g) { g.size = 1; },
        [](Glyph& g) { g.tcy_offset = {0, 1}; },
        [](Glyph& g) { g.space_width = 1; },
        [](Glyph& g) { g.hang = 1; },
        [](Glyph& g) { g.language = kTag; },
        [](Glyph& g) { g.text_ch = U'x'; },
        [](Glyph& g) { g.glyph = 0x10001; },
        [](Glyph& g) { g.len = 0x101; },
        [](Glyph& g) { g.style = 1; },
        [](Glyph& g) { g.no_break = true; },
        [](Glyph& g) { g.fixed_width = true; },
        [](Glyph& g) { g.ideographic_space = true; },
        [](Glyph& g) { g.kashidas = true; },
        [](Glyph& g) { g.shaper_flags = 1; },
        [](Glyph& g) { g.upright = true; },
        [](Glyph& g) { g.char_direction = velmora_doc::arabic::CharacterDirection::RightToLeft; },
        [](Glyph& g) { g.leading_model = velmora_doc::cjk::LeadingModel::Center; },
        [](Glyph& g) { g.char_alignment = velmora_doc::cjk::CharacterAlignment::EmCenter; },
        [](Glyph& g) { g.align_shift = 1; },
        [](Glyph& g) { g.em_box = 1; },
        [](Glyph& g) { g.mirrored = true; },
        [](Glyph& g) { g.label = true; },
        [](Glyph& g) { g.advance = -0.0; },  // told apart from the others' 0 by its sign
        [](Glyph& g) { g.advance = 1e300; },
    };
    for (std::size_t c = 0; c < std::size(changes); ++c) {
        std::vector<Glyph> glyphs(5);
        for (std::uint32_t i = 0; i < glyphs.size(); ++i) {
            glyphs[i].start = i;
            glyphs[i].len = 1;
            glyphs[i].ch = glyphs[i].text_ch = U'a';
            glyphs[i].size = 10;
        }
        changes[c](glyphs[2]);
        const std::vector<Glyph> back = PackedGlyphs(glyphs).unpack();
        ASSERT_EQ(back.size(), glyphs.size());
        for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_TRUE(fields(back[i]) == fields(glyphs[i])) << c << " " << i;
        EXPECT_EQ(std::signbit(back[2].baseline_shift), std::signbit(glyphs[2].baseline_shift)) << c;
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            EXPECT_EQ(std::signbit(back[i].advance), std::signbit(glyphs[i].advance)) << c << " " << i;
    }
}

}  // namespace
}  // namespace velmora_compose::shape
