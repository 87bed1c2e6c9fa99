// The command gateway: every interface action reaches the engine through
// `run`, and what the engine asks of the interface comes back through
// `after_engine`.
#include <imgui.h>

#include <cmath>
#include <set>
#include <vector>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "doc/item/item.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/chrome.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/menus/menus.hpp"
#include "ui/messages.hpp"

namespace velmora_ui {
namespace {

using base::json::Object;
using base::json::Value;

// A story's text as the system clipboard takes it: without the inline
// markers (U+E000 to U+E1FF), line separators as line feeds.
std::string gateway_clipboard_text(std::string_view story_text) {
    std::string out;
    out.reserve(story_text.size());
    std::size_t at = 0;
    while (at < story_text.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(story_text, at);
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == 0x2028) {
            out.push_back('\n');
            continue;
        }
        out.append(story_text.substr(start, at - start));
    }
    return out;
}

Value gateway_number_or_null(double number) { return std::isfinite(number) ? Value(number) : Value(); }

// The status bar's line for a paste that kept the document's own definitions
// of names the pasted content uses ("kept": [{kind, name}]), or nothing.
std::optional<std::string> gateway_kept_notice(const Value& reply) {
    const Value* kept = reply.is_object() ? reply.find("kept") : nullptr;
    if (kept == nullptr || !kept->is_array() || kept->as_array().empty()) return std::nullopt;
    auto kind_word = [](std::string_view kind) -> std::string_view {
        if (kind == "swatch") return "swatch";
        if (kind == "paragraphStyle") return "paragraph style";
        if (kind == "characterStyle") return "character style";
        if (kind == "objectStyle") return "object style";
        if (kind == "condition") return "condition";
        return kind;
    };
    std::string names;
    for (const Value& entry : kept->as_array()) {
        const Value* kind = entry.is_object() ? entry.find("kind") : nullptr;
        const Value* name = entry.is_object() ? entry.find("name") : nullptr;
        if (kind == nullptr || name == nullptr || !kind->is_string() || !name->is_string()) continue;
        if (!names.empty()) names += ", ";
        names += fmt::format("{} \u201C{}\u201D", kind_word(kind->as_string()), name->as_string());
    }
    if (names.empty()) return std::nullopt;
    return fmt::format("Pasted with this document's own {}", names);
}

}  // namespace

std::expected<Value, std::string> VelmoraApp::run(std::string_view name, Value params) {
    if (!run_watch) return run_unwatched(name, std::move(params));
    const std::string called(name);
    const Value given = params;
    auto outcome = run_unwatched(called, std::move(params));
    run_watch(called, given, outcome);
    return outcome;
}

std::expected<Value, std::string> VelmoraApp::run_unwatched(std::string_view name, Value params) {
    if (auto outcome = menus::run_ui(*this, name, params)) return std::move(*outcome);

    // While the control port drives the interface, the system clipboard is left alone.
    const bool clipboard_aware = !link->driven();
    const velmora_engine::DocState* state = session.active_doc();
    const bool text_selection = state != nullptr && state->selection.text.has_value();
    if (clipboard_aware && (name == "edit.paste" || (name == "edit.pasteWithoutFormatting" && text_selection))) {
        Object* members = params.is_object() ? &params.as_object() : nullptr;
        if ((members == nullptr || !members->contains("text")) && services.clipboard_text) {
            std::optional<std::string> system = services.clipboard_text();
            if (system && members != nullptr) members->insert_or_assign("text", Value(std::move(*system)));
        }
        const Value* text = members != nullptr ? members->find("text") : nullptr;
        // The text the last object copy put on the clipboard pastes the objects themselves.
        if (last_copied && text != nullptr && text->is_string() &&
            base::utf8::crlf_to_lf(text->as_string()) == base::utf8::crlf_to_lf(*last_copied)) {
            members->erase("text");
            text = nullptr;
        }
        // New text without an insertion point lands in a frame at the middle of the view.
        if (name == "edit.paste" && !text_selection && text != nullptr && text->is_string() &&
            !text->as_string().empty()) {
            if (auto centre = canvas::view_centre(*this)) {
                if (!members->contains("spread")) members->insert_or_assign("spread", std::move(centre->spread));
                if (!members->contains("at")) {
                    members->insert_or_assign("at", Value(base::json::Array{gateway_number_or_null(centre->at.x),
                                                                           gateway_number_or_null(centre->at.y)}));
                }
            }
        }
    }

    // The next action takes down a failure the status bar shows.
    if (const velmora_engine::cmd::CommandSpec* spec = velmora_engine::cmd::find_in(session.registry(), name);
        spec != nullptr && (spec->record || spec->undo) && chrome::status_is_failure(*this)) {
        ui.status.clear();
        ui.status_failure.clear();
    }
    const std::string status_before = ui.status;
    const velmora_engine::DocState* before = session.active_doc();
    const std::optional<base::Shared<velmora_doc::Document>> doc_before =
        before != nullptr ? std::optional(before->doc) : std::nullopt;
    auto result = session.execute(name, params);
    after_engine();
    if (!result) {
        // The person is told what happened in their words; the command's own text goes to the log.
        const std::string technical = result.error().text();
        ui.status = window_text(ui.language, session.registry(), result.error(),
                                failure_context(session.registry(), name, params));
        ui.status_failure = ui.status;
        base::log::warn("velmora_ui", "{}", technical);
        return std::unexpected(technical);
    }
    // A message gives way to the next change: one the command left itself stays.
    const velmora_engine::DocState* after = session.active_doc();
    const bool changed = (after == nullptr) != !doc_before.has_value() ||
                         (after != nullptr && doc_before && !after->doc.ptr_eq(*doc_before));
    if (changed && ui.status == status_before) ui.status.clear();
    if (auto notice = gateway_kept_notice(*result)) ui.status = std::move(*notice);

    if (clipboard_aware && (name == "edit.cut" || name == "edit.copy")) {
        const Value* text = result->is_object() ? result->find("text") : nullptr;
        std::optional<std::string> outgoing;
        if (text != nullptr && text->is_string()) {
            last_copied.reset();
            outgoing = text->as_string();
        } else if (!native_menu) {
            outgoing = copied_objects_text();
            last_copied = outgoing;
        } else {
            // The native menu bar's own copy has already filled the system clipboard.
            last_copied = services.clipboard_text ? services.clipboard_text() : std::nullopt;
        }
        if (outgoing && context != nullptr) {
            ImGuiContext* previous = ImGui::GetCurrentContext();
            ImGui::SetCurrentContext(context);
            ImGui::SetClipboardText(outgoing->c_str());
            ImGui::SetCurrentContext(previous);
            if (repainter_) repainter_->request_repaint();
        }
    }
    return std::move(*result);
}

void VelmoraApp::after_engine() {
    std::vector<velmora_engine::tooling::UiRequest> requests = std::exchange(session.ui_requests, {});
    for (auto& request : requests) {
        const bool find_was_open = dialog && dialog->id == "findChange";
        if (auto* asked = std::get_if<velmora_engine::tooling::DialogRequest>(&request)) {
            // A dialog that gives way is taken down first, so a live preview it shows leaves the document.
            dialogs::open(*this, dialogs::Dialog::create(asked->kind, std::move(asked->params)));
        } else if (auto* view_request = std::get_if<velmora_engine::tooling::ViewRequest>(&request)) {
            canvas::apply_view_request(*this, view_request->value);
        } else if (auto* pick = std::get_if<velmora_engine::tooling::PickFile>(&request)) {
            (void)pick_and_open(pick->purpose);
        }
        if (find_was_open && (!dialog || dialog->id != "findChange")) session.find.reset();
    }
    if (const velmora_engine::DocState* state = session.active_doc()) views.try_emplace(view_key(state->serial, 0));
    canvas::release_closed(*this);
}

std::string VelmoraApp::copied_objects_text() const {
    std::string joined;
    if (!session.clipboard) return "\xEF\xBF\xBC";
    const velmora_engine::Document& clip = **session.clipboard;
    std::vector<velmora_doc::ids::StoryId> stories;
    if (!clip.spreads.empty()) {
        // Depth first: each item, then its group's members, in order.
        std::vector<const velmora_doc::item::Item*> pending;
        const auto& top = clip.spreads[0]->items;
        for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back(&**it);
        while (!pending.empty()) {
            const velmora_doc::item::Item* item = pending.back();
            pending.pop_back();
            if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) {
                if (std::find(stories.begin(), stories.end(), frame->story) == stories.end())
                    stories.push_back(frame->story);
            } else if (const velmora_doc::item::Group* group = item->group()) {
                for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) pending.push_back(&**it);
            }
        }
    }
    for (velmora_doc::ids::StoryId id : stories) {
        const auto* story = clip.stories.find(id);
        if (story == nullptr) continue;
        std::string text = gateway_clipboard_text((*story)->text.str());
        if (text.empty()) continue;
        if (!joined.empty()) joined.push_back('\n');
        joined += text;
    }
    // An object copy always changes the system clipboard, even without text.
    return joined.empty() ? std::string("\xEF\xBF\xBC") : joined;
}

void VelmoraApp::select_tool(std::string_view tool) {
    (void)run("tool.select", Value(Object{{"tool", std::string(tool)}}));
    ui.tool_flyout.reset();
}

}  // namespace velmora_ui
