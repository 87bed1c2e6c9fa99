/*
 * Checks the XML tree in both directions: text parsed into El nodes, and El nodes written back as
 * text. The reading tests go through two helpers, one that expects success and one that hands back
 * the error's text, and they pin down whitespace, entities, numbers and the limit on depth. The
 * writing tests build trees by hand and compare the exact output, including what is escaped and
 * what is dropped. The last test joins both ways, with xmllint as an outside judge where it is
 * installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "idml/tests/helpers.hpp"
#include "idml/xml.hpp"

namespace {

using velmora_idml::xml::CData;
using velmora_idml::xml::El;
using velmora_idml::xml::Node;
using velmora_idml::xml::Pi;
using velmora_idml::xml::Text;
namespace xml = velmora_idml::xml;

// A failure prints the source text and the error, then goes on with an empty El, so one bad case
// does not hide those after it.
El parsed(std::string_view text) {
    auto el = xml::parse(text);
    EXPECT_TRUE(el) << text << ": " << (el ? "" : el.error());
    return el ? std::move(*el) : El();
}

// Text that parses by mistake gives `(parsed)`, which equals none of the expected messages and
// shows plainly in a failure.
std::string parse_error(std::string_view text) {
    auto el = xml::parse(text);
    return el ? std::string("(parsed)") : el.error();
}

TEST(XmlTree, ReadsTheEdgeCases) {
    EXPECT_EQ(parsed("<a/>"), parsed("<a></a>"));
    EXPECT_EQ(parsed("<a/>"), El("a"));
    // The byte order mark and the declaration leave no trace in the tree, and either kind of quote
    // is accepted.
    EXPECT_EQ(parsed("\xEF\xBB\xBF<?xml version='1.0'?>\n<a x='1'>t</a>"), parsed("<a x='1'>t</a>"));

    const El one = parsed("<a>x&amp;y<![CDATA[<z>]]></a>");
    // Text, a decoded entity and a CDATA section that follow each other become one Text node. A
    // comment between two pieces does not split them either.
    ASSERT_EQ(one.children.size(), 1u);
    EXPECT_EQ(std::get<Text>(one.children[0].value).text, "x&y<z>");
    EXPECT_EQ(std::get<Text>(parsed("<a>x<!-- c -->y</a>").children.at(0).value).text, "xy");
    // `&nbsp;` is not one of XML's five predefined entities. In element text an unknown entity is
    // dropped, here leaving no node at all, while in an attribute it stays as written, as
    // `&bogus;` shows below.
    EXPECT_TRUE(parsed("<a>&nbsp;</a>").children.empty());
    EXPECT_EQ(parsed("<a>&#x41;&#66;</a>").text_content(), "AB");
    // A literal tab or line break in an attribute becomes a space, but one written as a character
    // reference is kept. This is why the writer must write them as references.
    EXPECT_EQ(parsed("<a b='&#x9;1\t2\n3'/>").get("b"), "\t1 2 3");
    EXPECT_EQ(parsed("<a b='&bogus;'/>").get("b"), "&bogus;");
    // A byte that is not UTF-8 is replaced by U+FFFD in an attribute; in element text it is
    // refused, as the test of errors shows.
    EXPECT_EQ(parsed("<a b='\xFF'/>").get("b"), "\xEF\xBF\xBD");

    const El ws = parsed("<a><b/>\n  <c/></a>");
    std::vector<std::string> names;
    for (const El& el : ws.elements()) names.push_back(el.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
    // The line break and spaces between `b` and `c` are kept as a Text node, which elements()
    // passes over.
    EXPECT_EQ(ws.children.size(), 3u);

    const El content = parsed("<Content>x<?tg 7 ?>y</Content>");
    // A processing instruction does split the text, so there are three children. Its data is
    // trimmed, from `7 ` to `7`, and text_content leaves it out.
    ASSERT_EQ(content.children.size(), 3u);
    EXPECT_EQ(std::get<Pi>(content.children[1].value), (Pi{"tg", "7"}));
    EXPECT_EQ(content.text_content(), "xy");

    EXPECT_EQ(parsed("<?xml version='1.0'?><?aid style='50'?><Document/>").name, "Document");
    // Reading ends with the first root element, and a second one is ignored without an error.
    EXPECT_EQ(parsed("<a/><b/>").name, "a");
    EXPECT_EQ(std::get<Text>(parsed("<a>1\r\n2</a>").children[0].value).text, "1\n2");
}

TEST(XmlTree, RefusesWithItsTexts) {
    EXPECT_TRUE(parse_error("<a><b></a>").starts_with("XML error at "));
    // A missing end tag and a wrong one give different errors: this one has a fixed text, while
    // the mismatch above reports a position.
    EXPECT_EQ(parse_error("<a><b>"), "unexpected end of document");
    EXPECT_EQ(parse_error(" <!-- c --> \n<!-- d -->"), "empty document");
    EXPECT_EQ(parse_error(""), "empty document");
    EXPECT_TRUE(parse_error("<a>\xC3</a>").starts_with("cannot decode input using UTF-8: "));
    EXPECT_EQ(parse_error("<a b=1/>"), "the value of attribute `b` is not quoted");
    EXPECT_EQ(parse_error("<a b='1' b='2'/>"), "attribute `b` is repeated");
    // Two names that differ only in bytes that are not UTF-8 are one name once those bytes are replaced.
    EXPECT_EQ(parse_error("<a b\xff='1' b\xfe='2'/>"), "attribute `b\xef\xbf\xbd` is repeated");
    EXPECT_EQ(parse_error("<r><a b\xff='1' b\xfe='2'></a></r>"), "attribute `b\xef\xbf\xbd` is repeated");
    // The reference is well formed, but U+0001 is not a character that XML allows, so it is
    // refused and not dropped.
    EXPECT_EQ(parse_error("<a>&#1;</a>"), "the character reference &#1; names no XML character");
}

TEST(XmlTree, ExternalEntitiesAndExpansionAreNeverRead) {
    std::string text = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i) {
        text += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Each entity names the one before it ten times, and lol1 names the plain `lol`. Expanded,
        // lol9 would come to 10^9 copies.
        for (int k = 0; k < 10; ++k) text += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        text += "\">";
    }
    text += "]><r>&x;&lol9;</r>";
    const El r = parsed(text);
    EXPECT_EQ(r.name, "r");
    // Neither reference is looked up in the DOCTYPE. Both are treated as unknown entities in text
    // and dropped, so `r` stays empty.
    EXPECT_TRUE(r.children.empty());
}

TEST(XmlTree, DeepTreesNeverUseTheMachineStack) {
    // A million levels are refused at the depth limit.
    std::string million;
    // A million `<a>` of 3 bytes and a million `</a>` of 4 bytes make exactly 7,000,000.
    million.reserve(7'000'000);
    for (int i = 0; i < 1'000'000; ++i) million += "<a>";
    for (int i = 0; i < 1'000'000; ++i) million += "</a>";
    // The 513th `<a>` is the first one too many, and it ends at byte 513 * 3 = 1539. Reading stops
    // there, long before the rest of the text.
    EXPECT_EQ(parse_error(million), "XML error at 1539: elements nested deeper than 512");

    // Trees built deeper than any part copy, compare, collect, write and die
    // without recursion.
    El root("r");
    El* at = &root;
    for (int i = 0; i < 200'000; ++i) {
        at->push(El("a"));
        // `at` points into the children of its parent. It stays valid because nothing more is
        // added to the parent once `at` has moved down.
        at = at->children.back().el();
    }
    at->children.emplace_back(Text{"leaf"});
    El copy = root;
    EXPECT_EQ(copy, root);
    EXPECT_EQ(copy.text_content(), "leaf");
    // The assignment destroys the copied tree of 200,000 levels, which puts the destructor to the
    // test as well.
    copy = El("r");
    EXPECT_NE(copy, root);

    // Writing indents by depth, so a smaller tree shows its form.
    El shallow("r");
    at = &shallow;
    for (int i = 0; i < 3'000; ++i) {
        at->push(El("a"));
        at = at->children.back().el();
    }
    std::string out;
    // The indentation grows with the square of the depth: 3,000 levels already take about 9
    // million tabs, and 200,000 would take some 40 billion.
    shallow.write(out, 0);
    EXPECT_TRUE(out.starts_with("<r>\n\t<a>\n\t\t<a>\n"));
    EXPECT_NE(out.find(std::string(3'000, '\t') + "<a/>\n" + std::string(2'999, '\t') + "</a>\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\n\t\t</a>\n\t</a>\n</r>\n"));
}

TEST(XmlTree, Queries) {
    const El x = parsed("<X Fill='a'><Properties><Fill>b</Fill><Label> v </Label></Properties></X>");
    // An attribute comes before a child of Properties with the same name. prop_el, below, looks
    // only at the child and so gives `b`.
    EXPECT_EQ(x.prop("Fill"), "a");
    EXPECT_EQ(x.prop("Label"), " v ");
    EXPECT_EQ(x.num("Label"), std::nullopt);
    EXPECT_EQ(x.prop("None"), std::nullopt);
    EXPECT_EQ(x.prop_el("Fill")->text_content(), "b");
    // Only the first Properties element is searched, even when it is empty.
    EXPECT_EQ(parsed("<X><Properties/><Properties><A>1</A></Properties></X>").prop("A"), std::nullopt);

    const El n = parsed(
        "<N a=' 12 ' b='.5' c='5.' d='1e3' e='12pt' f='' g='NaN' h='-Infinity' i='+7' j='1 2' k='e3' l='.'"
        " m='1e' n='0x10' o='1e999' p='-1e-999'/>");
    EXPECT_EQ(n.num("a"), 12.0);
    EXPECT_EQ(n.num("b"), 0.5);
    EXPECT_EQ(n.num("c"), 5.0);
    EXPECT_EQ(n.num("d"), 1000.0);
    // Apart from spaces round it, the whole value has to be a decimal number: a unit, a second
    // number, a lone point, an unfinished exponent or a hex form makes it absent. `z` is not in
    // the element at all.
    for (const char* none : {"e", "f", "j", "k", "l", "m", "n", "z"}) EXPECT_EQ(n.num(none), std::nullopt) << none;
    EXPECT_TRUE(std::isnan(*n.num("g")));
    EXPECT_EQ(n.num("h"), -HUGE_VAL);
    EXPECT_EQ(n.num("i"), 7.0);
    // A number too large becomes infinity and one too small becomes zero; neither is treated as
    // absent. The -1e-999 may keep its sign, since -0.0 equals 0.0.
    EXPECT_EQ(n.num("o"), HUGE_VAL);
    EXPECT_EQ(n.num("p"), 0.0);
    // Readers take numbers through finite_num: NaN and infinities are absent.
    EXPECT_EQ(n.finite_num("g"), std::nullopt);
    EXPECT_EQ(n.finite_num("h"), std::nullopt);
    EXPECT_EQ(n.finite_num("a"), 12.0);

    const El b = parsed("<B a='true' b=' false ' c='True' d='1'/>");
    EXPECT_EQ(b.boolean("a"), true);
    EXPECT_EQ(b.boolean("b"), false);
    // Only lower-case `true` and `false` count, with spaces allowed round them.
    EXPECT_EQ(b.boolean("c"), std::nullopt);
    EXPECT_EQ(b.boolean("d"), std::nullopt);

    EXPECT_EQ(El("idPkg:Story").local(), "Story");
    EXPECT_EQ(El("a:b:c").local(), "c");
    // get compares the full attribute name with its prefix, while find_all, below, goes by the
    // local name of elements.
    EXPECT_EQ(parsed("<a idPkg:src='x'/>").get("src"), std::nullopt);
    const El list = parsed("<r><p:A/><B/><A><A/></A></r>");
    // `p:A` and the outer `A` are found; the `A` inside it is not, because only direct children
    // are searched.
    EXPECT_EQ(list.find_all("A").size(), 2u);
    EXPECT_EQ(list.cloned_elements().size(), 3u);
}

TEST(XmlWriter, WritesTheTextForm) {
    auto written = [](const El& el, std::size_t depth = 0) {
        std::string out;
        el.write(out, depth);
        return out;
    };
    EXPECT_EQ(written(El("Fill")), "<Fill/>\n");
    // An empty Text child is still a child, so the element gets a start and an end tag instead of
    // the short form.
    EXPECT_EQ(written(El("Fill").text("")), "<Fill></Fill>\n");
    El attr("A");
    attr.set("v", "a\"b<c&d\t");
    attr.children.emplace_back(Text{"a\"b<c&d\t>"});
    // Quotes are escaped only in the attribute. The tab is a reference there, since reading would
    // otherwise turn it into a space, and stays as it is in the text.
    EXPECT_EQ(written(attr), "<A v=\"a&quot;b&lt;c&amp;d&#x9;\">a\"b&lt;c&amp;d\t&gt;</A>\n");
    El dropped("D");
    dropped.set("v", "x\x01y\xEF\xBF\xBFz\n\r");
    dropped.children.emplace_back(Text{"x\x01y\xEF\xBF\xBEz\xEF\xBF\xBD"});
    // U+0001, U+FFFE and U+FFFF are not XML characters and are left out. U+FFFD is a valid one and
    // stays.
    EXPECT_EQ(written(dropped), "<D v=\"xyz&#xa;&#xd;\">xyz\xEF\xBF\xBD</D>\n");
    El cdata("C");
    cdata.children.emplace_back(CData{"x]]>y"});
    // `]]>` would end the section early, so it is divided between two sections, and reading joins
    // them again.
    EXPECT_EQ(written(cdata), "<C><![CDATA[x]]]]><![CDATA[>y]]></C>\n");
    EXPECT_EQ(parsed(written(cdata)).text_content(), "x]]>y");
    El pi("P");
    pi.children.emplace_back(Pi{"tg", ""});
    EXPECT_EQ(written(pi), "<P><?tg?></P>\n");

    El layer("Layer");
    layer.set("Self", "ub");
    layer.set("Name", "L");
    layer.set("Visible", true);
    // Setting a name again replaces its value in place, so Name keeps its position before Visible.
    layer.set("Name", "M");
    layer.set("Count", std::uint32_t{3});
    EXPECT_EQ(written(layer), "<Layer Self=\"ub\" Name=\"M\" Visible=\"true\" Count=\"3\"/>\n");
    El doc("Document");
    doc.push(El("Layer"));
    // The 8-bit value must be written as the number 255 and not as a character.
    doc.push(El("S").attr("a", std::uint8_t{255}).attr("b", std::int16_t{-2}).attr("c", std::uint64_t{1} << 40));
    EXPECT_EQ(written(doc), "<Document>\n\t<Layer/>\n\t<S a=\"255\" b=\"-2\" c=\"1099511627776\"/>\n</Document>\n");
    El mixed("M");
    mixed.children.emplace_back(Text{"t"});
    mixed.push(El("E").text("x"));
    // Text among elements is written without a line break or indentation of its own, so the `t`
    // stands directly before the two tabs of the child.
    EXPECT_EQ(written(mixed, 1), "\t<M>\nt\t\t<E>x</E>\n\t</M>\n");
    EXPECT_EQ(xml::document_with_pi(El("R"), "<?tg a?>"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?tg a?>\n<R/>\n");
    // An empty instruction still takes up its line, which leaves a blank one.
    EXPECT_EQ(xml::document_with_pi(El("R"), ""),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n<R/>\n");
}

TEST(XmlWriter, WrittenPartsPassXmllint) {
    // A non-zero status means the tool cannot be run; the test is then skipped and does not fail.
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    El root("idPkg:Story");
    root.set("xmlns:idPkg", "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging");
    root.set("Weird", "\"<&>'\t\n\r\x02");
    El content("Content");
    content.children.emplace_back(Text{"a<b>&c]]>d\x03\xEF\xBF\xBF"});
    content.children.emplace_back(CData{"]]>x]]>"});
    content.children.emplace_back(Pi{"ACE", "7"});
    root.push(std::move(content));
    const std::string text = xml::document_with_pi(root, "<?aid style=\"50\"?>");
    const auto file = std::filesystem::temp_directory_path() / "velmora_idml_written.xml";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before xmllint opens it. Binary mode keeps the line ends as written.
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0) << text;
    std::filesystem::remove(file);
    // And reads back as written, minus what XML cannot carry.
    const El back = parsed(text);
    EXPECT_EQ(back.get("Weird"), "\"<&>'\t\n\r");
    // The Text and the CDATA join in text_content, and the instruction adds nothing. U+0003 and
    // U+FFFF are gone, but every `]]>` has survived.
    EXPECT_EQ(back.child("Content")->text_content(), "a<b>&c]]>d]]>x]]>");
}

}  // namespace
