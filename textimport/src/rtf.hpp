// The RTF reader: text with the character formatting that groups set (bold,
// italic, underline, strike-through, size), the special characters RTF
// spells as control words, the paragraph and character styles of the style
// sheet, tables (each cell a story of its own, with its formatting, lists,
// notes, links and nested tables), footnotes and endnotes, list paragraphs
// (from the list tables or their labels), hyperlinks and the bookmarks they
// lead to, and the characters of the symbol fonts (Symbol, Wingdings) as
// Unicode. Fonts, colours, other paragraph formatting, pictures and document
// information are skipped; warnings tell when pictures, hidden text or
// symbol characters without a Unicode counterpart were left out.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/story/story.hpp"
#include "textimport/src/imported.hpp"

namespace velmora_textimport {

// Pairs the UTF-16 code units of consecutive "\u" escapes.
struct Utf16Units {
    bool pending = false;
    std::uint32_t high = 0;

    // The character a unit completes, or none (a high surrogate waits for its
    // partner; a lone low surrogate or a value past U+10FFFF gives nothing).
    std::optional<char32_t> push(std::uint32_t unit);
};

namespace rtf {

inline constexpr std::string_view kPictureWarning = "Pictures in the RTF file were not imported.";
inline constexpr std::string_view kHiddenWarning = "Hidden text in the RTF file was left out.";
inline constexpr std::string_view kRtfNoteWarning = "Notes inside notes of the RTF file were not imported.";
inline constexpr std::string_view kRtfTableWarning =
    "A table of the RTF file had more cells than a table may hold and was left out.";
inline constexpr std::string_view kRtfNestedTableWarning =
    "Tables nested more than 6 deep in the RTF file's cells came in as text, row by row.";
// Groups nested deeper than this share the innermost state; their braces are
// still counted, so text and closing braces stay balanced.
inline constexpr std::size_t kMaxGroupDepth = 1000;

// The state of one group, copied into each nested group.
struct State {
    std::optional<double> size;  // points
    std::uint32_t uc = 1;        // fallback characters after each "\u" escape
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool skip = false;  // an ignored destination: nothing inside takes effect
    bool hidden = false;  // hidden text (\v): left out, with a warning
    bool deleted = false;  // a tracked deletion (\deleted): left out, as accepting the changes does
    // The text of a field instruction or a bookmark's name, gathered rather than shown.
    enum class Collect : std::uint8_t { None, Instruction, Bookmark, StyleName, Label, LevelText, FontName };
    Collect collect = Collect::None;
    // The character style the text is in; empty for none.
    std::string char_style;
    // The font of the font table (\f); -1 for the document's default font (\deff).
    std::int64_t font = -1;

    // The character format of the text the state governs: "[None]" with the
    // size, font style, underline and strike-through it sets.
    [[nodiscard]] velmora_doc::story::CharFormat format() const;
};

// A character formatting word (b, i, ul, strike, ulnone, fs, f, plain)
// applied to a state; false for any other word.
bool char_word(State& state, std::string_view name, std::optional<std::int64_t> param);

// The number a list label shows ("3.", "(iv)", "b)"), with its numbering
// style and the label's pattern ("(^#)"); none for a bullet.
struct LabelNumber {
    std::uint32_t value = 0;
    velmora_doc::attrs::NumberStyle style = velmora_doc::attrs::NumberStyle::Arabic;
    std::string pattern;
};
[[nodiscard]] std::optional<LabelNumber> label_number(std::string_view label);

// The RTF reader; fails only with "not an RTF file".
[[nodiscard]] std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes);

}  // namespace rtf
}  // namespace velmora_textimport
