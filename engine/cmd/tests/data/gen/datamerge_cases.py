#!/usr/bin/env python3
# Writes the data-merge case table (engine/cmd/tests/data/cases/datamerge/datamerge.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/datamerge_cases.py
import base64
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"


def bad(command, message):
    return f"invalid parameters for `{command}`: {message}"


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def select(csv, name="people.csv"):
    return step("data.source.select", {"bytes": base64.b64encode(csv.encode()).decode(), "name": name})


PEOPLE = select("Name,@Photo\nAnn,a.png\nBo,b.png\n")

rows = [
    {"name": "selecting a source takes the next id and answers its fields",
     "run": PEOPLE,
     "result": {"fields": [{"name": "Name", "kind": "text"}, {"name": "Photo", "kind": "image"}],
                "records": 2, "warnings": []},
     "undoAdded": ["Select Data Source…"],
     "document": {"nextId": 26, "dataMerge": {"sources": [{"id": 26, "name": "people.csv", "delimiter": "comma",
                                                           "rows": [["Ann", "a.png"], ["Bo", "b.png"]],
                                                           "status": "ok"}]}}},
    {"name": "a text placeholder inserts its token and covers it",
     "run": [PEOPLE, step("data.placeholder.add", {"field": "Name", "story": 21, "at": 6})],
     "result": {"id": 27}, "undoAdded": ["Insert Field"],
     "document": {"dataMerge": {"placeholders": [{"id": 27, "sourceId": 26, "field": "Name", "role": "text",
                                                  "anchor": {"kind": "text", "story": 21, "start": 6, "end": 14}}]}},
     "after": [{"command": "story.get", "params": {"story": 21}, "expect": {"text": "Hello <<Name>>world"}}]},
    {"name": "removing a placeholder takes its token out of the text",
     "run": [PEOPLE, step("data.placeholder.add", {"field": "Name", "story": 21, "at": 0}),
             step("data.placeholder.remove", {"id": "$1.id"})],
     "result": None, "undoAdded": ["Remove Field"],
     "after": [{"command": "story.get", "params": {"story": 21}, "expect": {"text": "Hello world"}},
               {"command": "data.fields", "expect": [{"name": "Name", "kind": "text", "uses": 0},
                                                     {"name": "Photo", "kind": "image", "uses": 0}]}]},
    {"name": "an image field on a frame labels the frame",
     "run": [PEOPLE, step("data.placeholder.add", {"field": "Photo", "item": 23})],
     "result": {"id": 27},
     "document": {"spreads": [{"items": [{"id": 20}, {"id": 22}, {"id": 23, "label": "<<Photo>>"}, {"id": 24}]}]}},
    {"name": "a placeholder without a source",
     "run": step("data.placeholder.add", {"field": "Name", "story": 21}),
     "error": bad("data.placeholder.add", "select a data source")},
    {"name": "three insets are refused and the options stay",
     "run": step("data.options", {"insets": [1, 2, 3]}),
     "error": bad("data.options", "insets need four numbers")},
    {"name": "a limit is stored and null clears it; a text for center changes nothing",
     "run": [step("data.options", {"limit": 4}), step("data.options", {"limit": None, "center": "yes"})],
     "result": {"records": "all", "limit": None, "center": False}, "undoAdded": ["Data Merge Options"]},
    {"name": "stopping a preview that is not shown",
     "run": step("data.preview.stop"), "result": None, "unchanged": True},
    {"name": "removing a source from a document without one",
     "run": step("data.source.remove"), "result": None, "unchanged": True},
    {"name": "fields of inline rows leave the document alone",
     "run": step("data.fields", {"rows": [{"b": 1, "#a": "x"}]}),
     "result": [{"name": "a", "kind": "qr", "uses": 0}, {"name": "b", "kind": "text", "uses": 0}],
     "unchanged": True},
]

with open(case_path(OUT, "datamerge.jsonl"), "w", encoding="utf-8") as out:
    out.write("# data.* commands.\n# Written by gen/datamerge_cases.py; edit that script, not this file.\n")
    out.write(json.dumps({"defaults": {"fixture": "text.json"}}, ensure_ascii=False) + "\n")
    for row in rows:
        out.write(json.dumps(row, ensure_ascii=False) + "\n")
