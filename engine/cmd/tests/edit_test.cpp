// The edit menu's services that the case tables can't reach by command
// alone: plain text, the clipboard document's reductions, undo identity and
// interactions, and pasted material's ids and assets across documents.
#include <cmath>
#include <set>

#include "base/json/record.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/object/anchored.hpp"
#include "engine/cmd/object/edit.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/cmd/text/text.hpp"
#include "geom/shapes.hpp"

namespace engine_cmd_test {
namespace {

namespace edit = velmora_engine::cmd::edit;
using velmora_doc::item::Graphic;
using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_engine::Document;
using velmora_engine::ItemId;
using velmora_geom::Affine;

// The parsed fixture becomes the session's active document, which the tests then reach through
// active_doc().
Session edit_test_session(std::string_view fixture) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document(fixture)));
    return s;
}

// Builds a free-standing rectangle item that the caller still has to insert. The check is EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value; if making the
// item fails, the test is marked failed and goes on with a default Item.
Item edit_test_rect(ItemId id, velmora_geom::Rect r) {
    auto made = Item::make(id, 1, Shape::Rectangle, velmora_geom::shapes::rectangle(r));
    EXPECT_TRUE(made.has_value());
    return made ? *made : Item();
}

// Replaces the active document's selection directly from JSON, without running a command. If the
// JSON does not read as a Selection, ASSERT returns from this helper alone: the calling test
// carries on with its previous selection, already marked as failed.
void edit_test_select(Session& s, std::string_view selection) {
    auto sel = base::json::read<velmora_engine::Selection>(json(selection));
    ASSERT_TRUE(sel.has_value()) << selection;
    s.active_doc()->selection = *sel;
}

// Every item id in the document, at any depth and inside anchored objects, each once.
void edit_test_expect_unique_ids(const Document& doc) {
    // A multiset keeps repeated ids, so a duplicate shows up as a count above one; a plain set
    // would swallow it.
    std::multiset<ItemId> ids;
    auto visit = [&](const Item& item) { item.walk([&](const Item& inner) { ids.insert(inner.id); }); };
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        for (const auto& item : doc.spreads[i]->items) visit(*item);
    }
    // Anchored objects are held by their story, not by a spread's item list, so they need this
    // second pass.
    for (const std::uint64_t sid : doc.stories.keys()) {
        const auto& story = **doc.stories.find(sid);
        for (std::size_t k = 0; k < story.objects.size(); ++k) visit(story.objects[k]->item);
    }
    // The loop meets a duplicated id once per occurrence, so an id used twice is reported twice.
    for (ItemId id : ids) EXPECT_EQ(ids.count(id), 1u) << "item " << id;
    EXPECT_TRUE(doc.check().has_value()) << (doc.check() ? "" : doc.check().error().text());
}

TEST(EditClipboard, PlainDropsMarkersAndTurnsForcedBreaksIntoLineFeeds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"A\u2028B", "A\nB"},
        {"a\ue00ab\ue1ffc", "abc"},
        {"x\ue200y", "x\ue200y"},
        {"one\ntwo", "one\ntwo"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(edit::plain(in), out) << in;
}

// has_clip depends on the selection as well as on what was copied: the same copied text is refused
// while a frame is selected and accepted once a caret is set.
TEST(EditClipboard, TextOnTheClipboardNeedsAnInsertionPointToPaste) {
    Session s = edit_test_session("text.json");
    edit_test_select(s, R"({"text": {"story": 21, "anchor": 0, "focus": 5}})");
    ASSERT_TRUE(s.execute("edit.copy", Value()));
    edit_test_select(s, R"({"items": [20]})");
    // Text has been copied by now, yet the answer is the empty-clipboard error, because a selected
    // item offers no place to insert text.
    EXPECT_EQ(edit::has_clip(s).error(), "clipboard is empty");
    edit_test_select(s, R"({"text": {"story": 25, "anchor": 3, "focus": 3}})");
    EXPECT_TRUE(edit::has_clip(s).has_value());
    // Objects copied after the text empty the text clipboard.
    edit_test_select(s, R"({"items": [23]})");
    ASSERT_TRUE(s.execute("edit.copy", Value()));
    EXPECT_FALSE(s.clipboard_text.has_value());
    // Item 23 is still selected and there is no caret, so this success comes from the copied
    // object; with copied text the same kind of selection was refused above.
    EXPECT_TRUE(edit::has_clip(s).has_value());
}

// Copying one threaded frame must not leave the clipboard's story listing frames that were not
// copied. The frame list is cut down to the copied frame, while the text stays complete, including
// what flows through the other frames.
TEST(EditClipboard, OneFrameOfAThreadKeepsTheWholeStoryWithThatFrameOnly) {
    Session s = edit_test_session("objects.json");
    const auto linked = s.execute("text.thread", json(R"({"from": 22, "rect": [36, 600, 200, 700]})"));
    ASSERT_TRUE(linked) << error_text(linked);
    // Makes sure the thread is longer than the one frame about to be copied; otherwise the reduced
    // frame list below would prove nothing.
    ASSERT_EQ(s.active_doc()->doc->story(21)->frames.size(), 3u);
    edit_test_select(s, R"({"items": [22]})");
    auto clip = edit::clip_doc(s);
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->spreads[0]->items.size(), 1u);
    EXPECT_EQ(clip->spreads[0]->items[0]->id, 22u);
    const auto* story = clip->story(21);
    ASSERT_TRUE(story);
    EXPECT_EQ(story->frames, std::vector<ItemId>{22});
    EXPECT_EQ(story->text.str(), s.active_doc()->doc->story(21)->text.str());
    // Story 25 belongs to none of the copied items, so the clipboard document leaves it out.
    EXPECT_FALSE(clip->story(25));
}

// The numbers are chosen so that the scales cancel. The graphic is 100 by 50, doubled inside the
// frame to 200 by 100, and the frame is halved on the page, so it appears at 2 * 0.5 = 1, its
// natural size. The copy is therefore a 100 by 50 rectangle at (50, 60), reaching (150, 110), with
// no scale left on the item or the graphic.
TEST(EditClipboard, ASelectedGraphicCopiesAsANaturalSizeRectangleAtScaleOne) {
    Session s = session_with_document();
    // The session holds its document as a shared snapshot, so the test edits a copy and then swaps
    // in a new snapshot. Assigning it directly adds no undo step.
    Document doc = *s.active_doc()->doc;
    Item frame = edit_test_rect(900, {0, 0, 200, 100});
    frame.xf = Affine::translate({50, 60}) * Affine::scale(0.5);
    frame.content = Graphic{.asset = 7, .size = {100, 50}, .xf = Affine::scale(2)};
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), frame, {}));
    s.active_doc()->doc = base::Shared<Document>(std::move(doc));
    // The content flag selects the graphic inside frame 900 instead of the frame itself.
    edit_test_select(s, R"({"items": [900], "content": true})");
    auto clip = edit::clip_doc(s);
    ASSERT_TRUE(clip);
    const Item& copy = *clip->spreads[0]->items[0];
    // The clipboard keeps the source id; fresh ids are handed out on pasting.
    EXPECT_EQ(copy.id, 900u);
    EXPECT_EQ(copy.xf, Affine::translate({50, 60}));
    EXPECT_EQ(copy.bounds(), (velmora_geom::Rect{50, 60, 150, 110}));
    const auto& graphic = std::get<Graphic>(copy.content);
    EXPECT_EQ(graphic.xf, Affine::identity());
    EXPECT_EQ(graphic.asset, 7u);
}

// A top-level item goes onto the clipboard as the document's own shared
// record; a group member, placed into spread coordinates, as a copy. Editing
// the document afterwards leaves the clipboard as it was.
TEST(EditClipboard, TopLevelItemsAreSharedAndGroupMembersPlaced) {
    Session s = session_with_document();
    Document doc = *s.active_doc()->doc;
    Item top = edit_test_rect(900, {0, 0, 20, 10});
    top.xf = Affine::translate({5, 6});
    Item group = *Item::make(910, 1, Shape::Group, {});
    Item member = edit_test_rect(911, {0, 0, 10, 10});
    member.xf = Affine::translate({1, 2});
    ASSERT_TRUE(group.set_group({base::Shared<Item>(member)}));
    group.xf = Affine::translate({100, 0});
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), top, {}));
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), group, {}));
    s.active_doc()->doc = base::Shared<Document>(std::move(doc));
    edit_test_select(s, R"({"items": [900, 911]})");
    auto clip = edit::clip_doc(s);
    ASSERT_TRUE(clip);
    const auto& items = clip->spreads[0]->items;
    ASSERT_EQ(items.size(), 2u);
    // Addresses are compared, not values: the clipboard must hold the document's own record, and
    // an equal copy would fail here.
    EXPECT_EQ(&*items[0], s.active_doc()->doc->item(900));
    EXPECT_NE(&*items[1], s.active_doc()->doc->item(911));
    // The member's offset (1, 2) is combined with its group's (100, 0), giving (101, 2). Without
    // that step the member would land near the origin once taken out of its group.
    EXPECT_EQ(items[1]->xf, Affine::translate({101, 2}));

    // The move must give the document a new record for item 900 instead of changing the shared
    // one. The document then reads 5 + 3 = 8 while the clipboard still reads 5.
    ASSERT_TRUE(s.execute("transform.move", json(R"({"dx": 3, "dy": 0, "ids": [900]})")));
    EXPECT_EQ(s.active_doc()->doc->item(900)->xf, Affine::translate({8, 6}));
    EXPECT_EQ(items[0]->xf, Affine::translate({5, 6}));
}

TEST(EditUndo, UndoThenRedoMakesTheVerySameSnapshotCurrent) {
    Session s = edit_test_session("objects.json");
    ASSERT_TRUE(s.execute("edit.clear", json(R"({"ids": [23]})")));
    // Holding this handle keeps the snapshot alive across the undo, so the pointer comparison at
    // the end is against the same object and not against reused memory.
    const base::Shared<Document> after = s.active_doc()->doc;
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    EXPECT_TRUE(s.active_doc()->doc->item(23));
    const auto redone = s.execute("edit.redo", Value());
    ASSERT_TRUE(redone);
    // The result carries the label of the redone step, here the one that edit.clear recorded.
    EXPECT_EQ(*redone, json(R"({"redone": "Clear"})"));
    // Redo has to bring back the stored snapshot; running the command again would give an equal
    // document at another address and fail.
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(after));
}

// One undo does two things here: it drops the running preview and steps back over the earlier
// clear. The preview itself must not enter the history.
TEST(EditUndo, UndoDuringAnInteractionCancelsItAndKeepsTheUndoneStep) {
    Session s = edit_test_session("objects.json");
    ASSERT_TRUE(s.execute("edit.clear", json(R"({"ids": [23]})")));
    edit_test_select(s, R"({"items": [20]})");
    ASSERT_TRUE(s.begin_interaction("Move"));
    ASSERT_TRUE(s.preview("transform.move", json(R"({"dx": 5, "dy": 5})")));
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    EXPECT_FALSE(s.active_doc()->interaction.has_value());
    EXPECT_TRUE(s.active_doc()->doc->item(23));
    // The single redo entry is the clear. A second one would mean that the cancelled move had been
    // recorded as a step.
    EXPECT_EQ(s.active_doc()->history->redo.size(), 1u);
    ASSERT_TRUE(s.execute("edit.redo", Value()));
    EXPECT_FALSE(s.active_doc()->doc->item(23));
    // The position is free of the previewed move, which would have added 5 to each coordinate and
    // left the item at (41, 41).
    EXPECT_EQ(s.active_doc()->doc->item(20)->xf, Affine::translate({36, 36}));
}

// With change tracking on, a cut in body text could leave the text in place, marked as deleted.
// Within a table cell the text has to go at once, so the cell's story ends up empty while the cut
// still returns what it took.
TEST(EditCut, InATableCellTrackedTextIsRemovedNotMarked) {
    Session s = edit_test_session("nested.json");
    Document doc = *s.active_doc()->doc;
    // make_mut gives the copied document settings it can write to, so the switch is not thrown in
    // the snapshot that is still current.
    doc.settings.make_mut().track_changes = true;
    s.active_doc()->doc = base::Shared<Document>(std::move(doc));
    edit_test_select(s, R"({"text": {"story": 21, "anchor": 0, "focus": 2, "cell": {"table": 1, "row": 0, "col": 0}}})");
    const auto cut = s.execute("edit.cut", Value());
    ASSERT_TRUE(cut) << error_text(cut);
    EXPECT_EQ(*cut, json(R"({"text": "A1"})"));
    // A cell has a story of its own, found from the outer story's id and the address {table, row,
    // column}; reading story 21 directly would give the surrounding text.
    const auto* cell = cmd::text::text_story(*s.active_doc()->doc, 21, velmora_doc::selection::CellAddr{1, 0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text.str(), "");
}

// The copy covers the whole story, including the characters that stand for its table and footnote.
// Those characters must not reach the cell, since the pasted text would then refer to material
// that did not come with it; the final check() covers the document as a whole.
TEST(EditPaste, IntoATableCellTheCopiedTableAndFootnoteAreDropped) {
    Session s = edit_test_session("nested.json");
    const std::string whole = s.active_doc()->doc->story(21)->text.str();
    // Both markers must be present in the source, or their absence after the paste would show
    // nothing.
    ASSERT_NE(whole.find("\ue009"), std::string::npos);
    ASSERT_NE(whole.find("\ue00a"), std::string::npos);
    // Text offsets count bytes, so the size of the UTF-8 string is the end of the story. Doubled
    // braces are how fmt writes literal ones; the single {} takes the size.
    edit_test_select(s, fmt::format(R"({{"text": {{"story": 21, "anchor": 0, "focus": {}}}}})", whole.size()));
    ASSERT_TRUE(s.execute("edit.copy", Value()));
    edit_test_select(s, R"({"text": {"story": 21, "anchor": 0, "focus": 0, "cell": {"table": 1, "row": 1, "col": 1}}})");
    const auto pasted = s.execute("edit.paste", Value());
    ASSERT_TRUE(pasted) << error_text(pasted);
    // This tells that the paste took the route that keeps formatting, where the markers have to be
    // filtered out, and not the plain text one.
    EXPECT_EQ(pasted->find("formatted")->as_bool(), true);
    const auto* cell = cmd::text::text_story(*s.active_doc()->doc, 21, velmora_doc::selection::CellAddr{1, 1, 1});
    ASSERT_TRUE(cell);
    const std::string text = cell->text.str();
    EXPECT_EQ(text.find("\ue009"), std::string::npos);
    EXPECT_EQ(text.find("\ue00a"), std::string::npos);
    EXPECT_GT(text.size(), 2u);
    EXPECT_TRUE(s.active_doc()->doc->check().has_value());
}

// Passing text as a parameter makes a new frame without any copy beforehand. Each coordinate is
// limited separately: x = 200000 is pulled back to 100000, while y = -5 is within range and stays.
TEST(EditPaste, ANewTextFrameIsCentredOnTheClampedPoint) {
    Session s = edit_test_session("objects.json");
    const auto made = s.execute("edit.paste", json(R"({"text": "Hello", "at": [200000, -5]})"));
    ASSERT_TRUE(made) << error_text(made);
    const Item* frame = s.active_doc()->doc->item(made->find("id")->as_u64());
    ASSERT_TRUE(frame);
    const auto b = frame->bounds();
    EXPECT_DOUBLE_EQ((b.x0 + b.x1) / 2, 100000.0);
    EXPECT_NEAR((b.y0 + b.y1) / 2, -5.0, 1e-9);
    // The frame must have a usable height even for one short word.
    EXPECT_GE(b.y1 - b.y0, 12.0);
    // Without a point it sits in the first column of the page's margins.
    const auto centred = s.execute("edit.paste", json(R"({"text": "Hi", "at": [1]})"));
    ASSERT_TRUE(centred);
    const auto c = s.active_doc()->doc->item(centred->find("id")->as_u64())->bounds();
    EXPECT_DOUBLE_EQ(c.x0, 36.0);
    EXPECT_DOUBLE_EQ(c.x1, 300.0);
}

// Pasting into a frame turns its content into a group that holds the pasted items, moved so that
// their centre meets the frame's wherever they were copied from.
TEST(EditPaste, PasteIntoCentresFarItemsOnTheFrame) {
    Session s = edit_test_session("objects.json");
    edit_test_select(s, R"({"items": [34]})");
    ASSERT_TRUE(s.execute("edit.copy", Value()));
    const auto done = s.execute("edit.pasteInto", json(R"({"id": 23})"));
    ASSERT_TRUE(done) << error_text(done);
    const Document& doc = *s.active_doc()->doc;
    const Item* frame = doc.item(23);
    const auto* group = frame->group();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->items.size(), 1u);
    EXPECT_NE(group->items[0]->id, 34u);
    const auto f = frame->bounds();
    const auto inner = group->items[0]->bounds();
    // The group's items are measured in the frame's own coordinates, whereas f is in those outside
    // it, so the corners go through the frame's transform first. An affine map takes midpoints to
    // midpoints, so averaging two opposite corners gives the true centre even under rotation.
    const auto lo = frame->xf.apply({inner.x0, inner.y0});
    const auto hi = frame->xf.apply({inner.x1, inner.y1});
    EXPECT_NEAR((lo.x + hi.x) / 2, (f.x0 + f.x1) / 2, 1e-9);
    EXPECT_NEAR((lo.y + hi.y) / 2, (f.y0 + f.y1) / 2, 1e-9);
    edit_test_expect_unique_ids(doc);
}

// A document holding a graphic asset, a text frame whose story holds an
// inline graphic, and a graphic frame on the page.
Session edit_test_inline_graphic_session() {
    // The tests that use this session find the text frame as the first item of spread 0 and the
    // page picture as the last, so the order of the insertions below matters.
    Session s = session_with_document();
    Document doc = *s.active_doc()->doc;
    velmora_doc::Asset asset;
    asset.id = 500;
    asset.mime = "image/png";
    asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>{9, 8, 7, 6});
    doc.assets.insert_or_assign(500, base::Shared<velmora_doc::Asset>(asset));
    // Asset 500 was given its id by hand, so the counter is moved past it before take_id() is
    // called; max keeps a counter that is already higher.
    doc.next_id = std::max<std::uint64_t>(doc.next_id, 600);
    velmora_doc::story::ParaFormat format;
    format.style = doc.styles->default_paragraph;
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 300, 200}, doc.layers->front().id,
                                   "ab", format);
    EXPECT_TRUE(made);
    Item picture = edit_test_rect(doc.take_id(), {0, 0, 20, 10});
    picture.layer = doc.layers->front().id;
    picture.content = Graphic{.asset = 500, .size = {20, 10}};
    std::vector<Item> items{picture};
    // Position 1 lies between "a" and "b". The object is represented in the text by one three-byte
    // character, so the story grows from 2 to 5 bytes.
    EXPECT_TRUE(cmd::anchored::anchor_items(doc, made->second, 1, items, velmora_doc::anchored::Inline{}));
    Item page_picture = picture;
    // The page picture starts as a copy of the inline one and needs an id of its own, since both
    // end up in the same document.
    page_picture.id = doc.take_id();
    page_picture.xf = Affine::translate({100, 400});
    EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), page_picture, {}));
    EXPECT_TRUE(doc.check().has_value());
    s.active_doc()->doc = base::Shared<Document>(std::move(doc));
    return s;
}

// The asset is named by a graphic inside the frame's story, not by the selected frame, so copying
// has to follow the story's objects to find it. Writing the target to bytes and reading it back
// shows that the pasted graphic and its asset also survive in a saved file.
TEST(EditPaste, AFrameWithAnInlineGraphicKeepsItsAssetInAnotherDocument) {
    Session s = edit_test_inline_graphic_session();
    const ItemId frame = s.active_doc()->doc->spreads[0]->items.front()->id;
    edit_test_select(s, fmt::format(R"({{"items": [{}]}})", frame));
    ASSERT_TRUE(s.execute("edit.copy", Value()));
    ASSERT_EQ(s.clipboard->get().assets.size(), 1u);

    s.add_document(DocState(one_page_document()));
    ASSERT_TRUE(s.execute("edit.paste", Value()));
    const auto bytes = cmd::file::to_bytes(*s.active_doc()->doc);
    auto read = cmd::file::from_bytes(bytes);
    ASSERT_TRUE(read) << read.error().text();
    edit_test_expect_unique_ids(*read);
    // Pasting leaves the new items selected, which is how their ids are learned.
    const ItemId pasted = s.active_doc()->selection.items.at(0);
    const auto story_id = std::get<velmora_doc::item::TextFrame>(read->item(pasted)->content).story;
    const auto& objects = read->story(story_id)->objects;
    ASSERT_EQ(objects.size(), 1u);
    // The asset's id is read from the pasted graphic instead of being assumed to be 500, so the
    // test holds even if pasting renumbers it. What has to match is the bytes.
    const auto asset = std::get<Graphic>(objects[0]->item.content).asset;
    ASSERT_TRUE(read->assets.contains(asset));
    EXPECT_EQ(read->assets.find(asset)->get().bytes, velmora_doc::Bytes(std::vector<std::uint8_t>{9, 8, 7, 6}));
}

TEST(EditPaste, IntoAnotherDocumentBringsTheSwatchesAndStylesItNames) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(one_page_document()));
    // Runs a command and reports a failure together with its name and parameters, then lets the
    // test continue with an empty Value.
    auto ok = [&](std::string_view name, std::string_view params) {
        auto r = s.execute(name, json(params));
        EXPECT_TRUE(r) << name << " " << params << ": " << error_text(r);
        return r ? *r : Value();
    };
    // The source: a frame filled with a tint of a custom swatch, and a text
    // frame in a style based on another custom style; "Clash" differs between
    // the documents, "Unused" is named by nothing copied.
    ok("swatch.create", R"({"name": "Green", "color": [0, 160, 0]})");
    ok("swatch.create", R"({"name": "Clash", "color": [255, 0, 0]})");
    ok("swatch.create", R"({"name": "Unused", "color": [9, 9, 9]})");
    auto green40 = s.edit([](Document& doc, velmora_engine::Selection&) -> cmd::Result {
        velmora_color::swatch::Swatch tint;
        tint.name = "Green 40";
        // The tint refers to its base swatch by name. The box names just "Green 40", so "Green"
        // reaches the target only if the paste follows this reference.
        tint.value.value = velmora_color::swatch::SwatchValue::Tint{"Green", 0.4f};
        doc.swatches.make_mut().push_back(tint);
        return Value();
    });
    ASSERT_TRUE(green40);
    ok("style.paragraph.create", R"({"name": "Base", "chars": {"fill": "Clash"}})");
    ok("style.paragraph.create", R"({"name": "Big", "basedOn": "Base", "chars": {"size": 40}})");
    const ItemId box = ok("frame.create", R"({"rect": [36, 36, 136, 136], "content": "unassigned"})").find("id")->as_u64();
    ok("object.fill", fmt::format(R"({{"ids": [{}], "swatch": "Green 40"}})", box));
    const ItemId text = ok("frame.create", R"({"rect": [36, 200, 336, 300], "content": "text", "text": "Large"})")
                            .find("id")->as_u64();
    auto styled = s.edit([&](Document& doc, velmora_engine::Selection&) -> cmd::Result {
        const auto story = std::get<velmora_doc::item::TextFrame>(doc.item(text)->content).story;
        // The range 0 to 0 is empty but still touches the first paragraph, which is the whole of
        // this one-line story.
        doc.story_mut(story)->format_paras(0, 0, [](auto& f) { f.style = "Big"; });
        return Value();
    });
    ASSERT_TRUE(styled);
    // A full copy is taken because the active document is about to change and the definitions are
    // compared across the two.
    const Document source = *s.active_doc()->doc;
    edit_test_select(s, fmt::format(R"({{"items": [{}, {}]}})", box, text));
    ASSERT_TRUE(s.execute("edit.copy", Value()));

    s.add_document(DocState(one_page_document()));
    ok("swatch.create", R"({"name": "Clash", "color": [0, 0, 255]})");
    const Value pasted = ok("edit.paste", "{}");
    const Document& target = *s.active_doc()->doc;
    for (const char* name : {"Green", "Green 40"}) {
        ASSERT_NE(target.swatch(name), nullptr) << name;
        EXPECT_EQ(*target.swatch(name), *source.swatch(name)) << name;
    }
    EXPECT_EQ(target.swatch("Unused"), nullptr);
    EXPECT_NE(*target.swatch("Clash"), *source.swatch("Clash"));  // the target's own is kept
    for (const char* name : {"Big", "Base"}) {
        ASSERT_NE(target.styles->para(name), nullptr) << name;
        // "Base" is brought over unchanged, still naming "Clash" as its fill, although that name
        // now means the target's blue swatch.
        EXPECT_EQ(*target.styles->para(name), *source.styles->para(name)) << name;
    }
    EXPECT_EQ(target.styles->resolve_para_style("Big").second.size, 40.0);
    // The list names definitions that the copied items need but that the target already had in a
    // different form. "Clash" is reached by a chain: the text frame uses "Big", which is based on
    // "Base", whose fill is "Clash".
    const Value* kept = pasted.find("kept");
    ASSERT_NE(kept, nullptr) << base::json::to_compact(pasted).value_or("");
    EXPECT_EQ(*kept, json(R"([{"kind": "swatch", "name": "Clash"}])"));
    // Pasting again changes no definition and says the same.
    EXPECT_EQ(*ok("edit.paste", "{}").find("kept"), *kept);
}

TEST(EditPaste, CopiedTextWithAnAnchoredObjectAndAnchoredGraphicsGetFreshIds) {
    Session s = edit_test_inline_graphic_session();
    // This reference is to the snapshot before any paste. A paste makes another snapshot current,
    // so the later checks go through active_doc() again.
    const Document& doc = *s.active_doc()->doc;
    const ItemId frame = doc.spreads[0]->items.front()->id;
    const auto story = std::get<velmora_doc::item::TextFrame>(doc.item(frame)->content).story;
    // Bytes 0 to 5 are "a", the three-byte object character and "b", so the copied range takes the
    // inline graphic with it.
    edit_test_select(s, fmt::format(R"({{"text": {{"story": {}, "anchor": 0, "focus": 5}}}})", story));
    ASSERT_TRUE(s.execute("edit.copy", Value()));
    edit_test_select(s, fmt::format(R"({{"text": {{"story": {}, "anchor": 5, "focus": 5}}}})", story));
    const auto rich = s.execute("edit.paste", Value());
    ASSERT_TRUE(rich) << error_text(rich);
    EXPECT_EQ(s.active_doc()->doc->story(story)->objects.size(), 2u);
    edit_test_expect_unique_ids(*s.active_doc()->doc);

    // A graphic frame copied and pasted at a caret rides in the text with a fresh id.
    const ItemId page_picture = s.active_doc()->doc->spreads[0]->items.back()->id;
    edit_test_select(s, fmt::format(R"({{"items": [{}]}})", page_picture));
    ASSERT_TRUE(s.execute("edit.copy", Value()));
    edit_test_select(s, fmt::format(R"({{"text": {{"story": {}, "anchor": 0, "focus": 1}}}})", story));
    // The copied object takes precedence over the text parameter, which would otherwise supply the
    // material to paste.
    const auto anchored = s.execute("edit.paste", json(R"({"text": "ignored"})"));
    ASSERT_TRUE(anchored) << error_text(anchored);
    // The selected "a" is replaced by the three-byte object character at offset 0, so the caret
    // ends at 3. The two objects further along are untouched, which makes three in all.
    EXPECT_EQ(*anchored, json(R"({"pos": 3, "anchored": 1})"));
    EXPECT_EQ(s.active_doc()->doc->story(story)->objects.size(), 3u);
    edit_test_expect_unique_ids(*s.active_doc()->doc);
    EXPECT_EQ(s.active_doc()->history->undo.back().label, "Paste");
}

}  // namespace
}  // namespace engine_cmd_test
