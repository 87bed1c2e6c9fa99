// The application's panels and every change to where they stand: the panel
// catalogue, the rules that make a docking layout the application's layout,
// the panel commands ("window.panel.*"), and the older arrangement (a dock
// with three fixed tabs, an icon column and loose floating panels) that a
// profile keeps until its first docking change.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "tovel-libs/ui/docking/model.hpp"
#include "ui/region.hpp"

struct ImGuiContext;

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panel_docking {

// One panel of the catalogue: its id, its English label (shown through the
// translation table) and the name of its drawn icon (icons may repeat).
struct PanelRow {
    std::string_view id;
    std::string_view label;
    std::string_view icon;
};

// Every panel, in the order of every panel list the interface builds. The
// first three are the fixed tabs of the older dock.
inline constexpr std::array<PanelRow, 39> PANELS{{
    {"properties", "Properties", "panel-properties"},
    {"pages", "Pages", "panel-pages"},
    {"layers", "Layers", "panel-layers"},
    {"stroke", "Stroke", "panel-stroke"},
    {"swatches", "Swatches", "panel-swatches"},
    {"color", "Color", "panel-color"},
    {"gradient", "Gradient", "tool-gradient"},
    {"effects", "Effects", "panel-effects"},
    {"paragraphStyles", "Paragraph Styles", "panel-pstyles"},
    {"characterStyles", "Character Styles", "panel-cstyles"},
    {"character", "Character", "panel-character"},
    {"typography", "Typography", "panel-typography"},
    {"glyphs", "Glyphs", "panel-character"},
    {"paragraph", "Paragraph", "panel-paragraph"},
    {"textWrap", "Text Wrap", "panel-wrap"},
    {"table", "Table", "panel-table"},
    {"align", "Align", "panel-align"},
    {"pathfinder", "Pathfinder", "tool-scissors"},
    {"flexZavedu", "Flex Zavedu", "panel-flex"},
    {"links", "Links", "panel-links"},
    {"info", "Info", "panel-info"},
    {"preflight", "Preflight", "panel-preflight"},
    {"attributes", "Attributes", "panel-attributes"},
    {"conditions", "Conditional Text", "panel-conditions"},
    {"notes", "Notes", "panel-notes"},
    {"library", "Library", "panel-library"},
    {"hyperlinks", "Hyperlinks", "panel-hyperlinks"},
    {"bookmarks", "Bookmarks", "panel-bookmarks"},
    {"articles", "Articles", "panel-articles"},
    {"tags", "Tags", "panel-tags"},
    {"book", "Book", "panel-library"},
    {"states", "Object States", "panel-articles"},
    {"buttons", "Buttons and Forms", "panel-articles"},
    {"liquid", "Liquid Zavedu", "panel-pages"},
    {"media", "Media", "panel-articles"},
    {"transitions", "Page Transitions", "panel-pages"},
    {"trackChanges", "Track Changes", "panel-articles"},
    {"scripts", "Scripts", "panel-library"},
    {"dataMerge", "Data Merge", "panel-datamerge"},
}};

// Size of a floating window that the older arrangement's loose panels get.
inline constexpr float kLegacyFloatWidth = 280.0F;
inline constexpr float kLegacyFloatHeight = 360.0F;

// The catalogue id a text names: an id or a label, surrounding blanks ignored,
// ASCII letter case ignored. None when it names no panel.
[[nodiscard]] std::optional<std::string_view> normalize(std::string_view text);

// Whether a layout is the application's: it validates and every panel id in
// it is a catalogue id spelled exactly.
[[nodiscard]] bool valid(const tovel_ui::docking::model::Zavedu& layout);

// The stored layout ("docking") when it is valid; null when there is none or
// it is not. A stored value is read and checked once: the layout is then kept
// beside it until the value is replaced.
[[nodiscard]] const tovel_ui::docking::model::Zavedu* checked_layout(VelmoraApp& app);

// The first docked panel other than `panel`; floating panels never count.
[[nodiscard]] std::optional<std::string> first_root(const tovel_ui::docking::model::Zavedu& layout,
                                                    std::string_view panel);

// Makes the panel present and active: a panel already held is activated,
// another is opened beside the first docked panel. The error text leaves the
// layout unchanged.
std::optional<std::string> ensure(tovel_ui::docking::model::Zavedu& layout, std::string_view panel);

// The layout the older keys describe: the three fixed tabs (plus the flyout's
// panel), and a window for each loose floating panel.
[[nodiscard]] tovel_ui::docking::model::Zavedu legacy(const VelmoraApp& app);

// The places of floating panels for the older UI state keys: the floating
// windows in layout order, each panel in window order with its window's top-left corner.
[[nodiscard]] std::vector<std::pair<std::string, std::array<float, 2>>> sync_legacy(
    const tovel_ui::docking::model::Zavedu& layout);

// For the control just drawn (an older dock tab, an older icon or an icon of
// the rail): its context menu (the panel menu) and, when a drag starts on it,
// a docking drag of the panel that turns the window into a docking layout.
// `area` is the rectangle the control belongs to; it sizes the drag's source.
void legacy_tab(VelmoraApp& app, const WindowRect& area, std::string_view panel);

// Puts back the older arrangement that a drag begun on it replaced; true when
// it did. A drag begun before the last workspace change restores nothing.
bool cancel_legacy_drag(VelmoraApp& app, ImGuiContext* context);

// At the start of a frame of the docking area: forgets a drag begun before
// the last workspace change, and puts back the older arrangement when its
// drag was abandoned (Escape, the window lost focus, no button held).
void legacy_frame_start(VelmoraApp& app, ImGuiContext* context);

// After the surface was drawn on a frame whose pointer button was released:
// a drop that landed (`landed`) keeps the new layout, anything else puts the
// older arrangement back. True when it was put back.
bool legacy_release(VelmoraApp& app, ImGuiContext* context, bool landed);

// Closes the panel that is showing: the older flyout, or the visible docked
// panel. The error text of the close that failed, else nothing.
std::optional<std::string> close_visible(VelmoraApp& app);

// The panel commands: the outcome of a name they answer ("window.panel" and
// "app.tablePanel" only while a docking layout is kept), nothing for any other.
std::optional<std::expected<base::json::Value, std::string>> command(VelmoraApp& app, std::string_view key,
                                                                     const base::json::Value& params);

// One docking change by name: "activate", "dock", "move", "float" or "close".
std::expected<base::json::Value, std::string> change(VelmoraApp& app, std::string_view action,
                                                     const base::json::Value& params);

// A coordinate parameter: the default when absent, else a finite number of
// magnitude at most 1,000,000.
std::expected<float, std::string> number(const base::json::Value& params, std::string_view key, float fallback);

// Where a docked panel goes beside its anchor: "before" a panel, or a "zone".
std::expected<tovel_ui::docking::model::Placement, std::string> placement(const base::json::Value& params);

// The context-menu entries every panel has, each run through the application's door.
void panel_menu(VelmoraApp& app, std::string_view panel);

}  // namespace velmora_ui::panel_docking
