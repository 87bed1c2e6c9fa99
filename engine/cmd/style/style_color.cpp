// Colours applied without a swatch of their own: the colour parameter
// grammar, the hidden swatches that hold such colours, "object.color" on
// items and text, and "color.sample", the eyedropper on placed images.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/record.hpp"
#include "base/numeric.hpp"
#include "color/swatch.hpp"
#include "doc/item/item.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/bezier.hpp"
#include "images/images.hpp"

namespace velmora_engine::cmd::style {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_color::Color;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;

// A parameter number as a colour component: none when it does not fit a
// 32-bit float (a document never holds a number it cannot write back).
std::optional<float> color_component(double value) {
    const auto narrowed = static_cast<float>(value);
    if (!std::isfinite(narrowed)) return std::nullopt;
    return narrowed;
}

// Why a component is refused: none when `value` (given on the 0..`scale` scale) is within it.
std::optional<std::string> color_range_problem(double value, double scale) {
    if (value >= 0.0 && value <= scale) return std::nullopt;
    return fmt::format("color component {} is outside 0..{}", value, scale);
}

std::expected<Color, std::string> color_from_rgb_array(const base::json::Array& array) {
    if (array.size() < 3) return std::unexpected(std::string());
    std::array<double, 3> v{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!array[i].is_number()) return std::unexpected(std::string());
        v[i] = array[i].as_f64();
    }
    for (const double x : v) {
        if (auto problem = color_range_problem(x, 255.0)) return std::unexpected(std::move(*problem));
    }
    // One component above 1 puts all three on the 0..255 scale.
    if (std::ranges::any_of(v, [](double x) { return x > 1; })) {
        for (double& x : v) x /= 255.0;
    }
    const auto r = color_component(v[0]);
    const auto g = color_component(v[1]);
    const auto b = color_component(v[2]);
    if (!r || !g || !b) return std::unexpected(std::string());
    return Color::rgb(*r, *g, *b);
}

std::expected<Color, std::string> color_from_percentages(const Object& object) {
    std::array<float, 4> v{};
    constexpr std::array<std::string_view, 4> kKeys{"c", "m", "y", "k"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const Value* given = object.find(kKeys[i]);
        if (!given || !given->is_number()) return std::unexpected(std::string());
        if (auto problem = color_range_problem(given->as_f64(), 100.0)) return std::unexpected(std::move(*problem));
        const auto component = color_component(given->as_f64() / 100.0);
        if (!component) return std::unexpected(std::string());
        v[i] = *component;
    }
    return Color::cmyk(v[0], v[1], v[2], v[3]);
}

// A tagged colour's components, each 0..1.
std::expected<Color, std::string> color_in_range(const Color& color) {
    std::vector<float> parts;
    if (const auto* rgb = color.if_rgb()) parts = {rgb->r, rgb->g, rgb->b};
    if (const auto* cmyk = color.if_cmyk()) parts = {cmyk->c, cmyk->m, cmyk->y, cmyk->k};
    if (const auto* gray = color.if_gray()) parts = {gray->k};
    for (const float part : parts) {
        if (auto problem = color_range_problem(part, 1.0)) return std::unexpected(std::move(*problem));
    }
    return color;
}

bool is_process_color(const Swatch& swatch, const Color& color) {
    const auto* value = std::get_if<SwatchValue::Color>(&swatch.value.value);
    return value && value->color_type == velmora_color::swatch::ColorType::Process && value->color == color;
}

// --- the eyedropper ---------------------------------------------------------------

// The raster kinds whose pixels can be sampled; placed PDF pages, SVG and EPS
// graphics give none.
bool sampled_media_type(std::string_view mime) {
    constexpr std::array<std::string_view, 7> kTypes{"image/jpeg", "image/png",  "image/gif",
                                                     "image/webp", "image/tiff", "image/bmp",
                                                     "image/vnd.adobe.photoshop"};
    return std::ranges::find(kTypes, mime) != kTypes.end();
}

// The last image decoded for sampling, kept for the next click on the same
// file: an eyedropper is clicked again and again over one picture, and a
// large one takes seconds to decode. Asset bytes never change, so a buffer is
// known by its identity (the handle kept here holds it). One image at most.
struct SampleDecodeCache {
    std::mutex mutex;
    std::optional<velmora_doc::Bytes> bytes;
    std::shared_ptr<const velmora_images::RgbaImage> image;
};

std::shared_ptr<const velmora_images::RgbaImage> decoded_for_sampling(const velmora_doc::Bytes& bytes) {
    static SampleDecodeCache cache;
    {
        std::lock_guard lock(cache.mutex);
        if (cache.bytes && cache.bytes->ptr_eq(bytes)) return cache.image;
        // Let the previous image go before the next one is decoded.
        cache.bytes.reset();
        cache.image.reset();
    }
    auto decoded = velmora_images::decode_rgba(*bytes);
    std::shared_ptr<const velmora_images::RgbaImage> image;
    if (decoded) image = std::make_shared<const velmora_images::RgbaImage>(std::move(*decoded));
    std::lock_guard lock(cache.mutex);
    cache.bytes = bytes;
    cache.image = image;
    return image;
}

// A pixel index along one axis: the scaled position, floored, kept within the image.
std::uint64_t sample_pixel_index(double pixels, double position, double extent) {
    const double scaled = std::floor(std::max(0.0, pixels * position / extent));
    const double capped = std::min(scaled, 4294967295.0);
    return std::min(static_cast<std::uint64_t>(pixels) - 1, static_cast<std::uint64_t>(capped));
}

std::optional<Sample> sample_graphic(const Document& doc, const velmora_doc::item::Item& item,
                                     const velmora_doc::item::Graphic& graphic, const velmora_geom::Affine& to_spread,
                                     velmora_geom::Point point) {
    const auto from_spread = to_spread.inverse();
    if (!from_spread) return std::nullopt;
    const velmora_geom::Point local = from_spread->apply(point);
    // The frame's outline clips the image.
    const velmora_geom::BezierPath outline = item.path.to_bezpath();
    if (outline.empty() || outline.winding(local) == 0) return std::nullopt;
    // The image's extent clips the frame.
    const auto from_item = graphic.xf.inverse();
    if (!from_item) return std::nullopt;
    const velmora_geom::Point at = from_item->apply(local);
    const double width = graphic.size[0];
    const double height = graphic.size[1];
    if (!(width > 0 && height > 0)) return std::nullopt;
    if (!(at.x >= 0 && at.x < width && at.y >= 0 && at.y < height)) return std::nullopt;

    const auto* asset = doc.assets.find(graphic.asset);
    if (!asset || !sampled_media_type((*asset)->mime)) return std::nullopt;
    const auto image = decoded_for_sampling((*asset)->bytes);
    if (!image || image->width == 0 || image->height == 0) return std::nullopt;
    const std::uint64_t x = sample_pixel_index(image->width, at.x, width);
    const std::uint64_t y = sample_pixel_index(image->height, at.y, height);
    const std::uint64_t offset = 4 * (y * image->width + x);
    if (offset + 4 > image->pixels.size()) return std::nullopt;
    const std::uint8_t* px = image->pixels.data() + offset;
    // A fully transparent pixel lets the items below answer.
    if (px[3] == 0) return std::nullopt;
    return Sample{item.id, Color::rgb(static_cast<float>(px[0]) / 255.0f, static_cast<float>(px[1]) / 255.0f,
                                      static_cast<float>(px[2]) / 255.0f)};
}

}  // namespace

// --- colour parameters and unnamed colours ----------------------------------------

std::expected<Color, std::string> read_color(const Value& value) {
    if (const auto* text = value.if_string()) {
        if (auto color = Color::from_hex(*text)) return *color;
        return std::unexpected(std::string());
    }
    if (const base::json::Array* array = value.if_array()) return color_from_rgb_array(*array);
    if (const Object* object = value.if_object()) {
        // A tagged colour is read in its own form only, never as percentages.
        if (object->find("model")) {
            auto read = base::json::read<Color>(value);
            if (!read) return std::unexpected(std::string());
            return color_in_range(*read);
        }
        return color_from_percentages(*object);
    }
    return std::unexpected(std::string());
}

std::optional<Color> parse_color(const Value& value) {
    auto color = read_color(value);
    if (!color) return std::nullopt;
    return *color;
}

std::string value_name(const Color& color) {
    if (const auto* cmyk = color.if_cmyk()) return velmora_color::swatch::cmyk_name(cmyk->c, cmyk->m, cmyk->y, cmyk->k);
    const std::array<float, 3> rgb = color.to_rgb();
    auto level = [](float v) { return base::saturating_round<std::int32_t>(v * 255.0f); };
    return fmt::format("R={} G={} B={}", level(rgb[0]), level(rgb[1]), level(rgb[2]));
}

std::string color_swatch(Document& doc, const Color& color) {
    for (const Swatch& swatch : *doc.swatches) {
        if (is_process_color(swatch, color)) return swatch.name;
    }
    const std::string name = velmora_doc::styles::Styles::unique_name(
        [&](std::string_view candidate) { return doc.swatch(candidate) != nullptr; }, value_name(color));
    doc.swatches.make_mut().push_back(Swatch{.name = name,
                                             .value = {SwatchValue::Color{color, velmora_color::swatch::ColorType::Process}},
                                             .locked = false,
                                             .named = false,
                                             .hidden = true});
    return name;
}

void color_items(Document& doc, std::span<const ItemId> ids, std::string_view swatch, bool stroke) {
    for (ItemId id : ids) {
        velmora_doc::item::Item* item = doc.item_mut(id);
        if (!item) continue;
        if (stroke) {
            item->stroke.make_mut().swatch = swatch;
            item->stroke.make_mut().tint = 1.0f;
        } else {
            item->fill.make_mut().swatch = swatch;
            item->fill.make_mut().tint = 1.0f;
        }
    }
}

// --- sampling placed images ------------------------------------------------------

std::optional<Sample> sample_item(const Document& doc, const velmora_doc::item::Item& item,
                                  const velmora_geom::Affine& parent, std::size_t depth, velmora_geom::Point point) {
    if (depth > kMaxSampleDepth || item.hidden) return std::nullopt;
    const velmora_geom::Affine to_spread = parent * item.xf;
    if (const auto* group = std::get_if<velmora_doc::item::Group>(&item.content)) {
        for (auto member = group->items.rbegin(); member != group->items.rend(); ++member) {
            if (auto found = sample_item(doc, **member, to_spread, depth + 1, point)) return found;
        }
        return std::nullopt;
    }
    if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content)) {
        return sample_graphic(doc, item, *graphic, to_spread, point);
    }
    return std::nullopt;
}

std::optional<Sample> image_color_at(const Document& doc, const velmora_doc::edit::SpreadRef& ref,
                                     velmora_geom::Point point) {
    const velmora_doc::page::Spread* spread = doc.spread(ref);
    if (!spread) return std::nullopt;
    const auto& layers = *doc.layers;
    // Each item's place in the layer list, or none for an unknown layer.
    auto layer_index = [&](LayerId id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (layers[i].id == id) return i;
        }
        return std::nullopt;
    };
    // Sorted by layer, the last-listed layer first (an unknown layer with it);
    // visited from the end: the first-listed layer's frontmost item first.
    struct Entry {
        std::size_t key;
        const velmora_doc::item::Item* item;
        bool visible;
    };
    std::vector<Entry> order;
    order.reserve(spread->items.size());
    for (const auto& item : spread->items) {
        const auto index = layer_index(item->layer);
        order.push_back(Entry{index ? layers.size() - 1 - *index : 0, &*item, !index || layers[*index].visible});
    }
    std::ranges::stable_sort(order, {}, &Entry::key);
    for (auto entry = order.rbegin(); entry != order.rend(); ++entry) {
        if (!entry->visible) continue;
        if (auto found = sample_item(doc, *entry->item, velmora_geom::Affine::identity(), 0, point)) return found;
    }
    return std::nullopt;
}

// --- handlers ------------------------------------------------------------------------

Result apply_color(Session& session, const Value& params) {
    const Value* given = params.find("color");
    const auto color = given ? read_color(*given) : std::unexpected(std::string());
    if (!color) return std::unexpected(bad("object.color", color.error().empty() ? "missing or bad color" : color.error()));
    const bool stroke = str_param(params, "target") == "stroke";

    // Items named by the call, else the text the call or the selection points
    // at, else the selected items.
    std::vector<ItemId> items;
    bool on_text = false;
    if (params.find("ids") || params.find("id")) {
        auto named = targets(session, params);
        if (!named) return std::unexpected(named.error());
        items = std::move(*named);
    } else if (true_param(params, "text")) {
        on_text = true;
    } else {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        if (state->selection.text || state->selection.cells) {
            on_text = true;
        } else {
            auto selected = targets(session, params);
            if (!selected) return std::unexpected(selected.error());
            items = std::move(*selected);
        }
    }
    std::vector<text::Target> ranges;
    if (on_text) {
        ranges = text::format_targets(session);
        if (ranges.empty()) return std::unexpected(bad("object.color", "select the text to colour"));
    }
    // At a bare caret nothing is coloured: the colour becomes the typing format.
    const bool caret = ranges.size() == 1 && ranges[0].start >= ranges[0].end;

    std::string name;
    auto edited = session.edit([&](Document& doc, Selection&) -> Result {
        name = color_swatch(doc, *color);
        color_items(doc, items, name, stroke);
        if (!caret && !ranges.empty()) {
            velmora_doc::attrs::CharAttrs attrs;
            if (stroke) {
                attrs.stroke = name;
                attrs.stroke_tint = 1.0f;
            } else {
                attrs.fill = name;
                attrs.fill_tint = 1.0f;
            }
            text::apply_char_attrs(doc, ranges, attrs, {});
        }
        Object result;
        result.insert_or_assign("swatch", Value(name));
        return Value(std::move(result));
    });
    if (!edited) return edited;
    if (caret) {
        Object typing;
        typing.insert_or_assign(stroke ? "stroke" : "fill", Value(name));
        typing.insert_or_assign(stroke ? "strokeTint" : "fillTint", Value(1.0));
        if (auto typed = text::format_chars(session, Value(std::move(typing))); !typed) {
            return std::unexpected(typed.error());
        }
    }
    return edited;
}

Result sample_color(Session& session, const Value& params) {
    const auto at = point_param(params, "at");
    if (!at) return std::unexpected(bad("color.sample", "missing at"));
    const auto spread = spread_param(params, "color.sample");
    if (!spread) return std::unexpected(spread.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto ref = spread->kind == SpreadRef::Kind::Parent ? velmora_doc::edit::SpreadRef::parent(spread->index)
                                                             : velmora_doc::edit::SpreadRef::doc(spread->index);
    const auto sample = image_color_at(*state->doc, ref, velmora_geom::Point{at->x, at->y});
    if (!sample) return std::unexpected(bad("color.sample", "no placed image under the point"));

    // The sampled colour is applied as its 8-bit hex text.
    const std::string hex = sample->color.to_hex();
    auto applied = apply_color(session, with_param(params, "color", Value(hex)));
    if (!applied) return applied;
    Object result = applied->is_object() ? applied->as_object() : Object{};
    result.insert_or_assign("color", Value(hex));
    result.insert_or_assign("from", Value(static_cast<std::uint64_t>(sample->frame)));
    return Value(std::move(result));
}

}  // namespace velmora_engine::cmd::style
