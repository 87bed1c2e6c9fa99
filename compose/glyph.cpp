#include "compose/glyph.hpp"

namespace velmora_compose::shape {

FaceView::~FaceView() = default;

double hyphen_advance(const FaceView& face) {
    std::uint32_t glyph = face.glyph_for(U'-');
    if (glyph == 0) {
        glyph = face.glyph_for(U'\u2010');
    }
    return face.advance(glyph);
}

}  // namespace velmora_compose::shape
