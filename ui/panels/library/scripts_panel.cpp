/*
 * Draws the Scripts panel and checks the script files it loads. The scripts are name and text
 * pairs in the interface state, while the selected position lives in the ImGui context between
 * frames. The panel works on a local copy of that position and writes it back as its last step,
 * which the file loading has to allow for. A request to run is noted while the controls are drawn
 * and carried out after the editor, with the outcome on the status line. Loaded bytes join the
 * list after passing a size and UTF-8 check.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include <filesystem>
#include <system_error>

#include "base/json/writer.hpp"
#include "base/utf8.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/services.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/library/library_panels.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::library {
namespace {

using base::json::Object;

constexpr std::string_view kScriptsNewText = "# command.id {json} per line\n";
constexpr int kScriptsEditorRows = 8;

std::string scripts_too_large(std::uint64_t size) {
    return "the file holds " + std::to_string(size) + " bytes; a script may hold at most " +
           std::to_string(kMostScriptBytes) + " bytes";
}

// The length of the well-formed start of a UTF-8 sequence at `s` (at least 1),
// and whether the text ends inside that start.
std::pair<std::size_t, bool> scripts_bad_sequence(std::string_view s) {
    // Plain char may be signed, so bytes are converted before being compared with values from 0x80
    // up.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        // Some lead bytes narrow the range of the second byte: 0xE0 and 0xF0 to bar overlong
        // forms, 0xED to bar surrogates, and 0xF4 to bar code points above U+10FFFF.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {1, false};
    }
    std::size_t good = 1;
    for (; good < need; ++good) {
        // Text ending in E2 82 gives {2, true}, since a third byte was still due; E2 82 41 breaks
        // off at 41 and gives {2, false}.
        if (good >= s.size()) return {good, true};
        const unsigned char b = byte(good);
        const unsigned char min = good == 1 ? lo : 0x80;
        const unsigned char max = good == 1 ? hi : 0xBF;
        if (b < min || b > max) break;
    }
    return {good, false};
}

// Adds the script file at `path` to the list and selects it.
void scripts_load_file(PanelsApp& app, const std::string& path) {
    // This error stands when neither branch below replaces it, which happens when no file reading
    // service is set.
    std::expected<std::string, std::string> text = std::unexpected(std::string("no file access"));
    std::error_code failed;
    // The size is checked first so that a huge file is not read into memory. If the size cannot be
    // had, reading is tried anyway and supplies its own error; script_text checks the length again
    // on the bytes actually read.
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed && size > kMostScriptBytes) {
        text = std::unexpected(scripts_too_large(size));
    } else if (app.services.read_file) {
        auto bytes = app.services.read_file(path);
        text = bytes ? script_text(std::move(*bytes)) : std::unexpected(bytes.error());
    }
    if (!text) {
        app.ui.status = "Scripts: " + text.error();
        return;
    }
    std::string name = bits::file_stem(path);
    if (name.empty()) name = "Script";
    app.ui.scripts.emplace_back(std::move(name), std::move(*text));
    // The picker may answer after the panel's frame has ended, so the selection is written
    // straight to the context.
    kit::context_value<std::size_t>(ImGui::GetCurrentContext(), "scripts_sel") = app.ui.scripts.size() - 1;
}

// Asks the open picker for a script file, then loads it. The selection
// this frame shows is the one `stored` keeps when the picker answered at once.
void scripts_load(PanelsApp& app, std::size_t& selection) {
    const std::size_t before = app.ui.scripts.size();
    (void)app.pick_to_open("script", [](PanelsApp& chosen, const std::string& path) {
        scripts_load_file(chosen, path);
        return std::expected<base::json::Value, std::string>(base::json::Value());
    });
    // A list that has grown means the picker answered at once. The panel's local selection must
    // then follow, or its final write would put the old position back over the one just stored.
    if (app.ui.scripts.size() != before) selection = app.ui.scripts.size() - 1;
}

}  // namespace

std::expected<std::string, std::string> script_text(std::string bytes) {
    if (bytes.size() > kMostScriptBytes) return std::unexpected(scripts_too_large(bytes.size()));
    const std::string_view view(bytes);
    for (std::size_t i = 0; i < view.size();) {
        // A length of 0 marks a sequence that is not well formed; the helper is then used to word
        // the error. Bytes 61 62 E2 82 give "incomplete utf-8 byte sequence from index 2".
        const std::size_t length = base::utf8::sequence_length(view.substr(i));
        if (length > 0) {
            i += length;
            continue;
        }
        const auto [good, cut] = scripts_bad_sequence(view.substr(i));
        if (cut) return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(i));
        return std::unexpected("invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " +
                               std::to_string(i));
    }
    return bytes;
}

void scripts(PanelsApp& app) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    std::size_t& stored = kit::context_value<std::size_t>(context, "scripts_sel");
    std::size_t selection = stored;
    // Running waits until the list and editor are drawn, so the script runs with edits made in
    // this frame and the loop is not walking the list meanwhile.
    std::optional<std::size_t> run_request;
    auto& list = app.ui.scripts;
    const std::string& language = app.ui.language;

    if (list.empty()) {
        bits::label(i18n::tr(language, "No scripts. Add one below."), 11, bits::ink(bits::Ink::Muted), "scripts_none");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (bits::selectable(kit::probe::indexed("script", i), list[i].first, i == selection)) {
            selection = i;
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) run_request = i;
        }
    }
    ImGui::Separator();
    if (bits::button("Run", i18n::tr(language, "Run"), !list.empty())) run_request = selection;
    ImGui::SameLine();
    if (bits::button("New", i18n::tr(language, "New"))) {
        // The number comes from the length of the list: with two scripts the new one is "Script
        // 3". Names may repeat after deletions, which does no harm here since scripts are
        // addressed by position.
        list.emplace_back("Script " + std::to_string(list.size() + 1), std::string(kScriptsNewText));
        selection = list.size() - 1;
    }
    ImGui::SameLine();
    if (bits::button("Load…", i18n::tr(language, "Load…"))) scripts_load(app, selection);
    ImGui::SameLine();
    if (bits::button("Delete", i18n::tr(language, "Delete"), !list.empty()) && selection < list.size()) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(selection));
        // Deleting position 2 selects position 1; deleting position 0 selects the script that
        // moves up. If the list is now empty, the range test below skips the editor.
        if (selection > 0) --selection;
    }

    if (selection < list.size()) {
        // Bound by reference, so typing changes the stored script directly.
        auto& [name, text] = list[selection];
        ImGui::SetNextItemWidth(-1.0F);
        ImGui::InputText("##script_name", &name);
        kit::probe::item("script_name", name);
        widgets::panel_focus::item("script_name", true);
        float drawn = 11.5F;
        ImFont* mono = kit::find_font(context, {11.5F, kit::Family::monospace()}, &drawn);
        if (mono != nullptr) ImGui::PushFont(mono);
        // Measured after the font is pushed, so the eight rows fit the font in use: a line height
        // of 14 and padding of 3 give 118.
        const float height = kScriptsEditorRows * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
        ImGui::InputTextMultiline("##script_text", &text, ImVec2(-1.0F, height), ImGuiInputTextFlags_AllowTabInput);
        kit::note_text_area();
        if (mono != nullptr) ImGui::PopFont();
        kit::probe::item("script_text", text);
        widgets::panel_focus::item("script_text", true, true);
    }

    if (run_request && *run_request < list.size()) {
        // Name and text are copied, so running the script cannot change them before the status is
        // written.
        const auto [name, text] = list[*run_request];
        auto ran = app.run("script.run", Object{{"text", text}});
        if (ran) {
            const base::json::Value* steps = ran->find("steps");
            // "null" is shown when the result has no steps or they cannot be written as JSON; a
            // value of 3 gives "Script 1: 3 step(s) done".
            std::string count = "null";
            if (steps != nullptr) {
                if (auto written = base::json::to_compact(*steps)) count = *written;
            }
            app.ui.status = name + ": " + count + " step(s) done";
        } else {
            app.ui.status = name + ": " + ran.error();
        }
    }
    // Each path through the panel must reach this line, or the new selection is lost.
    stored = selection;
}

}  // namespace velmora_ui::panels::library
