"""What a Python user looks for: docstrings on every public name, examples
that run, type information."""
import doctest
import inspect
import os

import pytest

import quor
import quor._compressor
import quor.numcodecs

try:
    import quor.hdf5
    MODULES = (quor, quor.numcodecs, quor.hdf5)
except (ImportError, FileNotFoundError):  # no h5py, or no plugin
    MODULES = (quor, quor.numcodecs)


def public_names():
    for module in MODULES:
        for name in getattr(module, "__all__", None) or [n for n in vars(module) if not n.startswith("_")]:
            value = getattr(module, name)
            if inspect.ismodule(value) or not (inspect.isclass(value) or inspect.isfunction(value)):
                continue
            if value.__module__.startswith("quor"):
                yield f"{module.__name__}.{name}", value
                for member_name, member in vars(value).items() if inspect.isclass(value) else ():
                    if not member_name.startswith("_") and (inspect.isfunction(member) or isinstance(member, property)):
                        yield f"{module.__name__}.{name}.{member_name}", member


@pytest.mark.parametrize("name, value", list(public_names()), ids=lambda v: v if isinstance(v, str) else "")
def test_every_public_name_has_a_docstring(name, value):
    assert inspect.getdoc(value), name


@pytest.mark.parametrize("module", [quor, quor._compressor, quor.numcodecs])
def test_the_examples_run(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert failures == 0


def test_help_shows_an_example_and_the_package_is_typed():
    assert ">>> block = quor.compress(values)" in quor.__doc__
    assert os.path.isfile(os.path.join(os.path.dirname(quor.__file__), "py.typed"))
    assert inspect.signature(quor.decompress).return_annotation != inspect.Signature.empty
