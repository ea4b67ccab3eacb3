#!/usr/bin/env python3
"""Median and worst frame per part from a vorn-capture --timing CSV.

usage: timing_summary.py TIMING.csv [TIMING.csv ...]

Frames are grouped by the parts drawn in them (a frame where two parts overlap is its own group, and frames with
no part drawn are "(none)"). For each group: the number of frames, the median and worst CPU ms, rasteriser ms
and their sum (the frame's cost), and the frame rate the median cost allows.
"""
import csv
import statistics
import sys


def summarise(path):
    groups = {}
    order = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            key = row["parts"] or "(none)"
            if key not in groups:
                groups[key] = []
                order.append(key)
            cpu, raster = float(row["cpu_ms"]), float(row["raster_ms"])
            groups[key].append((cpu, raster, cpu + raster, int(row["frame"])))
    print(f"== {path}")
    print(f"{'parts':32} {'frames':>6} {'cpu med':>8} {'cpu max':>8} {'ras med':>8} {'ras max':>8}"
          f" {'sum med':>8} {'sum max':>8} {'worst at':>9} {'fps med':>7}")
    for key in order:
        rows = groups[key]
        cpu = [r[0] for r in rows]
        ras = [r[1] for r in rows]
        tot = [r[2] for r in rows]
        worst = max(rows, key=lambda r: r[2])
        med = statistics.median(tot)
        fps = 1000.0 / med if med > 0 else float("inf")
        print(f"{key:32} {len(rows):6d} {statistics.median(cpu):8.2f} {max(cpu):8.2f}"
              f" {statistics.median(ras):8.2f} {max(ras):8.2f} {med:8.2f} {worst[2]:8.2f} {worst[3]:9d} {fps:7.1f}")


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) >= 2 else 2
    for path in argv[1:]:
        summarise(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
