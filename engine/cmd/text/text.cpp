// The text module's command table and the handlers that live in it: leaving
// the text for its frame, the character and paragraph formatting rows, the
// alignment shortcuts, the switches and the size steps.
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Object;
using base::json::Value;

// "text.exitToFrame": the text selection gives way to its frame (the frame
// the caret was placed in, else the story's first frame).
Result text_exit_to_frame(Session& session, const Value&) {
    // The steps run in a fixed order: the frame is worked out from the text selection first, then
    // the item selection is rewritten, and only then is the text selection reset, because the
    // frame is read out of it. With a caret placed in frame 7, the items become just 7 and no text
    // stays selected.
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Selection& sel = state->selection;
    if (sel.text) {
        // A text selection need not carry a frame, for example when it was not made by a click in
        // one. The fallback takes the first entry of the story's frame list, so for a story
        // threaded through frames 4, 5 and 6 the result is 4, wherever in the text the caret
        // stood.
        std::optional<ItemId> frame = sel.text->frame;
        if (!frame) {
            const auto* story = state->doc->story(sel.text->story);
            if (story && !story->frames.empty()) frame = story->frames.front();
        }
        // The old items go even when no frame was found. A story that is missing or has no frames
        // therefore ends with nothing selected, and the command still succeeds.
        sel.items.clear();
        if (frame) sel.items.push_back(*frame);
        sel.text.reset();
    }
    // This and the revision step stand outside the branch. Without a text selection the selected
    // items stay as they are, but a table-cell selection is still dropped and the revision still
    // moves on.
    sel.cells.reset();
    state->bump_revision();
    return Value();
}

// The attributes of "type.char" and "type.para": `attrs` when given, else the parameters themselves.
const Value& format_attrs_of(const Value& params) {
    // When `attrs` is present it replaces the parameters entirely: {attrs: {size: 12}, tracking:
    // 5} yields only the size. Without it, {size: 12} works as the short form. The result is a
    // reference and not a copy, so it must not outlive `params`; the callers use it within one
    // expression.
    const Value* attrs = params.find("attrs");
    return attrs ? *attrs : params;
}

// The attributes are not looked at here. Reading and checking them is left to format_chars, which
// the fixed commands below also go through, so an error raised there names "type.char" even when
// another command was run. The same holds for format_paras and "type.para".
Result type_char(Session& session, const Value& params) { return format_chars(session, format_attrs_of(params)); }
Result type_para(Session& session, const Value& params) { return format_paras(session, format_attrs_of(params)); }

// Wraps a single alignment value as the attribute object format_paras expects. The value is taken
// by value so that it can be moved into the object without touching the caller's parameters.
Result align_paras_to(Session& session, Value value) { return format_paras(session, Value(Object{{"align", std::move(value)}})); }
Result type_align(Session& session, const Value& params) {
    const Value* align = params.find("align");
    // A missing `align` means left. A given one is copied and passed on whatever its JSON type, as
    // no check is made at this point.
    return align_paras_to(session, align ? *align : Value("left"));
}
Result type_align_left(Session& session, const Value&) { return align_paras_to(session, Value("left")); }
Result type_align_center(Session& session, const Value&) { return align_paras_to(session, Value("center")); }
Result type_align_right(Session& session, const Value&) { return align_paras_to(session, Value("right")); }
// Of the justified alignments this is the one that sets the last line left, as the label "Justify
// Left" in the table says. The others have no handler of their own and are reached through
// type.align.
Result type_justify(Session& session, const Value&) { return align_paras_to(session, Value("leftJustified")); }

// Sets the attribute to true whatever the text has now, so running it twice gives the same result
// as running it once. Unlike the switches below it reads no current state and takes no parameters;
// type.char is the way to give underline another value.
Result type_underline(Session& session, const Value&) { return format_chars(session, Value(Object{{"underline", true}})); }
Result type_all_caps(Session& session, const Value&) {
    // Capitalization is a choice among named values and not a boolean, so it is written as a
    // string and cannot go through switch_char_attr, which reads an optional<bool>.
    return format_chars(session, Value(Object{{"capitalization", "allCaps"}}));
}

// A switch: `on` when it is a boolean, else the opposite of the run's own
// override where the first target starts (one character in for a range).
Result switch_char_attr(Session& session, const Value& params, std::string_view key,
                   std::optional<bool> velmora_doc::attrs::CharAttrs::*field) {
    // `key` names the attribute that is written and `field` the override that is read, so both
    // must designate the same attribute or the switch would flip on the state of another one. True
    // is also the answer when nothing can be read: no active document, no targets, a text that
    // cannot be found, or a text without runs.
    bool state = true;
    if (auto on = bool_param(params, "on")) {
        state = *on;
    } else if (const DocState* doc = session.active_doc()) {
        // Only the first target decides, and the single result is then written to all of them.
        // With two cells selected, the first switched on and the second off, both end up off, so a
        // mixed selection becomes uniform instead of each part flipping on its own.
        const auto targets = format_targets(session);
        const Story* story = targets.empty() ? nullptr : text_story(*doc->doc, targets[0].story, targets[0].cell);
        if (story) {
            // The step past the start makes a range read the run that holds its first byte. With
            // runs of 5 and 4 bytes and the range 5 to 9, pos is 6 and the second run is read; at
            // 5 the loop would stop at the first run, which ends there. A caret at 5 keeps pos 5
            // and does read the first run, the text before it. The step is one byte, which may
            // fall inside a multi-byte character; that is harmless, since pos is only compared
            // with run bounds.
            const std::uint64_t pos = targets[0].start + (targets[0].start < targets[0].end ? 1 : 0);
            // Set on each pass before the test, so a position beyond the last run leaves the last
            // run's format here. It stays null only when the story has no runs.
            const velmora_doc::story::CharFormat* read = nullptr;
            std::uint64_t run_start = 0;
            for (const auto& run : story->chars) {
                const std::uint64_t run_end = run_start + run->len;
                read = &run->format();
                // The first half matches a position inside the run, the second a position exactly
                // at its end. The end case serves a caret between two runs and also a range over a
                // one-byte run: for the range 5 to 6, pos is 6, which is that run's end. Requiring
                // run_start < pos keeps an empty run at the position from matching.
                if (pos < run_end || (run_start < pos && pos == run_end)) break;
                run_start = run_end;
            }
            // Only the override on the run counts, not what a style gives it. Unset and false both
            // turn the switch on, and only an explicit true turns it off. Text that has the
            // attribute from its style alone therefore gets an override of true first and one of
            // false on the next call.
            const auto& value = read ? read->over.*field : std::optional<bool>{};
            state = !(value && *value);
        }
    }
    // Switching off writes an explicit false and does not clear the override. The key is copied
    // into a string because the JSON object owns its keys while `key` is only a view.
    return format_chars(session, Value(Object{{std::string(key), state}}));
}
Result type_tate_chu_yoko(Session& session, const Value& params) {
    // The handler supplies just the JSON key and the member pointer; the parameters go along whole
    // because `on` is read inside the helper. Another boolean character attribute can be made a
    // switch in the same way, with a wrapper like this and a row in the table.
    return switch_char_attr(session, params, "tate_chu_yoko", &velmora_doc::attrs::CharAttrs::tate_chu_yoko);
}
Result type_kenten(Session& session, const Value& params) {
    return switch_char_attr(session, params, "kenten", &velmora_doc::attrs::CharAttrs::kenten);
}

Result type_ruby(Session& session, const Value& params) {
    // A missing `text` is treated like an empty one: both send an empty string, which is the value
    // that removes the ruby. The text is copied into a string of its own, so the attribute object
    // does not depend on `params`.
    return format_chars(session, Value(Object{{"ruby", std::string(str_param(params, "text").value_or(""))}}));
}

// Bold and italic are styles of a font family and not boolean overrides, so they bypass
// switch_char_attr. The last argument picks which of the two link_style changes, true for bold and
// false for italic, and `on` is left for it to read from the parameters.
Result type_bold(Session& session, const Value& params) { return link_style(session, params, true); }
Result type_italic(Session& session, const Value& params) { return link_style(session, params, false); }

// The step is in points: 12 becomes 14, and stepping down gives 12 again. Close to the bounds that
// step_size keeps to, the two commands do not cancel out. The wrappers exist because a table row
// needs a handler that takes a session and parameters, with no room for the step.
Result type_size_up(Session& session, const Value&) { return step_size(session, 2.0); }
Result type_size_down(Session& session, const Value&) { return step_size(session, -2.0); }

// Designated initialisers must follow the declaration order of CommandSpec, so `shortcut` comes
// before `name`, and `menu` stands between `label` and `params`; a field left out keeps its
// default. Rows that edit text or formatting set both `record` and `undo`, rows that place the
// caret or select set `record` alone, and text.compose and the queries set neither. `run` points
// either to a wrapper above, which must be defined before the table, or to an operation declared
// in text.hpp. `enabled` names the predicate a command depends on: a document, a text selection,
// or text or frames.
constexpr CommandSpec kTextSpecs[] = {
    {.name = "text.placeCaret",
     .label = "Place Caret",
     .params = "{frame, point: [x,y] (spread coords)} — converts empty frames to text frames",
     .enabled = &cmd::has_doc,
     .run = &text::place_caret,
     .record = true},
    {.name = "text.release",
     .label = "Release",
     .params = "{frame, point, moved: bool, copy?: bool} — ends a press in text: a drag that started in the selected text moves (copy: duplicates) it to the point; a click places the caret",
     .enabled = &cmd::has_doc,
     .run = &text::release,
     .record = true,
     .undo = true},
    {.name = "text.extendTo",
     .label = "Extend Text Selection",
     .params = "{frame, point}",
     .enabled = &cmd::has_doc,
     .run = &text::extend_to,
     .record = true},
    {.name = "text.selectWord",
     .label = "Select Word",
     .params = "{frame, point} — the word (or run of spaces) under the point",
     .enabled = &cmd::has_doc,
     .run = &text::select_word,
     .record = true},
    {.name = "text.selectAt",
     .label = "Select Text Unit",
     .params = "{frame, point, unit: word|line|paragraph|story} — what a double, triple, quadruple or quintuple click selects: the word (or run of spaces) under the point, its line, its paragraph with the paragraph return, or the whole story",
     .enabled = &cmd::has_doc,
     .run = &text::select_unit,
     .record = true},
    {.name = "text.selectSentence",
     .label = "Select Sentence",
     .params = "{frame, point} — the sentence under the point",
     .enabled = &cmd::has_doc,
     .run = &text::select_sentence,
     .record = true},
    {.name = "text.selectParagraph",
     .label = "Select Paragraph",
     .params = "{frame, point} — the paragraph under the point, without its paragraph return",
     .enabled = &cmd::has_doc,
     .run = &text::select_paragraph,
     .record = true},
    {.name = "text.selectStory",
     .label = "Select Story",
     .params = "{frame, point} — all the text of the story under the point, threaded frames included",
     .enabled = &cmd::has_doc,
     .run = &text::select_story,
     .record = true},
    {.name = "text.select",
     .label = "Select Text",
     .params = "{story, anchor, focus} (UTF-8 byte offsets into the story text, as find.find reports them: á or — counts 2 or 3)",
     .enabled = &cmd::has_doc,
     .run = &text::select_range,
     .record = true},
    {.name = "text.insert",
     .label = "Type",
     .params = "{text, raw?: bool (no typographer's quotes)} — replaces the selected text",
     .enabled = &cmd::has_text,
     .run = &text::insert,
     .record = true,
     .undo = true},
    {.name = "text.compose",
     .label = "Compose Text",
     .params = "{text} — input-method text being composed (a dead key's accent), shown at the caret in the text's format until text.insert types the result; \"\" drops it",
     .enabled = &cmd::has_doc,
     .run = &text::compose_text},
    {.name = "text.delete",
     .label = "Delete Text",
     .params = "{forward?: bool, word?: bool}",
     .enabled = &cmd::has_text,
     .run = &text::delete_text,
     .record = true,
     .undo = true},
    {.name = "text.move",
     .label = "Move Caret",
     .params = "{dir: left|right|up|down|lineStart|lineEnd|storyStart|storyEnd, extend?, word?}",
     .enabled = &cmd::has_text,
     .run = &text::move_caret,
     .record = true},
    {.name = "text.exitToFrame",
     .label = "Select Frame",
     .params = "{}",
     .enabled = &cmd::has_doc,
     .run = &text_exit_to_frame,
     .record = true},
    {.name = "story.setDirection",
     .label = "Story Column Direction",
     .menu = menus::kMenuTypeStoryColumnDirection,
     .params = "{story?, direction: leftToRight|rightToLeft} — column progression, independent of paragraph direction",
     .enabled = &cmd::has_doc,
     .run = &text::story_set_direction,
     .record = true,
     .undo = true},
    {.name = "story.setText",
     .label = "Set Story Text",
     .params = "{story, text} — replace a story's whole text",
     .enabled = &cmd::has_doc,
     .run = &text::story_set_text,
     .record = true,
     .undo = true},
    {.name = "story.replaceRange",
     .label = "Edit Story",
     .params = "{story, start, end, text} — replace a byte range keeping surrounding formatting",
     .enabled = &cmd::has_doc,
     .run = &text::story_replace_range,
     .record = true,
     .undo = true},
    {.name = "story.get",
     .label = "Get Story",
     .params = "{story? | frame?} → text, frames, paragraphs, vertical, overset",
     .enabled = &cmd::has_doc,
     .run = &text::story_get},
    {.name = "type.fillWithPlaceholder",
     .label = "Fill with Placeholder Text",
     .menu = menus::kMenuType,
     .params = "{frame?}",
     .enabled = &cmd::has_text_or_frames,
     .run = &text::fill_placeholder,
     .record = true,
     .undo = true},
    {.name = "type.char",
     .label = "Character Formatting",
     .params = "{attrs: {fontFamily?, fontStyle?, size?, leading?: {kind:auto}|{kind:points,value}, tracking?, kerning?, hScale?, vScale?, baselineShift?, fill?, capitalization?, underline?, …}}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_char,
     .record = true,
     .undo = true},
    {.name = "type.para",
     .label = "Paragraph Formatting",
     .params = "{attrs: {align?, leftIndent?, firstLineIndent?, spaceBefore?, spaceAfter?, dropCapLines?, dropCapChars?, dropCapStyle?, dropCapAlignLeft?, dropCapScaleDescenders?, hyphenate?: bool (default true), composer?, tabs?, ruleAbove?/ruleBelow?: {on?, weight?, color?, tint?, columnWidth?, offset?, leftIndent?, rightIndent?} (only the named rule fields change), …}}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_para,
     .record = true,
     .undo = true},
    {.name = "type.align",
     .label = "Align",
     .params = "{align: left|center|right|leftJustified|…}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_align,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+L",
     .name = "type.alignLeft",
     .label = "Align Left",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_align_left,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+C",
     .name = "type.alignCenter",
     .label = "Align Center",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_align_center,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+R",
     .name = "type.alignRight",
     .label = "Align Right",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_align_right,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+J",
     .name = "type.justify",
     .label = "Justify Left",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_justify,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+B",
     .name = "type.bold",
     .label = "Bold",
     .params = "{on?: bool} — the family's bold style, keeping italic (style linking); toggles when `on` is left out",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_bold,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+I",
     .name = "type.italic",
     .label = "Italic",
     .params = "{on?: bool} — the family's italic style, keeping the weight (style linking); toggles when `on` is left out",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_italic,
     .record = true,
     .undo = true},
    {.name = "type.swapFillStroke",
     .label = "Swap Text Fill and Stroke",
     .params = "{} — swap each selected character's resolved fill/stroke and tints; at a caret, swap the next typing's colors",
     .enabled = &cmd::has_text_or_frames,
     .run = &text::swap_fill_stroke,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+U",
     .name = "type.underline",
     .label = "Underline",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_underline,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+K",
     .name = "type.allCaps",
     .label = "All Caps",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_all_caps,
     .record = true,
     .undo = true},
    {.name = "type.tateChuYoko",
     .label = "Tate-Chu-Yoko",
     .params = "{on?: bool} — set the selected text horizontally within one em of a vertical line (toggles by default)",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_tate_chu_yoko,
     .record = true,
     .undo = true},
    {.name = "type.ruby",
     .label = "Ruby",
     .params = "{text} — the reading set over the selected text (one group); empty removes it",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_ruby,
     .record = true,
     .undo = true},
    {.name = "type.kenten",
     .label = "Kenten",
     .params = "{on?: bool} — emphasis dots over the selected characters (toggles by default)",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_kenten,
     .record = true,
     .undo = true},
    {.name = "type.warichu",
     .label = "Warichu",
     .params = "{on?: bool, lines?: int, size?: number, lineSpacing?: number, align?: auto|left|center|right|justify, charsBeforeBreak?: int, charsAfterBreak?: int} — set the selection as an inline note in smaller lines inside one line height (toggles by default)",
     .enabled = &cmd::has_text_or_frames,
     .run = &text::warichu_cmd,
     .record = true,
     .undo = true},
    {.name = "type.storyDirection",
     .label = "Story Direction",
     .params = "{vertical: bool} — the stories of the text selection or the selected frames: vertical lines run top to bottom and follow each other right to left, in every frame of the thread",
     .enabled = &cmd::has_text_or_frames,
     .run = &text::story_direction,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+.",
     .name = "type.sizeUp",
     .label = "Increase Point Size",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_size_up,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+,",
     .name = "type.sizeDown",
     .label = "Decrease Point Size",
     .params = "{}",
     .enabled = &cmd::has_text_or_frames,
     .run = &type_size_down,
     .record = true,
     .undo = true},
    {.name = "type.changeCase",
     .label = "Change Case",
     .menu = menus::kMenuType,
     .params = "{case: upper|lower|title|sentence} — the selected text, or the stories of selected frames (formatting kept)",
     .enabled = &cmd::has_text_or_frames,
     .run = &text::change_case,
     .record = true,
     .undo = true},
    {.name = "type.openType",
     .label = "OpenType",
     .params = "{feature?: dlig|frac|ordn|swsh|titl|calt|zero|ssNN|any tag, on?: bool (default: toggle), figures?: tabularLining|proportionalOldstyle|proportionalLining|tabularOldstyle|default, stylisticSets?: [1–20]} → {features, figures}",
     .enabled = &cmd::has_text_or_frames,
     .run = &text::open_type,
     .record = true,
     .undo = true},
    {.name = "style.breakLink",
     .label = "Break Link to Style",
     .params = "{kind: paragraph|character} — the selected text keeps its look as local formatting, with [No Paragraph Style] / [None]",
     .enabled = &cmd::has_text_or_frames,
     .run = &text::break_link,
     .record = true,
     .undo = true},
    {.name = "type.selectionAttrs",
     .label = "Selection Attributes",
     .params = "{} → resolved character/paragraph attributes at the text selection, and its start as `selectedText` (one line, up to 60 characters)",
     .enabled = &cmd::has_doc,
     .run = &text::selection_attrs},
    {.name = "type.openTypeFeatures",
     .label = "OpenType Features",
     .params = "{} → the OpenType features and stylistic sets the selected text's fonts offer, each with its applied and available state (none, some or all of the selection)",
     .enabled = &cmd::has_doc,
     .run = &text::open_type_features},
    {.name = "type.feature",
     .label = "Set OpenType Features",
     .params = "{features: {tag: true|false, …}} — turns OpenType features on or off across the selected text, keeping each run's other features",
     .enabled = &cmd::has_doc,
     .run = &text::set_features,
     .record = true,
     .undo = true},
};

}  // namespace

// The one function here with external linkage. The span refers to an array with static storage, so
// it stays valid for the whole run, and it takes its length from the array, so a new row needs no
// count to be updated.
std::span<const CommandSpec> specs() { return kTextSpecs; }

}  // namespace velmora_engine::cmd::text
