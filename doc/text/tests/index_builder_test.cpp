// The generated index: the worked example, sort keys and groups, page lists,
// cross-references, layouts, and the entry order against an independent sort.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <random>
#include <set>

#include "doc/text/index_builder.hpp"

namespace velmora_doc::index {
namespace {

// Builds index marks by hand, runs them through the index builder and compares the resulting
// paragraphs with literal text. A mark goes from index_mark through build_index, which supplies
// plain decimal page numbers, to index_lines, which flattens each paragraph to a style and its
// text. The final test takes another path: it derives sort keys with ICU's UTF-16 functions, lets
// a std::set order them and expects the builder to give the same entries in the same order. The
// tests share helpers but no state.
Resolved index_mark(std::vector<std::string> topics, std::optional<std::pair<std::size_t, std::size_t>> pages,
                    IndexRange range = CurrentPage{}, std::vector<std::string> sort = {}) {
    return Resolved{pages, std::move(topics), std::move(sort), std::move(range)};
}

// A single page is a span whose ends are equal; the builder prints it as one number, where {12,
// 15} prints as a range.
std::pair<std::size_t, std::size_t> on_page(std::size_t p) { return {p, p}; }

std::string page_number_text(std::size_t p) { return std::to_string(p); }

// Passes no language, so entries come out in the byte order of their sort keys and not in a
// collation order.
std::vector<IndexParagraph> build_index(const std::vector<Resolved>& marks, const IndexSpec& spec = {}) {
    return build(spec, marks, &page_number_text);
}

// The paragraphs as "style|text" lines.
std::string index_lines(const std::vector<IndexParagraph>& paragraphs) {
    std::string out;
    for (const auto& [style, text] : paragraphs) out += style + "|" + text + "\n";
    return out;
}

TEST(IndexBuild, WorkedExample) {
    const std::vector<Resolved> marks = {
        index_mark({"Apple"}, on_page(3)),
        index_mark({"Apple"}, on_page(7)),
        index_mark({"Apple"}, std::pair<std::size_t, std::size_t>{12, 15}),
        index_mark({"Apple"}, on_page(3), SeeAlso{"Fruit"}),
    };
    // The three plain marks merge into one entry. The SeeAlso mark adds its reference after the
    // pages instead of a page number.
    EXPECT_EQ(index_lines(build_index(marks)),
              "Index Title|Index\n"
              "Index Section Head|A\n"
              "Index Level 1|Apple  3, 7, 12\u201315. See also Fruit\n");
}

TEST(IndexBuild, TitlesAndLevels) {
    IndexSpec untitled;
    untitled.title.clear();
    // The title paragraph depends on the title text alone: with no marks an empty title gives no
    // paragraphs, and the default title still gives one.
    EXPECT_TRUE(build_index({}, untitled).empty());
    EXPECT_EQ(index_lines(build_index({})), "Index Title|Index\n");

    // Blank topics are skipped, a fifth level is ignored; levels 1 to 4 in
    // nested layout; " Zebra " and "Zebra" are one entry.
    const std::vector<Resolved> marks = {
        index_mark({" ", "\t"}, on_page(1)),
        index_mark({"A", "", "B", "C", "D", "E"}, on_page(2)),
        index_mark({" Zebra "}, on_page(4)),
        index_mark({"Zebra"}, on_page(5)),
    };
    IndexSpec plain;
    plain.title.clear();
    plain.section_headings = false;
    // The first mark has nothing but blank topics and leaves no trace. In the second the empty
    // topic takes up no level, so A, B, C and D fill levels 1 to 4, E is dropped and page 2 lands
    // on D, the deepest level kept.
    EXPECT_EQ(index_lines(build_index(marks, plain)),
              "Index Level 1|A\n"
              "Index Level 2|B\n"
              "Index Level 3|C\n"
              "Index Level 4|D  2\n"
              "Index Level 1|Zebra  4, 5\n");

    // A parent named only on the way to its sub-topic shows its text alone;
    // run-in layout puts every descendant into the level-1 paragraph.
    const std::vector<Resolved> tree = {
        index_mark({"Fruit", "Apple"}, on_page(9)),
        index_mark({"A", "b", "c"}, std::nullopt, SuppressPageRange{}),
        index_mark({"A", "d"}, std::nullopt, SuppressPageRange{}),
    };
    EXPECT_EQ(index_lines(build_index(tree, plain)),
              "Index Level 1|A\n"
              "Index Level 2|b\n"
              "Index Level 3|c\n"
              "Index Level 2|d\n"
              "Index Level 1|Fruit\n"
              "Index Level 2|Apple  9\n");
    plain.run_in = true;
    // Descendants are written depth first, so c follows its parent b and comes before d, and the
    // separator no longer shows that c lay a level deeper.
    EXPECT_EQ(index_lines(build_index(tree, plain)),
              "Index Level 1|A: b; c; d\n"
              "Index Level 1|Fruit: Apple  9\n");
}

TEST(IndexBuild, SortKeysAndGroups) {
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"  Zebra ", "zebra"},
        {"...Hello, World!", "hello, world!"},
        {"...", "..."},
        {" -- ", " -- "},  // nothing alphanumeric: the whole text lower-cased, untrimmed
        {"1984", "1984"},
        {"\u00BDway", "\u00BDway"},             // a vulgar fraction is numeric
        {"\u2167 Kings", "\u2177 kings"},       // a letter number (Roman eight) is kept and lower-cased
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma
        {"\u0130stanbul", "i\u0307stanbul"},    // full lower-case mapping
        {"\u00C9clair", "\u00E9clair"},
    };
    // The key starts at the first alphabetic or numeric character and runs to the end, so
    // "...Hello, World!" loses its dots but keeps the comma and exclamation mark.
    for (const Case& c : cases) EXPECT_EQ(sort_key(c.text), c.key) << c.text;

    // Same key, different texts: the text decides, byte-wise. An explicit
    // sort key goes through the same normalisation and files the group.
    const std::vector<Resolved> marks = {
        index_mark({"apple"}, on_page(1)),
        index_mark({"Apple"}, on_page(2)),
        index_mark({"Apple"}, on_page(3), CurrentPage{}, {" Pomme"}),
        index_mark({"\u00E9clair"}, on_page(4)),
        index_mark({"zebra"}, on_page(5)),
        index_mark({"..."}, on_page(6)),
        index_mark({"1984"}, on_page(7)),
        index_mark({"~"}, on_page(8)),
        index_mark({"\u00DFig"}, on_page(9)),        // sharp s: its upper case begins with S
        index_mark({"\u10D0\u10D1"}, on_page(10)),   // Georgian letters stand for themselves
    };
    IndexSpec spec;
    spec.title.clear();
    // Symbols appears twice because headings follow the sorted entries: "." and "1" sort before
    // the letters, "~" after z. The Apple filed under Pomme is an entry of its own, with key
    // "pomme" but its own text. Apple precedes apple since capital A is the smaller byte, and the
    // accented and Georgian topics come last as their UTF-8 bytes are larger.
    EXPECT_EQ(index_lines(build_index(marks, spec)),
              "Index Section Head|Symbols\n"
              "Index Level 1|...  6\n"
              "Index Level 1|1984  7\n"
              "Index Section Head|A\n"
              "Index Level 1|Apple  2\n"
              "Index Level 1|apple  1\n"
              "Index Section Head|P\n"
              "Index Level 1|Apple  3\n"
              "Index Section Head|Z\n"
              "Index Level 1|zebra  5\n"
              "Index Section Head|Symbols\n"
              "Index Level 1|~  8\n"
              "Index Section Head|S\n"
              "Index Level 1|\u00DFig  9\n"
              "Index Section Head|\u00C9\n"
              "Index Level 1|\u00E9clair  4\n"
              "Index Section Head|\u10D0\n"
              "Index Level 1|\u10D0\u10D1  10\n");
    spec.section_headings = false;
    for (const auto& [style, text] : build_index(marks, spec)) EXPECT_EQ(style, "Index Level 1");
}

TEST(IndexBuild, PagesAndCrossReferences) {
    IndexSpec spec;
    spec.title.clear();
    // With title and headings off, each case below yields exactly one paragraph.
    spec.section_headings = false;
    struct Case {
        std::vector<Resolved> marks;
        std::string text;
    };
    using Span = std::pair<std::size_t, std::size_t>;
    // Equal pages collapse, and page 5 vanishes beside the range 5 to 7, yet the overlapping
    // ranges 4 to 6 and 5 to 7 both stay, ordered by first page. A See mark's own page is not
    // printed. References keep the order of their marks, repeats included, so U, U, A is neither
    // sorted nor merged, and See comes before See also.
    const Case cases[] = {
        {{index_mark({"T"}, on_page(5)), index_mark({"T"}, on_page(5)), index_mark({"T"}, on_page(5))}, "T  5"},
        {{index_mark({"T"}, on_page(5)), index_mark({"T"}, Span{5, 7}), index_mark({"T"}, Span{4, 6})},
         "T  4\u20136, 5\u20137"},
        {{index_mark({"T"}, on_page(3)), index_mark({"T"}, on_page(4)), index_mark({"T"}, on_page(12))},
         "T  3, 4, 12"},  // pages in index order, neighbours not joined
        {{index_mark({"T"}, on_page(8), See{"U"})}, "T  See U"},
        {{index_mark({"T"}, on_page(8), See{"U"}), index_mark({"T"}, on_page(2)), index_mark({"T"}, {}, See{"U"}),
          index_mark({"T"}, {}, See{"A"})},
         "T  2. See U; U; A"},
        {{index_mark({"T"}, std::nullopt, SeeAlso{"V"})}, "T. See also V"},
        {{index_mark({"T"}, std::nullopt, See{"U"}), index_mark({"T"}, on_page(1), SeeAlso{"V"})},
         "T  1. See U. See also V"},
        {{index_mark({"T"}, on_page(3), SuppressPageRange{})}, "T"},
        {{index_mark({"T"}, on_page(3), ToEndOfStory{}), index_mark({"T"}, Span{6, 9}, NextParagraphs{2})},
         "T  3, 6\u20139"},
    };
    for (const Case& c : cases) {
        const auto out = build_index(c.marks, spec);
        // Stops the test unless there is one paragraph, since out[0] is read next.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].second, c.text);
    }

    IndexSpec custom = spec;
    custom.following_topic = ", ";
    custom.between_pages = "/";
    custom.page_range = "-";
    custom.before_cross_ref = " (";
    const std::vector<Resolved> marks = {index_mark({"T"}, on_page(1)), index_mark({"T"}, Span{2, 3}),
                                         index_mark({"T"}, {}, SeeAlso{"V"})};
    // Both ends of a range go through the page formatter, hence p2-p3. The text before a
    // cross-reference is used as given, so nothing closes the bracket.
    EXPECT_EQ(build(custom, marks, [](std::size_t p) { return "p" + std::to_string(p); })[0].second,
              "T, p1/p2-p3 (See also V");
}

TEST(IndexBuild, ALanguageFilesTopicsInItsCollationOrderUnderItsIndexLetters) {
    std::vector<Resolved> marks;
    std::size_t page = 1;
    for (const char* topic : {"Zebra", "\u00C9clair", "\u00C5ngstr\u00F6m", "\u00C7elik", "\u00FCber", "\u0153uvre",
                              "apple", "Ethel", "1984", "Oak"}) {
        // Pages count up from 1 in list order, so the number printed beside each topic tells its
        // place in the input: Zebra is 1 and Oak is 10.
        marks.push_back(index_mark({topic}, on_page(page++)));
    }
    IndexSpec spec;
    spec.title.clear();
    auto lines = [&](std::string_view language) {
        return index_lines(build(spec, marks, &page_number_text, language));
    };
    // In English collation an accent decides only between otherwise equal words, so Ångström files
    // under A before apple (n before p) and Éclair under E before Ethel. The ligature œ sorts as
    // oe and so follows Oak.
    EXPECT_EQ(lines("en-US"),
              "Index Section Head|Symbols\n"
              "Index Level 1|1984  9\n"
              "Index Section Head|A\n"
              "Index Level 1|\u00C5ngstr\u00F6m  3\n"
              "Index Level 1|apple  7\n"
              "Index Section Head|C\n"
              "Index Level 1|\u00C7elik  4\n"
              "Index Section Head|E\n"
              "Index Level 1|\u00C9clair  2\n"
              "Index Level 1|Ethel  8\n"
              "Index Section Head|O\n"
              "Index Level 1|Oak  10\n"
              "Index Level 1|\u0153uvre  6\n"
              "Index Section Head|U\n"
              "Index Level 1|\u00FCber  5\n"
              "Index Section Head|Z\n"
              "Index Level 1|Zebra  1\n");
    // Swedish files Å as a letter of its own after Z.
    const std::string swedish = lines("sv");
    EXPECT_LT(swedish.find("Zebra"), swedish.find("Index Section Head|\u00C5\n")) << swedish;
    // A tag ICU cannot read leaves the byte order.
    EXPECT_EQ(lines(""), index_lines(build(spec, marks, &page_number_text)));
}

// --- an independent sort key, through ICU's UTF-16 functions ---

std::u16string utf16_of(const std::string& s) {
    // A UTF-8 byte never yields more than one UTF-16 unit, so the byte count plus one for the
    // terminator is enough; the string is then cut to the length ICU reports.
    std::u16string out(s.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, s.data(), static_cast<int32_t>(s.size()),
                  &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string utf8_of(const std::u16string& s) {
    // One UTF-16 unit needs at most three bytes, and a surrogate pair needs four for its two
    // units, so three per unit suffice.
    std::string out(s.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, s.data(), static_cast<int32_t>(s.size()),
                &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string lower_of(const std::u16string& s) {
    // Lower-casing can lengthen the text: U+0130 becomes i plus a combining dot. The string is
    // converted in one call because a final sigma depends on its neighbours.
    std::u16string out(s.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(out.data(), static_cast<int32_t>(out.size()), s.data(),
                                        static_cast<int32_t>(s.size()), "", &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The code points of a UTF-16 text with their offsets.
std::vector<std::pair<std::size_t, UChar32>> code_points(const std::u16string& s) {
    std::vector<std::pair<std::size_t, UChar32>> out;
    for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
        const int32_t at = i;
        UChar32 c = 0;
        // U16_NEXT moves i on by one unit, or two for a surrogate pair, so the loop has no step of
        // its own and the start must be saved in `at` first.
        U16_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
        out.emplace_back(static_cast<std::size_t>(at), c);
    }
    return out;
}

std::u16string trimmed16(const std::u16string& s) {
    const auto points = code_points(s);
    std::size_t a = 0, b = points.size();
    while (a < b && u_isUWhiteSpace(points[a].second)) ++a;
    while (b > a && u_isUWhiteSpace(points[b - 1].second)) --b;
    // The counters index code points, while substr needs UTF-16 offsets. The end is the offset of
    // the point after the last one kept, so a trailing surrogate pair stays whole. For " a " this
    // gives 1 and 2; if all is white space both offsets are s.size() and the result is empty.
    const std::size_t from = a < points.size() ? points[a].first : s.size();
    const std::size_t to = b < points.size() ? points[b].first : s.size();
    return s.substr(from, to - from);
}

std::string oracle_key(const std::string& topic) {
    const std::u16string text = trimmed16(utf16_of(topic));
    std::size_t from = text.size();
    for (const auto& [at, c] : code_points(text)) {
        const auto type = u_charType(c);
        // Tests the Alphabetic property and not just the letter categories, so U+0345, a combining
        // mark, also starts a key, while U+0301 does not. Fractions such as U+00BD count as other
        // numbers.
        if (u_isUAlphabetic(c) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
            type == U_OTHER_NUMBER) {
            from = at;
            break;
        }
    }
    std::string key = utf8_of(lower_of(text.substr(from)));
    // Nothing alphabetic or numeric was found, so the key is the whole topic, taken before
    // trimming: " -- " keeps its spaces.
    if (key.empty()) key = utf8_of(lower_of(utf16_of(topic)));
    // The zero byte sorts below every other byte, so a shorter key precedes a longer one that
    // begins with it, and equal keys fall through to the text, as with Apple and apple. It is
    // built by count because a "\0" literal would append nothing.
    return key + std::string(1, '\0') + utf8_of(text);
}

TEST(IndexBuild, EntryOrderMatchesAnIndependentSort) {
    const char* pool[] = {"a",      "B",      "z",      "Z",      "\u00C9", "\u00E9", "\u00DF", "\u03A3", "\u03C3",
                          "\u03C2", "\u0130", "\u0131", "\u01C5", "1",      "\u0663", "\u216B", "\u00BD", " ",
                          "\t",     "\u00A0", ".",      "-",      "~",      "(",      "\u20AC", "\u4E2D", "\u10A0",
                          "\u10D0", "\u0301", "\u0345", "\U0001D400", "\u2028", "'",   "0"};
    // The fixed seed and plain remainders, in place of a standard distribution, give the same
    // topics with every library.
    std::mt19937 rng(2024);
    std::vector<Resolved> marks;
    std::set<std::string> keys;
    for (int n = 0; n < 4000; ++n) {
        std::string topic;
        for (std::size_t len = rng() % 7; len > 0; --len) topic += pool[rng() % std::size(pool)];
        // Without page numbers an entry's paragraph is just its trimmed topic, which can be
        // compared directly.
        marks.push_back(index_mark({topic}, std::nullopt, SuppressPageRange{}));
        // Blank topics make no entry and repeated ones merge, which the set mirrors. " -" and "-"
        // show the same text but have different keys, so they count as two entries on both sides.
        if (!utf8_of(trimmed16(utf16_of(topic))).empty()) keys.insert(oracle_key(topic));
    }
    IndexSpec spec;
    spec.title.clear();
    spec.section_headings = false;
    const auto out = build_index(marks, spec);
    ASSERT_EQ(out.size(), keys.size());
    std::size_t i = 0;
    for (const std::string& key : keys) {
        // No topic in the pool holds a zero byte, so the first one found is the separator and the
        // rest is the text to expect.
        EXPECT_EQ(out[i].second, key.substr(key.find('\0') + 1)) << i;
        ++i;
    }
}

}  // namespace
}  // namespace velmora_doc::index
