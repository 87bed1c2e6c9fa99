#include "ui/dialogs/style/para_sections.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "doc/style/styles.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/widgets/num_field.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

constexpr std::string_view kExportTags[] = {"[Automatic]", "p",  "h1",  "h2",         "h3",         "h4",    "h5",
                                            "h6",          "blockquote", "pre", "li", "figcaption", "aside", "div"};

void rule_grid_label(std::string_view language, std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, label));
    ImGui::TableNextColumn();
}

std::string rule_member_key(std::string_view prefix, std::string_view rule, std::string_view member) {
    return std::string(prefix) + std::string(rule) + "." + std::string(member);
}

// A numeric rule member: shown × `scale`, stored through `rule_member_stored`.
void rule_number(Dialog& dialog, const Object& rule, const std::string& key, std::string_view member,
                 widgets::NumKind kind, double scale) {
    const Value* shown = rule.find(member);
    widgets::NumField field{
        .value = shown != nullptr && shown->is_number() ? std::optional<double>(shown->as_f64() * scale) : std::nullopt,
        .salt = key,
        .kind = std::move(kind),
        .width = 80};
    if (const auto outcome = field.show_or_clear(); outcome.set())
        dialog.set_field(key, rule_member_stored(member, outcome.value));
}

}  // namespace

std::string_view shown_rule(const Dialog& dialog) {
    const Value* rule = dialog.fields.find("rule");
    return rule != nullptr && rule->is_string() && rule->as_string() == "ruleBelow" ? "ruleBelow" : "ruleAbove";
}

Object merged_rule(const Dialog& dialog, std::string_view prefix, const Value& current) {
    const std::string_view rule = shown_rule(dialog);
    Object merged;
    if (const Value* held = current.is_object() ? current.find(rule) : nullptr; held != nullptr && held->is_object())
        merged = held->as_object();
    const std::string members = std::string(prefix) + std::string(rule) + ".";
    if (const Object* fields = dialog.fields.if_object())
        for (const auto& [key, value] : *fields)
            if (std::string_view(key).starts_with(members)) merged.insert_or_assign(key.substr(members.size()), value);
    return merged;
}

Value rule_member_stored(std::string_view member, double typed) {
    if (!std::isfinite(typed)) return Value();
    if (member == "weight") return Value(std::clamp(typed, 0.0, 1000.0));
    if (member == "tint") return Value(std::clamp(typed / 100, 0.0, 1.0));
    return Value(typed);
}

void paragraph_rules(VelmoraApp& app, Dialog& dialog, std::string_view prefix, const Value& current) {
    const std::string_view language = app.ui.language;
    const std::string_view rule = shown_rule(dialog);
    const Object merged = merged_rule(dialog, prefix, current);
    const velmora_engine::DocState* state = app.session.active_doc();
    const auto horizontal = state != nullptr ? state->doc->settings.horizontal_units : velmora_geom::units::Unit::points;
    const auto vertical = state != nullptr ? state->doc->settings.vertical_units : velmora_geom::units::Unit::points;

    ImGui::SetNextItemWidth(130);
    const std::string which(i18n::tr(language, rule == "ruleBelow" ? "Rule Below" : "Rule Above"));
    if (ImGui::BeginCombo("##rule_which", which.c_str())) {
        for (const auto& [key, label] : {std::pair<std::string_view, std::string_view>{"ruleAbove", "Rule Above"},
                                         std::pair<std::string_view, std::string_view>{"ruleBelow", "Rule Below"}})
            if (ImGui::Selectable(std::string(i18n::tr(language, label)).c_str(), key == rule))
                dialog.set_field("rule", Value(std::string(key)));
        ImGui::EndCombo();
    }
    ImGui::SameLine(0, 12);
    const Value* on_value = merged.find("on");
    bool on = on_value != nullptr && on_value->is_bool() && on_value->as_bool();
    if (ImGui::Checkbox((std::string(i18n::tr(language, "Rule On")) + "##rule_on").c_str(), &on))
        dialog.set_field(rule_member_key(prefix, rule, "on"), Value(on));
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::BeginDisabled(!on);
    ImGui::PushID("rules");
    ImGui::PushID(rule.data(), rule.data() + rule.size());
    if (ImGui::BeginTable("grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        rule_grid_label(language, "Weight:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "weight"), "weight",
                    widgets::NumKind::plain(" pt", 2), 1);
        rule_grid_label(language, "Color:");
        const Value* color = merged.find("color");
        const std::string shown_color = color != nullptr && color->is_string() ? color->as_string() : std::string();
        ImGui::SetNextItemWidth(130);
        if (ImGui::BeginCombo("##rule_color", shown_color.c_str())) {
            const std::vector<std::string> names = visible_swatch_names(app.session);
            for (std::size_t i = 0; i < names.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(names[i].c_str(), names[i] == shown_color))
                    dialog.set_field(rule_member_key(prefix, rule, "color"), Value(names[i]));
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        rule_grid_label(language, "Tint:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "tint"), "tint", widgets::NumKind::plain("%", 0),
                    100);
        rule_grid_label(language, "Width:");
        const Value* column = merged.find("columnWidth");
        const bool text_width = column != nullptr && column->is_bool() && !column->as_bool();
        ImGui::SetNextItemWidth(130);
        if (ImGui::BeginCombo("##rule_width", std::string(i18n::tr(language, text_width ? "Text" : "Column")).c_str())) {
            if (ImGui::Selectable(std::string(i18n::tr(language, "Column")).c_str(), !text_width))
                dialog.set_field(rule_member_key(prefix, rule, "columnWidth"), Value(true));
            if (ImGui::Selectable(std::string(i18n::tr(language, "Text")).c_str(), text_width))
                dialog.set_field(rule_member_key(prefix, rule, "columnWidth"), Value(false));
            ImGui::EndCombo();
        }
        rule_grid_label(language, "Offset:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "offset"), "offset", widgets::NumKind::measure(vertical),
                    1);
        rule_grid_label(language, "Left Indent:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "leftIndent"), "leftIndent",
                    widgets::NumKind::measure(horizontal), 1);
        rule_grid_label(language, "Right Indent:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "rightIndent"), "rightIndent",
                    widgets::NumKind::measure(horizontal), 1);
        ImGui::EndTable();
    }
    ImGui::PopID();
    ImGui::PopID();
    ImGui::EndDisabled();
}

void seed_export_tagging(VelmoraApp& app, Dialog& dialog) {
    if (dialog.fields.find("x.tag") != nullptr) return;
    const velmora_engine::DocState* state = app.session.active_doc();
    const velmora_doc::styles::ExportTag* stored =
        state != nullptr && !dialog.b("new") ? state->doc->styles->export_tag(dialog.s("name"), false) : nullptr;
    dialog.set_field("x.tag", Value(stored != nullptr && !stored->tag.empty() ? stored->tag : std::string("[Automatic]")));
    dialog.set_field("x.class", Value(stored != nullptr ? stored->class_name : std::string()));
}

void export_tagging(VelmoraApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    section_heading(i18n::tr(language, "EPUB and HTML"));
    seed_export_tagging(app, dialog);
    const std::string tag = dialog.s("x.tag");
    if (ImGui::BeginTable("export", 2, ImGuiTableFlags_SizingFixedFit)) {
        rule_grid_label(language, "Tag:");
        if (ImGui::BeginCombo("##export_tag", std::string(i18n::tr(language, tag)).c_str())) {
            for (std::string_view entry : kExportTags)
                if (ImGui::Selectable(std::string(i18n::tr(language, entry)).c_str(), entry == tag))
                    dialog.set_field("x.tag", Value(std::string(entry)));
            ImGui::EndCombo();
        }
        rule_grid_label(language, "Class:");
        text_field(dialog, "x.class", 160);
        ImGui::EndTable();
    }
}

}  // namespace velmora_ui::dialogs
