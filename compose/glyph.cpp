#include "compose/glyph.hpp"

namespace velmora_compose::shape {

std::uint32_t hyphen_glyph(const velmora_fonts::fontdb::FontFace& face) {
    const std::uint32_t glyph = face.glyph_for(U'-');
    return glyph != 0 ? glyph : face.glyph_for(U'\u2010');
}

double hyphen_advance(const velmora_fonts::fontdb::FontFace& face) { return face.advance(hyphen_glyph(face)); }

}  // namespace velmora_compose::shape
