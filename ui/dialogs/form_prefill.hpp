// What a command's form takes from the document and its selection, so that it
// asks only for what they don't say: the selected items, the page in view, the
// current values of the selected item, page or section, the document's names
// as lists and flags as check boxes.
//
// The rules go by a parameter's name and description; a small table names the
// current values of the few commands whose parameters mean something of the
// selection (a corner's shape, a section's prefix).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "doc/document/page.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/selection_summary.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// The document's lists of names a parameter may pick from.
enum class NameList : std::uint8_t {
    none,
    paragraph_styles,
    character_styles,
    object_styles,
    cell_styles,
    table_styles,
    layers,
    swatches,
    parents,
};
inline constexpr std::size_t kNameLists = 9;

// What the window knows when a command's form opens or is drawn.
struct FormSubject {
    // The selected items, in selection order.
    std::vector<std::uint64_t> items;
    // The story the text selection is in.
    std::optional<std::uint64_t> story;
    // The page in view (0-based among all pages) and its spread.
    std::optional<std::size_t> page;
    std::optional<std::size_t> spread;
    // The size of the page in view, in points.
    std::optional<std::array<double, 2>> page_size;
    // The section the page in view is in, and whether it starts there.
    std::optional<velmora_doc::page::Section> section;
    bool section_starts_here = false;
    // What the panels show of the selected items.
    std::optional<panels::SelInfo> selected;
    // The document's names, by list, in the document's order.
    std::array<std::vector<std::string>, kNameLists> names;
};

// The subject of the active document: its selection, the page in view and its names.
[[nodiscard]] FormSubject form_subject(const DialogsApp& app);

// The list a parameter picks its name from (none for any other parameter).
[[nodiscard]] NameList name_list_of(const CommandField& field);
// Whether a parameter the description leaves bare is an on/off setting by its name ("includePrefix").
[[nodiscard]] bool names_a_flag(const CommandField& field);

// The fields of a command's form as the form draws them and OK sends them: `command_fields` of `params`,
// with names offered from the subject's lists, flags as check boxes and the parameters the selection gives
// (`given`) left out of sight.
[[nodiscard]] std::vector<CommandField> form_fields(std::string_view params, const FormSubject& subject);
// The form's fields for an open "cmd:" dialog, over the active document.
[[nodiscard]] std::vector<CommandField> form_fields(const DialogsApp& app, const Dialog& dialog);

// The field map a command's form opens with: what the selection, the page in view and the current values
// of the selected item, page or section give its parameters (texts as typed, flags as true or false,
// the selected items as a list of ids).
[[nodiscard]] base::json::Object form_prefill(std::string_view command, std::string_view params,
                                              const FormSubject& subject);
[[nodiscard]] base::json::Object form_prefill(const DialogsApp& app, std::string_view command);

}  // namespace velmora_ui::dialogs
