"""The examples of docs/python.md and the README are what the module gives."""

import doctest

from conftest import SOURCE


def test_the_tour_runs(monkeypatch):
    monkeypatch.chdir(SOURCE)
    failed, attempted = doctest.testfile(
        str(SOURCE / "docs/python.md"), module_relative=False, optionflags=doctest.ELLIPSIS
    )
    assert attempted >= 20, "the examples were not found"
    assert failed == 0


def test_the_readme_example_runs(monkeypatch):
    monkeypatch.chdir(SOURCE)
    failed, attempted = doctest.testfile(str(SOURCE / "README.md"), module_relative=False)
    assert attempted >= 3, "the README's Python example was not found"
    assert failed == 0
