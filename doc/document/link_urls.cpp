/*
 * Sorts an address by the text before its first colon, copied without tabs and line breaks and
 * compared with the few schemes treated specially.
 */
#include "doc/document/link_urls.hpp"

#include <cctype>
#include <string>

namespace velmora_doc::hyperlink {

namespace {

bool has_scheme(std::string_view url, std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // Only the address is lowered, so `scheme` must be lower case; the cast keeps tolower
        // defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
}

}  // namespace

UrlKind url_kind(std::string_view url) {
    std::size_t skip = 0;
    while (skip < url.size() && static_cast<unsigned char>(url[skip]) <= 0x20) ++skip;
    url.remove_prefix(skip);
    // Tabs and line feeds inside the scheme are dropped by the URL parsers of browsers.
    std::string scheme;
    for (const char c : url) {
        if (c == ':') break;
        if (c == '\t' || c == '\n' || c == '\r') continue;
        scheme.push_back(c);
        // The longest name compared has ten letters, so a seventeenth character already means
        // Plain.
        if (scheme.size() > 16) break;
    }
    scheme.push_back(':');
    if (has_scheme(scheme, "javascript:") || has_scheme(scheme, "vbscript:")) return UrlKind::Script;
    if (has_scheme(scheme, "file:")) return UrlKind::File;
    return UrlKind::Plain;
}

}  // namespace velmora_doc::hyperlink
