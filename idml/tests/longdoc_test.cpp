// Footnote options, cross-reference formats and targets, index topics, the
// table of contents and CJK composition settings of imported packages.
#include <gtest/gtest.h>

#include "doc/style/styles.hpp"
#include "idml/import/importer.hpp"

namespace {

namespace import = velmora_idml::import;
using velmora_idml::xml::El;

import::Importer longdoc_run(std::string_view children) {
    // The tests pass bare sibling elements; the wrapper gives them the single root that XML
    // requires.
    auto root = velmora_idml::xml::parse("<Document>" + std::string(children) + "</Document>");
    // ASSERT_TRUE cannot be used here, as it needs a function that returns void. A failed parse is
    // recorded and the importer then runs on an empty list.
    EXPECT_TRUE(root) << (root ? "" : root.error());
    import::Importer im = import::Importer::make(nullptr);
    im.run(root ? root->cloned_elements() : std::vector<El>{});
    return im;
}

// Of two FootnoteOption elements the first one counts, and its attributes are trimmed, limited or
// given defaults.
TEST(IdmlLongDocument, FootnoteOptions) {
    const import::Importer im = longdoc_run(
        "<FootnoteOption StartAt=\"0\" RuleTint=\"250\" RestartNumbering=\" PageRestart \" Prefix=\"[\"/>"
        "<FootnoteOption StartAt=\"5\"/>");
    // The 0 is a real start number: it is not taken for a missing value, and the 5 of the second
    // element does not replace it.
    EXPECT_EQ(im.footnote_options.start_at, 0u);
    // RuleTint is a percentage stored as a fraction, so 50 gives 0.5 below. 250 is out of range
    // and ends at full tint.
    EXPECT_EQ(im.footnote_options.rule.tint, 1.0f);
    // The XML says nothing about the rule being on or about the space before, so these two are the
    // importer's defaults.
    EXPECT_TRUE(im.footnote_options.rule.on);
    EXPECT_EQ(im.footnote_options.space_before, 0.0);
    EXPECT_EQ(im.footnote_options.restart, velmora_doc::notes::NoteRestart::Page);
    EXPECT_EQ(im.footnote_options.prefix, "[");
    const import::Importer tinted = longdoc_run("<FootnoteOption RuleTint=\"50\"/>");
    EXPECT_FLOAT_EQ(tinted.footnote_options.rule.tint, 0.5f);
    // A negative tint also becomes full tint, not 0 as plain clamping would give.
    EXPECT_EQ(longdoc_run("<FootnoteOption RuleTint=\"-20\"/>").footnote_options.rule.tint, 1.0f);
}

TEST(IdmlLongDocument, CrossReferenceFormatsAndTargets) {
    import::Importer im = longdoc_run(
        "<CrossReferenceFormat Self=\"f1\" Name=\"Full Paragraph\">"
        "<BuildingBlock BlockType=\"FullParagraphBuildingBlock\"/>"
        "<BuildingBlock BlockType=\"CustomStringBuildingBlock\" CustomText=\" on \"/>"
        "<BuildingBlock BlockType=\"PageNumberBuildingBlock\"/></CrossReferenceFormat>"
        "<CrossReferenceFormat Self=\"f2\" Name=\"Part\"><BuildingBlock BlockType=\"PartialParagraphBuildingBlock\" "
        "AppliedDelimiter=\".\"/><BuildingBlock BlockType=\"Unknown\"/></CrossReferenceFormat>"
        "<Story Self=\"st\"><ParagraphStyleRange><CharacterStyleRange>"
        "<HyperlinkTextDestination Self=\"d1\" Name=\"Here\"/><Content>Text</Content>"
        "<CrossReferenceSource Self=\"x1\" AppliedFormat=\"f2\"/><CrossReferenceSource Self=\"x2\"/>"
        "</CharacterStyleRange></ParagraphStyleRange></Story>"
        "<Hyperlink Self=\"h1\" Source=\"x1\"><Properties><Destination type=\"object\">d1</Destination>"
        "</Properties></Hyperlink><Hyperlink Self=\"h2\" Source=\"t9\" Destination=\"d1\"/>");
    // The XML defines two formats, so the other ten come from the importer itself.
    ASSERT_EQ(im.xref_formats.size(), 12u);
    // Returns the first format of that name, so a definition read from the XML must not sit behind
    // a built-in one of the same name.
    const auto find = [&](std::string_view name) -> const velmora_doc::xref::XrefFormat* {
        for (const auto& f : im.xref_formats) {
            if (f.name == name) return &f;
        }
        return nullptr;
    };
    // The building blocks are joined in document order, and the custom string keeps the spaces
    // around "on".
    EXPECT_EQ(find("Full Paragraph")->definition, "<fullPara /> on <pageNum />");
    // The block of unknown type adds nothing to the definition, and a delimiter with no word on
    // whether to include it is written as not included.
    EXPECT_EQ(find("Part")->definition, "<partialPara delim=\".\" includeDelim=\"false\" />");
    const auto& story = im.stories.at(im.story_map.at("st"));
    ASSERT_EQ(story.xrefs.size(), 2u);
    EXPECT_EQ(story.xrefs[0]->format, "Part");
    // The target takes two steps: hyperlink h1 names x1 as its source and d1 as its destination.
    // The hyperlinks follow the story in the XML, so the target cannot be known while the story is
    // being read.
    EXPECT_EQ(story.xrefs[0]->target, im.destination_map.at("d1"));
    // No hyperlink starts from x2, so its target stays 0. Hyperlink h2 starts from t9, which does
    // not exist here, and must not be given to x2 instead.
    EXPECT_EQ(story.xrefs[1]->target, 0u);
}

TEST(IdmlLongDocument, IndexTopicsAndTheirReferences) {
    import::Importer im = longdoc_run(
        "<Index Self=\"i\"><Topic Self=\"t1\" Name=\"Colour\" SortOrder=\"colour\"><Topic Self=\"t2\" Name=\"Mixing\"/>"
        "</Topic><Topic Self=\"t3\" Name=\"A\"><Topic Self=\"t4\" Name=\"B\" SortOrder=\"b\"/></Topic>"
        "<Topic Self=\"t5\" Name=\"Paint\"><CrossReference Self=\"c1\" ReferencedTopic=\"t2\" "
        "CrossReferenceType=\"SeeAlso\"/></Topic></Index>"
        "<Story Self=\"empty\"/><Story Self=\"st\"><ParagraphStyleRange><CharacterStyleRange><Content>Body</Content>"
        "</CharacterStyleRange></ParagraphStyleRange></Story>");
    // A nested topic's path holds the names of its parents too, outermost first.
    EXPECT_EQ(im.topic_map.at("t2").path, (std::vector<std::string>{"Colour", "Mixing"}));
    // Sort keys run parallel to the path. Mixing has none, and an empty key at the end is left
    // off.
    EXPECT_EQ(im.topic_map.at("t2").sort, (std::vector<std::string>{"colour"}));
    // Here the parent is the one without a key, so an empty entry holds its place and "b" still
    // lines up with the second name.
    EXPECT_EQ(im.topic_map.at("t4").sort, (std::vector<std::string>{"", "b"}));
    // The reference c1 sits in the index and not in any story's text, so the importer has to find
    // a story for it. It passes over the empty first story and uses the one with text, and nothing
    // is left waiting.
    EXPECT_TRUE(im.pending_index_refs.empty());
    EXPECT_TRUE(im.stories.at(im.story_map.at("empty")).index_refs.empty());
    const auto& story = im.stories.at(im.story_map.at("st"));
    ASSERT_EQ(story.index_refs.size(), 1u);
    const velmora_doc::index::IndexRef& ref = *story.index_refs[0];
    EXPECT_EQ(ref.topics, (std::vector<std::string>{"Paint"}));
    const auto* see_also = std::get_if<velmora_doc::index::SeeAlso>(&ref.range);
    ASSERT_NE(see_also, nullptr);
    // The target is stored as the full path joined with ": ", not as the id t2 that the XML uses.
    EXPECT_EQ(see_also->topic, "Colour: Mixing");
    // A reference added after the text was read must still leave the story consistent.
    EXPECT_TRUE(story.check());
}

TEST(IdmlLongDocument, TableOfContents) {
    const import::Importer im = longdoc_run(
        "<RootParagraphStyleGroup><ParagraphStyle Self=\"ParagraphStyle/TOC Level 2\" Name=\"TOC Level 2\"/>"
        "</RootParagraphStyleGroup>"
        "<TOCStyle Self=\"none\" Title=\"Unused\"><TOCStyleEntry Name=\"H\"/></TOCStyle>"
        "<TOCStyle Self=\"toc\" Title=\"Contents&#10;Part 1\">"
        "<TOCStyleEntry Name=\"H1\" Level=\"12\"/><TOCStyleEntry Name=\"H2\" Level=\"+3\" "
        "FormatStyle=\"ParagraphStyle/TOC Level 2\"/><TOCStyleEntry Name=\"H3\" Level=\"2\" "
        "FormatStyle=\"ParagraphStyle/TOC Level 2\"/><TOCStyleEntry Level=\"1\"/>"
        "<TOCStyleEntry Name=\"H4\" Level=\"x\" PageNumberPosition=\"NoPageNumber\"/></TOCStyle>"
        "<Story Self=\"st\" AppliedTOCStyle=\"toc\"/>");
    // The style applied by a story is the one used. The style `none` comes first and has an entry,
    // but no story applies it.
    ASSERT_TRUE(im.toc);
    // The line break in the title is removed without a space in its place.
    EXPECT_EQ(im.toc->title, "ContentsPart 1");
    EXPECT_EQ(im.toc->story, im.story_map.at("st"));
    EXPECT_TRUE(im.toc->page_numbers);
    // Five entries are in the XML; the one without a name is dropped.
    ASSERT_EQ(im.toc->entries.size(), 4u);
    // Levels stop at 9, so 12 becomes 9. A plus sign is accepted ("+3" is 3), and text that is no
    // number gives 1, as for H4 below.
    EXPECT_EQ(im.toc->entries[0].level, 9);
    EXPECT_EQ(im.toc->entries[1].level, 3);
    EXPECT_EQ(im.toc->entries[1].entry_style, "TOC Level 2");
    // H3 has the same format style as H2, but stands at level 2, the level the style is named for.
    // It is left unset there, while H2 at level 3 has to name it.
    EXPECT_FALSE(im.toc->entries[2].entry_style);
    EXPECT_EQ(im.toc->entries[3].level, 1);
    EXPECT_EQ(im.toc->entries[3].page_number, velmora_doc::TocPageNumber::None);

    // The first story's style has no entries, and that settles it: there is no table of contents,
    // although the second story applies a style that has one.
    EXPECT_FALSE(longdoc_run("<TOCStyle Self=\"a\"/><TOCStyle Self=\"b\"><TOCStyleEntry Name=\"H\"/></TOCStyle>"
                             "<Story Self=\"s1\" AppliedTOCStyle=\"a\"/><Story Self=\"s2\" AppliedTOCStyle=\"b\"/>")
                     .toc);
}

TEST(IdmlLongDocument, CjkCompositionSettings) {
    const import::Importer im = longdoc_run(
        "<CompositeFont Self=\"cf\" Name=\"Mixed%3aOne\"><CompositeFontEntry Name=\"Kanji\" RelativeSize=\"120\" "
        "BaselineShift=\"-10\" FontStyle=\"$ID/$ID/Bold\"/><CompositeFontEntry Name=\"Kana\" RelativeSize=\"0\" "
        "HorizontalScale=\"-50\"/></CompositeFont>"
        "<KinsokuTable Self=\"k1\" Name=\"Soft\" CantBeginLineChars=\"a\"/>"
        "<KinsokuTable Self=\"k1\" Name=\"Soft\" CantBeginLineChars=\"b\" CantEndLineChars=\"c\"/>"
        "<KinsokuTable Self=\"k2\" CantBeSeparatedChars=\"d\" HangingPunctuationChars=\"e\"/>"
        "<MojikumiTable Self=\"m\" Name=\"M\" BasedOnMojikumiSet=\"x\"><Properties><OverrideMojikumiAkiList>"
        "<OverrideMojikumiAkiType TargetMojikumiClass=\"40000\" CompressionPriority=\"-2.7\" "
        "SideIsAfterTarget=\"yes\" Desired=\"50\"/></OverrideMojikumiAkiList></Properties></MojikumiTable>"
        "<MojikumiTable Self=\"m2\" OverrideMojikumiAkiList=\"x\"/>");
    ASSERT_EQ(im.styles.composite_fonts.size(), 1u);
    const auto& font = im.styles.composite_fonts[0];
    // The escape %3a in the name is read back as a colon.
    EXPECT_EQ(font.name, "Mixed:One");
    ASSERT_EQ(font.entries.size(), 2u);
    // Percentages become fractions: 120 is 1.2 and a shift of -10 is -0.1. A missing scale counts
    // as 1.0.
    EXPECT_DOUBLE_EQ(font.entries[0].relative_size, 1.2);
    EXPECT_DOUBLE_EQ(font.entries[0].baseline_shift, -0.1);
    EXPECT_EQ(font.entries[0].horizontal_scale, 1.0);
    EXPECT_TRUE(font.entries[0].scale_option);
    // Both $ID/ prefixes are removed here, and an entry with no style at all gets "Regular".
    EXPECT_EQ(font.entries[0].style, "Bold");
    EXPECT_EQ(font.entries[1].style, "Regular");
    // Sizes and scales of 0 or less would make the document fail its check.
    EXPECT_EQ(font.entries[1].relative_size, 1.0);
    EXPECT_EQ(font.entries[1].horizontal_scale, 1.0);

    // Two of the three tables share the id k1, and the later one replaces the earlier. The table
    // k2, with no name and no characters barred from starting or ending a line, is not kept.
    ASSERT_EQ(im.kinsoku_tables.size(), 1u);
    EXPECT_EQ(im.kinsoku_tables.at("k1").no_start, "b");

    ASSERT_EQ(im.styles.mojikumi_tables.size(), 2u);
    const auto& table = im.styles.mojikumi_tables[0];
    EXPECT_EQ(table.based_on, "x");
    ASSERT_EQ(table.overrides.size(), 1u);
    // The class is limited to the largest 16-bit signed value instead of wrapping round to a
    // negative number.
    EXPECT_EQ(table.overrides[0].target_class, 32767);
    // The fraction is cut off towards zero; rounding would give -3.
    EXPECT_EQ(table.overrides[0].priority, -2);
    // "yes" does not count as true for this attribute.
    EXPECT_FALSE(table.overrides[0].after);
    // Unlike the font sizes above, this percentage is kept as it was written.
    EXPECT_EQ(table.overrides[0].desired, 50.0);
    // The override list of m2 is an attribute and not an element, so it adds no overrides, yet the
    // table itself is kept.
    EXPECT_TRUE(im.styles.mojikumi_tables[1].overrides.empty());
}

}  // namespace
