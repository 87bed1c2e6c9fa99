// Segment shaping: one stretch of story text in one face with one set of
// character properties becomes glyph records with their metrics in points.
// It chooses the OpenType features the properties ask for, splits vertical
// text into upright and rotated parts, and sends text whose words shape
// independently through the word cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/glyph.hpp"
#include "compose/shaping.hpp"
#include "doc/attrs/char_props.hpp"
#include "fonts/face.hpp"
#include "fonts/shape.hpp"

namespace velmora_compose::shape {

// The size the properties set text in and its baseline shift (points, positive
// raises), superscript and subscript included.
struct SizeShift {
    double size = 0;
    double shift = 0;
};
[[nodiscard]] SizeShift size_and_shift(const velmora_doc::attrs::CharProps& props, const ShapeOptions& options);

// The leading of a character: its fixed leading, or the automatic factor × its size.
[[nodiscard]] double char_leading(const velmora_doc::attrs::CharProps& props, const ShapeOptions& options);

// An OpenType feature list over the whole text, and its text form (equal lists, equal texts).
struct FeatureList {
    std::vector<velmora_fonts::FeatureSetting> settings;
    std::string text;

    void add(std::string_view tag, std::uint32_t value);
};

// The features the properties ask for in horizontal (rotated) text, and in upright vertical text.
[[nodiscard]] FeatureList features(const velmora_doc::attrs::CharProps& props);
[[nodiscard]] FeatureList vertical_features(const FeatureList& horizontal, const velmora_doc::attrs::CharProps& props);

// A byte range of the shaped text set upright or rotated.
struct SubRun {
    std::size_t start = 0;
    std::size_t end = 0;
    bool upright = false;
    friend bool operator==(const SubRun&, const SubRun&) = default;
};

// The sub-runs of a text: one rotated sub-run in horizontal text and for
// tate-chu-yoko, else runs of upright (CJK) and rotated characters, with
// joiners and non-spacing marks kept with the character before them.
[[nodiscard]] std::vector<SubRun> sub_runs(std::string_view text, bool vertical, bool tate_chu_yoko);

// Shapes text[start, end) — or, when given, the replacement text in its place,
// every glyph then standing for the whole stretch — in `face`, and appends one
// glyph per shaped glyph. `text` is the story text; `style` the run-style index.
void shape_segment(std::string_view text, std::size_t start, std::size_t end,
                   std::optional<std::string_view> replacement, const velmora_doc::attrs::CharProps& props,
                   const velmora_fonts::fontdb::FacePtr& face, const ShapeOptions& options, std::uint32_t style,
                   std::vector<Glyph>& out, bool vertical);

}  // namespace velmora_compose::shape
