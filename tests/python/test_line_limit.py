import pytest

import quarvel

# Every member that writes a value into a card keeps the lines it lengthens within the columns
# MCNP reads: 80 for a line within 80, 128 for one within 128, else the line's own width.


def limit(width):
    return 80 if width <= 80 else 128 if width <= 128 else width


def padded(head, tail, width):
    """`head` and `tail` of one card line, a run of blanks between them to make `width` columns."""
    return head + " " * (width - len(head) - len(tail)) + tail


CELL = ("1 1 -9.98", "-1 -2 imp:n=1")
GQ = ("1 gq 1 1 1", "0 0 0 0 0 0 -1")
MATERIAL = ("m1 1001 1", "8016 2")
TRANSFORM = ("tr1 0 0 0", "1 0 0 0 1 0 0 0 1")
SDEF = ("sdef pos=0 0 0", "erg=14")


def geometry(c):
    return [t.text for t in c.geometry]


def deck(kind, line):
    cells = line if kind == "cell" else "1 0 -1 imp:n=1"
    surfaces = line if kind == "surface" else "1 so 1"
    data = line if kind in ("material", "transform", "data") else "nps 1"
    return f"t\n{cells}\n\n{surfaces}\n2 so 2\n\n{data}\n"


HANDLES = {
    "cell": lambda m: m.cells()[0],
    "surface": lambda m: m.surfaces()[0],
    "material": lambda m: m.materials()[0],
    "transform": lambda m: m.transforms()[0],
    "data": lambda m: m.data_cards()[0],
}

SEVENTHS = [1 / 3, 1 / 7, 2 / 3, 0.1, 0.2, 0.3, 1 / 9, 1 / 11, 1 / 13, -1 / 17]

# (member, kind, line, edit, what it reads)
MEMBERS = [
    ("density", "cell", CELL, lambda c: setattr(c, "density", -9.98 * 1.0118),
     lambda c: c.density),
    ("material", "cell", CELL, lambda c: setattr(c, "material", 1000001), lambda c: c.material),
    ("insert_geometry_term", "cell", CELL, lambda c: c.insert_geometry_term(1, "-1000002"),
     geometry),
    ("set_importance adds", "cell", CELL, lambda c: c.set_importance("p", 1 / 3),
     lambda c: c.params),
    ("set_coeff", "surface", GQ, lambda s: s.set_coeff(3, 1 / 3), lambda s: s.coeffs),
    ("coeffs", "surface", GQ, lambda s: setattr(s, "coeffs", SEVENTHS), lambda s: s.coeffs),
    ("transform", "surface", GQ, lambda s: setattr(s, "transform", 999), lambda s: s.transform),
    ("reflective", "surface", GQ, lambda s: setattr(s, "reflective", True),
     lambda s: (s.reflective, s.coeffs)),
    ("white", "surface", GQ, lambda s: setattr(s, "white", True), lambda s: (s.white, s.coeffs)),
    ("set_fraction", "material", MATERIAL, lambda h: h.set_fraction(0, 1 / 3),
     lambda h: h.entries),
    ("set_zaid", "material", MATERIAL, lambda h: h.set_zaid(0, "1001.80c"), lambda h: h.entries),
    ("set_keyword", "material", MATERIAL, lambda h: h.set_keyword("nlib", "80c"),
     lambda h: (h.entries, h.keywords)),
    ("Transform.values", "transform", TRANSFORM,
     lambda t: setattr(t, "values", [1 / 3, 1 / 7, 2 / 3] + [0.0] * 9), lambda t: t.values),
    ("DataCard.words", "data", SDEF,
     lambda h: setattr(h, "words", ["pos=0.333333", "0.142857", "0.666667", "erg=14.0001"]),
     lambda h: h.words),
    ("DataCard.set_keyword", "data", SDEF,
     lambda h: h.set_keyword("erg", 1 / 3, ["pos", "erg"]), lambda h: h.words),
    # Members that broke their lines before, as controls.
    ("universe", "cell", CELL, lambda c: setattr(c, "universe", 1000003), lambda c: c.universe),
    ("set_param adds", "cell", CELL, lambda c: c.set_param("imp:p", 1), lambda c: c.params),
    ("id", "surface", GQ, lambda s: s.set_id(1000004), lambda s: s.id),
]


@pytest.mark.parametrize("width", [80, 124, 135])
@pytest.mark.parametrize("member, kind, line, edit, read", MEMBERS, ids=[c[0] for c in MEMBERS])
def test_a_lengthened_line_stays_within_its_limit(member, kind, line, edit, read, width):
    m = quarvel.parse(deck(kind, padded(*line, width)))
    handle = HANDLES[kind](m)
    edit(handle)
    written = handle.text
    widest = max(len(part.split("$")[0].rstrip()) for part in written.splitlines())
    assert widest <= limit(width), written
    # Parameters compare by what they print.
    assert repr(read(HANDLES[kind](quarvel.parse(m.to_source())))) == repr(read(handle))


def test_a_density_change_breaks_a_long_cell_line():
    geo = " ".join(f"-{i}" for i in range(1, 32))
    surfaces = "".join(f"{i} so {i}\n" for i in range(1, 32))
    m = quarvel.parse(f"t\n1 1 -9.98 {geo}\n\n{surfaces}\nm1 1001 1\n")
    cell = m.cell(1)
    cell.density = -9.98 * 1.0118
    assert max(len(line) for line in cell.text.splitlines()) <= 128
    fresh = quarvel.parse(m.to_source()).cell(1)
    assert (fresh.density, geometry(fresh)) == (cell.density, [f"-{i}" for i in range(1, 32)])


def test_gq_coefficients_written_past_a_line_break_onto_continuations():
    m = quarvel.parse("t\n1 0 -1\n\n1 gq 1 1 1 0 0 0 0 0 0 -1\n\n")
    m.surface(1).coeffs = SEVENTHS
    assert max(len(line) for line in m.surface(1).text.splitlines()) <= 80
    assert quarvel.parse(m.to_source()).surface(1).coeffs == SEVENTHS


# Text the caller writes whole stays as given, however long.
@pytest.mark.parametrize(
    "edit",
    [
        lambda c: setattr(c, "geometry_text", " ".join(f"-{i}" for i in range(1, 40))),
        lambda c: setattr(c, "text", "1 0 " + " ".join(f"-{i}" for i in range(1, 40))),
        lambda c: c.add_param("imp:p=" + "1" * 90),
        lambda c: c.append_comment("x" * 90),
    ],
)
def test_text_given_whole_stays_as_given(edit):
    m = quarvel.parse("t\n1 0 -1 -2 -3 -4 -5\n\n1 so 1\n\n")
    cell = m.cells()[0]
    edit(cell)
    assert len(cell.text.splitlines()) == 1


def widest_value_part(text):
    """The widest line of `text` up to its `$`, comment lines left out."""
    lines = (line for line in text.splitlines() if not (line[:1] in "cC" and line[1:2] in ("", " ")))
    return max((len(line.split("$")[0].rstrip().expandtabs(8)) for line in lines), default=0)


# Everyday edits on the real decks: a density times 1.0118, surface coefficients scaled, a
# fraction changed.
CORPUS_EDITS = [
    (lambda m: m.cells(), lambda c: c.density is not None and c.like is None,
     lambda c: setattr(c, "density", c.density * 1.0118)),
    (lambda m: m.surfaces(), lambda s: s.well_formed,
     lambda s: setattr(s, "coeffs", [v / 3 for v in s.coeffs])),
    (lambda m: m.materials(), lambda h: len(h.entries) > 0, lambda h: h.set_fraction(0, 1 / 3)),
]


def test_edits_on_the_corpus_keep_every_line_within_its_limit(corpus_models):
    past = []
    for path, m in corpus_models:
        for cards, fits, edit in CORPUS_EDITS:
            for card in cards(m):
                if not fits(card):
                    continue
                before = widest_value_part(card.text)
                edit(card)
                if widest_value_part(card.text) > limit(before):
                    past.append((path.name, card.text))
    assert past == []
