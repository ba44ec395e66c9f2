#!/usr/bin/env python3
"""Tests of the letter-case check of the tree's file names."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_file_names as cfn  # noqa: E402


class Clashes(unittest.TestCase):
    def test_cases(self):
        cases = [
            # a header beside one of the same name in another case: the include finds itself
            (["qav/uBox.h", "common/core/ubox.h", "qav/main.cpp"],
             [["common/core/ubox.h", "qav/uBox.h"]]),
            # whole paths, in a folder's name
            (["Docs/a.md", "docs/a.md"], [["Docs/a.md", "docs/a.md"]]),
            # the same name in two folders is no clash, nor are names that differ otherwise
            (["tests/core/ubox_test.cpp", "tests/e2e/ubox_test.cpp", "qav/ubox_window.h",
              "common/core/ubox.h"], []),
            # three spellings make one group
            (["a/X.h", "b/x.h", "c/x.H"], [["a/X.h", "b/x.h", "c/x.H"]]),
            # letters beyond ASCII fold too
            (["ÄB.txt", "äb.txt"], [["ÄB.txt", "äb.txt"]]),
        ]
        for paths, expected in cases:
            with self.subTest(paths=paths):
                self.assertEqual(cfn.clashes(paths), expected)

    def test_a_folder_that_is_no_checkout_is_skipped(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(cfn.main(["check_file_names.py", folder]), 77)


if __name__ == "__main__":
    unittest.main()
