#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "base/utf8.hpp"
#include "doc/attrs/lists.hpp"

namespace {

using namespace velmora_doc::attrs;

// Written independently of the code under test: Roman numerals digit by digit,
// letters and symbols by repetition, padding through printf.
std::string number_style_oracle(NumberStyle style, unsigned n) {
    auto plain = [](unsigned v) { return std::to_string(v); };
    auto pad = [](unsigned v, int width) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%0*u", width, v);
        return std::string(buffer);
    };
    auto roman_digits = [](unsigned v) {
        static const char* const hundreds[] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
        static const char* const tens[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
        static const char* const ones[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
        return std::string(v / 1000, 'M') + hundreds[v / 100 % 10] + tens[v / 10 % 10] + ones[v % 10];
    };
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    static const char* const symbols[] = {"*", "†", "‡", "§", "¶", "‖"};
    switch (style) {
        case NumberStyle::ArabicLeadingZero: return pad(n, 2);
        case NumberStyle::ArabicThreeDigits: return pad(n, 3);
        case NumberStyle::ArabicFourDigits: return pad(n, 4);
        default: break;
    }
    if (n >= 4000) return plain(n);
    switch (style) {
        case NumberStyle::Arabic: return plain(n);
        case NumberStyle::UpperRoman: return n == 0 ? "0" : roman_digits(n);
        case NumberStyle::LowerRoman: return n == 0 ? "0" : lower(roman_digits(n));
        case NumberStyle::UpperLetters:
            return n == 0 ? "" : std::string((n - 1) / 26 + 1, static_cast<char>('A' + (n - 1) % 26));
        case NumberStyle::LowerLetters:
            return n == 0 ? "" : std::string((n - 1) / 26 + 1, static_cast<char>('a' + (n - 1) % 26));
        case NumberStyle::Symbols: {
            const unsigned m = n == 0 ? 1 : n;
            std::string out;
            for (unsigned i = 0; i < (m - 1) / 6 + 1; ++i) out += symbols[(m - 1) % 6];
            return out;
        }
        default: return {};
    }
}

constexpr std::array kStyles{NumberStyle::Arabic,          NumberStyle::UpperRoman,        NumberStyle::LowerRoman,
                             NumberStyle::UpperLetters,    NumberStyle::LowerLetters,      NumberStyle::ArabicLeadingZero,
                             NumberStyle::ArabicThreeDigits, NumberStyle::ArabicFourDigits, NumberStyle::Symbols};

TEST(Lists, FormatAgreesWithOracleUpTo5000) {
    for (NumberStyle style : kStyles)
        for (unsigned n = 0; n <= 5000; ++n)
            ASSERT_EQ(format(style, n), number_style_oracle(style, n)) << static_cast<int>(style) << " " << n;
}

TEST(Lists, FormatCases) {
    struct Case { NumberStyle style; std::uint32_t n; std::string text; };
    const Case cases[] = {
        {NumberStyle::Arabic, 4294967295u, "4294967295"},
        {NumberStyle::UpperRoman, 1994, "MCMXCIV"},
        {NumberStyle::UpperRoman, 3999, "MMMCMXCIX"},
        {NumberStyle::UpperRoman, 4000, "4000"},
        {NumberStyle::LowerRoman, 1994, "mcmxciv"},
        {NumberStyle::UpperLetters, 28, "BB"},
        {NumberStyle::UpperLetters, 53, "AAA"},
        {NumberStyle::UpperLetters, 3999, std::string(154, 'U')},
        {NumberStyle::LowerLetters, 0, ""},
        {NumberStyle::ArabicFourDigits, 12345, "12345"},
        {NumberStyle::ArabicFourDigits, 4294967295u, "4294967295"},
        {NumberStyle::Symbols, 0, "*"},
        {NumberStyle::Symbols, 6, "\u2016"},
        {NumberStyle::Symbols, 12, "\u2016\u2016"},
        {NumberStyle::Symbols, 4294967295u, "4294967295"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.style, c.n), c.text) << c.n;
    std::string daggers;
    for (int i = 0; i < 667; ++i) daggers += "\u2021";
    EXPECT_EQ(format(NumberStyle::Symbols, 3999), daggers);
    EXPECT_EQ(roman(0), "0");
    EXPECT_EQ(roman(4000), "MMMM");
}

TEST(Lists, ExpandListText) {
    struct Case { std::string_view pattern, number, text; };
    const Case cases[] = {
        {"^#.^t", "3", "3.\t"},
        {"^#^#", "7", "77"},
        {"^^#", "7", "^#"},
        {"a^", "7", "a^"},
        {"^x", "7", ""},
        {"^A", "7", ""},
        {"^\n", "7", ""},
        {"a\nb\rc", "", "abc"},
        {"^i^y", "", "\uE005\uE006"},
        {"^#", "^t\n", "^t\n"},  // the number text is inserted unscanned
        {"^s^S", "", "\u00A0\u202F"},
        {"^m^>^f^<^|^/^.^~^=^_", "", "\u2003\u2002\u2001\u2009\u200A\u2007\u2008\u2011\u2013\u2014"},
        {"^[^]^{^}^'^\"^n", "", "\u2018\u2019\u201C\u201D'\"\u2028"},
        {"^\u00e9x", "", "x"},  // a code character beyond ASCII is dropped whole
        {"\u00e9^", "", "\u00e9^"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_list_text(c.pattern, c.number), c.text) << c.pattern;
}

// A hostile pattern (a megabyte of "^#") must not multiply into a huge label:
// the label stops at the limit, on a character boundary, and what it holds is
// the start of the uncut expansion.
TEST(Lists, ExpandListTextIsCapped) {
    struct Case { std::string pattern, number; };
    std::string many_numbers;
    for (int i = 0; i < 500'000; ++i) many_numbers += "^#";
    const Case cases[] = {
        {many_numbers, "1234567"},
        {many_numbers, "\u2021\u2021"},     // three-byte characters: the limit falls inside one
        {many_numbers, "\U0001F600"},       // four bytes each
        {"^#", std::string(10'000, 'x')},  // one number text longer than the limit
        {std::string(5'000, 'a') + "^", ""},
        {"ab" + std::string(5'000, '\xc3') + "^t", ""},  // malformed bytes are copied one by one
    };
    for (const Case& c : cases) {
        const std::string label = expand_list_text(c.pattern, c.number);
        EXPECT_LE(label.size(), kMaxListLabelBytes);
        EXPECT_GT(label.size(), kMaxListLabelBytes - 4);
        // Each piece appended whole or cut at a boundary: valid input stays valid.
        if (base::utf8::is_valid(c.pattern) && base::utf8::is_valid(c.number)) {
            EXPECT_TRUE(base::utf8::is_valid(label));
        }
        // The label is a prefix of the expansion of a shorter pattern, which stays below the limit.
        const std::string head = expand_list_text(c.pattern.substr(0, 64), c.number);
        if (head.size() < kMaxListLabelBytes) {
            EXPECT_EQ(label.substr(0, head.size()), head);
        }
    }
    EXPECT_EQ(expand_list_text("ab" + std::string(5'000, '\xc3'), ""), "ab" + std::string(kMaxListLabelBytes - 2, '\xc3'));
    // Exactly at the limit nothing is cut.
    EXPECT_EQ(expand_list_text(std::string(kMaxListLabelBytes - 1, 'a') + "^", "").size(), kMaxListLabelBytes);
    EXPECT_EQ(expand_list_text(std::string(kMaxListLabelBytes, 'a') + "^", ""), std::string(kMaxListLabelBytes, 'a'));
}

}  // namespace

#include "doc/attrs/para_props.hpp"

namespace {

TEST(Lists, BulletLabel) {
    using velmora_doc::attrs::ParaProps;
    EXPECT_EQ(ParaProps{}.bullet_label(), "\u2022\t");
    ParaProps p;
    p.bullet_char = "a\nb\r";
    p.list_separator = "^#)";
    EXPECT_EQ(p.bullet_label(), "ab)");
    p.bullet_char = "^t";  // no codes in the bullet
    p.list_separator = "^>\n^";
    EXPECT_EQ(p.bullet_label(), "^t\u2002^");
}

}  // namespace
