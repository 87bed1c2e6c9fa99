// The shared panel queries, swatch application and the swatch pickers.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/foreground.hpp"
#include "compose/flow/compose.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::compact;
using ui_test::json;
namespace panels = velmora_ui::panels;

struct QueryApp {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    void open(std::string_view params = "{}") { ASSERT_TRUE(app.run("file.new", json(params))); }
    // Makes a frame from `params` and answers its id (the frame is then selected).
    std::uint64_t make(std::string_view params, std::string_view command = "frame.create") {
        auto made = app.run(command, json(params));
        EXPECT_TRUE(made) << (made ? "" : made.error());
        if (!made) return 0;
        const Value* id = made->find("id");
        return id != nullptr && id->is_number() ? id->as_u64() : 0;
    }
    void select(std::initializer_list<std::uint64_t> ids) {
        base::json::Array list;
        for (auto id : ids) list.emplace_back(id);
        ASSERT_TRUE(app.run("selection.set", Object{{"ids", std::move(list)}}));
    }
    velmora_engine::DocState& state() { return *app.session.active_doc(); }
    // Edits the active document's item `id` in place of a command.
    template <class F>
    void edit_item(std::uint64_t id, F&& change) {
        auto done = app.session.edit([&](velmora_doc::Document& doc, velmora_doc::selection::Selection&) -> velmora_engine::cmd::Result {
            change(*doc.item_mut(id));
            return Value();
        });
        ASSERT_TRUE(done);
    }
    void add_swatch(velmora_color::swatch::Swatch swatch) {
        auto done = app.session.edit([&](velmora_doc::Document& doc, velmora_doc::selection::Selection&) -> velmora_engine::cmd::Result {
            doc.swatches.make_mut().push_back(swatch);
            return Value();
        });
        ASSERT_TRUE(done);
    }
};

velmora_color::swatch::Swatch colour_swatch(std::string name, velmora_color::Color colour) {
    return {std::move(name), {velmora_color::swatch::SwatchValue::Color{colour}}, false, true};
}
velmora_color::swatch::Swatch gradient_swatch(std::string name) {
    velmora_color::gradient::Gradient g;
    g.stops = {{0, velmora_color::Color::rgb(1, 1, 1)}, {1, velmora_color::Color::rgb(0, 0, 0)}};
    return {std::move(name), {velmora_color::swatch::SwatchValue::Gradient{g}}, false, true};
}

TEST(PanelQueries, AnswerNothingWithoutADocument) {
    QueryApp q;
    EXPECT_FALSE(panels::text_attrs(q.app));
    EXPECT_FALSE(panels::sel_info(q.app));
    EXPECT_FALSE(panels::colors_affect_text(q.app));
    EXPECT_FALSE(panels::color_target(q.app));
    EXPECT_EQ(panels::preflight_errors(q.app), 0U);
}

// The attributes are read once per snapshot and selection and shared by the frame's panels: what they answer
// is what the command answers now, after the selection, the text or the format for typed text changed.
TEST(PanelQueries, TextAttributesFollowTheSelectionTheTextAndTheTypingFormat) {
    QueryApp q;
    q.open();
    const auto frame = q.make(R"({"rect": [72, 72, 300, 144], "content": "text", "text": "Hello world"})");
    const auto story = std::get<velmora_doc::item::TextFrame>(q.state().doc->item(frame)->content).story;
    const auto select = [&](int anchor, int focus) {
        ASSERT_TRUE(q.app.run("text.select", json(fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})", story,
                                                              anchor, focus))));
    };
    const auto shown = [&] {
        const auto attrs = panels::text_attrs(q.app);
        const auto fresh = q.app.session.execute("type.selectionAttrs", Object{});
        EXPECT_TRUE(attrs && fresh);
        if (!attrs || !fresh) return std::string();
        EXPECT_EQ(compact(*attrs), compact(*fresh));
        return compact(*attrs->find("selectedText")) + " " + compact(*attrs->find("chars")->find("size"));
    };
    select(0, 5);
    const std::string hello = shown();
    EXPECT_EQ(hello.substr(0, 7), R"("Hello")");
    select(6, 11);
    EXPECT_EQ(shown().substr(0, 7), R"("world")");
    ASSERT_TRUE(q.app.run("type.char", json(R"({"attrs": {"size": 30}})")));
    EXPECT_EQ(shown(), R"("world" 30.0)");
    select(0, 5);
    EXPECT_EQ(shown(), hello);
    // At a caret the size is kept for the text typed next.
    select(2, 2);
    ASSERT_TRUE(q.app.run("type.char", json(R"({"attrs": {"size": 40}})")));
    EXPECT_EQ(shown(), R"("" 40.0)");
    ASSERT_TRUE(q.app.run("text.insert", json(R"({"text": "x"})")));
    select(2, 3);
    EXPECT_EQ(shown(), R"("x" 40.0)");
}

TEST(PanelQueries, TheColourTargetFollowsTextOrObjects) {
    QueryApp q;
    q.open();
    const auto text = q.make(R"({"rect": [72, 72, 216, 144], "content": "text", "text": "Hello"})");
    const auto graphic = q.make(R"({"rect": [300, 72, 400, 144], "content": "unassigned"})");
    ASSERT_TRUE(q.app.run("object.fill", json(R"({"swatch": "[Paper]", "tint": 0.25})")));

    // A caret: text, with an empty selected text.
    q.state().selection = {};
    q.state().selection.text = velmora_doc::selection::TextSel{};
    q.state().selection.text->story = std::get<velmora_doc::item::TextFrame>(q.state().doc->item(text)->content).story;
    EXPECT_TRUE(panels::colors_affect_text(q.app));
    const auto attrs = panels::text_attrs(q.app);
    ASSERT_TRUE(attrs);
    ASSERT_NE(attrs->find("selectedText"), nullptr);
    EXPECT_EQ(attrs->find("selectedText")->as_string(), "");
    const auto at_caret = panels::color_target(q.app);
    ASSERT_TRUE(at_caret);
    EXPECT_EQ(at_caret->fill, "[Black]");

    // The text frame as an object: text only while formatting affects text.
    q.select({text});
    EXPECT_FALSE(panels::colors_affect_text(q.app));
    q.app.ui.formatting_affects_text = true;
    EXPECT_TRUE(panels::colors_affect_text(q.app));
    EXPECT_EQ(panels::color_target(q.app)->fill, "[Black]");

    // A graphic frame first and a text frame second: the text frame decides.
    q.select({graphic, text});
    EXPECT_TRUE(panels::colors_affect_text(q.app));
    q.app.ui.formatting_affects_text = false;
    EXPECT_FALSE(panels::colors_affect_text(q.app));
    const auto objects = panels::color_target(q.app);
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->fill, "[Paper]");
    EXPECT_FLOAT_EQ(objects->fill_tint, 0.25F);

    // A selected id the document lacks: skipped by the decision, no summary.
    q.state().selection.items = {graphic, 999'999};
    EXPECT_FALSE(panels::sel_info(q.app));
    EXPECT_FALSE(panels::colors_affect_text(q.app));
}

TEST(PanelQueries, BoundsAreMeasuredFromThePageUnderTheirCentre) {
    QueryApp q;
    q.open(R"({"preset": "Letter", "pages": 3, "facingPages": true})");
    // The second spread holds pages 2 (left, at 0) and 3 (right, at 612).
    const auto left = q.make(R"({"rect": [500, 100, 600, 200], "content": "unassigned", "spread": 1})");
    const auto right = q.make(R"({"rect": [700, 120, 800, 220], "content": "unassigned", "spread": 1})");
    q.edit_item(left, [](velmora_doc::item::Item& item) { item.stroke.make_mut().weight = 4; });
    q.select({left, right});

    q.app.session.prefs.dimensions_include_stroke = false;
    auto info = panels::sel_info(q.app);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count, 2U);
    EXPECT_DOUBLE_EQ(info->bounds.x0, 500 - 612);
    EXPECT_DOUBLE_EQ(info->bounds.x1, 800 - 612);
    EXPECT_DOUBLE_EQ(info->bounds.y0, 100);
    EXPECT_DOUBLE_EQ(info->bounds.y1, 220);

    q.app.session.prefs.dimensions_include_stroke = true;
    info = panels::sel_info(q.app);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->bounds.x0, 498 - 612);
    EXPECT_DOUBLE_EQ(info->bounds.y0, 98);
    EXPECT_DOUBLE_EQ(info->bounds.y1, 220.5);
}

// Past four items the selection is found in one walk over the document, or
// by id where the spreads hold many more: either way the summary takes the
// first item in selection order, reaches a group's members, unites every
// item, and gives nothing for an id the document lacks.
TEST(PanelQueries, ManySelectedItemsAreFoundInOneWalkOrById) {
    QueryApp q;
    q.open();
    std::vector<std::uint64_t> frames;
    for (int i = 0; i < 6; ++i)
        frames.push_back(q.make(fmt::format(R"({{"rect": [{}, 10, {}, 30], "content": "unassigned"}})", 10 + 20 * i,
                                            20 + 20 * i)));
    const auto ellipse = q.make(R"({"rect": [300, 300, 340, 320], "content": "unassigned", "shape": "ellipse"})");
    q.select({frames[4], frames[5]});
    ASSERT_TRUE(q.app.run("object.group", Object{}));
    q.app.session.prefs.dimensions_include_stroke = false;
    const auto summaries = [&](const char* way) {
        SCOPED_TRACE(way);
        q.state().selection.items = {ellipse, frames[3], frames[0], frames[5], frames[0], frames[1]};
        auto info = panels::sel_info(q.app);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->kind, "<ellipse>");
        EXPECT_EQ(info->count, 6U);
        EXPECT_DOUBLE_EQ(info->bounds.x0, 10);
        EXPECT_DOUBLE_EQ(info->bounds.y0, 10);
        EXPECT_DOUBLE_EQ(info->bounds.x1, 340);
        EXPECT_DOUBLE_EQ(info->bounds.y1, 320);

        q.state().selection.items = {frames[5], frames[1], frames[2], frames[3], frames[0]};
        info = panels::sel_info(q.app);
        ASSERT_TRUE(info);
        EXPECT_DOUBLE_EQ(info->bounds.x0, 10);
        EXPECT_DOUBLE_EQ(info->bounds.x1, 120);

        q.state().selection.items = {frames[0], frames[1], frames[2], frames[3], 999'999};
        EXPECT_FALSE(panels::sel_info(q.app));
    };
    summaries("in one walk");
    // Far more items on the page than selected: by id.
    const auto seed = q.make(R"({"rect": [10, 400, 14, 404], "content": "unassigned"})");
    ASSERT_TRUE(q.app.run("edit.stepAndRepeat",
                          json(fmt::format(R"({{"count": 80, "dx": 2, "dy": 0, "ids": [{}]}})", seed))));
    summaries("by id");
}

// The summary is kept for a snapshot and selection: every edit, undo, other
// document or cleared selection is seen at the next query, as is a flex
// zavedu given to a selected item.
TEST(PanelQueries, KeptSummaryFollowsEditsUndoAndDocuments) {
    QueryApp q;
    q.open();
    const auto first = q.make(R"({"rect": [10, 10, 50, 30], "content": "unassigned"})");
    const auto second = q.make(R"({"rect": [100, 10, 140, 30], "content": "unassigned"})");
    q.select({first, second});
    q.app.session.prefs.dimensions_include_stroke = false;
    ASSERT_TRUE(panels::sel_info(q.app));
    EXPECT_DOUBLE_EQ(panels::sel_info(q.app)->bounds.x1, 140);
    EXPECT_FALSE(panels::first_flex_container(q.app));

    ASSERT_TRUE(q.app.run("transform.move", json(R"({"dx": 5, "dy": 0})")));
    auto info = panels::sel_info(q.app);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->bounds.x0, 15);
    EXPECT_DOUBLE_EQ(info->bounds.x1, 145);
    ASSERT_TRUE(q.app.run("edit.undo", Object{}));
    info = panels::sel_info(q.app);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->bounds.x1, 140);

    q.edit_item(second, [](velmora_doc::item::Item& item) { item.fill.make_mut().swatch = "Black"; });
    q.select({second, first});
    info = panels::sel_info(q.app);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fill, "Black");

    q.edit_item(second, [](velmora_doc::item::Item& item) { item.flex.emplace(); });
    EXPECT_EQ(panels::first_flex_container(q.app), std::optional<velmora_doc::ids::ItemId>(second));

    // Another document with nothing selected: no summary, and no snapshot kept for it.
    q.open();
    EXPECT_FALSE(panels::sel_info(q.app));
    EXPECT_FALSE(q.app.sel_memo);
}

TEST(PanelQueries, SummaryNamesTheKindAndStrokeOfTheFirstItem) {
    QueryApp q;
    q.open();
    struct Case {
        std::string_view command;
        std::string_view params;
        std::string_view kind;
    };
    const Case cases[] = {
        {"frame.create", R"({"rect": [10, 10, 50, 50], "content": "text"})", "<text frame>"},
        {"frame.create", R"({"rect": [10, 10, 50, 50], "content": "graphic"})", "<rectangle>"},
        {"frame.create", R"({"rect": [10, 10, 50, 50], "content": "unassigned"})", "<rectangle>"},
        {"frame.create", R"({"rect": [10, 10, 50, 50], "content": "unassigned", "shape": "ellipse"})", "<ellipse>"},
        {"frame.create", R"({"rect": [10, 10, 50, 50], "content": "unassigned", "shape": "polygon"})", "<polygon>"},
        {"line.create", R"({"a": [10, 10], "b": [50, 50]})", "<line>"},
        {"path.create", R"({"anchors": [{"p": [10, 10]}, {"p": [50, 10]}, {"p": [30, 40]}], "closed": true})",
         "<path>"},
    };
    for (const Case& c : cases) {
        const auto id = q.make(c.params, c.command);
        q.select({id});
        const auto info = panels::sel_info(q.app);
        ASSERT_TRUE(info) << c.params;
        EXPECT_EQ(info->kind, c.kind) << c.params;
        EXPECT_EQ(info->is_text, c.kind == "<text frame>") << c.params;
        EXPECT_EQ(info->columns.has_value(), c.kind == "<text frame>") << c.params;
    }

    // An item whose shape says group but which holds no members reads as a path.
    const auto shaped = q.make(R"({"rect": [10, 10, 50, 50], "content": "unassigned"})");
    q.edit_item(shaped, [](velmora_doc::item::Item& item) {
        item.shape = velmora_doc::item::Shape::Group;
        item.stroke.make_mut().type = velmora_doc::item::StrokeType::dashed({4, 2});
        item.locked = true;
        item.wrap.mode = velmora_doc::item::WrapMode::Contour;
    });
    q.select({shaped});
    auto info = panels::sel_info(q.app);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, "<path>");
    EXPECT_EQ(info->stroke_type, "dashed");
    EXPECT_TRUE(info->locked);
    EXPECT_EQ(info->wrap_mode, "contour");

    const auto other = q.make(R"({"rect": [60, 10, 90, 50], "content": "unassigned"})");
    q.select({shaped, other});
    auto grouped = q.app.run("object.group", Object{});
    ASSERT_TRUE(grouped) << grouped.error();
    info = panels::sel_info(q.app);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, "<group>");
    EXPECT_EQ(info->stroke_type, "solid");
}

// A session whose "type.selectionAttrs" answers a fixed value.
velmora_engine::cmd::Result fixed_attrs(velmora_engine::Session&, const Value&) {
    return json(R"({"chars": {"fill": "Blue", "stroke": "[None]", "strokeTint": 0.5}, "selectedText": ""})");
}

TEST(PanelQueries, AMissingTextTintCountsAsFull) {
    std::vector<velmora_engine::cmd::CommandSpec> specs(velmora_engine::cmd::command_specs().begin(),
                                                       velmora_engine::cmd::command_specs().end());
    for (auto& spec : specs)
        if (spec.name == "type.selectionAttrs") spec.run = fixed_attrs;
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    ASSERT_TRUE(app.run("file.new", Object{}));
    app.session.active_doc()->selection.text = velmora_doc::selection::TextSel{};
    const auto target = panels::color_target(app);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->fill, "Blue");
    EXPECT_FLOAT_EQ(target->fill_tint, 1.0F);
    EXPECT_FLOAT_EQ(target->stroke_tint, 0.5F);
}

TEST(PanelQueries, ThePreflightCountFollowsTheSnapshot) {
    QueryApp q;
    q.open();
    EXPECT_EQ(panels::preflight_errors(q.app), 0U);
    // A graphic frame whose graphic the document lacks is an error.
    const auto frame = q.make(R"({"rect": [10, 10, 50, 50], "content": "graphic"})");
    q.edit_item(frame, [](velmora_doc::item::Item& item) { item.content = velmora_doc::item::Graphic{}; });
    EXPECT_EQ(panels::preflight_errors(q.app), 1U);
    EXPECT_EQ(panels::preflight_errors(q.app), 1U);
    ASSERT_TRUE(q.app.run("edit.undo", Object{}));
    EXPECT_EQ(panels::preflight_errors(q.app), 0U);

    // Closing the document and opening others: each new snapshot is checked
    // afresh, even where it lands at an address a freed one had.
    for (int round = 0; round < 4; ++round) {
        q.app.session.docs.clear();
        q.open();
        const auto bad = q.make(R"({"rect": [10, 10, 50, 50], "content": "graphic"})");
        q.edit_item(bad, [](velmora_doc::item::Item& item) { item.content = velmora_doc::item::Graphic{}; });
        EXPECT_EQ(panels::preflight_errors(q.app), 1U) << round;
    }
}

// A count still waiting when its document closes (it stands aside while an
// export runs) composes nothing more, and leaves alone what a document opened
// since has composed, though that document's story has the same number.
TEST(PanelQueries, ACountOfAClosedDocumentComposesNothingAndKeepsTheNextDocumentsCompositions) {
    QueryApp q;
    const std::string frame = R"({"rect": [10, 10, 200, 200], "content": "text", "text": "Words to set in a frame."})";
    q.open();
    (void)q.make(frame);
    const velmora_doc::ids::StoryId first_story = q.state().doc->stories.keys().front();
    velmora_compose::cache::Cache& cache = *q.app.session.cache;
    std::uint64_t composed_before = 0;
    {
        // Waited-on work under way: the count started now waits for it to end.
        const base::foreground::Busy exporting;
        EXPECT_EQ(panels::preflight_errors_settled(q.app, nullptr), 0U);
        ASSERT_TRUE(q.app.run("file.close", Object{}));
        q.open();
        (void)q.make(frame);
        const velmora_doc::ids::StoryId story = q.state().doc->stories.keys().front();
        ASSERT_EQ(story, first_story) << "the fault needs the same story number in both documents";
        ASSERT_TRUE(cache.get(*q.state().doc, story));
        composed_before = cache.compositions();
    }
    panels::end_preflight_count(q.app);
    EXPECT_EQ(cache.compositions(), composed_before) << "the closed document's story was composed again";
    EXPECT_TRUE(cache.composed_for(*q.state().doc, first_story)) << "the open document's composition was dropped";
}

TEST(PanelQueries, TheStatusBarCountWaitsForTypingToPauseAndChecksOnAnotherThread) {
    QueryApp q;
    q.open();
    // Counts until the one of the snapshot now comes from the other thread (five seconds at most).
    const auto counted = [&](std::uint64_t wanted) {
        std::uint64_t errors = panels::preflight_errors_settled(q.app, nullptr);
        for (int i = 0; i < 500 && errors != wanted; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            errors = panels::preflight_errors_settled(q.app, nullptr);
        }
        return errors;
    };
    // A new document is checked at once, on another thread: none until its count comes.
    const auto frame = q.make(R"({"rect": [10, 10, 50, 50], "content": "graphic"})");
    q.edit_item(frame, [](velmora_doc::item::Item& item) { item.content = velmora_doc::item::Graphic{}; });
    EXPECT_EQ(panels::preflight_errors_settled(q.app, nullptr), 0U) << "the interface thread does not count it";
    EXPECT_EQ(counted(1), 1U) << "the new document's count, found on another thread";
    ASSERT_TRUE(q.app.run("edit.undo", Object{}));
    // Just changed: the count of the snapshot before.
    EXPECT_EQ(panels::preflight_errors_settled(q.app, nullptr), 1U);
    std::this_thread::sleep_for(panels::kPreflightSettle + std::chrono::milliseconds(20));
    EXPECT_EQ(counted(0), 0U) << "the count of the settled snapshot, found on another thread";
    EXPECT_EQ(panels::preflight_errors(q.app), 0U);

    // Another document (of another session too) is checked at once, with nothing of the first.
    QueryApp other;
    other.open();
    EXPECT_EQ(panels::preflight_errors_settled(other.app, nullptr), 0U);
    q.app.session.docs.clear();
    q.open();
    EXPECT_EQ(panels::preflight_errors_settled(q.app, nullptr), 0U);
}

// A count still under way, or done but not yet taken, when its document is
// closed holds nothing of it once it ends: no snapshot, no composition memo.
TEST(PanelQueries, ACountOfAClosedDocumentLetsGoOfItsSnapshot) {
    QueryApp q;
    q.open();
    // The new document's first count (one error) comes from another thread.
    const auto bad = q.make(R"({"rect": [10, 10, 50, 50], "content": "graphic"})");
    q.edit_item(bad, [](velmora_doc::item::Item& item) { item.content = velmora_doc::item::Graphic{}; });
    std::uint64_t errors = panels::preflight_errors_settled(q.app, nullptr);
    for (int i = 0; i < 500 && errors != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        errors = panels::preflight_errors_settled(q.app, nullptr);
    }
    ASSERT_EQ(errors, 1U);
    (void)q.make(R"({"rect": [60, 10, 50, 50], "content": "text"})");
    EXPECT_EQ(panels::preflight_errors_settled(q.app, nullptr), 1U);
    std::this_thread::sleep_for(panels::kPreflightSettle + std::chrono::milliseconds(20));
    (void)panels::preflight_errors_settled(q.app, nullptr);  // starts the check on another thread
    const base::Shared<velmora_engine::Document> closed = q.app.session.active_doc()->doc;
    ASSERT_TRUE(q.app.run("file.close", Object{}));
    for (int i = 0; i < 500 && closed.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(closed.use_count(), 1) << "nothing else holds the closed document";
    EXPECT_EQ(velmora_compose::FlowMemo::live(), 0U);
}

// The window drawn with a document (the toolbar's text attributes, the canvas's
// selection outlines, the properties panel's page list) keeps nothing of it once
// it is closed through a command.
TEST(PanelQueries, TheWindowsMemosLetGoOfAClosedDocument) {
    ui_test::PanelHarness h(1440, 1200);
    h.open_document();
    auto made = h.app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text", "text": "Hi"})"));
    ASSERT_TRUE(made);
    h.steps(3);  // with the new frame selected
    ASSERT_TRUE(h.app.run("selection.set", Object{{"ids", base::json::Array{}}}));
    h.steps(3);  // with nothing selected
    ASSERT_TRUE(h.app.text_attrs_memo) << "the toolbar read the attributes";
    ASSERT_TRUE(h.app.marks_memo) << "the canvas drew the selection";
    const base::Shared<velmora_engine::Document> closed = h.app.session.active_doc()->doc;
    ASSERT_TRUE(h.app.run("file.close", Object{}));
    h.steps(2);
    for (int i = 0; i < 500 && closed.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(closed.use_count(), 1) << "nothing else holds the closed document";
}

// --- Applying swatches ------------------------------------------------------------

TEST(ApplySwatch, SendsTheTargetsCommandAndRemembers) {
    ui_test::PanelHarness h;
    h.open_document();
    auto& app = h.app;
    ASSERT_TRUE(app.run("swatch.create", json(R"({"name": "Sky", "color": "#3380e6"})")));
    auto made = app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text", "text": "Hi"})"));
    ASSERT_TRUE(made);
    h.calls.clear();

    // A caret (frame.create leaves one in the new frame's story).
    ASSERT_TRUE(app.session.active_doc()->selection.text);
    ASSERT_TRUE(panels::apply_swatch(app, true, "Sky", 0.5F));
    ASSERT_EQ(h.calls.size(), 1U);
    EXPECT_EQ(h.calls[0].name, "type.char");
    EXPECT_EQ(h.calls[0].params, R"({"attrs":{"stroke":"Sky","strokeTint":0.5}})");
    EXPECT_EQ(app.ui.last_color, "Sky");

    (void)panels::apply_swatch(app, false, "Sky", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(h.calls.back().params, R"({"attrs":{"fill":"Sky","fillTint":null}})");

    // A frame selected as an object, no tint.
    ASSERT_TRUE(app.run("selection.set", Object{{"ids", base::json::Array{*made->find("id")}}}));
    h.calls.clear();
    (void)panels::apply_swatch(app, true, "[Black]", std::nullopt);
    ASSERT_EQ(h.calls.size(), 1U);
    EXPECT_EQ(h.calls[0].name, "object.stroke");
    EXPECT_EQ(h.calls[0].params, R"({"swatch":"[Black]"})");
    (void)panels::apply_swatch(app, false, "[Paper]", std::numeric_limits<float>::infinity());
    EXPECT_EQ(h.calls.back().name, "object.fill");
    EXPECT_EQ(h.calls.back().params, R"({"swatch":"[Paper]","tint":null})");
}

TEST(ApplySwatch, RemembersColoursAndGradientsApart) {
    QueryApp q;
    q.open();
    q.add_swatch(colour_swatch("Warm", velmora_color::Color::cmyk(0, 0.4F, 0.9F, 0)));
    q.add_swatch(gradient_swatch("Fade"));
    q.add_swatch({"Warm 50%", {velmora_color::swatch::SwatchValue::Tint{"Warm", 0.5F}}, false, true});
    q.make(R"({"rect": [10, 10, 50, 50], "content": "unassigned"})");

    (void)panels::apply_swatch(q.app, false, "Warm", std::nullopt);
    EXPECT_EQ(q.app.ui.last_color, "Warm");
    (void)panels::apply_swatch(q.app, false, "[None]", std::nullopt);
    EXPECT_EQ(q.app.ui.last_color, "Warm");
    EXPECT_FALSE(q.app.ui.last_gradient);
    (void)panels::apply_swatch(q.app, false, "Fade", std::nullopt);
    EXPECT_EQ(q.app.ui.last_gradient, "Fade");
    EXPECT_EQ(q.app.ui.last_color, "Warm");
    panels::remember_swatch(q.app, "No Such Swatch");
    EXPECT_EQ(q.app.ui.last_color, "Warm");
    (void)panels::apply_swatch(q.app, true, "Warm 50%", std::nullopt);
    EXPECT_EQ(q.app.ui.last_color, "Warm 50%");
    EXPECT_EQ(q.app.ui.last_gradient, "Fade");
}

// --- Swatch pickers -----------------------------------------------------------------

struct PickerHarness : ui_test::PanelHarness {
    std::string_view id = "sgap";
    panels::SwatchPick pick = panels::SwatchPick::object("object.stroke", "gapSwatch");
    std::optional<std::string> current;
    PickerHarness() {
        also_draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(400, 200));
            ImGui::Begin("##picker_test", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
            panels::swatch_picker(app, id, current, pick);
            ImGui::End();
        };
    }
};

TEST(SwatchPicker, APickRunsItsOwnCommandOnceAndCloses) {
    PickerHarness h;
    h.step();
    EXPECT_FALSE(h.has("sgap"));  // no document
    h.open_document();
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [10, 10, 50, 50], "content": "unassigned"})")));
    h.calls.clear();
    h.click("sgap");
    ASSERT_TRUE(h.has("[Paper]"));
    h.click("[Paper]");
    ASSERT_EQ(h.calls.size(), 1U);
    EXPECT_EQ(h.calls[0].name, "object.stroke");
    EXPECT_EQ(h.calls[0].params, R"({"gapSwatch":"[Paper]"})");
    EXPECT_FALSE(h.has("[Paper]"));
    EXPECT_FALSE(h.app.ui.last_color);

    // The text instances send their key inside "attrs".
    EXPECT_EQ(compact(panels::SwatchPick::text("underlineColor").params("Red")),
              R"({"attrs":{"underlineColor":"Red"}})");
}

TEST(SwatchPicker, TheListMarksTheCurrentSwatchAndKeepsItsWidthInBounds) {
    PickerHarness h;
    h.open_document();
    h.current = "[Black]";
    h.click("sgap");
    EXPECT_TRUE(h.item("[Black]").selected);
    EXPECT_FALSE(h.item("[Paper]").selected);
    EXPECT_FLOAT_EQ(ui_test::height_of(h.item("[Black]").rect), panels::kSwatchRowHeight);

    auto& doc = *h.app.session.active_doc()->doc;
    EXPECT_GE(panels::swatch_list_width(doc), panels::kSwatchListMinWidth);
    ASSERT_TRUE(h.app.run("swatch.create", json(R"({"name": ")" + std::string(300, 'W') + R"(", "color": "#ff0000"})")));
    EXPECT_FLOAT_EQ(panels::swatch_list_width(*h.app.session.active_doc()->doc), panels::kSwatchListMaxWidth);

    // A document without swatches: the narrowest list and no rows.
    velmora_doc::Document empty = *h.app.session.active_doc()->doc;
    empty.swatches = {};
    EXPECT_FLOAT_EQ(panels::swatch_list_width(empty), panels::kSwatchListMinWidth);
}

}  // namespace

// The application's end waits for a count still under way: nothing of the
// count outlives it (at the process's end, what the count reads — the
// composer's and the fonts' statics — goes right after the application).
TEST(PanelQueries, TheApplicationsEndWaitsForACountUnderWay) {
    std::optional<QueryApp> q(std::in_place);
    q->open();
    EXPECT_EQ(panels::preflight_errors_settled(q->app, nullptr), 0U);
    std::string text;
    for (int line = 0; line < 400; ++line) text += "A line of text to set\n";
    for (int frame = 0; frame < 40; ++frame) {
        Value params = json(R"({"rect": [10, 10, 300, 400], "content": "text"})");
        params.as_object().insert_or_assign("text", text);
        ASSERT_TRUE(q->app.run("frame.create", std::move(params)));
    }
    std::this_thread::sleep_for(panels::kPreflightSettle + std::chrono::milliseconds(20));
    (void)panels::preflight_errors_settled(q->app, nullptr);  // starts the count on another thread
    const base::Shared<velmora_engine::Document> counted = q->app.session.active_doc()->doc;
    q.reset();
    EXPECT_EQ(counted.use_count(), 1) << "the count had ended when the application did";
}
