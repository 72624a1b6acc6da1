import re
from typing import NamedTuple, Optional

import pytest

import quarvel
from quarvel import Fill, ReadError, TransformSpec

REMOVED = "handle refers to a card that has been removed"
NO_FIELD = "the addressed field does not exist on this card"
RUNS_ON = "the edit would end the card with `&`, so the card after it would read back as part of it"


def deck(cell, data=""):
    """A deck whose first cell card is `cell` (one or more lines), with three surfaces."""
    return f"title\n{cell}\n\n1 so 5\n2 px 1\n3 py 2\n\n{data}"


def first_cell(text):
    return quarvel.parse(deck(text)).cells()[0]


def assign(name, value):
    def action(cell):
        setattr(cell, name, value)

    return action


class Refused(NamedTuple):
    """An expected exception, and a pattern its message must match (None: any message)."""

    kind: type
    pattern: Optional[str]


def raises(kind, message):
    return Refused(kind, "^" + re.escape(message) + "$")


def check_edit(card, action, expected, data=""):
    """Runs `action` on the cell `card`; `expected` is the card's new text, or the exception
    and message of a refusal, after which the whole deck must read as before."""
    model = quarvel.parse(deck(card, data))
    cell = model.cells()[0]
    if isinstance(expected, Refused):
        with pytest.raises(expected.kind, match=expected.pattern):
            action(cell)
        assert model.to_source() == deck(card, data)
    else:
        assert action(cell) is None
        assert cell.text == expected + "\n"


PLAIN = "1 3 -7.8 -1 imp:n=1"
VOID = "4 0 -1 imp:n=1"
LIKE = "2 like 1 but u=2"
MIXED = "1 0 -1 IMP:N,P=1"
LIKE_GEOMETRY = ("cell 2 is written LIKE 1 BUT, so it has no geometry of its own: a geometry "
                 "written into it would read as part of its last parameter")


@pytest.mark.parametrize(
    "card, action, expected",
    [
        # Material and density; 0 makes a cell void, a void cell gets density 0.
        (PLAIN, assign("material", 0), "1 0 -1 imp:n=1"),
        (VOID, assign("material", 5), "4 5 0 -1 imp:n=1"),
        (PLAIN, assign("material", 4), "1 4 -7.8 -1 imp:n=1"),
        (LIKE, assign("material", 3), raises(ValueError, NO_FIELD)),
        (PLAIN, assign("density", 1.0), "1 3 1 -1 imp:n=1"),
        (PLAIN, assign("density", 1e-5), "1 3 1e-5 -1 imp:n=1"),
        (PLAIN, assign("density", 2), "1 3 2 -1 imp:n=1"),
        (VOID, assign("density", 2.5),
         raises(ValueError, "cell 4 is void, so it has no density: set its material first")),
        (LIKE, assign("density", 2.5), raises(ValueError, NO_FIELD)),
        (PLAIN, assign("material", None),
         raises(TypeError, "argument 'value': 'NoneType' object cannot be interpreted as an integer")),
        (PLAIN, assign("density", None),
         raises(TypeError, "argument 'value': must be real number, not NoneType")),
        # Lattice: a u8 first, then 0, 1 or 2.
        (PLAIN, assign("lattice", 3),
         raises(ValueError, "LAT is 1 (hexahedral), 2 (hexagonal prism) or 0, not 3")),
        (PLAIN, assign("lattice", 256), raises(OverflowError, "number too large to fit in target type")),
        (PLAIN, assign("lattice", -1), raises(OverflowError, "number too small to fit in target type")),
        (PLAIN, assign("lattice", 0), "1 3 -7.8 -1 imp:n=1 lat=0"),
        ("1 0 -1 lat=1 imp:n=1", assign("lattice", None), "1 0 -1 imp:n=1"),
        ("1 0 -1 lat=1 imp:n=1", assign("lattice", 2), "1 0 -1 lat=2 imp:n=1"),
        # Universe: 0 is a value, None on a cell without U changes nothing.
        (PLAIN, assign("universe", 0), "1 3 -7.8 -1 imp:n=1 u=0"),
        (PLAIN, assign("universe", None), PLAIN),
        ("1 0 -1 u=4 imp:n=1", assign("universe", None), "1 0 -1 imp:n=1"),
        (LIKE, assign("universe", 7), "2 like 1 but u=7"),
        # Importance of one particle; a parameter naming several is left to set_param.
        (MIXED, lambda c: c.set_importance("n", 2), raises(
            ValueError,
            '`IMP:N,P` sets several particles at once; change it with set_param("IMP:N,P", ...)')),
        (MIXED, lambda c: c.set_importance("p", None), raises(
            ValueError,
            '`IMP:N,P` sets several particles at once; change it with set_param("IMP:N,P", ...)')),
        (MIXED, lambda c: c.set_param("imp:n,p", 2), "1 0 -1 IMP:N,P=2"),
        (MIXED, lambda c: c.set_importance("e", None), MIXED),
        (MIXED, lambda c: c.set_importance("e", 3), "1 0 -1 IMP:N,P=1 imp:e=3"),
        # What the reader would refuse is not written.
        (PLAIN, lambda c: c.set_importance(" N ", -0.5),
         raises(ValueError, "IMP value -0.5 is negative")),
        (PLAIN, lambda c: c.set_importance("", 1),
         raises(ValueError, "`imp:` is not a cell parameter")),
        # A LIKE n BUT cell has no geometry to write into.
        (LIKE, assign("geometry_text", "-7"), raises(ValueError, LIKE_GEOMETRY)),
        (LIKE, lambda c: c.insert_geometry_term(0, "-7"), raises(ValueError, LIKE_GEOMETRY)),
        (PLAIN, lambda c: c.set_importance("n", None), "1 3 -7.8 -1"),
        # set_param trims key and value; value_text's TypeError is not named after the argument.
        (PLAIN, lambda c: c.set_param(" IMP:N ", " 7 "), "1 3 -7.8 -1 imp:n=7"),
        (PLAIN, lambda c: c.set_param("\u00a0IMP:N\u3000", "\u20037\u00a0"), "1 3 -7.8 -1 imp:n=7"),
        (PLAIN, lambda c: c.set_param("\u00a0u", "\u00a07"), "1 3 -7.8 -1 imp:n=1 u=7"),
        (PLAIN, lambda c: c.set_param("u", "7"), "1 3 -7.8 -1 imp:n=1 u=7"),
        (PLAIN, lambda c: c.set_param("vol", 2.5e15), "1 3 -7.8 -1 imp:n=1 vol=2.5e15"),
        (PLAIN, lambda c: c.set_param("u", True),
         raises(TypeError, "expected a str, int or float, not a bool")),
        (PLAIN, lambda c: c.set_param("u", None),
         raises(TypeError, "expected a str, int or float, not NoneType")),
        (PLAIN, lambda c: c.set_param(1, 2),
         raises(TypeError, "argument 'key': 'int' object cannot be converted to 'PyString'")),
        (PLAIN, lambda c: c.set_param("u", 2**63), Refused(OverflowError, None)),
        # add_param
        (PLAIN, lambda c: c.add_param("  u=3 "), "1 3 -7.8 -1 imp:n=1 u=3"),
        (PLAIN, lambda c: c.add_param("\u00a0u=3\u2028"), "1 3 -7.8 -1 imp:n=1 u=3"),
        (PLAIN, lambda c: c.add_param("*\u00a0=1"), raises(ValueError, "`*\u00a0=1` is not a cell parameter")),
        (MIXED, lambda c: c.add_param("IMP:N=1"),
         raises(ValueError, "cell 1 already has `IMP:N,P`: change it with set_param")),
        (PLAIN, lambda c: c.add_param(" * "), raises(ValueError, "`*` is not a cell parameter")),
        # fill and trcl set the whole entry, a starred one for an inline spec in degrees.
        ("1 0 -1 trcl=5", assign("trcl", TransformSpec.inline([1, 2, 3], degrees=True)),
         "1 0 -1 *trcl=(1 2 3)"),
        ("1 0 -1 *trcl=(1 2 3)", assign("trcl", TransformSpec(5)), "1 0 -1 trcl=5"),
        ("1 0 -1 trcl=5 imp:n=1", assign("trcl", None), "1 0 -1 imp:n=1"),
        (PLAIN, assign("trcl", 5),
         raises(TypeError, "argument 'value': 'int' object cannot be converted to 'TransformSpec'")),
        ("1 0 -1 imp:n=1", assign("fill", Fill(5)), "1 0 -1 imp:n=1 fill=5"),
        ("1 0 -1 fill=3 imp:n=1", assign("fill", Fill(5, TransformSpec(2))), "1 0 -1 fill=5 (2) imp:n=1"),
        ("1 0 -1 fill=3 imp:n=1", assign("fill", None), "1 0 -1 imp:n=1"),
        ("1 0 -1 imp:n=1", assign("fill", 5),
         raises(TypeError, "argument 'value': 'int' object cannot be converted to 'Fill'")),
        # The own id only; zero or a negative id is refused.
        (PLAIN, lambda c: c.set_id(7), "7 3 -7.8 -1 imp:n=1"),
        (PLAIN, lambda c: c.set_id(0), raises(ValueError, "an id must be a positive integer, not 0")),
        (PLAIN, lambda c: c.set_id(-3), raises(ValueError, "an id must be a positive integer, not -3")),
    ],
)
def test_property_and_parameter_edits(card, action, expected):
    check_edit(card, action, expected)


@pytest.mark.parametrize(
    "card, action, expected, data",
    [
        ("1 0 -1", lambda c: c.add_param("imp:n=1"), raises(
            ValueError,
            "the `imp:n` data card gives `imp:n` for every cell, and MCNP rejects it on cell 1 too"),
         "imp:n 1\n"),
        ("1 0 -1", assign("fill", Fill(5)), raises(
            ValueError,
            "the `fill` data card gives `fill` for every cell, and MCNP rejects it on a cell card too"),
         "fill 5\n"),
    ],
)
def test_parameters_that_a_data_card_gives(card, action, expected, data):
    check_edit(card, action, expected, data)


GEOMETRY = "1 0 -1 2 -3 imp:n=1"


@pytest.mark.parametrize(
    "card, action, expected",
    [
        (GEOMETRY, lambda c: c.set_geometry_term(-1, "4"), "1 0 -1 2 4 imp:n=1"),
        (GEOMETRY, lambda c: c.set_geometry_term(position=-3, text="4"), "1 0 4 2 -3 imp:n=1"),
        (GEOMETRY, lambda c: c.set_geometry_term(-4, "4"), raises(ValueError, NO_FIELD)),
        (GEOMETRY, lambda c: c.set_geometry_term(3, "4"), raises(ValueError, NO_FIELD)),
        (GEOMETRY, lambda c: c.set_geometry_term(-(2**63), "4"), raises(ValueError, NO_FIELD)),
        (GEOMETRY, lambda c: c.set_geometry_term(2**63, "4"), Refused(OverflowError, None)),
        (GEOMETRY, lambda c: c.set_geometry_term(0, "  (4 : 5)  "), "1 0 (4 : 5) 2 -3 imp:n=1"),
        ("1 0 # 7 -1 imp:n=1", lambda c: c.set_geometry_term(0, "#8"), "1 0 #8 -1 imp:n=1"),
        (GEOMETRY, lambda c: c.set_geometry_term("x", "1"),
         raises(TypeError, "argument 'position': 'str' object cannot be interpreted as an integer")),
        (GEOMETRY, lambda c: c.set_geometry_term(0, 1),
         raises(TypeError, "argument 'text': 'int' object cannot be converted to 'PyString'")),
        ("1 0 -1 2", lambda c: c.insert_geometry_term(0, " 5 "), "1 0 5 -1 2"),
        ("1 0 -1 2", lambda c: c.insert_geometry_term(2, "5"), "1 0 -1 2 5"),
        ("1 0 -1 2 imp:n=1", lambda c: c.insert_geometry_term(1, ": 5"), "1 0 -1 : 5 2 imp:n=1"),
        ("1 0 -1 2", lambda c: c.insert_geometry_term(3, "5"), raises(ValueError, NO_FIELD)),
        ("1 0 -1 2", lambda c: c.insert_geometry_term(-1, "5"),
         raises(OverflowError, "can't convert negative int to unsigned")),
        ("5 0 imp:n=1", lambda c: c.insert_geometry_term(0, "-1"), "5 0 -1 imp:n=1"),
        ("5 0", lambda c: c.insert_geometry_term(0, "-1"), "5 0 -1"),
        # The text is replaced from the first term to the last: the comment after them stays.
        ("4 0 -1 2 $ note\n     imp:n=1", assign("geometry_text", " 3 "),
         "4 0 3 $ note\n     imp:n=1"),
        ("5 0 imp:n=1", assign("geometry_text", "-1 2"), "5 0 -1 2 imp:n=1"),
        (GEOMETRY, assign("geometry_text", ")("), "1 0 )( imp:n=1"),
        # A `&` that would carry the card into the next one is refused, never dropped.
        ("5 0 -1", assign("geometry_text", "-2 &"), raises(ValueError, RUNS_ON)),
        ("5 0 -1 2", lambda c: c.set_geometry_term(1, "3 &"), raises(ValueError, RUNS_ON)),
        (GEOMETRY, assign("geometry_text", 3),
         raises(TypeError, "argument 'value': 'int' object cannot be converted to 'PyString'")),
    ],
)
def test_geometry_edits(card, action, expected):
    check_edit(card, action, expected)


LONG_BLANKS = "4 0 -5" + " " * 60 + "u=1 $ note"


@pytest.mark.parametrize(
    "action, expected",
    [
        (lambda c: c.set_id(100004), "100004 0 -5\n     u=1 $ note"),
        (lambda c: c.set_geometry_term(0, "-1000005"), "4 0 -1000005\n     u=1 $ note"),
    ],
)
def test_a_lengthened_line_breaks_in_the_blanks_before_a_comment(action, expected):
    check_edit(LONG_BLANKS, action, expected)


def test_unreadable_geometry_is_written_and_reported_later():
    cell = first_cell(GEOMETRY)
    cell.geometry_text = ")("
    assert not cell.well_formed
    with pytest.raises(ReadError, match="^unmatched `\\)` in geometry$"):
        cell.geometry_expr
    assert [t.kind for t in cell.geometry] == ["rparen", "lparen"]


def terms(cell):
    return [(t.kind, t.text) for t in cell.geometry]


S = "surface"


@pytest.mark.parametrize(
    "card, read, expected",
    [
        (PLAIN, lambda c: (c.material, c.density, c.is_void, c.like), (3, -7.8, False, None)),
        (VOID, lambda c: (c.material, c.density, c.is_void, c.like), (0, None, True, None)),
        (LIKE, lambda c: (c.material, c.density, c.is_void, c.like), (None, None, False, 1)),
        (LIKE, lambda c: (c.cell_refs, c.geometry, c.geometry_text), ([1], [], "")),
        (PLAIN, lambda c: (c.universe, c.lattice, c.material_override, c.density_override,
                           c.fill, c.trcl), (None,) * 6),
        ("1 0 -1 u=-2 lat=1 mat=4 rho=0.5 fill=7 *trcl=(1 2 3)",
         lambda c: (c.universe, c.lattice, c.material_override, c.density_override, c.fill,
                    c.trcl),
         (-2, 1, 4, 0.5, Fill(7), TransformSpec.inline([1, 2, 3], degrees=True))),
        # Importance: the first IMP whose particle list names the particle.
        (MIXED, lambda c: (c.importance("p"), c.importance(" N "), c.importance("e")),
         (1.0, 1.0, None)),
        ("1 0 -1 imp:n=-1", lambda c: c.importance("n"), raises(ReadError, "IMP value -1 is negative")),
        ("1 0 -1 lat=3", lambda c: c.lattice, raises(ReadError, "LAT=3; expected 0, 1 or 2")),
        ("1 0 -1 mat=-1", lambda c: c.material_override, raises(ReadError, "MAT=-1 is negative")),
        ("1 0 -1 u=1.5", lambda c: c.universe, raises(ReadError, "U value `1.5` is not an integer")),
        ("1 0 -1 rho=1..2", lambda c: c.density_override,
         raises(ReadError, "RHO value `1..2` is not a number")),
        # param compares the key as given: blanks around it match nothing.
        ("1 0 -1 IMP:N=1 *trcl=5", lambda c: [c.param(k) is not None for k in
                                               ("imp:n", " imp:n", "imp:n,p", "trcl", "TRCL")],
         [True, False, False, True, True]),
        (MIXED, lambda c: (c.param("imp:n"), c.param("imp:n,p").value), (None, "1")),
        ("1 0 -1 IMP:N,P=1 *trcl=5", lambda c: [(p.key, p.particle, p.value, p.starred)
                                                for p in c.params],
         [("IMP", "N,P", "1", False), ("trcl", None, "5", True)]),
        (VOID.replace(" imp:n=1", ""), lambda c: c.params, []),
        # Geometry readers keep file order and repeats.
        (GEOMETRY, lambda c: (c.signed_surfaces, c.surface_ids, c.geometry_text, terms(c)),
         ([-1, 2, -3], [1, 2, 3], "-1 2 -3", [(S, "-1"), (S, "2"), (S, "-3")])),
        ("1 0 -1 (2 : -1)", lambda c: (c.surface_ids, [k for k, _ in terms(c)]),
         ([1, 2, 1], [S, "lparen", S, "union", S, "rparen"])),
        ("1 0 -5.2", lambda c: (c.signed_surfaces, terms(c)), ([-5], [(S, "-5.2")])),
        ("1 0 # 7 -1", lambda c: terms(c), [("complement", "#7"), (S, "-1")]),
        ("1 0 #(1 -2)", lambda c: terms(c),
         [("complement", "#"), ("lparen", "("), (S, "1"), (S, "-2"), ("rparen", ")")]),
        ("1 0 -1 #7 #8", lambda c: c.cell_refs, [7, 8]),
        ("4 0 -1 2 $ note\n     imp:n=1", lambda c: (c.geometry_text, terms(c)),
         ("-1 2 $ note", [(S, "-1"), (S, "2")])),
        ("1 0 -1 (2 : 3)", lambda c: str(c.geometry_expr), "-1 (2:3)"),
        ("5 0 imp:n=1", lambda c: (c.geometry, c.geometry_text), ([], "")),
        ("5 0 imp:n=1", lambda c: c.geometry_expr, raises(ReadError, "the cell has no geometry")),
        # A geometry of only a 0 is void: the pseudo-cells of an unstructured mesh.
        ("1 100 -18.7 0 u=1", lambda c: (c.well_formed, c.surface_ids, c.diagnostics,
                                         str(c.geometry_expr), c.geometry_expr.kind,
                                         c.geometry_expr.operands),
         (True, [], [], "", "and", [])),
    ],
)
def test_reads(card, read, expected):
    cell = first_cell(card)
    if isinstance(expected, Refused):
        with pytest.raises(expected.kind, match=expected.pattern):
            read(cell)
    else:
        assert read(cell) == expected


def test_a_void_geometry_is_added_and_written():
    m = quarvel.parse("t\n1 0 -1 fill=1\n\n1 so 1\n\nembed1 background=1\n")
    added = m.add_cell("2 100 -18.7 0 u=1")
    added.text = "2 100 -18.7 00 u=1"
    m.cell(1).text = "1 100 -18.7 0 u=1"
    assert m.to_source() == (
        "t\n1 100 -18.7 0 u=1\n2 100 -18.7 00 u=1\n\n1 so 1\n\nembed1 background=1\n"
    )
    assert m.diagnostics == []


def test_remove_param_answers_whether_it_removed():
    cell = first_cell("1 0 -1 u=2 imp:n=1")
    assert cell.remove_param(" u") is False
    assert cell.remove_param("U") is True
    assert cell.remove_param("u") is False
    assert cell.text == "1 0 -1 imp:n=1\n"


def test_edits_are_seen_by_later_reads():
    cell = first_cell(PLAIN)
    cell.material = 0
    assert (cell.material, cell.density, cell.is_void) == (0, None, True)
    cell.material = 5
    assert (cell.material, cell.density, cell.is_void) == (5, 0.0, False)
    cell.set_geometry_term(-1, "#2")
    assert (cell.cell_refs, cell.signed_surfaces) == ([2], [])
    cell.trcl = TransformSpec(4)
    assert cell.trcl == TransformSpec(4)


MEMBERS = [
    lambda c: c.material,
    lambda c: c.params,
    lambda c: c.geometry,
    lambda c: c.geometry_expr,
    lambda c: c.importance("n"),
    lambda c: c.param("u"),
    assign("material", 1),
    assign("lattice", None),
    assign("fill", None),
    assign("geometry_text", "1"),
    lambda c: c.set_param("u", 1),
    lambda c: c.remove_param("u"),
    lambda c: c.set_geometry_term(-1, "1"),
    lambda c: c.insert_geometry_term(0, "1"),
    lambda c: c.set_id(2),
]


@pytest.mark.parametrize("use", MEMBERS)
def test_removed_cell(use):
    cell = first_cell(PLAIN)
    cell.remove()
    with pytest.raises(ValueError, match=f"^{REMOVED}$"):
        use(cell)


def test_a_removal_that_would_write_an_infinity_is_refused():
    # The deck's own multiple overflows: without cell 2 it would take the entry's place as inf.
    m = quarvel.parse(deck("1 0 -1\n2 0 -2\n3 0 -3", "vol 1 1e308 10m\n"))
    source, cell = m.to_source(), m.cell(2)
    with pytest.raises(ValueError) as raised:
        cell.remove()
    assert str(raised.value) == ("removing cell 2 would write `vol` with inf, and MCNP reads only "
                                 "finite numbers")
    assert m.to_source() == source
    assert m.cell(2) == cell and cell.id == 2


@pytest.mark.parametrize(
    "use, kind, message",
    [
        (assign("lattice", 300), OverflowError, "number too large to fit in target type"),
        (assign("universe", "1"), TypeError, "argument 'value': "),
        (assign("trcl", Fill(1)), TypeError, "argument 'value': "),
        (lambda c: c.set_param("u", True), TypeError, "expected a str, int or float, not a bool"),
        (lambda c: c.set_importance("n", "1"), TypeError, "argument 'value': "),
        (lambda c: c.set_geometry_term("x", "1"), TypeError, "argument 'position': "),
        (lambda c: c.insert_geometry_term(-1, "1"), OverflowError, ""),
    ],
)
def test_bad_arguments_come_before_the_removed_card(use, kind, message):
    cell = first_cell(PLAIN)
    cell.remove()
    with pytest.raises(kind, match="^" + re.escape(message)):
        use(cell)


def test_deleting_a_property_is_refused():
    cell = first_cell(PLAIN)
    for name in ("material", "density", "universe", "lattice", "fill", "trcl", "geometry_text"):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(cell, name)
    for name in ("is_void", "like", "params", "geometry", "surface_ids"):
        with pytest.raises(AttributeError):
            setattr(cell, name, 1)


def test_signatures_and_docstrings():
    signatures = {
        "set_id": "($self, id)",
        "importance": "($self, particle)",
        "set_importance": "($self, particle, value)",
        "param": "($self, key)",
        "set_param": "($self, key, value)",
        "add_param": "($self, text)",
        "remove_param": "($self, key)",
        "set_geometry_term": "($self, position, text)",
        "insert_geometry_term": "($self, position, text)",
    }
    for name, signature in signatures.items():
        method = getattr(quarvel.Cell, name)
        assert method.__text_signature__ == signature
    documented = {"set_id", "set_geometry_term"}
    assert all(getattr(quarvel.Cell, n).__doc__ is None for n in set(signatures) - documented)
    assert quarvel.Cell.set_id.__doc__ == (
        "Rewrite this card's own id only; references elsewhere do not move.")
    assert quarvel.Cell.set_geometry_term.__doc__ == (
        "`position` accepts a negative index the way `list[-1]` does — resolved\n"
        "against the current term count before the edit. `insert_geometry_term`\n"
        'deliberately does not: "insert before" vs. "insert after" the resolved\n'
        "term is ambiguous for a negative index in a way replacement is not.")
    with pytest.raises(TypeError, match=re.escape(
            "Cell.set_importance() missing 1 required positional argument: 'value'")):
        first_cell(PLAIN).set_importance("n")


def test_members_are_listed_in_order():
    names = [n for n in vars(quarvel.Cell) if not n.startswith("__")]
    methods = ["set_id", "importance", "set_importance", "param", "set_param", "add_param",
               "remove_param", "set_geometry_term", "insert_geometry_term", "append_comment",
               "remove"]
    properties = ["id", "material", "density", "is_void", "like", "universe", "lattice",
                  "material_override", "density_override", "fill", "trcl", "signed_surfaces",
                  "surface_ids", "cell_refs", "params", "geometry", "geometry_expr",
                  "geometry_text", "well_formed", "diagnostics", "line", "text"]
    assert names == methods + properties


READERS = [
    lambda c, name=name: getattr(c, name)
    for name in (
        "material", "density", "is_void", "like", "universe", "lattice", "material_override",
        "density_override", "fill", "trcl", "signed_surfaces", "surface_ids", "cell_refs",
        "params", "geometry", "geometry_expr", "geometry_text",
    )
] + [lambda c: c.importance("n")]


def test_cells_of_the_corpus(corpus_models):
    """Every reader answers or raises ReadError on real cards, and writing a surface term back
    as it reads leaves the deck as it was."""
    for path, m in corpus_models:
        source = m.to_source()
        for cell in m.cells():
            for read in READERS:
                try:
                    read(cell)
                except ReadError:
                    pass
            for position, term in enumerate(cell.geometry):
                if term.kind == "surface":
                    cell.set_geometry_term(position, term.text)
        assert m.to_source() == source, path
