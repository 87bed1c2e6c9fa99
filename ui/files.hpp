// Names of files entering the application, and which of them open as documents.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui {
class VelmoraApp;

// What alerts and status messages call the file of a command's parameters:
// the last component of "path" (the whole text when it ends in a root or
// ".."), else "name", else "".
[[nodiscard]] std::string file_display_name(const base::json::Value& params);

// Whether a file of this name opens as a document (native, IDML, INDD/INDT)
// rather than being placed.
[[nodiscard]] bool opens_as_document(std::string_view name);

// "file.place" on a worker beside the window (background::run_beside): the
// file parsed and its text composed there, the result installed when it
// ends; the task shows "Placing {file}". With `alerts`, a failure or the
// import's warnings open the alert as open_file's do. None without a document.
// Every place of the interface takes this road: the port's, the menus'
// (open_file, place_file) and the files dropped on the window.
std::optional<std::expected<base::json::Value, std::string>> place_beside(VelmoraApp& app, const base::json::Value& params,
                                                                          bool alerts);

// An IDML package's open ("file.openIdml", or "file.open" of an .idml path)
// on a worker beside the window (background::open_beside): the package read
// and its document built there, the new document's tab added when it ends;
// the task shows "Opening {file}". With `alerts`, a failure or the import's
// warnings open the alert as open_file's do. None for any other open, which
// runs here. The menus' opens, drops and the port's take this road.
std::optional<std::expected<base::json::Value, std::string>> open_idml_beside(VelmoraApp& app, std::string_view name,
                                                                              const base::json::Value& params,
                                                                              bool alerts);

}  // namespace velmora_ui
