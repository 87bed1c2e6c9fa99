// The docking surface in headless frames: what it draws, the drop it
// proposes, the actions its tabs, dividers, toggles and floating windows ask
// for, and the drag rules kept between frames.
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <map>

#include "tovel-libs/ui/access.hpp"
#include "tovel-libs/ui/docking/surface.hpp"
#include "tovel-libs/ui/tests/helpers.hpp"

namespace tovel_ui_test {
namespace {

namespace surface = tovel_ui::docking::surface;
namespace targets = tovel_ui::docking::targets;
using surface::DockOutput;
using surface::PanelLimits;
using surface::Rect;
using surface::Renderer;
using tovel_ui::access::Role;

constexpr int kRight = 2;
constexpr int kDown = 4;
constexpr int kEscape = 5;
const ImVec2 kNoPointer{-FLT_MAX, -FLT_MAX};

class StandInBodies : public surface::DockContent {
public:
    void body(ImGuiContext*, const PanelId& panel) override { ImGui::TextUnformatted(panel.c_str()); }
};

// A surface over the whole of a host window of `size` at the display's
// top-left (the display is 800 by 600), with its functions from two maps.
class Dock {
public:
    explicit Dock(ImVec2 size = {800, 600}) : size_(size) {
        area.id = "dock";
        style = surface::DockStyle::from_ui(gui_.get());
        style.accent = {200, 100, 40, 255};
    }

    Zavedu layout;
    surface::DockArea area;
    surface::DockStyle style;
    std::map<PanelId, Permissions> permissions;
    std::map<PanelId, PanelLimits> limits;

    DockOutput frame(ImVec2 mouse, bool down, std::vector<int> keys = {}, bool shift = false, int button = 0) {
        set_input(mouse, down, keys, shift);
        ImGui::GetIO().MouseDown[0] = down && button == 0;
        ImGui::GetIO().MouseDown[1] = down && button == 1;
        begin_host();
        DockOutput out = area.show_customized(gui_.get(), layout, style, title(), permits(), limit(), content_);
        end_host();
        return out;
    }

    // One frame in which `use` drives a renderer of the host's whole area.
    void with_renderer(const std::function<void(Renderer&)>& use, ImVec2 mouse = kNoPointer, bool down = false) {
        set_input(mouse, down, {}, false);
        begin_host();
        surface::FrameInput input = surface::FrameInput::of(gui_.get());
        const auto t = title();
        const auto p = permits();
        const auto l = limit();
        Renderer renderer(gui_.get(), area, layout, style, t, p, l, content_, Rect{0, 0, 800, 600}, input);
        use(renderer);
        renderer.store_interactions();
        end_host();
    }

    // Applies every action of a frame to the layout, as the application does.
    void apply(const DockOutput& out) {
        for (const Action& a : out.actions) ASSERT_TRUE(layout.apply(a)) << "a refused action";
    }

    // A drag of the pointer from `from` to `to`: hover, press, a 3-point
    // move that starts the drag, the move, the release. The last frame's output.
    DockOutput drag(ImVec2 from, ImVec2 to, std::vector<DockOutput>* frames = nullptr) {
        std::vector<DockOutput> outs;
        outs.push_back(frame(from, false));
        outs.push_back(frame(from, true));
        outs.push_back(frame({from.x + 3, from.y}, true));
        outs.push_back(frame(to, true));
        outs.push_back(frame(to, false));
        if (frames != nullptr) *frames = outs;
        return outs.back();
    }

    ImGuiContext* gui() const { return gui_.get(); }

private:
    surface::TitleFn title() const {
        return [](const PanelId& p) { return "Title " + p; };
    }
    PermissionFn permits() const {
        return [this](const PanelId& p) {
            auto found = permissions.find(p);
            return found == permissions.end() ? Permissions{} : found->second;
        };
    }
    surface::LimitsFn limit() const {
        return [this](const PanelId& p) {
            auto found = limits.find(p);
            return found == limits.end() ? PanelLimits{} : found->second;
        };
    }
    void set_input(ImVec2 mouse, bool down, const std::vector<int>& keys, bool shift) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyShift = shift;
        for (int k = 1; k <= kEscape; ++k) io.KeysDown[k] = false;
        for (int k : keys) io.KeysDown[k] = true;
    }
    void begin_host() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size_);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("host", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar();
    }
    void end_host() {
        ImGui::End();
        ImGui::EndFrame();
    }

    GuiContext gui_;
    ImVec2 size_;
    StandInBodies content_;
};

template <class A>
std::vector<A> actions_of(const DockOutput& out) {
    std::vector<A> found;
    for (const Action& a : out.actions)
        if (const auto* one = std::get_if<A>(&a)) found.push_back(*one);
    return found;
}

bool has_move_or_float(const DockOutput& out) {
    return !actions_of<action::Move>(out).empty() || !actions_of<action::Float>(out).empty();
}

ImGuiWindow* floating_area(const Dock&, const Floating& w) {
    return static_cast<ImGuiWindow*>(ImGui::FindWindowByName(surface::layer_name("dock", w).c_str()));
}

// ---------------------------------------------------------------- surface ---

TEST(DockSurface, RefusesABadLayoutStyleOrAreaAndCancelsTheDrag) {
    struct Case {
        const char* name;
        Zavedu layout;
        float header;
        ImVec2 size;
        DockError error;
    };
    const std::vector<Case> cases = {
        {"a panel twice", docked(tabs({"a", "a"})), 26, {400, 300}, DockError::DuplicatePanel},
        {"no header height", docked(tabs({"a"})), 0, {400, 300}, DockError::InvalidGeometry},
        {"an area 2,000,000 wide", docked(tabs({"a"})), 26, {2'000'000, 300}, DockError::InvalidGeometry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dock dock(c.size);
        dock.layout = c.layout;
        dock.style.header_height = c.header;
        ImGui::GetIO().MousePos = ImVec2(5, 5);
        ASSERT_TRUE(surface::begin_drag(dock.gui(), "dock", "a", {0, 0, 50, 50}));
        const DockOutput out = dock.frame({5, 5}, true);
        EXPECT_EQ(out.error, c.error);
        EXPECT_TRUE(out.actions.empty());
        EXPECT_FALSE(surface::current_drag(dock.gui(), "dock"));
        EXPECT_TRUE(tovel_ui::access::described(dock.gui()).empty()) << "nothing drawn";
    }
    EXPECT_EQ(DockError(DockError::InvalidGeometry).text(), "docking geometry is not finite and bounded");
}

TEST(DockSurface, DescribesGroupsTabsAndWindowsByTitle) {
    Dock dock;
    dock.layout = Zavedu{std::nullopt, {window({"f", "g"}, 1, {100, 100, 300, 200})}};
    dock.frame(kNoPointer, false);
    auto described = tovel_ui::access::described(dock.gui());
    const auto count = [&](Role role) {
        return std::count_if(described.begin(), described.end(), [&](const auto& d) { return d.role == role; });
    };
    EXPECT_EQ(count(Role::TabGroup), 1) << "a layout without a root draws only its floating windows";
    EXPECT_EQ(count(Role::Window), 1);
    EXPECT_NE(floating_area(dock, dock.layout.floating[0]), nullptr);

    dock.layout.root = tabs({"a", "b"});
    dock.frame(kNoPointer, false);
    described = tovel_ui::access::described(dock.gui());
    const auto find = [&](Role role, const std::string& label) {
        return std::find_if(described.begin(), described.end(),
                            [&](const auto& d) { return d.role == role && d.label == label; });
    };
    ASSERT_NE(find(Role::Tab, "Title a"), described.end());
    EXPECT_EQ(find(Role::Tab, "Title a")->selected, true);
    EXPECT_EQ(find(Role::Tab, "Title a")->enabled, true);
    EXPECT_EQ(find(Role::Tab, "Title b")->selected, false);
    EXPECT_NE(find(Role::TabGroup, "Title a"), described.end());
    EXPECT_NE(find(Role::Window, "Title g"), described.end()) << "a window is told by its active panel";
}

TEST(DockSurface, ALockedPanelHasNoHeaderAndABadActiveIndexDrawsNothing) {
    Dock dock;
    dock.permissions["lock"] = {false, false, false, false};
    dock.with_renderer([&](Renderer& r) {
        EXPECT_EQ(r.node_limits(tabs({"lock"})), (PanelLimits{40, 40, 1e6F, 1e6F}));
        EXPECT_EQ(r.node_limits(tabs({"free"})), (PanelLimits{40, 66, 1e6F, 1e6F}));
        r.group({"lock"}, 0, {0, 0, 200, 100}, false);
        ASSERT_EQ(r.targets().size(), 1U);
        EXPECT_FALSE(r.targets()[0].strip);
        EXPECT_FALSE(r.targets()[0].accepts_tabs);
        EXPECT_TRUE(r.targets()[0].zones);
        EXPECT_TRUE(r.interactions().empty()) << "no tab";

        r.group({"a", "b"}, 2, {0, 200, 200, 300}, false);
        EXPECT_EQ(r.targets().size(), 1U);
        EXPECT_TRUE(r.interactions().empty());
    });
}

TEST(DockSurface, TabMenuFloatsNearTheSourceAndMovesToGroupsThatTakeTabs) {
    const Rect display{0, 0, 800, 600};
    EXPECT_EQ(surface::menu_float_rect({100, 100, 300, 250}, display), (FloatRect{124, 124, 200, 150}));
    EXPECT_EQ(surface::menu_float_rect({700, 500, 800, 600}, display), (FloatRect{700, 500, 100, 100}))
        << "kept inside the window";
    EXPECT_EQ(surface::menu_float_rect({0, 0, 1000, 700}, display), (FloatRect{0, 0, 800, 600}));
    EXPECT_EQ(surface::menu_float_rect({0, 0, 10, 10}, {0, 0, 0, 0}), (FloatRect{24, 24, 10, 10}))
        << "an empty window leaves the moved rectangle alone";

    const Zavedu layout = docked(hsplit(tabs({"a", "b"}), tabs({"c"})), {window({"d"})});
    const PermissionFn permits = [](const PanelId& p) {
        Permissions allowed;
        allowed.accepts_tabs = p != "c";
        return allowed;
    };
    EXPECT_EQ(surface::move_candidates(layout, "a", permits), (std::vector<PanelId>{"b", "d"}));
}

TEST(DockSurface, TheTabMenuFloatsOrClosesThePanel) {
    struct Case {
        const char* name;
        int entry;  // Float panel, Move to group, Close panel
        Action expected;
    };
    const std::vector<Case> cases = {
        {"Float panel", 0, action::Float{"a", {24, 24, 198, 300}}},
        {"Close panel", 2, action::Close{"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dock dock({400, 300});
        dock.layout = docked(hsplit(tabs({"a"}), tabs({"b", "c"})));
        dock.frame({20, 13}, false);
        dock.frame({20, 13}, true, {}, false, 1);
        dock.frame({20, 13}, false);
        dock.frame({20, 13}, false);
        ImGuiContext& g = *dock.gui();
        ASSERT_EQ(g.OpenPopupStack.Size, 1);
        const ImGuiWindow* menu = g.OpenPopupStack[0].Window;
        ASSERT_NE(menu, nullptr);
        const float line = g.FontSize + g.Style.ItemSpacing.y;
        const float y = menu->Pos.y + g.Style.WindowPadding.y + line * static_cast<float>(c.entry) + 4;
        const ImVec2 at(menu->Pos.x + 20, y);
        dock.frame(at, false);
        dock.frame(at, true);
        const DockOutput out = dock.frame(at, false);
        EXPECT_EQ(out.actions, (std::vector<Action>{c.expected}));
    }
}

TEST(DockSurface, TabsThatDoNotFitAreOfferedByTheOverflowButton) {
    Dock dock({150, 300});
    dock.layout = docked(tabs({"a", "b", "c", "d", "e", "f"}, 4));
    std::vector<surface::DropTarget> recorded;
    dock.frame({-1, -1}, false);
    dock.with_renderer([&](Renderer& r) {
        std::vector<bool> path;
        r.node(*dock.layout.root, {0, 0, 150, 300}, path);
        recorded = r.targets();
    });
    ASSERT_EQ(recorded.size(), 1U);
    const auto& strip = recorded[0].tabs;
    ASSERT_EQ(strip.size(), 6U);
    std::vector<PanelId> shown;
    std::vector<PanelId> hidden;
    float right = 0;
    for (const auto& [panel, rect] : strip) {
        (surface::usable(rect) ? shown : hidden).push_back(panel);
        if (surface::usable(rect)) right = std::max(right, rect.max_x);
    }
    ASSERT_FALSE(hidden.empty());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "e"), shown.end()) << "the active tab stays";
    EXPECT_EQ(recorded[0].tabs.back().first, hidden.back()) << "hidden tabs follow the shown ones";

    const ImVec2 button(right + surface::kOverflowWidth / 2, 13);
    dock.frame(button, false);
    dock.frame(button, true);
    dock.frame(button, false);
    dock.frame(button, false);
    ImGuiContext& g = *dock.gui();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    const ImGuiWindow* menu = g.OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const ImVec2 first(menu->Pos.x + 20, menu->Pos.y + g.Style.WindowPadding.y + 4);
    dock.frame(first, false);
    dock.frame(first, true);
    const DockOutput out = dock.frame(first, false);
    EXPECT_EQ(out.actions, (std::vector<Action>{action::Activate{hidden.front()}}));
    EXPECT_EQ(out.focused, hidden.front());
}

// ---------------------------------------------------------- drag and drop ---

TEST(DockDrop, ZonesAndProposalsFollowThePointer) {
    using tovel_ui::docking::model::Zone;
    EXPECT_EQ(targets::drop_zone({0, 0, 100, 100}, 0, {50, 50}), Zone::Center);
    EXPECT_EQ(targets::drop_zone({0, 0, 100, 100}, 0, {10, 10}), Zone::Left) << "left wins the tie with top";
    EXPECT_EQ(targets::drop_zone({0, 0, 100, 100}, 0, {101, 50}), std::nullopt);
    EXPECT_EQ(targets::drop_zone({0, 0, 100, 100}, 20, {90, 5}), Zone::Center) << "in the header";

    // A 400 by 300 group of three tabs and a floating window of two.
    Dock dock({400, 300});
    dock.layout = docked(tabs({"a", "b", "c"}), {window({"f", "g"}, 0, {500, 100, 200, 150})});
    std::vector<surface::DropTarget> recorded;
    dock.frame(kNoPointer, false);
    dock.with_renderer([&](Renderer& r) {
        std::vector<bool> path;
        r.node(*dock.layout.root, {0, 0, 400, 300}, path);
        r.floating();
        recorded = r.targets();
    });
    ASSERT_EQ(recorded.size(), 2U);
    const Rect second = recorded[0].tabs.at(1).second;
    const Rect last = recorded[0].tabs.at(2).second;
    ASSERT_TRUE(surface::usable(second));

    struct Case {
        const char* name;
        PanelId panel;
        surface::Point at;
        std::optional<Placement> placement;
        std::optional<Rect> marker;
    };
    const std::vector<Case> cases = {
        {"fx 0.225", "z", {90, 150}, at_zone(Zone::Left), std::nullopt},
        {"fx 0.275", "z", {110, 150}, at_zone(Zone::Center), std::nullopt},
        {"fx 0.275, already in the group", "a", {110, 150}, std::nullopt, std::nullopt},
        {"left half of the second tab", "z", {second.min_x + 2, 10}, tab_before("b"),
         Rect{second.min_x - 1, 0, second.min_x + 1, 26}},
        {"right half of the last tab", "z", {last.max_x - 2, 10}, tab_before(),
         Rect{last.max_x - 1, 0, last.max_x + 1, 26}},
        {"a window's edge does not split it", "z", {510, 200}, at_zone(Zone::Center), std::nullopt},
        {"a window's strip takes tabs", "z", {690, 110}, tab_before(), std::nullopt},
        {"outside every target", "z", {450, 50}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto proposal = targets::resolve_drop(recorded, c.panel, c.at);
        ASSERT_EQ(proposal.has_value(), c.placement.has_value());
        if (!proposal) continue;
        EXPECT_EQ(proposal->placement, *c.placement);
        if (c.marker) {
            EXPECT_EQ(proposal->marker, c.marker);
        }
    }
    EXPECT_EQ(targets::resolve_drop(recorded, "z", {90, 150})->preview, (Rect{0, 0, 200, 300}));

    // A panel alone in its group has nowhere to go in that group.
    Dock lone({400, 300});
    lone.layout = docked(hsplit(tabs({"a"}), tabs({"b"})));
    lone.with_renderer([&](Renderer& r) {
        std::vector<bool> path;
        r.node(*lone.layout.root, {0, 0, 400, 300}, path);
        recorded = r.targets();
    });
    EXPECT_FALSE(targets::resolve_drop(recorded, "a", {50, 150}));
    EXPECT_FALSE(targets::resolve_drop(recorded, "a", {20, 10}));
    EXPECT_TRUE(targets::resolve_drop(recorded, "a", {300, 150}));
}

TEST(DockDrop, ARightToLeftStripRunsFromTheRightAndDropsMirrored) {
    Dock dock({400, 300});
    dock.style.right_to_left = true;
    dock.layout = docked(tabs({"a", "b", "c"}));
    std::vector<surface::DropTarget> recorded;
    dock.frame(kNoPointer, false);
    dock.with_renderer([&](Renderer& r) {
        std::vector<bool> path;
        r.node(*dock.layout.root, {0, 0, 400, 300}, path);
        recorded = r.targets();
    });
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_TRUE(recorded[0].right_to_left);
    const Rect first = recorded[0].tabs.at(0).second;
    const Rect second = recorded[0].tabs.at(1).second;
    const Rect last = recorded[0].tabs.at(2).second;
    EXPECT_EQ(first.max_x, 400) << "the first tab is rightmost";
    EXPECT_EQ(second.max_x, first.min_x);
    EXPECT_EQ(last.max_x, second.min_x);
    EXPECT_GT(last.min_x, 0) << "the room left over is at the left end";

    struct Case {
        const char* name;
        surface::Point at;
        Placement placement;
        Rect marker;
    };
    const Case cases[] = {
        {"right half of the second tab", {second.max_x - 2, 10}, tab_before("b"),
         Rect{second.max_x - 1, 0, second.max_x + 1, 26}},
        {"left half of the second tab", {second.min_x + 2, 10}, tab_before("c"),
         Rect{last.max_x - 1, 0, last.max_x + 1, 26}},
        {"left half of the last tab", {last.min_x + 2, 10}, tab_before(), Rect{last.min_x - 1, 0, last.min_x + 1, 26}},
        {"the empty strip left of the tabs", {10, 10}, tab_before(), Rect{last.min_x - 1, 0, last.min_x + 1, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto proposal = targets::resolve_drop(recorded, "z", c.at);
        ASSERT_TRUE(proposal.has_value());
        EXPECT_EQ(proposal->placement, c.placement);
        EXPECT_EQ(proposal->marker, c.marker);
    }
}

TEST(DockDrop, ReleasesMoveFloatOrDoNothing) {
    const auto fresh = [] {
        auto dock = std::make_unique<Dock>(ImVec2{400, 300});
        dock->layout = docked(hsplit(tabs({"a"}), tabs({"b", "c"})));
        return dock;
    };
    // The tab "a" starts at the group's left edge; the drag crosses its threshold 3 points right of the press.
    const ImVec2 on_a{20, 13};

    auto dock = fresh();
    DockOutput out = dock->drag(on_a, {300, 150});
    ASSERT_EQ(actions_of<action::Move>(out).size(), 1U);
    EXPECT_EQ(actions_of<action::Move>(out)[0], (action::Move{"a", "b", at_zone(Zone::Center)}));
    EXPECT_EQ(out.focused, "a");

    dock.reset();
    dock = fresh();
    out = dock->drag(on_a, {24, 13});
    EXPECT_FALSE(has_move_or_float(out)) << "under 2 points from where the drag began";

    dock.reset();
    dock = fresh();
    out = dock->drag(on_a, {600, 400});
    // The grab offset of the press (20, 13) kept, the source's 198 by 300, and the bottom kept in the display.
    ASSERT_EQ(actions_of<action::Float>(out).size(), 1U);
    EXPECT_EQ(actions_of<action::Float>(out)[0], (action::Float{"a", {580, 300, 198, 300}}));

    dock.reset();
    dock = fresh();
    dock->permissions["a"].floatable = false;
    EXPECT_FALSE(has_move_or_float(dock->drag(on_a, {600, 400}))) << "not floatable";

    dock.reset();
    dock = fresh();
    EXPECT_FALSE(has_move_or_float(dock->drag(on_a, {20, 150}))) << "back inside its own group";

    dock.reset();
    dock = fresh();
    dock->area.excluded = {Rect{250, 100, 350, 200}};
    EXPECT_FALSE(has_move_or_float(dock->drag(on_a, {300, 150}))) << "over an excluded rectangle";
    EXPECT_FALSE(surface::current_drag(dock->gui(), "dock"));
}

TEST(DockDrop, EscapeCancelsTheDragButShiftEscapeDoesNot) {
    Dock dock({400, 300});
    dock.layout = docked(hsplit(tabs({"a"}), tabs({"b"})));
    dock.frame({20, 13}, false);
    dock.frame({20, 13}, true);
    dock.frame({23, 13}, true);
    ASSERT_TRUE(surface::current_drag(dock.gui(), "dock"));
    EXPECT_EQ(surface::current_drag(dock.gui(), "dock")->grab, (surface::Point{20, 13})) << "where the press was";

    dock.frame({300, 150}, true, {kEscape}, true);
    EXPECT_TRUE(surface::current_drag(dock.gui(), "dock")) << "Shift+Escape keeps the drag";
    dock.frame({300, 150}, true);
    const DockOutput cancelled = dock.frame({300, 150}, true, {kEscape});
    EXPECT_TRUE(cancelled.actions.empty());
    EXPECT_FALSE(surface::current_drag(dock.gui(), "dock"));
    EXPECT_EQ(ImGui::GetActiveID(), 0U) << "the toolkit stopped dragging the tab";
    EXPECT_FALSE(has_move_or_float(dock.frame({300, 150}, false)));

    // Losing the window's focus ends a drag as well.
    dock.frame({20, 13}, true);
    dock.frame({23, 13}, true);
    ASSERT_TRUE(surface::current_drag(dock.gui(), "dock"));
    surface::set_window_focused(dock.gui(), false);
    dock.frame({300, 150}, true);
    EXPECT_FALSE(surface::current_drag(dock.gui(), "dock"));
    surface::set_window_focused(dock.gui(), true);
}

TEST(DockDrop, ThePreviewFillsTheAccentAtFifteenPercent) {
    Dock dock({400, 300});
    dock.layout = docked(hsplit(tabs({"a"}), tabs({"b", "c"})));
    std::vector<DockOutput> frames;
    const auto has_colour = [](tovel_ui::Color32 c) {
        const ImDrawList* layer = ImGui::GetForegroundDrawList();
        const ImU32 wanted = IM_COL32(c.r, c.g, c.b, c.a);
        for (const ImDrawVert& v : layer->VtxBuffer)
            if (v.col == wanted) return true;
        return false;
    };
    dock.frame({20, 13}, false);
    dock.frame({20, 13}, true);
    dock.frame({23, 13}, true);
    dock.frame({300, 150}, true);
    EXPECT_TRUE(has_colour({30, 15, 6, 38})) << "200, 100, 40, 255 at 15 %";
    EXPECT_TRUE(has_colour({200, 100, 40, 255})) << "the outline";
    dock.frame({300, 150}, false);
}

// ------------------------------------------------------- floating windows ---

TEST(DockFloating, WindowsAreKeptInsideTheDisplay) {
    Dock dock;
    dock.layout =
        Zavedu{std::nullopt, {window({"f"}, 0, {-500, 100, 300, 200}), window({"g"}, 0, {0, 300, 1000, 200})}};
    DockOutput out = dock.frame(kNoPointer, false);
    EXPECT_TRUE(out.actions.empty());
    ASSERT_NE(floating_area(dock, dock.layout.floating[0]), nullptr);
    EXPECT_EQ(floating_area(dock, dock.layout.floating[0])->Pos.x, 0);
    EXPECT_EQ(floating_area(dock, dock.layout.floating[0])->Size.x, 300);
    EXPECT_EQ(floating_area(dock, dock.layout.floating[1])->Size.x, 800);
}

TEST(DockFloating, TheResizeGripStopsAtTheLeastSizeAndTakesArrowKeys) {
    struct Case {
        const char* name;
        float min_extent;
        PanelLimits limits;
        FloatRect expected;
    };
    const std::vector<Case> cases = {
        {"40 wide and the header height and 20 high", 0, {}, {100, 100, 40, 46}},
        {"a group's least size", 40, {}, {100, 100, 40, 66}},
        {"the panel's minimum", 40, {120, 90, 1e6F, 1e6F}, {100, 100, 120, 116}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dock dock;
        dock.layout = Zavedu{std::nullopt, {window({"f"}, 0, {100, 100, 200, 150})}};
        dock.limits["f"] = c.limits;
        dock.style.min_extent = c.min_extent;
        std::vector<DockOutput> frames;
        dock.drag({294, 244}, {-200, -200}, &frames);
        const auto moved = actions_of<action::MoveFloating>(frames[3]);
        ASSERT_EQ(moved.size(), 1U);
        EXPECT_EQ(moved[0], (action::MoveFloating{"f", c.expected}));
    }

    // The drag gave the grip the keyboard: Right, then Down on the next frame.
    Dock dock;
    dock.layout = Zavedu{std::nullopt, {window({"f"}, 0, {100, 100, 200, 150})}};
    dock.frame({294, 244}, false);
    dock.frame({294, 244}, true);
    dock.apply(dock.frame({297, 244}, true));
    dock.apply(dock.frame({297, 244}, false));
    const FloatRect start = dock.layout.floating[0].rect;
    DockOutput right = dock.frame(kNoPointer, false, {kRight});
    ASSERT_EQ(actions_of<action::MoveFloating>(right).size(), 1U);
    dock.apply(right);
    DockOutput down = dock.frame(kNoPointer, false, {kDown});
    ASSERT_EQ(actions_of<action::MoveFloating>(down).size(), 1U);
    EXPECT_EQ(actions_of<action::MoveFloating>(right)[0].rect, (FloatRect{100, 100, start[2] + 8, start[3]}));
    EXPECT_EQ(actions_of<action::MoveFloating>(down)[0].rect, (FloatRect{100, 100, start[2] + 8, start[3] + 8}));
}

TEST(DockFloating, TheHeaderGripMovesTheWindowAndReportsItsDrop) {
    struct Case {
        const char* name;
        std::vector<Rect> excluded;
        bool movable;
        std::optional<std::pair<PanelId, surface::Point>> dropped;
    };
    const std::vector<Case> cases = {
        {"released in the open", {}, true, std::pair{PanelId("f"), surface::Point{400, 300}}},
        {"released over an excluded rectangle", {Rect{350, 250, 450, 350}}, true, std::nullopt},
        {"a panel that does not move", {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dock dock;
        dock.layout = Zavedu{std::nullopt, {window({"f", "g"}, 0, {100, 100, 200, 150})}};
        dock.area.excluded = c.excluded;
        dock.permissions["g"].movable = c.movable;
        dock.frame({106, 113}, false);
        dock.frame({106, 113}, true);
        DockOutput out = dock.frame({109, 113}, true);
        dock.apply(out);
        out = dock.frame({400, 300}, true);
        dock.apply(out);
        EXPECT_EQ(out.group_dragging.has_value(), c.movable && c.excluded.empty());
        out = dock.frame({400, 300}, false);
        EXPECT_EQ(out.group_dropped, c.dropped);
        const FloatRect expected = c.movable ? FloatRect{394, 287, 200, 150} : FloatRect{100, 100, 200, 150};
        EXPECT_EQ(dock.layout.floating[0].rect, expected);
        EXPECT_FALSE(surface::current_group_drag(dock.gui(), "dock"));
    }

    // Escape puts the window back where the drag began.
    Dock dock;
    dock.layout = Zavedu{std::nullopt, {window({"f"}, 0, {100, 100, 200, 150})}};
    dock.frame({106, 113}, false);
    dock.frame({106, 113}, true);
    dock.apply(dock.frame({109, 113}, true));
    dock.apply(dock.frame({400, 300}, true));
    ASSERT_NE(dock.layout.floating[0].rect[0], 100);
    const DockOutput escaped = dock.frame({400, 300}, true, {kEscape});
    ASSERT_EQ(actions_of<action::MoveFloating>(escaped).size(), 1U);
    EXPECT_EQ(actions_of<action::MoveFloating>(escaped)[0].rect, (FloatRect{100, 100, 200, 150}));
    EXPECT_FALSE(surface::current_group_drag(dock.gui(), "dock"));
}

TEST(DockFloating, AWindowDroppedOnATabStripJoinsThatGroup) {
    struct Case {
        const char* name;
        ImVec2 drop;
        std::optional<PanelId> before;
        bool docks;
    };
    // The docked group "a", "b" fills the 800 by 600 surface, its tab strip the top 26 points.
    const std::vector<Case> cases = {
        {"beyond the last tab", {780, 13}, std::nullopt, true},
        {"on the left half of the first tab", {3, 13}, PanelId("a"), true},
        {"below the strip, on the group's body", {400, 300}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dock dock;
        dock.layout = docked(tabs({"a", "b"}), {window({"f", "g"}, 1, {300, 200, 200, 150})});
        dock.frame({306, 213}, false);
        dock.frame({306, 213}, true);
        dock.apply(dock.frame({309, 213}, true));
        dock.apply(dock.frame(c.drop, true));
        const DockOutput out = dock.frame(c.drop, false);
        const auto moves = actions_of<action::Move>(out);
        if (!c.docks) {
            EXPECT_TRUE(moves.empty());
            continue;
        }
        ASSERT_EQ(moves.size(), 2U);
        EXPECT_EQ(moves[0], (action::Move{"f", "a", placement::Tab{c.before}}));
        EXPECT_EQ(moves[1], (action::Move{"g", "a", placement::Tab{c.before}}));
        dock.apply(out);
        EXPECT_TRUE(dock.layout.floating.empty());
    }
}

TEST(DockFloating, TheFocusPanelsWindowComesToTheTop) {
    Dock dock;
    dock.layout = Zavedu{std::nullopt,
                         {window({"f"}, 0, {100, 100, 200, 150}), window({"g", "h"}, 0, {150, 150, 200, 150})}};
    dock.frame(kNoPointer, false);
    const auto index = [&](const Floating& w) {
        return surface::toolkit_layer_index(dock.gui(), surface::layer_name("dock", w));
    };
    EXPECT_LT(index(dock.layout.floating[0]), index(dock.layout.floating[1]));
    dock.area.focus = "f";
    const DockOutput out = dock.frame(kNoPointer, false);
    EXPECT_EQ(out.focused, "f");
    EXPECT_GT(index(dock.layout.floating[0]), index(dock.layout.floating[1]));
    EXPECT_EQ(ImGui::GetFocusID(), surface::tab_id("dock", "f"));
}

TEST(DockFloating, WindowsDrawInLayerOrderNewOnesLast) {
    const std::vector<Floating> windows = {
        {{"swatches"}, 0, {}}, {{"new"}, 0, {}}, {{}, 0, {}}, {{"layers", "pages"}, 0, {}}};
    const std::string swatches = surface::layer_name("dock", windows[0]);
    const std::string layers = surface::layer_name("dock", windows[3]);
    const auto order = surface::drawing_order(
        windows,
        [&](std::string_view layer) -> std::optional<std::size_t> {
            if (layer == swatches) return 7;
            if (layer == layers) return 3;
            return std::nullopt;
        },
        "dock");
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 0, 1, 2}));
    EXPECT_NE(surface::layer_name("dock", windows[0]), surface::layer_name("other", windows[0]));
}

// --------------------------------------------------- split and stack nodes ---

std::vector<float> target_heights(const std::vector<surface::DropTarget>& recorded) {
    std::vector<float> out;
    for (const auto& t : recorded) out.push_back(t.rect.height());
    return out;
}

TEST(DockNodes, StacksShareTheirBodySpaceByWeight) {
    Dock dock({200, 352});
    std::vector<bool> path;
    dock.with_renderer([&](Renderer& r) {
        r.node(stack({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}), {0, 0, 200, 100}, path);
        EXPECT_EQ(target_heights(r.targets()), (std::vector<float>{20, 20, 20, 20, 20})) << "headers only";
    });
    dock.with_renderer([&](Renderer& r) {
        r.node(stack({{"a", true, {}}, {"b", true, 120.0F}}), {0, 0, 200, 352}, path);
        EXPECT_EQ(target_heights(r.targets()), (std::vector<float>{26 + 75, 26 + 225}));
    });
    dock.with_renderer([&](Renderer& r) {
        r.node(stack({{"a", false, {}}, {"b", false, {}}}), {0, 0, 200, 352}, path);
        EXPECT_EQ(target_heights(r.targets()), (std::vector<float>{26, 26}));
        const auto divider = surface::derive_id(surface::surface_hash("dock"), "stack-resize", "a");
        EXPECT_EQ(std::count(r.interactions().begin(), r.interactions().end(), divider), 0) << "no divider";
    });

    // Dragging the divider 30 points down: heights 75 to 105 at 1.875 points a weight.
    dock.layout = docked(stack({{"a", true, {}}, {"b", true, 120.0F}}));
    dock.frame({100, 100}, false);
    dock.frame({100, 100}, true);
    const DockOutput out = dock.frame({100, 130}, true);
    EXPECT_EQ(actions_of<action::ResizeStack>(out),
              (std::vector<action::ResizeStack>{{"a", 56.0F}, {"b", 104.0F}}));
    dock.frame({100, 130}, false);

    // A closed entry between two open ones: the divider is at the first body's bottom (26 + 137).
    dock.layout = docked(stack({{"a", true, {}}, {"b", false, {}}, {"c", true, {}}}));
    dock.frame({100, 161}, false);
    dock.frame({100, 161}, true);
    const auto resized = actions_of<action::ResizeStack>(dock.frame({100, 171}, true));
    ASSERT_EQ(resized.size(), 2U);
    EXPECT_EQ(resized[0].panel, "a");
    EXPECT_EQ(resized[1].panel, "c");
    dock.frame({100, 171}, false);
}

TEST(DockNodes, SplitMinimumsShrinkTogetherAndLockTheDivider) {
    Dock dock({504, 100});
    dock.limits["a"] = {300, 0, 1e6F, 1e6F};
    dock.limits["b"] = {300, 0, 1e6F, 1e6F};
    dock.layout = docked(hsplit(tabs({"a"}), tabs({"b"}), Ratio{0.3F}));
    dock.with_renderer([&](Renderer& r) {
        std::vector<bool> path;
        r.node(*dock.layout.root, {0, 0, 504, 100}, path);
        ASSERT_EQ(r.targets().size(), 2U);
        EXPECT_EQ(r.targets()[0].rect.width(), 250);
        EXPECT_EQ(r.targets()[1].rect.width(), 250);
    });
    dock.frame({252, 50}, false);
    dock.frame({252, 50}, true);
    const auto resized = actions_of<action::ResizeSplit>(dock.frame({282, 50}, true));
    ASSERT_EQ(resized.size(), 1U);
    EXPECT_EQ(resized[0].size, SplitSize(Ratio{0.5F})) << "the divider stays at 250";
    dock.frame({282, 50}, false);

    // A stack toggle closes its entry.
    Dock toggled({200, 300});
    toggled.layout = docked(stack({{"a"}, {"b"}}));
    toggled.frame({195, 13}, false);
    toggled.frame({195, 13}, true);
    const DockOutput out = toggled.frame({195, 13}, false);
    EXPECT_EQ(actions_of<action::SetStackOpen>(out), (std::vector<action::SetStackOpen>{{"a", false}}));
    EXPECT_TRUE(actions_of<action::Activate>(out).empty()) << "the toggle, not the tab beneath it";
}

// ------------------------------------------------------------- own widgets ---

TEST(DockSurface, AFrameRegistersAtMostTheWidgetCapWithoutRepeats) {
    Dock dock;
    dock.with_renderer([&](Renderer& r) {
        r.register_interaction(5);
        r.register_interaction(5);
        for (std::uint32_t id = 100; id < 40'100; ++id) r.register_interaction(id);
        ASSERT_EQ(r.interactions().size(), surface::kMostInteractions);
        EXPECT_EQ(r.interactions()[0], 5U);
        EXPECT_EQ(r.interactions().back(), 100U + surface::kMostInteractions - 2);
    });
    EXPECT_EQ(surface::owned_interactions(dock.gui(), "dock").size(), surface::kMostInteractions);
    EXPECT_TRUE(surface::owned_interactions(dock.gui(), "other").empty()) << "each surface keeps its own list";

    // Four presses of Right and one of Up: 32 wider, 8 less tall; a modified press is left alone.
    FloatRect rect{10, 20, 300, 400};
    surface::FrameInput input;
    input.presses = {{surface::Key::Right, false}, {surface::Key::Right, false}, {surface::Key::Right, false},
                     {surface::Key::Right, false}, {surface::Key::Up, false},    {surface::Key::Left, true}};
    surface::keyboard_resize(rect, input);
    EXPECT_EQ(rect, (FloatRect{10, 20, 332, 392}));
    EXPECT_EQ(input.presses, (std::vector<surface::KeyPress>{{surface::Key::Left, true}}));
}

}  // namespace
}  // namespace tovel_ui_test
