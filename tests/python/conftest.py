import os
import pathlib

import pytest

import quarvel


def repository_root():
    here = pathlib.Path(__file__).resolve()
    return next(p for p in here.parents if (p / "pyproject.toml").is_file())


CORPUS = repository_root().parent / "shared" / "corpus"


@pytest.fixture
def corpus_decks():
    """The decks of the shared corpus beside the repository, in a fixed order. Without it the
    test is skipped with a notice, unless QUARVEL_REQUIRE_CORPUS=1 (set by CI) asks for it."""
    decks = sorted(p for p in CORPUS.rglob("*") if p.is_file())
    if not decks:
        if os.environ.get("QUARVEL_REQUIRE_CORPUS") == "1":
            pytest.fail(f"no corpus at {CORPUS} while QUARVEL_REQUIRE_CORPUS=1")
        pytest.skip(f"no corpus at {CORPUS}")
    return decks


@pytest.fixture
def corpus_models(corpus_decks):
    """(path, model) of every corpus file that reads as a model, one at a time; a file that is
    not UTF-8 is passed over."""

    def models():
        for path in corpus_decks:
            try:
                m = quarvel.Model.from_file(path)
            except (OSError, ValueError):
                continue
            yield path, m

    return models()
