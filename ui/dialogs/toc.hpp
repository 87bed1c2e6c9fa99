// The Table of Contents dialog: its rows (one paragraph style each), the
// opener that fills it from the document's stored table, the escapes in which
// separators are typed, the entries it sends and the body that edits them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui::dialogs {

class DialogsApp;

// One paragraph style that feeds the table.
struct TocRow {
    std::string style;
    std::uint8_t level = 0;
    // Empty: the command's own "TOC Level n".
    std::string entry_style;
    // "after", "before", "none"; empty when not given.
    std::string page_number;
    // In its shown form ("^t" for a tab).
    std::string separator;
    friend bool operator==(const TocRow&, const TocRow&) = default;
};

constexpr auto json_form(base::json::Tag<TocRow>) {
    using namespace base::json;
    return record<TocRow>("TocRow", field("style", &TocRow::style).or_default(),
                          field("level", &TocRow::level).or_default(),
                          field("entryStyle", &TocRow::entry_style).or_default(),
                          field("pageNumber", &TocRow::page_number).or_default(),
                          field("separator", &TocRow::separator).or_default());
}

// The kind of the dialog: the dedicated form of "toc.generate".
inline constexpr std::string_view kTocKind = "cmd:toc.generate";

// Tab, em space and en space as "^t", "^m", "^>", and back.
[[nodiscard]] std::string toc_separator_shown(std::string_view text);
[[nodiscard]] std::string toc_separator_typed(std::string_view text);

// The rows of a field map's "included"; none when it is missing, not an
// array, or any element does not read as a row.
[[nodiscard]] std::vector<TocRow> toc_rows(const base::json::Value& fields);
[[nodiscard]] base::json::Value toc_rows_value(const std::vector<TocRow>& rows);
// The entries of "toc.generate", one per row in order.
[[nodiscard]] base::json::Value toc_params(const std::vector<TocRow>& rows);
// The names of `styles` that no row uses, in their order.
[[nodiscard]] std::vector<std::string> toc_other_styles(const std::vector<std::string>& styles,
                                                        const std::vector<TocRow>& rows);

// The fields of a new dialog for the active document: its stored table of
// contents (settings whose story is gone count as none) and its paragraph styles.
[[nodiscard]] base::json::Value toc_dialog_fields(const velmora_engine::Session& session);

// "« Add": the chosen other style becomes a new, selected row; false when
// "other" names no style outside the table.
bool toc_add_row(Dialog& dialog);
// "Remove »": the selected row goes back to the other styles, chosen; false
// without a valid selection.
bool toc_remove_row(Dialog& dialog);
// "selected" as an index: a number or a decimal text; 0 when it reads as none.
[[nodiscard]] std::size_t toc_selected(const Dialog& dialog);
// The placeholder of a row's entry style: "TOC Level n", n in 1..9.
[[nodiscard]] std::string toc_level_placeholder(std::uint8_t level);

// A style combo box, 200 wide, a keyboard stop of `dialog` named by `salt`: `empty_label` stands for the
// empty value and is offered first; true in the frame an item was chosen.
bool toc_style_combo(Dialog& dialog, std::string_view salt, const std::vector<std::string>& styles,
                     std::string_view empty_label, std::string& value);

// Draws the body of the dialog.
void toc_dialog(DialogsApp& app, Dialog& dialog);

// OK: runs "toc.generate"; a failure keeps the dialog open with its message.
std::expected<base::json::Value, std::string> confirm_toc(DialogsApp& app, Dialog dialog);

}  // namespace velmora_ui::dialogs
