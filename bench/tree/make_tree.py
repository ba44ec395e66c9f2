#!/usr/bin/env python3
"""A node_modules-like tree for the tree benchmark, the same bytes on every run:
   make_tree.py FOLDER [--files 20000] [--folders 2000] [--seed 1]
2,000 folders nested up to six deep (packages, their lib/ and test/ folders),
20,000 files of 1-64 KiB spread over them, and bin/tool.exe for the install
package's main program. The bytes are slices of a 48 MiB pool of words: text
that compresses about as program sources do, with repeats between files that
a solid coder can find (pool larger than a 16 MiB dictionary).
A marker file records the arguments; a tree that matches is kept."""
import argparse
import os
import random
import shutil

WORDS = ("function return const var let this require module exports default if else for "
         "while null undefined true false new typeof object string number array prototype "
         "callback promise resolve reject async await import from class extends super").split()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--folders", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    marker = os.path.join(a.folder, ".tree-marker")
    want = f"files={a.files} folders={a.folders} seed={a.seed} v1\n"
    if os.path.exists(marker) and open(marker).read() == want:
        return
    shutil.rmtree(a.folder, ignore_errors=True)
    rnd = random.Random(a.seed)
    vocab = WORDS + ["".join(rnd.choices("abcdefghijklmnopqrstuvwxyz_", k=rnd.randint(3, 12)))
                     for _ in range(6000)]
    pool = " ".join(rnd.choices(vocab, k=8_000_000)).encode()[: 48 << 20]

    tree = os.path.join(a.folder, "tree")
    folders = [("", 0)]  # relative path, depth
    for i in range(a.folders - 1):
        parent, depth = rnd.choice([f for f in folders if f[1] < 6])
        kind = rnd.choice(["pkg", "lib", "test", "dist", "src"])
        name = f"{kind}-{i:04d}" if kind == "pkg" else f"{kind}{i}"
        folders.append((os.path.join(parent, name), depth + 1))
    for path, _ in folders:
        os.makedirs(os.path.join(tree, path), exist_ok=True)
    os.makedirs(os.path.join(tree, "bin"), exist_ok=True)
    with open(os.path.join(tree, "bin", "tool.exe"), "wb") as f:
        f.write(b"MZ" + rnd.randbytes(4094))
    for i in range(a.files - 1):
        folder = folders[i % len(folders)][0]
        size = rnd.randint(1024, 65536)
        at = rnd.randrange(len(pool) - size)
        ext = rnd.choice([".js", ".js", ".js", ".json", ".md", ".ts", ".map"])
        with open(os.path.join(tree, folder, f"file{i}{ext}"), "wb") as f:
            f.write(pool[at:at + size])
    with open(marker, "w") as f:
        f.write(want)


if __name__ == "__main__":
    main()
