#!/usr/bin/env python3
# Writes the anchored-object case table (engine/cmd/tests/data/cases/object/anchored.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/anchored_cases.py
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"
MARK = "\ue00e"
OBJECTS = json.loads((DATA / "objects.json").read_text())


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def caret(story, at, focus=None):
    return {"text": {"story": story, "anchor": at, "focus": at if focus is None else focus}, "items": []}


def ins(params):
    return step("anchored.insert", params)


BAD = "invalid parameters for `{}`: {}"
REL = "`xRelative`: anchor|textFrame|columnEdge|pageMargin|pageEdge"
INLINE0 = {"kind": "inline", "y_offset": 0}

rows = [
    {"name": "story without pos appends, the item leaves its page, the caret follows the marker",
     "run": ins({"ids": [23], "story": 21}), "result": {"story": 21, "pos": 14},
     "selectionAfter": caret(21, 14), "undoAdded": ["Insert Anchored Object…"],
     "after": [{"command": "anchored.list", "expect": [
         {"story": 21, "index": 0, "pos": 11, "position": INLINE0, "size": [200, 200]}]},
               ], "document": {"spreads": [{"items": [{"id": i} for i in (20, 22, 24, 30, 31, 34)]}]}},
    {"name": "pos without story is ignored: the selection's smaller end is the target, its text kept",
     "selection": caret(21, 8, 5), "run": ins({"ids": [23], "pos": 0}), "result": {"story": 21, "pos": 8},
     "selectionAfter": caret(21, 8)},
    {"name": "ids keep only non-negative integers; two items give pos + 6, the first marker first",
     "run": ins({"ids": [23, "x", -1, 30], "story": 21, "pos": 0}), "result": {"story": 21, "pos": 6},
     "after": [{"command": "anchored.list", "params": {"story": 21}, "expect": [
         {"index": 0, "pos": 0, "size": [200, 200]}, {"index": 1, "pos": 3, "size": [200, 100]}]}]},
    {"name": "a pos inside a character puts the marker before that character",
     "texts": {"21": "aéb"}, "run": ins({"ids": [23], "story": 21, "pos": 2}), "result": {"story": 21, "pos": 4},
     "document": {"stories": {"21": {"text": "a" + MARK + "éb"}}}},
    {"name": "an empty list moves the caret only",
     "selection": caret(21, 4, 2), "run": ins({"ids": []}), "result": {"story": 21, "pos": 2},
     "selectionAfter": caret(21, 2)},
    {"name": "bounds are moved to the origin, the linear part kept (200..500 x 400..500 → 0..200 x 0..100)",
     "run": ins({"ids": [30], "story": 25, "pos": 0}),
     "document": {"stories": {"25": {"objects": [{"item": {"id": 30, "xf": [1, 0, 0, 1, -300, -400]}}]}}}},
    {"name": "a member of a rotated group keeps its look: the group's transform is folded in",
     "patch": {"spreads": [{**OBJECTS["spreads"][0], "items": OBJECTS["spreads"][0]["items"][:5] + [{"id": 31, "layer": 1, "shape": "group", "xf": [0, 1, -1, 0, 100, 0],
                                       "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [0, 0]}, {"p": [0, 0]}, {"p": [0, 0]}], "closed": True}]},
                                       "content": {"type": "group", "items": [
                                           {"id": 32, "layer": 1, "shape": "rectangle", "path": {"subpaths": [{"anchors": [{"p": [10, 600]}, {"p": [60, 600]}, {"p": [60, 680]}, {"p": [10, 680]}], "closed": True}]}},
                                           {"id": 33, "layer": 1, "shape": "rectangle", "path": {"subpaths": [{"anchors": [{"p": [70, 600]}, {"p": [120, 600]}, {"p": [120, 650]}, {"p": [70, 650]}], "closed": True}]}}]}}] + OBJECTS["spreads"][0]["items"][6:]}] + OBJECTS["spreads"][1:]},
     "run": ins({"ids": [32], "story": 21, "pos": 0}),
     "document": {"stories": {"21": {"objects": [{"item": {"id": 32, "xf": [0, 1, -1, 0, 680, -10]}}]}}},
     "after": [{"command": "anchored.list", "expect": [{"size": [80, 50]}]}]},
    {"name": "yOffset of an inline position", "run": ins({"ids": [23], "story": 21, "yOffset": 2.5}),
     "after": [{"command": "anchored.list", "expect": [{"position": {"kind": "inline", "y_offset": 2.5}}]}]},
    {"name": "a custom position starts from textFrame/anchor; objectPoint 12 becomes 8, 2.5 and -1 keep the start",
     "run": ins({"ids": [23], "story": 21, "position": "custom", "xOffset": 3, "objectPoint": 12,
                 "refPoint": 2.5, "keepWithinColumn": True, "yOffset": -1}),
     "after": [{"command": "anchored.list", "expect": [{"position": {
         "kind": "custom", "x_relative": "textFrame", "y_relative": "anchor", "x_offset": 3, "y_offset": -1,
         "object_point": 8, "ref_point": 0, "keep_within_column": True}}]}]},
    {"name": "a negative objectPoint keeps the start",
     "run": ins({"ids": [23], "story": 21, "position": "custom", "objectPoint": -1}),
     "after": [{"command": "anchored.list", "expect": [{"position": {"object_point": 0}}]}]},
    {"name": "keys of other kinds are ignored", "run": ins({"ids": [23], "story": 21, "align": "middle", "xRelative": 5}),
     "after": [{"command": "anchored.list", "expect": [{"position": INLINE0}]}]},
    {"name": "xRelative null fails", "run": ins({"ids": [23], "story": 21, "position": "custom", "xRelative": None}),
     "error": BAD.format("anchored", REL)},
    {"name": "a custom offset past the coordinates' reach", "run": ins({"ids": [23], "story": 21, "position": "custom",
                                                                       "xOffset": 1e308}),
     "error": BAD.format("anchored", "`xOffset` coordinate out of range (at most 10000000000 pt from the spread's origin)")},
    {"name": "space before past the coordinates' reach", "run": ins({"ids": [23], "story": 21, "position": "aboveLine",
                                                                     "spaceBefore": -1e39}),
     "error": BAD.format("anchored", "`spaceBefore` coordinate out of range (at most 10000000000 pt from the spread's origin)")},
    {"name": "unknown position", "run": ins({"ids": [23], "story": 21, "position": "floating"}),
     "error": BAD.format("anchored", "unknown position `floating`")},
    {"name": "unknown align", "run": ins({"ids": [23], "story": 21, "position": "aboveLine", "align": "middle"}),
     "error": BAD.format("anchored", "unknown align `middle`")},
    {"name": "ids missing", "run": ins({"story": 21}), "error": BAD.format("anchored.insert", "missing ids")},
    {"name": "ids not an array", "run": ins({"ids": 23, "story": 21}), "error": BAD.format("anchored.insert", "missing ids")},
    {"name": "no story and no text selection",
     "run": ins({"ids": [23]}), "error": BAD.format("anchored.insert", "give `story` or place the insertion point in story text")},
    {"name": "a missing item", "run": ins({"ids": [23, 99], "story": 21}), "error": BAD.format("anchored.insert", "no item 99")},
    {"name": "a text frame is refused", "run": ins({"ids": [20], "story": 25}),
     "error": BAD.format("anchored.insert", "text frames can't be anchored yet")},
    {"name": "the same id twice fails with the document's error", "run": ins({"ids": [23, 23], "story": 21}),
     "error": "no such item i23"},
    {"name": "a missing story", "run": ins({"ids": [23], "story": 77}), "error": "no such story s77"},
    {"name": "no document", "fixture": None, "run": ins({"ids": [23], "story": 21}), "error": "command `anchored.insert` is not available right now: no document open"},

    # options
    {"name": "options address the object before the caret",
     "run": [ins({"ids": [23], "story": 21, "pos": 5}), step("anchored.options", {"position": "aboveLine", "align": "center", "spaceAfter": 4})],
     "result": {"position": {"kind": "aboveLine", "align": "center", "space_before": 0, "space_after": 4}},
     "selectionAfter": caret(21, 8), "undoAdded": ["Anchored Object Options…"]},
    {"name": "options keep the current values of the same kind",
     "run": [ins({"ids": [23], "story": 21, "pos": 0, "yOffset": 4}), step("anchored.options", {"story": 21, "index": 0, "xOffset": 9})],
     "result": {"position": {"kind": "inline", "y_offset": 4}}},
    {"name": "options address the object after the caret, and the first one inside a selection",
     "run": [ins({"ids": [23, 30], "story": 21, "pos": 5}), step("selection.set", {"ids": [34]}),
             step("text.select", {"story": 21, "anchor": 1, "focus": 10}), step("anchored.options", {"position": "custom"})],
     "after": [{"command": "anchored.list", "expect": [{"index": 0, "position": {"kind": "custom"}}, {"index": 1, "position": INLINE0}]}]},
    {"name": "options at a caret far from any object",
     "run": [ins({"ids": [23], "story": 21, "pos": 0}), step("text.select", {"story": 21, "anchor": 9}), step("anchored.options", {})],
     "error": BAD.format("anchored.options", "no anchored object at the insertion point")},
    {"name": "options without story, index or text selection",
     "run": step("anchored.options", {"story": 21}),
     "error": BAD.format("anchored.options", "give `story` and `index`, or put the insertion point next to an anchored object")},
    {"name": "options of an index past the objects", "run": step("anchored.options", {"story": 21, "index": 0}),
     "error": BAD.format("anchored.options", "no such anchored object")},
    {"name": "options of a missing story", "run": step("anchored.options", {"story": 90, "index": 0}),
     "error": BAD.format("anchored.options", "no such anchored object")},

    # release
    {"name": "release of a placed object puts it where the composer shows it, with a new id, selected alone",
     "run": [ins({"ids": [23], "story": 21, "pos": 0}), step("anchored.release", {"story": 21, "index": 0})],
     "result": {"id": 41}, "selectionAfter": {"items": [41]}, "undoAdded": ["Release"],
     "document": {"nextId": 41, "stories": {"21": {"text": "Hello world"}}},
     "after": [{"command": "anchored.list", "expect": []}]},
    {"name": "a released object stands where the composer showed it: after \"He\" on the first line of frame 20",
     "run": [ins({"ids": [23], "story": 21, "pos": 2}), step("anchored.release", {"story": 21, "index": 0})],
     "document": {"spreads": [{"items": [{"id": i} for i in (20, 22, 24, 30, 31, 34)] + [{"id": 41, "xf": [1, 0, 0, 1, 51.924, 36]}]}]}},
    {"name": "release of an overset object puts it on the first spread as stored",
     "texts": {"25": "x" * 3000 + MARK},
     "run": step("anchored.release", {"story": 25, "index": 0}), "result": {"id": 41},
     "document": {"spreads": [{"items": [{"id": i} for i in (20, 22, 23, 24, 30, 31, 34)] + [{"id": 41, "layer": 1, "xf": [1, 0, 0, 1, 0, 0]}]}]}},
    {"name": "release of a record whose layer is gone puts it on the first layer",
     "texts": {"21": "A" + MARK + "B"},
     "run": step("anchored.release", {"story": 21, "index": 0}), "result": {"id": 41},
     "document": {"stories": {"21": {"text": "AB"}},
                  "spreads": [{"items": [{"id": i} for i in (20, 22, 23, 24, 30, 31, 34)] + [{"id": 41, "layer": 1}]}]}},
    {"name": "release of a missing story", "run": step("anchored.release", {"story": 90, "index": 0}),
     "error": BAD.format("anchored.release", "no such story")},
    {"name": "release of an index past the objects", "run": step("anchored.release", {"story": 21, "index": 3}),
     "error": BAD.format("anchored.release", "no such anchored object")},

    # list
    {"name": "a story that is not a number lists every story",
     "run": [ins({"ids": [23], "story": 21, "pos": 0}), ins({"ids": [30], "story": 25}), step("anchored.list", {"story": "s3"})],
     "result": [{"story": 21, "index": 0, "pos": 0}, {"story": 25, "index": 0, "pos": 32}]},
    {"name": "a story with no such id lists nothing", "run": step("anchored.list", {"story": 3}), "result": []},
]

lines = ["# anchored.insert, anchored.options, anchored.release, anchored.list.",
         "# Written by gen/anchored_cases.py; edit that script, not this file.",
         json.dumps({"defaults": {"fixture": "objects.json"}})]
lines += [json.dumps(r, ensure_ascii=False) for r in rows]
case_path(OUT, "anchored.jsonl").write_text("\n".join(lines) + "\n")
