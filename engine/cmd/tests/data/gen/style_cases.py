#!/usr/bin/env python3
# Writes the style and colour case tables (engine/cmd/tests/data/cases/style/styles_apply.jsonl and colors.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/style_cases.py
import copy
import json
import pathlib
import struct
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"
FOOTNOTE_TABLE = 2**64 - 1
SWATCHES = 13  # swatches of text.json and nested.json

text_doc = json.loads((DATA / "text.json").read_text())
nested_doc = json.loads((DATA / "nested.json").read_text())


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def caret(story, at, **more):
    return {"text": {"story": story, "anchor": at, "focus": at, **more}, "items": []}


def text_range(story, anchor, focus, **more):
    return {"text": {"story": story, "anchor": anchor, "focus": focus, **more}, "items": []}


def items(*ids):
    return {"items": list(ids)}


def cells(story, table, r0, c0, r1, c1):
    """A table-cell selection, with the caret in its first cell as selecting cells leaves it."""
    return {"items": [], "text": {"story": story, "anchor": 0, "focus": 0, "cell": {"table": table, "row": r0, "col": c0}},
            "cells": {"story": story, "table": table, "range": {"r0": r0, "c0": c0, "r1": r1, "c1": c1}}}


def write(name, header, rows, defaults):
    lines = [f"# {header}", "# Written by gen/style_cases.py; edit that script, not this file."]
    lines.append(json.dumps({"defaults": defaults}))
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    case_path(OUT, f"{name}.jsonl").write_text("\n".join(lines) + "\n")


# --- styles ----------------------------------------------------------------------------

# The fixture's styles with a paragraph style "Heading" and a character style "Emphasis" added.
STYLES = {"styles": {
    "paragraph": text_doc["styles"]["paragraph"] + [{"name": "Heading", "basedOn": "[Basic Paragraph]",
                                                     "para": {}, "chars": {"size": 18.0}}],
    "character": text_doc["styles"]["character"] + [{"name": "Emphasis", "chars": {"fontStyle": "Italic"}}],
}}


def patch(*parts):
    out = {}
    for part in parts:
        for key, value in part.items():
            out[key] = {**out.get(key, {}), **value} if isinstance(value, dict) and key in out else value
    return out


def story25(paras, chars):
    return {"stories": {"25": {"paras": paras, "chars": chars}}}


# nested.json's table with its first two cells merged (A1 spans both columns of row 0).
merged_cells = copy.deepcopy(nested_doc["stories"]["21"]["tables"]["1"]["cells"])
merged_cells[0]["colSpan"] = 2
MERGED = {"stories": {"21": {"tables": {"1": {"cells": merged_cells}}}}}
# nested.json's footnote renumbered 3 (its index stays 0).
note = copy.deepcopy(nested_doc["stories"]["21"]["notes"])
note[0]["id"] = 3
NOTE_3 = {"stories": {"21": {"notes": note}}}

HEADING = {"style": "Heading"}
BASIC = {"style": "[Basic Paragraph]"}

styles = [
    # Paragraph styles.
    {"name": "a caret inside a paragraph styles that paragraph", "selection": caret(25, 3),
     "run": step("style.paragraph.apply", {"name": "Heading"}), "result": None,
     "undoAdded": ["Apply Paragraph Style"], "selectionAfter": caret(25, 3),
     "document": {"stories": {"25": {"paras": [HEADING, BASIC], "rev": 1}}}},
    {"name": "a range ending just after a line feed takes in the paragraph that begins there",
     "texts": {"25": "One\nTwo\nThree"}, "selection": text_range(25, 8, 1),
     "run": step("style.paragraph.apply", {"name": "Heading"}),
     "document": {"stories": {"25": {"paras": [HEADING, HEADING, HEADING]}}}},
    {"name": "a range ending inside the second paragraph leaves the third",
     "texts": {"25": "One\nTwo\nThree"}, "selection": text_range(25, 1, 7),
     "run": step("style.paragraph.apply", {"name": "Heading"}),
     "document": {"stories": {"25": {"paras": [HEADING, HEADING, BASIC]}}}},
    {"name": "clearOverrides empties the paragraph's own overrides and its runs' overrides, keeping their styles",
     "patch": patch(STYLES, story25(
         [{"style": "[Basic Paragraph]", "para": {"leftIndent": 12.0}, "chars": {"fontFamily": "Inter"}},
          {"style": "[Basic Paragraph]", "para": {"leftIndent": 12.0}}],
         [{"len": 6, "style": "Emphasis", "over": {"fontStyle": "Bold Italic"}},
          {"len": 26, "style": "[None]", "over": {"size": 18.0}}])),
     "selection": caret(25, 2), "run": step("style.paragraph.apply", {"name": "Heading", "clearOverrides": True}),
     "document": {"stories": {"25": {
         "paras": [{"style": "Heading", "para": None, "chars": None},
                   {"style": "[Basic Paragraph]", "para": {"leftIndent": 12.0}}],
         "chars": [{"len": 6, "style": "Emphasis", "over": None}, {"len": 6, "style": "[None]", "over": None},
                   {"len": 20, "style": "[None]", "over": {"size": 18.0}}]}}}},
    {"name": "clearOverrides given as the text true counts as false",
     "patch": patch(STYLES, story25(
         [{"style": "[Basic Paragraph]", "para": {"leftIndent": 12.0}}, BASIC],
         [{"len": 32, "style": "[None]", "over": {"size": 18.0}}])),
     "selection": caret(25, 2), "run": step("style.paragraph.apply", {"name": "Heading", "clearOverrides": "true"}),
     "document": {"stories": {"25": {"paras": [{"style": "Heading", "para": {"leftIndent": 12.0}}, BASIC],
                                     "chars": [{"len": 32, "over": {"size": 18.0}}]}}}},
    {"name": "clearOverrides keeps the table a paragraph holds", "fixture": "nested.json",
     "selection": text_range(21, 0, 22),
     "run": step("style.paragraph.apply", {"name": "Heading", "clearOverrides": True}),
     "document": {"stories": {"21": {"paras": [HEADING, {"style": "Heading", "table": 1}, HEADING]}}}},
    {"name": "two threaded frames and an empty frame selected: the story is styled once",
     "selection": items(20, 22, 23), "run": step("style.paragraph.apply", {"name": "Heading"}),
     "document": {"stories": {"21": {"paras": [HEADING], "rev": 1}, "25": {"paras": [BASIC, BASIC], "rev": 0}}}},
    {"name": "a cell selection over a merged cell styles three cell texts, the merged cell once",
     "fixture": "nested.json", "patch": patch(STYLES, MERGED), "selection": cells(21, 1, 0, 0, 1, 1),
     "run": step("style.paragraph.apply", {"name": "Heading"}),
     "document": {"stories": {"21": {"paras": [BASIC, {"style": "[Basic Paragraph]", "table": 1}, BASIC],
                                     "tables": {"1": {"cells": [
                                         {"text": {"paras": [HEADING], "rev": 2}},
                                         {"text": {"paras": [BASIC], "rev": 1}},
                                         {"text": {"paras": [HEADING], "rev": 2}},
                                         {"text": {"paras": [HEADING], "rev": 2}}]}}}}}},
    {"name": "a caret in a footnote styles the footnote's paragraph, found by its id",
     "fixture": "nested.json", "patch": patch(STYLES, NOTE_3),
     "selection": caret(21, 2, cell={"table": FOOTNOTE_TABLE, "row": 3, "col": 0}),
     "run": step("style.paragraph.apply", {"name": "Heading"}),
     "document": {"stories": {"21": {"paras": [BASIC, {"style": "[Basic Paragraph]", "table": 1}, BASIC],
                                     "notes": [{"id": 3, "text": {"paras": [HEADING]}}]}}}},
    {"name": "a selection in a story that is gone is passed over", "selection": caret(99, 0),
     "run": step("style.paragraph.apply", {"name": "Heading"}), "result": None, "unchanged": True},
    {"name": "a name that differs only in case names no style", "selection": caret(25, 3),
     "run": step("style.paragraph.apply", {"name": "heading"}),
     "error": "invalid parameters for `style.paragraph.apply`: no paragraph style `heading`"},
    {"name": "a name that is not a text is missing", "selection": caret(25, 3),
     "run": step("style.paragraph.apply", {"name": 3}),
     "error": "invalid parameters for `style.paragraph.apply`: missing name"},
    {"name": "with neither text nor a text frame selected the command is not available", "selection": items(23),
     "run": step("style.paragraph.apply", {"name": "Heading"}),
     "error": "command `style.paragraph.apply` is not available right now: select text or a text frame"},

    # Character styles.
    {"name": "a character style at a caret changes nothing and adds no undo step", "selection": caret(25, 3),
     "run": step("style.character.apply", {"name": "Emphasis"}), "result": None, "unchanged": True,
     "undoAdded": []},
    {"name": "a character style on a range splits the runs at both ends", "selection": text_range(25, 12, 6),
     "run": step("style.character.apply", {"name": "Emphasis"}), "result": None,
     "undoAdded": ["Apply Character Style"],
     "document": {"stories": {"25": {"chars": [{"len": 6, "style": "[None]"}, {"len": 6, "style": "Emphasis"},
                                               {"len": 20, "style": "[None]"}], "paras": [BASIC, BASIC]}}}},
    {"name": "[None] takes the character style off and keeps the run's overrides",
     "patch": patch(STYLES, story25([BASIC, BASIC], [{"len": 32, "style": "Emphasis", "over": {"size": 18.0}}])),
     "selection": text_range(25, 0, 32), "run": step("style.character.apply", {"name": "[None]"}),
     "document": {"stories": {"25": {"chars": [{"len": 32, "style": "[None]", "over": {"size": 18.0}}]}}}},
    {"name": "a cell selection styles the whole text of each owning cell",
     "fixture": "nested.json", "patch": patch(STYLES, MERGED), "selection": cells(21, 1, 0, 1, 1, 1),
     "run": step("style.character.apply", {"name": "Emphasis"}),
     "document": {"stories": {"21": {"tables": {"1": {"cells": [
         {"text": {"chars": [{"len": 2, "style": "Emphasis"}]}},
         {"text": {"chars": [{"len": 2, "style": "[None]"}]}},
         {"text": {"chars": [{"len": 2, "style": "[None]"}]}},
         {"text": {"chars": [{"len": 2, "style": "Emphasis"}]}}]}}}}}},
    {"name": "an unknown character style", "selection": text_range(25, 0, 3),
     "run": step("style.character.apply", {"name": "emphasis"}),
     "error": "invalid parameters for `style.character.apply`: no character style `emphasis`"},

    # Listing.
    {"name": "style.list ignores its parameters and lists the five kinds in order",
     "run": step("style.list", {"kind": "paragraph"}),
     "result": {"cell": ["[None]"], "character": ["[None]", "Emphasis"],
                "object": ["[None]", "[Basic Graphics Frame]", "[Basic Text Frame]"],
                "paragraph": ["[No Paragraph Style]", "[Basic Paragraph]", "Heading"],
                "table": ["[Basic Table]"]}},
    {"name": "style.list without a document", "fixture": None, "run": step("style.list"),
     "error": "command `style.list` is not available right now: no document open"},
]

write("styles_apply", "Applying paragraph and character styles to text, frames and cells; listing styles.", styles,
      {"fixture": "text.json", "patch": STYLES})

# --- colours -------------------------------------------------------------------------------


def f32(x):
    """A number as the document stores it, a 32-bit float."""
    return struct.unpack("f", struct.pack("f", x))[0]


def hidden(name, color):
    return {"name": name, "value": {"kind": "color", "color": color, "color_type": "process"},
            "locked": False, "named": False, "hidden": True}


def rgb(r, g, b):
    return {"model": "rgb", "r": r, "g": g, "b": b}


def cmyk(c, m, y, k):
    return {"model": "cmyk", "c": c, "m": m, "y": y, "k": k}


def swatches_after(*added, count=SWATCHES):
    return {"swatches": [{}] * count + list(added)}


def fill_of(*pairs):
    """The first spread's four items, their fills "[None]" but those given by index, e.g. fill_of((2, RED))."""
    out = [{"fill": {"swatch": "[None]", "tint": 1.0}} for _ in range(4)]
    for index, swatch in pairs:
        out[index] = {"fill": {"swatch": swatch, "tint": 1.0}}
    return {"spreads": [{"items": out}]}


RED = "R=255 G=0 B=0"
# The default swatches without the process colour C=0 M=100 Y=100 K=0.
without_cmy = [s for s in text_doc["swatches"] if s["name"] != "C=0 M=100 Y=100 K=0"]
spot_cmy = copy.deepcopy(text_doc["swatches"])
for s in spot_cmy:
    if s["name"] == "C=0 M=100 Y=100 K=0":
        s["value"]["color_type"] = "spot"

colors = [
    {"name": "a text colour on two selected frames: one new hidden swatch for both fills", "selection": items(23, 24),
     "run": step("object.color", {"color": "#ff0000"}), "result": {"swatch": RED}, "undoAdded": ["Apply Color"],
     "document": {**fill_of((2, RED), (3, RED)), **swatches_after(hidden(RED, rgb(1.0, 0.0, 0.0)))}},
    {"name": "the same colour again reuses its swatch", "selection": items(23, 24),
     "run": [step("object.color", {"color": "#ff0000"}), step("object.color", {"color": [255, 0, 0]})],
     "results": [{"swatch": RED}, {"swatch": RED}], "document": swatches_after(hidden(RED, rgb(1.0, 0.0, 0.0)))},
    {"name": "CMYK in percent without a swatch of its value adds one hidden swatch, reused the second time",
     "patch": {"swatches": without_cmy}, "selection": items(23),
     "run": [step("object.color", {"color": {"c": 0, "m": 100, "y": 100, "k": 0}}),
             step("object.color", {"color": {"model": "cmyk", "c": 0, "m": 1, "y": 1, "k": 0}})],
     "results": [{"swatch": "C=0 M=100 Y=100 K=0"}, {"swatch": "C=0 M=100 Y=100 K=0"}],
     "document": swatches_after(hidden("C=0 M=100 Y=100 K=0", cmyk(0.0, 1.0, 1.0, 0.0)), count=SWATCHES - 1)},
    {"name": "a listed process swatch of exactly the colour is reused", "selection": items(23),
     "run": step("object.color", {"color": {"c": 0, "m": 100, "y": 100, "k": 0}}),
     "result": {"swatch": "C=0 M=100 Y=100 K=0"}, "document": swatches_after()},
    {"name": "full black ink reuses [Black]", "selection": items(23),
     "run": step("object.color", {"color": {"c": 0, "m": 0, "y": 0, "k": 100}}), "result": {"swatch": "[Black]"},
     "document": {**swatches_after(), **fill_of((2, "[Black]"))}},
    {"name": "a spot swatch of the value name is never reused: the new name is numbered",
     "patch": {"swatches": spot_cmy}, "selection": items(23),
     "run": step("object.color", {"color": {"c": 0, "m": 100, "y": 100, "k": 0}}),
     "result": {"swatch": "C=0 M=100 Y=100 K=0 2"},
     "document": swatches_after(hidden("C=0 M=100 Y=100 K=0 2", cmyk(0.0, 1.0, 1.0, 0.0)))},
    {"name": "two greys of one value name: the second is numbered", "selection": items(23),
     "run": [step("object.color", {"color": [0.5, 0.5, 0.5]}), step("object.color", {"color": [128, 128, 128]})],
     "results": [{"swatch": "R=128 G=128 B=128"}, {"swatch": "R=128 G=128 B=128 2"}]},
    {"name": "an RGB component outside 0..255 is refused", "selection": items(23),
     "run": step("object.color", {"color": [300, 0, 0]}),
     "error": "invalid parameters for `object.color`: color component 300 is outside 0..255"},
    {"name": "a CMYK percentage outside 0..100 is refused", "selection": items(23),
     "run": step("object.color", {"color": {"c": 150, "m": 0, "y": 0, "k": 0}}),
     "error": "invalid parameters for `object.color`: color component 150 is outside 0..100"},
    {"name": "a tagged component outside 0..1 is refused", "selection": items(23),
     "run": step("object.color", {"color": {"model": "gray", "k": -0.5}}),
     "error": "invalid parameters for `object.color`: color component -0.5 is outside 0..1"},
    {"name": "black on the stroke sets only the stroke's swatch and tint", "selection": items(23),
     "run": step("object.color", {"color": "black", "target": "stroke"}), "result": {"swatch": "R=0 G=0 B=0"},
     "document": {"spreads": [{"items": [{}, {}, {"fill": {"swatch": "[None]"},
                                                  "stroke": {"swatch": "R=0 G=0 B=0", "tint": 1.0, "weight": 1.0}},
                                         {}]}]}},
    {"name": "a target other than exactly stroke colours the fill", "selection": items(23),
     "run": step("object.color", {"color": "#ff0000", "target": "Stroke"}),
     "document": {"spreads": [{"items": [{}, {}, {"fill": {"swatch": RED}, "stroke": {"swatch": "[None]"}}, {}]}]}},
    {"name": "with text and objects selected the text is coloured",
     "selection": {"text": {"story": 21, "anchor": 0, "focus": 5}, "items": [23]},
     "run": step("object.color", {"color": "#ff0000"}),
     "document": {**fill_of(), "stories": {"21": {"chars": [
         {"len": 5, "over": {"fill": RED, "fillTint": 1.0}}, {"len": 6, "over": None}]}}}},
    {"name": "ids colour the named items instead of the selected text",
     "selection": {"text": {"story": 21, "anchor": 0, "focus": 5}, "items": []},
     "run": step("object.color", {"color": "#ff0000", "ids": [23]}),
     "document": {**fill_of((2, RED)), "stories": {"21": {"chars": [{"len": 11, "over": None}]}}}},
    {"name": "an id that names no item changes no item but the swatch is made", "selection": items(23),
     "run": step("object.color", {"color": "#ff0000", "ids": [999]}), "result": {"swatch": RED},
     "document": {**fill_of(), **swatches_after(hidden(RED, rgb(1.0, 0.0, 0.0)))}},
    {"name": "the stroke of text is its character stroke colour", "selection": text_range(25, 0, 6),
     "run": step("object.color", {"color": "#ff0000", "target": "stroke"}),
     "document": {"stories": {"25": {"chars": [{"len": 6, "over": {"stroke": RED, "strokeTint": 1.0}},
                                               {"len": 26, "over": None}]}}}},
    {"name": "text true colours the stories of the selected frames", "selection": items(20, 22),
     "run": step("object.color", {"color": "#ff0000", "text": True}),
     "document": {**fill_of(), "stories": {"21": {"chars": [{"len": 11, "over": {"fill": RED}}]}}}},
    {"name": "text true without text or a text frame", "selection": items(23),
     "run": step("object.color", {"color": "#ff0000", "text": True}),
     "error": "invalid parameters for `object.color`: select the text to colour"},
    {"name": "at a caret no text changes: the colour waits in the typing format", "selection": caret(21, 3),
     "run": step("object.color", {"color": "#ff0000"}), "result": {"swatch": RED}, "undoAdded": ["Apply Color"],
     "document": {**swatches_after(hidden(RED, rgb(1.0, 0.0, 0.0))),
                  "stories": {"21": {"chars": [{"len": 11, "over": None}]}}}},
    {"name": "text typed at that caret takes the colour", "selection": caret(21, 3),
     "run": [step("object.color", {"color": "#ff0000"}), step("text.insert", {"text": "x"})],
     "document": {"stories": {"21": {"chars": [{"len": 3, "over": None},
                                               {"len": 1, "over": {"fill": RED, "fillTint": 1.0}},
                                               {"len": 8, "over": None}]}}}},
    {"name": "a cell selection colours the whole text of every selected cell", "fixture": "nested.json",
     "selection": cells(21, 1, 0, 0, 0, 1), "run": step("object.color", {"color": "#ff0000"}),
     "document": {"stories": {"21": {"tables": {"1": {"cells": [
         {"text": {"chars": [{"len": 2, "over": {"fill": RED, "fillTint": 1.0}}]}},
         {"text": {"chars": [{"len": 2, "over": {"fill": RED, "fillTint": 1.0}}]}},
         {"text": {"chars": [{"len": 2, "over": None}]}},
         {"text": {"chars": [{"len": 2, "over": None}]}}]}}}}}},
    {"name": "a colour name after # is no colour", "selection": items(23),
     "run": step("object.color", {"color": "#red"}),
     "error": "invalid parameters for `object.color`: missing or bad color"},
    {"name": "a missing colour", "selection": items(23), "run": step("object.color", {"target": "fill"}),
     "error": "invalid parameters for `object.color`: missing or bad color"},
    {"name": "a component too large for the document to hold is refused", "selection": items(23),
     "run": step("object.color", {"color": [1e300, 0, 0]}),
     "error": "invalid parameters for `object.color`: color component 1e+300 is outside 0..255"},
    {"name": "ids stand in for an empty selection", "selection": {"items": []},
     "run": step("object.color", {"color": "#ff0000", "ids": [23]}), "result": {"swatch": RED},
     "document": fill_of((2, RED))},
    {"name": "nothing selected and no ids", "selection": {"items": []},
     "run": step("object.color", {"color": "#ff0000"}),
     "error": "command `object.color` is not available right now: nothing selected"},

    # The eyedropper's parameters and a spread without images (sampling itself: style_test.cpp).
    {"name": "the eyedropper needs a point", "selection": items(23), "run": step("color.sample", {"at": [1]}),
     "error": "invalid parameters for `color.sample`: missing at"},
    {"name": "a spread given as a text", "selection": items(23),
     "run": step("color.sample", {"at": [40, 40], "spread": "first"}),
     "error": "invalid parameters for `color.sample`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
    {"name": "a parent spread without its index", "selection": items(23),
     "run": step("color.sample", {"at": [40, 40], "spread": {"kind": "parent"}}),
     "error": "invalid parameters for `color.sample`: missing `spread.index`"},
    {"name": "text frames only under the point", "selection": items(23),
     "run": step("color.sample", {"at": [40, 40]}),
     "error": "invalid parameters for `color.sample`: no placed image under the point"},
    {"name": "a spread past the last", "selection": items(23),
     "run": step("color.sample", {"at": [40, 40], "spread": 5}),
     "error": "invalid parameters for `color.sample`: no placed image under the point"},
]

write("colors", "Colour parameters, unnamed colours and applying colour to items and text; the eyedropper's "
      "parameters.", colors, {"fixture": "text.json"})
