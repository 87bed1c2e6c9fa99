/*
 * Checks the math parser through a compact text form of its trees, and the layout and SVG output
 * through measured widths, element lists and external tools. `describe` turns a tree into a
 * string, so the parser cases are plain pairs of source and expected text. The layout tests share
 * a fixture that lays out a source string and measures text with the same fonts, so positions can
 * be computed from real advances. The last test renders SVG files and skips itself when xmllint or
 * rsvg-convert is missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <fmt/format.h>

#include "base/testing/tools.hpp"
#include "engine/math/math.hpp"

namespace {

namespace math = velmora_engine::math;

std::string describe(const math::Node& node);

std::string describe_list(const std::vector<math::Node>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ' ';
        out += describe(items[i]);
    }
    return out + "]";
}

std::string describe(const math::Node& node) {
    // Indexed by the numeric value of MathClass, so the letters must follow the enum's order:
    // Letter, Number, Binary, Relation, Punct, Ordinary.
    constexpr const char* kClass = "LNBRPO";
    return std::visit(
        [](const auto& n) -> std::string {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, math::Sym>) {
                return n.text + ":" + kClass[static_cast<int>(n.cls)];
            } else if constexpr (std::is_same_v<N, math::Row>) {
                return describe_list(n.items);
            } else if constexpr (std::is_same_v<N, math::Frac>) {
                return "frac(" + describe(*n.num) + "," + describe(*n.den) + ")";
            } else if constexpr (std::is_same_v<N, math::Sqrt>) {
                return "sqrt" + (n.index ? "{" + describe(**n.index) + "}" : std::string()) + "(" +
                       describe(*n.body) + ")";
            } else if constexpr (std::is_same_v<N, math::Scripts>) {
                // The superscript is printed first whatever the source order, so `x_1^2` and
                // `x^2_1` must give the same string.
                return "scr(" + describe(*n.base) + (n.sup ? ",^" + describe(**n.sup) : "") +
                       (n.sub ? ",_" + describe(**n.sub) : "") + ")";
            } else if constexpr (std::is_same_v<N, math::Text>) {
                return "'" + n.text + "'";
            } else if constexpr (std::is_same_v<N, math::Space>) {
                return fmt::format("sp{:.3f}", n.em);
            } else if constexpr (std::is_same_v<N, math::BigOp>) {
                return "op" + n.op;
            } else {
                // Takes what the branches above leave over and needs `left`, `right` and `body`; a
                // new node type without these fails to compile here until it gets a branch.
                return "del(" + n.left + "|" + n.right + "|" + describe(*n.body) + ")";
            }
        },
        node.v);
}

TEST(MathParser, Table) {
    // Brackets mark a Row, so `\sum_{i=1}^n` shows the braced subscript as `[i:L =:R 1:N]` and the
    // bare superscript as `n:L`. Some sources are incomplete, such as `\frac` and `\left(\right`,
    // and pin down what stands in for the absent parts: empty rows and empty delimiters.
    const std::pair<std::string, std::string> cases[] = {
        {"", "[]"},
        {" \t\n\u00a0\u3000", "[]"},
        {"x_1^2", "[scr(x:L,^2:N,_1:N)]"},
        {"x^2_1", "[scr(x:L,^2:N,_1:N)]"},
        {"x^2^3", "[scr(x:L,^3:N)]"},
        {"^2", "[scr([],^2:N)]"},
        {"\\alpha\\beta", "[α:L β:L]"},
        {"\\alphabeta", "['\\alphabeta']"},
        {"\\alpha2", "[α:L 2:N]"},
        {"a-b", "[a:L −:B b:L]"},
        {"a*b", "[a:L ∗:B b:L]"},
        {"3.14x", "[3.14:N x:L]"},
        {"1.2.3", "[1.2.3:N]"},
        {"é'", "[é:L ′:O]"},
        {"a,b<c", "[a:L ,:P b:L <:R c:L]"},
        {"\\text{a {b} c}", "['a {b} c']"},
        {"\\text a", "['a']"},
        {"\\text{ab", "['ab']"},
        {"\\left( x \\right.", "[del((||[x:L])]"},
        {"\\left\\langle x \\right\\|", "[del(⟨|‖|[x:L])]"},
        {"\\sqrt[3]{x}", "[sqrt{[3:N]}([x:L])]"},
        {"\\sqrt[a[b]]{x}", "[sqrt{[a:L [:O b:L]}(]:O) [x:L]]"},
        {"\\sqrt{}", "[sqrt([])]"},
        {"\\frac", "[frac([],[])]"},
        {"\\frac12", "[frac(12:N,[])]"},
        {"\\foo", "['\\foo']"},
        {"a\\", "[a:L '\\']"},
        {"\\\\", "['\\\\']"},
        {"\\sin x", "['sin' x:L]"},
        {"\\sum_{i=1}^n", "[scr(op∑,^n:L,_[i:L =:R 1:N])]"},
        {"\\, \\! \\quad \\ ", "[sp0.167 sp-0.167 sp1.000 sp0.250]"},
        {"\\{\\}\\%", "[{:P }:P %:O]"},
        {"}", "[}:O]"},
        {"\\mathbf{x}", "['\\mathbf' [x:L]]"},
        // `\right` closes a body only as a whole command: the arrow stays an arrow.
        {"\\left[ a \\rightarrow b \\right]", "[del([|]|[a:L →:R b:L])]"},
        {"\\left( a \\to b \\right)", "[del((|)|[a:L →:R b:L])]"},
        {"\\left(\\right", "[del((||[])]"},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(describe(math::parse(source)), expected) << source;
    }
}

TEST(MathParser, DeepNestingIsFlattenedAtTheLimit) {
    // 300 braces are 45 more than can open: the top-level list uses one level and 255 groups the
    // rest. Further braces each give an empty row, so the innermost group sees 45 of those, then
    // x, then the first `}`, which closes it.
    const std::string source = std::string(300, '{') + "x" + std::string(300, '}');
    const math::Node tree = math::parse(source);
    // Walk down the single-child groups: 255 open groups, the last holding 45
    // empty groups and x.
    const math::Node* node = &tree;
    std::size_t opened = 0;
    while (true) {
        const auto& row = std::get<math::Row>(node->v);
        if (row.items.size() != 1 || !std::holds_alternative<math::Row>(row.items[0].v)) break;
        node = &row.items[0];
        ++opened;
    }
    // The top-level row holds the first group and the 45 surplus braces.
    const auto& top = std::get<math::Row>(tree.v).items;
    // 255 of the 300 closing braces match an open group; the 45 left over become symbols beside
    // the first group, hence 1 + 45.
    ASSERT_EQ(top.size(), 46u);
    for (std::size_t i = 1; i < top.size(); ++i) EXPECT_EQ(describe(top[i]), "}:O");
    node = &top[0];
    opened = 1;
    // `opened` starts at 1 because `node` is already the first group. The innermost group ends the
    // walk, as it has 46 items.
    while (std::get<math::Row>(node->v).items.size() == 1) {
        node = &std::get<math::Row>(node->v).items[0];
        ++opened;
    }
    EXPECT_EQ(opened, 255u);
    const auto& inner = std::get<math::Row>(node->v).items;
    ASSERT_EQ(inner.size(), 46u);
    for (std::size_t i = 0; i < 45; ++i) EXPECT_EQ(describe(inner[i]), "[]");
    EXPECT_EQ(describe(inner[45]), "x:L");
}

TEST(MathParser, HostileInputStaysBounded) {
    // Deep radicals, fractions and delimiters never exhaust the stack.
    std::string source;
    // Nothing is ever closed, so the nesting goes far past the depth limit, and each `\sqrt[` that
    // is parsed takes the whole rest of its input as the index.
    for (int i = 0; i < 2000; ++i) source += "\\left(\\frac{\\sqrt[";
    const math::Node tree = math::parse(source);
    // Copying and describing recurse over the tree too, so the parser's limit bounds them as well.
    const math::Node copy = tree;  // deep copy
    EXPECT_EQ(describe(copy), describe(tree));
    (void)math::to_svg(source, 12);
}

// --- layout and SVG ---------------------------------------------------------

class MathLayout : public ::testing::Test {
protected:
    // Loaded on first use and then shared by the tests of this fixture, since the static lives as
    // long as the process.
    static const math::Fonts& fonts() {
        static const math::Fonts loaded = math::default_fonts();
        return loaded;
    }
    // Measures one run of text. In the tests below, face 1 serves letters and face 0 digits,
    // operators and words such as `sin`.
    static double advance(std::string_view text, std::uint8_t face, double size) {
        return math::text_box(fonts(), text, face, size).width;
    }
    static math::MBox box(std::string_view source, double size = 12) {
        return math::zavedu(fonts(), math::parse(source), size);
    }
    // Returns copies, so a temporary box may be passed. The order of the box's elements is kept,
    // which the tests rely on when they index the result.
    template <class E>
    static std::vector<E> elems(const math::MBox& b) {
        std::vector<E> out;
        for (const auto& e : b.elems) {
            if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
        }
        return out;
    }
};

TEST_F(MathLayout, EmptyExpressionIsMarginsOnly) {
    const math::MathSvg svg = math::to_svg(fonts(), "", 12);
    // With nothing to draw, both dimensions come to 0.2 × 12 = 2.4.
    EXPECT_DOUBLE_EQ(svg.width, 2.4);
    EXPECT_DOUBLE_EQ(svg.height, 2.4);
    EXPECT_EQ(svg.svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2.40pt\" height=\"2.40pt\" viewBox=\"0 0 2.400 2.400\"></svg>");
}

TEST_F(MathLayout, FacesAndFallback) {
    const std::string x = math::to_svg(fonts(), "x", 12).svg;
    EXPECT_NE(x.find("font-family=\"'Source Serif 4'\" font-size=\"12.000\" font-style=\"italic\">x</text>"),
              std::string::npos)
        << x;
    const std::string upright = math::to_svg(fonts(), "1+", 12).svg;
    EXPECT_EQ(upright.find("italic"), std::string::npos);
    // A character the serif faces lack is drawn by the sans face, never italic.
    const char32_t missing = U'\u2B1F';  // a pentagon the serif faces lack
    // Glyph 0 is a font's missing glyph. If a serif face gains this character, the test stops
    // here, because the fallback would no longer be exercised.
    ASSERT_EQ(fonts().faces[0]->glyph_for(missing), 0u);
    ASSERT_EQ(fonts().faces[1]->glyph_for(missing), 0u);
    const std::string sans = math::to_svg(fonts(), "\\text{\u2B1F}", 12).svg;
    EXPECT_NE(sans.find("'Source Sans 3'"), std::string::npos) << sans;
}

TEST_F(MathLayout, RowSpacing) {
    const double s = 12;
    const double a = advance("a", 1, s);
    const double b = advance("b", 1, s);
    const double plus = advance("+", 0, s);
    const double minus = advance("−", 0, s);
    const double eq = advance("=", 0, s);
    // A binary operator adds 4/18 of the size twice: 2 × 4/18 × 12 ≈ 5.33.
    EXPECT_NEAR(box("a+b").width, a + plus + b + 2 * 4.0 / 18 * s, 1e-9);
    // A leading minus has no left operand and gets no space.
    EXPECT_NEAR(box("-a").width, minus + a, 1e-9);
    // After a relation the minus is a sign too, so the two gaps of 5/18 for `=` are the only
    // space: 2 × 5/18 × 12 ≈ 6.67.
    EXPECT_NEAR(box("a=-b").width, a + eq + minus + b + 2 * 5.0 / 18 * s, 1e-9);
    EXPECT_NEAR(box("\\sin x").width, advance("sin", 0, s) + advance("x", 1, s), 1e-9);
    // A comma adds 3/18 × 12 = 2 in total, not a gap on both sides.
    EXPECT_NEAR(box("a,b").width, a + advance(",", 0, s) + b + 3.0 / 18 * s, 1e-9);
}

TEST_F(MathLayout, FractionRadicalScriptsAndDelimiters) {
    const double s = 12;
    const auto frac = box("\\frac{1}{2}", s);
    const auto rules = elems<math::Rule>(frac);
    ASSERT_EQ(rules.size(), 1u);
    // Both parts are set at 0.85 of the size, here 10.2, and the rule is 0.2 × 12 = 2.4 longer
    // than the wider one.
    EXPECT_NEAR(rules[0].width, std::max(advance("1", 0, 0.85 * s), advance("2", 0, 0.85 * s)) + 0.2 * s, 1e-9);

    const auto root = box("\\sqrt{x}", s);
    const auto lines = elems<math::Polyline>(root);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), 5u);
    const auto indexed = elems<math::Glyphs>(box("\\sqrt[3]{x}", s));
    // The body comes first and the index second, at 0.55 × 12 = 6.6.
    ASSERT_EQ(indexed.size(), 2u);
    EXPECT_DOUBLE_EQ(indexed[1].size, 0.55 * s);

    // Limits are centred on the large operator.
    const auto sum = box("\\sum_{i}^{n}", s);
    const auto runs = elems<math::Glyphs>(sum);
    ASSERT_EQ(runs.size(), 3u);
    // Each run's centre, its start plus half its width, must match the middle of the box. The
    // width is measured with the run's own font and size.
    for (const auto& run : runs) {
        const double w = advance(run.text, run.font, run.size);
        EXPECT_NEAR(run.x + w / 2, sum.width / 2, 1e-9) << run.text;
    }
    // Both scripts of x_i^2 start at the same x, right of the base.
    const auto scripted = elems<math::Glyphs>(box("x_i^2", s));
    ASSERT_EQ(scripted.size(), 3u);
    EXPECT_DOUBLE_EQ(scripted[1].x, scripted[2].x);
    EXPECT_NEAR(scripted[1].x, advance("x", 1, s) + 0.05 * s, 1e-9);

    // Delimiters at the larger of the size and the content.
    const auto fenced = elems<math::Glyphs>(box("\\left( \\frac{a}{b} \\right)", s));
    const auto inner = box("\\frac{a}{b}", s);
    // The left delimiter is the first run; its size follows the content's height plus depth once
    // that exceeds the font size.
    EXPECT_DOUBLE_EQ(fenced.front().size, std::max(s, inner.height + inner.depth));
    EXPECT_DOUBLE_EQ(elems<math::Glyphs>(box("\\left( x \\right)", s)).front().size, s);

    const auto empty = box("\\left.\\right.", s);
    // Two absent delimiters around an empty body leave a width of 0.1 × 12 = 1.2.
    EXPECT_NEAR(empty.width, 0.1 * s, 1e-12);
    EXPECT_EQ(empty.height, 0.0);
    EXPECT_EQ(empty.depth, 0.0);
    // Three `\!` add up to 3 × −1/6 × 12 = −6, yet the box width does not fall below zero.
    EXPECT_EQ(box("\\!\\!\\!", s).width, 0.0);
}

TEST_F(MathLayout, TextIsEscapedAndNumbersStayPlain) {
    const std::string svg = math::to_svg(fonts(), "\\text{a<b&c>}", 12).svg;
    // Each search includes the surrounding tag ends, so the escaped character has to be the whole
    // content of a text element.
    EXPECT_NE(svg.find(">&lt;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">&amp;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">&gt;</text>"), std::string::npos);
    // No exponent, no negative zero, nothing not finite.
    const std::string big = math::to_svg(fonts(), "\\frac{\\sum x}{y} \\! \\sqrt[3]{z}", 1000).svg;
    EXPECT_EQ(big.find("e+"), std::string::npos);
    EXPECT_EQ(big.find("-0.000"), std::string::npos);
    EXPECT_EQ(big.find("inf"), std::string::npos);
    EXPECT_EQ(big.find("nan"), std::string::npos);
}

TEST_F(MathLayout, EverySvgIsWellFormedAndDraws) {
    if (!base::testing::have_tool("xmllint") || !base::testing::have_tool("rsvg-convert")) {
        GTEST_SKIP() << "xmllint or rsvg-convert missing";
    }
    // The flag says whether the source should leave visible marks; cases with false are checked
    // for well-formed XML and no further.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"x", true},
        {"1+\\text{\u2B1F}", true},
        {"a+b=-c", true},
        {"\\sin x", true},
        {"\\frac{1}{2}", true},
        {"\\sqrt{x}", true},
        {"\\sqrt[3]{x}", true},
        {"\\sum_{i=1}^{n} x_i^2", true},
        {"\\left( \\frac{a}{b} \\right)", true},
        {"\\left.\\right.", false},
        {"\\!\\!\\!", false},
        {"\\text{a<b}", true},
    };
    // The process id keeps simultaneous runs out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("velmora_math_{}", ::getpid());
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const auto& [source, draws] : cases) {
        const auto path = dir / fmt::format("m{}.svg", n++);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // xmllint opens it.
        std::ofstream(path) << math::to_svg(fonts(), source, 24).svg;
        // The `&&` prints ok only if xmllint succeeds, and an absent result counts as an empty
        // string, so both kinds of failure end in a failed check.
        EXPECT_TRUE(base::testing::run_tool(fmt::format("xmllint --noout '{}' 2>&1 && echo ok", path.string()))
                        .value_or("")
                        .ends_with("ok\n"))
            << source;
        if (!draws) continue;
        const auto png = path.string() + ".png";
        ASSERT_TRUE(base::testing::run_tool(fmt::format("rsvg-convert -o '{}' '{}' && echo ok", png, path.string())));
        // Fully transparent everywhere means nothing was drawn.
        const auto opaque =
            base::testing::run_tool(fmt::format("convert '{}' -alpha extract -format '%[max]' info:", png));
        ASSERT_TRUE(opaque) << source;
        // The command prints the highest alpha value as text, so a blank image gives exactly `0`.
        EXPECT_NE(*opaque, "0") << source;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
