"""A deck around one data card, and the check of one edit made on its handle."""

import pytest


def deck(card):
    return f"title\n1 0 -1\n\n1 so 1\n\n{card}\n"


def check_edit(m, handle, card, edit, expected):
    """`expected` is the card's new text, or (exception class, message or None) for a refused
    edit, which must leave the deck as it was."""
    if isinstance(expected, str):
        edit(handle)
        assert handle.text == expected + "\n"
        assert m.to_source() == deck(expected)
        return
    kind, message = expected
    with pytest.raises(kind) as raised:
        edit(handle)
    assert type(raised.value) is kind
    if message is not None:
        assert str(raised.value) == message
    assert m.to_source() == deck(card)
