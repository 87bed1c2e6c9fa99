#!/usr/bin/env python3
"""The control port of the real program, driven by a socket client.

Starts the program under a virtual X server (Xvfb, Mesa's software OpenGL)
with a fresh profile folder and `--control 0`, reads the port from standard
error and checks the protocol, the methods, page images and screenshots over
real connections, then ends the program with `app.quit`.

Usage: control_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on a
failure, 77 when Xvfb is missing. Checks that need pngcheck, xdotool, xwd,
ImageMagick or ss are skipped when the tool is missing. Every wait has a
deadline; the processes started here are killed by their ids on the way out.
"""

import collections
import base64
import io
import json
import math
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

LIMIT = 4_194_304
STARTED = []  # processes to kill on the way out
FAILURES = []
SERVERS = []  # the X servers started: (process, display)
GONE = []  # the displays of X servers that ended before the test ended them


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print(f"FAIL: {what}", flush=True)
    return condition


def skip(what):
    print(f"skip: {what}", flush=True)


def spawn(args, env=None, **kwargs):
    process = subprocess.Popen(args, env=env, **kwargs)
    STARTED.append(process)
    return process


def server_closed(server):
    """A server the test ends on purpose: no longer watched."""
    SERVERS[:] = [(process, display) for process, display in SERVERS if process is not server]


def end_all():
    for server, display in SERVERS:
        if server.poll() is not None and display not in GONE:
            GONE.append(display)
    SERVERS.clear()
    for process in STARTED:
        if process.poll() is None:
            os.kill(process.pid, signal.SIGKILL)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass


def tool_output(args, env, timeout=20):
    # One thread for tools built with OpenMP (tesseract): on a machine whose cores are all busy its
    # spinning threads slow it past any timeout.
    env = dict(env if env is not None else os.environ, OMP_THREAD_LIMIT="1")
    try:
        done = subprocess.run(args, env=env, capture_output=True, timeout=timeout)
    except (OSError, subprocess.TimeoutExpired) as error:
        return None, str(error)
    return done, None


class Stderr:
    """Collects a process's standard error lines on a thread of its own."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self.lock:
                self.lines.append(raw.decode("utf-8", "replace"))

    def wait_for(self, pattern, deadline):
        until = time.monotonic() + deadline
        while time.monotonic() < until:
            with self.lock:
                for line in self.lines:
                    found = re.search(pattern, line)
                    if found:
                        return found
            time.sleep(0.05)
        return None

    def text(self):
        with self.lock:
            return "".join(self.lines)


def handmade_pdf(objects, version="1.7"):
    """A PDF of `objects` (object bodies numbered from 1, object 1 the catalog) with its cross-reference table."""
    out = f"%PDF-{version}\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f\r\n"
    out += "".join(f"{at:010} 00000 n\r\n" for at in offsets)
    out += f"trailer\n<</Size {len(objects) + 1}/Root 1 0 R>>\nstartxref\n{xref}\n%%EOF\n"
    return out.encode("latin-1")


class Client:
    """One control connection that reads whole reply lines."""

    def __init__(self, port, timeout=60):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data)

    def line(self, timeout=60):
        until = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = until - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                return None
            try:
                chunk = self.sock.recv(65536)
            except (ConnectionResetError, OSError):
                chunk = b""
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode("utf-8")

    def closed(self, timeout=20):
        """Whether the server closed the connection with nothing more to read."""
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            if self.buffer:
                return False
            ready, _, _ = select.select([self.sock], [], [], until - time.monotonic())
            if not ready:
                return False
            try:
                chunk = self.sock.recv(65536)
            except (ConnectionResetError, OSError):
                return True
            if not chunk:
                return True
            self.buffer += chunk
        return False

    def raw(self, data, timeout=60):
        self.send(data)
        return self.line(timeout)

    def call(self, method, params=None, request_id=None, timeout=60):
        request = {"method": method, "id": request_id}
        if params is not None:
            request["params"] = params
        text = self.raw((json.dumps(request) + "\n").encode(), timeout)
        return json.loads(text) if text is not None else None

    def close(self):
        self.sock.close()


def judge_pdf(target, env, pages, what):
    """qpdf --check accepts the PDF and pdfinfo counts `pages` pages in it (more than one)."""
    if shutil.which("qpdf"):
        done, _ = tool_output(["qpdf", "--check", target], env, timeout=120)
        check(done is not None and done.returncode == 0, f"qpdf --check accepts {what}")
    else:
        skip("qpdf is not installed")
    if shutil.which("pdfinfo"):
        done, _ = tool_output(["pdfinfo", target], env, timeout=60)
        info = done.stdout.decode(errors="replace") if done is not None else ""
        found = re.search(r"^Pages:\s+(\d+)$", info, re.M)
        check(found is not None and int(found.group(1)) == pages and (pages or 0) > 1,
              f"pdfinfo counts the pages of {what} ({pages}): {info}")
    else:
        skip("pdfinfo is not installed")


def ordered(text):
    return json.loads(text, object_pairs_hook=lambda pairs: pairs)


def display_answers(server, number):
    """Whether the server is still running and an X client can open its display."""
    if not shutil.which("xdpyinfo"):
        return server.poll() is None
    done, _ = tool_output(["xdpyinfo"], dict(os.environ, DISPLAY=":" + number), timeout=10)
    return server.poll() is None and done is not None and done.returncode == 0


def read_display_number(read_end, deadline):
    """The display number a server writes to its -displayfd pipe, read up to its newline: the server writes
    the number and the newline apart, and a pipe closed between the two writes makes the server fail ("Cannot
    write display number to fd N"), as a loaded machine shows. Empty when none came within `deadline` seconds."""
    said = b""
    end = time.monotonic() + deadline
    while b"\n" not in said:
        ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            break
        chunk = os.read(read_end, 64)
        if not chunk:
            break
        said += chunk
    return said.decode().strip() if b"\n" in said else ""


def start_xvfb():
    """An X server on a display of its own. Display numbers are tried from a random start: a server of
    another sandbox can hold a number's abstract socket although this sandbox has no lock file for it, and
    servers started at the same moment can race for a number, the loser reporting a display it then fails
    to serve. A server whose display does not answer is replaced by the next one. The server does not reset
    when its last client leaves: a client arriving during a reset can be turned away."""
    first = 100 + int.from_bytes(os.urandom(2), "big") % 800
    said = ""
    for number in range(first, first + 40):
        read_end, write_end = os.pipe()
        errors = tempfile.TemporaryFile()
        server = spawn(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                        "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                       stderr=errors)
        os.close(write_end)
        shown = read_display_number(read_end, 20)
        os.close(read_end)
        time.sleep(0.3)
        if shown and display_answers(server, shown):
            SERVERS.append((server, ":" + shown))
            return server, ":" + shown
        if server.poll() is None:
            os.kill(server.pid, signal.SIGKILL)
        server.wait()
        errors.seek(0)
        said = errors.read()[-2000:].decode(errors="replace").strip() or said
        errors.close()
    # Why the last server would not start, for the report.
    print(f"Xvfb did not start on displays :{first} to :{first + 39}; it said: {said or 'nothing'}")
    return None, None


def exit_status(status):
    """The test's exit status; a test whose checks failed after an X server it used had gone (a cause outside
    the program) runs once more, and says so on its output and in the file VELMORA_RERUN_LOG names."""
    if status != 1 or not GONE:
        return status
    test = os.path.basename(sys.argv[0])
    reason = f"{test}: the X server {', '.join(GONE)} it used had gone"
    if os.environ.get("VELMORA_E2E_RERUN"):
        print(f"{reason} again; not run a third time", flush=True)
        return status
    print(f"RERUN {reason}: running it once more", flush=True)
    log = os.environ.get("VELMORA_RERUN_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as out:
            out.write(f"rerun {reason}\n")
    os.execve(sys.executable, [sys.executable, *sys.argv], dict(os.environ, VELMORA_E2E_RERUN=reason))
    return status  # not reached


def check_protocol(port):
    client = Client(port)
    reply = client.raw(b'{"method":"engine.commands"}\n')
    check(reply is not None and reply.startswith('{"id":null,"ok":true,"result":['), "reply key order with id null")
    rows = json.loads(reply)["result"]
    ui_rows = [row for row in rows if row.get("ui") is True]
    check(len(ui_rows) == 135 and rows[-135:] == ui_rows, "engine.commands ends with 135 ui rows")
    check(client.raw(b'{"method":"engine.commands"}\r\n') == reply, "CRLF is answered like LF")
    client.send(b"\n   \n\t\r\n")
    check(client.call("ui.inspect", request_id="after-blank")["id"] == "after-blank", "blank lines get no reply")
    for request_id in ["s", {"o": [1]}, [1, 2]]:
        check(client.call("ui.focus", request_id=request_id)["id"] == request_id, f"id {request_id!r} comes back")
    unknown = client.call("no.such", request_id=7)
    check(unknown == {"error": "unknown method `no.such`", "id": 7, "ok": False}, "unknown method keeps the id")
    check(client.call("ui.focus", request_id=8) == {"id": 8, "ok": True, "result": None},
          "the next line after a method failure is answered")

    head = b'{"method":"ui.focus","id":"full"}'
    exact = head + b" " * (LIMIT - len(head) - 1) + b"\r\n"
    check(len(exact) == LIMIT + 1, "the full line is 4,194,304 bytes before its line feed")
    check(json.loads(client.raw(exact) or "{}").get("id") == "full", "a line of exactly 4,194,304 bytes is read")
    over = head + b" " * (LIMIT - len(head) + 1) + b"\n"
    check(client.raw(over) == '{"error":"request line longer than 4194304 bytes; closing the connection","ok":false}',
          "one byte more is refused")
    check(client.closed(), "the over-long line closes the connection")
    client.close()

    failures = [
        (b"[1]\n", "not a control request (expected a JSON object); closing the connection"),
        (b"{}\n", "not a control request (missing string `method`); closing the connection"),
        (b'{"method":5}\n', "not a control request (missing string `method`); closing the connection"),
        (b'{"method":"a"}\xff\n', "not a control request (invalid UTF-8); closing the connection"),
    ]
    for data, error in failures:
        line_client = Client(port)
        check(line_client.raw(data) == json.dumps({"error": error, "ok": False}, separators=(",", ":")),
              f"line failure for {data!r}")
        check(line_client.closed(), f"closed after {data!r}")
        line_client.close()
    two = Client(port)
    reply = two.raw(b'{"method":"ui.focus"} {"method":"ui.focus"}\n') or ""
    check(reply.startswith('{"error":"bad JSON (') and
          reply.endswith('); expected one JSON request object per line; closing the connection","ok":false}'),
          "two objects on one line are bad JSON")
    check(two.closed(), "closed after bad JSON")
    two.close()
    last = Client(port)
    last.send(b'{"method":"ui.focus","id":"last"}')
    last.sock.shutdown(socket.SHUT_WR)
    check(json.loads(last.line() or "{}").get("id") == "last", "a last line without a line feed is answered")
    last.close()


def check_connection_limit(port):
    clients = []
    for n in range(16):
        client = Client(port)
        reply = client.call("ui.focus", request_id=n)
        check(reply is not None and reply.get("id") == n, f"connection {n + 1} of 16 is served")
        clients.append(client)
    extra = Client(port)
    check(extra.line(20) == '{"error":"too many control connections","ok":false}', "the 17th connection is refused")
    check(extra.closed(), "the 17th connection is closed")
    extra.close()
    clients.pop().close()
    check(served_client(port) is not None, "after one of the 16 closes, a new connection is served")
    for client in clients:
        client.close()


def check_client_gone(client, port):
    """A client whose connection is reset while its request runs cancels it; one that only stops sending is answered."""
    request = (b'{"method":"engine.execute","params":{"command":"file.exportFixedEpub","params":{}},'
               b'"id":"whole"}\n')
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample for the cut-off export: {opened}"):
        return
    try:
        export_until_cut_off(client, port, request)
    finally:
        client.call("engine.execute", {"command": "file.close"})


def export_until_cut_off(client, port, request):
    """The export made long enough to cut short, then cut short."""
    copies = 0
    while True:
        whole = Client(port)
        started = time.monotonic()
        whole.send(request)
        reply = json.loads(whole.line(180) or "{}")
        full = time.monotonic() - started
        whole.close()
        if not check(reply.get("ok") is True, f"the fixed-layout export runs to its end: {str(reply)[:200]}"):
            return
        if full >= 4 or copies >= 16:
            break
        # More pages make the export long enough to cut short; they are undone below.
        for _ in range(4):
            copied = client.call("engine.execute", {"command": "zavedu.pages.duplicateSpread",
                                                    "params": {"spread": 1, "atEnd": True}})
            if not check(copied.get("ok") is True, f"a spread is copied: {copied}"):
                return
            copies += 1
    try:
        if full < 2:
            skip(f"the export takes {full:.2f} s, too little to cut short")
            return
        check_gone_client_cancels(client, port, request, full)
    finally:
        for _ in range(copies):
            undone = client.call("engine.execute", {"command": "edit.undo"})
            check(undone.get("ok") is True, f"a copied spread is undone: {undone}")


def check_gone_client_cancels(client, port, request, full):
    """The request of a client that resets or closes its connection stops; one that only stops sending is
    answered."""
    def reset(sock):
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()

    for how, leave in (("reset", reset), ("closed", socket.socket.close)):
        leaving = Client(port)
        leaving.send(request)
        time.sleep(0.3)
        leave(leaving.sock)
        asked = time.monotonic()
        after = client.call("ui.focus", request_id="after-gone", timeout=180)
        waited = time.monotonic() - asked
        print(f"client gone ({how}): whole export {full:.2f} s, next request after it left {waited:.2f} s", flush=True)
        check(after is not None and after.get("id") == "after-gone" and waited < full / 2,
              f"a {how} client's export stops: the next request waited {waited:.2f} s (the whole export {full:.2f} s)")
    reading = Client(port)
    reading.send(request)
    reading.sock.shutdown(socket.SHUT_WR)
    line = reading.line(180) or "{}"
    reply = json.loads(line)
    check(reply.get("id") == "whole" and reply.get("ok") is True, "a client that only stops sending gets its reply")
    check(line.lstrip(" ").startswith('{"id":"whole","ok":true,'),
          f"its reply line is white space before one compact object: {line[:80]!r}")
    reading.close()


def served_client(port, deadline=20):
    """A new connection that is served (the server counts closed ones down a moment later)."""
    until = time.monotonic() + deadline
    while time.monotonic() < until:
        client = Client(port)
        reply = client.call("ui.focus", request_id="served", timeout=20)
        if reply is not None and reply.get("id") == "served":
            return client
        client.close()
        time.sleep(0.1)
    return None


def check_methods(client):
    check(client.call("engine.execute", {"params": {}})["error"] == "missing `command`", "missing command")
    check(client.call("command", {"id": "no.such"})["error"] == "unknown command `no.such`", "unknown command")
    check(client.call("engine.execute", {"command": "prefs.set", "params": None})["ok"] is True,
          "a null params member runs the command with {}")
    check(client.call("ui.dialog.open", {})["error"] == "missing `id`", "missing id")
    check(client.call("ui.dialog.set", {})["error"] == "no dialog open", "no dialog open")
    check(client.call("ui.dialog.open", {"id": "goToPage"})["result"] == {"fields": {"page": "1"}, "id": "goToPage"},
          "a dialog opens with its defaults")
    check(client.call("ui.dialog.set", {"value": 2})["error"] == "missing `field`", "missing field")
    check(client.call("ui.dialog.cancel")["result"] is None, "cancel")
    check(client.call("ui.set", {"rulers": True}) == {"id": None, "ok": True, "result": None},
          "ui.set with an unchanged setting runs nothing")

    groups = client.call("ui.tool.list")["result"]
    check(len(groups) == 22 and sum(len(group) for group in groups) == 37, "22 groups of 37 tools")
    check([[tool["id"] for tool in group] for group in groups][:8] ==
          [["selection"], ["directSelection"], ["page"], ["gap"], ["contentCollector", "contentPlacer"], [],
           ["type", "typeOnPath", "verticalType", "verticalTypeOnPath"], ["line"]], "tool groups in panel order")
    selected = client.call("engine.execute", {"command": "tool.select", "params": {"tool": "pen"}})
    check(selected["result"] == {"tool": "pen"}, "tool.select answers the tool made current")
    check(client.call("ui.inspect")["result"]["tool"] == "pen", "ui.inspect shows the tool tool.select made current")
    check(client.call("engine.execute", {"command": "tool.select", "params": {"tool": "nope"}})["error"] ==
          "invalid parameters for `tool.select`: unknown tool `nope`", "tool.select refuses an unknown tool")
    check(client.call("ui.inspect")["result"]["tool"] == "pen", "an unknown tool leaves the current one")
    listed = client.call("engine.execute", {"command": "tool.list"})["result"]
    check(listed == groups, "tool.list answers the 22 groups ui.tool.list does")
    check(client.call("ui.tool.select", {"tool": "zoom"})["result"] == {"tool": "zoom"} and
          client.call("ui.inspect")["result"]["tool"] == "zoom", "ui.tool.select and ui.inspect agree")
    client.call("ui.tool.select", {"tool": "selection"})
    menus = client.call("ui.menu.list")["result"]
    check([menu[0] for menu in menus] == ["File", "Edit", "Zavedu", "Type", "Object", "Table", "View", "Window", "Help"]
          and sum(len(menu[1]) for menu in menus) == 556, "the nine menus with their 556 entries")

    check(client.call("ui.render", {"page": 0})["error"] == "no document", "ui.render without a document")
    check(client.call("ui.text", {"text": "x"})["error"] ==
          "no valid text insertion point: use text.select or text.placeCaret first", "ui.text without a caret")
    check(client.call("ui.click", {"count": 256})["error"] == "`count` must be an integer from 1 through 255",
          "count above 255")
    check(client.call("ui.drag", {"x": 100, "y": 100, "toX": 300, "toY": 200, "steps": 4})["result"] is None,
          "a drag is queued")
    check(client.call("ui.key", {"key": "esc"})["result"] is None, "a key alias is queued")

    report = client.raw(b'{"method":"ui.inspect","params":{"x":1}}\n')
    keys = [key for key, _ in ordered(report)[2][1]]
    check(keys == ["activeDocument", "bars", "canvasRect", "currentPage", "dialog", "dialogFocus", "documents",
                   "floatingArea", "fonts", "menus", "numFields", "panelStops", "perf", "pickers", "status", "tables",
                   "tasks", "tool", "ui", "view", "window", "windows"],
          f"inspection report keys in order: {keys}")
    check([key for key, _ in dict(ordered(report)[2][1])["perf"]] == ["fps", "frameMs", "patches", "renderMs"],
          "perf keys in order")

    def window_after(params):
        client.call("ui.resize", params)
        until = time.monotonic() + 10
        size = None
        while time.monotonic() < until:
            size = client.call("ui.inspect")["result"]["window"]
            if params is None or size != [1440.0, 900.0] or params == {}:
                time.sleep(0.3)
                size = client.call("ui.inspect")["result"]["window"]
                break
            time.sleep(0.1)
        return size

    check(window_after({"width": 1000, "height": 700}) == [1000.0, 700.0], "ui.resize to 1000 x 700")
    check(window_after({"width": 10, "height": 10}) == [900.0, 560.0], "ui.resize keeps the minimum size")
    check(window_after({}) == [1440.0, 900.0], "ui.resize without parameters: 1440 x 900")


def window_id(env):
    if not shutil.which("xdotool"):
        return None
    until = time.monotonic() + 20
    while time.monotonic() < until:
        done, _ = tool_output(["xdotool", "search", "--name", "Ambrel Zavedu"], env)
        if done is not None and done.returncode == 0 and done.stdout.strip():
            return done.stdout.split()[0].decode()
        time.sleep(0.2)
    return None


def check_images(client, env, write_root):
    window = window_id(env)
    shot = os.path.join(write_root, "shot.png")
    reply = client.call("ui.screenshot", {"path": shot})
    check(reply.get("ok") is True and reply["result"] == {"height": 900, "path": shot, "width": 1440},
          f"ui.screenshot with a path: {reply}")
    check(os.path.exists(shot), "the screenshot file is written")
    if shutil.which("pngcheck"):
        done, _ = tool_output(["pngcheck", "-q", shot], env)
        check(done is not None and done.returncode == 0, "the screenshot passes pngcheck")
    else:
        skip("pngcheck is not installed")
    refused = client.call("ui.screenshot", {"path": "/outside-the-root.png", "focus": False})
    check(refused.get("error", "").startswith("automation path rejected"), f"a path outside the write root: {refused}")

    if window and shutil.which("xwd") and shutil.which("compare"):
        capture = os.path.join(write_root, "window.xwd")
        done, _ = tool_output(["xwd", "-silent", "-id", window, "-out", capture], env)
        check(done is not None and done.returncode == 0, "xwd captures the window")
        done, error = tool_output(["compare", "-metric", "AE", "-fuzz", "2%", shot, capture, "null:"], env)
        differing = (done.stderr.decode().strip() if done is not None else error)
        check(done is not None and done.returncode == 0 and differing.split()[0] in ("0", "0.0"),
              f"the screenshot matches the xwd capture (pixels differing: {differing})")
    else:
        skip("xdotool, xwd or ImageMagick's compare is not installed")

    if window:
        tool_output(["xdotool", "windowunmap", "--sync", window], env)
        started = time.monotonic()
        hidden = client.call("ui.screenshot", timeout=30)
        waited = time.monotonic() - started
        check(hidden == {"error": "no frame was presented (screen locked or window hidden); use ui.render",
                         "id": None, "ok": False}, f"a hidden window presents no frame: {hidden}")
        check(7 <= waited <= 20, f"the hidden window's screenshot ends after about 8 seconds ({waited:.1f} s)")
        tool_output(["xdotool", "windowmap", "--sync", window], env)
    else:
        skip("xdotool is not installed")


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG file without interlacing: (width, height, channels, rows)."""
    with open(path, "rb") as f:
        return decode_png(f.read())


def decode_png(data):
    """The pixels of 8-bit RGB or RGBA PNG bytes without interlacing: (width, height, channels, rows)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
    if header is None:
        return None
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    if depth != 8 or colour not in (0, 2, 4, 6) or interlace != 0:
        return None
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def check_sample_on_screen(client, write_root):
    """The sample magazine's feature spread, drawn by the page renderer in the window, shows its text."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    check(client.call("ui.set", {"page": 2}).get("ok") is True, "the view moves to the feature spread")
    shot = os.path.join(write_root, "sample.png")
    reply = client.call("ui.screenshot", {"path": shot}, timeout=120)
    if not check(reply.get("ok") is True and os.path.exists(shot), f"a screenshot of the sample: {reply}"):
        return
    rect = client.call("ui.inspect")["result"]["canvasRect"]
    image = read_png(shot)
    if not check(image is not None and rect is not None, "the screenshot can be read and the canvas is known"):
        return
    width, height, channels, rows = image
    # canvasRect is [x, y, width, height].
    x0, y0 = max(0, int(rect[0])), max(0, int(rect[1]))
    x1, y1 = min(width, int(rect[0] + rect[2])), min(height, int(rect[1] + rect[3]))
    # The paper: the box of the white pixels inside the canvas.
    left, top, right, bottom = x1, y1, x0, y0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            if row[x * channels] == 255 and row[x * channels + 1] == 255 and row[x * channels + 2] == 255:
                left, right = min(left, x), max(right, x + 1)
                top, bottom = min(top, y), max(bottom, y + 1)
    if not check(right - left > 100 and bottom - top > 100, f"paper on screen ({left}, {top}, {right}, {bottom})"):
        return
    dark = coloured = 0
    for y in range(top, bottom):
        row = rows[y]
        for x in range(left, right):
            r, g, b = row[x * channels], row[x * channels + 1], row[x * channels + 2]
            if r < 96 and g < 96 and b < 96:
                dark += 1
            if max(r, g, b) - min(r, g, b) > 40:
                coloured += 1
    # Blank paper is white and grey: dark text and coloured headings can only
    # come from the rendered spread.
    check(coloured > 500, f"coloured pixels of the sample's headings on the paper ({coloured})")
    check(dark > 2000, f"dark pixels of the sample's text on the paper ({dark})")


def spread_slots(document):
    """The canvas rectangle of every document spread: stacked from the top, 72 points apart, the spine at x 0."""
    slots, top = [], 0.0
    for spread in document["spreads"]:
        pages = spread.get("pages", [])
        if not pages:
            slots.append((0.0, top, 0.0, top))
            top += 72.0
            continue
        x0 = min(p.get("x", 0.0) for p in pages)
        x1 = max(p.get("x", 0.0) + p["width"] for p in pages)
        y1 = max(p["height"] for p in pages)
        right = [p for p in pages if p.get("side") == "right"]
        if right:
            spine = right[0].get("x", 0.0)
        elif any(p.get("side") != "left" for p in pages):
            spine = (x0 + x1) / 2
        else:
            spine = x1
        slots.append((x0 - spine, top, x1 - spine, top + y1))
        top += y1 + 72.0
    return slots


def worker_cpu_ms(pid, names=("velmora-render", "velmora-raster")):
    """The CPU time (user and system) the program's threads of these names have used, in ms."""
    ticks = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0.0
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if stat[stat.index("(") + 1:stat.rindex(")")] in names:
            fields = stat[stat.rindex(")") + 2:].split()
            ticks += int(fields[11]) + int(fields[12])
    return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")


def check_canvas_frame(client, write_root, pid):
    """The sample's feature spread on the canvas: pasteboard, paper, the spread's outline; a zoom rendered off the
    frame loop; a Hand-tool drag that moves the view by the drag over the zoom."""
    document = native_document(client)
    if not check(document is not None, "the sample's document can be read"):
        return
    slots = spread_slots(document)
    counts = [len(spread.get("pages", [])) for spread in document["spreads"]]

    def spread_of_page(page):
        first = 0
        for index, count in enumerate(counts):
            if page < first + count:
                return index
            first += count
        return len(counts) - 1

    feature = slots[spread_of_page(1)]

    def place():
        report = client.call("ui.inspect")["result"]
        view, rect = report["view"], report["canvasRect"]
        zoom, ox, oy = view["zoom"], view["origin"]["x"], view["origin"]["y"]
        return report, zoom, ox, oy, rect, (lambda cx, cy: (rect[0] + (cx - ox) * zoom, rect[1] + (cy - oy) * zoom))

    def outline_found(image, to_screen, rect):
        left, _ = to_screen(feature[0], feature[1])
        _, middle = to_screen(feature[0], (feature[1] + feature[3]) / 2)
        y = int(min(max(middle, rect[1] + 2), rect[1] + rect[3] - 3))
        edge = int(math.floor(left)) - 1
        found = []
        for x in range(edge - 1, edge + 2):
            if rect[0] <= x < rect[0] + rect[2]:
                channels = [int(pixel(image, x, y)[i:i + 2], 16) for i in (0, 2, 4)]
                found.append(channels)
                if all(74 <= c <= 84 for c in channels):
                    return True, found
        return False, found

    def paper_pixels(image, to_screen, rect):
        """Pixels just inside the feature spread's top-left corner (in its margin), those on the canvas."""
        found = []
        _, middle = to_screen(feature[0], (feature[1] + feature[3]) / 2)
        y_mid = min(max(middle, rect[1] + 2), rect[1] + rect[3] - 3)
        inside = [to_screen(feature[0] + dx, feature[1] + dy) for dx, dy in ((4, 4), (4, 20), (20, 4))]
        inside.append((to_screen(feature[0] + 4, 0)[0], y_mid))
        for x, y in inside:
            if rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]:
                found.append(pixel(image, int(x), int(y)))
        return found

    client.call("ui.set", {"page": 2})
    image = screenshot_of(client, write_root, "canvas-frame.png")
    report, zoom, ox, oy, rect = place()[:5]
    to_screen = place()[5]
    if not check(image is not None and rect is not None, "a screenshot of the canvas"):
        return
    left, top = to_screen(feature[0], feature[1])
    if check(left - rect[0] > 8, f"pasteboard left of the feature spread ({left} vs {rect})"):
        pasteboard = pixel(image, int(rect[0] + (left - rect[0]) / 2), int(rect[1] + rect[3] / 2))
        check(pasteboard == "5E5E5E", f"a pasteboard pixel reads {pasteboard}, wanted 5E5E5E")
    blank = paper_pixels(image, to_screen, rect)
    check("FFFFFF" in blank, f"a blank page-interior pixel is white: {blank}")
    found, near = outline_found(image, to_screen, rect)
    check(found, f"the spread's one-pixel outline just left of it: {near}")

    # Zoom 2: the frames stay short while the worker renders, then the page shows at its new place. A frame may
    # take 16 ms, or half the worker's render in builds too slow for that (sanitizers, a software GL): a render on
    # the frame loop would take all of it.
    # The right-hand dock is folded for the zoomed view, so that the spread's left edge stays on the canvas.
    narrow = client.call("ui.inspect")["result"]["canvasRect"][2]
    client.call("ui.set", {"dockExpanded": False})
    for _ in range(40):
        if client.call("ui.inspect")["result"]["canvasRect"][2] > narrow:
            break
        time.sleep(0.05)
    client.call("ui.set", {"page": 2})
    worker_before = worker_cpu_ms(pid)
    check(client.call("ui.set", {"zoom": 2}).get("ok") is True, "ui.set zoom 2")
    frames = []
    for _ in range(10):
        perf = client.call("ui.inspect")["result"]["perf"]
        if perf["frameMs"] is not None:
            frames.append(perf["frameMs"])
        time.sleep(0.05)
    image = None
    for attempt in range(20):
        image = screenshot_of(client, write_root, f"canvas-zoom-{attempt}.png")
        report, zoom, ox, oy, rect, to_screen = place()
        blank = paper_pixels(image, to_screen, rect) if image is not None else []
        if image is not None and "FFFFFF" in blank:
            break
        time.sleep(0.25)
    check(abs(zoom - 2) < 1e-9, f"the view's zoom is 2: {zoom}")
    worker_used = worker_cpu_ms(pid) - worker_before
    render_ms = report["perf"]["renderMs"] or 0
    allowed = max(16.0, render_ms / 2)
    middle = sorted(frames)[len(frames) // 2] if frames else 0.0
    check(middle <= allowed, f"perf.frameMs within {allowed:.1f} ms after the zoom (median): {frames}")
    # Which thread rendered is read from the threads' CPU time, which a busy machine does not stretch as it
    # stretches a frame's time: a render long enough to be counted (the clock counts in ticks) ran on the
    # render workers, not on the frame loop.
    tick_ms = 1000.0 / os.sysconf("SC_CLK_TCK")
    if render_ms >= 3 * tick_ms:
        check(worker_used >= tick_ms,
              f"the zoom's render ({render_ms:.1f} ms) ran on the render workers: they used {worker_used:.0f} ms")
    check(image is not None and "FFFFFF" in blank,
          f"the page at zoom 2 shows white paper: {blank} (canvas {rect}, spread corner at "
          f"{to_screen(feature[0], feature[1])})")
    if image is not None:
        found, near = outline_found(image, to_screen, rect)
        check(found, f"the outline at zoom 2 is at its new place: {near}")
    client.call("ui.set", {"dockExpanded": True})

    # A Hand-tool drag moves the origin by minus the drag divided by the zoom.
    client.call("ui.tool.select", {"tool": "hand"})
    _, zoom, ox, oy, rect, _ = place()
    x, y = rect[0] + rect[2] / 2, rect[1] + rect[3] / 2
    check(client.call("ui.drag", {"x": x, "y": y, "toX": x + 120, "toY": y - 80, "steps": 6}).get("ok") is True,
          "ui.drag with the Hand tool")
    moved = None
    for _ in range(40):
        _, _, nx, ny, _, _ = place()
        moved = (nx - ox, ny - oy)
        if abs(moved[0] + 120 / zoom) < 1e-6 and abs(moved[1] - 80 / zoom) < 1e-6:
            break
        time.sleep(0.05)
    check(moved is not None and abs(moved[0] + 120 / zoom) < 1e-6 and abs(moved[1] - 80 / zoom) < 1e-6,
          f"the Hand drag moved the origin by {moved}, wanted {(-120 / zoom, 80 / zoom)}")
    client.call("ui.tool.select", {"tool": "selection"})


def check_canvas_overlays(client, write_root):
    """Over a new document's white page: a vertical ruler guide in its colour that goes with the guides, an open
    marquee with its tint and dashes, and the top ruler's major tick on the spread's left edge."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    if not check(run("file.new", {"pages": 1}).get("ok") is True, "file.new for the canvas overlays"):
        return
    client.call("ui.set", {"guides": True, "rulers": True})
    document = native_document(client)
    if not check(document is not None, "the new document can be read"):
        return
    slot = spread_slots(document)[0]
    page = document["spreads"][0]["pages"][0]
    page_left = min(p.get("x", 0.0) for p in document["spreads"][0]["pages"])

    def place():
        report = client.call("ui.inspect")["result"]
        view, rect = report["view"], report["canvasRect"]
        zoom, ox, oy = view["zoom"], view["origin"]["x"], view["origin"]["y"]
        return zoom, rect, (lambda cx, cy: (rect[0] + (cx - ox) * zoom, rect[1] + (cy - oy) * zoom))

    def settled_shot(name, ready):
        image = None
        for attempt in range(20):
            image = screenshot_of(client, write_root, f"{name}-{attempt}.png")
            if image is not None and ready(image):
                return image
            time.sleep(0.25)
        return image

    def rgb(image, x, y):
        value = pixel(image, int(x), int(y))
        return tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))

    # A vertical guide 200 points into the page.
    added = run("guide.add", {"spread": {"kind": "doc", "index": 0}, "orientation": "vertical", "position":
                              page.get("x", 0.0) + 200, "page": 0})
    check(added.get("ok") is True, f"guide.add: {added}")
    screenshot_of(client, write_root, "new-document.png")  # the new view is fitted by a drawn frame
    zoom, rect, to_screen = place()
    gx, mid_y = to_screen(slot[0] + (page.get("x", 0.0) - page_left) + 200, slot[1] + page["height"] / 2)
    guide_x = int(math.floor(gx))

    def guide_pixels(image):
        return [rgb(image, x, mid_y) for x in range(guide_x - 1, guide_x + 2)]

    def is_guide(c):
        return c[0] <= 170 and c[1] >= 220 and c[2] >= 220

    image = settled_shot("guide", lambda im: any(is_guide(c) for c in guide_pixels(im)))
    if check(image is not None, "a screenshot with the guide"):
        check(any(is_guide(c) for c in guide_pixels(image)), f"the guide's column at x {gx:.1f}: {guide_pixels(image)}")
    client.call("ui.set", {"guides": False})
    image = settled_shot("no-guide", lambda im: all(c == (255, 255, 255) for c in guide_pixels(im)))
    if check(image is not None, "a screenshot without guides"):
        check(all(c == (255, 255, 255) for c in guide_pixels(image)),
              f"the guide's column is white with the guides off: {guide_pixels(image)}")
    client.call("ui.set", {"guides": True})

    # The top ruler: a major tick on the spread's left edge, the "0" label 2 points right of it.
    left, _ = to_screen(slot[0], slot[1])
    if rect[0] + 3 < left < rect[0] + rect[2] - 20:
        image = screenshot_of(client, write_root, "ruler.png")
        if check(image is not None, "a screenshot of the rulers"):
            tick_y = int(rect[1] - 3)
            near = [rgb(image, x, tick_y) for x in range(int(math.floor(left)) - 1, int(math.floor(left)) + 2)]
            check(any(all(100 <= v <= 170 for v in c) for c in near), f"a major tick (anti-aliased) on the spread's left edge: {near}")
            ink = [x for x in range(int(left) + 1, int(left) + 8)
                   if any(rgb(image, x, y)[0] > 120 for y in range(int(rect[1] - 14), int(rect[1] - 5)))]
            check(bool(ink) and abs(ink[0] - (left + 2)) <= 1.5, f"the '0' label's ink starts 2 points right: {ink}")

    # An open marquee: press and drag on the page, no release.
    client.call("ui.tool.select", {"tool": "selection"})
    ax, ay = to_screen(slot[0] + 60, slot[1] + 60)
    bx, by = to_screen(slot[0] + 260, slot[1] + 200)
    events = [{"kind": "down", "x": ax, "y": ay, "space": "screen"},
              {"kind": "drag", "x": (ax + bx) / 2, "y": (ay + by) / 2, "space": "screen"},
              {"kind": "drag", "x": bx, "y": by, "space": "screen"}]
    check(client.call("ui.pointer", {"events": events}, timeout=60).get("ok") is True, "ui.pointer down and drags")

    def tinted(c):
        return all(abs(v - w) <= 3 for v, w in zip(c, (234, 241, 255)))

    image = settled_shot("marquee", lambda im: tinted(rgb(im, (ax + bx) / 2, (ay + by) / 2 + 7)))
    if check(image is not None, "a screenshot of the marquee"):
        inside = rgb(image, (ax + bx) / 2, (ay + by) / 2 + 7)
        check(tinted(inside), f"the marquee tints the page (234, 241, 255): {inside}")
        top_y = int(math.floor(ay))
        row = []
        for x in range(int(ax) + 2, int(ax) + 26):
            column = [rgb(image, x, y) for y in (top_y - 1, top_y, top_y + 1)]
            row.append(any(c[0] <= 220 for c in column))
        check(any(row) and not all(row), f"dashes and gaps along the marquee's top edge: {row}")
    client.call("ui.pointer", {"events": [{"kind": "up", "x": bx, "y": by, "space": "screen"}]}, timeout=60)

    # A selected text frame shows its handles at its corners; a selected word of its black text shows light
    # glyphs on black.
    made = run("frame.create", {"rect": [300, 300, 520, 380], "content": "text", "text": "Hello wide world"})
    if check(made.get("ok") is True, f"frame.create with text: {made}"):
        frame, story = made["result"]["id"], made["result"]["story"]
        run("selection.set", {"ids": [frame]})
        zoom, rect, to_screen = place()
        corners = [to_screen(slot[0] + x - page_left, slot[1] + y) for x, y in ((300, 300), (520, 300), (300, 380),
                                                                               (520, 380))]

        def handle_at(image, corner):
            return any(max(c) - min(c) > 40 for c in (rgb(image, corner[0] + dx, corner[1] + dy)
                                                      for dx in range(-4, 5) for dy in range(-4, 5)))

        x0, y0 = (int(v) for v in corners[0])
        x1, y1 = (int(v) for v in corners[3])

        def dark_and_light(image):
            dark = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if max(rgb(image, x, y)) <= 12]
            if not dark:
                return 0, 0
            dx0, dx1 = min(x for x, _ in dark), max(x for x, _ in dark)
            dy0, dy1 = min(y for _, y in dark), max(y for _, y in dark)
            # Light: the inside of a glyph drawn light on the black, its edges smoothed towards grey.
            light = sum(1 for y in range(dy0, dy1 + 1) for x in range(dx0, dx1 + 1) if min(rgb(image, x, y)) >= 128)
            return len(dark), light

        image = settled_shot("handles", lambda im: all(handle_at(im, c) for c in corners))
        if check(image is not None, "a screenshot of the selected frame"):
            check(all(handle_at(image, c) for c in corners), "handles at the selected frame's four corners")
        before = dark_and_light(image) if image is not None else (0, 0)

        def word_shown(image):
            dark, light = dark_and_light(image)
            return dark > before[0] + 100 and light > 10

        check(run("text.select", {"story": story, "anchor": 0, "focus": 5}).get("ok") is True, "text.select a word")
        image = settled_shot("word", word_shown)
        if check(image is not None, "a screenshot of the selected word"):
            check(word_shown(image),
                  f"the selected word shows light glyphs on black: {before} before, {dark_and_light(image)} after")
    run("file.close")


def red_png_2x2():
    """A 2 x 2 RGB PNG, every pixel pure red."""
    def chunk(kind, body):
        return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * 2 for _ in range(2))
    header = (2).to_bytes(4, "big") + (2).to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def idml_rectangle_geometry(width, height):
    points = "".join(f'<PathPointType Anchor="{x} {y}" LeftDirection="{x} {y}" RightDirection="{x} {y}"/>'
                     for x, y in ((0, 0), (0, height), (width, height), (width, 0)))
    return (f'<Properties><PathGeometry><GeometryPathType PathOpen="false"><PathPointArray>{points}'
            '</PathPointArray></GeometryPathType></PathGeometry></Properties>')


def idml_package():
    """A small IDML package: one letter page holding a text frame (Hello / World) at (72, 72)-(372, 172) and a
    frame at (72, 296)-(172, 396) holding an embedded 2 x 2 red PNG scaled to fill it."""
    packaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"
    png = base64.b64encode(red_png_2x2()).decode()
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as package:
        package.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.adobe.indesign-idml-package")
        package.writestr("designmap.xml",
                         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<?aid style="50"?>\n'
                         f'<Document xmlns:idPkg="{packaging}" DOMVersion="8.0" Self="d" Name="Flyer.indd">'
                         '<idPkg:Preferences src="Resources/Preferences.xml"/>'
                         '<idPkg:Spread src="Spreads/Spread_s1.xml"/>'
                         '<idPkg:Story src="Stories/Story_u1.xml"/></Document>\n',
                         compress_type=zipfile.ZIP_DEFLATED)
        package.writestr("Resources/Preferences.xml",
                         f'<idPkg:Preferences xmlns:idPkg="{packaging}" DOMVersion="8.0">'
                         '<DocumentPreference PageWidth="612" PageHeight="792" FacingPages="false"/>'
                         '<ViewPreference HorizontalMeasurementUnits="Points" VerticalMeasurementUnits="Points"/>'
                         '</idPkg:Preferences>', compress_type=zipfile.ZIP_DEFLATED)
        package.writestr("Spreads/Spread_s1.xml",
                         f'<idPkg:Spread xmlns:idPkg="{packaging}" DOMVersion="8.0"><Spread Self="s1">'
                         '<Page Self="p1" GeometricBounds="0 0 792 612" ItemTransform="1 0 0 1 0 -396"/>'
                         '<TextFrame Self="tf" ParentStory="u1" ItemTransform="1 0 0 1 72 -324">'
                         f'{idml_rectangle_geometry(300, 100)}</TextFrame>'
                         '<Rectangle Self="rf" ItemTransform="1 0 0 1 72 -100">'
                         f'{idml_rectangle_geometry(100, 100)}'
                         '<Image Self="im" ItemTransform="50 0 0 50 0 0"><Properties>'
                         '<GraphicBounds Left="0" Top="0" Right="2" Bottom="2"/>'
                         f'<Contents><![CDATA[{png}]]></Contents></Properties></Image></Rectangle>'
                         '</Spread></idPkg:Spread>', compress_type=zipfile.ZIP_DEFLATED)
        package.writestr("Stories/Story_u1.xml",
                         f'<idPkg:Story xmlns:idPkg="{packaging}" DOMVersion="8.0"><Story Self="u1">'
                         '<ParagraphStyleRange AppliedParagraphStyle="ParagraphStyle/$ID/NormalParagraphStyle">'
                         '<CharacterStyleRange PointSize="24"><Content>Hello</Content><Br/></CharacterStyleRange>'
                         '<CharacterStyleRange PointSize="24"><Content>World</Content></CharacterStyleRange>'
                         '</ParagraphStyleRange></Story></idPkg:Story>', compress_type=zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def idml_appearance_package():
    """An IDML package of one letter page: a rectangle at (72, 72)-(272, 272) filled RGB 255 128 0 with a 4 pt
    black stroke, and a text frame at (72, 400)-(472, 500) holding a table of 2 rows and 3 columns."""
    packaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as package:
        package.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.adobe.indesign-idml-package")
        package.writestr("designmap.xml",
                         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<?aid style="50"?>\n'
                         f'<Document xmlns:idPkg="{packaging}" DOMVersion="8.0" Self="d" Name="Look.indd">'
                         '<idPkg:Graphic src="Resources/Graphic.xml"/>'
                         '<idPkg:Spread src="Spreads/Spread_s1.xml"/>'
                         '<idPkg:Story src="Stories/Story_t1.xml"/></Document>\n')
        package.writestr("Resources/Graphic.xml",
                         f'<idPkg:Graphic xmlns:idPkg="{packaging}" DOMVersion="8.0">'
                         '<Color Self="Color/Orange" Name="Orange" Model="Process" Space="RGB" '
                         'ColorValue="255 128 0"/></idPkg:Graphic>')
        package.writestr("Spreads/Spread_s1.xml",
                         f'<idPkg:Spread xmlns:idPkg="{packaging}" DOMVersion="8.0"><Spread Self="s1">'
                         '<Page Self="p1" GeometricBounds="0 0 792 612" ItemTransform="1 0 0 1 0 -396"/>'
                         '<Rectangle Self="box" ItemTransform="1 0 0 1 72 -324" FillColor="Color/Orange" '
                         'StrokeColor="Color/Black" StrokeWeight="4">'
                         f'{idml_rectangle_geometry(200, 200)}</Rectangle>'
                         '<TextFrame Self="tf" ParentStory="t1" ItemTransform="1 0 0 1 72 4">'
                         f'{idml_rectangle_geometry(400, 100)}</TextFrame>'
                         '</Spread></idPkg:Spread>')
        cells = "".join(f'<Cell Name="{c}:{r}"><ParagraphStyleRange><CharacterStyleRange>'
                        f'<Content>r{r}c{c}</Content></CharacterStyleRange></ParagraphStyleRange></Cell>'
                        for r in range(2) for c in range(3))
        package.writestr("Stories/Story_t1.xml",
                         f'<idPkg:Story xmlns:idPkg="{packaging}" DOMVersion="8.0"><Story Self="t1">'
                         '<ParagraphStyleRange><CharacterStyleRange><Table Self="tb" BodyRowCount="2" '
                         'ColumnCount="3"><Row Self="tb0" Name="0"/><Row Self="tb1" Name="1"/>'
                         '<Column Self="tbc0" Name="0" SingleColumnWidth="100"/>'
                         '<Column Self="tbc1" Name="1" SingleColumnWidth="100"/>'
                         f'<Column Self="tbc2" Name="2" SingleColumnWidth="100"/>{cells}</Table>'
                         '</CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>')
    return buffer.getvalue()


def native_document(client):
    """The active document's JSON form, read from the native file that file.serialize makes."""
    saved = client.call("engine.execute", {"command": "file.serialize"}, timeout=120)
    if saved.get("ok") is not True:
        return None
    with zipfile.ZipFile(io.BytesIO(base64.b64decode(saved["result"]["base64"]))) as archive:
        return json.loads(archive.read("document.json"))


def json_nodes(value):
    """Every object inside a JSON value, depth first."""
    if isinstance(value, dict):
        yield value
        for member in value.values():
            yield from json_nodes(member)
    elif isinstance(value, list):
        for member in value:
            yield from json_nodes(member)


def count_pixels(render, box, test):
    """How many pixels of a ui.render reply inside box (x0, y0, x1, y1) pass the test."""
    image = decode_png(base64.b64decode(render["result"]["pngBase64"]))
    if image is None:
        return 0
    width, height, channels, rows = image
    found = 0
    for y in range(max(0, box[1]), min(height, box[3])):
        row = rows[y]
        for x in range(max(0, box[0]), min(width, box[2])):
            if test(row[x * channels], row[x * channels + 1], row[x * channels + 2]):
                found += 1
    return found


def check_idml(client, write_root):
    """An IDML package sent as bytes becomes the active document with its story and its placed image, renders,
    saves as a native file and opens again unchanged."""
    encoded = base64.b64encode(idml_package()).decode()
    opened = client.call("engine.execute", {"command": "file.openIdml", "params": {"base64": encoded}}, timeout=120)
    if not check(opened.get("ok") is True and opened["result"]["warnings"] == []
                 and opened["result"]["documentFonts"] == 0, f"file.openIdml: {opened}"):
        return
    index = opened["result"]["index"]
    active = client.call("ui.inspect")["result"]["activeDocument"]
    check(active == index, f"the imported document is active ({active}, index {index})")
    document = native_document(client)
    if not check(document is not None, "file.serialize of the imported document"):
        return
    texts = [node.get("text") for node in json_nodes(document.get("stories")) if isinstance(node.get("text"), str)]
    check("Hello\nWorld" in texts, f"the imported story holds Hello, a line feed and World: {texts}")
    graphics = [node for node in json_nodes(document.get("spreads")) if "asset" in node]
    assets = document.get("assets") or {}
    asset_ids = [int(key) for key in assets] if isinstance(assets, dict) else [a.get("id") for a in assets]
    check(len(graphics) == 1 and graphics[0]["asset"] in asset_ids,
          f"one placed image whose asset the document holds: {graphics}, assets {asset_ids}")
    image = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if check(image.get("ok") is True and image["result"]["width"] == 612 and image["result"]["height"] == 792,
             f"ui.render of the imported page is 612 x 792 px: {image.get('result', image)}"):
        dark = count_pixels(image, (72, 72, 372, 172), lambda r, g, b: r < 96 and g < 96 and b < 96)
        check(dark > 50, f"dark text pixels inside the text frame ({dark})")
        red = count_pixels(image, (72, 296, 172, 396), lambda r, g, b: r > 200 and g < 60 and b < 60)
        check(red > 5000, f"red pixels of the placed image inside its frame ({red})")
    path = os.path.join(write_root, "imported.velmora")
    saved = client.call("engine.execute", {"command": "file.save", "params": {"path": path}}, timeout=120)
    if not check(saved.get("ok") is True and os.path.exists(path), f"file.save of the imported document: {saved}"):
        return
    reopened = client.call("engine.execute", {"command": "file.open", "params": {"path": path}}, timeout=120)
    if not check(reopened.get("ok") is True, f"file.open of the saved import: {reopened}"):
        return
    again = native_document(client)
    check(again is not None and again.get("stories") == document.get("stories")
          and again.get("spreads") == document.get("spreads"),
          "the saved and reopened document has the same stories and spreads")


def rendered_pages(client, count):
    """ui.render of the first `count` pages of the active document at scale 1, decoded."""
    pages = []
    for index in range(count):
        reply = client.call("ui.render", {"page": index, "scale": 1}, timeout=120)
        if reply.get("ok") is not True:
            pages.append(None)
            continue
        pages.append(decode_png(base64.b64decode(reply["result"]["pngBase64"])))
    return pages


def text_frame_boxes(summary, page):
    """The bounds of the text frames that can show on a page (its spread's and every parent's), in page pixels at
    scale 1, widened by two pixels for anti-aliasing."""
    boxes, origin = [], page["bounds"][0]
    items = [item for spread in summary.get("spreads", []) for item in spread.get("items", [])
             if any(p["index"] == page["index"] for p in spread.get("pages", []))]
    items += [item for parent in summary.get("parents", []) for item in parent.get("items", [])]
    for item in json_nodes(items):
        if item.get("kind") == "<text frame>":
            x0, y0, x1, y1 = item["bounds"]
            boxes.append((x0 - origin - 2, y0 - 2, x1 - origin + 2, y1 + 2))
    return boxes


def render_agreement(first, second, boxes=()):
    """The share of pixels (outside the boxes) whose channels differ by at most 2 levels between two renders."""
    if first is None or second is None or first[:3] != second[:3]:
        return 0.0
    width, height, channels, rows_a = first
    rows_b = second[3]
    counted = same = 0
    for y in range(height):
        skips = [(b[0], b[2]) for b in boxes if b[1] <= y < b[3]]
        a, b = rows_a[y], rows_b[y]
        for x in range(width):
            if any(x0 <= x < x1 for x0, x1 in skips):
                continue
            counted += 1
            i = x * channels
            if abs(a[i] - b[i]) <= 2 and abs(a[i + 1] - b[i + 1]) <= 2 and abs(a[i + 2] - b[i + 2]) <= 2:
                same += 1
    return same / counted if counted else 1.0


def check_idml_export(client, write_root):
    """The sample exported as IDML answers its bytes, passes unzip -t and opens again looking like the sample."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    sample = native_document(client)
    summary = client.call("engine.execute", {"command": "document.inspect"}, timeout=120).get("result") or {}
    page_list = [page for spread in summary.get("spreads", []) for page in spread.get("pages", [])]
    before = rendered_pages(client, len(page_list))
    exported = client.call("engine.execute", {"command": "file.exportIdml", "params": {}}, timeout=120)
    if not check(exported.get("ok") is True and "base64" in exported["result"], f"file.exportIdml: {exported}"):
        return
    data = base64.b64decode(exported["result"]["base64"])
    check(exported["result"]["bytes"] == len(data), "file.exportIdml answers the package's size")
    path = os.path.join(write_root, "sample.idml")
    with open(path, "wb") as f:
        f.write(data)
    tested = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
    check(tested.returncode == 0, f"unzip -t of the exported package: {tested.stdout[-400:]}")
    again = client.call("engine.execute", {"command": "file.openIdml", "params": {"base64": exported["result"]["base64"]}},
                        timeout=120)
    if not check(again.get("ok") is True, f"file.openIdml of the exported package: {again}"):
        return
    reopened = native_document(client)
    pages = lambda doc: [len(s.get("pages", [])) for s in (doc or {}).get("spreads", [])]
    check(reopened is not None and pages(reopened) == pages(sample),
          f"the reopened package has the sample's spreads and pages: {pages(reopened)} vs {pages(sample)}")
    after = rendered_pages(client, len(page_list))
    for page, first, second in zip(page_list, before, after):
        share = render_agreement(first, second, text_frame_boxes(summary, page))
        check(share >= 0.99, f"page {page['index'] + 1} of the reopened package matches the sample outside its "
                             f"text frames ({share:.2%} of the pixels)")


def check_idml_file_round_trip(client, write_root):
    """The sample exported to an IDML file opens again with file.open and looks like the sample, text included;
    a document saved under an .idml name that the export then replaced reverts to the package's document."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    summary = client.call("engine.execute", {"command": "document.inspect"}, timeout=120).get("result") or {}
    count = summary.get("pageCount", 0)
    before = rendered_pages(client, count)
    path = os.path.join(write_root, "sample-file.idml")
    exported = client.call("engine.execute", {"command": "file.exportIdml", "params": {"path": path}}, timeout=120)
    if not check(exported.get("ok") is True and exported["result"].get("path") == path
                 and exported["result"].get("bytes") == os.path.getsize(path), f"file.exportIdml {{path}}: {exported}"):
        return
    again = client.call("engine.execute", {"command": "file.open", "params": {"path": path}}, timeout=120)
    if not check(again.get("ok") is True, f"file.open of the exported package: {again}"):
        return
    title = (client.call("engine.execute", {"command": "document.inspect"}, timeout=120).get("result") or {}).get("title")
    check(title == "sample-file", f"the opened package is titled after its file: {title}")
    after = rendered_pages(client, count)
    for index, (first, second) in enumerate(zip(before, after)):
        share = render_agreement(first, second)
        check(share >= 0.99, f"page {index + 1} of the package opened from its file matches the sample "
                             f"({share:.2%} of the pixels)")

    # Revert: the file now holds the package, so reverting gives the package's document.
    client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    target = os.path.join(write_root, "a.idml")
    saved = client.call("engine.execute", {"command": "file.save", "params": {"path": target}}, timeout=120)
    replaced = client.call("engine.execute", {"command": "file.exportIdml", "params": {"path": target}}, timeout=120)
    edited = client.call("engine.execute", {"command": "condition.new", "params": {"name": "Reverted away"}})
    if not check(saved.get("ok") is True and replaced.get("ok") is True and edited.get("ok") is True,
                 f"file.save, file.exportIdml and an edit before the revert: {saved} {replaced} {edited}"):
        return
    reverted = client.call("engine.execute", {"command": "file.revert"}, timeout=120)
    check(reverted.get("ok") is True and reverted["result"].get("path") == target, f"file.revert of a.idml: {reverted}")
    state = client.call("engine.execute", {"command": "document.inspect"}, timeout=120).get("result") or {}
    document = native_document(client) or {}
    names = [c.get("name") for c in document.get("conditions", [])]
    check(state.get("dirty") is False and "Reverted away" not in names and state.get("pageCount") == count,
          f"the reverted document is the package's, unchanged since: dirty {state.get('dirty')}, conditions {names}")


def check_idml_appearance(client):
    """An IDML rectangle keeps its fill and stroke on screen, and a table in a story arrives as a table."""
    encoded = base64.b64encode(idml_appearance_package()).decode()
    opened = client.call("engine.execute", {"command": "file.openIdml", "params": {"base64": encoded}}, timeout=120)
    if not check(opened.get("ok") is True and opened["result"]["warnings"] == [],
                 f"file.openIdml of the appearance package: {opened}"):
        return
    image = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if check(image.get("ok") is True, f"ui.render of the appearance package: {image.get('result', image)}"):
        orange = count_pixels(image, (171, 171, 173, 173), lambda r, g, b: (r, g, b) == (255, 128, 0))
        check(orange == 4, f"the rectangle's centre is RGB 255 128 0 ({orange} of 4 pixels)")
        dark = count_pixels(image, (71, 160, 73, 180), lambda r, g, b: r < 96 and g < 96 and b < 96)
        check(dark >= 20, f"dark stroke pixels on the rectangle's left edge ({dark})")
    document = native_document(client)
    if not check(document is not None, "file.serialize of the appearance package"):
        return
    # The file writes tables compact: runs of equal rows, and the cells as a grid.
    tables = [node for node in json_nodes(document.get("stories"))
              if isinstance(node.get("rowRuns"), list) and isinstance(node.get("columns"), list)
              and isinstance(node.get("grid"), list)]
    shapes = [(sum(run.get("count", 1) for run in t["rowRuns"]), len(t["columns"]), len(t["grid"])) for t in tables]
    check(shapes == [(2, 3, 6)], f"the imported story holds one table of 2 rows and 3 columns: {shapes}")


def check_xml_import(client):
    """file.importXml pours an XML text into two text frames tagged "Story"; the page shows the text, and edit.undo
    restores the old text."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    check(run("file.new", {"pages": 1}).get("ok") is True, "file.new for the XML import")
    frames = []
    for rect in ([72, 72, 372, 172], [72, 300, 372, 400]):
        made = run("frame.create", {"rect": rect, "content": "text", "text": "old"})
        if not check(made.get("ok") is True, f"frame.create for the XML import: {made}"):
            return
        frames.append(made["result"]["id"])
    tagged = run("xml.tag", {"tag": "Story", "ids": frames})
    check(tagged.get("ok") is True, f"xml.tag: {tagged}")

    def dark_pixels():
        image = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
        if not check(image.get("ok") is True, f"ui.render of the XML import page: {image.get('result', image)}"):
            return 0
        return count_pixels(image, (72, 72, 372, 172), lambda r, g, b: r < 96 and g < 96 and b < 96)

    before = dark_pixels()
    long_line = "Imported XML text fills the first frame with many words"
    imported = run("file.importXml", {"text": f"<Root><Story>{long_line}</Story><Story>Second</Story></Root>"})
    check(imported.get("result") == {"placed": 2, "unmatched": 0}, f"file.importXml: {imported}")
    structure = run("xml.structure").get("result") or {}
    texts = [element.get("text") for element in structure.get("elements", [])]
    check(texts == [long_line, "Second"], f"xml.structure after the import: {texts}")
    after = dark_pixels()
    check(after > before + 100, f"ui.render shows the imported text ({before} dark pixels before, {after} after)")
    check(run("edit.undo").get("ok") is True, "edit.undo of the XML import")
    structure = run("xml.structure").get("result") or {}
    texts = [element.get("text") for element in structure.get("elements", [])]
    check(texts == ["old", "old"], f"edit.undo restores the old text: {texts}")


def check_story_requests(client):
    """Story edits by id through engine.execute, answered as the engine's case tables expect."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    # Story 46 of the sample holds "Coming next"; an end before the start inserts at the start.
    edited = client.call("engine.execute", {"command": "story.replaceRange",
                                            "params": {"story": 46, "start": 4, "end": 2, "text": "x"}})
    check(edited.get("result") == {"length": 12}, f"story.replaceRange: {edited}")
    story = client.call("engine.execute", {"command": "story.get", "params": {"story": 46}}).get("result") or {}
    check(story.get("text") == "Comixng next" and story.get("length") == 12 and story.get("paragraphs") == 1
          and len(story.get("frames", [])) == 1, f"story.get: {story}")
    missing = client.call("engine.execute", {"command": "story.get", "params": {"story": 999}})
    check(missing.get("error") == "no such story s999", f"story.get of a missing story: {missing}")


def check_report_bytes(client):
    """The document report the port answers keeps the text of the parts an edit left alone: after each edit its
    reply line is byte for byte the one engine.execute builds afresh."""
    fresh = b'{"method":"engine.execute","id":7,"params":{"command":"document.inspect"}}\n'
    kept = b'{"method":"document.inspect","id":7}\n'
    edits = [("story.replaceRange", {"story": 46, "start": 0, "end": 0, "text": "y"}),
             ("story.replaceRange", {"story": 46, "start": 3, "end": 3, "text": "\n"}),
             ("edit.undo", {}), ("edit.undo", {})]
    for step, (command, params) in enumerate([(None, None)] + edits):
        if command is not None:
            done = client.call("engine.execute", {"command": command, "params": params})
            check(done.get("ok") is True or command == "edit.undo", f"{command}: {done}")
        first = client.raw(kept)
        again = client.raw(kept)
        built = client.raw(fresh)
        check(first is not None and first == again == built and '"ok":true' in first,
              f"the report after step {step} is the fresh one: {len(first or '')} {len(again or '')} {len(built or '')} bytes")


def check_huge_values(client, write_root):
    """Values past what a document can hold, through the control port and the pointer: each is refused or kept
    within reach, the program keeps answering, and the document still serialises and reopens."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    check(run("file.new").get("ok") is True, "file.new for the huge values")
    made = run("frame.create", {"rect": [36, 36, 136, 136]})
    frame = (made.get("result") or {}).get("id")
    out_of_range = "coordinate out of range (at most 10000000000 pt from the spread's origin)"
    page_size = "page size out of range (0 < size \u2264 216 in)"
    cases = [
        ("frame.create", {"rect": [0, 0, 1e39, 100]}, out_of_range),
        ("transform.scale", {"sx": 1e38, "sy": 1, "ids": [frame]}, out_of_range),
        ("transform.move", {"dx": 1e200, "dy": 0, "ids": [frame]}, out_of_range),
        ("transform.move", {"dx": 1e20, "dy": 0, "ids": [frame]}, out_of_range),
        ("transform.set", {"x": 1e308, "ids": [frame]}, out_of_range),
        ("zavedu.marginsAndColumns", {"margins": 1e308}, out_of_range),
        ("zavedu.documentSetup", {"width": 1e308, "height": -1}, page_size),
        ("zavedu.documentSetup", {"width": 18446744073709551616}, page_size),
        ("object.opacity", {"opacity": 40, "ids": [frame]}, "`opacity` is 0..1"),
    ]
    for command, params, message in cases:
        answer = run(command, params)
        check(answer.get("ok") is False and message in (answer.get("error") or ""),
              f"{command} {params} is refused with {message!r}: {answer}")
    for command in ("object.outerGlow", "object.dropShadow"):
        glow = run(command, {"on": True, "size": 1e308, "ids": [frame]})
        check(glow.get("ok") is False and out_of_range in (glow.get("error") or ""),
              f"{command} of size 1e308 is refused: {glow}")
    glow = run("object.outerGlow", {"on": True, "size": 1e10, "opacity": 1e308, "ids": [frame]})
    check(glow.get("ok") is True, f"an outer glow of size 1e10 and opacity 1e308 is stored: {glow}")

    # Drags through the pointer far past the float range, with the selection and the hand tools.
    for tool in ("selection", "hand"):
        client.call("ui.tool.select", {"tool": tool})
        events = [{"kind": "down", "x": 300, "y": 300, "space": "screen"},
                  {"kind": "drag", "x": 3e38, "y": 1e200, "space": "screen"},
                  {"kind": "up", "x": 3e38, "y": 1e200, "space": "screen"}]
        client.call("ui.pointer", {"events": events}, timeout=60)
        check(client.call("ui.focus", timeout=20) is not None, f"the program answers after a {tool} drag to 3e38")
    check(screenshot_of(client, write_root, "huge-values.png") is not None, "the canvas draws after the huge values")

    serialised = run("file.serialize")
    data = (serialised.get("result") or {}).get("base64") or ""
    check(serialised.get("ok") is True and len(data) > 0, f"file.serialize answers bytes: {str(serialised)[:200]}")
    reopened = run("file.openBytes", {"base64": data})
    check(reopened.get("ok") is True and (reopened.get("result") or {}).get("warnings") == [],
          f"the serialised document reopens without warnings: {str(reopened)[:300]}")

    # A NUL byte in a write path is refused and the file it would stop at is left alone.
    keep = os.path.join(write_root, "keep.pdf")
    with open(keep, "wb") as f:
        f.write(b"keep")
    saved = run("file.saveAs", {"path": keep + "\u0000.velmora"})
    check(saved.get("ok") is False and "NUL" in (saved.get("error") or ""), f"a path with a NUL byte is refused: {saved}")
    with open(keep, "rb") as f:
        check(f.read() == b"keep", "the file before the NUL byte is left alone")


def check_review_requests(client):
    """Tracked changes and spelling through engine.execute, answered as the engine's case tables expect."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    opened = run("file.newSample")
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    tracked = run("changes.track", {"on": True})
    check(tracked.get("result") == {"on": True}, f"changes.track: {tracked}")
    # Story 46 of the sample holds "Coming next" (11 bytes). Typing needs a text
    # selection, which only "text.select" makes through the port.
    selected = run("text.select", {"story": 46, "anchor": 11, "focus": 11})
    if selected.get("ok") is True:
        typed = run("text.insert", {"text": " teh"})
        check(typed.get("result") == {"pos": 15}, f"text.insert with changes tracked: {typed}")
        listed = run("changes.list")
        check(listed.get("result") == [{"story": 46, "start": 11, "end": 15, "kind": "inserted", "text": " teh"}],
              f"changes.list after typing: {listed}")
        found = run("spelling.check", {"story": 46}).get("result") or [{}]
        check(len(found) == 1 and found[0].get("word") == "teh" and found[0].get("start") == 12
              and "the" in found[0].get("suggestions", []), f"spelling.check of the typed word: {found}")
        undone = run("edit.undo")
        check(undone.get("ok") is True, f"edit.undo of the typing: {undone}")
        check(run("changes.list").get("result") == [], "edit.undo takes the tracked insertion back")
    else:
        check(selected.get("error") == "`text.select` is not available yet", f"text.select: {selected}")
    check(run("changes.list").get("result") == [], "changes.list of the sample")
    changed = run("spelling.change", {"story": 46, "start": 0, "end": 6, "to": "Cmoing"})
    check(changed.get("ok") is True, f"spelling.change: {changed}")
    found = run("spelling.check", {"story": 46}).get("result") or [{}]
    check(len(found) == 1 and found[0].get("word") == "Cmoing" and found[0].get("end") == 6
          and "coming" in found[0].get("suggestions", [])
          and all(s == s.lower() and s != "cmoing" for s in found[0].get("suggestions", [])),
          f"spelling.check of a misspelt word: {found}")
    undone = run("edit.undo")
    check(undone.get("ok") is True and run("spelling.check", {"story": 46}).get("result") == [],
          f"edit.undo of spelling.change: {undone}")


def check_swatch_requests(client, write_root):
    """A swatch exchange file round-trips through swatch.save and swatch.load, and color.convert answers Lab as
    LittleCMS's transicc does."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    check(run("file.new", {"pages": 1}).get("ok") is True, "file.new for the swatches")
    created = run("swatch.create", {"name": "Harbour", "color": {"c": 80, "m": 10, "y": 0, "k": 20}, "spot": True})
    check(created.get("result") == {"name": "Harbour"}, f"swatch.create: {created}")
    path = os.path.join(write_root, "harbour.ase")
    saved = run("swatch.save", {"path": path, "names": ["Harbour"]})
    if not check(saved.get("ok") is True and os.path.exists(path)
                 and saved["result"]["bytes"] == os.path.getsize(path), f"swatch.save: {saved}"):
        return
    check(run("file.new", {"pages": 1}).get("ok") is True, "file.new to load into")
    loaded = run("swatch.load", {"path": path})
    check(loaded.get("result") == {"added": 1, "replaced": 0}, f"swatch.load: {loaded}")
    document = native_document(client) or {}
    harbour = [s for s in document.get("swatches", []) if s.get("name") == "Harbour"]
    check(len(harbour) == 1 and harbour[0]["value"]["color_type"] == "spot"
          and abs(harbour[0]["value"]["color"]["c"] - 0.8) < 1e-6 and abs(harbour[0]["value"]["color"]["k"] - 0.2) < 1e-6,
          f"the loaded swatch keeps its name, model and values: {harbour}")
    again = run("swatch.load", {"path": path})
    check(again.get("result") == {"added": 0, "replaced": 0}, f"swatch.load of names already there: {again}")

    colours = [(255, 0, 0), (0, 128, 64), (255, 255, 255)]
    oracle = None
    if shutil.which("transicc"):
        feed = "".join(f"{r} {g} {b}\n" for r, g, b in colours)
        done = subprocess.run(["transicc", "-n", "-c0", "-t1", "-i*sRGB", "-o*Lab"], input=feed, capture_output=True,
                              text=True, timeout=30)
        numbers = [float(x) for x in re.findall(r"-?\d+(?:\.\d+)?", done.stdout)]
        if done.returncode == 0 and len(numbers) == 3 * len(colours):
            oracle = [numbers[i:i + 3] for i in range(0, len(numbers), 3)]
    for i, (r, g, b) in enumerate(colours):
        lab = run("color.convert", {"color": {"model": "rgb", "r": r / 255, "g": g / 255, "b": b / 255}, "to": "lab"})
        result = lab.get("result") or {}
        if not check(isinstance(result.get("outOfGamut"), bool), f"color.convert to lab: {lab}"):
            continue
        if oracle is not None:
            ours = (result["l"], result["a"], result["b"])
            check(all(abs(x - y) < 0.5 for x, y in zip(ours, oracle[i])),
                  f"color.convert of {(r, g, b)} agrees with transicc: {ours} vs {oracle[i]}")
    cmyk = run("color.convert", {"color": {"model": "cmyk", "c": 0.1, "m": 0.2, "y": 0.3, "k": 0.4}, "to": "cmyk"})
    check((cmyk.get("result") or {}).get("model") == "cmyk", f"color.convert to the colour's own model: {cmyk}")


def magick_count(image_path, box, colour, env):
    """How many pixels of `box` (x, y, w, h) in the PNG are exactly `colour` ("RRGGBB"), counted by ImageMagick."""
    x, y, w, h = box
    done, error = tool_output(["convert", image_path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-alpha", "off",
                               "-fill", "black", "+opaque", f"#{colour}", "-fill", "white", "-opaque", f"#{colour}",
                               "-colorspace", "Gray", "-format", "%[fx:round(mean*w*h)]", "info:"], env, timeout=60)
    if done is None or done.returncode != 0:
        return None
    try:
        return int(float(done.stdout.decode().strip()))
    except ValueError:
        return None


def check_swatches_panel(client, write_root):
    """The Swatches panel beside the canvas: a frame filled with a new swatch shows that swatch's chip and its row
    in the theme's selection fill."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    check(run("file.new", {"pages": 1}).get("ok") is True, "file.new for the Swatches panel")
    check(client.call("ui.set", {"panel": "swatches"}).get("ok") is True, "ui.set panel swatches")
    # Docked as a tab beside Properties, the panel lies right of the canvas.
    moved = run("window.panel.move", {"panel": "swatches", "anchor": "properties"})
    check(moved.get("ok") is True, f"window.panel.move of the Swatches panel: {moved}")
    check(run("window.panel.activate", {"panel": "swatches"}).get("ok") is True, "the Swatches tab is shown")
    made = run("frame.create", {"rect": [100, 100, 300, 250], "content": "unassigned"})
    frame = (made.get("result") or {}).get("id")
    check(isinstance(frame, int), f"frame.create: {made}")
    check(run("selection.set", {"ids": [frame]}).get("ok") is True, "selection.set of the frame")
    created = run("swatch.create", {"name": "Signal Orange", "color": "#e07020"})
    check(created.get("result") == {"name": "Signal Orange"}, f"swatch.create: {created}")
    check(run("object.fill", {"swatch": "Signal Orange"}).get("ok") is True, "object.fill with the new swatch")
    if not shutil.which("convert"):
        skip("ImageMagick is not installed")
        return
    shot = os.path.join(write_root, "swatches-panel.png")
    reply = client.call("ui.screenshot", {"path": shot}, timeout=120)
    rect = (client.call("ui.inspect").get("result") or {}).get("canvasRect")
    if not check(reply is not None and reply.get("ok") is True and os.path.exists(shot) and rect is not None,
                 f"a screenshot with the Swatches panel: {reply}"):
        return
    image = read_png(shot)
    width, height, _, _ = image
    x, _, w, _ = (int(v) for v in rect)
    right = (x + w, 0, width - (x + w), height)
    env = dict(os.environ)
    chip = magick_count(shot, right, "E07020", env)
    row = magick_count(shot, right, "1473E6", env)
    check(chip is not None and chip >= 150, f"the swatch's chip shows right of the canvas: {chip} pixels of E07020")
    check(row is not None and row >= 1500, f"its row is drawn in the selection fill: {row} pixels of 1473E6")


def dock_words(client, env, write_root, name, what):
    """The words tesseract reads right of the canvas (the dock) in a screenshot named `name`, or None (failed)."""
    time.sleep(0.5)
    report = client.call("ui.inspect").get("result") or {}
    rect, window = report.get("canvasRect"), report.get("window")
    image = screenshot_of(client, write_root, f"{name}-panel.png")
    if not check(image is not None and rect and window, f"a screenshot {what}: {rect} {window}"):
        return None
    reader = shutil.which("tesseract")
    magick = shutil.which("magick") or shutil.which("convert")
    if not check(reader is not None and magick is not None, "tesseract and ImageMagick are installed"):
        return None
    scale = image[0] / window[0]
    left = int((rect[0] + rect[2]) * scale)
    dock = os.path.join(write_root, f"{name}-dock.png")
    done, error = tool_output([magick, os.path.join(write_root, f"{name}-panel.png"), "-crop",
                               f"{image[0] - left}x{image[1]}+{left}+0", "+repage", "-negate", "-resize", "300%",
                               dock], env)
    check(done is not None and done.returncode == 0, f"the dock area is cropped: {error or done.stderr}")
    done, error = tool_output([reader, dock, "stdout"], env, timeout=60)
    return (done.stdout.decode(errors="replace") if done is not None else "") + (f" {error}" if error else "")


def check_track_changes_panel(client, env, write_root):
    """The Track Changes panel beside the canvas lists a word typed while changes are tracked, legibly."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120) or {}
    check(run("file.new", {"pages": 1}).get("ok") is True, "file.new for the Track Changes panel")
    made = run("frame.create", {"rect": [100, 100, 400, 300], "content": "text", "text": "Hello "})
    check(made.get("ok") is True, f"frame.create with text: {made}")
    check(run("changes.track", {"on": True}).get("ok") is True, "changes.track on")
    typed = run("text.insert", {"text": "Harvest"})
    check(typed.get("ok") is True, f"text.insert while tracking: {typed}")
    check(client.call("ui.set", {"panel": "trackChanges"}).get("ok") is True, "ui.set panel trackChanges")
    moved = run("window.panel.move", {"panel": "trackChanges", "anchor": "properties"})
    check(moved.get("ok") is True, f"window.panel.move of the Track Changes panel: {moved}")
    check(run("window.panel.activate", {"panel": "trackChanges"}).get("ok") is True, "the Track Changes tab is shown")
    words = dock_words(client, env, write_root, "track-changes", "with the Track Changes panel")
    if words is None:
        return
    check("Harvest" in words, f"tesseract reads the tracked word in the dock: {words!r}")


def check_text_unit_requests(client):
    """Selection by a point, change case and threading on the sample, answered as the engine's case tables expect."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    opened = run("file.newSample")
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    # Frame 45 on spread 2 of the sample shows story 46, "Coming next".
    selected = run("text.selectAt", {"frame": 45, "point": [50, 92], "unit": "word"})
    check(selected.get("result") == {"anchor": 0, "focus": 6, "story": 46}, f"text.selectAt: {selected}")
    cased = run("type.changeCase", {"case": "upper"})
    check(cased.get("ok") is True and cased.get("result") is None, f"type.changeCase: {cased}")
    threaded = run("text.thread", {"from": 45, "rect": [42, 120, 400, 140], "spread": 2})
    result = threaded.get("result") or {}
    check(result.get("from") == 45 and result.get("story") == 46 and result.get("overset") is False
          and result.get("pagesAdded") == 0 and isinstance(result.get("to"), int), f"text.thread: {threaded}")
    story = run("story.get", {"story": 46}).get("result") or {}
    check(story.get("text") == "COMING next" and story.get("frames") == [45, result.get("to")], f"story.get: {story}")
    refused = run("text.thread", {"from": 45})
    check(refused.get("error") == "invalid parameters for `text.thread`: give two of from, to and rect",
          f"text.thread without a second frame: {refused}")


def check_pdf_export(client, env, write_root):
    """The sample exported to PDF through the engine: a file qpdf accepts, with the sample's pages."""
    target = os.path.join(write_root, "sample.pdf")
    reply = client.call("engine.execute", {"command": "file.exportPdf", "params": {"path": target}}, timeout=300)
    if not check(reply.get("ok") is True and os.path.exists(target), f"file.exportPdf writes the file: {reply}"):
        return
    result = reply["result"]
    check(result.get("path") == target and result.get("bytes") == os.path.getsize(target),
          f"the answer names the file and its size: {result}")
    judge_pdf(target, env, result.get("pages"), "the exported PDF")


def check_pdf_text(client, env, write_root):
    """The sample's text reaches the exported PDF as text in embedded, subset fonts."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    target = os.path.join(write_root, "sample-text.pdf")
    reply = client.call("engine.execute", {"command": "file.exportPdf", "params": {"path": target}}, timeout=300)
    if not check(reply.get("ok") is True and os.path.exists(target), f"file.exportPdf writes the file: {reply}"):
        return
    if not shutil.which("pdffonts") or not shutil.which("pdftotext"):
        skip("Poppler's tools are not installed")
        return
    done, _ = tool_output(["pdffonts", target], env, timeout=60)
    fonts = done.stdout.decode(errors="replace") if done is not None else ""
    rows = [line for line in fonts.splitlines()[2:] if line.strip()]
    check(len(rows) > 0 and all(" yes yes yes " in line + " " for line in rows),
          f"every font is embedded, subset and mapped to Unicode: {fonts}")
    done, _ = tool_output(["pdftotext", target, "-"], env, timeout=60)
    text = " ".join((done.stdout.decode(errors="replace") if done is not None else "").split())
    check("The Quiet Art of Zavedu" in text, f"pdftotext finds the sample's headline: {text[:300]}")


def check_interactive_pdf(client, env, write_root):
    """A URL hyperlink, a page button, a text field, a two-state object and a page transition reach the exported PDF."""
    def run(command, params=None):
        reply = client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
        check(reply.get("ok") is True, f"{command}: {reply}")
        return reply.get("result") if isinstance(reply, dict) else None

    run("file.new", {"pages": 2})
    made = []
    for rect in ([72, 72, 272, 122], [72, 150, 172, 200], [72, 230, 272, 260], [300, 72, 400, 172], [300, 200, 400, 300]):
        result = run("frame.create", {"rect": rect, "content": "unassigned"})
        made.append(result.get("id") if isinstance(result, dict) else None)
    if not check(all(isinstance(i, int) for i in made), f"five frames made: {made}"):
        return
    link, button, field, first, second = made
    run("hyperlink.create", {"url": "https://example.com/velmora", "ids": [link]})
    run("button.set", {"ids": [button], "action": "page", "page": 1})
    run("form.set", {"ids": [field], "kind": "textField", "name": "reader"})
    states = run("states.create", {"ids": [first, second]})
    check(isinstance(states, dict) and states.get("states") == ["State 1", "State 2"], f"two states: {states}")
    check(run("page.transition", {"spread": 0, "kind": "dissolve"}) == {"spreads": 1}, "a transition on the first spread")
    target = os.path.join(write_root, "interactive.pdf")
    reply = client.call("engine.execute", {"command": "file.exportPdf", "params": {"path": target}}, timeout=300)
    if not check(reply.get("ok") is True and os.path.exists(target), f"file.exportPdf writes the file: {reply}"):
        return
    if not shutil.which("qpdf"):
        skip("qpdf is not installed")
        return
    done, _ = tool_output(["qpdf", "--check", target], env, timeout=120)
    check(done is not None and done.returncode == 0, "qpdf --check accepts the interactive PDF")
    done, _ = tool_output(["qpdf", "--json", target], env, timeout=120)
    text = done.stdout.decode(errors="replace") if done is not None else ""
    try:
        objects = json.loads(text).get("qpdf", [{}, {}])[1]
    except (ValueError, AttributeError, IndexError):
        objects = {}
    values = [entry.get("value", entry) if isinstance(entry, dict) else entry for entry in objects.values()]
    dicts = [v for v in values if isinstance(v, dict)]
    check(any(d.get("/Subtype") == "/Link" and isinstance(d.get("/A"), dict) and "/URI" in d["/A"] or
              d.get("/Subtype") == "/Link" and isinstance(d.get("/A"), str) for d in dicts),
          "qpdf --json shows the link annotation")
    check(any(d.get("/Subtype") == "/Widget" for d in dicts), "qpdf --json shows a widget annotation")
    check(any(d.get("/Type") == "/Page" and "/Trans" in d for d in dicts), "qpdf --json shows /Trans on the page")


def check_pdf_commands(client, env, write_root):
    """PDF export with a page range and a view, a booklet and a dry print run answer their keys; the PDFs pass qpdf."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    requests = (
        ("file.exportPdf", {"pages": "1-2", "view": "fitPage"}, ["base64", "bytes", "pages", "warnings"]),
        ("file.printBooklet", {}, ["base64", "bytes", "sheets", "warnings"]),
        ("file.print", {"dryRun": True}, ["bytes", "command", "copies", "pages", "printer"]),
    )
    for name, params, keys in requests:
        reply = client.call("engine.execute", {"command": name, "params": params}, timeout=300)
        result = reply.get("result") if reply is not None and reply.get("ok") is True else None
        if not check(isinstance(result, dict) and sorted(result) == keys, f"{name} answers {keys}: {str(reply)[:300]}"):
            continue
        if name == "file.exportPdf":
            check(result["pages"] == 2, f"file.exportPdf exports pages 1-2: {result['pages']}")
        if name == "file.print":
            command = result["command"]
            check(command[:4] == ["lp", "-n", "1", "-t"] and command[5:] == ["-o", "collate=true", "-o", "print-scaling=auto-fit"]
                  and result["printer"] is None and result["copies"] == 1, f"file.print's dry run: {result}")
            continue
        data = base64.b64decode(result["base64"])
        check(len(data) == result["bytes"] and data.startswith(b"%PDF-"), f"{name} answers its PDF in Base64")
        if not shutil.which("qpdf"):
            skip("qpdf is not installed")
            continue
        target = os.path.join(write_root, name.replace(".", "-") + ".pdf")
        with open(target, "wb") as out:
            out.write(data)
        done, _ = tool_output(["qpdf", "--check", target], env, timeout=60)
        check(done is not None and done.returncode == 0, f"qpdf --check accepts the PDF of {name}")
def tagged_paragraphs(tagged):
    """Tagged text read by hand: each paragraph's style and text, escapes decoded, other tags dropped."""
    body = tagged.split("\r\n", 2)[2] if tagged.startswith("<ASCII-WIN>\r\n<Version:7>\r\n") else None
    if body is None:
        return None
    paragraphs = []
    for line in body.split("\r\n"):
        style, text, units, i = None, [], [], 0
        while i < len(line):
            c = line[i]
            if c == "\\" and i + 1 < len(line):
                text.append(line[i + 1])
                i += 2
            elif c == "<":
                depth, j = 1, i + 1
                while j < len(line) and depth:
                    depth += {"<": 1, ">": -1}.get(line[j], 0)
                    j += 2 if line[j] == "\\" else 1
                content = line[i + 1:j - 1]
                name, _, value = content.partition(":")
                if name == "ParaStyle":
                    style = value
                elif name.startswith("0x"):
                    units.append(int(name[2:], 16))
                    if not 0xD800 <= units[-1] <= 0xDBFF:
                        text.append(b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le"))
                        units = []
                i = j
            else:
                text.append(c)
                i += 1
        paragraphs.append((style, "".join(text)))
    return paragraphs


def check_text_export(client, env, write_root):
    """A text frame's story exported as RTF (LibreOffice converts it to the story's text) and as tagged text
    (its paragraphs and styles are the story's)."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    document = native_document(client)
    if not check(document is not None, "file.serialize of the sample"):
        return
    stories = document.get("stories", {})
    frames = [node for node in json_nodes(document.get("spreads"))
              if isinstance(node.get("content"), dict) and node["content"].get("type") == "text"]
    frame = max(frames, key=lambda f: len(stories.get(str(f["content"]["story"]), {}).get("text", "")), default=None)
    if not check(frame is not None, "the sample has a text frame"):
        return
    story = stories[str(frame["content"]["story"])]
    run = lambda params: client.call("engine.execute", {"command": "file.exportText", "params": params}, timeout=120)
    unavailable = run({"format": "rtf"})
    check("edit text or select a text frame" in str(unavailable.get("error")),
          f"file.exportText with nothing selected is unavailable: {unavailable}")
    selected = client.call("engine.execute", {"command": "selection.set", "params": {"ids": [frame["id"]]}})
    if not check(selected.get("ok") is True, f"selection.set on the text frame: {selected}"):
        return

    target = os.path.join(write_root, "story.rtf")
    exported = run({"format": "rtf", "path": target})
    if not check(exported.get("ok") is True and os.path.exists(target), f"file.exportText as RTF: {exported}"):
        return
    check(exported["result"] == {"bytes": os.path.getsize(target), "path": target},
          f"the RTF answer names the file and its size: {exported['result']}")
    plain = run({"format": "txt"}).get("result", {}).get("text")
    if shutil.which("soffice"):
        profile = "file://" + os.path.join(write_root, "soffice-profile")
        done, _ = tool_output(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to",
                               "txt:Text", "--outdir", write_root, target], env, timeout=180)
        converted = os.path.join(write_root, "story.txt")
        if check(done is not None and done.returncode == 0 and os.path.exists(converted),
                 "LibreOffice converts the exported RTF to text"):
            with open(converted, encoding="utf-8-sig") as f:
                text = f.read().replace("\r", "").rstrip("\n")
            want = (plain or "").replace("\r", "").rstrip("\n")
            check(text == want, f"LibreOffice reads the story's text from the RTF: {text[:200]!r} vs {want[:200]!r}")
    else:
        skip("soffice is not installed")

    tagged = run({"format": "tagged"})
    if not check(tagged.get("ok") is True, f"file.exportText as tagged text: {tagged}"):
        return
    read = tagged_paragraphs(tagged["result"]["text"])
    styles = ["".join(c for c in p.get("style", "[Basic Paragraph]") if c not in "<>:") for p in story["paras"]]
    check(read is not None and [t for _, t in read] == story["text"].split("\n"),
          f"the tagged text holds the story's paragraphs: {read and read[:3]}")
    check(read is not None and [s for s, _ in read] == styles,
          f"the tagged text names the story's paragraph styles: {read and [s for s, _ in read][:5]} vs {styles[:5]}")


def check_epub_commands(client, env, write_root):
    """The reflowable and fixed-layout EPUB and the HTML page of the sample with an overset frame of its own are
    written under the write root; the flowing ones say they write the overset story whole; epubcheck accepts both
    packages, every src of the page is inline, and the exports leave nothing to undo but the frame."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    made = client.call("engine.execute", {"command": "frame.create", "params": {
        "rect": [72, 72, 172, 96], "spread": 0, "content": "text", "text": " ".join(["Words that overflow."] * 40)}},
        timeout=60)
    if not check(made is not None and made.get("ok") is True, f"an overset text frame on the cover: {made}"):
        return
    requests = (
        # The overset story is named in the reflowable book's warnings, and in the page's, which writes it whole
        # and leaves out the stories of the parent pages.
        ("file.exportEpub", "sample.epub", ["bytes", "path", "warnings"]),
        ("file.exportFixedEpub", "sample-fixed.epub", ["bytes", "pages", "path", "warnings"]),
        ("file.exportHtml", "sample.html", ["bytes", "path", "warnings"]),
    )
    epubcheck = "/usr/share/java/epubcheck.jar"
    for name, file_name, keys in requests:
        target = os.path.join(write_root, file_name)
        reply = client.call("engine.execute", {"command": name, "params": {"path": target}}, timeout=300)
        result = reply.get("result") if reply is not None and reply.get("ok") is True else None
        if not check(isinstance(result, dict) and sorted(result) == keys, f"{name} answers {keys}: {str(reply)[:300]}"):
            continue
        check(os.path.getsize(target) == result["bytes"], f"{name} writes {result['bytes']} bytes to its path")
        if name != "file.exportFixedEpub":
            check(any(" is overset on page " in w and w.endswith(" the layout does not show are exported")
                      for w in result["warnings"]),
                  f"{name} says it writes the overset story whole: {result['warnings']}")
        if name == "file.exportHtml":
            with open(target, encoding="utf-8") as page:
                sources = re.findall(r'src="([^"]*)"', page.read())
            check(all(src.startswith("data:") for src in sources), "every src of the HTML page is a data URL")
            continue
        if not (shutil.which("java") and os.path.exists(epubcheck)):
            skip("epubcheck is not installed")
            continue
        done, _ = tool_output(["java", "-jar", epubcheck, target], env, timeout=300)
        output = (done.stdout + done.stderr).decode(errors="replace") if done is not None else ""
        check(done is not None and done.returncode == 0 and "No errors or warnings detected" in output,
              f"epubcheck accepts the package of {name}: {output[-400:]}")
    frame_undone = client.call("engine.execute", {"command": "edit.undo"}, timeout=60)
    check(frame_undone is not None and frame_undone.get("ok") is True, f"the frame's creation is undone: {frame_undone}")
    undone = client.call("engine.execute", {"command": "edit.undo"}, timeout=60)
    check(undone is not None and undone.get("ok") is not True and "nothing to undo" in str(undone),
          f"the exports leave nothing to undo: {undone}")


def check_pptx_export(client, env, write_root):
    """file.exportPptx of two sample pages answers two slides and a package that the zip and XML readers, the
    attribute-range judge and (with Impress installed) LibreOffice accept."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    reply = client.call("engine.execute", {"command": "file.exportPptx", "params": {"pages": "1-2"}}, timeout=300)
    result = reply.get("result") if reply is not None and reply.get("ok") is True else None
    keys = ["base64", "bytes", "slides", "warnings"]
    if not check(isinstance(result, dict) and sorted(result) == keys, f"file.exportPptx answers {keys}: {str(reply)[:300]}"):
        return
    check(result["slides"] == 2, f"file.exportPptx of pages 1-2 makes 2 slides: {result['slides']}")
    data = base64.b64decode(result["base64"])
    check(len(data) == result["bytes"], "the base64 holds the package's bytes")
    target = os.path.join(write_root, "sample.pptx")
    with open(target, "wb") as out:
        out.write(data)
    judge = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "pptx", "tests", "data",
                         "judge_pptx.py")
    done, _ = tool_output([sys.executable, judge, "check", target], env, timeout=300)
    output = (done.stdout + done.stderr).decode(errors="replace") if done is not None else "the judge did not run"
    check(done is not None and done.returncode == 0 and output.strip() == "", f"the package passes the judge: {output[:400]}")
    done, _ = tool_output([sys.executable, judge, "slides", target], env, timeout=300)
    pages = done.stdout.decode(errors="replace").strip() if done is not None else ""
    if pages == "":
        skip("LibreOffice Impress is not installed")
    else:
        check(pages == "2", f"LibreOffice converts the package to 2 pages: {pages}")
    check_pptx_text(client, env, write_root, judge)


def check_pptx_text(client, env, write_root, judge):
    """Both line-break modes carry the sample's headline as slide text that the judge accepts; with Impress
    installed, LibreOffice's PDF of each deck holds it too (white space removed)."""
    headline = "TheQuietArtofZavedu"
    for mode in ("keep", "reflow"):
        reply = client.call("engine.execute", {"command": "file.exportPptx",
                                               "params": {"pages": "1", "lineBreaks": mode}}, timeout=300)
        result = reply.get("result") if reply is not None and reply.get("ok") is True else None
        if not check(isinstance(result, dict) and "base64" in result, f"file.exportPptx {mode}: {str(reply)[:300]}"):
            continue
        target = os.path.join(write_root, f"sample-{mode}.pptx")
        with open(target, "wb") as out:
            out.write(base64.b64decode(result["base64"]))
        done, _ = tool_output([sys.executable, judge, "check", target], env, timeout=300)
        output = (done.stdout + done.stderr).decode(errors="replace") if done is not None else "the judge did not run"
        check(done is not None and done.returncode == 0 and output.strip() == "",
              f"the {mode} deck passes the judge: {output[:400]}")
        with zipfile.ZipFile(target) as deck:
            slide = deck.read("ppt/slides/slide1.xml").decode()
        texts = "".join(re.findall(r"<a:t>([^<]*)</a:t>", slide))
        check(headline in re.sub(r"\s", "", texts), f"the {mode} slide holds the headline: {texts[:300]}")
        soffice = shutil.which("soffice")
        program = os.path.dirname(os.path.realpath(soffice)) if soffice else ""
        if not soffice or not os.path.exists(os.path.join(program, "libsdlo.so")) or not shutil.which("pdftotext"):
            skip("LibreOffice Impress or pdftotext is not installed")
            continue
        outdir = os.path.join(write_root, f"pptx-{mode}")
        os.makedirs(outdir, exist_ok=True)
        tool_output([soffice, "-env:UserInstallation=file://" + os.path.join(outdir, "profile"), "--headless",
                     "--convert-to", "pdf", "--outdir", outdir, target], env, timeout=300)
        pdf = os.path.join(outdir, f"sample-{mode}.pdf")
        done, _ = tool_output(["pdftotext", pdf, "-"], env, timeout=120)
        text = done.stdout.decode(errors="replace") if done is not None else ""
        check(headline in re.sub(r"\s", "", text), f"LibreOffice's PDF of the {mode} deck holds the headline")


def pixel(image, x, y):
    _, _, channels, rows = image
    row = rows[y]
    return "%02X%02X%02X" % (row[x * channels], row[x * channels + 1], row[x * channels + 2])


def most_frequent_colour(image, y0, y1):
    """The commonest colour of rows y0..y1 as (r, g, b)."""
    width, _, channels, rows = image
    counts = collections.Counter()
    for y in range(max(0, y0), min(len(rows), y1)):
        row = rows[y]
        for x in range(width):
            counts[(row[x * channels], row[x * channels + 1], row[x * channels + 2])] += 1
    return counts.most_common(1)[0][0] if counts else None


def near_colour(found, wanted_hex, tolerance=2):
    wanted = tuple(int(wanted_hex[i:i + 2], 16) for i in (0, 2, 4))
    return found is not None and all(abs(a - b) <= tolerance for a, b in zip(found, wanted))


def check_window_chrome(program, display, folder):
    """A fresh program in the dark theme: the application bar along the top and the status bar along the bottom
    in their colours, the menu titles legible, and the Tools panel turning to two columns in a short window."""
    write_root = os.path.join(folder, "chrome-out")
    os.makedirs(write_root, exist_ok=True)
    env = dict(os.environ, DISPLAY=display, VELMORA_CONFIG_DIR=os.path.join(folder, "chrome-profile"),
               VELMORA_AUTOMATION_WRITE=write_root, VELMORA_AUTOMATION_READ=write_root, ASAN_OPTIONS="detect_leaks=0",
               TARQ_NO_SPLASH="1", VELMORA_DEBUG_ZAVEDU="1")
    app = spawn([program, "--control", "0"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE)
    errors = Stderr(app.stderr)
    found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
    if not check(found is not None, "the chrome program reports its port"):
        return
    client = served_client(int(found.group(1)))
    if not check(client is not None, "the chrome program serves a connection"):
        return
    check(client.call("ui.set", {"brightness": "dark"}).get("ok") is True, "ui.set brightness dark")
    shot = os.path.join(write_root, "chrome.png")
    reply = client.call("ui.screenshot", {"path": shot}, timeout=120)
    image = read_png(shot) if reply is not None and reply.get("ok") is True and os.path.exists(shot) else None
    window = (client.call("ui.inspect").get("result") or {}).get("window")
    if check(image is not None and window, f"a screenshot of the empty window: {reply}"):
        width, height, _, _ = image
        scale = width / window[0]
        top = most_frequent_colour(image, 0, int(36 * scale))
        bottom = most_frequent_colour(image, height - int(16 * scale), height)
        check(near_colour(top, "262626"), f"the application bar is 262626: {top}")
        check(near_colour(bottom, "323232"), f"the status bar is 323232: {bottom}")
        reader = shutil.which("tesseract")
        magick = shutil.which("magick") or shutil.which("convert")
        if check(reader is not None and magick is not None, "tesseract and ImageMagick are installed"):
            bar = os.path.join(write_root, "chrome-bar.png")
            done, error = tool_output([magick, shot, "-crop", f"{width}x{int(43 * scale)}+0+0", "+repage", "-negate",
                                       "-resize", "300%", bar], env)
            check(done is not None and done.returncode == 0, f"the bar is cropped: {error or done.stderr}")
            done, error = tool_output([reader, bar, "stdout"], env, timeout=60)
            words = done.stdout.decode(errors="replace") if done is not None else ""
            # Legibility: the words, whatever case the reader gives their first letters.
        check("file" in words.lower() and "edit" in words.lower(),
              f"tesseract reads File and Edit in the bar: {words!r} {error}")
    opened = client.call("engine.execute", {"command": "file.new", "params": {"preset": "A4"}}, timeout=120)
    check(opened is not None and opened.get("ok") is True, f"file.new A4: {opened}")
    documents = (client.call("ui.inspect").get("result") or {}).get("documents")
    check(isinstance(documents, list) and len(documents) == 1, f"one document is open: {documents}")
    # 560 − 43 − 17 − 2 = 498 points are less than one column of tools takes.
    lines_before = len(errors.lines)
    client.call("ui.resize", {"height": 560})
    until = time.monotonic() + 30
    wanted = None
    while time.monotonic() < until and wanted is None:
        with errors.lock:
            fresh = errors.lines[lines_before:]
        for line in fresh:
            if line.startswith("tools panel rect") and "(wanted width 68)" in line:
                wanted = line
        time.sleep(0.1)
    check(wanted is not None, "a 560-point window gives the Tools panel two columns, 68 points wide")
    client.call("app.quit")
    try:
        app.wait(timeout=30)
    except subprocess.TimeoutExpired:
        pass
    client.close()
    check("Sanitizer" not in errors.text() and "runtime error" not in errors.text(), "no sanitizer reports (chrome)")


def screenshot_of(client, write_root, name):
    shot = os.path.join(write_root, name)
    reply = client.call("ui.screenshot", {"path": shot}, timeout=120)
    if reply is None or reply.get("ok") is not True or not os.path.exists(shot):
        return None
    return read_png(shot)


def check_theme_colours(client, write_root):
    """The status strip and the pasteboard take the theme's `panel` and `canvas` colours."""
    opened = client.call("engine.execute", {"command": "file.new"}, timeout=120)
    check(opened is not None and opened.get("ok") is True, f"file.new: {opened}")
    for brightness, strip, pasteboard in (("light", "F0F0F0", "D4D4D4"), ("dark", "323232", "232323")):
        check(client.call("ui.set", {"brightness": brightness}).get("ok") is True, f"ui.set brightness {brightness}")
        image = screenshot_of(client, write_root, f"theme-{brightness}.png")
        rect = client.call("ui.inspect")["result"]["canvasRect"]
        if not check(image is not None and rect is not None, f"a screenshot in the {brightness} theme"):
            continue
        x, y, w, h = (int(v) for v in rect)
        # The strip below the canvas and its horizontal scrollbar, right of any status text; the canvas's
        # top-left corner, clear of the spread.
        check(pixel(image, x + w - 4, y + h + 16) == strip,
              f"{brightness}: status strip {pixel(image, x + w - 4, y + h + 16)}, wanted {strip}")
        check(pixel(image, x + 2, y + 2) == pasteboard,
              f"{brightness}: pasteboard {pixel(image, x + 2, y + 2)}, wanted {pasteboard}")


def light_pixels(image, y0, y1, above=0xB0):
    """How many pixels of rows y0..y1 have a channel above `above`."""
    width, _, channels, rows = image
    count = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(width):
            if max(row[x * channels + (i if channels >= 3 else 0)] for i in range(3)) > above:
                count += 1
    return count


def check_default_status_bar(client, write_root):
    """A fresh profile: the status bar lies along the window's bottom in the MediumDark `panel` colour, and a
    status message is drawn into it in the theme's white text. Answers the default UI record."""
    default_ui = (client.call("ui.inspect").get("result") or {}).get("ui")
    check(isinstance(default_ui, dict) and default_ui.get("brightness") == "MediumDark" and len(default_ui) == 55,
          f"a fresh profile starts with the default UI state: {default_ui}")
    first = screenshot_of(client, write_root, "status-empty.png")
    if not check(first is not None, "a screenshot of the default state"):
        return default_ui
    width, height, _, _ = first
    check(pixel(first, width - 4, height - 12) == "535353",
          f"the status bar at the bottom is 535353: {pixel(first, width - 4, height - 12)}")
    bar = (height - 17, height)
    before = light_pixels(first, *bar, above=0x90)
    check(client.call("ui.set", {"status": "Ready"}).get("ok") is True, "ui.set status Ready")
    second = screenshot_of(client, write_root, "status-ready.png")
    if check(second is not None, "a screenshot with a status message"):
        after = light_pixels(second, *bar, above=0x90)
        check(before == 0 and after > 8, f"the status text is drawn light in the bar: {before} before, {after} after")
        check(pixel(second, width - 4, height - 12) == "535353", "the bar's colour clear of the text stays 535353")
    client.call("ui.set", {"status": ""})
    return default_ui


def mark_orange_pixels(image):
    """How many pixels near the product mark's orange (249, 115, 22) lie in the centred column 520 points wide."""
    width, height, channels, rows = image
    left, right = max(0, width // 2 - 260), min(width, width // 2 + 260)
    count = 0
    for y in range(height):
        row = rows[y]
        for x in range(left, right):
            r, g, b = row[x * channels], row[x * channels + 1], row[x * channels + 2]
            if abs(r - 249) <= 30 and abs(g - 115) <= 30 and abs(b - 22) <= 30:
                count += 1
    return count


def check_about_window(client, write_root):
    """Once the splash has faded, "help.about" opens the About window with its banner; with the contributors tab
    it opens without it."""
    time.sleep(2.2)  # the splash holds 1.4 s from the first frame and fades out in 0.35 s
    before = screenshot_of(client, write_root, "about-before.png")
    if not check(before is not None, "a screenshot before the About window"):
        return
    check(mark_orange_pixels(before) == 0, f"no mark orange before opening: {mark_orange_pixels(before)}")
    invoked = client.call("ui.menu.invoke", {"command": "help.about"})
    check(invoked is not None and invoked.get("ok") is True, f"ui.menu.invoke help.about: {invoked}")
    shown = (client.call("ui.inspect").get("result") or {}).get("ui") or {}
    check(shown.get("about") is True, "the About window is open")
    time.sleep(1.75)  # the banner's build-up
    banner = screenshot_of(client, write_root, "about-banner.png")
    if check(banner is not None, "a screenshot of the About window"):
        check(mark_orange_pixels(banner) > 200, f"the banner shows the mark: {mark_orange_pixels(banner)} pixels")
    client.call("ui.menu.invoke", {"command": "help.about", "params": {"open": False}})
    closed = (client.call("ui.inspect").get("result") or {}).get("ui") or {}
    check(closed.get("about") is False, "help.about with open false closes the window")

    tab = client.call("ui.menu.invoke", {"command": "help.about", "params": {"tab": "contributors"}})
    check(tab is not None and tab.get("ok") is True, f"help.about on the contributors tab: {tab}")
    opened = (client.call("ui.inspect").get("result") or {}).get("ui") or {}
    check(opened.get("about") is True, "the About window opens on the contributors tab")
    time.sleep(1.0)
    contributors = screenshot_of(client, write_root, "about-contributors.png")
    if check(contributors is not None, "a screenshot of the contributors tab"):
        check(mark_orange_pixels(contributors) == 0,
              f"no banner on the contributors tab: {mark_orange_pixels(contributors)}")
    client.call("ui.menu.invoke", {"command": "help.about", "params": {"open": False}})


def check_bad_ui_json(program, env, folder, default_ui):
    """A ui.json with a value of the wrong type is set aside whole: the program starts with the default state."""
    profile = os.path.join(folder, "bad-ui-profile")
    os.makedirs(profile)
    with open(os.path.join(profile, "ui.json"), "w", encoding="utf-8") as settings:
        settings.write('{"rulers": "yes", "guides": false, "brightness": "Light"}')
    app = spawn([program, "--control", "0"], env=dict(env, VELMORA_CONFIG_DIR=profile), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = Stderr(app.stderr)
    found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
    if not check(found is not None, "the program with a damaged ui.json reports its port"):
        return
    client = served_client(int(found.group(1)))
    if not check(client is not None, "the program with a damaged ui.json serves its port"):
        return
    ui = (client.call("ui.inspect").get("result") or {}).get("ui")
    check(ui is not None and ui == default_ui, f"a damaged ui.json gives the default state: {ui}")
    check(os.path.exists(os.path.join(profile, "ui.json.bad")), "the damaged ui.json is kept as ui.json.bad")
    check(client.call("app.quit") is not None, "the program with a damaged ui.json quits")
    try:
        check(app.wait(timeout=30) == 0, "the program with a damaged ui.json exits with status 0")
    except subprocess.TimeoutExpired:
        check(False, "the program with a damaged ui.json exits after app.quit")
    client.close()
    check("Sanitizer" not in errors.text() and "runtime error" not in errors.text(), "no sanitizer reports (ui.json)")


DOCKING_LAYOUT = {"root": {"Split": {"axis": "Horizontal", "size": {"Ratio": 0.3},
                                      "first": {"Tabs": {"panels": ["pages", "layers"], "active": 1}},
                                      "second": {"Stack": {"entries": [
                                          {"panel": "properties", "open": True, "height": None},
                                          {"panel": "swatches", "open": False, "height": 2.5}]}}}},
                  "floating": []}


def run_with_ui_json(program, env, folder, name, settings, inspect):
    """Starts a program on a profile holding `settings` as ui.json, hands its client to `inspect`, quits it
    and answers the ui.json it wrote (None when it did not run through)."""
    profile = os.path.join(folder, name)
    os.makedirs(profile)
    with open(os.path.join(profile, "ui.json"), "w", encoding="utf-8") as out:
        out.write(settings)
    app = spawn([program, "--control", "0"], env=dict(env, VELMORA_CONFIG_DIR=profile), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = Stderr(app.stderr)
    found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
    if not check(found is not None, f"the program ({name}) reports its port"):
        return None
    client = served_client(int(found.group(1)))
    if not check(client is not None, f"the program ({name}) serves its port"):
        return None
    inspect(client)
    check(client.call("app.quit") is not None, f"the program ({name}) quits")
    try:
        check(app.wait(timeout=30) == 0, f"the program ({name}) exits with status 0")
    except subprocess.TimeoutExpired:
        check(False, f"the program ({name}) exits after app.quit")
    client.close()
    check("Sanitizer" not in errors.text() and "runtime error" not in errors.text(), f"no sanitizer reports ({name})")
    with open(os.path.join(profile, "ui.json"), encoding="utf-8") as written:
        return json.load(written)


def check_docking_ui_json(program, env, folder):
    """A stored layout the docking model cannot read is dropped; a readable one and the places of closed panels
    come back unchanged, the places in byte order of their panel ids."""
    damaged = {"docking": {"root": {"Split": {"size": {"Ratio": 0.5}, "first": {"Tabs": {"panels": ["pages"],
                                                                                       "active": 0}},
                                              "second": {"Tabs": {"panels": ["layers"], "active": 0}}}},
                           "floating": []}}

    def no_docking(client):
        ui = (client.call("ui.inspect").get("result") or {}).get("ui") or {}
        check("docking" not in ui, "a split without an axis is no stored layout")

    run_with_ui_json(program, env, folder, "docking-damaged", json.dumps(damaged), no_docking)
    hidden_text = ('{"stroke": {"floating": null, "anchor": "pages", "placement": {"Split": "Left"}, "size": null, '
                   '"stack": null, "sibling": []}, "character": {"floating": null, "anchor": "swatches", '
                   '"placement": {"Tab": {"before": null}}, "size": null, "stack": null, "sibling": ["stroke"]}}')
    settings = '{"docking": ' + json.dumps(DOCKING_LAYOUT) + ', "dockingHidden": ' + hidden_text + '}'
    written = run_with_ui_json(program, env, folder, "docking-kept", settings, lambda client: None)
    if written is None:
        return
    check(written.get("docking") == DOCKING_LAYOUT, f"the stored layout comes back: {written.get('docking')}")
    check(written.get("dockingHidden") == json.loads(hidden_text), "the places of closed panels come back")
    check(list((written.get("dockingHidden") or {}).keys()) == ["character", "stroke"],
          "the places are written in byte order of their panel ids")


def check_properties_ui_json(program, env, folder):
    """The Properties panel's reference point, align target and text style tab come back from ui.json in
    ui.inspect and are written back after the quit."""
    settings = {"refPoint": 4, "alignTo": "page", "textStyleTab": 1}

    def read_back(client):
        ui = (client.call("ui.inspect").get("result") or {}).get("ui") or {}
        check({key: ui.get(key) for key in settings} == settings,
              f"ui.inspect gives the Properties panel's keys back: {[ui.get(key) for key in settings]}")

    written = run_with_ui_json(program, env, folder, "properties-keys", json.dumps(settings), read_back)
    if written is None:
        return
    saved = os.path.join(folder, "properties-keys", "ui.json")
    if shutil.which("jq"):
        done, _ = tool_output(["jq", "-e", '.refPoint == 4 and .alignTo == "page" and .textStyleTab == 1', saved], env)
        check(done is not None and done.returncode == 0, "jq finds the Properties panel's keys in ui.json after the quit")
    else:
        check({key: written.get(key) for key in settings} == settings, "ui.json keeps the Properties panel's keys")


def check_view_actions_end_to_end(program, env, folder, write_root):
    """Workspaces, shortcut overrides and zooming through the keyboard and the palette on the sample, the menu's
    PDF and PNG exports judged by qpdf, pdfinfo and pngcheck, and the override kept in ui.json after the quit."""

    def report(client):
        return client.call("ui.inspect").get("result") or {}

    def zoom(client):
        return (report(client).get("view") or {}).get("zoom")

    def zoomed_to(client, wanted, what):
        deadline = time.monotonic() + 20
        current = zoom(client)
        while time.monotonic() < deadline:
            current = zoom(client)
            if current is not None and wanted is not None and abs(current - wanted) < 1e-6 * max(1.0, wanted):
                return check(True, what)
            time.sleep(0.1)
        return check(False, f"{what}: zoom {current}, wanted {wanted}")

    def steps(client):
        opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
        if not check(opened.get("ok") is True, f"file.newSample (view actions): {opened}"):
            return
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and (report(client).get("canvasRect") is None or zoom(client) is None):
            time.sleep(0.1)
        if not check(zoom(client) is not None, "the sample's canvas is drawn"):
            return

        applied = client.call("engine.execute", {"command": "window.workspace", "params": {"name": "Typography"}})
        check(applied.get("ok") is True, f"window.workspace Typography: {applied}")
        ui = report(client).get("ui") or {}
        check(ui.get("dockTab") == "properties" and ui.get("openPanel") == "paragraphStyles" and
              ui.get("controlBar") is True, f"the Typography arrangement: {ui.get('dockTab')}, {ui.get('openPanel')}, "
              f"{ui.get('controlBar')}")

        before = zoom(client)
        client.call("ui.key", {"key": "=", "cmd": True})
        zoomed_to(client, before * 1.5, "Cmd+= zooms in by half")
        before = zoom(client)
        check(client.call("engine.execute", {"command": "app.palette"}).get("ok") is True, "the palette opens")
        check(client.call("ui.text", {"text": "zoomin"}).get("ok") is True, "the palette takes typed text")
        # The typing is given a few frames to reach the list before Return chooses from it.
        time.sleep(0.5)
        client.call("ui.key", {"key": "Return"})
        zoomed_to(client, before * 1.5, "the palette's first row for \"zoomin\" zooms in")
        overridden = client.call("engine.execute", {"command": "window.setShortcut",
                                                    "params": {"id": "view.zoomIn", "shortcut": "Cmd+Alt+J"}})
        check(overridden.get("ok") is True and (overridden.get("result") or {}).get("shortcut") == "Cmd+Alt+J",
              f"window.setShortcut: {overridden}")
        before = zoom(client)
        check(client.call("ui.key", {"key": "J", "cmd": True, "alt": True}).get("ok") is True, "Cmd+Alt+J is sent")
        zoomed_to(client, before * 1.5, "the overridden shortcut zooms in by half")

        target = os.path.join(write_root, "menu-export.pdf")
        exported = client.call("engine.execute", {"command": "app.exportPdf", "params": {"path": target}}, timeout=300)
        if check(exported.get("ok") is True and os.path.exists(target), f"app.exportPdf writes the file: {exported}"):
            judge_pdf(target, env, (exported.get("result") or {}).get("pages"), "the menu's PDF")
        png = os.path.join(write_root, "menu-export.png")
        exported = client.call("app.export", {"path": png, "page": 0, "scale": 0.5}, timeout=120)
        if check(exported.get("ok") is True and os.path.exists(png), f"app.export writes a PNG: {exported}"):
            if shutil.which("pngcheck"):
                done, _ = tool_output(["pngcheck", "-q", png], env)
                check(done is not None and done.returncode == 0, "pngcheck accepts the exported page")
            else:
                skip("pngcheck is not installed")

    written = run_with_ui_json(program, env, folder, "view-actions", "{}", steps)
    if written is None:
        return
    saved = os.path.join(folder, "view-actions", "ui.json")
    if shutil.which("jq"):
        done, _ = tool_output(["jq", "-e", '.shortcuts["view.zoomIn"]=="Cmd+Alt+J"', saved], env)
        check(done is not None and done.returncode == 0, "jq finds the override in ui.json after the quit")
    else:
        check((written.get("shortcuts") or {}).get("view.zoomIn") == "Cmd+Alt+J", "the override is kept in ui.json")
def check_side_panels(program, env, folder, write_root):
    """A fresh profile: the Book panel docked on the right lists a book's two chapters legibly beside the canvas,
    and the sample scripts reach ui.json at the quit."""
    def run(client, command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120) or {}

    def drive(client):
        time.sleep(2.2)  # the splash holds 1.4 s from the first frame and fades out in 0.35 s
        names = ("Harbour", "Meadow")
        chapters = [os.path.join(write_root, f"{name}.velmora") for name in names]
        for path in chapters:
            made = run(client, "file.new", {"pages": 2})
            saved = run(client, "file.save", {"path": path})
            check(made.get("ok") is True and saved.get("ok") is True, f"a chapter is saved: {saved}")
            run(client, "file.close")
        check(run(client, "book.new", {"path": os.path.join(write_root, "side.vmbook")}).get("ok") is True, "book.new")
        for path in chapters:
            check(run(client, "book.add", {"path": path}).get("ok") is True, f"book.add {path}")
        shown = run(client, "window.panel.activate", {"panel": "book"})
        check(shown.get("ok") is True, f"the Book panel is shown: {shown}")
        words = dock_words(client, env, write_root, "book", "beside the canvas")
        if words is None:
            return
        check(all(name in words for name in names), f"tesseract reads both chapter names in the dock: {words!r}")

    profile = os.path.join(folder, "side-panels")
    os.makedirs(profile)
    app = spawn([program, "--control", "0"], env=dict(env, VELMORA_CONFIG_DIR=profile), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = Stderr(app.stderr)
    found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
    client = served_client(int(found.group(1))) if found is not None else None
    if not check(client is not None, "the program on a fresh profile serves its port"):
        return
    drive(client)
    check(client.call("app.quit") is not None, "the program on a fresh profile quits")
    try:
        check(app.wait(timeout=30) == 0, "the program on a fresh profile exits with status 0")
    except subprocess.TimeoutExpired:
        check(False, "the program on a fresh profile exits after app.quit")
    client.close()
    check("Sanitizer" not in errors.text() and "runtime error" not in errors.text(), "no sanitizer reports (side panels)")
    saved = os.path.join(profile, "ui.json")
    if check(os.path.exists(saved), "ui.json is written at the quit") and check(shutil.which("jq") is not None,
                                                                                "jq is installed"):
        done, _ = tool_output(["jq", "-r", ".scripts[1][0]", saved], env)
        printed = done.stdout.decode().strip() if done is not None else None
        check(printed == "Two-column grid", f"jq prints the second sample script's name from ui.json: {printed!r}")


def check_panel_docking(program, env, folder, write_root):
    """A fresh profile shows the older dock (253 wide) and its 37-wide icon column in the panel colour beside the
    start screen; floating a panel by command stores a docking layout, a raw close refuses a label and takes an
    id, and ui.json keeps both after the quit."""
    last = {}

    def inspect(client):
        return client.call("ui.inspect").get("result") or {}

    def drive(client):
        time.sleep(2.2)  # the splash holds 1.4 s from the first frame and fades out in 0.35 s
        width, height = inspect(client).get("window") or [0, 0]
        image = screenshot_of(client, write_root, "older-dock.png")
        if check(image is not None and width > 400, "ui.screenshot of the older dock"):
            y = int(height) - 17 - 4
            width = int(width)
            check(pixel(image, width - 120, y) == "535353", f"the older dock: {pixel(image, width - 120, y)}")
            check(pixel(image, width - 253 - 2, y) == "535353",
                  f"the icon column: {pixel(image, width - 253 - 2, y)}")
        floated = client.call("engine.execute", {"command": "window.panel.float", "params": {"panel": "stroke"}})
        result = floated.get("result") or {}
        check(result.get("floating") == ["stroke"] and result.get("panel") == "stroke",
              f"window.panel.float answers the floating panels: {floated}")
        windows = ((inspect(client).get("ui") or {}).get("docking") or {}).get("floating") or []
        check(len(windows) == 1 and windows[0].get("rect") == [400, 140, 300, 400],
              f"the floating window stands at its default place: {windows}")
        refused = client.call("engine.execute", {"command": "window.panel.zavedu",
                                                 "params": {"action": {"Close": {"panel": "Pages"}}}})
        check(refused.get("error") == "docking action contains an unknown panel or an excessive split path",
              f"a raw action naming a label is refused: {refused}")
        closed = client.call("engine.execute", {"command": "window.panel.zavedu",
                                                "params": {"action": {"Close": {"panel": "pages"}}}})
        check(closed.get("ok") is True, f"a raw close of pages: {closed}")
        ui = inspect(client).get("ui") or {}
        check("pages" in (ui.get("dockingHidden") or {}), f"pages is remembered: {ui.get('dockingHidden')}")
        last["docking"] = ui.get("docking")

    written = run_with_ui_json(program, env, folder, "panel-docking", "{}", drive)
    if written is not None:
        check(written.get("docking") == last.get("docking") and "pages" in (written.get("dockingHidden") or {}),
              f"ui.json keeps the layout and the remembered place: {written.get('docking')}")


def check_docking_surface(program, env, folder):
    """The stand-in dock draws a stored layout: a tab dragged onto the left tenth of another group splits it, a tab
    dragged onto the start screen floats at its group's size, a drag of one point changes nothing, and ui.json
    keeps what the last ui.inspect showed."""
    stacked = {"root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5},
                                  "first": {"Tabs": {"panels": ["pages"], "active": 0}},
                                  "second": {"Tabs": {"panels": ["layers"], "active": 0}}}},
               "floating": []}
    last = {}

    def docking(client):
        report = client.call("ui.inspect").get("result") or {}
        last["docking"] = (report.get("ui") or {}).get("docking")
        return report

    def wait_for_change(client, before):
        for _ in range(60):
            report = docking(client)
            if last["docking"] != before:
                return report
            time.sleep(0.05)
        return docking(client)

    def drive(client):
        time.sleep(2.2)  # the splash holds 1.4 s from the first frame and fades out in 0.35 s
        report = docking(client)
        width, height = report.get("window") or [0, 0]
        left = width - 310
        if not check(last["docking"] == stacked, f"the stored layout is drawn: {last['docking']}"):
            return
        # The dock runs from below the 43-point application bar to above the 17-point status bar.
        top, bottom = 43, height - 17
        half = (bottom - top - 4) / 2
        lower_top = top + half + 4
        drag = {"x": left + 20, "y": top + 13, "toX": left + 31, "toY": lower_top + half / 2, "steps": 8}
        check(client.call("ui.drag", drag).get("ok") is True, "ui.drag of the pages tab")
        wait_for_change(client, stacked)
        split = ((last["docking"] or {}).get("root") or {}).get("Split") or {}
        check(split.get("axis") == "Horizontal" and split.get("first") == {"Tabs": {"panels": ["pages"], "active": 0}}
              and split.get("second") == {"Tabs": {"panels": ["layers"], "active": 0}},
              f"pages dropped on the left tenth of layers splits it, pages first: {last['docking']}")

        before = last["docking"]
        one = {"x": left + 20, "y": top + 13, "toX": left + 21, "toY": top + 13, "steps": 1}
        check(client.call("ui.drag", one).get("ok") is True, "ui.drag of one point")
        time.sleep(1.0)
        docking(client)
        check(last["docking"] == before, f"a drag of one point changes nothing: {last['docking']}")

        second_left = left + (310 - 4) / 2 + 4
        drag = {"x": second_left + 20, "y": top + 13, "toX": left - 200, "toY": top + 200, "steps": 8}
        check(client.call("ui.drag", drag).get("ok") is True, "ui.drag of the layers tab onto the start screen")
        wait_for_change(client, before)
        layout = last["docking"] or {}
        windows = layout.get("floating") or []
        rect = windows[0].get("rect") if windows else None
        check(len(windows) == 1 and windows[0].get("panels") == ["layers"] and rect is not None
              and abs(rect[2] - (310 - 4) / 2) < 0.5 and abs(rect[3] - (bottom - top)) < 0.5,
              f"layers floats at its group's size: {layout}")
        check(layout.get("root") == {"Tabs": {"panels": ["pages"], "active": 0}}, f"pages stays docked: {layout}")

    written = run_with_ui_json(program, env, folder, "docking-surface", json.dumps({"docking": stacked}), drive)
    if written is not None and "docking" in last:
        check(written.get("docking") == last["docking"],
              f"ui.json keeps the layout of the last ui.inspect: {written.get('docking')}")


def ink_columns(image, x0, y0, x1, y1, background):
    """The leftmost and rightmost columns holding a pixel clearly unlike the background."""
    _, _, channels, rows = image
    bg = [int(background[i:i + 2], 16) for i in (0, 2, 4)]
    left, right = None, None
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            values = [row[x * channels + (i if channels >= 3 else 0)] for i in range(3)]
            if max(abs(values[i] - bg[i]) for i in range(3)) > 80:
                left = x if left is None else min(left, x)
                right = x if right is None else max(right, x)
    return (left, right) if left is not None else None


def arabic_interface_face(client, deadline=60):
    """The file of the face the program reports first in its Arabic interface family, once its system
    faces are chosen: None when that face is none of the installed files."""
    until = time.monotonic() + deadline
    while time.monotonic() < until:
        fonts = (client.call("ui.inspect").get("result") or {}).get("fonts") or {}
        names = (fonts.get("families") or {}).get("arabic") or []
        if names and names[0].startswith("system-"):
            origin = (fonts.get("faces") or {}).get(names[0])
            return origin if origin and os.path.isfile(origin) else None
        time.sleep(0.2)
    return None


def check_arabic_status(program, env, folder):
    """With the Arabic interface, a status message of one Arabic word is drawn shaped and joined, as wide as
    HarfBuzz sets it in the face the program reports for its Arabic text."""
    if not shutil.which("hb-view"):
        skip("hb-view is missing")
        return
    word = "المستندات"
    profile = os.path.join(folder, "arabic-profile")
    os.makedirs(profile)
    with open(os.path.join(profile, "ui.json"), "w", encoding="utf-8") as settings:
        json.dump({"language": "ar", "brightness": "Dark"}, settings)
    app = spawn([program, "--control", "0"], env=dict(env, VELMORA_CONFIG_DIR=profile), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = Stderr(app.stderr)
    found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
    if not check(found is not None, "the Arabic program reports its port"):
        return
    client = served_client(int(found.group(1)))
    if not check(client is not None, "the Arabic program serves its port"):
        return
    face = arabic_interface_face(client)
    if not check(face is not None, "the program reports the installed face it draws Arabic text in"):
        return
    reference = os.path.join(folder, "reference.png")
    done, failure = tool_output(["hb-view", "--font-size=11", "--margin=4", "--output-format=png",
                                 f"--output-file={reference}", face, word], env)
    image = read_png(reference) if done is not None and done.returncode == 0 else None
    if not check(image is not None, f"hb-view draws the reference word: {failure}"):
        return
    width, height, _, _ = image
    columns = ink_columns(image, 0, 0, width, height, "FFFFFF")
    if not check(columns is not None, "the reference word has ink"):
        return
    wanted = columns[1] - columns[0] + 1
    check(client.call("ui.set", {"status": word}).get("ok") is True, "ui.set status")
    write_root = env["VELMORA_AUTOMATION_WRITE"]
    drawn = None
    until = time.monotonic() + 60
    attempt = 0
    while time.monotonic() < until:
        attempt += 1
        image = screenshot_of(client, write_root, f"arabic-{attempt}.png")
        rect = client.call("ui.inspect")["result"]["canvasRect"]
        if image is not None and rect is not None:
            x, y, w, h = (int(v) for v in rect)
            strip_bottom = min(image[1], y + h + 24)
            columns = ink_columns(image, 0, y + h + 1, image[0], strip_bottom, "323232")
            drawn = columns[1] - columns[0] + 1 if columns else None
            if drawn is not None and abs(drawn - wanted) <= 0.1 * wanted:
                break
        time.sleep(1)
    check(drawn is not None and abs(drawn - wanted) <= 0.1 * wanted,
          f"the Arabic status word is {drawn} pixels wide, hb-view draws it {wanted} wide")
    check(client.call("app.quit") is not None, "the Arabic program quits")
    try:
        check(app.wait(timeout=30) == 0, "the Arabic program exits with status 0")
    except subprocess.TimeoutExpired:
        check(False, "the Arabic program exits after app.quit")
    client.close()
    check("Sanitizer" not in errors.text() and "runtime error" not in errors.text(), "no sanitizer reports (Arabic)")


def rendered_fixture(client, write_root, name, what):
    """Opens tests/data/<name>.velmora from a copy and renders its first page: (fixture path, page) or None."""
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", f"{name}.velmora")
    path = os.path.join(write_root, f"{name}.velmora")
    shutil.copyfile(fixture, path)
    opened = client.call("engine.execute", {"command": "file.open", "params": {"path": path}}, timeout=120)
    if not check(opened.get("ok") is True, f"file.open of the {what} fixture: {opened}"):
        return None
    reply = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if not check(reply.get("ok") is True, f"ui.render of the {what}: {reply}"):
        return None
    shot = os.path.join(write_root, f"{name}.png")
    with open(shot, "wb") as f:
        f.write(base64.b64decode(reply["result"]["pngBase64"]))
    page = read_png(shot)
    if not check(page is not None, f"the rendered page of the {what} can be read"):
        return None
    return fixture, page


def check_placed_images(client, write_root):
    """A document with a placed PNG and a placed JPEG, opened from its file, renders their pixels."""
    rendered = rendered_fixture(client, write_root, "placed", "placed images")
    if rendered is None:
        return
    fixture, (width, _, channels, rows) = rendered
    with zipfile.ZipFile(fixture) as archive:
        names = archive.namelist()
        png_name = next(name for name in names if name.endswith(".png"))
        jpg_name = next(name for name in names if name.endswith(".jpg"))
        placed_png = os.path.join(write_root, "asset.png")
        with open(placed_png, "wb") as f:
            f.write(archive.read(png_name))
        placed_jpg = os.path.join(write_root, "asset.jpg")
        with open(placed_jpg, "wb") as f:
            f.write(archive.read(jpg_name))
    png = read_png(placed_png)
    if not check(png is not None, "the placed PNG can be read"):
        return

    def decoded_png(x, y):
        row = png[3][y]
        return tuple(row[x * png[2]:x * png[2] + 3])

    jpg = None
    if shutil.which("convert"):
        done, _ = tool_output(["convert", placed_jpg, "-depth", "8", "rgb:-"], dict(os.environ), timeout=60)
        if done is not None and done.returncode == 0:
            jpg = done.stdout
    # Frames: the PNG (40 x 40) at (72, 72)-(272, 272), the JPEG (64 x 64) at
    # (320, 72)-(520, 272); probes inside flat areas.
    probes = [("PNG left half", 122, 172, decoded_png(10, 20)), ("PNG right half", 222, 172, decoded_png(30, 20))]
    if jpg is not None:
        at = (32 * 64 + 32) * 3
        probes.append(("JPEG", 420, 172, tuple(jpg[at:at + 3])))
    else:
        skip("ImageMagick's convert is not installed: the JPEG probe is left out")
    for name, x, y, want in probes:
        got = tuple(rows[y][x * channels:x * channels + 3])
        check(all(abs(a - b) <= 2 for a, b in zip(got, want)), f"{name} drawn at ({x}, {y}): {got}, decoded {want}")
    check_package_moved(client, write_root, probes[:2])


def check_package_moved(client, write_root, probes):
    """file.package of the open document with placed images; the package moved to another folder and opened there
    finds its Links folder (links.list says ok) and draws the images."""
    folder = os.path.join(write_root, "package")
    reply = client.call("engine.execute", {"command": "file.package", "params": {"dir": folder}}, timeout=300)
    result = reply.get("result") if reply is not None and reply.get("ok") is True else None
    if not check(isinstance(result, dict) and sorted(result) == ["dir", "files", "report"],
                 f"file.package answers dir, files and report: {str(reply)[:300]}"):
        return
    moved = os.path.join(write_root, "elsewhere", "package")
    shutil.copytree(folder, moved, symlinks=True)
    shutil.rmtree(folder)
    document = os.path.join(moved, os.path.basename(result["files"][0]))
    opened = client.call("engine.execute", {"command": "file.open", "params": {"path": document}}, timeout=120)
    if not check(opened.get("ok") is True, f"file.open of the moved package: {opened}"):
        return
    listed = client.call("engine.execute", {"command": "links.list"}, timeout=60)
    links = listed.get("result") if listed.get("ok") is True else None
    check(isinstance(links, list) and links and all(l.get("status") == "ok" for l in links if "asset" in l),
          f"links.list of the moved package says ok: {str(listed)[:400]}")
    reply = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if not check(reply.get("ok") is True, f"ui.render of the moved package: {str(reply)[:200]}"):
        return
    shot = os.path.join(write_root, "package-moved.png")
    with open(shot, "wb") as f:
        f.write(base64.b64decode(reply["result"]["pngBase64"]))
    page = read_png(shot)
    if not check(page is not None, "the moved package's page can be read"):
        return
    _, _, channels, rows = page
    for name, x, y, want in probes:
        got = tuple(rows[y][x * channels:x * channels + 3])
        check(all(abs(a - b) <= 2 for a, b in zip(got, want)), f"the moved package draws the {name} at ({x}, {y}): {got}")


def solid_png(width, height, rgb):
    """A width x height RGB PNG of one colour."""
    def chunk(kind, body):
        return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def check_place_requests(client, write_root):
    """file.place of a PNG under the read root draws its pixels in the frame and is undone with its asset; the
    place-gun tool drops a loaded graphic where the pointer clicks."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    def items():
        summary = client.call("document.inspect", timeout=60).get("result") or {}
        return {item["id"]: item for spread in summary.get("spreads", []) for item in spread.get("items", [])}

    def asset_count():
        assets = (native_document(client) or {}).get("assets", [])
        return len(assets)

    check(run("file.new").get("ok") is True, "file.new for placing")
    colour = (30, 160, 90)
    path = os.path.join(write_root, "placed-green.png")
    with open(path, "wb") as f:
        f.write(solid_png(40, 20, colour))
    assets = asset_count()
    placed = run("file.place", {"path": path, "x": 100, "y": 100, "width": 200})
    if not check(placed.get("ok") is True and set(placed.get("result", {})) == {"id", "asset"}, f"file.place: {placed}"):
        return
    frame = placed["result"]["id"]
    check(asset_count() == assets + 1, "file.place adds one asset")
    image = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if check(image.get("ok") is True, f"ui.render after file.place: {str(image)[:200]}"):
        # The frame runs from (100, 100) to (300, 200); probe inside its edges.
        box = (105, 105, 295, 195)
        inside = count_pixels(image, box, lambda r, g, b: all(abs(a - w) <= 2 for a, w in zip((r, g, b), colour)))
        check(inside == (box[2] - box[0]) * (box[3] - box[1]),
              f"the placed PNG's colour fills the frame: {inside} of {(box[2] - box[0]) * (box[3] - box[1])}")
    check(run("edit.undo").get("ok") is True and frame not in items() and asset_count() == assets,
          "edit.undo takes the frame and the asset away")

    loaded = run("place.load", {"path": path})
    if not check((loaded.get("result") or {}).get("loaded") is True, f"place.load: {loaded}"):
        return
    check(client.call("ui.inspect")["result"]["tool"] == "placeGun", "place.load selects the place gun")
    before = items()
    events = [{"kind": "down", "x": 300, "y": 400}, {"kind": "up", "x": 300, "y": 400}]
    clicked = client.call("ui.pointer", {"events": events}, timeout=60)
    check(clicked.get("ok") is True, f"ui.pointer click with the place gun: {clicked}")
    made = [item for key, item in items().items() if key not in before]
    if check(len(made) == 1, f"the place gun made one frame that document.inspect lists: {made}"):
        x0, y0, x1, y1 = made[0]["bounds"]
        check(abs(x1 - x0 - 40) < 1e-6 and abs(y1 - y0 - 20) < 1e-6, f"a click places at full size: {made[0]['bounds']}")
    client.call("ui.tool.select", {"tool": "selection"})


def check_text_links(client, write_root):
    """file.place of a linked .txt; the file changes on disk, links.list says "modified", links.update brings the
    new text, which ui.render draws, and edit.undo brings the old text back."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    def story_text(story):
        stories = (native_document(client) or {}).get("stories", {})
        entry = stories.get(str(story)) if isinstance(stories, dict) else None
        return (entry or {}).get("text")

    def ink():
        # Dark pixels inside the frame from (100, 100) to (400, 160), drawn at scale 2.
        image = client.call("ui.render", {"page": 0, "scale": 2}, timeout=120)
        if not check(image.get("ok") is True, f"ui.render of the linked text: {str(image)[:200]}"):
            return 0
        return count_pixels(image, (200, 200, 800, 320), lambda r, g, b: r < 128 and g < 128 and b < 128)

    check(run("file.new").get("ok") is True, "file.new for a linked text file")
    path = os.path.join(write_root, "linked-note.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("i")
    placed = run("file.place", {"path": path, "link": True, "rect": [100, 100, 400, 160]})
    if not check(placed.get("ok") is True and placed["result"].get("warnings") == [], f"file.place of a .txt: {placed}"):
        return
    story = placed["result"]["story"]
    before = ink()
    with open(path, "w", encoding="utf-8") as f:
        f.write("MMMMMMMMMM WWWWWWWWWW")
    listed = run("links.list")
    entry = [e for e in listed.get("result") or [] if e.get("story") == story]
    check(len(entry) == 1 and entry[0]["status"] == "modified" and entry[0]["name"] == "linked-note.txt",
          f"links.list reports the changed file: {listed}")
    updated = run("links.update")
    check(updated.get("result") == {"updated": 1, "warnings": []}, f"links.update: {updated}")
    check(story_text(story) == "MMMMMMMMMM WWWWWWWWWW", "the story holds the file's new text")
    after = ink()
    check(after > before * 3, f"ui.render draws the new text: {before} dark pixels before, {after} after")
    listed = run("links.list")
    entry = [e for e in listed.get("result") or [] if e.get("story") == story]
    check(entry and entry[0]["status"] == "ok" and entry[0]["edited"] is False, f"the updated link is ok: {listed}")
    check(run("edit.undo").get("ok") is True and story_text(story) == "i", "edit.undo brings the old text back")


def check_graphic_links(client, write_root):
    """A PNG placed through engine.execute and the document saved: once the PNG is deleted, the reopened
    document's links.list calls its link "missing"; with the PNG back, "ok"."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    def status_of(image):
        listed = run("links.list")
        entry = [e for e in listed.get("result") or [] if e.get("path") == image]
        return entry[0].get("status") if len(entry) == 1 else listed

    check(run("file.new").get("ok") is True, "file.new for a linked graphic")
    image = os.path.join(write_root, "linked-graphic.png")
    png = solid_png(30, 20, (200, 40, 40))
    with open(image, "wb") as f:
        f.write(png)
    placed = run("file.place", {"path": image, "x": 100, "y": 100, "width": 150})
    if not check(placed.get("ok") is True, f"file.place of a linked PNG: {placed}"):
        return
    check(status_of(image) == "ok", f"links.list calls the placed PNG ok: {status_of(image)}")
    path = os.path.join(write_root, "graphic-links.velmora")
    saved = run("file.save", {"path": path})
    if not check(saved.get("ok") is True and os.path.exists(path), f"file.save with a linked PNG: {saved}"):
        return
    run("file.close")
    os.remove(image)
    reopened = run("file.open", {"path": path})
    if not check(reopened.get("ok") is True, f"file.open after the PNG was deleted: {reopened}"):
        return
    check(status_of(image) == "missing", f"links.list calls the deleted PNG missing: {status_of(image)}")
    with open(image, "wb") as f:
        f.write(png)
    check(status_of(image) == "ok", f"links.list calls the PNG ok once it is back: {status_of(image)}")
    run("file.close")


def check_glyphs_panel(client, env, write_root):
    """With a caret in a text frame, the Glyphs panel shows its grid beside the dock right of the canvas: that area
    differs from the same area showing the Swatches panel."""
    opened = client.call("engine.execute", {"command": "file.new"}, timeout=120)
    check(opened is not None and opened.get("ok") is True, f"file.new for the Glyphs panel: {opened}")
    made = client.call("engine.execute", {"command": "frame.create",
                                          "params": {"rect": [72, 72, 400, 300], "content": "text", "text": "Glyphs",
                                                     "caret": True}})
    check(made.get("ok") is True, f"a text frame with a caret: {made}")
    shots = {}
    for panel in ("swatches", "glyphs"):
        check(client.call("ui.set", {"panel": panel}).get("ok") is True, f"ui.set panel {panel}")
        time.sleep(0.3)
        shot = os.path.join(write_root, f"panel-{panel}.png")
        reply = client.call("ui.screenshot", {"path": shot}, timeout=120)
        if check(reply is not None and reply.get("ok") is True and os.path.exists(shot), f"ui.screenshot on {panel}"):
            shots[panel] = shot
    report = client.call("ui.inspect").get("result") or {}
    rect, window = report.get("canvasRect"), report.get("window")
    if len(shots) != 2 or not rect or not window:
        check(False, f"the screenshots and the canvas rectangle for the Glyphs panel: {rect} {window}")
        return
    if not shutil.which("compare"):
        skip("ImageMagick's compare is not installed")
        return
    # The dock right of the canvas, and the panel's flyout, which opens over the canvas's right edge.
    x, y, w, h = (int(v) for v in rect)
    left = max(x, x + w - 260)
    area = f"{int(window[0]) - left}x{h}+{left}+{y}"
    done, error = tool_output(["compare", "-metric", "AE", "-fuzz", "2%", f"{shots['swatches']}[{area}]",
                               f"{shots['glyphs']}[{area}]", "null:"], env)
    differing = done.stderr.decode().strip() if done is not None else error
    try:
        count = float(differing.split()[0])
    except (ValueError, IndexError):
        count = -1
    check(count > 20000, f"the Glyphs panel differs from the Swatches panel in the dock ({differing} pixels, area {area})")


def check_drop_shadow(client, write_root):
    """A frame whose drop shadow lies at 135 degrees, 10 points away (offset (+7.07, +7.07) pt), opened from its
    file: the shadow shows below and to the right of the frame, not above and to the left."""
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "shadow.velmora")
    path = os.path.join(write_root, "shadow.velmora")
    shutil.copyfile(fixture, path)
    opened = client.call("engine.execute", {"command": "file.open", "params": {"path": path}}, timeout=120)
    if not check(opened.get("ok") is True, f"file.open of the drop-shadow fixture: {opened}"):
        return
    reply = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if not check(reply.get("ok") is True, f"ui.render of the drop shadow: {reply}"):
        return
    shot = os.path.join(write_root, "shadow.png")
    with open(shot, "wb") as f:
        f.write(base64.b64decode(reply["result"]["pngBase64"]))
    page = read_png(shot)
    if not check(page is not None, "the rendered drop shadow can be read"):
        return
    # The frame covers (72, 72)-(272, 272) and is filled black.
    shadow = pixel(page, 277, 277)
    paper = pixel(page, 20, 20)
    above_left = pixel(page, 67, 67)
    check(paper == "FFFFFF", f"the paper is white ({paper})")
    check(int(shadow[0:2], 16) < 200, f"5 pt right of and below the corner lies in the shadow ({shadow})")
    check(above_left == "FFFFFF", f"5 pt left of and above the frame there is no shadow ({above_left})")


def check_task_bar_and_control_bar(client, write_root):
    """The sample, dark theme: a new frame brings the task bar 14 points under it; pinned at (10, 20) it sits there
    from the canvas's corner; the control bar takes a 59-point band under the application bar."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    client.call("ui.set", {"brightness": "dark", "controlBar": False})
    if not check(run("file.newSample").get("ok") is True, "file.newSample for the task bar"):
        return
    client.call("ui.set", {"page": 1})

    def rgb(image, x, y):
        value = pixel(image, int(x), int(y))
        return tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))

    def is_bar(c):
        return all(abs(a - b) <= 2 for a, b in zip(c, (0x32, 0x32, 0x32)))

    def settled_shot(name, ready):
        image = None
        for attempt in range(12):
            image = screenshot_of(client, write_root, f"{name}-{attempt}.png")
            if image is not None and ready(image):
                return image
            time.sleep(0.25)
        return image

    before = screenshot_of(client, write_root, "task-bar-before.png")
    made = run("frame.create", {"rect": [72, 72, 216, 144]})
    if not check(made.get("ok") is True, f"frame.create for the task bar: {made}"):
        return
    frame_id = made["result"]["id"]
    document = native_document(client)
    report = client.call("ui.inspect")["result"]
    if not check(document is not None and report.get("view") and report.get("canvasRect"), "the canvas is known"):
        return
    index = next((i for i, spread in enumerate(document["spreads"])
                  if any(item.get("id") == frame_id for item in spread.get("items", []))), None)
    if not check(index is not None, "the new frame is on a document spread"):
        return
    slot = spread_slots(document)[index]
    pages = document["spreads"][index]["pages"]
    spine = min(p.get("x", 0.0) for p in pages) - slot[0]
    zoom, ox, oy = report["view"]["zoom"], report["view"]["origin"]["x"], report["view"]["origin"]["y"]
    rect = report["canvasRect"]
    centre_x = rect[0] + ((72 + 216) / 2 - spine - ox) * zoom
    below_y = rect[1] + (slot[1] + 144 - oy) * zoom + 17
    image = settled_shot("task-bar", lambda im: is_bar(rgb(im, centre_x, below_y)))
    if check(image is not None, "a screenshot with the task bar"):
        check(is_bar(rgb(image, centre_x, below_y)),
              f"the task bar's fill 17 points under the frame at ({centre_x:.0f}, {below_y:.0f}): "
              f"{rgb(image, centre_x, below_y)}")
    if before is not None:
        check(not is_bar(rgb(before, centre_x, below_y)), "no bar there before the frame was made")

    pinned = run("window.taskBarPin", {"at": [10, 20]})
    check(pinned.get("ok") is True, f"window.taskBarPin: {pinned}")
    ui = client.call("ui.inspect")["result"]["ui"]
    check(ui.get("taskBarPin") == [10, 20], f"the pin is kept: {ui.get('taskBarPin')}")
    image = settled_shot("task-bar-pinned", lambda im: is_bar(rgb(im, rect[0] + 30, rect[1] + 23)))
    if check(image is not None, "a screenshot of the pinned task bar"):
        check(is_bar(rgb(image, rect[0] + 30, rect[1] + 23)),
              f"the pinned bar at the canvas corner + (30, 23): {rgb(image, rect[0] + 30, rect[1] + 23)}")
    run("window.taskBarReset")

    client.call("ui.set", {"controlBar": True})
    image = settled_shot("control-bar", lambda im: most_frequent_colour(im, 44, 101) is not None
                         and is_bar(most_frequent_colour(im, 44, 101)))
    after = client.call("ui.inspect")["result"]["canvasRect"]
    if check(image is not None, "a screenshot with the control bar"):
        check(is_bar(most_frequent_colour(image, 44, 101)),
              f"the band 44 to 101 points down is the bar's fill: {most_frequent_colour(image, 44, 101)}")
    check(after is not None and abs(after[1] - rect[1] - 59) < 0.5, f"the canvas starts 59 points lower: {rect} -> {after}")
    client.call("ui.set", {"controlBar": False})
    run("edit.deselectAll")


def check_colour_views(client, write_root):
    """The separations preview set through the control port reaches the canvas: an ink limit of 50 % marks the
    drop-shadow fixture's black frame in (230, 40, 40); with one plate shown alone, or with the preview off,
    nothing is marked."""
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "shadow.velmora")
    path = os.path.join(write_root, "inks.velmora")
    shutil.copyfile(fixture, path)
    opened = client.call("engine.execute", {"command": "file.open", "params": {"path": path}}, timeout=120)
    if not check(opened.get("ok") is True, f"file.open of the ink-limit fixture: {opened}"):
        return
    client.call("ui.set", {"fit": "page"})

    def marked(name):
        image = screenshot_of(client, write_root, name)
        rect = client.call("ui.inspect")["result"]["canvasRect"]
        if image is None or rect is None:
            return None
        width, height, channels, rows = image
        x0, y0 = max(0, int(rect[0])), max(0, int(rect[1]))
        x1, y1 = min(width, int(rect[0] + rect[2])), min(height, int(rect[1] + rect[3]))
        count = 0
        for y in range(y0, y1):
            row = rows[y]
            for x in range(x0, x1):
                r, g, b = row[x * channels], row[x * channels + 1], row[x * channels + 2]
                count += r > 200 and g < 70 and b < 70
        return count

    steps = (({"inkLimit": 50}, "ink limit 50 %", lambda n: n > 200),
             ({"plate": "black"}, "the black plate alone", lambda n: n == 0),
             ({"plate": None, "inkLimit": None}, "the preview off", lambda n: n == 0))
    for params, what, wanted in steps:
        reply = client.call("engine.execute", {"command": "view.separations", "params": params})
        if not check(reply.get("ok") is True, f"view.separations {params}: {reply}"):
            return
        count = marked("inks.png")
        check(count is not None and wanted(count), f"{what}: pixels marked over the ink limit ({count})")


def check_placed_vectors(client, write_root):
    """A document with a placed PDF page and a placed SVG, opened from its file, renders their colours."""
    rendered = rendered_fixture(client, write_root, "placed_vector", "placed PDF and SVG")
    if rendered is None:
        return
    _, (_, _, channels, rows) = rendered
    # Frames: the PDF page at (72, 72)-(272, 272), the SVG at (320, 72)-(520, 272).
    for name, x, y, want in (("placed PDF page", 172, 172, (0xc8, 0x1e, 0x1e)), ("placed SVG", 420, 172, (0x28, 0x5a, 0xc8))):
        got = tuple(rows[y][x * channels:x * channels + 3])
        check(all(abs(a - b) <= 2 for a, b in zip(got, want)), f"{name} drawn at ({x}, {y}): {got}, placed {want}")


def serialized_items(client):
    """The items of every spread in the document JSON of file.serialize, by id (members of groups too)."""
    saved = client.call("engine.execute", {"command": "file.serialize"}, timeout=120)
    if saved.get("ok") is not True:
        return None
    with zipfile.ZipFile(io.BytesIO(base64.b64decode(saved["result"]["base64"]))) as archive:
        document = json.loads(archive.read("document.json"))
    found = {}
    stack = [item for spread in document.get("spreads", []) for item in spread.get("items", [])]
    while stack:
        item = stack.pop()
        found[item["id"]] = item
        stack.extend(item.get("content", {}).get("items", []))
    return found


def rendered_page(client, write_root, name):
    """The first page rendered at 1 px per point, read back, or None."""
    reply = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    if not check(reply.get("ok") is True, f"ui.render ({name}): {reply}"):
        return None
    shot = os.path.join(write_root, name)
    with open(shot, "wb") as f:
        f.write(base64.b64decode(reply["result"]["pngBase64"]))
    return shot, read_png(shot)


def dark_pixels(image, box):
    _, _, channels, rows = image
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if rows[y][x * channels] < 128)


def check_qr_and_math(client, write_root):
    """A QR code made through the control port reads back with zbarimg; a fraction inserted at a caret is drawn."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    check(run("file.new").get("ok") is True, "file.new for the QR code")
    made = run("object.qrCode", {"type": "url", "content": "https://example.org", "rect": [72, 72, 272, 272]})
    check(made.get("result", {}).get("content") == "https://example.org", f"object.qrCode: {made}")
    rendered = rendered_page(client, write_root, "qr.png")
    if rendered is not None and rendered[1] is not None:
        if shutil.which("zbarimg"):
            done, error = tool_output(["zbarimg", "--raw", "-q", rendered[0]], None)
            text = done.stdout.decode().strip() if done is not None else error
            check(text == "https://example.org", f"zbarimg reads the rendered QR code: {text!r}")
        else:
            skip("zbarimg is not installed")

    check(run("file.new").get("ok") is True, "file.new for the math expression")
    frame = run("frame.create", {"rect": [72, 300, 372, 400], "content": "text", "text": "A ", "caret": True})
    check(frame.get("ok") is True, f"frame.create with a caret: {frame}")
    before = rendered_page(client, write_root, "math-before.png")
    shot_before = screenshot_of(client, write_root, "math-before-screen.png")
    inserted = run("math.insert", {"latex": "\\frac{1}{2}"})
    check(inserted.get("result", {}).get("inline") is True, f"math.insert at the caret goes inline: {inserted}")
    after = rendered_page(client, write_root, "math-after.png")
    if before is not None and after is not None and before[1] is not None and after[1] is not None:
        box = (72, 300, 372, 400)
        check(dark_pixels(after[1], box) > dark_pixels(before[1], box) + 10,
              "the fraction is drawn in the text frame")
    shot_after = screenshot_of(client, write_root, "math-after-screen.png")
    if shot_before is not None and shot_after is not None:
        check(shot_before[3] != shot_after[3], "the screenshot shows the inserted fraction")
    else:
        skip("no screenshot of the math expression (no frame presented)")


def check_nothing_goes_missing(client, env, write_root):
    """Ten placements at ten points make ten frames; five math expressions are all drawn; each /Link rectangle of an
    exported PDF lies over its text as pdftotext -bbox finds it; a frame in a custom swatch and text in a custom style
    pasted into another document look the same there; deleting the used swatch changes no pixel; an exported XML file
    passes xmllint --dtdvalid."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    # Placing: each placement at its own point makes its own frame, though the last one stays selected.
    check(run("file.new").get("ok") is True, "file.new for placing")
    picture = os.path.join(write_root, "dot.png")
    with open(picture, "wb") as f:
        f.write(red_png_2x2())
    placed = []
    for i in range(10):
        reply = run("file.place", {"path": picture, "x": 40 + 50 * i, "y": 40 + 60 * i, "width": 30})
        placed.append(reply.get("result", {}).get("id"))
    check(len(set(placed)) == 10 and None not in placed, f"ten placements at ten points make ten frames: {placed}")
    document = native_document(client)
    if document is not None:
        graphics = [item for item in document["spreads"][0]["items"]
                    if item.get("content", {}).get("type") == "graphic"]
        check(len(graphics) == 10, f"the page holds ten graphic frames: {len(graphics)}")

    # Math: every expression is drawn, not only the first.
    check(run("file.new").get("ok") is True, "file.new for math")
    boxes = []
    for i, latex in enumerate(["a+b", "x^2", "\\frac{1}{2}", "\\sqrt{x}", "e^{i\\pi}"]):
        x, y = 72 + 200 * (i % 2), 72 + 100 * (i // 2)
        check(run("math.insert", {"latex": latex, "x": x, "y": y, "size": 18}).get("ok") is True, f"math.insert {latex}")
        boxes.append((x, y, x + 150, y + 80))
    rendered = rendered_page(client, write_root, "five-math.png")
    if rendered is not None and rendered[1] is not None:
        drawn = [dark_pixels(rendered[1], box) for box in boxes]
        check(all(n > 5 for n in drawn), f"all five math expressions are drawn: {drawn}")

    # Links: each hot-spot lies over its word.
    check(run("file.new").get("ok") is True, "file.new for links")
    frame = run("frame.create", {"rect": [72, 100, 472, 160], "content": "text", "text": "alpha beta gamma"})
    story = frame.get("result", {}).get("story")
    words = {"beta": (6, 10), "gamma": (11, 16)}
    for word, (start, end) in words.items():
        run("text.select", {"story": story, "anchor": start, "focus": end})
        check(run("hyperlink.create", {"url": f"https://example.org/{word}"}).get("ok") is True,
              f"hyperlink.create on {word}")
    pdf_path = os.path.join(write_root, "links.pdf")
    check(run("file.exportPdf", {"path": pdf_path}).get("ok") is True, "file.exportPdf of the links")
    if shutil.which("qpdf") and shutil.which("pdftotext") and os.path.exists(pdf_path):
        done, _ = tool_output(["qpdf", "--qdf", "--object-streams=disable", pdf_path, "-"], env)
        qdf = done.stdout.decode("latin-1") if done is not None else ""
        links = {}
        for body in re.findall(r"\bobj\b(.*?)\bendobj\b", qdf, re.S):
            rect = re.search(r"/Rect\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\]", body)
            uri = re.search(r"/URI\s*\((.*?)\)", body)
            if "/Link" in body and rect and uri:
                links[uri.group(1).rsplit("/", 1)[-1]] = [float(rect.group(k)) for k in range(1, 5)]
        done, _ = tool_output(["pdftotext", "-bbox", pdf_path, "-"], env)
        boxes_text = done.stdout.decode() if done is not None else ""
        height = 792.0
        for word in words:
            found = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">' + word + "<",
                              boxes_text)
            rect = links.get(word)
            if not check(found is not None and rect is not None, f"pdftotext and qpdf find {word}: {rect}"):
                continue
            x = (float(found.group(1)) + float(found.group(3))) / 2
            y = height - (float(found.group(2)) + float(found.group(4))) / 2
            check(rect[0] <= x <= rect[2] and rect[1] <= y <= rect[3], f"the /Link of {word} {rect} covers it ({x}, {y})")
    else:
        skip("qpdf or pdftotext is not installed")

    # Paste into another document: the custom swatch and style come along, so the pixels and the style match.
    check(run("file.new").get("ok") is True, "file.new for the copy's source")
    run("swatch.create", {"name": "Leaf", "color": [20, 160, 60]})
    run("style.paragraph.create", {"name": "Large", "chars": {"size": 40}})
    box = run("frame.create", {"rect": [72, 72, 272, 172], "content": "unassigned"}).get("result", {}).get("id")
    run("object.fill", {"ids": [box], "swatch": "Leaf"})
    words = run("frame.create", {"rect": [72, 300, 472, 400], "content": "text", "text": "Big", "caret": True})
    run("style.paragraph.apply", {"name": "Large"})
    words_id = words.get("result", {}).get("id")
    source = rendered_page(client, write_root, "paste-source.png")
    run("selection.set", {"ids": [box, words_id]})
    check(run("edit.copy").get("ok") is True, "edit.copy of the swatch-filled frame and the styled text")
    check(run("file.new").get("ok") is True, "file.new for the paste")
    pasted = run("edit.paste", {"inPlace": True})
    check(pasted.get("ok") is True, f"edit.paste into another document: {pasted}")
    target = rendered_page(client, write_root, "paste-target.png")
    document = native_document(client)
    if document is not None:
        names = [swatch["name"] for swatch in document.get("swatches", [])]
        styles = [style["name"] for style in document.get("styles", {}).get("paragraph", [])]
        check("Leaf" in names and "Large" in styles, f"the paste brought Leaf and Large: {names} {styles}")
    if source is not None and target is not None and source[1] is not None and target[1] is not None:
        check(pixel(source[1], 170, 120) == pixel(target[1], 170, 120) != "FFFFFF",
              f"the pasted frame shows the swatch's colour: {pixel(target[1], 170, 120)}")
        ink = [dark_pixels(image[1], (72, 300, 472, 400)) for image in (source, target)]
        check(ink[0] > 200 and ink[0] == ink[1], f"the pasted text is set as large as in its own document: {ink}")

    # Deleting a used swatch leaves the page as it was.
    before = rendered_page(client, write_root, "swatch-before.png")
    check(run("swatch.delete", {"name": "Leaf"}).get("ok") is True, "swatch.delete of a used swatch")
    after = rendered_page(client, write_root, "swatch-after.png")
    if before is not None and after is not None and before[1] is not None and after[1] is not None:
        check(pixel(before[1], 170, 120) == pixel(after[1], 170, 120), "deleting the used swatch changes no pixel")

    # XML: the export validates against its own DTD with xmllint.
    check(run("file.new").get("ok") is True, "file.new for XML")
    dtd = "<!ELEMENT Root (story)*><!ELEMENT story (#PCDATA)>"
    frame = run("frame.create", {"rect": [72, 72, 372, 172], "content": "text", "text": "Tagged text"})
    check(run("xml.tag", {"tag": "story", "ids": [frame.get("result", {}).get("id")]}).get("ok") is True, "xml.tag")
    check(run("xml.loadDtd", {"text": dtd}).get("ok") is True, "xml.loadDtd")
    xml_path = os.path.join(write_root, "export.xml")
    dtd_path = os.path.join(write_root, "export.dtd")
    with open(dtd_path, "w") as f:
        f.write(dtd)
    check(run("file.exportXml", {"path": xml_path}).get("ok") is True, "file.exportXml")
    if shutil.which("xmllint") and os.path.exists(xml_path):
        done, error = tool_output(["xmllint", "--noout", "--dtdvalid", dtd_path, xml_path], env)
        check(done is not None and done.returncode == 0,
              f"xmllint --dtdvalid accepts the exported XML: {done.stderr.decode() if done is not None else error}")
    else:
        skip("xmllint is not installed")


def check_data_merge(client, write_root):
    """A CSV source with an image and a QR column, placeholders, a preview of record 2, a save during the preview
    (the file holds the unfilled template) and a merged document whose QR code reads back with zbarimg."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    def solid_png(rgb):
        def chunk(kind, body):
            return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")
        rows = b"".join(b"\x00" + bytes(rgb) * 2 for _ in range(2))
        header = (2).to_bytes(4, "big") + (2).to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
                + chunk(b"IEND", b""))

    def render(page, name):
        reply = client.call("ui.render", {"page": page, "scale": 1}, timeout=120)
        if not check(reply.get("ok") is True, f"ui.render ({name}): {reply}"):
            return None
        shot = os.path.join(write_root, name)
        with open(shot, "wb") as f:
            f.write(base64.b64decode(reply["result"]["pngBase64"]))
        return shot, read_png(shot)

    def pixel(image, x, y):
        _, _, channels, rows = image
        return tuple(rows[y][x * channels:x * channels + 3])

    def read_qr(shot):
        if not shutil.which("zbarimg"):
            skip("zbarimg is not installed")
            return None
        done, error = tool_output(["zbarimg", "--raw", "-q", shot], None)
        return done.stdout.decode().strip() if done is not None else error

    folder = os.path.join(write_root, "merge")
    os.makedirs(folder, exist_ok=True)
    for name, rgb in (("red.png", (255, 0, 0)), ("green.png", (0, 255, 0))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(solid_png(rgb))
    csv_path = os.path.join(folder, "people.csv")
    with open(csv_path, "w") as f:
        f.write("Name,@Pic,#Code\nAnn,red.png,https://example.org/1\nBo,green.png,https://example.org/2\n")

    check(run("file.new").get("ok") is True, "file.new for the data merge")
    text = run("frame.create", {"rect": [72, 72, 372, 120], "content": "text", "text": "", "caret": True})
    picture = run("frame.create", {"rect": [72, 200, 272, 400], "content": "graphic"})
    code = run("frame.create", {"rect": [320, 200, 520, 400], "content": "unassigned"})
    if not check(all(r.get("ok") is True for r in (text, picture, code)), f"frames for the merge: {text} {picture} {code}"):
        return
    selected = run("data.source.select", {"path": csv_path})
    check(selected.get("result", {}).get("fields") == [{"name": "Name", "kind": "text"}, {"name": "Pic", "kind": "image"},
                                                       {"name": "Code", "kind": "qr"}],
          f"data.source.select of the CSV with an @image column: {selected}")
    story = run("story.get", {"frame": text["result"]["id"]}).get("result", {}).get("id")
    for params in ({"field": "Name", "story": story, "at": 0}, {"field": "Pic", "item": picture["result"]["id"]},
                   {"field": "Code", "item": code["result"]["id"]}):
        added = run("data.placeholder.add", params)
        check(added.get("ok") is True and "id" in added.get("result", {}), f"data.placeholder.add {params}: {added}")

    shown = run("data.preview", {"record": 2})
    check(shown.get("result") == {"record": 2}, f"data.preview of record 2: {shown}")
    preview = render(0, "merge-preview.png")
    if preview is not None and preview[1] is not None:
        got = pixel(preview[1], 172, 300)
        check(got[1] > 200 and got[0] < 60, f"the preview shows record 2's green picture: {got}")
        qr = read_qr(preview[0])
        if qr is not None:
            check(qr == "https://example.org/2", f"zbarimg reads record 2's QR code in the preview: {qr!r}")

    saved_path = os.path.join(folder, "template.velmora")
    saved = run("file.save", {"path": saved_path})
    check(saved.get("ok") is True, f"file.save during the preview: {saved}")
    reopened = run("file.open", {"path": saved_path})
    if check(reopened.get("ok") is True, f"file.open of the saved template: {reopened}"):
        story = run("story.get", {"frame": text["result"]["id"]})
        check(story.get("result", {}).get("text", "").startswith("<<Name>>"),
              f"the saved file holds the unfilled template: {story.get('result', story)}")
        fields = run("data.fields")
        check([f.get("uses") for f in fields.get("result", [])] == [1, 1, 1], f"the saved placeholders: {fields}")
        merged = run("data.merge")
        check(merged.get("result", {}).get("pages") == 2 and merged["result"].get("missingImages") == [],
              f"data.merge of two records: {merged}")
        second = render(1, "merge-page2.png")
        if second is not None and second[1] is not None:
            qr = read_qr(second[0])
            if qr is not None:
                check(qr == "https://example.org/2", f"zbarimg reads the QR code of merged page 2: {qr!r}")


def check_object_requests(client):
    """A frame made and painted through engine.execute, found by its label and in the saved JSON, then undone."""
    def run(command, params):
        return client.call("engine.execute", {"command": command, "params": params}, timeout=60)

    made = run("frame.create", {"rect": [20, 20, 120, 80]})
    if not check(made.get("ok") is True and "id" in made.get("result", {}), f"frame.create: {made}"):
        return
    frame = made["result"]["id"]
    painted = run("object.fill", {"swatch": "[Black]", "tint": 0.5, "ids": [frame]})
    check(painted.get("result") == {"changed": 1}, f"object.fill: {painted}")
    labelled = run("object.label", {"label": "e2e frame", "ids": [frame]})
    check(labelled.get("result") == {"changed": 1}, f"object.label: {labelled}")
    found = run("object.findByLabel", {"label": "e2e frame"})
    check(found.get("result") == {"ids": [frame]}, f"object.findByLabel: {found}")
    items = serialized_items(client) or {}
    fill = items.get(frame, {}).get("fill", {})
    check(fill.get("swatch") == "[Black]" and fill.get("tint") == 0.5, f"the saved JSON holds the painted frame: {fill}")

    check(run("edit.undo", {}).get("ok") is True, "edit.undo of the label")
    check(run("object.findByLabel", {"label": "e2e frame"}).get("result") == {"ids": []}, "the label is undone")
    check(run("edit.undo", {}).get("ok") is True, "edit.undo of the fill")
    fill = (serialized_items(client) or {}).get(frame, {}).get("fill", {})
    # The file leaves out a fill that holds its defaults.
    check(fill.get("swatch", "[None]") == "[None]" and fill.get("tint", 1.0) == 1.0, f"the fill is undone: {fill}")
    check(run("edit.undo", {}).get("ok") is True, "edit.undo of the frame")
    check(frame not in (serialized_items(client) or {frame: None}), "the frame is undone")
    commands = client.call("engine.commands")["result"]
    shortcuts = {row["id"]: row.get("shortcut") for row in commands if row["id"] in ("transform.again", "object.showAll")}
    check(shortcuts == {"transform.again": "Cmd+Alt+3", "object.showAll": "Cmd+Alt+3"}, f"shared shortcut: {shortcuts}")
    alt = [row.get("label") for row in commands if row["id"] == "object.altText"]
    check(alt == ["Alternative Text"], f"object.altText label: {alt}")


def check_path_requests(client):
    """A path made, given an anchor and cut, and two frames combined, through engine.execute; the saved JSON holds them."""
    def run(command, params):
        return client.call("engine.execute", {"command": command, "params": params}, timeout=60)

    made = run("path.create", {"anchors": [{"p": [0, 0]}, {"p": [100, 0]}, {"p": [100, 100]}]})
    if not check(made.get("ok") is True and "id" in made.get("result", {}), f"path.create: {made}"):
        return
    path = made["result"]["id"]
    added = run("path.addAnchor", {"id": path, "at": [50, 1]})
    check(added.get("result") == {"anchor": 1, "subpath": 0}, f"path.addAnchor: {added}")
    back = run("frame.create", {"rect": [200, 200, 300, 300], "content": "unassigned"}).get("result", {}).get("id")
    front = run("frame.create", {"rect": [250, 250, 350, 350], "content": "unassigned"}).get("result", {}).get("id")
    combined = run("object.pathfinder", {"op": "subtract", "ids": [back, front]})
    check(combined.get("result") == {"id": back}, f"object.pathfinder keeps the backmost for subtract: {combined}")
    cut = run("path.split", {"id": path, "at": [100, 0]})
    pieces = cut.get("result", {}).get("ids", [])
    check(len(pieces) == 2 and pieces[0] == path, f"path.split of an open path gives two: {cut}")
    end = run("path.split", {"id": path, "at": [0, 0]})
    check(end.get("error") == "invalid parameters for `path.split`: that's an end point", f"an end point: {end}")

    items = serialized_items(client) or {}
    anchors = lambda id: [[round(v, 6) for v in a["p"]]
                          for sub in items.get(id, {}).get("path", {}).get("subpaths", []) for a in sub["anchors"]]
    check(anchors(path) == [[0.0, 0.0], [50.0, 0.0], [100.0, 0.0]], f"the cut path in the saved JSON: {anchors(path)}")
    if len(pieces) == 2:
        check(anchors(pieces[1]) == [[100.0, 0.0], [100.0, 100.0]], f"the new piece: {anchors(pieces[1])}")
    check(front not in items, "the front frame is gone after subtract")
    notched = items.get(back, {})
    check(notched.get("shape") == "path" and len(anchors(back)) >= 6,
          f"the back frame has a notch: {notched.get('shape')} {anchors(back)}")


def check_style_requests(client):
    """Styles listed and applied and a colour applied through engine.execute on the sample, seen in the saved JSON."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    opened = run("file.newSample")
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    listed = run("style.list", {"kind": "paragraph"}).get("result") or {}
    check(list(listed) == ["cell", "character", "object", "paragraph", "table"]
          and listed["paragraph"][:2] == ["[No Paragraph Style]", "[Basic Paragraph]"] and "Body" in listed["paragraph"]
          and listed["character"][0] == "[None]" and "Emphasis" in listed["character"],
          f"style.list of the sample: {listed}")
    # A new text frame leaves the caret in its story.
    made = run("frame.create", {"rect": [40, 40, 240, 140], "content": "text", "text": "Styled through the port"})
    if not check(made.get("ok") is True and "story" in made.get("result", {}), f"frame.create: {made}"):
        return
    frame, story = made["result"]["id"], made["result"]["story"]
    applied = run("style.paragraph.apply", {"name": "Body"})
    check(applied.get("ok") is True and applied.get("result") is None, f"style.paragraph.apply: {applied}")
    missing = run("style.paragraph.apply", {"name": "body"})
    check(missing.get("error") == "invalid parameters for `style.paragraph.apply`: no paragraph style `body`",
          f"style.paragraph.apply of a name in the wrong case: {missing}")
    coloured = run("object.color", {"color": "#336699", "ids": [frame]})
    check(coloured.get("result") == {"swatch": "R=51 G=102 B=153"}, f"object.color: {coloured}")
    saved = run("file.serialize")
    if not check(saved.get("ok") is True, f"file.serialize: {saved}"):
        return
    with zipfile.ZipFile(io.BytesIO(base64.b64decode(saved["result"]["base64"]))) as archive:
        document = json.loads(archive.read("document.json"))
    paras = document.get("stories", {}).get(str(story), {}).get("paras", [])
    check([p.get("style") for p in paras] == ["Body"], f"the saved story has the applied style: {paras}")
    swatch = [s for s in document.get("swatches", []) if s.get("name") == "R=51 G=102 B=153"]
    check(len(swatch) == 1 and swatch[0].get("hidden") is True and swatch[0].get("named") is False
          and swatch[0].get("value", {}).get("color_type") == "process",
          f"the saved swatches hold the new hidden swatch: {swatch}")
    items = serialized_items(client) or {}
    check(items.get(frame, {}).get("fill", {}).get("swatch") == "R=51 G=102 B=153",
          f"the saved frame is filled with it: {items.get(frame, {}).get('fill')}")


def check_style_definitions(client):
    """Paragraph styles created and deleted, and the sample's fonts listed, through engine.execute on the sample."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    opened = run("file.newSample")
    if not check(opened.get("ok") is True, f"file.newSample: {opened}"):
        return
    first, second = run("style.paragraph.create"), run("style.paragraph.create")
    check(first.get("result") == {"name": "Paragraph Style 1"} and second.get("result") == {"name": "Paragraph Style 1 2"},
          f"two style.paragraph.create without parameters: {first} {second}")
    misspelt = run("style.paragraph.create", {"para": {"leftIndnt": 3}})
    check(misspelt.get("error") == "invalid parameters for `style.paragraph.create`: para: unknown attribute "
                                   "`leftIndnt`; did you mean `leftIndent`?", f"a misspelt attribute: {misspelt}")
    deleted = run("style.paragraph.delete", {"name": "Body"})
    # Body was in use: the reply names the style its paragraphs now take and how many changed.
    check(deleted.get("ok") is True and (deleted.get("result") or {}).get("replacedWith") == "[Basic Paragraph]"
          and (deleted.get("result") or {}).get("paragraphs", 0) > 0, f"style.paragraph.delete of Body: {deleted}")
    builtin = run("style.paragraph.delete", {"name": "[Basic Paragraph]"})
    check(builtin.get("error") == "invalid parameters for `style.paragraph.delete`: built-in styles can't be deleted",
          f"deleting a built-in style: {builtin}")
    listed = (run("style.list").get("result") or {}).get("paragraph", [])
    check("Body" not in listed and listed[-2:] == ["Paragraph Style 1", "Paragraph Style 1 2"],
          f"style.list after the delete: {listed}")
    fonts = run("font.list").get("result") or []
    families = {font.get("family") for font in fonts}
    check(len(fonts) > 0 and all(set(font) == {"family", "style", "characters", "missing", "styleMissing", "source"}
                                 for font in fonts) and all(font["characters"] > 0 for font in fonts),
          f"font.list names the sample's fonts: {fonts}")
    check(any(not font["missing"] for font in fonts), f"at least one of the sample's fonts is available: {families}")


def with_check_box(velmora_bytes):
    """The native file with a check-box form field on the first item of the first spread that has items."""
    import zipfile
    source = zipfile.ZipFile(io.BytesIO(velmora_bytes))
    document = json.loads(source.read("document.json"))
    spreads = document.get("spreads") or []
    spreads = spreads.get("items", []) if isinstance(spreads, dict) else spreads
    target = next((s["items"][0] for s in spreads if isinstance(s, dict) and s.get("items")), None)
    if target is None:
        return None
    target["formField"] = {"kind": "checkBox", "name": "agree", "value": "Yes"}
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for info in source.infolist():
            data = json.dumps(document).encode() if info.filename == "document.json" else source.read(info.filename)
            kind = zipfile.ZIP_STORED if info.compress_type == zipfile.ZIP_STORED else zipfile.ZIP_DEFLATED
            archive.writestr(info.filename, data, compress_type=kind)
    return out.getvalue()


def check_pdf_form_field(client, env, write_root):
    """A check-box field on a sample item: in the PDF (qpdf lists it), left out of PDF/X-4 with its warning."""
    saved = client.call("engine.execute", {"command": "file.serialize"}, timeout=120)
    if not check(saved.get("ok") is True, f"file.serialize of the sample: {saved}"):
        return
    edited = with_check_box(base64.b64decode(saved["result"]["base64"]))
    if not check(edited is not None, "the sample has an item to carry a form field"):
        return
    opened = client.call("engine.execute", {"command": "file.openBytes",
                                            "params": {"name": "Form", "base64": base64.b64encode(edited).decode()}},
                         timeout=120)
    if not check(opened.get("ok") is True, f"file.openBytes reads the edited sample: {opened}"):
        return
    plain = os.path.join(write_root, "form.pdf")
    reply = client.call("engine.execute", {"command": "file.exportPdf", "params": {"path": plain}}, timeout=300)
    if not check(reply.get("ok") is True, f"file.exportPdf with a form field: {reply}"):
        return
    x4 = client.call("engine.execute", {"command": "file.exportPdf", "params": {"standard": "x4"}}, timeout=300)
    if not check(x4.get("ok") is True, f"file.exportPdf x4 with a form field: {x4}"):
        return
    check("PDF/X-4: form fields and media were left out" in x4["result"].get("warnings", []),
          f"PDF/X-4 warns that the field was left out: {x4['result'].get('warnings')}")
    x4_bytes = base64.b64decode(x4["result"]["base64"])
    check(b"/AcroForm" not in x4_bytes and b"/OutputIntents" in x4_bytes, "the PDF/X-4 file has an intent, no field")
    if not shutil.which("qpdf"):
        skip("qpdf is not installed")
        return
    done, _ = tool_output(["qpdf", "--check", plain], env, timeout=120)
    check(done is not None and done.returncode == 0, "qpdf --check accepts the PDF with a form field")
    done, _ = tool_output(["qpdf", "--json", "--json-key=acroform", plain], env, timeout=120)
    listed = json.loads(done.stdout) if done is not None and done.returncode == 0 else {}
    fields = listed.get("acroform", {}).get("fields", [])
    check(any(f.get("fullname") == "agree" and f.get("value") == "/On"
              and f.get("annotation", {}).get("appearancestate") == "/On" for f in fields),
          f"qpdf --json lists the checked field: {fields}")


def check_inspection(client):
    """document.inspect answers alike as a control method and as a command; the history names engine edits."""
    opened = client.call("engine.execute", {"command": "file.newSample"}, timeout=120)
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    method = client.call("document.inspect", timeout=120)
    command = client.call("engine.execute", {"command": "document.inspect"}, timeout=120)
    summary = method.get("result") or {}
    check(method.get("ok") is True and summary == command.get("result"),
          "the document.inspect method and the command answer the same object")
    check(summary.get("pageCount", 0) > 1 and len(summary.get("stories", [])) > 0
          and all("overset" in story and "preview" in story for story in summary.get("stories", [])),
          f"the sample's summary lists pages and stories: {list(summary)}")
    made = client.call("engine.execute", {"command": "condition.new", "params": {"name": "Draft"}})
    check(made.get("result") == {"name": "Draft"}, f"condition.new: {made}")
    history = client.call("engine.execute", {"command": "document.history"}).get("result") or {}
    check(history.get("undo", [])[-1:] == ["New Condition…"], f"document.history names the edit: {history}")
    pointer = client.call("ui.pointer", {"events": []})
    inspected = client.call("engine.execute", {"command": "document.inspect"}).get("result") or {}
    check(pointer.get("ok") is True and (pointer.get("result") or {}).get("selection") == inspected.get("selection"),
          f"ui.pointer answers the selection of document.inspect: {pointer}")


def check_transform_requests(client):
    """Rotate, Transform Again twice and the Transform values through engine.execute; each undo takes one step."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    def rotation():
        return (run("transform.info").get("result") or {}).get("rotation")

    made = run("frame.create", {"rect": [40, 40, 140, 100]})
    if not check(made.get("ok") is True, f"frame.create for the transforms: {made}"):
        return
    check(run("transform.rotate", {"angle": 15}).get("result", "missing") is None, "transform.rotate answers null")
    again = [run("transform.again") for _ in range(2)]
    check([reply.get("result") for reply in again] == [{"repeated": 1}] * 2, f"transform.again: {again}")
    info = run("transform.info").get("result")
    check(info == {"rotation": 45, "scaleX": 100, "scaleY": 100, "shear": 0}, f"transform.info after 15 + 2 repeats: {info}")
    history = (run("document.history").get("result") or {}).get("undo", [])
    check(history[-3:] == ["Rotate", "Transform Again", "Transform Again"], f"one undo step each: {history[-3:]}")
    for expected in (30, 15, 0):
        check(run("edit.undo").get("ok") is True and rotation() == expected, f"edit.undo leaves a rotation of {expected}")


def check_tool_gestures(client):
    """The frame and type tools draw through ui.pointer in canvas coordinates: one undo entry each, named after the gesture."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    def items():
        summary = client.call("document.inspect", timeout=60).get("result") or {}
        return {item["id"]: item for spread in summary.get("spreads", []) for item in spread.get("items", [])}

    def drawn_with(tool, label):
        selected = client.call("ui.tool.select", {"tool": tool})
        check(selected.get("result") == {"tool": tool}, f"ui.tool.select {tool}: {selected}")
        before = items()
        # Down, drags and up on the first page; the first drag is under the 3-pixel threshold.
        # The edges stay 6 points from the baseline grid's lines (36 + 12k), out of its snap zone.
        events = [{"kind": "down", "x": 0, "y": 102}, {"kind": "drag", "x": 1, "y": 103},
                  {"kind": "drag", "x": 30, "y": 120}, {"kind": "drag", "x": 60, "y": 138},
                  {"kind": "up", "x": 60, "y": 138}]
        drawn = client.call("ui.pointer", {"events": events}, timeout=60)
        check(drawn.get("ok") is True and (drawn.get("result") or {}).get("tool") == tool,
              f"ui.pointer drag with {tool}: {drawn}")
        made = [item for key, item in items().items() if key not in before]
        if not check(len(made) == 1, f"{tool} made one item: {made}"):
            return None
        x0, y0, x1, y1 = made[0]["bounds"]
        # Snapping may pull an edge by up to its 4-pixel zone.
        check(abs((x1 - x0) - 60) <= 4 and abs((y1 - y0) - 36) <= 4, f"{tool} drew about 60 by 36: {made[0]['bounds']}")
        undone = run("edit.undo")
        check(undone.get("result") == {"undone": label}, f"one edit.undo after {tool}: {undone}")
        check(made[0]["id"] not in items(), f"the undo takes the {tool} item away")
        return made[0]

    opened = run("file.new", {"pages": 1})
    if not check(opened.get("ok") is True, f"file.new for the tools: {opened}"):
        return
    frame = drawn_with("rectangleFrame", "Create Rectangle Frame")
    check(frame is None or frame.get("kind") != "text", f"the rectangle frame tool draws no text frame: {frame}")
    text = drawn_with("type", "Create Text Frame")
    check(text is None or "story" in text, f"the type tool draws a text frame: {text}")
    client.call("ui.tool.select", {"tool": "selection"})


def check_pen_path(client):
    """The pen tool builds a two-anchor path from two clicks sent as ui.pointer events on a new document."""
    opened = client.call("engine.execute", {"command": "file.new", "params": {"pages": 1}}, timeout=60)
    if not check(opened.get("ok") is True, f"file.new for the pen: {opened}"):
        return
    before = serialized_items(client) or {}
    selected = client.call("ui.tool.select", {"tool": "pen"})
    check(selected.get("result") == {"tool": "pen"}, f"ui.tool.select pen: {selected}")
    events = [{"kind": "down", "x": 100, "y": 200}, {"kind": "up", "x": 100, "y": 200},
              {"kind": "down", "x": 300, "y": 250}, {"kind": "up", "x": 300, "y": 250}]
    clicked = client.call("ui.pointer", {"events": events}, timeout=60)
    check(clicked.get("ok") is True, f"ui.pointer clicks with the pen: {clicked}")
    after = serialized_items(client)
    if not check(after is not None, "file.serialize after the pen clicks"):
        return
    made = [item for key, item in after.items() if key not in before]
    anchors = [len(sub.get("anchors", [])) for item in made for sub in item.get("path", {}).get("subpaths", [])]
    check(len(made) == 1 and anchors == [2], f"the pen made one path of two anchors: {made}")
    client.call("ui.tool.select", {"tool": "selection"})
def edit_menu_item_ids(document):
    """Every item id on the spreads, at any depth of groups, repeats kept."""
    ids = []

    def walk(items):
        for item in items:
            ids.append(item.get("id"))
            content = item.get("content")
            if isinstance(content, dict) and content.get("type") == "group":
                walk(content.get("items", []))

    for spread in document.get("spreads", []):
        walk(spread.get("items", []))
    return ids


def check_edit_menu_requests(client):
    """Select, copy, paste, duplicate and undo through engine.execute; pasted items get fresh ids."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    opened = run("file.newSample")
    if not check(opened.get("ok") is True, f"file.newSample for the edit menu: {opened}"):
        return
    before = native_document(client) or {}
    ids = edit_menu_item_ids(before)
    if not check(len(ids) > 0, "the sample has items to copy"):
        return
    first = ids[0]
    check(run("selection.set", {"ids": [first]}).get("result", "missing") is None, "selection.set answers null")
    check(run("edit.copy").get("result", "missing") is None, "edit.copy of objects answers null")
    pasted = run("edit.paste").get("result") or {}
    new_ids = pasted.get("ids") or []
    check(len(new_ids) == 1 and new_ids[0] not in ids, f"edit.paste gives a fresh id: {pasted}")
    duplicated = run("edit.duplicate").get("result") or {}
    check(len(duplicated.get("ids") or []) == 1, f"edit.duplicate answers the copy: {duplicated}")
    after = edit_menu_item_ids(native_document(client) or {})
    check(len(after) == len(set(after)), "no item id repeats after paste and duplicate")
    check(set(new_ids) <= set(after), "file.serialize shows the pasted item")
    undone = run("edit.undo").get("result")
    check(undone == {"undone": "Duplicate"}, f"edit.undo takes the duplicate back in one step: {undone}")
    undone = run("edit.undo").get("result")
    check(undone == {"undone": "Paste"}, f"then the paste: {undone}")


def check_menu_close_requests(client):
    """A menu command that asks opens its form; File > Close asks before closing an edited document."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    invoked = client.call("ui.menu.invoke", {"command": "zavedu.pages.insert"}).get("result") or {}
    check(invoked.get("dialog") == "cmd:zavedu.pages.insert", f"Insert Pages… opens its form: {invoked}")
    client.call("ui.dialog.cancel")
    made = run("file.new", {"preset": "Letter"})
    if not check(made.get("ok") is True, f"file.new for closing: {made}"):
        return
    check(run("frame.create", {"rect": [72, 72, 216, 144]}).get("ok") is True, "frame.create edits the new document")
    before = client.call("ui.inspect")["result"]["documents"]
    invoked = client.call("ui.menu.invoke", {"command": "file.close"}).get("result") or {}
    check(invoked.get("dialog") == "closeDocument", f"closing an edited document asks first: {invoked}")
    after = client.call("ui.inspect")["result"]["documents"]
    check(len(after) == len(before) and after[-1].get("dirty") is True, f"the edited document stays open: {after}")
    client.call("ui.dialog.cancel")
    # Commands with a dialog of their own open it when chosen without parameters.
    for command, dialog in (("file.print", "print"), ("style.paragraph.create", "paragraphStyleOptions")):
        invoked = client.call("ui.menu.invoke", {"command": command}).get("result") or {}
        check(invoked.get("dialog") == dialog, f"{command} opens {dialog}: {invoked}")
        client.call("ui.dialog.cancel")
    docked = run("window.panel.float", {"panel": "swatches"})
    check(docked.get("ok") is True and (docked.get("result") or {}).get("panel") == "swatches",
          f"the docking keys answer for themselves: {docked}")
    closed = run("file.close", {"index": len(after) - 1})
    check(closed.get("ok") is True, f"file.close with an index closes at once: {closed}")
    check(len(client.call("ui.inspect")["result"]["documents"]) == len(after) - 1, "the document is closed")


def check_quit_flow(client):
    """Quit from the menus asks about the changed documents; Cancel keeps them and the window."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    for _ in range(2):
        made = run("file.new", {"preset": "Letter"})
        if not check(made.get("ok") is True, f"file.new for the quit: {made}"):
            return
        check(run("frame.create", {"rect": [72, 72, 216, 144]}).get("ok") is True, "frame.create changes it")
    before = client.call("ui.inspect")["result"]["documents"]
    invoked = client.call("ui.menu.invoke", {"command": "app.quit"})
    check(invoked.get("ok") is True, f"app.quit from the menus: {invoked}")
    dialog = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        dialog = client.call("ui.inspect")["result"].get("dialog")
        if dialog and dialog.get("id") == "closeDocument":
            break
        time.sleep(0.05)
    check(dialog is not None and dialog.get("id") == "closeDocument"
          and dialog.get("fields", {}).get("quitting") is True, f"the quit asks about a changed document: {dialog}")
    client.call("ui.dialog.cancel")
    time.sleep(0.3)
    report = client.call("ui.inspect")["result"]
    check(report.get("dialog") is None, f"Cancel ends the quit without asking again: {report.get('dialog')}")
    check(len(report["documents"]) == len(before), f"both documents stay open: {report['documents']}")


def check_selection_move(client):
    """A frame made with frame.create is dragged from its middle with the selection tool; one undo puts it back."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    def bounds_of(frame):
        summary = client.call("document.inspect", timeout=60).get("result") or {}
        found = [item for spread in summary.get("spreads", []) for item in spread.get("items", [])
                 if item["id"] == frame]
        return found[0]["bounds"] if found else None

    opened = run("file.new", {"pages": 1})
    if not check(opened.get("ok") is True, f"file.new for the move: {opened}"):
        return
    made = run("frame.create", {"rect": [100, 100, 200, 160], "content": "graphic"})  # selects it
    if not check(made.get("ok") is True, f"frame.create: {made}"):
        return
    frame = made["result"]["id"]
    before = bounds_of(frame)
    check(client.call("ui.tool.select", {"tool": "selection"}).get("result") == {"tool": "selection"},
          "ui.tool.select selection")
    events = [{"kind": "down", "x": 150, "y": 130}, {"kind": "drag", "x": 152, "y": 130},
              {"kind": "drag", "x": 170, "y": 140}, {"kind": "drag", "x": 190, "y": 150},
              {"kind": "up", "x": 190, "y": 150}]
    moved = client.call("ui.pointer", {"events": events}, timeout=60)
    check(moved.get("ok") is True and (moved.get("result") or {}).get("selection", {}).get("items") == [frame],
          f"ui.pointer drag with the selection tool: {moved}")
    after = bounds_of(frame)
    check(before is not None and after is not None and
          all(abs(a - b - d) <= 4 for a, b, d in zip(after, before, (40, 20, 40, 20))),
          f"the drag moves the frame by about (40, 20): {before} -> {after}")
    undone = run("edit.undo")
    check(undone.get("result") == {"undone": "Move"}, f"one edit.undo after the move: {undone}")
    check(bounds_of(frame) == before, f"the undo puts the frame back: {bounds_of(frame)}")
def check_find_requests(client):
    """Find/change of text and objects through engine.execute, answered as the engine's case tables expect."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    opened = run("file.newSample")
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    # Story 46 of the sample holds "Coming next".
    found = run("find.find", {"find": "NEXT", "story": 46})
    check(found.get("result") == [{"story": 46, "start": 7, "end": 11, "text": "next"}], f"find.find: {found}")
    bad = run("find.find", {"find": "(", "grep": True})
    check(bad.get("error") == "invalid parameters for `find`: bad GREP: missing closing parenthesis",
          f"find.find of a bad pattern: {bad}")
    stepped = [run("find.next", {"find": "n", "story": 46, "caseSensitive": True}).get("result") for _ in range(3)]
    check(stepped == [{"story": 46, "start": 4, "end": 5}, {"story": 46, "start": 7, "end": 8}, None],
          f"find.next: {stepped}")
    changed = run("find.change", {"find": "(\\w+) (\\w+)", "grep": True, "change": "$2 $1", "story": 46})
    check(changed.get("result") == {"count": 1}, f"find.change: {changed}")
    story = run("story.get", {"story": 46}).get("result") or {}
    check(story.get("text") == "next Coming", f"the story after find.change: {story}")
    undone = run("edit.undo")
    check(undone.get("result") == {"undone": "Change All"}, f"edit.undo of find.change: {undone}")
    story = run("story.get", {"story": 46}).get("result") or {}
    check(story.get("text") == "Coming next", f"the story after edit.undo: {story}")
    frames = run("find.objects", {"kind": "text", "select": False}).get("result") or {}
    check(isinstance(frames.get("ids"), list) and len(frames["ids"]) > 0
          and all(isinstance(i, int) for i in frames["ids"]), f"find.objects of text frames: {frames}")
    none = run("find.objects", {"layer": "No such layer"})
    check(none.get("result") == {"ids": []}, f"find.objects on a missing layer: {none}")


def check_long_document_requests(client):
    """Table of contents, a footnote and tracked typing on the sample magazine through engine.execute."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    def stories():
        return (client.call("document.inspect", timeout=120).get("result") or {}).get("stories", [])

    opened = run("file.newSample")
    if not check(opened.get("ok") is True, f"file.newSample for the long-document commands: {opened}"):
        return
    entries = run("toc.entries", {"styles": ["Headline"]}).get("result") or []
    check(len(entries) == 1 and entries[0].get("text") == "Notes on the Grid" and entries[0].get("level") == 1
          and entries[0].get("page"), f"toc.entries lists the one headline with its page label: {entries}")
    before = {story["id"] for story in stories()}
    made = run("toc.generate", {"styles": ["Headline"]}).get("result") or {}
    check(made.get("entries") == 1 and made.get("story") not in before, f"toc.generate writes one entry: {made}")
    check(made.get("story") in {story["id"] for story in stories()}, "document.inspect lists the new TOC story")
    undone = run("edit.undo")
    check(undone.get("ok") is True and made.get("story") not in {story["id"] for story in stories()},
          f"edit.undo takes the TOC back: {undone}")

    # The article: the longest story, threaded through two frames.
    article = max((story for story in stories() if len(story.get("frames", [])) == 2),
                  key=lambda story: story.get("length", 0), default=None)
    if not check(article is not None, "the sample has a threaded article"):
        return
    story = article["id"]
    selected = run("text.select", {"story": story, "anchor": 10, "focus": 10})
    check(selected.get("ok") is True, f"text.select in the article: {selected}")
    inserted = (run("footnote.insert", {"text": "n"}).get("result") or {})
    check(inserted.get("story") == story and isinstance(inserted.get("id"), int), f"footnote.insert: {inserted}")
    # The article already holds a footnote further on; the new one comes first.
    listed = run("footnote.list", {"story": story}).get("result") or []
    check(listed[:1] == [{"story": story, "id": inserted.get("id"), "index": 0, "anchor": 10, "text": "n"}],
          f"footnote.list: {listed}")
    back = run("footnote.goToReference").get("result")
    check(back == {"story": story, "pos": 13}, f"footnote.goToReference: {back}")

    # Tracked typing: the insertion is listed, spelling sees the new word, one undo takes both back.
    check((run("changes.track", {"on": True}).get("result") or {}).get("on") is True, "changes.track on")
    run("text.select", {"story": story, "anchor": 0, "focus": 0})
    typed = run("text.insert", {"text": "Helo "})
    check(typed.get("ok") is True, f"text.insert with tracking on: {typed}")
    changes = run("changes.list").get("result") or []
    check(any(c.get("kind") == "inserted" and c.get("story") == story and c.get("text") == "Helo " for c in changes),
          f"changes.list shows the tracked insertion: {changes}")
    misspelt = run("spelling.check", {"story": story}).get("result") or []
    check(any(m.get("word") == "Helo" and m.get("start") == 0 for m in misspelt),
          f"spelling.check reports the typed word: {misspelt[:3]}")
    run("edit.undo")
    check(not any(c.get("kind") == "inserted" and c.get("story") == story for c in run("changes.list").get("result") or []),
          "edit.undo takes the tracked insertion back")
def thumbnail_order(image, left):
    """The colours of the strongly red, green and blue areas right of `left`, in order of their topmost row."""
    width, height, channels, rows = image
    first = {}
    for y in range(height):
        row = rows[y]
        for x in range(max(0, left), width):
            r, g, b = row[x * channels], row[x * channels + 1], row[x * channels + 2]
            top = max(r, g, b)
            if top < 120 or sorted((r, g, b))[1] > top // 3:
                continue
            name = "red" if top == r else "green" if top == g else "blue"
            first.setdefault(name, y)
    return [name for name, _ in sorted(first.items(), key=lambda item: item[1])]


def check_pages_panel(client, write_root):
    """Three single pages filled red, green and blue show as thumbnails in that order down the Pages panel beside
    the canvas; after moving the third page to the front, blue comes first."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    made = run("file.new", {"pages": 3, "facingPages": False})
    if not check(made.get("ok") is True, f"file.new for the Pages panel: {made}"):
        return
    for spread, (name, colour) in enumerate((("Red", [255, 0, 0]), ("Green", [0, 255, 0]), ("Blue", [0, 0, 255]))):
        run("swatch.create", {"name": name, "color": colour})
        frame = run("frame.create", {"spread": spread, "rect": [0, 0, 612, 792]})
        if not check(frame.get("ok") is True, f"frame.create on spread {spread}: {frame}"):
            return
        run("object.fill", {"swatch": name, "ids": [frame["result"]["id"]]})
    check(client.call("ui.set", {"panel": "pages"}).get("ok") is True, "ui.set shows the Pages panel")

    def order(name):
        time.sleep(0.5)
        canvas = client.call("ui.inspect").get("result", {}).get("canvasRect") or [0, 0, 0, 0]
        image = screenshot_of(client, write_root, name)
        return thumbnail_order(image, int(canvas[0] + canvas[2]) + 1) if image is not None else None

    shown = order("pages-panel.png")
    check(shown == ["red", "green", "blue"], f"the thumbnails from the top: {shown}")
    moved = run("zavedu.pages.move", {"from": 2, "to": 0})
    check(moved.get("ok") is True, f"zavedu.pages.move of the third page to the front: {moved}")
    shown = order("pages-panel-moved.png")
    check(shown == ["blue", "red", "green"], f"the thumbnails after the move: {shown}")
    client.call("ui.set", {"panel": "properties"})


def check_page_layout_requests(client):
    """Pages and layers through engine.execute: the answers of the case tables, the new last page renders, and
    the native file's document JSON holds the new pages and layers."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    made = run("file.new", {"pages": 1, "facingPages": True})
    if not check(made.get("ok") is True, f"file.new for the page layout requests: {made}"):
        return
    inserted = run("zavedu.pages.insert", {"count": 2})
    check(inserted.get("result") == {"pages": 2, "total": 3}, f"zavedu.pages.insert answers pages and total: {inserted}")
    layer = run("layer.new")
    check(isinstance((layer.get("result") or {}).get("id"), int), f"layer.new answers the new layer's id: {layer}")
    named = run("layer.new", {"name": "Notes"})
    check(named.get("ok") is True, f"layer.new with a name: {named}")
    image = client.call("ui.render", {"page": 2, "scale": 1}, timeout=120)
    check(image.get("ok") is True and image["result"]["width"] == 612 and image["result"]["height"] == 792
          and len(image["result"].get("pngBase64", "")) > 0,
          f"ui.render of the new last page: {image.get('result', image) if image.get('ok') is not True else 'ok'}")
    document = native_document(client)
    if not check(document is not None, "file.serialize after the page layout requests"):
        return
    pages = [page for spread in document.get("spreads", []) for page in spread.get("pages", [])]
    check(len(pages) == 3, f"the document JSON holds three pages: {len(pages)}")
    names = [layer.get("name") for layer in document.get("layers", [])]
    check(names[:3] == ["Notes", "Layer 2", "Layer 1"], f"the document JSON holds the new layers on top: {names}")
    deleted = run("zavedu.pages.delete", {"pages": [0, 1, 2]})
    check(deleted.get("ok") is False and "a document needs at least one page" in deleted.get("error", ""),
          f"deleting every page is refused: {deleted}")


def check_guides_flex_articles(client):
    """Guide grids, a flexible-layout container and an article through engine.execute, answered as the engine's
    case tables expect; the native file's document JSON holds the container."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    made = run("file.new", {"pages": 1})
    if not check(made.get("ok") is True, f"file.new for guides, containers and articles: {made}"):
        return
    grid = run("zavedu.createGuides", {"columns": 3, "columnGutter": 12, "fitTo": "page"})
    check(grid.get("result") == {"guides": 4}, f"zavedu.createGuides answers the number of guides: {grid}")
    listed = run("guide.list").get("result") or []
    check([(g.get("orientation"), g.get("position"), g.get("index")) for g in listed] ==
          [("vertical", 196, 0), ("vertical", 208, 1), ("vertical", 404, 2), ("vertical", 416, 3)],
          f"guide.list holds the grid of a 612-point page: {listed}")
    too_many = run("zavedu.createGuides", {"rows": 1001})
    check(too_many.get("error") == "invalid parameters for `zavedu.createGuides`: `rows` must not exceed 1000",
          f"a grid beyond the limit is refused: {too_many}")

    frames = [run("frame.create", {"rect": rect, "content": "unassigned"}).get("result", {}).get("id")
              for rect in ([36, 100, 136, 150], [146, 100, 246, 150], [260, 100, 360, 150])]
    if not check(all(isinstance(f, int) for f in frames), f"frame.create for the container: {frames}"):
        return
    added = run("flex.add", {"ids": frames})
    container = (added.get("result") or {}).get("id")
    check(isinstance(container, int) and container not in frames, f"flex.add answers the new container: {added}")
    item = (serialized_items(client) or {}).get(container, {})
    flex = item.get("flex", {})
    # The file leaves out what holds its default ("direction": "row").
    check(flex.get("direction", "row") == "row" and flex.get("gapH") == 12 and flex.get("justify") == "spaceBetween"
          and [c.get("id") for c in item.get("content", {}).get("items", [])] == frames,
          f"the saved container is a row with gapH 12 holding the frames: {flex}")
    options = run("flex.set", {"gapH": 4, "ids": [container]})
    check(options.get("result") == {"changed": 1}, f"flex.set with the container selected: {options}")

    new = run("article.new", {"name": "Main", "ids": frames[::-1]})
    check(new.get("result") == {"name": "Main"}, f"article.new answers its name: {new}")
    articles = run("article.list")
    check(articles.get("result") == [{"name": "Main", "items": frames[::-1], "export": True}],
          f"article.list holds the new article: {articles}")


def check_table_file(run, table, got):
    """The native file holds the table compact, runs of rows and the cells as a grid (read here with zipfile and
    json), and opens again into the same table."""
    serialized = run("file.serialize")
    data = (serialized.get("result") or {}).get("base64") or ""
    if not check(serialized.get("ok") is True and data, f"file.serialize of the sample: {str(serialized)[:200]}"):
        return
    with zipfile.ZipFile(io.BytesIO(base64.b64decode(data))) as archive:
        meta = json.loads(archive.read("meta.json"))
        document = json.loads(archive.read("document.json"))
    tables = [node for node in json_nodes(document.get("stories")) if isinstance(node.get("grid"), list)]
    grid = tables[0]["grid"] if len(tables) == 1 else []
    first = grid[0] if grid else None
    text = first if isinstance(first, str) else (first or {}).get("text")
    text = text.get("text") if isinstance(text, dict) else text
    rows = sum(run_of.get("count", 1) for run_of in tables[0].get("rowRuns", [])) if len(tables) == 1 else 0
    check(meta.get("version") == 4 and rows == 5 and len(grid) == 15 and text == "SWATCH"
          and all("cells" not in node for node in tables),
          f"the file holds the sample's table compact: version {meta.get('version')}, {rows} rows, {len(grid)} cells, "
          f"first {first}")
    reopened = run("file.openBytes", {"base64": data})
    check(reopened.get("ok") is True and (reopened.get("result") or {}).get("warnings") == [],
          f"the serialised sample reopens without warnings: {str(reopened)[:300]}")
    again = run("table.get", {"table": table}).get("result") or {}
    check(again == got, f"the reopened table is the saved one: {again}")


def check_table_requests(client):
    """Table commands through engine.execute, answered as the engine's case tables expect; edit.undo takes each back."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    opened = run("file.newSample")
    if not check(opened.get("ok") is True, f"file.newSample for the tables: {opened}"):
        return
    # The sample's swatch table (one header row, four body rows, three columns) takes its id from the document.
    table = next((n for n in range(1, 2000) if run("table.get", {"table": n}).get("ok") is True), None)
    if not check(table is not None, "the sample holds a table"):
        return
    got = run("table.get", {"table": table}).get("result") or {}
    check(len(got.get("rows", [])) == 5 and len(got.get("columns", [])) == 3 and got.get("headerRows") == 1
          and got.get("cells", [{}])[0].get("text") == "SWATCH", f"table.get of the sample's table: {got}")
    check_table_file(run, table, got)
    missing = run("table.get", {"table": 999999})
    check(missing.get("error") == "invalid parameters for `table.get`: no table 999999", f"table.get of no table: {missing}")
    selected = run("table.select", {"table": table, "row": 2, "col": 1})
    check((selected.get("result") or {}).get("range") == {"r0": 2, "c0": 1, "r1": 2, "c1": 1}, f"table.select: {selected}")
    inserted = run("table.insertRow", {"where": "above", "count": 2})
    check(inserted.get("result") == {"rows": 7}, f"table.insertRow: {inserted}")
    check(len((run("table.get", {"table": table}).get("result") or {}).get("rows", [])) == 7, "the rows went in")
    check(run("edit.undo").get("ok") is True, "edit.undo of table.insertRow")
    check(len((run("table.get", {"table": table}).get("result") or {}).get("rows", [])) == 5,
          "edit.undo takes the inserted rows back")
    nested = run("table.insert")
    check(nested.get("error") == "invalid parameters for `table.insert`: tables can't be nested in cells",
          f"table.insert in a cell: {nested}")
    story = got.get("story")
    caret = run("text.select", {"story": story, "anchor": 0, "focus": 0})
    if caret.get("ok") is not True:
        skip(f"table.insert at a caret needs text.select: {caret.get('error')}")
        return
    made = run("table.insert", {"rows": 2, "cols": 2})
    new_table = (made.get("result") or {}).get("table")
    check(made.get("ok") is True and (made.get("result") or {}).get("story") == story and new_table > table,
          f"table.insert: {made}")
    check(run("table.get", {"story": story, "table": new_table}).get("ok") is True, "the new table can be read")
    check(run("edit.undo").get("ok") is True, "edit.undo of table.insert")
    gone = run("table.get", {"story": story, "table": new_table})
    check(gone.get("error") == f"invalid parameters for `table.get`: no table {new_table}",
          f"edit.undo takes the new table back: {gone}")


def check_book_and_caption_requests(client, write_root):
    """A book of two saved chapters through engine.execute, and a live caption that follows object.label."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    chapters = [os.path.join(write_root, name) for name in ("chapter-1.vmd", "chapter-2.vmd")]
    book = os.path.join(write_root, "chapters.vmbook")
    for pages, path in zip((3, 5), chapters):
        made = run("file.new", {"pages": pages})
        saved = run("file.save", {"path": path})
        if not check(made.get("ok") is True and saved.get("ok") is True, f"a {pages}-page chapter is saved: {saved}"):
            return
        if pages == 3:
            # While the chapter is open the book may list it but not rewrite it.
            run("book.new", {"path": book})
            run("book.add", {"path": path})
            refused = run("book.paginate")
            check(refused.get("error") == "invalid parameters for `book.paginate`: chapter "
                  f"{path} is open; close it before updating the book", f"an open chapter is refused: {refused}")
        check(run("file.close").get("ok") is True, "file.close of the chapter")
    made = run("book.new", {"path": book})
    check(made.get("ok") is True and made.get("result") is None, f"book.new: {made}")
    for path in chapters:
        added = run("book.add", {"path": path})
        check(added.get("ok") is True, f"book.add {path}: {added}")
    listed = run("book.list").get("result") or {}
    check([(d.get("pages"), d.get("firstPage")) for d in listed.get("documents", [])] == [(3, 1), (5, 4)]
          and listed.get("path") == book, f"book.list counts the chapters' pages: {listed}")
    paginated = run("book.paginate")
    check(paginated.get("result") == {"pages": 8}, f"book.paginate: {paginated}")
    with open(book, encoding="utf-8") as handle:
        stored = json.load(handle)
    check(stored == {"documents": chapters, "styleSource": 0}, f"the book file holds both chapters: {stored}")
    check(run("book.close").get("ok") is True, "book.close")

    run("file.new")
    frame = (run("frame.create", {"rect": [72, 72, 272, 222]}).get("result") or {}).get("id")
    if not check(isinstance(frame, int), "frame.create for the caption"):
        return
    caption = run("object.caption", {"live": True, "text": "{label}"})
    ids = (caption.get("result") or {}).get("ids") or []
    if not check(len(ids) == 1, f"object.caption makes one caption frame: {caption}"):
        return
    labelled = run("object.label", {"label": "Harbour at dawn", "ids": [frame]})
    check(labelled.get("ok") is True, f"object.label of the captioned frame while the caption is selected: {labelled}")
    stories = (client.call("document.inspect", timeout=120).get("result") or {}).get("stories", [])
    previews = [story.get("preview") for story in stories if ids[0] in story.get("frames", [])]
    check(previews == ["Harbour at dawn"], f"the live caption shows the new label: {previews}")
def rgb_at(image, x, y):
    _, _, channels, rows = image
    row = rows[y]
    return [row[x * channels + (i if channels >= 3 else 0)] for i in range(3)]


def modal_run(after, before, y, inside):
    """The first and last columns of the run around `inside` on row y where `after` is not `before` dimmed."""
    width = after[0]

    def dimmed(x):
        seen, under = rgb_at(after, x, y), rgb_at(before, x, y)
        return all(abs(seen[i] - under[i] * 155 / 255) <= 3 for i in range(3))

    if not 0 <= inside < width or dimmed(inside):
        return None
    left, right = inside, inside
    while left > 0 and not dimmed(left - 1):
        left -= 1
    while right + 1 < width and not dimmed(right + 1):
        right += 1
    return left, right


def modal_top(after, before, x, y):
    """The top row of the modal in column x, going up from row y."""
    while y > 0:
        seen, under = rgb_at(after, x, y - 1), rgb_at(before, x, y - 1)
        if all(abs(seen[i] - under[i] * 155 / 255) <= 3 for i in range(3)):
            return y
        y -= 1
    return 0


def check_cursor_and_modal(client, write_root):
    """The selection tool's arrow glyph at the pointer; a dialog as a modal that a drag of its title strip moves."""
    opened = client.call("engine.execute", {"command": "file.new"}, timeout=120)
    check(opened is not None and opened.get("ok") is True, f"file.new for the cursor: {opened}")
    client.call("ui.dialog.cancel")
    check(client.call("ui.tool.select", {"tool": "selection"}).get("ok") is True, "the selection tool")
    rect = client.call("ui.inspect")["result"]["canvasRect"]
    x, y, w, h = (int(v) for v in rect)
    px, py = x + 30, y + 30
    check(client.call("ui.move", {"x": px, "y": py}).get("ok") is True, "ui.move to the pasteboard")
    time.sleep(0.5)
    image = screenshot_of(client, write_root, "cursor.png")
    if check(image is not None, "a screenshot with the pointer over the canvas"):
        pasteboard = rgb_at(image, x + 2, y + h - 3)
        check(rgb_at(image, px + 2, py + 8) == [0, 0, 0],
              f"the arrow's head is black at the pointer: {rgb_at(image, px + 2, py + 8)}")
        halo = [rgb_at(image, px - dx, py + dy) for dx in (1, 2) for dy in range(4, 13)]
        check(any(sum(c) > sum(pasteboard) + 60 for c in halo),
              f"the white halo left of the pointer ({halo[:3]}...) is lighter than the pasteboard {pasteboard}")

    # Keep the pointer clear of the middle row, where the modal is looked for. The modal is found by the backdrop's
    # dimming of what lies under it, so the middle row is given plain paper to dim: the page zoomed to fill the
    # canvas, and no floating panel (an earlier check floats Swatches) whose dark body the modal's could match.
    client.call("ui.move", {"x": x + 10, "y": y + 10})
    earlier_zoom = client.call("ui.inspect")["result"]["view"]["zoom"]
    client.call("engine.execute", {"command": "window.panel.dock", "params": {"panel": "swatches"}})
    client.call("ui.set", {"zoom": 4})
    client.call("ui.set", {"page": 1})
    time.sleep(0.3)
    before = screenshot_of(client, write_root, "no-modal.png")
    opened = client.call("ui.dialog.open", {"id": "preferences"})
    check(opened is not None and opened.get("ok") is True, f"ui.dialog.open preferences: {opened}")
    first = screenshot_of(client, write_root, "modal.png")
    if not check(before is not None and first is not None, "screenshots around the modal"):
        return
    width, height = first[0], first[1]
    middle = height // 2
    run = modal_run(first, before, middle, width // 2)
    if not check(run is not None, "the modal covers the window's centre"):
        return
    left, right = run
    check(abs((left + right) / 2 - width / 2) <= 2, f"the modal is centred: {left}..{right} in {width}")
    top = modal_top(first, before, left + 3, middle)
    dialog = client.call("ui.inspect")["result"]["dialog"]
    check(dialog is not None and dialog.get("id") == "preferences", f"ui.inspect shows the dialog: {dialog}")
    check(client.call("ui.drag", {"x": left + 20, "y": top + 6, "toX": left + 320, "toY": top + 6,
                                  "steps": 6}).get("ok") is True, "a drag of the title strip")
    time.sleep(1.0)
    moved = screenshot_of(client, write_root, "modal-moved.png")
    run = modal_run(moved, before, middle, (left + right) // 2 + 300) if moved is not None else None
    check(run is not None and abs(run[0] - (left + 300)) <= 1,
          f"the modal's left edge moved 300 points: {run} from {left}")
    dialog = client.call("ui.inspect")["result"]["dialog"]
    check(dialog is not None and dialog.get("id") == "preferences", f"ui.inspect still shows the dialog: {dialog}")
    check(client.call("ui.dialog.cancel").get("ok") is True, "ui.dialog.cancel")
    gone = screenshot_of(client, write_root, "modal-gone.png")
    check(gone is not None and all(rgb_at(gone, x, middle) == rgb_at(before, x, middle) for x in range(left, right)),
          "the modal and the backdrop are gone")
    client.call("ui.dialog.open", {"id": "preferences"})
    again = screenshot_of(client, write_root, "modal-again.png")
    run = modal_run(again, before, middle, width // 2) if again is not None else None
    check(run is not None and abs(run[0] - left) <= 1, f"reopened, the modal is centred again: {run}, first {left}")
    dialog = client.call("ui.inspect")["result"]["dialog"]
    check(dialog is not None and dialog.get("id") == "preferences", f"ui.inspect shows the reopened dialog: {dialog}")
    client.call("ui.dialog.cancel")
    client.call("ui.set", {"zoom": earlier_zoom})


def check_dialog_host(client, env, write_root):
    """A command's form in the modal host: its title read back by OCR, OK filled with the accent at the right
    edge of the button row, OK running the command, and a failed OK keeping the form open with the error."""
    opened = client.call("engine.execute", {"command": "file.new"}, timeout=120)
    check(opened is not None and opened.get("ok") is True, f"file.new for the command form: {opened}")
    client.call("ui.move", {"x": 5, "y": 5})
    opened = client.call("ui.dialog.open", {"id": "cmd:layer.new"})
    check(opened.get("result") == {"fields": {}, "id": "cmd:layer.new"}, f"ui.dialog.open cmd:layer.new: {opened}")
    named = client.call("ui.dialog.set", {"field": "name", "value": "Ink Layer"})
    check((named.get("result") or {}).get("fields") == {"name": "Ink Layer"}, f"ui.dialog.set name: {named}")
    time.sleep(0.3)
    shot = os.path.join(write_root, "command-form.png")
    image = screenshot_of(client, write_root, "command-form.png")
    window = client.call("ui.inspect")["result"]["window"]
    if not check(image is not None and window is not None, "a screenshot of the command form"):
        return
    width, height, channels, rows = image
    accent = [(x, y) for y in range(height) for x in range(width)
              if rows[y][x * channels:x * channels + 3] == bytearray((20, 115, 230))]
    if not check(len(accent) > 100, f"the OK button is filled with rgb(20, 115, 230) ({len(accent)} pixels)"):
        return
    left, right = min(x for x, _ in accent), max(x for x, _ in accent) + 1
    top, bottom = min(y for _, y in accent), max(y for _, y in accent) + 1
    # The modal's content is 640 wide and centred in the window: OK ends at its right edge.
    centre = window[0] / 2
    check(abs(right - (centre + 320)) <= 2, f"OK is the rightmost button of the 640-wide modal: {left}..{right}, "
          f"window {window}")
    check(bottom - top < 40 and right - left < 120, f"the accent fills one button: {left, top, right, bottom}")
    crop = os.path.join(write_root, "command-form-title.png")
    box = f"640x{min(top, 160)}+{int(centre - 320)}+{max(0, top - 160)}"
    done, error = tool_output(["convert", shot, "-crop", box, "+repage", "-resize", "300%", crop], env)
    check(done is not None and done.returncode == 0, f"the title strip is cut out: {error or done.stderr[-200:]}")
    done, error = tool_output(["tesseract", crop, "-", "--psm", "6"], env, timeout=60)
    text = " ".join(done.stdout.decode(errors="replace").split()) if done is not None else ""
    check(done is not None and done.returncode == 0 and "New Layer" in text,
          f"tesseract reads the title New Layer: {text!r} {error or ''}")

    confirmed = client.call("ui.dialog.confirm")
    check(confirmed.get("ok") is True, f"ui.dialog.confirm runs layer.new: {confirmed}")
    layers = [layer.get("name") for layer in
              (client.call("document.inspect", timeout=120).get("result") or {}).get("layers", [])]
    check("Ink Layer" in layers, f"the layer is added: {layers}")
    check(client.call("ui.inspect")["result"]["dialog"] is None, "the form closes")

    # A layer id that names no layer.
    client.call("ui.dialog.open", {"id": "cmd:layer.set"})
    client.call("ui.dialog.set", {"field": "id", "value": "999999"})
    failed = client.call("ui.dialog.confirm")
    dialog = client.call("ui.inspect")["result"]["dialog"] or {}
    status = (dialog.get("fields") or {}).get("status")
    check(failed.get("ok") is False and dialog.get("id") == "cmd:layer.set" and status
          and "`" not in status and "layer.set" not in status and "`layer.set`" in (failed.get("error") or ""),
          f"a bad value keeps the form open and says why in the window's words, the reply in the command's: "
          f"{failed}, {dialog}")
    client.call("ui.dialog.cancel")


def modal_text(client, env, write_root, name, wanted, attempts=4):
    """The text tesseract reads in the middle of the window (where a modal dialog is centred), enlarged and turned
    into dark text on white. A busy machine can deliver a frame before the dialog is drawn, so the screenshot is
    taken again, a moment later, until `wanted` is read (in either case) or the attempts run out; the last reading
    is returned."""
    text = ""
    for attempt in range(attempts):
        time.sleep(0.3 + attempt)
        shot = os.path.join(write_root, f"{name}.png")
        image = screenshot_of(client, write_root, f"{name}.png")
        window = client.call("ui.inspect")["result"]["window"]
        if image is None or window is None:
            text = "(no screenshot)"
            continue
        big = os.path.join(write_root, f"{name}-big.png")
        box = f"{min(int(window[0]), 700)}x{int(window[1])}+{max(0, int(window[0] / 2 - 350))}+0"
        done, error = tool_output(["convert", shot, "-crop", box, "+repage", "-colorspace", "Gray", "-resize", "300%",
                                   "-negate", "-threshold", "60%", big], env)
        if done is None or done.returncode != 0:
            text = f"(the dialog could not be cut out: {error or ''})"
            continue
        done, error = tool_output(["tesseract", big, "-", "--psm", "11"], env, timeout=60)
        text = " ".join(done.stdout.decode(errors="replace").split()) if done is not None else f"({error or ''})"
        if wanted.lower() in text.lower():
            break
    return text


def check_text_dialogs(client, env, write_root):
    """Find/Change opened from its menu action: its title read back by OCR, OK replacing every match; and a table
    of contents made from its dialog matching one made by toc.generate with the same entries."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    if not check(run("file.newSample").get("ok") is True, "file.newSample for the text dialogs"):
        return
    # Story 46 of the sample holds "Coming next".
    check(run("story.setText", {"story": 46, "text": "cat and cat"}).get("ok") is True, "story.setText cat and cat")
    invoked = client.call("ui.menu.invoke", {"command": "app.findChange"})
    dialog = client.call("ui.inspect")["result"]["dialog"] or {}
    if not check(invoked.get("ok") is True and dialog.get("id") == "findChange",
                 f"app.findChange opens Find/Change: {invoked}, {dialog}"):
        return
    for field, value in (("find", "cat"), ("change", "dog"), ("story", 46)):
        client.call("ui.dialog.set", {"field": field, "value": value})
    text = modal_text(client, env, write_root, "find-change", "Find/Change")
    check("Find/Change" in text, f"tesseract reads the title Find/Change: {text!r}")
    confirmed = client.call("ui.dialog.confirm")
    check(confirmed.get("result") == {"count": 2}, f"OK runs find.change over both matches: {confirmed}")
    story = run("story.get", {"story": 46}).get("result") or {}
    check(story.get("text") == "dog and dog", f"the story after OK: {story}")
    check(client.call("ui.inspect")["result"]["dialog"] is None, "Find/Change closes on OK")

    # The table of contents from its dialog, then the same entries sent to the command.
    before = {s.get("id") for s in (run("document.inspect").get("result") or {}).get("stories", [])}
    client.call("ui.menu.invoke", {"command": "toc.generate"})
    dialog = client.call("ui.inspect")["result"]["dialog"] or {}
    fields = dialog.get("fields") or {}
    if not check(dialog.get("id") == "cmd:toc.generate" and "Headline" in (fields.get("styles") or []),
                 f"toc.generate from the menu opens its dialog with the styles: {dialog.get('id')}, {fields}"):
        return
    client.call("ui.dialog.set", {"field": "included", "value": [
        {"style": "Headline", "level": 1, "entryStyle": "", "pageNumber": "after", "separator": "^t"}]})
    client.call("ui.dialog.set", {"field": "replace", "value": False})
    from_dialog = client.call("ui.dialog.confirm").get("result") or {}
    direct = run("toc.generate", {"title": fields.get("title"), "replace": False, "entries": [
        {"style": "Headline", "level": 1, "pageNumber": "after", "separator": "\t"}]}).get("result") or {}
    texts = [(run("story.get", {"story": made.get("story")}).get("result") or {}).get("text")
             for made in (from_dialog, direct)]
    check(from_dialog.get("entries") == direct.get("entries") == 1 and from_dialog.get("story") not in before
          and texts[0] is not None and texts[0] == texts[1],
          f"the dialog's table matches toc.generate's: {from_dialog}, {direct}, {texts}")
def check_colour_picker_and_alert(client, write_root):
    """The Colour Picker shows its colour inside the modal and paints the selected frame at OK; an alert closes on
    Escape."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=60)

    check(run("file.new").get("ok") is True, "file.new for the colour picker")
    made = run("frame.create", {"rect": [72, 72, 216, 216]})
    if not check(made.get("ok") is True, f"frame.create for the colour picker: {made}"):
        return
    frame = made["result"]["id"]
    check(run("selection.set", {"ids": [frame]}).get("ok") is True, "the frame is selected")
    opened = client.call("ui.dialog.open", {"id": "colorPicker", "fields": {"target": "fill", "hex": "#ff8000"}})
    check(opened.get("ok") is True, f"ui.dialog.open colorPicker: {opened}")
    time.sleep(0.3)
    image = screenshot_of(client, write_root, "colour-picker.png")
    window = client.call("ui.inspect")["result"]["window"]
    if check(image is not None and window is not None, "a screenshot of the Colour Picker"):
        width, height, channels, rows = image
        left, right = int(window[0] / 2 - 320), int(window[0] / 2 + 320)
        orange = sum(1 for y in range(height) for x in range(max(0, left), min(width, right))
                     if all(abs(rows[y][x * channels + i] - (255, 128, 0)[i]) <= 1 for i in range(3)))
        check(orange > 100, f"the modal shows the colour (255, 128, 0) ({orange} pixels)")
    confirmed = client.call("ui.dialog.confirm")
    check(confirmed.get("ok") is True, f"ui.dialog.confirm applies the colour: {confirmed}")
    summary = client.call("document.inspect", timeout=60).get("result") or {}
    items = {item["id"]: item for spread in summary.get("spreads", []) for item in spread.get("items", [])}
    swatch = (confirmed.get("result") or {}).get("swatch")
    fill = items.get(frame, {}).get("fill")
    painted = fill.get("swatch") if isinstance(fill, dict) else fill
    check(swatch is not None and painted == swatch, f"the frame is filled with the picked colour: {fill}, {swatch}")
    check(client.call("ui.inspect")["result"]["dialog"] is None, "OK closes the Colour Picker")

    opened = client.call("ui.dialog.open", {"id": "alert", "fields": {"title": "T", "message": "m"}})
    check(opened.get("ok") is True, f"ui.dialog.open alert: {opened}")
    client.call("ui.key", {"key": "Escape"})
    dialog = "open"
    for _ in range(50):
        dialog = client.call("ui.inspect")["result"]["dialog"]
        if dialog is None:
            break
        time.sleep(0.1)
    check(dialog is None, f"Escape closes the alert: {dialog}")


def check_margins_dialog(client):
    """Margins and Columns opened from its menu entry: a live preview of a typed top margin, Cancel taking it back
    with the undo history as it was, and OK leaving one undoable change."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    def first_page_top():
        spreads = (run("document.inspect").get("result") or {}).get("spreads") or [{}]
        pages = spreads[0].get("pages") or [{}]
        return (pages[0].get("margins") or {}).get("top")

    def undo_depth():
        return len((run("document.history").get("result") or {}).get("undo", []))

    def top_becomes(value):
        deadline = time.time() + 10
        while time.time() < deadline:
            if first_page_top() == value:
                return True
            time.sleep(0.1)
        return False

    made = run("file.new", {"preset": "Letter", "pages": 2})
    if not check(made.get("ok") is True, f"file.new for the margins dialog: {made}"):
        return
    time.sleep(0.5)
    top, depth = first_page_top(), undo_depth()
    for finish in ("ui.dialog.cancel", "ui.dialog.confirm"):
        invoked = client.call("ui.menu.invoke", {"command": "zavedu.marginsAndColumns"}).get("result") or {}
        dialog = client.call("ui.inspect")["result"]["dialog"] or {}
        if not check(invoked.get("dialog") == "marginsAndColumns" and dialog.get("id") == "marginsAndColumns",
                     f"the menu entry opens Margins and Columns: {invoked}, {dialog}"):
            return
        client.call("ui.dialog.set", {"field": "preview", "value": True})
        client.call("ui.dialog.set", {"field": "marginTop", "value": "6p0"})
        check(top_becomes(72), f"the preview shows the top margin 72: {first_page_top()}")
        finished = client.call(finish)
        check(finished.get("ok") is True, f"{finish}: {finished}")
        check(client.call("ui.inspect")["result"]["dialog"] is None, f"{finish} closes the dialog")
        if finish == "ui.dialog.cancel":
            check(first_page_top() == top and undo_depth() == depth,
                  f"Cancel restores the margins and the undo depth: {first_page_top()}, {undo_depth()} ({top}, {depth})")
        else:
            check(first_page_top() == 72 and undo_depth() == depth + 1,
                  f"OK keeps 72 with one undo entry: {first_page_top()}, {undo_depth()}")
            check(run("edit.undo").get("ok") is True and first_page_top() == top,
                  f"one edit.undo restores the top margin: {first_page_top()}")


def check_style_options_dialog(client, env, write_root):
    """Paragraph Style Options opened from its menu entry with the caret in body text: the Indents and Spacing
    section read back by OCR, and OK changing the style's left indent and size and nothing else."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    def para_style(name):
        styles = ((native_document(client) or {}).get("styles") or {}).get("paragraph") or []
        return next((style for style in styles if style.get("name") == name), None)

    if not check(run("file.newSample").get("ok") is True, "file.newSample for the style options"):
        return
    summary = run("document.inspect").get("result") or {}
    spread = (summary.get("spreads") or [{}])[0]
    frames = [item for item in json_nodes(spread.get("items", [])) if item.get("kind") == "<text frame>"]
    if not check(frames, "the sample's first spread holds a text frame"):
        return
    # The largest frame holds the body text.
    frame = max(frames, key=lambda f: (f["bounds"][2] - f["bounds"][0]) * (f["bounds"][3] - f["bounds"][1]))
    x0, y0, x1, y1 = frame["bounds"]
    placed = run("text.placeCaret", {"frame": frame["id"], "point": [x0 + 12, y0 + 12]})
    if not check(placed.get("ok") is True, f"text.placeCaret in the body text: {placed}"):
        return
    name = (run("type.selectionAttrs").get("result") or {}).get("paragraphStyle")
    before = para_style(name)
    if not check(before is not None, f"the caret's paragraph style {name!r} is in the document"):
        return
    invoked = client.call("ui.menu.invoke", {"command": "style.paragraph.edit"}).get("result") or {}
    dialog = client.call("ui.inspect")["result"]["dialog"] or {}
    if not check(dialog.get("id") == "paragraphStyleOptions" and (dialog.get("fields") or {}).get("name") == name,
                 f"the menu entry opens Paragraph Style Options on {name!r}: {invoked}, {dialog}"):
        return
    client.call("ui.dialog.set", {"field": "section", "value": "indents"})
    client.call("ui.dialog.set", {"field": "p.leftIndent", "value": 18})
    client.call("ui.dialog.set", {"field": "c.size", "value": 11})
    text = modal_text(client, env, write_root, "style-options", "Left Indent:")
    # (The reader may give the second word a small first letter.)
    check("left indent:" in text.lower(), f"tesseract reads Left Indent: in the Indents and Spacing section: {text!r}")
    confirmed = client.call("ui.dialog.confirm")
    check(confirmed.get("ok") is True, f"ui.dialog.confirm edits the style: {confirmed}")
    check(client.call("ui.inspect")["result"]["dialog"] is None, "OK closes Paragraph Style Options")
    after = para_style(name) or {}
    check((after.get("para") or {}).get("leftIndent") == 18 and (after.get("chars") or {}).get("size") == 11,
          f"the style has left indent 18 and size 11: {after}")
    expected = json.loads(json.dumps(before))
    expected.setdefault("para", {})["leftIndent"] = 18
    expected.setdefault("chars", {})["size"] = 11
    check(after == expected, f"the style's other settings are as before: {after} vs {expected}")


def spooler_stubs(folder):
    """A folder of stand-in lp and lpstat programs: one printer "Lab", the default; lp keeps its arguments."""
    stubs = os.path.join(folder, "spooler")
    os.makedirs(stubs, exist_ok=True)
    programs = {
        "lp": f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{stubs}/lp-argv'\ncat > /dev/null\n"
              "echo 'request id is Lab-1 (1 file(s))'\n",
        "lpstat": "#!/bin/sh\ncase \"$1\" in\n-p) printf 'printer Lab is idle.\\nsystem default destination: Lab\\n';;\n"
                  "-e) printf 'Lab\\n';;\nesac\n",
    }
    for name, body in programs.items():
        path = os.path.join(stubs, name)
        with open(path, "w") as program:
            program.write(body)
        os.chmod(path, 0o755)
    return stubs


def check_app_dialogs(client, stubs, write_root, outside):
    """Print from its menu entry with the stand-in spooler; Export PDF confirmed without a picker keeps its options
    and writes nothing; Import Options refuses a file outside the readable roots."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)

    made = run("file.new", {"preset": "Letter", "pages": 2})
    if not check(made.get("ok") is True, f"file.new for the application dialogs: {made}"):
        return
    invoked = client.call("ui.menu.invoke", {"command": "file.print"}).get("result") or {}
    dialog = client.call("ui.inspect")["result"]["dialog"] or {}
    fields = dialog.get("fields") or {}
    check(invoked.get("dialog") == "print" and fields.get("printers") == ["Lab"] and fields.get("printer") == "Lab",
          f"Print opens with the spooler's printers: {invoked}, {dialog}")
    client.call("ui.dialog.set", {"field": "copies", "value": "3"})
    printed = client.call("ui.dialog.confirm", timeout=120)
    check(printed.get("ok") is True, f"Print's OK prints: {printed}")
    argv_path = os.path.join(stubs, "lp-argv")
    argv = open(argv_path).read().split("\n") if os.path.exists(argv_path) else []
    check("-n" in argv and argv[argv.index("-n") + 1] == "3", f"lp is given the copies: {argv}")
    check(client.call("ui.inspect")["result"]["dialog"] is None, "Print's OK closes the dialog")

    before = set(os.listdir(write_root))
    invoked = client.call("ui.menu.invoke", {"command": "app.exportPdf"}).get("result") or {}
    dialog = client.call("ui.inspect")["result"]["dialog"] or {}
    check(dialog.get("id") == "pdfExport" and (dialog.get("fields") or {}).get("pages") == "all",
          f"Export PDF opens its dialog: {invoked}, {dialog}")
    client.call("ui.dialog.set", {"field": "marksCrop", "value": True})
    exported = client.call("ui.dialog.confirm", timeout=120)
    check(exported.get("ok") is True and exported.get("result") is None,
          f"without a picker Export PDF's OK exports nothing: {exported}")
    inspected = client.call("ui.inspect")["result"]
    kept = (inspected.get("ui") or {}).get("pdfExport") or {}
    check(len(kept) == 12 and kept.get("marksCrop") is True, f"the options are kept: {kept}")
    check(inspected["dialog"] is None and set(os.listdir(write_root)) == before, "no file is written")

    items = serialized_items(client)
    client.call("ui.dialog.open", {"id": "importOptions", "fields": {"path": outside, "removeStyles": False,
                                                                     "styleConflicts": "useExisting"}})
    refused = client.call("ui.dialog.confirm", timeout=120)
    check(refused.get("ok") is False, f"a file outside the readable roots is refused: {refused}")
    dialog = client.call("ui.inspect")["result"]["dialog"] or {}
    check(dialog.get("id") == "alert", f"the refusal shows an alert: {dialog}")
    check(serialized_items(client) == items, "nothing is placed")
    client.call("ui.dialog.cancel")


def check_table_cell_requests(client, outside):
    """Cell options and table options through engine.execute answer as in the case tables, table.get shows them,
    and a graphic cell may not read a file outside the automation read folder."""
    def run(command, params=None):
        return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=120)
    if not check(run("file.newSample").get("ok") is True, "file.newSample for the table cells"):
        return
    table = next((n for n in range(1, 2000) if run("table.get", {"table": n}).get("ok") is True), None)
    if not check(table is not None, "the sample holds a table"):
        return
    check(run("table.select", {"table": table, "row": 1, "col": 1}).get("ok") is True, "table.select of a cell")
    wrong = run("table.setCell", {"vj": "Center"})
    check(wrong.get("error") == "invalid parameters for `table.setCell`: unknown vj `Center`", f"table.setCell vj: {wrong}")
    set_cell = run("table.setCell", {"fill": "Nowhere", "tint": 7, "insets": [-1, "x", 2, 3], "text": "cell"})
    check(set_cell.get("ok") is True and set_cell.get("result") is None, f"table.setCell: {set_cell}")
    options = run("table.options", {"spaceBefore": -3, "headerRows": 2})
    check(((options.get("result") or {}).get("options") or {}).get("spaceBefore") == -3, f"table.options: {options}")
    got = run("table.get", {"table": table}).get("result") or {}
    cell = next((c for c in got.get("cells", []) if c.get("row") == 1 and c.get("col") == 1), {})
    check(cell.get("fill") == "Nowhere" and cell.get("insets") == [0, 0, 2, 3] and cell.get("text") == "cell",
          f"table.get shows the cell options: {cell}")
    check(got.get("headerRows") == 2 and (got.get("options") or {}).get("spaceBefore") == -3,
          f"table.get shows the table options: {got.get('headerRows')}, {got.get('options')}")
    refused = run("table.placeGraphic", {"path": outside})
    check("automation path rejected" in (refused.get("error") or ""), f"table.placeGraphic outside the read folder: {refused}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed")
        return 77
    folder = tempfile.mkdtemp(prefix="velmora-control-")
    try:
        server, display = start_xvfb()
        if not check(display is not None, "Xvfb starts"):
            return 1
        write_root = os.path.join(folder, "out")
        os.makedirs(write_root)
        env = dict(os.environ, DISPLAY=display, VELMORA_CONFIG_DIR=os.path.join(folder, "profile"),
                   VELMORA_AUTOMATION_WRITE=write_root, VELMORA_AUTOMATION_READ=write_root, ASAN_OPTIONS="detect_leaks=0")
        stubs = spooler_stubs(folder)
        env["PATH"] = stubs + os.pathsep + env.get("PATH", "")
        app = spawn([program, "--control", "0"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.PIPE)
        errors = Stderr(app.stderr)
        found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
        if not check(found is not None, "the program reports its port"):
            print(errors.text())
            return 1
        port = int(found.group(1))
        check(port != 0, "the port reported is the one bound")

        if shutil.which("ss"):
            done, _ = tool_output(["ss", "-ltnH", f"sport = :{port}"], env)
            listening = done.stdout.decode().split("\n") if done is not None else []
            addresses = [line.split()[3] for line in listening if line.strip()]
            check(addresses == [f"127.0.0.1:{port}"], f"ss shows 127.0.0.1 only: {addresses}")
        else:
            skip("ss is not installed")

        check_protocol(port)
        check_connection_limit(port)
        client = served_client(port)
        if not check(client is not None, "a connection is served after the limit test"):
            return 1
        check_about_window(client, write_root)
        default_ui = check_default_status_bar(client, write_root)
        check_window_chrome(program, display, folder)
        check_methods(client)
        check_images(client, env, write_root)
        check_sample_on_screen(client, write_root)
        check_canvas_frame(client, write_root, app.pid)
        check_canvas_overlays(client, write_root)
        check_idml(client, write_root)
        check_idml_export(client, write_root)
        check_idml_file_round_trip(client, write_root)
        check_idml_appearance(client)
        check_story_requests(client)
        check_report_bytes(client)
        check_huge_values(client, write_root)
        check_xml_import(client)
        check_object_requests(client)
        check_path_requests(client)
        check_style_requests(client)
        check_style_definitions(client)
        check_review_requests(client)
        check_text_unit_requests(client)
        check_find_requests(client)
        check_pdf_export(client, env, write_root)
        check_pdf_text(client, env, write_root)
        check_pdf_commands(client, env, write_root)
        check_text_export(client, env, write_root)
        check_epub_commands(client, env, write_root)
        check_pptx_export(client, env, write_root)
        check_interactive_pdf(client, env, write_root)
        check_pdf_form_field(client, env, write_root)
        check_theme_colours(client, write_root)
        check_placed_images(client, write_root)
        check_place_requests(client, write_root)
        check_text_links(client, write_root)
        check_graphic_links(client, write_root)
        check_drop_shadow(client, write_root)
        check_glyphs_panel(client, env, write_root)
        check_task_bar_and_control_bar(client, write_root)
        check_colour_views(client, write_root)
        check_placed_vectors(client, write_root)
        check_inspection(client)
        check_transform_requests(client)
        check_long_document_requests(client)
        check_tool_gestures(client)
        check_selection_move(client)
        check_page_layout_requests(client)
        check_pages_panel(client, write_root)
        check_guides_flex_articles(client)
        check_table_requests(client)
        outside = os.path.join(folder, "outside.png")
        with open(outside, "wb") as picture:
            picture.write(b"\x89PNG\r\n\x1a\n")
        check_table_cell_requests(client, outside)
        check_pen_path(client)
        check_edit_menu_requests(client)
        check_menu_close_requests(client)
        check_swatch_requests(client, write_root)
        check_swatches_panel(client, write_root)
        check_track_changes_panel(client, env, write_root)
        check_book_and_caption_requests(client, write_root)
        check_cursor_and_modal(client, write_root)
        check_qr_and_math(client, write_root)
        check_nothing_goes_missing(client, env, write_root)
        check_data_merge(client, write_root)
        check_dialog_host(client, env, write_root)
        check_margins_dialog(client)
        check_colour_picker_and_alert(client, write_root)
        check_style_options_dialog(client, env, write_root)
        check_text_dialogs(client, env, write_root)
        check_app_dialogs(client, stubs, write_root, outside)
        check_client_gone(client, port)
        check_quit_flow(client)

        # A second program asking for the same port starts without a control port.
        second = spawn([program, "--control", str(port)], env=dict(env, VELMORA_CONFIG_DIR=os.path.join(folder, "p2")),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        second_errors = Stderr(second.stderr)
        check(second_errors.wait_for(
            rf"velmora: control server failed to bind 127\.0\.0\.1:{port}: Address already in use\n", 60) is not None,
            "a taken port is reported")
        check(second_errors.wait_for("first frame drawn|graphics:", 60) is not None and second.poll() is None,
              "the second program runs on without a control port")
        os.kill(second.pid, signal.SIGTERM)
        try:
            check(second.wait(timeout=30) == 0, "the second program ends on SIGTERM")
        except subprocess.TimeoutExpired:
            check(False, "the second program ends on SIGTERM")

        check(client.call("app.quit", request_id="bye") == {"id": "bye", "ok": True, "result": None},
              "app.quit is answered")
        try:
            check(app.wait(timeout=30) == 0, "the program exits with status 0")
        except subprocess.TimeoutExpired:
            check(False, "the program exits after app.quit")
        client.close()
        check_arabic_status(program, env, folder)
        check_bad_ui_json(program, env, folder, default_ui)
        check_docking_ui_json(program, env, folder)
        check_properties_ui_json(program, env, folder)
        check_view_actions_end_to_end(program, env, folder, write_root)
        check_docking_surface(program, env, folder)
        check_panel_docking(program, env, folder, write_root)
        check_side_panels(program, env, folder, write_root)
        for text in (errors.text(), second_errors.text()):
            check("Sanitizer" not in text and "runtime error" not in text, "no sanitizer reports")
        check(server.poll() is None, "Xvfb ran to the end")
    finally:
        end_all()
        shutil.rmtree(folder, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} checks failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(exit_status(main()))
