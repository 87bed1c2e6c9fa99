#include "ui/dialogs/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cmath>
#include <fmt/format.h>

#include "doc/style/styles.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/text.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

std::string tr_text(std::string_view language, std::string_view key) { return std::string(i18n::tr(language, key)); }

// The text with every trailing colon (ASCII or full-width) removed.
std::string without_trailing_colons(std::string text) {
    while (true) {
        if (text.ends_with(':')) {
            text.pop_back();
        } else if (text.ends_with("\uFF1A")) {
            text.resize(text.size() - std::string_view("\uFF1A").size());
        } else {
            return text;
        }
    }
}

// A number rounded to three decimals, half away from zero, without trailing zeros.
std::string dialog_short_number(double value) {
    if (!std::isfinite(value)) return fmt::format("{}", value);
    const double rounded = std::round(value * 1000.0) / 1000.0;
    std::string text = fmt::format("{:.3f}", rounded);
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

const velmora_doc::styles::Styles* active_styles(const velmora_engine::Session& session) {
    const velmora_engine::DocState* state = session.active_doc();
    return state != nullptr ? &*state->doc->styles : nullptr;
}

void muted_label(std::string_view text) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    rtl::label(text);
    ImGui::PopStyleColor();
}

}  // namespace

void check(Dialog& dialog, std::string_view key, std::string_view label) {
    bool ticked = dialog.b(key);
    ImGui::PushID(key.data(), key.data() + key.size());
    const kit::GalleyPtr laid = rtl::widget(label);
    const std::string shown = laid ? std::string("##check") : std::string(label) + "##check";
    if (ImGui::Checkbox(shown.c_str(), &ticked)) dialog.set_field(key, Value(ticked));
    if (laid) {
        ImGui::SameLine();
        rtl::label(label);
    }
    ImGui::PopID();
}

std::string combo_shown(const Dialog& dialog, std::string_view key, std::span<const Choice> choices) {
    const std::string current = dialog.s(key);
    for (const Choice& choice : choices)
        if (choice.value == current) return choice.label;
    return current;
}

void combo(Dialog& dialog, std::string_view key, std::span<const Choice> choices) {
    const std::string current = dialog.s(key);
    const std::string shown = combo_shown(dialog, key, choices);
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(170);
    if (ImGui::BeginCombo("##combo", shown.c_str())) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(choices[i].label.c_str(), choices[i].value == current))
                dialog.set_field(key, Value(choices[i].value));
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void text_field(Dialog& dialog, std::string_view key, float width) {
    std::string text = dialog.s(key);
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(width);
    if (ImGui::InputText("##text", &text)) dialog.set_field(key, Value(std::move(text)));
    ImGui::PopID();
}

std::optional<std::string> normalised_measure(const Dialog& dialog, std::string_view key) {
    const std::optional<double> points = dialog.m(key);
    if (!points || !std::isfinite(*points)) return std::nullopt;
    return velmora_geom::units::format_measure_prec(*points, dialog.unit, 3);
}

void measure_field(Dialog& dialog, std::string_view key, float width) {
    text_field(dialog, key, width);
    if (!ImGui::IsItemDeactivated()) return;
    if (auto text = normalised_measure(dialog, key)) dialog.set_field(key, Value(std::move(*text)));
}

std::array<std::uint8_t, 3> field_color(const Dialog& dialog, std::string_view key) {
    constexpr std::array<std::uint8_t, 3> grey{128, 128, 128};
    const Value* value = dialog.fields.find(key);
    const Array* parts = value != nullptr ? value->if_array() : nullptr;
    if (parts == nullptr || parts->size() != 3) return grey;
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& part = (*parts)[i];
        if (!part.is_number()) return grey;
        const double v = part.as_f64();
        if (!(v >= 0 && v <= 255) || v != std::floor(v)) return grey;
        rgb[i] = static_cast<std::uint8_t>(v);
    }
    return rgb;
}

void color_field(Dialog& dialog, std::string_view key) {
    const std::array<std::uint8_t, 3> rgb = field_color(dialog, key);
    float colour[3] = {rgb[0] / 255.0F, rgb[1] / 255.0F, rgb[2] / 255.0F};
    ImGui::PushID(key.data(), key.data() + key.size());
    const ImGuiColorEditFlags flags =
        ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoAlpha;
    if (ImGui::ColorEdit3("##colour", colour, flags)) {
        Array picked;
        for (float c : colour)
            picked.emplace_back(static_cast<std::uint64_t>(std::lround(std::clamp(c, 0.0F, 1.0F) * 255.0F)));
        dialog.set_field(key, Value(std::move(picked)));
    }
    ImGui::PopID();
}

std::vector<Choice> style_choices(const velmora_engine::Session& session, std::string_view language, bool character) {
    std::vector<std::string> names;
    if (const velmora_doc::styles::Styles* styles = active_styles(session)) {
        if (character) {
            for (const auto& style : styles->character) names.push_back(style.name);
        } else {
            for (const auto& style : styles->paragraph) names.push_back(style.name);
        }
    }
    std::vector<Choice> choices;
    bool has_none = false;
    for (std::string& name : names) {
        has_none = has_none || name == "[None]";
        const bool built_in = name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]";
        std::string label = built_in ? tr_text(language, name) : name;
        choices.push_back({std::move(name), std::move(label)});
    }
    if (character && !has_none) choices.insert(choices.begin(), Choice{"[None]", tr_text(language, "[None]")});
    return choices;
}

void style_combo(VelmoraApp& app, Dialog& dialog, std::string_view key, bool character) {
    const std::vector<Choice> choices = style_choices(app.session, app.ui.language, character);
    combo(dialog, key, choices);
}

void group_box(std::string_view title, const std::function<void()>& body) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGui::BeginGroup();
    float size = 12;
    ImFont* font = kit::find_font(context, theme::semibold(12), &size);
    if (font != nullptr) ImGui::PushFont(font);
    rtl::label(title);
    if (font != nullptr) ImGui::PopFont();
    constexpr float kMargin = 8;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(top_left.x + kMargin, top_left.y + kMargin));
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    draw->ChannelsSetCurrent(0);
    const theme::Tokens tokens = theme::Tokens::get(context);
    draw->AddRect(top_left, ImVec2(inner_max.x + kMargin, inner_max.y + kMargin), kit::to_imgui(tokens.divider), 2.0F,
                  0, 1.0F);
    draw->ChannelsMerge();
    ImGui::SetCursorScreenPos(top_left);
    ImGui::Dummy(ImVec2(inner_max.x + kMargin - top_left.x, inner_max.y + kMargin - top_left.y));
    ImGui::EndGroup();
}

void section_list(std::string_view language, Dialog& dialog, std::span<const Section> sections) {
    const std::string current = dialog.s("section");
    ImGui::BeginGroup();
    ImGui::PushID("sections");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const std::string label = tr_text(language, sections[i].label);
        if (ImGui::Selectable(label.c_str(), current == sections[i].key, 0, ImVec2(170, 0)))
            dialog.set_field("section", Value(std::string(sections[i].key)));
        ImGui::PopID();
    }
    ImGui::PopID();
    ImGui::EndGroup();
}

std::vector<Choice> target_choices(std::string_view language, const Dialog& dialog, bool offer_all) {
    const Value* spread = dialog.fields.find("spread");
    const Value* kind = spread != nullptr && spread->is_object() ? spread->find("kind") : nullptr;
    const bool parent =
        (dialog.fields.find("parent") != nullptr) || (kind != nullptr && kind->is_string() && kind->as_string() == "parent");
    std::vector<Choice> choices{
        {"page", tr_text(language, "This page")},
        {"spread", tr_text(language, parent ? "Both pages of the parent spread" : "Both pages of the spread")}};
    if (offer_all) choices.push_back({"all", tr_text(language, "All pages")});
    return choices;
}

void target_row(VelmoraApp& app, Dialog& dialog, bool offer_all) {
    const std::string_view language = app.ui.language;
    const std::vector<Choice> choices = target_choices(language, dialog, offer_all);
    rtl::label(i18n::tr(language, "Apply to:"));
    ImGui::SameLine();
    combo(dialog, "target", choices);
    const std::string where = dialog.s("where");
    if (!where.empty()) muted_label(tr_text(language, "This page is") + " " + where);
}

std::string target_description(const velmora_engine::Session& session, bool parent, std::size_t spread,
                               std::size_t page) {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return {};
    const velmora_engine::Document& doc = *state->doc;
    if (parent) {
        if (spread >= doc.parents.size() || !doc.parents[spread]->parent) return "parent ";
        const auto& info = *doc.parents[spread]->parent;
        return "parent " + info.prefix + "-" + info.name;
    }
    std::size_t before = 0;
    for (std::size_t i = 0; i < std::min(spread, doc.spreads.size()); ++i) before += doc.spreads[i]->pages.size();
    return "page " + session.page_label(before + page);
}

std::string setting_label(std::string_view language, std::string_view key) {
    if (key == "capitalization") return without_trailing_colons(tr_text(language, "Case:"));
    if (key == "otfFeatures") return tr_text(language, "OpenType Features");
    if (key == "hScale") return without_trailing_colons(tr_text(language, "Horizontal Scale:"));
    if (key == "vScale") return without_trailing_colons(tr_text(language, "Vertical Scale:"));
    return tr_text(language, humanize(key));
}

std::string setting_text(const Value& value) {
    if (value.is_bool()) return value.as_bool() ? "on" : "off";
    if (value.is_number()) return dialog_short_number(value.as_f64());
    if (value.is_string()) return value.as_string();
    if (const Array* items = value.if_array()) {
        std::string out;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i > 0) out += ", ";
            out += setting_text((*items)[i]);
        }
        return out;
    }
    if (value.is_object()) {
        if (const Value* shown = value.find("value")) return setting_text(*shown);
        if (const Value* kind = value.find("kind")) return setting_text(*kind);
    }
    return {};
}

std::vector<std::string> visible_swatch_names(const velmora_engine::Session& session) {
    std::vector<std::string> names;
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return names;
    for (const auto& swatch : *state->doc->swatches)
        if (!swatch.hidden) names.push_back(swatch.name);
    return names;
}

std::vector<std::string> style_names_except(const velmora_engine::Session& session, bool paragraph,
                                            std::string_view except) {
    std::vector<std::string> names;
    const velmora_doc::styles::Styles* styles = active_styles(session);
    if (styles == nullptr) return names;
    if (paragraph) {
        for (const auto& style : styles->paragraph)
            if (style.name != except) names.push_back(style.name);
    } else {
        for (const auto& style : styles->character)
            if (style.name != except) names.push_back(style.name);
    }
    return names;
}

}  // namespace velmora_ui::dialogs
