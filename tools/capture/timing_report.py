#!/usr/bin/python3
"""Frame costs per part from vorn-capture --timing CSVs: a table with the budgets each part misses, and a plot.

usage: timing_report.py [--table OUT.md] [--plot OUT.png] [--check] [SIZE=]TIMING.csv [...]

Each CSV is one whole-show run at one size; name the size (WIDTHxHEIGHT=file) to have its budgets checked. A
frame's cost is its CPU ms plus its rasteriser ms (the CSV's cpu_ms and raster_ms). A frame counts for every part
drawn in it (two parts overlap for a few frames where one hands over to the next); frames in which no part draws
are left out. Per part: frames, median, 95th and 99th percentile (nearest rank: the least cost that at least that
share of the part's frames stay within), worst (and its demo second), the median CPU ms alone, and the budgets it
misses:

  640x480    p99 <= 16.7 ms; no frame over 50 ms but the part's first
  800x600    p99 <= 16.7 ms
  1024x768   p99 <= 33.3 ms; median <= 16.7 ms (OpeningPart and HallPart: <= 25 ms)

The table (markdown) goes to standard output and to --table; --plot draws cost over demo time, one panel a CSV,
the parts shaded and named, the 60 and 30 fps frame times marked (matplotlib). --check exits 1 when a budget is
missed. Exit 2 for bad arguments or a CSV that cannot be read.
"""
import argparse
import csv
import math
import re
import statistics
import sys

# The budgets, in milliseconds as the issue of frame budgets states them (a 60 fps and a 30 fps frame, rounded).
Budget60 = 16.7
Budget30 = 33.3
FirstFrameExcused = 50.0  # 640x480: no frame over this but each part's first
# The parts whose median at 1024x768 may reach 25 ms: the opening's echoes and the hall's light shells fill the
# view several times over.
SlowMedianParts = {"OpeningPart": 25.0, "HallPart": 25.0}


class Frame:
    __slots__ = ("number", "seconds", "parts", "cpu", "cost")

    def __init__(self, number, seconds, parts, cpu, cost):
        self.number, self.seconds, self.parts, self.cpu, self.cost = number, seconds, parts, cpu, cost


class Run:
    """One timing CSV: its frames in order, and its size when named."""

    def __init__(self, label, size, frames):
        self.label, self.size, self.frames = label, size, frames


class PartRow:
    """One part's figures in one run."""

    def __init__(self, part, frames):
        costs = sorted(f.cost for f in frames)
        self.part = part
        self.frames = frames
        self.count = len(frames)
        self.median = statistics.median(costs)
        self.p95 = NearestRank(costs, 95)
        self.p99 = NearestRank(costs, 99)
        worst = max(frames, key=lambda f: f.cost)
        self.worst, self.worstSeconds = worst.cost, worst.seconds
        self.cpuMedian = statistics.median(f.cpu for f in frames)
        # The part's first frame pays for what is first used in it; after that no frame has an excuse.
        self.worstAfterFirst = max((f.cost for f in frames[1:]), default=0.0)
        self.misses = None  # the budgets missed (Misses); None where the size has none


def NearestRank(sortedValues, percent):
    """The least value that at least `percent` % of the values do not exceed."""
    rank = max(1, math.ceil(percent / 100 * len(sortedValues)))
    return sortedValues[rank - 1]


def Misses(size, row):
    """The budgets `row` misses at `size` (WIDTH, HEIGHT), as short texts; None for a size without budgets."""
    if size == (640, 480):
        checks = [(f"p99 > {Budget60}", row.p99 > Budget60),
                  (f"a frame > {FirstFrameExcused:.0f} after the first", row.worstAfterFirst > FirstFrameExcused)]
    elif size == (800, 600):
        checks = [(f"p99 > {Budget60}", row.p99 > Budget60)]
    elif size == (1024, 768):
        medianBudget = SlowMedianParts.get(row.part, Budget60)
        checks = [(f"p99 > {Budget30}", row.p99 > Budget30),
                  (f"median > {medianBudget:g}", row.median > medianBudget)]
    else:
        return None
    return [text for text, missed in checks if missed]


def ReadRun(argument):
    """Reads `[WxH=]file.csv` into a Run; raises ValueError with a reason."""
    size, path = None, argument
    m = re.match(r"^(\d+)x(\d+)=(.+)$", argument)
    if m:
        size, path = (int(m.group(1)), int(m.group(2))), m.group(3)
    frames = []
    try:
        with open(path, newline="") as f:
            reader = csv.DictReader(f)
            missing = {"frame", "demo_ms", "parts", "cpu_ms", "raster_ms"} - set(reader.fieldnames or [])
            if missing:
                raise ValueError(f"{path}: not a timing CSV (no {', '.join(sorted(missing))})")
            for line, row in enumerate(reader, start=2):
                try:
                    # The sum keeps the CSV's three decimals, so that 16.6 + 0.1 is not above a 16.7 budget.
                    cpu, raster = float(row["cpu_ms"]), float(row["raster_ms"])
                    frames.append(Frame(int(row["frame"]), int(row["demo_ms"]) / 1000,
                                        (row["parts"] or "").split(), cpu, round(cpu + raster, 3)))
                except (TypeError, ValueError):
                    raise ValueError(f"{path}:{line}: a row that is not frame,demo_ms,parts,cpu_ms,raster_ms")
    except OSError as e:
        raise ValueError(f"{path}: {e.strerror}")
    label = f"{size[0]}x{size[1]}" if size else path
    return Run(label, size, frames)


def PartRows(run):
    """Rows in the order the parts first draw; budgets checked when the run's size has them."""
    byPart = {}
    for f in run.frames:
        for p in f.parts:
            byPart.setdefault(p, []).append(f)
    rows = [PartRow(p, frames) for p, frames in byPart.items()]
    for r in rows:
        r.misses = Misses(run.size, r)
    return rows


def Table(runs):
    out = []
    for run in runs:
        rows = PartRows(run)
        out.append(f"### {run.label}" + ("" if rows and rows[0].misses is not None else " (no budgets at this size)"))
        out.append("")
        out.append("| part | frames | median | p95 | p99 | worst (at s) | CPU median | misses |")
        out.append("|---|---:|---:|---:|---:|---:|---:|---|")
        for r in rows:
            misses = "—" if r.misses is None else ", ".join(r.misses) or "none"
            out.append(f"| {r.part} | {r.count} | {r.median:.1f} | {r.p95:.1f} | {r.p99:.1f} | "
                       f"{r.worst:.1f} ({r.worstSeconds:.1f}) | {r.cpuMedian:.2f} | {misses} |")
        out.append("")
    out.append("Milliseconds per frame: CPU + rasteriser. p95 and p99 by nearest rank.")
    return "\n".join(out) + "\n"


def Plot(runs, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(len(runs), 1, figsize=(12, 2.4 * len(runs) + 0.9), sharex=True, squeeze=False)
    shades = ["#dfe8f3", "#f3ece0"]
    for ax, run in zip(axes[:, 0], runs):
        rows = PartRows(run)
        step = statistics.median(b.seconds - a.seconds for a, b in zip(run.frames, run.frames[1:])) \
            if len(run.frames) > 1 else 0
        for i, r in enumerate(rows):
            start, end = r.frames[0].seconds, r.frames[-1].seconds + step  # to the end of its last frame
            ax.axvspan(start, end, color=shades[i % 2], zorder=0)
            # Names at two heights in turn, so that the short parts' names do not run into each other.
            ax.text((start + end) / 2, 0.97 - 0.08 * (i % 2), r.part.removesuffix("Part"),
                    transform=ax.get_xaxis_transform(), ha="center", va="top", fontsize=8, color="#444")
        seconds = [f.seconds for f in run.frames]
        costs = [f.cost for f in run.frames]
        ax.plot(seconds, costs, color="#1f4e8c", linewidth=0.6, zorder=2)
        # The first frames after loading and the odd spike would flatten the rest: the scale stops a little above
        # the 99.5th percentile (at least above the 30 fps line), and frames above it are pinned to the top.
        top = max(1000 / 30 * 1.4, 1.15 * NearestRank(sorted(costs), 99.5)) if costs else 1000 / 30 * 1.4
        over = [(s, top) for s, c in zip(seconds, costs) if c > top]
        if over:
            ax.plot([s for s, _ in over], [t * 0.985 for _, t in over], "^", color="#b03020", markersize=3, zorder=3)
            ax.set_title(f"\u25b2 {len(over)} frame(s) above {top:.0f} ms", loc="right", fontsize=7, color="#b03020")
        for ms, name, color in ((1000 / 60, "60 fps", "#2e7d32"), (1000 / 30, "30 fps", "#b03020")):
            ax.axhline(ms, color=color, linestyle="--", linewidth=0.8, zorder=1)
            ax.text(1.002, ms, name, transform=ax.get_yaxis_transform(), va="center", fontsize=7)
        ax.set_ylim(0, top)
        ax.set_ylabel(f"{run.label}\nms / frame", fontsize=8)
        ax.tick_params(labelsize=7)
        ax.margins(x=0)
    axes[-1, 0].set_xlabel("demo seconds", fontsize=8)
    fig.suptitle("Frame cost (CPU + rasteriser) over the show", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def Main(argv):
    parser = argparse.ArgumentParser(prog="timing_report.py", description=__doc__.splitlines()[0])
    parser.add_argument("--table", help="write the markdown table here as well")
    parser.add_argument("--plot", help="draw cost over demo time into this PNG")
    parser.add_argument("--check", action="store_true", help="exit 1 when a budget is missed")
    parser.add_argument("runs", nargs="+", metavar="[WxH=]TIMING.csv")
    args = parser.parse_args(argv[1:])
    try:
        runs = [ReadRun(a) for a in args.runs]
    except ValueError as e:
        print(f"timing_report.py: {e}", file=sys.stderr)
        return 2
    table = Table(runs)
    sys.stdout.write(table)
    if args.table:
        with open(args.table, "w") as f:
            f.write(table)
    if args.plot:
        Plot(runs, args.plot)
    missed = any(r.misses for run in runs for r in PartRows(run))
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv))
