#!/usr/bin/env python3
"""sepmap -D, sepview -D and sepindex -e -D against the same runs without -D.

Each round runs every command once, the order reversed every other round
(timing.py's pair_rounds), through bench/measure; for each example device
it prints the median seconds and the median of the per-round ratios of the
run with -D to the run without:

- sepmap on the sample's palette (256 colors), with and without -D;
- sepview of planes of 4096 x 4096 random pixels, to a PPM and to a PNG,
  with and without -D;
- with --photograph FILE (repeatable), sepindex -e with and without -D on
  each: a picture at most 1024 wide as it is, a larger one with -s 512,
  with -s 400x240 and as it is.
"""
import argparse
import glob
import os
import platform
import random
import statistics
import subprocess
import tempfile

from timing import median_ratio, pair_rounds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of the programs")
    parser.add_argument("--tools", required=True, help="folder of measure")
    parser.add_argument("--devices", required=True,
                        help="folder of DEVICE palettes (*.gpl)")
    parser.add_argument("--palette", required=True, help="a palette for sepmap")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--photograph", action="append", default=[],
                        help="a picture for sepindex -e (repeatable)")
    parser.add_argument("--only-sepindex", action="store_true",
                        help="time sepindex alone")
    args = parser.parse_args()
    measure = os.path.abspath(os.path.join(args.tools, "measure"))
    sepmap = os.path.abspath(os.path.join(args.bin, "sepmap"))
    sepview = os.path.abspath(os.path.join(args.bin, "sepview"))
    palette = os.path.abspath(args.palette)
    devices = sorted(os.path.abspath(d) for d in
                     glob.glob(os.path.join(args.devices, "*.gpl")))
    print(f"machine: {platform.machine()}, {os.cpu_count()} cpus, {platform.platform()}")
    with tempfile.TemporaryDirectory() as work:
        if not args.only_sepindex:
            companions(args, work, measure, sepmap, sepview, palette, devices)
        sepindex = os.path.abspath(os.path.join(args.bin, "sepindex"))
        for photograph in args.photograph:
            sepindex_runs(args, work, measure, sepindex,
                          os.path.abspath(photograph), devices)


def sepindex_runs(args, work, measure, sepindex, photograph, devices):
    """sepindex -e with and without each device's -D, paired, at the sizes
    a user asks of such a picture."""
    # A first run, untimed, that says the width (and reads the file once).
    said = subprocess.run([sepindex, "-e", photograph], cwd=work,
                          capture_output=True, text=True, check=True)
    width = int((said.stdout + said.stderr).split("width ")[1].split(",")[0])
    sizes = ([[]] if width <= 1024 else
             [["-s", "512"], ["-s", "400x240"], []])
    name = os.path.basename(photograph)
    for size in sizes:
        label = " ".join(size) or "as it is"
        commands = {"-e": [sepindex, "-e", *size, photograph]}
        for device in devices:
            device_name = os.path.splitext(os.path.basename(device))[0]
            commands[f"-e -D {device_name}"] = [
                sepindex, "-e", "-D", device, *size, photograph]
        times, peaks = pair_rounds(measure, commands, args.rounds, work)
        print(f"\nsepindex on {name} ({width} wide), {label}; {args.rounds} rounds")
        print(f"{'command':36} {'median s':>9} {'ratio to -e':>12} {'peak MiB':>9}")
        for key in commands:
            ratio = median_ratio(times[key], times["-e"])
            print(f"{key:36} {statistics.median(times[key]):9.4f} {ratio:12.3f}"
                  f" {peaks[key] / 1024:9.1f}")


def companions(args, work, measure, sepmap, sepview, palette, devices):
    """sepmap and sepview with and without each device's -D, paired."""
    size = 4096
    rng = random.Random(35)
    for plane in ("RED", "GREEN", "BLUE"):
        with open(os.path.join(work, plane), "wb") as f:
            f.write(rng.randbytes(size * size // 8))
    commands = {
        "sepmap": [sepmap, "-d", work, palette],
        "sepview ppm": [sepview, "-d", work, "-w", str(size), "-o",
                        os.path.join(work, "out.ppm")],
        "sepview png": [sepview, "-d", work, "-w", str(size), "-o",
                        os.path.join(work, "out.png")],
    }
    for device in devices:
        name = os.path.splitext(os.path.basename(device))[0]
        for key in ("sepmap", "sepview ppm", "sepview png"):
            argv = list(commands[key])
            argv.insert(1, "-D" + device)
            commands[f"{key} -D {name}"] = argv
    times, _ = pair_rounds(measure, commands, args.rounds, work)
    print(f"{args.rounds} rounds; planes of {size} x {size} pixels")
    print(f"{'command':36} {'median s':>9} {'ratio to no -D':>15}")
    for key in commands:
        base = key.split(" -D ")[0]
        ratio = median_ratio(times[key], times[base])
        print(f"{key:36} {statistics.median(times[key]):9.4f} {ratio:15.3f}")


if __name__ == "__main__":
    main()
