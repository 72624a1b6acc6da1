"""Whole-API timings from Python next to the native ones, in MB of deck text per second.

Usage: python bench/compare.py [DECK_DIR] [NATIVE_BENCH]

DECK_DIR holds the decks named in DECKS (bench/gen_deck.py writes them; `make bench` does);
NATIVE_BENCH is the native benchmark program, run for its parse and to_source figures when
given.
"""

import json
import os
import pathlib
import pickle
import subprocess
import sys
import tempfile
import time

import quarvel


def best_of(run, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def native_figures(program, decks):
    """MB/s of the native parse and to_source, keyed like ('parse', '10MB')."""
    if not program or not pathlib.Path(program).exists():
        return {}
    done = subprocess.run(
        [program, "--benchmark_filter=^(parse|to_source|model_parse)/", "--benchmark_format=json",
         "--benchmark_min_time=1"],
        env={**os.environ, "QUARVEL_BENCH_DECKS": str(decks)},
        capture_output=True, text=True, check=True,
    )
    figures = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        what, size = b["name"].split("/")[:2]
        figures[(what, size)] = b["bytes_per_second"] / 1e6
    return figures


# A deck above the copy and scan thresholds, one whose cell block is just above the parallel
# split, the usual deck, the large one, and one of short cards.
DECKS = ("1.5MB", "2.4MB", "10MB", "100MB", "short-10MB")


def deck_path(decks, size):
    return decks / (f"{size}.i" if size.startswith("short") else f"deck-{size}.i")


# A deck of ten cards: the title, five cells, a blank line and three surfaces.
TEN_CARDS = "t\n" + "".join(f"{i} 0 -{i}\n" for i in range(1, 6)) + "\n1 so 1\n2 so 2\n3 so 3\n"
LOOKUPS = 200_000


def lookup_ns(model):
    """ns per `cell(id)` over ids that the deck defines, spread over the whole index."""
    ids = [c.id for c in model.cells() if c.id is not None]
    ids = [ids[(k * 7919) % len(ids)] for k in range(LOOKUPS)]
    cell = model.cell

    def run():
        for i in ids:
            cell(i)

    return best_of(run, 3) / len(ids) * 1e9


def handle_rows(decks):
    """`cells()` of each deck, and a lookup by id on a deck of ten cards and on each deck."""
    print(f"\n{'operation':<22}{'deck':>9}{'cards':>10}{'seconds':>10}{'ns/card':>10}")
    models = [("10 cards", quarvel.Model(TEN_CARDS))]
    for size in ("10MB", "100MB"):
        path = decks / f"deck-{size}.i"
        if path.exists():
            models.append((size, quarvel.Model.from_file(path)))
    for size, model in models:
        cards = model.num_cells
        seconds = best_of(model.cells, 3)
        print(f"{'cells()':<22}{size:>9}{cards:>10}{seconds:10.3f}{seconds / cards * 1e9:10.0f}")
    for size, model in models:
        print(f"{'cell(id)':<22}{size:>9}{model.num_cells:>10}{'':>10}{lookup_ns(model):10.0f}")


def main():
    decks = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "bench/decks")
    native = native_figures(sys.argv[2] if len(sys.argv) > 2 else None, decks)
    print(f"workers: {os.environ.get('RAYON_NUM_THREADS') or 'all'}")
    print(f"{'operation':<22}{'deck':>11}{'MB/s':>10}{'native MB/s':>14}")
    for size in DECKS:
        path = deck_path(decks, size)
        if not path.exists():
            print(f"no {path}; run bench/gen_deck.py first")
            continue
        text = path.read_text()
        mb = len(text.encode()) / 1e6
        repeat = 3 if size == "100MB" else 5
        model = quarvel.Model(text)
        with tempfile.TemporaryDirectory() as scratch:
            out = pathlib.Path(scratch) / "out.i"
            rows = [
                ("Model(text)", lambda: quarvel.Model(text), ("model_parse", size)),
                ("Model.from_file", lambda: quarvel.Model.from_file(path), None),
                ("to_source", model.to_source, ("to_source", size)),
                ("save", lambda: model.save(out), None),
                ("copy", model.copy, None),
                ("pickle dumps+loads", lambda: pickle.loads(pickle.dumps(model)), None),
            ]
            for name, run, key in rows:
                rate = mb / best_of(run, repeat)
                ref = f"{native[key]:14.0f}" if key in native else f"{'':>14}"
                print(f"{name:<22}{size:>11}{rate:10.0f}{ref}")
    handle_rows(decks)


if __name__ == "__main__":
    main()
