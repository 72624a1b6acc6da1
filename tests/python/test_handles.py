import gc
import warnings

import pytest

import quarvel

DECK = (
    "title\n"
    "1 0 -1 imp:n=1\n"
    "2 0 1 @ imp:n=0\n"
    "c first\n"
    "c second\n"
    "3 0 -2 imp:n=1\n"
    "0 0 1\n"
    "\n"
    "1 so 5\n"
    "2 px 1 2\n"
    "\n"
    "m1 1001 1\n"
    "m2 1001 0.5 1002\n"
    "*tr3 0 0 0\n"
    "tr5 1 2 3 1 2\n"
    "f4:n 1\n"
    "# u imp:n\n"
    "1 1 1\n"
)

REMOVED = "handle refers to a card that has been removed"


@pytest.fixture
def m():
    return quarvel.parse(DECK)


def handles(m):
    """One handle of each class, and the class word its messages use."""
    return [
        (m.cell(1), "cell"),
        (m.surface(1), "surface"),
        (m.material(1), "material"),
        (m.transform(3), "transform"),
    ]


def test_handles_of_one_card_are_equal_and_hash_alike(m):
    a, b = m.cell(1), m.cells()[0]
    assert a is not b
    assert a == b and not (a != b)
    assert hash(a) == hash(b)
    assert len({a, b, m.cell(1)}) == 1
    assert a != m.cell(2)


def test_identity_across_models_classes_and_types(m):
    assert m.cell(1) != m.copy().cell(1)
    material, data_card = m.material(1), m.data_card("m1")
    assert material != data_card and data_card != material
    assert hash(material) == hash(data_card)
    cell = m.cell(1)
    assert (cell == 5, cell != 5, 5 == cell, cell == None) == (False, True, False, False)  # noqa: E711
    for order in (
        lambda: cell < cell,
        lambda: cell <= cell,
        lambda: cell > m.cell(2),
        lambda: cell >= m.cell(2),
    ):
        with pytest.raises(TypeError):
            order()


@pytest.mark.parametrize(
    "find, shown",
    [
        (lambda m: m.cell(1), "Cell(id=1)"),
        (lambda m: m.cells()[3], "Cell(id=None)"),
        (lambda m: m.surface(2), "Surface(id=2)"),
        (lambda m: m.material(2), "Material(id=2)"),
        (lambda m: m.transform(3), "Transform(id=3)"),
        (lambda m: m.data_card("f4"), 'DataCard(name="f4")'),
        (lambda m: m.data_card("*TR3"), 'DataCard(name="tr3")'),
        (lambda m: m.data_cards()[-1], "DataCard(name=None)"),
    ],
)
def test_repr(m, find, shown):
    handle = find(m)
    assert repr(handle) == shown
    assert str(handle) == handle.text


def test_removed_handle(m):
    cell, other = m.cell(1), m.cell(1)
    before = hash(cell)
    assert cell.remove() is True
    assert cell.remove() is False and other.remove() is False
    assert repr(cell) == "Cell(<removed>)"
    assert cell == other and hash(cell) == before
    assert m.cell(1) is None and m.num_cells == 3
    for use in (
        lambda: cell.text,
        lambda: str(cell),
        lambda: cell.id,
        lambda: cell.line,
        lambda: cell.well_formed,
        lambda: cell.diagnostics,
        lambda: cell.append_comment("x"),
        lambda: setattr(cell, "text", "1 0 -1\n"),
    ):
        with pytest.raises(ValueError) as raised:
            use()
        assert str(raised.value) == REMOVED
    # A wrong argument is reported before the dead handle.
    with pytest.raises(TypeError) as raised:
        cell.append_comment(5)
    assert str(raised.value) == "argument 'text': 'int' object cannot be converted to 'PyString'"
    with pytest.raises(TypeError) as raised:
        cell.text = 5
    assert str(raised.value) == "argument 'value': 'int' object cannot be converted to 'PyString'"
    with pytest.raises(AttributeError, match=r"^cell\.id cannot be assigned"):
        cell.id = 7


@pytest.mark.parametrize("index", range(4))
def test_id_cannot_be_assigned_or_deleted(m, index):
    handle, word = handles(m)[index]
    for value in (7, "x", None):
        with pytest.raises(AttributeError) as raised:
            handle.id = value
        assert str(raised.value) == (
            f'{word}.id cannot be assigned: model.renumber("{word}", {{old: new}}) moves the id '
            f"and every reference to it; {word}.set_id(new) changes this card only"
        )
    for name in ("id", "text"):
        with pytest.raises(AttributeError) as raised:
            delattr(handle, name)
        assert str(raised.value) == "can't delete attribute"
    with pytest.raises(AttributeError):
        handle.colour = 1


@pytest.mark.parametrize(
    "find, lookup, text",
    [
        (lambda m: m.cell(1), "cell", "9 0 -1 imp:n=1\n"),
        (lambda m: m.surface(1), "surface", "9 so 5\n"),
        (lambda m: m.material(1), "material", "m9 1001 1\n"),
        (lambda m: m.transform(3), "transform", "*tr9 0 0 0\n"),
    ],
)
def test_set_id_moves_this_card_only(m, find, lookup, text):
    handle = find(m)
    old = handle.id
    assert handle.set_id(9) is None
    assert (handle.id, handle.text) == (9, text)
    assert getattr(m, lookup)(9) == handle and getattr(m, lookup)(old) is None
    handle.set_id(id=True)
    assert handle.id == 1 and getattr(m, lookup)(1) == handle


def test_set_id_keeps_references_and_reports_refusals(m):
    m.surface(1).set_id(7)
    assert m.cell(1).text == "1 0 -1 imp:n=1\n"
    cell = m.cell(2)
    with pytest.raises(ValueError):
        cell.set_id(0)
    with pytest.raises(OverflowError):
        cell.set_id(2**63)
    assert cell.text == "2 0 1 @ imp:n=0\n"
    cell.remove()
    with pytest.raises(TypeError) as raised:
        cell.set_id("x")
    assert str(raised.value) == "argument 'id': 'str' object cannot be interpreted as an integer"
    with pytest.raises(ValueError, match=REMOVED):
        cell.set_id(4)
    assert quarvel.Cell.set_id.__text_signature__ == "($self, id)"
    assert quarvel.Transform.set_id.__doc__ == (
        "Rewrite this card's own id only; references elsewhere do not move."
    )


def test_data_card_has_no_id_or_well_formed(m):
    card = m.data_card("f4")
    for name in ("id", "set_id", "well_formed"):
        assert not hasattr(card, name)


def test_a_handle_keeps_its_model_alive():
    cell = quarvel.parse(DECK).cell(3)
    gc.collect()
    assert cell.text == "c first\nc second\n3 0 -2 imp:n=1\n"
    assert cell.line == 6


def test_edits_through_one_handle_are_seen_through_another(m):
    a, b = m.cell(1), m.cells()[0]
    a.text = "1 0 -2 imp:n=1"
    assert b.text == "1 0 -2 imp:n=1\n"
    b.append_comment("  note ")
    assert a.text == "1 0 -2 imp:n=1 $ note\n"
    a.append_comment("$ again")
    assert b.text == "1 0 -2 imp:n=1 $ note $ again\n"
    assert m.to_source().startswith("title\n1 0 -2 imp:n=1 $ note $ again\n2 0 1")
    data_card = m.data_card("m1")
    m.material(1).remove()
    assert repr(data_card) == "DataCard(<removed>)"


@pytest.mark.parametrize(
    "text, comment",
    [("\u00a0note\u3000", " $ note"), ("\u2003$ x\u00a0", " $ x")],
)
def test_append_comment_trims_unicode_white_space(m, text, comment):
    cell = m.cell(1)
    cell.append_comment(text)
    assert cell.text == "1 0 -1 imp:n=1" + comment + "\n"


def test_crlf_deck_keeps_its_line_ends():
    m = quarvel.parse("t\r\n1 0 -1\r\n\r\n1 so 5\r\n")
    cell = m.cell(1)
    cell.text = "1 0 -2\n"
    assert cell.text == "1 0 -2\r\n"
    cell.append_comment("c")
    assert cell.text == "1 0 -2 $ c\r\n"


def test_refused_text_keeps_the_card(m):
    cell = m.cell(1)
    with pytest.raises(ValueError) as raised:
        cell.text = "c only a comment\n"
    assert str(raised.value) == "cell card has no readable id: `c only a comment`"
    assert cell.text == "1 0 -1 imp:n=1\n" and m.cell(1) == cell
    assert m.to_source() == DECK


def test_text_that_leaves_the_class_kills_the_handle(m):
    cell = m.cell(1)
    cell.text = "read file=other.i"
    assert repr(cell) == "Cell(<removed>)"
    assert cell.remove() is False
    assert "read file=other.i\n" in m.to_source()
    assert m.read_files() == ["other.i"]

    material, card = m.material(1), m.data_card("m1")
    card.text = "sdef pos=0 0 0"
    assert repr(material) == "Material(<removed>)"
    with pytest.raises(ValueError, match=REMOVED):
        material.id
    card.text = "m1 1001 2"
    assert repr(material) == "Material(id=1)" and material.text == "m1 1001 2\n"


def test_line(m):
    assert [c.line for c in m.cells()] == [2, 3, 6, 7]
    assert [s.line for s in m.surfaces()] == [9, 10]
    assert m.data_card("f4").line == 16


def test_diagnostics_are_card_relative(m):
    (unknown, geometry) = m.cell(2).diagnostics
    assert (unknown.message, unknown.start, unknown.end) == ("unrecognized token `@`", 6, 7)
    assert geometry.message == "cell 2: unexpected `@` in geometry"
    tally = m.data_card("f4")
    tally.text = "@ f4:n 1"
    (first,) = tally.diagnostics
    assert (first.message, first.start, first.end) == ("unrecognized token `@`", 0, 1)
    assert m.cell(1).diagnostics == []


@pytest.mark.parametrize(
    "find, expected",
    [
        (lambda m: m.cell(1), True),
        (lambda m: m.cell(2), False),
        (lambda m: m.cells()[3], False),
        (lambda m: m.surface(1), True),
        (lambda m: m.surface(2), False),
        (lambda m: m.material(1), True),
        (lambda m: m.material(2), False),
        (lambda m: m.transform(3), True),
        (lambda m: m.transform(5), False),
    ],
)
def test_well_formed(m, find, expected):
    assert find(m).well_formed is expected


def test_members_show_their_signatures():
    for cls in (quarvel.Cell, quarvel.Surface, quarvel.Material, quarvel.Transform, quarvel.DataCard):
        assert cls.remove.__text_signature__ == "($self)"
        assert cls.append_comment.__text_signature__ == "($self, text)"
        assert cls.remove.__doc__ is None and cls.append_comment.__doc__ is None
        for name in ("text", "line", "diagnostics"):
            assert getattr(cls, name).__doc__ is None
    with pytest.raises(TypeError) as raised:
        quarvel.parse(DECK).cell(1).remove(1)
    assert str(raised.value) == "Cell.remove() takes 0 positional arguments but 1 was given"
    with pytest.raises(TypeError) as raised:
        quarvel.parse(DECK).surface(1).append_comment(txt="x")
    assert str(raised.value) == "Surface.append_comment() got an unexpected keyword argument 'txt'"


def test_handles_over_the_corpus(corpus_models):
    for path, m in corpus_models:
        source = m.to_source()
        for cards in (m.cells(), m.surfaces(), m.materials(), m.transforms(), m.data_cards()):
            lines = [c.line for c in cards]
            assert lines == sorted(lines), path
            for card in cards:
                assert card.text in source and not repr(card).endswith("(<removed>)")
                card.diagnostics
                if not isinstance(card, quarvel.DataCard):
                    card.well_formed
        assert len(set(m.cells())) == m.num_cells, path


def reuse_warning(word, taken, new=False):
    return (UserWarning, f"the {'new ' if new else ''}{word} reuses id {taken}, which another "
            f"{word} card already has: lookups by {taken} keep finding that card")


@pytest.mark.parametrize(
    "find, lookup, taken",
    [
        (lambda m: m.cell(1), "cell", 3),
        (lambda m: m.surface(1), "surface", 2),
        (lambda m: m.material(1), "material", 2),
        (lambda m: m.transform(3), "transform", 5),
    ],
)
def test_set_id_onto_a_taken_id_warns(m, find, lookup, taken):
    handle = find(m)
    holder = getattr(m, lookup)(taken)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert handle.set_id(taken) is None
    assert [(w.category, str(w.message)) for w in caught] == [reuse_warning(lookup, taken)]
    assert caught[0].filename == __file__
    assert handle.id == taken and getattr(m, lookup)(taken) == holder
    # The holder gone, the lookup finds the card left with the id, as a parse of the deck would.
    holder.remove()
    assert getattr(m, lookup)(taken) == handle
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        handle.set_id(taken)


@pytest.mark.parametrize(
    "find, text, lookup, taken",
    [
        (lambda m: m.cell(1), "3 0 -1 imp:n=1", "cell", 3),
        (lambda m: m.surface(1), "2 so 7", "surface", 2),
        (lambda m: m.material(1), "m2 1001 1", "material", 2),
        (lambda m: m.data_card("m1"), "m2 1001 1", "material", 2),
        (lambda m: m.transform(3), "tr5 0 0 1", "transform", 5),
    ],
)
def test_text_onto_a_taken_id_warns(m, find, text, lookup, taken):
    handle = find(m)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        handle.text = text + "\n"
    assert [(w.category, str(w.message)) for w in caught] == [reuse_warning(lookup, taken)]
    assert caught[0].filename == __file__
    assert handle.text == text + "\n"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        handle.text = text.replace(str(taken), "77", 1) + "\n"


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize(
    "edit, shown",
    [
        (lambda m: m.cell(1).set_importance("n", NAN), "nan"),
        (lambda m: m.cell(1).set_param("vol", NAN), "nan"),
        (lambda m: m.cell(1).set_param("imp:n", -INF), "-inf"),
        (lambda m: m.surface(1).set_coeff(0, INF), "inf"),
        (lambda m: setattr(m.surface(1), "coeffs", [1.0, NAN]), "nan"),
        (lambda m: setattr(m.transform(3), "values", [NAN]), "nan"),
        (lambda m: m.material(1).set_fraction(0, -INF), "-inf"),
        (lambda m: m.material(1).add_entry("8016", NAN), "nan"),
        (lambda m: m.material(1).set_keyword("nlib", NAN), "nan"),
        (lambda m: m.data_card("f4").set_keyword("e", INF, ["e"]), "inf"),
        (lambda m: setattr(m.data_card("f4"), "words", [1, NAN]), "nan"),
        (lambda m: setattr(m.cell(1), "trcl", quarvel.TransformSpec.inline([NAN, 0, 0])), "nan"),
        (lambda m: setattr(m.cell(1), "trcl", quarvel.TransformSpec.inline([1, -INF, 0], True)),
         "-inf"),
        (lambda m: setattr(m.cell(1), "fill",
                           quarvel.Fill(2, quarvel.TransformSpec.inline([0, INF, 0]))), "inf"),
    ],
)
def test_numbers_a_card_cannot_hold_are_refused(m, edit, shown):
    with pytest.raises(ValueError) as raised:
        edit(m)
    assert str(raised.value) == f"a card cannot hold {shown}: MCNP reads only finite numbers"
    assert m.to_source() == DECK


def test_a_removed_handle_is_reported_before_its_value():
    m = quarvel.parse(DECK)
    cell = m.cell(1)
    cell.remove()
    for edit in (lambda: cell.set_param("vol", NAN), lambda: cell.set_importance("n", NAN)):
        with pytest.raises(ValueError, match=REMOVED):
            edit()


@pytest.mark.parametrize(
    "edit, given",
    [
        (lambda m: m.cell(1).set_param("u", "3 $ c"), "3 $ c"),
        (lambda m: m.cell(1).add_param("u=3 $ c"), "u=3 $ c"),
        (lambda m: setattr(m.cell(1), "geometry_text", "-1 $ x"), "-1 $ x"),
        (lambda m: m.cell(1).set_geometry_term(0, "$"), "$"),
        (lambda m: m.cell(1).insert_geometry_term(0, "2$"), "2$"),
        (lambda m: m.material(1).set_zaid(0, "1002$"), "1002$"),
        (lambda m: m.material(1).set_keyword("nlib", "80c $ x"), "80c $ x"),
        (lambda m: m.data_card("f4").set_keyword("e", "1 $ x", ["e"]), "1 $ x"),
        (lambda m: setattr(m.data_card("f4"), "words", ["1", "2 $ x"]), "2 $ x"),
    ],
)
def test_a_field_cannot_hold_a_comment(m, edit, given):
    with pytest.raises(ValueError) as raised:
        edit(m)
    assert str(raised.value) == f"a field cannot hold `$`, which starts a comment: `{given}`"
    assert m.to_source() == DECK


def test_whole_texts_and_comments_may_hold_a_dollar(m):
    m.cell(1).append_comment("$ a $ b")
    m.surface(1).text = "1 so 5 $ x"
    m.title = "a $ b"
    m.add_data_card("nps 1 $ y")
    assert m.to_source().startswith("a $ b\n1 0 -1 imp:n=1 $ a $ b\n")
    assert "1 so 5 $ x\n" in m.to_source() and m.to_source().endswith("nps 1 $ y\n")
