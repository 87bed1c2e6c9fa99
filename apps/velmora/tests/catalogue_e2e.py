#!/usr/bin/env python3
"""A catalogue-sized spread in the real program: 10,000 frames on one page, all of them selected with the
keyboard in the window (Ctrl+A through the X server), then the pointer moved over them; the window goes on
drawing frames (screenshots are answered, and only after a frame is drawn) and the document still holds every
frame, all selected.

Usage: catalogue_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb or
xdotool is missing. The program runs under Xvfb with openbox as its window manager where openbox is
installed; the processes started here are killed by their ids on the way out.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402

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


def window_point(client, env, window, fx, fy):
    """A screen point at a fraction of the canvas, from the window's place and the canvas rectangle."""
    done, _ = e2e.tool_output(["xdotool", "getwindowgeometry", "--shell", window], env)
    fields = dict(line.split("=", 1) for line in done.stdout.decode().split() if "=" in line) if done else {}
    rect = (client.call("ui.inspect").get("result") or {}).get("canvasRect") or [0, 0, 800, 600]
    return int(fields.get("X", 0)) + int(rect[0] + rect[2] * fx), int(fields.get("Y", 0)) + int(rect[1] + rect[3] * fy)


def frames_arrive(client, write_root, name):
    """A screenshot is answered only after a frame is drawn."""
    shot = os.path.join(write_root, name)
    reply = client.call("ui.screenshot", {"path": shot}, timeout=120) or {}
    return reply.get("ok") is True and os.path.exists(shot)


def check_ten_thousand_selected(client, env, write_root):
    ids = make_items(client)
    if not e2e.check(len(ids) == ROWS * PER_ROW, f"{ROWS * PER_ROW} frames are made: {len(ids)}"):
        return
    e2e.check(client.call("ui.tool.select", {"tool": "selection"}).get("ok") is True, "the selection tool")
    window = e2e.window_id(env)
    if not e2e.check(window is not None, "the window is found"):
        return
    e2e.tool_output(["xdotool", "windowactivate", "--sync", window], env)
    # A click on the pasteboard below the frames gives the canvas the keyboard and selects nothing.
    x, y = window_point(client, env, window, 0.9, 0.9)
    e2e.tool_output(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)
    e2e.tool_output(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env)
    deadline = time.monotonic() + 120
    items, chosen = selected(client)
    while time.monotonic() < deadline and len(chosen) != len(ids):
        time.sleep(0.5)
        items, chosen = selected(client)
    e2e.check(len(chosen) == len(ids) and sorted(chosen) == sorted(ids),
              f"Ctrl+A in the window selects every frame: {len(chosen)} of {len(ids)}")
    for step in range(6):
        x, y = window_point(client, env, window, 0.3 + 0.08 * step, 0.4)
        e2e.tool_output(["xdotool", "mousemove", "--sync", str(x), str(y)], env)
        if not e2e.check(frames_arrive(client, write_root, f"selected-{step}.png"),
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
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            e2e.skip(f"{tool} is not installed")
            return 77
    folder = tempfile.mkdtemp(prefix="velmora-catalogue-")
    try:
        server, display = e2e.start_xvfb()
        if not e2e.check(display is not None, "Xvfb starts"):
            return 1
        write_root = os.path.join(folder, "out")
        os.makedirs(write_root)
        env = dict(os.environ, DISPLAY=display, VELMORA_CONFIG_DIR=os.path.join(folder, "profile"),
                   VELMORA_AUTOMATION_WRITE=write_root, VELMORA_AUTOMATION_READ=write_root,
                   ASAN_OPTIONS="detect_leaks=0")
        if shutil.which("openbox"):
            e2e.spawn(["openbox"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL)
        else:
            e2e.skip("openbox is not installed: no window manager")
        app = e2e.spawn([program, "--control", "0"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE)
        errors = e2e.Stderr(app.stderr)
        found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
        if not e2e.check(found is not None, "the program reports its port"):
            print(errors.text())
            return 1
        client = e2e.served_client(int(found.group(1)))
        if not e2e.check(client is not None, "the control port serves"):
            return 1
        check_ten_thousand_selected(client, env, write_root)
        e2e.check(client.call("app.quit") is not None, "app.quit is answered")
        try:
            e2e.check(app.wait(timeout=60) == 0, "the program exits with status 0")
        except subprocess.TimeoutExpired:
            e2e.check(False, "the program exits after app.quit")
        client.close()
        text = errors.text()
        e2e.check("Sanitizer" not in text and "runtime error" not in text, "no sanitizer reports")
        e2e.check(server.poll() is None, "Xvfb ran to the end")
    finally:
        e2e.end_all()
        shutil.rmtree(folder, ignore_errors=True)
    if e2e.FAILURES:
        print(f"{len(e2e.FAILURES)} checks failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
