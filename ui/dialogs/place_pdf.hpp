// Place PDF (which page of a multi-page PDF, cropped to which page box) and
// Object Layer Options (the optional content layers of a placed PDF).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// "Page (1–{count}):" translated, with the page count of the "pages" field.
[[nodiscard]] std::string place_pdf_page_label(std::string_view language, const Dialog& dialog);
// The label of the page box the "crop" field names; "Crop" for any other value.
[[nodiscard]] std::string place_pdf_crop_label(std::string_view language, const Dialog& dialog);
void place_pdf_dialog(DialogsApp& app, Dialog& dialog);

// One layer as the Object Layer Options body shows it.
struct LayerRow {
    std::string name;
    bool visible = true;
};
// The rows of the "layers" field: a missing or non-text name shows empty, a
// missing or non-boolean "visible" shows ticked.
[[nodiscard]] std::vector<LayerRow> layer_rows(const Dialog& dialog);
// Writes `visible` into the entry at `index` of "layers".
void set_layer_visible(Dialog& dialog, std::size_t index, bool visible);

void layer_options_dialog(DialogsApp& app, Dialog& dialog);
// {"hidden": the names of the entries whose "visible" is false, in order}.
[[nodiscard]] base::json::Value layer_options_params(const Dialog& dialog);

}  // namespace velmora_ui::dialogs
