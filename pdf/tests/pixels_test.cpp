// The exported page drawn by Poppler against the same page drawn by our
// renderer: fills, gradients, aligned, dashed and multi-line strokes,
// arrowheads, a Multiply group and half opacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "doc/document/assets.hpp"
#include "engine/sample/sample.hpp"
#include "images/images.hpp"
#include "pdf/flatten.hpp"
#include "pdf/tests/helpers.hpp"
#include "render/compositions.hpp"
#include "render/renderer.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using velmora_color::Color;

struct Ppm {
    int width = 0;
    int height = 0;
    std::string rgb;
};

std::optional<Ppm> read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Ppm out;
    int max = 0;
    in >> magic >> std::ws;
    // Comment lines (Ghostscript names itself in one).
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
    }
    in >> out.width >> out.height >> max;
    if (!in || magic != "P6" || max != 255) return std::nullopt;
    in.get();
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    in.read(out.rgb.data(), static_cast<std::streamsize>(out.rgb.size()));
    if (!in) return std::nullopt;
    return out;
}

velmora_doc::Document fixture_page() {
    velmora_doc::Document doc = facing_pages(1);
    doc.swatches.make_mut().push_back(colour_swatch("Green", Color::rgb(0, 0.6f, 0.2f)));
    doc.swatches.make_mut().push_back(colour_swatch("Ink", Color::rgb(0.1f, 0.1f, 0.2f)));
    velmora_color::gradient::Gradient g;
    g.stops = {{0.0f, Color::rgb(1, 0.8f, 0)}, {1.0f, Color::rgb(0, 0.3f, 1)}};
    doc.swatches.make_mut().push_back(gradient_swatch("Sunset", g));
    velmora_color::gradient::Gradient r = g;
    r.kind = velmora_color::gradient::GradientKind::Radial;
    doc.swatches.make_mut().push_back(gradient_swatch("Glow", r));

    place(doc, 0, rect_item(doc, {50, 50, 250, 150}, "Red"));
    place(doc, 0, rect_item(doc, {300, 50, 550, 200}, "Sunset"));
    place(doc, 0, rect_item(doc, {50, 200, 250, 350}, "Glow"));
    auto stroked = [&](velmora_geom::Rect box, velmora_doc::item::StrokeType type, velmora_doc::item::StrokeAlign align,
                       double weight) {
        velmora_doc::item::Item item = rect_item(doc, box);
        item.stroke.make_mut().swatch = "Ink";
        item.stroke.make_mut().weight = weight;
        item.stroke.make_mut().type = std::move(type);
        item.stroke.make_mut().align = align;
        place(doc, 0, std::move(item));
    };
    stroked({300, 250, 400, 350}, {}, velmora_doc::item::StrokeAlign::Inside, 6);
    stroked({450, 250, 550, 350}, {}, velmora_doc::item::StrokeAlign::Outside, 6);
    stroked({50, 400, 250, 500}, velmora_doc::item::StrokeType::dashed({12, 6}), velmora_doc::item::StrokeAlign::Center, 3);
    stroked({300, 400, 550, 500}, velmora_doc::item::StrokeType::ThickThin{}, velmora_doc::item::StrokeAlign::Center, 8);
    velmora_doc::item::Item arrow = rect_item(doc, {60, 560, 260, 560});
    arrow.path.subpaths.front().closed = false;
    arrow.stroke.make_mut().swatch = "Blue";
    arrow.stroke.make_mut().weight = 3;
    arrow.stroke.make_mut().end = velmora_doc::item::Arrowhead::TriangleWide;
    place(doc, 0, std::move(arrow));
    velmora_doc::item::Item multiply = rect_item(doc, {320, 540, 460, 680}, "Green");
    multiply.blend = velmora_color::blend::BlendMode::Multiply;
    place(doc, 0, rect_item(doc, {400, 600, 540, 740}, "Red"));
    place(doc, 0, std::move(multiply));
    velmora_doc::item::Item half = rect_item(doc, {60, 620, 240, 720}, "Blue");
    half.opacity = 0.5f;
    place(doc, 0, std::move(half));
    // A small feathered item (the renderer draws feathers with its effects).
    velmora_doc::item::Item feathered = rect_item(doc, {560, 700, 590, 730}, "Green");
    feathered.effects.make_mut().gradient_feather.on = true;
    place(doc, 0, std::move(feathered));
    return doc;
}

// Compositions for the renderer from a composition cache.
class PixelCompositions final : public velmora_render::Compositions {
public:
    [[nodiscard]] std::shared_ptr<const velmora_render::ComposedStory> get(const velmora_doc::Document& document,
                                                                           velmora_doc::ids::StoryId story,
                                                                           std::optional<std::uint64_t> page) override {
        return cache_.get(document, story, page);
    }

private:
    velmora_compose::cache::Cache cache_;
};

// One page drawn by Poppler from the exported file and by our renderer, both
// at scale 2 as RGB rows.
struct BothDrawn {
    Ppm poppler;
    Ppm ours;
};

// `reference`, when given, is what the renderer draws instead of `doc`.
std::optional<BothDrawn> drawn_both(const velmora_doc::Document& doc, std::uint64_t page,
                                    const velmora_doc::Document* reference = nullptr) {
    PdfOptions options = plain_options();
    options.pages = std::vector<std::uint64_t>{page};
    const ExportReport report = exported(doc, options);
    expect_valid(report.bytes);

    base::testing::ScratchFile pdf(".pdf");
    pdf.write(report.bytes);
    base::testing::ScratchFile ppm(".ppm");
    const std::string stem = ppm.path().string().substr(0, ppm.path().string().size() - 4);
    EXPECT_TRUE(base::testing::run_tool("pdftoppm -r 144 -singlefile " + pdf.quoted() + " '" + stem + "'"));
    auto poppler = read_ppm(ppm.path());
    if (!poppler) return std::nullopt;

    velmora_render::Renderer renderer;
    PixelCompositions compositions;
    const auto ours = renderer.render_page(reference != nullptr ? *reference : doc, compositions, page, false, 2.0,
                                           velmora_render::RenderOptions::page_default());
    if (!ours || static_cast<int>(ours->width) != poppler->width || static_cast<int>(ours->height) != poppler->height) {
        ADD_FAILURE() << "page sizes differ";
        return std::nullopt;
    }
    Ppm rgb{poppler->width, poppler->height, std::string(poppler->rgb.size(), '\0')};
    for (std::size_t i = 0; i < static_cast<std::size_t>(rgb.width) * rgb.height; ++i) {
        for (std::size_t c = 0; c < 3; ++c) rgb.rgb[i * 3 + c] = static_cast<char>(ours->pixels[i * 4 + c]);
    }
    return BothDrawn{std::move(*poppler), std::move(rgb)};
}

// The share of pixels of a page that Poppler and our renderer draw within 8
// levels per channel of each other, at scale 2.
double agreement(const velmora_doc::Document& doc, std::uint64_t page,
                 const velmora_doc::Document* reference = nullptr) {
    const std::optional<BothDrawn> both = drawn_both(doc, page, reference);
    if (!both) return 0.0;
    std::size_t close = 0;
    const std::size_t total = static_cast<std::size_t>(both->ours.width) * both->ours.height;
    for (std::size_t i = 0; i < total; ++i) {
        bool near = true;
        for (std::size_t c = 0; c < 3; ++c) {
            const int a = static_cast<unsigned char>(both->poppler.rgb[i * 3 + c]);
            const int b = static_cast<unsigned char>(both->ours.rgb[i * 3 + c]);
            near = near && std::abs(a - b) <= 8;
        }
        close += near;
    }
    return static_cast<double>(close) / static_cast<double>(total);
}

TEST(Pixels, PopplerAgreesWithTheRenderer) {
    if (!base::testing::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    EXPECT_GE(agreement(fixture_page(), 0), 0.99);
}

// The sample with its process colours as their display RGB: the two sides
// convert CMYK through different colour management, which these comparisons
// leave out.
velmora_doc::Document rgb_sample() {
    velmora_doc::Document doc = velmora_engine::sample::magazine();
    const auto as_rgb = [](velmora_color::Color& c) {
        if (c.if_cmyk() != nullptr || c.if_gray() != nullptr) {
            const std::array<float, 3> rgb = c.to_rgb();
            c = Color::rgb(rgb[0], rgb[1], rgb[2]);
        }
    };
    for (velmora_color::swatch::Swatch& swatch : doc.swatches.make_mut()) {
        if (auto* colour = std::get_if<velmora_color::swatch::SwatchValue::Color>(&swatch.value.value)) as_rgb(colour->color);
        if (auto* g = std::get_if<velmora_color::swatch::SwatchValue::Gradient>(&swatch.value.value)) {
            for (auto& stop : g->gradient.stops) as_rgb(stop.color);
        }
    }
    return doc;
}

// Text, a table and placed images (the sample's pages); glyph edges differ.
TEST(Pixels, TextTablesAndImagesAgree) {
    if (!base::testing::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    const velmora_doc::Document doc = rgb_sample();
    // The cover and the page with the table and swatches; the two pages of
    // dense running text differ more because Poppler snaps each glyph's
    // origin down to a whole device pixel vertically and to a quarter pixel
    // horizontally, while the renderer places glyphs at the nearest quarter
    // pixel both ways: with Poppler's snapping imitated, page 3 agrees on
    // over 99 % of its pixels, so the file's text sits where the renderer
    // draws it.
    const std::pair<std::uint64_t, double> pages[] = {{0, 0.97}, {3, 0.97}, {1, 0.95}, {2, 0.90}};
    for (const auto& [page, share] : pages) EXPECT_GE(agreement(doc, page), share) << "page " << page + 1;
}

// A graphic cell shows its picture, clipped to the cell's content box, in
// place of its text: in the file as on screen.
TEST(Pixels, GraphicCellsShowTheirPicture) {
    if (!base::testing::have_tool("pdftoppm") || !base::testing::have_tool("pdftotext")) GTEST_SKIP() << "Poppler missing";
    velmora_doc::Document doc = rgb_sample();
    velmora_images::RgbaImage magenta{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)};
    for (std::size_t i = 1; i < magenta.pixels.size(); i += 4) magenta.pixels[i] = 0;
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = "magenta.png";
    asset.mime = "image/png";
    asset.pixels = std::pair{8U, 8U};
    asset.bytes = base::Shared<std::vector<std::uint8_t>>(velmora_images::encode_png(magenta));
    const auto id = velmora_doc::assets::insert_asset(doc.assets, std::move(asset));
    ASSERT_TRUE(id.has_value());
    // The "Charts, links" cell of the sample's table, with a picture larger than the cell.
    bool placed = false;
    for (const auto& entry : doc.stories) {
        if (entry.value->tables.empty()) continue;
        velmora_doc::story::Story* story = doc.story_mut(entry.id);
        velmora_doc::table::Table* table = story->table_mut(story->tables.keys().front());
        ASSERT_NE(table, nullptr);
        velmora_doc::item::Graphic graphic;
        graphic.asset = *id;
        graphic.size = {8, 8};
        graphic.xf = velmora_geom::Affine::from_coeffs(40, 0, 0, 40, -20, -20);
        table->cells[3 * 3 + 2].graphic = graphic;
        placed = true;
        break;
    }
    ASSERT_TRUE(placed);

    const std::optional<BothDrawn> both = drawn_both(doc, 3);
    ASSERT_TRUE(both.has_value());
    const auto magenta_pixels = [](const Ppm& image) {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
            const auto r = static_cast<unsigned char>(image.rgb[i]);
            const auto g = static_cast<unsigned char>(image.rgb[i + 1]);
            const auto b = static_cast<unsigned char>(image.rgb[i + 2]);
            n += r > 240 && g < 128 && b > 240;  // at least half covered
        }
        return n;
    };
    const std::size_t poppler = magenta_pixels(both->poppler);
    const std::size_t ours = magenta_pixels(both->ours);
    // The content box is 82 pt wide and at least a line high; the picture
    // would cover 320 pt square unclipped.
    EXPECT_GT(poppler, 82U * 8 * 4);
    EXPECT_LT(poppler, 140U * 40 * 4);
    EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(poppler), 0.05 * static_cast<double>(poppler));

    PdfOptions options = plain_options();
    options.pages = std::vector<std::uint64_t>{3};
    base::testing::ScratchFile pdf(".pdf");
    pdf.write(exported(doc, options).bytes);
    const std::string text = base::testing::run_tool("pdftotext " + pdf.quoted() + " -").value_or("");
    EXPECT_NE(text.find("Kickers, rules"), std::string::npos);
    EXPECT_EQ(text.find("Charts, links"), std::string::npos);
}

// Flattened at 300 ppi, a transparent frame with a drop shadow over the
// cover's artwork looks in Poppler as the renderer draws the document itself.
TEST(Pixels, FlattenedRegionsAgreeWithTheRenderer) {
    if (!base::testing::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    velmora_doc::Document doc = rgb_sample();
    doc.swatches.make_mut().push_back(colour_swatch("Teal", Color::rgb(0.0f, 0.5f, 0.5f)));
    velmora_doc::item::Item veil = rect_item(doc, {60, 200, 400, 420}, "Teal");
    veil.opacity = 0.5f;
    veil.effects.make_mut().drop_shadow.on = true;
    place(doc, 0, std::move(veil));
    velmora_compose::cache::Cache cache;
    const flatten::Passed flat = flatten::flatten(doc, cache, 300.0);
    ASSERT_EQ(flat.count, 1U);
    EXPECT_GE(agreement(flat.document, 0, &doc), 0.97);
}

// A character no font has prints the missing-glyph box the screen shows: the box's ink, seen in cells of
// 8 × 8 pixels, lies where the renderer draws it.
TEST(Pixels, MissingGlyphBoxesPrintAsTheScreenShowsThem) {
    if (!base::testing::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    velmora_doc::Document doc = facing_pages(1);
    velmora_doc::story::ParaFormat big;
    big.chars.size = 120.0;
    ASSERT_TRUE(doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 540, 300}, doc.layers->front().id,
                                   "\U0010FFFD\U0010FFFD", big));
    const std::optional<BothDrawn> both = drawn_both(doc, 0);
    ASSERT_TRUE(both.has_value());
    constexpr int kCell = 8;
    const auto inked_cells = [&](const Ppm& image) {
        std::vector<bool> cells;
        for (int cy = 0; cy + kCell <= image.height; cy += kCell) {
            for (int cx = 0; cx + kCell <= image.width; cx += kCell) {
                int dark = 0;
                for (int y = cy; y < cy + kCell; ++y) {
                    for (int x = cx; x < cx + kCell; ++x) {
                        const std::size_t i = 3 * (static_cast<std::size_t>(y) * image.width + x);
                        dark += static_cast<unsigned char>(image.rgb[i + 1]) < 128;
                    }
                }
                cells.push_back(dark >= kCell * kCell / 4);
            }
        }
        return cells;
    };
    const std::vector<bool> poppler = inked_cells(both->poppler), ours = inked_cells(both->ours);
    ASSERT_EQ(poppler.size(), ours.size());
    std::size_t drawn = 0, printed = 0, differ = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        drawn += ours[i];
        printed += poppler[i];
        differ += ours[i] != poppler[i];
    }
    // Two boxes of 120 pt at scale 2: their outlines cover dozens of cells.
    EXPECT_GT(drawn, 40U);
    EXPECT_GT(printed, 40U) << "the missing-glyph boxes print";
    EXPECT_LE(differ, drawn / 10) << drawn << " cells on screen, " << printed << " printed";
}

velmora_doc::item::Item group_item(velmora_doc::Document& doc) {
    return velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Group, {})
        .value();
}

// Transparent items over a backdrop: two overlapping half-opaque Multiply
// fills, an opaque Multiply fill, a half-opaque dashed stroke, a fill with a
// stroke and a group of two overlapping members (both half-opaque Multiply),
// and half-opaque text. `nested`: each item that is not text has its blend
// mode and opacity moved onto two groups around it, the blend mode's outside.
velmora_doc::Document transparent_items(bool nested) {
    velmora_doc::Document doc = facing_pages(1);
    doc.swatches.make_mut().push_back(colour_swatch("Sand", Color::rgb(1, 0.8f, 0.3f)));
    doc.swatches.make_mut().push_back(colour_swatch("Green", Color::rgb(0, 0.6f, 0.2f)));
    place(doc, 0, rect_item(doc, {40, 40, 560, 560}, "Sand"));
    place(doc, 0, rect_item(doc, {300, 40, 560, 300}, "Blue"));
    const auto multiply = velmora_color::blend::BlendMode::Multiply;
    const auto put = [&](velmora_doc::item::Item item) {
        if (!nested) return place(doc, 0, std::move(item));
        velmora_doc::item::Item inner = group_item(doc);
        velmora_doc::item::Item outer = group_item(doc);
        std::swap(inner.opacity, item.opacity);
        std::swap(outer.blend, item.blend);
        ASSERT_TRUE(inner.set_group({base::Shared<velmora_doc::item::Item>(std::move(item))}).has_value());
        ASSERT_TRUE(outer.set_group({base::Shared<velmora_doc::item::Item>(std::move(inner))}).has_value());
        place(doc, 0, std::move(outer));
    };
    const auto half = [&](velmora_doc::item::Item item) {
        item.opacity = 0.5f;
        item.blend = multiply;
        return item;
    };
    put(half(rect_item(doc, {80, 80, 200, 200}, "Red")));
    put(half(rect_item(doc, {140, 140, 260, 260}, "Blue")));
    velmora_doc::item::Item opaque = rect_item(doc, {340, 80, 460, 160}, "Green");
    opaque.blend = multiply;
    put(std::move(opaque));
    velmora_doc::item::Item dashed = half(rect_item(doc, {340, 200, 460, 280}));
    dashed.stroke.make_mut().swatch = "Red";
    dashed.stroke.make_mut().weight = 6;
    dashed.stroke.make_mut().type = velmora_doc::item::StrokeType::dashed({12, 6});
    put(std::move(dashed));
    velmora_doc::item::Item framed = half(rect_item(doc, {80, 320, 240, 440}, "Green"));
    framed.stroke.make_mut().swatch = "Red";
    framed.stroke.make_mut().weight = 10;
    put(std::move(framed));
    velmora_doc::item::Item members = half(group_item(doc));
    EXPECT_TRUE(members
                    .set_group({base::Shared<velmora_doc::item::Item>(rect_item(doc, {300, 320, 420, 440}, "Red")),
                                base::Shared<velmora_doc::item::Item>(rect_item(doc, {360, 380, 480, 500}, "Green"))})
                    .has_value());
    put(std::move(members));
    const auto text = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {60, 460, 300, 540},
                                         doc.layers->front().id, "Half", {});
    EXPECT_TRUE(text.has_value());
    if (text) doc.item_mut(text->first)->opacity = 0.5f;
    return doc;
}

// A page drawn at 72 dpi by Poppler and by Ghostscript.
std::vector<Ppm> drawn_by_readers(const std::vector<std::uint8_t>& bytes) {
    base::testing::ScratchFile pdf(".pdf");
    pdf.write(bytes);
    base::testing::ScratchFile poppler(".ppm");
    base::testing::ScratchFile ghostscript(".ppm");
    const std::string stem = poppler.path().string().substr(0, poppler.path().string().size() - 4);
    EXPECT_TRUE(base::testing::run_tool("pdftoppm -r 72 -singlefile " + pdf.quoted() + " '" + stem + "'"));
    EXPECT_TRUE(base::testing::run_tool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" +
                                        ghostscript.quoted() + " " + pdf.quoted()));
    std::vector<Ppm> out;
    for (const auto* file : {&poppler, &ghostscript}) {
        if (auto image = read_ppm(file->path())) out.push_back(std::move(*image));
    }
    return out;
}

// Whether the pixel's 3 × 3 neighbourhood holds one colour (±2 per channel).
bool inside_a_colour(const Ppm& image, int x, int y) {
    const auto at = [&](int px, int py, int c) {
        return static_cast<int>(static_cast<unsigned char>(image.rgb[(static_cast<std::size_t>(py) * image.width + px) * 3 + c]));
    };
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = std::clamp(x + dx, 0, image.width - 1);
            const int ny = std::clamp(y + dy, 0, image.height - 1);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(at(nx, ny, c) - at(x, y, c)) > 2) return false;
            }
        }
    }
    return true;
}

// An item that paints one mark composites it without a group, and the others
// in one group each, yet Poppler and Ghostscript draw the page as they draw
// the same items with their blend mode and opacity on nested groups, within
// 2 levels per channel. Ghostscript agrees on every pixel; Poppler draws an
// edge inside a group a pixel wider (a fill ending on a pixel boundary darkens
// the next pixel too), so with Poppler edge pixels are left out.
TEST(Pixels, MarksWithoutGroupsCompositeAsGroupsDo) {
    if (!base::testing::have_tool("pdftoppm") || !base::testing::have_tool("gs")) GTEST_SKIP() << "Poppler or gs missing";
    const ExportReport bare = exported(transparent_items(false));
    const ExportReport nested = exported(transparent_items(true));
    expect_valid(bare.bytes);
    expect_valid(nested.bytes);
    // The fill with its stroke, the group and the text.
    EXPECT_EQ(count_of(text_of(bare.bytes), "/Subtype/Form"), 3U);
    const std::vector<Ppm> ours = drawn_by_readers(bare.bytes);
    const std::vector<Ppm> groups = drawn_by_readers(nested.bytes);
    ASSERT_EQ(ours.size(), 2U);
    ASSERT_EQ(groups.size(), 2U);
    for (std::size_t reader = 0; reader < 2; ++reader) {
        const bool poppler = reader == 0;
        const Ppm& a = ours[reader];
        const Ppm& b = groups[reader];
        ASSERT_EQ(a.rgb.size(), b.rgb.size()) << (poppler ? "Poppler" : "Ghostscript");
        std::size_t off = 0;
        int worst = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 3;
                int d = 0;
                for (std::size_t c = 0; c < 3; ++c) {
                    d = std::max(d, std::abs(static_cast<unsigned char>(a.rgb[i + c]) -
                                             static_cast<unsigned char>(b.rgb[i + c])));
                }
                if (d <= 2 || (poppler && !(inside_a_colour(a, x, y) && inside_a_colour(b, x, y)))) continue;
                ++off;
                worst = std::max(worst, d);
            }
        }
        EXPECT_EQ(off, 0U) << (poppler ? "Poppler" : "Ghostscript") << ": pixels off by up to " << worst;
    }
}

}  // namespace
