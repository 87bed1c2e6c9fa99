#!/usr/bin/env python3
"""PDF output of the real program judged by Poppler, qpdf and Ghostscript.

Starts the program under Xvfb with `--control 0` (the start-up and the
client of control_e2e.py), builds documents through the engine and checks
what the exported files hold with independent tools.

Usage: pdf_output_e2e.py PROGRAM. Exit status 0 when every check passed, 1 on
a failure, 77 when Xvfb is missing. Checks whose tool is missing are skipped.
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_e2e as e2e  # noqa: E402

check = e2e.check
skip = e2e.skip

ARABIC = "مرحبا بالعالم"
JAPANESE = "こんにちは世界"
# A private-use character of plane 16: no installed font has a glyph for it.
NO_FONT = "\U0010FFFD"


def engine(client, command, params=None, timeout=300):
    return client.call("engine.execute", {"command": command, "params": params or {}}, timeout=timeout)


def tool_text(args, env, timeout=60):
    done, failure = e2e.tool_output(args, env, timeout=timeout)
    if done is None:
        return None, failure
    return done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def check_fallback_text(client, env, write_root):
    """Arabic and Japanese in a frame of the default face take fallback faces on the page and in the PDF; a
    character no font has keeps its text in the PDF and the export names it with its page."""
    if not check(engine(client, "file.new", {"pages": 1}).get("ok") is True, "file.new for the fallback text"):
        return
    words = f"Price {ARABIC} and {JAPANESE} end {NO_FONT} done"
    made = engine(client, "frame.create", {"rect": [72, 72, 540, 300], "content": "text", "text": words})
    if not check(made.get("ok") is True, f"frame.create with Arabic and Japanese: {made}"):
        return

    # On the page: the scripts drawn from fallback faces differ from the same text drawn as boxes.
    with_fallback = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    switched = engine(client, "document.preferences", {"glyphFallback": False})
    check(switched.get("ok") is True, f"document.preferences glyphFallback false: {switched}")
    boxes = client.call("ui.render", {"page": 0, "scale": 1}, timeout=120)
    engine(client, "document.preferences", {"glyphFallback": True})
    check(with_fallback.get("ok") is True and boxes.get("ok") is True
          and with_fallback["result"].get("pngBase64") != boxes["result"].get("pngBase64"),
          "the page drawn with fallback faces differs from the page of missing-glyph boxes")

    target = os.path.join(write_root, "fallback.pdf")
    reply = engine(client, "file.exportPdf", {"path": target})
    if not check(reply.get("ok") is True and os.path.exists(target), f"file.exportPdf of the fallback text: {reply}"):
        return
    warnings = " ".join(reply["result"].get("warnings", []))
    check("U+10FFFD" in warnings and "page 1" in warnings,
          f"the export names the character without a glyph and its page: {warnings}")
    check("U+0645" not in warnings and "U+3053" not in warnings,
          f"no Arabic or Japanese character is reported missing: {warnings}")
    if not shutil.which("pdftotext") or not shutil.which("pdffonts"):
        skip("Poppler's tools are not installed")
        return
    text, _ = tool_text(["pdftotext", "-enc", "UTF-8", target, "-"], env)
    flat = "".join((text or "").split())
    for word in ("Price", JAPANESE, "end", NO_FONT, "done"):
        check(word.replace(" ", "") in flat, f"pdftotext gives back {word!r}: {text!r}")
    arabic_letters = [c for c in ARABIC if not c.isspace()]
    check(all(c in flat for c in arabic_letters), f"pdftotext gives back every Arabic letter: {text!r}")
    fonts, _ = tool_text(["pdffonts", target], env)
    # The listing's rows after its two heading lines, each named "SUBSET+PostScriptName".
    names = [row.split()[0].split("+")[-1] for row in (fonts or "").splitlines()[2:] if row.split()]
    japanese = [n for n in names if "IPA" in n or "CJK" in n or "JP" in n]
    # The Arabic face is whichever the system's fonts give the document, not always one named for Arabic.
    arabic = [n for n in names if n not in japanese and not n.startswith("SourceSerif4")]
    check(japanese and arabic, f"an Arabic and a Japanese face are embedded: {fonts}")
    if shutil.which("qpdf"):
        done, _ = e2e.tool_output(["qpdf", "--check", target], env, timeout=120)
        check(done is not None and done.returncode == 0, "qpdf --check accepts the fallback PDF")


def magick():
    return shutil.which("magick") or shutil.which("convert")


def check_cmyk_jpeg_pdfa(client, env, write_root):
    """A placed CMYK JPEG under PDF/A-2b is converted to RGB: the file is written, has no device CMYK and
    Ghostscript renders it."""
    tool = magick()
    if tool is None:
        skip("ImageMagick is not installed")
        return
    jpeg = os.path.join(write_root, "cmyk.jpg")
    done, failure = e2e.tool_output([tool, "-size", "64x48", "gradient:red-blue", "-colorspace", "CMYK",
                                     "-quality", "90", jpeg], env)
    if not check(done is not None and done.returncode == 0 and os.path.exists(jpeg),
                 f"ImageMagick writes a CMYK JPEG: {failure}"):
        return
    identified, _ = tool_text([tool, "identify", "-format", "%[colorspace]", jpeg] if tool.endswith("magick")
                              else ["identify", "-format", "%[colorspace]", jpeg], env)
    check(identified is not None and "CMYK" in identified, f"the fixture is a CMYK JPEG: {identified}")
    if not check(engine(client, "file.new", {"pages": 1}).get("ok") is True, "file.new for the CMYK JPEG"):
        return
    placed = engine(client, "file.place", {"path": jpeg, "x": 72, "y": 72, "width": 200})
    if not check(placed.get("ok") is True, f"file.place of the CMYK JPEG: {placed}"):
        return
    target = os.path.join(write_root, "cmyk-jpeg-a2b.pdf")
    reply = engine(client, "file.exportPdf", {"path": target, "standard": "a2b"})
    if not check(reply.get("ok") is True and os.path.exists(target), f"PDF/A-2b export with a CMYK JPEG: {reply}"):
        return
    warnings = " ".join(reply["result"].get("warnings", []))
    check("CMYK JPEG was converted to RGB" in warnings, f"the export says the JPEG was converted: {warnings}")
    if shutil.which("qpdf"):
        shown, _ = tool_text(["qpdf", "--qdf", "--object-streams=disable", target, "-"], env)
        check(shown is not None and "/DeviceCMYK" not in shown, "the PDF/A file holds no device CMYK")
        done, _ = e2e.tool_output(["qpdf", "--check", target], env, timeout=120)
        check(done is not None and done.returncode == 0, "qpdf --check accepts the PDF/A file")
    else:
        skip("qpdf is not installed")
    if shutil.which("gs"):
        done, _ = e2e.tool_output(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", target], env,
                                  timeout=120)
        errors = (done.stdout + done.stderr).decode(errors="replace") if done is not None else "not run"
        check(done is not None and done.returncode == 0 and "Error" not in errors,
              f"Ghostscript reads the PDF/A file: {errors}")
    else:
        skip("Ghostscript is not installed")


def exported_x4_without_rgb(client, env, target, source, content):
    """The document exported under PDF/X-4 to `target` and read by qpdf: no DeviceRGB colour space and no RGB
    colour operator in `content`; the export's reply and qpdf's text of the file (None when not written)."""
    reply = engine(client, "file.exportPdf", {"path": target, "standard": "x4"})
    if not check(reply.get("ok") is True and os.path.exists(target), f"PDF/X-4 export of {source}: {reply}"):
        return reply, None
    text, _ = tool_text(["qpdf", "--qdf", "--object-streams=disable", target, "-"], env, timeout=120)
    text = text or ""
    check(bool(text) and "/DeviceRGB" not in text, "the PDF/X-4 file names no DeviceRGB colour space")
    check(not any(line.endswith((" rg", " RG")) for line in text.splitlines()),
          f"no RGB colour operators in the {content}")
    return reply, text


def check_rgb_gradient_pdfx4(client, env, write_root):
    """An RGB gradient and an RGB fill under PDF/X-4 are separated into CMYK: the page content holds no device
    RGB colours and no RGB shading, the file carries its output intent and the modification dates."""
    if not check(engine(client, "file.new", {"pages": 1}).get("ok") is True, "file.new for the RGB gradient"):
        return
    made = engine(client, "frame.create", {"rect": [72, 72, 400, 300], "content": "graphic"})
    if not check(made.get("ok") is True, f"frame.create for the gradient: {made}"):
        return
    frame = made["result"]["id"]
    graded = engine(client, "object.gradient", {"ids": [frame], "stops": [
        {"location": 0, "color": [255, 0, 0]}, {"location": 100, "color": [0, 0, 255]}]})
    check(graded.get("ok") is True, f"object.gradient with RGB stops: {graded}")
    swatched = engine(client, "swatch.create", {"name": "Screen Green", "color": "#20c040"})
    check(swatched.get("ok") is True, f"swatch.create of an RGB swatch: {swatched}")
    second = engine(client, "frame.create", {"rect": [72, 320, 400, 500], "content": "graphic"})
    if check(second.get("ok") is True, f"frame.create for the RGB fill: {second}"):
        engine(client, "object.fill", {"ids": [second["result"]["id"]], "swatch": "Screen Green"})
    target = os.path.join(write_root, "rgb-x4.pdf")
    if not shutil.which("qpdf"):
        skip("qpdf is not installed")
        return
    _, text = exported_x4_without_rgb(client, env, target, "RGB content", "page content")
    if text is None:
        return
    lines = text.splitlines()
    check(any(line.endswith(" k") for line in lines) and "/DeviceCMYK" in text, "the colours are CMYK")
    check("/GTS_PDFX" in text and "/ModDate" in text, "the output intent and the modification date are written")
    meta, _ = tool_text(["pdfinfo", "-meta", target], env) if shutil.which("pdfinfo") else (None, None)
    if meta is not None:
        check("xmp:ModifyDate" in meta and "xmp:MetadataDate" in meta and "PDF/X-4" in meta,
              f"the XMP names PDF/X-4 and both dates: {meta[:400]}")
    if shutil.which("gs"):
        done, _ = e2e.tool_output(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", target], env,
                                  timeout=120)
        check(done is not None and done.returncode == 0, "Ghostscript reads the PDF/X-4 file")


# PostScript pages in device RGB that Ghostscript writes as PDF: a red square and a blue line, and a 64 × 48
# red-to-blue image.
RGB_DRAWING = """%!PS
<< /PageSize [200 100] >> setpagedevice
1 0 0 setrgbcolor 10 10 80 80 rectfill
0 0 1 setrgbcolor 4 setlinewidth 110 10 moveto 190 90 lineto stroke
showpage
"""
RGB_IMAGE = """%!PS
<< /PageSize [200 150] >> setpagedevice
/row 192 string def
0 1 63 { /x exch def row x 3 mul x 4 mul put row x 3 mul 1 add 0 put row x 3 mul 2 add 255 x 4 mul sub put } for
10 10 translate 180 130 scale /DeviceRGB setcolorspace
<< /ImageType 1 /Width 64 /Height 48 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [64 0 0 48 0 0]
   /DataSource { row } >> image
showpage
"""


def check_placed_rgb_pdfs_pdfx4(client, env, write_root):
    """PDFs Ghostscript wrote in device RGB (vector fills and strokes, an RGB image), placed under PDF/X-4, are
    made CMYK: the export is written and names no DeviceRGB, no RGB colour operator and no interpolation; qpdf
    and Ghostscript accept it."""
    if not shutil.which("gs") or not shutil.which("qpdf"):
        skip("Ghostscript or qpdf is not installed")
        return
    made = []
    for name, program in (("rgb-vector", RGB_DRAWING), ("rgb-image", RGB_IMAGE)):
        source, pdf = os.path.join(write_root, name + ".ps"), os.path.join(write_root, name + ".pdf")
        with open(source, "w", encoding="ascii") as out:
            out.write(program)
        done, failure = e2e.tool_output(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                         "-dCompatibilityLevel=1.4", f"-sOutputFile={pdf}", source], env, timeout=120)
        if not check(done is not None and done.returncode == 0 and os.path.exists(pdf),
                     f"Ghostscript writes {name}.pdf: {failure}"):
            return
        made.append(pdf)
    if not check(engine(client, "file.new", {"pages": 1}).get("ok") is True, "file.new for the placed RGB PDFs"):
        return
    for path, y in zip(made, (72, 300)):
        placed = engine(client, "file.place", {"path": path, "x": 72, "y": y, "width": 200})
        check(placed.get("ok") is True, f"file.place of {os.path.basename(path)}: {placed}")
    target = os.path.join(write_root, "placed-rgb-x4.pdf")
    reply, text = exported_x4_without_rgb(client, env, target, "placed RGB PDFs", "placed content")
    if text is None:
        return
    lines = text.splitlines()
    check("/Interpolate true" not in text, "no image asks for interpolation")
    warnings = reply["result"].get("warnings", [])
    check(not any("can't read" in warning for warning in warnings), f"both placed pages are read: {warnings}")
    check("/Subtype /Image" in text and "/DeviceCMYK" in text and any(line.endswith(" k") for line in lines),
          "the placed image and colours are in CMYK")
    done, _ = e2e.tool_output(["qpdf", "--check", target], env, timeout=120)
    check(done is not None and done.returncode == 0, "qpdf --check accepts the PDF/X-4 file")
    done, _ = e2e.tool_output(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", target], env,
                              timeout=120)
    errors = (done.stdout + done.stderr).decode(errors="replace") if done is not None else "not run"
    check(done is not None and done.returncode == 0 and "Error" not in errors, f"Ghostscript reads it: {errors}")


def check_merged_book(client, env, write_root):
    """book.exportPdf writes a PDF 1.7 file with an XMP packet and the modification date."""
    chapters = [os.path.join(write_root, name) for name in ("book-1.vmd", "book-2.vmd")]
    for pages, path in zip((2, 1), chapters):
        made = engine(client, "file.new", {"pages": pages})
        saved = engine(client, "file.save", {"path": path})
        if not check(made.get("ok") is True and saved.get("ok") is True, f"a chapter is saved: {saved}"):
            return
        engine(client, "file.close")
    book = os.path.join(write_root, "merged.vmbook")
    check(engine(client, "book.new", {"path": book}).get("ok") is True, "book.new")
    for path in chapters:
        check(engine(client, "book.add", {"path": path}).get("ok") is True, f"book.add {path}")
    target = os.path.join(write_root, "book.pdf")
    reply = engine(client, "book.exportPdf", {"path": target})
    engine(client, "book.close")
    if not check(reply.get("ok") is True and os.path.exists(target), f"book.exportPdf: {reply}"):
        return
    with open(target, "rb") as handle:
        head = handle.read(8)
    check(head == b"%PDF-1.7", f"the merged book declares PDF 1.7: {head!r}")
    if shutil.which("pdfinfo"):
        meta, _ = tool_text(["pdfinfo", "-meta", target], env)
        check(meta is not None and "<x:xmpmeta" in meta and "xmp:ModifyDate" in meta,
              f"the merged book carries XMP metadata: {(meta or '')[:300]}")
        info, _ = tool_text(["pdfinfo", target], env)
        check(info is not None and e2e.re.search(r"^Pages:\s+3$", info, e2e.re.M) and "ModDate:" in info,
              f"pdfinfo reads three pages and a modification date: {info}")
    if shutil.which("qpdf"):
        done, _ = e2e.tool_output(["qpdf", "--check", target], env, timeout=120)
        check(done is not None and done.returncode == 0, "qpdf --check accepts the merged book")


def check_tagged_structure(client, env, write_root):
    """A tagged export names the document's language and gives each link a Link element over its annotation."""
    if not check(engine(client, "file.new", {"pages": 1}).get("ok") is True, "file.new for the tagged export"):
        return
    text = engine(client, "frame.create", {"rect": [72, 72, 400, 200], "content": "text", "text": "Tagged words"})
    link = engine(client, "frame.create", {"rect": [72, 250, 272, 300], "content": "unassigned"})
    if not check(text.get("ok") is True and link.get("ok") is True, f"frames for the tagged export: {link}"):
        return
    made = engine(client, "hyperlink.create", {"url": "https://example.com/tagged", "ids": [link["result"]["id"]]})
    check(made.get("ok") is True, f"hyperlink.create: {made}")
    target = os.path.join(write_root, "tagged.pdf")
    reply = engine(client, "file.exportPdf", {"path": target, "tagged": True})
    if not check(reply.get("ok") is True and os.path.exists(target), f"tagged file.exportPdf: {reply}"):
        return
    if not shutil.which("qpdf"):
        skip("qpdf is not installed")
        return
    shown, _ = tool_text(["qpdf", "--json", "--json-key=qpdf", target], env, timeout=120)
    parsed = e2e.json.loads(shown or "{}").get("qpdf") or [{}, {}]
    objects = parsed[1].values() if len(parsed) > 1 else []
    values = [o.get("value") for o in objects if isinstance(o, dict) and isinstance(o.get("value"), dict)]
    catalogs = [v for v in values if v.get("/Type") == "/Catalog"]
    check(len(catalogs) == 1 and catalogs[0].get("/Lang") == "u:en-US",
          f"the catalog names the language: {catalogs}")
    links = [v for v in values if v.get("/Type") == "/StructElem" and v.get("/S") == "/Link"]
    annotations = [v for v in values if v.get("/Subtype") == "/Link"]
    check(len(links) == 1 and len(annotations) == 1 and "/StructParent" in annotations[0],
          f"one Link element and one annotation in the parent tree: {links} {annotations}")
    kids = links[0].get("/K", []) if links else []
    check(any(isinstance(k, dict) and k.get("/Type") == "/OBJR" for k in kids), f"the Link holds its annotation: {kids}")

    # The sample's swatch table (five rows of three cells) becomes Table, TR and TD elements.
    if not check(engine(client, "file.newSample").get("ok") is True, "file.newSample for the tagged table"):
        return
    target = os.path.join(write_root, "tagged-sample.pdf")
    reply = engine(client, "file.exportPdf", {"path": target, "tagged": True})
    if not check(reply.get("ok") is True and os.path.exists(target), f"tagged export of the sample: {reply}"):
        return
    shown, _ = tool_text(["qpdf", "--json", "--json-key=qpdf", target], env, timeout=120)
    parsed = e2e.json.loads(shown or "{}").get("qpdf") or [{}, {}]
    values = [o.get("value") for o in (parsed[1].values() if len(parsed) > 1 else [])
              if isinstance(o, dict) and isinstance(o.get("value"), dict)]
    kinds = [v.get("/S") for v in values if v.get("/Type") == "/StructElem"]
    # The header row's cells are TH, the body's TD.
    check(kinds.count("/Table") == 1 and kinds.count("/TR") == 5 and kinds.count("/TH") == 3
          and kinds.count("/TD") == 12,
          f"one Table of five TR, three TH and twelve TD: {sorted(set(kinds))} {kinds.count('/TR')} "
          f"{kinds.count('/TH')} {kinds.count('/TD')}")
    if shutil.which("pdftotext"):
        text, _ = tool_text(["pdftotext", target, "-"], env)
        check(text is not None and "SWATCH" in text, "the table's text is still extracted")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed")
        return 77
    folder = tempfile.mkdtemp(prefix="velmora-pdf-output-")
    try:
        server, display = e2e.start_xvfb()
        if not check(display is not None, "Xvfb starts"):
            return 1
        write_root = os.path.join(folder, "out")
        os.makedirs(write_root)
        env = dict(os.environ, DISPLAY=display, VELMORA_CONFIG_DIR=os.path.join(folder, "profile"),
                   VELMORA_AUTOMATION_WRITE=write_root, VELMORA_AUTOMATION_READ=write_root,
                   ASAN_OPTIONS="detect_leaks=0")
        app = e2e.spawn([program, "--control", "0"], env=env, stdin=e2e.subprocess.DEVNULL,
                        stdout=e2e.subprocess.DEVNULL, stderr=e2e.subprocess.PIPE)
        errors = e2e.Stderr(app.stderr)
        found = errors.wait_for(r"velmora: control server listening on 127\.0\.0\.1:(\d+)\n", 60)
        if not check(found is not None, "the program reports its port"):
            print(errors.text())
            return 1
        client = e2e.served_client(int(found.group(1)))
        if not check(client is not None, "the control port serves"):
            return 1
        check_fallback_text(client, env, write_root)
        check_cmyk_jpeg_pdfa(client, env, write_root)
        check_rgb_gradient_pdfx4(client, env, write_root)
        check_placed_rgb_pdfs_pdfx4(client, env, write_root)
        check_merged_book(client, env, write_root)
        check_tagged_structure(client, env, write_root)
        client.call("app.quit")
        try:
            app.wait(timeout=30)
        except e2e.subprocess.TimeoutExpired:
            pass
        check("runtime error" not in errors.text() and "Sanitizer" not in errors.text(), "no sanitizer reports")
    finally:
        e2e.end_all()
        shutil.rmtree(folder, ignore_errors=True)
    print("FAILURES:" if e2e.FAILURES else "all checks passed", *e2e.FAILURES, sep="\n  ")
    return 1 if e2e.FAILURES else 0


if __name__ == "__main__":
    sys.exit(e2e.exit_status(main()))
