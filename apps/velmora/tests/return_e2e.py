#!/usr/bin/env python3
"""Return pressed through the X server in a long threaded story: what the program composed is what a fresh open
of the saved file composes.

Starts the program on a virtual X server with a window manager (xdesk), builds a story threaded through some
thirty US Letter pages, puts the caret at its start with the type tool and presses Return (every later line of
the story moves), a letter, a BackSpace and Return again, through xdotool; then three Returns in half a second before a
later paragraph of the page in view, each while the rest of the thread the one before it moved is still being
composed. The story's report (lines, overset, page count)
and its PDF export, read page by page with Poppler's pdftotext, are taken from the edited document; the document
is saved, closed and opened again from the file, and the same report and export must come back.

Usage: return_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb, openbox,
xdotool, xprop or pdftotext is missing.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402
import xinput_e2e as xi  # noqa: E402  (typing's helpers: the story's text, waiting for typed keys)

check = ce.check
RECT = [36, 36, 576, 756]  # the text area of a Letter page with half-inch margins


def composition(app):
    """The first story's composition as the report gives it, with the page count; None when there is none."""
    summary = app.result("document.inspect") or {}
    stories = summary.get("stories") or []
    if not stories:
        return None
    story = stories[0]
    pages = sum(len(spread.get("pages", [])) for spread in summary.get("spreads", []))
    return {"lines": story["lines"], "overset": story["overset"], "paragraphs": story["paragraphs"],
            "frames": len(story["frames"]), "pages": pages}


def pdf_pages(app, name, pages):
    """The text of each page of the document's PDF export (pdftotext -layout), or None when it failed."""
    pdf = os.path.join(app.write_root, name)
    if not check(app.execute("file.exportPdf", {"path": pdf}, timeout=300).get("ok") is True, f"{name} exported"):
        return None
    texts = []
    for page in range(1, pages + 1):
        done, error = ce.tool_output(["pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-"], app.env)
        if not check(done is not None and done.returncode == 0, f"pdftotext reads page {page} of {name}: {error}"):
            return None
        texts.append(done.stdout.decode("utf-8", "replace"))
    return texts


def pressed(app, story, text, before, now, at, inserted, keys, delay, what):
    """The story's text once `keys`, pressed with the caret at `at` of its text `now`, have left `inserted`
    there, each new paragraph a line before the rest of the story (`text` with the composition `before` as
    it was made); None when they did not."""
    app.execute("text.select", {"story": story, "anchor": at, "focus": at})
    check(app.key(*keys, delay=delay), f"xdotool presses {what}")
    wanted = now[:at] + inserted + now[at:]
    got = xi.settled(app, lambda: xi.story_text(app, story), wanted)
    if not check(got == wanted, f"{what}: the keys land at {at}: {(got or '')[max(at - 4, 0):at + 20]!r}"):
        return None
    edited = composition(app)
    added = wanted.count("\n") - text.count("\n")
    check(edited is not None and edited["lines"] == before["lines"] + added and edited["paragraphs"] ==
          before["paragraphs"] + added, f"{what}: {added} paragraph breaks add as many lines: {before} -> {edited}")
    return wanted


def check_return_in_long_story(app):
    filler = "Words to fill the long story with, line after line of them, across the threaded pages. " * 5
    text = "\n".join(f"Paragraph {n}. {filler}" for n in range(250))
    if not check(app.execute("file.new", {"preset": "Letter", "pages": 2, "facingPages": False}).get("ok") is True,
                 "a new document for the long story"):
        return
    made = app.execute("frame.create", {"rect": RECT, "content": "text", "text": text}).get("result")
    threaded = made and app.execute("text.thread", {"from": made["id"], "rect": RECT, "spread": 1, "autoflow": True})
    if not check(threaded and threaded.get("ok") is True, f"the story threads on through new pages: {threaded}"):
        return
    story = made["story"]
    before = composition(app)
    if not check(before is not None and before["pages"] >= 20 and not before["overset"],
                 f"the story runs over many pages, none of it overset: {before}"):
        return
    app.call("ui.tool.select", {"tool": "type"})
    app.execute("view.goToPage", {"page": 1})
    # Only the last key leaves the story as wanted: no state on the way looks like the end.
    wanted = pressed(app, story, text, before, text, 0, "\n\n", ("Return", "x", "BackSpace", "Return"), 30,
                     "Return at the story's start")
    # Returns 150 ms apart at the start of a later paragraph on the page in view: each lands while
    # the rest of the thread the one before it moved is being composed still; what is read once that ends is
    # what a fresh open composes (below).
    wanted = wanted and pressed(app, story, text, before, wanted, wanted.index("Paragraph 2."), "\n\n\n",
                                ("Return", "Return", "Return"), 150, "three Returns in half a second")
    edited = wanted and composition(app)
    if not edited:
        return
    edited_pdf = pdf_pages(app, "edited.pdf", edited["pages"])

    path = os.path.join(app.write_root, "edited.velmora")
    check(app.execute("file.save", {"path": path}, timeout=300).get("ok") is True, "the edited story is saved")
    check(app.execute("file.close").get("ok") is True, "the edited document is closed")
    check(app.execute("file.open", {"path": path}, timeout=300).get("ok") is True, "the saved file opens")
    fresh = composition(app)
    check(fresh == edited, f"a fresh open composes the story as the edited program did: {edited} vs {fresh}")
    fresh_pdf = pdf_pages(app, "fresh.pdf", fresh["pages"] if fresh else 0)
    if edited_pdf is not None and fresh_pdf is not None:
        differing = [n + 1 for n, (a, b) in enumerate(zip(edited_pdf, fresh_pdf)) if a != b]
        if differing:
            print(f"page {differing[0]} edited:\n{edited_pdf[differing[0] - 1]}\nfresh:\n{fresh_pdf[differing[0] - 1]}")
        check(len(edited_pdf) == len(fresh_pdf) and not differing,
              f"every page exports alike from the edited program and the fresh open: pages {differing} differ")


def return_body(desk, program, folder):
    app = desk.start(program, "return")
    if app is None:
        return 1
    check_return_in_long_story(app)
    xdesk.no_sanitizer_reports(app)
    return None


def main():
    return xdesk.main(__doc__, "return", return_body, extra=("pdftotext",))


if __name__ == "__main__":
    sys.exit(ce.exit_status(main()))
