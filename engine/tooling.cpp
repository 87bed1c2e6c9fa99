/*
 * Carries canvas input to the current tool and turns the actions it answers into commands, undo
 * entries and interface requests. Pointer and key calls build a context from the active document,
 * pass it to the tool and hand the answer to run_actions. A gesture runs from begin_interaction
 * through previews to a commit or cancel, with each preview starting again from the snapshot taken
 * at the beginning. A text composition keeps its state in the same interaction slot of its
 * document, so it is committed before a new gesture or another tool takes over. The tool factory
 * and catalogue are process-wide and share one mutex.
 */
#include "engine/tooling.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/json/value.hpp"
#include "engine/session.hpp"

namespace velmora_engine::tooling {
namespace {

// The tool made for every id until the tools component installs its factory.
class InertTool final : public Tool {
public:
    explicit InertTool(std::string_view id) : id_(id) {}
    std::string id() const override { return id_; }
    std::vector<Action> pointer(const ToolContext&, const PointerEvent&) override { return {}; }

private:
    std::string id_;
};

// A function-local static is built on first use, so the hooks can be installed even during static
// initialisation elsewhere.
std::mutex& tool_hooks_lock() {
    static std::mutex lock;
    return lock;
}

// Returns a reference to the shared object, so callers hold tool_hooks_lock for as long as they
// use it.
ToolFactory& installed_factory() {
    static ToolFactory factory;
    return factory;
}

ToolCatalog& installed_catalog() {
    static ToolCatalog catalog;
    return catalog;
}

}  // namespace

std::vector<Action> Tool::key(const ToolContext&, ToolKey, Mods) { return {}; }
std::vector<Overlay> Tool::overlays(const ToolContext&) const { return {}; }
Cursor Tool::cursor(const ToolContext&, Point, Mods) const { return Cursor::Arrow; }
bool Tool::busy() const { return false; }
bool Tool::wants_text(const ToolContext&) const { return false; }

std::optional<Phase> phase_named(std::string_view word) {
    if (word == "down") return Phase::Down;
    if (word == "drag") return Phase::Drag;
    if (word == "up") return Phase::Up;
    if (word == "move") return Phase::Move;
    if (word == "dblclick" || word == "doubleclick") return Phase::DoubleClick;
    return std::nullopt;
}

base::json::Value spread_json(const velmora_doc::edit::SpreadRef& spread) {
    return base::json::Object{{"kind", spread.is_parent() ? "parent" : "doc"}, {"index", spread.position()}};
}

base::json::Value rect_json(const Rect& rect) {
    base::json::Array out;
    // The order is fixed and a bad coordinate keeps its place as null, since JSON has no number
    // for infinity or NaN. The array therefore has four elements whatever the input.
    for (double v : {rect.x0, rect.y0, rect.x1, rect.y1})
        out.push_back(std::isfinite(v) ? base::json::Value(v) : base::json::Value());
    return base::json::Value(std::move(out));
}

void set_tool_factory(ToolFactory factory) {
    std::lock_guard guard(tool_hooks_lock());
    installed_factory() = std::move(factory);
}

std::unique_ptr<Tool> create_tool(std::string_view id) {
    ToolFactory factory;
    {
        std::lock_guard guard(tool_hooks_lock());
        // Copied so that the factory runs with the lock released. The mutex is not recursive, and
        // a factory that itself used one of these hooks would otherwise lock it twice.
        factory = installed_factory();
    }
    if (factory) {
        // A factory may answer null for an id it does not know. The fallback below then applies,
        // so callers get a usable tool either way.
        if (auto tool = factory(id)) return tool;
    }
    return std::make_unique<InertTool>(id);
}

void set_tool_catalog(ToolCatalog catalog) {
    std::lock_guard guard(tool_hooks_lock());
    installed_catalog() = std::move(catalog);
}

ToolCatalog tool_catalog() {
    std::lock_guard guard(tool_hooks_lock());
    return installed_catalog();
}

}  // namespace velmora_engine::tooling

namespace velmora_engine {

using tooling::Action;

// Gives nothing when no document is active. NaN zoom is tested apart because std::max with NaN as
// its first argument returns NaN, which would slip past the lower limit. The initialisers are
// positional: the snapping base comes first, then the members in the order ToolContext declares
// them.
std::optional<tooling::ToolContext> Session::tool_context(const tooling::ViewInfo& view) const {
    const DocState* state = active_doc();
    if (!state) return std::nullopt;
    // Every member from its source: a context made empty first would make an empty document for its
    // snapshot before taking the session's, on every call.
    return tooling::ToolContext{
        view.snapping,
        std::isnan(view.zoom) ? tooling::kLeastToolZoom : std::max(view.zoom, tooling::kLeastToolZoom),
        state->active_layer,
        state->doc,
        state->selection,
        cache,
        state->show_parents,
        view.units,
        view.stroke_active,
    };
}

std::expected<void, EngineError> Session::pointer(const tooling::PointerEvent& event, const tooling::ViewInfo& view) {
    auto cx = tool_context(view);
    // Input with no document or no tool is ignored and counts as success, not as an error.
    if (!cx || !tool) return {};
    return run_actions(tool->pointer(*cx, event));
}

std::expected<bool, EngineError> Session::tool_key(tooling::ToolKey key, tooling::Mods mods,
                                                   const tooling::ViewInfo& view) {
    auto cx = tool_context(view);
    if (!cx || !tool) return false;
    auto actions = tool->key(*cx, key, mods);
    // Read before the list is moved away. A key counts as used when the tool answers at least one
    // action; an empty answer returns false, so the caller can tell that the tool did not take it.
    const bool used = !actions.empty();
    auto run = run_actions(std::move(actions));
    if (!run) return std::unexpected(run.error());
    return used;
}

tooling::Cursor Session::cursor(tooling::Mods mods, const tooling::ViewInfo& view, tooling::Point point) const {
    auto cx = tool_context(view);
    if (!cx || !tool) return tooling::Cursor::Arrow;
    return tool->cursor(*cx, point, mods);
}

std::vector<tooling::Overlay> Session::overlays(const tooling::ViewInfo& view) const {
    auto cx = tool_context(view);
    if (!cx || !tool) return {};
    return tool->overlays(*cx);
}

bool Session::wants_text() const {
    // No view is passed in, so the tool sees the default one, with zoom 1.
    auto cx = tool_context(tooling::ViewInfo{});
    if (!cx || !tool) return false;
    return tool->wants_text(*cx);
}

void Session::set_tool(std::string_view id) {
    if (tool && tool->id() == id) return;
    // Done before the tool is replaced, so the text being composed gets its undo entry while the
    // caret is still in place.
    commit_composition();
    tool = tooling::create_tool(id);
    // The load survives only a switch to placeGun itself.
    if (id != "placeGun") place_load.reset();
    if (id == "type") return;
    DocState* state = active_doc();
    if (!state || !state->selection.text) return;
    Selection& sel = state->selection;
    // The caret's own frame comes first, then the first frame of its story. If neither exists, the
    // caret is still cleared but the selected items stay as they were.
    std::optional<ItemId> frame = sel.text->frame;
    if (!frame) {
        if (const auto* story = state->doc->story(sel.text->story); story && !story->frames.empty()) {
            frame = story->frames.front();
        }
    }
    // The frame was copied out above because this destroys the text selection that held it.
    sel.text.reset();
    if (frame) {
        sel.items = {*frame};
        sel.cells.reset();
    }
}

// Runs the list in order and returns the first error. Earlier steps keep their effect, and an
// interaction they opened stays open for the caller to commit or cancel.
std::expected<void, EngineError> Session::run_actions(std::vector<Action> actions) {
    for (Action& action : actions) {
        // Starts as success, so branches that cannot fail, such as Cancel or SetTool, need not set
        // it.
        std::expected<void, EngineError> step;
        if (auto* a = std::get_if<tooling::Begin>(&action)) {
            step = begin_interaction(std::move(a->label));
        } else if (auto* a = std::get_if<tooling::Preview>(&action)) {
            step = preview(a->command, a->params);
        } else if (std::holds_alternative<tooling::Commit>(action)) {
            step = commit_interaction();
        } else if (std::holds_alternative<tooling::Cancel>(action)) {
            cancel_interaction();
        } else if (auto* a = std::get_if<tooling::Execute>(&action)) {
            auto result = execute(a->command, a->params);
            if (!result) step = std::unexpected(result.error());
        } else if (auto* a = std::get_if<tooling::Dialog>(&action)) {
            ui_requests.emplace_back(tooling::DialogRequest{std::move(a->id), std::move(a->params)});
        } else if (auto* a = std::get_if<tooling::SetTool>(&action)) {
            set_tool(a->id);
        } else if (auto* a = std::get_if<tooling::View>(&action)) {
            ui_requests.emplace_back(tooling::ViewRequest{std::move(a->value)});
        }
        if (!step) return step;
    }
    return {};
}

std::expected<void, EngineError> Session::begin_interaction(std::string label) {
    // Must come first: an open composition may occupy the interaction slot assigned below, and
    // overwriting it would lose its undo entry.
    commit_composition();
    DocState* state = active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    state->interaction = Interaction{state->selection, std::move(label), std::nullopt, state->doc, false};
    return {};
}

std::expected<void, EngineError> Session::preview(std::string_view command, const base::json::Value& params) {
    DocState* state = active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->interaction) return std::unexpected(EngineError::doc("no interaction"));
    // Makes previews replace each other instead of adding up: dx 4 and then dx 7 shows a move by
    // 7. The snapshot is kept for the next preview, and it is also what remains if the command
    // fails.
    state->install(state->interaction->snapshot, state->interaction->selection);

    const std::size_t log_mark = action_log.appended();
    auto result = execute(command, params);

    // Fetched again because the command may have changed the active document or ended the
    // interaction, so the earlier pointer is not relied on.
    state = active_doc();
    if (state && state->interaction) {
        // Recorded on failure too, so that a commit does not log an older preview whose result is
        // no longer shown.
        state->interaction->last_preview.emplace(std::string(command), params);
        state->interaction->last_preview_ok = result.has_value();
    }
    if (!result) return std::unexpected(result.error());
    // Drops what this preview logged. The commit appends the last call once, so ten previews leave
    // one entry.
    action_log.truncate_to(log_mark);
    return {};
}

std::expected<void, EngineError> Session::commit_interaction() {
    DocState* state = active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Committing with nothing open is a success, so callers need not check first.
    if (!state->interaction) return {};
    Interaction interaction = std::move(*state->interaction);
    state->interaction.reset();
    // Compares identity, not content: if the document is still the snapshot object, there is
    // nothing to undo. The log below is decided separately, so a successful preview that left the
    // document alone is still logged.
    if (!state->doc.ptr_eq(interaction.snapshot)) {
        push_undo(*state, HistoryEntry{std::move(interaction.selection), std::move(interaction.label),
                                       std::move(interaction.snapshot)});
    }
    // A gesture whose last preview failed changed nothing that its call could replay.
    if (interaction.last_preview && interaction.last_preview_ok) {
        action_log.append(interaction.last_preview->first, interaction.last_preview->second);
    }
    // The journal entry is now final, and a later cancel must not pop it.
    transform_journal.previewed = false;
    return {};
}

void Session::cancel_interaction() {
    DocState* state = active_doc();
    if (!state || !state->interaction) return;
    Interaction interaction = std::move(*state->interaction);
    state->interaction.reset();
    state->install(std::move(interaction.snapshot), std::move(interaction.selection));
    state->bump_revision();
    // The newest entry belongs to this gesture only if the flag is set. Without the check, a
    // cancel before any journalled preview would remove an earlier, committed move.
    if (transform_journal.previewed) {
        if (!transform_journal.entries.empty()) transform_journal.entries.pop_back();
        transform_journal.previewed = false;
    }
}

std::optional<Session::CompositionRange> Session::composition_range() const {
    const DocState* state = active_doc();
    if (!composition || !state || state->serial != composition->first || !state->selection.text) return std::nullopt;
    const auto& text = *state->selection.text;
    // Keeps the subtraction below from going under zero. With focus 12 and a composed length of 3,
    // the range is 9 to 12.
    if (text.focus < composition->second) return std::nullopt;
    return CompositionRange{text.story, text.cell, text.focus - composition->second, text.focus};
}

// Drops the composed text by going back to the snapshot and its selection; commit_composition is
// the counterpart that keeps it.
void Session::end_composition() {
    DocState* state = nullptr;
    auto interaction = take_composition(state);
    if (!interaction) return;
    state->install(std::move(interaction->snapshot), std::move(interaction->selection));
    state->bump_revision();
}

// Follows commit_interaction, but works on the document the composition began in, found by serial,
// which need not be the active one.
void Session::commit_composition() {
    DocState* state = nullptr;
    auto interaction = take_composition(state);
    if (!interaction) return;
    if (!state->doc.ptr_eq(interaction->snapshot)) {
        push_undo(*state, HistoryEntry{std::move(interaction->selection), std::move(interaction->label),
                                       std::move(interaction->snapshot)});
    }
    if (interaction->last_preview && interaction->last_preview_ok) {
        action_log.append(interaction->last_preview->first, interaction->last_preview->second);
    }
    state->bump_revision();
}

// Sets state only when it returns an interaction, so callers check the result before using the
// pointer. It points into docs and holds only until that container changes.
std::optional<Interaction> Session::take_composition(DocState*& state) {
    if (!composition) return std::nullopt;
    const std::uint64_t serial = composition->first;
    // Cleared even if the document has since been closed, so a stale composition cannot linger.
    // The serial is copied first because this destroys it.
    composition.reset();
    auto it = std::find_if(docs.begin(), docs.end(), [&](const DocState& d) { return d.serial == serial; });
    if (it == docs.end() || !it->interaction) return std::nullopt;
    state = &*it;
    std::optional<Interaction> taken = std::move(it->interaction);
    // Moving from an optional leaves it engaged, so without this reset the document would still
    // appear to have an open interaction.
    it->interaction.reset();
    return taken;
}

}  // namespace velmora_engine
