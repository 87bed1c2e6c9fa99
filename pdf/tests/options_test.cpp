/*
 * Holds the reading of export options against tables of inputs, from page ranges and standard
 * names to the JSON parameters of `file.exportPdf`, without writing a PDF. Pages are named from 1
 * in the input and come back as indices from 0, on a document of five pages. Refusals are checked
 * by their message text, since that is what a caller gets to see.
 */
#include <gtest/gtest.h>

#include "base/json/parse.hpp"
#include "pdf/command.hpp"
#include "pdf/pdf.hpp"

namespace {

using velmora_pdf::parse_page_range;
using velmora_pdf::PdfError;
using velmora_pdf::Standard;

// Pages keep the order they are named in and repeats are dropped: "5, 1-3, 2" gives 4, 0, 1, 2, as
// page 2 is already there. A missing end of a range means the first or last page, so "-2" is pages
// 1 to 2 and not a negative number. Empty parts, spaces, a plus sign and the case of "all" do no
// harm.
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
    // A backward range, page 0, a letter, a sign without digits, a number too large to hold and a
    // wrong separator all give one error, which quotes the whole input.
    for (const std::string_view bad : {"2-1", "0", "x", "1-+", "-0", "99999999999999999999999", "1;2"}) {
        const auto got = parse_page_range(bad, 5);
        ASSERT_FALSE(got) << bad;
        EXPECT_EQ(got.error().text(), fmt::format("bad page range `{}`", bad));
    }
    const auto missing = parse_page_range("7", 5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "page 7 does not exist");
    // The range is well formed but runs past the end. The error names the first page that is
    // missing, 6, and not the range's end, 9.
    EXPECT_EQ(parse_page_range("4-9", 5).error(), PdfError::no_such_page(6));
}

// Case and punctuation do not matter, and either year may follow X-4. An empty name is the valid
// choice of no standard, while an unknown name gives no value, so callers can tell the two apart.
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
    // Both prefixes appear: the inner error brings "PDF export failed internally", and turning it
    // into a PdfError puts "PDF writer error" in front.
    EXPECT_EQ(PdfError(internal).text(), "PDF writer error: PDF export failed internally: boom");
}

// Every way of naming pages, on a five-page document.
TEST(CommandOptions, PageSelections) {
    // An empty `error` means the input is accepted, and only then is `pages` compared.
    struct Case {
        std::string_view json;
        std::optional<std::vector<std::uint64_t>> pages;  // none: every page
        std::string_view error = {};
    };
    // A string drops repeated pages and an array keeps them: "3,1,3" gives 2, 0 but [3, 1, 3]
    // gives 2, 0, 2. An empty array selects no page, while an empty string selects them all. A
    // number must be written as an integer, so 2.0 is refused.
    const Case cases[] = {
        {R"({"pages": "2-"})", std::vector<std::uint64_t>{1, 2, 3, 4}},
        {R"({"pages": "-2"})", std::vector<std::uint64_t>{0, 1}},
        {R"({"pages": "3,1,3"})", std::vector<std::uint64_t>{2, 0}},
        {R"({"pages": [3, 1, 3]})", std::vector<std::uint64_t>{2, 0, 2}},
        {R"({"pages": 2})", std::vector<std::uint64_t>{1}},
        {R"({"pages": []})", std::vector<std::uint64_t>{}},
        {R"({"pages": "ALL"})", std::vector<std::uint64_t>{0, 1, 2, 3, 4}},
        {R"({"pages": ""})", std::vector<std::uint64_t>{0, 1, 2, 3, 4}},
        {R"({"pages": null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([1, 2])", std::nullopt},
        {R"({"pages": "0"})", std::nullopt, "bad page range `0`"},
        {R"({"pages": "4-2"})", std::nullopt, "bad page range `4-2`"},
        {R"({"pages": "2-9"})", std::nullopt, "page 6 does not exist"},
        {R"({"pages": 0})", std::nullopt, "bad page 0"},
        {R"({"pages": 2.0})", std::nullopt, "bad page 2.0"},
        {R"({"pages": 9})", std::nullopt, "bad page 9"},
        {R"({"pages": -1})", std::nullopt, "bad page -1"},
        {R"({"pages": true})", std::nullopt, "bad `pages`: true"},
        {R"({"pages": {"a": 1}})", std::nullopt, R"(bad `pages`: {"a":1})"},
        {R"({"pages": ["1"]})", std::nullopt, R"(bad page "1")"},
        {R"({"pages": [1, 2.5]})", std::nullopt, "bad page 2.5"},
    };
    for (const Case& c : cases) {
        const auto got = velmora_pdf::command::pages_param("file.exportPdf", *base::json::parse(c.json), 5);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.json << ": " << got.error().text();
            EXPECT_EQ(*got, c.pages) << c.json;
        } else {
            ASSERT_FALSE(got) << c.json;
            // The command's name in the message is the one passed to pages_param.
            EXPECT_EQ(got.error().text(), fmt::format("invalid parameters for `file.exportPdf`: {}", c.error)) << c.json;
        }
    }
}

TEST(CommandOptions, FirstPageReference) {
    // Finds the object number of the first reference in a /Kids array. It takes bytes, not text,
    // as a PDF may hold bytes that are not valid UTF-8.
    auto ref = [](std::string_view text) {
        return velmora_pdf::command::first_page_ref(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    EXPECT_EQ(ref("<</Type/Pages/Kids[12 0 R 14 0 R]>>"), 12U);
    EXPECT_EQ(ref("/Kids[ \n+7 0 R]"), 7U);
    // The bracket must follow the key directly; white space is accepted only inside it.
    EXPECT_EQ(ref("/Kids [12 0 R]"), std::nullopt);
    EXPECT_EQ(ref("/Kids[]"), std::nullopt);
    // Twenty nines do not fit in 64 bits, and the answer is no reference rather than a wrapped
    // number.
    EXPECT_EQ(ref("/Kids[99999999999999999999 0 R]"), std::nullopt);
    EXPECT_EQ(ref("\xff\xfe/Kids[3"), 3U);
}

TEST(CommandOptions, FlattenResolutions) {
    // Three outcomes: a resolution, success without one, which means no flattening, and a refusal
    // when `ok` is false.
    struct Case {
        std::string_view json;
        std::optional<double> ppi;
        bool ok = true;
    };
    // The limits 36 and 1200 are both allowed, and 35.9 is refused rather than rounded up. `true`
    // means the same as "high", 300 ppi. The names must be in lower case.
    const Case cases[] = {
        {R"({"flatten": 36})", 36.0},      {R"({"flatten": 1200})", 1200.0}, {R"({"flatten": "high"})", 300.0},
        {R"({"flatten": "medium"})", 150.0}, {R"({"flatten": "low"})", 72.0}, {R"({"flatten": true})", 300.0},
        {R"({"flatten": false})", std::nullopt}, {R"({"flatten": null})", std::nullopt}, {R"({})", std::nullopt},
        {R"({"flatten": 35.9})", std::nullopt, false}, {R"({"flatten": 1201})", std::nullopt, false},
        {R"({"flatten": "ultra"})", std::nullopt, false}, {R"({"flatten": "High"})", std::nullopt, false},
        {R"({"flatten": []})", std::nullopt, false},   {R"({"flatten": {}})", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto got = velmora_pdf::command::flatten_from_params(*base::json::parse(c.json));
        ASSERT_EQ(got.has_value(), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(*got, c.ppi) << c.json;
        } else {
            EXPECT_EQ(got.error().text(),
                      "invalid parameters for `file.exportPdf`: `flatten`: high|medium|low or 36\u20131200 ppi");
        }
    }
}

TEST(CommandOptions, FromParameters) {
    auto read = [](std::string_view json) {
        return velmora_pdf::command::options_from_params(*base::json::parse(json), 5);
    };
    EXPECT_EQ(read(R"({"pages": "2-3"})")->pages, (std::vector<std::uint64_t>{1, 2}));
    const auto marks = read(R"({"marks": true, "bleed": true, "spreads": "yes"})");
    // `true` switches on all the marks checked here, whereas an object, as in the next case,
    // switches on just those it names.
    EXPECT_TRUE(marks->marks.crop && marks->marks.bleed && marks->marks.page_info);
    EXPECT_TRUE(marks->bleed);
    EXPECT_FALSE(marks->spreads) << "a key of the wrong type counts as absent";
    const auto custom = read(R"({"marks": {"crop": true, "offset": 3}})");
    EXPECT_TRUE(custom->marks.crop);
    EXPECT_FALSE(custom->marks.page_info);
    EXPECT_EQ(custom->marks.offset, 3.0);
    // A key left out of the object keeps its default, here a weight of 0.25.
    EXPECT_EQ(custom->marks.weight, 0.25);
    EXPECT_EQ(read(R"({"standard": "PDF/X-4"})")->standard, Standard::PdfX4);

    struct Bad {
        std::string_view json;
        std::string_view text;
    };
    // Unlike `spreads` above, a `standard` of the wrong type is an error and does not count as
    // absent. Errors in `pages` come through with the same wording as from pages_param.
    const Bad bad[] = {
        {R"({"pages": 9})", "bad page 9"},
        {R"({"pages": 0})", "bad page 0"},
        {R"({"pages": [1, 2.5]})", "bad page 2.5"},
        {R"({"pages": true})", "bad `pages`: true"},
        {R"({"pages": "7"})", "page 7 does not exist"},
        {R"({"standard": "pdfx3"})", "unknown standard `pdfx3` (none, x4, a2b)"},
        {R"({"standard": 4})", "`standard` is a name: none, x4 or a2b"},
        {R"({"standard": true})", "`standard` is a name: none, x4 or a2b"},
    };
    for (const Bad& b : bad) {
        const auto got = read(b.json);
        ASSERT_FALSE(got) << b.json;
        // Looks for the text within the message, as the command's prefix stands before it.
        EXPECT_NE(got.error().text().find(b.text), std::string::npos) << got.error().text();
    }
}

}  // namespace
