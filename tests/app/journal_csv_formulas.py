#!/usr/bin/env python3
"""Reads an exported journal back with the csv module and checks that no text opens as a formula.

Usage: journal_csv_formulas.py CSV EXPECTED_JSON
EXPECTED_JSON: {"separator": ";", "number_columns": [...],
                "rows": [{"column": "value", ...}, ...]}
Every field of a text column that starts with "=", "+", "-", "@", a tab or a carriage return
fails; a number column holds whole numbers only. The listed fields must be exactly as given.
Fails naming the first thing that differs.
"""
import csv
import io
import json
import re
import sys

FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def main():
    csv_path, expected_path = sys.argv[1:3]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    with open(csv_path, "rb") as f:
        text = f.read().decode("utf-8-sig")
    lines = list(csv.reader(io.StringIO(text, newline=""), delimiter=expected["separator"]))
    header, rows = lines[0], lines[1:]
    if len(rows) != len(expected["rows"]):
        fail("%d rows instead of %d" % (len(rows), len(expected["rows"])))
    numbers = set(expected["number_columns"])
    if not numbers <= set(header):
        fail("no column %r" % sorted(numbers - set(header)))
    for number, (fields, want) in enumerate(zip(rows, expected["rows"]), start=1):
        if len(fields) != len(header):
            fail("row %d has %d fields instead of %d" % (number, len(fields), len(header)))
        row = dict(zip(header, fields))
        for column, value in row.items():
            if column in numbers:
                if value and not re.fullmatch(r"-?[0-9]+", value):
                    fail("row %d, %s: %r is no whole number" % (number, column, value))
            elif value.startswith(FORMULA_STARTS):
                fail("row %d, %s: %r opens as a formula" % (number, column, value))
        for column, value in want.items():
            if row[column] != value:
                fail("row %d, %s: %r instead of %r" % (number, column, row[column], value))
    print("%d rows read back, no text opens as a formula" % len(rows))


main()
