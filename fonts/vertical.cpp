/*
 * Works out where glyphs sit in vertical text and hands that to HarfBuzz. em_box picks the
 * ideographic box from the best evidence a font has, and FontFace caches it. VMetrics reads VORG,
 * vhea and vmtx and falls back to that box or to one em. VerticalFuncs wraps VMetrics in a
 * HarfBuzz sub-font whose callbacks call back into the object, so the object must outlive the
 * shaping that uses it. line_metrics stands apart and reads horizontal line metrics straight from
 * font bytes.
 */
#include "fonts/vertical.hpp"

#include <cmath>
#include <limits>

#include <hb-ot.h>
#include <hb.h>

#include "base/numeric.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_fonts::vertical {

namespace {

// Finds the em box in the horizontal axis of a BASE table: it looks up the slots of "ideo"
// (bottom) and "idtp" (top) in the tag list, then reads those slots from the scripts in order of
// preference. Offsets come from the font, so each is checked against the data before use, and 0
// means absent. Gives nothing when no script has a usable value.
std::optional<fontdb::EmBox> base_em_box(sfnt::Bytes base, double u) {
    const auto axis_offset = sfnt::u16(base, 4);
    if (base.size() < 8 || !axis_offset || *axis_offset == 0 || !sfnt::slice(base, *axis_offset, 4)) return std::nullopt;
    const sfnt::Bytes axis = base.subspan(*axis_offset);
    const auto tags_offset = sfnt::u16(axis, 0);
    if (!tags_offset || *tags_offset == 0 || !sfnt::slice(axis, *tags_offset, 2)) return std::nullopt;
    const sfnt::Bytes tags = axis.subspan(*tags_offset);
    const std::uint16_t tag_count = sfnt::be16(tags.data());
    std::optional<std::size_t> ideo;
    std::optional<std::size_t> idtp;
    for (std::size_t i = 0; i < tag_count; ++i) {
        const auto t = sfnt::u32(tags, 2 + 4 * i);
        // A list shorter than its count ends here, and the tags found so far still serve.
        if (!t) break;
        if (*t == sfnt::tag("ideo") && !ideo) ideo = i;
        if (*t == sfnt::tag("idtp") && !idtp) idtp = i;
    }
    if (!ideo && !idtp) return std::nullopt;
    const auto scripts_offset = sfnt::u16(axis, 2);
    if (!scripts_offset || *scripts_offset == 0) return std::nullopt;
    // subspan past the end is undefined, so the offset is clamped; the empty list that results
    // fails the count read below.
    const sfnt::Bytes list = axis.subspan(std::min<std::size_t>(*scripts_offset, axis.size()));
    const auto count = sfnt::u16(list, 0);
    if (!count) return std::nullopt;
    struct ScriptRecord {
        sfnt::Tag tag;
        std::uint16_t offset;
        int rank;
    };
    std::vector<ScriptRecord> records;
    for (std::size_t i = 0; i < *count; ++i) {
        const auto r = sfnt::slice(list, 2 + 6 * i, 6);
        if (!r) break;
        const sfnt::Tag t = sfnt::be32(r->data());
        const int rank = t == sfnt::tag("hani") ? 0 : t == sfnt::tag("kana") ? 1 : t == sfnt::tag("DFLT") ? 2 : 3;
        records.push_back({t, sfnt::be16(r->data() + 4), rank});
    }
    // Stable, so scripts of equal rank keep their order in the table.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
    for (const ScriptRecord& rec : records) {
        if (rec.offset == 0 || !sfnt::slice(list, rec.offset, 6)) continue;
        const sfnt::Bytes script = list.subspan(rec.offset);
        const std::uint16_t values_offset = sfnt::be16(script.data());
        if (values_offset == 0 || !sfnt::slice(script, values_offset, 4)) continue;
        const sfnt::Bytes values = script.subspan(values_offset);
        const std::uint16_t coord_count = sfnt::be16(values.data() + 2);
        const auto coordinate = [&](std::optional<std::size_t> index) -> std::optional<double> {
            if (!index || *index >= coord_count) return std::nullopt;
            const auto offset = sfnt::u16(values, 4 + 2 * *index);
            if (!offset || *offset == 0) return std::nullopt;
            // The coordinate follows a 2-byte format number, in the same place for every BaseCoord
            // format.
            const auto value = sfnt::i16(values, std::size_t{*offset} + 2);
            if (!value) return std::nullopt;
            return static_cast<double>(*value);
        };
        const auto bottom = coordinate(ideo);
        const auto top = coordinate(idtp);
        if (top && bottom) {
            // Both edges are taken as given, even if they are not one em apart. A box without
            // height is passed over for the next script.
            if (*top > *bottom) return fontdb::EmBox{*top, *bottom, true};
            continue;
        }
        // With one edge known, the other is placed one em away: a bottom of -120 in a 1000-unit em
        // gives a top of 880.
        if (top) return fontdb::EmBox{*top, *top - u, true};
        if (bottom) return fontdb::EmBox{*bottom + u, *bottom, true};
    }
    return std::nullopt;
}

std::int32_t vertical_round(double v) { return base::saturating_round<std::int32_t>(v); }

hb_font_funcs_t* vertical_font_funcs() {
    // One table of callbacks serves every VerticalFuncs, because the object itself arrives through
    // `data`. It is made once, then frozen, and is kept for the life of the process.
    static hb_font_funcs_t* funcs = [] {
        hb_font_funcs_t* f = hb_font_funcs_create();
        hb_font_funcs_set_glyph_v_advance_func(
            f, [](hb_font_t*, void* data, hb_codepoint_t glyph, void*) -> hb_position_t {
                return static_cast<const VerticalFuncs*>(data)->advance_height(glyph);
            },
            nullptr, nullptr);
        hb_font_funcs_set_glyph_v_origin_func(
            f, [](hb_font_t*, void* data, hb_codepoint_t glyph, hb_position_t* x, hb_position_t* y, void*) -> hb_bool_t {
                const auto [ox, oy] = static_cast<const VerticalFuncs*>(data)->origin(glyph);
                *x = ox;
                *y = oy;
                return true;
            },
            nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

// Tries, in order, the BASE table, an OS/2 ascender and descender exactly one em apart, and a box
// centred on the cap height. Failing these, it answers 0.88 and -0.12 em with the last value
// false. It must not call FontFace::em_box, which would enter the same call_once again.
fontdb::EmBox em_box(const fontdb::FontFace& face) {
    const double u = face.units_per_em;
    const fontdb::EmBox fallback{0.88 * u, -0.12 * u, false};
    const auto font = face.open();
    if (!font) return fallback;
    if (const auto base = font->table(sfnt::tag("BASE"))) {
        if (auto box = base_em_box(*base, u)) return *box;
    }
    const auto os2 = font->table(sfnt::tag("OS/2"));
    if (face.menu_group().group != group::FontGroup::Western && os2 && os2->size() >= 78) {
        const double a = static_cast<std::int16_t>(sfnt::be16(os2->data() + 68));
        const double d = static_cast<std::int16_t>(sfnt::be16(os2->data() + 70));
        // 880 and -120 span 1000 and are accepted in a 1000-unit em; 900 and -200 span 1100 and
        // are not. The comparison can be exact since both values are whole 16-bit numbers.
        if (a > 0 && a <= u && a - d == u) return {a, a - u, true};
    }
    std::optional<double> cap;
    hb_position_t reader_cap = 0;
    // A cap height that is zero, negative or above four ems is ignored, and the 'H' is measured
    // instead.
    if (hb_ot_metrics_get_position(face.shaper_instance(), HB_OT_METRICS_TAG_CAP_HEIGHT, &reader_cap) &&
        reader_cap > 0 && reader_cap <= 4 * u) {
        cap = reader_cap;
    } else {
        static constexpr std::array<char32_t, 1> kH{U'H'};
        cap = fontdb::measured_top(*font, face.location, kH, u);
    }
    if (cap) {
        // Leaves equal space above and below the capitals: 700 in a 1000-unit em gives 850 and
        // -150, with 150 units on either side.
        const double top = (*cap + u) / 2;
        return {top, top - u, true};
    }
    return fallback;
}

// Keeps a pointer to the face, which must outlive this object. If the face does not open, the
// tables stay unset and the defaults apply.
VMetrics::VMetrics(const fontdb::FontFace& face)
    : face_(&face), units_per_em_(face.units_per_em), em_top_(face.em_box().top) {
    const auto font = face.open();
    if (!font) return;
    const auto vhea = font->table(sfnt::tag("vhea"));
    const auto vmtx = font->table(sfnt::tag("vmtx"));
    // The count of long entries is at offset 34 of vhea, and vmtx cannot be interpreted without
    // it, so the two are taken together or not at all.
    if (vhea && vhea->size() >= 36 && vmtx) {
        vmtx_ = vmtx;
        long_count_ = sfnt::be16(vhea->data() + 34);
    }
    // The 8 bytes cover the header, which origin reads without further checks.
    if (const auto vorg = font->table(sfnt::tag("VORG")); vorg && vorg->size() >= 8) vorg_ = vorg;
}

double VMetrics::origin(std::uint32_t glyph) const {
    if (vorg_) {
        const sfnt::Bytes v = *vorg_;
        const double fallback = static_cast<std::int16_t>(sfnt::be16(v.data() + 4));
        const std::uint16_t count = sfnt::be16(v.data() + 6);
        // If the records are cut short, the table's default origin is used for every glyph.
        if (count == 0 || !sfnt::slice(v, 8, std::size_t{count} * 4)) return fallback;
        std::size_t lo = 0;
        std::size_t hi = count;
        // VORG records are sorted by glyph id, 4 bytes each: the id, then the origin. The search
        // narrows [lo, hi), and a glyph without a record gets the default.
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::uint16_t g = sfnt::be16(v.data() + 8 + 4 * mid);
            if (g == glyph) return static_cast<std::int16_t>(sfnt::be16(v.data() + 10 + 4 * mid));
            if (g < glyph) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return fallback;
    }
    if (vmtx_) {
        // Long entries are an advance and a bearing, 4 bytes; later glyphs have a 2-byte bearing
        // alone. With 3 long entries, glyph 1 reads at 4 + 2 = 6 and glyph 5 at 12 + 2 * 2 = 16.
        const std::size_t at = glyph < long_count_ ? 4 * std::size_t{glyph} + 2
                                                   : 4 * std::size_t{long_count_} + 2 * (std::size_t{glyph} - long_count_);
        const auto tsb = sfnt::i16(*vmtx_, at);
        if (!tsb) return em_top_;
        hb_glyph_extents_t extents{};
        // A glyph without an outline, such as a space, has no top to add the bearing to, so it
        // takes the em-box top.
        if (glyph < face_->glyph_count() && hb_font_get_glyph_extents(face_->shaper_instance(), glyph, &extents) &&
            (extents.width != 0 || extents.height != 0)) {
            return extents.y_bearing + *tsb;
        }
        return em_top_;
    }
    return em_top_;
}

double VMetrics::advance(std::uint32_t glyph) const {
    // Checks the whole long array once, so the read below stays in range. A zero count must be
    // excluded, as long_count_ - 1 would no longer limit the index.
    if (vmtx_ && long_count_ != 0 && sfnt::slice(*vmtx_, 0, 4 * std::size_t{long_count_})) {
        const std::size_t entry = std::min<std::size_t>(glyph, long_count_ - 1);
        return sfnt::be16(vmtx_->data() + 4 * entry);
    }
    return units_per_em_;
}

// The sub-font inherits whatever these callbacks do not replace. HarfBuzz keeps `this` as a bare
// pointer, which is why the class cannot be copied and the font must not be used after the object
// is gone.
VerticalFuncs::VerticalFuncs(const fontdb::FontFace& face) : metrics_(face) {
    font_ = hb_font_create_sub_font(face.shaper_instance());
    hb_font_set_funcs(font_, vertical_font_funcs(), this, nullptr);
}

VerticalFuncs::~VerticalFuncs() { hb_font_destroy(font_); }

std::pair<std::int32_t, std::int32_t> VerticalFuncs::origin(std::uint32_t glyph) const {
    // Half the horizontal advance centres the glyph on the vertical line: an advance of 600 gives
    // x = 300.
    return {vertical_round(metrics_.face().advance(glyph) / 2), vertical_round(metrics_.origin(glyph))};
}

std::int32_t VerticalFuncs::advance_height(std::uint32_t glyph) const { return vertical_round(-metrics_.advance(glyph)); }

}  // namespace velmora_fonts::vertical

namespace velmora_fonts {

// A new HarfBuzz font has no variations set and is scaled to the face's units per em, so the
// extents are those of the default instance in font units.
std::optional<LineMetrics> line_metrics(std::span<const std::uint8_t> bytes, std::uint32_t index) {
    const auto font = sfnt::Font::open(bytes, index);
    if (!font) return std::nullopt;
    const auto head = font->table(sfnt::tag("head"));
    const std::uint16_t upem = head && head->size() >= 20 ? sfnt::be16(head->data() + 18) : 0;
    hb_font_t* hb = hb_font_create(font->reader());
    hb_font_extents_t extents{};
    hb_font_get_h_extents(hb, &extents);
    hb_font_destroy(hb);
    // A missing or zero units-per-em value becomes 1, so that dividing by it stays defined.
    return LineMetrics{upem == 0 ? 1.0f : static_cast<float>(upem), static_cast<float>(extents.ascender),
                       static_cast<float>(extents.descender), static_cast<float>(extents.line_gap)};
}

}  // namespace velmora_fonts

namespace velmora_fonts::fontdb {

// Computed on the first request; threads that ask meanwhile wait for the result. The reference is
// valid as long as the face.
const EmBox& FontFace::em_box() const {
    std::call_once(em_box_once_, [this] { em_box_ = vertical::em_box(*this); });
    return em_box_;
}

}  // namespace velmora_fonts::fontdb
