// Slides, items, groups and plain shapes.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/document/page.hpp"
#include "doc/item/item.hpp"
#include "pptx/slide.hpp"
#include "pptx/text.hpp"

namespace velmora_pptx::slide {
namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Builds a slide from one page by walking its layers and items and appending each object to the
// exporter's `xml`, where later objects lie on top of earlier ones. slide() resets the state that
// belongs to one slide and hands each item to item(), which drops what can't be seen and passes
// the rest to group(), shape(), picture() or the text code. Transforms and opacity are multiplied
// on the way down, so objects are written in slide coordinates with their final alpha. group()
// borrows `xml` to collect its children; media and warnings carry on from slide to slide.
std::string pptx_descr(const Item& item) {
    if (item.alt_text.empty()) return {};
    return fmt::format(" descr=\"{}\"", xml::esc(item.alt_text));
}

// Whether `b` lies beyond `a` by more than `tolerance` on any side.
bool pptx_pokes_out(const Rect& a, const Rect& b, double tolerance) {
    // With a tolerance of 0.5, a child ending at 100.4 in a frame ending at 100 still counts as
    // inside, and one at 100.6 does not. Comparisons with NaN are false, so an undefined side
    // never counts as poking out.
    return b.x0 < a.x0 - tolerance || b.y0 < a.y0 - tolerance || b.x1 > a.x1 + tolerance || b.y1 > a.y1 + tolerance;
}

}  // namespace

std::expected<package::Slide, PptxError> Exporter::slide(std::uint64_t page_index) {
    const auto located = doc.locate_page(page_index);
    // Page indices start at 0, but the error names the page counting from 1.
    if (!located) return std::unexpected(PptxError::no_such_page(page_index + 1));
    const velmora_doc::page::Spread& spread = *doc.spreads[located->first];
    const velmora_doc::page::Page& page = spread.pages[located->second];
    xml.clear();
    next_id = 2;
    rels.clear();
    // Must be emptied together with `rels`: a remembered id from the previous slide would point to
    // a relationship that this slide doesn't have.
    rel_by_target.clear();
    // Moves the page's left edge to x = 0. On a page that starts at 600 in its spread, an item at
    // 650 lands at 50.
    page_xf = Affine::translate({-page.x, 0.0});
    const auto& bleed = doc.settings->bleed;
    const double inside = bleed[2];
    const double outside = bleed[3];
    // The larger of the two side bleeds is used on both sides, and a NaN gives way to the other
    // value. If both are NaN, the horizontal comparisons in item() are all false and no item is
    // dropped sideways.
    const double side = std::isnan(inside) ? outside : std::isnan(outside) ? inside : std::max(inside, outside);
    page_area = {page.x - side, -bleed[0], page.x + page.width + side, page.height + bleed[1]};

    // The parent page serving this page, when its items show.
    const velmora_doc::page::Spread* parent = nullptr;
    const velmora_doc::page::Page* parent_page_rec = nullptr;
    std::size_t parent_pos = 0;
    if (page.show_parent_items) {
        if (const auto served = doc.parent_page_for(page_index)) {
            parent = &*doc.parents[served->first];
            parent_pos = served->second;
            parent_page_rec = &parent->pages[parent_pos];
        }
    }
    const auto& layers = *doc.layers;
    // Layers are taken from last to first, so the first layer is written last and ends up in
    // front. Within a layer the parent page's items come before, and so lie behind, the page's
    // own.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!layer->visible || !layer->printable) continue;
        if (parent != nullptr) {
            // Carries an item from its place on the parent page to the same place on this page:
            // from a parent page at 0 to a page at 600, it moves by 600.
            const Affine shift = Affine::translate({page.x - parent_page_rec->x, 0.0});
            for (const auto& shared : parent->items) {
                const Item& it = *shared;
                if (it.layer != layer->id) continue;
                if (std::find(page.overridden.begin(), page.overridden.end(), it.id) != page.overridden.end()) continue;
                // On a parent spread with several pages an item belongs to the page its centre
                // falls on, so one that straddles the fold appears only with that page.
                if (parent->pages.size() > 1 && parent->page_at_x(velmora_doc::page::centre_x(it)) != parent_pos) {
                    continue;
                }
                // Set only while a parent item is being written, and cleared at once so that the
                // spread's own items are written without it.
                parent_page = page_index;
                item(it, shift, 1.0);
                parent_page.reset();
            }
        }
        // The items of the whole spread are offered to each of its pages; the reach test in item()
        // drops those off the page. An item that crosses two pages is written on both slides.
        for (const auto& shared : spread.items) {
            if (shared->layer != layer->id) continue;
            item(*shared, Affine::identity(), 1.0);
        }
    }
    package::Slide out;
    out.xml = std::move(xml);
    out.rels = std::move(rels);
    // A moved-from string or vector has an unspecified value, so both are cleared explicitly.
    xml.clear();
    rels.clear();
    out.name = doc.page_name(page_index);
    out.width = page.width;
    out.height = page.height;
    return out;
}

void Exporter::item(const Item& it, const Affine& transform, double opacity) {
    if (it.hidden || it.nonprinting) return;
    // Reach: the item's box with room for its stroke and shadow.
    const auto& stroke = *it.stroke;
    const bool arrows = stroke.start != velmora_doc::item::Arrowhead::None ||
                        stroke.end != velmora_doc::item::Arrowhead::None;
    // Arrowheads extend well past the path, so they get 5.5 times the weight, taken as at least
    // 0.5. A weight of 1 gives a margin of 7.5 with arrows and 3 without.
    double margin = (arrows ? std::max(stroke.weight, 0.5) * 5.5 : stroke.weight) + 2.0;
    if (it.effects->drop_shadow.on) {
        margin += std::abs(it.effects->drop_shadow.distance) + std::abs(it.effects->drop_shadow.size);
    }
    // bounds() is mapped with the parent's transform alone, while the path bounds used further
    // down need `combined`, which includes the item's own transform. The two must not be mixed up.
    const Rect reach = transform.transform_rect_bbox(it.bounds());
    // Returning here also skips the warnings below and everything inside the item, so objects off
    // the page don't cause messages. Any NaN in a comparison makes it false, which keeps the item.
    if (reach.x1 + margin < page_area.x0 || reach.y1 + margin < page_area.y0 || reach.x0 - margin > page_area.x1 ||
        reach.y0 - margin > page_area.y1) {
        return;
    }
    if (it.blend != velmora_color::blend::BlendMode::Normal) {
        warn("blend modes have no PowerPoint equivalent; those objects are drawn normally");
    }
    const velmora_doc::item::Group* members = it.group();
    const bool has_members = members != nullptr && !members->items.empty();
    // A group with members is passed over because its children come back through item() and are
    // checked there one by one.
    if (needs_raster(doc, it) && !(it.shape == velmora_doc::item::Shape::Group && has_members)) {
        warn("some effects (inner glow, bevel and emboss, satin, gradient and directional feather), type on a path "
             "and placed PDF/EPS graphics can't be exported as PowerPoint objects; rasterise them (Object Export "
             "Options) or they are approximated");
    }
    const Affine combined = transform * it.xf;
    // A NaN opacity counts as opaque. The product is handed down to the children, so an item at
    // 0.5 in a group at 0.5 is written with 0.25.
    const double own = std::isnan(it.opacity) ? 1.0 : std::clamp(static_cast<double>(it.opacity), 0.0, 1.0);
    const double effective = own * opacity;
    // Members in an item that isn't a group are contents pasted into a frame. An empty group
    // matches neither of these two branches and is treated by its content, as a plain item would
    // be.
    if (has_members && it.shape == velmora_doc::item::Shape::Group) {
        group(it, combined, effective);
    } else if (has_members) {
        // The frame goes first so that its contents lie on top of it.
        shape(it, combined, std::nullopt, effective);
        const Rect frame = combined.transform_rect_bbox(it.path.bounds().value_or(Rect{}));
        for (const auto& child : members->items) {
            if (pptx_pokes_out(frame, combined.transform_rect_bbox(child->bounds()), 0.5)) {
                warn("contents pasted into a frame are not clipped to it");
            }
            item(*child, combined, effective);
        }
    } else if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&it.content)) {
        picture(it, *graphic, combined, effective);
    } else if (const auto* text_frame = std::get_if<velmora_doc::item::TextFrame>(&it.content)) {
        text::frame(*this, it, *text_frame, combined, effective);
    } else {
        shape(it, combined, std::nullopt, effective);
    }
}

void Exporter::group(const Item& it, const Affine& combined, double opacity) {
    // The text so far is set aside so that the children append to an empty `xml`. It has to be put
    // back before any return, as happens ahead of the test for an empty group.
    std::string outer = std::move(xml);
    xml.clear();
    const std::uint32_t id = take_id();
    const auto shown = it.shown_children();
    for (const auto& child : shown) item(*child, combined, opacity);
    std::string children = std::move(xml);
    xml = std::move(outer);
    if (children.empty()) return;
    // The union of the shown children's bounds; a NaN coordinate is passed over.
    Rect u{};
    bool any_x = false;
    bool any_y = false;
    // The first number on an axis sets both ends, so the zeros that `u` starts with don't stretch
    // the box towards the origin. Each axis has its own flag, so a child with a NaN only in y
    // still counts in x.
    const auto take = [](double v, bool& any, double& lo, double& hi) {
        if (std::isnan(v)) return;
        if (!any) lo = hi = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        any = true;
    };
    for (const auto& child : shown) {
        const Rect b = child->bounds();
        take(b.x0, any_x, u.x0, u.x1);
        take(b.x1, any_x, u.x0, u.x1);
        take(b.y0, any_y, u.y0, u.y1);
        take(b.y1, any_y, u.y0, u.y1);
    }
    const Rect box = (page_xf * combined).transform_rect_bbox(u);
    const std::int64_t x = emu(box.x0);
    const std::int64_t y = emu(box.y0);
    const std::int64_t cx = std::max<std::int64_t>(emu(box.width()), 0);
    const std::int64_t cy = std::max<std::int64_t>(emu(box.height()), 0);
    // The child offset and extent repeat the group's own, which makes the mapping from child to
    // slide coordinates the identity. The children were already written in slide coordinates;
    // other values would move or scale them a second time.
    xml += fmt::format(
        "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"{0}\" name=\"{1}\"{2}{8}<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
        "<a:xfrm><a:off x=\"{3}\" y=\"{4}\"/><a:ext cx=\"{5}\" cy=\"{6}\"/><a:chOff x=\"{3}\" y=\"{4}\"/>"
        "<a:chExt cx=\"{5}\" cy=\"{6}\"/></a:xfrm></p:grpSpPr>{7}</p:grpSp>",
        id, xml::esc(name_of(it, id)), pptx_descr(it), x, y, cx, cy, children, cnvpr_end(it));
}

void Exporter::shape(const Item& it, const Affine& transform, const std::optional<std::string>& text_body,
                     double opacity) {
    const Geometry geo = geometry(it, page_xf * transform);
    // std::all_of is true for an empty range, hence the separate test for a path without subpaths.
    // A single open subpath is enough to lose the fill.
    const bool closed = !it.path.subpaths.empty() &&
                        std::all_of(it.path.subpaths.begin(), it.path.subpaths.end(),
                                    [](const auto& s) { return s.closed; });
    const std::string paint = fill(*it.fill, closed, opacity);
    const std::string stroke = line(*it.stroke, opacity);
    const std::string fx = effects(it, opacity);
    // An item with nothing to see and no text writes nothing and uses no id. The stroke is
    // searched, not compared, because its noFill sits inside a:ln.
    if (!text_body && paint == "<a:noFill/>" && stroke.find("<a:noFill/>") != std::string::npos && fx.empty()) return;
    const std::uint32_t id = take_id();
    std::string_view tx_box;
    // Text without a visible fill or line is marked as a text box. The weight test matches the one
    // in line(), so NaN counts as no stroke here too.
    if (text_body && it.fill->swatch == "[None]" && (it.stroke->swatch == "[None]" || !(it.stroke->weight > 0))) {
        tx_box = " txBox=\"1\"";
    }
    xml += fmt::format(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"{}\" name=\"{}\"{}{}<p:cNvSpPr{}/><p:nvPr/></p:nvSpPr><p:spPr>{}{}{}{}{}"
        "</p:spPr>{}</p:sp>",
        id, xml::esc(name_of(it, id)), pptx_descr(it), cnvpr_end(it), tx_box, geo.box.xml(), geo.xml, paint, stroke, fx,
        text_body.value_or(std::string()));
}

// Writes a plain rectangle without a line for a box already in slide points; page_xf isn't
// applied. `fill_xml` goes in as it stands and must be complete DrawingML, while the name is
// escaped here.
void Exporter::rect_shape(const XfrmBox& box, std::string_view fill_xml, std::string_view name) {
    const std::uint32_t id = take_id();
    xml += fmt::format(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"{}\" name=\"{}\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>{}"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>{}<a:ln><a:noFill/></a:ln></p:spPr></p:sp>",
        id, xml::esc(name), box.xml(), fill_xml);
}

}  // namespace velmora_pptx::slide
