"""The whole-deck operations at one worker and at all of them, each as a multiple of the parse
of the same deck with all workers, with the speed-up from one to all and the serial share that
speed-up implies by Amdahl's law.

Usage: python3 bench/table.py ONE_WORKER.json ALL_WORKERS.json

The two files are what the native benchmark program writes with --benchmark_out, run once with
RAYON_NUM_THREADS=1 and once with all workers (`make bench` does). bench/compare.py prints the
same table for the Python calls.
"""

import json
import re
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
    ("merge_copies", "  its copies of the nine others", "parse_ten"),
    ("merge_parsed", "merge 9 into 1, others parsed", "parse_ten"),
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
    "drop_renumbered": ("drop_renumbered/100MB/", 1),
    "drop_merged": ("drop_merged/10MB/", 1),
}
# A filter that runs only those, for --benchmark_filter.
NATIVE_FILTER = "|".join("^" + re.escape(start) for start, _ in NATIVE.values())
SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def native_seconds(report):
    """Seconds per call of each row that a native program's JSON report holds, and the
    worker count its names carry (None when none does)."""
    seconds, workers = {}, None
    for b in report["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type", "iteration") != "iteration":
            continue
        found = re.search(r"/workers:(\d+)", b["name"])
        if found:
            workers = int(found.group(1))
        for key, (start, calls) in NATIVE.items():
            if b["name"].startswith(start):
                seconds[key] = b["real_time"] * SECONDS_PER_UNIT[b["time_unit"]] * calls
    return seconds, workers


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


def main():
    one, _ = native_seconds(json.loads(open(sys.argv[1]).read()))
    many, workers = native_seconds(json.loads(open(sys.argv[2]).read()))
    print_table("native", one, many, workers or 1)


if __name__ == "__main__":
    main()
