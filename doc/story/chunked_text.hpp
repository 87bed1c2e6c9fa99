// The text of a story: UTF-8 held in shared chunks of about a kilobyte.
//
// A story of a million characters is copied for every undo snapshot, so its
// text must not be: the chunks are shared between copies, and an edit clones
// only the chunk it touches. The chunks sit in shared index nodes of up to
// kMaxNode chunks each, which hold the byte ends of their chunks and the
// counts of their characters, and the nodes in shared groups of up to
// kMaxGroup nodes, which hold the byte ends of their nodes; a copy of the
// text copies one handle per group, and an edit clones one group and one
// node besides its chunk (typing into a book of three megabytes keeps about
// a kilobyte and a half a keystroke for undo, where a flat list of its nodes
// kept twice that). Chunks are cut on character boundaries (a character never
// straddles two chunks) and count their line feeds and record-bearing marker
// characters (U+E009 to U+E010), as do the nodes for all their chunks, so
// that paragraph and mark counts skip whole nodes and chunks. A contiguous
// copy is made only on request (`str`).
//
// Offsets are byte offsets. Queries that take a range [a, b) clamp b to the
// text; they assume a <= b.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/shared.hpp"

namespace velmora_doc::story {

class ChunkedText {
public:
    static constexpr std::size_t npos = std::string_view::npos;
    // Largest chunk, in bytes; text built in one piece is cut at about 3/4 of it.
    static constexpr std::size_t kMaxChunk = 1024;
    // Most chunks of one index node, and most nodes of one group; those built
    // in one piece hold about 3/4 of it.
    static constexpr std::size_t kMaxNode = 32;
    static constexpr std::size_t kMaxGroup = 16;

    ChunkedText() = default;
    explicit ChunkedText(std::string_view text) { assign(text); }

    [[nodiscard]] std::size_t size() const { return groups_.empty() ? 0 : groups_.back().end; }
    [[nodiscard]] bool empty() const { return groups_.empty(); }

    // The byte at i (i < size()).
    [[nodiscard]] char operator[](std::size_t i) const;
    // The whole text, and the bytes [a, b), as one string.
    [[nodiscard]] std::string str() const { return substr(0, size()); }
    [[nodiscard]] std::string substr(std::size_t a, std::size_t b) const;
    // The bytes [a, b) as a text sharing the chunks that lie wholly inside.
    [[nodiscard]] ChunkedText slice(std::size_t a, std::size_t b) const;

    void assign(std::string_view text);
    void insert(std::size_t pos, std::string_view text) { splice(pos, 0, text); }
    void erase(std::size_t a, std::size_t b);
    void append(std::string_view text) { splice(size(), 0, text); }
    // Appends another text, sharing its chunks.
    void append(const ChunkedText& other);
    // Replaces the bytes [pos, pos + count) with `text`.
    void splice(std::size_t pos, std::size_t count, std::string_view text);

    // Character boundaries (0 and size() are boundaries): an offset clamped to
    // the text and moved back to the nearest boundary.
    [[nodiscard]] bool is_boundary(std::size_t offset) const;
    [[nodiscard]] std::size_t floor_boundary(std::size_t offset) const;
    // The character at a boundary (U+FFFD for a malformed sequence) and its length.
    [[nodiscard]] char32_t char_at(std::size_t offset, std::size_t* length = nullptr) const;
    // Whether the character `c` begins at `offset`.
    [[nodiscard]] bool has_at(std::size_t offset, char32_t c) const;

    // Occurrences of the character `c` starting in [a, b) (whole characters only).
    [[nodiscard]] std::size_t count(char32_t c, std::size_t a = 0, std::size_t b = npos) const;
    // The first occurrence of `c` starting in [from, to), or npos.
    [[nodiscard]] std::size_t find(char32_t c, std::size_t from = 0, std::size_t to = npos) const;
    // The offset of the n-th occurrence of `c` (n from 0), or npos; and the
    // same counting from the occurrences that start at or after `from`.
    [[nodiscard]] std::size_t nth(char32_t c, std::size_t n) const { return nth_from(c, 0, n); }
    [[nodiscard]] std::size_t nth_from(char32_t c, std::size_t from, std::size_t n) const;
    // Every occurrence of `c` with the number of line feeds before it, in
    // order, found in one sweep.
    struct LineHit {
        std::size_t offset;
        std::size_t line;
    };
    [[nodiscard]] std::vector<LineHit> find_all_with_lines(char32_t c) const;
    // Whether the bytes [a, b) hold any character from U+E000 to U+E1FF.
    [[nodiscard]] bool has_markers(std::size_t a = 0, std::size_t b = npos) const;

    // Calls fn(std::string_view piece) for the pieces of [a, b), in order.
    template <class Fn>
    void for_each_piece(std::size_t a, std::size_t b, Fn&& fn) const {
        b = b > size() ? size() : b;
        if (a >= b) return;
        for (Cursor at = locate(a); !past_end(at) && at.start < b; advance(at)) {
            const std::string& bytes = chunk(at).bytes;
            const std::size_t lo = a > at.start ? a - at.start : 0;
            const std::size_t hi = b - at.start < bytes.size() ? b - at.start : bytes.size();
            if (lo < hi) fn(std::string_view(bytes).substr(lo, hi - lo));
        }
    }

    // Whether two texts hold the very same chunks, and how many chunks of this
    // text are chunks of `other` (sharing between snapshots).
    [[nodiscard]] bool shares_all(const ChunkedText& other) const;
    [[nodiscard]] std::size_t shared_chunks(const ChunkedText& other) const;
    [[nodiscard]] std::size_t chunk_count() const;
    // The index nodes and groups the text is kept in.
    [[nodiscard]] std::size_t node_count() const { return groups_.empty() ? 0 : groups_.back().nodes_end; }
    [[nodiscard]] std::size_t group_count() const { return groups_.size(); }

    // A number its owner may set after checking an invariant of its own; any
    // change resets it to 0. Copies keep it; equality ignores it.
    [[nodiscard]] std::uint64_t tag() const { return tag_; }
    void set_tag(std::uint64_t tag) { tag_ = tag; }

    friend bool operator==(const ChunkedText& a, const ChunkedText& b);
    friend bool operator==(const ChunkedText& a, std::string_view b);

    // JSON: a string.
    friend constexpr auto json_form(base::json::Tag<ChunkedText>) {
        return base::json::custom<ChunkedText>("a string", &read_json, &write_json, &json_value);
    }

private:
    // The characters whose occurrences each chunk counts: LF, then U+E009 to U+E010.
    static constexpr std::size_t kCounted = 9;

    struct Chunk {
        std::string bytes;
        std::array<std::uint32_t, kCounted> counts{};
    };
    using ChunkRef = base::Shared<Chunk>;
    // Consecutive chunks with the byte ends of each (from the node's start)
    // and the sums of their counts.
    struct Node {
        std::vector<ChunkRef> chunks;
        std::vector<std::uint32_t> ends;
        std::array<std::uint64_t, kCounted> counts{};
        [[nodiscard]] std::size_t bytes() const { return ends.empty() ? 0 : ends.back(); }
    };
    using NodeRef = base::Shared<Node>;
    // Consecutive nodes with the byte ends of each (from the group's start).
    struct Group {
        std::vector<NodeRef> nodes;
        std::vector<std::size_t> ends;
        [[nodiscard]] std::size_t bytes() const { return ends.empty() ? 0 : ends.back(); }
    };
    struct Entry {
        base::Shared<Group> group;
        std::size_t end = 0;        // bytes up to the end of this group
        std::size_t nodes_end = 0;  // nodes up to the end of this group
    };
    // A chunk: its node (counted through the text, and as the group and the
    // place in it), its place in the node, and the offset of its first byte.
    struct Cursor {
        std::size_t node = 0;
        std::size_t chunk = 0;
        std::size_t start = 0;
        std::size_t group = 0;
        std::size_t in_group = 0;
    };

    static ChunkRef make_chunk(std::string bytes);
    static base::Shared<Node> make_node(std::vector<ChunkRef> chunks);
    // The slot of `c` among the counted characters, or kCounted.
    static std::size_t counted_slot(char32_t c);

    // The group holding node n (n below node_count()), and where it starts.
    [[nodiscard]] std::size_t group_of(std::size_t n) const;
    [[nodiscard]] std::size_t group_start(std::size_t g) const { return g == 0 ? 0 : groups_[g - 1].end; }
    [[nodiscard]] std::size_t group_first_node(std::size_t g) const { return g == 0 ? 0 : groups_[g - 1].nodes_end; }
    [[nodiscard]] const Group& group(const Cursor& at) const { return *groups_[at.group].group; }
    [[nodiscard]] const Node& node(const Cursor& at) const { return *group(at).nodes[at.in_group]; }
    [[nodiscard]] const NodeRef& node_ref(std::size_t n) const;
    [[nodiscard]] const Chunk& chunk(const Cursor& at) const { return *node(at).chunks[at.chunk]; }
    [[nodiscard]] std::size_t chunk_end(const Cursor& at) const { return at.start + chunk(at).bytes.size(); }
    // The byte offset where the cursor's node ends.
    [[nodiscard]] std::size_t node_end(const Cursor& at) const {
        return group_start(at.group) + group(at).ends[at.in_group];
    }
    [[nodiscard]] bool past_end(const Cursor& at) const { return at.group >= groups_.size(); }
    // The chunk holding byte i; the last chunk for i >= size(); past the end for an empty text.
    [[nodiscard]] Cursor locate(std::size_t i) const;
    // The first chunk of node n (past the end for n == node_count()).
    [[nodiscard]] Cursor node_begin(std::size_t n) const;
    // On to the first chunk of the next node.
    void next_node(Cursor& at) const {
        at.start = node_end(at);
        at.chunk = 0;
        ++at.node;
        if (++at.in_group == group(at).nodes.size()) {
            ++at.group;
            at.in_group = 0;
        }
    }
    // On to the next chunk; past the last one, `past_end`.
    void advance(Cursor& at) const {
        if (at.chunk + 1 < node(at).chunks.size()) {
            at.start += chunk(at).bytes.size();
            ++at.chunk;
        } else {
            next_node(at);
        }
    }
    // Every chunk handle, in order.
    [[nodiscard]] std::vector<ChunkRef> all_chunks() const;
    // Cuts `bytes` into chunks and appends them to `out`.
    static void cut_into(std::string bytes, std::vector<ChunkRef>& out);
    // Replaces the nodes [n0, n1] with nodes holding `chunks`, and brings the
    // ends from there on up to date.
    void replace_nodes(std::size_t n0, std::size_t n1, std::vector<ChunkRef> chunks);
    // Replaces the nodes [n0, n1] (none for n0 == node_count()) with `fresh`,
    // the groups taking part cut afresh.
    void replace_node_range(std::size_t n0, std::size_t n1, std::vector<NodeRef> fresh);
    // Every node handle of the groups [g0, g1], in order.
    [[nodiscard]] std::vector<NodeRef> nodes_of(std::size_t g0, std::size_t g1) const;
    // Makes the text of `chunks` (in order) alone.
    void rebuild(std::vector<ChunkRef> chunks);

    static std::expected<ChunkedText, base::json::Error> read_json(const base::json::Value& v,
                                                                   const base::json::ReadOptions& options);
    static void write_json(base::json::Writer& w, const ChunkedText& x);
    static std::expected<base::json::Value, base::json::Error> json_value(const ChunkedText& x);

    std::vector<Entry> groups_;
    std::uint64_t tag_ = 0;
};

}  // namespace velmora_doc::story
