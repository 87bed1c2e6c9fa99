// What a web address asks of a reader.
#include <gtest/gtest.h>

#include <string>

#include "doc/document/link_urls.hpp"

namespace velmora_doc {
namespace {

TEST(HyperlinkUrls, ScriptAndFileSchemesInAnyCaseAfterWhatViewersSkip) {
    using hyperlink::UrlKind;
    const std::pair<std::string_view, UrlKind> cases[] = {
        {"https://example.com", UrlKind::Plain},
        {"mailto:a@b.c", UrlKind::Plain},
        {"", UrlKind::Plain},
        {"javascript:alert(1)", UrlKind::Script},
        {"JavaScript:alert(1)", UrlKind::Script},
        {"  \t\njavascript:x", UrlKind::Script},
        {"\x01vbscript:x", UrlKind::Script},
        {"VBSCRIPT:x", UrlKind::Script},
        {"file:///etc/passwd", UrlKind::File},
        {"FILE:relative", UrlKind::File},
        // Browsers drop tabs and line breaks inside the scheme.
        {"java\tscr\nipt:x", UrlKind::Script},
        {"https://example.com/javascript:x", UrlKind::Plain},
        {"filed:x", UrlKind::Plain},
    };
    for (const auto& [url, kind] : cases) EXPECT_EQ(hyperlink::url_kind(url), kind) << url;
}

}  // namespace
}  // namespace velmora_doc
