#!/usr/bin/env python3
# Writes the math-expression case table (engine/cmd/tests/data/cases/place/math.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/math_cases.py
import copy
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"
TEXT = json.loads((DATA / "text.json").read_text())
MARK = "\ue00e"
BAD = "invalid parameters for `{}`: {}"


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def caret(story, at, focus=None, **more):
    text = {"story": story, "anchor": at, "focus": at if focus is None else focus}
    text.update(more)
    return {"text": text, "items": []}


def margins_patch(top, inside):
    spread = copy.deepcopy(TEXT["spreads"][0])
    spread["pages"][0]["margins"].update({"top": top, "inside": inside})
    return {"spreads": [spread] + TEXT["spreads"][1:]}


EMPTY_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="2.40pt" height="2.40pt" '
             'viewBox="0 0 2.400 2.400"></svg>')

rows = [
    {"name": "at a caret the expression goes inline, the caret after it",
     "selection": caret(21, 5, frame=20), "run": step("math.insert", {"latex": "x^2"}),
     "result": {"inline": True, "pos": 8}, "selectionAfter": caret(21, 8, frame=20),
     "undoAdded": ["Insert Math Expression…"],
     "document": {"nextId": 27, "assets": {"26": {"name": "math.svg", "mime": "image/svg+xml"}},
                  "stories": {"21": {"text": "Hello" + MARK + " world",
                                     "objects": [{"item": {"id": 27, "name": "Math", "altText": "x^2",
                                                           "content": {"type": "graphic", "asset": 26}},
                                                  "position": {"kind": "inline", "y_offset": 0}}]}}}},
    {"name": "a selected range is replaced by the expression",
     "selection": caret(21, 0, 5), "run": step("math.insert", {"latex": "y"}),
     "result": {"inline": True, "pos": 3}, "document": {"stories": {"21": {"text": MARK + " world"}}}},
    {"name": "a caret in a table cell gives a frame at the margin corner of the first page, selected",
     "patch": margins_patch(40, 50),
     "selection": caret(21, 2, cell={"table": 0, "row": 0, "col": 0}),
     "run": step("math.insert", {"latex": "x"}), "result": {"id": 27}, "selectionAfter": {"items": [27]},
     "document": {"spreads": [{"items": [{"id": 20}, {"id": 22}, {"id": 23}, {"id": 24},
                                         {"id": 27, "name": "Math", "layer": 1, "altText": "x",
                                          "content": {"type": "graphic", "asset": 26, "xf": [1, 0, 0, 1, 50, 40]}}]}]}},
    {"name": "x alone replaces the left edge and keeps the default y",
     "run": step("math.insert", {"latex": "x", "x": 100, "y": "far"}),
     "document": {"spreads": [{"items": [{"id": 20}, {"id": 22}, {"id": 23}, {"id": 24},
                                         {"id": 27, "content": {"xf": [1, 0, 0, 1, 100, 36]}}]}]}},
    {"name": "the size is clamped to 400 for a placed expression",
     "run": [step("math.insert", {"latex": "x", "size": 1000}), step("math.svg", {"latex": "x", "size": 400})],
     "results": [{"id": 27}, {"width": 305.59999999999997, "height": 456}],
     "document": {"spreads": [{"items": [{"id": 20}, {"id": 22}, {"id": 23}, {"id": 24},
                                         {"id": 27, "content": {"size": [305.59999999999997, 456]}}]}]}},
    {"name": "editing keeps the id, the corner and the layer, and renews the alternative text",
     "run": step("math.insert", {"id": 23, "latex": "y"}), "result": {"id": 23},
     "document": {"nextId": 27, "spreads": [{"items": [{"id": 20}, {"id": 22},
                                                       {"id": 23, "altText": "y", "layer": 1,
                                                        "xf": [1, 0, 0, 1, 36, 400],
                                                        "content": {"type": "graphic", "asset": 26,
                                                                    "xf": [1, 0, 0, 1, 0, 0]},
                                                        "name": None,
                                                        "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [8.58, 0]}, {"p": [8.58, 13.680000000000001]}, {"p": [0, 13.680000000000001]}]}]}},
                                                       {"id": 24}]}]}},
    {"name": "editing a frame moved by its transform keeps its corner on the page",
     "patch": {"spreads": [{**TEXT["spreads"][0], "items": TEXT["spreads"][0]["items"][:2] + [
         {**TEXT["spreads"][0]["items"][2], "xf": [1, 0, 0, 1, 10, 20],
          "path": {"subpaths": [{"anchors": [{"p": [26, 380]}, {"p": [226, 380]}, {"p": [226, 580]}, {"p": [26, 580]}], "closed": True}]}}]
         + TEXT["spreads"][0]["items"][3:]}] + TEXT["spreads"][1:]},
     "run": step("math.insert", {"id": 23, "latex": "y"}),
     "document": {"spreads": [{"items": [{"id": 20}, {"id": 22},
                                         {"id": 23, "xf": [1, 0, 0, 1, 10, 20],
                                          "content": {"xf": [1, 0, 0, 1, 26, 380]},
                                          "path": {"subpaths": [{"anchors": [{"p": [26, 380]}, {"p": [34.58, 380]}, {"p": [34.58, 393.68]}, {"p": [26, 393.68]}]}]}},
                                         {"id": 24}]}]}},
    {"name": "editing a missing id", "run": step("math.insert", {"id": 99, "latex": "y"}),
     "error": BAD.format("math.insert", "no such object")},
    {"name": "an id given as text inserts a new expression", "run": step("math.insert", {"id": "23", "latex": "y"}),
     "result": {"id": 27}},
    {"name": "the same expression twice shares one asset",
     "run": [step("math.insert", {"latex": "a+b"}), step("math.insert", {"latex": "a+b"})],
     "results": [{"id": 27}, {"id": 29}],
     "document": {"nextId": 29, "assets": {"26": {"name": "math.svg"}, "28": None},
                  "spreads": [{"items": [{"id": 20}, {"id": 22}, {"id": 23}, {"id": 24},
                                         {"id": 27, "content": {"asset": 26}}, {"id": 29, "content": {"asset": 26}}]}]}},
    {"name": "latex missing", "run": step("math.insert", {"size": 3}), "error": BAD.format("math.insert", "`latex` required")},
    {"name": "an empty expression makes no frame", "run": step("math.insert", {"latex": " "}),
     "error": BAD.format("math.insert", "`latex` is empty")},
    {"name": "a bad spread fails even inline", "selection": caret(21, 1),
     "run": step("math.insert", {"latex": "x", "spread": -1}),
     "error": BAD.format("math.insert", "`spread` must be a non-negative integer")},
    {"name": "a missing spread", "run": step("math.insert", {"latex": "x", "spread": 9}), "error": "no spread Doc(9)"},
    {"name": "math.svg of nothing is the margins", "run": step("math.svg", {"latex": ""}),
     "result": {"svg": EMPTY_SVG, "width": 2.4, "height": 2.4}},
    {"name": "math.svg keeps a large size", "run": step("math.svg", {"latex": "", "size": 1000}),
     "result": {"width": 200, "height": 200}},
    {"name": "math.svg refuses a zero size", "run": step("math.svg", {"latex": "x", "size": 0}),
     "error": BAD.format("math.svg", "`size` must be a positive number")},
    {"name": "math.svg refuses a negative size", "run": step("math.svg", {"latex": "x", "size": -3}),
     "error": BAD.format("math.svg", "`size` must be a positive number")},
    {"name": "math.svg without latex", "run": step("math.svg", {"latex": 5}), "error": BAD.format("math.svg", "`latex` required")},
]

lines = ["# math.insert and math.svg.",
         "# Written by gen/math_cases.py; edit that script, not this file.",
         json.dumps({"defaults": {"fixture": "text.json"}})]
lines += [json.dumps(r, ensure_ascii=False) for r in rows]
case_path(OUT, "math.jsonl").write_text("\n".join(lines) + "\n")
