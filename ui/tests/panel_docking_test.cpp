// The panel catalogue, the panel commands and the older arrangement they
// start from.
#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "ui/panel_docking.hpp"
#include "ui/tests/helpers.hpp"

namespace {

namespace docking = velmora_ui::panel_docking;
namespace model = tovel_ui::docking::model;
using ui_test::json;

// Only the JSON shape is checked here; a layout with an unregistered panel such as "Info" is read
// without complaint and left for docking::valid to refuse. Text that cannot be read marks the test
// as failed and gives an empty layout, so the caller carries on.
model::Zavedu layout_of(std::string_view text) {
    auto read = base::json::read<model::Zavedu>(json(text));
    EXPECT_TRUE(read.has_value()) << text;
    return read ? std::move(*read) : model::Zavedu{};
}

struct PanelApp {
    ui_test::Fixture f;

    void store(std::string_view layout) { f.app.ui.docking = velmora_ui::DockingLayout{json(layout)}; }
    // Reads the layout back through its compact text, so tests compare model values. A layout must
    // be stored already, because the optional is dereferenced without a check.
    model::Zavedu stored() const { return layout_of(ui_test::compact(f.app.ui.docking->value)); }
    // docking::command answers on two levels: an empty optional means the key was not handled,
    // while an error inside it means the call was handled and refused. Here the first is a test
    // failure, so tests that expect an unhandled key call docking::command directly.
    std::expected<base::json::Value, std::string> run(std::string_view key, std::string_view params) {
        auto outcome = docking::command(f.app, key, json(params));
        EXPECT_TRUE(outcome.has_value()) << key << " was not answered";
        return outcome ? std::move(*outcome) : std::unexpected(std::string("unanswered"));
    }
};

constexpr std::string_view kThreeDocked =
    R"({"root": {"Tabs": {"panels": ["properties", "pages", "layers"], "active": 0}}, "floating": []})";

// Outer spaces, line breaks and letter case are ignored, and either the id or the label will do:
// "Conditional Text" finds conditions, though the two share no spelling. The whole name has to
// match, so the prefix "charac" and a label with a trailing " x" find nothing.
TEST(PanelCatalogue, NamesIdsAndLabelsLoosely) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Paragraph Styles", "paragraphStyles"}, {"  pages\n", "pages"},     {"Conditional Text", "conditions"},
        {" Text Wrap ", "textWrap"},             {"TEXTWRAP", "textWrap"},   {"Paragraph Styles x", std::nullopt},
        {"", std::nullopt},                      {"panel-pages", std::nullopt}, {"charac", std::nullopt},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(docking::normalize(text), id) << '"' << text << '"';
    // Holds only while no label also matches another row's id or label, which matters when a panel
    // is added to the catalogue.
    for (const docking::PanelRow& row : docking::PANELS) EXPECT_EQ(docking::normalize(row.label), row.id);
}

TEST(PanelCatalogue, ValidityAnchorsAndEnsure) {
    EXPECT_TRUE(docking::valid(layout_of(kThreeDocked)));
    EXPECT_FALSE(docking::valid(layout_of(R"({"root": {"Tabs": {"panels": ["pages", "Info"], "active": 0}},
                                              "floating": []})")));
    // Floating groups are checked against the catalogue too, even when nothing is docked.
    EXPECT_FALSE(docking::valid(layout_of(R"({"root": null, "floating": [{"panels": ["nothing"], "active": 0,
                                              "rect": [0, 0, 100, 100]}]})")));

    const model::Zavedu lone = layout_of(R"({"root": {"Tabs": {"panels": ["pages"], "active": 0}},
        "floating": [{"panels": ["swatches"], "active": 0, "rect": [0, 0, 100, 100]}]})");
    // The named panel is never its own anchor: pages is the only docked panel, so asking for pages
    // gives nothing, while the floating swatches gets pages.
    EXPECT_EQ(docking::first_root(lone, "pages"), std::nullopt);
    EXPECT_EQ(docking::first_root(lone, "swatches"), "pages");

    model::Zavedu three = layout_of(kThreeDocked);
    // The panel is already docked at index 2, so the active index goes from 0 to 2 and the tab
    // order stays as it was.
    EXPECT_EQ(docking::ensure(three, "layers"), std::nullopt);
    model::Zavedu expected = layout_of(kThreeDocked);
    std::get<model::node::Tabs>(*expected.root).active = 2;
    EXPECT_EQ(three, expected) << "a background tab is only activated";
}

TEST(PanelCommands, TableOfCallsAndResults) {
    struct Case {
        std::string_view key;
        std::string_view params;
        std::string_view error;  // empty: succeeds
    };
    // Some rows differ from an accepted call by one detail. A null x is refused although x may be
    // left out, and 2000000 is refused although it is finite. move needs a destination, while dock
    // may go without one. The last row uses "Pages", which the named commands would accept as a
    // label; a raw action takes exact ids only.
    const Case cases[] = {
        {"window.panel.activate", R"({"panel": " character "})", ""},
        {"window.panel.activate", R"({"panel": "Character"})", ""},
        {"window.panel.activate", R"({"panel": "charac"})", "panel must name a registered panel"},
        {"window.panel.activate", R"({"panel": 3})", "panel must name a registered panel"},
        {"window.panel.float", R"({"panel": "stroke", "x": null})", "x must be a finite coordinate"},
        {"window.panel.float", R"({"panel": "stroke", "width": 2000000})", "width must be a finite coordinate"},
        {"window.panel.close", R"({"panel": "stroke"})", "source panel is not present in the docking layout"},
        {"window.panel.move", R"({"panel": "stroke"})", "move requires a destination panel"},
        {"window.panel.dock", R"({"panel": "stroke", "anchor": "pages", "zone": "Left"})",
         "zone must be tab, center, left, right, top or bottom"},
        {"window.panel.dock", R"({"panel": "stroke", "anchor": "pages", "zone": 1})", "zone must be a string"},
        {"window.panel.dock", R"({"panel": "stroke", "anchor": "pages", "before": "x"})", "before must name a panel"},
        {"window.panel.dock", R"({"panel": "stroke", "onto": "nowhere"})", "anchor must name a registered panel"},
        {"window.panel.zavedu", R"({})", "action is required"},
        {"window.panel.zavedu", R"({"action": {"Close": {"panel": "Pages"}}})",
         "docking action contains an unknown panel or an excessive split path"},
    };
    // Each row runs on an application of its own, so a layout changed by one call cannot affect
    // the next row.
    for (const Case& c : cases) {
        PanelApp p;
        p.store(kThreeDocked);
        const auto before = p.f.app.ui.docking;
        const auto outcome = p.run(c.key, c.params);
        if (c.error.empty()) {
            EXPECT_TRUE(outcome.has_value()) << c.key << ' ' << c.params << ": " << (outcome ? "" : outcome.error());
            continue;
        }
        // An unexpected success turns into an empty string, which differs from the expected error
        // and fails here without touching outcome.error().
        EXPECT_EQ(outcome ? std::string() : outcome.error(), c.error) << c.key << ' ' << c.params;
        EXPECT_EQ(p.f.app.ui.docking, before) << "nothing stored on failure";
    }

    PanelApp p;
    p.store(kThreeDocked);
    // Activating a closed panel adds it to the layout as well as making it the visible one, and no
    // remembered place is left for it.
    EXPECT_TRUE(p.run("window.panel.activate", R"({"panel": " character "})"));
    EXPECT_EQ(p.f.app.ui.visible_panel, "character");
    EXPECT_TRUE(p.stored().contains("character"));
    EXPECT_FALSE(p.f.app.ui.docking_hidden.contains("character"));
}

TEST(PanelCommands, FloatCloseAndDockRememberPlaces) {
    PanelApp p;
    // No layout has been stored, so the command starts from the older arrangement and stores its
    // result, which is what makes stored() usable below.
    const auto floated = p.run("window.panel.float", R"({"panel": "stroke"})");
    ASSERT_TRUE(floated) << floated.error();
    EXPECT_EQ(ui_test::compact(*floated->find("floating")), R"(["stroke"])");
    EXPECT_EQ(floated->find("panel")->as_string(), "stroke");
    model::Zavedu layout = p.stored();
    ASSERT_EQ(layout.floating.size(), 1U);
    // The rectangle given when the call names no position or size.
    EXPECT_EQ(layout.floating[0].rect, (model::FloatRect{400, 140, 300, 400}));
    EXPECT_EQ(p.f.app.ui.floating.size(), 1U);
    // docking_hidden also remembers where a floating panel was docked. The second float must not
    // overwrite that entry, since the panel is no longer docked by then and the way back would be
    // lost.
    const auto first_place = p.f.app.ui.docking_hidden.at("stroke");
    ASSERT_TRUE(p.run("window.panel.float", R"({"panel": "stroke", "x": 10})"));
    EXPECT_EQ(p.f.app.ui.docking_hidden.at("stroke"), first_place) << "the docked place of the first float stays";

    // Back to where it stood, beside layers.
    ASSERT_TRUE(p.run("window.panel.dock", R"({"panel": "stroke", "zone": "Left"})"));
    layout = p.stored();
    EXPECT_TRUE(layout.floating.empty());
    EXPECT_TRUE(layout.same_group("stroke", "layers"));
    EXPECT_FALSE(p.f.app.ui.docking_hidden.contains("stroke"));

    // Closed, and its anchor gone as well: docked beside the first docked panel.
    ASSERT_TRUE(p.run("window.panel.move", R"({"panel": "stroke", "anchor": "pages", "onto": "layers", "zone": "right"})"));
    EXPECT_FALSE(p.stored().same_group("stroke", "layers")) << "anchor beats onto";
    const auto closed = p.run("window.panel.close", R"({"panel": "stroke"})");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->find("panel")->as_string(), "stroke");
    EXPECT_FALSE(p.f.app.ui.visible_panel);
    EXPECT_FALSE(p.f.app.ui.panel_focus);
    // With pages closed too, the place remembered for stroke has lost its neighbour, and
    // properties is the first panel still docked.
    ASSERT_TRUE(p.run("window.panel.close", R"({"panel": "pages"})"));
    ASSERT_TRUE(p.run("window.panel.dock", R"({"panel": "stroke"})"));
    layout = p.stored();
    EXPECT_TRUE(layout.same_group("stroke", "properties"));
}

TEST(PanelCommands, TablePanelAlternatesAndHiddenPlacesAreBounded) {
    PanelApp p;
    // Both calls go to docking::command itself, because an empty answer is expected and run()
    // would count it as a failure.
    EXPECT_FALSE(docking::command(p.f.app, "app.tablePanel", json("{}"))) << "not handled without a layout";
    EXPECT_FALSE(docking::command(p.f.app, "window.panel", json(R"({"panel": "pages"})")));
    p.store(kThreeDocked);
    // The same key opens the table panel when it is absent and closes it when it is present.
    ASSERT_TRUE(p.run("app.tablePanel", "{}"));
    EXPECT_TRUE(p.stored().contains("table"));
    ASSERT_TRUE(p.run("app.tablePanel", "{}"));
    EXPECT_FALSE(p.stored().contains("table"));

    // 70 recognised keys (ids and labels in several spellings) and one that names nothing.
    auto& hidden = p.f.app.ui.docking_hidden;
    hidden.clear();
    const velmora_ui::DockingPlace place{json(R"({"floating": null, "anchor": "pages", "placement": {"Tab": {"before": null}},
        "size": null, "stack": null, "sibling": []})")};
    std::vector<std::string> keys;
    // Each row gives its id and its label with a space in front, so 35 rows make exactly 70 keys.
    // The space keeps a label distinct from an id as a map key, and normalize still recognises it.
    for (const docking::PanelRow& row : docking::PANELS) {
        keys.emplace_back(row.id);
        if (keys.size() < 70) keys.emplace_back(std::string(" ") + std::string(row.label));
        if (keys.size() >= 70) break;
    }
    ASSERT_EQ(keys.size(), 70U);
    for (const std::string& key : keys) hidden.emplace(key, place);
    hidden.emplace("nothing", place);
    // A successful command is what trims the map: the key that names no panel is dropped, and the
    // rest are cut down to 64.
    ASSERT_TRUE(p.run("window.panel.activate", R"({"panel": "dataMerge"})"));
    // The entries kept are the first 64 in key order, not the latest added. The 35 labels with a
    // leading space sort before the ids, so 29 ids stay and 6 go. The comparison below relies on
    // the map being walked in that same order.
    std::ranges::sort(keys);
    keys.resize(64);
    std::vector<std::string> kept;
    for (const auto& entry : hidden) kept.push_back(entry.first);
    EXPECT_EQ(kept, keys);
}

// A command reads the layout it last stored without parsing it again; a
// stored value put in its place (a workspace, a damaged profile) is what the
// next command reads.
TEST(PanelCommands, ANewStoredLayoutIsReadAfresh) {
    PanelApp p;
    p.store(kThreeDocked);
    ASSERT_TRUE(p.run("window.panel.activate", R"({"panel": "character"})"));
    // The text equals the first one stored, but the layout in use has gained character since then.
    // If the next command worked from its own last result, character would still be there.
    p.store(kThreeDocked);
    ASSERT_TRUE(p.run("window.panel.activate", R"({"panel": "swatches"})"));
    EXPECT_FALSE(p.stored().contains("character"));
    EXPECT_TRUE(p.stored().contains("swatches"));

    // A command refuses a damaged layout and leaves it to the user to reset, whereas drawing the
    // docking area drops it and falls back to the default dock.
    p.store(R"({"root": {"Tabs": {"panels": ["properties", "Info"], "active": 0}}, "floating": []})");
    const auto refused = p.run("window.panel.activate", R"({"panel": "pages"})");
    EXPECT_EQ(refused ? std::string() : refused.error(), "saved panel layout is invalid; reset the workspace first");

    // A failed change leaves the remembered places as they were, even those
    // that a successful one would drop.
    p.store(kThreeDocked);
    const velmora_ui::DockingPlace place{json(R"({"floating": null, "anchor": "pages", "placement": {"Tab": {"before": null}},
        "size": null, "stack": null, "sibling": []})")};
    p.f.app.ui.docking_hidden = {{"nothing", place}, {"stroke", place}};
    const auto before = p.f.app.ui.docking_hidden;
    // swatches is registered but not in this layout, so the close fails and even the entry
    // "nothing" has to survive. The close of pages below succeeds: it drops that entry, keeps
    // stroke and adds pages.
    EXPECT_FALSE(p.run("window.panel.close", R"({"panel": "swatches"})"));
    EXPECT_EQ(p.f.app.ui.docking_hidden, before);
    ASSERT_TRUE(p.run("window.panel.close", R"({"panel": "pages"})"));
    EXPECT_FALSE(p.f.app.ui.docking_hidden.contains("nothing"));
    EXPECT_TRUE(p.f.app.ui.docking_hidden.contains("stroke"));
    EXPECT_TRUE(p.f.app.ui.docking_hidden.contains("pages"));
}

TEST(PanelCommands, RawActionsAndClosingTheVisiblePanel) {
    PanelApp p;
    // close_visible gives nullopt when there is nothing to close and also after closing a panel,
    // as further down, so only the layout and visible_panel show what it did.
    EXPECT_EQ(docking::close_visible(p.f.app), std::nullopt);
    // A raw Close remembers the panel's place just as window.panel.close does.
    const auto outcome = p.run("window.panel.zavedu", R"({"action": {"Close": {"panel": "pages"}}})");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(p.stored().contains("pages"));
    EXPECT_TRUE(p.f.app.ui.docking_hidden.contains("pages"));

    ASSERT_TRUE(p.run("window.panel.zavedu", R"({"action": {"Activate": {"panel": "layers"}}})"));
    EXPECT_EQ(p.f.app.ui.visible_panel, "layers");
    EXPECT_EQ(docking::close_visible(p.f.app), std::nullopt);
    EXPECT_FALSE(p.stored().contains("layers"));
    EXPECT_FALSE(p.f.app.ui.visible_panel);
}

TEST(PanelMigration, OlderKeysGiveALayout) {
    PanelApp p;
    auto& ui = p.f.app.ui;
    ui.dock_tab = "layers";
    ui.open_panel = "stroke";
    // stroke is not among the three standard panels, so it is added as a fourth tab and made
    // active at index 3, ahead of the layers tab that dock_tab names. legacy returns the layout
    // without the test storing it.
    model::Zavedu layout = docking::legacy(p.f.app);
    EXPECT_EQ(layout.root, model::Node(model::node::Tabs{{"properties", "pages", "layers", "stroke"}, 3}));

    // "Layers" is not an exact id and is ignored here, and an open_panel that is already docked is
    // neither added again nor activated, so index 0 stays active.
    ui.dock_tab = "Layers";
    ui.open_panel = "layers";
    // Only the first entry survives, with 280 by 360 as its size because the older keys hold just
    // a position. The others fall out for a spelling that is not the id, a coordinate that is not
    // a number, and an unknown panel.
    ui.floating = {{"swatches", {10, 20}}, {"Swatches", {30, 40}}, {"links", {NAN, 0}}, {"nothing", {0, 0}}};
    layout = docking::legacy(p.f.app);
    EXPECT_EQ(layout.root, model::Node(model::node::Tabs{{"properties", "pages", "layers"}, 0}));
    ASSERT_EQ(layout.floating.size(), 1U);
    EXPECT_EQ(layout.floating[0], (model::Floating{{"swatches"}, 0, {10, 20, 280, 360}}));
    EXPECT_TRUE(docking::valid(layout));
}

}  // namespace
