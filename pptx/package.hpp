// The presentation package: the export's options, result and error, the
// records the slide exporter hands over, and the writer that assembles the
// PresentationML parts, relationships, fonts and media in a zip archive held
// in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pptx/fonts.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx {

struct PptxOptions {
    // Seconds since 1970-01-01T00:00:00Z written as the creation time.
    std::optional<std::int64_t> created;
    // 0-based indices in document page order, in the order given; none: every page.
    std::optional<std::vector<std::uint64_t>> pages;
    // None: the document's title.
    std::optional<std::string> title;
    std::optional<std::string> author;
    // Text as one body per frame that PowerPoint breaks again, instead of the composed lines.
    bool reflow = false;
    bool embed_fonts = true;
};

struct PptxExport {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
    std::uint64_t slides = 0;
};

struct PptxError {
    enum class Kind : std::uint8_t { NoPages, NoSuchPage, Write };
    Kind kind = Kind::NoPages;
    // NoSuchPage: the 1-based page number.
    std::uint64_t page = 0;
    // Write: the zip writer's text.
    std::string detail;

    [[nodiscard]] static PptxError no_pages() { return {Kind::NoPages, 0, {}}; }
    [[nodiscard]] static PptxError no_such_page(std::uint64_t number) { return {Kind::NoSuchPage, number, {}}; }
    [[nodiscard]] static PptxError write(std::string text) { return {Kind::Write, 0, std::move(text)}; }

    [[nodiscard]] std::string text() const;
    friend bool operator==(const PptxError&, const PptxError&) = default;
};

}  // namespace velmora_pptx

namespace velmora_pptx::package {

// Relationship types of the transitional package.
inline constexpr std::string_view kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kRelCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kRelExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view kRelSlideMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
inline constexpr std::string_view kRelSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
inline constexpr std::string_view kRelHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view kRelPresProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/presProps";
inline constexpr std::string_view kRelViewProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/viewProps";
inline constexpr std::string_view kRelTheme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view kRelTableStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";
inline constexpr std::string_view kRelSlideLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
inline constexpr std::string_view kRelFont = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/font";
inline constexpr std::string_view kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

struct Rel {
    // "rId{n}".
    std::string id;
    std::string rel_type;
    // Relative to the folder of the part that owns the relationship, or an
    // address outside the package when `external`.
    std::string target;
    bool external = false;

    friend bool operator==(const Rel&, const Rel&) = default;
};

struct Slide {
    // The shapes inside the slide's shape tree.
    std::string xml;
    // The slide's own relationships, numbered from "rId2".
    std::vector<Rel> rels;
    std::string name;
    // The page size in points.
    double width = 0.0;
    double height = 0.0;
};

struct Media {
    // "image{N}.{ext}", unique within the export; the extension gives the content type.
    std::string name;
    std::vector<std::uint8_t> data;
};

// The slide size in EMU of a width or height in points: 1 to 56 inches.
[[nodiscard]] std::int64_t slide_extent(double points);

// The package's bytes, or the zip writer's error text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> write(
    std::optional<std::int64_t> created, std::span<const Slide> slides, std::span<const Media> media,
    std::span<const fonts::EmbeddedFont> fonts, std::string_view title, std::string_view author, double width,
    double height);

// The text of one relationships part.
[[nodiscard]] std::string rels(std::span<const Rel> list);

// "{year}-{month}-{day}T{hour}:{minute}:{second}Z" of seconds since 1970 (UTC,
// proleptic Gregorian, the year held to 0..9999).
[[nodiscard]] std::string w3c_time(std::int64_t seconds);

}  // namespace velmora_pptx::package
