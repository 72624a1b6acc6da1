"""The layers of the native code depend one way, python -> ops -> edit -> core -> syntax: a file
includes headers of its own layer and of the layers below it, never of one above."""

import re
from pathlib import Path

import pytest

SRC = Path(__file__).resolve().parents[2] / "src"
LAYERS = ["syntax", "core", "edit", "ops", "python"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/', re.MULTILINE)


def forbidden_includes(layer, text):
    """The layers above `layer` that the source `text` includes."""
    rank = LAYERS.index(layer)
    return sorted({top for top in INCLUDE.findall(text) if top in LAYERS[rank + 1 :]})


@pytest.mark.parametrize(
    "layer, text, expected",
    [
        ("core", '#include "syntax/cst.hpp"\n#include "core/model/model.hpp"\n', []),
        ("core", '#include "edit/cards.hpp"\n', ["edit"]),
        ("edit", '#include <vector>\n  #  include "ops/merge.hpp"\n', ["ops"]),
        ("syntax", '#include "python/py/ref.hpp"\n#include "core/model/model.hpp"\n',
         ["core", "python"]),
        ("python", '#include "ops/merge.hpp"\n#include "py/ref.hpp"\n', []),
    ],
)
def test_the_check_finds_an_include_from_above(layer, text, expected):
    assert forbidden_includes(layer, text) == expected


def test_no_layer_includes_one_above_it():
    found = []
    for layer in LAYERS:
        for path in sorted((SRC / layer).rglob("*")):
            if path.suffix in (".hpp", ".cpp", ".h"):
                for top in forbidden_includes(layer, path.read_text(encoding="utf-8")):
                    found.append(f"{path.relative_to(SRC)} includes {top}/")
    assert found == []
