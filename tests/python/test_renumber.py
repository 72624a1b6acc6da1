import collections
import re
import types
import warnings

import pytest
from hypothesis import given, settings, strategies as st

import quarvel

DECK = (
    "t\n"
    "1 1 -1.0 -1 2.3 u=2\n"
    "2 0 1 #1 fill=2\n"
    "3 like 1 but trcl=1\n"
    "\n"
    "1 1 so 5\n"
    "2 rpp 0 1 0 1 0 1\n"
    "*3 px 1\n"
    "\n"
    "m1 1001 1\n"
    "tr1 0 0 0\n"
    "f4:n 1 2ilog 3\n"
    "f14:n 1 3\n"
    "fq4 1 2\n"
)

KINDS = ("cell", "surface", "material", "transform", "universe", "tally")
UNKNOWN = (
    'unknown id kind {}; expected "cell", "surface", "material", "transform", "universe" or '
    '"tally"'
)
NOT_INTEGER = "'{}' object cannot be interpreted as an integer"
POSITIVE = "; ids must be positive"
ILOG = "f4: `2ilog` among cell numbers stands for ids it does not write"


@pytest.fixture
def m():
    return quarvel.parse(DECK)


def changed(pairs):
    text = DECK
    for old, new in pairs:
        assert old in text
        text = text.replace(old, new)
    return text


@pytest.mark.parametrize(
    "call, expected",
    [
        (
            lambda m: m.renumber("cell", {1: 10, 3: 30}),
            changed(
                [
                    ("1 1 -1.0", "10 1 -1.0"),
                    ("#1", "#10"),
                    ("3 like 1", "30 like 10"),
                    ("f4:n 1 2ilog 3", "f4:n 10 2ilog 30"),
                    ("f14:n 1 3", "f14:n 10 30"),
                ]
            ),
        ),
        # The sign and the facet of a geometry reference, and a reflecting surface's star, stay.
        (
            lambda m: m.offset("surface", 100),
            changed(
                [
                    ("-1 2.3", "-101 102.3"),
                    ("2 0 1 ", "2 0 101 "),
                    ("1 1 so", "101 1 so"),
                    ("2 rpp", "102 rpp"),
                    ("*3 px", "*103 px"),
                ]
            ),
        ),
        (
            lambda m: m.renumber("material", {1: 7}),
            changed([("1 1 -1.0", "1 7 -1.0"), ("m1 ", "m7 ")]),
        ),
        (
            lambda m: m.offset("transform", 3),
            changed([("trcl=1", "trcl=4"), ("1 1 so", "1 4 so"), ("tr1 ", "tr4 ")]),
        ),
        (lambda m: m.renumber("universe", {2: 5}), changed([("u=2", "u=5"), ("fill=2", "fill=5")])),
        (lambda m: m.renumber("tally", {4: 24}), changed([("f4:n", "f24:n"), ("fq4", "fq24")])),
        # Ids that are no keys, and keys that no card uses, change nothing.
        (lambda m: m.renumber("cell", {99: 100}), DECK),
        (lambda m: m.renumber("cell", {}), DECK),
        (lambda m: m.offset("cell", 0), DECK),
    ],
)
def test_every_reference_moves(m, call, expected):
    call(m)
    assert m.to_source() == expected


def test_lookups_and_handles_follow(m):
    cell, surface = m.cell(1), m.surface(3)
    m.renumber("cell", {1: 10})
    m.offset("surfaces", 10)
    assert (m.cell(1), m.cell(10), m.surface(13)) == (None, cell, surface)
    assert (cell.id, surface.id) == (10, 13)


def test_universes_and_tallies_leave_the_indices(m):
    m.renumber("universe", {1: 100, 2: 3})
    m.offset("tally", 10)
    assert [x.id for x in (m.cell(1), m.surface(1), m.material(1), m.transform(1))] == [1, 1, 1, 1]


def test_two_cards_given_one_id_are_both_written(m):
    first, second = m.cell(1), m.cell(2)
    diagnostics = len(m.diagnostics)
    with pytest.warns(UserWarning):
        m.renumber("cell", {2: 1})
    assert [c.text.split()[0] for c in m.cells()] == ["1", "1", "3"]
    assert m.cell(1) == first
    assert second.id == 1
    assert len(m.diagnostics) == diagnostics


def duplicates(m):
    return [d.message for d in m.diagnostics if d.message.startswith("duplicate")]


# Each id that two cards hold after the call is told once, as a parse of the deck reports it.
@pytest.mark.parametrize(
    "call, doubled",
    [
        (lambda m: m.renumber("cell", {2: 1}), [("cell", 1)]),
        (lambda m: m.renumber("cell", {1: 3, 2: 1}), [("cell", 3)]),
        (lambda m: m.renumber("cell", {1: 5, 2: 5, 3: 6}), [("cell", 5)]),
        (lambda m: m.renumber("surface", {1: 3, 2: 3}), [("surface", 3)]),
        (lambda m: m.renumber("surface", {1: 2, 2: 1}), []),
        (lambda m: m.renumber("cell", {99: 1, 3: 3}), []),
        (lambda m: m.renumber("material", {1: 2}), []),
        (lambda m: m.renumber("universe", {2: 1}), []),
        (lambda m: m.offset("cell", 1), []),
    ],
)
def test_ids_given_to_two_cards_warn(m, call, doubled):
    before = duplicates(m)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call(m)
    assert [(w.category, str(w.message)) for w in caught] == [
        (UserWarning, f"renumbering gives {kind} {id} to two cards: lookups by {id} keep finding "
         "the first") for kind, id in doubled]
    assert all(w.filename == __file__ for w in caught)
    fresh = {d for d in duplicates(quarvel.parse(m.to_source())) if d not in before}
    assert fresh == {f"duplicate {kind} id {id}" for kind, id in doubled}


TALLIES = (
    "t\n1 1 -1 -1\n2 0 1\n\n1 so 5\n\nm1 1001 1\n"
    "f4:n 1\nfc4 flux\nf2:n 1\nf14:p 2\nfmesh24:n geom=xyz\n"
)


# One number names one tally among the F and FMESH cards, whatever their particles.
@pytest.mark.parametrize(
    "mapping, doubled",
    [({4: 14}, [14]), ({4: 24}, [24]), ({4: 34, 14: 34}, [34]), ({4: 14, 14: 4}, []), ({2: 12}, [])],
)
def test_tally_numbers_given_to_two_cards_warn(mapping, doubled):
    m = quarvel.parse(TALLIES)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m.renumber("tally", mapping)
    assert [(w.category, str(w.message)) for w in caught] == [
        (UserWarning, f"renumbering gives tally {id} to two cards: MCNP rejects a tally number "
         "given twice") for id in doubled]


# A tally's type is in its number: a mapping that would change it is refused, and nothing moves.
@pytest.mark.parametrize(
    "call, message",
    [
        (lambda m: m.offset("tally", 5),
         "tally 4 would become 9: the last digit of a tally's number is its type"),
        (lambda m: m.renumber("tally", {24: 34, 14: 25}),
         "tally 14 would become 25: the last digit of a tally's number is its type"),
        (lambda m: m.renumber("tally", {24: 25}),
         "tally 24 would become 25: an FMESH tally's number ends in 4"),
    ],
)
def test_a_tally_keeps_its_type(call, message):
    m = quarvel.parse(TALLIES)
    with pytest.raises(ValueError) as raised:
        call(m)
    assert str(raised.value) == message
    assert m.to_source() == TALLIES


def tally_types(m):
    return [(c.mnemonic.lower(), c.number % 10) for c in m.data_cards()
            if (c.mnemonic or "").lower().lstrip("+") in ("f", "fmesh") and c.number is not None]


def test_tallies_of_the_corpus_keep_their_types(corpus_models):
    for path, m in corpus_models:
        types = tally_types(m)
        if not types:
            continue
        before = m.to_source()
        with pytest.raises(ValueError):
            m.offset("tally", 5)
        assert m.to_source() == before, path
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            m.offset("tally", 10)
        assert not [w for w in caught if "renumbering gives" in str(w.message)], path
        assert tally_types(m) == types, path


@pytest.mark.parametrize(
    "call, unfollowed",
    [
        (lambda m: m.renumber("cell", {3: 4}), [ILOG]),
        (lambda m: m.offset("cell", 0), [ILOG]),
        (lambda m: m.renumber("tally", {4: 24}), []),
        (lambda m: m.offset("surface", 1), []),
    ],
)
def test_unfollowed_references(m, call, unfollowed):
    assert call(m) == unfollowed


@pytest.mark.parametrize(
    "word, kind",
    [
        ("Cells", "cell"),
        ("SURFACES", "surface"),
        ("material", "material"),
        ("Transforms", "transform"),
        ("universes", "universe"),
        ("tallies", "tally"),
        ("tallys", "tally"),
        ("cellss", "cell"),
    ],
)
def test_kind_words(word, kind):
    by_word, by_kind = quarvel.parse(DECK), quarvel.parse(DECK)
    by_word.offset(word, 10)
    by_kind.offset(kind, 10)
    assert by_word.to_source() == by_kind.to_source() != DECK


@pytest.mark.parametrize("word", ["celsius", "", "ss", "cel", "Tally ", "c\u00e9ll", 'a"b'])
def test_unknown_kind_words(m, word):
    quoted = '"' + word.replace('"', '\\"') + '"'
    for call in (lambda: m.renumber(word, {1: 2}), lambda: m.offset(word, 1)):
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value) == UNKNOWN.format(quoted)
    assert m.to_source() == DECK


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    "call, error, message",
    [
        # The kind's type, then the mapping's, then the kind word, then the dict's contents.
        (
            lambda m: m.renumber(1, []),
            TypeError,
            "argument 'kind': 'int' object cannot be converted to 'PyString'",
        ),
        (
            lambda m: m.renumber("celsius", [(1, 2)]),
            TypeError,
            "argument 'mapping': 'list' object cannot be converted to 'PyDict'",
        ),
        (lambda m: m.renumber("celsius", {"a": 1}), ValueError, UNKNOWN.format('"celsius"')),
        (lambda m: m.renumber("cell", {1: "x"}), TypeError, NOT_INTEGER.format("str")),
        (lambda m: m.renumber("cell", {1.0: 2}), TypeError, NOT_INTEGER.format("float")),
        (lambda m: m.renumber("cell", {1: 2**63}), OverflowError, None),
        (lambda m: m.renumber("cell", {-(2**63) - 1: 2}), OverflowError, None),
        (
            lambda m: m.offset("celsius", 1.5),
            TypeError,
            "argument 'delta': " + NOT_INTEGER.format("float"),
        ),
        (lambda m: m.offset("cell", 2**63), OverflowError, None),
        (
            lambda m: m.renumber(kind="cell"),
            TypeError,
            "Model.renumber() missing 1 required positional argument: 'mapping'",
        ),
        (
            lambda m: m.renumber("cell", types.MappingProxyType({1: 2})),
            TypeError,
            "argument 'mapping': 'mappingproxy' object cannot be converted to 'PyDict'",
        ),
        # New ids the deck cannot hold are refused and nothing is written.
        (lambda m: m.offset("cell", -2), ValueError, "cell 1 would become -1" + POSITIVE),
        (lambda m: m.renumber("cell", {3: 0}), ValueError, "cell 3 would become 0" + POSITIVE),
        (lambda m: m.renumber("surface", {2: -2}), ValueError, "surface 2 would become -2" + POSITIVE),
        (
            lambda m: m.offset("material", 2**63 - 1),
            OverflowError,
            "material ids offset by 9223372036854775807 leave the 64-bit range at 1",
        ),
        (
            lambda m: m.offset("cell", 2**63 - 3),
            OverflowError,
            "cell ids offset by 9223372036854775805 leave the 64-bit range at 3",
        ),
    ],
)
def test_refusals_leave_the_model(m, call, error, message):
    indices = [m.cell(3), m.surface(2), m.material(1)]
    with pytest.raises(error) as raised:
        call(m)
    if message is not None:
        assert str(raised.value) == message
    assert m.to_source() == DECK
    assert [m.cell(3), m.surface(2), m.material(1)] == indices


def test_a_dict_subclass_serves(m):
    m.renumber("cell", collections.OrderedDict([(1, 10)]))
    assert m.cell(10) is not None


def test_keys_and_values_through_index(m):
    mapping = {Index(1): Index(10), True: 7, 1: 11}
    # 1 and True are one key: the later entry stands.
    assert len(mapping) == 2
    m.renumber(kind="cell", mapping=mapping)
    assert m.cell(11).text.startswith("11 1 -1.0")


class Meddling:
    """An id whose conversion changes the dict it is read from."""

    def __init__(self, change):
        self.change = change

    def __index__(self):
        self.change()
        return 5


def grow(d):
    d[100] = 1


def replace_first(d):
    del d[next(iter(d))]
    d[100] = 1


@pytest.mark.parametrize(
    "meddle, message",
    [
        (grow, "dictionary changed size during iteration"),
        (lambda d: d.pop(2), "dictionary changed size during iteration"),
        # The new key comes after those read, one more than the dict held.
        (replace_first, "dictionary keys changed during iteration"),
    ],
)
@pytest.mark.parametrize("where", ["key", "value"])
def test_a_dict_changed_while_it_is_read(m, meddle, message, where, capfd):
    mapping = {}
    meddling = Meddling(lambda: meddle(mapping))
    if where == "key":
        mapping[meddling] = 7
    else:
        mapping[1] = meddling
    mapping[2] = 8
    with pytest.raises(BaseException) as raised:
        m.renumber("cell", mapping)
    assert type(raised.value).__name__ == "PanicException"
    assert not isinstance(raised.value, Exception)
    assert message in str(raised.value)
    assert m.to_source() == DECK
    # The report names the source file within the source tree, not where it was built.
    report = capfd.readouterr().err
    assert re.fullmatch(
        r"quarvel: internal failure \(src/python/model_renumber\.cpp:\d+\): " + message + "\n", report
    )


def test_the_docstring_tells_how_the_dict_is_read():
    assert quarvel.Model.renumber.__text_signature__ == "($self, kind, mapping)"
    assert len(quarvel.Model.renumber.__doc__.split("\n")) == 3
    assert quarvel.Model.offset.__doc__ is None


def columns(line):
    """The columns a line takes: a tab moves to the next multiple of 8."""
    col = 0
    for c in line:
        col = (col // 8 + 1) * 8 if c == "\t" else col + 1
    return col


def allowed(width):
    """MCNP reads 80 columns, 128 since 6.2; a line already past them must grow no longer."""
    return 80 if width <= 80 else max(width, 128)


def moved(surface, delta):
    return surface + delta if surface > 0 else surface - delta


@st.composite
def cell_lines(draw):
    """A cell's geometry as signed surfaces, the blanks before each, and a `$` comment."""
    surfaces = draw(st.lists(st.integers(-999, 999).filter(bool), min_size=1, max_size=40))
    blanks = draw(st.lists(st.sampled_from([" ", "  ", "\t"]), min_size=len(surfaces),
                           max_size=len(surfaces)))
    comment = draw(st.text(alphabet="ab $", max_size=50))
    return surfaces, blanks, comment


def cell_line(cell_id, cell, delta=0):
    surfaces, blanks, comment = cell
    line = f"{cell_id} 0" + "".join(b + str(moved(s, delta)) for b, s in zip(blanks, surfaces))
    return line + (" $" + comment if comment else "")


@given(cells=st.lists(cell_lines(), min_size=1, max_size=4),
       delta=st.integers(1, 10**7), crlf=st.booleans())
@settings(max_examples=300, deadline=None)
def test_an_offset_keeps_every_line_within_the_columns_mcnp_reads(cells, delta, crlf):
    eol = "\r\n" if crlf else "\n"
    lines = [cell_line(i + 1, cell) for i, cell in enumerate(cells)]
    m = quarvel.parse("t" + eol + "".join(line + eol for line in lines) + eol + "1 so 1" + eol)
    m.offset("surface", delta)
    again = quarvel.parse(m.to_source())
    for i, cell in enumerate(cells):
        assert again.cell(i + 1).signed_surfaces == [moved(s, delta) for s in cell[0]]
        expected = cell_line(i + 1, cell, delta)
        after = m.cell(i + 1).text[: -len(eol)].split(eol)
        if len(after) == 1:
            assert after[0] == expected
        else:
            # Broken only at blanks before a value, onto lines of five blanks.
            assert all(re.match(r"     [^ \t$&]", line) for line in after[1:])
            assert " ".join(after).split() == expected.split()
        # No value passes the limit; a `$` comment may, when no blank before it breaks.
        for line in after:
            values = line.split("$")[0].rstrip()
            assert columns(values) <= allowed(columns(lines[i])), (lines[i], after)


# Tally chains, built from parts that know the kind of each of their numbers: a bin is a
# number of the tally's kind or a chain `(level < level ...)` whose first level is of the
# tally's kind and whose later levels are cells; `u=n` at any level is universe n, and the
# numbers in a lattice index are no ids. An offset moves exactly the numbers of its kind.
def _number(kind):
    return st.integers(1, 99).map(lambda n: (kind, n))


def _level(kind):
    group = st.lists(_number(kind), min_size=1, max_size=3)
    plain = group.map(lambda ns: [("(",)] + ns + [(")",)])
    return st.one_of(
        _number(kind).map(lambda n: [n]),
        _number(kind).map(lambda n: [n, ("[0 1 0]",)]),
        _number("universe").map(lambda n: [("u=",), n]),
        plain,
    )


def _bin(kind):
    chain = st.tuples(_level(kind), st.lists(_level("cell"), min_size=1, max_size=3)).map(
        lambda t: [("(",)] + t[0] + [p for lv in t[1] for p in [("<",)] + lv] + [(")",)]
    )
    return st.one_of(_number(kind).map(lambda n: [n]), chain)


@st.composite
def _tally(draw):
    tallies = [(1, "surface"), (2, "surface"), (4, "cell"), (14, "cell")]
    number, kind = draw(st.sampled_from(tallies))
    parts = [p for b in draw(st.lists(_bin(kind), min_size=1, max_size=4)) for p in b]
    return number, parts


def _write(parts, moved=None):
    out = ""
    for p in parts:
        if len(p) == 1:
            out += {"(": " (", ")": ")", "<": " <", "u=": " u=", "[0 1 0]": "[0 1 0]"}[p[0]]
        else:
            kind, n = p
            out += ("" if out.endswith(("(", "=")) else " ") + str(n + 1000 * (kind == moved))
    return out


@given(_tally(), st.sampled_from(["cell", "surface", "universe"]))
@settings(max_examples=300, deadline=None)
def test_tally_chains_move_each_level_as_its_kind(tally, moved):
    number, parts = tally
    m = quarvel.Model.from_data_cards(f"f{number}:n{_write(parts)}\n")
    assert m.offset(moved, 1000) == []
    # A line the offset takes past column 80 goes on in a line of five blanks.
    assert m.data_cards()[0].text.replace("\n     ", " ") == f"f{number}:n{_write(parts, moved)}\n"
