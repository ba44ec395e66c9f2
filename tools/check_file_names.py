#!/usr/bin/env python3
"""Fail when two files of the tree have names that differ only in letter case.

The programs are built and used on file systems that ignore case. Two whole
paths that differ only in case cannot both exist there; two file names that
do (qav/Box.h and common/core/box.h) make `#include "box.h"` in qav/Box.h
find the file itself, as the including file's own folder is searched first.

usage: check_file_names.py <tree>
Checks the files git tracks in <tree>. Exits 0 when no names clash, 1 when
some do, 77 when <tree> is no git checkout (the test is then skipped).
"""
import collections
import os
import subprocess
import sys


def clashes(paths):
    """Groups of paths whose whole paths, or file names, are equal but for case."""
    found = []
    for key in (lambda p: p, lambda p: p.rsplit("/", 1)[-1]):
        spellings = collections.defaultdict(set)
        for path in paths:
            spellings[key(path).casefold()].add(key(path))
        for names in spellings.values():
            group = sorted(p for p in paths if key(p) in names)
            if len(names) > 1 and group not in found:
                found.append(group)
    return found


def tracked(tree):
    """The paths git tracks, None when <tree> is no checkout; a git that fails fails the check."""
    if not os.path.exists(os.path.join(tree, ".git")):
        return None
    result = subprocess.run(["git", "-C", tree, "ls-files", "-z"], capture_output=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode(errors="replace"))
        raise SystemExit(f"git ls-files failed in {tree}")
    return [p for p in result.stdout.decode("utf-8", "surrogateescape").split("\0") if p]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    paths = tracked(argv[1])
    if paths is None:
        print(f"{argv[1]} is no git checkout: file names not checked")
        return 77
    found = clashes(paths)
    for group in found:
        print("names differ only in letter case: " + ", ".join(group))
    if not found:
        print(f"{len(paths)} files, no two names differ only in letter case")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
