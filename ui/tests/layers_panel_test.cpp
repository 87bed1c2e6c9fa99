// The Layers panel in application frames: item labels, the footer, the
// reveal of the selection, renaming in place, the selection squares, the
// layer context menu and the eye and lock cells.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui/panels/layers/layers.hpp"
#include "ui/panels/layers/rows.hpp"
#include "ui/tests/docked_panel.hpp"

namespace {

using ui_test::BodyWindow;
using ui_test::DockedPanel;
using ui_test::json;
using velmora_doc::Document;
namespace layers = velmora_ui::panels::layers;
namespace item = velmora_doc::item;

// A one-page document that starts with a single layer, which the footer test relies on when it
// expects "1 Layer".
Document layers_doc() {
    velmora_doc::build::NewDocument params;
    params.pages = 1;
    auto made = Document::make(params);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

// Every item gets the same id, 100. That works because the items are handed to the label function
// directly and never put into a document, where ids tell items apart.
item::Item shape_item(item::Shape shape, std::string name = {}) {
    auto made = item::Item::make(100, 1, shape, {});
    EXPECT_TRUE(made.has_value());
    made->name = std::move(name);
    return std::move(*made);
}

TEST(LayerItemLabels, NameElseStoryExcerptElseKind) {
    Document doc = layers_doc();
    // The lambda returns nothing, as ASSERT_TRUE requires; a failure there leaves the lambda only,
    // and the test goes on with that story absent.
    const auto story = [&](velmora_doc::ids::StoryId id, std::string_view text) {
        auto made = velmora_doc::story::Story::with_text(id, text, velmora_doc::story::ParaFormat());
        ASSERT_TRUE(made.has_value());
        doc.stories.insert_or_assign(id, base::Shared<velmora_doc::story::Story>(std::move(*made)));
    };
    // The line break becomes a space, and the excerpt ends after a whole word, before "paragraph".
    story(901, "Hello world\nSecond paragraph");
    // A first word too long for the excerpt is cut inside instead: 24 letters, a to x, and then
    // the ellipsis.
    story(902, "abcdefghijklmnopqrstuvwxyz1234 more");
    // Nothing of this story is left to show, so its frame is labelled by its kind.
    story(903, "   \xEE\x80\x90  \t ");
    story(904, "\xC3\xA9t\xC3\xA9 court");
    velmora_doc::Asset photo;
    photo.id = 950;
    // The blanks around the name must not reach the label: "<photo.jpg>" is expected.
    photo.name = "  photo.jpg ";
    doc.assets.insert_or_assign(950, base::Shared<velmora_doc::Asset>(photo));

    // The frame's shape is a rectangle, but its content decides first: without an excerpt the
    // label is "<text frame>", not "<rectangle>".
    const auto text_frame = [](velmora_doc::ids::StoryId id) {
        item::Item it = shape_item(item::Shape::Rectangle);
        it.content = item::TextFrame{id, {}};
        return it;
    };
    // Asset 950 exists and lends its name; 951 is never added, so the label falls back to
    // "<image>".
    const auto graphic = [](velmora_doc::ids::AssetId id) {
        item::Item it = shape_item(item::Shape::Rectangle);
        item::Graphic g;
        g.asset = id;
        it.content = g;
        return it;
    };
    // A name given to the item is shown as it is, while a label derived from content or shape
    // stands in angle brackets.
    const struct {
        item::Item it;
        std::string label;
    } cases[] = {
        {shape_item(item::Shape::Oval, "Logo"), "Logo"},
        {text_frame(901), "<Hello world Second\u2026>"},
        {text_frame(902), "<abcdefghijklmnopqrstuvwx\u2026>"},
        {text_frame(903), "<text frame>"},
        {text_frame(904), "<\u00e9t\u00e9 court>"},
        {text_frame(999), "<text frame>"},
        {shape_item(item::Shape::Rectangle), "<rectangle>"},
        {shape_item(item::Shape::Oval), "<ellipse>"},
        {shape_item(item::Shape::GraphicLine), "<line>"},
        {shape_item(item::Shape::Path), "<path>"},
        {graphic(950), "<photo.jpg>"},
        {graphic(951), "<image>"},
    };
    for (const auto& c : cases) EXPECT_EQ(layers::item_label(doc, c.it), c.label);
}

TEST(LayersPanel, FooterCountsTheLayersAndNamesThePage) {
    DockedPanel h("layers");
    Document none = layers_doc();
    // With the list emptied the footer still has to draw, and zero takes the plural: "0 Layers".
    none.layers = {};
    h.open(std::move(none));
    EXPECT_EQ(h.item("layers_footer").text, "Page: 1, 0 Layers");
    h.open(layers_doc());
    EXPECT_EQ(h.item("layers_footer").text, "Page: 1, 1 Layer");
    ASSERT_TRUE(h.app.run("zavedu.section", json(R"({"page": 1, "startNumber": 7})")));
    ASSERT_TRUE(h.app.run("layer.new", json("{}")));
    h.steps(2);
    EXPECT_EQ(h.item("layers_footer").text, "Page: 7, 2 Layers");
    // The section gave page 1 the number 7; with this preference on, the footer goes back to the
    // page's position in the document.
    h.app.session.prefs.absolute_page_numbers = true;
    h.step();
    EXPECT_EQ(h.item("layers_footer").text, "Page: 1, 2 Layers");
}

// A document with two rectangles on layer 1, grouped, and a third rectangle.
struct GroupedDoc : DockedPanel {
    // The item ids come from the results of the commands; 0 stands for a command that failed or
    // gave no id.
    std::uint64_t layer = 0, group = 0, member = 0, loose = 0;
    GroupedDoc() : DockedPanel("layers") {
        open(layers_doc());
        layer = app.session.active_doc()->active_layer;
        // Makes a 90 by 90 rectangle with its left edge at x, on the layer that is active, and
        // returns its id.
        const auto frame = [&](int x) {
            auto made = app.run("frame.create", json("{\"rect\": [" + std::to_string(x) + ", 50, 90, 90]}"));
            EXPECT_TRUE(made.has_value());
            return made && made->find("id") ? made->find("id")->as_u64() : 0;
        };
        member = frame(50);
        const std::uint64_t other = frame(70);
        loose = frame(200);
        auto grouped = app.run("object.group", json("{\"ids\": [" + std::to_string(member) + ", " +
                                                    std::to_string(other) + "]}"));
        EXPECT_TRUE(grouped.has_value());
        group = grouped && grouped->find("id") ? grouped->find("id")->as_u64() : 0;
        (void)app.run("selection.set", json(R"({"ids": []})"));
        // The selection is cleared and the panel redrawn before the recorded calls are dropped, so
        // a test starts with nothing selected and sees just the commands it causes itself.
        steps(2);
        calls.clear();
    }
    // Builds the id under which the panel reports a row or cell, such as "item:12" for the tag
    // "item" and the number 12.
    std::string id(std::string_view tag, std::uint64_t n) { return std::string(tag) + ":" + std::to_string(n); }
};

TEST(LayersPanel, SelectingAGroupMemberRevealsItsLayerAndHighlightsTheGroup) {
    GroupedDoc h;
    ASSERT_TRUE(h.app.run("layer.new", json("{}")));
    h.steps(2);
    EXPECT_FALSE(h.has(h.id("item", h.group))) << "layer 1 is collapsed once another layer is active";
    ASSERT_TRUE(h.app.run("selection.set", json("{\"ids\": [" + std::to_string(h.member) + "]}")));
    h.steps(2);
    ASSERT_TRUE(h.has(h.id("item", h.group)));
    // The selected item is the member, yet the group's row carries the highlight, since that is
    // the row standing for it in the list.
    EXPECT_TRUE(h.item(h.id("item", h.group)).selected);
    EXPECT_FALSE(h.has(h.id("item", h.member))) << "members are not listed";
    EXPECT_TRUE(h.item("selsq:layer:" + std::to_string(h.layer)).selected);
    // Collapsing it again while the selection stays keeps it collapsed.
    h.click(h.id("tri", h.layer));
    // The selection has not changed here, so a reveal done in every frame, rather than when the
    // selection changes, would open the layer again during these steps.
    h.steps(2);
    EXPECT_FALSE(h.has(h.id("item", h.group)));
}

// The layer whose items draw in front (the first of the document's list, where a new layer goes) is listed
// at the top.
TEST(LayersPanel, ListsTheFrontLayerFirst) {
    GroupedDoc h;
    ASSERT_TRUE(h.app.run("layer.new", json("{}")));
    h.steps(2);
    // The new layer was put at the front of the document's list, so it is the one expected higher
    // up, with the smaller y.
    const std::uint64_t front = h.doc().layers->front().id;
    ASSERT_NE(front, h.layer);
    EXPECT_LT(h.item(h.id("layer", front)).rect.min_y, h.item(h.id("layer", h.layer)).rect.min_y);
}

TEST(LayersPanel, RenamingInPlace) {
    GroupedDoc h;
    const std::string row = h.id("item", h.loose);
    ASSERT_EQ(h.item(row).text, "<rectangle>");
    h.double_click(row);
    ASSERT_TRUE(h.has("layers_rename"));
    // The field opens with the label's text without its angle brackets, since the item has no name
    // yet.
    EXPECT_EQ(h.item("layers_rename").text, "rectangle");
    h.press_key(ImGuiKey_Enter);
    h.steps(2);
    // Enter on the untouched text still sends the command: the item had no name, and "rectangle"
    // now becomes a real one. The second round below begins with that name already set, which is
    // why it sends nothing.
    EXPECT_EQ(h.params_of("object.rename"),
              (std::vector<std::string>{"{\"id\":" + std::to_string(h.loose) + ",\"name\":\"rectangle\"}"}));
    EXPECT_FALSE(h.has("layers_rename"));
    // Its own name again, and Escape, send nothing.
    h.calls.clear();
    h.steps(30);  // past the double-click time, so the next clicks start a new double-click
    h.double_click(row);
    ASSERT_TRUE(h.has("layers_rename"));
    h.press_key(ImGuiKey_Enter);
    h.steps(30);
    h.double_click(row);
    // The text is changed before Escape, so this shows that a real edit is dropped, not just that
    // an unchanged one is skipped.
    h.type("x");
    h.press_key(ImGuiKey_Escape);
    h.steps(2);
    EXPECT_FALSE(h.has("layers_rename"));
    EXPECT_TRUE(h.calls_of("object.rename").empty());
}

TEST(LayersPanel, SquaresRowsAndCellsSendTheirCommands) {
    GroupedDoc h;
    // Shift-click on an item row adds to the selection; a plain click does not.
    ImGui::GetIO().KeyShift = true;
    // Shift is set by hand around this one click and released before the next, which has to
    // replace the selection instead of adding to it.
    h.click(h.id("item", h.loose));
    ImGui::GetIO().KeyShift = false;
    h.click(h.id("item", h.group));
    // The parameters are compared as written text, so the order of the keys and the lack of spaces
    // count as well.
    EXPECT_EQ(h.params_of("selection.set"),
              (std::vector<std::string>{"{\"add\":true,\"ids\":[" + std::to_string(h.loose) + "]}",
                                        "{\"add\":false,\"ids\":[" + std::to_string(h.group) + "]}"}));
    h.calls.clear();
    // A layer's square selects its listed items, frontmost first; an empty layer's sends no ids.
    h.click("selsq:layer:" + std::to_string(h.layer));
    // The loose rectangle lies in front of the group and comes first. The group is sent as one id,
    // without its members.
    EXPECT_EQ(h.params_of("selection.set"), (std::vector<std::string>{"{\"ids\":[" + std::to_string(h.loose) + "," +
                                                                      std::to_string(h.group) + "]}"}));
    ASSERT_TRUE(h.app.run("layer.new", json("{}")));
    h.steps(2);
    h.calls.clear();
    // A new layer becomes the active one, so this is the layer just made, which holds no items.
    const std::uint64_t empty = h.app.session.active_doc()->active_layer;
    h.click("selsq:layer:" + std::to_string(empty));
    EXPECT_EQ(h.params_of("selection.set"), (std::vector<std::string>{R"({"ids":[]})"}));

    // A click on an eye hides its layer.
    h.click("eye:layer:" + std::to_string(h.layer));
    h.steps(2);
    // The layer list is fetched after the steps, so it is the one the click has changed; the eye's
    // cell must then agree with it.
    const auto& all = *h.doc().layers;
    const auto found = std::ranges::find(all, h.layer, &velmora_doc::Layer::id);
    ASSERT_NE(found, all.end());
    EXPECT_FALSE(found->visible);
    EXPECT_FALSE(h.item("eye:layer:" + std::to_string(h.layer)).selected);
}

TEST(LayerMenu, MergeIsOfferedOffTheActiveLayerAndCommandsCarryTheirParameters) {
    BodyWindow h("layers");
    h.open(layers_doc());
    const std::uint64_t active = h.app.session.active_doc()->active_layer;
    // Neither layer is put into the document: the menu is handed a layer and takes its id for the
    // commands, so a bare one with an id is enough.
    velmora_doc::Layer other;
    other.id = 7;
    velmora_doc::Layer own;
    own.id = active;
    // The body is drawn again in each frame and holds its layer by reference, so the layer has to
    // live as long as the steps do.
    h.body = [&] { layers::layer_menu(h.app, own); };
    h.steps(2);
    // Merging the active layer into itself would mean nothing, so its own menu leaves the entry
    // out.
    EXPECT_FALSE(h.has("Merge into Active Layer"));
    h.body = [&] { layers::layer_menu(h.app, other); };
    h.steps(2);
    h.click("Merge into Active Layer");
    h.click("Delete Unused Layers");
    h.click("Lock Others");
    // The active layer is both in the list and the target, ahead of layer 7, whose menu was used.
    EXPECT_EQ(h.params_of("layer.merge"), (std::vector<std::string>{"{\"ids\":[" + std::to_string(active) +
                                                                    ",7],\"into\":" + std::to_string(active) + "}"}));
    EXPECT_EQ(h.params_of("layer.deleteUnused"), (std::vector<std::string>{"{}"}));
    // The id is that of the menu's layer, the one the "others" are counted from, not that of the
    // active layer.
    EXPECT_EQ(h.params_of("layer.others"), (std::vector<std::string>{R"({"id":7,"lock":true})"}));
}

TEST(LayerRows, ListsFromTheSelectionAndTheSpread) {
    GroupedDoc h;
    const Document& doc = h.doc();
    // One item inside a group, one id that no item has, and one item that stands alone.
    const std::vector<velmora_doc::ids::ItemId> ids{h.member, 424242, h.loose};
    EXPECT_EQ(layers::selection_layers(ids, doc), (std::vector<velmora_doc::ids::LayerId>{h.layer, h.layer}))
        << "an unknown id adds nothing; one layer twice stays twice";
    // The member is replaced by its group, and the order is kept. Unlike the layer list above,
    // this one passes the unknown id through.
    EXPECT_EQ(layers::top_level_selection(ids, doc), (std::vector<velmora_doc::ids::ItemId>{h.group, 424242, h.loose}));
    const auto& items = doc.spreads[0]->items;
    // A layer id that no item carries gives an empty list.
    EXPECT_TRUE(layers::items_on_layer(items, h.layer + 1000).empty());
}

}  // namespace
