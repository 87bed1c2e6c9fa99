#include "compose/glyph.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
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
           a.shaper_flags == b.shaper_flags && a.no_break == b.no_break && a.fixed_width == b.fixed_width &&
           a.ideographic_space == b.ideographic_space && a.kashidas == b.kashidas && a.upright == b.upright &&
           a.mirrored == b.mirrored && a.label == b.label;
}

// Whether glyph `g` has the shared fields `shared` holds (as packing keeps them: the high bits of
// its glyph id and cluster length, its output character as its difference from the character).
// The doubles from `dx` to `hang` lie one after another: compared bit for bit at once.
constexpr std::size_t kMetricsBytes = offsetof(Glyph, hang) + sizeof(double) - offsetof(Glyph, dx);
static_assert(kMetricsBytes == 16 * sizeof(double) && offsetof(Glyph, tcy_offset) == offsetof(Glyph, size) + 8 &&
              offsetof(Glyph, hang) == offsetof(Glyph, space_width) + 8);

bool shares(const Glyph& shared, const Glyph& g) {
    return shared.glyph == g.glyph >> 16 && shared.len == g.len >> 8 && shared.text_ch == (g.text_ch ^ g.ch) &&
           shared.face == g.face && shared.style == g.style &&
           std::memcmp(&shared.dx, &g.dx, kMetricsBytes) == 0 && same_value(shared.align_shift, g.align_shift) && same_value(shared.em_box, g.em_box) &&
           shared.leading_model == g.leading_model && shared.char_alignment == g.char_alignment &&
           shared.char_direction == g.char_direction && shared.shaper_flags == g.shaper_flags &&
           shared.no_break == g.no_break && shared.fixed_width == g.fixed_width &&
           shared.ideographic_space == g.ideographic_space && shared.kashidas == g.kashidas &&
           shared.upright == g.upright && shared.mirrored == g.mirrored && shared.label == g.label &&
           shared.tcy.has_value() == g.tcy.has_value() && (!shared.tcy || same_values(*shared.tcy, *g.tcy)) &&
           shared.language.has_value() == g.language.has_value() &&
           (!shared.language ||
            (shared.language->data() == g.language->data() && shared.language->size() == g.language->size()));
}

// Copies a glyph a word at a time: the compiler makes a whole-record copy of
// this size a string move, which is slow to start, and unpacking makes one per glyph.
void copy_glyph(Glyph& to, const Glyph& from) {
    static_assert(std::is_trivially_copyable_v<Glyph> && sizeof(Glyph) % sizeof(std::uint64_t) == 0);
    auto* out = reinterpret_cast<unsigned char*>(&to);
    const auto* in = reinterpret_cast<const unsigned char*>(&from);
#pragma GCC unroll 64
    for (std::size_t i = 0; i < sizeof(Glyph); i += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        std::memcpy(out + i, &word, sizeof word);
    }
}

// A table past this many entries is no longer searched: further glyphs get entries of their own.
constexpr std::size_t kSearchedShared = 256;

// The spare pair a glyph is expected to have from the glyphs before it: the
// bidirectional text range, which mostly runs on from the cluster before's at
// the same distance from the story's cluster offsets, `len` bytes long (a glyph
// of no length of its own shares the range of the one before). Packing and
// unpacking follow the glyphs in the same order, so both expect the same.
class SpareGuess {
public:
    SpareGuess() = default;
    SpareGuess(std::int64_t distance, std::int64_t length) : distance_(distance), length_(length) {}
    [[nodiscard]] std::int64_t distance() const { return distance_; }
    [[nodiscard]] std::int64_t length() const { return length_; }

    [[nodiscard]] bool matches(const Glyph& g) const {
        const std::int64_t first = std::int64_t{g.start} + distance_;
        const std::int64_t last = first + (g.len != 0 ? std::int64_t{g.len} : length_);
        return first >= 0 && same_value(static_cast<double>(first), g.spare[0]) &&
               same_value(static_cast<double>(last), g.spare[1]);
    }
    [[nodiscard]] std::array<double, 2> pair(const Glyph& g) const {
        const std::int64_t first = std::int64_t{g.start} + distance_;
        return {static_cast<double>(first), static_cast<double>(first + (g.len != 0 ? std::int64_t{g.len} : length_))};
    }
    // Follows a glyph whose pair is the one expected (`matches`, or `pair` given it),
    // as `next` would: the distance stays, and the length is the glyph's own when it has one.
    void next_expected(const Glyph& g) {
        // (A pair past 2^53 is no whole number, and leaves the guess as it is.)
        if (g.len != 0 && g.spare[0] < kExact && g.spare[1] < kExact) length_ = g.len;
    }
    // Gives a glyph being unpacked its pair, the next of those held apart
    // (`held`, `odd` moved on) or the expected one, and follows it.
    void unpack_pair(Glyph& g, bool held, const std::vector<std::array<double, 2>>& odd_spare, std::size_t& odd) {
        if (held) {
            g.spare = odd_spare[odd++];
            next(g);
        } else {
            g.spare = pair(g);
            next_expected(g);
        }
    }
    // Follows a glyph once its pair is known.
    void next(const Glyph& g) {
        const auto whole = [&](double v) { return v > -kExact && v < kExact && same_value(std::trunc(v), v); };
        if (!whole(g.spare[0]) || !whole(g.spare[1])) return;
        distance_ = static_cast<std::int64_t>(g.spare[0]) - std::int64_t{g.start};
        length_ = static_cast<std::int64_t>(g.spare[1]) - static_cast<std::int64_t>(g.spare[0]);
    }

private:
    static constexpr double kExact = 9007199254740992.0;  // 2^53: whole doubles below it are exact integers

    std::int64_t distance_ = 0;
    std::int64_t length_ = 0;
};

// The indices of values added to a list, found again by value: open
// addressing over a table at most half full, each slot an index plus one.
template <class Value>
class IndexOf {
public:
    // The index of `v` in `values`, appended when it is not there yet.
    std::uint32_t find_or_add(std::vector<Value>& values, const Value& v, std::uint64_t hash) {
        if ((values.size() + 1) * 2 > slots_.size()) grow(values);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == 0) {
                values.push_back(v);
                slots_[i] = static_cast<std::uint32_t>(values.size());
                hashes_.push_back(hash);
                return slots_[i] - 1;
            }
            if (values[slots_[i] - 1] == v) return slots_[i] - 1;
        }
    }

private:
    void grow(const std::vector<Value>& values) {
        slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
        mask_ = slots_.size() - 1;
        for (std::uint32_t k = 0; k < values.size(); ++k) {
            std::size_t i = hashes_[k] & mask_;
            while (slots_[i] != 0) i = (i + 1) & mask_;
            slots_[i] = k + 1;
        }
    }

    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> hashes_;  // of each value, in the list's order
    std::size_t mask_ = 0;
};

}  // namespace

PackedGlyphs::PackedGlyphs(std::span<const Glyph> glyphs) {
    // Packed narrow while the kinds fit its numbers, else wide from then on.
    narrow_mode_ = true;
    narrow_.reserve(glyphs.size());
    IndexOf<Kind> kinds;
    std::uint32_t last = 0;
    std::uint32_t before_last = 0;
    SpareGuess guess;
    marks_.reserve(glyphs.size() / kMarkEvery + 1);
    // Packs glyph `g` with the shared entry `shared`.
    const auto pack_one = [&](const Glyph& g, std::uint32_t shared) {
        const bool guessed = guess.matches(g);
        if (guessed) {
            guess.next_expected(g);
        } else {
            odd_spare_.push_back(g.spare);
            guess.next(g);
        }
        const Kind kind{g.advance, g.ch, shared, static_cast<std::uint16_t>(g.glyph & 0xFFFF),
                        static_cast<std::uint8_t>(g.len & 0xFF), g.may_break};
        const std::uint64_t mixed =
            ((std::uint64_t{kind.shared} << 32 | kind.ch) ^
             ((std::uint64_t{kind.glyph} << 16 | std::uint64_t{kind.len} << 8 | kind.may_break) * 0xC2B2AE3D27D4EB4Full) ^
             std::bit_cast<std::uint64_t>(kind.advance) * 0xFF51AFD7ED558CCDull) *
            0x9E3779B97F4A7C15ull;
        const std::uint32_t at = kinds.find_or_add(kinds_, kind, mixed ^ (mixed >> 29));
        if (narrow_mode_ && at > kNarrowKind) {
            own_.reserve(glyphs.size());
            for (std::size_t i = 0; i < narrow_.size(); ++i)
                own_.push_back({start_at(i), kind_at(i) | (odd_spare_at(i) ? kOddSpare : 0)});
            std::vector<Narrow>().swap(narrow_);  // (`narrow_ = {}` would keep its room)
            std::vector<std::uint32_t>().swap(starts_apart_);
            narrow_mode_ = false;
        }
        if (!narrow_mode_) {
            own_.push_back({g.start, at | (guessed ? 0 : kOddSpare)});
            return;
        }
        const Mark& mark = marks_.back();
        auto narrow = static_cast<std::uint16_t>(at | (guessed ? 0 : kNarrowOddSpare));
        std::uint16_t start = 0;
        if (g.start >= mark.start && g.start - mark.start <= 0xFFFF) {
            start = static_cast<std::uint16_t>(g.start - mark.start);
        } else {
            narrow |= kNarrowStartApart;
            starts_apart_.push_back(g.start);
        }
        narrow_.push_back({start, narrow});
    };
    for (const Glyph& g : glyphs) {
        if (size() % kMarkEvery == 0)
            marks_.push_back({odd_spare_.size(), guess.distance(), guess.length(), g.start,
                              static_cast<std::uint32_t>(starts_apart_.size())});
        // Mostly the glyph shares the entry of the one before: then no key is made.
        if (last < shared_.size() && shares(shared_[last], g)) {
            pack_one(g, last);
            continue;
        }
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
        key.len = g.len >> 8;
        key.text_ch = g.text_ch ^ g.ch;  // mostly the character itself: 0
        key.char_direction = g.char_direction;
        key.style = g.style;
        key.shaper_flags = g.shaper_flags;
        key.no_break = g.no_break;
        key.fixed_width = g.fixed_width;
        key.ideographic_space = g.ideographic_space;
        key.kashidas = g.kashidas;
        key.upright = g.upright;
        key.mirrored = g.mirrored;
        key.label = g.label;
        // The run's entry, the one before it (glyphs that alternate between two), or another.
        std::uint32_t index = last;
        if (index >= shared_.size() || !same_shared(shared_[index], key)) {
            if (before_last < shared_.size() && same_shared(shared_[before_last], key)) {
                index = before_last;
            } else {
                index = static_cast<std::uint32_t>(shared_.size());
                if (shared_.size() <= kSearchedShared)
                    for (std::uint32_t i = 0; i < shared_.size(); ++i)
                        if (same_shared(shared_[i], key)) {
                            index = i;
                            break;
                        }
                if (index == shared_.size()) shared_.push_back(key);
            }
            before_last = last;
        }
        last = index;
        pack_one(g, index);
    }
    kinds_.shrink_to_fit();
    shared_.shrink_to_fit();
    odd_spare_.shrink_to_fit();
    marks_.shrink_to_fit();
    starts_apart_.shrink_to_fit();
}

std::uint32_t PackedGlyphs::start_apart(std::size_t i) const {
    std::size_t k = marks_[i / kMarkEvery].apart;
    for (std::size_t j = i / kMarkEvery * kMarkEvery; j < i; ++j)
        if ((narrow_[j].kind & kNarrowStartApart) != 0) ++k;
    return starts_apart_[k];
}

std::vector<Glyph> PackedGlyphs::unpack() const {
    std::vector<Glyph> out(size());
    unpack_range(0, size(), out);
    return out;
}

void PackedGlyphs::unpack_range(std::size_t from, std::size_t to, std::span<Glyph> out) const {
    // The spare pairs follow from the glyphs before: those before the range,
    // from the last mark on, are followed through their starts, lengths and pairs alone.
    if (from >= to) return;
    const Mark& mark = marks_[from / kMarkEvery];
    std::size_t odd = mark.odd;
    std::size_t apart = mark.apart;  // the next start held apart, in the narrow form
    SpareGuess guess(mark.distance, mark.length);
    Glyph before;
    for (std::size_t i = from / kMarkEvery * kMarkEvery; i < from; ++i) {
        const Kind& k = kinds_[kind_at(i)];
        before.start = start_at(i);
        before.len = shared_[k.shared].len << 8 | k.len;
        guess.unpack_pair(before, odd_spare_at(i), odd_spare_, odd);
        if (narrow_mode_ && (narrow_[i].kind & kNarrowStartApart) != 0) ++apart;
    }
    // The starts read in order: those held apart are the next in turn.
    std::uint32_t base = mark.start;
    const auto start_of = [&](std::size_t i) -> std::uint32_t {
        if (!narrow_mode_) return own_[i].start;
        if (i % kMarkEvery == 0) base = marks_[i / kMarkEvery].start;
        const Narrow n = narrow_[i];
        return (n.kind & kNarrowStartApart) != 0 ? starts_apart_[apart++] : base + n.start;
    };
    for (std::size_t i = from; i < to; ++i) {
        const Kind& k = kinds_[kind_at(i)];
        Glyph& g = out[i];
        copy_glyph(g, shared_[k.shared]);
        g.advance = k.advance;
        g.start = start_of(i);
        g.len = g.len << 8 | k.len;
        g.ch = k.ch;
        g.text_ch ^= k.ch;
        g.glyph = g.glyph << 16 | k.glyph;
        g.may_break = k.may_break;
        guess.unpack_pair(g, odd_spare_at(i), odd_spare_, odd);
    }
}

std::uint32_t hyphen_glyph(const velmora_fonts::fontdb::FontFace& face) {
    const std::uint32_t glyph = face.glyph_for(U'-');
    return glyph != 0 ? glyph : face.glyph_for(U'\u2010');
}

double hyphen_advance(const velmora_fonts::fontdb::FontFace& face) { return face.advance(hyphen_glyph(face)); }

}  // namespace velmora_compose::shape
