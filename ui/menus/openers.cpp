/*
 * Gathers what the Print, Table of Contents and style options dialogs show first, builds each as a
 * Dialog from a kind string and an object of fields, and passes it to open with the app. Printers
 * come from a session command, while the contents and new-style fields come from the session and
 * its active document. Openers that need a document return before building anything when there is
 * none, leaving the app as it was.
 */
#include "ui/menus/openers.hpp"

#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/toc.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// The destination a new Print dialog starts with: the spooler's default,
// else its first printer, else none.
std::string opening_printer(const Value& listing) {
    if (const Value* given = listing.find("default"); given != nullptr && given->is_string()) return given->as_string();
    // Reached also when `default` is present but not a string. Without a default, printers ["A",
    // "B"] give "A"; an empty list or a first entry that is not a string gives the empty string.
    if (const Value* printers = listing.find("printers"); printers != nullptr && printers->is_array()) {
        const Array& list = printers->as_array();
        if (!list.empty() && list.front().is_string()) return list.front().as_string();
    }
    return {};
}

}  // namespace

void open_print(DialogsApp& app) {
    // Asked of the session directly: a spooler that fails leaves the list empty, quietly.
    auto listed = app.session.execute("file.printers", Object{});
    // `printers` below points into this value, so it has to stay alive until the dialog's fields
    // are built.
    const Value listing = listed && listed->is_object() ? std::move(*listed) : Value();
    const Value* printers = listing.find("printers");
    open(app, Dialog::create("print", Object{{"printers", printers != nullptr ? *printers : Value()},
                                             {"printer", opening_printer(listing)},
                                             {"copies", 1},
                                             {"range", "all"},
                                             {"pages", "1"},
                                             {"spreads", false},
                                             {"marks", false},
                                             {"bleed", false}}));
}

void open_toc(DialogsApp& app) {
    if (app.session.active_doc() == nullptr) return;
    open(app, Dialog::create(kTocKind, toc_dialog_fields(app.session)));
}

void open_new_style(DialogsApp& app, bool paragraph) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    open(app, Dialog::create(paragraph ? "paragraphStyleOptions" : "characterStyleOptions",
                             Object{{"new", true}, {"rename", next_style_name(*state->doc->styles, paragraph)}}));
}

void open_style_options(DialogsApp& app, bool paragraph, std::string_view name) {
    // Each reserved name is tested only against its own kind: "[None]" asked for as a paragraph
    // style still opens the dialog.
    if (paragraph ? name == "[No Paragraph Style]" : name == "[None]") return;
    open(app, Dialog::create(paragraph ? "paragraphStyleOptions" : "characterStyleOptions",
                             Object{{"name", std::string(name)}}));
}

}  // namespace velmora_ui::dialogs
