"""What breaking lengthened lines costs, through the Python API: ids offset on cards of one long
line or of many full lines, and a one-token edit that lengthens a line of a million terms.
Each case runs at a small and a large size; breaking costs what it writes when the large one
takes about its size ratio of the small one's time.

Usage: python bench/breaking.py [--runs N] [--small-only DIR] DIR [DIR ...]

Each DIR holds a built module (quarvel.abi3.so); the runs alternate between them, each call in
a process of its own with one worker, and the median of N runs is printed per case and DIR, in
CPU time of the process: with one worker that is the call's work, which a busy machine does not
stretch as it does the time on the clock.
--small-only DIR runs only the small sizes for that DIR (an older module may take minutes on
the large ones). `--case NAME SIZE` is the child: it prints the seconds of one call.
"""

import os
import statistics
import subprocess
import sys
import time


def tally_chain(n):
    return "t\n1 0 -1\n\n1 so 1\n\nf4:n (" + " < ".join(map(str, range(1, n + 1))) + ")\n"


def source_paths(n):
    paths = " ".join(
        "(" + " < ".join(str(5 * p + k) for k in range(1, 6)) + ")" for p in range(n)
    )
    return "t\n1 0 -1\n\n1 so 1\n\nsdef cel=d1\nsi1 l " + paths + "\n"


def tally_lines(n):
    lines, line = [], "f4:n"
    for i in range(1, n + 1):
        if len(line) + 1 + len(str(i)) > 80:
            lines.append(line)
            line = "    "
        line += " " + str(i)
    return "t\n1 0 -1\n\n1 so 1\n\n" + "\n".join(lines + [line]) + "\n"


def geometry_line(n):
    return "t\n1 0 " + " ".join(f"-{i}" for i in range(1, n + 1)) + "\n\n1 so 1\n\n"


# Each gives the call to time on a parsed model.
def offset_cells(model, size):
    return lambda: model.offset("cell", 10**6)


def lengthen_term(model, size):
    cell = model.cell(1)
    return lambda: cell.set_geometry_term(size // 2, "-1234567")


# name: (deck, call, small size, large size)
CASES = {
    "tally_chain": (tally_chain, offset_cells, 100_000, 1_000_000),
    "source_paths": (source_paths, offset_cells, 20_000, 200_000),
    "tally_lines": (tally_lines, offset_cells, 300_000, 1_200_000),
    "geometry_term": (geometry_line, lengthen_term, 100_000, 1_000_000),
}


def child(name, size):
    import quarvel

    deck, call, _, _ = CASES[name]
    run = call(quarvel.parse(deck(size)), size)
    start = time.process_time()
    run()
    print(time.process_time() - start)


def timed(directory, name, size):
    env = dict(os.environ, PYTHONPATH=directory, RAYON_NUM_THREADS="1")
    out = subprocess.run(
        [sys.executable, __file__, "--case", name, str(size)],
        env=env, check=True, capture_output=True, text=True,
    )
    return float(out.stdout)


def main(args):
    runs, small_only = 5, set()
    while args and args[0].startswith("--"):
        flag = args.pop(0)
        if flag == "--runs":
            runs = int(args.pop(0))
        elif flag == "--small-only":
            small_only.add(args.pop(0))
    times = {}
    for _ in range(runs):
        for name, (_, _, small, large) in CASES.items():
            for directory in args:
                for size in (small, large):
                    if size == large and directory in small_only:
                        continue
                    times.setdefault((name, size, directory), []).append(
                        timed(directory, name, size)
                    )
    for name, (_, _, small, large) in CASES.items():
        for directory in args:
            row = [statistics.median(times[(name, s, directory)])
                   for s in (small, large) if (name, s, directory) in times]
            ratio = f"{row[1] / row[0]:6.1f}x for {large // small}x" if len(row) == 2 else ""
            cells = "  ".join(f"{t * 1e3:10.1f} ms" for t in row)
            print(f"{name:14} {directory:24} {cells}  {ratio}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--case"]:
        child(sys.argv[2], int(sys.argv[3]))
    else:
        main(sys.argv[1:])
