// Command case tables: rows of named commands run against a small fixture
// document, each compared with the results, errors and document state the
// row expects. Every file `engine/cmd/tests/data/cases/FAMILY/*.jsonl` is one table
// and runs as one test of velmora_engine_cmd_tests
// (--gtest_filter='*CaseTables*/<file stem>'); a table may hold the rows of
// any command module. Add a row to pin a behaviour; add a file for a new
// group of commands. Rows are easiest written by a few lines of Python that
// json.dumps each row (no escaping by hand).
//
// A table is JSON Lines: one JSON object per line. Blank lines and lines that
// begin with "#" are skipped. A failing row is reported as
// "<file>:<line>: <name>: <what differs>", and the table goes on with the
// next row.
//
// A row with the one key "defaults" sets members that the following rows of
// the file start from (a row's own members win; a later "defaults" row
// replaces the earlier one member by member). Every other row is a case:
//
//   "name"       what the row shows (required).
//   "fixture"    the document opened before the steps: a file name under
//                engine/cmd/tests/data ("text.json" when missing); null opens
//                no document.
//   "patch"      a JSON merge patch laid over the fixture's JSON before it is
//                read: objects merge member by member, null removes a member,
//                anything else replaces (e.g. {"settings": {"trackChanges": true}}).
//   "texts"      {"<story id>": "text", ...}: story texts set on the fixture
//                (the story's first paragraph and run formats carry over).
//   "prefs"      preference members laid over the defaults (prefs.json keys).
//   "selection"  the open document's selection, set as given (JSON form of
//                Selection: {"text": {"story", "anchor", "focus", "frame"?,
//                "cell"?}, "items": [...]}); never clamped, so a row can
//                start from a stale selection.
//   "run"        the steps, in any command-script form: a script text (one
//                step per line), one step object {"command", "params"}, or an
//                array of steps. Parameters may refer to earlier results
//                ("$0.id", "${last.name}"). Every step but the last must
//                succeed; the last one is the step under test.
//
// What a case expects of the step under test (each key optional):
//
//   "result"     its result.
//   "results"    the results of all steps, in order.
//   "error"      its error text: the step must fail with exactly this text.
//   "selectionAfter"  the selection afterwards.
//   "undoAdded"  the labels of the undo entries it added, oldest first ([]
//                when it must add none).
//   "unchanged"  true: it must leave the document's JSON as it was.
//   "document"   the document's JSON afterwards, e.g. {"stories": {"21":
//                {"chars": [{"len": 5}, {"len": 6, "over": {"size": 18.0}}]}}}.
//   "after"      queries run afterwards, in order, each
//                {"command", "params"?, "expect"?, "error"?}.
//
// Expected values match the actual ones when they are equal, except that an
// expected object matches an object holding at least its members with
// matching values (members it leaves out are not compared; a member expected
// as null may also be missing), and numbers match by value (18 matches
// 18.0). Write the whole object to pin it.
//
// Properties checked on every row unless the row opts out with a member that
// says why the command may depart from them:
//
//   - a failing step leaves the document's JSON, the selection and the undo
//     depth as they were (opt-out "failureMayChange": "<why>"). The revision
//     may rise.
//   - a successful step of an undoable command that added one undo entry:
//     "edit.undo" brings the document's JSON back to what it was before the
//     step, byte for byte, and "edit.redo" to what it was after (opt-out
//     "undoMayDiffer": "<why>"). This runs last, after every other check.
//   - a step of a command with neither the record nor the undo flag leaves
//     the undo and redo lists and the action log as they were (opt-out
//     "historyMayChange": "<why>").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"

namespace engine_cmd_test::cases {

// Whether `expected` matches `actual` by the rules above; where it does not,
// the first place that differs ("at stories.21.chars[1]: expected …, got …").
[[nodiscard]] bool matches(const base::json::Value& expected, const base::json::Value& actual);
[[nodiscard]] std::optional<std::string> mismatch(const base::json::Value& expected, const base::json::Value& actual,
                                                  const std::string& path = "");

// Runs every row of a table; each message is one failing row.
[[nodiscard]] std::vector<std::string> run_table(const std::filesystem::path& file);

// The tables of a folder, in file-name order.
[[nodiscard]] std::vector<std::filesystem::path> tables_in(const std::filesystem::path& folder);

}  // namespace engine_cmd_test::cases
