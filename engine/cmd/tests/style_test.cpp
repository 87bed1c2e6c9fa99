// The colour grammar, value names and the eyedropper over placed images; the
// style and colour commands' other behaviour is in the styles_apply.jsonl and
// colors.jsonl case tables.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/document/assets.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "geom/shapes.hpp"
#include "images/images.hpp"

namespace engine_cmd_test {
namespace {

using velmora_color::Color;
using velmora_doc::item::Item;
namespace style = velmora_engine::cmd::style;

// --- the colour grammar ------------------------------------------------------------

void expect_same_color(const std::optional<Color>& got, const std::optional<Color>& want, std::string_view given) {
    // A failed ASSERT leaves only this helper, not the calling test, so the loop over the cases
    // goes on. `given` tells which input was wrong.
    ASSERT_EQ(got.has_value(), want.has_value()) << given;
    if (!want) return;
    ASSERT_EQ(got->model(), want->model()) << given;
    // The last return dereferences if_gray() unchecked, which holds only while the expected
    // colours are RGB, CMYK or gray. A case that expects another model needs a branch of its own
    // here.
    auto components = [](const Color& c) -> std::vector<float> {
        if (const auto* v = c.if_rgb()) return {v->r, v->g, v->b};
        if (const auto* v = c.if_cmyk()) return {v->c, v->m, v->y, v->k};
        return {c.if_gray()->k};
    };
    // The models were asserted equal above, so both lists have the same length and indexing b by
    // a.size() stays in range.
    const auto a = components(*got);
    const auto b = components(*want);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << given << " component " << i;
}

TEST(ColorParameters, EveryFormOfTheGrammar) {
    const std::optional<Color> none;
    const Color red = Color::rgb(1, 0, 0);
    // The hex pair 80 is 128, hence 128/255 and not 0.5. The short form in the table doubles each
    // digit instead: "#f80" reads as ff, 88, 00, and 88 is 136.
    const Color orange = Color::rgb(1, 128.0f / 255, 0);
    const Color magenta_red = Color::cmyk(0, 1, 1, 0);
    // Each `json` is complete JSON, so the text cases carry their own quotes inside the raw
    // string. The array cases show where the scale switches: [1, 0, 0] is full red, while [2, 0,
    // 0] is read on the 0..255 scale and gives 2/255, about 0.008. A fourth element does not
    // affect the result.
    const struct {
        std::string_view json;
        std::optional<Color> want;
    } cases[] = {
        // Texts.
        {R"("#FF8000")", orange},
        {R"("#ff8000")", orange},
        {R"("  ff8000 ")", orange},
        {R"("#f80")", Color::rgb(1, 136.0f / 255, 0)},
        {R"("Red")", red},
        {R"("#ff000080")", red},
        {R"("#red")", none},
        {R"("#ff00")", none},
        {R"("ff80000")", none},
        {R"("")", none},
        // Arrays: 0..1, or 0..255 as soon as one of the three exceeds 1.
        {"[255, 0, 0]", red},
        {"[1, 0, 0]", red},
        {"[0.5, 0.5, 0.5]", Color::rgb(0.5f, 0.5f, 0.5f)},
        {"[2, 0, 0]", Color::rgb(2.0f / 255, 0, 0)},
        {"[300, 0, 0]", none},
        {"[-5, 0, 0]", none},
        {"[255, 0, 0, 0.5]", red},
        {"[0, 0, 0, 0]", Color::rgb(0, 0, 0)},
        {"[255, 0]", none},
        {R"(["255", 0, 0])", none},
        // Percentages.
        {R"({"c": 0, "m": 100, "y": 100, "k": 0})", magenta_red},
        {R"({"c": 150, "m": 0, "y": 0, "k": 0})", none},
        {R"({"c": 0, "m": 100, "y": 100})", none},
        {R"({"c": 0, "m": 100, "y": 100, "k": "0"})", none},
        // Tagged colours, components as given, 0..1.
        {R"({"model": "rgb", "r": 1, "g": 0, "b": 0})", red},
        {R"({"model": "rgb", "r": 255, "g": 0, "b": 0})", none},
        {R"({"model": "gray", "k": 0.25})", Color::gray(0.25f)},
        {R"({"model": "cmyk", "c": 0, "m": 1, "y": 1})", none},
        {R"({"model": "lab", "l": 50, "a": 0, "b": 0})", none},
        // With a model the percentages are never read.
        {R"({"model": "lab", "c": 0, "m": 100, "y": 100, "k": 0})", none},
        // Nothing else is a colour.
        {"null", none},
        {"true", none},
        {"5", none},
        {"{}", none},
        {"[]", none},
        // A component a document could not write back.
        {"[1e300, 0, 0]", none},
        {R"({"c": 1e300, "m": 0, "y": 0, "k": 0})", none},
    };
    for (const auto& c : cases) expect_same_color(style::parse_color(json(c.json)), c.want, c.json);
}

TEST(ColorParameters, ComponentsOutsideTheirRangeAreNamed) {
    // The range in the message depends on the form: 0..255 for arrays, 0..100 for percentages and
    // 0..1 for tagged colours. [0, -0.5, 0] is reported against 0..255 although no component
    // exceeds 1.
    const struct {
        std::string_view json;
        std::string_view want;  // empty: no colour, without a reason
    } cases[] = {
        {"[300, 0, 0]", "color component 300 is outside 0..255"},
        {"[0, -0.5, 0]", "color component -0.5 is outside 0..255"},
        {"[1e300, 0, 0]", "color component 1e+300 is outside 0..255"},
        {R"({"c": 0, "m": 100.5, "y": 0, "k": 0})", "color component 100.5 is outside 0..100"},
        {R"({"model": "cmyk", "c": 0, "m": 0, "y": 0, "k": 1.25})", "color component 1.25 is outside 0..1"},
        {R"({"model": "gray", "k": -1})", "color component -1 is outside 0..1"},
        {R"({"model": "lab", "l": 500})", ""},
        {"[255, 255, 255]", "(colour)"},
        {R"({"c": 100, "m": 0, "y": 0, "k": 0})", "(colour)"},
    };
    for (const auto& c : cases) {
        const auto read = style::read_color(json(c.json));
        // One text column covers three outcomes: "(colour)" stands for success, a sentence for a
        // refusal with a reason, and an empty error for input that is simply not a colour.
        EXPECT_EQ(read ? std::string("(colour)") : read.error(), c.want) << c.json;
    }
}

TEST(ColorParameters, ValueNamesRoundHalvesAwayFromZero) {
    // Half of 255 is 127.5 and becomes 128, and 12.5 % becomes 13. Gray holds ink, so 0.25 gives
    // 0.75 × 255 = 191.25, named 191 in each channel. Components above 1 are not clamped: 300/255
    // is named 300.
    const struct {
        Color color;
        std::string_view want;
    } cases[] = {
        {Color::rgb(0.5f, 0.5f, 0.5f), "R=128 G=128 B=128"},
        {Color::rgb(128.0f / 255, 128.0f / 255, 128.0f / 255), "R=128 G=128 B=128"},
        {Color::rgb(300.0f / 255, 0, 0), "R=300 G=0 B=0"},
        {Color::gray(0.25f), "R=191 G=191 B=191"},
        {Color::cmyk(0.125f, 0, 0, 1), "C=13 M=0 Y=0 K=100"},
        {Color::cmyk(0.425f, 0, 0, 0), "C=43 M=0 Y=0 K=0"},
        {Color::cmyk(0, 1, 1, 0), "C=0 M=100 Y=100 K=0"},
    };
    for (const auto& c : cases) EXPECT_EQ(style::value_name(c.color), c.want);
}

// --- the eyedropper ------------------------------------------------------------------

using Pixel = std::array<std::uint8_t, 4>;

// A w × h PNG whose pixel at (x, y) is `paint(x, y)`.
template <class Paint>
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h, Paint paint) {
    // The encoder asks for one row at a time and passes the buffer to fill. A pixel takes four
    // bytes with alpha last, so the pixel at x starts at byte 4 * x.
    return velmora_images::encode_png(w, h, [&](std::uint32_t y, std::uint8_t* row) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Pixel p = paint(x, y);
            std::copy(p.begin(), p.end(), row + 4 * x);
        }
    });
}

// The image is 2 × 2 because image_frame() declares that size for each graphic. A picture of
// another size would not match the transform built there.
std::vector<std::uint8_t> flat_png(Pixel p) {
    return png_of(2, 2, [&](std::uint32_t, std::uint32_t) { return p; });
}

// The helpers build up one document: add_asset() stores a picture, image_frame() makes an item
// that refers to it, and place() puts that item on the first spread. sample() then queries the
// document directly, without a session. Each test gets a fresh fixture, so ids and layers do not
// carry over.
class Eyedropper : public ::testing::Test {
protected:
    velmora_engine::Document doc = one_page_document();

    velmora_doc::ids::LayerId first_layer() const { return doc.layers->front().id; }

    velmora_doc::ids::LayerId add_layer() {
        velmora_doc::Layer layer;
        layer.id = doc.take_id();
        layer.name = "Layer 2";
        // The layer goes to the end of the list, so the layer from one_page_document() stays
        // first. The stacking test relies on this order, as the first-listed layer answers before
        // later ones.
        doc.layers.make_mut().push_back(layer);
        return layer.id;
    }

    velmora_doc::ids::AssetId add_asset(std::vector<std::uint8_t> bytes, std::string mime) {
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.mime = std::move(mime);
        asset.bytes = velmora_doc::Bytes(std::move(bytes));
        auto id = velmora_doc::assets::insert_asset(doc.assets, std::move(asset));
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // only recorded here. The return below then falls back to 0 instead of dereferencing an
        // empty result.
        EXPECT_TRUE(id.has_value());
        return id ? *id : 0;
    }

    // A frame with the outline `frame` (spread coordinates) showing an image
    // that covers `image`, not on any spread yet.
    Item image_frame(velmora_geom::Rect frame, velmora_geom::Rect image, velmora_doc::ids::AssetId asset,
                     std::optional<velmora_doc::ids::LayerId> layer = std::nullopt) {
        auto item = Item::make(doc.take_id(), layer.value_or(first_layer()), velmora_doc::item::Shape::Rectangle,
                               velmora_geom::shapes::rectangle(frame));
        EXPECT_TRUE(item.has_value());
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset;
        graphic.size = {2, 2};
        // The transform maps the 2 × 2 pixel square onto `image`. For an image from 400 to 500 the
        // x scale is 50 and the offset 400, so pixel edge 2 lands at 500 and the point 425 falls
        // at pixel position 0.5. `frame` plays no part here, which lets a test make the frame
        // larger or smaller than its picture.
        graphic.xf = velmora_geom::Affine::from_coeffs((image.x1 - image.x0) / 2, 0, 0, (image.y1 - image.y0) / 2,
                                                      image.x0, image.y0);
        item->content = graphic;
        return *item;
    }

    velmora_doc::ids::ItemId place(Item item) {
        // The id has to be read before the item is moved into the document on the next line.
        const auto id = item.id;
        EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), std::nullopt).has_value());
        return id;
    }

    // The frame answering at a point of the first spread and its colour as hex.
    std::optional<std::pair<velmora_doc::ids::ItemId, std::string>> sample(double x, double y) const {
        const auto found = style::image_color_at(doc, velmora_doc::edit::SpreadRef::doc(0), {x, y});
        if (!found) return std::nullopt;
        return std::pair{found->frame, found->color.to_hex()};
    }
};

TEST_F(Eyedropper, SamplesThroughTheCommandAndFillsTheSelection) {
    const auto asset = add_asset(flat_png({255, 128, 0, 255}), "image/png");
    const auto frame = place(image_frame({100, 100, 200, 200}, {100, 100, 200, 200}, asset));
    Session s = velmora_engine::new_session();
    s.add_document(DocState(doc));
    // The sampled colour is applied to whatever is selected. The same frame is both the source of
    // the colour and the object that receives it.
    s.active_doc()->selection.items = {frame};

    const auto result = s.execute("color.sample", json(R"({"at": [150, 150]})"));
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(*result, json(R"({"swatch": "R=255 G=128 B=0", "color": "#ff8000", "from": )" + std::to_string(frame) +
                            "}"));
    const auto& after = *s.active_doc()->doc;
    // The fill refers to a swatch by name. The sampled colour had none, so the command added one
    // named after its value and kept it hidden.
    EXPECT_EQ(after.item(frame)->fill->swatch, "R=255 G=128 B=0");
    ASSERT_NE(after.swatch("R=255 G=128 B=0"), nullptr);
    EXPECT_TRUE(after.swatch("R=255 G=128 B=0")->hidden);

    // The object.color step's own errors come under its name.
    s.active_doc()->selection = {};
    s.active_doc()->selection.items = {frame};
    // The point is over the image, so sampling succeeds and the failure comes from the colouring
    // step: only an item is selected, not text. The point (50, 50) below misses the frame and
    // fails earlier, under color.sample's own name.
    const auto on_text = s.execute("color.sample", json(R"({"at": [150, 150], "text": true})"));
    EXPECT_EQ(error_text(on_text), "invalid parameters for `object.color`: select the text to colour");
    const auto outside = s.execute("color.sample", json(R"({"at": [50, 50]})"));
    EXPECT_EQ(error_text(outside), "invalid parameters for `color.sample`: no placed image under the point");
}

TEST_F(Eyedropper, ATransparentPixelLetsTheFrameBelowAnswer) {
    const auto blue = add_asset(flat_png({0, 0, 255, 255}), "image/png");
    // Left column transparent, right column red.
    const auto half = add_asset(png_of(2, 2, [](std::uint32_t x, std::uint32_t) {
                                    // Only alpha 0 lets the point through. Alpha 1 of 255 is
                                    // almost invisible but still answers, and with its full red,
                                    // not mixed with the blue below. The 9, 9, 9 under the
                                    // transparent column would show up as #090909 if it were taken
                                    // by mistake.
                                    return x == 0 ? Pixel{9, 9, 9, 0} : Pixel{255, 0, 0, 1};
                                }),
                                "image/png");
    const auto below = place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, blue));
    const auto above = place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, half));
    // The image is 100 points wide over 2 pixels, so x = 75 is pixel position 1.5 in the right
    // column and x = 25 is 0.5 in the left one.
    EXPECT_EQ(sample(75, 50), std::pair(above, std::string("#ff0000")));
    EXPECT_EQ(sample(25, 50), std::pair(below, std::string("#0000ff")));
}

TEST_F(Eyedropper, LayersHiddenItemsAndClipping) {
    const auto blue = add_asset(flat_png({0, 0, 255, 255}), "image/png");
    const auto red = add_asset(flat_png({255, 0, 0, 255}), "image/png");
    const auto second = add_layer();
    // The frame on the first-listed layer sits behind in the spread's list and still answers first.
    const auto front = place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, blue));
    // Placed later on the same layer this frame would be on top, as in the test above. It loses
    // here only because its layer is listed second.
    const auto back = place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, red, second));
    EXPECT_EQ(sample(50, 50), std::pair(front, std::string("#0000ff")));

    doc.layers.make_mut().front().visible = false;
    EXPECT_EQ(sample(50, 50), std::pair(back, std::string("#ff0000")));
    // The layer is shown again before the item itself is hidden, so each of the two reasons to
    // skip a frame is tested alone.
    doc.layers.make_mut().front().visible = true;
    doc.item_mut(front)->hidden = true;
    EXPECT_EQ(sample(50, 50), std::pair(back, std::string("#ff0000")));
    doc.item_mut(back)->hidden = true;
    EXPECT_EQ(sample(50, 50), std::nullopt);

    // A frame larger than its image, and a frame cropping its image.
    place(image_frame({200, 0, 300, 100}, {200, 0, 210, 10}, red));
    // If nothing is found, the fallback pair makes the comparison fail with an empty colour
    // instead of dereferencing an empty optional.
    EXPECT_EQ(sample(205, 5).value_or(std::pair(0, "")).second, "#ff0000");
    EXPECT_EQ(sample(250, 50), std::nullopt);
    // The image reaches to 500 but its frame ends at 450. The point (475, 75) is therefore over
    // the image and outside the outline, and the outline decides.
    place(image_frame({400, 0, 450, 50}, {400, 0, 500, 100}, red));
    EXPECT_EQ(sample(425, 25).value_or(std::pair(0, "")).second, "#ff0000");
    EXPECT_EQ(sample(475, 75), std::nullopt);
}

TEST_F(Eyedropper, GraphicsWithoutPixelsLetTheSearchGoOn) {
    const auto blue = add_asset(flat_png({0, 0, 255, 255}), "image/png");
    const auto below = place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, blue));
    // Placed PDF pages and SVG files, bytes no decoder takes, and a missing asset give none.
    const std::vector<std::uint8_t> pdf{'%', 'P', 'D', 'F', '-', '1', '.', '7'};
    place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, add_asset(pdf, "application/pdf")));
    // The bytes are a valid PNG and only the type says SVG. The frame must still be passed over,
    // so the declared type counts and not what the bytes would decode to.
    place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, add_asset(flat_png({1, 2, 3, 255}), "image/svg+xml")));
    place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, add_asset({0x89, 'P', 'N', 'G', 0, 0}, "image/png")));
    place(image_frame({0, 0, 100, 100}, {0, 0, 100, 100}, 999999));
    // The blue frame was placed first and lies under the other four. Getting its colour shows that
    // each of them was passed over instead of ending the search.
    EXPECT_EQ(sample(50, 50), std::pair(below, std::string("#0000ff")));
}

TEST_F(Eyedropper, GroupsAreSearchedSixtyFourLevelsDeep) {
    const auto red = add_asset(flat_png({255, 0, 0, 255}), "image/png");
    // An image frame inside `levels` nested groups, each group moved 1 point
    // right: the frame's outline (0..10) lands at levels..levels + 10.
    auto nested = [&](std::size_t levels) {
        Item inner = image_frame({0, 0, 10, 10}, {0, 0, 10, 10}, red);
        // Each turn wraps the previous item in one more group and moves it by 1, so the offsets
        // add up to `levels`. With 0 levels the plain frame comes back.
        for (std::size_t i = 0; i < levels; ++i) {
            auto group = Item::make(doc.take_id(), first_layer(), velmora_doc::item::Shape::Group, {});
            group->xf = velmora_geom::Affine::translate({1, 0});
            group->content = velmora_doc::item::Group{velmora_doc::item::GroupMembers{base::Shared<Item>(inner)}};
            inner = *group;
        }
        return inner;
    };
    const Item deepest_found = nested(64);
    const Item too_deep = nested(65);
    const auto identity = velmora_geom::Affine::identity();
    // The items are not on a spread, so sample_item() is called directly with no outer transform
    // and depth 0. With 64 groups the frame spans 64..74, and x = 69 is its middle.
    const auto found = style::sample_item(doc, deepest_found, identity, 0, {64 + 5, 5});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->color.to_hex(), "#ff0000");
    EXPECT_FALSE(style::sample_item(doc, deepest_found, identity, 0, {5, 5}).has_value());
    // The frame spans 65..75 here and x = 70 is inside it, so the miss can only come from the
    // depth limit. The check above it misses for the other reason: x = 5 is left of the moved
    // frame.
    EXPECT_FALSE(style::sample_item(doc, too_deep, identity, 0, {65 + 5, 5}).has_value());
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// --- style edits on snapshots ----------------------------------------------------

// Editing one paragraph style leaves the earlier snapshot as it was and shares
// every other style with it; undo brings the old record back.
TEST(StyleEdits, AnEditClonesOnlyTheStyleItChanges) {
    Session s = session_with_document();
    for (const char* name : {"Body", "Head"}) {
        ASSERT_TRUE(s.execute("style.paragraph.create",
                              json(std::string(R"({"name": ")") + name + R"(", "para": {"spaceBefore": 3}})")));
    }
    // An index is used instead of a pointer because the same position has to be looked up in two
    // snapshots. A name that is not found would give the list's size, which is no valid index.
    const auto index_of = [](const velmora_doc::styles::Styles& styles, std::string_view name) {
        const auto& list = styles.paragraph;
        return static_cast<std::size_t>(std::ranges::find(list, name, &velmora_doc::styles::ParagraphStyle::name) -
                                        list.begin());
    };
    // Holding on to this snapshot keeps the state before the edit available for comparison after
    // the session has moved on to a new one.
    const auto before = s.active_doc()->doc;
    const std::size_t body = index_of(*before->styles, "Body");
    const std::size_t head = index_of(*before->styles, "Head");

    const auto edited = s.execute("style.paragraph.edit", json(R"({"name": "Body", "para": {"spaceBefore": 12}})"));
    ASSERT_TRUE(edited) << error_text(edited);
    const auto& after = *s.active_doc()->doc->styles;
    const auto& old = *before->styles;
    EXPECT_EQ(after.paragraph[body].para.space_before, 12.0);
    EXPECT_EQ(old.paragraph[body].para.space_before, 3.0);
    // Addresses are compared, not values: a different address means that "Body" was cloned, and an
    // equal one that "Head" is the very same record in both snapshots. Equal contents alone would
    // not prove sharing.
    EXPECT_NE(&after.paragraph[body], &old.paragraph[body]);
    EXPECT_EQ(&after.paragraph[head], &old.paragraph[head]);
    EXPECT_EQ(&after.character[0], &old.character[0]);

    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_EQ(s.active_doc()->doc->styles->paragraph[body].para.space_before, 3.0);
}

}  // namespace
}  // namespace engine_cmd_test
