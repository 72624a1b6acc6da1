"""The module must load on every Python from 3.9 on: it may use the 3.9 stable ABI only."""

import pathlib
import re
import shutil
import subprocess

import pytest

import quarvel

ALLOWED = {
    line
    for line in (pathlib.Path(__file__).parent / "stable_abi_3_9.txt").read_text().splitlines()
    if line and not line.startswith("#")
}


def dynamic_symbols(*options):
    nm = shutil.which("nm")
    if nm is None:
        pytest.fail("nm (binutils) is needed to read the module's symbols")
    listing = subprocess.run(
        [nm, "-D", *options, quarvel.__file__], capture_output=True, text=True, check=True
    )
    return {line.split()[-1].split("@")[0] for line in listing.stdout.splitlines()}


def test_module_file_is_the_abi3_one():
    assert pathlib.Path(quarvel.__file__).name == "quarvel.abi3.so"


def test_interpreter_symbols_are_in_the_3_9_stable_abi():
    used = {name for name in dynamic_symbols("--undefined-only") if re.match(r"_?Py", name)}
    assert used, "the module imports no interpreter symbol at all"
    assert sorted(used - ALLOWED) == []


def test_only_the_entry_point_is_exported():
    assert dynamic_symbols("--defined-only") == {"PyInit_quarvel"}
