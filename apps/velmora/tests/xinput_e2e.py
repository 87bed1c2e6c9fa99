#!/usr/bin/env python3
"""The keyboard as a person uses it: keys typed through the X server reach the real window.

Starts the program on a virtual X server with a window manager (xdesk), gives its window the keyboard and
types with xdotool (XTest): a sentence into the sample's article, text at the start of and deep inside a long
threaded story, the type tool's editing keys, the selection tool's nudges and Delete, Backspace (also after
Shift+Left) after a table, keys typed before a linked word (the exported link stays over it), a green box pasted
into a frame of another document with Ctrl+Alt+V (drawn green), junk in New Document's Top margin (refused),
typing in a cell of a large table, the New Document shortcut and that dialog filled in with Tab, typing and Enter,
Quick Apply opened with its shortcut and typed into at once,
Find/Change worked through with Tab, typing and Space, Preferences' section list stepped with the arrows,
the character style dialog's sections, font combo boxes, colour targets, swatch list and OpenType features, and
a nested style added and its count typed in the paragraph style dialog;
the same typing in a program that draws only what changed and in one that draws every frame whole ends in the
same pixels.
Results are read through the control port and from captures the X server makes of the window.

Usage: xinput_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb, openbox,
xdotool or xprop is missing.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402

check = ce.check

ARTICLE = 38  # the sample's feature article, threaded through two frames
SENTENCE = "Keys typed through the X server, with a Shift: Ideas & Notes (2 of 3)!"


def story_text(app, story):
    return (app.execute("story.get", {"story": story}).get("result") or {}).get("text")


def selection(app):
    return (app.result("document.inspect") or {}).get("selection") or {}


def caret(app):
    """The text selection as (story, anchor, focus), or None."""
    text = selection(app).get("text")
    return (text["story"], text["anchor"], text["focus"]) if text else None


def settled(app, probe, wanted, deadline=60, quiet=3):
    """probe() once it answers `wanted` (the program may still be working through the typed keys); else its
    answer once the program has stopped working on them (the answer unchanged for `quiet` seconds while the
    program used under a quarter of a core, or for three times that however busy it is drawing), or at the
    deadline."""
    until = time.monotonic() + deadline
    got = probe()
    changed = since = time.monotonic()
    cpu_then = app.cpu_seconds()
    while got != wanted and time.monotonic() < until:
        time.sleep(0.1)
        now = probe()
        if now != got:
            got = now
            changed = since = time.monotonic()
            cpu_then = app.cpu_seconds()
            continue
        if time.monotonic() - changed >= 3 * quiet:
            break
        waited = time.monotonic() - since
        if waited >= quiet:
            cpu = app.cpu_seconds()
            if cpu is None or cpu_then is None or cpu - cpu_then < 0.25 * waited:
                break
            since, cpu_then = time.monotonic(), cpu  # still working: another quiet spell
    return got


def check_typing_in_article(app):
    """A sentence typed at a caret in the sample's article is exactly what the story then holds there."""
    opened = app.execute("file.newSample")
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    app.call("ui.tool.select", {"tool": "type"})
    before = story_text(app, ARTICLE) or ""
    at = before.index(" ") + 1  # after the article's first word
    placed = app.execute("text.select", {"story": ARTICLE, "anchor": at, "focus": at})
    if not check(placed.get("ok") is True and caret(app) == (ARTICLE, at, at), f"a caret in the article: {placed}"):
        return
    check(app.type(SENTENCE), "xdotool types the sentence")
    wanted = before[:at] + SENTENCE + before[at:]
    got = settled(app, lambda: story_text(app, ARTICLE), wanted)
    check(got == wanted, f"the typed sentence is in the article at the caret: {got[:at + len(SENTENCE) + 10]!r}")
    end = at + len(SENTENCE.encode())
    check(caret(app) == (ARTICLE, end, end), f"the caret follows the typed text: {caret(app)}")


def check_typing_in_long_story(app):
    """Keys typed at the start of a story threaded through some forty pages, and at a caret deep inside it,
    land exactly there."""
    filler = "Words to fill the long story with, line after line of them, across many threaded pages. " * 6
    text = "\n".join(f"Paragraph {n}. {filler}" for n in range(240))
    if app.execute("file.new", {"preset": "Letter", "pages": 2, "facingPages": False}).get("ok") is not True:
        check(False, "a new document for the long story")
        return
    made = app.execute("frame.create", {"rect": [54, 54, 558, 738], "content": "text", "text": text}).get("result")
    threaded = made and app.execute("text.thread", {"from": made["id"], "rect": [54, 54, 558, 738], "spread": 1,
                                                    "autoflow": True})
    if not check(threaded and threaded.get("ok") is True, f"the story threads on through new pages: {threaded}"):
        return
    story = made["story"]
    summary = app.result("document.inspect") or {}
    pages = sum(len(spread.get("pages", [])) for spread in summary.get("spreads", []))
    check(pages >= 30, f"the story runs over many pages ({pages})")
    app.call("ui.tool.select", {"tool": "type"})
    before = story_text(app, story) or ""
    deep = before.index("Paragraph 200.")
    for at, typed in ((deep, "Deep in it: "), (0, "At the start: ")):
        app.execute("text.select", {"story": story, "anchor": at, "focus": at})
        check(app.type(typed), "xdotool types into the long story")
        wanted = before[:at] + typed + before[at:]
        got = settled(app, lambda: story_text(app, story), wanted)
        check(got == wanted, f"{typed!r} lands at the caret (offset {at}) of the long story: "
                             f"{(got or '')[max(at - 20, 0):at + len(typed) + 20]!r}")
        end = at + len(typed.encode())
        check(caret(app) == (story, end, end), f"the caret follows the typed text: {caret(app)}")
        before = wanted


def check_editing_keys(app):
    """The type tool's keys in a frame of two short paragraphs: each edits or moves as its key says."""
    app.execute("file.new", {"pages": 1})
    made = app.execute("frame.create", {"rect": [72, 72, 372, 272], "content": "text", "text": "alpha beta\ngamma",
                                        "caret": True})
    if not check(made.get("ok") is True, f"a text frame with a caret: {made}"):
        return
    app.call("ui.tool.select", {"tool": "type"})
    story = (caret(app) or (None,))[0]
    if not check(story is not None, f"the caret is in the new frame's story: {selection(app)}"):
        return
    app.execute("text.select", {"story": story, "anchor": 5, "focus": 5})  # after "alpha"
    # (keys, the story's text after them, the selection's anchor and focus after them)
    steps = [
        (["BackSpace"], "alph beta\ngamma", 4, 4),
        (["Left", "Left"], "alph beta\ngamma", 2, 2),
        (["Delete"], "alh beta\ngamma", 2, 2),
        (["Right"], "alh beta\ngamma", 3, 3),
        (["End"], "alh beta\ngamma", 8, 8),
        (["Down"], "alh beta\ngamma", 14, 14),
        (["Home"], "alh beta\ngamma", 9, 9),
        (["Up"], "alh beta\ngamma", 0, 0),
        (["Return"], "\nalh beta\ngamma", 1, 1),
        (["shift+Right", "shift+Right", "shift+Right"], "\nalh beta\ngamma", 1, 4),
        (["shift+Left"], "\nalh beta\ngamma", 1, 3),
        (["BackSpace"], "\nh beta\ngamma", 1, 1),
    ]
    for keys, text, anchor, focus in steps:
        app.key(*keys)
        wanted = (text, (story, anchor, focus))
        got = settled(app, lambda: (story_text(app, story), caret(app)), wanted, 20)
        check(got == wanted, f"{' '.join(keys)}: {got}, not {wanted}")
    app.key("Escape")
    got = settled(app, lambda: ((app.result("document.inspect") or {}).get("tool"), selection(app).get("items")),
                  ("selection", [made["result"]["id"]]), 20)
    check(got == ("selection", [made["result"]["id"]]), f"Escape: the selection tool, the frame selected: {got}")


def story_summary(app, story):
    summary = app.result("document.inspect") or {}
    found = [s for s in summary.get("stories", []) if s.get("id") == story]
    return found[0] if found else {}


def text_around_table(app):
    """A new frame of "Hel", a 2 x 2 table and "lo world", typed into with the type tool: (story, text, the
    offset of the table's mark in characters), or None."""
    app.execute("file.new", {"pages": 1})
    made = app.execute("frame.create", {"rect": [72, 72, 472, 472], "content": "text", "text": "Hello world",
                                        "caret": True})
    if not check(made.get("ok") is True, f"a text frame with a caret: {made}"):
        return None
    app.call("ui.tool.select", {"tool": "type"})
    story = (caret(app) or (None,))[0]
    app.execute("text.select", {"story": story, "anchor": 3, "focus": 3})
    inserted = app.execute("table.insert", {"rows": 2, "cols": 2})
    text = story_text(app, story) or ""
    marker = text.find("\ue009\n")
    if not check(inserted.get("ok") is True and marker >= 0, f"a table in the text: {inserted}, {text!r}"):
        return None
    return story, text, marker


def check_backspace_after_table(app):
    """Backspace at the start of the paragraph after a table deletes nothing: the paragraph stays on the page.
    Backspace after a letter typed there deletes that letter."""
    around = text_around_table(app)
    if around is None:
        return
    story, text, marker = around
    lines = story_summary(app, story).get("lines", 0)
    after = len(text[:marker + 2].encode())
    app.execute("text.select", {"story": story, "anchor": after, "focus": after})
    # The typed letter shows the Backspace before it was taken, and where the caret stayed.
    app.key("BackSpace")
    app.type("X")
    wanted = text[:marker + 2] + "X" + text[marker + 2:]
    got = settled(app, lambda: story_text(app, story), wanted, 20)
    check(got == wanted, f"Backspace after the table deletes nothing: {got!r}, not {wanted!r}")
    shown = story_summary(app, story)
    check(shown.get("paragraphs") == 3 and shown.get("overset") is False and shown.get("lines", 0) >= lines,
          f"the paragraph after the table is still set in the frame: {shown}")
    # Where there is a letter before the caret, Backspace deletes it.
    app.key("BackSpace")
    got = settled(app, lambda: story_text(app, story), text, 20)
    check(got == text, f"Backspace after the typed letter deletes it: {got!r}, not {text!r}")


def link_rects(pdf):
    """The rectangles of a PDF's link annotations (qpdf's uncompressed form), in the order written."""
    done, _ = ce.tool_output(["qpdf", "--qdf", "--object-streams=disable", "--stream-data=uncompress", pdf, "-"],
                             os.environ, timeout=60)
    text = done.stdout.decode(errors="replace") if done is not None else ""
    rects = []
    at = text.find("/Subtype /Link")
    while at >= 0:
        start = text.find("/Rect [", text.rfind("<<", 0, at))
        rects.append([float(v) for v in text[start + 7:text.find("]", start)].split()[:4]])
        at = text.find("/Subtype /Link", at + 1)
    return rects


def word_box(pdf, word):
    """Poppler's box of a word (xMin, yMin, xMax, yMax, y downwards from the top edge), or None."""
    done, _ = ce.tool_output(["pdftotext", "-bbox", pdf, "-"], os.environ, timeout=60)
    text = done.stdout.decode(errors="replace") if done is not None else ""
    at = text.find(f">{word}</word>")
    if at < 0:
        return None
    tag = text[text.rfind("<word", 0, at):at]
    return [float(tag.split(f'{name}="')[1].split('"')[0]) for name in ("xMin", "yMin", "xMax", "yMax")]


def check_link_follows_typed_text(app):
    """Keys typed before a linked word move the hyperlink with the word: the exported link's rectangle lies
    over the word's box as Poppler reads it."""
    if not (ce.shutil.which("qpdf") and ce.shutil.which("pdftotext")):
        ce.skip("qpdf or pdftotext is missing")
        return
    app.execute("file.new", {"pages": 1})
    made = app.execute("frame.create", {"rect": [72, 72, 472, 172], "content": "text", "text": "one two three",
                                        "caret": True})
    if not check(made.get("ok") is True, f"a text frame with a caret: {made}"):
        return
    app.call("ui.tool.select", {"tool": "type"})
    story = (caret(app) or (None,))[0]
    app.execute("text.select", {"story": story, "anchor": 8, "focus": 13})
    linked = app.execute("hyperlink.create", {"url": "https://example.org/three"})
    if not check(linked.get("ok") is True, f"a hyperlink on \"three\": {linked}"):
        return
    app.execute("text.select", {"story": story, "anchor": 0, "focus": 0})
    app.type("XXXX ")
    got = settled(app, lambda: story_text(app, story), "XXXX one two three", 20)
    check(got == "XXXX one two three", f"the keys went in before the words: {got!r}")
    sources = [link.get("source") for link in app.execute("hyperlink.list").get("result") or []]
    check(sources == [{"kind": "text", "story": story, "start": 13, "end": 18}],
          f"the hyperlink's source moved with its word: {sources}")
    pdf = os.path.join(app.write_root, "typed-link.pdf")
    exported = app.execute("file.exportPdf", {"path": pdf})
    if not check(exported.get("ok") is True and os.path.exists(pdf), f"file.exportPdf: {exported}"):
        return
    rects, box = link_rects(pdf), word_box(pdf, "three")
    if not check(len(rects) == 1 and box is not None, f"one link and the word's box: {rects} {box}"):
        return
    x, y = (box[0] + box[2]) / 2, 792 - (box[1] + box[3]) / 2
    r = rects[0]
    check(r[0] <= x <= r[2] and r[1] <= y <= r[3], f"the link {r} lies over \"three\" at ({x:.1f}, {y:.1f})")
    other = word_box(pdf, "two")
    if other is not None:
        ox, oy = (other[0] + other[2]) / 2, 792 - (other[1] + other[3]) / 2
        check(not (r[0] <= ox <= r[2] and r[1] <= oy <= r[3]), f"the link {r} does not cover \"two\"")


def check_shift_left_backspace_after_table(app):
    """Shift+Left then Backspace at the start of the paragraph after a table deletes nothing: the paragraph
    stays its own and is still set in the frame."""
    around = text_around_table(app)
    if around is None:
        return
    story, text, marker = around
    after = len(text[:marker + 2].encode())
    app.execute("text.select", {"story": story, "anchor": after, "focus": after})
    app.key("shift+Left")
    settled(app, lambda: caret(app), (story, after, after - 1), 20)
    app.key("BackSpace")
    app.type("X")
    wanted_text = text[:marker + 1] + "\nX" + text[marker + 1:]
    got = settled(app, lambda: story_text(app, story), wanted_text, 20)
    check(got == wanted_text, f"the paragraph after the table keeps its own line: {got!r}, not {wanted_text!r}")
    shown = story_summary(app, story)
    check(shown.get("paragraphs") == 4 and shown.get("overset") is False,
          f"every paragraph is set in the frame: {shown}")


def green_pixels(path):
    """The pixels near RGB 0 160 0 in a capture, or None."""
    return pixels_where(path, lambda r, g, b: r <= 60 and 120 <= g <= 200 and b <= 60)


def check_paste_into_another_document_keeps_colour(app):
    """A green box copied with Ctrl+C and pasted into a frame of another document with Ctrl+Alt+V is drawn
    green there: the paste brought its swatch."""
    app.execute("file.new", {"pages": 1})
    app.execute("swatch.create", {"name": "Green", "color": [0, 160, 0]})
    box = app.execute("frame.create", {"rect": [100, 100, 300, 300], "content": "unassigned"})
    box_id = (box.get("result") or {}).get("id")
    app.execute("object.fill", {"ids": [box_id], "swatch": "Green"})
    app.call("ui.tool.select", {"tool": "selection"})
    app.execute("selection.set", {"ids": [box_id]})
    app.key("ctrl+c")
    time.sleep(0.5)
    app.execute("file.new", {"pages": 1})
    # Away from where the box stood, so the pasted copy (moved to the frame's middle) is new green.
    frame = app.execute("frame.create", {"rect": [320, 420, 520, 620], "content": "unassigned"})
    frame_id = (frame.get("result") or {}).get("id")
    app.execute("selection.set", {"ids": [frame_id]})
    time.sleep(1.5)
    shot = os.path.join(app.write_root, "paste-into.png")
    before = green_pixels(shot) if app.capture(shot) else None
    app.key("ctrl+alt+v")
    if before is None:
        ce.skip("the window cannot be captured (ImageMagick's import or xwd)")
        return
    after = app.wait_until(lambda: (lambda n: n if n is not None and n - before >= 400 else None)(
        green_pixels(shot) if app.capture(shot) else None), 20)
    check(after is not None and after - before >= 400, f"the pasted box is drawn green ({before} → {after} pixels)")


def check_new_document_refuses_junk(app):
    """Junk typed into New Document's Top margin keeps the dialog open, with the junk in the field and the
    range beside it; no document is made."""
    documents = len((app.result("ui.inspect") or {}).get("documents") or [])
    app.key("ctrl+n")
    if not check(app.wait_until(lambda: dialog_id(app) == "newDocument", 20), "ctrl+n opens New Document"):
        return
    for _ in range(20):
        if held_stop(app) == "marginTop":
            break
        app.key("Tab")
        app.wait_until(lambda: held_stop(app) is not None, 5)
    if not at_stop(app, "marginTop", "Tab reaches the Top margin"):
        app.key("Escape")
        return
    app.type("abc")
    settled(app, lambda: dialog_fields(app).get("marginTop"), "abc", 20)
    app.key("Return")
    time.sleep(1.0)
    fields = dialog_fields(app)
    check(dialog_id(app) == "newDocument" and fields.get("marginTop") == "abc",
          f"the dialog stays open with what was typed: {dialog_id(app)} {fields.get('marginTop')!r}")
    problem = fields.get("_fieldError") or {}
    check(problem.get("key") == "marginTop" and "from 0 to 216 in" in (problem.get("message") or ""),
          f"the range is named beside the field: {problem}")
    check(len((app.result("ui.inspect") or {}).get("documents") or []) == documents, "no document was made")
    app.key("Escape")
    app.wait_until(lambda: dialog_id(app) is None, 20)


def check_typing_in_large_table(app):
    """Keys typed into a cell in the middle of a 1,500-row table land in that cell at the caret; the other cells
    keep their texts and the table stays set in its frames."""
    rows = 1500
    app.execute("file.new", {"pages": rows // 24 + 2, "primaryTextFrame": True})
    story = ((app.result("document.inspect") or {}).get("stories") or [{}])[0].get("id")
    lines = "\n".join("\t".join(f"r{r}c{c}" for c in range(5)) for r in range(rows))
    app.execute("text.select", {"story": story, "anchor": 0, "focus": 0})
    app.execute("text.insert", {"text": lines, "raw": True})
    app.execute("text.select", {"story": story, "anchor": 0, "focus": len(lines.encode())})
    made = app.execute("table.convertFromText")
    table = (made.get("result") or {}).get("table")
    if not check(made.get("ok") is True and (made.get("result") or {}).get("rows") == rows,
                 f"a {rows}-row table from the text: {str(made)[:300]}"):
        return
    app.call("ui.tool.select", {"tool": "type"})
    picked = app.execute("table.select", {"table": table, "row": 700, "col": 2})
    if not check(picked.get("ok") is True, f"a caret in row 700: {picked}"):
        return

    def texts():
        cells = (app.execute("table.get", {"table": table}).get("result") or {}).get("cells") or []
        return [cells[i].get("text") if i < len(cells) else None for i in (700 * 5 + 1, 700 * 5 + 2, 701 * 5 + 2)]

    check(app.type("Typed"), "xdotool types into the cell")
    wanted = ["r700c1", "Typedr700c2", "r701c2"]
    got = settled(app, texts, wanted, 30)
    check(got == wanted, f"the typed word is in the cell at the caret and nowhere else: {got}")
    shown = story_summary(app, story)
    check(shown.get("overset") is False, f"the table is still set in its frames: {shown}")


def item_bounds(app, item):
    summary = app.result("document.inspect") or {}
    found = [i for spread in summary.get("spreads", []) for i in spread.get("items", []) if i["id"] == item]
    return found[0]["bounds"] if found else None


def check_selection_keys(app):
    """With the selection tool the arrows nudge a selected frame by the keyboard increment, ten times that
    with Shift, and Delete removes it."""
    app.execute("file.new", {"pages": 1})
    increment = 2.5
    set_to = app.execute("document.preferences", {"keyboardIncrement": increment})
    check(set_to.get("ok") is True, f"the keyboard increment set to {increment} pt: {set_to}")
    made = app.execute("frame.create", {"rect": [100, 100, 200, 160], "content": "graphic"})  # selects it
    if not check(made.get("ok") is True, f"frame.create: {made}"):
        return
    frame = made["result"]["id"]
    app.call("ui.tool.select", {"tool": "selection"})
    start = item_bounds(app, frame)
    moves = [("Right", (1, 0)), ("Down", (0, 1)), ("Left", (-1, 0)), ("Up", (0, -1)),
             ("shift+Right", (10, 0)), ("shift+Down", (0, 10)), ("shift+Left", (-10, 0)), ("shift+Up", (0, -10))]
    x, y = 0.0, 0.0
    for key, (dx, dy) in moves:
        x, y = x + dx * increment, y + dy * increment
        wanted = [start[0] + x, start[1] + y, start[2] + x, start[3] + y]
        app.key(key)

        def near():
            got = item_bounds(app, frame)
            return got if got and all(abs(a - b) < 1e-6 for a, b in zip(got, wanted)) else None
        got = app.wait_until(near, 20)
        check(got is not None, f"{key} nudges the frame by ({dx * increment}, {dy * increment}): "
                               f"{item_bounds(app, frame)}, not {wanted}")
    app.key("Delete")
    check(app.wait_until(lambda: item_bounds(app, frame) is None, 20), "Delete removes the selected frame")


def dialog_id(app):
    return ((app.result("ui.inspect") or {}).get("dialog") or {}).get("id")


def pixels_where(path, wanted):
    """The pixels of a capture whose red, green and blue `wanted` takes, or None."""
    image = ce.read_png(path)
    if image is None:
        return None
    width, _, channels, rows = image
    return sum(1 for row in rows for x in range(width)
               if wanted(row[x * channels], row[x * channels + 1], row[x * channels + 2]))


def accent_pixels(path):
    """The pixels of the focus mark's colour (the theme's accent, 378EF0) in a capture."""
    return pixels_where(path, lambda r, g, b: abs(r - 0x37) <= 6 and abs(g - 0x8E) <= 6 and abs(b - 0xF0) <= 6)


def check_new_document_chord(app):
    """Ctrl+N, pressed and released as fast as xdotool sends it over the sample's slower frames, opens the New
    Document dialog every time, and Escape closes it."""
    app.execute("file.newSample")
    opened = 0
    tool = (app.result("document.inspect") or {}).get("tool")
    for _ in range(10):
        app.xdotool("key", "ctrl+n")
        shown = app.wait_until(lambda: dialog_id(app) == "newDocument", 20)
        opened += bool(shown)
        app.key("Escape")
        app.wait_until(lambda: dialog_id(app) is None, 20)
    check(opened == 10, f"ctrl+n opens New Document 10 times out of 10 ({opened})")
    check((app.result("document.inspect") or {}).get("tool") == tool, "ctrl+n leaves the tool as it was")


# New Document's fields, then the bottom row's buttons.
NEW_DOCUMENT_STOPS = ["preset", "width", "height", "pages", "facingPages", "columns", "gutter", "marginTop",
                      "marginBottom", "marginInside", "marginOutside", "bleed", "primaryTextFrame", "button.cancel",
                      "button.ok"]


def check_new_document_by_keyboard(app):
    """Tab and Shift+Tab move between the dialog's fields in reading order with a focus mark; what is typed
    goes into the focused field and Enter makes the document."""
    documents = len((app.result("ui.inspect") or {}).get("documents") or [])
    app.key("ctrl+n")
    if not check(app.wait_until(lambda: dialog_id(app) == "newDocument", 20), "ctrl+n opens New Document"):
        return
    time.sleep(0.5)
    unfocused = os.path.join(app.write_root, "dialog-unfocused.png")
    focused = os.path.join(app.write_root, "dialog-focused.png")
    captured = app.capture(unfocused)
    app.key("Tab")
    time.sleep(0.5)
    if captured and app.capture(focused):
        marked, plain = accent_pixels(focused), accent_pixels(unfocused)
        check(marked is not None and plain is not None and marked - plain >= 200,
              f"Tab draws a focus mark around the first field, Preset ({plain} accent pixels before, {marked} after)")
    else:
        ce.skip("the window cannot be captured (ImageMagick's import or xwd)")
    # Preset has the focus; Tab walks every field in reading order and goes round to Preset.
    reached = [held_stop(app)]
    for _ in NEW_DOCUMENT_STOPS[1:] + NEW_DOCUMENT_STOPS[:1]:
        app.key("Tab")
        app.wait_until(lambda: held_stop(app) not in (None, reached[-1]), 5)
        reached.append(held_stop(app))
    check(reached == NEW_DOCUMENT_STOPS + NEW_DOCUMENT_STOPS[:1],
          f"Tab reaches New Document's fields in reading order and goes round: {reached}")
    # On to Width, Height and back to Width.
    app.key("Tab", "Tab", "shift+Tab")
    app.type("36p0")
    app.key("Tab")
    app.type("48p0")

    got = settled(app, lambda: (dialog_fields(app).get("width"), dialog_fields(app).get("height")), ("36p0", "48p0"), 30)
    check(got == ("36p0", "48p0"), f"the typed width and height are in their fields: {dialog_fields(app)}")
    app.key("Return")
    made = app.wait_until(lambda: len((app.result("ui.inspect") or {}).get("documents") or []) == documents + 1, 30)
    check(made and dialog_id(app) is None, "Enter makes the document and closes the dialog")
    summary = app.result("document.inspect") or {}
    pages = [page for spread in summary.get("spreads", []) for page in spread.get("pages", [])]
    check(pages and pages[0].get("bounds") == [0, 0, 432, 576],
          f"the new document's page is 36p0 x 48p0 (432 x 576 pt): {pages[:1]}")


def check_negative_number_typed(app):
    """A typed "-5" into New Document's Width is what the field holds (the minus is not lost), also after Tab
    takes the keyboard on."""
    app.key("ctrl+n")
    if not check(app.wait_until(lambda: dialog_id(app) == "newDocument", 20), "ctrl+n opens New Document again"):
        return
    time.sleep(0.5)
    app.key("Tab", "Tab")
    app.type("-5")
    got = settled(app, lambda: dialog_fields(app).get("width"), "-5", 20)
    check(got == "-5", f"the typed \"-5\" is in the Width field: {dialog_fields(app)}")
    app.key("Tab")
    time.sleep(0.3)
    check(dialog_fields(app).get("width") == "-5", f"Width keeps -5 once the keyboard moves on: {dialog_fields(app)}")
    app.key("Escape")
    check(app.wait_until(lambda: dialog_id(app) is None, 20), "Escape closes New Document")


def view_zoom(app):
    return ((app.result("ui.inspect") or {}).get("view") or {}).get("zoom")


def view_fitted(app):
    """Whether the canvas has shown the active document once, fitting its view: until then the view holds
    the defaults the first drawing replaces."""
    return ((app.result("ui.inspect") or {}).get("view") or {}).get("fitted") is True


def check_palette_by_keyboard(app):
    """Ctrl+Return opens Quick Apply, and every key typed straight after it, while the palette is first drawn
    and its field takes the keyboard, is kept: "zoomin" and Return zoom in by half, each time, typed as is or
    with a slip taken back by two BackSpaces. One xdotool run a millisecond between keys: several keys reach
    each frame, and a key pressed again within 2 ms (the X server's times) of its release, as the two
    BackSpaces are here and as the two Returns are when a busy server hands over its queued input at once,
    comes from SDL as the key held down repeating."""
    app.execute("file.newSample")
    if not check(app.wait_until(lambda: view_fitted(app), 30), "the sample's canvas is drawn"):
        return
    ways = {"typed": ("ctrl+Return", *"zoomin", "Return"),
            "mended": ("ctrl+Return", *"zoomixx", "BackSpace", "BackSpace", "n", "Return")}
    zoomed = {way: 0 for way in ways}
    for way in list(ways) * 2:
        before = view_zoom(app)
        app.key(*ways[way], delay=1)
        wanted = before * 1.5
        if app.wait_until(lambda: abs((view_zoom(app) or 0) - wanted) < 1e-6 * wanted, 20):
            zoomed[way] += 1
        else:
            app.key("Escape")  # the palette, if it stayed open, closes for the next try
    check(zoomed == {"typed": 2, "mended": 2},
          f"the palette's first row for \"zoomin\", typed at once, zooms in every time of 2 and 2: {zoomed}")


def dialog_focus(app):
    return (app.result("ui.inspect") or {}).get("dialogFocus") or {}


def dialog_fields(app):
    return ((app.result("ui.inspect") or {}).get("dialog") or {}).get("fields") or {}


def held_stop(app):
    """The dialog's stop that holds the keyboard."""
    return dialog_focus(app).get("held")


def at_stop(app, stop, what):
    return check(app.wait_until(lambda: held_stop(app) == stop, 10), f"{what}: {held_stop(app)}")


def open_dialog_on_new_document(app, command, dialog):
    """A new one-page document, then the menu command that opens `dialog`."""
    app.execute("file.new", {"pages": 1})
    opened = app.call("ui.menu.invoke", {"command": command})
    return check(app.wait_until(lambda: dialog_id(app) == dialog, 20), f"the {dialog} dialog opens: {opened}")


def check_find_change_by_keyboard(app):
    """Tab walks Find/Change's own widgets in reading order (mode tabs, fields, scope, boxes, buttons, then the
    bottom row's Cancel and OK), each with
    the focus mark; typing fills the fields and Space on Change All changes the story."""
    app.execute("file.new", {"pages": 1})
    made = app.execute("frame.create", {"rect": [72, 72, 372, 272], "content": "text", "text": "alpha beta alpha",
                                        "caret": True})
    story = (caret(app) or (None,))[0]
    if not check(made.get("ok") is True and story is not None, f"a text frame with a caret: {made}"):
        return
    app.key("ctrl+f")
    if not check(app.wait_until(lambda: dialog_id(app) == "findChange", 20), "ctrl+f opens Find/Change"):
        return
    time.sleep(0.3)
    # The body's widgets, then the bottom row's buttons.
    wanted = ["modeText", "modeGREP", "modeObject", "find", "change", "scope", "caseSensitive", "wholeWord",
              "findNext", "changeAll", "count", "button.cancel", "button.ok"]
    reached = []
    for _ in wanted:
        app.key("Tab")
        app.wait_until(lambda: dialog_focus(app).get("held") not in (None, *reached[-1:]), 10)
        reached.append(dialog_focus(app).get("held"))
    check(reached == wanted, f"Tab reaches Find/Change's widgets in reading order: {reached}")
    app.key("Tab")
    check(app.wait_until(lambda: dialog_focus(app).get("held") == "modeText", 10),
          f"Tab after the last goes round to the first: {dialog_focus(app)}")
    app.key("shift+Tab")
    check(app.wait_until(lambda: dialog_focus(app).get("held") == "button.ok", 10),
          f"Shift+Tab goes back: {dialog_focus(app)}")
    # On to Find what and Change to, typing into each, then to Change All.
    app.key("Tab", "Tab", "Tab", "Tab")
    app.type("alpha")
    app.key("Tab")
    app.type("omega")

    got = settled(app, lambda: (dialog_fields(app).get("find"), dialog_fields(app).get("change")),
                  ("alpha", "omega"), 20)
    check(got == ("alpha", "omega"), f"typing fills the focused fields: {dialog_fields(app)}")
    app.key("Tab", "Tab", "Tab", "Tab", "Tab")
    check(app.wait_until(lambda: dialog_focus(app).get("held") == "changeAll", 10), f"at Change All: {dialog_focus(app)}")
    app.key("space")
    got = settled(app, lambda: story_text(app, story), "omega beta omega", 20)
    check(got == "omega beta omega",
          f"Space on Change All changes every match: {got!r} ({dialog_fields(app).get('status')})")
    app.key("Escape")
    app.wait_until(lambda: dialog_id(app) is None, 20)


def check_preferences_sections_by_keyboard(app):
    """In Preferences the section list is one stop: Up and Down change the section shown."""
    app.key("ctrl+k")
    if not check(app.wait_until(lambda: dialog_id(app) == "preferences", 20), "ctrl+k opens Preferences"):
        return
    time.sleep(0.3)
    app.key("Tab")
    check(app.wait_until(lambda: dialog_focus(app).get("held") == "section", 10),
          f"the first Tab reaches the section list: {dialog_focus(app)}")

    def section():
        return (((app.result("ui.inspect") or {}).get("dialog") or {}).get("fields") or {}).get("section")
    before = section()
    app.key("Down")
    check(app.wait_until(lambda: section() not in (None, before), 10), f"Down shows the next section: {before} -> {section()}")
    app.key("Tab")
    check(app.wait_until(lambda: dialog_focus(app).get("held") not in (None, "section"), 10),
          f"Tab goes on into the section's settings: {dialog_focus(app)}")
    app.key("Escape")
    app.wait_until(lambda: dialog_id(app) is None, 20)


def check_character_style_by_keyboard(app):
    """The character style dialog by keyboard: the section list is one stop that Up and Down step, the font
    family and style combo boxes step with Down, Fill and Stroke and the OpenType features answer Space, and
    Shift+Tab goes back to the section list."""
    if not open_dialog_on_new_document(app, "style.character.create", "characterStyleOptions"):
        return

    def section_to(name, presses):
        app.key(*(["Down"] * presses))
        return check(app.wait_until(lambda: dialog_fields(app).get("section") == name, 10),
                     f"Down shows the {name} section: {dialog_fields(app).get('section')}")

    time.sleep(0.3)
    app.key("Tab")
    at_stop(app, "section", "the first Tab reaches the section list")
    section_to("chars", 1)
    app.key("Tab")
    at_stop(app, "c.fontFamily", "Tab goes on to Font Family")
    app.key("Down")
    family = app.wait_until(lambda: dialog_fields(app).get("c.fontFamily"), 10)
    check(isinstance(family, str) and family, f"Down on Font Family chooses a family: {family!r}")
    app.key("Tab")
    at_stop(app, "c.fontStyle", "Tab goes on to Font Style")
    app.key("Down")
    style = app.wait_until(lambda: dialog_fields(app).get("c.fontStyle"), 10)
    check(isinstance(style, str) and style, f"Down on Font Style chooses a style of {family!r}: {style!r}")
    app.key("shift+Tab", "shift+Tab")
    at_stop(app, "section", "Shift+Tab goes back to the section list")
    section_to("color", 2)
    app.key("Tab", "Tab")
    at_stop(app, "colorTarget.stroke", "Tab reaches Fill, then Stroke")
    app.key("space")
    check(app.wait_until(lambda: dialog_fields(app).get("colorTarget") == "stroke", 10),
          f"Space on Stroke shows the stroke: {dialog_fields(app).get('colorTarget')}")
    app.key("Tab")
    at_stop(app, "c.stroke", "Tab goes on to the swatch list")
    app.key("Down")
    swatch = app.wait_until(lambda: dialog_fields(app).get("c.stroke"), 10)
    check(isinstance(swatch, str) and swatch, f"Down in the list chooses a stroke swatch: {swatch!r}")
    app.key("shift+Tab", "shift+Tab", "shift+Tab")
    at_stop(app, "section", "Shift+Tab goes back to the section list")
    section_to("openType", 1)
    app.key("Tab")
    at_stop(app, "otf.dlig", "Tab reaches the first OpenType feature")
    app.key("space")
    check(app.wait_until(lambda: "dlig" in (dialog_fields(app).get("c.otfFeatures") or []), 10),
          f"Space ticks Discretionary Ligatures: {dialog_fields(app).get('c.otfFeatures')}")
    app.key("Escape")
    app.wait_until(lambda: dialog_id(app) is None, 20)


def check_nested_styles_by_keyboard(app):
    """In the paragraph style dialog's Drop Caps and Nested Styles section, Tab reaches New Nested Style, Space
    on it adds a row, and Shift+Tab goes back over the row's delete button and delimiter to its count, which
    takes typed digits."""
    if not open_dialog_on_new_document(app, "style.paragraph.create", "paragraphStyleOptions"):
        return

    def rows():
        listed = dialog_fields(app).get("p.nestedStyles")
        return listed if isinstance(listed, list) else []

    time.sleep(0.3)
    app.key("Tab")
    if not at_stop(app, "section", "the first Tab reaches the section list"):
        return
    app.key(*(["Down"] * 6))
    if not check(app.wait_until(lambda: dialog_fields(app).get("section") == "nested", 10),
                 f"Down shows Drop Caps and Nested Styles: {dialog_fields(app).get('section')}"):
        return
    # Lines, Characters, Character Style and the two check boxes, then New Nested Style.
    app.key(*(["Tab"] * 6))
    if not at_stop(app, "p.nestedStyles.add", "Tab reaches New Nested Style"):
        return
    app.key("space")
    check(app.wait_until(lambda: len(rows()) == 1, 10), f"Space on New Nested Style adds a row: {rows()}")
    app.key("shift+Tab", "shift+Tab", "shift+Tab")
    if not at_stop(app, "p.nestedStyles.0.count", "Shift+Tab goes back over the delete button and delimiter to the count"):
        return
    app.type("7")
    got = settled(app, lambda: [row.get("count") for row in rows()], [7], 10)
    check(got == [7], f"the typed count is the row's: {rows()}")
    app.key("Escape")
    app.wait_until(lambda: dialog_id(app) is None, 20)


def steady(read, reads=4, pause=0.25, deadline=30):
    """Whether read() gives one answer `reads` times in a row, `pause` seconds apart, within the deadline."""
    until = time.monotonic() + deadline
    last, same = read(), 1
    while time.monotonic() < until:
        if same >= reads:
            return True
        time.sleep(pause)
        now = read()
        last, same = now, (same + 1 if now == last else 1)
    return same >= reads


def typed_window(desk, program, name, env):
    """The window, as the X server shows it, of a program that had a line typed into the sample's article,
    Backspace and Return pressed and the frame nudged: the distinct captures over two turns of the caret, once the drawing settled
    (the caret shown in some, hidden in others), each (width, height, RGB)."""
    app = desk.start(program, name, env=env)
    if app is None:
        return [], None
    app.move(4, 4)
    check(app.execute("file.newSample").get("ok") is True, f"file.newSample ({name})")
    app.call("ui.tool.select", {"tool": "type"})

    def layout():
        report = app.result("ui.inspect") or {}
        return report.get("canvasRect"), report.get("view")

    # The canvas's pane reaches its size some frames after the window is placed and the document opens (later on
    # a busy machine); a page brought into view before that would sit elsewhere in each run.
    check(steady(layout), f"the canvas keeps its size ({name}): {layout()}")
    before = story_text(app, ARTICLE) or ""
    at = before.index(" ") + 1
    app.execute("text.select", {"story": ARTICLE, "anchor": at, "focus": at})
    # The article's first page in view, where the typing shows.
    summary = app.result("document.inspect") or {}
    pages = [spread["pages"][0]["index"] for spread in summary.get("spreads", [])
             if spread.get("pages") and any(item.get("story") == ARTICLE for item in spread.get("items", []))]
    app.execute("view.goToPage", {"page": (pages[0] if pages else 0) + 1})
    check(steady(layout), f"the view comes to rest on the page ({name}): {layout()}")
    typed = "Drawn again only where it changed"
    check(app.type(typed) and app.key("BackSpace", "BackSpace", "Return"), f"xdotool types ({name})")
    wanted = before[:at] + typed[:-2]

    def landed():
        text = story_text(app, ARTICLE)
        return text if text and text.startswith(wanted) and len(text) == len(wanted) + 1 + len(before) - at else None
    check(app.wait_until(landed, 60) is not None, f"the typed text and its line break are in the article ({name})")
    # The frame nudged with the selection tool: the control bar's fields, drawn in one command with the rest of
    # the window's chrome, change where they are, and the canvas where the frame was and is.
    app.key("Escape")
    selected = app.wait_until(lambda: selection(app).get("items") or None, 20) or []
    check(len(selected) == 1, f"Escape selects the article's frame ({name}): {selected}")
    if selected:
        start = item_bounds(app, selected[0])
        app.key("shift+Right")
        moved = app.wait_until(lambda: start and (item_bounds(app, selected[0]) or start)[0] > start[0], 20)
        check(bool(moved), f"shift+Right nudges the frame ({name}): {start} to {item_bounds(app, selected[0])}")
    # The status bar's counts and the canvas's drawing settle: the program idles (on a slow machine that
    # takes longer than any fixed pause).
    check(app.idle(), f"the program goes idle after the typing ({name})")
    # A program starved of the processor also looks idle: captures go on until eight in a row (two turns of
    # the caret) show nothing new, so the settled window is among them.
    shots = []
    unchanged = 0
    until = time.monotonic() + 60
    while unchanged < 8 and time.monotonic() < until:
        shot = app.pixels()
        if shot is not None and shot not in shots:
            shots.append(shot)
            unchanged = 0
        else:
            unchanged += 1
        time.sleep(0.2)
    shown = layout()
    app.quit()
    return shots, shown


def check_partial_redraw(desk, program):
    """Frames that draw again only what changed leave the window exactly as frames drawn whole do: the same
    typing in two runs of the program, the second drawing every frame whole, ends in the same pixels (with
    the caret shown or hidden in both)."""
    partial, partial_layout = typed_window(desk, program, "partial", {}) or ([], None)
    whole, whole_layout = typed_window(desk, program, "whole", {"VELMORA_FULL_REDRAW": "1"}) or ([], None)
    if not check(partial and whole, "both windows captured"):
        return
    check(partial_layout == whole_layout, f"both runs show the page alike: {partial_layout} and {whole_layout}")
    if any(shot in whole for shot in partial):
        return
    # The closest pair, for the report.
    width, _, data = partial[0]
    other = whole[0][2]
    differing = [i // 3 for i in range(0, min(len(data), len(other)), 3) if data[i:i + 3] != other[i:i + 3]]
    box = None
    if differing:
        xs = [i % width for i in differing]
        ys = [i // width for i in differing]
        box = (min(xs), min(ys), max(xs), max(ys))
    check(False, f"partly drawn frames end in the pixels of whole frames: sizes {partial[0][:2]} {whole[0][:2]}, "
                 f"{len(differing)} pixels differ, in {box}")


def keys_body(desk, program, _folder):
    app = desk.start(program, "keys")
    if app is None:
        return 1
    check_typing_in_article(app)
    check_typing_in_long_story(app)
    check_editing_keys(app)
    check_backspace_after_table(app)
    check_shift_left_backspace_after_table(app)
    check_link_follows_typed_text(app)
    check_paste_into_another_document_keeps_colour(app)
    check_typing_in_large_table(app)
    check_selection_keys(app)
    check_new_document_chord(app)
    check_new_document_by_keyboard(app)
    check_new_document_refuses_junk(app)
    check_negative_number_typed(app)
    check_palette_by_keyboard(app)
    check_find_change_by_keyboard(app)
    check_preferences_sections_by_keyboard(app)
    check_character_style_by_keyboard(app)
    check_nested_styles_by_keyboard(app)
    app.quit()
    check_partial_redraw(desk, program)
    return None


def main():
    return xdesk.main(__doc__, "xinput", keys_body)

if __name__ == "__main__":
    sys.exit(ce.exit_status(main()))
