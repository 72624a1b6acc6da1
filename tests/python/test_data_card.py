import math
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

import quarvel
from data_block import check_edit, deck

SDEF = "SDEF POS=0 0 0 ERG=14"
REMOVED = "handle refers to a card that has been removed"
RUNS_ON = "the edit would end the card with `&`, so the card after it would read back as part of it"


def data_card(card):
    m = quarvel.parse(deck(card))
    (handle,) = m.data_cards()
    return m, handle


def head(h):
    return (h.name, h.mnemonic, h.number, h.particle, h.starred)


@pytest.mark.parametrize(
    "card, expected",
    [
        ("*F14:N,P 1 2 3", ("F14", "f", 14, "N,P", True)),
        (SDEF, ("SDEF", "sdef", None, None, False)),
        ("IMP:N 1 2J 0", ("IMP", "imp", None, "N", False)),
        ("FM14 1", ("FM14", "fm", 14, None, False)),
        ("*TR5 0 0 0", ("TR5", "tr", 5, None, True)),
        # `+` is a prefix of the tally's name word, as `*` is a token before it.
        ("+F6:N 1", ("+F6", "f", 6, "N", False)),
        ("M0 1001 1", ("M0", "m", 0, None, False)),
        ("F4A 1", ("F4A", "f", None, None, False)),
        ("f99999999999999999999 1", ("f99999999999999999999", "f", None, None, False)),
        ("f4: 1", ("f4", "f", 4, None, False)),
        ("# u imp:n", (None, None, None, None, False)),
        ("1 2 3", (None, None, None, None, False)),
    ],
)
def test_head(card, expected):
    _, handle = data_card(card)
    assert head(handle) == expected


J = None


@pytest.mark.parametrize(
    "card, words, values",
    [
        ("*F14:N,P 1 2 3", ["1", "2", "3"], [1.0, 2.0, 3.0]),
        ("IMP:N 1 2J 0", ["1", "2J", "0"], [1.0, J, J, 0.0]),
        ("f4: 1", ["1"], [1.0]),
        ("PRDMP", [], []),
        ("imp:n 1 $ first\n     & 2 3R", ["1", "2", "3R"], [1.0, 2.0, 2.0, 2.0, 2.0]),
        ("# u imp:n", ["#", "u", "imp", ":", "n"], None),
        (SDEF, ["POS", "=", "0", "0", "0", "ERG", "=", "14"], None),
    ],
)
def test_words_and_values(card, words, values):
    _, handle = data_card(card)
    assert handle.words == words
    if values is not None:
        assert handle.values == values
    else:
        with pytest.raises(quarvel.ReadError) as raised:
            handle.values
        assert str(raised.value) == f"`{words[0]}` is not a number"


# Ends far enough from the largest float that the card's difference is a float too.
ENDS = st.floats(allow_nan=False, allow_infinity=False, min_value=-1e300, max_value=1e300)


@settings(max_examples=300, deadline=None)
@given(a=ENDS, b=ENDS, n=st.integers(1, 40))
def test_interpolated_values_lie_within_a_unit_of_the_exact_ones(a, b, n):
    _, handle = data_card(f"vol {a!r} {n}I {b!r}")
    values = handle.values
    assert values[0] == a and values[-1] == b and len(values) == n + 2
    for i, v in enumerate(values[1:-1], start=1):
        exact = Fraction(a) + i * (Fraction(b) - Fraction(a)) / (n + 1)
        assert abs(Fraction(v) - exact) <= Fraction(math.ulp(float(exact))), (i, v)


@settings(max_examples=200, deadline=None)
@given(a=st.integers(-(10**12), 10**12), step=st.integers(-1000, 1000), n=st.integers(1, 400))
def test_whole_ends_a_whole_step_apart_give_whole_numbers(a, step, n):
    b = a + step * (n + 1)
    _, handle = data_card(f"f14:n {a} {n}i {b}")
    assert handle.values == [float(a + step * k) for k in range(n + 2)]


def entries(handle, keywords):
    return [(e.keyword, e.name, e.words, e.text) for e in handle.keyword_entries(keywords)]


@pytest.mark.parametrize(
    "card, keywords, expected",
    [
        (SDEF, ["pos", "erg"],
         [("pos", "POS", ["0", "0", "0"], "0 0 0"), ("erg", "ERG", ["14"], "14")]),
        (SDEF, ("ERG", "Pos"),
         [("Pos", "POS", ["0", "0", "0"], "0 0 0"), ("ERG", "ERG", ["14"], "14")]),
        ("sdef pos=1 $ here\n     2 3 $ there\n     erg", ["pos", "erg"],
         [("pos", "pos", ["1", "2", "3"], "1 $ here\n     2 3"), ("erg", "erg", [], "")]),
        ("PRDMP", [], []),
        ("sdef erg\nc a comment\n     14 pos= &\n     1 2 3", ["pos", "erg"],
         [("erg", "erg", ["14"], "14"), ("pos", "pos", ["1", "2", "3"], "1 2 3")]),
        ("sdef erg=d1 (pos=1)", ["erg", "pos"],
         [("erg", "erg", ["d1", "(", "pos", "=", "1", ")"], "d1 (pos=1)")]),
        (SDEF, ["erg"], "`POS` comes before any keyword"),
        (SDEF, [], "`POS` comes before any keyword"),
        ("SDEF POS=0 0 0 pos=1 1 1", ["pos"], "`POS` is given twice"),
    ],
)
def test_keyword_entries(card, keywords, expected):
    _, handle = data_card(card)
    if isinstance(expected, str):
        with pytest.raises(quarvel.ReadError) as raised:
            handle.keyword_entries(keywords)
        assert str(raised.value) == expected
    else:
        assert entries(handle, keywords) == expected


def test_keyword_entry_values_raise_only_when_read():
    _, handle = data_card("sdef pos=0 0 0 erg=d1")
    pos, erg = handle.keyword_entries(["pos", "erg"])
    assert pos.values == [0.0, 0.0, 0.0]
    with pytest.raises(quarvel.ReadError):
        erg.values


@pytest.mark.parametrize(
    "card, edit, expected",
    [
        (SDEF, lambda h: h.set_keyword("erg", 2.5, ["pos", "erg"]), "SDEF POS=0 0 0 ERG=2.5"),
        (SDEF, lambda h: h.set_keyword("par", 1, ["pos", "erg", "par"]),
         "SDEF POS=0 0 0 ERG=14 par=1"),
        (SDEF, lambda h: h.set_keyword(" Pos ", "1 1 1", ("pos", "erg")), "SDEF POS=1 1 1 ERG=14"),
        ("sdef pos=0 0 0 $ here", lambda h: h.set_keyword("erg", "2", ["pos", "erg"]),
         "sdef pos=0 0 0 erg=2 $ here"),
        (SDEF, lambda h: h.set_keyword("par", 1, ["pos", "erg"]),
         (ValueError, "`par` is not one of the keywords given (pos, erg)")),
        (SDEF, lambda h: h.set_keyword("erg", 1, ["erg"]),
         (ValueError, "the card's keywords cannot be read: `POS` comes before any keyword")),
        ("# u imp:n", lambda h: h.set_keyword("u", 1, ["u"]), (ValueError, "the card has no name")),
        (SDEF, lambda h: h.set_keyword("erg", True, ["erg"]),
         (TypeError, "expected a str, int or float, not a bool")),
        (SDEF, lambda h: h.set_keyword("erg", [1], ["erg"]),
         (TypeError, "expected a str, int or float, not list")),
        (SDEF, lambda h: h.set_keyword(b"erg", 1, ["erg"]),
         (TypeError, "argument 'name': 'bytes' object cannot be converted to 'PyString'")),
        (SDEF, lambda h: h.set_keyword("erg", 1, "erg"),
         (TypeError, "argument 'keywords': Can't extract `str` to `Vec`")),
        (SDEF, lambda h: h.set_keyword("erg", 1, 5),
         (TypeError, "argument 'keywords': 'int' object cannot be converted to 'Sequence'")),
        (SDEF, lambda h: h.set_keyword("erg", 1, ["erg", 5]),
         (TypeError, "argument 'keywords': 'int' object cannot be converted to 'PyString'")),
        # The keyword list is converted before the value is made into card text.
        (SDEF, lambda h: h.set_keyword("erg", True, "erg"),
         (TypeError, "argument 'keywords': Can't extract `str` to `Vec`")),
        (SDEF, lambda h: h.remove_keyword("ERG", ["pos", "erg"]), "SDEF POS=0 0 0"),
        ("sdef pos=0 0 0\n     erg=14", lambda h: h.remove_keyword("erg", ["pos", "erg"]),
         "sdef pos=0 0 0"),
        (SDEF, lambda h: h.remove_keyword("erg", ["erg"]),
         (ValueError, "the card's keywords cannot be read: `POS` comes before any keyword")),
        (SDEF, lambda h: h.remove_keyword("par", ["pos", "erg"]),
         (ValueError, "`par` is not one of the keywords given (pos, erg)")),
        ("1 2 3", lambda h: h.remove_keyword("x", ["x"]), (ValueError, "the card has no name")),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", ["1", 2, 3.0]), "IMP:N 1 2 3"),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", []), "IMP:N"),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", (" 4 ", "", 5e-5)), "IMP:N 4 5e-5"),
        ("imp:n 1 $ one\n      1 $ two", lambda h: setattr(h, "words", [7]), "imp:n 7 $ two"),
        ("PRDMP", lambda h: setattr(h, "words", [1]), "PRDMP 1"),
        ("PRDMP", lambda h: setattr(h, "words", []), "PRDMP"),
        # A `&` that would carry the card into the next one is refused, never dropped.
        ("IMP:N 1 2", lambda h: setattr(h, "words", ["1 &"]), (ValueError, RUNS_ON)),
        ("PRDMP", lambda h: setattr(h, "words", [1, "&"]), (ValueError, RUNS_ON)),
        ("IMP:N 1 2", lambda h: setattr(h, "words", ["1 &\n2", 3]), "IMP:N 1 &\n2 3"),
        ("IMP:N 1 2", lambda h: setattr(h, "words", ["1\n\n     2"]),
         (ValueError, "the edit would leave a blank line in the card, which would end its block")),
        ("IMP:N 1 2", lambda h: setattr(h, "words", ["1\n2"]),
         (ValueError, "the edit would start a line within the first five columns without a `&` "
          "before it, so that line would read back as a card of its own")),
        ("# u imp:n", lambda h: setattr(h, "words", ["1"]),
         (ValueError, "the card has no name to keep its values after")),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", "1 2"),
         (TypeError, "argument 'words': Can't extract `str` to `Vec`")),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", 1),
         (TypeError, "argument 'words': 'int' object cannot be converted to 'Sequence'")),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", [True]),
         (TypeError, "expected a str, int or float, not a bool")),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", ["1", None]),
         (TypeError, "expected a str, int or float, not NoneType")),
        ("IMP:N 1 1 0", lambda h: setattr(h, "words", [2**63]), (OverflowError, None)),
        ("IMP:N 1 1 0", lambda h: delattr(h, "words"), (AttributeError, "can't delete attribute")),
    ],
)
def test_edits(card, edit, expected):
    m, handle = data_card(card)
    check_edit(m, handle, card, edit, expected)


def test_remove_keyword_answers_whether_it_removed():
    _, handle = data_card(SDEF)
    assert handle.remove_keyword("ERG", ["pos", "erg"]) is True
    assert handle.remove_keyword("ERG", ["pos", "erg"]) is False
    assert handle.text == "SDEF POS=0 0 0\n"


def test_an_error_while_iterating_the_words_propagates():
    _, handle = data_card("IMP:N 1 1 0")

    class Broken:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            if index == 1:
                raise KeyError("boom")
            return "1"

    with pytest.raises(KeyError):
        handle.words = Broken()
    with pytest.raises(TypeError) as raised:
        handle.words = (w for w in ["1"])
    assert str(raised.value) == (
        "argument 'words': 'generator' object cannot be converted to 'Sequence'"
    )
    assert handle.text == "IMP:N 1 1 0\n"


def test_a_data_card_handle_survives_any_data_card_text():
    m = quarvel.parse(deck("M1 1001 1.0"))
    card, mat = m.data_card("M1"), m.material(1)
    assert card != mat
    card.text = "SDEF ERG=1"
    assert repr(card) == 'DataCard(name="SDEF")' and card.mnemonic == "sdef"
    assert repr(mat) == "Material(<removed>)"


def test_removed_data_card():
    m, handle = data_card(SDEF)
    assert handle.remove() is True
    for use in (
        lambda: handle.name,
        lambda: handle.mnemonic,
        lambda: handle.number,
        lambda: handle.particle,
        lambda: handle.starred,
        lambda: handle.words,
        lambda: handle.values,
        lambda: handle.keyword_entries(["erg"]),
        lambda: handle.set_keyword("erg", 1, ["erg"]),
        lambda: handle.remove_keyword("erg", ["erg"]),
        lambda: setattr(handle, "words", ["1"]),
    ):
        with pytest.raises(ValueError) as raised:
            use()
        assert str(raised.value) == REMOVED
    # Conversions and card text come before the handle check.
    for use, message in (
        (lambda: handle.set_keyword("erg", True, ["erg"]),
         "expected a str, int or float, not a bool"),
        (lambda: setattr(handle, "words", [False]), "expected a str, int or float, not a bool"),
        (lambda: handle.keyword_entries("erg"),
         "argument 'keywords': Can't extract `str` to `Vec`"),
    ):
        with pytest.raises(TypeError) as raised:
            use()
        assert str(raised.value) == message


def test_members_show_their_signatures():
    cls = quarvel.DataCard
    assert cls.__doc__ == "A live handle onto any data card, `Mn` and `TRn` included."
    for name, signature in (
        ("set_keyword", "($self, name, value, keywords)"),
        ("remove_keyword", "($self, name, keywords)"),
        ("keyword_entries", "($self, keywords)"),
    ):
        assert getattr(cls, name).__text_signature__ == signature
        assert getattr(cls, name).__doc__ is None
    for name in ("name", "mnemonic", "number", "particle", "starred", "words", "values"):
        assert getattr(cls, name).__doc__ is None
    _, handle = data_card(SDEF)
    with pytest.raises(TypeError) as raised:
        handle.set_keyword("erg", 1)
    assert str(raised.value) == (
        "DataCard.set_keyword() missing 1 required positional argument: 'keywords'"
    )
    assert handle.set_keyword(name="erg", value=3, keywords=["pos", "erg"]) is None
    assert handle.text == "SDEF POS=0 0 0 ERG=3\n"
    for name in ("name", "values", "starred"):
        with pytest.raises(AttributeError):
            setattr(handle, name, "x")
