// The Print dialog: the printer, copies, page range and output choices, and
// what OK sends to the print command.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of a "print" dialog.
void print_dialog(DialogsApp& app, Dialog& dialog);

// The number of copies a "copies" field asks for: at least 1, the fraction dropped.
[[nodiscard]] std::uint64_t print_copies(const Dialog& dialog);
// The parameters of "file.print" made from the fields.
[[nodiscard]] base::json::Value print_params(const Dialog& dialog);
// The status message after a print: "Sent {pages} page(s) to {printer}".
[[nodiscard]] std::string print_status(const base::json::Value& result);

// OK of a Print dialog: prints beside the window (on a worker),
// which reports how the job went in the status message; without a document,
// through the print command, reporting a success as print_status does.
std::expected<base::json::Value, std::string> confirm_print(DialogsApp& app, const Dialog& dialog);

}  // namespace velmora_ui::dialogs
