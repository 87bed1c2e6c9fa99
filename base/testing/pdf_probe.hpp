// What independent tools read in a PDF, parsed for tests: the link annotations in qpdf's QDF form
// (`qpdf --qdf --object-streams=disable`) and the words Poppler places (`pdftotext -bbox`).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::testing {

// x0 y0 x1 y1: an annotation's /Rect in PDF coordinates, or a word's box from the page's top left.
using PdfBox = std::array<double, 4>;

struct PdfAnnotation {
    std::string dict;  // the annotation's dictionary as qpdf writes it
    PdfBox rect{};
};

// The annotations whose dictionary holds MARKER, in the order written.
inline std::vector<PdfAnnotation> pdf_annotations(const std::string& qdf, std::string_view marker = "/Subtype /Link") {
    std::vector<PdfAnnotation> out;
    for (std::size_t at = qdf.find(marker); at != std::string::npos; at = qdf.find(marker, at + 1)) {
        const std::size_t open = qdf.rfind("<<", at);
        const std::size_t close = qdf.find(">>\nendobj", at);
        PdfAnnotation a;
        a.dict = qdf.substr(open, close == std::string::npos ? std::string::npos : close - open);
        const std::size_t rect = a.dict.find("/Rect [");
        if (rect != std::string::npos) {
            std::istringstream in(a.dict.substr(rect + 7, 80));
            in >> a.rect[0] >> a.rect[1] >> a.rect[2] >> a.rect[3];
        }
        out.push_back(std::move(a));
    }
    return out;
}

// Every word of `pdftotext -bbox` output with its box (y downwards from the page's top).
inline std::vector<std::pair<std::string, PdfBox>> pdf_words(const std::string& boxes) {
    std::vector<std::pair<std::string, PdfBox>> out;
    const char* names[] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
    for (std::size_t tag = boxes.find("<word "); tag != std::string::npos; tag = boxes.find("<word ", tag + 1)) {
        PdfBox box{};
        for (int i = 0; i < 4; ++i) box[i] = std::stod(boxes.substr(boxes.find(names[i], tag) + 6));
        const std::size_t text = boxes.find('>', tag) + 1;
        out.emplace_back(boxes.substr(text, boxes.find("</word>", text) - text), box);
    }
    return out;
}

// The centre of the first word WORD Poppler finds, in PDF coordinates (y upwards from the first page's foot).
inline std::optional<std::array<double, 2>> pdf_word_centre(const std::string& boxes, std::string_view word) {
    const std::size_t page = boxes.find("<page ");
    if (page == std::string::npos) return std::nullopt;
    const double height = std::stod(boxes.substr(boxes.find("height=\"", page) + 8));
    for (const auto& [text, box] : pdf_words(boxes))
        if (text == word) return std::array<double, 2>{(box[0] + box[2]) / 2, height - (box[1] + box[3]) / 2};
    return std::nullopt;
}

inline bool pdf_box_covers(const PdfBox& r, const std::array<double, 2>& p) {
    return r[0] <= p[0] && p[0] <= r[2] && r[1] <= p[1] && p[1] <= r[3];
}

}  // namespace base::testing
