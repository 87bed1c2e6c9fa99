/*
 * Drives a session through `execute` by command name and checks what must hold around the handler:
 * lookup, the ending of a text composition, the availability test, undo and action log entries,
 * the transform journal, and the handling of exceptions. The tests share a sample document and a
 * set of small test commands, and judge "unchanged" mostly by snapshot identity (`ptr_eq`), which
 * an equal copy would not satisfy. Handlers signal failure either through their result or by
 * throwing, and the two are tested apart because a throw also ends an open interaction. The last
 * test exercises the action log alone, without a session.
 */
#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

// The name is looked up before the composition is touched, so a mistyped command cannot cost the
// user the text being composed.
TEST(DispatchTest, UnknownNameIsRefusedExactlyAndEndsNoComposition) {
    Session s = session_with_document();
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = 2, .anchor = 5, .focus = 5};
    ASSERT_TRUE(s.execute("text.compose", json(R"({"text": "ka"})")));
    // Near misses of a registered name: different case, a trailing space, a bare prefix and the
    // empty name. Matching neither trims nor folds case, and the message quotes the name as given.
    for (const char* name : {"Test.edit", "test.edit ", "test", ""}) {
        EXPECT_EQ(error_text(s.execute(name, Value())), fmt::format("unknown command `{}`", name));
    }
    EXPECT_TRUE(s.composition.has_value());
    EXPECT_TRUE(s.active_doc()->interaction.has_value());
}

// The order matters: availability and the handler have to see the document without the pre-edit
// text, otherwise a command would act on text that was never typed.
TEST(DispatchTest, AFlaggedCommandEndsTheCompositionBeforeItsAvailabilityIsTested) {
    Session s = session_with_document();
    DocState& state = *s.active_doc();
    state.selection.text = velmora_engine::TextSel{.story = 2, .anchor = 5, .focus = 5};
    // Holds the snapshot itself, so that the comparison further down proves the old one was put
    // back rather than rebuilt.
    const auto before = state.doc;
    ASSERT_TRUE(s.execute("text.compose", json(R"({"text": "ka"})")));
    EXPECT_EQ(s.active_doc()->doc->story(2)->text, "helloka");
    ASSERT_TRUE(s.composition_range());
    // The caret stood at the end of "hello", so the pre-edit text begins at byte 5 and its two
    // bytes bring the story to "helloka".
    EXPECT_EQ(s.composition_range()->start, 5u);

    // "text.insert" that then fails: the pre-edit text is gone all the same.
    EXPECT_EQ(error_text(s.execute("text.insert", json(R"({"text": "fail"})"))),
              "invalid parameters for `text.insert`: refused");
    EXPECT_FALSE(s.composition);
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    EXPECT_EQ(s.active_doc()->selection.text->focus, 5u);
    EXPECT_TRUE(s.active_doc()->history->undo.empty());
    // Neither the composing nor the refused insertion leaves a log entry.
    EXPECT_TRUE(s.action_log.empty());

    // Committing typed text is an ordinary insertion with its own undo entry.
    ASSERT_TRUE(s.execute("text.compose", json(R"({"text": "ka"})")));
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "か"})")));
    // "ka" is taken out before the insertion runs; were it kept, the story would read "hellokaか".
    EXPECT_EQ(s.active_doc()->doc->story(2)->text, "helloか");
    EXPECT_EQ(s.active_doc()->history->undo.size(), 1u);
}

// A transform needs a selection unless its parameters name the targets. The waiver then depends on
// the named objects being there.
TEST(DispatchTest, NamedTargetsWaiveNothingSelected) {
    Session s = session_with_document();
    EXPECT_TRUE(s.execute("transform.move", json(R"({"ids": [5], "dx": 1})")));  // inside a group
    // One missing id is enough to refuse the call, although object 1 exists; the message names the
    // id that failed.
    EXPECT_EQ(error_text(s.execute("transform.move", json(R"({"ids": [1, 99], "dx": 1})"))),
              "command `transform.move` is not available right now: no object with id 99");
    EXPECT_TRUE(s.execute("transform.move", json(R"({"id": 3})")));
    // An empty list names no target, so the ordinary demand for a selection applies again.
    EXPECT_EQ(error_text(s.execute("transform.move", json(R"({"ids": []})"))),
              "command `transform.move` is not available right now: nothing selected");
    // The parameter text documents "guides", not "ids": no waiver.
    EXPECT_EQ(error_text(s.execute("object.guides", json(R"({"ids": [1]})"))),
              "command `object.guides` is not available right now: nothing selected");

    // With no document, the ids are not looked at: that refusal comes ahead of any about objects.
    Session empty(kTestSpecs);
    EXPECT_EQ(error_text(empty.execute("transform.move", json(R"({"ids": [5]})"))),
              "command `transform.move` is not available right now: no document open");
    // Pushing into `docs` directly leaves `active` unset, and availability goes by the active
    // document, not by how many are open.
    empty.docs.push_back(DocState(sample_document()));  // open but not active
    EXPECT_EQ(error_text(empty.execute("transform.move", json(R"({"ids": [5]})"))),
              "command `transform.move` is not available right now: no document open");
}

TEST(DispatchTest, UndoEntriesAndLogEntriesFollowTheFlags) {
    Session s = session_with_document();
    const auto first = s.active_doc()->doc;

    // The handler's own edit succeeded before it failed: the command still changes nothing.
    s.active_doc()->selection.items = {3};
    EXPECT_EQ(error_text(s.execute("test.fail", Value())), "invalid parameters for `test.fail`: refused");
    // The edit worked on a copy that had already been installed, so the failure has to bring back
    // the earlier snapshot, not merely skip the undo entry.
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(first));
    EXPECT_EQ(s.active_doc()->selection.items, std::vector<std::uint64_t>{3});
    EXPECT_TRUE(s.active_doc()->history->undo.empty());
    EXPECT_TRUE(s.action_log.empty());

    ASSERT_TRUE(s.execute("test.noop", Value()));  // undoable, nothing changed
    EXPECT_TRUE(s.active_doc()->history->undo.empty());
    // Logging does not depend on a change: the same call that earned no undo entry is still
    // recorded.
    EXPECT_EQ(s.action_log.size(), 1u);

    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [1]})")));  // recorded, never undoable
    EXPECT_TRUE(s.active_doc()->history->undo.empty());
    EXPECT_EQ(s.action_log.back().first, "selection.set");

    ASSERT_TRUE(s.execute("test.edit", Value()));
    // Asserted rather than expected, because `back()` on an empty list would be undefined.
    ASSERT_EQ(s.active_doc()->history->undo.size(), 1u);
    const auto& entry = s.active_doc()->history->undo.back();
    EXPECT_EQ(entry.label, "Test Edit");
    // An entry holds the state before the command: the first snapshot, together with the selection
    // that `selection.set` had made by then.
    EXPECT_TRUE(entry.doc.ptr_eq(first));
    EXPECT_EQ(entry.selection.items, std::vector<std::uint64_t>{1});

    // The document active afterwards is not the one the command started on, so a before-and-after
    // comparison would pair two unrelated documents.
    ASSERT_TRUE(s.execute("test.open", Value()));  // switched documents: no entry
    EXPECT_EQ(s.docs[0].history->undo.size(), 1u);
    EXPECT_TRUE(s.docs[1].history->undo.empty());

    EXPECT_EQ(error_text(s.execute("test.pending", Value())), "`test.pending` is not available yet");
}

TEST(DispatchTest, TransformJournalKeepsOneSequencePerSelection) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [1]})")));
    ASSERT_TRUE(s.execute("transform.move", json(R"({"dx": 1, "ids": [1]})")));
    ASSERT_TRUE(s.execute("transform.move", json(R"({"dx": 2})")));
    // Both moves act on object 1, the first by naming it and the second through the selection, so
    // they join one sequence.
    ASSERT_EQ(s.transform_journal.entries.size(), 2u);
    EXPECT_EQ(s.transform_journal.entries[0].second, json(R"({"dx": 1})"));  // "ids" stripped
    EXPECT_EQ(s.transform_journal.items, std::vector<std::uint64_t>{1});

    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [3]})")));
    ASSERT_TRUE(s.execute("transform.rotate", json(R"({"angle": 90})")));
    // Two moves were journaled for object 1; the rotation of object 3 replaces them instead of
    // becoming a third entry.
    ASSERT_EQ(s.transform_journal.entries.size(), 1u);
    EXPECT_EQ(s.transform_journal.entries[0].first, "transform.rotate");

    EXPECT_FALSE(s.execute("transform.move", json(R"({"dx": -1})")));  // a failure journals nothing
    EXPECT_EQ(s.transform_journal.entries.size(), 1u);
}

TEST(DispatchTest, ActiveLayerIsRepairedAfterEachCommand) {
    Session s = session_with_document();
    // The sample document has no layer 77. Even a command that changes nothing brings the active
    // layer back to an existing one, here 10.
    s.active_doc()->active_layer = 77;
    ASSERT_TRUE(s.execute("test.noop", Value()));
    EXPECT_EQ(s.active_doc()->active_layer, 10u);
}

// `kind` selects what `test.throw` throws and also names the test instance; `message` is the text
// expected in both the answer and the log line.
struct FaultCase {
    const char* kind;
    const char* message;
};

class FaultTest : public testing::TestWithParam<FaultCase> {};

// Starts from a session that already has an undo entry, a log entry and an open interaction, so
// that losing any of them would show.
TEST_P(FaultTest, AFaultLeavesDocumentsAndLogAsTheyWereAndAnswersAnInternalError) {
    LogCapture log;
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("test.edit", Value()));
    ASSERT_TRUE(s.begin_interaction("Drag"));
    const auto snapshot = s.active_doc()->doc;
    const auto history = s.active_doc()->history;
    const std::size_t log_size = s.action_log.size();
    const std::uint64_t revision = s.active_doc()->revision;

    auto r = s.execute("test.throw", Value(base::json::Object{{"kind", GetParam().kind}}));
    EXPECT_EQ(error_text(r), fmt::format("internal error in `test.throw` (the document was kept as it was): {}",
                                         GetParam().message));
    ASSERT_EQ(s.docs.size(), 1u);
    EXPECT_EQ(s.active, 0u);
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(snapshot));
    EXPECT_TRUE(s.active_doc()->history.ptr_eq(history));
    EXPECT_EQ(s.action_log.size(), log_size);
    EXPECT_FALSE(s.active_doc()->interaction);  // the gesture ends
    // The snapshot is the same, yet the revision still moves on by one.
    EXPECT_EQ(s.active_doc()->revision, revision + 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{fmt::format(
                             "velmora_engine::guard: command `test.throw` panicked: {}", GetParam().message)});

    ASSERT_TRUE(s.execute("test.edit", Value()));  // the session goes on working
}

// The "int" case throws something that carries no message, hence the fixed text. The kinds serve
// as test name suffixes, so they must stay unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, FaultTest,
                         testing::Values(FaultCase{"runtime", "boom"}, FaultCase{"bad_alloc", "std::bad_alloc"},
                                         FaultCase{"out_of_range", "no element 3"}, FaultCase{"int", "unknown panic"}),
                         [](const auto& info) { return std::string(info.param.kind); });

// A regular file stands where the recovery folder should be, so the save after the fault must
// fail. That failure is logged ahead of the fault's own line.
TEST(RecoveryOnFaultTest, AFailedRecoverySaveIsLoggedToo) {
    const auto dir = make_scratch_dir("velmora-fault");
    write_text(dir / "not-a-folder", "");
    LogCapture log;
    Session s = session_with_document();
    s.recovery_dir = dir / "not-a-folder";
    EXPECT_FALSE(s.execute("test.throw", Value()));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "velmora_engine::guard: crash recovery save after `test.throw` failed: " +
                                (dir / "not-a-folder").string() + " is not a directory");
    std::filesystem::remove_all(dir);
}

TEST(ActionLogTest, LongStringsAreKeptAsTheirSizeAndTheLogIsCapped) {
    velmora_engine::ActionLog log;
    log.append("text.insert", Value(base::json::Object{{"text", std::string(5000, 'x')}, {"n", 1}}));
    EXPECT_EQ(log.back().second, json(R"({"text": "<5000 bytes>", "n": 1})"));

    // With the entry above, kMaxEntries + 51 are appended in all, so the 51 oldest fall out and
    // the last value is kMaxEntries + 49.
    for (std::size_t i = 0; i < velmora_engine::ActionLog::kMaxEntries + 50; ++i) log.append("a", Value(i));
    EXPECT_EQ(log.size(), velmora_engine::ActionLog::kMaxEntries);
    EXPECT_EQ(log.back().second, Value(velmora_engine::ActionLog::kMaxEntries + 49));
    // The mark is a running count of appends, not a size. The log is full here, so "b" and "c"
    // push out two old entries; truncating removes those two again and leaves kMaxEntries - 2.
    const std::size_t mark = log.appended();
    log.append("b", Value());
    log.append("c", Value());
    log.truncate_to(mark);
    EXPECT_EQ(log.back().first, "a");
    EXPECT_EQ(log.size(), velmora_engine::ActionLog::kMaxEntries - 2);  // what the cap dropped stays dropped

    velmora_engine::ActionLog big;
    const std::string chunk(1000, 'y');
    base::json::Array many(100, Value(chunk));
    // Each entry carries 100 strings of 1000 bytes, about 100 MB over the loop, so the byte limit
    // is tested apart from the entry limit.
    for (int i = 0; i < 1000; ++i) big.append("x", Value(many));
    EXPECT_LE(big.bytes(), velmora_engine::ActionLog::kMaxBytes);
    EXPECT_LT(big.size(), 1000u);
}

}  // namespace
}  // namespace engine_test
