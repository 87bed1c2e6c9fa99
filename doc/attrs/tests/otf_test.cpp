/*
 * Checks the functions that read and edit an OpenType feature list, in which a bare tag switches a
 * feature on and a leading minus switches it off. Single features, figure styles and stylistic
 * sets are all views of that one list of strings. Each editing test therefore compares the whole
 * list, including the order of entries it does not concern.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/otf.hpp"

namespace {

using namespace velmora_doc;
using List = otf::FeatureList;

TEST(OtfFeatures, IsOn) {
    const List empty;
    // With nothing listed the answer is the feature's default: liga and calt are on, dlig is off.
    EXPECT_TRUE(otf::is_on(empty, "liga"));
    EXPECT_TRUE(otf::is_on(empty, "calt"));
    EXPECT_FALSE(otf::is_on(empty, "dlig"));
    const List list{"-liga", "+dlig", "tnum", "-mark", "locl"};
    EXPECT_FALSE(otf::is_on(list, "liga"));
    EXPECT_FALSE(otf::is_on(list, "mark"));
    EXPECT_TRUE(otf::is_on(list, "locl"));
    EXPECT_FALSE(otf::is_on(list, "dlig"));  // a sign before the tag does not count
    EXPECT_TRUE(otf::is_on(list, "tnum"));
    EXPECT_FALSE(otf::is_on(list, "tnu"));
}

TEST(OtfFeatures, Set) {
    List list;
    otf::set(list, "liga", false);
    EXPECT_EQ(list, List{"-liga"});
    // Only departures from the default are stored, so switching liga back on removes its entry
    // instead of adding a bare tag.
    otf::set(list, "liga", true);
    EXPECT_EQ(list, List{});
    otf::set(list, "dlig", true);
    EXPECT_EQ(list, List{"dlig"});
    otf::set(list, "dlig", false);
    EXPECT_EQ(list, List{});
    otf::set(list, "mark", false);
    EXPECT_FALSE(otf::is_on(list, "mark"));
    EXPECT_EQ(list, List{"-mark"});

    // Duplicates and the other form go; order of the rest is kept.
    List messy{"swsh", "dlig", "-dlig", "kern", "dlig"};
    otf::set(messy, "dlig", true);
    EXPECT_EQ(messy, (List{"swsh", "kern", "dlig"}));
    otf::set(messy, "longtag", true);
    EXPECT_EQ(messy.back(), "longtag");
}

TEST(OtfFeatures, Figures) {
    EXPECT_EQ(otf::figures(List{}), "default");
    EXPECT_EQ(otf::figures(List{"lnum", "tnum"}), "tabularLining");
    // A style needs both a spacing tag and a shape tag; one alone, or one switched off, leaves the
    // default.
    EXPECT_EQ(otf::figures(List{"tnum"}), "default");
    EXPECT_EQ(otf::figures(List{"lnum", "-tnum"}), "default");
    EXPECT_EQ(otf::figures(List{"onum", "pnum"}), "proportionalOldstyle");
    EXPECT_EQ(otf::figures(List{"lnum", "pnum", "onum"}), "proportionalOldstyle");
    EXPECT_EQ(otf::figures(List{"onum", "tnum"}), "tabularOldstyle");
    // Competing tags still give one style: with all four listed, tabularLining is the answer
    // although onum comes last.
    EXPECT_EQ(otf::figures(List{"tnum", "pnum", "lnum", "onum"}), "tabularLining");

    List list{"liga", "tnum", "lnum"};
    EXPECT_TRUE(otf::set_figures(list, "proportionalOldstyle"));
    EXPECT_EQ(list, (List{"liga", "pnum", "onum"}));
    // Style names must match exactly, and a refused name leaves the list as it was.
    EXPECT_FALSE(otf::set_figures(list, "Tabular Lining"));
    EXPECT_FALSE(otf::set_figures(list, "TabularLining"));
    EXPECT_EQ(list, (List{"liga", "pnum", "onum"}));
    // Only the bare figure tags are taken out; the signed entries stay.
    List signed_tags{"-tnum", "tnum", "onum", "+lnum"};
    EXPECT_TRUE(otf::set_figures(signed_tags, "default"));
    EXPECT_EQ(signed_tags, (List{"-tnum", "+lnum"}));

    ASSERT_EQ(otf::FIGURE_STYLES.size(), 5u);
    EXPECT_EQ(otf::FIGURE_STYLES[4].label, "Default Figure Style");
    EXPECT_EQ(otf::FIGURE_STYLES[1].idml, "ProportionalOldstyle");
}

TEST(OtfFeatures, StylisticSets) {
    EXPECT_EQ(otf::stylistic_sets(List{}), 0u);
    // Set n is bit n - 1, so ss20 is bit 19. Numbers outside 1 to 20 add nothing.
    EXPECT_EQ(otf::stylistic_sets(List{"ss01", "ss1", "ss20", "ss21", "ss00"}), (1u << 0) | (1u << 19));
    EXPECT_EQ(otf::stylistic_sets(List{"ss+3", "ss0004", "ss-5", "ss6a", "ss", "ss++7", "-ss08", "ss99999999999"}),
              (1u << 2) | (1u << 3));

    List list{"ss01", "ss1", "liga"};
    otf::set_stylistic_sets(list, 1u << 1);
    // ss01 is replaced but the short form ss1 stays, and it still counts as set 1 when read back.
    EXPECT_EQ(list, (List{"ss1", "liga", "ss02"}));
    EXPECT_EQ(otf::stylistic_sets(list), (1u << 0) | (1u << 1));

    List all{"ss05", "ss+5", "ss001", "ss20", "calt"};
    otf::set_stylistic_sets(all, 0);
    EXPECT_EQ(all, (List{"ss001", "calt"}));
    otf::set_stylistic_sets(all, 0xFFFFFFFFu);  // bits 20 to 31 are ignored
    // The two entries kept above plus ss01 to ss20.
    EXPECT_EQ(all.size(), 22u);
    EXPECT_EQ(all.back(), "ss20");
    EXPECT_EQ(otf::stylistic_sets(all), 0xFFFFFu);
}

}  // namespace
