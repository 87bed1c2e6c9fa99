// The composed story: a story set into the frames of its thread. For every
// frame, the lines with their placed glyphs, the decorations drawn with them,
// the table fragments, the footnotes placed at the foot of its columns and the
// anchored objects its lines carry; plus the run-style table the glyphs point
// into and the place where the text ran out of room.
//
// These records are the only form of composed text the rest of the system
// sees (renderer, exporters, canvas hit testing, carets and selections,
// commands reading overset state). The composition run is their only writer;
// once built, a composed story is never changed and is shared through
// `SharedComposed` by every reader without locks.
//
// Lengths are points. Positions are in the frame's own composition space, the
// space of its column rectangles: x to the right, y downwards. Text positions
// are byte offsets into the story's UTF-8 text; ranges are half-open.
//
// Invariants every composition guarantees (`check_invariants` tests them):
//   1. `frames` has exactly one entry per frame spec, in thread order.
//   2. The `start` of a line is never before the `end` of the line placed
//      before it.
//   3. The `style` of every placed glyph indexes `styles`.
//   4. A frame's `start` is not after its `end`; the frames after the last
//      frame that received text have no lines.
//   5. When `overset_at` is present, no line of any frame covers bytes at or
//      after it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/slab_heap.hpp"

#include "compose/composed.hpp"
#include "compose/flow/table_frag.hpp"
#include "doc/item/ids.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_compose {

struct ComposedStory;
using SharedComposed = std::shared_ptr<const ComposedStory>;

// A block of placed glyphs, held packed in about 4 bytes a glyph. Each glyph
// keeps only the number of its kind: its advance, the low half of its glyph
// id, its cluster length and the number of its drawing, kept once in the
// block's table of kinds. A drawing holds the rest (face, scales, y, style,
// cluster length, flags, tate-chu-yoko data and the high half of the glyph
// id), kept once in the table of drawings; the glyphs of a paragraph share
// both. A glyph's x and cluster mostly follow from the glyph before it (its x
// plus its advance, to the bit; its cluster plus its cluster length): the
// block keeps the x and cluster of every 16th glyph and of each glyph that
// does not follow so (the first of a line, a mark sharing its letter's
// cluster), and works the others out by adding from there, as setting added
// them. A glyph is read back as a whole `PlacedGlyph`, exactly as stored.
// `plain` turns a block into a plain vector, for changes made glyph by glyph
// and for a block whose glyphs have too many drawings or kinds to number.
//
// A block whose glyphs are all set is sealed (`seal`): it lets go of what
// only appending reads and of its spare room, and its tables come to lie
// one after another in one piece of memory, which goes as a whole when the
// block goes (blocks of paragraphs set again after each edit would leave
// their tables' pieces among those of the blocks that stay). A block some of
// whose glyphs no line reads any more keeps only the range the lines read
// (`trim`); the glyphs keep their numbers.
class GlyphBlock {
public:
    GlyphBlock() = default;
    GlyphBlock(const GlyphBlock& other) { *this = other; }
    GlyphBlock& operator=(const GlyphBlock& other);
    GlyphBlock(GlyphBlock&&) noexcept = default;
    GlyphBlock& operator=(GlyphBlock&&) noexcept = default;
    ~GlyphBlock() = default;

    // One past the last glyph's number (the glyphs trimmed away at the front counted).
    [[nodiscard]] std::size_t size() const { return first_ + (plain_mode_ ? plain_.size() : glyphs_.size()); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The first glyph kept: 0 unless the block was trimmed at the front.
    [[nodiscard]] std::size_t first() const { return first_; }
    // Room for `count` glyphs, and for a paragraph's worth of drawings and kinds with them.
    void reserve(std::size_t count);
    // Glyph i, for i from `first()` to `size()`.
    [[nodiscard]] PlacedGlyph operator[](std::size_t i) const {
        i -= first_;
        if (plain_mode_) return plain_[i];
        PlacedGlyph g = kind_glyph(glyphs_[i]);
        place_at(i, g.x, g.cluster);
        return g;
    }
    // Glyph i, read after glyph i - 1 was read ending at `end_x` (its x plus
    // its advance) and `end_cluster` (its cluster plus its cluster length):
    // what reading in order pays for a glyph's x and cluster.
    [[nodiscard]] PlacedGlyph after(std::size_t i, double end_x, std::uint32_t end_cluster) const {
        const std::size_t local = i - first_;
        const std::size_t j = local % kGroup;
        if (plain_mode_ || j == 0) return (*this)[i];
        PlacedGlyph g = kind_glyph(glyphs_[local]);
        place_after(local, end_x, end_cluster, g.x, g.cluster);
        return g;
    }
    // Glyphs [from, from + count) appended to `out` in order, their clusters
    // moved by `shift`: what reading them one by one gives, each built in place.
    void append_range_to(std::size_t from, std::size_t count, std::int64_t shift, std::vector<PlacedGlyph>& out) const;
    void push_back(const PlacedGlyph& g);
    void append(std::span<const PlacedGlyph> glyphs) {
        for (const PlacedGlyph& g : glyphs) push_back(g);
    }
    // The glyphs as a plain vector to change in place; the block stays plain.
    // Only for a block never trimmed at the front.
    [[nodiscard]] std::vector<PlacedGlyph>& plain();
    // The glyphs all set: the room kept for more and the index that finds
    // kinds to append are let go. Glyphs may still be appended after.
    void seal();
    // Keeps glyphs [from, to) only (within those kept), under their numbers; sealed.
    void trim(std::size_t from, std::size_t to);
    // The heap the block holds, in bytes.
    [[nodiscard]] std::size_t heap_bytes() const;
    // Whether a glyph of the block may be the font's missing glyph (id 0):
    // false only when none appended is, and the block was never changed in place.
    [[nodiscard]] bool may_hold_notdef() const { return notdef_; }
    // Points every glyph whose style index is below `map.size()` at `map[style]`, in place.
    void map_styles(std::span<const std::uint32_t> map);

private:
    // What glyphs of one kind share: all but their x and cluster, with the drawing's.
    struct Kind {
        double advance = 0;
        std::uint32_t cluster_len = 0;
        std::uint16_t glyph = 0;    // the low half; the high half is the drawing's
        std::uint16_t drawing = 0;  // index in `drawings_`
    };
    static_assert(sizeof(Kind) == 16);
    // The x and cluster of a group of kGroup glyphs: those of its first
    // glyph, and those of its others that do not follow the glyph before
    // (`xs_kept` and `clusters_kept` have bit j set for glyph j of the
    // group), in `xs_` from `xs` and in `clusters_` from `clusters`.
    static constexpr std::size_t kGroup = 16;
    struct Group {
        double x = 0;
        std::uint32_t xs = 0;
        std::uint32_t cluster = 0;
        std::uint32_t clusters = 0;
        std::uint16_t xs_kept = 0;
        std::uint16_t clusters_kept = 0;
    };
    static_assert(sizeof(Group) == 24);

    // A glyph of kind `k` with its x and cluster left unset.
    [[nodiscard]] PlacedGlyph kind_glyph(std::uint16_t k) const {
        const Kind& kind = kinds_[k];
        PlacedGlyph g = drawings_[kind.drawing];
        g.advance = kind.advance;
        g.glyph = g.glyph << 16 | kind.glyph;
        return g;
    }
    // The x and cluster of glyph i of those held (i counted from `first_`, not
    // the first of its group), read after the glyph before it ended at `end_x`
    // and `end_cluster`: those kept for it, else those.
    void place_after(std::size_t i, double end_x, std::uint32_t end_cluster, double& x, std::uint32_t& cluster) const {
        const Group& group = groups_[i / kGroup];
        const std::size_t j = i % kGroup;
        const std::uint32_t upto = (2u << j) - 1;
        x = group.xs_kept >> j & 1u ? xs_[group.xs + static_cast<std::size_t>(std::popcount(group.xs_kept & upto)) - 1]
                                    : end_x;
        cluster = group.clusters_kept >> j & 1u
                      ? clusters_[group.clusters +
                                  static_cast<std::size_t>(std::popcount(group.clusters_kept & upto)) - 1]
                      : end_cluster;
    }
    // The x and cluster of glyph i of those held (i counted from `first_`):
    // from those kept last in its group on, each adds the advances (or the
    // cluster lengths) of the glyphs between, in order.
    void place_at(std::size_t i, double& x, std::uint32_t& cluster) const {
        const Group& group = groups_[i / kGroup];
        const std::size_t j = i % kGroup;
        const std::uint32_t upto = (2u << j) - 1;
        const std::uint32_t xs_kept = group.xs_kept & upto, clusters_kept = group.clusters_kept & upto;
        std::size_t x_from = 0, cluster_from = 0;
        x = group.x;
        cluster = group.cluster;
        if (xs_kept != 0) {
            x_from = static_cast<std::size_t>(std::bit_width(xs_kept) - 1);
            x = xs_[group.xs + static_cast<std::size_t>(std::popcount(xs_kept)) - 1];
        }
        if (clusters_kept != 0) {
            cluster_from = static_cast<std::size_t>(std::bit_width(clusters_kept) - 1);
            cluster = clusters_[group.clusters + static_cast<std::size_t>(std::popcount(clusters_kept)) - 1];
        }
        const std::size_t first = i - j;
        for (std::size_t k = first + std::min(x_from, cluster_from); k < i; ++k) {
            const Kind& kind = kinds_[glyphs_[k]];
            if (k >= first + x_from) x += kind.advance;
            if (k >= first + cluster_from) cluster += kind.cluster_len;
        }
    }

    // What `kind_index` gives when the table of kinds is full.
    static constexpr std::uint32_t kNoKind = 0x10000;
    // One of the tables a glyph is read from, where it lies now: in the
    // vectors of a block being made, or in the one piece of a sealed one.
    template <class T>
    struct Table {
        T* data = nullptr;
        std::uint32_t count = 0;
        [[nodiscard]] std::size_t size() const { return count; }
        [[nodiscard]] bool empty() const { return count == 0; }
        T& operator[](std::size_t i) const { return data[i]; }
        T* begin() const { return data; }
        T* end() const { return data + count; }
        operator std::span<const T>() const { return {data, count}; }
        void point_at(std::vector<T>& v) {
            data = v.data();
            count = static_cast<std::uint32_t>(v.size());
        }
    };
    // The tables of a block being made, with the index that finds kinds to append.
    struct Making {
        std::vector<std::uint16_t> glyphs;  // the kind of each glyph
        std::vector<Group> groups;
        std::vector<double> xs;
        std::vector<std::uint32_t> clusters;
        std::vector<Kind> kinds;
        // The shared fields, in glyphs whose x, advance and cluster are left
        // unset and whose glyph id holds its high half.
        std::vector<PlacedGlyph> drawings;
        // The kinds by a hash of their fields, as index + 1 (0: none): open
        // addressing over a table at most half full, so that a kind is found
        // without a search however many a paragraph has.
        std::vector<std::uint16_t> kind_slots;
    };
    // The tables as vectors, to change: a sealed block's are copied out of its piece first.
    Making& making();
    // The tables read from `making_`, as they stand now.
    void read_making();
    // No tables, in vectors or in a piece (a plain block has none).
    void drop_tables();
    // The tables given, laid one after another in a piece of their own that the block reads from now.
    void pack(std::span<const PlacedGlyph> drawings, std::span<const Kind> kinds, std::span<const Group> groups,
              std::span<const double> xs, std::span<const std::uint32_t> clusters,
              std::span<const std::uint16_t> glyphs);
    // The number of `kind` in the kinds, added when new; kNoKind when the table is full.
    [[nodiscard]] static std::uint32_t kind_index(Making& m, const Kind& kind);
    // Makes the index of the kinds anew, in `slots` slots (a power of two, more than twice the kinds).
    static void index_kinds(Making& m, std::size_t slots);

    std::unique_ptr<Making> making_;
    std::unique_ptr<std::byte[]> packed_;  // a sealed block's tables, one after another
    std::size_t packed_bytes_ = 0;
    Table<std::uint16_t> glyphs_;
    Table<Group> groups_;
    Table<double> xs_;
    Table<std::uint32_t> clusters_;
    Table<Kind> kinds_;
    Table<PlacedGlyph> drawings_;
    // Where the last glyph held ends: the x and cluster of a glyph that follows it.
    double end_x_ = 0;
    std::uint32_t end_cluster_ = 0;
    std::vector<PlacedGlyph> plain_;
    std::size_t first_ = 0;  // the glyphs trimmed away at the front
    bool plain_mode_ = false;
    bool notdef_ = false;
};

// The placed glyphs of a line: read like a vector (elements by value), and
// shared between copies. A line that a later composition reuses because its
// paragraph did not change shares its glyphs with the earlier line; when text
// before it grew or shrank, the shared glyphs are read with their cluster
// offsets moved by the difference (`shifted`) rather than copied. The lines of
// one paragraph may hold slices of one block of glyphs, so that copying them
// touches one shared count. `edit` gives a private, plain vector to change.
class GlyphList {
public:
    using Block = GlyphBlock;

    GlyphList() = default;
    GlyphList(const std::vector<PlacedGlyph>& glyphs) {
        if (glyphs.empty()) return;
        auto block = std::make_shared<Block>();
        block->reserve(glyphs.size());
        block->append(glyphs);
        glyphs_ = std::move(block);
    }
    GlyphList(std::initializer_list<PlacedGlyph> glyphs) : GlyphList(std::vector<PlacedGlyph>(glyphs)) {}

    // Glyphs [from, from + count) of a shared block; the block must not change while it is read.
    [[nodiscard]] static GlyphList slice(std::shared_ptr<const Block> block, std::size_t from, std::size_t count) {
        GlyphList out;
        if (count == 0 || !block) return out;
        out.glyphs_ = std::move(block);
        out.from_ = static_cast<std::uint32_t>(from);
        out.count_ = static_cast<std::uint32_t>(count);
        return out;
    }

    class iterator {
    public:
        using value_type = PlacedGlyph;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Block* block, std::size_t at, std::int64_t shift) : block_(block), at_(at), shift_(shift) {}
        PlacedGlyph operator*() const {
            // (Read in order, a glyph's x and cluster are where the one read before ends.)
            const PlacedGlyph g =
                read_at_ == at_ - 1 && at_ > 0 ? block_->after(at_, end_, end_cluster_) : (*block_)[at_];
            read_at_ = at_;
            end_ = g.x + g.advance;
            end_cluster_ = g.cluster + g.cluster_len;
            return GlyphList::moved(g, shift_);
        }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++at_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

    private:
        const Block* block_ = nullptr;
        std::size_t at_ = 0;
        std::int64_t shift_ = 0;
        // The glyph last read and where it ends.
        mutable std::size_t read_at_ = ~std::size_t{0};
        mutable double end_ = 0;
        mutable std::uint32_t end_cluster_ = 0;
    };

    [[nodiscard]] std::size_t size() const { return glyphs_ ? (whole() ? glyphs_->size() : count_) : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] PlacedGlyph operator[](std::size_t i) const { return moved((*glyphs_)[from_ + i], shift_); }
    [[nodiscard]] PlacedGlyph front() const { return (*this)[0]; }
    [[nodiscard]] PlacedGlyph back() const { return (*this)[size() - 1]; }
    [[nodiscard]] iterator begin() const { return {glyphs_.get(), from_, shift_}; }
    [[nodiscard]] iterator end() const { return {glyphs_.get(), from_ + size(), shift_}; }

    // Appends the glyphs to `out`, as reading them in order gives them, each
    // made in its place (a reader of every glyph of many lines, an export's).
    void append_to(std::vector<PlacedGlyph>& out) const;

    // The same glyphs with every cluster offset moved by `delta` bytes.
    [[nodiscard]] GlyphList shifted(std::int64_t delta) const {
        GlyphList out = *this;
        out.shift_ += delta;
        return out;
    }
    // Moves every cluster offset by `delta` bytes in place.
    void shift(std::int64_t delta) { shift_ += delta; }
    // The glyphs for change: made private (and their offsets moved) first when needed.
    [[nodiscard]] std::vector<PlacedGlyph>& edit();
    // Points every glyph whose style index is below `map.size()` at `map[style]` (a private copy).
    void restyle(std::span<const std::uint32_t> map);
    void push_back(const PlacedGlyph& glyph) { edit().push_back(glyph); }
    // The block the list reads (none when empty), and the number of its first glyph read there.
    [[nodiscard]] const Block* block() const { return empty() ? nullptr : glyphs_.get(); }
    [[nodiscard]] std::size_t first_read() const { return from_; }
    [[nodiscard]] bool reads(const Block* block) const { return block && this->block() == block; }
    // Whether both lists hold the very same glyphs.
    [[nodiscard]] bool shares(const GlyphList& other) const {
        return glyphs_ == other.glyphs_ && from_ == other.from_ && size() == other.size();
    }

    friend bool operator==(const GlyphList& a, const GlyphList& b) {
        if (a.shares(b) && a.shift_ == b.shift_) return true;
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    static constexpr std::uint32_t kWhole = ~std::uint32_t{0};

    static PlacedGlyph moved(PlacedGlyph g, std::int64_t shift) {
        g.cluster = static_cast<std::uint32_t>(static_cast<std::int64_t>(g.cluster) + shift);
        return g;
    }
    [[nodiscard]] bool whole() const { return count_ == kWhole; }

    std::shared_ptr<const Block> glyphs_;
    std::int64_t shift_ = 0;
    std::uint32_t from_ = 0;
    std::uint32_t count_ = kWhole;  // kWhole: the whole block, however long it grows
};

// The area of a drop cap spanning several lines, carried by the line that holds it.
struct DropCapBox {
    velmora_geom::Rect rect;  // the area covered by the drop-cap glyphs
    std::size_t end = 0;      // byte offset ending the drop-cap characters
    double baseline = 0.0;    // the drop cap's own baseline

    friend bool operator==(const DropCapBox&, const DropCapBox&) = default;
};

// A line's drop cap, read and set like an optional value but held apart
// from the line: most lines have none, and for them it costs a pointer.
class LineDropCap {
public:
    LineDropCap() = default;
    LineDropCap(std::nullopt_t) {}
    LineDropCap(const DropCapBox& box) : box_(std::make_unique<DropCapBox>(box)) {}
    LineDropCap(const std::optional<DropCapBox>& box) {
        if (box) box_ = std::make_unique<DropCapBox>(*box);
    }
    LineDropCap(const LineDropCap& other) : LineDropCap(other.box_ ? LineDropCap(*other.box_) : LineDropCap()) {}
    LineDropCap(LineDropCap&&) noexcept = default;
    LineDropCap& operator=(const LineDropCap& other) {
        if (this != &other) box_ = other.box_ ? std::make_unique<DropCapBox>(*other.box_) : nullptr;
        return *this;
    }
    LineDropCap& operator=(LineDropCap&&) noexcept = default;
    ~LineDropCap() = default;

    [[nodiscard]] bool has_value() const { return box_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    [[nodiscard]] const DropCapBox& operator*() const { return *box_; }
    [[nodiscard]] DropCapBox& operator*() { return *box_; }
    [[nodiscard]] const DropCapBox* operator->() const { return box_.get(); }
    [[nodiscard]] DropCapBox* operator->() { return box_.get(); }
    void reset() { box_.reset(); }

    friend bool operator==(const LineDropCap& a, const LineDropCap& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a.box_ == *b.box_);
    }

private:
    std::unique_ptr<DropCapBox> box_;
};

// One composed line.
struct Line {
    LineDropCap drop_cap;
    GlyphList glyphs;  // logical order; x values are visual positions
    double baseline = 0.0;
    double x0 = 0.0;  // the horizontal extent given to the line: column, or wrap slot
    double x1 = 0.0;
    double ascent = 0.0;   // the line box runs from baseline − ascent
    double descent = 0.0;  // to baseline + descent
    double leading = 0.0;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t para = 0;
    double text_end_x = 0.0;  // pen after the last glyph; the caret of an empty line
    double word_space = 1.0;  // word-space ratio used (1 = the natural space)
    std::uint32_t column = 0;
    bool hyphenated = false;
    bool first_of_para = false;
    bool ends_para = false;
    bool keep_violation = false;
    std::uint8_t hj_level = 0;  // 0 within the word-space limits, 1 to 3 ever further outside

    // The same line with every byte offset it holds (its range, its drop cap's
    // end and its glyphs' clusters) moved by `delta`.
    void move_offsets(std::int64_t delta) {
        const auto moved = [delta](std::size_t offset) {
            return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + delta);
        };
        start = moved(start);
        end = moved(end);
        if (drop_cap) drop_cap->end = moved(drop_cap->end);
        glyphs.shift(delta);
    }

    friend bool operator==(const Line&, const Line&) = default;
};

// The lines of a frame: read like a vector, and shared between copies. A
// composition made after an edit shares with the one before it the lines of
// every frame the edit left as they were. A list may also read only the
// first lines of a shared vector (`share_prefix`), while a composition run
// finds that its first paragraphs are placed as before. Every access that
// may change a line first gives the list a private vector of its own lines
// (copy on write), so a change is never seen by another list.
//
// The frames after an edit hold the same lines with their byte offsets moved
// by what the edit added or removed: such a list
// shares the lines of the earlier one with the move held once (`take_moved`).
// Its lines are made, moved, the first time any of them is read, once for
// every copy of the list, and from then on read like any other; the offsets
// of a line (`start_of`, `end_of`) and the list's length are read without that.
class LineList {
public:
    using value_type = Line;
    using iterator = Line*;
    using const_iterator = const Line*;

    LineList() = default;
    LineList(std::vector<Line> lines);
    LineList(std::initializer_list<Line> lines) : LineList(std::vector<Line>(lines)) {}
    LineList(const LineList&) = default;
    LineList(LineList&& other) noexcept
        : lines_(std::move(other.lines_)), moved_(std::move(other.moved_)), size_(std::exchange(other.size_, 0)),
          shift_(std::exchange(other.shift_, 0)) {}
    LineList& operator=(const LineList&) = default;
    LineList& operator=(LineList&& other) noexcept {
        lines_ = std::move(other.lines_);
        moved_ = std::move(other.moved_);
        size_ = std::exchange(other.size_, 0);
        shift_ = std::exchange(other.shift_, 0);
        return *this;
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const Line* data() const { return moved_ ? moved_lines() : lines_ ? lines_->data() : nullptr; }
    [[nodiscard]] const Line* begin() const { return data(); }
    [[nodiscard]] const Line* end() const { return data() + size_; }
    [[nodiscard]] const Line* cbegin() const { return begin(); }
    [[nodiscard]] const Line* cend() const { return end(); }
    [[nodiscard]] const Line& operator[](std::size_t i) const { return data()[i]; }
    [[nodiscard]] const Line& front() const { return data()[0]; }
    [[nodiscard]] const Line& back() const { return data()[size_ - 1]; }
    // The byte offsets of line i, read without making moved lines.
    [[nodiscard]] std::size_t start_of(std::size_t i) const { return moved((*lines_)[i].start, shift_); }
    [[nodiscard]] std::size_t end_of(std::size_t i) const { return moved((*lines_)[i].end, shift_); }
    // Whether line i's glyphs may hold the font's missing glyph, read
    // without making the line (see `GlyphBlock::may_hold_notdef`).
    [[nodiscard]] bool may_hold_notdef(std::size_t i) const {
        const GlyphBlock* block = (*lines_)[i].glyphs.block();
        return block != nullptr && block->may_hold_notdef();
    }
    // Line i, read without making the moved lines: a reader that walks every
    // frame once keeps no moved copy of the story's lines alive.
    [[nodiscard]] Line line(std::size_t i) const { return moved_ ? line_moved(i) : (*lines_)[i]; }

    // Access for change: the list's lines are made its own first.
    [[nodiscard]] Line* data() { return own().data(); }
    [[nodiscard]] Line* begin() { return data(); }
    [[nodiscard]] Line* end() { return data() + size_; }
    [[nodiscard]] Line& operator[](std::size_t i) { return own()[i]; }
    [[nodiscard]] Line& front() { return own().front(); }
    [[nodiscard]] Line& back() { return own().back(); }
    void push_back(const Line& line) { emplace_back(line); }
    void push_back(Line&& line) { emplace_back(std::move(line)); }
    template <class... Args>
    Line& emplace_back(Args&&... args) {
        const base::HeapScope in_lines = lines_scope();
        std::vector<Line>& lines = own();
        Line& added = lines.emplace_back(std::forward<Args>(args)...);
        size_ = lines.size();
        return added;
    }
    void pop_back() { resize(size_ - 1); }
    void resize(std::size_t count);
    void clear() { resize(0); }
    void reserve(std::size_t count) {
        const base::HeapScope in_lines = lines_scope();
        own().reserve(count);
    }
    // Lets go of the room grown for more lines than the list holds, when the
    // list alone holds its lines and that room is an eighth of them or more.
    void shrink_to_fit();

    // The first `count` lines of `whole`, shared with it.
    void share_prefix(const LineList& whole, std::size_t count) {
        lines_ = whole.lines_;
        shift_ = whole.shift_;
        size_ = std::min(count, whole.size_);
        renew_moved();
    }
    // Takes the next `count` lines of `whole` as well, when this list reads
    // a prefix of the very lines `whole` holds and `whole` has them; whether it did.
    bool grow_shared(const LineList& whole, std::size_t count) {
        if (!lines_ || lines_ != whole.lines_ || shift_ != whole.shift_ || size_ + count > whole.size_) return false;
        size_ += count;
        renew_moved();
        return true;
    }
    // Whether `take_moved` with these arguments would take the lines: this
    // list is empty, or already reads the first lines of `whole` moved so,
    // and `whole` has `count` more.
    [[nodiscard]] bool can_take_moved(const LineList& whole, std::size_t count, std::int64_t shift) const {
        if (!whole.lines_ || size_ + count > whole.size_) return false;
        return size_ == 0 || (lines_ == whole.lines_ && shift_ == whole.shift_ + shift);
    }
    // Takes the next `count` lines of `whole` with their byte offsets moved by
    // `shift`, sharing them; whether it did.
    bool take_moved(const LineList& whole, std::size_t count, std::int64_t shift) {
        if (!can_take_moved(whole, count, shift)) return false;
        lines_ = whole.lines_;
        shift_ = whole.shift_ + shift;
        size_ += count;
        renew_moved();
        return true;
    }
    // Whether both lists read the very same lines.
    [[nodiscard]] bool shares(const LineList& other) const {
        return lines_ == other.lines_ && size_ == other.size_ && shift_ == other.shift_;
    }
    // When both lists read the same lines, perhaps with offsets moved: how
    // many bytes further this list's offsets lie. Every other field of their
    // lines is equal then.
    [[nodiscard]] std::optional<std::int64_t> offsets_moved_from(const LineList& other) const {
        if (lines_ != other.lines_ || size_ != other.size_) return std::nullopt;
        return shift_ - other.shift_;
    }

    friend bool operator==(const LineList& a, const LineList& b) {
        return a.shares(b) || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    struct Moved;

    // A frame's lines are made among the program's other memory, never among
    // the memo's records a composition makes beside them: they are replaced
    // as a whole by a later composition, while the records stay. (Made in a
    // heap of their own, as the records are, they came to no less memory
    // held after fast typing, and the canvas, which reads them as it draws,
    // drew the change a paragraph break makes a quarter slower.)
    [[nodiscard]] static base::HeapScope lines_scope() { return base::HeapScope(nullptr); }

    static std::size_t moved(std::size_t offset, std::int64_t shift) {
        return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + shift);
    }
    // Line i of `*lines_` as this list reads it.
    [[nodiscard]] Line line_moved(std::size_t i) const;
    // The moved lines, made on the first call from any copy.
    [[nodiscard]] const Line* moved_lines() const;
    // After the lines read changed: room for moved lines of this list alone, when they are moved.
    void renew_moved();
    // The lines as a private vector holding exactly the list's lines.
    std::vector<Line>& own();

    std::shared_ptr<std::vector<Line>> lines_;
    std::shared_ptr<Moved> moved_;  // present while the lines read are moved
    std::size_t size_ = 0;          // the lines read: the first of `*lines_`
    std::int64_t shift_ = 0;        // bytes added to every offset read
};

// A coloured rectangle drawn with the text: paragraph rules, shading,
// borders and column rules.
struct Deco {
    std::string color;  // swatch name
    velmora_geom::Rect rect;
    float tint = 1.0f;

    friend bool operator==(const Deco&, const Deco&) = default;
};

// A footnote placed in a frame.
struct PlacedNote {
    std::string label;
    SharedComposed text;                        // the note's own composition at the note width
    std::shared_ptr<const std::string> source;  // carried from the note record
    std::uint64_t note = 0;                     // the note's story-local identifier
    std::size_t index = 0;                      // position in the story's note list
    velmora_geom::Point origin;                 // the nested lines are offset by it
    velmora_geom::Rect rect;
    std::uint32_t column = 0;

    friend bool operator==(const PlacedNote& a, const PlacedNote& b);
};

// The width and height of an anchored object.
struct ObjectSize {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const ObjectSize&, const ObjectSize&) = default;
};

// An anchored object carried by a line.
struct PlacedObject {
    velmora_geom::Point pos;  // top-left in the frame
    ObjectSize size;
    std::size_t object = 0;  // index into the story's anchored objects
    std::size_t line = 0;    // index of the carrying line in the frame's lines
    double x = 0.0;          // x of the marker glyph in the line
    double height = 0.0;

    friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};

// The composed content of one frame.
struct FrameText {
    LineList lines;  // in placement order
    std::vector<Deco> decos;
    std::vector<velmora_geom::Rect> columns;  // rightmost first in a right-to-left horizontal story
    std::vector<table::TableFrag> tables;
    std::vector<PlacedNote> notes;
    std::vector<PlacedObject> objects;
    velmora_doc::ids::ItemId item = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    double text_depth = 0.0;  // lowest line bottom in the last line's column, below the content top
    bool vertical = false;

    friend bool operator==(const FrameText&, const FrameText&) = default;
};

// The composition of one story.
struct ComposedStory {
    std::optional<std::size_t> overset_at;  // first byte that found no room
    std::vector<FrameText> frames;          // one per frame spec, in thread order
    std::vector<RunStyle> styles;           // the run-style table
    velmora_doc::ids::StoryId story = 0;
    std::uint64_t rev = 0;
    std::size_t text_len = 0;

    friend bool operator==(const ComposedStory&, const ComposedStory&) = default;
};

// The first broken invariant of a composed story, as a sentence; none when all
// five hold. `frame_count` is the number of frame specs composed into.
[[nodiscard]] std::optional<std::string> check_invariants(const ComposedStory& story, std::size_t frame_count);

}  // namespace velmora_compose
