#!/usr/bin/env python3
"""pandoc_outline.py FILE FORMAT [--no-headings]

Prints what pandoc reads from FILE (read as FORMAT) as an outline, one line a
block, for comparison with what the text importer reads from the same file:

  H1 text              a heading and its level
  P text               a paragraph
  LB0 text / LN0 text  the first paragraph of a bulleted / numbered list item
                       and its nesting level; "LN0@3" where a list starts at 3
  T rows x cols        a table, then "C row,col text" for each cell at its
                       grid position (the text of its paragraphs), followed
                       by "M rows x cols" for a merged cell (cells it covers
                       are not listed) and by the lists and tables in the
                       cell, each line indented by two spaces
  A text -> address    a hyperlink (after the blocks, in order); a link to a
                       place in the file as "place: " and the text from the
                       bookmark to the end of its paragraph
  N text               a footnote (after the links, in order)

Text is flattened and its white space collapsed. With --no-headings,
headings are written as paragraphs (for files that mark none by style).
"""
import json
import subprocess
import sys


def inline_text(inlines, links, notes):
    out = []
    for item in inlines:
        kind = item["t"]
        c = item.get("c")
        if kind == "Str":
            out.append(c)
        elif kind in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif kind in ("Emph", "Strong", "Underline", "Strikeout", "SmallCaps", "Superscript", "Subscript"):
            out.append(inline_text(c, links, notes))
        elif kind == "Span":
            out.append(inline_text(c[1], links, notes))
        elif kind == "Quoted":
            quote = ("\u201c", "\u201d") if c[0]["t"] == "DoubleQuote" else ("\u2018", "\u2019")
            out.append(quote[0] + inline_text(c[1], links, notes) + quote[1])
        elif kind == "Link":
            text = inline_text(c[1], links, notes)
            target = c[2][0]
            if target.startswith("#") and target[1:] in ANCHORS:
                target = "place: " + ANCHORS[target[1:]]
            links.append(f"A {collapse(text)} -> {target}")
            out.append(text)
        elif kind in ("Code", "Math"):
            out.append(c[1])
        elif kind == "Note":
            notes.append("N " + collapse(" ".join(block_texts(c, links, notes))))
    return "".join(out)


# Bookmark name → the text from the bookmark to the end of its paragraph.
ANCHORS = {}


def find_anchors(node, rest=None):
    """Fills ANCHORS from the anchor spans pandoc reads from bookmarks."""
    if isinstance(node, dict):
        if node.get("t") in ("Para", "Plain"):
            items = node["c"]
            for k, item in enumerate(items):
                if item.get("t") == "Span" and "anchor" in item["c"][0][1]:
                    ANCHORS.setdefault(item["c"][0][0], collapse(inline_text(items[k:], [], [])))
        for value in node.values():
            find_anchors(value)
    elif isinstance(node, list):
        for value in node:
            find_anchors(value)


def collapse(text):
    return " ".join(text.split())


def block_texts(blocks, links, notes):
    texts = []
    for block in blocks:
        if block["t"] in ("Para", "Plain"):
            texts.append(inline_text(block["c"], links, notes))
        elif block["t"] == "Header":
            texts.append(inline_text(block["c"][2], links, notes))
    return texts


def cell_text(cell, links, notes):
    return collapse(" ".join(block_texts(cell[4], links, notes)))


def cell_blocks(cell, lines, links, notes, headings):
    """The lists and tables of a cell, their lines indented."""
    inner = []
    outline([b for b in cell[4] if b["t"] not in ("Para", "Plain", "Header")], inner, links, notes, headings)
    lines.extend("  " + line for line in inner)


def outline(blocks, lines, links, notes, headings, level=0, list_kind=None):
    for block in blocks:
        kind = block["t"]
        c = block.get("c")
        if kind == "Header":
            text = collapse(inline_text(c[2], links, notes))
            lines.append(f"H{c[0]} {text}" if headings else f"P {text}")
        elif kind in ("Para", "Plain"):
            lines.append(f"P {collapse(inline_text(c, links, notes))}")
        elif kind in ("BulletList", "OrderedList"):
            items = c if kind == "BulletList" else c[1]
            start = 1 if kind == "BulletList" else c[0][0]
            tag = "LB" if kind == "BulletList" else "LN"
            for k, item in enumerate(items):
                first = True
                # pandoc quotes an item indented past its level: its paragraph is still the item's.
                if item and item[0]["t"] == "BlockQuote" and item[0]["c"] and item[0]["c"][0]["t"] in ("Para", "Plain"):
                    item = item[0]["c"] + item[1:]
                for inner in item:
                    if inner["t"] in ("Para", "Plain") and first:
                        mark = f"{tag}{level}" + (f"@{start}" if k == 0 and start != 1 else "")
                        lines.append(f"{mark} {collapse(inline_text(inner['c'], links, notes))}")
                        first = False
                    else:
                        outline([inner], lines, links, notes, headings, level + 1)
        elif kind == "Table":
            head, bodies = c[3], c[4]
            rows = list(head[1])
            for body in bodies:
                rows.extend(body[2])
                rows.extend(body[3])
            # Each cell's grid column: the first one no cell above covers.
            covered = set()
            placed = []
            for r, row in enumerate(rows):
                col = 0
                for cell in row[1]:
                    while (r, col) in covered:
                        col += 1
                    row_span, col_span = cell[2], cell[3]
                    for dr in range(row_span):
                        for dc in range(col_span):
                            covered.add((r + dr, col + dc))
                    placed.append((r, col, row_span, col_span, cell))
                    col += col_span
            cols = max((col + 1 for _, col in covered), default=0)
            lines.append(f"T {len(rows)} x {cols}")
            for r, col, row_span, col_span, cell in placed:
                lines.append(f"C {r},{col} {cell_text(cell, links, notes)}")
                if row_span > 1 or col_span > 1:
                    lines.append(f"M {row_span} x {col_span}")
                cell_blocks(cell, lines, links, notes, headings)
        elif kind in ("Div", "BlockQuote"):
            outline(c[1] if kind == "Div" else c, lines, links, notes, headings, level)


def main():
    path, reader = sys.argv[1], sys.argv[2]
    headings = "--no-headings" not in sys.argv[3:]
    read = subprocess.run(["pandoc", "-f", reader, "-t", "json", path], capture_output=True, text=True, check=True)
    document = json.loads(read.stdout)
    lines, links, notes = [], [], []
    find_anchors(document["blocks"])
    outline(document["blocks"], lines, links, notes, headings)
    for line in lines + links + notes:
        print(line)


if __name__ == "__main__":
    main()
