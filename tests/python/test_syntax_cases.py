"""The deck cases of tests/syntax_cases.txt, which the native tests read too: a deck reads back
as written, its title is the title card's, and the cells, surfaces and data cards it lists are
the cards of those kinds, in order. Tokens are not shown to Python; the native tests check them."""

import pathlib
import re

import pytest

import quarvel

CASES = pathlib.Path(__file__).resolve().parents[1] / "syntax_cases.txt"
QUOTED = re.compile(rb'"((?:[^"\\]|\\.)*)"')
# A card of a deck: its kind, then its text; a line of more tokens starts with a token.
CARD = re.compile(rb' +[a-z]+ "')
ESCAPES = {b"n": b"\n", b"r": b"\r", b"t": b"\t"}


def unquote(line):
    body = QUOTED.search(line)[1]
    return re.sub(
        rb"\\(x[0-9a-f]{2}|.)",
        lambda e: bytes([int(e[1][1:], 16)]) if len(e[1]) == 3 else ESCAPES.get(e[1], e[1]),
        body,
    )


def deck_cases():
    """(line, deck, [(card kind, card text)]) of each deck case, in file order, as bytes."""
    cases = []
    for number, line in enumerate(CASES.read_bytes().split(b"\n"), 1):
        if not line or line.startswith(b"#"):
            continue
        if not line.startswith(b" "):
            cases.append([number, b"", []] if line == b"deck" else None)
        elif cases[-1] is None:
            continue
        elif line.lstrip().startswith(b'"'):
            cases[-1][1] += unquote(line)
        elif CARD.match(line):
            cases[-1][2].append((line.split()[0].decode(), unquote(line)))
    return [case for case in cases if case is not None]


def utf8(case):
    """Whether a Python string can hold the deck."""
    try:
        case[1].decode()
    except UnicodeDecodeError:
        return False
    return True


def shown_title(text):
    """The title card's text less one line feed and, when one went, one CR before it."""
    return text[:-1].removesuffix("\r") if text.endswith("\n") else text


DECKS = [case for case in deck_cases() if utf8(case)]


@pytest.mark.parametrize("line, deck, cards", DECKS, ids=[f"line {case[0]}" for case in DECKS])
def test_deck_cards(line, deck, cards):
    text = deck.decode()
    m = quarvel.parse(text)
    assert m.to_source() == text

    def texts(kind):
        return [t.decode() for k, t in cards if k == kind]

    titles = texts("title")
    assert m.title == (shown_title(titles[0]) if titles else None)
    assert [c.text for c in m.cells()] == texts("cell")
    assert [c.text for c in m.surfaces()] == texts("surface")
    assert [c.text for c in m.data_cards()] == texts("data")
