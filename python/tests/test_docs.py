"""The examples of docs/python.md are what the module gives."""

import doctest

from conftest import SOURCE


def test_the_tour_runs(monkeypatch):
    monkeypatch.chdir(SOURCE)
    failed, attempted = doctest.testfile(
        str(SOURCE / "docs/python.md"), module_relative=False, optionflags=doctest.ELLIPSIS
    )
    assert attempted >= 20, "the examples were not found"
    assert failed == 0
