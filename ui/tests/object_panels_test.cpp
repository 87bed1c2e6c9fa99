// The Flex Zavedu, Text Wrap, Pathfinder, Align, Info and Attributes panels:
// what they show of the selection and the commands their controls send,
// driven by identity through the harness.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "doc/flex/flex.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace properties = velmora_ui::panels::properties;
namespace flex = velmora_doc::flex;
namespace item = velmora_doc::item;

// One panel drawn every frame in its own window, over a new document.
struct ObjectPanelRig : ui_test::WindowedPanel {
    // The body is a plain function pointer, so a panel function with this signature can be hosted
    // without a wrapper; the window is 420 by 880 points and tall enough to lay out a long panel.
    explicit ObjectPanelRig(void (*body)(velmora_ui::panels::PanelsApp&))
        : WindowedPanel(body, ImVec2(900, 20), ImVec2(420, 880), "object panels rig") {}

    // The rectangle is JSON array text in the order left, top, right, bottom. It is spliced into
    // the parameters as it stands, so it must be valid JSON. The returned id is what select and
    // mut take.
    std::uint64_t frame(std::string_view rect) {
        return WindowedPanel::frame(std::string(R"({"rect": )") + std::string(rect) + "}");
    }
    // A container of two frames whose settings and outline the test then sets.
    std::uint64_t container(const flex::FlexZavedu& settings, velmora_geom::Rect outline) {
        // Both members are 50 wide and 30 high. Tests that check computed spacing depend on these
        // widths.
        const auto a = frame("[10, 10, 60, 40]");
        const auto b = frame("[100, 10, 150, 40]");
        select({a, b});
        // The command gets no ids and takes its members from the selection, so the two frames must
        // be selected first.
        auto made = h.app.run("flex.add", json("{}"));
        // A failure is recorded with the command's error text but does not end the test: ASSERT
        // needs a function returning void, and this one returns the id.
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
        const std::uint64_t id = made ? made->find("id")->as_u64() : 0;
        // Settings and outline are written straight into the item instead of through flex.set, so
        // the expected lists of flex.set calls hold nothing from this set-up. The outline is
        // replaced because the tests need an exact size, whatever flex.add made.
        item::Item& box = mut(id);
        box.flex = settings;
        EXPECT_TRUE(box.set_path(velmora_geom::shapes::rectangle(outline)));
        // Selects the container itself, since its two members were the selection until now.
        select({id});
        return id;
    }
};

using Strings = std::vector<std::string>;

TEST(ObjectPanels, EachPanelIdOfTheDockDrawsItsOwnBody) {
    // Pairs a dock panel id with a probe name or visible text that has to turn up once its body is
    // drawn.
    struct Case {
        const char* panel;
        const char* drawn;
    };
    // Every case gets its own harness, so widgets left by an earlier panel cannot satisfy a later
    // check.
    for (const Case c : {Case{"flexZavedu", "flex_create"}, Case{"pathfinder", "pf-minus-back"},
                         Case{"textWrap", "wrap-next"}, Case{"align", "Distribute ↕"}, Case{"info", "info_render"},
                         Case{"attributes", "Select an object."}}) {
        SCOPED_TRACE(c.panel);
        PanelHarness h(1440, 1200);
        h.open_document();
        ASSERT_TRUE(h.app.run("window.panel.float", json(std::string(R"({"panel": ")") + c.panel + "\"}")));
        // The command asks for the window; its contents exist for the probe after frames have been
        // drawn.
        h.steps(3);
        EXPECT_TRUE(h.has(c.drawn));
    }
}

// --- Flex Zavedu ---------------------------------------------------------------------

TEST(FlexPanel, TheCheckboxCreatesAndRemovesTheContainer) {
    ObjectPanelRig r(properties::flex_panel);
    // A disabled control is still drawn and found by the probe, so its enabled flag can be read
    // here. A missing control would be a different failure.
    EXPECT_FALSE(r.h.item("flex_create").enabled) << "nothing selected";
    EXPECT_FALSE(r.h.item("flex_width").enabled);

    const auto plain = r.frame("[10, 10, 110, 60]");
    r.select({plain});
    EXPECT_TRUE(r.h.item("flex_create").enabled);
    EXPECT_FALSE(r.h.item("flex_create").selected);
    EXPECT_FALSE(r.h.item("flex_pad:0").enabled) << "no container: the rows are off";
    // The click goes by the visible label, while the checks use the probe name of the same
    // checkbox.
    r.h.click("Create Flex Zavedu");
    // Empty parameters mean that the command finds its target through the selection.
    EXPECT_EQ(r.sent("flex.add"), Strings{"{}"});

    const auto box = r.container(flex::FlexZavedu{}, {0, 0, 200, 100});
    // The plain frame comes first on purpose: the panel has to look past the first selected item
    // to find the container.
    r.select({plain, box});
    EXPECT_TRUE(r.h.item("flex_create").selected) << "the second selected item is the container";
    EXPECT_TRUE(r.h.item("flex_width").enabled);
    r.h.click("Create Flex Zavedu");
    EXPECT_EQ(r.sent("flex.remove"), Strings{"{}"});
    // Clearing the checkbox goes out as flex.remove alone and must not be sent as a settings
    // change too.
    EXPECT_TRUE(r.sent("flex.set").empty());
}

TEST(FlexPanel, TheGridShowsJustificationAndAlignmentByDirection) {
    // Cells are numbered row by row over a 3 by 3 grid, so a cell is row * 3 + column. The hidden
    // list names the cells that are not drawn at all.
    struct Case {
        const char* name;
        flex::FlexDirection direction;
        flex::FlexJustify justify;
        flex::FlexAlign align;
        std::size_t selected;
        std::vector<std::size_t> hidden;
    };
    using D = flex::FlexDirection;
    using J = flex::FlexJustify;
    using A = flex::FlexAlign;
    // In a row, justify picks the column and align the row: center with end is column 1, row 2, so
    // 2 * 3 + 1 = 7. A reversed row counts columns from the right, so its start is column 2, cell
    // 2. In a column the two swap roles. Spreading leaves no choice along the main axis, so one
    // row or column of three cells remains.
    const std::vector<Case> cases{
        {"row, center, end", D::Row, J::Center, A::End, 7, {}},
        {"reversed row, start", D::RowReverse, J::FlexStart, A::Start, 2, {}},
        {"column, flex end, center", D::Column, J::FlexEnd, A::Center, 7, {}},
        {"column spreading: the top row only", D::Column, J::SpaceBetween, A::End, 2, {3, 4, 5, 6, 7, 8}},
        {"reversed row spreading: the first column", D::RowReverse, J::SpaceAround, A::Center, 3, {1, 2, 4, 5, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectPanelRig r(properties::flex_panel);
        flex::FlexZavedu settings;
        settings.direction = c.direction;
        settings.justify = c.justify;
        settings.align = c.align;
        r.container(settings, {0, 0, 200, 100});
        std::vector<std::size_t> selected;
        std::vector<std::size_t> hidden;
        for (std::size_t i = 0; i < 9; ++i) {
            const std::string cell = velmora_ui::kit::probe::indexed("flex_cell", i);
            // Presence is tested before the cell is read, because a hidden cell has no probe entry
            // to read. Walking upwards keeps both lists in ascending order, as the cases write
            // them.
            if (!r.h.has(cell)) {
                hidden.push_back(i);
            } else if (r.h.item(cell).selected) {
                selected.push_back(i);
            }
        }
        // Comparing whole lists also proves that no second cell is marked.
        EXPECT_EQ(selected, std::vector<std::size_t>{c.selected});
        EXPECT_EQ(hidden, c.hidden);
    }
}

TEST(FlexPanel, GridClicksAndRowTogglesEachSendOneSet) {
    ObjectPanelRig r(properties::flex_panel);
    flex::FlexZavedu settings;
    settings.direction = flex::FlexDirection::Column;
    // With a column that spreads, the grid draws cells 0 to 2 alone; cell 2 clicked below is one
    // of them.
    settings.justify = flex::FlexJustify::SpaceBetween;
    settings.wrap = true;
    r.container(settings, {0, 0, 200, 100});
    r.h.click("flex_cell:2");
    r.h.click("flex-right");
    // A toggle sends the opposite of the stored value: wrap starts as true, so false goes out.
    r.h.click("flex-wrap");
    // Opens the list of justifications. This click sends nothing itself, which is why four calls
    // are expected from five clicks.
    r.h.click("flex_justify");
    // Neither the click on the cell nor the change of direction has taken the spreading away.
    EXPECT_TRUE(r.h.item("Space Between").selected);
    r.h.click("Space Between");
    EXPECT_EQ(r.sent("flex.set"), (Strings{R"({"cell":2})", R"({"direction":"row"})", R"({"wrap":false})",
                                           R"({"justify":"spaceBetween"})"}))
        << "the justification already set is sent again";
}

TEST(FlexPanel, SizeFieldsKeepTheProportionWhenLinkedAndStayInRange) {
    ObjectPanelRig r(properties::flex_panel);
    // With points as the unit, typed and shown numbers equal the stored ones and need no
    // conversion. The document and its settings are shared values, so each level is made mutable
    // before the write.
    r.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    r.container(flex::FlexZavedu{}, {0, 0, 200, 100});
    EXPECT_FALSE(r.h.item("flex_size_link").selected) << "off until clicked";
    r.h.click("flex_size_link");
    // The container is 200 by 100 and the link is on, so the height follows: 300 * 100 / 200 =
    // 150, and both sizes go out in one command.
    r.enter("flex_width", "300");
    r.h.click("flex_size_link");
    // Unlinked again, so the width goes alone. 200000 is cut to the upper bound 100000, and the -5
    // typed next is raised to 0.
    r.enter("flex_width", "200000");
    r.enter("flex_height", "-5");
    r.h.click("height_mode");
    r.h.click("Auto");
    // Calls are compared as text, and the object keys come out in alphabetical order: height
    // stands before width although the width was typed.
    EXPECT_EQ(r.sent("flex.set"), (Strings{R"({"height":150.0,"width":300.0})", R"({"width":100000.0})",
                                           R"({"height":0.0})", R"({"height":"auto"})"}));
}

TEST(FlexPanel, ALineKeepsItsHeightWhenTheWidthIsLinked) {
    ObjectPanelRig r(properties::flex_panel);
    r.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    const auto box = r.container(flex::FlexZavedu{}, {0, 0, 100, 50});
    // A horizontal line has width 100 and height 0, so there is no proportion to carry over. Even
    // with the link on, the width must go out without a height.
    EXPECT_TRUE(r.mut(box).set_path(velmora_geom::shapes::line({0, 0}, {100, 0})));
    r.select({box});
    r.h.click("flex_size_link");
    r.enter("flex_width", "200");
    EXPECT_EQ(r.sent("flex.set"), Strings{R"({"width":200.0})"});
}

TEST(FlexPanel, PaddingMovesTogetherUntilTheLinkIsBroken) {
    ObjectPanelRig r(properties::flex_panel);
    r.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    flex::FlexZavedu settings;
    // Four different values make it visible which slot each field writes and that the other three
    // are kept.
    settings.padding = velmora_geom::Tlbr::of(1, 2, 3, 4);
    r.container(settings, {0, 0, 200, 100});
    EXPECT_TRUE(r.h.item("flex_padding_link").selected) << "linked by default";
    // Breaking the link is a matter of the panel and sends no command; the same holds for
    // restoring it below.
    r.h.click("flex_padding_link");
    r.enter("flex_pad:1", "12");
    // The 12 from the edit before is part of this command, since that edit has already reached the
    // document.
    r.enter("flex_pad:3", "9");
    r.h.click("flex_padding_link");
    // Linked again, one typed value overwrites all four slots, however different they were.
    r.enter("flex_pad:0", "6");
    EXPECT_EQ(r.sent("flex.set"), (Strings{R"({"padding":[1.0,12.0,3.0,4.0]})", R"({"padding":[1.0,12.0,3.0,9.0]})",
                                           R"({"padding":[6.0,6.0,6.0,6.0]})"}))
        << "each edit starts from the stored padding";
}

TEST(FlexPanel, TheMainGapShowsTheSpreadSpacingAndTheCrossGapNeedsWrapping) {
    ObjectPanelRig r(properties::flex_panel);
    r.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    flex::FlexZavedu settings;
    settings.justify = flex::FlexJustify::SpaceBetween;
    settings.gap_h = 5;
    settings.gap_v = 7;
    // Two 50-wide members in 200: 100 left between them.
    r.container(settings, {0, 0, 200, 100});
    // While the members are spread, the main gap is a result and not a setting: 200 - 2 * 50 = 100
    // is shown in place of the stored 5, and the field is off.
    EXPECT_FALSE(r.h.item("flex_gap:0").enabled);
    EXPECT_EQ(r.h.item("flex_gap:0").text, "100 pt");
    EXPECT_FALSE(r.h.item("flex_gap:1").enabled) << "no wrapping";
    EXPECT_EQ(r.h.item("flex_gap:1").text, "7 pt");

    // A second rig gives the other settings a document of their own.
    ObjectPanelRig w(properties::flex_panel);
    w.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    settings.justify = flex::FlexJustify::FlexStart;
    settings.wrap = true;
    w.container(settings, {0, 0, 200, 100});
    // Packed at the start, the container uses its stored gap again, so 5 is shown and may be
    // edited.
    EXPECT_EQ(w.h.item("flex_gap:0").text, "5 pt");
    EXPECT_TRUE(w.h.item("flex_gap:0").enabled);
    // With wrap on, the cross gap is open to edits, and just the changed gap is sent.
    w.enter("flex_gap:1", "3");
    EXPECT_EQ(w.sent("flex.set"), Strings{R"({"gapV":3.0})"});
}

// --- Text Wrap, Pathfinder, Align ---------------------------------------------------------

TEST(WrapPanel, NothingSelectedShowsNoWrapAndStillSendsTheModes) {
    ObjectPanelRig r(properties::wrap_panel);
    EXPECT_TRUE(r.h.item("wrap-none").selected);
    EXPECT_FALSE(r.h.item("Invert").enabled);
    EXPECT_FALSE(r.h.item("wo0").enabled);
    // The mode is sent although nothing is selected; the test looks at the call itself, not at
    // what became of it.
    r.h.click("wrap-jump");
    EXPECT_EQ(r.sent("object.textWrap"), Strings{R"({"mode":"jumpObject"})"});
}

TEST(WrapPanel, OffsetsFollowTheLinkThatTheirValuesSuggest) {
    // The offsets are the stored values and linked is the state the link must start in. The digit
    // in the field's name is the slot that it edits.
    struct Case {
        const char* name;
        const char* offsets;
        bool linked;
        const char* field;
        const char* typed;
        const char* sent;
    };
    // Four equal offsets start linked, and one typed value fills all slots: 5 gives [5, 5, 5, 5].
    // Unequal ones start unlinked, and one slot changes: 2 in slot 0 turns [0, 4, 0, 4] into [2,
    // 4, 0, 4]. The current mode goes along with the offsets.
    const std::vector<Case> cases{
        {"all alike", "[3, 3, 3, 3]", true, "wo1", "5", R"({"mode":"boundingBox","offset":[5.0,5.0,5.0,5.0]})"},
        {"zero", "[0, 0, 0, 0]", true, "wo0", "6", R"({"mode":"boundingBox","offset":[6.0,6.0,6.0,6.0]})"},
        {"different", "[0, 4, 0, 4]", false, "wo0", "2", R"({"mode":"boundingBox","offset":[2.0,4.0,0.0,4.0]})"},
        {"right side", "[1, 2, 3, 4]", false, "wo3", "9", R"({"mode":"boundingBox","offset":[1.0,2.0,3.0,9.0]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectPanelRig r(properties::wrap_panel);
        // Keeps typed offsets free of unit conversion, so 5 is sent as 5.0.
        r.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
        const auto id = r.frame("[10, 10, 110, 60]");
        ASSERT_TRUE(r.h.app.run("object.textWrap",
                                json(std::string(R"({"mode": "boundingBox", "offset": )") + c.offsets + "}")));
        r.select({id});
        EXPECT_TRUE(r.h.item("wrap-bbox").selected);
        EXPECT_EQ(r.h.item("wrap_offsets_link").selected, c.linked);
        r.enter(c.field, c.typed);
        EXPECT_EQ(r.sent("object.textWrap"), Strings{c.sent});
    }
}

TEST(WrapPanel, InvertAndTheLinkToggle) {
    ObjectPanelRig r(properties::wrap_panel);
    r.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    const auto id = r.frame("[10, 10, 110, 60]");
    // A single number sets all four sides, which is why the link starts on and the untouched sides
    // below are still 3.
    ASSERT_TRUE(r.h.app.run("object.textWrap", json(R"({"mode": "boundingBox", "offset": 3})")));
    r.select({id});
    // Inverting sends the current mode with it but no offsets.
    r.h.click("Invert");
    // The offsets are still equal here, so the link would be suggested as on; the click has to win
    // over that suggestion. It sends nothing.
    r.h.click("wrap_offsets_link");
    EXPECT_FALSE(r.h.item("wrap_offsets_link").selected);
    r.enter("wo2", "8");
    EXPECT_EQ(r.sent("object.textWrap"), (Strings{R"({"invert":true,"mode":"boundingBox"})",
                                                  R"({"mode":"boundingBox","offset":[3.0,3.0,8.0,3.0]})"}));
}

TEST(PathfinderAlignPanels, EveryKindOfButtonSendsItsCommand) {
    // The panel is part of the case, so one loop covers buttons of both panels.
    struct Case {
        void (*panel)(velmora_ui::panels::PanelsApp&);
        const char* button;
        const char* command;
        const char* params;
    };
    // Several buttons share a command and differ in a parameter alone, so both the name and the
    // parameters are compared.
    const std::vector<Case> cases{
        {properties::pathfinder_panel, "path-open", "object.convertShape", R"({"to":"openPath"})"},
        {properties::pathfinder_panel, "path-join", "path.join", "{}"},
        {properties::pathfinder_panel, "pf-minus-back", "object.pathfinder", R"({"op":"minusBack"})"},
        {properties::pathfinder_panel, "shape-orthogonal", "object.convertShape", R"({"to":"orthogonalLine"})"},
        {properties::pathfinder_panel, "point-symmetrical", "path.convertPoints", R"({"kind":"symmetrical"})"},
        {properties::align_panel, "objalign-bottom", "object.align", R"({"edge":"bottom"})"},
        {properties::align_panel, "objalign-top", "object.align", R"({"edge":"top"})"},
        {properties::align_panel, "Distribute ↔", "object.distribute", R"({"axis":"horizontal"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ObjectPanelRig r(c.panel);
        // Nothing is selected in the new document. The buttons must send their command all the
        // same, and its outcome is not checked here.
        r.h.click(c.button);
        // Ends the test on any other count, because the first call is read next; it also proves
        // that one press sends one command.
        ASSERT_EQ(r.h.calls.size(), 1U);
        EXPECT_EQ(r.h.calls[0].name, c.command);
        EXPECT_EQ(r.h.calls[0].params, c.params);
    }
}

TEST(PathfinderAlignPanels, ThePropertiesPanelRowsSendTheirCommands) {
    ObjectPanelRig r(properties::show);
    const auto a = r.frame("[10, 10, 110, 60]");
    const auto b = r.frame("[200, 10, 250, 40]");
    // The ids name just the first frame, so the two selected items differ in mode and the panel
    // has to choose one to show.
    ASSERT_TRUE(r.h.app.run("object.textWrap", json(R"({"mode": "contour", "ids": [)" + std::to_string(a) + "]}")));
    r.select({a, b});
    EXPECT_TRUE(r.h.item("wrap-contour").selected) << "the first selected item's mode";
    EXPECT_TRUE(r.h.item("Invert").enabled);
    r.h.click("pf-subtract");
    r.h.click("wrap-bbox");
    // The mode sent along is now boundingBox and no longer contour, because the click before has
    // changed it.
    r.h.click("Invert");
    EXPECT_EQ(r.h.call_names(), (Strings{"object.pathfinder", "object.textWrap", "object.textWrap"}));
    EXPECT_EQ(r.sent("object.pathfinder"), Strings{R"({"op":"subtract"})"});
    EXPECT_EQ(r.sent("object.textWrap"),
              (Strings{R"({"mode":"boundingBox"})", R"({"invert":true,"mode":"boundingBox"})"}));
}

// --- Info and Attributes -----------------------------------------------------------------

TEST(InfoPanel, TheSelectionsUnionOrTheDocumentsCountsAndTheRenderTime) {
    ObjectPanelRig r(properties::info_panel);
    r.h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    const auto a = r.frame("[10, 10, 110, 60]");
    const auto b = r.frame("[200, 10, 250, 40]");
    // Creating the frames may leave something selected; the counts are shown for an empty
    // selection.
    r.select({});
    EXPECT_EQ(r.h.item("info_counts").text, "1 pages · 0 stories · 2 items");
    r.select({a, b});
    // The union runs from 10 to 250 across and from 10 to 60 down, which gives the corner 10, 10
    // and the size 240 by 50.
    EXPECT_EQ(r.h.item("info_position").text, "X: 10 pt   Y: 10 pt");
    EXPECT_EQ(r.h.item("info_size").text, "W: 240 pt   H: 50 pt");
    // The time shown is that of the canvas's last render, which a frame takes in from the render
    // worker when it is done: the renders the frames and the selection asked for are taken in first.
    for (int i = 0; i < 1000 && r.h.app.canvas.pending; ++i) {
        // Gives the worker time between frames. A thousand rounds of 5 ms bound the wait to about
        // five seconds plus the frames themselves.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r.h.step();
    }
    ASSERT_FALSE(r.h.app.canvas.pending) << "the canvas's render never came back";
    // Set by hand only after nothing is pending; a render that came in later would replace the 12
    // with its own time.
    r.h.app.render_ms = 12;
    r.h.step();
    EXPECT_EQ(r.h.item("info_render").text, "Render 12.0 ms");
}

TEST(AttributesPanel, ShowsTheFirstSelectedObjectsFlagsAndSendsAChange) {
    ObjectPanelRig r(properties::attributes_panel);
    EXPECT_TRUE(r.h.has("Select an object."));
    const auto a = r.frame("[10, 10, 110, 60]");
    const auto b = r.frame("[10, 100, 110, 160]");
    // Both flags are set on the first object alone, so a panel that read the second one would show
    // them cleared.
    r.mut(a).nonprinting = true;
    r.mut(a).stroke.make_mut().gap_overprint = true;
    r.select({a, b});
    EXPECT_TRUE(r.h.item("nonprinting").selected);
    EXPECT_TRUE(r.h.item("overprintGap").selected);
    EXPECT_FALSE(r.h.item("overprintFill").selected);
    // The flag shown is set, so the click sends false, and no other flag goes with it.
    r.h.click("Nonprinting");
    EXPECT_EQ(r.sent("object.attributes"), Strings{R"({"nonprinting":false})"});
    EXPECT_FALSE(r.h.app.session.active_doc()->doc->item(velmora_doc::ids::ItemId(b))->nonprinting);
    EXPECT_FALSE(r.h.item("nonprinting").selected) << "the next frame shows the document's value";
}

}  // namespace
