#!/usr/bin/env python3
# Writes the swatch, gradient, ink and stroke style case tables (engine/cmd/tests/data/cases/style/swatches.jsonl,
# gradients.jsonl, inks.jsonl and stroke_styles.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/swatch_cases.py
import copy
import json
import pathlib
import struct
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"

text_doc = json.loads((DATA / "text.json").read_text())
nested_doc = json.loads((DATA / "nested.json").read_text())
SWATCHES = text_doc["swatches"]
N = len(SWATCHES)  # 13, the same in nested.json
KEEP = [{}] * N


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def write(name, header, rows, defaults):
    lines = [f"# {header}", "# Written by gen/swatch_cases.py; edit that script, not this file."]
    lines.append(json.dumps({"defaults": defaults}))
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    case_path(OUT, f"{name}.jsonl").write_text("\n".join(lines) + "\n")


def f32(x):
    """A number as the document holds it: a 32-bit float, read back as a double."""
    return struct.unpack("f", struct.pack("f", x))[0]


def rgb(r, g, b):
    return {"model": "rgb", "r": r, "g": g, "b": b}


def cmyk(c, m, y, k):
    return {"model": "cmyk", "c": c, "m": m, "y": y, "k": k}


def color_swatch(name, color, spot=False, named=True, hidden=False, locked=False):
    out = {"name": name, "value": {"kind": "color", "color": color, "color_type": "spot" if spot else "process"},
           "locked": locked, "named": named}
    if hidden:
        out["hidden"] = True
    return out


def gradient_swatch(name, stops, kind="Linear", hidden=True):
    out = {"name": name, "value": {"kind": "gradient", "gradient": {"kind": kind, "stops": stops}},
           "locked": False, "named": False}
    if hidden:
        out["hidden"] = True
    return out


def stop(offset, color, opacity=1.0, midpoint=0.5):
    return {"offset": offset, "color": color, "opacity": opacity, "midpoint": midpoint}


def with_swatches(*extra, doc=text_doc):
    return {"swatches": doc["swatches"] + list(extra)}


def spreads_with(changes, doc=text_doc):
    """The fixture's spreads with item fields replaced: {item id: {"fill": {...}, ...}}."""
    spreads = copy.deepcopy(doc["spreads"])
    for spread in spreads:
        for item in spread["items"]:
            for key, value in changes.get(item["id"], {}).items():
                item[key] = {**item[key], **value} if isinstance(value, dict) else value
    return spreads


def patch(*parts):
    out = {}
    for part in parts:
        for key, value in part.items():
            out[key] = {**out.get(key, {}), **value} if isinstance(value, dict) and key in out else value
    return out


UNNAMED = color_swatch("R=10 G=20 B=30", rgb(10 / 255, 20 / 255, 30 / 255), named=False, hidden=True)
SPOT_A = color_swatch("PMS A", cmyk(0.0, 0.5, 1.0, 0.0), spot=True)
SPOT_B = color_swatch("PMS B", cmyk(1.0, 0.5, 0.0, 0.0), spot=True)
BRAND = color_swatch("Brand", rgb(0.2, 0.4, 0.6))


def groups(*pairs):
    return {"colorGroups": [{"name": name, "swatches": list(members)} for name, members in pairs]}


# --- swatches and colour groups ----------------------------------------------------------------

swatches = [
    {"name": "a CMYK colour in percent without a name takes its value name",
     "run": step("swatch.create", {"color": {"c": 100, "m": 0, "y": 0, "k": 0}}),
     "result": {"name": "C=100 M=0 Y=0 K=0 2"}, "undoAdded": ["New Color Swatch…"],
     "document": {"swatches": KEEP + [color_swatch("C=100 M=0 Y=0 K=0 2", cmyk(1.0, 0.0, 0.0, 0.0))]}},
    {"name": "the same name twice: the second is made unique; spot as text counts as process",
     "run": [step("swatch.create", {"color": "#336699", "name": "Brand", "spot": True}),
             step("swatch.create", {"color": "#336699", "name": "Brand", "spot": "true"})],
     "results": [{"name": "Brand"}, {"name": "Brand 2"}],
     "document": {"swatches": KEEP + [{"name": "Brand", "value": {"color_type": "spot"}},
                                      {"name": "Brand 2", "value": {"color_type": "process"}}]}},
    {"name": "an empty name is taken as it is",
     "run": step("swatch.create", {"color": [255, 0, 0], "name": ""}), "result": {"name": ""},
     "document": {"swatches": KEEP + [color_swatch("", rgb(1.0, 0.0, 0.0))]}},
    {"name": "a tagged colour in 0..1", "run": step("swatch.create", {"color": {"model": "gray", "k": 0.5}}),
     "result": {"name": "R=128 G=128 B=128"}},
    {"name": "no colour", "run": step("swatch.create", {"name": "X"}),
     "error": "invalid parameters for `swatch.create`: missing color"},
    {"name": "a colour of the wrong type", "run": step("swatch.create", {"color": 12}),
     "error": "invalid parameters for `swatch.create`: bad color"},
    {"name": "a component outside its range is refused", "run": step("swatch.create", {"color": [-5, 0, 0]}),
     "error": "invalid parameters for `swatch.create`: color component -5 is outside 0..255"},
    {"name": "no document open", "fixture": None, "run": step("swatch.create", {"color": "#000000"}),
     "error": "command `swatch.create` is not available right now: no document open"},

    # Listing and renaming unnamed colours.
    {"name": "without parameters the selected frame's unnamed fill is listed under its value name",
     "patch": patch(with_swatches(UNNAMED), {"spreads": spreads_with({23: {"fill": {"swatch": UNNAMED["name"]}}})}),
     "selection": {"items": [23]}, "run": step("swatch.addToSwatches"), "result": {"name": UNNAMED["name"]},
     "undoAdded": ["Add to Swatches"],
     "document": {"swatches": KEEP + [{"name": UNNAMED["name"], "named": False, "hidden": None}]}},
    {"name": "target stroke takes the stroke's swatch",
     "patch": patch(with_swatches(UNNAMED), {"spreads": spreads_with({23: {"stroke": {"swatch": UNNAMED["name"]}}})}),
     "selection": {"items": [23]}, "run": step("swatch.addToSwatches", {"target": "stroke"}),
     "result": {"name": UNNAMED["name"]}},
    {"name": "a new name renames the swatch in fills, strokes, text and colour groups",
     "patch": patch(with_swatches(UNNAMED), groups(("Blues", [UNNAMED["name"], "Brand"])),
                    {"spreads": spreads_with({23: {"fill": {"swatch": UNNAMED["name"]}},
                                              24: {"stroke": {"swatch": UNNAMED["name"]}},
                                              20: {"fill": {"swatch": "[Black]"}}})},
                    {"stories": {"25": {"chars": [{"len": 6, "style": "[None]", "over": {"fill": UNNAMED["name"]}},
                                                  {"len": 26, "style": "[None]",
                                                   "over": {"underlineColor": UNNAMED["name"]}}]}}}),
     "selection": {"items": [23]}, "run": step("swatch.addToSwatches", {"name": "Sky"}), "result": {"name": "Sky"},
     "document": {"swatches": KEEP + [{"name": "Sky", "named": True, "hidden": None}],
                  "colorGroups": [{"name": "Blues", "swatches": ["Sky", "Brand"]}],
                  "spreads": [{"items": [{"fill": {"swatch": "[Black]"}}, {}, {"fill": {"swatch": "Sky"}},
                                         {"stroke": {"swatch": "Sky"}}]}],
                  "stories": {"25": {"rev": 1, "chars": [{"over": {"fill": "Sky"}},
                                                         {"over": {"underlineColor": "Sky"}}]},
                              "21": {"rev": 0}}}},
    {"name": "a listed swatch given by name is renamed like an unnamed one",
     "patch": with_swatches(BRAND), "run": step("swatch.addToSwatches", {"swatch": "Brand", "name": "Corporate"}),
     "result": {"name": "Corporate"}, "document": {"swatches": KEEP + [{"name": "Corporate"}]}},
    {"name": "the new name equal to the old one changes only the hidden flag",
     "patch": with_swatches(UNNAMED),
     "run": step("swatch.addToSwatches", {"swatch": UNNAMED["name"], "name": UNNAMED["name"]}),
     "result": {"name": UNNAMED["name"]}, "document": {"swatches": KEEP + [{"named": False, "hidden": None}]}},
    {"name": "a taken name is refused and the swatch stays hidden", "patch": with_swatches(UNNAMED),
     "run": step("swatch.addToSwatches", {"swatch": UNNAMED["name"], "name": "[Black]"}),
     "error": "invalid parameters for `swatch.addToSwatches`: a swatch named `[Black]` exists"},
    {"name": "a special swatch is already listed", "run": step("swatch.addToSwatches", {"swatch": "[Black]"}),
     "error": "invalid parameters for `swatch.addToSwatches`: special swatches are already listed"},
    {"name": "a frame filled with [None] selected: the same", "selection": {"items": [23]},
     "run": step("swatch.addToSwatches"),
     "error": "invalid parameters for `swatch.addToSwatches`: special swatches are already listed"},
    {"name": "nothing selected and no swatch", "run": step("swatch.addToSwatches"),
     "error": "invalid parameters for `swatch.addToSwatches`: select an object or give `swatch`"},
    {"name": "a selected item that is gone", "selection": {"items": [999]}, "run": step("swatch.addToSwatches"),
     "error": "invalid parameters for `swatch.addToSwatches`: no such item"},
    {"name": "an unknown swatch", "run": step("swatch.addToSwatches", {"swatch": "Nope"}),
     "error": "invalid parameters for `swatch.addToSwatches`: no swatch `Nope`"},
    {"name": "a rename reaches table cells and footnotes", "fixture": "nested.json",
     "patch": patch(with_swatches(UNNAMED, doc=nested_doc), {"stories": {"21": {"tables": {"1": {
         "options": {"altRows": {"first": 1, "firstColor": "[Black]", "firstTint": 0.2, "next": 1,
                                 "nextColor": UNNAMED["name"], "nextTint": 1.0, "skipFirst": 0, "skipLast": 0}},
         "cells": [dict(c, fill=UNNAMED["name"]) if i == 0 else c
                   for i, c in enumerate(nested_doc["stories"]["21"]["tables"]["1"]["cells"])]}},
         "notes": [dict(nested_doc["stories"]["21"]["notes"][0], text=dict(
             nested_doc["stories"]["21"]["notes"][0]["text"],
             chars=[{"len": 4, "style": "[None]", "over": {"fill": UNNAMED["name"]}}]))]}}}),
     "run": step("swatch.addToSwatches", {"swatch": UNNAMED["name"], "name": "Sky"}),
     "document": {"stories": {"21": {"rev": nested_doc["stories"]["21"]["rev"] + 1, "tables": {"1": {
         "options": {"altRows": {"firstColor": "[Black]", "nextColor": "Sky"}},
         "cells": [{"fill": "Sky"}, {"fill": "[None]"}, {}, {}]}},
         "notes": [{"text": {"rev": 2, "chars": [{"over": {"fill": "Sky"}}]}}]}}}},

    {"name": "three unnamed colours, one unused, are all listed; again none",
     "patch": with_swatches(UNNAMED, dict(UNNAMED, name="U2"), dict(UNNAMED, name="U3")),
     "run": [step("swatch.addUnnamed"), step("swatch.addUnnamed")], "results": [{"added": 3}, {"added": 0}],
     "document": {"swatches": KEEP + [{"hidden": None, "named": False}] * 3}},

    {"name": "deleting [Paper] is refused", "run": step("swatch.delete", {"name": "[Paper]"}),
     "error": "invalid parameters for `swatch.delete`: special swatches can't be deleted"},
    {"name": "deleting a name no swatch bears is refused", "run": step("swatch.delete", {"name": "Nope"}),
     "error": "invalid parameters for `swatch.delete`: no swatch `Nope`"},
    {"name": "deleting with no name is refused", "run": step("swatch.delete", {}),
     "error": "invalid parameters for `swatch.delete`: missing name"},
    {"name": "deleting a swatch used by frames: gone from the list and the groups, the frames keep its colour unnamed",
     "patch": patch(with_swatches(BRAND), groups(("G", ["Brand", "C=100 M=0 Y=0 K=0", "Brand"])),
                    {"spreads": spreads_with({23: {"fill": {"swatch": "Brand"}}})}),
     "run": step("swatch.delete", {"name": "Brand"}), "result": {"replacedWith": "R=51 G=102 B=153"},
     "undoAdded": ["Delete Swatch"],
     "document": {"swatches": KEEP + [{"name": "R=51 G=102 B=153", "value": {
                                           "color": rgb(f32(0.2), f32(0.4), f32(0.6)), "color_type": "process"},
                                       "named": False, "hidden": True}],
                  "colorGroups": [{"name": "G", "swatches": ["C=100 M=0 Y=0 K=0"]}],
                  "spreads": [{"items": [{}, {}, {"fill": {"swatch": "R=51 G=102 B=153"}}, {}]}]}},
    {"name": "deleting a spot colour a frame uses keeps it hidden, so its plate stays",
     "patch": patch(with_swatches(SPOT_A), {"spreads": spreads_with({23: {"fill": {"swatch": "PMS A"}}})}),
     "run": step("swatch.delete", {"name": "PMS A"}), "result": {"hiddenInk": "PMS A"},
     "document": {"swatches": KEEP + [{"name": "PMS A", "hidden": True}],
                  "spreads": [{"items": [{}, {}, {"fill": {"swatch": "PMS A"}}, {}]}]},
     "after": [{"command": "ink.list", "expect": {"allToProcess": False,
                                                  "inks": [{"name": "PMS A", "process": False, "alias": None}]}}]},
    {"name": "a tint of the deleted swatch keeps its colour as its base",
     "patch": with_swatches(BRAND, {"name": "Brand 50", "value": {"kind": "tint", "base": "Brand", "tint": 0.5},
                                    "locked": False, "named": True}),
     "run": step("swatch.delete", {"name": "Brand"}), "result": {"replacedWith": "R=51 G=102 B=153"},
     "document": {"swatches": KEEP + [{"name": "Brand 50", "value": {"base": "R=51 G=102 B=153"}},
                                      {"name": "R=51 G=102 B=153", "hidden": True}]}},
    {"name": "deleting a swatch nothing uses leaves no unnamed colour", "patch": with_swatches(BRAND),
     "run": step("swatch.delete", {"name": "Brand"}), "result": None, "document": {"swatches": KEEP}},
    {"name": "a replacement takes over every use of the deleted swatch",
     "patch": patch(with_swatches(BRAND), {"spreads": spreads_with({23: {"fill": {"swatch": "Brand"},
                                                                         "stroke": {"swatch": "Brand"}}})}),
     "run": step("swatch.delete", {"name": "Brand", "replaceWith": "C=100 M=0 Y=0 K=0"}),
     "result": {"replacedWith": "C=100 M=0 Y=0 K=0"},
     "document": {"swatches": KEEP, "spreads": [{"items": [{}, {}, {"fill": {"swatch": "C=100 M=0 Y=0 K=0"},
                                                                     "stroke": {"swatch": "C=100 M=0 Y=0 K=0"}}, {}]}]}},
] + [
    {"name": f"delete refused: {why}", "patch": with_swatches(BRAND),
     "run": step("swatch.delete", {"name": "Brand", "replaceWith": other}),
     "error": f"invalid parameters for `swatch.delete`: {message}"}
    for why, other, message in [("an unknown replacement", "Nope", "no swatch `Nope`"),
                                ("the deleted swatch as its own replacement", "Brand",
                                 "`replaceWith` can't be the deleted swatch")]
] + [

    {"name": "a new group without parameters takes the first free number",
     "patch": groups(("Color Group 1", []), ("Color Group 3", [])), "run": step("swatch.newColorGroup"),
     "result": {"name": "Color Group 2"}, "undoAdded": ["New Color Group"],
     "document": {"colorGroups": [{}, {}, {"name": "Color Group 2", "swatches": []}]}},
    {"name": "a swatch already in a group moves into the new one",
     "patch": groups(("A", ["C=100 M=0 Y=0 K=0", "C=0 M=100 Y=0 K=0"])),
     "run": step("swatch.newColorGroup", {"name": "B", "swatches": ["C=100 M=0 Y=0 K=0", 7]}), "result": {"name": "B"},
     "document": {"colorGroups": [{"name": "A", "swatches": ["C=0 M=100 Y=0 K=0"]},
                                  {"name": "B", "swatches": ["C=100 M=0 Y=0 K=0"]}]}},
    {"name": "a special swatch can't go in a group",
     "run": step("swatch.newColorGroup", {"swatches": ["C=100 M=0 Y=0 K=0", "[Registration]"]}),
     "error": "invalid parameters for `swatch.newColorGroup`: `[Registration]` can't go in a group"},
    {"name": "an unknown swatch can't go in a group", "run": step("swatch.newColorGroup", {"swatches": ["Nope"]}),
     "error": "invalid parameters for `swatch.newColorGroup`: `Nope` can't go in a group"},
    {"name": "a group name that exists", "patch": groups(("A", [])), "run": step("swatch.newColorGroup", {"name": "A"}),
     "error": "invalid parameters for `swatch.newColorGroup`: a group named `A` exists"},
    {"name": "moving to null takes the swatches out of every group",
     "patch": groups(("A", ["C=100 M=0 Y=0 K=0"]), ("B", ["C=100 M=0 Y=0 K=0", "C=0 M=100 Y=0 K=0"])),
     "run": step("swatch.moveToGroup", {"swatches": ["C=100 M=0 Y=0 K=0"], "group": None}),
     "document": {"colorGroups": [{"swatches": []}, {"swatches": ["C=0 M=100 Y=0 K=0"]}]}},
    {"name": "a group given as a number counts as none",
     "patch": groups(("A", ["C=100 M=0 Y=0 K=0"])),
     "run": step("swatch.moveToGroup", {"swatches": ["C=100 M=0 Y=0 K=0"], "group": 5}),
     "document": {"colorGroups": [{"swatches": []}]}},
    {"name": "moving into a group: missing and locked names are only taken out",
     "patch": groups(("A", ["Gone"]), ("B", ["C=100 M=0 Y=0 K=0"])),
     "run": step("swatch.moveToGroup", {"swatches": ["Gone", "[Black]", "C=0 M=100 Y=0 K=0"], "group": "B"}),
     "document": {"colorGroups": [{"swatches": []}, {"swatches": ["C=100 M=0 Y=0 K=0", "C=0 M=100 Y=0 K=0"]}]}},
    {"name": "moving into a group that does not exist", "run": step("swatch.moveToGroup", {"swatches": [], "group": "Z"}),
     "error": "invalid parameters for `swatch.moveToGroup`: no color group `Z`"},
    {"name": "ungrouping removes every group of the name", "patch": groups(("A", ["x"]), ("B", []), ("A", [])),
     "run": step("swatch.ungroupColorGroup", {"name": "A"}), "document": {"colorGroups": [{"name": "B"}]}},
    {"name": "ungrouping an unknown group", "run": step("swatch.ungroupColorGroup", {"name": "A"}),
     "error": "invalid parameters for `swatch.ungroupColorGroup`: no color group `A`"},
    {"name": "renaming trims the new name", "patch": groups(("A", [])),
     "run": step("swatch.renameColorGroup", {"name": "A", "to": "  Blues \t"}),
     "document": {"colorGroups": [{"name": "Blues"}]}},
    {"name": "renaming to its own name", "patch": groups(("A", [])),
     "run": step("swatch.renameColorGroup", {"name": "A", "to": "A"}),
     "error": "invalid parameters for `swatch.renameColorGroup`: can't rename to `A`"},
    {"name": "renaming without `to`", "patch": groups(("A", [])), "run": step("swatch.renameColorGroup", {"name": "A"}),
     "error": "invalid parameters for `swatch.renameColorGroup`: can't rename to ``"},
    {"name": "renaming an unknown group", "run": step("swatch.renameColorGroup", {"name": "A", "to": "B"}),
     "error": "invalid parameters for `swatch.renameColorGroup`: no color group `A`"},
]

# --- gradients -----------------------------------------------------------------------------------

WHITE = rgb(1.0, 1.0, 1.0)
BLACK = rgb(0.0, 0.0, 0.0)
DEFAULT = [stop(0.0, WHITE), stop(1.0, BLACK)]


def gjson(swatch, stops, kind="linear"):
    return {"swatch": swatch, "kind": kind, "stops": stops}


def jstop(location, color, opacity=100.0, midpoint=50.0):
    return {"location": location, "color": color, "opacity": opacity, "midpoint": midpoint}


DEFAULT_JSON = [jstop(0.0, "#ffffff"), jstop(100.0, "#000000")]
RED_BLUE = [{"location": 0, "color": "#ff0000"}, {"location": 100, "color": "#0000ff"}]

gradients = [
    {"name": "no parameters on a solid fill: the default gradient in a new hidden swatch",
     "run": step("object.gradient"), "result": gjson("Gradient", DEFAULT_JSON), "undoAdded": ["Gradient"],
     "document": {"swatches": KEEP + [gradient_swatch("Gradient", DEFAULT)],
                  "spreads": [{"items": [{}, {}, {"fill": {"swatch": "Gradient", "tint": 1.0}}, {}]}]}},
    {"name": "two items with the same parameters share one new swatch", "selection": {"items": [23, 24]},
     "run": step("object.gradient", {"stops": RED_BLUE}),
     "result": gjson("Gradient", [jstop(0.0, "#ff0000"), jstop(100.0, "#0000ff")]),
     "document": {"swatches": KEEP + [{"name": "Gradient"}],
                  "spreads": [{"items": [{}, {}, {"fill": {"swatch": "Gradient"}}, {"fill": {"swatch": "Gradient"}}]}]}},
    {"name": "midpoints are clamped to 13..87 and locations to 0..100; stops are sorted ascending",
     "run": step("object.gradient", {"stops": [{"location": 150, "color": "#0000ff", "midpoint": 95},
                                               {"location": 40, "color": "#00ff00", "opacity": 50},
                                               {"location": -10, "color": "#ff0000", "midpoint": 5}]}),
     "result": gjson("Gradient", [jstop(0.0, "#ff0000", midpoint=13.0), jstop(40.0, "#00ff00", opacity=50.0),
                                  jstop(100.0, "#0000ff", midpoint=87.0)]),
     "document": {"swatches": KEEP + [{"value": {"gradient": {"stops": [
         stop(0.0, rgb(1.0, 0.0, 0.0), midpoint=f32(0.13)), stop(f32(0.4), rgb(0.0, 1.0, 0.0), opacity=0.5),
         stop(1.0, rgb(0.0, 0.0, 1.0), midpoint=f32(0.87))]}}}]}},
    {"name": "more stops than a gradient holds are refused",
     "run": step("object.gradient", {"stops": [{"location": 0, "color": "#ff0000"}] * 1025}),
     "error": "invalid parameters for `object.gradient`: too many stops (1025, at most 1024)"},
    {"name": "parameters reproducing the item's gradient keep its swatch and add none",
     "patch": patch(with_swatches(gradient_swatch("Sunset", DEFAULT, hidden=False)),
                    {"spreads": spreads_with({23: {"fill": {"swatch": "Sunset", "tint": 0.5}}})}),
     "run": step("object.gradient", {"kind": "linear"}), "result": gjson("Sunset", DEFAULT_JSON),
     "document": {"swatches": KEEP + [{"name": "Sunset"}],
                  "spreads": [{"items": [{}, {}, {"fill": {"swatch": "Sunset", "tint": 1.0}}, {}]}]}},
    {"name": "reverse on a gradient swatch goes to a new swatch and leaves the old one",
     "patch": patch(with_swatches(gradient_swatch("Sunset", DEFAULT, hidden=False)),
                    {"spreads": spreads_with({23: {"fill": {"swatch": "Sunset"}}})}),
     "run": step("object.gradient", {"reverse": True, "kind": "radial"}),
     "result": gjson("Gradient", [jstop(0.0, "#000000"), jstop(100.0, "#ffffff")], "radial"),
     "document": {"swatches": KEEP + [{"name": "Sunset", "value": {"gradient": {"kind": "Linear"}}},
                                      gradient_swatch("Gradient", [stop(0.0, BLACK), stop(1.0, WHITE)], "Radial")]}},
    {"name": "the stroke, an angle and a drag in spread points stored in the item's own space",
     "run": step("object.gradient", {"target": "stroke", "angle": 30, "from": [36, 36], "to": [136, 36]}),
     "document": {"spreads": [{"items": [{}, {}, {"stroke": {"swatch": "Gradient", "gradientAngle": 30.0,
                                                            "gradientVector": [0.0, -364.0, 100.0, -364.0]}}, {}]}]}},
    {"name": "from equal to to leaves the vector", "run": step("object.gradient", {"from": [5, 5], "to": [5, 5]}),
     "document": {"spreads": [{"items": [{}, {}, {"fill": {"swatch": "Gradient", "gradientVector": None}}, {}]}]}},
    {"name": "one stop", "run": step("object.gradient", {"stops": [{"color": "#ff0000"}]}),
     "error": "invalid parameters for `object.gradient`: a gradient needs at least two stops"},
    {"name": "no stops", "run": step("object.gradient", {"stops": []}),
     "error": "invalid parameters for `object.gradient`: a gradient needs at least two stops"},
    {"name": "a stop without a colour", "run": step("object.gradient", {"stops": [{"location": 0}, {"color": "#fff"}]}),
     "error": "invalid parameters for `object.gradient`: a stop needs a color"},
    {"name": "a stop colour outside its range",
     "run": step("object.gradient", {"stops": [{"color": {"c": 0, "m": 0, "y": 0, "k": 101}}, {"color": "#fff"}]}),
     "error": "invalid parameters for `object.gradient`: color component 101 is outside 0..100"},
    {"name": "a capitalised kind", "run": step("object.gradient", {"kind": "Radial"}),
     "error": "invalid parameters for `object.gradient`: unknown kind Radial"},
    {"name": "an unknown target", "run": step("object.gradient", {"target": "text"}),
     "error": "invalid parameters for `object.gradient`: unknown target text"},
    {"name": "an id that names no item among valid ones is skipped", "selection": {"items": [23]},
     "run": step("object.gradient", {"ids": [999, 24]}), "result": gjson("Gradient", DEFAULT_JSON),
     "document": {"spreads": [{"items": [{}, {}, {"fill": {"swatch": "[None]"}}, {"fill": {"swatch": "Gradient"}}]}]}},
    {"name": "ids with nothing selected: the items named are changed", "selection": {"items": []},
     "run": step("object.gradient", {"ids": [24]}), "result": gjson("Gradient", DEFAULT_JSON)},
    {"name": "ids with nothing selected, one naming no item: refused", "selection": {"items": []},
     "run": step("object.gradient", {"ids": [24, 999]}),
     "error": "command `object.gradient` is not available right now: no object with id 999"},
]

# --- spot inks -----------------------------------------------------------------------------------

INKS = with_swatches(SPOT_A, SPOT_B, UNNAMED)


def ink(name, process=False, alias=None):
    return {"name": name, "process": process, "alias": alias}


inks = [
    {"name": "two spot inks in swatch order, process colours left out", "patch": INKS, "run": step("ink.list"),
     "result": {"allToProcess": False, "inks": [ink("PMS A"), ink("PMS B")]}},
    {"name": "an alias follows the ink it prints on",
     "patch": INKS, "run": [step("ink.options", {"ink": "PMS B", "alias": "PMS A"}),
                            step("ink.options", {"ink": "PMS A", "toProcess": True}), step("ink.list")],
     "result": {"allToProcess": False, "inks": [ink("PMS A", True), ink("PMS B", True, "PMS A")]}},
    {"name": "all to process", "patch": INKS, "run": [step("ink.options", {"allToProcess": True}), step("ink.list")],
     "result": {"allToProcess": True, "inks": [ink("PMS A", True), ink("PMS B", True)]}},
    {"name": "toProcess twice keeps the name once", "patch": INKS,
     "run": [step("ink.options", {"ink": "PMS A", "toProcess": True}),
             step("ink.options", {"ink": "PMS A", "toProcess": True})],
     "undoAdded": ["Ink Manager"], "document": {"inks": {"toProcess": ["PMS A"]}}},
    {"name": "an alias to itself", "patch": INKS, "run": step("ink.options", {"ink": "PMS A", "alias": "PMS A"}),
     "error": "invalid parameters for `ink.options`: can't alias to `PMS A`"},
    {"name": "an alias to a process swatch", "patch": INKS, "run": step("ink.options", {"ink": "PMS A", "alias": "[Black]"}),
     "error": "invalid parameters for `ink.options`: can't alias to `[Black]`"},
    {"name": "a process ink fails and the allToProcess of the call is not applied", "patch": INKS,
     "run": step("ink.options", {"ink": "[Black]", "allToProcess": True}),
     "error": "invalid parameters for `ink.options`: `[Black]` isn't a spot ink"},
    {"name": "toProcess and alias without ink change nothing", "patch": INKS,
     "run": step("ink.options", {"toProcess": True, "alias": "PMS A"}), "result": None, "unchanged": True},
    {"name": "an alias given as a number leaves the aliases", "patch": patch(INKS, {"inks": {"aliases": [["PMS B", "PMS A"]]}}),
     "run": step("ink.options", {"ink": "PMS B", "alias": 3}), "unchanged": True},
    {"name": "alias null removes the ink's alias", "patch": patch(INKS, {"inks": {"aliases": [["PMS B", "PMS A"]]}}),
     "run": step("ink.options", {"ink": "PMS B", "alias": None}), "document": {"inks": None}},
    {"name": "a cycle resolves to the ink it started from",
     "patch": patch(INKS, {"inks": {"toProcess": ["PMS A"], "aliases": [["PMS A", "PMS B"], ["PMS B", "PMS A"]]}}),
     "run": step("ink.list"), "result": {"inks": [ink("PMS A", True, "PMS B"), ink("PMS B", False, "PMS A")]}},
]

# --- stroke styles ---------------------------------------------------------------------------------

NEW = "invalid parameters for `strokeStyle.new`: "
STRIPES = NEW + "stripes need `bands`: [[start, width], …] inside 0–1"
DASH = NEW + "a dash `pattern` needs a positive length"


def dashed(pattern):
    return {"kind": "dashed", "pattern": pattern}


stroke_styles = [
    {"name": "only a name: stripes need bands", "run": step("strokeStyle.new", {"name": "  Rail  "}), "error": STRIPES},
    {"name": "a dash without a pattern: the trimmed name and 12, 4",
     "run": [step("strokeStyle.new", {"name": "  Rail  ", "type": "dash"}), step("strokeStyle.list")],
     "results": [{"name": "Rail"}, [{"name": "Rail", "kind": dashed([12.0, 4.0])}]],
     "document": {"strokeStyles": [{"name": "Rail", "kind": dashed([12.0, 4.0])}]}},
    {"name": "a new style of an existing name replaces it at the end",
     "patch": {"strokeStyles": [{"name": "A", "kind": {"kind": "dotted"}}, {"name": "B", "kind": {"kind": "dotted"}}]},
     "run": step("strokeStyle.new", {"name": "A", "type": "dash", "pattern": [0, 4]}), "undoAdded": ["New Stroke Style…"],
     "document": {"strokeStyles": [{"name": "B"}, {"name": "A", "kind": dashed([0.0, 4.0])}]}},
    {"name": "non-numbers are dropped from a pattern",
     "run": step("strokeStyle.new", {"name": "D", "type": "dash", "pattern": ["6", 2]}),
     "document": {"strokeStyles": [{"name": "D", "kind": dashed([2.0])}]}},
    {"name": "a dash past reach", "run": step("strokeStyle.new", {"name": "D", "type": "dash", "pattern": [4, 1e39]}),
     "error": "invalid parameters for `strokeStyle.new`: dash length out of range (0 to 10000 pt)"},
    {"name": "a pattern of zeros", "run": step("strokeStyle.new", {"name": "D", "type": "dash", "pattern": [0, 0]}),
     "error": DASH},
    {"name": "an empty pattern", "run": step("strokeStyle.new", {"name": "D", "type": "dash", "pattern": []}),
     "error": DASH},
    {"name": "a pattern that is not an array", "run": step("strokeStyle.new", {"name": "D", "type": "dash", "pattern": 4}),
     "error": DASH},
    {"name": "bands meeting at 1 are accepted; a start below 0 is clamped; odd elements dropped",
     "run": step("strokeStyle.new", {"name": "S", "bands": [[0, 0.5], [0.5, 0.5], [-1, 0.3], [0.2], [0.1, "x", 0.2]]}),
     "document": {"strokeStyles": [{"name": "S", "kind": {"kind": "stripes", "bands": [
         [0.0, 0.5], [0.5, 0.5], [0.0, 0.3], [0.1, 0.2]]}}]}},
    {"name": "a band past 1", "run": step("strokeStyle.new", {"name": "S", "bands": [[0.6, 0.5]]}), "error": STRIPES},
    {"name": "the only band dropped", "run": step("strokeStyle.new", {"name": "S", "bands": [[0.2, 0.3, 0.1]]}),
     "error": STRIPES},
    {"name": "a band of width 0", "run": step("strokeStyle.new", {"name": "S", "bands": [[0.2, 0]]}), "error": STRIPES},
    {"name": "a dotted style", "run": step("strokeStyle.new", {"name": "Dots", "type": "dot", "bands": 5}),
     "document": {"strokeStyles": [{"name": "Dots", "kind": {"kind": "dotted"}}]}},
    {"name": "a capitalised type", "run": step("strokeStyle.new", {"name": "S", "type": "Dash"}),
     "error": NEW + "unknown type `Dash` (stripes, dash, dot)"},
    {"name": "a blank name", "run": step("strokeStyle.new", {"name": "  ", "type": "dot"}), "error": NEW + "`name` required"},
    {"name": "deleting a style in use: the stroke keeps naming it",
     "patch": {"strokeStyles": [{"name": "A", "kind": {"kind": "dotted"}}],
               "spreads": spreads_with({23: {"stroke": {"type": {"kind": "style", "name": "A"}}}})},
     "run": step("strokeStyle.delete", {"name": "A"}), "result": None, "undoAdded": ["Delete Stroke Style"],
     "document": {"strokeStyles": None,
                  "spreads": [{"items": [{}, {}, {"stroke": {"type": {"kind": "style", "name": "A"}}}, {}]}]}},
    {"name": "deleting an unknown style", "run": step("strokeStyle.delete", {"name": "A"}),
     "error": "invalid parameters for `strokeStyle.delete`: no stroke style `A`"},
]

write("swatches", "Swatches and colour groups: creating, listing, renaming throughout the document, deleting, grouping.",
      swatches, {"fixture": "text.json"})
write("gradients", "Gradients on fills and strokes, held in found or new gradient swatches.", gradients,
      {"fixture": "text.json", "selection": {"items": [23]}})
write("inks", "Spot inks: listing, printing as process, aliases.", inks, {"fixture": "text.json"})
write("stroke_styles", "Named stroke styles: listing, defining and deleting.", stroke_styles, {"fixture": "text.json"})
