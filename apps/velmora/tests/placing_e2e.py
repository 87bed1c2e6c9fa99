#!/usr/bin/env python3
"""Files that other programs wrote, placed in the running program as a person places them.

A Word file and an RTF file that pandoc writes from one small Markdown text, and a small IDML package, each
placed on a new page: the person draws a text frame with the Type tool (the pointer through the X server), and
the file goes into it (the control port stands in for the system's file chooser, which the program does not open
while it is driven); the IDML page is placed beside. What each file became is read back through the control
port: paragraph texts in order, the heading style, list paragraphs, the table's cells, the footnote, the
hyperlink's address; Ctrl+Z and Ctrl+Shift+Z, pressed through the X server, take the placing back and do it
again.

Usage: placing_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb, openbox,
xdotool or pandoc is missing.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402

check = ce.check

SOURCE = """# Prices

See [the site](https://example.org/) for more.[^1]

- Fruit
- Nuts

| Item | Price |
|------|-------|
| Tea  | 3.50  |

The end.

[^1]: A note about prices.
"""
TABLE_MARK = "\ue009"
NOTE_MARK = "\ue00a"


def make_files(folder):
    """The Word and RTF files pandoc writes from SOURCE, and the IDML package; their paths, or None."""
    source = os.path.join(folder, "prices.md")
    with open(source, "w", encoding="utf-8") as f:
        f.write(SOURCE)
    word, rtf = os.path.join(folder, "prices.docx"), os.path.join(folder, "prices.rtf")
    for target, extra in ((word, []), (rtf, ["-s"])):
        done = subprocess.run(["pandoc", source, *extra, "-o", target], capture_output=True, timeout=60)
        if not check(done.returncode == 0 and os.path.exists(target), f"pandoc writes {target}: {done.stderr}"):
            return None
    idml = os.path.join(folder, "flyer.idml")
    with open(idml, "wb") as f:
        f.write(ce.idml_package())
    return word, rtf, idml


def inspect(app):
    return app.result("ui.inspect") or {}


def stories(app):
    document = ce.native_document(app.client) or {}
    return {node.get("id"): node for node in ce.json_nodes(document.get("stories"))
            if isinstance(node, dict) and isinstance(node.get("text"), str) and "id" in node}


def drawn_frame(app, what):
    """A new one-page document with a text frame the Type tool drew by a drag: the frame's story, or None."""
    opened = app.execute("file.new", {"pages": 1})
    if not check(opened.get("ok") is True, f"file.new ({what}): {opened}"):
        return None
    check(app.call("ui.tool.select", {"tool": "type"}).get("ok") is True, "the Type tool")
    rect = app.canvas_rect()
    if not check(rect is not None, f"the canvas is reported ({what})"):
        return None
    x, y, width, height = rect
    cx, cy = x + width / 2, y + height / 2
    app.drag((cx - 160, cy - 140), (cx + 160, cy + 140), pause=0.1, settle=0.4)
    text = ((app.result("document.inspect") or {}).get("selection") or {}).get("text")
    if not check(text is not None, f"the drag draws a text frame with a caret in it ({what})"):
        return None
    return text["story"]


def place(app, path, story, what):
    """Places the file at the caret in `story`: the placed story's text and the document's hyperlinks."""
    placed = app.execute("file.place", {"path": path})
    if not check(placed.get("ok") is True, f"file.place of the {what} file: {placed}"):
        return None, None
    node = stories(app).get(story) or {}
    links = app.execute("hyperlink.list").get("result") or []
    return node, links


def paragraphs(node):
    """The story's paragraphs, without note marks; pandoc writes an RTF list's bullets as text."""
    return [p.replace(NOTE_MARK, "").removeprefix("\u2022\t") for p in node.get("text", "").split("\n")]


def check_undo_by_keys(app, story, text, what):
    """Ctrl+Z through the X server takes the placing back, Ctrl+Shift+Z does it again."""
    app.focus()
    app.key("ctrl+z")
    undone = app.wait_until(lambda: (stories(app).get(story) or {}).get("text") == "", 20)
    check(undone, f"ctrl+z takes the placed {what} file back")
    app.key("ctrl+shift+z")
    redone = app.wait_until(lambda: (stories(app).get(story) or {}).get("text") == text, 20)
    check(redone, f"ctrl+shift+z places the {what} file again")


def table_cells(node):
    """The texts of the story's table cells as the native file holds them: in the compact table form a plain
    cell is its text in the table's `grid`, any other a cell object whose text is a string or a story."""
    cells = []
    for table in ce.json_nodes(node.get("tables")):
        for cell in table.get("grid") or []:
            text = cell.get("text") if isinstance(cell, dict) else cell
            text = text.get("text") if isinstance(text, dict) else text
            if isinstance(text, str):
                cells.append(text)
    return cells


def check_word_or_rtf(app, path, what):
    story = drawn_frame(app, what)
    if story is None:
        return
    node, links = place(app, path, story, what)
    if node is None:
        return
    texts = [t for t in paragraphs(node) if t]
    check(texts[:4] == ["Prices", "See the site for more.", "Fruit", "Nuts"] and TABLE_MARK in texts
          and texts[-1] == "The end.", f"the {what} file's paragraphs, in order: {texts}")
    paras = [p for p in ce.json_nodes(node.get("paras")) if isinstance(p, dict) and "style" in p]
    styles = [p.get("style") for p in paras]
    # pandoc marks the RTF heading by its outline level alone.
    check(styles and styles[0].lower() == "heading 1", f"the {what} heading has a heading style: {styles[:2]}")
    lists = [p for p in paras if (p.get("para") or {}).get("listType") == "bullets"]
    if what == "Word":
        check(len(lists) == 2, f"Fruit and Nuts are bulleted list paragraphs ({len(lists)})")
    cells = table_cells(node)
    check(all(cell in cells for cell in ("Item", "Price", "Tea", "3.50")), f"the table's cells: {cells}")
    notes = [n.get("text") for n in ce.json_nodes(node.get("notes")) if isinstance(n, dict)
             and isinstance(n.get("text"), str)]
    check(any("A note about prices." in n for n in notes), f"the footnote: {notes}")
    urls = [(l.get("dest") or {}).get("value") for l in links]
    check("https://example.org/" in urls, f"the hyperlink keeps its address: {links}")
    check_undo_by_keys(app, story, node.get("text"), what)


def check_idml(app, path):
    opened = app.execute("file.new", {"pages": 1})
    if not check(opened.get("ok") is True, f"file.new (IDML): {opened}"):
        return
    placed = app.execute("file.place", {"path": path, "x": 0, "y": 0})
    if not check(placed.get("ok") is True and (placed.get("result") or {}).get("items") == 2,
                 f"file.place of the IDML package places its text frame and its picture: {placed}"):
        return
    texts = [node.get("text") for node in stories(app).values()]
    check("Hello\nWorld" in texts, f"the package's story: {texts}")
    image = app.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if check(image.get("ok") is True, f"ui.render of the page: {str(image)[:200]}"):
        red = ce.count_pixels(image, (72, 296, 172, 396), lambda r, g, b: r > 200 and g < 60 and b < 60)
        check(red > 5000, f"the package's picture is drawn where it stood on its page ({red} red pixels)")
    app.focus()
    app.key("ctrl+z")
    check(app.wait_until(lambda: "Hello\nWorld" not in [n.get("text") for n in stories(app).values()], 20),
          "ctrl+z takes the placed page back")


def placing_body(desk, program, _folder):
    app = desk.start(program, "placing")
    if app is None:
        return 1
    # The program reads files the control port names only inside its folder.
    files = make_files(app.write_root)
    if files is None:
        return 1
    word, rtf, idml = files
    check_word_or_rtf(app, word, "Word")
    check_word_or_rtf(app, rtf, "RTF")
    check_idml(app, idml)
    app.quit()
    desk.close()
    return None


def main():
    return xdesk.main(__doc__, "placing", placing_body, extra=("pandoc",))

if __name__ == "__main__":
    sys.exit(ce.exit_status(main()))
