// The export's work on the finished bytes: form fields and media, the PDF/X-4 output intent with its check, and the colour
// check of PDF/A-2b.
#include "doc/document/document.hpp"
#include "pdf/export.hpp"
#include "pdf/forms.hpp"
#include "pdf/pdfx.hpp"

namespace velmora_pdf::export_ {

std::expected<void, PdfError> finish_bytes(const velmora_doc::Document& doc, std::span<const Sheet> sheets,
                                           const PdfOptions& options, std::string_view title,
                                           std::vector<std::uint8_t>& bytes, std::vector<std::string>& warnings,
                                           const std::map<std::uint32_t, std::string>& placed_names,
                                           const SheetFinds& finds) {
    const bool x4 = options.standard == Standard::PdfX4;
    // What the checks find is named by the pages and placed files the user knows.
    pdfx::Names names;
    names.objects = placed_names;
    for (const Sheet& sheet : sheets) names.pages.push_back(sheet.name);
    const bool a2b = options.standard == Standard::PdfA2b;
    const std::vector<forms::Field> fields = finds.form_fields ? forms::collect(doc, sheets) : std::vector<forms::Field>{};
    const std::vector<forms::Media> media =
        options.media && finds.media ? forms::collect_media(doc, sheets) : std::vector<forms::Media>{};
    if (!fields.empty() || !media.empty()) {
        if (a2b) {
            warnings.emplace_back("PDF/A-2b: form fields and media were left out");
        } else if (x4) {
            warnings.emplace_back("PDF/X-4: form fields and media were left out");
        } else if (auto added = forms::add_fields(bytes, fields, media)) {
            bytes = std::move(*added);
        } else {
            warnings.emplace_back("form fields and media couldn't be added to this PDF");
        }
    }
    if (a2b) {
        // Nor one that doesn't meet PDF/A-2b under its label.
        std::string problems;
        for (const std::string& problem : pdfx::check_pdfa2b(bytes, names)) {
            problems += (problems.empty() ? "" : "; ") + problem;
        }
        if (!problems.empty()) return std::unexpected(PdfError::write("the file isn't PDF/A-2b: " + problems));
        return {};
    }
    if (!x4) return {};
    // A file that doesn't meet PDF/X-4 is not written under its label.
    auto converted = pdfx::make_pdfx4(bytes, title);
    if (!converted) return std::unexpected(PdfError::write("PDF/X-4: the output intent couldn't be added"));
    bytes = std::move(*converted);
    std::string problems;
    for (const std::string& problem : pdfx::check_pdfx4(bytes, names)) problems += (problems.empty() ? "" : "; ") + problem;
    if (!problems.empty()) return std::unexpected(PdfError::write("the file isn't PDF/X-4: " + problems));
    return {};
}

}  // namespace velmora_pdf::export_
