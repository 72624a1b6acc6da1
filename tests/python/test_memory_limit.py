"""Whole-deck operations under an address-space limit: each call either finishes or raises
MemoryError with the model as it was. Each run is a process of its own, since the limit binds
the whole process; the sanitizers reserve address space by the terabyte, so the runs are for
the release build only."""

import json
import os
import subprocess
import sys

import pytest

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")

# Parses a generated deck, then runs one operation on it under limits a little above what the
# process maps, each limit lifted again before the model is read; prints what each run gave.
RUNS = r"""
import json, resource, sys
import quarvel

cells, operation, step = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
deck = ["limits"]
deck += [f"{i} 0 -{i} {i + 1} imp:n=1 u={i % 7 + 1}" for i in range(1, cells + 1)]
deck += [""]
deck += [f"{i} px {i}" for i in range(1, cells + 2)]
deck += ["", "m1 1001 1", "f4:n " + " ".join(str(i) for i in range(1, cells + 1, 97)), ""]
text = "\n".join(deck)

def lookups(m):
    ids = range(1, cells + 2, 97)
    return ([c.text if (c := m.cell(i)) else None for i in ids],
            [s.text if (s := m.surface(i)) else None for i in ids])

def mapped():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * resource.getpagesize()

# A copy of the deck with ids no other copy holds, for a merge.
other = quarvel.parse(text)
for kind in ("cell", "surface", "material"):
    other.offset(kind, 10**6)
run = {
    "offset": lambda m: m.offset("surface", 10**7),
    "merge": lambda m: m.merge([other]),
}[operation]

soft, hard = resource.getrlimit(resource.RLIMIT_AS)
# The pool's threads start at its first pass, before any limit: what is tried is the operation.
quarvel.parse("t\n1 0 -1\n\n1 so 1\n\n").offset("surface", 1)
runs = []
for margin in range(1, 41):
    m = quarvel.parse(text)
    before = m.to_source()
    resource.setrlimit(resource.RLIMIT_AS, (mapped() + margin * step, hard))
    try:
        run(m)
        outcome = "done"
    except MemoryError:
        outcome = "MemoryError"
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    now = m.to_source()
    kept = now == before if outcome == "MemoryError" else now != before
    runs.append({"margin": margin, "outcome": outcome, "kept": kept,
                 "lookups": lookups(m) == lookups(quarvel.parse(now))})
print(json.dumps(runs))
"""


# Each with limits a step apart, in steps that take the last ones past what it needs. A clearing
# of the data cards needs too little fresh address space to fail this way: the native tests
# fail its allocations one by one.
@pytest.mark.skipif(SANITIZED, reason="the sanitizers reserve more address space than any limit")
@pytest.mark.parametrize("operation, step", [("offset", 2**18), ("merge", 2**20)])
def test_an_operation_out_of_memory_leaves_the_model(operation, step):
    # The merged copies give one tally twice, which a warning tells.
    done = subprocess.run(
        [sys.executable, "-W", "ignore", "-c", RUNS, "80000", operation, str(step)],
        capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    runs = json.loads(done.stdout)
    # A run that failed left the text as it was, one that finished changed it; either way the
    # lookups are those of a parse of the text.
    assert [r for r in runs if not (r["kept"] and r["lookups"])] == []
    outcomes = {r["outcome"] for r in runs}
    assert outcomes == {"done", "MemoryError"}, runs
