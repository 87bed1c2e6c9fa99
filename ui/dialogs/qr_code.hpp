// The Generate QR Code dialog: what the code encodes, the fields of that kind
// of content, and the swatch it is drawn in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// One field of a kind of content: its key and its English label.
struct QrField {
    std::string_view key;
    std::string_view label;
};

// The fields of a "type" value, in display order; any unknown type has the URL's.
[[nodiscard]] std::span<const QrField> qr_fields_of(std::string_view type);
// The label of the "type" value; "Web Hyperlink" for any value not offered.
[[nodiscard]] std::string qr_type_label(std::string_view language, const Dialog& dialog);

void qr_code_dialog(DialogsApp& app, Dialog& dialog);
// The parameters of "object.qrCode" at OK: every field, and with nothing
// selected the square where a new code goes on the page in view.
[[nodiscard]] base::json::Value qr_code_params(const DialogsApp& app, const Dialog& dialog);

}  // namespace velmora_ui::dialogs
