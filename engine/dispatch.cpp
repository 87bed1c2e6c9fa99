// Session::execute: the single door through which every command runs, with
// its availability check, its after-steps and the containment of faults.
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <set>

#include "doc/document/changes.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/vars/flex_zavedu.hpp"
#include "engine/guard.hpp"
#include "engine/log.hpp"
#include "engine/lost_xrefs.hpp"
#include "engine/params.hpp"
#include "engine/reach.hpp"
#include "engine/recovery.hpp"
#include "engine/session.hpp"

namespace velmora_engine {
namespace {

constexpr std::string_view kGuardTarget = "velmora_engine::guard";

bool is_journalled_transform(std::string_view name) {
    return name == "transform.move" || name == "transform.flip" || name == "transform.scale" ||
           name == "transform.shear" || name == "transform.rotate";
}

// Whether any item of a document spread carries a live caption, group members
// included (a caption grouped with its picture still follows it); stops at
// the first one found.
bool holds_live_caption(const velmora_doc::item::Item& top) {
    // Most items are plain shapes and frames: answered without a work list.
    if (top.live_caption) return true;
    if (top.group() == nullptr) return false;
    std::vector<const velmora_doc::item::Item*> pending{&top};
    while (!pending.empty()) {
        const velmora_doc::item::Item* item = pending.back();
        pending.pop_back();
        if (item->live_caption) return true;
        if (const auto* group = item->group()) {
            for (const auto& member : group->items) pending.push_back(&*member);
        }
    }
    return false;
}

// The same of a document made from `free`, which has none: only the items
// that are not the very same records as there may have one.
bool any_live_caption(const Document& doc, const Document* free) {
    if (free == nullptr) {
        for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
            for (const auto& item : doc.spreads[i]->items) {
                if (holds_live_caption(*item)) return true;
            }
        }
        return false;
    }
    bool found = false;
    velmora_doc::changes::each_changed_top(free->spreads, doc.spreads, [&](std::size_t i, std::size_t k) {
        if (!found) found = holds_live_caption(*doc.spreads[i]->items[k]);
    });
    return found;
}

void log_quietly(std::string_view message) {
    try {
        log::write(log::Level::Error, kGuardTarget, message);
    } catch (...) {
        // Out of memory while reporting: the error answer below still goes out.
    }
}

// Carries the document's hyperlink sources through the text edits a command
// made; the reply names the hyperlinks whose words went, under
// "removedHyperlinks" (a reply of null becomes an object holding only that).
void follow_hyperlinks(DocState& state, const Document& before, base::json::Value& reply) {
    auto followed = velmora_doc::follow_text_edits(before, *state.doc);
    if (!followed) return;
    Document copy = *state.doc;
    copy.hyperlinks = base::Shared<std::vector<velmora_doc::Hyperlink>>(std::move(followed->kept));
    state.doc = base::Shared<Document>(std::move(copy));
    if (!velmora_doc::name_removed_hyperlinks(reply, followed->removed)) {
        log_quietly(fmt::format("{} hyperlink(s) lost their text", followed->removed.size()));
    }
}

// Names in the reply, under "lostCrossReferences", the cross-references
// whose target the command's edit took away (they now print "??").
void name_lost_cross_refs(Session& session, const Document& before, const DocState& state, base::json::Value& reply) {
    const std::set<std::uint64_t> gone = anchors_gone(before, *state.doc);
    if (gone.empty()) return;
    const std::vector<LostCrossRef> lost = lost_cross_refs(*state.doc, session.cache.get(), &gone);
    if (lost.empty()) return;
    if (reply.is_null()) reply = base::json::Value(base::json::Object{});
    auto* object = reply.if_object();
    if (object == nullptr) {
        log_quietly(fmt::format("{} cross-reference(s) lost their target", lost.size()));
        return;
    }
    base::json::Array named;
    for (const LostCrossRef& one : lost) named.push_back(lost_cross_ref_json(one));
    object->insert_or_assign("lostCrossReferences", base::json::Value(std::move(named)));
}

}  // namespace

cmd::Result Session::execute(std::string_view name, const base::json::Value& params) {
    if (execute_depth_ >= kMostNestedCalls) return std::unexpected(EngineError::doc("scripts nested too deeply"));
    struct Nesting {
        std::size_t& depth;
        explicit Nesting(std::size_t& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    } nesting(execute_depth_);

    // The restore point: the open documents (their snapshots and histories are
    // shared handles), the active index and revision, the log's position.
    std::vector<DocState> restore_docs = docs;
    const std::optional<std::size_t> restore_active = active;
    const DocState* before = active_doc();
    const std::uint64_t restore_revision = before ? before->revision : 0;
    const std::size_t restore_log = action_log.appended();

    std::exception_ptr fault;
    try {
        return dispatch(name, params);
    } catch (...) {
        fault = std::current_exception();
    }

    std::string message = guard::panic_message(fault);
    docs = std::move(restore_docs);
    active = restore_active;
    action_log.truncate_to(restore_log);
    if (DocState* state = active_doc()) {
        state->interaction.reset();
        std::uint64_t base = std::max(state->revision, restore_revision);
        state->revision = base == std::numeric_limits<std::uint64_t>::max() ? base : base + 1;
    }
    if (recovery_dir) {
        std::expected<std::size_t, EngineError> saved;
        try {
            saved = recovery::save(*this, *recovery_dir);
        } catch (...) {
            saved = std::unexpected(EngineError::doc(guard::panic_message(std::current_exception())));
        }
        if (!saved) {
            log_quietly(fmt::format("crash recovery save after `{}` failed: {}", name, saved.error().text()));
        }
    }
    log_quietly(fmt::format("command `{}` panicked: {}", name, message));
    return std::unexpected(EngineError::internal(std::string(name), std::move(message)));
}

cmd::Result Session::dispatch(std::string_view name, const base::json::Value& params) {
    const cmd::CommandSpec* spec = cmd::find_in(registry_, name);
    if (!spec) return std::unexpected(EngineError::unknown_command(std::string(name)));
    // No command stores or draws a number that is not finite.
    if (auto refused = reach::not_finite(params)) return std::unexpected(cmd::bad(name, std::move(*refused)));
    const bool flagged = spec->undo || spec->record;

    // Text being composed through an input method is kept as typed text
    // before any other command that records or edits runs (one undo step of
    // its own); only typing, the input method's own commit, takes its place.
    if (flagged && name == "text.insert") {
        end_composition();
    } else if (flagged && name != "text.compose") {
        commit_composition();
    }

    cmd::Availability available = spec->enabled ? spec->enabled(*this) : cmd::Availability{};
    if (!available) {
        auto named = available.error() == "nothing selected" ? cmd::named_targets(*spec, params) : std::nullopt;
        if (!named) return std::unexpected(EngineError::unavailable(std::string(name), available.error()));
        const DocState* state = active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        const std::vector<const velmora_doc::item::Item*> found = state->doc->items(*named);
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!found[i]) {
                return std::unexpected(
                    EngineError::unavailable(std::string(name), fmt::format("no object with id {}", (*named)[i])));
            }
        }
    }

    // A command that edits ends a merge preview first; one that then fails
    // puts the preview back as it found it.
    struct Preview {
        base::Shared<Document> shown;
        base::Shared<Document> stash;
        std::uint32_t record = 0;
        std::uint64_t serial = 0;
    };
    std::optional<Preview> preview;
    if (flagged && name != "data.preview") {
        if (DocState* state = active_doc()) {
            if (state->preview_stash && state->merge_preview) {
                preview = Preview{state->doc, *state->preview_stash, *state->merge_preview, state->serial};
            }
            state->end_merge_preview();
        }
    }
    refresh_find();

    std::optional<base::Shared<Document>> remembered;
    std::uint64_t remembered_serial = 0;
    Selection remembered_selection;
    if (const DocState* state = active_doc()) {
        remembered = state->doc;
        remembered_serial = state->serial;
        remembered_selection = state->selection;
    }

    if (!spec->run) return std::unexpected(EngineError::doc(fmt::format("`{}` is not available yet", name)));
    cmd::Result result = spec->run(*this, params);
    if (result && spec->undo) {
        DocState* state = active_doc();
        if (state && remembered && state->serial == remembered_serial && !state->doc.ptr_eq(*remembered)) {
            follow_hyperlinks(*state, remembered->get(), *result);
            name_lost_cross_refs(*this, remembered->get(), *state, *result);
        }
    }
    if (result) {
        // A result that could not be drawn, saved or opened again is refused
        // as its parameters would have been.
        const DocState* state = active_doc();
        if (state && remembered && !spec->restores && state->serial == remembered_serial &&
            !state->doc.ptr_eq(*remembered)) {
            if (auto fits = reach::check_changes(&remembered->get(), *state->doc); !fits) {
                result = std::unexpected(cmd::bad(name, std::move(fits.error())));
            }
        }
    }
    if (!result) {
        // A failed command leaves the document as it was, also when the handler
        // failed after an edit of its own had succeeded (that edit has no undo entry).
        DocState* state = active_doc();
        if (state && remembered && state->serial == remembered_serial && !state->doc.ptr_eq(*remembered)) {
            state->doc = std::move(*remembered);
            state->selection = std::move(remembered_selection);
            state->bump_revision();
        }
        if (preview && state && state->serial == preview->serial && state->doc.ptr_eq(preview->stash) &&
            !state->preview_stash) {
            state->preview_stash = std::move(preview->stash);
            state->doc = std::move(preview->shown);
            state->merge_preview = preview->record;
            state->bump_revision();
        }
        return result;
    }

    if (DocState* state = active_doc()) {
        const auto& layers = *state->doc->layers;
        bool exists = std::any_of(layers.begin(), layers.end(), [&](const auto& l) { return l.id == state->active_layer; });
        if (!exists) state->active_layer = layers.empty() ? 0 : layers.front().id;
    }
    if (is_journalled_transform(name)) journal_transform(name, params);
    smart_reflow(*spec);
    refresh_captions(*spec);

    if (DocState* state = active_doc(); state && remembered && spec->undo && state->serial == remembered_serial &&
                                        !state->doc.ptr_eq(*remembered) && !state->interaction) {
        push_undo(*state, HistoryEntry{state->selection, std::string(spec->label), std::move(*remembered)});
    }
    if (spec->record) action_log.append(name, params);
    refresh_find();
    return result;
}

void Session::journal_transform(std::string_view name, const base::json::Value& params) {
    const DocState* state = active_doc();
    if (!state) return;
    std::vector<ItemId> ids = state->selection.items;
    const bool interacting = state->interaction.has_value();
    base::json::Value stripped = params;
    if (auto* object = stripped.if_object()) {
        object->erase("ids");
        object->erase("id");
    }
    TransformJournal& journal = transform_journal;
    if (journal.items == ids) {
        if (interacting && journal.previewed && !journal.entries.empty() && journal.entries.back().first == name) {
            journal.entries.pop_back();
        }
    } else {
        journal.entries.clear();
        journal.items = std::move(ids);
    }
    journal.entries.emplace_back(std::string(name), std::move(stripped));
    journal.previewed = interacting;
}

void Session::smart_reflow(const cmd::CommandSpec& spec) {
    DocState* state = active_doc();
    if (!prefs.smart_text_reflow || !spec.undo || !state || state->interaction) return;
    auto story = state->doc->settings->primary_story;
    if (!story || !state->doc->story(*story) || !hooks.reflow_primary_story) return;
    Document copy = *state->doc;
    if (!hooks.reflow_primary_story(*this, copy, *story)) return;
    state = active_doc();
    if (!state) return;
    state->doc = base::Shared<Document>(std::move(copy));
    state->bump_revision();
}

void Session::note_added(const DocState& state) {
    const Document& doc = *state.doc;
    bool flex = false;
    bool caption = false;
    for (const bool parent : {false, true}) {
        const velmora_doc::SpreadList& spreads = parent ? doc.parents : doc.spreads;
        for (std::size_t i = 0; i < spreads.size() && !(flex && caption); ++i) {
            for (const auto& item : spreads[i]->items) {
                flex = flex || velmora_doc::flex::contains_flex(*item);
                // Live captions are looked for on the document spreads alone.
                caption = caption || (!parent && holds_live_caption(*item));
                if (flex && caption) break;
            }
        }
    }
    // A document without flex containers is laid out as it stands.
    if (!flex && hooks.flex_sync) flex_synced_ = state.doc;
    if (!caption) caption_free_ = state.doc;
}

void Session::refresh_captions(const cmd::CommandSpec& spec) {
    DocState* state = active_doc();
    if (!spec.undo || !state || state->interaction || !hooks.refresh_live_captions) return;
    if (!any_live_caption(*state->doc, caption_free_ ? &caption_free_->get() : nullptr)) {
        caption_free_ = state->doc;
        return;
    }
    caption_free_.reset();
    Document copy = *state->doc;
    if (hooks.refresh_live_captions(copy)) state->doc = base::Shared<Document>(std::move(copy));
}

}  // namespace velmora_engine
