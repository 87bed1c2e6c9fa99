// The rewriting passes before an export: transparency flattened into
// pictures, placed PDF pages with hidden layers, soft effects; the exported
// pictures judged with pdfimages.
#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "pdf/command.hpp"
#include "pdf/flatten.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using velmora_doc::item::Item;

// The one picture frame's graphic and asset of a pass's spread.
struct Picture {
    // The pointers look into the document handed to picture_at, so they are good for as long as
    // that document lives and its item list stays unchanged. A null graphic means the item holds
    // something other than a picture; a null asset means that, or a graphic whose asset id isn't
    // in the document.
    const Item* frame = nullptr;
    const velmora_doc::item::Graphic* graphic = nullptr;
    const velmora_doc::Asset* asset = nullptr;
};
// Both indexes go in unchecked, so a test asserts the item count first wherever the pass could
// have changed it. Missing content comes back as null pointers and not as a failure, which leaves
// the assertion to the caller.
Picture picture_at(const velmora_doc::Document& doc, std::size_t spread, std::size_t index) {
    Picture out;
    out.frame = &*doc.spreads[spread]->items[index];
    out.graphic = std::get_if<velmora_doc::item::Graphic>(&out.frame->content);
    if (out.graphic != nullptr) {
        if (const auto* stored = doc.assets.find(out.graphic->asset)) out.asset = &**stored;
    }
    return out;
}

// The stroke weight goes to zero so that a flattened region's size comes from the rectangle and
// the pass's own margin, with no stroke width mixed into the expected numbers.
Item half_opaque(velmora_doc::Document& doc, const velmora_geom::Rect& r) {
    Item item = rect_item(doc, r, "Red");
    item.opacity = 0.5f;
    item.stroke.make_mut().weight = 0.0;
    return item;
}

TEST(FlattenRules, MarginsTestsAndSizes) {
    velmora_doc::Document doc = facing_pages(1);
    // The stroke is cleared before the change runs, not after, so that a case can set a weight of
    // its own, as the arrowhead case and the plain 2 pt stroke do.
    auto with = [&](auto change) {
        Item item = rect_item(doc, {0, 0, 10, 10});
        item.stroke.make_mut().weight = 0.0;
        change(item);
        return item;
    };
    struct Case {
        Item item;
        double margin;
    };
    // The shadow and glow figures fit distance + 1.6 × size + 1: 7 + 8 + 1 = 16 for the shadow and
    // 16 + 1 = 17 for the glow. With both on the answer stays 17, so the wider effect decides and
    // the two aren't added up. An arrowhead reaches far beyond its thin line, 2.75 for a weight of
    // 0.25, while a bare stroke counts with its full weight.
    const Case cases[] = {
        {with([](Item& i) {
             i.effects.make_mut().drop_shadow.on = true;
             i.effects.make_mut().drop_shadow.distance = 7.0;
             i.effects.make_mut().drop_shadow.size = 5.0;
         }),
         16.0},
        {with([](Item& i) {
             i.effects.make_mut().outer_glow.on = true;
             i.effects.make_mut().outer_glow.size = 10.0;
         }),
         17.0},
        {with([](Item& i) {
             i.effects.make_mut().drop_shadow.on = true;
             i.effects.make_mut().outer_glow.on = true;
             i.effects.make_mut().outer_glow.size = 10.0;
         }),
         17.0},
        {with([](Item& i) {
             i.stroke.make_mut().weight = 0.25;
             i.stroke.make_mut().end = velmora_doc::item::Arrowhead::Triangle;
         }),
         2.75},
        {with([](Item& i) { i.stroke.make_mut().weight = 2.0; }), 2.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(flatten::effect_margin(c.item, 0.0), c.margin);
    const Item plain = with([](Item&) {});
    // With no stroke and no effects, the second argument is all that remains of the margin. In the
    // same way region_of grows the 10 × 10 box by 2 on each side, which gives -2 to 12.
    EXPECT_DOUBLE_EQ(flatten::effect_margin(plain, 1.0), 1.0);
    EXPECT_EQ(flatten::region_of(plain, 2.0), (velmora_geom::Rect{-2, -2, 12, 12}));

    // Soft effects: not opacity, blend modes or the gradient feather.
    EXPECT_FALSE(flatten::rasterize_where(with([](Item& i) { i.effects.make_mut().gradient_feather.on = true; })));
    // The gradient feather does count as transparency, though the soft effects pass leaves it
    // alone. The two questions have separate answers, and an item may say yes to one and no to the
    // other.
    EXPECT_TRUE(with([](Item& i) { i.effects.make_mut().gradient_feather.on = true; }).involves_transparency());
    EXPECT_FALSE(flatten::rasterize_where(with([](Item& i) { i.opacity = 0.5f; })));
    EXPECT_TRUE(flatten::rasterize_where(with([](Item& i) { i.effects.make_mut().feather = 2.0; })));
    EXPECT_TRUE(flatten::rasterize_where(with([](Item& i) { i.knockout = true; })));

    // The number of pixels follows the longer side at 300 ppi, held between 64 and 8000. 12 pt
    // would be 50 pixels and is raised to 64; 3000 pt would be 12500 and is cut to 8000; 72 pt
    // lies between the limits and gives 300.
    EXPECT_EQ(flatten::hidden_layer_pixels(12, 10), 64U);
    EXPECT_EQ(flatten::hidden_layer_pixels(3000, 2000), 8000U);
    EXPECT_EQ(flatten::hidden_layer_pixels(72, 36), 300U);
}

TEST(Flatten, TransparentObjectBecomesItsRegion) {
    velmora_doc::Document doc = facing_pages(1);
    place(doc, 0, rect_item(doc, {50, 50, 400, 400}, "Blue"));
    place(doc, 0, half_opaque(doc, {100, 100, 200, 150}));
    // A hidden item is transparent too but must not be rasterised: the count below stays at 1, and
    // the item keeps its place in the list.
    Item hidden = half_opaque(doc, {300, 300, 310, 310});
    hidden.hidden = true;
    place(doc, 0, std::move(hidden));
    velmora_compose::cache::Cache cache;
    // At 72 ppi one pixel is one point, so the pixel sizes below can be read straight off the
    // region.
    const flatten::Passed passed = flatten::flatten(doc, cache, 72.0);
    EXPECT_EQ(passed.count, 1U);
    // The picture takes the transparent object's own index, so the stacking order of the spread
    // and the number of items stay as they were.
    ASSERT_EQ(passed.document.spreads[0]->items.size(), 3U);
    const Picture p = picture_at(passed.document, 0, 1);
    ASSERT_NE(p.graphic, nullptr);
    ASSERT_NE(p.asset, nullptr);
    // The box from 100 to 200 and 100 to 150 grows by 1 pt on each side, which makes 102 × 52 pt
    // and, at this resolution, as many pixels.
    EXPECT_EQ(p.frame->bounds(), (velmora_geom::Rect{99, 99, 201, 151}));
    EXPECT_EQ(p.asset->pixels, (std::pair<std::uint32_t, std::uint32_t>{102, 52}));
    EXPECT_EQ(p.asset->name, fmt::format("flattened-{}.png", p.asset->id));
    EXPECT_EQ(p.asset->mime, "image/png");
    // The graphic's matrix maps pixels to points: a scale of 1 at 72 ppi, moved to the region's
    // top left corner.
    EXPECT_EQ(p.graphic->xf, velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 99, 99));
    EXPECT_EQ(doc.spreads[0]->items[1]->opacity, 0.5f) << "the input document is untouched";

    // Through the command: one 102 × 52 image and the warning.
    if (!base::testing::have_tool("pdfimages")) return;
    velmora_engine::Session session = velmora_engine::new_session();
    // The session gets the original document and not the flattened one, so the picture found in
    // the file comes from the command's own pass.
    session.add_document(velmora_engine::DocState(doc));
    command::install(session);
    // The setting "low" has to give the same 102 × 52 pixels as the 72 ppi pass above.
    const auto answer = session.execute("file.exportPdf", *base::json::parse(R"({"flatten": "low"})"));
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(base::json::to_compact(*answer->find("warnings")),
              R"(["transparency flattened: 1 region(s) rasterised"])");
    const auto bytes = velmora_engine::cmd::file::base64_decode(answer->find("base64")->as_string());
    expect_valid(bytes);
    base::testing::ScratchFile pdf(".pdf");
    pdf.write(bytes);
    const std::string list = base::testing::run_tool("pdfimages -list " + pdf.quoted()).value_or("");
    // pdfimages pads width and height into columns, hence the run of spaces in the text searched
    // for.
    EXPECT_NE(list.find("     102    52"), std::string::npos) << list;
}

TEST(Flatten, ThreadedTextFrameKeepsItsFrameUnderThePicture) {
    velmora_doc::build::NewDocument params;
    params.pages = 2;
    params.facing_pages = false;
    params.primary_text_frame = true;
    auto doc = velmora_doc::Document::make(params);
    ASSERT_TRUE(doc);
    velmora_doc::page::Spread* first = doc->spread_mut(velmora_doc::edit::SpreadRef::doc(0));
    ASSERT_EQ(first->items.size(), 1U);
    // The frame on the first page is made transparent and the one on the second stays opaque, so a
    // single region is expected.
    first->items[0].make_mut().opacity = 0.5f;
    const auto frame_id = first->items[0]->id;
    velmora_compose::cache::Cache cache;
    const flatten::Passed passed = flatten::flatten(*doc, cache, 36.0);
    EXPECT_EQ(passed.count, 1U);
    const auto& items = passed.document.spreads[0]->items;
    // A frame that carries a story can't simply be swapped for its picture, or the text would lose
    // a link of its chain. The frame stays and the picture is added after it.
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0]->id, frame_id) << "the story keeps flowing through its frame";
    EXPECT_TRUE(std::holds_alternative<velmora_doc::item::Graphic>(items[1]->content));
}

TEST(Flatten, TransparencyOnAShownParentFlattensWholePages) {
    velmora_doc::Document doc = facing_pages(3);
    ASSERT_FALSE(doc.parents.empty());
    // Without a parent on this page, the transparent parent item would have no way to reach the
    // spread and the test would prove nothing.
    ASSERT_TRUE(doc.spreads[1]->pages[0].parent.has_value());
    Item on_parent = half_opaque(doc, {10, 10, 20, 20});
    on_parent.hidden = true;  // hidden parent items count too
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), std::move(on_parent), std::nullopt));
    place(doc, 1, rect_item(doc, {100, 100, 200, 200}, "Red"));
    velmora_compose::cache::Cache cache;
    const flatten::Passed passed = flatten::flatten(doc, cache, 36.0);
    // Three facing pages make a spread of one page and a spread of two, so 1 + 2 pictures.
    EXPECT_EQ(passed.count, 3U) << "one picture per page of both spreads";
    const auto& spread = *passed.document.spreads[1];
    // The red rectangle is gone as an item of its own; the two items left are the page pictures.
    // The parent's items are switched off because the pictures already contain them and they would
    // otherwise be drawn twice.
    ASSERT_EQ(spread.items.size(), 2U);
    for (const auto& page : spread.pages) EXPECT_FALSE(page.show_parent_items);
    const Picture right = picture_at(passed.document, 1, 1);
    ASSERT_NE(right.asset, nullptr);
    // Item coordinates belong to the spread, so the right page starts at its own x and not at
    // zero. A page of 612 × 792 pt at 36 ppi gives half as many pixels, 306 × 396.
    EXPECT_EQ(right.frame->bounds(), (velmora_geom::Rect{spread.pages[1].x, 0, spread.pages[1].x + 612, 792}));
    EXPECT_EQ(right.asset->pixels, (std::pair<std::uint32_t, std::uint32_t>{306, 396}));

    // Pages that hide their parent's items are left alone.
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        // This changes the input document itself; the result checked above has a document of its
        // own. The transparent item is still on the parent, but with no page showing it there is
        // nothing to flatten.
        for (auto& page : doc.spread_mut(velmora_doc::edit::SpreadRef::doc(s))->pages) page.show_parent_items = false;
    }
    EXPECT_EQ(flatten::flatten(doc, cache, 36.0).count, 0U);
}

TEST(Flatten, SoftEffectsBecomePicturesOfThemselves) {
    velmora_doc::Document doc = facing_pages(1);
    Item shadowed = rect_item(doc, {100, 100, 200, 150}, "Red");
    shadowed.stroke.make_mut().weight = 0.0;
    shadowed.effects.make_mut().drop_shadow.on = true;
    shadowed.alt_text = "A red box";
    const auto id = shadowed.id;
    place(doc, 0, std::move(shadowed));
    Item feathered = rect_item(doc, {300, 300, 350, 350}, "Blue");
    // This effect is left to the export as it is, so the count stays at 1 although two objects
    // carry effects.
    feathered.effects.make_mut().gradient_feather.on = true;
    place(doc, 0, std::move(feathered));
    velmora_compose::cache::Cache cache;
    const flatten::Passed passed = flatten::rasterize_effects(doc, cache);
    EXPECT_EQ(passed.count, 1U);
    const Picture p = picture_at(passed.document, 0, 0);
    ASSERT_NE(p.asset, nullptr);
    // The name uses the id of the object that was replaced, read before the item was moved into
    // the document.
    EXPECT_EQ(p.asset->name, fmt::format("effects-{}.png", id));
    EXPECT_EQ(p.frame->alt_text, "A red box");
    // Margin 7 + 8 + 1 + 2 = 18 pt: 136 × 86 pt at 300 ppi.
    EXPECT_EQ(p.frame->bounds(), (velmora_geom::Rect{82, 82, 218, 168}));
    // 136 × 300 / 72 is 566.67 and 86 × 300 / 72 is 358.33; both are rounded up, so the picture
    // covers the whole region.
    EXPECT_EQ(p.asset->pixels, (std::pair<std::uint32_t, std::uint32_t>{567, 359}));
    // One pixel at 300 ppi is 72 / 300 = 0.24 pt, and the offset is the corner of the widened
    // region, not of the box.
    EXPECT_EQ(p.graphic->xf, velmora_geom::Affine::from_coeffs(0.24, 0, 0, 0.24, 82, 82));
    EXPECT_TRUE(std::holds_alternative<velmora_doc::item::Graphic>(passed.document.spreads[0]->items[0]->content));

    // Through the command: the count becomes a warning.
    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(doc));
    command::install(session);
    const auto answer = session.execute("file.exportPdf", base::json::Value(base::json::Object{}));
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(base::json::to_compact(*answer->find("warnings")),
              R"(["1 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images"])");
}

// A 300 × 100 page with layers A (red, left) and B (green, middle).
std::vector<std::uint8_t> two_layer_pdf() {
    // The right third of the page stays unpainted. The marks /A and /B are looked up in the page's
    // Properties, which lead to the layer objects 5 and 6.
    const std::string content = "/OC /A BDC 1 0 0 rg 0 0 100 100 re f EMC /OC /B BDC 0 1 0 rg 100 0 100 100 re f EMC";
    // Objects are numbered by their place in this list, starting at 1, so a new entry in the
    // middle would break each reference after it. The stream length is taken from the content and
    // follows any change to it.
    return handmade_pdf({"<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[5 0 R 6 0 R]/D<<>>>>>>",
                         "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents 4 0 R"
                         "/Resources<</Properties<</A 5 0 R/B 6 0 R>>>>>>",
                         fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content),
                         "<</Type/OCG/Name(A)>>", "<</Type/OCG/Name(B)>>"});
}

TEST(Flatten, PlacedPdfWithHiddenLayersBecomesAPng) {
    velmora_doc::Document doc = facing_pages(1);
    // Both placed files get the mime type application/pdf and both frames hide layer B, so neither
    // of these can explain why one is converted and the other is not.
    auto placed = [&](std::string name, std::vector<std::uint8_t> bytes) {
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.name = std::move(name);
        asset.mime = "application/pdf";
        asset.bytes = velmora_doc::Bytes(std::move(bytes));
        doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
        Item frame = rect_item(doc, {0, 0, 72, 36});
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset.id;
        graphic.size = {72, 36};
        frame.content = graphic;
        frame.pdf_hidden_layers = {"B"};
        // The id is read before the frame is moved into the document; the caller needs it to find
        // the item again in the result.
        const auto id = frame.id;
        place(doc, 0, std::move(frame));
        return id;
    };
    const auto pdf_frame = placed("brochure.pdf", two_layer_pdf());
    placed("photo.png", {0x89, 'P', 'N', 'G', 0, 0});
    const flatten::Passed passed = flatten::hidden_layers(doc);
    EXPECT_EQ(passed.count, 1U) << "the PNG is skipped";
    const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&passed.document.item(pdf_frame)->content);
    ASSERT_NE(graphic, nullptr);
    const velmora_doc::Asset& png = **passed.document.assets.find(graphic->asset);
    EXPECT_EQ(png.name, "brochure.pdf.png");
    // The frame of 72 × 36 pt sets the longer side to 300 pixels, and the page's own shape of 300
    // × 100 pt sets the other side to 100.
    EXPECT_EQ(png.pixels, (std::pair<std::uint32_t, std::uint32_t>{300, 100}));
    EXPECT_EQ(graphic->size, (std::array<double, 2>{72, 36})) << "the picture keeps the page's place and size";
    EXPECT_TRUE(flatten::hidden_layers(facing_pages(1)).count == 0);

    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(doc));
    command::install(session);
    const auto answer = session.execute("file.exportPdf", base::json::Value(base::json::Object{}));
    ASSERT_TRUE(answer) << answer.error().text();
    const auto& warnings = answer->find("warnings")->as_array();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().as_string(), "1 placed PDF(s) with hidden layers exported as images")
        << "after the writer's own warnings";
}

// A story threaded from a flattened spread into the next keeps its flow: the
// next page starts with the same words as before.
TEST(Flatten, StoryOfAFlattenedSpreadFlowsOnUnchanged) {
    if (!base::testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    velmora_doc::build::NewDocument params;
    params.pages = 2;
    params.facing_pages = false;
    params.primary_text_frame = true;
    auto doc = velmora_doc::Document::make(params);
    ASSERT_TRUE(doc);
    std::string text;
    // Numbered words make each stretch of the story different, so text that had moved by even one
    // word would show up in the comparison.
    for (int i = 0; i < 900; ++i) text += fmt::format("word{} ", i);
    (void)doc->set_story_text(doc->stories.at_index(0).id, text);
    Item on_parent = half_opaque(*doc, {10, 10, 20, 20});
    ASSERT_TRUE(doc->insert_item(velmora_doc::edit::SpreadRef::parent(0), std::move(on_parent), std::nullopt));
    // With the parent's items off on the second page, only the first spread is flattened, and the
    // second page keeps real text that pdftotext can read.
    doc->spread_mut(velmora_doc::edit::SpreadRef::doc(1))->pages[0].show_parent_items = false;
    velmora_compose::cache::Cache cache;
    const flatten::Passed passed = flatten::flatten(*doc, cache, 36.0);
    EXPECT_EQ(passed.count, 1U);
    PdfOptions options = plain_options();
    // Page numbers count from zero here, so 1 is the second page, the one after the flattened
    // spread.
    options.pages = std::vector<std::uint64_t>{1};
    const auto before = exported(*doc, options);
    const auto after = exported(passed.document, options);
    base::testing::ScratchFile a(".pdf");
    a.write(before.bytes);
    base::testing::ScratchFile b(".pdf");
    b.write(after.bytes);
    const std::string ta = base::testing::run_tool("pdftotext " + a.quoted() + " -").value_or("");
    const std::string tb = base::testing::run_tool("pdftotext " + b.quoted() + " -").value_or("");
    // A word with its space takes up to eight characters, so 60 characters cover at least the
    // first seven words, enough to see where the page takes up the story.
    EXPECT_EQ(ta.substr(0, 60), tb.substr(0, 60));
    EXPECT_TRUE(passed.document.spreads[0]->items.front()->nonprinting) << "the frame stays, left out of the output";
}

}  // namespace
