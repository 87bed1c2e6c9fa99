"""Soak: the window driven by seeded random real input for as long as asked, with the interface toolkit's
stack check on (VELMORA_STACK_CHECK=abort: a frame that leaves the toolkit's stacks off, or breaks one of its
assertions, ends the program with its report).

Under openbox on an Xvfb server of its own, through the X server (xdotool): clicks and drags on the canvas,
tool keys, typing, undo and redo, the menus opened by the pointer and walked and closed by the keyboard, menu
entries chosen (Quit and the screen modes left out), dialogs tabbed through and closed, files placed through
File > Place (a stand-in file chooser answers a Word file, a damaged Word file or a text file the script wrote),
and new documents edited and closed with "Don't Save". The same seed gives the same run of actions. On a
failure the seed and the last actions are printed, to replay them.

Usage: soak_e2e.py PROGRAM [SECONDS [SEED]] (defaults: VELMORA_SOAK_SECONDS or 120, VELMORA_SOAK_SEED or 1).
Exit status 0 when the program lived through it, 1 on a failure, 77 when Xvfb, openbox or xdotool is missing.
"""

import collections
import os
import random
import stat
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402
import xdesk  # noqa: E402

check = ce.check

# The stand-in for zenity: it answers the path the soak left for it, or cancels.
PICKER = """#!/bin/sh
if [ -s "$VELMORA_SOAK_ANSWER" ]; then cat "$VELMORA_SOAK_ANSWER"; else exit 1; fi
"""

TOOL_KEYS = ["v", "a", "t", "m", "l", "p", "f", "r", "e", "h", "z", "i", "g", "x", "d"]
OTHER_KEYS = ["Escape", "Tab", "shift+Tab", "ctrl+z", "ctrl+shift+z", "Left", "Right", "Up", "Down", "Return",
              "BackSpace", "Delete", "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+equal", "ctrl+minus"]
# Menu entries a soak never chooses: they end the program or take the window's chrome away.
LEFT_OUT = ("app.quit", "screenMode", "presentation", "window.close", "file.revert", "uiScale", "help.")


def inspect(app):
    return app.result("ui.inspect", timeout=60) or {}


def centre(box):
    x, y, width, height = box
    return x + width / 2, y + height / 2


def write_fixtures(folder):
    """A small Word file (made with python's zip writer), its damaged copy and a text file."""
    docx = os.path.join(folder, "story.docx")
    body = "".join(f"<w:p><w:r><w:t>Paragraph {n} of the soak story.</w:t></w:r></w:p>" for n in range(40))
    with zipfile.ZipFile(docx, "w") as archive:
        archive.writestr("[Content_Types].xml",
                         '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                         'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
                         'package.relationships+xml"/><Override PartName="/word/document.xml" ContentType="'
                         'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                         '</Types>')
        archive.writestr("_rels/.rels",
                         '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
                         '2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/'
                         'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                         '</Relationships>')
        archive.writestr("word/document.xml",
                         '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/'
                         f'wordprocessingml/2006/main"><w:body>{body}</w:body></w:document>')
    damaged = os.path.join(folder, "report.docx")
    with open(docx, "rb") as whole, open(damaged, "wb") as cut:
        cut.write(whole.read()[:300])
    text = os.path.join(folder, "notes.txt")
    with open(text, "w", encoding="utf-8") as out:
        out.write("\n".join(f"Line {n} of the notes." for n in range(30)))
    return [docx, damaged, text]


class Soak:
    def __init__(self, app, rng, answer, files):
        self.app = app
        self.rng = rng
        self.answer = answer
        self.files = files
        self.done = collections.deque(maxlen=30)
        self.count = 0

    def note(self, text):
        self.count += 1
        self.done.append(f"{self.count}: {text}")

    def report(self):
        return inspect(self.app)

    def point_in(self, box, margin=8):
        x, y, width, height = box
        return (x + margin + self.rng.random() * max(width - 2 * margin, 1),
                y + margin + self.rng.random() * max(height - 2 * margin, 1))

    def canvas_box(self, report):
        box = report.get("canvasRect")
        if box and all(v is not None for v in box) and box[2] > 40 and box[3] > 40:
            return box
        width, height = report.get("window") or [900, 560]
        return [width * 0.2, height * 0.2, width * 0.6, height * 0.6]

    def click_canvas(self, report):
        x, y = self.point_in(self.canvas_box(report))
        self.note(f"click {x:.0f},{y:.0f}")
        self.app.click(x, y)

    def drag_canvas(self, report):
        start = self.point_in(self.canvas_box(report))
        end = self.point_in(self.canvas_box(report))
        self.note(f"drag {start[0]:.0f},{start[1]:.0f} -> {end[0]:.0f},{end[1]:.0f}")
        self.app.drag(start, end, steps=6, pause=0.01)

    def keys(self, _report):
        chord = self.rng.choice(TOOL_KEYS + OTHER_KEYS)
        self.note(f"key {chord}")
        self.app.key(chord)

    def typing(self, _report):
        text = self.rng.choice(["Soak", "-5", "12p", "Ünïcode", "a b c"])
        self.note(f"type {text!r}")
        self.app.type(text)

    def menu(self, report):
        bar = (report.get("menus") or {}).get("bar") or []
        if not bar:
            return
        menu = self.rng.choice(bar)
        self.note(f"menu {menu.get('name')}")
        self.app.click(*centre(menu["rect"]))
        time.sleep(0.15)
        for _ in range(self.rng.randrange(4)):
            self.app.key(self.rng.choice(["Down", "Up", "Right", "Left"]))
        items = [item for item in (inspect(self.app).get("menus") or {}).get("items") or []
                 if item.get("enabled") and not any(word in (item.get("command") or "") for word in LEFT_OUT)]
        if items and self.rng.random() < 0.4:
            item = self.rng.choice(items)
            self.note(f"choose {item.get('command')}")
            self.app.click(*centre(item["rect"]))
            time.sleep(0.2)
            self.in_dialog()
        else:
            self.app.key("Escape")
            if self.rng.random() < 0.5:
                self.app.key("Escape")

    def in_dialog(self):
        """An open dialog tabbed through and closed with Escape (a picker of ours too)."""
        for _ in range(self.rng.randrange(8)):
            self.app.key(self.rng.choice(["Tab", "Tab", "shift+Tab", "space", "Down"]))
        self.app.key("Escape")

    def place(self, report):
        if not report.get("documents"):
            return
        path = self.rng.choice(self.files + [""])
        with open(self.answer, "w", encoding="utf-8") as out:
            out.write(path + "\n" if path else "")
        self.note(f"place {os.path.basename(path) or '(cancelled)'}")
        self.app.key("ctrl+d")
        time.sleep(0.5)
        # An import's options, or a loaded place gun dropped on the canvas.
        if (inspect(self.app).get("dialog") or {}).get("id"):
            self.app.key("Return")
        self.app.click(*self.point_in(self.canvas_box(report)))

    def new_and_discard(self, _report):
        self.note("new document, edit, close with Don't Save")
        self.app.key("ctrl+n")
        if not self.app.wait_until(lambda: (inspect(self.app).get("dialog") or {}).get("id"), 10):
            return
        self.app.key("Return")
        self.app.wait_until(lambda: not inspect(self.app).get("dialog"), 10)
        report = self.report()
        self.app.key("m")
        self.app.drag(self.point_in(self.canvas_box(report)), self.point_in(self.canvas_box(report)), steps=6)
        self.app.key("ctrl+w")
        asked = self.app.wait_until(
            lambda: next((b["rect"] for b in ((inspect(self.app).get("dialogFocus") or {}).get("buttons") or [])
                          if b.get("key") == "discard"), None), 10)
        if asked:
            self.app.click(*centre(asked))

    def step(self):
        report = self.report()
        if report.get("dialog"):
            self.note("dialog open: tab through and close")
            self.in_dialog()
            return
        action = self.rng.choices(
            [self.click_canvas, self.drag_canvas, self.keys, self.typing, self.menu, self.place, self.new_and_discard],
            weights=[20, 15, 25, 8, 20, 6, 3])[0]
        action(report)


def body(desk, program, folder):
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else float(os.environ.get("VELMORA_SOAK_SECONDS", "120"))
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else int(os.environ.get("VELMORA_SOAK_SEED", "1"))
    print(f"soak: {seconds:.0f} s, seed {seed}", flush=True)
    bin_folder = os.path.join(folder, "picker-bin")
    os.makedirs(bin_folder, exist_ok=True)
    picker = os.path.join(bin_folder, "zenity")
    with open(picker, "w", encoding="utf-8") as out:
        out.write(PICKER)
    os.chmod(picker, os.stat(picker).st_mode | stat.S_IXUSR)
    answer = os.path.join(folder, "answer")
    files = write_fixtures(folder)
    env = {"PATH": bin_folder + os.pathsep + os.environ.get("PATH", ""), "VELMORA_SOAK_ANSWER": answer,
           "VELMORA_STACK_CHECK": os.environ.get("VELMORA_STACK_CHECK", "abort")}
    app = desk.start(program, "soak", args=("--sample",), env=env)
    if app is None:
        return 1
    soak = Soak(app, random.Random(seed), answer, files)
    until = time.monotonic() + seconds
    alive = True
    while time.monotonic() < until:
        try:
            soak.step()
        except (BrokenPipeError, ConnectionError) as error:
            # The port is gone: the program is ending (a report of the sanitizers can take a while to
            # write), and the actions that led there are the last ones taken.
            soak.note(f"step failed: {error!r}")
            try:
                app.process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                pass
            alive = False
            break
        except Exception as error:  # a step that lost the program's answers: judged below
            soak.note(f"step failed: {error!r}")
        if app.process.poll() is not None:
            alive = False
            break
    if not check(alive and app.process.poll() is None, f"the program lives through {soak.count} actions"):
        print(f"seed {seed}; the last actions:\n  " + "\n  ".join(soak.done), flush=True)
        print(app.errors.text()[-4000:], flush=True)
        return 1
    text = app.errors.text()
    check("frame abandoned" not in text and "stacks off" not in text, f"no toolkit faults logged: {text[-2000:]}")
    print(f"soak: {soak.count} actions in {seconds:.0f} s, seed {seed}", flush=True)
    app.quit()
    return None


if __name__ == "__main__":
    sys.exit(xdesk.main(__doc__, "soak", body, optional_args=2))
