#!/usr/bin/env python3
# Writes the find/change and object-selection case tables
# (engine/cmd/tests/data/cases/text/find_text.jsonl and find_objects.jsonl, and
# engine/cmd/tests/data/cases/object/select_objects.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/find_cases.py
import copy
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"
OBJECTS = json.loads((DATA / "objects.json").read_text())


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def write(name, header, rows, defaults):
    lines = [f"# {header}", "# Written by gen/find_cases.py; edit that script, not this file."]
    lines.append(json.dumps({"defaults": defaults}))
    lines += [json.dumps(r, ensure_ascii=False) for r in rows]
    case_path(OUT, f"{name}.jsonl").write_text("\n".join(lines) + "\n")


def story(story_id, text, frames=()):
    return {"id": story_id, "text": text, "paras": [{"style": "[Basic Paragraph]"}] * (text.count("\n") + 1),
            "chars": [{"len": len(text.encode()), "style": "[None]"}], "frames": list(frames),
            "direction": "leftToRight", "rev": 0}


def match(story_id, start, end, text=None):
    m = {"story": story_id, "start": start, "end": end}
    if text is not None:
        m["text"] = text
    return m


def literal(text):
    """A parameter text passed through the case runner's references unchanged."""
    return text.replace("$", "$$")


def find(params):
    return step("find.find", params)


BAD = "invalid parameters for `find`: "

# --- text -------------------------------------------------------------------------
text_rows = [
    {"name": "a plain ^^t looks for a caret and a tab, not for the text ^t",
     "texts": {"21": "a^\tb ^t c"}, "run": find({"find": "^^t"}), "result": [match(21, 1, 3, "^\t")]},
    {"name": "a plain ^p matches every paragraph end",
     "run": find({"find": "^p"}), "result": [match(25, 12, 13, "\n")]},
    {"name": "^^p is a caret and a paragraph end: ^p is replaced before ^^",
     "texts": {"21": "x^\ny"}, "run": find({"find": "^^p"}), "result": [match(21, 1, 3, "^\n")]},
    {"name": "a plain a.b matches only itself",
     "texts": {"21": "a.b axb"}, "run": find({"find": "a.b"}), "result": [match(21, 0, 3, "a.b")]},
    {"name": "a GREP a.b also matches axb",
     "texts": {"21": "a.b axb"}, "run": find({"find": "a.b", "grep": True}),
     "result": [match(21, 0, 3, "a.b"), match(21, 4, 7, "axb")]},
    {"name": "plain text with every metacharacter matches literally",
     "texts": {"21": "(a+b)*[c]{2}|$^\\ x"}, "run": find({"find": "(a+b)*[c]{2}|$^\\"}),
     "result": [match(21, 0, 16)]},
    {"name": "without caseSensitive letters match in either case, also beyond ASCII",
     "texts": {"21": "Zavedu ZAVEDU zavedu", "25": "ÉTÉ été"}, "run": find({"find": "zavedu"}),
     "result": [match(21, 0, 6), match(21, 7, 13), match(21, 14, 20)]},
    {"name": "caseless matching folds letters beyond ASCII",
     "texts": {"25": "ÉTÉ été"}, "run": find({"find": "été"}),
     "result": [match(25, 0, 5, "ÉTÉ"), match(25, 6, 11, "été")]},
    {"name": "with caseSensitive only the same letters match",
     "texts": {"21": "Zavedu ZAVEDU zavedu"}, "run": find({"find": "Zavedu", "caseSensitive": True}),
     "result": [match(21, 0, 6)]},
    {"name": "wholeWord cat matches in the cat sat, not in concatenate",
     "texts": {"21": "the cat sat", "25": "concatenate"}, "run": find({"find": "cat", "wholeWord": True}),
     "result": [match(21, 4, 7, "cat")]},
    {"name": "wholeWord uses Unicode word characters: caf does not match in café",
     "texts": {"21": "café caf"}, "run": find({"find": "caf", "wholeWord": True}),
     "result": [match(21, 6, 9, "caf")]},
    {"name": "wholeWord keeps the group numbers of a GREP pattern",
     "texts": {"21": "one two"}, "run": step("find.change", {"find": "(o)ne", "grep": True, "wholeWord": True,
                                                             "change": "$1$1"}),
     "result": {"count": 1}, "document": {"stories": {"21": {"text": "oo two"}}}},
    {"name": "GREP ~= matches an em dash, not an en dash",
     "texts": {"21": "a—b–c"}, "run": find({"find": "~=", "grep": True}), "result": [match(21, 1, 4, "—")]},
    {"name": "GREP ^ matches at the start of every paragraph",
     "texts": {"25": "Chapter one\nChapter two Chapter"}, "run": find({"find": "^Chapter", "grep": True}),
     "result": [match(25, 0, 7), match(25, 12, 19)]},
    {"name": "GREP dot does not match a paragraph end",
     "texts": {"21": "a\nb"}, "run": find({"find": "a.b", "grep": True}), "result": []},
    {"name": "GREP x* over axb: an empty match right after a match is no match",
     "texts": {"21": "axb"}, "run": find({"find": "x*", "grep": True, "story": 21}),
     "result": [match(21, 0, 0, ""), match(21, 1, 2, "x"), match(21, 3, 3, "")]},
    {"name": "story scope searches the whole story of the caret",
     "texts": {"21": "ab ab", "25": "ab"}, "selection": {"text": {"story": 21, "anchor": 4, "focus": 4}},
     "run": find({"find": "ab", "scope": "story"}), "result": [match(21, 0, 2), match(21, 3, 5)]},
    {"name": "selection scope searches only the selected text, whichever way it was selected",
     "texts": {"21": "ab ab ab"}, "selection": {"text": {"story": 21, "anchor": 7, "focus": 2}},
     "run": find({"find": "ab", "scope": "selection"}), "result": [match(21, 3, 5)]},
    {"name": "selection scope sees nothing outside the selection for ^ and \\b",
     "texts": {"21": "xab"}, "selection": {"text": {"story": 21, "anchor": 1, "focus": 3}},
     "run": find({"find": "^ab", "grep": True, "scope": "selection"}), "result": [match(21, 1, 3)]},
    {"name": "story wins over scope",
     "texts": {"21": "ab", "25": "ab"}, "run": find({"find": "ab", "scope": "selection", "story": 25}),
     "result": [match(25, 0, 2)]},
    {"name": "a negative story is ignored",
     "texts": {"21": "ab", "25": "ab"}, "run": find({"find": "ab", "story": -25}),
     "result": [match(21, 0, 2), match(25, 0, 2)]},
    {"name": "a story that is not in the document fails",
     "run": find({"find": "ab", "story": 99}), "error": BAD + "no such story"},
    {"name": "selection scope with no text selected fails",
     "run": find({"find": "ab", "scope": "selection"}), "error": BAD + "no text selected"},
    {"name": "story scope on a table-cell selection is not supported",
     "selection": {"text": {"story": 21, "anchor": 0, "focus": 0, "cell": {"table": 1, "row": 0, "col": 0}}},
     "run": find({"find": "ab", "scope": "story"}),
     "error": BAD + "Story/Selection search in table cells or notes is not supported"},
    {"name": "selection scope with a selection past the text fails",
     "selection": {"text": {"story": 21, "anchor": 0, "focus": 50}},
     "run": find({"find": "ab", "scope": "selection"}), "error": BAD + "invalid selection bounds or UTF-8 boundary"},
    {"name": "find must be a string", "run": find({"find": 3}), "error": BAD + "missing `find`"},
    {"name": "find must not be empty", "run": find({"find": ""}), "error": BAD + "empty search"},
    {"name": "a pattern that does not compile fails with the engine's message",
     "run": find({"find": "(ab", "grep": True}), "error": BAD + "bad GREP: missing closing parenthesis"},
    {"name": "a runaway pattern fails at the match limit instead of stalling",
     "texts": {"21": "a" * 30000 + "b"}, "run": find({"find": "(a+)+$", "grep": True}),
     "error": BAD + "bad GREP: match limit exceeded"},
    {"name": "a runaway pattern changes nothing",
     "texts": {"21": "a" * 30000 + "b"}, "run": step("find.change", {"find": "(a+)+$", "grep": True, "change": "x"}),
     "error": BAD + "bad GREP: match limit exceeded"},

    # find.next
    {"name": "find.next visits the caret story after the caret, then the later stories, then the earlier ones",
     "patch": {"stories": {"3": story(3, "ab ab"), "5": story(5, "ab ab"), "8": story(8, "ab ab")}},
     "selection": {"text": {"story": 5, "anchor": 2, "focus": 2}},
     "run": [step("find.next", {"find": "ab"})] * 7,
     "results": [match(5, 3, 5), match(8, 0, 2), match(8, 3, 5), match(3, 0, 2), match(3, 3, 5), None, None],
     "selectionAfter": {"items": [], "text": {"story": 3, "anchor": 3, "focus": 5}}},
    {"name": "find.next selects the match with the story's first frame",
     "texts": {"21": "x ab"}, "run": step("find.next", {"find": "AB"}), "result": match(21, 2, 4),
     "selectionAfter": {"items": [], "content": False, "text": {"story": 21, "anchor": 2, "focus": 4, "frame": 20}}},
    {"name": "find.next with x* over axb: empty at 0, x, the empty match at the end, then null",
     "texts": {"21": "axb"}, "run": [step("find.next", {"find": "x*", "grep": True, "story": 21})] * 4,
     "results": [match(21, 0, 0), match(21, 1, 2), match(21, 3, 3), None]},
    {"name": "story scope starts at the caret: a match before it is never found",
     "texts": {"21": "ab ab ab ab ab"}, "selection": {"text": {"story": 21, "anchor": 10, "focus": 10}},
     "run": [step("find.next", {"find": "ab", "scope": "story"})] * 2, "results": [match(21, 12, 14), None]},
    {"name": "a new query restarts the search from the caret",
     "texts": {"21": "ab cd ab cd"},
     "run": [step("find.next", {"find": "ab"}), step("find.next", {"find": "ab"}), step("find.next", {"find": "cd"})],
     "results": [match(21, 0, 2), match(21, 6, 8), match(21, 9, 11)]},
    {"name": "a selection change elsewhere makes the search start again from the new caret",
     "texts": {"21": "ab ab ab"},
     "run": [step("find.next", {"find": "ab"}), step("find.next", {"find": "ab"}),
             step("select.firstAbove"), step("find.next", {"find": "ab"})],
     "result": match(21, 0, 2)},
    {"name": "an exhausted search answers null until an edit discards it",
     "texts": {"21": "ab", "25": "ab"},
     "run": [step("find.next", {"find": "ab"})] * 4 + [step("spelling.addWord", {"word": "zq"}),
                                                       step("find.next", {"find": "ab"})],
     "results": [match(21, 0, 2), match(25, 0, 2), None, None, None, match(21, 0, 2)]},

    # find.change
    {"name": "(\\w+) (\\w+) to $2 $1 swaps the word pairs",
     "texts": {"21": "one two three four"},
     "run": step("find.change", {"find": "(\\w+) (\\w+)", "grep": True, "change": "$2 $1", "story": 21}),
     "result": {"count": 2},
     "undoAdded": ["Change All"], "document": {"stories": {"21": {"text": "two one four three"}}}},
    {"name": "in plain mode the template is inserted literally",
     "texts": {"21": "one two three"}, "run": step("find.change", {"find": "one two", "change": "$2 $1"}),
     "result": {"count": 1}, "document": {"stories": {"21": {"text": "$2 $1 three"}}}},
    {"name": "template references: names run as far as letters, digits and _, unknown groups are empty",
     "texts": {"21": "ab"},
     "run": step("find.change", {"find": "(?<x>a)(b)", "grep": True,
                                 "change": literal("[$1a|${1}a|$x|${x}|$$|$9|$|${2]")}),
     "result": {"count": 1}, "document": {"stories": {"21": {"text": "[|aa|a|a|$||$|$" + "{2]"}}}},
    {"name": "codes work in the change text too",
     "texts": {"21": "a b"}, "run": step("find.change", {"find": " ", "change": "^t"}),
     "document": {"stories": {"21": {"text": "a\tb"}}}},
    {"name": "find.change without change deletes every match",
     "texts": {"21": "a-b-c", "25": "-"}, "run": step("find.change", {"find": "-"}), "result": {"count": 3},
     "document": {"stories": {"21": {"text": "abc"}, "25": {"text": ""}}}},
    {"name": "first changes only the first match in story-id order, whatever the caret",
     "texts": {"21": "ab ab", "25": "ab"}, "selection": {"text": {"story": 25, "anchor": 2, "focus": 2}},
     "run": step("find.change", {"find": "ab", "change": "X", "first": True}), "result": {"count": 1},
     "document": {"stories": {"21": {"text": "X ab"}, "25": {"text": "ab"}}}},
    {"name": "first with nothing to change counts 0",
     "run": step("find.change", {"find": "zzz", "change": "X", "first": True}), "result": {"count": 0}},
    {"name": "attributes are merged into each changed text",
     "texts": {"21": "Hello world"}, "run": step("find.change", {"find": "world", "change": "earth",
                                                                 "attrs": {"size": 18}}),
     "document": {"stories": {"21": {"text": "Hello earth",
                                     "chars": [{"len": 6}, {"len": 5, "over": {"size": 18.0}}]}}}},
    {"name": "an attrs fill naming no swatch fails before anything changes",
     "texts": {"21": "Hello world"}, "run": step("find.change", {"find": "world", "change": "x",
                                                                 "attrs": {"fill": "Nope"}}),
     "error": "invalid parameters for `find.change`: unknown character fill `Nope`; create a swatch with "
              "`swatch.create` and use its returned name as `fill`"},
    {"name": "an attrs value the attributes refuse fails for find.change",
     "run": step("find.change", {"find": "world", "change": "x", "attrs": {"size": "big"}}),
     "error": "invalid parameters for `find.change`: size: invalid type: string \"big\", expected f64"},
    {"name": "a caret after a word that got shorter keeps its offset within the new text",
     "texts": {"21": "Hello world"}, "selection": {"text": {"story": 21, "anchor": 11, "focus": 11}},
     "run": step("find.change", {"find": "world", "change": "w"}),
     "selectionAfter": {"text": {"story": 21, "anchor": 7, "focus": 7}}},
    {"name": "a backward selection keeps its direction, the far end moved to a character boundary",
     "texts": {"21": "ab cd ef"}, "selection": {"text": {"story": 21, "anchor": 4, "focus": 1}},
     "run": step("find.change", {"find": "cd", "change": "éé"}),
     "selectionAfter": {"text": {"story": 21, "anchor": 5, "focus": 1}}},
    {"name": "selection scope changes only the selected text",
     "texts": {"21": "ab ab ab"}, "selection": {"text": {"story": 21, "anchor": 2, "focus": 8}},
     "run": step("find.change", {"find": "ab", "change": "X", "scope": "selection"}), "result": {"count": 2},
     "document": {"stories": {"21": {"text": "ab X X"}}}},
    {"name": "a change that matches nothing is still an edit",
     "run": step("find.change", {"find": "zzz", "change": "X"}), "result": {"count": 0},
     "undoAdded": ["Change All"]},
]

# --- objects -----------------------------------------------------------------------
TOP = [i["id"] for i in OBJECTS["spreads"][0]["items"]]


def items_patch(**changes):
    """The first spread's items of objects.json with some members changed, as a merge patch."""
    items = copy.deepcopy(OBJECTS["spreads"][0]["items"])
    for item in items:
        item.update(changes.get(f"i{item['id']}", {}))
    return {"spreads": [dict(OBJECTS["spreads"][0], items=items)]}


ALL = [20, 22, 23, 24, 30, 31, 32, 33, 34, 35]
faint = items_patch(i23={"opacity": 0.5004, "stroke": {"swatch": "[Black]", "weight": 0}}, i34={"opacity": 0.5011})
object_rows = [
    {"name": "no criteria: every item, group members and parent-spread items included, selected",
     "run": step("find.objects"), "result": {"ids": ALL}, "selectionAfter": {"items": ALL, "content": False},
     "undoAdded": []},
    {"name": "kind group finds groups; members are tested on their own kinds",
     "run": step("find.objects", {"kind": "group"}), "result": {"ids": [31]}},
    {"name": "kinds of frames and shapes",
     "run": [step("find.objects", {"kind": k, "select": False}) for k in ("text", "graphic", "shape", "line")],
     "results": [{"ids": [20, 22, 24]}, {"ids": [30]}, {"ids": [23, 32, 33, 34, 35]}, {"ids": []}]},
    {"name": "label is compared exactly, through groups and parent spreads",
     "run": step("find.objects", {"label": "hero"}), "result": {"ids": [30, 31, 32, 35]}},
    {"name": "fill and layer together", "run": step("find.objects", {"fill": "Red", "layer": "Layer 1"}),
     "result": {"ids": [32]}},
    {"name": "a layer name no layer has finds nothing and leaves the selection",
     "selection": {"items": [20]}, "run": step("find.objects", {"layer": "Missing"}), "result": {"ids": []},
     "selectionAfter": {"items": [20]}},
    {"name": "select false returns the ids and leaves the selection",
     "selection": {"items": [20]}, "run": step("find.objects", {"layer": "Locked", "select": False}),
     "result": {"ids": [34]}, "selectionAfter": {"items": [20]}},
    {"name": "a criterion of another type is not applied",
     "run": step("find.objects", {"kind": 3, "label": "hero", "select": "no"}),
     "result": {"ids": [30, 31, 32, 35]}, "selectionAfter": {"items": [30, 31, 32, 35]}},
    {"name": "opacity 0.5 matches 0.5004, not 0.5011", "patch": faint,
     "run": step("find.objects", {"opacity": 0.5}), "result": {"ids": [23]}},
    {"name": "a stroke of weight 0 does not match stroke", "patch": faint,
     "run": step("find.objects", {"stroke": "[Black]"}), "result": {"ids": []}},
    {"name": "a stroke of weight 0 matches strokeWeight 0", "patch": faint,
     "run": step("find.objects", {"strokeWeight": 0}), "result": {"ids": [23, 32]}},
    {"name": "find.objects discards the text search context",
     "texts": {"21": "ab ab"},
     "run": [step("find.next", {"find": "ab", "story": 21}), step("find.objects", {"kind": "text", "select": False}),
             step("find.next", {"find": "ab", "story": 21})],
     "result": match(21, 3, 5)},
    {"name": "changeObjects sets a negative stroke weight to 0 and limits opacity to 1",
     "run": step("find.changeObjects", {"kind": "text", "change": {"strokeWeight": -2, "opacity": 1.7}}),
     "result": {"changed": 3}, "undoAdded": ["Change All (Object)"],
     "document": items_patch(**{f"i{i}": {"stroke": {"weight": 0.0}, "opacity": 1.0} for i in (20, 22, 24)})},
    {"name": "changeObjects sets the fill to the swatch at full tint and renames the stroke swatch",
     "run": step("find.changeObjects", {"label": "hero", "kind": "graphic",
                                        "change": {"fill": "Red", "stroke": "Paper", "opacity": "x"}}),
     "result": {"changed": 1},
     "document": {"spreads": [{"items": [{}, {}, {}, {}, {"id": 30, "fill": {"swatch": "Red", "tint": 1.0},
                                                           "stroke": {"swatch": "Paper"}, "opacity": 1.0},
                                          {}, {}]}]}},
    {"name": "changeObjects matching nothing changes nothing but is an edit",
     "run": step("find.changeObjects", {"label": "nobody", "change": {"fill": "Red"}}), "result": {"changed": 0},
     "undoAdded": ["Change All (Object)"]},
    {"name": "changeObjects with change as a string fails",
     "run": step("find.changeObjects", {"kind": "text", "change": "Red"}),
     "error": "invalid parameters for `find.changeObjects`: `change` required"},
]

# --- stacking order, groups and shape conversion -------------------------------------------
two_layers = dict(items_patch(i20={"layer": 1}, i22={"layer": 2}, i23={"layer": 1}, i24={"layer": 2},
                              i30={"layer": 1}, i31={"layer": 1}, i34={"layer": 2}),
                  layers=[dict(OBJECTS["layers"][0], name="A"), dict(OBJECTS["layers"][1], name="B", locked=False)])
three_members = copy.deepcopy(OBJECTS["spreads"][0]["items"])
group = next(i for i in three_members if i["id"] == 31)
extra = copy.deepcopy(group["content"]["items"][1])
extra["id"] = 36
group["content"]["items"].append(extra)
three_members_patch = {"spreads": [dict(OBJECTS["spreads"][0], items=three_members)]}


def one(i):
    return {"id": i}


def spread_items(new=None, **at):
    items = [at.get(f"i{i}", {}) for i in TOP] + list(new or [])
    return {"spreads": [{"items": items}]}


def corners(shape, size):
    return {"corners": [{"shape": shape, "size": size}] * 4}


def framed(rect, to, params=None):
    return [step("frame.create", {"rect": rect}), step("object.convertShape", dict({"to": to}, **(params or {})))]


def pts(*points):
    return [{"p": list(p)} for p in points]


select_rows = [
    {"name": "firstAbove with nothing selected: the frontmost item of the first spread that takes part",
     "run": step("select.firstAbove"), "result": one(31), "selectionAfter": {"items": [31], "content": False},
     "undoAdded": []},
    {"name": "lastBelow: the backmost", "run": step("select.lastBelow"), "result": one(20)},
    {"name": "nextAbove from the front item of the lower layer selects the back item of the upper one",
     "patch": two_layers, "selection": {"items": [34]}, "run": step("select.nextAbove"), "result": one(20)},
    {"name": "nextBelow goes down across the layers", "patch": two_layers, "selection": {"items": [20]},
     "run": step("select.nextBelow"), "result": one(34)},
    {"name": "nextAbove with an item on a locked layer selected selects the backmost candidate",
     "selection": {"items": [34]}, "run": step("select.nextAbove"), "result": one(20)},
    {"name": "nextBelow with nothing current selects the frontmost candidate",
     "selection": {"items": [34]}, "run": step("select.nextBelow"), "result": one(31)},
    {"name": "hidden and locked items are skipped",
     "patch": items_patch(i31={"hidden": True}, i30={"locked": True}), "run": step("select.firstAbove"),
     "result": one(24)},
    {"name": "nextBelow on the backmost selects it again", "selection": {"items": [20]},
     "run": step("select.nextBelow"), "result": one(20)},
    {"name": "nextAbove on the frontmost selects it again", "selection": {"items": [31]},
     "run": step("select.nextAbove"), "result": one(31)},
    {"name": "from a group member the stacking commands start from its group", "selection": {"items": [33]},
     "run": step("select.nextBelow"), "result": one(30)},
    {"name": "a selection on a parent spread moves on that spread", "selection": {"items": [35]},
     "run": step("select.nextBelow"), "result": one(35)},
    {"name": "without any spread the stacking commands fail",
     "patch": {"spreads": [], "parents": []}, "run": step("select.firstAbove"),
     "error": "invalid parameters for `select`: no spread"},
    {"name": "with no candidate nothing is selected", "patch": {"layers": [dict(OBJECTS["layers"][0], visible=False),
                                                                         OBJECTS["layers"][1]]},
     "selection": {"items": [20]}, "run": step("select.firstAbove"), "result": None,
     "selectionAfter": {"items": [20]}},
    {"name": "container of a graphic selected as content is its frame",
     "selection": {"items": [30], "content": True}, "run": step("select.container"), "result": one(30),
     "selectionAfter": {"items": [30], "content": False}},
    {"name": "container of a group member is its group", "selection": {"items": [32]},
     "run": step("select.container"), "result": one(31)},
    {"name": "container of a top-level item is null", "selection": {"items": [20]},
     "run": step("select.container"), "result": None, "selectionAfter": {"items": [20]}},
    {"name": "content of a graphic frame selects the graphic", "selection": {"items": [30]},
     "run": step("select.content"), "result": one(30), "selectionAfter": {"items": [30], "content": True}},
    {"name": "content of a group is its backmost member", "selection": {"items": [31]},
     "run": step("select.content"), "result": one(32)},
    {"name": "content of an empty unassigned frame is null", "selection": {"items": [23]},
     "run": step("select.content"), "result": None},
    {"name": "nextInGroup on the backmost of three members selects the frontmost", "patch": three_members_patch,
     "selection": {"items": [32]}, "run": step("select.nextInGroup"), "result": one(36)},
    {"name": "previousInGroup goes to the member in front, and wraps from the frontmost",
     "patch": three_members_patch, "selection": {"items": [33]},
     "run": [step("select.previousInGroup"), step("select.previousInGroup")], "results": [one(36), one(32)]},
    {"name": "nextInGroup outside a group is null", "selection": {"items": [20]},
     "run": step("select.nextInGroup"), "result": None},
    {"name": "the group commands need a selection", "run": step("select.nextInGroup"),
     "error": "command `select.nextInGroup` is not available right now: nothing selected"},

    # object.convertShape
    {"name": "roundedRectangle on 200 × 30 gives corners of 5", "run": framed([0, 0, 200, 30], "roundedRectangle"),
     "result": {"changed": 1}, "undoAdded": ["Convert Shape"],
     "document": spread_items([{"id": 41, "shape": "rectangle", "corners": corners("rounded", 5.0)}])},
    {"name": "roundedRectangle on 3 × 100 gives corners of 1", "run": framed([0, 0, 3, 100], "roundedRectangle"),
     "document": spread_items([{"corners": corners("rounded", 1.0)}])},
    {"name": "roundedRectangle on 300 × 300 gives corners of 12",
     "run": framed([0, 0, 300, 300], "roundedRectangle"), "document": spread_items([{"corners": corners("rounded", 12.0)}])},
    {"name": "beveled and inverse-rounded rectangles",
     "run": framed([0, 0, 60, 120], "beveledRectangle") + [step("object.convertShape", {"to": "inverseRoundedRectangle"})],
     "document": spread_items([{"corners": corners("inverseRounded", 10.0)}])},
    {"name": "rectangle takes the corner effects off",
     "run": framed([0, 0, 60, 120], "beveledRectangle") + [step("object.convertShape", {"to": "rectangle"})],
     "document": spread_items([{"shape": "rectangle", "corners": corners("none", 0.0),
                                "path": {"subpaths": [{"anchors": pts((0, 0), (60, 0), (60, 120), (0, 120)),
                                                       "closed": True}]}}])},
    {"name": "orthogonalLine on a square is a horizontal line through its middle",
     "run": framed([10, 20, 110, 120], "orthogonalLine"),
     "document": spread_items([{"shape": "graphicLine",
                                "path": {"subpaths": [{"anchors": pts((10, 70), (110, 70)), "closed": False}]}}])},
    {"name": "orthogonalLine on a tall frame is vertical", "run": framed([10, 20, 30, 120], "orthogonalLine"),
     "document": spread_items([{"path": {"subpaths": [{"anchors": pts((20, 20), (20, 120)), "closed": False}]}}])},
    {"name": "line runs from corner to corner", "run": framed([10, 20, 30, 120], "line"),
     "document": spread_items([{"shape": "graphicLine",
                                "path": {"subpaths": [{"anchors": pts((10, 20), (30, 120)), "closed": False}]}}])},
    {"name": "triangle fills the bounds", "run": framed([0, 0, 100, 100], "triangle"),
     "document": spread_items([{"shape": "polygon",
                                "path": {"subpaths": [{"anchors": pts((50, 0), (100, 100), (0, 100)),
                                                       "closed": True}]}}])},
    {"name": "polygon takes the preferences' sides", "prefs": {"polygonSides": 4},
     "run": framed([0, 0, 100, 100], "polygon"),
     "document": spread_items([{"shape": "polygon",
                                "path": {"subpaths": [{"anchors": pts((50, 0), (100, 50), (50, 100), (0, 50)),
                                                       "closed": True}]}}])},
    {"name": "ellipse", "run": framed([0, 0, 100, 50], "ellipse"), "document": spread_items([{"shape": "oval"}])},
    {"name": "openPath opens every sub-path and keeps the corners", "selection": {"items": [23]},
     "run": step("object.convertShape", {"to": "openPath"}), "result": {"changed": 1},
     "document": spread_items(i23={"shape": "path", "path": {"subpaths": [{"closed": False}]}})},
    {"name": "openPath on a text frame fails and changes nothing, even with other targets",
     "run": step("object.convertShape", {"to": "openPath", "ids": [23, 20]}),
     "error": "invalid parameters for `object.convertShape`: a text frame needs a closed path"},
    {"name": "closedPath on a text frame works", "run": step("object.convertShape", {"to": "closedPath", "ids": [20]}),
     "result": {"changed": 1}, "document": spread_items(i20={"shape": "path"})},
    {"name": "a text frame can't become a line",
     "run": step("object.convertShape", {"to": "orthogonalLine", "ids": [20]}),
     "error": "invalid parameters for `object.convertShape`: a text frame can't become a line"},
    {"name": "an unknown shape fails", "run": step("object.convertShape", {"to": "Ellipse", "ids": [23]}),
     "error": "invalid parameters for `object.convertShape`: unknown shape `Ellipse`"},
    {"name": "groups are skipped, whatever to says", "run": step("object.convertShape", {"to": "nonsense", "ids": [31]}),
     "result": {"changed": 0}},
    {"name": "to is required", "run": step("object.convertShape", {"ids": [23]}),
     "error": "invalid parameters for `object.convertShape`: `to` required"},
]

# --- find/change over what a story's text holds ---------------------------------------
# Story 21 holds, in reading order: a text anchor, "Top", a footnote, " words", a
# paragraph holding a 2 x 2 table, "End", an inline anchored item, " words", an
# index mark. A match that would take one of them (or a paragraph mark beside
# the table, or put text into the table's paragraph) is left alone and counted.
TABLE, NOTE, ANCHOR, OBJECT, INDEX = "\ue009", "\ue00a", "\ue00b", "\ue00e", "\ue00d"
HELD = f"{ANCHOR}Top{NOTE} words\n{TABLE}\nEnd{OBJECT} words{INDEX}"


def select(at):
    return step("text.select", {"story": 21, "anchor": at, "focus": at})


HOLDING = [
    select(9), step("table.insert", {"rows": 2, "columns": 2}),
    step("anchored.insert", {"ids": [23], "story": 21, "pos": 17}),
    select(26), step("index.addReference", {"topic": "Words"}),
    select(3), step("footnote.insert", {"text": "n"}),
    select(0), step("anchor.create", {"name": "top"}),
]


def over_structure(name, params, text, result, **more):
    params = dict(params, story=21)
    row = {"name": name, "texts": {"21": "Top words\nEnd words"}, "run": HOLDING + [step("find.change", params)],
           "result": result, "undoAdded": ["Change All"], "document": {"stories": {"21": {"text": text}}},
           "after": [step("table.get", {"story": 21, "table": 26}) | {"expect": {"rows": [{}, {}]}},
                     step("footnote.list") | {"expect": [{"story": 21, "id": 1}]},
                     step("anchored.list") | {"expect": [{"story": 21, "index": 0}]},
                     step("index.list") | {"expect": [{}]}, step("anchor.list") | {"expect": [{"name": "top"}]}]}
    row.update(more)
    return row


structure_rows = [
    {"name": "the fixture: every kind of record the text holds, in reading order",
     "texts": {"21": "Top words\nEnd words"}, "run": HOLDING + [step("story.get", {"story": 21})],
     "document": {"stories": {"21": {"text": HELD}}}},
    over_structure("GREP \\S+ -> w: the words change, a word holding a record and the table's mark stay whole",
                   {"find": "\\S+", "grep": True, "change": "w"},
                   f"{ANCHOR}Top{NOTE} w\n{TABLE}\nEnd{OBJECT} words{INDEX}", {"count": 1, "leftAlone": 4}),
    over_structure("GREP . -> x: every character but the records' marks changes",
                   {"find": ".", "grep": True, "change": "x"},
                   f"{ANCHOR}xxx{NOTE}xxxxxx\n{TABLE}\nxxx{OBJECT}xxxxxx{INDEX}", {"count": 18, "leftAlone": 5}),
    over_structure("GREP ^.*$ -> nothing: paragraphs holding a record or the table stay whole",
                   {"find": "^.*$", "grep": True}, HELD, {"count": 0, "leftAlone": 3}),
    over_structure("GREP [\\s\\S] -> nothing: the marks and the paragraph marks beside the table stay",
                   {"find": "[\\s\\S]", "grep": True}, f"{ANCHOR}{NOTE}\n{TABLE}\n{OBJECT}{INDEX}",
                   {"count": 18, "leftAlone": 7}),
    over_structure("plain ^p -> a space: the paragraph marks beside the table stay",
                   {"find": "^p", "change": " "}, HELD, {"count": 0, "leftAlone": 2}),
    over_structure("GREP ^ -> text: nothing is put into the table's paragraph",
                   {"find": "^", "grep": True, "change": "> "},
                   f"> {ANCHOR}Top{NOTE} words\n{TABLE}\n> End{OBJECT} words{INDEX}", {"count": 2, "leftAlone": 1}),
    over_structure("first: a match left alone does not count as the first; the next one changes",
                   {"find": "[a-z]+ ?" + NOTE + "?", "grep": True, "change": "_", "first": True},
                   f"{ANCHOR}Top{NOTE} _\n{TABLE}\nEnd{OBJECT} words{INDEX}", {"count": 1}),
    over_structure("plain text holding a footnote's mark is never changed",
                   {"find": "Top" + NOTE, "change": "Bottom"}, HELD, {"count": 0, "leftAlone": 1}),
    {"name": "a story that holds no records: the reply has no leftAlone",
     "texts": {"21": "Top words"}, "run": step("find.change", {"find": ".", "grep": True, "change": "x", "story": 21}),
     "result": {"count": 9, "leftAlone": None}},
]

write("find_structure", "Find/change over tables, notes, anchored items and marks: left alone and counted.",
      structure_rows, {"fixture": "text.json"})
write("find_text", "Find/change of text: plain and GREP queries, find.next, find.change.", text_rows,
      {"fixture": "text.json"})
write("find_objects", "Find/change of objects: criteria, selection, changes.", object_rows,
      {"fixture": "objects.json"})
write("select_objects", "Stacking-order selection, groups and frames, shape conversion.", select_rows,
      {"fixture": "objects.json"})
