// Shared helpers of the export's tests: small documents, exporting them, and
// judging the bytes with qpdf, Poppler and Ghostscript.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/pdf_files.hpp"
#include "base/testing/tools.hpp"
#include "color/swatch.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "doc/item/item.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"

namespace velmora_pdf::testing {

inline velmora_color::swatch::Swatch colour_swatch(std::string name, velmora_color::Color color,
                                                   velmora_color::swatch::ColorType type =
                                                       velmora_color::swatch::ColorType::Process) {
    velmora_color::swatch::Swatch s;
    s.name = std::move(name);
    s.value.value = velmora_color::swatch::SwatchValue::Color{color, type};
    return s;
}

inline velmora_color::swatch::Swatch tint_swatch(std::string name, std::string base, float tint) {
    velmora_color::swatch::Swatch s;
    s.name = std::move(name);
    s.value.value = velmora_color::swatch::SwatchValue::Tint{std::move(base), tint};
    return s;
}

inline velmora_color::swatch::Swatch gradient_swatch(std::string name, velmora_color::gradient::Gradient g) {
    velmora_color::swatch::Swatch s;
    s.name = std::move(name);
    s.value.value = velmora_color::swatch::SwatchValue::Gradient{std::move(g)};
    return s;
}

// A facing-pages Letter document of `pages` pages with "Red" and "Blue".
inline velmora_doc::Document facing_pages(std::uint64_t pages = 3, std::array<double, 4> bleed = {}) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.bleed = bleed;
    params.title = "";
    auto made = velmora_doc::Document::make(params);
    EXPECT_TRUE(made.has_value());
    velmora_doc::Document doc = made ? std::move(*made) : velmora_doc::Document{};
    doc.swatches.make_mut().push_back(colour_swatch("Red", velmora_color::Color::rgb(1, 0, 0)));
    doc.swatches.make_mut().push_back(colour_swatch("Blue", velmora_color::Color::rgb(0, 0, 1)));
    return doc;
}

// A rectangle item filled with a swatch and without stroke, on the first layer.
inline velmora_doc::item::Item rect_item(velmora_doc::Document& doc, const velmora_geom::Rect& r,
                                         std::string fill = "[None]") {
    auto made = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id,
                                              velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle(r));
    EXPECT_TRUE(made.has_value());
    velmora_doc::item::Item out = made ? std::move(*made) : velmora_doc::item::Item{};
    out.fill.make_mut().swatch = std::move(fill);
    return out;
}

// Adds an item to a document spread.
inline void place(velmora_doc::Document& doc, std::size_t spread, velmora_doc::item::Item item) {
    const auto id = doc.insert_item(velmora_doc::edit::SpreadRef::doc(spread), std::move(item), std::nullopt);
    EXPECT_TRUE(id.has_value());
}

// Options whose bytes are readable: content streams uncompressed, a fixed time.
inline PdfOptions plain_options() {
    PdfOptions o;
    o.compress_streams = false;
    o.timestamp = 1'700'000'000;
    return o;
}

inline ExportReport exported(const velmora_doc::Document& doc, const PdfOptions& options = plain_options()) {
    velmora_compose::cache::Cache cache;
    auto report = export_::export_pdf_with_report(doc, cache, options);
    EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().text());
    return report ? std::move(*report) : ExportReport{};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// How often `what` occurs in `text`.
inline std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// qpdf --check exits 0: no error and no warning.
inline bool qpdf_clean(const std::vector<std::uint8_t>& bytes) {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool("qpdf --check " + file.quoted()).has_value();
}

// Ghostscript interprets every page without an error.
inline bool gs_clean(const std::vector<std::uint8_t>& bytes) {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool("gs -q -dNOPAUSE -dBATCH -dPDFSTOPONERROR -sDEVICE=nullpage " + file.quoted())
        .has_value();
}

inline std::string pdfinfo_of(const std::vector<std::uint8_t>& bytes, const std::string& options = "") {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool("pdfinfo " + options + " " + file.quoted()).value_or("");
}

// Both checkers accept the bytes (skipped checks where a tool is missing).
inline void expect_valid(const std::vector<std::uint8_t>& bytes) {
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(bytes));
    }
    if (base::testing::have_tool("gs")) {
        EXPECT_TRUE(gs_clean(bytes));
    }
}

// The numbers of a pdfinfo box line ("Page    1 BleedBox:    0.00 …").
inline std::array<double, 4> box_of(const std::string& info, int page, const std::string& box) {
    const std::string key = fmt::format("Page {:>4} {}:", page, box);
    const auto at = info.find(key);
    std::array<double, 4> out{NAN, NAN, NAN, NAN};
    if (at == std::string::npos) return out;
    std::sscanf(info.c_str() + at + key.size(), "%lf %lf %lf %lf", &out[0], &out[1], &out[2], &out[3]);
    return out;
}

using base::testing::handmade_pdf;

}  // namespace velmora_pdf::testing
