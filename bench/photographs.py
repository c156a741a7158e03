#!/usr/bin/env python3
"""sepindex -e and -s on photographs, against ImageMagick.

The photographs are scikit-image's sample data (Debian's python3-skimage,
BSD-3-Clause; the pictures' own sources are public domain or CC0, as
skimage/data/__init__.py tells): a portrait, the cameraman, a cat, coffee,
a motorcycle, a rocket launch, a deep-sky field, a retina and bricks; and,
with --extra FOLDER (repeatable), every JPEG and PNG in each folder, for
example Debian's mate-backgrounds photographs in
/usr/share/backgrounds/mate/nature. Each is made 512 wide and its planes
scored by photo_score (mean Delta E against the photograph area-averaged
to 512 wide, blurred by sigma 0, 1, 2 and 4 in linear light), for:

- today:    sepindex -s 512, sepmap, sepdither (256 colors, checkerboard)
- -e:       sepindex -e -s 512, sepmap, sepdither
- -e -r 2:  sepindex -e -r 2 -s 512, sepmap, sepdither
- IM FS:    ImageMagick's linear-light resize to 512, then
            -dither FloydSteinberg -remap onto the eight plane colors

with each sepindex run's time, the median over the photographs.

With --devices FOLDER, for each DEVICE palette (*.gpl) in it instead: the
photograph brought into the device's range (device_photo) is the
reference, and each method's planes are shown on the device (sepview -D):

- -e:       sepindex -e -s 512, sepmap, sepdither
- -e -D:    sepindex -e -D DEVICE -s 512, sepmap, sepdither
- -e -r 2 -D: the same with -r 2
- map:      sepindex -s 512, sepmap, sepdither
- map -D:   sepindex -s 512, sepmap -D DEVICE, sepdither (the palette path)

and, unblurred, the 256 colors of sepindex -s 512 against those of
sepindex run on ImageMagick's resize, scored against the area-averaged
photograph and against ImageMagick's resize itself. Then times sepindex -e (alone and with
-s 512) and ImageMagick's resize on a 24-megapixel picture, side by side in
alternating order, and prints medians, the median of per-round ratios and
the peak resident memory.
"""
import argparse
import glob
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

from timing import median_ratio, pair_rounds, timed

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


def planes_picture(bin_dir, work, index_args, photo, name, map_args=(),
                   view_args=()):
    """The whole conversion into `work`; returns sepview's picture."""
    tool = lambda t: os.path.join(bin_dir, t)
    run([tool("sepindex")] + index_args + [photo], work)
    run([tool("sepmap"), *map_args, "FRACTAL.gpl"], work)
    run([tool("sepdither")], work)
    out = os.path.join(work, name)
    run([tool("sepview"), *view_args, "-o", out], work)
    return out


def device_scores(args, work, sources, convert):
    """Each method shown on each device, against the photograph brought
    into that device's range."""
    devices = sorted(glob.glob(os.path.join(args.devices, "*.gpl")))
    for device in devices:
        device = os.path.abspath(device)
        on = ["-D", device]
        methods = (("-e", ["-e", "-s", str(WIDTH)], ()),
                   ("-e -D", ["-e", *on, "-s", str(WIDTH)], ()),
                   ("-e -r 2 -D", ["-e", "-r", "2", *on, "-s", str(WIDTH)], ()),
                   ("map", ["-s", str(WIDTH)], ()),
                   ("map -D", ["-s", str(WIDTH)], on))
        keys = [k for k, _, _ in methods]
        print(f"\n{os.path.basename(device)}: mean Delta E against the photograph"
              " in the device's range, shown on the device, sigma = 0 / 1 / 2 / 4")
        print(f"{'photograph':24}" + "".join(f" {k:>23}" for k in keys))
        totals = {k: [0.0] * 4 for k in keys}
        for source in sources:
            name = os.path.basename(source)
            photo = os.path.join(work, os.path.splitext(name)[0] + ".png")
            run([convert, source, photo], work)
            mapped = os.path.join(work, "mapped.ppm")
            run([os.path.join(args.tools, "device_photo"), device, photo, mapped],
                work)
            row = {}
            for key, index_args, map_args in methods:
                folder = os.path.join(work, "device" + key.replace(" ", ""))
                os.makedirs(folder, exist_ok=True)
                row[key] = score(args.tools, mapped, planes_picture(
                    args.bin, folder, index_args, photo, "planes.png",
                    map_args, on))
                totals[key] = [t + v for t, v in zip(totals[key], row[key])]
            print(f"{name[:24]:24}" + "".join(
                f" {'/'.join(f'{v:.2f}' for v in row[k]):>23}" for k in keys))
        print(f"{'mean of ' + str(len(sources)):24}" + "".join(
            f" {'/'.join(f'{v / len(sources):.2f}' for v in totals[k]):>23}"
            for k in keys))


def compare_colors(args, work, photo, resized):
    """The 256 colors of sepindex -s 512 and of sepindex on ImageMagick's
    resize, scored unblurred against the area-averaged photograph and
    against ImageMagick's resize itself (already WIDTH wide, so that the
    reference is not sepindex's own filter)."""
    sepindex = os.path.join(args.bin, "sepindex")
    dat = os.path.join(work, "FRACTAL.DAT")
    gpl = os.path.join(work, "FRACTAL.gpl")
    run([sepindex, "-s", str(WIDTH), photo], work)
    own = score(args.tools, photo, dat, gpl)[0]
    own_vs_im = score(args.tools, resized, dat, gpl)[0]
    run([sepindex, resized], work)
    theirs = score(args.tools, photo, dat, gpl)[0]
    theirs_vs_im = score(args.tools, resized, dat, gpl)[0]
    return own, theirs, own_vs_im, theirs_vs_im


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of the programs")
    parser.add_argument("--tools", required=True, help="folder of photo_score and measure")
    parser.add_argument("--data", default="/usr/lib/python3/dist-packages/skimage/data",
                        help="scikit-image's data folder")
    parser.add_argument("--extra", action="append", default=[],
                        help="a folder of more photographs (JPEG, PNG)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--devices",
                        help="a folder of DEVICE palettes: score on each device")
    args = parser.parse_args()
    convert = shutil.which("convert")
    if convert is None:
        sys.exit("photographs.py: needs ImageMagick's convert (Debian: imagemagick)")
    print(f"machine: {platform.machine()}, {os.cpu_count()} cpus, {platform.platform()}")
    with tempfile.TemporaryDirectory() as work:
        eight = os.path.join(work, "eight.ppm")
        with open(eight, "wb") as f:
            f.write(b"P6 8 1 255\n" + EIGHT)
        sources = [os.path.join(args.data, name) for name in PHOTOS]
        for folder in args.extra:
            sources += sorted(f for f in glob.glob(os.path.join(folder, "*"))
                              if f.lower().endswith((".jpg", ".jpeg", ".png")))
        if args.devices:
            device_scores(args, work, sources, convert)
            return
        methods = (("today", ["-s", str(WIDTH)]),
                   ("-e", ["-e", "-s", str(WIDTH)]),
                   ("-e -r 2", ["-e", "-r", "2", "-s", str(WIDTH)]))
        keys = [k for k, _ in methods] + ["IM FS"]
        measure = os.path.join(args.tools, "measure")
        print("\nmean Delta E, sigma = 0 / 1 / 2 / 4 (lower is better)")
        print(f"{'photograph':24}" + "".join(f" {k:>23}" for k in keys))
        totals = {k: [0.0] * 4 for k in keys}
        seconds = {k: [] for k, _ in methods}
        colors = []
        for source in sources:
            name = os.path.basename(source)
            photo = os.path.join(work, os.path.splitext(name)[0] + ".png")
            run([convert, source, photo], work)
            row = {}
            for key, index_args in methods:
                folder = os.path.join(work, key.replace(" ", ""))
                os.makedirs(folder, exist_ok=True)
                taken, _ = timed(measure, [os.path.join(args.bin, "sepindex")]
                                 + index_args + [photo], folder)
                seconds[key].append(taken)
                row[key] = score(args.tools, photo,
                                 planes_picture(args.bin, folder, index_args, photo, "planes.png"))
            resized = os.path.join(work, "resized.png")
            run([convert, photo, "-colorspace", "RGB", "-resize", f"{WIDTH}x",
                 "-colorspace", "sRGB", resized], work)
            dithered = os.path.join(work, "im_fs.png")
            run([convert, resized, "-dither", "FloydSteinberg", "-remap", eight,
                 dithered], work)
            row["IM FS"] = score(args.tools, photo, dithered)
            for key in keys:
                totals[key] = [t + v for t, v in zip(totals[key], row[key])]
            print(f"{name[:24]:24}" + "".join(
                f" {'/'.join(f'{v:.2f}' for v in row[k]):>23}" for k in keys))
            colors.append((name, *compare_colors(args, work, photo, resized)))
        print(f"{'mean of ' + str(len(sources)):24}" + "".join(
            f" {'/'.join(f'{v / len(sources):.2f}' for v in totals[k]):>23}"
            for k in keys))
        print("sepindex's median seconds: " + ", ".join(
            f"{k} {statistics.median(seconds[k]):.3f}" for k, _ in methods))

        print("\nunblurred, sepindex's 256 colors against the area-averaged photograph,"
              " and against ImageMagick's resize")
        print(f"{'photograph':24} {'-s 512':>8} {'IM resize':>9} {'diff':>6}"
              f" {'-s 512':>8} {'IM resize':>9} {'diff':>6}")
        for name, own, theirs, own_vs_im, theirs_vs_im in colors:
            print(f"{name[:24]:24} {own:8.2f} {theirs:9.2f} {own - theirs:+6.2f}"
                  f" {own_vs_im:8.2f} {theirs_vs_im:9.2f} {own_vs_im - theirs_vs_im:+6.2f}")

        big = os.path.join(work, "big.png")
        run([convert, os.path.join(work, "retina.png"), "-resize", "6000x4000!", big], work)
        sepindex = os.path.join(args.bin, "sepindex")
        commands = {
            "sepindex -e": [sepindex, "-e", big],
            "sepindex -e -s 512": [sepindex, "-e", "-s", str(WIDTH), big],
            "sepindex -e -r 2 -s 512": [sepindex, "-e", "-r", "2", "-s", str(WIDTH), big],
            "IM linear resize": [convert, big, "-colorspace", "RGB", "-resize",
                                 f"{WIDTH}x", "-colorspace", "sRGB",
                                 os.path.join(work, "out.png")],
        }
        times, peaks = pair_rounds(measure, commands, args.rounds, work)
        base = times["IM linear resize"]
        print(f"\n6000 x 4000 picture ({os.path.getsize(big)} bytes of PNG), {args.rounds} rounds")
        print(f"{'command':24} {'median s':>9} {'ratio to IM':>12} {'peak MiB':>9}")
        for key in commands:
            ratio = median_ratio(times[key], base)
            print(f"{key:24} {statistics.median(times[key]):9.3f} {ratio:12.2f}"
                  f" {peaks[key] / 1024:9.1f}")
        print(f"limit: 8 bytes a pixel + 64 MiB = {(8 * 6000 * 4000) / 2**20 + 64:.1f} MiB")


if __name__ == "__main__":
    main()
