#!/usr/bin/env python3
"""Placed SVG files that make the SVG library abort, and a placed PDF page whose drawing crashes its helper, under
Xvfb with a window manager.

usage: svg_e2e.py PATH-TO-VELMORA

A person places an SVG whose filter makes the library panic (the place gun, clicked with the pointer through
XTest), zooms the canvas with the keyboard (Ctrl+=), exports a PDF holding it and an SVG whose text layout panics in the
PDF drawing, saves, and opens the document again: the program stays alive throughout, lists the graphic as bad
in links.list and the preflight, and the canvas shows the crossed box. SIGTERM while a drawing keeps the
interface thread busy ends the program within seconds, after a recovery checkpoint. A PDF page whose helper crashes
(the helper stood in for by a script that ends with SIGSEGV on the first page's drawing, as Poppler does on a hostile
page) is placed, warned of by file and page, crossed out on the canvas, saved and opened in a fresh program, which
lives and warns again; the file's second page draws. Exits 0 on success, 1 on failure, 77 when Xvfb, openbox,
xdotool or xprop is missing.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402
import xdesk  # noqa: E402
from control_e2e import check, skip  # noqa: E402

PANICS_ON_TILE = (
    '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
    '<filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">'
    '<feFlood flood-color="red" x="200" y="200" width="10" height="10" result="a"/>'
    '<feOffset in="a" dx="1" dy="1" result="b"/><feTile in="b"/></filter>'
    '<rect width="100" height="100" filter="url(#f)"/></svg>')
SLOW_MORPHOLOGY = ('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">'
                   '<filter id="m"><feMorphology operator="dilate" radius="8"/></filter>'
                   '<rect x="20" y="20" width="160" height="160" fill="teal" filter="url(#m)"/></svg>')
HUGE_FONT_SIZE = ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
                  '<text x="10" y="50" font-size="4999999999990">A</text></svg>')


def run(client, command, params=None, timeout=120):
    return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=timeout)


def frame_count(client):
    summary = client.call("document.inspect", timeout=60).get("result") or {}
    return sum(len(spread.get("items", [])) for spread in summary.get("spreads", []))


def red_pixels(app):
    """Pixels of the crossed box's red in a capture of the window; None without ImageMagick."""
    captured = app.pixels()
    if captured is None:
        return None
    data = captured[2]
    return sum(1 for i in range(0, len(data) - 2, 3)
               if abs(data[i] - 200) <= 24 and abs(data[i + 1] - 40) <= 24 and abs(data[i + 2] - 40) <= 24)


def alive(app, what):
    answered = app.call("ui.inspect", timeout=60).get("ok") is True
    return check(app.process.poll() is None and answered, f"the program is alive {what}")


def check_hostile_svgs(app):
    client, write_root = app.client, app.write_root
    tile = os.path.join(write_root, "tile.svg")
    font = os.path.join(write_root, "font.svg")
    for path, text in ((tile, PANICS_ON_TILE), (font, HUGE_FONT_SIZE)):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    check(run(client, "file.new").get("ok") is True, "file.new")

    # The place gun, loaded with the SVG, clicked on the canvas with the pointer.
    before = frame_count(client)
    loaded = run(client, "place.load", {"path": tile})
    check((loaded.get("result") or {}).get("loaded") is True, f"place.load of the panicking SVG: {loaded}")
    rect = app.canvas_rect()
    if not check(rect is not None, "the canvas is reported"):
        return
    cx, cy = int(rect[0] + rect[2] * 0.4), int(rect[1] + rect[3] * 0.4)
    check(app.focus(), "the window takes the focus")
    # One click, once the window holds the loaded gun with the pointer over the canvas.
    holds_gun = app.wait_until(lambda: (app.result("ui.inspect") or {}).get("tool") == "placeGun", 20)
    check(holds_gun, f"the window holds the place gun: {(app.result('ui.inspect') or {}).get('tool')}")
    check(app.move(cx, cy), "xdotool moves the pointer onto the canvas")
    check(app.click(cx, cy), "xdotool clicks the place gun onto the canvas")
    check(app.wait_until(lambda: frame_count(client) != before, 20) and frame_count(client) == before + 1,
          "the click placed the SVG")
    client.call("ui.tool.select", {"tool": "selection"})
    # The canvas draws it in the background: the crossed box shows once that drawing has failed.
    shown = app.wait_until(lambda: (lambda red: red if red is None or red > 50 else 0)(red_pixels(app)), 60)
    alive(app, "after placing an SVG that makes the library abort")
    # Zoomed in by keyboard: the canvas asks for a larger drawing of it, and shows it.
    zoom = ((app.result("ui.inspect") or {}).get("view") or {}).get("zoom")
    unzoomed = app.pixels()
    check(app.focus() and app.key("ctrl+equal"), "xdotool zooms in with ctrl+=")
    check(app.wait_until(lambda: ((app.result("ui.inspect") or {}).get("view") or {}).get("zoom") != zoom, 20),
          f"ctrl+= zooms the view in: {zoom}")
    if unzoomed is not None:
        check(app.wait_until(lambda: app.pixels() != unzoomed, 20), "the window draws the zoomed view")
    alive(app, "after zooming onto it")

    links = run(client, "links.list").get("result") or []
    bad = [entry for entry in links if isinstance(entry, dict) and entry.get("bad")]
    check(len(bad) == 1 and bad[0].get("name") == "tile.svg", f"links.list names the bad graphic: {links}")
    preflight = run(client, "preflight.run").get("result")
    check("badGraphic" in str(preflight), f"the preflight lists the bad graphic: {str(preflight)[:300]}")
    if shown is None:
        skip("ImageMagick (import, or xwd and convert) is missing: the crossed box is not looked for")
    else:
        check(shown > 50, f"the canvas shows the crossed box: {shown} red pixels")

    placed = run(client, "file.place", {"path": font, "x": 300, "y": 300, "width": 100})
    check(placed.get("ok") is True, f"file.place of the SVG whose text panics in PDF: {str(placed)[:200]}")
    pdf = os.path.join(write_root, "hostile.pdf")
    exported = run(client, "file.exportPdf", {"path": pdf}, timeout=300)
    check(exported.get("ok") is True, f"file.exportPdf with both SVGs: {str(exported)[:300]}")
    alive(app, "after exporting them")
    if shutil.which("qpdf") and os.path.exists(pdf):
        done, _ = e2e.tool_output(["qpdf", "--check", pdf], app.env, timeout=60)
        check(done is not None and done.returncode in (0, 3), "qpdf reads the exported PDF")

    document = os.path.join(write_root, "hostile.velmora")
    check(run(client, "file.save", {"path": document}).get("ok") is True, "file.save of the document")
    opened = run(client, "file.open", {"path": document})
    check(opened.get("ok") is True, f"file.open of the document holding them: {str(opened)[:200]}")
    if shown is not None:
        check(app.wait_until(lambda: (red_pixels(app) or 0) > 50, 60), "the reopened document shows the crossed box")
    alive(app, "after opening the document again")
    rendered = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    check(rendered.get("ok") is True, f"ui.render of the reopened document: {str(rendered)[:200]}")
    alive(app, "after ui.render")


def check_sigterm_while_busy(app):
    """SIGTERM while the interface thread waits on a drawing that takes most of a minute: the process ends
    within a few seconds, after writing a recovery checkpoint of the unsaved document."""
    client = app.client
    morph = os.path.join(app.write_root, "morph.svg")
    with open(morph, "w", encoding="utf-8") as f:
        f.write(SLOW_MORPHOLOGY)
    check(run(client, "file.new").get("ok") is True, "file.new for the busy document")
    check(run(client, "file.place", {"path": morph, "x": 50, "y": 50, "width": 200}).get("ok") is True,
          "file.place of the slow SVG")
    busy = threading.Thread(target=lambda: client.call("ui.render", {"page": 0, "scale": 8}, timeout=120), daemon=True)
    busy.start()
    time.sleep(1.5)
    os.kill(app.process.pid, signal.SIGTERM)
    started = time.monotonic()
    try:
        status = app.process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        check(False, "the busy program ends on SIGTERM")
        return
    took = time.monotonic() - started
    check(took < 8, f"the busy program ends within a few seconds of SIGTERM: {took:.1f} s, status {status}")
    checkpoints = [os.path.join(root, name) for root, _, names in os.walk(os.path.join(app.profile, "Recovery"))
                   for name in names if name.endswith(".velmora")]
    check(len(checkpoints) >= 1, f"the unsaved document are in the recovery data: {checkpoints}")
    temp = app.env.get("TMPDIR") or "/tmp"
    left = glob.glob(os.path.join(temp, f"velmora-svg-run-{app.process.pid}-*"))
    check(not left, f"the SVG helpers' folder of the program goes with it: {left}")


def two_page_pdf():
    """A PDF of two 200 × 200 point pages, filled blue and green."""
    objects = ["<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 5 0 R]/Count 2>>"]
    for page, colour in ((3, "0 0 1"), (5, "0 1 0")):
        content = f"{colour} rg 0 0 200 200 re f"
        objects.append(f"<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents {page + 1} 0 R>>")
        objects.append(f"<</Length {len(content)}>>\nstream\n{content}\nendstream")
    return e2e.handmade_pdf(objects)


def crashing_helper(folder, program):
    """A stand-in for the helper that ends with SIGSEGV on the first page's drawing and hands every other request
    to the real helper beside the program."""
    real = os.path.join(os.path.dirname(program), "velmora-svg-helper")
    script = os.path.join(folder, "crashing-helper")
    with open(script, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nIFS= read -r line\ncase \"$line\" in \"pdfpage 0 \"*) kill -SEGV $$ ;; esac\n"
                f"{{ printf '%s\\n' \"$line\"; exec cat; }} | exec '{real}' \"$@\"\n")
    os.chmod(script, 0o700)
    return script


def check_crossed_and_drawn(app, where):
    """The crossed box of the first page's frame (a 200-point frame at the page's zoom: its thin lines) and the
    second page's green."""
    captured = app.pixels()
    if captured is None:
        skip("ImageMagick (import, or xwd and convert) is missing: the crossed box is not looked for")
        return
    data = captured[2]
    red = sum(1 for i in range(0, len(data) - 2, 3)
              if abs(data[i] - 200) <= 24 and abs(data[i + 1] - 40) <= 24 and abs(data[i + 2] - 40) <= 24)
    green = sum(1 for i in range(0, len(data) - 2, 3) if data[i] < 24 and data[i + 1] > 230 and data[i + 2] < 24)
    check(red > 30, f"{where} shows the crossed box: {red} red pixels")
    check(green > 10000, f"{where} shows the second page: {green} green pixels")


def check_crashing_pdf_page(desk, program, folder):
    env = {"VELMORA_SVG_HELPER": crashing_helper(folder, program)}
    app = desk.start(program, "pdfpage", env=env)
    if app is None:
        return
    client, write_root = app.client, app.write_root
    pdf = os.path.join(write_root, "crash.pdf")
    with open(pdf, "wb") as f:
        f.write(two_page_pdf())
    check(run(client, "file.new").get("ok") is True, "file.new for the PDF pages")
    warned = "crash.pdf, page 1 can't be drawn: the PDF reader stopped (Segmentation fault)"
    first = run(client, "file.place", {"path": pdf, "pdfPage": 1, "x": 40, "y": 40, "width": 200})
    check(first.get("ok") is True and warned in str((first.get("result") or {}).get("warnings")),
          f"file.place of the page that crashes its helper warns of the file and page: {str(first)[:300]}")
    second = run(client, "file.place", {"path": pdf, "pdfPage": 2, "x": 300, "y": 40, "width": 200})
    check(second.get("ok") is True and not (second.get("result") or {}).get("warnings"),
          f"file.place of the second page draws it: {str(second)[:300]}")
    time.sleep(3)
    alive(app, "after placing a PDF page whose helper crashes")
    links = run(client, "links.list").get("result") or []
    bad = [entry for entry in links if isinstance(entry, dict) and entry.get("bad")]
    check(len(bad) == 1 and bad[0].get("name") == "crash.pdf", f"links.list marks the page: {links}")
    preflight = str(run(client, "preflight.run").get("result"))
    check("Can't draw graphic: crash.pdf, page 1" in preflight and "page 2" not in preflight,
          f"the preflight lists the page: {preflight[:300]}")
    check_crossed_and_drawn(app, "the canvas")
    document = os.path.join(write_root, "crash.velmora")
    check(run(client, "file.save", {"path": document}).get("ok") is True, "file.save of the document holding it")
    app.quit()

    # The same profile and folders, a fresh process.
    again = desk.start(program, "pdfpage", env=env)
    if again is None:
        return
    opened = run(again.client, "file.open", {"path": document})
    check(opened.get("ok") is True and warned in str((opened.get("result") or {}).get("warnings")),
          f"file.open of the document in a fresh program warns of the file and page: {str(opened)[:300]}")
    time.sleep(3)
    alive(again, "after opening the document holding the page")
    check_crossed_and_drawn(again, "the reopened document's canvas")
    check(run(again.client, "file.save").get("ok") is True, "file.save of the reopened document")
    again.quit()


def svg_body(desk, program, folder):
    app = desk.start(program, "svg")
    if app is None:
        return 1
    check_hostile_svgs(app)
    check_sigterm_while_busy(app)
    xdesk.no_sanitizer_reports(app)
    check_crashing_pdf_page(desk, program, folder)
    return None


def main():
    return xdesk.main(__doc__, "svg-e2e", svg_body)

if __name__ == "__main__":
    sys.exit(e2e.exit_status(main()))
