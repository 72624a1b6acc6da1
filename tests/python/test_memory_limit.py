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


# Tries each call in a child forked before any parallel pass, under limits from what the
# process maps to well past what the pool's workers take, so that the call's first pass starts
# the pool: a large parse, and the whole-deck operations on a model parsed on this thread.
# Prints per call and limit what it gave and whether the pool's threads started.
FIRST_PASS = r"""
import json, os, resource, sys
import quarvel

def deck(cells, comment=""):
    lines = ["limits"]
    lines += [f"{i} 0 -{i} {i + 1} imp:n=1" + comment for i in range(1, cells + 1)]
    lines += [""] + [f"{i} px {i}" for i in range(1, cells + 2)] + ["", "m1 1001 1", ""]
    return "\n".join(lines)

def threads():
    with open("/proc/self/status") as f:
        return int(next(l for l in f if l.startswith("Threads:")).split()[1])

def mapped():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * resource.getpagesize()

# Long comments make the parse a little more memory than the text; the small deck parses on
# this thread and its operations pass over more cards than one thread takes alone.
large = deck(3000, " $ " + "x" * 1000)
small = quarvel.parse(deck(6000))
assert threads() == 1
calls = {
    "parse": lambda: quarvel.parse(large),
    "validate": small.validate,
    "renumber": lambda: small.renumber("surface", {1: 10**6}),
    "offset": lambda: small.offset("surface", 10**7),
}
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
runs = []
for mib in range(0, 136 * os.cpu_count() + 1, 16):
    for name, call in calls.items():
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            before = small.to_source()
            resource.setrlimit(resource.RLIMIT_AS, (mapped() + mib * 2**20, hard))
            try:
                call()
                outcome = "done"
            except MemoryError:
                outcome = "MemoryError"
            except BaseException as e:
                outcome = repr(e)
            finally:
                resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
            now = small.to_source()
            kept = now == before or outcome == "done"
            same = [c.text for c in small.cells()] == [c.text for c in quarvel.parse(now).cells()]
            run = {"outcome": outcome, "kept": kept and same, "pool": threads() > 1}
            os.write(w, json.dumps(run).encode())
            os._exit(0)
        os.close(w)
        got = b""
        while chunk := os.read(r, 1 << 16):
            got += chunk
        os.close(r)
        _, status = os.waitpid(pid, 0)
        run = json.loads(got) if got else {"outcome": f"ended with {status}"}
        runs.append({"call": name, "mib": mib, **run})
print(json.dumps(runs))
"""


@pytest.mark.skipif(SANITIZED, reason="the sanitizers reserve more address space than any limit")
def test_a_first_pass_without_room_for_the_pool_runs_on_the_calling_thread():
    done = subprocess.run([sys.executable, "-c", FIRST_PASS], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    runs = json.loads(done.stdout)
    # Each call finished or raised MemoryError with the model as it was: none ended the process
    # or raised anything else.
    assert [r for r in runs if r["outcome"] not in ("done", "MemoryError") or not r["kept"]] == []
    # Each finished on the calling thread under some limit, and on the pool under a wide one.
    for call in ("parse", "validate", "renumber", "offset"):
        finished = {r["pool"] for r in runs if r["call"] == call and r["outcome"] == "done"}
        assert finished == {False, True}, (call, runs)
