// Spreads, parent spreads and their pages, margins and guides.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "idml/export/exporter.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace page = velmora_doc::page;

namespace {

// Most names match the enumerators, but ReCenter is written "Recenter" and ControlledByParent
// "UseMaster". A value outside the enum leaves the switch and is written as "Off".
std::string_view spread_liquid_name(page::LiquidRule rule) {
    switch (rule) {
        case page::LiquidRule::Off: return "Off";
        case page::LiquidRule::Scale: return "Scale";
        case page::LiquidRule::ReCenter: return "Recenter";
        case page::LiquidRule::GuideBased: return "GuideBased";
        case page::LiquidRule::ObjectBased: return "ObjectBased";
        case page::LiquidRule::ControlledByParent: return "UseMaster";
    }
    return "Off";
}

// Where the spine lies in spread coordinates: the first right page's left
// edge, else the last left page's right edge, on facing pages; otherwise the
// middle of the pages' extent.
double spread_spine(const page::Spread& spread, bool facing) {
    // Without pages the extent below would stay at plus and minus infinity, and their sum is not a
    // number.
    if (spread.pages.empty()) return 0.0;
    if (facing) {
        // With a left page at 0 and a right page at 600, the spine is at 600. The first right page
        // wins, so further right pages do not move it.
        for (const page::Page& p : spread.pages) {
            if (p.side == page::PageSide::Right) return p.x;
        }
        // Searched backwards, so that of several left pages the last one in the list sets the
        // spine.
        for (auto p = spread.pages.rbegin(); p != spread.pages.rend(); ++p) {
            if (p->side == page::PageSide::Left) return p->x + p->width;
        }
    }
    // Also reached on facing pages when no page is marked left or right. One page at 0 with a
    // width of 600 gives a spine at 300.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const page::Page& p : spread.pages) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x + p.width);
    }
    return (lo + hi) / 2.0;
}

}  // namespace

// Describes the margins and columns of one page. A column count of 0 is written as 1, and the
// inside and outside margins are written as Left and Right whatever the page's side.
xml::El margin_el(const page::Page& p) {
    xml::El el("MarginPreference");
    el.set("ColumnCount", std::max<std::uint32_t>(p.columns.count, 1));
    el.set("ColumnGutter", names::num(p.columns.gutter));
    el.set("Top", names::num(p.margins.top));
    el.set("Bottom", names::num(p.margins.bottom));
    el.set("Left", names::num(p.margins.inside));
    el.set("Right", names::num(p.margins.outside));
    el.set("ColumnDirection", "Horizontal");
    // Margins larger than the page would give a negative size, so it is held at zero.
    const double width = std::max(0.0, p.width - p.margins.inside - p.margins.outside);
    const double height = std::max(0.0, p.height - p.margins.top - p.margins.bottom);
    std::string positions;
    // Positions are start and end pairs measured from the left margin, not from the page edge. Two
    // equal columns in a width of 400 with a gutter of 12 give "0 194 206 400".
    for (const auto& column : page::column_rects({0.0, 0.0, width, height}, p.columns.count, p.columns.gutter)) {
        if (!positions.empty()) positions += ' ';
        positions += names::num(column.x0) + " " + names::num(column.x1);
    }
    el.set("ColumnsPositions", positions);
    return el;
}

// Builds what spreads and parent spreads have in common. Positions are moved so that the spine
// lies at x 0 and half the tallest page's height at y 0; pages and items must get the same shift
// to stay aligned. `first_page` is the document index of the spread's first page and is not used
// for parents.
xml::El Ex::spread_common(const page::Spread& spread, bool is_parent, std::uint64_t first_page) {
    double half_height = 0.0;
    double min_x = std::numeric_limits<double>::infinity();
    for (const page::Page& p : spread.pages) {
        half_height = std::max(half_height, p.height / 2.0);
        min_x = std::min(min_x, p.x);
    }
    // With no pages, `min_x` is still infinite and is set to 0.
    if (!std::isfinite(min_x)) min_x = 0.0;
    const double spine = spread_spine(spread, doc.settings->facing_pages);

    xml::El el("Spread");
    el.set("Self", self_id(spread.id));
    if (is_parent && spread.parent) {
        el.set("Name", spread.parent->prefix + "-" + spread.parent->name);
        el.set("NamePrefix", spread.parent->prefix);
        el.set("BaseName", spread.parent->name);
    }
    // The spread has a single flag, so one page that hides its parent items turns it off for the
    // whole spread. With no pages it is true.
    const bool show = std::ranges::all_of(spread.pages, [](const page::Page& p) { return p.show_parent_items; });
    el.set("ShowMasterItems", show);
    el.set("PageCount", static_cast<std::uint64_t>(spread.pages.size()));
    if (!is_parent) {
        // The number of left pages is the place of the spine among the pages: one left and one
        // right page give 1.
        el.set("BindingLocation", static_cast<std::uint64_t>(std::ranges::count_if(
                                      spread.pages, [](const page::Page& p) { return p.side == page::PageSide::Left; })));
        el.set("AllowPageShuffle", spread.allow_shuffle);
    }
    el.set("ItemTransform", "1 0 0 1 0 0");

    for (std::size_t i = 0; i < spread.pages.size(); ++i) {
        const page::Page& p = spread.pages[i];
        const std::string self = self_id(p.id);
        // Pages of a parent count from 0 within their spread, while document pages carry on from
        // `first_page`. The guides below use the same index.
        const std::uint64_t index = is_parent ? i : first_page + i;
        xml::El page_el("Page");
        page_el.set("Self", self);
        if (is_parent) {
            // A parent's pages take the prefix as their name and the parent it is based on as
            // their master. "n" stands for no master.
            page_el.set("Name", spread.parent ? spread.parent->prefix : std::string());
            page_el.set("AppliedMaster", spread.parent && spread.parent->based_on ? self_id(*spread.parent->based_on)
                                                                                  : std::string("n"));
        } else {
            page_el.set("Name", doc.page_name(index));
            page_el.set("AppliedMaster", p.parent ? self_id(*p.parent) : std::string("n"));
        }
        // The liquid layout rule under its IDML name, which the import reads.
        page_el.set("LayoutRule", spread_liquid_name(p.liquid));
        std::string overrides;
        for (const auto id : p.overridden) {
            if (!overrides.empty()) overrides += ' ';
            overrides += self_id(id);
        }
        page_el.set("OverrideList", overrides);
        // The bounds give the page's size from its own origin, height before width; the transform
        // places it. For a spine at 600 and a tallest page of 800, a left page at 0 is moved by
        // -600 and -400.
        page_el.set("GeometricBounds", "0 0 " + names::pt(p.height, p.width));
        page_el.set("ItemTransform", "1 0 0 1 " + names::pt(p.x - spine, -half_height));
        page_el.push(margin_el(p));
        // Numbers the guides from 1, and the number goes after the page's id to keep each guide's
        // id distinct.
        std::uint64_t children = 1;
        for (const page::Guide& guide : p.guides) {
            const bool vertical = guide.orientation == page::Orientation::Vertical;
            xml::El g("Guide");
            g.set("Self", fmt::format("{}g{}", self, children));
            g.set("Orientation", vertical ? "Vertical" : "Horizontal");
            // A vertical guide is written relative to the left edge of the leftmost page, so its
            // position loses `min_x`. Horizontal ones stand as they are.
            g.set("Location", names::num(vertical ? guide.position - min_x : guide.position));
            g.set("FitToPage", !guide.spread);
            g.set("ViewThreshold", "5");
            g.set("Locked", guide.locked);
            g.set("PageIndex", index);
            g.set("GuideType", "Ruler");
            if (guide.layer) g.set("ItemLayer", self_id(*guide.layer));
            page_el.push(std::move(g));
            ++children;
        }
        el.push(std::move(page_el));
    }
    for (const auto& member : spread.items) {
        // Works on a copy, so the item keeps its transform. Entries 4 and 5 are the translation:
        // with the spine at 600, an item at x 650 is written at 50.
        velmora_geom::Affine xf = member->xf;
        xf.c[4] -= spine;
        xf.c[5] -= half_height;
        el.push(item_el(*member, xf));
    }
    return el;
}

}  // namespace velmora_idml::export_
