// The form of a "cmd:" dialog: the fields read from a command's parameter
// text, and the body that draws them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::dialogs {

// One parameter of a command's form, read from its parameter text.
struct CommandField {
    std::string name;
    std::vector<std::string> choices;
    std::string kind;
    bool optional = false;
    bool boolean = false;
    friend bool operator==(const CommandField&, const CommandField&) = default;
};

// The parameters of the first brace group of a command's parameter text.
[[nodiscard]] std::vector<CommandField> command_fields(std::string_view params);

// The parameter text of the command a "cmd:" dialog runs ("" for an unknown command).
[[nodiscard]] std::string_view form_params_text(const Dialog& dialog);

// The body of a "cmd:" dialog: one row per parameter, then the status line.
void command_form(VelmoraApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
