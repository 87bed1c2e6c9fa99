// Placing outside content: "file.place" (graphics, PDF pages and the pages
// of other layout documents), the place cursor ("place.load", "place.drop"),
// snippets ("snippet.export", "snippet.place") and the merge that brings the
// objects of another document into the active one.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "doc/document/assets.hpp"
#include "engine/cmd/object/edit.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/file/formats.hpp"
#include "engine/cmd/file/idml_links.hpp"
#include "engine/cmd/datamerge/fingerprint.hpp"
#include "engine/cmd/interactive/media.hpp"
#include "engine/cmd/place/place_memo.hpp"
#include "engine/cmd/place/place_text.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/format.hpp"
#include "geom/shapes.hpp"
#include "images/eps.hpp"
#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "render/images/cache.hpp"
#include "render/pdf/pdf_page.hpp"
#include "textimport/src/entry.hpp"

namespace velmora_engine::cmd::file {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

namespace {

constexpr std::string_view kPlaceName = "file.place";
constexpr std::string_view kSnippetPlaceName = "snippet.place";

// A number parameter; any other JSON type counts as absent.
std::optional<double> place_number(const Value& params, std::string_view key) {
    // Parameters that are not an object, such as null, count as having no keys.
    const Value* v = params.is_object() ? params.find(key) : nullptr;
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_f64();
}

// Only the name is lowered, and only its ASCII letters, so the suffix must be passed in lower
// case: "Book.IDML" ends with ".idml", but no name ends with ".IDML".
bool place_ends_with(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    return std::ranges::equal(tail, suffix, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// A size a graphic can be scaled to: both sides finite and above zero.
bool place_usable_size(double w, double h) { return std::isfinite(w) && std::isfinite(h) && w > 0.0 && h > 0.0; }

// The frame that receives a placed graphic must show nothing else.
std::expected<void, EngineError> place_check_frame(const Item& frame, std::string_view command) {
    // An empty frame passes, and so does one that already shows a graphic, whose content is then
    // replaced.
    if (std::holds_alternative<velmora_doc::item::TextFrame>(frame.content) || frame.is_group() ||
        std::holds_alternative<velmora_doc::item::Group>(frame.content)) {
        return std::unexpected(bad(command, "place into a graphic or empty frame (not a group or text frame)"));
    }
    return {};
}

// The transform is one uniform scale s and then a move, so a point (px, py) of the graphic lands
// at (s * px + tx, s * py + ty). Automatic fitting is off because the callers work out the scale
// themselves. The crop stays zero because a cropped graphic is shown through its frame's outline:
// the transform pushes the unwanted parts outside it.
velmora_doc::item::Graphic place_graphic(std::uint64_t asset, double nw, double nh, double s, double tx, double ty) {
    velmora_doc::item::Graphic graphic;
    graphic.asset = asset;
    graphic.size = {nw, nh};
    graphic.xf = velmora_geom::Affine::from_coeffs(s, 0.0, 0.0, s, tx, ty);
    graphic.auto_fit = velmora_doc::item::Fitting::None;
    graphic.fit_align = 4;
    graphic.crop = {0.0, 0.0, 0.0, 0.0};
    return graphic;
}

// Fills an existing frame: the graphic covers the frame's outline
// proportionally and is centred on it; the outline stays.
std::expected<void, EngineError> place_fill_frame(Document& doc, ItemId id, std::uint64_t asset, double nw, double nh,
                                                  std::string_view command) {
    const Item* found = doc.item(id);
    if (!found) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(id)));
    // The content is checked on the read-only item, so a refused frame is never opened for
    // writing.
    if (auto ok = place_check_frame(*found, command); !ok) return std::unexpected(ok.error());
    Item* frame = doc.item_mut(id);
    // A frame whose path has no bounds is treated as an empty rectangle at the origin.
    const velmora_geom::Rect b = frame->path.bounds().value_or(velmora_geom::Rect{});
    const double fw = b.x1 - b.x0;
    const double fh = b.y1 - b.y0;
    const double sx = fw / nw;
    const double sy = fh / nh;
    // The larger ratio makes the graphic cover the frame, with the excess cut off evenly on both
    // sides. A 100 × 100 graphic in a 200 × 100 frame has ratios 2 and 1, so it is drawn at 200 ×
    // 200 and starts 50 above the frame's top edge. The divisions rely on nw and nh having passed
    // place_usable_size.
    const double s = std::isnan(sy) ? sx : std::max(sx, sy);
    frame->content = place_graphic(asset, nw, nh, s, b.x0 + (fw - s * nw) / 2.0, b.y0 + (fh - s * nh) / 2.0);
    return {};
}

}  // namespace

// Returns the first frame, in selection order, that has no content yet. Ids that no longer name an
// item, groups and frames with content are passed over; none means that file.place makes a new
// frame.
std::optional<ItemId> empty_selected_frame(const DocState& state) {
    for (const ItemId id : state.selection.items) {
        const Item* item = state.doc->item(id);
        if (item && !item->is_group() && std::holds_alternative<velmora_doc::item::Unassigned>(item->content)) return id;
    }
    return std::nullopt;
}

namespace {

// A new rectangle frame from (x, y) showing the box `shown` of the graphic at
// scale s, on top of the spread's items.
std::expected<ItemId, EngineError> place_new_frame(Document& doc, const velmora_doc::edit::SpreadRef& spread,
                                                   LayerId layer, std::uint64_t asset, double nw, double nh,
                                                   const CropBox& shown, double s, double x, double y) {
    const ItemId id = doc.take_id();
    auto made = Item::make(id, layer, velmora_doc::item::Shape::Rectangle,
                           velmora_geom::shapes::rectangle({x, y, x + shown.width * s, y + shown.height * s}));
    if (!made) return std::unexpected(EngineError::doc(made.error().text()));
    made->object_style = doc.styles->default_graphic_frame;
    // The graphic is shifted back by the scaled corner of the shown box, so that this corner meets
    // the frame's corner. For a box of 100 × 50 at (10, 20), scale 2 and a frame at (36, 36), the
    // frame reaches to (236, 136) and the graphic's origin lies at (16, -4).
    made->content = place_graphic(asset, nw, nh, s, x - s * shown.x, y - s * shown.y);
    auto inserted = doc.insert_item(spread, std::move(*made), std::nullopt);
    if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    return id;
}

void place_select_only(Selection& sel, std::vector<ItemId> ids) {
    // Starting from a fresh Selection also clears whatever else the old one held besides its
    // items.
    sel = Selection{};
    sel.items = std::move(ids);
}

std::size_t place_spread_count(const Document& doc, const SpreadRef& ref) {
    // Parent spreads and document spreads are numbered separately, so an index must be compared
    // with the length of the list its kind refers to.
    return ref.kind == SpreadRef::Kind::Parent ? doc.parents.size() : doc.spreads.size();
}

// The top-left corner of the margin area of the spread's first page.
std::pair<double, double> place_default_corner(const Document& doc, const SpreadRef& ref) {
    const velmora_doc::page::Spread* spread = doc.spread(ref.doc_ref());
    // A missing spread or one without pages still gets a usable corner, so callers need no error
    // path here.
    if (!spread || spread->pages.empty()) return {36.0, 36.0};
    const velmora_doc::page::Page& page = spread->pages.front();
    // On a left page the outer edge is on the left, so the outside margin applies there; otherwise
    // the inside margin does.
    const double left =
        page.side == velmora_doc::page::PageSide::Left ? page.margins.outside : page.margins.inside;
    // The pages of a spread differ in x, so the page's own x is added; the top margin is used as
    // it is.
    return {page.x + left, page.margins.top};
}

// The items of the foreign document `source` named by `ids` brought into the
// active document: its swatches and paragraph and character styles that the
// document lacks by name first, then copies of the items moved by `offset`
// onto `spread`, which become the selection.
Result place_merge(Session& session, const Document& source, const std::vector<ItemId>& ids,
                   const SpreadRef& spread, velmora_geom::Point offset) {
    // Styles, swatches and items are brought in by one edit, and the new ids are returned as an
    // array in the order duplicate_from gives them. Both other-document placing and snippets come
    // through here; they differ in how they choose ids and offset.
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        {
            auto& swatches = doc.swatches.make_mut();
            for (const auto& swatch : *source.swatches) {
                // The search covers the swatches added so far as well, so a name that occurs twice
                // in the source is added once. A name the document already has keeps the
                // document's own definition, even when the source's differs.
                const bool present = std::ranges::any_of(swatches, [&](const auto& s) { return s.name == swatch.name; });
                if (!present) swatches.push_back(swatch);
            }
        }
        const auto& theirs = *source.styles;
        // Whether anything is missing is found out by reading first, so the style sheet is opened
        // for writing only when a style will really be added.
        const bool lacks_para = std::ranges::any_of(theirs.paragraph, [&](const auto& style) {
            return doc.styles->para(style.name) == nullptr;
        });
        const bool lacks_char = std::ranges::any_of(theirs.character, [&](const auto& style) {
            return std::ranges::none_of(doc.styles->character, [&](const auto& s) { return s.name == style.name; });
        });
        if (lacks_para || lacks_char) {
            auto& own = doc.styles_mut();
            for (const auto& style : theirs.paragraph) {
                // Names are compared again one by one, since the test above only told that at
                // least one style is missing. Paragraph and character styles are matched
                // separately, so the same name may occur in both lists.
                if (std::ranges::none_of(own.paragraph, [&](const auto& s) { return s.name == style.name; })) {
                    own.paragraph.push_back(style);
                }
            }
            for (const auto& style : theirs.character) {
                if (std::ranges::none_of(own.character, [&](const auto& s) { return s.name == style.name; })) {
                    own.character.push_back(style);
                }
            }
        }
        // This runs after the styles and swatches are in, and it takes its own copies from the
        // source document, which itself is left unchanged.
        auto made = object::duplicate_from(doc, source, ids, spread.doc_ref(), offset);
        if (!made) return std::unexpected(made.error());
        place_select_only(sel, *made);
        Array out;
        for (const ItemId id : *made) out.emplace_back(Value(id));
        return Value(std::move(out));
    });
}

// The objects of one page of the other layout document `other`, as one
// group when there are several.
Result place_layout_objects(Session& session, const Value& params, const Document& other) {
    std::uint64_t count = 0;
    for (const auto& spread : other.spreads) count += spread->pages.size();
    const std::uint64_t p = id_param(params, "zaveduPage").value_or(1);
    // Pages are counted from 1 in the parameters and from 0 here. A page number of 0 wraps to the
    // largest 64-bit value and is therefore refused by the same test as a number past the end; a
    // document without pages refuses all numbers.
    const std::uint64_t wanted = p - 1;
    if (wanted >= count) return std::unexpected(bad(kPlaceName, fmt::format("the document has {} page(s)", count)));

    const velmora_doc::page::Spread* holder = nullptr;
    std::size_t page_in_spread = 0;
    std::uint64_t seen = 0;
    for (const auto& spread : other.spreads) {
        // The page number runs on through the spreads, with `seen` counting the pages before the
        // current one. With spreads of 1, 2 and 2 pages, page 3 has wanted = 2: the first spread
        // ends at 1, the second at 3, so it is the second spread's page at index 2 - 1 = 1.
        if (wanted < seen + spread->pages.size()) {
            holder = &*spread;
            page_in_spread = static_cast<std::size_t>(wanted - seen);
            break;
        }
        seen += spread->pages.size();
    }
    if (!holder) return std::unexpected(bad(kPlaceName, "no such page"));

    std::vector<ItemId> ids;
    for (const auto& item : holder->items) {
        if (item->hidden) continue;
        // An item belongs to the page under its horizontal centre, so one that crosses the fold is
        // brought in with exactly one of the two pages. Hidden items are left out before this.
        if (holder->page_at_x(velmora_doc::page::centre_x(*item)) == page_in_spread) ids.push_back(item->id);
    }
    if (ids.empty()) return std::unexpected(bad(kPlaceName, fmt::format("page {} has no objects", p)));

    const double page_x = holder->pages[page_in_spread].x;
    const auto x = place_number(params, "x");
    const auto y = place_number(params, "y");
    // It is the page's corner that is moved, not the objects' own corner, so the objects keep
    // their distance from the page edge. An object at x = 650 on a page starting at 600 lands at
    // 50 without a position, and at 150 with x = 100. Giving just one of x and y counts as giving
    // none.
    const velmora_geom::Point offset = x && y ? velmora_geom::Point{*x - page_x, *y} : velmora_geom::Point{-page_x, 0.0};
    auto spread = spread_param(params, kPlaceName);
    if (!spread) return std::unexpected(spread.error());

    auto made = place_merge(session, other, ids, *spread, offset);
    if (!made) return std::unexpected(made.error());
    const Array& placed = made->as_array();
    // A single object is returned as it is; grouping is left for two or more.
    if (placed.size() == 1) return Value(Object{{"id", placed.front()}, {"items", Value(std::uint64_t{1})}});
    // The objects are already in the document at this point, and the group command works on them
    // by their new ids.
    auto group = session.execute("object.group", Value(Object{{"ids", Value(placed)}}));
    if (!group) return std::unexpected(group.error());
    const Value* gid = group->find("id");
    return Value(Object{{"id", gid ? *gid : Value()}, {"items", Value(static_cast<std::uint64_t>(placed.size()))}});
}

// The other layout document read, kept in `keep` when given, and its page's objects placed.
Result place_layout_page(Session& session, const Value& params, const Source& source, PlaceMemo* keep) {
    Document other;
    if (place_ends_with(source.name, ".idml")) {
        // Linked files are read at exactly their stored paths, and only
        // beside the package; bytes given as Base64 have no folder to read in.
        const auto folder = source.link ? idml_links::package_folder(*source.link) : std::nullopt;
        auto read = idml_links::import_confined(source.bytes, folder);
        if (!read) return std::unexpected(bad(kPlaceName, read.error().text()));
        other = std::move(*read);
    } else {
        auto read = from_bytes(source.bytes);
        if (!read) return std::unexpected(read.error());
        other = std::move(*read);
    }
    // The memo is filled once reading has succeeded and before anything is placed. It gets its own
    // copy of the document, from which place_again can place the objects without reading the
    // source again.
    if (keep != nullptr) {
        keep->params = params;
        keep->work = PreparedLayout{other};
    }
    return place_layout_objects(session, params, other);
}

}  // namespace

// --- graphics that cannot be drawn ---------------------------------------------

namespace {

// Images up to this many pixels are decoded when placed, into the renderer's
// cache, so that one that cannot be drawn is named at once; larger ones are
// found out when first drawn. A PDF page is drawn by its helper when placed,
// at the size the canvas draws it, into the same cache.
constexpr std::uint64_t kPlaceProbePixels = 16'777'216;
// An SVG is drawn this large by its helper when placed.
constexpr std::uint32_t kPlaceProbeSide = 64;

// Why a placed file can never be drawn, or none when it can (or it is not known yet).
std::optional<std::string> place_undrawable(const velmora_doc::Bytes& bytes, std::uint32_t page,
                                            std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels) {
    const std::span<const std::uint8_t> view(*bytes);
    if (velmora_render::is_pdf(view)) {
        // Drawing is tried before the reason is looked up, because the lookup only reports what is
        // already recorded for these bytes and this page; the fixed text serves when nothing was
        // recorded.
        if (velmora_render::images::decoded(bytes, page)) return std::nullopt;
        return velmora_images::bad_graphic(view, page).value_or("its page can't be drawn");
    }
    std::optional<std::string> reason;
    if (velmora_images::is_svg(view)) {
        auto drawn = velmora_images::render_svg(view, kPlaceProbeSide);
        if (!drawn) reason = drawn.error();
    } else if (pixels && std::uint64_t{pixels->first} * pixels->second * 4 > velmora_images::kMaxImageBytes) {
        reason = fmt::format("at {} × {} pixels it is larger than an image can be drawn ({} MiB of pixels at most)",
                             pixels->first, pixels->second, velmora_images::kMaxImageBytes >> 20);
    } else if (pixels && std::uint64_t{pixels->first} * pixels->second <= kPlaceProbePixels &&
               !velmora_render::images::decoded(bytes, page)) {
        reason = "its image data can't be decoded (damaged or cut short)";
    }
    // The reason is recorded with the bytes, so that later questions about the same graphic can be
    // answered without trying again.
    if (reason) velmora_images::note_bad_graphic(view, *reason);
    return reason;
}

std::string undrawable_text(const std::string& name, const std::string& reason) {
    return fmt::format("{} can't be drawn: {}; the frame shows it crossed out", name, reason);
}

// The answer of a placing command with the warning about a graphic that
// cannot be drawn, or that is drawn only in part (a damaged JPEG file).
Result place_with_warning(Result answer, const std::string& name, const std::optional<std::string>& reason,
                          bool damaged) {
    // A failed answer, an answer that is no object and a graphic without trouble pass through
    // unchanged. When both apply, the reason for not drawing at all wins over the note about
    // damage.
    if (!answer || !answer->is_object() || (!reason && !damaged)) return answer;
    const std::string text =
        reason ? undrawable_text(name, *reason)
               : fmt::format("{}: the JPEG file is damaged (cut short or corrupt): only what decodes is shown", name);
    // This sets the whole "warnings" list instead of adding to it, so it has to run before
    // add_place_warning, which appends; place_again keeps to that order.
    answer->as_object().insert_or_assign("warnings", Value(Array{Value(text)}));
    return answer;
}

// A PDF page small enough that opening a document draws it to find out
// whether it can be drawn, and how many are drawn at once.
constexpr std::uint32_t kOpenProbeSide = 64;
// The calling thread counts as one of these, so at most three helper threads are started.
constexpr std::size_t kOpenProbesAtOnce = 4;

}  // namespace

// The stored page index starts at 0 and is shown from 1, so index 0 reads "page 1". Graphics that
// are no PDF go by their bare name.
std::string graphic_name(const velmora_doc::Asset& asset) {
    if (!velmora_render::is_pdf(std::span<const std::uint8_t>(*asset.bytes))) return asset.name;
    return fmt::format("{}, page {}", asset.name, asset.page + 1);
}

// Collects the PDF assets, probes them on a few threads that share a counter, and then builds the
// texts in asset order, whichever thread finished first. The collected pointers reach into the
// document, which therefore must not change until this returns.
std::vector<std::string> undrawable_pdf_pages(const Document& doc) {
    std::vector<const velmora_doc::Asset*> pages;
    for (const auto& entry : doc.assets) {
        if (velmora_render::is_pdf(std::span<const std::uint8_t>(*entry.value->bytes))) pages.push_back(&*entry.value);
    }
    // Each page not yet known is drawn by a helper of its own, several at once.
    std::vector<std::optional<std::string>> reasons(pages.size());
    // Each worker claims the next index by an atomic increment, so no page is drawn twice and each
    // slot of `reasons` is written by one thread. The slots exist before the threads start, so the
    // vector never moves under them.
    std::atomic<std::size_t> next{0};
    const auto probe = [&] {
        for (std::size_t k = next++; k < pages.size(); k = next++) {
            const velmora_doc::Asset& asset = *pages[k];
            const std::span<const std::uint8_t> bytes(*asset.bytes);
            // A reason recorded earlier saves drawing the page again.
            reasons[k] = velmora_images::bad_graphic(bytes, asset.page);
            if (reasons[k]) continue;
            auto drawn = velmora_render::draw_pdf_page(bytes, asset.page, kOpenProbeSide);
            if (!drawn) reasons[k] = drawn.error();
        }
    };
    std::vector<std::jthread> helpers;
    // Counting starts at 1 for the calling thread: three pages give two helpers, and a single page
    // or none gives no helper.
    for (std::size_t n = 1; n < std::min(pages.size(), kOpenProbesAtOnce); ++n) {
        try {
            helpers.emplace_back(probe);
        } catch (const std::system_error&) {
            // When the system can't start another thread, the pages are shared among those already
            // running. Since the calling thread probes too, all pages get done even without any
            // helper.
            break;
        }
    }
    probe();
    // Destroying a jthread joins it, so all reasons are complete before they are read below.
    // Without this the loop could read slots still being written.
    helpers.clear();
    std::vector<std::string> out;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        if (reasons[k]) out.push_back(undrawable_text(graphic_name(*pages[k]), *reasons[k]));
    }
    return out;
}

// --- the place cursor -------------------------------------------------------

Result load_cursor(Session& session, velmora_doc::Asset asset, std::optional<CropBox> crop, double natural_width,
                   double natural_height) {
    // Name and pixel size are copied now because the edit moves the asset away, and the answer
    // needs both afterwards.
    const std::string name = asset.name;
    const auto pixels = asset.pixels;
    auto inserted = session.edit([&](Document& doc, Selection&) -> std::expected<std::uint64_t, EngineError> {
        asset.id = doc.take_id();
        // The id returned by insert_asset is the one to use from here on, not the one just taken:
        // an identical asset may be shared, and then the graphic goes by the existing id.
        auto id = velmora_doc::assets::insert_asset(doc.assets, std::move(asset));
        if (!id) return std::unexpected(EngineError::from(id.error()));
        return std::uint64_t{*id};
    });
    if (!inserted) return std::unexpected(inserted.error());
    // The cursor is loaded only after the edit has succeeded, so a failure leaves an earlier load
    // as it was. It holds the asset's id, not its bytes, which is why place_drop must look the
    // asset up again.
    session.place_load = PlaceCursor{crop, *inserted, natural_width, natural_height};
    session.set_tool("placeGun");
    return Value(Object{{"asset", Value(*inserted)},
                        {"name", Value(name)},
                        {"width", Value(std::uint64_t{pixels ? pixels->first : 0})},
                        {"height", Value(std::uint64_t{pixels ? pixels->second : 0})},
                        {"loaded", Value(true)}});
}

// Reads and measures a graphic, adds it to the document's assets and loads the place cursor. It
// always takes a PDF's first page and shows it uncropped; other pages and crop boxes come through
// file.place with loadCursor.
Result place_load(Session& session, const Value& params) {
    constexpr std::string_view kName = "place.load";
    auto source = read_source(params, "place");
    if (!source) return std::unexpected(source.error());
    // This size in pixels goes into the asset, while nw and nh below are the natural size that the
    // frame is made from; the pixel size stands in when no natural size can be read.
    const auto size = velmora_render::image_size(source->bytes);
    if (!size) return std::unexpected(bad(kName, file::unread_format(source->bytes).value_or("unsupported or corrupt image")));
    double nw = size->first;
    double nh = size->second;
    if (velmora_render::is_pdf(source->bytes)) {
        if (auto page = velmora_render::pdf_page_size(source->bytes, 0)) {
            // The lower bound keeps a page side of zero from ending up as a divisor.
            nw = std::max(page->first, 0.001);
            nh = std::max(page->second, 0.001);
        }
    } else if (auto natural = velmora_images::natural_size(source->bytes)) {
        nw = natural->width;
        nh = natural->height;
    }
    // A graphic without a size would give a frame of no size or a scale that
    // is not a number.
    if (!place_usable_size(nw, nh)) return std::unexpected(bad(kName, "unsupported or corrupt image"));
    velmora_doc::Asset asset;
    asset.name = std::move(source->name);
    // The type is told from the bytes, so this has to come before they are moved into the asset.
    // For the same reason the checks and the name below are taken before the asset goes to
    // load_cursor.
    asset.mime = std::string(velmora_images::mime(source->bytes));
    asset.link = std::move(source->link);
    asset.pixels = *size;
    asset.bytes = velmora_doc::Bytes(std::move(source->bytes));
    const auto undrawable = place_undrawable(asset.bytes, 0, asset.pixels);
    const bool damaged = velmora_images::jpeg_damaged(std::span<const std::uint8_t>(*asset.bytes));
    const std::string name = graphic_name(asset);
    return place_with_warning(load_cursor(session, std::move(asset), std::nullopt, nw, nh), name, undrawable, damaged);
}

Result place_drop(Session& session, const Value& params) {
    constexpr std::string_view kName = "place.drop";
    if (!session.place_load) return std::unexpected(bad(kName, "nothing loaded in the place cursor"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // A copy is taken because the session's cursor is cleared at the end while these values are
    // still in use.
    const PlaceCursor cursor = *session.place_load;
    // The document may have lost the asset since loading, or another document may have become
    // active. The cursor is then emptied, as a further click could not succeed either; after the
    // other errors here it stays loaded for another try.
    if (!state->doc->assets.contains(cursor.asset)) {
        session.place_load.reset();
        return std::unexpected(bad(kName, "the loaded graphic is no longer in the document"));
    }
    auto spread = spread_param(params, kName);
    if (!spread) return std::unexpected(spread.error());
    const auto frame = id_param(params, "frame");
    const auto rect = rect_param(params, "rect");
    const double x = place_number(params, "x").value_or(0.0);
    const double y = place_number(params, "y").value_or(0.0);
    const LayerId layer = state->active_layer;
    const double nw = cursor.natural_width;
    const double nh = cursor.natural_height;
    // Without a crop box the whole graphic is shown, so the code below needs no case of its own
    // for it.
    const CropBox shown = cursor.crop.value_or(CropBox{0.0, 0.0, nw, nh});

    auto placed = session.edit([&](Document& doc, Selection& sel) -> std::expected<ItemId, EngineError> {
        ItemId id = 0;
        // A given frame takes precedence over a dragged rectangle, which in turn takes precedence
        // over x and y.
        if (frame) {
            if (auto filled = place_fill_frame(doc, *frame, cursor.asset, nw, nh, kName); !filled) {
                return std::unexpected(filled.error());
            }
            id = *frame;
        } else {
            double s = 1.0;
            double at_x = x;
            double at_y = y;
            // A drag of 2 units or less on either side counts as a click, and the graphic then
            // goes in at its natural size at (x, y).
            if (rect && (*rect)[2] - (*rect)[0] > 2.0 && (*rect)[3] - (*rect)[1] > 2.0) {
                const double sx = ((*rect)[2] - (*rect)[0]) / shown.width;
                const double sy = ((*rect)[3] - (*rect)[1]) / shown.height;
                // The smaller ratio keeps the whole box inside the drag, whereas filling an
                // existing frame uses the larger one. A 100 × 50 box in a drag of 200 × 50 has
                // ratios 2 and 1, so its frame is 100 × 50 at the drag's top-left corner. A ratio
                // that is not a number gives way to the other.
                s = std::isnan(sy) ? sx : std::isnan(sx) ? sy : std::min(sx, sy);
                at_x = (*rect)[0];
                at_y = (*rect)[1];
            }
            auto made = place_new_frame(doc, spread->doc_ref(), layer, cursor.asset, nw, nh, shown, s, at_x, at_y);
            if (!made) return std::unexpected(made.error());
            id = *made;
        }
        place_select_only(sel, {id});
        return id;
    });
    if (!placed) return std::unexpected(placed.error());
    // Clearing the cursor makes each load good for one drop, and the selection tool returns with
    // it.
    session.place_load.reset();
    session.set_tool("selection");
    return Value(Object{{"id", Value(*placed)}});
}

// --- file.place -------------------------------------------------------------

namespace {

// A measured graphic put in: into its frame, else into a new frame, or, when
// asked and `to_cursor` allows, into the place cursor.
Result place_prepared_graphic(Session& session, const Value& params, PreparedGraphic prepared, bool to_cursor) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto x = place_number(params, "x");
    const auto y = place_number(params, "y");
    auto spread = spread_param(params, kPlaceName);
    if (!spread) return std::unexpected(spread.error());
    const auto width = place_number(params, "width");
    const std::optional<ItemId> target = prepared.target;
    const std::optional<CropBox> crop = prepared.crop;
    const double nw = prepared.natural_width;
    const double nh = prepared.natural_height;
    // The name is built before the asset may be moved into the cursor, as the warning text still
    // needs it.
    const std::string name = graphic_name(prepared.asset);
    const auto& undrawable = prepared.undrawable;
    const bool damaged = prepared.damaged;
    velmora_doc::Asset& asset = prepared.asset;

    // A position or a target frame overrides the request for the cursor, since both already say
    // where the graphic goes.
    if (to_cursor && true_param(params, "loadCursor") && !x && !y && !target) {
        return place_with_warning(load_cursor(session, std::move(asset), crop, nw, nh), name, undrawable, damaged);
    }

    const LayerId layer = state->active_layer;
    return place_with_warning(session.edit([&](Document& doc, Selection& sel) -> Result {
        asset.id = doc.take_id();
        // As the returned id may belong to an identical asset already present, it is the one used
        // for the frame and the answer.
        auto asset_id = velmora_doc::assets::insert_asset(doc.assets, asset);
        if (!asset_id) return std::unexpected(EngineError::from(asset_id.error()));
        ItemId frame_id = 0;
        if (target) {
            if (auto filled = place_fill_frame(doc, *target, *asset_id, nw, nh, kPlaceName); !filled) {
                return std::unexpected(filled.error());
            }
            frame_id = *target;
        } else {
            // The index is tested only for a new frame; a graphic put into an existing frame stays
            // where that frame is.
            if (spread->index >= place_spread_count(doc, *spread)) return std::unexpected(bad(kPlaceName, "no such spread"));
            const auto [dx, dy] = place_default_corner(doc, *spread);
            const double at_x = x.value_or(dx);
            const double at_y = y.value_or(dy);
            const double page_width = doc.settings->page_width;
            // Without a width, the graphic is shown at its natural size but no wider than 60% of
            // the page. On a page 600 wide, a graphic of 900 is shown at 360, so k = 0.4, while
            // one of 200 keeps k = 1. A page width that is not a number sets no limit.
            const double shown_width = width.value_or(std::isnan(page_width) ? nw : std::min(nw, 0.6 * page_width));
            const double k = shown_width / nw;
            // The width applies to the whole graphic, not to the cropped part. A graphic 600 wide
            // with width 300 has k = 0.5, so a crop box 400 wide gets a frame of 200.
            const CropBox shown = crop.value_or(CropBox{0.0, 0.0, nw, nh});
            auto made = place_new_frame(doc, spread->doc_ref(), layer, *asset_id, nw, nh, shown, k, at_x, at_y);
            if (!made) return std::unexpected(made.error());
            frame_id = *made;
        }
        place_select_only(sel, {frame_id});
        return Value(Object{{"id", Value(frame_id)}, {"asset", Value(std::uint64_t{*asset_id})}});
    }), name, undrawable, damaged);
}

// The insertion of a place whose reading, decoding or import `memo` holds,
// on the document as it is now: a frame it was to fill that has gone (or no
// longer takes it) gives way to a new frame, and the answer says so.
Result place_again(Session& session, const Value& params, const PlaceMemo& memo) {
    // The memo must be filled, as file_place has checked: std::get below throws when the work is
    // of none of the three kinds.
    if (const auto* layout = std::get_if<PreparedLayout>(&memo.work)) {
        return place_layout_objects(session, params, layout->other);
    }
    if (const auto* text = std::get_if<PreparedText>(&memo.work)) return place_text::place_text_again(session, params, *text);
    // The graphic is copied out of the memo, so that clearing the target and moving the asset
    // leave the memo intact for another run.
    PreparedGraphic graphic = std::get<PreparedGraphic>(memo.work);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    bool gone = false;
    if (graphic.target) {
        const Item* frame = state->doc->item(*graphic.target);
        // place_check_frame returns an error for a group or text frame, so its negation means that
        // the frame can no longer take a graphic.
        gone = frame == nullptr || !place_check_frame(*frame, kPlaceName);
        if (gone) graphic.target.reset();
    }
    // The place cursor was loaded by the first run or it was not asked for.
    auto placed = place_prepared_graphic(session, params, std::move(graphic), !gone);
    if (gone) add_place_warning(placed, kAimGoneNote);
    return placed;
}

}  // namespace

void add_place_warning(Result& answer, std::string_view text) {
    // A failed answer stays an error and gets no warning, and an answer that is no object has no
    // place for one.
    if (!answer || !answer->is_object()) return;
    Object& fields = answer->as_object();
    // An existing list is extended, so a warning about an undrawable graphic is kept beside the
    // new one.
    if (Value* listed = fields.find("warnings"); listed != nullptr && listed->is_array()) {
        listed->as_array().emplace_back(Value(std::string(text)));
    } else {
        fields.insert_or_assign("warnings", Value(Array{Value(std::string(text))}));
    }
}

// Sorts the source by kind: layout documents and media by name, then EPS by content, text by name,
// and what is left must be a readable image or PDF. A graphic is measured, checked and gathered in
// a PreparedGraphic before the document is edited, so a source refused on the way leaves the
// document unchanged.
Result file_place(Session& session, const Value& params) {
    const bool has_source = params.is_object() && ((params.find("base64") && params.find("base64")->is_string()) ||
                                                   (params.find("path") && params.find("path")->is_string()));
    // Without a string in either key there is nothing to read, so the place dialog is requested
    // and the answer is null instead of an error.
    if (!has_source) {
        session.ui_requests.emplace_back(tooling::DialogRequest{"place", Value(Object{})});
        return Value();
    }
    // Run again on the document as it is now, from what the same place kept.
    const std::shared_ptr<PlaceMemo> memo = session.place_memo;
    if (memo && memo->filled() && memo->params == params) return place_again(session, params, *memo);
    // Only an empty memo is written to. One filled for other parameters is neither used nor
    // overwritten, and the source is read afresh.
    PlaceMemo* const keep = memo && !memo->filled() ? memo.get() : nullptr;
    auto source = read_source(params, "place");
    if (!source) return std::unexpected(source.error());

    if (place_ends_with(source->name, ".idml") || place_ends_with(source->name, ".velmora")) {
        return place_layout_page(session, params, *source, keep);
    }

    if (const auto mime = velmora_doc::item::media_mime(source->name)) {
        return media::place_media(session, params, source->name, *mime, std::move(source->bytes),
                                  std::move(source->link));
    }

    std::vector<std::uint8_t> bytes = std::move(source->bytes);
    std::optional<std::pair<double, double>> eps_size;
    bool eps_placeholder = false;
    // From here on the bytes are those of the drawable proxy, not of the EPS itself, so the size
    // is saved separately; the placeholder flag tells that the proxy has no real picture.
    if (velmora_images::eps::is_eps(bytes)) {
        auto proxy = velmora_images::eps::eps_proxy(bytes);
        if (!proxy) return std::unexpected(bad(kPlaceName, "the EPS has no bounding box"));
        bytes = std::move(proxy->bytes);
        eps_size = std::pair{proxy->width, proxy->height};
        eps_placeholder = proxy->placeholder;
    }
    if (velmora_textimport::is_text_file(source->name)) {
        std::optional<place_text::Fingerprint> fingerprint;
        if (source->link) fingerprint = datamerge::parse::fingerprint_of(*source->link);
        return place_text::place_text(session, params, source->name, bytes, source->link, fingerprint, keep);
    }

    const bool pdf = velmora_render::is_pdf(bytes);
    std::uint32_t page = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
    const auto pdf_page = id_param(params, "pdfPage");
    // A page number for a graphic that is no PDF is ignored.
    if (pdf_page && pdf) {
        const std::uint64_t count = velmora_render::pdf_page_count(bytes).value_or(1);
        // A page number of 0 wraps to the largest value and fails the range test below. A PDF
        // whose pages can't be counted is taken to have one.
        const std::uint64_t n = *pdf_page - 1;
        if (n >= count || n > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(bad(kPlaceName, fmt::format("the PDF has {} page(s)", count)));
        }
        page = static_cast<std::uint32_t>(n);
        // Page 1 is left to image_size below; the other pages need their size worked out here.
        if (*pdf_page != 1) {
            const auto size = velmora_render::pdf_page_size(bytes, page);
            if (!size) return std::unexpected(bad(kPlaceName, "can't read that PDF page"));
            // Rounds to whole pixels within the 32-bit range: 594.6 gives 595 and 0.2 gives 1. The
            // upper limit is needed because converting a double that is too large for the target
            // type is undefined.
            const auto whole = [](double v) {
                const double r = std::max(std::round(v), 1.0);
                return r >= 4294967295.0 ? std::uint32_t{4294967295U} : static_cast<std::uint32_t>(r);
            };
            pixels = std::pair{whole(size->first), whole(size->second)};
        }
    }
    if (!pixels) {
        pixels = velmora_render::image_size(bytes);
        if (!pixels) return std::unexpected(bad(kPlaceName, file::unread_format(bytes).value_or("unsupported or corrupt image")));
    }
    std::pair<double, double> natural{static_cast<double>(pixels->first), static_cast<double>(pixels->second)};
    // The size stored with an EPS comes first, since measuring the bytes would measure the proxy.
    // After that comes the measured size of the page, and the pixel size is the last resort.
    if (eps_size) {
        natural = *eps_size;
    } else if (auto measured = velmora_render::natural_size(bytes, page)) {
        natural = *measured;
    }
    const auto [nw, nh] = natural;
    // Every placement divides by the natural size.
    if (!place_usable_size(nw, nh)) return std::unexpected(bad(kPlaceName, "unsupported or corrupt image"));

    std::optional<CropBox> crop;
    // A name outside the list is an error for a PDF, but the parameter is not looked at for other
    // graphics. A known box that the page lacks, or that is empty, leaves the crop unset and the
    // whole page is shown.
    if (const auto box_name = str_param(params, "pdfCrop"); box_name && pdf) {
        static constexpr std::string_view kBoxes[] = {"art", "bleed", "media", "crop", "trim"};
        if (std::ranges::find(kBoxes, *box_name) == std::end(kBoxes)) {
            return std::unexpected(
                bad(kPlaceName, fmt::format("unknown pdfCrop `{}` (crop, trim, bleed, art, media)", *box_name)));
        }
        if (auto box = velmora_render::pdf_page_box(bytes, page, *box_name); box && box->width > 0 && box->height > 0) {
            crop = CropBox{box->x, box->y, box->width, box->height};
        }
    }

    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::optional<ItemId> target = id_param(params, "frame");
    // The selected empty frame is used only when the call names neither a frame nor a coordinate;
    // one of x and y is enough to ask for a new frame.
    if (!target && !place_number(params, "x") && !place_number(params, "y")) target = empty_selected_frame(*state);
    // The spread is checked here, though the insertion reads it again, so that a bad one is
    // reported before the graphic is drawn for the check and before the memo is filled.
    if (auto spread = spread_param(params, kPlaceName); !spread) return std::unexpected(spread.error());

    PreparedGraphic prepared;
    prepared.asset.name = source->name;
    // The type is read while `bytes` still holds the data; the move a few lines down leaves it
    // unusable, and later checks go through the asset.
    prepared.asset.mime = std::string(velmora_images::mime(bytes));
    prepared.asset.link = source->link;
    prepared.asset.pixels = pixels;
    prepared.asset.page = page;
    prepared.asset.bytes = velmora_doc::Bytes(std::move(bytes));
    prepared.undrawable = place_undrawable(prepared.asset.bytes, page, prepared.asset.pixels);
    // The proxy itself may draw without trouble, so the missing picture has to be reported
    // separately. A reason already found is kept.
    if (!prepared.undrawable && eps_placeholder) {
        // Without a PostScript interpreter only a preview or flat rectangles can be shown.
        prepared.undrawable =
            "only an EPS file's TIFF preview or its flat-colour rectangles can be drawn, and it has neither";
        velmora_images::note_bad_graphic(std::span<const std::uint8_t>(*prepared.asset.bytes), *prepared.undrawable);
    }
    prepared.damaged = velmora_images::jpeg_damaged(std::span<const std::uint8_t>(*prepared.asset.bytes));
    prepared.natural_width = nw;
    prepared.natural_height = nh;
    prepared.crop = crop;
    prepared.target = target;
    // The memo is filled when all reading and probing is done but nothing is inserted. It keeps a
    // copy, because the original is moved into the insertion next, and it includes the target,
    // which place_again checks anew.
    if (keep != nullptr) {
        keep->params = params;
        keep->work = prepared;
    }
    return place_prepared_graphic(session, params, std::move(prepared), true);
}

// Imports a text file only to list its styles, so that a caller can ask about clashes before
// placing it. The document is read but not edited.
Result place_styles(Session& session, const Value& params) {
    auto source = read_source(params, "place");
    if (!source) return std::unexpected(source.error());
    auto imported = velmora_textimport::import(source->name, source->bytes);
    if (!imported) return std::unexpected(bad("place.styles", imported.error().text()));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& styles = *state->doc->styles;
    Array paragraph;
    Array character;
    // Both kinds of style share this list, each compared with the document's styles of its own
    // kind. A name that clashes as paragraph and as character style is therefore listed twice.
    Array conflicts;
    for (const auto& style : imported->para_styles) {
        paragraph.emplace_back(Value(style.name));
        if (styles.para(style.name) != nullptr) conflicts.emplace_back(Value(style.name));
    }
    for (const auto& style : imported->char_styles) {
        character.emplace_back(Value(style.name));
        if (std::ranges::any_of(styles.character, [&](const auto& s) { return s.name == style.name; })) {
            conflicts.emplace_back(Value(style.name));
        }
    }
    return Value(Object{{"paragraph", Value(std::move(paragraph))},
                        {"character", Value(std::move(character))},
                        {"conflicts", Value(std::move(conflicts))}});
}

// --- snippets ---------------------------------------------------------------

std::expected<std::vector<std::uint8_t>, EngineError> snippet_bytes(const Session& session) {
    auto clip = edit::clip_doc(session);
    if (!clip) return std::unexpected(clip.error());
    auto bytes = velmora_format::save(*clip);
    if (!bytes) return std::unexpected(EngineError::doc(fmt::format("can't write the snippet: {}", bytes.error().text())));
    return std::move(*bytes);
}

Result snippet_export(Session& session, const Value& params) {
    auto clip = edit::clip_doc(session);
    if (!clip) return std::unexpected(clip.error());
    auto bytes = velmora_format::save(*clip);
    if (!bytes) return std::unexpected(EngineError::doc(fmt::format("can't write the snippet: {}", bytes.error().text())));
    const std::uint64_t size = bytes->size();
    // With a path the snippet goes to that file and the answer gives the path and the number of
    // items; without one the bytes come back as Base64 and the item count is left out.
    if (const auto path = str_param(params, "path")) {
        const std::string target(*path);
        if (auto written = io::write_file(target, *bytes); !written) {
            return std::unexpected(EngineError::doc(written.error()));
        }
        const std::uint64_t items = clip->spreads.empty() ? 0 : clip->spreads.front()->items.size();
        return Value(Object{{"path", Value(target)}, {"bytes", Value(size)}, {"items", Value(items)}});
    }
    return Value(Object{{"base64", Value(base64_encode(*bytes))}, {"bytes", Value(size)}});
}

Result snippet_place(Session& session, const Value& params) {
    auto source = read_source(params, "place");
    if (!source) return std::unexpected(source.error());
    auto snippet = from_bytes(source->bytes);
    if (!snippet) return std::unexpected(snippet.error());
    // Only the first spread of a snippet is placed, so an empty first spread counts as an empty
    // snippet.
    if (snippet->spreads.empty() || snippet->spreads.front()->items.empty()) {
        return std::unexpected(bad(kSnippetPlaceName, "the snippet is empty"));
    }
    auto spread = spread_param(params, kSnippetPlaceName);
    if (!spread) return std::unexpected(spread.error());
    std::vector<ItemId> ids;
    // Not-a-number stands for "no item seen yet": the first item's edge then replaces it, whereas
    // a start value of 0 would win over all items to the right of or below the origin.
    double left = std::numeric_limits<double>::quiet_NaN();
    double top = std::numeric_limits<double>::quiet_NaN();
    for (const auto& item : snippet->spreads.front()->items) {
        ids.push_back(item->id);
        const velmora_geom::Rect b = item->bounds();
        // std::fmin keeps the other value when one is not a number.
        left = std::fmin(left, b.x0);
        top = std::fmin(top, b.y0);
    }
    const auto x = place_number(params, "x");
    const auto y = place_number(params, "y");
    // With both x and y, the top-left corner of all items together moves there. Items at (100, 50)
    // and (80, 70) have the corner (80, 50), so x = 10 and y = 10 move them by (-70, -40) and keep
    // their arrangement. Otherwise they keep their stored coordinates.
    const velmora_geom::Point offset = x && y ? velmora_geom::Point{*x - left, *y - top} : velmora_geom::Point{0.0, 0.0};
    auto made = place_merge(session, *snippet, ids, *spread, offset);
    if (!made) return std::unexpected(made.error());
    return Value(Object{{"ids", std::move(*made)}});
}

}  // namespace velmora_engine::cmd::file
