"""Board checks through board.check(): which run, what they give, where it goes."""

import re

import pytest

import kelboard
from conftest import make_board

# One finding for each check named beside its line.
SUSPECT = """\
BEGIN IO_INTERFACE
  ATTRIBUTE INSTANCE = leds
  ATTRIBUTE INSTANCE_NOTE = first
  ATTRIBUTE IOTYPE = VRD_GPIO_V1
  ATTRIBUTE SPEED = HIGH
  PORT led = LED, DIR = Q, CLOCK_FREQ_HZ = (24MHz)
END
BEGIN IO_ADAPTER
  ATTRIBUTE EXCLUDE_IO_IF = no_such_block
END
"""
FOUND = [
    (3, "instance-renamed"),
    (5, "duplicate-speed"),
    (6, "unknown-direction"),
    (6, "number-with-unit"),
    (8, "missing-instance"),
    (9, "dangling-exclude"),
]


@pytest.fixture
def suspect(tmp_path):
    path = tmp_path / "suspect.vbd"
    path.write_text(SUSPECT)
    return path


def found(findings):
    return [(f.line, f.check) for f in findings]


def test_the_list_of_checks():
    names = [name for name, _ in kelboard.checks()]
    assert {check for _, check in FOUND} <= set(names)
    assert all(re.fullmatch(r"[a-z]+(-[a-z]+)*", n) for n in names)
    assert all(description for _, description in kelboard.checks())


def test_strict_runs_every_check(suspect):
    board = kelboard.read(suspect)
    findings = board.check()
    assert found(findings) == FOUND
    assert {f.severity for f in findings} == {"warning"}
    assert board.errors == 0


@pytest.mark.parametrize(
    "kw, expected",
    [
        ({"strict": False}, []),
        ({"strict": False, "enable": ["missing-instance"]}, [(8, "missing-instance")]),
        (
            {"strict": False, "enable": ["missing-instance", "duplicate-speed"]},
            [(5, "duplicate-speed"), (8, "missing-instance")],
        ),
        ({"disable": ["number-with-unit", "unknown-direction"]}, [FOUND[0], FOUND[1], *FOUND[4:]]),
        ({"enable": ["missing-instance"], "disable": ["missing-instance"]}, FOUND[:4] + FOUND[5:]),
    ],
)
def test_which_checks_run(suspect, kw, expected):
    assert found(kelboard.read(suspect).check(**kw)) == expected


@pytest.mark.parametrize("kw", [{"enable": ["no-such-check"]}, {"disable": ["Missing-Instance"]}])
def test_an_unknown_check_is_refused(suspect, kw):
    with pytest.raises(ValueError, match="unknown check"):
        kelboard.read(suspect).check(**kw)


def test_findings_join_the_diagnostics_once(suspect):
    board = kelboard.read(suspect)
    board.check()
    board.check(strict=False, enable=["missing-instance"])
    assert board.warnings == 1
    doc = board.to_dict()
    assert doc["warnings"] == 1
    assert doc["diagnostics"] == [
        {
            "severity": "warning",
            "line": 8,
            "message": board.diagnostics[0].message,
            "check": "missing-instance",
        }
    ]


def test_reader_diagnostics_stay_first_and_have_no_check(tmp_path):
    path = tmp_path / "both.vbd"
    path.write_text("BEGIN IO_ADAPTER\n  PARAMTER C_X = 1\nEND\n")
    board = kelboard.read(path)
    assert [(d.line, d.check) for d in board.diagnostics] == [(2, None)]
    board.check()
    assert [(d.line, d.check) for d in board.diagnostics] == [
        (2, None),
        (1, "missing-instance"),
        (2, "keyword-typo"),
    ]
    assert board.errors == 1


def test_a_text_board_is_checked(suspect):
    board = kelboard.read_text(SUSPECT, name="suspect.vbd")
    assert found(board.check()) == FOUND


def test_a_board_from_a_manager_knows_its_directory(tmp_path):
    make_board(tmp_path / "r", "wren", "1_00_a", "ATTRIBUTE BOARD_NAME = finch\n")
    board = kelboard.Manager(repos=[str(tmp_path / "r")]).find("wren")
    (finding,) = board.check()
    assert finding.check == "board-name-mismatch"
    assert kelboard.read(board.file).check() == []


def test_a_file_gone_since_reading(suspect):
    board = kelboard.read(suspect)
    suspect.unlink()
    with pytest.raises(FileNotFoundError):
        board.check()
    assert board.diagnostics == []
