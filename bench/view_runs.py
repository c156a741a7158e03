#!/usr/bin/env python3
"""sepview's PNG and PPM on large plane sets, against main's sepview, ImageMagick and a floor.

Makes plane sets of WIDTH x WIDTH pixels for each --sizes WIDTH: the planes
of a generated photograph-like picture (bench/photo_picture.cc) made the
way the README's whole conversion makes them (sepindex -w WIDTH, sepmap,
then sepdither, and sepplain too), and planes of seeded random bytes. For
each set it checks that sepview's PNG decodes to the pixels of its PPM and,
given --baseline (another build's sepview, such as main's), that both write
the same PPM; prints the sizes of sepview's PNG, the baseline's and
ImageMagick's 8-bit RGB PNG (given --convert); prints the PNG's size and
encoding time at every zlib level (bench/png_levels.cc, whose PNG at
sepview's level must be sepview's); then times rounds, in a shuffled
order, of sepview's PNG, its PPM to a file and to standard output, the
same for the baseline, and the floor (bench/view_floor.cc) for both PPM
outputs, and prints medians, the median of the per-round ratios and each
command's peak resident memory. Every timed command starts with nothing
waiting to be written: the file system is synced between them, untimed.
"""
import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

from timing import timed


def run(argv, cwd=None, stdout=subprocess.DEVNULL):
    status = subprocess.run(argv, cwd=cwd, stdout=stdout).returncode
    if status != 0:
        sys.exit(f"{' '.join(argv)} failed with status {status}")


def photo_planes(args, work, width):
    """The planes of a photograph-like picture: sepdither's and sepplain's."""
    folder = os.path.join(work, f"photo{width}")
    os.makedirs(folder)
    run([os.path.join(args.tools, "photo_picture"), str(width), str(width),
         "photo.ppm"], cwd=folder)
    run([os.path.join(args.bin, "sepindex"), "-w", str(width), "photo.ppm"],
        cwd=folder)
    run([os.path.join(args.bin, "sepmap"), "FRACTAL.gpl"], cwd=folder)
    sets = []
    for program in ("sepdither", "sepplain"):
        planes = os.path.join(folder, program)
        os.makedirs(planes)
        map_name = "BIGCOLOR" if program == "sepdither" else "COLORMAP"
        subprocess.run([os.path.join(args.bin, program), f"-c../{map_name}",
                        "-p../FRACTAL.DAT"], cwd=planes, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sets.append((f"photo {width}, {program}", planes))
    os.remove(os.path.join(folder, "photo.ppm"))
    os.remove(os.path.join(folder, "FRACTAL.DAT"))
    return sets


def random_planes(work, width):
    folder = os.path.join(work, f"random{width}")
    os.makedirs(folder)
    rng = random.Random(width)
    for plane in ("RED", "GREEN", "BLUE"):
        with open(os.path.join(folder, plane), "wb") as out:
            out.write(rng.randbytes(width * width // 8))
    return [(f"random {width}", folder)]


def png_pixels(path):
    """(width, height, RGB bytes) of sepview's PNG: 4-bit palette, no filter."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, palette = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            if (depth, color) != (4, 3):
                sys.exit(f"{path}: not a 4-bit palette PNG")
        elif kind == b"PLTE":
            palette = [body[3 * i:3 * i + 3] for i in range(len(body) // 3)]
        elif kind == b"IDAT":
            idat.append(body)
        at += 12 + length
    raw = zlib.decompress(b"".join(idat))
    pairs = [palette[b >> 4] + palette[b & 15] if max(b >> 4, b & 15) < len(palette)
             else None for b in range(256)]
    row_bytes = (width + 1) // 2
    rgb = bytearray()
    for y in range(height):
        row = raw[y * (row_bytes + 1):(y + 1) * (row_bytes + 1)]
        if row[0] != 0:
            sys.exit(f"{path}: row {y} is filtered")
        expanded = b"".join(pairs[b] for b in row[1:])
        rgb += expanded[:3 * width]
    return width, height, bytes(rgb)


def check_png_against_ppm(png, ppm, width):
    png_width, png_height, rgb = png_pixels(png)
    with open(ppm, "rb") as f:
        data = f.read()
    header = b"P6\n%d %d\n255\n" % (png_width, png_height)
    if png_width != width or data != header + rgb:
        sys.exit(f"{png} does not hold the pixels of {ppm}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True,
                        help="folder of sepview, sepindex, sepmap, sepdither and sepplain")
    parser.add_argument("--tools", required=True,
                        help="folder of photo_picture, view_floor, png_levels and measure")
    parser.add_argument("--baseline", help="another build's sepview to compare with")
    parser.add_argument("--convert", help="ImageMagick's convert, for its RGB PNG's size")
    parser.add_argument("--sizes", default="4096,8192", help="widths (and heights) of the sets")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--baseline-png-rounds", type=int, default=3,
                        help="rounds that also time the baseline's PNG, which is slow")
    parser.add_argument("--work", help="folder for the sets (default: a temporary one)")
    args = parser.parse_args()
    args.bin, args.tools = os.path.abspath(args.bin), os.path.abspath(args.tools)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    sepview = os.path.join(args.bin, "sepview")
    floor = os.path.join(args.tools, "view_floor")
    measure = os.path.join(args.tools, "measure")

    work = tempfile.mkdtemp(prefix="view-bench-", dir=args.work)
    try:
        sets = []
        for width in (int(w) for w in args.sizes.split(",")):
            sets += [(name, folder, width) for name, folder in photo_planes(args, work, width)]
            sets += [(name, folder, width) for name, folder in random_planes(work, width)]
        for name, folder, width in sets:
            report(args, name, folder, width, sepview, baseline, floor, measure)
    finally:
        shutil.rmtree(work)


def report(args, name, folder, width, sepview, baseline, floor, measure):
    out = os.path.join(folder, "out")
    os.makedirs(out)
    w = ["-w", str(width), "-d", folder]
    run([sepview] + w + ["-o", os.path.join(out, "new.png")])
    run([sepview] + w + ["-o", os.path.join(out, "new.ppm")])
    check_png_against_ppm(os.path.join(out, "new.png"), os.path.join(out, "new.ppm"), width)
    sizes = {"sepview PNG": os.path.getsize(os.path.join(out, "new.png"))}
    if baseline:
        run([baseline] + w + ["-o", os.path.join(out, "old.ppm")])
        with open(os.path.join(out, "old.ppm"), "rb") as a, \
                open(os.path.join(out, "new.ppm"), "rb") as b:
            if a.read() != b.read():
                sys.exit(f"{name}: sepview and the baseline write different PPMs")
        run([baseline] + w + ["-o", os.path.join(out, "old.png")])
        sizes["baseline PNG"] = os.path.getsize(os.path.join(out, "old.png"))
    if args.convert:
        run([args.convert, os.path.join(out, "new.ppm"), "PNG24:" + os.path.join(out, "im.png")])
        sizes["ImageMagick RGB PNG"] = os.path.getsize(os.path.join(out, "im.png"))
    print(f"\n== {name}: {width} x {width}, PPM {os.path.getsize(os.path.join(out, 'new.ppm'))} bytes")
    reference = sizes.get("ImageMagick RGB PNG", sizes.get("baseline PNG"))
    for what, size in sizes.items():
        ratio = f", {size / reference:.3f} of {'ImageMagick' if args.convert else 'the baseline'}'s" \
            if reference else ""
        print(f"{what}: {size} bytes{ratio}")

    levels = subprocess.run([os.path.join(args.tools, "png_levels"), folder, str(width), "3",
                             os.path.join(out, "level")], capture_output=True, text=True,
                            check=True).stdout.split("\n")
    print("zlib strategy and level | PNG bytes | of the RGB PNG | encoding s (median of 3)")
    matched = False
    for line in filter(None, levels):
        strategy, level, size, seconds = line.split()
        with open(os.path.join(out, f"level-{strategy}-{level}.png"), "rb") as a, \
                open(os.path.join(out, "new.png"), "rb") as b:
            same = a.read() == b.read()
        matched |= same
        share = f"{int(size) / reference:.3f}" if reference else "-"
        print(f"{strategy} {level} | {size} | {share} | {seconds}"
              f"{'  (sepview)' if same else ''}")
        os.remove(os.path.join(out, f"level-{strategy}-{level}.png"))
    if not matched:
        sys.exit(f"{name}: png_levels made no PNG that is sepview's")

    commands = {
        "sepview PNG": ([sepview] + w + ["-o", "new.png"], None),
        "sepview PPM file": ([sepview] + w + ["-o", "new.ppm"], None),
        "floor PPM file": ([floor, folder, str(width), "floor.ppm"], None),
        "sepview PPM stdout": ([sepview] + w, "new-stdout.ppm"),
        "floor PPM stdout": ([floor, folder, str(width)], "floor-stdout.ppm"),
    }
    if baseline:
        commands["baseline PNG"] = ([baseline] + w + ["-o", "old.png"], None)
        commands["baseline PPM file"] = ([baseline] + w + ["-o", "old.ppm"], None)
        commands["baseline PPM stdout"] = ([baseline] + w, "old-stdout.ppm")
    ratios = {"sepview PNG": "baseline PNG", "baseline PPM file": "floor PPM file",
              "sepview PPM file": "floor PPM file", "sepview PPM file ": "baseline PPM file",
              "baseline PPM stdout": "floor PPM stdout",
              "sepview PPM stdout": "floor PPM stdout"}
    seconds = {c: [] for c in commands}
    peaks = {c: [] for c in commands}
    per_round = {a: [] for a in ratios}
    rng = random.Random(1)
    for r in range(args.rounds):
        order = list(commands)
        if r >= args.baseline_png_rounds and "baseline PNG" in order:
            order.remove("baseline PNG")
        rng.shuffle(order)
        this = {}
        for c in order:
            argv, stdout = commands[c]
            this[c], peak = timed(
                measure, argv, out,
                stdout_path=os.path.join(out, stdout) if stdout else None)
            # The next command's sync must not write this one's data.
            os.sync()
            seconds[c].append(this[c])
            peaks[c].append(peak)
        for a, b in ratios.items():
            if a.strip() in this and b in this:
                per_round[a].append(this[a.strip()] / this[b])
    print(f"command ({args.rounds} rounds; the baseline's PNG {args.baseline_png_rounds}) "
          "| median s | peak RSS MiB")
    for c in commands:
        print(f"{c} | {statistics.median(seconds[c]):.3f} | {max(peaks[c]) / 1024:.1f}")
    print("ratio | median of per-round ratios | min | max")
    for a, b in ratios.items():
        if per_round[a]:
            print(f"{a.strip()} / {b} | {statistics.median(per_round[a]):.3f} | "
                  f"{min(per_round[a]):.3f} | {max(per_round[a]):.3f}")
    shutil.rmtree(out)


if __name__ == "__main__":
    main()
