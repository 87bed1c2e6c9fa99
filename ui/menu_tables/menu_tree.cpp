// Parsing the menus' entry strings into the menu tree.
#include "ui/menu_tables/menu_tree.hpp"

#include <array>

#include "base/json/parse.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/menu_tables/tables.hpp"

namespace velmora_ui::menus {
namespace {

using base::json::Object;
using base::json::Value;

// The order of the rows is the order of the Panels submenu and of panel_catalog(). The first text
// goes out as the "panel" parameter and the second is the label shown.
constexpr std::pair<std::string_view, std::string_view> kMenuPanelCatalog[] = {
    {"properties", "Properties"}, {"pages", "Pages"}, {"layers", "Layers"}, {"stroke", "Stroke"},
    {"swatches", "Swatches"}, {"color", "Color"}, {"gradient", "Gradient"}, {"effects", "Effects"},
    {"paragraphStyles", "Paragraph Styles"}, {"characterStyles", "Character Styles"}, {"character", "Character"},
    {"typography", "Typography"}, {"glyphs", "Glyphs"}, {"paragraph", "Paragraph"}, {"textWrap", "Text Wrap"},
    {"table", "Table"}, {"align", "Align"}, {"pathfinder", "Pathfinder"}, {"flexZavedu", "Flex Zavedu"},
    {"links", "Links"}, {"info", "Info"}, {"preflight", "Preflight"}, {"attributes", "Attributes"},
    {"conditions", "Conditional Text"}, {"notes", "Notes"}, {"library", "Library"}, {"hyperlinks", "Hyperlinks"},
    {"bookmarks", "Bookmarks"}, {"articles", "Articles"}, {"tags", "Tags"}, {"book", "Book"},
    {"states", "Object States"}, {"buttons", "Buttons and Forms"}, {"liquid", "Liquid Zavedu"}, {"media", "Media"},
    {"transitions", "Page Transitions"}, {"trackChanges", "Track Changes"}, {"scripts", "Scripts"},
    {"dataMerge", "Data Merge"},
};

// Each name serves twice: as the menu label and as the "name" parameter sent with
// window.workspace. Changing a text here changes both.
constexpr std::string_view kMenuBuiltinWorkspaces[] = {
    "Advanced", "Book", "Digital Publishing", "Essentials", "Essentials Classic", "Interactive for PDF",
    "Printing and Proofing", "Typography",
};

// The label comes first and the identifier second, the reverse of kMenuPanelCatalog. Both halves
// have the same type, so a swapped row would still compile and would show the identifier as the
// label.
constexpr std::pair<std::string_view, std::string_view> kMenuThemes[] = {
    {"Dark", "dark"}, {"Medium Dark", "mediumDark"}, {"Medium Light", "mediumLight"}, {"Light", "light"},
    {"High Contrast", "highContrast"},
};

// Builds a command without looking the key up in the tables, because rows that share one key need
// different labels. No shortcut is set, so these items show none.
Item plain_command(std::string_view label, std::string_view key, Value params) {
    return Item{Item::Command{std::string(label), std::string(key), std::move(params), std::nullopt}};
}

// Turns the catalogue into commands that share the key window.panel and differ in their
// parameters. The row {"pages", "Pages"} becomes the label "Pages" with the parameters {"panel":
// "pages"}.
Item panels_submenu() {
    Item::Submenu sub{"Panels", {}};
    sub.children.reserve(std::size(kMenuPanelCatalog));
    for (const auto& [id, label] : kMenuPanelCatalog)
        sub.children.push_back(plain_command(label, "window.panel", Value(Object{{"panel", std::string(id)}})));
    return Item{std::move(sub)};
}

Item workspace_submenu() {
    Item::Submenu sub{"Workspace", {}};
    for (const auto name : kMenuBuiltinWorkspaces)
        sub.children.push_back(plain_command(name, "window.workspace", Value(Object{{"name", std::string(name)}})));
    sub.children.push_back(Item{Item::Separator{}});
    // These two have keys of their own, so cmd_item finds their labels and shortcuts. The null
    // Value marks them as carrying no parameters.
    sub.children.push_back(cmd_item("window.resetWorkspace", Value()));
    sub.children.push_back(cmd_item("window.newWorkspace", Value()));
    return Item{std::move(sub)};
}

Item theme_submenu() {
    Item::Submenu sub{"Interface Color Theme", {}};
    for (const auto& [label, id] : kMenuThemes)
        sub.children.push_back(plain_command(label, "window.brightness", Value(Object{{"brightness", std::string(id)}})));
    return Item{std::move(sub)};
}

// The item for an action key, its label given by the entry when it names one.
Item labelled_cmd_item(std::string_view key, std::optional<std::string_view> label, Value params) {
    // Starting from the key gives an unknown action a visible label. The views point into the
    // tables or into the argument until the return statement copies them into the item's own
    // strings.
    std::string_view found_label = key;
    std::optional<std::string_view> shortcut;
    if (const UiAction* row = find_ui_action(key)) {
        found_label = row->label;
        shortcut = row->shortcut;
    } else if (const auto* spec = velmora_engine::cmd::find_command(key)) {
        found_label = spec->label;
        shortcut = spec->shortcut;
    }
    // A label from the entry replaces just the text. The shortcut still comes from the row or
    // command found for the key.
    return Item{Item::Command{std::string(label.value_or(found_label)), std::string(key), std::move(params),
                              shortcut ? std::optional<std::string>(std::string(*shortcut)) : std::nullopt}};
}

Item command_entry(std::string_view entry) {
    // The first colon anywhere in the entry ends the prefix, so an entry with JSON parameters must
    // have one: "cmd:file.close|Label|{json}" leaves "file.close|Label|{json}". Without the prefix
    // the cut would fall inside the JSON.
    if (const auto colon = entry.find(':'); colon != std::string_view::npos) entry.remove_prefix(colon + 1);
    const auto bar = entry.find('|');
    if (bar == std::string_view::npos) return cmd_item(entry, Value());
    const std::string_view key = entry.substr(0, bar);
    const std::string_view rest = entry.substr(bar + 1);
    const auto second = rest.find('|');
    // A label counts only when a second bar follows it. With a single bar the item falls back to
    // the key's own label and null parameters.
    if (second == std::string_view::npos) return cmd_item(key, Value());
    // Everything after the second bar is parsed as one piece, so further bars may appear inside
    // the JSON.
    auto params = base::json::parse(rest.substr(second + 1));
    // Parameters that do not parse take the entry's label with them, and the key is left as a
    // plain command.
    if (!params) return cmd_item(key, Value());
    // A copy on the heap of its own: the parser's tree keeps a whole slab of
    // memory alive for as long as any piece of it lives, far more than the
    // few members of an entry's parameters.
    return labelled_cmd_item(key, rest.substr(0, second), Value(*params));
}


// Every command item under `items` as (menu path, untranslated label), submenus depth first.
void walk_items(const std::vector<Item>& items, const std::string& path,
                std::vector<std::pair<std::string, std::string>>& out) {
    // Separators match neither branch and are left out. A submenu adds its name to the path of its
    // children, so a command in submenu "B" of menu "A" is recorded under "A/B", while its own
    // label stays out of the path.
    for (const Item& item : items) {
        if (const auto* command = item.command()) {
            out.emplace_back(path, command->label);
        } else if (const auto* submenu = item.submenu()) {
            walk_items(submenu->children, path + "/" + submenu->name, out);
        }
    }
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> panel_catalog() { return kMenuPanelCatalog; }
std::span<const std::string_view> builtin_workspaces() { return kMenuBuiltinWorkspaces; }

// Looks at the UI actions alone, so an engine command's key gives nothing here although cmd_item
// can label it. The returned views point at the text the table row refers to.
std::optional<std::pair<std::string_view, std::optional<std::string_view>>> ui_label(std::string_view key) {
    const UiAction* row = find_ui_action(key);
    if (row == nullptr) return std::nullopt;
    return std::pair{row->label, row->shortcut};
}

Item cmd_item(std::string_view key, Value params) { return labelled_cmd_item(key, std::nullopt, std::move(params)); }

// Walks the list once and calls itself for the inside of a submenu. With ">A", "x", "<", "y" the
// opener at 0 finds its closer at 2, parses the one entry between them, and the loop goes on at 3
// with "y".
std::vector<Item> parse_entries(std::span<const std::string_view> entries) {
    std::vector<Item> items;
    items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view entry = entries[i];
        if (entry == "-") {
            items.push_back(Item{Item::Separator{}});
        } else if (entry.starts_with('>')) {
            // The opener itself counts as depth 1. A nested ">" raises the depth and a "<" lowers
            // it, so an inner submenu's closer does not end the outer one. If no closer is found,
            // `end` stops at the list's size and the submenu takes all that remains.
            std::size_t depth = 1;
            std::size_t end = i + 1;
            for (; end < entries.size(); ++end) {
                if (entries[end].empty()) continue;
                if (entries[end].starts_with('>')) ++depth;
                if (entries[end] == "<" && --depth == 0) break;
            }
            // The slice leaves out both markers: it starts after the opener and holds end - i - 1
            // entries.
            items.push_back(Item{Item::Submenu{std::string(entry.substr(1)), parse_entries(entries.subspan(i + 1, end - i - 1))}});
            i = end;  // past the closer (or the end of the list)
        } else if (entry == "ui:window.panel") {
            // This and the next two tests must come before the general branch, which would make a
            // single command of the entry. They compare the whole text, so an entry with a label
            // or parameters added is not expanded.
            items.push_back(panels_submenu());
        } else if (entry == "ui:window.workspace") {
            items.push_back(workspace_submenu());
        } else if (entry == "ui:window.brightness") {
            items.push_back(theme_submenu());
        } else {
            items.push_back(command_entry(entry));
        }
    }
    return items;
}

// Parses the table anew on each call and returns items that own their strings. A caller that needs
// the tree often may want to keep the result.
std::vector<std::pair<std::string, std::vector<Item>>> menu_tree() {
    std::vector<std::pair<std::string, std::vector<Item>>> tree;
    tree.reserve(menu_table().size());
    for (const auto& menu : menu_table()) tree.emplace_back(std::string(menu.name), parse_entries(menu.entries));
    return tree;
}

std::vector<std::pair<std::string, std::string>> all_menu_items() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, items] : menu_tree()) walk_items(items, name, out);
    return out;
}

}  // namespace velmora_ui::menus
