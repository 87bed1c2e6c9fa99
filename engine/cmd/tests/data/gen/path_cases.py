#!/usr/bin/env python3
# Writes the path command fixture (engine/cmd/tests/data/paths.json, the
# objects fixture with a row of paths added) and the path case tables
# (engine/cmd/tests/data/cases/object/paths_*.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/path_cases.py
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"
KAPPA = 0.5522847498307936


def corners(*points):
    return [{"p": list(p)} for p in points]


def path_of(*points, closed=True):
    return {"subpaths": [{"anchors": corners(*points), "closed": closed}]}


def circle(cx, cy, r):
    k = KAPPA * r
    anchors = [
        {"p": [cx, cy - r], "in": [cx - k, cy - r], "out": [cx + k, cy - r], "kind": "Smooth"},
        {"p": [cx + r, cy], "in": [cx + r, cy - k], "out": [cx + r, cy + k], "kind": "Smooth"},
        {"p": [cx, cy + r], "in": [cx + k, cy + r], "out": [cx - k, cy + r], "kind": "Smooth"},
        {"p": [cx - r, cy], "in": [cx - r, cy + k], "out": [cx - r, cy - k], "kind": "Smooth"},
    ]
    return {"subpaths": [{"anchors": anchors, "closed": True}]}


def square(x, y, s):
    return {"anchors": corners((x, y), (x + s, y), (x + s, y + s), (x, y + s)), "closed": True}


def item(id, shape, path, **more):
    out = {"id": id, "layer": 1, "shape": shape, "path": path}
    out.update(more)
    return out


# --- the fixture ----------------------------------------------------------------
#
# The objects fixture's seven top-level items (positions 0 to 6), then:
FIXTURE_ITEMS = [
    item(50, "path", path_of((0, 0), (100, 0), (100, 100), closed=False)),                 # 7
    item(51, "graphicLine", path_of((0, 0), (100, 0), closed=False), xf=[1, 0, 0, 1, 100, 50]),  # 8
    item(52, "graphicLine", path_of((0, 0), (100, 0), closed=False), xf=[2, 0, 0, 2, 0, 0]),     # 9
    item(53, "rectangle", path_of((0, 0), (100, 0), (100, 100), (0, 100)), xf=[0, 0, 0, 0, 10, 10]),  # 10
    item(54, "rectangle", path_of((0, 0), (100, 0), (100, 100), (0, 100)), fill={"swatch": "Red"},
         corners={"corners": [{"shape": "rounded", "size": 5}] * 4}),                          # 11
    item(55, "oval", circle(100, 100, 50), fill={"swatch": "[Black]"}),                          # 12
    item(56, "rectangle", path_of((500, 500), (550, 500), (550, 550), (500, 550))),              # 13
    item(57, "graphicLine", path_of((200, 0), (300, 0), closed=False)),                          # 14
    item(58, "graphicLine", path_of((300.005, 0), (400, 0), closed=False)),                      # 15
    item(59, "graphicLine", path_of((300.02, 0), (400, 50), closed=False)),                      # 16
    item(60, "path", {"subpaths": [{"anchors": [
        {"p": [0, 300]}, {"p": [50, 300], "in": [40, 300], "out": [80, 300], "kind": "Smooth"}, {"p": [100, 300]}],
        "closed": False}]}),                                                                     # 17
    item(61, "rectangle", {"subpaths": [square(0, 400, 10), square(20, 400, 10), square(40, 400, 10)]},
         fill={"swatch": "Red"}),                                                                # 18
    item(63, "group", path_of((0, 0), (0, 0), (0, 0), (0, 0)), xf=[1, 0, 0, 1, 0, 100],
         content={"type": "group", "items": [item(64, "graphicLine", path_of((400, 0), (450, 0), closed=False))]}),  # 19
    item(65, "graphicLine", path_of((0, 0), (100, 0), closed=False), xf=[0, 0, 0, 0, 10, 10]),   # 20
]
TOP = 7 + len(FIXTURE_ITEMS)
POS = {it["id"]: 7 + i for i, it in enumerate(FIXTURE_ITEMS)}


def write_fixture():
    doc = json.loads((DATA / "objects.json").read_text())
    doc["title"] = "Paths fixture"
    doc["spreads"][0]["items"] += FIXTURE_ITEMS
    doc["nextId"] = 69
    (DATA / "paths.json").write_text(json.dumps(doc, indent=1) + "\n")


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def items(n=None, **at):
    """The first spread's n items (the fixture's count by default), those
    named by position (p11={...}) given."""
    n = TOP if n is None else n
    return {"spreads": [{"items": [at.get(f"p{i}", {}) for i in range(n)]}]}


def at(id, value, n=None):
    return items(n, **{f"p{POS[id]}": dict(value, id=id)})


def bad(command, message):
    return f"invalid parameters for `{command}`: {message}"


def write(name, header, rows):
    lines = [f"# {header}", "# Written by gen/path_cases.py; edit that script, not this file."]
    lines.append(json.dumps({"defaults": {"fixture": "paths.json"}}))
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    case_path(OUT, f"{name}.jsonl").write_text("\n".join(lines) + "\n")


NOT_INVERTIBLE = "the object's transform cannot be inverted"

# --- point editing ---------------------------------------------------------------
edit = [
    {"name": "appending to a moved line stores the point in its own coordinates and makes it a path",
     "run": step("path.appendAnchor", {"id": 51, "anchor": {"p": [110, 60]}}), "result": None,
     "undoAdded": ["Add Anchor"],
     "document": at(51, {"shape": "path", "path": path_of((0, 0), (100, 0), (10, 10), closed=False)})},
    {"name": "appending to a closed rectangle fails",
     "run": step("path.appendAnchor", {"id": 54, "anchor": {"p": [1, 1]}}),
     "error": bad("path.appendAnchor", "the subpath is closed")},
    {"name": "appending needs an anchor object",
     "run": step("path.appendAnchor", {"id": 54, "anchor": [1, 1]}), "error": bad("path.appendAnchor", "missing anchor")},
    {"name": "appending to a sub-path past the end fails",
     "run": step("path.appendAnchor", {"id": 50, "subpath": 1, "anchor": {"p": [1, 1]}}),
     "error": bad("path.appendAnchor", "no such subpath")},
    {"name": "an item on a locked layer is locked", "run": step("path.close", {"id": 34}),
     "error": bad("path.close", "the path is locked")},
    {"name": "a locked member of a group is locked", "run": step("path.close", {"id": 33}),
     "error": bad("path.close", "the path is locked")},
    {"name": "an unknown item fails with the document's error", "run": step("path.close", {"id": 999}),
     "error": "no such item i999"},
    {"name": "setting only the out handle of the last anchor keeps its kind",
     "run": step("path.setAnchor", {"id": 60, "anchor": "last", "out": [110, 310]}),
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"kind": "Smooth"}, {"p": [100, 300], "out": [110, 310]}]}]}})},
    {"name": "opposite collinear handles make a smooth anchor",
     "run": step("path.setAnchor", {"id": 50, "anchor": 1, "in": [90, 0], "out": [110, 0]}),
     "document": at(50, {"path": {"subpaths": [{"anchors": [{}, {"in": [90, 0], "out": [110, 0], "kind": "Smooth"}, {}]}]}})},
    {"name": "handles at a right angle make a corner",
     "run": step("path.setAnchor", {"id": 60, "anchor": 1, "in": [40, 300], "out": [50, 310]}),
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"kind": None}, {}]}]}})},
    {"name": "both handles on the point make a smooth anchor",
     "run": step("path.setAnchor", {"id": 50, "anchor": "first", "in": [0, 0], "out": [0, 0]}),
     "document": at(50, {"path": {"subpaths": [{"anchors": [{"p": [0, 0], "kind": "Smooth"}, {}, {}]}]}})},
    {"name": "moving the point takes both handles along",
     "run": [step("path.setAnchor", {"id": 60, "anchor": 1, "p": [55, 300]})],
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"p": [55, 300], "in": [45, 300], "out": [85, 300]}, {}]}]}})},
    {"name": "setting a point past the end fails",
     "run": step("path.setAnchor", {"id": 51, "anchor": 2, "p": [0, 0]}), "error": bad("path.setAnchor", "no such anchor")},
    {"name": "an anchor named by another word fails",
     "run": step("path.setAnchor", {"id": 51, "anchor": "middle", "p": [0, 0]}),
     "error": bad("path.setAnchor", 'anchor: an index, "first" or "last"')},
    {"name": "setting nothing fails", "run": step("path.setAnchor", {"id": 51, "anchor": 0}),
     "error": bad("path.setAnchor", "give p, in or out")},
    {"name": "moving the in handle of a smooth anchor mirrors the out handle",
     "run": step("path.moveAnchors", {"id": 60, "anchors": [[0, 1]], "dx": -10, "dy": 0, "handle": "in"}),
     "undoAdded": ["Move Anchors"],
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"p": [50, 300], "in": [30, 300], "out": [70, 300]}, {}]}]}})},
    {"name": "moving anchors of a scaled line moves half as far in its own coordinates",
     "run": step("path.moveAnchors", {"id": 52, "anchors": [[0, 1], [0, 9]], "dx": 10, "dy": 4}),
     "document": at(52, {"shape": "graphicLine", "path": path_of((0, 0), (105, 2), closed=False)})},
    {"name": "an empty move still turns a rectangle into a path",
     "run": step("path.moveAnchors", {"id": 54, "anchors": []}), "document": at(54, {"shape": "path"})},
    {"name": "reversing a selection skips the locked item",
     "selection": {"items": [34, 50]},
     "run": step("path.reverse", {}), "result": {"reversed": 1}, "undoAdded": ["Reverse Path"],
     "document": at(50, {"path": path_of((100, 100), (100, 0), (0, 0), closed=False)})},
    {"name": "reversing only locked items fails with the lock",
     "run": step("path.reverse", {"ids": [34]}), "error": bad("path.reverse", "the path is locked")},
    {"name": "reversing a sub-path the first target lacks fails",
     "run": step("path.reverse", {"ids": [50], "subpath": 1}), "error": bad("path.reverse", "no such subpath")},
    {"name": "closing a line makes it a closed path",
     "run": step("path.close", {"id": 57}), "undoAdded": ["Close Path"],
     "document": at(57, {"shape": "path", "path": {"subpaths": [{"closed": True}]}})},
    {"name": "closing one sub-path by its index keeps a path's kind",
     "run": step("path.close", {"id": 50, "subpath": 0}),
     "document": at(50, {"shape": "path", "path": {"subpaths": [{"closed": True}]}})},
    {"name": "closing a sub-path past the end fails", "run": step("path.close", {"id": 50, "subpath": 1}),
     "error": bad("path.close", "no such subpath")},
]

# --- anchors ----------------------------------------------------------------------
anchors = [
    {"name": "adding an anchor mid-edge splits the top edge and makes the rectangle a path",
     "run": step("path.addAnchor", {"id": 54, "at": [50, 1]}), "result": {"anchor": 1, "subpath": 0},
     "undoAdded": ["Add Anchor Point"],
     "document": at(54, {"shape": "path", "path": {"subpaths": [{"anchors": corners((0, 0)) + [{}] + corners((100, 0), (100, 100), (0, 100))}]}})},
    {"name": "adding on an existing anchor lands just past it, never on it",
     "run": step("path.addAnchor", {"id": 50, "at": [0, 0]}), "result": {"anchor": 1, "subpath": 0},
     "document": at(50, {"path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {}, {"p": [100, 0]}, {}]}]}})},
    {"name": "on a line scaled by two, 3 spread points off is within the default tolerance",
     "run": step("path.addAnchor", {"id": 52, "at": [100, 3]}), "result": {"anchor": 1, "subpath": 0},
     "document": at(52, {"shape": "graphicLine", "path": {"subpaths": [{"anchors": corners((0, 0)) + [{}] + corners((100, 0))}]}})},
    {"name": "on a line scaled by two, 5 spread points off is not on the path",
     "run": step("path.addAnchor", {"id": 52, "at": [100, 5]}), "error": bad("path.addAnchor", "not on the path")},
    {"name": "adding needs a point", "run": step("path.addAnchor", {"id": 52, "at": [1]}),
     "error": bad("path.addAnchor", "missing at")},
    {"name": "deleting an anchor of a closed triangle leaves an open two-anchor path",
     "run": [step("path.create", {"anchors": [{"p": [0, 0]}, {"p": [10, 0]}, {"p": [10, 10]}], "closed": True}),
             step("path.deleteAnchor", {"id": 70, "anchor": 1})],
     "result": {"deleted": False}, "undoAdded": ["Delete Anchor Point"],
     "document": items(TOP + 1, **{f"p{TOP}": {"id": 70, "path": path_of((0, 0), (10, 10), closed=False)}})},
    {"name": "deleting from the only two-anchor sub-path removes the item and unselects it",
     "selection": {"items": [57, 50]},
     "run": step("path.deleteAnchor", {"id": 57, "anchor": 0}), "result": {"deleted": True},
     "selectionAfter": {"items": [50]},
     "document": items(TOP - 1, **{f"p{POS[57]}": {"id": 58}})},
    {"name": "deleting past the end fails", "run": step("path.deleteAnchor", {"id": 57, "anchor": 2}),
     "error": bad("path.deleteAnchor", "no such anchor")},
    {"name": "deleting needs an anchor index", "run": step("path.deleteAnchor", {"id": 57}),
     "error": bad("path.deleteAnchor", "missing anchor")},
    {"name": "converting a plain corner gives automatic smooth handles",
     "run": step("path.convertAnchor", {"id": 50, "anchor": 1}), "result": {"kind": "smooth"},
     "undoAdded": ["Convert Direction Point"],
     "document": at(50, {"path": {"subpaths": [{"anchors": [{}, {"p": [100, 0], "kind": "Smooth"}, {}]}]}})},
    {"name": "converting a point with handles retracts them",
     "run": step("path.convertAnchor", {"id": 60, "anchor": 1}), "result": {"kind": "corner"},
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"p": [50, 300], "in": None, "out": None, "kind": None}, {}]}]}})},
    {"name": "dragging out handles puts out at the spread point and mirrors in, even with corner",
     "run": step("path.convertAnchor", {"id": 51, "anchor": 0, "to": [110, 55], "corner": True}),
     "result": {"kind": "smooth"},
     "document": at(51, {"path": {"subpaths": [{"anchors": [{"p": [0, 0], "in": [-10, -5], "out": [10, 5], "kind": "Smooth"}, {}]}]}})},
    {"name": "symmetrical gives both handles the mean length along the old direction",
     "run": step("path.convertPoints", {"kind": "symmetrical", "ids": [60]}), "result": {"converted": 3},
     "undoAdded": ["Convert Point"],
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"p": [50, 300], "in": [30, 300], "out": [70, 300], "kind": "Smooth"}, {}]}]}})},
    {"name": "selected anchors alone are converted when no ids are given",
     "selection": {"items": [60], "anchors": [[60, 0, 1]]},
     "run": step("path.convertPoints", {"kind": "corner"}), "result": {"converted": 1},
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"in": [40, 300], "out": [80, 300], "kind": None}, {}]}]}})},
    {"name": "a kind given as a number converts to plain",
     "run": step("path.convertPoints", {"kind": 5, "ids": [60]}), "result": {"converted": 3},
     "document": at(60, {"path": {"subpaths": [{"anchors": [{}, {"p": [50, 300], "in": None, "out": None}, {}]}]}})},
    {"name": "an unknown kind fails", "run": step("path.convertPoints", {"kind": "Smooth", "ids": [60]}),
     "error": bad("path.convertPoints", "unknown kind `Smooth`")},
    {"name": "erasing the middle of an open path leaves two sub-paths",
     "run": step("path.erase", {"id": 50, "points": [[40, 1], [60, -1]]}), "result": {"subpaths": 2},
     "undoAdded": ["Erase"],
     "document": at(50, {"path": {"subpaths": [
         {"anchors": [{"p": [0, 0]}, {}], "closed": False},
         {"anchors": [{}, {"p": [100, 0]}, {"p": [100, 100]}], "closed": False}]}})},
    {"name": "malformed drag points are skipped",
     "run": step("path.erase", {"id": 50, "points": [[50, 0], "x", [5]]}), "result": {"subpaths": 2}},
    {"name": "a drag away from the path fails",
     "run": step("path.erase", {"id": 50, "points": [[50, 50]]}), "error": bad("path.erase", "the drag didn't touch the path")},
    {"name": "no drag points fail", "run": step("path.smooth", {"id": 50}),
     "error": bad("path.smooth", "the drag didn't touch the path")},
    {"name": "erasing all of a line removes it",
     "run": step("path.erase", {"id": 57, "points": [[200, 0], [300, 0]]}), "result": {"deleted": True}},
    {"name": "smoothing keeps one sub-path",
     "run": step("path.smooth", {"id": 50, "points": [[90, 0], [100, 10]]}), "result": {"subpaths": 1},
     "undoAdded": ["Smooth"]},
    {"name": "ends 0.005 apart merge into one anchor",
     "run": step("path.join", {"ids": [57, 58]}), "result": {"id": 57}, "undoAdded": ["Join"],
     "selectionAfter": {"items": [57], "anchors": None},
     "document": items(TOP - 1, **{f"p{POS[57]}": {"id": 57, "path": path_of((200, 0), (300, 0), (400, 0), closed=False)},
                          f"p{POS[58]}": {"id": 59}})},
    {"name": "ends 0.02 apart stay two anchors",
     "run": step("path.join", {"ids": [57, 59]}), "result": {"id": 57},
     "document": at(57, {"path": path_of((200, 0), (300, 0), (300.02, 0), (400, 50), closed=False)}, TOP - 1)},
    {"name": "the same id twice closes the path and keeps it",
     "run": step("path.join", {"ids": [57, 57]}), "result": {"closed": 1, "id": 57},
     "document": at(57, {"shape": "graphicLine", "path": {"subpaths": [{"closed": True}]}})},
    {"name": "a start meeting a start reverses the first path",
     "run": [step("path.create", {"anchors": [{"p": [600, 0]}, {"p": [700, 0]}]}),
             step("path.create", {"anchors": [{"p": [600, 0]}, {"p": [500, 0]}]}),
             step("path.join", {"ids": [70, 71]})],
     "document": items(TOP + 1, **{f"p{TOP}": {"id": 70, "path": path_of((700, 0), (600, 0), (500, 0), closed=False)}})},
    {"name": "a path in a group is carried over through the group's transform",
     "run": step("path.join", {"ids": [57, 64]}), "result": {"id": 57},
     "document": items(**{f"p{POS[57]}": {"id": 57, "path": path_of((200, 0), (300, 0), (400, 100), (450, 100), closed=False)},
                          f"p{POS[63]}": {"id": 63, "content": {"items": []}}})},
    {"name": "a closed path is already closed", "run": step("path.join", {"ids": [54]}),
     "error": bad("path.join", "the path is already closed")},
    {"name": "an open path and a text frame: the path is closed",
     "run": step("path.join", {"ids": [50, 20]}), "result": {"closed": 1, "id": 50}},
    {"name": "three paths are too many", "run": step("path.join", {"ids": [50, 57, 58]}),
     "error": bad("path.join", "select one or two open paths")},
]

# --- whole-path operations ------------------------------------------------------------------
SQUARE_NONE = [{"shape": "none", "size": 0}] * 4
ops = [
    {"name": "a compound path keeps the backmost item and takes the others' sub-paths",
     "run": step("object.makeCompoundPath", {"ids": [56, 54]}), "result": {"id": 54},
     "undoAdded": ["Make Compound Path"], "selectionAfter": {"items": [54]},
     "document": items(TOP - 1, p11={"id": 54, "shape": "path", "fill": {"swatch": "Red"},
                            "path": {"subpaths": [{"anchors": [{}, {}, {}, {}]}, {"anchors": [{}, {}, {}, {}]}]}},
                       p12={"id": 55}, p13={"id": 57})},
    {"name": "a circle inside another becomes a hole running the other way",
     "run": [step("frame.create", {"rect": [80, 80, 120, 120], "shape": "ellipse", "content": "unassigned"}),
             step("object.makeCompoundPath", {"ids": [70, 55]})],
     "result": {"id": 55},
     "document": items(p12={"id": 55, "shape": "path", "fill": {"swatch": "[Black]"}, "path": {"subpaths": [
         {"anchors": [{"p": [100, 50]}, {}, {}, {}]}, {"anchors": [{"p": [100, 120]}, {"p": [120, 100]}, {"p": [100, 80]}, {"p": [80, 100]}]}]}})},
    {"name": "outlines take the text frame's place in the stacking order",
     "run": step("type.createOutlines", {"ids": [20]}), "result": {"ids": [70]},
     "document": {"stories": {"21": {"frames": [22]}}, **items(p0={"id": 70}, p1={"id": 22})}},
    {"name": "a compound path needs two targets", "run": step("object.makeCompoundPath", {"ids": [54]}),
     "error": bad("object.makeCompoundPath", "select two or more paths")},
    {"name": "a compound path of group members has no member on the spread",
     "run": step("object.makeCompoundPath", {"ids": [32, 64]}),
     "error": bad("object.makeCompoundPath", "the paths must be on one spread")},
    {"name": "releasing three sub-paths stacks the pieces right above",
     "run": step("object.releaseCompoundPath", {"ids": [61]}), "result": {"ids": [61, 70, 71]},
     "undoAdded": ["Release Compound Path"], "selectionAfter": {"items": [61, 70, 71]},
     "document": items(TOP + 2, p18={"id": 61, "path": {"subpaths": [square(0, 400, 10)]}},
                       p19={"id": 70, "shape": "rectangle", "fill": {"swatch": "Red"}, "path": {"subpaths": [square(20, 400, 10)]}},
                       p20={"id": 71, "path": {"subpaths": [square(40, 400, 10)]}}, p21={"id": 63}, p22={"id": 65})},
    {"name": "releasing a one-path item lists it unchanged",
     "run": step("object.releaseCompoundPath", {"ids": [54]}), "result": {"ids": [54]}},
    {"name": "subtract keeps the backmost item, its look and no corner effect",
     "run": step("object.pathfinder", {"op": "subtract", "ids": [55, 54]}), "result": {"id": 54},
     "undoAdded": ["Pathfinder"], "selectionAfter": {"items": [54]},
     "document": items(TOP - 1, p11={"id": 54, "shape": "path", "fill": {"swatch": "Red"}, "corners": {"corners": SQUARE_NONE}},
                       p12={"id": 56})},
    {"name": "minusBack keeps the frontmost item",
     "run": step("object.pathfinder", {"op": "minusBack", "ids": [54, 55]}), "result": {"id": 55},
     "document": items(TOP - 1, p11={"id": 55, "shape": "path", "fill": {"swatch": "[Black]"}}, p12={"id": 56})},
    {"name": "intersecting shapes that do not touch deletes nothing",
     "run": step("object.pathfinder", {"op": "intersect", "ids": [54, 56]}),
     "error": bad("object.pathfinder", "the shapes don't overlap: nothing is left")},
    {"name": "an op given as a number adds; text frames take no part",
     "run": step("object.pathfinder", {"op": 3, "ids": [20, 54, 56]}), "result": {"id": 56},
     "document": items(TOP - 1, p0={"id": 20, "content": {"type": "text"}},
                       p11={"id": 55}, p12={"id": 56, "path": {"subpaths": [{}, {}]}})},
    {"name": "an unknown op fails", "run": step("object.pathfinder", {"op": "Add", "ids": [54, 55]}),
     "error": bad("object.pathfinder", "unknown op `Add`")},
    {"name": "a rectangle and a group are not two shapes",
     "run": step("object.pathfinder", {"ids": [54, 63]}),
     "error": bad("object.pathfinder", "select two or more shapes on one spread (not text frames or groups)")},
    {"name": "gradient feather without values switches the effect on",
     "run": step("object.gradientFeather", {"ids": [54]}), "result": {"changed": 1},
     "undoAdded": ["Gradient Feather"],
     "document": at(54, {"effects": {"gradientFeather": {"on": True}}})},
    {"name": "gradient feather limits the opacities and an angle clears the vector",
     "run": [step("object.gradientFeather", {"ids": [54], "from": [0, 0], "to": [50, 0]}),
             step("object.gradientFeather", {"ids": [54], "start": 150, "end": -5, "angle": 90, "on": "yes"})],
     "document": at(54, {"effects": {"gradientFeather": {"on": True, "start": 1, "end": 0, "angle": 90, "vector": None}}})},
    {"name": "a drag maps into a moved line's own coordinates; a zero drag keeps the vector",
     "run": [step("object.gradientFeather", {"ids": [51], "from": [100, 50], "to": [150, 50]}),
             step("object.gradientFeather", {"ids": [51], "from": [10, 10], "to": [10, 10]})],
     "document": at(51, {"effects": {"gradientFeather": {"on": True, "vector": [0, 0, 50, 0]}}})},
    {"name": "cutting a closed rectangle mid-edge opens it with six anchors",
     "run": step("path.split", {"id": 54, "at": [50, -3]}), "result": {"ids": [54]}, "undoAdded": ["Split Path"],
     "document": at(54, {"shape": "path", "path": {"subpaths": [{"anchors": [{}] + corners(
         (100, 0), (100, 100), (0, 100), (0, 0)) + [{}], "closed": False}]}})},
    {"name": "cutting an open path at its middle anchor gives two paths sharing it",
     "run": step("path.split", {"id": 50, "at": [100, 0]}), "result": {"ids": [50, 70]},
     "selectionAfter": {"items": [50, 70]},
     "document": items(TOP + 1, **{f"p{POS[50]}": {"id": 50, "path": path_of((0, 0), (100, 0), closed=False)},
                          f"p{TOP}": {"id": 70, "shape": "path", "path": path_of((100, 0), (100, 100), closed=False)}})},
    {"name": "cutting a line keeps its kind; the new piece is a path",
     "run": step("path.split", {"id": 57, "at": [250, 0]}), "result": {"ids": [57, 70]},
     "document": items(TOP + 1, **{f"p{POS[57]}": {"id": 57, "shape": "graphicLine", "path": {"subpaths": [{"anchors": corners((200, 0)) + [{}]}]}},
                          f"p{TOP}": {"id": 70, "shape": "path", "path": {"subpaths": [{"anchors": [{}] + corners((300, 0))}]}}})},
    {"name": "a cut at an open path's end is an end point",
     "run": step("path.split", {"id": 50, "at": [-5, 0]}), "error": bad("path.split", "that's an end point")},
    {"name": "a text frame cannot be cut", "run": step("path.split", {"id": 20, "at": [0, 0]}),
     "error": bad("path.split", "only empty paths and frames can be cut")},
    {"name": "create outlines lists a rectangle unchanged",
     "run": step("type.createOutlines", {"ids": [54]}), "result": {"ids": [54]},
     "undoAdded": ["Create Outlines"], "selectionAfter": {"items": [54]}},
    {"name": "clipping paths need a placed graphic",
     "run": step("object.clippingPath", {"ids": [20, 54]}),
     "error": bad("object.clippingPath", "select a frame with a placed graphic")},
    {"name": "clipping path types compare exactly",
     "run": step("object.clippingPath", {"ids": [30], "type": "Alpha"}),
     "error": bad("object.clippingPath", "unknown type `Alpha` (alpha, edges)")},
]

# Every command that maps spread positions into an item fails on an item
# whose transform cannot be inverted, and changes nothing.
flat = [
    ("path.appendAnchor", {"id": 53, "anchor": {"p": [1, 1]}, "subpath": 0}),
    ("path.setAnchor", {"id": 53, "anchor": 0, "p": [1, 1]}),
    ("path.moveAnchors", {"id": 53, "anchors": [[0, 0]], "dx": 1}),
    ("path.addAnchor", {"id": 53, "at": [10, 10]}),
    ("path.convertAnchor", {"id": 53, "anchor": 0, "to": [20, 20]}),
    ("path.erase", {"id": 53, "points": [[10, 10]]}),
    ("path.smooth", {"id": 53, "points": [[10, 10]]}),
    ("path.join", {"ids": [65, 57]}),
    ("object.makeCompoundPath", {"ids": [53, 54]}),
    ("object.pathfinder", {"op": "add", "ids": [54, 65]}),
    ("path.split", {"id": 53, "at": [10, 10]}),
    ("object.gradientFeather", {"ids": [53], "from": [0, 0], "to": [5, 5]}),
]
for command, params in flat:
    ops.append({"name": f"{command} on a collapsed item fails and changes nothing",
                "run": step(command, params), "error": bad(command, NOT_INVERTIBLE),
                "after": [{"command": "file.serialize"}]})
ops.append({"name": "converting a collapsed item's point without a drag needs no mapping",
            "run": step("path.convertAnchor", {"id": 53, "anchor": 0, "corner": False}), "result": {"kind": "smooth"}})

write_fixture()
write("paths_edit", "Editing paths point by point: appending, setting and moving anchors, reversing, closing.", edit)
write("paths_anchors", "Anchor commands: adding, deleting and converting anchors, erasing, smoothing and joining.", anchors)
write("paths_ops", "Compound paths, pathfinder, outlines, gradient feather, scissors, clipping paths; collapsed items.", ops)
