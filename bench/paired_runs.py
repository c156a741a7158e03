#!/usr/bin/env python3
"""Paired runs of two Google Benchmark programs on one benchmark: A, then B,
RUNS times, and the per_pixel counter of each (nanoseconds a pixel), with
the ratio A/B taken pair by pair so that the machine's drift cancels.
Prints both medians and the ratios' median, least and most."""
import argparse
import re
import statistics
import subprocess

UNITS = {"n": 1.0, "u": 1000.0, "m": 1e6}


def per_pixel(program, benchmark, min_time):
    out = subprocess.run(
        [program, f"--benchmark_filter={benchmark}",
         f"--benchmark_min_time={min_time}"],
        check=True, capture_output=True, text=True).stdout
    found = re.search(r"per_pixel=([0-9.]+)([num]?)", out)
    if not found:
        raise SystemExit(f"{program}: no per_pixel for {benchmark}")
    return float(found.group(1)) * UNITS.get(found.group(2), 1e9)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("a", help="the program measured")
    parser.add_argument("b", help="the baseline")
    parser.add_argument("benchmark", help="a --benchmark_filter matching one")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--min-time", default="0.5")
    args = parser.parse_args()
    a, b = [], []
    for _ in range(args.runs):
        a.append(per_pixel(args.a, args.benchmark, args.min_time))
        b.append(per_pixel(args.b, args.benchmark, args.min_time))
    ratios = [x / y for x, y in zip(a, b)]
    print(f"A {statistics.median(a):.2f} ns a pixel, B "
          f"{statistics.median(b):.2f} ns, A/B {statistics.median(ratios):.3f} "
          f"({min(ratios):.3f} to {max(ratios):.3f}), {args.runs} pairs")


if __name__ == "__main__":
    main()
