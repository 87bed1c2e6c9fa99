// PDF/X-4 from a finished file: the transparency-group colour spaces turned
// CMYK in place, the output intent, information and XMP identification added
// in one incremental update, and the conformance check of the final bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPDFObjectHandle;

namespace velmora_pdf::pdfx {

// The output condition of the built-in generic CMYK profile.
inline constexpr std::string_view kOutputCondition = "Ambrel Zavedu Generic CMYK (SWOP-like)";
// The PDF/X identification added to the XMP packet (272 bytes).
inline constexpr std::string_view kXmpIdentification =
    "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">"
    "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion></rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
    "<pdf:Trapped>False</pdf:Trapped></rdf:Description>";

// A PDF literal string of the text (bytes kept as they are).
[[nodiscard]] std::string lit(std::string_view text);
// The output intent, PDF/X-4 information and identification, appended as
// one update; none when the file cannot be updated.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> make_pdfx4(std::span<const std::uint8_t> pdf,
                                                                  std::string_view title);
// How the checks name what they find: the output pages by the names the user
// sees (page 1 onwards where none is given), and the forms the export drew
// from what the user placed, by object number, with the words that name it
// ("chart.pdf (its page 1)"); whatever such a form holds is named by it.
struct Names {
    std::vector<std::string> pages;
    std::map<std::uint32_t, std::string> objects;
};

// The problems that keep the file from being PDF/X-4, in order; never fails.
[[nodiscard]] std::vector<std::string> check_pdfx4(std::span<const std::uint8_t> pdf, const Names& names = {});

// What keeps a PDF/A-2b file's content from the standard, in order: images
// that ask for interpolation, fonts without their glyphs, device CMYK under
// its RGB output intent; never fails.
[[nodiscard]] std::vector<std::string> check_pdfa2b(std::span<const std::uint8_t> pdf, const Names& names = {});

// Whether a colour-space value is device RGB (or indexed over it).
[[nodiscard]] bool is_device_rgb(const QPDFObjectHandle& space);
// Whether a colour-space value is device CMYK (or indexed over it).
[[nodiscard]] bool is_device_cmyk(const QPDFObjectHandle& space);

}  // namespace velmora_pdf::pdfx
