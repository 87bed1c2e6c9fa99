// Formatting ranges: run splits and merges, paragraph ranges, table
// references, the descent into nested stories.
#include <gtest/gtest.h>

#include <random>

#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::check_text;
using testing::para_layout;
using testing::raw_story;
using testing::run_layout;

std::function<void(CharFormat&)> restyle_to(std::string name) {
    return [name = std::move(name)](CharFormat& f) { f.style = name; };
}

TEST(FormatChars, EmptyOrReversedRangesChangeNothing) {
    struct Case {
        std::string text;
        std::size_t start, end;
    };
    const Case cases[] = {
        {"abc", 1, 1},        // empty
        {"abc", 2, 1},        // reversed
        {"", 0, 5},           // empty story
        {"a\xC3\xA9", 1, 2},  // the end moves back to the start of the two-byte character
        {"abc", 7, 9},        // both beyond the text: clamped to its end
    };
    for (const Case& c : cases) {
        Story s = testing::story_with(1, c.text);
        s.rev = 10;
        const Story before = s;
        int calls = 0;
        s.format_chars(c.start, c.end, [&](CharFormat&) { ++calls; });
        EXPECT_EQ(calls, 0) << c.text << " " << c.start << ".." << c.end;
        EXPECT_TRUE(s == before);
        EXPECT_TRUE(s.chars.shares_all(before.chars));
    }
}

TEST(FormatChars, SplitsAndMergesRuns) {
    // The start inside a two-byte character moves back to its first byte.
    Story s = testing::story_with(1, "a\xC3\xA9");
    s.format_chars(2, 3, restyle_to("B"));
    EXPECT_EQ(run_layout(s), "[None]:1,B:2");

    // An end beyond the text formats up to its end.
    s = testing::story_with(1, "abcdef");
    s.format_chars(2, 100, restyle_to("B"));
    EXPECT_EQ(run_layout(s), "[None]:2,B:4");

    // The middle of one run: three runs; an operation that changes nothing
    // leaves one run again, and the revision still rises.
    s = testing::story_with(1, "abcdef");
    const std::uint64_t rev = s.rev;
    s.format_chars(2, 4, restyle_to("B"));
    EXPECT_EQ(run_layout(s), "[None]:2,B:2,[None]:2");
    s.format_chars(1, 5, [](CharFormat&) {});
    EXPECT_EQ(run_layout(s), "[None]:2,B:2,[None]:2");
    s.format_chars(0, 6, restyle_to("[None]"));
    EXPECT_EQ(run_layout(s), "[None]:6");
    EXPECT_EQ(s.rev, rev + 3);

    // Neighbours made equal by the operation merge; the operation sees every
    // affected run once, in order, and no run outside the range.
    s = raw_story(1, "aabbccdd", {{2, "A"}, {2, "B"}, {2, "C"}, {2, "D"}});
    s.normalize();
    std::string seen;
    s.format_chars(3, 6, [&](CharFormat& f) {
        seen += f.style;
        f.style = "A";
    });
    EXPECT_EQ(seen, "BC");
    EXPECT_EQ(run_layout(s), "A:2,B:1,A:3,D:2");
    s.format_chars(2, 3, restyle_to("A"));
    EXPECT_EQ(run_layout(s), "A:6,D:2");
    EXPECT_EQ(check_text(s), "ok");
}

// Against a model of one style per byte: random passes over random runs,
// checking that the runs always come out split and merged exactly as a full
// normalisation of the per-byte styles gives them.
TEST(FormatChars, MatchesAPerByteModel) {
    std::mt19937 rng(7);
    const char* names[] = {"A", "B", "C"};
    for (int round = 0; round < 40; ++round) {
        Story s(1);
        std::string model;
        for (int k = 0; k < 12; ++k) {
            const std::size_t len = rng() % 4 + 1;
            const char* style = names[rng() % 3];
            ASSERT_TRUE(s.insert_with(s.text.size(), std::string(len, 'x'), testing::char_style(style)));
            model.append(len, style[0]);
        }
        for (int pass = 0; pass < 30; ++pass) {
            const std::size_t a = rng() % (model.size() + 3);
            const std::size_t b = rng() % (model.size() + 3);
            const char* style = names[rng() % 3];
            s.format_chars(a, b, restyle_to(style));
            for (std::size_t i = a; i < std::min(b, model.size()); ++i) model[i] = style[0];

            std::string expected;
            for (std::size_t i = 0; i < model.size();) {
                std::size_t j = i;
                while (j < model.size() && model[j] == model[i]) ++j;
                if (!expected.empty()) expected += ",";
                expected += fmt::format("{}:{}", model[i], j - i);
                i = j;
            }
            ASSERT_EQ(run_layout(s), expected) << "round " << round << " pass " << pass;
        }
    }
}

TEST(FormatParas, ParagraphRanges) {
    struct Case {
        std::size_t start, end;
        std::string layout;
    };
    // "ab\ncd": byte 3 is the start of the second paragraph.
    const Case cases[] = {
        {0, 3, "X,X"},
        {0, 2, "X,[Basic Paragraph]"},
        {4, 4, "[Basic Paragraph],X"},   // empty range: the paragraph holding it
        {4, 0, "[Basic Paragraph],X"},   // reversed: only the paragraph holding the start
        {2, 2, "X,[Basic Paragraph]"},   // on the line feed: the paragraph it ends
        {1, 99, "X,X"},                  // beyond the text: up to the last paragraph
    };
    for (const Case& c : cases) {
        Story s = testing::story_with(1, "ab\ncd");
        const std::uint64_t rev = s.rev;
        s.format_paras(c.start, c.end, [](ParaFormat& f) { f.style = "X"; });
        EXPECT_EQ(para_layout(s), c.layout) << c.start << ".." << c.end;
        EXPECT_EQ(s.rev, rev + 1);
    }
    Story empty(1);
    int calls = 0;
    empty.format_paras(0, 0, [&](ParaFormat&) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(empty.rev, 1u);
}

// Paragraphs that come out alike share one record; those that differ (each
// operation may give each paragraph its own format) or hold a table do not.
TEST(FormatParas, ParagraphsFormattedAlikeShareOneRecord) {
    std::string text;
    for (int p = 0; p < 40; ++p) text += (p ? "\npara " : "para ") + std::to_string(p);
    Story s = testing::story_with(1, text);
    s.insert_table(s.para_ranges()[20].first, testing::plain_table(4, 1, 1));
    s.format_paras(0, s.text.size(), [](ParaFormat& f) { f.style = "Body"; });
    const auto shared = [&](std::size_t a, std::size_t b) { return s.paras[a].ptr_eq(s.paras[b]); };
    EXPECT_TRUE(shared(0, 39));
    EXPECT_TRUE(shared(0, 19));
    EXPECT_FALSE(shared(0, 20));  // the table's paragraph keeps its reference
    EXPECT_EQ(s.paras[20]->table, std::optional<std::uint64_t>(4));
    EXPECT_EQ(s.paras[39]->style, "Body");

    // Every paragraph its own style, in turn: twelve different formats, each alike once in twelve.
    int n = 0;
    s.format_paras(0, s.text.size(), [&](ParaFormat& f) { f.style = "S" + std::to_string(n++ % 12); });
    EXPECT_EQ(n, static_cast<int>(s.paras.size()));
    for (std::size_t p = 0; p < s.paras.size(); ++p) EXPECT_EQ(s.paras[p]->style, "S" + std::to_string(p % 12)) << p;
    EXPECT_FALSE(shared(0, 1));
    EXPECT_EQ(check_text(s), "ok");
}

TEST(FormatParas, KeepsTableReferences) {
    Story s = testing::story_with(1, "ab\ncd");
    s.insert_table(3, testing::plain_table(4, 1, 1));
    ASSERT_EQ(para_layout(s), "[Basic Paragraph],[Basic Paragraph]#4,[Basic Paragraph]");
    // Operations that rewrite the whole format (breaking the style link,
    // filling a generated list, placing without formatting) keep the table.
    s.format_paras(0, s.text.size(), [](ParaFormat& f) {
        f = ParaFormat{};
        f.style = "Index Level 1";
    });
    EXPECT_EQ(para_layout(s), "Index Level 1,Index Level 1#4,Index Level 1");
    s.format_paras(0, s.text.size(), [](ParaFormat& f) { f.table.reset(); });
    EXPECT_EQ(para_layout(s), "Index Level 1,Index Level 1#4,Index Level 1");
    EXPECT_EQ(s.tables.size(), 1u);
    ASSERT_TRUE(s.insert(0, "x\n"));  // the next repair still finds the table
    EXPECT_EQ(s.tables.size(), 1u);
    EXPECT_EQ(check_text(s), "ok");
}

TEST(ForEachTextMut, VisitsCellsAndFootnotesDepthFirst) {
    // A cell holding "c1", whose footnote holds a table with a cell "deep".
    table::Table inner = testing::plain_table(1, 1, 1);
    inner.cells[0].text = testing::story_with(0, "deep");
    Story note_text = testing::story_with(0, "note");
    note_text.insert_table(note_text.text.size(), inner);

    table::Table outer = testing::plain_table(2, 1, 2);
    outer.cells[0].text = testing::story_with(0, "c1");
    ASSERT_TRUE(outer.cells[0].text.insert_note(2, "", ParaFormat{}));
    outer.cells[0].text.notes.mut(0).make_mut().text = note_text;
    outer.cells[1].text = testing::story_with(0, "c2");

    Story s = testing::story_with(5, "body");
    s.insert_table(4, outer);
    ASSERT_TRUE(s.insert_note(0, "fn", ParaFormat{}));
    ASSERT_TRUE(s.insert_endnote(0, "en", ParaFormat{}));
    ASSERT_EQ(check_text(s), "ok");

    const Story snapshot = s;
    std::vector<std::string> order;
    s.for_each_text_mut([&](Story& story) {
        std::string plain;
        for (char c : story.text.str()) {
            if (c >= 'a' && c <= 'z') plain += c;
            if (c == '1' || c == '2') plain += c;
        }
        order.push_back(plain);
        story.format_chars(0, story.text.size(), restyle_to("Seen"));
    });
    EXPECT_EQ(order, (std::vector<std::string>{"body", "c1", "note", "deep", "c2", "fn"}));

    // Reached everywhere but in the endnote; the snapshot kept its versions.
    auto first_style = [](const Story& story) { return story.chars[0]->format().style; };
    const table::Table& t = **s.tables.find(2);
    const Story& deep = (*t.cells[0].text.notes[0]->text.tables.find(1))->cells[0].text;
    EXPECT_EQ(first_style(deep), "Seen");
    EXPECT_EQ(first_style(s.notes[0]->text), "Seen");
    EXPECT_EQ(first_style(s.endnotes[0]->text), "[None]");
    const table::Table& old = **snapshot.tables.find(2);
    EXPECT_EQ(first_style(old.cells[0].text), "[None]");
    EXPECT_FALSE(s.tables.find(2)->ptr_eq(*snapshot.tables.find(2)));
    EXPECT_EQ(first_style(snapshot.notes[0]->text), "[None]");
    EXPECT_EQ(check_text(s), "ok");

    // The descent itself raises no revision.
    const std::uint64_t rev = s.rev;
    s.for_each_text_mut([](Story&) {});
    EXPECT_EQ(s.rev, rev);
}

}  // namespace
}  // namespace velmora_doc::story
