#!/usr/bin/env python3
"""Refuses an include that runs against the layers' arrows.

Usage: check-layers.py ARROWS SOURCE_ROOT [QT_INCLUDE_ROOT]

ARROWS is the table of cmake/LayerArrows.txt. Every .h and .cpp file in the folders the table
names is read; a quoted include that starts with a folder name must be allowed by the table, and
an include of a Qt header must name a module the folder may use (without QT_INCLUDE_ROOT the
module of a class header is not known, and only "no Qt at all" is checked). A header listed under
"private:" may be included by its own folder only. Prints one line per wrong include and exits 1
when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_arrows(path):
    arrows, qt, private = {}, {}, set()
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            head, sep, rest = line.partition(":")
            if not sep:
                sys.exit(f"{path}:{number}: expected 'folder: entries'")
            words = head.split()
            if len(words) == 2 and words[0] == "qt":
                qt[words[1]] = set(rest.split())
            elif words == ["private"]:
                private |= set(rest.split())
            elif len(words) == 1:
                arrows[words[0]] = set(rest.split())
            else:
                sys.exit(f"{path}:{number}: expected 'folder:' or 'qt folder:'")
    for folder, allowed in arrows.items():
        for entry in allowed:
            if entry.split("/", 1)[0] not in arrows:
                sys.exit(f"{path}: {folder} names {entry}, which is no folder of the table")
    for header in private:
        if header.split("/", 1)[0] not in arrows or "/" not in header:
            sys.exit(f"{path}: private header {header} is in no folder of the table")
    return arrows, qt, private


def qt_module(header, qt_root):
    """The Qt module of an included header: QtSql for <QtSql/QSqlQuery> or <QSqlQuery>."""
    if "/" in header:
        return header.split("/", 1)[0]
    if qt_root:
        for module in sorted(os.listdir(qt_root)):
            if os.path.isfile(os.path.join(qt_root, module, header)):
                return module
    return None


def is_qt(header):
    return re.match(r"^Qt[A-Za-z]*(/|$)|^Q[A-Z][A-Za-z]*$", header) is not None


def check(arrows_path, root, qt_root=None):
    arrows, qt, private = read_arrows(arrows_path)
    faults = []
    for folder in sorted(arrows):
        base = os.path.join(root, folder)
        for directory, _, files in sorted(os.walk(base)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        found = INCLUDE.match(line)
                        if not found:
                            continue
                        bracket, header = found.groups()
                        where = f"{shown}:{number}: {folder} includes {header}"
                        if bracket == '"':
                            target = header.split("/", 1)[0]
                            if "/" not in header or target not in arrows or target == folder:
                                continue
                            if header in private:
                                faults.append(f"{where}, which only {target} may include")
                            elif target not in arrows[folder] and header not in arrows[folder]:
                                faults.append(f"{where}, against the arrows")
                        elif is_qt(header):
                            modules = qt.get(folder)
                            if modules is None:
                                faults.append(f"{where}, but {folder} knows no Qt")
                            elif "*" not in modules:
                                module = qt_module(header, qt_root)
                                if module is not None and module not in modules:
                                    faults.append(f"{where}, from {module}, which {folder} "
                                                  f"may not use")
    return faults


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    faults = check(*sys.argv[1:])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers' arrows "
              f"(allowed arrows: {sys.argv[1]})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
