#!/usr/bin/python3
"""scripts/gallery.sh run once at a small size into a scratch folder: every picture is there and shows something."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image, ImageStat

Source = os.environ.get("VORN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
Build = os.environ.get("VORN_BUILD_DIR", os.path.join(Source, "build"))
Parts = ["opening", "hall", "graveyard", "tunnel", "hell", "candle", "finale"]


def LitShare(picture):
    """The share of pixels brighter than near-black."""
    grey = picture.convert("L")
    histogram = grey.histogram()
    return sum(histogram[24:]) / max(1, sum(histogram))


class GalleryTest(unittest.TestCase):
    def test_small_gallery(self):
        if not os.access(os.path.join(Build, "show", "vorn-capture"), os.X_OK):
            self.skipTest("no vorn-capture built")
        out = tempfile.mkdtemp(prefix="gallery-")
        env = dict(os.environ, BUILD_DIR=Build, OUT=out, SIZE="160x120", TIMING_SIZES="160x120 200x150", FPS="4")
        run = subprocess.run(["bash", os.path.join(Source, "scripts", "gallery.sh")], env=env, capture_output=True,
                             text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(out)),
                         sorted([f"gallery-{p}.jpg" for p in Parts] + ["frame-time.png", "memory.png"]))
        for part in Parts:
            with self.subTest(part=part):
                path = os.path.join(out, f"gallery-{part}.jpg")
                self.assertLess(os.path.getsize(path), 100_000)
                with Image.open(path) as picture:
                    self.assertEqual((picture.format, picture.size), ("JPEG", (160, 120)))
                    self.assertGreater(LitShare(picture), 0.02, "a black frame")
        for plot in ("frame-time.png", "memory.png"):
            with self.subTest(plot=plot), Image.open(os.path.join(out, plot)) as picture:
                self.assertEqual(picture.format, "PNG")
                # A drawn plot: more than one colour, mostly light background.
                extrema = ImageStat.Stat(picture.convert("L")).extrema[0]
                self.assertLess(extrema[0], 100)
                self.assertGreater(extrema[1], 200)
        self.assertIn("gallery: written into", run.stderr)
        shutil.rmtree(out)


if __name__ == "__main__":
    unittest.main()
