import inspect
import subprocess
import sys

import pytest

from quarvel import Fill, TransformSpec

RANGES = [(0, 1), (0, 0), (0, 0)]


@pytest.mark.parametrize(
    "fill, fields, text",
    [
        (Fill(3), (False, 3, None, None, None, [3]), "Fill(3)"),
        (Fill(-3, None), (False, -3, None, None, None, [-3]), "Fill(-3)"),
        (Fill(5, TransformSpec(3)), (False, 5, TransformSpec(3), None, None, [5]),
         "Fill(5, TransformSpec(3))"),
        (Fill(universe=5, transform=TransformSpec.inline([1, 0, 0])),
         (False, 5, TransformSpec.inline([1, 0, 0]), None, None, [5]),
         "Fill(5, TransformSpec.inline([1.0, 0.0, 0.0], degrees=False))"),
        (Fill.array(RANGES, [(1, None), (-2, TransformSpec(5))]),
         (True, None, None, ((0, 1), (0, 0), (0, 0)), [(1, None), (-2, TransformSpec(5))],
          [1, -2]),
         "Fill.array([(0, 1), (0, 0), (0, 0)], <2 entries>)"),
        (Fill.array(((-1, 1), (-1, 1), (0, 0)), [(7, None)] * 9),
         (True, None, None, ((-1, 1), (-1, 1), (0, 0)), [(7, None)] * 9, [7] * 9),
         "Fill.array([(-1, 1), (-1, 1), (0, 0)], <9 entries>)"),
        # Neither the count of entries nor the order of the bounds is checked.
        (Fill.array([(2, -2**31), (0, 2**31 - 1), (0, 0)], []),
         (True, None, None, ((2, -2**31), (0, 2**31 - 1), (0, 0)), [], []),
         f"Fill.array([(2, {-2**31}), (0, {2**31 - 1}), (0, 0)], <0 entries>)"),
        (Fill.array(RANGES, [(2**63 - 1, None)] * 5),
         (True, None, None, ((0, 1), (0, 0), (0, 0)), [(2**63 - 1, None)] * 5, [2**63 - 1] * 5),
         "Fill.array([(0, 1), (0, 0), (0, 0)], <5 entries>)"),
    ],
)
def test_fields_and_repr(fill, fields, text):
    got = (fill.is_array, fill.universe, fill.transform, fill.ranges, fill.entries, fill.universes)
    assert got == fields
    assert repr(fill) == text


def test_getters_hand_out_new_objects():
    spec = TransformSpec.inline([1, 2, 3])
    single = Fill(1, spec)
    assert single.transform == spec and single.transform is not single.transform
    array = Fill.array(RANGES, [(2, spec)])
    first, second = array.entries, array.entries
    assert first is not second and first[0][1] is not second[0][1]
    first.clear()
    array.universes.append(9)
    assert array.entries == [(2, spec)] and array.universes == [2]


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (Fill(1), Fill(1), True),
        (Fill(1), Fill(2), False),
        (Fill(1), Fill(1, TransformSpec(1)), False),
        (Fill(1, TransformSpec(1)), Fill(1, TransformSpec(1)), True),
        (Fill(1, TransformSpec(1)), Fill(1, TransformSpec(2)), False),
        (Fill(1), Fill.array(RANGES, [(1, None)]), False),
        (Fill.array(RANGES, [(1, None)]), Fill.array(RANGES, [(1, None)]), True),
        (Fill.array(RANGES, [(1, None)]), Fill.array(RANGES, [(1, None), (1, None)]), False),
        (Fill.array(RANGES, [(1, None)]), Fill.array(RANGES, [(-1, None)]), False),
        (Fill.array(RANGES, [(1, None)]), Fill.array(RANGES, [(1, TransformSpec(1))]), False),
        (Fill.array(RANGES, []), Fill.array([(0, 1), (0, 0), (0, 1)], []), False),
    ],
)
def test_value_equality(a, b, equal):
    assert (a == b, a != b, b == a) == (equal, not equal, equal)


def test_no_ordering_no_hash():
    assert Fill(5) != 5 and not (Fill(5) == 5)
    with pytest.raises(TypeError):
        Fill(1) < Fill(2)
    with pytest.raises(TypeError, match="unhashable"):
        hash(Fill(1))


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: Fill("1"), TypeError,
         "argument 'universe': 'str' object cannot be interpreted as an integer"),
        (lambda: Fill(2**63), OverflowError, None),
        (lambda: Fill(1, 3), TypeError,
         "argument 'transform': 'int' object cannot be converted to 'TransformSpec'"),
        (lambda: Fill.array([[0, 1], [0, 0], [0, 0]], []), TypeError,
         "argument 'ranges': 'list' object cannot be converted to 'PyTuple'"),
        (lambda: Fill.array([(0, 1), (0, 0)], []), ValueError,
         "expected a sequence of length 3 (got 2)"),
        (lambda: Fill.array(5, []), TypeError,
         "argument 'ranges': 'int' object cannot be converted to 'Sequence'"),
        (lambda: Fill.array([(0, 1, 2), (0, 0), (0, 0)], []), ValueError,
         "expected tuple of length 2, but got tuple of length 3"),
        (lambda: Fill.array([(0, 2**31), (0, 0), (0, 0)], []), OverflowError,
         "number too large to fit in target type"),
        (lambda: Fill.array([(-2**31 - 1, 0), (0, 0), (0, 0)], []), OverflowError,
         "number too small to fit in target type"),
        (lambda: Fill.array(RANGES, "12"), TypeError,
         "argument 'entries': Can't extract `str` to `Vec`"),
        (lambda: Fill.array(RANGES, 12), TypeError,
         "argument 'entries': 'int' object cannot be converted to 'Sequence'"),
        (lambda: Fill.array(RANGES, [[1, None]]), TypeError,
         "argument 'entries': 'list' object cannot be converted to 'PyTuple'"),
        (lambda: Fill.array(RANGES, [(1,)]), ValueError,
         "expected tuple of length 2, but got tuple of length 1"),
        (lambda: Fill.array(RANGES, [(1, 3)]), TypeError,
         "argument 'entries': 'int' object cannot be converted to 'TransformSpec'"),
        # Ranges are read before entries.
        (lambda: Fill.array([(0, 1)], "x"), ValueError, "expected a sequence of length 3 (got 1)"),
    ],
)
def test_argument_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message


def test_signatures_and_docstrings():
    assert Fill.__text_signature__ == "(universe, transform=None)"
    assert str(inspect.signature(Fill)) == "(universe, transform=None)"
    assert Fill.array.__text_signature__ == "(ranges, entries)"
    assert Fill.array.__doc__ == (
        "A lattice array: three inclusive `(lo, hi)` index ranges and one\n"
        "`(universe, transform or None)` per element, i fastest.")
    docs = {name: getattr(Fill, name).__doc__ for name in
            ("is_array", "universe", "transform", "ranges", "entries", "universes")}
    assert docs == {
        "is_array": None,
        "universe": "The filled universe; `None` for an array.",
        "transform": "The single fill's transform; `None` for an array or no transform.",
        "ranges": None,
        "entries": None,
        "universes": "Every universe named, in order, sign as written.",
    }


def test_the_largest_fills_read_in_bounded_time_and_memory():
    # The most elements the limits allow take 3.5 GiB of entries: read in a child, so that the
    # suite's own process never holds them.
    code = """
import quarvel
for value in [
    "0:1023 0:1023 0:63 1 67108863r",
    "-2147483648:2147483647 -2147483648:2147483647 -2147483648:2147483647 1",
    "0:1023 0:1023 0:63 1 18446744073709551615r",
]:
    cell = quarvel.parse(f"t\\n1 0 -1 lat=1 u=1 fill={value}\\n\\n1 so 1\\n\\n").cells()[0]
    try:
        print(repr(cell.fill))
    except quarvel.ReadError as error:
        print(type(error).__name__, error)
"""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.stdout.splitlines() == [
        "Fill.array([(0, 1023), (0, 1023), (0, 63)], <67108864 entries>)",
        "ReadError fill array of 79228162514264337593543950336 elements is too large to read",
        "ReadError fill array has 9223372036854775807 entries for 67108864 elements",
    ], done.stderr
