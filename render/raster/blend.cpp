/*
 * Blends 32-bit premultiplied pixels into a destination in place, using integer arithmetic and
 * keeping no state between calls. composite_blend chooses the pixel function for Multiply or
 * Screen and hands it to blend_rows, together with a four-pixel form where SSE2 is available.
 * Which form a pixel meets depends on its position and neighbours, so both must give identical
 * bits. mix_in_opaque is separate: it lays one colour through a coverage mask with its own
 * rounding helpers. Alpha is the top byte of a pixel, and strides count array elements, not bytes.
 */
#include "render/raster/blend.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora_render::raster {

namespace {

// x·a / 255 rounded, as pixman multiplies 8-bit channels.
inline std::uint32_t mul_un8(std::uint32_t x, std::uint32_t a) {
    // Adding t >> 8 stands in for the division by 255. For 128 × 128, t is 16512, then 16512 + 64
    // = 16576, and the result is 64.
    const std::uint32_t t = x * a + 0x80;
    return ((t >> 8) + t) >> 8;
}

// x / 255 rounded, for x up to 255².
inline std::uint32_t div_one_un8(std::uint32_t x) { return (x + 0x80 + ((x + 0x80) >> 8)) >> 8; }

inline std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xff; }

inline std::uint32_t scaled(std::uint32_t s, std::uint32_t alpha) {
    // Multiplying by 255 returns each channel unchanged, so this shortcut alters no result.
    // Otherwise alpha is scaled along with the colours, which keeps the pixel premultiplied.
    if (alpha == 255) return s;
    return mul_un8(channel(s, 24), alpha) << 24 | mul_un8(channel(s, 16), alpha) << 16 |
           mul_un8(channel(s, 8), alpha) << 8 | mul_un8(channel(s, 0), alpha);
}

// s·(1 − da) + d·(1 − sa) + s·d, channel by channel, alpha included.
inline std::uint32_t multiply_pixel(std::uint32_t s, std::uint32_t d) {
    if (d == 0) return s;  // over nothing: the source as it is
    // The shift binds before the comparison; the combined top byte is 0xff only when both alphas
    // are 255.
    if ((s & d) >> 24 == 0xff) {
        // Both opaque: s·d alone.
        return 0xff000000u | mul_un8(channel(s, 16), channel(d, 16)) << 16 |
               mul_un8(channel(s, 8), channel(d, 8)) << 8 | mul_un8(channel(s, 0), channel(d, 0));
    }
    const std::uint32_t isa = 255 - (s >> 24);
    const std::uint32_t ida = 255 - (d >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sc = channel(s, shift);
        const std::uint32_t dc = channel(d, shift);
        // White at alpha 128 (channel 128) over an opaque 100 gives 0 + 50 here and 50 from the
        // product below, so the backdrop stays 100.
        std::uint32_t v = mul_un8(sc, ida) + mul_un8(dc, isa);
        // A sum above 255 has bit 8 set, which turns the subtraction into all ones and the channel
        // into 255; without this, 300 would wrap to 44.
        v = (v | (0 - (v >> 8))) & 0xff;  // saturated
        v += mul_un8(dc, sc);
        v = (v | (0 - (v >> 8))) & 0xff;
        out |= v << shift;
    }
    return out;
}

// The separable blend of PDF for screen: B(d, s) = d + s − d·s, with the
// alpha of source-over.
inline std::uint32_t screen_pixel(std::uint32_t s, std::uint32_t d) {
    if (d == 0) return s;  // over nothing: the source as it is
    if ((s & d) >> 24 == 0xff) {
        // Both opaque: (255·s + 255·d − s·d) / 255.
        std::uint32_t out = 0xff000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t sc = channel(s, shift);
            const std::uint32_t dc = channel(d, shift);
            // Rounded once, at the end: two channels of 128 give 65280 − 16384 = 48896, which
            // becomes 192. The largest value is 255², the limit of div_one_un8.
            out |= div_one_un8(255 * (sc + dc) - sc * dc) << shift;
        }
        return out;
    }
    const auto sa = static_cast<std::int32_t>(s >> 24);
    const auto da = static_cast<std::int32_t>(d >> 24);
    const std::int32_t isa = 255 - sa;
    const std::int32_t ida = 255 - da;
    const auto clamp = [](std::int32_t v) {
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 * 255 ? 255 * 255 : v);
    };
    std::uint32_t out = div_one_un8(clamp(da * 0xff + sa * 0xff - sa * da)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const auto sc = static_cast<std::int32_t>(channel(s, shift));
        const auto dc = static_cast<std::int32_t>(channel(d, shift));
        // As isa + sa and ida + da are both 255, the terms add up to 255·(sc + dc) − sc·dc, the
        // same sum as for opaque pixels.
        const std::int32_t v = isa * dc + ida * sc + (sc * da + dc * sa - sc * dc);
        out |= div_one_un8(clamp(v)) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// x·a / 255 rounded in each 16-bit lane, as mul_un8.
inline __m128i mul_un8_lanes(__m128i x, __m128i a) {
    // The largest value, 255 × 255 + 128 = 65153, fits an unsigned 16-bit lane, and so does the
    // sum below. The shifts must stay logical, since an arithmetic one would read large values as
    // negative.
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Four pixels, all opaque on both sides, in each mode's short form (the
// alpha bytes come out 255 by the same arithmetic).
inline __m128i multiply_opaque4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    // Bytes are widened to 16-bit lanes by interleaving with zero, two pixels in each half, and
    // packed back in the same order.
    const __m128i lo = mul_un8_lanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = mul_un8_lanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_packus_epi16(lo, hi);
}

// (255·s + d·(255 − s)) / 255 rounded: the short form of screen.
inline __m128i screen_lanes(__m128i s, __m128i d) {
    const __m128i full = _mm_set1_epi16(255);
    // Grouped this way, the sum never exceeds 65025, so no lane overflows, and it equals the
    // 255·(s + d) − s·d of screen_pixel.
    const __m128i x =
        _mm_add_epi16(_mm_mullo_epi16(s, full), _mm_mullo_epi16(d, _mm_sub_epi16(full, s)));
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// No separate step for alpha is needed: 255 with 255 gives 65025, which rounds back to 255.
inline __m128i screen_opaque4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = screen_lanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = screen_lanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_packus_epi16(lo, hi);
}
#endif

// pixel takes source and destination and returns the new destination. opaque4 does the same for
// four pixels and is called only in the SSE2 branch, so other builds can pass a plain 0.
template <class Pixel, class Opaque4>
void blend_rows(Pixel&& pixel, [[maybe_unused]] Opaque4&& opaque4, std::uint32_t alpha, const std::uint32_t* src,
                int src_stride, std::uint32_t* dst, int dst_stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* s = src + static_cast<std::ptrdiff_t>(y) * src_stride;
        std::uint32_t* d = dst + static_cast<std::ptrdiff_t>(y) * dst_stride;
        int x = 0;
#if defined(__SSE2__)
        // Only for full alpha, because this loop does not apply scaled. It leaves x at the first
        // pixel not yet handled, where the loop below continues.
        if (alpha == 255) {
            const __m128i alphas = _mm_set1_epi32(static_cast<int>(0xff000000u));
            for (; x + 4 <= width; x += 4) {
                const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
                const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
                const __m128i zero = _mm_setzero_si128();
                // A mask of 0xffff means all 16 bytes matched, that is, all four pixels are zero.
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, zero)) == 0xffff) continue;  // nothing to add
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(dv, zero)) == 0xffff) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), sv);  // over nothing
                    continue;
                }
                const __m128i both = _mm_and_si128(_mm_and_si128(sv, dv), alphas);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(both, alphas)) == 0xffff) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), opaque4(sv, dv));
                    continue;
                }
                // Mixed groups go pixel by pixel, skipping empty sources as the loop below does.
                for (int k = x; k < x + 4; ++k) {
                    if (s[k] != 0) d[k] = pixel(s[k], d[k]);
                }
            }
        }
#endif
        // Takes the last width % 4 pixels after the SSE2 loop, or the whole row when alpha is
        // below 255 or there is no SSE2.
        for (; x < width; ++x) {
            if (s[x] == 0) continue;  // leaves the destination as it is
            const std::uint32_t sp = scaled(s[x], alpha);
            // Scaling can round a faint pixel down to nothing: channels of 1 at alpha 100 all
            // become 0.
            if (sp == 0) continue;
            d[x] = pixel(sp, d[x]);
        }
    }
}

// Two 8-bit channels held 16 bits apart, each times a / 255 rounded as
// cairo's compositor rounds it.
inline std::uint32_t mul_pair_un8(std::uint32_t pair, std::uint32_t a) {
    // The bias is 0x7f, not the 0x80 of mul_un8, so the two are not interchangeable: 128 × 1 gives
    // 0 here and 1 there. A product plus bias is at most 65152, so the lower channel cannot carry
    // into the upper.
    const std::uint32_t t = (pair & 0xff00ffu) * a + 0x7f007fu;
    return ((t + ((t >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
}

// Two such pairs added, each channel saturated at 255.
inline std::uint32_t add_pairs_un8(std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = a + b;
    // A channel that overflowed has a carry of 1, and 0x100 − 1 = 0xff fills it; without a carry
    // the 0x100 is masked away below. 200 + 100 thus becomes 255.
    t |= 0x1000100u - ((t >> 8) & 0xff00ffu);
    return t & 0xff00ffu;
}

}  // namespace

// The colour must have alpha 255: full coverage replaces the destination outright, and partial
// coverage weights the destination by 255 − a without looking at the colour's own alpha.
void mix_in_opaque(std::uint32_t colour, const std::uint8_t* coverage, int coverage_stride, std::uint32_t* dst,
                   int dst_stride, int width, int height) {
    const auto mix_one = [colour](std::uint32_t a, std::uint32_t& word) {
        if (a == 0) return;
        if (a == 255) {
            word = colour;
            return;
        }
        const std::uint32_t d = word;
        // Bytes 0 and 2 are mixed in place, bytes 1 and 3 after a shift down by 8, and then moved
        // back. A colour channel of 255 at coverage 128 over 0 gives 128.
        word = add_pairs_un8(mul_pair_un8(colour, a), mul_pair_un8(d, 255 - a)) |
               add_pairs_un8(mul_pair_un8(colour >> 8, a), mul_pair_un8(d >> 8, 255 - a)) << 8;
    };
    constexpr std::uint64_t kNone = 0;
    constexpr std::uint64_t kWhole = ~std::uint64_t{0};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* levels = coverage + std::ptrdiff_t(y) * coverage_stride;
        std::uint32_t* words = dst + std::ptrdiff_t(y) * dst_stride;
        int x = 0;
        // Eight pixels at a time where they are all covered or none is (most
        // of a shape but its edges).
        for (; x + 8 <= width; x += 8) {
            std::uint64_t eight = 0;
            // Copied rather than read through a cast pointer, as levels + x may have any
            // alignment. All zeros and all ones look the same in either byte order.
            std::memcpy(&eight, levels + x, sizeof eight);
            if (eight == kNone) continue;
            if (eight == kWhole) {
                std::fill(words + x, words + x + 8, colour);
                continue;
            }
            for (int k = 0; k < 8; ++k) mix_one(levels[x + k], words[x + k]);
        }
        for (; x < width; ++x) mix_one(levels[x], words[x]);
    }
}

// Returns false for other modes with the destination untouched, so the caller must then blend by
// some other means.
bool composite_blend(BlendMode mix, std::uint32_t alpha, const std::uint32_t* src, int src_stride, std::uint32_t* dst,
                     int dst_stride, int width, int height) {
    // mul_un8 expects factors up to 255. An alpha of 0 scales each source pixel to nothing and
    // leaves the destination unchanged.
    if (alpha > 255) alpha = 255;
    if (mix == BlendMode::Multiply) {
#if defined(__SSE2__)
        blend_rows(multiply_pixel, multiply_opaque4, alpha, src, src_stride, dst, dst_stride, width, height);
#else
        blend_rows(multiply_pixel, 0, alpha, src, src_stride, dst, dst_stride, width, height);
#endif
        return true;
    }
    if (mix == BlendMode::Screen) {
#if defined(__SSE2__)
        blend_rows(screen_pixel, screen_opaque4, alpha, src, src_stride, dst, dst_stride, width, height);
#else
        blend_rows(screen_pixel, 0, alpha, src, src_stride, dst, dst_stride, width, height);
#endif
        return true;
    }
    return false;
}

}  // namespace velmora_render::raster
