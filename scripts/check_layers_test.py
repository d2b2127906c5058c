#!/usr/bin/env python3
"""Shows that the layer check refuses an include of a higher layer, in the
core and in the programs on top of it, and accepts includes that look down."""
import os
import runpy
import tempfile
import unittest

# The checker's file name has a hyphen, so it is run as a script file and its
# check function taken from the globals it defines.
HERE = os.path.dirname(os.path.abspath(__file__))
check = runpy.run_path(os.path.join(HERE, "check-layers.py"))["check"]


def tree(files):
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


class LayerCheck(unittest.TestCase):
    def test_includes_that_look_down_pass(self):
        root = tree({
            "src/store/A.cpp": '#include "store/A.h"\n#include "mime/B.h"\n#include "platform/C.h"\n',
            "src/message/M.cpp": '#include "store/A.h"\n#include "app/Cfg.h"\n',
            "tools/velmorctl/X.cpp": '#include "message/M.h"\n#include "Local.h"\n',
        })
        self.assertEqual(check(root), [])

    def test_includes_of_higher_layers_fail(self):
        cases = [
            ("src/store/DBI.h", '#include "app/CfgSections.h"\n'),
            ("src/mime/Addresses.cpp", '  #  include "store/StoreDb.h"\n'),
            ("src/text/Utf8.cpp", '#include "platform/Files.h"\n'),
            ("src/search/S.cpp", '#include "rules/Rule.h"\n'),  # a sibling not listed
            ("tools/velmorctl/Y.cpp", '#include "ui/MainWindow.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                faults = check(tree({path: text}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(path + ":1: includes", faults[0])

    def test_an_unknown_folder_is_reported(self):
        faults = check(tree({"src/misc/X.cpp": "int x;\n"}))
        self.assertEqual(len(faults), 1)
        self.assertIn("no place in the layers", faults[0])


if __name__ == "__main__":
    unittest.main()
