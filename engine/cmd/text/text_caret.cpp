// Caret steps over UTF-8 story text and "text.move".
#include <unicode/uchar.h>

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "compose/view/caret.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::story::ChunkedText;

char32_t caret_char_at(const ChunkedText& text, std::size_t pos, std::size_t* length) {
    const char32_t c = text.char_at(pos, length);
    // next_word adds this length to its position, so a zero from char_at is raised to 1; otherwise
    // its loop would stay on the same character forever.
    if (*length == 0) *length = 1;
    return c;
}

// The first composed line holding a position, both ends included.
const velmora_compose::Line* line_holding(const velmora_compose::ComposedStory& composed, std::size_t pos) {
    for (const auto& frame : composed.frames) {
        for (const auto& line : frame.lines) {
            if (line.start <= pos && pos <= line.end) return &line;
        }
    }
    return nullptr;
}

// "up" and "down": the position under the caret's x on the row or line above or below.
std::size_t vertical_step(const velmora_compose::ComposedStory& composed, std::size_t pos, bool up) {
    const auto caret = velmora_compose::caret(composed, pos);
    if (!caret) return pos;
    // The lines of all frames form one list, each with its frame index, so a step off the last
    // line of a frame reaches the first line of the next.
    std::vector<std::pair<std::size_t, const velmora_compose::Line*>> lines;
    for (std::size_t f = 0; f < composed.frames.size(); ++f) {
        for (const auto& line : composed.frames[f].lines) lines.emplace_back(f, &line);
    }
    std::size_t index = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = *lines[i].second;
        if (lines[i].first == caret->frame && line.start <= pos && (pos < line.end || (pos == line.end && line.ends_para))) {
            index = i;
            break;
        }
    }
    if (index == lines.size()) return pos;
    // The step is first tried between the rows of the same line. A hit on the old position is no
    // move and falls through to the neighbouring line, or the caret would stick there.
    if (auto row = velmora_compose::adjacent_row(*lines[index].second, up, caret->x, caret->baseline)) {
        if (auto hit = velmora_compose::hit(composed, caret->frame, caret->x, *row); hit && *hit != pos) return *hit;
    }
    if (up ? index == 0 : index + 1 >= lines.size()) return pos;
    const auto& [frame, line] = lines[up ? index - 1 : index + 1];
    // The probe uses the neighbour's own frame, the caret's x and a height 1.0 less than the
    // line's baseline. Without a hit the position stays as it was.
    return velmora_compose::hit(composed, frame, caret->x, line->baseline - 1.0).value_or(pos);
}

}  // namespace

bool is_word_char(char32_t c) {
    // Apostrophes count as word characters, so "don't" is one word. Title case relies on this too,
    // while sentence case excludes them again in case_is_alnum.
    if (c == U'\'' || c == 0x2019) return true;
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// A position inside a character counts as its start: in a text of one two-byte character, 0 and 1
// both lead to 2. The result never passes the end of the text.
std::size_t next_char(const ChunkedText& text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    std::size_t length = 0;
    (void)caret_char_at(text, text.floor_boundary(pos), &length);
    return std::min(text.floor_boundary(pos) + length, text.size());
}

std::size_t prev_char(const ChunkedText& text, std::size_t pos) {
    if (pos == 0) return 0;
    // One byte back lands on or inside the previous character, and flooring finds its start: with
    // a one-byte and then a two-byte character, 3 becomes 2 and then 1.
    return text.floor_boundary(std::min(pos, text.size()) - 1);
}

// Skips any non-word characters, then the word after them, and stops at that word's end, not at
// the start of the next: in "foo, bar" 0 leads to 3, and 3 leads to 8.
std::size_t next_word(const ChunkedText& text, std::size_t pos) {
    std::size_t at = text.floor_boundary(pos);
    bool seen_word = false;
    while (at < text.size()) {
        std::size_t length = 0;
        const bool word = is_word_char(caret_char_at(text, at, &length));
        if (!word && seen_word) return at;
        seen_word = seen_word || word;
        at += length;
    }
    return text.size();
}

// The mirror of next_word, stopping at the start of a word: in "foo, bar" 8 leads to 5, and 5
// leads to 0. Each character is examined before `at` moves over it, so `at` still marks the word's
// first character when the loop returns.
std::size_t prev_word(const ChunkedText& text, std::size_t pos) {
    std::size_t at = text.floor_boundary(pos);
    bool seen_word = false;
    while (at > 0) {
        const std::size_t before = text.floor_boundary(at - 1);
        std::size_t length = 0;
        const bool word = is_word_char(caret_char_at(text, before, &length));
        if (!word && seen_word) return at;
        seen_word = seen_word || word;
        at = before;
    }
    return 0;
}

velmora_compose::SharedComposed text_composition(velmora_compose::SharedComposed composed,
                                                 const std::optional<CellAddr>& cell) {
    if (!composed || !cell) return composed;
    // For a footnote the address carries the note's id in `row`; `col` plays no part.
    if (cell->table == kFootnoteTable) {
        for (const auto& frame : composed->frames) {
            for (const auto& note : frame.notes) {
                if (note.note == cell->row && note.text) return note.text;
            }
        }
        return composed;
    }
    velmora_compose::SharedComposed first;
    for (const auto& frame : composed->frames) {
        for (const auto& fragment : frame.tables) {
            if (fragment.table != cell->table) continue;
            // Only the cells of the cell's row are read.
            const auto& rows = fragment.cells.rows();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (rows[r].row != cell->row) continue;
                for (std::size_t k = 0; k < rows[r].cells->size(); ++k) {
                    const auto placed = fragment.cells.cell(r, k);
                    if (placed.column != cell->col || !placed.story) continue;
                    // A cell can be placed more than once across fragments. The placement not
                    // marked as repeated wins at once; the first repeated one is kept only as a
                    // fallback, and the outer composition is the last resort.
                    if (!placed.repeated) return placed.story;
                    if (!first) first = placed.story;
                }
            }
        }
    }
    return first ? first : composed;
}

Result move_caret(Session& session, const Value& params) {
    const std::string dir(str_param(params, "dir").value_or("right"));
    const bool extend = true_param(params, "extend");
    const bool word = true_param(params, "word");
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad("text.move", "no caret"));
    const TextSel sel = *state->selection.text;
    const Story* story = text_story(*state->doc, sel.story, sel.cell);
    if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(sel.story)));
    const ChunkedText& text = story->text;
    const auto composed = text_composition(session.cache->get(*state->doc, sel.story), sel.cell);

    // The stored focus may lie past the text or inside a character, so it is clamped and floored
    // before any step starts from it.
    const std::size_t p = text.floor_boundary(static_cast<std::size_t>(std::min<std::uint64_t>(sel.focus, text.size())));
    std::string turned = dir;
    if (auto caret = velmora_compose::caret(*composed, p);
        caret && caret->frame < composed->frames.size() && composed->frames[caret->frame].vertical) {
        // In a vertical frame the arrows turn by a quarter: up and down walk along the line, left
        // and right change lines. The tests read `dir`, not `turned`, so "up" becomes "left"
        // without being turned again into "down".
        if (dir == "up") turned = "left";
        if (dir == "down") turned = "right";
        if (dir == "left") turned = "down";
        if (dir == "right") turned = "up";
    }
    auto on_text = [&](std::uint64_t offset) {
        return text.floor_boundary(static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size())));
    };

    std::size_t q = p;
    if (turned == "left" || turned == "right") {
        const bool left = turned == "left";
        // A plain arrow on a range only collapses it, even with `word` set: anchor 7 and focus 2
        // give 2 for left and 7 for right.
        if (!extend && sel.anchor != sel.focus) {
            q = on_text(left ? std::min(sel.anchor, sel.focus) : std::max(sel.anchor, sel.focus));
        } else if (word) {
            // Equal flags mean forward in the text: left on a right-to-left line, or right on a
            // left-to-right one. The character fallback below uses the same test.
            q = left == velmora_compose::line_rtl(*composed, p) ? next_word(text, p) : prev_word(text, p);
        } else if (auto visual = velmora_compose::visual_step(*composed, p, left)) {
            q = on_text(*visual);
        } else {
            q = left == velmora_compose::line_rtl(*composed, p) ? next_char(text, p) : prev_char(text, p);
        }
    } else if (turned == "up" || turned == "down") {
        q = on_text(vertical_step(*composed, p, turned == "up"));
    } else if (turned == "lineStart" || turned == "lineEnd") {
        const auto* line = line_holding(*composed, p);
        q = line ? on_text(turned == "lineStart" ? line->start : line->end) : (turned == "lineStart" ? 0 : text.size());
    } else if (turned == "storyStart") {
        q = 0;
    } else if (turned == "storyEnd") {
        q = text.size();
    } else {
        // The message names the direction as given, and the selection has not been touched yet.
        return std::unexpected(bad("text.move", fmt::format("unknown dir `{}`", dir)));
    }

    // Any successful move drops the held typing format, even one that ends where it began.
    session.typing_format.reset();
    TextSel& now = *state->selection.text;
    now.focus = q;
    if (!extend) now.anchor = q;
    state->bump_revision();
    return Value(Object{{"pos", q}});
}

}  // namespace velmora_engine::cmd::text
