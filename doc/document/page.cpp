// Page and spread geometry.
#include "doc/document/page.hpp"

#include <algorithm>
#include <cmath>

namespace velmora_doc::page {

velmora_geom::Rect Page::margin_rect() const {
    const bool left_page = side == PageSide::Left;
    const double left_margin = left_page ? margins.outside : margins.inside;
    const double right_margin = left_page ? margins.inside : margins.outside;
    velmora_geom::Rect r;
    r.x0 = x + left_margin;
    r.y0 = margins.top;
    // Clamping to x0 keeps the rectangle from turning inside out: a page 100 wide at x 0 with side
    // margins of 60 would end at 40, left of its start at 60, and gets 60 instead.
    r.x1 = std::fmax(x + width - right_margin, r.x0);
    r.y1 = std::fmax(height - margins.bottom, r.y0);
    return r;
}

std::vector<velmora_geom::Rect> Page::column_rects() const {
    // The page:: qualifier is needed, as the plain name would find this member, which takes no
    // arguments.
    return page::column_rects(margin_rect(), columns.count, columns.gutter);
}

std::vector<velmora_geom::Rect> column_rects(const velmora_geom::Rect& area, std::uint32_t count, double gutter) {
    const std::uint32_t n = std::clamp<std::uint32_t>(count, 1, kMaxColumns);
    // The gutters lie only between columns. An area from 0 to 500 with 3 columns and a gutter of
    // 10 gives (500 - 20) / 3 = 160, with columns starting at 0, 170 and 340.
    double w = (area.x1 - area.x0 - static_cast<double>(n - 1) * gutter) / static_cast<double>(n);
    if (!(w >= 0)) w = 0;  // negative or not a number
    std::vector<velmora_geom::Rect> out;
    out.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        // The step includes the gutter even when the width was set to 0, so such columns can lie
        // beyond the area's right edge.
        const double x0 = area.x0 + static_cast<double>(k) * (w + gutter);
        out.push_back({x0, area.y0, x0 + w, area.y1});
    }
    return out;
}

void Spread::arrange_pages() {
    // Only the positions change, not the order in the vector: afterwards pages[0] lies to the
    // right of pages[1]. Code that needs the leftmost page must therefore compare x, as
    // page_at_x() and bounds() do.
    if (pages.size() == 2 && pages[0].side == PageSide::Right && pages[1].side == PageSide::Left) {
        pages[1].x = 0;
        pages[0].x = pages[1].width;
        return;
    }
    double x = 0;
    for (Page& p : pages) {
        p.x = x;
        x += p.width;
    }
}

std::optional<std::size_t> Spread::page_at_x(double x) const {
    if (pages.empty()) return std::nullopt;
    std::size_t leftmost = 0;
    std::size_t rightmost = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        // The right edge is excluded, so an x on the edge shared by two pages belongs to the
        // right-hand one.
        if (p.x <= x && x < p.x + p.width) return i;
        if (p.x < pages[leftmost].x) leftmost = i;
        if (p.x > pages[rightmost].x) rightmost = i;
    }
    return x < pages[leftmost].x ? leftmost : rightmost;
}

velmora_geom::Rect Spread::bounds() const {
    if (pages.empty()) return {};
    // Starting from the first page, not from an empty rectangle, keeps x = 0 out of the extent
    // when no page reaches it.
    velmora_geom::Rect r{pages[0].x, 0.0, pages[0].x + pages[0].width, pages[0].height};
    for (const Page& p : pages) {
        r.x0 = std::fmin(r.x0, p.x);
        r.x1 = std::fmax(r.x1, p.x + p.width);
        r.y1 = std::fmax(r.y1, p.height);
    }
    return r;
}

double centre_x(const item::Item& item) {
    const velmora_geom::Rect b = item.bounds();
    return (b.x0 + b.x1) / 2;
}

}  // namespace velmora_doc::page

// Matches the extern template declaration in page.hpp, which stops including files from
// instantiating the class themselves; without this definition their uses of its members could fail
// to link.
template class velmora_doc::story::ChunkedVec<base::Shared<velmora_doc::item::Item>>;
