"""The README's examples of many decks at once run as written."""

import re
import subprocess
import sys

import pytest

from conftest import repository_root

# Decks of one to three cells; each cell after the first names a surface that is not there.
CELLS = ["1 0 -1", "2 0 1 -2", "3 0 -9"]


def readme_examples(section):
    readme = (repository_root() / "README.md").read_text()
    text = readme.split(f"\n## {section}\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", text, re.S)


@pytest.mark.parametrize("example", readme_examples("Many decks at once"),
                         ids=["thread pool", "process pool"])
def test_the_pool_example_runs(tmp_path, example):
    script = tmp_path / "check.py"
    script.write_text(example)
    paths = []
    for k in range(1, 4):
        paths.append(tmp_path / f"deck{k}.i")
        paths[-1].write_text("t\n" + "\n".join(CELLS[:k]) + "\n\n1 so 5\n\n")
    done = subprocess.run(
        [sys.executable, str(script), *map(str, paths)], capture_output=True, text=True,
        cwd=tmp_path, timeout=120,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [f"{paths[0]} 1 0", f"{paths[1]} 2 1", f"{paths[2]} 3 2"]
