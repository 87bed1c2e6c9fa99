// What the panels and bars share about the selection: the text attributes at
// the text selection, a summary of the selected objects, and where colours go;
// applying swatches and the small swatch drop-downs that many places show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/ids.hpp"
#include "doc/item/stroke.hpp"
#include "geom/corners.hpp"
#include "geom/rect.hpp"
#include "ui/fit_choices.hpp"
#include "ui/selection_summary.hpp"

namespace velmora_doc {
struct Document;
namespace item {
struct Item;
}
}

namespace velmora_ui {
namespace panels {
class PanelsApp;
}
class Frame;
}

namespace velmora_ui::panels {

// The attributes at the text selection ("chars", "para", "paragraphStyle",
// "characterStyle", "selectedText", ...), asked of the session directly;
// nothing when no text is targeted or the query fails. The answer is shared
// with the other readers of the same snapshot and selection, not copied.
[[nodiscard]] std::shared_ptr<const base::json::Value> text_attrs(PanelsApp& app);
// Lets go of the kept attributes once no open document shows their snapshot; true when it did.
bool release_closed_text_attrs(PanelsApp& app);

// The summary of the object selection (ui/selection_summary.hpp); nothing without an active document or a
// selected item, or when a selected item is missing from the document.
[[nodiscard]] std::optional<SelInfo> sel_info(const PanelsApp& app);

// The first selected item (in selection order) that holds a flex zavedu,
// worked out once for a snapshot and selection.
[[nodiscard]] std::optional<velmora_doc::ids::ItemId> first_flex_container(const PanelsApp& app);

// The selected items in selection order, nothing when an id is not found: a
// few, or a selection small beside the document, by id through its index;
// more in one walk over the document (spreads, then parent spreads, each group
// before its members) in place of a search per id.
[[nodiscard]] std::optional<std::vector<const velmora_doc::item::Item*>> selected_items(
    const velmora_doc::Document& doc, std::span<const velmora_doc::ids::ItemId> ids);

// Whether colours now go to text: a text selection or caret, or "formatting
// affects text" with a selected text frame.
[[nodiscard]] bool colors_affect_text(const PanelsApp& app);

[[nodiscard]] std::optional<ColorTarget> color_target(PanelsApp& app);

// The preflight error count of the active document, checked once per document
// snapshot however often it is asked; 0 without a document.
[[nodiscard]] std::uint64_t preflight_errors(PanelsApp& app);
// The count as the status bar shows it: while the active document keeps
// changing (typing), the count of its last checked snapshot; once it has stood
// still for kPreflightSettle, its snapshot is checked on another thread and a
// frame (of `frame`'s window) asked for when the count is in. Another
// document is checked at once.
inline constexpr std::chrono::milliseconds kPreflightSettle{300};
[[nodiscard]] std::uint64_t preflight_errors_settled(PanelsApp& app, Frame* frame);
// Lets go of the snapshot the count was kept for unless an open document still shows it.
void release_preflight_count(const PanelsApp& app);
// The application's end: waits for a count under way (it reads what goes at the
// process's end) and lets go of what the count keeps of this application's documents.
void end_preflight_count(const PanelsApp& app);

// Applies a swatch to the fill (or the stroke) of the colour target and
// remembers it for the colour shortcuts; the command's outcome. A tint that is
// not finite is sent as null.
std::expected<base::json::Value, std::string> apply_swatch(PanelsApp& app, bool stroke, std::string_view name,
                                                           std::optional<float> tint);
// Keeps `name` as the colour or the gradient applied last ("[None]" and names
// that are neither are not kept).
void remember_swatch(PanelsApp& app, std::string_view name);

// What a swatch picker does with a picked swatch: runs `command` with the
// name under `key`, inside {"attrs": {...}} for the text commands.
struct SwatchPick {
    std::string_view command;
    std::string_view key;
    bool in_attrs = false;

    // "type.char" {"attrs": {key: name}}.
    [[nodiscard]] static constexpr SwatchPick text(std::string_view key) { return {"type.char", key, true}; }
    // `command` {key: name}.
    [[nodiscard]] static constexpr SwatchPick object(std::string_view command, std::string_view key) {
        return {command, key, false};
    }
    [[nodiscard]] base::json::Value params(std::string_view name) const;
};

// The swatch picker button's size, and the swatch list's bounds.
inline constexpr float kPickerWidth = 30;
inline constexpr float kPickerHeight = 18;
inline constexpr float kSwatchListMinWidth = 200;
inline constexpr float kSwatchListMaxWidth = 360;
inline constexpr float kSwatchListMaxHeight = 320;
inline constexpr float kSwatchRowHeight = 22;

// A chip-and-chevron button under the widget id `id` showing the swatch
// `current` (grey without one); a click opens the document's swatch list and
// a pick runs `pick`'s command at once. Draws nothing without a document.
void swatch_picker(PanelsApp& app, std::string_view id, std::optional<std::string_view> current,
                   const SwatchPick& pick);

// The width the swatch list takes for the document's swatch names.
[[nodiscard]] float swatch_list_width(const velmora_doc::Document& doc);
// The scrollable list of the document's swatches, for a popup: the name picked
// in this frame (the popup is then asked to close), if any.
std::optional<std::string> swatch_list(const velmora_doc::Document& doc, std::string_view current);
// One row of that list, `width` wide: whether it was clicked in this frame.
bool swatch_menu_row(const velmora_doc::Document& doc, std::string_view name, std::string_view current, float width);

}  // namespace velmora_ui::panels
