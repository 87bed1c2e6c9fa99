#include "ui/dialogs/form.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/utf8.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/kit/text.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Value;

bool form_is_identifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

int form_bracket_step(char c) {
    if (c == '(' || c == '[' || c == '{') return 1;
    if (c == ')' || c == ']' || c == '}') return -1;
    return 0;
}

std::vector<std::string_view> form_split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        char32_t c = base::utf8::decode(text, next);
        if (base::utf8::is_white_space(c)) {
            at = next;
            continue;
        }
        std::size_t end = at;
        while (end < text.size()) {
            std::size_t after = end;
            if (base::utf8::is_white_space(base::utf8::decode(text, after))) break;
            end = after;
        }
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<std::string> form_identifier_choices(std::string_view kind) {
    for (std::string_view word : form_split_words(kind)) {
        if (word.find('|') == std::string_view::npos) continue;
        std::vector<std::string> parts;
        bool all = true;
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = word.find('|', start);
            const std::string_view part = word.substr(start, bar == std::string_view::npos ? word.npos : bar - start);
            all = all && form_is_identifier(part);
            parts.emplace_back(part);
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        if (all) return parts;
    }
    return {};
}

}  // namespace

std::vector<CommandField> command_fields(std::string_view params) {
    const std::size_t open = params.find('{');
    if (open == std::string_view::npos) return {};
    int depth = 0;
    std::size_t end = params.size();
    for (std::size_t i = open; i < params.size(); ++i) {
        depth += form_bracket_step(params[i]);
        if (depth == 0) {
            end = i;
            break;
        }
    }
    const std::string_view content = params.substr(open + 1, end - open - 1);

    std::vector<std::string_view> segments;
    depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        depth += form_bracket_step(content[i]);
        if (content[i] == ',' && depth == 0) {
            segments.push_back(content.substr(start, i - start));
            start = i + 1;
        }
    }
    segments.push_back(content.substr(start));

    std::vector<CommandField> fields;
    for (std::string_view raw : segments) {
        const std::string_view segment = base::utf8::trim_white_space(raw);
        std::size_t name_end = 0;
        while (name_end < segment.size()) {
            std::size_t next = name_end;
            const char32_t c = base::utf8::decode(segment, next);
            if (base::utf8::is_white_space(c) || c == '(' || c == ':') break;
            name_end = next;
        }
        std::string_view name = segment.substr(0, name_end);
        std::string_view rest = base::utf8::trim_white_space(segment.substr(name_end));
        if (rest.size() > 1 && rest.front() == '(' && rest.back() == ')') {
            rest = rest.substr(1, rest.size() - 2);
        } else if (!rest.empty() && rest.front() == ':') {
            rest = rest.substr(1);
        }
        CommandField field;
        field.kind = std::string(base::utf8::trim_white_space(rest));
        field.optional = name.ends_with('?');
        while (name.ends_with('?')) name.remove_suffix(1);
        if (!form_is_identifier(name)) continue;
        bool repeated = false;
        for (const CommandField& earlier : fields) repeated = repeated || earlier.name == name;
        if (repeated) continue;
        field.name = std::string(name);
        const std::string_view kind = field.kind;
        field.boolean = kind.starts_with("bool") || kind.starts_with("true|false") ||
                        (kind.starts_with("true") && kind.size() <= 5);
        if (!field.boolean) field.choices = form_identifier_choices(kind);
        fields.push_back(std::move(field));
    }
    return fields;
}

std::string_view form_params_text(const Dialog& dialog) {
    if (!dialog.id.starts_with("cmd:")) return {};
    const auto* spec = velmora_engine::cmd::find_command(std::string_view(dialog.id).substr(4));
    return spec != nullptr ? spec->params : std::string_view();
}

void command_form(VelmoraApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    const std::vector<CommandField> fields = command_fields(form_params_text(dialog));
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushID("cmdform");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (!fields.empty() && ImGui::BeginTable("cmdform", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (const CommandField& field : fields) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            std::string label(i18n::tr(language, humanize(field.name)));
            if (!field.optional) label += " *";
            rtl::label(label);
            ImGui::TableNextColumn();
            ImGui::PushID(field.name.c_str());
            if (field.boolean) {
                check(dialog, field.name, "");
            } else if (!field.choices.empty()) {
                std::vector<Choice> choices{{"", "\u2014"}};
                for (const std::string& choice : field.choices)
                    choices.push_back({choice, std::string(i18n::tr(language, humanize(choice)))});
                combo(dialog, field.name, choices);
            } else {
                std::string text = dialog.s(field.name);
                ImGui::SetNextItemWidth(240);
                ImGui::PushStyleColor(ImGuiCol_TextDisabled, kit::to_imgui(tokens.text_muted));
                if (ImGui::InputTextWithHint("##entry", field.kind.c_str(), &text))
                    dialog.set_field(field.name, Value(std::move(text)));
                ImGui::PopStyleColor();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    if (const Value* status = dialog.fields.find("status"); status != nullptr && status->is_string()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
        rtl::label(status->as_string());
        ImGui::PopStyleColor();
    }
}

}  // namespace velmora_ui::dialogs
