#!/usr/bin/env python3
"""Writes the Word fixture of the text import tests with python-docx.

Usage: word_fixture.py OUT.docx

Headings, a bulleted list, a nested numbered list, a 2 x 3 table and a
paragraph of bold and italic runs, in that order.
"""
import sys

import docx

document = docx.Document()
document.add_heading("Annual Report", level=1)
document.add_paragraph("The year in review.")
document.add_heading("Highlights", level=2)
document.add_paragraph("First bullet", style="List Bullet")
document.add_paragraph("Second bullet", style="List Bullet")
document.add_paragraph("Step one", style="List Number")
document.add_paragraph("Step one detail", style="List Number 2")
document.add_paragraph("Step two", style="List Number")
table = document.add_table(rows=2, cols=3)
for r, row in enumerate([["Region", "Sales", "Share"], ["North", "120", "40%"]]):
    for c, text in enumerate(row):
        table.cell(r, c).text = text
closing = document.add_paragraph("Plain ")
closing.add_run("bold").bold = True
closing.add_run(" and ")
closing.add_run("italic").italic = True
closing.add_run(" words.")
document.save(sys.argv[1])
