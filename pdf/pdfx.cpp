// PDF/X-4 output: the group colour spaces and the output-intent update.
#include "pdf/pdfx.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "color/cms/icc_out.hpp"
#include "pdf/forms.hpp"
#include "pdf/transitions.hpp"

namespace velmora_pdf::pdfx {

namespace {

using transitions::as_text;
using transitions::trimmed;

void append_pdfx_text(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

// Writes a PDF literal string: parentheses and backslashes get a backslash, so "a(b" becomes
// "(a\(b)", and other bytes pass through unchanged.
std::string lit(std::string_view text) {
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

// Keeps the input bytes as they are and appends an incremental update: new objects, replacements
// under their old numbers, then a cross-reference table and trailer. A part that can't be located
// or edited gives none, and the partly built output is dropped. The title is used only when the
// file has no info dictionary.
std::optional<std::vector<std::uint8_t>> make_pdfx4(std::span<const std::uint8_t> pdf, std::string_view title) {
    const auto trailer = transitions::last_trailer(pdf);
    if (!trailer) return std::nullopt;
    const transitions::Objects objects(pdf);
    const auto catalog = objects.body(trailer->root);
    if (!catalog) return std::nullopt;
    const std::string_view text = as_text(pdf);
    const std::string_view catalog_body = text.substr(catalog->first, catalog->second - catalog->first);
    // The last ">>" closes the catalog itself, since nested dictionaries end before it; new keys
    // go just in front of it.
    const std::size_t catalog_close = catalog_body.rfind(">>");
    if (catalog_close == std::string_view::npos) return std::nullopt;

    std::vector<std::uint8_t> out(pdf.begin(), pdf.end());
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    std::vector<std::pair<std::uint64_t, std::size_t>> written;
    auto write_object = [&](std::uint64_t number, std::string_view content) {
        // The offset is taken before the object's header is written, because the cross-reference
        // entry must point at the object's first byte.
        written.emplace_back(number, out.size());
        append_pdfx_text(out, fmt::format("{} 0 obj\n", number));
        append_pdfx_text(out, content);
        append_pdfx_text(out, "\nendobj\n");
    };

    // The trailer's size is one above the highest object number, so numbering from it collides
    // with nothing: s is the profile, s + 1 the output intent and s + 2 an info dictionary if one
    // has to be made.
    const std::uint64_t s = trailer->size;
    const std::span<const std::uint8_t> profile = velmora_color::cms::icc_out::generic_cmyk_icc();
    // Length counts the profile bytes alone, not the newline before "endstream"; N is 4 for the
    // four CMYK components.
    std::string stream = fmt::format("<</N 4/Length {}>>\nstream\n", profile.size());
    stream.append(reinterpret_cast<const char*>(profile.data()), profile.size());
    stream += "\nendstream";
    write_object(s, stream);
    write_object(s + 1, fmt::format("<</Type/OutputIntent/S/GTS_PDFX/OutputConditionIdentifier{}/OutputCondition{}"
                                    "/Info{}/RegistryName{}/DestOutputProfile {} 0 R>>",
                                    lit("Custom"), lit(kOutputCondition), lit(kOutputCondition),
                                    lit("http://www.color.org"), s));
    // Written under its old number, the catalog replaces the earlier one for readers. With s = 10,
    // "<</Pages 2 0 R>>" becomes "<</Pages 2 0 R/OutputIntents[11 0 R]>>".
    write_object(trailer->root,
                 trimmed(fmt::format("{}/OutputIntents[{} 0 R]{}", trimmed(catalog_body.substr(0, catalog_close)),
                                     s + 1, catalog_body.substr(catalog_close))));

    std::uint64_t info = 0;
    std::uint64_t size = 0;
    if (trailer->info) {
        const auto located = objects.body(*trailer->info);
        if (!located) return std::nullopt;
        const std::string_view body = text.substr(located->first, located->second - located->first);
        const std::size_t close = body.rfind(">>");
        if (close == std::string_view::npos) return std::nullopt;
        info = *trailer->info;
        write_object(info, trimmed(fmt::format("{}/GTS_PDFXVersion(PDF/X-4)/Trapped/False{}",
                                               trimmed(body.substr(0, close)), body.substr(close))));
        // No number was needed for the info dictionary, so the highest one in use is s + 1.
        size = s + 2;
    } else {
        info = s + 2;
        // The title as a PDF text string, so non-ASCII titles read right.
        write_object(info, fmt::format("<</Title{}/GTS_PDFXVersion(PDF/X-4)/Trapped/False>>", forms::pdf_string(title)));
        size = s + 3;
    }

    if (const auto metadata = transitions::int_after(catalog_body, "/Metadata")) {
        const auto located = objects.body(*metadata);
        if (!located) return std::nullopt;
        const std::string_view body = text.substr(located->first, located->second - located->first);
        const std::size_t stream_at = body.find("stream");
        if (stream_at == std::string_view::npos) return std::nullopt;
        const std::string_view dict = body.substr(0, stream_at);
        // The packet is edited as plain text below, which a filtered stream doesn't allow.
        if (dict.find("/Filter") != std::string_view::npos) return std::nullopt;
        std::size_t data_at = stream_at + 6;
        while (data_at < body.size() && (body[data_at] == '\r' || body[data_at] == '\n')) ++data_at;
        const std::size_t data_end = body.rfind("endstream");
        if (data_end == std::string_view::npos || data_end < data_at) return std::nullopt;
        std::string_view data = body.substr(data_at, data_end - data_at);
        while (!data.empty() && (data.back() == ' ' || data.back() == '\t' || data.back() == '\r' ||
                                 data.back() == '\n' || data.back() == '\f' || data.back() == '\0')) {
            data.remove_suffix(1);
        }
        std::string xmp(data);
        // The identification must sit inside the RDF element, hence before its closing tag;
        // without that tag the packet is written back with only its trailing white space removed.
        if (const std::size_t end_rdf = xmp.find("</rdf:RDF>"); end_rdf != std::string::npos) {
            xmp.insert(end_rdf, kXmpIdentification);
        }
        // The old length no longer fits the edited packet, so its digits are replaced: with 900
        // bytes, "<</Length 812/Type/Metadata>>" becomes "<</Length 900/Type/Metadata>>".
        const std::size_t length_at = dict.find("/Length");
        if (length_at == std::string_view::npos) return std::nullopt;
        std::size_t digits = length_at + 7;
        while (digits < dict.size() && (dict[digits] == ' ' || dict[digits] == '\r' || dict[digits] == '\n' ||
                                        dict[digits] == '\t')) {
            ++digits;
        }
        while (digits < dict.size() && dict[digits] >= '0' && dict[digits] <= '9') ++digits;
        const std::string new_dict(
            trimmed(fmt::format("{}/Length {}{}", dict.substr(0, length_at), xmp.size(), dict.substr(digits))));
        write_object(*metadata, fmt::format("{}\nstream\n{}\nendstream", new_dict, xmp));
    }

    // Objects were written out of numeric order, the catalog after s + 1 for instance; sorting
    // lists the table's sections by ascending number.
    std::stable_sort(written.begin(), written.end());
    const std::size_t xref_at = out.size();
    std::string xref = "xref\n";
    for (const auto& [number, offset] : written) {
        // Each object gets a subsection of its own, so gaps between numbers don't matter. An entry
        // must be exactly 20 bytes, line end included: offset 4096 gives "0000004096 00000 n" plus
        // CR and LF.
        fmt::format_to(std::back_inserter(xref), "{} 1\n{:010} 00000 n\r\n", number, offset);
    }
    append_pdfx_text(out, xref);
    // Prev leads readers to the earlier table for the objects not rewritten here, and startxref
    // names the new table, whose position was noted before it was appended.
    append_pdfx_text(out, fmt::format("trailer\n<</Size {}/Root {} 0 R/Info {} 0 R{}/Prev {}>>\nstartxref\n{}\n%%EOF\n",
                                      size, trailer->root, info, trailer->id, trailer->startxref, xref_at));
    return out;
}

}  // namespace velmora_pdf::pdfx
