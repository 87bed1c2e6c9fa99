// Placed SVG files: parsed by librsvg from their bytes alone (no base file,
// so a reference to another file is never followed) and rasterised onto
// cairo.
//
// SVG text is set from a private font list: the compiled-in faces and the
// faces of the system font folders the font database catalogs, with
// "Source Sans 3" as the default family and "Source Serif 4", "Source Sans 3"
// and "JetBrains Mono" as serif, sans-serif and monospace. Families the list
// lacks and characters its faces lack are settled by fontconfig's matching
// over that list (librsvg offers no per-parse callbacks).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "images/images.hpp"

struct _RsvgHandle;
struct _cairo;

namespace velmora_images {

// The family SVG text without a font-family is set in.
inline constexpr std::string_view kSvgDefaultFamily = "Source Sans 3";

// One parsed SVG document.
class SvgTree {
public:
    SvgTree(SvgTree&& other) noexcept;
    SvgTree& operator=(SvgTree&& other) noexcept;
    SvgTree(const SvgTree&) = delete;
    SvgTree& operator=(const SvgTree&) = delete;
    ~SvgTree();

    // The document size in CSS pixels.
    [[nodiscard]] float width() const { return width_; }
    [[nodiscard]] float height() const { return height_; }

    // Draws the document at its size in CSS pixels under the context's
    // current transform; false when drawing fails.
    [[nodiscard]] bool draw(_cairo* cr) const;

private:
    friend std::optional<SvgTree> svg_tree(Bytes bytes);
    SvgTree(_RsvgHandle* handle, float width, float height) : handle_(handle), width_(width), height_(height) {}

    _RsvgHandle* handle_ = nullptr;
    float width_ = 0.0f;
    float height_ = 0.0f;
};

// Premultiplied 8-bit RGBA pixels, row by row from the top.
struct PremultipliedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// None when the reader refuses the file or it has no positive size (neither
// width and height nor a viewBox).
[[nodiscard]] std::optional<SvgTree> svg_tree(Bytes bytes);

// The document scaled so that its longer side is `largest_side` pixels, drawn
// in this process. Only the SVG helper process calls this (and the fuzz
// target of the reader itself): everything else goes through
// images/svg_process.hpp, since the reader can abort or run away on hostile
// input.
[[nodiscard]] std::optional<PremultipliedImage> render_svg_here(Bytes bytes, std::uint32_t largest_side);

// The document as a one-page PDF of its size in points, drawn through
// cairo's PDF surface in this process (the helper's side of the export).
struct SvgPdfDrawing {
    // CSS pixels.
    float width = 0.0f;
    float height = 0.0f;
    std::vector<std::uint8_t> pdf;
    // Some of the document could not be drawn.
    bool partial = false;
};
[[nodiscard]] std::optional<SvgPdfDrawing> svg_pdf_here(Bytes bytes);

// Removes the folder the compiled-in faces were written to for this process
// (at exit it goes anyway); for a process that leaves without exit handlers.
// A folder named by kSvgFacesVariable belongs to the caller and stays.
void svg_remove_fonts();

// Names a folder in which the program has written the compiled-in faces
// (write_svg_faces) for all its helper processes, which then read them from
// there instead of writing their own copies.
inline constexpr const char* kSvgFacesVariable = "VELMORA_SVG_FACES";

// Writes the compiled-in faces into `folder` (which exists) under the names
// the SVG font list reads; false when one could not be written.
[[nodiscard]] bool write_svg_faces(const std::filesystem::path& folder);

// The (family, style) fontconfig picks from the SVG font list for a CSS
// font-family list at normal weight and style, for the character `c` (the
// first face of the sorted list that maps it); none when no face maps it.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> svg_font_for(std::string_view families, char32_t c);

}  // namespace velmora_images
