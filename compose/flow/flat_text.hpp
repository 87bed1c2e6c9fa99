// A story's text as one string, with the byte ranges of its paragraphs and
// where it holds a byte that begins a marker character, kept from one
// composition run to the next. The text is held in shared chunks that an edit
// never changes (it replaces the chunks it touches), so the chunks an edited
// text shares at either end with the text last made hold the same bytes:
// only the bytes between them are copied and searched again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "doc/story/chunked_text.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose {

struct FlatText {
    std::string text;
    std::vector<velmora_doc::story::ByteRange> paras;  // split at each line feed, as `Story::para_ranges`
    std::vector<std::size_t> markers;                  // offsets of the bytes 0xEE
    velmora_doc::story::ChunkedText made_from;         // holding the chunks it shares with later texts
    // Bytes at the start and at the end that the last `update` found in the
    // same chunks as in the text it was made from before (0 when it made the
    // text anew).
    std::size_t same_head = 0;
    std::size_t same_tail = 0;

    // Made for `now` (in place, from what it holds for `made_from` when that
    // is whole: a text given away and not handed back is made again).
    void update(const velmora_doc::story::ChunkedText& now);
};

}  // namespace velmora_compose
