#!/usr/bin/env python3
"""A long PDF export in the background, used with the pointer as a person does: File › Export PDF… and OK
clicked through the X server, the save picker answered by a stand-in, held open at first while another menu
opens at a real click and the window draws it and answers the port, the export starting once it answers; the status bar shows the export's
progress bar in an X-server capture while it runs, another menu opens at a real click while the export
runs, and a click on the status bar's Cancel stops it, leaving the file at the path as it was and no partial
file beside it. A second export runs to its end and qpdf accepts the file. Meanwhile a second control
connection is answered. Without a system picker the window's own one opens: another menu opens at a real click
while it is open, its Cancel runs nothing, and a path typed into it and Save start the export. Then File › Place… clicked with a long text file picked: another menu opens at a real
click while the file is placed, and the text lands in the document; placed again while keys typed into a
frame land meanwhile, both the typing and the placed text are there, and one undo takes only the place back.
Last File › Open… of a long IDML package:
another menu opens at a real click while it is read, and it opens as the active document.

Usage: background_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb,
openbox, xdotool, xprop or ImageMagick's import is missing. The processes started here are killed by their
ids on the way out.
"""

import os
import shutil
import stat
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402

check = ce.check

# The checks made while a task runs hold it before its work begins (the program's test hook: a task waits while
# the file VELMORA_TEST_HOLD_TASKS names exists), so the inputs need not be long to be seen running: a task held
# runs however fast the machine is, and ends once the hold is let go.
# Pages of the document exported, each with a parent page's text.
PAGES = 300
PARENT_TEXT = " ".join(["The export draws this parent page's text on every page of the document."] * 12)
EARLIER = b"earlier bytes of the file"
# Lines of the text file placed from the File menu.
PLACE_LINES = 5000
# Pages of the IDML package opened from the File menu, each a text frame with a story of its own.
IDML_PAGES = 60

# The stand-in for zenity: it answers the path the test left for it; while the FIFO "gate" is there it first
# leaves the file "shown" and stays open until the test writes into the FIFO; while the file "none" is there it
# cannot show a picker, and the window shows its own.
PICKER = """#!/bin/sh
if [ -e "$VELMORA_TEST_PICKER_NONE" ]; then
  exit 2
fi
if [ -p "$VELMORA_TEST_PICKER_GATE" ]; then
  : > "$VELMORA_TEST_PICKER_SHOWN"
  cat "$VELMORA_TEST_PICKER_GATE" > /dev/null
fi
cat "$VELMORA_TEST_PICKER_ANSWER"
"""


def picker_env(folder):
    bin_dir = os.path.join(folder, "picker-bin")
    os.makedirs(bin_dir, exist_ok=True)
    program = os.path.join(bin_dir, "zenity")
    with open(program, "w", encoding="utf-8") as out:
        out.write(PICKER)
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    answer = os.path.join(folder, "picker.answer")
    return {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""), "VELMORA_TEST_PICKER_ANSWER": answer,
            "VELMORA_TEST_PICKER_GATE": os.path.join(folder, "picker.gate"),
            "VELMORA_TEST_PICKER_SHOWN": os.path.join(folder, "picker.shown"),
            "VELMORA_TEST_PICKER_NONE": os.path.join(folder, "picker.none"),
            "VELMORA_TEST_HOLD_TASKS": os.path.join(folder, "tasks.hold")}, answer


def hold(env):
    """From now on the program's tasks wait before their work begins."""
    with open(env["VELMORA_TEST_HOLD_TASKS"], "w", encoding="utf-8"):
        pass


def let_go(env):
    """The held tasks go on (and later ones run at once)."""
    if os.path.exists(env["VELMORA_TEST_HOLD_TASKS"]):
        os.unlink(env["VELMORA_TEST_HOLD_TASKS"])


def inspect(app):
    return app.result("ui.inspect") or {}


def centre(box):
    return box[0] + box[2] / 2, box[1] + box[3] / 2


def menu_entry(report, part, field, value):
    return next((entry for entry in (report.get("menus") or {}).get(part) or [] if entry.get(field) == value), None)


def tasks(app):
    return inspect(app).get("tasks") or []


def choose_in_file_menu(app, command, label):
    """The File menu opened by a real click and its entry for COMMAND (shown as LABEL) clicked; False when either
    is not there."""
    report = inspect(app)
    file_menu = menu_entry(report, "bar", "name", "File")
    if not check(file_menu is not None, f"the menu bar reports File: {(report.get('menus') or {}).get('bar')}"):
        return False
    app.click(*centre(file_menu["rect"]))
    item = app.wait_until(lambda: menu_entry(inspect(app), "items", "command", command), 10)
    if not check(item is not None, f"the File menu shows {label}"):
        return False
    app.click(*centre(item["rect"]))
    return True


def start_export_by_pointer(app):
    """File › Export PDF… and the dialog's OK clicked; the time of the OK click, or None."""
    if not choose_in_file_menu(app, "app.exportPdf", "Export PDF…"):
        return None

    def ok_button():
        report = inspect(app)
        if (report.get("dialog") or {}).get("id") != "pdfExport":
            return None
        return next((b["rect"] for b in (report.get("dialogFocus") or {}).get("buttons") or [] if b.get("key") == "ok"),
                    None)

    if not check(app.wait_until(ok_button, 20) is not None, "Export PDF… opens its dialog with an OK button"):
        return None
    # The dialog has settled at its full size once two frames' reports place OK alike.
    last = [None]

    def settled():
        box = ok_button()
        same, last[0] = box is not None and box == last[0], box
        return box if same else None

    box = app.wait_until(settled, 10, pause=0.05)
    if not check(box is not None, "the dialog's OK button settles"):
        return None
    app.click(*centre(box))
    clicked = time.monotonic()
    closed = app.wait_until(lambda: not inspect(app).get("dialog"), 10, pause=0.02)
    return clicked if check(closed, "a click on OK closes the dialog") else None


def box_pixels(app, box):
    return app.pixels(tuple(int(round(v)) for v in box))


def check_edit_menu_meanwhile(app, work, still_running):
    """The Edit menu opens at a real click while WORK goes on beside the window (still_running says it does),
    and a click on the window's title closes it again."""
    edit_menu = menu_entry(inspect(app), "bar", "name", "Edit")
    if not check(edit_menu is not None, "the menu bar reports Edit"):
        return
    app.click(*centre(edit_menu["rect"]))
    pressed = time.monotonic()
    opened = app.wait_until(lambda: (inspect(app).get("menus") or {}).get("items"), 20, pause=0.01)
    drawn = time.monotonic() - pressed
    # The work is held until the test lets it go: a window that waited on it would never draw the menu. How
    # soon the menu comes (0.2 s is the goal) is the background benchmark's business.
    check(bool(opened), f"the Edit menu is drawn while {work}: {drawn:.3f} s")
    print(f"Edit menu drawn {drawn:.3f} s after the click while {work}", flush=True)
    check(still_running(), f"{work} still with the menu open")
    width = (inspect(app).get("window") or [1440, 900])[0]
    app.click(width / 2, 18)
    check(app.wait_until(lambda: not (inspect(app).get("menus") or {}).get("items"), 5), "the menu closes")


def check_while_the_picker_is_open(app, env):
    """With the save picker held open after OK: no export runs yet, the port answers, and another menu opens at a
    real click and is drawn (an X capture of its first entry differs once it is closed again); the picker then
    answers and the export starts. False when the picker was never shown."""
    gate, shown = env["VELMORA_TEST_PICKER_GATE"], env["VELMORA_TEST_PICKER_SHOWN"]
    if not check(app.wait_until(lambda: os.path.exists(shown), 20, pause=0.02), "the save picker is shown"):
        return False

    def release():
        with open(gate, "w", encoding="utf-8") as answer:
            answer.write("chosen\n")
        os.unlink(gate)

    # A window that waited on the picker would answer nothing until it closes: the picker is let go then.
    answered = app.result("ui.inspect", timeout=10)
    if not check(answered is not None, "the control port answers while the picker is open"):
        release()
        return False
    check(not answered.get("tasks"), f"no export runs while the picker is open: {answered.get('tasks')}")
    edit_menu = menu_entry(inspect(app), "bar", "name", "Edit")
    if check(edit_menu is not None, "the menu bar reports Edit"):
        app.click(*centre(edit_menu["rect"]))
        pressed = time.monotonic()
        items = app.wait_until(lambda: (inspect(app).get("menus") or {}).get("items"), 5, pause=0.01)
        drawn = time.monotonic() - pressed
        check(bool(items), f"the Edit menu opens while the picker is open: {drawn:.3f} s")
        print(f"Edit menu opened {drawn:.3f} s after the click while the save picker is open", flush=True)
        if items:
            first = items[0]["rect"]
            shot_open = box_pixels(app, first)
            app.click((inspect(app).get("window") or [1440, 900])[0] / 2, 18)
            check(app.wait_until(lambda: not (inspect(app).get("menus") or {}).get("items"), 5), "the menu closes")
            shot_closed = app.wait_until(lambda: (lambda shot: shot if shot != shot_open else None)(
                box_pixels(app, first)), 5, pause=0.02)
            check(shot_open is not None and shot_closed is not None,
                  "the window draws the menu and then the page behind it while the picker is open")
    check(os.path.exists(gate) and not tasks(app), "the picker is still open, and still no export runs")
    release()
    return check(app.wait_until(lambda: tasks(app), 20, pause=0.02), "the export starts once the picker answers")


def check_cancel_by_pointer(app, target, plain_bar, env):
    # The first export's picker stays open until the test has used the window behind it; the export is held
    # until it is cancelled.
    os.mkfifo(env["VELMORA_TEST_PICKER_GATE"])
    hold(env)
    clicked = start_export_by_pointer(app)
    if clicked is None or not check_while_the_picker_is_open(app, env):
        return
    # The progress bar in an X-server capture while the export runs. How soon after the click it shows (the
    # goal is 1 s) is the background benchmark's business: a timed check fails on a busy machine.
    seen = None
    until = clicked + 120
    running = tasks(app)
    while running and time.monotonic() < until:
        box = running[0].get("bar")
        if box:
            taken = time.monotonic()
            pixels = box_pixels(app, box)
            if pixels is not None and pixels != plain_bar(box):
                seen = taken - clicked
                break
        time.sleep(0.05)
        running = tasks(app)
    check(seen is not None, f"the progress bar shows in an X capture while the export runs: {seen}")
    print(f"progress bar seen {seen:.3f} s after OK" if seen is not None else "progress bar not seen", flush=True)
    running = tasks(app)
    if not check(len(running) == 1, f"the export runs: {running}"):
        return
    check(running[0].get("line", "").startswith("Exporting"), f"the bar says what it does: {running[0]}")

    # Another menu opens at a real click while the export runs.
    check_edit_menu_meanwhile(app, "the export runs", lambda: len(tasks(app)) == 1)

    # Cancel in the status bar.
    running = tasks(app)
    cancel = running[0].get("cancel") if running else None
    if not check(cancel is not None, f"the status bar reports its Cancel button: {running}"):
        return
    app.click(*centre(cancel))
    pressed = time.monotonic()
    stopped = app.wait_until(lambda: not tasks(app), 5, pause=0.02)
    check(stopped, f"Cancel stops the export: {tasks(app)}")
    time.sleep(1.0)  # a worker that went on would have written by now
    with open(target, "rb") as kept:
        check(kept.read() == EARLIER, "the file at the path keeps its bytes")
    folder = os.path.dirname(target)
    partial = [name for name in os.listdir(folder) if name.endswith(".tmp")]
    check(not partial, f"no partial file is left beside it: {partial}")
    let_go(env)


def check_second_run_finishes(app, target, other, env):
    hold(env)
    clicked = start_export_by_pointer(app)
    if clicked is None:
        let_go(env)
        return
    # The picker answers beside the window, so the export starts a few frames after the dialog closes (on a
    # loaded machine, well after): it is waited for before the port is read while it runs.
    if not check(app.wait_until(lambda: tasks(app), 30, pause=0.02), "the second export starts once the picker answers"):
        let_go(env)
        return
    # Another connection is answered while the export runs (held, so it runs through every reply).
    replies = []
    while len(replies) < 20:
        began = time.monotonic()
        reply = other.call("ui.inspect", timeout=30) or {}
        replies.append((time.monotonic() - began, reply.get("ok")))
    check(all(ok is True for _, ok in replies) and len(tasks(app)) == 1,
          f"another connection's ui.inspect is answered while the export runs: {replies}")
    let_go(env)
    if replies:
        waits = sorted(wait for wait, _ in replies)
        print(f"ui.inspect on another connection: {len(waits)} replies, median {waits[len(waits) // 2]:.3f} s, "
              f"worst {waits[-1]:.3f} s", flush=True)
    done = app.wait_until(lambda: not tasks(app), 600, pause=0.2)
    if not check(done, "the second export runs to its end"):
        return
    with open(target, "rb") as written:
        check(written.read(5) == b"%PDF-", "the file is a PDF now")
    if shutil.which("qpdf"):
        finished, _ = ce.tool_output(["qpdf", "--check", target], app.env, timeout=300)
        check(finished is not None and finished.returncode == 0, "qpdf --check accepts the finished export")
    else:
        ce.skip("qpdf is not installed")


def check_own_picker_by_pointer(app, target, env):
    """Without a system picker, File › Export PDF… and OK open the window's own picker: the port answers and
    another menu opens at a real click while it is open; its Cancel clicked runs nothing; the second time the
    target's path is typed into its name field and Save clicked, and the export starts."""
    with open(env["VELMORA_TEST_PICKER_NONE"], "w", encoding="utf-8"):
        pass

    def shown():
        return inspect(app).get("pickers") or []

    for finish in ("cancel", "save"):
        if start_export_by_pointer(app) is None:
            break
        pickers = app.wait_until(shown, 20, pause=0.02)
        if not check(bool(pickers), f"the window's own picker opens ({finish})"):
            break
        if finish == "cancel":
            check_edit_menu_meanwhile(app, "the window's own picker is open", lambda: bool(shown()))
            check(not tasks(app), "no export runs while the picker is open")
            app.click(*centre(shown()[0]["cancel"]))
            check(app.wait_until(lambda: not shown(), 5, pause=0.02), "Cancel closes the picker")
            time.sleep(0.5)
            check(not tasks(app), f"a cancelled picker starts nothing: {tasks(app)}")
            continue
        app.click(*centre(pickers[0]["nameField"]))
        app.key("ctrl+a")
        app.type(target)
        check(app.wait_until(lambda: (shown() or [{}])[0].get("name") == target, 10, pause=0.05),
              f"the typed path is in the name field: {shown()}")
        hold(env)
        app.click(*centre(shown()[0]["choose"]))
        check(app.wait_until(lambda: not shown(), 5, pause=0.02), "Save closes the picker")
        running = app.wait_until(lambda: tasks(app), 20, pause=0.02)
        if check(bool(running), "the export starts once the picker answers"):
            check(running[0].get("path") == target, f"the export writes the chosen path: {running[0]}")
            # Cancelled: the second run has judged a finished export already.
            cancel = app.wait_until(lambda: (tasks(app) or [{}])[0].get("cancel"), 10, pause=0.05)
            if check(cancel is not None, "the export shows its Cancel"):
                app.click(*centre(cancel))
            check(app.wait_until(lambda: not tasks(app), 30, pause=0.05), "the export stops")
        let_go(env)
    os.unlink(env["VELMORA_TEST_PICKER_NONE"])


def placing(app):
    return [task for task in tasks(app) if task.get("line", "").startswith("Placing")]


def start_held_place(app, env):
    """The tasks held, then File › Place… clicked (the picker answers the file): whether the place started beside the
    window, held (the tasks are let go again when it did not)."""
    hold(env)
    if choose_in_file_menu(app, "app.placeDialog", "Place…") and check(
            app.wait_until(lambda: placing(app), 10, pause=0.02),
            f"Place… starts placing the file beside the window: {tasks(app)}"):
        return True
    let_go(env)
    return False


def check_menu_place_by_pointer(app, answer, env):
    """File › Place… clicked with a long text file picked: the place runs beside the window, another menu opens
    at a real click meanwhile, and the text lands in the document once it ends (one step to undo)."""
    made = app.execute("file.new", {"pages": 1})
    if not check(made.get("ok") is True, f"a one-page document to place into: {str(made)[:300]}"):
        return
    text = os.path.join(app.write_root, "long.txt")
    with open(text, "w", encoding="utf-8") as out:
        out.writelines(f"Paragraph {n} of a long text file placed from the File menu.\n" for n in range(PLACE_LINES))
    with open(answer, "w", encoding="utf-8") as out:
        out.write(text + "\n")

    def undo_steps():
        return len((app.execute("document.history").get("result") or {}).get("undo") or [])

    steps = undo_steps()
    if not start_held_place(app, env):
        return
    check_edit_menu_meanwhile(app, "the file is placed", lambda: bool(placing(app)))
    let_go(env)
    check(app.wait_until(lambda: not tasks(app), 300, pause=0.2), "the place ends")
    check(undo_steps() == steps + 1, f"the placed text is in the document, one step to undo: {steps} → {undo_steps()}"
                                     f" (dialog: {inspect(app).get('dialog')})")


def story_text(app, story):
    return (app.execute("story.get", {"story": story}).get("result") or {}).get("text") or ""


def story_holding(app, words):
    """The story of the active document whose text holds WORDS, or None."""
    summary = app.result("document.inspect") or {}
    for story in {item.get("story") for spread in summary.get("spreads") or [] for item in spread.get("items") or []
                  if item.get("story") is not None}:
        if words in story_text(app, story):
            return story
    return None


def check_typing_while_placing(app, answer, env):
    """File › Place… clicked with a long text file picked, held beside the window while keys typed through the X
    server go into a text frame: once the place ends the typing is there and the placed text too, in a frame of
    its own, and one undo takes the place back and leaves the typing."""
    made = app.execute("file.new", {"pages": 1})
    if not check(made.get("ok") is True, f"a one-page document to type and place into: {str(made)[:300]}"):
        return
    framed = app.execute("frame.create", {"rect": [72, 72, 540, 300], "content": "text", "text": "Notes: ",
                                          "caret": False})
    if not check(framed.get("ok") is True, f"a text frame to type into: {str(framed)[:300]}"):
        return
    app.execute("edit.deselectAll")
    notes = story_holding(app, "Notes: ")
    text = os.path.join(app.write_root, "beside.txt")
    with open(text, "w", encoding="utf-8") as out:
        out.writelines(f"Line {n} of a file placed while the user types.\n" for n in range(PLACE_LINES))
    with open(answer, "w", encoding="utf-8") as out:
        out.write(text + "\n")
    if not start_held_place(app, env):
        return
    app.execute("text.select", {"story": notes, "anchor": 7, "focus": 7})
    app.call("ui.tool.select", {"tool": "type"})
    typed = "typed while placing"
    check(app.type(typed), "xdotool types into the frame")
    check(app.wait_until(lambda: story_text(app, notes) == "Notes: " + typed, 30),
          f"the keys land in the frame while the file is placed: {story_text(app, notes)!r}")
    check(bool(placing(app)), "the place is still held while the keys land")
    let_go(env)
    check(app.wait_until(lambda: not tasks(app), 300, pause=0.2), "the place ends")
    check(story_text(app, notes) == "Notes: " + typed, f"the typing stays: {story_text(app, notes)!r}")
    last_line = f"Line {PLACE_LINES - 1} of a file placed while the user types."
    placed = story_holding(app, last_line)
    check(placed is not None and placed != notes, f"the placed text is in a frame of its own "
                                                  f"(dialog: {inspect(app).get('dialog')}, status: "
                                                  f"{inspect(app).get('status')})")
    undone = app.execute("edit.undo")
    check(undone.get("ok") is True, f"undo: {undone}")
    check(story_holding(app, last_line) is None, "one undo takes the place back")
    check(story_text(app, notes) == "Notes: " + typed, f"and leaves the typing: {story_text(app, notes)!r}")


def write_long_idml(path, pages):
    """An IDML package of PAGES one-page spreads, each with a text frame holding a story of its own."""
    packaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"
    text = "Catalogue entry text that fills the frame of this page, set in the body style of the package. " * 4
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.adobe.indesign-idml-package",
                         compress_type=zipfile.ZIP_STORED)
        listed = "".join(f'<idPkg:Spread src="Spreads/Spread_s{n}.xml"/><idPkg:Story src="Stories/Story_u{n}.xml"/>'
                         for n in range(pages))
        package.writestr("designmap.xml", f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                          f'<Document xmlns:idPkg="{packaging}" DOMVersion="8.0" Self="d">{listed}'
                                          '</Document>\n')
        for n in range(pages):
            package.writestr(f"Spreads/Spread_s{n}.xml",
                             f'<idPkg:Spread xmlns:idPkg="{packaging}" DOMVersion="8.0"><Spread Self="s{n}">'
                             f'<Page Self="p{n}" GeometricBounds="0 0 792 612" ItemTransform="1 0 0 1 0 -396"/>'
                             f'<TextFrame Self="t{n}" ParentStory="u{n}" ItemTransform="1 0 0 1 72 -324">'
                             f'{ce.idml_rectangle_geometry(468, 648)}</TextFrame></Spread></idPkg:Spread>')
            package.writestr(f"Stories/Story_u{n}.xml",
                             f'<idPkg:Story xmlns:idPkg="{packaging}" DOMVersion="8.0"><Story Self="u{n}">'
                             f'<ParagraphStyleRange><CharacterStyleRange><Content>{n} {text}</Content>'
                             '</CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>')


def check_menu_open_by_pointer(app, answer, env):
    """File › Open… clicked with a long IDML package picked: the package is read and its document built beside
    the window, another menu opens at a real click meanwhile, and the new document is the active one once the
    open ends."""
    package = os.path.join(app.write_root, "Catalogue.idml")
    write_long_idml(package, IDML_PAGES)
    with open(answer, "w", encoding="utf-8") as out:
        out.write(package + "\n")
    documents = len(inspect(app).get("documents") or [])
    hold(env)
    if not choose_in_file_menu(app, "app.openDialog", "Open…"):
        let_go(env)
        return
    clicked = time.monotonic()

    def opening():
        return [task for task in tasks(app) if task.get("line") == "Opening Catalogue.idml"]

    if not check(app.wait_until(opening, 10, pause=0.02), f"Open… opens the package beside the window: {tasks(app)}"):
        let_go(env)
        return
    check(len(inspect(app).get("documents") or []) == documents, "no new tab while the package is read")
    check_edit_menu_meanwhile(app, "the package opens", lambda: bool(opening()))
    let_go(env)
    check(app.wait_until(lambda: not tasks(app), 300, pause=0.2), "the open ends")
    print(f"the package of {IDML_PAGES} pages opened {time.monotonic() - clicked:.1f} s after the click", flush=True)
    report = inspect(app)
    opened = report.get("documents") or []
    check(len(opened) == documents + 1, f"the package opened as a new document: {len(opened)} (was {documents})")
    pages = (app.execute("document.inspect").get("result") or {}).get("pageCount")
    check(pages == IDML_PAGES, f"the new document is the active one, with the package's pages: {pages}")


def body(desk, program, folder):
    env, answer = picker_env(folder)
    app = desk.start(program, "background", env=env)
    if app is None:
        return 1
    made = app.execute("file.new", {"pages": PAGES}, timeout=300)
    if not check(made.get("ok") is True, f"a document of {PAGES} pages: {str(made)[:300]}"):
        return 1
    framed = app.execute("frame.create", {"spread": {"kind": "parent", "index": 0}, "rect": [36, 36, 576, 756],
                                          "content": "text", "text": PARENT_TEXT})
    if not check(framed.get("ok") is True, f"a text frame on the parent page: {str(framed)[:300]}"):
        return 1
    target = os.path.join(app.write_root, "long.pdf")
    with open(target, "wb") as out:
        out.write(EARLIER)
    with open(answer, "w", encoding="utf-8") as out:
        out.write(target + "\n")
    app.focus()
    # A first look at where the bar will be: the status bar's right end, as drawn now.
    window = inspect(app).get("window") or [1440, 900]
    strip = (int(window[0]) - 260, int(window[1]) - 17, 260, 17)
    shot = app.pixels(strip)

    def plain(box):
        if shot is None:
            return None
        x, y, w, h = (int(round(v)) for v in box)
        width, _, data = shot
        rows = []
        for row in range(h):
            start = ((y - strip[1] + row) * width + (x - strip[0])) * 3
            rows.append(data[start:start + w * 3])
        return (w, h, b"".join(rows))

    other = ce.Client(int(app.client.sock.getpeername()[1]))
    check_cancel_by_pointer(app, target, plain, env)
    check_second_run_finishes(app, target, other, env)
    other.close()
    check_own_picker_by_pointer(app, target, env)
    check_menu_place_by_pointer(app, answer, env)
    check_typing_while_placing(app, answer, env)
    check_menu_open_by_pointer(app, answer, env)
    app.idle()
    app.quit()
    return None


if __name__ == "__main__":
    sys.exit(xdesk.main(__doc__, "background", body, extra=("import",)))
