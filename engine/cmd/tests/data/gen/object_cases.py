#!/usr/bin/env python3
# Writes the object command case tables (engine/cmd/tests/data/cases/objects_*.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/object_cases.py
import json
import pathlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "cases"
TOP = 7  # top-level items of the first spread of objects.json


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def spread_items(new=None, **at):
    """The first spread's items: the fixture's seven (those named by index
    in `at`, e.g. i4={...}) and the new ones on top."""
    items = [at.get(f"i{i}", {}) for i in range(TOP)] + list(new or [])
    return {"spreads": [{"items": items}]}


def corners(*points):
    return [{"p": list(p)} for p in points]


def path_of(*points, closed=True):
    return {"subpaths": [{"anchors": corners(*points), "closed": closed}]}


def write(name, header, rows, defaults=None):
    lines = [f"# {header}", "# Written by gen/object_cases.py; edit that script, not this file."]
    lines.append(json.dumps({"defaults": defaults or {"fixture": "objects.json"}}))
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    (OUT / f"{name}.jsonl").write_text("\n".join(lines) + "\n")


# --- creation ------------------------------------------------------------------
create = [
    {"name": "an inverted rect gives a half-point frame from its first corner",
     "run": step("frame.create", {"rect": [100, 100, 50, 50]}), "result": {"id": 41},
     "selectionAfter": {"items": [41]}, "undoAdded": ["Create Frame"],
     "document": {"nextId": 41, **spread_items([{"id": 41, "shape": "rectangle", "layer": 1,
        "objectStyle": "[Basic Graphics Frame]", "stroke": {"swatch": "[None]"}, "content": {"type": "unassigned"},
        "path": path_of((100, 100), (100.5, 100), (100.5, 100.5), (100, 100.5))}])}},
    {"name": "a three-sided polygon touches the top and both bottom corners",
     "run": step("frame.create", {"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 3}),
     "document": spread_items([{"shape": "polygon", "path": path_of((50, 0), (100, 100), (0, 100))}])},
    {"name": "sides 0 gives a triangle",
     "run": step("frame.create", {"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 0}),
     "document": spread_items([{"path": path_of((50, 0), (100, 100), (0, 100))}])},
    {"name": "sides 1000 gives 100 sides",
     "run": step("frame.create", {"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 1000}),
     "document": spread_items([{"path": {"subpaths": [{"anchors": [{}] * 100}]}}])},
    {"name": "sides 6.5 is ignored and the preference is used",
     "prefs": {"polygonSides": 5},
     "run": step("frame.create", {"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 6.5}),
     "document": spread_items([{"path": {"subpaths": [{"anchors": [{}] * 5}]}}])},
    {"name": "a four-point star at inset 100 has eight corners, the inner ones at the centre",
     "run": step("frame.create", {"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 4, "starInset": 100}),
     "document": spread_items([{"shape": "polygon", "path": path_of(
         (50, 0), (50, 50), (100, 50), (50, 50), (50, 100), (50, 50), (0, 50), (50, 50))}])},
    {"name": "oval and ellipse give the same oval frame",
     "run": [step("frame.create", {"rect": [0, 0, 10, 10], "shape": "oval"}),
             step("frame.create", {"rect": [0, 0, 10, 10], "shape": "ellipse"})],
     "document": spread_items([{"shape": "oval"}, {"shape": "oval"}])},
    {"name": "a star shape word gives a rectangle",
     "run": step("frame.create", {"rect": [0, 0, 10, 10], "shape": "star"}),
     "document": spread_items([{"shape": "rectangle", "path": path_of((0, 0), (10, 0), (10, 10), (0, 10))}])},
    {"name": "an unassigned frame gets a one-point black stroke and no style",
     "run": step("frame.create", {"rect": [0, 0, 10, 10], "content": "unassigned"}),
     "document": spread_items([{"stroke": {"swatch": "[Black]", "weight": 1, "tint": 1}, "objectStyle": "[None]"}])},
    {"name": "a text frame takes the next id and its story the one after, the caret after its text",
     "run": step("frame.create", {"rect": [0, 0, 100, 50], "content": "text", "text": "Hello"}),
     "result": {"id": 41, "story": 42},
     "selectionAfter": {"items": [], "text": {"story": 42, "anchor": 5, "focus": 5, "frame": 41}},
     "document": {"nextId": 42, "stories": {"42": {"text": "Hello", "frames": [41], "paras": [{"style": "[Basic Paragraph]"}]}},
                  **spread_items([{"id": 41, "objectStyle": "[Basic Text Frame]", "content": {"type": "text", "story": 42}}])}},
    {"name": "a text frame without a caret is selected itself",
     "run": step("frame.create", {"rect": [0, 0, 100, 50], "content": "text", "caret": False}),
     "selectionAfter": {"items": [41], "text": None}},
    {"name": "an elliptical text frame keeps its outline",
     "run": step("frame.create", {"rect": [0, 0, 100, 50], "content": "text", "shape": "ellipse"}),
     "document": spread_items([{"shape": "oval", "content": {"type": "text"}}])},
    {"name": "a vertical text frame makes a vertical story",
     "run": step("frame.create", {"rect": [0, 0, 100, 50], "content": "text", "vertical": True}),
     "document": {"stories": {"42": {"vertical": True}}}},
    {"name": "frame.create without a rect fails",
     "run": step("frame.create", {"rect": [0, 0, 1]}), "error": "invalid parameters for `frame.create`: missing rect"},
    {"name": "frame.create on a spread past the end fails",
     "run": step("frame.create", {"rect": [0, 0, 1, 1], "spread": 5}),
     "error": "invalid parameters for `frame.create`: no such spread"},
    {"name": "a text frame on a parent spread past the end fails",
     "run": step("frame.create", {"rect": [0, 0, 1, 1], "content": "text", "spread": {"kind": "parent", "index": 3}}),
     "error": "invalid parameters for `frame.create`: no such spread"},
    {"name": "frame.create on the parent spread puts the frame there",
     "run": step("frame.create", {"rect": [0, 0, 1, 1], "spread": {"kind": "parent", "index": 0}}),
     "document": {"parents": [{"items": [{"id": 35}, {"id": 41}]}]}},
    {"name": "line.create makes a stroked graphic line from a to b",
     "run": step("line.create", {"a": [0, 0], "b": [50, 20]}), "result": {"id": 41}, "undoAdded": ["Create Line"],
     "selectionAfter": {"items": [41]},
     "document": spread_items([{"shape": "graphicLine", "stroke": {"swatch": "[Black]", "weight": 1},
                                "path": path_of((0, 0), (50, 20), closed=False)}])},
    {"name": "line.create without b fails", "run": step("line.create", {"a": [0, 0]}),
     "error": "invalid parameters for `line.create`: missing b"},
    {"name": "line.create on a missing spread fails with the document's error",
     "run": step("line.create", {"a": [0, 0], "b": [1, 1], "spread": 4}), "error": "no spread Doc(4)"},
    {"name": "path.create refuses bare points",
     "run": step("path.create", {"anchors": [[0, 0], [10, 10]]}),
     "error": "invalid parameters for `path.create`: a path needs at least two anchors"},
    {"name": "two open anchors make a graphic line, a smooth anchor where a handle is out",
     "run": step("path.create", {"anchors": [{"p": [0, 0], "in": [0, 0], "out": [5, 0]}, {"p": [10, 10]}]}),
     "undoAdded": ["Create Path"],
     "document": spread_items([{"shape": "graphicLine", "stroke": {"swatch": "[Black]"}, "path": {"subpaths": [
         {"anchors": [{"p": [0, 0], "out": [5, 0], "kind": "Smooth"}, {"p": [10, 10]}], "closed": False}]}}])},
    {"name": "two closed anchors make a path",
     "run": step("path.create", {"anchors": [{"p": [0, 0]}, {"p": [10, 10]}], "closed": True}),
     "document": spread_items([{"shape": "path"}])},
    {"name": "three open anchors make a path; malformed anchors are skipped",
     "run": step("path.create", {"anchors": [{"p": [0, 0]}, {"p": ["x", 1]}, {"p": [10, 10]}, {"p": [20, 0]}]}),
     "document": spread_items([{"shape": "path", "path": path_of((0, 0), (10, 10), (20, 0), closed=False)}])},
    {"name": "content text gives an unassigned frame a new empty story",
     "run": step("object.content", {"type": "text", "ids": [23]}), "result": None, "undoAdded": ["Content"],
     "document": {"nextId": 41, "stories": {"41": {"text": "", "frames": [23]}},
                  **spread_items(i2={"id": 23, "content": {"type": "text", "story": 41}})}},
    {"name": "content graphic on a frame sharing its story keeps the story for the other frame",
     "run": step("object.content", {"type": "graphic", "ids": [22]}),
     "document": {"stories": {"21": {"frames": [20]}}, **spread_items(i1={"id": 22, "content": {"type": "unassigned"}})}},
    {"name": "content unassigned on a story's only frame removes the story",
     "run": step("object.content", {"type": "unassigned", "ids": [24]}),
     "document": {"stories": {"25": None}}},
    {"name": "content unassigned drops a placed graphic",
     "run": step("object.content", {"type": "unassigned", "ids": [30]}),
     "document": spread_items(i4={"id": 30, "content": {"type": "unassigned"}})},
    {"name": "content text on a text frame and graphic on an unassigned frame change nothing",
     "selection": {"items": [20]},
     "run": step("object.content", {"type": "graphic", "ids": [23, 31, 999]}), "unchanged": True},
    {"name": "polygon settings store sides and the inset fraction",
     "fixture": None,
     "run": step("tool.polygonSettings", {"sides": 1000, "starInset": 33.3}), "result": {"sides": 100, "starInset": 33.0},
     "after": [{"command": "tool.polygonSettings", "expect": {"sides": 100, "starInset": 33.0}}]},
    {"name": "polygon settings ignore values of the wrong kind",
     "fixture": None, "prefs": {"polygonSides": 7},
     "run": step("tool.polygonSettings", {"sides": -2, "starInset": "9"}), "result": {"sides": 7, "starInset": 0.0}},
    {"name": "a new polygon follows the polygon settings",
     "run": [step("tool.polygonSettings", {"sides": 4}), step("frame.create", {"rect": [0, 0, 10, 10], "shape": "polygon"})],
     "document": spread_items([{"path": path_of((5, 0), (10, 5), (5, 10), (0, 5))}])},
    {"name": "frame.grid fills the rect row by row as one undo entry",
     "run": step("frame.grid", {"rect": [0, 0, 100, 100], "cols": 2, "rows": 2, "gutter": 10, "text": "x", "content": "text"}),
     "result": {"ids": [41, 43, 45, 47]}, "undoAdded": ["Gridify"], "selectionAfter": {"items": [41, 43, 45, 47], "text": None},
     "document": spread_items([{"path": path_of((0, 0), (45, 0), (45, 45), (0, 45))},
                               {"path": path_of((55, 0), (100, 0), (100, 45), (55, 45))},
                               {"path": path_of((0, 55), (45, 55), (45, 100), (0, 100))},
                               {"path": path_of((55, 55), (100, 55), (100, 100), (55, 100))}])},
    {"name": "frame.grid with cols 0 makes one column; a wide gutter gives half-point cells past the rect",
     "run": step("frame.grid", {"rect": [0, 0, 10, 10], "cols": 3, "rows": 0, "gutter": 20}),
     "result": {"ids": [41, 42, 43]},
     "document": spread_items([{"path": path_of((0, 0), (0.5, 0), (0.5, 10), (0, 10))},
                               {"path": path_of((20.5, 0), (21, 0), (21, 10), (20.5, 10))},
                               {"path": path_of((41, 0), (41.5, 0), (41.5, 10), (41, 10))}])},
    {"name": "frame.grid without a rect fails under its own name",
     "run": step("frame.grid", {"cols": 2}), "error": "invalid parameters for `frame.grid`: missing rect"},
    {"name": "frame.grid on a missing spread fails with the frame's error",
     "run": step("frame.grid", {"rect": [0, 0, 10, 10], "cols": 2, "spread": 9}),
     "error": "invalid parameters for `frame.create`: no such spread"},
    {"name": "creating without a document fails",
     "fixture": None, "run": step("frame.create", {"rect": [0, 0, 1, 1]}),
     "error": "command `frame.create` is not available right now: no document open"},
]
write("objects_create", "Frames, lines, paths, content switching, polygon settings and grids of frames.", create)
