#!/usr/bin/env python3
"""A book-shaped document built through the control port of the real program, checked in its PDF.

Builds a story of chapters (headings in a "Heading" style), footnotes numbered again on every page,
cross-references before and after their headings, index marks on accented topics, a table of
contents on the first page and an index on the second; exports it to PDF and reads each page with `pdftotext`:
every contents entry and cross-reference names the page its heading prints on, the footnote numbers
of every page run 1, 2, 3, ... in order, and the index files its topics in the collation order of
the document's language (English).

Usage: longdoc_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb,
xdotool, xprop or pdftotext is missing.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402
import xdesk  # noqa: E402  (the window tests' shared runner)

CHAPTERS = 20
# The topics in the order English collation files them (accents second to the base letter).
TOPICS_IN_ORDER = ["Ångström", "apple", "Çelik", "Éclair", "œuvre", "über", "Zebra"]
FILLER = "The quick brown fox jumps over the lazy dog near the river bank, again and again. " * 5


def body():
    """The story's text: per chapter a heading, paragraphs with tokens where notes, index marks and
    cross-references go: [nK] a footnote, [iK] an index mark, [xK] a cross-reference to chapter K."""
    paragraphs = []
    notes = 0
    for k in range(CHAPTERS):
        paragraphs.append(f"Chapter {k}")
        for p in range(6):
            text = FILLER
            if p % 2 == 0:
                text += f"[n{notes}] more words follow the note. "
                notes += 1
            if p == 1:
                text += f"[n{notes}] and a second. "
                notes += 1
            if p == 2:
                text += f"[i{k % len(TOPICS_IN_ORDER)}] "
            if p == 3:
                # One before its heading (a later chapter), one after it (an earlier one).
                text += f"See [x{(k + 2) % CHAPTERS}], [x{(k + 5) % CHAPTERS}] and [x{(k + CHAPTERS - 1) % CHAPTERS}]. "
            paragraphs.append(text)
    return "\n".join(paragraphs), notes


def run(client, command, params=None):
    reply = client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    if not e2e.check(reply is not None and reply.get("ok") is True, f"{command}: {reply}"):
        return None
    return reply.get("result")


def find(client, text):
    found = run(client, "find.find", {"find": text})
    return found[0] if found else None


def select(client, story, start, end=None):
    return run(client, "text.select", {"story": story, "anchor": start, "focus": start if end is None else end})


def build(client, notes):
    text, _ = body()
    if run(client, "file.new", {"preset": "Letter", "pages": 4, "facingPages": False}) is None:
        return False
    run(client, "style.paragraph.create", {"name": "Heading", "chars": {"size": 16}, "para": {"spaceBefore": 6}})
    made = run(client, "frame.create", {"spread": 2, "rect": [54, 54, 558, 738], "content": "text", "text": text})
    if made is None:
        return False
    story = made["story"]
    if run(client, "text.thread", {"from": made["id"], "rect": [54, 54, 558, 738], "spread": 3,
                                   "autoflow": True}) is None:
        return False
    for k in range(CHAPTERS):
        at = find(client, f"Chapter {k}")
        if at is None:
            return False
        select(client, story, at["start"], at["end"])
        run(client, "style.paragraph.apply", {"name": "Heading"})
    run(client, "footnote.options", {"restart": "page"})
    run(client, "xref.defineFormat", {"name": "Ref", "definition": "[see the chapter called <paraText />, which starts on p. <pageNum />]"})
    for n in range(notes):
        at = find(client, f"[n{n}]")
        if at is None:
            return False
        select(client, story, at["end"])
        run(client, "footnote.insert", {"text": f"Note {n}"})
    for k in range(len(TOPICS_IN_ORDER)):
        at = find(client, f"[i{k}]")
        if at is None:
            continue
        select(client, story, at["end"])
        run(client, "index.addReference", {"topic": TOPICS_IN_ORDER[k]})
    for k in range(CHAPTERS):
        while True:
            at = find(client, f"[x{k}]")
            if at is None:
                break
            select(client, story, at["start"], at["end"])
            if run(client, "xref.insert", {"paragraph": f"Chapter {k}", "format": "Ref"}) is None:
                return False
    run(client, "toc.generate", {"styles": ["Heading"], "title": "Contents", "page": 1, "rect": [54, 54, 558, 738]})
    run(client, "index.generate", {"title": "Index", "page": 2, "rect": [54, 54, 558, 738]})
    return True


def pages_text(pdf, env):
    done, error = e2e.tool_output(["pdfinfo", pdf], env)
    count = int(re.search(r"Pages:\s+(\d+)", done.stdout.decode()).group(1)) if done else 0
    out = []
    for page in range(1, count + 1):
        done, error = e2e.tool_output(["pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-"], env)
        out.append(done.stdout.decode() if done else "")
    return out


def check_pdf(pages):
    heading_page = {}
    for number, text in enumerate(pages, start=1):
        if number <= 2:
            continue
        for line in text.splitlines():
            found = re.fullmatch(r"\s*Chapter (\d+)\s*", line)
            if found:
                heading_page[int(found.group(1))] = number
    e2e.check(sorted(heading_page) == list(range(CHAPTERS)), f"every heading prints: {sorted(heading_page)}")
    # The contents on page 1.
    contents = {}
    for line in pages[0].splitlines():
        found = re.fullmatch(r"\s*Chapter (\d+)[\s.]*?(\d+)\s*", line)
        if found:
            contents[int(found.group(1))] = int(found.group(2))
    e2e.check(contents == heading_page, f"the contents name the pages of the headings: {contents} vs {heading_page}")
    # Cross-references (a reference may break over lines: read the page as one text).
    refs = 0
    for number, text in enumerate(pages, start=1):
        for found in re.finditer(r"\[see the chapter called Chapter (\d+), which starts on p\. (\d+)\]", " ".join(text.split())):
            refs += 1
            chapter, page = int(found.group(1)), int(found.group(2))
            e2e.check(heading_page.get(chapter) == page,
                      f"the cross-reference on page {number} to chapter {chapter} names page {page}, "
                      f"it prints on {heading_page.get(chapter)}")
    e2e.check(refs >= CHAPTERS, f"the cross-references print: {refs}")
    # Footnotes: per page, the notes' labels count 1, 2, 3, ... in order.
    for number, text in enumerate(pages, start=1):
        labels = [int(m.group(1)) for m in re.finditer(r"(?m)^\s*(\d+)\s*Note \d+\s*$", text)]
        e2e.check(labels == list(range(1, len(labels) + 1)), f"the footnotes of page {number} count from 1: {labels}")
    # The index on page 2: its topics in English collation order.
    shown = []
    for line in pages[1].splitlines():
        words = line.replace(",", " ").split()
        if words and words[0] in TOPICS_IN_ORDER and words[0] not in shown:
            shown.append(words[0])
    e2e.check(shown == TOPICS_IN_ORDER, f"the index files its topics in collation order: {shown}")


def longdoc_body(desk, program, folder):
    app = desk.start(program, "longdoc")
    if app is None:
        return 1
    _, notes = body()
    if build(app.client, notes):
        pdf = os.path.join(app.write_root, "book.pdf")
        if run(app.client, "file.exportPdf", {"path": pdf}) is not None:
            check_pdf(pages_text(pdf, app.env))
    app.client.call("app.quit")
    return None


def main():
    return xdesk.main(__doc__, "longdoc", longdoc_body, extra=("pdftotext",), manager=False)


if __name__ == "__main__":
    sys.exit(e2e.exit_status(main()))
