// Synthetic shaped glyphs for the composition tests: one glyph per character,
// clusters as byte offsets into the UTF-8 text, fixed advances.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/breaker.hpp"
#include "compose/glyph.hpp"

namespace velmora_compose::testing {

// A face whose hyphen (U+002D, else U+2010) has a given advance in font units.
class TestFace final : public shape::FaceView {
public:
    TestFace(std::uint32_t id, double hyphen_units, bool has_minus = true)
        : id_(id), hyphen_units_(hyphen_units), has_minus_(has_minus) {}
    std::uint32_t id() const override { return id_; }
    std::uint32_t glyph_for(char32_t c) const override {
        if (c == U'-') {
            return has_minus_ ? 1 : 0;
        }
        return c == U'\u2010' ? 2 : 3;
    }
    double advance(std::uint32_t glyph) const override { return glyph == 0 ? 0.0 : hyphen_units_ * glyph; }

private:
    std::uint32_t id_;
    double hyphen_units_;
    bool has_minus_;
};

struct GlyphStyle {
    double letter = 6.0;  // advance of every character but spaces
    double space = 3.0;   // advance of U+0020
    double space_width = 3.0;
    double size = 12.0;
    const shape::FaceView* face = nullptr;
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
