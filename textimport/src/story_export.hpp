// Stories written out as text: Rich Text Format and plain text, and the
// flattening of a table into text that both share.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_textimport::export_ {

// The story as RTF: a font table, one paragraph per story paragraph with its
// resolved alignment, indents and spacing, one group per run with font, size,
// bold, italic, underline, strike-through and super- or subscript. Hidden
// conditional text and tracked deletions are left out, tables flattened, page
// numbers written "#"; the result is 7-bit ASCII.
[[nodiscard]] std::string rtf(const velmora_doc::Document& doc, const velmora_doc::story::Story& story);

// The story as UTF-8 text, paragraphs joined by CR LF: tracked deletions left
// out, forced line breaks as LF, tables flattened, page numbers "#", other
// markers dropped.
[[nodiscard]] std::string plain_text(const velmora_doc::story::Story& story);

// The cells row by row, joined by tabs; line feeds inside a cell become
// spaces; rows joined by `row_separator`.
[[nodiscard]] std::string table_text(const velmora_doc::table::Table& table, std::string_view row_separator);

// Whether text under these condition names is hidden: at least one name, and
// every name is a condition of the document that is not visible.
[[nodiscard]] bool hidden_by_conditions(std::span<const velmora_doc::Condition> conditions,
                                        std::span<const std::string> names);

}  // namespace velmora_textimport::export_
