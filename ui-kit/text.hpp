// Laid-out text over Dear ImGui: a layout request (text, formatted sections,
// wrapping), the shared laid-out result (rows of runs, each run one font,
// size and colour) and the font system that lays requests out and keeps
// results it was asked for again. Dear ImGui shapes nothing, so a run of
// right-to-left letters handed to the font system in a right-to-left family
// is shaped by HarfBuzz and drawn glyph by glyph.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/fonts.hpp"

struct ImGuiContext;
struct ImDrawList;

namespace velmora_ui::kit {

// A colour as four bytes R, G, B, A with the colour already multiplied by alpha.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    static constexpr Color32 rgb(std::uint32_t hex) {
        return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                static_cast<std::uint8_t>(hex), 255};
    }
    friend bool operator==(const Color32&, const Color32&) = default;
};

// Dear ImGui's packed colour (straight alpha) of a premultiplied colour.
[[nodiscard]] std::uint32_t to_imgui(Color32 color);

enum class Align : std::uint8_t { Min, Center, Max };

struct Variation {
    std::string tag;
    float value = 0;
    friend bool operator==(const Variation&, const Variation&) = default;
};

struct TextFormat {
    FontId font;
    float extra_letter_spacing = 0;
    std::optional<float> line_height;
    Color32 color = Color32::rgb(0xD8D8D8);
    Color32 background{0, 0, 0, 0};
    bool italics = false;
    Align valign = Align::Min;
    std::vector<Variation> variations;
    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct Section {
    float leading_space = 0;
    std::size_t begin = 0;  // byte range of the request's text
    std::size_t end = 0;
    TextFormat format;
    friend bool operator==(const Section&, const Section&) = default;
};

struct Wrapping {
    float max_width = std::numeric_limits<float>::infinity();
    std::size_t max_rows = std::numeric_limits<std::size_t>::max();
    bool break_anywhere = false;
    std::optional<char32_t> overflow_character = U'\u2026';
    friend bool operator==(const Wrapping&, const Wrapping&) = default;
};

struct LayoutJob {
    std::string text;
    std::vector<Section> sections;
    Wrapping wrap;
    float first_row_min_height = 0;
    bool break_on_newline = true;
    Align halign = Align::Min;
    bool justify = false;
    bool round_output_to_pixels = true;

    // One section of the whole text.
    static LayoutJob single(std::string text, TextFormat format, float max_width);
    void append(std::string_view more, float leading_space, TextFormat format);
    friend bool operator==(const LayoutJob&, const LayoutJob&) = default;
};

// A 64-bit hash of every field of a request, with a fixed seed.
[[nodiscard]] std::uint64_t hash_job(const LayoutJob& job);

struct Rect {
    float min_x = 0;
    float min_y = 0;
    float max_x = 0;
    float max_y = 0;
    [[nodiscard]] float width() const { return max_x - min_x; }
    [[nodiscard]] float height() const { return max_y - min_y; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One run of a row: text drawn by Dear ImGui, or shaped glyphs.
struct Run {
    FontId font;
    Color32 color;
    float x = 0;  // from the row's left edge
    float width = 0;
    std::string text;  // drawn as is when `glyphs` is empty
    std::vector<ShapedGlyph> glyphs;
    bool shaped = false;
};

struct Row {
    Rect rect;  // within the laid-out text
    float height = 0;
    std::vector<Run> runs;
    // The byte range of the request's text the row shows.
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct Galley {
    LayoutJob job;
    std::vector<Row> rows;
    Rect rect;       // the rows' box, from (0, 0)
    Rect mesh_bounds;  // what drawing covers
    bool elided = false;
    // The rows were rebuilt in visual order (right-to-left layout).
    bool reordered = false;
    float pixels_per_point = 1;
    [[nodiscard]] float width() const { return rect.width(); }
    [[nodiscard]] float height() const { return rect.height(); }
    [[nodiscard]] std::string text() const { return job.text; }
};

using GalleyPtr = std::shared_ptr<const Galley>;

// Lays out a request through the font system. An identical request gets the
// very same result back while the font system keeps it: results unused for a
// whole frame are dropped, and every result when the fonts change.
[[nodiscard]] GalleyPtr layout(ImGuiContext* context, const LayoutJob& job);
// Lays out a request without the result memory.
[[nodiscard]] GalleyPtr layout_uncached(ImGuiContext* context, LayoutJob job);

// The height of a font's rows (its line height at the font's size).
[[nodiscard]] float row_height(ImGuiContext* context, const FontId& font);

// Stacks laid-out single-row texts top to bottom into one, the result's request being `job`.
[[nodiscard]] Galley stack_rows(const std::vector<GalleyPtr>& rows, LayoutJob job, float pixels_per_point);

// Draws a laid-out text with its top-left corner at (x, y); `color` replaces
// every run's colour when given. `alpha` multiplies the opacity.
void paint(ImGuiContext* context, ImDrawList& draw, const Galley& galley, float x, float y,
           std::optional<Color32> color = std::nullopt, float alpha = 1.0F);

}  // namespace velmora_ui::kit
