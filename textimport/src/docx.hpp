// The Word reader: a DOCX package (word/document.xml with its list
// definitions, styles and footnotes) read into a new story with the styles the
// story uses and their ancestors.
//
// What is kept: text, paragraph and character style names, a small set of
// direct paragraph and run properties, list numbering, forced breaks, tabs,
// special hyphens, tables (cell texts on their grid, merged cells merged),
// footnotes, endnotes, the text of content controls, and framed drop caps
// (joined to their paragraph as its drop cap). Images and drawings raise one
// warning, comments another; headers, footers and every other part of the
// package are not read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "textimport/src/docx_numbering.hpp"
#include "textimport/src/draft.hpp"
#include "textimport/src/imported.hpp"
#include "textimport/src/package.hpp"

namespace velmora_textimport::docx {

inline constexpr std::string_view kListWarning =
    "The Word file's list definitions could not be read: lists were imported as plain paragraphs.";
inline constexpr std::string_view kImageWarning =
    "Images and drawings in the Word file were not imported (place them separately).";
inline constexpr std::string_view kCommentWarning = "The Word file's comments were not imported.";
inline constexpr std::string_view kNestedTableWarning =
    "Tables nested more than 6 deep in the Word file's cells came in as text, row by row.";

// Style identifier → (list identifier, list level) inherited through the style chain.
using StyleLists = std::unordered_map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>>;

// The reading context of one import.
struct Ctx {
    std::vector<std::string> warnings;
    // The style of paragraphs without a known one: the file's default paragraph style or "[Basic Paragraph]".
    std::string default_para_style = "[Basic Paragraph]";
    std::unordered_map<std::string, std::string> para_style_names;  // styleId → recorded name
    std::unordered_map<std::string, std::string> char_style_names;  // styleId → recorded name ("[None]" too)
    std::unordered_map<std::string, El> footnotes;                  // id text as written → footnote element
    std::unordered_map<std::string, El> endnotes;                   // id text as written → endnote element
    docx_numbering::Numbering numbering;
    StyleLists style_lists;
    // Characters of the file's text in the markers' range, replaced.
    std::size_t reserved = 0;
    // Tables made so far (main story and footnotes): the next table's identifier is this plus one.
    std::uint64_t table_count = 0;
    // The number of the last numbered list item of the current story; 0 after any other paragraph.
    std::uint32_t last_number = 0;
    // The paragraph before had its mark deleted in tracked changes: the next
    // paragraph of the same story runs on in it, as accepting the changes does.
    bool join_next = false;
    // Symbol characters whose font's character has no Unicode counterpart.
    std::size_t unmapped_symbols = 0;
    // Tables being read around the current one, and whether text goes into a cell.
    std::size_t table_depth = 0;
    std::size_t cell_depth = 0;
    // The first fault the story model refused (a table over its cell limit); ends the import.
    std::optional<ImportError> failure;
    // Text the footnotes may add, each reference counted with its own copy of
    // the note: a small file can refer to one large note many times.
    std::uint64_t note_budget = 0;
    std::uint64_t note_text = 0;
    std::unordered_map<std::string, std::uint64_t> note_sizes;  // id → bytes of text of one copy
    // Hyperlinks: the relationship targets of the main part (id → address),
    // the links and bookmarks of the main story, and the fields still open
    // (a field's instruction, and where its shown result began).
    std::unordered_map<std::string, std::string> link_targets;
    std::unordered_map<std::string, std::string> footnote_link_targets;
    std::unordered_map<std::string, std::string> endnote_link_targets;
    // The relationships the text being read names: the main part's, or a notes part's.
    const std::unordered_map<std::string, std::string>* targets = &link_targets;
    LinkRecorder links;
    const Draft* main = nullptr;
    // The note or cell text being written and its place (the steps to it
    // from the main story, and where the mark of the note or table holding
    // it goes, where links to bookmarks inside it lead); null where no
    // hyperlink can name the text being written.
    const Draft* nested = nullptr;
    TextPlace nested_place;
    struct OpenField {
        std::string instruction;
        std::optional<std::size_t> result;
        const Draft* in = nullptr;  // the text it was begun in
    };
    std::vector<OpenField> fields;

    // Appends the block content of `el` (paragraphs, tables, content controls) to the story.
    void blocks(const El& el, Draft& story, bool footnotes_on);
    // The same for a tree the caller gives up: each block is released once
    // converted, so the tree shrinks while the story grows.
    void blocks_releasing(El& el, Draft& story, bool footnotes_on);
    // Appends the inline content of `el` (runs and their wrappers).
    void inline_content(const El& el, Draft& story, bool footnotes_on);
    // Appends the pieces of one run.
    void run(const El& r, Draft& story, bool footnotes_on);
    // One paragraph (after a line feed unless `first`) and one table of a block sequence.
    // A framed drop cap paragraph (`drop`) joins the paragraph as its drop cap.
    void paragraph_block(const El& p, Draft& story, bool footnotes_on, bool first, const El* drop = nullptr);
    void table_block(const El& tbl, Draft& story, bool footnotes_on);
    // The place of `story` when it is the main story or the nested text; null for any other.
    [[nodiscard]] const TextPlace* place_of(const Draft& story) const;

private:
    // The blocks of a note or a cell into a story of their own, with list
    // numbering and joined paragraphs of their own, its links named in `relations`.
    void nested_blocks(const El& el, Draft& story, const std::unordered_map<std::string, std::string>& relations,
                       bool footnotes_on);
    void footnote(const El& reference, Draft& story);
    // A hyperlink element, a simple field and the field characters of a complex field.
    void hyperlink(const El& link, Draft& story, bool footnotes_on);
    void simple_field(const El& field, Draft& story, bool footnotes_on);
    void field_char(const El& mark, Draft& story);
    void link_over(std::size_t start, const Draft& story, std::optional<LinkInstruction> target);
    // Runs `read` with `inner` as the nested text `step` leads to from `outer`.
    template <class F>
    void into_nested(const Draft& outer, Draft& inner, velmora_doc::hyperlink::StoryStep step, F&& read);
    void endnote(const El& reference, Draft& story);
    // Appends a drop cap paragraph's text and makes it the drop cap of the last paragraph.
    void drop_cap(const El& drop, Draft& story, bool footnotes_on);
    void note_failure(std::string message);
};

// A paragraph's or style's "pPr" as sparse paragraph attributes (empty without one).
[[nodiscard]] velmora_doc::attrs::ParaAttrs para_attrs(const El* ppr);
// A run's or style's "rPr" as sparse character attributes (empty without one).
[[nodiscard]] velmora_doc::attrs::CharAttrs run_attrs(const El* rpr);

// List settings inherited through the styles (by identifier, at most 32 styles per chain).
[[nodiscard]] StyleLists style_lists(const std::unordered_map<std::string, const El*>& elements);

// The Word reader. Fails only with ImportError::Unreadable.
[[nodiscard]] std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes);

}  // namespace velmora_textimport::docx
