/*
 * Mirrors the in-window menu tree into a native menu bar and routes native activations back into
 * the shared menu actions. Installing builds the bar through the backend and fills a table from
 * item id to action key, parameters and native handle, while the backend's handler only pushes ids
 * into a channel. Polling drains that channel, looks each id up in the table and runs the model's
 * activation, then refreshes enabled and check states from the same table. One shortcut conversion
 * serves both the items' key equivalents and the set of keys the window is told are served
 * natively, which keeps the two in step.
 */
#include "apps/velmora/native_menu.hpp"

#include <array>
#include <cctype>

#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/menus.hpp"

namespace velmora::native_menu {
namespace {

using base::json::Value;

constexpr std::string_view kNativeProductName = "Ambrel Zavedu";

constexpr std::array<std::string_view, 22> kNativeNamedKeys = {
    "Return", "Enter",     "Tab",    "Space",   "Escape", "Backspace", "Delete", "Home",
    "End",    "PageUp",    "PageDown", "Up",    "Down",   "Left",      "Right",  "ArrowUp",
    "ArrowDown", "ArrowLeft", "ArrowRight", "Insert", "Minus", "Equal"};

constexpr std::string_view kNativePunctuation = "`-=[]\\;',./";

// Matching is case-sensitive for named keys. "+" is not an accepted key, since the parser splits
// on it.
bool native_key_token(std::string_view token) {
    if (token.size() == 1) {
        // std::isalnum is undefined for negative values, so a plain char above 127 must be widened
        // as unsigned.
        const auto c = static_cast<unsigned char>(token[0]);
        return std::isalnum(c) != 0 || kNativePunctuation.find(token[0]) != std::string_view::npos;
    }
    // The length limit leaves at most two digits, so the number cannot overflow. "F12" goes 1,
    // then 12 and passes; "F05" fails on its leading zero and "F25" on the range. A lone "F" was
    // already taken as a letter above.
    if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F') {
        int number = 0;
        for (char c : token.substr(1)) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        return token[1] != '0' && number >= 1 && number <= 24;
    }
    for (std::string_view name : kNativeNamedKeys)
        if (token == name) return true;
    return false;
}

// The search resumes after the inserted text, so a replacement is not scanned again. `from` must
// not be empty: it would match at every position and the text would keep growing.
std::string native_replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A UI row without a shortcut does not end the search; the command registry is still asked.
std::optional<std::string> native_default_shortcut(std::string_view key) {
    if (const velmora_ui::menus::UiAction* row = velmora_ui::menus::find_ui_action(key); row != nullptr && row->shortcut)
        return std::string(*row->shortcut);
    if (const auto* spec = velmora_engine::cmd::find_command(key); spec != nullptr && spec->shortcut)
        return std::string(*spec->shortcut);
    return std::nullopt;
}

std::string_view native_tr(const velmora_ui::VelmoraApp& app, std::string_view text) {
    return velmora_ui::i18n::tr(app.ui.language, text);
}

// The wall clock in milliseconds since 1970, 0 when it reads earlier.
double native_now_ms(const velmora_ui::VelmoraApp& app) {
    double now = 0;
    if (app.clock) {
        now = app.clock();
    } else {
        now = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    // The comparison also turns a NaN from the application's clock into 0.
    return now > 0 ? now : 0;
}

}  // namespace

// Only the piece after the last "+" is tried as a key; each earlier piece must be a modifier.
// "CMD+SHIFT+S" sets command and shift and then takes "S". Empty text and "CMD+" both end in an
// empty token and give none, while a bare "F6" parses with no modifier set.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator out;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::string_view token = text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
        if (plus == std::string_view::npos) {
            if (!native_key_token(token)) return std::nullopt;
            out.key = std::string(token);
            return out;
        }
        if (token == "CMD") {
            out.command = true;
        } else if (token == "ALT") {
            out.alt = true;
        } else if (token == "SHIFT") {
            out.shift = true;
        } else if (token == "CTRL") {
            out.ctrl = true;
        } else {
            return std::nullopt;
        }
        start = plus + 1;
    }
}

std::optional<Accelerator> accel(std::string_view shortcut) {
    // Shift alone does not qualify, so "Shift+F6" gives none here although the parser would accept
    // "SHIFT+F6".
    if (shortcut.find("Cmd") == std::string_view::npos && shortcut.find("Ctrl") == std::string_view::npos &&
        shortcut.find("Alt") == std::string_view::npos)
        return std::nullopt;
    std::string text(shortcut);
    // The parser knows modifiers only in capitals, so "Cmd+Alt+P" has to become "CMD+ALT+P" first.
    text = native_replace_all(std::move(text), "Cmd", "CMD");
    text = native_replace_all(std::move(text), "Alt", "ALT");
    text = native_replace_all(std::move(text), "Shift", "SHIFT");
    text = native_replace_all(std::move(text), "Ctrl", "CTRL");
    return parse_accelerator(text);
}

std::unique_ptr<Backend> platform_backend() {
    // No global menu bar on this platform: the window draws its own.
    return nullptr;
}

// The lambdas capture nothing, so the model can outlive this call. The context argument is dropped
// because the menu layer's functions take none.
MenuModel default_model() {
    MenuModel model;
    model.tree = [] { return velmora_ui::menus::menu_tree(); };
    model.checked = [](velmora_ui::VelmoraApp& app, std::string_view key, const Value& params) {
        return velmora_ui::menus::checked(app, key, params);
    };
    model.enabled = [](velmora_ui::VelmoraApp& app, ImGuiContext*, std::string_view key) {
        return velmora_ui::menus::menu_enabled(app, key);
    };
    model.activate = [](velmora_ui::VelmoraApp& app, ImGuiContext*, std::string_view key, const Value& params) {
        velmora_ui::menus::activate(app, key, params);
    };
    model.default_shortcut = native_default_shortcut;
    return model;
}

// `counter` is shared by reference through the recursion and across the top-level menus.
// Restarting it would repeat ids, and a later item would then overwrite an earlier table entry.
void build(velmora_ui::VelmoraApp& app, Backend& backend, const MenuModel& model, NativeId parent,
           const std::vector<velmora_ui::menus::Item>& items, ItemTable& table, std::uint64_t& counter) {
    for (const velmora_ui::menus::Item& item : items) {
        if (item.separator()) {
            backend.append_separator(parent);
        } else if (const auto* sub = item.submenu()) {
            const NativeId menu = backend.submenu(native_tr(app, sub->name), true);
            build(app, backend, model, menu, sub->children, table, counter);
            backend.append(parent, menu);
        } else if (const auto* command = item.command()) {
            // Incremented before use, so the first id is "vm1"; separators and submenus take no
            // number.
            ++counter;
            std::string id = fmt::format("vm{}", counter);
            std::optional<Accelerator> accelerator;
            // An item with parameters gets no key equivalent; install leaves such entries out of
            // the served set by the same test.
            if (command->params.is_null() && command->shortcut) accelerator = accel(*command->shortcut);
            const std::string_view title = native_tr(app, command->label);
            // No value means the action has no check state and becomes a plain item, whereas false
            // still makes a check item. The item starts enabled and unchecked whatever the state
            // is, until a refresh in poll sets the real values.
            const std::optional<bool> state = model.checked ? model.checked(app, command->key, command->params)
                                                            : std::nullopt;
            Handle handle;
            if (state) {
                handle = {backend.check_item(id, title, true, false, accelerator), true};
            } else {
                handle = {backend.item(id, title, true, accelerator), false};
            }
            backend.append(parent, handle.item);
            // The id is moved away here, so the backend calls that need it come first.
            table.insert_or_assign(std::move(id), Entry{command->key, command->params, handle});
        }
    }
}

// `backend` must not be null, as it is dereferenced at once; a caller has to test the result of
// platform_backend before coming here.
NativeMenu NativeMenu::install(velmora_ui::VelmoraApp& app, ImGuiContext* /*context*/,
                               std::unique_ptr<Backend> backend, MenuModel model,
                               std::shared_ptr<velmora_ui::Repainter> repainter) {
    // 1. The queue, fed by the one global handler; each activation asks for a frame at once.
    auto [sender, receiver] = base::channel<std::string>();
    // The handler captures neither the application nor the menu, only the sender and a shared
    // repainter, because it runs outside the frame.
    backend->set_event_handler([sender = std::move(sender), repainter](std::string id) mutable {
        if (!sender.send(std::move(id))) return;  // the menu is gone: the event is dropped
        if (repainter) repainter->request_repaint();
    });
    NativeMenu menu(std::move(backend), std::move(model), std::move(receiver));
    // The reference is to the heap object the menu owns, so it stays valid after the pointer was
    // moved in.
    Backend& native = *menu.backend_;

    // 2-3. The bar, and the application menu first.
    const NativeId bar = native.menu_bar();
    std::uint64_t counter = 0;
    const NativeId app_menu = native.submenu(kNativeProductName, true);
    // These fixed ids begin with "vm-", so they cannot collide with the numbered "vm1", "vm2" of
    // build.
    const auto own = [&](std::string_view id, std::string_view title, std::optional<Accelerator> accelerator,
                         std::string_view key) {
        const NativeId item = native.item(id, title, true, accelerator);
        native.append(app_menu, item);
        menu.table_.insert_or_assign(std::string(id), Entry{std::string(key), Value(), Handle{item, false}});
    };
    own("vm-about", "About Ambrel Zavedu", std::nullopt, "help.about");
    own("vm-discord", "Ambrel Community\u2026", std::nullopt, "help.discord");
    native.append_separator(app_menu);
    native.append_services(app_menu);
    native.append_separator(app_menu);
    native.append_hide_items(app_menu);
    native.append_separator(app_menu);
    own("vm-quit", native_tr(app, "Quit Ambrel Zavedu"), accel("Cmd+Q"), "app.quit");
    native.append(bar, app_menu);

    // 4. The nine menus, always in the same order.
    const auto tree = menu.model_.tree ? menu.model_.tree()
                                       : std::vector<std::pair<std::string, std::vector<velmora_ui::menus::Item>>>{};
    for (const auto& [name, items] : tree) {
        const NativeId submenu = native.submenu(native_tr(app, name), true);
        build(app, native, menu.model_, submenu, items, menu.table_, counter);
        native.append(bar, submenu);
    }

    // 5-7. Installed: the window's own bar steps aside for the natively served shortcuts.
    native.install(bar);
    app.native_menu = true;
    std::set<std::string> served;
    // Shortcuts that accel refuses, such as a bare "F6", are left out, so the window goes on
    // handling them itself.
    for (const auto& [id, entry] : menu.table_) {
        if (!entry.params.is_null() || !menu.model_.default_shortcut) continue;
        const std::optional<std::string> shortcut = menu.model_.default_shortcut(entry.key);
        if (shortcut && accel(*shortcut)) served.insert(entry.key);
    }
    app.native_shortcut_keys = std::move(served);
    // Zero makes the first poll refresh at once with any clock reading of 250 or more.
    menu.last_refresh_ = 0;
    return menu;
}

void NativeMenu::poll(velmora_ui::VelmoraApp& app, ImGuiContext* context) {
    while (true) {
        auto event = events_.try_recv();
        auto* id = std::get_if<std::string>(&event);
        // Any result other than an id ends the draining.
        if (id == nullptr) break;
        const auto found = table_.find(*id);
        if (found == table_.end()) continue;
        // Key and parameters are copied so that the activation does not work on references into
        // the table.
        const std::string key = found->second.key;
        const Value params = found->second.params;
        if (model_.activate) model_.activate(app, context, key, params);
    }

    const double now = native_now_ms(app);
    // With a last refresh at 1000, a poll at 1249 returns and one at 1250 refreshes. Activations
    // above are not held back by this limit.
    if (now < last_refresh_ + kRefreshMs) return;
    last_refresh_ = now;
    for (const auto& [id, entry] : table_) {
        const bool enabled = model_.enabled ? model_.enabled(app, context, entry.key) : true;
        backend_->set_enabled(entry.handle.item, enabled);
        if (entry.handle.check) {
            const std::optional<bool> state =
                model_.checked ? model_.checked(app, entry.key, entry.params) : std::nullopt;
            // A check item whose action no longer reports a state is shown unchecked.
            backend_->set_checked(entry.handle.item, state.value_or(false));
        }
    }
}

}  // namespace velmora::native_menu
