#!/usr/bin/env python3
"""Judges a PowerPoint package with readers of our own choosing.

  judge_pptx.py check FILE    the zip test, every XML part parsed (and xmllint
                              when installed), content types and relationship
                              targets, and the value ranges of the DrawingML
                              and PresentationML attributes we write
  judge_pptx.py slides FILE   LibreOffice converts the file to PDF; prints the
                              PDF's page count (nothing without LibreOffice Impress)
  judge_pptx.py text FILE     the same conversion; prints the PDF's text as
                              pdftotext reads it (nothing without Impress or pdftotext)
  judge_pptx.py words FILE    the same conversion; prints each word of the
                              first page as pdftotext -bbox places it:
                              "WORD yMin yMax" (points from the top)
  judge_pptx.py links FILE    the same conversion; prints the PDF's link
                              annotations as qpdf reads them, one a line:
                              "uri ADDRESS" or "page N" (1-based; nothing
                              without Impress or qpdf)

Prints one complaint a line; no output means the package passed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
import posixpath
import xml.etree.ElementTree as ET

A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"

# The attribute ranges of the simple types (ECMA-376, transitional schemas,
# integer forms): (element, attribute) -> (low, high, high is inclusive).
COORD = (-27273042329600, 27273042316900, True)          # ST_Coordinate
POS_COORD = (0, 27273042316900, True)                    # ST_PositiveCoordinate
POS_FIXED_ANGLE = (0, 21600000, False)                   # ST_PositiveFixedAngle
POS_FIXED_PCT = (0, 100000, True)                        # ST_PositiveFixedPercentage
POS_PCT = (0, 2**31 - 1, True)                           # ST_PositivePercentage
PCT = (-2**31, 2**31 - 1, True)                          # ST_Percentage
ANGLE = (-2**31, 2**31 - 1, True)                        # ST_Angle
LINE_WIDTH = (0, 20116800, True)                         # ST_LineWidth
SLIDE_SIZE = (914400, 51206400, True)                    # ST_SlideSizeCoordinate
COORD32 = (-2**31, 2**31 - 1, True)                      # ST_Coordinate32
POS_COORD32 = (0, 2**31 - 1, True)                       # ST_PositiveCoordinate32
TEXT_MARGIN = (0, 51206400, True)                        # ST_TextMargin
TEXT_INDENT = (-51206400, 51206400, True)                # ST_TextIndent
TEXT_COLUMNS = (1, 16, True)                             # ST_TextColumnCount
SPACING_PCT = (0, 13200000, True)                        # ST_TextSpacingPercent
SPACING_PTS = (0, 158400, True)                          # ST_TextSpacingPoint
TEXT_POINT = (-400000, 400000, True)                     # ST_TextPoint
FONT_SIZE = (100, 400000, True)                          # ST_TextFontSize
SPAN = (1, 2**31 - 1, True)                              # xsd:int, at least one
RANGES = {
    (A + "off", "x"): COORD, (A + "off", "y"): COORD,
    (A + "chOff", "x"): COORD, (A + "chOff", "y"): COORD,
    (A + "ext", "cx"): POS_COORD, (A + "ext", "cy"): POS_COORD,
    (A + "chExt", "cx"): POS_COORD, (A + "chExt", "cy"): POS_COORD,
    (A + "xfrm", "rot"): ANGLE,
    (A + "lin", "ang"): POS_FIXED_ANGLE,
    (A + "outerShdw", "dir"): POS_FIXED_ANGLE, (A + "innerShdw", "dir"): POS_FIXED_ANGLE,
    (A + "outerShdw", "blurRad"): POS_COORD, (A + "outerShdw", "dist"): POS_COORD,
    (A + "innerShdw", "blurRad"): POS_COORD, (A + "innerShdw", "dist"): POS_COORD,
    (A + "glow", "rad"): POS_COORD, (A + "softEdge", "rad"): POS_COORD,
    (A + "ln", "w"): LINE_WIDTH,
    (A + "ds", "d"): POS_PCT, (A + "ds", "sp"): POS_PCT,
    (A + "miter", "lim"): POS_PCT,
    (A + "alpha", "val"): POS_FIXED_PCT,
    (A + "alphaModFix", "amt"): POS_PCT,
    (A + "gs", "pos"): POS_FIXED_PCT,
    (A + "srcRect", "l"): PCT, (A + "srcRect", "t"): PCT, (A + "srcRect", "r"): PCT, (A + "srcRect", "b"): PCT,
    (A + "path", "w"): POS_COORD, (A + "path", "h"): POS_COORD,
    (A + "pt", "x"): COORD, (A + "pt", "y"): COORD,
    (P + "sldSz", "cx"): SLIDE_SIZE, (P + "sldSz", "cy"): SLIDE_SIZE,
    (A + "bodyPr", "numCol"): TEXT_COLUMNS, (A + "bodyPr", "spcCol"): POS_COORD32,
    (A + "bodyPr", "lIns"): COORD32, (A + "bodyPr", "tIns"): COORD32,
    (A + "bodyPr", "rIns"): COORD32, (A + "bodyPr", "bIns"): COORD32,
    (A + "pPr", "marL"): TEXT_MARGIN, (A + "pPr", "marR"): TEXT_MARGIN, (A + "pPr", "indent"): TEXT_INDENT,
    (A + "spcPct", "val"): SPACING_PCT, (A + "spcPts", "val"): SPACING_PTS,
    (A + "tab", "pos"): COORD32,
    (A + "rPr", "sz"): FONT_SIZE, (A + "endParaRPr", "sz"): FONT_SIZE,
    (A + "rPr", "spc"): TEXT_POINT, (A + "endParaRPr", "spc"): TEXT_POINT,
    (A + "rPr", "baseline"): PCT, (A + "endParaRPr", "baseline"): PCT,
    (A + "rPr", "kern"): (0, 400000, True),
    (A + "lnL", "w"): LINE_WIDTH, (A + "lnR", "w"): LINE_WIDTH,
    (A + "lnT", "w"): LINE_WIDTH, (A + "lnB", "w"): LINE_WIDTH,
    (A + "gridCol", "w"): POS_COORD, (A + "tr", "h"): POS_COORD,
    (A + "tcPr", "marL"): COORD32, (A + "tcPr", "marR"): COORD32,
    (A + "tcPr", "marT"): COORD32, (A + "tcPr", "marB"): COORD32,
    (A + "tc", "gridSpan"): SPAN, (A + "tc", "rowSpan"): SPAN,
}


def check(path):
    out = []
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            out.append("zip: damaged entry " + bad)
        names = z.namelist()
        if shutil.which("unzip"):
            r = subprocess.run(["unzip", "-tqq", path], capture_output=True, text=True)
            if r.returncode != 0:
                out.append("unzip -t: " + (r.stdout + r.stderr).strip())
        types = ET.fromstring(z.read("[Content_Types].xml"))
        defaults = {d.get("Extension") for d in types.iter(CT + "Default")}
        overrides = {o.get("PartName") for o in types.iter(CT + "Override")}
        for name in names:
            ext = name.rsplit(".", 1)[-1]
            if name != "[Content_Types].xml" and "/" + name not in overrides and ext not in defaults:
                out.append("no content type: " + name)
            if not (name.endswith(".xml") or name.endswith(".rels")):
                continue
            data = z.read(name)
            try:
                root = ET.fromstring(data)
            except ET.ParseError as e:
                out.append("%s: %s" % (name, e))
                continue
            if shutil.which("xmllint"):
                r = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True)
                if r.returncode != 0:
                    out.append("xmllint %s: %s" % (name, r.stderr.decode(errors="replace").strip()))
            if name.endswith(".rels"):
                folder = posixpath.dirname(posixpath.dirname(name))
                for rel in root.iter(REL + "Relationship"):
                    target = posixpath.normpath(posixpath.join(folder, rel.get("Target")))
                    if rel.get("TargetMode") != "External" and target not in names:
                        out.append("%s: %s points to a missing part %s" % (name, rel.get("Id"), target))
            for el in root.iter():
                for attr, value in el.attrib.items():
                    limits = RANGES.get((el.tag, attr))
                    if limits is None:
                        continue
                    try:
                        v = int(value)
                    except ValueError:
                        out.append("%s: %s %s=%r is no integer" % (name, el.tag, attr, value))
                        continue
                    low, high, inclusive = limits
                    if v < low or v > high or (not inclusive and v == high):
                        out.append("%s: %s %s=%d out of range" % (name, el.tag.split("}")[1], attr, v))
    return out


def converted(path, work):
    """The PDF LibreOffice Impress makes of the file in `work`, or a complaint; None without Impress."""
    soffice = shutil.which("soffice")
    if soffice is None:
        return None
    # Presentations need LibreOffice Impress (libsdlo); without it nothing is judged.
    program = os.path.dirname(os.path.realpath(soffice))
    if not os.path.exists(os.path.join(program, "libsdlo.so")):
        return None
    profile = "file://" + os.path.join(work, "profile")
    r = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                        "--outdir", work, path], capture_output=True, text=True, timeout=300)
    pdf = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".pdf")
    if not os.path.exists(pdf):
        return "soffice made no PDF: " + (r.stdout + r.stderr).strip()
    return pdf


def slides(path):
    with tempfile.TemporaryDirectory() as work:
        pdf = converted(path, work)
        if pdf is None or not pdf.endswith(".pdf"):
            return [pdf] if pdf else []
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        for line in info.splitlines():
            if line.startswith("Pages:"):
                return [line.split()[1]]
        return ["pdfinfo gave no page count"]


def read_pdf(path, tool, read):
    """`read` of the PDF LibreOffice makes of the file; nothing without Impress or `tool`."""
    if shutil.which(tool) is None:
        return []
    with tempfile.TemporaryDirectory() as work:
        pdf = converted(path, work)
        if pdf is None or not pdf.endswith(".pdf"):
            return [pdf] if pdf else []
        return read(pdf)


def text(path):
    return read_pdf(path, "pdftotext", lambda pdf: subprocess.run(["pdftotext", pdf, "-"], capture_output=True,
                                                                  text=True).stdout.splitlines())


def words(path):
    import re

    def read(pdf):
        html = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"], capture_output=True,
                              text=True).stdout
        pattern = r'<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>'
        return ["%s %s %s" % (w, a, b) for a, b, w in re.findall(pattern, html)]
    return read_pdf(path, "pdftotext", read)


def links(path):
    return read_pdf(path, "qpdf", pdf_links)


def pdf_links(pdf):
    """The link annotations of a PDF as qpdf reads them."""
    import json
    r = subprocess.run(["qpdf", "--json=2", pdf], capture_output=True, text=True)
    tree = json.loads(r.stdout)
    objects = {}
    for part in tree["qpdf"][1:]:
        for key, value in part.items():
            if key.startswith("obj:"):
                objects[key[4:]] = value.get("value")
    pages = {p["object"]: p["pageposfrom1"] for p in tree["pages"]}

    def deref(v):
        return objects.get(v) if isinstance(v, str) and v.endswith(" R") else v

    def text_of(v):
        v = deref(v)
        return v[2:] if isinstance(v, str) and v[:2] in ("u:", "b:") else v

    out = []
    for value in objects.values():
        if not isinstance(value, dict) or value.get("/Subtype") != "/Link":
            continue
        action = deref(value.get("/A")) or {}
        dest = deref(value.get("/Dest")) or deref(action.get("/D"))
        if action.get("/URI") is not None:
            out.append("uri " + str(text_of(action["/URI"])))
        elif isinstance(dest, list) and dest and dest[0] in pages:
            out.append("page %d" % pages[dest[0]])
        else:
            out.append("link to " + json.dumps(action or dest))
    return sorted(out)


if __name__ == "__main__":
    mode, file = sys.argv[1], sys.argv[2]
    for line in {"check": check, "slides": slides, "text": text, "words": words, "links": links}[mode](file):
        print(line)
