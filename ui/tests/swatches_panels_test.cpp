// The Swatches, Gradient and Color panels, drawn each frame over a real
// session and clicked by identity.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/style/delete_swatch.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/tests/panel_harness.hpp"
#include "base/utf8.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/panels/properties/properties.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::compact;
using ui_test::json;
namespace swatches = velmora_ui::panels::swatches;
using velmora_color::Color;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;

// A panel body drawn in a window of its own beside the application.
struct PanelHost : ui_test::PanelHarness {
    // The hook captures `this` and reads `app` through it each time it runs, so a host must stay
    // at its address while the hook is installed; copying or moving one would leave the lambda
    // pointing at the old object.
    explicit PanelHost(std::function<void(velmora_ui::VelmoraApp&)> body) {
        also_draw = [this, body = std::move(body)] {
            // Position and size are set anew before each Begin, so the window covers x 1000 to
            // 1300 and y 60 to 840 whatever an earlier frame did, and clicks worked out from item
            // rectangles land where the panel was drawn.
            ImGui::SetNextWindowPos(ImVec2(1000, 60));
            ImGui::SetNextWindowSize(ImVec2(300, 780));
            // Begin and End must pair up even when the body draws nothing, as it does without a
            // document. NoSavedSettings keeps ImGui from restoring or storing this window's place
            // in its settings file.
            ImGui::Begin("##panel_host", nullptr, ImGuiWindowFlags_NoSavedSettings);
            body(app);
            ImGui::End();
        };
    }
    // Runs "frame.create" and returns the id from its answer, or 0 after recording a failure.
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and so can't stand
    // in a function that returns one.
    std::uint64_t frame_id(std::string_view params = R"({"rect": [72, 72, 216, 144], "content": "unassigned"})") {
        auto made = app.run("frame.create", json(params));
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return made ? made->find("id")->as_u64() : 0;
    }
    // A failed ASSERT here leaves this helper but not the test that called it, so the test goes on
    // with the old selection and fails at its own checks as well. The same holds for the two
    // helpers below.
    void select(std::uint64_t id) { ASSERT_TRUE(app.run("selection.set", Object{{"ids", base::json::Array{Value(id)}}})); }
    // Appends to the document's swatch list through a session edit instead of a swatch command, so
    // a test can place a hidden or spot swatch exactly as built. The panel shows it from the next
    // frame drawn.
    void add_swatch(Swatch swatch) {
        auto done = app.session.edit([&](velmora_doc::Document& doc, velmora_doc::selection::Selection&)
                                         -> velmora_engine::cmd::Result {
            doc.swatches.make_mut().push_back(swatch);
            return Value();
        });
        ASSERT_TRUE(done);
    }
    // Needs an open document, since the intent is one of the document's own settings; tests call
    // it after open_document() and before they read the Color panel.
    void web_intent() {
        ASSERT_TRUE(app.session.edit([](velmora_doc::Document& doc, velmora_doc::selection::Selection&)
                                         -> velmora_engine::cmd::Result {
            doc.settings.make_mut().intent = velmora_doc::Intent::Web;
            return Value();
        }));
    }
    // Looks up a document object by id and dereferences without a check, so a document must be
    // open and the id must be in it. Declaring this overload hides the harness's item(), which
    // finds drawn items by name; the using line below brings that one back.
    const velmora_doc::item::Item& item(std::uint64_t id) { return *app.session.active_doc()->doc->item(id); }
    using ui_test::PanelHarness::item;
    // Presses at one point, moves to another and releases there.
    void drag(float x0, float y0, float x1, float y1) {
        // The button goes down at the start point and is held through four equal moves, so the
        // panel sees a path and not one jump. A drag by (-40, +80) goes in parts of (-10, +20).
        point_at(x0, y0);
        ImGui::GetIO().MouseDown[0] = true;
        step();
        for (int i = 1; i <= 4; ++i) point_at(x0 + (x1 - x0) * static_cast<float>(i) / 4, y0 + (y1 - y0) * static_cast<float>(i) / 4);
        // The release is set only after the last move, so it happens at the end point. ImGui finds
        // a release by comparing the button with the frame before, hence the step after it; the
        // second step draws the outcome.
        ImGui::GetIO().MouseDown[0] = false;
        step();
        step();
    }
};

// Makes a process colour unless told otherwise; a test wanting a spot ink passes the type, and one
// wanting a hidden swatch sets that flag on the result.
Swatch named(std::string name, Color colour, velmora_color::swatch::ColorType type = velmora_color::swatch::ColorType::Process) {
    return {std::move(name), {SwatchValue::Color{colour, type}}, false, true};
}

// --- Swatches panel ---------------------------------------------------------------

TEST(SwatchesPanel, EmptyWithoutADocumentAndPlainWithoutASelection) {
    PanelHost h(swatches::show);
    h.step();
    EXPECT_FALSE(h.has("swatches_proxy"));
    EXPECT_FALSE(h.has("plus"));
    h.open_document();
    EXPECT_EQ(h.item("swatches_proxy").text, "Fill");
    EXPECT_EQ(h.item("swatches_tint").text, "");
    // Walks the document's own list instead of fixed names, so the check holds whatever swatches a
    // new document starts with. Hidden ones are skipped because they have no row to look up.
    for (const auto& swatch : *h.app.session.active_doc()->doc->swatches)
        if (!swatch.hidden) {
            EXPECT_FALSE(h.item(swatch.name).selected) << swatch.name;
        }
    EXPECT_FALSE(h.item("trash").enabled);

    // A frame's fill row is highlighted; after a toggle, its stroke's.
    (void)h.frame_id();
    // Creating the frame also selects it, so no select() is needed, but the rows change only when
    // the panel is drawn again. Its fill is [None] and its stroke [Black], which lets the
    // highlighted row tell which side is active.
    h.step();
    EXPECT_TRUE(h.item("[None]").selected);
    EXPECT_FALSE(h.item("[Black]").selected);
    // The proxy flips `ui.stroke_in_front`, the flag that this panel and the Gradient and Color
    // panels read to choose between fill and stroke. Other tests set it directly instead of
    // clicking.
    h.click("swatches_proxy");
    EXPECT_TRUE(h.app.ui.stroke_in_front);
    EXPECT_EQ(h.item("swatches_proxy").text, "Stroke");
    EXPECT_TRUE(h.item("[Black]").selected);
    EXPECT_FALSE(h.item("[None]").selected);
}

TEST(SwatchesPanel, TheTintFieldIsClampedAndGoesToTextAtACaret) {
    PanelHost h(swatches::show);
    h.open_document();
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text", "text": "Hi"})")));
    h.step();
    struct Case {
        std::string_view typed;
        std::string_view sent;
    };
    // The field takes percent and the command a fraction: 150 is cut to 100 and sent as 1.0, and
    // -5 is raised to 0 and sent as 0.0. The parameters are compared as text, so number format
    // counts too.
    for (const Case& c : {Case{"150", R"({"attrs":{"fillTint":1.0}})"}, Case{"-5", R"({"attrs":{"fillTint":0.0}})"}}) {
        h.calls.clear();
        h.enter("swatches_tint", c.typed);
        ASSERT_EQ(h.calls_of("type.char").size(), 1U) << c.typed;
        EXPECT_EQ(h.calls_of("type.char")[0].params, c.sent);
    }
    // A frame selected as an object, the stroke side active.
    const auto frame = h.frame_id();
    // Selecting the frame as an object replaces the caret in the text. That is what turns the tint
    // from a character attribute sent by "type.char" into an object's tint; the active side then
    // picks "object.stroke".
    h.select(frame);
    h.app.ui.stroke_in_front = true;
    h.step();
    h.calls.clear();
    h.enter("swatches_tint", "40");
    // The whole call list is counted here, not one command's calls, so a stray second command of
    // any name would fail the test. The typed 40 becomes 0.4.
    ASSERT_EQ(h.calls.size(), 1U);
    EXPECT_EQ(h.calls[0].name, "object.stroke");
    EXPECT_EQ(h.calls[0].params, R"({"tint":0.4})");
}

TEST(SwatchesPanel, NewSwatchThenItsRowFillsTheFrameAndThePickIsKeptForDelete) {
    PanelHost h(swatches::show);
    h.open_document();
    const auto frame = h.frame_id();
    h.step();
    h.click("plus");
    const auto created = h.calls_of("swatch.create");
    ASSERT_EQ(created.size(), 1U);
    // The plus button sends percent, while the document stores fractions: magenta 50 and yellow
    // 100 come back below as 0.5 and 1.
    EXPECT_EQ(created[0].params, R"({"color":{"c":0,"k":0,"m":50,"y":100}})");
    ASSERT_TRUE(created[0].ok) << created[0].outcome;
    // The engine picks the new swatch's name, so the test reads it from the command's recorded
    // answer. The outcome is JSON only when the call succeeded, which is why `ok` is asserted
    // first.
    const std::string name = json(created[0].outcome).find("name")->as_string();
    // This pointer leads into the document as it is now. The clicks below edit the document, so
    // later checks look the swatch up again by name instead of reusing it.
    const auto* swatch = h.app.session.active_doc()->doc->swatch(name);
    ASSERT_NE(swatch, nullptr);
    const auto* colour = std::get_if<SwatchValue::Color>(&swatch->value.value);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->color, Color::cmyk(0, 0.5F, 1, 0));

    // A click on a row does two things: it applies the swatch to the selected frame's active side,
    // and it makes that swatch the pick the trash button acts on.
    h.click(name);
    EXPECT_EQ(h.item(frame).fill->swatch, name);
    EXPECT_TRUE(h.item(name).selected);
    EXPECT_TRUE(h.item("trash").enabled);

    // A locked swatch picked: Delete stays disabled.
    h.click("[Black]");
    EXPECT_FALSE(h.item("trash").enabled);

    // The frame uses it: Delete asks which swatch takes over, offering the
    // unnamed colour first; OK keeps the frame's colour under an unnamed swatch.
    h.click(name);
    h.click("trash");
    ASSERT_TRUE(h.app.dialog.has_value());
    EXPECT_EQ(h.app.dialog->id, "deleteSwatch");
    EXPECT_EQ(h.app.dialog->s("name"), name);
    EXPECT_EQ(h.app.dialog->s("replaceWith"), "");
    // Opening the dialog must not change the document: the swatch is still there until confirm()
    // runs the deletion.
    ASSERT_NE(h.app.session.active_doc()->doc->swatch(name), nullptr);
    ASSERT_TRUE(velmora_ui::dialogs::confirm(h.app));
    h.step();
    // Its colour's value name was its name, so the unnamed colour bears it, hidden.
    const std::string kept = h.item(frame).fill->swatch;
    // The frame's fill now names a swatch found by whatever name it holds, without assuming one.
    // It must be hidden, so the panel shows no row for it, and keep the same CMYK numbers, so the
    // frame looks as it did.
    const auto* unnamed = h.app.session.active_doc()->doc->swatch(kept);
    ASSERT_NE(unnamed, nullptr) << kept;
    EXPECT_TRUE(unnamed->hidden);
    EXPECT_EQ(std::get<SwatchValue::Color>(unnamed->value.value).color, Color::cmyk(0, 0.5F, 1, 0));
    // picked_swatch() is read without the host or the app: the pick is state the panel keeps for
    // itself. A successful deletion has to clear it, or the trash button would go on aiming at a
    // swatch that was removed.
    EXPECT_FALSE(swatches::picked_swatch());
}

TEST(SwatchesPanel, DeleteSwatchHandsTheUsesToTheChosenSwatch) {
    PanelHost h(swatches::show);
    h.open_document();
    h.add_swatch(named("Teal", Color::rgb(0, 0.5F, 0.5F)));
    const std::uint64_t frame = h.frame_id();
    h.select(frame);
    h.step();
    // Applying Teal to the selected frame puts the swatch in use, and a used swatch is what makes
    // the trash button open the dialog instead of deleting at once.
    h.click("Teal");
    EXPECT_EQ(h.item(frame).fill->swatch, "Teal");
    h.click("trash");
    ASSERT_TRUE(h.app.dialog.has_value());
    // The list of replacements leaves out the swatch being deleted, since handing its uses to
    // itself would leave them without a swatch. Locked swatches such as [Black] can't be deleted
    // but can still take over.
    const auto offered = velmora_ui::dialogs::replacement_swatches(*h.app.session.active_doc()->doc, "Teal");
    EXPECT_EQ(std::ranges::count(offered, "Teal"), 0);
    EXPECT_EQ(std::ranges::count(offered, "[Black]"), 1);
    // Writes the dialog's field directly in place of a pick from its list; confirm() then reads it
    // and passes it on as "replaceWith".
    h.app.dialog->set_field("replaceWith", Value("[Black]"));
    ASSERT_TRUE(velmora_ui::dialogs::confirm(h.app));
    EXPECT_EQ(h.calls_of("swatch.delete").back().params, R"({"name":"Teal","replaceWith":"[Black]"})");
    EXPECT_EQ(h.item(frame).fill->swatch, "[Black]");
}

TEST(SwatchesPanel, AFailedDeleteKeepsThePick) {
    PanelHost h(swatches::show);
    // Works on a copy of the command table, so the replaced "swatch.delete" is seen by this test's
    // session alone and other tests keep the real command.
    std::vector<velmora_engine::cmd::CommandSpec> specs(velmora_engine::cmd::command_specs().begin(),
                                                       velmora_engine::cmd::command_specs().end());
    for (auto& spec : specs)
        if (spec.name == "swatch.delete")
            spec.run = [](velmora_engine::Session&, const Value&) -> velmora_engine::cmd::Result {
                return std::unexpected(velmora_engine::EngineError::no_document());
            };
    // The session is swapped before the document is opened, because a document belongs to its
    // session: one opened earlier would go away with the old session.
    h.app.session = velmora_engine::Session(specs);
    h.open_document();
    h.add_swatch(named("Teal", Color::rgb(0, 0.5F, 0.5F)));
    h.step();
    h.click("Teal");
    // No object uses Teal, so the deletion is sent straight away, with no dialog in between. The
    // scripted error then comes back as a call whose `ok` is false.
    h.click("trash");
    ASSERT_EQ(h.calls_of("swatch.delete").size(), 1U);
    EXPECT_FALSE(h.calls_of("swatch.delete")[0].ok);
    // After a failure the swatch still exists, so the pick and the enabled button stay and the
    // user can try again.
    EXPECT_EQ(swatches::picked_swatch(), "Teal");
    EXPECT_TRUE(h.item("trash").enabled);
}

TEST(SwatchesPanel, GroupMembersShowOnlyUnderTheirOpenGroup) {
    PanelHost h(swatches::show);
    h.open_document();
    h.add_swatch(named("Leaf", Color::rgb(0.2F, 0.7F, 0.2F)));
    h.add_swatch(named("Moss", Color::rgb(0.3F, 0.5F, 0.2F)));
    Swatch hidden = named("Unnamed", Color::rgb(0.9F, 0.1F, 0.1F));
    // This swatch belongs to no group, so if it showed at all it would be a top-level row; the
    // hidden flag is what keeps it out.
    hidden.hidden = true;
    h.add_swatch(hidden);
    ASSERT_TRUE(h.app.run("swatch.newColorGroup", json(R"({"name": "Greens", "swatches": ["Leaf"]})")));
    // A member name no swatch bears is passed over.
    ASSERT_TRUE(h.app.session.edit([](velmora_doc::Document& doc, velmora_doc::selection::Selection&)
                                       -> velmora_engine::cmd::Result {
        // Written into the group by an edit, because the point is a group list that names a
        // missing swatch. Drawing must skip such a name and go on with the other members.
        doc.color_groups.make_mut().front().swatches.push_back("Ghost");
        return Value();
    }));
    h.step();
    // One row and not two: a swatch in a group is drawn under the group and left out of the
    // top-level list.
    EXPECT_EQ(h.drawn.count("Leaf"), 1U);
    // Members start their chip 16 points further in than top-level rows.
    EXPECT_FLOAT_EQ(h.item("chip:Leaf").rect.min_x - h.item("Leaf").rect.min_x, 20);
    EXPECT_FLOAT_EQ(h.item("chip:Moss").rect.min_x - h.item("Moss").rect.min_x, 4);
    EXPECT_TRUE(h.has("Moss"));
    EXPECT_FALSE(h.has("Unnamed"));
    EXPECT_FALSE(h.has("Ghost"));
    // Closing the group hides its members.
    h.click("group:Greens");
    EXPECT_FALSE(h.has("Leaf"));
    // The same click opens the group again. Leaf needs a drawn row before it can be right-clicked
    // below.
    h.click("group:Greens");
    ASSERT_TRUE(h.has("Leaf"));

    // Move to Color Group › (Top Level) sends a null group.
    h.right_click("Leaf");
    // The entry leads to a submenu, so the pointer rests on it first; the submenu's own entries
    // can be clicked only once they have been drawn.
    h.hover("Move to Color Group");
    h.click("Move to Color Group");
    h.click("(Top Level)");
    const auto moved = h.calls_of("swatch.moveToGroup");
    ASSERT_EQ(moved.size(), 1U);
    EXPECT_EQ(moved[0].params, R"({"group":null,"swatches":["Leaf"]})");
}

TEST(SwatchesPanel, ApplyToStrokeWhileTheFillIsActive) {
    PanelHost h(swatches::show);
    h.open_document();
    const auto frame = h.frame_id();
    h.step();
    h.right_click("[Paper]");
    h.click("Apply to Stroke");
    // The menu entry names its side outright, so it must send "object.stroke" although the fill is
    // active, and the check at the end shows that it leaves the active side alone.
    ASSERT_EQ(h.calls_of("object.stroke").size(), 1U);
    EXPECT_EQ(h.calls_of("object.stroke")[0].params, R"({"swatch":"[Paper]"})");
    EXPECT_EQ(h.item(frame).stroke->swatch, "[Paper]");
    EXPECT_FALSE(h.app.ui.stroke_in_front);
}

TEST(SwatchesPanel, InksGoGreyWhenAllSpotsPrintAsProcess) {
    PanelHost h(swatches::show);
    h.open_document();
    h.add_swatch(named("Pantone Orange", Color::cmyk(0, 0.6F, 1, 0), velmora_color::swatch::ColorType::Spot));
    h.step();
    // The row's mark puts a filled circle before the colour model for a spot ink; a process colour
    // shows the model alone.
    EXPECT_EQ(h.item("mark:Pantone Orange").text, "\u25CF CMYK");
    h.click("swatches_menu");
    h.click("Ink Manager");
    ASSERT_TRUE(h.has("Pantone Orange \u2192 process"));
    EXPECT_TRUE(h.item("Pantone Orange \u2192 process").enabled);
    h.click("All Spots to Process");
    ASSERT_EQ(h.calls_of("ink.options").size(), 1U);
    EXPECT_EQ(h.calls_of("ink.options")[0].params, R"({"allToProcess":true})");
    // The menu is opened afresh so that the ink's row is drawn from the changed document. The ink
    // stays listed but disabled: with all spots printing as process, its own choice no longer has
    // an effect.
    h.click("swatches_menu");
    h.click("Ink Manager");
    ASSERT_TRUE(h.has("Pantone Orange \u2192 process"));
    EXPECT_FALSE(h.item("Pantone Orange \u2192 process").enabled);
}

TEST(SwatchesPanel, ThePanelMenuSavesSwatchesForExchange) {
    PanelHost h(swatches::show);
    h.open_document();
    h.click("swatches_menu");
    h.click("Save Swatches for Exchange\u2026");
    EXPECT_EQ(h.calls_of("app.saveSwatches").size(), 1U);
    // Choosing an entry must also close the menu, so its label is gone from the next drawing.
    EXPECT_FALSE(h.has("Save Swatches for Exchange\u2026"));
}

TEST(SwatchRows, KindMarks) {
    using velmora_color::swatch::ColorType;
    struct Case {
        Swatch swatch;
        std::string_view mark;
    };
    // Tints show whole percent: 0.333 gives 33, and 0.125, which is 12.5 percent, gives 12 and not
    // 13. None, registration and paper get an empty mark, since they have no model or percentage
    // to tell.
    const Case cases[] = {
        {named("a", Color::cmyk(0, 1, 1, 0), ColorType::Spot), "\u25CF CMYK"},
        {named("b", Color::rgb(1, 0, 0)), "RGB"},
        {named("c", Color::gray(0.5F)), "Gray"},
        {{"d", {SwatchValue::Tint{"a", 0.25F}}}, "25%"},
        {{"e", {SwatchValue::Tint{"a", 0.333F}}}, "33%"},
        {{"f", {SwatchValue::Tint{"a", 0.125F}}}, "12%"},
        {{"[None]", {SwatchValue::None{}}}, ""},
        {{"[Registration]", {SwatchValue::Registration{}}}, ""},
        {{"[Paper]", {SwatchValue::Paper{Color::rgb(1, 1, 1)}}}, ""},
        {{"g", {SwatchValue::Gradient{}}}, "Gradient"},
    };
    for (const Case& c : cases) EXPECT_EQ(swatches::kind_mark("", c.swatch), c.mark) << c.swatch.name;
}

// --- Gradient panel ---------------------------------------------------------------

struct GradientHost : PanelHost {
    GradientHost() : PanelHost(swatches::gradient_panel) {}
    // A frame filled with a gradient of these stops, selected.
    std::uint64_t gradient_frame(std::string_view stops) {
        // Opens the document itself, so a test calls this once, at its start, and not
        // open_document() beforehand.
        open_document();
        const auto id = frame_id();
        // `stops` is JSON text for a whole array and is pasted into the parameters as it stands.
        // Locations in it run from 0 to 100, while the stops stored in the document have offsets
        // from 0 to 1.
        auto given = app.run("object.gradient", json(std::string(R"({"stops": )") + std::string(stops) + "}"));
        EXPECT_TRUE(given) << (given ? "" : given.error());
        step();
        // Forgets the commands used for the setup, so a test can count just what its own clicks
        // send.
        calls.clear();
        return id;
    }
    // A frame's fill holds a swatch name, not the gradient, so this goes from the frame to the
    // name and then to the swatch. It expects a gradient fill: std::get throws on another kind.
    // Call it again after each command instead of keeping the reference.
    const velmora_color::gradient::Gradient& gradient(std::uint64_t id) {
        const auto* swatch = app.session.active_doc()->doc->swatch(item(id).fill->swatch);
        return std::get<SwatchValue::Gradient>(swatch->value.value).gradient;
    }
    // The point of a stop's marker, `dx` points right of it, `dy` below the bar's bottom.
    std::pair<float, float> marker(std::size_t stop, float dx = 0, float dy = 8) {
        const auto& r = item(velmora_ui::kit::probe::indexed("grad_stop", stop)).rect;
        return {(r.min_x + r.max_x) / 2 + dx, r.min_y - 2 + dy};
    }
};

TEST(GradientPanel, MessagesWithoutAGradient) {
    GradientHost h;
    h.step();
    EXPECT_FALSE(h.has("grad_message"));
    h.open_document();
    for (bool stroke : {false, true}) {
        h.app.ui.stroke_in_front = stroke;
        h.step();
        EXPECT_EQ(h.item("grad_message").text, "Select an object to give its fill a gradient.");
        EXPECT_FALSE(h.has("Apply Gradient"));
    }
    // The loop ends with the stroke active, so the fill is made active again before a frame is
    // created and its fill is checked.
    h.app.ui.stroke_in_front = false;
    (void)h.frame_id();
    h.step();
    EXPECT_EQ(h.item("grad_message").text, "The fill isn't a gradient.");
    h.click("Apply Gradient");
    ASSERT_EQ(h.calls_of("object.gradient").size(), 1U);
    // The button sends the side and no stops, which leaves the choice of the first gradient to the
    // command. The ramp showing afterwards proves that the fill became one.
    EXPECT_EQ(h.calls_of("object.gradient")[0].params, R"({"target":"fill"})");
    EXPECT_TRUE(h.has("grad_ramp"));
}

TEST(GradientPanel, AngleOnlyForLinearGradientsAndLocationClamped) {
    GradientHost h;
    const auto id = h.gradient_frame(R"([{"location": 0, "color": "#ff0000"}, {"location": 100, "color": "#0000ff"}])");
    EXPECT_TRUE(h.has("grad_angle"));
    // On the page y grows downwards, so the vertical part is negated before the angle is taken:
    // from (0, 0) to (10, -10) the line rises and gives 45, and to (10, 10) it falls and gives
    // -45.
    EXPECT_EQ(swatches::vector_angle({0, 0, 10, -10}), 45);
    EXPECT_EQ(swatches::vector_angle({0, 0, 10, 10}), -45);

    struct Case {
        std::string_view typed;
        double location;
    };
    // Both entries act on stop 0, which is selected from the start. The first leaves both stops at
    // 100, and the second brings stop 0 back to 0; the sent list must keep it in first place each
    // time.
    for (const Case& c : {Case{"120", 100}, Case{"-3", 0}}) {
        h.calls.clear();
        h.enter("grad_loc", c.typed);
        const auto sent = h.calls_of("object.gradient");
        ASSERT_EQ(sent.size(), 1U) << c.typed;
        const Value params = json(sent[0].params);
        EXPECT_DOUBLE_EQ(params.find("stops")->as_array()[0].find("location")->as_f64(), c.location) << c.typed;
    }
    // Changing the kind alone keeps the frame's fill a gradient, so the panel stays up and just
    // the angle field goes away.
    ASSERT_TRUE(h.app.run("object.gradient", json(R"({"kind": "radial"})")));
    h.step();
    EXPECT_EQ(h.gradient(id).kind, velmora_color::gradient::GradientKind::Radial);
    EXPECT_FALSE(h.has("grad_angle"));
}

TEST(GradientPanel, ClicksOnTheRampSelectAndAddStops) {
    GradientHost h;
    const auto id = h.gradient_frame(R"([{"location": 0, "color": "#ffffff"}, {"location": 100, "color": "#000000"}])");
    EXPECT_TRUE(h.item("grad_stop:0").selected);
    // Three points left of the marker's centre still has to count as a hit on the marker, not as a
    // click on free space that would add a stop.
    auto [x, y] = h.marker(1, -3);
    h.click_at(x, y);
    EXPECT_TRUE(h.item("grad_stop:1").selected);
    // Choosing a stop is a matter for the panel alone: no command is sent, so it leaves no trace
    // in the document.
    EXPECT_TRUE(h.calls.empty());

    const auto& ramp = h.item("grad_ramp").rect;
    // The click is level with the markers but half way between them, where none is in reach, so it
    // adds a stop instead of selecting one.
    h.click_at((ramp.min_x + ramp.max_x) / 2, y);
    const auto sent = h.calls_of("object.gradient");
    ASSERT_EQ(sent.size(), 1U);
    const Value params = json(sent[0].params);
    const auto& stops = params.find("stops")->as_array();
    ASSERT_EQ(stops.size(), 3U);
    // The new stop is sent last in the list although its location lies between the others. Its
    // midpoint starts at 50, and the location may be off by one percent, as it comes from a screen
    // position.
    EXPECT_DOUBLE_EQ(stops[2].find("midpoint")->as_f64(), 50);
    EXPECT_NEAR(stops[2].find("location")->as_f64(), 50, 1);
    EXPECT_EQ(h.gradient(id).stops.size(), 3U);
    EXPECT_TRUE(h.item("grad_stop:1").selected);
}

TEST(GradientPanel, DraggingFarBelowRemovesAStopOnlyWhenThreeRemain) {
    GradientHost h;
    const auto id = h.gradient_frame(R"([{"location": 0, "color": "#ffffff"}, {"location": 100, "color": "#000000"}])");
    auto [x1, y1] = h.marker(1);
    // With two stops left a gradient can't lose another, so pulling one 80 points down merely
    // moves it. The 40 points to the left show up as an offset below 1.
    h.drag(x1, y1, x1 - 40, y1 + 80);
    ASSERT_EQ(h.gradient(id).stops.size(), 2U);
    EXPECT_LT(h.gradient(id).stops[1].offset, 1.0F);

    ASSERT_TRUE(h.app.run("object.gradient", json(R"({"stops": [{"location": 0, "color": "#ffffff"},
        {"location": 50, "color": "#ff0000"}, {"location": 100, "color": "#000000"}]})")));
    h.step();
    auto [x, y] = h.marker(1);
    // The same pull straight down removes the middle stop, since two remain. The selected index
    // can't stay on the removed stop, so stop 0 becomes the selected one.
    h.drag(x, y, x, y + 80);
    ASSERT_EQ(h.gradient(id).stops.size(), 2U);
    EXPECT_TRUE(h.item("grad_stop:0").selected);
}

TEST(GradientPanel, RampColoursFollowTheMidpoints) {
    using velmora_color::gradient::GradientStop;
    // The first stop's midpoint governs the span to the next stop. The mix reaches a half at the
    // midpoint, so at 0.005 with a midpoint of 0.01 it is 0.5 × 0.005 / 0.01 = 0.25. The second
    // stop's 0.5 plays no part here.
    const std::vector<GradientStop> stops = {{0, Color::rgb(0, 0, 0), 1, 0}, {1, Color::rgb(1, 1, 1), 1, 0.5F}};
    // Midpoint 0 is taken as 0.01: just past the first stop the mix is a quarter.
    EXPECT_NEAR(swatches::ramp_sample(stops, 0.005F).color.to_rgb()[0], 0.25F, 1e-3);
    EXPECT_EQ(swatches::ramp_sample({}, 0.5F).color, Color::rgb(0, 0, 0));
    // The stops cover 0.2 to 0.8. Before the first and after the last, the nearest stop's colour
    // and opacity hold unchanged, so 0.1 gives red at half opacity.
    const std::vector<GradientStop> half = {{0.2F, Color::rgb(1, 0, 0), 0.5F, 0.5F}, {0.8F, Color::rgb(0, 0, 1), 1, 0.5F}};
    EXPECT_EQ(swatches::ramp_sample(half, 0.1F).color, Color::rgb(1, 0, 0));
    EXPECT_FLOAT_EQ(swatches::ramp_sample(half, 0.1F).opacity, 0.5F);
    EXPECT_EQ(swatches::ramp_sample(half, 0.9F).color, Color::rgb(0, 0, 1));
    // Offset, midpoint and opacity all leave as percent. The float 0.2 has to come out as 20.0,
    // with no stray digits from its binary form.
    EXPECT_EQ(compact(swatches::stops_json(half)),
              R"([{"color":"#ff0000","location":20.0,"midpoint":50.0,"opacity":50.0},)"
              R"({"color":"#0000ff","location":80.0,"midpoint":50.0,"opacity":100.0}])");
}

// --- Color panel ------------------------------------------------------------------

TEST(ColorPanel, TheModeFollowsTheIntentAndCmykValuesAreShown) {
    for (const auto& [intent, bar] : {std::pair{"print", "bar:C"}, std::pair{"web", "bar:R"}}) {
        PanelHost h(swatches::color_panel);
        h.open_document();
        // Set before the frame gets its colour. The swatch is CMYK in both rounds, so the red bar
        // in the web round shows that the mode comes from the intent and not from the colour.
        if (std::string_view(intent) == "web") h.web_intent();
        (void)h.frame_id();
        h.add_swatch(named("Rich", Color::cmyk(0, 0, 0, 1)));
        ASSERT_TRUE(h.app.run("object.fill", json(R"({"swatch": "Rich"})")));
        h.steps(2);
        EXPECT_TRUE(h.has(bar)) << intent;
        if (std::string_view(intent) == "print") {
            EXPECT_EQ(h.item("num:K").text, "100%");
            EXPECT_EQ(h.item("num:C").text, "0%");
        }
    }
    struct Case {
        Color colour;
        std::array<float, 4> cmyk;
    };
    // For RGB, K is one minus the largest channel: red has K 0 and needs full magenta and yellow.
    // Black is the edge case, where all goes to K and the other three are 0. A CMYK colour passes
    // through unchanged.
    const Case cases[] = {{Color::rgb(1, 0, 0), {0, 1, 1, 0}},
                          {Color::rgb(0, 0, 0), {0, 0, 0, 1}},
                          {Color::rgb(1, 1, 1), {0, 0, 0, 0}},
                          {Color::cmyk(0.1F, 0.2F, 0.3F, 0.4F), {0.1F, 0.2F, 0.3F, 0.4F}}};
    for (const Case& c : cases) {
        const auto got = swatches::cmyk_values(c.colour);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.cmyk[i], 1e-6) << i;
    }
}

TEST(ColorPanel, ChannelsAndTheSpectrumSendOneColourEach) {
    PanelHost h(swatches::color_panel);
    h.open_document();
    h.web_intent();
    (void)h.frame_id();
    // In 0 to 255 steps this is 128, 128, 51: 0.5 × 255 is 127.5, rounded up, and 0.2 × 255 is 51.
    // The commands below carry all three channels, so editing one must leave these others as they
    // were.
    h.add_swatch(named("Olive", Color::rgb(0.5F, 0.5F, 0.2F)));
    ASSERT_TRUE(h.app.run("object.fill", json(R"({"swatch": "Olive"})")));
    h.steps(2);
    h.calls.clear();

    h.double_click("num:R");
    h.type("128");
    h.press_key(ImGuiKey_Enter);
    auto sent = h.calls_of("object.color");
    ASSERT_FALSE(sent.empty());
    // The last call is checked rather than the count, so the test is about the colour the field
    // ends on.
    EXPECT_EQ(sent.back().params, R"({"color":[128,128,51],"target":"fill","text":false})");
    // A single click puts the caret in a value for typing, as a double click does.
    h.calls.clear();
    h.click("num:B");
    h.step();
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the value takes the keyboard";
    h.type("102");
    h.press_key(ImGuiKey_Enter);
    sent = h.calls_of("object.color");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().params, R"({"color":[128,128,102],"target":"fill","text":false})");

    // A drag along a bar sends one colour, on release.
    h.calls.clear();
    // The rectangle is copied because the drag draws several frames and each brings a new set of
    // items. Starting 5 points in and ending 1 point before the edge keeps both ends inside the
    // bar.
    const auto bar = h.item("bar:G").rect;
    h.drag(bar.min_x + 5, (bar.min_y + bar.max_y) / 2, bar.max_x - 1, (bar.min_y + bar.max_y) / 2);
    ASSERT_EQ(h.calls_of("object.color").size(), 1U);

    // The spectrum: white at the top left, black along the bottom, red half way down the left edge.
    h.app.ui.stroke_in_front = true;
    h.step();
    const auto area = h.item("spectrum").rect;
    struct Case {
        float x, y;
        std::string_view colour;
    };
    // Across is hue, starting at red; down goes from white through the full colour to black. The
    // lowest point is taken 1 above the bottom edge so that the click still falls inside the area.
    for (const Case& c : {Case{area.min_x, area.min_y, "[255,255,255]"},
                          Case{area.min_x + 40, area.max_y - 1, "[0,0,0]"},
                          Case{area.min_x, (area.min_y + area.max_y) / 2, "[255,0,0]"}}) {
        h.calls.clear();
        h.click_at(c.x, c.y);
        sent = h.calls_of("object.color");
        ASSERT_EQ(sent.size(), 1U) << c.colour;
        EXPECT_EQ(sent[0].params, std::string(R"({"color":)") + std::string(c.colour) + R"(,"target":"stroke","text":false})");
    }
    EXPECT_EQ(swatches::spectrum_rgb(1.0F, 1.0F), swatches::spectrum_rgb(0.0F, 1.0F));
}

TEST(ColorPanel, ChipsTintAndAddToSwatches) {
    PanelHost h(swatches::color_panel);
    h.step();
    EXPECT_FALSE(h.has("color_fill"));
    h.open_document();
    EXPECT_EQ(h.item("color_message").text, "Select an object or text to color its fill or stroke.");
    (void)h.frame_id();
    // Makes the stroke active first, so that the double click on the fill chip has a side to
    // switch away from.
    h.app.ui.stroke_in_front = true;
    h.step();
    // A "[None]" fill: the Color Picker opens on black and the fill side becomes active.
    h.double_click("color_fill");
    ASSERT_TRUE(h.app.dialog);
    EXPECT_EQ(h.app.dialog->id, "colorPicker");
    EXPECT_EQ(h.app.dialog->s("hex"), "#000000");
    EXPECT_EQ(h.app.dialog->s("target"), "fill");
    EXPECT_FALSE(h.app.ui.stroke_in_front);
    // Drops the dialog without confirming it, so the frame keeps its [None] fill and the panel is
    // free for the next clicks.
    h.app.dialog.reset();
    h.step();
    EXPECT_TRUE(h.has("color_none"));
    EXPECT_TRUE(h.has("spectrum"));

    // "[Black]" is locked: no tint row, nothing to add.
    ASSERT_TRUE(h.app.run("object.fill", json(R"({"swatch": "[Black]"})")));
    h.step();
    EXPECT_FALSE(h.has("color_tint_slider"));
    EXPECT_FALSE(h.item("Add to Swatches").enabled);

    // A listed swatch at 40%: the tint row shows 40 and edits through apply_swatch.
    h.add_swatch(named("Plum", Color::rgb(0.5F, 0.1F, 0.4F)));
    ASSERT_TRUE(h.app.run("object.fill", json(R"({"swatch": "Plum", "tint": 0.4})")));
    h.step();
    EXPECT_EQ(h.item("color_tint").text, "40%");
    h.calls.clear();
    h.enter("color_tint", "70");
    ASSERT_EQ(h.calls_of("object.fill").size(), 1U);
    // The field's 70 is divided as a float and widened to double, and the nearest float to 0.7
    // prints as 0.699999988079071. The text has to match digit for digit.
    EXPECT_EQ(h.calls_of("object.fill")[0].params, R"({"swatch":"Plum","tint":0.699999988079071})");

    // An unnamed colour can be added; Lab shows one line.
    ASSERT_TRUE(h.app.run("object.color", json(R"({"color": "#336699"})")));
    h.step();
    EXPECT_FALSE(h.has("color_tint_slider"));
    EXPECT_TRUE(h.item("Add to Swatches").enabled);
    h.click("dropdown");
    h.click("Lab");
    EXPECT_TRUE(h.has("color_lab"));
    EXPECT_FALSE(h.has("bar:R"));
    EXPECT_FALSE(h.has("bar:C"));
}

}  // namespace

namespace {

// Whether the interface's proportional faces have a glyph for `c`.
bool interface_face_has(char32_t c) {
    std::string text;
    base::utf8::append(text, c);
    return velmora_ui::kit::shape_rtl(ImGui::GetCurrentContext(), {11, velmora_ui::kit::Family::proportional()}, text,
                                      c)
        .has_value();
}

// Every symbol the panels draw comes from a face that has it: no "?" for a sign the faces lack (the panel menu's
// ☰ among them), over the texts and labels of everything drawn.
TEST(SwatchesPanel, EverySymbolItDrawsHasAGlyphInTheInterfaceFaces) {
    // Two panels share the one window, so the paragraph panel's symbols are checked along with
    // those of the swatch list and its menu button.
    PanelHost h([](velmora_ui::VelmoraApp& app) {
        swatches::show(app);
        velmora_ui::panels::properties::paragraph_panel(app);
    });
    h.open_document();
    h.steps(3);
    std::size_t checked = 0;
    for (const velmora_ui::kit::probe::Item& item : h.drawn.items) {
        // An item's id is often the label it is drawn with, while its value is in `text`, so both
        // strings are searched.
        for (const std::string* text : {&item.id, &item.text}) {
            std::size_t at = 0;
            while (at < text->size()) {
                // decode() moves `at` past the character it reads, which is why the loop has no
                // step of its own and the `continue` below can't get stuck.
                const char32_t c = base::utf8::decode(*text, at);
                // U+2630 (☰) and U+2192 (→) fall inside the range and are checked; letters such as
                // U+00E9 (é) lie below it and are passed over.
                if (c < 0x2000 || c > 0x2BFF || c == 0x2026) continue;  // the symbol blocks ("…" is in every face)
                ++checked;
                EXPECT_TRUE(interface_face_has(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c) << " in "
                                                   << item.id;
            }
        }
    }
    // With nothing drawn, the loops above would check nothing and still pass; this makes an empty
    // panel a failure.
    EXPECT_FALSE(h.drawn.items.empty());
    (void)checked;
}

}  // namespace
