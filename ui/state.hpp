// The UI state: everything the interface remembers between launches, kept in
// "ui.json", and the few runtime members that never reach the file.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "color/cms/cms.hpp"
#include "geom/units.hpp"
#include "ui/docking_keys.hpp"
#include "ui/theme.hpp"

namespace velmora_ui {

enum class ScreenMode : std::uint8_t { Normal, Preview, Bleed, Slug, Presentation };
enum class DisplayQuality : std::uint8_t { Fast, Typical, High };

constexpr auto json_form(base::json::Tag<ScreenMode>) {
    using namespace base::json;
    return enumeration<ScreenMode>("ScreenMode", value("normal", ScreenMode::Normal),
                                   value("preview", ScreenMode::Preview), value("bleed", ScreenMode::Bleed),
                                   value("slug", ScreenMode::Slug), value("presentation", ScreenMode::Presentation));
}

constexpr auto json_form(base::json::Tag<DisplayQuality>) {
    using namespace base::json;
    return enumeration<DisplayQuality>("DisplayQuality", value("fast", DisplayQuality::Fast),
                                       value("typical", DisplayQuality::Typical),
                                       value("high", DisplayQuality::High));
}

// The two scripts every new UI state offers.
std::vector<std::pair<std::string, std::string>> default_scripts();

using FloatPair = std::array<float, 2>;
// Panel ids grouped as the dock's icon column shows them.
using IconGroups = std::vector<std::vector<std::string>>;

// A named arrangement of the bars and panels (the Workspace menu). Its
// defaults are plain empty values, not those of the UI state.
struct SavedWorkspace {
    std::string name;
    bool control_bar = false;
    bool task_bar = false;
    std::optional<FloatPair> task_bar_pin;
    bool tools_double_column = false;
    std::string dock_tab;
    bool dock_expanded = false;
    std::optional<std::string> open_panel;
    std::vector<std::pair<std::string, FloatPair>> floating;
    std::optional<DockingLayout> docking;
    std::map<std::string, DockingPlace> docking_hidden;
    std::optional<IconGroups> icon_groups;

    friend bool operator==(const SavedWorkspace&, const SavedWorkspace&) = default;
};

constexpr auto json_form(base::json::Tag<SavedWorkspace>) {
    using namespace base::json;
    using W = SavedWorkspace;
    return record<W>("SavedWorkspace", field("name", &W::name).or_default(),
                     field("controlBar", &W::control_bar).or_default(), field("taskBar", &W::task_bar).or_default(),
                     field("taskBarPin", &W::task_bar_pin),
                     field("toolsDoubleColumn", &W::tools_double_column).or_default(),
                     field("dockTab", &W::dock_tab).or_default(), field("dockExpanded", &W::dock_expanded).or_default(),
                     field("openPanel", &W::open_panel), field("floating", &W::floating).or_default(),
                     field("docking", &W::docking).skip_if_none(),
                     field("dockingHidden", &W::docking_hidden).or_default().skip_if_empty(),
                     field("iconGroups", &W::icon_groups).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(SavedWorkspace);

// The last choices of the PDF export dialog. The marks' weight and offset
// stay the texts typed in the dialog's fields.
struct PdfExportSettings {
    std::string preset = "Desktop Printing";
    std::string standard = "none";
    bool compress_images = false;
    std::string flatten;
    bool spreads = false;
    bool bleed = true;
    bool marks_crop = false;
    bool marks_bleed = false;
    bool marks_page_info = false;
    std::string marks_weight = "0.25";
    std::string marks_offset = "6";
    bool tagged = true;

    friend bool operator==(const PdfExportSettings&, const PdfExportSettings&) = default;
};

constexpr auto json_form(base::json::Tag<PdfExportSettings>) {
    using namespace base::json;
    using P = PdfExportSettings;
    return defaulted_record<P>("PdfExportSettings", BASE_JSON_FIELD(P, preset), BASE_JSON_FIELD(P, standard),
                               BASE_JSON_FIELD(P, compress_images), BASE_JSON_FIELD(P, flatten),
                               BASE_JSON_FIELD(P, spreads), BASE_JSON_FIELD(P, bleed), BASE_JSON_FIELD(P, marks_crop),
                               BASE_JSON_FIELD(P, marks_bleed), BASE_JSON_FIELD(P, marks_page_info),
                               BASE_JSON_FIELD(P, marks_weight), BASE_JSON_FIELD(P, marks_offset),
                               BASE_JSON_FIELD(P, tagged));
}
BASE_JSON_DECLARE_CODEC(PdfExportSettings);

struct UiState {
    theme::Brightness brightness = theme::Brightness::MediumDark;
    ScreenMode screen_mode = ScreenMode::Normal;
    bool frame_edges = true;
    bool rulers = true;
    bool guides = true;
    bool baseline_grid = false;
    bool document_grid = false;
    bool text_threads = false;
    bool hidden_characters = false;
    bool tagged_frames = false;
    std::vector<std::string> hidden_menu_items;
    bool show_full_menus = false;
    std::vector<std::pair<std::string, std::string>> scripts = default_scripts();
    bool tag_markers = false;
    std::uint8_t hidden_panels = 0;
    std::optional<velmora_color::cms::ColorSettings> color_settings;
    bool proof_colors = false;
    velmora_color::cms::ProofSetup proof_setup;
    bool dynamic_spelling = false;
    float story_editor_size = 14.0F;
    std::string language;
    std::string flattener;
    PdfExportSettings pdf_export;
    DisplayQuality display_quality = DisplayQuality::High;
    float ui_scale = 1.0F;
    bool rich_black = true;
    bool overprint_preview = false;
    std::map<std::string, std::string> shortcuts;
    bool control_bar = false;
    bool tools_double_column = false;
    std::string dock_tab = "properties";
    std::optional<std::string> open_panel;
    std::vector<std::pair<std::string, FloatPair>> floating;
    // The docking layout and the places of closed panels; without a layout
    // the dock builds one from the older keys above.
    std::optional<DockingLayout> docking;
    std::map<std::string, DockingPlace> docking_hidden;
    bool dock_expanded = true;
    std::optional<IconGroups> icon_groups;  // none: the built-in grouping
    velmora_geom::units::Unit units = velmora_geom::units::Unit::picas;
    std::string workspace = "Essentials";
    std::vector<SavedWorkspace> custom_workspaces;
    std::uint8_t ref_point = 0;
    std::string align_to = "selection";
    std::uint8_t text_style_tab = 0;
    bool guides_locked = false;
    bool smart_guides = true;
    bool snap_to_guides = true;
    bool snap_to_document_grid = false;
    bool align_edges = true;
    bool align_centers = true;
    bool smart_dimensions = true;
    bool smart_spacing = true;
    double snap_zone = 4.0;
    bool formatting_affects_text = false;
    bool task_bar = true;
    std::optional<FloatPair> task_bar_pin;
    bool about = false;
    bool ambrel_reduce_motion = false;
    std::vector<std::string> pending_urls;

    // Runtime only: never written or read.
    std::string status;  // the status bar's message
    // The status message's life: a failure stays until the next action, a notice for a few seconds from when
    // it was first shown (`status_seen` is the message of `status_since_ms`).
    std::string status_failure;
    std::string status_seen;
    double status_since_ms = 0;
    std::uint8_t about_tab = 0;
    // The separations preview: the plate shown alone (0 cyan … 3 black) and
    // the ink limit marked, as a sum of ink fractions (3.0 for 300 %).
    std::optional<std::uint8_t> separation_plate;
    std::optional<float> ink_limit;
    // The tool group (its index among the Tools panel's groups) whose flyout is open, if any.
    std::optional<std::size_t> tool_flyout;
    // Which of fill and stroke is in front on the fill/stroke proxy (true: stroke).
    bool stroke_in_front = false;
    // The flattener preview is shown over the pages.
    bool flattener_preview = false;
    // The colour swatch and the gradient swatch applied last, for the colour shortcuts.
    std::optional<std::string> last_color;
    std::optional<std::string> last_gradient;
    // The Quick Apply query: absent while the palette is closed, else what
    // has been typed into it.
    std::optional<std::string> quick_apply;
    // Where the Contextual Task Bar was last drawn over the canvas (points
    // from the canvas's top-left corner); none before it was ever shown.
    std::optional<FloatPair> task_bar_shown;
    // The docking area's panel to reveal on its next frame and the panel last
    // reported visible; both forgotten when a workspace is applied.
    std::optional<std::string> panel_focus;
    std::optional<std::string> visible_panel;
    // Raised whenever a workspace is applied.
    std::uint64_t docking_generation = 0;

    // The state in "ui.json" (or an array of its values in key order):
    // damaged docking keys are dropped first, at the top and in each saved
    // workspace; any other wrong value fails the whole read.
    static std::expected<UiState, std::string> from_preferences_json(std::string_view bytes);
};

constexpr auto json_form(base::json::Tag<UiState>) {
    using namespace base::json;
    return record<UiState>(
        "UiState", field("brightness", &UiState::brightness).or_default(),
        field("screenMode", &UiState::screen_mode).or_default(), field("frameEdges", &UiState::frame_edges).or_default(),
        field("rulers", &UiState::rulers).or_default(), field("guides", &UiState::guides).or_default(),
        field("baselineGrid", &UiState::baseline_grid).or_default(),
        field("documentGrid", &UiState::document_grid).or_default(),
        field("textThreads", &UiState::text_threads).or_default(),
        field("hiddenCharacters", &UiState::hidden_characters).or_default(),
        field("taggedFrames", &UiState::tagged_frames).or_default(),
        field("hiddenMenuItems", &UiState::hidden_menu_items).or_default(),
        field("showFullMenus", &UiState::show_full_menus).or_default(),
        field("scripts", &UiState::scripts).or_default(), field("tagMarkers", &UiState::tag_markers).or_default(),
        field("hiddenPanels", &UiState::hidden_panels).or_default(),
        field("colorSettings", &UiState::color_settings), field("proofColors", &UiState::proof_colors).or_default(),
        field("proofSetup", &UiState::proof_setup).or_default(),
        field("dynamicSpelling", &UiState::dynamic_spelling).or_default(),
        field("storyEditorSize", &UiState::story_editor_size).or_default(),
        field("language", &UiState::language).or_default(), field("flattener", &UiState::flattener).or_default(),
        field("pdfExport", &UiState::pdf_export).or_default(),
        field("displayQuality", &UiState::display_quality).or_default(),
        field("uiScale", &UiState::ui_scale).or_default(), field("richBlack", &UiState::rich_black).or_default(),
        field("overprintPreview", &UiState::overprint_preview).or_default(),
        field("shortcuts", &UiState::shortcuts).or_default(), field("controlBar", &UiState::control_bar).or_default(),
        field("toolsDoubleColumn", &UiState::tools_double_column).or_default(),
        field("dockTab", &UiState::dock_tab).or_default(), field("openPanel", &UiState::open_panel),
        field("floating", &UiState::floating).or_default(), field("docking", &UiState::docking).skip_if_none(),
        field("dockingHidden", &UiState::docking_hidden).or_default().skip_if_empty(),
        field("dockExpanded", &UiState::dock_expanded).or_default(),
        field("iconGroups", &UiState::icon_groups).skip_if_none(), field("units", &UiState::units).or_default(),
        field("workspace", &UiState::workspace).or_default(),
        field("customWorkspaces", &UiState::custom_workspaces).or_default(), field("refPoint", &UiState::ref_point).or_default(),
        field("alignTo", &UiState::align_to).or_default(),
        field("textStyleTab", &UiState::text_style_tab).or_default(),
        field("guidesLocked", &UiState::guides_locked).or_default(),
        field("smartGuides", &UiState::smart_guides).or_default(),
        field("snapToGuides", &UiState::snap_to_guides).or_default(),
        field("snapToDocumentGrid", &UiState::snap_to_document_grid).or_default(),
        field("alignEdges", &UiState::align_edges).or_default(),
        field("alignCenters", &UiState::align_centers).or_default(),
        field("smartDimensions", &UiState::smart_dimensions).or_default(),
        field("smartSpacing", &UiState::smart_spacing).or_default(), field("snapZone", &UiState::snap_zone).or_default(),
        field("formattingAffectsText", &UiState::formatting_affects_text).or_default(),
        field("taskBar", &UiState::task_bar).or_default(), field("taskBarPin", &UiState::task_bar_pin),
        field("about", &UiState::about).or_default(),
        field("ambrelReduceMotion", &UiState::ambrel_reduce_motion).or_default(),
        field("pendingUrls", &UiState::pending_urls).or_default());
}
BASE_JSON_DECLARE_CODEC(UiState);

// The pretty text of "ui.json" (keys in declaration order, no final line feed).
std::expected<std::string, std::string> ui_state_text(const UiState& state);

}  // namespace velmora_ui
