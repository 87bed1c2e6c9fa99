/*
 * Pins down how command parameters given as JSON are read, and what commands then act on. The
 * readers take a value only in the form they expect and otherwise give back nothing, a default or
 * an error text. The target functions turn ids in the parameters, or else the selection, into item
 * numbers, and the predicates tell whether a session is in a state a command can run in. The later
 * tests change the active document's selection between calls, so their lines depend on the order
 * they stand in.
 */
#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

TEST(ParamsTest, ReadersTakeOnlyTheirOwnForms) {
    const Value p = json(R"({"s": "a\r\nb\rc", "n": 12, "f": 2.5, "neg": -3, "str": "12", "pt": [10, 20, 30],
                             "short": [10], "mixed": [10, "20"], "rect": [0, 0, 10, 5], "r3": [0, 0, 10],
                             "whole": 3.0})");
    // Both "\r\n" and a lone "\r" become one "\n" here, while str_param hands out the same string
    // unchanged.
    EXPECT_EQ(cmd::text_param(p, "s"), "a\nb\nc");
    // A number is not turned into text; the result is empty, not "12".
    EXPECT_EQ(cmd::text_param(p, "n"), "");
    EXPECT_EQ(cmd::str_param(p, "s").value(), "a\r\nb\rc");
    EXPECT_EQ(cmd::id_param(p, "n"), 12u);
    const Value flags = json(R"({"yes": true, "no": false, "text": "true", "one": 1})");
    EXPECT_TRUE(cmd::true_param(flags, "yes"));
    EXPECT_FALSE(cmd::true_param(flags, "text"));
    EXPECT_FALSE(cmd::true_param(flags, "one"));
    EXPECT_FALSE(cmd::true_param(flags, "missing"));
    EXPECT_EQ(cmd::bool_param(flags, "no"), std::optional<bool>(false));
    EXPECT_FALSE(cmd::bool_param(flags, "text"));
    // An array is not searched by index, so the key "0" does not reach its first element.
    EXPECT_FALSE(cmd::true_param(json("[true]"), "0"));
    // 3.0 is a float even though it is whole, so it is no id. The other way round is allowed:
    // f64_or reads the integer 12 as 12.0.
    EXPECT_FALSE(cmd::id_param(p, "whole"));
    EXPECT_FALSE(cmd::id_param(p, "neg"));
    EXPECT_EQ(cmd::f64_or(p, "n", 1), 12.0);
    // The string "12" is not parsed, so the default 1 comes back.
    EXPECT_EQ(cmd::f64_or(p, "str", 1), 1.0);
    auto pt = cmd::point_param(p, "pt");
    ASSERT_TRUE(pt);
    EXPECT_EQ(pt->y, 20.0);
    EXPECT_FALSE(cmd::point_param(p, "short"));
    EXPECT_FALSE(cmd::point_param(p, "mixed"));
    EXPECT_EQ(cmd::rect_param(p, "rect"), (std::array<double, 4>{0, 0, 10, 5}));
    EXPECT_FALSE(cmd::rect_param(p, "r3"));
    EXPECT_FALSE(cmd::str_param(json("[1]"), "s"));
    // An existing key is replaced: 12 becomes 4.
    EXPECT_EQ(cmd::with_param(p, "n", 4).find("n")->as_u64(), 4u);
    // A base that is no object is dropped and a new object is started.
    EXPECT_EQ(cmd::with_param(Value(7), "k", true), json(R"({"k": true})"));
}

TEST(ParamsTest, SpreadReferences) {
    struct Case {
        const char* params;
        const char* error;  // null: success
    };
    // The row with kind "page" and index -2 is wrong twice and reports the index, so the index is
    // checked before the kind. A missing `spread` is accepted, but an explicit null is not.
    const Case cases[] = {
        {R"({})", nullptr},
        {R"({"spread": 2})", nullptr},
        {R"({"spread": {"kind": "parent", "index": 1}})", nullptr},
        {R"({"spread": {"index": 2}})", "`spread.kind` must be `doc` or `parent`"},
        {R"({"spread": {"kind": "parent"}})", "missing `spread.index`"},
        {R"({"spread": {"kind": "page", "index": -2}})", "`spread.index` must be a non-negative integer"},
        {R"({"spread": 1.5})", "`spread` must be a non-negative integer"},
        {R"({"spread": -1})", "`spread` must be a non-negative integer"},
        {R"({"spread": "2"})", "`spread` must be a non-negative integer or {kind: doc|parent, index}"},
        {R"({"spread": null})", "`spread` must be a non-negative integer or {kind: doc|parent, index}"},
    };
    for (const Case& c : cases) {
        auto r = cmd::spread_param(json(c.params), "zavedu.pages.insert");
        if (!c.error) {
            EXPECT_TRUE(r) << c.params;
        } else {
            ASSERT_FALSE(r) << c.params;
            EXPECT_EQ(r.error().text(), fmt::format("invalid parameters for `zavedu.pages.insert`: {}", c.error));
        }
    }
    EXPECT_EQ(cmd::spread_param(json(R"({"spread": {"kind": "parent", "index": 1}})"), "x").value(),
              (cmd::SpreadRef{cmd::SpreadRef::Kind::Parent, 1}));
}

TEST(ParamsTest, TargetsComeFromIdsThenIdThenTheSelection) {
    Session s = session_with_document();
    s.active_doc()->selection.items = {4};
    // Entries that are no ids (-1, "x", 2.0) are skipped without an error. Order and duplicates
    // are kept, so 3 comes out twice.
    EXPECT_EQ(cmd::targets(s, json(R"({"ids": [3, -1, "x", 2.0, 5, 3]})")).value(),
              (std::vector<std::uint64_t>{3, 5, 3}));
    // An empty list is an answer of its own and does not fall back to the selected item 4.
    EXPECT_TRUE(cmd::targets(s, json(R"({"ids": []})")).value().empty());
    // `ids` that is no array is passed over, and `id` decides.
    EXPECT_EQ(cmd::targets(s, json(R"({"ids": 4, "id": 7})")).value(), std::vector<std::uint64_t>{7});
    EXPECT_EQ(cmd::targets(s, Value()).value(), std::vector<std::uint64_t>{4});
    s.active_doc()->selection.items.clear();
    EXPECT_TRUE(cmd::targets(s, Value()).value().empty());
    Session none(kTestSpecs);
    // 7.0 is no id, so the selection is asked for, and that needs an open document.
    EXPECT_TRUE(cmd::targets(none, json(R"({"id": 7.0})")).error().is<EngineError::NoDocument>());
}

TEST(ParamsTest, NamedTargetsNeedTheWordIds) {
    cmd::CommandSpec spec{.name = "x", .params = "{ids?: [id]}"};
    EXPECT_EQ(cmd::named_targets(spec, json(R"({"ids": [12, 99]})")), (std::vector<std::uint64_t>{12, 99}));
    // An `ids` array without a usable entry ends the search; `id` is not tried after it.
    EXPECT_FALSE(cmd::named_targets(spec, json(R"({"ids": ["a"], "id": 3})")));
    EXPECT_EQ(cmd::named_targets(spec, json(R"({"id": 3})")), std::vector<std::uint64_t>{3});
    // `idsx` and `ids2` contain the letters but not the whole word, so the command does not count
    // as taking ids.
    spec.params = "{guides, idsx} → {ids2}";
    EXPECT_FALSE(cmd::named_targets(spec, json(R"({"id": 3})")));
    // The whole word counts on either side of the arrow.
    spec.params = "{x} → {ids}";
    EXPECT_TRUE(cmd::named_targets(spec, json(R"({"id": 3})")));
}

TEST(ParamsTest, Predicates) {
    Session none(kTestSpecs);
    for (auto predicate : {&cmd::has_doc, &cmd::has_selection, &cmd::has_text, &cmd::has_text_or_frames}) {
        EXPECT_EQ(predicate(none).error(), "no document open");
    }
    EXPECT_TRUE(cmd::always(none));

    Session s = session_with_document();
    auto& sel = s.active_doc()->selection;
    EXPECT_EQ(cmd::has_selection(s).error(), "nothing selected");
    EXPECT_EQ(cmd::has_text(s).error(), "no text insertion point");
    struct Case {
        std::vector<std::uint64_t> items;
        bool text_or_frames;
    };
    // One fitting item is enough: {3} fails, but {3, 1} passes because of item 1. An id that is
    // not in the document, 99, does not fit.
    const Case cases[] = {{{5}, true}, {{3}, false}, {{4}, false}, {{3, 1}, true}, {{99}, false}};
    for (const Case& c : cases) {
        sel.items = c.items;
        auto r = cmd::has_text_or_frames(s);
        EXPECT_EQ(r.has_value(), c.text_or_frames) << c.items.front();
        if (!r) {
            EXPECT_EQ(r.error(), "select text or a text frame");
        }
    }
    sel.items.clear();
    // A text selection passes with no item selected at all.
    sel.text = velmora_engine::TextSel{.story = 2};
    EXPECT_TRUE(cmd::has_text_or_frames(s));
    EXPECT_TRUE(cmd::has_text(s));
}

}  // namespace
}  // namespace engine_test
