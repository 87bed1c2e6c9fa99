/*
 * Runs preference and blend-space commands through a session and compares each JSON reply or error
 * text with the state left behind. Session preferences are read from the session itself, while
 * document settings are read from the active document, whose shared handle and undo history show
 * whether a call made a new version. The merge helper and one command handler are also called
 * directly, past the session's dispatch.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

using velmora_engine::Prefs;

TEST(PrefsCommandTest, SetMergesIntoAllPreferences) {
    Session s = velmora_engine::new_session();
    auto all = s.execute("prefs.set", Value());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->as_object().size(), 23u);
    // An empty object and null parameters both act as a read: nothing is changed and the full set
    // comes back.
    EXPECT_EQ(*s.execute("prefs.set", json("{}")), *all);

    auto r = s.execute("prefs.set", json(R"({"recoveryMinutes": 2, "autocorrectList": [["hte", "the"]]})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->find("recoveryMinutes"), Value(2));
    EXPECT_EQ(s.prefs.recovery_minutes, 2.0);
    EXPECT_EQ(s.prefs.autocorrect_list, (std::vector<std::pair<std::string, std::string>>{{"hte", "the"}}));
    // A key that was not sent is still in the reply, so the reply is the whole merged set and not
    // just the patch.
    EXPECT_EQ(*r->find("typographersQuotes"), Value(true));
    // The three entries are the null call, the empty-object call and the merge, so plain reads are
    // logged too.
    ASSERT_EQ(s.action_log.size(), 3u);  // every successful call is recorded
    EXPECT_EQ(s.action_log.back().first, "prefs.set");
}

TEST(PrefsCommandTest, SetRefusesUnknownKeysAndWrongTypesWhole) {
    Session s = velmora_engine::new_session();
    // This is a copy, and all cases share one session, so a refusal that changed anything would
    // also fail the cases after it.
    const Prefs before = s.prefs;
    struct Case {
        const char* params;
        const char* error;
    };
    // The string "8" is refused although it spells a number in range; 2 and 100000000 fall on
    // either side of 3 to 100.
    const Case cases[] = {
        {R"({"autocorrect": true, "zoom": 2})", "unknown preference zoom"},
        {R"({"polygonSides": "8"})", "invalid type: string \"8\", expected u32"},
        {R"({"polygonSides": 2})", "`polygonSides` must be 3 to 100"},
        {R"({"polygonSides": 100000000})", "`polygonSides` must be 3 to 100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(s.execute("prefs.set", json(c.params))),
                  fmt::format("invalid parameters for `prefs.set`: {}", c.error));
        EXPECT_EQ(s.prefs, before);
    }
    ASSERT_TRUE(s.execute("prefs.set", json(R"({"polygonSides": 12})")));
    EXPECT_EQ(s.prefs.polygon_sides, 12u);
}

TEST(PrefsCommandTest, MergeReplacesValuesAndMembersOneLevelDeep) {
    // Both values of `a` are objects, so their members merge: `x` stays, `z` is added, and `y` is
    // replaced whole, losing `p`. The array in `b` gives way to the object.
    auto merged = cmd::prefs::merge(json(R"({"a": {"x": 1, "y": {"p": 1}}, "b": [1, 2]})"), "c",
                                    json(R"({"a": {"y": {"q": 2}, "z": 3}, "b": {"k": 1}})"), std::nullopt);
    EXPECT_EQ(merged.value(), json(R"({"a": {"x": 1, "y": {"q": 2}, "z": 3}, "b": {"k": 1}})"));
    // A base that is not an object comes back unchanged, without an error.
    EXPECT_EQ(cmd::prefs::merge(json("[1]"), "c", json(R"({"a": 1})"), std::nullopt).value(), json("[1]"));
}

TEST(PrefsCommandTest, DocumentPreferencesChangeOnlyTheirThirteenKeys) {
    Session s = session_with_document();
    const auto first = s.active_doc()->doc;
    auto all = s.execute("document.preferences", json("{}"));
    ASSERT_TRUE(all);
    // Pointer identity is stricter than equality: a read must not even store an equal copy of the
    // document.
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(first));
    EXPECT_TRUE(s.active_doc()->history->undo.empty());
    EXPECT_FALSE(all->find("pageWidth"));

    EXPECT_EQ(error_text(s.execute("document.preferences", json(R"({"pageWidth": 300})"))),
              "invalid parameters for `document.preferences`: unknown preference pageWidth");
    EXPECT_EQ(error_text(s.execute("document.preferences", json(R"({"grid": {"subdivisions": -1}})"))),
              "invalid parameters for `document.preferences`: invalid value: integer `-1`, expected u32");

    auto r = s.execute("document.preferences", json(R"({"grid": {"subdivisions": 4}, "pasteboard": [10, 20]})"));
    ASSERT_TRUE(r);
    const auto& settings = *s.active_doc()->doc->settings;
    EXPECT_EQ(settings.grid.subdivisions, 4u);
    // The patch named only `subdivisions`, so the grid's other members keep their values.
    EXPECT_EQ(settings.grid.horizontal, 72.0);
    EXPECT_EQ(settings.pasteboard, (std::array<double, 2>{10, 20}));
    EXPECT_EQ(*r->find("pasteboard"), json("[10, 20]"));
    // Two keys in one call make one undo step, and the earlier read and refusals left none.
    ASSERT_EQ(s.active_doc()->history->undo.size(), 1u);
    EXPECT_EQ(s.active_doc()->history->undo.back().label, "Document Preferences");

    Session none = velmora_engine::new_session();
    EXPECT_EQ(error_text(none.execute("document.preferences", Value())),
              "command `document.preferences` is not available right now: no document open");
    // Called directly, the handler skips the session's availability test and answers with its own
    // error.
    EXPECT_EQ(error_text(cmd::prefs::document_preferences(none, Value())), "no active document");
}

TEST(PrefsCommandTest, BlendSpaceIsSetEvenToItsOwnValueAndUndone) {
    Session s = session_with_document();
    const auto first = s.active_doc()->doc;
    auto r = s.execute("edit.transparencyBlendSpace", json(R"({"space": "cmyk"})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, json(R"({"space": "cmyk"})"));
    EXPECT_FALSE(s.active_doc()->doc.ptr_eq(first));
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    EXPECT_EQ(s.active_doc()->doc->settings->blend_space, velmora_doc::BlendSpace::Rgb);
    EXPECT_EQ(s.active_doc()->history->undo.size(), 2u);
    // An unknown name, a missing key and parameters that are not an object all get the same
    // message.
    for (const char* bad : {R"({"space": "lab"})", R"({})", R"("rgb")"}) {
        EXPECT_EQ(error_text(s.execute("edit.transparencyBlendSpace", json(bad))),
                  "invalid parameters for `edit.transparencyBlendSpace`: `space`: cmyk or rgb");
    }
    // The refused calls added no step, so this undoes the change to rgb and returns to the cmyk
    // set first.
    ASSERT_EQ(*s.execute("edit.undo", Value()), json(R"({"undone": "Transparency Blend Space"})"));
    EXPECT_EQ(s.active_doc()->doc->settings->blend_space, velmora_doc::BlendSpace::Cmyk);
    // `error_text` gives "(success)" for a result that holds no error, so this asserts that the
    // redo worked.
    EXPECT_EQ(error_text(s.execute("edit.redo", Value())), "(success)");
}

}  // namespace
}  // namespace engine_cmd_test
