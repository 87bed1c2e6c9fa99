/*
 * Turns font bytes into faces ready for shaping and answers questions about them. make_face bounds
 * the axis settings, builds a HarfBuzz font from them, and takes weight, slant and vertical
 * measures from the tables, falling back on style names or measured outlines. The face's methods
 * then work from that font, and coverage, the PostScript name and the caching font are made at
 * first use in ways that several threads may race for. Handles point into a process-wide registry
 * indexed by face id, behind a reader-writer lock.
 */
#include "fonts/face.hpp"

#include <sys/stat.h>
#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <shared_mutex>

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/utf8.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_fonts::fontdb {

namespace {

// Ids in the font's name table of the family and style names that wws_names asks for.
constexpr std::array<std::uint16_t, 2> kTypoFamilyIds{21, 22};

// Alphabetic is wider than the letter categories, and the three number types add such signs as
// Roman numerals and superscript digits.
bool face_char_is_alnum(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void face_append_lower(std::string& out, char32_t c) {
    UChar in[2];
    // A character above U+FFFF takes two UTF-16 units, and lowering may lengthen the text: U+0130
    // becomes i followed by U+0307. Eight units leave room for that. The empty locale selects
    // ICU's root rules, so the result does not depend on the user's language.
    int32_t in_len = 0;
    U16_APPEND_UNSAFE(in, in_len, static_cast<UChar32>(c));
    UChar lower[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(lower, 8, in, in_len, "", &status);
    if (U_FAILURE(status) || n > 8) {
        // When lowering fails the character goes in unchanged rather than being lost.
        base::utf8::append(out, c);
        return;
    }
    out += base::utf8::from_utf16(static_cast<std::size_t>(n), [&](std::size_t i) { return lower[i]; });
}

// Largest y among the end points of a glyph's segments (y up).
struct TopPen {
    // Starts below any real height, so glyphs lying wholly under the baseline measure correctly;
    // drew tells an empty outline apart.
    double top = -std::numeric_limits<double>::infinity();
    bool drew = false;
    void take(float y) {
        drew = true;
        top = std::max(top, static_cast<double>(y));
    }
};

// Control points are passed over, since they may lie outside the outline. The function table is
// built once and made immutable, so that threads can share it.
hb_draw_funcs_t* top_pen_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f, [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float, float y, void*) {
                static_cast<TopPen*>(pen)->take(y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f, [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float, float y, void*) {
                static_cast<TopPen*>(pen)->take(y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f, [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float, float, float, float y, void*) {
                static_cast<TopPen*>(pen)->take(y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float, float, float, float, float, float y, void*) {
                static_cast<TopPen*>(pen)->take(y);
            },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// Turns away zero, negative and absurdly large measures so that the caller's fallback is used: at
// 1000 units per em, 4000 passes and 4001 does not.
std::optional<double> face_limited(bool present, double value, double units_per_em) {
    if (present && value > 0 && value <= 4 * units_per_em) return value;
    return std::nullopt;
}

// The glyphs of recently asked-for characters of one face, for any number of threads: each slot
// holds a character (plus one, so that zero is empty) in its upper half and its glyph in its
// lower half, read and written whole. A character the font has no glyph for is never kept (the
// shaper asks the face's font each time, and that font leaves the glyph it was given as it was).
struct GlyphCache {
    static constexpr unsigned kBits = 9;
    hb_font_t* parent;  // the face's font, which the caching font keeps alive
    std::array<std::atomic<std::uint64_t>, std::size_t{1} << kBits> slots{};

    // Multiplicative hashing: the top 9 bits of the 32-bit product give a slot from 0 to 511.
    // Character 1 lands in slot 316, and neighbouring characters are spread apart.
    static unsigned slot_of(hb_codepoint_t c) { return (c * 0x9E3779B1u) >> (32 - kBits); }

    bool find(hb_codepoint_t c, hb_codepoint_t* glyph) {
        std::atomic<std::uint64_t>& slot = slots[slot_of(c)];
        // Relaxed order is enough, because character and glyph travel in one atomic word and no
        // other memory depends on it.
        const std::uint64_t entry = slot.load(std::memory_order_relaxed);
        // The sum is made in 64 bits, so even the highest code can't wrap to the empty mark.
        // Character 65 is matched by 66 in the upper half.
        if ((entry >> 32) == std::uint64_t{c} + 1) {
            *glyph = static_cast<hb_codepoint_t>(entry);
            return true;
        }
        hb_codepoint_t found = 0;
        if (!hb_font_get_nominal_glyph(parent, c, &found)) return false;
        // A character that shares the slot is simply overwritten, which costs a later lookup but
        // can't give a wrong glyph.
        slot.store((std::uint64_t{c} + 1) << 32 | found, std::memory_order_relaxed);
        *glyph = found;
        return true;
    }
};

// Just the character lookups are replaced. HarfBuzz's default callbacks pass the other questions
// on to the parent font.
hb_font_funcs_t* glyph_cache_funcs() {
    static hb_font_funcs_t* funcs = [] {
        hb_font_funcs_t* f = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(
            f, [](hb_font_t*, void* cache, hb_codepoint_t c, hb_codepoint_t* glyph, void*) -> hb_bool_t {
                return static_cast<GlyphCache*>(cache)->find(c, glyph);
            },
            nullptr, nullptr);
        // As the face's font does it: the glyphs up to the first character without one, and their number.
        hb_font_funcs_set_nominal_glyphs_func(
            f,
            [](hb_font_t*, void* cache, unsigned count, const hb_codepoint_t* first_char, unsigned char_stride,
               hb_codepoint_t* first_glyph, unsigned glyph_stride, void*) -> unsigned {
                auto* glyphs = static_cast<GlyphCache*>(cache);
                const auto* chars = reinterpret_cast<const unsigned char*>(first_char);
                auto* out = reinterpret_cast<unsigned char*>(first_glyph);
                // Strides are in bytes, as characters and glyphs may sit inside larger records;
                // memcpy reads and writes them without assuming their type or alignment.
                for (unsigned i = 0; i < count; ++i) {
                    hb_codepoint_t c = 0;
                    std::memcpy(&c, chars + std::size_t{i} * char_stride, sizeof c);
                    hb_codepoint_t glyph = 0;
                    if (!glyphs->find(c, &glyph)) return i;
                    std::memcpy(out + std::size_t{i} * glyph_stride, &glyph, sizeof glyph);
                }
                return count;
            },
            nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

std::shared_mutex& registry_lock() {
    // A function-local static is built at first use, so callers running during static
    // initialisation find it ready.
    static std::shared_mutex lock;
    return lock;
}

std::vector<FacePtr>& registry_slots() {
    static auto* slots = new std::vector<FacePtr>();  // never freed: handles live for the process
    return *slots;
}

}  // namespace

FontFace::~FontFace() {
    // The caching font first: it holds a reference to the face's font.
    if (hb_font_t* caching = caching_font_.load(std::memory_order_acquire)) hb_font_destroy(caching);
    // The HarfBuzz objects read the bytes in data without a copy. They are let go in the
    // destructor's body, while that member still exists.
    if (shaper_font_) hb_font_destroy(shaper_font_);
    if (shaping_data_) hb_face_destroy(shaping_data_);
}

// Folds a name for comparison by dropping spaces, punctuation and case: "Semi-Bold Italic" becomes
// "semibolditalic". Text without letters or digits gives an empty string.
std::string norm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte < 0x80) {
            ++offset;
            if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
                out.push_back(static_cast<char>(byte));
            } else if (byte >= 'A' && byte <= 'Z') {
                out.push_back(static_cast<char>(byte - 'A' + 'a'));
            }
            continue;
        }
        // decode moves offset past the character it read, which is what carries the loop on here.
        const char32_t c = base::utf8::decode(text, offset);
        if (face_char_is_alnum(c)) face_append_lower(out, c);
    }
    return out;
}

// Folds A to Z alone. Other bytes must match exactly, so an accented capital differs from its
// small form.
bool eq_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

float style_weight(std::string_view style) {
    struct Row {
        std::array<std::string_view, 2> words;
        float weight;
    };
    // Order matters, because the words are searched for as substrings. "Extra Light" folds to
    // "extralight", which also contains "light"; the compound rows come first so that it gets 200
    // and not 300.
    static constexpr std::array<Row, 9> kRows{{
        {{"extralight", "ultralight"}, 200},
        {{"semibold", "demibold"}, 600},
        {{"extrabold", "ultrabold"}, 800},
        {{"hairline", "thin"}, 100},
        {{"light", ""}, 300},
        {{"medium", ""}, 500},
        {{"bold", ""}, 700},
        {{"black", ""}, 900},
        {{"heavy", ""}, 900},
    }};
    const std::string n = norm(style);
    for (const Row& row : kRows) {
        for (const std::string_view word : row.words) {
            if (!word.empty() && n.find(word) != std::string::npos) return row.weight;
        }
    }
    // No known word, as in "Regular" or "Italic", means normal weight.
    return 400;
}

bool style_italic(std::string_view style) {
    const std::string n = norm(style);
    // The short form must be the whole style, since its two letters also occur inside words such
    // as "White". "Bold It" therefore does not count as italic.
    return n.find("italic") != std::string::npos || n.find("oblique") != std::string::npos || n == "it";
}

std::optional<std::string> name(const sfnt::Font& font, std::span<const std::uint16_t> ids) {
    return sfnt::name_text(font, ids);
}

std::optional<std::string> name(const sfnt::Font& font, std::initializer_list<std::uint16_t> ids) {
    return sfnt::name_text(font, std::span<const std::uint16_t>(ids.begin(), ids.size()));
}

// Without a family name there is no answer, while a missing style name becomes "Regular".
std::optional<std::pair<std::string, std::string>> face_names(const sfnt::Font& font) {
    auto family = name(font, {16, 1});
    if (!family) return std::nullopt;
    auto style = name(font, {17, 2});
    return std::pair{std::move(*family), style ? std::move(*style) : std::string("Regular")};
}

std::optional<std::pair<std::string, std::string>> wws_names(const sfnt::Font& font, std::string_view family,
                                                             std::string_view style) {
    auto f = name(font, {kTypoFamilyIds[0]});
    if (!f) return std::nullopt;
    auto s = name(font, {kTypoFamilyIds[1]});
    std::string st = s ? std::move(*s) : std::string("Regular");
    // Names that differ from the given pair in ASCII case alone add nothing, so they are not
    // reported.
    if (eq_ascii_ci(*f, family) && eq_ascii_ci(st, style)) return std::nullopt;
    return std::pair{std::move(*f), std::move(st)};
}

// Gives the outline top of the first listed character that yields a plausible one. A new HarfBuzz
// font is scaled to the face's units per em, so the result is in font units, and the location
// makes it measure the chosen instance.
std::optional<double> measured_top(const sfnt::Font& font, std::span<const int> location,
                                   std::span<const char32_t> chars, double units_per_em) {
    if (chars.empty() || !sfnt::has_usable_cmap(font)) return std::nullopt;
    hb_font_t* reader = hb_font_create(font.reader());
    if (!location.empty()) hb_font_set_var_coords_normalized(reader, location.data(), static_cast<unsigned>(location.size()));
    std::optional<double> result;
    for (const char32_t c : chars) {
        hb_codepoint_t glyph = 0;
        // Glyph 0 is the missing-glyph box, whose height says nothing about the letters.
        if (!hb_font_get_nominal_glyph(reader, c, &glyph) || glyph == 0) continue;
        TopPen pen;
        hb_font_get_glyph_shape(reader, glyph, top_pen_funcs(), &pen);
        if (pen.drew && pen.top > 0 && pen.top <= 4 * units_per_em) {
            result = pen.top;
            break;
        }
    }
    hb_font_destroy(reader);
    return result;
}

// Settings for known axes are clamped to the axis, and a value that is not finite becomes the axis
// default. On an axis from 100 to 900, 1000 turns into 900. Settings for unknown axes stay as they
// are if finite and are dropped if not.
std::vector<Variation> FontFace::within_axes(std::vector<Variation> settings) const {
    std::erase_if(settings, [&](Variation& v) {
        hb_ot_var_axis_info_t axis{};
        if (!shaping_data_ || !hb_ot_var_find_axis_info(shaping_data_, v.tag, &axis)) return !std::isfinite(v.value);
        // Ordered first, because std::clamp is undefined when the lower bound exceeds the upper
        // one.
        const float low = std::min(axis.min_value, axis.max_value);
        const float high = std::max(axis.min_value, axis.max_value);
        v.value = std::isfinite(v.value) ? std::clamp(v.value, low, high) : std::clamp(axis.default_value, low, high);
        return false;
    });
    return settings;
}

FacePtr make_face(sfnt::FontData data, FontSource source, std::uint32_t index, std::string family, std::string style,
                  std::vector<Variation> variations) {
    auto font = sfnt::Font::open(data.bytes(), index);
    if (!font) return nullptr;
    const auto head = font->table(sfnt::tag("head"));
    // Units per em are read from bytes 18 and 19 without a further check, so the table must hold
    // at least 20.
    if (!head || head->size() < 20) return nullptr;

    std::shared_ptr<FontFace> face(new FontFace());
    face->data = std::move(data);
    face->index = index;
    face->source = std::move(source);
    face->family = std::move(family);
    face->style = std::move(style);
    face->variations = std::move(variations);

    // The blob points straight at the face's bytes, so it is made after data has moved into the
    // face.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face->data.bytes().data()),
                                     static_cast<unsigned>(face->data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    face->shaping_data_ = hb_face_create(blob, index);
    // Gives up this function's own reference; the HarfBuzz face holds another.
    hb_blob_destroy(blob);
    hb_face_make_immutable(face->shaping_data_);
    face->glyph_count_ = hb_face_get_glyph_count(face->shaping_data_);
    face->axis_count_ = hb_ot_var_get_axis_count(face->shaping_data_);
    // Needs shaping_data_ in place: without it no axis is found, and finite settings would go
    // through unbounded.
    face->variations = face->within_axes(std::move(face->variations));

    hb_font_t* hb = hb_font_create(face->shaping_data_);
    if (!face->variations.empty()) {
        std::vector<hb_variation_t> vars;
        vars.reserve(face->variations.size());
        for (const Variation& v : face->variations) vars.push_back({v.tag, v.value});
        hb_font_set_variations(hb, vars.data(), static_cast<unsigned>(vars.size()));
        unsigned length = 0;
        // The normalised coordinates are saved because measured_top builds a font of its own and
        // must set it to the same instance.
        const int* coords = hb_font_get_var_coords_normalized(hb, &length);
        if (coords) face->location.assign(coords, coords + length);
    }
    // Comes after the variations are set, since HarfBuzz ignores changes to an immutable font.
    // Threads may read it together from here on.
    hb_font_make_immutable(hb);
    face->shaper_font_ = hb;

    const std::uint16_t upem = sfnt::be16(head->data() + 18);
    // A zero here would spoil divisions by the em, so 1 is used in its place.
    face->units_per_em = upem == 0 ? 1.0 : static_cast<double>(upem);
    const double u = face->units_per_em;

    hb_font_extents_t extents{};
    hb_font_get_h_extents(hb, &extents);
    face->ascent = extents.ascender;
    // HarfBuzz gives a descender below the baseline as a negative number; it is kept here as a
    // depth, so -200 becomes 200.
    face->descent = -static_cast<double>(extents.descender);

    face->os2_ = font->table(sfnt::tag("OS/2"));
    face->gdef_ = font->table(sfnt::tag("GDEF"));
    const auto weight_class = face->os2_ ? sfnt::u16(*face->os2_, 4) : std::nullopt;
    const auto selection = face->os2_ ? sfnt::u16(*face->os2_, 62) : std::nullopt;
    // Bit 0 of the selection field marks italic and bit 9 oblique; either is enough.
    const bool reader_italic = selection && (*selection & 0x0201) != 0;

    face->typographic_names = wws_names(*font, face->family, face->style);

    if (face->variations.empty()) {
        // With no axis settings the OS/2 weight class decides, and a font without one counts as
        // 400.
        face->weight = static_cast<float>(weight_class.value_or(400));
    } else {
        const Variation* wght = nullptr;
        for (const Variation& v : face->variations) {
            if (v.tag == sfnt::tag("wght")) {
                wght = &v;
                break;
            }
        }
        // A weight setting without a "wght" axis to bound it keeps to the scale's own range.
        face->weight = wght ? std::clamp(wght->value, 1.0f, 1000.0f) : style_weight(face->style);
    }

    // The first setting of each tag counts. An "ital" setting overrules "slnt", and the font's
    // flags and style name are asked only when both are absent. A slant of -10 makes the face
    // italic, one of 0.05 does not.
    const Variation* ital = nullptr;
    const Variation* slnt = nullptr;
    for (const Variation& v : face->variations) {
        if (!ital && v.tag == sfnt::tag("ital")) ital = &v;
        if (!slnt && v.tag == sfnt::tag("slnt")) slnt = &v;
    }
    if (ital) {
        face->italic = ital->value >= 0.5f;
    } else if (slnt) {
        face->italic = std::fabs(slnt->value) > 0.1f;
    } else {
        face->italic = reader_italic || style_italic(face->style);
    }

    // Drawn after the checks that can refuse a font, so a refused one uses up no id.
    face->id = NEXT_ID.fetch_add(1);

    // The ascent stands unless the OS/2 table is long enough and its own value is plausible.
    face->typo_ascent = face->ascent;
    if (face->os2_ && face->os2_->size() >= 78) {
        // The field is signed; the cast keeps a negative ascender from reading as a huge positive
        // one, which the range test would judge differently.
        double typo = static_cast<std::int16_t>(sfnt::be16(face->os2_->data() + 68));
        const auto mvar = font->table(sfnt::tag("MVAR"));
        if (!face->location.empty() && mvar && mvar->size() >= 12) {
            // The table holds the default instance's value, so a varied face adds the change for
            // its location: 880 with a variation of 20 gives 900.
            typo += hb_ot_metrics_get_variation(hb, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
        }
        if (typo > 0 && typo <= 4 * u) face->typo_ascent = typo;
    }

    hb_position_t cap = 0;
    const bool has_cap = hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap);
    if (auto v = face_limited(has_cap, cap, u)) {
        face->cap_height = *v;
    } else {
        // Flat-topped capitals, whose tops are free of the overshoot of round letters. If none can
        // be measured, an ascent of 1000 gives a cap height of 720.
        static constexpr std::array<char32_t, 4> kCaps{U'H', U'I', U'E', U'T'};
        face->cap_height = measured_top(*font, face->location, kCaps, u).value_or(0.72 * face->ascent);
    }
    hb_position_t xh = 0;
    const bool has_xh = hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_X_HEIGHT, &xh);
    if (auto v = face_limited(has_xh, xh, u)) {
        face->x_height = *v;
    } else {
        // The same steps as for the capitals, with small letters that have no ascender; the last
        // resort is half the ascent.
        static constexpr std::array<char32_t, 3> kLower{U'x', U'z', U'v'};
        face->x_height = measured_top(*font, face->location, kLower, u).value_or(0.5 * face->ascent);
    }
    return face;
}

hb_font_t* FontFace::caching_shaper_instance() const {
    hb_font_t* font = caching_font_.load(std::memory_order_acquire);
    if (font) return font;
    // A font over the face's font (its scale, location and every other answer are that font's)
    // that answers the character-to-glyph questions from the cache. Threads that race here each
    // make one; the first kept wins and the others are dropped.
    hb_font_t* made = hb_font_create_sub_font(shaper_font_);
    // The cache belongs to the caching font, whose release runs the deleter. Its parent pointer
    // needs no reference of its own, because the sub-font holds one.
    hb_font_set_funcs(made, glyph_cache_funcs(), new GlyphCache{shaper_font_},
                      [](void* cache) { delete static_cast<GlyphCache*>(cache); });
    hb_font_make_immutable(made);
    // On failure the exchange writes the winner's pointer into font, which is what the last line
    // returns. Release order makes the finished font visible to threads that load the pointer with
    // acquire.
    if (caching_font_.compare_exchange_strong(font, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return made;
    }
    hb_font_destroy(made);
    return font;
}

// Characters up to U+FFFF are answered from a bitmap built at the first such question; higher ones
// go to the font directly.
bool FontFace::covers(char32_t c) const {
    if (c > 0xFFFF) return glyph_for(c) != 0;
    std::call_once(coverage_once_, [this] {
        auto font = open();
        // Leaving here keeps the bitmap as it was before the call, and call_once does not run the
        // work again.
        if (!font || !sfnt::has_usable_cmap(*font)) return;
        hb_set_t* set = hb_set_create();
        hb_face_collect_unicodes(shaping_data_, set);
        hb_codepoint_t first = HB_SET_VALUE_INVALID;
        hb_codepoint_t last = HB_SET_VALUE_INVALID;
        // Works through whole ranges, and one that crosses U+FFFF is cut there, which keeps the
        // index inside the bitmap.
        while (hb_set_next_range(set, &first, &last) && first <= 0xFFFF) {
            for (hb_codepoint_t cp = first; cp <= std::min<hb_codepoint_t>(last, 0xFFFF); ++cp) {
                hb_codepoint_t glyph = 0;
                if (hb_font_get_nominal_glyph(shaper_font_, cp, &glyph) && glyph != 0) {
                    // One bit per character: U+0041 is 65, so it sits in word 1 at bit 1.
                    coverage_[cp / 64] |= std::uint64_t{1} << (cp % 64);
                }
            }
        }
        hb_set_destroy(set);
    });
    return (coverage_[c / 64] >> (c % 64)) & 1;
}

// Zero stands both for a character without a glyph and for one mapped to the missing-glyph box.
std::uint32_t FontFace::glyph_for(char32_t c) const {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(shaper_font_, c, &glyph)) return 0;
    return glyph;
}

double FontFace::advance(std::uint32_t glyph) const {
    // A glyph number outside the face gets half an em, 500 units at 1000 per em, so that layout
    // still has a usable width.
    if (glyph >= glyph_count_) return 0.5 * units_per_em;
    return hb_font_get_glyph_h_advance(shaper_font_, glyph);
}

std::vector<std::pair<char32_t, std::uint32_t>> FontFace::chars() const {
    std::vector<std::pair<char32_t, std::uint32_t>> out;
    auto font = open();
    if (!font || !sfnt::has_usable_cmap(*font)) return out;
    hb_set_t* set = hb_set_create();
    hb_face_collect_unicodes(shaping_data_, set);
    // HarfBuzz takes the invalid value as a request for the first member, so the list comes out in
    // ascending order.
    hb_codepoint_t cp = HB_SET_VALUE_INVALID;
    while (hb_set_next(set, &cp)) {
        if (cp > 0x10FFFF) break;
        // Surrogates are not characters, even if a font's table maps them.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(shaper_font_, cp, &glyph) && glyph != 0) out.emplace_back(cp, glyph);
    }
    hb_set_destroy(set);
    return out;
}

// Looks the glyph up in the class table that GDEF points to, where class 3 means mark. A table
// that is absent, too short or of another format makes the answer false.
bool FontFace::glyph_is_mark(std::uint32_t glyph) const {
    if (!gdef_ || gdef_->size() < 12) return false;
    const sfnt::Bytes gdef = *gdef_;
    const std::uint16_t offset = sfnt::be16(gdef.data() + 4);
    if (offset == 0 || offset >= gdef.size()) return false;
    const sfnt::Bytes cd = gdef.subspan(offset);
    const auto format = sfnt::u16(cd, 0);
    if (format == 1) {
        const auto start = sfnt::u16(cd, 2);
        const auto count = sfnt::u16(cd, 4);
        if (!start || !count || glyph < *start || glyph - *start >= *count) return false;
        // Classes are listed one after another from the start glyph. With a start of 10, glyph 12
        // is read at byte 6 + 2 × 2 = 10.
        return sfnt::u16(cd, 6 + 2 * std::size_t{glyph - *start}) == 3;
    }
    if (format == 2) {
        const auto count = sfnt::u16(cd, 2);
        // The whole range list is checked here because the search below reads its records without
        // further checks.
        if (!count || !sfnt::slice(cd, 4, std::size_t{*count} * 6)) return false;
        std::size_t lo = 0;
        std::size_t hi = *count;
        // Records of six bytes hold first glyph, last glyph and class. The halving relies on the
        // font listing them in ascending order.
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::uint8_t* r = cd.data() + 4 + mid * 6;
            if (glyph < sfnt::be16(r)) {
                hi = mid;
            } else if (glyph > sfnt::be16(r + 2)) {
                lo = mid + 1;
            } else {
                return sfnt::be16(r + 4) == 3;
            }
        }
    }
    return false;
}

bool FontFace::bitmap_only() const {
    // Bit 9 of the embedding field at byte 8 allows embedding of bitmaps alone.
    return os2_ && os2_->size() >= 78 && (sfnt::be16(os2_->data() + 8) & 0x0200) != 0;
}

bool FontFace::restricted_licence() const {
    // True when the restricted bit stands alone among bits 1 to 3. A value of 0x0006 also grants a
    // looser permission, so it does not count as restricted.
    return os2_ && os2_->size() >= 78 && (sfnt::be16(os2_->data() + 8) & 0x000E) == 0x0002;
}

std::optional<FileTime> FontFace::added() const {
    const std::filesystem::path* file = source.file();
    if (!file) return std::nullopt;
    struct statx sx {};
    if (statx(AT_FDCWD, file->c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
    // Not every file system records a creation time; the returned mask tells whether it was filled
    // in, and the modification time serves otherwise.
    const struct statx_timestamp& ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                   std::chrono::nanoseconds(ts.tv_nsec)));
}

const std::optional<std::string>& FontFace::postscript_name() const {
    std::call_once(postscript_once_, [this] {
        // The stored name belongs to the font's default instance, so a face with axis settings
        // reports none.
        if (!variations.empty()) return;
        if (auto font = open()) postscript_ = name(*font, {6});
    });
    return postscript_;
}

// Most calls can finish under the shared lock. The slot holds a shared pointer, so the face
// outlives the handle's raw pointer even when the vector moves its elements.
FaceRef FaceRef::of(const FacePtr& face) {
    {
        std::shared_lock lock(registry_lock());
        const auto& slots = registry_slots();
        if (face->id < slots.size() && slots[face->id]) return FaceRef(slots[face->id].get());
    }
    std::unique_lock lock(registry_lock());
    auto& slots = registry_slots();
    // Another thread may have grown the list or filled the slot between the two locks, so both are
    // tested again. Id 5 needs a size of 6.
    if (slots.size() < std::size_t{face->id} + 1) slots.resize(std::size_t{face->id} + 1);
    if (!slots[face->id]) slots[face->id] = face;
    return FaceRef(slots[face->id].get());
}

std::size_t registered_face_count() {
    std::shared_lock lock(registry_lock());
    std::size_t n = 0;
    // Ids of faces that no handle was asked for leave empty slots, so the vector's size would
    // count too many.
    for (const auto& slot : registry_slots()) n += slot ? 1 : 0;
    return n;
}

}  // namespace velmora_fonts::fontdb
