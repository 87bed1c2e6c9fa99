#!/usr/bin/env python3
"""Writes a Word file with python-docx holding what cells, notes and fields
carry and simple readers lose.

Usage: docx_cells.py OUT.docx

In order: a table whose cells hold formatted runs in a character style, a
row wrapped in a content control, a footnote referenced from a cell, a
numbered list paragraph and a table nested in a cell; a paragraph with a
link to a bookmark and a table-of-contents entry (a hyperlink field holding
a page reference); a footnote holding a web link; symbol characters in the
Symbol and Wingdings fonts (one without a Unicode counterpart); a paragraph
whose mark is a tracked deletion; a picture inside alternate content, as
LibreOffice writes a text box; and the bookmarked paragraph.
"""
import sys

import docx
from docx.opc.constants import CONTENT_TYPE as CT
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.opc.packuri import PackURI
from docx.opc.part import Part
from docx.oxml import parse_xml

from docx_features import add_list

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS = (f'xmlns:w="{W}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
      'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
      'xmlns:v="urn:schemas-microsoft-com:vml"')


def run_xml(text, rpr=""):
    return f'<w:r {NS}>{f"<w:rPr>{rpr}</w:rPr>" if rpr else ""}<w:t xml:space="preserve">{text}</w:t></w:r>'


def footnotes_part(document, notes):
    """A footnotes part with the separators and one note per list of inner runs."""
    items = ['<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>',
             '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r>'
             '</w:p></w:footnote>']
    for number, inner in enumerate(notes, start=1):
        items.append(f'<w:footnote w:id="{number}"><w:p><w:r><w:footnoteRef/></w:r>{inner}</w:p></w:footnote>')
    part = Part(PackURI("/word/footnotes.xml"), CT.WML_FOOTNOTES, b"", document.part.package)
    # A web link in a note is a relationship of the notes part.
    link = part.relate_to("https://market.example/", RT.HYPERLINK, is_external=True)
    blob = f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:footnotes {NS}>{"".join(items)}</w:footnotes>'
    part._blob = blob.replace("LINK", link).encode("utf-8")
    document.part.relate_to(part, RT.FOOTNOTES)


def note_ref(number):
    return parse_xml(f'<w:r {NS}><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
                     f'<w:footnoteReference w:id="{number}"/></w:r>')


def field(parent, instruction, shown):
    """A complex field of the instruction with the runs it shows, into a paragraph or a hyperlink."""
    for xml in (f'<w:r {NS}><w:fldChar w:fldCharType="begin"/></w:r>',
                f'<w:r {NS}><w:instrText xml:space="preserve">{instruction}</w:instrText></w:r>',
                f'<w:r {NS}><w:fldChar w:fldCharType="separate"/></w:r>'):
        parent.append(parse_xml(xml))
    for xml in shown:
        parent.append(parse_xml(xml))
    parent.append(parse_xml(f'<w:r {NS}><w:fldChar w:fldCharType="end"/></w:r>'))


def numbered_list(document):
    """A decimal list (its own definition) for the list paragraphs in a cell."""
    add_list(document, 70, '<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>'
                           '<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>')


def main():
    document = docx.Document()
    numbered_list(document)
    footnotes_part(document, [run_xml(" Baked daily."),
                              run_xml(" Prices from ") + f'<w:hyperlink {NS} r:id="LINK">{run_xml("the market")}'
                              f'</w:hyperlink>' + run_xml(".")])
    document.add_heading("Cells", level=1)

    table = document.add_table(rows=4, cols=2)
    head = table.cell(0, 0).paragraphs[0]
    head.add_run("Na").bold = True
    head.add_run("me").italic = True
    table.cell(0, 1).paragraphs[0].add_run("Value", style="Strong")
    table.cell(1, 0).text = "Tea"
    table.cell(1, 1).text = "3.50"
    cake = table.cell(2, 0).paragraphs[0]
    cake.add_run("Cake")
    cake._p.append(note_ref(1))
    table.cell(2, 1).text = "2.00"
    steps = table.cell(3, 0).paragraphs[0]
    steps.add_run("First step")
    steps._p.get_or_add_pPr().append(parse_xml(f'<w:numPr {NS}><w:ilvl w:val="0"/><w:numId w:val="70"/></w:numPr>'))
    table.cell(3, 0).add_paragraph("Second step")._p.get_or_add_pPr().append(
        parse_xml(f'<w:numPr {NS}><w:ilvl w:val="0"/><w:numId w:val="70"/></w:numPr>'))
    nested = table.cell(3, 1).add_table(rows=2, cols=2)
    for r, row in enumerate([["a", "b"], ["c", "d"]]):
        for c, text in enumerate(row):
            nested.cell(r, c).text = text
    # The second row sits in a content control, as a repeating section does.
    tea_row = table.rows[1]._tr
    sdt = parse_xml(f'<w:sdt {NS}><w:sdtPr><w:alias w:val="Row"/></w:sdtPr><w:sdtContent/></w:sdt>')
    tea_row.addprevious(sdt)
    sdt[1].append(tea_row)

    paragraph = document.add_paragraph("See ")
    paragraph._p.append(parse_xml(f'<w:hyperlink {NS} w:anchor="total">{run_xml("the total")}</w:hyperlink>'))
    paragraph._p.append(parse_xml(run_xml(" or ")))
    # A table-of-contents entry as Word writes one: a link to the bookmark
    # whose page number is a page reference field.
    entry = parse_xml(f'<w:hyperlink {NS} w:anchor="total">{run_xml("Total, page ")}</w:hyperlink>')
    paragraph._p.append(entry)
    field(entry, " PAGEREF total \\h ", [run_xml("1")])
    paragraph._p.append(parse_xml(run_xml(".")))

    noted = document.add_paragraph("Sources")
    noted._p.append(note_ref(2))

    symbols = document.add_paragraph("Symbols ")
    for font, code in (("Symbol", "F061"), ("Wingdings", "F027")):
        symbols._p.append(parse_xml(f'<w:r {NS}><w:sym w:font="{font}" w:char="{code}"/></w:r>'))
    symbols._p.append(parse_xml(run_xml(" end.")))

    joined = document.add_paragraph("Joined ")
    joined._p.get_or_add_pPr().append(parse_xml(f'<w:rPr {NS}><w:del w:id="90" w:author="A" '
                                                f'w:date="2024-01-01T00:00:00Z"/></w:rPr>'))
    document.add_paragraph("together.")

    boxed = document.add_paragraph("Boxed ")
    boxed._p.append(parse_xml(
        f'<w:r {NS}><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor distT="0" distB="0" '
        f'distL="0" distR="0" simplePos="0" relativeHeight="2" behindDoc="0" locked="0" layoutInCell="1" '
        f'allowOverlap="1"><wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="column"><wp:posOffset>0'
        f'</wp:posOffset></wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset>'
        f'</wp:positionV><wp:extent cx="914400" cy="914400"/><wp:wrapSquare wrapText="bothSides"/>'
        f'<wp:docPr id="5" name="Frame1"/><a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/'
        f'word/2010/wordprocessingShape"><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:drawing/></w:r></w:p>'
        f'</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>'
        f'</mc:Choice><mc:Fallback><w:pict><v:rect style="width:72pt;height:72pt"><v:textbox><w:txbxContent>'
        f'<w:p><w:r><w:pict/></w:r></w:p></w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback>'
        f'</mc:AlternateContent></w:r>'))
    boxed._p.append(parse_xml(run_xml("picture.")))

    total = document.add_paragraph()
    total._p.append(parse_xml(f'<w:bookmarkStart {NS} w:id="7" w:name="total"/>'))
    total._p.append(parse_xml(run_xml("Total is 5.50")))
    total._p.append(parse_xml(f'<w:bookmarkEnd {NS} w:id="7"/>'))
    document.save(sys.argv[1])


if __name__ == "__main__":
    main()
