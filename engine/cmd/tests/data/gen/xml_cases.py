#!/usr/bin/env python3
# Writes the XML structure case table (engine/cmd/tests/data/cases/interactive/xml_structure.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/xml_cases.py
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def tag(ids, name="Story"):
    return step("xml.tag", {"tag": name, "ids": ids})


def structure_expect(*elements):
    return {"command": "xml.structure", "expect": {"root": "Root", "elements": list(elements)}}


EXPORTED = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n"
            "  <Story>Hello world</Story>\n</Root>\n")

rows = [
    {"name": "a new tag is trimmed and takes the first palette colour", "run": step("xml.newTag", {"name": " Chapter "}),
     "result": {"name": "Chapter"}, "undoAdded": ["New Tag"],
     "document": {"xml": {"tags": [{"name": "Chapter", "color": [230, 120, 40]}]}}},
    {"name": "an existing tag name changes nothing",
     "patch": {"xml": {"tags": [{"name": "Chapter", "color": [1, 2, 3]}]}},
     "run": step("xml.newTag", {"name": "Chapter"}), "result": {"name": "Chapter"},
     "document": {"xml": {"tags": [{"name": "Chapter", "color": [1, 2, 3]}]}}},
    {"name": "frames are tagged by id; strings and negative numbers are skipped",
     "run": tag([20, "22", -1, 24]), "result": None, "undoAdded": ["Tag Frame"],
     "after": [structure_expect({"tag": "Story", "id": 20, "kind": "text", "text": "Hello world"},
                                {"tag": "Story", "id": 24, "kind": "text",
                                 "text": "Second story\nwith two paragraphs"})]},
    {"name": "an empty id list is refused even with a selection", "selection": {"items": [20]},
     "run": tag([]), "error": "invalid parameters for `xml.tag`: select objects to tag"},
    {"name": "tag null untags and keeps the tag list",
     "run": [tag([20, 23]), step("xml.tag", {"tag": None, "ids": [20]})],
     "document": {"xml": {"tags": [{"name": "Story", "color": [230, 120, 40]}]}},
     "after": [structure_expect({"tag": "Story", "id": 23, "kind": "object", "text": None})]},
    {"name": "deleting a tag drops its mapping and untags its frames",
     "run": [tag([20]), step("xml.mapStyle", {"style": "[Basic Paragraph]", "tag": "Story"}),
             step("xml.deleteTag", {"name": "Story"})],
     "undoAdded": ["Delete Tag"], "after": [structure_expect(),
                                            {"command": "xml.tags", "expect": {"tags": [], "styleMap": []}}]},
    {"name": "mapping a missing style fails", "run": step("xml.mapStyle", {"style": "Heading", "tag": None}),
     "error": "invalid parameters for `xml.mapStyle`: no paragraph style `Heading`"},
    {"name": "import fills the tagged frames in reading order",
     "run": [tag([24, 20]), step("file.importXml",
                                 {"text": "<Root><Story>One</Story><Story> a \n b </Story><Story>Three</Story></Root>"})],
     "result": {"placed": 2, "unmatched": 1}, "undoAdded": ["Import XML…"],
     "after": [structure_expect({"tag": "Story", "id": 20, "kind": "text", "text": "One"},
                                {"tag": "Story", "id": 24, "kind": "text", "text": "a\nb"})]},
    {"name": "a mismatched end tag changes nothing",
     "run": [tag([20]), step("file.importXml", {"text": "<Root><Story>One</Wrong></Root>"})],
     "error": "invalid parameters for `file.importXml`: not well-formed XML: XML error at 16: "
              "end tag </Wrong> does not match <Story>"},
    {"name": "export without a path answers the text and its length",
     "run": [tag([20]), step("file.exportXml")],
     "result": {"text": EXPORTED, "bytes": len(EXPORTED.encode())}},
    {"name": "loading a DTD makes tags and names the root",
     "run": step("xml.loadDtd", {"text": "<!ELEMENT book (chapter+)><!ELEMENT chapter (title)><!ELEMENT title (#PCDATA)>"}),
     "result": {"elements": 3}, "undoAdded": ["Load DTD…"],
     "document": {"xml": {"root": "book", "tags": [{"name": "book", "color": [230, 120, 40]},
                                                   {"name": "chapter", "color": [60, 140, 220]},
                                                   {"name": "title", "color": [70, 170, 90]}]}}},
    {"name": "a DTD with a model error changes nothing",
     "patch": {"xml": {"root": "r", "dtd": "<!ELEMENT r ANY>"}},
     "run": step("xml.loadDtd", {"text": "<!ELEMENT a (b) c>"}),
     "error": "invalid parameters for `xml.loadDtd`: <!ELEMENT a>: unexpected `c` after the content model"},
    {"name": "validation reports problems and records nothing",
     "patch": {"xml": {"root": "book", "dtd": "<!ELEMENT book (chapter+)><!ELEMENT chapter ANY>"}},
     "run": step("xml.validate"), "unchanged": True,
     "result": {"valid": False, "problems": [
         {"path": "book", "message": "`book` contains nothing; the DTD asks for (chapter+)"}]}},
    {"name": "a tagged chapter satisfies (chapter+)",
     "patch": {"xml": {"root": "book", "dtd": "<!ELEMENT book (chapter+)><!ELEMENT chapter ANY>"}},
     "run": [tag([20], "chapter"), step("xml.validate")], "result": {"valid": True, "problems": []}},
    {"name": "deleting the DTD keeps the tags and the root",
     "patch": {"xml": {"root": "book", "tags": [{"name": "book", "color": [1, 2, 3]}], "dtd": "<!ELEMENT book ANY>"}},
     "run": step("xml.deleteDtd"), "result": None, "undoAdded": ["Delete DTD"],
     "after": [{"command": "xml.tags", "expect": {"root": "book", "dtd": False}},
               {"command": "xml.validate", "error": "command `xml.validate` is not available right now: load a DTD first"}]},
]

with open(case_path(OUT, "xml_structure.jsonl"), "w", encoding="utf-8") as out:
    out.write("# XML structure: xml.* tag, structure and DTD commands, file.exportXml and file.importXml.\n")
    out.write("# Fixture text.json: frames 20 and 22 show story 21 \"Hello world\", frame 24 story 25 "
              "\"Second story\\nwith two paragraphs\", 23 is unassigned.\n")
    for row in rows:
        out.write(json.dumps(row, ensure_ascii=False) + "\n")
