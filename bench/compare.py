"""Whole-API timings from Python next to the native ones, in MB of deck text per second.

Usage: python bench/compare.py [DECK_DIR] [NATIVE_BENCH]

DECK_DIR holds deck-10MB.i and deck-100MB.i (bench/gen_deck.py writes them; `make bench`
does); NATIVE_BENCH is the native benchmark program, run for its parse and to_source figures
when given.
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


def main():
    decks = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "bench/decks")
    native = native_figures(sys.argv[2] if len(sys.argv) > 2 else None, decks)
    print(f"{'operation':<22}{'deck':>7}{'MB/s':>10}{'native MB/s':>14}")
    for size in ("10MB", "100MB"):
        path = decks / f"deck-{size}.i"
        if not path.exists():
            print(f"no {path}; run bench/gen_deck.py first")
            continue
        text = path.read_text()
        mb = len(text.encode()) / 1e6
        repeat = 5 if size == "10MB" else 3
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
                print(f"{name:<22}{size:>7}{rate:10.0f}{ref}")


if __name__ == "__main__":
    main()
