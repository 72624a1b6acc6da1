"""The repaired wheel: what it carries, and that it runs where no TBB runtime is installed."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import zipfile

import pytest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]

# Run by the fresh venv's interpreter with the system's TBB hidden: whether the system's TBB
# can still be loaded (checked before the module brings its own), where every TBB file mapped
# into the process lies, and what two decks read back as, the second one large enough for the
# worker pool to cut it up.
CHILD = r"""
import ctypes, json, pathlib, sys

try:
    ctypes.CDLL("libtbb.so.12")
    system_tbb = True
except OSError:
    system_tbb = False

import quarvel

small = pathlib.Path(sys.argv[1]).read_text()
big = "big\n" + "".join(f"{i} 0 -{i} imp:n=1\n" for i in range(1, 300_001))
decks = [quarvel.parse(text) for text in (small, big)]
maps = [line.split(maxsplit=5) for line in open("/proc/self/maps")]
print(json.dumps({
    "system_tbb": system_tbb,
    "package": str(pathlib.Path(quarvel.__file__).resolve().parent),
    "tbb_files": sorted({m[5].strip() for m in maps if len(m) == 6 and "libtbb" in m[5]}),
    "cells": [m.num_cells for m in decks],
    "diagnostics": [len(m.diagnostics) for m in decks],
    "same": [m.to_source() == text for m, text in zip(decks, (small, big))],
}))
"""


@pytest.fixture(scope="module")
def wheel():
    path = os.environ.get("QUARVEL_WHEEL")
    if not path or not pathlib.Path(path).is_file():
        pytest.fail("QUARVEL_WHEEL names no wheel file: run `make test-wheel`")
    return pathlib.Path(path)


def run(*command, **options):
    done = subprocess.run(command, capture_output=True, text=True, **options)
    assert done.returncode == 0, f"{command[0]} failed:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def test_tag_is_manylinux_and_the_readme_states_it(wheel):
    tag = re.fullmatch(r"quarvel-[^-]+-cp39-abi3-(manylinux_(\d+)_(\d+))_x86_64\.whl", wheel.name)
    assert tag, wheel.name
    readme = (ROOT / "README.md").read_text()
    assert set(re.findall(r"manylinux_\d+_\d+", readme)) == {tag[1]}
    assert f"glibc {tag[2]}.{tag[3]}" in readme


def test_tbb_runtime_travels_with_its_licence(wheel):
    with zipfile.ZipFile(wheel) as archive:
        libs = [n for n in archive.namelist() if n.startswith("quarvel.libs/")]
        licence = archive.read("quarvel.libs/LICENSE.tbb").decode()
    assert [n for n in libs if re.fullmatch(r"quarvel\.libs/libtbb-\w+\.so\.12[.\d]*", n)]
    assert "Intel Corporation" in licence
    assert "Apache License\n                           Version 2.0" in licence


def test_installed_wheel_runs_with_the_system_tbb_hidden(wheel, tmp_path):
    venv = tmp_path / "venv"
    run(sys.executable, "-m", "venv", str(venv))
    python = venv / "bin" / "python"
    run(str(python), "-m", "pip", "install", "-q", "--no-index", "--no-deps", str(wheel))
    auditor = tmp_path / "hide_tbb.so"
    compiler = os.environ.get("CXX") or shutil.which("c++") or "g++"
    run(compiler, "-std=c++20", "-shared", "-fPIC", "-o", str(auditor), str(HERE / "hide_tbb.cpp"))

    env = dict(os.environ, LD_AUDIT=str(auditor), QUARVEL_KEEP_TBB_UNDER=f"{venv}/")
    env.pop("PYTHONPATH", None)
    out = run(str(python), "-c", CHILD, str(ROOT / "examples" / "small.i"), env=env, cwd=tmp_path)
    seen = json.loads(out)

    assert not seen["system_tbb"], "the system's TBB runtime is still reachable"
    package = pathlib.Path(seen["package"])
    assert package.is_relative_to(venv.resolve())
    assert seen["tbb_files"], "no TBB runtime is mapped"
    for path in seen["tbb_files"]:
        assert pathlib.Path(path).parent == package / "quarvel.libs", path
    assert seen["cells"][1] == 300_000
    assert seen["diagnostics"] == [0, 0]
    assert seen["same"] == [True, True]
