import warnings

import pytest

import quarvel

DECK = "t\n1 0 -1\n2 0 1\n\n1 so 5\n2 px 1\n\nm1 1001 1\ntr1 0 0 0\nnps 10\n"


@pytest.fixture
def m():
    return quarvel.parse(DECK)


@pytest.mark.parametrize(
    "add, text, after, cls, expected",
    [
        ("add_cell", "3 0 -2", None, quarvel.Cell, DECK.replace("2 0 1\n", "2 0 1\n3 0 -2\n")),
        ("add_cell", "3 0 -2", 1, quarvel.Cell, DECK.replace("1 0 -1\n", "1 0 -1\n3 0 -2\n")),
        ("add_surface", "3 py 0", None, quarvel.Surface, DECK.replace("px 1\n", "px 1\n3 py 0\n")),
        ("add_surface", "3 py 0", 1, quarvel.Surface, DECK.replace("so 5\n", "so 5\n3 py 0\n")),
        ("add_material", "m2 1001 1", None, quarvel.Material, DECK + "m2 1001 1\n"),
        (
            "add_material",
            "m2 1001 1",
            1,
            quarvel.Material,
            DECK.replace("1001 1\n", "1001 1\nm2 1001 1\n"),
        ),
        ("add_transform", "*tr2 0 0 1", None, quarvel.Transform, DECK + "*tr2 0 0 1\n"),
        ("add_transform", "tr2 0 0 1", 1, quarvel.Transform, DECK.replace("0 0 0\n", "0 0 0\ntr2 0 0 1\n")),
        ("add_data_card", "prdmp 2", None, quarvel.DataCard, DECK + "prdmp 2\n"),
    ],
)
def test_placement(m, add, text, after, cls, expected):
    added = getattr(m, add)(text, after=after) if after else getattr(m, add)(text)
    assert type(added) is cls
    assert added.text == text + "\n"
    assert m.to_source() == expected


@pytest.mark.parametrize(
    "deck, text, expected",
    [
        ("t\n1 0 -1\n", "2 0 1", "t\n1 0 -1\n2 0 1\n"),
        ("t\n1 0 -1\n", "2 0 1\n", "t\n1 0 -1\n2 0 1\n"),
        ("t\r\n1 0 -1\r\n", "2 0 1", "t\r\n1 0 -1\r\n2 0 1\r\n"),
        ("t\r\n1 0 -1\r\n", "2 0 1\n", "t\r\n1 0 -1\r\n2 0 1\r\n"),
        ("t\n1 0 -1", "2 0 1", "t\n1 0 -1\n2 0 1\n"),
    ],
)
def test_the_card_ends_in_one_line_break_of_the_deck(deck, text, expected):
    m = quarvel.parse(deck)
    m.add_cell(text)
    assert m.to_source() == expected


def test_a_duplicated_id_is_added_and_the_index_keeps_the_first(m):
    with pytest.warns(UserWarning, match="^the new cell reuses id 1,"):
        added = m.add_cell("1 0 2")
    assert m.cell(1).text == "1 0 -1\n"
    assert [c.text for c in m.cells()] == ["1 0 -1\n", "2 0 1\n", "1 0 2\n"]
    assert added.id == 1


def test_the_handle_follows_the_card(m):
    added = m.add_material("m2 1001 1", after=1)
    assert m.material(2) == added
    assert added.line == 9


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda m: m.add_cell("3 0 -2", after=9), ValueError, "no cell 9 to add after"),
        (lambda m: m.add_surface("3 py 0", 9), ValueError, "no surface 9 to add after"),
        # Cell 2 and surface 2 exist; the material index alone is asked.
        (lambda m: m.add_material("m2 1001 1", after=2), ValueError, "no material 2 to add after"),
        (lambda m: m.add_transform("tr2 0 0 1", after=7), ValueError, "no transform 7 to add after"),
        (lambda m: m.add_transform("m2 1001 1"), ValueError, "`m2 1001 1` is not a TRn transform card"),
        (
            lambda m: m.add_transform("m2 1001 1", after=1),
            ValueError,
            "`m2 1001 1` is not a TRn transform card",
        ),
        (
            lambda m: m.add_material("  tr2 0 0 1\n", after=1),
            ValueError,
            "`tr2 0 0 1` is not an Mn material card",
        ),
        (lambda m: m.add_material("nps 5"), ValueError, "`nps 5` is not an Mn material card"),
        (lambda m: m.add_cell("3 0 ("), ValueError, "cell 3: 1 unclosed `(` in geometry: `3 0 (`"),
        (lambda m: m.add_cell("x y z"), ValueError, "cell card has no readable id: `x y z`"),
        (
            lambda m: m.add_cell("3 0 -2\n\nc x"),
            ValueError,
            "it holds a blank line, so its block would read back as ending there: `3 0 -2\n\nc x`",
        ),
        (
            lambda m: m.add_surface("      3 py 0"),
            ValueError,
            "its first line starts past column 5, so it would read back as part of the card "
            "before it: `3 py 0`",
        ),
        (
            lambda m: m.add_cell(5),
            TypeError,
            "argument 'text': 'int' object cannot be converted to 'PyString'",
        ),
        (
            lambda m: m.add_cell("3 0 -2", after="1"),
            TypeError,
            "argument 'after': 'str' object cannot be interpreted as an integer",
        ),
        (lambda m: m.add_surface("3 py 0", after=2**63), OverflowError, None),
        (
            lambda m: m.add_material(text="m2 1001 1", after=1.0),
            TypeError,
            "argument 'after': 'float' object cannot be interpreted as an integer",
        ),
    ],
)
def test_refusals_leave_the_deck(m, call, error, message):
    with pytest.raises(error) as raised:
        call(m)
    if message is not None:
        assert str(raised.value) == message
    assert m.to_source() == DECK
    assert (m.num_cells, m.num_surfaces, m.num_materials, m.num_transforms) == (2, 2, 1, 1)


@pytest.mark.parametrize(
    "add, text",
    [
        ("add_surface", "1 so 1"),
        ("add_material", "m1 1001 1"),
        ("add_transform", "tr1 0 0 0"),
        ("add_data_card", "nps 1"),
    ],
)
def test_a_deck_without_the_block(add, text):
    m = quarvel.parse("t\n1 0 -1\n")
    with pytest.raises(ValueError) as raised:
        getattr(m, add)(text)
    assert str(raised.value) == "the model has no block of this kind to add the card into"
    assert m.to_source() == "t\n1 0 -1\n"


def test_a_deck_of_only_a_message_block_gets_a_title_before_its_first_cell():
    m = quarvel.parse("message: x\n\n")
    m.add_cell("1 0 -1")
    assert m.to_source() == "message: x\n\n\n1 0 -1\n"
    again = quarvel.parse(m.to_source())
    assert (again.title, again.num_cells) == ("", 1)


def test_a_surface_block_begins_after_the_cells():
    m = quarvel.parse("t\n1 0 -1\n\n")
    m.add_surface("1 so 1")
    assert m.to_source() == "t\n1 0 -1\n\n1 so 1\n"


ENTRY_DECKS = [
    # deck, method, text, card names in the warning
    ("t\n1 0 -1\n\n1 so 1\n\nIMP:N 1\nm1 1001 1\n", "add_cell", "2 0 1", "IMP"),
    ("t\n1 0 -1\n\n1 so 1\n\nimp:n,p 1\nvol 1\n", "add_cell", "2 0 1", "imp, vol"),
    ("t\n1 0 -1\n\n1 so 1\n\n# imp:n\n 1\n", "add_cell", "2 0 1", "#"),
    ("t\n1 0 -1\n\n1 so 1\n\nAREA 1\nimp:n 1\n", "add_surface", "2 px 1", "AREA"),
]


@pytest.mark.parametrize("deck, add, text, names", ENTRY_DECKS)
def test_one_warning_names_the_cards_holding_an_entry_per_card(deck, add, text, names):
    m = quarvel.parse(deck)
    word = "cell" if add == "add_cell" else "surface"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        added = getattr(m, add)(text)
    assert [(w.category, str(w.message)) for w in caught] == [
        (
            UserWarning,
            f"the new {word} has no entry in {names}, which hold one per {word} by position; "
            f"add its entries (the {word}s after it now read their neighbour's)",
        )
    ]
    # It points at the line that made the call.
    assert caught[0].filename == __file__
    assert added.text == text + "\n"
    assert text + "\n" in m.to_source()


@pytest.mark.parametrize(
    "deck, add, text",
    [
        (DECK, "add_cell", "3 0 -2"),
        ("t\n1 0 -1\n\n1 so 1\n\nimp:n 1\n", "add_surface", "2 px 1"),
        ("t\n1 0 -1\n\n1 so 1\n\narea 1\n", "add_cell", "2 0 1"),
        ("t\n1 0 -1\n\n1 so 1\n\nimp:n 1\n", "add_data_card", "vol 1"),
    ],
)
def test_no_warning_without_such_cards(deck, add, text):
    m = quarvel.parse(deck)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        getattr(m, add)(text)


def test_a_warning_turned_into_an_error_keeps_the_card():
    m = quarvel.parse("t\n1 0 -1\n\n1 so 1\n\nimp:n 1\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="^the new cell has no entry in imp,"):
            m.add_cell("2 0 1")
    assert m.to_source() == "t\n1 0 -1\n2 0 1\n\n1 so 1\n\nimp:n 1\n"
    assert m.cell(2).text == "2 0 1\n"


@pytest.mark.parametrize(
    "anchor, expected",
    [
        (lambda m: m.data_card("nps"), DECK + "prdmp 2\n"),
        (lambda m: m.material(1), DECK.replace("1001 1\n", "1001 1\nprdmp 2\n")),
        (lambda m: m.transform(1), DECK.replace("0 0 0\n", "0 0 0\nprdmp 2\n")),
        (lambda m: m.data_card("m1"), DECK.replace("1001 1\n", "1001 1\nprdmp 2\n")),
    ],
)
def test_add_data_card_after_a_handle(m, anchor, expected):
    added = m.add_data_card("prdmp 2", after=anchor(m))
    assert repr(added) == 'DataCard(name="prdmp")'
    assert m.to_source() == expected


def removed_card(m):
    card = m.data_card("nps")
    card.remove()
    return card


@pytest.mark.parametrize(
    "anchor, error, message",
    [
        (lambda m: m.cell(1), TypeError, "after= takes a DataCard, Material or Transform of this model"),
        (lambda m: 5, TypeError, "after= takes a DataCard, Material or Transform of this model"),
        (lambda m: m.copy().data_card("nps"), ValueError, "after= is a card of another model"),
        (lambda m: quarvel.parse(DECK).material(1), ValueError, "after= is a card of another model"),
        (removed_card, ValueError, "handle refers to a card that has been removed"),
    ],
)
def test_add_data_card_refuses_after(m, anchor, error, message):
    after = anchor(m)
    before = m.to_source()
    with pytest.raises(error) as raised:
        m.add_data_card("prdmp 2", after=after)
    assert str(raised.value) == message
    assert m.to_source() == before


def test_a_material_handle_whose_card_no_longer_reads_as_one_still_serves(m):
    material = m.material(1)
    m.data_card("m1").text = "mt1 lwtr"
    m.add_data_card("prdmp 2", after=material)
    assert "mt1 lwtr\nprdmp 2\n" in m.to_source()


def test_a_read_card_added_as_a_cell_is_no_cell(m):
    added = m.add_cell("read file=more.i")
    assert "2 0 1\nread file=more.i\n" in m.to_source()
    assert repr(added) == "Cell(<removed>)"


def reuse(word, taken):
    return (UserWarning, f"the new {word} reuses id {taken}, which another {word} card already "
            f"has: lookups by {taken} keep finding that card")


@pytest.mark.parametrize(
    "deck, add, text, lookup, taken, owed",
    [
        (DECK, "add_cell", "1 0 -2", "cell", 1, [reuse("cell", 1)]),
        (DECK, "add_surface", "2 py 0", "surface", 2, [reuse("surface", 2)]),
        (DECK, "add_material", "m1 8016 1", "material", 1, [reuse("material", 1)]),
        (DECK, "add_transform", "tr1 1 1 1", "transform", 1, [reuse("transform", 1)]),
        (DECK, "add_data_card", "M1 8016 1", "material", 1, [reuse("material", 1)]),
        (DECK, "add_data_card", "*tr1 1 1 1", "transform", 1, [reuse("transform", 1)]),
        # After the warning about the data cards that hold an entry per cell.
        ("t\n1 0 -1\n\n1 so 1\n\nimp:n 1\n", "add_cell", "1 0 1", "cell", 1, [
            (UserWarning, "the new cell has no entry in imp, which hold one per cell by position; "
             "add its entries (the cells after it now read their neighbour's)"),
            reuse("cell", 1),
        ]),
    ],
)
def test_a_new_card_that_reuses_an_id_warns(deck, add, text, lookup, taken, owed):
    m = quarvel.parse(deck)
    holder = getattr(m, lookup)(taken)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        added = getattr(m, add)(text)
    assert [(w.category, str(w.message)) for w in caught] == owed
    assert all(w.filename == __file__ for w in caught)
    # The card stays added, and the lookup keeps the card it had.
    assert added.text == text + "\n" and getattr(m, lookup)(taken) == holder
