import inspect
import math

import pytest

import quarvel
from quarvel import Affine, TransformSpec

DECK = "t\n1 0 -1\n\n1 so 5\n\ntr3 1 2 3\n*tr4 0 0 0 0 90 90 90 0 90 90 90 0\ntr5 0 0 0 0 0 0\n"

UNTURNED_DEGREES = [0, 0, 0, 0, 90, 90, 90, 0, 90, 90, 90, 0]


@pytest.mark.parametrize(
    "spec, number, values, degrees, text",
    [
        (TransformSpec(5), 5, None, False, "TransformSpec(5)"),
        (TransformSpec(-2**63), -2**63, None, False, f"TransformSpec({-2**63})"),
        (TransformSpec(True), 1, None, False, "TransformSpec(1)"),
        (TransformSpec.inline([0, 0, 1]), None, [0.0, 0.0, 1.0], False,
         "TransformSpec.inline([0.0, 0.0, 1.0], degrees=False)"),
        (TransformSpec.inline((), degrees=True), None, [], True,
         "TransformSpec.inline([], degrees=True)"),
        (TransformSpec.inline([1e-5, 1e16, 9999999999999998.0, -0.0, 0.5, 2.5e-7], True), None,
         [1e-5, 1e16, 9999999999999998.0, -0.0, 0.5, 2.5e-7], True,
         "TransformSpec.inline([1e-5, 1e16, 9999999999999998.0, -0.0, 0.5, 2.5e-7], degrees=True)"),
        (TransformSpec.inline([float("nan"), float("inf"), -float("inf")]), None, None, False,
         "TransformSpec.inline([NaN, inf, -inf], degrees=False)"),
    ],
)
def test_spec_fields_and_repr(spec, number, values, degrees, text):
    assert (spec.number, spec.degrees, repr(spec)) == (number, degrees, text)
    if values is not None:
        assert spec.values == values
    # Getters hand out copies.
    if spec.values is not None:
        spec.values.append(7.0)
        assert 7.0 not in spec.values


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (TransformSpec(1), TransformSpec(1), True),
        (TransformSpec(1), TransformSpec(2), False),
        (TransformSpec(1), TransformSpec.inline([1.0]), False),
        (TransformSpec.inline([1.0]), TransformSpec.inline([1]), True),
        (TransformSpec.inline([0.0]), TransformSpec.inline([-0.0]), True),
        (TransformSpec.inline([1.0]), TransformSpec.inline([1.0], True), False),
        (TransformSpec.inline([1.0]), TransformSpec.inline([1.0, 0.0]), False),
        (TransformSpec.inline([float("nan")]), TransformSpec.inline([float("nan")]), False),
        (Affine.identity(), Affine.identity(), True),
        (Affine.identity(), Affine.from_mcnp([0, 0, 0]), True),
        (Affine.identity(), Affine.from_mcnp([0, 0, 1e-300]), False),
    ],
)
def test_value_equality(a, b, equal):
    assert (a == b, a != b, b == a) == (equal, not equal, equal)


@pytest.mark.parametrize("value", [TransformSpec(1), Affine.identity()])
def test_no_ordering_no_hash(value):
    assert value != 1 and not (value == 1)
    assert TransformSpec(1) != Affine.identity()
    for order in (lambda: value < value, lambda: value <= value, lambda: value > value):
        with pytest.raises(TypeError):
            order()
    with pytest.raises(TypeError, match="unhashable"):
        hash(value)


def test_affine_of_a_spec_in_a_model():
    m = quarvel.parse(DECK)
    assert TransformSpec(3).affine(m) == Affine.from_mcnp([1, 2, 3])
    assert TransformSpec(4).affine(model=m) == Affine.from_mcnp(UNTURNED_DEGREES, True)
    assert TransformSpec.inline([]).affine(m) == Affine.identity()
    assert TransformSpec.inline([1, 2, 3]).affine(m).translation == (1.0, 2.0, 3.0)


@pytest.mark.parametrize(
    "spec, message",
    [
        (TransformSpec(7), "TR7 is not defined"),
        (TransformSpec(5), "TR5: the transform's x' axis is zero"),
        (TransformSpec.inline([1, 2, 3, 4]),
         "a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)"),
        (TransformSpec.inline([float("inf")]), "transform value inf is not finite"),
    ],
)
def test_affine_of_a_spec_read_errors(spec, message):
    with pytest.raises(quarvel.ReadError) as raised:
        spec.affine(quarvel.parse(DECK))
    assert str(raised.value) == message


@pytest.mark.parametrize("turn, c, s", [(0, 1, 0), (90, 0, 1), (180, -1, 0), (270, 0, -1),
                                         (-90, 0, -1), (450, 0, 1), (-720, 1, 0)])
def test_exact_cosines_at_multiples_of_90_degrees(turn, c, s):
    # A turn about z, each axis given by its angles to the main axes; cos(radians(90)) would
    # leave 6e-17 where a zero belongs.
    angles = [turn, 90 - turn, 90, 90 + turn, turn, 90, 90, 90, 0]
    expected = ((c, -s, 0), (s, c, 0), (0, 0, 1))
    for values in ([0, 0, 0] + angles, [0, 0, 0] + angles[:6]):
        assert Affine.from_mcnp(values, True).rotation == expected
    assert TransformSpec.inline([0, 0, 0] + angles, True).affine(quarvel.parse(DECK)).rotation == expected


def test_lone_x_axis_is_completed():
    s = 0.0637922
    c = math.sqrt(1 - s * s)
    a = Affine.from_mcnp([0, 0, 0, 1, 0, 0])
    assert a.rotation == ((1.0, 0.0, 0.0), (0.0, c, -s), (0.0, s, c))
    assert not a.is_reflection


@pytest.mark.parametrize(
    "values, degrees, message",
    [
        ([0, 0, 0, 0, 0, 0], False, "the transform's x' axis is zero"),
        ([0, 0, 0, 1, 0, 0, 2, 0, 0], False, "the transform's rotation is degenerate"),
        (UNTURNED_DEGREES + [2], True, "the last transform value is 2; it must be 1 or -1"),
        ([1, 2, 3, 4, 5], False,
         "a transform has 5 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)"),
        ([float("nan")], False, "transform value NaN is not finite"),
    ],
)
def test_from_mcnp_read_errors(values, degrees, message):
    with pytest.raises(quarvel.ReadError) as raised:
        Affine.from_mcnp(values, degrees)
    assert str(raised.value) == message


def test_affine_maps_points():
    a = Affine.from_mcnp([1, 2, 3])
    assert a.apply((0, 0, 0)) == (1.0, 2.0, 3.0)
    assert a.rotate([5, 6, 7]) == (5.0, 6.0, 7.0)
    assert a.apply_inverse((1, 2, 3)) == (0.0, 0.0, 0.0)
    turned = Affine.from_mcnp([1, 2, 3, 0, 90, 90, 90, 0, 90, 90, 90, 0, -1], True)
    assert turned.translation == (-1.0, -2.0, -3.0)
    tilted = Affine.from_mcnp([1, -2, 0.5, 30, 60, 90, 120, 30, 90], True)
    p = (0.25, -4.0, 9.5)
    assert tilted.inverse().apply(tilted.apply(p)) == pytest.approx(p, abs=1e-12)
    assert tilted.apply_inverse(tilted.apply(p)) == pytest.approx(p, abs=1e-12)
    both = tilted.then(a)
    assert both.apply(p) == pytest.approx(a.apply(tilted.apply(p)), abs=1e-12)
    assert tilted.then(outer=tilted.inverse()).apply(p) == pytest.approx(p, abs=1e-12)


def test_reflection_and_repr():
    mirror = Affine.from_mcnp([0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 1])
    assert mirror.is_reflection and not Affine.identity().is_reflection
    assert repr(Affine.identity()) == (
        "Affine(rotation=[[1, 0, 0], [0, 1, 0], [0, 0, 1]], translation=[0, 0, 0])")
    assert repr(Affine.from_mcnp([0.5, -0.0, 1e21])) == (
        "Affine(rotation=[[1, 0, 0], [0, 1, 0], [0, 0, 1]], "
        "translation=[0.5, -0, 1000000000000000000000])")


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: TransformSpec("3"), TypeError,
         "argument 'number': 'str' object cannot be interpreted as an integer"),
        (lambda: TransformSpec(2**63), OverflowError, None),
        (lambda: TransformSpec(), TypeError, None),
        (lambda: TransformSpec.inline("123"), TypeError,
         "argument 'values': Can't extract `str` to `Vec`"),
        (lambda: TransformSpec.inline(3), TypeError,
         "argument 'values': 'int' object cannot be converted to 'Sequence'"),
        (lambda: TransformSpec.inline([1], degrees=1), TypeError,
         "argument 'degrees': 'int' object cannot be converted to 'PyBool'"),
        (lambda: TransformSpec.inline([1], None), TypeError,
         "argument 'degrees': 'NoneType' object cannot be converted to 'PyBool'"),
        (lambda: TransformSpec(1).affine(5), TypeError,
         "argument 'model': 'int' object cannot be converted to 'Model'"),
        (lambda: Affine.from_mcnp("1 2 3"), TypeError,
         "argument 'values': Can't extract `str` to `Vec`"),
        (lambda: Affine.from_mcnp([1], degrees=0), TypeError,
         "argument 'degrees': 'int' object cannot be converted to 'PyBool'"),
        (lambda: Affine.identity().apply([1, 2]), ValueError,
         "expected a sequence of length 3 (got 2)"),
        (lambda: Affine.identity().rotate((1, 2, 3, 4)), ValueError,
         "expected a sequence of length 3 (got 4)"),
        (lambda: Affine.identity().apply_inverse(5), TypeError,
         "argument 'point': 'int' object cannot be converted to 'Sequence'"),
        (lambda: Affine.identity().apply((1, "x", 3)), TypeError, None),
        (lambda: Affine.identity().then(TransformSpec(1)), TypeError,
         "argument 'outer': 'TransformSpec' object cannot be converted to 'Affine'"),
        (lambda: Affine(), TypeError, "No constructor defined for Affine"),
    ],
)
def test_argument_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message


def test_signatures_and_docstrings():
    assert TransformSpec.__text_signature__ == "(number)"
    assert str(inspect.signature(TransformSpec)) == "(number)"
    assert str(inspect.signature(TransformSpec.inline)) == "(values, degrees=False)"
    assert TransformSpec.inline.__doc__ == (
        "Inline values, `o1 o2 o3 xx' yx' \u2026` as on a `TR` card; `degrees` for\n"
        "rotation entries given as angles (`*TRCL`, `*FILL`).")
    assert TransformSpec.affine.__text_signature__ == "($self, model)"
    assert TransformSpec.affine.__doc__ == (
        "The transform this names, as MCNP builds it; a `TRn` number is looked\nup in `model`.")
    assert Affine.from_mcnp.__doc__ == "The transform MCNP builds from the values of a `TR` card."
    assert str(inspect.signature(Affine.from_mcnp)) == "(values, degrees=False)"
    for name, sig in [("identity", "()"), ("apply", "($self, point)"),
                      ("apply_inverse", "($self, point)"), ("rotate", "($self, vector)"),
                      ("then", "($self, outer)"), ("inverse", "($self)")]:
        method = getattr(Affine, name)
        assert (method.__text_signature__, method.__doc__) == (sig, None)
        inspect.signature(method)
    for prop in ("number", "values", "degrees"):
        assert getattr(TransformSpec, prop).__doc__ is None
