#!/usr/bin/env python3
"""Draws the benchmarks' throughput per tool and set as an SVG bar chart.

    bench/chart.py OUT.svg RESULTS.csv [MORE.csv ...]

Reads the CSV the benchmarks append with --csv (set, operation, median_s,
best_s, bytes, files) and draws, for each set, one bar per operation: MB/s of
the median run (files/s for a set of empty files), the fastest run as a tick.
"""
import csv
import sys
from html import escape

SET_TITLES = {"big": "one 1 GiB file", "small": "10,000 files of 1-64 KiB",
              "empty": "30,000 empty files"}


def main():
    out, sources = sys.argv[1], sys.argv[2:]
    rows = []
    for source in sources:
        with open(source, newline="") as f:
            rows += list(csv.DictReader(f))
    sets = []
    for r in rows:
        if r["set"] not in sets:
            sets.append(r["set"])
    bar_h, gap, left, width = 16, 4, 190, 430
    y = 40
    parts = []
    for s in sets:
        group = [r for r in rows if r["set"] == s]
        files_only = all(int(r["bytes"]) == 0 for r in group)

        def rate(seconds, r):
            seconds = max(float(seconds), 1e-9)
            return (int(r["files"]) if files_only else int(r["bytes"]) / 1e6) / seconds

        top = max(max(rate(r["median_s"], r), rate(r["best_s"], r)) for r in group)
        unit = "files/s" if files_only else "MB/s"
        parts.append(f'<text x="10" y="{y}" font-weight="bold">{escape(SET_TITLES.get(s, s))} '
                     f'({unit}; bar = median run, tick = fastest)</text>')
        y += 10
        for r in group:
            median, best = rate(r["median_s"], r), rate(r["best_s"], r)
            w, tick = width * median / top, left + width * best / top
            colour = "#c0392b" if "qav" in r["operation"] or "engine" in r["operation"] \
                or "self.exe" in r["operation"] else "#7f8c8d"
            parts.append(f'<text x="{left - 6}" y="{y + bar_h - 4}" text-anchor="end">'
                         f'{escape(r["operation"])}</text>')
            parts.append(f'<rect x="{left}" y="{y}" width="{w:.1f}" height="{bar_h}" fill="{colour}"/>')
            parts.append(f'<line x1="{tick:.1f}" x2="{tick:.1f}" y1="{y}" y2="{y + bar_h}" '
                         f'stroke="black"/>')
            parts.append(f'<text x="{left + w + 4:.1f}" y="{y + bar_h - 4}">{median:,.0f}</text>')
            y += bar_h + gap
        y += 24
    height = y
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 90}" height="{height}" '
           f'font-family="sans-serif" font-size="12">\n'
           f'<rect width="100%" height="100%" fill="white"/>\n'
           f'<text x="10" y="20" font-size="14" font-weight="bold">Throughput per tool '
           f'(red: QAV; native unless marked wine)</text>\n' + "\n".join(parts) + "\n</svg>\n")
    with open(out, "w") as f:
        f.write(svg)


if __name__ == "__main__":
    main()
