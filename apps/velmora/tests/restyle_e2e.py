#!/usr/bin/env python3
"""Restyling and closing a long threaded story in the real program, through its control port.

Builds a story of many paragraphs that flows through frames added as it needs them, composes it,
edits the paragraph style all of it uses (the story set smaller is not overset), applies another
style to the whole story (not overset either, and every paragraph takes it), then closes the
document and waits for the program's resident memory (VmRSS) to come back within 20 MB of what it
was before the document was opened (judged only for a program built without sanitizers: their
allocators keep freed memory).

Behaviour only, not time: the speed of these steps is measured by `scripts/bench restyle`.

Usage: restyle_e2e.py PROGRAM [PAGES]. Exit status 0 when every check passed, 1 on a failure, 77 when
Xvfb, xdotool or xprop is missing.
"""

import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402
import xdesk  # noqa: E402  (the window tests' shared runner)

SYLLABLES = ["ka", "lo", "ren", "mi", "sta", "vor", "el", "tu", "an", "dri", "shi", "po", "ne", "qua"]
# Memory the closed document may leave behind over the idle process.
CLOSED_SLACK_MB = 20


def novel(characters):
    """Words of a made-up language in paragraphs of 60 to 200 words."""
    rng = random.Random(7)
    paragraphs, words, size = [], [], 0
    length = 100
    while size < characters:
        word = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
        words.append(word)
        size += len(word) + 1
        if len(words) >= length:
            paragraphs.append(" ".join(words) + ".")
            words, length = [], rng.randint(60, 200)
    if words:
        paragraphs.append(" ".join(words) + ".")
    return "\n".join(paragraphs)


def run(client, command, params=None):
    reply = client.call("engine.execute", {"command": command, "params": params or {}}, timeout=300)
    if not e2e.check(reply is not None and reply.get("ok") is True, f"{command}: {reply}"):
        return None
    return reply.get("result")


def rss_mb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return -1.0


def settled_rss(pid, limit=20.0):
    """The resident size once it stops falling (frees may finish in the background)."""
    last = rss_mb(pid)
    until = time.monotonic() + limit
    while time.monotonic() < until:
        time.sleep(0.5)
        now = rss_mb(pid)
        if now >= last - 0.25:
            return now
        last = now
    return last


def sanitized(pid):
    """Whether the program runs under a sanitizer, whose allocator keeps what is freed (RSS says nothing then)."""
    with open(f"/proc/{pid}/maps", encoding="ascii", errors="replace") as maps:
        return any(name in maps.read() for name in ("libasan", "libtsan", "libubsan"))


def story_of(client):
    document = run(client, "document.inspect")
    return document["stories"][0] if document and document.get("stories") else None


def check_restyle_and_close(client, pid, pages):
    idle = settled_rss(pid)
    text = novel(pages * 1400)
    if run(client, "file.new", {"width": 360, "height": 552, "pages": 2, "facingPages": False,
                                "margins": 36}) is None:
        return
    made = run(client, "frame.create", {"spread": 0, "rect": [36, 36, 324, 516], "content": "text", "text": text})
    if made is None:
        return
    if run(client, "text.thread", {"from": made["id"], "rect": [36, 36, 324, 516], "spread": 1,
                                   "autoflow": True}) is None:
        return
    story = story_of(client)
    if not e2e.check(story is not None and not story["overset"], f"the novel flows into frames: {story}"):
        return
    print(f"novel: {story['paragraphs']} paragraphs, {story['lines']} lines in {len(story['frames'])} frames")
    composed = settled_rss(pid)

    run(client, "style.paragraph.edit", {"name": "[Basic Paragraph]", "chars": {"size": 10}})
    restyled = story_of(client)
    e2e.check(restyled is not None and not restyled["overset"], f"the restyled story is not overset: {restyled}")
    e2e.check(restyled is not None and restyled["lines"] < story["lines"],
              f"the smaller type sets fewer lines: {restyled and restyled['lines']} vs {story['lines']}")

    run(client, "style.paragraph.create", {"name": "Body", "chars": {"size": 9.5}})
    run(client, "text.select", {"story": story["id"], "anchor": 0, "focus": story["length"]})
    run(client, "style.paragraph.apply", {"name": "Body"})
    applied = story_of(client)
    e2e.check(applied is not None and not applied["overset"], f"the story in Body is not overset: {applied}")
    e2e.check(applied is not None and applied["lines"] < restyled["lines"],
              f"Body sets every paragraph smaller: {applied and applied['lines']} vs {restyled['lines']}")

    run(client, "file.close", {})
    closed = settled_rss(pid)
    print(f"RSS: idle {idle:.1f} MB, composed {composed:.1f} MB, after close {closed:.1f} MB")
    if sanitized(pid):
        print("the memory given back is not judged under a sanitizer")
        return
    e2e.check(closed - idle <= CLOSED_SLACK_MB,
              f"closing gives the document's memory back: {closed - idle:.1f} MB over idle "
              f"(at most {CLOSED_SLACK_MB}; {composed - idle:.1f} MB while open)")


def restyle_body(desk, program, folder):
    pages = int(sys.argv[2]) if len(sys.argv) == 3 else 120
    app = desk.start(program, "restyle")
    if app is None:
        return 1
    time.sleep(3)  # the start-up's own allocations settle before the idle size is taken
    check_restyle_and_close(app.client, app.process.pid, pages)
    app.client.call("app.quit")
    return None


def main():
    return xdesk.main(__doc__, "restyle", restyle_body, manager=False, optional_args=1)


if __name__ == "__main__":
    sys.exit(e2e.exit_status(main()))
