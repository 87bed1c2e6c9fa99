// Page items: rectangles, ovals, polygons, graphic lines, text frames and
// groups, with their outlines, transforms, flags, type on a path, members and
// placed graphics.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "base/xml/reader.hpp"
#include "doc/document/assets.hpp"
#include "format/format.hpp"
#include "geom/warp.hpp"
#include "idml/import/importer.hpp"
#include "idml/import/package.hpp"
#include "idml/maps.hpp"
#include "idml/media.hpp"
#include "images/eps.hpp"
#include "images/images.hpp"
#include "idml/names.hpp"

namespace velmora_idml::import {

namespace {

namespace item_ns = velmora_doc::item;
using velmora_geom::Affine;
using velmora_geom::Point;

// Decides what `item()` imports: any other element gives no shape and is skipped there. A
// TextFrame shares the rectangle shape, so `item()` tells the two apart later by the element name.
std::optional<item_ns::Shape> item_shape_of(std::string_view local) {
    if (local == "Rectangle" || local == "TextFrame") return item_ns::Shape::Rectangle;
    if (local == "Oval") return item_ns::Shape::Oval;
    if (local == "Polygon") return item_ns::Shape::Polygon;
    if (local == "GraphicLine") return item_ns::Shape::GraphicLine;
    if (local == "Group") return item_ns::Shape::Group;
    return std::nullopt;
}

// Accepts the same names as `item_shape_of`. `item()` uses it to pick the page items nested in a
// shape that holds no placed graphic; a new shape has to be added in both places.
bool item_is_frame_child(std::string_view local) {
    return local == "Rectangle" || local == "TextFrame" || local == "Oval" || local == "Polygon" ||
           local == "GraphicLine" || local == "Group";
}

bool item_is_graphic(std::string_view local) {
    return local == "PDF" || local == "EPS" || local == "WMF" || local == "SVG" || local == "PICT" ||
           local == "Image" || local == "ImportedPage";
}

// Exactly six numbers, else the identity.
Affine item_transform_of(const El& el) {
    const std::vector<double> v = number_list(el.get("ItemTransform").value_or(""));
    if (v.size() != 6) return Affine::identity();
    return Affine::from_coeffs(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Needs at least two numbers and ignores further ones. An absent attribute and a too short one
// look the same to the caller.
std::optional<Point> item_point(const El& el, std::string_view name) {
    const auto text = el.get(name);
    if (!text) return std::nullopt;
    const std::vector<double> v = number_list(*text);
    if (v.size() < 2) return std::nullopt;
    return Point{v[0], v[1]};
}

// Collects the outline from the PathGeometry property. Without that property the path is empty,
// and `item()` still makes an item from it.
velmora_geom::path::PathData item_path_of(const El& el) {
    velmora_geom::path::PathData out;
    const El* geometry = el.prop_el("PathGeometry");
    if (!geometry) return out;
    for (const El* sub_el : geometry->find_all("GeometryPathType")) {
        velmora_geom::path::SubPath sub;
        // Only the exact value "true" opens the subpath; with the attribute absent it is closed.
        sub.closed = sub_el->get("PathOpen") != "true";
        if (const El* points = sub_el->child("PathPointArray")) {
            for (const El* point_el : points->find_all("PathPointType")) {
                const auto anchor = item_point(*point_el, "Anchor");
                if (!anchor) continue;
                // A missing or malformed handle falls back to the anchor itself, so the segment
                // leaves or enters the point without a curve handle.
                const Point in = item_point(*point_el, "LeftDirection").value_or(*anchor);
                const Point out_handle = item_point(*point_el, "RightDirection").value_or(*anchor);
                sub.anchors.push_back(velmora_geom::path::Anchor::with_handles(*anchor, in, out_handle));
            }
        }
        // A subpath whose points were all unreadable is dropped, so the subpaths that are kept
        // have at least one anchor.
        if (!sub.anchors.empty()) out.subpaths.push_back(std::move(sub));
    }
    return out;
}

// The page number of a PDFAttribute: 1-based, "+" allowed, digits only.
std::uint32_t item_pdf_page(std::optional<std::string_view> text) {
    // The result is zero-based: "+3" gives 2. Absent, malformed or out of range text gives 0, the
    // same value as page 1.
    if (!text) return 0;
    std::string_view t = base::utf8::trim_white_space(*text);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    std::uint64_t n = 0;
    for (const char c : t) {
        // Stops before `n * 10 + 9` could wrap around 64 bits, so a very long digit string can't
        // come out as a small page number.
        if (n > (UINT64_MAX - 9) / 10) return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The upper bound is 2^32, one above the 32-bit maximum, because 1 is subtracted next:
    // 4294967296 becomes 4294967295 and still fits.
    if (n < 1 || n > 4294967296ULL) return 0;
    return static_cast<std::uint32_t>(n - 1);
}

// The link path of a LinkResourceURI.
std::string item_link_path(std::string_view uri) {
    // The longer prefix is tested first because "file:" matches it as well, and would leave two
    // slashes in front of the path.
    if (uri.starts_with("file://")) {
        uri.remove_prefix(7);
    } else if (uri.starts_with("file:")) {
        uri.remove_prefix(5);
    }
    if (uri.size() >= 4 && uri[0] == '/' && uri[2] == ':') uri.remove_prefix(1);
    return percent_decode(uri);
}

// The attributes of an SVG document's root element, when the bytes are one.
std::optional<std::vector<std::pair<std::string, std::string>>> item_svg_root(std::span<const std::uint8_t> bytes) {
    // The view shares the caller's bytes without copying, so they have to outlive the reader. The
    // returned attributes are strings of their own.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t start = text.find_first_not_of(" \t\n\r");
    // Turns most binary data away before an XML reader is set up: the first character that isn't
    // white space has to be "<".
    if (start == std::string_view::npos || text[start] != '<') return std::nullopt;
    base::xml::Reader reader(text, base::xml::Options{.max_depth = xml::kMaxDepth});
    for (;;) {
        const auto event = reader.next();
        if (!event || event->kind == base::xml::EventKind::End) return std::nullopt;
        // Declarations, comments and other events before the root are passed over. The first tag
        // settles the answer, so the rest of the document isn't read.
        if (event->kind != base::xml::EventKind::StartTag && event->kind != base::xml::EventKind::EmptyTag) continue;
        std::string_view name = event->name;
        // Removes a namespace prefix, so `svg:svg` is accepted as well as `svg`.
        if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
        if (name != "svg") return std::nullopt;
        std::vector<std::pair<std::string, std::string>> attrs;
        for (const base::xml::Attribute& a : reader.attributes()) {
            auto value = base::xml::normalize_attribute(a.raw);
            // One root attribute that can't be normalized rejects the whole document, so callers
            // don't work from a partial list.
            if (!value) return std::nullopt;
            attrs.emplace_back(std::string(a.name), std::move(*value));
        }
        return attrs;
    }
}

// Bytes the import keeps from a linked file: an image or document format the
// system reads, at most the size one asset may hold.
bool item_keeps_linked(std::span<const std::uint8_t> bytes) {
    // The size is checked before any format test, so an oversized file isn't parsed. An empty file
    // counts as nothing to keep.
    if (bytes.empty() || bytes.size() > velmora_format::MAX_ASSET_BYTES) return false;
    if (sniff_image(bytes)) return true;
    if (velmora_images::mime(bytes) != "application/octet-stream" || velmora_images::eps::is_eps(bytes)) return true;
    return item_svg_root(bytes).has_value();
}

}  // namespace

// Gives the viewBox width and height, but only when the root states no absolute size of its own.
// On nullopt `placed_graphic()` keeps the size it took from GraphicBounds.
std::optional<std::pair<double, double>> svg_viewbox_size(std::span<const std::uint8_t> bytes) {
    const auto root = item_svg_root(bytes);
    if (!root) return std::nullopt;
    const std::string* view_box = nullptr;
    for (const auto& [name, value] : *root) {
        if (name == "width" || name == "height") {
            // A percentage such as "100%" says nothing about the real size and is ignored; any
            // other width or height ends the search without a result.
            if (!base::utf8::trim_white_space(value).ends_with('%')) return std::nullopt;
        } else if (name == "viewBox" && !view_box) {
            view_box = &value;
        }
    }
    if (!view_box) return std::nullopt;
    std::string spaced = *view_box;
    // Commas and white space both separate the numbers, so "0,0,200 100" splits into four tokens
    // and gives 200 by 100.
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::vector<double> v;
    for (const std::string_view token : split_white_space(spaced)) {
        if (const auto n = xml::parse_number(token)) v.push_back(*n);
    }
    // Tokens that aren't numbers were left out above, so the count of four also catches malformed
    // text. The two origin values aren't used.
    if (v.size() != 4 || !std::isfinite(v[2]) || !std::isfinite(v[3]) || v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return std::pair{v[2], v[3]};
}

// Turns a graphic element into a reference to an asset plus size, transform, crop and fitting. The
// bytes come from embedded Contents first, then from an asset already read from the same link,
// then from `link_reader`. An asset is added even when no bytes were found, so the frame keeps its
// name and link.
item_ns::Graphic Importer::placed_graphic(const El& frame, const El& graphic) {
    const Affine m = item_transform_of(graphic);
    const El* bounds = graphic.prop_el("GraphicBounds");
    // Missing bounds count as 0, so a graphic without GraphicBounds has size 0 by 0 unless an SVG
    // viewBox supplies one below.
    const auto bound = [&](std::string_view name) { return bounds ? bounds->finite_num(name).value_or(0.0) : 0.0; };
    const double left = bound("Left");
    const double top = bound("Top");
    std::array<double, 2> size{std::abs(bound("Right") - left), std::abs(bound("Bottom") - top)};

    const El* link = graphic.child("Link");
    std::optional<std::string> link_path;
    if (link) {
        if (const auto uri = link->get("LinkResourceURI")) link_path = item_link_path(*uri);
    }
    std::vector<std::uint8_t> bytes;
    if (const El* contents = graphic.prop_el("Contents")) bytes = base64_decode(contents->text_content());
    const El* pdf = graphic.child("PDFAttribute");
    // The PDFAttribute element may be a direct child or sit among the properties; the direct child
    // wins.
    if (!pdf) pdf = graphic.prop_el("PDFAttribute");
    const std::uint32_t page_ = item_pdf_page(pdf ? pdf->get("PageNumber") : std::nullopt);

    item_ns::Graphic out;
    std::optional<ids::AssetId> asset_id;
    bool from_link = false;
    if (bytes.empty() && link_path) {
        // The key holds the path and the page, so two pages of one linked PDF become two assets
        // while a repeated placement of the same page shares one.
        if (const auto found = linked_assets.find({*link_path, page_}); found != linked_assets.end()) {
            asset_id = found->second;
            if (const auto* asset = assets.find(found->second)) {
                // The size belongs to this placement and not to the asset, so the viewBox is read
                // again for a reused SVG.
                if (const auto svg = svg_viewbox_size(*(*asset)->bytes)) size = {svg->first, svg->second};
            }
        } else if (link_reader) {
            if (auto read = link_reader(*link_path)) {
                // Only files the system can place are taken into the document.
                if (item_keeps_linked(*read)) {
                    bytes = std::move(*read);
                    from_link = true;
                }
            } else if (missing_links.insert(*link_path).second) {
                warnings.push_back(fmt::format(
                    "the linked file `{}` is missing: its frame is kept without the picture; relink it to show it",
                    *link_path));
            }
        }
    }
    if (!asset_id) {
        if (const auto svg = svg_viewbox_size(bytes)) size = {svg->first, svg->second};
        velmora_doc::Asset asset;
        // The type is settled from the bytes before anything else. The file name and then the
        // format declared on the link are asked only when the bytes aren't recognised. All of this
        // has to come before the bytes are moved into the asset.
        const auto sniffed = sniff_image(bytes);
        if (sniffed) {
            asset.mime = std::string(sniffed->mime);
            asset.pixels = sniffed->pixels;
        } else if (const std::string_view read = velmora_images::mime(bytes); read != "application/octet-stream") {
            asset.mime = std::string(read);  // BMP, PSD or SVG
        } else if (const auto media = item_ns::media_mime(link_path.value_or(""))) {
            // A video or sound written with its frame: the bytes keep their own type, never a picture's.
            asset.mime = std::string(*media);
        } else {
            // With no usable bytes the type rests on the link's declared format or the element
            // name, and ends at PNG when neither helps.
            const std::string format(link ? link->get("LinkResourceFormat").value_or("") : "");
            asset.mime = format.find("JPEG") != std::string::npos                             ? "image/jpeg"
                         : format.find("TIFF") != std::string::npos                           ? "image/tiff"
                         : format.find("PDF") != std::string::npos || graphic.local() == "PDF" ? "application/pdf"
                         : format.find("GIF") != std::string::npos                            ? "image/gif"
                                                                                              : "image/png";
        }
        if (!asset.pixels) {
            const std::vector<double> ppi = number_list(graphic.get("ActualPpi").value_or(""));
            // Estimates pixels from the resolution when the bytes didn't tell: 300 ppi over a
            // width of 144 points is 300 * 144 / 72 = 600 pixels. A zero width leaves the pixels
            // unset.
            if (ppi.size() == 2 && size[0] > 0) {
                const auto px = [](double v) {
                    return base::saturating_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 4294967295.0));
                };
                asset.pixels = std::pair{px(ppi[0] * size[0] / 72.0), px(ppi[1] * size[1] / 72.0)};
            }
        }
        std::string name;
        if (link_path) {
            // Both kinds of slash separate folders, since the path may come from either platform:
            // `C:\art\cat.png` gives `cat.png`.
            const std::size_t cut = link_path->find_last_of("/\\");
            name = cut == std::string::npos ? *link_path : link_path->substr(cut + 1);
        }
        asset.name = name.empty() ? std::string("image") : name;
        asset.id = take_id();
        // A bare file name is kept only as the asset's name; a link is stored when the path has a
        // folder part.
        if (link_path && link_path->find_first_of("/\\") != std::string::npos) asset.link = *link_path;
        asset.page = page_;
        asset.bytes = velmora_doc::Bytes(std::move(bytes));
        const auto inserted = velmora_doc::assets::insert_asset(assets, std::move(asset));
        asset_id = inserted ? *inserted : id_counter;
        // Only bytes read through the link are remembered. Embedded bytes that also name a link
        // aren't, so they don't stand in for the file elsewhere.
        if (from_link && inserted) linked_assets[{*link_path, page_}] = *inserted;
    }
    out.asset = *asset_id;
    out.size = size;
    const auto& c = m.c;
    // Moves the origin to the top left corner of the bounds, because the graphic is stored with a
    // size but no offset. With scale 0.5, translation (10, 10), left 20 and top 40, the new
    // translation is (0.5 * 20 + 10, 0.5 * 40 + 10) = (20, 30).
    out.xf = Affine::from_coeffs(c[0], c[1], c[2], c[3], c[0] * left + c[2] * top + c[4], c[1] * left + c[3] * top + c[5]);
    if (const El* fitting = frame.child("FrameFittingOption")) {
        out.crop = {fitting->finite_num("TopCrop").value_or(0.0), fitting->finite_num("LeftCrop").value_or(0.0),
                    fitting->finite_num("BottomCrop").value_or(0.0), fitting->finite_num("RightCrop").value_or(0.0)};
        if (const auto align = fitting->get("FittingAlignment")) out.fit_align = names::anchor_in(*align);
        if (fitting->get("AutoFit") == "true") {
            const item_ns::Fitting fit = names::fitting_in(fitting->get("FittingOnEmptyFrame"));
            // AutoFit switched on without a fitting would do nothing, so it becomes
            // FillProportionally. With AutoFit off, `auto_fit` keeps its default.
            out.auto_fit = fit == item_ns::Fitting::None ? item_ns::Fitting::FillProportionally : fit;
        }
    }
    return out;
}

// Builds one page item and, through `members_of`, everything nested in it. Shared attributes are
// read first; then text frames, groups and other shapes each take their own branch. Stories,
// layers and object styles have to be in their maps before the call, because references are looked
// up here and not revisited.
std::optional<base::Shared<item_ns::Item>> Importer::item(const El& el, const Affine& parent_xf, std::size_t depth) {
    const std::string_view local = el.local();
    const auto shape = item_shape_of(local);
    // Unknown elements and nesting beyond the limit are refused before an id is taken or anything
    // is registered.
    if (!shape || depth > xml::kMaxDepth) return std::nullopt;
    const ids::ItemId id = take_id();
    if (const auto self = el.get("Self")) item_map[std::string(*self)] = id;
    // An item with no layer, or one that isn't in the map, goes to the first layer; 0 stands in
    // when there are no layers.
    ids::LayerId layer_id = layers.empty() ? 0 : layers.front().id;
    if (const auto layer_ref = el.get("ItemLayer")) {
        if (const auto found = layer_map.find(std::string(*layer_ref)); found != layer_map.end()) layer_id = found->second;
    }
    auto made = item_ns::Item::make(id, layer_id, *shape, item_path_of(el));
    // When the outline is refused the item is made again with an empty path, so its contents and
    // attributes survive a bad geometry.
    if (!made) made = item_ns::Item::make(id, layer_id, *shape, {});
    if (!made) return std::nullopt;
    item_ns::Item out = std::move(*made);
    const Affine own = item_transform_of(el);
    // If the combined transform is refused, the item falls back to its parent's transform alone.
    if (!out.set_xf(parent_xf * own)) (void)out.set_xf(parent_xf);
    const auto name = el.get("Name");
    out.name = name && *name != "$ID/" ? std::string(*name) : std::string();
    out.locked = el.get("Locked") == "true";
    out.hidden = el.get("Visible") == "false";
    out.nonprinting = el.get("Nonprinting") == "true";
    if (const auto over = el.get("OverriddenPageItem")) {
        // An override is recorded only when its target is already in `item_map` and is a parent
        // item, so parent items have to be imported first.
        if (const auto found = item_map.find(std::string(*over)); found != item_map.end() && is_parent_item(found->second)) {
            out.overrides = found->second;
        }
    }
    const std::string style(el.get("AppliedObjectStyle").value_or("ObjectStyle/$ID/[None]"));
    if (const auto found = object_style_map.find(style); found != object_style_map.end()) {
        out.object_style = found->second;
    } else {
        // A style that wasn't imported is resolved by name: the 12 characters of "ObjectStyle/"
        // come off, the id is unescaped, and the built-in names are consulted.
        std::string_view rest = style;
        if (rest.starts_with("ObjectStyle/")) rest.remove_prefix(12);
        out.object_style = names::style_name_in(names::object_styles(), names::unescape_id(rest));
    }
    appearance(el, out);

    if (local != "TextFrame") {
        if (const El* text_path = el.child("TextPath")) {
            const std::string parent(text_path->get("ParentStory").value_or("n"));
            // Type on a path needs an imported story. Without one the shape stays a plain shape,
            // unlike a text frame, which gets a new story below.
            if (const auto found = story_map.find(parent); found != story_map.end()) {
                item_ns::PathType path;
                path.start = std::max(text_path->finite_num("StartBracket").value_or(0.0), 0.0);
                if (const auto end = text_path->finite_num("EndBracket"); end && *end >= 0) {
                    const double length = velmora_geom::warp::PathWarp(out.path.to_bezpath(), false).total();
                    // An end at or within 0.01 of the path's length is left unset. On a path of
                    // length 100, 99.995 isn't below 99.99 and stays unset, while 60 is stored.
                    if (*end < length - 0.01) path.end = *end;
                }
                path.flip = text_path->get("FlipPathEffect") == "Flipped";
                const auto align = text_path->get("TextAlignment");
                path.align = align == "CenterAlignment"      ? item_ns::PathAlign::Center
                             : align == "AscenderAlignment"  ? item_ns::PathAlign::Ascender
                             : align == "DescenderAlignment" ? item_ns::PathAlign::Descender
                                                             : item_ns::PathAlign::Baseline;
                item_ns::TextFrame frame;
                frame.story = found->second;
                frame.options.path = path;
                out.content = std::move(frame);
                // The "n" entries stand for no previous and no next frame: type on a path is
                // recorded unthreaded.
                frame_links.push_back({id, parent, "n", "n"});
            }
        }
    }

    auto members_of = [&](auto&& accept) {
        std::vector<base::Shared<item_ns::Item>> members;
        for (const El& child : el.elements()) {
            if (!accept(child.local())) continue;
            // Members start from the identity, so their transforms stay relative to the enclosing
            // item. Each level adds 1 to the depth that `item()` checks, which bounds the
            // recursion.
            if (auto member = item(child, Affine::identity(), depth + 1)) members.push_back(std::move(*member));
        }
        return members;
    };
    if (local == "Group") {
        // Every child may be offered here because `item()` refuses what isn't a page item. If the
        // members are refused, the content becomes an empty group.
        if (!out.set_group(members_of([](std::string_view) { return true; }))) out.content = item_ns::Group{};
        // `appearance()` ran for the group as well, so fill and stroke are cleared afterwards; the
        // members carry their own.
        out.fill = item_ns::Fill{};
        out.stroke = item_ns::Stroke::none();
        return base::Shared<item_ns::Item>(std::move(out));
    }
    if (local == "TextFrame") {
        const std::string parent(el.get("ParentStory").value_or("n"));
        ids::StoryId story_id = 0;
        if (const auto found = story_map.find(parent); found != story_map.end()) {
            story_id = found->second;
        } else {
            // A frame whose story isn't known gets a new empty one, so its story id refers to an
            // entry in `stories`. The map key is built from the new id to keep it unique.
            story_id = take_id();
            stories.insert_or_assign(story_id, velmora_doc::story::Story(story_id));
            story_map["#orphan" + std::to_string(story_id)] = story_id;
        }
        item_ns::TextFrame frame;
        frame.story = story_id;
        frame.options = frame_options(el);
        out.content = std::move(frame);
        frame_links.push_back({id, parent, std::string(el.get("PreviousTextFrame").value_or("n")),
                               std::string(el.get("NextTextFrame").value_or("n"))});
        return base::Shared<item_ns::Item>(std::move(out));
    }
    // The first graphic child wins, and nested page items are read only when there is none.
    const El* graphic = nullptr;
    for (const El& child : el.elements()) {
        if (item_is_graphic(child.local())) {
            graphic = &child;
            break;
        }
    }
    if (graphic) {
        item_ns::Graphic placed = placed_graphic(el, *graphic);
        if (const auto* asset = assets.find(placed.asset);
            asset && ((*asset)->mime.starts_with("video/") || (*asset)->mime.starts_with("audio/"))) {
            // The package keeps no playback options: a placed clip's own.
            out.media = item_ns::MediaOptions{.controls = true};
        }
        out.content = std::move(placed);
    } else {
        std::vector<base::Shared<item_ns::Item>> members = members_of(item_is_frame_child);
        // With no members the content set earlier, such as type on a path, is left alone.
        if (!members.empty()) (void)out.set_group(std::move(members));
    }
    return base::Shared<item_ns::Item>(std::move(out));
}

}  // namespace velmora_idml::import
