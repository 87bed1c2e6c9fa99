// Small drawing pieces the Table, Notes, Book, Library, Scripts and Data Merge
// panels share: sized and coloured labels, buttons, selectable buttons, check
// boxes and combo boxes that lay right-to-left texts out properly and report
// themselves under an identity of their own, plus a few readers of the loose
// JSON answers of the engine's queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui-kit/text.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::bits {

// The theme colour a label is drawn in.
enum class Ink : std::uint8_t { Text, Strong, Muted };
[[nodiscard]] kit::Color32 ink(Ink which);

// A one-line label at `size` points (0: the body size) in `colour`, reported
// under `id` (empty: the text itself) with the text it shows.
void label(std::string_view text, float size, kit::Color32 colour, std::string_view id = {});
// A label that wraps at the panel's width, otherwise as `label`.
void wrapped(std::string_view text, float size, kit::Color32 colour, std::string_view id = {});
// A label in the body style and text colour of the toolkit, right-to-left aware.
void plain(std::string_view text, std::string_view id = {});

// A push button showing `shown`, reported under `id`; greyed out and inert
// unless `enabled`. True when clicked (or activated from the keyboard).
bool button(std::string_view id, std::string_view shown, bool enabled = true, bool small = false);
// A button drawn selected or not; true when clicked.
bool selectable(std::string_view id, std::string_view shown, bool selected, bool enabled = true);
// A selectable area of the given size that paints no text (the caller paints
// into `ImGui::GetItemRectMin/Max`), reported with `text`; true when clicked.
bool selectable_area(std::string_view id, std::string_view text, bool selected, float width, float height);
// The screen x where the current row ends: the region's right edge, within the visible part.
[[nodiscard]] float row_right_edge();
// Keeps the next item on the row of the item drawn last when `width` more points (after the usual spacing)
// still fit before the row's end; else the next item starts the row below.
void same_line_if_fits(float width);
// The width of a button showing `shown`.
[[nodiscard]] float button_width(std::string_view shown);
// A check box; true when the user changed `on`.
bool checkbox(std::string_view id, std::string_view shown, bool& on);
// A one-line text field of the given width (negative: the rest of the row); true when the text changed.
bool text_field(std::string_view id, std::string& text, float width, std::string_view hint = {});
// A tooltip over the item drawn last, while it is hovered.
void tooltip(std::string_view text);

// Readers of query answers: a member of an object, or null.
[[nodiscard]] const base::json::Value* member(const base::json::Value& value, std::string_view key);
// A non-negative integer, else nothing.
[[nodiscard]] std::optional<std::uint64_t> unsigned_of(const base::json::Value* value);
// A number of any JSON number kind, else nothing.
[[nodiscard]] std::optional<double> number_of(const base::json::Value* value);
// A string, else empty.
[[nodiscard]] std::string string_of(const base::json::Value* value);

// The file's name without its last extension, decoded as UTF-8 with invalid
// sequences replaced; a name whose only dot leads it stays whole; empty when
// the path ends in no file name.
[[nodiscard]] std::string file_stem(std::string_view path);

// Runs a command through the application and, when it fails, puts
// "`prefix`: error" into the status message; the outcome.
bool run_or_report(PanelsApp& app, std::string_view prefix, std::string_view name, base::json::Value params);

}  // namespace velmora_ui::panels::bits
