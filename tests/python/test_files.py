"""Reading and writing files: errors as Python's own file functions raise them, and waits on a
file that let the other threads of the process run."""

import errno
import subprocess
import sys

import pytest
from hypothesis import given, settings, strategies as st

import quarvel

DECK = "title\n1 0 -1\n\n1 so 5\n\n"


def raised(call):
    with pytest.raises(OSError) as caught:
        call()
    return caught.value


def shown(error):
    return type(error), error.errno, error.strerror, error.filename, str(error)


@pytest.mark.parametrize(
    "ours, python",
    [
        (lambda d: quarvel.Model.from_file("nope.i"), lambda d: open("nope.i")),
        (lambda d: quarvel.Model.from_file(d / "nope.i"), lambda d: open(d / "nope.i")),
        (lambda d: quarvel.Model.from_file(d), lambda d: open(d)),
        (lambda d: quarvel.parse(DECK).save("missing/x.i"), lambda d: open("missing/x.i", "w")),
        (lambda d: quarvel.parse(DECK).save(str(d / "missing" / "x.i")),
         lambda d: open(str(d / "missing" / "x.i"), "w")),
        (lambda d: quarvel.parse(DECK).save(d), lambda d: open(d, "w")),
    ],
)
def test_file_errors_are_those_of_python_itself(tmp_path, monkeypatch, ours, python):
    monkeypatch.chdir(tmp_path)
    assert shown(raised(lambda: ours(tmp_path))) == shown(raised(lambda: python(tmp_path)))


def test_a_missing_file_is_named():
    error = raised(lambda: quarvel.Model.from_file("nope.i"))
    assert type(error) is FileNotFoundError
    assert str(error) == "[Errno 2] No such file or directory: 'nope.i'"


def bad_utf8_error(path, offset):
    return (OSError, errno.EILSEQ,
            f"stream did not contain valid UTF-8 (first bad byte at offset {offset})", str(path))


def test_invalid_utf8_names_the_file_and_its_first_bad_byte(corpus_decks):
    bad = [p for p in corpus_decks if p.name == "bad_encoding.imcnp"]
    assert bad, "the corpus has a deck that is not UTF-8"
    for path in bad:
        error = raised(lambda: quarvel.Model.from_file(path))
        assert shown(error)[:4] == bad_utf8_error(path, 157)


@settings(max_examples=200, deadline=None)
@given(st.lists(st.binary(max_size=4) | st.text(max_size=4).map(str.encode), max_size=20))
def test_the_first_bad_byte_is_where_decoding_stops(tmp_path_factory, pieces):
    data = b"".join(pieces)
    path = tmp_path_factory.getbasetemp() / "bytes.i"
    path.write_bytes(data)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as failure:
        error = raised(lambda: quarvel.Model.from_file(path))
        assert shown(error)[:4] == bad_utf8_error(path, failure.start)
    else:
        assert quarvel.Model.from_file(path).to_source() == text


# A thread of the process writes a deck of 1.5 MB into a pipe that the main thread reads through
# its name, or reads one that the main thread saves into; each side waits on the other once the
# pipe is full. Run in a child, which would hang for ever if a wait held the interpreter lock.
PIPES = {
    "read": """
import os, threading, quarvel
deck = "t\\n" + "1 0 -1 imp:n=1\\n" * 100_000
r, w = os.pipe()
def feed():
    with os.fdopen(w, "w") as out:
        out.write(deck)
writer = threading.Thread(target=feed)
writer.start()
m = quarvel.Model.from_file(f"/dev/fd/{r}")
writer.join()
print(m.to_source() == deck, m.num_cells)
""",
    "save": """
import os, threading, quarvel
deck = "t\\n" + "1 0 -1 imp:n=1\\n" * 100_000
r, w = os.pipe()
got = []
def drain():
    with os.fdopen(r, "rb") as source:
        got.append(source.read())
reader = threading.Thread(target=drain)
reader.start()
quarvel.parse(deck).save(f"/dev/fd/{w}")
os.close(w)
reader.join()
print(got[0] == deck.encode(), deck.count("\\n") - 1)
""",
}


@pytest.mark.parametrize("way", sorted(PIPES))
def test_a_pipe_served_by_another_thread_of_the_process(way):
    done = subprocess.run(
        [sys.executable, "-c", PIPES[way]], capture_output=True, text=True, timeout=120
    )
    assert (done.stdout, done.stderr) == ("True 100000\n", "")
