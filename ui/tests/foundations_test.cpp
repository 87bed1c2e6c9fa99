// What the control port stands on: the view transform and canvas
// navigation, dialog fields and command forms, and the menu tables.
#include <set>

#include "base/json/record.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/menus/menus.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::compact;
using ui_test::Fixture;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;
using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Xf;

TEST(CanvasView, TransformTurnsAboutTheCanvasCentreAndReturns) {
    const velmora_ui::WindowRect area{0, 0, 200, 100};
    // The canvas centre is (100, 50). Canvas point (10, 0) lies at (-90, -50) from it, one
    // clockwise quarter turn makes that (50, -90), and adding the centre back gives (150, -40).
    const Xf turned = Xf::of(velmora_ui::View{.zoom = 1, .origin = {0, 0}, .rotation = 1}, area);
    EXPECT_EQ(turned.to_screen({10, 0}), (ScreenPoint{150, -40}));
    for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
        // A fractional zoom and an origin off zero make a wrong order of turning, scaling and
        // shifting show up in the round trip, which a plain view could hide.
        const Xf xf = Xf::of(velmora_ui::View{.zoom = 0.75, .origin = {-30, 12.5}, .rotation = rotation}, area);
        const velmora_ui::CanvasPoint back = xf.to_canvas(xf.to_screen({123.25, -47.5}));
        EXPECT_NEAR(back.x, 123.25, 1e-4);
        EXPECT_NEAR(back.y, -47.5, 1e-4);
    }
    // Pins the written form of a default view: a changed default or field name fails here.
    EXPECT_EQ(compact(*base::json::to_value(velmora_ui::View{})),
              R"({"fitted":false,"origin":{"x":-100.0,"y":-100.0},"rotation":0,"zoom":0.5})");
}

TEST(CanvasView, FitZoomAndPages) {
    Fixture f;
    // With nothing open, the call must not leave an entry in the view table either.
    velmora_ui::canvas::set_zoom(f.app, 2);  // no canvas, no document: nothing
    EXPECT_TRUE(f.app.views.empty());
    f.open({1, 2});
    velmora_ui::canvas::fit(f.app, {0, 0, 1000, 800}, "spread");
    // The page is 792 high and the 800 high canvas gives it 720, so 80 stays free. The width would
    // allow (1000 - 80) / 612, about 1.5, so the height decides.
    EXPECT_NEAR(f.app.view()->zoom, 720.0 / 792.0, 1e-12);  // the first spread, one page
    EXPECT_TRUE(f.app.view()->fitted);
    EXPECT_FALSE(velmora_ui::canvas::current_page(f.app));  // no canvas drawn yet
    f.canvas(1000, 800);
    EXPECT_EQ(velmora_ui::canvas::current_page(f.app), 0U);
    // Page indices start at 0 and run on across spreads: with spreads of one and two pages, 2 is
    // the second page of the second spread.
    velmora_ui::canvas::go_to_page(f.app, 2);
    EXPECT_EQ(velmora_ui::canvas::current_page(f.app), 2U);
    velmora_ui::canvas::go_to_page(f.app, 9);  // past the last page: nothing moves
    EXPECT_EQ(velmora_ui::canvas::current_page(f.app), 2U);
    // 100 is beyond the largest zoom and is held at 40.
    velmora_ui::canvas::set_zoom(f.app, 100);
    EXPECT_EQ(f.app.view()->zoom, 40);
    EXPECT_EQ(velmora_ui::canvas::current_page(f.app), 2U);  // about the centre
    velmora_ui::canvas::fit(f.app, *f.app.canvas_rect, "all");
    // Two spreads of 792 stacked with a gap of 72 make 1656, so the zoom is 720 / 1656, about
    // 0.43.
    EXPECT_NEAR(f.app.view()->zoom, 720.0 / (792.0 * 2 + 72), 1e-12);
}

TEST(Dialogs, CommandFieldsOfParameterTexts) {
    // Writes a field as its name, "?" if optional, "!" if boolean, its kind in brackets, then its
    // choices, so one string compares the whole parse.
    const auto describe = [](std::string_view params) {
        std::string out;
        for (const auto& field : velmora_ui::dialogs::command_fields(params)) {
            out += field.name + (field.optional ? "?" : "") + (field.boolean ? "!" : "") + "[" + field.kind + "]";
            for (const auto& choice : field.choices) out += "|" + choice;
            out += " ";
        }
        return out;
    };
    // A kind with bars yields choices and still keeps its full text.
    EXPECT_EQ(describe("{space: cmyk|rgb}"), "space[cmyk|rgb]|cmyk|rgb ");
    // The commas inside [r, g, b] do not end the field.
    EXPECT_EQ(describe("{name, to?: new name, color?: [r, g, b], visible?: bool}"),
              "name[] to?[new name] color?[[r, g, b]] visible?![bool] ");
    // A note in parentheses serves as the kind, with its own colon and semicolon left in it.
    EXPECT_EQ(describe("{name?, page? (1-based; default: current selection's page or 1)}"),
              "name?[] page?[1-based; default: current selection's page or 1] ");
    // A literal true or false marks a field as boolean, just as "bool" does.
    EXPECT_EQ(describe("{dir: folder to create, idml?: true, pdf?: false, instructions?: text}"),
              "dir[folder to create] idml?![true] pdf?![false] instructions?[text] ");
    // The repeated "a" counts once, and "3d" and "my-key" yield no field.
    EXPECT_EQ(describe("{a, a, 3d, my-key, b}"), "a[] b[] ");
    EXPECT_EQ(describe("no braces"), "");
    EXPECT_EQ(describe("{}"), "");
}

TEST(Dialogs, DefaultsAndNormalisedFields) {
    using velmora_ui::dialogs::Dialog;
    // Given parameters go over the defaults unchecked: "x" stays although the other counts are
    // numbers.
    EXPECT_EQ(compact(Dialog::create("insertTable", json(R"({"columns": "x"})")).fields),
              R"({"bodyRows":4,"columns":"x","footerRows":0,"headerRows":0})");
    // The nested weight becomes the dotted key "rule.weight", and the tab and em space become the
    // codes ^t and ^m that can be typed in a field.
    EXPECT_EQ(compact(Dialog::create("footnoteOptions", json(R"({"rule": {"weight": 1}, "separator": "\t\u2003"})")).fields),
              R"({"rule.weight":1,"separator":"^t^m","tab":"numbering"})");
    // A number is taken as points and shown in picas, 36 / 12 = 3p0, while a text keeps its own
    // unit.
    EXPECT_EQ(compact(Dialog::create("frameSize", json(R"({"width": 36, "height": "1in"})")).fields),
              R"({"height":"1in","width":"3p0"})");
    // An unknown kind with parameters that are no object still gives a dialog, with no fields.
    EXPECT_EQ(compact(Dialog::create("unknownKind", json("[1]")).fields), "{}");
    Dialog find = Dialog::create("findChange", Object{});
    EXPECT_FALSE(find.set_field("scope", "all"));  // "all" searches the document as well
    // set_field returns true for these changes to what is searched, and false for new search text.
    EXPECT_TRUE(find.set_field("scope", "story"));
    EXPECT_TRUE(find.set_field("story", 4));
    EXPECT_TRUE(find.set_field("objectMode", true));
    EXPECT_FALSE(find.set_field("find", "x"));
}

TEST(Menus, TablesAndActions) {
    const auto actions = velmora_ui::menus::ui_actions();
    ASSERT_EQ(actions.size(), 135U);
    // A set drops repeats, so its size matching the plain count below proves that no two actions
    // share a shortcut.
    std::set<std::string_view> shortcuts;
    std::size_t with_shortcut = 0;
    for (const auto& action : actions) {
        if (!action.shortcut) continue;
        ++with_shortcut;
        shortcuts.insert(*action.shortcut);
        EXPECT_EQ(velmora_engine::cmd::find_command(action.key), nullptr) << action.key;
    }
    EXPECT_EQ(with_shortcut, 58U);
    EXPECT_EQ(shortcuts.size(), 58U);
    ASSERT_NE(velmora_ui::menus::find_ui_action("app.save"), nullptr);
    EXPECT_EQ(*velmora_ui::menus::find_ui_action("app.save")->shortcut, "Cmd+S");
    EXPECT_EQ(velmora_ui::menus::find_ui_action("file.close"), nullptr);
    std::size_t entries = 0;
    for (const auto& menu : velmora_ui::menus::menu_table()) entries += menu.entries.size();
    EXPECT_EQ(entries, 556U);  // with the File menu's Quit

    Fixture f;
    // An empty result means the key is not handled here; a handled action that fails returns a
    // result holding its error, as the next check but one shows.
    EXPECT_FALSE(velmora_ui::menus::run_ui(f.app, "file.save", Object{}));
    EXPECT_FALSE(velmora_ui::menus::run_ui(f.app, "help.", Object{}));
    EXPECT_EQ(velmora_ui::menus::run_ui(f.app, "app.rubyDialog", Object{})->error(), "no document open");
    // Case and spaces do not matter in a level's name. Parameters that are no object give Dark.
    const std::pair<const char*, velmora_ui::theme::Brightness> levels[] = {
        {R"({"brightness": "Medium Light"})", velmora_ui::theme::Brightness::MediumLight},
        {R"({"brightness": "highcontrast"})", velmora_ui::theme::Brightness::HighContrast},
        {R"({"brightness": "medium-dark"})", velmora_ui::theme::Brightness::Dark},
        {"[]", velmora_ui::theme::Brightness::Dark},
    };
    for (const auto& [params, level] : levels) {
        // Light is expected by no row, so a run that changes nothing fails.
        f.app.ui.brightness = velmora_ui::theme::Brightness::Light;
        EXPECT_TRUE(f.app.run("window.brightness", json(params)));
        EXPECT_EQ(f.app.ui.brightness, level) << params;
    }
    // Panels without a docking layout: dock tabs open in the dock, others toggle the flyout.
    f.app.ui.dock_expanded = false;
    f.app.run("window.panel", json(R"({"panel": "pages"})"));
    // Asking for a dock tab twice leaves it open, unlike the flyout below, which the second
    // request closes.
    f.app.run("window.panel", json(R"({"panel": "pages"})"));
    EXPECT_EQ(f.app.ui.dock_tab, "pages");
    EXPECT_TRUE(f.app.ui.dock_expanded);
    f.app.run("window.panel", json(R"({"panel": "swatches"})"));
    EXPECT_EQ(f.app.ui.open_panel, "swatches");
    f.app.run("window.panel", json(R"({"panel": "swatches"})"));
    EXPECT_FALSE(f.app.ui.open_panel);
    EXPECT_EQ(f.app.run("help.about", json(R"({"tab": "Credits"})")).error(),
              "help.about: unknown tab `Credits` (about, contributors, models)");
    // The tab name matches in any case and is stored as its place in the list, models being 2; an
    // "open" that is no boolean still opens the window.
    EXPECT_TRUE(f.app.run("help.about", json(R"({"tab": "MODELS", "open": "yes"})")));
    EXPECT_EQ(f.app.ui.about_tab, 2);
    EXPECT_TRUE(f.app.ui.about);
}

}  // namespace
