// A command registry whose queries can be given canned answers: the whole
// registry, with a few commands answering what the test scripted for them
// (a result or an error text) and running their real handler otherwise.
#pragma once

#include <imgui.h>

#include <array>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "ui/panels/table/kept_query.hpp"
#include "ui/tests/panel_harness.hpp"

namespace ui_test {

// A command's position here is the index of its slot in real_handlers() and of its
// scripted_answer, and the size is written out by hand. Scripting an answer for a name outside
// this list has no effect on the registry.
inline constexpr std::array<std::string_view, 12> kScriptableCommands = {
    "table.get",   "note.list",    "note.new",     "book.list",    "library.list", "data.fields",
    "script.run",  "library.open", "library.place", "book.add",    "table.moveRow", "app.graphicCell"};

// One map for the whole process, because the installed handlers take only a session and parameters
// and must find their answers from there. The transparent comparison allows lookup by string_view.
inline std::map<std::string, std::expected<Value, std::string>, std::less<>>& scripted() {
    static std::map<std::string, std::expected<Value, std::string>, std::less<>> answers;
    return answers;
}

inline std::array<velmora_engine::cmd::Handler, kScriptableCommands.size()>& real_handlers() {
    static std::array<velmora_engine::cmd::Handler, kScriptableCommands.size()> handlers{};
    return handlers;
}

template <std::size_t I>
velmora_engine::cmd::Result scripted_answer(velmora_engine::Session& session, const Value& params) {
    const auto found = scripted().find(kScriptableCommands[I]);
    if (found == scripted().end()) {
        // The slot is empty when the registry had no command of that name.
        if (real_handlers()[I] == nullptr) return std::unexpected(velmora_engine::EngineError::doc("no handler"));
        return real_handlers()[I](session, params);
    }
    if (!found->second) return std::unexpected(velmora_engine::EngineError::doc(found->second.error()));
    // Returned as a copy, so one answer serves any number of calls.
    return *found->second;
}

template <std::size_t... I>
void install_scripted(std::vector<velmora_engine::cmd::CommandSpec>& specs, std::index_sequence<I...>) {
    const auto swap_in = [&](std::size_t index, velmora_engine::cmd::Handler handler) {
        for (auto& spec : specs) {
            if (spec.name != kScriptableCommands[index]) continue;
            // Must run once per list: on specs already swapped, it would keep the scripted handler
            // as the real one, which would then call itself without end.
            real_handlers()[index] = spec.run;
            spec.run = handler;
            // Without its enabled check, a command cannot be refused for the state of the session
            // before its scripted answer is reached.
            spec.enabled = nullptr;
        }
    };
    (swap_in(I, &scripted_answer<I>), ...);
}

inline velmora_engine::cmd::Registry scripted_registry() {
    // Built on first use and then reused, so the swap happens a single time.
    static const std::vector<velmora_engine::cmd::CommandSpec> specs = [] {
        auto registry = velmora_engine::cmd::command_specs();
        std::vector<velmora_engine::cmd::CommandSpec> out(registry.begin(), registry.end());
        install_scripted(out, std::make_index_sequence<kScriptableCommands.size()>());
        return out;
    }();
    return specs;
}

// The panel harness over the scripted registry, drawing one panel body in a
// window of its own on top of the application; the scripted answers start empty.
struct PanelUnderTest {
    PanelHarness h;
    explicit PanelUnderTest(std::function<void(velmora_ui::VelmoraApp&)> body) {
        scripted().clear();
        h.app.session = velmora_engine::Session(scripted_registry());
        // The callback keeps this pointer, which is why copying is deleted below.
        h.also_draw = [this, body = std::move(body)] {
            ImGui::SetNextWindowPos(ImVec2(700, 40));
            ImGui::SetNextWindowSize(ImVec2(420, 820));
            ImGui::Begin("##panel_under_test", nullptr, ImGuiWindowFlags_NoSavedSettings);
            body(h.app);
            ImGui::End();
        };
        h.steps(2);
        // Drops the calls made while the panel first appeared, so sent() starts from what the test
        // causes.
        h.calls.clear();
    }
    // The answers are shared by the process and would otherwise leak into the next test.
    ~PanelUnderTest() { scripted().clear(); }
    PanelUnderTest(const PanelUnderTest&) = delete;
    PanelUnderTest& operator=(const PanelUnderTest&) = delete;

    void answer(std::string_view command, std::string_view json_text) {
        scripted().insert_or_assign(std::string(command), json(json_text));
        // Without this the panel could go on showing a result it had kept. The frames after it let
        // the panel ask again and draw the new answer.
        velmora_ui::panels::bits::forget_kept_queries();
        h.steps(2);
    }
    // Works like answer(), replacing any earlier script for the command, but the text comes back
    // as a document error.
    void fail(std::string_view command, std::string_view error) {
        scripted().insert_or_assign(std::string(command), std::unexpected(std::string(error)));
        velmora_ui::panels::bits::forget_kept_queries();
        h.steps(2);
    }
    // The parameters of the calls of `name`, in order.
    [[nodiscard]] std::vector<std::string> sent(std::string_view name) const {
        std::vector<std::string> out;
        for (const RunCall& call : h.calls_of(name)) out.push_back(call.params);
        return out;
    }
};

}  // namespace ui_test
