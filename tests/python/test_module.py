import inspect
import pydoc
import subprocess
import sys
import textwrap

import pytest

import quarvel

# The module's names in the order they are added.
NAMES = [
    "__version__",
    "parse",
    "Model",
    "Cell",
    "Surface",
    "Material",
    "Transform",
    "DataCard",
    "Fill",
    "TransformSpec",
    "Affine",
    "KeywordEntry",
    "CellParam",
    "GeometryTerm",
    "Diagnostic",
    "Problem",
    "Expr",
    "MergeError",
    "ReadError",
    "PanicException",
]

CLASS_DOCS = {
    "Model": "A parsed MCNP model: lossless, typed access, cheap iterative editing.",
    "Cell": "A live handle onto a cell card. Reads reflect current model state; a handle to\n"
    "a removed cell raises `ValueError` on use.",
    "Surface": "A live handle onto a surface card.",
    "Material": "A live handle onto an `Mn` material card.",
    "Transform": "A live handle onto a `TRn` / `*TRn` transform card.",
    "DataCard": "A live handle onto any data card, `Mn` and `TRn` included.",
    "Fill": "A cell's `FILL` value: one universe, or a lattice array.",
    "TransformSpec": "A transform written on a cell: a `TRn` number, or inline values.",
    "Affine": "The map from an auxiliary frame to the main one:\n"
    "`main = rotation \u00b7 aux + translation`. Column `k` of `rotation` is\n"
    "auxiliary axis `k` in main coordinates.",
    "KeywordEntry": "One `keyword [=] values` entry of a data card.",
    "CellParam": "One `keyword[:particle][=]value` entry on a cell card.",
    "GeometryTerm": "One term of a cell's geometry expression, in file order.",
    "Diagnostic": "A problem recorded while parsing; the offending bytes are still preserved.",
    "Problem": "A dangling reference found by `Model.validate`.",
    "Expr": "A cell's geometry as a tree, MCNP's precedence applied.",
}

# Classes that cannot be called at all: the handles and the snapshots that models hand out.
WITHOUT_CONSTRUCTOR = [
    "Cell",
    "Surface",
    "Material",
    "Transform",
    "DataCard",
    "Affine",
    "KeywordEntry",
    "CellParam",
    "GeometryTerm",
    "Diagnostic",
    "Problem",
    "Expr",
]

EXCEPTIONS = {
    "MergeError": "Raised by Model.merge on a shared cell/surface/material/transform id.",
    "ReadError": "A value on a card cannot be read: the message names the problem.",
}


def test_module_attributes_come_in_add_order():
    assert quarvel.__all__ == NAMES
    added = [name for name in vars(quarvel) if name in NAMES]
    assert added == NAMES
    assert quarvel.__version__ == "0.3.16"
    assert quarvel.__doc__ == ""


@pytest.mark.parametrize("name", CLASS_DOCS)
def test_class_shape(name):
    cls = getattr(quarvel, name)
    assert cls.__doc__ == CLASS_DOCS[name]
    assert (cls.__module__, cls.__name__, cls.__qualname__) == ("quarvel", name, name)
    # No instance __dict__ and no weak references.
    assert (cls.__dictoffset__, cls.__weakrefoffset__) == (0, 0)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("name", WITHOUT_CONSTRUCTOR)
def test_class_without_constructor(name):
    cls = getattr(quarvel, name)
    assert cls.__text_signature__ is None
    for args, kwargs in [((), {}), ((1,), {}), ((), {"text": "x"})]:
        with pytest.raises(TypeError) as raised:
            cls(*args, **kwargs)
        assert str(raised.value) == f"No constructor defined for {name}"


@pytest.mark.parametrize("name", EXCEPTIONS)
def test_exceptions_are_value_errors(name):
    cls = getattr(quarvel, name)
    assert cls.__bases__ == (ValueError,)
    assert (cls.__module__, cls.__name__) == ("quarvel", name)
    assert cls.__doc__ == EXCEPTIONS[name]
    with pytest.raises(ValueError) as raised:
        raise cls("message")
    assert raised.value.args == ("message",)


def run(code):
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True
    )


def test_initialising_again_gives_the_same_module():
    done = run(
        """
        import sys, quarvel
        first = quarvel
        del sys.modules["quarvel"]
        import quarvel
        print(quarvel is first, quarvel.Model is first.Model)
        """
    )
    assert done.stdout == "True True\n", done.stderr


def test_sub_interpreters_are_refused():
    pytest.importorskip("_xxsubinterpreters")
    done = run(
        """
        import _xxsubinterpreters as interpreters
        import quarvel
        interpreter = interpreters.create()
        try:
            interpreters.run_string(interpreter, "import quarvel")
        except interpreters.RunFailedError as error:
            print(error)
        """
    )
    assert "ImportError" in done.stdout, done.stderr


def test_import_and_a_small_parse_start_no_thread():
    done = run(
        """
        import quarvel
        quarvel.parse("t\\n1 0 -1\\n\\n1 so 5\\n\\nm1 1001 1\\n").to_source()
        status = open("/proc/self/status").read()
        print([line for line in status.splitlines() if line.startswith("Threads:")][0])
        """
    )
    assert done.stdout.split() == ["Threads:", "1"], done.stderr


def test_every_method_shows_its_signature():
    for name in quarvel.__all__:
        cls = getattr(quarvel, name)
        if not isinstance(cls, type) or issubclass(cls, BaseException):
            continue
        for attribute in vars(cls):
            method = getattr(cls, attribute)
            if attribute.startswith("__") or not callable(method):
                continue
            assert method.__text_signature__ is not None, f"{name}.{attribute}"
            inspect.signature(method)
            pydoc.render_doc(method)
