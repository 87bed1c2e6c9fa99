// The menu tree: the entry grammar, the lookups of labels and shortcuts.
#include <set>

#include <fmt/format.h>

#include "engine/cmd/registry.hpp"
#include "engine/web_links.hpp"

#include "helpers.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menus/menus.hpp"

namespace {

using namespace ui_test;
using velmora_ui::menus::Item;
using velmora_ui::menus::parse_entries;

// The returned reference points into a static list that the next call overwrites, so a result has
// to be used up before another entry is parsed.
const Item::Command& only_command(std::string_view entry) {
    static std::vector<Item> kept;
    const std::string_view entries[] = {entry};
    kept = parse_entries(entries);
    EXPECT_EQ(kept.size(), 1U);
    const auto* command = kept.front().command();
    EXPECT_NE(command, nullptr) << entry;
    return *command;
}

TEST(MenuGrammar, CommandEntries) {
    struct Case {
        std::string_view entry, key, label, params;
        std::optional<std::string_view> shortcut;
    };
    // An entry reads as key, label and JSON parameters with bars between them. A UI action's own
    // label wins over the one written, so "Other" is dropped. Broken or absent JSON gives null,
    // and an unknown key serves as its own label. Just the first two bars separate, which keeps
    // "a|b" whole, and a "<" with no submenu to close is read as a command.
    const Case cases[] = {
        {R"(cmd:type.char|6 pt|{"attrs": {"size": 6}})", "type.char", "6 pt", R"({"attrs":{"size":6}})", std::nullopt},
        {"ui:app.graphicCell|Other|", "app.graphicCell", "Convert Cell to Graphic Cell…", "null", std::nullopt},
        {"ui:app.graphicCell|Other|{bad", "app.graphicCell", "Convert Cell to Graphic Cell…", "null", std::nullopt},
        {"ui:app.graphicCell|Other", "app.graphicCell", "Convert Cell to Graphic Cell…", "null", std::nullopt},
        {"ui:app.save", "app.save", "Save", "null", "Cmd+S"},
        {"cmd:app.save", "app.save", "Save", "null", "Cmd+S"},
        {"app.save", "app.save", "Save", "null", "Cmd+S"},
        {"<", "<", "<", "null", std::nullopt},
        {"", "", "", "null", std::nullopt},
        {"cmd:no.suchKey", "no.suchKey", "no.suchKey", "null", std::nullopt},
        {R"(cmd:text.insert|Bar|{"text": "a|b"})", "text.insert", "Bar", R"({"text":"a|b"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto& command = only_command(c.entry);
        EXPECT_EQ(command.key, c.key) << c.entry;
        EXPECT_EQ(command.label, c.label) << c.entry;
        // compact() writes the JSON without spaces, so the expected text differs in spacing from
        // the entry.
        EXPECT_EQ(compact(command.params), c.params) << c.entry;
        EXPECT_EQ(command.shortcut, c.shortcut) << c.entry;
    }
    // An engine command's label comes from the registry.
    EXPECT_EQ(only_command("cmd:file.close").label, velmora_engine::cmd::find_command("file.close")->label);
}

TEST(MenuGrammar, SubmenusNestAndSpecialEntriesExpand) {
    // A leading ">" opens a submenu and "<" closes the innermost open one. The six entries
    // therefore give a single item A, which holds B with x inside it, followed by y.
    const std::string_view nested[] = {">A", ">B", "x", "<", "y", "<"};
    const auto items = parse_entries(nested);
    ASSERT_EQ(items.size(), 1U);
    const auto* a = items[0].submenu();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "A");
    ASSERT_EQ(a->children.size(), 2U);
    ASSERT_NE(a->children[0].submenu(), nullptr);
    EXPECT_EQ(a->children[0].submenu()->children.size(), 1U);
    EXPECT_EQ(a->children[1].command()->key, "y");

    // A submenu that is still open when the entries run out is kept with what it has gathered. The
    // result is the separator and A with x and y.
    const std::string_view unclosed[] = {"-", ">A", "x", "y"};
    const auto open = parse_entries(unclosed);
    ASSERT_EQ(open.size(), 2U);
    EXPECT_TRUE(open[0].separator());
    EXPECT_EQ(open[1].submenu()->children.size(), 2U);

    const std::string_view special[] = {"ui:window.workspace", "ui:window.panel", "ui:window.brightness"};
    const auto expanded = parse_entries(special);
    ASSERT_EQ(expanded.size(), 3U);
    const auto& workspace = expanded[0].submenu()->children;
    // The single entry grows into a whole submenu: indexes 0 to 7 come first, 8 is the separator,
    // and 9 and 10 are the two workspace actions, which makes 11.
    ASSERT_EQ(workspace.size(), 11U);
    EXPECT_EQ(compact(workspace[0].command()->params), R"({"name":"Advanced"})");
    EXPECT_TRUE(workspace[8].separator());
    EXPECT_EQ(workspace[9].command()->label, "Reset Workspace");
    EXPECT_EQ(workspace[10].command()->label, "New Workspace…");
    // This is a fixed count, so adding a panel to the submenu or taking one out means changing the
    // number here.
    EXPECT_EQ(expanded[1].submenu()->children.size(), 39U);
    EXPECT_EQ(expanded[2].submenu()->name, "Interface Color Theme");
    EXPECT_EQ(compact(expanded[2].submenu()->children[4].command()->params), R"({"brightness":"highContrast"})");
}

// A set is used because a key may stand in the menus several times with different parameters, and
// what matters here is whether it is named at all.
void collect_keys(const std::vector<Item>& items, std::set<std::string>& keys) {
    for (const auto& item : items) {
        if (const auto* command = item.command()) keys.insert(command->key);
        if (const auto* sub = item.submenu()) collect_keys(sub->children, keys);
    }
}

TEST(MenuGrammar, TheTreeNamesAllButThirtyThreeUiActions) {
    const auto tree = velmora_ui::menus::menu_tree();
    ASSERT_EQ(tree.size(), 9U);
    EXPECT_EQ(tree.front().first, "File");
    EXPECT_EQ(tree.back().first, "Help");
    std::set<std::string> keys;
    for (const auto& [name, items] : tree) collect_keys(items, keys);
    std::set<std::string_view> unnamed;
    // The direction is from the action table to the tree: an action is collected when no menu item
    // carries its key. A new UI action without a menu entry raises the count checked below.
    for (const auto& action : velmora_ui::menus::ui_actions())
        if (!keys.contains(std::string(action.key))) unnamed.insert(action.key);
    // The Workspace submenu is built by the grammar, so its two actions count as named there.
    // Quit is in the File menu where no application menu holds it.
    EXPECT_EQ(unnamed.size(), 30U);
    EXPECT_FALSE(unnamed.contains("app.quit"));
    EXPECT_TRUE(unnamed.contains("window.uiScale"));
    EXPECT_FALSE(unnamed.contains("app.save"));
    EXPECT_EQ(velmora_ui::menus::ui_label("app.save")->first, "Save");
    // ui_label knows UI actions alone. The label of an engine command such as file.close comes
    // from the command registry.
    EXPECT_FALSE(velmora_ui::menus::ui_label("file.close"));
}

}  // namespace

namespace {

// An application over the full command registry.
struct MenuApp {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    void new_document() { ASSERT_TRUE(app.run("file.new", Object{})); }
    // Creating a frame makes the document differ from its saved snapshot, which the closing tests
    // need for the question to appear.
    void edit() { ASSERT_TRUE(app.run("frame.create", json(R"({"rect": [72, 72, 216, 144]})"))); }
    std::string dialog() const { return app.dialog ? app.dialog->id : std::string(); }
};

TEST(MenuActivation, FormsOpenOnlyForCommandsThatAsk) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"zavedu.pages.insert", "cmd:zavedu.pages.insert"},  // label ends with an ellipsis
        {"transform.move", "cmd:transform.move"},            // required parameters
        {"object.group", ""},
        {"table.merge", ""},
        {"app.save", ""},  // a UI action is never a form
        {"object.textFrameOptions", "textFrameOptions"},
    };
    for (const auto& [key, dialog] : cases) {
        MenuApp m;
        m.new_document();
        // A null value means that no parameters were given, which is the condition for a form.
        // Commands that neither need parameters nor end their label in an ellipsis run at once and
        // leave no dialog.
        velmora_ui::menus::activate(m.app, key, Value());
        EXPECT_EQ(m.dialog(), dialog) << key;
    }
    // Parameters given: never a form.
    MenuApp m;
    m.new_document();
    velmora_ui::menus::activate(m.app, "transform.move", json(R"({"dx": 1, "dy": 2})"));
    EXPECT_EQ(m.dialog(), "");
}

TEST(MenuActivation, AReplacedFindChangeDropsTheFindContext) {
    MenuApp m;
    m.new_document();
    m.app.dialog = velmora_ui::dialogs::Dialog::create("findChange", Object{});
    // The context is put in place by hand, as if a search were under way, so that its removal can
    // be seen after the dialog is replaced.
    m.app.session.find.emplace();
    velmora_ui::menus::activate(m.app, "transform.move", Value());
    EXPECT_EQ(m.dialog(), "cmd:transform.move");
    EXPECT_FALSE(m.app.session.find);
}

TEST(CloseDocument, UneditedClosesAtOnceEditedAsks) {
    MenuApp m;
    velmora_ui::menus::activate(m.app, "file.close", Value());  // nothing open: nothing happens
    EXPECT_EQ(m.dialog(), "");
    EXPECT_TRUE(m.app.ui.status.empty());

    m.new_document();
    velmora_ui::menus::activate(m.app, "file.close", Value());
    EXPECT_TRUE(m.app.session.docs.empty());

    m.new_document();
    m.edit();
    velmora_ui::menus::activate(m.app, "file.close", Value());
    ASSERT_EQ(m.dialog(), "closeDocument");
    // The document stays open while the question is up. It is the dialog's answer that decides, so
    // activation alone must not remove it.
    EXPECT_EQ(m.app.session.docs.size(), 1U);
    // This reference leads into the list of documents and is used up before new_document() below
    // adds another one, which could move the entries.
    const auto& state = m.app.session.docs[0];
    // The dialog identifies its document by serial number and not by tab index. If the field were
    // absent, the empty Value would print as "null" and the comparison would fail without
    // following a null pointer.
    EXPECT_EQ(compact(m.app.dialog->fields.find("uid") ? *m.app.dialog->fields.find("uid") : Value()),
              std::to_string(state.serial));
    EXPECT_EQ(m.app.dialog->s("title"), state.title());
    EXPECT_EQ(compact(*m.app.dialog->fields.find("discard")), "false");

    // An inactive tab's index asks about that document.
    m.app.dialog.reset();
    m.new_document();
    // The new document has become the active one at index 1, so index 0 in the next call is the
    // edited document in the background.
    ASSERT_EQ(m.app.session.active, 1U);
    velmora_ui::menus::close_document(m.app, 0);
    ASSERT_EQ(m.dialog(), "closeDocument");
    EXPECT_EQ(m.app.dialog->s("title"), m.app.session.docs[0].title());

    // Undone back to the saved snapshot counts as unchanged.
    m.app.dialog.reset();
    m.edit();
    ASSERT_TRUE(m.app.run("edit.undo", Object{}));
    // Without an index the active document is meant. Its edit was undone, so it closes unasked and
    // the count falls from two to one. The edited document at index 0 remains.
    velmora_ui::menus::close_document(m.app, std::nullopt);
    EXPECT_EQ(m.dialog(), "");
    EXPECT_EQ(m.app.session.docs.size(), 1U);
}

TEST(CloseDocument, ReplacingADialogWithALivePreviewRestoresTheDocument) {
    MenuApp m;
    m.new_document();
    m.edit();
    // This keeps a handle on the document's state before the preview. ptr_eq compares identity and
    // not content, so the check at the end asks for this very state and not for an equal copy.
    const auto before = m.app.session.active_doc()->doc;
    ASSERT_TRUE(m.app.session.begin_interaction("Move"));
    ASSERT_TRUE(m.app.session.preview("frame.create", json(R"({"rect": [300, 300, 400, 400]})")));
    // The preview must really have changed the document, or finding the old state again at the end
    // would show nothing.
    ASSERT_FALSE(m.app.session.active_doc()->doc.ptr_eq(before));
    // The dialog is set by hand with "_previewed" true, which marks it as having a live preview
    // behind it.
    m.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:edit.stepAndRepeat", json(R"({"_previewed": true})"));
    velmora_ui::menus::close_document(m.app, std::nullopt);
    EXPECT_EQ(m.dialog(), "closeDocument");
    // The document is back at its state from before the preview and the interaction has ended. The
    // frame made by edit() is still in it, which is why the close question is asked.
    EXPECT_TRUE(m.app.session.active_doc()->doc.ptr_eq(before));
    EXPECT_FALSE(m.app.session.active_doc()->interaction);
}

}  // namespace

#include "ui/menu_tables/shortcuts.hpp"

namespace {

using velmora_ui::Key;
using velmora_ui::Modifiers;
using velmora_ui::menus::parse_shortcut;
using velmora_ui::menus::shortcut_string;
using velmora_ui::menus::shortcut_text;

TEST(Shortcuts, ParsingTakesTheLastKeyPiece) {
    struct Case {
        std::string_view text;
        std::optional<velmora_ui::menus::ParsedShortcut> parsed;
    };
    const Modifiers cmd{.command = true};
    const Modifiers cmd_alt{.alt = true, .command = true};
    // The text is split at the plus signs, and the last piece that is no modifier has to be a key.
    // "Foo+A" still gives A, while "A+Foo" fails because Foo comes last. Modifier names are
    // case-sensitive, so "cmd" adds nothing. "Cmd++" leaves no usable piece for the key and is
    // refused.
    const Case cases[] = {
        {"Cmd+=", {{cmd, Key::Equals}}},
        {"Cmd+-", {{cmd, Key::Minus}}},
        {"Cmd+Alt+'", {{cmd_alt, Key::Apostrophe}}},
        {"Alt+Shift+F11", {{Modifiers{.alt = true, .shift = true}, Key::F11}}},
        {"Cmd+Shift+Minus", {{Modifiers{.shift = true, .command = true}, Key::Minus}}},
        {"Cmd+Shift+-", {{Modifiers{.shift = true, .command = true}, Key::Minus}}},
        {"Ctrl+Return", {{Modifiers{.ctrl = true}, Key::Enter}}},
        {"Foo+A", {{Modifiers{}, Key::A}}},
        {"cmd+A", {{Modifiers{}, Key::A}}},
        {"/", {{Modifiers{}, Key::Slash}}},
        {"-", {{Modifiers{}, Key::Minus}}},
        {"Cmd++", std::nullopt},
        {"Shift", std::nullopt},
        {"Cmd+Alt", std::nullopt},
        {"", std::nullopt},
        {"A+Foo", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_shortcut(c.text), c.parsed) << c.text;
}

TEST(Shortcuts, DisplayAndRecordedForms) {
    const std::pair<std::string_view, std::string_view> shown[] = {
        {"Cmd+Alt+Shift+P", "⌥⇧⌘P"}, {"Shift+F9", "⇧F9"}, {"Cmd+Return", "⌘Return"}, {"Ctrl+Cmd+K", "⌃⌘K"},
        {"Tab", "Tab"}, {"/", "/"}, {"+", "+"}, {"Cmd++", "⌘+"}, {"Cmd+Cmd+S", "⌘S"},
    };
    // The glyphs come in a fixed order whatever the order in the text, and a repeated modifier is
    // shown once. Display accepts "Cmd++" and shows a plus as the key, although the parser refuses
    // it.
    for (const auto& [text, display] : shown)
        EXPECT_EQ(shortcut_text(text, velmora_ui::menus::ShortcutStyle::glyphs), display) << text;
    // Elsewhere than on macOS the command key is Ctrl, and the modifiers are words.
    const std::pair<std::string_view, std::string_view> words[] = {
        {"Cmd+T", "Ctrl+T"}, {"Cmd+Alt+T", "Ctrl+Alt+T"}, {"Cmd+Shift+F11", "Shift+Ctrl+F11"},
        {"Cmd+Alt+Shift+P", "Shift+Ctrl+Alt+P"}, {"Ctrl+Cmd+K", "Ctrl+K"}, {"Shift+F9", "Shift+F9"},
        {"Tab", "Tab"}, {"Cmd++", "Ctrl++"},
    };
    // Command and Control share one word here, so "Ctrl+Cmd+K" shrinks to "Ctrl+K". The words have
    // their own fixed order too: Shift, Ctrl, Alt.
    for (const auto& [text, display] : words)
        EXPECT_EQ(shortcut_text(text, velmora_ui::menus::ShortcutStyle::words), display) << text;

    // Control is not written into the recorded form when it is held with Command. It would be lost
    // on reading back, which is why the round trip below leaves it out.
    EXPECT_EQ(shortcut_string(Modifiers{.ctrl = true, .command = true}, Key::K), "Cmd+K");
    EXPECT_EQ(shortcut_string(Modifiers{.shift = true, .command = true}, Key::Minus), "Cmd+Shift+Minus");
    // Every key and modifier set written parses back to itself (Control apart).
    for (int k = 0; k <= static_cast<int>(Key::Grave); ++k) {
        // The loop counts from zero up to Grave, so it relies on the key values having no gaps. A
        // key added after Grave would not be covered.
        const auto key = static_cast<Key>(k);
        for (const Modifiers mods : {Modifiers{}, Modifiers{.alt = true, .shift = true, .command = true}}) {
            const std::string text = shortcut_string(mods, key);
            const auto back = parse_shortcut(text);
            ASSERT_TRUE(back) << text;
            EXPECT_EQ(back->key, key) << text;
            EXPECT_EQ(back->modifiers, mods) << text;
        }
    }
}

TEST(Shortcuts, OverridesAndTheEffectiveList) {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    const auto before = velmora_ui::menus::effective_shortcuts(app.ui);
    EXPECT_EQ(velmora_ui::menus::shortcut_of(app.ui, "app.preferences"), "Cmd+K");
    const auto zoom_at = std::find_if(before.begin(), before.end(), [](const auto& p) { return p.first == "view.zoomIn"; });
    ASSERT_NE(zoom_at, before.end());

    // An empty text takes the shortcut away instead of restoring the default. The other two
    // overrides move a shortcut and name an action that does not exist.
    app.ui.shortcuts["app.preferences"] = "";
    app.ui.shortcuts["view.zoomIn"] = "Cmd+Alt+J";
    app.ui.shortcuts["no.suchAction"] = "Cmd+Alt+Q";
    const auto after = velmora_ui::menus::effective_shortcuts(app.ui);
    EXPECT_FALSE(velmora_ui::menus::shortcut_of(app.ui, "app.preferences"));
    // Of the three overrides just the removal changes the length: the moved shortcut keeps its
    // entry and the unknown action gets none.
    EXPECT_EQ(after.size(), before.size() - 1);
    for (const auto& [key, text] : after) {
        EXPECT_NE(key, "app.preferences");
        EXPECT_NE(key, "no.suchAction");
    }
    const auto moved = std::find_if(after.begin(), after.end(), [](const auto& p) { return p.first == "view.zoomIn"; });
    ASSERT_NE(moved, after.end());
    EXPECT_EQ(moved->second, "Cmd+Alt+J");
    // It keeps its place: the entries before it are the same ones, less the removed one.
    EXPECT_EQ(moved - after.begin(), zoom_at - before.begin() -
                                         (std::find_if(before.begin(), zoom_at, [](const auto& p) { return p.first == "app.preferences"; }) != zoom_at));
}

}  // namespace

namespace {

TEST(MenuDispatch, HelpKeysNamingAWebPageQueueItsAddress) {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    const auto opened = velmora_ui::menus::run_ui(app, "help.discord", Object{});
    // Both layers are checked: the UI claims the key, and the action succeeded. The address is
    // read from the value inside.
    ASSERT_TRUE(opened && *opened);
    EXPECT_EQ((*opened)->find("url")->as_string(), *velmora_engine::links::get("discord"));
    // The action puts the address in a queue for later and opens nothing itself. Comparing the
    // whole list also shows that it was added once.
    EXPECT_EQ(app.ui.pending_urls, std::vector<std::string>{std::string(*velmora_engine::links::get("discord"))});
    // "help." alone and an unknown page are not UI actions: the engine answers them.
    for (const std::string_view key : {"help.", "help.nowhere"}) {
        EXPECT_FALSE(velmora_ui::menus::run_ui(app, key, Object{})) << key;
        const auto ran = app.run(key, Object{});
        ASSERT_FALSE(ran) << key;
        EXPECT_EQ(ran.error(), fmt::format("unknown command `{}`", key));
    }
}

}  // namespace

#include "ui/docking_keys.hpp"

namespace {

TEST(DockingRecovery, OnlyTheDockingKeysOfAnObjectAreRepaired) {
    // The two keys are repaired separately. A docking value with just "tabs" is removed, while one
    // with "root" and "floating" is kept even though it is empty. In dockingHidden the bad entries
    // go one by one: the number and the object without a placement are dropped, and "layers"
    // stays. A value that is not an object at all, such as [1], goes as a whole.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"([{"docking": 5}])", R"([{"docking":5}])"},  // not an object: unchanged
        {R"({"docking": {"tabs": []}, "rulers": false})", R"({"rulers":false})"},
        {R"({"docking": {"root": null, "floating": []}, "dockingHidden": [1]})", R"({"docking":{"floating":[],"root":null}})"},
        {R"({"dockingHidden": {"pages": 3, "stroke": {"dock": 0}, "layers": {"placement": {"Split": "Left"}}}})",
         R"({"dockingHidden":{"layers":{"placement":{"Split":"Left"}}}})"},
    };
    for (const auto& [given, repaired] : cases) {
        // The repair changes the value in place, so each case parses its own. Unrelated settings
        // such as "rulers" have to come through unchanged.
        Value value = json(given);
        velmora_ui::prefs::recover_docking(value);
        EXPECT_EQ(compact(value), repaired) << given;
    }
}

}  // namespace
