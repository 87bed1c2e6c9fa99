// Media frames: placed video and sound, with the playback options the
// interactive exporters write and an optional still image (the poster) drawn
// in the frame.
#include "engine/cmd/interactive/media.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document/assets.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/format.hpp"
#include "geom/shapes.hpp"
#include "images/images.hpp"
#include "render/pdf/pdf_page.hpp"

namespace velmora_engine::cmd::media {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Graphic;
using velmora_doc::item::MediaOptions;

// Both ways of placing media assign this whole set, so putting a new file into a frame that
// already held media also resets its playback options and drops its poster.
constexpr MediaOptions kNewMediaOptions{.play_on_page_load = false, .loop = false, .controls = true, .poster = {}};

bool is_video_mime(std::string_view mime) { return mime.starts_with("video/"); }

// The graphic content that shows the media asset in a frame whose top-left
// corner is (left, top).
Graphic media_content(velmora_doc::ids::AssetId asset, double left, double top, double width, double height) {
    // The size stays in the media's own coordinates, starting at 0, and the translation moves it
    // to the frame's corner. A frame at (100, 50) measuring 320 by 180 thus gets that size and a
    // shift by (100, 50).
    Graphic graphic;
    graphic.asset = asset;
    graphic.size = {width, height};
    graphic.xf = velmora_geom::Affine::translate({left, top});
    graphic.auto_fit = velmora_doc::item::Fitting::None;
    graphic.fit_align = 4;
    graphic.crop = {};
    return graphic;
}

// The top-left corner of the text area of a spread's first page.
velmora_geom::Point media_default_origin(const Document& doc, const velmora_doc::edit::SpreadRef& ref) {
    const auto* spread = doc.spread(ref);
    // A spread that can't be found or has no pages still gives a usable place, so placing goes on
    // and leaves any error to insert_item.
    if (spread == nullptr || spread->pages.empty()) return {36.0, 36.0};
    const velmora_doc::page::Page& page = spread->pages.front();
    // On a left page the outer margin is at the left edge; on the others the inner one is. A right
    // page starting at x 600 with an inside margin of 50 gives x 650.
    const double left = page.side == velmora_doc::page::PageSide::Left ? page.margins.outside : page.margins.inside;
    return {page.x + left, page.margins.top};
}

// The poster file is read and checked before the edit starts, so an unreadable one is refused with
// the document untouched. Inside the edit the poster is stored once and its id shared by all the
// media items among the targets.
Result media_options(Session& session, const Value& params) {
    constexpr std::string_view kName = "media.options";
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    std::optional<velmora_doc::Asset> poster;
    const Value* poster_param = params.find("poster");
    // `poster` has three meanings: an object sets a new image, null takes the present one away,
    // and a missing value, or one of another type, leaves it alone.
    if (poster_param && poster_param->is_object()) {
        auto source = file::read_source(*poster_param, "place");
        if (!source) return std::unexpected(source.error());
        const auto size = velmora_render::image_size(source->bytes);
        if (!size) return std::unexpected(bad(kName, "the poster isn't a readable image"));
        poster.emplace();
        poster->name = std::move(source->name);
        poster->mime = std::string(velmora_images::mime(source->bytes));
        poster->link = std::move(source->link);
        poster->pixels = *size;
        // The bytes are moved out last, because the size and the MIME type above are read from
        // them.
        poster->bytes = velmora_doc::Bytes(std::move(source->bytes));
    }
    const bool clear_poster = poster_param && poster_param->is_null();
    // These stay empty when the parameter is missing, which is how an option the caller didn't
    // name keeps its value on each item.
    const auto play = bool_param(params, "playOnPageLoad");
    const auto loop = bool_param(params, "loop");
    const auto controls = bool_param(params, "controls");
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::optional<velmora_doc::ids::AssetId> poster_id;
        if (poster) {
            poster->id = doc.take_id();
            auto id = velmora_doc::assets::insert_asset(doc.assets, *poster);
            if (!id) return std::unexpected(EngineError::from(id.error()));
            // The id that insert_asset returns is the one to use, not the one just taken:
            // identical files share one asset, so it may be that of an asset already in the
            // document.
            poster_id = *id;
        }
        bool any = false;
        for (const ItemId id : *ids) {
            const auto* item = doc.item(id);
            // Targets without media are skipped, so a mixed selection works; the command fails
            // only if none of them has media. `any` is set even when the options turn out the
            // same, so repeating a setting is no error.
            if (item == nullptr || !item->media) continue;
            any = true;
            MediaOptions next = *item->media;
            if (play) next.play_on_page_load = *play;
            if (loop) next.loop = *loop;
            if (controls) next.controls = *controls;
            if (poster_id) next.poster = poster_id;
            if (clear_poster) next.poster.reset();
            // The options are changed in a copy and compared, so item_mut is called only for items
            // that really differ.
            if (next != *item->media) doc.item_mut(id)->media = next;
        }
        if (!any) return std::unexpected(bad(kName, "select a video or sound"));
        return Value();
    });
}

Result media_get(Session& session, const Value& params) {
    constexpr std::string_view kName = "media.get";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // An explicit id wins. Otherwise only the first selected item is looked at, so media further
    // on in a selection is not found.
    std::optional<ItemId> id = id_param(params, "id");
    if (!id && !state->selection.items.empty()) id = state->selection.items.front();
    const auto* item = id ? state->doc->item(*id) : nullptr;
    if (item == nullptr) return std::unexpected(bad(kName, "no such object"));
    const auto* graphic = std::get_if<Graphic>(&item->content);
    // Both parts are needed: the playback options sit on the item, while the asset that gives kind
    // and name is reached through its graphic content.
    if (!item->media || graphic == nullptr) return std::unexpected(bad(kName, "not a video or sound"));
    const auto* held = state->doc->assets.find(graphic->asset);
    // Kind and name stay null if the asset isn't in the document, and kind also if its MIME type
    // is neither video nor audio. The playback options are answered all the same.
    Value kind;
    Value name;
    if (held != nullptr) {
        const velmora_doc::Asset& asset = **held;
        if (asset.mime.starts_with("video/")) kind = Value("video");
        if (asset.mime.starts_with("audio/")) kind = Value("audio");
        name = Value(asset.name);
    }
    const MediaOptions& options = *item->media;
    return Value(Object{{"kind", std::move(kind)},
                        {"name", std::move(name)},
                        {"playOnPageLoad", Value(options.play_on_page_load)},
                        {"loop", Value(options.loop)},
                        {"controls", Value(options.controls)},
                        {"poster", options.poster ? Value(std::uint64_t{*options.poster}) : Value()}});
}

constexpr CommandSpec kMediaSpecs[] = {
    {.name = "media.options",
     .label = "Media Options",
     .params = "{ids?, playOnPageLoad?, loop?, controls?, poster?: {path | base64+name} | null (placeholder)} — for placed video and sound",
     .enabled = &cmd::has_selection,
     .run = &media_options,
     .record = true,
     .undo = true},
    {.name = "media.get",
     .label = "Media",
     .params = "{id?} → {kind, name, playOnPageLoad, loop, controls, poster}",
     .enabled = &cmd::has_selection,
     .run = &media_get},
};

}  // namespace

std::span<const CommandSpec> specs() { return kMediaSpecs; }

// The checks and the choice of frame come first, then one edit stores the asset, fills or makes
// the frame and selects it. The bytes are taken by value and moved into the asset, so they are not
// to be read after that.
Result place_media(Session& session, const Value& params, std::string_view name, std::string_view mime,
                   std::vector<std::uint8_t> bytes, std::optional<std::string> link) {
    constexpr std::string_view kPlace = "file.place";
    constexpr std::uint64_t kLimit = velmora_format::MAX_ASSET_BYTES;
    // The native file keeps no larger asset, so such a document could not be saved.
    if (bytes.size() > kLimit) {
        // A file of exactly the limit is accepted. Shifting by 20 turns bytes into MiB: a limit of
        // 67108864 bytes would be shown as 64.
        return std::unexpected(EngineError::doc(fmt::format("{}: larger than {} MiB", name, kLimit >> 20)));
    }
    const bool video = is_video_mime(mime);
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const Value* v = params.find(key);
        // Only JSON numbers count; a size given as the string "400" is treated as missing.
        return v && v->is_number() ? std::optional<double>(v->as_f64()) : std::nullopt;
    };
    // Width and height fall back separately, without keeping a ratio: a video with only `width`
    // 640 gets a frame of 640 by 180. They matter for a new frame only, as an existing one sets
    // the size itself.
    const double width = number("width").value_or(video ? 320.0 : 200.0);
    const double height = number("height").value_or(video ? 180.0 : 48.0);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::optional<ItemId> frame = id_param(params, "frame");
    // Giving `x` or `y` asks for a new frame at that place, so the selected frame is then passed
    // over. A `frame` parameter still wins over both.
    if (!frame && !number("x") && !number("y")) frame = file::empty_selected_frame(*state);
    auto spread = spread_param(params, kPlace);
    if (!spread) return std::unexpected(spread.error());
    velmora_doc::Asset asset;
    asset.name = std::string(name);
    asset.mime = std::string(mime);
    asset.link = std::move(link);
    asset.bytes = velmora_doc::Bytes(std::move(bytes));
    const LayerId layer = state->active_layer;
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        asset.id = doc.take_id();
        auto asset_id = velmora_doc::assets::insert_asset(doc.assets, asset);
        if (!asset_id) return std::unexpected(EngineError::from(asset_id.error()));
        ItemId placed = 0;
        if (frame) {
            if (doc.item(*frame) == nullptr) return std::unexpected(EngineError::doc(fmt::format("no such item {}", *frame)));
            velmora_doc::item::Item& item = *doc.item_mut(*frame);
            // A path without bounds counts as an empty rectangle at the origin. Otherwise the
            // media is stretched over the box: edges at 100 and 420 give a width of 320.
            const velmora_geom::Rect box = item.path.bounds().value_or(velmora_geom::Rect{});
            item.content = media_content(*asset_id, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
            item.media = kNewMediaOptions;
            placed = *frame;
        } else {
            velmora_geom::Point origin = media_default_origin(doc, spread->doc_ref());
            // Each coordinate falls back by itself, so `x` alone moves the frame sideways and
            // keeps it at the top margin.
            origin.x = number("x").value_or(origin.x);
            origin.y = number("y").value_or(origin.y);
            placed = doc.take_id();
            auto item = velmora_doc::item::Item::make(
                placed, layer, velmora_doc::item::Shape::Rectangle,
                velmora_geom::shapes::rectangle({origin.x, origin.y, origin.x + width, origin.y + height}));
            if (!item) return std::unexpected(EngineError::doc(item.error().text()));
            item->content = media_content(*asset_id, origin.x, origin.y, width, height);
            item->media = kNewMediaOptions;
            auto inserted = doc.insert_item(spread->doc_ref(), std::move(*item), std::nullopt);
            if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
        }
        // The selection is emptied first, so that a text selection from before doesn't stay next
        // to the placed frame.
        sel = Selection{};
        sel.items = {placed};
        return Value(Object{{"id", Value(std::uint64_t{placed})},
                            {"asset", Value(std::uint64_t{*asset_id})},
                            {"media", Value(true)}});
    });
}

}  // namespace velmora_engine::cmd::media
