#!/usr/bin/env python3
# Writes the case tables of the ruler guides, guide grids, flexible-layout
# containers and articles: guides.jsonl, guide_grids.jsonl, flex.jsonl and
# articles.jsonl, all on the fixture pages.json (see gen/pages_cases.py: page
# 11 alone on spread 0, pages 13 (left, x 0) and 14 (right, x 612) on spread
# 1, page 16 on spread 2, parent spreads A and B; layers 1 and 2; nextId 50).
# Run from the repository root after changing a row:
# python3 engine/cmd/tests/data/gen/layout_cases.py
import copy
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from pages_cases import FIXTURE, OUT, bad, layer, page, rect, step  # noqa: E402
from case_folders import case_path  # noqa: E402


def unavailable(command, reason):
    return f"command `{command}` is not available right now: {reason}"


def guide(orientation, position, **extra):
    g = {"orientation": orientation, "position": position}
    g.update(extra)
    return g


def with_guides(spread_index, per_page, parents=False):
    """A patch giving the pages of one spread these guide lists (None leaves a page alone)."""
    kind = "parents" if parents else "spreads"
    spreads = copy.deepcopy(FIXTURE[kind])
    for p, guides in zip(spreads[spread_index]["pages"], per_page):
        if guides is not None:
            p["guides"] = guides
    return {kind: spreads}


def with_items(items, spread_index=0):
    spreads = copy.deepcopy(FIXTURE["spreads"])
    spreads[spread_index]["items"] = items
    return {"spreads": spreads}


def saved(orientation, position, **extra):
    """A guide as the document writes it."""
    g = {"orientation": orientation, "position": position, "spread": False, "locked": False}
    g.update(extra)
    return g


def guides_rows():
    rows = []
    add = rows.append
    c = "guide.add"
    add({"name": "a vertical guide on a facing spread goes to the page under its position",
         "run": step(c, {"orientation": "vertical", "position": 700, "spread": 1}), "result": {"page": 1, "index": 0},
         "undoAdded": ["New Guide"], "selectionAfter": {"items": []},
         "document": {"spreads": [{}, {"pages": [{"guides": None}, {"guides": [
             {"orientation": "vertical", "position": 700, "spread": False, "locked": False, "layer": 1,
              "liquid": None}]}]}, {}]}})
    for params, page_index, why in [
            ({"orientation": "horizontal", "position": 100, "spread": 1}, 0, "without at the page under x 0"),
            ({"orientation": "horizontal", "position": 100, "spread": 1, "at": 650}, 1, "at 650 the page under it"),
            ({"orientation": "vertical", "position": -50, "spread": 1}, 0, "left of every page the leftmost"),
            ({"orientation": "vertical", "position": 5000, "spread": 1}, 1, "right of every page the rightmost"),
            ({"orientation": "vertical", "position": 700, "spread": 1, "at": "x"}, 1, "at is not read for a vertical guide"),
            ({"orientation": "horizontal", "position": 10, "spread": 1, "page": 1, "at": "x"}, 1,
             "at is not read with a page"),
            ({"orientation": "vertical", "position": 700, "spread": 1, "spreadGuide": True, "liquid": True}, 0,
             "a spread guide goes to page 0 and is never liquid"),
            ({"orientation": "vertical", "position": 700, "spread": 1, "liquid": True, "spreadGuide": "yes"}, 1,
             "a spreadGuide that is no boolean is false")]:
        add({"name": f"guide.add: {why}", "run": step(c, params), "result": {"page": page_index, "index": 0}})
    add({"name": "the spread and liquid flags as stored",
         "run": [step(c, {"orientation": "vertical", "position": 700, "spread": 1, "spreadGuide": True, "liquid": True}),
                 step(c, {"orientation": "horizontal", "position": 20, "spread": 1, "liquid": True})],
         "result": {"page": 0, "index": 1},
         "document": {"spreads": [{}, {"pages": [{"guides": [saved("vertical", 700, spread=True, liquid=None),
                                                             saved("horizontal", 20, liquid=True)]}, {}]}, {}]}})
    add({"name": "guides of a parent page", "run": step(c, {"orientation": "vertical", "position": 650,
                                                         "spread": {"kind": "parent", "index": 0}}),
         "result": {"page": 1, "index": 0},
         "document": {"parents": [{"pages": [{"guides": None}, {"guides": [saved("vertical", 650)]}]}, {}]}})
    add({"name": "a new guide joins the end of its page's list", "patch": with_guides(0, [[guide("vertical", 1)] * 2]),
         "run": step(c, {"orientation": "horizontal", "position": 5}), "result": {"page": 0, "index": 2}})
    for params, message in [
            ({"orientation": "Vertical", "position": 1}, "orientation: horizontal|vertical"),
            ({"position": 1}, "orientation: horizontal|vertical"),
            ({"orientation": 1, "position": 1}, "orientation: horizontal|vertical"),
            ({"orientation": "vertical"}, "missing position"),
            ({"orientation": "vertical", "position": None}, "`position` must be a finite number"),
            ({"orientation": "vertical", "position": "1"}, "`position` must be a finite number"),
            ({"orientation": "horizontal", "position": 1, "at": None}, "`at` must be a finite number"),
            ({"orientation": "vertical", "position": 1, "page": 1.0}, "`page` must be a non-negative integer"),
            ({"orientation": "vertical", "position": 1, "page": -1}, "`page` must be a non-negative integer"),
            ({"orientation": "vertical", "position": 1, "page": 2, "spread": 1}, "no such page"),
            ({"orientation": "vertical", "position": 1, "spread": 9}, "no such spread"),
            ({"orientation": "vertical", "position": 1, "spread": -1}, "`spread` must be a non-negative integer")]:
        add({"name": f"guide.add {json.dumps(params)} fails", "run": step(c, params), "error": bad(c, message)})
    add({"name": "without a document", "fixture": None, "run": step(c, {"orientation": "vertical", "position": 1}),
         "error": unavailable(c, "no document open")})

    three = with_guides(1, [[guide("vertical", 100), guide("horizontal", 200, layer=2), guide("vertical", 300)], None])
    c = "guide.move"
    add({"name": "moving a guide changes its position only", "patch": three,
         "run": step(c, {"spread": 1, "page": 0, "index": 1, "position": 250.5}), "result": None,
         "undoAdded": ["Move Guide"],
         "document": {"spreads": [{}, {"pages": [{"guides": [saved("vertical", 100), saved("horizontal", 250.5, layer=2),
                                                             saved("vertical", 300)]}, {}]}, {}]}})
    for name, patch in [
            ("a locked guide", with_guides(0, [[guide("vertical", 1, locked=True)]])),
            ("a guide on a hidden layer", {**with_guides(0, [[guide("vertical", 1, layer=2)]]),
                                           "layers": [layer(1, "Layer 1"), layer(2, "Layer 2", visible=False)]}),
            ("a guide on a locked layer", {**with_guides(0, [[guide("vertical", 1, layer=2)]]),
                                           "layers": [layer(1, "Layer 1"), layer(2, "Layer 2", locked=True)]}),
            ("a guide on a layer whose guides are hidden", {**with_guides(0, [[guide("vertical", 1, layer=2)]]),
                                                            "layers": [layer(1, "Layer 1"),
                                                                       layer(2, "Layer 2", showGuides=False)]})]:
        for command in ("guide.move", "guide.delete"):
            add({"name": f"{command} of {name} is refused", "patch": patch,
                 "run": step(command, {"page": 0, "index": 0, "position": 5}),
                 "error": bad(command, "the guide or its layer is locked or hidden")})
    add({"name": "a guide whose layer no longer exists can be moved",
         "patch": with_guides(0, [[guide("vertical", 1, layer=99)]]),
         "run": step(c, {"page": 0, "index": 0, "position": 5}), "result": None,
         "document": {"spreads": [{"pages": [{"guides": [saved("vertical", 5, layer=99)]}]}, {}, {}]}})
    for params, message in [
            ({"index": 0, "position": 1}, "missing page"),
            ({"page": 0, "position": 1}, "missing index"),
            ({"page": "0", "index": 0, "position": 1}, "`page` must be a non-negative integer"),
            ({"page": 0, "index": -1, "position": 1}, "`index` must be a non-negative integer"),
            ({"page": 0, "index": 0}, "missing position"),
            ({"page": 0, "index": 0, "position": True}, "`position` must be a finite number"),
            ({"page": 0, "index": 3, "position": 1, "spread": 1}, "no such guide"),
            ({"page": 2, "index": 0, "position": 1, "spread": 1}, "no such guide"),
            ({"page": 0, "index": 0, "position": 1, "spread": 7}, "no such guide"),
            ({"page": 0, "index": 0, "position": 1, "spread": {"kind": "other", "index": 0}},
             "`spread.kind` must be `doc` or `parent`")]:
        add({"name": f"guide.move {json.dumps(params)} fails", "patch": three, "run": step(c, params),
             "error": bad(c, message)})

    c = "guide.delete"
    add({"name": "deleting index 0 of three guides moves the later ones up", "patch": three,
         "run": step(c, {"spread": 1, "page": 0, "index": 0}), "result": None, "undoAdded": ["Delete Guide"],
         "after": [{"command": "guide.list", "params": {"spread": 1}, "expect": [
             {"page": 0, "index": 0, "orientation": "horizontal", "position": 200, "spread": False},
             {"page": 0, "index": 1, "orientation": "vertical", "position": 300, "spread": False}]}]})
    add({"name": "guide.delete without an index", "patch": three, "run": step(c, {"page": 0}),
         "error": bad(c, "missing index")})

    c = "guide.deleteAll"
    add({"name": "deleting all guides of a spread takes locked, liquid and spread guides too",
         "patch": with_guides(1, [[guide("vertical", 1, locked=True), guide("vertical", 2, spread=True)],
                                  [guide("horizontal", 3, liquid=True)]]),
         "run": step(c, {"spread": 1}), "result": {"deleted": 3}, "undoAdded": ["Delete All Guides on Spread"],
         "document": {"spreads": [{}, {"pages": [{"guides": None}, {"guides": None}]}, {}]}})
    add({"name": "a spread without guides answers 0 and still makes an undo step", "run": step(c),
         "result": {"deleted": 0}, "undoAdded": ["Delete All Guides on Spread"], "unchanged": True})
    add({"name": "guide.deleteAll of a missing spread", "run": step(c, {"spread": {"kind": "parent", "index": 2}}),
         "error": bad(c, "no such spread")})

    c = "guide.list"
    add({"name": "a spread without guides lists none", "run": step(c), "result": [], "undoAdded": []})
    add({"name": "guides are listed page by page in list order",
         "patch": with_guides(1, [[guide("vertical", 1, spread=True)], [guide("horizontal", 2), guide("vertical", 700)]]),
         "run": step(c, {"spread": 1}), "result": [
             {"page": 0, "index": 0, "orientation": "vertical", "position": 1, "spread": True},
             {"page": 1, "index": 0, "orientation": "horizontal", "position": 2, "spread": False},
             {"page": 1, "index": 1, "orientation": "vertical", "position": 700, "spread": False}]})
    add({"name": "guides of a parent spread are listed",
         "patch": with_guides(1, [[guide("vertical", 36)]], parents=True),
         "run": step(c, {"spread": {"kind": "parent", "index": 1}}),
         "result": [{"page": 0, "index": 0, "orientation": "vertical", "position": 36, "spread": False}]})
    add({"name": "guide.list of a spread past the last", "run": step(c, {"spread": 3}), "error": bad(c, "no such spread")})
    add({"name": "guide.list with a bad spread", "run": step(c, {"spread": "x"}),
         "error": bad(c, "`spread` must be a non-negative integer or {kind: doc|parent, index}")})
    return rows


def six_pages():
    spreads = copy.deepcopy(FIXTURE["spreads"])
    spreads[0]["pages"] = [page(60 + k, 612.0 * k, "single") for k in range(6)]
    spreads[0]["allowShuffle"] = False
    return {"spreads": spreads}


def vertical_positions(guides):
    return [saved("vertical", p, layer=1) for p in guides]


def grid_rows():
    rows = []
    add = rows.append
    c = "zavedu.createGuides"
    add({"name": "without parameters no guides are made but the edit runs", "run": step(c), "result": {"guides": 0},
         "undoAdded": ["Create Guides…"], "unchanged": True})
    add({"name": "3 columns with a 12-point gutter fitted to a 612-point page",
         "run": step(c, {"columns": 3, "columnGutter": 12, "fitTo": "page"}), "result": {"guides": 4},
         "document": {"spreads": [{"pages": [{"guides": vertical_positions([196, 208, 404, 416])}]}, {}, {}]}})
    add({"name": "3 rows without gutter inside 36-point margins of a 792-point page",
         "run": step(c, {"rows": 3, "rowGutter": 0}), "result": {"guides": 2},
         "document": {"spreads": [{"pages": [{"guides": [saved("horizontal", 276, layer=1),
                                                         saved("horizontal", 516, layer=1)]}]}, {}, {}]}})
    add({"name": "rows come before columns in each page's list",
         "run": step(c, {"rows": 2, "columns": 2, "rowGutter": 0, "columnGutter": 0, "fitTo": "page"}),
         "result": {"guides": 2},
         "document": {"spreads": [{"pages": [{"guides": [saved("horizontal", 396, layer=1),
                                                         saved("vertical", 306, layer=1)]}]}, {}, {}]}})
    margins = {"top": 36.0, "bottom": 36.0, "inside": 54.0, "outside": 36.0}
    spreads = copy.deepcopy(FIXTURE["spreads"])
    for p in spreads[1]["pages"]:
        p["margins"] = margins
    add({"name": "margin grids resolve inside and outside by the page's side: left page 36..558, right page 666..1188",
         "patch": {"spreads": spreads}, "run": step(c, {"columns": 2, "columnGutter": 0, "spread": 1}),
         "result": {"guides": 2},
         "document": {"spreads": [{}, {"pages": [{"guides": vertical_positions([297])},
                                                 {"guides": vertical_positions([927])}]}, {}]}})
    add({"name": "a fitTo other than page fits the margins", "run": step(c, {"columns": 2, "columnGutter": 0, "fitTo": "Page"}),
         "document": {"spreads": [{"pages": [{"guides": vertical_positions([306])}]}, {}, {}]}})
    add({"name": "grids on a parent spread", "run": step(c, {"columns": 2, "columnGutter": 0, "fitTo": "page",
                                                           "spread": {"kind": "parent", "index": 1}}),
         "result": {"guides": 1}, "document": {"parents": [{}, {"pages": [{"guides": vertical_positions([306])}]}]}})
    spreads = copy.deepcopy(FIXTURE["spreads"])
    for p in spreads[0]["pages"]:
        p["margins"] = {"top": 500.0, "bottom": 500.0, "inside": 36.0, "outside": 36.0}
    add({"name": "margins larger than the page: a gutter gives a negative cell and the guides still come out",
         "patch": {"spreads": spreads}, "run": step(c, {"rows": 3, "rowGutter": 12}), "result": {"guides": 4},
         "document": {"spreads": [{"pages": [{"guides": [saved("horizontal", v, layer=1) for v in (492, 504, 496, 508)]}]},
                                  {}, {}]}})
    add({"name": "margins larger than the page without a gutter put every guide on the start edge",
         "patch": {"spreads": spreads}, "run": step(c, {"rows": 3, "rowGutter": 0}), "result": {"guides": 2},
         "document": {"spreads": [{"pages": [{"guides": [saved("horizontal", 500, layer=1)] * 2}]}, {}, {}]}})
    add({"name": "1000 columns with a gutter on a six-page spread is too many guides", "patch": six_pages(),
         "run": step(c, {"columns": 1000, "columnGutter": 0.1, "fitTo": "page"}),
         "error": bad(c, "a single command may create at most 10000 guides")})
    add({"name": "1000 columns with a gutter on one page of six makes 1998", "patch": six_pages(),
         "run": step(c, {"columns": 1000, "columnGutter": 0.1, "fitTo": "page", "page": 0}), "result": {"guides": 1998}})
    two_kinds = with_guides(1, [[guide("vertical", 1, locked=True), guide("horizontal", 2, liquid=True)],
                                [guide("vertical", 700, locked=True)]])
    add({"name": "removeExisting clears locked and liquid guides of the affected page only", "patch": two_kinds,
         "run": step(c, {"spread": 1, "page": 0, "removeExisting": True, "columns": 2, "columnGutter": 0}),
         "result": {"guides": 1},
         "document": {"spreads": [{}, {"pages": [{"guides": vertical_positions([306])},
                                                 {"guides": [saved("vertical", 700, locked=True)]}]}, {}]}})
    add({"name": "removeExisting that is no boolean keeps the guides", "patch": two_kinds,
         "run": step(c, {"spread": 1, "page": 1, "removeExisting": "true", "rows": 2, "rowGutter": 0}),
         "document": {"spreads": [{}, {"pages": [{}, {"guides": [saved("vertical", 700, locked=True),
                                                                 saved("horizontal", 396, layer=1)]}]}, {}]}})
    for params, message in [
            ({"rows": 1001}, "`rows` must not exceed 1000"),
            ({"columns": 5000}, "`columns` must not exceed 1000"),
            ({"rows": 1.5}, "`rows` must be an integer"),
            ({"rows": -1}, "`rows` must be an integer"),
            ({"columns": "3"}, "`columns` must be an integer"),
            ({"rowGutter": -1}, "`rowGutter` must be between 0 and 1000000"),
            ({"columnGutter": 1000001}, "`columnGutter` must be between 0 and 1000000"),
            ({"rowGutter": None}, "`rowGutter` must be a finite number"),
            ({"rows": 2000, "rowGutter": -1}, "`rows` must not exceed 1000"),
            ({"page": 1}, "no such page"),
            ({"page": "0"}, "`page` must be a non-negative integer"),
            ({"spread": 3}, "no such spread"),
            ({"spread": {"kind": "parent", "index": 2}}, "no such spread")]:
        add({"name": f"zavedu.createGuides {json.dumps(params)} fails", "run": step(c, params), "error": bad(c, message)})
    return rows


# --- flexible layout --------------------------------------------------------------------------------------------------

def box(item_id, x, y, w, h, **extra):
    return rect(item_id, x, y, w, h, **extra)


def container(item_id, x, y, w, h, children, **flex):
    settings = {"direction": "row", "wrap": False, "justify": "flexStart", "align": "start", "width": "fixed",
                "height": "fixed", "padding": [0, 0, 0, 0], "gapH": 0, "gapV": 0}
    settings.update(flex)
    return rect(item_id, x, y, w, h, content={"type": "group", "items": children}, flex=settings)


def group(item_id, children):
    return {"id": item_id, "layer": 1, "shape": "group", "path": {"subpaths": []},
            "content": {"type": "group", "items": children}}


def anchors(x0, y0, x1, y1):
    return {"subpaths": [{"anchors": [{"p": [x0, y0]}, {"p": [x1, y0]}, {"p": [x1, y1]}, {"p": [x0, y1]}],
                          "closed": True}]}


# A container 70 at (36, 36), 100 × 50, fixed in both directions, laid out:
# children 71 and 72 (40 × 50) at 0 and 40, and a loose frame 20 beside it.
LAID_OUT = with_items([box(20, 300, 300, 100, 100),
                       container(70, 36, 36, 100, 50, [box(71, 0, 0, 40, 50), box(72, 40, 0, 40, 50)])])
# The same container holding three children, and inside a plain group.
THREE = with_items([box(20, 300, 300, 100, 100),
                    container(70, 36, 36, 120, 50, [box(71, 0, 0, 40, 50), box(72, 40, 0, 40, 50),
                                                    box(73, 80, 0, 40, 50)])])
IN_GROUP = with_items([group(80, [container(70, 36, 36, 100, 50, [box(71, 0, 0, 40, 50), box(72, 40, 0, 40, 50)])])])


def flex_rows():
    rows = []
    add = rows.append
    c = "flex.add"
    row_of_three = with_items([box(60, 36, 100, 100, 50), box(61, 146, 100, 100, 50), box(62, 260, 100, 100, 50)])
    add({"name": "three frames of equal height with gaps 10 and 14 become a row with gapH 12", "patch": row_of_three,
         "run": step(c, {"ids": [60, 61, 62]}), "result": {"id": 51}, "selectionAfter": {"items": [51]},
         "undoAdded": ["Add to Flex Zavedu"],
         "document": {"nextId": 51, "spreads": [{"items": [{
             "id": 51, "layer": 1, "shape": "rectangle", "path": anchors(36, 100, 360, 150),
             "flex": {"direction": "row", "wrap": False, "justify": "spaceBetween", "align": "start", "width": "auto",
                      "height": "auto", "padding": [0, 0, 0, 0], "gapH": 12, "gapV": 0},
             "content": {"type": "group", "items": [{"id": 60, "xf": [1, 0, 0, 1, 36, 100]},
                                                    {"id": 61, "xf": [1, 0, 0, 1, 148, 100]},
                                                    {"id": 62, "xf": [1, 0, 0, 1, 260, 100]}]}}]}, {}, {}]}})
    add({"name": "a row is ordered left to right whatever the stacking order",
         "patch": with_items([box(62, 260, 100, 100, 50), box(60, 36, 100, 100, 50), box(61, 146, 100, 100, 50)]),
         "selection": {"items": [61, 62, 60]}, "run": step(c),
         "document": {"spreads": [{"items": [{"content": {"items": [{"id": 60}, {"id": 61}, {"id": 62}]}}]}, {}, {}]}})
    add({"name": "frames stacked with their centres on one vertical line make a centred column",
         "patch": with_items([box(60, 100, 36, 100, 40), box(61, 80, 86, 140, 40), box(62, 120, 136, 60, 40)]),
         "run": step(c, {"ids": [62, 60, 61]}),
         "document": {"spreads": [{"items": [{"flex": {"direction": "column", "justify": "spaceBetween", "align": "center",
                                                       "gapH": 0, "gapV": 10, "wrap": False},
                                              "content": {"items": [{"id": 60}, {"id": 61}, {"id": 62}]}}]}, {}, {}]}})
    add({"name": "frames aligned on their bottom edges make a row aligned at the end",
         "patch": with_items([box(60, 36, 100, 100, 50), box(61, 146, 80, 100, 70)]), "run": step(c, {"ids": [60, 61]}),
         "document": {"spreads": [{"items": [{"flex": {"direction": "row", "align": "end", "gapH": 10}}]}, {}, {}]}})
    add({"name": "frames overlapping along both axes make a wrapping row in reading order",
         "patch": with_items([box(60, 100, 100, 100, 100), box(61, 36, 150, 100, 100), box(62, 150, 36, 100, 100)]),
         "run": step(c, {"ids": [60, 61, 62]}),
         "document": {"spreads": [{"items": [{"flex": {"direction": "row", "wrap": True, "justify": "flexStart",
                                                       "align": "start", "width": "fixed", "height": "auto",
                                                       "gapH": 0, "gapV": 0},
                                              "content": {"items": [{"id": 62}, {"id": 60}, {"id": 61}]}}]}, {}, {}]}})
    add({"name": "frames overlapping by 0.3 point still follow each other: a row with gapH 0",
         "patch": with_items([box(60, 36, 100, 100, 50), box(61, 135.7, 100, 100, 50)]), "run": step(c, {"ids": [61, 60]}),
         "document": {"spreads": [{"items": [{"flex": {"direction": "row", "justify": "spaceBetween", "gapH": 0},
                                              "content": {"items": [{"id": 60}, {"id": 61}]}}]}, {}, {}]}})
    add({"name": "the container takes the topmost object's place in the stacking order and the lowest one's layer",
         "patch": with_items([box(60, 36, 100, 100, 50, layer=2), box(61, 36, 400, 50, 50), box(62, 146, 100, 100, 50),
                              box(63, 400, 400, 50, 50)]),
         "run": step(c, {"ids": [62, 60]}), "result": {"id": 51},
         "document": {"spreads": [{"items": [{"id": 61}, {"id": 51, "layer": 2}, {"id": 63}]}, {}, {}]}})
    add({"name": "one empty rectangle frame is converted in place and keeps its id",
         "patch": with_items([box(60, 36, 100, 100, 50)]), "run": step(c, {"ids": [60]}), "result": {"id": 60},
         "undoAdded": ["Add to Flex Zavedu"], "selectionAfter": {"items": [60]},
         "document": {"nextId": 50, "spreads": [{"items": [{
             "id": 60, "shape": "rectangle", "path": anchors(0, 0, 100, 50),
             "flex": {"direction": "row", "wrap": False, "justify": "flexStart", "align": "start", "width": "fixed",
                      "height": "fixed", "padding": [0, 0, 0, 0], "gapH": 0, "gapV": 0},
             "content": {"type": "group", "items": []}}]}, {}, {}]}})
    add({"name": "one group is converted in place: a rectangle around its objects",
         "patch": with_items([group(60, [box(61, 36, 100, 100, 50), box(62, 146, 100, 100, 50)])]),
         "run": step(c, {"ids": [60]}), "result": {"id": 60},
         "document": {"spreads": [{"items": [{"id": 60, "shape": "rectangle", "path": anchors(36, 100, 246, 150),
                                              "flex": {"direction": "row", "gapH": 10, "justify": "spaceBetween"},
                                              "content": {"items": [{"id": 61}, {"id": 62}]}}]}, {}, {}]}})
    add({"name": "one rectangle frame holding pasted-in objects keeps its outline and order",
         "patch": with_items([rect(60, 0, 0, 300, 200, content={"type": "group", "items": [
             box(62, 150, 10, 50, 50), box(61, 10, 10, 50, 50)]})]),
         "run": step("flex.convert", {"ids": [60]}), "result": {"id": 60}, "undoAdded": ["Convert to Flex Zavedu"],
         "document": {"spreads": [{"items": [{"id": 60, "flex": {"direction": "row", "gapH": 90, "width": "auto"},
                                              "content": {"items": [{"id": 62}, {"id": 61}]}}]}, {}, {}]}})
    add({"name": "an empty group becomes a zero-size container with the all-zero layout",
         "patch": with_items([group(60, [])]), "run": step("flex.convert", {"ids": [60]}), "result": {"id": 60},
         "document": {"spreads": [{"items": [{"id": 60, "shape": "rectangle", "path": anchors(0, 0, 0, 0),
                                              "flex": {"direction": "row", "wrap": False, "justify": "flexStart",
                                                       "align": "start", "width": "fixed", "height": "fixed"}}]},
                                  {}, {}]}})
    add({"name": "one text frame is wrapped into a new container and keeps its story",
         "run": step(c, {"ids": [25]}), "result": {"id": 51},
         "document": {"spreads": [{"items": [{"id": 20}, {"id": 24}, {
             "id": 51, "flex": {"direction": "row", "wrap": True, "width": "fixed", "height": "auto"},
             "content": {"items": [{"id": 25, "content": {"type": "text", "story": 26}}]}}]}, {}, {}],
             "stories": {"26": {"frames": [25]}}}})
    add({"name": "one container is wrapped into a new outer container", "patch": LAID_OUT,
         "run": step(c, {"ids": [70]}), "result": {"id": 51},
         "document": {"spreads": [{"items": [{"id": 20}, {"id": 51, "content": {"items": [{"id": 70}]}}]}, {}, {}]}})
    for name, params, patch in [
            ("targets on two spreads", {"ids": [20, 21]}, None),
            ("a target inside a group", {"ids": [61, 63]},
             with_items([group(60, [box(61, 0, 0, 10, 10)]), box(63, 50, 50, 10, 10)])),
            ("a target named twice", {"ids": [20, 20]}, None)]:
        row = {"name": f"flex.add refuses {name}", "run": step(c, params),
               "error": bad(c, "select objects on one spread, not inside a group or frame")}
        if patch:
            row["patch"] = patch
        add(row)
    add({"name": "flex.add with an empty ids list and a selection", "selection": {"items": [20]},
         "run": step(c, {"ids": []}), "error": bad(c, "select the objects to put in a Flex Zavedu")})
    add({"name": "flex.add without a selection", "run": step(c), "error": unavailable(c, "nothing selected")})
    c = "flex.convert"
    add({"name": "flex.convert with two targets", "run": step(c, {"ids": [20, 24]}),
         "error": bad(c, "select one group or rectangle frame")})
    add({"name": "flex.convert of an oval", "patch": with_items([rect(60, 0, 0, 50, 50, shape="oval")]),
         "run": step(c, {"ids": [60]}), "error": bad(c, "select one group or rectangle frame")})
    add({"name": "flex.convert of a text frame", "run": step(c, {"ids": [25]}),
         "error": bad(c, "select one group or rectangle frame")})
    add({"name": "flex.convert of a container", "patch": LAID_OUT, "run": step(c, {"ids": [70]}),
         "error": bad(c, "select one group or rectangle frame")})

    c = "flex.set"
    add({"name": "a width of 250 on a 100-wide container makes it fixed and 250 wide from the same left edge",
         "patch": with_items([container(70, 36, 36, 100, 50, [box(71, 0, 0, 40, 50)], width="auto")]),
         "run": step(c, {"ids": [70], "width": 250}), "result": {"changed": 1}, "undoAdded": ["Flex Zavedu Options"],
         "document": {"spreads": [{"items": [{"id": 70, "path": anchors(0, 0, 250, 50), "xf": [1, 0, 0, 1, 36, 36],
                                              "flex": {"width": "fixed"}}]}, {}, {}]}})
    add({"name": "a height above the limit is held at 100000", "patch": LAID_OUT,
         "run": step(c, {"ids": [70], "height": 1e9}),
         "document": {"spreads": [{"items": [{}, {"path": anchors(0, 0, 100, 100000)}]}, {}, {}]}})
    for value in (0, -3):
        add({"name": f"a width of {value} changes nothing", "patch": LAID_OUT, "run": step(c, {"ids": [70], "width": value}),
             "result": {"changed": 1}, "unchanged": True})
    add({"name": "width auto and height fixed set the size kinds only", "patch": LAID_OUT,
         "run": step(c, {"ids": [70], "width": "auto", "height": "fixed"}),
         "document": {"spreads": [{"items": [{}, {"path": anchors(0, 0, 80, 50),
                                                  "flex": {"width": "auto", "height": "fixed"}}]}, {}, {}]}})
    for params, message in [
            ({"width": "Auto"}, "`width`: auto, fixed or a size, not \"Auto\""),
            ({"height": None}, "`height`: auto, fixed or a size, not null"),
            ({"direction": "diagonal", "gapH": 5, "wrap": True}, "`direction`: unknown value \"diagonal\""),
            ({"justify": 3}, "`justify`: unknown value 3"),
            ({"align": "middle"}, "`align`: unknown value \"middle\""),
            ({"cell": 9}, "`cell` is 0..8"),
            ({"padding": [1, 2, 3]}, "`padding`: a number or [top, left, bottom, right]"),
            ({"padding": [1, 2, "3", 4]}, "`padding`: a number or [top, left, bottom, right]"),
            ({"padding": None}, "`padding`: a number or [top, left, bottom, right]")]:
        add({"name": f"flex.set {json.dumps(params)} fails and changes nothing", "patch": LAID_OUT,
             "run": step(c, {"ids": [70], **params}), "error": bad(c, message)})
    for params, flex, name in [
            ({"padding": 5}, {"padding": [5, 5, 5, 5]}, "one padding number sets all four sides"),
            ({"padding": [-4, 2, 200000, 1]}, {"padding": [0, 2, 100000, 1]}, "padding sides are held to 0..100000"),
            ({"gapH": "12", "gapV": 7}, {"gapH": 0, "gapV": 7}, "a gap given as text is ignored"),
            ({"gapH": -5}, {"gapH": 0}, "a negative gap is held at 0"),
            ({"wrap": "yes", "direction": "column"}, {"wrap": False, "direction": "column"}, "a wrap that is no boolean is ignored"),
            ({"cell": 4, "justify": "spaceAround"}, {"justify": "spaceAround", "align": "center"},
             "cell 4 keeps a spacing justification and centres across"),
            ({"cell": 5}, {"justify": "flexEnd", "align": "center"}, "cell 5 in a row"),
            ({"cell": 5, "direction": "rowReverse"}, {"justify": "flexStart", "align": "center"}, "cell 5 in a reversed row"),
            ({"cell": 5, "direction": "column"}, {"justify": "center", "align": "end"}, "cell 5 in a column"),
            ({"cell": 6, "direction": "columnReverse"}, {"justify": "flexStart", "align": "start"},
             "cell 6 in a reversed column"),
            ({"cell": -1, "justify": "center"}, {"justify": "center", "align": "start"}, "cell -1 is ignored"),
            ({"cell": 2.5, "justify": "center"}, {"justify": "center", "align": "start"}, "cell 2.5 is ignored")]:
        add({"name": f"flex.set: {name}", "patch": LAID_OUT, "run": step(c, {"ids": [70], **params}),
             "result": {"changed": 1}, "document": {"spreads": [{"items": [{}, {"flex": flex}]}, {}, {}]}})
    add({"name": "ids naming a frame and a container without a selection: available, one changed", "patch": LAID_OUT,
         "run": step(c, {"ids": [20, 70], "gapH": 4}), "result": {"changed": 1},
         "document": {"spreads": [{"items": [{"id": 20, "flex": None}, {"flex": {"gapH": 4}}]}, {}, {}]}})
    add({"name": "a selection holding no container makes flex.set unavailable even when ids name one",
         "patch": LAID_OUT, "selection": {"items": [20]}, "run": step(c, {"ids": [70], "gapH": 4}),
         "error": unavailable(c, "select a Flex Zavedu container")})
    add({"name": "a selection of a plain frame and a container makes flex.set available", "patch": LAID_OUT,
         "selection": {"items": [20, 70]}, "run": step(c, {"gapH": 4}), "result": {"changed": 1}})
    add({"name": "a selected child of a container is no container", "patch": LAID_OUT, "selection": {"items": [71]},
         "run": step(c, {"gapH": 4}), "error": unavailable(c, "select a Flex Zavedu container")})

    c = "flex.remove"
    add({"name": "a container with its own fill stays as a frame holding its objects",
         "patch": with_items([box(20, 300, 300, 100, 100),
                              container(70, 36, 36, 100, 50, [box(71, 0, 0, 40, 50), box(72, 40, 0, 40, 50)],
                                        )]),
         "run": [step("object.fill", {"ids": [70], "swatch": "[Black]"}), step(c, {"ids": [70]})],
         "result": {"ids": [70]}, "selectionAfter": {"items": [70]}, "undoAdded": ["Remove Flex Zavedu"],
         "document": {"spreads": [{"items": [{}, {"id": 70, "flex": None, "content": {"items": [{"id": 71}, {"id": 72}]}}]},
                                  {}, {}]}})
    add({"name": "a container without paint holding one object gives way to it at the same page position",
         "patch": with_items([container(70, 36, 36, 40, 50, [box(71, 0, 0, 40, 50)])]), "run": step(c, {"ids": [70]}),
         "result": {"ids": [71]}, "selectionAfter": {"items": [71]},
         "document": {"spreads": [{"items": [{"id": 71, "xf": [1, 0, 0, 1, 36, 36]}]}, {}, {}]}})
    add({"name": "a container without paint holding three objects becomes a group with its id", "patch": THREE,
         "run": step(c, {"ids": [70]}), "result": {"ids": [70]},
         "document": {"spreads": [{"items": [{"id": 20}, {"id": 70, "shape": "group", "flex": None,
                                                           "xf": [1, 0, 0, 1, 36, 36], "path": {"subpaths": []},
                                                           "content": {"type": "group", "items": [
                                                               {"id": 71}, {"id": 72}, {"id": 73}]}}]}, {}, {}]}})
    add({"name": "a paintless container inside a group is refused and nothing changes", "patch": IN_GROUP,
         "run": step(c, {"ids": [70]}),
         "error": bad(c, "a Flex Zavedu inside a group or another container keeps its objects; remove the outer one first")})
    add({"name": "ids that name no container are passed over", "patch": LAID_OUT, "run": step(c, {"ids": [20, 70]}),
         "result": {"ids": [70]}})

    c = "flex.reorder"
    for params, index, order, name in [
            ({"id": 71, "to": 0, "by": 5}, 0, [71, 72, 73], "to wins over by"),
            ({"id": 73, "by": -99}, 0, [73, 71, 72], "by -99 on the third child puts it first"),
            ({"id": 71, "to": 99}, 2, [72, 73, 71], "to 99 puts it last"),
            ({"id": 71, "by": 1}, 1, [72, 71, 73], "by 1 moves one place"),
            ({"id": 72, "to": -4}, 0, [72, 71, 73], "a negative to is held at 0"),
            ({"id": 72, "by": -9223372036854775808}, 0, [72, 71, 73], "the smallest by saturates")]:
        add({"name": f"flex.reorder: {name}", "patch": THREE, "run": step(c, params), "result": {"index": index},
             "selectionAfter": {"items": [params["id"]]}, "undoAdded": ["Reorder in Flex Zavedu"],
             "document": {"spreads": [{"items": [{}, {"content": {"items": [{"id": i} for i in order]}}]}, {}, {}]}})
    for params, message, patch in [
            ({"id": 20, "to": 0}, bad(c, "the object isn't in a Flex Zavedu"), THREE),
            ({"id": 70, "to": 0}, bad(c, "the object isn't in a Flex Zavedu"), IN_GROUP),
            ({"id": 71, "to": 0}, bad(c, "the object isn't in a Flex Zavedu"),
             with_items([group(80, [box(71, 0, 0, 10, 10)])])),
            ({"to": 0}, bad(c, "missing `id`"), THREE),
            ({"id": -1, "to": 0}, bad(c, "missing `id`"), THREE),
            ({"id": 71, "to": 1.5, "by": "2"}, bad(c, "give `to` or `by`"), THREE),
            ({"id": 999, "to": 0}, "no such item i999", THREE)]:
        add({"name": f"flex.reorder {json.dumps(params)} fails", "patch": patch, "run": step(c, params), "error": message})
    return rows


# --- articles --------------------------------------------------------------------------------------------------------

def article(name, items, export=True):
    return {"name": name, "items": items, "export": export}


def articles_rows():
    rows = []
    add = rows.append
    c = "article.new"
    add({"name": "a new article without a name takes the first free number",
         "patch": {"articles": [article("Article 1", []), article("Article 3", [])]}, "selection": {"items": [21, 20]},
         "run": step(c), "result": {"name": "Article 2"}, "undoAdded": ["New Article"], "selectionAfter": {"items": [21, 20]},
         "document": {"articles": [article("Article 1", []), article("Article 3", []), article("Article 2", [21, 20])]}})
    add({"name": "the first article of a document is Article 1", "run": step(c, {"name": 7}),
         "result": {"name": "Article 1"}})
    add({"name": "a name an article bears is refused", "patch": {"articles": [article("Story", [20])]},
         "run": step(c, {"name": "Story"}), "error": bad(c, "an article named `Story` exists")})
    add({"name": "names differ by letter case", "patch": {"articles": [article("Story", [20])]},
         "run": step(c, {"name": "story", "ids": []}), "result": {"name": "story"},
         "document": {"articles": [article("Story", [20]), article("story", [])]}})
    add({"name": "ids that are no non-negative integers or name no item are dropped, repeats kept",
         "run": step(c, {"name": "A", "ids": [20, "x", -2, 999, 35, 20, 1.0]}),
         "document": {"articles": [article("A", [20, 35, 20])]}})
    c = "article.add"
    base = {"articles": [article("A", [20, 21]), article("B", [22])]}
    add({"name": "ids already members change nothing", "patch": base, "run": step(c, {"name": "A", "ids": [21, 20]}),
         "result": None, "unchanged": True})
    add({"name": "new members are appended once each, missing items dropped", "patch": base,
         "run": step(c, {"name": "A", "ids": [23, 999, 22, 23, 20]}), "result": None, "undoAdded": ["Add Selection to Article"],
         "document": {"articles": [article("A", [20, 21, 23, 22]), article("B", [22])]}})
    add({"name": "the selection is added without ids", "patch": base, "selection": {"items": [24]},
         "run": step(c, {"name": "B"}), "document": {"articles": [article("A", [20, 21]), article("B", [22, 24])]}})
    add({"name": "without a name no article is found", "patch": base, "run": step(c, {"ids": [20]}),
         "error": bad(c, "no article ``")})
    add({"name": "an article with an empty name is found without a name",
         "patch": {"articles": [article("", [])]}, "run": step(c, {"ids": [20]}),
         "document": {"articles": [article("", [20])]}})
    c = "article.remove"
    add({"name": "members named by ids are taken out, the rest keep their order", "patch": base,
         "run": step(c, {"name": "A", "ids": [20, 999]}), "result": None, "undoAdded": ["Remove from Article"],
         "document": {"articles": [article("A", [21]), article("B", [22])]}})
    add({"name": "without ids the selected items are taken out", "patch": base, "selection": {"items": [21, 22]},
         "run": step(c, {"name": "A"}), "document": {"articles": [article("A", [20]), article("B", [22])]}})
    add({"name": "article.remove of a missing article", "patch": base, "run": step(c, {"name": "C", "ids": [20]}),
         "error": bad(c, "no article `C`")})
    c = "article.options"
    four = {"articles": [article("A", [20, 21, 22, 23]), article("B", [])]}
    add({"name": "order puts the listed members first and keeps the rest", "patch": four,
         "run": step(c, {"name": "A", "order": [22, 999, 20]}), "result": None, "undoAdded": ["Article Options"],
         "document": {"articles": [article("A", [22, 20, 21, 23]), article("B", [])]}})
    add({"name": "a member listed twice in order comes twice", "patch": four,
         "run": step(c, {"name": "A", "order": [21, 21]}),
         "document": {"articles": [article("A", [21, 21, 20, 22, 23]), article("B", [])]}})
    add({"name": "renaming to another article's name is allowed", "patch": four,
         "run": step(c, {"name": "B", "to": "A", "export": False}),
         "document": {"articles": [article("A", [20, 21, 22, 23]), article("A", [], False)]},
         "after": [{"command": "article.list", "expect": [article("A", [20, 21, 22, 23]), article("A", [], False)]}]})
    add({"name": "values of the wrong kind are ignored", "patch": four,
         "run": step(c, {"name": "A", "to": 5, "export": "no", "order": "22"}), "result": None, "unchanged": True})
    add({"name": "article.options of a missing article", "patch": four, "run": step(c, {"name": "a"}),
         "error": bad(c, "no article `a`")})
    c = "article.delete"
    add({"name": "deleting a name two articles bear removes both",
         "patch": {"articles": [article("A", [20]), article("B", []), article("A", [21])]},
         "run": step(c, {"name": "A"}), "result": None, "undoAdded": ["Delete Article"],
         "document": {"articles": [article("B", [])]}})
    add({"name": "deleting the last article leaves none", "patch": {"articles": [article("A", [20])]},
         "run": step(c, {"name": "A"}), "document": {"articles": None}})
    add({"name": "deleting a name no article bears", "patch": four, "run": step(c, {"name": "Z"}),
         "error": bad(c, "no article `Z`")})
    c = "article.list"
    add({"name": "a document without articles lists none", "run": step(c), "result": [], "undoAdded": []})
    add({"name": "articles are listed in order in their JSON form", "patch": four, "run": step(c),
         "result": [article("A", [20, 21, 22, 23]), article("B", [])]})
    add({"name": "article.list without a document", "fixture": None, "run": step(c),
         "error": unavailable(c, "no document open")})
    return rows


def write(name, header, rows):
    lines = [f"# {header}", "# Written by gen/layout_cases.py; edit that script, not this file.",
             json.dumps({"defaults": {"fixture": "pages.json"}}, ensure_ascii=False)]
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    case_path(OUT, name).write_text("\n".join(lines) + "\n")


def main():
    write("guides.jsonl", "Ruler guides: guide.add, guide.move, guide.delete, guide.deleteAll, guide.list.", guides_rows())
    write("guide_grids.jsonl", "Guide grids: zavedu.createGuides.", grid_rows())
    write("flex.jsonl", "Flexible-layout containers: flex.add, flex.convert, flex.set, flex.remove, flex.reorder.",
          flex_rows())
    write("articles.jsonl", "Articles: article.list, article.new, article.add, article.remove, article.options, "
          "article.delete.", articles_rows())


if __name__ == "__main__":
    main()
