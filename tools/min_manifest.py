#!/usr/bin/env python3
"""Write an application manifest without its comments and the whitespace
between its tags: the installer stub carries its manifest in a fixed-size
image, where those bytes count. The parsed document stays the same.

usage: min_manifest.py <in.manifest> <out.manifest>
"""
import re
import sys
import xml.etree.ElementTree as ET


def minify(text):
    text = re.sub(r"<!--.*?-->", "", text, flags=re.S)
    text = re.sub(r">\s+<", "><", text)
    # Whitespace runs inside tags (between attributes) become one space.
    text = re.sub(r"<[^>]*>", lambda m: re.sub(r"\s+", " ", m.group(0)), text)
    # Plain ASCII reads the same in any encoding the declaration could name.
    if text.isascii():
        text = re.sub(r'^(<\?xml[^>]*?) encoding="[^"]*"', r"\1", text)
    return text.strip()


def shape(e):
    return (e.tag, sorted(e.attrib.items()), (e.text or "").strip(), [shape(c) for c in e])


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: min_manifest.py <in.manifest> <out.manifest>")
    src = open(sys.argv[1], encoding="utf-8").read()
    out = minify(src)

    # Refuse to write a manifest that would read differently.
    if shape(ET.fromstring(out.encode())) != shape(ET.fromstring(src.encode())):
        sys.exit("min_manifest: the minified manifest differs")
    with open(sys.argv[2], "w", encoding="utf-8", newline="") as f:
        f.write(out)


if __name__ == "__main__":
    main()
