/*
 * Draws the docked and floating panels for one frame and turns what the user did to them into
 * commands. show copies the checked layout, passes it to surface::DockArea with style, blocked
 * areas and a PanelContent, and then sends the reported actions through app.run, so the stored
 * layout is changed by the command and not by the drawing. The surface calls back into
 * PanelContent for labels and bodies, and a body ends in dock::panel_body, which picks the drawing
 * function by id. icon_rail then offers the panels that are not on screen.
 */
#include "ui/panel_docking_area.hpp"

#include <imgui.h>

#include <algorithm>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "ui-kit/text.hpp"
#include "ui/app.hpp"
#include "ui/dock.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/panels/datamerge/datamerge_panel.hpp"
#include "ui/panels/glyphs/glyphs.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/panels/layers/layers.hpp"
#include "ui/panels/library/library_panels.hpp"
#include "ui/panels/notes/notes_panel.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/styles/styles.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/panels/table/table_panel.hpp"
#include "ui/panels/typography/typography.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panel_docking {
namespace {

namespace surface = tovel_ui::docking::surface;
namespace model = tovel_ui::docking::model;

tovel_ui::Color32 area_colour(kit::Color32 c) {
    // Tokens are premultiplied; the surface takes straight alpha.
    if (c.a == 0 || c.a == 255) return {c.r, c.g, c.b, c.a};
    // Divides the alpha back out: 64 at alpha 128 gives 64 * 255 / 128 = 127. The cap covers a
    // channel larger than its alpha, such as 200 at alpha 100, which would give 510 and wrap.
    // Alpha 0 has returned above, so there is no division by zero.
    const auto unmul = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v * 255 / c.a)); };
    return {unmul(c.r), unmul(c.g), unmul(c.b), c.a};
}

surface::DockStyle area_style(const VelmoraApp& app, ImGuiContext* context) {
    // Starts from the surface's own style, so fields not set below keep the values from_ui gave
    // them.
    surface::DockStyle style = surface::DockStyle::from_ui(context);
    const theme::Tokens tokens = theme::Tokens::get(context);
    style.header_height = 27;
    style.border = tovel_ui::Stroke{1, area_colour(tokens.chrome_border)};
    style.body_fill = area_colour(tokens.panel);
    style.tab_fill = area_colour(tokens.panel);
    style.header_fill = area_colour(tokens.chrome);
    style.active_text = area_colour(tokens.text_strong);
    style.inactive_text = area_colour(tokens.text_muted);
    style.accent = area_colour(tokens.accent);
    const std::string_view language = app.ui.language;
    style.float_label = i18n::tr(language, "Float Panel");
    style.close_label = i18n::tr(language, "Close Panel");
    style.move_label = i18n::tr(language, "Group with");
    style.panels_label = i18n::tr(language, "Panels");
    style.resize_label = i18n::tr(language, "Resize panels");
    style.resize_window_label = i18n::tr(language, "Resize panel window");
    style.right_to_left = language == "ar";
    return style;
}

// Where the surface must not react: the whole window while a modal dialog or
// any popup is open, the story editor while it is open.
std::vector<surface::Rect> area_blocked(const VelmoraApp& app) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Uses the viewport's work area, which leaves out space taken by the main menu bar.
    const surface::Rect whole{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkPos.x + viewport->WorkSize.x,
                              viewport->WorkPos.y + viewport->WorkSize.y};
    if (app.dialog || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return {whole};
    if (app.story_editor) return {whole};
    return {};
}

}  // namespace

// Matches the exact id only. Any other text is passed to the translation itself, so an unknown
// name still gives a title.
std::string title(const VelmoraApp& app, const std::string& panel) {
    for (const PanelRow& row : PANELS)
        if (row.id == panel) return std::string(i18n::tr(app.ui.language, row.label));
    return std::string(i18n::tr(app.ui.language, panel));
}

void PanelContent::body(ImGuiContext*, const std::string& panel) {
    constexpr float kMargin = 8;
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + kMargin, ImGui::GetCursorPosY() + kMargin));
    // Two nested ids keep widgets with equal labels in different panels apart; both are popped
    // below.
    ImGui::PushID("shared-panel-body");
    ImGui::PushID(panel.c_str());
    // The group holds the shifted left edge for all lines of the body; without it each new line
    // would start at the window's edge again, outside the margin.
    ImGui::BeginGroup();
    dock::panel_body(app_, panel);
    ImGui::EndGroup();
    ImGui::PopID();
    ImGui::PopID();
}

namespace {

// A right-to-left text (the Arabic interface's) is shaped and put in visual order by the interface's own text
// path; the toolkit's would draw its letters unjoined and left to right.
surface::WidgetText dock_text(ImGuiContext* context, std::string_view text, float font, tovel_ui::Color32 color) {
    surface::WidgetText out{std::string(text), font, color};
    // Text that needs no shaping leaves the laid size and paint unset, so the surface draws it
    // itself.
    if (!rtl::needs_rtl(text)) return out;
    const kit::Color32 shown{color.r, color.g, color.b, color.a};
    const kit::GalleyPtr laid = rtl::plain(context, text, kit::FontId{font, kit::Family::proportional()}, shown);
    // If laying out fails, the plain text is returned rather than nothing.
    if (!laid) return out;
    out.laid_width = laid->width();
    out.laid_height = laid->height();
    // Captured by value because the surface may paint after this function has returned. The size
    // set above belongs to the shaped text, which can be wider or narrower than the plain string.
    out.paint = [context, laid](ImDrawList* draw, float x, float y) { kit::paint(context, *draw, *laid, x, y); };
    return out;
}

}  // namespace

surface::WidgetText PanelContent::label(ImGuiContext* context, const std::string&, std::string_view text,
                                        float font, tovel_ui::Color32 color) {
    // The panel id is not needed: the text arrives as the finished title, so tabs and actions
    // share one path.
    return dock_text(context, text, font, color);
}

surface::WidgetText PanelContent::action_label(ImGuiContext* context, std::string_view text, float font,
                                               tovel_ui::Color32 color) {
    return dock_text(context, text, font, color);
}

bool show(VelmoraApp& app, UiRegion& region) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    // Runs before docking is tested, because it can put the older arrangement back and leave no
    // docking layout to draw.
    legacy_frame_start(app, context);
    if (!app.ui.docking) return false;
    const model::Zavedu* stored = checked_layout(app);
    if (stored == nullptr) {
        // Dropping the value keeps this message from returning each frame; the next change then
        // starts from the older keys.
        app.ui.docking.reset();
        app.ui.status = "Invalid panel layout; restored the default dock";
        return false;
    }
    // A working copy for this frame. Removing the root hides a collapsed dock while floating
    // windows are still drawn, and the stored layout keeps its tree.
    model::Zavedu layout = *stored;
    if (!app.ui.dock_expanded) layout.root.reset();
    // Takes the focus request and clears it in one step, so it acts on one frame only.
    surface::DockArea area{kSurfaceId, area_blocked(app), std::exchange(app.ui.panel_focus, std::nullopt)};
    const WindowRect& kept = app.floating_area;
    area.floating_area = surface::Rect{kept.min_x, kept.min_y, kept.max_x, kept.max_y};
    const surface::DockStyle style = area_style(app, context);
    PanelContent content(app);
    const auto titled = [&](const std::string& panel) { return title(app, panel); };
    const auto permitted = [](const std::string&) { return model::Permissions{}; };
    const auto limited = [](const std::string&) { return surface::PanelLimits{220, 80, 1'000'000, 1'000'000}; };

    surface::DockOutput out;
    // Remembered before the dock and the rail take their strips, so record_dock can be given the
    // space before and after.
    const WindowRect before = region.available;
    if (layout.root) {
        const WindowRect strip = dock::take_resizable_end(region, "shared-panel-dock",
                                                            {kDockDefaultWidth, kDockMinWidth, kDockMaxWidth},
                                                            !area.excluded.empty());
        ImGui::SetCursorScreenPos(ImVec2(strip.min_x, strip.min_y));
        // The padding counts when the child begins, so it is popped right after; panels inside
        // then get the normal padding.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::BeginChild("shared-panel-dock", ImVec2(strip.width(), strip.height()), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar();
        out = area.show_customized(context, layout, style, titled, permitted, limited, content);
        ImGui::EndChild();
    } else {
        // With no docked tree there is no strip to reserve, and only floating windows are drawn.
        out = area.show_customized(context, layout, style, titled, permitted, limited, content);
    }

    if (out.focused) app.ui.visible_panel = out.focused;
    if (out.error) app.ui.status = out.error->text();
    // Only a Move or a Float counts as a drop that landed; a resize or an activation in the same
    // frame does not.
    const bool landed = std::ranges::any_of(out.actions, [](const model::Action& action) {
        return std::holds_alternative<model::action::Move>(action) || std::holds_alternative<model::action::Float>(action);
    });
    // Has to come before the actions run: when it puts the older arrangement back, this frame's
    // actions refer to a layout that is gone and are dropped.
    if (legacy_release(app, context, landed)) return app.ui.docking.has_value();
    // Each action works on the layout the previous one stored. One that fails sets the status and
    // the rest still run, so the last failure is the one shown.
    for (const model::Action& action : out.actions) {
        auto written = base::json::to_value(action);
        if (!written) continue;
        auto ran = app.run("window.panel.zavedu", base::json::Object{{"action", std::move(*written)}});
        if (!ran) app.ui.status = ran.error();
    }
    // Drawn after the actions, so a panel closed in this frame already has its icon.
    icon_rail(app, region);
    dock::record_dock(before, region.available);
    return true;
}

std::vector<std::string_view> rail_panels(const VelmoraApp& app) {
    // The app is const here, so checked_layout cannot be used. The checked layout is taken if
    // present, else the value is read; if that fails nothing counts as held and all panels are
    // listed.
    std::optional<model::Zavedu> stored;
    if (app.ui.docking && app.ui.docking->checked)
        stored = *app.ui.docking->checked;
    else if (app.ui.docking)
        if (auto read = base::json::read<model::Zavedu>(app.ui.docking->value)) stored = std::move(*read);
    // Holds the docked tree alone, to tell docked panels from floating ones.
    model::Zavedu tree;
    if (stored) tree.root = stored->root;
    std::vector<std::string_view> shown;
    for (const PanelRow& row : PANELS) {
        const bool held = stored && stored->contains(row.id);
        const bool collapsed_dock = tree.contains(row.id) && !app.ui.dock_expanded;
        // With the dock collapsed, "pages" docked and "color" floating, "pages" is listed and
        // "color" is not, since its window is still on screen.
        if (!held || collapsed_dock) shown.push_back(row.id);
    }
    return shown;
}

void icon_rail(VelmoraApp& app, UiRegion& region) {
    const WindowRect strip = region.take_end(kIconRailWidth);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(strip.min_x, strip.min_y), ImVec2(strip.max_x, strip.max_y),
                                              kit::to_imgui(tokens.panel));
    ImGui::SetCursorScreenPos(ImVec2(strip.min_x, strip.min_y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    ImGui::BeginChild("shared-panel-icons-scroll", ImVec2(strip.width(), strip.height()), false,
                      ImGuiWindowFlags_NoScrollbar);
    // Centres the icon: a rail 40 wide with icons 28 wide would give an inset of 6.
    const float inset = (kIconRailWidth - kIconRailIcon) / 2;
    for (const std::string_view id : rail_panels(app)) {
        // Dereferenced without a check because rail_panels returns only ids taken from PANELS.
        const PanelRow& row = *std::ranges::find(PANELS, id, &PanelRow::id);
        ImGui::SetCursorPosX(inset);
        // Several panels share an icon name, so the row id is what keeps their buttons apart.
        ImGui::PushID(row.id.data(), row.id.data() + row.id.size());
        const std::string tip(i18n::tr(app.ui.language, row.label));
        if (icons::button(row.icon, kIconRailIcon, false, tip).clicked)
            (void)app.run("window.panel.activate", base::json::Object{{"panel", std::string(row.id)}});
        // Must directly follow the button, as it attaches the context menu and the drag to the
        // control just drawn.
        legacy_tab(app, strip, row.id);
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
}

}  // namespace velmora_ui::panel_docking

namespace velmora_ui::dock {

namespace {

// Each panel's own body; an id that names no panel shows a translated title.
void panel_body_drawn(VelmoraApp& app, std::string_view panel) {
    // Compares exact ids, and each catalogue panel has a branch. A new row in PANELS needs one
    // too, or it falls through to the title at the end.
    if (panel == "links") { panels::properties::links_panel(app); return; }
    if (panel == "preflight") { panels::properties::preflight_panel(app); return; }
    if (panel == "flexZavedu") { panels::properties::flex_panel(app); return; }
    if (panel == "pathfinder") { panels::properties::pathfinder_panel(app); return; }
    if (panel == "textWrap") { panels::properties::wrap_panel(app); return; }
    if (panel == "align") { panels::properties::align_panel(app); return; }
    if (panel == "info") { panels::properties::info_panel(app); return; }
    if (panel == "attributes") { panels::properties::attributes_panel(app); return; }
    if (panel == "conditions") { panels::conditions::show(app); return; }
    if (panel == "trackChanges") { panels::interactive::track_changes(app); return; }
    if (panel == "liquid") { panels::interactive::liquid(app); return; }
    if (panel == "transitions") { panels::interactive::transitions(app); return; }
    if (panel == "paragraph") { panels::properties::paragraph_panel(app); return; }
    if (panel == "character") { panels::properties::character_panel(app); return; }
    if (panel == "effects") { panels::properties::effects_panel(app); return; }
    if (panel == "stroke") { panels::properties::stroke_panel(app); return; }
    if (panel == "table") { panels::table::show(app); return; }
    if (panel == "buttons") { panels::interactive::buttons(app); return; }
    if (panel == "tags") { panels::interactive::tags(app); return; }
    if (panel == "states") { panels::interactive::states(app); return; }
    if (panel == "hyperlinks") { panels::interactive::hyperlinks(app); return; }
    if (panel == "bookmarks") { panels::interactive::bookmarks(app); return; }
    if (panel == "media") { panels::interactive::media(app); return; }
    if (panel == "articles") { panels::interactive::articles(app); return; }
    if (panel == "notes") { panels::notes::show(app); return; }
    if (panel == "book") { panels::library::book(app); return; }
    if (panel == "library") { panels::library::show(app); return; }
    if (panel == "scripts") { panels::library::scripts(app); return; }
    if (panel == "dataMerge") { panels::datamerge::show(app); return; }
    if (panel == "pages") { panels::pages::show(app); return; }
    if (panel == "layers") { panels::layers::show(app); return; }
    if (panel == "properties") { panels::properties::show(app); return; }
    // One list serves both kinds of styles; the flag is true for paragraph styles.
    if (panel == "paragraphStyles") { panels::styles::list(app, true); return; }
    if (panel == "characterStyles") { panels::styles::list(app, false); return; }
    if (panel == "typography") { panels::typography::show(app); return; }
    if (panel == "glyphs") { panels::glyphs::show(app); return; }
    if (panel == "swatches") { panels::swatches::show(app); return; }
    if (panel == "gradient") { panels::swatches::gradient_panel(app); return; }
    if (panel == "color") { panels::swatches::color_panel(app); return; }
    const auto found = std::ranges::find(panel_docking::PANELS, panel, &panel_docking::PanelRow::id);
    // A catalogue panel without a branch shows its own title; an id outside the catalogue shows
    // the title of "info".
    const std::string_view shown = found != panel_docking::PANELS.end() ? found->id : std::string_view("info");
    ImGui::TextUnformatted(panel_docking::title(app, std::string(shown)).c_str());
}

}  // namespace

// Every host draws a panel through here: its controls are the panel's stops, in the order drawn.
void panel_body(VelmoraApp& app, std::string_view panel) {
    // The drawing sits in a function of its own so that its many early returns still reach end,
    // which has to pair with this begin.
    widgets::panel_focus::begin(panel);
    panel_body_drawn(app, panel);
    widgets::panel_focus::end();
}

}  // namespace velmora_ui::dock
