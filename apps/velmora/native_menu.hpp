// The native menu bar: built once from the interface's menu tree (with the
// application menu in front), the default shortcuts turned into native key
// equivalents, and every frame the activated items run through the same
// activation as the in-window menus while the items' enabled states and
// check marks are refreshed at most every 250 ms.
//
// The menu library of the platform sits behind `Backend`: it makes menus,
// items, check items and the platform's standard items, installs the bar and
// reports an activated item by calling one global handler with the item's
// id. This platform has no global menu bar, so `platform_backend` answers
// none and the window keeps its own menu bar; the logic here is complete for
// platforms that give it a backend.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/json/value.hpp"
#include "ui/menu_tables/menu_tree.hpp"

struct ImGuiContext;

namespace velmora_ui {
class VelmoraApp;
class Repainter;
}  // namespace velmora_ui

namespace velmora::native_menu {

// A native key equivalent: its modifiers and its key ("S", "=", "F6").
struct Accelerator {
    bool command = false;
    bool alt = false;
    bool shift = false;
    bool ctrl = false;
    std::string key;
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// The native accelerator syntax: tokens separated by "+", any of the
// modifiers CMD, ALT, SHIFT and CTRL, and the key last (a letter, a digit,
// one punctuation character, F1 to F24, or a named key such as "Return").
[[nodiscard]] std::optional<Accelerator> parse_accelerator(std::string_view text);

// The native accelerator of a shortcut text ("Cmd+Alt+Shift+P"); none when the
// text names none of Cmd, Ctrl and Alt (one-key shortcuts stay with the
// window's own handler) or the native syntax does not accept it.
[[nodiscard]] std::optional<Accelerator> accel(std::string_view shortcut);

// A menu, item or bar the backend made.
using NativeId = std::uint64_t;

class Backend {
public:
    virtual ~Backend() = default;
    virtual NativeId menu_bar() = 0;
    virtual NativeId submenu(std::string_view title, bool enabled) = 0;
    virtual NativeId item(std::string_view id, std::string_view title, bool enabled,
                          const std::optional<Accelerator>& accelerator) = 0;
    virtual NativeId check_item(std::string_view id, std::string_view title, bool enabled, bool checked,
                                const std::optional<Accelerator>& accelerator) = 0;
    virtual void append(NativeId parent, NativeId child) = 0;
    virtual void append_separator(NativeId parent) = 0;
    // The platform's Services submenu.
    virtual void append_services(NativeId parent) = 0;
    // The platform's Hide, Hide Others and Show All items.
    virtual void append_hide_items(NativeId parent) = 0;
    // Makes the bar the application's main menu.
    virtual void install(NativeId bar) = 0;
    virtual void set_enabled(NativeId item, bool enabled) = 0;
    virtual void set_checked(NativeId item, bool checked) = 0;
    // Replaces the one global handler of activated items; it is called with
    // the item's id outside the frame.
    virtual void set_event_handler(std::function<void(std::string id)> handler) = 0;
};

// The platform's menu library; none where the platform has no menu bar of its own.
[[nodiscard]] std::unique_ptr<Backend> platform_backend();

// A native item the refresh updates: plain, or able to show a check mark.
struct Handle {
    NativeId item = 0;
    bool check = false;
};

struct Entry {
    std::string key;
    base::json::Value params;
    Handle handle;
};

using ItemTable = std::map<std::string, Entry, std::less<>>;

// What the bar asks of the menu layer.
struct MenuModel {
    // The nine menus with their items.
    std::function<std::vector<std::pair<std::string, std::vector<velmora_ui::menus::Item>>>()> tree;
    // Whether an action has a check state, and which.
    std::function<std::optional<bool>(velmora_ui::VelmoraApp&, std::string_view key, const base::json::Value&)>
        checked;
    std::function<bool(velmora_ui::VelmoraApp&, ImGuiContext*, std::string_view key)> enabled;
    std::function<void(velmora_ui::VelmoraApp&, ImGuiContext*, std::string_view key, const base::json::Value&)>
        activate;
    // The default shortcut of an action key: the UI action table first, then the command registry.
    std::function<std::optional<std::string>(std::string_view key)> default_shortcut;
};

// The interface's own menu layer.
[[nodiscard]] MenuModel default_model();

// The refresh runs at most this often.
inline constexpr double kRefreshMs = 250;

// Fills `parent` with `items`, recursively; every action entry takes the next
// number of `counter` in its id "vm{}".
void build(velmora_ui::VelmoraApp& app, Backend& backend, const MenuModel& model, NativeId parent,
           const std::vector<velmora_ui::menus::Item>& items, ItemTable& table, std::uint64_t& counter);

class NativeMenu {
public:
    // Builds and installs the bar, sets the application's native-menu flag
    // and its native shortcut set. Once, on the UI thread, in a frame.
    static NativeMenu install(velmora_ui::VelmoraApp& app, ImGuiContext* context, std::unique_ptr<Backend> backend,
                              MenuModel model, std::shared_ptr<velmora_ui::Repainter> repainter);

    // Runs the activations waiting in the queue, then refreshes the items'
    // states when 250 ms have passed since the last refresh.
    void poll(velmora_ui::VelmoraApp& app, ImGuiContext* context);

    [[nodiscard]] const ItemTable& items() const { return table_; }
    [[nodiscard]] double last_refresh() const { return last_refresh_; }

private:
    NativeMenu(std::unique_ptr<Backend> backend, MenuModel model, base::Receiver<std::string> events)
        : backend_(std::move(backend)), model_(std::move(model)), events_(std::move(events)) {}

    std::unique_ptr<Backend> backend_;
    MenuModel model_;
    base::Receiver<std::string> events_;
    ItemTable table_;
    double last_refresh_ = 0;
};

}  // namespace velmora::native_menu
