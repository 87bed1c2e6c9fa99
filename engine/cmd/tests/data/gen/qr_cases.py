#!/usr/bin/env python3
# Writes the QR-code case table (engine/cmd/tests/data/cases/object/qr.jsonl).
# Run from the repository root after changing a row: python3 engine/cmd/tests/data/gen/qr_cases.py
import json
import pathlib
from case_folders import case_path  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent
OUT = DATA / "cases"
BAD = "invalid parameters for `object.qrCode`: {}"
FRAME_ERROR = BAD.format("select an empty frame, a QR code, or give `rect`")


def step(command, params=None):
    return {"command": command, "params": params if params is not None else {}}


def qr(params):
    return step("object.qrCode", params)


def payload_row(name, params, content):
    return {"name": name, "run": qr({**params, "rect": [0, 0, 50, 50]}), "result": {"id": 26, "content": content}}


def spread_items(*extra):
    return {"spreads": [{"items": [{"id": 20}, {"id": 22}, {"id": 23}, {"id": 24}, *extra]}]}


rows = [
    {"name": "a URL is trimmed and gets no scheme; the new code is selected",
     "selection": {"items": [20]},
     "run": qr({"content": "  example.org \n", "rect": [0, 0, 50, 50]}),
     "result": {"id": 26, "content": "example.org"}, "selectionAfter": {"items": [26]},
     "undoAdded": ["Generate QR Code…"],
     "document": {"nextId": 26, **spread_items({"id": 26, "shape": "path", "layer": 1,
                                                 "name": "QR code: example.org", "altText": "QR code: example.org",
                                                 "fill": {"swatch": "[Black]", "tint": 1}})}},
    payload_row("text", {"type": "text", "content": " a b "}, "a b"),
    payload_row("an sms with no fields keeps both colons", {"type": "sms"}, "SMSTO::"),
    payload_row("an sms is not escaped", {"type": "sms", "number": " 12 ", "message": "a:b"}, "SMSTO:12:a:b"),
    payload_row("an e-mail escapes its fields", {"type": "email", "to": "x", "subject": "x:y", "body": "1,2"},
                "MATMSG:TO:x;SUB:x\\:y;BODY:1\\,2;;"),
    payload_row("backslashes are escaped first", {"type": "email", "subject": "a;b\\c"},
                "MATMSG:TO:;SUB:a\\;b\\\\c;BODY:;;"),
    payload_row("a contact card leaves out empty fields", {"type": "vcard", "name": "Ann", "phone": "1", "url": " "},
                "MECARD:N:Ann;TEL:1;;"),
    payload_row("a contact card lists TEL before EMAIL, no ORG",
                {"type": "vcard", "email": "a@b.c", "phone": "1", "name": "Ann"}, "MECARD:N:Ann;TEL:1;EMAIL:a@b.c;;"),
    payload_row("a contact card with only a name ends in two semicolons", {"type": "vcard", "name": "Ann"},
                "MECARD:N:Ann;;"),
    {"name": "type names are case-sensitive", "run": qr({"type": "URL", "content": "x", "rect": [0, 0, 9, 9]}),
     "error": BAD.format("unknown type `URL` (url, text, sms, email, vcard)")},
    {"name": "a URL of spaces", "run": qr({"content": "   ", "rect": [0, 0, 9, 9]}), "error": BAD.format("nothing to encode")},
    {"name": "text without content", "run": qr({"type": "text", "rect": [0, 0, 9, 9]}), "error": BAD.format("nothing to encode")},
    {"name": "a rect of three numbers is ignored", "run": qr({"content": "x", "rect": [0, 0, 9]}),
     "error": BAD.format("give `rect` or select a frame")},
    {"name": "the colour is checked before the selection", "selection": {"items": [20]},
     "run": qr({"content": "x", "color": "Nope"}), "error": BAD.format("no swatch `Nope`")},
    {"name": "an empty colour names no swatch", "run": qr({"content": "x", "color": "", "rect": [0, 0, 9, 9]}),
     "error": BAD.format("no swatch ``")},
    {"name": "a colour is used as given",
     "run": qr({"content": "x", "color": "C=100 M=0 Y=0 K=0", "rect": [0, 0, 9, 9]}),
     "document": spread_items({"id": 26, "fill": {"swatch": "C=100 M=0 Y=0 K=0"}})},
    {"name": "re-encoding an unchanged payload keeps the id and the square",
     "run": [qr({"content": "hello", "rect": [0, 0, 100, 100]}), step("selection.set", {"ids": [26]}),
             qr({"content": "hello", "color": "C=100 M=0 Y=0 K=0"})],
     "result": {"id": 26, "content": "hello"}, "selectionAfter": {"items": [26]},
     "document": {"nextId": 26, **spread_items({"id": 26, "fill": {"swatch": "C=100 M=0 Y=0 K=0"}})}},
    {"name": "a code is recognised by its name when its alternative text is gone; both are renewed",
     "run": [qr({"content": "hello", "rect": [0, 0, 100, 100]}), step("object.altText", {"ids": [26], "text": ""}),
             step("selection.set", {"ids": [26]}), qr({"content": "bye"})],
     "result": {"id": 26, "content": "bye"},
     "document": spread_items({"id": 26, "name": "QR code: bye", "altText": "QR code: bye"})},
    {"name": "an empty frame is filled with a code in its own outline's bounds; the frame is selected",
     "selection": {"items": [23]}, "run": qr({"content": "hello"}), "result": {"id": 23, "content": "hello"},
     "selectionAfter": {"items": [23]},
     "document": {"nextId": 26, "spreads": [{"items": [{"id": 20}, {"id": 22},
                                                       {"id": 23, "shape": "rectangle", "xf": [1, 0, 0, 1, 36, 400],
                                                        "content": {"type": "group", "items": [
                                                            {"id": 26, "layer": 1, "name": "QR code: hello", "shape": "path"}]}},
                                                       {"id": 24}]}]}},
    {"name": "filling a frame again replaces its code with a new one",
     "selection": {"items": [23]}, "run": [qr({"content": "hello"}), qr({"content": "again"})],
     "result": {"id": 23, "content": "again"},
     "document": {"nextId": 27, "spreads": [{"items": [{"id": 20}, {"id": 22},
                                                       {"id": 23, "content": {"type": "group", "items": [{"id": 27}]}},
                                                       {"id": 24}]}]}},
    {"name": "a text frame is refused", "selection": {"items": [20]}, "run": qr({"content": "x"}), "error": FRAME_ERROR},
    {"name": "a group is refused", "fixture": "objects.json", "selection": {"items": [31]}, "run": qr({"content": "x"}),
     "error": FRAME_ERROR},
    {"name": "a graphic frame is refused", "fixture": "objects.json", "selection": {"items": [30]},
     "run": qr({"content": "x"}), "error": FRAME_ERROR},
    {"name": "a selected id that names no item", "selection": {"items": [99]}, "run": qr({"content": "x"}),
     "error": BAD.format("no such object")},
    {"name": "with rect the selection is ignored",
     "selection": {"items": [23]}, "run": qr({"content": "x", "rect": [0, 0, 9, 9]}), "result": {"id": 26}},
    {"name": "too much content leaves the document and the id counter as they were",
     "run": qr({"type": "text", "content": "x" * 4000, "rect": [0, 0, 90, 90]}),
     "error": BAD.format("too much content for a QR code")},
    {"name": "a missing spread", "run": qr({"content": "x", "rect": [0, 0, 9, 9], "spread": 4}), "error": "no spread Doc(4)"},
    {"name": "a malformed spread", "run": qr({"content": "x", "rect": [0, 0, 9, 9], "spread": "a"}),
     "error": BAD.format("`spread` must be a non-negative integer or {kind: doc|parent, index}")},
]

lines = ["# object.qrCode.",
         "# Written by gen/qr_cases.py; edit that script, not this file.",
         json.dumps({"defaults": {"fixture": "text.json"}})]
lines += [json.dumps(r, ensure_ascii=False) for r in rows]
case_path(OUT, "qr.jsonl").write_text("\n".join(lines) + "\n")
