// Font bytes from outside (document font folders, system font files): enumeration, faces and
// every query, outlines, vertical metrics, feature lists and shaping must neither crash nor
// read out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/features.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "fonts/vertical.hpp"

// Results are thrown away because the only thing tested is that each call returns. line_metrics
// runs on the raw bytes after the loop, so it is reached even when no face was enumerated or
// built.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora_fonts;
    const sfnt::FontData bytes = sfnt::FontData::owned(std::vector<std::uint8_t>(data, data + size));
    auto entries = fontdb::enumerate_faces(bytes.bytes());
    // Bounds the work per input: each face goes through outlines, features and shaping, so a
    // collection listing many faces would make one run very slow.
    if (entries.size() > 4) entries.resize(4);
    for (fontdb::FaceEntry& e : entries) {
        const fontdb::FacePtr face = fontdb::make_face(bytes, fontdb::FontSource::compiled_in(), e.index, e.family,
                                                       e.style, e.coordinates);
        if (!face) continue;
        (void)face->covers(U'A');
        (void)face->chars();
        (void)face->glyph_is_mark(face->glyph_for(U'\u0301'));
        (void)face->postscript_name();
        (void)face->menu_group();
        (void)face->em_box();
        (void)face->kind();
        (void)features::font_features(*face);
        (void)fontdb::FontDb::missing_box(*face);
        (void)fontdb::font_outline(*face, face->glyph_for(U'g'));
        // Glyph 1 is asked for whatever the face holds, so the metrics must also cope with an id
        // the font may lack.
        const vertical::VMetrics metrics(*face);
        (void)metrics.origin(1);
        (void)metrics.advance(1);
        (void)shape_with_context(*face, "Ab \u05D0\u05D1 1", {}, identity_map, {});
        (void)shape_vertical(*face, "\u3042\u6F22", {}, identity_map, {});
    }
    (void)line_metrics(bytes.bytes(), 0);
    return 0;
}
