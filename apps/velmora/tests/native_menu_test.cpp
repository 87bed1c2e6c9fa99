// The native menu bar over a recording backend: item ids, key equivalents,
// the natively served shortcuts, activation and the timed state refresh.
#include <gtest/gtest.h>

#include "apps/velmora/native_menu.hpp"
#include "apps/velmora/tests/helpers.hpp"
#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"

namespace {

namespace nm = velmora::native_menu;
using base::json::Object;
using base::json::Value;
using velmora_ui::menus::Item;

// Remembers every menu and item it made; the handler is kept to play the platform's part.
class RecordingBackend final : public nm::Backend {
public:
    // The field order matters: item() and check_item() fill a Node by position, so a field added
    // or moved here shifts their values.
    struct Node {
        std::string id;
        std::string title;
        bool enabled = true;
        bool checked = false;
        // Tells an entry made by check_item() from a plain one. It stays as made, while checked
        // follows set_checked().
        bool check = false;
        std::optional<nm::Accelerator> accelerator;
        std::vector<nm::NativeId> children;  // 0 stands for a separator, 1 for a standard item
    };
    std::map<nm::NativeId, Node> nodes;
    // Empty until install() is called, so a test can tell a bar that was built from one that was
    // put in place.
    std::optional<nm::NativeId> installed;
    std::function<void(std::string)> handler;

    nm::NativeId menu_bar() override { return add({}); }
    nm::NativeId submenu(std::string_view title, bool enabled) override {
        return add({.title = std::string(title), .enabled = enabled});
    }
    nm::NativeId item(std::string_view id, std::string_view title, bool enabled,
                      const std::optional<nm::Accelerator>& accelerator) override {
        return add({std::string(id), std::string(title), enabled, false, false, accelerator, {}});
    }
    nm::NativeId check_item(std::string_view id, std::string_view title, bool enabled, bool checked,
                            const std::optional<nm::Accelerator>& accelerator) override {
        return add({std::string(id), std::string(title), enabled, checked, true, accelerator, {}});
    }
    void append(nm::NativeId parent, nm::NativeId child) override { nodes[parent].children.push_back(child); }
    void append_separator(nm::NativeId parent) override { nodes[parent].children.push_back(0); }
    void append_services(nm::NativeId parent) override { nodes[parent].children.push_back(1); }
    void append_hide_items(nm::NativeId parent) override { nodes[parent].children.push_back(1); }
    void install(nm::NativeId bar) override { installed = bar; }
    void set_enabled(nm::NativeId item, bool enabled) override { nodes[item].enabled = enabled; }
    void set_checked(nm::NativeId item, bool checked) override { nodes[item].checked = checked; }
    void set_event_handler(std::function<void(std::string)> h) override { handler = std::move(h); }

    // The node of an item id.
    const Node* by_id(std::string_view id) const {
        // Bars and submenus have an empty id and are passed over by a search for a real one. The
        // pointer stays good while entries are added, since a std::map doesn't move its nodes.
        for (const auto& [native, node] : nodes)
            if (node.id == id) return &node;
        // Tests dereference the result directly, so they ask only for ids they expect to exist.
        return nullptr;
    }

private:
    nm::NativeId add(Node node) {
        const nm::NativeId id = next_++;
        nodes.emplace(id, std::move(node));
        return id;
    }
    // Starts above 1 so that no real node is mistaken for the 0 and 1 that stand for separators
    // and standard items in children.
    nm::NativeId next_ = 10;
};

// Makes a command entry. Left out, params is a default Value and shortcut is empty, which is how
// most tests here get an entry without a key equivalent.
Item action(std::string label, std::string key, Value params = Value(), std::optional<std::string> shortcut = {}) {
    return Item{Item::Command{std::move(label), std::move(key), std::move(params), std::move(shortcut)}};
}

struct NativeMenuTest : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(shell_test::stand_in_registry()), velmora_ui::Services{}};
    double now_ms = 5000;
    // Not owned: the NativeMenu returned by install() holds the backend, so this pointer is good
    // only while that menu lives. Each test therefore keeps the menu in a local, even where it is
    // hardly used.
    RecordingBackend* backend = nullptr;

    void SetUp() override {
        // Reads now_ms at each call, so a test moves time by assigning to it and never has to
        // sleep.
        app.clock = [this] { return now_ms; };
    }

    nm::NativeMenu install(nm::MenuModel model) {
        // The raw pointer has to be taken before the move, which leaves owned empty.
        auto owned = std::make_unique<RecordingBackend>();
        backend = owned.get();
        return nm::NativeMenu::install(app, nullptr, std::move(owned), std::move(model), nullptr);
    }
};

TEST(NativeAccelerator, OnlyShortcutsWithCmdCtrlOrAlt) {
    struct Case {
        std::string_view shortcut;
        std::optional<nm::Accelerator> want;
    };
    // The four flags are Cmd, Alt, Shift and Ctrl, in that order: "Ctrl+Tab" sets the fourth
    // alone, "Alt+Shift+F11" the second and third. Shift by itself isn't enough, even with a
    // function key, and F0 and F25 lie just outside the accepted numbers.
    const Case cases[] = {
        {"V", std::nullopt},
        {"Tab", std::nullopt},
        {"Shift+Tab", std::nullopt},
        {"Shift+X", std::nullopt},
        {"Shift+F9", std::nullopt},
        {"Alt+Shift+F11", nm::Accelerator{false, true, true, false, "F11"}},
        {"Cmd+Alt+Shift+P", nm::Accelerator{true, true, true, false, "P"}},
        {"Cmd+Q", nm::Accelerator{true, false, false, false, "Q"}},
        {"Cmd+=", nm::Accelerator{true, false, false, false, "="}},
        {"Cmd+Alt+'", nm::Accelerator{true, true, false, false, "'"}},
        {"Ctrl+Tab", nm::Accelerator{false, false, false, true, "Tab"}},
        {"Cmd+Return", nm::Accelerator{true, false, false, false, "Return"}},
        // what the native syntax does not accept
        {"Cmd+Foo", std::nullopt},
        {"Cmd+", std::nullopt},
        {"Cmd+F0", std::nullopt},
        {"Cmd+F25", std::nullopt},
        {"Hyper+Cmd+A", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(nm::accel(c.shortcut), c.want) << c.shortcut;
}

// Only commands take a number, and the count runs on through submenus and into the next menu: New
// is vm1, the separator and Recent take none, A and B are vm2 and vm3, Close is vm4 and Undo in
// the second menu is vm5. The application menu's entries have names in place of numbers.
TEST_F(NativeMenuTest, ApplicationMenuAndIdsCountThroughSubmenusAndMenus) {
    nm::MenuModel model = nm::default_model();
    model.tree = [] {
        std::vector<std::pair<std::string, std::vector<Item>>> menus;
        menus.push_back({"File", {action("New", "file.new"), Item{Item::Separator{}},
                                  Item{Item::Submenu{"Recent", {action("A", "x.a"), action("B", "x.b")}}},
                                  action("Close", "file.close")}});
        menus.push_back({"Edit", {action("Undo", "edit.undo")}});
        return menus;
    };
    const nm::NativeMenu menu = install(std::move(model));
    ASSERT_TRUE(backend->installed);
    const auto& bar = backend->nodes.at(*backend->installed);
    // The application menu, which isn't part of the model's tree, then File and Edit.
    ASSERT_EQ(bar.children.size(), 3U);
    const auto& app_menu = backend->nodes.at(bar.children[0]);
    EXPECT_EQ(app_menu.title, "Ambrel Zavedu");
    EXPECT_EQ(app_menu.children.size(), 8U);  // 3 items, 3 separators, services, hide items
    EXPECT_EQ(backend->nodes.at(app_menu.children[0]).title, "About Ambrel Zavedu");
    EXPECT_EQ(backend->nodes.at(app_menu.children[1]).title, "Ambrel Community\u2026");
    EXPECT_EQ(backend->by_id("vm-quit")->accelerator, (nm::Accelerator{true, false, false, false, "Q"}));

    const std::pair<std::string_view, std::string_view> ids[] = {
        {"vm-about", "help.about"}, {"vm-discord", "help.discord"}, {"vm-quit", "app.quit"}, {"vm1", "file.new"},
        {"vm2", "x.a"},             {"vm3", "x.b"},                 {"vm4", "file.close"},  {"vm5", "edit.undo"}};
    // Equal sizes, together with a hit for each id below, mean that no other id was registered.
    EXPECT_EQ(menu.items().size(), std::size(ids));
    for (const auto& [id, key] : ids) {
        const auto found = menu.items().find(id);
        // Must stop the test here, as the next line dereferences found.
        ASSERT_NE(found, menu.items().end()) << id;
        EXPECT_EQ(found->second.key, key);
    }
    EXPECT_TRUE(app.native_menu);
}

TEST_F(NativeMenuTest, TheRealMenusStartWithFile) {
    const nm::NativeMenu menu = install(nm::default_model());
    const auto& bar = backend->nodes.at(*backend->installed);
    // An ASSERT because titles has ten entries and the loop below is bounded by the bar's
    // children: a longer bar would read past its end.
    ASSERT_EQ(bar.children.size(), 10U);
    const char* titles[] = {"Ambrel Zavedu", "File", "Edit", "Zavedu", "Type", "Object", "Table", "View", "Window", "Help"};
    for (std::size_t i = 0; i < bar.children.size(); ++i) EXPECT_EQ(backend->nodes.at(bar.children[i]).title, titles[i]);
    const auto tree = velmora_ui::menus::menu_tree();
    const Item* first = nullptr;
    // Looks at the top level of the first menu only. That matches vm1 as long as a command comes
    // before any submenu there, since the numbering goes into submenus and this search doesn't.
    for (const Item& item : tree.front().second) {
        if (item.command() != nullptr) {
            first = &item;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(menu.items().at("vm1").key, first->command()->key);
    // Served natively: "Cmd" shortcuts of entries without parameters; one-key shortcuts stay in the window.
    EXPECT_TRUE(app.native_shortcut_keys.contains("app.quit"));
    EXPECT_TRUE(app.native_shortcut_keys.contains("app.save"));
}

TEST_F(NativeMenuTest, ArabicTitlesKeepTheOrder) {
    // Set before install(), which is when the titles compared below are made.
    app.ui.language = "ar";
    const nm::NativeMenu menu = install(nm::default_model());
    const auto& bar = backend->nodes.at(*backend->installed);
    EXPECT_EQ(backend->nodes.at(bar.children[0]).title, "Ambrel Zavedu");
    EXPECT_EQ(backend->nodes.at(bar.children[1]).title, velmora_ui::i18n::tr("ar", "File"));
    // Without this, a missing translation that came back as "File" would satisfy the line above
    // too.
    EXPECT_NE(backend->nodes.at(bar.children[1]).title, "File");
}

TEST_F(NativeMenuTest, EntriesWithParametersGetNoKeyEquivalent) {
    nm::MenuModel model = nm::default_model();
    model.tree = [] {
        std::vector<std::pair<std::string, std::vector<Item>>> menus;
        menus.push_back({"Type", {action("6 pt", "type.size", Value(Object{{"size", 6.0}}), "Cmd+Shift+P"),
                                  action("Bigger", "type.bigger", Value(), "Cmd+Shift+B"),
                                  action("Tool", "tool.pick", Value(), "V")}});
        return menus;
    };
    // Gives the same shortcuts as the entries themselves, so vm1 can't go without an accelerator
    // merely for want of a shortcut: its parameters are what sets it apart from vm2. vm3 has no
    // parameters but a bare "V", which accel() refuses.
    model.default_shortcut = [](std::string_view key) -> std::optional<std::string> {
        if (key == "type.size") return "Cmd+Shift+P";
        if (key == "type.bigger") return "Cmd+Shift+B";
        if (key == "tool.pick") return "V";
        return std::nullopt;
    };
    const nm::NativeMenu menu = install(std::move(model));
    EXPECT_FALSE(backend->by_id("vm1")->accelerator);
    EXPECT_TRUE(backend->by_id("vm2")->accelerator);
    EXPECT_FALSE(backend->by_id("vm3")->accelerator);
    // The set agrees with the accelerators: a key is listed as natively served only if its entry
    // got one.
    EXPECT_FALSE(app.native_shortcut_keys.contains("type.size"));
    EXPECT_TRUE(app.native_shortcut_keys.contains("type.bigger"));
    EXPECT_FALSE(app.native_shortcut_keys.contains("tool.pick"));
}

TEST_F(NativeMenuTest, ActivationRunsTheActionAndDropsUnknownIds) {
    nm::MenuModel model = nm::default_model();
    std::vector<std::string> ran;
    model.tree = [] {
        return std::vector<std::pair<std::string, std::vector<Item>>>{{"Help", {action("Guide", "help.guide")}}};
    };
    // Copied before the member is replaced, so the wrapper can record the key and still run the
    // default activation.
    auto common = model.activate;
    // Captures ran and common by reference; both are declared before menu and so outlive it.
    model.activate = [&](velmora_ui::VelmoraApp& a, ImGuiContext* c, std::string_view key, const Value& params) {
        ran.emplace_back(key);
        common(a, c, key, params);
    };
    nm::NativeMenu menu = install(std::move(model));
    // Plays the platform's clicks, with an unknown id between two known ones. The handler only
    // takes note of them; poll() runs the known ones in the order they came.
    backend->handler("vm-about");
    backend->handler("vm404");
    backend->handler("vm1");
    EXPECT_TRUE(ran.empty());  // nothing runs outside the frame
    menu.poll(app, nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"help.about", "help.guide"}));
    EXPECT_TRUE(app.ui.about);  // through the common activation
}

TEST_F(NativeMenuTest, StatesFollowAtTheNextRefresh) {
    bool checked = false;
    bool enabled = true;
    nm::MenuModel model = nm::default_model();
    model.tree = [] {
        return std::vector<std::pair<std::string, std::vector<Item>>>{
            {"View", {action("Rulers", "view.rulers"), action("Fit", "view.fitPage")}}};
    };
    // Any value, even false, makes a check item, while nullopt makes a plain one. Hence vm1 is a
    // check item from the start although it is unchecked.
    model.checked = [&](velmora_ui::VelmoraApp&, std::string_view key, const Value&) -> std::optional<bool> {
        if (key == "view.rulers") return checked;
        return std::nullopt;
    };
    model.enabled = [&](velmora_ui::VelmoraApp&, ImGuiContext*, std::string_view key) {
        return key != "view.fitPage" || enabled;
    };
    nm::NativeMenu menu = install(std::move(model));
    EXPECT_TRUE(backend->by_id("vm1")->check);
    EXPECT_FALSE(backend->by_id("vm2")->check);
    // Building the menu doesn't count as a refresh, which leaves the first poll due at once.
    EXPECT_EQ(menu.last_refresh(), 0);

    menu.poll(app, nullptr);  // the first poll refreshes
    EXPECT_EQ(menu.last_refresh(), 5000);
    EXPECT_FALSE(backend->by_id("vm1")->checked);

    checked = true;
    enabled = false;
    // 249 ms after the refresh at 5000: too early, so both nodes keep their old state. At 5250 the
    // full 250 ms have passed and the new state is taken over.
    now_ms = 5249;
    menu.poll(app, nullptr);
    EXPECT_FALSE(backend->by_id("vm1")->checked);
    EXPECT_TRUE(backend->by_id("vm2")->enabled);
    now_ms = 5250;
    menu.poll(app, nullptr);
    EXPECT_TRUE(backend->by_id("vm1")->checked);
    EXPECT_FALSE(backend->by_id("vm2")->enabled);
}

// Holds only for builds without a native menu bar; one whose platform_backend() returns a backend
// would fail here.
TEST(NativeMenuPlatform, NoBarHere) { EXPECT_EQ(nm::platform_backend(), nullptr); }

}  // namespace
