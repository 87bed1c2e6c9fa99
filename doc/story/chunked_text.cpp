#include "doc/story/chunked_text.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/utf8.hpp"

namespace velmora_doc::story {

namespace {

bool is_continuation_byte(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The UTF-8 bytes of one character.
struct EncodedChar {
    char bytes[4];
    std::size_t size;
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
    for (std::size_t at = piece.find(needle); at != std::string_view::npos; at = piece.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// Where a text built in one piece is cut: about 3/4 of the largest chunk.
constexpr std::size_t kCutTarget = ChunkedText::kMaxChunk * 3 / 4;

}  // namespace

std::size_t ChunkedText::counted_slot(char32_t c) {
    if (c == U'\n') return 0;
    if (c >= 0xE009 && c <= 0xE010) return 1 + static_cast<std::size_t>(c - 0xE009);
    return kCounted;
}

base::Shared<ChunkedText::Chunk> ChunkedText::make_chunk(std::string bytes) {
    Chunk chunk;
    const char* data = bytes.data();
    const std::size_t n = bytes.size();
    chunk.counts[0] = static_cast<std::uint32_t>(std::count(data, data + n, '\n'));
    // Marker characters U+E009 to U+E010: EE 80 89 to EE 80 90.
    for (const void* hit = std::memchr(data, 0xEE, n); hit != nullptr;) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if (at + 2 < n && static_cast<unsigned char>(data[at + 1]) == 0x80) {
            const auto third = static_cast<unsigned char>(data[at + 2]);
            if (third >= 0x89 && third <= 0x90) ++chunk.counts[1 + (third - 0x89)];
        }
        if (at + 1 >= n) break;
        hit = std::memchr(data + at + 1, 0xEE, n - at - 1);
    }
    chunk.bytes = std::move(bytes);
    return base::Shared<Chunk>(std::move(chunk));
}

std::size_t ChunkedText::chunk_of(std::size_t i) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), i,
                               [](std::size_t v, const Entry& e) { return v < e.end; });
    if (it == entries_.end()) return entries_.empty() ? 0 : entries_.size() - 1;
    return static_cast<std::size_t>(it - entries_.begin());
}

void ChunkedText::cut_into(std::string bytes, std::vector<Entry>& out) {
    const std::size_t total = bytes.size();
    if (total == 0) return;
    if (total <= kMaxChunk) {
        out.push_back(Entry{make_chunk(std::move(bytes)), 0});
        return;
    }
    const std::size_t pieces = (total + kCutTarget - 1) / kCutTarget;
    std::size_t at = 0;
    for (std::size_t p = 1; p < pieces; ++p) {
        std::size_t stop = total * p / pieces;
        // Back to a character boundary: a valid character has at most three
        // continuation bytes; malformed text is cut where it stands.
        std::size_t back = stop;
        for (std::size_t k = 0; k < 3 && back > at && is_continuation_byte(bytes[back]); ++k) --back;
        if (!is_continuation_byte(bytes[back])) stop = back;
        if (stop <= at) continue;
        out.push_back(Entry{make_chunk(bytes.substr(at, stop - at)), 0});
        at = stop;
    }
    out.push_back(Entry{make_chunk(bytes.substr(at)), 0});
}

void ChunkedText::fix_ends(std::size_t from) {
    tag_ = 0;  // every change ends here
    std::size_t end = start_of(from);
    for (std::size_t c = from; c < entries_.size(); ++c) {
        end += entries_[c].chunk->bytes.size();
        entries_[c].end = end;
    }
}

void ChunkedText::assign(std::string_view text) {
    entries_.clear();
    cut_into(std::string(text), entries_);
    fix_ends(0);
}

char ChunkedText::operator[](std::size_t i) const {
    const std::size_t c = chunk_of(i);
    return entries_[c].chunk->bytes[i - start_of(c)];
}

std::string ChunkedText::substr(std::size_t a, std::size_t b) const {
    std::string out;
    b = std::min(b, size());
    if (a < b) out.reserve(b - a);
    for_each_piece(a, b, [&](std::string_view piece) { out.append(piece); });
    return out;
}

ChunkedText ChunkedText::slice(std::size_t a, std::size_t b) const {
    ChunkedText out;
    b = std::min(b, size());
    if (a >= b) return out;
    std::size_t c = chunk_of(a);
    std::size_t start = start_of(c);
    std::string pending;  // bytes of partly covered chunks not yet cut
    auto flush = [&] {
        if (!pending.empty()) cut_into(std::exchange(pending, {}), out.entries_);
    };
    for (; c < entries_.size() && start < b; start = entries_[c].end, ++c) {
        const std::string& bytes = entries_[c].chunk->bytes;
        const std::size_t end = entries_[c].end;
        if (start >= a && end <= b) {
            flush();
            out.entries_.push_back(Entry{entries_[c].chunk, 0});
        } else {
            const std::size_t lo = a > start ? a - start : 0;
            const std::size_t hi = std::min(b, end) - start;
            pending.append(bytes, lo, hi - lo);
        }
    }
    flush();
    out.fix_ends(0);
    return out;
}

void ChunkedText::splice(std::size_t pos, std::size_t count, std::string_view text) {
    const std::size_t n = size();
    pos = std::min(pos, n);
    count = std::min(count, n - pos);
    if (count == 0 && text.empty()) return;
    if (entries_.empty()) {
        assign(text);
        return;
    }
    std::size_t c0 = chunk_of(pos);
    std::size_t c1 = count == 0 ? c0 : chunk_of(pos + count - 1);
    // Take a small neighbour in as well, so that chunks do not fragment.
    const std::size_t kept = (entries_[c1].end - start_of(c0)) - count + text.size();
    if (kept < kMaxChunk / 4) {
        if (c0 > 0 && entries_[c0 - 1].chunk->bytes.size() + kept <= kMaxChunk) --c0;
        else if (c1 + 1 < entries_.size() && entries_[c1 + 1].chunk->bytes.size() + kept <= kMaxChunk) ++c1;
    }
    const std::size_t base = start_of(c0);
    std::string merged;
    merged.reserve((entries_[c1].end - base) - count + text.size());
    for (std::size_t c = c0; c <= c1; ++c) merged.append(entries_[c].chunk->bytes);
    merged.replace(pos - base, count, text);
    std::vector<Entry> fresh;
    cut_into(std::move(merged), fresh);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(c0),
                   entries_.begin() + static_cast<std::ptrdiff_t>(c1 + 1));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(c0), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    fix_ends(c0);
}

void ChunkedText::erase(std::size_t a, std::size_t b) {
    b = std::min(b, size());
    if (a < b) splice(a, b - a, {});
}

void ChunkedText::append(const ChunkedText& other) {
    if (other.empty()) return;
    if (empty()) {
        entries_ = other.entries_;
        tag_ = 0;
        return;
    }
    const std::size_t first = entries_.size();
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    // Join the two chunks at the seam when they fit in one.
    const auto& left = entries_[first - 1].chunk->bytes;
    const auto& right = entries_[first].chunk->bytes;
    if (left.size() + right.size() <= kMaxChunk) {
        entries_[first - 1].chunk = make_chunk(left + right);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(first));
    }
    fix_ends(first - 1);
}

bool ChunkedText::is_boundary(std::size_t offset) const {
    const std::size_t n = size();
    if (offset == 0 || offset == n) return true;
    if (offset > n) return false;
    return !is_continuation_byte((*this)[offset]);
}

std::size_t ChunkedText::floor_boundary(std::size_t offset) const {
    offset = std::min(offset, size());
    while (offset > 0 && !is_boundary(offset)) --offset;
    return offset;
}

char32_t ChunkedText::char_at(std::size_t offset, std::size_t* length) const {
    if (offset >= size()) {
        if (length != nullptr) *length = 0;
        return 0;
    }
    const std::size_t c = chunk_of(offset);
    const std::string& bytes = entries_[c].chunk->bytes;
    std::size_t local = offset - start_of(c);
    const std::size_t before = local;
    const char32_t ch = base::utf8::decode(bytes, local);
    if (length != nullptr) *length = local - before;
    return ch;
}

bool ChunkedText::has_at(std::size_t offset, char32_t c) const {
    const EncodedChar e = encode_char(c);
    if (offset + e.size > size()) return false;
    for (std::size_t k = 0; k < e.size; ++k) {
        if ((*this)[offset + k] != e.bytes[k]) return false;
    }
    return true;
}

std::size_t ChunkedText::count(char32_t c, std::size_t a, std::size_t b) const {
    b = std::min(b, size());
    if (a >= b) return 0;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    std::size_t n = 0;
    std::size_t k = chunk_of(a);
    std::size_t start = start_of(k);
    for (; k < entries_.size() && start < b; start = entries_[k].end, ++k) {
        const Chunk& chunk = *entries_[k].chunk;
        const std::size_t end = entries_[k].end;
        if (slot < kCounted) {
            if (chunk.counts[slot] == 0) continue;
            if (start >= a && end <= b) {
                n += chunk.counts[slot];
                continue;
            }
        }
        const std::size_t lo = a > start ? a - start : 0;
        const std::size_t hi = std::min(b, end) - start;
        n += count_in_piece(std::string_view(chunk.bytes).substr(lo, hi - lo), e.view());
    }
    return n;
}

std::size_t ChunkedText::find(char32_t c, std::size_t from, std::size_t to) const {
    to = std::min(to, size());
    if (from >= to) return npos;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    std::size_t k = chunk_of(from);
    std::size_t start = start_of(k);
    for (; k < entries_.size() && start < to; start = entries_[k].end, ++k) {
        const Chunk& chunk = *entries_[k].chunk;
        if (slot < kCounted && chunk.counts[slot] == 0) continue;
        const std::size_t lo = from > start ? from - start : 0;
        const std::size_t hi = std::min(to, entries_[k].end) - start;
        const std::size_t at = std::string_view(chunk.bytes).substr(lo, hi - lo).find(e.view());
        if (at != std::string_view::npos) return start + lo + at;
    }
    return npos;
}

std::size_t ChunkedText::nth_from(char32_t c, std::size_t from, std::size_t n) const {
    if (from >= size()) return npos;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    std::size_t k = chunk_of(from);
    for (std::size_t start = start_of(k); k < entries_.size(); start = entries_[k].end, ++k) {
        const Chunk& chunk = *entries_[k].chunk;
        const bool whole = start >= from;
        if (slot < kCounted && whole && chunk.counts[slot] <= n) {
            n -= chunk.counts[slot];
            continue;
        }
        const std::string_view bytes(chunk.bytes);
        const std::size_t lo = whole ? 0 : from - start;
        for (std::size_t at = bytes.find(e.view(), lo); at != std::string_view::npos;
             at = bytes.find(e.view(), at + e.size)) {
            if (n == 0) return start + at;
            --n;
        }
    }
    return npos;
}

std::vector<ChunkedText::LineHit> ChunkedText::find_all_with_lines(char32_t c) const {
    std::vector<LineHit> out;
    const EncodedChar e = encode_char(c);
    const std::size_t slot = counted_slot(c);
    std::size_t line = 0;
    std::size_t start = 0;
    for (const Entry& entry : entries_) {
        const Chunk& chunk = *entry.chunk;
        if (slot < kCounted && chunk.counts[slot] == 0) {
            line += chunk.counts[0];
            start = entry.end;
            continue;
        }
        const std::string_view bytes(chunk.bytes);
        std::size_t seen = 0;  // bytes of this chunk whose line feeds are counted
        for (std::size_t at = bytes.find(e.view()); at != std::string_view::npos;
             at = bytes.find(e.view(), at + e.size)) {
            line += static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(seen),
                                                        bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            seen = at;
            out.push_back(LineHit{start + at, line});
        }
        line += static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(seen), bytes.end(), '\n'));
        start = entry.end;
    }
    return out;
}

bool ChunkedText::has_markers(std::size_t a, std::size_t b) const {
    bool found = false;
    for_each_piece(a, b, [&](std::string_view piece) {
        if (found) return;
        for (std::size_t at = piece.find('\xEE'); at != std::string_view::npos; at = piece.find('\xEE', at + 1)) {
            if (at + 1 < piece.size()) {
                const auto second = static_cast<unsigned char>(piece[at + 1]);
                if (second >= 0x80 && second <= 0x87) {
                    found = true;
                    return;
                }
            }
        }
    });
    return found;
}

bool ChunkedText::shares_all(const ChunkedText& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (std::size_t c = 0; c < entries_.size(); ++c) {
        if (!entries_[c].chunk.ptr_eq(other.entries_[c].chunk)) return false;
    }
    return true;
}

std::size_t ChunkedText::shared_chunks(const ChunkedText& other) const {
    // Both lists are in text order and shared chunks keep their order: walk them together.
    std::size_t n = 0;
    std::size_t j = 0;
    for (const Entry& e : entries_) {
        for (std::size_t k = j; k < other.entries_.size(); ++k) {
            if (e.chunk.ptr_eq(other.entries_[k].chunk)) {
                ++n;
                j = k + 1;
                break;
            }
        }
    }
    return n;
}

bool operator==(const ChunkedText& a, const ChunkedText& b) {
    if (a.size() != b.size()) return false;
    if (a.shares_all(b)) return true;
    std::size_t at = 0;
    bool equal = true;
    a.for_each_piece(0, a.size(), [&](std::string_view piece) {
        if (!equal) return;
        std::size_t k = 0;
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
        if (equal && b.substr(at, piece.size()) != piece) equal = false;
        at += piece.size();
    });
    return equal;
}

std::expected<ChunkedText, base::json::Error> ChunkedText::read_json(const base::json::Value& v,
                                                                     const base::json::ReadOptions&) {
    const auto* s = v.if_string();
    if (s == nullptr) return std::unexpected(base::json::invalid_type(v, "a string"));
    return ChunkedText(*s);
}

void ChunkedText::write_json(base::json::Writer& w, const ChunkedText& x) { w.string(x.str()); }

std::expected<base::json::Value, base::json::Error> ChunkedText::json_value(const ChunkedText& x) {
    return base::json::Value(x.str());
}

}  // namespace velmora_doc::story
