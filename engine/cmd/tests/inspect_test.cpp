// Item summaries and the link set, which the case tables cannot build or pin
// exactly (an expected object there matches any object holding its members).
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>
#include <string>
#include <vector>

#include "base/json/text.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/case_table.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "geom/shapes.hpp"
#include "pdf/bench/novel.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::item::Item;
using velmora_doc::item::Shape;

base::Shared<Item> shape_item(std::uint64_t id, Shape shape, velmora_geom::Rect rect) {
    auto item = Item::make(id, 1, shape, velmora_geom::shapes::rectangle(rect));
    EXPECT_TRUE(item.has_value());
    return base::Shared<Item>(item ? std::move(*item) : Item());
}

TEST(InspectItems, BoundsThatAreNotFiniteAreNull) {
    auto item = shape_item(9, Shape::Rectangle, {-1e308, 0, 1e308, 10});
    ASSERT_TRUE(item.make_mut().set_xf(velmora_geom::Affine::scale(10)).has_value());
    const Value summary = cmd::inspect::item_json(*item);
    const Value* bounds = summary.as_object().find("bounds");
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(base::json::to_compact(*bounds).value_or(""), "[null,0.0,null,100.0]");
}

TEST(InspectItems, GroupsListTheirMembersAtEveryDepth) {
    auto inner = shape_item(2, Shape::Group, {0, 0, 1, 1});
    ASSERT_TRUE(inner.make_mut().set_group({shape_item(3, Shape::Oval, {0, 0, 10, 10}),
                                            shape_item(4, Shape::GraphicLine, {0, 0, 5, 0})}, 1).has_value());
    auto outer = shape_item(1, Shape::Group, {0, 0, 1, 1});
    ASSERT_TRUE(outer.make_mut().set_group({inner, shape_item(5, Shape::Path, {0, 0, 2, 2})}).has_value());

    const Value summary = cmd::inspect::item_json(*outer);
    const auto expected = json(R"({"kind": "<group>", "children": [
        {"id": 2, "kind": "<group>", "children": [{"id": 3, "kind": "<ellipse>"}, {"id": 4, "kind": "<line>"}]},
        {"id": 5, "kind": "<path>"}]})");
    EXPECT_FALSE(cases::mismatch(expected, summary).has_value()) << *cases::mismatch(expected, summary);
    // Shapes without content carry neither a story nor children.
    const Value& oval = summary.as_object().find("children")->as_array()[0].as_object().find("children")->as_array()[0];
    EXPECT_EQ(oval.as_object().find("story"), nullptr);
    EXPECT_EQ(oval.as_object().find("children"), nullptr);
}

TEST(InspectLinks, ExactlyTheFiveAddressesInKeyOrder) {
    Session s = velmora_engine::new_session();
    auto links = s.execute("app.links", Value(base::json::Object{}));
    ASSERT_TRUE(links.has_value()) << error_text(links);
    std::vector<std::string> keys;
    for (const auto& [key, value] : links->as_object()) {
        keys.push_back(key);
        EXPECT_TRUE(value.is_string() && value.as_string().starts_with("https://")) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"appPage", "discord", "github", "issues", "website"}));
    EXPECT_EQ(links->as_object().find("github")->as_string(), links->as_object().find("appPage")->as_string());
}

// The report written out from kept parts against the report built afresh,
// byte for byte, after every step of random edits: typing, line breaks,
// deletions, undo and redo, hiding and locking a frame, and a second document
// reported in between.
TEST(InspectKept, EveryReportWritesAsTheFreshOne) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(velmora_pdf::bench::novel(velmora_pdf::bench::novel_text(12'000), 6)));
    const DocState& state = *s.active_doc();
    const std::uint64_t story = state.doc->stories.at_index(0).id;
    const std::size_t first = s.active.value_or(0);
    std::vector<std::uint64_t> frames(state.doc->stories.at_index(0).value->frames.begin(),
                                      state.doc->stories.at_index(0).value->frames.end());
    const auto check = [&](const std::string& step) {
        auto fresh = s.execute("document.inspect", Value(base::json::Object{}));
        auto kept = cmd::inspect::report(s, true);
        ASSERT_TRUE(fresh && kept) << step;
        EXPECT_EQ(base::json::to_compact(*kept).value_or("(kept)"), base::json::to_compact(*fresh).value_or("(fresh)"))
            << step;
        EXPECT_EQ(*kept, *fresh) << step;
        // Pretty text is the fresh report's too.
        EXPECT_EQ(base::json::to_pretty(*kept).value_or("(kept)"), base::json::to_pretty(*fresh).value_or("(fresh)"))
            << step;
    };
    check("opened");
    // Kept parts are text; the answer itself stays an object.
    auto kept = cmd::inspect::report(s, true);
    ASSERT_TRUE(kept && kept->is_object());
    EXPECT_TRUE(kept->find("stories")->as_array()[0].is_written());

    std::mt19937 random(11);
    for (int step = 0; step < 40; ++step) {
        const std::size_t length = s.active_doc()->doc->stories.at_index(0).value->text.size();
        const std::size_t at = random() % (length + 1);
        std::string name;
        switch (random() % 6) {
            case 0:
            case 1:
                name = "type at " + std::to_string(at);
                ASSERT_TRUE(s.execute("text.select", json(fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})",
                                                                      story, at, at))));
                ASSERT_TRUE(s.execute("text.insert", json(random() % 2 ? R"({"text": "x"})" : R"({"text": "\n"})")));
                break;
            case 2:
                name = "delete at " + std::to_string(at);
                ASSERT_TRUE(s.execute("text.select", json(fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})",
                                                                      story, at, std::min(length, at + 40)))));
                (void)s.execute("text.delete", json("{}"));
                break;
            case 3:
                name = "undo";
                (void)s.execute(random() % 2 ? "edit.undo" : "edit.redo", json("{}"));
                break;
            case 4:
                name = "flags";
                ASSERT_TRUE(s.execute("object.setFlags",
                                      json(fmt::format(R"({{"ids": [{}], "hidden": {}, "locked": {}}})",
                                                       frames[random() % frames.size()], random() % 2 ? "true" : "false",
                                                       random() % 2 ? "true" : "false"))));
                break;
            default: {
                name = "another document";
                s.add_document(DocState(one_page_document()));
                check(name + " (its own report)");
                s.close_document(s.docs.size() - 1);
                s.set_active(first);
                break;
            }
        }
        check(name);
    }
}

}  // namespace
}  // namespace engine_cmd_test
