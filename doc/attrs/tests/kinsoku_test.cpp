/*
 * Checks the built-in kinsoku sets and the JSON forms of Kinsoku and KinsokuHang. The expected
 * character texts are built from code points through chars, put together per set name and compared
 * with what named_kinsoku returns. The JSON tests then feed small texts to read_json and compare
 * either the value or the exact error message.
 */
#include <gtest/gtest.h>

#include "base/testing/json_testing.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/kinsoku.hpp"
#include "doc/attrs/kinsoku_sets.hpp"

namespace {

using velmora_doc::cjk::Kinsoku;
using velmora_doc::cjk::KinsokuHang;
using velmora_doc::cjk::named_kinsoku;
using base::json::testing::compact;
using base::json::testing::read_json;

// The character texts, code point by code point.
std::string chars(std::initializer_list<char32_t> cps) {
    // The result is UTF-8, so its size() counts bytes; the code points listed below take three
    // bytes each.
    std::string out;
    for (char32_t c : cps) base::utf8::append(out, c);
    return out;
}

const std::string kBaseNoStart =
    chars({0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x30FB, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0xFF09, 0x300D, 0x300F, 0x3011,
           0x3015, 0x3009, 0x300B, 0xFF5D, 0xFF3D, 0x3019, 0x3017, 0x2019, 0x201D}) +
    "!),.:;?]}";
const std::string kHardExtra =
    chars({0x30FC, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3,
           0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x3005, 0x303B, 0x309D,
           0x309E, 0x30FD, 0x30FE});
const std::string kNoEnd =
    chars({0xFF08, 0x300C, 0x300E, 0x3010, 0x3014, 0x3008, 0x300A, 0xFF5B, 0xFF3B, 0x3018, 0x3016, 0x2018, 0x201C}) +
    "([{";
const std::string kHanging = chars({0x3001, 0x3002, 0xFF0C, 0xFF0E}) + ",.";

TEST(Kinsoku, NamedSetsHoldTheirContents) {
    // These sizes guard the expected texts themselves before anything is compared with them. They
    // are bytes: 22 listed code points at three bytes plus 9 ASCII characters make 75, and 13 at
    // three bytes plus 3 make 42.
    ASSERT_EQ(kBaseNoStart.size(), 75u);
    ASSERT_EQ(kHardExtra.size(), 87u);
    ASSERT_EQ(kNoEnd.size(), 42u);
    ASSERT_EQ(kHanging.size(), 14u);
    struct Case { const char* name; bool hard; };
    const Case cases[] = {
        {"HardKinsoku", true},          {"kHardKinsokuName", true},        {"SoftKinsoku", false},
        {"kSoftKinsokuName", false},    {"KoreanKinsoku", false},          {"kKoreanKinsokuName", false},
        {"SimplifiedChineseKinsoku", false}, {"kSimpChineseKinsokuName", false},
        {"TraditionalChineseKinsoku", false}, {"kTradChineseKinsokuName", false},
    };
    for (const Case& c : cases) {
        // Only the two hard names add kHardExtra. The inseparable text is expected to be empty in
        // every set, and the name comes back without its reference prefix.
        const Kinsoku expected{c.name, c.hard ? kBaseNoStart + kHardExtra : kBaseNoStart, kNoEnd, "", kHanging};
        for (const std::string& reference :
             {std::string(c.name), "KinsokuTable/$ID/" + std::string(c.name), "$ID/" + std::string(c.name)}) {
            auto set = named_kinsoku(reference);
            ASSERT_TRUE(set.has_value()) << reference;
            EXPECT_EQ(*set, expected) << reference;
        }
    }
    // Counted in characters this time: 22 + 9 = 31 for the soft set, and 29 more for the hard one,
    // which gives 60.
    EXPECT_EQ(base::utf8::count_chars(named_kinsoku("HardKinsoku")->no_start), 60u);
    EXPECT_EQ(base::utf8::count_chars(named_kinsoku("SoftKinsoku")->no_start), 31u);
}

TEST(Kinsoku, NamedReferenceForms) {
    // Either prefix may repeat, but the table prefix has to come before $ID/. The reversed order,
    // another letter case, a trailing space and a shortened name all find nothing.
    EXPECT_EQ(named_kinsoku("KinsokuTable/KinsokuTable/$ID/$ID/SoftKinsoku")->name, "SoftKinsoku");
    for (const char* none : {"$ID/KinsokuTable/HardKinsoku", "KinsokuTable/$ID/hardkinsoku", "KinsokuTable/$ID/", "",
                             "HardKinsoku ", "Hard"})
        EXPECT_FALSE(named_kinsoku(none).has_value()) << none;
}

TEST(Kinsoku, RecordJsonForm) {
    auto empty = read_json<Kinsoku>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Kinsoku{});
    EXPECT_EQ(compact(*empty), R"({"name":"","noStart":"","noEnd":"","inseparable":"","hanging":""})");
    // A missing field stays empty and an unknown key is skipped, whatever its value holds.
    EXPECT_EQ(read_json<Kinsoku>(R"({"name": "x", "other": [1]})").value(), (Kinsoku{"x", "", "", "", ""}));
    // The array form fills the fields in declaration order and may stop early, but a sixth element
    // is an error.
    EXPECT_EQ(read_json<Kinsoku>(R"(["only"])").value(), (Kinsoku{"only", "", "", "", ""}));
    EXPECT_EQ(read_json<Kinsoku>(R"(["a","b","c","d","e"])").value(), (Kinsoku{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(read_json<Kinsoku>(R"({"noStart": null})").error(), "invalid type: null, expected a string");
    EXPECT_EQ(read_json<Kinsoku>(R"(["a","b","c","d","e","f"])").error(),
              "invalid length 6, expected fewer elements in array");
    // A set name is not a record: looking names up is left to named_kinsoku.
    EXPECT_EQ(read_json<Kinsoku>(R"("HardKinsoku")").error(),
              "invalid type: string \"HardKinsoku\", expected struct Kinsoku");
    base::json::testing::expect_round_trip(*named_kinsoku("HardKinsoku"));
}

TEST(Kinsoku, HangJsonForm) {
    EXPECT_EQ(read_json<KinsokuHang>(R"("force")").value(), KinsokuHang::Force);
    EXPECT_EQ(read_json<KinsokuHang>(R"({"force": null})").value(), KinsokuHang::Force);
    EXPECT_EQ(read_json<KinsokuHang>(R"("Regular")").error(),
              "unknown variant `Regular`, expected one of `none`, `regular`, `force`");
    // The object form takes exactly a variant name with null, so another payload or no key at all
    // fails.
    EXPECT_FALSE(read_json<KinsokuHang>(R"({"force": 1})").has_value());
    EXPECT_FALSE(read_json<KinsokuHang>(R"({})").has_value());
    EXPECT_FALSE(read_json<KinsokuHang>("1").has_value());
    for (KinsokuHang h : {KinsokuHang::None, KinsokuHang::Regular, KinsokuHang::Force}) base::json::testing::expect_round_trip(h);
}

}  // namespace
