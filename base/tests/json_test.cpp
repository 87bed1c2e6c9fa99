/*
 * Holds the JSON parser and writer to exact texts, exact bits and exact error messages. Number
 * texts are checked against the standard library's conversions, and the threaded ways of reading
 * and writing against the plain ones, which must give the same value, text or error. Many tests
 * move one awkward byte through a run of offsets, since code that takes several bytes at a time
 * tends to fail at one position and not at its neighbours. The random inputs come from fixed
 * seeds, so a failure comes back on the next run.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/json/keys.hpp"
#include "base/json/text.hpp"
#include "base/json/value.hpp"

namespace base::json {
namespace {

// Both formats give the shortest digits that read back, and switch to an exponent at different
// sizes: 1e15 is still written out as a double but 1e12 is the last such power as a float. At the
// small end the double changes at 1e-6, the float at 1e-7.
TEST(JsonNumbers, FloatTextLayout) {
    struct Case {
        double value;
        const char* f64;
        // Null where the double lies beyond what a float can hold; the loop then skips the float
        // check, and with it a cast that would be out of range.
        const char* f32;
    };
    const Case cases[] = {
        {0.0, "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0"},
        {1.0, "1.0", "1.0"},
        {-2.5, "-2.5", "-2.5"},
        {0.3, "0.3", "0.3"},
        {100.0, "100.0", "100.0"},
        {12340000000.0, "12340000000.0", "12340000000.0"},
        {1234567890123456.0, "1234567890123456.0", "1.234568e15"},
        {1e15, "1000000000000000.0", "1e15"},
        {1e12, "1000000000000.0", "1000000000000.0"},
        {1e13, "10000000000000.0", "1e13"},
        {1e16, "1e16", "1e16"},
        {1.5e16, "1.5e16", "1.5e16"},
        {12.34, "12.34", "12.34"},
        {0.001234, "0.001234", "0.001234"},
        {0.0001, "0.0001", "0.0001"},
        {0.00001, "0.00001", "0.00001"},
        {0.000001, "1e-6", "0.000001"},
        {0.0000001, "1e-7", "1e-7"},
        {1.5e-7, "1.5e-7", "1.5e-7"},
        {1e300, "1e300", nullptr},
        {5e-324, "5e-324", nullptr},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_f64(c.value), c.f64) << c.f64;
        if (c.f32) {
            EXPECT_EQ(format_f32(static_cast<float>(c.value)), c.f32) << c.f64;
        }
    }
    // A 32-bit 0.3 widened into the value tree keeps its exact value.
    EXPECT_EQ(format_f64(static_cast<double>(0.3f)), "0.30000001192092896");
    EXPECT_EQ(*to_compact(Value(0.3f)), "0.30000001192092896");
}

// Draws raw bit patterns instead of values, so that every exponent is as likely as any other,
// subnormals and both signs included.
TEST(JsonNumbers, RandomBitPatternsRoundTrip) {
    std::mt19937_64 rng(20261216);
    int checked64 = 0, checked32 = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const std::uint64_t bits = rng();
        const double d = std::bit_cast<double>(bits);
        if (std::isfinite(d)) {
            const std::string text = format_f64(d);
            auto parsed = parse(text);
            ASSERT_TRUE(parsed.has_value()) << text;
            // Bits are compared, not numbers: -0.0 == 0.0 would hide a lost sign.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(parsed->as_f64()), bits) << text;
            ++checked64;
        }
        // Bits 17 to 48 of the same draw make the float, which saves a second call to the
        // generator.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 17));
        if (std::isfinite(f)) {
            const std::string text = format_f32(f);
            float back = 0;
            // Read straight into a float. The parser keeps doubles, and going through one would
            // round twice.
            auto r = std::from_chars(text.data(), text.data() + text.size(), back);
            ASSERT_EQ(r.ec, std::errc()) << text;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f)) << text;
            ++checked32;
        }
    }
    // Guards against a loop that skips too much. One double pattern in 2,048 and one float pattern
    // in 256 is not finite, which leaves about 999,500 and 996,100 of the million.
    EXPECT_GT(checked64, 990'000);
    EXPECT_GT(checked32, 990'000);
}

// What the parser reads for a number text: its own double, or nothing where it
// refuses the text (a number too large to be finite).
std::optional<std::uint64_t> parsed_bits(const std::string& text) {
    auto parsed = parse(text);
    if (!parsed) return std::nullopt;
    // A text without point or exponent may have been parsed as an integer; as_f64 then does the
    // rounding, and is held to the same answer.
    return std::bit_cast<std::uint64_t>(parsed->as_f64());
}

// The correctly rounded double of a number text: std::from_chars, or for a
// text out of its range strtod's (signed) zero or subnormal; nothing for one
// too large.
std::optional<std::uint64_t> rounded_bits(const std::string& text) {
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars reports too large and too small with the same code and leaves `d` as it was.
    // strtod tells them apart: infinity for 1e400, which the next line turns into nothing, and a
    // negative zero for -1e-400.
    if (r.ec == std::errc::result_out_of_range) d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d)) return std::nullopt;
    return std::bit_cast<std::uint64_t>(d);
}

// Collects texts that are hard to round, then compares the parser's bits with the reference for
// each. The first one, 9007199254740993, is 2^53 + 1, halfway between two doubles; the tie goes to
// the even one, 9007199254740992.
TEST(JsonNumbers, DecimalTextsReadCorrectlyRounded) {
    // Ties between two doubles at 19 digits or fewer, numbers that round up into
    // the next power of two, the ends of the normal and subnormal ranges and of
    // the powers of ten the parser reads without a fallback.
    std::vector<std::string> texts = {
        "9007199254740993", "9007199254740995", "9007199254740993.0", "90071992547409930e-1",
        "4503599627370496.5", "4503599627370497.5", "2251799813685248.25", "2251799813685248.75",
        "1125899906842624.125", "1125899906842624.375", "18014398509481985", "18014398509481987",
        "9223372036854775807", "9223372036854776833", "9223372036854776832", "1844674407370955161.5",
        "9999999999999999999", "1000000000000000000e-18", "0.1", "0.30000001192092896", "123.456",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1.8e308",
        "2.2250738585072011e-308", "2.2250738585072014e-308", "2.2250738585072012e-308",
        "4.9406564584124654e-324", "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-323",
        "1e-342", "9999999999999999999e-342", "1e-343", "9999999999999999999e-343", "1e308", "1e309",
        "0.9999999999999999999e309", "9999999999999999999e289", "1e-22", "1e22", "1e23", "8.98846567431158e307",
        "0e500", "-0e-500", "0.000000000000000000001", "1234567890123456789e-330", "7e-10", "5e-324",
        "4.35679e-310", "2.5e-324", "1e-400", "-1e-400", "123456789012345678901234567890e-20",
    };
    std::mt19937_64 rng(20261219);
    std::uniform_int_distribution<int> digit(0, 9);
    // Digits of every length up to 19 (and a few beyond) with any power of ten
    // the table and its edges hold, written in several layouts.
    for (int i = 0; i < 200'000; ++i) {
        // 1 to 21 digits: 20 can already be too many for 64 bits, so some texts go past what one
        // integer can gather.
        const int length = 1 + static_cast<int>(rng() % 21);
        std::string digits;
        // The first digit is 1 to 9, because a number with a leading zero such as 01 is refused.
        digits.push_back(static_cast<char>('1' + rng() % 9));
        for (int k = 1; k < length; ++k) digits.push_back(static_cast<char>('0' + digit(rng)));
        // From -360 to 339, beyond both ends of what a double can reach, so that overflow and
        // underflow come up too.
        const int power = static_cast<int>(rng() % 700) - 360;
        const int point = static_cast<int>(rng() % static_cast<std::uint64_t>(length));
        std::string text = rng() % 2 ? "-" : "";
        if (i % 3 == 0) text += digits + "e" + std::to_string(power);
        else if (i % 3 == 1) text += digits.substr(0, 1 + point) + "." + digits.substr(1 + point) + "0e" + std::to_string(power);
        else text += "0." + std::string(static_cast<std::size_t>(rng() % 4), '0') + digits;
        texts.push_back(std::move(text));
    }
    // Random doubles (normal and subnormal) at their shortest and at 17 digits,
    // and the exact midpoints between neighbours from 2^49 to 2^64, which have
    // about 19 digits.
    for (int i = 0; i < 200'000; ++i) {
        std::uint64_t bits = rng() & ~(std::uint64_t{1} << 63);
        // Clearing the exponent field makes every fourth double subnormal (or zero), which random
        // bits alone would hardly ever give.
        if (i % 4 == 0) bits &= (std::uint64_t{1} << 52) - 1;
        const double d = std::bit_cast<double>(bits);
        if (!std::isfinite(d)) continue;
        texts.push_back(format_f64(d));
        // One digit before the point and 16 after it: 17 significant digits are enough to name any
        // double.
        texts.push_back(fmt::format("{:.16e}", d));
        // (2m + 1) * 2^(e - 1), the point halfway between m * 2^e and its successor.
        const std::uint64_t odd = 2 * ((std::uint64_t{1} << 52) | (rng() >> 12)) + 1;
        // `shift` stands for e - 1 and runs from -4 to 9. The midpoint is below 2^54, so shifted
        // left by 9 it stays below 2^63 and does not overflow.
        const int shift = static_cast<int>(rng() % 14) - 4;
        if (shift >= 0) {
            texts.push_back(std::to_string(odd << shift));
        } else {
            std::uint64_t scaled = odd;
            // Dividing by 2^k equals multiplying by 5^k and dividing by 10^k, which only moves the
            // decimal point. With 7 and shift -2: 7 * 25 = 175, written as 1.75 or as 175e-2. At
            // most four steps are taken, and 2^54 * 625 still fits in 64 bits.
            for (int k = 0; k < -shift; ++k) scaled *= 5;
            const std::string whole = std::to_string(scaled);
            texts.push_back(whole.substr(0, whole.size() - static_cast<std::size_t>(-shift)) + "." +
                            whole.substr(whole.size() - static_cast<std::size_t>(-shift)));
            texts.push_back(whole + "e" + std::to_string(shift));
        }
    }
    // Alone (digits up to the text's end) and as the items of one array (digits
    // followed by a comma, read eight bytes at a time).
    std::string array = "[";
    std::vector<std::uint64_t> expected;
    for (const std::string& text : texts) {
        const std::optional<std::uint64_t> bits = rounded_bits(text);
        ASSERT_EQ(parsed_bits(text), bits) << text;
        // A refused number would make the whole array fail to parse, so it is checked alone and
        // left out of the array.
        if (!bits) continue;
        // The comma goes by what has been added to `expected`, not by the loop's position, as the
        // texts before this one may have been left out.
        array += (expected.empty() ? "" : ",") + text;
        expected.push_back(*bits);
    }
    array += "]";
    auto parsed = parse(array);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    ASSERT_EQ(parsed->as_array().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(parsed->as_array()[i].as_f64()), expected[i]) << i;
    }
}

// The kind follows from the text, not the value: a point or an exponent makes a double even of a
// whole number like 1e2. Integers past the 64-bit ranges fall back to doubles, and so does -0,
// since an integer zero would lose the sign. 1e-400 is accepted as too small, though 1e400 is an
// error.
TEST(JsonParse, NumberKinds) {
    struct Case {
        const char* text;
        Kind kind;
    };
    const Case cases[] = {
        {"0", Kind::U64},
        {"18446744073709551615", Kind::U64},
        {"18446744073709551616", Kind::F64},
        {"-1", Kind::I64},
        {"-9223372036854775808", Kind::I64},
        {"-9223372036854775809", Kind::F64},
        {"-0", Kind::F64},
        {"2.0", Kind::F64},
        {"1e2", Kind::F64},
        {"1E-2", Kind::F64},
        {"1e-400", Kind::F64},
    };
    for (const auto& c : cases) {
        auto v = parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().text();
        EXPECT_EQ(v->kind(), c.kind) << c.text;
    }
    // Compared as an integer, since the largest value read by way of a double would come back as
    // 2^64.
    EXPECT_EQ(parse("18446744073709551615")->as_u64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(std::signbit(parse("-0")->as_f64()));
    EXPECT_EQ(parse("-9223372036854775808")->as_i64(), std::numeric_limits<std::int64_t>::min());
}

// Lines count from 1 and columns count bytes, starting again after a line break. An unexpected
// byte is named by its own column, so in [1,] the bracket gives 4. A text that ends too soon gives
// the column of its last byte, 0 when empty. Malformed UTF-8 is placed at the character's first
// byte, a surrogate without its partner at the byte after the escapes read.
TEST(JsonParse, ErrorsNameLineAndColumn) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1\n \"b\":2}", "expected `,` or `}` at line 2 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul!", "expected ident at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 14"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto v = parse(c.text);
        ASSERT_FALSE(v.has_value()) << c.text;
        EXPECT_EQ(v.error().text(), c.error) << c.text;
    }
}

TEST(JsonParse, StringsAndEscapes) {
    auto v = parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "é😀"])");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    const Array& a = v->as_array();
    EXPECT_EQ(a[0].as_string(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ(a[1].as_string(), "\xc3\xa9\xf0\x9f\x98\x80");
    // A surrogate pair of escapes has to join into one four-byte character, the same bytes as the
    // character written plainly.
    EXPECT_EQ(a[1].as_string(), a[2].as_string());
}

// Strings with a byte that is not allowed, or a character read as it is, at
// any offset, plain or after an escape, with room after them or at the text's
// end: the fault's column, or the same text decoded.
TEST(JsonParse, StringBytesAtEveryOffset) {
    const std::pair<std::string, const char*> faults[] = {
        {"\x01", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"\xff", "invalid unicode code point"},
        {"\xe2\x82", "invalid unicode code point"},
    };
    for (const std::string lead : {"", "\\n"}) {
        // The escape takes two bytes in the text but one in the value, so the column is worked out
        // from the text and the decoded string from this.
        const std::string decoded_lead = lead.empty() ? "" : "\n";
        // Twenty offsets put the byte at every position of an eight- or sixteen-byte block,
        // wherever the first block starts.
        for (std::size_t at = 0; at < 20; ++at) {
            // With no room the text ends right after the bracket, where reading a full block would
            // run past the end; with 20 spaces a full block fits.
            for (const std::string& room : {std::string(), std::string(20, ' ')}) {
                const std::string before = "[\"" + lead + std::string(at, 'a');
                for (const auto& [fault, what] : faults) {
                    const auto v = parse(before + fault + "b\"]" + room);
                    ASSERT_FALSE(v.has_value()) << at;
                    // With no escape and `at` 3, `before` is [" and three letters, 5 bytes, so the
                    // fault stands in column 6.
                    EXPECT_EQ(v.error().text(), fmt::format("{} at line 1 column {}", what, before.size() + 1)) << at;
                }
                // The literal is split before b because b is a hex digit and would be taken into
                // the \xa9 escape.
                const auto v = parse(before + "\xc3\xa9" "b\"]" + room);
                ASSERT_TRUE(v.has_value()) << at << ": " << v.error().text();
                EXPECT_EQ(v->as_array().at(0).as_string(), decoded_lead + std::string(at, 'a') + "\xc3\xa9" "b") << at;
            }
        }
    }
}

// Both kinds of brackets count towards the limit. Without one, a parser that calls itself for each
// level would run out of stack on this text.
TEST(JsonParse, DeepNestingIsRefusedWithoutCrashing) {
    for (char open : {'[', '{'}) {
        std::string text;
        for (int i = 0; i < 100'000; ++i) {
            text.push_back(open);
            if (open == '{') text += "\"a\":";
        }
        auto v = parse(text);
        ASSERT_FALSE(v.has_value());
        // Looks for the message alone, as the position depends on where the limit falls.
        EXPECT_NE(v.error().text().find("recursion limit exceeded"), std::string::npos);
    }
    // Nesting up to the limit is fine.
    std::string ok(kMaxDepth, '[');
    ok.append(kMaxDepth, ']');
    EXPECT_TRUE(parse(ok).has_value());
    std::string deeper(kMaxDepth + 1, '[');
    deeper.append(kMaxDepth + 1, ']');
    EXPECT_FALSE(parse(deeper).has_value());
}

// Order is by byte value, so B (0x42) comes before a (0x61), and a key comes before longer ones
// that start with it. The second "b" replaces the first one's value and leaves no extra member.
TEST(JsonValue, ObjectKeysSortedByBytesAndLaterKeyWins) {
    auto v = parse(R"({"b": 1, "a": 2, "B": 3, "b": 4, "aa": 5})");
    ASSERT_TRUE(v.has_value());
    std::vector<std::string> keys;
    for (const auto& [k, _] : v->as_object()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "aa", "b"}));
    EXPECT_EQ(v->find("b")->as_u64(), 4u);
    EXPECT_EQ(*to_compact(*v), R"({"B":3,"a":2,"aa":5,"b":4})");

    // An object built by hand keeps the same two rules, whichever way its members are put in.
    Object o;
    o.insert_or_assign("z", 1);
    o.insert_or_assign("m", 2);
    o["a"] = Value("x");
    o.insert_or_assign("m", 3);
    EXPECT_EQ(*to_compact(Value(std::move(o))), R"({"a":"x","m":3,"z":1})");
}

// Equality takes the kind of number into account: 5 and 5.0 differ, though a signed 5 built in
// code equals the 5 the parser reads.
TEST(JsonValue, IntegersNormaliseAndNumbersKeepTheirKind) {
    EXPECT_EQ(Value(5), *parse("5"));
    EXPECT_EQ(Value(-5), *parse("-5"));
    EXPECT_NE(Value(5), *parse("5.0"));
    EXPECT_EQ(describe(Value(5)), "integer `5`");
    EXPECT_EQ(describe(Value(-5)), "integer `-5`");
    EXPECT_EQ(describe(Value(2.0)), "floating point `2.0`");
    EXPECT_EQ(describe(Value("a\"b")), "string \"a\\\"b\"");
    EXPECT_EQ(describe(Value()), "null");
    EXPECT_EQ(describe(Value(true)), "boolean `true`");
    EXPECT_EQ(describe(Value(Array{})), "sequence");
    EXPECT_EQ(describe(Value(Object{})), "map");
}

// Members come out sorted, whatever order they were read in, each level indented by two spaces.
// Empty arrays and objects stay on one line even in the pretty style. Control characters are
// escaped, while é goes out as its own bytes.
TEST(JsonWrite, PrettyLayout) {
    auto v = parse(R"({"name":"A\u0001\"é","list":[1,-2,2.5,[],{}],"empty":{},"nested":{"x":null,"y":[true]}})");
    ASSERT_TRUE(v.has_value());
    const char* expected =
        "{\n"
        "  \"empty\": {},\n"
        "  \"list\": [\n"
        "    1,\n"
        "    -2,\n"
        "    2.5,\n"
        "    [],\n"
        "    {}\n"
        "  ],\n"
        "  \"name\": \"A\\u0001\\\"é\",\n"
        "  \"nested\": {\n"
        "    \"x\": null,\n"
        "    \"y\": [\n"
        "      true\n"
        "    ]\n"
        "  }\n"
        "}";
    EXPECT_EQ(*to_pretty(*v), expected);
    EXPECT_EQ(*to_pretty(Value(Array{})), "[]");
    EXPECT_EQ(*to_compact(*v),
              R"({"empty":{},"list":[1,-2,2.5,[],{}],"name":"A\u0001\"é","nested":{"x":null,"y":[true]}})");
    // What was written reads back as the same tree.
    EXPECT_EQ(*parse(*to_pretty(*v)), *v);
}

// A character to escape at every offset around the runs of plain bytes, in
// strings and keys; a long text written through many growths reads back.
TEST(JsonWrite, EscapesAtEveryOffsetAndLongTexts) {
    const std::pair<char, std::string_view> specials[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}};
    for (std::size_t at = 0; at < 19; ++at) {
        for (const auto& [special, escaped] : specials) {
            // One of the 19 letters gives way to the special, which leaves 18 - at after it: for
            // offset 5, five letters, the escape, then thirteen.
            std::string text(19, 'a');
            text[at] = special;
            text += "\xc3\xa9\x7f";  // é and DEL go as they are
            const std::string expected =
                "\"" + std::string(at, 'a') + std::string(escaped) + std::string(18 - at, 'a') + "\xc3\xa9\x7f\"";
            EXPECT_EQ(*to_compact(Value(text)), expected) << at;
            EXPECT_EQ(*to_compact(Value(Object{{text, Value(1)}})), "{" + expected + ":1}") << at;
        }
    }

    Array items;
    for (int i = 0; i < 60000; ++i) {
        // The keys are given out of order on purpose; the start of the text checked below has "id"
        // first.
        items.push_back(Value(Object{{"name", Value("item \"" + std::to_string(i) + "\"")},
                                     {"x", Value(i * 0.25)},
                                     {"id", Value(static_cast<std::uint64_t>(i))}}));
    }
    const Value tree(Object{{"items", Value(std::move(items))}});
    const auto pretty = to_pretty(tree);
    ASSERT_TRUE(pretty.has_value());
    // Makes sure the text is as long as the test means it to be, more than 4 MiB, before its
    // contents are checked.
    EXPECT_GT(pretty->size(), std::size_t{4} << 20);
    EXPECT_TRUE(pretty->starts_with("{\n  \"items\": [\n    {\n      \"id\": 0,\n      \"name\": \"item \\\"0\\\"\","));
    EXPECT_EQ(*parse(*pretty), tree);
}

// Texts up to two words long, plain or with one byte to escape at any offset,
// as strings and as keys; what follows them in the text is written after them.
TEST(JsonWrite, ShortTextsEscapeAtEveryOffset) {
    const char specials[] = {'"', '\\', '\n', '\x01', '\x1f'};
    for (std::size_t size = 0; size <= 17; ++size) {
        // `at` equal to `size` stands for the text with nothing to escape.
        for (std::size_t at = 0; at <= size; ++at) {
            for (const char special : specials) {
                // Letters, é's bytes and DEL go as they are.
                std::string text;
                // The five-byte pattern may be cut inside é: size 3 ends in its first byte alone.
                // The writer has to pass such a byte on just as append_quoted does.
                for (std::size_t i = 0; i < size; ++i) text.push_back("ab\xc3\xa9\x7f"[i % 5]);
                if (at < size) text[at] = special;
                std::string expected;
                append_quoted(expected, text);
                // The `true` after the string shows whether the writer's end position is right:
                // bytes left over from a short copy, or an end set too early, would spoil what
                // follows.
                EXPECT_EQ(*to_compact(Value(Array{Value(text), Value(true)})), "[" + expected + ",true]") << size << " " << at;
                EXPECT_EQ(*to_compact(Value(Object{{text, Value(1)}})), "{" + expected + ":1}") << size << " " << at;
                // Without a special byte in the text the other four rounds would repeat this one.
                if (at == size) break;
            }
        }
    }
}

// The key path of a non-finite number names keys as they are, escapes or not.
TEST(JsonWrite, NonFiniteNumberUnderKeysThatNeedEscapes) {
    // Writing goes on after the bad number, with no check needed at each call; finish() is what
    // returns the error. The path ends in 1 because the infinity is the array's second item,
    // counted from 0.
    Writer w(Style::Pretty);
    w.begin_object();
    w.key("a\"b");
    w.begin_object();
    w.key("plain");
    w.begin_array();
    w.u64(1);
    w.f64(-std::numeric_limits<double>::infinity());
    w.end_array();
    w.end_object();
    w.end_object();
    auto text = std::move(w).finish();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().text(), "cannot write a number that is not finite in `a\"b.plain.1`");
}

// An object of many members out of order, some repeated: sorted by their
// bytes, the last of a repeated key kept.
TEST(JsonParse, ManyUnorderedMembersWithRepeats) {
    std::string text = "{";
    // From k39 down to k0, so the members arrive in no sorted order; two more repeats follow, and
    // the 42 written leave 40.
    for (int i = 39; i >= 0; --i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += R"("k7": "last", "k30": null})";
    const auto v = parse(text);
    ASSERT_TRUE(v.has_value()) << v.error().text();
    const Object& obj = v->as_object();
    ASSERT_EQ(obj.size(), 40u);
    // Strictly less between neighbours proves both the order and that no key is left twice. By
    // bytes k10 comes before k2.
    for (auto it = obj.begin(); it + 1 != obj.end(); ++it) EXPECT_LT(it->first, (it + 1)->first);
    EXPECT_EQ(obj.find("k7")->as_string(), "last");
    EXPECT_TRUE(obj.find("k30")->is_null());
    EXPECT_EQ(obj.find("k39")->as_u64(), 39u);
}

// The path gives object keys by name and array items by index from 0, joined by points, so a bad
// value deep in a tree can be found.
TEST(JsonWrite, NonFiniteNumbersFailNamingWhereTheyStand) {
    Object inner{{"w", Value(std::nan(""))}};
    Value v(Object{{"items", Value(Array{Value(1), Value(Object{{"shape", Value(std::move(inner))}})})}});
    auto text = to_pretty(v);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().text(), "cannot write a number that is not finite in `items.1.shape.w`");

    Writer w;
    w.begin_array();
    w.f32(std::numeric_limits<float>::infinity());
    w.end_array();
    // The failure can be asked for before the text is finished, and a float that is not finite
    // counts as well as a double.
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(std::move(w).finish().has_value());
}

// An array's items written on threads, and the text handed on in pieces or
// in whole buffers: the same text and the same failure as written one by one,
// whole.
TEST(JsonWrite, ItemsOnThreadsAndTextInPiecesAsWrittenWhole) {
    // Item i: an object under a key that needs an escape, a non-finite number
    // in item `bad` (none when past the end).
    const auto item = [](Writer& w, std::size_t i, std::size_t bad) {
        w.begin_object();
        w.key("n\"");
        w.u64(i);
        w.key("xs");
        w.begin_array();
        // An item holds i % 5 numbers, so one at k == 2 exists only where i % 5 is 3 or 4. The
        // `bad` values 3, 403 and 698 all leave 3 and so do reach their number.
        for (std::size_t k = 0; k < i % 5; ++k) w.f64(k == 2 && i == bad ? std::nan("") : 0.5 * static_cast<double>(k));
        w.end_array();
        w.end_object();
    };
    // Two items before the threaded ones, inside an object, so that the run
    // writers continue an open array at some depth.
    const auto write = [&](Writer& w, std::size_t count, std::size_t bad) {
        w.begin_object();
        w.key("a\tb");
        w.begin_array();
        item(w, 0, bad);
        item(w, 1, bad);
        // The callback gets a writer and a half-open range of items, and must write to that
        // writer, not to `w`: a run may go into a writer of its own. Adding 2 carries the
        // numbering on from the two items above.
        w.items(count, [&](Writer& into, std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) item(into, i + 2, bad);
        });
        w.end_array();
        w.end_object();
    };
    for (const Style style : {Style::Compact, Style::Pretty}) {
        for (const std::size_t count : {std::size_t{3}, std::size_t{700}}) {
            // 100000 is past the end and means no failure. With 3 threaded items, 403 and 698 are
            // past it too; with 700 they put the failure in the middle and near the end.
            for (const std::size_t bad : {std::size_t{100000}, std::size_t{3}, std::size_t{403}, std::size_t{698}}) {
                SCOPED_TRACE(fmt::format("{} {} {}", style == Style::Pretty ? "pretty" : "compact", count, bad));
                // The reference: the same calls with no threads set and nothing handed on.
                Writer whole(style);
                write(whole, count, bad);
                const auto expected = std::move(whole).finish();
                // The text handed on, then what finish() gave, against the text written whole.
                const auto same_as_whole = [&](const std::string& handed_on, const std::expected<std::string, Error>& rest) {
                    ASSERT_EQ(rest.has_value(), expected.has_value());
                    // After a failure only the error has to match; the text handed on by then is
                    // of no use and is not compared.
                    if (!expected) {
                        EXPECT_EQ(rest.error().text(), expected.error().text());
                    } else {
                        EXPECT_EQ(handed_on + *rest, *expected);
                    }
                };

                // Whole buffers, given back as spares (filled with stale text) or not.
                for (const bool spares : {false, true}) {
                    SCOPED_TRACE(spares ? "buffers, spares" : "buffers");
                    Writer handed(style);
                    handed.set_threads(3);
                    std::string text;
                    // Guards the spares, which both callbacks use. `text` and `buffers` are
                    // changed without it, so the test counts on buffers being handed on one at a
                    // time and in order.
                    std::mutex spare_lock;
                    std::vector<std::string> given_back;
                    std::size_t buffers = 0;
                    handed.hand_on_buffers(
                        64,
                        [&](std::string&& buffer) {
                            EXPECT_FALSE(buffer.empty());
                            text += buffer;
                            ++buffers;
                            const std::lock_guard held(spare_lock);
                            // Longer than the buffer it replaces and full of #, so a writer that
                            // trusted a spare's old contents or size would show it in the text.
                            if (spares) given_back.push_back(std::string(buffer.size() + 50, '#'));
                        },
                        [&] {
                            const std::lock_guard held(spare_lock);
                            // An empty string says there is no spare to reuse.
                            if (given_back.empty()) return std::string();
                            std::string spare = std::move(given_back.back());
                            given_back.pop_back();
                            return spare;
                        });
                    write(handed, count, bad);
                    same_as_whole(text, std::move(handed).finish());
                    if (count == 700) {
                        // 700 items are far more than one buffer of 64 bytes holds. This must hold
                        // in runs that fail too, as their error shows only at the end.
                        EXPECT_GT(buffers, 1u);
                    }
                }

                Writer split(style);
                split.set_threads(3);
                std::string joined;
                std::size_t pieces = 0;
                split.hand_on_pieces(100, [&](std::string_view piece) {
                    EXPECT_EQ(piece.size(), 100u);
                    joined += piece;
                    ++pieces;
                });
                write(split, count, bad);
                const auto rest = std::move(split).finish();
                same_as_whole(joined, rest);
                if (rest) {
                    // Pieces are exactly 100 bytes and finish() gives what is left, which is not
                    // empty once a piece has gone out. A text of 200 bytes thus makes one piece
                    // and a rest of 100, not two pieces and nothing.
                    EXPECT_TRUE(pieces == 0 ? rest->size() <= 100 : !rest->empty() && rest->size() <= 100);
                }
            }
        }
    }
}

// A long text parsed with its large parts side by side gives the value, or
// the error, that one parser gives; brackets, quotes and backslashes inside
// strings do not mislead the search for the parts, nor indentation that does
// not follow the depth.
TEST(JsonParse, OnThreadsAsOnOneThread) {
    // Laid out as the pretty style does it, with a second, smaller member after the long array, so
    // that parts of unlike size have to be put together again.
    std::string text = "{\n  \"items\": [\n";
    for (int i = 0; i < 36000; ++i) {
        if (i) text += ",\n";
        text += fmt::format(
            "    {{\n      \"id\": {},\n      \"z\": [1, [2, {{\"deep\": [3]}}]],\n      \"a\": \"{}\",\n"
            "      \"n\": {{\"b\": 1, \"a\": 2, \"b\": 3}}\n    }}",
            i, i % 7 == 0 ? R"(br{ack[ets]} \"quoted\" back\\slash\\)" : "plain");
    }
    text += "\n  ],\n  \"rest\": {\n    \"x\": [\n      {\"y\": \"}]\"}\n    ]\n  }\n}\n";
    ASSERT_GT(text.size(), std::size_t{4} << 20);
    const auto replaced = [&](std::string_view what, std::string_view with) {
        std::string out = text;
        // Changes the last match that starts in the first nine tenths of the text, so the fault
        // lies far from the start and much valid text comes before it.
        const std::size_t at = out.rfind(what, out.size() * 9 / 10);
        EXPECT_NE(at, std::string::npos);
        return out.replace(at, what.size(), with);
    };
    const struct {
        const char* what;
        std::string text;
        // The case with 6 fails because the items nest 7 deep: the outer object, "items", the
        // item, "z", its inner array, the object in that and "deep".
        std::size_t max_depth;
    } cases[] = {
        {"parses", text, kMaxDepth},
        {"an error in a late part", replaced("\"plain\"", "tru"), kMaxDepth},
        {"a line break inside a string", replaced("plain", "pl\nain"), kMaxDepth},
        {"an unclosed part", replaced("    },\n", "    ,\n"), kMaxDepth},
        {"nesting deeper than allowed", text, 6},
        {"a line indented as two levels down that is three", replaced("      \"z\": [1, ", "    \"z\": [\n1, "),
         kMaxDepth},
        {"a part closed on a line indented as its opening", replaced("\n    }", "\n    ]"), kMaxDepth},
        {"indented by tabs", [&] {
             std::string tabs = text;
             std::ranges::replace(tabs, ' ', '\t');
             return tabs;
         }(), kMaxDepth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto one = parse(c.text, c.max_depth);
        // Given the same depth limit as the single parser. Errors are compared as text, so line
        // and column must count from the start of the whole text and not of a part.
        const auto threaded = parse_on_threads(c.text, 3, c.max_depth);
        ASSERT_EQ(threaded.has_value(), one.has_value());
        if (one) EXPECT_TRUE(*threaded == *one);
        else EXPECT_EQ(threaded.error().text(), one.error().text());
    }
}

}  // namespace
}  // namespace base::json

TEST(JsonKeysTest, TopLevelKeysAsWrittenWithRepeats) {
    EXPECT_EQ(base::json::top_level_keys(R"( {"b": {"x": [1, "}"]}, "a\u0041": 2, "b" : null} )"),
              (std::vector<std::string>{"b", "aA", "b"}));
    EXPECT_TRUE(base::json::top_level_keys("[1]").empty());
    EXPECT_TRUE(base::json::top_level_keys("{}").empty());
    // The "x" inside "y" is no repeat; the third member is.
    EXPECT_EQ(base::json::first_repeated_key(R"({"x": 1, "y": {"x": 2}, "x": 3})"), "x");
    // With a list of names only those are looked at, so the repeated "z" does not count.
    EXPECT_EQ(base::json::first_repeated_key(R"({"x": 1, "z": 2, "z": 3})", {"x", "y"}), std::nullopt);
    EXPECT_EQ(base::json::first_repeated_key(R"({"x": "a,b", "y": 2})"), std::nullopt);
}
