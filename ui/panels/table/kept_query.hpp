// The answer of a read-only query that a panel draws from every frame, kept
// between frames while the active document stays as it was: the same
// document, the same snapshot and revision, the same selection. Any edit,
// undo, selection change or switch of document runs the query afresh, so the
// panel shows exactly what a new query would answer. Without an active
// document nothing is kept: the query runs every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/command.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::bits {

// What a kept answer is read from besides the document itself.
enum class KeptBy : std::uint8_t {
    // The selection and the revision too: any selection change asks again.
    Selection,
    // The document's content alone, for a query whose answer does not read the
    // selection: asked again only for another document or snapshot.
    Document,
};

// The answer of the command `name` run with an empty object directly on the
// application's session (not through `PanelsApp::run`). The reference stays
// valid until the next call for the same name.
[[nodiscard]] const velmora_engine::cmd::Result& kept_query(PanelsApp& app, std::string_view name,
                                                            KeptBy by = KeptBy::Selection);
// How many different answers the query `name` has given in the current
// context: it changes whenever the answer `kept_query` gives may have changed.
// Once it has been read, a new answer equal to the kept one leaves it as it is.
[[nodiscard]] std::uint64_t kept_query_runs(std::string_view name);

// Draws the rows [0, count) of a long list, one call of `draw_row` each, in
// the current window. Each row's height is measured when it is drawn and
// kept under `list` while `answer_runs` (see `kept_query_runs`) and the font
// size stay the same; then only the rows inside the window's visible part
// are drawn and the others take their measured room, so the window lays out
// exactly as if every row had been drawn. A visible row whose height changed
// has every row measured again in the next frame. When `answer_runs` changed
// but the count did not, a row for which `unchanged(i)` answers true (it draws
// exactly as when it was measured) keeps its height, and only the others are
// measured again; without `unchanged` every row is.
void clipped_rows(std::string_view list, std::uint64_t answer_runs, std::size_t count,
                  const std::function<void(std::size_t)>& draw_row,
                  const std::function<bool(std::size_t)>& unchanged = {});

// Drops every kept answer of the current context: the next call of each
// query runs it again. For answers that change while the document stays the
// same (answers given by a test rather than by the engine).
void forget_kept_queries();

}  // namespace velmora_ui::panels::bits
