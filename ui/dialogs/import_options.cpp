/*
 * Draws the import options for a file whose style names and conflicts already lie in the dialog's
 * fields, and stores the user's choices back there. One choice is a rule for clashing names; the
 * other maps an imported style to a paragraph style of the active document. A mapping is kept in
 * the "map" object under the imported name, and a missing entry means the style is imported as it
 * is. The row drawing goes through the getter and setter below, so this convention is kept in one
 * place.
 */
#include "ui/dialogs/import_options.hpp"

#include <imgui.h>

#include <array>
#include <fmt/format.h>

#include "doc/style/styles.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/body.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// Shown translated as the first combo entry. It stands for the lack of a mapping and is not itself
// stored as a style name.
constexpr std::string_view kImportAsIs = "(import)";

// Caption to translate, then the value stored in "styleConflicts". The stored value stays the same
// in every language.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kConflictRules{{
    {"Use Document Style Definition", "useExisting"},
    {"Redefine Document Style", "redefine"},
    {"Auto Rename", "autoRename"},
}};

// One row of the mapping grid: the imported name and its combo box.
void import_mapping_row(Dialog& dialog, const std::string& name, const std::vector<std::string>& labels) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(name);
    ImGui::TableNextColumn();
    const std::optional<std::string> mapped = import_mapping(dialog, name);
    // Entry 0 is marked when there is no mapping, the others by name. A mapped name that is not
    // among the labels still appears as the combo's text, but no entry is marked.
    const auto selected = [&](std::size_t i) { return i == 0 ? !mapped : mapped == labels[i]; };
    const std::string id = "imp_map" + name;
    const auto picked = choice_combo(dialog, id, mapped ? *mapped : labels.front(), labels, selected, 170);
    if (!picked) return;
    // The test is on the index, not the text: index 0 erases the mapping, while index 2 stores
    // labels[2], the document's second paragraph style.
    set_import_mapping(dialog, name, *picked == 0 ? std::nullopt : std::optional(labels[*picked]));
}

}  // namespace

// Two conflicts named A and B give "2 conflict(s): A, B".
std::string import_conflicts_text(std::string_view language, const Dialog& dialog) {
    const std::vector<std::string> names = field_strings(dialog, "conflicts");
    if (names.empty()) return std::string(i18n::tr(language, "No conflicts"));
    return fmt::format("{} conflict(s): {}", names.size(), fmt::join(names, ", "));
}

// The list holds at least the import entry, even without an active document, so callers may use
// front() unchecked.
std::vector<std::string> import_mapping_labels(std::string_view language, const DialogsApp& app) {
    std::vector<std::string> labels{std::string(i18n::tr(language, kImportAsIs))};
    if (const velmora_engine::DocState* state = app.session.active_doc())
        for (const auto& style : state->doc->styles->paragraph) labels.push_back(style.name);
    return labels;
}

// A missing map, a map that is no object, and an entry that is empty or not a string all read as
// no mapping.
std::optional<std::string> import_mapping(const Dialog& dialog, std::string_view name) {
    const Value* map = dialog.fields.find("map");
    const Value* mapped = map != nullptr && map->is_object() ? map->find(name) : nullptr;
    if (mapped == nullptr || !mapped->is_string() || mapped->as_string().empty()) return std::nullopt;
    return mapped->as_string();
}

// Changes the map in place and does not create it: unless "map" is already an object in the
// fields, the choice is dropped. Choosing a style again replaces the earlier entry.
void set_import_mapping(Dialog& dialog, std::string_view name, const std::optional<std::string>& style) {
    Object* fields = dialog.fields.if_object();
    Value* map = fields != nullptr ? fields->find("map") : nullptr;
    Object* members = map != nullptr ? map->if_object() : nullptr;
    if (members == nullptr) return;
    if (style)
        members->insert_or_assign(std::string(name), Value(*style));
    else
        members->erase(name);
}

void import_options_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    rtl::label(dialog.s("path"));
    check(dialog, "removeStyles", i18n::tr(language, "Remove Styles and Formatting from Text and Tables"));
    // With styles removed there is nothing to clash or map, so the rest is not drawn. The early
    // return leaves the stored rule and map untouched.
    if (dialog.b("removeStyles")) return;

    section_heading(i18n::tr(language, "Style Name Conflicts"));
    rtl::label(import_conflicts_text(language, dialog), rtl::WrapMode::Wrap);
    // Copied before the loop, so a click that sets the field does not change which buttons are
    // marked until the next frame.
    const std::string rule = dialog.s("styleConflicts");
    for (std::size_t i = 0; i < kConflictRules.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const auto& [caption, value] = kConflictRules[i];
        if (radio_stop(dialog, "styleConflicts:" + std::string(value), std::string(i18n::tr(language, caption)), rule == value))
            dialog.set_field("styleConflicts", Value(std::string(value)));
    }

    section_heading(i18n::tr(language, "Style Mapping"));
    const std::vector<std::string> imported = field_strings(dialog, "styles");
    const std::vector<std::string> labels = import_mapping_labels(language, app);
    const float row = ImGui::GetFrameHeightWithSpacing();
    // The list grows with its rows up to 180 and then scrolls. With a row height of 25, three
    // styles give 83, while ten would give 258 and are held to 180.
    const float height = std::min(180.0F, row * static_cast<float>(imported.size()) + 8);
    if (ImGui::BeginChild("imp_map_scroll", ImVec2(0, std::max(height, 1.0F)))) {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 2));
        if (ImGui::BeginTable("imp_map", 2, ImGuiTableFlags_SizingFixedFit)) {
            for (const std::string& name : imported) import_mapping_row(dialog, name, labels);
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    // EndChild must be called whatever BeginChild returned, unlike EndTable, which belongs to a
    // successful BeginTable.
    ImGui::EndChild();
}

}  // namespace velmora_ui::dialogs
