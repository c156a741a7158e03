#!/usr/bin/env python3
"""What an embedded ICC profile's transform adds to sepindex -e -s 512.

A 6000 x 4000 JPEG (quality 92, chroma 4:2:0, as cameras write them) is
made with ImageMagick from scikit-image's retina photograph (Debian's
python3-skimage), and beside it the same file with an Adobe RGB profile in
an APP2 segment (embed_profile): the same coded pixels, read once as sRGB
and once through the profile. The two runs alternate, and the medians and
the median of the per-round ratios are printed, with the peak resident
memory.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

from timing import median_ratio, pair_rounds, timed

PHOTO = "/usr/lib/python3/dist-packages/skimage/data/retina.jpg"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of sepindex")
    parser.add_argument("--tools", required=True,
                        help="folder of measure and embed_profile")
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    convert = shutil.which("convert")
    if convert is None:
        sys.exit("profile_cost.py: needs ImageMagick's convert (Debian: imagemagick)")
    if not os.path.exists(PHOTO):
        sys.exit(f"profile_cost.py: needs {PHOTO} (Debian: python3-skimage)")
    measure = os.path.join(args.tools, "measure")
    sepindex = os.path.join(args.bin, "sepindex")
    with tempfile.TemporaryDirectory() as work:
        plain = os.path.join(work, "plain.jpg")
        profiled = os.path.join(work, "profiled.jpg")
        timed(measure, [convert, PHOTO, "-resize", "6000x4000!", "-quality", "92",
                        "-sampling-factor", "2x2", plain], work)
        timed(measure, [os.path.join(args.tools, "embed_profile"), plain, profiled],
              work)
        commands = {
            "sRGB (no profile)": [sepindex, "-e", "-s", "512", plain],
            "Adobe RGB profile": [sepindex, "-e", "-s", "512", profiled],
        }
        times, peaks = pair_rounds(measure, commands, args.rounds, work)
        base = times["sRGB (no profile)"]
        print(f"sepindex -e -s 512 on a 6000 x 4000 JPEG, {args.rounds} rounds")
        print(f"{'file':20} {'median s':>9} {'ratio':>7} {'peak MiB':>9}")
        for key in commands:
            ratio = median_ratio(times[key], base)
            print(f"{key:20} {statistics.median(times[key]):9.3f} {ratio:7.3f}"
                  f" {peaks[key] / 1024:9.1f}")
        print("goal: the profile's ratio at most 1.2")


if __name__ == "__main__":
    main()
