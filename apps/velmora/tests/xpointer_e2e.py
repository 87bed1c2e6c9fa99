#!/usr/bin/env python3
"""The real pointer: mouse drags and clicks sent through the X server (XTest, by xdotool) to the program's window
on Xvfb under the openbox window manager, as a person makes them; results read through the control port and
X-server captures of the window (ImageMagick's `import -window`), never through the port's own input queue.

Checks: a rectangle-frame drag makes a frame of the dragged size; a Selection drag moves it by the dragged distance;
Hand and middle-button drags pan by exactly the dragged distance; a scrollbar thumb drag scrolls; a drag in a text
frame 0.9 s after a triple click selects the dragged range, a drag across a table selects the text from the press
to the release with the table whole, and the Arabic interface draws its labels whole with no
pointer move, with its chrome mirrored (the Tools panel at the right, the dock at the left, File's menu opened by a
real click where File stands at the right end of the bar; the usual sides again in English) (both with the window
manager); a panel tab dragged
out floats where it is dropped, its window moves by its grip and docks again on the tab strip; a click on each menu
title shows its popup 0.5 s later with no further input; the wheel scrolls the dock's icon column; a window made
200 × 150 keeps its least size of 900 × 560; a blinking caret costs under 2 % of a core when idle.
The drags run once with the window manager and once without.

Usage: xpointer_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb, xdotool or
ImageMagick's import is missing (openbox missing: the checks run without a window manager).
"""

import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as harness  # noqa: E402
import xdesk  # noqa: E402

check = harness.check

# ---- the program on a desk (xdesk): its window, input through the X server, captures -------------------------------


def inspect(app):
    return app.result("ui.inspect") or {}


def drag(app, start, end, button=1):
    """A drag with a pause after each step and time for the program to take the release."""
    return app.drag(start, end, button=button, pause=0.1, settle=0.4)


# ---- the canvas ---------------------------------------------------------------------------------------------------


def items(app):
    summary = app.call("document.inspect").get("result") or {}
    return {item["id"]: item for spread in summary.get("spreads", []) for item in spread.get("items", [])}


def canvas_middle(report):
    x, y, width, height = report["canvasRect"]
    return x + width / 2, y + height / 2


def view_of(app):
    view = inspect(app).get("view") or {}
    return view.get("origin", {}).get("x"), view.get("origin", {}).get("y"), view.get("zoom")


def check_frame_drags(app, what):
    """A rectangle-frame drag of 200 × 120 pixels makes one frame of that size (snapping may pull an edge by its
    4-pixel zone) and opens no size dialog; the Selection tool dragging its middle moves it by the dragged
    distance."""
    opened = app.execute("file.new", {"pages": 1})
    if not check(opened.get("ok") is True, f"file.new ({what}): {opened}"):
        return
    time.sleep(0.5)
    report = inspect(app)
    zoom = (report.get("view") or {}).get("zoom") or 1
    cx, cy = canvas_middle(report)
    check(app.call("ui.tool.select", {"tool": "rectangleFrame"}).get("ok") is True, "the rectangle frame tool")
    before = items(app)
    start, end = (cx - 100, cy - 60), (cx + 100, cy + 60)
    drag(app, start, end)
    check(inspect(app).get("dialog") is None, f"the frame drag opens no dialog ({what}): {inspect(app).get('dialog')}")
    made = [item for key, item in items(app).items() if key not in before]
    if not check(len(made) == 1, f"the rectangle frame drag makes one frame ({what}): {made}"):
        app.call("ui.dialog.cancel")
        return
    x0, y0, x1, y1 = made[0]["bounds"]
    slack = 4.5 / zoom
    check(abs((x1 - x0) - 200 / zoom) <= 2 * slack and abs((y1 - y0) - 120 / zoom) <= 2 * slack,
          f"the frame is of the dragged size, {200 / zoom:.2f} × {120 / zoom:.2f} ({what}): {made[0]['bounds']}")

    check(app.call("ui.tool.select", {"tool": "selection"}).get("ok") is True, "the selection tool")
    drag(app, (cx + 10, cy + 5), (cx + 10 + 90, cy + 5 + 60))
    moved = items(app).get(made[0]["id"]) or {}
    m0, n0, m1, n1 = moved.get("bounds") or [0, 0, 0, 0]
    check(abs((m0 - x0) - 90 / zoom) <= slack and abs((n0 - y0) - 60 / zoom) <= slack and
          abs((m1 - m0) - (x1 - x0)) < 0.01,
          f"the selection drag moves the frame by {90 / zoom:.2f}, {60 / zoom:.2f} ({what}): "
          f"{made[0]['bounds']} → {moved.get('bounds')}")


def text_selection(app):
    text = ((app.result("document.inspect") or {}).get("selection") or {}).get("text")
    return (text["anchor"], text["focus"]) if text else None


def new_zoomed_document(app):
    """A new one-page document at 200 %; whether both were done."""
    opened = app.execute("file.new", {"pages": 1})
    zoomed = app.execute("view.zoom", {"zoom": 2})
    if not check((opened or {}).get("ok") is True and (zoomed or {}).get("ok") is True,
                 f"a new document, then a zoom of 200 %: {opened}, {zoomed}"):
        return False
    time.sleep(0.5)
    return True


def check_triple_click_then_drag(app):
    """In a text frame drawn with the type tool, a triple click selects the line under it, and a drag started
    0.9 s after it selects the dragged range, from the press to the release, not a line. Two ways that went
    wrong now and then are brought about every time: the 200 % zoom is asked for right after the new document
    opens, answered before the canvas has shown it (the canvas's first fit used to undo it, and the lines were
    not where the test pointed); and the drag's last move comes with its release (the program is stopped while
    they are sent, so it reads them in one frame, whose movement used to be lost)."""
    if not new_zoomed_document(app):
        return
    report = inspect(app)
    if not check((report.get("view") or {}).get("zoom") == 2 and report.get("canvasRect"),
                 f"the new document's page stays at 200 %: {report.get('view')}"):
        return
    cx, cy = canvas_middle(report)
    left, top = cx - 200, cy - 100
    app.call("ui.tool.select", {"tool": "type"})
    drag(app, (left, top), (cx + 200, cy + 100))
    typed = app.execute("text.insert", {"text": "alpha beta gamma\ndelta epsilon zeta\neta theta iota"})
    if not check(typed.get("ok") is True and text_selection(app) is not None, f"a text frame with three lines: {typed}"):
        return
    first, second = top + 14, top + 14 + 29  # the middles of the first two lines at 12 pt on 14.4 pt, 200 %
    app.move(left + 30, first)
    app.xdotool("click", "--repeat", "3", "--delay", "60", "1")
    check(app.wait_until(lambda: text_selection(app) == (0, 16), 10),
          f"a triple click selects the first line: {text_selection(app)}")
    time.sleep(0.9)
    app.move(left + 8, second)
    app.button_down()
    pressed = app.wait_until(lambda: text_selection(app) in ((17, 17), (18, 18)), 10)
    check(pressed, f"the press puts the caret in the second line: {text_selection(app)}")
    os.kill(app.process.pid, signal.SIGSTOP)
    try:
        app.move(left + 90, second)
        app.button_up()
    finally:
        os.kill(app.process.pid, signal.SIGCONT)
    got = app.wait_until(lambda: (lambda t: t if t and t[0] != t[1] else None)(text_selection(app)), 10)
    got = got or text_selection(app)
    check(got is not None and got[0] in (17, 18) and 18 < got[1] < 34,
          f"a drag 0.9 s after the triple click selects the dragged part of the second line: {got}")
    app.call("ui.tool.select", {"tool": "selection"})


def check_drag_across_table(app):
    """A type-tool drag from a word above a table, across the table, to below the text after it selects the text
    from the press to the release in reading order, the table whole, both ways; the Backspace that follows deletes
    that range (the table with it), not one letter."""
    if not new_zoomed_document(app):
        return
    cx, cy = canvas_middle(inspect(app))
    left, top = cx - 200, cy - 150
    app.call("ui.tool.select", {"tool": "type"})
    drag(app, (left, top), (cx + 200, cy + 150))
    typed = app.execute("text.insert", {"text": "alpha beta gamma\ndelta epsilon"})
    text = ((app.result("document.inspect") or {}).get("selection") or {}).get("text") or {}
    story = text.get("story")
    made = story is not None and app.execute("text.select", {"story": story, "anchor": 16}).get("ok") is True and \
        app.execute("table.insert", {"rows": 2, "columns": 2}).get("ok") is True
    if not check(typed.get("ok") is True and made, f"a text frame with a table between two lines: {typed}"):
        return
    size = len("alpha beta gamma\n\ue009\ndelta epsilon".encode())
    table_end = len("alpha beta gamma\n\ue009\n".encode())
    first, below = top + 14, top + 290  # the first line's middle; under the last line, inside the frame
    for start, end, want in (((left + 70, first), (left + 60, below), "forwards"),
                             ((left + 60, below), (left + 70, first), "backwards")):
        app.execute("text.select", {"story": story, "anchor": 0})
        drag(app, start, end)
        got = app.wait_until(lambda: (lambda t: t if t and t[0] != t[1] else None)(text_selection(app)), 10)
        got = got or text_selection(app)
        low, high = (got[0], got[1]) if want == "forwards" else (got[1], got[0]) if got else (None, None)
        check(got is not None and low is not None and 0 < low < 16 and table_end < high <= size,
              f"a drag {want} across the table selects from the word to the line below, the table with it: {got}")
    app.key("BackSpace")

    def story_text():
        return ((app.execute("story.get", {"story": story}) or {}).get("result") or {}).get("text")
    app.wait_until(lambda: "\ue009" not in (story_text() or "\ue009"), 10)
    left_text = story_text()
    check(left_text is not None and "\ue009" not in left_text and left_text.startswith("alpha") and
          len(left_text.encode()) == size - (high - low),
          f"Backspace deletes the dragged range, the table with it: {left_text!r}")
    app.call("ui.tool.select", {"tool": "selection"})


def check_pan_drags(app, what):
    """The Hand tool and a middle-button drag with the Selection tool pan by exactly the dragged distance."""
    for tool, button in (("hand", 1), ("selection", 2)):
        check(app.call("ui.tool.select", {"tool": tool}).get("ok") is True, f"the {tool} tool")
        cx, cy = canvas_middle(inspect(app))
        x0, y0, zoom = view_of(app)
        drag(app, (cx, cy), (cx + 100, cy + 50), button=button)
        x1, y1, zoom1 = view_of(app)
        if not check(None not in (x0, y0, x1, y1, zoom) and zoom1 == zoom, f"the view after the {tool} drag ({what})"):
            continue
        check(abs((x0 - x1) * zoom - 100) < 0.01 and abs((y0 - y1) * zoom - 50) < 0.01,
              f"the {tool} drag with button {button} pans by 100, 50 pixels ({what}): {(x0 - x1) * zoom:.3f}, "
              f"{(y0 - y1) * zoom:.3f}")


def thumb_run(column):
    """The longest run of rows of the lightest colour in a one-pixel column: (start, length)."""
    pixels = [column[i:i + 3] for i in range(0, len(column), 3)]
    thumb = max(set(pixels), key=sum)
    best, start = (0, 0), None
    for i, p in enumerate(pixels + [b""]):
        if p == thumb and start is None:
            start = i
        elif p != thumb and start is not None:
            best = max(best, (i - start, start))
            start = None
    return best[1], best[0]


def check_scrollbar_drag(app, what):
    """Dragging the vertical scrollbar's thumb by 40 pixels scrolls by 40 × visible / thumb length (not the page
    of a track click), in the direction of the drag."""
    report = inspect(app)
    x, y, width, height = report["canvasRect"]
    column = app.pixels((int(x + width + 5), int(y), 1, int(height)))
    if not check(column is not None, f"a capture of the scrollbar ({what})"):
        return
    start, length = thumb_run(column[2])
    if not check(length > 8, f"the scrollbar shows a thumb ({what}): {start}, {length}"):
        return
    _, y0, zoom = view_of(app)
    grab = y + start + length / 2
    drag(app, (x + width + 5, grab), (x + width + 5, grab + 40))
    _, y1, _ = view_of(app)
    expected = 40 * height / (length + 4)  # the thumb is drawn 2 pixels inside each end
    scrolled = (y1 - y0) * zoom if None not in (y0, y1, zoom) else 0
    check(0.8 * expected <= scrolled <= 1.2 * expected,
          f"the thumb drag scrolls about {expected:.1f} pixels down ({what}): {scrolled:.1f}")


# ---- the dock -----------------------------------------------------------------------------------------------------

DOCK = {"root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5},
                          "first": {"Tabs": {"panels": ["pages"], "active": 0}},
                          "second": {"Tabs": {"panels": ["layers"], "active": 0}}}},
        "floating": []}


def docking(app):
    return (inspect(app).get("ui") or {}).get("docking") or {}


def check_dock_drags(app, what):
    """The pages tab (over layers in the dock) dragged onto the start screen floats with its grab point under the
    drop point, at its group's size; its window dragged by the grip moves by the dragged distance; dropped by the
    grip beyond the layers tab on the dock's tab strip it docks there again, after layers."""
    width, height = inspect(app).get("window") or [0, 0]
    left, top = width - 310, 43  # the dock below the 43-point application bar
    if not check(docking(app) == DOCK, f"the stored dock is drawn ({what}): {docking(app)}"):
        return
    grab, drop = (left + 20, top + 13), (left - 400, top + 200)
    drag(app, grab, drop)
    layout = docking(app)
    windows = layout.get("floating") or []
    rect = windows[0].get("rect") if windows else [0, 0, 0, 0]
    half = (height - 17 - top - 4) / 2
    check(len(windows) == 1 and windows[0].get("panels") == ["pages"] and
          abs(rect[0] - (drop[0] - 20)) < 0.5 and abs(rect[1] - (drop[1] - 13)) < 0.5 and
          abs(rect[2] - 310) < 0.5 and abs(rect[3] - half) < 0.5,
          f"pages floats where it was dropped, at {drop[0] - 20}, {drop[1] - 13} ({what}): {layout}")
    if not windows:
        return
    grip = (rect[0] + 6, rect[1] + 13)
    drag(app, grip, (grip[0] + 70, grip[1] + 40))
    moved = (docking(app).get("floating") or [{}])[0].get("rect") or [0, 0, 0, 0]
    check(abs(moved[0] - rect[0] - 70) < 0.5 and abs(moved[1] - rect[1] - 40) < 0.5 and moved[2:] == rect[2:],
          f"the floating window moves by its grip by 70, 40 ({what}): {rect} → {moved}")
    grip = (moved[0] + 6, moved[1] + 13)
    drag(app, grip, (left + 150, top + 13))
    layout = docking(app)
    tabs = (layout.get("root") or {}).get("Tabs") or {}
    check(not layout.get("floating") and tabs.get("panels") == ["layers", "pages"],
          f"dropped on the tab strip the window docks again ({what}): {layout}")


# ---- menus and the caret ------------------------------------------------------------------------------------------


def differing(first, second):
    return sum(1 for i in range(0, len(first), 3) if first[i:i + 3] != second[i:i + 3])


def menu_titles(app):
    """The menu titles in the application bar, as (left, right) pixel columns from a capture."""
    strip = app.pixels((40, 10, 400, 16))
    if strip is None:
        return []
    width, height, data = strip
    background = data[0:3]
    inked = [any(data[(y * width + x) * 3:(y * width + x) * 3 + 3] != background and
                 max(abs(a - b) for a, b in zip(data[(y * width + x) * 3:(y * width + x) * 3 + 3], background)) > 60
                 for y in range(height)) for x in range(width)]
    titles, start, gap = [], None, 0
    for x, ink in enumerate(inked + [False] * 9):
        if ink:
            start, gap = (x if start is None else start), 0
        elif start is not None:
            gap += 1
            if gap >= 9:
                titles.append((40 + start, 40 + x - gap))
                start = None
    return titles


def check_menu_clicks(app, what):
    """A real click on each menu title shows its popup in a capture 0.5 s later, with no further input; a click on
    the window's title closes it."""
    # The window is blank for its first moments, while the sample is laid out.
    titles = app.wait_until(lambda: (lambda found: found if len(found) >= 8 else None)(menu_titles(app)), 15) or \
        menu_titles(app)
    if not check(len(titles) >= 8, f"the application bar shows the menu titles ({what}): {titles}"):
        return
    width, _ = inspect(app).get("window") or [0, 0]
    shown = closed = 0
    app.key("t")  # a tool other than Selection, which an Escape reaching the shortcuts would choose
    for left, right in titles:
        app.move(width / 2, 18)
        time.sleep(0.3)
        below = app.pixels((left, 40, 180, 120))
        app.click((left + right) / 2, 18)
        time.sleep(0.5)
        opened = app.pixels((left, 40, 180, 120))
        changed = differing(below[2], opened[2]) if below and opened else 0
        shown += check(changed > 180 * 120 // 2, f"the menu at {left} is drawn 0.5 s after its click ({what}): "
                                                 f"{changed} pixels changed")
        # A real Escape closes the open menu, and the tool stays the one chosen.
        tool = inspect(app).get("tool")
        app.key("Escape")
        time.sleep(0.4)
        after = app.pixels((left, 40, 180, 120))
        left_over = differing(below[2], after[2]) if below and after else 180 * 120
        closed += check(left_over < 180 * 120 // 10 and inspect(app).get("tool") == tool,
                        f"Escape closes the menu at {left} ({what}): {left_over} pixels still differ, tool "
                        f"{tool} -> {inspect(app).get('tool')}")
    check(shown == len(titles), f"every menu shows ({what}): {shown} of {len(titles)}")
    check(closed == len(titles), f"Escape closes every menu ({what}): {closed} of {len(titles)}")


def check_rail_wheel(app, what):
    """The wheel over the dock's icon column, taller than the window at 1440 × 900, scrolls it to its last icons."""
    width, height = inspect(app).get("window") or [0, 0]
    x = int(width - 275)  # the middle of the column at the dock's left edge
    before = app.pixels((x - 15, int(height) - 300, 30, 260))
    app.move(x, height - 200)
    time.sleep(0.3)
    for _ in range(8):
        app.xdotool("click", "5")
        time.sleep(0.05)
    time.sleep(0.5)
    after = app.pixels((x - 15, int(height) - 300, 30, 260))
    changed = differing(before[2], after[2]) if before and after else 0
    check(changed > 30 * 260 // 10, f"the wheel scrolls the icon column ({what}): {changed} pixels changed")


def check_least_size(app, what):
    """A window made 200 × 150 (by another client, with no window manager to refuse) returns to 900 × 560."""
    app.xdotool("windowsize", app.window, "200", "150")
    time.sleep(1.0)
    size = inspect(app).get("window")
    if not check(size == [900, 560], f"the window keeps its least size of 900 × 560 ({what}): {size}"):
        # A program that went away says why on its standard error (a sanitizer's report, an abort).
        print(f"the program's exit status: {app.process.poll()}; its standard error ends:\n"
              f"{app.errors.text()[-6000:]}", flush=True)


def check_idle_caret(app, what):
    """A text frame drawn with the Type tool holds a caret that blinks in the window; idle, the program takes under
    2 % of a core over 10 s."""
    opened = app.execute("file.new", {"pages": 1})
    if not check(opened.get("ok") is True, f"file.new for the caret ({what}): {opened}"):
        return
    check(app.call("ui.tool.select", {"tool": "type"}).get("ok") is True, "the type tool")
    cx, cy = canvas_middle(inspect(app))
    drag(app, (cx - 150, cy - 60), (cx + 150, cy + 60))
    app.move(cx + 300, cy + 200)
    time.sleep(1.0)
    shots = []
    for _ in range(6):
        shots.append(app.pixels((int(cx - 152), int(cy - 62), 40, 40)))
        time.sleep(0.13)
    check(all(shots) and len({shot[2] for shot in shots}) == 2,
          f"the caret blinks in the window ({what}): {len({shot[2] for shot in shots if shot})} pictures")
    time.sleep(1.0)
    first = app.cpu_seconds()
    time.sleep(10)
    used = (app.cpu_seconds() - first) / 10
    print(f"idle with a blinking caret: {used * 100:.2f} % of a core ({what})", flush=True)
    check(used < 0.02, f"idle with a blinking caret the program takes under 2 % of a core ({what}): {used * 100:.2f} %")


def chrome_sides(report):
    """The window's width, and the rectangles [left, top, width, height] of the Tools panel, the dock's column and
    its icon column, and the canvas, from ui.inspect's report of the toolkit's windows."""
    found = {}
    for window in report.get("windows") or []:
        name = window.get("name") or ""
        for part, key in (("/tools_scroll", "tools"), ("/dock-body", "dock"), ("/icon_column", "icons")):
            if part in name and key not in found:
                found[key] = window.get("rect")
    return (report.get("window") or [0, 0])[0], found, report.get("canvasRect")


def check_mirrored_chrome(app, mirrored):
    """In Arabic the chrome is mirrored: the Tools panel at the right edge, the dock at the left (its icon column
    beside it, towards the canvas), Home and File at the right end of the application bar; and a real click on
    File where it stands opens its menu hanging from File's right edge. In English the usual sides."""
    what = "Arabic" if mirrored else "English"
    width, sides, canvas = chrome_sides(inspect(app))
    if not check(all(k in sides for k in ("tools", "dock", "icons")) and canvas,
                 f"ui.inspect reports the Tools panel, the dock and the canvas ({what}): {sorted(sides)}"):
        return
    tools, dock, icons = sides["tools"], sides["dock"], sides["icons"]
    if mirrored:
        placed = (abs(tools[0] + tools[2] - width) < 1.5 and dock[0] < icons[0] < width / 2 and
                  icons[0] + icons[2] <= canvas[0] + 1 and canvas[0] + canvas[2] <= tools[0] + 1)
    else:
        placed = (tools[0] < 1.5 and width / 2 < icons[0] < dock[0] and
                  tools[0] + tools[2] <= canvas[0] + 1 and canvas[0] + canvas[2] <= icons[0] + 1)
    check(placed, f"the Tools panel and the dock stand at their sides ({what}): tools {tools}, dock {dock}, "
                  f"icons {icons}, canvas {canvas}, window {width}")
    bar = {menu.get("name"): menu.get("rect") for menu in (inspect(app).get("menus") or {}).get("bar") or []}
    file_box, help_box = bar.get("File"), bar.get("Help")
    if not check(file_box and help_box, f"the menu bar reports File and Help ({what}): {sorted(bar)}"):
        return
    check((help_box[0] < file_box[0] and file_box[0] > width / 2) if mirrored else
          (file_box[0] < help_box[0] and file_box[0] < width / 2),
          f"File stands at the {'right' if mirrored else 'left'} end of the menu bar ({what}): File {file_box}, "
          f"Help {help_box}")
    if not mirrored:
        return
    app.click(file_box[0] + file_box[2] / 2, file_box[1] + file_box[3] / 2)
    file_bottom, file_right = file_box[1] + file_box[3], file_box[0] + file_box[2]

    def shown(under_file=True):
        """The File menu's items and the popups (those under File), once both are reported: a popup is placed in
        the frame after the one that lists its items."""
        report = inspect(app)
        items = [item for item in (report.get("menus") or {}).get("items") or []
                 if (item.get("name") or "").startswith("File/")]
        popups = [window["rect"] for window in report.get("windows") or []
                  if (window.get("name") or "").startswith("##Popup") and
                  (not under_file or abs(window["rect"][1] - file_bottom) < 1.5)]
        return (items, popups) if items and popups else None

    items, popups = app.wait_until(shown, 5) or shown(under_file=False) or ([], [])
    check(items and len(popups) == 1 and abs(popups[0][1] - file_bottom) < 1.5 and
          abs(popups[0][0] + popups[0][2] - file_right) < 1.5 and popups[0][0] >= 0,
          f"a real click on File at the right opens its menu under File, from File's right edge (Arabic): "
          f"{len(items)} items, popups {popups}, File {file_box}")
    app.key("Escape")
    app.wait_until(lambda: not (inspect(app).get("menus") or {}).get("items"), 5)


def check_arabic_labels_without_input(desk, program):
    """Started in Arabic, and switched to Arabic again from English, the window draws its labels with their
    glyphs once the program has come to rest, with no pointer move to ask for a frame: the menu bar captured
    then equals the menu bar captured after the pointer moved (over the canvas, away from it). Before the
    atlas holds the Arabic glyphs, the labels are drawn with the replacement glyph ("?")."""
    app = desk.start(program, "arabic", settings={"language": "ar"})
    if app is None:
        return
    place = app.geometry()
    width, height = (place[2], place[3]) if place else (1440, 900)
    app.move(width / 2, height - 150)
    for step in ("start", "switch"):
        if step == "switch":
            # English, drawn whole (the pointer's moves ask for its frames), then Arabic by the command alone.
            check(app.execute("app.language", {"lang": ""}).get("ok") is True, "app.language English")
            for n in range(5):
                app.move(width / 2 + 4 * n, height - 150)
                time.sleep(0.2)
            app.idle(60)
            check_mirrored_chrome(app, False)
            check(app.execute("app.language", {"lang": "ar"}).get("ok") is True, "app.language Arabic")
        check(app.idle(60), f"the program comes to rest in Arabic ({step})")
        time.sleep(0.5)
        still = app.pixels((0, 0, width, 40))
        app.move(width / 2 + 20, height - 140)
        time.sleep(1.0)
        moved = app.pixels((0, 0, width, 40))
        check(still is not None and still == moved,
              f"the Arabic menu bar is drawn whole without a pointer move ({step}): "
              f"{'no capture' if still is None or moved is None else 'the move changed it'}")
        if step == "start":
            check_mirrored_chrome(app, True)
    app.quit()


def run_pass(program, folder, manager, sample):
    """The canvas and dock drags on a desk of their own, with openbox when `manager`, else with no window
    manager; with `sample` also the menus, the dock's wheel and the caret on the sample document."""
    what = "openbox" if manager else "no window manager"
    tag = "wm" if manager else "bare"
    desk = xdesk.Desk.open(folder, manager=manager, extra=("import",))
    if desk is None:
        return
    app = desk.start(program, f"canvas-{tag}")
    if app is not None:
        check_frame_drags(app, what)
        check_pan_drags(app, what)
        check_scrollbar_drag(app, what)
        if manager:
            check_triple_click_then_drag(app)
            check_drag_across_table(app)
        app.quit()
    if manager:
        check_arabic_labels_without_input(desk, program)
    app = desk.start(program, f"dock-{tag}", settings={"docking": DOCK})
    if app is not None:
        check_dock_drags(app, what)
        check_least_size(app, what)
        app.quit()
    if sample:
        app = desk.start(program, "menus", args=("--sample",))
        if app is not None:
            check_menu_clicks(app, "sample")
            check_rail_wheel(app, "sample")
            check_idle_caret(app, "sample")
            app.quit()
    desk.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    lacking = xdesk.missing_tools(("import",), manager=False)
    if lacking:
        harness.skip(f"not installed: {', '.join(lacking)}")
        return 77
    folder = tempfile.mkdtemp(prefix="velmora-xpointer-")
    managers = (True, False) if shutil.which("openbox") else (False,)
    if not shutil.which("openbox"):
        harness.skip("openbox is not installed: the checks run without a window manager")
    try:
        for manager in managers:
            run_pass(program, folder, manager, sample=manager == managers[0])
    finally:
        harness.end_all()
        shutil.rmtree(folder, ignore_errors=True)
    if harness.FAILURES:
        print(f"{len(harness.FAILURES)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(harness.exit_status(main()))
