#!/usr/bin/env python3
"""sepindex against each decoder's own floor, at 12, 24 and 48 megapixels.

The pictures are made from one photograph (scikit-image's coffee, 600 x 400,
Debian's python3-skimage) as a camera writes them: enlarged by ImageMagick
(Lanczos) to 3:2 at 12, 24 and 48 megapixels, with a camera's faint sensor
noise added so that the JPEG holds as many bits as a camera's does, and
written as JPEG quality 92, 4:2:0; the PNG (zlib level 7, adaptive filters,
ImageMagick's default) and the lossy WebP (quality 90) are made from that
JPEG. A portrait is the same JPEG with an EXIF orientation of 6 (stored
sideways, turned a quarter clockwise for showing).

Each row pairs a command with its floor, run in alternating order (A B,
then B A, ...) on the warm page cache, whole processes timed by bench/measure:
- JPEG: djpeg -outfile /dev/null (libjpeg-turbo's whole decode, to PPM)
- PNG:  png_row_loop (libpng's row loop, bench/png_row_loop.cc)
- WebP: dwebp -ppm -o /dev/null (libwebp's whole decode, to PPM)
Printed: each command's median wall time, the median of the per-pair
ratios, the peak resident memory and the limit it is held to (the input
file's size + 32 MiB for -s 512). With --base BIN (another build's
sepindex, sepmap, sepdither and sepview) each of sepindex's rows is paired
with that build's too, and so is the whole 512 x 384 path (sepindex -e,
sepmap, sepdither, sepview).
"""
import argparse
import os
import platform
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

from timing import median_ratio, pair_rounds

SIZES = {12: (4242, 2828), 24: (6000, 4000), 48: (8484, 5656)}
MIB = 1 << 20


def run(argv, cwd):
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def with_orientation(jpeg, portrait, orientation):
    """Writes `jpeg` with an EXIF APP1 segment holding only `orientation`."""
    tiff = (b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1) +
            struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) +
            struct.pack("<I", 0))
    app1 = b"Exif\0\0" + tiff
    with open(jpeg, "rb") as f:
        data = f.read()
    with open(portrait, "wb") as f:
        f.write(data[:2] + b"\xFF\xE1" + struct.pack(">H", len(app1) + 2) +
                app1 + data[2:])


def make_pictures(convert, source, work, megapixels):
    width, height = SIZES[megapixels]
    stem = os.path.join(work, f"{megapixels}mp")
    run([convert, source, "-filter", "Lanczos", "-resize", f"{width}x{height}!",
         "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "92",
         "-sampling-factor", "2x2,1x1,1x1", stem + ".jpg"], work)
    run([convert, stem + ".jpg", "-define", "png:color-type=2", stem + ".png"], work)
    run([convert, stem + ".jpg", "-quality", "90", stem + ".webp"], work)
    with_orientation(stem + ".jpg", stem + "-portrait.jpg", 6)
    return stem


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of the programs")
    parser.add_argument("--tools", required=True,
                        help="folder of measure and png_row_loop")
    parser.add_argument("--base", help="another build's folder of the programs")
    parser.add_argument("--data", default="/usr/lib/python3/dist-packages/skimage/data",
                        help="scikit-image's data folder")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--sizes", default="12,24,48",
                        help="megapixels, of 12, 24 and 48")
    parser.add_argument("--cpus",
                        help="the processors to pin every command to, such as 5,6")
    args = parser.parse_args()
    for folder in ("bin", "tools", "base"):
        if getattr(args, folder):
            setattr(args, folder, os.path.abspath(getattr(args, folder)))
    convert = shutil.which("convert")
    for tool, package in (("convert", "imagemagick"), ("djpeg", "libjpeg-turbo-progs"),
                          ("dwebp", "webp")):
        if shutil.which(tool) is None:
            sys.exit(f"decode_runs.py: needs {tool} (Debian: {package})")
    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    measure = os.path.join(args.tools, "measure")
    row_loop = os.path.join(args.tools, "png_row_loop")
    program = lambda folder, name: os.path.join(folder, name)
    print(f"machine: {platform.machine()}, {os.cpu_count()} cpus, "
          f"{platform.platform()}; pinned to {args.cpus}; {args.rounds} rounds")
    print(f"{'picture':22} {'command':22} {'median s':>9} {'floor s':>8}"
          f" {'ratio':>6} {'peak MiB':>9} {'limit':>6}"
          + (f" {'base s':>7} {'to base':>7}" if args.base else ""))
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(args.data, "coffee.png")
        for megapixels in (int(s) for s in args.sizes.split(",")):
            stem = make_pictures(convert, source, work, megapixels)
            rows = [
                (".jpg", ["-e", "-s", "512"], ["djpeg", "-outfile", "/dev/null"]),
                ("-portrait.jpg", ["-e", "-s", "512"], ["djpeg", "-outfile", "/dev/null"]),
                (".png", ["-e", "-s", "512"], [row_loop]),
                (".webp", ["-e", "-s", "512"], ["dwebp", "-quiet", "-ppm", "-o", "/dev/null"]),
            ]
            if megapixels == 24:
                rows.append((".jpg", ["-e"], ["djpeg", "-outfile", "/dev/null"]))
            for suffix, options, floor in rows:
                picture = stem + suffix
                floor_argv = [shutil.which(floor[0]) or floor[0]] + floor[1:] + [picture]
                commands = {
                    "sepindex": [program(args.bin, "sepindex")] + options + [picture],
                    "floor": floor_argv,
                }
                if args.base:
                    commands["base"] = [program(args.base, "sepindex")] + options + [picture]
                times, peaks = pair_rounds(measure, commands, args.rounds, work)
                size = os.path.getsize(picture)
                limit = f"{(size + 32 * MIB) / MIB:6.1f}" if "-s" in options else ""
                line = (f"{os.path.basename(picture) + ' ' + str(size // 1024) + 'K':22}"
                        f" {'sepindex ' + ' '.join(options):22}"
                        f" {statistics.median(times['sepindex']):9.3f}"
                        f" {statistics.median(times['floor']):8.3f}"
                        f" {median_ratio(times['sepindex'], times['floor']):6.2f}"
                        f" {peaks['sepindex'] / 1024:9.1f} {limit:>6}")
                if args.base:
                    line += (f" {statistics.median(times['base']):7.3f}"
                             f" {median_ratio(times['sepindex'], times['base']):7.2f}")
                print(line, flush=True)
        if args.base:
            small = os.path.join(work, "small.png")
            run([convert, source, "-resize", "512x384!", small], work)
            paths = {}
            for key, folder in (("sepindex", args.bin), ("base", args.base)):
                steps = [f"{program(folder, 'sepindex')} -e {small}",
                         f"{program(folder, 'sepmap')} FRACTAL.gpl",
                         f"{program(folder, 'sepdither')}",
                         f"{program(folder, 'sepview')} -o planes.png"]
                paths[key] = ["/bin/sh", "-c", " && ".join(steps)]
            times, peaks = pair_rounds(measure, paths, args.rounds, work)
            print(f"\n512 x 384 whole path (sepindex -e, sepmap, sepdither, sepview):"
                  f" {statistics.median(times['sepindex']):.4f} s, base"
                  f" {statistics.median(times['base']):.4f} s,"
                  f" ratio {median_ratio(times['sepindex'], times['base']):.2f}")


if __name__ == "__main__":
    main()
