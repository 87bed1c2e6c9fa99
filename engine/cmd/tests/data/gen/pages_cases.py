#!/usr/bin/env python3
# Writes the fixture pages.json and the case tables of the page layout
# commands: pages.jsonl (pages, spreads, parents, sections, duplicated
# spreads), layers.jsonl, page_geometry.jsonl (page size and options, margins
# and columns, document setup), overrides.jsonl and liquid.jsonl. Run from the
# repository root after changing a row:
# python3 engine/cmd/tests/data/gen/pages_cases.py
#
# Fixture pages.json: facing pages, left-to-right binding, four 612 × 792
# pages in three spreads: page 11 (right, parent A) alone; pages 13 (left,
# parent A) and 14 (right, parent B); page 16 (left, no parent) alone.
# Parent A (spread 4) has pages 2 (left) and 3 (right) with item 35 on the
# left page and 36 on the right page; parent B (spread 8) has one page 7 and
# item 37. Items, all 100 × 100 rectangles unless said: 20 at (36, 36) and 24
# (layer 2) at (300, 300) on page 11; 21 at (36, 36) and 22 at (648, 36) on
# spread 12; 23 at (36, 400) on page 16; 25 a text frame of story 26 at
# (36, 200) on page 11. Layers 1 "Layer 1" and 2 "Layer 2". nextId is 50.
import copy
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"


def rect(item_id, x, y, w=100, h=100, layer=1, **extra):
    item = {"id": item_id, "layer": layer, "shape": "rectangle",
            "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [w, 0]}, {"p": [w, h]}, {"p": [0, h]}],
                                   "closed": True}]},
            "xf": [1, 0, 0, 1, x, y]}
    item.update(extra)
    return item


def page(page_id, x, side, parent=None, **extra):
    p = {"id": page_id, "width": 612.0, "height": 792.0, "x": x,
         "margins": {"top": 36.0, "bottom": 36.0, "inside": 36.0, "outside": 36.0},
         "columns": {"count": 1, "gutter": 12.0}, "side": side, "showParentItems": True}
    if parent is not None:
        p["parent"] = parent
    p.update(extra)
    return p


def layer(layer_id, name, color=(43, 155, 255), **extra):
    l = {"id": layer_id, "name": name, "color": list(color), "visible": True, "locked": False, "printable": True,
         "showGuides": True, "suppressWrapWhenHidden": False}
    l.update(extra)
    return l


def make_fixture():
    doc = json.loads((DATA / "letter.json").read_text())
    doc["title"] = "Pages"
    frame = rect(25, 36, 200, 200, 50, content={"type": "text", "story": 26})
    doc["spreads"] = [
        {"id": 10, "pages": [page(11, 0.0, "right", 4)], "items": [rect(20, 36, 36), rect(24, 300, 300, layer=2), frame],
         "allowShuffle": True},
        {"id": 12, "pages": [page(13, 0.0, "left", 4), page(14, 612.0, "right", 8)],
         "items": [rect(21, 36, 36), rect(22, 648, 36)], "allowShuffle": True},
        {"id": 15, "pages": [page(16, 0.0, "left")], "items": [rect(23, 36, 400)], "allowShuffle": True},
    ]
    doc["parents"] = [
        {"id": 4, "pages": [page(2, 0.0, "left"), page(3, 612.0, "right")],
         "items": [rect(35, 36, 36), rect(38, 300, 36), rect(36, 648, 36)], "parent": {"prefix": "A", "name": "Parent"},
         "allowShuffle": True},
        {"id": 8, "pages": [page(7, 0.0, "single")], "items": [rect(37, 36, 600)],
         "parent": {"prefix": "B", "name": "Single"}, "allowShuffle": True},
    ]
    doc["layers"] = [layer(1, "Layer 1"), layer(2, "Layer 2", (255, 0, 0))]
    doc["stories"] = {"26": {"id": 26, "text": "Alternate", "paras": [{"style": "[Basic Paragraph]"}],
                             "chars": [{"len": 9, "style": "[None]"}], "frames": [25], "direction": "leftToRight",
                             "rev": 3}}
    doc["nextId"] = 50
    return doc


FIXTURE = make_fixture()


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def bad(command, message):
    return f"invalid parameters for `{command}`: {message}"


def spreads_patch(**changes):
    """The fixture's spreads with some pages' fields changed: changes maps a
    page id to the fields it takes."""
    spreads = copy.deepcopy(FIXTURE["spreads"])
    for s in spreads:
        for p in s["pages"]:
            p.update(changes.get(f"p{p['id']}", {}))
        for it in s["items"]:
            it.update(changes.get(f"i{it['id']}", {}))
    return spreads


def pages_rows():
    rows = []
    add = rows.append
    c = "zavedu.pages.insert"
    add({"name": "insert without parameters adds one page after the last with the first parent",
         "run": step(c), "result": {"pages": 1, "total": 5}, "undoAdded": ["Insert Pages…"],
         "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 51, "parent": 4, "side": "right", "x": 612}]}]}})
    add({"name": "a count of 0 inserts one page", "run": step(c, {"count": 0}), "result": {"pages": 1, "total": 5}})
    add({"name": "a count of 20000 inserts 9999 pages into a document without pages",
         "patch": {"spreads": []}, "run": step(c, {"count": 20000, "parent": None}), "result": {"pages": 9999, "total": 9999}})
    add({"name": "a count of 20000 in a document with pages runs into the page limit",
         "run": step(c, {"count": 20000}), "error": "a document holds at most 9999 pages"})
    add({"name": "after far past the last page appends",
         "run": step(c, {"after": 99, "count": 2}), "result": {"pages": 2, "total": 6},
         "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 51}]}, {"pages": [{"id": 52}]}]}})
    add({"name": "after inside a spread puts the pages there and the items after them move on",
         "run": step(c, {"after": 0, "parent": None}),
         "document": {"spreads": [{"pages": [{"id": 11}]}, {"pages": [{"id": 51, "parent": None}, {"id": 13}]},
                                  {"pages": [{"id": 14}, {"id": 16}]}]}})
    for given, parent in [("[None]", None), (None, None), ("Z", None), ("B", 8), ("A", 4), ("A-Parent", 4), ("B-Single", 8),
                          ("Parent", None), (7, 4)]:
        add({"name": f"parent {json.dumps(given)} names parent {parent}", "run": step(c, {"parent": given}),
             "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 51, "parent": parent}]}]}})
    add({"name": "when two parents answer to one prefix the earlier wins",
         "run": [step("zavedu.parents.new", {"prefix": "B"}), step(c, {"parent": "B"})],
         "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 54, "parent": 8}]}]}})

    c = "zavedu.pages.delete"
    add({"name": "deleting as many entries as pages is refused, repeated entries counted",
         "run": [step(c, {"pages": [2, 3]}), step(c, {"pages": [0, 0]})], "error": "a document needs at least one page"})
    add({"name": "an empty list deletes nothing and answers null", "run": step(c, {"pages": []}), "result": None,
         "after": [{"command": "document.inspect", "expect": {"pageCount": 4}}]})
    add({"name": "deleting a page takes its items with it and out of the selection",
         "selection": {"items": [20, 23], "key": 20}, "run": step(c, {"pages": [0, "x", -1]}), "result": None,
         "selectionAfter": {"items": [23], "key": None},
         "document": {"spreads": [{"pages": [{"id": 13, "side": "right"}], "items": [{"id": 21}]},
                                  {"pages": [{"id": 14, "side": "left"}, {"id": 16, "side": "right"}]}]}})
    add({"name": "deleting the page of the text selection's only frame drops the text selection",
         "selection": {"text": {"story": 26, "anchor": 0, "focus": 2}}, "run": step(c, {"pages": [0]}),
         "selectionAfter": {"text": None}})

    c = "zavedu.pages.move"
    add({"name": "move without from", "run": step(c, {"to": 1}), "error": bad(c, "missing from")})
    add({"name": "move without to", "run": step(c, {"from": 1, "to": 1.0}), "error": bad(c, "missing to")})
    add({"name": "move to the page count names that page", "run": step(c, {"from": 0, "to": 4}), "error": "no such page 4"})
    add({"name": "move onto itself changes nothing", "run": step(c, {"from": 2, "to": 2}), "result": None, "unchanged": True})
    add({"name": "the last page moved to the front carries its items",
         "run": step(c, {"from": 3, "to": 0}),
         "document": {"spreads": [{"pages": [{"id": 16, "side": "right"}], "items": [{"id": 23}]},
                                  {"pages": [{"id": 11}, {"id": 13}]}, {"pages": [{"id": 14}]}]}})

    c = "zavedu.pages.toSpread"
    add({"name": "toSpread page 0 is missing", "run": step(c, {"page": 0, "spread": 0}), "error": bad(c, "missing page")})
    add({"name": "toSpread without spread", "run": step(c, {"page": 1}), "error": bad(c, "missing spread")})
    add({"name": "toSpread to a spread that does not exist", "run": step(c, {"page": 1, "spread": 7}), "error": "no spread 7"})
    full = {"id": 60, "pages": [page(61 + k, 612.0 * k, "single") for k in range(10)], "items": [], "allowShuffle": False}
    add({"name": "toSpread onto a full spread", "patch": {"spreads": [full] + FIXTURE["spreads"][2:]},
         "run": step(c, {"page": 11, "spread": 0}), "error": "a spread holds at most 10 pages"})
    add({"name": "the last page joins the middle spread with its items and the spread stops shuffling",
         "run": step(c, {"page": 4, "spread": 1}), "result": {"spreads": 2},
         "document": {"spreads": [{}, {"allowShuffle": False, "pages": [{"id": 13}, {"id": 14}, {"id": 16, "x": 1224}],
                                       "items": [{"id": 21}, {"id": 22}, {"id": 23, "xf": [1, 0, 0, 1, 1260, 400]}]}]}})

    c = "zavedu.spreadShuffle"
    add({"name": "shuffling of a spread that does not exist", "run": step(c, {"spread": 3}), "error": bad(c, "no such spread")})
    add({"name": "shuffling off keeps the spread", "run": step(c, {"spread": 1, "allow": False}), "result": None,
         "document": {"spreads": [{}, {"allowShuffle": False}, {}]}})

    c = "zavedu.rotateSpreadView"
    for angle, rotation in [(-90, 270), (0, 0), (180, 180), (450, 90), (None, 90)]:
        params = {"spread": 1} if angle is None else {"spread": 1, "angle": angle}
        add({"name": f"rotating by {angle} answers {rotation}", "run": step(c, params), "result": {"rotation": rotation},
             "document": {"spreads": [{}, {"pages": [{"viewRotation": rotation // 90 if rotation else None}, {}]}, {}]}})
    for angle in [45, 90.0, "90", None, 9223372036854775808]:
        add({"name": f"angle {json.dumps(angle)} is refused", "run": step(c, {"angle": angle}),
             "error": bad(c, "angle must be an integer multiple of 90 degrees")})
    add({"name": "rotating a spread that does not exist", "run": step(c, {"spread": 5}), "error": bad(c, "no such spread")})
    add({"name": "a second turn adds to the first", "run": [step(c, {"angle": 90}), step(c, {"angle": -180})],
         "result": {"rotation": 270}})

    c = "zavedu.selectPage"
    add({"name": "page 0 is outside the pages", "run": step(c, {"page": 0}), "error": bad(c, "`page`: 1–4")})
    add({"name": "a page with ids selects them and the page, nothing else",
         "selection": {"items": [20], "key": 20, "content": True},
         "run": step(c, {"page": 2, "ids": [21, 999, 22.0]}), "result": {"page": 2},
         "selectionAfter": {"items": [21], "page": 1, "key": None, "content": False}, "undoAdded": []})
    add({"name": "page null clears only the page", "selection": {"items": [20], "page": 3},
         "run": step(c, {"page": None, "ids": [21]}), "result": {"page": None},
         "selectionAfter": {"items": [20], "page": None}})

    c = "zavedu.pages.applyParent"
    add({"name": "applyParent without parent removes the parent", "run": step(c, {"pages": [0, 1]}), "result": None,
         "document": {"spreads": [{"pages": [{"parent": None}]}, {"pages": [{"parent": None}, {"parent": 8}]}, {}]}})
    add({"name": "applyParent by prefix and name", "run": step(c, {"pages": [3, 3], "parent": "B-Single"}),
         "document": {"spreads": [{}, {}, {"pages": [{"parent": 8}]}]}})
    add({"name": "one bad index among good ones changes nothing", "run": step(c, {"pages": [0, 9], "parent": "B"}),
         "error": "no such page 9"})

    c = "zavedu.parents.new"
    add({"name": "a new parent takes the next free letter, two facing pages and the first page's margins",
         "run": step(c), "result": {"id": 53, "prefix": "C"}, "undoAdded": ["New Parent…"],
         "document": {"nextId": 53, "parents": [{}, {}, {"id": 53, "parent": {"prefix": "C", "name": "Parent"},
                                                        "pages": [{"id": 51, "side": "left", "x": 0},
                                                                  {"id": 52, "side": "right", "x": 612}],
                                                        "items": []}]}})
    add({"name": "without facing pages a new parent has one page", "patch": {"settings": {"facingPages": False}},
         "run": step(c, {"name": "Solo", "prefix": ""}), "result": {"id": 52, "prefix": ""},
         "document": {"parents": [{}, {}, {"parent": {"prefix": "", "name": "Solo"}, "pages": [{"id": 51, "side": "single"}]}]}})
    letters = [{"id": 100 + i, "pages": [], "items": [], "parent": {"prefix": chr(65 + i), "name": "P"}} for i in range(26)]
    add({"name": "with A to Z taken the next prefix is P27", "patch": {"parents": letters, "nextId": 200},
         "run": step(c), "result": {"prefix": "P27"}})
    add({"name": "a prefix AB does not take A", "patch": {"parents": [dict(letters[0], parent={"prefix": "AB", "name": "P"})],
                                                           "nextId": 200},
         "run": step(c), "result": {"prefix": "A"}})

    c = "zavedu.parents.edit"
    add({"name": "editing parents clears the selection and has no undo entry", "selection": {"items": [20], "page": 0},
         "run": step(c), "result": None, "undoAdded": [], "selectionAfter": {"items": [], "page": None}})

    c = "zavedu.section"
    add({"name": "section without page", "run": step(c, {"page": 1.0}), "error": bad(c, "missing page")})
    for p in [0, 5]:
        add({"name": f"section on page {p}", "run": step(c, {"page": p}), "error": bad(c, f"no page {p}")})
    add({"name": "startNumber 0 starts at 1", "run": step(c, {"page": 3, "startNumber": 0}),
         "result": {"names": ["1", "2", "1", "2"]}, "undoAdded": ["Numbering & Section Options…"],
         "document": {"sections": [{"start": 0}, {"start": 2, "startNumber": 1}]}})
    add({"name": "a start number beyond 32 bits is refused rather than wrapped",
         "run": step(c, {"page": 3, "startNumber": 4294967297}), "error": bad(c, "`startNumber` must be at most 4294967295")})
    add({"name": "the largest 32-bit start number is taken", "run": step(c, {"page": 1, "startNumber": 4294967295}),
         "document": {"sections": [{"start": 0, "startNumber": 4294967295}]}})
    add({"name": "startNumber null continues the numbering",
         "run": [step(c, {"page": 3, "startNumber": 7}), step(c, {"page": 3, "startNumber": None})],
         "result": {"names": ["1", "2", "3", "4"]}, "document": {"sections": [{}, {"start": 2, "startNumber": None}]}})
    add({"name": "style arabicFourDigits is accepted", "run": step(c, {"page": 1, "style": "arabicFourDigits"}),
         "result": {"names": ["0001", "0002", "0003", "0004"]}})
    add({"name": "style as a map with null", "run": step(c, {"page": 1, "style": {"upperRoman": None}}),
         "result": {"names": ["I", "II", "III", "IV"]}})
    add({"name": "an unknown style lists the nine names", "run": step(c, {"page": 1, "style": "roman"}),
         "error": bad(c, "unknown variant `roman`, expected one of `arabic`, `upperRoman`, `lowerRoman`, "
                         "`upperLetters`, `lowerLetters`, `arabicLeadingZero`, `arabicThreeDigits`, "
                         "`arabicFourDigits`, `symbols`")})
    add({"name": "a prefix alone does not show until includePrefix",
         "run": step(c, {"page": 3, "prefix": "A"}), "result": {"names": ["1", "2", "3", "4"]},
         "document": {"sections": [{}, {"start": 2, "prefix": "A", "includePrefix": False, "style": "arabic"}]}})
    add({"name": "includePrefix keeps the earlier prefix",
         "run": [step(c, {"page": 3, "prefix": "A"}), step(c, {"page": 3, "includePrefix": True})],
         "result": {"names": ["1", "2", "A3", "A4"]}})
    add({"name": "remove on a later page deletes its section",
         "run": [step(c, {"page": 3, "startNumber": 1}), step(c, {"page": 3, "remove": True})], "result": None,
         "document": {"sections": [{"start": 0}]}})
    add({"name": "remove on the first page is ignored and the options apply",
         "run": step(c, {"page": 1, "remove": True, "prefix": "X", "includePrefix": True}),
         "result": {"names": ["X1", "X2", "X3", "X4"]}, "document": {"sections": [{"start": 0, "prefix": "X"}]}})
    add({"name": "starting at 2 turns the first page into a left page and pairs the spreads again",
         "run": step(c, {"page": 1, "startNumber": 2}), "result": {"names": ["2", "3", "4", "5"]},
         "document": {"spreads": [{"pages": [{"id": 11, "side": "left"}, {"id": 13, "side": "right"}]},
                                  {"pages": [{"id": 14, "side": "left"}, {"id": 16, "side": "right"}]}]}})

    c = "zavedu.pages.duplicateSpread"
    add({"name": "duplicating the first spread puts the copy after it with its items",
         "run": step(c, {"spread": 0}), "result": {"page": 1}, "undoAdded": ["Duplicate Spread"],
         "document": {"spreads": [
             {"pages": [{"id": 11}]},
             {"pages": [{"id": 51, "side": "left", "parent": 4}, {"id": 13, "side": "right"}],
              "items": [{"id": 21, "xf": [1, 0, 0, 1, 648, 36]}, {"id": 55, "xf": [1, 0, 0, 1, 36, 36]},
                        {"id": 56, "xf": [1, 0, 0, 1, 300, 300]}, {"id": 57}]},
             {"pages": [{"id": 14}, {"id": 16}]}],
             "stories": {"58": {"frames": [57]}}}})
    add({"name": "atEnd puts the copy after the last page", "run": step(c, {"spread": 1, "atEnd": True}),
         "result": {"page": 4}, "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 51}]}, {"pages": [{"id": 52}]}]}})
    add({"name": "to the page count moves the copy to the end", "run": step(c, {"spread": 0, "to": 4}),
         "result": {"page": 4}, "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 51}]}]}})
    add({"name": "to past the page count", "run": step(c, {"spread": 0, "to": 5}), "error": bad(c, "no such page")})
    add({"name": "a spread that does not exist", "run": step(c, {"spread": 3}), "error": bad(c, "no such spread")})
    add({"name": "the copy takes the source page's size, liquid rule and guides, a vertical guide moved with it",
         "patch": {"spreads": spreads_patch(p16={"width": 300.0, "liquid": "scale",
                                                 "guides": [{"orientation": "vertical", "position": 36.0},
                                                            {"orientation": "horizontal", "position": 50.0}]})},
         "run": step(c, {"spread": 2}), "result": {"page": 4},
         "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 51, "width": 300.0, "x": 300.0, "liquid": "scale",
                                                                 "guides": [{"orientation": "vertical", "position": 336.0},
                                                                            {"orientation": "horizontal", "position": 50.0}]}]}]}})
    return rows


def layers_rows():
    rows = []
    add = rows.append
    one = {"layers": [layer(1, "Layer 1")]}
    add({"name": "three new layers are Layer 2 to 4 in Red, Green and Blue, each on top and active",
         "patch": dict(one, spreads=spreads_patch(i24={"layer": 1})),
         "run": [step("layer.new"), step("layer.new"), step("layer.new")], "results": [{"id": 51}, {"id": 52}, {"id": 53}],
         "undoAdded": ["New Layer…"],
         "document": {"layers": [{"id": 53, "name": "Layer 4", "color": [0, 0, 255], "visible": True, "locked": False,
                                  "printable": True, "showGuides": True, "suppressWrapWhenHidden": False},
                                 {"id": 52, "name": "Layer 3", "color": [79, 255, 79]},
                                 {"id": 51, "name": "Layer 2", "color": [255, 0, 0]}, {"id": 1}]},
         "after": [{"command": "document.inspect", "expect": {"activeLayer": 53}}]})
    sixteen = [layer(1 + k, f"L{k}") for k in range(16)]
    add({"name": "the seventeenth layer takes Light Blue again", "patch": {"layers": sixteen},
         "run": step("layer.new", {"name": ""}), "document": {"layers": [{"name": "", "color": [43, 155, 255]}] + [{}] * 16}})
    add({"name": "set ignores a colour out of range and still renames",
         "run": step("layer.set", {"id": 2, "name": "Art", "color": [300, 0, 0], "locked": True, "visible": "no"}),
         "document": {"layers": [{}, {"id": 2, "name": "Art", "color": [255, 0, 0], "locked": True, "visible": True}]}})
    add({"name": "set takes a colour of three bytes", "run": step("layer.set", {"id": 1, "color": [1, 2, 3]}),
         "document": {"layers": [{"color": [1, 2, 3]}, {}]}})
    add({"name": "set on a layer that does not exist", "run": step("layer.set", {"id": 9}), "error": bad("layer.set", "no such layer")})
    three = {"layers": [layer(1, "A"), layer(2, "B"), layer(3, "C")]}
    add({"name": "move to 99 puts the layer last", "patch": three, "run": step("layer.move", {"id": 1, "to": 99}),
         "document": {"layers": [{"id": 2}, {"id": 3}, {"id": 1}]}})
    add({"name": "move to 0 puts the layer on top", "patch": three, "run": step("layer.move", {"id": 3}),
         "document": {"layers": [{"id": 3}, {"id": 1}, {"id": 2}]}})
    add({"name": "move of a layer that does not exist", "run": step("layer.move", {"id": 7}), "error": bad("layer.move", "no such layer")})
    add({"name": "deleting the only layer is refused", "patch": one, "run": step("layer.delete", {"id": 1}),
         "error": bad("layer.delete", "a document needs at least one layer")})
    add({"name": "deleting the active layer takes its items, clears the selection and activates the first",
         "selection": {"items": [20]}, "run": [step("layer.activate", {"id": 2}), step("layer.delete", {"id": 2})],
         "selectionAfter": {"items": []},
         "document": {"layers": [{"id": 1}], "spreads": [{"items": [{"id": 20}, {"id": 25}]}, {}, {}]},
         "after": [{"command": "document.inspect", "expect": {"activeLayer": 1}}]})
    add({"name": "deleting a layer no one has removes nothing", "run": step("layer.delete", {"id": 99}),
         "document": {"layers": [{"id": 1}, {"id": 2}]}})
    merged = {"layers": [layer(1, "Layer 1"), layer(5, "Five"), layer(6, "Six")],
              "spreads": spreads_patch(i24={"layer": 6}),
              "parents": [dict(FIXTURE["parents"][0], items=[rect(35, 36, 36, layer=6)]), FIXTURE["parents"][1]]}
    add({"name": "merging 5, 6, 6 moves layer 6's objects to 5 and answers 2", "patch": merged,
         "run": step("layer.merge", {"ids": [5, 6, 6]}), "result": {"merged": 2},
         "document": {"layers": [{"id": 1}, {"id": 5}],
                      "spreads": [{"items": [{"id": 20}, {"id": 24, "layer": 5}, {"id": 25}]}, {}, {}],
                      "parents": [{"items": [{"id": 35, "layer": 5}]}, {}]}})
    add({"name": "merging no layers", "run": step("layer.merge", {"ids": []}), "error": bad("layer.merge", "no layers")})
    add({"name": "merging a layer that does not exist", "run": step("layer.merge", {"ids": [1, 99]}),
         "error": bad("layer.merge", "no such layer")})
    add({"name": "into a layer not in the list", "run": step("layer.merge", {"ids": [2], "into": 1}), "result": {"merged": 1},
         "document": {"layers": [{"id": 1}], "spreads": [{"items": [{}, {"id": 24, "layer": 1}, {}]}, {}, {}]}})
    add({"name": "deleting unused layers without items keeps the first",
         "patch": {"spreads": [dict(s, items=[]) for s in FIXTURE["spreads"]],
                   "parents": [dict(p, items=[]) for p in FIXTURE["parents"]], "stories": {},
                   "layers": three["layers"]},
         "run": step("layer.deleteUnused"), "result": {"deleted": 2}, "document": {"layers": [{"id": 1}]}})
    add({"name": "deleting unused layers keeps the used one", "patch": three,
         "run": step("layer.deleteUnused"), "result": {"deleted": 1}, "document": {"layers": [{"id": 1}, {"id": 2}]}})
    add({"name": "hide others leaves the spared layer as it was", "patch": {"layers": [layer(1, "A", visible=False), layer(2, "B"), layer(3, "C")]},
         "run": step("layer.others", {"id": 1, "hide": True, "lock": True}),
         "document": {"layers": [{"visible": False, "locked": False}, {"visible": False, "locked": True},
                                 {"visible": False, "locked": True}]}})
    add({"name": "show and hide: the spared layer ends visible, the others hidden",
         "patch": {"layers": [layer(1, "A", visible=False), layer(2, "B", locked=True)]},
         "run": step("layer.others", {"id": 1, "hide": True, "show": True, "unlock": True}),
         "document": {"layers": [{"visible": True}, {"visible": False, "locked": False}]}})
    add({"name": "select all on a layer leaves out locked items and parent items",
         "patch": {"spreads": spreads_patch(i21={"locked": True})}, "selection": {"items": [24], "page": 1},
         "run": step("layer.selectItems", {"id": 1}), "result": None, "undoAdded": [],
         "selectionAfter": {"items": [20, 25, 22, 23], "page": None}})
    add({"name": "activating a layer that does not exist", "run": step("layer.activate", {"id": 9}),
         "error": bad("layer.activate", "no such layer")})
    return rows


def geometry_rows():
    rows = []
    add = rows.append
    c = "zavedu.pageSize"
    for pages in [[], [1.0], [0, 1], [5], "1"]:
        add({"name": f"pages {json.dumps(pages)} are refused", "run": step(c, {"pages": pages, "width": 300}),
             "error": bad(c, "give `pages` (1-based)")})
    add({"name": "only page 2 of [2, \"x\"] is resized", "run": step(c, {"pages": [2, "x"], "width": 300}),
         "result": {"pages": 1}, "document": {"spreads": [{"pages": [{"width": 612}]},
                                                          {"pages": [{"id": 13, "x": 312, "width": 300}, {"id": 14, "x": 612}],
                                                           "items": [{"id": 21, "xf": [1, 0, 0, 1, 348, 36]},
                                                                     {"id": 22, "xf": [1, 0, 0, 1, 648, 36]}]}, {}]}})
    for name, w, h in [("a4", 595.2755905511812, 841.8897637795277), ("LETTER", 612, 792),
                       ("web 1024 × 768", 1024, 768)]:
        add({"name": f"preset {name} matches in any ASCII case",
             "run": step(c, {"pages": [4], "preset": name, "width": 10}), "result": {"pages": 1},
             "document": {"spreads": [{}, {}, {"pages": [{"width": w, "height": h}]}]}})
    add({"name": "a web preset written with x names nothing", "run": step(c, {"pages": [1], "preset": "Web 1024 x 768"}),
         "error": bad(c, "no preset `Web 1024 x 768`")})
    add({"name": "width 0.5 gives a page one point wide, a negative height one point high",
         "run": step(c, {"pages": [4], "width": 0.5, "height": -3}),
         "document": {"spreads": [{}, {}, {"pages": [{"width": 1.0, "height": 1.0}]}]}})
    for anchor in [9, -1, 1.0, True, "0"]:
        add({"name": f"anchor {json.dumps(anchor)} is refused", "run": step(c, {"pages": [1], "anchor": anchor}),
             "error": bad(c, "`anchor`: 0–8")})
    add({"name": "anchor 8 moves the page's items by the growth, the pasteboard beside it included",
         "patch": {"spreads": spreads_patch(i24={"xf": [1, 0, 0, 1, 700, 300]})},
         "run": step(c, {"pages": [1], "width": 712, "height": 842, "anchor": 8}),
         "document": {"spreads": [{"items": [{"id": 20, "xf": [1, 0, 0, 1, 136, 86]}, {"id": 24, "xf": [1, 0, 0, 1, 800, 350]},
                                             {}]}, {}, {}]}})
    add({"name": "only a height leaves width and x and moves nothing with anchor 0",
         "run": step(c, {"pages": [3], "height": 900}),
         "document": {"spreads": [{}, {"pages": [{"x": 0}, {"x": 612, "width": 612, "height": 900}],
                                       "items": [{"xf": [1, 0, 0, 1, 36, 36]}, {"xf": [1, 0, 0, 1, 648, 36]}]}, {}]}})
    small = spreads_patch(p13={"width": 100.0}, p14={"width": 100.0, "x": 100.0},
                          i21={"xf": [1, 0, 0, 1, 10, 10], "path": rect(0, 0, 0, 50, 50)["path"]},
                          i22={"xf": [1, 0, 0, 1, 110, 10], "path": rect(0, 0, 0, 50, 50)["path"]})
    add({"name": "a left page growing by 10 grows at its outer edge: pages at -10 and 100, its items move -10",
         "patch": {"spreads": small}, "run": step(c, {"pages": [2], "width": 110}),
         "document": {"spreads": [{}, {"pages": [{"x": -10, "width": 110}, {"x": 100, "width": 100}],
                                       "items": [{"xf": [1, 0, 0, 1, 0, 10]}, {"xf": [1, 0, 0, 1, 110, 10]}]}, {}]}})
    add({"name": "resizing the same page twice changes nothing more the second time",
         "patch": {"spreads": small}, "run": step(c, {"pages": [2, 2], "width": 110}),
         "document": {"spreads": [{}, {"pages": [{"x": -10}, {"x": 100}], "items": [{"xf": [1, 0, 0, 1, 0, 10]}, {}]}, {}]}})
    rtl = spreads_patch(p13={"side": "right", "x": 612.0}, p14={"side": "left", "x": 0.0})
    add({"name": "right-to-left pair: the right page grows to the right and the left page stays at 0",
         "patch": {"spreads": rtl, "settings": {"rightToLeftBinding": True}}, "run": step(c, {"pages": [2], "width": 700}),
         "document": {"spreads": [{}, {"pages": [{"x": 612, "width": 700}, {"x": 0}],
                                       "items": [{"xf": [1, 0, 0, 1, 36, 36]}, {"xf": [1, 0, 0, 1, 648, 36]}]}, {}]}})
    c = "zavedu.pageOptions"
    add({"name": "page options without the overlay flag change nothing", "run": step(c, {"pages": [1, 2]}),
         "result": {"pages": 2}, "unchanged": True})
    add({"name": "page options set the overlay", "run": step(c, {"pages": [2], "showParentOverlay": True}),
         "result": {"pages": 1}, "document": {"spreads": [{}, {"pages": [{"showParentOverlay": True}, {"showParentOverlay": None}]}, {}]}})
    add({"name": "page options need pages", "run": step(c, {"showParentOverlay": True}), "error": bad(c, "give `pages` (1-based)")})

    c = "zavedu.marginsAndColumns"
    m = lambda v: {"top": v, "bottom": v, "inside": v, "outside": v}
    add({"name": "a number sets every margin of every page", "run": step(c, {"margins": 20}), "result": None,
         "document": {"spreads": [{"pages": [{"margins": m(20)}]}, {"pages": [{"margins": m(20)}, {"margins": m(20)}]},
                                  {"pages": [{"margins": m(20)}]}], "parents": [{"pages": [{"margins": m(36)}, {}]}, {}]}})
    add({"name": "a margins object lacking keys changes nothing", "run": step(c, {"pages": [0], "margins": {"top": 10}}),
         "unchanged": True})
    for given, count in [(0, 1), (300, 216), (-2, 1), (2.5, 1), (3, 3)]:
        add({"name": f"columns {given} give {count}", "run": step(c, {"pages": [0], "columns": given}),
             "document": {"spreads": [{"pages": [{"columns": {"count": count, "gutter": 12}}]}, {}, {}]}})
    add({"name": "a negative gutter is 0", "run": step(c, {"pages": [0], "gutter": -5}),
         "document": {"spreads": [{"pages": [{"columns": {"count": 1, "gutter": 0}}]}, {}, {}]}})
    add({"name": "a parent spread that does not exist", "run": step(c, {"parent": 3}), "error": bad(c, "no parent spread 3")})
    add({"name": "editing a parent: pages that matched it follow, a page with its own margins keeps them",
         "patch": {"spreads": spreads_patch(p13={"margins": m(10)})}, "run": step(c, {"parent": 0, "margins": 48}),
         "document": {"parents": [{"pages": [{"margins": m(48)}, {"margins": m(48)}]}, {"pages": [{"margins": m(36)}]}],
                      "spreads": [{"pages": [{"margins": m(48)}]}, {"pages": [{"margins": m(10)}, {"margins": m(36)}]},
                                  {"pages": [{"margins": m(36)}]}]}})
    add({"name": "editing the parent's left page only: the right page based on it does not follow",
         "run": step(c, {"parent": 0, "pages": [0], "columns": 3}),
         "document": {"parents": [{"pages": [{"columns": {"count": 3}}, {"columns": {"count": 1}}]}, {}],
                      "spreads": [{"pages": [{"columns": {"count": 1}}]}, {"pages": [{"columns": {"count": 3}}, {}]}, {}]}})
    add({"name": "a parent given by name edits the document pages", "run": step(c, {"parent": "A", "pages": [3], "margins": 20}),
         "document": {"spreads": [{"pages": [{"margins": m(36)}]}, {}, {"pages": [{"margins": m(20)}]}]}})
    add({"name": "an empty page list changes nothing", "run": step(c, {"pages": [], "margins": 20}), "unchanged": True})
    full = spreads_patch(i20={"path": rect(0, 0, 0, 540, 720)["path"]})
    add({"name": "with adjustZavedu an item filling the old margins fills the new ones; an unchanged page keeps its items",
         "patch": {"spreads": full}, "run": step(c, {"pages": [0], "margins": 72, "adjustZavedu": True}),
         "document": {"spreads": [{"items": [{"id": 20, "xf": [1, 0, 0, 1, 36, 36],
                                              "path": {"subpaths": [{"anchors": [{"p": [36, 36]}, {"p": [504, 36]},
                                                                                 {"p": [504, 684]}, {"p": [36, 684]}]}]}},
                                             {}, {}]},
                                  {"items": [{"xf": [1, 0, 0, 1, 36, 36], "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {}, {}, {}]}]}}, {}]},
                                  {}]}})
    add({"name": "with adjustZavedu a group is scaled as a whole",
         "patch": {"spreads": spreads_patch(i20={"shape": "group", "xf": [1, 0, 0, 1, 0, 0],
                                                 "content": {"type": "group", "items": [rect(40, 36, 36, 540, 720)]}})},
         "run": step(c, {"pages": [0], "margins": 72, "adjustZavedu": True}),
         "document": {"spreads": [{"items": [{"id": 20, "xf": [468 / 540, 0, 0, 648 / 720, 72 - 36 * 468 / 540, 72 - 36 * 648 / 720],
                                              "content": {"items": [{"id": 40, "xf": [1, 0, 0, 1, 36, 36]}]}}, {}, {}]}, {}, {}]}})

    c = "zavedu.documentSetup"
    report = {"width": 612.0, "height": 792.0, "pages": 4, "startPage": 1, "facingPages": True, "binding": "leftToRight",
              "intent": "print", "bleed": [0.0] * 4, "slug": [0.0] * 4}
    for params in [{}, None]:
        add({"name": f"{json.dumps(params)} reports without an edit", "run": step(c, params), "result": report,
             "undoAdded": [], "unchanged": True})
    add({"name": "an unknown key only repaginates and reports", "run": step(c, {"colour": 1}), "result": report,
         "undoAdded": ["Document Setup…"]})
    add({"name": "pages 0 makes a one-page document", "run": step(c, {"pages": 0}), "result": dict(report, pages=1),
         "document": {"spreads": [{"pages": [{"id": 11}]}]}})
    add({"name": "more pages are added after the last with its parent", "run": step(c, {"pages": 6}),
         "result": dict(report, pages=6),
         "document": {"spreads": [{}, {}, {"pages": [{"id": 16}, {"id": 51, "parent": None}]}, {"pages": [{"id": 52}]}]}})
    for given, bleed in [(-3, [0, 0, 0, 0]), ([1, 2, 3], [0, 0, 0, 0]), ([1, 2, "3", 4], [0, 0, 0, 0]),
                         ([1, -2, 3, 4], [1, 0, 3, 4]), (5, [5, 5, 5, 5])]:
        add({"name": f"bleed {json.dumps(given)}", "run": step(c, {"bleed": given, "slug": given}),
             "result": dict(report, bleed=bleed, slug=bleed)})
    add({"name": "binding RightToLeft is left to right", "patch": {"settings": {"rightToLeftBinding": True}},
         "run": step(c, {"binding": "RightToLeft"}), "result": dict(report, binding="leftToRight")})
    add({"name": "binding rightToLeft", "run": step(c, {"binding": "rightToLeft", "facingPages": False}),
         "result": dict(report, binding="rightToLeft", facingPages=False)})
    add({"name": "intent Web changes nothing, web does", "run": [step(c, {"intent": "Web"}), step(c, {"intent": "web"})],
         "results": [report, dict(report, intent="web")]})
    add({"name": "startPage 5 inserts a section at page 0 when the first starts later",
         "patch": {"sections": [{"start": 2, "startNumber": 1, "style": "arabic", "includePrefix": False}]},
         "run": step(c, {"startPage": 5}), "result": dict(report, startPage=5),
         "document": {"sections": [{"start": 0, "startNumber": 5, "style": "arabic", "includePrefix": False},
                                   {"start": 2, "startNumber": 1}]}})
    add({"name": "a first page number beyond 32 bits is refused rather than wrapped",
         "run": step(c, {"startPage": 4294967296}), "error": bad(c, "`startPage` must be at most 4294967295")})
    add({"name": "startPage 0 is 1", "patch": {"sections": [{"start": 0, "startNumber": 9}]},
         "run": step(c, {"startPage": 0}), "result": dict(report, startPage=1)})
    add({"name": "width 0.5 gives one-point pages, like a page resized by size",
         "run": step(c, {"width": 0.5}), "result": dict(report, width=1.0),
         "document": {"spreads": [{"pages": [{"width": 1.0, "height": 792.0}]}, {"pages": [{"width": 1.0, "x": 0}, {"width": 1.0, "x": 1}]},
                                  {}], "parents": [{"pages": [{"width": 1.0}, {"width": 1.0, "x": 1.0}]}, {"pages": [{"width": 1.0}]}]}})
    add({"name": "width 500 gives every page, own sizes included, 500 and leaves items where they were",
         "patch": {"spreads": spreads_patch(p13={"width": 300.0}, p14={"x": 300.0})},
         "run": step(c, {"width": 500}), "result": dict(report, width=500.0),
         "document": {"spreads": [{"pages": [{"width": 500}]}, {"pages": [{"width": 500}, {"width": 500, "x": 500}],
                                                               "items": [{"xf": [1, 0, 0, 1, 36, 36]}, {"xf": [1, 0, 0, 1, 648, 36]}]},
                                  {"pages": [{"width": 500}]}]}})
    add({"name": "width 342 with adjustZavedu maps each page's objects onto its new margins",
         "run": step(c, {"width": 342, "adjustZavedu": True}),
         "document": {"spreads": [{"items": [{"id": 20, "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [50, 0]}, {}, {}]}]}},
                                             {}, {}]}, {}, {}]}})
    add({"name": "a liquid page is re-fitted where repagination took it, not by its old index",
         "patch": {"spreads": spreads_patch(p16={"liquid": "reCenter"})},
         "run": step(c, {"width": 712, "startPage": 2}),
         "document": {"spreads": [{}, {"pages": [{"id": 14, "side": "left"}, {"id": 16, "side": "right", "x": 712}],
                                       "items": [{"id": 23, "xf": [1, 0, 0, 1, 748, 400],
                                                              "path": {"subpaths": [{"anchors": [{"p": [50, 0]}, {}, {}, {}]}]}}]}]}})
    return rows


def overrides_rows():
    rows = []
    add = rows.append
    c = "zavedu.overrideParentItems"
    add({"name": "a page under a one-page parent copies all of its items",
         "run": step(c, {"page": 2}), "result": {"ids": [51]}, "undoAdded": ["Override All Parent Page Items"],
         "selectionAfter": {"items": [51]},
         "document": {"spreads": [{}, {"pages": [{}, {"id": 14, "overridden": [37]}],
                                       "items": [{}, {}, {"id": 51, "overrides": 37, "xf": [1, 0, 0, 1, 648, 600]}]}, {}]}})
    add({"name": "page 0 under a one-page parent spread copies every item of that parent",
         "patch": {"spreads": spreads_patch(p11={"parent": 8}),
                   "parents": [FIXTURE["parents"][0], dict(FIXTURE["parents"][1], items=[rect(37, 36, 600), rect(39, 400, 20)])]},
         "run": step(c, {"page": 0}), "result": {"ids": [51, 52]},
         "document": {"spreads": [{"pages": [{"overridden": [37, 39]}],
                                   "items": [{}, {}, {}, {"id": 51, "overrides": 37, "xf": [1, 0, 0, 1, 36, 600]},
                                             {"id": 52, "overrides": 39, "xf": [1, 0, 0, 1, 400, 20]}]}, {}, {}]}})
    add({"name": "a second call copies nothing and changes nothing",
         "run": [step(c, {"page": 2}), step(c, {"page": 2})], "result": {"ids": []}, "undoAdded": [], "unchanged": True})
    add({"name": "a right page uses the parent's last page, moved by the difference of the pages' x",
         "run": step(c, {"page": 0}), "result": {"ids": [51]},
         "document": {"spreads": [{"pages": [{"overridden": [36]}], "items": [{}, {}, {}, {"id": 51, "overrides": 36,
                                                                                           "xf": [1, 0, 0, 1, 36, 36]}]}, {}, {}]}})
    add({"name": "ids restrict the copies; a later call copies the rest",
         "run": [step(c, {"page": 1, "ids": [38, 36]}), step(c, {"page": 1})], "results": [{"ids": [51]}, {"ids": [52]}],
         "document": {"spreads": [{}, {"pages": [{"overridden": [38, 35]}, {}],
                                       "items": [{}, {}, {"id": 51, "overrides": 38}, {"id": 52, "overrides": 35}]}, {}]}})
    add({"name": "page 2.0 is no page index: the selection's page counts",
         "selection": {"items": [22]}, "run": step(c, {"page": 2.0}), "result": {"ids": [51]},
         "document": {"spreads": [{}, {"pages": [{}, {"overridden": [37]}]}, {}]}})
    add({"name": "without page or selection page 0", "run": step(c, {"page": -1}), "result": {"ids": [51]},
         "document": {"spreads": [{"pages": [{"overridden": [36]}]}, {}, {}]}})
    add({"name": "a page without parent", "run": step(c, {"page": 3}), "error": bad(c, "the page has no parent")})
    add({"name": "a page past the last", "run": step(c, {"page": 99}), "error": bad(c, "no page 99")})
    c = "zavedu.removeOverrides"
    add({"name": "removing overrides deletes the copies and shows the parent items again",
         "run": [step("zavedu.overrideParentItems", {"page": 1}), step(c, {"page": 1})], "result": {"removed": 2},
         "selectionAfter": {"items": []},
         "document": {"spreads": [{}, {"pages": [{"overridden": None}, {}], "items": [{"id": 21}, {"id": 22}]}, {}]}})
    add({"name": "without copies nothing is removed and the list is emptied anyway",
         "patch": {"spreads": spreads_patch(p13={"overridden": [35]})}, "run": step(c, {"page": 1}), "result": {"removed": 0},
         "document": {"spreads": [{}, {"pages": [{"overridden": None}, {}]}, {}]}})
    add({"name": "remove on a page past the last", "run": step(c, {"page": 4}), "error": bad(c, "no page 4")})
    c = "zavedu.detachAll"
    add({"name": "detaching makes the copies ordinary items and keeps the overridden list",
         "run": [step("zavedu.overrideParentItems", {"page": 1}), step(c, {"page": 1})], "result": {"detached": 2},
         "document": {"spreads": [{}, {"pages": [{"overridden": [35, 38]}, {}],
                                       "items": [{}, {}, {"id": 51, "overrides": None}, {"id": 52, "overrides": None}]}, {}]}})
    add({"name": "after detaching nothing is removed",
         "run": [step("zavedu.overrideParentItems", {"page": 1}), step(c, {"page": 1}), step("zavedu.removeOverrides", {"page": 1})],
         "result": {"removed": 0}, "document": {"spreads": [{}, {"pages": [{"overridden": None}, {}], "items": [{}, {}, {"id": 51}, {"id": 52}]}, {}]}})
    return rows


def liquid_rows():
    rows = []
    add = rows.append
    c = "liquid.pageRule"
    add({"name": "no parameters set every page off", "patch": {"spreads": spreads_patch(p13={"liquid": "scale"})},
         "run": step(c), "result": {"pages": 4}, "undoAdded": ["Liquid Page Rule"],
         "document": {"spreads": [{}, {"pages": [{"liquid": None}, {}]}, {}]}})
    add({"name": "pages 0, 2 and 99 change page 2 only and count 3", "run": step(c, {"rule": "scale", "pages": [0, 2, 99, 2.0]}),
         "result": {"pages": 3}, "document": {"spreads": [{"pages": [{"liquid": None}]}, {"pages": [{"liquid": "scale"}, {"liquid": None}]}, {}]}})
    add({"name": "an empty list changes nothing", "run": step(c, {"rule": "scale", "pages": []}), "result": {"pages": 0}})
    for rule in ["Scale", 1, None]:
        add({"name": f"rule {json.dumps(rule)} is refused", "run": step(c, {"rule": rule}),
             "error": bad(c, "`rule`: off|scale|reCenter|guideBased|objectBased|controlledByParent")})
    c = "liquid.object"
    add({"name": "pinTop on an item without constraints starts from resizing both ways",
         "selection": {"items": [21]}, "run": step(c, {"ids": [20, 999], "pinTop": True, "pinLeft": "yes"}), "result": {"objects": 2},
         "document": {"spreads": [{"items": [{"id": 20, "liquid": {"resizeWidth": True, "resizeHeight": True, "pinTop": True,
                                                                   "pinBottom": False, "pinLeft": False, "pinRight": False}}, {}, {}]}, {}, {}]}})
    add({"name": "nothing selected and no ids", "run": step(c), "error": "command `liquid.object` is not available right now: nothing selected"})
    c = "guide.liquid"
    guides = spreads_patch(p11={"guides": [{"orientation": "vertical", "position": 100.0}]})
    add({"name": "without page guide index of page 0 is converted", "patch": {"spreads": guides},
         "run": step(c, {"index": 0}), "result": None,
         "document": {"spreads": [{"pages": [{"guides": [{"liquid": True}]}]}, {}, {}]}})
    add({"name": "on false converts back", "patch": {"spreads": guides},
         "run": [step(c, {"index": 0}), step(c, {"index": 0, "on": False})],
         "document": {"spreads": [{"pages": [{"guides": [{"liquid": None}]}]}, {}, {}]}})
    add({"name": "guide index required", "run": step(c, {"index": -1}), "error": bad(c, "`index` required")})
    add({"name": "a guide that does not exist", "run": step(c, {"index": 0, "page": 1}), "error": bad(c, "no such guide")})
    add({"name": "a spread that does not exist", "run": step(c, {"index": 0, "spread": 7}), "error": bad(c, "no such spread")})
    add({"name": "a bad spread reference", "run": step(c, {"index": 0, "spread": -1}),
         "error": bad(c, "`spread` must be a non-negative integer")})

    size = "zavedu.pageSize"
    def liquid_page(rule, **more):
        more["p11"] = dict({"liquid": rule}, **more.get("p11", {}))
        return {"spreads": spreads_patch(**more)}
    add({"name": "scale to a page twice as wide: items only move with the page centre",
         "patch": liquid_page("scale"), "run": step(size, {"pages": [1], "width": 1224}),
         "document": {"spreads": [{"items": [{"id": 20, "xf": [1, 0, 0, 1, 36, 36],
                                              "path": {"subpaths": [{"anchors": [{"p": [306, 0]}, {"p": [406, 0]}, {}, {}]}]}},
                                             {}, {"id": 25, "xf": [1, 0, 0, 1, 342, 200]}]}, {}, {}]}})
    add({"name": "reCenter moves items by the change of the centre",
         "patch": liquid_page("reCenter"), "run": step(size, {"pages": [1], "width": 712, "height": 892}),
         "document": {"spreads": [{"items": [{"id": 20, "path": {"subpaths": [{"anchors": [{"p": [50, 50]}, {}, {}, {}]}]}}, {}, {}]}, {}, {}]}})
    add({"name": "guideBased without liquid guides keeps sizes and moves centres proportionally",
         "patch": liquid_page("guideBased"), "run": step(size, {"pages": [1], "width": 1224}),
         "document": {"spreads": [{"items": [{"id": 20, "path": {"subpaths": [{"anchors": [{"p": [86, 0]}, {"p": [186, 0]}, {}, {}]}]}}, {}, {}]}, {}, {}]}})
    add({"name": "guideBased: a liquid guide through an item lets it stretch, one on its edge does not",
         "patch": liquid_page("guideBased", p11={"liquid": "guideBased", "guides": [
             {"orientation": "vertical", "position": 50.0, "liquid": True},
             {"orientation": "vertical", "position": 300.0, "liquid": True}]}),
         "run": step(size, {"pages": [1], "width": 1224}),
         "document": {"spreads": [{"items": [{"id": 20, "path": {"subpaths": [{"anchors": [{"p": [36, 0]}, {"p": [236, 0]}, {}, {}]}]}},
                                             {"id": 24, "path": {"subpaths": [{"anchors": [{"p": [350, 0]}, {"p": [450, 0]}, {}, {}]}]}}, {}]}, {}, {}]}})
    add({"name": "objectBased with both horizontal pins and no resizing centres the item between them",
         "patch": liquid_page("objectBased", i20={"liquid": {"resizeWidth": False, "resizeHeight": False, "pinTop": True,
                                                            "pinBottom": False, "pinLeft": True, "pinRight": True}}),
         "run": step(size, {"pages": [1], "width": 1224}),
         "document": {"spreads": [{"items": [{"id": 20, "path": {"subpaths": [{"anchors": [{"p": [306, 0]}, {"p": [406, 0]}, {}, {}]}]}}, {}, {}]}, {}, {}]}})
    add({"name": "objectBased with both pins and resizing stretches the item",
         "patch": liquid_page("objectBased", i20={"liquid": {"resizeWidth": True, "resizeHeight": True, "pinTop": False,
                                                            "pinBottom": True, "pinLeft": True, "pinRight": True}}),
         "run": step(size, {"pages": [1], "width": 1224}),
         "document": {"spreads": [{"items": [{"id": 20, "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [712, 0]}, {"p": [712, 100]}, {}]}]}}, {}, {}]}, {}, {}]}})
    add({"name": "a horizontal line is never moved by the adaptation",
         "patch": liquid_page("reCenter", i20={"path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [100, 0]}], "closed": False}]}}),
         "run": step(size, {"pages": [1], "width": 712}),
         "document": {"spreads": [{"items": [{"id": 20, "xf": [1, 0, 0, 1, 36, 36], "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [100, 0]}]}]}}, {}, {}]}, {}, {}]}})
    two = {"spreads": spreads_patch(p13={"liquid": "controlledByParent"}, p14={"liquid": "controlledByParent"}),
           "parents": [dict(FIXTURE["parents"][0], pages=[page(2, 0.0, "left", liquid="reCenter"), page(3, 612.0, "right", liquid="controlledByParent")]),
                       FIXTURE["parents"][1]]}
    add({"name": "controlled by parent: a left page follows the parent's first page",
         "patch": two, "run": step(size, {"pages": [2], "height": 892}),
         "document": {"spreads": [{}, {"items": [{"id": 21, "path": {"subpaths": [{"anchors": [{"p": [0, 50]}, {}, {}, {}]}]}}, {}]}, {}]}})
    two_right = copy.deepcopy(two)
    two_right["spreads"][1]["pages"][1]["parent"] = 4
    add({"name": "controlled by parent: a parent page that is itself controlled by its parent changes nothing",
         "patch": two_right, "run": step(size, {"pages": [3], "height": 892}),
         "document": {"spreads": [{}, {"items": [{}, {"id": 22, "path": {"subpaths": [{"anchors": [{"p": [0, 0]}, {}, {}, {}]}]}}]}, {}]}})

    c = "zavedu.createAlternate"
    add({"name": "an alternate layout copies every page after the last, in a section of its own",
         "run": step(c, {"name": "Tablet", "width": 768, "height": 1024}), "result": {"firstPage": 5, "pages": 4},
         "undoAdded": ["Create Alternate Zavedu…"],
         "document": {"sections": [{"start": 0}, {"start": 4, "startNumber": 1, "marker": "Tablet", "style": "arabic",
                                                   "includePrefix": False}]},
         "after": [{"command": "document.inspect", "expect": {"pageCount": 8}}]})
    add({"name": "a copied text frame's story is linked to its source story and revision",
         "run": step(c, {"name": "T", "width": 612, "height": 792}),
         "document": {"stories": {"26": {"link": None}, "64": {"frames": [63], "link": [26, 3]}}}})
    add({"name": "width given as a string", "run": step(c, {"width": "300", "height": 10}), "error": bad(c, "`width` required")})
    add({"name": "height missing", "run": step(c, {"width": 300}), "error": bad(c, "`height` required")})
    add({"name": "a bad rule", "run": step(c, {"width": 300, "height": 300, "rule": "all"}),
         "error": bad(c, "`rule`: off|scale|reCenter|guideBased|objectBased|controlledByParent")})
    add({"name": "with a rule every copy takes it", "run": step(c, {"width": 300, "height": 300, "rule": "scale"}),
         "after": [{"command": "document.inspect", "expect": {"pageCount": 8}}],
         "document": {"spreads": [{}, {}, {"pages": [{"id": 16, "liquid": None}, {"id": 51, "liquid": "scale", "width": 300}]},
                                  {"pages": [{"liquid": "scale"}, {"liquid": "scale"}]}, {"pages": [{"liquid": "scale", "height": 300}]}]}})
    add({"name": "a document without pages copies nothing and still starts a section at 0",
         "patch": {"spreads": [], "stories": {}}, "run": step(c, {"width": 300, "height": 300}), "result": {"firstPage": 1, "pages": 0},
         "document": {"sections": [{"start": 0, "startNumber": 1, "marker": "Alternate"}]}})
    return rows


def write(name, header, rows):
    lines = [f"# {header}", "# Written by gen/pages_cases.py; edit that script, not this file.",
             json.dumps({"defaults": {"fixture": "pages.json"}}, ensure_ascii=False)]
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    case_path(OUT, name).write_text("\n".join(lines) + "\n")


def main():
    (DATA / "pages.json").write_text(json.dumps(FIXTURE, indent=2, ensure_ascii=False) + "\n")
    write("pages.jsonl", "Pages, spreads, parents, sections and duplicated spreads.", pages_rows())
    write("layers.jsonl", "layer.*", layers_rows())
    write("page_geometry.jsonl", "Page size and options, margins and columns, document setup.", geometry_rows())
    write("overrides.jsonl", "Parent-item overrides.", overrides_rows())
    write("liquid.jsonl", "Liquid rules, the adaptation of resized pages, alternate layouts.", liquid_rows())


if __name__ == "__main__":
    main()
