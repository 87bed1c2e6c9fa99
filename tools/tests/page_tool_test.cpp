/*
 * Plays pointer events into PageTool and compares the actions it returns, as JSON, with the
 * expected ones. The actions are never carried out, so a case that needs another selection hands
 * the tool another context from page_context(). The tool keeps state between calls, so resizing
 * and overlays depend on the events the same tool received earlier. Pages count from 0 in contexts
 * and from 1 in the actions, so context page 1 appears as page 2 in the JSON.
 */
#include "tools/nav.hpp"
#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_doc::page::LiquidRule;
using velmora_tools::nav::PageTool;

// Two facing pages 612 × 792 (page 0 left at x −612, page 1 right at x 0)
// and a single page; item 7 on the right page.
Document page_tool_document(LiquidRule rule = LiquidRule::Off) {
    Page left = page_at(-612, PageSide::Left);
    Page right = page_at(0, PageSide::Right);
    // The rule has to be set before the spread is built, because the braces below copy the page.
    // The left page and the single page keep the default rule.
    right.liquid = rule;
    Document doc = document_of({spread_of({left, right}), spread_of({page_at(0, PageSide::Right)})});
    add_item(doc, 0, rect_item(7, {100, 100, 200, 200}));
    return doc;
}

// `page` is an index from 0, and nullopt means that no page is selected. The item selection is
// separate, so a page can be selected with or without items.
velmora_tools::ToolContext page_context(const Document& doc, std::optional<std::uint64_t> page,
                                        std::vector<velmora_doc::ids::ItemId> items = {}) {
    auto cx = context_of(doc);
    cx.selection.page = page;
    cx.selection.items = std::move(items);
    return cx;
}

TEST(PageTool, ResizesBySizeHandles) {
    const Document doc = page_tool_document();
    const auto cx = page_context(doc, 1);
    const auto box = cx.zavedu.page_rect(doc, 1).value();
    const Point corner{box.x1, box.y1};
    PageTool tool;
    EXPECT_EQ(tool.cursor(cx, corner, {}), tooling::Cursor::ResizeNwSe);
    // The preview adds the drag to the starting size: 612 + 100 = 712 and 792 + 50 = 842. A
    // release without Alt answers with cancel, so the previewed size is dropped.
    EXPECT_EQ(run_steps(tool, cx, {down(corner), drag(corner + Point{100, 50}), up(corner + Point{100, 50})}),
              json(R"([[{"begin": "Resize Page"}], [{"preview": "zavedu.pageSize", "params": {"pages": [2],
                        "width": 712.0, "height": 842.0, "anchor": 0}}], ["cancel"]])"));
    // Alt at release keeps it; Shift keeps the proportions by the ratio that differs more.
    const Value shifted = run_steps(tool, cx, {down(corner), drag(corner + Point{100, 50}, {.shift = true}),
                                               up(corner + Point{100, 50}, {.alt = true})});
    // Step 1 is the drag and action 0 its preview. The width grows by 712 / 612, about 1.163, and
    // the height by 842 / 792, about 1.063, so the width's ratio is applied to both and the height
    // becomes about 921.4.
    const auto& params = shifted.as_array()[1].as_array()[0].as_object().find("params")->as_object();
    EXPECT_NEAR(params.find("width")->as_f64(), 712, 1e-9);
    EXPECT_NEAR(params.find("height")->as_f64(), 792.0 * 712 / 612, 1e-9);
    EXPECT_EQ(shifted.as_array()[2], json(R"(["commit"])"));
    // The top-left handle dragged past the opposite corner: never below 1 point.
    const Value tiny = run_steps(tool, cx, {down({box.x0, box.y0}), drag({box.x1 + 500, box.y1 + 500})});
    EXPECT_EQ(tiny.as_array()[1], json(R"([{"preview": "zavedu.pageSize", "params": {"pages": [2], "width": 1.0,
                                         "height": 1.0, "anchor": 8}}])"));
    // The run above stops in mid-drag, so this release ends the gesture.
    tool.pointer(cx, {.pos = {0, 0}, .phase = tooling::Phase::Up});
    EXPECT_FALSE(tool.busy());
}

TEST(PageTool, SelectsPagesAndClearsOnThePasteboard) {
    const Document doc = page_tool_document();
    const auto right = page_context(doc, 0).zavedu.page_rect(doc, 1).value();
    struct Case {
        std::optional<std::uint64_t> page;
        std::vector<velmora_doc::ids::ItemId> items;
        Point at;
        const char* expected;
    };
    // A press off the pages clears only when a page is selected. A press on the selected page
    // sends nothing unless items are selected as well; then the page is selected again with no
    // ids.
    const Case cases[] = {
        {1, {}, {right.x0 - 2000, right.y0}, R"([{"execute": "zavedu.selectPage", "params": {"page": null, "ids": []}}])"},
        {std::nullopt, {}, {right.x0 - 2000, right.y0}, "[]"},
        {1, {}, {right.x0 + 10, right.y0 + 10}, "[]"},
        {1, {7}, {right.x0 + 10, right.y0 + 10}, R"([{"execute": "zavedu.selectPage", "params": {"page": 2, "ids": []}}])"},
        // The left page's right edge belongs to the right page.
        {std::nullopt, {}, {right.x0, right.y0 + 10}, R"([{"execute": "zavedu.selectPage", "params": {"page": 2, "ids": []}}])"},
    };
    for (const Case& c : cases) {
        // A fresh tool for each case, because these presses are never released and would otherwise
        // carry over into the next case.
        PageTool tool;
        EXPECT_EQ(actions_json(tool.pointer(page_context(doc, c.page, c.items), {.pos = c.at, .phase = tooling::Phase::Down})),
                  json(c.expected))
            << c.expected;
    }
    PageTool tool;
    EXPECT_EQ(actions_json(tool.pointer(page_context(doc, std::nullopt), {.pos = {right.x0 + 5, right.y0 + 5}, .phase = tooling::Phase::DoubleClick})),
              json(R"([{"dialog": "cmd:zavedu.pageSize", "params": {"page": 2, "width": 612.0, "height": 792.0}}])"));
}

TEST(PageTool, LiquidPinsOnObjectBasedPages) {
    const Document doc = page_tool_document(LiquidRule::ObjectBased);
    const auto right = page_context(doc, 0).zavedu.page_rect(doc, 1).value();
    // A click on the item selects the page with it.
    PageTool tool;
    EXPECT_EQ(actions_json(tool.pointer(page_context(doc, std::nullopt), {.pos = {right.x0 + 150, right.y0 + 150}, .phase = tooling::Phase::Down})),
              json(R"([{"execute": "zavedu.selectPage", "params": {"page": 2, "ids": [7]}}])"));
    const auto cx = page_context(doc, 1, {7});
    const auto target = tool.liquid_target(cx);
    ASSERT_TRUE(target.has_value());
    // The width control, 10 pixels right of the centre: locking it.
    const Point width_control{target->box.center().x + 10, target->box.center().y};
    EXPECT_EQ(tool.cursor(cx, width_control, {}), tooling::Cursor::Hand);
    EXPECT_EQ(actions_json(tool.pointer(cx, {.pos = width_control, .phase = tooling::Phase::Down})),
              json(R"([{"execute": "liquid.object", "params": {"ids": [7], "resizeWidth": false}}])"));
    // The top pin, 14 pixels above the top edge's middle.
    const Point top_pin{target->box.center().x, target->box.y0 - 14};
    EXPECT_EQ(actions_json(tool.pointer(cx, {.pos = top_pin, .phase = tooling::Phase::Down})),
              json(R"([{"execute": "liquid.object", "params": {"ids": [7], "pinTop": true}}])"));
    // overlays() takes no position, so the pointer must first be moved onto the pin for the tip in
    // the last slot to describe it.
    tool.pointer(cx, {.pos = top_pin, .phase = tooling::Phase::Move});
    const auto overlays = tool.overlays(cx);
    ASSERT_EQ(overlays.size(), 4u);
    EXPECT_EQ(std::get<tooling::overlay::Caption>(overlays[1]).text, "Object-Based");
    EXPECT_TRUE(std::holds_alternative<tooling::overlay::LiquidPins>(overlays[2]));
    EXPECT_EQ(std::get<tooling::overlay::Tip>(overlays[3]).text, "Click to pin the object relative to the page edge.");
    // Controlled by a parent page: controls only when that page is object-based.
    for (const LiquidRule parent_rule : {LiquidRule::ObjectBased, LiquidRule::Scale}) {
        Document ruled = page_tool_document(LiquidRule::ControlledByParent);
        Page parent_left = page_at(-612, PageSide::Left);
        Page parent_right = page_at(0, PageSide::Right);
        // Only the parent's right page gets the rule, and the document page that follows it is a
        // right page too.
        parent_right.liquid = parent_rule;
        Spread parent = spread_of({parent_left, parent_right});
        parent.id = 50;
        parent.parent = velmora_doc::page::ParentInfo{.prefix = "A", .name = "Parent", .based_on = std::nullopt};
        ruled.parents = velmora_doc::SpreadList({base::Shared<Spread>(std::move(parent))});
        // Index 1 is the right page, and its parent id must match the 50 set above. Page 0 gets no
        // parent, so it is not object-based in either round.
        ruled.spreads.update(0, [](base::Shared<Spread>& s) { s.make_mut().pages[1].parent = 50; });
        EXPECT_EQ(velmora_tools::nav::object_based(ruled, 1), parent_rule == LiquidRule::ObjectBased);
        EXPECT_FALSE(velmora_tools::nav::object_based(ruled, 0));
    }
    // Not object-based: no controls.
    const Document off = page_tool_document();
    EXPECT_FALSE(tool.liquid_target(page_context(off, 1, {7})).has_value());
}

}  // namespace
}  // namespace tools_test
