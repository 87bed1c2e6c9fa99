// Formatting targets, character and paragraph formatting, the typing format
// held at a bare caret, the effective character format, the size steps and
// the selection attributes.
#include <fmt/format.h>

#include <algorithm>

#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/para_edit.hpp"
#include "doc/document/errors.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "doc/text/format_ops.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::attrs::CharAttrs;
using velmora_doc::attrs::ParaAttrs;

// The keys of an attribute object whose value is null, in key order.
std::vector<std::string> null_keys(const Value& attrs) {
    std::vector<std::string> out;
    // A value that is not an object gives an empty list.
    if (const Object* object = attrs.if_object()) {
        for (const auto& [key, value] : *object) {
            if (value.is_null()) out.push_back(key);
        }
    }
    return out;
}

// Two absent addresses are equal: both then mean the story's own text rather than a cell or note.
bool same_cell(const std::optional<CellAddr>& a, const std::optional<CellAddr>& b) { return a == b; }

EngineError missing_story(StoryId id) { return EngineError::from(velmora_doc::DocError::no_such_story(id)); }

}  // namespace

// The run read at a target: for a range the one holding its first byte; at a
// caret the one holding the character before it (the first run at 0); past
// all runs the last; none without runs.
const velmora_doc::story::CharRun* run_at_target(const Story& story, std::uint64_t start, std::uint64_t end) {
    const velmora_doc::story::CharRun* last = nullptr;
    std::uint64_t run_start = 0;
    for (const auto& run : story.chars) {
        const std::uint64_t run_end = run_start + run->len;
        // With runs 0 to 5 and 5 to 9, the range 5 to 7 reads the second run, but a caret at 5
        // reads the first. The test `run_start < start` keeps a zero-length run from matching a
        // caret at its own position; if it is the only run, `last` still returns it.
        if (start < end ? start < run_end : (start < run_end || (run_start < start && start == run_end))) {
            return &*run;
        }
        last = &*run;
        run_start = run_end;
    }
    return last;
}

// --- the text a selection designates ---------------------------------------

const Story* text_story(const Document& doc, StoryId id, const std::optional<CellAddr>& cell) {
    // Without a cell the story itself is the answer. With one, the address names either a
    // footnote, by its id in `row`, or a table cell; a null result means that the story, note,
    // table or cell does not exist.
    const Story* story = doc.story(id);
    if (!story || !cell) return story;
    if (cell->table == kFootnoteTable) {
        for (const auto& note : story->notes) {
            if (note->id == cell->row) return &note->text;
        }
        return nullptr;
    }
    const auto* table = story->tables.find(cell->table);
    if (!table) return nullptr;
    const auto& grid = **table;
    // Row and column are checked separately because the flat index cannot tell them apart: in a
    // grid of 3 columns, row 0 column 3 would give index 3, which is row 1 column 0.
    if (cell->row >= grid.row_count() || cell->col >= grid.column_count()) return nullptr;
    const std::uint64_t index = cell->row * grid.column_count() + cell->col;
    return index < grid.cells.size() ? &grid.cells[index].text : nullptr;
}

Story* text_story_mut(Document& doc, StoryId id, const std::optional<CellAddr>& cell) {
    // The read-only lookup runs first, so a bad address fails before mutable access is requested.
    // It also makes the row and column checks that the index computation below relies on.
    if (!text_story(doc, id, cell)) return nullptr;
    Story* story = doc.story_mut(id);
    if (!story || !cell) return story;
    if (cell->table == kFootnoteTable) {
        auto* note = story->note_mut(cell->row);
        return note ? &note->text : nullptr;
    }
    auto* table = story->table_mut(cell->table);
    if (!table) return nullptr;
    const std::uint64_t index = cell->row * table->column_count() + cell->col;
    return index < table->cells.size() ? &table->cells[index].text : nullptr;
}

// The path form of a cell address, which steps_cell turns back. A note's column is not carried
// over and returns as 0.
std::vector<velmora_doc::hyperlink::StoryStep> cell_steps(const std::optional<CellAddr>& cell) {
    if (!cell) return {};
    if (cell->table == kFootnoteTable) return {velmora_doc::hyperlink::NoteStep{cell->row}};
    return {velmora_doc::hyperlink::CellStep{cell->table, cell->row, cell->col}};
}

// The two levels of optional differ in meaning: an empty outer value says the path is too deep for
// one cell address, while an empty inner value says the path leads to the story's own text.
std::optional<std::optional<CellAddr>> steps_cell(std::span<const velmora_doc::hyperlink::StoryStep> steps) {
    // This must be an empty inner optional; `std::nullopt` here would read as a path that cannot
    // be expressed.
    if (steps.empty()) return std::optional<CellAddr>();
    if (steps.size() > 1) return std::nullopt;
    if (const auto* note = std::get_if<velmora_doc::hyperlink::NoteStep>(&steps.front())) {
        return std::optional<CellAddr>(CellAddr{kFootnoteTable, note->id, 0});
    }
    const auto& cell = std::get<velmora_doc::hyperlink::CellStep>(steps.front());
    return std::optional<CellAddr>(CellAddr{cell.table, cell.row, cell.col});
}

// --- targets and formatting ---------------------------------------------------

std::vector<Target> format_targets(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return {};
    const Document& doc = *state->doc;
    const Selection& sel = state->selection;
    if (sel.cells) {
        const Story* story = doc.story(sel.cells->story);
        const auto* table = story ? story->tables.find(sel.cells->table) : nullptr;
        if (table) {
            std::vector<Target> out;
            for (const auto& [row, col] : (*table)->selected_owners(sel.cells->range)) {
                const CellAddr addr{sel.cells->table, row, col};
                const Story* cell = text_story(doc, sel.cells->story, addr);
                // Each cell is targeted from 0 to its full length, so an empty or unresolved cell
                // yields the empty range 0 to 0.
                out.push_back(Target{addr, sel.cells->story, 0, cell ? cell->text.size() : 0});
            }
            return out;
        }
    }
    if (!sel.text) {
        std::vector<Target> out;
        for (ItemId id : sel.items) {
            const auto* item = doc.item(id);
            const auto* frame = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
            if (!frame) continue;
            // Several selected frames can show the same story; it is listed once, so that an edit
            // does not run over the same text twice.
            if (std::any_of(out.begin(), out.end(), [&](const Target& t) { return t.story == frame->story; })) continue;
            const Story* story = doc.story(frame->story);
            out.push_back(Target{std::nullopt, frame->story, 0, story ? story->text.size() : 0});
        }
        return out;
    }
    const TextSel& text = *sel.text;
    // The ends are put in order, so a selection made backwards gives the same target. A bare caret
    // gives start equal to end, which the formatting code uses to recognise it.
    return {Target{text.cell, text.story, std::min(text.anchor, text.focus), std::max(text.anchor, text.focus)}};
}


std::expected<void, EngineError> validate_char_fill(const Document& doc, const CharAttrs& attrs,
                                                    std::string_view command) {
    // Only `fill` is checked here: an absent one passes, and one that is set must name a swatch of
    // the document.
    if (!attrs.fill || doc.swatch(*attrs.fill)) return {};
    return std::unexpected(bad(command, fmt::format("unknown character fill `{}`; create a swatch with "
                                                    "`swatch.create` and use its returned name as `fill`",
                                                    *attrs.fill)));
}

// A target takes one of three ways: a range formats its characters, a caret in non-empty text
// formats only the mark of an empty paragraph, and an empty story changes its first run. A caret
// elsewhere changes nothing here, which is why format_chars holds the format aside for that case.
void apply_char_attrs(Document& doc, std::span<const Target> targets, const CharAttrs& attrs,
                      std::span<const std::string> cleared) {
    for (const Target& target : targets) {
        Story* story = text_story_mut(doc, target.story, target.cell);
        if (!story) continue;
        auto change = [&](CharFormat& format) { velmora_doc::story::ops::merge_and_clear(format, attrs, cleared); };
        if (target.start < target.end) {
            story->format_chars(target.start, target.end, change);
        } else if (!story->text.empty()) {
            if (empty_para_mark(*story, target.start)) story->format_chars(target.start, target.start + 1, change);
        } else if (!story->chars.empty()) {
            // An empty story has no characters for format_chars to cover, so its format lives in
            // the first run. A copy is changed and swapped in at index 0, and since this writes
            // `chars` directly, `rev` is raised by hand.
            velmora_doc::story::CharRun first = *story->chars[0];
            first.format_mut().over.merge(attrs);
            story->chars.erase(0);
            story->chars.insert(0, base::Shared<velmora_doc::story::CharRun>(std::move(first)));
            ++story->rev;
        }
    }
}

// Parsing, limits, the document and the fill are all checked before anything is stored, so a
// refused call leaves both the document and the held typing format as they were.
Result format_chars(Session& session, const Value& attrs) {
    CharAttrs parsed;
    if (const Object* object = attrs.if_object()) {
        for (const auto& [key, value] : *object) {
            if (auto set = parsed.set_json(key, value); !set) return std::unexpected(bad("type.char", set.error().text()));
        }
    }
    if (auto fits = reach::char_attrs_fit(parsed); !fits) return std::unexpected(bad("type.char", fits.error()));
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (auto fill = validate_char_fill(*state->doc, parsed, "type.char"); !fill) return std::unexpected(fill.error());
    std::vector<std::string> cleared = null_keys(attrs);
    std::vector<Target> targets = format_targets(session);

    // A bare caret inside text has no character to format, so the attributes are held for typing
    // and the document is not edited. Carets in an empty story or on an empty paragraph's mark go
    // on to the edit below.
    if (targets.size() == 1 && targets[0].start >= targets[0].end && state->selection.text) {
        const Story* story = text_story(*state->doc, targets[0].story, targets[0].cell);
        if (story && !story->text.empty() && !empty_para_mark(*story, targets[0].start)) {
            // A held format that still matches the selection is extended, so successive calls add
            // up; otherwise a new one starts, tied to the current selection and document serial.
            TypingFormat format = typing_format(session)
                                      ? *typing_format(session)
                                      : TypingFormat{*state->selection.text, {}, {}, state->serial};
            format.attrs.merge(parsed);
            const Object* object = attrs.if_object();
            // A key given a value now must leave the cleared list, because apply_typing_format
            // clears after merging: with "size" cleared earlier and 14 given now, the 14 would be
            // lost. A key cleared again is also removed here, so that the insert below lists it
            // once.
            std::erase_if(format.cleared, [&](const std::string& name) {
                const Value* given = object ? object->find(name) : nullptr;
                return (given && !given->is_null()) || std::ranges::find(cleared, name) != cleared.end();
            });
            format.cleared.insert(format.cleared.end(), cleared.begin(), cleared.end());
            session.typing_format = std::move(format);
            return Value();
        }
    }
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        apply_char_attrs(doc, targets, parsed, cleared);
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value();
}

Result format_paras(Session& session, const Value& attrs) {
    ParaAttrs parsed;
    static const velmora_doc::attrs::ParaProps kDefaultProps{};
    const Object* object = attrs.if_object();
    if (object) {
        for (const auto& [key, value] : *object) {
            // No particular paragraph is at hand yet, so the values are parsed over default
            // properties. The raw object is handed to apply_para_attrs as well, next to the parsed
            // form and the document's styles.
            if (auto set = velmora_doc::attrs::set_json_over(parsed, key, value, kDefaultProps); !set) {
                return std::unexpected(bad("type.para", set.error().text()));
            }
        }
    }
    if (auto fits = reach::para_attrs_fit(parsed); !fits) return std::unexpected(bad("type.para", fits.error()));
    const std::vector<std::string> cleared = null_keys(attrs);
    const std::vector<Target> targets = format_targets(session);
    const Object values = object ? *object : Object{};
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        for (const Target& target : targets) {
            Story* story = text_story_mut(doc, target.story, target.cell);
            if (!story) continue;
            const auto& styles = *doc.styles;
            // A bare caret is passed on as an empty range; unlike character formatting, paragraph
            // formatting is never held back for typing.
            story->format_paras(target.start, std::max(target.start, target.end),
                                [&](velmora_doc::story::ParaFormat& format) {
                                    velmora_doc::story::ops::apply_para_attrs(format, styles, parsed, values, cleared);
                                });
        }
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value();
}

// --- the typing format --------------------------------------------------------

const TypingFormat* typing_format(const Session& session) {
    // The held format counts only while the document serial, story, cell and selected range are
    // those it was stored with; otherwise the answer is null, though the session still holds it.
    // The pointer reaches into the session and ends with the held format.
    const DocState* state = session.active_doc();
    if (!state || !state->selection.text || !session.typing_format) return nullptr;
    const TypingFormat& format = *session.typing_format;
    const TextSel& now = *state->selection.text;
    const TextSel& then = format.sel;
    if (format.serial != state->serial || then.story != now.story || !same_cell(then.cell, now.cell)) return nullptr;
    // Comparing the smaller and larger ends ignores direction: a format held for 3 to 7 still
    // applies when the anchor is 7 and the focus 3.
    if (std::min(then.anchor, then.focus) != std::min(now.anchor, now.focus) ||
        std::max(then.anchor, then.focus) != std::max(now.anchor, now.focus)) {
        return nullptr;
    }
    return &format;
}

void apply_typing_format(CharAttrs& attrs, const TypingFormat& format) {
    attrs.merge(format.attrs);
    // Clearing comes after the merge, so a cleared key wins over a merged value. The result can be
    // ignored because format_chars has already passed each of these keys with a null value through
    // set_json.
    for (const std::string& key : format.cleared) (void)attrs.set_json(key, Value());
}

void rename_typing_swatch(Session& session, std::string_view old_name, std::string_view new_name) {
    const DocState* state = session.active_doc();
    // Only the serial is compared, not the selection: the names are updated even while
    // typing_format would report no match.
    if (!state || !session.typing_format || session.typing_format->serial != state->serial) return;
    CharAttrs& attrs = session.typing_format->attrs;
    // These four attributes refer to swatches by name. The typing format lives in the session,
    // outside the document, so a renamed swatch has to be followed here as well.
    for (auto* name : {&attrs.fill, &attrs.stroke, &attrs.underline_color, &attrs.strikethrough_color}) {
        if (*name && **name == old_name) *name = std::string(new_name);
    }
}

std::expected<CharFormat, EngineError> effective_char_format(const Session& session, const Target& target) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Story* story = text_story(*state->doc, target.story, target.cell);
    if (!story) return std::unexpected(missing_story(target.story));
    const auto* run = run_at_target(*story, target.start, target.end);
    // The format is a copy, so laying the typing format over it leaves the run unchanged. A story
    // without runs starts from an empty format.
    CharFormat format = run ? run->format() : velmora_doc::story::no_format();
    const auto& text = state->selection.text;
    if (const TypingFormat* typing = typing_format(session);
        typing && text && text->story == target.story && same_cell(text->cell, target.cell)) {
        apply_typing_format(format.over, *typing);
    }
    return format;
}

// The new size is counted from the first target and then given to all of them: a selection that
// starts at 10 and goes on at 20 becomes 12 throughout for a step of 2. At a caret the result goes
// into the typing format, which selection_attrs reads back, so repeated steps add up.
Result step_size(Session& session, double step) {
    auto attrs = selection_attrs(session, Value());
    if (!attrs) return attrs;
    double size = 12.0;
    if (const Value* chars = attrs->find("chars")) {
        if (const Value* value = chars->find("size"); value && value->is_number()) size = value->as_f64();
    }
    // The result is held between 0.1 and 1296: size 0.5 with a step of -1 gives 0.1.
    const double stepped = std::min(std::max(size + step, 0.1), 1296.0);
    return format_chars(session, Value(Object{{"size", stepped}}));
}

// --- selection attributes -----------------------------------------------------

std::string selected_text_preview(std::string_view text) {
    std::string out;
    std::size_t taken = 0;
    bool started = false;
    // The limit counts characters, not bytes, and skipped leading spaces do not use it up.
    // Trailing space is trimmed after counting, so the result can be shorter than 60 even for a
    // long text.
    for (std::size_t at = 0; at < text.size() && taken < 60;) {
        char32_t c = base::utf8::decode(text, at);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xE00E) c = U' ';
        if (!started && base::utf8::is_white_space(c)) continue;
        started = true;
        base::utf8::append(out, c);
        ++taken;
    }
    return std::string(base::utf8::trim_white_space(out));
}

Result selection_attrs(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::vector<Target> targets = format_targets(session);
    // Nothing selected is no error: the answer is an empty value. With several targets, only the
    // first is described.
    if (targets.empty()) return Value();
    const Target& target = targets.front();
    const Document& doc = *state->doc;
    const Story* story = text_story(doc, target.story, target.cell);
    if (!story) return std::unexpected(missing_story(target.story));

    const std::size_t start = story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(target.start, SIZE_MAX)));
    // A paragraph index past the end is brought back to the last one. The story must have at least
    // one paragraph, since the subtraction would wrap at zero.
    const auto& para = *story->paras[std::min(story->para_at(start), story->paras.size() - 1)];
    const auto resolved = doc.styles->resolve_para(para);
    auto format = effective_char_format(session, target);
    if (!format) return std::unexpected(format.error());
    // The paragraph is resolved first because its second result is the base on which the character
    // format is resolved.
    const auto chars = doc.styles->resolve_char(resolved.second, *format);

    // The excerpt starts at the first character that does not read as a space.
    std::string excerpt;
    const auto& text = story->text;
    // The excerpt stays empty unless the target lies within the text and starts and ends on
    // character boundaries.
    if (target.start <= target.end && target.end <= text.size() && text.is_boundary(target.start) &&
        text.is_boundary(target.end)) {
        std::size_t from = target.start;
        while (from < target.end) {
            std::size_t length = 0;
            const char32_t c = text.char_at(from, &length);
            // This test has to agree with the one in selected_text_preview. If the preview skipped
            // more characters than this loop, the bytes copied below might not cover 60
            // characters.
            if (!(c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xE00E || base::utf8::is_white_space(c))) break;
            from += std::max<std::size_t>(length, 1);
        }
        // UTF-8 needs at most 4 bytes a character, so 240 bytes hold the 60 that the preview
        // takes, and a long selection is not copied whole. A character cut at the limit lies
        // beyond the sixtieth.
        excerpt = selected_text_preview(text.substr(from, std::min<std::size_t>(target.end, from + 60 * 4)));
    }

    auto chars_json = base::json::to_value(chars);
    auto para_json = base::json::to_value(resolved.first);
    if (!chars_json || !para_json) return std::unexpected(EngineError::doc("the attributes cannot be written"));
    Object out;
    // The count comes from the effective format, so overrides held for typing are included, while
    // "paraOverrides" counts what the paragraph itself stores.
    out.insert_or_assign("charOverrides", Value(format->over.count()));
    out.insert_or_assign("characterStyle", Value(format->style));
    out.insert_or_assign("chars", std::move(*chars_json));
    out.insert_or_assign("para", std::move(*para_json));
    out.insert_or_assign("paraOverrides", Value(para.para.count()));
    out.insert_or_assign("paragraphStyle", Value(para.style));
    out.insert_or_assign("selectedText", Value(std::move(excerpt)));
    out.insert_or_assign("story", Value(target.story));
    return Value(std::move(out));
}

}  // namespace velmora_engine::cmd::text
