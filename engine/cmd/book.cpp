/*
 * Describes the book commands as a constant table and supplies the check that most of its rows
 * depend on. specs() hands the table out as a span, and has_book() answers from the session's book
 * alone, whatever document is active.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::book {
namespace {

// book.new and book.open are enabled without a book, as they are the way to get one; every other
// row needs has_book. No row sets `undo`, though several describe changes to files. The
// initializers must follow the member order of CommandSpec, or the table does not compile.
constexpr CommandSpec kBookSpecs[] = {
    {.name = "book.new",
     .label = "New Book",
     .menu = menus::kMenuFileNew,
     .params = "{path} — an empty book file (.vmbook)",
     .enabled = &cmd::always,
     .record = true},
    {.name = "book.open",
     .label = "Open Book",
     .params = "{path} → {documents}",
     .enabled = &cmd::always,
     .record = true},
    {.name = "book.close",
     .label = "Close Book",
     .params = "{}",
     .enabled = &cmd::book::has_book,
     .record = true},
    {.name = "book.add",
     .label = "Add Document",
     .params = "{path, at?: index}",
     .enabled = &cmd::book::has_book,
     .record = true},
    {.name = "book.remove",
     .label = "Remove Document",
     .params = "{index}",
     .enabled = &cmd::book::has_book,
     .record = true},
    {.name = "book.styleSource",
     .label = "Style Source",
     .params = "{index}",
     .enabled = &cmd::book::has_book,
     .record = true},
    {.name = "book.list",
     .label = "Book",
     .params = "{} → {path, styleSource, documents: [{path, pages, firstPage}]}",
     .enabled = &cmd::book::has_book},
    {.name = "book.paginate",
     .label = "Update Numbering",
     .params = "{} — each document starts numbering where the previous one ended (files are saved)",
     .enabled = &cmd::book::has_book,
     .record = true},
    {.name = "book.syncStyles",
     .label = "Synchronize Book",
     .params = "{} — paragraph and character styles and swatches of the style source go into every document (by name)",
     .enabled = &cmd::book::has_book,
     .record = true},
    {.name = "book.exportPdf",
     .label = "Export Book to PDF…",
     .params = "{path?} — every document in order as one PDF → {path, bytes, pages} (no path: {base64, …})",
     .enabled = &cmd::book::has_book,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kBookSpecs; }

// The table above takes this function's address before its definition, so the declaration has to
// come from an included header. Success is an empty Availability; the error carries the reason as
// text.
Availability has_book(const Session& session) {
    if (!session.book) return std::unexpected("no book open");
    return {};
}

}  // namespace velmora_engine::cmd::book
