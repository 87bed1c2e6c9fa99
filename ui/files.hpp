// Names of files entering the application, and which of them open as documents.
#pragma once

#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui {

// What alerts and status messages call the file of a command's parameters:
// the last component of "path" (the whole text when it ends in a root or
// ".."), else "name", else "".
[[nodiscard]] std::string file_display_name(const base::json::Value& params);

// Whether a file of this name opens as a document (native, IDML, INDD/INDT)
// rather than being placed.
[[nodiscard]] bool opens_as_document(std::string_view name);

}  // namespace velmora_ui
