/*
 * Drives the XML pull reader over small inputs and checks its events, its errors and its helpers
 * for references and line ends. xml_run pulls events until End or an error and flattens each one
 * to a string, so a whole parse compares as a vector. xml_accepts reduces such a run to a yes or
 * no, which the last test holds against the exit status of xmllint. Inputs that must fail are
 * checked by error kind and byte offset as well.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/xml/reader.hpp"

namespace {

using base::xml::ErrorKind;
using base::xml::EventKind;
using base::xml::Reader;

struct XmlRun {
    std::vector<std::string> events;  // "kind:name:text"
    std::optional<base::xml::Error> error;
    std::size_t depth_at_end = 0;
    bool saw_element = false;
};

// Stops at the first error or at End, which is itself not recorded. Events seen before an error
// stay in the result.
XmlRun xml_run(std::string_view text, std::size_t max_depth = 512) {
    XmlRun run;
    Reader reader(text, {.max_depth = max_depth});
    for (;;) {
        auto event = reader.next();
        if (!event) {
            // This return leaves depth_at_end at 0 even with elements open, so a caller has to
            // look at error before trusting the depth.
            run.error = event.error();
            return run;
        }
        if (event->kind == EventKind::End) break;
        if (event->kind == EventKind::StartTag || event->kind == EventKind::EmptyTag) run.saw_element = true;
        std::string line = std::to_string(static_cast<int>(event->kind)) + ":" + std::string(event->name) + ":" +
                           std::string(event->text);
        // Attributes are taken from the reader while their tag is the current event. The values
        // are raw: b="&amp;" is recorded as b=&amp;.
        for (const auto& a : reader.attributes()) line += " " + std::string(a.name) + "=" + std::string(a.raw);
        run.events.push_back(line);
    }
    run.depth_at_end = reader.depth();
    return run;
}

// The reader itself ends without an error on "<a><b>" and on input with no element, so the depth
// and saw_element are needed to refuse both.
bool xml_accepts(std::string_view text) {
    const XmlRun run = xml_run(text);
    return !run.error && run.depth_at_end == 0 && run.saw_element;
}

TEST(XmlReader, EventsOfADocument) {
    // The leading byte order mark yields no event, and the "]>" inside the quoted entity value
    // must not end the DOCTYPE.
    const XmlRun run = xml_run(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r [<!ENTITY x \"]>\">]>"
        "<r a='1' b = \"&amp;\"><!-- c -->x&lt;<![CDATA[<y>]]><?tg 7 ?><e/></r>");
    ASSERT_FALSE(run.error) << run.error->text();
    // The leading digit is the integer value of EventKind, so reordering that enum breaks this
    // list. The reference &lt; is an event of its own that ends the text "x" before it.
    const std::vector<std::string> expected = {
        "6:xml: version=\"1.0\" encoding=\"UTF-8\"", "3::\n", "8:: r [<!ENTITY x \"]>\">]",
        "0:r: a=1 b=&amp;", "5:: c ", "3::x", "9:lt:", "4::<y>", "7:tg: 7 ", "1:e:", "2:r:"};
    EXPECT_EQ(run.events, expected);
}

TEST(XmlReader, ErrorsCarryTheirKindAndOffset) {
    struct Case {
        std::string_view text;
        ErrorKind kind;
        std::size_t offset;
    };
    // Offsets count bytes from 0. In "<a><b></a>" the two start tags fill 0 to 5, so the
    // mismatched end tag is reported at 6. A repeated attribute is reported past its whole tag,
    // here at 16.
    const Case cases[] = {
        {"<a><b></a>", ErrorKind::Syntax, 6},
        {"<a>x & y</a>", ErrorKind::Syntax, 5},
        {"<a b=1/>", ErrorKind::Attribute, 5},
        {"<a b/>", ErrorKind::Attribute, 4},
        {"<a b='1' b='2'/>", ErrorKind::Attribute, 16},
        {"<a>&#0;</a>", ErrorKind::Reference, 3},
        {"<a>\xFF</a>", ErrorKind::Encoding, 3},
        {"<a>\x01</a>", ErrorKind::Syntax, 3},
        {"<a>]]></a>", ErrorKind::Syntax, 3},
        {"<a/><?xml version='1.0'?>", ErrorKind::Syntax, 4},
        {"</a>", ErrorKind::Syntax, 0},
    };
    for (const Case& c : cases) {
        const XmlRun run = xml_run(c.text);
        ASSERT_TRUE(run.error) << c.text;
        EXPECT_EQ(run.error->kind, c.kind) << c.text;
        EXPECT_EQ(run.error->offset, c.offset) << c.text;
    }
    EXPECT_EQ(xml_run("<a><b></a>").error->text(), "XML error at 6: end tag </a> does not match <b>");
    // Encoding errors word their text differently: the offset comes last and the offending byte is
    // named.
    EXPECT_EQ(xml_run("<a>\xFF</a>").error->text(), "cannot decode input using UTF-8: invalid byte 0xFF at offset 3");
}

TEST(XmlReader, DepthIsLimitedByTheCaller) {
    std::string deep;
    for (int i = 0; i < 4; ++i) deep += "<a>";
    EXPECT_FALSE(xml_run(deep, 4).error);
    // An empty tag counts against the limit although it opens nothing. Four "<a>" fill bytes 0 to
    // 11 and "<b/>" ends at 16, the offset reported.
    const XmlRun run = xml_run(deep + "<b/>", 4);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->text(), "XML error at 16: elements nested deeper than 4");
    // A million levels fail at the limit without using the machine stack.
    std::string million;
    million.reserve(3'000'000);
    for (int i = 0; i < 1'000'000; ++i) million += "<a>";
    // The 513th tag starts at 512 * 3 = 1536 and ends at 1539.
    EXPECT_EQ(xml_run(million).error->text(), "XML error at 1539: elements nested deeper than 512");
}

TEST(XmlReader, UnclosedElementsAreTheCallersToRefuse) {
    Reader reader("<a><b>x", {});
    for (;;) {
        auto event = reader.next();
        ASSERT_TRUE(event);
        if (event->kind == EventKind::End) break;
    }
    EXPECT_EQ(reader.depth(), 2u);
    // The error names the innermost open element and points at the end of the 7-byte input.
    EXPECT_EQ(reader.unclosed_error().text(), "XML error at 7: unexpected end of input: <b> is not closed");
}

TEST(XmlReader, DocumentTypesAreSkippedUnread) {
    std::string lol = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i) {
        lol += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Each entity refers ten times to the one before it, lol1 to the unnumbered lol. Expanded,
        // lol9 would be a billion copies.
        for (int k = 0; k < 10; ++k) lol += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        lol += "\">";
    }
    lol += "<!-- ]> --><?p ]>?>]><r>&x;&lol9;</r>";
    const XmlRun run = xml_run(lol);
    ASSERT_FALSE(run.error) << run.error->text();
    // The events are the DOCTYPE, the start tag, two references and the end tag. References come
    // out by name with empty text, so nothing was expanded.
    ASSERT_EQ(run.events.size(), 5u);
    EXPECT_EQ(run.events[2], "9:x:");
    EXPECT_EQ(run.events[3], "9:lol9:");
}

TEST(XmlReader, AttributeValuesAndCharacterData) {
    // A tab written as a reference survives, while a literal tab becomes a space and a CR LF pair
    // becomes a single space.
    EXPECT_EQ(base::xml::normalize_attribute("a&#x9;b\tc\r\nd&amp;"), "a\tb c d&");
    EXPECT_EQ(base::xml::normalize_attribute("&bogus;"), std::nullopt);
    EXPECT_EQ(base::xml::normalize_attribute("&#1;"), std::nullopt);
    EXPECT_EQ(base::xml::normalize_attribute("\xC3"), std::nullopt);
    std::string out;
    base::xml::append_char_data(out, "a\r\nb\rc\n");
    EXPECT_EQ(out, "a\nb\nc\n");
    EXPECT_EQ(base::xml::char_reference("#x10FFFF"), U'\U0010FFFF');
    EXPECT_EQ(base::xml::char_reference("#x110000"), std::nullopt);
    EXPECT_EQ(base::xml::char_reference("#xD800"), std::nullopt);
    // The number does not fit in 32 bits, so this also covers overflow while the digits are read.
    EXPECT_EQ(base::xml::char_reference("#99999999999"), std::nullopt);
}

// Accept and refuse agree with xmllint on a corpus free of what the reader
// lets through on purpose.
TEST(XmlReader, AgreesWithXmllint) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    // The corpus holds no expected results, since xmllint supplies them. An entry ends at its
    // first NUL byte because the views are made from plain literals.
    const std::string_view corpus[] = {
        "<a/>",
        "<a></a>",
        "<a>x</b>",
        "<a><b></a>",
        "<a><b>",
        "<a",
        "<a b='1' c=\"2\"/>",
        "<a b='1'c='2'/>",
        "<a b='1' b='2'/>",
        "<a b=1/>",
        "<a b/>",
        "<a b='<'/>",
        "<a b='&amp;&#65;&#x42;'/>",
        "<a b='x & y'/>",
        "<a>x & y</a>",
        "<a>&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x;</a>",
        "<a>]]></a>",
        "<a>]] ></a>",
        "<a><![CDATA[<x>&]]></a>",
        "<a><![CDATA[x</a>",
        "<![CDATA[x]]><a/>",
        "<a>\x01</a>",
        "<a>\xC3\xA9</a>",
        "<a>\xFF</a>",
        "<a>\xEF\xBF\xBE</a>",
        "<?xml version=\"1.0\"?><a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>",
        "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
        "<?xml encoding=\"UTF-8\"?><a/>",
        " <?xml version=\"1.0\"?><a/>",
        "<a/><?xml version=\"1.0\"?>",
        "<?xml-stylesheet href='x'?><a/>",
        "<?XML version='1.0'?><a/>",
        "<a><?pi data?></a>",
        "<a><?pi?></a>",
        "<a><? pi?></a>",
        "<a><!-- x --></a>",
        "<a><!-- x -></a>",
        "<1a/>",
        "<a1.-_:b/>",
        "<\xC3\xA9t\xC3\xA9/>",
        "<a\xC3\x97/>",
        "<a></a >",
        "<a></ a>",
        "< a/>",
        "<a / >",
        "<a/ >",
        "<a b = '1' />",
        "<a>\r\n</a>",
        "<a><b/><c/></a>",
        "<!x><a/>",
        "<a><!x></a>",
        "",
        "<!-- only -->",
    };
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "velmora_xml_corpus.xml";
    for (const std::string_view text : corpus) {
        {
            // Binary mode keeps "\r\n" as written. The enclosing block closes the stream, so the
            // bytes are on disk before xmllint starts.
            std::ofstream out(file, std::ios::binary);
            out << text;
        }
        const std::string command = "xmllint --noout " + file.string() + " >/dev/null 2>&1";
        const bool xmllint = std::system(command.c_str()) == 0;
        EXPECT_EQ(xml_accepts(text), xmllint) << "input: " << text;
    }
    std::filesystem::remove(file);
}

}  // namespace
