// Shared helpers of the IDML tests: packages made in the test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"

namespace velmora_idml_test {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A zip archive of the parts, in order, deflated.
inline std::vector<std::uint8_t> zip_of(const Parts& parts) {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        for (const auto& [name, text] : parts) {
            const auto added = zip.add(name, std::string_view(text));
            if (!added) return {};
        }
        if (!zip.finish()) return {};
    }
    return std::move(sink).take();
}

inline constexpr std::string_view kPackaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";

// A designmap listing parts by src, with `inner` standing among the listings.
inline std::string designmap(const std::vector<std::string>& srcs, std::string_view inner = "",
                             std::string_view name = "Report.indd") {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?aid style=\"50\"?>\n";
    out += "<Document xmlns:idPkg=\"" + std::string(kPackaging) + "\" DOMVersion=\"8.0\" Self=\"d\" Name=\"";
    out += name;
    out += "\">\n";
    out += inner;
    for (const std::string& src : srcs) {
        out += "<idPkg:Spread src=\"" + src + "\"/>\n";
    }
    out += "</Document>\n";
    return out;
}

// A spread part holding `inner`.
inline std::string spread_part(std::string_view inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<idPkg:Spread xmlns:idPkg=\"" +
           std::string(kPackaging) + "\" DOMVersion=\"8.0\">\n<Spread Self=\"s1\">" + std::string(inner) +
           "</Spread>\n</idPkg:Spread>\n";
}

inline constexpr std::string_view kLetterPage =
    "<Page Self=\"p1\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/>";

// The smallest sound package: mimetype, designmap and one spread of one page.
inline Parts minimal_parts(std::string_view inner = "") {
    return {{"mimetype", "application/vnd.adobe.indesign-idml-package"},
            {"designmap.xml", designmap({"Spreads/Spread_s1.xml"}, inner)},
            {"Spreads/Spread_s1.xml", spread_part(kLetterPage)}};
}

}  // namespace velmora_idml_test
