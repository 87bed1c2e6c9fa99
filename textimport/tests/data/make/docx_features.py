#!/usr/bin/env python3
"""Writes a Word file with python-docx holding what word processors write
and simple readers lose.

Usage: docx_features.py OUT.docx

In order: two headings numbered through an outline list whose levels have
the format "none" (as LibreOffice attaches its outline numbering), a
paragraph with a hyperlink, a footnote referenced once, an endnote and an
inline content control, a framed drop cap and the paragraph it starts, a
table with a horizontal and a vertical merge and a cell wrapped in a content
control, and a paragraph holding a private-use character in a symbol font.
"""
import sys

import docx
from docx.opc.constants import CONTENT_TYPE as CT
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.opc.packuri import PackURI
from docx.opc.part import Part
from docx.oxml import parse_xml

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS = f'xmlns:w="{W}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def notes_part(document, kind, texts):
    """Adds a footnotes or endnotes part with the separators and one note per text."""
    tag = kind[:-1]
    notes = [f'<w:{tag} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:{tag}>',
             f'<w:{tag} w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p>'
             f'</w:{tag}>']
    ref = "footnoteRef" if kind == "footnotes" else "endnoteRef"
    for number, text in enumerate(texts, start=1):
        notes.append(f'<w:{tag} w:id="{number}"><w:p><w:r><w:{ref}/></w:r><w:r><w:t xml:space="preserve"> {text}'
                     f'</w:t></w:r></w:p></w:{tag}>')
    blob = f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:{kind} {NS}>{"".join(notes)}</w:{kind}>'
    content = CT.WML_FOOTNOTES if kind == "footnotes" else CT.WML_ENDNOTES
    relation = RT.FOOTNOTES if kind == "footnotes" else RT.ENDNOTES
    part = Part(PackURI(f"/word/{kind}.xml"), content, blob.encode("utf-8"), document.part.package)
    document.part.relate_to(part, relation)


def add_list(document, number, levels):
    """A list definition of the levels' XML and an instance of it, both numbered `number`."""
    numbering = document.part.numbering_part.element
    abstract = parse_xml(f'<w:abstractNum {NS} w:abstractNumId="{number}">{levels}</w:abstractNum>')
    # Definitions come before every instance.
    first_num = numbering.find(f"{{{W}}}num")
    if first_num is not None:
        first_num.addprevious(abstract)
    else:
        numbering.append(abstract)
    numbering.append(parse_xml(f'<w:num {NS} w:numId="{number}"><w:abstractNumId w:val="{number}"/></w:num>'))


def outline_numbering(document):
    """A list whose levels are tied to the heading styles and draw no label."""
    levels = "".join(f'<w:lvl w:ilvl="{i}"><w:start w:val="1"/><w:numFmt w:val="none"/><w:lvlText w:val=""/>'
                     f'<w:pStyle w:val="Heading{i + 1}"/><w:lvlJc w:val="left"/></w:lvl>' for i in range(2))
    add_list(document, 90, '<w:multiLevelType w:val="multilevel"/>' + levels)
    for level in range(2):
        style = document.styles[f"Heading {level + 1}"]
        ppr = style.element.get_or_add_pPr()
        ppr.insert(0, parse_xml(f'<w:numPr {NS}><w:ilvl w:val="{level}"/><w:numId w:val="90"/></w:numPr>'))


def run_xml(text):
    return f'<w:r {NS}><w:t xml:space="preserve">{text}</w:t></w:r>'


def main():
    document = docx.Document()
    outline_numbering(document)
    document.add_heading("Prices", level=1)

    paragraph = document.add_paragraph("See ")
    link = document.part.relate_to("https://example.org/", RT.HYPERLINK, is_external=True)
    paragraph._p.append(parse_xml(f'<w:hyperlink {NS} r:id="{link}">{run_xml("the site")}</w:hyperlink>'))
    paragraph._p.append(parse_xml(run_xml(" for more.")))
    paragraph._p.append(parse_xml(f'<w:r {NS}><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
                                  f'<w:footnoteReference w:id="1"/></w:r>'))
    paragraph._p.append(parse_xml(run_xml(" Sources")))
    paragraph._p.append(parse_xml(f'<w:r {NS}><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
                                  f'<w:endnoteReference w:id="1"/></w:r>'))
    paragraph._p.append(parse_xml(run_xml(" as of ")))
    paragraph._p.append(parse_xml(f'<w:sdt {NS}><w:sdtPr><w:alias w:val="Date"/></w:sdtPr><w:sdtContent>'
                                  f'{run_xml("1 May 2024")}</w:sdtContent></w:sdt>'))
    paragraph._p.append(parse_xml(run_xml(".")))
    notes_part(document, "footnotes", ["A note about prices."])
    notes_part(document, "endnotes", ["The market survey."])

    document.add_heading("Stock", level=2)
    drop = document.add_paragraph("D")
    drop._p.get_or_add_pPr().append(parse_xml(f'<w:framePr {NS} w:dropCap="drop" w:lines="3" w:wrap="around" '
                                              f'w:vAnchor="text" w:hAnchor="text"/>'))
    document.add_paragraph("rop cap opens this paragraph.")

    table = document.add_table(rows=4, cols=3)
    cells = [["Item", "Price", "Stock"], ["Tea", "3.50", "12"], ["Cake", "2.00", "4"], ["Total", "", ""]]
    for r, row in enumerate(cells):
        for c, text in enumerate(row):
            table.cell(r, c).text = text
    # "Total" spans two columns; the stock of cake spans its row and the next.
    table.cell(3, 0).merge(table.cell(3, 1))
    table.cell(2, 2).merge(table.cell(3, 2))
    table.cell(3, 0).text = "Total"
    # The price of tea sits in a content control around its cell.
    tea_price = table.rows[1]._tr.tc_lst[1]
    sdt = parse_xml(f'<w:sdt {NS}><w:sdtPr><w:alias w:val="Price"/></w:sdtPr><w:sdtContent/></w:sdt>')
    tea_price.addprevious(sdt)
    sdt[1].append(tea_price)

    symbols = document.add_paragraph("Call us ")
    symbols._p.append(parse_xml(f'<w:r {NS}><w:rPr><w:rFonts w:ascii="Symbol" w:hAnsi="Symbol"/></w:rPr>'
                                f'<w:t>\ue000</w:t></w:r>'))
    symbols._p.append(parse_xml(run_xml(" any day.")))
    document.save(sys.argv[1])


if __name__ == "__main__":
    main()
