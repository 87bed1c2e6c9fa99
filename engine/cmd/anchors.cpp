/*
 * Describes the path-editing commands as a constant table and hands it out through specs(). A row
 * pairs a command's name and label with a help text for its parameters, a predicate that says when
 * it is enabled, and the record and undo flags. Nothing is computed here: callers read the rows
 * through a span.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::anchors {
namespace {

// The designated initializers must keep the order in which CommandSpec declares its fields, and a
// field left out, such as .menu in all rows but path.join, takes its default. Rows that name their
// object by a required id ask only for a document, while the two with an optional ids list are
// enabled by has_selection.
constexpr CommandSpec kAnchorsSpecs[] = {
    {.name = "path.addAnchor",
     .label = "Add Anchor Point",
     .params = "{id, at: [x,y] (spread coords; the nearest point on the path), tolerance?: pt (default 4)} → {subpath, anchor}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "path.deleteAnchor",
     .label = "Delete Anchor Point",
     .params = "{id, subpath, anchor} — removes the point (and the object when no path is left)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "path.convertAnchor",
     .label = "Convert Direction Point",
     .params = "{id, subpath, anchor, to?: [x,y] (spread coords: drag out symmetric handles to there), corner?: bool} — without `to`, a smooth point becomes a corner and a corner gets smooth handles",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "path.erase",
     .label = "Erase",
     .params = "{id, points: [[x,y], …] (spread coords: the Erase tool's drag), tolerance?: pt (default 4)} — removes the stretch of path the drag ran along",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "path.smooth",
     .label = "Smooth",
     .params = "{id, points: [[x,y], …] (spread coords), tolerance?: pt (default 4)} — re-fits the stretch the drag ran along with fewer, smoother anchors",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "path.join",
     .label = "Join Path",
     .menu = menus::kMenuObjectPaths,
     .params = "{ids?} — one open path: closes it; two open paths: joins them where their ends are nearest (coincident ends become one point) into the first, and removes the second → {id}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "path.convertPoints",
     .label = "Convert Point",
     .params = "{kind: plain|corner|smooth|symmetrical, ids?} — the Direct Selection tool's selected points, or every point of the selected paths: plain (no direction handles), corner (independent handles), smooth (collinear handles), symmetrical (collinear, equal length) → {converted}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
};

}  // namespace

// The span points into a constant with static storage, so it stays valid for the whole run.
std::span<const CommandSpec> specs() { return kAnchorsSpecs; }

}  // namespace velmora_engine::cmd::anchors
