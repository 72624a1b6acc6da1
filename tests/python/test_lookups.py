import pytest

import quarvel

DECK = (
    "title\n"
    "1 0 -1\n"
    "READ FILE=cells.i\n"
    "2 0 1\n"
    "1 0 -2 $ again\n"
    "x 0 3\n"
    "\n"
    "1 so 5\n"
    "read noecho\n"
    "2 px 0\n"
    "\n"
    "M1 1001 1\n"
    "m2 1001 1\n"
    "M 1001 1\n"
    "MT1 lwtr\n"
    "MX1:n 1001\n"
    "*TR3 0 0 0\n"
    "tr4 0 0 0\n"
    "F4:P 1\n"
    "f4:n 2\n"
    "F4 3\n"
    "imp:n 1 1 1\n"
    "*fill 0 0 0\n"
    "u5 1\n"
    "read file=a/b.i $ more\n"
    "# u lat\n"
    "1 0 0\n"
)


@pytest.fixture
def m():
    return quarvel.parse(DECK)


def texts(cards):
    return [c.text for c in cards]


def test_by_id_uses_the_index_and_lists_use_the_document(m):
    # The later card of a duplicated id is the one the index keeps.
    assert m.cell(1).text == "1 0 -2 $ again\n"
    assert texts(m.cells()) == ["1 0 -1\n", "2 0 1\n", "1 0 -2 $ again\n", "x 0 3\n"]
    assert texts(m.surfaces()) == ["1 so 5\n", "2 px 0\n"]
    assert [repr(c) for c in m.materials()] == ["Material(id=1)", "Material(id=2)"]
    assert [repr(c) for c in m.transforms()] == ["Transform(id=3)", "Transform(id=4)"]
    assert (m.surface(2).text, m.material(2).text, m.transform(3).text) == (
        "2 px 0\n",
        "m2 1001 1\n",
        "*TR3 0 0 0\n",
    )
    assert [m.cell(9), m.surface(3), m.material(3), m.transform(5)] == [None] * 4


class Index:
    def __index__(self):
        return 2


@pytest.mark.parametrize(
    "id, expected",
    [(True, "1 0 -2 $ again\n"), (Index(), "2 0 1\n"), (0, None), (-1, None), (2**63 - 1, None)],
)
def test_id_conversion(m, id, expected):
    found = m.cell(id)
    assert (found.text if found else None) == expected
    assert m.cell(id=id) == found


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda m: m.cell(2**63), OverflowError, None),
        (lambda m: m.surface(-(2**63) - 1), OverflowError, None),
        (
            lambda m: m.cell("1"),
            TypeError,
            "argument 'id': 'str' object cannot be interpreted as an integer",
        ),
        (
            lambda m: m.material(1.0),
            TypeError,
            "argument 'id': 'float' object cannot be interpreted as an integer",
        ),
        (
            lambda m: m.data_card(4),
            TypeError,
            "argument 'name': 'int' object cannot be converted to 'PyString'",
        ),
        (
            lambda m: m.data_cards(b"m"),
            TypeError,
            "argument 'mnemonic': 'bytes' object cannot be converted to 'PyString'",
        ),
        (lambda m: m.cell(), TypeError, "Model.cell() missing 1 required positional argument: 'id'"),
        (lambda m: m.cells(1), TypeError, "Model.cells() takes 0 positional arguments but 1 was given"),
    ],
)
def test_argument_errors(m, call, error, message):
    with pytest.raises(error) as raised:
        call(m)
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message


def test_a_removed_card_is_found_no_more(m):
    cells = m.cells()
    m.cell(2).remove()
    assert m.cell(2) is None
    assert repr(cells[1]) == "Cell(<removed>)"
    assert texts(m.cells()) == ["1 0 -1\n", "1 0 -2 $ again\n", "x 0 3\n"]


def test_a_listed_handle_sees_later_edits(m):
    first = m.surfaces()[0]
    m.surface(1).text = "1 so 7"
    assert first.text == "1 so 7\n"


@pytest.mark.parametrize(
    "name, expected",
    [
        ("*tr3", "*TR3 0 0 0\n"),
        ("TR4", "tr4 0 0 0\n"),
        ("**TR4", "tr4 0 0 0\n"),
        ("f4:n", "f4:n 2\n"),
        ("F4:p", "F4:P 1\n"),
        ("F4", "F4:P 1\n"),
        ("  f4 \t", "F4:P 1\n"),
        ("\u00a0*tr3\u3000", "*TR3 0 0 0\n"),
        ("\u2003f4:N\u0085", "f4:n 2\n"),
        ("f4:e", None),
        ("f4:", None),
        ("tr", None),
        ("m", "M 1001 1\n"),
        ("u5", "u5 1\n"),
        ("", None),
    ],
)
def test_data_card(m, name, expected):
    found = m.data_card(name)
    assert (found.text if found else None) == expected
    if found:
        assert isinstance(found, quarvel.DataCard)


def test_a_plus_tally_is_found_by_its_number():
    m = quarvel.Model.from_data_cards("+F6:N 1\n+f8 2\n")
    assert m.data_card("f6").text == "+F6:N 1\n"
    assert m.data_card("F6:n").text == "+F6:N 1\n"
    assert m.data_card("+f8").text == "+f8 2\n"
    assert texts(m.data_cards("f")) == ["+F6:N 1\n", "+f8 2\n"]
    assert m.data_cards("+f") == []


def test_data_card_looks_past_the_cell_and_surface_blocks():
    m = quarvel.parse("t\nimp:n 0 0 1\n\n1 so 5\n\nimp:n 1\n")
    assert m.data_card("imp:n").text == "imp:n 1\n"
    assert quarvel.Model.from_data_cards("f2 1\n").data_card("f2").text == "f2 1\n"


@pytest.mark.parametrize(
    "mnemonic, expected",
    [
        ("m", ["M1 1001 1\n", "m2 1001 1\n", "M 1001 1\n"]),
        (" M ", ["M1 1001 1\n", "m2 1001 1\n", "M 1001 1\n"]),
        ("\u00a0tr\u2028", ["*TR3 0 0 0\n", "tr4 0 0 0\n"]),
        ("M1", []),
        ("mt", ["MT1 lwtr\n"]),
        ("tr", ["*TR3 0 0 0\n", "tr4 0 0 0\n"]),
        ("f", ["F4:P 1\n", "f4:n 2\n", "F4 3\n"]),
        ("read", ["read file=a/b.i $ more\n"]),
        ("#", []),
    ],
)
def test_data_cards_by_mnemonic(m, mnemonic, expected):
    assert texts(m.data_cards(mnemonic)) == expected
    assert texts(m.data_cards(mnemonic=mnemonic)) == expected


def test_data_cards_without_a_mnemonic_lists_every_data_card(m):
    every = texts(m.data_cards())
    assert every == texts(m.data_cards(None))
    assert every[0] == "M1 1001 1\n" and every[-2:] == ["# u lat\n", "1 0 0\n"]
    assert len(every) == 16
    assert [repr(c) for c in m.data_cards()[-2:]] == ["DataCard(name=None)", "DataCard(name=None)"]


def test_cell_parameter_cards(m):
    assert texts(m.cell_parameter_cards()) == [
        "imp:n 1 1 1\n",
        "*fill 0 0 0\n",
        "read file=a/b.i $ more\n",
        "# u lat\n",
    ]


def test_read_files(m):
    assert m.read_files() == ["cells.i", "", "a/b.i"]
    assert quarvel.parse("t\n1 0 -1\n").read_files() == []
    m.data_cards("read")[0].text = "read file= \u00e9t\u00e9.i\u3000x"
    assert m.read_files()[-1] == "\u00e9t\u00e9.i"


def test_methods_carry_their_signatures_only():
    signatures = {
        "cell": "($self, id)",
        "surface": "($self, id)",
        "material": "($self, id)",
        "transform": "($self, id)",
        "cells": "($self)",
        "surfaces": "($self)",
        "materials": "($self)",
        "transforms": "($self)",
        "data_card": "($self, name)",
        "data_cards": "($self, mnemonic=None)",
        "cell_parameter_cards": "($self)",
        "read_files": "($self)",
    }
    for name, signature in signatures.items():
        method = getattr(quarvel.Model, name)
        assert method.__text_signature__ == signature
        assert method.__doc__ is None
