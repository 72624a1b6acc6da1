"""Models sent between processes by pickling. The standard pools unpickle each result on a
helper thread of the receiving process and hand it to another."""

import concurrent.futures as cf
import ctypes
import multiprocessing
import os
import pickle

import pytest

import quarvel
from threads import on_another_thread

DECK = "title\n1 1 -1.0 -1 imp:n=1\n2 0 1 imp:n=0\n\n1 so 5\n\nm1 1001.80c 1\n"

# What pickling a model of "t\n" gave before models were pickled through quarvel._unpickle:
# the class itself called with the text.
OLD_PICKLE = b"\x80\x04\x95\x1e\x00\x00\x00\x00\x00\x00\x00\x8c\x07quarvel\x94\x8c\x05Model\x94\x93\x94\x8c\x02t\n\x94\x85\x94R\x94."

# Children forked from a server process of their own: the test process runs the threads of the
# worker pool, and Python warns against forking a process that runs threads.
POOLS = multiprocessing.get_context("forkserver")


@pytest.fixture
def drop_reports(monkeypatch):
    """The reports of objects dropped off their own thread, which are then kept for good."""
    reports = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: reports.append(str(u.exc_value)))
    return reports


@pytest.fixture
def decks(tmp_path):
    paths = []
    for k in range(4):
        path = tmp_path / f"deck{k}.i"
        path.write_text(DECK.replace("title", f"deck {k}"))
        paths.append(str(path))
    return paths


def check_usable(models):
    """The models, their handles and their edits all work on this thread."""
    assert [m.title for m in models] == [f"deck {k}" for k in range(len(models))]
    for m in models:
        cell = m.cell(1)
        cell.material = 1
        assert m.validate() == []
        assert m.to_source().endswith(DECK.split("\n", 1)[1])


def test_results_of_a_process_pool_executor_are_usable_where_they_arrive(decks, drop_reports):
    with cf.ProcessPoolExecutor(2, mp_context=POOLS) as ex:
        models = list(ex.map(quarvel.Model.from_file, decks))
    check_usable(models)
    del models
    assert drop_reports == []


def test_results_of_a_multiprocessing_pool_are_usable_where_they_arrive(decks, drop_reports):
    with POOLS.Pool(2) as pool:
        models = pool.map(quarvel.Model.from_file, decks)
    check_usable(models)
    del models
    assert drop_reports == []


def test_an_unpickled_model_works_on_any_thread(drop_reports):
    m = quarvel.parse(DECK)
    pickles = [pickle.dumps(m, protocol) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)]
    pickles.append(OLD_PICKLE)
    got = []
    assert on_another_thread(lambda: got.extend(map(pickle.loads, pickles))) == []
    assert [model.to_source() for model in got] == [DECK] * (len(pickles) - 1) + ["t\n"]
    cell = got[0].cell(1)
    assert on_another_thread(lambda: setattr(cell, "material", 0)) == []
    assert got[0].cell(1).material == 0
    assert on_another_thread(got.clear) == []
    assert drop_reports == []


def resident_bytes():
    # Pages the allocator holds free, in the arenas of threads long gone among them, go back
    # first: only what is still in use counts.
    ctypes.CDLL(None).malloc_trim(0)
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_models_unpickled_on_a_helper_thread_are_freed_where_they_are_dropped(drop_reports):
    data = pickle.dumps(quarvel.parse("t\n" + "1 0 -1 imp:n=1\n" * 400_000))
    got = []

    def arrive():
        assert on_another_thread(lambda: got.append(pickle.loads(data))) == []
        assert got[0].num_cells == 400_000

    arrive()
    got.clear()
    before = resident_bytes()
    arrive()
    # What dropping one model gives back: a model built where the first one was freed may take
    # its pages, so the growth it causes reads less than its size.
    held = resident_bytes()
    got.clear()
    one = held - resident_bytes()
    for _ in range(5):
        arrive()
        got.clear()
    # Kept for good, each would stay resident: five of them at least five times one. Freed, the
    # helper threads' allocator arenas may keep up to about three models' pages.
    assert resident_bytes() - before < 4 * one, (one, resident_bytes() - before)
    assert drop_reports == []
