#!/usr/bin/env python3
"""Type set by the real program in installed faces, judged in its PDF by Poppler.

- A document set in EB Garamond and Noto Sans CJK JP (installed system faces) is saved, then opened in a
  fresh program and exported at once, ten times: `pdffonts` lists only the named faces, so every line is set
  in them, and `pdftotext -bbox-layout` finds the same lines each time.
- A justified Arabic paragraph with kashidas exports text in which `pdftotext` finds no tatweel: the fill
  glyphs are not part of the text.
- In a vertical frame an ideograph stands upright and two digits set tate-chu-yoko sit across the column, in
  the window's page renderer (ui.render) as in the PDF rendered by `pdftoppm`.

Usage: typesetting_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a failure, 77 when Xvfb,
xdotool, xprop, pdffonts, pdftotext or pdftoppm is missing, or the faces are not installed.
"""

import base64
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402
import xdesk  # noqa: E402  (the window tests' shared runner)

STARTS = 10
LATIN = ("The quick brown fox jumps over the lazy dog by the river, and the dog, having slept the whole "
         "afternoon in the warm grass, barely notices it. ")
JAPANESE = "日本語の組版では、行頭と行末の禁則処理を行い、約物の前後の空きを調整して、読みやすい行を作ります。"
ARABIC = ("اللغة العربية هي أكثر اللغات السامية تحدثا وإحدى أكثر اللغات انتشارا في العالم يتحدثها أكثر من "
          "أربعمائة مليون نسمة ويتوزع متحدثوها في المنطقة المعروفة باسم الوطن العربي")


def installed(family):
    done = subprocess.run(["fc-list", family], capture_output=True, text=True, check=False)
    return done.returncode == 0 and done.stdout.strip() != ""


def run(client, command, params=None):
    reply = client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    if not e2e.check(reply is not None and reply.get("ok") is True, f"{command}: {reply}"):
        return None
    return reply.get("result")


def build_document(client, path):
    """A document of a few pages: Latin paragraphs in EB Garamond, Japanese ones in Noto Sans CJK JP, saved at `path`."""
    if run(client, "file.new", {"preset": "Letter", "pages": 2, "facingPages": False}) is None:
        return False
    run(client, "style.paragraph.edit", {"name": "[Basic Paragraph]",
                                         "chars": {"fontFamily": "EB Garamond", "fontStyle": "Regular", "size": 11},
                                         "para": {"align": "leftJustified"}})
    run(client, "style.paragraph.create", {"name": "Japanese",
                                           "chars": {"fontFamily": "Noto Sans CJK JP", "fontStyle": "Regular"}})
    # More paragraphs than the flow prepares ahead on its workers below, so they look the faces up at once.
    paragraphs = [LATIN * 2, JAPANESE * 2] * 20
    made = run(client, "frame.create", {"spread": 0, "rect": [72, 72, 540, 720], "content": "text",
                                        "text": "\n".join(paragraphs)})
    if made is None:
        return False
    if run(client, "text.thread", {"from": made["id"], "rect": [72, 72, 540, 720], "spread": 1,
                                   "autoflow": True}) is None:
        return False
    for found in run(client, "find.find", {"find": JAPANESE * 2}) or []:
        run(client, "text.select", {"story": made["story"], "anchor": found["start"], "focus": found["start"]})
        run(client, "style.paragraph.apply", {"name": "Japanese"})
    return run(client, "file.saveAs", {"path": path}) is not None


def fonts_of(pdf, env):
    done, error = e2e.tool_output(["pdffonts", pdf], env)
    if not e2e.check(done is not None and done.returncode == 0, f"pdffonts reads {pdf}: {error}"):
        return []
    return [line.split()[0] for line in done.stdout.decode().splitlines()[2:] if line.strip()]


def line_count(pdf, env):
    done, error = e2e.tool_output(["pdftotext", "-bbox-layout", pdf, "-"], env)
    if not e2e.check(done is not None and done.returncode == 0, f"pdftotext reads {pdf}: {error}"):
        return None
    return len(re.findall(r"<line ", done.stdout.decode()))


def export_at_once(app, pdf):
    """file.exportPdf as soon as the program has the document it was started with."""
    reply = None
    until = time.monotonic() + 60
    while time.monotonic() < until:
        reply = app.client.call("engine.execute", {"command": "file.exportPdf", "params": {"path": pdf}}, timeout=120)
        if reply is not None and reply.get("ok") is True:
            return True
        if reply is None or "no document" not in str(reply.get("error")):
            break
        time.sleep(0.05)
    return e2e.check(False, f"file.exportPdf of the document opened at start: {reply}")


def check_first_composition(desk, program, folder):
    builder = desk.start(program, "build")
    if builder is None:
        return
    document = os.path.join(builder.write_root, "faces.vel")
    built = build_document(builder.client, document)
    builder.quit()
    if not e2e.check(built, "the document in installed faces is built and saved"):
        return
    counts = []
    for start in range(STARTS):
        app = desk.start(program, f"open{start}", args=(document,),
                         env={"VELMORA_AUTOMATION_READ": os.path.dirname(document)})
        if app is None:
            return
        pdf = os.path.join(app.write_root, "faces.pdf")
        if export_at_once(app, pdf):
            fonts = fonts_of(pdf, app.env)
            strays = [name for name in fonts if "EBGaramond" not in name and "NotoSansCJK" not in name]
            e2e.check(fonts and not strays, f"start {start}: every line is set in the named faces: {fonts}")
            counts.append(line_count(pdf, app.env))
        app.quit()
    e2e.check(len(counts) == STARTS and len(set(counts)) == 1 and counts[0], f"the same lines each start: {counts}")


def check_kashida_text(app):
    if run(app.client, "file.new", {"preset": "Letter", "pages": 1, "facingPages": False}) is None:
        return
    run(app.client, "style.paragraph.edit", {"name": "[Basic Paragraph]",
                                             "chars": {"fontFamily": "Noto Naskh Arabic", "size": 14},
                                             "para": {"align": "rightJustified", "direction": "rightToLeft"}})
    if run(app.client, "frame.create", {"spread": 0, "rect": [72, 72, 272, 500], "content": "text",
                                        "text": ARABIC}) is None:
        return
    pdf = os.path.join(app.write_root, "kashida.pdf")
    if run(app.client, "file.exportPdf", {"path": pdf}) is None:
        return
    done, error = e2e.tool_output(["pdftotext", pdf, "-"], app.env)
    if not e2e.check(done is not None and done.returncode == 0, f"pdftotext reads {pdf}: {error}"):
        return
    text = done.stdout.decode()
    e2e.check("عربي" in text or "العربي" in text, f"the Arabic text is extracted: {text[:200]!r}")
    e2e.check("\u0640" not in text, f"no tatweel is part of the extracted text: {text!r}")


def ink_box(image, box):
    """The bounding box (x0, y0, x1, y1) of the dark pixels of a decoded PNG inside `box`, or None."""
    if image is None:
        return None
    width, height, channels, rows = image
    found = None
    for y in range(max(0, box[1]), min(height, box[3])):
        row = rows[y]
        for x in range(max(0, box[0]), min(width, box[2])):
            if row[x * channels] < 128:
                found = (x, y, x + 1, y + 1) if found is None else (
                    min(found[0], x), min(found[1], y), max(found[2], x + 1), max(found[3], y + 1))
    return found


def check_vertical_orientation(app):
    """An ideograph stands upright down a vertical frame and two digits set tate-chu-yoko sit side by side
    across it, in the window's page renderer as in the PDF (read by pdftoppm at the same scale)."""
    if run(app.client, "file.new", {"preset": "Letter", "pages": 1, "facingPages": False}) is None:
        return
    run(app.client, "style.paragraph.edit", {"name": "[Basic Paragraph]",
                                             "chars": {"fontFamily": "Noto Sans CJK JP", "size": 40}})
    boxes = {"ideograph": [100, 100, 200, 300], "digits": [300, 100, 400, 300]}
    made = run(app.client, "frame.create", {"spread": 0, "rect": boxes["ideograph"], "content": "text",
                                            "text": "一", "vertical": True})
    digits = run(app.client, "frame.create", {"spread": 0, "rect": boxes["digits"], "content": "text",
                                              "text": "12", "vertical": True})
    if made is None or digits is None:
        return
    run(app.client, "text.select", {"story": digits["story"], "anchor": 0, "focus": 2})
    run(app.client, "type.tateChuYoko", {"on": True})
    pdf = os.path.join(app.write_root, "vertical.pdf")
    if run(app.client, "file.exportPdf", {"path": pdf}) is None:
        return
    stem = os.path.join(app.write_root, "vertical")
    done, error = e2e.tool_output(["pdftoppm", "-r", "72", "-png", "-singlefile", pdf, stem], app.env, timeout=60)
    if not e2e.check(done is not None and done.returncode == 0, f"pdftoppm renders {pdf}: {error}"):
        return
    shown = app.client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if not e2e.check(shown is not None and shown.get("ok") is True, f"ui.render of the page: {shown}"):
        return
    images = {"PDF": e2e.read_png(stem + ".png"),
              "window": e2e.decode_png(base64.b64decode(shown["result"]["pngBase64"]))}
    for where, image in images.items():
        ideograph = ink_box(image, boxes["ideograph"])
        pair = ink_box(image, boxes["digits"])
        if not e2e.check(ideograph is not None and pair is not None, f"{where}: both frames show ink"):
            continue
        wide, tall = ideograph[2] - ideograph[0], ideograph[3] - ideograph[1]
        e2e.check(wide > 4 * tall, f"{where}: the ideograph's stroke lies across the column (upright): {ideograph}")
        wide, tall = pair[2] - pair[0], pair[3] - pair[1]
        e2e.check(wide > tall, f"{where}: the tate-chu-yoko digits sit side by side across the column: {pair}")


def typesetting_body(desk, program, folder):
    if not (installed("EB Garamond") and installed("Noto Sans CJK JP") and installed("Noto Naskh Arabic")):
        e2e.skip("EB Garamond, Noto Sans CJK JP or Noto Naskh Arabic is not installed")
        return 77
    check_first_composition(desk, program, folder)
    app = desk.start(program, "scripts")
    if app is None:
        return 1
    check_kashida_text(app)
    check_vertical_orientation(app)
    app.quit()
    return None


def main():
    return xdesk.main(__doc__, "typesetting", typesetting_body, extra=("pdffonts", "pdftotext", "pdftoppm", "fc-list"),
                      manager=False)


if __name__ == "__main__":
    sys.exit(main())
