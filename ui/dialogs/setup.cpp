/*
 * Fills, draws and reads the Document Setup dialog. open_document_setup turns the report of
 * "zavedu.documentSetup" into fields, lengths becoming text in the layout unit; document_setup
 * then edits those fields frame by frame, and document_setup_params reads them back as the values
 * to apply. The size preset and the orientation are not stored: both are worked out from "width"
 * and "height", and choosing one rewrites these two fields.
 */
#include "ui/dialogs/setup.hpp"

#include <imgui.h>

#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "doc/document/build.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/margins.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/dialogs/zavedu.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// The order and spelling matter: the names are the column headings, the ends of the field keys
// ("bleedTop", "slugOutside") and, by position, the four entries of the side arrays read from the
// report and sent at OK.
constexpr std::array<std::string_view, 4> kSetupSides{"Top", "Bottom", "Inside", "Outside"};

// A drop-down whose closed text is given, a stop under `key`; the index of the entry picked (by the list, or
// by Up and Down while it holds the focus).
std::optional<std::size_t> setup_combo(Dialog& dialog, std::string_view key, const char* id, float width,
                                       const std::string& closed, std::span<const std::string> labels,
                                       std::optional<std::size_t> selected) {
    std::optional<std::size_t> picked;
    ImGui::SetNextItemWidth(width);
    const std::string label = std::string("##") + id;
    (void)focus_stop(dialog, key);
    const bool open = ImGui::BeginCombo(label.c_str(), closed.c_str());
    // A keyboard step sets the result first; a row chosen in the open list then replaces it. An
    // empty `selected` marks no row, since nullopt equals no index.
    picked = stepped_choice(selected, labels.size(), combo_stop_drawn(dialog, key, open));
    if (open) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(labels[i].c_str(), selected == i)) picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

// Moves to the next cell but starts no row; the caller calls TableNextRow where one is wanted.
void setup_label(std::string_view language, std::string_view text) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, text));
}

void setup_general(std::string_view language, Dialog& dialog) {
    if (!ImGui::BeginTable("ds", 4, ImGuiTableFlags_SizingFixedFit)) return;
    // Intent.
    ImGui::TableNextRow();
    setup_label(language, "Intent:");
    ImGui::TableNextColumn();
    {
        constexpr std::array<std::string_view, 3> values{"print", "web", "mobile"};
        constexpr std::array<std::string_view, 3> names{"Print", "Web", "Mobile"};
        const std::string intent = dialog.s("intent");
        std::vector<std::string> labels;
        std::optional<std::size_t> selected;
        for (std::size_t i = 0; i < values.size(); ++i) {
            labels.emplace_back(i18n::tr(language, names[i]));
            if (values[i] == intent) selected = i;
        }
        // An unknown intent is shown as Print, while `selected` stays empty and so no row of the
        // list is marked. The field keeps its value until an entry is picked.
        const std::size_t shown = intent == "web" ? 1 : intent == "mobile" ? 2 : 0;
        if (auto picked = setup_combo(dialog, "intent", "ds_intent", 110, labels[shown], labels, selected))
            dialog.set_field("intent", Value(std::string(values[*picked])));
    }
    // Pages and facing pages.
    ImGui::TableNextRow();
    setup_label(language, "Number of Pages:");
    ImGui::TableNextColumn();
    text_field(dialog, "pages", 60);
    ImGui::TableNextColumn();
    check(dialog, "facingPages", i18n::tr(language, "Facing Pages"));
    ImGui::TableNextRow();
    setup_label(language, "Start Page #:");
    ImGui::TableNextColumn();
    text_field(dialog, "startPage", 60);
    // Binding.
    ImGui::TableNextRow();
    setup_label(language, "Binding:");
    ImGui::TableNextColumn();
    {
        // Any value but "rightToLeft" is shown as Left to Right. Indexes 0 and 1 must match the
        // labels below and the values stored after a pick.
        const bool right_to_left = dialog.s("binding") == "rightToLeft";
        const std::vector<std::string> labels{std::string(i18n::tr(language, "Left to Right")),
                                              std::string(i18n::tr(language, "Right to Left"))};
        if (auto picked = setup_combo(dialog, "binding", "ds_binding", 110, labels[right_to_left ? 1 : 0], labels,
                                      std::size_t{right_to_left ? 1U : 0U}))
            dialog.set_field("binding", Value(*picked == 1 ? "rightToLeft" : "leftToRight"));
    }
    ImGui::EndTable();
}

void setup_size(std::string_view language, Dialog& dialog) {
    if (!ImGui::BeginTable("ds_size", 4, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableNextRow();
    setup_label(language, "Size:");
    ImGui::TableNextColumn();
    {
        // The names keep the order of presets(), so the picked index can go straight to
        // pick_setup_preset.
        std::vector<std::string> names;
        for (const auto& preset : velmora_doc::build::presets()) names.push_back(preset.name);
        const std::optional<std::size_t> match = setup_preset_match(dialog);
        if (auto picked = setup_combo(dialog, "preset", "ds_preset", 140, setup_size_name(dialog), names, match))
            pick_setup_preset(dialog, *picked);
    }
    setup_label(language, "Orientation:");
    ImGui::TableNextColumn();
    {
        const auto [w, h] = setup_page_size(dialog);
        const bool landscape = h < w;
        const std::string portrait_label = std::string(i18n::tr(language, "Portrait")) + "##ds_portrait";
        const std::string landscape_label = std::string(i18n::tr(language, "Landscape")) + "##ds_landscape";
        // The last argument leaves the part after ## out of the measure, so the width is that of
        // the visible caption.
        const ImVec2 portrait_size = ImGui::CalcTextSize(portrait_label.c_str(), nullptr, true);
        const ImVec2 landscape_size = ImGui::CalcTextSize(landscape_label.c_str(), nullptr, true);
        if (selectable_stop(dialog, "orientation.portrait", portrait_label, !landscape, portrait_size.x, portrait_size.y))
            set_setup_orientation(dialog, false);
        // Landscape joins the line of Portrait when the cell is wider than both captions together;
        // otherwise it goes on the line below.
        if (ImGui::GetContentRegionAvail().x > portrait_size.x + landscape_size.x) ImGui::SameLine();
        if (selectable_stop(dialog, "orientation.landscape", landscape_label, landscape, landscape_size.x, landscape_size.y))
            set_setup_orientation(dialog, true);
    }
    ImGui::TableNextRow();
    setup_label(language, "Width:");
    ImGui::TableNextColumn();
    text_field(dialog, "width", 80);
    setup_label(language, "Height:");
    ImGui::TableNextColumn();
    text_field(dialog, "height", 80);
    ImGui::EndTable();
}

void setup_bleed(std::string_view language, Dialog& dialog) {
    if (!ImGui::BeginTable("ds_bleed", 5, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    for (std::string_view side : kSetupSides) setup_label(language, side);
    for (std::string_view prefix : {"bleed", "slug"}) {
        ImGui::TableNextRow();
        setup_label(language, prefix == "bleed" ? "Bleed:" : "Slug:");
        for (std::string_view side : kSetupSides) {
            ImGui::TableNextColumn();
            text_field(dialog, std::string(prefix) + std::string(side), 60);
        }
    }
    ImGui::EndTable();
}

// A side array of four measures: 0 for a side that does not read.
Value setup_sides(const Dialog& dialog, std::string_view prefix) {
    // The array has four entries whatever was typed, so the positions hold: with only "bleedTop"
    // readable, as 9, it is [9, 0, 0, 0].
    Array sides;
    for (std::string_view side : kSetupSides) {
        const std::optional<double> value = dialog.m(std::string(prefix) + std::string(side));
        sides.emplace_back(value && std::isfinite(*value) ? *value : 0.0);
    }
    return Value(std::move(sides));
}

// A length of the setup report: a number of any kind, else 0.
double setup_report_length(const Value* value) { return value != nullptr && value->is_number() ? value->as_f64() : 0.0; }

}  // namespace

// Each side falls back by itself when its text does not read: a width of 500 and an unreadable
// height give {500, 792}. The fallback serves the preset and the orientation;
// document_setup_params sends null for such a side instead.
std::pair<double, double> setup_page_size(const Dialog& dialog) {
    const std::optional<double> w = dialog.m("width");
    const std::optional<double> h = dialog.m("height");
    return {w ? *w : 612.0, h ? *h : 792.0};
}

// The first preset less than half a point off on both sides wins, which leaves room for the
// rounding of the text. A width of 612.3 matches 612, while 612.5 does not. The sides are not
// swapped for the comparison, so a turned page matches only a preset listed that way.
std::optional<std::size_t> setup_preset_match(const Dialog& dialog) {
    const auto [w, h] = setup_page_size(dialog);
    const auto presets = velmora_doc::build::presets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (std::abs(presets[i].width - w) < 0.5 && std::abs(presets[i].height - h) < 0.5) return i;
    return std::nullopt;
}

std::string setup_size_name(const Dialog& dialog) {
    const auto match = setup_preset_match(dialog);
    return match ? velmora_doc::build::presets()[*match].name : std::string("Custom");
}

// Writes both lengths as text in the preset's own unit, whatever the layout unit is. An index past
// the end changes nothing.
void pick_setup_preset(Dialog& dialog, std::size_t preset) {
    const auto presets = velmora_doc::build::presets();
    if (preset >= presets.size()) return;
    const auto& chosen = presets[preset];
    dialog.set_field("width", Value(velmora_geom::units::format_measure_prec(chosen.width, chosen.units, 3)));
    dialog.set_field("height", Value(velmora_geom::units::format_measure_prec(chosen.height, chosen.units, 3)));
}

// Exchanges the stored values rather than the parsed lengths, so the text and unit typed stay as
// they are. Asking for the orientation the page already has changes nothing; a square page stays
// portrait, since the swap leaves both sides equal.
void set_setup_orientation(Dialog& dialog, bool landscape) {
    const auto [w, h] = setup_page_size(dialog);
    if ((h < w) == landscape) return;
    const auto stored = [&](std::string_view key) {
        const Value* value = dialog.fields.find(key);
        return value != nullptr ? *value : Value("");
    };
    // The width is kept before it is overwritten; otherwise both fields would end up with the
    // height.
    Value width = stored("width");
    dialog.set_field("width", stored("height"));
    dialog.set_field("height", std::move(width));
}

// Lengths that do not read differ by field: "width" and "height" become null, the sides of "bleed"
// and "slug" become 0.
Value document_setup_params(const Dialog& dialog) {
    const auto length_or_null = [&](std::string_view key) {
        const std::optional<double> value = dialog.m(key);
        return value && std::isfinite(*value) ? Value(*value) : Value();
    };
    return Value(Object{{"intent", Value(dialog.s("intent"))},
                        {"pages", Value(zavedu_count(dialog, "pages", 1))},
                        {"startPage", Value(zavedu_count(dialog, "startPage", 1))},
                        {"facingPages", Value(dialog.b("facingPages"))},
                        {"binding", Value(dialog.s("binding"))},
                        {"width", length_or_null("width")},
                        {"height", length_or_null("height")},
                        {"bleed", setup_sides(dialog, "bleed")},
                        {"slug", setup_sides(dialog, "slug")},
                        {"adjustZavedu", Value(dialog.b("adjustZavedu"))}});
}

void document_setup(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // The padding covers the tables of the three parts. A part whose table does not open returns
    // early, so the pop below is reached either way.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    setup_general(language, dialog);
    ImGui::Dummy(ImVec2(1, 8));
    section_heading(i18n::tr(language, "Page Size"));
    setup_size(language, dialog);
    ImGui::Dummy(ImVec2(1, 8));
    section_heading(i18n::tr(language, "Bleed and Slug"));
    setup_bleed(language, dialog);
    ImGui::PopStyleVar();
    check(dialog, "adjustZavedu", i18n::tr(language, "Adjust Zavedu (objects follow the new page size)"));
}

void open_document_setup(DialogsApp& app) {
    auto setup = app.session.execute("zavedu.documentSetup", Value(Object{}));
    // On an error or a result that is not an object the dialog does not open, and nothing is
    // reported here.
    if (!setup || !setup->is_object()) return;
    const velmora_geom::units::Unit unit = layout_unit(app);
    const auto text = [unit](double points) { return Value(velmora_geom::units::format_measure_prec(points, unit, 3)); };
    Object fields;
    // A key missing from the report becomes null, so the field exists either way. "adjustZavedu"
    // is not filled here.
    for (std::string_view key : {"intent", "pages", "startPage", "facingPages", "binding"}) {
        const Value* value = setup->find(key);
        fields.insert_or_assign(std::string(key), value != nullptr ? *value : Value());
    }
    fields.insert_or_assign("width", text(setup_report_length(setup->find("width"))));
    fields.insert_or_assign("height", text(setup_report_length(setup->find("height"))));
    for (std::string_view prefix : {"bleed", "slug"}) {
        const Value* list = setup->find(prefix);
        const Array* sides = list != nullptr ? list->if_array() : nullptr;
        for (std::size_t i = 0; i < kSetupSides.size(); ++i) {
            // A missing, non-array or short list leaves a null pointer for the side, which reads
            // as 0: [9, 9] gives 9 for Top and Bottom, 0 for Inside and Outside.
            const Value* side = sides != nullptr && i < sides->size() ? &(*sides)[i] : nullptr;
            fields.insert_or_assign(std::string(prefix) + std::string(kSetupSides[i]), text(setup_report_length(side)));
        }
    }
    open(app, Dialog::create("documentSetup", Value(std::move(fields))));
}

}  // namespace velmora_ui::dialogs
