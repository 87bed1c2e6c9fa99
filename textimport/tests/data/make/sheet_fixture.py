#!/usr/bin/env python3
"""Writes the Excel fixture of the text import tests with openpyxl.

Usage: sheet_fixture.py OUT.xlsx

Sheet "People": a header row, a blank row, then rows of text, numbers,
booleans and a date. Sheet "Totals": one header and one value.
"""
import datetime
import sys

import openpyxl

book = openpyxl.Workbook()
people = book.active
people.title = "People"
people.append(["Name", "Age", "Member", "Joined", "Score"])
people.append([])
people.append(["Ada", 36, True, datetime.date(2024, 1, 1), 2.5])
people.append(["Bob", 3.0, False, None, -0.0])
totals = book.create_sheet("Totals")
totals["B2"] = "Total"
totals["B3"] = 1e20
book.save(sys.argv[1])
