// The form of a "cmd:" dialog: the fields read from a command's parameter
// text, and the body that draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// The entry a parameter is given: a text entry, a check box, a combo box of its choices, a numeric entry,
// a page range entry, a file path entry with a Browse button, or a combo box of the document's names (its
// `choices`, shown and sent as they are).
enum class FieldEntry : std::uint8_t { text, check, choice, number, page_range, path, names };

// One parameter of a command's form, read from its parameter text.
struct CommandField {
    std::string name;
    std::vector<std::string> choices;
    std::string kind;
    bool optional = false;
    bool boolean = false;
    FieldEntry entry = FieldEntry::text;
    // A check box's state while the user has not touched it: the default the text gives.
    bool ticked = false;
    // A numeric entry's whole numbers only, its least and greatest values, and what its − and + buttons
    // step it by.
    bool integer = false;
    std::optional<double> least;
    std::optional<double> most;
    double step = 1;
    // What the selection gives: filled when the form opens, never drawn.
    bool given = false;
    friend bool operator==(const CommandField&, const CommandField&) = default;
};

// The parameters of the first brace group of a command's parameter text.
[[nodiscard]] std::vector<CommandField> command_fields(std::string_view params);

// The parameter text of the command a "cmd:" dialog runs ("" for an unknown command).
[[nodiscard]] std::string_view form_params_text(const Dialog& dialog);

// The English hint a field's entry shows while it is empty ("" for check boxes and combo boxes).
[[nodiscard]] std::string field_hint(const CommandField& field);

// What is wrong with the text typed into a numeric or page range entry, as the message the form shows in
// the interface `language` ("" when it is fine or empty); `page_count` bounds a page range when known.
[[nodiscard]] std::string field_problem(const CommandField& field, std::string_view text,
                                        std::optional<std::uint64_t> page_count, std::string_view language = {});

// Shows a field's problem (as field_problem words it) below the field, muted and wrapped; nothing when empty.
void show_field_problem(std::string_view problem);

// The text of a numeric entry after its − (`direction` -1) or + (1) button: the typed number moved by the
// field's step, or, when no number is typed, the least value (0 when that is in range); always within the
// field's range, a whole number for a whole-number field.
[[nodiscard]] std::string stepped_number(const CommandField& field, std::string_view text, int direction);

// Whether a command's path parameter names a file it writes (a save picker) rather than one it reads.
[[nodiscard]] bool writes_path(std::string_view command, const CommandField& field);
// The picker kind of a file a command reads ("any" for every file, "folder" for a folder).
[[nodiscard]] std::string_view picked_kind(std::string_view command, const CommandField& field);

// The body of a "cmd:" dialog: why its last OK was refused, then one row per parameter the selection
// does not give.
void command_form(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
