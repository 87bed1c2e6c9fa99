#include "compose/bidi.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace velmora_compose::bidi {

namespace {

using velmora_doc::arabic::CharacterDirection;

void set_bidi_range(shape::Glyph& g, std::size_t start, std::size_t end) {
    g.spare = {static_cast<double>(start), static_cast<double>(end)};
}

// The length of the character's UTF-8 form (U+FFFD's for a surrogate or a value past U+10FFFF).
std::size_t utf8_length(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 3;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Characters that rule X9 of the algorithm removes: it gives them no level of their own.
bool removed_by_rule_x9(char32_t c) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
        case U_BOUNDARY_NEUTRAL:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT: return true;
        default: return false;
    }
}

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

}  // namespace

std::string paragraph_text(std::span<shape::Glyph> glyphs, std::string_view story_text) {
    std::string s;
    s.reserve(glyphs.size() * 2);
    std::optional<std::size_t> last_text;  // the last glyph that stood for text
    bool continuing = false;               // the glyph before stood for text or shared its range
    CharacterDirection open = CharacterDirection::Default;
    // Whether a character of the text starts at `at` (at most its size), read in place.
    const auto boundary = [&](std::size_t at) {
        return at == 0 || at >= story_text.size() || (static_cast<unsigned char>(story_text[at]) & 0xC0) != 0x80;
    };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        shape::Glyph& g = glyphs[i];
        if (continuing && g.len == 0 && last_text && g.start == glyphs[*last_text].start) {
            g.spare = glyphs[*last_text].spare;
            continue;
        }
        if (g.char_direction != open) {
            if (open != CharacterDirection::Default) base::utf8::append(s, U'\u202C');
            if (g.char_direction == CharacterDirection::LeftToRight) base::utf8::append(s, U'\u202D');
            if (g.char_direction == CharacterDirection::RightToLeft) base::utf8::append(s, U'\u202E');
            open = g.char_direction;
        }
        const std::size_t start = s.size();
        const bool cluster_text = g.stands_for_text() && g.text_ch == g.ch &&
                                  std::size_t{g.start} + g.len <= story_text.size() && boundary(g.start) &&
                                  boundary(std::size_t{g.start} + g.len);
        if (cluster_text && g.len == 1) {
            s.push_back(story_text[g.start]);
        } else if (cluster_text) {
            s.append(story_text.substr(g.start, g.len));
        } else {
            base::utf8::append(s, g.text_ch);
        }
        set_bidi_range(g, start, s.size());
        if (g.stands_for_text()) last_text = i;
        continuing = g.stands_for_text();
    }
    if (open != CharacterDirection::Default) base::utf8::append(s, U'\u202C');
    return s;
}

std::vector<std::uint8_t> levels(std::string_view text, velmora_doc::attrs::TextDirection direction) {
    const UBiDiLevel paragraph = direction == velmora_doc::attrs::TextDirection::RightToLeft ? 1 : 0;
    std::vector<std::uint8_t> out(text.size(), paragraph);
    // ASCII holds no right-to-left character, embedding or isolate: in a left-to-right
    // paragraph every character resolves to level 0.
    if (paragraph == 0 && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return out;
    const std::vector<std::uint16_t> units = base::utf8::to_utf16(text);
    if (units.empty() || units.size() > static_cast<std::size_t>(INT32_MAX)) return out;
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
    if (!bidi) return out;
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), paragraph,
                  nullptr, &status);
    const UBiDiLevel* unit_levels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (!unit_levels || U_FAILURE(status)) return out;
    // A character that rule X9 removes takes the level of the character before it (the
    // paragraph's at the start), as the fonts library's direction runs do.
    std::size_t unit = 0;
    UBiDiLevel previous = paragraph;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const char32_t c = base::utf8::decode(text, at);
        const UBiDiLevel level = removed_by_rule_x9(c) ? previous : unit_levels[unit];
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(at), level);
        previous = level;
        unit += c > 0xFFFF ? 2 : 1;
    }
    return out;
}

void resolve_mirroring(std::span<shape::Glyph> glyphs, std::span<const std::uint8_t> levels) {
    // Without a right-to-left level no glyph is wanted mirrored: only those mirrored already may change.
    const bool any_odd = std::any_of(levels.begin(), levels.end(), [](std::uint8_t l) { return (l & 1) != 0; });
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        shape::Glyph& g = glyphs[i];
            if (!any_odd && !g.mirrored) continue;
        const bool last_of_cluster = i + 1 == glyphs.size() || glyphs[i + 1].start != g.start;
        if (!last_of_cluster || g.len != utf8_length(g.text_ch)) continue;
        const std::size_t at = bidi_start(g);
        const bool wanted = at < levels.size() && (levels[at] & 1) != 0;
        if (wanted == g.mirrored) continue;
        const char32_t mirror = static_cast<char32_t>(u_charMirror(static_cast<UChar32>(g.text_ch)));
        if (mirror == g.text_ch || !g.face) continue;
        const std::uint32_t glyph = g.face->glyph_for(wanted ? mirror : g.text_ch);
        if (glyph == 0) continue;
        g.advance += (g.face->advance(glyph) - g.face->advance(g.glyph)) * g.x_scale;
        g.glyph = glyph;
        g.mirrored = wanted;
    }
}

}  // namespace velmora_compose::bidi
