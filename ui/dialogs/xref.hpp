// The New Cross-Reference dialog: the destinations it lists (paragraphs by
// style filter, text anchors), the parameters of "xref.insert" and its body.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_ui::dialogs {

class DialogsApp;

// One entry of a destination list: the target stored and the text shown.
struct XrefDestination {
    std::string target;
    std::string shown;
    friend bool operator==(const XrefDestination&, const XrefDestination&) = default;
};

// The paragraph filter that lists every paragraph.
inline constexpr std::string_view kXrefAllParagraphs = "[All Paragraphs]";
// Characters of a paragraph shown in the list.
inline constexpr std::size_t kXrefExcerpt = 52;

// Paragraphs of every story by ascending id, "story:index", with the first
// characters of their clean text; empty paragraphs and, unless the filter
// lists all, paragraphs of other styles are left out.
[[nodiscard]] std::vector<XrefDestination> xref_paragraphs(const velmora_doc::Document& doc,
                                                           std::string_view filter);
// Text anchors of every story by ascending id, "a:id", with their names.
[[nodiscard]] std::vector<XrefDestination> xref_anchors(const velmora_doc::Document& doc);

// The parameters for a target: "a:n" an anchor, "s:p" a paragraph; none
// without a ":".
[[nodiscard]] std::optional<base::json::Value> xref_params(std::string_view target, std::string_view format);

// Draws the body; nothing without a document.
void insert_xref(DialogsApp& app, Dialog& dialog);

// OK: runs "xref.insert"; without a destination the dialog stays open.
std::expected<base::json::Value, std::string> confirm_xref(DialogsApp& app, Dialog dialog);

}  // namespace velmora_ui::dialogs
