"""Whole-API timings from Python next to the native ones, in MB of deck text per second, and
the memory a parse from Python holds and peaks at.

Usage: python bench/compare.py [DECK_DIR] [NATIVE_BENCH]

DECK_DIR holds the decks named in DECKS (bench/gen_deck.py writes them; `make bench` does);
NATIVE_BENCH is the native benchmark program, run for the figures of the same calls when
given: parse, to_source, validation, renumbering, extraction and merging.
"""

import collections
import itertools
import json
import os
import pathlib
import pickle
import re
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


# The native runs compared: per deck in MB/s, and the merge and extraction in time per call.
NATIVE_RUNS = (
    "^(parse|to_source|model_parse|validate|renumber_cells|offset_surfaces)/"
    "|^BM_(Merge10|ExtractUniverse)/"
)
SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def native_figures(program, decks):
    """MB/s of the native runs over a deck, keyed like ('parse', '10MB'), and seconds per call
    of the merge and extraction, keyed like 'BM_Merge10'."""
    if not program or not pathlib.Path(program).exists():
        return {}
    done = subprocess.run(
        [program, f"--benchmark_filter={NATIVE_RUNS}", "--benchmark_format=json",
         "--benchmark_min_time=1"],
        env={**os.environ, "QUARVEL_BENCH_DECKS": str(decks)},
        capture_output=True, text=True, check=True,
    )
    figures = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        parts = b["name"].split("/")
        if "bytes_per_second" in b:
            figures[(parts[0], parts[1])] = b["bytes_per_second"] / 1e6
        else:
            figures[parts[0]] = b["real_time"] * SECONDS_PER_UNIT[b["time_unit"]]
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


def universe_near_one_percent(text, cells):
    """The universe whose cells come nearest to 1% of the deck's, the first of a tie, as the
    native run chooses it."""
    counts = collections.Counter(re.findall(r"\bu=(\d+)", text[: text.find("\n\n")]))
    return int(min(counts, key=lambda u: abs(counts[u] - cells // 100)))


def shifted_models(text, count):
    """`count` models of one deck whose cell, surface, material and transform ids are moved
    apart by 10^9 per model, so that merging them finds no collision. Each is parsed from its
    moved text, as the native run's models are parsed, rather than kept with its rewritten
    cards, which cost more to copy and to move."""
    models = []
    for i in range(count):
        model = quarvel.Model(text)
        for kind in ("cell", "surface", "material", "transform"):
            model.offset(kind, i * 1_000_000_000)
        models.append(quarvel.Model(model.to_source()))
    return models


def whole_model_rows(decks, native):
    """The whole-model calls on the 100 MB deck, and the merge of ten 10 MB models, with what
    converting the arguments and copying the other models cost on their own."""
    big, small = decks / "deck-100MB.i", decks / "deck-10MB.i"
    if not big.exists() or not small.exists():
        return
    text = big.read_text()
    mb = len(text.encode()) / 1e6
    model = quarvel.Model(text)
    # Before the renumbering rows rewrite its cards, as the native run extracts from a parse.
    u = universe_near_one_percent(text, model.num_cells)
    extract_seconds = best_of(lambda: model.extract_universe(u), 3)
    kept = model.extract_universe(u).num_cells

    ids = sorted(c.id for c in model.cells() if c.id is not None)
    reversal = dict(zip(ids, reversed(ids)))
    tiny = quarvel.Model(TEN_CARDS)
    # Back and forth, so that the ids stay in range however often it runs.
    deltas = itertools.cycle((1000, -1000))
    print(f"\n{'100 MB deck':<34}{'seconds':>10}{'MB/s':>10}{'native MB/s':>14}")
    rows = [
        ("validate()", model.validate, ("validate", "100MB")),
        ('renumber("cell", every cell)', lambda: model.renumber("cell", reversal),
         ("renumber_cells", "100MB")),
        # The same dict on a deck of ten cards: what reading it costs.
        ("  its dict snapshot alone", lambda: tiny.renumber("cell", reversal), None),
        ('offset("surface", 1000)', lambda: model.offset("surface", next(deltas)),
         ("offset_surfaces", "100MB")),
    ]
    for name, run, key in rows:
        seconds = best_of(run, 3)
        rate = f"{mb / seconds:10.0f}" if key else f"{'':>10}"
        ref = f"{native[key]:14.0f}" if key in native else ""
        print(f"{name:<34}{seconds:10.3f}{rate}{ref}")
    del model

    base, *others = shifted_models(small.read_text(), 10)

    def merge():
        receiving = base.copy()
        start = time.perf_counter()
        receiving.merge(others)
        return time.perf_counter() - start

    merge_seconds = min(merge() for _ in range(3))
    copies = best_of(lambda: [o.copy() for o in others], 3)

    def row(name, seconds, ref=None):
        print(f"{name:<34}{seconds:10.3f}" + (f"{ref:16.3f}" if ref else ""))

    print(f"\n{'call':<34}{'seconds':>10}{'native seconds':>16}")
    row(f"extract_universe({u}), {kept} cells", extract_seconds, native.get("BM_ExtractUniverse"))
    row("merge of ten 10 MB models", merge_seconds, native.get("BM_Merge10"))
    row("  its copies of the nine others", copies)


# Run in a fresh interpreter per call, so that no earlier call leaves freed pages for it to
# reuse: the growth of the resident set while its result is alive (held), and the peak of that
# growth during the call, in multiples of the deck. The text of `parse` is read before.
PROBE_HELPERS = """
import ctypes, gc, pathlib, sys
import quarvel
libc = ctypes.CDLL(None)
def resident():
    gc.collect()
    libc.malloc_trim(0)
    return int(pathlib.Path("/proc/self/statm").read_text().split()[1]) * 4096
def peak():
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
"""
MEMORY_PROBE = PROBE_HELPERS + """
call, path = sys.argv[1], pathlib.Path(sys.argv[2])
text = path.read_text() if call == "parse" else None
before = resident()
pathlib.Path("/proc/self/clear_refs").write_text("5")
model = quarvel.parse(text) if call == "parse" else quarvel.Model.from_file(path)
size = path.stat().st_size
print((resident() - before) / size, (peak() - before) / size)
"""


# `Model.diagnostics` of an 18 MB deck of unreadable tokens (three diagnostics a line), in bytes
# per diagnostic: what the list and its objects hold, and the peak while it is built.
DIAGNOSTICS_PROBE = PROBE_HELPERS + """
model = quarvel.parse("t\\n" + "1 0 -1 ~\\n" * 2_000_000)
before = resident()
pathlib.Path("/proc/self/clear_refs").write_text("5")
diagnostics = model.diagnostics
count = len(diagnostics)
print((resident() - before) / count, (peak() - before) / count, count)
"""


def diagnostic_rows():
    done = subprocess.run([sys.executable, "-c", DIAGNOSTICS_PROBE],
                          capture_output=True, text=True, check=True)
    held, peak, count = done.stdout.split()
    print(f"\n{'Model.diagnostics':<22}{'count':>11}{'held B/each':>13}{'peak B/each':>13}")
    print(f"{'20 MB garbage deck':<22}{count:>11}{float(held):13.0f}{float(peak):13.0f}")


def memory_rows(decks):
    """Held and peak memory of `quarvel.parse(text)` and `Model.from_file` on the large deck."""
    path = deck_path(decks, "100MB")
    if not path.exists():
        return
    print(f"\n{'memory':<22}{'deck':>11}{'held/deck':>11}{'peak/deck':>11}")
    for call, name in (("parse", "parse(text)"), ("from_file", "Model.from_file")):
        done = subprocess.run([sys.executable, "-c", MEMORY_PROBE, call, str(path)],
                              capture_output=True, text=True, check=True)
        held, peak = map(float, done.stdout.split())
        print(f"{name:<22}{'100MB':>11}{held:11.2f}{peak:11.2f}")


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
    memory_rows(decks)
    diagnostic_rows()
    handle_rows(decks)
    whole_model_rows(decks, native)


if __name__ == "__main__":
    main()
