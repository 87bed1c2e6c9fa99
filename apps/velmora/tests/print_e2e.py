#!/usr/bin/env python3
"""Printing from the running program, under Xvfb with a window manager, with `lp` replaced by a stand-in.

usage: print_e2e.py PATH-TO-VELMORA

The stand-in spooler comes first on the program's PATH: it keeps each job it is given with its arguments, or
fails, or hangs, as the test asks. A person opens the sample, presses Ctrl+P and Enter in the Print dialog; the
job that reaches the spooler is a PDF that qpdf checks and Ghostscript reads with the document's page count.
`file.print` through the control port sends the copies asked for. A spooler that fails shows its message on
the status line; one that hangs leaves the window answering while the job waits, and its end is reported.
Exits 0 on success, 1 on failure, 77 when Xvfb, openbox, xdotool, xprop, qpdf or gs is missing.
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402
import xdesk  # noqa: E402
from control_e2e import check  # noqa: E402

# The stand-in `lp`: "$D/fail" makes it fail as CUPS does, "$D/hang" makes it wait far past the program's limit;
# "$D/slow" makes it take the job and print it (job-N) only 8 s later; otherwise job N's arguments go to argv-N
# (one a line) and its standard input to job-N.
FAKE_LP = r"""#!/bin/sh
D='{folder}'
if [ -e "$D/fail" ]; then cat > /dev/null; echo "lp: The printer or class does not exist." >&2; exit 1; fi
if [ -e "$D/hang" ]; then exec sleep 120; fi
n=$(ls "$D" | grep -c '^job-')
if [ -e "$D/slow" ]; then cat > "$D/slow-$n"; sleep 8; mv "$D/slow-$n" "$D/job-$n"; echo "request id is Stand_In-$n"; exit 0; fi
printf '%s\n' "$@" > "$D/argv-$n"
cat > "$D/job-$n.part" && mv "$D/job-$n.part" "$D/job-$n"
echo "request id is Stand_In-$n (1 file(s))"
"""


def status_bar(app, name):
    """The rows of the status bar in a screenshot the program draws, or None."""
    image = e2e.screenshot_of(app.client, app.write_root, name)
    if image is None:
        return None
    _, height, _, rows = image
    return b"".join(bytes(rows[y]) for y in range(height - 17, height))


def shows_status(app, text, trigger, deadline=60):
    """Whether, after `trigger()`, the status bar comes to show exactly `text`: its rows are compared with those
    drawn for `text` set through the control port beforehand (the status line is not reported otherwise)."""
    app.call("ui.set", {"status": text})
    wanted = status_bar(app, "status-wanted.png")
    app.call("ui.set", {"status": ""})
    if not check(wanted is not None, "a screenshot of the status bar"):
        return False
    if not trigger():
        return False
    until = time.monotonic() + deadline
    while time.monotonic() < until:
        if status_bar(app, "status-now.png") == wanted:
            return True
        time.sleep(0.5)
    return False


def dialog_id(app):
    return ((app.result("ui.inspect") or {}).get("dialog") or {}).get("id")


def page_count(app):
    summary = app.result("document.inspect") or {}
    return sum(len(spread.get("pages", [])) for spread in summary.get("spreads", []))


def judged_pdf(path, pages):
    """Whether qpdf finds the file sound and Ghostscript reads `pages` pages from it."""
    checked = subprocess.run(["qpdf", "--check", path], capture_output=True, timeout=120)
    if not check(checked.returncode == 0, f"qpdf --check passes the job {os.path.basename(path)}: "
                 f"{checked.stdout.decode(errors='replace')[-400:]}"):
        return False
    counted = subprocess.run(["gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-c",
                              f"({path}) (r) file runpdfbegin pdfpagecount = quit"],
                             capture_output=True, timeout=120)
    got = counted.stdout.decode(errors="replace").strip()
    return check(counted.returncode == 0 and got == str(pages),
                 f"Ghostscript reads {pages} pages from the job: {got!r} {counted.stderr.decode(errors='replace')[-300:]}")


def jobs(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("job-") and not name.endswith(".part"))


def print_by_keyboard(app):
    """Ctrl+P and Enter; whether the Print dialog opened and closed again."""
    app.focus()
    app.key("ctrl+p")
    if not check(app.wait_until(lambda: dialog_id(app) == "print", 20), "Ctrl+P opens the Print dialog"):
        return False
    time.sleep(0.3)
    app.key("Return")
    return check(app.wait_until(lambda: dialog_id(app) is None, 20), "Enter confirms the Print dialog")


def check_printing(app, spool):
    opened = app.execute("file.newSample")
    check(opened.get("ok") is True, f"file.newSample: {opened}")
    pages = page_count(app)
    check(pages > 1, f"the sample has pages: {pages}")

    title = (app.result("document.inspect") or {}).get("title") or ""
    check(title != "", "the sample has a title")

    # The window's Print dialog: the job reaches the spooler, and the status line says it went.
    sent = shows_status(app, f"\u201c{title}\u201d was sent to the printer", lambda: print_by_keyboard(app))
    check(sent, "the status line says the job was sent to the printer")
    if check(len(jobs(spool)) == 1, f"one job reaches the spooler: {jobs(spool)}"):
        judged_pdf(os.path.join(spool, "job-0"), pages)
        with open(os.path.join(spool, "argv-0"), encoding="utf-8") as f:
            argv = f.read().split("\n")
        check(argv[:2] == ["-n", "1"], f"one copy is asked for: {argv}")

    # The control port's file.print, two copies.
    answer = app.execute("file.print", {"copies": 2})
    check(answer.get("ok") is True and (answer.get("result") or {}).get("copies") == 2,
          f"file.print with two copies: {str(answer)[:300]}")
    if check(len(jobs(spool)) == 2, f"the second job reaches the spooler: {jobs(spool)}"):
        judged_pdf(os.path.join(spool, "job-1"), pages)
        with open(os.path.join(spool, "argv-1"), encoding="utf-8") as f:
            argv = f.read().split("\n")
        check(argv[:2] == ["-n", "2"], f"two copies are asked for: {argv}")

    # A spooler that fails: its message reaches the status line.
    open(os.path.join(spool, "fail"), "w").close()
    failed = shows_status(app, f"Couldn't print \u201c{title}\u201d: lp: The printer or class does not exist.",
                          lambda: print_by_keyboard(app))
    check(failed, "the spooler's failure is on the status line")
    os.remove(os.path.join(spool, "fail"))

    # A spooler that hangs: the window keeps answering, and the job's end is reported.
    open(os.path.join(spool, "hang"), "w").close()

    def print_and_ask():
        if not print_by_keyboard(app):
            return False
        started = time.monotonic()
        answered = app.call("ui.inspect", timeout=10).get("ok") is True
        return check(answered and time.monotonic() - started < 5, "the window answers while the spooler hangs")
    stopped = shows_status(app, f"Couldn't print \u201c{title}\u201d: the print spooler did not take the job within "
                           "30000 ms; it was stopped", print_and_ask, deadline=90)
    check(stopped, "a spooler that hangs is stopped and the failure is on the status line")
    os.remove(os.path.join(spool, "hang"))
    check(len(jobs(spool)) == 2, f"no job was kept from the failing spoolers: {jobs(spool)}")
    check_cancel(app, spool)
    check(app.process.poll() is None and app.call("ui.inspect").get("ok") is True, "the program is alive after printing")


def check_cancel(app, spool):
    """A job the spooler takes and prints 8 s later, cancelled by a real click on the status bar's Cancel: the
    spooler is stopped and nothing prints, or the reply says the printer already had the job."""
    open(os.path.join(spool, "slow"), "w").close()
    before = jobs(spool)
    port = app.client.sock.getpeername()[1]
    printing = e2e.Client(port)
    printing.send((json.dumps({"method": "engine.execute", "id": 7,
                               "params": {"command": "file.print", "params": {}}}) + "\n").encode())
    taken = app.wait_until(lambda: any(name.startswith("slow-") for name in os.listdir(spool)), 60)
    shown = app.wait_until(lambda: ((app.result("ui.inspect") or {}).get("tasks") or [{}])[0].get("cancel"), 20)
    if not check(taken and shown, f"the spooler takes the job and the status bar shows its Cancel: {shown}"):
        printing.close()
        return
    app.click(shown[0] + shown[2] / 2, shown[1] + shown[3] / 2)
    line = printing.line(timeout=60)
    printing.close()
    reply = json.loads(line) if line else {}
    time.sleep(10)  # past the stand-in's 8 s: a spooler that went on has printed by now
    printed = [name for name in jobs(spool) if name not in before]
    sent = (reply.get("result") or {}).get("cancel") == "the printer already has the job"
    check((not printed and reply.get("error") == "cancelled; nothing was sent") or (printed and sent),
          f"Cancel stops the spooler, or the reply says the printer has the job: {reply}, printed {printed}")
    os.remove(os.path.join(spool, "slow"))


def print_body(desk, program, folder):
    spool = os.path.join(folder, "spool")
    os.makedirs(spool)
    with open(os.path.join(spool, "lp"), "w", encoding="utf-8") as f:
        f.write(FAKE_LP.format(folder=spool))
    os.chmod(os.path.join(spool, "lp"), 0o755)
    app = desk.start(program, "print", env={"PATH": spool + os.pathsep + os.environ.get("PATH", "")})
    if app is None:
        return 1
    check_printing(app, spool)
    xdesk.no_sanitizer_reports(app)
    return None


def main():
    return xdesk.main(__doc__, "print-e2e", print_body, extra=("qpdf", "gs"))

if __name__ == "__main__":
    sys.exit(e2e.exit_status(main()))
