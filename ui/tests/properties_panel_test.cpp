// The Properties panel as the dock draws it: its contexts and sections, and
// the commands its controls send, driven by identity through the harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace properties = velmora_ui::panels::properties;

// The section headings the last frame drew, in order.
std::vector<std::string> pp_headings(const PanelHarness& h) {
    // Headings are recorded as items whose id is "section", with the title in their text. The list
    // comes from the frames already stepped, so a state change needs a step before it shows here.
    std::vector<std::string> out;
    for (const auto& item : h.drawn.items)
        if (item.id == "section") out.push_back(item.text);
    return out;
}

// The band carries the name of the panel's context, such as "Rectangle" or "No Selection".
std::string pp_band(PanelHarness& h) { return h.item("band").text; }

// Creates a frame and answers its id.
std::uint64_t pp_frame(PanelHarness& h, std::string_view params) {
    // A failed command is reported with EXPECT because ASSERT returns without a value and cannot
    // be used in a function that returns one. The caller therefore carries on with whatever id
    // comes back.
    auto made = h.app.run("frame.create", json(params));
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    const auto* id = made ? made->find("id") : nullptr;
    // 0 stands for no id: the command failed, or its answer has no numeric "id".
    return id != nullptr && id->is_number() ? id->as_u64() : 0;
}

// Selects through the command, then steps so that the panel is drawn for the new selection. The
// recorded calls are cleared last, because commands run straight through h.app.run are recorded as
// well as those the controls send. A failed ASSERT leaves this helper, not the test that called
// it.
void pp_select(PanelHarness& h, std::vector<std::uint64_t> ids) {
    base::json::Array list;
    for (auto id : ids) list.emplace_back(id);
    ASSERT_TRUE(h.app.run("selection.set", base::json::Object{{"ids", std::move(list)}}).has_value());
    h.steps(2);
    h.calls.clear();
}

// Clicks into a number field, types the text and commits it.
void pp_enter(PanelHarness& h, std::string_view id, std::string_view text) {
    // Typing replaces what the field held: "200" entered over "60 pt" commits 200. The call log is
    // not cleared here, so several entries in a row add up in it.
    h.click(id);
    h.type(text);
    h.press_key(ImGuiKey_Enter);
}

// Gives the parameters of each recorded call of one command, in call order, as JSON text.
// Comparing text keeps number types apart, so 3 and 3.0 differ, and the expected strings list
// their keys alphabetically.
std::vector<std::string> pp_params(const PanelHarness& h, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& call : h.calls_of(name)) out.push_back(call.params);
    return out;
}

TEST(PropertiesPanel, ARectangleShowsTheObjectSectionsAndLockRunsItsCommand) {
    PanelHarness h(1440, 2400);
    h.open_document();
    // The rect holds left, top, right and bottom, so this frame is 100 wide and 50 high.
    const auto id = pp_frame(h, R"({"rect": [10, 10, 110, 60]})");
    pp_select(h, {id});
    EXPECT_EQ(pp_band(h), "Rectangle");
    EXPECT_EQ(pp_headings(h),
              (std::vector<std::string>{"Transform", "Appearance", "Align", "Flex Zavedu", "Spacing", "Text Wrap", "Quick Actions"}));
    // Lock sends no parameters, so the command works on the selection. Inspecting the document
    // afterwards shows that it took effect and was not merely sent.
    h.click("Lock");
    EXPECT_EQ(pp_params(h, "object.lock"), std::vector<std::string>{"{}"});
    const auto inspected = h.app.run("document.inspect", base::json::Object{});
    ASSERT_TRUE(inspected.has_value());
    EXPECT_NE(ui_test::compact(*inspected).find(R"("locked":true)"), std::string::npos);
}

// A document whose lengths show in points, so that fields read as the engine stores them.
void pp_points(PanelHarness& h) {
    // The unit is written straight into the document, not through a command. Setting the
    // horizontal unit is enough for these tests: the Y field reads in points too.
    h.app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = velmora_geom::units::Unit::points;
    h.steps(2);
    h.calls.clear();
}

std::uint64_t pp_text_frame(PanelHarness& h, bool caret) {
    // Without "caret": false, creating a text frame leaves the caret in its text, and the panel
    // then shows the character context. Tests that want the frame as an object pass false or
    // select it afterwards.
    return pp_frame(h, caret ? R"({"rect": [20, 20, 220, 120], "content": "text", "text": "Hello"})"
                             : R"({"rect": [20, 20, 220, 120], "content": "text", "text": "Hello", "caret": false})");
}

TEST(PropertiesPanel, TheContextFollowsTheSelection) {
    PanelHarness h(1440, 2400);
    // Before a document is open either answer will do: the message, or no band at all.
    EXPECT_TRUE(h.has("No document open") || !h.has("band"));
    h.open_document();
    h.steps(1);
    EXPECT_EQ(pp_band(h), "No Selection");
    EXPECT_EQ(pp_headings(h).front(), "Document");

    // A caret in a text frame wins over the frame.
    const auto text = pp_text_frame(h, true);
    // Nothing is selected here by hand; the caret left by the new text frame is what changes the
    // context.
    h.steps(2);
    EXPECT_EQ(pp_band(h), "Characters");
    EXPECT_EQ(pp_headings(h), (std::vector<std::string>{"Text Style", "Appearance", "Character", "Paragraph",
                                                        "Bullets and Numbering", "Quick Actions"}));

    // The same frame as an object.
    pp_select(h, {text});
    // Seen as an object, the frame keeps its text sections, gains the object ones and loses
    // "Bullets and Numbering".
    EXPECT_EQ(pp_band(h), "Text Frame");
    EXPECT_EQ(pp_headings(h), (std::vector<std::string>{"Transform", "Text Style", "Appearance", "Character",
                                                        "Paragraph", "Align", "Flex Zavedu", "Spacing", "Text Frame",
                                                        "Quick Actions"}));

    // Two items, the first a text frame: no text sections, Pathfinder and Text Wrap instead.
    const auto rect = pp_frame(h, R"({"rect": [300, 300, 400, 400]})");
    pp_select(h, {text, rect});
    EXPECT_EQ(pp_band(h), "Multiple Objects");
    EXPECT_EQ(pp_headings(h), (std::vector<std::string>{"Transform", "Appearance", "Align", "Flex Zavedu",
                                                        "Spacing", "Pathfinder", "Text Wrap", "Quick Actions"}));
    // Their quick actions are a text frame's.
    EXPECT_TRUE(h.has("Edit in Story Editor"));

    // A placed image: Frame Fitting before Text Wrap.
    h.app.session.active_doc()->doc.make_mut().item_mut(rect)->content = velmora_doc::item::Graphic{};
    // The item keeps its id and gets new content, so the same frame is now named by what it holds.
    pp_select(h, {rect});
    EXPECT_EQ(pp_band(h), "Image");
    EXPECT_EQ(pp_headings(h), (std::vector<std::string>{"Transform", "Appearance", "Align", "Flex Zavedu",
                                                        "Spacing", "Frame Fitting", "Text Wrap", "Quick Actions"}));

    // A selected id the document no longer has.
    h.app.session.active_doc()->selection.items = {rect, 999999};
    // One missing id is enough to give "No Selection": rect still exists, yet the panel does not
    // fall back to "Image". The list is written directly into the selection, and the steps let the
    // panel read it.
    h.steps(2);
    EXPECT_EQ(pp_band(h), "No Selection");
}

TEST(PropertiesPanel, TheBandNamesTheSingleItemsKind) {
    struct Case {
        std::size_t count;
        std::string_view kind;
        std::string_view band;
    };
    // The count is decided before the kind, so two items read "Multiple Objects" even when the
    // kind is a group. A kind that is not recognised, here "<something>", reads "Path".
    for (const Case& c : {Case{1, "<group>", "Group"}, Case{2, "<group>", "Multiple Objects"},
                          Case{1, "<path>", "Path"}, Case{1, "<something>", "Path"}, Case{1, "<line>", "Line"},
                          Case{1, "<ellipse>", "Ellipse"}, Case{1, "<polygon>", "Polygon"},
                          Case{1, "<image>", "Image"}, Case{1, "<text frame>", "Text Frame"}})
        EXPECT_EQ(properties::object_header("", c.count, c.kind), c.band) << c.kind;
    // A narrow panel keeps the quick actions at 60.
    EXPECT_EQ(properties::quick_width(40), 60);
    // At 100 the actions get 92, which is 8 less. The same deduction at 40 would leave 32, below
    // the minimum.
    EXPECT_EQ(properties::quick_width(100), 92);
}

TEST(PropertiesPanel, ShowPanelKeepsAPanelTheFlyoutShows) {
    PanelHarness h(1440, 2400);
    // The flyout's state is set directly, so the call log starts empty and the next check sees
    // just what show_panel sends.
    h.app.ui.open_panel = "stroke";
    properties::show_panel(h.app, "stroke");
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(h.app.ui.open_panel, "stroke");
    // A panel other than the one showing goes through the window.panel command. The single entry
    // expected also confirms that the first request sent nothing.
    properties::show_panel(h.app, "effects");
    EXPECT_EQ(pp_params(h, "window.panel"), std::vector<std::string>{R"({"panel":"effects"})"});
}

TEST(PropertiesPanel, TransformFieldsShowAndSetAboutTheReferencePoint) {
    PanelHarness h(1440, 2400);
    h.open_document();
    pp_points(h);
    // The reference points are numbered 0 to 8, and 4 is the centre. For this frame X reads (10 +
    // 110) / 2 = 60 and Y reads (10 + 60) / 2 = 35.
    h.app.ui.ref_point = 4;
    const auto id = pp_frame(h, R"({"rect": [10, 10, 110, 60]})");
    pp_select(h, {id});
    EXPECT_EQ(h.item("x").text, "60 pt");
    EXPECT_EQ(h.item("y").text, "35 pt");
    // The typed value goes out as it is, together with the reference point. The panel does not
    // turn it into a left edge, and the fields that were not edited are left out.
    pp_enter(h, "x", "200");
    EXPECT_EQ(pp_params(h, "transform.set"), std::vector<std::string>{R"({"ref":4,"x":200.0})"});

    // With the link on, a new width takes the height along in proportion.
    h.calls.clear();
    // The frame is 100 by 50, so a width of 150 is a factor of 1.5 and the height becomes 75. Both
    // go in one command.
    h.click("constrain_wh");
    pp_enter(h, "width", "150");
    EXPECT_EQ(pp_params(h, "transform.set"), std::vector<std::string>{R"({"height":75.0,"ref":4,"width":150.0})"});

    h.calls.clear();
    // Angles count counterclockwise, so the clockwise button sends -90. The two turns cancel each
    // other out.
    h.click("rotate-cw");
    h.click("rotate-ccw");
    EXPECT_EQ(pp_params(h, "transform.rotate"), (std::vector<std::string>{R"({"angle":-90})", R"({"angle":90})"}));

    // A new reference point shows from the next frame; Y then reads the bottom edge.
    h.click("refpt:8");
    EXPECT_EQ(h.app.ui.ref_point, 8);
    // The frame has been moved, resized and turned by now, so the expected bottom edge is taken
    // from the selection's bounds and formatted with three decimals instead of being written out.
    const auto info = velmora_ui::panels::sel_info(h.app);
    ASSERT_TRUE(info);
    EXPECT_EQ(h.item("y").text, velmora_geom::units::format_measure_prec(info->bounds.y1, velmora_geom::units::Unit::points, 3));
}

TEST(PropertiesPanel, AppearanceControlsSendTheirCommands) {
    PanelHarness h(1440, 2400);
    h.open_document();
    const auto id = pp_frame(h, R"({"rect": [10, 10, 110, 60]})");
    // The opacity is stored as a fraction and shown as a whole percentage: 0.336 is 33.6% and
    // reads "34%". Entering 40 sends 0.4 back.
    ASSERT_TRUE(h.app.run("object.opacity", json(R"({"opacity": 0.336})")).has_value());
    // The shadow is switched on first, so the click on "fx" below has to send "on": false.
    ASSERT_TRUE(h.app.run("object.dropShadow", json(R"({"on": true})")).has_value());
    pp_select(h, {id});
    EXPECT_EQ(h.item("opacity").text, "34%");
    pp_enter(h, "opacity", "40");
    EXPECT_EQ(pp_params(h, "object.opacity"), std::vector<std::string>{R"({"opacity":0.4})"});

    h.click("fx");
    EXPECT_EQ(pp_params(h, "object.dropShadow"), std::vector<std::string>{R"({"on":false})"});

    // The chip opens a menu, and the swatch is picked by name from it in a second click.
    h.click("strokechip");
    h.click("[Black]");
    EXPECT_EQ(pp_params(h, "object.stroke"), std::vector<std::string>{R"({"swatch":"[Black]"})"});

    // A corner shape picked at size 0 takes 12; at size 3 it keeps 3.
    h.calls.clear();
    h.click("corner_shape");
    h.click("Rounded");
    // This direct call is recorded between the two picks, hence the middle entry of the expected
    // list. Its size is the integer 3 given here, while the panel sends 3.0.
    ASSERT_TRUE(h.app.run("object.cornerOptions", json(R"({"shape": "bevel", "size": 3})")).has_value());
    // The panel has to be redrawn with size 3 before the next shape is picked, since the pick
    // sends along the size it finds.
    h.steps(2);
    h.click("corner_shape");
    h.click("Fancy");
    EXPECT_EQ(pp_params(h, "object.cornerOptions"),
              (std::vector<std::string>{R"({"shape":"rounded","size":12.0})", R"({"shape":"bevel","size":3})",
                                        R"({"shape":"fancy","size":3.0})"}));
}

TEST(PropertiesPanel, TextControlsSendTheirCommands) {
    PanelHarness h(1440, 2400);
    h.open_document();
    pp_text_frame(h, true);
    // Puts bullets in force for the click on the list button further down, which sends "none"
    // because of it.
    ASSERT_TRUE(h.app.run("type.para", json(R"({"attrs": {"listType": "bullets"}})")).has_value());
    h.steps(2);
    h.calls.clear();

    // Automatic leading shows in parentheses; a typed value fixes it.
    EXPECT_EQ(h.item("cleadauto").text, "(14.4 pt)");
    // The field's id depends on the state: "cleadauto" while leading is automatic, "clead" once it
    // is fixed. That is why a step comes before the check for the new id.
    pp_enter(h, "cleadauto", "18");
    EXPECT_EQ(pp_params(h, "type.char"), std::vector<std::string>{R"({"attrs":{"leading":{"kind":"points","value":18.0}}})"});
    h.steps(1);
    EXPECT_TRUE(h.has("clead"));

    // Sizes are kept within 0.1 to 1296.
    h.calls.clear();
    // The value is limited before it is sent, so the command carries 1296.0 and not 5000.
    pp_enter(h, "csize", "5000");
    EXPECT_EQ(pp_params(h, "type.char"), std::vector<std::string>{R"({"attrs":{"size":1296.0}})"});

    // The kerning preset "0" is no kerning, not a manual 0.
    h.calls.clear();
    // The first click opens the dropdown, and its entries have ids made of the field's id and the
    // value.
    h.click("ckern");
    h.click("ckern:0");
    EXPECT_EQ(pp_params(h, "type.char"), std::vector<std::string>{R"({"attrs":{"kerning":{"kind":"none"}}})"});

    h.calls.clear();
    // The entry's label is sent as the value, brackets included.
    h.click("language");
    h.click("[No Language]");
    EXPECT_EQ(pp_params(h, "type.char"), std::vector<std::string>{R"({"attrs":{"language":"[No Language]"}})"});

    // A second click on the list kind in force turns the list off.
    h.calls.clear();
    h.click("bullets");
    EXPECT_EQ(pp_params(h, "type.para"), std::vector<std::string>{R"({"attrs":{"listType":"none"}})"});

    // The fill chip's menu lists the document's swatches.
    h.calls.clear();
    h.click("tchip:0");
    h.click("[Paper]");
    EXPECT_EQ(pp_params(h, "type.char"), std::vector<std::string>{R"({"attrs":{"fill":"[Paper]"}})"});

    // The character tab offers "[None]".
    h.app.ui.text_style_tab = 1;
    // The list for the other tab has to be drawn before it can be clicked. With tab 1 a pick runs
    // the character style command.
    h.steps(1);
    h.calls.clear();
    h.click("style_list");
    h.click("[None]");
    EXPECT_EQ(pp_params(h, "style.character.apply"), std::vector<std::string>{R"({"name":"[None]"})"});
}

TEST(PropertiesPanel, KerningValuesShowAsTheDropdownReadsThem) {
    struct Case {
        std::string_view kerning;
        std::string_view shown;
    };
    // A manual kerning needs a numeric value: with none, or with text in its place, it reads
    // "Metrics", as do null and an unknown kind. Manual 0 and "none" both read "0", so the display
    // alone does not tell them apart.
    for (const Case& c : {Case{R"({"kind": "manual", "value": 0})", "0"}, Case{R"({"kind": "manual"})", "Metrics"},
                          Case{R"({"kind": "manual", "value": "x"})", "Metrics"}, Case{"null", "Metrics"},
                          Case{R"({"kind": "manual", "value": -12.5})", "-12.5"}, Case{R"({"kind": "none"})", "0"},
                          Case{R"({"kind": "optical"})", "Optical"}, Case{R"({"kind": "odd"})", "Metrics"}})
        EXPECT_EQ(properties::kerning_display(json(c.kerning)), c.shown) << c.kerning;
}

TEST(PropertiesPanel, LeadingReadsFixedOrAutomatic) {
    // Fixed leading without a value stays fixed and has nothing to show. It does not fall back to
    // a figure worked out from the size.
    const auto fixed = properties::leading_shown(json(R"({"leading": {"kind": "points"}, "size": 12})"), json("{}"));
    EXPECT_FALSE(fixed.automatic);
    EXPECT_FALSE(fixed.value);
    // With no factor given, automatic leading is 1.2 times the size: 12 gives 14.4.
    const auto no_factor = properties::leading_shown(json(R"({"leading": {"kind": "auto"}, "size": 12})"), json("{}"));
    EXPECT_TRUE(no_factor.automatic);
    EXPECT_DOUBLE_EQ(*no_factor.value, 14.4);
    // Without a size there is nothing to multiply, so the result is empty.
    EXPECT_FALSE(properties::leading_shown(json(R"({"leading": {"kind": "auto"}})"), json("{}")).value);
}

TEST(PropertiesPanel, DropCapCountsAreWholeAndBounded) {
    PanelHarness h(1440, 2400);
    // The grid is drawn in a window of its own with fixed attributes and no document open. Each
    // frame passes the same values again, so what is typed below does not change what the next
    // entry starts from.
    h.also_draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(500, 200));
        ImGui::Begin("##paragrid", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        properties::paragraph_panel_menu(h.app);
        properties::paragraph_indents_grid(h.app, json(R"({"dropCapLines": 2, "leftIndent": 28.3465})"),
                                           velmora_geom::units::Unit::millimeters);
        ImGui::End();
    };
    h.steps(2);
    // Attributes are stored in points and shown in the unit passed in: 28.3465 / 72 * 25.4 is 10
    // mm.
    EXPECT_EQ(h.item("pp0a").text, "10 mm");
    // 30 is held to the upper limit of 25, -2 becomes 0, and 3.7 loses its fraction and becomes 3
    // instead of rounding to 4.
    for (const char* typed : {"30", "-2", "3.7"}) pp_enter(h, "ppdl", typed);
    EXPECT_EQ(pp_params(h, "type.para"),
              (std::vector<std::string>{R"({"attrs":{"dropCapLines":25}})", R"({"attrs":{"dropCapLines":0}})",
                                        R"({"attrs":{"dropCapLines":3}})"}));
    // 20 mm goes back to points as 20 * 72 / 25.4, about 56.693.
    pp_enter(h, "pp0a", "20");
    // Three drop cap entries and this indent make four calls. The check is an ASSERT because the
    // next line indexes the fourth, whose number is compared with a tolerance and not as text.
    ASSERT_EQ(h.calls_of("type.para").size(), 4U);
    const auto indent = json(h.calls_of("type.para")[3].params).find("attrs")->find("leftIndent")->as_f64();
    EXPECT_NEAR(indent, 56.693, 0.001);

    h.click("paragraph_menu");
    h.click("Paragraph Rules\u2026");
    EXPECT_EQ(h.calls_of("app.paragraphRulesDialog").size(), 1U);
}

TEST(PropertiesPanel, TextFrameColumnsAreAtLeastOne) {
    PanelHarness h(1440, 2400);
    h.open_document();
    const auto t = pp_text_frame(h, false);
    // Starting from 3 columns makes the 1 sent below a result of the entry and not a count that
    // was already there. This call has the same command name, and pp_select clears it from the
    // log.
    ASSERT_TRUE(h.app.run("object.textFrameOptions", json(R"({"columns": 3})")).has_value());
    pp_select(h, {t});
    pp_enter(h, "tfcols", "0");
    EXPECT_EQ(pp_params(h, "object.textFrameOptions"), std::vector<std::string>{R"({"columns":1})"});
    // Fractions are cut off, not rounded, so 2.9 gives 2. Anything below 1 gives 1.
    EXPECT_EQ(properties::frame_columns(2.9), 2U);
    EXPECT_EQ(properties::frame_columns(-4), 1U);
}

TEST(PropertiesPanel, QuickActionsFollowTheSelection) {
    PanelHarness h(1440, 2400);
    // The task bar has buttons of the same names; only the panel's are looked at.
    h.app.ui.task_bar = false;
    h.open_document();
    const auto a = pp_frame(h, R"({"rect": [10, 10, 60, 60]})");
    const auto b = pp_frame(h, R"({"rect": [100, 10, 160, 60]})");
    const auto t = pp_text_frame(h, false);
    struct Case {
        std::vector<std::uint64_t> ids;
        std::vector<std::string_view> shown;
        std::vector<std::string_view> hidden;
    };
    // Lock shows for a single plain frame, and Group for two items that start with one. A
    // selection that starts with a text frame offers the text actions instead of these. The lists
    // name just the buttons each case is about.
    const std::vector<Case> cases{
        {{a}, {"Arrange", "Lock", "Convert Shape"}, {"Group", "Ungroup"}},
        {{a, b}, {"Arrange", "Group", "Convert Shape"}, {"Lock", "Ungroup"}},
        {{t}, {"Convert Shape", "Arrange", "Fill with Placeholder Text", "Edit in Story Editor"}, {"Lock", "Group"}},
        {{t, a}, {"Convert Shape", "Arrange", "Fill with Placeholder Text", "Edit in Story Editor"}, {"Group"}},
    };
    for (const Case& c : cases) {
        pp_select(h, c.ids);
        for (auto id : c.shown) EXPECT_TRUE(h.has(id)) << id;
        for (auto id : c.hidden) EXPECT_FALSE(h.has(id)) << id;
    }
    // The last case left a text frame first in the selection, where Group is not offered, so the
    // two plain frames are selected again.
    pp_select(h, {a, b});
    h.click("Group");
    ASSERT_EQ(pp_params(h, "object.group").size(), 1U);
    // Grouping leaves the new group selected. That is one item, so Lock comes back and the band
    // names it.
    h.steps(2);
    EXPECT_EQ(pp_band(h), "Group");
    EXPECT_TRUE(h.has("Ungroup"));
    EXPECT_TRUE(h.has("Lock"));
}

TEST(PropertiesPanel, AlignSendsTheStoredTargetAndAFailedConversionSaysSo) {
    PanelHarness h(1440, 2400);
    h.open_document();
    const auto t = pp_text_frame(h, false);
    // The target is interface state and travels with the align command as "to". The tooltip shows
    // the same stored word.
    h.app.ui.align_to = "page";
    pp_select(h, {t});
    h.click("objalign-left");
    EXPECT_EQ(pp_params(h, "object.align"), std::vector<std::string>{R"({"edge":"left","to":"page"})"});
    h.hover("align-to");
    EXPECT_NE(std::ranges::find(h.drawn.tooltips, "Align To: page"), h.drawn.tooltips.end());
    // Choosing a target stores it for later aligning; the label "Align to Spread" is kept as
    // "spread".
    h.click("align-to");
    h.click("Align to Spread");
    EXPECT_EQ(h.app.ui.align_to, "spread");

    // Converting this text frame to a line fails. The call is still recorded, with ok false and
    // its error as the outcome, and the status shows that error after the command's label.
    h.click("Convert Shape");
    h.click("Line");
    ASSERT_EQ(h.calls_of("object.convertShape").size(), 1U);
    EXPECT_FALSE(h.calls_of("object.convertShape")[0].ok);
    EXPECT_EQ(h.app.ui.status, "Convert Shape: " + h.calls_of("object.convertShape")[0].outcome);
}

TEST(PropertiesPanel, StyleButtonsOpenTheStylesPanelInADockingLayout) {
    PanelHarness h(1440, 2400);
    h.open_document();
    pp_text_frame(h, true);
    // Any panel command stores a docking layout in place of the older arrangement.
    ASSERT_TRUE(h.app.run("window.panel.activate", json(R"({"panel": "pages"})")).has_value());
    // The rest of the test depends on this: without a docking layout the panel could open as a
    // flyout, and the last check would mean something else.
    ASSERT_TRUE(h.app.ui.docking);
    h.steps(2);
    h.calls.clear();
    // The buttons are drawn directly, so finding "style-load" does not depend on which panels the
    // new layout shows.
    h.also_draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(500, 200));
        ImGui::Begin("##style_actions", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        properties::text_style_actions(h.app, 0, "");
        ImGui::End();
    };
    h.steps(2);
    h.click("style-load");
    // The 0 passed to text_style_actions stands for paragraph styles, which decides the panel
    // asked for.
    ASSERT_EQ(pp_params(h, "window.panel"), std::vector<std::string>{R"({"panel":"paragraphStyles"})"});
    EXPECT_TRUE(h.calls_of("window.panel")[0].ok);
    // The panel opened in the layout, so no flyout is recorded as open.
    EXPECT_FALSE(h.app.ui.open_panel);
}

TEST(PropertiesPanel, OptionsCancelsTheLivePreviewOfTheDialogItReplaces) {
    PanelHarness h(1440, 2400);
    h.open_document();
    const auto t = pp_text_frame(h, false);
    pp_select(h, {t});
    // Keeps hold of the document as it was. The ptr_eq checks compare identity, so after the
    // cancel the session must hold this very document and not just an equal one.
    const auto before = h.app.session.active_doc()->doc;
    // A dialog with a live preview opens in the very frame of the click (a
    // dialog open earlier would hold the pointer itself).
    bool armed = true;
    // The block runs once, in the frame the mouse button is released, and before
    // text_frame_section is drawn in the same callback. The button therefore handles its click
    // with the dialog and its preview already in place.
    h.also_draw = [&] {
        if (armed && ImGui::IsMouseReleased(0)) {
            armed = false;
            ASSERT_TRUE(h.app.session.begin_interaction("Effects"));
            ASSERT_TRUE(h.app.session.preview("object.opacity", json(R"({"opacity": 0.5})")));
            // Makes sure that the preview changed the document; otherwise finding the old one at
            // the end would prove nothing.
            ASSERT_FALSE(h.app.session.active_doc()->doc.ptr_eq(before));
            h.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:object.opacity", json(R"({"_previewed": true})"));
        }
        ImGui::SetNextWindowPos(ImVec2(700, 200));
        ImGui::SetNextWindowSize(ImVec2(300, 60));
        ImGui::Begin("##text_frame_section");
        properties::text_frame_section(h.app);
        ImGui::End();
    };
    h.steps(2);
    h.click("Options");
    // Shows that the dialog was really set up. If the release had been missed, the checks below
    // could pass without any preview to cancel.
    EXPECT_FALSE(armed);
    ASSERT_TRUE(h.app.dialog);
    EXPECT_EQ(h.app.dialog->id, "textFrameOptions");
    // Both parts of the cancel count: the previewed opacity is gone, and the interaction that
    // carried it has ended.
    EXPECT_TRUE(h.app.session.active_doc()->doc.ptr_eq(before));
    EXPECT_FALSE(h.app.session.active_doc()->interaction);
}

TEST(PropertiesPanel, PresetNamesIgnoreOrientation) {
    struct Case {
        double w;
        double h;
        std::string_view name;
    };
    // Each side may be off by up to half a point: 612.5 is still Letter, 612.6 is Custom. Swapping
    // width and height makes no difference to the name.
    for (const Case& c : {Case{612, 792, "Letter"}, Case{792, 612, "Letter"}, Case{612.5, 792.5, "Letter"},
                          Case{612.6, 792, "Custom"}, Case{595.276, 841.89, "A4"}, Case{841.89, 1190.55, "A3"},
                          Case{144, 252, "US Business Card"}})
        EXPECT_EQ(properties::preset_name(c.w, c.h), c.name) << c.w << " x " << c.h;
    // The page count is kept within 1 to 9999 and rounded, so 2.5 gives 3, unlike the column
    // count, which cuts fractions off.
    for (auto [typed, count] : {std::pair{0.0, 1UL}, {-5.0, 1UL}, {12000.0, 9999UL}, {2.5, 3UL}, {7.0, 7UL}})
        EXPECT_EQ(properties::page_count_target(typed), count) << typed;
}

TEST(PropertiesPanel, DocumentSectionsSendPageAndSizeCommands) {
    PanelHarness h(1440, 2400);
    h.open_document();
    pp_points(h);
    // The new document has one page, so it now has five, with the indexes 0 to 4. The page counts
    // entered below are worked out from that.
    ASSERT_TRUE(h.app.run("zavedu.pages.insert", json(R"({"after": 0, "count": 4})")).has_value());
    // Makes the page landscape. Picking A4 keeps that orientation, so the longer side, 841.89, is
    // sent as the width.
    ASSERT_TRUE(h.app.run("zavedu.documentSetup", json(R"({"width": 792, "height": 612})")).has_value());
    h.steps(2);
    h.calls.clear();

    h.click("preset");
    h.click("A4");
    EXPECT_EQ(pp_params(h, "zavedu.documentSetup"), std::vector<std::string>{R"({"height":595.276,"width":841.89})"});

    h.calls.clear();
    // Going from five pages to three deletes from the end: indexes 3 and 4.
    pp_enter(h, "pagecount", "3");
    EXPECT_EQ(pp_params(h, "zavedu.pages.delete"), std::vector<std::string>{R"({"pages":[3,4]})"});
    // Undo brings the five pages back, so entering 7 adds two after the last index, 4.
    ASSERT_TRUE(h.app.run("edit.undo", json("{}")).has_value());
    h.steps(2);
    h.calls.clear();
    pp_enter(h, "pagecount", "7");
    EXPECT_EQ(pp_params(h, "zavedu.pages.insert"), std::vector<std::string>{R"({"after":4,"count":2})"});
}

TEST(PropertiesPanel, LinkedMarginsSetAllFour) {
    PanelHarness h(1440, 2400);
    h.open_document();
    pp_points(h);
    // These labels belong to facing pages. Once facing pages are turned off below, the same two
    // fields read "Right" and "Left".
    EXPECT_TRUE(h.has("Outside"));
    EXPECT_TRUE(h.has("Inside"));
    pp_enter(h, "Bottom", "40");
    // The id names the current state, a broken link. Clicking it joins the margins, so the next
    // entry applies to the four together.
    h.click("link-broken");
    pp_enter(h, "Bottom", "36");
    const auto sent = pp_params(h, "zavedu.marginsAndColumns");
    ASSERT_EQ(sent.size(), 2U);
    // The unlinked entry is checked by searching, since its other margins keep the document's own
    // values. The point is that top did not follow bottom to 40.
    EXPECT_NE(sent[0].find(R"("bottom":40.0)"), std::string::npos);
    EXPECT_EQ(sent[0].find(R"("top":40.0)"), std::string::npos);
    EXPECT_EQ(sent[1], R"({"margins":{"bottom":36.0,"inside":36.0,"outside":36.0,"top":36.0},"pages":[0]})");

    ASSERT_TRUE(h.app.run("zavedu.documentSetup", json(R"({"facingPages": false})")).has_value());
    h.steps(2);
    EXPECT_TRUE(h.has("Right"));
    EXPECT_TRUE(h.has("Left"));
}

TEST(PropertiesPanel, ViewRowsRunActionsOrChangeOnlyTheInterfaceState) {
    PanelHarness h(1440, 2400);
    h.open_document();
    const bool rulers = h.app.ui.rulers;
    // Each click runs the command, and two of them bring the rulers back to where they started.
    h.click("rulers");
    h.click("rulers");
    EXPECT_EQ(h.calls_of("view.rulers").size(), 2U);
    EXPECT_EQ(h.app.ui.rulers, rulers);
    h.calls.clear();
    // These two rows change a flag in the interface state directly, so no command is recorded for
    // them.
    h.click("guides-lock");
    h.click("grid-document");
    EXPECT_TRUE(h.calls.empty());
    EXPECT_TRUE(h.app.ui.guides_locked);
    EXPECT_TRUE(h.app.ui.document_grid);
}

TEST(PropertiesPanel, PageLabelsFollowSectionsUnlessAbsolute) {
    PanelHarness h(1440, 2400);
    h.open_document();
    ASSERT_TRUE(h.app.run("zavedu.pages.insert", json(R"({"after": 0, "count": 1})")).has_value());
    auto& doc = h.app.session.active_doc()->doc.make_mut();
    velmora_doc::page::Section section;
    // With two pages and a start number of 5, the names run from "A-5" to "A-6". The preference
    // set below replaces number and prefix alike with the page's position.
    section.start_number = 5;
    section.prefix = "A-";
    section.include_prefix = true;
    doc.sections = base::Shared<std::vector<velmora_doc::page::Section>>(std::vector{section});
    EXPECT_EQ(properties::page_name_list(h.app, 2), (std::vector<std::string>{"A-5", "A-6"}));
    h.app.session.prefs.absolute_page_numbers = true;
    EXPECT_EQ(properties::page_name_list(h.app, 2), (std::vector<std::string>{"1", "2"}));
}

}  // namespace

namespace {

// Ctrl+Z as the window delivers it while a field may hold the keyboard: to the toolkit and, as an event, to the
// shortcuts, the window telling whether a text field takes the keyboard.
void pp_ctrl_z(PanelHarness& h) {
    ImGuiIO& io = ImGui::GetIO();
    // The toolkit marks an unmapped key with a negative index. The mapping stays in its IO state,
    // so later calls find it and leave it alone.
    if (io.KeyMap[ImGuiKey_Z] < 0) io.KeyMap[ImGuiKey_Z] = 400 + ImGuiKey_Z;
    io.KeyCtrl = true;
    io.KeysDown[io.KeyMap[ImGuiKey_Z]] = true;
    // Whether a field takes the keyboard is known from the frame before, which is also what the
    // shortcuts have to go by when the event arrives.
    h.frame.text_field = io.WantTextInput;
    h.frame.input = {velmora_ui::KeyEvent{velmora_ui::Key::Z, true, false, {.ctrl = true, .command = true}}};
    h.step();
    // The event is delivered for one step only. The key is then released and stepped as well, so
    // that the next call counts as a new press and not as a key still held.
    h.frame.input.clear();
    io.KeysDown[io.KeyMap[ImGuiKey_Z]] = false;
    io.KeyCtrl = false;
    h.step();
    h.frame.text_field = io.WantTextInput;
    h.step();
}

// The selection's width.
double pp_width(PanelHarness& h) {
    const auto info = velmora_ui::panels::sel_info(h.app);
    // -1 cannot be a real width, so a lost selection fails the comparison instead of passing by
    // chance.
    return info ? info->bounds.x1 - info->bounds.x0 : -1;
}

// Ctrl+Z in a field takes back what was typed there and not yet committed; in a field that holds its committed
// value it is the document's undo. Escape puts the committed value back.
TEST(PropertiesPanel, CtrlZInAFieldTakesBackItsTypingThenTheDocumentsLastStep) {
    PanelHarness h(1440, 2400);
    h.open_document();
    pp_points(h);
    const auto id = pp_frame(h, R"({"rect": [10, 10, 110, 60]})");
    pp_select(h, {id});
    pp_enter(h, "width", "150");
    ASSERT_DOUBLE_EQ(pp_width(h), 150);

    // Back in the field after Return: it holds the committed value, so Ctrl+Z undoes the new width.
    h.click("width");
    // The field shows 150, the value it committed, so there is no typing to take back and the
    // frame returns to its 100.
    pp_ctrl_z(h);
    EXPECT_DOUBLE_EQ(pp_width(h), 100) << "the document's last step is undone";
    EXPECT_EQ(h.item("width").text, "100 pt");

    // Typing not yet committed is the field's: Ctrl+Z puts the committed value back and leaves the document.
    h.click("width");
    // No Enter follows, so 77 exists just in the field and the frame is still 100 wide.
    h.type("77");
    pp_ctrl_z(h);
    EXPECT_EQ(h.item("width").text, "100 pt");
    EXPECT_DOUBLE_EQ(pp_width(h), 100);
    // Then the field holds its committed value: the next Ctrl+Z is the document's.
    const std::size_t undo_before = h.app.session.active_doc()->history->undo.size();
    pp_ctrl_z(h);
    // The length of the undo list is compared instead of the width, because this undo goes further
    // back than the width change.
    EXPECT_EQ(h.app.session.active_doc()->history->undo.size(), undo_before - 1);
    // The test goes on with a new frame instead of relying on the old one after that undo.
    pp_select(h, {pp_frame(h, R"({"rect": [10, 10, 110, 60]})")});

    // Escape puts the committed value back, and the document keeps its width.
    h.click("width");
    h.type("33");
    EXPECT_EQ(h.item("width").text, "33");
    h.frame.text_field = ImGui::GetIO().WantTextInput;  // as the window tells
    h.press_key(ImGuiKey_Escape);
    // The flag was set by hand for the Escape and has to be taken back by hand. pp_ctrl_z sets its
    // own from the toolkit.
    h.frame.text_field = false;
    EXPECT_EQ(h.item("width").text, "100 pt");
    EXPECT_DOUBLE_EQ(pp_width(h), 100);
    // And Ctrl+Z after Escape is the document's.
    const std::size_t undo_after_escape = h.app.session.active_doc()->history->undo.size();
    // One step fewer in the undo list shows that Escape left the field with nothing of its own to
    // take back.
    pp_ctrl_z(h);
    EXPECT_EQ(h.app.session.active_doc()->history->undo.size(), undo_after_escape - 1);
}

}  // namespace
