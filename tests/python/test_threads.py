"""A model belongs to no thread: models, handles and values made on one thread work, and are
freed, on any other. A thread that meets a model another thread holds without the interpreter
lock gets a clear error, and parsing lets the other threads run."""

import concurrent.futures as cf
import threading

import pytest

import quarvel
from threads import on_another_thread

DECK = "title\n1 1 -1.0 -1 imp:n=1\n2 0 1 imp:n=0\n\n1 so 5\n\nm1 1001.80c 1\nnps 10\n"
OTHER = "other\n7 0 -7 imp:n=1\n\n7 so 2\n\n"


def made():
    """Objects of every kind, made on the calling thread."""
    m = quarvel.parse(DECK)
    return {
        "model": m,
        "cell": m.cell(1),
        "surface": m.surface(1),
        "nps": m.data_card("nps"),
        "other": quarvel.parse(OTHER),
        "spec": quarvel.TransformSpec(1),
        "fill": quarvel.Fill(2),
    }


USES = {
    "read a model": lambda o: (o["model"].num_cells, repr(o["model"]), o["model"].to_source()),
    "edit a model": lambda o: (setattr(o["model"], "title", "new"), o["model"].to_source()),
    "read a handle": lambda o: (o["cell"].text, hash(o["surface"]) == hash(o["model"].surface(1)),
                                repr(o["nps"])),
    "edit through a handle": lambda o: (setattr(o["cell"], "material", 0),
                                        o["model"].to_source()),
    "compare handles": lambda o: o["surface"] == o["model"].surface(1),
    "a handle as an argument": lambda o: o["model"].add_data_card("prdmp 2", after=o["nps"]).text,
    "a model as an argument": lambda o: (o["model"].merge([o["other"]]), o["model"].to_source()),
    "values as arguments": lambda o: (repr(quarvel.Fill(3, o["spec"])), o["fill"] == quarvel.Fill(2),
                                      o["spec"] == quarvel.TransformSpec(1)),
    "drop everything": lambda o: o.clear(),
}


@pytest.mark.parametrize("use", USES.values(), ids=USES.keys())
def test_objects_work_on_another_thread(use, monkeypatch):
    dropped = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: dropped.append(u.exc_value))
    here = made()
    expected = use(here)
    there = made()
    got = []
    assert on_another_thread(lambda: got.append(use(there))) == []
    assert got == [expected]
    assert on_another_thread(there.clear) == []
    assert dropped == []


def test_a_thread_pool_reads_decks_for_the_main_thread(tmp_path):
    paths = []
    for k in range(8):
        paths.append(tmp_path / f"deck{k}.i")
        paths[-1].write_text(DECK.replace("title", f"deck {k}"))
    with cf.ThreadPoolExecutor(4) as ex:
        models = list(ex.map(quarvel.Model.from_file, paths))
        # Worked on by the pool as well: each model by one thread at a time.
        offsets = list(ex.map(lambda m: m.offset("cell", 10), models))
    assert offsets == [[]] * 8
    assert [m.title for m in models] == [f"deck {k}" for k in range(8)]
    for m in models:
        m.cell(11).material = 0
        assert m.validate() == []
    del models


def test_a_model_lent_to_a_save_on_another_thread(tmp_path):
    # The save stops once it holds the model with the interpreter lock let go; this thread then
    # reads the model, and any change is refused until the save is done.
    m = quarvel.parse(DECK)
    cell = m.cell(1)
    quarvel._hold_next_pass()
    saver = threading.Thread(target=m.save, args=(tmp_path / "x.i",))
    saver.start()
    try:
        quarvel._await_held_pass()
        assert (m.num_cells, cell.material, m.to_source()) == (2, 1, DECK)
        changes = [
            lambda: setattr(m, "title", "new"),
            lambda: setattr(cell, "material", 0),
            lambda: m.renumber("cell", {1: 5}),
            lambda: m.add_cell("3 0 1"),
        ]
        for change in changes:
            with pytest.raises(RuntimeError, match="in use by another thread"):
                change()
    finally:
        quarvel._release_held_pass()
        saver.join()
    assert (tmp_path / "x.i").read_text() == DECK
    m.title = "new"
    assert m.to_source() == DECK.replace("title", "new", 1)


@pytest.mark.parametrize("read", [quarvel.parse, quarvel.Model, "from_file"])
def test_other_threads_run_while_a_deck_parses(tmp_path, read):
    # The parse stops once it has let the interpreter lock go: this thread runs meanwhile.
    deck = "t\n" + "1 0 -1 imp:n=1\n" * 200_000
    if read == "from_file":
        (tmp_path / "deck.i").write_text(deck)
        read = lambda _: quarvel.Model.from_file(tmp_path / "deck.i")
    got = []
    quarvel._hold_next_pass()
    parser = threading.Thread(target=lambda: got.append(read(deck)))
    parser.start()
    try:
        quarvel._await_held_pass()
        assert quarvel.parse(DECK).to_source() == DECK
    finally:
        quarvel._release_held_pass()
        parser.join()
    assert got[0].num_cells == 200_000


def test_panic_exception_is_exported():
    assert issubclass(quarvel.PanicException, BaseException)
    assert not issubclass(quarvel.PanicException, Exception)
