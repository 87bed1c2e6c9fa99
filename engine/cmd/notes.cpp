/*
 * Describes the footnote commands as registry entries and decides from the text selection when two
 * of them are available. An entry's enabled member points at a predicate that takes the session
 * and answers success or the reason for refusal. Inserting needs the caret outside any cell and
 * going to the reference needs it in footnote text, so the two are never available together.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::notes {
namespace {

// footnote.setText and footnote.delete name their footnote by story and id, so they ask for
// has_doc and not for a caret. goToReference moves just the caret and sets record without undo.
constexpr CommandSpec kNotesSpecs[] = {
    {.name = "footnote.insert",
     .label = "Insert Footnote",
     .menu = menus::kMenuType,
     .params = "{text?} — a footnote reference at the insertion point; the caret moves into the new footnote's text",
     .enabled = &cmd::notes::in_story_text,
     .record = true,
     .undo = true},
    {.name = "footnote.options",
     .label = "Document Footnote Options…",
     .menu = menus::kMenuType,
     .params = "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters|symbols, startAt?, restart?: never|page|spread|section, prefix?, suffix?, affixIn?: none|reference|text|both, refPosition?: superscript|subscript|normal|otSuperscript, refCharStyle?, paraStyle?, separator?, spaceBefore?, spaceBetween?, firstBaseline?: ascent|capHeight|leading|xHeight|emboxHeight|fixed, firstBaselineMin?, spanColumns?, rule?: {on, weight, color, tint, width, offset, leftIndent}} → the options (no params: just read them)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "footnote.list",
     .label = "Footnotes",
     .params = "{story?} → [{story, id, index, anchor, text}] in story order",
     .enabled = &cmd::has_doc},
    {.name = "footnote.setText",
     .label = "Set Footnote Text",
     .params = "{story, id, text} — replaces the footnote's text",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "footnote.delete",
     .label = "Delete Footnote",
     .params = "{story, id} — deletes the reference (and so the footnote)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "footnote.goToReference",
     .label = "Go to Footnote Reference",
     .menu = menus::kMenuType,
     .params = "{} — from footnote text, puts the caret after the footnote's reference",
     .enabled = &cmd::notes::in_note,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kNotesSpecs; }

// The checks run from document to caret to cell, and each guards the read the next one makes, so
// their order must stay.
Availability in_story_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->selection.text) return std::unexpected("no text insertion point");
    // Footnote text is selected as a cell whose table is kFootnoteTable, so testing for a cell at
    // all refuses both table cells and footnotes.
    if (state->selection.text->cell) return std::unexpected("footnotes can't be inserted in table cells or other footnotes");
    return {};
}

Availability in_note(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    const auto& text = state->selection.text;
    if (!text) return std::unexpected("no text insertion point");
    // The missing cell is tested first because its table is read next; an ordinary table cell
    // passes that test and fails the second.
    if (!text->cell || text->cell->table != kFootnoteTable) {
        return std::unexpected("the insertion point is not in footnote text");
    }
    return {};
}

}  // namespace velmora_engine::cmd::notes
