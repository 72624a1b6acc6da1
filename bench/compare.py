"""Whole-API timings from Python next to the native ones: in MB of deck text per second with
the memory a parse from Python holds and peaks at, and the table of whole-deck operations
(table.py), each part with one worker and with all of them.

Usage: python bench/compare.py [DECK_DIR] [NATIVE_BENCH]

DECK_DIR holds the decks named in DECKS (bench/gen_deck.py writes them; `make bench` does);
NATIVE_BENCH is the native benchmark program, run for the figures of the same calls when
given. The pool size is fixed per process, so each part runs in a child per worker count:
`--rates DECK_DIR [NATIVE_BENCH]` prints the rates, memory and handles, and
`--operations GROUP DECK_DIR` gives the seconds of one group of the table's rows, which the
parent prints.
"""

import collections
import gc
import itertools
import json
import os
import pathlib
import pickle
import random
import re
import subprocess
import sys
import tempfile
import time

import quarvel
import table


def best_of(run, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
        del result
    return best


# The native runs compared, per deck in MB/s.
NATIVE_RUNS = "^(to_source|model_parse)/"


def native_figures(program, decks):
    """MB/s of the native runs over a deck, keyed like ('to_source', '10MB')."""
    if not program or not pathlib.Path(program).exists():
        return {}
    figures = {}
    for b in table.run_native(program, decks, NATIVE_RUNS)["benchmarks"]:
        parts = b["name"].split("/")
        figures[(parts[0], parts[1])] = b["bytes_per_second"] / 1e6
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


MERGED_KINDS = ("cell", "surface", "material", "transform")


def offset_models(text, count):
    """Models 1 to `count` of one deck, each with its cell, surface, material and transform
    ids moved by its number times 10^9 in this process, so that merging them into the deck
    finds no collision. Their rewritten cards read their text from the rewrite's blocks, as
    users have such models."""
    models = []
    for i in range(1, count + 1):
        model = quarvel.Model(text)
        for kind in MERGED_KINDS:
            model.offset(kind, i * 1_000_000_000)
        models.append(model)
    return models


def drop_seconds(held):
    """Seconds to free the one model in the list `held`, with a collection."""
    start = time.perf_counter()
    held.clear()
    gc.collect()
    return time.perf_counter() - start


def merge_seconds(base, others):
    """The merge of `others` into a copy of `base` and the freeing of the merged model: the
    best of three of each."""
    merges, drops = [], []
    for _ in range(3):
        receiving = [base.copy()]
        start = time.perf_counter()
        receiving[0].merge(others)
        merges.append(time.perf_counter() - start)
        drops.append(drop_seconds(receiving))
    return min(merges), min(drops)


# The operations of the table (table.py) in groups, each given the deck directory and giving
# the seconds of its rows; each group runs in a process of its own, as each row of the native
# table does. The 100 MB deck's rows start from a parse of it, as a user's call would.
def big_deck(decks):
    text = (decks / "deck-100MB.i").read_text()
    return text, quarvel.Model(text)


def cell_reversal(model):
    ids = sorted(c.id for c in model.cells() if c.id is not None)
    return dict(zip(ids, reversed(ids)))


def time_parse(decks):
    text = (decks / "deck-100MB.i").read_text()
    return {"parse": best_of(lambda: quarvel.Model(text), 3)}


def time_validate(decks):
    _, model = big_deck(decks)
    return {"validate": best_of(model.validate, 3)}


def time_renumber(decks):
    _, model = big_deck(decks)
    reversal = cell_reversal(model)
    # The same dict on a deck of ten cards: what reading it costs.
    tiny = quarvel.Model(TEN_CARDS)
    return {"renumber_cells": best_of(lambda: model.renumber("cell", reversal), 3),
            "dict_snapshot": best_of(lambda: tiny.renumber("cell", reversal), 3)}


def time_offset(kind):
    def run(decks):
        _, model = big_deck(decks)
        # Back and forth, so that the ids stay in range however often it runs.
        deltas = itertools.cycle((1000, -1000))
        return {f"offset_{kind}s": best_of(lambda: model.offset(kind, next(deltas)), 3)}

    return run


def time_extract(decks):
    text, model = big_deck(decks)
    u = universe_near_one_percent(text, model.num_cells)
    return {"extract_universe": best_of(lambda: model.extract_universe(u), 3)}


def time_copies(decks):
    """A copy of the parsed large deck, then of it once its ids are offset as in a merge."""
    _, model = big_deck(decks)
    seconds = {"copy_parsed": best_of(model.copy, 3)}
    for kind in MERGED_KINDS:
        model.offset(kind, 1_000_000_000)
    seconds["copy_offset"] = best_of(model.copy, 3)
    return seconds


def time_drop_renumbered(decks):
    text, model = big_deck(decks)
    reversal = cell_reversal(model)
    del model

    def renumbered():
        model = quarvel.Model(text)
        model.renumber("cell", reversal)
        return [model]

    return {"drop_renumbered": min(drop_seconds(renumbered()) for _ in range(3))}


def time_parse_ten(decks):
    text = (decks / "deck-10MB.i").read_text()
    return {"parse_ten": 10 * best_of(lambda: quarvel.Model(text), 5)}


def time_merges(decks):
    """Nine models merged into a tenth: offset in this process, then parsed from their moved
    text (cards that read it from their tree's storage)."""
    text = (decks / "deck-10MB.i").read_text()
    base = quarvel.Model(text)
    others = offset_models(text, 9)
    seconds = {}
    seconds["merge_offset"], seconds["drop_merged"] = merge_seconds(base, others)
    others = [quarvel.Model(o.to_source()) for o in others]
    seconds["merge_parsed"], _ = merge_seconds(base, others)
    return seconds


OPERATIONS = {
    "parse": time_parse,
    "validate": time_validate,
    "renumber": time_renumber,
    "offset_surfaces": time_offset("surface"),
    "offset_cells": time_offset("cell"),
    "extract": time_extract,
    "copies": time_copies,
    "drop_renumbered": time_drop_renumbered,
    "parse_ten": time_parse_ten,
    "merges": time_merges,
}


def operation_seconds(decks, count):
    """Seconds of each row of the table with `count` workers, each group in a child."""
    seconds = {}
    if not (decks / "deck-100MB.i").exists() or not (decks / "deck-10MB.i").exists():
        return seconds
    for group in OPERATIONS:
        done = subprocess.run([sys.executable, __file__, "--operations", group, str(decks)],
                              env=table.with_workers(count), stdout=subprocess.PIPE, text=True,
                              check=True)
        seconds.update(json.loads(done.stdout))
    return seconds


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


# The edit aims from Python beside the native runs of the same loops (deck_size_bench.cpp):
# entries appended to one material, and every cell removed from a deck whose VOL and PWT cards
# hold an entry per cell on one line, in three orders. The larger run should take at most ten
# (appends) or thirty (removals) times the smaller one.
def size_deck(cells):
    """The native bench's deck: cells, as many surfaces, one-line VOL and PWT cards, M1."""
    lines = ["deck size"] + [f"{i} 0 -{i}" for i in range(1, cells + 1)] + [""]
    lines += [f"{i} so {i}" for i in range(1, cells + 1)] + [""]
    entries = " ".join(str(i) for i in range(1, cells + 1))
    return "\n".join(lines + [f"vol {entries}", f"pwt {entries}", "m1 1001.80c 1", ""])


def add_entries_seconds(count):
    def run():
        material = quarvel.Model("entries\n1 0 -1\n\n1 so 1\n\nm1 1001.80c 1\n").material(1)
        for i in range(count):
            material.add_entry(str(1001 + i % 90000), 0.5)

    return best_of(run, 3)


def remove_cells_seconds(cells, order):
    text = size_deck(cells)
    best = float("inf")
    for _ in range(3):
        model = quarvel.Model(text)
        handles = list(model.cells())
        if order == "last_to_first":
            handles.reverse()
        elif order == "random":
            random.Random(40).shuffle(handles)
        start = time.perf_counter()
        for cell in handles:
            cell.remove()
        best = min(best, time.perf_counter() - start)
    return best


EDIT_ROWS = (
    [("add_entry", "", n, lambda n=n: add_entries_seconds(n), f"BM_AddEntries/{n}$")
     for n in (2_000, 20_000)]
    + [("remove every cell", order, n, lambda n=n, o=order: remove_cells_seconds(n, o),
        f"BM_RemoveEveryCell/{order}/{n}$")
       for order in ("first_to_last", "last_to_first", "random") for n in (3_000, 30_000)]
)


def edit_rows(program):
    """Seconds of each edit loop from Python and natively, and each larger run's multiple of
    the smaller one."""
    native = {}
    if program and pathlib.Path(program).exists():
        report = table.run_native(program, "", "^BM_(AddEntries|RemoveEveryCell)/")
        for b in report["benchmarks"]:
            native[b["name"]] = b["real_time"] * table.SECONDS_PER_UNIT[b["time_unit"]]
    print(f"\n{'edit loop':<20}{'order':>15}{'count':>8}{'s':>9}{'x':>7}{'native s':>10}{'x':>7}")
    smaller = {}
    for name, order, count, run, pattern in EDIT_ROWS:
        seconds = run()
        ref = next((v for k, v in native.items() if re.search(pattern, k)), None)
        base = smaller.setdefault((name, order), (seconds, ref))
        times = f"{seconds:9.3f}{seconds / base[0]:6.1f}x"
        if ref is not None and base[1]:
            times += f"{ref:10.3f}{ref / base[1]:6.1f}x"
        print(f"{name:<20}{order:>15}{count:>8}{times}")


def rates(decks, program):
    """The rates, memory and handle rows at this process's worker count."""
    native = native_figures(program, decks)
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


def main():
    args = sys.argv[1:]
    if args[:1] == ["--operations"]:
        print(json.dumps(OPERATIONS[args[1]](pathlib.Path(args[2]))))
        return
    part = args.pop(0) if args[:1] == ["--rates"] else None
    decks = pathlib.Path(args[0] if args else "bench/decks")
    program = args[1] if len(args) > 1 else None
    if part:
        rates(decks, program)
        return
    counts = table.worker_counts()
    for count in counts:
        subprocess.run([sys.executable, __file__, "--rates", *args],
                       env=table.with_workers(count), check=True)
    edit_rows(program)
    python = [operation_seconds(decks, count) for count in counts]
    table.print_table("from Python", python[0], python[-1], counts[-1])
    if program and pathlib.Path(program).exists():
        table.print_native_table(program, decks)


if __name__ == "__main__":
    main()
