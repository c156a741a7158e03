#!/usr/bin/env python3
"""Whole-process runs of sepplain, sepdither and every kernel against the I/O floor.

Generates a random picture (256 MiB by default) with random full colormaps,
reads it once to warm the page cache, then times rounds in which the I/O
floor, sepplain, sepdither and kernel_run with each kernel this processor
has (plain and dithered) run side by side in a shuffled order, each writing
its planes into a folder of its own. Prints the median wall time of each,
the median of the per-round ratios to the floor, and the peak resident
memory; then compares peak memory on a 1 MiB picture with a 2 GiB one read
from a pipe. The byte-at-a-time stdio baseline runs in the first rounds
only, since it is several times slower. Every converter's planes, the
baseline's included, must be the same as sepplain's or sepdither's, and
the floor's as long, or no figure is printed.
"""
import argparse
import filecmp
import os
import random
import statistics
import subprocess
import sys
import tempfile

from timing import median_ratio, timed

PLANES = ("RED", "GREEN", "BLUE")


def available_kernels(kernel_run):
    listed = subprocess.run([kernel_run, "--list"], capture_output=True,
                            text=True, check=True).stdout.split()
    if not listed:
        sys.exit("kernel_run lists no kernels")
    return listed


def check_planes(work, commands, picture_bytes):
    """Exits unless every converter wrote the planes its program writes."""
    for name in commands:
        if name == "io_floor":
            reference = None
        elif name.endswith("dithered") or name == "sepdither":
            reference = "sepdither"
        else:
            reference = "sepplain"
        for plane in PLANES:
            path = os.path.join(work, name, plane)
            if os.path.getsize(path) != (picture_bytes + 7) // 8:
                sys.exit(f"{name} wrote {plane} of the wrong length")
            if reference and not filecmp.cmp(
                    path, os.path.join(work, reference, plane), shallow=False):
                sys.exit(f"{name} wrote another {plane} than {reference}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True,
                        help="folder of sepplain and sepdither")
    parser.add_argument("--tools", required=True,
                        help="folder of io_floor, stdio_baseline and measure")
    parser.add_argument("--kernel-run", required=True,
                        help="the kernel_run program (tools/kernel_run.cc)")
    parser.add_argument("--mib", type=int, default=256, help="picture size in MiB")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--baseline-rounds", type=int, default=3)
    args = parser.parse_args()
    args.bin, args.tools = os.path.abspath(args.bin), os.path.abspath(args.tools)

    measure = os.path.join(args.tools, "measure")
    kernel_run = os.path.abspath(args.kernel_run)
    kernels = available_kernels(kernel_run)
    with tempfile.TemporaryDirectory(prefix="sepbench.") as work:
        rng = random.Random(2026)
        picture = os.path.join(work, "picture")
        with open(picture, "wb") as out:
            for _ in range(args.mib):
                out.write(rng.randbytes(1 << 20))
        colormap = os.path.join(work, "COLORMAP")
        bigcolor = os.path.join(work, "BIGCOLOR")
        for name, size in ((colormap, 256), (bigcolor, 512)):
            with open(name, "wb") as out:
                out.write(rng.randbytes(size))
        with open(picture, "rb") as warm:
            while warm.read(1 << 24):
                pass

        commands = {
            "io_floor": [os.path.join(args.tools, "io_floor"), picture],
            "sepplain": [os.path.join(args.bin, "sepplain"), "-c" + colormap,
                         "-p" + picture],
            "sepdither": [os.path.join(args.bin, "sepdither"), "-c" + bigcolor,
                          "-p" + picture],
        }
        for kernel in kernels:
            commands[f"{kernel} plain"] = [kernel_run, kernel, "plain",
                                           "-c" + colormap, "-p" + picture]
            commands[f"{kernel} dithered"] = [kernel_run, kernel, "dithered",
                                              "-c" + bigcolor, "-p" + picture]
        commands["stdio_baseline"] = [os.path.join(args.tools, "stdio_baseline"),
                                      colormap, picture]
        for name in commands:
            os.mkdir(os.path.join(work, name))
        times = {name: [] for name in commands}
        peaks = {name: 0 for name in commands}
        for round_number in range(args.rounds):
            names = [name for name in commands if name != "stdio_baseline"]
            if round_number < args.baseline_rounds:
                names.append("stdio_baseline")
            rng.shuffle(names)
            for name in names:
                seconds, peak = timed(measure, commands[name],
                                      os.path.join(work, name))
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
        check_planes(work, commands, args.mib << 20)

        print(f"\nwhole runs on a warm {args.mib} MiB picture, {args.rounds} rounds"
              f" ({args.baseline_rounds} for the stdio baseline); the programs"
              f" use {kernels[-1]}")
        print(f"{'run':<20}{'median s':>10}{'x floor':>10}{'peak RSS KiB':>14}")
        for name, samples in times.items():
            # The baseline runs in the first rounds only, so zip pairs every
            # run with the floor of its own round.
            ratio = median_ratio(samples, times["io_floor"])
            print(f"{name:<20}{statistics.median(samples):>10.3f}{ratio:>10.2f}"
                  f"{peaks[name]:>14}")

        print("\npeak resident memory by picture size")
        small = os.path.join(work, "small")
        with open(small, "wb") as out:
            out.write(rng.randbytes(1 << 20))
        for name in ("sepplain", "sepdither"):
            argv = commands[name][:2]
            _, one_mib = timed(measure, argv + ["-p" + small], os.path.join(work, name))
            generator = subprocess.Popen(
                ["head", "-c", str(2 << 30), "/dev/zero"], stdout=subprocess.PIPE)
            _, two_gib = timed(measure, argv + ["-p/dev/stdin"],
                               os.path.join(work, name),
                               stdin=generator.stdout)
            generator.stdout.close()
            generator.wait()
            print(f"{name:<20}1 MiB: {one_mib} KiB   2 GiB (pipe): {two_gib} KiB"
                  f"   difference: {two_gib - one_mib} KiB")


if __name__ == "__main__":
    main()
