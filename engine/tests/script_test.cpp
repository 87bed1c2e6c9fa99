/*
 * Exercises the engine's scripts at three stages: turning text into steps, replacing `$`
 * references with earlier results, and running the whole through the `script.run` command. Parsing
 * and reference lookup are called directly as functions of their input, so those tests are tables
 * of inputs with the exact value or error expected. The run tests go through a Session instead,
 * and check what a script leaves behind in the document, its selection, the undo history and the
 * action log.
 */
#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "engine/script.hpp"
#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

namespace script = velmora_engine::script;
using base::json::Array;
using base::json::Object;

std::vector<script::Step> parsed(std::string_view text) {
    auto steps = script::parse(text);
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a successful parse.
    EXPECT_TRUE(steps) << text << ": " << steps.error();
    // EXPECT_TRUE does not leave the function, so a failed parse still has to return something: an
    // empty list, never a dereferenced error.
    return steps ? *steps : std::vector<script::Step>{};
}

// A text that parses gives "(parsed)", so an unexpected success shows up as a plain mismatch with
// the wanted message.
std::string parse_error(std::string_view text) {
    auto steps = script::parse(text);
    return steps ? std::string("(parsed)") : steps.error();
}

// Hands back the raw result, since callers test failures as well as successes. The text goes in as
// a JSON string value, so it needs no escaping here.
cmd::Result run_script(Session& s, std::string_view text) {
    return s.execute("script.run", Value(Object{{"text", std::string(text)}}));
}

TEST(ScriptParseTest, TheLineJsonLinesAndArrayFormsGiveTheSameSteps) {
    // Absent and null parameters both become an empty object, as the first and last steps show.
    const std::vector<script::Step> expected = {
        {"test.edit", json("{}")},
        {"test.echo", json(R"({"a": 1})")},
        {"test.echo", json(R"({"b": 2})")},
        {"test.echo", json("[1, 2]")},  // any JSON value is taken as the parameters
        {"test.echo", json(R"({"c": 3})")},
        {"edit.undo", json("{}")},
    };
    // Besides the step forms, this input carries a byte order mark, a CRLF ending, a tab before
    // `=`, an unknown "note" member and a trailing U+3000 space, none of which may reach the
    // steps.
    EXPECT_EQ(parsed("\xEF\xBB\xBF\n\n  test.edit\r\n"
                     "# a comment\n"
                     "test.echo {\"a\": 1}\n"
                     "// another\n"
                     "\n"
                     "test.echo={\"b\": 2}\n"
                     "test.echo\t = [1, 2]\n"
                     "{\"command\": \"test.echo\", \"params\": {\"c\": 3}, \"note\": \"ignored\"}\n"
                     "  {\"command\": \"edit.undo\", \"params\": null}\u3000\n"),
              expected);
    // Only the count is compared, because the fourth step differs from the line form: [1, 2] is
    // refused as `params` in the object form, so null stands there.
    EXPECT_EQ(parsed(R"( [{"command": "test.edit"}, {"command": "test.echo", "params": {"a": 1}},
                         {"command": "test.echo", "params": {"b": 2}}, {"command": "test.echo", "params": null},
                         {"command": "test.echo", "params": {"c": 3}}, {"command": "edit.undo"}] )")
                  .size(),
              6u);
    EXPECT_TRUE(parsed("").empty());
    EXPECT_TRUE(parsed("  \n# only a comment\n// and another\n").empty());
}

TEST(ScriptParseTest, FailuresNameTheLineOrStep) {
    struct Case {
        std::string_view text;
        std::string message;  // a prefix when it ends in "…"
    };
    const Case cases[] = {
        {"[1,", "script: …"},
        {R"([{"params": {}}])", "step 0: missing `command`"},
        {R"([{"command": "a"}, {"command": "b", "params": [1]}])", "step 1: `params` must be an object"},
        {R"([{"command": "a"}, 5])", "step 1: missing `command`"},
        // Blank lines before the first step do not count.
        {"\n\n   \ntest.echo {bad", "line 1: …"},
        {"test.edit\n# fine\ntest.echo {\"a\": 1} # not a comment", "line 3: …"},
        {"test.edit\n{\"command\": 5}", "line 2: missing `command`"},
        {"{\"command\": \"a\", \"params\": \"x\"}", "line 1: `params` must be an object"},
    };
    for (const Case& c : cases) {
        const std::string error = parse_error(c.text);
        if (c.message.ends_with("…")) {
            const std::string prefix = c.message.substr(0, c.message.size() - std::string("…").size());
            EXPECT_TRUE(error.starts_with(prefix) && error.find(" at line 1 column ") != std::string::npos)
                << c.text << " gave " << error;
        } else {
            EXPECT_EQ(error, c.message) << c.text;
        }
    }
}

TEST(ScriptReferenceTest, ReferencesTakeValuesFromEarlierResults) {
    const Array results = {json(R"({"id": 7, "name": "Frame", "items": [10, 20, {"k": "v"}], "0": "zero"})"),
                           json("[5, 6]")};
    struct Case {
        std::string_view in;
        std::string_view out;  // JSON of the resolved value
    };
    // A string that is wholly `$ref` becomes the value itself and keeps its type, while `${ref}`
    // always puts text into the string: "$0.id" gives 7, "${1}" gives the string "[5,6]". In
    // "$$${0.id}" the first two signs make one `$`, then the reference adds 7. Member names are
    // left as they are.
    const Case cases[] = {
        {R"("$0")", R"({"id": 7, "name": "Frame", "items": [10, 20, {"k": "v"}], "0": "zero"})"},
        {R"("$last.1")", "6"},
        {R"("$0.0")", R"("zero")"},  // digits select a member of an object
        {R"("$1.0")", "5"},          // and an element of an array
        {R"("$0.items.2.k")", R"("v")"},
        {R"("id ${0.id}!")", R"("id 7!")"},
        {R"("${0.name}-x")", R"("Frame-x")"},
        {R"("${1}")", R"("[5,6]")"},
        {R"("cost $5")", R"("cost $5")"},
        {R"("cost $$5")", R"("cost $5")"},
        {R"("$$${0.id}")", R"("$7")"},
        {R"("$")", R"("$")"},
        {R"("$abc")", R"("$abc")"},
        {R"("$0.")", R"("$0.")"},
        {R"({"$0": ["$0.id", {"b": "${0.name}"}, 1.5, null]})", R"({"$0": [7, {"b": "Frame"}, 1.5, null]})"},
    };
    for (const Case& c : cases) {
        auto resolved = script::resolve(json(c.in), results);
        ASSERT_TRUE(resolved) << c.in << ": " << resolved.error();
        EXPECT_EQ(*resolved, json(c.out)) << c.in;
    }
}

TEST(ScriptReferenceTest, FailedReferencesSayWhatIsMissing) {
    Array results = {json(R"({"id": 7, "items": [1]})"), json("[5, 6]")};
    struct Case {
        std::string_view in;
        std::string message;
    };
    // Braces make a reference binding: "${abc}" is an error, though a bare "$abc" stays plain
    // text. The step number is checked before the path, so "$5.x" complains of step 5 and not of
    // `x`.
    const Case cases[] = {
        {R"("${abc}")", "bad reference `$abc`"},
        {R"("x ${0.id")", R"(unclosed `${` in "x ${0.id")"},
        {R"("$5.x")", "`$5.x`: step 5 hasn't run (only 2 have)"},
        {R"("$0.missing")", R"(`$0.missing`: no `missing` in {"id":7,"items":[1]})"},
        {R"("$0.items.3")", "`$0.items.3`: no `3` in [1]"},
        {R"("$1.x")", "`$1.x`: no `x` in [5,6]"},
        {R"("$0.id.x")", "`$0.id.x`: no `x` in 7"},
        {R"(["ok", {"deep": "${9}"}])", "`$9`: step 9 hasn't run (only 2 have)"},
    };
    for (const Case& c : cases) {
        auto resolved = script::resolve(json(c.in), results);
        ASSERT_FALSE(resolved) << c.in;
        EXPECT_EQ(resolved.error(), c.message);
    }
    // lookup takes the reference without its `$` and puts the sign back in the message.
    EXPECT_EQ(script::lookup("last", {}).error(), "`$last` before any step");

    // A large result is shown cut to 120 bytes, on a character boundary.
    std::string big_text(4, 'a');  // byte 120 falls inside a character
    for (int i = 0; i < 100; ++i) big_text += "\xC3\xA9";
    const Array big = {Value(Object{{"text", big_text}})};
    const std::string error = script::lookup("0.nothing", big).error();
    const std::string shown = R"({"text":")" + big_text;
    std::string expected_prefix = shown.substr(0, 120);
    // The opening {"text":" takes 9 bytes and the four letters 4, so the two-byte characters start
    // at offset 13. Of the 107 bytes left, 106 hold 53 whole characters and the last is a lone
    // lead byte, which is dropped to leave 119.
    if ((static_cast<unsigned char>(expected_prefix.back()) & 0xC0) == 0xC0) expected_prefix.pop_back();
    EXPECT_EQ(error, "`$0.nothing`: no `nothing` in " + expected_prefix + "…");
}

TEST(ScriptRunTest, StepsSeeEarlierResultsAndASuccessfulScriptIsOneUndoStep) {
    Session s = session_with_document();
    const auto before = s.active_doc()->doc;
    auto r = run_script(s, "test.echo {\"id\": 7, \"name\": \"Frame\"}\n"
                           "test.edit\n"
                           "test.edit\n"
                           "test.echo {\"got\": \"$0.id\", \"text\": \"${0.name} ${last}\"}");
    ASSERT_TRUE(r) << error_text(r);
    // `${last}` in step 3 means the result of step 2, an edit that returned null, so it is written
    // as "null".
    EXPECT_EQ(*r, json(R"({"results": [{"id": 7, "name": "Frame"}, null, null,
                                       {"got": 7, "text": "Frame null"}], "steps": 4})"));
    const DocState& state = *s.active_doc();
    ASSERT_EQ(state.history->undo.size(), 1u);
    EXPECT_EQ(state.history->undo.back().label, "Run Script");
    EXPECT_EQ(state.doc->next_id, before->next_id + 2);
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    // Compared by pointer: undo must bring back the very same shared document, not an equal copy.
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));

    // Nothing to run changes nothing.
    auto empty = run_script(s, "# nothing\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, json(R"({"results": [], "steps": 0})"));
    EXPECT_EQ(s.active_doc()->history->undo.size(), 0u);
    EXPECT_EQ(error_text(s.execute("script.run", json("{}"))), "invalid parameters for `script.run`: `text` required");
    EXPECT_EQ(error_text(run_script(s, "[{}]")), "invalid parameters for `script.run`: step 0: missing `command`");
}

TEST(ScriptRunTest, AFailingStepPutsTheDocumentItsSelectionAndItsHistoryBack) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("test.edit", Value()));
    ASSERT_TRUE(s.execute("test.edit", Value()));
    // Leaves one entry to undo and one to redo, so the test can tell that both lists are put back.
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [1, 3]})")));
    const DocState start = *s.active_doc();
    const std::size_t logged = s.action_log.size();

    // Steps 0 and 1 change the document and the selection before step 2 fails, so there is
    // something to roll back.
    auto r = run_script(s, "test.edit\nselection.set {\"ids\": [5]}\ntest.fail\ntest.edit\ntest.edit");
    EXPECT_EQ(error_text(r),
              "invalid parameters for `script.run`: step 2 (test.fail): invalid parameters for `test.fail`: refused");
    const DocState& after = *s.active_doc();
    EXPECT_TRUE(after.doc.ptr_eq(start.doc));
    EXPECT_EQ(after.selection, start.selection);
    EXPECT_EQ(after.history->undo.size(), 1u);
    EXPECT_EQ(after.history->redo.size(), 1u);
    EXPECT_GT(after.revision, start.revision);  // the restored state counts as a change
    // The steps that ran stay in the action log; the later ones never ran.
    EXPECT_EQ(s.action_log.size(), logged + 2);

    // A fault inside a step is contained by the step's own dispatch.
    LogCapture log;
    auto faulted = run_script(s, R"(test.throw {"kind": "runtime"})");
    EXPECT_NE(error_text(faulted).find("step 0 (test.throw): internal error in `test.throw`"), std::string::npos)
        << error_text(faulted);
    EXPECT_EQ(s.docs.size(), 1u);
}

// script.run inside script.run, `levels` deep, around one echo.
std::string nested_script(int levels) {
    std::string text = "test.echo {\"deep\": true}";
    for (int i = 0; i < levels; ++i) {
        std::string quoted;
        // Each level quotes the whole text so far, so one level gives script.run {"text":
        // "test.echo {\"deep\": true}"}. Escapes are escaped again at the next level, and the text
        // grows quickly with depth.
        base::json::append_quoted(quoted, text);
        text = "script.run {\"text\": " + quoted + "}";
    }
    return text;
}

TEST(ScriptRunTest, ScriptsAndNestedCallsHaveADepthLimit) {
    Session s = session_with_document();
    // run_script is itself the outermost script, so kMostNestedScripts - 1 inner levels just reach
    // the limit and one more exceeds it.
    EXPECT_TRUE(run_script(s, nested_script(script::kMostNestedScripts - 1)));
    const std::string too_deep = error_text(run_script(s, nested_script(script::kMostNestedScripts)));
    // Only the ending is compared, because every enclosing script puts its own step prefix before
    // the message.
    EXPECT_TRUE(too_deep.ends_with("invalid parameters for `script.run`: scripts nested too deeply")) << too_deep;

    // The counter is a global, so it is cleared before the commands that call themselves are
    // counted against the separate limit kMostNestedCalls.
    g_recursions = 0;
    EXPECT_EQ(error_text(s.execute("test.recurse", Value())), "scripts nested too deeply");
    EXPECT_EQ(g_recursions, Session::kMostNestedCalls);
    EXPECT_TRUE(s.execute("test.edit", Value()));  // the depth went back to zero
}

}  // namespace
}  // namespace engine_test
