#!/usr/bin/env python3
"""Times reading many decks at once: a plain loop, a thread pool and a process pool.

Two sets of decks: the decks of ../shared/corpus with three generated ones, and 32 generated
decks of 2-8 MB. Each way runs in a child process of its own, with the module's workers set
by RAYON_NUM_THREADS (1, or the default); the ways take turns, run after run, and the table
gives the median of each. "read" ways return models to the caller; "work" ways also count each
deck's cells and dangling references, and a process pool then returns only those counts.
The load average is printed before and after, as other work on the machine slows every way.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE.parent.parent / "shared" / "corpus"
GENERATED = HERE / "decks" / "many"

# name: (RAYON_NUM_THREADS, what the child runs)
WAYS = {
    "loop, 1 worker": ("1", "loop"),
    "loop, default workers": ("0", "loop"),
    "8 threads, 1 worker": ("1", "threads"),
    "8 threads, default workers": ("0", "threads"),
    "process pool (README), models": ("0", "processes"),
    "loop + work, default workers": ("0", "loop work"),
    "8 threads + work, 1 worker": ("1", "threads work"),
    "process pool + work, counts": ("0", "processes work"),
}


def generated(count, low, high):
    """`count` generated decks of `low` to `high` MB, written once and kept."""
    sys.path.insert(0, str(HERE))
    from gen_deck import MB, Generator

    GENERATED.mkdir(parents=True, exist_ok=True)
    paths = []
    for k in range(count):
        size = low + (high - low) * k / max(1, count - 1)
        path = GENERATED / f"deck-{k:02d}-{size:.1f}MB.i"
        if not path.exists():
            path.write_bytes(Generator(k + 1, int(size * MB), False).deck().encode("ascii"))
        paths.append(path)
    return paths


def deck_sets():
    corpus = sorted(p for p in CORPUS.rglob("*") if p.is_file())
    return {
        "corpus + 3 generated": corpus + generated(32, 2, 8)[::15],
        "32 generated, 2-8 MB": generated(32, 2, 8),
    }


def read(path):
    """The model of a deck; none for a file that is not a deck (the corpus has one)."""
    import quarvel

    try:
        return quarvel.Model.from_file(path)
    except (OSError, ValueError):
        return None


def work(path):
    """What the README's example prints of a deck: its cells and dangling references."""
    m = read(path)
    return None if m is None else (m.num_cells, len(m.validate()))


def child(how, paths):
    """Runs one way over `paths`; prints the seconds it took."""
    import concurrent.futures as cf

    each = work if how.endswith("work") else read
    start = time.perf_counter()
    if how.startswith("loop"):
        results = [each(p) for p in paths]
    elif how.startswith("threads"):
        with cf.ThreadPoolExecutor(8) as pool:
            results = list(pool.map(each, paths))
    else:
        with cf.ProcessPoolExecutor() as pool:
            results = list(pool.map(each, paths, chunksize=1))
    took = time.perf_counter() - start
    assert sum(r is not None for r in results) > 0
    print(took)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each way (median shown)")
    parser.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        how, listing = args.child
        child(how, pathlib.Path(listing).read_text().splitlines())
        return
    sets = deck_sets()
    print(f"{os.cpu_count()} processors; load average before: "
          + " ".join(f"{x:.1f}" for x in os.getloadavg()))
    for name, paths in sets.items():
        listing = GENERATED / f"{name.split()[0]}.list"
        listing.write_text("\n".join(map(str, paths)))
        size = sum(p.stat().st_size for p in paths) / 1e6
        times = {way: [] for way in WAYS}
        for _ in range(args.runs):
            for way, (workers, how) in WAYS.items():
                env = dict(os.environ, RAYON_NUM_THREADS=workers)
                done = subprocess.run([sys.executable, __file__, "--child", how, str(listing)],
                                      env=env, capture_output=True, text=True, check=True)
                times[way].append(float(done.stdout))
        base = statistics.median(times["loop, 1 worker"])
        print(f"\n{name}: {len(paths)} decks, {size:.0f} MB, median of {args.runs}")
        for way, runs in times.items():
            median = statistics.median(runs)
            print(f"  {way:32s} {median:7.3f} s  {base / median:5.2f}x  "
                  f"(runs {min(runs):.3f}-{max(runs):.3f})")
    print("\nload average after: " + " ".join(f"{x:.1f}" for x in os.getloadavg()))


if __name__ == "__main__":
    main()
