"""The layer check on small trees: what it refuses and what it lets pass."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-layers.py")
module_source = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(check_layers)

ARROWS = """
base:
link:      base
card:      link base
register:  card/Record.h
private:   link/State.h
qt register: QtCore QtSql
"""

# (what, file, its text, the faults expected as "file:line")
CASES = [
    ("a downward include", "card/Channel.cpp", '#include "link/Link.h"\n', []),
    ("the folder's own header", "link/Link.cpp", '#include "link/Link.h"\n', []),
    ("a generated file beside the source", "link/Link.cpp", '#include "moc_Link.cpp"\n', []),
    ("an upward include", "link/Link.cpp", '#include "base/Wipe.h"\n#include "card/Kinds.h"\n',
     ["link/Link.cpp:2"]),
    ("a skipped layer's header past the one allowed", "register/Store.cpp",
     '#include "card/Record.h"\n#include "card/Channel.h"\n', ["register/Store.cpp:2"]),
    ("a header of a folder without arrows", "base/Wipe.cpp", '  # include "link/Link.h"\n',
     ["base/Wipe.cpp:1"]),
    ("Qt in a folder that knows none", "card/Channel.h", "#include <QString>\n",
     ["card/Channel.h:1"]),
    ("Qt by module path in a folder that knows none", "link/Link.h", "#include <QtCore/QString>\n",
     ["link/Link.h:1"]),
    ("Qt SQL and Core in the register", "register/Store.cpp",
     "#include <QSqlQuery>\n#include <QString>\n", []),
    ("widgets in the register", "register/Store.cpp", "#include <QString>\n#include <QWidget>\n",
     ["register/Store.cpp:2"]),
    ("a private header in its own folder", "link/Link.cpp", '#include "link/State.h"\n', []),
    ("a private header from a folder above", "card/Channel.cpp",
     '#include "link/Link.h"\n#include "link/State.h"\n', ["card/Channel.cpp:2"]),
    ("the standard library anywhere", "base/Wipe.h", "#include <cstdint>\n#include <span>\n", []),
]


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for what, path, text, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {"arrows.txt": ARROWS, path: text,
                                 "qt/QtCore/QString": "", "qt/QtSql/QSqlQuery": "",
                                 "qt/QtWidgets/QWidget": ""})
                faults = check_layers.check(os.path.join(root, "arrows.txt"), root,
                                            os.path.join(root, "qt"))
                self.assertEqual([f.split(": ", 1)[0] for f in faults], expected, faults)

    def test_table_naming_no_folder_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"arrows.txt": "link: bsae\nbase:\n"})
            with self.assertRaises(SystemExit):
                check_layers.check(os.path.join(root, "arrows.txt"), root)

    def test_private_header_of_no_folder_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"arrows.txt": "base:\nprivate: lnik/State.h\n"})
            with self.assertRaises(SystemExit):
                check_layers.check(os.path.join(root, "arrows.txt"), root)

    def test_program_exit_status(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"arrows.txt": ARROWS, "link/Link.cpp": '#include "card/Kinds.h"\n'})
            sys.argv = [SCRIPT, os.path.join(root, "arrows.txt"), root]
            self.assertEqual(check_layers.main(), 1)
            os.remove(os.path.join(root, "link/Link.cpp"))
            self.assertEqual(check_layers.main(), 0)


if __name__ == "__main__":
    unittest.main()
