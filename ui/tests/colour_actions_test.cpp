// The colour shortcuts: default, swap and toggle fill and stroke, and the
// colour and gradient applied last.
#include <gtest/gtest.h>

#include "color/swatch.hpp"
#include "engine/cmd/registry.hpp"
#include "helpers.hpp"
#include "ui/menus/menus.hpp"
#include "ui/panels/panels.hpp"

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

// Runs the colour commands by key against a real session holding a fresh document, then reads the
// swatch names and tints that end up on the items. A test makes frames, selects them, runs a
// command and looks at the items in the active document. What a colour command does depends on
// state kept between calls: the selection, ui.stroke_in_front, ui.last_color and ui.last_gradient.
// The order of steps within a test therefore matters, while gtest builds a new fixture, and so a
// new app, for each test.
struct ColourActions : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    void SetUp() override { ASSERT_TRUE(app.run("file.new", Object{})); }

    // The extra text is spliced into the JSON object right after the rect, so it has to start with
    // a comma. With x = 72 the rect is [72, 72, 172, 144]. A refused command records a failure and
    // returns 0, and the test goes on.
    std::uint64_t frame(double x, const char* extra = "") {
        auto made = app.run("frame.create", json(fmt::format(R"({{"rect": [{}, 72, {}, 144]{}}})", x, x + 100, extra)));
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return made ? made->find("id")->as_u64() : 0;
    }
    // The ASSERT leaves this helper, not the test that called it, so a refused selection is
    // reported and the test still carries on.
    void select(std::initializer_list<std::uint64_t> ids) {
        base::json::Array list;
        for (auto id : ids) list.emplace_back(id);
        ASSERT_TRUE(app.run("selection.set", Object{{"ids", std::move(list)}}));
    }
    // Dereferences without a check: a document must be active and the id must be in it. The tests
    // look the item up again after a command instead of keeping the reference.
    const velmora_doc::item::Item& item(std::uint64_t id) const {
        return *app.session.active_doc()->doc->item(id);
    }
    // Folds success and failure into one string, the compact JSON of the result or "error: " and
    // the message. Tests that drop the result see a failed command only through the item they
    // check next.
    std::string run(std::string_view key) {
        const auto done = app.run(key, Object{});
        return done ? compact(*done) : "error: " + done.error();
    }
    // Gradient swatches added to the document as the Swatches panel would keep them.
    void add_gradients(std::initializer_list<const char*> names) {
        auto edited = app.session.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&)
                                           -> std::expected<void, velmora_engine::EngineError> {
            for (const char* name : names) {
                velmora_color::swatch::Swatch swatch;
                swatch.name = name;
                swatch.named = true;
                // Storing the Gradient alternative is what makes this swatch a gradient; its stops
                // stay at their defaults, as the tests look at names only.
                swatch.value.value = velmora_color::swatch::SwatchValue::Gradient{};
                doc.swatches.make_mut().push_back(std::move(swatch));
            }
            return {};
        });
        ASSERT_TRUE(edited);
    }
};

TEST_F(ColourActions, ApplyColorFollowsTheLastColourWhileItExists) {
    const auto id = frame(72);
    select({id});
    // rfind with position 0 matches at the start of the string only, so npos means the result does
    // not begin with "error".
    EXPECT_EQ(run("color.applyColor").rfind("error", 0), std::string::npos);
    EXPECT_EQ(item(id).fill->swatch, "[Black]");
    ASSERT_TRUE(app.run("swatch.create", json(R"({"name": "Red", "color": "#ff0000"})")));
    // The later of the two calls has to be the one remembered: [Paper] and then Red leaves
    // last_color at Red.
    ASSERT_TRUE(velmora_ui::panels::apply_swatch(app, false, "[Paper]", std::nullopt));
    ASSERT_TRUE(velmora_ui::panels::apply_swatch(app, true, "Red", std::nullopt));
    EXPECT_EQ(app.ui.last_color, "Red");
    run("color.applyColor");
    EXPECT_EQ(item(id).fill->swatch, "Red");
    // The remembered name now points at a swatch that is gone, so the command falls back to
    // [Black], as it did before any colour was applied.
    ASSERT_TRUE(app.run("swatch.delete", json(R"({"name": "Red"})")));
    run("color.applyColor");
    EXPECT_EQ(item(id).fill->swatch, "[Black]");
    // With the stroke in front, None goes to the stroke.
    EXPECT_EQ(run("color.toggleFillStroke"), R"({"strokeFront":true})");
    run("color.applyNone");
    EXPECT_EQ(item(id).stroke->swatch, "[None]");
    EXPECT_EQ(item(id).fill->swatch, "[Black]");
    EXPECT_EQ(run("color.toggleFillStroke"), R"({"strokeFront":false})");
}

TEST_F(ColourActions, ApplyGradientPrefersTheLastThenTheFirst) {
    const auto id = frame(72);
    select({id});
    add_gradients({"G1", "G2"});
    run("color.applyGradient");
    EXPECT_EQ(item(id).fill->swatch, "G1");
    // G2 is second in the list, so finding it on the fill below shows that the last gradient used
    // goes before the first one in the document.
    ASSERT_TRUE(velmora_ui::panels::apply_swatch(app, false, "G2", std::nullopt));
    run("color.applyGradient");
    EXPECT_EQ(item(id).fill->swatch, "G2");
}

TEST_F(ColourActions, ANewGradientIsMadeOnceAndReused) {
    const auto id = frame(72);
    select({id});
    // Counted before the first command: that one adds a gradient swatch, the second must leave the
    // count at one more than this.
    const std::size_t swatches = app.session.active_doc()->doc->swatches->size();
    run("color.applyGradient");
    ASSERT_TRUE(app.ui.last_gradient);
    EXPECT_EQ(item(id).fill->swatch, *app.ui.last_gradient);
    EXPECT_EQ(app.session.active_doc()->doc->swatches->size(), swatches + 1);
    // Takes the gradient off the fill, so the next check can pass only if the command puts it
    // back.
    ASSERT_TRUE(app.run("object.fill", json(R"({"swatch": "[Paper]"})")));
    run("color.applyGradient");
    EXPECT_EQ(item(id).fill->swatch, *app.ui.last_gradient);
    EXPECT_EQ(app.session.active_doc()->doc->swatches->size(), swatches + 1);
}

// With the stroke in front, every object keeps its own fill (and tint), not
// the first object's.
TEST_F(ColourActions, AGradientOnStrokesLeavesEachFillItsOwn) {
    ASSERT_TRUE(app.run("swatch.create", json(R"({"name": "Red", "color": "#ff0000"})")));
    ASSERT_TRUE(app.run("swatch.create", json(R"({"name": "Blue", "color": "#0000ff"})")));
    const auto red = frame(72);
    const auto blue = frame(300);
    select({red});
    // The tint of 0.5 goes on this frame alone. If the first object's fill were copied to both,
    // the blue frame would show Red at 0.5.
    ASSERT_TRUE(app.run("object.fill", json(R"({"swatch": "Red", "tint": 0.5})")));
    select({blue});
    ASSERT_TRUE(app.run("object.fill", json(R"({"swatch": "Blue"})")));
    select({red, blue});
    app.ui.stroke_in_front = true;
    const std::string made = run("color.applyGradient");
    ASSERT_EQ(made.rfind("error", 0), std::string::npos) << made;
    ASSERT_TRUE(app.ui.last_gradient);
    EXPECT_EQ(item(red).stroke->swatch, *app.ui.last_gradient);
    EXPECT_EQ(item(blue).stroke->swatch, *app.ui.last_gradient);
    EXPECT_EQ(item(red).fill->swatch, "Red");
    EXPECT_FLOAT_EQ(item(red).fill->tint, 0.5F);
    EXPECT_EQ(item(blue).fill->swatch, "Blue");
    EXPECT_FLOAT_EQ(item(blue).fill->tint, 1.0F);
}

TEST_F(ColourActions, TextTakesItsOwnDefaultsAndNeedsAGradient) {
    ASSERT_TRUE(app.run("file.close", Object{}));
    EXPECT_EQ(run("color.applyGradient"), "error: no document");
    ASSERT_TRUE(app.run("file.new", Object{}));
    const auto id = frame(72, R"(, "content": "text", "text": "Hello", "caret": true)");
    // The point 80, 80 lies inside the frame's rect, which spans 72 to 172 and 72 to 144.
    ASSERT_TRUE(app.run("text.selectStory", Object{{"frame", id}, {"point", base::json::Array{80, 80}}}));
    ASSERT_TRUE(velmora_ui::panels::colors_affect_text(app));
    // With text as the target and no gradient in the document the command refuses, whereas for a
    // selected frame it makes one.
    EXPECT_EQ(run("color.applyGradient"), "error: no gradient to apply yet: make one in the Gradient panel");
    // Gives the text a stroke first, so that [None] below is the work of the default command and
    // not the starting state.
    ASSERT_TRUE(app.run("type.char", json(R"({"stroke": "[Black]"})")));
    run("color.defaultFillStroke");
    const auto attrs = velmora_ui::panels::text_attrs(app);
    ASSERT_TRUE(attrs);
    EXPECT_EQ(compact(*attrs->find("chars")->find("fill")), R"("[Black]")");
    EXPECT_EQ(compact(*attrs->find("chars")->find("stroke")), R"("[None]")");

    // A selected frame: no fill and a black stroke.
    select({id});
    // Selecting the frame moves the target from its text to the item, and the defaults swap: text
    // gets a black fill and no stroke, the frame the reverse.
    ASSERT_FALSE(velmora_ui::panels::colors_affect_text(app));
    ASSERT_TRUE(app.run("object.fill", json(R"({"swatch": "[Black]"})")));
    run("color.defaultFillStroke");
    EXPECT_EQ(item(id).fill->swatch, "[None]");
    EXPECT_EQ(item(id).stroke->swatch, "[Black]");
}

}  // namespace
