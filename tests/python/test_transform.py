import math

import pytest

import quarvel
from quarvel import Affine

REMOVED = "handle refers to a card that has been removed"
COUNT = "a transform has {} values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)"


def transform_of(card):
    """The handle on the card, the only data card of a small deck whose cell uses
    transform 8, and its model."""
    m = quarvel.parse(f"title\n1 0 -5 imp:n=1\n\n5 8 pz 3\n\n{card}\n")
    return m, m.transforms()[0]


def assign(name, value):
    return lambda t: setattr(t, name, value)


def call(name, *args, **kwargs):
    return lambda t: getattr(t, name)(*args, **kwargs)


def test_angles_stay_angles_and_ninety_degrees_is_exactly_zero():
    _, t = transform_of("*TR2 0 0 0 30 60 90 120 30 90 90 90 0")
    assert t.degrees is True
    assert t.values == [0.0, 0.0, 0.0, 30.0, 60.0, 90.0, 120.0, 30.0, 90.0, 90.0, 90.0, 0.0]
    rotation = t.affine.rotation
    assert rotation[0][2] == 0.0 and rotation[1][2] == 0.0
    assert rotation[2] == (0.0, 0.0, 1.0)
    assert rotation[0][0] == pytest.approx(math.cos(math.radians(30)))
    assert t.well_formed is True


@pytest.mark.parametrize(
    "card, degrees, values, affine",
    [
        ("TR1 0 0 0 3J 0 1 0", False, [0.0, 0.0, 0.0, None, None, None, 0.0, 1.0, 0.0],
         Affine.identity()),
        ("tr3 1 2 3", False, [1.0, 2.0, 3.0], Affine.from_mcnp([1, 2, 3])),
        ("tr3 1 $ shift\n     2R", False, [1.0, 1.0, 1.0], Affine.from_mcnp([1, 1, 1])),
        ("Tr3 1 2 J", False, [1.0, 2.0, None], Affine.from_mcnp([1, 2, 0])),
        ("*tr3", True, [], Affine.identity()),
        ("TR3 1 2 3 1 2", False, [1.0, 2.0, 3.0, 1.0, 2.0], (quarvel.ReadError, COUNT.format(5))),
        ("TR4 1 2 foo", False, (quarvel.ReadError, "`foo` is not a number"),
         (quarvel.ReadError, "`foo` is not a number")),
        ("TR4 3J 1R", False, (quarvel.ReadError, "`1R` cannot follow a `J`"),
         (quarvel.ReadError, "`1R` cannot follow a `J`")),
    ],
)
def test_reads(card, degrees, values, affine):
    _, t = transform_of(card)
    assert t.degrees is degrees
    for name, expected in (("values", values), ("affine", affine)):
        if isinstance(expected, tuple):
            with pytest.raises(expected[0]) as e:
                getattr(t, name)
            assert str(e.value) == expected[1]
        else:
            assert getattr(t, name) == expected
    assert t.well_formed is not isinstance(affine, tuple)


@pytest.mark.parametrize(
    "card, action, expected",
    [
        ("TR5 0.0  0.0 0.0", assign("values", [1, 2, 3]), "TR5 1  2 3"),
        ("TR5 0 0 0 $ origin", assign("values", (1, 2.5, 1e-5)), "TR5 1 2.5 1e-5 $ origin"),
        ("TR5 0 0\n     0", assign("values", [1, 2, 3]), "TR5 1 2\n     3"),
        ("*TR5 0 0 0", assign("values", [0, 0, 0, 90]), "*TR5 0 0 0 90"),
        ("TR6 1 2 3", assign("values", [1.5]), "TR6 1.5"),
        ("TR7 1\n     2R", assign("values", [4, 5]), "TR7 4 5"),
        ("TR7 1 2J", assign("values", [4, 5, 6]), "TR7 4 5 6"),
        ("tr9", assign("values", [1, 2, 3]), "tr9 1 2 3"),
        ("TR5 1 2 3", assign("values", [1, 2]), "TR5 1 2"),
        ("TR5 1 2 3", assign("values", "1 2 3"),
         (TypeError, "argument 'values': Can't extract `str` to `Vec`")),
        ("TR5 1 2 3", assign("values", 5),
         (TypeError, "argument 'values': 'int' object cannot be converted to 'Sequence'")),
        ("TR5 1 2 3", assign("values", [1, None, 3]),
         (TypeError, "argument 'values': must be real number, not NoneType")),
        ("TR5 1 2 3", assign("values", [1, 2, 10**400]), (OverflowError, None)),
        ("*tr8 0 0 0", call("set_id", 12), "*tr12 0 0 0"),
        ("TR8 0 0 0", call("set_id", id=3), "TR3 0 0 0"),
        ("TR8 0 0 0", call("set_id", 0), (ValueError, "an id must be a positive integer, not 0")),
        ("TR8 0 0 0", call("set_id", -1), (ValueError, "an id must be a positive integer, not -1")),
        ("TR8 0 0 0", call("set_id", 2**63), (OverflowError, None)),
        ("TR8 0 0 0", call("set_id"),
         (TypeError, "Transform.set_id() missing 1 required positional argument: 'id'")),
        ("TR8 0 0 0", assign("text", "tr8 1 2 3 1 2"),
         (ValueError, "transform 8: " + COUNT.format(5) + ": `tr8 1 2 3 1 2`")),
    ],
)
def test_edits(card, action, expected):
    m, t = transform_of(card)
    if isinstance(expected, str):
        action(t)
        assert t.text == expected + "\n"
        fresh = quarvel.parse(m.to_source()).transforms()[0]
        assert (t.id, t.values) == (fresh.id, fresh.values)
        return
    kind, message = expected
    with pytest.raises(kind) as e:
        action(t)
    if message is not None:
        assert str(e.value) == message
    assert t.text == card + "\n"


def test_set_id_moves_the_index_entry_only():
    m, t = transform_of("*tr8 0 0 0")
    t.set_id(12)
    assert (t.id, m.transform(12), m.transform(8), repr(t)) == (12, t, None, "Transform(id=12)")
    assert m.surface(5).transform == 8


@pytest.mark.parametrize(
    "text, live",
    [
        ("TR5 1 2 3", True),
        ("tr5 1 2 3", True),
        ("Tr5 1 2 3", True),
        ("*TR5 1 2 3", True),
        ("TR 1 2 3", False),
        ("TR5A 1 2 3", False),
        ("TRCL 1 2 3", False),
        ("M5 1001 1.0", False),
    ],
)
def test_the_handle_follows_the_card_head(text, live):
    m, t = transform_of("TR8 0 0 0")
    t.text = text
    assert m.data_cards()[0].text == text + "\n"
    assert repr(t) == ("Transform(id=5)" if live else "Transform(<removed>)")
    if not live:
        with pytest.raises(ValueError, match=f"^{REMOVED}$"):
            t.values
        m.data_cards()[0].text = "tr8 0 0 0"
    assert t.values == ([1.0, 2.0, 3.0] if live else [0.0, 0.0, 0.0])


def test_a_dead_handle_reports_bad_values_first():
    _, t = transform_of("TR5 1 2 3")
    assert t.remove()
    for value, kind in (("1 2 3", TypeError), (5, TypeError), ([None], TypeError), ([1], ValueError)):
        with pytest.raises(kind) as e:
            t.values = value
        assert kind is TypeError or str(e.value) == REMOVED
    for name in ("degrees", "values", "affine"):
        with pytest.raises(ValueError, match=f"^{REMOVED}$"):
            getattr(t, name)


def test_values_cannot_be_deleted_and_read_only_members_refuse_assignment():
    _, t = transform_of("TR5 1 2 3")
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del t.values
    for name in ("degrees", "affine"):
        with pytest.raises(AttributeError):
            setattr(t, name, None)


def test_signatures_and_docstrings():
    T = quarvel.Transform
    assert T.__doc__ == "A live handle onto a `TRn` / `*TRn` transform card."
    assert T.set_id.__text_signature__ == "($self, id)"
    assert T.set_id.__doc__ == "Rewrite this card's own id only; references elsewhere do not move."
    for name in ("degrees", "values", "affine"):
        assert getattr(T, name).__doc__ is None
