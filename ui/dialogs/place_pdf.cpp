/*
 * Draws the bodies of two dialogs about placed PDFs and builds the parameters of the layer one.
 * All state lives in the dialog's fields: each frame the widgets are drawn from them, and a change
 * is written straight back, so the next frame shows it. The layer functions share one tolerant
 * reader of "layers", which keeps the rows, the edits and the final parameters on the same
 * entries.
 */
#include "ui/dialogs/place_pdf.hpp"

#include <imgui.h>

#include <array>
#include <fmt/format.h>

#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// The page boxes a PDF page can be cropped to, in the order offered.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPdfBoxes{{
    {"crop", "Crop"},
    {"trim", "Trim"},
    {"bleed", "Bleed"},
    {"art", "Art"},
    {"media", "Media"},
}};

// The "layers" field as a list; empty when missing or not an array.
Array pdf_layers_of(const Dialog& dialog) {
    // The list is returned as a copy, so an edit reaches the dialog only when the caller stores
    // the list again with set_field.
    const Value* layers = dialog.fields.find("layers");
    const Array* items = layers != nullptr ? layers->if_array() : nullptr;
    return items != nullptr ? *items : Array{};
}

}  // namespace

std::string place_pdf_page_label(std::string_view language, const Dialog& dialog) {
    const Value* pages = dialog.fields.find("pages");
    const std::string count = pages != nullptr && pages->is_number() ? fmt::format("{}", pages->as_f64()) : "1";
    std::string label(i18n::tr(language, "Page (1\u2013{count}):"));
    // The 7 is the length of "{count}". A translation without the placeholder is shown as it
    // stands, and a missing page count reads as 1.
    if (const std::size_t at = label.find("{count}"); at != std::string::npos) label.replace(at, 7, count);
    return label;
}

std::string place_pdf_crop_label(std::string_view language, const Dialog& dialog) {
    const std::string crop = dialog.s("crop");
    for (const auto& [value, label] : kPdfBoxes)
        if (value == crop) return std::string(i18n::tr(language, label));
    return std::string(i18n::tr(language, "Crop"));
}

void place_pdf_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    rtl::label(dialog.s(dialog.b("async") ? "name" : "path"), rtl::WrapMode::Wrap);
    ImGui::AlignTextToFramePadding();
    rtl::label(place_pdf_page_label(language, dialog));
    ImGui::SameLine();
    text_field(dialog, "page", 60);

    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, "Crop to:"));
    ImGui::SameLine();
    const std::string shown = place_pdf_crop_label(language, dialog);
    std::vector<std::string> labels;
    for (const auto& box : kPdfBoxes) labels.emplace_back(i18n::tr(language, box.second));
    // The labels are built in the order of kPdfBoxes, so the picked index serves both lists:
    // picking row 1 stores "trim". An unknown stored value ticks Crop but stays in the field until
    // something is picked.
    const auto picked =
        choice_combo(dialog, "pdf_crop", shown, labels, [&](std::size_t i) { return labels[i] == shown; }, 120);
    if (picked) dialog.set_field("crop", Value(std::string(kPdfBoxes[*picked].first)));
}

std::vector<LayerRow> layer_rows(const Dialog& dialog) {
    std::vector<LayerRow> rows;
    for (const Value& entry : pdf_layers_of(dialog)) {
        LayerRow row;
        const Value* name = entry.find("name");
        if (name != nullptr && name->is_string()) row.name = name->as_string();
        const Value* visible = entry.find("visible");
        row.visible = visible == nullptr || !visible->is_bool() || visible->as_bool();
        rows.push_back(std::move(row));
    }
    return rows;
}

void set_layer_visible(Dialog& dialog, std::size_t index, bool visible) {
    Array layers = pdf_layers_of(dialog);
    if (index >= layers.size()) return;
    // An entry that isn't an object can't hold the flag and stays unchanged; the other entries
    // keep their order and their other keys.
    if (Object* entry = layers[index].if_object()) entry->insert_or_assign("visible", Value(visible));
    dialog.set_field("layers", Value(std::move(layers)));
}

void layer_options_dialog(DialogsApp& app, Dialog& dialog) {
    const std::vector<LayerRow> rows = layer_rows(dialog);
    // Stores the list back on every frame, so a missing or malformed field becomes an empty array
    // once the dialog is drawn.
    dialog.set_field("layers", Value(pdf_layers_of(dialog)));
    if (rows.empty()) {
        rtl::label(i18n::tr(app.ui.language, "This PDF has no layers."));
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool ticked = rows[i].visible;
        // The index keeps two layers of the same name apart, which would otherwise share one
        // checkbox ID.
        ImGui::PushID(static_cast<int>(i));
        const std::string caption = rows[i].name + "##layer";
        if (ImGui::Checkbox(caption.c_str(), &ticked)) set_layer_visible(dialog, i, ticked);
        ImGui::PopID();
    }
}

Value layer_options_params(const Dialog& dialog) {
    Array hidden;
    for (const Value& entry : pdf_layers_of(dialog)) {
        if (!entry.is_object()) continue;
        const Value* visible = entry.find("visible");
        // Only an explicit false hides a layer, matching the default of layer_rows: of {"A",
        // false}, {"B", true} and {"C"} without the flag, just "A" is listed.
        if (visible == nullptr || !visible->is_bool() || visible->as_bool()) continue;
        const Value* name = entry.find("name");
        hidden.push_back(name != nullptr ? *name : Value());
    }
    return Value(Object{{"hidden", Value(std::move(hidden))}});
}

}  // namespace velmora_ui::dialogs
