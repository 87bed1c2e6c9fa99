#include <imgui.h>

#include <cmath>

#include "tarq-dialogs/bidi.hpp"
#include "ui-kit/tests/helpers.hpp"

namespace {

namespace bidi = tarq_dialogs::bidi;
using bidi::Piece;

std::vector<std::string> texts_of(const std::vector<Piece>& list) {
    std::vector<std::string> out;
    for (const Piece& piece : list) out.push_back(piece.text);
    return out;
}

TEST(BidiTest, CharacterClasses) {
    const std::pair<char32_t, bidi::Class> cases[] = {
        {U'a', bidi::Class::Ltr},        {U'7', bidi::Class::Ltr},      {U'\u0663', bidi::Class::Ltr},
        {U'\u06F3', bidi::Class::Ltr},   {U'\u0639', bidi::Class::Rtl}, {U'\uFEFB', bidi::Class::Rtl},
        {U'\u066B', bidi::Class::Neutral}, {U'\u05D0', bidi::Class::Ltr}, {U'\u00E9', bidi::Class::Ltr},
        {U' ', bidi::Class::Neutral},    {U'(', bidi::Class::Neutral},  {U'.', bidi::Class::Neutral},
    };
    for (const auto& [c, wanted] : cases) EXPECT_EQ(bidi::class_of(c), wanted) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(bidi::mirror(U'('), U')');
    EXPECT_EQ(bidi::mirror(U'\u00BB'), U'\u00AB');
    EXPECT_EQ(bidi::mirror(U'/'), U'/');
}

TEST(BidiTest, PiecesAndTheirVisualOrder) {
    // English: one piece per word and per space; two spaces are two pieces.
    EXPECT_EQ(texts_of(bidi::pieces("Open  source", false)), (std::vector<std::string>{"Open", " ", " ", "source"}));

    // A Latin word inside Arabic keeps its place between the Arabic words, right to left.
    const std::vector<Piece> mixed = bidi::pieces("حقوق GPL محفوظة", true);
    ASSERT_EQ(mixed.size(), 5U);
    EXPECT_TRUE(mixed[0].rtl);
    EXPECT_TRUE(mixed[1].space && mixed[1].rtl);
    EXPECT_FALSE(mixed[2].rtl);
    EXPECT_EQ(bidi::visual_order(mixed, true), (std::vector<std::size_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(bidi::visual_order(bidi::pieces("see حقوق محفوظة here", false), false),
              (std::vector<std::size_t>{0, 1, 4, 3, 2, 5, 6}));

    // Hebrew counts as left to right; a space between two Hebrew words too.
    const std::vector<Piece> hebrew = bidi::pieces("שלום עולם", true);
    EXPECT_FALSE(hebrew[0].rtl);
    EXPECT_FALSE(hebrew[1].rtl);
    EXPECT_EQ(bidi::visual_order(hebrew, true), (std::vector<std::size_t>{0, 1, 2}));

    // A parenthesis in Arabic is its own piece, drawn mirrored.
    const std::vector<Piece> bracketed = bidi::pieces("(نص)", true);
    EXPECT_EQ(texts_of(bracketed), (std::vector<std::string>{"(", "نص", ")"}));
    EXPECT_EQ(bidi::piece_texts(bracketed[0]), (std::vector<std::string>{")"}));
    EXPECT_EQ(bidi::piece_texts(bracketed[1]), (std::vector<std::string>{"نص"}));

    // Arabic-Indic digits are laid out one by one; other pieces whole.
    const std::vector<Piece> digits = bidi::pieces("\u0661\u0662\u0663", true);
    ASSERT_EQ(digits.size(), 1U);
    EXPECT_FALSE(digits[0].rtl);
    EXPECT_EQ(bidi::piece_texts(digits[0]), (std::vector<std::string>{"\u0661", "\u0662", "\u0663"}));
    EXPECT_EQ(bidi::piece_texts({"licence", false, false}), (std::vector<std::string>{"licence"}));
}

TEST(BidiTest, RowsBreakAtSpacesAndKeepTheirExtraHeight) {
    kit_test::GuiContext gui;
    velmora_ui::kit::set_font_definitions(gui.get(), kit_test::test_definitions(kit_test::arabic_face_bytes()));
    gui.begin_frame();
    const velmora_ui::kit::FontId font{11, velmora_ui::kit::Family::proportional()};
    const float space_height =
        velmora_ui::kit::layout(gui.get(), velmora_ui::kit::LayoutJob::single(" ", kit_test::format_of(11), INFINITY))
            ->height();

    const auto one = bidi::BidiZavedu::create(gui.get(), "alpha beta gamma", false, font, INFINITY);
    ASSERT_EQ(one.lines.size(), 1U);
    EXPECT_EQ(one.lines[0].placed.size(), 3U);
    const float word = bidi::BidiZavedu::create(gui.get(), "alpha", false, font, INFINITY).width;
    const auto wrapped = bidi::BidiZavedu::create(gui.get(), "alpha beta gamma", false, font, word * 1.2F);
    EXPECT_EQ(wrapped.lines.size(), 3U);
    // A word wider than the row stands alone on its row.
    EXPECT_EQ(bidi::BidiZavedu::create(gui.get(), "alpha", false, font, 1).lines.size(), 1U);

    // A final line feed gives an empty last row of the space height plus 2.
    const auto ended = bidi::BidiZavedu::create(gui.get(), "alpha\n", false, font, INFINITY);
    ASSERT_EQ(ended.lines.size(), 2U);
    EXPECT_TRUE(ended.lines[1].placed.empty());
    EXPECT_FLOAT_EQ(ended.lines[1].height, space_height + 2);
    EXPECT_FLOAT_EQ(ended.height, ended.lines[0].height + ended.lines[1].height);

    // An English phrase inside Arabic never breaks at its own spaces.
    const auto phrase = bidi::BidiZavedu::create(gui.get(), "رخصة GNU General Public License", true, font, 1);
    EXPECT_EQ(phrase.lines.size(), 2U);

    // In a right-to-left row the first Arabic word is placed rightmost.
    const auto arabic = bidi::BidiZavedu::create(gui.get(), "حقوق GPL", true, font, INFINITY);
    ASSERT_EQ(arabic.lines[0].placed.size(), 2U);
    EXPECT_EQ(arabic.lines[0].placed[0].first->job.text, "GPL");
    EXPECT_GT(arabic.lines[0].placed[1].second, arabic.lines[0].placed[0].second);
}

TEST(BidiTest, LabelLimitsAndButtonSizes) {
    EXPECT_FLOAT_EQ(bidi::label_width_limit(4), 10.0F);
    EXPECT_FLOAT_EQ(bidi::label_width_limit(10), 10.0F);
    EXPECT_FLOAT_EQ(bidi::label_width_limit(240), 240.0F);
    // The empty button: no text width, one row of a space's height plus 2.
    const auto empty = bidi::button_size(0, 17, {6, 2}, {84, 28}, 21);
    EXPECT_EQ(empty, (std::array<float, 2>{84, 28}));
    EXPECT_EQ(bidi::button_size(0, 17, {6, 2}, {0, 0}, 21), (std::array<float, 2>{12, 21}));
    EXPECT_EQ(bidi::button_size(300, 30, {6, 2}, {220, 30}, 21), (std::array<float, 2>{312, 34}));
}

}  // namespace
