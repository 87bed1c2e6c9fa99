#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "pdf/command.hpp"
#include "pdf/pdf.hpp"

namespace {

using velmora_pdf::parse_page_range;
using velmora_pdf::PdfError;
using velmora_pdf::Standard;

TEST(PageRange, Selections) {
    struct Case {
        std::string_view text;
        std::vector<std::uint64_t> pages;
    };
    const Case cases[] = {
        {" ALL ", {0, 1, 2, 3, 4}}, {"", {0, 1, 2, 3, 4}},  {"3-", {2, 3, 4}},         {"-2", {0, 1}},
        {"-", {0, 1, 2, 3, 4}},     {"1,,3", {0, 2}},       {"1-3, 2-4", {0, 1, 2, 3}}, {"5, 1-3, 2", {4, 0, 1, 2}},
        {"+2", {1}},                {" 4 - 5 ", {3, 4}},
    };
    for (const Case& c : cases) {
        const auto got = parse_page_range(c.text, 5);
        ASSERT_TRUE(got) << c.text << ": " << got.error().text();
        EXPECT_EQ(*got, c.pages) << c.text;
    }
}

TEST(PageRange, Errors) {
    for (const std::string_view bad : {"2-1", "0", "x", "1-+", "-0", "99999999999999999999999", "1;2"}) {
        const auto got = parse_page_range(bad, 5);
        ASSERT_FALSE(got) << bad;
        EXPECT_EQ(got.error().text(), fmt::format("bad page range `{}`", bad));
    }
    const auto missing = parse_page_range("7", 5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "page 7 does not exist");
    EXPECT_EQ(parse_page_range("4-9", 5).error(), PdfError::no_such_page(6));
}

TEST(StandardNames, Parse) {
    struct Case {
        std::string_view text;
        std::optional<Standard> standard;
    };
    const Case cases[] = {
        {"PDF/X-4:2010", Standard::PdfX4}, {"x4", Standard::PdfX4},   {"PDF/X-4:2008", Standard::PdfX4},
        {"pdf-a-2b", Standard::PdfA2b},    {"A2B", Standard::PdfA2b}, {"", Standard::None},
        {"None", Standard::None},          {"pdfx3", std::nullopt},   {"a1b", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Standard::parse(c.text), c.standard) << c.text;
}

TEST(ErrorTexts, EveryKind) {
    EXPECT_EQ(PdfError::nothing_to_export().text(), "nothing to export (no pages selected)");
    EXPECT_EQ(PdfError::write("x").text(), "PDF writer error: x");
    const tovel_pdf::write::WriteError internal = tovel_pdf::write::WriteError::internal("boom");
    EXPECT_EQ(PdfError(internal).text(), "PDF writer error: PDF export failed internally: boom");
}

TEST(CommandOptions, FromParameters) {
    auto read = [](std::string_view json) {
        return velmora_pdf::command::options_from_params(*base::json::parse(json), 5);
    };
    EXPECT_EQ(read(R"({"pages": 2})")->pages, std::vector<std::uint64_t>{1});
    EXPECT_EQ(read(R"({"pages": [3, 1, 3]})")->pages, (std::vector<std::uint64_t>{2, 0, 2}));
    EXPECT_EQ(read(R"({"pages": "2-3"})")->pages, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_FALSE(read(R"({"pages": null})")->pages);
    const auto marks = read(R"({"marks": true, "bleed": true, "spreads": "yes"})");
    EXPECT_TRUE(marks->marks.crop && marks->marks.bleed && marks->marks.page_info);
    EXPECT_TRUE(marks->bleed);
    EXPECT_FALSE(marks->spreads) << "a key of the wrong type counts as absent";
    const auto custom = read(R"({"marks": {"crop": true, "offset": 3}})");
    EXPECT_TRUE(custom->marks.crop);
    EXPECT_FALSE(custom->marks.page_info);
    EXPECT_EQ(custom->marks.offset, 3.0);
    EXPECT_EQ(custom->marks.weight, 0.25);
    EXPECT_EQ(read(R"({"standard": "PDF/X-4"})")->standard, Standard::PdfX4);

    struct Bad {
        std::string_view json;
        std::string_view text;
    };
    const Bad bad[] = {
        {R"({"pages": 9})", "bad page 9"},
        {R"({"pages": 0})", "bad page 0"},
        {R"({"pages": [1, 2.5]})", "bad page 2.5"},
        {R"({"pages": true})", "bad `pages`: true"},
        {R"({"pages": "7"})", "page 7 does not exist"},
        {R"({"standard": "pdfx3"})", "unknown standard `pdfx3` (none, x4, a2b)"},
    };
    for (const Bad& b : bad) {
        const auto got = read(b.json);
        ASSERT_FALSE(got) << b.json;
        EXPECT_NE(got.error().text().find(b.text), std::string::npos) << got.error().text();
    }
}

}  // namespace
