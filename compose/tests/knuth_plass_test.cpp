/*
 * Tests the line breaker against expected lines, against demerits worked out by hand for small
 * item lists, and against two searches written here. For the last, random_paragraph() makes
 * glyphs, items() turns them into boxes, glue and penalties, and both searches judge a line
 * through measure(), fitness_of() and line_demerits(). plain_minimum() prunes nothing and so gives
 * a lower bound, while pruned_minimum() drops paths by the breaker's rules and has to reach the
 * same total as total_fit::pass(). A change to the costs or the pruning of the breaker therefore
 * has to be made in these helpers too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "compose/breaker.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose::breaker {
namespace {

using testing::constant_width;
using testing::line_texts;
using testing::make_glyphs;

Spacing justified() {
    Spacing spacing;
    spacing.justify = true;
    return spacing;
}

TEST(KnuthPlass, OneLineEndsBeforeTrailingSpaces) {
    const auto glyphs = make_glyphs("ab cd  ");
    const auto lines = knuth_plass(glyphs, {}, justified(), constant_width(100));
    // The text ends at glyph 5 while next is 7, so the two trailing spaces are passed over. An
    // empty paragraph still gives one line, from 0 to 0.
    EXPECT_EQ(lines, std::vector<Break>({{0, 5, 7, false, true}}));
    EXPECT_EQ(knuth_plass({}, {}, justified(), constant_width(100)), std::vector<Break>({{0, 0, 0, false, true}}));
}

// The breaker keeps its working lists from one paragraph to the next; a line-width
// callback that breaks another paragraph meanwhile must leave the outer one intact.
TEST(KnuthPlass, WidthCallbackBreakingAnotherParagraph) {
    const auto outer = make_glyphs("the quick brown fox jumps over the lazy dog and runs far away again");
    const auto inner = make_glyphs("a much shorter paragraph of its own that also needs lines");
    const auto expected_outer = knuth_plass(outer, {}, justified(), constant_width(60));
    const auto expected_inner = knuth_plass(inner, {}, justified(), constant_width(45));
    std::size_t nested = 0;
    const LineWidth width = [&](std::size_t) {
        EXPECT_EQ(knuth_plass(inner, {}, justified(), constant_width(45)), expected_inner);
        ++nested;
        return 60.0;
    };
    EXPECT_EQ(knuth_plass(outer, {}, justified(), width), expected_outer);
    // Shows that the callback really ran; otherwise the comparison above would prove nothing about
    // nesting.
    EXPECT_GT(nested, 0u);
    EXPECT_EQ(knuth_plass(outer, {}, justified(), constant_width(60)), expected_outer);
}

// The breaker works in lists its thread keeps from the last paragraph:
// paragraphs broken one after another, longer and shorter, with and without
// a hanging first glyph, break as each does on a thread that broke nothing before.
TEST(KnuthPlass, ParagraphsBrokenOneAfterAnotherBreakAsAlone) {
    const std::string words = "the quick brown fox jumps over the lazy dog and runs far away again ";
    struct Case {
        std::string text;
        bool hanging;
        double width;
    };
    std::vector<Case> cases;
    for (std::size_t k = 0; k < 24; ++k) {
        // The lead repeats every 3 cases and hanging every 2, so each of the six pairs occurs four
        // times in 24. The number of pieces jumps, being 1, 8 and 6 for the first three cases, so
        // long and short paragraphs alternate.
        const std::string lead = k % 3 == 0 ? "\"" : k % 3 == 1 ? "(" : "";
        std::string text = lead;
        for (std::size_t r = 0; r < 1 + (k * 7) % 9; ++r) text += words.substr((k + r) % 11);
        cases.push_back({text, k % 2 == 0, 40.0 + static_cast<double>((k * 13) % 37)});
    }
    const auto broken = [](const Case& c) {
        Spacing spacing = justified();
        spacing.hanging = c.hanging;
        return knuth_plass(make_glyphs(c.text), {}, spacing, constant_width(c.width));
    };
    for (const Case& c : cases) {
        std::vector<Break> alone;
        // A new thread has no lists from earlier paragraphs, and joining it at once makes `alone`
        // complete before it is read. The call below then runs on the test's own thread, with
        // whatever the previous cases left there.
        std::thread([&] { alone = broken(c); }).join();
        EXPECT_EQ(broken(c), alone) << c.text << " at " << c.width;
    }
}

TEST(KnuthPlass, LineSeparators) {
    for (const bool justify : {true, false}) {
        Spacing spacing;
        spacing.justify = justify;
        // The line after a separator starts at the next glyph; one at the end leaves an empty last line.
        const auto middle = make_glyphs("ab\u2028cd");
        // The separator is glyph 2 and belongs to the line it ends, so end and next are both 3.
        EXPECT_EQ(knuth_plass(middle, {}, spacing, constant_width(100)),
                  std::vector<Break>({{0, 3, 3, false, true}, {3, 5, 5, false, true}}));
        const auto last = make_glyphs("ab cd\u2028");
        EXPECT_EQ(knuth_plass(last, {}, spacing, constant_width(100)),
                  std::vector<Break>({{0, 6, 6, false, true}, {6, 6, 6, false, true}}));
        // A column break at the end leaves no empty line.
        const auto column = make_glyphs("ab cd\ue002");
        EXPECT_EQ(knuth_plass(column, {}, spacing, constant_width(100)).size(), 1u);
    }
}

TEST(KnuthPlass, OverlongWordsGetEmergencyBreaks) {
    const std::string text = "abcdefghij";  // 60 points of letters
    const auto glyphs = make_glyphs(text);
    const auto lines = knuth_plass(glyphs, {}, justified(), constant_width(25));
    ASSERT_GE(lines.size(), 3u);
    // A cut between letters shows a hyphen, which the line has room for.
    const double hyphen = HyphenWidths().of(glyphs.front());
    ASSERT_GT(hyphen, 0.0);
    for (const Break& line : lines) {
        const bool last = line.next == glyphs.size();
        // A letter is 6 points wide, so four letters take 24 of the 25 points. A cut line may hold
        // that many only if its hyphen fits in the last point; the final line needs no such room.
        EXPECT_LE((line.end - line.start) * 6.0 + (last ? 0.0 : hyphen), 25.0);
        EXPECT_EQ(line.hyphen, !last);
    }
    EXPECT_EQ(lines.back().next, glyphs.size());

    // Every glyph of an overlong word but its last may be cut after; the words that fit are left whole.
    const auto mixed = make_glyphs("ab abcdefghij cd");
    std::vector<bool> cuts(mixed.size(), false);
    // Glyphs 3 to 12 are the long word, whose 60 points exceed 25. Glyph 12 is its last letter and
    // stays unmarked, as a cut there would not divide the word.
    for (std::size_t g = 3; g < 12; ++g) cuts[g] = true;
    EXPECT_EQ(total_fit::emergency_breaks(mixed, items(mixed, {}, {}, justified()), constant_width(25)), cuts);

    // Glyphs that may not be broken after: one overfull line, found only by the third pass.
    auto unbreakable = glyphs;
    for (auto& glyph : unbreakable) {
        glyph.no_break = true;
    }
    EXPECT_EQ(knuth_plass(unbreakable, {}, justified(), constant_width(25)),
              std::vector<Break>({{0, 10, 10, false, true}}));
    const ItemList list = items(unbreakable, {}, {}, justified());
    EXPECT_TRUE(std::ranges::none_of(total_fit::emergency_breaks(unbreakable, list, constant_width(25)),
                                     [](bool mark) { return mark; }));
    // 60 points without a break cannot be set on 25, so the finite tolerances give no path at all.
    // The last one does, and demerits of 1e8 or more show that the line was set overfull.
    EXPECT_FALSE(total_fit::pass(list, justified(), constant_width(25), 2.5).has_value());
    EXPECT_FALSE(total_fit::pass(list, justified(), constant_width(25), 12.0).has_value());
    const auto last = total_fit::pass(list, justified(), constant_width(25), total_fit::kTolerances[2]);
    ASSERT_TRUE(last.has_value());
    EXPECT_GE(last->demerits, 1e8);
}

TEST(KnuthPlass, HyphensAddedOnlyWhereNoneIsShown) {
    const testing::GlyphStyle style{.face = testing::hyphen_face(250)};
    // The marks may be shorter than the text: the second case has two entries for seven glyphs,
    // and what lies past the end counts as unmarked.
    const std::vector<std::pair<std::string, std::vector<bool>>> cases = {
        {"co-opera", {}},
        {"coopera", {false, true}},
        {"co\u00adopera", {}},
    };
    // A hyphen typed in the text serves as it is, while a marked break and a soft hyphen get a
    // visible one added.
    const std::vector<std::string> expected[] = {{"co-", "opera"}, {"co-", "opera"}, {"co\u00ad-", "opera"}};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& [text, hyphenate] = cases[k];
        const auto glyphs = make_glyphs(text, style);
        const auto lines = knuth_plass(glyphs, hyphenate, justified(), constant_width(31));
        EXPECT_EQ(line_texts(text, glyphs, lines), expected[k]) << text;
    }
}

TEST(KnuthPlass, HyphenLimit) {
    // Words of six letters that may be hyphenated in the middle.
    std::string text;
    std::vector<bool> hyphenate;
    for (int w = 0; w < 24; ++w) {
        text += w == 0 ? "" : " ";
        // This entry stands for the space before the word. The first word has no space, so its
        // surplus entry is erased after the loop; left in, it would move the marks one glyph on,
        // from after "c" to after "d".
        hyphenate.push_back(false);
        text += "abcdef";
        hyphenate.insert(hyphenate.end(), {false, false, true, false, false, false});
    }
    hyphenate.erase(hyphenate.begin());
    const auto glyphs = make_glyphs(text);
    auto longest_run = [](const std::vector<Break>& lines) {
        std::size_t run = 0;
        std::size_t longest = 0;
        for (const Break& line : lines) {
            run = line.hyphen ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    std::size_t widths_with_long_runs = 0;
    for (double width = 40; width <= 120; width += 1) {
        Spacing unlimited = justified();
        // A limit of 0 means no limit, and without a penalty hyphens are cheap enough for long
        // runs to turn up. The limited spacing is a copy that differs in the limit alone, so
        // shorter runs are the limit's doing.
        unlimited.hyph_limit = 0;
        unlimited.hyphen_penalty = 0;
        Spacing limited = unlimited;
        limited.hyph_limit = 2;
        if (longest_run(knuth_plass(glyphs, hyphenate, unlimited, constant_width(width))) >= 3) {
            ++widths_with_long_runs;
        }
        EXPECT_LE(longest_run(knuth_plass(glyphs, hyphenate, limited, constant_width(width))), 2u) << width;
    }
    // Some width must give a run of three without the limit, or the limit would never have been
    // put to the test.
    EXPECT_GT(widths_with_long_runs, 0u);
}

TEST(KnuthPlass, FitnessJumpCosts3000) {
    // Line one is loose (r = 1), line two tight (r = −2/3) on a measure of 10.
    auto box = [](double width, double shrink) {
        Item item;
        item.width = width;
        item.shrink[kGlyphSource] = shrink;
        return item;
    };
    auto glue = [](double width, double stretch) {
        Item item;
        item.kind = ItemKind::Glue;
        item.width = width;
        item.stretch[kWordSource] = stretch;
        return item;
    };
    Item end;
    end.kind = ItemKind::Penalty;
    end.penalty = kForceBreak;
    ItemList list;
    // The breaks are items 3 and 6. Line one is 6 + 1 + 1 = 8 wide with stretch 2, so r = 2/2 = 1.
    // Line two is 10.5 wide with shrink 0.75, so r = −0.5/0.75 = −2/3.
    list.items = {box(6, 0), glue(1, 2), box(1, 0), glue(1, 0), box(10.5, 0.75), glue(0, 10000), end};
    list.glyph_index = {0, 1, 2, 3, 4, 5, 5};
    const auto result = total_fit::pass(list, justified(), constant_width(10), 2.5);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->breaks, std::vector<std::size_t>({3, 6}));
    const double tight = 10 + 100 * std::pow(0.5 / 0.75, 3);
    // Line one costs 110² = 12100 and line two about 39.63² = 1570.5. The step from fitness class
    // 2 to class 0 adds 3000, which makes about 16670.5.
    EXPECT_NEAR(result->demerits, 110.0 * 110.0 + tight * tight + 3000, 1e-6);

    // With shrink 4, r is −0.5/4 = −0.125, which is class 1 and only one step from class 2.
    list.items[4].shrink[kGlyphSource] = 4;  // line two decent: no jump
    const double decent = 10 + 100 * std::pow(0.5 / 4, 3);
    EXPECT_NEAR(total_fit::pass(list, justified(), constant_width(10), 2.5)->demerits, 110.0 * 110.0 + decent * decent,
                1e-6);
}

TEST(KnuthPlass, GlueBreaksOnlyAfterABox) {
    // Breaking at either later glue would leave "4 + stretch 2" on the first line, a
    // good fit; but glue after glue or after a penalty is no break, and the only
    // break there is the first glue, with no stretch before it.
    auto box = [](double width) {
        Item item;
        item.width = width;
        return item;
    };
    auto glue = [](double stretch) {
        Item item;
        item.kind = ItemKind::Glue;
        item.stretch[kWordSource] = stretch;
        return item;
    };
    auto penalty = [](double value) {
        Item item;
        item.kind = ItemKind::Penalty;
        item.penalty = value;
        return item;
    };
    ItemList list;
    list.items = {box(4), glue(2), glue(0), penalty(kForbidBreak), glue(0), box(5), glue(10000), penalty(kForceBreak)};
    list.glyph_index = {0, 1, 1, 1, 1, 1, 2, 2};
    // Up to the first glue the line is 4 wide on a measure of 5 with nothing to stretch, so its
    // ratio is far above 2.5; unbroken, the 9 points do not fit. The last tolerance accepts that
    // first line, and the box of 5 then fills the second exactly.
    EXPECT_FALSE(total_fit::pass(list, justified(), constant_width(5), 2.5).has_value());
    const auto last = total_fit::pass(list, justified(), constant_width(5), total_fit::kTolerances[2]);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->breaks, std::vector<std::size_t>({1, 7}));
}

// The random paragraphs: their totals against two independent searches.
struct RandomParagraph {
    std::vector<shape::Glyph> glyphs;
    std::vector<bool> hyphenate;
    Spacing spacing;
    std::vector<double> widths;  // per line, the last one repeated

    // The widths must not be empty, or size() - 1 would wrap round; random_paragraph gives one to
    // three.
    double width_of(std::size_t line) const { return widths[std::min(line, widths.size() - 1)]; }
};

// Every length a multiple of a quarter point, so that every sum is exact.
RandomParagraph random_paragraph(std::mt19937& rng, shape::FaceRef face, int least_words = 1, int most_words = 7) {
    // Both bounds are included. The order of the draws decides which paragraphs a seed gives, so
    // an added or moved pick changes those that follow, and with them the counts that the random
    // tests require at their end.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RandomParagraph p;
    p.spacing.justify = pick(0, 2) != 0;
    p.spacing.hyph_limit = static_cast<std::uint32_t>(pick(0, 3));
    p.spacing.hyphen_penalty = pick(0, 1) == 0 ? 275.0 : 50.0;
    p.spacing.word_space = {0.75, 1.0, 1.5};
    p.spacing.letter_space = {pick(0, 1) ? -0.25 : 0.0, 0.0, pick(0, 1) ? 0.25 : 0.0};
    p.spacing.glyph_scale = {pick(0, 1) ? 0.75 : 1.0, 1.0, pick(0, 1) ? 1.25 : 1.0};
    const int words = pick(least_words, most_words);
    for (int w = 0; w < words; ++w) {
        if (w > 0) {
            const int gap = pick(0, 19);
            char32_t between = gap == 0 ? U'\u2028' : gap == 1 ? U'/' : gap == 2 ? U'-' : U' ';
            shape::Glyph glyph;
            glyph.ch = between;
            glyph.advance = between == U'\u2028' ? 0.0 : pick(4, 8) * 0.5;
            glyph.space_width = 4.0;
            glyph.size = 12;
            glyph.face = face;
            glyph.x_scale = 0.25;
            p.glyphs.push_back(glyph);
            p.hyphenate.push_back(false);
        }
        const int letters = pick(1, 6);
        for (int l = 0; l < letters; ++l) {
            shape::Glyph glyph;
            glyph.ch = U'a' + static_cast<char32_t>(pick(0, 25));
            glyph.advance = pick(8, 16) * 0.5;
            glyph.space_width = 4.0;
            glyph.size = 12;
            glyph.face = face;
            glyph.x_scale = 0.25;
            p.glyphs.push_back(glyph);
            // The last letter of a word gets no mark, since a hyphen there would divide nothing;
            // each earlier one gets it with a chance of one in four.
            p.hyphenate.push_back(l + 1 < letters && pick(0, 3) == 0);
        }
    }
    const int lines = pick(1, 3);
    for (int k = 0; k < lines; ++k) {
        p.widths.push_back(pick(40, 160) * 0.5);
    }
    return p;
}

// A penalty may be broken at when it is below 10000, glue only directly after a box. The test v >
// 0 keeps the look back inside the list.
bool legal_break(const std::vector<Item>& items, std::size_t v) {
    if (items[v].kind == ItemKind::Penalty) {
        return items[v].penalty < 10000;
    }
    return items[v].kind == ItemKind::Glue && v > 0 && items[v - 1].kind == ItemKind::Box;
}

// A line from the break at `from` (none: the paragraph start) to the break at `to`, summed item by item.
struct LineMeasure {
    double z = 0;         // shortfall
    double r = 0;         // adjustment ratio
    // Set when the line is too wide even with all of its shrink used up.
    bool cannot_fit = false;
};

// The break at `from` ended the line before and is not part of this one. Of the item at `to`, glue
// adds no width, as it vanishes at the line's end, but a penalty adds its own, such as that of an
// added hyphen.
LineMeasure measure(const ItemList& list, const Spacing& spacing, std::optional<std::size_t> from, std::size_t to,
                    double width) {
    const auto& items = list.items;
    std::size_t first = 0;
    double hang = 0;
    if (!from) {
        for (const Item& item : items) {
            if (item.kind == ItemKind::Box) {
                hang = item.hang;
                break;
            }
        }
    } else {
        first = *from + 1;
        // Glue and penalties after a break are dropped up to the next box, so that a line does not
        // begin with a space. A forced break stops the skipping because it must end a line itself,
        // even an empty one.
        while (first < items.size() && items[first].kind != ItemKind::Box &&
               !(items[first].kind == ItemKind::Penalty && items[first].penalty <= -10000)) {
            ++first;
        }
        if (first < items.size() && items[first].kind == ItemKind::Box) {
            hang = items[first].hang;
        }
    }
    // What hangs out of the measure at the start takes no room in it; end.hang gives the same
    // relief at the other edge.
    double natural = -hang;
    Elastic stretch{};
    Elastic shrink{};
    for (std::size_t k = first; k < to; ++k) {
        if (items[k].kind == ItemKind::Penalty) {
            continue;
        }
        natural += items[k].width;
        for (std::size_t s = 0; s < 3; ++s) {
            stretch[s] += items[k].stretch[s];
            shrink[s] += items[k].shrink[s];
        }
    }
    const Item& end = items[to];
    if (end.kind == ItemKind::Penalty) {
        natural += end.width;
    }
    LineMeasure m;
    m.z = std::max(width, 1.0) + end.hang - natural;
    // An excess below 0.01 counts as an exact fit: −0.005 becomes 0 and asks for no shrink.
    if (m.z > -0.01 && m.z < 0) {
        m.z = 0;
    }
    if (std::abs(m.z) < 1e-9) {
        return m;
    }
    const Elastic& totals = m.z > 0 ? stretch : shrink;
    double need = std::abs(m.z);
    // The three sources are used up in order, the second at a weight of 0.75. With stretch {2, 1,
    // 0} and 2.5 points short, the first gives 2/2 = 1 and the second 0.75 · 0.5/1 = 0.375, so r =
    // 1.375.
    const double weights[3] = {1.0, 0.75, 1.0};
    for (std::size_t s = 0; s < 3; ++s) {
        if (totals[s] > 1e-9 && need > 1e-9) {
            const double taken = std::min(need, totals[s]);
            m.r += weights[s] * taken / totals[s];
            need -= taken;
        }
    }
    if (m.z < 0) {
        m.r = -m.r;
        m.cannot_fit = need > 1e-6;
        return m;
    }
    if (need > 1e-6) {
        const double all = totals[0] + totals[1] + totals[2];
        // What is still short at full stretch is measured against the first source if it has any,
        // else against the sum. With {2, 0, 0} and 6 points short, r = 1 + 4/2 = 3. With no
        // stretch at all it is 10000.
        const double divisor = totals[0] > 1e-9 ? totals[0] : all;
        m.r = divisor <= 1e-9 ? 10000 : m.r + need / divisor;
    }
    // At an emergency cut in justified text the ratio is the shortfall as a share of the measure:
    // 5 short on 25 gives 0.2. A word cut between letters may have no stretch, and its 10000 would
    // fail a finite tolerance.
    if (end.emergency && spacing.justify && m.r > 0) {
        m.r = m.z / std::max(width, 1.0);
    }
    return m;
}

// The classes run from tight to very loose, and the edges matter: −0.5 and 0.5 are both class 1,
// and exactly 1 is still class 2.
int fitness_of(double r) { return r < -0.5 ? 0 : r <= 0.5 ? 1 : r <= 1 ? 2 : 3; }

// For example, r = 0.5 and a penalty of 50 cost (10 + 12.5)² + 50² = 3006.25 before the two
// surcharges. A forced break keeps its penalty out of the sum, since subtracting its square would
// swamp the rest.
double line_demerits(const Item& end, double r, bool prev_flagged, int prev_fitness) {
    double d = std::pow(10 + 100 * std::pow(std::abs(r), 3), 2);
    if (end.penalty >= 0) {
        d += end.penalty * end.penalty;
    } else if (end.penalty > -10000) {
        d -= end.penalty * end.penalty;
    }
    if (end.flagged && prev_flagged) {
        d += 3000;
    }
    if (std::abs(fitness_of(r) - prev_fitness) > 1) {
        d += 3000;
    }
    return d;
}

// The least total over every sequence of breaks whose lines obey the tolerance,
// the hyphen limit and the fit, where at infinite tolerance a line may be set
// overfull at the breaker's price (memoised on the whole state a line's cost
// depends on).
double plain_minimum(const RandomParagraph& p, const ItemList& list, double tolerance) {
    const auto& items = list.items;
    std::map<std::tuple<long, std::size_t, int, bool, std::uint32_t>, double> memo;
    // Returns the least cost from the break `from` to the end, given what the line before left
    // behind: its class, its flag and the hyphens in a row. It is a std::function because the
    // lambda calls itself.
    std::function<double(std::optional<std::size_t>, std::size_t, int, bool, std::uint32_t)> best =
        [&](std::optional<std::size_t> from, std::size_t line, int fitness, bool flagged, std::uint32_t hyphens) {
            // −1 stands for the paragraph's start. The line number belongs in the key because the
            // measure may differ from line to line.
            const auto key = std::make_tuple(from ? static_cast<long>(*from) : -1L, line, fitness, flagged, hyphens);
            if (const auto hit = memo.find(key); hit != memo.end()) {
                return hit->second;
            }
            double least = std::numeric_limits<double>::infinity();
            for (std::size_t v = from ? *from + 1 : 0; v < items.size(); ++v) {
                if (!legal_break(items, v)) {
                    continue;
                }
                const Item& end = items[v];
                const bool forced = end.kind == ItemKind::Penalty && end.penalty <= -10000;
                const LineMeasure m = measure(list, p.spacing, from, v, p.width_of(line));
                const bool end_flagged = end.kind == ItemKind::Penalty && end.flagged;
                // With no tolerance left a line may also be set overfull, at 100,000,000.
                const bool overfull = m.cannot_fit && std::isinf(tolerance);
                // A forced break is taken at any ratio, but its line must still fit. At infinite
                // tolerance an overfull line is let through, and then the hyphen limit does not
                // hold it back either.
                const bool ok = (!m.cannot_fit || overfull) && (forced || m.r <= tolerance) &&
                                !(end_flagged && p.spacing.hyph_limit != 0 && hyphens >= p.spacing.hyph_limit &&
                                  !overfull);
                if (ok) {
                    const double d = overfull ? 1e8 : line_demerits(end, m.r, flagged, fitness);
                    const int next_fitness = overfull ? 0 : fitness_of(m.r);
                    const double rest = v + 1 == items.size()
                                            ? 0.0
                                            : best(v, line + 1, next_fitness, end_flagged,
                                                   end_flagged ? hyphens + 1 : 0);
                    least = std::min(least, d + rest);
                }
                if (forced) {
                    break;  // no line runs past a forced break
                }
            }
            memo[key] = least;
            return least;
        };
    return best(std::nullopt, 0, 1, false, 0);
}

// The best path of the search the breaker makes, with its total.
struct FoundPath {
    std::vector<std::size_t> breaks;
    double demerits = 0;
};

// The same search as the breaker, written as explicit paths with lines summed item by item.
std::optional<FoundPath> pruned_minimum(const RandomParagraph& p, const ItemList& list, double tolerance) {
    struct Path {
        std::vector<std::size_t> breaks;
        std::optional<std::size_t> end;
        std::size_t line = 0;
        double demerits = 0;
        std::uint32_t hyphens = 0;
        bool flagged = false;
        int fitness = 1;
    };
    const auto& items = list.items;
    // One class for each count of hyphens in a row, the last taking in the higher counts: a limit
    // of 3 gives 0 to 3, and no limit gives 0, 1, and 2 or more.
    const std::size_t classes = (p.spacing.hyph_limit == 0 ? 2 : std::min<std::uint32_t>(p.spacing.hyph_limit, 7)) + 1;
    std::vector<Path> alive{Path{}};
    for (std::size_t v = 0; v < items.size(); ++v) {
        if (!legal_break(items, v)) {
            continue;
        }
        const Item& end = items[v];
        const bool forced = end.kind == ItemKind::Penalty && end.penalty <= -10000;
        const bool end_flagged = end.kind == ItemKind::Penalty && end.flagged;
        std::vector<std::optional<std::pair<std::size_t, double>>> slots(4 * classes);
        std::vector<Path> staying;
        std::optional<std::size_t> dropped;
        for (std::size_t a = 0; a < alive.size(); ++a) {
            const Path& path = alive[a];
            const LineMeasure m = measure(list, p.spacing, path.end, v, p.width_of(path.line));
            // A path whose line no longer fits leaves the list for good; the last such path is
            // remembered for the rescue below.
            if (m.cannot_fit) {
                dropped = a;
                continue;
            }
            bool candidate = true;
            if (forced) {
                dropped = a;
            } else {
                staying.push_back(path);
                candidate = m.r <= tolerance;
            }
            // A path that has used up its hyphens cannot end a line here, but it stays in the list
            // for a later break without one.
            if (end_flagged && p.spacing.hyph_limit != 0 && path.hyphens >= p.spacing.hyph_limit) {
                candidate = false;
            }
            if (!candidate) {
                continue;
            }
            const double total = path.demerits + line_demerits(end, m.r, path.flagged, path.fitness);
            // With a limit of 2 there are three classes, so a line of fitness 2 ending in the
            // second hyphen in a row goes to slot 2 · 3 + 2 = 8.
            const std::size_t slot = static_cast<std::size_t>(fitness_of(m.r)) * classes +
                                     (end_flagged ? std::min<std::size_t>(path.hyphens + 1, classes - 1) : 0);
            // On equal totals the earlier path keeps the slot. The order of the list therefore
            // decides ties, which matters where the breaks themselves are compared.
            if (!slots[slot] || total < slots[slot]->second) {
                slots[slot] = std::make_pair(a, total);
            }
        }
        const bool any = std::ranges::any_of(slots, [](const auto& slot) { return slot.has_value(); });
        // The rescue is for infinite tolerance only, and only when neither a staying path nor a
        // candidate is left. The last dropped path then ends an overfull line here for 1e8 more,
        // and slot 0 gives that line class 0.
        if (std::isinf(tolerance) && staying.empty() && !any && dropped) {
            slots[0] = std::make_pair(*dropped, alive[*dropped].demerits + 1e8);
        }
        double dmin = std::numeric_limits<double>::infinity();
        for (const auto& slot : slots) {
            if (slot) {
                dmin = std::min(dmin, slot->second);
            }
        }
        if (std::isinf(dmin) && staying.empty()) {
            return std::nullopt;
        }
        for (std::size_t s = 0; s < slots.size(); ++s) {
            // Slots more than 3000 above the cheapest are dropped: beside one at 500, a total of
            // 3400 stays and 3600 goes. A dropped path might have won later, so the result can lie
            // above that of plain_minimum.
            if (slots[s] && slots[s]->second <= dmin + 3000) {
                const Path& prev = alive[slots[s]->first];
                std::vector<std::size_t> breaks = prev.breaks;
                breaks.push_back(v);
                staying.push_back({std::move(breaks), v, prev.line + 1, slots[s]->second,
                                   end_flagged ? prev.hyphens + 1 : 0, end_flagged, static_cast<int>(s / classes)});
            }
        }
        alive = std::move(staying);
    }
    std::optional<FoundPath> least;
    for (const Path& path : alive) {
        if (path.end == items.size() - 1 && (!least || path.demerits < least->demerits)) {
            least = FoundPath{path.breaks, path.demerits};
        }
    }
    return least;
}

TEST(KnuthPlass, RandomParagraphsAgainstExhaustiveSearch) {
    std::mt19937 rng(20240611);
    const shape::FaceRef face = testing::hyphen_face(16);
    int compared = 0;
    int tried = 0;
    std::array<int, 3> by_pass{};
    int hyphenated_paths = 0;
    while (compared < 300) {
        // Paragraphs skipped for having too many breaks do not count as compared, so this bound
        // keeps the loop from running on.
        ASSERT_LT(++tried, 5000);
        const RandomParagraph p = random_paragraph(rng, face);
        const LineWidth widths = [&p](std::size_t line) { return p.width_of(line); };
        ItemList list = items(p.glyphs, p.hyphenate, {}, p.spacing);
        // The cuts are worked out from a first item list without them, and the list is then built
        // again to contain them.
        const std::vector<bool> emergency = total_fit::emergency_breaks(p.glyphs, list, widths);
        if (!emergency.empty()) {
            list = items(p.glyphs, p.hyphenate, emergency, p.spacing);
        }
        std::size_t legal = 0;
        for (std::size_t v = 0; v < list.items.size(); ++v) {
            legal += legal_break(list.items, v) ? 1 : 0;
        }
        // The unpruned search grows steeply with the number of legal breaks, so only small
        // paragraphs are put to it.
        if (legal > 14) {
            continue;
        }
        ++compared;
        for (std::size_t t = 0; t < 3; ++t) {
            const double tolerance = total_fit::kTolerances[t];
            const auto found = total_fit::pass(list, p.spacing, widths, tolerance);
            const auto pruned = pruned_minimum(p, list, tolerance);
            ASSERT_EQ(found.has_value(), pruned.has_value()) << compared << " at " << tolerance;
            if (!found) {
                continue;
            }
            // The allowed difference grows with the total, because the cubes and squares in the
            // demerits are rounded even where the lengths are exact.
            EXPECT_NEAR(found->demerits, pruned->demerits, 1e-9 * std::max(1.0, pruned->demerits)) << compared;
            const double plain = plain_minimum(p, list, tolerance);
            if (std::isfinite(plain)) {
                EXPECT_GE(found->demerits, plain * (1 - 1e-12)) << compared;
            }
            const auto lines = knuth_plass(p.glyphs, p.hyphenate, p.spacing, widths);
            // The lines of knuth_plass belong to the first tolerance that gives a path, so the
            // comparison holds only there and the loop stops after it.
            EXPECT_EQ(lines, total_fit::lines(p.glyphs, list, found->breaks));
            ++by_pass[t];
            hyphenated_paths += std::ranges::any_of(lines, [](const Break& line) { return line.hyphen; }) ? 1 : 0;
            break;
        }
    }
    // The paragraphs reach every pass and hyphenate now and then.
    for (const int count : by_pass) {
        EXPECT_GT(count, 5);
    }
    EXPECT_GT(hyphenated_paths, 20);
}

// Paragraphs of many lines, where the active list grows and shrinks line after line:
// every pass finds the very path of the item-by-item search, or fails where it fails.
// Ragged text and justified text with word spacing alone take the breaker's shorter
// ratio; letter spacing or glyph scaling take the whole one.
TEST(KnuthPlass, LongParagraphsTakeThePathOfTheItemByItemSearch) {
    std::mt19937 rng(20261231);
    const shape::FaceRef face = testing::hyphen_face(16);
    std::array<int, 3> found_by_pass{};
    for (int n = 0; n < 150; ++n) {
        const RandomParagraph p = random_paragraph(rng, face, 20, 60);
        const LineWidth widths = [&p](std::size_t line) { return p.width_of(line); };
        ItemList list = items(p.glyphs, p.hyphenate, {}, p.spacing);
        const std::vector<bool> emergency = total_fit::emergency_breaks(p.glyphs, list, widths);
        if (!emergency.empty()) {
            list = items(p.glyphs, p.hyphenate, emergency, p.spacing);
        }
        for (std::size_t t = 0; t < 3; ++t) {
            const double tolerance = total_fit::kTolerances[t];
            const auto found = total_fit::pass(list, p.spacing, widths, tolerance);
            const auto expected = pruned_minimum(p, list, tolerance);
            ASSERT_EQ(found.has_value(), expected.has_value()) << n << " at " << tolerance;
            // Where lines must be set overfull the two searches may rescue different lines.
            if (found && expected->demerits < 1e8) {
                // The breaks must agree too, not just the totals, so both searches have to settle
                // ties alike. The loop goes on after a success, which puts the paragraph to the
                // looser tolerances as well.
                EXPECT_EQ(found->breaks, expected->breaks) << n << " at " << tolerance;
                EXPECT_NEAR(found->demerits, expected->demerits, 1e-9 * std::max(1.0, expected->demerits)) << n;
                ++found_by_pass[t];
            }
        }
    }
    // Many paragraphs are set at each tolerance.
    for (const int count : found_by_pass) {
        EXPECT_GT(count, 20);
    }
}

}  // namespace
}  // namespace velmora_compose::breaker
