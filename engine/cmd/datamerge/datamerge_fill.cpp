/*
 * Puts the values of one record into a document, turning the template ids held by placeholders
 * into the ids of the target items through a Maps. Either identity_map builds that Maps, for
 * filling a document in place, or copy_item and renumber add to it as template items are copied
 * in, so it must be ready before fill_row runs. fill_row fills picture and QR frames as it meets
 * them, but collects text replacements and links first and applies them later. Text offsets are
 * byte positions in the stories as they stand before any replacement, which is why link ranges are
 * worked out first, the text is changed next and the links are created last. Problems with a value
 * become warnings in the FillResult and do not stop the row.
 */
#include "engine/cmd/datamerge/datamerge_fill.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "doc/document/assets.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/datamerge/datamerge_parse.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "geom/qr.hpp"
#include "images/images.hpp"
#include "render/pdf/pdf_page.hpp"

namespace velmora_engine::cmd::datamerge::fill {
namespace {

using velmora_doc::datamerge::PlaceholderAnchor;
using velmora_doc::datamerge::PlaceholderRole;
using velmora_doc::item::Item;

// The most an image file may hold.
constexpr std::uint64_t kFillImageCap = std::uint64_t{256} << 20;

// One pending text change: the bytes from start up to end of the target story give way to value.
// The offsets refer to the text before any replacement of the row, so they hold only while changes
// are applied from the end of the story backwards.
struct FillRep {
    std::string value;
    StoryId story = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// A link held back until the row's text is in place. A text anchor still carries the offsets from
// before the replacements; fill_row works out the moved range separately.
struct PendingLink {
    std::variant<velmora_doc::hyperlink::TextSource, velmora_doc::hyperlink::ItemSource> anchor;
    velmora_doc::HyperlinkDest dest;
    std::string field;
};

// Moves an unsigned offset by a signed distance and stops at 0 or at the largest value instead of
// wrapping: 10 and -4 give 6, while 3 and -5 give 0.
std::uint64_t fill_add_clamped(std::uint64_t value, std::int64_t delta) {
    if (delta < 0) {
        // Adding 1 before negating keeps the lowest 64-bit value from overflowing; for -4 this is
        // 3 + 1 = 4.
        const auto down = static_cast<std::uint64_t>(-(delta + 1)) + 1;
        return value < down ? 0 : value - down;
    }
    const auto up = static_cast<std::uint64_t>(delta);
    return value > std::numeric_limits<std::uint64_t>::max() - up ? std::numeric_limits<std::uint64_t>::max()
                                                                   : value + up;
}

// A name that matches none of the three tests falls back to FitProportionally, so an unknown
// setting still gives a usable rule.
velmora_doc::item::Fitting fill_rule(std::string_view fitting) {
    using velmora_doc::item::Fitting;
    if (fitting == "none") return Fitting::None;
    if (fitting == "fillProportionally") return Fitting::FillProportionally;
    if (fitting == "fitContentToFrame") return Fitting::FitContentToFrame;
    return Fitting::FitProportionally;
}

// Where a filled item lies: on the spread the maps know for it, else wherever
// the document holds it.
std::optional<velmora_doc::edit::ItemLoc> fill_find(const Document& doc, const Maps& maps, ItemId id) {
    // The recorded spread is only a hint that saves a search of the whole document. An index past
    // the end, or a spread that does not hold the item, falls through to the full search.
    if (const auto hint = maps.spreads.find(id); hint != maps.spreads.end() && hint->second < doc.spreads.size()) {
        std::vector<std::size_t> path;
        if (velmora_doc::edit::find_in(doc.spreads[hint->second]->items, id, path)) {
            return velmora_doc::edit::ItemLoc{velmora_doc::edit::SpreadRef::doc(hint->second), std::move(path)};
        }
    }
    return doc.find(id);
}

// The filled item made private to the document along its path, or null.
Item* fill_item_mut(Document& doc, const Maps& maps, ItemId id) {
    const auto loc = fill_find(doc, maps, id);
    // An empty path names no item, so it counts as not found; callers must handle null.
    if (!loc || loc->path.empty()) return nullptr;
    auto* spread = doc.spread_mut(loc->spread);
    if (!spread) return nullptr;
    return velmora_doc::page::item_on_path_mut(*spread, std::span<const std::size_t>(loc->path));
}

// The bounds are in the item's own coordinates, before its transform. An item whose path has no
// bounds gives a zero rectangle at the origin.
velmora_geom::Rect fill_own_bounds(const Item& item) {
    return item.path.bounds().value_or(velmora_geom::Rect{0, 0, 0, 0});
}

// The bytes and pixel size of one candidate file, read once per cache.
const ImageCache::Entry& fill_read_image(const std::string& path, ImageCache& cache) {
    // Failed reads are stored as well, as an entry without bytes, so a missing file named by many
    // records is tried once per cache.
    if (auto known = cache.files.find(path); known != cache.files.end()) return known->second;
    ImageCache::Entry entry;
    const std::filesystem::path p(path);
    if (file_access::check_read(p)) {
        // Empty files and files over the cap are left without bytes, which callers treat like a
        // file that could not be read.
        if (auto meta = io::metadata(p); meta && meta->size > 0 && meta->size <= kFillImageCap) {
            // The length is tested again after reading because the file may have changed since its
            // metadata was taken.
            if (auto bytes = io::read_capped(p, kFillImageCap); bytes && !bytes->empty() &&
                                                                 bytes->size() <= kFillImageCap) {
                // The size has to be read before the next line moves the bytes away.
                entry.size = velmora_render::image_size(*bytes);
                entry.bytes = velmora_doc::Bytes(std::move(*bytes));
            }
        }
    }
    return cache.files.emplace(path, std::move(entry)).first->second;
}

// Places the first candidate file that could be read in the frame, embedding its bytes as a new
// asset. When no candidate can be read, when the pixel size is unknown or when the asset is
// refused, the frame ends up unassigned and the value is reported both in missing and as a
// warning.
void fill_image(Document& doc, ItemId frame_id, const std::string& field, const std::string& value,
                const FillContext& ctx, ImageCache& cache, FillResult& out) {
    const auto candidates = parse::image_candidates(value, ctx.source_folder, ctx.document_folder);
    const ImageCache::Entry* taken = nullptr;
    std::string taken_path;
    for (const auto& candidate : candidates) {
        const auto& entry = fill_read_image(candidate, cache);
        // Only missing bytes move the search on to the next candidate. A file that was read but
        // has no known pixel size still ends the search and is then reported as missing.
        if (!entry.bytes) continue;
        taken = &entry;
        taken_path = candidate;
        break;
    }
    Item* frame = fill_item_mut(doc, *ctx.maps, frame_id);
    if (!frame) return;
    // A text frame that takes a picture leaves its thread first.
    object::clear_content(doc, *frame);
    // The frame has been cleared by now, so a missing picture leaves it empty instead of showing
    // the template's content.
    if (!taken || !taken->size) {
        frame->content = velmora_doc::item::Unassigned{};
        out.missing.push_back(MissingImage{ctx.record, field, value});
        out.warnings.push_back(fmt::format("Record {}, field {}: missing image {}.", ctx.record, field, value));
        return;
    }
    const double w = taken->size->first;
    const double h = taken->size->second;
    const velmora_geom::Rect rect = fill_own_bounds(*frame);
    const auto rule = fill_rule(ctx.options->fitting);

    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    const std::string file_name = std::filesystem::path(taken_path).filename().string();
    // A path without a file name falls back to the field name, and a name that is not valid UTF-8
    // is converted lossily.
    asset.name = file_name.empty() ? field : base::utf8::lossy(file_name);
    asset.mime = std::string(velmora_images::mime(**taken->bytes));
    // The link is an addition: the bytes are stored in the document whether or not images are
    // linked.
    if (ctx.options->link_images) asset.link = taken_path;
    asset.pixels = taken->size;
    asset.bytes = *taken->bytes;
    auto inserted = velmora_doc::assets::insert_asset(doc.assets, std::move(asset));
    if (!inserted) {
        frame->content = velmora_doc::item::Unassigned{};
        out.missing.push_back(MissingImage{ctx.record, field, value});
        out.warnings.push_back(fmt::format("Record {}, field {}: missing image {}.", ctx.record, field, value));
        return;
    }
    // The frame is looked up afresh after the asset has gone into the document, instead of
    // carrying on with the pointer taken before.
    frame = fill_item_mut(doc, *ctx.maps, frame_id);
    if (!frame) return;

    velmora_doc::item::Graphic graphic;
    graphic.asset = *inserted;
    graphic.size = {w, h};
    // Starts with the picture's top left corner on that of the frame at one unit per pixel; this
    // placement stays if fitted returns no transform.
    graphic.xf = velmora_geom::Affine::translate({rect.x0, rect.y0});
    graphic.auto_fit = rule;
    graphic.fit_align = 0;
    if (auto fitted = graphic.fitted(rect, rule)) graphic.xf = *fitted;
    // Centering comes after fitting, since it measures the picture as placed. All four corners are
    // transformed so that the box is right for any affine transform, and then the translation
    // moves by the difference of the centres. With a frame from 0 to 200 and a picture covering 0
    // to 100, x moves by 100 - 50 = 50.
    if (ctx.options->center && w != 0 && h != 0) {
        const velmora_geom::Point corners[4] = {
            graphic.xf.apply({0, 0}), graphic.xf.apply({w, 0}), graphic.xf.apply({0, h}), graphic.xf.apply({w, h})};
        double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
        for (const auto& c : corners) {
            x0 = std::min(x0, c.x);
            x1 = std::max(x1, c.x);
            y0 = std::min(y0, c.y);
            y1 = std::max(y1, c.y);
        }
        graphic.xf.c[4] += (rect.x0 + rect.x1) / 2 - (x0 + x1) / 2;
        graphic.xf.c[5] += (rect.y0 + rect.y1) / 2 - (y0 + y1) / 2;
    }
    frame->content = std::move(graphic);
}

// Turns the frame into a group holding one path item, the QR code drawn to the frame's own bounds.
// An empty value, or content for which no outline can be made, gives a warning and leaves the
// frame as it was.
void fill_qr(Document& doc, ItemId frame_id, const std::string& field, const std::string& value,
             const FillContext& ctx, FillResult& out) {
    if (value.empty()) {
        out.warnings.push_back(fmt::format("Record {}, field {}: the QR cell is empty.", ctx.record, field));
        return;
    }
    Item* frame = fill_item_mut(doc, *ctx.maps, frame_id);
    if (!frame) return;
    auto outline = velmora_geom::qr::qr_path(value, fill_own_bounds(*frame));
    if (!outline) {
        out.warnings.push_back(fmt::format("Record {}, field {}: the QR content does not fit.", ctx.record, field));
        return;
    }
    auto made = Item::make(doc.take_id(), frame->layer, velmora_doc::item::Shape::Path, std::move(*outline));
    if (!made) {
        out.warnings.push_back(fmt::format("Record {}, field {}: the QR content does not fit.", ctx.record, field));
        return;
    }
    // The colour is set outright, so the code is solid black and does not depend on the fill of
    // the frame.
    made->fill.make_mut().swatch = "[Black]";
    made->fill.make_mut().tint = 1.0f;
    made->fill.make_mut().overprint = false;
    made->name = fmt::format("QR code: {}", value);
    const auto loc = fill_find(doc, *ctx.maps, frame_id);
    // The level is the number of items enclosing the frame: a path of one index, directly on the
    // spread, gives 0, and a path of two gives 1.
    const std::size_t level = loc && !loc->path.empty() ? loc->path.size() - 1 : 0;
    std::vector<base::Shared<Item>> members{base::Shared<Item>(std::move(*made))};
    // Clearing waits until both the outline and the item exist, so the earlier failures cannot
    // cost the frame its content.
    object::clear_content(doc, *frame);
    if (!frame->set_group(std::move(members), level)) {
        out.warnings.push_back(fmt::format("Record {}, field {}: the QR content does not fit.", ctx.record, field));
    }
}

// Ranges are half open, so touching ones do not overlap: 2 to 5 and 5 to 8 are apart, while 2 to 5
// and 4 to 8 overlap.
bool fill_overlaps(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
    return a0 < b1 && b0 < a1;
}

// Tokens typed straight into the text of the filled stories.
// A field's value as story text: each line break in it (LF, CR LF or CR) the
// story's forced line break, so a field never splits its paragraph.
std::string fill_story_text(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            // The line separator takes three bytes in UTF-8, so the result can be longer than the
            // value. Replacement lengths must be taken from this result, not from the cell.
            out += "\u2028";
            // Skips the LF of a CR LF pair, so the pair gives one break instead of two.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Adds a replacement for each <<Name>> token whose name is a field and which no text placeholder
// already covers. It must run before any story text changes, because its offsets are applied
// together with those of the placeholders.
void fill_typed_reps(const Document& doc, std::span<const velmora_doc::datamerge::DataField> fields,
                     std::span<const std::string> row, const Maps& maps, std::vector<FillRep>& reps) {
    const auto& placeholders = doc.data_merge->placeholders;
    for (const auto& [from, to] : maps.stories) {
        const auto* story = doc.story(to);
        if (!story) continue;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> registered;
        for (const auto& ph : placeholders) {
            if (ph.role != PlaceholderRole::Text) continue;
            // Placeholders name the template story, yet their ranges are compared with offsets in
            // the target story. This works because the target still has the template's text at
            // this point.
            if (const auto* t = std::get_if<PlaceholderAnchor::Text>(&ph.anchor.kind); t && t->story == from) {
                registered.emplace_back(t->start, t->end);
            }
        }
        const std::string text = story->text.str();
        std::size_t pos = text.find("<<");
        while (pos != std::string::npos) {
            const std::size_t close = text.find(">>", pos + 2);
            // Without a closing mark after this point no later token can be complete either, so
            // the scan of this story ends.
            if (close == std::string::npos) break;
            const std::string_view name(text.data() + pos + 2, close - pos - 2);
            // A bad name moves the search on by one byte, not past the closing mark, so an inner
            // token is still found. In "<<<Name>>" the first try reads "<Name" and fails; the next
            // starts at byte 1 and reads "Name".
            if (name.empty() || name.find_first_of("\n<>") != std::string_view::npos) {
                pos = text.find("<<", pos + 1);
                continue;
            }
            const std::uint64_t start = pos, end = close + 2;
            const bool inside = std::ranges::any_of(
                registered, [&](const auto& r) { return fill_overlaps(start, end, r.first, r.second); });
            // Skipping covered tokens keeps the same bytes from being replaced twice, once for the
            // placeholder and once for the token.
            if (!inside) {
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    if (fields[f].name == name) {
                        // The first field of that name wins, and a row too short to reach it gives
                        // empty text. A token that matches no field stays in the story as typed.
                        reps.push_back(FillRep{fill_story_text(f < row.size() ? row[f] : std::string()), to, start, end});
                        break;
                    }
                }
            }
            pos = text.find("<<", end);
        }
    }
}

}  // namespace

// Decides what a cell links to, or returns nothing when it is blank or has a scheme outside the
// four accepted ones. The tests run in order: a scheme before the first colon, then "://" or white
// space, then a lone @ for an email; what remains becomes a Url with the trimmed text unchanged.
std::optional<velmora_doc::HyperlinkDest> classify_link(std::string_view text) {
    const std::string_view t = base::utf8::trim_white_space(text);
    if (t.empty()) return std::nullopt;
    const std::size_t colon = t.find(':');
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_scheme_char = [&](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    // Whatever precedes the first colon counts as a scheme if it starts with a letter and has only
    // scheme characters. So "tel:5" is turned down here, while "1:2" goes on to the later tests.
    if (colon != std::string_view::npos && colon > 0 && is_alpha(t.front()) &&
        std::ranges::all_of(t.substr(0, colon), is_scheme_char)) {
        std::string scheme(t.substr(0, colon));
        // Only the copy used for comparing is lowercased; the link keeps the spelling of the cell.
        for (char& c : scheme) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto") {
            return velmora_doc::hyperlink::Url{std::string(t)};
        }
        return std::nullopt;
    }
    bool has_space = false;
    // The loop has no step of its own because decode moves i past each character. White space
    // beyond ASCII is therefore recognised too.
    for (std::size_t i = 0; i < t.size();) {
        if (base::utf8::is_white_space(base::utf8::decode(t, i))) has_space = true;
    }
    if (t.find("://") != std::string_view::npos || has_space) return velmora_doc::hyperlink::Url{std::string(t)};
    if (std::ranges::count(t, '@') == 1 && colon == std::string_view::npos) {
        return velmora_doc::hyperlink::Email{std::string(t)};
    }
    return velmora_doc::hyperlink::Url{std::string(t)};
}

// Tells whether a placeholder sits on a parent spread. A text anchor counts only if its story has
// frames and all of them are on parents; an item, story or frame that cannot be found gives false.
bool anchor_is_parent(const Document& doc, const PlaceholderAnchor& anchor) {
    auto on_parent = [&](ItemId id) -> std::optional<bool> {
        const auto loc = doc.find(id);
        if (!loc) return std::nullopt;
        return loc->spread.is_parent();
    };
    if (const auto* item = std::get_if<PlaceholderAnchor::Item>(&anchor.kind)) return on_parent(item->id).value_or(false);
    const auto& text = std::get<PlaceholderAnchor::Text>(anchor.kind);
    const auto* story = doc.story(text.story);
    if (!story || story->frames.empty()) return false;
    for (const ItemId frame : story->frames) {
        if (!on_parent(frame).value_or(false)) return false;
    }
    return true;
}

// Maps each item and story on the given spreads to itself, so fill_row can work on a document
// without copying anything. Stories are reached through their text frames, so a story with no
// frame on these spreads stays unmapped and its placeholders are skipped.
Maps identity_map(const velmora_doc::SpreadList& spreads) {
    Maps maps;
    std::size_t index = 0;
    for (const auto& spread : spreads) {
        const std::size_t at = index++;
        for (const auto& top : spread->items) {
            top->walk([&](const Item& item) {
                maps.items.emplace(item.id, item.id);
                maps.spreads.emplace(item.id, at);
                if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
                    maps.stories.emplace(frame->story, frame->story);
                }
            });
        }
    }
    return maps;
}

// Gives a copied item and its descendants new ids and records old to new. The ids are paired by
// their position in two walks, which relies on renumbering keeping the order and number of the
// items.
void renumber(Document& dest, const Document& tmpl, Item& item, Maps& maps) {
    std::vector<ItemId> before;
    item.walk([&](const Item& it) { before.push_back(it.id); });
    object::renumber(dest, tmpl, item, maps.stories);
    std::size_t i = 0;
    item.walk([&](const Item& it) {
        // Overwrites an earlier entry, so when the same template item is copied again the map
        // points to the latest copy.
        if (i < before.size()) maps.items.insert_or_assign(before[i], it.id);
        ++i;
    });
}

// Puts a moved copy of a template item on top of a spread of dest and records its new ids in maps,
// where fill_row later looks them up.
std::expected<void, EngineError> copy_item(Document& dest, const Document& tmpl, const Item& item,
                                           const velmora_doc::edit::SpreadRef& spread, double dx, double dy,
                                           Maps& maps) {
    Item copy = item;
    copy.xf.c[4] += dx;
    copy.xf.c[5] += dy;
    renumber(dest, tmpl, copy, maps);
    const auto& layers = *dest.layers;
    // A layer id that dest does not have would leave the copy on no layer, so it goes to the first
    // layer, or to 0 when there are none.
    if (std::ranges::find(layers, copy.layer, &velmora_doc::Layer::id) == layers.end()) {
        copy.layer = layers.empty() ? 0 : layers.front().id;
    }
    // Every id in the copy is fresh from the counter, so the copy goes on top
    // of the spread without checking its ids against the whole document.
    velmora_doc::page::Spread* target = dest.spread_mut(spread);
    if (!target) return std::unexpected(EngineError::from(velmora_doc::DocError::other("no spread " + spread.debug())));
    // The spread map holds positions among the document's own spreads, so copies on parent spreads
    // are left out of it. This must happen after renumbering, to record the new ids, and before
    // the copy is moved into the spread.
    if (!spread.is_parent()) {
        copy.walk([&](const Item& it) { maps.spreads.insert_or_assign(it.id, spread.position()); });
    }
    target->items.emplace_back(std::move(copy));
    return {};
}

// Fills one record. The document must have its data merge set and ctx.maps must point to a map;
// fields and row are matched by position, and a row that is too short reads as empty cells.
FillResult fill_row(Document& doc, std::span<const velmora_doc::datamerge::DataField> fields,
                    std::span<const std::string> row, const FillContext& ctx) {
    FillResult out;
    ImageCache local_cache;
    // A cache passed in by the caller lets several rows share file reads; otherwise files are
    // remembered for this row only.
    ImageCache& cache = ctx.images ? *ctx.images : local_cache;
    const Maps& maps = *ctx.maps;
    bool parent_unfilled = false;
    std::vector<FillRep> reps;
    std::vector<PendingLink> links;

    // Works on a copy of the list because the loop edits the document while going through it.
    const std::vector<velmora_doc::datamerge::Placeholder> placeholders = doc.data_merge->placeholders;
    for (const auto& ph : placeholders) {
        const auto field = std::ranges::find(fields, ph.field, &velmora_doc::datamerge::DataField::name);
        // A placeholder whose field is not in the source is passed over, leaving its item or text
        // as it is.
        if (field == fields.end()) continue;
        const auto index = static_cast<std::size_t>(field - fields.begin());
        const std::string value = index < row.size() ? row[index] : std::string();
        if (const auto* text = std::get_if<PlaceholderAnchor::Text>(&ph.anchor.kind)) {
            const auto mapped = maps.stories.find(text->story);
            if (mapped == maps.stories.end()) {
                // Anchors outside the maps are not filled. Those on parent spreads set a flag,
                // which gives a single warning at the end however many there are.
                parent_unfilled = parent_unfilled || anchor_is_parent(doc, ph.anchor);
                continue;
            }
            if (ph.role == PlaceholderRole::Text) {
                reps.push_back(FillRep{fill_story_text(value), mapped->second, text->start, text->end});
            } else if (ph.role == PlaceholderRole::Hyperlink) {
                // A value that gives no destination makes no link and no warning.
                if (auto dest = classify_link(value)) {
                    links.push_back(PendingLink{
                        velmora_doc::hyperlink::TextSource{mapped->second, text->start, text->end}, *dest, ph.field});
                }
            }
            continue;
        }
        const auto& item = std::get<PlaceholderAnchor::Item>(ph.anchor.kind);
        const auto mapped = maps.items.find(item.id);
        if (mapped == maps.items.end()) {
            parent_unfilled = parent_unfilled || anchor_is_parent(doc, ph.anchor);
            continue;
        }
        switch (ph.role) {
            case PlaceholderRole::Image: fill_image(doc, mapped->second, ph.field, value, ctx, cache, out); break;
            case PlaceholderRole::Qr: fill_qr(doc, mapped->second, ph.field, value, ctx, out); break;
            case PlaceholderRole::Hyperlink:
                if (auto dest = classify_link(value)) {
                    links.push_back(PendingLink{velmora_doc::hyperlink::ItemSource{mapped->second}, *dest, ph.field});
                }
                break;
            case PlaceholderRole::Text: break;
        }
    }

    fill_typed_reps(doc, fields, row, maps, reps);

    // Each story's replacements by rising start, for carrying link ranges.
    std::map<StoryId, std::vector<const FillRep*>> by_story;
    // The lists point into reps, so nothing may be added to reps from here on.
    for (const auto& rep : reps) by_story[rep.story].push_back(&rep);
    for (auto& [story, list] : by_story) {
        std::ranges::stable_sort(list, {}, [](const FillRep* r) { return r->start; });
    }
    // Link ranges after the replacements, worked out before the text changes.
    std::vector<std::optional<velmora_doc::hyperlink::TextSource>> link_ranges(links.size());
    for (std::size_t k = 0; k < links.size(); ++k) {
        const auto* text = std::get_if<velmora_doc::hyperlink::TextSource>(&links[k].anchor);
        if (!text) continue;
        // Replacements are compared with the link's original range, since their offsets are from
        // the same unchanged text, while s and e gather the shifts. For a link at 10 to 20,
        // putting 10 bytes over 2 to 8 gives 14 to 24; putting 3 bytes over 10 to 20 as well then
        // gives 14 to 17.
        const std::uint64_t s0 = text->start, e0 = text->end;
        std::uint64_t s = s0, e = e0;
        if (auto found = by_story.find(text->story); found != by_story.end()) {
            for (const FillRep* rep : found->second) {
                const std::uint64_t old_len = rep->end < rep->start ? 0 : rep->end - rep->start;
                const auto delta = static_cast<std::int64_t>(rep->value.size()) - static_cast<std::int64_t>(old_len);
                // Text that ends at or before the link moves both ends by the change in length.
                if (rep->end <= s0) {
                    s = fill_add_clamped(s, delta);
                    e = fill_add_clamped(e, delta);
                } else if (rep->start == s0 && rep->end == e0) {
                    // A replacement of exactly the linked text makes the link span the whole new
                    // value.
                    e = fill_add_clamped(s, static_cast<std::int64_t>(rep->value.size()));
                } else if (rep->end <= e0 && rep->start < e0) {
                    // Text replaced within the link changes only where it ends; replacements that
                    // start at or after the link's end leave it alone.
                    e = fill_add_clamped(e, delta);
                }
            }
        }
        link_ranges[k] = velmora_doc::hyperlink::TextSource{text->story, s, e};
    }

    // The text, each story from its end backwards so earlier ranges stay valid.
    for (auto& [story_id, list] : by_story) {
        auto* story = doc.story_mut(story_id);
        if (!story) continue;
        std::vector<const FillRep*> order = list;
        // With ranges 2 to 8 and 30 to 40, changing the later one first leaves 2 to 8 where it
        // was; the other way round, 30 to 40 would have moved.
        std::ranges::stable_sort(order, std::greater<>{}, [](const FillRep* r) { return r->start; });
        for (const FillRep* rep : order) {
            // A range that is reversed or runs past the end of the text is skipped without a
            // warning.
            if (rep->start <= rep->end && rep->end <= story->text.size()) {
                (void)story->replace(rep->start, rep->end, rep->value);
            }
        }
    }

    for (std::size_t k = 0; k < links.size(); ++k) {
        std::optional<velmora_doc::HyperlinkSource> source;
        if (const auto* item = std::get_if<velmora_doc::hyperlink::ItemSource>(&links[k].anchor)) {
            // The item must still be in the document after the fills, or the link is dropped with
            // a warning.
            if (fill_find(doc, maps, item->id)) source = *item;
        } else if (const auto& range = link_ranges[k]) {
            const auto* story = doc.story(range->story);
            // The range was worked out in advance, so it is checked here against the text as it is
            // after the replacements.
            if (story && range->start <= range->end && range->end <= story->text.size()) source = *range;
        }
        if (!source) {
            out.warnings.push_back(fmt::format("Record {}, field {}: the hyperlink could not be created.", ctx.record,
                                               links[k].field));
            continue;
        }
        velmora_doc::Hyperlink link;
        link.id = doc.take_id();
        link.name = std::visit([](const auto& d) { return fmt::format("{}", d.value); }, links[k].dest);
        link.source = *source;
        link.dest = links[k].dest;
        doc.hyperlinks.make_mut().push_back(std::move(link));
    }

    if (parent_unfilled) out.warnings.emplace_back(kParentUnfilled);
    return out;
}

}  // namespace velmora_engine::cmd::datamerge::fill
