// The answer of a read-only query that a panel draws from every frame, kept
// between frames while the active document stays as it was: the same
// document, the same snapshot and revision, the same selection. Any edit,
// undo, selection change or switch of document runs the query afresh, so the
// panel shows exactly what a new query would answer. Without an active
// document nothing is kept: the query runs every time.
#pragma once

#include <string_view>

#include "engine/command.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panels::bits {

// The answer of the command `name` run with an empty object directly on the
// application's session (not through `VelmoraApp::run`). The reference stays
// valid until the next call for the same name.
[[nodiscard]] const velmora_engine::cmd::Result& kept_query(VelmoraApp& app, std::string_view name);

// Drops every kept answer of the current context: the next call of each
// query runs it again. For answers that change while the document stays the
// same (answers given by a test rather than by the engine).
void forget_kept_queries();

}  // namespace velmora_ui::panels::bits
