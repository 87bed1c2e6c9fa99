/*
 * Checks the small conversions between IDML's spellings and the model's values directly, without
 * building a package. They cover numbers, escaped ids and style names, layer colours, base64 text,
 * image signatures and the keyword maps. Where a conversion has a way out and a way back, the two
 * are run against each other, because a document must survive both. Much of the rest is edge
 * cases: wrong letter case, stray spaces, cut-off data and unknown words, each with its expected
 * default or empty result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "idml/maps.hpp"
#include "idml/media.hpp"
#include "idml/names.hpp"

namespace {

namespace names = velmora_idml::names;
using velmora_doc::item::StrokeType;

TEST(IdmlNames, Numbers) {
    // At most nine decimals are written: 1e-9 survives and 1e-10 becomes "0". Trailing zeros go,
    // so 0.1 + 0.2 reads "0.3". Negative zero and tiny negatives lose their sign, and NaN and the
    // infinities become "0", since none of them has a plain decimal form.
    const std::pair<double, const char*> cases[] = {
        {3.0, "3"},        {-7.0, "-7"},       {0.1 + 0.2, "0.3"},       {1e-10, "0"},
        {-1e-10, "0"},     {-0.0, "0"},        {std::nan(""), "0"},       {HUGE_VAL, "0"},
        {-HUGE_VAL, "0"},  {1e15, "1000000000000000"}, {2.5, "2.5"}, {1e-7, "0.0000001"},
        {0.000000001, "0.000000001"}, {-2.75, "-2.75"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(names::num(x), std::string(text)) << x;
    // No exponent is used, even for 301 digits. The double nearest to 1e300 is not exactly that
    // power of ten, so the digits are the shortest that identify it, padded with zeros.
    EXPECT_EQ(names::num(1e300), "1" + std::string(300, '0'));
    EXPECT_EQ(names::pt(1.5, -0.0), "1.5 0");
}

TEST(IdmlNames, IdentifiersAndStyleNames) {
    EXPECT_EQ(names::unescape_id("A%3aB%3AC%25D"), "A:B:C%D");
    // Unescaping makes a single pass: %25 becomes "%", and the "%3a" this produces is not decoded
    // again.
    EXPECT_EQ(names::unescape_id("%253a"), "%3a");
    const auto para = names::paragraph_styles();
    // Built-in styles go through a table. Other names just lose one $ID/ prefix, and just one, as
    // the doubled prefix below shows.
    EXPECT_EQ(names::style_name_in(para, "$ID/NormalParagraphStyle"), "[Basic Paragraph]");
    EXPECT_EQ(names::style_name_in(para, "$ID/Custom"), "Custom");
    EXPECT_EQ(names::style_name_in(para, "Heads:Title"), "Heads/Title");
    EXPECT_EQ(names::style_name_in(para, "$ID/$ID/X"), "$ID/X");
    // The order of replacement matters: "/" ends as %3a, while a "%" from the name itself becomes
    // %25. Escaping the percent sign last would damage the %3a as well.
    EXPECT_EQ(names::style_self("ParagraphStyle", para, "A/B%"), "ParagraphStyle/A%3aB%25");
    // A built-in name is written from the table, and the "/" in its $ID/ prefix is not escaped.
    EXPECT_EQ(names::style_self("ParagraphStyle", para, "[Basic Paragraph]"), "ParagraphStyle/$ID/NormalParagraphStyle");
    // The same model name has a different IDML name for character styles than for object and cell
    // styles, so the right table must be passed.
    EXPECT_EQ(names::style_name_out(names::character_styles(), "[None]"), "$ID/[No character style]");
    EXPECT_EQ(names::style_name_out(names::object_styles(), "[None]"), "$ID/[None]");
    EXPECT_EQ(names::style_name_out(names::cell_styles(), "[None]"), "$ID/[None]");
    // What style_self writes reads back to the name it was written from (":"
    // is IDML's group separator, so a model name cannot keep one).
    for (const std::string_view name : {"A/B%", "%3a", "%25", "[Basic Paragraph]", "Heads/Sub/Title", "50%/x"}) {
        const std::string self = names::style_self("ParagraphStyle", para, name);
        // The type prefix comes off before unescaping, so that a slash in the prefix is not mixed
        // up with the style's own name.
        const std::string id = names::unescape_id(std::string_view(self).substr(std::string_view("ParagraphStyle/").size()));
        EXPECT_EQ(names::style_name_in(para, id), name) << self;
    }
}

TEST(IdmlNames, LayerColours) {
    EXPECT_EQ(names::layer_color_in("LightBlue"), (names::Rgb8{43, 155, 255}));
    // Colour names must match exactly; a space or a different letter case finds nothing instead of
    // a nearby colour.
    EXPECT_EQ(names::layer_color_in("Light Blue"), std::nullopt);
    EXPECT_EQ(names::layer_color_in("lightblue"), std::nullopt);
    EXPECT_EQ(names::layer_color_out({0, 84, 0}), "DarkGreen");
    EXPECT_EQ(names::layer_color_out({1, 2, 3}), std::nullopt);
    EXPECT_EQ(names::layer_colors().size(), 16u);
}

TEST(IdmlNames, Base64AndImageSignatures) {
    std::vector<std::uint8_t> bytes57(57, 0xAB);
    // 57 bytes are 19 groups of three and give 76 characters, one full line with no line break
    // after it.
    EXPECT_EQ(velmora_idml::base64_encode(bytes57).size(), 76u);
    std::vector<std::uint8_t> bytes58(58, 0xAB);
    const std::string text = velmora_idml::base64_encode(bytes58);
    // The 58th byte starts a second line: a break, then two characters and two padding signs.
    ASSERT_EQ(text.size(), 76u + 1 + 4);
    EXPECT_EQ(text[76], '\n');
    EXPECT_TRUE(text.ends_with("==")) << text;
    EXPECT_EQ(velmora_idml::base64_decode(text), bytes58);
    EXPECT_EQ(velmora_idml::base64_encode({}), "");
    // The URL-safe signs and missing padding are accepted too. "-", "_" and "8" are 62, 63 and 60,
    // together 18 bits; the first 16 are FB FF and the last two are dropped.
    EXPECT_EQ(velmora_idml::base64_decode("-_8\n"), (std::vector<std::uint8_t>{0xFB, 0xFF}));

    using velmora_idml::SniffedImage;
    auto sniff = [](std::vector<std::uint8_t> b) { return velmora_idml::sniff_image(b); };
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The eight signature bytes are enough for the type, but the size needs more data.
    EXPECT_EQ(sniff(png), (SniffedImage{"image/png", std::nullopt}));
    // Eight filler bytes stand where the first chunk's length and type would be. Width and height
    // follow at offset 16, high byte first, so 0 0 1 0 is 256.
    png.resize(16, 0);
    png.insert(png.end(), {0, 0, 1, 0, 0, 0, 0, 2});
    EXPECT_EQ(sniff(png), (SniffedImage{"image/png", std::pair{256u, 2u}}));
    // The first segment's length of 4 leads to the bytes 3 and 4, which are no marker, so the
    // search ends without a size.
    EXPECT_EQ(sniff({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2, 3, 4}), (SniffedImage{"image/jpeg", std::nullopt}));
    // The length of 4 counts its own two bytes, so the next marker, FF C0, is at offset 8. After
    // its length and precision comes the height (10) and then the width (20); the result puts the
    // width first.
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0, 10, 0, 20, 3, 0, 0};
    EXPECT_EQ(sniff(jpeg), (SniffedImage{"image/jpeg", std::pair{20u, 10u}}));
    // GIF sizes have the low byte first: 3 and 1 make 3 + 256 = 259.
    EXPECT_EQ(sniff({'G', 'I', 'F', '8', '9', 'a', 3, 1, 4, 0}), (SniffedImage{"image/gif", std::pair{259u, 4u}}));
    EXPECT_EQ(sniff({'%', 'P', 'D', 'F', '-'}), (SniffedImage{"application/pdf", std::nullopt}));
    EXPECT_EQ(sniff({'M', 'M', 0, '*'}), (SniffedImage{"image/tiff", std::nullopt}));
    // One byte short of the "%PDF" sign is not taken for a PDF.
    EXPECT_EQ(sniff({'%', 'P', 'D'}), std::nullopt);
    EXPECT_EQ(sniff({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}), (SniffedImage{"image/webp", std::nullopt}));
}

TEST(IdmlMaps, TotalMapsDefaultAndPartialMapsGiveNone) {
    using velmora_doc::item::AutoSize;
    EXPECT_EQ(names::auto_size_in("HeightOnly"), AutoSize::HeightOnly);
    // Maps of this kind always give a value: an unknown or wrongly cased word falls back to a
    // default. Others, like position_in below, return nullopt so that the caller can tell that
    // nothing matched.
    EXPECT_EQ(names::auto_size_in("heightonly"), AutoSize::Off);
    EXPECT_EQ(names::position_in("OTSuperscript"), velmora_doc::attrs::Position::OtSuperscript);
    EXPECT_EQ(names::position_in("otsuperscript"), std::nullopt);
    EXPECT_EQ(names::wrap_side_in("SideTowardsSpine"), velmora_doc::item::WrapSide::TowardsSpine);
    EXPECT_EQ(names::note_style_in("Asterisks"), velmora_doc::attrs::NumberStyle::Symbols);
    EXPECT_EQ(names::start_para_in("nextpage"), std::nullopt);
    EXPECT_EQ(names::unit_in("U"), velmora_geom::units::Unit::q);
    EXPECT_EQ(names::unit_in("Furlongs"), velmora_geom::units::Unit::points);
    EXPECT_EQ(names::align_in("ToBindingSide"), velmora_doc::attrs::Align::TowardsSpine);
    EXPECT_EQ(names::arrow_in("BarArrowHead"), velmora_doc::item::Arrowhead::Bar);
    // The nine anchor points are numbered from 0, with the centre at 4 and the bottom right at 8.
    EXPECT_EQ(names::anchor_in("BottomRightAnchor"), 8);
    EXPECT_EQ(names::anchor_in("CenterAnchor"), 4);
    EXPECT_EQ(names::corner_in("FancyCorner"), velmora_geom::corners::CornerShape::fancy);
    EXPECT_EQ(names::digits_in("HindiDigits"), velmora_doc::attrs::Digits(velmora_doc::attrs::Digits::Hindi));
    EXPECT_EQ(names::first_baseline_in("LeadingOffset"), velmora_doc::item::FirstBaseline::Leading);
    EXPECT_EQ(names::anchor_rel_in("PageMargins"), velmora_doc::anchored::AnchorRelative::PageMargin);
    // A missing value and the word "None" differ: the first gets the default fitting, the second
    // turns fitting off.
    EXPECT_EQ(names::fitting_in(std::nullopt), velmora_doc::item::Fitting::FillProportionally);
    EXPECT_EQ(names::fitting_in("None"), velmora_doc::item::Fitting::None);
    // Numbering formats are recognised from a sample of the numbers, not from a keyword.
    EXPECT_EQ(names::numbering_format_in("i, ii, iii"), velmora_doc::attrs::NumberStyle::LowerRoman);
    EXPECT_EQ(names::numbering_format_in("1"), velmora_doc::attrs::NumberStyle::Arabic);
    EXPECT_EQ(names::numbering_format_in(""), std::nullopt);
    EXPECT_EQ(names::numbering_format_in("-"), std::nullopt);
    // Two different mark names share one character, so the name cannot be recovered from the
    // character alone.
    EXPECT_EQ(velmora_idml::cjk::kenten_character("KentenFisheye"), velmora_idml::cjk::kenten_character("KentenBlackBullseye"));
    EXPECT_EQ(velmora_idml::cjk::kenten_character("None"), std::string());
    EXPECT_EQ(velmora_idml::cjk::kenten_character("Custom"), std::nullopt);
    EXPECT_EQ(velmora_idml::cjk::warichu_align_in("FullJustify"), velmora_doc::cjk::WarichuAlignment::Justify);
    // Spaces around the keyword are ignored here.
    EXPECT_EQ(velmora_idml::arabic::diacritic_in(" LoosePosition "), velmora_doc::arabic::DiacriticPosition::Loose);
}

TEST(IdmlMaps, StrokeTypesDelimitersAndSeparators) {
    // Spelling variants of a built-in stroke give the same type, and the lengths in a dashed name,
    // such as 3 and 2, are not carried over. The dashed and striped prefixes refer to a custom
    // style by name. Triple has no type of its own here and becomes the default, as Solid does.
    const std::pair<const char*, StrokeType> strokes[] = {
        {"StrokeStyle/$ID/ThickThin", StrokeType::ThickThin{}},
        {"StrokeStyle/$ID/Thick - Thin", StrokeType::ThickThin{}},
        {"StrokeStyle/$ID/Dashed (3 and 2)", StrokeType::dashed({})},
        {"StrokeStyle/$ID/Canned Dashed 3x2", StrokeType::dashed({})},
        {"DashedStrokeStyle/My Dash", StrokeType::style("My Dash")},
        {"StripedStrokeStyle/", StrokeType::style("")},
        {"StrokeStyle/$ID/Solid", StrokeType{}},
        {"StrokeStyle/$ID/Japanese Dots", StrokeType::Dotted{}},
        {"StrokeStyle/$ID/Right Slant Hash", StrokeType::Hashed{}},
        {"StrokeStyle/$ID/Triple", StrokeType{}},
    };
    for (const auto& [text, kind] : strokes) EXPECT_EQ(names::stroke_type_in(text), kind) << text;

    namespace u = velmora_doc::attrs::nested_until;
    // A string is a set of literal characters, so its spaces are kept; an enumeration is a keyword
    // and is trimmed.
    EXPECT_EQ(names::nested_until_in("string", " ab "), velmora_doc::attrs::NestedUntil(u::Chars{" ab "}));
    EXPECT_EQ(names::nested_until_in("enumeration", " Tabs "), velmora_doc::attrs::NestedUntil(u::Tab{}));
    EXPECT_EQ(names::nested_until_in("enumeration", "AnyWord"), velmora_doc::attrs::NestedUntil(u::Words{}));
    for (const velmora_doc::attrs::NestedUntil& until :
         {velmora_doc::attrs::NestedUntil(u::Sentences{}), velmora_doc::attrs::NestedUntil(u::Dropcap{}),
          velmora_doc::attrs::NestedUntil(u::Chars{"xy"}), velmora_doc::attrs::NestedUntil(u::EnSpace{})}) {
        // The type has to travel with the text, as it decides whether the text is read back as
        // characters or as a keyword.
        const auto [type, text] = names::nested_until_out(until);
        EXPECT_EQ(names::nested_until_in(type, text), until) << type << " " << text;
    }

    // A caret starts a code: ^t and ^y both give a tab and ^^ gives one caret. An unknown code or
    // a lone caret at the end stays as written, so no text is lost.
    EXPECT_EQ(names::toc_separator_in("^t"), "\t");
    EXPECT_EQ(names::toc_separator_in("a^^b"), "a^b");
    EXPECT_EQ(names::toc_separator_in("^x"), "^x");
    EXPECT_EQ(names::toc_separator_in("a^"), "a^");
    EXPECT_EQ(names::toc_separator_in("^y."), "\t.");
}

}  // namespace
