// Synthetic shaped glyphs for the composition tests: one glyph per character,
// clusters as byte offsets into the UTF-8 text, fixed advances.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/breaker.hpp"
#include "compose/glyph.hpp"
#include "fonts/face.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_compose::testing {

// A face made from Source Sans 3 whose character map holds only the given
// characters, mapped to glyphs 1, 2, ... in order, each glyph given the paired
// advance (font units, 1000 to the em). The face lives for the rest of the process.
inline shape::FaceRef fixture_face(const std::vector<std::pair<char32_t, std::uint16_t>>& chars) {
    namespace ft = velmora_fonts::testing;
    auto tables = ft::font_tables(ft::compiled_font(ft::kSourceSansRegular));
    std::vector<std::pair<char32_t, std::uint32_t>> map;
    auto& hmtx = tables[velmora_fonts::sfnt::tag("hmtx")];
    const std::uint16_t long_metrics = velmora_fonts::sfnt::be16(tables[velmora_fonts::sfnt::tag("hhea")].data() + 34);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto glyph = static_cast<std::uint16_t>(i + 1);
        map.emplace_back(chars[i].first, glyph);
        if (glyph < long_metrics) ft::put16(hmtx, 4 * std::size_t{glyph}, chars[i].second);
    }
    tables[velmora_fonts::sfnt::tag("cmap")] = ft::cmap_table(map);
    const auto face = velmora_fonts::fontdb::make_face(velmora_fonts::sfnt::FontData::owned(ft::assemble(tables)),
                                                       velmora_fonts::fontdb::FontSource::compiled_in(), 0,
                                                       "Fixture Sans", "Regular", {});
    return shape::FaceRef::of(face);
}

// A fixture face with a hyphen of the given advance: U+002D, or only U+2010 when `has_minus` is false.
inline shape::FaceRef hyphen_face(std::uint16_t hyphen_units, bool has_minus = true) {
    return fixture_face({{has_minus ? U'-' : U'\u2010', hyphen_units}});
}

struct GlyphStyle {
    double letter = 6.0;  // advance of every character but spaces
    double space = 3.0;   // advance of U+0020
    double space_width = 3.0;
    double size = 12.0;
    shape::FaceRef face;
    double x_scale = 0.012;
};

// One glyph per character of `text`.
inline std::vector<shape::Glyph> make_glyphs(std::string_view text, const GlyphStyle& style = {}) {
    std::vector<shape::Glyph> glyphs;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = base::utf8::decode(text, offset);
        shape::Glyph glyph;
        glyph.ch = c;
        glyph.text_ch = c;
        glyph.start = static_cast<std::uint32_t>(start);
        glyph.len = static_cast<std::uint32_t>(offset - start);
        glyph.advance = c == U' ' ? style.space : c == 0xAD || c == 0x2028 ? 0.0 : style.letter;
        glyph.space_width = style.space_width;
        glyph.size = style.size;
        glyph.face = style.face;
        glyph.x_scale = style.x_scale;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

inline breaker::LineWidth constant_width(double width) {
    return [width](std::size_t) { return width; };
}

// The text of each line, for readable expectations.
inline std::vector<std::string> line_texts(std::string_view text, const std::vector<shape::Glyph>& glyphs,
                                           const std::vector<breaker::Break>& lines) {
    std::vector<std::string> out;
    for (const breaker::Break& line : lines) {
        std::string shown;
        if (line.end > line.start) {
            const std::size_t from = glyphs[line.start].start;
            const std::size_t to = glyphs[line.end - 1].start + glyphs[line.end - 1].len;
            shown = std::string(text.substr(from, to - from));
        }
        out.push_back(shown + (line.hyphen ? "-" : ""));
    }
    return out;
}

}  // namespace velmora_compose::testing
