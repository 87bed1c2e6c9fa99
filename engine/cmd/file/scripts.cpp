/*
 * Runs a command script so that the active document sees it as one step. `run` parses the text,
 * keeps the document's state, runs the steps with confined file access, and then either trims the
 * undo entries they added or puts the kept state back.
 */
#include <fmt/format.h>

#include "engine/cmd/modules.hpp"
#include "engine/file_access.hpp"
#include "engine/history.hpp"
#include "engine/params.hpp"
#include "engine/script.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::scripts {
namespace {

constexpr CommandSpec kScriptsSpecs[] = {
    {.name = "script.run",
     .label = "Run Script",
     .params = "{text} — command script lines (`command.id {json}`, JSON lines or a JSON array; `$N.path` refers to earlier results) → {results, steps}",
     .enabled = &cmd::always,
     .run = &run,
     .record = true,
     .undo = true},
};

// The active document as a script found it, to cut back or put back afterwards.
struct ScriptStart {
    // Tells whether the same document is still active afterwards; if not, nothing is trimmed or
    // put back.
    std::uint64_t serial = 0;
    base::Shared<Document> doc;
    Selection selection;
    base::Shared<History> history;
};

}  // namespace

std::span<const CommandSpec> specs() { return kScriptsSpecs; }

Result run(Session& session, const base::json::Value& params) {
    const auto* text = params.find("text") ? params.find("text")->if_string() : nullptr;
    if (!text) return std::unexpected(bad("script.run", "`text` required"));
    auto steps = script::parse(*text);
    if (!steps) return std::unexpected(bad("script.run", steps.error()));
    // A step may itself be `script.run`. The depth counts the scripts already running, so at most
    // `kMostNestedScripts` run inside one another.
    if (session.script_depth >= script::kMostNestedScripts) {
        return std::unexpected(bad("script.run", "scripts nested too deeply"));
    }

    std::optional<ScriptStart> start;
    if (const DocState* state = session.active_doc()) {
        start = ScriptStart{state->serial, state->doc, state->selection, state->history};
    }

    script::ScriptRun outcome;
    {
        // A script's file access is confined to the automation roots.
        file_access::Scope roots(file_access::configured());
        ++session.script_depth;
        // Lowers the depth however the block is left, also by an exception.
        struct Leave {
            std::size_t& depth;
            ~Leave() { --depth; }
        } leave{session.script_depth};
        outcome = session.run_script(*steps);
    }

    // Looked up again, because the steps may have opened, closed or switched documents.
    DocState* state = session.active_doc();
    if (start && state && state->serial == start->serial) {
        if (!outcome.failure) {
            // The steps' own undo entries go: the dispatcher pushes one for the whole script.
            const std::size_t before = start->history->undo.size();
            // With 4 entries before and 7 after, the last 3 go. If the script left no more than it
            // found, the history is not opened for writing.
            if (state->history->undo.size() > before) {
                History& history = state->history.make_mut();
                while (history.undo.size() > before) history.undo.pop_back();
            }
        } else {
            // Document, selection and history go back together, so the selection and undo entries
            // match the restored content. The revision still moves on.
            state->doc = start->doc;
            state->selection = start->selection;
            state->history = start->history;
            state->bump_revision();
        }
    }

    if (outcome.failure) {
        const script::Failure& failure = *outcome.failure;
        return std::unexpected(
            bad("script.run", fmt::format("step {} ({}): {}", failure.step, failure.command, failure.message)));
    }
    const std::size_t count = steps->size();
    return base::json::Value(base::json::Object{{"results", std::move(outcome.results)}, {"steps", count}});
}

}  // namespace velmora_engine::cmd::scripts
