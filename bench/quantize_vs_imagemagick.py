#!/usr/bin/env python3
"""sepindex's colors against ImageMagick's, on generated pictures.

Generates a few 512 x 384 pictures (smooth gradients, noisy ones, few-color
art), reduces each to N = 16, 64 and 256 colors with sepindex and with
ImageMagick's `convert IN +dither -colors N OUT` (no dithering: in
ImageMagick 6 the setting must come before the operator, and the order
`-colors N +dither` dithers), and prints the mean CIELAB Delta E of each
against the original, as bench/lab_error measures it, and that of the
dithered order too. Then times both on two large pictures, side by side in
alternating order, and prints the medians and the median of the per-round
ratios.
"""
import argparse
import math
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

from timing import median_ratio, pair_rounds

WIDTH, HEIGHT = 512, 384
COLORS = (16, 64, 256)


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


def pictures(rng):
    """Name -> function of (x, y) giving an (r, g, b) pixel."""
    w, h = WIDTH, HEIGHT

    def gradient(x, y):
        u, v = x / (w - 1), y / (h - 1)
        return clamp(255 * u), clamp(255 * v), clamp(255 * (1 - u) * (1 - v))

    def hue(x, y):
        cx, cy = x - w / 2, y - h / 2
        angle = math.atan2(cy, cx)
        radius = min(1.0, math.hypot(cx, cy) / (min(w, h) / 2))
        return tuple(clamp(127.5 + 127.5 * radius * math.cos(angle - k * 2 * math.pi / 3))
                     for k in range(3))

    def noisy(x, y):
        return tuple(clamp(c + rng.gauss(0, 24)) for c in gradient(x, y))

    def random_colors(x, y):
        return rng.randrange(256), rng.randrange(256), rng.randrange(256)

    blobs = [(rng.uniform(0, w), rng.uniform(0, h), rng.uniform(30, w / 2),
              [rng.uniform(-120, 120) for _ in range(3)]) for _ in range(25)]

    def scene(x, y):
        base = [90 + 60 * math.sin(x / 37.0), 110 + 50 * math.cos(y / 23.0),
                100 + 40 * math.sin((x + y) / 51.0)]
        for cx, cy, r, delta in blobs:
            f = math.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (r * r))
            for k in range(3):
                base[k] += f * delta[k]
        return tuple(clamp(v + rng.gauss(0, 4)) for v in base)

    palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(12)]
    shapes = [(rng.uniform(0, w), rng.uniform(0, h), rng.uniform(20, w / 3), rng.randrange(12))
              for _ in range(40)]

    def art_at(fx, fy):
        color = palette[0]
        for cx, cy, r, c in shapes:
            if (fx - cx) ** 2 + (fy - cy) ** 2 < r * r:
                color = palette[c]
        return color

    def art(x, y):
        return art_at(x, y)

    def antialiased(x, y):
        # 3 x 3 samples a pixel: the edges mix the colors.
        samples = [art_at(x + dx / 3, y + dy / 3) for dx in range(3) for dy in range(3)]
        return tuple(clamp(sum(s[k] for s in samples) / 9) for k in range(3))

    return {"gradient": gradient, "hue": hue, "scene": scene, "noisy": noisy,
            "random": random_colors, "art": art, "antialiased": antialiased}


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb)


def generate(path, pixel):
    rgb = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rgb += bytes(pixel(x, y))
    write_ppm(path, WIDTH, HEIGHT, rgb)


def large_pictures(work, rng):
    """Two 4096 x 3072 pictures: a gradient with a noisy blue, and noise."""
    w, h = 4096, 3072
    ramp = bytes(x * 255 // (w - 1) for x in range(w))
    rgb = bytearray(3 * w * h)
    for y in range(h):
        row = bytearray(3 * w)
        row[0::3] = ramp
        row[1::3] = bytes([y * 255 // (h - 1)]) * w
        row[2::3] = rng.randbytes(w)
        rgb[3 * w * y:3 * w * (y + 1)] = row
    names = []
    for name, data in (("large gradient", rgb), ("large noise", rng.randbytes(3 * w * h))):
        path = os.path.join(work, name.replace(" ", "_") + ".ppm")
        write_ppm(path, w, h, data)
        names.append((name, path))
    return names


def run(argv, cwd):
    done = subprocess.run(argv, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed: {done.stderr.strip()}")
    return done.stdout


def machine():
    model = platform.processor()
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sepindex", required=True)
    parser.add_argument("--tools", required=True, help="folder of lab_error and measure")
    parser.add_argument("--convert", default=shutil.which("convert", path="/usr/bin") or
                        shutil.which("convert"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    if not args.convert or "ImageMagick" not in run([args.convert, "-version"], "."):
        sys.exit("needs ImageMagick's convert (Debian: imagemagick)")
    lab_error = os.path.join(args.tools, "lab_error")
    measure = os.path.join(args.tools, "measure")
    version = run([args.convert, "-version"], ".").splitlines()[0]
    print(f"machine: {machine()}\n{version}")

    rng = random.Random(14)
    with tempfile.TemporaryDirectory(prefix="sepquant.") as work:
        print(f"\nmean CIELAB Delta E against the original, {WIDTH} x {HEIGHT} pictures")
        print(f"{'picture':<12}{'N':>5}{'sepindex':>10}{'magick':>10}{'ratio':>7}"
              f"{'  magick, -colors N +dither (dithers)':>38}")
        worst_ratio = 0.0
        for name, pixel in pictures(rng).items():
            original = os.path.join(work, name + ".ppm")
            generate(original, pixel)
            for n in COLORS:
                run([args.sepindex, "-n", str(n), "-d", work, original], work)
                ours = float(run([lab_error, original, os.path.join(work, "FRACTAL.DAT"),
                                  os.path.join(work, "FRACTAL.gpl")], work))
                theirs_png = os.path.join(work, "magick.png")
                run([args.convert, original, "+dither", "-colors", str(n), theirs_png], work)
                theirs = float(run([lab_error, original, theirs_png], work))
                run([args.convert, original, "-colors", str(n), "+dither", theirs_png], work)
                dithered = float(run([lab_error, original, theirs_png], work))
                ratio = ours / theirs if theirs > 0 else (0.0 if ours == 0 else math.inf)
                worst_ratio = max(worst_ratio, ratio)
                shown = f"{ratio:.2f}" if theirs > 0 else "-"
                print(f"{name:<12}{n:>5}{ours:>10.3f}{theirs:>10.3f}{shown:>7}{dithered:>38.3f}")
        print(f"largest ratio sepindex / magick: {worst_ratio:.2f}"
              f" ({'never worse' if worst_ratio <= 1 else 'WORSE somewhere'})")

        print(f"\ntime to 256 colors, 4096 x 3072, {args.rounds} rounds"
              " in alternating order")
        print(f"{'picture':<16}{'sepindex s':>11}{'magick s':>10}{'ratio':>7}"
              f"{'sepindex RSS':>14}{'magick RSS':>12}")
        for name, path in large_pictures(work, rng):
            commands = {
                "sepindex": [args.sepindex, "-d", work, path],
                "magick": [args.convert, path, "+dither", "-colors", "256",
                           os.path.join(work, "magick.png")],
            }
            times, peaks = pair_rounds(measure, commands, args.rounds, work)
            ratio = median_ratio(times["sepindex"], times["magick"])
            print(f"{name:<16}{statistics.median(times['sepindex']):>11.2f}"
                  f"{statistics.median(times['magick']):>10.2f}{ratio:>7.2f}"
                  f"{peaks['sepindex'] // 1024:>10} MiB{peaks['magick'] // 1024:>8} MiB")


if __name__ == "__main__":
    main()
