// Placed PDF pages. The page tree, boxes, rotation and user unit are read
// with qpdf's object layer, here in the program's process: qpdf reads objects
// without drawing anything, checks what it reads and answers a damaged file
// with an exception (caught below, as none), and the project's fuzz target
// runs these measures over any bytes. The pixels come from Poppler drawing
// onto a cairo image surface (already premultiplied) in the helper process
// (images/svg_process.hpp), one fresh document per call: Poppler's drawing
// is where a hostile or unusual page crashes.
#include "render/pdf/pdf_page.hpp"

#include <fmt/format.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "render/options.hpp"
#include "render/pdf/pdf_layers.hpp"

namespace velmora_render {

namespace {

// A rectangle in PDF user space, left ≤ right and bottom ≤ top.
struct PdfPageRect {
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
    [[nodiscard]] double width() const { return right - left; }
    [[nodiscard]] double height() const { return top - bottom; }
};

// What the measuring operations read of one page.
struct PdfPageFacts {
    PdfPageRect media;
    PdfPageRect visible;
    int rotation = 0;
    double user_unit = 1.0;
    std::optional<PdfPageRect> art;
    std::optional<PdfPageRect> trim;
    std::optional<PdfPageRect> bleed;
};

// A4 in points, the size of a page whose visible box is empty.
constexpr float kPdfEmptyPageWidth = 595.2756f;
constexpr float kPdfEmptyPageHeight = 841.8898f;
constexpr float kPdfEmptyBoxSide = 1.0f / 4096.0f;

std::optional<PdfPageRect> pdf_page_rect_of(QPDFObjectHandle box) {
    if (!box.isArray() || box.getArrayNItems() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle n = box.getArrayItem(i);
        if (!n.isNumber()) return std::nullopt;
        v[i] = n.getNumericValue();
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    return PdfPageRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

// The box with its lower-left corner raised to at least the limit's and its
// upper-right corner lowered to at most the limit's, upper-right kept at
// least lower-left.
PdfPageRect pdf_page_rect_limited(PdfPageRect box, const PdfPageRect& limit) {
    box.left = std::max(box.left, limit.left);
    box.bottom = std::max(box.bottom, limit.bottom);
    box.right = std::min(box.right, limit.right);
    box.top = std::min(box.top, limit.top);
    box.right = std::max(box.right, box.left);
    box.top = std::max(box.top, box.bottom);
    return box;
}

PdfPageFacts pdf_page_facts_of(QPDFPageObjectHelper page) {
    PdfPageFacts facts;
    // Without a usable media box a page is US Letter, as Poppler draws it.
    facts.media = pdf_page_rect_of(page.getAttribute("/MediaBox", false)).value_or(PdfPageRect{0, 0, 612, 792});
    const PdfPageRect crop = pdf_page_rect_of(page.getAttribute("/CropBox", false)).value_or(facts.media);
    facts.visible = pdf_page_rect_limited(crop, facts.media);
    if (QPDFObjectHandle rotate = page.getAttribute("/Rotate", false); rotate.isInteger()) {
        const long long r = rotate.getIntValue() % 360;
        facts.rotation = static_cast<int>(r < 0 ? r + 360 : r);
    }
    QPDFObjectHandle dict = page.getObjectHandle();
    if (QPDFObjectHandle unit = dict.getKey("/UserUnit"); unit.isNumber()) {
        const double u = unit.getNumericValue();
        if (std::isfinite(u) && u > 0.0) facts.user_unit = u;
    }
    const auto own_box = [&](const char* key) -> std::optional<PdfPageRect> {
        const auto box = pdf_page_rect_of(dict.getKey(key));
        if (!box) return std::nullopt;
        return pdf_page_rect_limited(*box, facts.media);
    };
    facts.art = own_box("/ArtBox");
    facts.trim = own_box("/TrimBox");
    facts.bleed = own_box("/BleedBox");
    return facts;
}

// Opens the bytes (empty password) and answers `read`(its pages); none when
// the file cannot be opened or reading fails.
template <class Read>
auto pdf_page_with_pages(PdfBytes bytes, Read read) -> decltype(read(std::declval<std::vector<QPDFPageObjectHelper>&>())) {
    if (!is_pdf(bytes)) return std::nullopt;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("placed.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size(), "");
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        return read(pages);
    } catch (...) {
        return std::nullopt;
    }
}

// What the measures read of page `page`; none past the last page.
std::optional<PdfPageFacts> pdf_page_read(PdfBytes bytes, std::uint32_t page) {
    return pdf_page_with_pages(bytes, [page](std::vector<QPDFPageObjectHelper>& pages) -> std::optional<PdfPageFacts> {
        if (page >= pages.size()) return std::nullopt;
        return pdf_page_facts_of(pages[page]);
    });
}

// The render size in single precision.
std::pair<float, float> pdf_page_render_size(const PdfPageFacts& facts) {
    const float vw = static_cast<float>(facts.visible.width());
    const float vh = static_cast<float>(facts.visible.height());
    if (vw <= kPdfEmptyBoxSide || vh <= kPdfEmptyBoxSide) return {kPdfEmptyPageWidth, kPdfEmptyPageHeight};
    const float u = static_cast<float>(facts.user_unit);
    float w = std::max(vw, 1.0f) * u;
    float h = std::max(vh, 1.0f) * u;
    if (facts.rotation == 90 || facts.rotation == 270) std::swap(w, h);
    return {w, h};
}

// Whole pixels of a side, limited to what a pixmap holds.
std::uint32_t pdf_page_pixels(float side) {
    const float floored = std::floor(side);
    if (!(floored >= 0.0f)) return 0;
    return floored >= 65'535.0f ? 65'535u : static_cast<std::uint32_t>(floored);
}

}  // namespace

bool is_pdf(PdfBytes bytes) { return bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0; }

std::optional<std::uint32_t> pdf_page_count(PdfBytes bytes) {
    return pdf_page_with_pages(bytes, [](std::vector<QPDFPageObjectHelper>& pages) -> std::optional<std::uint32_t> {
        return static_cast<std::uint32_t>(std::min<std::size_t>(pages.size(), std::numeric_limits<std::uint32_t>::max()));
    });
}

std::optional<std::pair<double, double>> pdf_page_size(PdfBytes bytes, std::uint32_t page) {
    const auto facts = pdf_page_read(bytes, page);
    if (!facts) return std::nullopt;
    const auto [w, h] = pdf_page_render_size(*facts);
    return std::pair<double, double>{w, h};
}

std::optional<std::vector<std::pair<double, double>>> pdf_page_sizes(PdfBytes bytes) {
    using Sizes = std::vector<std::pair<double, double>>;
    return pdf_page_with_pages(bytes, [](std::vector<QPDFPageObjectHelper>& pages) -> std::optional<Sizes> {
        Sizes out;
        out.reserve(pages.size());
        for (QPDFPageObjectHelper& page : pages) {
            const auto [w, h] = pdf_page_render_size(pdf_page_facts_of(page));
            out.emplace_back(w, h);
        }
        return out;
    });
}

std::optional<PdfBox> pdf_page_box(PdfBytes bytes, std::uint32_t page, std::string_view box) {
    const auto facts = pdf_page_read(bytes, page);
    if (!facts) return std::nullopt;
    const PdfPageRect& v = facts->visible;
    PdfPageRect b = v;
    if (box == "art") {
        b = facts->art.value_or(v);
    } else if (box == "trim") {
        b = facts->trim.value_or(v);
    } else if (box == "bleed") {
        b = facts->bleed.value_or(v);
    } else if (box == "media") {
        b = facts->media;
    }
    const double u = facts->user_unit;
    return PdfBox{(b.left - v.left) * u, (v.top - b.top) * u, b.width() * u, b.height() * u};
}

std::expected<raster::Pixmap, std::string> draw_pdf_page(PdfBytes bytes, std::uint32_t page,
                                                        std::uint32_t largest_side) {
    const auto facts = pdf_page_read(bytes, page);
    if (!facts) return std::unexpected("the PDF file or page can't be read");
    const auto [w, h] = pdf_page_render_size(*facts);
    const float s = std::min(static_cast<float>(largest_side) / std::max({w, h, 1.0f}), kPdfMostPixelsPerPoint);
    const std::uint32_t pw = pdf_page_pixels(w * s);
    const std::uint32_t ph = pdf_page_pixels(h * s);
    // cairo's image surfaces stop at 32,767 pixels a side.
    if (pw == 0 || ph == 0 || pw > 32'767 || ph > 32'767) return std::unexpected("the PDF page is too large to draw");

    // Poppler draws in points of the turned visible box; the user unit
    // enlarges them. It runs in the helper process: a page that crashes it,
    // or draws for too long, is this page's failure alone.
    const double scale = double(s) * facts->user_unit;
    const std::uint64_t pixels = std::uint64_t{pw} * ph * 4;
    velmora_images::SvgBudget budget;
    budget.milliseconds = kPdfPageMilliseconds;
    // The library, the file as it reads it, cairo's surface and the copy on the way out.
    budget.memory = velmora_images::kHelperBaseMemory * 2 + bytes.size() * 4 + pixels * 3;
    auto answer = velmora_images::run_helper(fmt::format("pdfpage {} {} {} {}\n", page, pw, ph, scale), bytes, budget,
                                             pixels, "PDF reader", page);
    if (!answer) return std::unexpected(answer.error());
    if (answer->head != fmt::format("{} {} {} 0", pw, ph, pixels) || answer->body.size() != pixels) {
        velmora_images::note_bad_graphic(bytes, "the PDF reader's answer is damaged", page);
        return std::unexpected("the PDF reader's answer is damaged");
    }
    raster::Pixmap pixmap;
    pixmap.width = static_cast<std::uint16_t>(pw);
    pixmap.height = static_cast<std::uint16_t>(ph);
    pixmap.has_alpha = true;
    pixmap.pixels = std::move(answer->body);
    return pixmap;
}

std::optional<raster::Pixmap> render_pdf_page(PdfBytes bytes, std::uint32_t page, std::uint32_t largest_side) {
    auto drawn = draw_pdf_page(bytes, page, largest_side);
    if (!drawn) return std::nullopt;
    return std::move(*drawn);
}

std::optional<std::vector<std::uint8_t>> pdf_page_png(PdfBytes bytes, std::uint32_t page, std::uint32_t largest_side,
                                                      const std::vector<std::string>& hidden) {
    std::optional<std::vector<std::uint8_t>> variant;
    if (!hidden.empty()) variant = pdf_layers::pdf_hide_layers(bytes, hidden);
    const PdfBytes source = variant ? PdfBytes(*variant) : bytes;
    std::optional<raster::Pixmap> pixmap = render_pdf_page(source, page, largest_side);
    if (!pixmap) return std::nullopt;
    Rendered rendered{std::move(pixmap->pixels), pixmap->width, pixmap->height};
    std::vector<std::uint8_t> png = rendered.to_png();
    if (png.empty()) return std::nullopt;
    return png;
}

namespace {

// A side in points as a recorded pixel count: the nearest whole number
// (halves away from zero), 1 to 4,294,967,295.
std::uint32_t pdf_page_recorded_side(double side) {
    const double rounded = std::round(side);
    if (!(rounded >= 1.0)) return 1;
    if (rounded >= 4'294'967'295.0) return 4'294'967'295u;
    return static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(PdfBytes bytes) {
    std::optional<std::pair<double, double>> points;
    if (is_pdf(bytes)) {
        points = pdf_page_size(bytes, 0);
    } else if (velmora_images::is_svg(bytes)) {
        if (const auto size = velmora_images::natural_size(bytes)) points = std::pair{size->width, size->height};
    } else {
        const auto pixels = velmora_images::pixel_size(bytes);
        if (!pixels) return std::nullopt;
        return std::pair{pixels->width, pixels->height};
    }
    if (!points) return std::nullopt;
    return std::pair{pdf_page_recorded_side(points->first), pdf_page_recorded_side(points->second)};
}

std::optional<std::pair<double, double>> natural_size(PdfBytes bytes, std::uint32_t page) {
    if (is_pdf(bytes)) {
        const auto size = pdf_page_size(bytes, page);
        if (!size) return std::nullopt;
        return std::pair{std::max(size->first, 0.001), std::max(size->second, 0.001)};
    }
    const auto size = velmora_images::natural_size(bytes);
    if (!size) return std::nullopt;
    return std::pair{size->width, size->height};
}

}  // namespace velmora_render
