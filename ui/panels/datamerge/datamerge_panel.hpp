// The Data Merge panel: the active document's data source and its fields,
// the record preview and the merge options, read from the document every
// frame; every change is one data-merge command.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::datamerge {

// The panel body, drawn once per frame while the panel is visible.
void show(PanelsApp& app);

// A combo box of (value, label) pairs showing the translated label of
// `current` (or `current` itself when no pair has it); the value picked when
// it differs from `current`.
std::optional<std::string> choice(std::string_view id, std::string_view current,
                                  std::span<const std::pair<std::string_view, std::string_view>> entries,
                                  std::string_view language);

}  // namespace velmora_ui::panels::datamerge
