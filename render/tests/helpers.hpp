// Helpers shared by the renderer's tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <cstdint>
#include <ostream>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "base/testing/pdf_files.hpp"
#include "base/testing/log_capture.hpp"
#include "images/images.hpp"
#include "compose/flow/composed_story.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "geom/shapes.hpp"
#include "render/display_state.hpp"
#include "render/raster/context.hpp"
#include "render/raster/resources.hpp"
#include "render/renderer.hpp"

namespace velmora_render::testing {

// The messages the renderer logs while it exists.
class RenderLog {
public:
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& record : capture_.records())
            if (record.target == "velmora_render") out.push_back(record.message);
        return out;
    }

private:
    base::testing::LogCapture capture_;
};

// One premultiplied RGBA pixel.
struct Px {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    friend bool operator==(const Px&, const Px&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Px& p) {
        return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
    }
};

// Whether every channel of a lies within `tolerance` of b's.
inline bool near(const Px& a, const Px& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] Px at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// Rasterises the context into a new bitmap; the test fails on an error.
inline Bitmap rasterise(raster::RenderContext& ctx, raster::Resources& resources) {
    Bitmap out{ctx.width(), ctx.height(), std::vector<std::uint8_t>(std::size_t{4} * ctx.width() * ctx.height())};
    auto done = ctx.rasterise(resources, out.pixels);
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().text());
    return out;
}

// A swatch of an RGB colour.
inline velmora_color::swatch::Swatch rgb_swatch(std::string name, float r, float g, float b) {
    velmora_color::swatch::Swatch s;
    s.name = std::move(name);
    s.value.value = velmora_color::swatch::SwatchValue::Color{velmora_color::Color::rgb(r, g, b)};
    return s;
}

// A new item with a rectangle outline, filled with a swatch and no stroke.
inline velmora_doc::item::Item box_item(velmora_doc::ids::ItemId id, const velmora_geom::Rect& r,
                                        std::string fill = "[None]") {
    auto item =
        velmora_doc::item::Item::make(id, 1, velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle(r));
    EXPECT_TRUE(item.has_value());
    velmora_doc::item::Item out = item ? std::move(*item) : velmora_doc::item::Item{};
    out.fill.make_mut().swatch = std::move(fill);
    return out;
}

// A stroke of a swatch and weight, solid and centred.
inline velmora_doc::item::Stroke stroke_of(std::string swatch, double weight) {
    velmora_doc::item::Stroke s;
    s.swatch = std::move(swatch);
    s.weight = weight;
    return s;
}

inline velmora_doc::item::Item group_item(velmora_doc::ids::ItemId id, std::vector<velmora_doc::item::Item> members) {
    velmora_doc::item::Item group = velmora_doc::item::Item::make(id, 1, velmora_doc::item::Shape::Group, {}).value();
    std::vector<base::Shared<velmora_doc::item::Item>> shared;
    for (auto& m : members) shared.emplace_back(std::move(m));
    EXPECT_TRUE(group.set_group(std::move(shared)).has_value());
    return group;
}

// Items drawn on their own, without a document: the default swatches and
// "Red", "Green", "Blue", "Grey" (50 %), a scale from points to pixels.
struct ItemScene {
    std::vector<velmora_color::swatch::Swatch> swatches = [] {
        auto list = velmora_color::swatch::default_swatches();
        list.push_back(rgb_swatch("Red", 1, 0, 0));
        list.push_back(rgb_swatch("Green", 0, 1, 0));
        list.push_back(rgb_swatch("Blue", 0, 0, 1));
        list.push_back(rgb_swatch("Grey", 0.5f, 0.5f, 0.5f));
        return list;
    }();
    std::vector<velmora_doc::item::StrokeStyleDef> stroke_styles;
    bool overprint_black = true;
    RenderOptions options;
    Renderer renderer;
    raster::Resources resources;

    [[nodiscard]] DrawPass pass(std::uint32_t width, std::uint32_t height, double scale) const {
        DrawPass p;
        p.doc.swatches = &swatches;
        p.doc.stroke_styles = &stroke_styles;
        p.doc.overprint_black = overprint_black;
        p.options = &options;
        p.xf = velmora_geom::Affine::scale(scale);
        p.clip = {0, 0, width / scale, height / scale};
        p.pixel = 1.0 / scale;
        return p;
    }

    // Records the items into a context of that size (scale pixels a point).
    raster::RenderContext record(const std::vector<velmora_doc::item::Item>& items, std::uint16_t width,
                                 std::uint16_t height, double scale = 1.0) {
        raster::RenderContext ctx(width, height, 0);
        const DrawPass p = pass(width, height, scale);
        renderer.items_drawn = 0;
        for (const auto& item : items) renderer.draw_item(ctx, p, item, velmora_geom::Affine::identity(), false, 0);
        ctx.flush();
        return ctx;
    }

    Bitmap draw(const std::vector<velmora_doc::item::Item>& items, std::uint16_t width, std::uint16_t height,
                double scale = 1.0) {
        raster::RenderContext ctx = record(items, width, height, scale);
        return rasterise(ctx, resources);
    }
};

// How many ops of a kind a recording holds, and how many of its layers mix
// with a mode or compose with a composition.
inline std::size_t count_ops(const raster::RenderContext& ctx, raster::OpKind kind) {
    std::size_t n = 0;
    for (const auto& op : ctx.display_list().ops) n += op.kind == kind;
    return n;
}
inline std::size_t count_layers(const raster::RenderContext& ctx, raster::BlendMode mix,
                                raster::Compose compose = raster::Compose::SourceOver) {
    std::size_t n = 0;
    for (const auto& layer : ctx.display_list().layers) n += layer.mix == mix && layer.compose == compose;
    return n;
}

// A new facing-pages Letter document: spread 0 holds page 0 (right), spread
// 1 pages 1 (left) and 2 (right); parent "A" has two pages and is applied to
// every page. Swatches "Red" and "Blue" added.
inline velmora_doc::Document facing_document(std::uint64_t pages = 3) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.bleed = {9, 9, 0, 9};
    auto made = velmora_doc::Document::make(params);
    EXPECT_TRUE(made.has_value());
    velmora_doc::Document doc = made ? std::move(*made) : velmora_doc::Document{};
    doc.swatches.make_mut().push_back(rgb_swatch("Red", 1, 0, 0));
    doc.swatches.make_mut().push_back(rgb_swatch("Blue", 0, 0, 1));
    return doc;
}

// Puts a filled rectangle on a spread (on the document's first layer).
inline velmora_doc::ids::ItemId add_box(velmora_doc::Document& doc, const velmora_doc::edit::SpreadRef& where, const velmora_geom::Rect& r, std::string fill) {
    velmora_doc::item::Item item = box_item(doc.take_id(), r, std::move(fill));
    item.layer = doc.layers->front().id;
    const auto id = doc.insert_item(where, std::move(item), std::nullopt);
    EXPECT_TRUE(id.has_value());
    return id ? *id : 0;
}

// The compiled-in "Source Sans 3" face of the process-wide font database.
inline velmora_fonts::fontdb::FacePtr sans_face(std::string_view style = "Regular") {
    return velmora_fonts::fontdb::FontDb::global().scoped(0).face("Source Sans 3", style);
}

// A run style filled with a swatch, not stroked, bars in the fill's colour.
inline velmora_compose::RunStyle fill_style(std::string fill = "[Black]", double size = 12.0) {
    velmora_compose::RunStyle s;
    s.fill = fill;
    s.stroke = "[None]";
    s.underline_color = fill;
    s.strike_color = fill;
    s.size = size;
    s.underline_offset = 0.12 * size;
    s.underline_weight = size / 14.0;
    s.strike_offset = -0.3 * size;
    s.strike_weight = size / 14.0;
    return s;
}

// The text shaped in the face at `size` points as one line from (x, baseline),
// every glyph in run style `style`; each glyph stands for the bytes of its
// cluster.
inline velmora_compose::Line shaped_line(const velmora_fonts::fontdb::FacePtr& face, std::string_view text, double size,
                                         double x, double baseline, std::uint32_t style = 0) {
    const auto shaped = velmora_fonts::shape_with_context(*face, text, {}, velmora_fonts::identity_map, {});
    const double scale = size / face->units_per_em;
    velmora_compose::Line line;
    line.baseline = baseline;
    line.ascent = face->ascent * scale;
    line.descent = std::abs(face->descent) * scale;
    line.x0 = x;
    line.end = text.size();
    double pen = x;
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        const auto& g = shaped[i];
        velmora_compose::PlacedGlyph p;
        p.face = velmora_fonts::fontdb::FaceRef::of(face);
        p.x = pen + g.x_offset * scale;
        p.y = -g.y_offset * scale;
        p.advance = g.x_advance * scale;
        p.x_scale = scale;
        p.y_scale = scale;
        p.cluster = static_cast<std::uint32_t>(g.cluster);
        const std::size_t next = i + 1 < shaped.size() ? shaped[i + 1].cluster : text.size();
        p.cluster_len = static_cast<std::uint32_t>(next - g.cluster);
        p.glyph = g.glyph_id;
        p.style = style;
        line.glyphs.push_back(p);
        pen += p.advance;
    }
    line.text_end_x = pen;
    line.x1 = pen;
    return line;
}

// A composed story of one frame (item `frame`) holding the lines.
inline std::shared_ptr<const velmora_compose::ComposedStory> one_frame_story(
    std::vector<velmora_compose::Line> lines, std::vector<velmora_compose::RunStyle> styles,
    velmora_doc::ids::ItemId frame = 1, velmora_doc::ids::StoryId story = 1) {
    auto out = std::make_shared<velmora_compose::ComposedStory>();
    velmora_compose::FrameText text;
    text.item = frame;
    text.lines = std::move(lines);
    out->frames.push_back(std::move(text));
    out->styles = std::move(styles);
    out->story = story;
    return out;
}

// Sets the thread's display state for a test's lifetime.
struct DisplayStateScope {
    DisplayStateScope(bool separations, std::uint8_t plate, bool rich_black) {
        SEPARATION = {separations, plate};
        RICH_BLACK = rich_black;
    }
    ~DisplayStateScope() {
        SEPARATION = {};
        RICH_BLACK = false;
    }
};

using base::testing::handmade_pdf;

// A stream object's body.
inline std::string pdf_stream(const std::string& content, const std::string& dict_extra = "") {
    return fmt::format("<</Length {}{}>>\nstream\n{}\nendstream", content.size(), dict_extra, content);
}

// A PDF of one page per (page dictionary extras, content) pair: objects 1 the
// catalog, 2 the page tree, then each page and its content.
inline std::vector<std::uint8_t> pages_pdf(const std::vector<std::pair<std::string, std::string>>& pages) {
    std::vector<std::string> objects{"<</Type/Catalog/Pages 2 0 R>>", ""};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t page = 3 + 2 * i;
        kids += fmt::format("{} 0 R ", page);
        objects.push_back(fmt::format("<</Type/Page/Parent 2 0 R{}/Contents {} 0 R>>", pages[i].first, page + 1));
        objects.push_back(pdf_stream(pages[i].second));
    }
    objects[1] = fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, pages.size());
    return handmade_pdf(objects);
}

// Straight RGBA of a PNG file, premultiplied like our pixmaps.
inline std::optional<Bitmap> premultiplied_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = velmora_images::decode_rgba(bytes);
    if (!image) return std::nullopt;
    for (std::size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
        const unsigned a = image->pixels[i + 3];
        for (int c = 0; c < 3; ++c) image->pixels[i + c] = static_cast<std::uint8_t>((image->pixels[i + c] * a + 127) / 255);
    }
    return Bitmap{image->width, image->height, std::move(image->pixels)};
}

}  // namespace velmora_render::testing
