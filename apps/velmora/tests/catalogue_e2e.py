#!/usr/bin/env python3
"""A catalogue-sized spread in the real program: 10,000 frames on one page, all of them selected with the
keyboard in the window (Ctrl+A through the X server), then the pointer moved over them; the window goes on
drawing frames (screenshots are answered, and only after a frame is drawn) and the document still holds every
frame, all selected.

Usage: catalogue_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb,
xdotool or xprop is missing. The program runs under Xvfb with openbox as its window manager where openbox is
installed; the processes started here are killed by their ids on the way out.
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402
import xdesk  # noqa: E402

ROWS = 10
PER_ROW = 1000


def make_items(client):
    """Ten rows of a small frame and 999 steps of it; answers the ids made."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=300) or {}

    if not e2e.check(run("file.new", {"pages": 1}).get("ok") is True, "file.new"):
        return []
    ids = []
    for row in range(ROWS):
        y = 60 + row * 50
        made = run("frame.create", {"rect": [40, y, 44, y + 4], "content": "unassigned"})
        if not e2e.check(made.get("ok") is True, f"frame.create: {made}"):
            return []
        first = made["result"]["id"]
        copies = run("edit.stepAndRepeat", {"count": PER_ROW - 1, "dx": 0.5, "dy": 0, "ids": [first]})
        if not e2e.check(copies.get("ok") is True, f"edit.stepAndRepeat: {str(copies)[:300]}"):
            return []
        ids += [first] + copies["result"]["ids"]
    run("edit.deselectAll")
    return ids


def selected(client):
    summary = client.call("document.inspect", timeout=300) or {}
    result = summary.get("result") or {}
    items = [item["id"] for spread in result.get("spreads", []) for item in spread.get("items", [])]
    return items, ((result.get("selection") or {}).get("items") or [])


def canvas_point(app, fx, fy):
    """A window point at a fraction of the canvas rectangle."""
    rect = (app.result("ui.inspect") or {}).get("canvasRect") or [0, 0, 800, 600]
    return int(rect[0] + rect[2] * fx), int(rect[1] + rect[3] * fy)


def frames_arrive(client, write_root, name):
    """A screenshot is answered only after a frame is drawn."""
    shot = os.path.join(write_root, name)
    reply = client.call("ui.screenshot", {"path": shot}, timeout=120) or {}
    return reply.get("ok") is True and os.path.exists(shot)


def check_ten_thousand_selected(app):
    client = app.client
    ids = make_items(client)
    if not e2e.check(len(ids) == ROWS * PER_ROW, f"{ROWS * PER_ROW} frames are made: {len(ids)}"):
        return
    e2e.check(client.call("ui.tool.select", {"tool": "selection"}).get("ok") is True, "the selection tool")
    e2e.check(app.focus(), "the window takes the keyboard again")
    # A click on the pasteboard below the frames gives the canvas the keyboard and selects nothing.
    app.click(*canvas_point(app, 0.9, 0.9))
    app.key("ctrl+a")
    deadline = time.monotonic() + 120
    items, chosen = selected(client)
    while time.monotonic() < deadline and len(chosen) != len(ids):
        time.sleep(0.5)
        items, chosen = selected(client)
    e2e.check(len(chosen) == len(ids) and sorted(chosen) == sorted(ids),
              f"Ctrl+A in the window selects every frame: {len(chosen)} of {len(ids)}")
    for step in range(6):
        app.move(*canvas_point(app, 0.3 + 0.08 * step, 0.4))
        if not e2e.check(frames_arrive(client, app.write_root, f"selected-{step}.png"),
                         f"a frame arrives after pointer move {step + 1} with every frame selected"):
            return
    items, chosen = selected(client)
    e2e.check(sorted(items) == sorted(ids) and len(chosen) == len(ids),
              f"the document keeps its frames, all selected: {len(items)}, {len(chosen)}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    manager = shutil.which("openbox") is not None
    lacking = xdesk.missing_tools(manager=False)
    if lacking:
        e2e.skip(f"not installed: {', '.join(lacking)}")
        return 77
    if not manager:
        e2e.skip("openbox is not installed: no window manager")
    folder = tempfile.mkdtemp(prefix="velmora-catalogue-")
    try:
        desk = xdesk.Desk.open(folder, manager=manager)
        if desk is None:
            return 1
        app = desk.start(program, "catalogue")
        if app is None:
            return 1
        check_ten_thousand_selected(app)
        app.quit(deadline=60)
        e2e.check(desk.server.poll() is None, "Xvfb ran to the end")
    finally:
        e2e.end_all()
        shutil.rmtree(folder, ignore_errors=True)
    if e2e.FAILURES:
        print(f"{len(e2e.FAILURES)} checks failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(e2e.exit_status(main()))
