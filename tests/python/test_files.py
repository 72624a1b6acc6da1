"""Reading and writing files: errors as Python's own file functions raise them, and waits on a
file that let the other threads of the process run."""

import errno
import os
import subprocess
import sys
import tempfile
import threading

import pytest
from hypothesis import given, settings, strategies as st

import quarvel

DECK = "title\n1 0 -1\n\n1 so 5\n\n"


def raised(call, kind=OSError):
    with pytest.raises(kind) as caught:
        call()
    return caught.value


def shown(error):
    return (type(error), getattr(error, "errno", None), getattr(error, "strerror", None),
            getattr(error, "filename", None), str(error))


class BytesPath:
    """A path-like object whose path is bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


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
        (lambda d: quarvel.Model.from_file("a\0b.i"), lambda d: open("a\0b.i")),
        (lambda d: quarvel.parse(DECK).save(b"a\0b.i"), lambda d: open(b"a\0b.i", "w")),
        (lambda d: quarvel.Model.from_file(b"nope.i"), lambda d: open(b"nope.i")),
        (lambda d: quarvel.Model.from_file(BytesPath(b"nope.i")),
         lambda d: open(BytesPath(b"nope.i"))),
        (lambda d: quarvel.parse(DECK).save(BytesPath(b"missing/x.i")),
         lambda d: open(BytesPath(b"missing/x.i"), "w")),
        (lambda d: quarvel.Model.from_file(42.5), lambda d: open(42.5)),
    ],
    ids=["read missing", "read missing path", "read directory", "save into missing",
         "save into missing path", "save onto directory", "NUL in name", "NUL in bytes name",
         "bytes name", "path-like giving bytes", "save to path-like giving bytes", "not a path"],
)
def test_file_errors_are_those_of_python_itself(tmp_path, monkeypatch, ours, python):
    monkeypatch.chdir(tmp_path)
    ours_error = raised(lambda: ours(tmp_path), Exception)
    python_error = raised(lambda: python(tmp_path), Exception)
    assert shown(ours_error)[:4] == shown(python_error)[:4]
    if isinstance(python_error, OSError):
        assert str(ours_error) == str(python_error)


@pytest.mark.parametrize("name", [lambda d: os.fsencode(d / "x.i"),
                                  lambda d: BytesPath(os.fsencode(d / "x.i"))],
                         ids=["bytes", "path-like giving bytes"])
def test_a_name_in_bytes_saves_and_reads(tmp_path, name):
    quarvel.parse(DECK).save(name(tmp_path))
    assert quarvel.Model.from_file(name(tmp_path)).to_source() == DECK


def test_a_file_over_the_size_limit_is_named(tmp_path):
    path = tmp_path / "huge.i"
    with open(path, "wb") as f:
        f.truncate((4 << 30) + 1)  # sparse: nothing is written
    error = raised(lambda: quarvel.Model.from_file(path))
    assert (type(error), error.errno, error.filename) == (OSError, errno.EFBIG, str(path))
    assert "larger than 4 GiB" in str(error)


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


# Run as a user who may write into the directory and search it but not list it: the superuser
# may open any directory, which hides the failure, so it becomes another user once all is loaded.
WRITE_ONLY_DIRECTORY = """
import os, sys, quarvel
directory = sys.argv[1]
if os.geteuid() == 0:
    os.setgid(65534)
    os.setuid(65534)
target = os.path.join(directory, "x.i")
quarvel.parse("title\\n1 0 -1\\n\\n1 so 5\\n\\n").save(target)
with open(target) as f:
    print(f.read().splitlines()[0])
"""


def test_save_into_a_directory_that_cannot_be_listed(tmp_path):
    directory = tempfile.mkdtemp()
    try:
        (tmp_path / "old").write_text("old")
        os.replace(tmp_path / "old", os.path.join(directory, "x.i"))
        if os.geteuid() == 0:
            os.chown(directory, 65534, 65534)
            os.chown(os.path.join(directory, "x.i"), 65534, 65534)
        os.chmod(directory, 0o333)
        done = subprocess.run([sys.executable, "-c", WRITE_ONLY_DIRECTORY, directory],
                              capture_output=True, text=True, timeout=60)
        assert (done.stdout, done.stderr) == ("title\n", "")
        os.chmod(directory, 0o700)
        assert os.listdir(directory) == ["x.i"]
    finally:
        os.chmod(directory, 0o700)
        for name in os.listdir(directory):
            os.unlink(os.path.join(directory, name))
        os.rmdir(directory)


def test_a_directory_moved_during_saves_keeps_no_temporary_file(tmp_path):
    # One thread moves the directory back and forth while the other saves into it by name: a
    # save finds it or not, but never leaves a temporary file in it.
    here, there = tmp_path / "here", tmp_path / "there"
    here.mkdir()
    m = quarvel.parse(DECK)
    stop = threading.Event()

    def move():
        while not stop.is_set():
            for a, b in ((here, there), (there, here)):
                try:
                    os.rename(a, b)
                except FileNotFoundError:
                    pass

    mover = threading.Thread(target=move)
    mover.start()
    try:
        for _ in range(2000):
            try:
                m.save(here / "x.i")
            except FileNotFoundError:
                pass
    finally:
        stop.set()
        mover.join()
    left = [p.name for d in (here, there) if d.exists() for p in d.iterdir()]
    assert set(left) <= {"x.i"}
