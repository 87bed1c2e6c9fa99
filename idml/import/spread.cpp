// Spreads, pages, parent spreads, margins and guides: IDML spread coordinates
// (origin at the spine) turned into the model's (origin at the smallest left and
// top page edges).
#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "idml/import/importer.hpp"

namespace velmora_idml::import {

namespace {

// The smaller of two values; NaN gives way to the other.
double spread_min(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double spread_max(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Guides further out than this are dropped.
constexpr double kGuideRange = 10'000'000.0;
// Rounding in a transform can leave an edge a hair off the spine; differences up to this count as
// none.
constexpr double kSpineEpsilon = 0.000001;

}  // namespace

// `token` holds the start of the word being read. The text is stepped through by code point and
// not by byte, so a character of several bytes is tested as a whole. The views point into `text`,
// which has to outlive them.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    std::optional<std::size_t> token;
    while (at < text.size()) {
        std::size_t next = at;
        const char32_t c = base::utf8::decode(text, next);
        if (base::utf8::is_white_space(c)) {
            if (token) out.push_back(text.substr(*token, at - *token));
            token.reset();
        } else if (!token) {
            token = at;
        }
        at = next;
    }
    if (token) out.push_back(text.substr(*token));
    return out;
}

std::vector<double> number_list(std::string_view text) {
    std::vector<double> out;
    for (const std::string_view token : split_white_space(text)) {
        const auto value = xml::parse_number(token);
        // Dropped tokens close up the list: "1 x 3" gives two numbers. Callers that need fixed
        // positions therefore check the size first.
        if (value && std::isfinite(*value)) out.push_back(*value);
    }
    return out;
}

MarginSetup margins_of(const El& el) {
    MarginSetup out;
    out.margins = page::Margins::all(36.0);
    out.margins.top = el.finite_num("Top").value_or(36.0);
    out.margins.bottom = el.finite_num("Bottom").value_or(36.0);
    out.margins.inside = el.finite_num("Left").value_or(36.0);
    out.margins.outside = el.finite_num("Right").value_or(36.0);
    const double count = el.finite_num("ColumnCount").value_or(1.0);
    // The range is applied before the cast: 0 columns become 1, and a large number stops at
    // kMaxColumns.
    out.columns.count = base::saturating_cast<std::uint32_t>(std::clamp(count, 1.0, double{page::kMaxColumns}));
    out.columns.gutter = el.finite_num("ColumnGutter").value_or(12.0);
    return out;
}

SpreadGeometry Importer::spread_geometry(const El& el) const {
    // Finds each page's box in the file's spread coordinates, and from the boxes the origin and
    // the spine. Two facing pages with bounds "0 0 792 612" and shifts of (-612, -396) and (0,
    // -396) give boxes from -612 to 0 and from 0 to 612 across, an origin at (-612, -396) and a
    // spine of 612.
    SpreadGeometry geometry;
    double min_x = HUGE_VAL;
    double min_y = HUGE_VAL;
    for (const El* page_el : el.find_all("Page")) {
        std::array<double, 4> bounds{0.0, 0.0, settings.page_height, settings.page_width};  // top, left, bottom, right
        if (const auto text = page_el->get("GeometricBounds")) {
            const std::vector<double> numbers = number_list(*text);
            if (numbers.size() == 4) bounds = {numbers[0], numbers[1], numbers[2], numbers[3]};
        }
        std::array<double, 6> m{1, 0, 0, 1, 0, 0};
        if (const auto text = page_el->get("ItemTransform")) {
            const std::vector<double> numbers = number_list(*text);
            if (numbers.size() == 6) std::copy(numbers.begin(), numbers.end(), m.begin());
        }
        // Bounds are ordered top, left, bottom, right, so index 1 is the x of the first corner and
        // index 0 its y. The two opposite corners go through the matrix and are sorted afterwards,
        // because a mirrored page swaps them.
        const double ax = m[0] * bounds[1] + m[2] * bounds[0] + m[4];
        const double ay = m[1] * bounds[1] + m[3] * bounds[0] + m[5];
        const double bx = m[0] * bounds[3] + m[2] * bounds[2] + m[4];
        const double by = m[1] * bounds[3] + m[3] * bounds[2] + m[5];
        std::array<double, 4> box{spread_min(ax, bx), spread_min(ay, by), spread_max(ax, bx), spread_max(ay, by)};
        // A transform that throws a corner out of range gives the page its
        // default place, so no infinity reaches the document.
        if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); })) {
            box = {0.0, 0.0, settings.page_width, settings.page_height};
        }
        min_x = spread_min(min_x, box[0]);
        min_y = spread_min(min_y, box[1]);
        // One box for each Page element, whatever its attributes hold: spread() reads the boxes by
        // the same index.
        geometry.pages.push_back(box);
    }
    if (std::isfinite(min_x)) {
        geometry.origin_x = min_x;
        geometry.origin_y = std::isfinite(min_y) ? min_y : 0.0;
    }
    if (settings.facing_pages) {
        // The spine is the smallest left edge that lies right of the leftmost one, measured from
        // the origin. A lone page has no such edge and gets 0.
        double spine = HUGE_VAL;
        for (const auto& box : geometry.pages) {
            const double offset = box[0] - geometry.origin_x;
            if (offset > kSpineEpsilon) spine = std::min(spine, offset);
        }
        geometry.spine = std::isfinite(spine) ? spine : 0.0;
    }
    return geometry;
}

page::Spread Importer::spread(const El& el, ids::SpreadId id, bool parent) {
    page::Spread out;
    out.id = id;
    const SpreadGeometry geometry = spread_geometry(el);
    const bool show_parent_items = el.get("ShowMasterItems") != "false";
    std::uint64_t pages_before = 0;
    // The spread being read is not in `spreads` yet, so the sum is the index of its first page:
    // after spreads of 1 and 2 pages it starts at 3.
    for (const page::Spread& earlier : spreads) pages_before += earlier.pages.size();
    const std::vector<const El*> page_els = el.find_all("Page");
    for (std::size_t k = 0; k < page_els.size(); ++k) {
        const El& page_el = *page_els[k];
        const auto& box = geometry.pages[k];
        page::Page p;
        p.id = take_id();
        // Parent pages take no place in the count of document pages, so a section cannot start on
        // one.
        if (!parent) {
            if (const auto self = page_el.get("Self")) page_index_map[std::string(*self)] = pages_before + k;
        }
        if (const El* margins = page_el.child("MarginPreference")) {
            const MarginSetup setup = margins_of(*margins);
            p.margins = setup.margins;
            p.columns = setup.columns;
        } else if (default_margins) {
            p.margins = default_margins->margins;
            p.columns = default_margins->columns;
        } else {
            p.margins = page::Margins::all(36.0);
            p.columns = page::Columns{};
        }
        if (!settings.facing_pages) {
            p.side = page::PageSide::Single;
        } else {
            // Judged by the right edge in the file's coordinates, where the spine is at 0: a box
            // from -612 to 0 is a left page, one from 0 to 612 a right page. The shifted x would
            // not tell a lone left page from a lone right one.
            p.side = (box[2] > kSpineEpsilon || std::isnan(box[2])) ? page::PageSide::Right : page::PageSide::Left;
        }
        if (const auto applied = page_el.get("AppliedMaster")) {
            // The parents have their ids in parent_map before the first spread is read, so their
            // order in the file does not matter here.
            const auto found = parent_map.find(std::string(*applied));
            if (found != parent_map.end()) p.parent = found->second;
        }
        p.width = box[2] - box[0];
        p.height = box[3] - box[1];
        p.x = box[0] - geometry.origin_x;
        p.guides = guides_of(page_el, p.x, box[1] - geometry.origin_y, geometry.spine);
        p.show_parent_items = show_parent_items;
        const auto rule = page_el.get("LayoutRule");
        using page::LiquidRule;
        p.liquid = rule == "Scale"         ? LiquidRule::Scale
                   : rule == "Recenter"    ? LiquidRule::ReCenter
                   : rule == "GuideBased"  ? LiquidRule::GuideBased
                   : rule == "ObjectBased" ? LiquidRule::ObjectBased
                   : rule == "UseMaster"   ? LiquidRule::ControlledByParent
                                           : LiquidRule::Off;
        out.pages.push_back(std::move(p));
    }
    const velmora_geom::Affine to_model = geometry.to_model();
    for (const El& child_el : el.elements()) {
        if (auto made = item(child_el, to_model)) out.items.push_back(std::move(*made));
    }
    for (std::size_t k = 0; k < page_els.size(); ++k) {
        const auto list = page_els[k]->get("OverrideList");
        if (!list) continue;
        for (const std::string_view entry : split_white_space(*list)) {
            const auto found = item_map.find(std::string(entry));
            // Names that lead to no item, or to one that is not on a parent spread, are dropped.
            if (found != item_map.end() && is_parent_item(found->second)) {
                out.pages[k].overridden.push_back(found->second);
            }
        }
    }
    if (parent) {
        page::ParentInfo info;
        const auto name = el.get("Name");
        const std::string_view full = name.value_or("");
        // The full name is split at its first dash: "B-Two-Up" gives the prefix "B" and the name
        // "Two-Up". Without a dash, as in "Cover", substr(0, npos) takes the whole, and prefix and
        // name are both "Cover". NamePrefix and BaseName win over the split, each on its own.
        const std::size_t dash = full.find('-');
        if (const auto prefix = el.get("NamePrefix")) {
            info.prefix = std::string(*prefix);
        } else {
            info.prefix = name ? std::string(full.substr(0, dash)) : "A";
        }
        if (const auto base_name = el.get("BaseName")) {
            info.name = std::string(*base_name);
        } else if (!name) {
            info.name = "Parent";
        } else {
            info.name = dash == std::string_view::npos ? std::string(full) : std::string(full.substr(dash + 1));
        }
        if (!page_els.empty()) {
            if (const auto applied = page_els.front()->get("AppliedMaster")) {
                const auto found = parent_map.find(std::string(*applied));
                // The first page's applied parent stands for the whole spread. A parent that names
                // itself is left without a base, which avoids a loop of one.
                if (found != parent_map.end() && found->second != id) info.based_on = found->second;
            }
        }
        // The page loop above has set this for parent pages too; in a parent spread the link is
        // held in based_on alone.
        for (page::Page& p : out.pages) p.parent = std::nullopt;
        out.parent = std::move(info);
    }
    out.allow_shuffle = el.get("AllowPageShuffle") != "false";
    return out;
}

std::vector<page::Guide> Importer::guides_of(const El& page_el, double left, double top, double spine) const {
    std::vector<page::Guide> out;
    for (const El* guide_el : page_el.find_all("Guide")) {
        const auto location = guide_el->finite_num("Location");
        if (!location || std::fabs(*location) >= kGuideRange) continue;
        page::Guide guide;
        guide.orientation = guide_el->get("Orientation") == "Horizontal" ? page::Orientation::Horizontal
                                                                          : page::Orientation::Vertical;
        const bool horizontal = guide.orientation == page::Orientation::Horizontal;
        double position = *location;
        // Moves a position from the ruler's zero to the spread's origin. With a page ruler, a
        // vertical guide at 36 on a page whose left is 612 lands at 648, and a horizontal one adds
        // the page's top. With a spine ruler, vertical guides alone shift. With a spread ruler the
        // position stays.
        if (ruler_origin == RulerOrigin::Page) position += horizontal ? top : left;
        if (ruler_origin == RulerOrigin::Spine && !horizontal) position += spine;
        guide.position = position;
        guide.spread = guide_el->get("FitToPage") == "false";
        guide.locked = guide_el->get("Locked") == "true";
        if (const auto layer_ = guide_el->get("ItemLayer")) {
            // A guide on an unknown layer is kept, without setting its layer.
            const auto found = layer_map.find(std::string(*layer_));
            if (found != layer_map.end()) guide.layer = found->second;
        }
        guide.liquid = false;
        out.push_back(guide);
    }
    return out;
}

bool Importer::is_parent_item(ids::ItemId id) const {
    bool found = false;
    for (const page::Spread& spread_ : parents) {
        for (const base::Shared<velmora_doc::item::Item>& top : spread_.items) {
            top->walk([&](const velmora_doc::item::Item& item_) { found = found || item_.id == id; });
        }
    }
    return found;
}

}  // namespace velmora_idml::import
