#include "compose/glyph.hpp"

#include <bit>
#include <optional>
#include <utility>

namespace velmora_compose::shape {

namespace {

// Equal to the bit, so that unpacking gives back the very values packed.
bool same_value(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <std::size_t N>
bool same_values(const std::array<double, N>& a, const std::array<double, N>& b) {
    for (std::size_t i = 0; i < N; ++i)
        if (!same_value(a[i], b[i])) return false;
    return true;
}

// Whether two glyphs agree in the fields a packed glyph shares.
bool same_shared(const Glyph& a, const Glyph& b) {
    const bool same_tcy = a.tcy.has_value() == b.tcy.has_value() && (!a.tcy || same_values(*a.tcy, *b.tcy));
    const bool same_language = a.language.has_value() == b.language.has_value() &&
                               (!a.language || (a.language->data() == b.language->data() &&
                                                a.language->size() == b.language->size()));
    return same_tcy && same_language && a.face == b.face && same_value(a.dx, b.dx) && same_value(a.dy, b.dy) &&
           same_value(a.x_scale, b.x_scale) && same_value(a.y_scale, b.y_scale) &&
           same_value(a.baseline_shift, b.baseline_shift) && same_value(a.ascent, b.ascent) &&
           same_value(a.typo_ascent, b.typo_ascent) && same_value(a.descent, b.descent) &&
           same_value(a.leading, b.leading) && same_value(a.cap_height, b.cap_height) &&
           same_value(a.x_height, b.x_height) && same_value(a.size, b.size) && same_values(a.tcy_offset, b.tcy_offset) &&
           same_value(a.space_width, b.space_width) && same_value(a.hang, b.hang) &&
           same_value(a.align_shift, b.align_shift) && same_value(a.em_box, b.em_box) &&
           a.leading_model == b.leading_model && a.char_alignment == b.char_alignment && a.glyph == b.glyph &&
           a.len == b.len && a.text_ch == b.text_ch && a.char_direction == b.char_direction && a.style == b.style &&
           a.shaper_flags == b.shaper_flags;
}

// A table past this many entries is no longer searched: further glyphs get entries of their own.
constexpr std::size_t kSearchedShared = 256;

enum PackedFlag : std::uint8_t {
    kNoBreak = 1,
    kFixedWidth = 2,
    kIdeographicSpace = 4,
    kKashidas = 8,
    kUpright = 16,
    kMirrored = 32,
    kLabel = 64,
    kOddSpare = 128,  // the spare pair is held apart
};

// The pair as a whole number of 32 bits and the second's distance from it, a
// whole number of 16 bits, when it is exactly that.
std::optional<std::pair<std::uint32_t, std::uint16_t>> near_pair(const std::array<double, 2>& pair) {
    if (!(pair[0] >= 0 && pair[0] <= 4294967295.0)) return std::nullopt;
    const auto first = static_cast<std::uint32_t>(pair[0]);
    if (!same_value(static_cast<double>(first), pair[0])) return std::nullopt;
    if (!(pair[1] >= pair[0] && pair[1] - pair[0] <= 65535.0)) return std::nullopt;
    const auto distance = static_cast<std::uint16_t>(pair[1] - pair[0]);
    if (!same_value(static_cast<double>(first) + static_cast<double>(distance), pair[1])) return std::nullopt;
    return std::pair{first, distance};
}

}  // namespace

PackedGlyphs::PackedGlyphs(std::span<const Glyph> glyphs) {
    own_.reserve(glyphs.size());
    std::uint32_t last = 0;
    for (const Glyph& g : glyphs) {
        Glyph key;
        key.tcy = g.tcy;
        key.face = g.face;
        key.dx = g.dx;
        key.dy = g.dy;
        key.x_scale = g.x_scale;
        key.y_scale = g.y_scale;
        key.baseline_shift = g.baseline_shift;
        key.ascent = g.ascent;
        key.typo_ascent = g.typo_ascent;
        key.descent = g.descent;
        key.leading = g.leading;
        key.cap_height = g.cap_height;
        key.x_height = g.x_height;
        key.size = g.size;
        key.tcy_offset = g.tcy_offset;
        key.space_width = g.space_width;
        key.hang = g.hang;
        key.language = g.language;
        key.leading_model = g.leading_model;
        key.char_alignment = g.char_alignment;
        key.align_shift = g.align_shift;
        key.em_box = g.em_box;
        key.glyph = g.glyph >> 16;
        key.len = g.len >> 16;
        key.text_ch = g.text_ch ^ g.ch;  // mostly the character itself: 0
        key.char_direction = g.char_direction;
        key.style = g.style;
        key.shaper_flags = g.shaper_flags;
        std::uint32_t index = last;
        if (index >= shared_.size() || !same_shared(shared_[index], key)) {
            index = static_cast<std::uint32_t>(shared_.size());
            if (shared_.size() <= kSearchedShared)
                for (std::uint32_t i = 0; i < shared_.size(); ++i)
                    if (same_shared(shared_[i], key)) {
                        index = i;
                        break;
                    }
            if (index == shared_.size()) shared_.push_back(key);
        }
        last = index;
        const auto flag = [](bool on, PackedFlag f) { return on ? f : 0; };
        const auto spare = near_pair(g.spare);
        if (!spare) odd_spare_.push_back(g.spare);
        own_.push_back({g.advance, g.start, g.ch, index, spare ? spare->first : 0, spare ? spare->second : std::uint16_t{0},
                        static_cast<std::uint16_t>(g.glyph & 0xFFFF), static_cast<std::uint16_t>(g.len & 0xFFFF),
                        g.may_break,
                        static_cast<std::uint8_t>(flag(g.no_break, kNoBreak) | flag(g.fixed_width, kFixedWidth) |
                                                  flag(g.ideographic_space, kIdeographicSpace) |
                                                  flag(g.kashidas, kKashidas) | flag(g.upright, kUpright) |
                                                  flag(g.mirrored, kMirrored) | flag(g.label, kLabel) | flag(!spare, kOddSpare))});
    }
}

std::vector<Glyph> PackedGlyphs::unpack() const {
    std::vector<Glyph> out;
    out.reserve(own_.size());
    std::size_t odd = 0;
    for (const Own& o : own_) {
        Glyph& g = out.emplace_back(shared_[o.shared]);
        g.advance = o.advance;
        g.spare = (o.flags & kOddSpare) != 0
                      ? odd_spare_[odd++]
                      : std::array<double, 2>{static_cast<double>(o.spare_at),
                                              static_cast<double>(o.spare_at) + static_cast<double>(o.spare_len)};
        g.start = o.start;
        g.len = g.len << 16 | o.len;
        g.ch = o.ch;
        g.text_ch ^= o.ch;
        g.glyph = g.glyph << 16 | o.glyph;
        g.may_break = o.may_break;
        g.no_break = (o.flags & kNoBreak) != 0;
        g.fixed_width = (o.flags & kFixedWidth) != 0;
        g.ideographic_space = (o.flags & kIdeographicSpace) != 0;
        g.kashidas = (o.flags & kKashidas) != 0;
        g.upright = (o.flags & kUpright) != 0;
        g.mirrored = (o.flags & kMirrored) != 0;
        g.label = (o.flags & kLabel) != 0;
    }
    return out;
}

std::uint32_t hyphen_glyph(const velmora_fonts::fontdb::FontFace& face) {
    const std::uint32_t glyph = face.glyph_for(U'-');
    return glyph != 0 ? glyph : face.glyph_for(U'\u2010');
}

double hyphen_advance(const velmora_fonts::fontdb::FontFace& face) { return face.advance(hyphen_glyph(face)); }

}  // namespace velmora_compose::shape
