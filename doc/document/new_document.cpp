// New documents from their parameters.
#include <cmath>

#include <fmt/format.h>

#include "doc/document/document.hpp"

namespace velmora_doc {

namespace {

// The numbers are listed by hand, so a new measurement in the parameters is checked only once it
// is added here. NaN and both infinities are refused.
bool all_finite(const build::NewDocument& p) {
    const double numbers[] = {p.width,       p.height,     p.gutter,     p.margins.top, p.margins.bottom,
                              p.margins.inside, p.margins.outside, p.bleed[0], p.bleed[1], p.bleed[2],
                              p.bleed[3],    p.slug[0],    p.slug[1],    p.slug[2],     p.slug[3]};
    for (const double v : numbers) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

// All refusals come before the document is built. After that the order matters: settings and layer
// first, then the parent spread, the pages that refer to it, pagination, and last the text frames
// that need the paginated pages.
std::expected<Document, DocError> Document::make(const build::NewDocument& params) {
    // Zero pages are taken as one, so the loops below always have a page to work on.
    const std::uint64_t page_total = params.pages == 0 ? 1 : params.pages;
    if (page_total > build::kMaxPages) {
        return std::unexpected(DocError::other(fmt::format("a document holds at most {} pages", build::kMaxPages)));
    }
    if (!all_finite(params)) {
        return std::unexpected(
            DocError::other("page size, margins, gutter, bleed and slug must be finite numbers"));
    }
    if (!build::page_side_fits(params.width) || !build::page_side_fits(params.height)) {
        return std::unexpected(DocError::other(std::string(build::kPageSizeOutOfRange)));
    }
    const std::uint32_t columns = params.columns == 0 ? 1 : params.columns;

    Document doc;
    DocSettings& s = doc.settings.make_mut();
    s.page_width = params.width;
    s.page_height = params.height;
    s.bleed = params.bleed;
    s.slug = params.slug;
    s.facing_pages = params.facing_pages;
    s.right_to_left_binding = false;
    s.primary_text_frame = params.primary_text_frame;
    s.intent = params.intent;
    s.horizontal_units = params.units;
    s.vertical_units = params.units;
    // Any intent other than Print blends in RGB.
    s.blend_space = params.intent == Intent::Print ? BlendSpace::Cmyk : BlendSpace::Rgb;
    // Characters the chosen face lacks are drawn from fallback faces rather
    // than as missing-glyph boxes.
    s.glyph_fallback = true;

    doc.title = params.title;
    doc.styles = base::Shared<styles::Styles>(styles::Styles::make_default());
    doc.swatches = SharedVec<velmora_color::swatch::Swatch>(velmora_color::swatch::default_swatches());
    doc.text_variables = SharedVec<vars::TextVariable>(vars::defaults());
    doc.xref_formats = SharedVec<xref::XrefFormat>(xref::default_formats());
    doc.created = vars::now();
    doc.modified = 0;
    doc.next_id = 0;
    // A single section from index 0 covers every page, so no page falls back to plain index
    // numbering. With start_page 5 the third page is number 5 + 2 = 7; a start_page of 0 is taken
    // as 1.
    doc.sections = SharedVec<page::Section>(std::vector<page::Section>{page::Section{
        .start = 0, .start_number = params.start_page == 0 ? 1 : params.start_page}});

    doc.layers = SharedVec<Layer>(std::vector<Layer>{Layer{.id = 1, .name = "Layer 1", .color = {43, 155, 255}}});
    // Brings the id counter in step with the layer's hand-written id 1. This has to come before
    // add_parent() and take_id() hand out further ids.
    doc.next_id = 1;
    const ids::SpreadId parent = doc.add_parent("A", "Parent", columns, params.gutter, params.margins);

    // The pages are first gathered in one spread, whatever their number; repaginate() then works
    // from that single spread.
    page::Spread all;
    for (std::uint64_t k = 0; k < page_total; ++k) {
        page::Page p;
        p.id = doc.take_id();
        p.parent = parent;
        p.width = s.page_width;
        p.height = s.page_height;
        p.margins = params.margins;
        p.columns.count = columns;
        p.columns.gutter = params.gutter;
        all.pages.push_back(std::move(p));
    }
    all.id = doc.take_id();
    doc.spreads.push_back(base::Shared<page::Spread>(std::move(all)));
    doc.repaginate();

    if (params.primary_text_frame) {
        const ids::LayerId layer = doc.layers->front().id;
        std::optional<ids::ItemId> previous;
        for (std::uint64_t index = 0; index < page_total; ++index) {
            // The index stays below page_total, the number of pages added above, so the result is
            // dereferenced without a test.
            const auto [spread, in_spread] = *doc.locate_page(index);
            // The margin area depends on the page's side and x, so it is read after repaginate().
            // It is a copy, unaffected by the changes to the document that follow.
            const velmora_geom::Rect area = doc.spreads[spread]->pages[in_spread].margin_rect();
            auto made = doc.add_text_frame(edit::SpreadRef::doc(spread), area, layer, "", story::ParaFormat{});
            // A page whose frame can't be made is passed over and previous stays as it was. If the
            // second of three pages fails, the third page's frame is threaded to the first's.
            if (!made) continue;
            auto& frame = std::get<item::TextFrame>(doc.item_mut(made->first)->content);
            frame.options.columns = columns;
            frame.options.gutter = params.gutter;
            // The first frame made supplies the primary story; each later one is threaded to the
            // frame before it, so the text runs through the pages in order.
            if (!previous) doc.settings.make_mut().primary_story = made->second;
            else (void)doc.thread(*previous, made->first);
            previous = made->first;
        }
    }
    return doc;
}

}  // namespace velmora_doc
