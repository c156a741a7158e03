#!/usr/bin/env python3
"""sepindex -e and -s on photographs, against ImageMagick.

The photographs are scikit-image's sample data (Debian's python3-skimage,
BSD-3-Clause; the pictures' own sources are public domain or CC0, as
skimage/data/__init__.py tells): a portrait, the cameraman, a cat, coffee,
a motorcycle, a rocket launch, a deep-sky field, a retina and bricks. Each
is made 512 wide and its planes scored by photo_score (mean Delta E against
the photograph area-averaged to 512 wide, blurred by sigma 0, 1 and 2 in
linear light), for:

- today:    sepindex -s 512, sepmap, sepdither (256 colors, checkerboard)
- -e:       sepindex -e -s 512, sepmap, sepdither
- IM FS:    ImageMagick's linear-light resize to 512, then
            -dither FloydSteinberg -remap onto the eight plane colors

and, unblurred, the 256 colors of sepindex -s 512 against those of
sepindex run on ImageMagick's resize, scored against the area-averaged
photograph and against ImageMagick's resize itself. Then times sepindex -e (alone and with
-s 512) and ImageMagick's resize on a 24-megapixel picture, side by side in
alternating order, and prints medians, the median of per-round ratios and
the peak resident memory.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

from timing import timed

PHOTOS = ("astronaut.png", "camera.png", "chelsea.png", "coffee.png",
          "motorcycle_left.png", "rocket.jpg", "hubble_deep_field.jpg",
          "retina.jpg", "brick.png")
WIDTH = 512
EIGHT = bytes([0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 0, 255,
               0, 255, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255])


def run(argv, cwd, stdout=subprocess.DEVNULL):
    subprocess.run(argv, cwd=cwd, check=True, stdout=stdout,
                   stderr=subprocess.DEVNULL)


def score(tools, photo, *picture):
    out = subprocess.run([os.path.join(tools, "photo_score"), str(WIDTH), photo,
                          *picture], check=True, capture_output=True, text=True)
    return [float(v) for v in out.stdout.split()]


def planes_picture(bin_dir, work, index_args, photo, name):
    """The whole conversion into `work`; returns sepview's picture."""
    tool = lambda t: os.path.join(bin_dir, t)
    run([tool("sepindex")] + index_args + [photo], work)
    run([tool("sepmap"), "FRACTAL.gpl"], work)
    run([tool("sepdither")], work)
    out = os.path.join(work, name)
    run([tool("sepview"), "-o", out], work)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of the programs")
    parser.add_argument("--tools", required=True, help="folder of photo_score and measure")
    parser.add_argument("--data", default="/usr/lib/python3/dist-packages/skimage/data",
                        help="scikit-image's data folder")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    convert = shutil.which("convert")
    if convert is None:
        sys.exit("photographs.py: needs ImageMagick's convert (Debian: imagemagick)")
    print(f"machine: {platform.machine()}, {os.cpu_count()} cpus, {platform.platform()}")
    with tempfile.TemporaryDirectory() as work:
        eight = os.path.join(work, "eight.ppm")
        with open(eight, "wb") as f:
            f.write(b"P6 8 1 255\n" + EIGHT)
        print("\nmean Delta E, sigma = 0 / 1 / 2 (lower is better); then, unblurred, 256 colors"
              " against the area-averaged photograph, and against ImageMagick's resize")
        print(f"{'photograph':22} {'today':>20} {'-e':>20} {'IM FS':>20}"
              f" {'-s 512':>8} {'IM resize':>9} {'diff':>6}"
              f" {'-s 512':>8} {'IM resize':>9} {'diff':>6}")
        totals = {k: [0.0, 0.0, 0.0] for k in ("today", "e", "im")}
        for name in PHOTOS:
            source = os.path.join(args.data, name)
            photo = os.path.join(work, os.path.splitext(name)[0] + ".png")
            run([convert, source, photo], work)
            row = {}
            for key, index_args in (("today", ["-s", str(WIDTH)]),
                                    ("e", ["-e", "-s", str(WIDTH)])):
                folder = os.path.join(work, key)
                os.makedirs(folder, exist_ok=True)
                row[key] = score(args.tools, photo,
                                 planes_picture(args.bin, folder, index_args, photo, "planes.png"))
            resized = os.path.join(work, "resized.png")
            run([convert, photo, "-colorspace", "RGB", "-resize", f"{WIDTH}x",
                 "-colorspace", "sRGB", resized], work)
            dithered = os.path.join(work, "im_fs.png")
            run([convert, resized, "-dither", "FloydSteinberg", "-remap", eight,
                 dithered], work)
            row["im"] = score(args.tools, photo, dithered)
            for key in totals:
                totals[key] = [t + v for t, v in zip(totals[key], row[key])]
            sepindex = os.path.join(args.bin, "sepindex")
            run([sepindex, "-s", str(WIDTH), photo], work)
            own = score(args.tools, photo, os.path.join(work, "FRACTAL.DAT"),
                        os.path.join(work, "FRACTAL.gpl"))[0]
            # Also against ImageMagick's resize itself, which is already
            # WIDTH wide, so that the reference is not sepindex's own filter.
            own_vs_im = score(args.tools, resized, os.path.join(work, "FRACTAL.DAT"),
                              os.path.join(work, "FRACTAL.gpl"))[0]
            run([sepindex, resized], work)
            theirs = score(args.tools, photo, os.path.join(work, "FRACTAL.DAT"),
                           os.path.join(work, "FRACTAL.gpl"))[0]
            theirs_vs_im = score(args.tools, resized, os.path.join(work, "FRACTAL.DAT"),
                                 os.path.join(work, "FRACTAL.gpl"))[0]
            cells = ["/".join(f"{v:.2f}" for v in row[k]) for k in ("today", "e", "im")]
            print(f"{name:22} {cells[0]:>20} {cells[1]:>20} {cells[2]:>20}"
                  f" {own:8.2f} {theirs:9.2f} {own - theirs:+6.2f}"
                  f" {own_vs_im:8.2f} {theirs_vs_im:9.2f} {own_vs_im - theirs_vs_im:+6.2f}")
        means = ["/".join(f"{v / len(PHOTOS):.2f}" for v in totals[k])
                 for k in ("today", "e", "im")]
        print(f"{'mean':22} {means[0]:>20} {means[1]:>20} {means[2]:>20}")

        big = os.path.join(work, "big.png")
        run([convert, os.path.join(work, "retina.png"), "-resize", "6000x4000!", big], work)
        measure = os.path.join(args.tools, "measure")
        sepindex = os.path.join(args.bin, "sepindex")
        commands = {
            "sepindex -e": [sepindex, "-e", big],
            "sepindex -e -s 512": [sepindex, "-e", "-s", str(WIDTH), big],
            "IM linear resize": [convert, big, "-colorspace", "RGB", "-resize",
                                 f"{WIDTH}x", "-colorspace", "sRGB",
                                 os.path.join(work, "out.png")],
        }
        times = {k: [] for k in commands}
        peaks = {k: 0 for k in commands}
        for r in range(args.rounds):
            keys = list(commands) if r % 2 == 0 else list(reversed(commands))
            for key in keys:
                seconds, peak = timed(measure, commands[key], work)
                times[key].append(seconds)
                peaks[key] = max(peaks[key], peak)
        base = times["IM linear resize"]
        print(f"\n6000 x 4000 picture ({os.path.getsize(big)} bytes of PNG), {args.rounds} rounds")
        print(f"{'command':20} {'median s':>9} {'ratio to IM':>12} {'peak MiB':>9}")
        for key in commands:
            ratio = statistics.median(a / b for a, b in zip(times[key], base))
            print(f"{key:20} {statistics.median(times[key]):9.3f} {ratio:12.2f}"
                  f" {peaks[key] / 1024:9.1f}")
        print(f"limit: 8 bytes a pixel + 64 MiB = {(8 * 6000 * 4000) / 2**20 + 64:.1f} MiB")


if __name__ == "__main__":
    main()
