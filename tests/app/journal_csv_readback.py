#!/usr/bin/env python3
"""Reads an exported journal back as a spreadsheet would: the dialect sniffed from the text.

Usage: journal_csv_readback.py CSV EXPECTED_JSON
EXPECTED_JSON: {"separator": ";", "columns": [...], "local_time": "column", "utc_time": "column",
                "rows": [{"column": "value", ...}, ...]}
Fails naming the first thing that differs.
"""
import csv
import datetime
import io
import json
import sys


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def main():
    csv_path, expected_path = sys.argv[1:3]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    with open(csv_path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        fail("no UTF-8 byte-order mark")
    text = raw.decode("utf-8-sig")

    dialect = csv.Sniffer().sniff(text)
    if dialect.delimiter != expected["separator"]:
        fail("sniffed separator %r instead of %r" % (dialect.delimiter, expected["separator"]))
    reader = csv.reader(io.StringIO(text, newline=""), dialect=dialect)
    lines = list(reader)
    header, rows = lines[0], lines[1:]
    if header != expected["columns"]:
        fail("columns %r instead of %r" % (header, expected["columns"]))
    if len(rows) != len(expected["rows"]):
        fail("%d rows instead of %d" % (len(rows), len(expected["rows"])))
    for number, (fields, want) in enumerate(zip(rows, expected["rows"]), start=1):
        if len(fields) != len(header):
            fail("row %d has %d fields instead of %d" % (number, len(fields), len(header)))
        row = dict(zip(header, fields))
        for column, value in want.items():
            if row[column] != value:
                fail("row %d, %s: %r instead of %r" % (number, column, row[column], value))
        # The local time with its offset is the instant that the UTC column holds.
        local = datetime.datetime.strptime(row[expected["local_time"]], "%Y-%m-%d %H:%M:%S.%f %z")
        utc = datetime.datetime.strptime(row[expected["utc_time"]], "%Y-%m-%dT%H:%M:%S.%fZ")
        if local != utc.replace(tzinfo=datetime.timezone.utc):
            fail("row %d: local time %s is not UTC %s" % (number, local, utc))
    print("%d rows read back with separator %r" % (len(rows), dialect.delimiter))


main()
