// Menu item state, the dispatcher's order and parameter reading, the native
// menu's entry, the dialogs menu items open, and the panels' selection queries.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include "engine/cmd/registry.hpp"
#include "engine/tooling.hpp"
#include "helpers.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menus/menus.hpp"
#include "ui/menus/openers.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;
namespace menus = velmora_ui::menus;

// An application over the full command registry.
struct FullApp {
    // The session is built over the real command table instead of stubs, so the results below
    // depend on how the engine's own commands behave, not just on the menu code.
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    ui_test::TestFrame frame;

    // An ASSERT in a helper returns from the helper alone. A failure is recorded here, but the
    // calling test goes on to its next line.
    void new_document() { ASSERT_TRUE(app.run("file.new", Object{})); }
    // A selected text frame.
    void text_frame() {
        auto made = app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text"})"));
        ASSERT_TRUE(made);
        // The pointer leads into the value held by `made`, so it is good for as long as `made`
        // lives. The id itself is copied into the array passed to selection.set.
        const Value* id = made->find("id");
        ASSERT_NE(id, nullptr) << compact(*made);
        ASSERT_TRUE(app.run("selection.set", Object{{"ids", base::json::Array{*id}}}));
    }
    // An empty string stands for "no dialog", which lets a test compare ids without looking at the
    // optional first.
    std::string dialog() const { return app.dialog ? app.dialog->id : std::string(); }
    // The result has three states: true is an item with its mark on, false an item whose mark is
    // off, and nullopt an item that carries no mark for these parameters.
    std::optional<bool> check(std::string_view key, std::string_view params) {
        return menus::checked(app, key, json(params));
    }
};

// A command that is not in the registry, or that has no check of its own, counts as available.
// Otherwise the check's result decides: a value means available, an error means not.
bool spec_available(const velmora_engine::Session& session, std::string_view name) {
    const auto* spec = velmora_engine::cmd::find_command(name);
    return spec == nullptr || spec->enabled == nullptr || spec->enabled(session).has_value();
}

TEST(MenuItemState, EnabledWithoutADocument) {
    FullApp m;
    const auto& session = m.app.session;
    EXPECT_TRUE(menus::menu_enabled(session, "app.save"));
    EXPECT_TRUE(menus::menu_enabled(session, "window.split"));
    EXPECT_TRUE(menus::menu_enabled(session, "help.about"));
    EXPECT_FALSE(menus::menu_enabled(session, "view.rulers"));
    EXPECT_FALSE(menus::menu_enabled(session, "color.swapFillStroke"));
    // An unknown key is not greyed out. Running one ends in the engine's "unknown command" error,
    // as the dispatcher tests further down show.
    EXPECT_TRUE(menus::menu_enabled(session, "no.such.key"));
    // The fit items are compared with the check of object.fit instead of a fixed answer, so the
    // menu and the engine command must agree whatever that check says.
    for (std::string_view key : {"fit.frameToContent", "fit.contentToFrame", "fit.centerContent"})
        EXPECT_EQ(menus::menu_enabled(session, key), spec_available(session, "object.fit")) << key;
    EXPECT_EQ(menus::menu_enabled(session, "edit.undo"), spec_available(session, "edit.undo"));
    // This has to stop the test on failure: if Cut were already enabled here, the focused-field
    // expectations that follow would prove nothing.
    ASSERT_FALSE(menus::menu_enabled(session, "edit.cut"));

    // A focused text field takes the editing items, whatever the document.
    m.frame.text_field = true;
    EXPECT_TRUE(menus::native_menu_enabled(session, m.frame, "edit.cut"));
    EXPECT_TRUE(menus::native_menu_enabled(session, m.frame, "edit.selectAll"));
    // The text field's override covers editing keys. An item such as the rulers still gets its
    // answer from the session, which has no document yet.
    EXPECT_FALSE(menus::native_menu_enabled(session, m.frame, "view.rulers"));
    m.frame.text_field = false;
    // With the focus flag cleared the same key falls back to the session's answer, so nothing of
    // the override is kept between calls.
    EXPECT_FALSE(menus::native_menu_enabled(session, m.frame, "edit.cut"));

    m.new_document();
    EXPECT_TRUE(menus::menu_enabled(m.app.session, "view.rulers"));
    EXPECT_EQ(menus::menu_enabled(m.app.session, "fit.frameToContent"), spec_available(m.app.session, "object.fit"));
}

TEST(MenuItemState, DeleteAllGuidesOnSpreadNeedsGuidesOnTheSpreadInView) {
    FullApp m;
    // Three single pages give a spread with index 1 besides the first one, which guide_on(1) below
    // needs.
    ASSERT_TRUE(m.app.run("file.new", json(R"({"pages": 3, "facingPages": false})")));
    // The parameters are put together as JSON text: guide_on(1) sends {"orientation": "vertical",
    // "position": 100, "spread": 1}.
    const auto guide_on = [&](int spread) {
        const std::string params = R"({"orientation": "vertical", "position": 100, "spread": )" +
                                   std::to_string(spread) + "}";
        ASSERT_TRUE(m.app.run("guide.add", json(params.c_str())));
    };
    EXPECT_FALSE(menus::menu_enabled(m.app, "app.deleteAllGuides"));
    // A guide on another spread than the one in view (the first) does not count.
    guide_on(1);
    EXPECT_FALSE(menus::menu_enabled(m.app, "app.deleteAllGuides"));
    m.app.ui.status.clear();
    // Activation repeats the availability check, so a key that arrives although its item is
    // disabled ends in a status message and changes nothing.
    menus::activate(m.app, "app.deleteAllGuides", Value());
    EXPECT_EQ(m.app.ui.status, "not available right now: the spread in view has no guides");
    guide_on(0);
    EXPECT_TRUE(menus::menu_enabled(m.app, "app.deleteAllGuides"));
    EXPECT_TRUE(menus::menu_enabled(m.app.session, "app.deleteAllGuides"));  // the session alone knows no view
    menus::activate(m.app, "app.deleteAllGuides", Value());
    EXPECT_FALSE(menus::menu_enabled(m.app, "app.deleteAllGuides"));
    // Both spreads held one guide before the deletion. Asking for spread 1 by index shows that the
    // action was limited to the spread in view.
    const auto listed = m.app.run("guide.list", json(R"({"spread": 1})"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->as_array().size(), 1U);  // the other spread's guide stays
}

TEST(MenuItemState, ActionsWithNothingSuitableSelectedAreDisabledAndSayWhy) {
    FullApp m;
    m.new_document();
    const struct {
        std::string_view key;
        std::string_view why;
    } cases[] = {
        {"app.storyEditor", "select a text frame or place the cursor in text"},
        {"app.insertTableDialog", "place the insertion point in text"},
        {"app.insertXrefDialog", "place the insertion point in text"},
        {"app.insertCurrentPageNumber", "place the insertion point in text"},
        {"app.layerOptions", "select a frame with a placed graphic"},
        {"app.placeAndLink", "select a text frame"},
        {"app.graphicCell", "place the insertion point in a table cell"},
        {"fit.fillFrameProportionally", "select a frame with a placed graphic"},
        {"fit.contentProportionally", "select a frame with a placed graphic"},
        {"fit.frameToContent", "select a frame with a placed graphic"},
        {"fit.contentToFrame", "select a frame with a placed graphic"},
        {"fit.centerContent", "select a frame with a placed graphic"},
    };
    // The cases share one application. That works because a refused action leaves no dialog behind
    // and the document and selection stay as they were.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(menus::menu_enabled(m.app.session, c.key));
        // Several cases in a row expect the same text, so a message left over from the previous
        // case could pass for this one if the status were not cleared.
        m.app.ui.status.clear();
        menus::activate(m.app, c.key, Value());
        EXPECT_EQ(m.app.ui.status, "not available right now: " + std::string(c.why));
        EXPECT_EQ(m.dialog(), "");
    }
    // Parameters of its own (a story given by id) leave the action to decide.
    m.app.ui.status.clear();
    menus::activate(m.app, "app.storyEditor", json(R"({"story": 987654})"));
    EXPECT_EQ(m.app.ui.status, "");

    // A selected text frame is enough for the story editor and Place and Link, not for a table.
    m.text_frame();
    EXPECT_TRUE(menus::menu_enabled(m.app.session, "app.storyEditor"));
    EXPECT_TRUE(menus::menu_enabled(m.app.session, "app.placeAndLink"));
    // The frame is selected as an object and there is no insertion point in its text, which is
    // what a table needs.
    EXPECT_FALSE(menus::menu_enabled(m.app.session, "app.insertTableDialog"));
    EXPECT_FALSE(menus::menu_enabled(m.app.session, "fit.centerContent"));
    auto graphic = m.app.run("frame.create", json(R"({"rect": [300, 72, 400, 144], "content": "graphic"})"));
    ASSERT_TRUE(graphic);
    const std::uint64_t id = graphic->find("id")->as_u64();
    // The new selection takes the place of the text frame. The last expectation of this test
    // relies on it: Place and Link is disabled again once the graphic frame is selected.
    ASSERT_TRUE(m.app.run("selection.set", Object{{"ids", base::json::Array{id}}}));
    EXPECT_FALSE(menus::menu_enabled(m.app.session, "fit.centerContent")) << "an empty graphic frame";
    // The frame given a placed graphic.
    auto placed = m.app.session.edit([&](velmora_doc::Document& doc, velmora_doc::selection::Selection&)
                                         -> velmora_engine::cmd::Result {
        doc.item_mut(id)->content = velmora_doc::item::Graphic{};
        return Value();
    });
    ASSERT_TRUE(placed);
    // The selection is the same as for the empty graphic frame above, so it is the frame's content
    // that turns the item on.
    EXPECT_TRUE(menus::menu_enabled(m.app.session, "fit.centerContent"));
    EXPECT_TRUE(menus::menu_enabled(m.app.session, "app.layerOptions"));
    EXPECT_FALSE(menus::menu_enabled(m.app.session, "app.placeAndLink"));
}

TEST(MenuItemState, CheckMarksFollowTheInterfaceState) {
    FullApp m;
    m.app.ui.rulers = true;
    // Comparing an optional with a bool also checks that it holds a value. A nullopt would fail
    // here and would fail against false as well.
    EXPECT_EQ(m.check("view.rulers", "null"), true);
    m.app.ui.rulers = false;
    EXPECT_EQ(m.check("view.rulers", "null"), false);
    // Save is a plain action with no state behind it, so its answer is nullopt and not an unticked
    // false.
    EXPECT_EQ(m.check("app.save", "null"), std::nullopt);

    // Exactly one of the five screen modes is on; an unknown mode carries no mark.
    m.app.ui.screen_mode = velmora_ui::ScreenMode::Normal;
    EXPECT_EQ(m.check("view.screenMode", R"({"mode": "normal"})"), true);
    for (std::string_view mode : {"preview", "bleed", "slug", "presentation"})
        EXPECT_EQ(m.check("view.screenMode", fmt::format(R"({{"mode": "{}"}})", mode)), false) << mode;
    EXPECT_EQ(m.check("view.screenMode", R"({"mode": "huge"})"), std::nullopt);
    // A number where the mode's name belongs is treated like an unknown name: no mark at all, not
    // an unticked one.
    EXPECT_EQ(m.check("view.screenMode", R"({"mode": 1})"), std::nullopt);

    // Interface language: the English entry is on for the empty code.
    EXPECT_EQ(m.check("app.language", R"({"lang": ""})"), true);
    EXPECT_EQ(m.check("app.language", R"({"lang": "de"})"), false);
    m.app.ui.language = "de";
    EXPECT_EQ(m.check("app.language", R"({"lang": ""})"), false);
    EXPECT_EQ(m.check("app.language", R"({"lang": "de"})"), true);

    // Workspaces, built-in or saved, by name.
    m.app.ui.workspace = "Essentials";
    EXPECT_EQ(m.check("window.workspace", R"({"name": "Essentials"})"), true);
    EXPECT_EQ(m.check("window.workspace", R"({"name": "Mine"})"), false);
    m.app.ui.workspace = "Mine";
    EXPECT_EQ(m.check("window.workspace", R"({"name": "Mine"})"), true);
    // Without a name the workspace item answers false, unlike the screen mode, where parameters
    // that name no known mode give nullopt.
    EXPECT_EQ(m.check("window.workspace", "null"), false);

    m.app.ui.brightness = velmora_ui::theme::Brightness::MediumLight;
    EXPECT_EQ(m.check("window.brightness", R"({"brightness": "mediumLight"})"), true);
    EXPECT_EQ(m.check("window.brightness", R"({"brightness": "light"})"), false);

    m.app.ui.proof_setup.simulatePaper = true;
    // The parameter says which proof setting the item stands for, and the mark shows that
    // setting's current value. Asking does not toggle it, and empty parameters, as in the next
    // line, name no setting and so get no mark.
    EXPECT_EQ(m.check("view.proofSetup", R"({"simulatePaper": "toggle"})"), true);
    EXPECT_EQ(m.check("view.proofSetup", "{}"), std::nullopt);
    EXPECT_EQ(m.check("changes.track", "null"), false);  // no document
}

// The check state of every item of `key` in the menus, by label.
std::vector<std::pair<std::string, std::optional<bool>>> item_checks(FullApp& m, std::string_view key) {
    std::vector<std::pair<std::string, std::optional<bool>>> out;
    // A lambda cannot refer to itself by name, so it is passed to itself as `self` in order to
    // descend into submenus of any depth.
    const auto walk = [&](const auto& self, const std::vector<menus::Item>& items) -> void {
        for (const auto& item : items) {
            // command() gives null for separators and submenus. The state is then asked with the
            // item's own parameters, because several items can share one key and differ in those
            // alone.
            if (const auto* command = item.command(); command != nullptr && command->key == key)
                out.emplace_back(command->label, menus::checked(m.app, key, command->params));
            if (const auto* submenu = item.submenu()) self(self, submenu->children);
        }
    };
    for (const auto& [name, items] : menus::menu_tree()) walk(walk, items);
    return out;
}

TEST(MenuItemState, RotationAndStoryDirectionItems) {
    FullApp m;
    m.new_document();
    // Only Clear Rotation can carry a mark.
    const auto rotations = item_checks(m, "view.rotateSpread");
    // The count must hold before the loop runs, since a loop over an empty list would pass without
    // checking anything.
    ASSERT_EQ(rotations.size(), 4U);
    // This checks in both directions: Clear Rotation must have a state, on or off, and the other
    // three must have none.
    for (const auto& [label, state] : rotations) EXPECT_EQ(state.has_value(), label == "Clear Rotation") << label;
    EXPECT_EQ(m.check("view.rotateSpread", R"({"angle": 0.0})"), std::nullopt);

    // No text and no text frame selected: neither direction is checkable.
    const auto directions = item_checks(m, "type.storyDirection");
    ASSERT_EQ(directions.size(), 2U);
    // Testing the optional itself asks whether it holds a value, so this expects nullopt. A state
    // of false would fail.
    for (const auto& [label, state] : directions) EXPECT_FALSE(state) << label;

    // A text frame selected: its horizontal story marks Horizontal.
    m.text_frame();
    auto* state = m.app.session.active_doc();
    // The ASSERTs in text_frame() do not end this test, so the selection is checked again before
    // the expectations that depend on it.
    ASSERT_FALSE(state->selection.items.empty());
    EXPECT_EQ(m.check("type.storyDirection", R"({"vertical": false})"), true);
    EXPECT_EQ(m.check("type.storyDirection", R"({"vertical": true})"), false);
    EXPECT_EQ(m.check("type.storyDirection", R"({"vertical": "yes"})"), std::nullopt);
}

TEST(MenuItemState, TheListOfAllItemsHoldsCommandsWithTheirPaths) {
    const auto items = menus::all_menu_items();
    // Path and label are compared as one pair, so a label found under another menu does not count.
    // The path joins the menu and its submenus with a slash, as in "Edit/Interface Language".
    const auto has = [&](std::string_view path, std::string_view label) {
        return std::ranges::find(items, std::pair<std::string, std::string>(path, label)) != items.end();
    };
    EXPECT_TRUE(has("Edit/Interface Language", "Deutsch"));
    EXPECT_TRUE(has("File", "Save As\u2026"));
    EXPECT_FALSE(has("Edit", "Interface Language"));  // submenus are no items
    for (const auto& [path, label] : items) {
        EXPECT_FALSE(label.empty()) << path;
        // A lone "-" is how the menu tables write a separator, so finding it as a label would mean
        // that separators had got into the list.
        EXPECT_NE(label, "-") << path;
    }
    EXPECT_EQ(items.front().first, "File");
}

// --- The dispatcher -------------------------------------------------------------

TEST(MenuDispatch, DockingKeysAreClaimedFirst) {
    FullApp m;
    // run_ui answers in two layers. The outer optional is empty when the key is no UI action, and
    // the inner result holds either the action's value or its error text. Here the key is claimed,
    // yet the action fails for want of a panel name.
    const auto outcome = menus::run_ui(m.app, "window.panel.float", Object{});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, std::unexpected(std::string("panel must name a registered panel")));
    // Without a docking layout "window.panel" is the panels' own action.
    ASSERT_TRUE(menus::run_ui(m.app, "window.panel", json(R"({"panel": "swatches"})")));
    EXPECT_EQ(m.app.ui.open_panel, "swatches");
    m.app.ui.docking.emplace();
    // With a docking layout in place the same key takes another route. It is still claimed, but
    // the freshly made layout gives an error, and open_panel keeps "swatches", which shows that
    // the panels' own action did not run as well.
    const auto docked = menus::run_ui(m.app, "window.panel", json(R"({"panel": "layers"})"));
    ASSERT_TRUE(docked);
    EXPECT_FALSE(docked->has_value());
    EXPECT_EQ(m.app.ui.open_panel, "swatches");
    EXPECT_FALSE(menus::run_ui(m.app, "app.tablePanel", Object{})->has_value());
}

TEST(MenuDispatch, ParametersOfTheWrongShapeCountAsAbsent) {
    FullApp m;
    // A switch toggles unless `on` is a JSON boolean.
    const std::pair<std::string_view, bool> cases[] = {
        {R"({"on": "true"})", true}, {R"({"on": "true"})", false}, {R"([true])", true},
        {R"({"on": false})", false}, {R"({"on": false})", false}, {R"({"on": true})", true},
    };
    // The order of the cases matters because the switch keeps its state between them. From off,
    // the string "true" toggles it on and then off again, and the array toggles it on. The two
    // false values then set it off and leave it off, and the last one sets it on.
    for (const auto& [params, expected] : cases) {
        const auto outcome = menus::run_ui(m.app, "view.proofColors", json(params));
        ASSERT_TRUE(outcome && outcome->has_value()) << params;
        // The first star opens the optional and the second the result inside it. The action
        // returns the switch's new state, so the expected value is what the toggle arrived at.
        EXPECT_EQ(**outcome, Value(expected)) << params;
    }
    // An array in place of an object: the defaults apply.
    m.app.ui.screen_mode = velmora_ui::ScreenMode::Slug;
    // The mode was Slug before the call, so ending in Normal shows that the default was really
    // applied. It also shows that "preview" inside the array was not read.
    ASSERT_TRUE(menus::run_ui(m.app, "view.screenMode", json(R"(["preview"])")));
    EXPECT_EQ(m.app.ui.screen_mode, velmora_ui::ScreenMode::Normal);
    ASSERT_TRUE(menus::run_ui(m.app, "help.about", json("[1, 2]")));
    EXPECT_TRUE(m.app.ui.about);
}

TEST(MenuDispatch, UnknownAndBareHelpKeysGoToTheEngine) {
    FullApp m;
    for (std::string_view key : {"help.", "help.nowhere", "view.nothing"}) {
        // An empty outer optional means the UI does not claim the key. app.run then passes it on,
        // and the error text checked below is the engine's.
        EXPECT_FALSE(menus::run_ui(m.app, key, Object{})) << key;
        const auto outcome = m.app.run(key, Object{});
        ASSERT_FALSE(outcome) << key;
        EXPECT_EQ(outcome.error(), fmt::format("unknown command `{}`", key));
    }
    // Keys that begin with "help." can queue a web address, so this makes sure that a failed
    // lookup left nothing in the queue.
    EXPECT_TRUE(m.app.ui.pending_urls.empty());
}

// --- Activation -------------------------------------------------------------------

// A tool that takes typed text, as the type tool does with a caret.
class TypingTool final : public velmora_engine::tooling::Tool {
public:
    [[nodiscard]] std::string id() const override { return "type"; }
    std::vector<velmora_engine::tooling::Action> pointer(const velmora_engine::tooling::ToolContext&,
                                                         const velmora_engine::tooling::PointerEvent&) override {
        return {};
    }
    // This answer is what makes the session's wants_text() true while the tool is set, and so
    // sends Copy to the text although no field has the focus.
    [[nodiscard]] bool wants_text(const velmora_engine::tooling::ToolContext&) const override { return true; }
};

// The key presses waiting for the next frame, as (key, shift) of each press.
std::vector<std::pair<velmora_ui::Key, bool>> queued_presses(const velmora_ui::VelmoraApp& app) {
    std::vector<std::pair<velmora_ui::Key, bool>> out;
    // Key releases and other kinds of input in the queue are skipped, so one forwarded shortcut
    // counts once.
    for (std::size_t i = 0; i < app.forwarded_input.size(); ++i)
        if (const auto* key = std::get_if<velmora_ui::KeyEvent>(&app.forwarded_input[i]); key && key->pressed) {
            // The command modifier is checked here because the returned pairs leave it out. EXPECT
            // is used since an ASSERT cannot stand in a function that returns a value.
            EXPECT_TRUE(key->modifiers.command);
            out.emplace_back(key->key, key->modifiers.shift);
        }
    return out;
}

TEST(MenuActivation, NativeEditingKeysGoToTheFocusedField) {
    using velmora_ui::Key;
    ui_test::Fixture f;
    f.open({1});
    // A focused field takes Paste; the document's paste does not run.
    f.frame.text_field = true;
    menus::activate_native(f.app, f.frame, "edit.paste", Value());
    EXPECT_EQ(queued_presses(f.app), (std::vector<std::pair<Key, bool>>{{Key::V, false}}));
    // The key press merely waits in the queue, so a repaint has to be requested for a frame to
    // come and take it.
    EXPECT_GT(f.frame.repaints, 0);
    EXPECT_TRUE(ui_test::calls().log.empty());
    menus::activate_native(f.app, f.frame, "edit.redo", Value());
    // Redo is sent as Z with shift. The V from the paste is still in the queue, which is why the
    // last entry is looked at and not the whole list.
    EXPECT_EQ(queued_presses(f.app).back(), std::make_pair(Key::Z, true));
    // Clear has no key press to stand for it, so forwarding refuses it and leaves the key to the
    // caller.
    EXPECT_FALSE(menus::forward_to_text_edit(f.app, f.frame, "edit.clear"));

    // With parameters the key is activated as it is.
    f.app.forwarded_input = {};
    // The field still has the focus here. It is the empty object in place of a null value that
    // counts as parameters, so the command runs and no key press is queued.
    menus::activate_native(f.app, f.frame, "file.save", Object{});
    EXPECT_TRUE(queued_presses(f.app).empty());
    EXPECT_EQ(ui_test::calls().log.size(), 1U);

    // A tool editing text: Copy goes to the text, Undo to the document.
    f.frame.text_field = false;
    f.app.session.tool = std::make_unique<TypingTool>();
    // The rest of the test rests on the session having taken up the tool, so it stops here if the
    // tool is not asked.
    ASSERT_TRUE(f.app.session.wants_text());
    menus::activate_native(f.app, f.frame, "edit.copy", Value());
    EXPECT_EQ(queued_presses(f.app), (std::vector<std::pair<Key, bool>>{{Key::C, false}}));
    menus::activate_native(f.app, f.frame, "edit.undo", Value());
    // The one press is still the C from Copy. Undo added none, because it steps back the document
    // and not the text being typed.
    EXPECT_EQ(queued_presses(f.app).size(), 1U);
}

TEST(MenuActivation, DialogFirstCommandsOpenTheirDialogs) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"file.print", "print"},
        {"zavedu.documentSetup", "documentSetup"},
        {"toc.generate", "cmd:toc.generate"},
        {"zavedu.marginsAndColumns", "marginsAndColumns"},
        {"style.paragraph.create", "paragraphStyleOptions"},
        {"style.character.create", "characterStyleOptions"},
    };
    // Every case gets a fresh application, so a dialog left open by one key cannot satisfy the
    // next. An id such as "cmd:toc.generate" is a form named after its command, while the others
    // have dialogs of their own.
    for (const auto& [key, dialog] : cases) {
        FullApp m;
        m.new_document();
        menus::activate(m.app, key, Value());
        EXPECT_EQ(m.dialog(), dialog) << key;
    }
    FullApp m;
    m.new_document();
    menus::activate(m.app, "file.print", Value());
    ASSERT_EQ(m.dialog(), "print");
    for (std::string_view field : {"printers", "printer", "copies", "range", "pages", "spreads", "marks", "bleed"})
        EXPECT_NE(m.app.dialog->fields.find(field), nullptr) << field;
    EXPECT_EQ(m.app.dialog->s("range"), "all");
    // The print dialog is still open at this point, and the style dialog takes its place. The
    // proposed name for the new style is found in "rename", whereas the options of an existing
    // style are checked through "name".
    menus::activate(m.app, "style.paragraph.create", Value());
    EXPECT_EQ(m.app.dialog->s("rename"), "Paragraph Style 1");
    EXPECT_EQ(m.app.dialog->s("section"), "general");

    // Without a document most of them open nothing.
    FullApp bare;
    for (std::string_view key : {"zavedu.documentSetup", "toc.generate", "style.character.create"}) {
        menus::activate(bare.app, key, Value());
        EXPECT_EQ(bare.dialog(), "") << key;
    }
}

TEST(MenuActivation, StyleOptionsOpenForRealStylesOnly) {
    FullApp m;
    m.new_document();
    // The flag picks the kind of style: false for character styles, true for paragraph styles.
    // Each kind has its own placeholder name that cannot be edited, so "[None]" is refused here
    // but accepted for paragraphs further down.
    velmora_ui::dialogs::open_style_options(m.app, false, "[None]");
    EXPECT_EQ(m.dialog(), "");
    velmora_ui::dialogs::open_style_options(m.app, true, "[No Paragraph Style]");
    EXPECT_EQ(m.dialog(), "");
    velmora_ui::dialogs::open_style_options(m.app, true, "[None]");  // no placeholder for paragraphs
    ASSERT_EQ(m.dialog(), "paragraphStyleOptions");
    EXPECT_EQ(m.app.dialog->s("name"), "[None]");
    // Editing a style with no text selected goes on to the command itself.
    m.app.dialog.reset();
    menus::activate(m.app, "style.paragraph.edit", Value());
    // The test fixes just that the options dialog stays away. What the command itself opens or
    // reports is left open.
    EXPECT_NE(m.dialog(), "paragraphStyleOptions");
}

TEST(MenuActivation, AReplacedDialogKeepsThePendingPdfImport) {
    FullApp m;
    m.new_document();
    m.app.dialog = velmora_ui::dialogs::Dialog::create("pdfImport", Object{});
    m.app.pending_pdf_import.emplace();
    // Replacing the import dialog must not discard the import waiting behind it. Find/Change is
    // handled the other way round: there the context goes with the dialog.
    menus::activate(m.app, "zavedu.marginsAndColumns", Value());
    EXPECT_EQ(m.dialog(), "marginsAndColumns");
    EXPECT_TRUE(m.app.pending_pdf_import);
}

// --- Updating links ---------------------------------------------------------------

ui_test::Value& link_list() {
    // The stub below is a plain function without captures, so the list it returns lives in a
    // static that the test can fill beforehand.
    static Value list;
    return list;
}
// The parameters are ignored and the full list comes back, so narrowing it to one target, such as
// story 9 at the end of the test, has to happen in the code that asks.
velmora_engine::cmd::Result links_list_stub(velmora_engine::Session&, const Value&) { return link_list(); }
// The call is recorded so that the test can tell whether an update ran. Two warnings are returned
// to show which of them reaches the status line.
velmora_engine::cmd::Result links_update_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("links.update", p);
    return json(R"({"updated": 1, "warnings": ["first", "second"]})");
}

TEST(MenuActivation, UpdatingLinksAsksBeforeReplacingLayoutEdits) {
    using velmora_engine::cmd::CommandSpec;
    static const CommandSpec specs[] = {
        {.name = "links.list", .run = links_list_stub},
        {.name = "links.update", .run = links_update_stub},
    };
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    // The call log is shared by the tests in this program, so entries from earlier ones have to go
    // before it is counted.
    ui_test::calls().log.clear();
    link_list() = json(R"([
        {"asset": 4, "name": "a.png", "status": "modified"},
        {"story": 7, "name": "one.txt", "status": "modified", "edited": true},
        {"story": 8, "name": "two.txt", "status": "ok", "edited": true},
        {"story": 9, "name": "three.txt", "status": "modified", "edited": true}
    ])");
    // Null parameters cover all links. A file is listed when it is both modified and edited:
    // one.txt and three.txt qualify, a.png has no edits to lose, and two.txt is edited but its
    // status is "ok".
    menus::activate(app, "links.update", Value());
    ASSERT_TRUE(app.dialog);
    EXPECT_EQ(app.dialog->id, "updateLink");
    EXPECT_EQ(app.dialog->s("files"), "one.txt, three.txt");
    // The dialog keeps the target of the update, with the null parameters turned into an empty
    // object. Nothing has been updated yet, as the empty log in the next line shows.
    EXPECT_EQ(compact(*app.dialog->fields.find("target")), "{}");
    EXPECT_TRUE(ui_test::calls().log.empty());

    // A graphic never counts as edited: the update runs at once, its first warning shown.
    app.dialog.reset();
    menus::activate(app, "links.update", json(R"({"asset": 4})"));
    EXPECT_FALSE(app.dialog);
    ASSERT_EQ(ui_test::calls().log.size(), 1U);
    EXPECT_EQ(ui_test::calls().log[0].second, R"({"asset":4})");
    EXPECT_EQ(app.ui.status, "first");

    // The panel's function is called directly here, without going through activation, and asks the
    // same question. The target limits the list to the one story.
    velmora_ui::panels::properties::update_links(app, json(R"({"story": 9})"));
    ASSERT_TRUE(app.dialog);
    EXPECT_EQ(app.dialog->s("files"), "three.txt");
}

// --- Colour queries ---------------------------------------------------------------

TEST(PanelQueries, SwatchesGoToTextOrObjectsAndAreRemembered) {
    FullApp m;
    EXPECT_FALSE(velmora_ui::panels::sel_info(m.app));
    EXPECT_FALSE(velmora_ui::panels::colors_affect_text(m.app));
    m.new_document();
    m.text_frame();
    const auto info = velmora_ui::panels::sel_info(m.app);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count, 1U);
    EXPECT_TRUE(info->is_text);
    // Selecting a text frame does not by itself direct colours at its text. The formatting switch
    // set in the next line does that.
    EXPECT_FALSE(velmora_ui::panels::colors_affect_text(m.app));
    m.app.ui.formatting_affects_text = true;
    EXPECT_TRUE(velmora_ui::panels::colors_affect_text(m.app));
    m.app.ui.formatting_affects_text = false;

    // The switch is off again, so the swatch goes to the frame itself. The false argument picks
    // the fill, which is where the colour and its tint are read back.
    ASSERT_TRUE(velmora_ui::panels::apply_swatch(m.app, false, "[Black]", 0.5F));
    const auto target = velmora_ui::panels::color_target(m.app);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->fill, "[Black]");
    EXPECT_FLOAT_EQ(target->fill_tint, 0.5F);
    EXPECT_EQ(m.app.ui.last_color, "[Black]");

    // Neither "[None]" nor a name without a swatch replaces the remembered colour, so "[Black]"
    // from the successful call stays.
    velmora_ui::panels::remember_swatch(m.app, "[None]");
    velmora_ui::panels::remember_swatch(m.app, "No Such Swatch");
    EXPECT_EQ(m.app.ui.last_color, "[Black]");
    EXPECT_FALSE(m.app.ui.last_gradient);
}

}  // namespace
