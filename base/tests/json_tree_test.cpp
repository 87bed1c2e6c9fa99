// The value tree's representation: parsed trees carved from shared slabs,
// the exact fast number reader, the array's sequence interface and moves.
#include <algorithm>
#include <bit>
#include <charconv>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "base/json/carving.hpp"
#include "base/json/held.hpp"
#include "base/json/text.hpp"
#include "base/json/value.hpp"

namespace base::json {
namespace json_tree_test {

std::uint64_t bits_of(const Value& v) { return std::bit_cast<std::uint64_t>(v.as_f64_exact()); }

// Every float text reads to the double std::from_chars reads, bit for bit:
// the short decimals of the fast path, its edges and what falls past them.
TEST(JsonNumbersExact, FloatsReadAsTheStandardReaderReadsThem) {
    std::vector<std::string> texts = {
        "0.1",  "0.3",   "-0.0",  "123.456", "1e22", "1e23", "9007199254740992.0", "9007199254740993.0",
        "-9007199254740993e-3", "0.30000001192092896", "4.9406564584124654e-324", "2.2250738585072014e-308",
        "1.7976931348623157e308", "1e-22", "1e-23", "1234567890123456789e-22", "12345678901234567890.5",
        "0.000000000000000000001", "1E+5", "5e0000000000000000000001",
    };
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 200'000; ++i) {
        std::string text = (rng() & 1) ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 19);
        std::string mantissa = std::to_string(1 + rng() % 9);
        for (int d = 1; d < digits; ++d) mantissa.push_back(static_cast<char>('0' + rng() % 10));
        const int point = static_cast<int>(rng() % static_cast<std::uint64_t>(digits));
        text += mantissa.substr(0, static_cast<std::size_t>(point + 1));
        text += '.';
        text += point + 1 < digits ? mantissa.substr(static_cast<std::size_t>(point + 1)) : "0";
        if (rng() % 3 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
        texts.push_back(std::move(text));
    }
    for (const std::string& text : texts) {
        double expected = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(r.ec, std::errc()) << text;
        const auto v = parse(text);
        ASSERT_TRUE(v.has_value()) << text << ": " << v.error().text();
        ASSERT_EQ(v->kind(), Kind::F64) << text;
        ASSERT_EQ(bits_of(*v), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

// A parsed tree is carved from slabs shared by its parts: parts moved out of the
// tree stay whole after the root is gone, grow and shrink like any other
// values, and can be released on other threads.
TEST(JsonTreeSlabs, PartsOutliveTheRootAndGrowOnTheHeap) {
    std::string text = R"({"items": [)";
    for (int i = 0; i < 3000; ++i) {
        if (i) text += ",";
        text += R"({"id": )" + std::to_string(i) + R"(, "name": "item number )" + std::to_string(i) +
                R"(", "tag": "t", "xy": [1.5, 2]})";
    }
    text += R"(], "title": "a title long enough to leave the string itself"})";

    Array items;
    Value title;
    Value copy;
    {
        auto root = parse(text);
        ASSERT_TRUE(root.has_value());
        copy = *root;
        items = std::move(root->as_object()["items"].as_array());
        title = std::move(*root->as_object().find("title"));
    }
    ASSERT_EQ(items.size(), 3000u);
    EXPECT_EQ(title.as_string(), "a title long enough to leave the string itself");
    EXPECT_EQ(items[2999].find("name")->as_string(), "item number 2999");

    // Growing a parsed container moves it to the heap and lets its slab piece go.
    Object& first = items[0].as_object();
    first.insert_or_assign("added", Value("x"));
    first["id"] = Value(-7);
    EXPECT_TRUE(first.erase("tag"));
    items[1].as_object().find("xy")->as_array().push_back(Value(3));
    items.push_back(Value("last"));
    items.erase(items.begin() + 2);
    EXPECT_EQ(*to_compact(items[0]), R"({"added":"x","id":-7,"name":"item number 0","xy":[1.5,2]})");
    EXPECT_EQ(*to_compact(*items[1].find("xy")), "[1.5,2,3]");
    EXPECT_EQ(items.size(), 3000u);
    EXPECT_EQ(items.back().as_string(), "last");
    EXPECT_EQ(items[2].find("id")->as_u64(), 3u);

    // The copy owns nothing of the slabs; halves of the parts go on two threads.
    Array second(std::make_move_iterator(items.begin() + 1500), std::make_move_iterator(items.end()));
    items.resize(1500);
    std::thread a([&] { items = Array(); });
    std::thread b([&] { second.clear(); });
    a.join();
    b.join();
    EXPECT_EQ(copy.find("items")->as_array().size(), 3000u);
    EXPECT_EQ(copy.find("items")->as_array()[0].find("tag")->as_string(), "t");
}

// Values built while a carving scope is open come from its slabs (a block too
// large for a slab from the heap); they outlive the scope, grow, copy and go
// on other threads like any others. Nested scopes carve from the innermost;
// after the last one closes, values come from the heap again.
TEST(JsonTreeSlabs, ValuesBuiltInACarvingScopeOutliveIt) {
    const auto carved = [](const Value& v) {
        if (v.is_string()) return v.as_string().carved();
        if (v.is_array()) return v.as_array().carved();
        return v.as_object().carved();
    };
    Array rows;
    Value inner;
    Value large;
    {
        const Carving scope;
        for (int i = 0; i < 2000; ++i) {
            rows.push_back(Object{{"name", "row " + std::to_string(i) + " with a name past the short form"},
                                  {"xy", Array{Value(i), Value(0.5)}}});
        }
        {
            const Carving nested;
            inner = Value("built in the nested scope");
        }
        large = Value(Array(5000));
        EXPECT_TRUE(carved(rows[1999]) && carved(*rows[0].find("xy")) && carved(*rows[7].find("name")));
        EXPECT_TRUE(carved(inner));
        EXPECT_FALSE(carved(large));
    }
    EXPECT_FALSE(carved(Value(Array{Value(1)})));
    EXPECT_FALSE(carved(Value("built after the scopes closed")));

    rows[0].as_object().insert_or_assign("added", Value(true));
    rows[1].as_object().find("xy")->as_array().push_back(Value(3));
    const Array copy = rows;
    Array second(std::make_move_iterator(rows.begin() + 1000), std::make_move_iterator(rows.end()));
    rows.resize(1000);
    std::thread a([&] { rows = Array(); });
    std::thread b([&] { second.clear(); });
    a.join();
    b.join();
    EXPECT_EQ(*to_compact(copy[0]), R"({"added":true,"name":"row 0 with a name past the short form","xy":[0,0.5]})");
    EXPECT_EQ(*to_compact(*copy[1].find("xy")), "[1,0.5,3]");
    EXPECT_EQ(inner.as_string(), "built in the nested scope");
    EXPECT_EQ(large.as_array().size(), 5000u);
}

// A braced list hands its values over (a large array is not copied) and its
// keys in any form; out of order or repeated, the keys are sorted and the
// last of a repeated key wins. Values given by name are copied.
TEST(JsonTreeValues, BracedListsTakeTheirValues) {
    Value big(Array(1000, Value("an item long enough to leave the string itself")));
    const Value* items = big.as_array().data();
    const std::string owned_key = "a key well past the short string form";
    const Value named("kept");
    const Object o{{"m", std::move(big)},
                   {owned_key, named},
                   {std::string_view("b"), Value(1)},
                   {std::string("z long key past the short string form"), Value(2)},
                   {"b", Value(3)}};
    EXPECT_EQ(o.find("m")->as_array().data(), items);
    EXPECT_EQ(named.as_string(), "kept");
    EXPECT_EQ(owned_key, "a key well past the short string form");
    std::vector<std::string> keys;
    for (const auto& member : o) keys.push_back(member.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"a key well past the short string form", "b", "m",
                                              "z long key past the short string form"}));
    EXPECT_EQ(o.find("b")->as_u64(), 3u);
    EXPECT_EQ(o.find(owned_key)->as_string(), "kept");
    const Object sorted{{"a", Value(1)}, {"b", Value(2)}, {std::string("c"), Value(3)}};
    EXPECT_EQ(*to_compact(Value(sorted)), R"({"a":1,"b":2,"c":3})");
}

// Keys come in any order, repeated and escaped, at several depths; the tree
// sorts them by their bytes and keeps the last value of a key.
TEST(JsonTreeSlabs, UnorderedRepeatedAndEscapedKeysAtEveryDepth) {
    const auto v = parse(R"({"\u0062": {"z": 1, "a\u0062": [{"\u0044": 2, "C": 3}], "ab": 4, "z": 5},
                             "a": "x\ny", "b": 6, "\u00e9": 7})");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(*to_compact(*v), R"({"a":"x\ny","b":6,"é":7})");
    const auto w = parse(R"({"\u0063": {"z": 1, "a\u0062": [{"\u0044": 2, "C": 3}], "ab": 4, "z": 5}, "a": 0})");
    ASSERT_TRUE(w.has_value()) << w.error().text();
    EXPECT_EQ(*to_compact(*w), R"({"a":0,"c":{"ab":4,"z":5}})");
    const auto x = parse(R"({"k": {"\u0071": [1, {"p": 2, "\u006f": 3}], "q": 9}, "j": 8})");
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(*to_compact(*x), R"({"j":8,"k":{"q":9}})");
    const auto y = parse(R"({"k": {"\u0071": [1, {"p": 2, "\u006f": 3}], "r": 9}})");
    ASSERT_TRUE(y.has_value());
    EXPECT_EQ(*to_compact(*y), R"({"k":{"q":[1,{"o":3,"p":2}],"r":9}})");
}

// Two keys in a row, each short or long, placed or boxed, escaped or plain,
// equal, a prefix of the other or apart: whether they were in order decides
// whether the object is sorted, so the parsed object must be the one built
// from them, read with room after each key and up to the text's end.
TEST(JsonTreeSlabs, KeyPairsInAndOutOfOrder) {
    const std::vector<std::string> keys = {
        "",         "a",        std::string("a\0", 2), "ab",       "abcdefg",  "abcdefh",  "abcdefgh",
        "abcdefgi", "abcdefgg", std::string("abcdefg\x01", 8), "abcdefghijk", "b", "B", "\xc3\xa9",
    };
    for (const std::string& first : keys) {
        for (const std::string& second : keys) {
            Object built;
            built.insert_or_assign(first, Value(1));
            built.insert_or_assign(second, Value(2));
            std::string text = "{";
            append_quoted(text, first);
            text += ":1,";
            append_quoted(text, second);
            text += ":2}";
            for (const std::string& whole : {text, text + std::string(24, ' ')}) {
                const auto parsed = parse(whole);
                ASSERT_TRUE(parsed.has_value()) << whole << ": " << parsed.error().text();
                EXPECT_EQ(*parsed, Value(built)) << whole;
            }
        }
    }
}

// Strings of up to 14 bytes and keys of up to 8 sit in place, longer ones in
// boxes; an 8-byte key whose last byte could be read as a length goes in a box
// too. Every length reads back, finds, copies, moves and writes the same,
// whether parsed or built.
TEST(JsonTreeValues, TextsAtTheEdgesOfTheirPlace) {
    const std::vector<std::string> texts = {
        "",       "a",        "abcdefg",  "abcdefgh", "abcdefghi", std::string("abcdefg\x01", 8),
        std::string("abcdefg\0", 8), "abcdefg\xff", "abcdefghijklm", "abcdefghijklmn", "abcdefghijklmno",
        "a text long enough for a box of its own",
    };
    Object built;
    for (const std::string& t : texts) built.insert_or_assign(t, Value(t));
    ASSERT_EQ(built.size(), texts.size());
    for (const std::string& t : texts) {
        const Value* v = built.find(t);
        ASSERT_NE(v, nullptr) << t;
        EXPECT_EQ(v->as_string(), t);
        EXPECT_EQ(v->as_string().size(), t.size());
        EXPECT_EQ(std::string_view(v->as_string().c_str()), t.substr(0, t.find('\0')));
    }
    for (const auto& [key, value] : built) EXPECT_EQ(key, value.as_string());
    EXPECT_TRUE(std::is_sorted(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));

    // Parsed from the written text (0xFF is no UTF-8, so that one stays built only).
    Object valid = built;
    valid.erase("abcdefg\xff");
    const auto text = to_compact(Value(valid));
    ASSERT_TRUE(text.has_value());
    auto parsed = parse(*text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    EXPECT_EQ(*parsed, Value(valid));
    EXPECT_EQ(*to_compact(*parsed), *text);

    // Copies and moves keep every text; moved-from ones are empty.
    Object copy = parsed->as_object();
    Object moved = std::move(parsed->as_object());
    EXPECT_EQ(copy, moved);
    Value taken = std::move(*moved.find("abcdefghijklmno"));
    EXPECT_EQ(taken.as_string(), "abcdefghijklmno");
    EXPECT_TRUE(moved.find("abcdefghijklmno")->as_string().empty());
}

// Moved-from values keep their kind and are empty; assigning a value its own
// part works; the wrong kind throws as it always has.
TEST(JsonTreeValues, MovesSelfAssignmentAndWrongKinds) {
    Value s("a string longer than fifteen bytes");
    Value a(Array{Value(1), Value("x")});
    Value o(Object{{"k", Value(1)}});
    Value s2(std::move(s)), a2(std::move(a)), o2(std::move(o));
    EXPECT_TRUE(s.is_string() && s.as_string().empty());
    EXPECT_TRUE(a.is_array() && a.as_array().empty());
    EXPECT_TRUE(o.is_object() && o.as_object().empty());
    EXPECT_EQ(s2.as_string(), "a string longer than fifteen bytes");

    auto tree = parse(R"({"a": {"b": [1, {"c": "deep"}]}})");
    ASSERT_TRUE(tree.has_value());
    Value v = *tree;
    v = v.as_object()["a"];
    EXPECT_EQ(*to_compact(v), R"({"b":[1,{"c":"deep"}]})");
    v = std::move(v.as_object()["b"].as_array()[1]);
    EXPECT_EQ(*to_compact(v), R"({"c":"deep"})");
    Array& list = a2.as_array();
    list.push_back(list[1]);  // a copy of an element while the array grows
    list.insert(list.begin(), list.back());
    EXPECT_EQ(*to_compact(a2), R"(["x",1,"x","x"])");

    EXPECT_THROW((void)Value(1).as_string(), std::bad_variant_access);
    EXPECT_THROW((void)Value("x").as_array(), std::bad_variant_access);
    EXPECT_EQ(Value(1).if_object(), nullptr);
}

TEST(JsonTreeValues, ArrayIsASequence) {
    Array a(3);
    EXPECT_EQ(*to_compact(Value(a)), "[null,null,null]");
    Array b(2, Value("v"));
    a.insert(a.begin() + 1, b.begin(), b.end());
    EXPECT_EQ(*to_compact(Value(a)), R"([null,"v","v",null,null])");
    a.erase(a.begin(), a.begin() + 2);
    a.resize(5, Value(2.5));
    a.pop_back();
    EXPECT_EQ(*to_compact(Value(a)), R"(["v",null,null,2.5])");
    EXPECT_EQ(std::vector<Kind>({a.rbegin()->kind(), a.front().kind()}), std::vector<Kind>({Kind::F64, Kind::String}));
    EXPECT_THROW((void)a.at(4), std::out_of_range);
    EXPECT_EQ(std::span<const Value>(a).size(), 4u);
    Array c = a;
    EXPECT_EQ(c, a);
    c.back() = Value(3);
    EXPECT_NE(c, a);
    a.clear();
    EXPECT_TRUE(a.empty());
}

// A written value writes its text as it is, inside any container and in
// pieces, and stands for the value it holds wherever one is compared or
// described; its copies share the text and a moved one is null.
TEST(JsonTreeWritten, WritesAsTheValueItHolds) {
    const auto held = parse(R"({"a":[1,-2,2.5,"\u0001\"x",null,true],"b":{"c":"long text that is boxed"},"d":[]})");
    ASSERT_TRUE(held);
    const Value written = write_ahead(*held);
    ASSERT_TRUE(written.is_written());
    EXPECT_FALSE(written.is_object());
    EXPECT_EQ(written.find("a"), nullptr);
    EXPECT_EQ(written.written_text(), to_compact(*held).value());
    EXPECT_EQ(written, *held);
    EXPECT_EQ(*held, written);
    EXPECT_NE(written, Value(Object{}));
    EXPECT_EQ(describe(written), "map");

    Value outer = Object{{"k", written}, {"list", Array{written, Value(3), write_ahead(Value("s"))}}};
    const Value plain = Object{{"k", *held}, {"list", Array{*held, Value(3), Value("s")}}};
    EXPECT_EQ(to_compact(outer).value(), to_compact(plain).value());
    EXPECT_EQ(to_pretty(outer).value(), to_pretty(plain).value());
    EXPECT_EQ(outer, plain);
    // Handed on in pieces of a few bytes, the text is the same.
    std::string pieces;
    Writer w;
    w.hand_on_pieces(7, [&](std::string_view piece) { pieces.append(piece); });
    w.value(outer);
    pieces += std::move(w).finish().value();
    EXPECT_EQ(pieces, to_compact(plain).value());

    // Copies share the text; a moved value is null and the text stays with the other.
    Value copy = written;
    EXPECT_EQ(copy.written_text().data(), written.written_text().data());
    Value taken = std::move(copy);
    EXPECT_TRUE(copy.is_null());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(taken, *held);
    copy = taken;
    taken = Value(1);
    EXPECT_EQ(copy, written);

    // A value the writer cannot write stays as it was.
    const Value infinite = write_ahead(Value(Array{Value(std::numeric_limits<double>::infinity())}));
    EXPECT_TRUE(infinite.is_array());
    EXPECT_FALSE(to_compact(Value(Array{infinite})).has_value());
}

// A held value reads as what it was made from, an empty one as null, and
// copies share the one value rather than copying the tree.
TEST(JsonHeld, ReadsAsItsValueAndCopiesShareIt) {
    const Held empty;
    EXPECT_TRUE(empty->is_null());
    const Held held = Object{{"zoomAt", Array{1, 2}}, {"factor", 2.5}};
    ASSERT_TRUE(held->is_object());
    EXPECT_EQ(*held, Value(Object{{"zoomAt", Array{1, 2}}, {"factor", 2.5}}));
    const Held copy = held;
    EXPECT_EQ(&copy.get(), &held.get());
    const Value& read = copy;
    EXPECT_EQ(read.find("factor")->as_f64(), 2.5);
}

}  // namespace json_tree_test
}  // namespace base::json
