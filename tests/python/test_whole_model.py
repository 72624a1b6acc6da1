
import gc
import math
import warnings

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quarvel

# Every kind of dangling reference once, the undefined surface 9 twice.
DANGLING = (
    "t\n1 5 -1.0 -9 9 #7 fill=4 (3)\n2 0 -1 u=3\n3 0 1 u=1\n\n1 3 so 5\n2 -6 pz 1\n\n"
    "f4:n 8\nu 3 6 0\n"
)


def test_validate_gives_one_problem_per_finding_in_order():
    found = quarvel.parse(DANGLING).validate()
    assert [(p.kind, p.id, p.cell, p.surface, p.card, p.message) for p in found] == [
        ("surface", 9, 1, None, None, "cell 1: references undefined surface 9"),
        ("material", 5, 1, None, None, "cell 1: references undefined material 5"),
        ("cell", 7, 1, None, None, "cell 1: references undefined cell 7"),
        ("universe", 4, 1, None, None, "cell 1: fill references undefined universe 4"),
        ("transform", 3, 1, None, None, "cell 1: references undefined transform 3"),
        ("transform", 3, None, 1, None, "surface 1: references undefined transform 3"),
        ("surface", 6, None, 2, None, "surface 2: references undefined surface 6"),
        ("cell", 8, None, None, "f4", "data card f4: references undefined cell 8"),
    ]
    assert all(type(p) is quarvel.Problem for p in found)


def test_a_missing_stretch_of_a_lattice_fill_is_one_problem():
    n = 2**20
    m = quarvel.parse(f"t\n10 0 -1 lat=1 u=2 fill=0:{n - 1} 0:0 0:0 1 {n - 2}I {n}\n\n1 so 1\n")
    assert [(p.kind, p.id, p.cell, p.message) for p in m.validate()] == [
        ("universe", 1, 10, "cell 10: fill references undefined universe 1"),
        ("universe", 3, 10, f"cell 10: fill references undefined universes 3 to {n}"),
    ]


def test_problems_are_snapshots():
    m = quarvel.parse(DANGLING)
    first, again = m.validate(), m.validate()
    assert [p.message for p in first] == [p.message for p in again]
    assert first[0] != again[0]
    problem = first[0]
    del m
    assert str(problem) == problem.message == "cell 1: references undefined surface 9"
    assert repr(problem) == 'Problem("cell 1: references undefined surface 9")'
    with pytest.raises(AttributeError):
        problem.id = 3
    with pytest.raises(TypeError, match="^No constructor defined for Problem$"):
        quarvel.Problem()


def test_a_sound_deck_has_no_problems():
    assert quarvel.parse("t\n1 1 -1 -1\n\n1 so 1\n\nm1 1001 1\n").validate() == []


def test_universe_ids_ascend_without_repeats():
    m = quarvel.parse("t\n1 0 -1 u=3\n2 0 -1 u=1\n3 0 -1 u=-3\n4 0 -1\n\n1 so 1\n\nu 3 6 0 1\n")
    assert m.universe_ids() == [1, 3, 6]
    assert quarvel.parse("t\n1 0 -1\n\n1 so 1\n").universe_ids() == []


# Words of a U card: numbers that are universes and numbers that are not, words that are
# neither numbers nor shortcuts, and the shortcuts.
U_WORDS = ["0", "1", "2", "3", "-2", "2.0", "2.5", "1e0", "foo", "r", "2r", "i", "1i", "2i",
           "j", "2j", "2m", "0.5m"]


def u_card_entries(words):
    """The entries of a U card read as MCNP reads them: a float per value (NaN for a word that
    is neither a number nor a shortcut), None per jumped one; None when the card does not read."""
    out, prev, after_jump, pending = [], None, False, None
    for w in words:
        try:
            value = float(w)
        except ValueError:
            value = None
        shortcut = None if value is not None else (w[:-1] or "1", w[-1])
        if value is None and shortcut[1] not in "rijm":
            value = math.nan
        if value is not None:
            if pending is not None:
                out += [(k / (pending + 1)) * (value - prev) + prev for k in range(1, pending + 1)]
                pending = None
            out.append(value)
            prev, after_jump = value, False
            continue
        count, kind = shortcut
        if pending is not None:
            return None
        if kind == "j":
            out += [None] * int(count)
            prev, after_jump = None, True
            continue
        if after_jump or prev is None:
            return None
        if kind == "r":
            out += [prev] * int(count)
        elif kind == "i":
            pending = int(count)
        else:
            prev = prev * float(count)
            out.append(prev)
    return None if pending is not None else out


@settings(max_examples=300, deadline=None)
@given(
    st.integers(1, 6), st.lists(st.sampled_from(U_WORDS), max_size=8), st.sampled_from([1, 2, 3])
)
def test_a_u_card_reads_alike_in_validation_universe_ids_and_extraction(cells, words, fill):
    deck = "t\n" + "".join(f"{k} 0 -1\n" for k in range(1, cells + 1))
    deck += f"{cells + 1} 0 -1 fill={fill}\n\n1 so 1\n\nu {' '.join(words)}\n"
    entries = u_card_entries(words)
    if entries is None or len(entries) > cells + 1:
        entries = []
    universe = {}
    for k, v in enumerate(entries, start=1):
        if v is not None and not math.isnan(v) and v == math.trunc(v):
            universe[k] = abs(int(v))
    named = {u for u in universe.values() if u}
    m = quarvel.parse(deck)
    assert m.universe_ids() == sorted(named)

    def members(u):
        return {k for k in range(1, cells + 2) if universe.get(k, 0) == u}

    for u in named | {0}:
        expected = members(u)
        # The last cell brings the cells of the universe it fills along.
        if cells + 1 in expected:
            expected |= members(fill)
        assert {c.id for c in m.extract_universe(u).cells()} == expected, (u, deck)
    missing = f"cell {cells + 1}: fill references undefined universe {fill}"
    assert [p.message for p in m.validate()] == ([] if fill in named else [missing])


DECK = "t\n1 0 -1 u=2\n2 0 -2 fill=2\n3 1 -1.0 -3\n\n1 so 1\n2 so 2\n3 so 3\n\nm1 1001 1\nnps 5\n"


@pytest.mark.parametrize(
    "extract, source",
    [
        # A filled universe brings its cells.
        (lambda m: m.extract_cells([2]), "t\n1 0 -1 u=2\n2 0 -2 fill=2\n\n1 so 1\n2 so 2\n\n"),
        (lambda m: m.extract_cells(ids=(3,)), "t\n3 1 -1.0 -3\n\n3 so 3\n\nm1 1001 1\n"),
        (lambda m: m.extract_cells(range(3, 4)), "t\n3 1 -1.0 -3\n\n3 so 3\n\nm1 1001 1\n"),
        (lambda m: m.extract_cells([]), "t\n\n\n"),
        (lambda m: m.extract_universe(2), "t\n1 0 -1 u=2\n\n1 so 1\n\n"),
        (lambda m: m.extract_universe(u=9), "t\n\n\n"),
        (lambda m: quarvel.parse("").extract_cells([]), "extracted\n\n\n"),
    ],
)
def test_extraction(extract, source):
    m = quarvel.parse(DECK)
    part = extract(m)
    assert type(part) is quarvel.Model
    assert part.to_source() == source
    assert m.to_source() == DECK


def test_extract_universe_reads_true_as_one():
    m = quarvel.parse("t\n1 0 -1 u=1\n2 0 -1\n\n1 so 1\n")
    assert m.extract_universe(True).to_source() == m.extract_universe(1).to_source()


def test_an_extracted_model_is_independent():
    m = quarvel.parse(DECK)
    part = m.extract_cells([3])
    part.cell(3).text = "3 1 -2.0 -3"
    part.renumber("surface", {3: 30})
    assert m.to_source() == DECK
    m.cell(3).remove()
    assert part.cell(3).text == "3 1 -2.0 -30\n"
    assert part.surface(30) is not None and part.diagnostics == []


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda m: m.extract_cells("12"), TypeError, "argument 'ids': Can't extract `str` to `Vec`"),
        (
            lambda m: m.extract_cells({1}),
            TypeError,
            "argument 'ids': 'set' object cannot be converted to 'Sequence'",
        ),
        (
            lambda m: m.extract_cells([1, "2"]),
            TypeError,
            "argument 'ids': 'str' object cannot be interpreted as an integer",
        ),
        (lambda m: m.extract_cells([2**63]), OverflowError, None),
        (
            lambda m: m.extract_universe(1.0),
            TypeError,
            "argument 'u': 'float' object cannot be interpreted as an integer",
        ),
        (lambda m: m.extract_universe(-(2**63) - 1), OverflowError, None),
    ],
)
def test_extraction_refusals(call, error, message):
    m = quarvel.parse(DECK)
    with pytest.raises(error) as raised:
        call(m)
    if message is not None:
        assert str(raised.value) == message


def test_clear_data_cards_keeps_the_geometry_and_its_handles():
    m = quarvel.parse(DECK)
    cell, nps = m.cell(1), m.data_card("nps")
    assert m.clear_data_cards() is None
    assert m.to_source() == "t\n1 0 -1 u=2\n2 0 -2 fill=2\n3 1 -1.0 -3\n\n1 so 1\n2 so 2\n3 so 3\n\n"
    assert cell.text == "1 0 -1 u=2\n"
    assert repr(nps) == "DataCard(<removed>)"
    assert m.num_materials == 0


A = "a\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n"
B = "b\n2 0 -2\n\n2 so 2\n\nm2 1001 1\n"
NOT_CONVERTED = "argument 'others': '{}' object cannot be converted to '{}'"
C = "c\n3 0 -3\n\n3 so 3\n\ntr3 0 0 0\n"


def test_merge_adds_the_others_cards_and_leaves_them():
    a, b, c = quarvel.parse(A), quarvel.parse(B), quarvel.parse(C)
    cell = a.cell(1)
    assert a.merge([b, c]) is None
    assert a.to_source() == (
        "a\n1 0 -1\n2 0 -2\n3 0 -3\n\n1 so 1\n2 so 2\n3 so 3\n\nm1 1001 1\nm2 1001 1\ntr3 0 0 0\n"
    )
    assert (b.to_source(), c.to_source()) == (B, C)
    assert [a.cell(2).text, a.material(2).text, a.transform(3).text] == [
        "2 0 -2\n",
        "m2 1001 1\n",
        "tr3 0 0 0\n",
    ]
    assert cell.text == "1 0 -1\n"
    # The copies are the receiving model's own: editing one leaves the other.
    a.cell(2).text = "2 0 -3"
    assert b.cell(2).text == "2 0 -2\n"


def test_merged_cards_and_the_others_change_apart():
    a, b = quarvel.parse(A), quarvel.parse(B)
    # Offset first, so that the cards rewrite their own texts in place when nothing shares them.
    b.offset("cell", 10)
    a.merge([b])
    b.offset("cell", 5)
    a.offset("surface", 100)
    assert b.to_source() == "b\n17 0 -2\n\n2 so 2\n\nm2 1001 1\n"
    del b
    gc.collect()
    assert a.to_source() == "a\n1 0 -101\n12 0 -102\n\n101 so 1\n102 so 2\n\nm1 1001 1\nm2 1001 1\n"


def test_a_comment_ending_one_models_block_leads_the_next_models_first_card():
    t = "t\n1 0 -1\n\n1 so 5\nc x\n\nnps 1\n"
    a, b, c = quarvel.parse(t), quarvel.parse(t), quarvel.parse(t)
    for other, delta in ((b, 1000), (c, 2000)):
        other.offset("cell", delta)
        other.offset("surface", delta)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        a.merge([b, c])
    assert a.surface(2001).text == "c x\n2001 so 5\n"
    fresh = quarvel.parse(a.to_source())
    assert [s.text for s in a.surfaces()] == [s.text for s in fresh.surfaces()]


def merge_warnings(receiving, others):
    a = quarvel.parse(receiving)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        a.merge([quarvel.parse(o) for o in others])
    assert all(w.category is UserWarning and w.filename == __file__ for w in caught)
    return [str(w.message) for w in caught]


TWICE = "the merged deck gives {} more than once, which MCNP rejects; keep one of each"
SHORT = ("after the merge, {} no longer hold an entry for every cell, which they give by "
         "position; write the entries of the merged cells")


@pytest.mark.parametrize(
    "receiving, others, warned",
    [
        (A, [B, C], []),
        ("a\n1 0 -1\n\n1 so 1\n\nmode n\nIMP:N 1\nnps 9\n",
         ["b\n2 0 -2\n3 0 -2\n\n2 so 2\n\nmode n\nimp:n 1 2r\nimp:p 1 1\nprdmp 2\n",
          "c\n\n3 so 3\n\n*IMP:n 1 0\nPRDMP 1\n"],
         [TWICE.format("mode, imp:n, prdmp"), SHORT.format("IMP:N, imp:p")]),
        # A tally number given twice, whatever the particles; a card cut short named once.
        ("a\n1 0 -1\n\n1 so 1\n\nf4:n 1\nsd4 1\nimp:n 1\n",
         ["b\n2 0 -2\n\n2 so 2\n\nf4:p 2\nsd4 1\nimp:n 1\n"],
         [TWICE.format("tally 4, sd4, imp:n"), SHORT.format("imp:n")]),
    ],
)
def test_merge_warns_of_repeated_cards_and_entries_missing(receiving, others, warned):
    assert merge_warnings(receiving, others) == warned


def test_merge_of_nothing():
    a = quarvel.parse(A)
    assert a.merge([]) is None
    assert a.to_source() == A


@pytest.mark.parametrize(
    "others, message",
    [
        (
            lambda a: [quarvel.parse(A.replace("1 so", "5 so"))],
            "duplicate cell id 1 (models 0, 1); duplicate material id 1 (models 0, 1)",
        ),
        (
            lambda a: [quarvel.parse(B), quarvel.parse(C.replace("3 so", "2 so"))],
            "duplicate surface id 2 (models 1, 2)",
        ),
        # The model itself gives each of its ids a second time.
        (
            lambda a: [a],
            "duplicate cell id 1 (models 0, 1); duplicate surface id 1 (models 0, 1); "
            "duplicate material id 1 (models 0, 1)",
        ),
        (
            lambda a: (a, a),
            "duplicate cell id 1 (models 0, 1, 2); duplicate surface id 1 (models 0, 1, 2); "
            "duplicate material id 1 (models 0, 1, 2)",
        ),
    ],
)
def test_merge_collisions_change_no_model(others, message):
    a = quarvel.parse(A)
    given = others(a)
    before = [m.to_source() for m in given]
    with pytest.raises(quarvel.MergeError) as raised:
        a.merge(given)
    assert str(raised.value) == message
    assert a.to_source() == A
    assert [m.to_source() for m in given] == before


def test_merge_refuses_a_card_that_would_read_back_as_part_of_the_one_before():
    joined = A.replace("1 0 -1\n", "1 0 -1 &\n")
    a, b = quarvel.parse(joined), quarvel.parse(B)
    with pytest.raises(quarvel.MergeError) as raised:
        a.merge([b])
    assert str(raised.value) == (
        "cannot merge `2 0 -2`: the card before it ends with `&`, so it would read back as part "
        "of that card"
    )
    assert (a.to_source(), b.to_source()) == (joined, B)
    assert a.num_cells == 1


@pytest.mark.parametrize(
    "others, message",
    [
        (lambda: "abc", "argument 'others': Can't extract `str` to `Vec`"),
        (lambda: {quarvel.parse(B)}, NOT_CONVERTED.format("set", "Sequence")),
        (lambda: quarvel.parse(B), NOT_CONVERTED.format("Model", "Sequence")),
        (lambda: [quarvel.parse(B), 5], NOT_CONVERTED.format("int", "Model")),
        (lambda: [quarvel.parse(B), None], NOT_CONVERTED.format("NoneType", "Model")),
    ],
)
def test_merge_conversion_errors_copy_nothing(others, message):
    a = quarvel.parse(A)
    with pytest.raises(TypeError) as raised:
        a.merge(others())
    assert str(raised.value) == message
    assert a.to_source() == A
