#!/usr/bin/env python3
# Writes the case tables for defining styles (engine/cmd/tests/data/cases/style/style_defs.jsonl: creating, editing,
# deleting, renaming and grouping paragraph and character styles) and for object styles, export tags and
# composite fonts (style_objects.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/style_defs_cases.py
import copy
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"

nested_doc = json.loads((DATA / "nested.json").read_text())


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def bad(command, message):
    return f"invalid parameters for `{command}`: {message}"


def write(name, header, rows, defaults):
    lines = [f"# {header}", "# Written by gen/style_defs_cases.py; edit that script, not this file.",
             json.dumps({"defaults": defaults}, ensure_ascii=False)]
    lines += [json.dumps(row, ensure_ascii=False) for row in rows]
    case_path(OUT, name).write_text("\n".join(lines) + "\n")


def texts_of(story):
    """Every text of a story, depth first: the story, its cells, its footnotes and its endnotes."""
    yield story
    for table in story.get("tables", {}).values():
        for cell in table["cells"]:
            yield from texts_of(cell["text"])
    for note in story.get("notes", []):
        yield from texts_of(note["text"])
    for note in story.get("endnotes", []):
        yield from texts_of(note["text"])


def stories_with(doc, change):
    """The document's stories with `change` applied to every text's record."""
    stories = copy.deepcopy(doc["stories"])
    for story in stories.values():
        for text in texts_of(story):
            change(text)
    return stories


def para_styled(name):
    def change(text):
        for para in text["paras"]:
            para["style"] = name
    return change


def runs_styled(name):
    def change(text):
        for run in text["chars"]:
            run["style"] = name
    return change


def paras_only(stories):
    """What a row expects of the texts: the paragraph and run formats of each, tables and notes included."""
    def strip(text):
        out = {"paras": text["paras"], "chars": text["chars"]}
        if "tables" in text:
            out["tables"] = {key: {"cells": [{"text": strip(cell["text"])} for cell in table["cells"]]}
                             for key, table in text["tables"].items()}
        if "notes" in text:
            out["notes"] = [{"text": strip(note["text"])} for note in text["notes"]]
        if "endnotes" in text:
            out["endnotes"] = [{"text": strip(note["text"])} for note in text["endnotes"]]
        return out
    return {key: strip(story) for key, story in stories.items()}


BASE_PARA = [
    {"name": "[No Paragraph Style]", "para": {}, "chars": {}},
    {"name": "[Basic Paragraph]", "nextStyle": "[Basic Paragraph]", "para": {}, "chars": {}},
]
BASE_CHAR = [{"name": "[None]", "chars": {}}]
OBJECT_STYLES = copy.deepcopy(nested_doc["styles"]["object"])

PARA = BASE_PARA + [
    {"name": "Body", "basedOn": "[Basic Paragraph]", "para": {"leftIndent": 6.0}, "chars": {}},
    {"name": "Head", "basedOn": "Body", "nextStyle": "Body", "para": {}, "chars": {"size": 18.0}},
    {"name": "Quote", "basedOn": "Body", "para": {"ruleAbove": {"on": True, "weight": 3.0, "color": "[Black]",
                                                                "tint": 1.0, "columnWidth": False, "offset": 0.0,
                                                                "leftIndent": 0.0, "rightIndent": 0.0}},
     "chars": {}},
    {"name": "Drop", "para": {"dropCapStyle": "Emph", "nestedStyles": [{"style": "Emph"}],
                              "grepStyles": [{"style": "Emph", "pattern": "\\d+"}],
                              "nestedLineStyles": [{"style": "Emph", "lines": 1}]}, "chars": {}},
]
CHAR = BASE_CHAR + [
    {"name": "Emph", "chars": {"fontStyle": "Italic"}},
    {"name": "Strong", "basedOn": "Emph", "chars": {"fontStyle": "Bold Italic"}},
    {"name": "Code", "chars": {"fontFamily": "Mono"}},
]
OBJECTS = OBJECT_STYLES + [{"name": "Boxed", "paragraphStyle": "Body"}]

body_stories = stories_with(nested_doc, para_styled("Body"))
emph_stories = stories_with(nested_doc, runs_styled("Emph"))
DEFAULTS = {"fixture": "nested.json",
            "patch": {"styles": {"paragraph": PARA, "character": CHAR, "object": OBJECTS}}}


def with_styles(paragraph=None, character=None, more=None, **doc):
    styles = {"paragraph": paragraph or PARA, "character": character or CHAR, "object": OBJECTS}
    styles.update(more or {})
    return {"styles": styles, **doc}


def style_rows():
    rows = []
    c = "style.paragraph.create"
    rows += [
        {"name": "two unnamed paragraph styles are Paragraph Style 1 and Paragraph Style 1 2",
         "run": [step(c), step(c)], "results": [{"name": "Paragraph Style 1"}, {"name": "Paragraph Style 1 2"}],
         "undoAdded": ["New Paragraph Style…"],
         "after": [{"command": "style.list", "expect": {"paragraph": [s["name"] for s in PARA] +
                                                          ["Paragraph Style 1", "Paragraph Style 1 2"]}}]},
        {"name": "a misspelt paragraph attribute names the closest one",
         "run": step(c, {"name": "X", "para": {"leftIndnt": 3}}),
         "error": bad(c, "para: unknown attribute `leftIndnt`; did you mean `leftIndent`?")},
        {"name": "left_indent and leftIndent name one attribute",
         "run": [step(c, {"name": "A", "para": {"left_indent": 4}}), step(c, {"name": "B", "para": {"leftIndent": 4}}),
                 step("style.paragraph.create", {"name": "C", "para": {"LEFT_INDENT": 4}})],
         "document": {"styles": {"paragraph": PARA + [{"name": n, "para": {"leftIndent": 4.0}, "chars": {}}
                                                      for n in "ABC"]}}},
        {"name": "para as a number is refused; as null it is no attributes",
         "run": step(c, {"para": 5}), "error": bad(c, "para must be an object of attributes")},
        {"name": "para null gives a style without attributes", "run": step(c, {"name": "N", "para": None}),
         "result": {"name": "N"}},
        {"name": "a parent that does not exist is refused and nothing is added",
         "run": step(c, {"name": "X", "basedOn": "Nope"}), "error": bad(c, "no style `Nope`")},
        {"name": "a next style is stored without looking it up; a taken name gets a number",
         "run": step(c, {"name": "Body", "basedOn": "Head", "nextStyle": "Later"}), "result": {"name": "Body 2"},
         "document": {"styles": {"paragraph": PARA + [{"name": "Body 2", "basedOn": "Head", "nextStyle": "Later",
                                                       "para": {}, "chars": {}}]}}},
        {"name": "a character fill naming no swatch is refused, a stroke is not checked",
         "run": step(c, {"chars": {"fill": "Nowhere", "stroke": "Nowhere"}}),
         "error": bad(c, "unknown character fill `Nowhere`; create a swatch with `swatch.create` and use its "
                         "returned name as `fill`")},
        {"name": "from the selection: every attribute at the caret, the given ones winning",
         "selection": {"text": {"story": 25, "anchor": 1, "focus": 1}, "items": []},
         "run": step(c, {"name": "S", "fromSelection": True, "para": {"align": "center"}}),
         "after": [{"command": "style.list"}],
         "document": {"styles": {"paragraph": PARA + [{"name": "S", "para": {"align": "center", "leftIndent": 0.0,
                                                                             "spaceBefore": 0.0},
                                                       "chars": {"size": 12.0}}]}}},
        {"name": "fromSelection as the text true captures nothing",
         "selection": {"text": {"story": 25, "anchor": 1, "focus": 1}, "items": []},
         "run": step(c, {"name": "S", "fromSelection": "true"}),
         "document": {"styles": {"paragraph": PARA + [{"name": "S", "para": {}, "chars": {}}]}}},
    ]
    e = "style.paragraph.edit"
    rows += [
        {"name": "a parent equal to the style closes a cycle", "run": step(e, {"name": "Body", "basedOn": "Body"}),
         "error": bad(e, "based-on would create a cycle")},
        {"name": "a parent based on the style closes a cycle", "run": step(e, {"name": "Body", "basedOn": "Head"}),
         "error": bad(e, "based-on would create a cycle")},
        {"name": "an attribute fault is reported before a missing style",
         "run": step(e, {"name": "Nope", "para": {"spaceAftr": 1}}),
         "error": bad(e, "para: unknown attribute `spaceAftr`; did you mean `spaceAfter`?")},
        {"name": "a missing style", "run": step(e, {"name": "Nope", "para": {"leftIndent": 1}}),
         "error": bad(e, "no style `Nope`")},
        {"name": "attributes overlay, null keeps, null parent removes, a number leaves the parent",
         "run": [step(e, {"name": "Head", "para": {"leftIndent": None, "spaceAfter": 2}, "basedOn": None}),
                 step(e, {"name": "Quote", "basedOn": 7})],
         "document": {"styles": {"paragraph": PARA[:3] + [
             {"name": "Head", "nextStyle": "Body", "para": {"spaceAfter": 2.0}, "chars": {"size": 18.0}},
             PARA[4], PARA[5]]}}},
        {"name": "a partial rule keeps the style's other rule fields",
         "run": step(e, {"name": "Quote", "para": {"ruleAbove": {"weight": 2}}}),
         "document": {"styles": {"paragraph": PARA[:4] + [
             {"name": "Quote", "basedOn": "Body", "para": {"ruleAbove": dict(PARA[4]["para"]["ruleAbove"], weight=2.0)},
              "chars": {}}, PARA[5]]}}},
        {"name": "a rule given as true", "run": step(e, {"name": "Quote", "para": {"ruleAbove": True}}),
         "error": bad(e, "para: ruleAbove: not an object")},
        {"name": "a rule field that rules do not have", "run": step(e, {"name": "Quote", "para": {"ruleAbove": {"wide": 1}}}),
         "error": bad(e, "para: ruleAbove: unknown rule field `wide`")},
        {"name": "renaming carries the name to paragraphs, links, object styles and note and cell texts",
         "patch": with_styles(stories=body_stories, footnoteOptions={"paraStyle": "Body"},
                              endnoteOptions={"headingStyle": "Body", "paraStyle": "Body"},
                              more={"defaultParagraph": "Body", "exportTags": {"p:Body": {"tag": "p", "class": "b"}}}),
         "run": step(e, {"name": "Body", "rename": "Text"}), "result": None,
         "document": {"stories": paras_only(stories_with(nested_doc, para_styled("Text"))),
                      "footnoteOptions": {"paraStyle": "Text"},
                      "endnoteOptions": {"headingStyle": "Text", "paraStyle": "Text"},
                      "styles": {"defaultParagraph": "Text", "exportTags": {"p:Text": {"tag": "p", "class": "b"}},
                                 "object": OBJECT_STYLES + [{"name": "Boxed", "paragraphStyle": "Text"}],
                                 "paragraph": PARA[:2] + [dict(PARA[2], name="Text"),
                                                          dict(PARA[3], basedOn="Text", nextStyle="Text"),
                                                          dict(PARA[4], basedOn="Text"), PARA[5]]}}},
    ]
    rows += [
        {"name": f"a new paragraph style name that is {why} is refused",
         "run": step(e, {"name": "Body", "rename": new}), "error": bad(e, f"can't rename to `{new}`")}
        for why, new in [("empty", ""), ("built in", "[Body]"), ("another style's", "Head")]
    ]
    rows += [
        {"name": f"the built-in {name} can't be renamed", "run": step(e, {"name": name, "rename": "Mine"}),
         "error": bad(e, f"`{name}` is built in and can't be renamed"), "unchanged": True}
        for name in ["[Basic Paragraph]", "[No Paragraph Style]"]
    ]
    rows.append({"name": "renaming a paragraph style to its own name changes nothing",
                 "run": step(e, {"name": "Body", "rename": "Body"}), "result": None,
                 "document": {"styles": {"paragraph": PARA}}})

    d = "style.paragraph.delete"
    rows += [
        {"name": "deleting Body sends every use to [Basic Paragraph], in cells and notes too",
         "patch": with_styles(stories=body_stories, footnoteOptions={"paraStyle": "Body"}),
         "run": step(d, {"name": "Body"}), "result": {"paragraphs": 11, "replacedWith": "[Basic Paragraph]"}, "undoAdded": ["Delete Paragraph Style"],
         "document": {"stories": paras_only(stories_with(nested_doc, para_styled("[Basic Paragraph]"))),
                      "footnoteOptions": {"paraStyle": "[Basic Paragraph]"},
                      "styles": {"object": OBJECT_STYLES + [{"name": "Boxed", "paragraphStyle": "[Basic Paragraph]"}],
                                 "paragraph": PARA[:2] + [dict(PARA[3], basedOn="[Basic Paragraph]",
                                                               nextStyle="[Basic Paragraph]"),
                                                          dict(PARA[4], basedOn="[Basic Paragraph]"), PARA[5]]}}},
        {"name": "a replacement based on the deleted style takes the deleted style's parent",
         "patch": with_styles(paragraph=BASE_PARA + [{"name": "C", "para": {}, "chars": {}},
                                                     {"name": "A", "basedOn": "C", "nextStyle": "A", "para": {},
                                                      "chars": {}},
                                                     {"name": "R", "basedOn": "A", "nextStyle": "A", "para": {},
                                                      "chars": {}}]),
         "run": step(d, {"name": "A", "replaceWith": "R"}),
         "document": {"styles": {"paragraph": BASE_PARA + [{"name": "C", "para": {}, "chars": {}},
                                                           {"name": "R", "basedOn": "C", "nextStyle": "R",
                                                            "para": {}, "chars": {}}]}}},
        {"name": "a replacement that was the deleted style's parent ends with none",
         "patch": with_styles(paragraph=BASE_PARA + [{"name": "R", "basedOn": "A", "para": {}, "chars": {}},
                                                     {"name": "A", "basedOn": "R", "para": {}, "chars": {}}]),
         "run": step(d, {"name": "A", "replaceWith": "R"}),
         "document": {"styles": {"paragraph": BASE_PARA + [{"name": "R", "basedOn": None, "para": {},
                                                           "chars": {}}]}}},
        {"name": "two styles of the deleted name both go",
         "patch": with_styles(paragraph=PARA + [dict(PARA[2])]), "run": step(d, {"name": "Body"}),
         "after": [{"command": "style.list", "expect": {"paragraph": ["[No Paragraph Style]", "[Basic Paragraph]",
                                                                      "Head", "Quote", "Drop"]}}]},
        {"name": "a story that never used the style is still revised",
         "run": step(d, {"name": "Head"}), "document": {"stories": {"25": {"rev": 1}}}},
        {"name": "the deleted style's export tag does not pass to its replacement",
         "patch": with_styles(more={"exportTags": {"p:Head": {"tag": "h1", "class": ""}}}),
         "run": step(d, {"name": "Head", "replaceWith": "Body"}),
         "document": {"styles": {"exportTags": None}}},
    ]
    rows += [
        {"name": f"delete refused: {why}", "run": step(d, params), "error": bad(d, message), "unchanged": True}
        for why, params, message in [
            ("no name", {}, "missing name"),
            ("an empty name", {"name": ""}, "missing name"),
            ("a built-in style", {"name": "[Basic Paragraph]"}, "built-in styles can't be deleted"),
            ("any bracketed name", {"name": "[Mine]"}, "built-in styles can't be deleted"),
            ("itself as replacement", {"name": "Ghost", "replaceWith": "Ghost"},
             "`replaceWith` can't be the deleted style"),
            ("a missing style", {"name": "Ghost"}, "no paragraph style `Ghost`"),
            ("an empty replacement", {"name": "Body", "replaceWith": ""}, "no paragraph style ``"),
        ]
    ]
    rows.append({"name": "a replacement that is not a string falls back to [Basic Paragraph]",
                 "patch": with_styles(stories=body_stories), "run": step(d, {"name": "Body", "replaceWith": 3}),
                 "document": {"stories": {"25": {"paras": [{"style": "[Basic Paragraph]"}] * 2}}}})

    cc = "style.character.create"
    ce = "style.character.edit"
    cd = "style.character.delete"
    rows += [
        {"name": "two unnamed character styles are Character Style 1 and Character Style 1 2",
         "run": [step(cc), step(cc)], "results": [{"name": "Character Style 1"}, {"name": "Character Style 1 2"}]},
        {"name": "a [None] or number parent is no parent",
         "run": [step(cc, {"name": "A", "basedOn": "[None]"}), step(cc, {"name": "B", "basedOn": 4})],
         "document": {"styles": {"character": CHAR + [{"name": "A", "chars": {}}, {"name": "B", "chars": {}}]}}},
        {"name": "a missing parent", "run": step(cc, {"basedOn": "Nope"}),
         "error": bad(cc, "no character style `Nope`")},
        {"name": "from the selection: the run's style and overrides, null removing one",
         "patch": with_styles(stories={"25": {"chars": [{"len": 6, "style": "Emph", "over": {"size": 9.0}},
                                                        {"len": 26, "style": "[None]"}]}}),
         "selection": {"text": {"story": 25, "anchor": 1, "focus": 3}, "items": []},
         "run": [step(cc, {"name": "A", "fromSelection": True}),
                 step(cc, {"name": "B", "fromSelection": True, "chars": {"size": None}})],
         "document": {"styles": {"character": CHAR + [{"name": "A", "chars": {"fontStyle": "Italic", "size": 9.0}},
                                                      {"name": "B", "chars": {"fontStyle": "Italic"}}]}}},
        {"name": "from the selection without text: only the given attributes",
         "run": step(cc, {"name": "A", "fromSelection": True, "chars": {"size": 7}}),
         "document": {"styles": {"character": CHAR + [{"name": "A", "chars": {"size": 7.0}}]}}},
        {"name": "[None] can't be edited", "run": step(ce, {"name": "[None]", "chars": {"size": 2}}),
         "error": bad(ce, "[None] can't be edited")},
        {"name": "null clears, a value sets, [None] parent removes, a trimmed rename follows every use",
         "patch": with_styles(stories=emph_stories, footnoteOptions={"refCharStyle": "Emph"}),
         "run": step(ce, {"name": "Emph", "rename": "  Em  ", "chars": {"fontStyle": None, "size": 8}}),
         "document": {"stories": paras_only(stories_with(nested_doc, runs_styled("Em"))),
                      "footnoteOptions": {"refCharStyle": "Em"},
                      "styles": {"character": BASE_CHAR + [{"name": "Em", "chars": {"size": 8.0}},
                                                           dict(CHAR[2], basedOn="Em"), CHAR[3]],
                                 "paragraph": PARA[:5] + [
                                     {"name": "Drop", "para": {"dropCapStyle": "Em",
                                                               "nestedStyles": [{"style": "Em"}],
                                                               "grepStyles": [{"style": "Em"}],
                                                               "nestedLineStyles": [{"style": "Em"}]},
                                      "chars": {}}]}}},
        {"name": "a rename equal to the name changes nothing", "run": step(ce, {"name": "Emph", "rename": "Emph"}),
         "result": None},
        {"name": "a parent of true", "run": step(ce, {"name": "Emph", "basedOn": True}),
         "error": bad(ce, "`basedOn` is a style name or null")},
        {"name": "a parent based on the style closes a cycle", "run": step(ce, {"name": "Emph", "basedOn": "Strong"}),
         "error": bad(ce, "based-on would create a cycle")},
        {"name": "a missing parent is reported before a missing style",
         "run": step(ce, {"name": "Ghost", "basedOn": "Nope"}), "error": bad(ce, "no character style `Nope`")},
        {"name": "null parent removes it", "run": step(ce, {"name": "Strong", "basedOn": None}),
         "document": {"styles": {"character": CHAR[:2] + [{"name": "Strong", "basedOn": None,
                                                           "chars": {"fontStyle": "Bold Italic"}}, CHAR[3]]}}},
    ]
    rows += [
        {"name": f"a new character style name that is {why} is refused",
         "run": step(ce, {"name": "Emph", "rename": new}), "error": bad(ce, f"can't rename to `{new.strip()}`")}
        for why, new in [("blank", "   "), ("built in", "[X]"), ("taken", "Code"), ("its own once trimmed", " Emph ")]
    ]
    rows += [
        {"name": "deleting Emph sends runs, nested, GREP and drop-cap styles and the note reference to [None]",
         "patch": with_styles(stories=emph_stories, footnoteOptions={"refCharStyle": "Emph"}),
         "run": step(cd, {"name": "Emph"}), "result": {"replacedWith": "[None]", "runs": 8},
         "document": {"stories": paras_only(stories_with(nested_doc, runs_styled("[None]"))),
                      "footnoteOptions": {"refCharStyle": "[None]"},
                      "styles": {"character": BASE_CHAR + [dict(CHAR[2], basedOn="[None]"), CHAR[3]],
                                 "paragraph": PARA[:5] + [
                                     {"name": "Drop", "para": {"dropCapStyle": "[None]",
                                                               "nestedStyles": [{"style": "[None]"}],
                                                               "grepStyles": [{"style": "[None]"}],
                                                               "nestedLineStyles": [{"style": "[None]"}]},
                                      "chars": {}}]}}},
        {"name": "deleting [None] is refused", "run": step(cd, {"name": "[None]"}),
         "error": bad(cd, "built-in styles can't be deleted")},
        {"name": "deleting a missing character style", "run": step(cd, {"name": "Ghost"}),
         "error": bad(cd, "no character style `Ghost`")},
    ]

    g = "style.group"
    rows += [
        {"name": "two styles into a group; every use follows",
         "patch": with_styles(stories=body_stories),
         "run": step(g, {"names": ["Body", 5, "Head"], "group": "/Heads/"}),
         "result": {"renamed": {"Body": "Heads/Body", "Head": "Heads/Head"}},
         "document": {"stories": {"25": {"paras": [{"style": "Heads/Body"}] * 2}},
                      "styles": {"object": OBJECT_STYLES + [{"name": "Boxed", "paragraphStyle": "Heads/Body"}],
                                 "paragraph": PARA[:2] + [dict(PARA[2], name="Heads/Body"),
                                                          dict(PARA[3], name="Heads/Head", basedOn="Heads/Body",
                                                               nextStyle="Heads/Body"),
                                                          dict(PARA[4], basedOn="Heads/Body"), PARA[5]]}}},
        {"name": "out of every group into a taken name, and two leaves of one name into one group",
         "patch": with_styles(paragraph=BASE_PARA + [{"name": n, "para": {}, "chars": {}}
                                                     for n in ["T", "A/T", "B/T", "G/X"]]),
         "run": [step(g, {"names": ["A/T"]}), step(g, {"names": ["T", "B/T", "G/X"], "group": "G"})],
         "results": [{"renamed": {"A/T": "T 2"}}, {"renamed": {"B/T": "G/T 2", "T": "G/T"}}]},
        {"name": "character styles move with their runs",
         "patch": with_styles(stories=emph_stories),
         "run": step(g, {"kind": "character", "names": ["Emph"], "group": "Ink"}),
         "result": {"renamed": {"Emph": "Ink/Emph"}},
         "document": {"stories": {"25": {"chars": [{"style": "Ink/Emph"}]}}}},
        {"name": "a kind in other letter case", "run": step(g, {"kind": "Paragraph", "names": ["Body"]}),
         "error": bad(g, "unknown kind `Paragraph`")},
        {"name": "a built-in name undoes the names before it",
         "run": step(g, {"names": ["Body", "[Basic Paragraph]"], "group": "G"}),
         "error": bad(g, "`[Basic Paragraph]` is built in")},
        {"name": "a name given twice is gone the second time",
         "run": step(g, {"names": ["Body", "Body"], "group": "G"}), "error": bad(g, "no style `Body`")},
        {"name": "no names renames nothing", "run": step(g, {"kind": 5}), "result": {"renamed": {}}},
    ]
    return rows


def object_rows():
    rows = []
    a = "style.object.apply"
    oc = "style.object.create"
    fill = {"swatch": "[Black]", "tint": 0.5, "overprint": False}
    objects = OBJECTS + [{"name": "Filled", "fill": fill, "paragraphStyle": "[No Paragraph Style]"}]
    rows += [
        {"name": "a fill-only style fills the items and names itself; frames' stories take its paragraph style",
         "patch": {"styles": {"object": objects}}, "selection": {"items": [20]},
         "run": step(a, {"name": "Filled"}), "result": None,
         "document": {"stories": {"21": {"paras": [{"style": "[No Paragraph Style]"}] * 3}}}},
        {"name": "unknown object style", "selection": {"items": [20]}, "run": step(a, {"name": "Nope"}),
         "error": bad(a, "no object style `Nope`")},
        {"name": "a missing name", "selection": {"items": [20]}, "run": step(a, {"name": 3}),
         "error": bad(a, "missing name")},
        {"name": "a new object style takes the selected frame's fill and stroke; names are made unique",
         "selection": {"items": [20]},
         "run": [step(oc), step(oc, {"fromSelection": "yes"}), step(oc, {"name": "", "fromSelection": False,
                                                                         "fill": "Ghost", "paragraphStyle": "P"})],
         "results": [{"name": "Object Style 1"}, {"name": "Object Style 1 2"}, {"name": ""}],
         "after": [{"command": "style.list", "expect": {"object": [s["name"] for s in OBJECTS] +
                                                        ["Object Style 1", "Object Style 1 2", ""]}}]},
    ]
    t = "style.exportTag"
    rows += [
        {"name": "a tag, then a class, then both cleared",
         "run": [step(t, {"style": "Body", "tag": "h1"}), step(t, {"style": "Body", "class": "title"}),
                 step(t, {"style": "Body", "tag": "", "class": ""})],
         "results": [{"tag": "h1", "class": ""}, {"tag": "h1", "class": "title"}, {"tag": "", "class": ""}],
         "document": {"styles": {"exportTags": None}}},
        {"name": "a character style's tag is kept under its c: key",
         "run": step(t, {"style": "Emph", "character": True, "tag": "blink"}),
         "document": {"styles": {"exportTags": {"c:Emph": {"tag": "blink", "class": ""}}}}},
        {"name": "a paragraph style is not a character style", "run": step(t, {"style": "Body", "character": True}),
         "error": bad(t, "no style `Body`")},
        {"name": "character as a text looks up a paragraph style",
         "run": step(t, {"style": "Body", "character": "yes", "tag": "p"}), "result": {"tag": "p", "class": ""}},
        {"name": "no style", "run": step(t, {}), "error": bad(t, "`style` required")},
    ]
    s = "style.compositeFont.set"
    entry = {"name": "", "characters": "", "family": "Serif", "style": "Regular", "relativeSize": 1.0,
             "horizontalScale": 1.0, "verticalScale": 1.0, "baselineShift": 0.0, "scaleOption": True}
    rows += [
        {"name": "a font of one family entry; the same name again replaces it where it stands",
         "run": [step(s, {"name": "Mincho", "entries": [{"family": "Serif"}]}),
                 step(s, {"name": "Gothic", "entries": [{"family": "Sans"}]}),
                 step(s, {"name": "Mincho", "entries": [{"family": "Other", "relativeSize": 100},
                                                        {"family": "Kana", "characters": "あ", "relativeSize": 0.01,
                                                         "baselineShift": -100}]}),
                 step("style.compositeFont.list")],
         "results": [{"name": "Mincho"}, {"name": "Gothic"}, {"name": "Mincho"},
                     [{"name": "Mincho", "entries": [dict(entry, family="Other", relativeSize=100.0),
                                                     dict(entry, family="Kana", characters="あ", relativeSize=0.01,
                                                          baselineShift=-100.0)]},
                      {"name": "Gothic", "entries": [dict(entry, family="Sans")]}]]},
        {"name": "no composite fonts: an empty list", "run": step("style.compositeFont.list"), "result": []},
        {"name": "1024 entries are accepted",
         "run": step(s, {"name": "Big", "entries": [{"family": "F"}] * 1024}), "result": {"name": "Big"}},
        {"name": "a leading space keeps the name as given",
         "run": step(s, {"name": " Mincho", "entries": [{"family": "F"}]}), "result": {"name": " Mincho"}},
        {"name": "relativeSize as a text is the reader's error",
         "run": step(s, {"name": "M", "entries": [{"family": "F", "relativeSize": "big"}]}),
         "error": bad(s, "invalid type: string \"big\", expected f64")},
    ]
    invalid = "invalid name, base entry, font, scale or baseline shift"
    rows += [
        {"name": f"refused: {why}", "run": step(s, params), "error": bad(s, invalid)}
        for why, params in [
            ("no base entry", {"name": "M", "entries": [{"family": "F", "characters": "a"}]}),
            ("no entries", {"name": "M", "entries": []}),
            ("1025 entries", {"name": "M", "entries": [{"family": "F"}] * 1025}),
            ("a blank name", {"name": "  ", "entries": [{"family": "F"}]}),
            ("a blank family", {"name": "M", "entries": [{"family": " "}]}),
            ("relativeSize 0", {"name": "M", "entries": [{"family": "F", "relativeSize": 0}]}),
            ("relativeSize -1", {"name": "M", "entries": [{"family": "F", "relativeSize": -1}]}),
            ("relativeSize 101", {"name": "M", "entries": [{"family": "F", "horizontalScale": 101}]}),
            ("baselineShift 100.5", {"name": "M", "entries": [{"family": "F", "baselineShift": 100.5}]}),
        ]
    ]
    return rows


def font_rows():
    rows = []
    r = "font.replace"
    kana = "\u3042"
    composite = {"compositeFonts": [{"name": "Mix", "entries": [
        {"characters": kana, "family": "KanaA"}, {"characters": "", "family": "BaseB"}]}]}
    rows += [
        {"name": "two paragraphs of two letters: four characters, the line feed not counted",
         "texts": {"21": "ab\ncd", "25": ""}, "run": step("font.list"),
         "result": [{"family": "Source Serif 4", "style": "Regular", "characters": 4, "missing": False,
                     "styleMissing": False, "source": "bundled"}]},
        {"name": "a composite font counts each character under the entry that covers it; missing fonts first",
         "patch": {"styles": composite,
                   "stories": {"21": {"chars": [{"len": 11, "style": "[None]",
                                                 "over": {"fontFamily": "CompositeFont/Mix"}}]}}},
         "texts": {"21": f"a{kana}b{kana}", "25": "zz"}, "run": step("font.list"),
         "result": [{"family": "BaseB", "style": "Regular", "characters": 2, "missing": True, "styleMissing": False,
                     "source": None},
                    {"family": "KanaA", "style": "Regular", "characters": 2, "missing": True, "source": None},
                    {"family": "Source Serif 4", "style": "Regular", "characters": 2, "missing": False}]},
        {"name": "a later entry covering the same character wins; an unknown composite name is a missing family",
         "patch": {"styles": {"compositeFonts": [{"name": "Mix", "entries": [
             {"characters": kana, "family": "KanaA"}, {"characters": "", "family": "BaseB"},
             {"characters": kana, "family": "KanaC"}]}]},
                   "stories": {"21": {"text": f"{kana}x",
                                      "chars": [{"len": 3, "style": "[None]", "over": {"fontFamily": "Mix"}},
                                                {"len": 1, "style": "[None]",
                                                 "over": {"fontFamily": "CompositeFont/Nope"}}]}}},
         "texts": {"25": ""}, "run": step("font.list"),
         "result": [{"family": "CompositeFont/Nope", "characters": 1, "missing": True},
                    {"family": "KanaC", "characters": 1, "missing": True}]},
        {"name": "a style written with a hyphen and other letter case is found",
         "patch": {"stories": {"21": {"chars": [{"len": 11, "style": "[None]", "over": {"fontStyle": "SEMI-bold"}}]}}},
         "texts": {"25": ""}, "run": step("font.list"),
         "result": [{"family": "Source Serif 4", "style": "SEMI-bold", "characters": 11, "missing": False,
                     "styleMissing": False}]},
        {"name": "replacing in runs (any ASCII case) and styles; a style filter leaves runs without their own style",
         "patch": {"styles": {"character": [{"name": "[None]", "chars": {}},
                                            {"name": "S", "chars": {"fontFamily": "Inter", "fontStyle": "Bold"}}]},
                   "stories": {"21": {"chars": [{"len": 5, "style": "[None]", "over": {"fontFamily": "INTER"}},
                                                {"len": 6, "style": "[None]",
                                                 "over": {"fontFamily": "inter", "fontStyle": "bold"}}]}}},
         "run": step(r, {"family": "inter", "style": "BOLD", "toFamily": "Lato", "toStyle": "Black"}),
         "result": {"changed": 2},
         "document": {"styles": {"character": [{"name": "[None]"}, {"name": "S", "chars": {"fontFamily": "Lato",
                                                                                         "fontStyle": "Black"}}]},
                      "stories": {"21": {"chars": [{"over": {"fontFamily": "INTER"}},
                                                   {"over": {"fontFamily": "Lato", "fontStyle": "Black"}}],
                                         "rev": 1}, "25": {"rev": 0}}}},
        {"name": "redefineStyles false leaves the styles",
         "patch": {"styles": {"character": [{"name": "[None]", "chars": {}},
                                            {"name": "S", "chars": {"fontFamily": "Inter"}}]}},
         "run": step(r, {"family": "Inter", "toFamily": "Lato", "redefineStyles": False}),
         "result": {"changed": 0}},
        {"name": "a family nothing uses changes nothing", "run": step(r, {"family": "Nope", "toFamily": "Lato"}),
         "result": {"changed": 0}},
        {"name": "replace needs a family", "run": step(r, {"toFamily": "Lato"}), "error": bad(r, "missing family")},
        {"name": "replace needs a new family", "run": step(r, {"family": "A"}), "error": bad(r, "missing toFamily")},
    ]
    return rows


write("fonts_in_document.jsonl", "The fonts a document's text uses: listing and replacing them.", font_rows(),
      {"fixture": "text.json"})
write("style_defs.jsonl", "Creating, editing, deleting, renaming and grouping paragraph and character styles.",
      style_rows(), DEFAULTS)
write("style_objects.jsonl", "Object styles, export tags and composite fonts.", object_rows(), DEFAULTS)
