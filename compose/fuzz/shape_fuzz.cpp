// Story text comes from documents: any text (made valid UTF-8, as story text
// always is), cut into runs of alternating formatting, shapes without a crash
// into glyphs that stay inside the paragraph, and its bidirectional text
// covers every glyph.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/bidi.hpp"
#include "compose/shape_para.hpp"
#include "fonts/fontdb.hpp"

namespace {

// Stands in for a document's style sheets: the style name is ignored and no composite font is ever
// given, so a run's formatting is the base properties with its own overrides laid on top.
class FuzzStyles final : public velmora_compose::shape::CharStyles {
public:
    velmora_doc::attrs::CharProps resolve_char(const velmora_doc::attrs::CharProps& base, std::string_view,
                                               const velmora_doc::attrs::CharAttrs& overrides) const override {
        velmora_doc::attrs::CharProps out = base;
        out.apply(overrides);
        return out;
    }
    const velmora_doc::cjk::CompositeFont* composite_font(std::string_view) const override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora_compose;
    // The first byte holds the switches, so an empty input has nothing to read.
    if (size == 0) return 0;
    // Bit 0 sets tate-chu-yoko, bits 1 and 2 jidori (0, 2, 4 or 6), bit 3 vertical text, bit 4
    // glyph fallback and bit 5 a right-to-left paragraph. For example, 0x29 gives tate-chu-yoko in
    // a vertical, right-to-left paragraph.
    const std::uint8_t flags = data[0];
    const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text;
    for (std::size_t at = 0; at < raw.size();) base::utf8::append(text, base::utf8::decode(raw, at));

    // Runs of at most eight characters, every other one with CJK and Arabic settings.
    velmora_doc::attrs::CharAttrs plain;
    velmora_doc::attrs::CharAttrs special;
    special.tate_chu_yoko = (flags & 1) != 0;
    special.jidori = flags & 6;
    special.tsume = 0.5;
    special.leading_aki = 0.25;
    special.character_direction = velmora_doc::arabic::CharacterDirection::RightToLeft;
    special.tracking = 25;
    special.digits = velmora_doc::attrs::Digits::Native;
    // The runs cover the text without gaps and point at `plain` and `special`, which must outlive
    // them. Twenty characters give runs of 8, 8 and 4, the second one special.
    std::vector<shape::TextRun> runs;
    for (std::size_t at = 0, n = 0; at < text.size(); ++n) {
        std::size_t end = at;
        for (int k = 0; k < 8 && end < text.size(); ++k) end = base::utf8::next_boundary(text, end);
        runs.push_back({at, end - at, "[None]", n % 2 ? &special : &plain});
        at = end;
    }

    // Built on the first input and released from its owner, so later inputs reuse it and it is
    // never destroyed.
    static velmora_fonts::fontdb::FontDb& db = *velmora_fonts::fontdb::FontDb::with_font_dirs({}).release();
    const velmora_fonts::fontdb::ScopedFonts fonts = db.scoped(0);
    const FuzzStyles styles;
    std::vector<RunStyle> run_styles;
    std::map<std::string, bool, std::less<>> missing;
    shape::StyleTable table(run_styles, missing);
    shape::SubstCtx context;
    context.vertical = (flags & 8) != 0;
    context.note_numbers[0] = "1";
    shape::ShapeOptions options;
    options.glyph_fallback = (flags & 16) != 0;
    // Starts the paragraph inside the story, so that offsets counted from the paragraph rather
    // than the story show up. Four 3-byte characters give 12 / 3 = 4, rounded down to 3.
    const std::size_t start = text.empty() ? 0 : base::utf8::floor_boundary(text, text.size() / 3);
    const std::vector<velmora_doc::attrs::GrepStyle> grep{{"G", "\\d+"}};
    auto para = shape::shape_para(fonts, styles, {text, runs}, start, text.size(), {}, options, context, table, {}, grep,
                                  {}, {start + 2, "[None]"});
    for (const shape::Glyph& g : para.glyphs) {
        // A glyph of length 0 may sit at the very end of the text.
        if (g.start < start || g.start + g.len > text.size() || g.style >= run_styles.size()) std::abort();
    }
    const std::string bidi_text = bidi::paragraph_text(para.glyphs, text);
    const auto levels = bidi::levels(bidi_text, (flags & 32) ? velmora_doc::attrs::TextDirection::RightToLeft
                                                              : velmora_doc::attrs::TextDirection::LeftToRight);
    // One level per byte, since the glyphs' bidirectional ranges are byte offsets into this text.
    if (levels.size() != bidi_text.size()) std::abort();
    for (const shape::Glyph& g : para.glyphs) {
        // An empty range passes; the two tests together also keep the start within the text.
        if (bidi::bidi_end(g) > bidi_text.size() || bidi::bidi_start(g) > bidi::bidi_end(g)) std::abort();
    }
    bidi::resolve_mirroring(para.glyphs, levels);
    return 0;
}
