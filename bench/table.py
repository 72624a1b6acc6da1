"""The whole-deck operations at one worker and at all of them, each as a multiple of the parse
of the same deck with all workers, with the speed-up from one to all and the serial share that
speed-up implies by Amdahl's law.

Usage: python3 bench/table.py NATIVE_BENCH DECK_DIR

Prints the table of the native benchmark program; bench/compare.py prints the same table for
the Python calls too. Each row runs in a process of its own for each worker count: the pool
size is fixed per process, and a parse that follows other runs in one process was measured up
to three times slower than one in a fresh process, for the heap those runs left.
"""

import json
import os
import re
import subprocess
import sys

# (key, label, reference): a row is given as a multiple of its reference's time with all
# workers, or in seconds when it has none. A reference row is its own reference.
ROWS = (
    ("parse", "parse, 100 MB deck", "parse"),
    ("validate", "validate()", "parse"),
    ("renumber_cells", 'renumber("cell", every cell)', "parse"),
    ("dict_snapshot", "  its dict snapshot alone", "parse"),
    ("offset_surfaces", 'offset("surface", 1000)', "parse"),
    ("offset_cells", 'offset("cell", 1000)', "parse"),
    ("extract_universe", "extract_universe, ~1% of cells", "parse"),
    ("parse_ten", "parse of ten 10 MB decks", "parse_ten"),
    ("merge_offset", "merge 9 into 1, others offset", "parse_ten"),
    ("merge_parsed", "merge 9 into 1, others parsed", "parse_ten"),
    ("copy_parsed", "copy of a parsed model", "parse"),
    ("copy_offset", "copy of an offset model", "parse"),
    ("drop_renumbered", "drop a renumbered model (s)", None),
    ("drop_merged", "drop a merged model (s)", None),
)

# The native runs of each row, by the start of their names, and how many calls a row counts.
NATIVE = {
    "parse": ("model_parse/100MB/", 1),
    "validate": ("validate/100MB/", 1),
    "renumber_cells": ("renumber_cells/100MB/", 1),
    "offset_surfaces": ("offset_surfaces/100MB/", 1),
    "offset_cells": ("offset_cells/100MB/", 1),
    "extract_universe": ("BM_ExtractUniverse/", 1),
    "parse_ten": ("model_parse/10MB/", 10),
    "merge_offset": ("merge10_offset/10MB/", 1),
    "merge_parsed": ("merge10_parsed/10MB/", 1),
    "copy_parsed": ("model_copy/100MB/", 1),
    "copy_offset": ("model_copy_offset/100MB/", 1),
    "drop_renumbered": ("drop_renumbered/100MB/", 1),
    "drop_merged": ("drop_merged/10MB/", 1),
}
SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def worker_counts():
    """One worker, and all that this process may run on."""
    return sorted({1, len(os.sched_getaffinity(0))})


def with_workers(count):
    return {**os.environ, "RAYON_NUM_THREADS": str(count)}


def run_native(program, decks, runs, env=None, repetitions=1):
    """The JSON report of the native program's runs whose names match `runs`."""
    done = subprocess.run(
        [program, f"--benchmark_filter={runs}", "--benchmark_format=json",
         f"--benchmark_repetitions={repetitions}"],
        env={**(env or os.environ), "QUARVEL_BENCH_DECKS": str(decks)},
        stdout=subprocess.PIPE, text=True, check=True,
    )
    return json.loads(done.stdout)


def native_seconds(program, decks, count):
    """Seconds per call of each row of the native program with `count` workers, the best of
    three repetitions as on the Python side, each row run in a process of its own."""
    seconds = {}
    for key, (start, calls) in NATIVE.items():
        report = run_native(program, decks, "^" + re.escape(start), with_workers(count), 3)
        times = [b["real_time"] * SECONDS_PER_UNIT[b["time_unit"]] * calls
                 for b in report["benchmarks"]
                 if b["run_type"] == "iteration" and not b.get("error_occurred")]
        if times:
            seconds[key] = min(times)
    return seconds


def serial_share(speedup, workers):
    """The serial share s that gives `speedup` on `workers` by Amdahl's law,
    speedup = 1 / (s + (1 - s) / workers)."""
    return (workers / speedup - 1) / (workers - 1)


def print_table(title, one, many, workers):
    """`one` and `many` give the seconds of each row at one worker and at `workers`."""
    print(f"\n{title}: one worker and {workers}, as multiples of the parse of the same deck"
          f" with {workers};")
    print(f"serial share by Amdahl's law from the two times (speed-up S on p = {workers}:"
          " s = (p/S - 1)/(p - 1))")
    print(f"{'operation':<34}{'s, 1':>8}{f's, {workers}':>8}{'x, 1':>8}{f'x, {workers}':>8}"
          f"{'speed-up':>10}{'serial':>8}")
    for key, label, reference in ROWS:
        if key not in one and key not in many:
            continue
        cells = [f"{one[key]:8.3f}" if key in one else f"{'':>8}",
                 f"{many[key]:8.3f}" if key in many else f"{'':>8}"]
        base = many.get(reference)
        for times in (one, many):
            cells.append(f"{times[key] / base:7.2f}x" if base and key in times else f"{'':>8}")
        if key in one and key in many and workers > 1:
            speedup = one[key] / many[key]
            cells.append(f"{speedup:10.2f}{serial_share(speedup, workers):8.0%}")
        print(f"{label:<34}" + "".join(cells))


def print_native_table(program, decks):
    counts = worker_counts()
    times = [native_seconds(program, decks, count) for count in counts]
    print_table("native", times[0], times[-1], counts[-1])


if __name__ == "__main__":
    print_native_table(sys.argv[1], sys.argv[2])
