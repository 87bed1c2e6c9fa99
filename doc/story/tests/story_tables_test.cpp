// Tables in stories: anchoring, lookup and the anchoring repair.
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::ch;
using testing::check_text;
using testing::para_layout;

// The bytes of a text in hex, space separated.
std::string hex_bytes(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += fmt::format("{:02x}", c);
    }
    return out;
}

TEST(StoryTables, InsertTable) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::string bytes;
        std::size_t mark;
    };
    const Case cases[] = {
        {"abcd", 2, "61 62 0a ee 80 89 0a 63 64", 3},
        {"ab\n\ncd", 3, "61 62 0a ee 80 89 0a 63 64", 3},  // an empty paragraph: the mark alone
        {"abcd", 0, "ee 80 89 0a 61 62 63 64", 0},    // start of a paragraph: mark and line feed
        {"abcd", 4, "61 62 63 64 0a ee 80 89 0a", 5},  // end of the story: an empty paragraph follows
    };
    for (const Case& c : cases) {
        Story s = testing::story_with(1, c.text);
        const std::uint64_t rev = s.rev;
        EXPECT_EQ(s.insert_table(c.offset, testing::plain_table(1, 1, 1)), c.mark);
        EXPECT_EQ(hex_bytes(s.text.str()), c.bytes) << c.text;
        EXPECT_EQ(s.table_at(c.mark), std::optional<std::uint64_t>(1));
        EXPECT_EQ(s.table_anchor(1), c.mark);
        EXPECT_EQ(s.rev, rev + 2);
        EXPECT_EQ(check_text(s), "ok");
    }
    Story s = testing::story_with(1, "abcd");
    s.insert_table(2, testing::plain_table(1, 1, 1));
    EXPECT_EQ(para_layout(s), "[Basic Paragraph],[Basic Paragraph]#1,[Basic Paragraph]");
    EXPECT_EQ(s.table_at(0), std::nullopt);
    s.insert_table(0, testing::plain_table(1, 2, 2));  // same id: replaces the stored table
    EXPECT_EQ((*s.tables.find(1))->rows.size(), 2u);
    EXPECT_EQ(check_text(s), "ok");
}

TEST(StoryTables, RepairAfterEdits) {
    Story s(1);
    s.insert_table(0, testing::plain_table(1, 1, 1));
    s.insert_table(s.text.size(), testing::plain_table(2, 1, 1));
    ASSERT_EQ(s.text.str(), ch(0xE009) + "\n" + ch(0xE009) + "\n");
    s.erase(3, 4);  // the line feed between the two table paragraphs
    EXPECT_EQ(s.text.str(), ch(0xE009) + "\n" + ch(0xE009) + "\n");
    EXPECT_EQ(s.tables.size(), 2u);
    EXPECT_EQ(check_text(s), "ok");

    s.erase(0, 3);  // the first table's mark
    EXPECT_FALSE(s.tables.contains(1));
    EXPECT_EQ(s.table_anchor(1), std::nullopt);
    EXPECT_EQ(check_text(s), "ok");

    Story lf = testing::story_with(1, "x");
    lf.insert_table(1, testing::plain_table(3, 1, 1));
    const std::size_t mark = *lf.table_anchor(3);
    ASSERT_TRUE(lf.insert(mark, "a\nb\n"));
    EXPECT_EQ(para_layout(lf), "[Basic Paragraph],[Basic Paragraph],[Basic Paragraph],[Basic Paragraph]#3,"
                               "[Basic Paragraph]");
    EXPECT_EQ(check_text(lf), "ok");
}

TEST(StoryTables, FixTablesWith) {
    Story s = testing::story_with(1, "ab");
    s.insert_table(2, testing::plain_table(1, 1, 1));
    const Story before = s;
    EXPECT_TRUE(s.fix_tables_with({}).empty());
    EXPECT_TRUE(s == before);

    Story unnamed = testing::story_with(1, "ab");
    unnamed.tables.insert_or_assign(4, base::Shared<table::Table>(testing::plain_table(4, 1, 1)));
    unnamed.fix_tables_with({});
    EXPECT_TRUE(unnamed.tables.empty());

    // Invalid hints change nothing.
    Story hinted = s;
    const TableHint bad[] = {{0, 1}, {*s.table_anchor(1), 99}};
    EXPECT_TRUE(hinted.fix_tables_with(bad).empty());
    EXPECT_TRUE(hinted == s);

    Story mut = s;
    EXPECT_EQ(mut.table_mut(99), nullptr);
    EXPECT_EQ(mut.rev, s.rev);
    ASSERT_NE(mut.table_mut(1), nullptr);
    mut.table_mut(1)->style = "Changed";
    EXPECT_EQ((*s.tables.find(1))->style, "");
}

TEST(StoryTables, RepairRunsAfterDirectChanges) {
    // Typing leaves the anchoring settled; parts changed from outside never look settled.
    Story a = testing::story_with(1, "ab");
    a.insert_table(2, testing::plain_table(1, 1, 1));
    Story b = testing::story_with(2, "cd");
    b.insert_table(0, testing::plain_table(2, 1, 1));
    a.tables = b.tables;  // a table map from another, settled story
    ASSERT_TRUE(a.insert(0, "x"));
    EXPECT_EQ(check_text(a), "ok");
    EXPECT_TRUE(a.tables.empty());
    EXPECT_EQ(a.table_at(a.text.size()), std::nullopt);

    Story c = testing::story_with(1, "ab");
    c.insert_table(2, testing::plain_table(1, 1, 1));
    c.text.erase(3, 6);  // the mark, from outside
    c.chars.update(0, [](auto& run) { run.make_mut().len -= 3; });
    ASSERT_TRUE(c.insert(0, "y"));
    EXPECT_EQ(check_text(c), "ok");
    EXPECT_TRUE(c.tables.empty());
}

}  // namespace
}  // namespace velmora_doc::story
