import pytest

import quarvel

NO_FIELD = "the addressed field does not exist on this card"
REMOVED = "handle refers to a card that has been removed"


def surface_of(card):
    """The first surface of a small deck whose surface block is the card alone, and its model."""
    m = quarvel.parse(f"title\n1 0 -5 imp:n=1\n\n{card}\n\nnps 1\n")
    return m, m.surfaces()[0]


def assign(name, value):
    return lambda s: setattr(s, name, value)


def reads(s):
    return (s.id, s.mnemonic, s.coeffs, s.transform, s.reflective, s.white, s.well_formed)


def call(name, *args, **kwargs):
    return lambda s: getattr(s, name)(*args, **kwargs)


@pytest.mark.parametrize(
    "card, id, mnemonic, coeffs, transform, reflective, white, well_formed",
    [
        ("5 pz 3", 5, "pz", [3.0], None, False, False, True),
        ("* 5 pz 3", 5, "pz", [3.0], None, True, False, True),
        ("*5 pz 3", 5, "pz", [3.0], None, True, False, True),
        ("+5 pz 3", 5, "pz", [3.0], None, False, True, True),
        ("5 2 PZ 3", 5, "PZ", [3.0], 2, False, False, True),
        ("5 s 1 2R $ centre\n     4", 5, "s", [1.0, 1.0, 1.0, 4.0], None, False, False, True),
        ("5 p 1 2J 4", 5, "p", [1.0, 0.0, 0.0, 4.0], None, False, False, True),
        ("5 pz 1 2", 5, "pz", [1.0, 2.0], None, False, False, False),
        ("5 pz", 5, "pz", [], None, False, False, False),
        ("0 pz 3", None, "pz", [3.0], None, False, False, False),
        ("x pz 3", None, "pz", [3.0], None, False, False, False),
        ("5 7", 5, None, [], None, False, False, False),
    ],
)
def test_reads(card, id, mnemonic, coeffs, transform, reflective, white, well_formed):
    _, s = surface_of(card)
    assert reads(s) == (id, mnemonic, coeffs, transform, reflective, white, well_formed)
    assert repr(s) == f"Surface(id={id})"


def test_unreadable_coefficients_raise_read_error():
    _, s = surface_of("5 s 1 foo 2 4")
    with pytest.raises(quarvel.ReadError) as e:
        s.coeffs
    assert str(e.value) == "`foo` is not a number"
    assert s.well_formed is False


@pytest.mark.parametrize(
    "card, action, expected",
    [
        ("5 2 pz 3", assign("transform", None), "5 pz 3"),
        ("5 2  pz 3", assign("transform", None), "5 pz 3"),
        ("5 pz 3", assign("transform", 7), "5 7 pz 3"),
        ("5 2 pz 3", assign("transform", -4), "5 -4 pz 3"),
        ("5 pz 3", assign("transform", None), "5 pz 3"),
        ("5 7", assign("transform", 2), (ValueError, NO_FIELD)),
        ("5 pz 3", assign("transform", 2**63), (OverflowError, None)),
        ("5 pz 3", assign("transform", "2"),
         (TypeError, "argument 'value': 'str' object cannot be interpreted as an integer")),
        ("*5 pz 3", assign("white", True), "+5 pz 3"),
        ("* 5 pz 3", assign("white", True), "+5 pz 3"),
        ("+5 pz 3", assign("reflective", True), "*5 pz 3"),
        ("* 5 pz 3", assign("reflective", False), "5 pz 3"),
        ("+5 pz 3", assign("reflective", False), "+5 pz 3"),
        ("*+5 pz 3", assign("reflective", False), "+5 pz 3"),
        ("+5 pz 3", assign("white", False), "5 pz 3"),
        ("* +5 pz 3", assign("white", False), "* 5 pz 3"),
        ("5 pz 3", assign("reflective", 1),
         (TypeError, "argument 'value': 'int' object cannot be converted to 'PyBool'")),
        ("5 pz 3", assign("white", 0),
         (TypeError, "argument 'value': 'int' object cannot be converted to 'PyBool'")),
        ("5 pz 3", call("set_coeff", 0, 0.00001), "5 pz 1e-5"),
        ("5 pz 3", call("set_coeff", 0, 2.0), "5 pz 2"),
        ("5 pz 3", call("set_coeff", value=-2.5, index=True), (ValueError, NO_FIELD)),
        ("5 p 1 2 3 4 $ d\n      5", call("set_coeff", 1, 7), "5 p 1 7 3 4 $ d\n      5"),
        ("5 s 1 2R 4", call("set_coeff", 2, 5), "5 s 1 1 5 4"),
        ("5 pz 3", call("set_coeff", 5, 1.0), (ValueError, NO_FIELD)),
        ("5 s 1 2R 4", call("set_coeff", 4, 1.0), (ValueError, NO_FIELD)),
        ("5 s 1 foo 2 4", call("set_coeff", 0, 1.0),
         (ValueError, "the coefficients cannot be read: `foo` is not a number")),
        ("5 pz 3", call("set_coeff", -1, 1.0), (OverflowError, None)),
        ("5 pz 3", call("set_coeff", 0.5, 1.0),
         (TypeError, "argument 'index': 'float' object cannot be interpreted as an integer")),
        ("5 pz 3", call("set_coeff", 0, "1"),
         (TypeError, "argument 'value': must be real number, not str")),
        ("5 pz 3", call("set_coeff", 0),
         (TypeError, "Surface.set_coeff() missing 1 required positional argument: 'value'")),
        ("5 pz 3", assign("coeffs", [4.5]), "5 pz 4.5"),
        ("5 p 1 2 3 $ d\n      4", assign("coeffs", (5, 6, 7, 8)), "5 p 5 6 7 $ d\n      8"),
        ("5 p 1 2R $ d\n      4", assign("coeffs", [5, 6, 7, 8]), "5 p 5 6 7 8"),
        ("5 pz 3", assign("coeffs", [1, 2]), (ValueError, "PZ takes 1 coefficient, not 2")),
        ("5 pz", assign("coeffs", [3.5]), (ValueError, NO_FIELD)),
        ("5 7", assign("coeffs", [3.5]), (ValueError, NO_FIELD)),
        ("5 pz 3", assign("coeffs", "3"),
         (TypeError, "argument 'values': Can't extract `str` to `Vec`")),
        ("5 pz 3", assign("coeffs", 3),
         (TypeError, "argument 'values': 'int' object cannot be converted to 'Sequence'")),
        ("5 pz 3", assign("coeffs", [None]),
         (TypeError, "argument 'values': must be real number, not NoneType")),
        ("+5 pz 3", call("set_id", 9), "+9 pz 3"),
        ("*5 pz 3", call("set_id", id=12), "*12 pz 3"),
        ("x pz 3", call("set_id", 9), (ValueError, NO_FIELD)),
        ("5 pz 3", call("set_id", 0), (ValueError, "an id must be a positive integer, not 0")),
        ("5 pz 3", call("set_id", -5), (ValueError, "an id must be a positive integer, not -5")),
        ("5 pz 3", call("set_id", "9"),
         (TypeError, "argument 'id': 'str' object cannot be interpreted as an integer")),
    ],
)
def test_edits(card, action, expected):
    m, s = surface_of(card)
    if isinstance(expected, str):
        action(s)
        assert s.text == expected + "\n"
        # The card was read again after the edit: the handle reads what a fresh parse reads.
        fresh = quarvel.parse(m.to_source()).surfaces()[0]
        assert reads(s) == reads(fresh)
        return
    kind, message = expected
    with pytest.raises(kind) as e:
        action(s)
    if message is not None:
        assert str(e.value) == message
    assert s.text == card + "\n"


def test_set_id_moves_the_index_entry_only():
    m = quarvel.parse("t\n1 0 -5 imp:n=1\n\n+5 pz 3\n6 px 1\n\nnps 1\n")
    s = m.surface(5)
    s.set_id(9)
    assert (m.surface(9), m.surface(5), repr(s)) == (s, None, "Surface(id=9)")
    assert m.cell(1).text == "1 0 -5 imp:n=1\n"
    with pytest.warns(UserWarning, match="^the surface reuses id 9,"):
        m.surface(6).set_id(9)
    assert m.surface(9) == s


def test_a_dead_handle_reports_bad_values_first():
    _, s = surface_of("5 pz 3")
    assert s.remove()
    refused = [
        (assign("coeffs", "3"), TypeError),
        (assign("reflective", 1), TypeError),
        (call("set_coeff", -1, 1.0), OverflowError),
        (assign("coeffs", [3.0]), ValueError),
        (assign("white", True), ValueError),
        (call("set_coeff", 0, 1.0), ValueError),
        (lambda s: s.coeffs, ValueError),
        (lambda s: s.mnemonic, ValueError),
    ]
    for action, kind in refused:
        with pytest.raises(kind) as e:
            action(s)
        assert kind is not ValueError or str(e.value) == REMOVED
    assert repr(s) == "Surface(<removed>)"


@pytest.mark.parametrize("name", ["coeffs", "transform", "reflective", "white"])
def test_properties_cannot_be_deleted(name):
    _, s = surface_of("5 pz 3")
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(s, name)


def test_signatures_and_docstrings():
    S = quarvel.Surface
    assert S.__doc__ == "A live handle onto a surface card."
    assert S.set_coeff.__text_signature__ == "($self, index, value)"
    assert S.set_id.__text_signature__ == "($self, id)"
    assert S.set_id.__doc__ == "Rewrite this card's own id only; references elsewhere do not move."
    assert not S.set_coeff.__doc__
    for name in ("mnemonic", "coeffs", "transform", "reflective", "white"):
        assert getattr(S, name).__doc__ is None
    with pytest.raises(AttributeError):
        surface_of("5 pz 3")[1].mnemonic = "px"
