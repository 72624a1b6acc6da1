import copy
import subprocess
import os
import pathlib
import pickle
import stat
import sys
import tempfile

import pytest
from hypothesis import given, settings, strategies as st

import quarvel

DECK = "title\n1 1 -1.0 -1 imp:n=1\n2 0 1 imp:n=-1\n\n1 so 5\n\nm1 1001 1\ntr2 0 0 0\n"


def test_parse_and_model_agree():
    for make in (quarvel.parse, quarvel.Model, lambda t: quarvel.parse(text=t)):
        m = make(DECK)
        assert isinstance(m, quarvel.Model)
        assert m.to_source() == DECK and str(m) == DECK
    assert quarvel.Model.__text_signature__ == "(text)"
    assert quarvel.parse.__text_signature__ == "(text)"
    assert quarvel.parse.__module__ == "quarvel"
    assert quarvel.Model.save.__doc__ == (
        "Write straight to `path`, one card at a time, instead of building the\n"
        "whole source as one Python string first."
    )


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: quarvel.parse(b"x"), "argument 'text': 'bytes' object cannot be converted to 'PyString'"),
        (lambda: quarvel.Model(3), "argument 'text': 'int' object cannot be converted to 'PyString'"),
        (lambda: quarvel.Model.from_data_cards(None), "argument 'text': 'NoneType' object cannot be converted to 'PyString'"),
        (lambda: quarvel.Model.from_file(3), "argument 'path': expected str, bytes or os.PathLike object, not int"),
        (lambda: quarvel.parse(), "parse() missing 1 required positional argument: 'text'"),
        (lambda: quarvel.Model(), "Model() missing 1 required positional argument: 'text'"),
        (lambda: quarvel.Model(text="", path=""), "Model() got an unexpected keyword argument 'path'"),
        (lambda: quarvel.parse(DECK).save(), "Model.save() missing 1 required positional argument: 'path'"),
        (lambda: quarvel.parse(DECK).copy(1), "Model.copy() takes 0 positional arguments but 1 was given"),
        (lambda: quarvel.Model.from_file("x", path="x"), "Model.from_file() got multiple values for argument 'path'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_lone_surrogate_is_an_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        quarvel.parse("title \ud800\n")
    # Far into a long text, the error still names its place in the whole text.
    long = "title\n" + "1 0 -1\n" * 20000 + "c \ud800\n"
    with pytest.raises(UnicodeEncodeError) as raised:
        quarvel.Model(long)
    assert raised.value.start == len(long) - 2


# Long texts are taken in pieces: characters of every width across the pieces' seams, and
# texts of mostly wide characters, come back as they were.
@pytest.mark.parametrize("wide", ["", "\u00e9", "\u20ac", "\U0001f600"])
@pytest.mark.parametrize("share", [0.01, 1.0])
def test_long_texts_come_back(wide, share):
    lines = ["title\n"]
    for i in range(1, 60000):
        comment = f" $ {wide * 3}" if wide and (share == 1.0 or i % 100 == 0) else ""
        lines.append(f"{i} 0 -{i}{comment}\n")
    text = "".join(lines)
    for make in (quarvel.parse, quarvel.Model):
        m = make(text)
        assert m.to_source() == text
        assert m.num_cells == 59999


@pytest.mark.parametrize(
    "text, title, shown",
    [
        ("", None, "None"),
        ("t\r\n1 0 -1\r\n", "t", '"t"'),
        ("\n1 0 -1\n", "", '""'),
        ("just a title", "just a title", '"just a title"'),
        ("t\r", "t\r", '"t\\r"'),
        ('say "hi"\t\n', 'say "hi"\t', '"say \\"hi\\"\\t"'),
        ("message: x\n\nthe title\n", "the title", '"the title"'),
    ],
)
def test_title_and_repr(text, title, shown):
    m = quarvel.parse(text)
    assert m.title == title
    assert repr(m).startswith(f"Model(title={shown}, ")


def test_counts():
    text = (
        "t\n1 0 -1\nREAD FILE=x\n1 0 2\nx 0 3\n\n1 so 5\n2 px 0\n\n"
        "M1 1001 1\nm2 1001 1\nmt1 lwtr\nm 1\n*TR1 0 0 0\ntr2 0 0 0\ntr 1\n"
    )
    m = quarvel.parse(text)
    assert (m.num_cells, m.num_surfaces, m.num_materials, m.num_transforms) == (3, 2, 2, 2)
    assert repr(m) == 'Model(title="t", 3 cells, 2 surfaces, 2 materials, 2 transforms)'


def test_counts_follow_edits():
    # The counts are kept up to date as cards change: each is compared with the handles listed.
    m = quarvel.parse("t\n1 0 -1\nread file=a\n2 0 -2\n\n1 so 1\nread file=b\n\nm1 1001 1\n")

    def check(cells, surfaces):
        assert (m.num_cells, m.num_surfaces) == (cells, surfaces)
        assert (len(m.cells()), len(m.surfaces())) == (cells, surfaces)

    check(2, 1)
    m.cell(1).text = "read file=c\n"
    check(1, 1)
    m.add_cell("3 0 -3")
    check(2, 1)
    m.cell(3).remove()
    check(1, 1)
    m.merge([quarvel.parse("u\n5 0 -5\nread file=d\n\n5 so 5\nread file=e\n\n")])
    check(2, 2)
    m.renumber("cell", {5: 6})
    check(2, 2)
    m = copy.copy(m)
    check(2, 2)


@pytest.mark.parametrize(
    "text, value, source",
    [
        ("old\r\n1 0 -1\r\n", "new\n", "new\r\n1 0 -1\r\n"),
        ("old\n", "new", "new\n"),
        ("", "t", "t\n"),
        ("message: x\n\n", "t", "message: x\n\nt\n"),
    ],
)
def test_title_assignment(text, value, source):
    m = quarvel.parse(text)
    m.title = value
    assert m.to_source() == source
    assert m.title == value.rstrip("\n")


def test_title_assignment_errors_change_nothing():
    m = quarvel.parse(DECK)
    with pytest.raises(AttributeError) as raised:
        del m.title
    assert str(raised.value) == "can't delete attribute"
    with pytest.raises(TypeError) as raised:
        m.title = 3
    assert str(raised.value) == "argument 'value': 'int' object cannot be converted to 'PyString'"
    for value in ("a\nb", "a\n\n", "\nb"):
        with pytest.raises(ValueError):
            m.title = value
    assert m.to_source() == DECK


def test_diagnostics():
    m = quarvel.parse(DECK)
    first, second = m.diagnostics, m.diagnostics
    assert first is not second and first[0] is not second[0]
    (d,) = first
    assert (d.severity, d.message) == ("warning", "cell 2: IMP value -1 is negative")
    assert DECK[d.start : d.end] == "-1"
    assert repr(d) == 'Diagnostic(warning: "cell 2: IMP value -1 is negative")'
    m.title = "changed"
    assert [x.message for x in m.diagnostics] == [d.message]
    data = quarvel.Model.from_data_cards("m1 1001 zz")
    (d,) = data.diagnostics
    assert d.start == 13 and data.to_source() == "data cards\n\n\nm1 1001 zz\n"
    assert data.title == "data cards" and data.num_materials == 1


def test_diagnostics_of_one_read_share_their_texts():
    m = quarvel.parse("t\n1 0 -1 ~\n2 0 -1 ~\n3 0 -1 ^\n\n1 so 1\n\n")
    ds = [d for d in m.diagnostics if d.message.startswith("unrecognized")]
    assert [(d.message, d.start, d.end, d.severity) for d in ds] == [
        ("unrecognized token `~`", 9, 10, "warning"),
        ("unrecognized token `~`", 18, 19, "warning"),
        ("unrecognized token `^`", 27, 28, "warning"),
    ]
    assert ds[0].message is ds[1].message and ds[1].message is not ds[2].message
    assert m.diagnostics[0].message is not ds[0].message  # one str per text and read
    unrecognized, geometry = m.cell(1).diagnostics
    assert (unrecognized.message, unrecognized.start, geometry.message) == (
        "unrecognized token `~`", 7, "cell 1: unexpected `~` in geometry")
    # A header, a shared str and three C fields: the smallest of the allocator's size classes
    # that holds them.
    assert type(ds[0]).__basicsize__ <= 64


def test_copies_and_pickling_are_independent():
    m = quarvel.parse(DECK)
    for other in (m.copy(), copy.copy(m), copy.deepcopy(m), m.__deepcopy__(None),
                  pickle.loads(pickle.dumps(m))):
        assert type(other) is quarvel.Model and other is not m
        assert other.to_source() == DECK
        other.title = "other"
        assert m.title == "title"
    assert m.__reduce__() == (quarvel._unpickle, (DECK,))


def test_from_file_and_save(tmp_path):
    path = tmp_path / "deck.i"
    path.write_bytes("t\r\ncaf\u00e9\n".encode())
    m = quarvel.Model.from_file(path)
    assert m.to_source() == "t\r\ncaf\u00e9\n"
    assert quarvel.Model.from_file(str(path)).title == "t"
    out = tmp_path / "out.i"
    out.write_text("x" * 100000)
    m.save(out)
    assert out.read_bytes() == "t\r\ncaf\u00e9\n".encode()
    empty = tmp_path / "empty.i"
    quarvel.parse("").save(str(empty))
    assert empty.read_bytes() == b""
    long = "t\n" + "1 0 " + " ".join(["-1"] * 9000) + "\n"
    quarvel.parse(long).save(out)
    assert out.read_text() == long


def test_from_file_refuses_invalid_utf8(tmp_path):
    path = tmp_path / "bad.i"
    path.write_bytes(b"t\n1 0 -1 $ \xff\n")
    with pytest.raises(OSError) as raised:
        quarvel.Model.from_file(path)
    assert str(raised.value) == (
        f"[Errno 84] stream did not contain valid UTF-8 (first bad byte at offset 11): '{path}'"
    )


def test_save_keeps_mode_and_follows_links(tmp_path):
    target = tmp_path / "target.i"
    target.write_text("old")
    target.chmod(0o640)
    link = tmp_path / "link.i"
    link.symlink_to("target.i")
    quarvel.parse(DECK).save(link)
    assert link.is_symlink()
    assert target.read_text() == DECK
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.i", "target.i"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root writes anywhere")
def test_failed_save_leaves_the_old_file(tmp_path):
    target = tmp_path / "deck.i"
    target.write_text("old text")
    tmp_path.chmod(0o500)
    try:
        with pytest.raises(PermissionError):
            quarvel.parse(DECK).save(target)
    finally:
        tmp_path.chmod(0o700)
    assert target.read_text() == "old text"


def test_failed_save_into_a_directory_leaves_nothing_behind(tmp_path):
    (tmp_path / "sub").mkdir()
    with pytest.raises(OSError):
        quarvel.parse(DECK).save(tmp_path / "sub")
    assert [p.name for p in tmp_path.iterdir()] == ["sub"]
    with pytest.raises(FileNotFoundError):
        quarvel.parse(DECK).save(tmp_path / "missing" / "x.i")


def test_save_onto_a_device_writes_in_place():
    m = quarvel.parse(DECK)
    m.save("/dev/null")
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode)
    with pytest.raises(OSError) as raised:
        m.save("/dev/full")
    assert type(raised.value) is OSError
    assert str(raised.value) == "[Errno 28] No space left on device: '/dev/full'"
    # /dev/stdout leads, through /proc/self/fd/1, to a pipe that has no name to replace.
    code = f"import quarvel; quarvel.parse({DECK!r}).save('/dev/stdout')"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert (done.stdout, done.stderr) == (DECK, "")


@settings(max_examples=300, deadline=None)
@given(
    st.text(
        alphabet=st.sampled_from(list("c 1-0:#()*&$=\t\r\n\u00e9mM\ufeffs"))
        | st.characters(blacklist_categories=("Cs",)),
        max_size=200,
    )
)
def test_any_text_round_trips(tmp_path_factory, text):
    m = quarvel.parse(text)
    assert m.to_source() == text
    assert pickle.loads(pickle.dumps(m)).to_source() == text
    path = tmp_path_factory.getbasetemp() / "roundtrip.i"
    m.save(path)
    assert path.read_bytes() == text.encode()


def test_corpus_round_trips(tmp_path, corpus_decks):
    read = 0
    for path in corpus_decks:
        raw = path.read_bytes()
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            with pytest.raises(OSError):
                quarvel.Model.from_file(path)
            continue
        m = quarvel.Model.from_file(path)
        assert m.to_source() == text, path
        m.save(tmp_path / "out")
        assert (tmp_path / "out").read_bytes() == raw, path
        read += 1
    assert read > 50


def test_save_failing_midway_leaves_the_old_file(tmp_path):
    # A file-size limit makes the write itself fail, whoever runs the test.
    target = tmp_path / "deck.i"
    target.write_text("old text")
    code = f"""
import resource, signal, quarvel
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
try:
    quarvel.parse("t\\n" + "1 0 -1\\n" * 5000).save({str(target)!r})
except OSError as error:
    print(type(error).__name__, error)
"""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.stdout == f"OSError [Errno 27] File too large: '{target}'\n", done.stderr
    assert target.read_text() == "old text"
    assert [p.name for p in tmp_path.iterdir()] == ["deck.i"]


def test_save_to_a_name_of_the_longest_length(tmp_path):
    target = tmp_path / ("d" * 255)
    quarvel.parse(DECK).save(target)
    assert target.read_text() == DECK
    assert [p.name for p in tmp_path.iterdir()] == [target.name]


def test_save_refuses_a_file_it_may_not_write():
    # Replacing the file needs only the directory's permission; the file's own must still hold.
    # The check runs in a child as an unprivileged user, since root may write anything, in a
    # directory that user can reach.
    with tempfile.TemporaryDirectory() as name:
        folder = pathlib.Path(name)
        folder.chmod(0o777)
        target = folder / "deck.i"
        target.write_text("old text")
        target.chmod(0o444)
        pid = os.fork()
        if pid == 0:
            code = 1
            try:
                if os.geteuid() == 0:
                    os.setgid(65534)
                    os.setuid(65534)
                quarvel.parse(DECK).save(folder / "new.i")
                try:
                    quarvel.parse(DECK).save(target)
                except PermissionError as error:
                    code = 0 if str(error) == f"[Errno 13] Permission denied: '{target}'" else 2
            finally:
                os._exit(code)
        _, status = os.waitpid(pid, 0)
        assert os.waitstatus_to_exitcode(status) == 0
        assert target.read_text() == "old text"
        assert sorted(p.name for p in folder.iterdir()) == ["deck.i", "new.i"]


@pytest.mark.parametrize(
    "text",
    [
        "t\n1 0 -1 \0 imp:n=1\n",
        "t\r1 0 -1\r\r",
        "\ufefft\n" + "(" * 100_000 + "\n",
        "t\n1 s 1 67108863r 5\n",
        "t\n1 0 -1 fill=0:999 0:999 0:66 1 66999999R\n",
        "t\n1 0 -1 fill=0:99999999999 0:99999999999 0:9 1\n",
        "t\n" + "\n" * 10_000 + "m1 1001 1\n",
        "message: " + "x" * 100_000,
        "t\n1 1 -1e999 -1 imp:n=nan u=1e400\n\n1 so 1e-400\n\ntr1 1 1 1 1e308 1e308 1e308 0 0 0 0 0 0 0\n",
    ],
)
def test_hostile_decks_give_diagnostics_not_exceptions(text):
    m = quarvel.parse(text)
    assert m.to_source() == text
    for d in m.diagnostics:
        assert 0 <= d.start <= d.end <= len(text.encode())
    repr(m)
