// The DTD reader and the validator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dtd/dtd.hpp"

namespace {

using namespace velmora_engine::dtd;

// Turns either outcome into a string: the error's text when the reader refuses the input, or the
// marker `(read)` when it accepts it. A case that is wrongly accepted then shows up as a plain
// mismatch, and the error of a successful result is never touched.
std::string parse_error(std::string_view text) {
    auto dtd = parse(text);
    return dtd ? std::string("(read)") : dtd.error().text();
}

// Shows the model of the element declared at position `i`, counting from 0. `at` throws past the
// end, and an `EMPTY`, `ANY` or mixed model has no content tree to show, so it gives the marker
// text instead.
std::string model_text(const Dtd& dtd, std::size_t i) {
    const auto* children = std::get_if<Children>(&dtd.elements.at(i).second);
    return children ? show(children->cp) : std::string("(not element content)");
}

// Joins each problem as `path: message` and keeps their order, so comparing the result also checks
// the order of reporting.
std::vector<std::string> messages(const std::vector<Problem>& problems) {
    std::vector<std::string> out;
    for (const Problem& p : problems) out.push_back(p.path + ": " + p.message);
    return out;
}

TEST(DtdReader, RefusesBadModelsWithTheirMessages) {
    struct Case {
        const char* dtd;
        const char* error;
    };
    // A name runs on to the next space or the end of the declaration, so `a(b)` is read wholly as
    // the name and leaves an empty model, hence the unexpected `end`. A group takes one repetition
    // mark; in `(b)?*` the `*` is left over after the model. Attribute lists, comments and
    // entities alone don't make a readable DTD, and neither does empty text.
    const Case cases[] = {
        {"<!ELEMENT a (b, c | d)>", "<!ELEMENT a>: mixed `,` and `|` in one group"},
        {"<!ELEMENT a (b, c>", "<!ELEMENT a>: unexpected `end` in a content model"},
        {"<!ELEMENT a (b) c>", "<!ELEMENT a>: unexpected `c` after the content model"},
        {"<!ELEMENT a(b)>", "<!ELEMENT a(b)>: unexpected `end` in a content model"},
        {"<!ELEMENT a (b | *)>", "<!ELEMENT a>: unexpected `*` in a content model"},
        {"<!ELEMENT a (b)?*>", "<!ELEMENT a>: unexpected `*` after the content model"},
        {"<!ATTLIST a x CDATA #REQUIRED><!-- c --><!ENTITY % e 'x'>", "no element declarations"},
        {"", "no element declarations"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.dtd), c.error) << c.dtd;
}

TEST(DtdReader, ReadsModelsAsWritten) {
    struct Case {
        const char* dtd;
        const char* shown;  // the first element's model
    };
    // The shown form has its own spacing, `, ` and ` | `, whatever the source used, but keeps the
    // parentheses as written: `b+` gains none and `(b)` loses none. Names may hold `:` and `.`. In
    // the last row the entity is replaced before the model is read, so `(%parts;)*` shows as `(b |
    // c)*`.
    const Case cases[] = {
        {"<!ELEMENT sec ( title , ( para | note ) * )>", "(title, (para | note)*)"},
        {"<!ELEMENT a b+>", "b+"},
        {"<!ELEMENT a (b)>", "(b)"},
        {"<!ELEMENT a ((x:b.c)?, d)>", "((x:b.c)?, d)"},
        {"<!ENTITY % parts 'b | c'><!ELEMENT a (%parts;)*>", "(b | c)*"},
    };
    for (const Case& c : cases) {
        auto dtd = parse(c.dtd);
        ASSERT_TRUE(dtd) << c.dtd << ": " << dtd.error().text();
        EXPECT_EQ(model_text(*dtd, 0), c.shown) << c.dtd;
    }
}

TEST(DtdReader, CommentsEmptyAnyAndMixed) {
    auto dtd = parse("<!-- <!ELEMENT b ANY> --><!ELEMENT a EMPTY>");
    ASSERT_TRUE(dtd);
    // One element, not two: the declaration inside the comment must not be read.
    ASSERT_EQ(dtd->elements.size(), 1u);
    EXPECT_EQ(dtd->elements[0].first, "a");
    EXPECT_TRUE(std::holds_alternative<Empty>(dtd->elements[0].second));

    auto mixed = parse("<!ENTITY % inline 'em | strong'>"
                       "<!ELEMENT p (#PCDATA | %inline;)*><!ELEMENT q (#PCDATA|em|strong)*><!ELEMENT r (#PCDATA)>"
                       "<!ELEMENT s ANY>");
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->elements.size(), 4u);
    // `%inline;` becomes `em | strong` before the model is read, so `p` and `q`, written
    // differently, get equal models. `(#PCDATA)` alone is a `Mixed` with no names, which is a
    // different model from `Empty`.
    EXPECT_EQ(mixed->elements[0].second, (Model{Mixed{{"em", "strong"}}}));
    EXPECT_EQ(mixed->elements[1].second, mixed->elements[0].second);
    EXPECT_EQ(mixed->elements[2].second, (Model{Mixed{}}));
    EXPECT_TRUE(std::holds_alternative<Any>(mixed->elements[3].second));
    EXPECT_EQ(mixed->element_names(), (std::vector<std::string>{"p", "q", "r", "s"}));
}

TEST(DtdReader, KeepsOnlyRequiredAttributes) {
    auto dtd = parse("<!ELEMENT img EMPTY><!ATTLIST img src CDATA #REQUIRED alt CDATA #IMPLIED>"
                     "<!ATTLIST a lang CDATA #FIXED 'en' href CDATA #REQUIRED>"
                     "<!ATTLIST b align (left | right) 'left' id ID #REQUIRED>"
                     "<!ATTLIST img title CDATA \"a b\" kind CDATA #REQUIRED>");
    ASSERT_TRUE(dtd);
    // Both lists for `img` add to one entry, in order: `src` from the first and `kind` from the
    // second. The quoted default `"a b"` has to be skipped as one value, or its `b` would be taken
    // for an attribute name; the same goes for the choice `(left | right)` and its default. `a`
    // and `b` have entries though no element of that name is declared.
    EXPECT_EQ(dtd->required.at("img"), (std::vector<std::string>{"src", "kind"}));
    EXPECT_EQ(dtd->required.at("a"), (std::vector<std::string>{"href"}));
    EXPECT_EQ(dtd->required.at("b"), (std::vector<std::string>{"id"}));
}

TEST(DtdReader, ConditionalSectionsSwallowTheirFirstDeclaration) {
    auto dtd = parse("<![INCLUDE[<!ELEMENT lost ANY><!ELEMENT kept ANY>]]>"
                     "<![IGNORE[<!ELEMENT lost2 ANY><!ELEMENT read ANY>]]>");
    ASSERT_TRUE(dtd);
    // The keywords `INCLUDE` and `IGNORE` have no effect on what is kept: in both sections the
    // first declaration goes with the opening bracket and the second is read.
    EXPECT_EQ(dtd->element_names(), (std::vector<std::string>{"kept", "read"}));
}

TEST(DtdReader, ParameterEntitiesAreBounded) {
    // A self-reference stops after eight rounds.
    auto self = expand_entities("<!ENTITY % a 'x%a;'>%a;");
    ASSERT_TRUE(self);
    // Each round turns `%a;` into `x%a;`, so eight rounds leave eight `x` and one unexpanded
    // reference. The check for nine below rules out a ninth round.
    EXPECT_TRUE(self->ends_with("xxxxxxxx%a;")) << *self;
    EXPECT_FALSE(self->ends_with("xxxxxxxxx%a;")) << *self;

    // Entities declared in any order expand; a value's reference to a later
    // entity expands in the same round.
    auto chain = expand_entities("<!ENTITY % a '[%b;]'><!ENTITY % b '%c;'><!ENTITY % c 'z'>%a;");
    ASSERT_TRUE(chain);
    EXPECT_TRUE(chain->ends_with("[z]")) << *chain;

    // The classic doubling set: each level is declared before the one it
    // uses, so one round expands them all; it stops at the growth limit.
    std::string bomb = "<!ELEMENT a (%e40;)>";
    // Counting down declares `e40` first and `e0` last. Each level doubles the one below, so full
    // expansion of the 16 bytes in `e0` would need 16 * 2^40 bytes; the limit has to stop the work
    // while it is under way, not measure the result.
    for (int i = 40; i >= 1; --i)
        bomb += "<!ENTITY % e" + std::to_string(i) + " '%e" + std::to_string(i - 1) + ";%e" + std::to_string(i - 1) + ";'>";
    bomb += "<!ENTITY % e0 'xxxxxxxxxxxxxxxx'>";
    // The limit is relative to the input: its own size plus 1048576 bytes.
    EXPECT_EQ(parse_error(bomb),
              "parameter entities expand the DTD beyond " + std::to_string(bomb.size() + 1048576) + " bytes");
    // Declared the other way round, the text doubles once a round.
    std::string slow = "<!ENTITY % e0 '" + std::string(8192, 'x') + "'>";
    // Eight doublings of 8192 bytes make 8192 * 256 = 2097152 bytes, past the 1048576 that may be
    // added, so the growth limit must also catch text that grows over several rounds.
    for (int i = 1; i <= 8; ++i)
        slow += "<!ENTITY % e" + std::to_string(i) + " '%e" + std::to_string(i - 1) + ";%e" + std::to_string(i - 1) + ";'>";
    slow += "<!ELEMENT a (%e8;)>";
    EXPECT_TRUE(parse_error(slow).starts_with("parameter entities expand the DTD beyond ")) << parse_error(slow);
}

TEST(DtdReader, DeeplyNestedModelsFailWithoutRecursing) {
    std::string deep = "<!ELEMENT a ";
    deep += std::string(100000, '(') + "b" + std::string(100000, ')') + ">";
    EXPECT_EQ(parse_error(deep), "<!ELEMENT a>: content model nested too deeply");
    // Together the two inputs fix that 256 nested groups are read and 100000 are refused; the
    // exact limit between them isn't tested. The `*` belongs to the outermost group, so matching
    // two `b` children passes through all the levels twice.
    std::string limit = "<!ELEMENT a " + std::string(256, '(') + "b" + std::string(256, ')') + "*><!ELEMENT b EMPTY>";
    auto dtd = parse(limit);
    ASSERT_TRUE(dtd) << dtd.error().text();
    EXPECT_TRUE(validate(*dtd, "<a><b/><b/></a>").empty());
}

TEST(DtdMatcher, RepetitionsOfWhatMatchesNothingTerminate) {
    // The inner part can match no children at all, so a matcher that repeats the outer group
    // without checking for progress would loop forever.
    for (const char* model : {"<!ELEMENT r (a*)*><!ELEMENT a EMPTY>", "<!ELEMENT r (a?)+><!ELEMENT a EMPTY>"}) {
        auto dtd = parse(model);
        ASSERT_TRUE(dtd);
        for (const char* xml : {"<r/>", "<r><a/></r>", "<r><a/><a/><a/></r>"})
            EXPECT_TRUE(validate(*dtd, xml).empty()) << model << " " << xml;
        // Two problems: the children of `r` don't fit its model, and `b` isn't declared.
        EXPECT_EQ(messages(validate(*dtd, "<r><b/></r>")).size(), 2u) << model;
    }
}

TEST(DtdMatcher, ModelsMatchWholeListsOfChildren) {
    struct Case {
        const char* model;
        std::vector<std::string> yes;
        std::vector<std::string> no;
    };
    // Each letter of a string stands for one child, so `abba` is four children and the empty
    // string is none. In `((a, b)*, a)` and `(a*, a)` an `a` may continue the repetition or be the
    // last child, so the matcher must keep both possibilities open until the list ends.
    const Case cases[] = {
        {"(a, b?, c)", {"ac", "abc"}, {"", "ab", "abbc", "ca"}},
        {"(a | b)+", {"a", "abba"}, {"", "abc"}},
        {"((a, b)*, a)", {"a", "aba", "ababa"}, {"", "ab", "abab"}},
        {"(a*, a)", {"a", "aaa"}, {""}},
        {"((a | b), c)*", {"", "acbc"}, {"ac b", "ab"}},
        {"(a?, (b, a?)*)", {"", "a", "ab", "bab", "abba"}, {"aa", "c"}},
    };
    for (const Case& c : cases) {
        auto dtd = parse(std::string("<!ELEMENT r ") + c.model + ">");
        ASSERT_TRUE(dtd) << c.model;
        const Cp& cp = std::get<Children>(dtd->elements.front().second).cp;
        auto names = [](std::string_view letters) {
            std::vector<std::string> out;
            for (const char l : letters) out.emplace_back(1, l);
            return out;
        };
        for (const std::string& y : c.yes) EXPECT_TRUE(matches(cp, names(y))) << c.model << " " << y;
        for (const std::string& n : c.no) EXPECT_FALSE(matches(cp, names(n))) << c.model << " " << n;
    }
}

TEST(DtdMatcher, NestedRepeatedGroupsMatchWithoutBacktracking) {
    // Ten repeated groups, one inside the next, over thirty children: a
    // backtracking matcher tries every way of splitting them between the groups.
    std::string model = "a";
    // Wraps the model ten times, alternating `(...)*` and `(..., b?)*`: `a`, then `(a)*`, then
    // `((a)*, b?)*`, and so on.
    for (int i = 0; i < 10; ++i) model = "(" + model + (i % 2 ? ", b?)*" : ")*");
    auto dtd = parse("<!ELEMENT r " + model + "><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>");
    ASSERT_TRUE(dtd) << model;
    std::string children;
    for (int i = 0; i < 30; ++i) children += i % 3 == 2 ? "<b/>" : "<a/>";
    EXPECT_TRUE(validate(*dtd, "<r>" + children + "</r>").empty());
    // `c` is declared and empty, so the one problem is that `r` doesn't match. The stray child
    // comes last here and second in the next check, so failure is tried both after a long match
    // and near its start.
    EXPECT_EQ(validate(*dtd, "<r>" + children + "<c/></r>").size(), 1u);
    EXPECT_EQ(validate(*dtd, "<r><a/><c/>" + children + "</r>").size(), 1u);
}

const char* const kBookDtd =
    "<!ELEMENT list (item | note)*><!ELEMENT item (#PCDATA)><!ELEMENT note EMPTY>"
    "<!ELEMENT sec (title, (para | note)*)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA | em)*>"
    "<!ELEMENT em (#PCDATA)><!ATTLIST item id CDATA #REQUIRED>";

TEST(DtdValidator, ReportsProblemsWithTheirPaths) {
    auto dtd = parse(kBookDtd);
    ASSERT_TRUE(dtd);
    struct Case {
        const char* xml;
        std::vector<std::string> problems;
    };
    // The root has no position in a path, and below it positions count from 1. Only XML white
    // space is ignored, so a no-break space (C2 A0) makes `note` non-empty, and so does an empty
    // CDATA section. An element's own problem comes before those of its children, and the children
    // of an undeclared element are still checked. What follows the root's end tag adds no problem.
    const Case cases[] = {
        {"<sec><title>T</title><para/><note/><para>p <em>e</em></para></sec>", {}},
        {"<sec><para/><title/></sec>", {"sec: `sec` contains para, title; the DTD asks for (title, (para | note)*)"}},
        {"<sec>  </sec>", {"sec: `sec` contains nothing; the DTD asks for (title, (para | note)*)"}},
        {"<sec>x<title/></sec>", {"sec: `sec` can't contain text"}},
        {"<list><item id='1'/><note/><item/></list>",
         {"list/item[2]: `item` is missing the required attribute `id`"}},
        {"<list><item id='1'/><note>&amp;</note><bad><item/></bad></list>",
         {"list: `list` contains item, note, bad; the DTD asks for (item | note)*",
          "list/note[1]: `note` should be empty", "list/bad[1]: `bad` isn't declared in the DTD",
          "list/bad[1]/item[1]: `item` is missing the required attribute `id`"}},
        {"<list><note>\xC2\xA0</note></list>", {"list/note[1]: `note` should be empty"}},
        {"<list><note> \t\r\n</note></list>", {}},
        {"<list><note><![CDATA[]]></note></list>", {"list/note[1]: `note` should be empty"}},
        {"<para><title/></para>", {"para: `title` isn't allowed in `para`"}},
        {"<list></list><junk", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(messages(validate(*dtd, c.xml)), c.problems) << c.xml;
}

TEST(DtdValidator, SiblingPositionsCountBySameName) {
    auto dtd = parse("<!ELEMENT list (item | note)*><!ELEMENT item (sub)><!ELEMENT note (sub)><!ELEMENT sub EMPTY>");
    ASSERT_TRUE(dtd);
    std::vector<std::string> paths;
    // The list itself fits its model, but each child lacks its `sub`, which gives one problem per
    // child. The second `item` is the third child and still gets `item[2]`.
    for (const Problem& p : validate(*dtd, "<list><item/><note/><item/></list>")) paths.push_back(p.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"list/item[1]", "list/note[1]", "list/item[2]"}));
}

TEST(DtdValidator, TextThatCannotBeReadIsOneProblem) {
    auto dtd = parse(kBookDtd);
    ASSERT_TRUE(dtd);
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<sec>";
    for (const std::string& xml : std::vector<std::string>{"<sec><title></sec>", "", "just text", "<sec>a & b</sec>",
                                                           "</sec>", "<sec>", deep}) {
        // A syntax error is reported alone: the text in `<sec>a & b</sec>` would break the model
        // of `sec`, yet only the bare `&` counts. The 100000 open tags must end the same way,
        // without exhausting the stack.
        const auto problems = validate(*dtd, xml);
        ASSERT_EQ(problems.size(), 1u) << xml.substr(0, 40);
        EXPECT_EQ(problems[0].path, "") << xml.substr(0, 40);
        EXPECT_TRUE(problems[0].message.starts_with("not well-formed XML: ")) << xml.substr(0, 40) << ": " << problems[0].message;
    }
}

}  // namespace
