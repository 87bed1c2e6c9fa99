/*
 * Holds a text as chunks of UTF-8 bytes gathered into nodes, and nodes into groups, with byte ends
 * and character counts kept along the way so that lookups skip what they need not read. Reading
 * goes down through `locate` to a cursor and then walks from chunk to chunk. An edit goes through
 * `splice`, which merges the touched chunks, has `cut_into` cut them afresh, and passes them
 * through `replace_nodes` to `replace_node_range`, where the group list is mended. Chunks, nodes
 * and groups are built once and replaced rather than changed in place, so copies of a text can
 * share them, and `shares_all` and `shared_chunks` compare them by identity.
 */
#include "doc/story/chunked_text.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/utf8.hpp"
#include "doc/story/chunked_vec.hpp"

namespace velmora_doc::story {

namespace {

// Continuation bytes have the bit form 10xxxxxx. In U+E009, written EE 80 89, the mask gives 0xC0
// for the lead byte and 0x80 for the two that follow.
bool is_continuation_byte(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The UTF-8 bytes of one character.
struct EncodedChar {
    // Four bytes are the longest form a character takes in UTF-8.
    char bytes[4];
    std::size_t size;
    // The view points into this object, so it must not outlive it.
    [[nodiscard]] std::string_view view() const { return std::string_view(bytes, size); }
};

EncodedChar encode_char(char32_t c) {
    std::string s;
    base::utf8::append(s, c);
    EncodedChar e{};
    e.size = s.size();
    std::memcpy(e.bytes, s.data(), s.size());
    return e;
}

// Occurrences of `needle` lying wholly in `piece`.
std::size_t count_in_piece(std::string_view piece, std::string_view needle) {
    if (needle.size() == 1) return static_cast<std::size_t>(std::count(piece.begin(), piece.end(), needle[0]));
    std::size_t n = 0;
    // The search resumes behind each hit, so occurrences are counted without overlap.
    for (std::size_t at = piece.find(needle); at != std::string_view::npos; at = piece.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// Where a text built in one piece is cut: about 3/4 of the largest chunk; and
// the chunks of a node built in one piece.
constexpr std::size_t kCutTarget = ChunkedText::kMaxChunk * 3 / 4;
// Cutting below the maximum leaves a new node room for further chunks before it has to be cut
// again; the same holds for groups.
constexpr std::size_t kNodeTarget = ChunkedText::kMaxNode * 3 / 4;
constexpr std::size_t kGroupTarget = ChunkedText::kMaxGroup * 3 / 4;

// How many pieces of about `target` items `total` items are cut into, none over `most`.
std::size_t pieces_for(std::size_t total, std::size_t most, std::size_t target) {
    // Rounds total / target up once the total no longer fits in one piece. With most 8 and target
    // 6, 8 items stay one piece, 9 give (9 + 5) / 6 = 2 and 13 give 3.
    if (total == 0) return 0;
    return total <= most ? 1 : (total + target - 1) / target;
}

}  // namespace

// The place of a character in the `counts` arrays: line feed 0, the markers from 1 on, so U+E00E
// has slot 6. The result `kCounted` means that no count is kept, and callers must test for it
// before they index.
std::size_t ChunkedText::counted_slot(char32_t c) {
    if (c == U'\n') return 0;
    if (c >= 0xE009 && c <= 0xE010) return 1 + static_cast<std::size_t>(c - 0xE009);
    return kCounted;
}

// The counts taken here must use the same slots as `counted_slot`, since `count`, `find` and
// `nth_from` skip whole chunks on the strength of them. A marker is counted when all three of its
// bytes lie in this chunk.
ChunkedText::ChunkRef ChunkedText::make_chunk(std::string bytes) {
    Chunk chunk;
    const char* data = bytes.data();
    const std::size_t n = bytes.size();
    chunk.counts[0] = static_cast<std::uint32_t>(std::count(data, data + n, '\n'));
    // Marker characters U+E009 to U+E010: EE 80 89 to EE 80 90.
    for (const void* hit = std::memchr(data, 0xEE, n); hit != nullptr;) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if (at + 2 < n && static_cast<unsigned char>(data[at + 1]) == 0x80) {
            const auto third = static_cast<unsigned char>(data[at + 2]);
            // For U+E00E, EE 80 8E, the slot is 1 + (0x8E - 0x89) = 6, as in `counted_slot`.
            if (third >= 0x89 && third <= 0x90) ++chunk.counts[1 + (third - 0x89)];
        }
        // A lead byte at the very end has nothing after it to search.
        if (at + 1 >= n) break;
        hit = std::memchr(data + at + 1, 0xEE, n - at - 1);
    }
    // Moved last, because `data` points into `bytes` during the scan.
    chunk.bytes = std::move(bytes);
    return ChunkRef(std::move(chunk));
}

// Sums up the chunks so that a search can pass over the node as a whole. The ends are measured
// from the node's own start: chunks of 5, 3 and 4 bytes give 5, 8, 12. Text added before the node
// therefore leaves it valid as it is.
base::Shared<ChunkedText::Node> ChunkedText::make_node(std::vector<ChunkRef> chunks) {
    Node node;
    node.ends.reserve(chunks.size());
    std::uint32_t end = 0;
    for (const ChunkRef& c : chunks) {
        end += static_cast<std::uint32_t>(c->bytes.size());
        node.ends.push_back(end);
        for (std::size_t k = 0; k < kCounted; ++k) node.counts[k] += c->counts[k];
    }
    node.chunks = std::move(chunks);
    return base::Shared<Node>(std::move(node));
}

// `nodes_end` is exclusive, so the first entry above `n` holds the node. With values 3 and 5, node
// 2 lies in group 0 and node 3 in group 1; a number past the last node is held to the last group.
std::size_t ChunkedText::group_of(std::size_t n) const {
    const auto it = std::upper_bound(groups_.begin(), groups_.end(), n,
                                     [](std::size_t v, const Entry& e) { return v < e.nodes_end; });
    return std::min(static_cast<std::size_t>(it - groups_.begin()), groups_.size() - 1);
}

// `n` must be below `node_count()`, for the number is used as an index unchecked.
const ChunkedText::NodeRef& ChunkedText::node_ref(std::size_t n) const {
    const std::size_t g = group_of(n);
    return groups_[g].group->nodes[n - group_first_node(g)];
}

ChunkedText::Cursor ChunkedText::node_begin(std::size_t n) const {
    // Past the last node the cursor stands at the end of the text, with the group number one past
    // the last group.
    if (n >= node_count()) return Cursor{n, 0, size(), groups_.size(), 0};
    const std::size_t g = group_of(n);
    const std::size_t k = n - group_first_node(g);
    const Group& grp = *groups_[g].group;
    return Cursor{n, 0, group_start(g) + (k == 0 ? 0 : grp.ends[k - 1]), g, k};
}

// Three binary searches, over groups, nodes and chunks, each for the first end above the offset.
// An offset on a seam thus belongs to the chunk on its right: with chunk ends 5, 8, 12, offset 5
// gives chunk 1 starting at 5. The end of the text, 12, and anything beyond it give the last
// chunk, and an empty text gives a default cursor.
ChunkedText::Cursor ChunkedText::locate(std::size_t i) const {
    if (groups_.empty()) return {};
    auto it = std::upper_bound(groups_.begin(), groups_.end(), i, [](std::size_t v, const Entry& e) { return v < e.end; });
    if (it == groups_.end()) --it;
    const std::size_t g = static_cast<std::size_t>(it - groups_.begin());
    const Group& grp = *it->group;
    const std::size_t group_base = group_start(g);
    const std::size_t in_group = i - std::min(i, group_base);
    auto at_node = std::upper_bound(grp.ends.begin(), grp.ends.end(), in_group);
    if (at_node == grp.ends.end()) --at_node;
    const std::size_t k = static_cast<std::size_t>(at_node - grp.ends.begin());
    const std::size_t base = group_base + (k == 0 ? 0 : grp.ends[k - 1]);
    const Node& nd = *grp.nodes[k];
    // From here on the offset is relative to the node, as its `ends` are.
    const std::size_t local = i - std::min(i, base);
    auto at = std::upper_bound(nd.ends.begin(), nd.ends.end(), local);
    if (at == nd.ends.end()) --at;
    const std::size_t c = static_cast<std::size_t>(at - nd.ends.begin());
    return Cursor{group_first_node(g) + k, c, base + (c == 0 ? 0 : nd.ends[c - 1]), g, k};
}

std::size_t ChunkedText::chunk_count() const {
    std::size_t n = 0;
    for (const Entry& e : groups_)
        for (const NodeRef& nd : e.group->nodes) n += nd->chunks.size();
    return n;
}

std::vector<ChunkedText::ChunkRef> ChunkedText::all_chunks() const {
    std::vector<ChunkRef> out;
    out.reserve(chunk_count());
    for (const Entry& e : groups_)
        for (const NodeRef& nd : e.group->nodes) out.insert(out.end(), nd->chunks.begin(), nd->chunks.end());
    return out;
}

// Both bounds are inclusive, and a `g1` beyond the last group is cut short.
std::vector<ChunkedText::NodeRef> ChunkedText::nodes_of(std::size_t g0, std::size_t g1) const {
    std::vector<NodeRef> out;
    for (std::size_t g = g0; g <= g1 && g < groups_.size(); ++g)
        out.insert(out.end(), groups_[g].group->nodes.begin(), groups_[g].group->nodes.end());
    return out;
}

// Appends to `out` and leaves what is already there. Empty input adds nothing, so no empty chunk
// comes from here.
void ChunkedText::cut_into(std::string bytes, std::vector<ChunkRef>& out) {
    const std::size_t total = bytes.size();
    if (total == 0) return;
    if (total <= kMaxChunk) {
        out.push_back(make_chunk(std::move(bytes)));
        return;
    }
    const std::size_t pieces = (total + kCutTarget - 1) / kCutTarget;
    std::size_t at = 0;
    for (std::size_t p = 1; p < pieces; ++p) {
        // Even cuts rather than full chunks with a short rest: 10 bytes in 3 pieces would be cut
        // at 3 and 6. Since p stays below `pieces`, `stop` is a valid index into `bytes`.
        std::size_t stop = total * p / pieces;
        // Back to a character boundary: a valid character has at most three
        // continuation bytes; malformed text is cut where it stands.
        std::size_t back = stop;
        // If a three-byte character starts at 3 and the cut falls on 4, one step back finds its
        // lead byte and the cut moves to 3.
        for (std::size_t k = 0; k < 3 && back > at && is_continuation_byte(bytes[back]); ++k) --back;
        if (!is_continuation_byte(bytes[back])) stop = back;
        // Moving back may reach the previous cut; skipping this one avoids an empty chunk, and its
        // bytes go to the next piece.
        if (stop <= at) continue;
        out.push_back(make_chunk(bytes.substr(at, stop - at)));
        at = stop;
    }
    out.push_back(make_chunk(bytes.substr(at)));
}

// Replaces nodes `n0` to `n1`, both inclusive, by new ones made of `chunks`. The caller must
// include the chunks of those nodes that are to stay, since whatever is not in the list is gone.
// An empty list just removes the nodes.
void ChunkedText::replace_nodes(std::size_t n0, std::size_t n1, std::vector<ChunkRef> chunks) {
    tag_ = 0;  // every change ends here
    // Cut into nodes of roughly equal size, each at most kMaxNode chunks.
    std::vector<NodeRef> fresh;
    const std::size_t pieces = pieces_for(chunks.size(), kMaxNode, kNodeTarget);
    fresh.reserve(pieces);
    if (pieces > 0)
        cut_evenly(std::move(chunks), pieces, [&](std::vector<ChunkRef> part) { fresh.push_back(make_node(std::move(part))); });
    replace_node_range(n0, n1, std::move(fresh));
}

// Rebuilds the groups that hold nodes `n0` to `n1` with `fresh` in their place; the other groups
// keep their contents and get new running totals. An `n0` equal to the node count appends.
void ChunkedText::replace_node_range(std::size_t n0, std::size_t n1, std::vector<NodeRef> fresh) {
    const std::size_t count = node_count();
    // The nodes replaced, [a, b), and the groups they lie in, [g0, g1] (none
    // in an empty text; a group to insert into when none is replaced).
    const std::size_t a = std::min(n0, count);
    // Turns the inclusive range into a half-open one. Of 10 nodes, 4 to 4 becomes [4, 5), while
    // `n0` = 10 becomes the empty range [10, 10) at the end.
    const std::size_t b = n0 < count ? std::min(n1 + 1, count) : count;
    std::size_t g0 = 0;
    std::size_t g1 = 0;
    std::vector<NodeRef> nodes;
    if (count == 0) {
        nodes = std::move(fresh);
    } else {
        // An append has no node at `a`, so it goes into the group of the last node.
        g0 = group_of(a == count ? count - 1 : a);
        g1 = b > a ? group_of(b - 1) : g0;
        const std::size_t first = group_first_node(g0);
        std::vector<NodeRef> around = nodes_of(g0, g1);
        nodes.reserve(around.size() - (b - a) + fresh.size() + kMaxGroup);
        // What stays in front, then the new nodes, then what stays behind. With groups of 3 and 4
        // nodes, replacing node 4 by two gives `first` = 3: node 3 is kept, the two follow, then
        // nodes 5 and 6, five in all.
        nodes.insert(nodes.end(), around.begin(), around.begin() + static_cast<std::ptrdiff_t>(a - first));
        nodes.insert(nodes.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        nodes.insert(nodes.end(), around.begin() + static_cast<std::ptrdiff_t>(b - first), around.end());
        // Take a small neighbouring group in as well, so that groups do not fragment.
        if (nodes.size() < kMaxGroup / 4) {
            // A neighbour joins when the two together still fit in one group, so that the merge
            // does not lead straight to another cut.
            if (g0 > 0 && groups_[g0 - 1].group->nodes.size() + nodes.size() <= kMaxGroup) {
                --g0;
                const auto& left = groups_[g0].group->nodes;
                nodes.insert(nodes.begin(), left.begin(), left.end());
            } else if (g1 + 1 < groups_.size() && groups_[g1 + 1].group->nodes.size() + nodes.size() <= kMaxGroup) {
                ++g1;
                const auto& right = groups_[g1].group->nodes;
                nodes.insert(nodes.end(), right.begin(), right.end());
            }
        }
    }
    std::vector<Entry> made;
    // Zero when no nodes are left; the old groups are then erased with nothing put in their place.
    const std::size_t pieces = pieces_for(nodes.size(), kMaxGroup, kGroupTarget);
    made.reserve(pieces);
    if (pieces > 0)
        cut_evenly(std::move(nodes), pieces, [&](std::vector<NodeRef> part) {
            Group grp;
            grp.ends.reserve(part.size());
            std::size_t end = 0;
            // Byte ends within a group count from the group's start. The place in the whole text
            // is kept in the `Entry`, so a group further on can stay shared when the text before
            // it grows.
            for (const NodeRef& nd : part) grp.ends.push_back(end += nd->bytes());
            grp.nodes = std::move(part);
            // The two zeros are filled in by the loop at the end, once the new entry stands in the
            // list.
            made.push_back(Entry{base::Shared<Group>(std::move(grp)), 0, 0});
        });
    if (count != 0)
        groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(g0), groups_.begin() + static_cast<std::ptrdiff_t>(g1 + 1));
    groups_.insert(groups_.begin() + static_cast<std::ptrdiff_t>(g0), std::make_move_iterator(made.begin()),
                   std::make_move_iterator(made.end()));
    std::size_t end = group_start(g0);
    std::size_t nodes_end = group_first_node(g0);
    // Entries before `g0` are still right. From `g0` on the totals are summed again, because both
    // the bytes and the number of nodes before them may have changed.
    for (std::size_t g = g0; g < groups_.size(); ++g) {
        groups_[g].end = end += groups_[g].group->bytes();
        groups_[g].nodes_end = nodes_end += groups_[g].group->nodes.size();
    }
}

// With the groups cleared, the range 0 to 0 meets an empty text, and `replace_node_range` takes
// the new nodes as the whole list.
void ChunkedText::rebuild(std::vector<ChunkRef> chunks) {
    groups_.clear();
    replace_nodes(0, 0, std::move(chunks));
}

void ChunkedText::assign(std::string_view text) {
    std::vector<ChunkRef> chunks;
    cut_into(std::string(text), chunks);
    rebuild(std::move(chunks));
}

// `i` must be below `size()`. Each call searches down from the groups, so long runs are better
// read piece by piece.
char ChunkedText::operator[](std::size_t i) const {
    const Cursor at = locate(i);
    return chunk(at).bytes[i - at.start];
}

// The second argument is an end, not a length: `substr(2, 5)` gives bytes 2, 3 and 4.
std::string ChunkedText::substr(std::size_t a, std::size_t b) const {
    std::string out;
    b = std::min(b, size());
    if (a < b) out.reserve(b - a);
    for_each_piece(a, b, [&](std::string_view piece) { out.append(piece); });
    return out;
}

// Chunks wholly inside the range are shared, and those at its edges are copied in part. With
// chunks of 5, 3 and 4 bytes, `slice(2, 9)` copies bytes 2 to 4, shares the second chunk and
// copies byte 8.
ChunkedText ChunkedText::slice(std::size_t a, std::size_t b) const {
    ChunkedText out;
    b = std::min(b, size());
    if (a >= b) return out;
    std::vector<ChunkRef> chunks;
    std::string pending;  // bytes of partly covered chunks not yet cut
    auto flush = [&] {
        if (!pending.empty()) cut_into(std::exchange(pending, {}), chunks);
    };
    for (Cursor at = locate(a); !past_end(at) && at.start < b; advance(at)) {
        const std::string& bytes = chunk(at).bytes;
        const std::size_t end = at.start + bytes.size();
        if (at.start >= a && end <= b) {
            // Copied bytes waiting in `pending` come before this chunk in the text, so they must
            // go out first.
            flush();
            chunks.push_back(node(at).chunks[at.chunk]);
        } else {
            const std::size_t lo = a > at.start ? a - at.start : 0;
            const std::size_t hi = std::min(b, end) - at.start;
            pending.append(bytes, lo, hi - lo);
        }
    }
    flush();
    out.rebuild(std::move(chunks));
    return out;
}

// Replaces `count` bytes at `pos` by `text`; a position or count that reaches too far is cut to
// the size. `text` may be a view into this very text: it is copied into `merged` before any chunk
// is given up.
void ChunkedText::splice(std::size_t pos, std::size_t count, std::string_view text) {
    const std::size_t n = size();
    pos = std::min(pos, n);
    count = std::min(count, n - pos);
    if (count == 0 && text.empty()) return;
    if (groups_.empty()) {
        assign(text);
        return;
    }
    Cursor first = locate(pos);
    // Looks up the last byte removed, not the one after it. With chunks of 5, 3 and 4 bytes,
    // removing 3 at 5 touches the second chunk alone, where offset 8 would draw in the third.
    Cursor last = count == 0 ? first : locate(pos + count - 1);
    const auto chunk_size = [this](const Cursor& at) { return chunk(at).bytes.size(); };
    // Take a small neighbour in as well, so that chunks do not fragment.
    const std::size_t kept = (chunk_end(last) - first.start) - count + text.size();
    if (kept < kMaxChunk / 4) {
        bool took_left = false;
        if (first.chunk > 0 || first.node > 0) {
            Cursor before = first;
            if (first.chunk > 0) {
                --before.chunk;
            } else {
                // `node_begin` stands on the first chunk of that node, so the chunk number is
                // moved to the last one and the start is worked out again below.
                before = node_begin(first.node - 1);
                before.chunk = node(before).chunks.size() - 1;
            }
            before.start = first.start - chunk_size(before);
            if (chunk_size(before) + kept <= kMaxChunk) {
                first = before;
                took_left = true;
            }
        }
        // One neighbour at most is taken, the right one when the left is missing or too large.
        if (!took_left) {
            Cursor after = last;
            advance(after);
            if (!past_end(after) && chunk_size(after) + kept <= kMaxChunk) last = after;
        }
    }
    const std::size_t base = first.start;
    std::string merged;
    merged.reserve((chunk_end(last) - base) - count + text.size());
    for (Cursor at = first;; advance(at)) {
        merged.append(chunk(at).bytes);
        // The test comes before the advance, so that the last chunk is included and nothing after
        // it.
        if (at.node == last.node && at.chunk == last.chunk) break;
    }
    // `merged` begins at `base`: an edit at 6 in a chunk that starts at 5 lands on index 1.
    merged.replace(pos - base, count, text);
    // The chunks of the nodes taking part, the changed ones cut afresh.
    std::size_t n0 = first.node;
    std::size_t n1 = last.node;
    // These refer to nodes held by the text, so they must be used up before `replace_nodes` lets
    // go of them.
    const Node& head = node(first);
    const Node& tail = node(last);
    std::vector<ChunkRef> chunks;
    chunks.reserve(first.chunk + (tail.chunks.size() - last.chunk) + merged.size() / kCutTarget + 1);
    chunks.insert(chunks.end(), head.chunks.begin(), head.chunks.begin() + static_cast<std::ptrdiff_t>(first.chunk));
    // When all the bytes were removed this adds nothing, and a node left without chunks disappears
    // in `replace_nodes`.
    cut_into(std::move(merged), chunks);
    chunks.insert(chunks.end(), tail.chunks.begin() + static_cast<std::ptrdiff_t>(last.chunk + 1), tail.chunks.end());
    // Take a small neighbouring node in as well, so that nodes do not fragment.
    if (chunks.size() < kMaxNode / 4) {
        // As with chunks, a single neighbour joins, and only if the result still fits in one node.
        if (n0 > 0 && node_ref(n0 - 1)->chunks.size() + chunks.size() <= kMaxNode) {
            --n0;
            const auto& left = node_ref(n0)->chunks;
            chunks.insert(chunks.begin(), left.begin(), left.end());
        } else if (n1 + 1 < node_count() && node_ref(n1 + 1)->chunks.size() + chunks.size() <= kMaxNode) {
            ++n1;
            const auto& right = node_ref(n1)->chunks;
            chunks.insert(chunks.end(), right.begin(), right.end());
        }
    }
    replace_nodes(n0, n1, std::move(chunks));
}

void ChunkedText::erase(std::size_t a, std::size_t b) {
    b = std::min(b, size());
    if (a < b) splice(a, b - a, {});
}

void ChunkedText::append(const ChunkedText& other) {
    if (other.empty()) return;
    if (&other == this) {
        // The text would otherwise change while its own nodes are being read; the copy keeps them
        // as they were.
        const ChunkedText copy = other;
        append(copy);
        return;
    }
    if (empty()) {
        // An empty text takes over the other's groups as they are. This path does not pass through
        // `replace_nodes`, so it resets `tag_` itself.
        groups_ = other.groups_;
        tag_ = 0;
        return;
    }
    // The last node of this text and the first of the other are rebuilt
    // around the seam; the nodes beyond them are shared.
    const std::size_t last = node_count() - 1;
    std::vector<ChunkRef> chunks = node_ref(last)->chunks;
    const auto& right = other.node_ref(0)->chunks;
    // Join the two chunks at the seam when they fit in one.
    const std::string& left_bytes = chunks.back()->bytes;
    const std::string& right_bytes = right.front()->bytes;
    std::size_t from = 0;
    if (left_bytes.size() + right_bytes.size() <= kMaxChunk) {
        // The joined string is complete before the assignment drops the chunk that `left_bytes`
        // refers to. Setting `from` to 1 then leaves out the right chunk, whose bytes are already
        // in.
        chunks.back() = make_chunk(left_bytes + right_bytes);
        from = 1;
    }
    chunks.insert(chunks.end(), right.begin() + static_cast<std::ptrdiff_t>(from), right.end());
    replace_nodes(last, last, std::move(chunks));
    std::vector<NodeRef> beyond = other.nodes_of(0, other.groups_.size() - 1);
    // The first node of the other text went in with the seam.
    beyond.erase(beyond.begin());
    // The node count is read anew, since rebuilding the seam may have split the last node in two.
    if (!beyond.empty()) replace_node_range(node_count(), node_count(), std::move(beyond));
}

// Both ends of the text count as boundaries, also when it is empty; an offset beyond the end does
// not.
bool ChunkedText::is_boundary(std::size_t offset) const {
    const std::size_t n = size();
    if (offset == 0 || offset == n) return true;
    if (offset > n) return false;
    return !is_continuation_byte((*this)[offset]);
}

// With a three-byte character at offsets 3 to 5, both 4 and 5 give 3.
std::size_t ChunkedText::floor_boundary(std::size_t offset) const {
    offset = std::min(offset, size());
    while (offset > 0 && !is_boundary(offset)) --offset;
    return offset;
}

// At or past the end the result is 0 with length 0. A zero character in the text also gives 0, so
// the length is what tells them apart.
char32_t ChunkedText::char_at(std::size_t offset, std::size_t* length) const {
    if (offset >= size()) {
        if (length != nullptr) *length = 0;
        return 0;
    }
    const Cursor at = locate(offset);
    const std::string& bytes = chunk(at).bytes;
    std::size_t local = offset - at.start;
    const std::size_t before = local;
    // Decoding sees this chunk's bytes alone, which is why `cut_into` looks for character
    // boundaries.
    const char32_t ch = base::utf8::decode(bytes, local);
    if (length != nullptr) *length = local - before;
    return ch;
}

// Compares byte by byte through `operator[]`, so a character that runs across a seam is recognised
// too.
bool ChunkedText::has_at(std::size_t offset, char32_t c) const {
    const EncodedChar e = encode_char(c);
    if (offset + e.size > size()) return false;
    for (std::size_t k = 0; k < e.size; ++k) {
        if ((*this)[offset + k] != e.bytes[k]) return false;
    }
    return true;
}

// Counts in [a, b), from the kept counts where a node or chunk lies wholly inside and by searching
// at the edges. Say one node has chunks [0, 5), [5, 8), [8, 12) with 2, 1 and 3 line feeds: from 2
// to 12, bytes 2 to 4 are searched, then 1 and 3 are added.
std::size_t ChunkedText::count(char32_t c, std::size_t a, std::size_t b) const {
    b = std::min(b, size());
    if (a >= b) return 0;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    std::size_t n = 0;
    Cursor at = locate(a);
    while (!past_end(at) && at.start < b) {
        const Node& here = node(at);
        // A node without the character, or wholly inside the range, at once.
        if (slot < kCounted && at.chunk == 0 && (here.counts[slot] == 0 || (at.start >= a && node_end(at) <= b))) {
            n += here.counts[slot];
            next_node(at);
            continue;
        }
        const Chunk& piece = chunk(at);
        const std::size_t end = at.start + piece.bytes.size();
        bool counted = false;
        if (slot < kCounted) {
            if (piece.counts[slot] == 0) counted = true;
            else if (at.start >= a && end <= b) {
                n += piece.counts[slot];
                counted = true;
            }
        }
        if (!counted) {
            const std::size_t lo = a > at.start ? a - at.start : 0;
            const std::size_t hi = std::min(b, end) - at.start;
            n += count_in_piece(std::string_view(piece.bytes).substr(lo, hi - lo), e.view());
        }
        advance(at);
    }
    return n;
}

// The character must end at or before `to`; one that is cut by it is not found.
std::size_t ChunkedText::find(char32_t c, std::size_t from, std::size_t to) const {
    to = std::min(to, size());
    if (from >= to) return npos;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    Cursor at = locate(from);
    while (!past_end(at) && at.start < to) {
        if (slot < kCounted && at.chunk == 0 && node(at).counts[slot] == 0) {
            next_node(at);
            continue;
        }
        const Chunk& piece = chunk(at);
        if (slot >= kCounted || piece.counts[slot] != 0) {
            const std::size_t lo = from > at.start ? from - at.start : 0;
            const std::size_t hi = std::min(to, at.start + piece.bytes.size()) - at.start;
            const std::size_t hit = std::string_view(piece.bytes).substr(lo, hi - lo).find(e.view());
            // The hit is relative to the searched part: chunk start 8, `from` 10 and a hit at 1
            // give 8 + 2 + 1 = 11.
            if (hit != std::string_view::npos) return at.start + lo + hit;
        }
        advance(at);
    }
    return npos;
}

// `n` counts from zero, so 0 asks for the first occurrence at or after `from`.
std::size_t ChunkedText::nth_from(char32_t c, std::size_t from, std::size_t n) const {
    if (from >= size()) return npos;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    Cursor at = locate(from);
    while (!past_end(at)) {
        // A chunk that begins before `from` may hold occurrences that must not count, so its kept
        // counts are of no use here.
        const bool whole = at.start >= from;
        // A count equal to `n` is skipped as well. With n = 3, a node holding 3 has numbers 0 to
        // 2; passing it leaves n = 0, the first one after it.
        if (slot < kCounted && whole && at.chunk == 0 && node(at).counts[slot] <= n) {
            n -= node(at).counts[slot];
            next_node(at);
            continue;
        }
        const Chunk& piece = chunk(at);
        if (slot < kCounted && whole && piece.counts[slot] <= n) {
            n -= piece.counts[slot];
            advance(at);
            continue;
        }
        const std::string_view bytes(piece.bytes);
        const std::size_t lo = whole ? 0 : from - at.start;
        for (std::size_t hit = bytes.find(e.view(), lo); hit != std::string_view::npos;
             hit = bytes.find(e.view(), hit + e.size)) {
            if (n == 0) return at.start + hit;
            --n;
        }
        advance(at);
    }
    return npos;
}

// Gives each hit the number of line feeds before it, so lines count from zero. Everything is done
// in one pass, and nodes and chunks without the character add just their line feed count.
std::vector<ChunkedText::LineHit> ChunkedText::find_all_with_lines(char32_t c) const {
    std::vector<LineHit> out;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    std::size_t line = 0;
    for (Cursor at = node_begin(0); !past_end(at); next_node(at)) {
        const Node& here = node(at);
        if (slot < kCounted && here.counts[slot] == 0) {
            line += here.counts[0];
            continue;
        }
        std::size_t start = at.start;
        for (const ChunkRef& ref : here.chunks) {
            const Chunk& piece = *ref;
            if (slot < kCounted && piece.counts[slot] == 0) {
                line += piece.counts[0];
                start += piece.bytes.size();
                continue;
            }
            const std::string_view bytes(piece.bytes);
            std::size_t seen = 0;  // bytes of this chunk whose line feeds are counted
            // This `at` is an offset within the chunk and hides the cursor of the outer loop.
            for (std::size_t at = bytes.find(e.view()); at != std::string_view::npos;
                 at = bytes.find(e.view(), at + e.size)) {
                line += static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(seen),
                                                            bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
                seen = at;
                out.push_back(LineHit{start + at, line});
            }
            // Line feeds behind the last hit belong to the line number the next chunk starts with.
            line += static_cast<std::size_t>(
                std::count(bytes.begin() + static_cast<std::ptrdiff_t>(seen), bytes.end(), '\n'));
            start += piece.bytes.size();
        }
    }
    return out;
}

bool ChunkedText::has_markers(std::size_t a, std::size_t b) const {
    bool found = false;
    for_each_piece(a, b, [&](std::string_view piece) {
        // The walk over the pieces goes on after a hit, so the remaining pieces return at once.
        if (found) return;
        for (std::size_t at = piece.find('\xEE'); at != std::string_view::npos; at = piece.find('\xEE', at + 1)) {
            if (at + 1 < piece.size()) {
                const auto second = static_cast<unsigned char>(piece[at + 1]);
                // EE followed by 80 to 87 covers U+E000 to U+E1FF, a wider range than the markers
                // that have counts.
                if (second >= 0x80 && second <= 0x87) {
                    found = true;
                    return;
                }
            }
        }
    });
    return found;
}

// Compares identity and reads no bytes, going down a level only where two groups or nodes differ.
// True means equal text; false says nothing about that, for equal bytes may lie in separate chunks
// or be grouped differently.
bool ChunkedText::shares_all(const ChunkedText& other) const {
    if (groups_.size() != other.groups_.size()) return false;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        if (groups_[g].group.ptr_eq(other.groups_[g].group)) continue;
        const auto& my_nodes = groups_[g].group->nodes;
        const auto& their_nodes = other.groups_[g].group->nodes;
        if (my_nodes.size() != their_nodes.size()) return false;
        for (std::size_t n = 0; n < my_nodes.size(); ++n) {
            if (my_nodes[n].ptr_eq(their_nodes[n])) continue;
            const auto& mine = my_nodes[n]->chunks;
            const auto& theirs = their_nodes[n]->chunks;
            if (mine.size() != theirs.size()) return false;
            for (std::size_t c = 0; c < mine.size(); ++c) {
                if (!mine[c].ptr_eq(theirs[c])) return false;
            }
        }
    }
    return true;
}

std::size_t ChunkedText::shared_chunks(const ChunkedText& other) const {
    // Both lists are in text order and shared chunks keep their order: walk them together.
    const std::vector<ChunkRef> mine = all_chunks();
    const std::vector<ChunkRef> theirs = other.all_chunks();
    std::size_t n = 0;
    std::size_t j = 0;
    for (const ChunkRef& c : mine) {
        // A chunk that is not found leaves `j` in place, so later ones can still match: A X C
        // against A B C counts A and C.
        for (std::size_t k = j; k < theirs.size(); ++k) {
            if (c.ptr_eq(theirs[k])) {
                ++n;
                j = k + 1;
                break;
            }
        }
    }
    return n;
}

// Tries the cheap answers first, size and then sharing, before it compares bytes.
bool operator==(const ChunkedText& a, const ChunkedText& b) {
    if (a.size() != b.size()) return false;
    if (a.shares_all(b)) return true;
    std::size_t at = 0;
    bool equal = true;
    a.for_each_piece(0, a.size(), [&](std::string_view piece) {
        if (!equal) return;
        std::size_t k = 0;
        // The two texts may be cut at different places. Against pieces of 4 and 4, a piece of 5 is
        // compared with 4 bytes and then 1, with `k` marking how far into it the comparison has
        // come.
        b.for_each_piece(at, at + piece.size(), [&](std::string_view other) {
            if (equal && piece.substr(k, other.size()) != other) equal = false;
            k += other.size();
        });
        at += piece.size();
    });
    return equal;
}

bool operator==(const ChunkedText& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::size_t at = 0;
    bool equal = true;
    a.for_each_piece(0, a.size(), [&](std::string_view piece) {
        // Equal sizes, checked above, keep `at` within `b`; `substr` throws on a start beyond the
        // end.
        if (equal && b.substr(at, piece.size()) != piece) equal = false;
        at += piece.size();
    });
    return equal;
}

}  // namespace velmora_doc::story
