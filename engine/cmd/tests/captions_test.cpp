// Captions: the template's values about a placed picture, the caption frame's
// place and selection, and live captions that follow their source.
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/item/item.hpp"
#include "engine/cmd/modules.hpp"
#include "geom/shapes.hpp"
#include "helpers.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::item::Graphic;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// A document whose first page holds a 720 × 480 pt frame showing beach.jpg
// (3000 × 2000 pixels at natural size 720 × 480), scaled 50 % and moved to (100, 100).
struct PictureDoc {
    // The session owns the document; the two ids below name items in it and stay usable while
    // edits replace the document's snapshot.
    Session session = velmora_engine::new_session();
    std::uint64_t picture = 0;
    std::uint64_t plain = 0;
};

PictureDoc picture_document() {
    PictureDoc out;
    velmora_engine::Document doc = one_page_document();
    // The asset carries facts about the picture but no image data, which is enough for the caption
    // values.
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = "beach.jpg";
    asset.mime = "image/jpeg";
    asset.link = "/photos/beach.jpg";
    asset.pixels = std::pair<std::uint32_t, std::uint32_t>{3000, 2000};
    doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
    const auto layer = doc.layers->front().id;
    auto picture = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                              velmora_geom::shapes::rectangle(Rect{0, 0, 720, 480}));
    EXPECT_TRUE(picture.has_value());
    // The scale halves the frame to 360 × 240 pt, and the shift puts its corner at (100, 100).
    picture->xf = Affine::from_coeffs(0.5, 0, 0, 0.5, 100, 100);
    picture->label = "Dunes";
    picture->content = Graphic{.asset = asset.id, .size = {720, 480}};
    // The id is read before the item is moved into the document.
    out.picture = picture->id;
    EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*picture), std::nullopt));
    // A second item with a label but no graphic, for the cases where a caption finds no picture
    // facts.
    auto plain = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                            velmora_geom::shapes::rectangle(Rect{0, 0, 100, 50}));
    plain->xf = Affine::translate({400, 500});
    plain->label = "Box";
    out.plain = plain->id;
    EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*plain), std::nullopt));
    out.session.add_document(DocState(std::move(doc)));
    return out;
}

// Refers to the session's current snapshot. An edit can put another in its place, so fetch it
// again after a command instead of keeping the reference.
const velmora_engine::Document& caption_doc_of(const Session& s) { return *s.active_doc()->doc; }

// Follows the frame to its story and returns the text. The bracketed replies make a failed
// comparison say what was missing.
std::string frame_text(const Session& s, std::uint64_t frame) {
    const Item* item = caption_doc_of(s).item(frame);
    if (item == nullptr) return "(no frame)";
    const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item->content);
    if (text == nullptr) return "(no text frame)";
    return caption_doc_of(s).story(text->story)->text.str();
}

// The path is stored in the item's own coordinates; its bounds are carried through the transform
// to give a box on the spread. The frame must exist and its path must have bounds.
Rect frame_box(const Session& s, std::uint64_t frame) {
    const Item* item = caption_doc_of(s).item(frame);
    return item->xf.transform_rect_bbox(*item->path.bounds());
}

// Expects a successful command that made exactly one item. A failure is recorded and gives 0, as
// fatal assertions cannot be used in a function that returns a value.
std::uint64_t only_id(const cmd::Result& r) {
    EXPECT_TRUE(r.has_value()) << error_text(r);
    if (!r) return 0;
    const auto& ids = r->find("ids")->as_array();
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? 0 : ids[0].as_u64();
}

TEST(Captions, FillsThePictureFactsAndTheResolution) {
    PictureDoc d = picture_document();
    const std::string ids = fmt::format("[{}]", d.picture);
    // The frame is 360 pt wide, or 5 inches, so 3000 pixels give 600 ppi. Names are
    // case-sensitive, and unknown or empty ones leave nothing behind. A brace that is never closed
    // stays as text. In the last case the name runs from the first opening brace to the first
    // closing one, is unknown as `{label`, and leaves the second closing brace.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{name} ({dimensions}, {ppi} ppi)", "beach.jpg (3000 \u00D7 2000, 600 ppi)"},
        {"{format} at {path}", "JPEG at /photos/beach.jpg"},
        {"{label}{altText}|{nope}|{Name}", "Dunes||"},
        {"a {b and {label", "a {b and {label"},
        {"{{label}}", "}"},
    };
    for (const auto& c : cases) {
        // The text is placed in the JSON unescaped, so a case must not hold quotes or backslashes.
        // Its own braces are left alone because it is an argument and not the format.
        auto made = d.session.execute("object.caption", json(fmt::format(R"({{"ids": {}, "text": "{}"}})", ids, c.text)));
        EXPECT_EQ(frame_text(d.session, only_id(made)), c.expected) << c.text;
    }
    // Without a graphic only the item's own values are known.
    const Item* plain = caption_doc_of(d.session).item(d.plain);
    // Calls the filling step directly, with no caption made: the three picture values come out
    // empty and the label is still found.
    EXPECT_EQ(cmd::captions::fill(caption_doc_of(d.session), *plain, plain->xf, "[{name}{ppi}{dimensions}] {label}"), "[] Box");
}

TEST(Captions, PlacesFramesAndSelectsOnlyThem) {
    PictureDoc d = picture_document();
    // The picture covers (100, 100)–(460, 340) on the spread.
    const struct {
        const char* params;
        Rect box;
    } cases[] = {
        {R"({"offset": 6})", {100, 346, 460, 370}},
        {R"({"position": "above", "height": 0})", {100, 99, 460, 100}},
        {R"({"position": "left", "offset": 4})", {-48, 100, 96, 340}},
        {R"({"position": "right", "offset": -10})", {450, 100, 594, 340}},
        {R"({"position": 5})", {100, 340, 460, 364}},
    };
    for (const auto& c : cases) {
        auto params = json(c.params);
        params = cmd::with_param(params, "ids", json(fmt::format("[{}]", d.picture)));
        const std::uint64_t frame = only_id(d.session.execute("object.caption", params));
        const Rect box = frame_box(d.session, frame);
        EXPECT_NEAR(box.x0, c.box.x0, 1e-9) << c.params;
        EXPECT_NEAR(box.y0, c.box.y0, 1e-9) << c.params;
        EXPECT_NEAR(box.x1, c.box.x1, 1e-9) << c.params;
        EXPECT_NEAR(box.y1, c.box.y1, 1e-9) << c.params;
        // Each new caption replaces the previous selection, although the earlier captions are
        // still on the page.
        EXPECT_EQ(d.session.active_doc()->selection.items, std::vector<std::uint64_t>{frame});
    }
    // Two targets, one of them missing: one caption; the selection holds it alone.
    d.session.active_doc()->selection.items = {d.plain};
    // The id that names nothing is skipped; the two that exist each get a caption, returned in the
    // order they were asked for.
    auto two = d.session.execute("object.caption", json(fmt::format(R"({{"ids": [{}, 999999, {}]}})", d.picture, d.plain)));
    ASSERT_TRUE(two) << error_text(two);
    const auto& ids = two->find("ids")->as_array();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(d.session.active_doc()->selection.items, (std::vector<std::uint64_t>{ids[0].as_u64(), ids[1].as_u64()}));
    // The plain item has nothing to fill the default text with, so its caption is made but stays
    // empty.
    EXPECT_EQ(frame_text(d.session, ids[1].as_u64()), "");
    // Captions take the chosen paragraph style.
    const Item* frame = caption_doc_of(d.session).item(ids[0].as_u64());
    const auto* story = caption_doc_of(d.session).story(std::get<velmora_doc::item::TextFrame>(frame->content).story);
    // With no style named, the caption takes the document's default paragraph style.
    EXPECT_EQ(story->paras[0]->style, caption_doc_of(d.session).styles->default_paragraph);
}

TEST(Captions, RefusesBadParametersLeavingTheSelection) {
    PictureDoc d = picture_document();
    d.session.active_doc()->selection.items = {d.plain};
    // Position names are case-sensitive. In the last case offset and height add up to 2e308,
    // beyond the largest double, so the box is not finite. That error comes from the document, and
    // its wording is not compared.
    const struct {
        std::string params;
        const char* error;
    } cases[] = {
        {R"({"position": "Below"})", "invalid parameters for `object.caption`: unknown position `Below`"},
        {R"({"style": "Caption"})", "invalid parameters for `object.caption`: no paragraph style `Caption`"},
        {R"({"ids": [999998, 999999]})", "invalid parameters for `object.caption`: nothing to caption"},
        {fmt::format(R"({{"ids": [{}], "offset": 1e308, "height": 1e308}})", d.picture), "(a document error)"},
    };
    for (const auto& c : cases) {
        // Keeps hold of the snapshot from before the command, to compare identity afterwards.
        const auto before = d.session.active_doc()->doc;
        auto r = d.session.execute("object.caption", json(c.params));
        if (std::string(c.error).starts_with("invalid")) {
            EXPECT_EQ(error_text(r), c.error);
        } else {
            EXPECT_FALSE(r.has_value()) << c.params;
        }
        // The very same snapshot must still be in place, not merely an equal one: a refused
        // command leaves no trace of a partial edit.
        EXPECT_TRUE(d.session.active_doc()->doc.ptr_eq(before)) << c.params;
        EXPECT_EQ(d.session.active_doc()->selection.items, std::vector<std::uint64_t>{d.plain});
    }
}

TEST(Captions, LiveCaptionsFollowTheirSourceInTheSameUndoStep) {
    PictureDoc d = picture_document();
    // The doubled braces become single ones in the command, so the caption's template is {label}.
    const std::uint64_t caption = only_id(d.session.execute(
        "object.caption", json(fmt::format(R"({{"ids": [{}], "live": true, "text": "{{label}}"}})", d.picture))));
    EXPECT_EQ(caption_doc_of(d.session).item(caption)->live_caption->source, d.picture);
    // Taken after the caption was made, so the difference counts the label edit alone.
    const std::size_t undo_depth = d.session.active_doc()->history->undo.size();
    ASSERT_TRUE(d.session.execute("object.label", json(fmt::format(R"({{"label": "Sea", "ids": [{}]}})", d.picture))));
    EXPECT_EQ(frame_text(d.session, caption), "Sea");
    // One step more, not two: refreshing the caption is part of the edit that caused it.
    EXPECT_EQ(d.session.active_doc()->history->undo.size(), undo_depth + 1);
    ASSERT_TRUE(d.session.execute("edit.undo", json("{}")));
    // A single undo brings back both the label and the caption's text.
    EXPECT_EQ(frame_text(d.session, caption), "Dunes");

    // Grouped with its picture, the caption still follows it.
    ASSERT_TRUE(d.session.execute("object.group", json(fmt::format(R"({{"ids": [{}, {}]}})", d.picture, caption))));
    ASSERT_TRUE(d.session.execute("object.label", json(fmt::format(R"({{"label": "Bay", "ids": [{}]}})", d.picture))));
    EXPECT_EQ(frame_text(d.session, caption), "Bay");

    // A static caption stays as it was made.
    const std::uint64_t fixed = only_id(
        d.session.execute("object.caption", json(fmt::format(R"({{"ids": [{}], "text": "{{label}}"}})", d.plain))));
    ASSERT_TRUE(d.session.execute("object.label", json(fmt::format(R"({{"label": "Crate", "ids": [{}]}})", d.plain))));
    EXPECT_EQ(frame_text(d.session, fixed), "Box");
}

TEST(Captions, AfterEveryEditTheLiveCaptionsStandAsAFullRefreshLeavesThem) {
    // The session looks for live captions only among the items an edit
    // changed since the last snapshot it found without one: over random
    // edits, captions made, grouped and undone, a refresh of every caption
    // afterwards changes nothing.
    PictureDoc d = picture_document();
    // The fixed seed lets a failing step be reproduced.
    std::mt19937 rng(159);
    // Picks a number from 0 to n - 1; n must be at least 1.
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::vector<std::string> labels{"Sea", "Bay", "Dune", "Cove"};
    for (int step = 0; step < 40; ++step) {
        const std::uint64_t target = pick(2) == 0 ? d.picture : d.plain;
        // Values 3 and 4 both fall to the default branch, so labels change twice as often as any
        // other edit happens.
        switch (pick(5)) {
        case 0:
            (void)d.session.execute("object.caption", json(fmt::format(R"({{"ids": [{}], "live": {}, "text": "{{label}}"}})",
                                                                      target, pick(2) == 0 ? "true" : "false")));
            break;
        // The result is ignored because there may be nothing to undo, as on the first step.
        case 1:
            (void)d.session.execute("edit.undo", json("{}"));
            break;
        case 2:
            // A move changes nothing the captions show. It can be asserted, since both items were
            // in the document before the session got it and no undo removes them.
            ASSERT_TRUE(d.session.execute("transform.move", json(fmt::format(R"({{"dx": 3, "dy": 0, "ids": [{}]}})", target))));
            break;
        default:
            ASSERT_TRUE(d.session.execute(
                "object.label", json(fmt::format(R"({{"label": "{}", "ids": [{}]}})", labels[pick(labels.size())], target))));
            break;
        }
        // Works on a copy, so the full refresh cannot repair the session's document and hide a
        // stale caption from later steps.
        velmora_engine::Document refreshed = caption_doc_of(d.session);
        // The refresh reports whether it changed something; false means the session's own narrower
        // search had missed nothing.
        EXPECT_FALSE(d.session.hooks.refresh_live_captions(refreshed)) << "step " << step;
    }
}

TEST(Captions, TheFirstEditOfAnOpenedDocumentRefreshesALiveCaptionItWasGivenStale) {
    velmora_engine::Document doc = one_page_document();
    const auto layer = doc.layers->front().id;
    auto source = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                             velmora_geom::shapes::rectangle(Rect{0, 0, 50, 50}));
    source->label = "new";
    const auto source_id = source->id;
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*source), std::nullopt));
    // Returns the ids of the new frame and of its story; the first is used to reach the item, the
    // second to read the text.
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 60, 50, 80}, layer, "old", {});
    ASSERT_TRUE(made);
    // The link is set directly on the item, bypassing the command, so the frame still says old
    // while its source is labelled new.
    doc.item_mut(made->first)->live_caption = velmora_doc::item::LiveCaption{source_id, "{label}"};
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(doc)));
    // The move leaves the label as it was, so the refresh cannot depend on the caption's values
    // having changed in this edit.
    ASSERT_TRUE(s.execute("transform.move", json(fmt::format(R"({{"dx": 3, "dy": 0, "ids": [{}]}})", source_id))));
    EXPECT_EQ(caption_doc_of(s).story(made->second)->text.str(), "new");
}

TEST(Captions, LiveCaptionsOnParentSpreadsAreNotRefreshed) {
    velmora_engine::Document doc = one_page_document();
    // The test places items on the first parent spread, so there has to be one.
    ASSERT_FALSE(doc.parents.empty());
    const auto layer = doc.layers->front().id;
    auto source = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                             velmora_geom::shapes::rectangle(Rect{0, 0, 50, 50}));
    source->label = "new";
    const auto source_id = source->id;
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), std::move(*source), std::nullopt));
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::parent(0), {0, 60, 50, 80}, layer, "old", {});
    ASSERT_TRUE(made);
    doc.item_mut(made->first)->live_caption = velmora_doc::item::LiveCaption{source_id, "{label}"};
    // The caption is stale and its source exists, yet nothing is reported or rewritten, because
    // its frame is on a parent spread.
    EXPECT_FALSE(cmd::captions::refresh_live(doc));
    EXPECT_EQ(doc.story(made->second)->text.str(), "old");
    // A caption on a document spread whose source sits on the parent spread is refreshed.
    auto on_page = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 60, 50, 80}, layer, "old", {});
    ASSERT_TRUE(on_page);
    // The exclamation mark tells this caption's text apart from what the first template would
    // give.
    doc.item_mut(on_page->first)->live_caption = velmora_doc::item::LiveCaption{source_id, "{label}!"};
    // It is the caption's place that counts; the source is found on a parent spread too.
    EXPECT_TRUE(cmd::captions::refresh_live(doc));
    EXPECT_EQ(doc.story(on_page->second)->text.str(), "new!");
    // The text now matches its source, so a second refresh finds nothing to change, and the
    // parent's stale caption still does not count.
    EXPECT_FALSE(cmd::captions::refresh_live(doc));
}

}  // namespace
}  // namespace engine_cmd_test
