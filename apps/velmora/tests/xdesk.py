"""A desktop for end-to-end tests that use the window as a person does.

An X server (Xvfb) of its own with a window manager (openbox) on it, the program started there with a control
port, its window found and given the keyboard, and input sent through the X server with xdotool (XTest), so
every key and button reaches the program by the road a person's does. Results are read through the control port
(control_e2e's client) and from captures the X server makes of the window (ImageMagick's `import`, or xwd).

Use:
    import xdesk
    desk = xdesk.Desk.open(folder)          # None when a tool is missing: skip (exit status 77)
    bare = xdesk.Desk.open(folder, manager=False)   # the X server alone, with no window manager
    app = desk.start(program, "name")       # None on a failure already reported
    app = desk.start(program, "name", args=("--sample",), settings={"docking": ...})   # ui.json in the profile
    app.key("ctrl+n"); app.type("Ideas"); app.click(400, 300)
    app.client.call("ui.inspect")
    app.capture(path)                       # the window as the X server shows it
    app.pixels((x, y, width, height))       # (width, height, RGB bytes) of a box of the window
    app.quit()
    desk.close()                            # or control_e2e.end_all() on the way out

Coordinates are window points (the window's top-left corner is 0, 0). Every wait has a deadline; the
processes started here are recorded in control_e2e.STARTED and killed by their ids on the way out.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as ce  # noqa: E402  (the shared harness: processes, checks, the control client)

check = ce.check
skip = ce.skip

TOOLS = ("Xvfb", "openbox", "xdotool", "xprop")
PORT_LINE = r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n"


def missing_tools(extra=(), manager=True):
    """The tools of TOOLS (openbox only with a `manager`) and `extra` that are not on the PATH."""
    needed = (*TOOLS, *extra) if manager else (*(tool for tool in TOOLS if tool != "openbox"), *extra)
    return [tool for tool in needed if shutil.which(tool) is None]


def main(doc, prefix, body, extra=(), manager=True, optional_args=0):
    """The whole of a window test: `body(desk, program, folder)` on a desk of its own in a fresh folder.

    Checks the arguments (the program, then up to `optional_args` more that `body` reads from sys.argv) and the
    tools (`extra` beside TOOLS; exit status 77 when one is missing), and on the way out ends every process
    started, removes the folder and sums up the checks. `body` may return an exit status of its own (a failure
    it has already reported); otherwise the checks decide."""
    if not 2 <= len(sys.argv) <= 2 + optional_args:
        print(doc)
        return 2
    program = os.path.abspath(sys.argv[1])
    lacking = missing_tools(extra, manager)
    if lacking:
        skip(f"not installed: {', '.join(lacking)}")
        return 77
    folder = tempfile.mkdtemp(prefix=f"velmora-{prefix}-")
    try:
        desk = Desk.open(folder, manager=manager)
        if desk is None:
            return 1
        status = body(desk, program, folder)
        if status is not None:
            return status
    finally:
        ce.end_all()
        shutil.rmtree(folder, ignore_errors=True)
    if ce.FAILURES:
        print(f"{len(ce.FAILURES)} checks failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


def no_sanitizer_reports(app):
    """Closes the app's control connection and checks its error stream holds no sanitizer report."""
    app.client.close()
    text = app.errors.text()
    check("Sanitizer" not in text and "runtime error" not in text, f"no sanitizer reports: {text[-3000:]}")


def run(args, env, timeout=20):
    """The finished process, or None when it could not run or overran its deadline."""
    done, _ = ce.tool_output(args, env, timeout)
    return done


class Desk:
    """An X server, with a window manager that manages its windows unless opened without one."""

    def __init__(self, server, display, manager, folder):
        self.server = server
        self.display = display
        self.manager = manager
        self.folder = folder
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("WAYLAND_DISPLAY", None)

    @classmethod
    def open(cls, folder, manager=True, extra=()):
        """Xvfb and, with a `manager`, openbox managing the screen; None when a tool (of TOOLS or `extra`) is
        missing or a server fails to start (reported)."""
        lacking = missing_tools(extra, manager)
        if lacking:
            skip(f"not installed: {', '.join(lacking)}")
            return None
        server, display = ce.start_xvfb()
        if not check(display is not None, "Xvfb starts"):
            return None
        if not manager:
            return cls(server, display, None, folder)
        env = dict(os.environ, DISPLAY=display)
        home = os.path.join(folder, "wm-home")
        os.makedirs(home, exist_ok=True)
        # A home of its own: openbox reads nothing of the developer's configuration.
        manager = ce.spawn(["openbox", "--sm-disable"], env=dict(env, HOME=home, XDG_CONFIG_HOME=home),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desk = cls(server, display, manager, folder)
        if not check(desk.wait_for_manager(), "openbox manages the Xvfb screen"):
            return None
        return desk

    def wait_for_manager(self, deadline=20):
        """Whether a window manager announced itself on the root window (the EWMH check window)."""
        until = time.monotonic() + deadline
        while time.monotonic() < until:
            if self.manager.poll() is not None:
                return False
            done = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env)
            if done is not None and done.returncode == 0 and b"window id" in done.stdout:
                return True
            time.sleep(0.1)
        return False

    def app_env(self, name):
        """The environment of a program on this desk: a fresh profile, a write and read root, no splash."""
        root = os.path.join(self.folder, name)
        write_root = os.path.join(root, "out")
        os.makedirs(write_root, exist_ok=True)
        return dict(self.env, VELMORA_CONFIG_DIR=os.path.join(root, "profile"), VELMORA_AUTOMATION_WRITE=write_root,
                    VELMORA_AUTOMATION_READ=write_root, ASAN_OPTIONS="detect_leaks=0", TARQ_NO_SPLASH="1"), write_root

    def start(self, program, name, args=(), env=None, settings=None):
        """The program started on this desk with a control port, its window shown, managed (when the desk
        has a window manager) and holding the keyboard; None when any of that failed (reported). `settings`
        are written as the profile's ui.json before it starts."""
        app_env, write_root = self.app_env(name)
        if env:
            app_env.update(env)
        profile = app_env["VELMORA_CONFIG_DIR"]
        if settings is not None:
            os.makedirs(profile, exist_ok=True)
            with open(os.path.join(profile, "ui.json"), "w", encoding="utf-8") as out:
                json.dump(settings, out)
        process = ce.spawn([program, "--control", "0", *args], env=app_env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        errors = ce.Stderr(process.stderr)
        found = errors.wait_for(PORT_LINE, 90)
        if not check(found is not None, f"the program ({name}) reports its port"):
            print(errors.text())
            return None
        client = ce.served_client(int(found.group(1)))
        if not check(client is not None, f"the program ({name}) serves its port"):
            return None
        app = App(self, process, errors, client, write_root, name)
        app.profile = profile
        shown = "found and managed" if self.manager else "found"
        if not check(app.find_window(), f"the program's window ({name}) is {shown}"):
            return None
        if not check(app.focus(), f"the program's window ({name}) takes the keyboard"):
            return None
        return app

    def close(self):
        ce.server_closed(self.server)
        for process in (self.manager, self.server):
            if process is not None and process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass


class App:
    """The program running on a desk: its window, its control client and its standard error."""

    def __init__(self, desk, process, errors, client, write_root, name):
        self.desk = desk
        self.process = process
        self.errors = errors
        self.client = client
        self.write_root = write_root
        self.name = name
        self.window = None
        self.env = desk.env
        self.profile = None

    # --- the window -----------------------------------------------------------------------------------

    def find_window(self, deadline=30):
        """The window's id (the client window the manager framed, on a desk with one), once it is mapped."""
        until = time.monotonic() + deadline
        while time.monotonic() < until:
            done = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)], self.env)
            ids = done.stdout.split() if done is not None and done.returncode == 0 else []
            if not ids:
                done = run(["xdotool", "search", "--onlyvisible", "--name", "Ambrel Zavedu"], self.env)
                ids = done.stdout.split() if done is not None and done.returncode == 0 else []
            for candidate in ids:
                if self.desk.manager is None:
                    self.window = candidate.decode()
                    return True
                # The manager's frame around it shows that it is managed.
                state = run(["xprop", "-id", candidate.decode(), "_NET_FRAME_EXTENTS"], self.env)
                if state is not None and b"=" in state.stdout:
                    self.window = candidate.decode()
                    return True
            time.sleep(0.2)
        return False

    def focus(self, deadline=20):
        """Whether the window holds the keyboard focus (asked of the manager, or set on the server where there
        is none, then checked with the server)."""
        until = time.monotonic() + deadline
        asked = "windowactivate" if self.desk.manager else "windowfocus"
        while time.monotonic() < until:
            run(["xdotool", asked, "--sync", self.window], self.env, timeout=10)
            done = run(["xdotool", "getwindowfocus", "-f"], self.env)
            if done is not None and done.stdout.strip().decode() == self.window:
                time.sleep(0.2)  # the program takes the focus event
                return True
            time.sleep(0.2)
        return False

    def geometry(self):
        """The window's (x, y, width, height) on the screen, or None."""
        done = run(["xdotool", "getwindowgeometry", "--shell", self.window], self.env)
        if done is None or done.returncode != 0:
            return None
        values = dict(re.findall(r"(\w+)=(\d+)", done.stdout.decode()))
        try:
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except KeyError:
            return None

    # --- input through the X server ---------------------------------------------------------------------

    def xdotool(self, *args, timeout=60):
        done = run(["xdotool", *args], self.env, timeout)
        return done is not None and done.returncode == 0

    def key(self, *chords, delay=30):
        """Each chord (xdotool's names: "Return", "ctrl+n", "shift+Left") pressed and released, in order."""
        return self.xdotool("key", "--clearmodifiers", "--delay", str(delay), *chords)

    def key_down(self, name):
        return self.xdotool("keydown", name)

    def key_up(self, name):
        return self.xdotool("keyup", name)

    def type(self, text, delay=40):
        """The text typed key by key ("--" first: a text such as "-5" is not one of xdotool's options)."""
        return self.xdotool("type", "--clearmodifiers", "--delay", str(delay), "--", text)

    def move(self, x, y):
        """The pointer to window point (x, y)."""
        return self.xdotool("mousemove", "--sync", "--window", self.window, str(round(x)), str(round(y)))

    def button_down(self, button=1):
        return self.xdotool("mousedown", str(button))

    def button_up(self, button=1):
        return self.xdotool("mouseup", str(button))

    def click(self, x, y, button=1):
        return self.move(x, y) and self.xdotool("click", str(button))

    def drag(self, start, end, button=1, steps=12, pause=0.02, settle=0.0):
        """A press at `start`, moves in `steps` even steps, and a release at `end` (window points), `pause`
        seconds after each of them; then `settle` seconds for the program to take the release."""
        if not self.move(*start):
            return False
        time.sleep(pause)
        if not self.button_down(button):
            return False
        time.sleep(pause)
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step / steps
            y = start[1] + (end[1] - start[1]) * step / steps
            if not self.move(x, y):
                return False
            time.sleep(pause)
        released = self.button_up(button)
        time.sleep(settle)
        return released

    # --- results -----------------------------------------------------------------------------------------

    def call(self, method, params=None, timeout=60):
        """The control port's reply (a dict; empty when there was none)."""
        return self.client.call(method, params, timeout=timeout) or {}

    def result(self, method, params=None, timeout=60):
        return self.call(method, params, timeout).get("result")

    def execute(self, command, params=None, timeout=120):
        return self.call("engine.execute", {"command": command, "params": params or {}}, timeout)

    def canvas_rect(self, deadline=20):
        """The canvas's rectangle [x, y, width, height] as ui.inspect reports it, or None. It is reported once
        the window has drawn the document, which a busy machine may not have done yet: waited for."""
        rect = self.wait_until(lambda: (self.result("ui.inspect") or {}).get("canvasRect"), deadline)
        return rect if isinstance(rect, list) and len(rect) == 4 else None

    def wait_until(self, probe, deadline=10, pause=0.1):
        """The first true value `probe()` answers within the deadline, else its last answer."""
        until = time.monotonic() + deadline
        value = probe()
        while not value and time.monotonic() < until:
            time.sleep(pause)
            value = probe()
        return value

    def capture(self, path):
        """The window as the X server shows it now, written to `path` (PNG); whether that worked. Taken
        from the server, so it asks the program for no frame."""
        if shutil.which("import"):
            done = run(["import", "-window", self.window, path], self.env, timeout=60)
            if done is not None and done.returncode == 0 and os.path.exists(path):
                return True
        magick = shutil.which("magick") or shutil.which("convert")
        if shutil.which("xwd") and magick:
            dump = path + ".xwd"
            done = run(["xwd", "-silent", "-id", self.window, "-out", dump], self.env, timeout=60)
            if done is not None and done.returncode == 0:
                done = run([magick, dump, path], self.env, timeout=60)
                return done is not None and done.returncode == 0 and os.path.exists(path)
        return False

    def pixels(self, box=None):
        """A box (x, y, width, height) of the window, the whole window when None, as the X server shows it
        now: (width, height, RGB bytes), or None. ImageMagick's `import`, else xwd and ImageMagick."""
        if box is None:
            place = self.geometry()
            if place is None:
                return None
            box = (0, 0, place[2], place[3])
        x, y, width, height = (int(value) for value in box)
        crop = ["-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"]
        data = b""
        if shutil.which("import"):
            done = run(["import", "-window", self.window, *crop], self.env, timeout=60)
            data = done.stdout if done is not None and done.returncode == 0 else b""
        magick = shutil.which("magick") or shutil.which("convert")
        if len(data) != width * height * 3 and shutil.which("xwd") and magick:
            done = run(["xwd", "-silent", "-id", self.window], self.env, timeout=60)
            if done is not None and done.returncode == 0:
                dump = os.path.join(self.write_root, "pixels.xwd")
                with open(dump, "wb") as out:
                    out.write(done.stdout)
                done = run([magick, dump, *crop], self.env, timeout=60)
                data = done.stdout if done is not None and done.returncode == 0 else b""
        return (width, height, data) if len(data) == width * height * 3 else None

    def cpu_seconds(self):
        """The user and system CPU time the program has used so far (from /proc), or None."""
        try:
            with open(f"/proc/{self.process.pid}/stat", encoding="ascii") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            return None
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def idle(self, deadline=60, spell=1.0, share=0.1):
        """Whether the program came to rest within the deadline: a `spell` of seconds in which it used under
        `share` of a core (the caret's blinking costs less)."""
        until = time.monotonic() + deadline
        while time.monotonic() < until:
            before = self.cpu_seconds()
            time.sleep(spell)
            after = self.cpu_seconds()
            if before is None or after is None or after - before < share * spell:
                return True
        return False

    def quit(self, deadline=30):
        """app.quit, then its answer, the exit status (within `deadline` seconds) and the sanitizer's silence
        checked."""
        check(self.client.call("app.quit", timeout=deadline) is not None, f"the program ({self.name}) answers app.quit")
        try:
            check(self.process.wait(timeout=deadline) == 0, f"the program ({self.name}) exits with status 0")
        except subprocess.TimeoutExpired:
            check(False, f"the program ({self.name}) exits after app.quit")
        self.client.close()
        text = self.errors.text()
        check("Sanitizer" not in text and "runtime error" not in text,
              f"no sanitizer reports ({self.name}): {text[-3000:]}")
