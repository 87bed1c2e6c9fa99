// Operations passed to the range formatting of stories.
#include <gtest/gtest.h>

#include "doc/text/format_ops.hpp"
#include "helpers.hpp"

namespace velmora_doc::story::ops {
namespace {

using Conditions = std::optional<std::vector<std::string>>;

// Wraps the names in an engaged optional, so conditions({}) is an empty list and not std::nullopt;
// the expectations below depend on that difference.
Conditions conditions(std::initializer_list<std::string> names) { return std::vector<std::string>(names); }

TEST(FormatOps, Conditions) {
    CharFormat f;
    // The first flag adds or removes the name, the second makes it the sole entry. Adding a name
    // that is already listed moves it to the end, so Print, Web, Print leaves Web, Print.
    apply_condition(f, "Print", true, false);
    apply_condition(f, "Web", true, false);
    apply_condition(f, "Print", true, false);  // again: one entry, now last
    EXPECT_EQ(f.over.conditions, conditions({"Web", "Print"}));
    apply_condition(f, "Draft", true, true);  // only this one
    EXPECT_EQ(f.over.conditions, conditions({"Draft"}));
    apply_condition(f, "Draft", false, false);  // the only one removed: no list at all
    EXPECT_EQ(f.over.conditions, std::nullopt);
    // Without a name the exclusive call has nothing to add, and it must leave std::nullopt rather
    // than an empty list.
    apply_condition(f, std::nullopt, false, true);
    EXPECT_EQ(f.over.conditions, std::nullopt);

    // The duplicate A is written straight into the field, since apply_condition keeps one entry
    // per name. Renaming has to reach both and keep their places, and deleting C then removes
    // both.
    f.over.conditions = conditions({"A", "B", "A"});
    rename_condition(f, "A", "C");
    EXPECT_EQ(f.over.conditions, conditions({"C", "B", "C"}));
    delete_condition(f, "C");
    EXPECT_EQ(f.over.conditions, conditions({"B"}));
    delete_condition(f, "B");
    EXPECT_EQ(f.over.conditions, std::nullopt);
    // An empty list that matches no name still comes back as std::nullopt, so a rename also
    // normalises the field.
    f.over.conditions = conditions({});
    rename_condition(f, "X", "Y");
    EXPECT_EQ(f.over.conditions, std::nullopt);

    // Over a story: runs that end up with equal conditions merge.
    Story s = Story::with_text(1, "abcdef", {}).value();
    s.format_chars(0, 3, [](CharFormat& c) { apply_condition(c, "Print", true, false); });
    s.format_chars(3, 6, [](CharFormat& c) { apply_condition(c, "Web", true, false); });
    EXPECT_EQ(s.chars.size(), 2u);
    // The first run already holds Print alone and the Web run is replaced by it, so both formats
    // become equal and the two runs collapse into one.
    s.format_chars(0, 6, [](CharFormat& c) { apply_condition(c, "Print", true, true); });
    ASSERT_EQ(s.chars.size(), 1u);
    EXPECT_EQ(s.chars[0]->format().over.conditions, conditions({"Print"}));
}

TEST(FormatOps, MergesClearsAndMapsStyles) {
    CharFormat f;
    f.over.size = 10.0;
    f.over.tracking = 5.0;
    attrs::CharAttrs merged;
    merged.size = 12.0;
    merged.fill = "Red";
    const std::string cleared[] = {"tracking", "noSuchKey"};
    // Values set in merged overwrite the format (size 10 becomes 12), while unset ones leave it
    // alone. The unknown key must not keep tracking from being cleared.
    merge_and_clear(f, merged, cleared);
    EXPECT_EQ(f.over.size, std::optional<double>(12.0));
    EXPECT_EQ(f.over.fill, std::optional<std::string>("Red"));
    EXPECT_EQ(f.over.tracking, std::nullopt);

    const std::map<std::string, std::string> style_map{{"Imported Body", "Body"}};
    // A fresh format carries the style "[None]", which the map does not list, so it stays as it
    // is.
    map_style(f, style_map);
    EXPECT_EQ(f.style, "[None]");
    f.style = "Imported Body";
    map_style(f, style_map);
    EXPECT_EQ(f.style, "Body");
    ParaFormat p;
    p.style = "Imported Body";
    map_style(p, {});
    EXPECT_EQ(p.style, "Imported Body");
    map_style(p, style_map);
    EXPECT_EQ(p.style, "Body");
}

styles::Styles sample_styles() {
    styles::Styles set = styles::Styles::make_default();
    styles::CharacterStyle strong{.name = "Strong"};
    strong.chars.font_style = "Bold";
    strong.chars.size = 9.0;
    styles::CharacterStyle stronger{.name = "Stronger", .based_on = "Strong"};
    stronger.chars.tracking = 20.0;
    // Assignment replaces the character styles of the default set, while push_back below adds Body
    // after the default paragraph styles. Stronger resolves through Strong to Bold, size 9 and
    // tracking 20.
    set.character = {strong, stronger};
    styles::ParagraphStyle body{.name = "Body"};
    body.para.space_before = 6.0;
    body.chars.size = 11.0;
    set.paragraph.push_back(body);
    return set;
}

TEST(FormatOps, BreakingStyleLinksKeepsTheLook) {
    const styles::Styles set = sample_styles();
    ParaFormat para;
    para.style = "Body";
    para.para.left_indent = 3.0;
    // The character properties that the paragraph gives its text. Resolving the run and breaking
    // its link must use this same base, or the looks could not be compared.
    const attrs::CharProps base = set.resolve_para(para).second;

    CharFormat run;
    run.style = "Stronger";
    run.over.fill = "Red";
    const attrs::CharProps before = set.resolve_char(base, run);
    break_char_link(run, set, base);
    EXPECT_EQ(run.style, "[None]");
    // Size 9 comes from Strong, two steps up the chain, and tracking 20 from Stronger itself; both
    // must be written into the run once the style no longer supplies them.
    EXPECT_EQ(run.over.size, std::optional<double>(9.0));
    EXPECT_EQ(run.over.tracking, std::optional<double>(20.0));
    EXPECT_EQ(run.over.fill, std::optional<std::string>("Red"));
    EXPECT_TRUE(set.resolve_char(base, run) == before);

    const styles::ParaResolution resolved = set.resolve_para(para);
    // Set after the resolution was taken, yet the last comparison must still hold: the table link
    // survives the break and plays no part in the resolved look.
    para.table = 7;
    break_para_link(para, set);
    EXPECT_EQ(para.style, "[No Paragraph Style]");
    EXPECT_EQ(para.para.space_before, std::optional<double>(6.0));
    EXPECT_EQ(para.para.left_indent, std::optional<double>(3.0));
    EXPECT_EQ(para.chars.size, std::optional<double>(11.0));
    EXPECT_EQ(para.table, std::optional<std::uint64_t>(7));
    EXPECT_TRUE(set.resolve_para(para) == resolved);
}

TEST(FormatOps, LinkedFontStyles) {
    const styles::Styles set = sample_styles();
    const attrs::CharProps base;
    // Answers for one family, and maps any style but Italic to Bold, so text that is already Bold
    // maps to itself. The base must resolve to this family for the plain run to change.
    const LinkedStyle to_bold = [](std::string_view family, std::string_view style) -> std::optional<std::string> {
        if (family != "Source Serif 4") return std::nullopt;
        return style == "Italic" ? "Bold Italic" : "Bold";
    };
    Story s = Story::with_text(1, "plain strong", {}).value();
    s.format_chars(6, 12, [](CharFormat& f) { f.style = "Strong"; });
    int changed = 0;
    s.format_chars(0, 12, [&](CharFormat& f) { changed += link_font_style(f, set, base, to_bold) ? 1 : 0; });
    EXPECT_EQ(changed, 1);  // the strong run is bold already
    // Both runs now look bold, but one through an override and the other through its style, so
    // their formats differ and they stay separate.
    ASSERT_EQ(s.chars.size(), 2u);
    EXPECT_EQ(s.chars[0]->format().over.font_style, std::optional<std::string>("Bold"));
    EXPECT_EQ(s.chars[1]->format().over.font_style, std::nullopt);

    CharFormat other;
    other.over.font_family = "Unknown Sans";
    EXPECT_FALSE(link_font_style(other, set, base, to_bold));
    EXPECT_EQ(other.over.font_style, std::nullopt);
}

TEST(FormatOps, ParagraphAttributes) {
    const styles::Styles set = sample_styles();
    ParaFormat p;
    p.style = "Body";
    p.para.space_after = 4.0;
    p.para.left_indent = 2.0;
    attrs::ParaAttrs given;
    given.align = attrs::Align::Center;
    // Loose values arrive by key next to the typed attributes. Both spellings work here:
    // spaceBefore sets a value and space_after clears one, and a bad entry does not stop the
    // others.
    const auto values = base::json::Object::from_members(
        {{"spaceBefore", 8.0}, {"noSuchKey", 1.0}, {"left_indent", "not a number"}});
    const std::string cleared[] = {"space_after", "bogus"};
    apply_para_attrs(p, set, given, values, cleared);
    EXPECT_EQ(p.para.align, std::optional<attrs::Align>(attrs::Align::Center));
    EXPECT_EQ(p.para.space_before, std::optional<double>(8.0));
    EXPECT_EQ(p.para.left_indent, std::optional<double>(2.0));  // the refused value changed nothing
    EXPECT_EQ(p.para.space_after, std::nullopt);
    EXPECT_EQ(p.style, "Body");
}

}  // namespace
}  // namespace velmora_doc::story::ops
