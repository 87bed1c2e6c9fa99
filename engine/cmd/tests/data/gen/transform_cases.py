#!/usr/bin/env python3
# Writes the case tables of the transform, step-and-repeat, stacking, align,
# distribute and gap commands (engine/cmd/tests/data/cases/object/transforms.jsonl
# and arrange.jsonl). Run from the repository root after changing a row:
# python3 engine/cmd/tests/data/gen/transform_cases.py
#
# Fixture objects.json, first spread (one 612 × 792 page), back to front:
# 20 and 22 text frames of story 21 (260 × 300 at (36, 36) and (316, 36)),
# 23 an empty frame 200 × 200 at (36, 400), 24 a text frame of story 25
# (260 × 200 at (316, 400)), 30 a graphic frame, 31 a group of 32 and 33,
# 34 on the locked layer 2. Layer 1 is active; nextId is 40.
import json
import pathlib
from case_folders import case_path  # noqa: E402

OUT = pathlib.Path(__file__).resolve().parent.parent / "cases"
ORDER = [20, 22, 23, 24, 30, 31, 34]


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def info(ids, **expect):
    return {"command": "transform.info", "params": {"ids": ids}, "expect": expect}


def items(*entries):
    """The first spread's items, in order; entries that name the first few
    fixture items in their order are followed by the rest of the fixture's."""
    listed = [e if isinstance(e, dict) else {"id": e} for e in entries]
    ids = [e["id"] for e in listed]
    if len(ids) < len(ORDER) and ids == ORDER[:len(ids)]:
        listed += [{"id": i} for i in ORDER[len(ids):]]
    return {"spreads": [{"items": listed}]}


def xf_at(e, f):
    return [1, 0, 0, 1, e, f]


def with_xf(item_id, xf):
    """A patch giving one top-level item of the first spread another transform."""
    fixture = json.loads((OUT.parent / "objects.json").read_text())
    spread = fixture["spreads"][0]
    for item in spread["items"]:
        if item["id"] == item_id:
            item["xf"] = xf
    return {"spreads": [spread]}


def write(name, header, rows):
    lines = [f"# {header}", "# Written by gen/transform_cases.py; edit that script, not this file."]
    lines.append(json.dumps({"defaults": {"fixture": "objects.json"}}))
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    case_path(OUT, f"{name}.jsonl").write_text("\n".join(lines) + "\n")


def ten_frames_grouped():
    """Ten small frames (ids 41..50) grouped into 51: eleven items in all."""
    run = [step("frame.create", {"rect": [i * 20, 700, i * 20 + 10, 710]}) for i in range(10)]
    run.append(step("object.group", {"ids": list(range(41, 51))}))
    return run


transforms = [
    # --- move ---
    {"name": "a move by dx alone moves right and not down, in the parent's coordinates",
     "run": step("transform.move", {"dx": 10, "ids": [23]}), "result": {"ids": [23], "moved": 1},
     "undoAdded": ["Move"], "document": items(20, 22, {"id": 23, "xf": xf_at(46, 400)})},
    {"name": "a move with copy answers the copies, selects only them and leaves the targets",
     "selection": {"items": [23], "key": 23},
     "run": step("transform.move", {"dx": 10, "copy": True}), "result": {"ids": [41], "moved": 1},
     "selectionAfter": {"items": [41], "key": None},
     "document": {"nextId": 41, **items(*ORDER[:2], {"id": 23, "xf": xf_at(36, 400)}, *ORDER[3:],
                                        {"id": 41, "xf": xf_at(46, 400)})}},
    {"name": "a copied text frame gets a new story holding the whole text, flowing through the copy alone",
     "run": step("transform.move", {"ids": [22], "copy": True}), "result": {"ids": [41]},
     "document": {"nextId": 42, "stories": {"21": {"frames": [20, 22]}, "42": {"id": 42, "frames": [41]}},
                  **items(*ORDER, {"id": 41, "content": {"type": "text", "story": 42}})}},
    {"name": "a locked target counts in moved but stays where it is",
     "run": [step("object.lock", {"ids": [23]}), step("transform.move", {"ids": [23, 24], "dx": 10})],
     "result": {"ids": [23, 24], "moved": 2},
     "document": items(20, 22, {"id": 23, "xf": xf_at(36, 400)}, {"id": 24, "xf": xf_at(326, 400)})},
    {"name": "a copy of a locked item is locked too and stays on top of its source",
     "run": [step("object.lock", {"ids": [23]}), step("transform.move", {"ids": [23], "dx": 10, "copy": True})],
     "result": {"ids": [41], "moved": 1},
     "document": items(*ORDER, {"id": 41, "locked": True, "xf": xf_at(36, 400)})},
    {"name": "toSpread given as a bare number is no spread reference: the move stays on its spread",
     "run": step("transform.move", {"ids": [23], "dx": 5, "toSpread": 2}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(41, 400)}, 24, 30, 31, 34)},
    {"name": "toSpread naming a parent spread carries a top-level target on top of it; a group member stays",
     "run": step("transform.move", {"ids": [23, 32], "toSpread": {"kind": "parent", "index": 0}}),
     "result": {"ids": [23, 32], "moved": 2},
     "document": {"parents": [{"items": [{"id": 35}, {"id": 23}]}], **items(20, 22, 24, 30, 31, 34)}},
    {"name": "toSpread naming a spread that does not exist fails when an item has to go there",
     "run": step("transform.move", {"ids": [23], "toSpread": {"kind": "doc", "index": 2}}),
     "error": "no spread Doc(2)"},
    {"name": "a target that names no item fails the move",
     "selection": {"items": [23]},
     "run": step("transform.move", {"ids": [23, 999], "dx": 1}), "error": "no such item i999"},
    # --- scale, shear, flip, rotate ---
    {"name": "a scale below 1e-4 fails before the targets are looked at",
     "selection": {"items": [23]}, "run": step("transform.scale", {"sx": 0.00005}),
     "error": "invalid parameters for `transform.scale`: scale too small"},
    {"name": "scaling an empty frame by 2 doubles its outline about the centre and its stroke weight",
     "run": step("transform.scale", {"sx": 2, "ids": [23]}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(36, 400), "stroke": {"weight": 2.0},
                                "path": {"subpaths": [{"anchors": [{"p": [-100, -100]}, {"p": [300, -100]},
                                                                   {"p": [300, 300]}, {"p": [-100, 300]}]}]}})},
    {"name": "scaling a text frame takes the scale into its transform and keeps the drawn stroke without scaleStrokes",
     "prefs": {"scaleStrokes": False},
     "run": step("transform.scale", {"sx": 2, "ids": [24]}),
     "document": items(20, 22, 23, {"id": 24, "xf": [2, 0, 0, 2, 186, 300], "stroke": {"weight": 0.5}})},
    {"name": "a shear of 89 degrees is limited to 85",
     "run": step("transform.shear", {"angle": 89, "ids": [23]}),
     "after": [info([23], shear=85, rotation=0, scaleX=100, scaleY=100)]},
    {"name": "a flip with axis Vertical (capital V) flips horizontally about the centre",
     "run": step("transform.flip", {"axis": "Vertical", "ids": [23]}),
     "document": items(20, 22, {"id": 23, "xf": [-1, 0, 0, 1, 236, 400]})},
    {"name": "a vertical flip of a locked item flips it like any other",
     "run": [step("object.lock", {"ids": [23]}), step("transform.flip", {"axis": "vertical", "ids": [23]})],
     "document": items(20, 22, {"id": 23, "xf": [1, 0, 0, -1, 36, 600]})},
    {"name": "a rotation of 90 turns counter-clockwise about the centre",
     "run": step("transform.rotate", {"angle": 90, "ids": [23]}),
     "after": [info([23], rotation=90, scaleX=100, scaleY=100, shear=0)]},
    # --- set, info, clear, resize ---
    {"name": "transform.set rotation sets the rotation, it does not add to it",
     "run": [step("transform.rotate", {"angle": 30, "ids": [23]}), step("transform.set", {"rotation": 30, "ids": [23]})],
     "after": [info([23], rotation=30, scaleX=100, scaleY=100, shear=0)]},
    {"name": "transform.set scaleX on a rotated frame scales along its own axes, keeping rotation and shear",
     "run": [step("transform.rotate", {"angle": 30, "ids": [24]}), step("transform.set", {"scaleX": 150, "ids": [24]})],
     "after": [info([24], rotation=30, scaleX=150, scaleY=100, shear=0)]},
    {"name": "transform.set width alone keeps the top-left corner (stroke excluded)",
     "prefs": {"dimensionsIncludeStroke": False},
     "run": step("transform.set", {"width": 100, "ids": [23]}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(36, 400), "path": {"subpaths": [{"anchors": [
         {"p": [0, 0]}, {"p": [100, 0]}, {"p": [100, 200]}, {"p": [0, 200]}]}]}})},
    {"name": "transform.set x and y place the top-left corner on the page",
     "prefs": {"dimensionsIncludeStroke": False},
     "run": step("transform.set", {"x": 10, "y": 20, "ids": [23]}),
     "document": items(20, 22, {"id": 23, "path": {"subpaths": [{"anchors": [
         {"p": [-26, -380]}, {"p": [174, -380]}, {"p": [174, -180]}, {"p": [-26, -180]}]}]}})},
    {"name": "transform.set with {} changes nothing",
     "run": step("transform.set", {"ids": [23]}), "unchanged": True},
    {"name": "a scaleY below 0.01 percent fails",
     "run": step("transform.set", {"scaleY": 0.001, "ids": [23]}),
     "error": "invalid parameters for `transform.set`: scale too small"},
    {"name": "transform.set values fail on an object whose transform can't be inverted, and nothing changes",
     "patch": with_xf(24, [0, 0, 0, 0, 316, 400]),
     "run": step("transform.set", {"rotation": 10, "ids": [20, 24]}),
     "error": "invalid parameters for `transform.set`: the object's transform can't be inverted"},
    {"name": "transform.info reports the first target; a rotated image reports its own values under content",
     "run": step("transform.info", {"ids": [30, 23]}),
     "result": {"rotation": 0, "scaleX": 100, "scaleY": 100, "shear": 0,
                "content": {"rotation": 0, "scaleX": 100, "scaleY": 100, "shear": 0}}},
    {"name": "transform.info on an id that names no item",
     "selection": {"items": [23]},
     "run": step("transform.info", {"ids": [999]}), "error": "invalid parameters for `transform.info`: no such object"},
    {"name": "transform.info without targets",
     "selection": {"items": [23]}, "run": step("transform.info", {"ids": []}), "error": "invalid parameters for `transform.info`: nothing selected"},
    {"name": "transform.info adds neither an undo entry nor a log line",
     "run": step("transform.info", {"ids": [23]}), "undoAdded": []},
    {"name": "clear transformations on a flipped, scaled text frame leaves it upright at its own size, same centre",
     "run": [step("transform.flip", {"ids": [24]}), step("transform.scale", {"sx": 2, "ids": [24]}),
             step("transform.clear", {"ids": [24]})],
     "document": items(20, 22, 23, {"id": 24, "xf": xf_at(316, 400)})},
    {"name": "clear transformations passes over a group",
     "run": [step("transform.rotate", {"angle": 45, "ids": [31]}), step("transform.clear", {"ids": [31]})],
     "unchanged": True},
    {"name": "resize from a rect to a zero-width rect scales x by 0.001, not 0",
     "run": [step("frame.create", {"rect": [0, 0, 100, 100]}),
             step("transform.resize", {"ids": [41], "from": [0, 0, 100, 100], "to": [0, 0, 0, 50]})],
     "result": {"resized": 1},
     "document": items(*ORDER, {"id": 41, "path": {"subpaths": [{"anchors": [
         {"p": [0, 0]}, {"p": [0.1, 0]}, {"p": [0.1, 50]}, {"p": [0, 50]}]}]}})},
    {"name": "resize with distribute moves only the bounds centre",
     "run": step("transform.resize", {"ids": [23], "from": [0, 0, 100, 100], "to": [0, 0, 200, 100],
                                      "distribute": True}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(172, 400)})},
    {"name": "resize of a degenerate source",
     "run": step("transform.resize", {"ids": [23], "from": [0, 0, 0, 10], "to": [0, 0, 5, 5]}),
     "error": "invalid parameters for `transform.resize`: degenerate source rect"},
    {"name": "resize without from",
     "run": step("transform.resize", {"ids": [23], "to": [0, 0, 5, 5]}),
     "error": "invalid parameters for `transform.resize`: missing from"},
    # --- transform again ---
    {"name": "rotate 15, then Transform Again twice: 45 in all, each repeat one undo step",
     "selection": {"items": [23]},
     "run": [step("transform.rotate", {"angle": 15}), step("transform.again"), step("transform.again")],
     "result": {"repeated": 1}, "undoAdded": ["Transform Again"],
     "after": [info([23], rotation=45)]},
    {"name": "Transform Again with sequence replays a move with copy and acts on its copies",
     "selection": {"items": [23]},
     "run": [step("transform.move", {"dx": 10, "copy": True}), step("transform.rotate", {"angle": 90}),
             step("transform.again", {"sequence": True})],
     "result": {"repeated": 2}, "selectionAfter": {"items": [42]},
     "after": [info([42], rotation=180)]},
    {"name": "a replayed entry that fails fails the command and takes back the entries replayed before it",
     "selection": {"items": [23]},
     "run": [step("transform.rotate", {"angle": 15}), step("transform.move", {"dx": 10}),
             step("transform.again", {"sequence": True, "ids": [23, 999]})],
     "error": "no such item i999"},
    {"name": "Transform Again with nothing recorded",
     "selection": {"items": [23]},
     "run": step("transform.again"), "error": "invalid parameters for `transform.again`: no transform to repeat"},
    {"name": "sequence given as the string true replays only the last entry",
     "selection": {"items": [23]},
     "run": [step("transform.rotate", {"angle": 10}), step("transform.move", {"dx": 10}),
             step("transform.again", {"sequence": "true"})],
     "result": {"repeated": 1}},
    # --- step and repeat ---
    {"name": "a 2 × 3 grid makes five copies in row-major order, skipping the targets' own cell",
     "selection": {"items": [23]},
     "run": step("edit.stepAndRepeat", {"rows": 2, "columns": 3, "dx": 50, "dy": 40}),
     "result": {"created": 5, "ids": [41, 42, 43, 44, 45]},
     "selectionAfter": {"items": [23, 41, 42, 43, 44, 45]},
     "document": items(*ORDER, {"id": 41, "xf": xf_at(86, 400)}, {"id": 42, "xf": xf_at(136, 400)},
                       {"id": 43, "xf": xf_at(36, 440)}, {"id": 44, "xf": xf_at(86, 440)},
                       {"id": 45, "xf": xf_at(136, 440)})},
    {"name": "no parameters make one copy 12 pt right and down",
     "run": step("edit.stepAndRepeat", {"ids": [23]}), "result": {"created": 1, "ids": [41]},
     "document": items(*ORDER, {"id": 41, "xf": xf_at(48, 412)})},
    {"name": "a 1 × 1 grid makes nothing and still answers",
     "run": step("edit.stepAndRepeat", {"ids": [23], "rows": 1, "columns": 1}), "result": {"created": 0, "ids": []}},
    {"name": "a group of ten frames (eleven items) refuses count 100",
     "run": ten_frames_grouped() + [step("edit.stepAndRepeat", {"ids": [51], "count": 100})],
     "error": "invalid parameters for `edit.stepAndRepeat`: a single command may create at most 1000 items, including group contents"},
    {"name": "a group of ten frames accepts count 90 and renumbers every member",
     "run": ten_frames_grouped() + [step("edit.stepAndRepeat", {"ids": [51], "count": 90, "dx": 1, "dy": 0})],
     "result": {"created": 90}, "document": {"nextId": 51 + 90 * 11}},
    {"name": "a group and one of its members copy the group once",
     "run": step("edit.stepAndRepeat", {"ids": [31, 32]}), "result": {"created": 1, "ids": [41]},
     "document": items(*ORDER, {"id": 41, "content": {"items": [{"id": 42}, {"id": 43}]}})},
    {"name": "count 1000 with dx 2000000 fails on the offset bound",
     "run": step("edit.stepAndRepeat", {"ids": [23], "count": 1000, "dx": 2000000}),
     "error": "invalid parameters for `edit.stepAndRepeat`: generated offsets must stay between -1000000000 and 1000000000"},
    {"name": "count 500 with dx 2000000 lies exactly on the bound and passes",
     "run": step("edit.stepAndRepeat", {"ids": [23], "count": 500, "dx": 2000000, "dy": 0}),
     "result": {"created": 500}},
]

for params, message in [
        ({"rows": 2}, "`rows` and `columns` must be provided together"),
        ({"rows": 40, "columns": 30}, "`rows` × `columns` must not exceed 1000"),
        ({"count": 0}, "`count` must be between 1 and 1000"),
        ({"count": 1001}, "`count` must be between 1 and 1000"),
        ({"count": -2}, "`count` must be an integer"),
        ({"count": 2.0}, "`count` must be an integer"),
        ({"dx": "5"}, "`dx` must be a finite number"),
        ({"ids": [999], "count": 2}, "nothing to repeat")]:
    transforms.append({"name": f"step and repeat refuses {json.dumps(params)}", "selection": {"items": [23]},
                       "run": step("edit.stepAndRepeat", {"ids": [23], **params}),
                       "error": f"invalid parameters for `edit.stepAndRepeat`: {message}"})

arrange = [
    # --- stacking: A, B, C, D are 20, 22, 23, 24 (with 30, 31 on the same layer above them) ---
    {"name": "Bring Forward on B gives A, C, B, D",
     "run": step("object.arrange", {"to": "forward", "ids": [22]}), "undoAdded": ["Arrange"],
     "document": items(20, 23, 22, 24, 30, 31, 34)},
    {"name": "Send Backward on C gives A, C, B, D",
     "run": step("object.arrange", {"to": "backward", "ids": [23]}), "document": items(20, 23, 22, 24, 30, 31, 34)},
    {"name": "Bring Forward on B and C together gives A, D, B, C (through the shortcut command, on the selection)",
     "selection": {"items": [22, 23]},
     "run": step("object.bringForward", {"ids": [30]}), "undoAdded": ["Arrange", "Bring Forward"],
     "document": items(20, 24, 22, 23, 30, 31, 34)},
    {"name": "Bring to Front on [B, A] gives C, D, …, B, A",
     "run": step("object.arrange", {"to": "front", "ids": [22, 20]}), "document": items(23, 24, 30, 31, 34, 22, 20)},
    {"name": "Send to Back on [C, D] gives D, C, A, B",
     "run": step("object.arrange", {"to": "back", "ids": [23, 24]}), "document": items(24, 23, 20, 22, 30, 31, 34)},
    {"name": "forward steps over items of other layers",
     "run": [step("object.setLayer", {"layer": 2, "ids": [22]}), step("object.arrange", {"to": "forward", "ids": [20]})],
     "document": items(22, 23, 20, 24, 30, 31, 34)},
    {"name": "forward on the frontmost item of its layer changes nothing",
     "run": step("object.arrange", {"to": "forward", "ids": [31]}), "unchanged": True},
    {"name": "any other word moves each target one place back",
     "run": step("object.arrange", {"to": "sideways", "ids": [23, 20]}), "document": items(20, 23, 22, 24, 30, 31, 34)},
    {"name": "a group member is never re-stacked",
     "run": step("object.arrange", {"to": "back", "ids": [33]}), "unchanged": True},
    # --- groups ---
    {"name": "grouping C, A, B with X between B and C keeps stacking order and puts the group where C was",
     "run": step("object.group", {"ids": [24, 20, 22]}), "result": {"id": 41}, "undoAdded": ["Group"],
     "selectionAfter": {"items": [41]},
     "document": {"stories": {"21": {"frames": [20, 22]}},
                  **items(23, {"id": 41, "shape": "group", "layer": 1,
                               "content": {"type": "group", "items": [{"id": 20}, {"id": 22}, {"id": 24}]}},
                          30, 31, 34)}},
    {"name": "grouping fewer than two objects",
     "run": step("object.group", {"ids": [23]}), "error": "invalid parameters for `object.group`: select at least two objects"},
    {"name": "grouping where the first target lies inside a group makes nothing",
     "run": step("object.group", {"ids": [32, 33]}), "error": "invalid parameters for `object.group`: nothing to group"},
    {"name": "ungrouping a moved group keeps its members in place, where the group stood, and selects them",
     "run": [step("transform.move", {"ids": [31], "dx": 100}), step("object.ungroup", {"ids": [31, 23]})],
     "selectionAfter": {"items": [32, 33]},
     "document": items(20, 22, 23, 24, 30, {"id": 32, "xf": xf_at(100, 0)}, {"id": 33, "xf": xf_at(100, 0)}, 34)},
    {"name": "ungrouping a plain frame leaves the selection empty",
     "selection": {"items": [23]},
     "run": step("object.ungroup", {"ids": [23]}), "selectionAfter": {"items": []}},
    # --- align and distribute ---
    {"name": "aligning one object without `to` aligns it to its page",
     "run": step("object.align", {"edge": "left", "ids": [23]}), "document": items(20, 22, {"id": 23, "xf": xf_at(0, 400)})},
    {"name": "aligning right to the selection; a locked target stays but counts",
     "run": [step("object.lock", {"ids": [24]}), step("object.align", {"edge": "right", "ids": [23, 24]})],
     "document": items(20, 22, {"id": 23, "xf": xf_at(376, 400)}, {"id": 24, "xf": xf_at(316, 400)})},
    {"name": "aligning hcenter to the key object leaves the key object in place",
     "selection": {"items": [23, 24], "key": 24},
     "run": step("object.align", {"edge": "hcenter", "to": "keyObject"}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(346, 400)}, {"id": 24, "xf": xf_at(316, 400)})},
    {"name": "aligning bottom to the spread",
     "run": step("object.align", {"edge": "bottom", "to": "spread", "ids": [23]}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(36, 592)})},
    {"name": "aligning top to the margins",
     "run": step("object.align", {"edge": "top", "to": "margins", "ids": [23]}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(36, 36)})},
    {"name": "an unknown edge fails and nothing moves",
     "run": step("object.align", {"edge": "middle", "ids": [23, 24]}),
     "error": "invalid parameters for `object.align`: unknown edge `middle`"},
    {"name": "a stale first target gives nothing to align",
     "selection": {"items": [23]},
     "run": step("object.align", {"edge": "left", "ids": [999, 23]}),
     "error": "invalid parameters for `object.align`: nothing to align"},
    {"name": "an id named twice moves its item once",
     "run": step("object.align", {"edge": "left", "to": "page", "ids": [23, 23]}),
     "document": items(20, 22, {"id": 23, "xf": xf_at(0, 400)})},
    {"name": "a group aligned after its member goes by its bounds as the member left them",
     "run": step("object.align", {"edge": "left", "to": "page", "ids": [32, 31]}),
     "document": items(20, 22, 23, 24, 30, {"id": 31, "xf": xf_at(0, 0),
                                            "content": {"items": [{"id": 32, "xf": xf_at(-10, 0)}, {"id": 33}]}})},
    {"name": "distributing centres 5, 15, 105 gives 5, 55, 105",
     "run": [step("frame.create", {"rect": r}) for r in ([0, 0, 10, 10], [10, 0, 20, 10], [100, 0, 110, 10])]
     + [step("object.distribute", {"ids": [41, 42, 43]})],
     "document": items(*ORDER, {"id": 41, "xf": xf_at(0, 0)}, {"id": 42, "xf": xf_at(40, 0)},
                       {"id": 43, "xf": xf_at(0, 0)})},
    {"name": "distributing the same by spacing gives leading edges 0, 50, 100",
     "run": [step("frame.create", {"rect": r}) for r in ([100, 0, 110, 10], [0, 0, 10, 10], [10, 0, 20, 10])]
     + [step("object.distribute", {"ids": [41, 42, 43], "by": "spacing"})],
     "document": items(*ORDER, {"id": 41, "xf": xf_at(0, 0)}, {"id": 42, "xf": xf_at(0, 0)},
                       {"id": 43, "xf": xf_at(40, 0)})},
    {"name": "a given spacing of 5 puts the leading edges at 0, 15, 30; two objects are enough",
     "run": [step("frame.create", {"rect": r}) for r in ([0, 0, 10, 10], [100, 0, 110, 10])]
     + [step("object.distribute", {"ids": [41, 42], "spacing": 5})],
     "document": items(*ORDER, {"id": 41, "xf": xf_at(0, 0)}, {"id": 42, "xf": xf_at(-85, 0)})},
    {"name": "two objects without spacing are refused",
     "run": step("object.distribute", {"ids": [23, 24]}),
     "error": "invalid parameters for `object.distribute`: select at least three objects"},
    # --- gaps ---
    {"name": "the gap between two frames moves: edges at 110 and 130",
     "run": [step("frame.create", {"rect": [0, 0, 100, 50]}), step("frame.create", {"rect": [120, 0, 220, 50]}),
             step("gap.move", {"at": [110, 25], "delta": 10})],
     "result": {"axis": "x", "changed": 2}, "undoAdded": ["Move Gap"]},
    {"name": "a gap moved too far leaves the far frame 1 pt wide",
     "run": [step("frame.create", {"rect": [0, 0, 100, 50]}), step("frame.create", {"rect": [120, 0, 220, 50]}),
             step("gap.move", {"at": [110, 25], "delta": 200})],
     "document": items(*ORDER, {"id": 41, "path": {"subpaths": [{"anchors": [
         {"p": [0, 0]}, {"p": [300, 0]}, {"p": [300, 50]}, {"p": [0, 50]}]}]}},
                       {"id": 42, "path": {"subpaths": [{"anchors": [
                           {"p": [219, 0]}, {"p": [220, 0]}, {"p": [220, 50]}, {"p": [219, 50]}]}]}})},
    {"name": "only dy for a horizontal gap moves nothing but still counts both frames",
     "run": [step("frame.create", {"rect": [0, 0, 100, 50]}), step("frame.create", {"rect": [120, 0, 220, 50]}),
             step("gap.move", {"at": [110, 25], "dy": 10})],
     "result": {"axis": "x", "changed": 2}},
    {"name": "a point inside a frame is no gap",
     "run": step("gap.move", {"at": [50, 100], "delta": 10}), "error": "invalid parameters for `gap.move`: no gap there"},
    {"name": "a gap needs `at`",
     "run": step("gap.move", {"delta": 10}), "error": "invalid parameters for `gap.move`: missing at"},
    {"name": "the gap between the page's left edge and a frame moves only the frame's left edge",
     "run": step("gap.move", {"at": [20, 100], "delta": -20}), "result": {"axis": "x", "changed": 1},
     "document": items({"id": 20, "path": {"subpaths": [{"anchors": [
         {"p": [-20, 0]}, {"p": [260, 0]}, {"p": [260, 300]}, {"p": [-20, 300]}]}]}})},
]

write("transforms", "transform.*, transform.again and edit.stepAndRepeat.", transforms)
write("arrange", "object.arrange and its shortcuts, object.group/ungroup, object.align/distribute, gap.move.", arrange)
