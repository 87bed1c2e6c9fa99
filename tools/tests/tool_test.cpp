/*
 * Checks how tools are created by id, how a tool runs inside a session, and what the context tells
 * a tool about items under the pointer and the selection. A small tool of the test's own is placed
 * in a real session to follow a press from the pointer to the requests it leaves behind. The later
 * tests call the context's queries directly. They depend on the shift between coordinates: a
 * facing spread's x 612 and a single page's x 306 both lie at canvas x 0.
 */
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

namespace tooling = velmora_engine::tooling;
using velmora_tools::create;

TEST(ToolCreate, EveryIdGivesATool) {
    struct Case {
        const char* id;
        const char* answers;
    };
    // The first five ids answer with their own names but do nothing. The last three, among them
    // the empty id and one with a capital letter, fall back to the selection tool, so create does
    // not return null for an unknown id.
    const Case cases[] = {
        {"freeTransform", "freeTransform"}, {"note", "note"},       {"measure", "measure"},
        {"colorTheme", "colorTheme"},       {"verticalTypeOnPath", "verticalTypeOnPath"},
        {"Selection", "selection"},         {"nope", "selection"},   {"", "selection"},
    };
    const Document doc = document_of({spread_of({page_at(0, PageSide::Single)})});
    const auto cx = context_of(doc);
    for (const Case& c : cases) {
        auto tool = create(c.id);
        ASSERT_NE(tool, nullptr) << c.id;
        EXPECT_EQ(tool->id(), c.answers) << c.id;
        EXPECT_TRUE(tool->pointer(cx, {.pos = {1, 2}, .phase = tooling::Phase::Down}).empty()) << c.id;
        // The press above is not released, so Escape comes before the checks that the tool shows
        // nothing and is not busy.
        EXPECT_TRUE(tool->key(cx, tooling::ToolKey::Escape, {}).empty()) << c.id;
        EXPECT_TRUE(tool->overlays(cx).empty()) << c.id;
        EXPECT_EQ(tool->cursor(cx, {1, 2}, {}), tooling::Cursor::Arrow) << c.id;
        EXPECT_FALSE(tool->busy()) << c.id;
        EXPECT_FALSE(tool->wants_text(cx)) << c.id;
    }
    // The tools with behaviour of their own answer their ids.
    for (const char* id : {"pen", "addAnchor", "scissors", "deleteAnchor", "convertDirection", "pencil", "smooth",
                           "erase", "rotate", "scale", "shear", "gradientSwatch", "gradientFeather", "eyedropper",
                           "page", "hand", "zoom", "placeGun", "gap", "contentCollector", "contentPlacer",
                           "typeOnPath"})
        EXPECT_EQ(create(id)->id(), id);
}

// A tool that asks, for each press, for a dialog about the item under the
// pointer: it reads the hosted context's layout and queries.
class PickingTool final : public velmora_tools::Tool {
public:
    // The tool is handed over to the session, so it reports through a reference to the caller's
    // counter, which has to outlive each press.
    explicit PickingTool(std::size_t& slots_seen) : slots(slots_seen) {}
    std::string id() const override { return "picker"; }
    std::vector<tooling::Action> pointer(const velmora_tools::ToolContext& cx,
                                         const tooling::PointerEvent& e) override {
        slots = cx.zavedu.slots.size();
        const auto hit = cx.hit(e.pos);
        if (!hit) return {};
        // The dialog request comes first and the change of tool second; the test checks that the
        // session carried out both.
        return {tooling::Dialog{"itemInfo", Value(base::json::Object{{"id", hit->second}})}, tooling::SetTool{"pen"}};
    }
    std::size_t& slots;
};

TEST(ToolCreate, HostedToolsReadTheLayoutAndTheSessionRunsTheirActions) {
    velmora_engine::Session s = velmora_engine::new_session();
    Document doc = document_of({spread_of({page_at(0, PageSide::Left), page_at(612, PageSide::Right)})});
    add_item(doc, 0, rect_item(7, {100, 100, 200, 200}));
    s.add_document(velmora_engine::DocState(std::move(doc)));
    std::size_t slots = 0;
    s.tool = velmora_tools::session_tool(std::make_unique<PickingTool>(slots));
    // Spread x 150 lies at canvas x 150 - 612.
    const auto ran = s.pointer({.pos = {-462, 150}, .phase = tooling::Phase::Down}, {});
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    // The document has one spread, and the layout has one slot for it.
    EXPECT_EQ(slots, 1u);
    ASSERT_EQ(s.ui_requests.size(), 1u);
    const auto& asked = std::get<tooling::DialogRequest>(s.ui_requests[0]);
    EXPECT_EQ(asked.kind, "itemInfo");
    EXPECT_EQ(asked.params, json(R"({"id": 7})"));
    EXPECT_EQ(s.tool->id(), "pen");
}

TEST(ToolCreate, SelectAndListThroughTheSession) {
    velmora_tools::install();
    velmora_engine::Session s = velmora_engine::new_session();
    struct Case {
        const char* params;
        const char* answer;  // or the error
        bool ok;
    };
    // Unlike create, the command refuses an unknown id or one with a wrong capital. Only a missing
    // parameter means the selection tool.
    const Case cases[] = {
        {R"({"tool": "pen"})", R"({"tool": "pen"})", true},
        {R"({"tool": "placeGun"})", R"({"tool": "placeGun"})", true},
        {R"({})", R"({"tool": "selection"})", true},
        {R"({"tool": "nope"})", "invalid parameters for `tool.select`: unknown tool `nope`", false},
        {R"({"tool": "Pen"})", "invalid parameters for `tool.select`: unknown tool `Pen`", false},
        {R"({"tool": 3})", "invalid parameters for `tool.select`: `tool` must be a tool id", false},
    };
    for (const Case& c : cases) {
        // Starts from a tool that none of the cases asks for, so a refused command can be seen to
        // leave it in place.
        s.set_tool("zoom");
        auto answer = s.execute("tool.select", json(c.params));
        if (c.ok) {
            ASSERT_TRUE(answer.has_value()) << c.params;
            EXPECT_EQ(*answer, json(c.answer)) << c.params;
            EXPECT_EQ(s.tool->id(), answer->find("tool")->as_string()) << c.params;
        } else {
            ASSERT_FALSE(answer.has_value()) << c.params;
            EXPECT_EQ(answer.error().text(), c.answer) << c.params;
            EXPECT_EQ(s.tool->id(), "zoom") << c.params;
        }
    }
    auto groups = s.execute("tool.list", Value());
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->as_array().size(), 22u);
    // Groups and their tools are checked by position, so adding or moving a group breaks these
    // lines. A tool without a shortcut has null there.
    EXPECT_EQ(groups->as_array()[9].as_array()[1],
              json(R"({"id": "smooth", "label": "Smooth Tool", "shortcut": null, "icon": "tool-smooth"})"));
    EXPECT_TRUE(groups->as_array()[5].as_array().empty());
}

TEST(ToolContextQueries, HitsBoundsAndTransforms) {
    // A facing spread; a parent spread with a locked item over another, and
    // a group with a moved member.
    Document doc = document_of({spread_of({page_at(0, PageSide::Left), page_at(612, PageSide::Right)})});
    add_item(doc, 0, rect_item(7, {100, 100, 200, 200}));
    Item member = rect_item(9, {0, 0, 10, 10});
    // The member's box becomes (50, 60, 60, 70) inside the group, and the group's own shift of 300
    // takes it to x 350 to 360 on the spread.
    ASSERT_TRUE(member.set_xf(Affine::translate({50, 60})));
    Item group = Item::make(8, 1, velmora_doc::item::Shape::Group, {}).value();
    ASSERT_TRUE(group.set_group({base::Shared<Item>(std::move(member))}));
    ASSERT_TRUE(group.set_xf(Affine::translate({300, 0})));
    add_item(doc, 0, std::move(group));

    Spread parent = spread_of({page_at(0, PageSide::Left), page_at(612, PageSide::Right)});
    parent.id = 40;
    parent.parent = velmora_doc::page::ParentInfo{"A", "Parent", std::nullopt};
    parent.items.emplace_back(rect_item(41, {700, 100, 800, 200}));
    Item locked = rect_item(42, {700, 100, 800, 200});
    locked.locked = true;
    // Added after item 41 with the same box, so it lies on top and a hit has to pass over it to
    // reach 41.
    parent.items.emplace_back(std::move(locked));
    parent.items.emplace_back(rect_item(43, {50, 50, 60, 60}));
    doc.parents = velmora_doc::SpreadList(std::vector{base::Shared<Spread>(std::move(parent))});
    doc.spreads.update(0, [](base::Shared<Spread>& s) {
        // Both pages refer to the parent spread by the id 40 given above, so its items show on
        // each of them.
        for (Page& p : s.make_mut().pages) p.parent = 40;
    });

    auto cx = context_of(doc, 2.0);
    // Spread coordinates lie 612 to the right of canvas ones.
    EXPECT_EQ(cx.hit({-612 + 150, 150}), (std::pair{SpreadRef::doc(0), velmora_doc::ids::ItemId{7}}));
    // 3 units off the edge: within 4 pixels at zoom 1, not at zoom 2 (half a unit for the stroke).
    EXPECT_EQ(cx.hit({-612 + 201.5, 150}), (std::pair{SpreadRef::doc(0), velmora_doc::ids::ItemId{7}}));
    EXPECT_FALSE(cx.hit({-612 + 203, 150}));
    EXPECT_TRUE(context_of(doc, 1.0).hit({-612 + 203, 150}));
    EXPECT_FALSE(cx.hit({-612 + 400, 400}));

    // The parent item shown on the right page (page 1), under the locked one.
    EXPECT_EQ(cx.hit_parent_on_page({150, 150}), (std::pair{std::size_t{1}, velmora_doc::ids::ItemId{41}}));
    // Canvas -462 is x 150 on the left page. Item 7 is there, but it belongs to the page itself,
    // and the parent's item 43 is elsewhere.
    EXPECT_FALSE(cx.hit_parent_on_page({-612 + 150, 150}));
    // An item listed as overridden no longer shows on that page. A new context is made because the
    // first one was built from the document before this change.
    doc.spreads.update(0, [](base::Shared<Spread>& s) { s.make_mut().pages[1].overridden = {41}; });
    EXPECT_FALSE(context_of(doc, 2.0).hit_parent_on_page({150, 150}));

    // In the parent view the hit passes over the locked item.
    velmora_engine::tooling::ToolContext base = cx;
    // The flag is set on the engine's plain context, and the tools' context is then built from it.
    base.parents = true;
    const auto parents = velmora_tools::ToolContext::of(base);
    EXPECT_EQ(parents.hit({150, 150}), (std::pair{SpreadRef::parent(0), velmora_doc::ids::ItemId{41}}));

    // A member's parent coordinates: the group's transform, then the slot's.
    EXPECT_EQ(cx.item_canvas_xf(9), Affine::translate({-312, 0}));
    EXPECT_EQ(cx.item_canvas_xf(8), Affine::translate({-612, 0}));
    EXPECT_FALSE(cx.item_canvas_xf(99));
    cx.selection.items = {7, 9, 99};
    // Item 7 covers -512 to -412 across and 100 to 200 down, the member -262 to -252 and 60 to 70.
    // The box holds both, and the unknown id 99 is skipped.
    EXPECT_EQ(cx.selection_bounds(), (Rect{-512, 60, -252, 200}));
    EXPECT_EQ(cx.selection_visible_bounds(), (Rect{-512, 60, -252, 200}));
    cx.selection.items = {99};
    // With no known item left there is no box at all, rather than an empty one.
    EXPECT_FALSE(cx.selection_bounds());
    EXPECT_FALSE(cx.selection_visible_bounds());
}

TEST(ToolContext, TheBoxOfALongSelectionFollowsEachSnapshot) {
    Document doc = document_of({spread_of({page_at(0, PageSide::Single)})});
    std::vector<velmora_doc::ids::ItemId> ids;
    for (velmora_doc::ids::ItemId id = 1; id <= 40; ++id) {
        add_item(doc, 0, rect_item(id, {10.0 * static_cast<double>(id), 10, 10.0 * static_cast<double>(id) + 5, 20}));
        ids.push_back(id);
    }
    auto cx = context_of(doc);
    cx.selection.items = ids;
    // The first item starts at 10 - 306 = -296 and the last ends at 405 - 306 = 99. Asking once
    // before the edit matters: a box kept from this call would show up as a wrong answer after it.
    EXPECT_EQ(cx.selection_bounds(), (Rect{-296, 10, 99, 20}));
    // An edit in place through the context's own handle: the box is worked out again.
    velmora_doc::item::Item& last = *cx.doc.make_mut().item_mut(40);
    ASSERT_TRUE(last.set_xf(velmora_geom::Affine::translate({0, 100})));
    EXPECT_EQ(cx.selection_bounds(), (Rect{-296, 10, 99, 120}));
    // Another snapshot of the first document keeps its own box.
    auto next = context_of(doc);
    next.selection.items = ids;
    EXPECT_EQ(next.selection_bounds(), (Rect{-296, 10, 99, 20}));
    // Fewer ids give their own box.
    next.selection.items.pop_back();
    // Without item 40 the last one is 39, which ends at 395 - 306 = 89.
    EXPECT_EQ(next.selection_bounds(), (Rect{-296, 10, 89, 20}));
}

}  // namespace
}  // namespace tools_test
