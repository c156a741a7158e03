#!/usr/bin/env python3
"""sepmap -D and sepview -D against the same runs without -D.

Each round runs every command once, the order reversed every other round
(timing.py's pair_rounds), through bench/measure; for each example device
it prints the median seconds and the median of the per-round ratios of the
run with -D to the run without:

- sepmap on the sample's palette (256 colors), with and without -D;
- sepview of planes of 4096 x 4096 random pixels, to a PPM and to a PNG,
  with and without -D.
"""
import argparse
import glob
import os
import platform
import random
import statistics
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
    args = parser.parse_args()
    measure = os.path.abspath(os.path.join(args.tools, "measure"))
    sepmap = os.path.abspath(os.path.join(args.bin, "sepmap"))
    sepview = os.path.abspath(os.path.join(args.bin, "sepview"))
    palette = os.path.abspath(args.palette)
    devices = sorted(os.path.abspath(d) for d in
                     glob.glob(os.path.join(args.devices, "*.gpl")))
    print(f"machine: {platform.machine()}, {os.cpu_count()} cpus, {platform.platform()}")
    with tempfile.TemporaryDirectory() as work:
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
