/*
 * Converts shortcut texts to and from key combinations, formats them for display, and works out
 * which shortcut an action key has. Parsing and display share one splitter that cuts a text at its
 * plus signs. An action's shortcut starts from the defaults in the command registry and the UI
 * action table, and an entry in UiState::shortcuts replaces it, with an empty text meaning no
 * shortcut. The functions keep no state between calls apart from the list of defaults, which
 * effective_shortcuts builds on its first call.
 */
#include "ui/menu_tables/shortcuts.hpp"

#include <unordered_map>

#include "engine/cmd/registry.hpp"
#include "ui/menu_tables/tables.hpp"
#include "ui/state.hpp"

namespace velmora_ui::menus {
namespace {

struct ShortcutKeyName {
    std::string_view name;
    Key key;
};

// The key names of shortcut texts beyond the window system's own: the words
// for punctuation (which the recorded form writes) and the one-character pieces.
constexpr ShortcutKeyName kShortcutWords[] = {
    {"Minus", Key::Minus}, {"Equals", Key::Equals}, {"Comma", Key::Comma}, {"Period", Key::Period},
    {"Slash", Key::Slash}, {"Backslash", Key::Backslash}, {"Semicolon", Key::Semicolon},
    {"Quote", Key::Apostrophe}, {"OpenBracket", Key::LeftBracket}, {"CloseBracket", Key::RightBracket},
    {"Backtick", Key::Grave}, {"Enter", Key::Enter},
};

// Used for reading only, since shortcut_string writes the words instead. The plus sign has no row
// because the splitter uses it as the separator.
constexpr ShortcutKeyName kShortcutCharacters[] = {
    {"'", Key::Apostrophe}, {",", Key::Comma}, {"-", Key::Minus}, {".", Key::Period}, {"/", Key::Slash},
    {";", Key::Semicolon}, {"=", Key::Equals}, {"[", Key::LeftBracket}, {"\\", Key::Backslash},
    {"]", Key::RightBracket},
};

// Tries the single characters, then the words, then the window system's names. The two tables
// match exactly, including case, so "minus" is not found in them.
std::optional<Key> shortcut_key_named(std::string_view piece) {
    for (const auto& row : kShortcutCharacters)
        if (row.name == piece) return row.key;
    for (const auto& row : kShortcutWords)
        if (row.name == piece) return row.key;
    return key_from_name(piece);
}

// Calls `each` for the pieces between plus signs, left to right, and skips empty ones: "Cmd+Alt+P"
// gives three pieces, "Cmd++" just "Cmd".
template <class Each>
void each_shortcut_piece(std::string_view text, Each each) {
    while (!text.empty()) {
        const auto plus = text.find('+');
        const std::string_view piece = text.substr(0, plus);
        if (!piece.empty()) each(piece);
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
}

// The engine's command is asked first, so its shortcut wins when both tables have one. A command
// found without a shortcut does not end the search.
std::optional<std::string> default_shortcut(std::string_view key) {
    if (const auto* spec = velmora_engine::cmd::find_command(key); spec != nullptr && spec->shortcut)
        return std::string(*spec->shortcut);
    if (const auto* row = find_ui_action(key); row != nullptr && row->shortcut) return std::string(*row->shortcut);
    return std::nullopt;
}

}  // namespace

// Modifiers may stand in any order, before or after the key. "Shift+F9" sets `shift` and the key
// F9, while "Cmd" alone names no key and gives nothing.
std::optional<ParsedShortcut> parse_shortcut(std::string_view text) {
    ParsedShortcut parsed;
    std::optional<Key> key;
    each_shortcut_piece(text, [&](std::string_view piece) {
        if (piece == "Cmd") {
            parsed.modifiers.command = true;
        } else if (piece == "Ctrl") {
            parsed.modifiers.ctrl = true;
        } else if (piece == "Alt") {
            parsed.modifiers.alt = true;
        } else if (piece == "Shift") {
            parsed.modifiers.shift = true;
        } else {
            key = shortcut_key_named(piece);  // a later key replaces an earlier one; an unknown one clears it
        }
    });
    if (text == "-" || text.ends_with("+-")) key = Key::Minus;
    if (!key) return std::nullopt;
    parsed.key = *key;
    return parsed;
}

std::string_view click_modifier_alt(ShortcutStyle style) { return style == ShortcutStyle::glyphs ? "\u2325" : "Alt"; }

std::string shortcut_text(std::string_view text, ShortcutStyle style) {
    std::string_view modifiers;
    std::string_view key = text;
    // A trailing plus is the key itself. "Cmd++" splits into the key "+" and the modifiers "Cmd";
    // cutting at the last plus would leave the key empty.
    if (text.ends_with('+')) {
        key = "+";
        modifiers = text;
        while (modifiers.ends_with('+')) modifiers.remove_suffix(1);
    } else if (const auto last = text.rfind('+'); last != std::string_view::npos) {
        modifiers = text.substr(0, last);
        key = text.substr(last + 1);
    }
    // Collecting flags first makes the output order independent of the text: "Alt+Cmd+T" and
    // "Cmd+Alt+T" look the same. A modifier piece other than these four is dropped.
    bool ctrl = false, alt = false, shift = false, cmd = false;
    each_shortcut_piece(modifiers, [&](std::string_view piece) {
        ctrl |= piece == "Ctrl";
        alt |= piece == "Alt";
        shift |= piece == "Shift";
        cmd |= piece == "Cmd";
    });
    std::string shown;
    if (style == ShortcutStyle::words) {
        if (shift) shown += "Shift+";
        // Both modifiers are shown as Ctrl here, so a text with both, such as "Ctrl+Cmd+F",
        // becomes "Ctrl+F".
        if (ctrl || cmd) shown += "Ctrl+";
        if (alt) shown += "Alt+";
        shown += key;
        return shown;
    }
    if (ctrl) shown += "\u2303";
    if (alt) shown += "\u2325";
    if (shift) shown += "\u21E7";
    if (cmd) shown += "\u2318";
    shown += key;
    return shown;
}

std::string shortcut_string(const Modifiers& modifiers, Key key) {
    std::string text;
    if (modifiers.command) text += "Cmd+";
    if (modifiers.alt) text += "Alt+";
    if (modifiers.shift) text += "Shift+";
    // The word replaces the window system's name for punctuation, giving "Cmd+Minus", which
    // parse_shortcut reads back through the same table. Enter is excepted and keeps the name
    // key_name gives it.
    std::string_view name = key_name(key);
    for (const auto& row : kShortcutWords)
        if (row.key == key && row.key != Key::Enter) name = row.name;
    text += name;
    return text;
}

// An entry with an empty text ends the search, so a removed shortcut does not fall back to the
// default.
std::optional<std::string> shortcut_of(const UiState& ui, std::string_view key) {
    if (const auto found = ui.shortcuts.find(std::string(key)); found != ui.shortcuts.end()) {
        if (found->second.empty()) return std::nullopt;
        return found->second;
    }
    return default_shortcut(key);
}

std::vector<std::pair<std::string, std::string>> effective_shortcuts(const UiState& ui) {
    // Every key that may carry a shortcut, UI actions first, with its default;
    // the tables and the registry never change, so this is worked out once.
    struct Keyed {
        std::string_view key;
        std::optional<std::string> fallback;
    };
    static const std::vector<Keyed> defaults = [] {
        std::vector<Keyed> all;
        for (const auto& row : ui_actions()) all.push_back({row.key, default_shortcut(row.key)});
        for (const auto& spec : velmora_engine::cmd::command_specs())
            all.push_back({spec.name, default_shortcut(spec.name)});
        return all;
    }();
    // The user's overrides, looked up without copying each key.
    std::unordered_map<std::string_view, const std::string*> overrides;
    overrides.reserve(ui.shortcuts.size());
    // The map borrows the keys and texts of `ui.shortcuts`, which must stay unchanged until the
    // loop below has copied what it needs.
    for (const auto& [key, text] : ui.shortcuts) overrides.emplace(key, &text);

    std::vector<std::pair<std::string, std::string>> list;
    list.reserve(160);
    for (const Keyed& entry : defaults) {
        // Points at the stored default or, further down, at the user's text; null means no
        // shortcut. Since the loop runs over the defaults, an override for a key in neither table
        // is not listed.
        const std::string* shortcut = entry.fallback ? &*entry.fallback : nullptr;
        if (!overrides.empty()) {
            if (const auto found = overrides.find(entry.key); found != overrides.end())
                shortcut = found->second->empty() ? nullptr : found->second;
        }
        if (shortcut != nullptr) list.emplace_back(std::string(entry.key), *shortcut);
    }
    return list;
}

}  // namespace velmora_ui::menus
