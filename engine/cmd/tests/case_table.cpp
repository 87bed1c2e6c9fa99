// The runner of the command case tables (case_table.hpp).
#include "engine/cmd/tests/case_table.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/script.hpp"
#include "engine/session.hpp"
#include "pdf/command.hpp"
#include "textimport/src/story_export.hpp"
#include "textimport/src/tagged.hpp"

namespace engine_cmd_test::cases {
namespace {

using base::json::Kind;
using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Session;

// Turns each case row of a JSON Lines table into a run against a new session and returns what
// differs as text. run_table folds the defaults into a row and gives it to a CaseRun, which
// prepares the session, parses the steps and runs them. A Moment taken on either side of the last
// step feeds the state and history checks, and mismatch decides whether an expected JSON value
// holds. The checks share one live session, so their order matters: state first, then the queries,
// then undo and redo.
std::string case_compact(const Value& v) { return base::json::to_compact(v).value_or("<unwritable>"); }


// A file that cannot be opened gives an empty string, so a missing fixture is reported by open as
// a parse error under its name.
std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// RFC 7386: objects merge, null removes, anything else replaces.
Value merge_patch(Value target, const Value& patch) {
    const Object* changes = patch.if_object();
    // Ends the recursion: a patch that is not an object, arrays included, replaces the target
    // whole.
    if (!changes) return patch;
    if (!target.is_object()) target = Value(Object{});
    Object& object = target.as_object();
    for (const auto& [key, change] : *changes) {
        if (change.is_null()) {
            object.erase(key);
        } else {
            // An absent member starts from a default Value, so nested nulls are still dropped
            // instead of stored: {"a": {"b": null}} laid over {} gives {"a": {}}.
            const Value* current = object.find(key);
            object.insert_or_assign(key, merge_patch(current ? *current : Value(), change));
        }
    }
    return target;
}

// An empty optional means no active document, which compares unequal to any document text, so
// opening or closing one counts as a change.
std::optional<std::string> document_text(const Session& s) {
    const DocState* state = s.active_doc();
    if (!state) return std::nullopt;
    return state->doc->to_pretty_json().value_or("<unwritable document>");
}

std::string selection_text(const Session& s) {
    const DocState* state = s.active_doc();
    if (!state) return "<no document>";
    return base::json::write_compact(state->selection).value_or("<unwritable selection>");
}

// What the properties compare, taken just before and just after the step under test.
struct Moment {
    std::optional<std::string> doc;
    std::string selection;
    std::size_t undo = 0;
    std::size_t redo = 0;
    // Read from the session's action log, so it is filled even when no document is open; the undo
    // and redo depths then stay 0.
    std::size_t logged = 0;
};

// Describes whichever document is active at the call. A step that switches documents therefore
// gives two Moments of different documents.
Moment moment_of(const Session& s) {
    Moment m;
    m.doc = document_text(s);
    m.selection = selection_text(s);
    m.logged = s.action_log.appended();
    if (const DocState* state = s.active_doc()) {
        m.undo = state->history->undo.size();
        m.redo = state->history->redo.size();
    }
    return m;
}

// A string may hold many steps, an array gives one per element, and any other value goes to
// step_of as a single step. The first bad element fails the whole list, so no part of a broken
// `run` is executed.
std::expected<std::vector<velmora_engine::script::Step>, std::string> steps_of(const Value& run) {
    namespace script = velmora_engine::script;
    if (const auto* text = run.if_string()) return script::parse(*text);
    std::vector<script::Step> steps;
    if (const auto* array = run.if_array()) {
        for (const Value& element : *array) {
            // Starts out as the error, and only a string that parses to exactly one step
            // overwrites it. An element with no step or with two keeps this message.
            std::expected<script::Step, std::string> step = std::unexpected(std::string("one step per string"));
            if (const auto* line = element.if_string()) {
                auto parsed = script::parse(*line);
                if (!parsed) {
                    step = std::unexpected(parsed.error());
                } else if (parsed->size() == 1) {
                    step = std::move(parsed->front());
                }
            } else {
                step = script::step_of(element);
            }
            if (!step) return std::unexpected(step.error());
            steps.push_back(std::move(*step));
        }
        return steps;
    }
    auto step = script::step_of(run);
    if (!step) return std::unexpected(step.error());
    steps.push_back(std::move(*step));
    return steps;
}

// Serves one row and one run. It keeps a reference to the row, which must outlive it, and owns the
// session, so nothing a row does to its session reaches the next row.
class CaseRun {
public:
    explicit CaseRun(const Object& row) : row_(row) {}

    // An empty list means the row holds. A failure in the setup or in parsing `run` returns before
    // any step is executed.
    std::vector<std::string> run() {
        if (!open()) return problems_;
        auto steps = steps_of(member("run") ? *member("run") : Value());
        if (!steps) return complain("bad `run`: " + steps.error()), problems_;
        // run_steps depends on this check: it takes size() - 1 as the index of the last step,
        // which would wrap around for an empty list.
        if (steps->empty()) return complain("`run` holds no step"), problems_;
        run_steps(*steps);
        return problems_;
    }

private:
    const Object& row_;
    Session session_ = velmora_engine::new_session();
    std::vector<std::string> problems_;

    const Value* member(std::string_view key) const { return row_.find(key); }
    void complain(std::string text) { problems_.push_back(std::move(text)); }

    // The preferences, the fixture with its patch and texts, the selection.
    bool open() {
        session_.hooks.story_writers = {&velmora_textimport::export_::plain_text, &velmora_textimport::export_::rtf,
                                        &velmora_textimport::tagged::tagged_text};
        // The PDF export, as the application installs it: rows check its answers (the pages written).
        velmora_pdf::command::install(session_);
        if (const Value* prefs = member("prefs")) {
            // The patch is laid over the JSON of the current preferences and the whole is read
            // back, so members the row leaves out keep their values.
            auto current = base::json::to_value(session_.prefs);
            auto read = current ? base::json::read<velmora_engine::Prefs>(merge_patch(*current, *prefs))
                                : std::unexpected(current.error());
            if (!read) return complain("bad `prefs`: " + std::string(read.error().text())), false;
            session_.prefs = std::move(*read);
        }
        const Value* fixture = member("fixture");
        // An explicit null returns here, so `patch`, `texts` and `selection` have no effect in
        // such a row, while `prefs` has already been applied.
        if (fixture && fixture->is_null()) return true;
        const std::string name = fixture && fixture->is_string() ? fixture->as_string().str() : "text.json";
        auto parsed = base::json::parse(read_whole_file(std::filesystem::path(VELMORA_TEST_DATA) / name));
        if (!parsed) return complain(fmt::format("fixture {}: {}", name, parsed.error().text())), false;
        // The patch is applied to the JSON, so Document::from_json reads the patched data and can
        // still refuse it.
        Value json = member("patch") ? merge_patch(std::move(*parsed), *member("patch")) : std::move(*parsed);
        auto doc = velmora_engine::Document::from_json(json);
        if (!doc) return complain(fmt::format("fixture {}: {}", name, doc.error().text())), false;
        if (const Value* texts = member("texts"); texts && texts->is_object()) {
            for (const auto& [key, text] : texts->as_object()) {
                std::uint64_t id = 0;
                auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
                // from_chars stops at the first character that is not a digit, so the end must be
                // compared too: "21x" yields 21 but is refused. An empty key or a number too large
                // for 64 bits is caught through ec.
                if (ec != std::errc() || end != key.data() + key.size() || !text.is_string()) {
                    return complain(fmt::format("bad `texts` member {}", key)), false;
                }
                if (auto set = doc->set_story_text(id, text.as_string()); !set) {
                    return complain(fmt::format("`texts` {}: {}", key, set.error().text())), false;
                }
            }
        }
        // The texts are already set at this point, so they belong to the starting state. The
        // selection has to follow, because it is stored in the DocState that add_document makes
        // available through active_doc.
        session_.add_document(DocState(std::move(*doc)));
        if (const Value* selection = member("selection")) {
            auto read = base::json::read<velmora_engine::Selection>(*selection);
            if (!read) return complain("bad `selection`: " + std::string(read.error().text())), false;
            session_.active_doc()->selection = std::move(*read);
        }
        return true;
    }

    // A null pointer means the row does not mention the member, and nothing is compared. A JSON
    // null in the row is a real expectation and goes to mismatch.
    void expect_match(std::string_view what, const Value* expected, const Value& actual) {
        if (!expected) return;
        if (auto differs = mismatch(*expected, actual, "")) complain(fmt::format("{}: {}", what, *differs));
    }

    // Runs the steps through the session, then judges the last one. Most differences are collected
    // so that one run shows several, but an earlier step's failure or an unexpected error ends the
    // row at once.
    void run_steps(const std::vector<velmora_engine::script::Step>& steps) {
        const std::size_t last = steps.size() - 1;
        std::size_t calls = 0;
        Moment before;
        const velmora_engine::cmd::CommandSpec* spec = nullptr;
        auto outcome = velmora_engine::script::run(
            steps, [&](std::string_view name, const Value& params) -> velmora_engine::cmd::Result {
                // The snapshot is taken right before the last command, so the effects of earlier
                // steps are already in it. With three steps `last` is 2, and the third call is the
                // one that sees 2 before the increment.
                if (calls++ == last) {
                    before = moment_of(session_);
                    spec = velmora_engine::cmd::find_command(name);
                }
                return session_.execute(name, params);
            });
        const Moment after = moment_of(session_);

        // When an earlier step fails, `before` was never taken, so none of the comparisons below
        // would mean anything.
        if (outcome.failure && outcome.failure->step != last) {
            return complain(fmt::format("step {} (`{}`) failed: {}", outcome.failure->step, outcome.failure->command,
                                        outcome.failure->message));
        }
        const bool failed = outcome.failure.has_value();
        if (const Value* error = member("error")) {
            if (!failed) {
                complain(fmt::format("expected the error {}, got the result {}", case_compact(*error),
                                     outcome.results.empty() ? "?" : case_compact(outcome.results.back())));
            } else if (!error->is_string() || outcome.failure->message != error->as_string()) {
                complain(fmt::format("expected the error {}, got {:?}", case_compact(*error), outcome.failure->message));
            }
        } else if (failed) {
            return complain(fmt::format("`{}` failed: {}", outcome.failure->command, outcome.failure->message));
        }
        // There is at least one step and none failed, so back() has a result to return.
        if (!failed) {
            expect_match("result", member("result"), outcome.results.back());
            expect_match("results", member("results"), Value(outcome.results));
        }

        // Only the presence of the opt-out member counts. Its value is not read, so even false
        // switches the check off.
        if (failed && !member("failureMayChange")) {
            if (after.doc != before.doc) complain("the failing step changed the document");
            if (after.selection != before.selection) {
                complain(fmt::format("the failing step changed the selection from {} to {}", before.selection,
                                     after.selection));
            }
            if (after.undo != before.undo) complain("the failing step changed the undo depth");
        }
        // Applies to failing and successful steps alike. `spec` is still null if no command was
        // found for the last step, hence the test before its flags are read.
        if (spec && !spec->record && !spec->undo && !member("historyMayChange")) {
            if (after.undo != before.undo || after.redo != before.redo) {
                complain("a command without record or undo flags changed the undo history");
            }
            if (after.logged != before.logged) complain("a command without the record flag wrote the action log");
        }

        // The state is checked before the queries run, because they execute commands in the same
        // session and could change it.
        check_state(before, after);
        run_queries();
        // One undo can only be compared with `before` if the step added exactly one entry: a depth
        // going from 3 to 4 qualifies, while 3 to 3 or 3 to 5 does not.
        if (!failed && spec && spec->undo && after.undo == before.undo + 1 && !member("undoMayDiffer")) {
            check_round_trip(before, after);
        }
    }

    void check_state(const Moment& before, const Moment& after) {
        const DocState* state = session_.active_doc();
        if (const Value* selection = member("selectionAfter")) {
            // A default-constructed std::expected holds a value, not an error, so without a
            // document the selection is compared with a default Value.
            auto actual = state ? base::json::to_value(state->selection) : std::expected<Value, base::json::Error>{};
            expect_match("selection", selection, actual.value_or(Value()));
        }
        if (const Value* labels = member("undoAdded")) {
            base::json::Array added;
            if (state) {
                const auto& undo = state->history->undo;
                // Entries past the old depth are the new ones: from 2 to 4, the labels at 2 and 3
                // are collected. The min covers a list that shrank: from 5 to 3, the loop starts
                // at 3 and collects nothing.
                for (std::size_t i = std::min(before.undo, undo.size()); i < undo.size(); ++i) {
                    added.push_back(Value(undo.at(i).label));
                }
            }
            expect_match("undo entries added", labels, Value(std::move(added)));
        }
        if (const Value* document = member("document")) {
            auto actual = state ? base::json::to_value(*state->doc) : std::expected<Value, base::json::Error>{};
            expect_match("document", document, actual.value_or(Value()));
        }
        if (const Value* unchanged = member("unchanged"); unchanged && unchanged->is_bool() && unchanged->as_bool()) {
            if (after.doc != before.doc) complain("the step changed the document");
        }
    }

    void run_queries() {
        // Each query sees what the ones before it did. A query without a `command` abandons the
        // rest, while a failed expectation is noted and the next query still runs.
        const Value* queries = member("after");
        if (!queries) return;
        if (!queries->is_array()) return complain("`after` must be an array");
        std::size_t index = 0;
        for (const Value& query : queries->as_array()) {
            const auto* command = query.find("command") ? query.find("command")->if_string() : nullptr;
            if (!command) return complain(fmt::format("after[{}]: missing `command`", index));
            const Value* params = query.find("params");
            auto result = session_.execute(*command, params ? *params : Value(Object{}));
            const std::string what = fmt::format("after[{}] `{}`", index, *command);
            // `error` takes precedence, and `expect` is not looked at when both are given.
            if (const Value* error = query.find("error")) {
                if (result) {
                    complain(fmt::format("{}: expected the error {}, got {}", what, case_compact(*error),
                                         case_compact(*result)));
                } else {
                    expect_match(what, error, Value(result.error().text()));
                }
            } else if (!result) {
                complain(fmt::format("{} failed: {}", what, result.error().text()));
            } else {
                // Without `expect` the pointer is null and expect_match returns, so the query
                // merely has to succeed.
                expect_match(what, query.find("expect"), *result);
            }
            ++index;
        }
    }

    void check_round_trip(const Moment& before, const Moment& after) {
        // The queries above may have changed the document; start from the state after the step.
        if (document_text(session_) != after.doc) return;
        if (auto undone = session_.execute("edit.undo", Value(Object{})); !undone) {
            return complain("edit.undo failed: " + undone.error().text());
        }
        if (document_text(session_) != before.doc) return complain("edit.undo did not restore the document");
        if (auto redone = session_.execute("edit.redo", Value(Object{})); !redone) {
            return complain("edit.redo failed: " + redone.error().text());
        }
        if (document_text(session_) != after.doc) complain("edit.redo did not restore the edited document");
    }
};

}  // namespace

// Walks the expected value depth first and returns the first difference, extending the path on the
// way down: member "a", index 1, member "b" becomes a[1].b. An empty result means a match.
std::optional<std::string> mismatch(const Value& expected, const Value& actual, const std::string& path) {
    auto differs = [&] {
        return fmt::format("{}expected {}, got {}", path.empty() ? "" : "at " + path + ": ", case_compact(expected),
                           case_compact(actual));
    };
    // Two integers are compared as Values, since a double cannot tell 9007199254740993 from
    // 9007199254740992. A mixed pair such as 18 and 18.0 is compared through as_f64.
    if (expected.is_number() && actual.is_number()) {
        const bool same = expected.is_integer() && actual.is_integer() ? expected == actual
                                                                      : expected.as_f64() == actual.as_f64();
        return same ? std::nullopt : std::optional(differs());
    }
    if (const Object* want = expected.if_object()) {
        const Object* have = actual.if_object();
        if (!have) return differs();
        for (const auto& [key, value] : *want) {
            const std::string inner = path.empty() ? key : path + "." + key;
            const Value* found = have->find(key);
            // Only a missing member satisfies null this way; one that is present is compared as
            // usual, so null against 1 differs.
            if (!found && value.is_null()) continue;
            if (!found) return fmt::format("at {}: expected {}, missing", inner, case_compact(value));
            if (auto found_mismatch = mismatch(value, *found, inner)) return found_mismatch;
        }
        return std::nullopt;
    }
    if (const auto* want = expected.if_array()) {
        const auto* have = actual.if_array();
        // Unlike objects, arrays must have the same length, though objects inside them may still
        // be listed in part.
        if (!have || have->size() != want->size()) return differs();
        for (std::size_t i = 0; i < want->size(); ++i) {
            if (auto element = mismatch((*want)[i], (*have)[i], fmt::format("{}[{}]", path, i))) return element;
        }
        return std::nullopt;
    }
    return expected == actual ? std::nullopt : std::optional(differs());
}

bool matches(const Value& expected, const Value& actual) { return !mismatch(expected, actual, ""); }

std::vector<std::string> run_table(const std::filesystem::path& file) {
    std::vector<std::string> problems;
    std::ifstream in(file, std::ios::binary);
    if (!in) return {fmt::format("{}: cannot be read", file.string())};
    Object defaults;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        // Counted before any line is skipped, so the reported number is the line's place in the
        // file, starting at 1.
        ++number;
        // Treating \r as blank lets files with CRLF line ends work, and a comment line may be
        // indented.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string where = fmt::format("{}:{}", file.filename().string(), number);
        auto parsed = base::json::parse(line);
        if (!parsed || !parsed->is_object()) {
            problems.push_back(fmt::format("{}: not a JSON object: {}", where,
                                           parsed ? std::string("another value") : parsed.error().text()));
            continue;
        }
        const Object& object = parsed->as_object();
        // Only a row with this single member sets defaults. With any other member beside it, the
        // row is run as a case.
        if (object.size() == 1 && object.find("defaults")) {
            if (const Object* given = object.find("defaults")->if_object()) {
                for (const auto& [key, value] : *given) defaults.insert_or_assign(key, value);
            }
            continue;
        }
        // The overlay is one level deep: a row's own `prefs` replaces the default `prefs` whole
        // and is not merged with it.
        Object row = defaults;
        for (const auto& [key, value] : object) row.insert_or_assign(key, value);
        const Value* name = row.find("name");
        const std::string label = name && name->is_string() ? name->as_string().str() : "(unnamed row)";
        // One row can yield several messages. run returns its list by value, so the list does not
        // depend on the temporary CaseRun.
        for (std::string& problem : CaseRun(row).run()) {
            problems.push_back(fmt::format("{}: {}: {}", where, label, problem));
        }
    }
    return problems;
}

std::vector<std::filesystem::path> tables_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".jsonl") out.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting by path keeps the order of the tests
    // stable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace engine_cmd_test::cases
