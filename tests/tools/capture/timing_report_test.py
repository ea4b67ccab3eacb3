#!/usr/bin/python3
"""tools/capture/timing_report.py on small hand-made timing CSVs: the figures per part and the budgets missed."""
import os
import subprocess
import sys
import tempfile
import unittest

Source = os.environ.get("VORN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
Script = os.path.join(Source, "tools", "capture", "timing_report.py")
sys.path.insert(0, os.path.dirname(Script))
import timing_report  # noqa: E402

Header = "frame,demo_ms,parts,cpu_ms,raster_ms\n"


def Csv(folder, name, rows):
    """A timing CSV of (parts, cpu, raster) rows, one frame every 33 ms."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(Header)
        for i, (parts, cpu, raster) in enumerate(rows):
            f.write(f"{i},{i * 1000 // 30},{parts},{cpu},{raster}\n")
    return path


def Part(part, costs):
    """Frames of one part with these costs (all rasteriser time but a tenth of a millisecond)."""
    return [(part, 0.1, round(c - 0.1, 3)) for c in costs]


def Run(*args):
    return subprocess.run(["/usr/bin/python3", Script, *args], capture_output=True, text=True)


class FiguresTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="timing-report-")

    def test_figures_per_part_in_drawing_order(self):
        # The opening: 3 frames; an overlap frame counts for both parts; a frame with no part counts for none.
        path = Csv(self.folder, "t.csv", [("OpeningPart", 1.0, 10.0), ("OpeningPart", 3.0, 30.0),
                                          ("OpeningPart", 2.0, 20.0), ("HallPart GraveyardPart", 5.0, 1.0),
                                          ("GraveyardPart", 0.5, 2.5), ("", 0.5, 0.5)])
        rows = timing_report.PartRows(timing_report.ReadRun(path))
        self.assertEqual([r.part for r in rows], ["OpeningPart", "HallPart", "GraveyardPart"])
        opening, hall, graveyard = rows
        self.assertEqual((opening.count, opening.median, opening.p95, opening.p99, opening.worst),
                         (3, 22.0, 33.0, 33.0, 33.0))
        self.assertAlmostEqual(opening.worstSeconds, 0.033)
        self.assertEqual(opening.cpuMedian, 2.0)
        self.assertEqual((hall.count, hall.worst), (1, 6.0))
        self.assertEqual((graveyard.count, graveyard.median), (2, 4.5))
        self.assertIsNone(opening.misses, "no size given: no budgets")

    def test_percentiles_by_nearest_rank(self):
        costs = list(range(1, 201))  # 1 .. 200 ms
        path = Csv(self.folder, "r.csv", Part("TunnelPart", costs))
        row = timing_report.PartRows(timing_report.ReadRun(path))[0]
        self.assertEqual((row.median, row.p95, row.p99, row.worst), (100.5, 190, 198, 200))

    def test_budgets_missed_at_each_size(self):
        # (size, part, frame costs, misses expected)
        quick = [5.0] * 99
        cases = [
            ("640x480", "HallPart", quick + [16.7], []),
            ("640x480", "HallPart", [5.0] * 98 + [16.8, 16.8], ["p99 > 16.7"]),
            ("640x480", "HallPart", [80.0] + quick, []),  # the part's first frame is excused
            ("640x480", "HallPart", [5.0, 50.1] + [5.0] * 98, ["a frame > 50 after the first"]),
            ("640x480", "HallPart", [5.0, 50.0] + [5.0] * 98, []),
            ("800x600", "HallPart", [5.0, 50.1] + [5.0] * 98, []),  # the 50 ms rule is 640x480's alone
            ("800x600", "CandlePart", [5.0] * 98 + [17.0, 17.0], ["p99 > 16.7"]),
            ("1024x768", "CandlePart", [16.7] * 100, []),
            ("1024x768", "CandlePart", [16.8] * 100, ["median > 16.7"]),
            ("1024x768", "OpeningPart", [24.9] * 100, []),
            ("1024x768", "HallPart", [25.0] * 100, []),
            ("1024x768", "HallPart", [25.1] * 100, ["median > 25"]),
            ("1024x768", "HellPart", [10.0] * 98 + [33.4, 33.4], ["p99 > 33.3"]),
            ("1024x768", "OpeningPart", [26.0] * 98 + [40.0, 40.0], ["p99 > 33.3", "median > 25"]),
            ("320x240", "HallPart", [90.0] * 100, None),  # no budgets at other sizes
        ]
        for size, part, costs, want in cases:
            with self.subTest(size=size, part=part, costs=costs[:3]):
                path = Csv(self.folder, "b.csv", Part(part, costs))
                row = timing_report.PartRows(timing_report.ReadRun(f"{size}={path}"))[0]
                self.assertEqual(row.misses, want)


class CommandTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="timing-report-")

    def test_table_file_plot_and_check(self):
        ok = Csv(self.folder, "ok.csv", Part("OpeningPart", [5.0] * 10) + Part("HallPart", [6.0] * 10))
        slow = Csv(self.folder, "slow.csv", Part("OpeningPart", [40.0] * 10))
        table, plot = os.path.join(self.folder, "t.md"), os.path.join(self.folder, "p.png")
        run = Run("--table", table, "--plot", plot, "--check", f"640x480={ok}", f"1024x768={ok}")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("### 640x480", run.stdout)
        self.assertIn("| OpeningPart | 10 | 5.0 | 5.0 | 5.0 | 5.0 (0.0) | 0.10 | none |", run.stdout)
        with open(table) as f:
            self.assertEqual(f.read(), run.stdout)
        with open(plot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        run = Run("--check", f"640x480={slow}")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn("p99 > 16.7", run.stdout)
        self.assertEqual(Run(f"640x480={slow}").returncode, 0, "misses only fail with --check")

    def test_bad_input_exits_2_with_a_reason(self):
        broken = os.path.join(self.folder, "broken.csv")
        with open(broken, "w") as f:
            f.write(Header + "0,0,OpeningPart,fast,1.0\n")
        other = os.path.join(self.folder, "other.csv")
        with open(other, "w") as f:
            f.write("a,b\n1,2\n")
        for path, reason in ((os.path.join(self.folder, "none.csv"), "No such file"), (broken, "broken.csv:2"),
                             (other, "not a timing CSV")):
            with self.subTest(path=path):
                run = Run(path)
                self.assertEqual(run.returncode, 2)
                self.assertIn(reason, run.stderr)
                self.assertNotIn("Traceback", run.stderr)


if __name__ == "__main__":
    unittest.main()
