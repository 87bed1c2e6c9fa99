// The small records and enumerations of paragraph attributes: enumerations,
// rules, column spans, nested styles, nested line styles and GREP styles.
#include <gtest/gtest.h>

#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/grep.hpp"
#include "doc/attrs/nested.hpp"
#include "doc/attrs/para_enums.hpp"
#include "doc/attrs/rules.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::testing::compact;
using base::json::testing::read_json;
using base::json::testing::tree;

// Every JSON text of `cases` must fail to read as T, each with its error text.
template <class T>
void expect_refused(std::initializer_list<std::pair<const char*, const char*>> cases) {
    // A null error text asks just for refusal and leaves the wording open, while a given text must
    // match exactly.
    for (const auto& [json, error] : cases) {
        auto r = read_json<T>(json);
        // Needed before `error()` is read. The assertion returns from this helper, so the
        // remaining cases of the call are skipped while the calling test goes on.
        ASSERT_FALSE(r.has_value()) << json;
        if (error != nullptr) {
            EXPECT_EQ(r.error(), error) << json;
        }
    }
}

TEST(ParaEnums, EveryNameRoundTripsAndOnlyExactNamesRead) {
    // The names are spelled out because a round trip alone would also pass if writer and reader
    // shared a wrong spelling.
    const std::pair<Align, const char*> aligns[] = {
        {Align::Left, "left"}, {Align::Center, "center"}, {Align::Right, "right"},
        {Align::LeftJustified, "leftJustified"}, {Align::CenterJustified, "centerJustified"},
        {Align::RightJustified, "rightJustified"}, {Align::FullyJustified, "fullyJustified"},
        {Align::TowardsSpine, "towardsSpine"}, {Align::AwayFromSpine, "awayFromSpine"}};
    for (const auto& [a, name] : aligns) {
        EXPECT_EQ(compact(a), std::string("\"") + name + "\"");
        base::json::testing::expect_round_trip(a);
    }
    // Here a round trip is the check: if two values shared one name, one of them would read back
    // as the other and fail.
    for (auto s : {NumberStyle::Arabic, NumberStyle::UpperRoman, NumberStyle::LowerRoman, NumberStyle::UpperLetters,
                   NumberStyle::LowerLetters, NumberStyle::ArabicLeadingZero, NumberStyle::ArabicThreeDigits,
                   NumberStyle::ArabicFourDigits, NumberStyle::Symbols})
        base::json::testing::expect_round_trip(s);
    for (auto s : {StartParagraph::Anywhere, StartParagraph::NextColumn, StartParagraph::NextFrame,
                   StartParagraph::NextPage, StartParagraph::NextOddPage, StartParagraph::NextEvenPage})
        base::json::testing::expect_round_trip(s);
    EXPECT_EQ(compact(Composer::SingleLine), "\"singleLine\"");
    EXPECT_EQ(compact(GridAlign::FirstLineOnly), "\"firstLineOnly\"");
    // `none` is an ordinary name in these enumerations, written as a string; it is not JSON null.
    EXPECT_EQ(read_json<GridAlign>(R"("none")").value(), GridAlign::None);
    EXPECT_EQ(read_json<ListType>(R"("none")").value(), ListType::None);
    EXPECT_EQ(read_json<ListType>(R"("numbers")").value(), ListType::Numbers);
    // A name may also come as an object with that single key and a null value. The refusals below
    // mark the limits of this form: a value other than null, no key, or two keys.
    EXPECT_EQ(read_json<Align>(R"({"towardsSpine": null})").value(), Align::TowardsSpine);

    // Case matters, and neither a number nor null stands for a value, so 0 does not read as the
    // first name.
    expect_refused<Align>({
        {R"("Left")", "unknown variant `Left`, expected one of `left`, `center`, `right`, `leftJustified`, "
                      "`centerJustified`, `rightJustified`, `fullyJustified`, `towardsSpine`, `awayFromSpine`"},
        {R"({"towardsSpine": 1})", nullptr},
        {R"({"towardsSpine": {}})", nullptr},
        {"{}", nullptr},
        {R"({"left": null, "right": null})", nullptr},
        {"0", nullptr},
        {"null", nullptr},
    });
    // `center` is a valid alignment, but each enumeration accepts its own names and no others.
    expect_refused<GridAlign>({{R"("center")", nullptr}});
    expect_refused<Composer>({{R"("center")", nullptr}});
    expect_refused<NumberStyle>({{R"("roman")", nullptr}, {"1", nullptr}});
}

TEST(ParaRules, RuleJsonForm) {
    const Rule def;
    EXPECT_EQ(read_json<Rule>("{}").value(), def);
    EXPECT_EQ(read_json<Rule>("[]").value(), def);
    // Direct writing keeps the fields in declaration order. The value tree checked further down
    // lists its keys alphabetically, hence the two different texts for one kind of record.
    EXPECT_EQ(compact(def), R"({"on":false,"weight":1.0,"color":"Text Color","tint":1.0,"columnWidth":true,)"
                            R"("offset":0.0,"leftIndent":0.0,"rightIndent":0.0})");
    // A whole number is accepted for a floating-point field; the reverse, 2.0 for an integer
    // field, is refused in the tests below.
    EXPECT_EQ(read_json<Rule>(R"({"weight": 2})").value().weight, 2.0);
    EXPECT_EQ(read_json<Rule>(R"({"tint": 0.3})").value().tint, 0.3f);
    // A present empty string replaces the default `Text Color`; just a missing key falls back to
    // it.
    EXPECT_EQ(read_json<Rule>(R"({"color": ""})").value().color, "");
    Rule on = def;
    on.on = true;
    // `Weight` with a capital is an unknown key and is skipped, so the weight remains 1.0 and not
    // 5.
    EXPECT_EQ(read_json<Rule>(R"({"on": true, "Weight": 5, "x": [1]})").value(), on);
    Rule two = on;
    two.weight = 2;
    EXPECT_EQ(read_json<Rule>("[true, 2]").value(), two);

    Rule tinted = def;
    tinted.tint = 0.3f;
    // The direct writer prints the 32-bit tint in its own short form, 0.3. The tree widens it to a
    // double first, which exposes the digits 0.30000001192092896. Both must read back as the same
    // float.
    EXPECT_NE(compact(tinted).find(R"("tint":0.3,)"), std::string::npos);
    EXPECT_EQ(tree(tinted), R"({"color":"Text Color","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":false,)"
                            R"("rightIndent":0.0,"tint":0.30000001192092896,"weight":1.0})");
    base::json::testing::expect_round_trip(tinted);

    // A rule has eight fields, so the array of nine is one too long, although a shorter one is
    // accepted.
    expect_refused<Rule>({
        {R"({"on": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"color": null})", "invalid type: null, expected a string"},
        {"[false,1,\"c\",1,true,0,0,0,0]", "invalid length 9, expected fewer elements in array"},
        {"null", "invalid type: null, expected struct Rule"},
        {R"("rule")", nullptr},
    });
}

TEST(ParaRules, SpanColumnsJsonForm) {
    using span_columns::Single;
    using span_columns::Span;
    using span_columns::Split;
    // The content comes before the kind here, so the reader cannot depend on seeing `kind` first.
    EXPECT_EQ(read_json<SpanColumns>(R"({"columns": 3, "kind": "span"})").value(), SpanColumns(Span{3}));
    // Null is accepted as the content of a kind that has none. An actual number there is refused
    // below.
    EXPECT_EQ(read_json<SpanColumns>(R"({"kind": "single", "columns": null})").value(), SpanColumns(Single{}));
    EXPECT_EQ(read_json<SpanColumns>(R"(["split", 4])").value(), SpanColumns(Split{4}));
    EXPECT_EQ(read_json<SpanColumns>(R"(["single", null])").value(), SpanColumns(Single{}));
    EXPECT_EQ(read_json<SpanColumns>(R"({"kind": "span", "columns": 4294967295})").value(),
              SpanColumns(Span{4294967295u}));
    // A kind without content is written without the `columns` key, not with a null.
    EXPECT_EQ(compact(SpanColumns(Single{})), R"({"kind":"single"})");
    EXPECT_EQ(compact(SpanColumns(Span{2})), R"({"kind":"span","columns":2})");
    EXPECT_EQ(tree(SpanColumns(Split{2})), R"({"columns":2,"kind":"split"})");
    // Zero columns survive as written: the JSON form checks the type and the 32-bit range, not
    // whether the count makes sense.
    for (const SpanColumns& s : {SpanColumns(Single{}), SpanColumns(Span{0}), SpanColumns(Split{7})})
        base::json::testing::expect_round_trip(s);
    // The kind is part of equality, so the same count of 2 is not enough.
    EXPECT_NE(SpanColumns(Span{2}), SpanColumns(Split{2}));

    // Unlike the plain records, nothing is filled in here: a span needs its count, and an array
    // needs both elements even for `single`. 2.0 is refused as a count although it is whole.
    expect_refused<SpanColumns>({
        {R"({"kind": "span"})", "missing field `columns`"},
        {R"({"columns": 2})", "missing field `kind`"},
        {R"({"kind": "single", "columns": 2})",
         "invalid type: integer `2`, expected unit variant SpanColumns::Single"},
        {R"({"kind": "span", "columns": -1})", nullptr},
        {R"({"kind": "span", "columns": 2.5})", nullptr},
        {R"({"kind": "span", "columns": 2.0})", nullptr},
        {R"({"kind": "Span", "columns": 2})", "unknown variant `Span`, expected one of `single`, `span`, `split`"},
        {R"(["single"])", nullptr},
        {R"(["span", 1, 2])", nullptr},
        {R"("single")", "invalid type: string \"single\", expected adjacently tagged enum SpanColumns"},
    });
}

TEST(ParaNested, NestedStyleJsonForm) {
    const NestedStyle def;
    EXPECT_EQ(def.until, NestedUntil(nested_until::Words{}));
    EXPECT_EQ(read_json<NestedStyle>("{}").value(), def);
    EXPECT_EQ(read_json<NestedStyle>("[]").value(), def);
    EXPECT_EQ(compact(def), R"({"style":"","through":true,"count":1,"until":{"kind":"words"}})");
    EXPECT_EQ(tree(def), R"({"count":1,"style":"","through":true,"until":{"kind":"words"}})");
    // The array stops after the style, so `through`, `count` and `until` take their defaults of
    // true, 1 and words.
    EXPECT_EQ(read_json<NestedStyle>(R"(["Bold"])").value(), (NestedStyle{"Bold", true, 1, nested_until::Words{}}));
    EXPECT_EQ(read_json<NestedStyle>(R"({"count": 4294967295})").value().count, 4294967295u);
    // A count of 0 is kept and not raised to the default 1, while the unknown key is gone when the
    // record is written again.
    EXPECT_EQ(compact(read_json<NestedStyle>(R"({"count": 0, "extra": 1})").value()),
              R"({"style":"","through":true,"count":0,"until":{"kind":"words"}})");

    // An empty character set is still content: `chars` is written as an empty string, so it cannot
    // be mistaken for a kind without content.
    const NestedStyle chars{"Cap", false, 2, nested_until::Chars{""}};
    EXPECT_EQ(compact(chars), R"({"style":"Cap","through":false,"count":2,"until":{"kind":"chars","chars":""}})");
    EXPECT_EQ(tree(chars), R"({"count":2,"style":"Cap","through":false,"until":{"chars":"","kind":"chars"}})");
    base::json::testing::expect_round_trip(chars);
    base::json::testing::expect_round_trip(std::vector<NestedStyle>{def, chars, {"T", true, 3, nested_until::Tab{}}});

    // 4294967296 is one past the largest 32-bit count. Null is refused for these fields although
    // each has a default, because defaults stand in for missing keys and not for null.
    expect_refused<NestedStyle>({
        {R"(["a", true, 1, {"kind": "words"}, 5])", "invalid length 5, expected fewer elements in array"},
        {R"({"count": 4294967296})", nullptr},
        {R"({"count": -1})", nullptr},
        {R"({"count": 1.5})", nullptr},
        {R"({"style": null})", nullptr},
        {R"({"through": null})", nullptr},
        {R"({"until": null})", nullptr},
        {R"("Bold")", "invalid type: string \"Bold\", expected struct NestedStyle"},
    });
}

TEST(ParaNested, UntilJsonForm) {
    struct Good { const char* json; NestedUntil until; };
    // The kind may be a string or an object with one null member, and it may follow its content.
    // Unknown keys such as `other` are ignored.
    const Good good[] = {
        {R"({"kind": "words"})", nested_until::Words{}},
        {R"({"kind": "words", "chars": null})", nested_until::Words{}},
        {R"({"kind": {"dropcap": null}})", nested_until::Dropcap{}},
        {R"({"chars": "ab", "kind": "chars"})", nested_until::Chars{"ab"}},
        {R"({"kind": {"chars": null}, "chars": "x"})", nested_until::Chars{"x"}},
        {R"(["forcedLineBreak", null])", nested_until::ForcedLineBreak{}},
        {R"(["chars", ":"])", nested_until::Chars{":"}},
        {R"({"kind": "sentences", "other": 3})", nested_until::Sentences{}},
    };
    for (const Good& g : good) EXPECT_EQ(read_json<NestedUntil>(g.json).value(), g.until) << g.json;

    // Each alternative named in the reader's error text below appears here; a newly added one
    // needs an entry too. The em dash puts text outside ASCII through the round trip.
    const NestedUntil all[] = {nested_until::Sentences{}, nested_until::Words{}, nested_until::Characters{},
                               nested_until::Letters{}, nested_until::Digits{}, nested_until::Tab{},
                               nested_until::ForcedLineBreak{}, nested_until::EmSpace{}, nested_until::EnSpace{},
                               nested_until::Dropcap{}, nested_until::Chars{"\u2014"}};
    for (const NestedUntil& u : all) base::json::testing::expect_round_trip(u);
    EXPECT_EQ(compact(NestedUntil(nested_until::EmSpace{})), R"({"kind":"emSpace"})");

    // `dropcap` is spelled in lower case throughout, unlike `forcedLineBreak`, so `dropCap` is
    // refused. The object spelling of a kind is accepted under the `kind` key but not as the first
    // element of an array, as the last row shows.
    expect_refused<NestedUntil>({
        {R"("words")", "invalid type: string \"words\", expected adjacently tagged enum NestedUntil"},
        {R"({"kind": "words", "chars": "x"})", nullptr},
        {R"({"kind": "chars"})", "missing field `chars`"},
        {R"({"chars": "x"})", "missing field `kind`"},
        {R"({"kind": "Words"})", nullptr},
        {R"({"kind": "tabs"})", nullptr},
        {R"({"kind": "dropCap"})",
         "unknown variant `dropCap`, expected one of `sentences`, `words`, `characters`, `letters`, `digits`, "
         "`tab`, `forcedLineBreak`, `emSpace`, `enSpace`, `dropcap`, `chars`"},
        {R"({"kind": {"words": 1}})", nullptr},
        {R"({"kind": {"words": null, "tab": null}})", nullptr},
        {R"(["words"])", nullptr},
        {R"(["words", null, 1])", nullptr},
        {R"([{"words": null}, null])", nullptr},
    });
}

TEST(ParaGrep, NestedLineAndGrepStyles) {
    // A missing `lines` gives 1, whereas a written 0, checked below, stays 0.
    EXPECT_EQ(read_json<NestedLineStyle>("{}").value(), (NestedLineStyle{"", 1}));
    EXPECT_EQ(read_json<NestedLineStyle>("[]").value(), (NestedLineStyle{"", 1}));
    EXPECT_EQ(read_json<NestedLineStyle>(R"({"lines": 0})").value(), (NestedLineStyle{"", 0}));
    EXPECT_EQ(read_json<NestedLineStyle>(R"({"style": "Caps", "x": 1})").value(), (NestedLineStyle{"Caps", 1}));
    EXPECT_EQ(read_json<NestedLineStyle>(R"(["Caps"])").value(), (NestedLineStyle{"Caps", 1}));
    EXPECT_EQ(compact(NestedLineStyle{"Caps", 2}), R"({"style":"Caps","lines":2})");
    EXPECT_EQ(tree(NestedLineStyle{"Caps", 2}), R"({"lines":2,"style":"Caps"})");
    // Three elements are one too many for this record of two fields. The string "2" is not
    // converted to a number.
    expect_refused<NestedLineStyle>({
        {R"({"lines": -1})", nullptr}, {R"({"lines": 1.5})", nullptr}, {R"({"lines": 2.0})", nullptr},
        {R"({"lines": "2"})", nullptr}, {R"({"lines": null})", nullptr}, {R"({"style": null})", nullptr},
        {R"(["a", 1, 2])", "invalid length 3, expected fewer elements in array"},
        {"3", "invalid type: integer `3`, expected struct NestedLineStyle"},
    });
    // One bad element fails the whole list; the good first element is not returned alone.
    expect_refused<std::vector<NestedLineStyle>>({{R"([{"lines": 1}, {"lines": "2"}])", nullptr}});

    // A pattern is stored as written, valid or not.
    const GrepStyle unclosed{"Emph", R"(\d+(\.)"};
    // JSON doubles each backslash, so the six characters `\d+(\.` are written as eight.
    EXPECT_EQ(compact(unclosed), R"({"style":"Emph","pattern":"\\d+(\\."})");
    EXPECT_EQ(tree(unclosed), R"({"pattern":"\\d+(\\.","style":"Emph"})");
    base::json::testing::expect_round_trip(unclosed);
    // Either field may be missing and becomes empty, so even a style with no pattern reads
    // successfully.
    EXPECT_EQ(read_json<GrepStyle>(R"({"pattern": "a"})").value(), (GrepStyle{"", "a"}));
    EXPECT_EQ(read_json<GrepStyle>(R"({"style": "s"})").value(), (GrepStyle{"s", ""}));
    EXPECT_EQ(read_json<GrepStyle>("{}").value(), (GrepStyle{"", ""}));
    expect_refused<GrepStyle>({{R"(["a", "b", "c"])", nullptr}, {"true", "invalid type: boolean `true`, expected struct GrepStyle"}});
    // The same entry appears twice with an empty one between: lists keep duplicates, empty entries
    // and their order.
    base::json::testing::expect_round_trip(std::vector<GrepStyle>{unclosed, {"", ""}, unclosed});
}

}  // namespace
