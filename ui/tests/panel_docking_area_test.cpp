// The docking area in application frames: the dock and the icon rail beside
// it, a tab drag that changes the stored layout, the rail's panels and a
// stored layout that is not the application's.
#include <imgui.h>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/chrome.hpp"
#include "ui/dock.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panel_docking_area.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using tovel_ui::docking::model::Zavedu;
namespace docking = velmora_ui::panel_docking;

// The toolkit context is declared before the application fixture, so it is constructed first and
// destroyed last.
struct DockedApp {
    kit_test::GuiContext gui;
    ui_test::Fixture f;

    // Mouse input is written before begin_frame because the toolkit compares it with the previous
    // frame there: a press or release is seen only as a change between two calls, so a click takes
    // at least two of them.
    void frame(ImVec2 mouse, bool down) {
        ImGui::GetIO().MousePos = mouse;
        ImGui::GetIO().MouseDown[0] = down;
        gui.begin_frame();
        f.app.logic(f.frame);
        f.app.ui_frame(f.frame);
        gui.end_frame();
    }
    // The pointer rests outside the window with the button up. Two frames are needed on a fresh
    // application, since the first one only sets up fonts and theme, and canvas_rect is read after
    // the second.
    void settle() {
        frame({-1, -1}, false);
        frame({-1, -1}, false);
    }
    // Writes the layout straight into the state without checking its panels, which is how a test
    // can plant a bad one; it is judged when a frame is next drawn.
    void store(std::string_view layout) { f.app.ui.docking = velmora_ui::DockingLayout{ui_test::json(layout)}; }
};

TEST(DockingArea, ArabicTabTitlesAreTranslatedAndShaped) {
    DockedApp d;
    velmora_ui::kit::set_font_definitions(d.gui.get(), kit_test::test_definitions(kit_test::arabic_face_bytes()));
    d.f.app.ui.language = "ar";
    for (const docking::PanelRow& row : docking::PANELS)
        EXPECT_NE(docking::title(d.f.app, std::string(row.id)), row.label) << row.id;

    // The labels are made inside an open frame, which has to be ended before settle() starts
    // frames of its own.
    d.gui.begin_frame();
    docking::PanelContent content(d.f.app);
    const std::string arabic = docking::title(d.f.app, "properties");
    const auto shaped = content.label(d.gui.get(), "properties", arabic, 12, {230, 230, 230, 255});
    EXPECT_EQ(shaped.text, arabic);
    EXPECT_TRUE(shaped.paint) << "drawn by the interface's right-to-left text path";
    EXPECT_GT(shaped.laid_width, 0.0F);
    EXPECT_GT(shaped.laid_height, 0.0F);
    // A left-to-right title keeps the toolkit's path.
    const auto plain = content.label(d.gui.get(), "properties", "Properties", 12, {230, 230, 230, 255});
    // The interface language is still Arabic here, so the path is chosen by the text passed in and
    // not by the language.
    EXPECT_FALSE(plain.paint);
    // The tab menus' entries too, in Arabic.
    for (const char* entry : {"Float Panel", "Close Panel", "Group with"}) {
        const std::string shown(velmora_ui::i18n::tr("ar", entry));
        EXPECT_NE(shown, entry);
        EXPECT_TRUE(content.action_label(d.gui.get(), shown, 12, {230, 230, 230, 255}).paint) << entry;
    }
    d.gui.end_frame();
    // The dock draws its tabs with them.
    d.settle();
}

constexpr std::string_view kPagesOverLayers =
    R"({"root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5},
        "first": {"Tabs": {"panels": ["pages"], "active": 0}},
        "second": {"Tabs": {"panels": ["layers"], "active": 0}}}}, "floating": []})";

TEST(DockingArea, DrawsTheStoredLayoutAndKeepsWhatADragChanged) {
    DockedApp d;
    d.store(kPagesOverLayers);
    d.settle();
    ASSERT_TRUE(d.f.app.canvas_rect);
    const velmora_ui::WindowRect central = *d.f.app.canvas_rect;
    EXPECT_EQ(central.max_x, 800 - docking::kDockDefaultWidth - docking::kIconRailWidth) << "dock, then the rail";

    // The dock spans the central area's height; pages sits in the top half, layers in the bottom one.
    const float left = 800 - docking::kDockDefaultWidth;
    // The two groups share the height less a 4-pixel gap. With a height of 600 each gets 298, the
    // lower one starts 302 below the top, and its middle is at 302 + 149 = 451.
    const float half = (central.height() - 4) / 2;
    const ImVec2 on_pages(left + 20, central.min_y + 13);
    const ImVec2 layers_left_tenth(left + 31, central.min_y + half + 4 + half / 2);
    // Hover, press, a 3-pixel move and then the jump to the target, each in its own frame. The
    // button is still down for one frame at the target, so the release happens where the drag
    // already is.
    d.frame(on_pages, false);
    d.frame(on_pages, true);
    d.frame({on_pages.x + 3, on_pages.y}, true);
    d.frame(layers_left_tenth, true);
    d.frame(layers_left_tenth, false);

    const auto stored = base::json::read<Zavedu>(d.f.app.ui.docking->value);
    ASSERT_TRUE(stored);
    // Taking pages out leaves layers alone, and dropping it at the left edge of layers splits that
    // group sideways: the root's axis turns from Vertical to Horizontal, with pages as the first
    // child.
    const auto* split = std::get_if<tovel_ui::docking::model::node::Split>(&*stored->root);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->axis, tovel_ui::docking::model::SplitAxis::Horizontal);
    EXPECT_EQ(*split->first, (tovel_ui::docking::model::Node(tovel_ui::docking::model::node::Tabs{{"pages"}, 0})));
    EXPECT_EQ(docking::title(d.f.app, "pages"), "Pages");
}

TEST(DockingArea, TheRailOffersClosedPanelsAndTheCollapsedDock) {
    DockedApp d;
    d.store(R"({"root": {"Tabs": {"panels": ["properties", "layers"], "active": 0}},
               "floating": [{"panels": ["stroke"], "active": 0, "rect": [300, 100, 240, 200]}]})");
    d.f.app.ui.dock_expanded = false;
    // Only the floating stroke is missing from the rail: properties and layers are docked, but a
    // collapsed dock does not show them, so they are offered too. The answer comes from the state,
    // before a frame is drawn.
    const auto rail = docking::rail_panels(d.f.app);
    EXPECT_EQ(rail.size(), docking::PANELS.size() - 1);
    EXPECT_EQ(std::ranges::count(rail, "stroke"), 0);
    EXPECT_EQ(rail.front(), "properties");
    d.settle();
    EXPECT_EQ(d.f.app.canvas_rect->max_x, 800 - docking::kIconRailWidth) << "no dock column while collapsed";

    d.f.app.ui.dock_expanded = true;
    const auto expanded = docking::rail_panels(d.f.app);
    // With the dock open its two panels leave the rail as well, which makes three with stroke, and
    // pages moves to the front.
    EXPECT_EQ(expanded.size(), docking::PANELS.size() - 3);
    EXPECT_EQ(expanded.front(), "pages");

    // The second icon of the collapsed dock's rail (pages, closed) opens its panel and the dock.
    d.f.app.ui.dock_expanded = false;
    d.settle();
    // Horizontally the middle of the rail; vertically 14 + 30 = 44 pixels below the canvas top,
    // one 30-pixel step past the first icon.
    const ImVec2 first_icon(800 - docking::kIconRailWidth / 2, d.f.app.canvas_rect->min_y + 14 + 30);
    d.frame(first_icon, false);
    d.frame(first_icon, true);
    d.frame(first_icon, false);
    const auto stored = base::json::read<Zavedu>(d.f.app.ui.docking->value);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains("pages"));
    EXPECT_TRUE(d.f.app.ui.dock_expanded);
}

TEST(DockingArea, ALayoutThatIsNotTheApplicationsIsDropped) {
    // The first layout names a panel outside the catalogue, the second repeats an id within one
    // group. Each gets a fresh application, so the status text cannot come from the other case.
    for (std::string_view stored : {std::string_view(R"({"root": {"Tabs": {"panels": ["pages", "Info"], "active": 0}},
                                                        "floating": []})"),
                                    std::string_view(R"({"root": {"Tabs": {"panels": ["a", "a"], "active": 0}},
                                                        "floating": []})")}) {
        DockedApp d;
        d.store(stored);
        d.settle();
        EXPECT_FALSE(d.f.app.ui.docking);
        EXPECT_EQ(d.f.app.ui.status, "Invalid panel layout; restored the default dock");
        ASSERT_TRUE(d.f.app.canvas_rect);
        // The fallback dock takes dock::kDockWidth alone; no icon rail width is subtracted.
        EXPECT_EQ(d.f.app.canvas_rect->max_x, 800 - velmora_ui::dock::kDockWidth);
    }
}

}  // namespace

TEST(DockingArea, TheDockIsResizedByItsLeftEdgeWithinItsBounds) {
    DockedApp d;
    d.store(kPagesOverLayers);
    d.settle();
    const float y = d.f.app.canvas_rect->min_y + 300;
    constexpr velmora_ui::dock::SideLimits kLimits{docking::kDockDefaultWidth, docking::kDockMinWidth,
                                                   docking::kDockMaxWidth};
    // Each drag starts on the dock's left edge where it is now; the width it leaves. The last asks for more than
    // the window has room for: the width is kept at its bound, and the dock is given what there is.
    const struct {
        float to_x;
        // The width asked for is 800 less the pointer's x: 390 gives 410 and 150 gives 650, while
        // 790 asks for 10 and is held at the minimum, and 0 asks for 800 and is held at the
        // maximum.
        float width;
    } drags[] = {{800 - 410, 410}, {790, docking::kDockMinWidth}, {150, 650}, {0, docking::kDockMaxWidth}};
    float width = docking::kDockDefaultWidth;
    for (const auto& drag : drags) {
        // One pixel inside the dock's current left edge. After the drag to 150 the width is 650,
        // so the next one starts at x = 151; this is why width is carried from one drag to the
        // next.
        const ImVec2 from(800 - width + 1, y);
        d.frame(from, false);
        d.frame(from, true);
        d.frame({(from.x + drag.to_x) / 2, y}, true);
        d.frame({drag.to_x, y}, true);
        d.frame({drag.to_x, y}, false);
        d.settle();
        EXPECT_EQ(velmora_ui::dock::side_width("shared-panel-dock", kLimits), drag.width) << drag.to_x;
        // At 0 the dock is drawn narrower than its kept width, so the canvas edge cannot be worked
        // out from that width.
        if (drag.to_x > 0) {
            EXPECT_EQ(d.f.app.canvas_rect->max_x, 800 - drag.width - docking::kIconRailWidth) << drag.to_x;
        }
        width = drag.width;
    }
    // Both sides are parsed first, so the trees are compared and not the spelling of the JSON.
    EXPECT_EQ(base::json::read<Zavedu>(d.f.app.ui.docking->value)->root,
              base::json::read<Zavedu>(ui_test::json(kPagesOverLayers))->root)
        << "a resize leaves the layout as it was";
}
