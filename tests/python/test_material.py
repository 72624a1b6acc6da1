import pytest

import quarvel
from data_block import check_edit, deck

WATER = "m1 1001.80c 2 8016.80c 1 nlib=80c"
SHIFTED = (
    "the edit would change how the card's other entries and keywords read: values and pairs "
    "would run together"
)
REMOVED = "handle refers to a card that has been removed"
KEYWORD_LIST = (
    "gas, estep, hstep, nlib, plib, pnlib, elib, hlib, alib, slib, tlib, dlib, cond, refi, "
    "refc, refs"
)


def material(card):
    m = quarvel.parse(deck(card))
    (handle,) = m.materials()
    return m, handle


@pytest.mark.parametrize(
    "card, read, expected",
    [
        (WATER, lambda h: h.entries, [("1001.80c", 2.0), ("8016.80c", 1.0)]),
        (WATER, lambda h: h.keywords, {"nlib": "80c"}),
        (WATER, lambda h: h.entry_index("1001"), 0),
        (WATER, lambda h: h.entry_index(" 8016.80C "), 1),
        (WATER, lambda h: h.entry_index("1001.70c"), None),
        (WATER, lambda h: h.entry_index("8016.80"), None),
        # A whole ZAID beats a prefix of an earlier one.
        ("m1 1001.80c 1 1001 2", lambda h: h.entry_index("1001"), 1),
        (WATER, repr, "Material(id=1)"),
        (WATER, lambda h: h.well_formed, True),
        ("M3 1001 1", lambda h: h.id, 3),
        ("m4 1001 1 foo=2", lambda h: h.entries, [("1001", 1.0)]),
        ("m4 1001 1 foo=2", lambda h: h.well_formed, False),
        ("m5 1001 0.5 1002", lambda h: h.entries, [("1001", 0.5)]),
        ("m5 1001 0.5 1002", lambda h: h.keywords, {}),
        ("m5 1001 0.5 1002", lambda h: h.well_formed, False),
        ("m5 1001 -0.5 1002 -1.5-1", lambda h: h.entries, [("1001", -0.5), ("1002", -0.15)]),
        ("m7 1001 1 plib=04p nlib=80c GAS=1", lambda h: list(h.keywords.items()),
         [("gas", "1"), ("nlib", "80c"), ("plib", "04p")]),
        ("m10 1001 1 nlib = 80c  70c $ libraries", lambda h: h.keywords, {"nlib": "80c  70c"}),
        ("m11 1001 1 nlib=", lambda h: h.keywords, {"nlib": ""}),
        # A value's text starts at its first value, not at a comment or `&` before it.
        ("m4 gas\nc a comment\n      1 1001 1", lambda h: (h.keywords, h.entries),
         ({"gas": "1"}, [("1001", 1.0)])),
        ("m4 gas= &\n      1 1001 1 nlib=\nc a comment\n      80c", lambda h: h.keywords,
         {"gas": "1", "nlib": "80c"}),
        # Keywords may stand before and between the pairs.
        ("m1 nlib=83c\n     1001 2.0 8016 1.0", lambda h: (h.entries, h.keywords),
         ([("1001", 2.0), ("8016", 1.0)], {"nlib": "83c"})),
        ("m2 26054.80c 5.85\n\tplib= 80p\n     26056 91.75", lambda h: (h.entries, h.keywords),
         ([("26054.80c", 5.85), ("26056", 91.75)], {"plib": "80p"})),
    ],
)
def test_reads(card, read, expected):
    _, handle = material(card)
    assert read(handle) == expected


@pytest.mark.parametrize(
    "card, message",
    [
        ("m4 1001 1 foo=2", "`foo` comes before any keyword"),
        ("m6 1001 1 NLIB=80c nlib=70c", "`NLIB` is given twice"),
    ],
)
def test_unreadable_keywords(card, message):
    _, handle = material(card)
    with pytest.raises(quarvel.ReadError) as raised:
        handle.keywords
    assert str(raised.value) == message
    # Only the keywords are unreadable: the other readers still answer.
    handle.entries, handle.diagnostics, handle.well_formed, handle.id


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def refused(kind, message):
    return (kind, message)


@pytest.mark.parametrize(
    "card, edit, expected",
    [
        (WATER, lambda h: h.set_fraction(-1, 0.5), "m1 1001.80c 2 8016.80c 0.5 nlib=80c"),
        (WATER, lambda h: h.set_fraction("1001", 0.00001), "m1 1001.80c 1e-5 8016.80c 1 nlib=80c"),
        (WATER, lambda h: h.set_fraction(True, 3), "m1 1001.80c 2 8016.80c 3 nlib=80c"),
        (WATER, lambda h: h.set_fraction(Index(0), -2), "m1 1001.80c -2 8016.80c 1 nlib=80c"),
        (WATER, lambda h: h.set_fraction(entry=0, value=1.5),
         "m1 1001.80c 1.5 8016.80c 1 nlib=80c"),
        (WATER, lambda h: h.set_fraction(2, 1),
         refused(ValueError, "entry 2 is out of range (2 entries)")),
        (WATER, lambda h: h.set_fraction(-3, 1),
         refused(ValueError, "entry -3 is out of range (2 entries)")),
        (WATER, lambda h: h.set_fraction("92235", 1),
         refused(ValueError, "no entry with ZAID 92235")),
        (WATER, lambda h: h.set_fraction(" 92235 ", 1),
         refused(ValueError, "no entry with ZAID  92235 ")),
        (WATER, lambda h: h.set_fraction(2**63, 1),
         refused(TypeError, "an entry is its index (int) or its ZAID (str)")),
        (WATER, lambda h: h.set_fraction(-(2**64), 1),
         refused(TypeError, "an entry is its index (int) or its ZAID (str)")),
        ("m2", lambda h: h.set_fraction(0, 1),
         refused(ValueError, "entry 0 is out of range (0 entries)")),
        (WATER, lambda h: h.set_fraction(0, "1"),
         refused(TypeError, "argument 'value': must be real number, not str")),
        (WATER, lambda h: h.set_fraction(0, 10**400), refused(OverflowError, None)),
        (WATER, lambda h: h.set_zaid(0, "1002.80c"), "m1 1002.80c 2 8016.80c 1 nlib=80c"),
        (WATER, lambda h: h.set_zaid("8016", "U235"), "m1 1001.80c 2 U235 1 nlib=80c"),
        # Written as one token, in place: a text of several words would put a blank into a
        # token the card does not lex again.
        (WATER, lambda h: h.set_zaid(0, "1002 $ x"),
         refused(ValueError, "a field cannot hold `$`, which starts a comment: `1002 $ x`")),
        (WATER, lambda h: h.set_zaid(0, 1002),
         refused(TypeError, "argument 'zaid': 'int' object cannot be converted to 'PyString'")),
        (WATER, lambda h: h.add_entry("92235.80c", 0.0072),
         "m1 1001.80c 2 8016.80c 1 92235.80c 0.0072 nlib=80c"),
        ("m2", lambda h: h.add_entry("1001", 1), "m2 1001 1"),
        ("m3 nlib=80c", lambda h: h.add_entry("1001", 1), "m3 1001 1 nlib=80c"),
        ("m2", lambda h: h.add_entry("  1001.  ", 1), "m2 1001. 1"),
        ("m2", lambda h: h.add_entry("U235", 1),
         refused(ValueError, "`U235` is not a ZAID (`ZZAAA` with an optional `.lib` suffix)")),
        ("m2", lambda h: h.add_entry("", 1),
         refused(ValueError, "`` is not a ZAID (`ZZAAA` with an optional `.lib` suffix)")),
        ("m4 1001 1 foo=2", lambda h: h.add_entry("1002", 1),
         refused(ValueError, "material 4 has an unreadable entry; fix it first")),
        (WATER, lambda h: h.add_entry(zaid="1002", fraction=None),
         refused(TypeError, "argument 'fraction': must be real number, not NoneType")),
        (WATER, lambda h: h.remove_entry(0), "m1 8016.80c 1 nlib=80c"),
        (WATER, lambda h: h.remove_entry("8016.80c"), "m1 1001.80c 2 nlib=80c"),
        ("m1 1001 1\n     8016 2\n     nlib=80c", lambda h: h.remove_entry(-1),
         "m1 1001 1\n     nlib=80c"),
        (WATER, lambda h: h.remove_entry(None),
         refused(TypeError, "an entry is its index (int) or its ZAID (str)")),
        (WATER, lambda h: h.set_keyword("nlib", "70c"), "m1 1001.80c 2 8016.80c 1 nlib=70c"),
        (WATER, lambda h: h.set_keyword("\u00a0NLIB\u3000", "\u200370c\u00a0"),
         "m1 1001.80c 2 8016.80c 1 nlib=70c"),
        (WATER, lambda h: h.set_keyword("PLIB", "04p"),
         "m1 1001.80c 2 8016.80c 1 nlib=80c PLIB=04p"),
        (WATER, lambda h: h.set_keyword("gas", 1.0), "m1 1001.80c 2 8016.80c 1 nlib=80c gas=1"),
        (WATER, lambda h: h.set_keyword("xlib", "1"),
         refused(ValueError, f"`xlib` is not one of the keywords given ({KEYWORD_LIST})")),
        (WATER, lambda h: h.set_keyword("gas", True),
         refused(TypeError, "expected a str, int or float, not a bool")),
        (WATER, lambda h: h.set_keyword("gas", None),
         refused(TypeError, "expected a str, int or float, not NoneType")),
        (WATER, lambda h: h.set_keyword(1, "x"),
         refused(TypeError, "argument 'name': 'int' object cannot be converted to 'PyString'")),
        ("m8 1001 1 $ water", lambda h: h.set_keyword("nlib", "80c"), "m8 1001 1 nlib=80c $ water"),
        ("m9 1001 1 gas", lambda h: h.set_keyword("gas", 1), "m9 1001 1 gas 1"),
        ("m9 1001 1 gas=", lambda h: h.set_keyword("gas", 1), "m9 1001 1 gas=1"),
        ("m4 1001 1 foo=2", lambda h: h.set_keyword("gas", 1),
         refused(ValueError, "the card's keywords cannot be read: `foo` comes before any keyword")),
        (WATER, lambda h: h.remove_keyword("nlib"), "m1 1001.80c 2 8016.80c 1"),
        ("m1 nlib=83c\n     1001 2.0 8016 1.0", lambda h: h.set_keyword("nlib", "80c"),
         "m1 nlib=80c\n     1001 2.0 8016 1.0"),
        # A keyword written with no value keeps a blank between the words around it.
        ("m1 1001 1 refi =nlib gas=3", lambda h: h.set_keyword("refi", "80c"),
         "m1 1001 1 refi =80c nlib gas=3"),
        ("m1 1001 1 refi=nlib gas=3", lambda h: h.remove_keyword("refi"), "m1 1001 1 nlib gas=3"),
        # An edit after which values and pairs would run together is refused: removing `nlib`
        # hands the pairs after it to `refc`, or the `2` after `1` to a pair.
        ("m1 1001 1 refc 1 2 nlib=80c 8016 2", lambda h: h.remove_keyword("nlib"),
         refused(ValueError, SHIFTED)),
        ("m1 pnlib=1 2 nlib=0 1001 2.5", lambda h: h.remove_keyword("nlib"),
         refused(ValueError, SHIFTED)),
        ("m1 estep=80c 1001 2", lambda h: h.set_keyword("estep", "70c 71c"),
         refused(ValueError, SHIFTED)),
        ("m1 dlib= 1 0 8016.80c 0.1 1001 1", lambda h: h.set_zaid(0, "6000"),
         refused(ValueError, SHIFTED)),
        ("m1 gas 1 2.5 1001.80c 3 8016 1", lambda h: h.remove_entry(0),
         refused(ValueError, SHIFTED)),
        ("m1 gas 1 2.5 1001.80c 3 8016 1", lambda h: h.remove_entry(1),
         "m1 gas 1 2.5 1001.80c 3"),
        (WATER, lambda h: h.remove_keyword("foo"),
         refused(ValueError, f"`foo` is not one of the keywords given ({KEYWORD_LIST})")),
        ("M3 1001 1", lambda h: h.set_id(4), "M4 1001 1"),
        (WATER, lambda h: h.set_id(0),
         refused(ValueError, "an id must be a positive integer, not 0")),
        (WATER, lambda h: h.set_id(-2),
         refused(ValueError, "an id must be a positive integer, not -2")),
        (WATER, lambda h: h.set_id("2"),
         refused(TypeError, "argument 'id': 'str' object cannot be interpreted as an integer")),
    ],
)
def test_edits(card, edit, expected):
    m, handle = material(card)
    check_edit(m, handle, card, edit, expected)


def test_a_zaid_written_as_a_word_reads_as_after_a_parse():
    m, handle = material(WATER)
    handle.set_zaid(1, "U235")
    (again,) = quarvel.parse(m.to_source()).materials()
    assert (handle.entries, handle.well_formed) == (again.entries, again.well_formed)
    assert handle.entries == [("1001.80c", 2.0)] and not handle.well_formed


def test_remove_keyword_answers_whether_it_removed():
    m, handle = material(WATER)
    assert handle.remove_keyword("NLIB") is True
    assert handle.remove_keyword("nlib") is False
    assert handle.text == "m1 1001.80c 2 8016.80c 1\n"


def test_set_id_moves_the_lookup_only():
    m = quarvel.parse("title\n1 1 -1.0 -1\n\n1 so 1\n\nm1 1001 1\n")
    handle = m.material(1)
    handle.set_id(7)
    assert m.material(1) is None and m.material(7) == handle
    assert m.cell(1).text == "1 1 -1.0 -1\n"


def test_a_handle_whose_card_is_no_material_is_dead():
    m, handle = material(WATER)
    handle.text = "mt1 lwtr.10t"
    assert repr(handle) == "Material(<removed>)"
    for use in (
        lambda: handle.entries,
        lambda: handle.keywords,
        lambda: handle.entry_index("1001"),
        lambda: handle.set_fraction(0, 1),
        lambda: handle.set_fraction("1001", 1),
        lambda: handle.set_zaid(0, "1002"),
        lambda: handle.add_entry("1002", 1),
        lambda: handle.remove_entry(0),
        lambda: handle.set_keyword("gas", 1),
        lambda: handle.remove_keyword("gas"),
        lambda: handle.set_id(3),
    ):
        with pytest.raises(ValueError) as raised:
            use()
        assert str(raised.value) == REMOVED
    # Arguments convert before the handle is looked at.
    for use, message in (
        (lambda: handle.set_keyword("gas", True), "expected a str, int or float, not a bool"),
        (lambda: handle.set_fraction(1.0, 1), "an entry is its index (int) or its ZAID (str)"),
        (lambda: handle.entry_index(5),
         "argument 'zaid': 'int' object cannot be converted to 'PyString'"),
    ):
        with pytest.raises(TypeError) as raised:
            use()
        assert str(raised.value) == message
    assert handle.remove() is False
    assert m.to_source() == deck("mt1 lwtr.10t")


def test_entry_is_resolved_after_the_other_arguments():
    _, handle = material(WATER)
    with pytest.raises(TypeError) as raised:
        handle.set_fraction(1.0, "x")
    assert str(raised.value) == "argument 'value': must be real number, not str"


def test_members_show_their_signatures():
    cls = quarvel.Material
    assert cls.__doc__ == "A live handle onto an `Mn` material card."
    assert cls.set_id.__doc__ == (
        "Rewrite this card's own id only; references elsewhere do not move."
    )
    assert cls.keywords.__doc__ == "Keyword name (lowercased) to its value text."
    assert cls.entries.__doc__ is None
    for name, signature in (
        ("set_id", "($self, id)"),
        ("entry_index", "($self, zaid)"),
        ("set_fraction", "($self, entry, value)"),
        ("set_zaid", "($self, entry, zaid)"),
        ("add_entry", "($self, zaid, fraction)"),
        ("remove_entry", "($self, entry)"),
        ("set_keyword", "($self, name, value)"),
        ("remove_keyword", "($self, name)"),
    ):
        assert getattr(cls, name).__text_signature__ == signature
    _, handle = material(WATER)
    with pytest.raises(TypeError) as raised:
        handle.set_fraction(0)
    assert str(raised.value) == (
        "Material.set_fraction() missing 1 required positional argument: 'value'"
    )
    for name in ("entries", "keywords"):
        with pytest.raises(AttributeError):
            setattr(handle, name, [])
