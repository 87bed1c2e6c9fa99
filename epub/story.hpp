// Story markup: a story's paragraphs, runs, notes, tables and inline objects
// as XHTML body markup, and the escaping every EPUB and HTML writer shares.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "epub/stylesheet.hpp"

namespace velmora_doc {
struct Document;
namespace story {
struct Story;
}
namespace anchored {
struct AnchoredObject;
}
namespace table {
struct Table;
}
}  // namespace velmora_doc

namespace velmora_epub {

// Notes and tables nested this deep are left out.
inline constexpr std::uint32_t kMaxMarkupDepth = 8;

// XHTML-safe text: markup characters as entities, marker characters and
// controls dropped; apostrophes quoted and line separators as breaks on request.
[[nodiscard]] std::string escape_markup(std::string_view text, bool quote_apostrophe, bool line_separator_break);
// The text with its text variables' values in place, escaped as text.
[[nodiscard]] std::string run_text(const velmora_doc::Document& doc, std::string_view text);

using AnchoredMarkup = std::function<std::string(const velmora_doc::anchored::AnchoredObject&)>;

struct BookLinks;

struct StoryWriter {
    std::vector<std::pair<std::uint32_t, std::string>> endnotes;
    const velmora_doc::Document& doc;
    ClassMap para_class_map;
    ClassMap char_class_map;
    std::uint32_t footnote_ids = 0;
    std::uint32_t endnote_ids = 0;
    std::uint32_t next_footnote = 1;
    std::uint32_t next_endnote = 1;
    bool epub = false;
    // The hyperlinks to write; none writes no links but the notes' own.
    const BookLinks* links = nullptr;
    // The markup of each cross-reference written, by its target and format:
    // the pages of a book refer to the same few headings again and again,
    // and finding a target looks through its story's anchors.
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::string, std::string>>> xref_markup;

    StoryWriter(const velmora_doc::Document& document, bool epub_markup);

    // Appends the markup of one story to `out`.
    void paragraphs(const velmora_doc::story::Story& story, std::uint32_t depth, std::string lead_in,
                    const std::optional<std::string>& id_prefix, const AnchoredMarkup& anchored_markup,
                    std::string& out);
    // Appends a table's markup: header, body and footer rows, merged cells spanning.
    void table_markup(const velmora_doc::table::Table& table, std::uint32_t depth, const AnchoredMarkup& anchored_markup,
                      std::string& out);
    // The collected endnotes as their section (empty without endnotes), with
    // the heading's navigation text when the section has a heading.
    [[nodiscard]] std::pair<std::string, std::optional<std::string>> endnotes_section();
};

}  // namespace velmora_epub
