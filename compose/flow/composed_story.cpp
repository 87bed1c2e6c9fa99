/*
 * Keeps a composed story's glyphs and lines in compact storage that copies can share, and compares
 * and checks composed results. A GlyphBlock takes one of three forms: growing vectors while glyphs
 * are appended, one packed allocation once sealed or trimmed, or a plain vector once glyphs are
 * edited in place or the 16-bit table numbers run out. The first two are read through the same
 * table views, which must be pointed anew whenever a vector grows or the storage is replaced.
 * GlyphList and LineList are ranges over such shared storage with a shift for text offsets, and
 * they make storage of their own before a write that others would see.
 */
#include "compose/flow/composed_story.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <mutex>

#include <fmt/format.h>

namespace velmora_compose {

namespace {

// Equal to the bit, so that a glyph reads back exactly as it was stored.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Past this many entries a block's table of drawings is no longer searched: further glyphs get
// entries of their own.
constexpr std::size_t kSearchedEntries = 256;

// A block reserved for this many glyphs or more gets room for this many drawings and kinds.
constexpr std::size_t kTablesReservedFrom = 128;
constexpr std::size_t kReservedDrawings = 4;
// Must stay a power of two: twice this is the number of slots reserve() gives the kind index,
// which wraps by masking with slots - 1.
constexpr std::size_t kReservedKinds = 64;

// The same pointer settles it without reading the stories; two absent ones are equal, and one
// absent never equals one present.
bool same_story(const SharedComposed& a, const SharedComposed& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

}  // namespace

GlyphBlock& GlyphBlock::operator=(const GlyphBlock& other) {
    // Without this, a self-assignment would drop the very tables it is about to copy.
    if (this == &other) return *this;
    drop_tables();
    plain_ = other.plain_;
    first_ = other.first_;
    plain_mode_ = other.plain_mode_;
    notdef_ = other.notdef_;
    end_x_ = other.end_x_;
    end_cluster_ = other.end_cluster_;
    if (plain_mode_) return *this;
    // A sealed block's tables are laid in a piece of the copy's own; a block
    // being made is copied as vectors, to go on with.
    if (!other.making_) {
        pack(other.drawings_, other.kinds_, other.groups_, other.xs_, other.clusters_, other.glyphs_);
        return *this;
    }
    making_ = std::make_unique<Making>(*other.making_);
    // The views must read this block's own vectors, not those of the block copied from, which may
    // grow or go away.
    read_making();
    return *this;
}

// Turns a packed block back into vectors so that it can grow. The copies are taken while the views
// still read the packed piece, which is let go only afterwards. The kind index is left empty, for
// kind_index to rebuild before it searches. The reference holds until plain(), seal(), trim() or
// an assignment drops the vectors.
GlyphBlock::Making& GlyphBlock::making() {
    if (!making_) {
        auto m = std::make_unique<Making>();
        m->glyphs.assign(glyphs_.begin(), glyphs_.end());
        m->groups.assign(groups_.begin(), groups_.end());
        m->xs.assign(xs_.begin(), xs_.end());
        m->clusters.assign(clusters_.begin(), clusters_.end());
        m->kinds.assign(kinds_.begin(), kinds_.end());
        m->drawings.assign(drawings_.begin(), drawings_.end());
        making_ = std::move(m);
        packed_.reset();
        packed_bytes_ = 0;
        read_making();
    }
    return *making_;
}

void GlyphBlock::read_making() {
    Making& m = *making_;
    glyphs_.point_at(m.glyphs);
    groups_.point_at(m.groups);
    xs_.point_at(m.xs);
    clusters_.point_at(m.clusters);
    kinds_.point_at(m.kinds);
    drawings_.point_at(m.drawings);
}

void GlyphBlock::reserve(std::size_t count) {
    if (plain_mode_) return;
    Making& m = making();
    m.glyphs.reserve(count);
    // Rounded up, as a last group that is only partly filled still needs its entry.
    m.groups.reserve((count + kGroup - 1) / kGroup);
    // A paragraph's glyphs have a few drawings and some dozens of kinds
    // (each justified line's spaces one more): room is made for them at once,
    // rather than grown step by step.
    if (count >= kTablesReservedFrom && m.kinds.empty()) {
        // Done only while there are no kinds, since clearing the slots would otherwise lose the
        // numbers of kinds already entered.
        m.drawings.reserve(kReservedDrawings);
        m.kinds.reserve(kReservedKinds);
        m.kind_slots.assign(2 * kReservedKinds, 0);
    }
    read_making();
}

void GlyphBlock::push_back(const PlacedGlyph& g) {
    // Set here and not cleared by trim(), so it says that the block may hold a missing glyph, not
    // that it still does.
    if (g.glyph == 0) notdef_ = true;
    if (plain_mode_) {
        plain_.push_back(g);
        return;
    }
    Making& m = making();
    // A drawing is what glyphs share once position, advance and cluster are taken out. Those are
    // zeroed here, and append_range_to fills them in again from the kinds and groups.
    PlacedGlyph drawing = g;
    drawing.x = drawing.advance = 0;
    drawing.cluster = 0;
    // The glyph number is split so that a kind needs only 16 bits of it: 0x12345 leaves 1 in the
    // drawing and 0x2345 in the kind, and reading joins them as 1 << 16 | 0x2345.
    drawing.glyph = g.glyph >> 16;
    const auto same = [&](const PlacedGlyph& d) {
        if (!(d.face == drawing.face) || !same_bits(d.y, drawing.y) || !same_bits(d.x_scale, drawing.x_scale) ||
            !same_bits(d.y_scale, drawing.y_scale) || d.style != drawing.style ||
            d.cluster_len != drawing.cluster_len || d.glyph != drawing.glyph || d.visible != drawing.visible ||
            d.upright != drawing.upright || d.rtl != drawing.rtl || d.extra.has_value() != drawing.extra.has_value())
            return false;
        if (!d.extra) return true;
        for (std::size_t i = 0; i < 3; ++i)
            if (!same_bits((*d.extra)[i], (*drawing.extra)[i])) return false;
        return true;
    };
    // A paragraph's glyphs mostly repeat the drawing of the glyph before; a
    // table grown past kSearchedEntries is no longer searched.
    std::size_t index = m.glyphs.empty() ? 0 : m.kinds[m.glyphs.back()].drawing;
    // In an empty table index 0 is already out of range, so the first glyph goes on to make an
    // entry.
    if (index >= m.drawings.size() || !same(m.drawings[index])) {
        index = m.drawings.size();
        // A search that finds nothing gives the table's size, the same index an unsearched table
        // starts with, so both cases append below.
        if (m.drawings.size() <= kSearchedEntries)
            index = static_cast<std::size_t>(std::find_if(m.drawings.begin(), m.drawings.end(), same) -
                                             m.drawings.begin());
        if (index == m.drawings.size()) {
            // A kind holds its drawing's index in 16 bits, so a drawing past 65,536 entries cannot
            // be numbered. The glyphs so far are then unpacked and this one follows them.
            if (index > 0xFFFF) {
                plain().push_back(g);
                return;
            }
            m.drawings.push_back(drawing);
            drawings_.point_at(m.drawings);
        }
    }
    const std::uint32_t kind = kind_index(
        m, {g.advance, g.cluster_len, static_cast<std::uint16_t>(g.glyph & 0xFFFF), static_cast<std::uint16_t>(index)});
    if (kind == kNoKind) {
        plain().push_back(g);
        return;
    }
    kinds_.point_at(m.kinds);
    // A group's first glyph stores its x and cluster outright, along with where the group's
    // exceptions begin in xs and clusters. Reading can therefore start at any group without going
    // through the ones before.
    const std::size_t j = m.glyphs.size() % kGroup;
    if (j == 0) {
        m.groups.push_back({g.x, static_cast<std::uint32_t>(m.xs.size()), g.cluster,
                            static_cast<std::uint32_t>(m.clusters.size()), 0, 0});
        groups_.point_at(m.groups);
    } else {
        Group& group = m.groups.back();
        // An x is stored only where the glyph does not start exactly where the last one ended.
        // After x 10 with advance 5, a glyph at 15 stores nothing; one at 16 sets bit j and adds
        // 16 to xs. The test is to the bit because reading repeats the same sum.
        if (!same_bits(end_x_, g.x)) {
            group.xs_kept = static_cast<std::uint16_t>(group.xs_kept | 1u << j);
            m.xs.push_back(g.x);
            xs_.point_at(m.xs);
        }
        if (end_cluster_ != g.cluster) {
            // The mask has 16 bits, one for each position in a group, so kGroup can be no larger
            // than 16.
            group.clusters_kept = static_cast<std::uint16_t>(group.clusters_kept | 1u << j);
            m.clusters.push_back(g.cluster);
            clusters_.point_at(m.clusters);
        }
    }
    // Must be the same sum append_range_to works out when reading, or an x left out here would
    // come back changed.
    end_x_ = g.x + g.advance;
    end_cluster_ = g.cluster + g.cluster_len;
    m.glyphs.push_back(static_cast<std::uint16_t>(kind));
    glyphs_.point_at(m.glyphs);  // (each table read again where it changed)
}

namespace {

// Hashes the advance by its bits, in step with the comparison in kind_index: 0.0 and -0.0 are
// different kinds and may land in different slots. Callers mask the result down to the table's
// size.
std::size_t kind_slot(double advance, std::uint32_t cluster_len, std::uint16_t glyph, std::uint16_t drawing) {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(advance) ^
                              (std::uint64_t{cluster_len} << 32 | std::uint64_t{glyph} << 16 | drawing) *
                                  0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32);
}

}  // namespace

// Rebuilds the index from the kinds, with linear probing. `slots` must be a power of two for the
// mask to work, and larger than the number of kinds, or the search for a free slot would not end.
void GlyphBlock::index_kinds(Making& m, std::size_t slots) {
    m.kind_slots.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t k = 0; k < m.kinds.size(); ++k) {
        const Kind& kind = m.kinds[k];
        std::size_t j = kind_slot(kind.advance, kind.cluster_len, kind.glyph, kind.drawing) & mask;
        while (m.kind_slots[j] != 0) j = (j + 1) & mask;
        // Stored as number + 1, since 0 marks a free slot.
        m.kind_slots[j] = static_cast<std::uint16_t>(k + 1);
    }
}

// Gives the number of an equal kind, or adds the kind and gives its new number; kNoKind when the
// numbers have run out, with the tables unchanged. May grow m.kinds, so the caller points kinds_
// at it again.
std::uint32_t GlyphBlock::kind_index(Making& m, const Kind& kind) {
    // The index is kept at most half full; a sealed block let it go, and makes it again.
    const auto slots_for = [](std::size_t kinds) {
        // Doubling from 64 keeps the count a power of two: 32 kinds fit in 64 slots, 33 need 128.
        std::size_t slots = 64;
        while (kinds * 2 > slots) slots *= 2;
        return slots;
    };
    const auto same = [&](const Kind& k) {
        return same_bits(k.advance, kind.advance) && k.cluster_len == kind.cluster_len && k.glyph == kind.glyph &&
               k.drawing == kind.drawing;
    };
    if (m.kind_slots.empty() && !m.kinds.empty()) index_kinds(m, slots_for(m.kinds.size() + 1));
    // With no slots yet the mask wraps to all ones and i means nothing. The lookup is then
    // skipped, and the growth below makes 64 slots and works out both again.
    std::size_t mask = m.kind_slots.size() - 1;
    std::size_t i = kind_slot(kind.advance, kind.cluster_len, kind.glyph, kind.drawing) & mask;
    if (!m.kind_slots.empty())
        for (; m.kind_slots[i] != 0; i = (i + 1) & mask)
            if (same(m.kinds[m.kind_slots[i] - 1])) return m.kind_slots[i] - 1u;
    // (Numbered from 0 to 0xFFFE: a slot holds the number + 1.)
    if (m.kinds.size() > 0xFFFE) return kNoKind;
    if ((m.kinds.size() + 1) * 2 > m.kind_slots.size()) {
        index_kinds(m, std::max(slots_for(m.kinds.size() + 1), m.kind_slots.size() * 2));
        mask = m.kind_slots.size() - 1;
        // The slot found before belongs to the old table; the kind is known to be new, so only a
        // free slot is looked for.
        i = kind_slot(kind.advance, kind.cluster_len, kind.glyph, kind.drawing) & mask;
        while (m.kind_slots[i] != 0) i = (i + 1) & mask;
    }
    m.kinds.push_back(kind);
    m.kind_slots[i] = static_cast<std::uint16_t>(m.kinds.size());
    return static_cast<std::uint32_t>(m.kinds.size() - 1);
}

// Switches the block for good to one whole PlacedGlyph per glyph and hands out that vector for
// editing. The glyphs are rebuilt from the tables before these are dropped. Glyph numbers count
// from first_, which stays as it was, so element 0 of the vector is glyph first_.
std::vector<PlacedGlyph>& GlyphBlock::plain() {
    // Changed in place from here on: any glyph may become the missing one.
    notdef_ = true;
    if (!plain_mode_) {
        if (making_) read_making();  // (a glyph being appended may have moved a table)
        plain_.reserve(glyphs_.size());
        for (std::size_t i = 0; i < glyphs_.size(); ++i) plain_.push_back((*this)[first_ + i]);
        plain_mode_ = true;
        drop_tables();
    }
    return plain_;
}

// The views are emptied along with the storage, as they would otherwise point into freed memory.
// first_, the end values and notdef_ are left to the caller.
void GlyphBlock::drop_tables() {
    making_.reset();
    packed_.reset();
    packed_bytes_ = 0;
    glyphs_ = {};
    groups_ = {};
    xs_ = {};
    clusters_ = {};
    kinds_ = {};
    drawings_ = {};
}

namespace {

// Room for `count` of T from `at` on (rounded up to T's alignment); where it begins.
template <class T>
std::size_t room_for(std::size_t& at, std::size_t count) {
    // For doubles aligned to 8, an `at` of 10 moves up to 16; three of them then leave `at` at 40,
    // and 16 is returned.
    at = (at + alignof(T) - 1) / alignof(T) * alignof(T);
    const std::size_t begins = at;
    at += count * sizeof(T);
    return begins;
}

}  // namespace

// Lays all six tables in one allocation, sized in a first pass and filled in a second. The spans
// are passed by value, so they go on reading the old storage while the views are overwritten. Does
// not touch making_: a caller packing its vectors resets that afterwards.
void GlyphBlock::pack(std::span<const PlacedGlyph> drawings, std::span<const Kind> kinds, std::span<const Group> groups,
                      std::span<const double> xs, std::span<const std::uint32_t> clusters,
                      std::span<const std::uint16_t> glyphs) {
    // The tables are copied with memcpy and freed as raw bytes with no destructors run, which only
    // trivially copyable types allow.
    static_assert(std::is_trivially_copyable_v<PlacedGlyph> && std::is_trivially_copyable_v<Kind> &&
                  std::is_trivially_copyable_v<Group>);
    // Offsets are aligned from the start of the piece, so the piece itself must be aligned enough
    // for a PlacedGlyph, and plain new promises no more than this.
    static_assert(alignof(PlacedGlyph) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    std::size_t bytes = 0;
    const std::size_t drawings_at = room_for<PlacedGlyph>(bytes, drawings.size());
    const std::size_t kinds_at = room_for<Kind>(bytes, kinds.size());
    const std::size_t groups_at = room_for<Group>(bytes, groups.size());
    const std::size_t xs_at = room_for<double>(bytes, xs.size());
    const std::size_t clusters_at = room_for<std::uint32_t>(bytes, clusters.size());
    const std::size_t glyphs_at = room_for<std::uint16_t>(bytes, glyphs.size());
    // (The tables given may lie in the piece read now: the new one is made before that goes.)
    std::unique_ptr<std::byte[]> packed = bytes == 0 ? nullptr : std::make_unique_for_overwrite<std::byte[]>(bytes);
    const auto lay = [&]<class T>(Table<T>& table, std::span<const T> from, std::size_t at) {
        table.count = static_cast<std::uint32_t>(from.size());
        table.data = from.empty() ? nullptr : reinterpret_cast<T*>(packed.get() + at);
        if (!from.empty()) std::memcpy(static_cast<void*>(table.data), from.data(), from.size_bytes());
    };
    lay(drawings_, drawings, drawings_at);
    lay(kinds_, kinds, kinds_at);
    lay(groups_, groups, groups_at);
    lay(xs_, xs, xs_at);
    lay(clusters_, clusters, clusters_at);
    lay(glyphs_, glyphs, glyphs_at);
    // Frees the old piece, and so has to come after the last lay().
    packed_ = std::move(packed);
    packed_bytes_ = bytes;
}

// Ends the appending: spare capacity and the kind index are given up. A later push_back still
// works, at the cost of copying the tables back into vectors. A block already packed is left as it
// is.
void GlyphBlock::seal() {
    if (plain_mode_) {
        plain_.shrink_to_fit();
        return;
    }
    if (!making_) return;
    const Making& m = *making_;
    pack(m.drawings, m.kinds, m.groups, m.xs, m.clusters, m.glyphs);
    making_.reset();
}

// Keeps the glyphs [from, to), numbered as before the trim, so positions held elsewhere still fit.
// Bounds outside the block are clamped. The plain form keeps exactly that range, the tables
// possibly some glyphs before it.
void GlyphBlock::trim(std::size_t from, std::size_t to) {
    from = std::clamp(from, first_, size());
    to = std::clamp(to, from, size());
    if (plain_mode_) {
        plain_ = std::vector<PlacedGlyph>(plain_.begin() + static_cast<std::ptrdiff_t>(from - first_),
                                          plain_.begin() + static_cast<std::ptrdiff_t>(to - first_));
        first_ = from;
        return;
    }
    if (making_) read_making();
    // Whole groups are kept (the x of the glyphs kept are worked out from their first); the
    // tables the groups point into stay as they are.
    from -= (from - first_) % kGroup;
    const std::size_t first_group = (from - first_) / kGroup;
    // For an empty range at the block's start, to - 1 - first_ would wrap round, so it counts as
    // no groups.
    const std::size_t last = to == from ? 0 : (to - 1 - first_) / kGroup + 1;
    const std::span<const Group> groups(groups_.data + first_group, std::max(last, first_group) - first_group);
    const std::span<const std::uint16_t> glyphs(glyphs_.data + (from - first_), to - from);
    pack(drawings_, kinds_, groups, xs_, clusters_, glyphs);
    making_.reset();
    first_ = from;
    // push_back compares the next glyph with these ends. An emptied block needs none, as its next
    // glyph starts a group and stores its x and cluster outright.
    if (!glyphs_.empty()) {
        const PlacedGlyph last_glyph = (*this)[size() - 1];
        end_x_ = last_glyph.x + last_glyph.advance;
        end_cluster_ = last_glyph.cluster + last_glyph.cluster_len;
    }
}

std::size_t GlyphBlock::heap_bytes() const {
    std::size_t bytes = packed_bytes_ + plain_.capacity() * sizeof(PlacedGlyph);
    if (making_)
        bytes += sizeof(Making) + making_->glyphs.capacity() * sizeof(std::uint16_t) +
                 making_->groups.capacity() * sizeof(Group) + making_->xs.capacity() * sizeof(double) +
                 making_->clusters.capacity() * sizeof(std::uint32_t) + making_->kinds.capacity() * sizeof(Kind) +
                 making_->drawings.capacity() * sizeof(PlacedGlyph) +
                 making_->kind_slots.capacity() * sizeof(std::uint16_t);
    return bytes;
}

// Style s becomes map[s]; styles past the map's end stay. In the table forms one change to a
// drawing restyles all the glyphs that use it.
void GlyphBlock::map_styles(std::span<const std::uint32_t> map) {
    // (Glyphs that come to share a drawing keep their own: each reads back the same.)
    const auto point = [&](PlacedGlyph& g) {
        if (g.style < map.size()) g.style = map[g.style];
    };
    if (plain_mode_) std::for_each(plain_.begin(), plain_.end(), point);
    else std::for_each(drawings_.begin(), drawings_.end(), point);
}

// Rebuilds `count` glyphs from number `from` on, each cluster moved by `shift` (100 with -30 gives
// 70). The range must lie within the block, as nothing is checked here.
void GlyphBlock::append_range_to(std::size_t from, std::size_t count, std::int64_t shift,
                                 std::vector<PlacedGlyph>& out) const {
    if (count == 0) return;
    const auto moved = [shift](std::uint32_t cluster) {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(cluster) + shift);
    };
    const std::size_t begin = from - first_;
    if (plain_mode_) {
        for (std::size_t i = begin; i < begin + count; ++i) out.emplace_back(plain_[i]).cluster = moved(plain_[i].cluster);
        return;
    }
    double end_x = 0;
    std::uint32_t end_cluster = 0;
    for (std::size_t i = begin; i < begin + count; ++i) {
        const Kind& kind = kinds_[glyphs_[i]];
        PlacedGlyph& g = out.emplace_back(drawings_[kind.drawing]);
        g.advance = kind.advance;
        g.glyph = g.glyph << 16 | kind.glyph;
        // The first glyph asked for may stand inside a group, so its place is worked out from the
        // group; those after it follow from the end of the one before, until the next group.
        if (i == begin || i % kGroup == 0) place_at(i, g.x, g.cluster);
        else place_after(i, end_x, end_cluster, g.x, g.cluster);
        end_x = g.x + g.advance;
        end_cluster = g.cluster + g.cluster_len;
        // Moved only after end_cluster is taken, because the stored clusters it is compared with
        // are unmoved.
        g.cluster = moved(g.cluster);
    }
}

void GlyphList::append_to(std::vector<PlacedGlyph>& out) const {
    if (const std::size_t n = size(); n != 0) glyphs_->append_range_to(from_, n, shift_, out);
}

// Gives glyphs that can be changed without any other list seeing it. The block is reused only if
// no one else holds it and this list reads it whole, unshifted and from glyph 0; otherwise the
// glyphs are copied as this list reads them, which is why the shift and range are then reset.
std::vector<PlacedGlyph>& GlyphList::edit() {
    if (!glyphs_) {
        glyphs_ = std::make_shared<Block>();
    } else if (glyphs_.use_count() != 1 || shift_ != 0 || !whole() || glyphs_->first() != 0) {
        auto own = std::make_shared<Block>();
        std::vector<PlacedGlyph>& plain = own->plain();
        plain.reserve(size());
        for (const PlacedGlyph g : *this) plain.push_back(g);
        glyphs_ = std::move(own);
    }
    shift_ = 0;
    from_ = 0;
    count_ = kWhole;
    return const_cast<Block&>(*glyphs_).plain();
}

// Makes a new block even when this list is the only holder, so lists sharing the old one keep
// their styles. Appending anew also lets glyphs whose styles have become equal share a drawing.
void GlyphList::restyle(std::span<const std::uint32_t> map) {
    auto own = std::make_shared<Block>();
    own->reserve(size());
    for (PlacedGlyph g : *this) {
        if (g.style < map.size()) g.style = map[g.style];
        own->push_back(g);
    }
    own->seal();
    glyphs_ = std::move(own);
    shift_ = 0;
    from_ = 0;
    count_ = kWhole;
}

LineList::LineList(std::vector<Line> lines) {
    // An empty list holds no storage at all, so lines_ may be null wherever size_ is 0.
    if (lines.empty()) return;
    size_ = lines.size();
    lines_ = std::make_shared<std::vector<Line>>(std::move(lines));
}

// The moved lines of a list and of its copies, made once when first read.
struct LineList::Moved {
    std::once_flag made;
    std::vector<Line> lines;
    bool read = false;  // set once made; looked at only while one thread builds the list
};

Line LineList::line_moved(std::size_t i) const {
    Line line = (*lines_)[i];
    line.move_offsets(shift_);
    return line;
}

// Lists that share moved_ may be read on several threads: call_once lets one of them build the
// lines while the others wait. The pointer is good while moved_ lives.
const Line* LineList::moved_lines() const {
    Moved& m = *moved_;
    std::call_once(m.made, [&] {
        const base::HeapScope in_lines = lines_scope();
        m.lines.reserve(size_);
        for (std::size_t i = 0; i < size_; ++i) m.lines.push_back(line_moved(i));
        m.read = true;
    });
    return m.lines.data();
}

// To be called after size_ or shift_ changes. Without a shift there is no moved_, and the lines
// are read straight from lines_. Room that is unshared and still unread is used again, since its
// lines are made from the size and shift current at the first read.
void LineList::renew_moved() {
    if (size_ == 0 || shift_ == 0) {
        moved_.reset();
        return;
    }
    // Room made for other lines read, or shared with a copy, is left to them.
    if (!moved_ || moved_.use_count() != 1 || moved_->read) {
        const base::HeapScope in_lines = lines_scope();
        moved_ = std::make_shared<Moved>();
    }
}

// Gives a vector that only this list holds, with exactly size_ lines and their offsets already
// moved. size_ itself is not changed, so a caller that adds or removes lines has to set it, as
// resize() does.
std::vector<Line>& LineList::own() {
    const base::HeapScope in_lines = lines_scope();
    if (moved_) {
        auto mine = std::make_shared<std::vector<Line>>();
        mine->reserve(std::max(size_, lines_->size()));
        for (std::size_t i = 0; i < size_; ++i) mine->push_back(line_moved(i));
        lines_ = std::move(mine);
        moved_.reset();
    } else if (!lines_) {
        lines_ = std::make_shared<std::vector<Line>>();
    } else if (lines_.use_count() != 1) {
        // A frame reading the first lines of another's mostly grows to as many.
        auto mine = std::make_shared<std::vector<Line>>();
        // A list reading 3 of 40 shared lines gets room for 40 at once.
        mine->reserve(std::max(size_, size_ < lines_->size() ? lines_->size() : std::size_t{0}));
        mine->assign(lines_->begin(), lines_->begin() + static_cast<std::ptrdiff_t>(size_));
        lines_ = std::move(mine);
    } else if (lines_->size() != size_) {
        // The only holder may have been cut down to fewer lines while the storage was still
        // shared; the lines past its end go now.
        lines_->resize(size_);
    }
    shift_ = 0;
    return *lines_;
}

// Acts only on unshared, unmoved lines read in full, and only if an eighth or more of the size is
// spare: 80 lines in room for 89 stay, in room for 90 they are moved to a closer fit.
void LineList::shrink_to_fit() {
    if (!lines_ || moved_ || lines_.use_count() != 1 || lines_->size() != size_ ||
        lines_->capacity() - size_ < std::max<std::size_t>(size_ / 8, 1))
        return;
    const base::HeapScope in_lines = lines_scope();
    lines_->shrink_to_fit();
}

void LineList::resize(std::size_t count) {
    // Fewer lines of shared ones are read without a copy.
    if (count <= size_ && (!lines_ || lines_.use_count() != 1 || moved_)) {
        size_ = count;
        // Lines already moved were made for the old count, and copies may still be reading them.
        renew_moved();
        return;
    }
    std::vector<Line>& lines = own();
    const base::HeapScope in_lines = lines_scope();
    lines.resize(count);
    size_ = count;
}

// Texts and sources are compared by pointer first and by content only when the pointers differ, so
// notes from separate runs can still be equal.
bool operator==(const PlacedNote& a, const PlacedNote& b) {
    const bool same_source = a.source == b.source || (a.source && b.source && *a.source == *b.source);
    return a.label == b.label && same_story(a.text, b.text) && same_source && a.note == b.note &&
           a.index == b.index && a.origin == b.origin && a.rect == b.rect && a.column == b.column;
}

namespace table {

bool operator==(const PlacedCell& a, const PlacedCell& b) {
    const auto same_text = [&] { return a.text == b.text || (a.text && b.text && *a.text == *b.text); };
    // The cheap fields first: cells showing other texts differ without their composed texts read.
    return a.row == b.row && a.column == b.column && a.cell_box == b.cell_box && a.text_origin == b.text_origin &&
           a.content_box == b.content_box && a.overset == b.overset && a.repeated == b.repeated && a.fill == b.fill &&
           a.fill_tint == b.fill_tint && same_text() && a.graphic == b.graphic && same_story(a.story, b.story);
}

}  // namespace table

// Gives a message for the first broken rule, or nothing when all hold. `previous` carries over
// from frame to frame, so the lines must follow one another in text order through the whole
// thread, not just within a frame.
std::optional<std::string> check_invariants(const ComposedStory& story, std::size_t frame_count) {
    if (story.frames.size() != frame_count)
        return fmt::format("{} frame texts for {} frame specs", story.frames.size(), frame_count);
    const Line* previous = nullptr;
    for (std::size_t f = 0; f < story.frames.size(); ++f) {
        const FrameText& frame = story.frames[f];
        if (frame.start > frame.end) return fmt::format("frame {} starts at {} after its end {}", f, frame.start, frame.end);
        for (std::size_t l = 0; l < frame.lines.size(); ++l) {
            const Line& line = frame.lines[l];
            // A table split over columns stands in each of them by a line over its marker.
            const bool same_table = previous && line.glyphs.empty() && line.start == previous->start &&
                                    line.end == previous->end && !frame.tables.empty();
            // Ranges are half open: after a line [10, 20) the next may start at 20, while one
            // starting at 15 is reported.
            if (previous && line.start < previous->end && !same_table)
                return fmt::format("line {} of frame {} starts at {} before the previous line's end {}", l, f,
                                   line.start, previous->end);
            // With an overset offset of 50, a line [40, 50) passes and [40, 51) does not.
            if (story.overset_at && line.end > *story.overset_at)
                return fmt::format("line {} of frame {} covers [{}, {}) past the overset offset {}", l, f, line.start,
                                   line.end, *story.overset_at);
            for (const PlacedGlyph& glyph : line.glyphs)
                if (glyph.style >= story.styles.size())
                    return fmt::format("a glyph of line {} of frame {} has style {} of {}", l, f, glyph.style,
                                       story.styles.size());
            previous = &line;
        }
    }
    // Frames after the last one that received text hold no lines by definition;
    // the ordering of lines above is what keeps later frames from holding earlier text.
    return std::nullopt;
}

}  // namespace velmora_compose
