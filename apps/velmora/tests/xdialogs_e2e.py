#!/usr/bin/env python3
"""Dialogs as a person fills them: keys and clicks through the X server, results through the control port.

Starts the program on a virtual X server with a window manager (xdesk). File › Export PDF… is opened with the
pointer from the menu bar, its dialog filled with keys and clicks and its OK clicked; the file is judged with
qpdf and pdfinfo; a page with a colour emoji is exported as PDF/X-4 the same way, and a page whose placed PDF
doesn't embed its font is refused in the dialog, which opens again with the reason. The generic forms of Export PDF, Print Booklet and Package (the commands activated without
parameters; Package from the Quick Apply palette with real keys) are read from X-server captures with tesseract
(no parameter-text fragments), filled with real keys and clicks (a dropdown stepped with the keyboard, a
number typed and stepped with its + button, a check box clicked, a page range checked as it is typed, Browse…
answered by a stand-in file chooser) and their files judged with qpdf and pdfinfo. A dialog opened while the
start-up splash shows is never covered by it, and the Arabic interface's dock tabs are not in English, run from
the right, and their context menu is in Arabic; its Properties headings, Search field and untitled document's tab
are not in English either. Object › Corner Options… with a bevelled rectangle selected shows its corners and
no field for the selection (the rectangle drawn and selected with the pointer), keeps a refused size with the
reason above it, and applies a good one.

Usage: xdialogs_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb, openbox,
xdotool or xprop is missing.
"""

import json
import os
import re
import shutil
import stat
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402

check = ce.check

# The stand-in for zenity: it notes its arguments and answers the path the test left for it.
PICKER = """#!/bin/sh
echo "$@" >> "$VELMORA_TEST_PICKER_LOG"
cat "$VELMORA_TEST_PICKER_ANSWER"
"""


class Picker:
    """A file chooser on the program's PATH in place of zenity."""

    def __init__(self, folder):
        self.bin = os.path.join(folder, "picker-bin")
        os.makedirs(self.bin, exist_ok=True)
        program = os.path.join(self.bin, "zenity")
        with open(program, "w", encoding="utf-8") as out:
            out.write(PICKER)
        os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
        self.log = os.path.join(folder, "picker.log")
        self.answer_file = os.path.join(folder, "picker.answer")

    def env(self):
        return {"PATH": self.bin + os.pathsep + os.environ.get("PATH", ""), "VELMORA_TEST_PICKER_LOG": self.log,
                "VELMORA_TEST_PICKER_ANSWER": self.answer_file}

    def answer(self, path):
        with open(self.answer_file, "w", encoding="utf-8") as out:
            out.write(path + "\n")

    def calls(self):
        try:
            with open(self.log, encoding="utf-8") as log:
                return log.read().splitlines()
        except OSError:
            return []


def inspect(app):
    return app.result("ui.inspect") or {}


def dialog(app):
    return inspect(app).get("dialog") or {}


def dialog_fields(app):
    return dialog(app).get("fields") or {}


def stops(app):
    """The open dialog's keyboard stops: key to box (left, top, width, height in window points)."""
    focus = inspect(app).get("dialogFocus") or {}
    return {stop["key"]: stop["rect"] for stop in focus.get("stops") or []}


def held(app):
    return (inspect(app).get("dialogFocus") or {}).get("held")


def centre(box):
    return box[0] + box[2] / 2, box[1] + box[3] / 2


def click_stop(app, key):
    box = stops(app).get(key)
    if not check(box is not None, f"the dialog has a stop {key}: {sorted(stops(app))}"):
        return False
    return app.click(box[0] + box[2] / 2, box[1] + box[3] / 2)


def open_form(app, command):
    """The command activated without parameters, as the command palette does: its form, settled."""
    app.call("ui.menu.invoke", {"command": command})
    shown = app.wait_until(lambda: dialog(app).get("id") == "cmd:" + command and stops(app), 20)
    time.sleep(0.4)
    return check(bool(shown), f"{command} opens its form: {dialog(app)}")


def open_form_from_palette(app, command, query):
    """The command chosen in the Quick Apply palette with real keys (Ctrl+Return, its name typed, Return)."""
    app.key("ctrl+Return")
    time.sleep(0.5)
    app.type(query)
    time.sleep(0.3)
    app.key("Return")
    shown = app.wait_until(lambda: dialog(app).get("id") == "cmd:" + command and stops(app), 20)
    time.sleep(0.4)
    return check(bool(shown), f"the palette opens the {command} form: {dialog(app)}")


def close_form(app):
    app.key("Escape")
    return app.wait_until(lambda: not dialog(app), 20)


def form_words(app, name, above=50):
    """The words tesseract reads in the open form (and `above` points over its first stop), from an X-server
    capture; None when that can't be done."""
    reader = shutil.which("tesseract")
    magick = shutil.which("magick") or shutil.which("convert")
    if reader is None or magick is None:
        ce.skip("tesseract or ImageMagick is not installed")
        return None
    boxes = list(stops(app).values())
    shot = os.path.join(app.write_root, f"{name}.png")
    if not boxes or not check(app.capture(shot), f"the window is captured with the {name} form"):
        return None
    left = max(0, int(min(b[0] for b in boxes)) - 260)
    top = max(0, int(min(b[1] for b in boxes)) - above)
    right = int(max(b[0] + b[2] for b in boxes)) + 20
    bottom = int(max(b[1] + b[3] for b in boxes)) + 30
    crop = os.path.join(app.write_root, f"{name}-form.png")
    done, error = ce.tool_output([magick, shot, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage",
                                  "-negate", "-resize", "300%", crop], app.env)
    if not check(done is not None and done.returncode == 0, f"the {name} form is cropped: {error}"):
        return None
    # Sparse text: the labels and entries of a form are no paragraphs.
    done, error = ce.tool_output([reader, crop, "stdout", "--psm", "11"], app.env, timeout=60)
    if not check(done is not None, f"tesseract reads the {name} form: {error}"):
        return None
    return done.stdout.decode(errors="replace")


# The forms, the stops each must have, words that show the form was read, and parameter text that must not show.
FORMS = [
    ("file.exportPdf", ["path", "path.browse", "pages", "standard", "advanceSeconds",
                        "advanceSeconds.less", "advanceSeconds.more"], ["Browse", "Standard"],
     ["x4", "a2b", "1-based", "[1,3]", "default all", "fitPage|"]),
    ("file.printBooklet", ["path", "path.browse", "type", "spaceBetween"], ["Browse", "Space"],
     ["saddleStitch", "twoUpConsecutive", "(pt)"]),
    ("file.package", ["dir", "dir.browse", "idml", "pdf", "instructions"], ["Browse", "Instructions"],
     ["false", "true"]),
]


def layout_of(app):
    """The open dialog's stops and buttons where they were last drawn, with the pixels around its OK button."""
    ok = dialog_button(app, "ok")
    shot = app.pixels((int(ok[0]) - 4, int(ok[1]) - 4, int(ok[2]) + 8, int(ok[3]) + 8)) if ok else None
    return stops(app), ok, shot[2] if shot else None


def check_drawn_whole(app, command, still):
    """Drawn whole with no input: `still`, its layout 0.5 s after opening, is its layout after a pointer move."""
    _, height = inspect(app).get("window") or [900, 560]
    app.move(6, height - 6)
    app.move(12, height - 12)
    time.sleep(0.3)
    check(layout_of(app) == still, f"{command}: the form 0.5 s after opening is the form after a pointer move")


def check_forms_show_no_parameter_text(app):
    for command, wanted, shown, fragments in FORMS:
        if not open_form(app, command):
            continue
        time.sleep(0.1)
        still = layout_of(app)
        have = stops(app)
        check(all(key in have for key in wanted), f"{command}: the form's stops {sorted(have)} include {wanted}")
        words = form_words(app, command)
        if words is not None:
            flat = words.replace(" ", "")
            check(all(word.lower() in words.lower() for word in shown),
                  f"{command}: tesseract reads {shown} in the form: {words!r}")
            check(not any(fragment.replace(" ", "") in flat for fragment in fragments),
                  f"{command}: no parameter text ({fragments}) in the form: {words!r}")
        check_drawn_whole(app, command, still)
        check(close_form(app), f"Escape closes the {command} form")


def pdf_pages(path, env):
    if not shutil.which("pdfinfo"):
        return None
    done, _ = ce.tool_output(["pdfinfo", path], env, timeout=60)
    found = re.search(r"^Pages:\s+(\d+)$", done.stdout.decode(errors="replace"), re.M) if done else None
    return int(found.group(1)) if found else None


def qpdf_accepts(path, env):
    if not shutil.which("qpdf"):
        ce.skip("qpdf is not installed")
        return True
    done, _ = ce.tool_output(["qpdf", "--check", path], env, timeout=120)
    return done is not None and done.returncode == 0


def menu_report(app):
    return inspect(app).get("menus") or {}


def menu_entry(app, part, field, value):
    return next((entry for entry in menu_report(app).get(part) or [] if entry.get(field) == value), None)


def dialog_button(app, key):
    buttons = (inspect(app).get("dialogFocus") or {}).get("buttons") or []
    return next((button["rect"] for button in buttons if button.get("key") == key), None)


def settled_button(app, key, seconds=5):
    """The button's box once the dialog's layout has stopped moving it (a message beside a field that comes or
    goes moves the buttons below it a frame later): two reads 150 ms apart agree, or the last read."""
    last = dialog_button(app, key)
    deadline = time.time() + seconds
    while time.time() < deadline:
        time.sleep(0.15)
        now = dialog_button(app, key)
        if now == last:
            return now
        last = now
    return last


def pdf_boxes(path, env):
    """The first page's boxes ("MediaBox", "TrimBox", ...) as pdfinfo -box gives them, or None."""
    if not shutil.which("pdfinfo"):
        return None
    done, _ = ce.tool_output(["pdfinfo", "-box", path], env, timeout=60)
    if done is None or done.returncode != 0:
        return None
    text = done.stdout.decode(errors="replace")
    return {name: [float(v) for v in values.split()] for name, values in re.findall(r"^(\w+Box):\s+(.+)$", text, re.M)}


def open_export_pdf_by_pointer(app):
    """File › Export PDF… chosen with the pointer; whether the Export PDF dialog opened, settled."""
    # The bar is reported once the window has drawn it, which a slow machine may not have done yet.
    file_menu = app.wait_until(lambda: menu_entry(app, "bar", "name", "File"), 20)
    report = menu_report(app)
    check(report.get("native") is False, f"the menus are drawn in the window: {report.get('native')}")
    if not check(file_menu is not None, f"the menu bar reports File: {report.get('bar')}"):
        return False
    app.click(*centre(file_menu["rect"]))
    item = app.wait_until(lambda: menu_entry(app, "items", "command", "app.exportPdf"), 10)
    if not check(item is not None and item.get("enabled"), f"the File menu shows Export PDF…: {menu_report(app)}"):
        return False
    app.click(*centre(item["rect"]))
    shown = app.wait_until(lambda: dialog(app).get("id") == "pdfExport" and stops(app) and dialog_button(app, "ok"), 20)
    if not check(bool(shown), f"a click on Export PDF… opens the Export PDF dialog: {dialog(app)}"):
        return False
    # The report names the menu's items until the frame after the click has drawn.
    check(app.wait_until(lambda: not menu_report(app).get("items"), 5), f"the menu has closed: {menu_report(app).get('items')}")
    time.sleep(0.4)
    return True


def check_export_pdf_by_pointer(app, picker):
    """File › Export PDF… chosen with the pointer; the preset stepped with Down, the page range typed, Tagged PDF
    clicked off, OK clicked; the save picker answered. The PDF has those pages, the preset's marks around the
    trimmed page and no structure tree."""
    if not open_export_pdf_by_pointer(app):
        return
    # The preset first: any later change of an option makes it Custom.
    click_stop(app, "pages")
    app.key("shift+Tab")
    check(app.wait_until(lambda: held(app) == "preset", 10), f"Shift+Tab reaches Preset: {held(app)}")
    app.key("Down")
    check(app.wait_until(lambda: dialog_fields(app).get("preset") == "Commercial Printing", 10),
          f"Down picks the next preset: {dialog_fields(app)}")
    check(dialog_fields(app).get("marksCrop") is True, f"the preset sets its crop marks: {dialog_fields(app)}")
    # Tab selects the range's text again; typing replaces it.
    app.key("Tab")
    app.type("2-3")
    check(app.wait_until(lambda: dialog_fields(app).get("pages") == "2-3", 10), f"pages typed: {dialog_fields(app)}")
    click_stop(app, "tagged")
    check(app.wait_until(lambda: dialog_fields(app).get("tagged") is False, 10),
          f"a click clears Tagged PDF: {dialog_fields(app)}")
    target = os.path.join(app.write_root, "by-pointer.pdf")
    picker.answer(target)
    before = len(picker.calls())
    ok = dialog_button(app, "ok")
    if not check(ok is not None, f"the dialog reports its OK button: {inspect(app).get('dialogFocus')}"):
        return
    app.click(*centre(ok))
    check(app.wait_until(lambda: not dialog(app) and os.path.exists(target), 60),
          f"a click on OK exports: {dialog(app)} {(inspect(app).get('ui') or {}).get('status')}")
    calls = picker.calls()[before:]
    check(len(calls) == 1 and "--save" in calls[0] and ".pdf" in calls[0], f"OK asks where to save: {calls}")
    if not os.path.exists(target):
        return
    check(qpdf_accepts(target, app.env), "qpdf --check accepts the export")
    check(pdf_pages(target, app.env) in (None, 2), f"pages 2-3 are exported: {pdf_pages(target, app.env)}")
    boxes = pdf_boxes(target, app.env)
    if boxes is not None:
        media, trim = boxes.get("MediaBox"), boxes.get("TrimBox")
        check(media and trim and media[2] - media[0] > trim[2] - trim[0] + 10,
              f"the crop marks stand outside the trimmed page: {boxes}")
        done, _ = ce.tool_output(["pdfinfo", target], app.env, timeout=60)
        tagged = re.search(r"^Tagged:\s+(\w+)", done.stdout.decode(errors="replace"), re.M) if done else None
        check(tagged is not None and tagged.group(1) == "no", f"Tagged PDF was clicked off: {tagged and tagged.group(1)}")


def check_export_pdf_range_and_preset(app, picker):
    """In the Export PDF dialog a page range the 4-page document can't export is named beside the field as it
    is typed, and OK keeps the dialog open with its settings and asks for no file; a good range exports. The
    preset stepped with Down from Desktop Printing through Screen and Email to PDF/X-4 leaves no flattening
    behind: a half-transparent rectangle is not rasterised (pdfimages lists no image)."""
    made = app.execute("frame.create", {"rect": [72, 72, 300, 300], "content": "unassigned"})
    check(made.get("ok") is True, f"frame.create: {made}")
    painted = app.execute("object.fill", {"swatch": "[Black]"})
    faded = app.execute("object.opacity", {"opacity": 0.5})
    check(painted.get("ok") is True and faded.get("ok") is True, f"a half-transparent rectangle: {painted} {faded}")
    if not open_export_pdf_by_pointer(app):
        return
    before = len(picker.calls())
    for typed, said in (("9-12", "Pages: there is no page 9 (the document has 4 pages)"),
                        ("3-1", "Pages: the range \u201c3-1\u201d runs backwards; write the first page first")):
        click_stop(app, "pages")
        app.key("ctrl+a")
        app.type(typed)
        check(app.wait_until(lambda: dialog_fields(app).get("pages") == typed, 10), f"typed: {dialog_fields(app)}")
        words = form_words(app, "pdf-pages-" + typed)
        if words is not None:
            wanted = "no page 9" if typed == "9-12" else "runs backwards"
            check(wanted in words, f"the dialog says beside the field what is wrong with {typed}: {words!r}")
        ok = dialog_button(app, "ok")
        if not check(ok is not None, "the dialog reports its OK button"):
            return
        app.click(*centre(ok))
        time.sleep(0.5)
        check(dialog(app).get("id") == "pdfExport" and dialog_fields(app).get("status") == said
              and dialog_fields(app).get("pages") == typed,
              f"OK keeps the dialog open with its settings and says why: {dialog(app)}")
    check(len(picker.calls()) == before, f"no file is asked for while the range is wrong: {picker.calls()[before:]}")
    # The preset by keys: Shift+Tab from the range reaches it; Down three times from Desktop Printing.
    click_stop(app, "pages")
    app.key("shift+Tab")
    check(app.wait_until(lambda: held(app) == "preset", 10), f"Shift+Tab reaches Preset: {held(app)}")
    for _ in range(6):
        app.key("Up")
    check(app.wait_until(lambda: dialog_fields(app).get("preset") == "Desktop Printing", 10),
          f"Up reaches the first preset: {dialog_fields(app)}")
    for preset in ("Commercial Printing", "Screen and Email", "PDF/X-4"):
        app.key("Down")
        check(app.wait_until(lambda: dialog_fields(app).get("preset") == preset, 10),
              f"Down picks {preset}: {dialog_fields(app)}")
    check(dialog_fields(app).get("flatten") == "", f"PDF/X-4 flattens nothing: {dialog_fields(app)}")
    app.key("Tab")
    app.type("1")
    check(app.wait_until(lambda: dialog_fields(app).get("pages") == "1", 10), f"retyped: {dialog_fields(app)}")
    check(dialog_fields(app).get("preset") == "PDF/X-4", f"typing the range keeps the preset: {dialog_fields(app)}")
    target = os.path.join(app.write_root, "range-x4.pdf")
    picker.answer(target)
    app.click(*centre(settled_button(app, "ok")))
    check(app.wait_until(lambda: not dialog(app) and os.path.exists(target), 60),
          f"a good range exports: {dialog(app)} {(inspect(app).get('ui') or {}).get('status')}")
    if not os.path.exists(target):
        return
    check(qpdf_accepts(target, app.env), "qpdf --check accepts the PDF/X-4 export")
    check(pdf_pages(target, app.env) in (None, 1), f"page 1 is exported: {pdf_pages(target, app.env)}")
    if shutil.which("pdfimages"):
        done, _ = ce.tool_output(["pdfimages", "-list", target], app.env, timeout=60)
        rows = [line for line in done.stdout.decode(errors="replace").splitlines()[2:] if line.strip()] if done else None
        check(rows == [], f"no transparency was rasterised: {rows}")


def choose_x4_for_page_one(app):
    """File › Export PDF… by the pointer, its preset stepped to PDF/X-4 with Down and page 1 typed; whether the
    dialog opened."""
    if not open_export_pdf_by_pointer(app):
        return False
    click_stop(app, "pages")
    app.key("shift+Tab")
    check(app.wait_until(lambda: held(app) == "preset", 10), f"Shift+Tab reaches Preset: {held(app)}")
    for _ in range(6):
        app.key("Up")
    check(app.wait_until(lambda: dialog_fields(app).get("preset") == "Desktop Printing", 10),
          f"Up reaches the first preset: {dialog_fields(app)}")
    for _ in range(3):
        app.key("Down")
    check(app.wait_until(lambda: dialog_fields(app).get("preset") == "PDF/X-4" and
                         dialog_fields(app).get("standard") == "x4", 10),
          f"Down reaches PDF/X-4: {dialog_fields(app)}")
    app.key("Tab")
    app.type("1")
    check(app.wait_until(lambda: dialog_fields(app).get("pages") == "1", 10), f"page 1 typed: {dialog_fields(app)}")
    return True


def check_export_pdf_x4_with_emoji(app, picker):
    """A colour emoji on the page costs PDF/X-4 nothing: the preset stepped to PDF/X-4 with Down, OK clicked and
    the save picker answered, the file is written; qpdf accepts it, and its pictures (the emoji's, where the
    colour emoji face is installed) carry an ICC profile, never device RGB, and don't ask to be smoothed."""
    made = app.execute("frame.create", {"rect": [72, 400, 400, 480], "content": "text",
                                        "text": "Party \U0001F389 time"})
    if not check(made.get("ok") is True, f"a text frame with an emoji: {made}"):
        return
    if not choose_x4_for_page_one(app):
        return
    target = os.path.join(app.write_root, "emoji-x4.pdf")
    picker.answer(target)
    app.click(*centre(settled_button(app, "ok")))
    written = app.wait_until(lambda: not dialog(app) and os.path.exists(target) and not
                             (inspect(app).get("tasks") or []), 60)
    if not check(written, f"the emoji's page is written as PDF/X-4: {dialog(app)} "
                          f"{(inspect(app).get('ui') or {}).get('status')}"):
        return
    check(qpdf_accepts(target, app.env), "qpdf --check accepts the PDF/X-4 export with the emoji")
    if shutil.which("pdfimages"):
        done, _ = ce.tool_output(["pdfimages", "-list", target], app.env, timeout=60)
        rows = [line.split() for line in done.stdout.decode(errors="replace").splitlines()[2:] if line.strip()] \
            if done else []
        pictures = [row for row in rows if len(row) > 9 and row[2] == "image"]
        check(all(row[5] == "icc" and row[9] == "no" for row in pictures),
              f"each picture is ICC-based and not smoothed: {pictures}")


# A page of one word in Helvetica, which the file names but does not carry.
HELVETICA_TEXT = "BT /F1 24 Tf 10 40 Td (Hello) Tj ET"
HELVETICA_PDF = [
    "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>",
    f"<</Length {len(HELVETICA_TEXT)}>>\nstream\n{HELVETICA_TEXT}\nendstream",
    "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>"]


def check_export_pdf_x4_refused(app, picker):
    """PDF/X-4 refused after the save picker answered (a placed PDF names Helvetica without embedding it): the
    Export PDF dialog opens again with the options that were chosen, the refusal shown in it (naming the
    standard, the font and the file, and what to do) and read from the window by tesseract; no file is written.
    Cancel closes it."""
    placed = os.path.join(app.write_root, "hello.pdf")
    with open(placed, "wb") as out:
        out.write(ce.handmade_pdf(HELVETICA_PDF, "1.4"))
    made = app.execute("file.place", {"path": placed, "spread": 0, "x": 72, "y": 520, "width": 100})
    if not check(made.get("ok") is True, f"the PDF with Helvetica is placed: {made}"):
        return
    if not choose_x4_for_page_one(app):
        return
    target = os.path.join(app.write_root, "refused-x4.pdf")
    picker.answer(target)
    app.click(*centre(settled_button(app, "ok")))
    shown = app.wait_until(lambda: dialog_fields(app).get("refusal") and not (inspect(app).get("tasks") or []), 60)
    fields = dialog_fields(app)
    if not check(bool(shown) and dialog(app).get("id") == "pdfExport",
                 f"the refused export opens the Export PDF dialog again: {dialog(app)} "
                 f"{(inspect(app).get('ui') or {}).get('status')}"):
        return
    refusal = fields.get("refusal") or ""
    check(refusal.startswith("The PDF wasn't exported: it doesn't meet PDF/X-4.") and "Helvetica" in refusal
          and "hello.pdf" in refusal and "choose None as the Standard" in refusal,
          f"the dialog says what was refused and what to do: {refusal!r}")
    check(fields.get("preset") == "PDF/X-4" and fields.get("standard") == "x4" and fields.get("pages") == "1",
          f"the options chosen are kept: {fields}")
    check(not os.path.exists(target), "nothing is written under the refused label")
    time.sleep(0.4)
    words = form_words(app, "pdf-refused", above=220)
    if words is not None:
        check("Helvetica" in words and "exported" in words, f"the refusal is drawn in the dialog: {words!r}")
    app.click(*centre(settled_button(app, "cancel")))
    check(app.wait_until(lambda: not dialog(app), 20), f"Cancel closes the dialog: {dialog(app)}")
    undone = app.execute("edit.undo")
    check(undone.get("ok") is True, f"the place is undone: {undone}")


def check_booklet_filled_by_hand(app, picker):
    """Browse… asks the file chooser to save, the dropdown steps with Down, the number field takes only a
    number, and Enter prints the booklet there."""
    if not open_form(app, "file.printBooklet"):
        return
    target = os.path.join(app.write_root, "booklet.pdf")
    picker.answer(target)
    before = len(picker.calls())
    click_stop(app, "path.browse")
    got = app.wait_until(lambda: dialog_fields(app).get("path") == target, 20)
    check(got, f"Browse… puts the chosen path in the field: {dialog_fields(app)}")
    calls = picker.calls()[before:]
    check(len(calls) == 1 and "--save" in calls[0], f"Browse… opens the file chooser to save: {calls}")
    app.key("Tab")
    check(app.wait_until(lambda: held(app) == "type", 10), f"Tab from Browse… reaches Type: {held(app)}")
    app.key("Down")
    check(app.wait_until(lambda: dialog_fields(app).get("type") == "saddleStitch", 10),
          f"Down picks the first type: {dialog_fields(app)}")
    app.key("Tab")
    app.type("1x2")
    check(app.wait_until(lambda: dialog_fields(app).get("spaceBetween") == "12", 10),
          f"the number field takes only the number's characters: {dialog_fields(app)}")
    click_stop(app, "spaceBetween.more")
    check(app.wait_until(lambda: dialog_fields(app).get("spaceBetween") == "13", 10),
          f"its + button steps the number: {dialog_fields(app)}")
    app.key("Return")
    check(app.wait_until(lambda: not dialog(app) and os.path.exists(target), 60),
          f"Enter prints the booklet: {dialog(app)}")
    if os.path.exists(target):
        check(qpdf_accepts(target, app.env), "qpdf --check accepts the booklet")
        check(pdf_pages(target, app.env) in (None, 2), f"the booklet of 4 pages has 2 sheets: {pdf_pages(target, app.env)}")


def check_page_range_as_typed(app, picker):
    """A page range the document does not have is named at once and OK keeps the form open; a range it has
    exports those pages."""
    if not open_form(app, "file.exportPdf"):
        return
    click_stop(app, "pages")
    app.type("2-99")
    said = "Pages: there is no page 99 (the document has 4 pages)"
    check(app.wait_until(lambda: dialog_fields(app).get("pages") == "2-99", 10), f"typed: {dialog_fields(app)}")
    words = form_words(app, "pages-typed")
    if words is not None:
        check("no page 99" in words, f"the form says at once what is wrong: {words!r}")
    app.key("Return")
    time.sleep(0.5)
    check(dialog(app).get("id") == "cmd:file.exportPdf" and dialog_fields(app).get("status") == said,
          f"OK keeps the form open and says why: {dialog(app)}")
    # Back and forth with Tab: the field's text is selected again, and typing replaces it.
    app.key("shift+Tab", "Tab")
    app.type("2-3")
    check(app.wait_until(lambda: dialog_fields(app).get("pages") == "2-3", 10), f"retyped: {dialog_fields(app)}")
    target = os.path.join(app.write_root, "pages.pdf")
    picker.answer(target)
    click_stop(app, "path.browse")
    app.wait_until(lambda: dialog_fields(app).get("path") == target, 20)
    app.key("Return")
    check(app.wait_until(lambda: not dialog(app) and os.path.exists(target), 60), f"Enter exports: {dialog(app)}")
    if os.path.exists(target):
        check(qpdf_accepts(target, app.env), "qpdf --check accepts the export")
        check(pdf_pages(target, app.env) in (None, 2), f"pages 2-3 are exported: {pdf_pages(target, app.env)}")


def check_package_check_boxes(app, picker):
    """Opened from the palette: the IDML box starts ticked and PDF's clear; a click ticks PDF, and the package
    holds both files."""
    if not open_form_from_palette(app, "file.package", "package"):
        return
    folder = os.path.join(app.write_root, "Package")
    picker.answer(folder)
    click_stop(app, "dir.browse")
    check(app.wait_until(lambda: dialog_fields(app).get("dir") == folder, 20), f"Browse… fills Dir: {dialog_fields(app)}")
    click_stop(app, "pdf")
    check(app.wait_until(lambda: dialog_fields(app).get("pdf") is True, 10), f"a click ticks PDF: {dialog_fields(app)}")
    check("idml" not in dialog_fields(app), f"the IDML box was not touched: {dialog_fields(app)}")
    app.key("Return")
    made = app.wait_until(lambda: not dialog(app) and os.path.isdir(folder), 120)
    names = os.listdir(folder) if os.path.isdir(folder) else []
    check(made and any(n.endswith(".idml") for n in names) and any(n.endswith(".pdf") for n in names),
          f"the package has its IDML copy and its PDF: {names} {dialog(app)}")


def splash_pixels(app):
    """How much of the window's middle is the splash's dark card (16, 20, 24)."""
    place = app.geometry()
    if place is None:
        return None
    box = app.pixels((place[2] // 4, place[3] // 4, place[2] // 2, place[3] // 2))
    if box is None:
        return None
    width, height, data = box
    dark = sum(1 for i in range(0, len(data), 3) if abs(data[i] - 16) <= 3 and abs(data[i + 1] - 20) <= 3
               and abs(data[i + 2] - 24) <= 3)
    return dark / (width * height)


def check_splash_never_over_a_dialog(desk, program):
    """Started with its splash, the program opens a dialog while the splash holds: the dialog shows at once."""
    app = desk.start(program, "splash", env={"TARQ_NO_SPLASH": ""})
    if app is None:
        return
    covered = splash_pixels(app)
    if covered is None or covered < 0.9:
        ce.skip(f"the splash had gone before the test could see it ({covered})")
    app.call("ui.menu.invoke", {"command": "app.newDocumentDialog"})
    shown = app.wait_until(lambda: dialog(app).get("id") == "newDocument", 10)
    time.sleep(0.3)
    left = splash_pixels(app)
    check(shown and left is not None and left < 0.5, f"the dialog is not under the splash: {covered} then {left}")
    app.quit()


def check_arabic_dock_tabs(desk, program):
    """In the Arabic interface the dock's tabs read in Arabic: tesseract (English) finds none of the English panel
    names in an X-server capture of the tab row, and the row still shows text."""
    app = desk.start(program, "arabic", settings={"language": "ar"})
    if app is None:
        return
    app.execute("file.new", {"pages": 1})
    time.sleep(1.5)
    report = inspect(app)
    rect, window = report.get("canvasRect"), report.get("window")
    reader = shutil.which("tesseract")
    magick = shutil.which("magick") or shutil.which("convert")
    shot = os.path.join(app.write_root, "arabic.png")
    if reader is None or magick is None or not rect or not window:
        ce.skip(f"tesseract or ImageMagick is not installed, or no canvas: {rect}")
    elif check(app.capture(shot), "the Arabic window is captured"):
        # The chrome is mirrored: the dock stands left of the canvas.
        top = 40
        box = (0, top, int(rect[0]), int(rect[1]) + 20 - top)
        row = os.path.join(app.write_root, "arabic-tabs.png")
        ce.tool_output([magick, shot, "-crop", f"{box[2]}x{box[3]}+{box[0]}+{box[1]}", "+repage", "-negate",
                        "-resize", "300%", row], app.env)
        done, _ = ce.tool_output([reader, row, "stdout", "--psm", "11"], app.env, timeout=60)
        words = done.stdout.decode(errors="replace") if done is not None else ""
        check(not any(name in words for name in ("Properties", "Pages", "Layers")),
              f"the dock's tabs are not in English: {words!r}")
        pixels = app.pixels(box)
        lit = sum(1 for i in range(0, len(pixels[2]), 3) if pixels[2][i] > 150) if pixels else 0
        check(lit > 100, f"the tab row shows its titles ({lit} light pixels)")
        # The Properties panel's headings, the Search field and the document's tab are Arabic too.
        whole = os.path.join(app.write_root, "arabic-window.png")
        ce.tool_output([magick, shot, "-negate", "-resize", "200%", whole], app.env)
        done, _ = ce.tool_output([reader, whole, "stdout", "--psm", "11"], app.env, timeout=120)
        words = done.stdout.decode(errors="replace") if done is not None else ""
        check(not any(name in words for name in ("No Selection", "Margins", "Quick", "Actions", "Rulers", "Search",
                                                 "Untitled", "Insert Page")),
              f"the window shows no English headings, Search or Untitled: {words!r}")
    # The generic form's Browse button and its message about a typed page range are Arabic too.
    if open_form(app, "file.exportPdf"):
        click_stop(app, "pages")
        app.type("7")
        said = app.wait_until(lambda: dialog_fields(app).get("pages") == "7", 10)
        check(said, f"typed into the Arabic form: {dialog_fields(app)}")
        words = form_words(app, "arabic-form")
        if words is not None:
            check(not any(word in words for word in ("Browse", "there is no page", "document has")),
                  f"the Arabic form shows no English button or message: {words!r}")
        close_form(app)
    app.quit()


# Two tabs in one group, the first (pages) active.
TWO_TABS = {"root": {"Tabs": {"panels": ["pages", "layers"], "active": 0}}, "floating": []}


def active_tab_side(app, mirrored):
    """Where along the dock's tab strip the active tab's title (the brightest text there) stands, from an
    X-server capture: 0 at the strip's left end, 1 at its right end; None when it cannot be read."""
    width = (inspect(app).get("window") or [0, 0])[0]
    # The dock, beside the icon rail at the window's edge (the left one when the chrome is mirrored), below the
    # application bar.
    left, top = (0 if mirrored else int(width) - 310), 43
    row = app.pixels((left, top, 310, 28))
    if row is None:
        return None
    strip, _, data = row
    bright = [(i // 3) % strip for i in range(0, len(data), 3) if min(data[i:i + 3]) > 180]
    return sum(bright) / len(bright) / strip if bright else None


def check_arabic_tab_order_and_menu(desk, program):
    """In the Arabic interface the dock's tab strip runs from the right: its first tab, the active one, is at
    the strip's right end, where the English interface has it at the left (read by the bright title). The tab's context menu reads in
    Arabic: tesseract finds none of its English entries in a capture of the menu, and the menu shows text."""
    sides = {}
    for language in ("en", "ar"):
        app = desk.start(program, f"tabs-{language}", settings={"language": language, "docking": TWO_TABS})
        if app is None:
            return
        app.execute("file.new", {"pages": 1})
        app.move(10, 400)
        time.sleep(1.0)
        sides[language] = active_tab_side(app, language == "ar")
        if language == "ar":
            check_arabic_tab_menu(app)
        app.quit()
    check(sides.get("en") is not None and sides["en"] < 0.3,
          f"in English the active first tab is at the strip's left end: {sides}")
    check(sides.get("ar") is not None and sides["ar"] > 0.7,
          f"in Arabic the active first tab is at the strip's right end: {sides}")


def check_arabic_tab_menu(app):
    reader = shutil.which("tesseract")
    magick = shutil.which("magick") or shutil.which("convert")
    if reader is None or magick is None:
        ce.skip("tesseract or ImageMagick is not installed")
        return
    # The chrome is mirrored: the dock (310 points wide) stands at the window's left edge.
    box = (0, 43, 500, 200)  # the dock's top and the room right of it, where the menu opens
    before = app.pixels(box)
    app.click(310 - 30, 43 + 13, button=3)  # on the first tab, at the strip's right end
    time.sleep(0.8)
    shown = app.pixels(box)
    changed = sum(1 for i in range(0, len(shown[2]), 3) if shown[2][i:i + 3] != before[2][i:i + 3]) \
        if before and shown and len(before[2]) == len(shown[2]) else 0
    check(changed > 500, f"a right click on the tab shows its menu ({changed} pixels change)")
    shot = os.path.join(app.write_root, "tab-menu.png")
    if not check(app.capture(shot), "the window with the tab menu is captured"):
        return
    crop = os.path.join(app.write_root, "tab-menu-crop.png")
    ce.tool_output([magick, shot, "-crop", f"{box[2]}x{box[3]}+{box[0]}+{box[1]}", "+repage", "-negate",
                    "-resize", "300%", crop], app.env)
    done, _ = ce.tool_output([reader, crop, "stdout", "--psm", "11"], app.env, timeout=60)
    words = done.stdout.decode(errors="replace") if done is not None else ""
    check(not any(name in words for name in ("Float", "Close", "Panel", "Group")),
          f"the tab menu is not in English: {words!r}")
    app.key("Escape")



def saved_item(app, item, name):
    """The item's record as a save of the document writes it (its "document.json"), or None."""
    path = os.path.join(app.write_root, f"{name}.velmora")
    saved = app.execute("file.saveACopy", {"path": path})
    if not check(saved.get("ok") is True and os.path.exists(path), f"a copy is saved: {saved}"):
        return None
    with zipfile.ZipFile(path) as archive:
        document = json.loads(archive.read("document.json"))
    pending = [document]
    while pending:
        value = pending.pop()
        if isinstance(value, dict):
            if value.get("id") == item and "corners" in value:
                return value
            pending.extend(value.values())
        elif isinstance(value, list):
            pending.extend(value)
    return None


def document_items(app):
    summary = app.result("document.inspect") or {}
    return {found["id"] for spread in summary.get("spreads", []) for found in spread.get("items", [])}


def selected_items(app):
    return ((app.result("document.inspect") or {}).get("selection") or {}).get("items") or []


def draw_and_select_rectangle(app):
    """A rectangle dragged out with the Rectangle tool, the selection cleared by a click on the pasteboard and the
    rectangle selected again by a click on its left edge with the Selection tool; its id, or None."""
    rect = app.canvas_rect()
    if not check(rect is not None, "the canvas is reported"):
        return None
    x, y, w, h = rect
    cx, cy = x + w / 2, y + h / 2
    check(app.call("ui.tool.select", {"tool": "rectangle"}).get("ok") is True, "the rectangle tool")
    before = document_items(app)
    app.drag((cx - 80, cy - 50), (cx + 80, cy + 50), pause=0.1, settle=0.4)
    made = sorted(document_items(app) - before)
    if not check(len(made) == 1, f"the drag draws one rectangle: {made}"):
        return None
    check(app.call("ui.tool.select", {"tool": "selection"}).get("ok") is True, "the selection tool")
    app.click(x + 12, y + 12)
    check(app.wait_until(lambda: not selected_items(app), 10), f"a click on the pasteboard clears the selection: "
                                                               f"{selected_items(app)}")
    app.click(cx - 80, cy)
    chosen = app.wait_until(lambda: selected_items(app) == made, 10)
    if not check(chosen, f"a click on its edge selects the rectangle: {selected_items(app)} (made {made})"):
        return None
    return made[0]


def check_corner_options_from_the_menu(app):
    """A rectangle drawn and selected with the pointer and bevelled, Object › Corner Options… chosen with the
    pointer: the form shows the rectangle's corners and no field for the selected items. A size past the range
    typed and OK clicked keeps the form with the size as typed and the reason above it, in a person's words; a
    good size and OK give the rectangle those corners (read back from a saved copy)."""
    item = draw_and_select_rectangle(app)
    if item is None:
        return
    shaped = app.execute("object.cornerOptions", {"shape": "bevel", "size": 7})
    check(shaped.get("ok") is True, f"its corners are bevelled: {shaped}")
    object_menu = app.wait_until(lambda: menu_entry(app, "bar", "name", "Object"), 20)
    if not check(object_menu is not None, f"the menu bar reports Object: {menu_report(app).get('bar')}"):
        return
    app.click(*centre(object_menu["rect"]))
    entry = app.wait_until(lambda: menu_entry(app, "items", "command", "object.cornerOptions"), 10)
    if not check(entry is not None and entry.get("enabled"), f"the Object menu shows Corner Options…: {menu_report(app)}"):
        return
    app.click(*centre(entry["rect"]))
    shown = app.wait_until(lambda: dialog(app).get("id") == "cmd:object.cornerOptions" and stops(app)
                           and dialog_button(app, "ok"), 20)
    if not check(bool(shown), f"a click on Corner Options… opens its form: {dialog(app)}"):
        return
    time.sleep(0.4)
    fields = dialog_fields(app)
    check(fields.get("shape") == "bevel" and fields.get("size") == "7",
          f"the form shows the rectangle's corners: {fields}")
    asked = sorted(key for key in stops(app) if not key.startswith("button."))
    check(asked == ["shape", "size"] and fields.get("ids") == [item],
          f"the selected items are sent, not asked for: {asked} {fields.get('ids')}")
    words = form_words(app, "corner-options")
    if words is not None:
        check("Shape" in words and "Ids" not in words, f"the form reads Shape and no Ids: {words!r}")

    click_stop(app, "size")
    app.key("ctrl+a")
    app.type("20000")
    check(app.wait_until(lambda: dialog_fields(app).get("size") == "20000", 10), f"size typed: {dialog_fields(app)}")
    app.click(*centre(settled_button(app, "ok")))
    said = app.wait_until(lambda: dialog_fields(app).get("status"), 20)
    fields = dialog_fields(app)
    if not check(bool(said) and dialog(app).get("id") == "cmd:object.cornerOptions",
                 f"a refused size keeps the form open: {dialog(app)}"):
        return
    technical = ("`", "object.", "cornerOptions", "invalid parameters", "size")
    check("10000" in said and not any(word in said for word in technical),
          f"the form says why in a person's words: {said!r}")
    check(fields.get("size") == "20000" and fields.get("shape") == "bevel", f"the values stay as typed: {fields}")
    time.sleep(0.4)
    words = form_words(app, "corner-refused", above=90)
    if words is not None:
        check("range" in words, f"the reason is drawn above the options: {words!r}")

    click_stop(app, "size")
    app.key("ctrl+a")
    app.type("12")
    check(app.wait_until(lambda: dialog_fields(app).get("size") == "12", 10), f"size typed: {dialog_fields(app)}")
    app.click(*centre(settled_button(app, "ok")))
    check(app.wait_until(lambda: not dialog(app), 20), f"OK with a good size closes the form: {dialog(app)}")
    record = saved_item(app, item, "corners")
    corners = ((record or {}).get("corners") or {}).get("corners") or []
    check(len(corners) == 4 and all(c.get("shape") == "bevel" and c.get("size") == 12 for c in corners),
          f"the rectangle has bevelled corners of 12 pt: {corners}")
    app.execute("edit.deselectAll")


def dialogs_body(desk, program, folder):
    check_splash_never_over_a_dialog(desk, program)
    check_arabic_dock_tabs(desk, program)
    check_arabic_tab_order_and_menu(desk, program)
    picker = Picker(folder)
    app = desk.start(program, "dialogs", env=picker.env())
    if app is None:
        return 1
    opened = app.execute("file.new", {"pages": 4})
    check(opened.get("ok") is True, f"file.new: {opened}")
    check_export_pdf_by_pointer(app, picker)
    check_export_pdf_range_and_preset(app, picker)
    check_export_pdf_x4_with_emoji(app, picker)
    check_export_pdf_x4_refused(app, picker)
    check_forms_show_no_parameter_text(app)
    check_corner_options_from_the_menu(app)
    check_booklet_filled_by_hand(app, picker)
    check_page_range_as_typed(app, picker)
    check_package_check_boxes(app, picker)
    app.quit()
    return None


def main():
    return xdesk.main(__doc__, "xdialogs", dialogs_body)

if __name__ == "__main__":
    sys.exit(ce.exit_status(main()))
