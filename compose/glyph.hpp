// The shaped glyph: one output glyph of a shaped paragraph, in logical order,
// as paragraph shaping makes it and line breaking, line setting and the
// composer features read and adjust it.
//
// A plain value record: it owns nothing (the face handle and the language tag
// refer to data that lives for the rest of the process) and is copied freely.
// Lengths are points; the line direction is x in horizontal text and the
// column direction for upright glyphs in vertical text.
//
// The line setting, drop-cap and bidirectional code know several fields by
// other names; the names here are the record's own:
//   cluster, cluster_len            -> start, len
//   x_offset, y_offset              -> dx, dy (both positive to the right and downwards)
//   run_leading                     -> leading
//   break_mark                      -> may_break (0 none; a set mark is written 2)
//   space_like                      -> ideographic_space
//   fixed                           -> fixed_width
//   source_char                     -> text_ch
//   override_dir                    -> char_direction
//   extra                           -> tcy
//   bidi_start, bidi_end            -> spare[0], spare[1] (byte offsets, exact as doubles)
//   typographic ascent              -> typo_ascent
//   Arabic joining flags            -> shaper_flags
// and four fields exist for them alone: align_shift, em_box, mirrored and label.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "doc/attrs/cjk.hpp"
#include "fonts/face.hpp"

namespace velmora_compose::shape {

using velmora_fonts::fontdb::FaceRef;

// A face's hyphen: its glyph for U+002D, or for U+2010 when it has none for
// U+002D (glyph 0, the missing glyph, when it has neither); and its advance in font units.
[[nodiscard]] std::uint32_t hyphen_glyph(const velmora_fonts::fontdb::FontFace& face);
[[nodiscard]] double hyphen_advance(const velmora_fonts::fontdb::FontFace& face);

// The shaper's flag on a glyph before whose cluster a tatweel may be inserted
// without shaping again (the value the text shaper gives the flag).
inline constexpr std::uint16_t kSafeToInsertTatweel = 0x0004;
// The flag on a glyph whose next glyph's cluster continues its character
// cluster (a base and its marks, an Indic conjunct) though the shaper made two.
inline constexpr std::uint16_t kClusterGoesOn = 0x0100;
// The flag on a glyph that shows text the composer gives in place of one of
// the story's marks (a cross-reference's text, a page or note number, a text
// variable): its `start` and `len` are the mark's, so the whole text stays one
// mark for the caret and the selection, while its `ch` is the shown text's own
// character, so that lines end inside it only where they could in body text.
inline constexpr std::uint16_t kShownForMark = 0x0200;
// With kShownForMark: the glyph's cluster in the shown text holds more than
// one character (a ligature, a base with its marks), which `ch` cannot tell.
inline constexpr std::uint16_t kShownCharsJoined = 0x0400;

struct Glyph {
    std::optional<std::array<double, 3>> tcy;  // tate-chu-yoko: along, across (points) and em size
    FaceRef face;  // empty on a glyph made without a face
    std::uint32_t start = 0;  // byte offset of the cluster in the story text
    std::uint32_t len = 0;    // cluster length on its first glyph; 0 on the others, added hyphens and labels
    double advance = 0.0;     // with tracking, kerning, aki, tsume and jidori
    double dx = 0.0;
    double dy = 0.0;       // positive downwards
    double x_scale = 0.0;  // points per font unit: size / units per em × hScale
    double y_scale = 0.0;  // points per font unit: size / units per em × vScale
    double baseline_shift = 0.0;  // positive raises; superscript and subscript offsets included
    double ascent = 0.0;
    double typo_ascent = 0.0;
    double descent = 0.0;  // positive below the baseline
    double leading = 0.0;
    double cap_height = 0.0;
    double x_height = 0.0;
    double size = 0.0;  // effective point size
    std::array<double, 2> tcy_offset{};
    double space_width = 0.0;  // the face's space at this size × hScale: the unit of word and letter spacing
    double hang = 0.0;         // preset right hang
    std::array<double, 2> spare{};
    std::optional<std::string_view> language;  // BCP 47 tag
    char32_t ch = 0;       // the character composition rules see
    char32_t text_ch = 0;  // the character the glyph stands for in output
    std::uint32_t glyph = 0;
    std::uint32_t style = 0;  // index in the run-style table
    bool no_break = false;
    bool fixed_width = false;        // jidori: no spacing, no scaling
    bool ideographic_space = false;  // U+3000 counts as a word space
    bool kashidas = false;
    std::uint16_t shaper_flags = 0;
    bool upright = false;
    std::uint8_t may_break = 2;  // 2: a line may end after this glyph under the breakers' rules; 0: never
    velmora_doc::arabic::CharacterDirection char_direction = velmora_doc::arabic::CharacterDirection::Default;
    velmora_doc::cjk::LeadingModel leading_model = velmora_doc::cjk::LeadingModel::Roman;
    velmora_doc::cjk::CharacterAlignment char_alignment = velmora_doc::cjk::CharacterAlignment::Baseline;
    // Set by line setting, the drop cap and the bidirectional pass; shaping leaves them as they are here.
    double align_shift = 0.0;  // vertical shift of CJK character alignment (points, positive downwards)
    double em_box = 0.0;       // top of the em box above the baseline at this size (points)
    bool mirrored = false;     // shows the mirrored form of its character
    bool label = false;        // belongs to a list label or a footnote label

    // Whether the glyph stands for story text of its own.
    [[nodiscard]] bool stands_for_text() const { return len > 0; }
};

// Shaped glyphs held compactly, as a paragraph waiting to be set again keeps
// them: each glyph's cluster offset, and an index into a table of the rest of
// what glyphs have of their own (character, glyph id, advance, cluster
// length, break mark), which the glyphs of a character in the paragraph mostly
// share; that holds an index into a table of the rest (face, style, scales,
// metrics, offsets, flags, the rare high bits of glyph id and cluster length),
// which the glyphs of a run share. The spare pair is held only where it is not
// what the glyphs before it lead one to expect, and for every 64th glyph what
// following the glyphs before it gives, so that a range unpacks from there.
// A paragraph of fewer than 2^14 kinds holds each glyph in 4 bytes: its kind
// and its cluster offset from that of the glyph at the last mark (one that
// does not fit, held apart). `unpack` gives back every glyph exactly as it was
// packed.
class PackedGlyphs {
public:
    PackedGlyphs() = default;
    explicit PackedGlyphs(std::span<const Glyph> glyphs);

    [[nodiscard]] std::size_t size() const { return narrow_mode_ ? narrow_.size() : own_.size(); }
    // The heap the glyphs hold, in bytes.
    [[nodiscard]] std::size_t heap_bytes() const {
        return own_.capacity() * sizeof(Own) + narrow_.capacity() * sizeof(Narrow) +
               starts_apart_.capacity() * sizeof(std::uint32_t) + kinds_.capacity() * sizeof(Kind) +
               shared_.capacity() * sizeof(Glyph) + odd_spare_.capacity() * sizeof(odd_spare_[0]) +
               marks_.capacity() * sizeof(Mark);
    }
    [[nodiscard]] std::vector<Glyph> unpack() const;
    // Glyphs [from, to) into `out[from, to)`, which must hold at least `to` glyphs.
    void unpack_range(std::size_t from, std::size_t to, std::span<Glyph> out) const;
    // A glyph's cluster offset and character, read without unpacking it.
    [[nodiscard]] std::uint32_t start_at(std::size_t i) const {
        if (!narrow_mode_) return own_[i].start;
        const Narrow n = narrow_[i];
        return (n.kind & kNarrowStartApart) == 0 ? marks_[i / kMarkEvery].start + n.start : start_apart(i);
    }
    [[nodiscard]] char32_t ch_at(std::size_t i) const { return kinds_[kind_at(i)].ch; }

private:
    // On a glyph's kind index: its spare pair is held in `odd_spare_`.
    static constexpr std::uint32_t kOddSpare = 0x80000000;
    // The same in the narrow form, and: its start is held in `starts_apart_`.
    static constexpr std::uint16_t kNarrowOddSpare = 0x8000;
    static constexpr std::uint16_t kNarrowStartApart = 0x4000;
    static constexpr std::uint16_t kNarrowKind = 0x3FFF;
    // The glyphs between two marks.
    static constexpr std::size_t kMarkEvery = 64;

    struct Own {
        std::uint32_t start = 0;
        std::uint32_t kind = 0;  // index in `kinds_`; the top bit: kOddSpare
    };
    static_assert(sizeof(Own) == 8);
    struct Narrow {
        std::uint16_t start = 0;  // less the start of the glyph at the last mark
        std::uint16_t kind = 0;   // index in `kinds_` (kNarrowKind), with kNarrowOddSpare and kNarrowStartApart
    };
    static_assert(sizeof(Narrow) == 4);

    [[nodiscard]] std::uint32_t kind_at(std::size_t i) const {
        return narrow_mode_ ? narrow_[i].kind & kNarrowKind : own_[i].kind & ~kOddSpare;
    }
    [[nodiscard]] bool odd_spare_at(std::size_t i) const {
        return narrow_mode_ ? (narrow_[i].kind & kNarrowOddSpare) != 0 : (own_[i].kind & kOddSpare) != 0;
    }
    // The start of glyph i of the narrow form, held apart.
    [[nodiscard]] std::uint32_t start_apart(std::size_t i) const;
    struct Kind {
        double advance = 0.0;  // told apart to the bit
        char32_t ch = 0;
        std::uint32_t shared = 0;  // index in `shared_`
        std::uint16_t glyph = 0;   // the low 16 bits; the rest are the shared entry's
        std::uint8_t len = 0;      // the low 8 bits; the same
        std::uint8_t may_break = 0;
        friend bool operator==(const Kind& a, const Kind& b) {
            return std::bit_cast<std::uint64_t>(a.advance) == std::bit_cast<std::uint64_t>(b.advance) &&
                   a.ch == b.ch && a.shared == b.shared && a.glyph == b.glyph && a.len == b.len &&
                   a.may_break == b.may_break;
        }
    };

    std::vector<Own> own_;        // the wide form
    std::vector<Narrow> narrow_;  // the narrow form
    std::vector<std::uint32_t> starts_apart_;  // of the narrow form, in the order of their glyphs
    bool narrow_mode_ = false;
    std::vector<Kind> kinds_;
    // The shared fields, in glyphs whose own fields are left unset, whose
    // glyph id and cluster length hold the high bits and whose output
    // character is held as its difference (xor) from the character.
    std::vector<Glyph> shared_;
    std::vector<std::array<double, 2>> odd_spare_;  // in the order of their glyphs
    // Before glyph `kMarkEvery * i`: the pairs held apart so far, and the
    // guess of the next pair as the glyphs before leave it; in the narrow
    // form, that glyph's start and the starts held apart before it.
    struct Mark {
        std::size_t odd = 0;
        std::int64_t distance = 0;
        std::int64_t length = 0;
        std::uint32_t start = 0;
        std::uint32_t apart = 0;
    };
    std::vector<Mark> marks_;
};

// Whether a glyph shows text in place of one of the story's marks (a
// cross-reference's text, a page number, a text variable): such glyphs share
// the mark's place, and may be cut between as words are.
[[nodiscard]] inline bool shown_for_mark(const Glyph& g) { return (g.shaper_flags & kShownForMark) != 0; }

// Whether `next`, the glyph after `g`, belongs to the same character cluster:
// the shaper's cluster (text shown in place of a mark and labels aside) or the
// text's own. No room for spacing ever opens between the two.
[[nodiscard]] inline bool same_cluster(const Glyph& g, const Glyph& next) {
    if (g.label || next.label) return false;
    return (next.start == g.start && !shown_for_mark(g)) || (g.shaper_flags & kClusterGoesOn) != 0;
}

}  // namespace velmora_compose::shape
