// EPUB 3 packages (reflowable and pre-paginated) and the single HTML page,
// with the small functions they share: identifier, modification time,
// language tag, navigation heading and the src functions of the body.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "epub/body.hpp"
#include "epub/names.hpp"
#include "epub/stylesheet.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_epub {

struct EpubOptions {
    // Unix seconds of the export; none when the clock reads before 1970.
    std::optional<std::int64_t> now;
    std::string language = "en";
    std::vector<EmbeddedFont> fonts;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> identifier;
    // A PNG or JPEG file.
    std::optional<std::vector<std::uint8_t>> cover;
    std::optional<std::string> toc_title;
    GenericFamilies generic_families;
};

// One rendered page of a pre-paginated package.
struct FixedPage {
    std::vector<std::uint8_t> png;
    std::string text;
    double width = 0.0;
    double height = 0.0;
};

struct HtmlOptions {
    std::optional<std::string> title;
    std::optional<std::string> language;
    GenericFamilies generic_families;
};

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> export_epub(const velmora_doc::Document& doc,
                                                                                const EpubOptions& options);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> export_fixed_epub(
    const velmora_doc::Document& doc, std::span<const FixedPage> pages, const EpubOptions& options);
[[nodiscard]] std::string export_html(const velmora_doc::Document& doc, const HtmlOptions& options);

[[nodiscard]] std::string identifier(const velmora_doc::Document& doc, const EpubOptions& options,
                                     std::string_view title);
// "YYYY-MM-DDThh:mm:ssZ" of `now`, else of the document's times.
[[nodiscard]] std::string modified(std::int64_t created, std::int64_t modified_at, std::optional<std::int64_t> now);
[[nodiscard]] std::string language_tag(std::string_view text);
[[nodiscard]] std::string contents_title(std::string_view language);

// The src of a packaged file: its path in the package, or a data URL.
[[nodiscard]] std::string epub_href(std::string_view path, std::string_view mime, std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string html_href(std::string_view path, std::string_view mime, std::span<const std::uint8_t> bytes);

// Whether cover bytes are a JPEG file (else they are packaged as PNG).
[[nodiscard]] bool cover_is_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace velmora_epub
