"""The benchmarks' one way of timing a command: through bench/measure,
which takes its wall time and peak resident memory; and of setting the
commands timed side by side against each other."""
import os
import statistics
import subprocess
import sys


def timed(measure, argv, cwd, stdin=None, stdout_path=None):
    """Runs argv in cwd through measure; gives (seconds, peak resident KiB).

    Standard output goes to stdout_path, or nowhere; a command that fails
    ends the benchmark with its standard error."""
    report = os.path.join(cwd, "measured")
    if os.path.exists(report):
        os.remove(report)
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        done = subprocess.run([measure, report] + argv, cwd=cwd, stdin=stdin,
                              stdout=out, stderr=subprocess.PIPE)
    finally:
        if stdout_path:
            out.close()
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {done.returncode}: "
                 f"{done.stderr.decode(errors='replace').strip()}")
    with open(report) as measured:
        seconds, peak = measured.read().split()
    return float(seconds), int(peak)


def pair_rounds(measure, commands, rounds, work):
    """Times every command in `commands` each round, the order reversed
    every other round; gives each one's times and peak KiB."""
    times = {key: [] for key in commands}
    peaks = {key: 0 for key in commands}
    for r in range(rounds):
        keys = list(commands) if r % 2 == 0 else list(reversed(commands))
        for key in keys:
            seconds, peak = timed(measure, commands[key], work)
            times[key].append(seconds)
            peaks[key] = max(peaks[key], peak)
    return times, peaks


def median_ratio(times, base):
    """The median of the per-round ratios times[i] / base[i], over the rounds
    both have."""
    return statistics.median(t / b for t, b in zip(times, base))
