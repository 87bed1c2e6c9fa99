/*
 * Checks the helpers for numbers, UTF-8, quoted text and shared values against results worked out
 * by hand. No state passes from one test to the next. The numeric cases sit at the edges of the
 * target types, the UTF-8 ones at character boundaries and malformed bytes. The error concept is
 * checked at compile time, so breaking it stops the build.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/debug_text.hpp"
#include "base/error.hpp"
#include "base/json/error.hpp"
#include "base/numeric.hpp"
#include "base/shared.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

// An error that names its display text anything but text() is not one of ours.
struct MessageOnlyError {
    [[nodiscard]] std::string message() const { return "m"; }
};
static_assert(DisplayError<json::Error> && !DisplayError<MessageOnlyError> && !DisplayError<std::string>);

// NaN has no nearest integer and gives 0; the infinities give the ends of the type's range.
TEST(Numeric, SaturatingRoundHalfAwayFromZero) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturating_round<int>(2.5), 3);
    EXPECT_EQ(saturating_round<int>(-2.5), -3);
    EXPECT_EQ(saturating_round<int>(2.4999), 2);
    EXPECT_EQ(saturating_round<int>(nan), 0);
    EXPECT_EQ(saturating_round<int>(inf), std::numeric_limits<int>::max());
    EXPECT_EQ(saturating_round<int>(-inf), std::numeric_limits<int>::min());
    EXPECT_EQ(saturating_round<std::uint8_t>(255.4), 255);
    // 255.5 rounds to 256 and is then clamped to 255, while 255.4 gets there by rounding alone.
    // Below, -0.6 rounds to -1 and is clamped to 0.
    EXPECT_EQ(saturating_round<std::uint8_t>(255.5), 255);
    EXPECT_EQ(saturating_round<std::uint8_t>(-0.6), 0);
    EXPECT_EQ(saturating_round<std::int64_t>(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturating_round<std::int64_t>(-9.3e18), std::numeric_limits<std::int64_t>::min());
    // This is 2^64, one past the largest value. The maximum has no exact double and converts to
    // 2^64 too, so a check for "greater than the maximum" would let it through to an undefined
    // conversion.
    EXPECT_EQ(saturating_round<std::uint64_t>(1.8446744073709552e19), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_round<std::uint32_t>(4294967295.4f), std::numeric_limits<std::uint32_t>::max());
    // The cast drops the fraction instead of rounding, so -128.9 becomes -128 and still fits.
    EXPECT_EQ(saturating_cast<int>(-2.9), -2);
    EXPECT_EQ(saturating_cast<std::int8_t>(-128.9), -128);
}

TEST(Utf8, ValidationAndBoundaries) {
    EXPECT_TRUE(utf8::is_valid("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"));
    // In order: a character cut short, an overlong "/", an encoded surrogate, a code point past
    // U+10FFFF, a lone continuation byte and a five-byte form.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xf8\x88\x80\x80\x80"}) {
        EXPECT_FALSE(utf8::is_valid(bad)) << bad;
    }
    // By bytes, a is at 0, é at 1 and 2, € at 3 to 5. Offset 2 lies inside é, so floor goes back
    // to 1 and ceil on to 3.
    const std::string s = "a\xc3\xa9\xe2\x82\xac";  // a é €
    EXPECT_EQ(utf8::floor_boundary(s, 2), 1u);
    EXPECT_EQ(utf8::ceil_boundary(s, 2), 3u);
    EXPECT_EQ(utf8::floor_boundary(s, 99), s.size());
    EXPECT_EQ(utf8::next_boundary(s, 1), 3u);
    EXPECT_EQ(utf8::prev_boundary(s, 6), 3u);
    EXPECT_EQ(utf8::count_chars(s), 3u);
    EXPECT_EQ(utf8::offset_of_char(s, 2), 3u);
    // The emoji fills bytes 1 to 4 but two UTF-16 units, so the length is 1 + 2 + 1, and unit 3 is
    // the y at byte 5.
    const std::string wide = "x\xf0\x9f\x98\x80y";
    EXPECT_EQ(utf8::utf16_length(wide, wide.size()), 4u);
    EXPECT_EQ(utf8::byte_offset_from_utf16(wide, 3), 5u);
    std::size_t at = 1;
    EXPECT_EQ(utf8::decode(wide, at), U'\U0001F600');
    EXPECT_EQ(at, 5u);
    std::string out;
    utf8::append(out, 0xD800);
    EXPECT_EQ(out, "\xef\xbf\xbd");
}

TEST(Utf8, CountCharsAgreesWithDecodingAcrossAsciiRunsAndBadBytes) {
    // Each character decoded in turn, a bad byte counting as one: what counting must give.
    const auto decoded = [](std::string_view s) {
        std::size_t n = 0;
        for (std::size_t at = 0; at < s.size(); ++n) (void)utf8::decode(s, at);
        return n;
    };
    // 37 is no multiple of 8, so a run counted in whole words leaves a tail to count as well.
    const std::string ascii(37, 'q');
    for (const std::string& s : {ascii, ascii + "\xc3\xa9" + ascii, "\xe2\x82\xac" + ascii + "\xf0\x9f\x98\x80",
                                 ascii.substr(0, 7) + "\x80\xc3" + ascii.substr(0, 9) + "\xed\xa0\x80z",
                                 std::string("abcdefg\xc3\xa9"), std::string()}) {
        EXPECT_EQ(utf8::count_chars(s), decoded(s)) << s;
    }
    EXPECT_EQ(utf8::count_chars(ascii + "\xc3\xa9" + ascii), 75u);
}

TEST(Utf8, Utf16Conversions) {
    const std::string text = "a\xc3\xa9\xf0\x9f\x98\x80";  // a é 😀
    const std::vector<std::uint16_t> units = utf8::to_utf16(text);
    // U+1F600 less 0x10000 is 0xF600: the upper ten bits give 0xD800 + 0x3D, the lower ten 0xDC00
    // + 0x200.
    EXPECT_EQ(units, (std::vector<std::uint16_t>{0x61, 0xE9, 0xD83D, 0xDE00}));
    auto back = [](const std::vector<std::uint16_t>& u) {
        return utf8::from_utf16(u.size(), [&](std::size_t i) { return u[i]; });
    };
    EXPECT_EQ(back(units), text);
    // Lone surrogates (leading at the end, trailing alone) become U+FFFD; so does malformed UTF-8.
    EXPECT_EQ(back({0xDE00, 0x62, 0xD83D}), "\xef\xbf\xbd" "b" "\xef\xbf\xbd");
    EXPECT_EQ(utf8::to_utf16("\xff"), (std::vector<std::uint16_t>{0xFFFD}));
}

TEST(DebugText, QuotesAndEscapes) {
    EXPECT_EQ(debug_quoted("plain"), "\"plain\"");
    EXPECT_EQ(debug_quoted("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u{1}\"");
    EXPECT_EQ(debug_quoted("é"), "\"é\"");
    EXPECT_EQ(format_message("{}: {:?} is not a port number", {"VELMORA_CONTROL", " 80x"}),
              "VELMORA_CONTROL: \" 80x\" is not a port number");
    EXPECT_EQ(format_message("no {} here {}", {"args"}), "no args here {}");
}

struct Record {
    std::string name;
    int count = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

TEST(Shared, MakeMutClonesOnlyWhenShared) {
    Shared<Record> a(Record{"a", 1});
    // The address tells an edit in place from a clone, which equal contents could not.
    const Record* original = &*a;
    a.make_mut().count = 2;  // unique: edited in place
    EXPECT_EQ(&*a, original);

    Shared<Record> snapshot = a;  // an older snapshot held elsewhere
    EXPECT_TRUE(snapshot.ptr_eq(a));
    a.make_mut().count = 3;  // shared: cloned first
    EXPECT_FALSE(snapshot.ptr_eq(a));
    EXPECT_EQ(snapshot->count, 2);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(&*snapshot, original);

    // Shares nothing with `a`, so equality has to compare the records and not the pointers.
    Shared<Record> equal(Record{"a", 3});
    EXPECT_EQ(equal, a);
}

}  // namespace
}  // namespace base
