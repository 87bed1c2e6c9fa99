#!/usr/bin/env python3
"""Every panel and dialog drawn whole in the least window: 900 x 560 points, the dock at its default width.

Starts the program on a virtual X server with a window manager (xdesk) and makes its window 900 x 560 through
the X server (xdotool), as a person dragging its corner would. Each panel is shown in turn, and each dialog is
opened as its menu item opens it, the sections of the sectioned dialogs walked with real Down keys; in every
state ui.inspect's report of the toolkit's windows is read once it has settled. Every window lies inside the
program's window, and every window's items lie inside the part of it that shows, unless it scrolls that way
(a scroll bar, or the wheel up and down); every keyboard stop and button of a dialog lies across inside the
dialog and inside the window. A capture of the Margins and Columns dialog shows its right-hand fields drawn.

Usage: xlayout_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb, openbox,
xdotool or xprop is missing.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402

check = ce.check

WIDTH, HEIGHT = 900, 560
# Sub-point rounding of the toolkit's clipping.
SLACK = 1.5

PANELS = ["properties", "pages", "layers", "stroke", "swatches", "color", "gradient", "effects", "paragraphStyles",
          "characterStyles", "character", "typography", "glyphs", "paragraph", "textWrap", "table", "align",
          "pathfinder", "flexZavedu", "links", "info", "preflight", "attributes", "conditions", "notes", "library",
          "hyperlinks", "bookmarks", "articles", "tags", "book", "states", "buttons", "liquid", "media",
          "transitions", "trackChanges", "scripts", "dataMerge"]

# Each dialog as its menu item (or its engine command chosen without parameters) opens it, and the dialog's
# kind; the generic forms stand for every command's form.
DIALOGS = [("app.newDocumentDialog", "newDocument"), ("app.preferences", "preferences"),
           ("app.keyboardShortcuts", "keyboardShortcuts"), ("app.findChange", "findChange"),
           ("app.qrCode", "qrCode"), ("app.userDictionary", "userDictionary"),
           ("app.menus", "menus"),
           ("app.insertTableDialog", "insertTable"), ("app.footnoteOptionsDialog", "footnoteOptions"),
           ("app.rubyDialog", "ruby"), ("app.paragraphRulesDialog", "paragraphRules"),
           ("app.findFontDialog", "findFont"), ("app.insertXrefDialog", "insertXref"),
           ("app.colorSettings", "colorSettings"), ("view.goToPage", "goToPage"),
           ("window.newWorkspace", "newWorkspace"), ("app.exportPdf", "pdfExport"), ("file.print", "print"),
           ("zavedu.documentSetup", "documentSetup"), ("toc.generate", "cmd:toc.generate"),
           ("zavedu.createGuides", "createGuides"), ("zavedu.marginsAndColumns", "marginsAndColumns"),
           ("object.textFrameOptions", "textFrameOptions"), ("style.paragraph.create", "paragraphStyleOptions"),
           ("style.character.create", "characterStyleOptions"), ("edit.stepAndRepeat", "cmd:edit.stepAndRepeat"),
           ("file.printBooklet", "cmd:file.printBooklet"), ("file.package", "cmd:file.package"),
           ("file.exportPdf", "cmd:file.exportPdf")]

# Dialogs opened with the fields their openers give them: no menu item opens them by itself, or (Frame Fitting
# Options) only with a placed graphic selected.
OPENED = [("updateLink", {"files": "report.docx", "target": {}}),
          ("fittingOptions", {}),
          ("deleteSwatch", {"name": "Red", "replaceWith": ""}),
          ("closeDocument", {"title": "A document with a long name for a report of the year", "discard": False})]

# The sections of the sectioned dialogs, in the order Down walks them.
SECTIONS = {
    "preferences": ["general", "interface", "type", "advancedType", "composition", "units", "grids", "guides",
                    "dictionary", "spelling", "autocorrect", "notes", "trackChanges", "storyEditor", "display",
                    "black", "files"],
    "paragraphStyleOptions": ["general", "chars", "indents", "rules", "hyph", "justify", "nested", "grep", "color",
                              "export"],
    "characterStyleOptions": ["general", "chars", "advanced", "color", "openType", "underline", "strikethrough"],
}


def inspect(app):
    return app.result("ui.inspect") or {}


def ends(box):
    return box[0] + box[2], box[1] + box[3]


def cut_windows(report):
    """What the report shows drawn out of sight: windows outside the program's window, windows whose items go
    past the part that shows in a direction they don't scroll, and grids whose columns go past their right
    edge."""
    faults = []
    for window in report.get("windows") or []:
        name, rect, shown, content = window["name"], window["rect"], window["shown"], window["content"]
        right, bottom = ends(rect)
        if window["parent"] is None and (rect[0] < -SLACK or rect[1] < -SLACK or right > WIDTH + SLACK
                                         or bottom > HEIGHT + SLACK):
            faults.append(f"{name} lies outside the window: {rect}")
        shown_right, shown_bottom = ends(shown)
        content_right, content_bottom = ends(content)
        if content_right > shown_right + SLACK and not window["bars"][0] and not window["textArea"]:
            faults.append(f"{name} is cut {content_right - shown_right:.0f} pt at its right edge")
        scrolls = window["bars"][1] or (window["wheel"] and window["scrollMax"][1] > 0)
        if content_bottom > shown_bottom + SLACK and not scrolls:
            faults.append(f"{name} is cut {content_bottom - shown_bottom:.0f} pt at its bottom")
    for table in report.get("tables") or []:
        edge = ends(table["rect"])[0]
        if table["columnsRight"] > edge + SLACK and not table["scrolls"]:
            faults.append(f"a grid in {table['window']} is cut {table['columnsRight'] - edge:.0f} pt at its right edge")
    return faults


def windows_of(report):
    return [(w["name"], w["rect"], w["content"]) for w in report.get("windows") or []]


def settled(app, ready, deadline=15):
    """The report once `ready(report)` holds and two reports in a row show the same windows laid out alike
    (a window finding its size takes a frame or two); the last report when that did not come."""
    until = time.monotonic() + deadline
    before = None
    report = inspect(app)
    while time.monotonic() < until:
        if ready(report) and before is not None and windows_of(report) == windows_of(before):
            return report
        before = report if ready(report) else None
        time.sleep(0.05)
        report = inspect(app)
    return report


def check_drawn_whole(report, state):
    faults = cut_windows(report)
    check(not faults, f"{state}: every control is inside its window and the window: {faults}")


def check_dialog_controls(report, state):
    """Each keyboard stop and button of the open dialog lies across inside the dialog and the window, and
    up and down inside it unless its body scrolls."""
    windows = report.get("windows") or []
    frame = next((w for w in windows if w["name"] == "dialog"), None)
    if not check(frame is not None, f"{state}: the dialog's window is reported: {[w['name'] for w in windows]}"):
        return
    body_scrolls = any(w["name"].startswith("dialog/dialog_body") and w["bars"][1] for w in windows)
    focus = report.get("dialogFocus") or {}
    controls = [(s["key"], s["rect"]) for s in (focus.get("stops") or []) + (focus.get("buttons") or [])]
    left, top = frame["rect"][0], frame["rect"][1]
    right, bottom = ends(frame["rect"])
    outside = []
    for key, box in controls:
        box_right, box_bottom = ends(box)
        across = box[0] >= max(left, 0) - SLACK and box_right <= min(right, WIDTH) + SLACK
        down = body_scrolls or (box[1] >= top - SLACK and box_bottom <= min(bottom, HEIGHT) + SLACK)
        if not (across and down):
            outside.append((key, box))
    check(controls and not outside, f"{state}: every stop and button is inside the dialog {frame['rect']}: {outside}")


def dialog_ready(kind):
    def ready(report):
        windows = report.get("windows") or []
        return ((report.get("dialog") or {}).get("id") == kind and any(w["name"] == "dialog" for w in windows)
                and (report.get("dialogFocus") or {}).get("buttons"))
    return ready


def section_of(report):
    return ((report.get("dialog") or {}).get("fields") or {}).get("section")


def walk_sections(app, kind, report):
    """Each section of the open dialog reached with Down from its list's stop, checked once it has settled."""
    sections = SECTIONS[kind]
    stops = {s["key"]: s["rect"] for s in (report.get("dialogFocus") or {}).get("stops") or []}
    box = stops.get("section")
    if not check(box is not None, f"{kind}: its section list is a stop: {sorted(stops)}"):
        return
    app.click(box[0] + box[2] / 2, box[1] + box[3] / 2)
    corners = {}
    for section in sections[1:]:
        app.key("Down")
        report = settled(app, lambda r, s=section: dialog_ready(kind)(r) and section_of(r) == s)
        if not check(section_of(report) == section, f"{kind}: Down shows the section {section}: {section_of(report)}"):
            return
        check_drawn_whole(report, f"{kind} › {section}")
        check_dialog_controls(report, f"{kind} › {section}")
        frame = next((w["rect"] for w in report.get("windows") or [] if w["name"] == "dialog"), None)
        if frame:
            corners[section] = (frame[0], frame[1], frame[3])
    # The dialog stays where it opened as its sections come and go: its height may change, its top-left
    # corner does not.
    check(len({corner[:2] for corner in corners.values()}) == 1,
          f"{kind}: the dialog keeps its place from section to section: {corners}")


def close_dialog(app):
    app.call("ui.dialog.cancel")
    return app.wait_until(lambda: not inspect(app).get("dialog"), 10)


def check_dialogs(app):
    for command, kind in DIALOGS:
        app.call("ui.menu.invoke", {"command": command})
        report = settled(app, dialog_ready(kind))
        if not check(dialog_ready(kind)(report), f"{command} opens {kind}: {report.get('dialog')}"):
            close_dialog(app)
            continue
        check_drawn_whole(report, kind)
        check_dialog_controls(report, kind)
        if kind in SECTIONS:
            walk_sections(app, kind, report)
        check(close_dialog(app), f"{kind} closes")
    for kind, fields in OPENED:
        app.call("ui.dialog.open", {"id": kind, "fields": fields})
        report = settled(app, dialog_ready(kind))
        if check(dialog_ready(kind)(report), f"{kind} opens: {report.get('dialog')}"):
            check_drawn_whole(report, kind)
            check_dialog_controls(report, kind)
        close_dialog(app)


def panel_shown(panel):
    def ready(report):
        ui = report.get("ui") or {}
        names = [w["name"] for w in report.get("windows") or []]
        if panel in ("properties", "pages", "layers"):
            return ui.get("dockTab") == panel and any("dock-body" in n for n in names)
        return any(n == "##panel_flyout" for n in names)
    return ready


def check_panels(app):
    for panel in PANELS:
        shown = app.call("ui.set", {"panel": panel})
        if not check(shown.get("ok") is True, f"the {panel} panel is shown: {shown}"):
            continue
        report = settled(app, panel_shown(panel))
        if check(panel_shown(panel)(report), f"the {panel} panel is drawn: {[w['name'] for w in report.get('windows') or []]}"):
            check_drawn_whole(report, f"the {panel} panel")


def check_margins_capture(app):
    """The Margins and Columns dialog's right-hand column (Inside, Outside) shows in a capture: its fields'
    boxes stand inside the dialog, and the capture there is not the dialog's plain background."""
    app.call("ui.menu.invoke", {"command": "zavedu.marginsAndColumns"})
    report = settled(app, dialog_ready("marginsAndColumns"))
    stops = {s["key"]: s["rect"] for s in (report.get("dialogFocus") or {}).get("stops") or []}
    frame = next((w["rect"] for w in report.get("windows") or [] if w["name"] == "dialog"), None)
    inside = [stops[key] for key in ("marginInside", "marginOutside") if key in stops]
    if not check(frame is not None and len(inside) == 2, f"the dialog reports its right-hand margins: {sorted(stops)}"):
        close_dialog(app)
        return
    for box in inside:
        pixels = app.pixels((int(box[0]), int(box[1]), int(box[2]), int(box[3])))
        colours = {pixels[2][i:i + 3] for i in range(0, len(pixels[2]), 3)} if pixels else set()
        check(ends(box)[0] <= ends(frame)[0] and len(colours) > 3,
              f"a right-hand margin field is drawn inside the dialog {frame}: {box}, {len(colours)} colours")
    close_dialog(app)


def layout_body(desk, program, folder):
    app = desk.start(program, "layout")
    if app is None:
        return 1
    # The window made its least size by the window manager, as a person would drag it.
    app.xdotool("windowsize", "--sync", app.window, str(WIDTH), str(HEIGHT))
    size = app.wait_until(lambda: inspect(app).get("window") == [WIDTH, HEIGHT], 20)
    if not check(size, f"the window takes 900 x 560: {inspect(app).get('window')}"):
        return 1
    check(app.execute("file.new", {"pages": 2}).get("ok") is True, "a document is made")
    made = app.execute("frame.create", {"rect": [72, 72, 300, 300], "content": "text"})
    check(made.get("ok") is True, f"a text frame is drawn and selected: {made}")
    swatch = app.execute("swatch.create", {"name": "Red", "color": [255, 0, 0]})
    check(swatch.get("ok") is True, f"a swatch is made: {swatch}")
    check_drawn_whole(settled(app, lambda r: r.get("canvasRect")), "the window with a document")
    check_panels(app)
    app.call("ui.set", {"panel": "properties"})
    check_dialogs(app)
    check_margins_capture(app)
    app.quit()
    return None


def main():
    return xdesk.main(__doc__, "xlayout", layout_body, extra=())


if __name__ == "__main__":
    sys.exit(ce.exit_status(main()))
