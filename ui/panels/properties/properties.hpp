// The Properties panel: the contextual inspector that shows, every frame, the
// sections of what is selected (text, objects, or the document itself when
// nothing is), and the pieces of it that menus, bars and other panels share.
// Every section reads the session afresh each frame and sends each edit at
// once as one command through `PanelsApp::run`; nothing is cached.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "geom/units.hpp"
#include "doc/flex/flex.hpp"
#include "doc/item/stroke.hpp"
#include "ui-kit/text.hpp"
#include "ui/panels/panels.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::properties {

// --- the panel -----------------------------------------------------------------

// Draws the whole panel into the current window for this frame.
void show(PanelsApp& app);
// Lets go of the snapshot the page list was kept for once no open document shows it; true when it did.
bool release_closed_page_names(const PanelsApp& app);
// Brings a single-purpose panel into view; never hides one the flyout shows.
void show_panel(PanelsApp& app, std::string_view panel);
// The same for the Typography panel.
void show_typography_panel(PanelsApp& app);

// The band's text for an object selection: "Multiple Objects" from two items,
// else the name of the single item's kind label (translated).
[[nodiscard]] std::string_view object_header(std::string_view language, std::size_t count, std::string_view kind);
// The Quick Actions width W for an available width: at least 60.
[[nodiscard]] float quick_width(float available);

// --- Transform -------------------------------------------------------------------

void transform_section(PanelsApp& app, const SelInfo& info);
// The rotate-by-90° and flip buttons.
void transform_angles(PanelsApp& app);

// --- object sections -------------------------------------------------------------

void appearance_section(PanelsApp& app, const SelInfo& info);
// The document's swatch list inside an open popup; the name picked this frame.
std::optional<std::string> swatch_menu(PanelsApp& app, std::string_view current);
void quick_actions_object(PanelsApp& app, const SelInfo& info, float width);
void align_row(PanelsApp& app, kit::Color32 divider);
void frame_fitting_row(PanelsApp& app);
// The Flex Zavedu section: creating or removing the container among the
// selected objects and editing its settings, one "flex.set" a frame.
void flex_section(PanelsApp& app);
// The 3 × 3 alignment grid of a container's settings (none: no container)
// in `rect`; the cell clicked this frame, 0 to 8 row by row from the top left.
std::optional<std::uint8_t> flex_grid(const kit::Rect& rect, const velmora_doc::flex::FlexZavedu* settings);
// The five Pathfinder operations in a row.
void pathfinder_row(PanelsApp& app);
// The wrap modes and Invert of the selection, without the offsets.
void wrap_section(PanelsApp& app, const SelInfo& info);
// The Text Frame section of a single selected text frame.
void text_frame_section(PanelsApp& app);
// The columns a committed value of the columns field asks for: at least 1,
// its fraction dropped.
[[nodiscard]] std::uint64_t frame_columns(double value);

// --- text sections -----------------------------------------------------------------

void quick_actions_text(PanelsApp& app, float width);
// The fill, stroke and stroke-weight rows of the selected text.
void text_appearance_section(PanelsApp& app);
void character_section(PanelsApp& app);
void text_style_section(PanelsApp& app);
// The new-style, clear-overrides and styles-panel buttons of the Text Style section.
void text_style_actions(PanelsApp& app, std::uint8_t tab, std::string_view paragraph_style);
void paragraph_section(PanelsApp& app);
void bullets_section(PanelsApp& app, std::string_view list_type);
void bullets_options_button(PanelsApp& app);
// The Paragraph panel's "☰" menu, whose one entry opens Paragraph Rules.
void paragraph_panel_menu(PanelsApp& app);
// The indents, spacing and drop-cap fields of the Paragraph panel.
void paragraph_indents_grid(PanelsApp& app, const base::json::Value& para, velmora_geom::units::Unit unit);
// The drop-cap count a committed value asks for: its whole part, 0 to `most`.
[[nodiscard]] std::uint64_t drop_cap_count(double value, std::uint64_t most);

// The kerning dropdown with its presets and manual field.
void kerning_control(PanelsApp& app, std::string_view id, const base::json::Value& kerning, float width);
// What the kerning dropdown shows for a kerning value: "Metrics", "Optical",
// "0", or the manual value.
[[nodiscard]] std::string kerning_display(const base::json::Value& kerning);
// The manual kerning value, when the kerning is manual with a finite number.
[[nodiscard]] std::optional<double> kerning_manual(const base::json::Value& kerning);
// The text languages offered, by their stored English names.
[[nodiscard]] std::span<const std::string_view> text_languages();
// The language entries inside an open popup; a pick runs "type.char" and closes it.
void language_menu(PanelsApp& app, std::string_view current);
// The leading the Character section shows: the fixed value, or the
// automatic factor times the size, to 0.01; and whether it is automatic.
struct LeadingShown {
    std::optional<double> value;
    bool automatic = true;
};
[[nodiscard]] LeadingShown leading_shown(const base::json::Value& chars, const base::json::Value& para);

// --- document sections --------------------------------------------------------------

// Everything below the band while a document is open and nothing is selected.
void document_sections(PanelsApp& app);
// The page-size preset of a size (either orientation, within 0.6 pt), or "Custom".
[[nodiscard]] std::string_view preset_name(double width, double height);
// The page count a committed value asks for: rounded, 1 to 9999.
[[nodiscard]] std::size_t page_count_target(double value);
// The labels of pages 0 to count − 1: section page names, or 1-based numbers
// with absolute page numbering or without a document.
[[nodiscard]] std::vector<std::string> page_name_list(const PanelsApp& app, std::size_t count);
// The three view toggles of the Rulers & Grids row (document grid, baseline
// grid, rulers) or of the Guides row (smart guides, lock, show), each
// flipping its flag; runs nothing.
void document_section_row(PanelsApp& app, bool guides_row, std::array<bool, 3>& flags);

// --- single-purpose panels ----------------------------------------------------------

// The Stroke panel's body: the first selected item's stroke in one grid.
void stroke_panel(PanelsApp& app);
// The stroke types inside the open "Type:" dropdown: the built-in ones, then
// the document's stroke styles; `current` is the English label of the
// current type or the style's name.
void stroke_type_list(PanelsApp& app, std::string_view current, std::span<const std::string> styles);
// The twelve arrowheads with previews inside an open "Start/End:" dropdown.
void arrow_list(PanelsApp& app, bool start, velmora_doc::item::Arrowhead current, kit::Color32 colour);
// A 56 × 14 preview of an arrowhead at the start (pointing left) or end of a line.
void arrow_preview(const kit::Rect& area, velmora_doc::item::Arrowhead head, bool start, kit::Color32 colour);
// The Effects panel's body: blend mode, opacity, drop shadow and group options.
void effects_panel(PanelsApp& app);
// The Effects panel's summary: "Object:" or "Group:", the blend mode and the
// opacity as a whole percentage ("Group: Multiply 50%").
[[nodiscard]] std::string effects_summary(std::string_view language, bool group, std::string_view blend,
                                          double opacity);
// The Character panel's body: every character setting at the text selection.
void character_panel(PanelsApp& app);
// The menu label of a digits value ("Default" for one outside the list).
[[nodiscard]] std::string_view digits_label(std::string_view digits);
// The style name that sets a variable font's axes: the base style, then
// {tag:value,...} in the axes' order, each value rounded half away from zero.
[[nodiscard]] std::string variable_style_name(std::string_view style,
                                              std::span<const std::pair<std::string, float>> values);
// The Paragraph panel's body: the paragraph formatting of the text selection.
void paragraph_panel(PanelsApp& app);
// The alignment a change of direction sends: left and right swap, others stay.
[[nodiscard]] std::string_view mirrored_align(std::string_view align);
// The text attributes at the text selection for the Character and Paragraph
// panels; without text selected, the prompt to select some is drawn instead.
[[nodiscard]] std::shared_ptr<const base::json::Value> panel_text_attrs(PanelsApp& app, std::string_view lang);

// The Flex Zavedu panel's body: the Flex Zavedu section.
void flex_panel(PanelsApp& app);
// The Paths, Pathfinder, Convert Shape and Convert Point buttons.
void pathfinder_panel(PanelsApp& app);
// The wrap modes, Invert and the four offsets of the selection's text wrap.
void wrap_panel(PanelsApp& app);
// Aligning the selected objects' edges and centres, and distributing them.
void align_panel(PanelsApp& app);
// The selection's position, size and colours (or the document's counts), and
// the last canvas render's time.
void info_panel(PanelsApp& app);
// The output flags of the first selected object.
void attributes_panel(PanelsApp& app);

// --- links ---------------------------------------------------------------------------

// Updates links ({"asset"}, {"story"} or {} for every link): when the update
// would replace edits made in the layout to a linked text file that changed,
// the Update Link dialog asks first; otherwise the update runs at once.
void update_links(PanelsApp& app, const base::json::Value& params);
// Runs the link update and shows its first warning as the status message.
std::expected<base::json::Value, std::string> run_update_links(PanelsApp& app, const base::json::Value& params);

// The Links panel's body: the linked stories, the grid of links and the
// selected link's actions.
void links_panel(PanelsApp& app);
// The colour a cell of the links grid is drawn in.
enum class LinkInk : std::uint8_t { Weak, Amber, Red };
struct LinkCell {
    std::string text;
    LinkInk ink = LinkInk::Weak;
};
// The status cell of a "links.list" status ("OK" for one it does not know);
// a graphic that can't be drawn (its entry's "bad") says so in red, unless its
// file is missing.
[[nodiscard]] LinkCell link_status_cell(std::string_view language, std::string_view status, bool bad = false);
// A "links.list" entry's status cell, its "bad" taken in.
[[nodiscard]] LinkCell link_row_status_cell(std::string_view language, const base::json::Value& entry);
// The page and resolution cell of a "links.list" entry: the first use's page
// ("PB" when it has none) and effective resolution, and the count of further
// uses; amber when the first use is below 150 ppi.
[[nodiscard]] LinkCell link_use_cell(std::string_view language, const base::json::Value& entry);
// The header and one row per link inside the open table "links_grid"; the
// identifier of the row clicked this frame (0 for a row without one).
std::optional<std::uint64_t> links_grid_rows(PanelsApp& app, const base::json::Array& list,
                                             std::optional<std::uint64_t> selected, float name_width,
                                             kit::Color32 weak);

// --- preflight -----------------------------------------------------------------------

// The Preflight panel's body: the error and warning counts and every finding
// of the active document, each taking the user to its item and page.
void preflight_panel(PanelsApp& app);
// The summary beside the dot: "No errors" without findings, else both counts
// ("1 errors, 0 warnings").
[[nodiscard]] std::string preflight_summary(std::string_view language, std::size_t errors, std::size_t warnings);

}  // namespace velmora_ui::panels::properties
