#!/usr/bin/env python3
"""Judges an EPUB package or an HTML page with tools independent of the writer.

judge_epub.py epub FILE   -- zip test, every XHTML part through xmllint, epubcheck
judge_epub.py html FILE   -- every src attribute is a data URL
Prints one problem per line; nothing when the file passes.
"""
import re
import subprocess
import sys
import tempfile
import zipfile
import os

EPUBCHECK = "/usr/share/java/epubcheck.jar"


def judge_epub(path):
    problems = []
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            problems.append(f"zip: damaged entry {bad}")
        names = z.namelist()
        if not names or names[0] != "mimetype" or z.getinfo("mimetype").compress_type != zipfile.ZIP_STORED:
            problems.append("zip: mimetype is not the first, stored entry")
        for name in names:
            if name.endswith(".xhtml") or name.endswith(".opf"):
                with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as f:
                    f.write(z.read(name))
                r = subprocess.run(["xmllint", "--noout", f.name], capture_output=True, text=True)
                os.unlink(f.name)
                if r.returncode != 0:
                    problems.append(f"xmllint {name}: {r.stderr.strip()}")
    if os.path.exists(EPUBCHECK):
        r = subprocess.run(["java", "-jar", EPUBCHECK, path], capture_output=True, text=True)
        text = r.stdout + r.stderr
        if "No errors or warnings detected" not in text:
            for line in text.splitlines():
                if line.startswith(("ERROR", "WARNING", "FATAL")):
                    problems.append("epubcheck: " + line)
            if not any(p.startswith("epubcheck") for p in problems):
                problems.append("epubcheck: " + text.strip()[-400:])
    return problems


def judge_html(path):
    text = open(path, encoding="utf-8").read()
    return [f"src not inline: {s[:60]}" for s in re.findall(r'src="([^"]*)"', text) if not s.startswith("data:")]


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    for p in judge_epub(path) if kind == "epub" else judge_html(path):
        print(p)
