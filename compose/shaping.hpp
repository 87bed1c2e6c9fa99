// The records that flow into and out of paragraph shaping besides the glyph:
// the shaped paragraph, the shaping options, the context the composer fills
// for the story's special characters, and the description of an inline object.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compose/glyph.hpp"
#include "doc/attrs/char_enums.hpp"

namespace velmora_compose::shape {

// The glyphs of one paragraph in logical order, and its byte range in the story text.
struct ShapedPara {
    std::vector<Glyph> glyphs;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct ShapeOptions {
    double auto_leading = 1.2;  // leading of a character with automatic leading = this × its size
    // Percentages of the document's advanced type settings.
    double superscript_size = 58.3;
    double superscript_position = 33.3;
    double subscript_size = 58.3;
    double subscript_position = 33.3;
    bool glyph_fallback = false;  // characters a face lacks are taken from fallback faces
};

// The composer's description of an anchored object at its U+E00E marker.
struct ObjectSpec {
    bool in_line = true;  // inline and custom positions; false above the line
    double y_offset = 0;  // inline: the object's bottom sits this far above the baseline
    std::size_t index = 0;  // of the anchored object in the story
    double width = 0;
    double height = 0;
    double above_space = 0;  // above the line: space before plus space after
    bool custom = false;     // a custom position takes no room in the line
};

// What the composer supplies for the story's special characters during one
// composition. Maps are keyed by the marker's byte offset in the story text.
struct SubstCtx {
    std::vector<std::string> hidden_conditions;
    std::optional<std::string> page_number;  // shown for U+E000, U+E007 and U+E008
    std::optional<std::string> section;      // shown for U+E001
    std::optional<std::string> footnote_style;  // character style of footnote reference markers
    std::shared_ptr<const std::vector<std::string>> variables;  // entry n shown for U+E100 + n; may be null
    std::map<std::size_t, std::string> note_numbers;  // footnote and endnote reference texts
    std::map<std::size_t, std::string> xref_texts;
    std::map<std::size_t, ObjectSpec> objects;
    bool vertical = false;
    // The position override of footnote reference markers; absent: none.
    std::optional<velmora_doc::attrs::Position> footnote_position = velmora_doc::attrs::Position::Normal;
};

}  // namespace velmora_compose::shape
