#!/usr/bin/env python3
"""The window as a person meets it, through the X server under a window manager: the failures a person meets
(a form without a value, a style that can't be applied) worded for people in English, Arabic and
German; Ctrl+Z in a Properties field that
holds its committed value undoes the document's last step (and typing not yet committed is the field's to take
back); nine documents open at 1440 x 900 keep their tabs inside their own strip, leaving the dock's tabs as one
document leaves them (captured pixels); a floating Paragraph panel dragged by its grip onto the Contextual Task Bar
is drawn over the bar even after the bar is clicked, and dragged onto the bars at the window's edges stops at them;
Tab in the Properties panel's Width field takes the focus and the keyboard to the panel's next control, Shift+Tab
back.

Usage: xwindow_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb, openbox,
xdotool, xprop or ImageMagick is missing.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402

check = ce.check


def num_field(app, name):
    """The numeric field `name` as the last frame drew it: {"rect": [x, y, w, h], "text", "editing"}, or None."""
    fields = (app.result("ui.inspect") or {}).get("numFields") or []
    return next((field for field in fields if field.get("id") == name), None)


def click_into_field(app, name):
    """Clicks into the numeric field `name` once the panel's layout has settled (the field drawn at the same place
    in two frames running), and tells whether the field then edits."""
    def settled():
        first = num_field(app, name)
        second = num_field(app, name)
        return first is not None and second is not None and first["rect"] == second["rect"] and second
    field = app.wait_until(settled, 20)
    if not field:
        return False
    app.click(*centre(field["rect"]))
    return bool(app.wait_until(lambda: (num_field(app, name) or {}).get("editing"), 10))


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def item_width(app, item):
    summary = app.result("document.inspect") or {}
    for spread in summary.get("spreads", []):
        for found in spread.get("items", []):
            if found.get("id") == item:
                x0, _, x1, _ = found["bounds"]
                return round(x1 - x0, 3)
    return None


def check_ctrl_z_in_a_committed_field(app):
    """A width typed into the Properties panel and committed with Return; back in the field, Ctrl+Z undoes that
    width (the document's last step), not the field's last typed character. Typing not yet committed is the
    field's: Ctrl+Z puts the committed value back and leaves the document."""
    opened = app.execute("file.new", {"pages": 1})
    if not check(opened.get("ok") is True, f"file.new: {opened}"):
        return
    made = app.execute("frame.create", {"rect": [100, 100, 200, 150], "content": "unassigned"})
    item = (made.get("result") or {}).get("id")
    if not check(item is not None, f"a frame is made: {made}"):
        return
    app.execute("selection.set", {"ids": [item]})
    field = app.wait_until(lambda: num_field(app, "width"), 20)
    if not check(field is not None, "the Properties panel draws its Width field"):
        return
    before = item_width(app, item)
    if not check(click_into_field(app, "width"), "a click into the Width field edits it"):
        return
    app.type("150pt")
    app.key("Return")
    committed = app.wait_until(lambda: item_width(app, item) != before and item_width(app, item), 20)
    if not check(committed and committed > before,
                 f"Return commits the typed width: {item_width(app, item)} (was {before})"):
        return

    # Back in the field, which holds its committed value: Ctrl+Z is the document's.
    if not check(click_into_field(app, "width"), "a click back into the Width field edits it"):
        return
    app.key("ctrl+z")
    undone = app.wait_until(lambda: item_width(app, item) == before and item_width(app, item), 20)
    check(undone == before, f"Ctrl+Z in the committed field undoes the width: {item_width(app, item)}, wanted "
                            f"{before}; the field shows {(num_field(app, 'width') or {}).get('text')!r}")

    # Typing not yet committed: Ctrl+Z puts the committed value back, the document as it was.
    if not check(click_into_field(app, "width"), "a third click into the Width field edits it"):
        return
    committed_text = (num_field(app, "width") or {}).get("text")
    app.type("77")
    app.wait_until(lambda: (num_field(app, "width") or {}).get("text") == "77", 10)
    app.key("ctrl+z")
    shown = app.wait_until(lambda: (num_field(app, "width") or {}).get("text") == committed_text, 10)
    check(shown and item_width(app, item) == before,
          f"Ctrl+Z takes back the uncommitted typing: {num_field(app, 'width')}, width {item_width(app, item)}")
    app.key("Escape")


def held_stop(app, panel):
    """The stops of `panel` as the last frame drew them (their labels, in order) and the label of the one holding the
    keyboard focus, or None."""
    for drawn in (app.result("ui.inspect") or {}).get("panelStops") or []:
        if drawn.get("panel") == panel and any(stop.get("held") for stop in drawn.get("stops") or []):
            labels = [stop.get("label") for stop in drawn["stops"]]
            return labels, next(stop.get("label") for stop in drawn["stops"] if stop.get("held"))
    return None


def check_tab_walks_a_panel(app):
    """Tab pressed in the Properties panel's Width field takes the focus, and the keyboard, to the panel's next
    control; Shift+Tab brings it back; the panels stay shown."""
    app.execute("file.new", {"pages": 1})
    made = app.execute("frame.create", {"rect": [100, 100, 200, 150], "content": "unassigned"})
    app.execute("selection.set", {"ids": [(made.get("result") or {}).get("id")]})
    app.execute("window.panel.activate", {"panel": "properties"})
    if not check(app.wait_until(lambda: num_field(app, "width"), 20), "the Properties panel draws its Width field"):
        return
    if not check(click_into_field(app, "width"), "a click into the Width field edits it"):
        return
    start = app.wait_until(lambda: held_stop(app, "properties"), 10)
    if not check(start is not None and start[1] == "width", f"the Width field holds the panel's focus: {start}"):
        return
    labels = start[0]
    following = labels[(labels.index("width") + 1) % len(labels)]
    app.key("Tab")
    moved = app.wait_until(lambda: (held_stop(app, "properties") or (None, None))[1] == following, 10)
    check(moved, f"Tab takes the focus on to {following!r}: {held_stop(app, 'properties')}")
    field = num_field(app, following)
    if field is not None:
        check(app.wait_until(lambda: (num_field(app, following) or {}).get("editing"), 10),
              f"the field {following!r} reached by Tab edits: {num_field(app, following)}")
    check(not (num_field(app, "width") or {}).get("editing"), "the Width field has let go of the keyboard")
    app.key("shift+Tab")
    back = app.wait_until(lambda: (held_stop(app, "properties") or (None, None))[1] == "width", 10)
    check(back, f"Shift+Tab brings the focus back to the Width field: {held_stop(app, 'properties')}")
    check(((app.result("ui.inspect") or {}).get("ui") or {}).get("hiddenPanels") == 0, "the panels stay shown")
    app.key("Escape")
    app.execute("file.close", {"discard": True})


def dock_band(app, folder, name):
    """The pixels right of the canvas and its scroll bar at the height of the document tabs (the dock's own tabs),
    or None."""
    rect = app.canvas_rect()
    place = app.geometry()
    if rect is None or place is None:
        return None
    x, y, w, _ = (int(v) for v in rect)
    top = max(0, y - 28)
    left = x + w + 12
    return app.pixels((left, top, place[2] - left, y - top))


def check_nine_tabs_leave_the_dock(app, folder):
    """With nine documents open at 1440 x 900 the document tabs stay in their strip: the band of the dock's tabs
    beside them is drawn as with one document."""
    app.xdotool("windowsize", "--sync", app.window, "1440", "900")
    sized = app.wait_until(lambda: (app.geometry() or (0, 0, 0, 0))[2:] == (1440, 900), 20)
    if not check(sized, f"the window is 1440 x 900: {app.geometry()}"):
        return
    while (app.result("ui.inspect") or {}).get("documents"):
        if app.execute("file.close", {"index": 0, "discard": True}).get("ok") is not True:
            break
        if app.result("ui.inspect").get("dialog"):
            app.call("ui.dialog.cancel")
            break
    app.execute("file.new", {"preset": "Letter", "pages": 1})
    time.sleep(1.0)
    app.capture(os.path.join(os.environ.get("XWINDOW_KEEP", folder), "one.png"))
    one = dock_band(app, folder, "one")
    if not check(one is not None, "a capture beside one document's tab"):
        return
    for _ in range(8):
        app.execute("file.new", {"preset": "Letter", "pages": 1})
    app.execute("file.activate", {"index": 0})
    time.sleep(1.0)
    documents = len((app.result("ui.inspect") or {}).get("documents") or [])
    check(documents == 9, f"nine documents are open: {documents}")
    app.capture(os.path.join(os.environ.get("XWINDOW_KEEP", folder), "nine.png"))
    nine = dock_band(app, folder, "nine")
    if not check(nine is not None, "a capture beside nine documents' tabs"):
        return
    differing = sum(1 for i in range(0, min(len(one[2]), len(nine[2])), 3) if one[2][i:i + 3] != nine[2][i:i + 3])
    check(one[:2] == nine[:2] and differing == 0,
          f"the dock's tabs are drawn as with one document: {differing} of {one[0] * one[1]} pixels differ")
    # The last document active: its tab is scrolled into the strip, still short of the dock.
    app.execute("file.activate", {"index": 8})
    time.sleep(1.0)
    last = dock_band(app, folder, "last")
    differing = sum(1 for i in range(0, min(len(one[2]), len(last[2])), 3) if one[2][i:i + 3] != last[2][i:i + 3])
    check(last is not None and differing == 0, f"with the ninth active the dock's tabs stay clear: {differing} differ")


def overlap(a, b):
    """Whether two [x, y, w, h] boxes share more than a line."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def drawn_windows(app):
    """The windows the last frame drew, back to front: (name, [x, y, w, h])."""
    found = []
    for window in (app.result("ui.inspect") or {}).get("windows") or []:
        found.append((window["name"], window["rect"]))
    return found


def check_floating_panels_keep_off_the_bars(app, folder):
    """The Paragraph panel floated and dragged by its grip onto the Contextual Task Bar lies over the bar (the
    bar is drawn beneath it: its pixels there are the panel's whether the bar shows or not); dragged up onto the
    bars at the window's top and left it stops at their edge, and no bar's rectangle meets it."""
    app.execute("file.new", {"pages": 1})
    made = app.execute("frame.create", {"rect": [100, 100, 300, 200], "content": "unassigned"})
    app.execute("selection.set", {"ids": [(made.get("result") or {}).get("id")]})

    def bar():
        return next((rect for name, rect in drawn_windows(app) if name.startswith("task_bar")), None)
    task_bar = app.wait_until(bar, 20)
    if not check(task_bar is not None, "the Contextual Task Bar shows under the selected frame"):
        return
    floated = app.execute("window.panel.float", {"panel": "paragraph", "x": 600, "y": 500})
    if not check(floated.get("ok") is True, f"the Paragraph panel floats: {floated}"):
        return

    def panel():
        windows = ((app.result("ui.inspect") or {}).get("ui") or {}).get("docking", {}).get("floating") or []
        if not windows or windows[0].get("panels") != ["paragraph"]:
            return None
        stored = windows[0]["rect"]
        # The drawn window: the floating layer at the stored size, where it was kept.
        return next(((name, rect) for name, rect in drawn_windows(app)
                     if "floating" in name and abs(rect[2] - stored[2]) < 1 and abs(rect[3] - stored[3]) < 1), None)
    shown = app.wait_until(panel, 20)
    if not check(shown is not None, f"the floating Paragraph panel is drawn: {drawn_windows(app)}"):
        return
    name, rect = shown
    # By the grip at the left of its header, over the right half of the bar; then the bar's grip, left of the
    # panel, is clicked.
    grip = (rect[0] + 6, rect[1] + 13)
    target = (task_bar[0] + task_bar[2] / 2 + 6, task_bar[1] - 20 + 13)
    app.drag(grip, target, pause=0.1, settle=0.4)
    task_bar = app.wait_until(bar, 10)
    _, rect = panel() or (name, rect)
    if not check(task_bar is not None and overlap(rect, task_bar),
                 f"the panel was dragged onto the task bar: panel {rect}, bar {task_bar}"):
        return
    app.click(task_bar[0] + 8, task_bar[1] + task_bar[3] / 2)
    time.sleep(0.5)
    order = [window for window, _ in drawn_windows(app)]
    bar_name = next(window for window in order if window.startswith("task_bar"))
    check(order.index(name) > order.index(bar_name), f"the panel is drawn over the task bar: {order}")
    # Where both lie, the pixels are the panel's: the same with the bar hidden.
    x0, y0 = max(rect[0], task_bar[0]), max(rect[1], task_bar[1])
    x1 = min(rect[0] + rect[2], task_bar[0] + task_bar[2])
    y1 = min(rect[1] + rect[3], task_bar[1] + task_bar[3])
    box = (int(x0) + 2, int(y0) + 2, int(x1 - x0) - 4, int(y1 - y0) - 4)
    app.capture(os.path.join(os.environ.get("XWINDOW_KEEP", folder), "panel-over-bar.png"))
    with_bar = app.pixels(box)
    app.execute("window.taskBar")
    app.wait_until(lambda: bar() is None, 10)
    time.sleep(0.5)
    without_bar = app.pixels(box)
    app.execute("window.taskBar")
    differ = differing_pixels(with_bar, without_bar)
    check(with_bar is not None and differ == 0,
          f"no pixel of the task bar shows through the panel in {box}: {differ} differ")

    # Up and left onto the application bar and the tool bar: the panel stops at their edges.
    grip = (rect[0] + 6, rect[1] + 13)
    app.drag(grip, (2, 2), pause=0.1, settle=0.4)
    time.sleep(0.5)
    report = app.result("ui.inspect") or {}
    _, rect = panel() or (name, rect)
    area = report.get("floatingArea") or [0, 0, 0, 0]
    bars = report.get("bars") or {}
    check(abs(rect[0] - area[0]) < 1 and abs(rect[1] - area[1]) < 1,
          f"the panel stops at the corner of the area the bars leave, {area[:2]}: {rect}")
    met = [bar_name for bar_name, box in bars.items() if bar_name != "dock" and overlap(rect, box)]
    check(not met and {"appBar", "statusBar", "toolBar", "docTabs"} <= set(bars),
          f"no bar meets the floating panel {rect}: {met} of {bars}")
    app.execute("window.panel.dock", {"panel": "paragraph"})
    app.execute("file.close", {"discard": True})


def differing_pixels(first, second):
    if first is None or second is None or first[:2] != second[:2]:
        return None
    return sum(1 for i in range(0, len(first[2]), 3) if first[2][i:i + 3] != second[2][i:i + 3])


def has_arabic(text):
    return any("\u0600" <= c <= "\u06FF" for c in text)


def check_failures_read_for_people(app):
    """The failures a person meets, in English, Arabic and German, as the window shows them (its dialogs and its
    status bar, read through the control port): no backticks, no command or parameter names, in the
    interface's language; the replies keep the command's own texts."""
    for language in ("", "ar", "de"):
        app.execute("app.language", {"lang": language})
        app.execute("file.new", {"pages": 1})

        def for_people(text, what):
            names = ("`", "zavedu.", "file.", "style.", "Zip", "central directory")
            ok = bool(text) and not any(name in text for name in names)
            if language:
                ok = ok and "width" not in text
            if language == "ar":
                ok = ok and has_arabic(text)
            check(ok, f"{what} reads for people ({language or 'en'}): {text!r}")

        # Create Alternate Zavedu's form confirmed without a width.
        app.call("ui.dialog.open", {"id": "cmd:zavedu.createAlternate"})
        app.call("ui.dialog.set", {"field": "name", "value": "Tablet"})
        app.call("ui.dialog.set", {"field": "height", "value": "600"})
        failed = app.call("ui.dialog.confirm")
        fields = ((app.result("ui.inspect") or {}).get("dialog") or {}).get("fields") or {}
        check(failed.get("ok") is False and "`" in (failed.get("error") or ""),
              f"the reply keeps the command's text: {failed}")
        for_people(fields.get("status"), "Create Alternate's message")
        app.call("ui.dialog.cancel")

        # A paragraph style applied with a rectangle selected.
        made = app.execute("frame.create", {"rect": [72, 72, 144, 144], "content": "unassigned"})
        app.execute("selection.set", {"ids": [(made.get("result") or {}).get("id")]})
        applied = app.execute("style.paragraph.apply", {"name": "[Basic Paragraph]"})
        check(applied.get("ok") is False, f"the style is refused: {applied}")
        for_people((app.result("ui.inspect") or {}).get("status"), "the status bar")

        app.execute("file.close")
    app.execute("app.language", {"lang": ""})


def window_body(desk, program, folder):
    app = desk.start(program, "window")
    if app is None:
        return 1
    check_failures_read_for_people(app)
    check_ctrl_z_in_a_committed_field(app)
    check_floating_panels_keep_off_the_bars(app, folder)
    check_tab_walks_a_panel(app)
    check_nine_tabs_leave_the_dock(app, folder)
    xdesk.no_sanitizer_reports(app)
    return None


def main():
    return xdesk.main(__doc__, "xwindow", window_body, extra=("import",))


if __name__ == "__main__":
    sys.exit(ce.exit_status(main()))
