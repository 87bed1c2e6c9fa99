// Hit testing a point in a frame's text, selecting the word, line, sentence,
// paragraph or story around it, and the type tool's press, drag and release:
// caret placement, extending the selection (also across table cells) and
// moving or copying the selected text by dragging it.
#include <unicode/ubrk.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "base/utf8.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/table_place.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/caret.hpp"
#include "compose/view/path_text.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/object/edit.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::story::ChunkedText;

// A marker character (a table's mark among them) takes three bytes.
constexpr std::uint64_t kSelectMarkBytes = 3;

// The character at a boundary of a UTF-8 view and its length (at least 1).
char32_t select_char_at(std::string_view s, std::size_t at, std::size_t* length) {
    // Decoding advances next past the character, so next - at is its length in bytes. The minimum
    // of 1 keeps the scanning loops in sentence_in moving forward whatever the decoder does.
    std::size_t next = at;
    const char32_t c = base::utf8::decode(s, next);
    *length = std::max<std::size_t>(next - at, 1);
    return c;
}

// How a grapheme cluster is classed for word selection: by its first character.
enum class SelectClass : std::uint8_t { Word, Space, Other };

// The word test comes first, so a character that both tests accept counts as Word.
SelectClass select_class_of(char32_t c) {
    if (is_word_char(c)) return SelectClass::Word;
    if (base::utf8::is_white_space(c)) return SelectClass::Space;
    return SelectClass::Other;
}

// The starts of the extended grapheme clusters of a text (byte offsets, the first 0).
std::vector<std::size_t> grapheme_starts(std::string_view s) {
    // The break iterator works in UTF-16 units while the stories count UTF-8 bytes, so byte_of
    // leads from each unit back to the byte where its character starts.
    std::vector<UChar> units;
    std::vector<std::size_t> byte_of;  // byte offset of every UTF-16 unit, and one for the end
    units.reserve(s.size());
    byte_of.reserve(s.size() + 1);
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t here = at;
        char32_t c = base::utf8::decode(s, at);
        // A character above the basic plane becomes a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600, which gives 0xD83D and 0xDE00. Both units record the same byte offset, which
        // keeps units and byte_of in step.
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<UChar>(0xD800 + (c >> 10)));
            units.push_back(static_cast<UChar>(0xDC00 + (c & 0x3FF)));
            byte_of.push_back(here);
            byte_of.push_back(here);
        } else {
            units.push_back(static_cast<UChar>(c));
            byte_of.push_back(here);
        }
    }
    // The extra entry lets the iterator's last boundary, units.size(), map to the end of the text.
    byte_of.push_back(s.size());
    std::vector<std::size_t> starts;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the units in place, so the vector must stay alive and unchanged until
    // ubrk_close.
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", units.data(), static_cast<std::int32_t>(units.size()), &status);
    if (U_FAILURE(status) || !it) {
        // Without the segmenter every character is a cluster of its own.
        for (std::size_t at = 0; at < s.size(); at = base::utf8::next_boundary(s, at)) starts.push_back(at);
        return starts;
    }
    for (std::int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) {
        const std::size_t byte = byte_of[std::min<std::size_t>(static_cast<std::size_t>(b), units.size())];
        // Only starts are kept: the closing boundary maps to s.size() and is dropped, as is an
        // offset equal to the one before. An empty text therefore gives an empty list.
        if (byte < s.size() && (starts.empty() || starts.back() != byte)) starts.push_back(byte);
    }
    ubrk_close(it);
    return starts;
}

bool is_sentence_terminator(char32_t c) {
    return c == U'.' || c == U'!' || c == U'?' || c == 0x2026 || c == 0x3002 || c == 0xFF01 || c == 0xFF1F;
}
// These are the terminators that end a sentence in sentence_in even with no white space after
// them.
bool is_cjk_terminator(char32_t c) { return c == 0x3002 || c == 0xFF01 || c == 0xFF1F; }
// Every sentence terminator is also a closer, so a run such as "?!" or "..." is swallowed as one
// ending, together with the quotes and brackets behind it.
bool is_sentence_closer(char32_t c) {
    switch (c) {
        case U'!': case U'"': case U'\'': case U')': case U'.': case U'?': case U']': case 0x00BB: case 0x2019:
        case 0x201D: case 0x2026: case 0x203A: case 0x3002: case 0x300D: case 0x300F: case 0xFF01: case 0xFF09:
        case 0xFF1F:
            return true;
        default:
            return false;
    }
}

// The sentence holding a relative position of one paragraph's text.
std::pair<std::size_t, std::size_t> sentence_in(std::string_view s, std::size_t pos) {
    // current is the start of the sentence being read and i the place where the search for its
    // terminator goes on. In "Hi. Yo." the first sentence is [0, 4) with its trailing space and
    // the second is [4, 7), so position 1 gives the first and position 4 the second.
    std::size_t current = 0;
    std::size_t i = 0;
    while (true) {
        // Up to a terminator; a paragraph without one more is one sentence to its end.
        std::size_t length = 0;
        char32_t term = 0;
        while (i < s.size()) {
            term = select_char_at(s, i, &length);
            if (is_sentence_terminator(term)) break;
            i += length;
        }
        if (i >= s.size()) return {current, s.size()};
        // j moves past the terminator and every closer after it, so a closing quote stays with the
        // sentence it ends.
        std::size_t j = i + length;
        while (j < s.size()) {
            std::size_t l = 0;
            if (!is_sentence_closer(select_char_at(s, j, &l))) break;
            j += l;
        }
        // Other terminators count only before white space or at the end of the text.
        if (!is_cjk_terminator(term)) {
            if (j >= s.size()) return {current, s.size()};
            std::size_t l = 0;
            if (!base::utf8::is_white_space(select_char_at(s, j, &l))) {
                // Only i moves on, not current: in "3.14" the stop at 1 is followed by a digit, so
                // the sentence still starts where it did.
                i = j;  // 3.14 or an abbreviation without a space: the sentence goes on
                continue;
            }
        }
        // White space after the ending belongs to the sentence before it, so neighbouring
        // sentences leave no gap between them.
        std::size_t next = j;
        while (next < s.size()) {
            std::size_t l = 0;
            if (!base::utf8::is_white_space(select_char_at(s, next, &l))) break;
            next += l;
        }
        // A position at the very end of the text matches no pos < next test, so the sentence that
        // reaches the end takes it.
        if (pos < next || next >= s.size()) return {current, next};
        current = next;
        i = next;
    }
}

// A position clamped to the text and moved back to a character boundary.
std::size_t on_boundary(const ChunkedText& text, std::uint64_t offset) {
    // The minimum is taken in 64 bits before the cast, so a huge offset from the parameters
    // becomes the end of the text and is not cut to a wrong smaller value.
    return text.floor_boundary(static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size())));
}

EngineError no_story_error(StoryId id) { return EngineError::from(velmora_doc::DocError::no_such_story(id)); }

// Replaces the whole selection by a text selection.
void select_text_only(DocState& state, TextSel text) {
    // Starting from an empty Selection drops selected items and table cells as well. The text
    // selection comes in by value, so a caller can build it from the selection that is being
    // replaced.
    Selection sel;
    sel.text = std::move(text);
    state.selection = std::move(sel);
    state.bump_revision();
}

Value range_result(std::size_t start, std::size_t end, StoryId story) {
    return Value(Object{{"anchor", start}, {"focus", end}, {"story", story}});
}

Value cell_json(const std::optional<CellAddr>& cell) {
    if (!cell) return Value();
    return Value(Object{{"col", cell->col}, {"row", cell->row}, {"table", cell->table}});
}

// The body of "text.selectSentence", "text.selectParagraph" and "text.selectStory".
template <class Bounds>
Result select_around(Session& session, const Value& params, std::string_view command, Bounds bounds) {
    // Bounds is called as bounds(text, pos) with pos already on a character boundary, and returns
    // absolute byte offsets in that same text. For a hit in a table cell or a note, the text is
    // that of the cell or note, not of the surrounding story.
    const auto frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad(command, "missing frame"));
    // A missing point counts as Point{}, whereas select_unit_named refuses the call.
    const Point point = point_param(params, "point").value_or(Point{});
    const auto found = hit_byte_with(session, *frame, &velmora_compose::hit, point.x, point.y);
    if (!found) return std::unexpected(bad(command, "not a text frame"));
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Story* story = text_story(*state->doc, found->story, found->cell);
    // The empty text lives in a static so that the reference below always has something lasting to
    // bind to and the story's text is not copied. When no story is found, the position is clamped
    // into this empty text.
    static const ChunkedText kNoText;
    const ChunkedText& text = story ? story->text : kNoText;
    const std::size_t pos = on_boundary(text, found->offset);
    const auto [start, end] = bounds(text, pos);
    select_text_only(*state, TextSel{found->story, start, end, *frame, found->cell});
    return range_result(start, end, found->story);
}

}  // namespace

// --- hit testing ---------------------------------------------------------------

std::optional<TextHitResult> hit_byte_with(const Session& session, ItemId frame, LineHitFn hit, double x, double y) {
    // The point is taken from outer coordinates into the frame's own, then matched against the
    // composed lines. No result comes back without a document, for an item that is not a text
    // frame, for a transform that cannot be inverted, or when the composition holds no entry for
    // the frame.
    const DocState* state = session.active_doc();
    if (!state) return std::nullopt;
    const Document& doc = *state->doc;
    const auto loc = doc.find(frame);
    if (!loc) return std::nullopt;
    const auto* item = doc.item(frame);
    const auto* text_frame = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
    if (!text_frame) return std::nullopt;
    // The text transform is applied first and the parent's second, so the inverse of the product
    // undoes both in one step.
    const auto inverse = (doc.parent_xf(*loc) * doc.text_xf(*item)).inverse();
    if (!inverse) return std::nullopt;
    velmora_geom::Point local = inverse->apply(velmora_geom::Point{x, y});

    const auto composed = session.cache->get(doc, text_frame->story);
    if (!composed) return std::nullopt;
    // A story can run through several frames, so the index of this one is looked up; the size of
    // the list stands for not found.
    std::size_t index = composed->frames.size();
    for (std::size_t f = 0; f < composed->frames.size(); ++f) {
        if (composed->frames[f].item == frame) {
            index = f;
            break;
        }
    }
    if (index == composed->frames.size()) return std::nullopt;
    // Text on a path is composed as a straight line. The point is replaced by its position along
    // that line, at the baseline height, so that the ordinary line hit below works on it.
    if (auto map = velmora_compose::PathTextMap::make(*item, composed->frames[index])) {
        local = velmora_geom::Point{map->line_x(local), map->baseline};
    }
    // Cells are asked first, then notes, and the story's own lines last, because the plain hit at
    // the end falls back to offset 0 and so always gives an answer.
    const velmora_compose::table::TextHit cell_hit = hit;
    if (auto cell = velmora_compose::table::hit_cell_with(*composed, index, cell_hit, local.x, local.y)) {
        return TextHitResult{text_frame->story, cell->position, CellAddr{cell->table, cell->row, cell->column}};
    }
    const velmora_compose::notes::HitFunction note_hit = hit;
    if (auto note = velmora_compose::notes::hit_note_with(*composed, index, note_hit, local.x, local.y)) {
        // A note is addressed like a cell: kFootnoteTable as the table, the note in the row and
        // column 0. Code that treats a cell as part of a real table must rule this value out
        // first, as place does.
        return TextHitResult{text_frame->story, note->second, CellAddr{kFootnoteTable, note->first, 0}};
    }
    return TextHitResult{text_frame->story, hit(*composed, index, local.x, local.y).value_or(0), std::nullopt};
}

// --- unit boundaries -------------------------------------------------------------

std::pair<std::size_t, std::size_t> para_bounds(const ChunkedText& text, std::size_t pos) {
    // The end is the offset of the newline, which is not included. In "ab\ncd", position 4 has one
    // newline before it, at 2, so the result is {3, 5}; position 2, on the newline itself, still
    // belongs to the first paragraph, {0, 2}. The final minimum covers a last paragraph with no
    // newline after it.
    pos = on_boundary(text, pos);
    std::size_t start = 0;
    if (pos > 0) {
        const std::size_t before = text.count(U'\n', 0, pos);
        if (before > 0) start = text.nth(U'\n', before - 1) + 1;
    }
    const std::size_t end = text.find(U'\n', pos);
    return {start, std::min(end, text.size())};
}

std::pair<std::size_t, std::size_t> word_or_spaces_at(const ChunkedText& text, std::size_t pos) {
    // The run never leaves the paragraph. In "ab  cd", position 3 is a space and gives {2, 4},
    // while position 5 gives {4, 6}.
    pos = on_boundary(text, pos);
    const auto [start, end] = para_bounds(text, pos);
    // An empty paragraph gives an empty range; going on would read starts[0] of an empty list.
    if (start >= end) return {pos, pos};
    const std::string para = text.substr(start, end);
    const std::size_t rel = pos - start;
    const auto starts = grapheme_starts(para);
    std::size_t k = 0;
    // k ends as the last cluster starting at or before the position. A position inside a cluster
    // picks that whole cluster, and one at the paragraph's end picks the last cluster.
    for (std::size_t i = 0; i < starts.size() && starts[i] <= rel; ++i) k = i;
    auto cluster_end = [&](std::size_t i) { return i + 1 < starts.size() ? starts[i + 1] : para.size(); };
    auto cluster_class = [&](std::size_t i) {
        std::size_t length = 0;
        return select_class_of(select_char_at(para, starts[i], &length));
    };
    const SelectClass cls = cluster_class(k);
    // Punctuation and other signs do not gather into runs, so one cluster is selected on its own.
    if (cls == SelectClass::Other) return {start + starts[k], start + cluster_end(k)};
    std::size_t first = k, last = k;
    while (first > 0 && cluster_class(first - 1) == cls) --first;
    while (last + 1 < starts.size() && cluster_class(last + 1) == cls) ++last;
    return {start + starts[first], start + cluster_end(last)};
}

std::optional<std::pair<std::size_t, std::size_t>> line_at(const velmora_compose::ComposedStory& composed,
                                                           std::size_t pos) {
    // An offset shared by two lines goes to the line that starts there: with lines [0, 5) and [5,
    // 9), position 5 gives the second line.
    for (const auto& frame : composed.frames) {
        for (const auto& line : frame.lines) {
            if (line.start <= pos && pos < line.end) return std::pair{line.start, line.end};
        }
    }
    // The second pass also accepts a line's end. It serves positions that no line contains, such
    // as 9 in the example above, and empty lines, whose start equals their end.
    for (const auto& frame : composed.frames) {
        for (const auto& line : frame.lines) {
            if (line.start <= pos && pos <= line.end) return std::pair{line.start, line.end};
        }
    }
    return std::nullopt;
}

std::pair<std::size_t, std::size_t> sentence_bounds(const ChunkedText& text, std::size_t pos) {
    // The paragraph is cut out first, so a sentence never crosses a newline. sentence_in works
    // with offsets from the paragraph's start, which are shifted back at the end.
    pos = on_boundary(text, pos);
    const auto [start, end] = para_bounds(text, pos);
    const auto [a, b] = sentence_in(text.substr(start, end), pos - start);
    return {start + a, start + b};
}

// --- selection commands ------------------------------------------------------------

Result select_unit_named(Session& session, const Value& params, std::string_view unit) {
    constexpr std::string_view kCommand = "text.selectAt";
    const auto frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad(kCommand, "missing frame"));
    const auto point = point_param(params, "point");
    if (!point) return std::unexpected(bad(kCommand, "missing point"));
    const auto found = hit_byte_with(session, *frame, &velmora_compose::hit_char, point->x, point->y);
    if (!found) return std::unexpected(bad(kCommand, "not a text frame"));
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Story* story = text_story(*state->doc, found->story, found->cell);
    if (!story) return std::unexpected(no_story_error(found->story));
    const ChunkedText& text = story->text;
    const std::size_t pos = on_boundary(text, found->offset);
    // The empty range at the hit stays in force when no line or paragraph is found for the
    // position, so the command then only places a caret.
    std::pair<std::size_t, std::size_t> range{pos, pos};
    if (unit == "word") {
        range = word_or_spaces_at(text, pos);
    } else if (unit == "line") {
        // Lines are numbered in the text that was hit, so for a cell or note its own composition
        // is searched and not the story's.
        const auto composed = text_composition(session.cache->get(*state->doc, found->story), found->cell);
        if (composed) range = line_at(*composed, pos).value_or(range);
    } else if (unit == "paragraph") {
        const std::size_t index = story->para_at(pos);
        if (index < story->paragraph_count()) {
            const auto para = story->para_range(index);
            // One byte past para_range's end is taken in, held to the text's size for the last
            // paragraph. This differs from para_bounds, used by select_paragraph, whose end leaves
            // the newline out.
            range = {para.first, std::min<std::size_t>(para.second + 1, text.size())};
        }
    } else if (unit == "story") {
        range = {0, text.size()};
    } else {
        return std::unexpected(bad(kCommand, fmt::format("unknown unit `{}` (word, line, paragraph or story)", unit)));
    }
    // Session state is touched only after the unit is known to be valid. A pending drag must be
    // cleared here, or the next release would act on the newly selected text as if it had been
    // dragged.
    session.caret_drag = false;
    session.typing_format.reset();
    select_text_only(*state, TextSel{found->story, range.first, range.second, *frame, found->cell});
    return range_result(range.first, range.second, found->story);
}

Result select_word(Session& session, const Value& params) { return select_unit_named(session, params, "word"); }

Result select_unit(Session& session, const Value& params) {
    return select_unit_named(session, params, str_param(params, "unit").value_or("word"));
}

Result select_sentence(Session& session, const Value& params) {
    return select_around(session, params, "text.selectSentence", &sentence_bounds);
}

Result select_paragraph(Session& session, const Value& params) {
    return select_around(session, params, "text.selectParagraph", &para_bounds);
}

Result select_story(Session& session, const Value& params) {
    return select_around(session, params, "text.selectStory",
                         [](const ChunkedText& text, std::size_t) { return std::pair<std::size_t, std::size_t>{0, text.size()}; });
}

Result select_range(Session& session, const Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const StoryId id = id_param(params, "story").value_or(0);
    const Story* story = state->doc->story(id);
    if (!story) return std::unexpected(bad("text.select", "no such story"));
    // Anchor and focus are each clamped but not sorted, so a backward selection keeps its
    // direction. A missing focus equals the anchor and gives a caret.
    const std::size_t anchor = on_boundary(story->text, id_param(params, "anchor").value_or(0));
    const auto focus_given = id_param(params, "focus");
    const std::size_t focus = focus_given ? on_boundary(story->text, *focus_given) : anchor;
    session.typing_format.reset();
    // Without a cell, the offsets refer to the story's own text.
    select_text_only(*state, TextSel{id, anchor, focus, std::nullopt, std::nullopt});
    return Value();
}

// --- press, drag and release ----------------------------------------------------------

Result place(Session& session, const Value& params, bool extend) {
    constexpr std::string_view kCommand = "text.placeCaret";
    const auto frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad(kCommand, "missing frame"));
    const Point point = point_param(params, "point").value_or(Point{});
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Pressing in a frame with no content yet turns it into a text frame first, since the hit test
    // accepts only text frames.
    if (const auto* item = state->doc->item(*frame);
        item && std::holds_alternative<velmora_doc::item::Unassigned>(item->content)) {
        if (item->locked || object::on_locked_layer(*state->doc, *item)) {
            return std::unexpected(bad(kCommand, "the frame is locked"));
        }
        Object convert{{"ids", base::json::Array{Value(*frame)}}, {"type", "text"}};
        // The conversion is a command of its own and changes the document, so item is not used
        // after it, and the active document is fetched again below.
        if (auto done = session.execute("object.content", Value(std::move(convert))); !done) {
            return std::unexpected(done.error());
        }
    }
    const auto found = hit_byte_with(session, *frame, &velmora_compose::hit, point.x, point.y);
    if (!found) return std::unexpected(bad(kCommand, "not a text frame"));
    const Value dragging(Object{{"dragging", true}, {"story", found->story}});
    // While a press on selected text is pending, moving the pointer must leave the selection as it
    // is, because release needs it as the text to move or copy.
    if (extend && session.caret_drag) return dragging;
    DocState* doc = session.active_doc();
    if (!doc) return std::unexpected(EngineError::no_document());
    if (!extend) {
        const auto& sel = doc->selection.text;
        if (!sel) {
            session.caret_drag = false;
        } else {
            const std::uint64_t lo = std::min(sel->anchor, sel->focus), hi = std::max(sel->anchor, sel->focus);
            // The drag is armed only by a press inside a non-empty selection of the same text.
            // With 4 to 9 selected, a press at 4 or 8 arms it, and one at 9 places a caret. The
            // selection is left untouched until release decides.
            session.caret_drag = found->story == sel->story && found->cell == sel->cell && lo < hi &&
                                 lo <= found->offset && found->offset < hi;
            if (session.caret_drag) return dragging;
        }
    }
    session.typing_format.reset();
    std::uint64_t anchor = found->offset;
    const auto& current = doc->selection.text;
    // In another story, or with no text selection, the anchor stays at the hit and the result is a
    // plain caret.
    if (extend && current && current->story == found->story) {
        const auto& a = current->cell;
        const auto& b = found->cell;
        // Notes carry a cell address too, but they have no grid in which a range of cells could be
        // spanned.
        const bool a_table = a && a->table != kFootnoteTable;
        const bool b_table = b && b->table != kFootnoteTable;
        if (a_table && b_table && a->table == b->table && a != b) {
            velmora_doc::table::CellRange range;
            // The range includes both corners in whichever direction the drag runs: from row 2,
            // column 1 to row 0, column 3 it covers rows 0 to 2 and columns 1 to 3.
            range.r0 = std::min(a->row, b->row);
            range.r1 = std::max(a->row, b->row);
            range.c0 = std::min(a->col, b->col);
            range.c1 = std::max(a->col, b->col);
            // The text selection is kept beside the cells, so the next step of the drag still
            // measures from the cell where it began. Dragging back into that cell goes through
            // select_text_only, which drops the cell range again.
            doc->selection.cells = velmora_doc::selection::TableSel{found->story, a->table, range};
            doc->bump_revision();
            return Value(Object{{"cells", Object{{"c0", range.c0}, {"c1", range.c1}, {"r0", range.r0}, {"r1", range.r1}}},
                                {"story", found->story}});
        }
        // Offsets compare only within one text, so the old anchor is kept just when both ends lie
        // in the same cell or note, or both in the story's own text.
        if (a == b) anchor = current->anchor;
        // A drag between the story's own text and a table in it selects the
        // story's text in reading order, the table (its mark) whole.
        const Story* story = doc->doc->story(found->story);
        if (story && !a && b_table) {
            if (const auto mark = story->table_anchor(b->table)) {
                // The focus goes to the far side of the mark. With the mark at 20, an anchor at 10
                // gives focus 23 and an anchor at 30 gives focus 20, so the mark is inside the
                // selection both times.
                const std::uint64_t focus = *mark >= current->anchor ? *mark + kSelectMarkBytes : *mark;
                select_text_only(*doc, TextSel{found->story, current->anchor, focus, *frame, std::nullopt});
                return Value(Object{{"cell", Value()}, {"pos", focus}, {"story", found->story}});
            }
        }
        if (story && a_table && !b) {
            if (const auto mark = story->table_anchor(a->table)) {
                // Here the table is where the drag began, so the anchor takes the side of the mark
                // away from the pointer. With the mark at 20, a hit at 25 anchors at 20 and a hit
                // at 15 anchors at 23.
                anchor = found->offset >= *mark + kSelectMarkBytes ? *mark : *mark + kSelectMarkBytes;
            }
        }
    }
    select_text_only(*doc, TextSel{found->story, anchor, found->offset, *frame, found->cell});
    return Value(Object{{"cell", cell_json(found->cell)}, {"pos", found->offset}, {"story", found->story}});
}

// The links on text dragged from [min, max) of the selection's text to
// [at, end): a copy brings copies of them, cut to the copied words; a move
// takes along each link whose words all went, and one in a note or table
// that went, keeping its id. The part of a link that stayed follows its words.
void carry_dropped_links(Document& doc, const TextSel& sel, std::span<const velmora_doc::Hyperlink> carried,
                         std::size_t min, std::size_t max, std::size_t at, std::size_t end, bool copy) {
    const auto steps = cell_steps(sel.cell);
    // Offsets within the dragged text become offsets at its new place, held to the end of the
    // insertion: with at 10 and end 15, offset 2 gives 12 and offset 9 gives 15.
    const auto moved = [&](std::size_t offset) { return std::min(at + offset, end); };
    for (const velmora_doc::Hyperlink& link : carried) {
        auto placed = edit::placed_source(doc, sel.story, steps, at, end, moved,
                                          std::get<velmora_doc::hyperlink::TextSource>(link.source));
        if (!placed) continue;
        auto& links = doc.hyperlinks.make_mut();
        if (copy) {
            // carried is a separate list, so adding to the document's links does not disturb this
            // loop. The copy needs a fresh id because the original link stays.
            velmora_doc::Hyperlink made = link;
            made.id = doc.take_id();
            made.source = std::move(*placed);
            links.push_back(std::move(made));
            continue;
        }
        // carried holds the links as they were before the erase, so the current one is looked up
        // by id and skipped if it is gone.
        const auto was = std::ranges::find(links, link.id, &velmora_doc::Hyperlink::id);
        if (was == links.end()) continue;
        const auto& source = std::get<velmora_doc::hyperlink::TextSource>(was->source);
        // The range test applies only to links lying directly in the selection's text. One nested
        // deeper has offsets in another text, which cannot be compared with min and max.
        if (source.in.size() == steps.size() && (source.start < min || source.end > max)) continue;
        was->source = std::move(*placed);
    }
}

Result place_caret(Session& session, const Value& params) { return place(session, params, false); }
Result extend_to(Session& session, const Value& params) { return place(session, params, true); }

Result release(Session& session, const Value& params) {
    // The flag is read and cleared before anything can return, so no outcome leaves a drag
    // pending. A release that follows no such press does nothing.
    const bool pending = session.caret_drag;
    session.caret_drag = false;
    if (!pending) return Value();
    const auto frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad("text.release", "missing frame"));
    const Point point = point_param(params, "point").value_or(Point{});
    DocState* state = session.active_doc();
    if (!true_param(params, "moved")) {
        if (!state) return std::unexpected(EngineError::no_document());
        // The press was a plain click on selected text, so the caret is placed now. Without this
        // reset, place would find the point inside the old selection and arm the drag again.
        state->selection.text.reset();
        return place(session, Value(Object{{"frame", *frame}, {"point", base::json::Array{point.x, point.y}}}), false);
    }
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return Value();
    // A copy is taken because the edit below writes a new selection.
    const TextSel sel = *state->selection.text;
    const auto found = hit_byte_with(session, *frame, &velmora_compose::hit, point.x, point.y);
    if (!found) return Value();
    const bool copy = bool_param(params, "copy").value_or(false);
    const std::uint64_t lo = std::min(sel.anchor, sel.focus), hi = std::max(sel.anchor, sel.focus);
    std::uint64_t drop = found->offset;
    // The drop must land in the same text. With 4 to 9 selected, a move to any offset from 4 to 8
    // is ignored, while a copy may also land inside the selection.
    if (found->story != sel.story || found->cell != sel.cell || !(drop < lo || drop >= hi || copy)) return Value();
    if (const Story* from = text_story(*state->doc, sel.story, sel.cell);
        !copy && from != nullptr && from->adjust(drop) == from->adjust(hi)) {
        return Value();  // dropped right after itself: nothing moves
    }
    return session.edit([&](Document& doc, Selection& out) -> Result {
        Story* story = text_story_mut(doc, sel.story, sel.cell);
        if (!story) return std::unexpected(no_story_error(sel.story));
        // The ends and the drop go through adjust before any change, since all three must be valid
        // offsets in the text as it still stands.
        const std::size_t min = story->adjust(lo), max = story->adjust(hi);
        const Story moved = story->extract(min, max);
        const std::uint64_t moved_len = moved.text.size();
        // The links are gathered while the text is still in place; after the erase, the range no
        // longer holds the dragged words.
        const std::vector<velmora_doc::Hyperlink> carried = edit::links_in_text(doc, sel.story, sel.cell, min, max);
        std::size_t at = story->adjust(drop);
        if (!copy) {
            story->erase(min, max);
            // Erasing shifts everything behind it. With 4 to 9 moved and a drop at 12, the
            // insertion point becomes 7; a point inside the erased range would fall back to min.
            if (at > min) at -= std::min(at - min, max - min);
        }
        auto end = story->insert_story(at, moved, sel.cell ? 2 : 1);
        if (!end) return std::unexpected(bad("text.release", end.error().text()));
        carry_dropped_links(doc, sel, carried, min, max, at, *end, copy);
        // The text stays selected at its new place, so it can be dragged again.
        out.text = TextSel{sel.story, at, *end, *frame, sel.cell};
        return Value(Object{{"at", at}, {"moved", moved_len}});
    });
}

}  // namespace velmora_engine::cmd::text
