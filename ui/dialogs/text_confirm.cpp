/*
 * Two chains of comparisons on the dialog's id decide which body is drawn and which engine command
 * OK runs. An id that a chain does not know falls through it, as false or as an empty optional, so
 * the caller can tell "not mine" from a failure. For OK, the fields become JSON parameters for
 * app.run, and its value or error text is handed back. The chains cover different ids: ruby and
 * insertTable are only confirmed here, newDocument and userDictionary are only drawn.
 */
#include "ui/dialogs/text_confirm.hpp"

#include <algorithm>
#include <utility>

#include "base/numeric.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/find_change.hpp"
#include "ui/dialogs/find_font.hpp"
#include "ui/dialogs/footnotes.hpp"
#include "ui/dialogs/new_document.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/dialogs/user_dictionary.hpp"
#include "ui/dialogs/xref.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// A count of a field: truncated, at least `least`; `fallback` when it holds no number.
std::uint64_t text_count(const Dialog& dialog, std::string_view key, std::uint64_t least, std::uint64_t fallback) {
    // The minimum applies to a typed number only: with a least of 1 a typed 0 becomes 1, while the
    // fallback is returned as it is.
    const std::optional<double> n = dialog.n(key);
    return n ? std::max(least, base::saturating_cast<std::uint64_t>(*n)) : fallback;
}

std::expected<Value, std::string> text_confirm_find_change(DialogsApp& app, const Dialog& dialog) {
    std::expected<Value, std::string> result = Value();
    // In object mode nothing is run, and the empty value still counts as success.
    if (!dialog.b("objectMode")) result = app.run("find.change", find_change_params(dialog));
    // A later Find Next starts afresh, whatever happened here.
    app.session.find.reset();
    return result;
}

std::expected<Value, std::string> text_confirm_find_font(DialogsApp& app, const Dialog& dialog) {
    // Without both families there is nothing to run, and OK succeeds with an empty value. The two
    // style names may be empty and are sent on as they are.
    if (dialog.s("family").empty() || dialog.s("toFamily").empty()) return Value();
    return app.run("font.replace", Value(Object{{"family", dialog.s("family")},
                                                {"style", dialog.s("style")},
                                                {"toFamily", dialog.s("toFamily")},
                                                {"toStyle", dialog.s("toStyle")}}));
}

}  // namespace

std::unexpected<std::string> text_keep_open(DialogsApp& app, Dialog dialog, std::string error) {
    // The status has to be written before the dialog is moved into the slot, and the error is
    // moved out last because the status text is made from it.
    dialog.set_field("status", Value(app.shown(error)));
    app.dialog = std::move(dialog);
    return std::unexpected(std::move(error));
}

Value create_table_params(const Dialog& dialog) {
    // A dialog with no numbers in its fields gives a 4 by 4 table without header or footer rows.
    return Value(Object{{"rows", Value(text_count(dialog, "bodyRows", 1, 4))},
                        {"cols", Value(text_count(dialog, "columns", 1, 4))},
                        {"headerRows", Value(text_count(dialog, "headerRows", 0, 0))},
                        {"footerRows", Value(text_count(dialog, "footerRows", 0, 0))}});
}

bool text_dialog_body(DialogsApp& app, Dialog& dialog) {
    if (dialog.id == "findChange") {
        find_change_dialog(app, dialog);
    } else if (dialog.id == "newDocument") {
        new_document_dialog(app, dialog);
    } else if (dialog.id == kTocKind) {
        toc_dialog(app, dialog);
    } else if (dialog.id == "insertXref") {
        insert_xref(app, dialog);
    } else if (dialog.id == "footnoteOptions") {
        footnote_options(app, dialog);
    } else if (dialog.id == "findFont") {
        find_font(app, dialog);
    } else if (dialog.id == "userDictionary") {
        user_dictionary(app, dialog);
    } else {
        return false;
    }
    return true;
}

std::optional<std::expected<Value, std::string>> confirm_text_dialog(DialogsApp& app, Dialog& dialog) {
    if (dialog.id == "footnoteOptions") return app.run("footnote.options", footnote_options_params(dialog));
    // The dialog is handed over by value so that a failure can put it back into app.dialog. The
    // caller's object is moved from afterwards and must not be read again.
    if (dialog.id == kTocKind) return confirm_toc(app, std::move(dialog));
    if (dialog.id == "insertXref") return confirm_xref(app, std::move(dialog));
    if (dialog.id == "findChange") return text_confirm_find_change(app, dialog);
    if (dialog.id == "findFont") return text_confirm_find_font(app, dialog);
    if (dialog.id == "ruby") return app.run("type.ruby", Value(Object{{"text", dialog.s("text")}}));
    if (dialog.id == "insertTable") return app.run("table.insert", create_table_params(dialog));
    return std::nullopt;
}

}  // namespace velmora_ui::dialogs
