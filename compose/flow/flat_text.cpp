#include "compose/flow/flat_text.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velmora_compose {

namespace {

std::vector<std::string_view> pieces_of(const velmora_doc::story::ChunkedText& text) {
    std::vector<std::string_view> pieces;
    pieces.reserve(text.chunk_count());
    text.for_each_piece(0, text.size(), [&](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

bool same_piece(std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }

// Calls found(offset) for each byte `byte` of text[from, to).
template <class Found>
void find_bytes(const std::string& text, std::size_t from, std::size_t to, char byte, Found&& found) {
    const char* end = text.data() + to;
    for (const char* at = text.data() + from;
         (at = static_cast<const char*>(std::memchr(at, byte, static_cast<std::size_t>(end - at)))) != nullptr; ++at)
        found(static_cast<std::size_t>(at - text.data()));
}

}  // namespace

void FlatText::update(const velmora_doc::story::ChunkedText& now) {
    const std::size_t before = made_from.size(), after = now.size();
    // Bytes both texts hold in the same chunks, at the start and at the end.
    std::size_t head = 0, tail = 0;
    if (text.size() == before && !paras.empty()) {
        const std::vector<std::string_view> old_pieces = pieces_of(made_from), new_pieces = pieces_of(now);
        std::size_t i = 0;
        for (; i < old_pieces.size() && i < new_pieces.size() && same_piece(old_pieces[i], new_pieces[i]); ++i)
            head += old_pieces[i].size();
        for (std::size_t k = 1; k + i <= old_pieces.size() && k + i <= new_pieces.size() &&
                                same_piece(old_pieces[old_pieces.size() - k], new_pieces[new_pieces.size() - k]);
             ++k)
            tail += old_pieces[old_pieces.size() - k].size();
    } else {
        text.clear();
        paras.clear();
        markers.clear();
    }
    same_head = head;
    same_tail = head == before && before == after ? after : tail;  // all of it when nothing changed
    const std::size_t old_end = before - tail, new_end = after - tail;  // the end of the bytes between
    const std::int64_t moved = static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
    const auto shifted = [&](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + moved);
    };
    // A text that grows past its room gets room for a little more, not the
    // double that std::string would take: it is kept as long as the story is
    // composed, and typing adds a few bytes at a time.
    if (const std::size_t grown = new_end + (text.size() - old_end); grown > text.capacity()) {
        std::string room;
        room.reserve(grown + std::max<std::size_t>(4096, grown / 64));
        room.append(text);
        text.swap(room);
    }
    text.replace(head, old_end - head, now.substr(head, new_end));

    // The paragraphs ending before `head` stay; those after the bytes between move.
    std::vector<velmora_doc::story::ByteRange> old_paras = std::move(paras);
    paras.clear();
    paras.reserve(old_paras.size() + 1);
    std::size_t kept = 0;
    while (kept + 1 < old_paras.size() && old_paras[kept].second < head) paras.push_back(old_paras[kept++]);
    std::size_t start = paras.empty() ? 0 : paras.back().second + 1;
    find_bytes(text, head, new_end, '\n', [&](std::size_t lf) {
        paras.emplace_back(start, lf);
        start = lf + 1;
    });
    // Old line feeds at or after `old_end`: every paragraph but the last ends at one.
    for (std::size_t p = kept; p + 1 < old_paras.size(); ++p)
        if (old_paras[p].second >= old_end) {
            const std::size_t lf = shifted(old_paras[p].second);
            paras.emplace_back(start, lf);
            start = lf + 1;
        }
    paras.emplace_back(start, after);

    std::vector<std::size_t> old_markers = std::move(markers);
    markers.clear();
    markers.reserve(old_markers.size());
    const auto past_head = std::lower_bound(old_markers.begin(), old_markers.end(), head);
    markers.assign(old_markers.begin(), past_head);
    find_bytes(text, head, new_end, static_cast<char>(0xEE), [&](std::size_t at) { markers.push_back(at); });
    for (auto it = std::lower_bound(past_head, old_markers.end(), old_end); it != old_markers.end(); ++it)
        markers.push_back(shifted(*it));
    made_from = now;
}

}  // namespace velmora_compose
