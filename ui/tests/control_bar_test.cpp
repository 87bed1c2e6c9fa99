// The control bar: when it is drawn, which control set it shows, and the
// page, text and object controls driven through the panel harness.
#include <gtest/gtest.h>

#include <vector>

#include "doc/document/document.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
using velmora_doc::page::Page;
using velmora_doc::page::PageSide;
using velmora_ui::chrome::ControlSet;

// Drives the control bar through PanelHarness: tests click and type into items found by id, then
// compare the recorded commands, the texts shown and at times the document itself. PageBar,
// ObjectBar and TextBar each prepare a document and selection that bring up one control set, and
// empty the call log last. Some states are written straight into the document or the UI settings,
// and a step must follow before drawn items are read. The functions behind the bar that choose a
// set, measure a page or name a preset are also called directly, without drawing.
velmora_doc::Document& ctl_doc(PanelHarness& h) { return h.app.session.active_doc()->doc.make_mut(); }

// Commits `text` in the numeric field `id`.
void ctl_commit(PanelHarness& h, std::string_view id, std::string_view text) {
    // The click puts the keyboard in the field, the typed text takes the place of the old value,
    // and Enter commits it.
    h.click(id);
    h.type(text);
    h.press_key(ImGuiKey_Enter);
}

TEST(ControlBar, IsDrawnOnlyWithADocumentTheBarOnAndNothingHidden) {
    PanelHarness h;
    h.app.ui.control_bar = true;
    h.step();
    EXPECT_FALSE(h.has("control_bar")) << "no document";
    h.open_document();
    EXPECT_TRUE(h.has("control_bar"));
    EXPECT_FLOAT_EQ(ui_test::height_of(h.item("control_bar").rect), 59);
    EXPECT_FLOAT_EQ(h.item("control_bar").rect.min_y, 43) << "right under the application bar";
    // Both non-zero values must hide the bar, not just one of them.
    for (const std::uint8_t hidden : {1, 2}) {
        h.app.ui.hidden_panels = hidden;
        h.step();
        EXPECT_FALSE(h.has("control_bar")) << int(hidden);
    }
    // Each setting goes back to its showing value before the next one changes, so every missing
    // bar has a single cause.
    h.app.ui.hidden_panels = 0;
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Presentation;
    h.step();
    EXPECT_FALSE(h.has("control_bar"));
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Normal;
    h.app.ui.control_bar = false;
    h.step();
    EXPECT_FALSE(h.has("control_bar"));
}

TEST(ControlBar, TheToolAndTheTextSelectionChooseTheControlSet) {
    struct Case {
        const char* tool;
        bool text;
        ControlSet want;
    };
    // The page tool gives page controls with or without selected text, and the type tools give
    // text controls even without it. For the selection tool the flag decides: Text when set,
    // Object when not.
    const Case cases[] = {
        {"page", true, ControlSet::Page},         {"page", false, ControlSet::Page},
        {"type", false, ControlSet::Text},        {"verticalType", false, ControlSet::Text},
        {"selection", true, ControlSet::Text},    {"directSelection", true, ControlSet::Text},
        {"selection", false, ControlSet::Object}, {"rectangle", false, ControlSet::Object},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velmora_ui::chrome::control_set(c.tool, c.text), c.want) << c.tool << " " << c.text;

    // The same choice seen in the drawn bar: cpw stands for the page set and cx for the object
    // set.
    PanelHarness h;
    h.app.ui.control_bar = true;
    h.open_document();
    h.app.select_tool("page");
    h.step();
    EXPECT_TRUE(h.has("cpw"));
    h.app.select_tool("selection");
    h.step();
    EXPECT_FALSE(h.has("cpw"));
    EXPECT_TRUE(h.has("cx")) << "object controls with nothing selected";
}

TEST(ControlBar, ANarrowWindowScrollsTheRowSidewaysAlsoWithAVerticalWheel) {
    PanelHarness h(520, 600);
    h.app.ui.control_bar = true;
    h.open_document();
    h.app.select_tool("page");
    h.step();
    // Copied as a plain number, because it has to outlast the steps that redraw the item.
    const float before = h.item("cpw").rect.min_x;
    const auto& bar = h.item("control_bar").rect;
    h.point_at(bar.min_x + 200, (bar.min_y + bar.max_y) / 2);
    // MouseWheel is ImGui's vertical axis; the sideways one is MouseWheelH. A scroll set in one
    // frame moves the contents in the next, hence two steps before the position is compared.
    ImGui::GetIO().MouseWheel = -2;
    h.step();
    h.step();
    EXPECT_LT(h.item("cpw").rect.min_x, before);
    EXPECT_FLOAT_EQ(ui_test::height_of(h.item("Show Parent Page Overlay").rect), 21) << "labels never wrap";
}

// --- page controls -----------------------------------------------------------------

Page ctl_page(double x, double width, PageSide side) {
    Page p;
    p.x = x;
    p.width = width;
    // The fixed height of 792 is the Y expected for the bottom row of reference points below.
    p.height = 792;
    p.side = side;
    return p;
}

TEST(ControlBarPage, XIsMeasuredFromTheSpreadsOrigin) {
    using velmora_ui::chrome::page_reference_xy;
    // The pages span 0 to 612 and 612 to 1224, with the origin at the spine, 612. Reference points
    // run row by row from 0 at top left to 8 at bottom right, so point 2 of the right page is 1224
    // - 612 = 612.
    const std::vector<Page> facing = {ctl_page(0, 612, PageSide::Left), ctl_page(612, 612, PageSide::Right)};
    EXPECT_EQ(page_reference_xy(facing, facing[1], 0)[0], 0);
    EXPECT_EQ(page_reference_xy(facing, facing[0], 0)[0], -612);
    EXPECT_EQ(page_reference_xy(facing, facing[1], 2)[0], 612);
    const auto bottom_right = page_reference_xy(facing, facing[1], 8);
    EXPECT_EQ(bottom_right[0], 612);
    EXPECT_EQ(bottom_right[1], 792);
    EXPECT_EQ(page_reference_xy(facing, facing[1], 200)[1], 792) << "beyond 8 counts as 8";

    // A single page has its origin at its middle, 306, so the left edge reads -306 and the top
    // centre 0.
    const std::vector<Page> single = {ctl_page(0, 612, PageSide::Single)};
    EXPECT_EQ(page_reference_xy(single, single[0], 0)[0], -306);
    EXPECT_EQ(page_reference_xy(single, single[0], 1)[0], 0);

    // With left pages only, the origin is the right edge of the last one, 500 + 400 = 900. The
    // left edges are then 0 - 900 = -900 and 500 - 900 = -400.
    const std::vector<Page> lefts = {ctl_page(0, 500, PageSide::Left), ctl_page(500, 400, PageSide::Left)};
    EXPECT_EQ(page_reference_xy(lefts, lefts[0], 0)[0], -900);
    EXPECT_EQ(page_reference_xy(lefts, lefts[1], 0)[0], -400);
}

TEST(ControlBarPage, PresetNamesMatchWithinAHalfPointInEitherOrientation) {
    using velmora_ui::chrome::page_preset_name;
    EXPECT_EQ(page_preset_name(612, 792), "Letter");
    EXPECT_EQ(page_preset_name(792, 612), "Letter");
    // The half point itself still matches; a whole point off, as in the next line, does not.
    EXPECT_EQ(page_preset_name(612.5, 792), "Letter");
    EXPECT_EQ(page_preset_name(613, 792), "Custom");
    EXPECT_EQ(page_preset_name(595.276, 841.89), "A4");
    EXPECT_EQ(page_preset_name(252, 144), "US Business Card");
}

struct PageBar {
    PanelHarness h;
    PageBar() {
        h.app.ui.control_bar = true;
        // The Properties panel's page section has buttons of the same names; only the bar's are looked at.
        h.app.ui.dock_expanded = false;
        h.open_document("Letter");
        h.app.select_tool("page");
        // The selection counts pages from 0 while the commands count from 1, so this page appears
        // as [1] in the parameters below.
        h.app.session.active_doc()->selection.page = 0;
        h.steps(2);
        h.calls.clear();
    }
};

TEST(ControlBarPage, SizeFieldsPresetsAndOrientationSendOnePageSize) {
    PageBar b;
    PanelHarness& h = b.h;
    EXPECT_EQ(h.item("ctl_page_preset").text, "Letter");
    EXPECT_TRUE(h.item("orient-portrait").selected);
    ctl_commit(h, "cpw", "700pt");
    ASSERT_EQ(h.calls_of("zavedu.pageSize").size(), 1U);
    // Only the edited side is sent, with no height. The comparison is on JSON text, so key order
    // and the ".0" matter.
    EXPECT_EQ(h.calls_of("zavedu.pageSize")[0].params, R"({"anchor":0,"pages":[1],"width":700.0})");
    h.calls.clear();

    // Back to Letter, then the landscape toggle swaps the sides once.
    ASSERT_TRUE(h.app.run("zavedu.pageSize", json(R"({"pages": [1], "width": 612, "height": 792})")));
    h.step();
    // The reset used the command counted next, so it must not stay in the log.
    h.calls.clear();
    h.click("orient-landscape");
    ASSERT_EQ(h.calls_of("zavedu.pageSize").size(), 1U);
    // Width and height change places in one command: 612 by 792 becomes 792 by 612.
    EXPECT_EQ(h.calls_of("zavedu.pageSize")[0].params, R"({"anchor":0,"height":612.0,"pages":[1],"width":792.0})");
    EXPECT_TRUE(h.item("orient-landscape").selected);
    EXPECT_EQ(h.item("ctl_page_preset").text, "Letter");
    h.calls.clear();
    h.click("orient-landscape");
    EXPECT_TRUE(h.calls_of("zavedu.pageSize").empty()) << "the toggle that is on does nothing";

    // A preset on a landscape page keeps the orientation.
    h.click("ctl_page_preset");
    h.click("A4");
    ASSERT_EQ(h.calls_of("zavedu.pageSize").size(), 1U);
    // A4 is 595.276 by 841.89 upright; on this landscape page the longer side goes out as the
    // width.
    EXPECT_EQ(h.calls_of("zavedu.pageSize")[0].params, R"({"anchor":0,"height":595.276,"pages":[1],"width":841.89})");
}

TEST(ControlBarPage, XAndYNeverSendAndLengthsShowInTheDocumentsUnit) {
    PageBar b;
    PanelHarness& h = b.h;
    ctl_doc(h).settings.make_mut().horizontal_units = velmora_geom::units::Unit::millimeters;
    // Point 8 is the bottom right corner, which makes Y the full page height: 792 / 72 * 25.4 =
    // 279.4 mm.
    h.app.ui.ref_point = 8;
    h.step();
    EXPECT_FALSE(h.item("cpx").enabled);
    EXPECT_FALSE(h.item("cpy").enabled);
    EXPECT_EQ(h.item("cph").text, "279.4 mm");
    EXPECT_EQ(h.item("cpy").text, "279.4 mm") << "Y at the bottom row is the page height";
    h.click("cpx");
    h.type("5");
    h.press_key(ImGuiKey_Enter);
    // The whole log is checked, so a command of any name sent from the disabled field would fail
    // here.
    EXPECT_TRUE(h.calls.empty());
    // A click on the picker moves the anchor at once.
    h.click("refpt:4");
    EXPECT_EQ(h.app.ui.ref_point, 4);
    // Point 4 is the centre, half the height: 396 pt, or 139.7 mm.
    EXPECT_EQ(h.item("cpy").text, "139.7 mm");
}

TEST(ControlBarPage, TheLiquidRuleAndTheParentOverlay) {
    PageBar b;
    PanelHarness& h = b.h;
    // Written straight into the document, to start from a rule that the menu does not list.
    ctl_doc(h).spreads.mut(0).make_mut().pages[0].liquid = velmora_doc::page::LiquidRule::ControlledByParent;
    h.step();
    EXPECT_EQ(h.item("ctl_page_rule").text, "Off");
    h.click("ctl_page_rule");
    EXPECT_FALSE(h.item("Off").selected) << "a rule controlled by the parent is not offered";
    // The button already reads "Off", but the page's own rule is still a different one, so this
    // pick has to send a command. Only the second pick, further down, finds the rule unchanged.
    h.click("Off");
    ASSERT_EQ(h.calls_of("liquid.pageRule").size(), 1U);
    EXPECT_EQ(h.calls_of("liquid.pageRule")[0].params, R"({"pages":[1],"rule":"off"})");
    h.calls.clear();
    h.click("ctl_page_rule");
    h.click("Off");
    EXPECT_TRUE(h.calls.empty()) << "picking the page's own rule sends nothing";

    h.click("Show Parent Page Overlay");
    ASSERT_EQ(h.calls_of("zavedu.pageOptions").size(), 1U);
    EXPECT_EQ(h.calls_of("zavedu.pageOptions")[0].params, R"({"pages":[1],"showParentOverlay":true})");
}

}  // namespace

namespace {

// --- object controls -----------------------------------------------------------------

// A two-page spread in points, the object tool current; `frames` are created
// (spread coordinates) and the last one stays selected.
struct ObjectBar {
    PanelHarness h;
    explicit ObjectBar(std::initializer_list<std::string_view> frames) {
        h.app.ui.control_bar = true;
        // The bar's buttons alone: the Properties panel repeats some of them.
        h.app.ui.docking =
            velmora_ui::DockingLayout{json(R"({"root": {"Tabs": {"panels": ["pages"], "active": 0}}, "floating": []})")};
        // The document must be added and made active before the lines below dereference
        // active_doc().
        h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({2})));
        h.app.session.set_active(0);
        // With points as the unit, the fields show the same measure that the commands take.
        h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
        for (const std::string_view frame : frames) {
            auto made = h.app.run("frame.create", json(frame));
            // error() is read only when the command failed, since a result holding a value has no
            // error to give.
            EXPECT_TRUE(made.has_value()) << frame << (made ? "" : made.error());
        }
        // A new text frame comes with a caret: select the frame itself instead.
        auto* state = h.app.session.active_doc();
        if (state->selection.text) {
            state->selection.text.reset();
            // Relies on the newest frame being the last item of the first spread.
            state->selection.items = {state->doc->spreads[0]->items.back()->id};
        }
        h.steps(2);
        h.calls.clear();
    }
    // Looks the item up by id on each call, so a result fetched after a command shows that
    // command's change. An index beyond the selection throws through at().
    const velmora_doc::item::Item& selected(std::size_t i = 0) {
        const auto* state = h.app.session.active_doc();
        return *state->doc->item(state->selection.items.at(i));
    }
};

// Starts 36 points into the second page, 648 - 612, and is 72 points wide and high.
constexpr std::string_view kSecondPageFrame = R"({"rect": [648, 72, 720, 144]})";
constexpr std::string_view kTextFrame = R"({"rect": [72, 72, 216, 144], "content": "text"})";

TEST(ControlBarObject, PositionFromThePageScaleAndTurnsSendOneKey) {
    ObjectBar b({kSecondPageFrame});
    PanelHarness& h = b.h;
    EXPECT_EQ(h.item("cx").text, "36 pt") << "measured from the second page's left edge";
    EXPECT_EQ(h.item("cw").text, "72 pt");
    EXPECT_EQ(h.item("csx").text, "100%");
    ctl_commit(h, "csx", "150");
    ASSERT_EQ(h.calls.size(), 1U);
    EXPECT_EQ(h.calls[0].name, "transform.set");
    // Scale goes out as the percentage typed, unlike opacity and the character scale, which are
    // sent as fractions.
    EXPECT_EQ(h.calls[0].params, R"({"scaleX":150.0})");
    h.calls.clear();
    // The two buttons turn by -90 and 90, so together they leave the frame unturned for the
    // position check below.
    h.click("\u21BB");
    h.click("tool-rotate");
    ASSERT_EQ(h.calls_of("transform.rotate").size(), 2U);
    EXPECT_EQ(h.calls_of("transform.rotate")[0].params, R"({"angle":-90})");
    EXPECT_EQ(h.calls_of("transform.rotate")[1].params, R"({"angle":90})");

    // Millimetres shown, points sent.
    h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::millimeters;
    h.step();
    // At 150% the width is 108 about a centre 72 points into the page, so the left edge is 72 - 54
    // = 18 pt, which is 6.35 mm.
    EXPECT_EQ(h.item("cx").text, "6.35 mm") << "the frame grew about its centre";
    h.calls.clear();
    ctl_commit(h, "cx", "25.4");
    ASSERT_EQ(h.calls_of("transform.set").size(), 1U);
    // 25.4 mm is one inch, sent as 72 points.
    EXPECT_EQ(h.calls_of("transform.set")[0].params, R"({"x":72.0})");
}

TEST(ControlBarObject, NothingSelectedLeavesTheFieldsEmptyAndNoColumns) {
    ObjectBar b({});
    PanelHarness& h = b.h;
    for (const char* field : {"cx", "cy", "cw", "ch", "csx", "crot", "csy", "cshr", "csw", "cop"})
        EXPECT_EQ(h.item(field).text, "") << field;
    EXPECT_TRUE(h.has("wrap-next")) << "every group up to text wrap";
    EXPECT_FALSE(h.has("ccols"));
    // Without an item there is no wrap mode to show, so not even the button for no wrap is lit.
    EXPECT_FALSE(h.item("wrap-none").selected);
}

TEST(ControlBarObject, OpacityReachesTheDocument) {
    ObjectBar b({kSecondPageFrame});
    PanelHarness& h = b.h;
    EXPECT_EQ(h.item("cop").text, "100%");
    ctl_commit(h, "cop", "50");
    ASSERT_EQ(h.calls_of("object.opacity").size(), 1U);
    // The field takes a percentage and the command a fraction: 50 becomes 0.5.
    EXPECT_EQ(h.calls_of("object.opacity")[0].params, R"({"opacity":0.5})");
    EXPECT_FLOAT_EQ(b.selected().opacity, 0.5F);
}

TEST(ControlBarObject, ColumnsOnlyForATextFrameRaisedTruncatedAndCapped) {
    ObjectBar b({kTextFrame});
    PanelHarness& h = b.h;
    ASSERT_TRUE(h.has("ccols"));
    // 0 and -3 are raised to 1, and 2.7 loses its fraction. The huge count is sent as typed: the
    // bar sets no upper limit, and the cap shows only in the stored frame.
    const std::pair<const char*, const char*> cases[] = {
        {"0", R"({"columns":1})"}, {"-3", R"({"columns":1})"}, {"2.7", R"({"columns":2})"},
        {"1000000000000", R"({"columns":1000000000000})"}};
    for (const auto& [typed, sent] : cases) {
        // Each round reads the first logged call, so the previous round's call has to go.
        h.calls.clear();
        ctl_commit(h, "ccols", typed);
        ASSERT_EQ(h.calls_of("object.textFrameOptions").size(), 1U) << typed;
        EXPECT_EQ(h.calls_of("object.textFrameOptions")[0].params, sent) << typed;
    }
    // The frame keeps at most 40 columns and still composes.
    const auto& frame = std::get<velmora_doc::item::TextFrame>(b.selected().content);
    EXPECT_EQ(frame.options.columns, 40U);
    EXPECT_TRUE(h.app.run("document.inspect", json("{}")).has_value());
    EXPECT_EQ(h.item("ccols").text, "40");
    // 1e30 is far beyond 64 bits, and C++ leaves such a conversion undefined, so the count has to
    // stop at the largest value.
    EXPECT_EQ(velmora_ui::chrome::column_count(1e30), std::numeric_limits<std::uint64_t>::max());

    // An unassigned frame has no columns group.
    ObjectBar shape({kSecondPageFrame});
    EXPECT_FALSE(shape.h.has("ccols"));
}

TEST(ControlBarObject, ShadowAndWrapButtonsFollowTheFirstItem) {
    ObjectBar b({R"({"rect": [72, 72, 144, 144]})", kSecondPageFrame});
    PanelHarness& h = b.h;
    auto* state = h.app.session.active_doc();
    // Ids are kept instead of references, so the items can be looked up afresh after the commands.
    const auto first = state->doc->spreads[0]->items[0]->id;
    const auto second = state->selection.items.at(0);
    ASSERT_TRUE(h.app.run("object.dropShadow", json(R"({"on": true})")));  // the second frame
    // The later frame is put first on purpose: the button must follow the order of the selection,
    // not that of the document.
    state->selection.items = {second, first};
    h.step();
    EXPECT_TRUE(h.item("ctl_shadow").selected);
    EXPECT_TRUE(h.item("wrap-none").selected);
    h.calls.clear();
    h.click("ctl_shadow");
    ASSERT_EQ(h.calls_of("object.dropShadow").size(), 1U);
    // No on or off value is sent, so the command decides for each item: the second frame loses its
    // shadow while the first gains one.
    EXPECT_EQ(h.calls_of("object.dropShadow")[0].params, "{}");
    EXPECT_FALSE(state->doc->item(second)->effects->drop_shadow.on);
    EXPECT_TRUE(state->doc->item(first)->effects->drop_shadow.on);

    h.click("wrap-jump");
    EXPECT_EQ(h.calls_of("object.textWrap").at(0).params, R"({"mode":"jumpObject"})");
    // The wrap buttons act as one choice: lighting this one puts out the other two checked here.
    EXPECT_TRUE(h.item("wrap-jump").selected);
    EXPECT_FALSE(h.item("wrap-none").selected);
    EXPECT_FALSE(h.item("wrap-next").selected);
}

// --- text controls -------------------------------------------------------------------

struct TextBar {
    PanelHarness h;
    TextBar() {
        h.app.ui.control_bar = true;
        h.open_document();
        // The "caret" flag leaves a text caret in the new frame, which brings up the text controls
        // without choosing a type tool.
        auto made = h.app.run("frame.create", json(R"({"rect": [72, 72, 288, 288], "content": "text",
                                                      "text": "Hello", "caret": true})"));
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
        h.steps(2);
        h.calls.clear();
    }
    // Takes the attributes as the text of a JSON object and pastes them into the command. An
    // ASSERT that fails here leaves only this helper, so the calling test goes on.
    void set_char(std::string_view attrs) {
        ASSERT_TRUE(h.app.run("type.char", json(std::string(R"({"attrs": )") + std::string(attrs) + "}")));
        h.step();
        h.calls.clear();
    }
};

TEST(ControlBarText, CharacterFieldsShowAndSendTheirOwnKey) {
    TextBar b;
    PanelHarness& h = b.h;
    ASSERT_TRUE(h.has("csize")) << "a caret shows the text controls";
    b.set_char(R"({"size": 12, "tracking": -25})");
    EXPECT_EQ(h.item("clead").text, "14.4 pt") << "automatic leading is size times 1.2";
    EXPECT_EQ(h.item("ctrack").text, "-25");
    EXPECT_EQ(h.item("chs").text, "100%");
    ctl_commit(h, "clead", "16");
    // Typing a value replaces automatic leading with a fixed one, which is why the attribute
    // carries a kind beside the number.
    EXPECT_EQ(h.calls_of("type.char").at(0).params, R"({"attrs":{"leading":{"kind":"points","value":16.0}}})");
    h.calls.clear();
    ctl_commit(h, "chs", "120");
    // Shown as a percentage but sent as a factor: 120 becomes 1.2.
    EXPECT_EQ(h.calls_of("type.char").at(0).params, R"({"attrs":{"hScale":1.2}})");
    // Decimals show only when there are some: 10.5 keeps its digit, while 9 has no ".0".
    for (const auto& [size, shown] : {std::pair{"10.5", "10.5 pt"}, std::pair{"9", "9 pt"}}) {
        b.set_char(std::string(R"({"size": )") + size + "}");
        EXPECT_EQ(h.item("csize").text, shown);
    }
}

TEST(ControlBarText, AlignmentHyphenationAndTheStyleMark) {
    TextBar b;
    PanelHarness& h = b.h;
    // Untouched text has no plus sign beside its style name; the changes made below bring it out.
    EXPECT_EQ(h.item("para_style").text.find('+'), std::string::npos);
    // This alignment has no button among the five, so none of them may be lit.
    ASSERT_TRUE(h.app.run("type.para", json(R"({"attrs": {"align": "centerJustified"}})")));
    h.step();
    h.calls.clear();
    for (const char* icon : {"align-left", "align-center", "align-right", "align-justify", "align-justify-all"})
        EXPECT_FALSE(h.item(icon).selected) << icon;
    h.click("align-center");
    EXPECT_EQ(h.calls_of("type.para").at(0).params, R"({"attrs":{"align":"center"}})");
    EXPECT_TRUE(h.item("align-center").selected);
    h.calls.clear();
    h.click("Hyphenate");
    // Hyphenation is on at the start, so the first click sends false.
    EXPECT_EQ(h.calls_of("type.para").at(0).params, R"({"attrs":{"hyphenate":false}})");
    EXPECT_NE(h.item("para_style").text.find('+'), std::string::npos) << h.item("para_style").text;
}

}  // namespace

