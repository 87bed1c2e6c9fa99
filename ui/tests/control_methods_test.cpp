// The control methods of documents, commands, menus, tools, dialogs, view
// settings and the window.
#include <cmath>

#include "base/json/record.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::Fixture;
using ui_test::calls;
using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

TEST(ControlMethods, UnknownMethodAndCommandNames) {
    Fixture f;
    // Method names are matched with their case, so a capital letter is enough to make one unknown.
    EXPECT_EQ(f.error("ui.nothing"), "unknown method `ui.nothing`");
    EXPECT_EQ(f.error("Ui.inspect"), "unknown method `Ui.inspect`");

    struct Case {
        const char* method;
        const char* params;
        const char* ran;  // the command run, or the error text
    };
    // The rows fix how the command name is found: a string `command` wins over `id`, a `command`
    // of another type is passed over in favour of `id`, and with neither the call fails. Absent or
    // null `params` reach the command as an empty object. Both method names take the same form.
    const Case cases[] = {
        {"engine.execute", R"({"command": "test.touch"})", "error:no active document"},
        {"command", R"({"command": "file.save", "params": {"x": 1}})", "file.save {\"x\":1}"},
        {"engine.execute", R"({"id": "file.save"})", "file.save {}"},
        {"engine.execute", R"({"command": "file.open", "id": "file.save"})", "file.open {}"},
        {"engine.execute", R"({"command": 5, "id": "file.save"})", "file.save {}"},
        {"engine.execute", R"({"command": "file.save", "params": null})", "file.save {}"},
        {"engine.execute", R"(["file.save"])", "error:missing `command`"},
        {"engine.execute", R"({"params": {}})", "error:missing `command`"},
        {"engine.execute", R"({"command": "no.such"})", "error:unknown command `no.such`"},
        {"engine.execute", R"({"command": "test.fail"})", "error:it failed"},
    };
    for (const Case& c : cases) {
        // Without this, a case that runs nothing would read the entry left by the case before it
        // and could pass wrongly.
        calls().log.clear();
        Value answer = f.reply(c.method, c.params);
        std::string seen;
        // An error takes precedence over the log. A case that neither fails nor runs a command
        // leaves `seen` empty, which matches no row.
        if (const Value* e = answer.find("error")) {
            seen = "error:" + e->as_string();
        } else if (!calls().log.empty()) {
            seen = calls().log.back().first + " " + calls().log.back().second;
        }
        EXPECT_EQ(seen, c.ran) << c.method << " " << c.params;
    }
}

TEST(ControlMethods, OpenSaveAndInspectPassOnlyWhatTheyName) {
    Fixture f;
    f.result("app.open", R"({"path": "/tmp/a.velmora", "other": 1})");
    // A path that is not a string is passed on as null instead of failing the call, and the member
    // itself stays in the parameters.
    f.result("app.save", R"({"path": 7})");
    f.result("document.inspect", R"({"anything": true})");
    // Even parameters that are not an object are replaced by an empty one.
    f.result("document.inspect", R"([1, 2])");
    ASSERT_EQ(calls().log.size(), 4U);
    EXPECT_EQ(calls().log[0].second, R"({"path":"/tmp/a.velmora"})");
    EXPECT_EQ(calls().log[1].second, R"({"path":null})");
    EXPECT_EQ(calls().log[2].second, "{}");
    EXPECT_EQ(calls().log[3].second, "{}");
    EXPECT_EQ(f.error("app.export"), "no document");
}

TEST(ControlMethods, CommandListEndsWithTheUiActions) {
    Fixture f;
    const Value rows = f.result("engine.commands");
    ASSERT_TRUE(rows.is_array());
    const auto& list = rows.as_array();
    const std::size_t engine_rows = f.app.session.registry().size();
    // The engine's commands come first and the UI actions follow, so `engine_rows` is also the
    // index of the first UI action. The engine part is measured from the registry; the 135 must
    // change whenever a UI action is added or removed.
    ASSERT_EQ(list.size(), engine_rows + 135);
    EXPECT_EQ(list.front().find("id")->as_string(), "file.open");
    EXPECT_EQ(list[engine_rows].find("id")->as_string(), "app.newDocumentDialog");
    EXPECT_EQ(compact(list[engine_rows]), R"({"enabled":true,"id":"app.newDocumentDialog","label":"New Document…",)"
                                          R"("params":"{}","shortcut":"Cmd+N","ui":true})");
    std::size_t disabled = 0;
    // Starts past the engine rows, because only the UI actions are expected to carry a true `ui`
    // member and to be enabled with a single exception.
    for (std::size_t i = engine_rows; i < list.size(); ++i) {
        EXPECT_TRUE(list[i].find("ui")->as_bool());
        if (!list[i].find("enabled")->as_bool()) {
            ++disabled;
            EXPECT_EQ(list[i].find("id")->as_string(), "app.menus");  // the engine command of that name is unavailable
        }
    }
    EXPECT_EQ(disabled, 1U);
    EXPECT_TRUE(list.back().find("shortcut")->is_null());
}

TEST(ControlMethods, MenusAndTools) {
    Fixture f;
    const Value menus = f.result("ui.menu.list");
    ASSERT_EQ(menus.as_array().size(), 9U);
    // Each menu is a pair of title and entry list. The counts are exact and in menu bar order, so
    // adding an entry to a menu means changing its number here.
    const std::pair<const char*, std::size_t> sizes[] = {{"File", 31}, {"Edit", 57},  {"Zavedu", 23},
                                                         {"Type", 141}, {"Object", 119}, {"Table", 33},
                                                         {"View", 70},  {"Window", 72}, {"Help", 10}};
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& pair = menus.as_array()[i].as_array();
        EXPECT_EQ(pair[0].as_string(), sizes[i].first);
        EXPECT_EQ(pair[1].as_array().size(), sizes[i].second) << sizes[i].first;
    }
    // An entry that stands for a UI action carries the prefix `ui:` before the action's id.
    EXPECT_EQ(menus.as_array()[0].as_array()[1].as_array()[0].as_string(), "ui:app.newDocumentDialog");

    const Value groups = f.result("ui.tool.list");
    ASSERT_EQ(groups.as_array().size(), 22U);
    std::size_t tools = 0;
    // The answer is a list of groups, each a list of tools, so the total has to be summed: 37
    // tools in 22 groups.
    for (const Value& group : groups.as_array()) tools += group.as_array().size();
    EXPECT_EQ(tools, 37U);
    EXPECT_EQ(compact(groups.as_array()[9].as_array()[1]),
              R"({"icon":"tool-smooth","id":"smooth","label":"Smooth Tool","shortcut":null})");

    // A tool that is not a string does not stop the call; the command still runs and receives an
    // empty name.
    f.result("ui.tool.select", R"({"tool": 3})");
    EXPECT_EQ(calls().log.back().second, R"({"tool":""})");
}

TEST(ControlMethods, CommandToolAndModifierJsonForms) {
    Fixture f;
    const Value rows = f.result("engine.commands");
    // Returns a reference into `rows`, which must therefore outlive every use of it. An unknown id
    // records a failure, and the whole list is returned only because the lambda has to return
    // something.
    const auto row_of = [&](std::string_view id) -> const Value& {
        for (const Value& row : rows.as_array())
            if (row.find("id")->as_string() == id) return row;
        ADD_FAILURE() << id;
        return rows;
    };
    // Available: no "disabled_reason" key at all; no built-in shortcut: null.
    const Value& open = row_of("file.open");
    EXPECT_EQ(open.find("disabled_reason"), nullptr);
    EXPECT_TRUE(open.find("shortcut")->is_null());
    // An unavailable command says why in `disabled_reason`; with no document open there is nothing
    // to undo.
    EXPECT_EQ(compact(*row_of("edit.undo").find("disabled_reason")), R"("nothing to undo")");

    const Value groups = f.result("ui.tool.list");
    const Value* page_tool = nullptr;
    for (const Value& group : groups.as_array())
        for (const Value& tool : group.as_array())
            if (tool.find("id")->as_string() == "page") page_tool = &tool;
    ASSERT_NE(page_tool, nullptr);
    EXPECT_EQ(compact(*page_tool->find("shortcut")), R"("Shift+P")");

    using velmora_engine::tooling::Mods;
    // Modifiers can be read from an object or from a list. In an object, absent members are false
    // and unknown ones are ignored, but a number is no substitute for a boolean. In a list the
    // position decides: the second, fourth and fifth values are alt, ctrl and space. A short list
    // leaves the rest false, while a sixth value makes the whole reading fail.
    const std::pair<const char*, std::optional<Mods>> mods[] = {
        {"{}", Mods{}},
        {R"({"shift": true, "x": 1})", Mods{.shift = true}},
        {R"({"shift": 1})", std::nullopt},
        {"[true]", Mods{.shift = true}},
        {"[false, true, false, true, true]", Mods{.alt = true, .ctrl = true, .space = true}},
        {"[true, true, true, true, true, true]", std::nullopt},
        {R"("shift")", std::nullopt},
    };
    for (const auto& [text, expected] : mods) {
        auto read = base::json::read<Mods>(json(text));
        EXPECT_EQ(read.has_value(), expected.has_value()) << text;
        // Both sides must hold a value before they are dereferenced; a mismatch in presence has
        // already been reported by the check above.
        if (read && expected) {
            EXPECT_EQ(*read, *expected) << text;
        }
    }
}

TEST(ControlMethods, MenuInvokeOpensFormsOrRunsCommands) {
    Fixture f;
    EXPECT_EQ(f.error("ui.menu.invoke", R"({"params": {}})"), "missing `command`");
    // A command with required parameters opens its form.
    EXPECT_EQ(compact(f.result("ui.menu.invoke", R"({"command": "transform.move"})")),
              R"({"dialog":"cmd:transform.move"})");
    // With parameters it runs at once and answers with the command's result.
    EXPECT_EQ(compact(f.result("ui.menu.invoke", R"({"command": "file.save", "params": {"path": "x"}})")),
              R"({"ran":"file.save"})");
    // A UI action never opens a form; a failing one reports nothing here.
    f.app.dialog.reset();
    // The dialog is cleared just before, so the null shows that this call opened none and not that
    // an earlier form was overlooked.
    EXPECT_EQ(compact(f.result("ui.menu.invoke", R"({"id": "app.save"})")), R"({"dialog":null})");
}

TEST(ControlMethods, DialogsOpenSetConfirmAndCancel) {
    Fixture f;
    EXPECT_EQ(f.error("ui.dialog.open", R"({"fields": {}})"), "missing `id`");
    EXPECT_EQ(f.error("ui.dialog.set", "{}"), "no dialog open");
    EXPECT_EQ(f.error("ui.dialog.confirm"), "no dialog open");
    // Cancelling with no dialog open succeeds with null, unlike setting a field or confirming,
    // which are errors.
    EXPECT_TRUE(f.result("ui.dialog.cancel").is_null());

    // The given fields are laid over the dialog's defaults: `page` keeps its "1", and a field the
    // dialog does not define is kept too.
    EXPECT_EQ(compact(f.result("ui.dialog.open", R"({"id": "goToPage", "fields": {"extra": 1}})")),
              R"({"fields":{"extra":1,"page":"1"},"id":"goToPage"})");
    EXPECT_EQ(f.error("ui.dialog.set", R"({"value": 1})"), "missing `field`");
    // An absent `value` stores null in the field, whereas an absent `field` is an error.
    EXPECT_EQ(compact(f.result("ui.dialog.set", R"({"field": "page"})")), R"({"fields":{"extra":1,"page":null},"id":"goToPage"})");

    // Find/Change: opening it and changing its domain drop the find context.
    f.open({1});
    // Planted by hand so that its disappearance after the next call can be seen.
    f.app.session.find = velmora_engine::cmd::find::FindContext{};
    f.result("ui.dialog.open", R"({"id": "findChange"})");
    EXPECT_FALSE(f.app.session.find);
    f.app.session.find = velmora_engine::cmd::find::FindContext{};
    // Editing the search text is not a change of domain, so the context survives this one;
    // changing `scope` below drops it.
    f.result("ui.dialog.set", R"({"field": "find", "value": "x"})");
    EXPECT_TRUE(f.app.session.find);
    f.result("ui.dialog.set", R"({"field": "scope", "value": "selection"})");
    EXPECT_FALSE(f.app.session.find);

    // The generic command form: texts that read as JSON values are sent as those values.
    f.result("ui.dialog.open", R"({"id": "cmd:file.save", "fields": {"path": " 12 ", "ignored": "1"}})");
    // The text " 12 " is read as the number 12 despite its spaces. The extra field `ignored` does
    // not reach the command, and the form closes once the command has run.
    f.result("ui.dialog.confirm");
    EXPECT_EQ(calls().log.back().second, R"({"path":12})");
    EXPECT_FALSE(f.app.dialog);
    f.result("ui.dialog.open", R"({"id": "alert", "fields": {"title": "Hi"}})");
    EXPECT_TRUE(f.result("ui.dialog.confirm").is_null());
    f.result("ui.dialog.open", R"({"id": "menus"})");
    // A dialog that has no confirm step answers with an error, yet it is closed all the same.
    EXPECT_EQ(f.error("ui.dialog.confirm"), "unknown dialog menus");
    EXPECT_FALSE(f.app.dialog);
}

TEST(ControlMethods, OpeningADialogCancelsTheLivePreviewOfTheOneItReplaces) {
    Fixture f;
    f.open({1});
    // Holds on to the document as it was before the preview. The later `ptr_eq` checks compare
    // identity, so cancelling has to restore this very snapshot and not just an equal one.
    const auto before = f.app.session.active_doc()->doc;
    ASSERT_TRUE(f.app.session.begin_interaction("Step and Repeat"));
    ASSERT_TRUE(f.app.session.preview("test.touch", Value(Object{})));
    // Makes sure the preview really replaced the document; otherwise the check after the dialog
    // opens would pass without any cancelling.
    ASSERT_FALSE(f.app.session.active_doc()->doc.ptr_eq(before));
    // The `_previewed` field tells that this form has a live preview running. It is set by hand
    // here because the interaction was started directly on the session.
    f.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:edit.stepAndRepeat", json(R"({"_previewed": true})"));

    f.result("ui.dialog.open", R"({"id": "qrCode"})");
    // Two things must be undone: the document returns to the held snapshot, and the interaction is
    // closed.
    EXPECT_TRUE(f.app.session.active_doc()->doc.ptr_eq(before));
    EXPECT_FALSE(f.app.session.active_doc()->interaction);
    EXPECT_EQ(f.app.dialog->id, "qrCode");
}

TEST(ControlMethods, SetChangesOnlyWhatDiffers) {
    Fixture f;
    f.open({1, 2, 2});
    f.canvas(1000, 800);
    // Equal to the current setting: no command, ok of null.
    EXPECT_TRUE(f.result("ui.set", R"({"rulers": true})").is_null());
    EXPECT_TRUE(f.app.ui.rulers);
    // Differing: the toggle runs and reports the new state.
    EXPECT_EQ(compact(f.result("ui.set", R"({"rulers": false, "textThreads": "yes"})")), "false");
    EXPECT_FALSE(f.app.ui.rulers);
    EXPECT_FALSE(f.app.ui.text_threads);
    // Several members: the last command's outcome.
    EXPECT_EQ(compact(f.result("ui.set", R"({"guides": false, "frameEdges": false, "status": "Hello"})")), "false");
    EXPECT_EQ(f.app.ui.status, "Hello");
    // One call can mix booleans with named values, and the brightness name is accepted in
    // capitals.
    f.result("ui.set", R"({"controlBar": true, "dockExpanded": false, "screenMode": "preview", "brightness": "LIGHT"})");
    EXPECT_TRUE(f.app.ui.control_bar);
    EXPECT_FALSE(f.app.ui.dock_expanded);
    EXPECT_EQ(f.app.ui.screen_mode, velmora_ui::ScreenMode::Preview);
    EXPECT_EQ(f.app.ui.brightness, velmora_ui::theme::Brightness::Light);
    f.app.ui.open_panel = "swatches";
    // The panel closes although the value is a number and not true, and the answer is null.
    EXPECT_TRUE(f.result("ui.set", R"({"closePanel": 1})").is_null());
    EXPECT_FALSE(f.app.ui.open_panel);

    // Pages: 1-based, 0 and 1 both the first page; negative and fractional ignored.
    const auto page_after = [&](const char* params) {
        f.result("ui.set", R"({"page": 4})");
        f.result("ui.set", params);
        return velmora_ui::canvas::current_page(f.app);
    };
    EXPECT_EQ(page_after(R"({"page": 0})"), 0U);
    EXPECT_EQ(page_after(R"({"page": 1})"), 0U);
    EXPECT_EQ(page_after(R"({"page": 5})"), 4U);
    EXPECT_EQ(page_after(R"({"page": -1})"), 3U);
    // A number written with a fraction part is ignored even when it is whole: 1.0 leaves index 3
    // in place.
    EXPECT_EQ(page_after(R"({"page": 1.0})"), 3U);

    // Zoom and fitting.
    f.result("ui.set", R"({"zoom": 2})");
    EXPECT_DOUBLE_EQ(f.app.view()->zoom, 2.0);
    f.result("ui.set", R"({"fit": "anything"})");
    // The fit leaves 920 x 720 of the 1000 x 800 canvas. Across the spread 920 / 1224 is about
    // 0.75 and down it 720 / 792 about 0.91, and the smaller one wins. Any name but "page" is not
    // needed for this: "anything" already fits the spread.
    EXPECT_NEAR(f.app.view()->zoom, 920.0 / 1224.0, 1e-9);  // the spread in view, two pages: 1224 x 792
    f.result("ui.set", R"({"fit": "page"})");
    // A single page is half as wide, 612, so now the height is the tighter limit.
    EXPECT_NEAR(f.app.view()->zoom, 720.0 / 792.0, 1e-9);
}

TEST(ControlMethods, WindowCommands) {
    Fixture f;
    EXPECT_TRUE(f.result("ui.focus").is_null());
    EXPECT_EQ(f.frame.focused, 1);

    f.result("ui.resize");
    f.result("ui.resize", R"({"width": 1000.5, "height": "tall"})");
    f.result("ui.resize", R"({"width": 10, "height": 1e6})");
    // Built as a value because JSON text has no way to write infinity or NaN.
    f.result("ui.resize", Value(Object{{"width", INFINITY}, {"height", NAN}}));
    // One entry per call above. A missing, non-numeric or non-finite side falls back to 1440 or
    // 900, each side on its own. A width of 10 is raised to 900, while a height of a million
    // passes unchanged.
    const std::vector<std::pair<float, float>> expected = {{1440, 900}, {1000.5F, 900}, {900, 1e6F}, {1440, 900}};
    EXPECT_EQ(f.frame.sizes, expected);

    EXPECT_TRUE(f.result("app.quit").is_null());
    // Quitting has two effects to check: the application's flag is set, and the frame is asked to
    // close exactly once.
    EXPECT_TRUE(f.app.quit_without_asking);
    EXPECT_EQ(f.frame.closes_asked, 1);
}

}  // namespace
