"""Reading boards: the document, its diagnostics, to_dict() and the open errors."""

import os

import pytest

import kelboard
from conftest import FAULTY, SAMPLES, assert_matches_show, generate, run_tool

# Every kind of value the reader makes, and sub-properties.
KINDS = """\
ATTRIBUTE BOARD_NAME = kinds
ATTRIBUTE DESC = 'a board, with a comma'
BEGIN IO_INTERFACE
  ATTRIBUTE INSTANCE = uart_0
  ATTRIBUTE IOTYPE = VRD_UART_V1
  PARAMETER C_BAUD = 9600, RANGE = (9600:115200, 230400)
  PORT clk = CLK, DIR = I, CLOCK_FREQ_HZ = (25000000, 50000000)
  PORT tx = TX, DIR = O, UCF_NET_STRING = (LOC=A1, IOSTANDARD=LVCMOS33)
END
BEGIN IO_INTERFACE
  ATTRIBUTE INSTANCE = uart_0
END
"""


@pytest.fixture
def kinds(tmp_path):
    path = tmp_path / "kinds.vbd"
    path.write_text(KINDS)
    return path


@pytest.mark.parametrize("sample", SAMPLES, ids=lambda p: p.name)
def test_to_dict_is_show_json_on_samples(sample):
    assert_matches_show(kelboard.read(str(sample)), sample)


@pytest.mark.parametrize(
    "args",
    [
        ("board", "--blocks", 4, "--ports", 9, "--seed", 7),
        ("board", "--blocks", 2, "--ports", 30, "--params", 12, "--seed", 99),
        ("wide", "--size-mb", 1, "--many"),
    ],
    ids=["small", "many-params", "wide"],
)
def test_to_dict_is_show_json_on_generated_files(tmp_path, args):
    path = tmp_path / "gen.vbd"
    generate(*args, "--out", path)
    assert_matches_show(kelboard.read(path), path)


def test_to_dict_is_show_json_on_bytes_that_are_not_utf8(tmp_path):
    path = tmp_path / "latin1.vbd"
    path.write_bytes(
        b"ATTRIBUTE BOARD_NAME = caf\xe9\n"
        b"ATTRIBUTE DESC = '\xff\xfe half \xe2\x82'\n"
        b"BEGIN IO_INTERFACE\n  ATTRIBUTE INSTANCE = m\xfcller\nEND\n"
    )
    board = kelboard.read(path)
    assert board.system_attributes[0].value == "caf\ufffd"
    assert_matches_show(board, path)


def test_the_new_keys(kinds):
    doc = kelboard.read(kinds).to_dict()
    assert list(doc) == [
        "schema_version",
        "file",
        "errors",
        "warnings",
        "diagnostics",
        "system_attributes",
        "blocks",
    ]
    assert doc["schema_version"] == 1
    assert [list(b) for b in doc["blocks"]] == [
        ["name", "type", "line", "attributes", "parameters", "ports"]
    ] * 2
    for block in doc["blocks"]:
        blocktype = next(a for a in block["attributes"] if a["name"] == "BLOCKTYPE")
        assert block["type"] == blocktype["value"] == "IO_INTERFACE"


@pytest.mark.parametrize("sample", [*SAMPLES], ids=lambda p: p.name)
def test_diagnostics_are_check_json(sample):
    board = kelboard.read(sample)
    (expected,) = run_tool("check", sample)["files"]
    doc = board.to_dict()
    assert doc["diagnostics"] == expected["diagnostics"]
    assert (doc["errors"], doc["warnings"]) == (expected["errors"], expected["warnings"])
    assert [(d.severity, d.line, d.message, d.check) for d in board.diagnostics] == [
        (d["severity"], d["line"], d["message"], None) for d in expected["diagnostics"]
    ]


def test_the_faulty_sample():
    board = kelboard.read(FAULTY)
    assert (board.errors, board.warnings) == (18, 1)
    expected = (FAULTY.parent / "EXPECTED.txt").read_text().splitlines()
    assert [f"{d.line}: {d.severity}: {d.message}" for d in board.diagnostics] == expected
    assert board.file == str(FAULTY)


def test_values_of_every_kind(kinds):
    board = kelboard.read(kinds)
    assert board.errors == 0
    assert board.system_attribute("DESC").value == "a board, with a comma"
    uart = board.block("uart_0")
    assert (uart.type, uart.line) == ("IO_INTERFACE", 3)
    clk = uart.port("clk")
    assert (clk.name, clk.line, clk.value) == ("clk", 7, "CLK")
    freq = clk.sub("CLOCK_FREQ_HZ")
    assert (freq.value, freq.text) == ([[25000000], [50000000]], "25000000, 50000000")
    assert clk.sub("DIR").value == "I"
    assert uart.port("tx").sub("UCF_NET_STRING").value == ["LOC=A1", "IOSTANDARD=LVCMOS33"]
    rng = uart.parameter("C_BAUD").sub("RANGE")
    assert rng.value == [["9600", "115200"], ["230400"]]
    assert rng.text == "9600:115200, 230400"
    assert clk.text is None
    assert uart.attribute("IOTYPE").value == "VRD_UART_V1"


@pytest.mark.parametrize(
    "lookup",
    [
        lambda b: b.block("no_such_block"),
        lambda b: b.system_attribute("NO_SUCH"),
        lambda b: b.blocks[0].port("nope"),
        lambda b: b.blocks[0].parameter("nope"),
        lambda b: b.blocks[0].attribute("nope"),
        lambda b: b.blocks[0].port("clk").sub("nope"),
    ],
)
def test_a_lookup_that_finds_nothing_is_none(kinds, lookup):
    assert lookup(kelboard.read(kinds)) is None


def test_a_lookup_gives_the_first_of_a_name(kinds):
    board = kelboard.read(kinds)
    assert board.block("uart_0") is board.blocks[0]
    assert board.block("uart_0") is not board.blocks[1]


def test_nodes_are_read_only(kinds):
    node = kelboard.read(kinds).blocks[0].ports[0]
    with pytest.raises(AttributeError):
        node.name = "other"
    with pytest.raises(TypeError):
        kelboard.Node()


def test_node_to_dict_shares_nothing(kinds):
    node = kelboard.read(kinds).block("uart_0").parameter("C_BAUD")
    doc = node.to_dict()
    doc["subs"][0]["value"][0].append("x")
    assert node.subs[0].value == [["9600", "115200"], ["230400"]]


@pytest.mark.parametrize("as_bytes", [False, True])
def test_read_text_is_read(tmp_path, as_bytes):
    text = FAULTY.read_bytes()
    from_text = kelboard.read_text(text if as_bytes else text.decode(), name=str(FAULTY))
    assert from_text.to_dict() == kelboard.read(FAULTY).to_dict()


def test_read_text_names_the_text():
    board = kelboard.read_text("BEGIN FPGA\n")
    assert board.file == "<text>"
    assert board.errors == 1
    assert board.diagnostics[-1].line == 1


def test_read_text_keeps_nul_bytes_as_the_reader_does(tmp_path):
    text = b"ATTRIBUTE BOARD_NAME = a\0b\n"
    path = tmp_path / "nul.vbd"
    path.write_bytes(text)
    assert kelboard.read_text(text, name=str(path)).to_dict() == kelboard.read(path).to_dict()


def test_a_path_object_and_bytes_are_paths(kinds):
    expected = kelboard.read(str(kinds)).to_dict()
    assert kelboard.read(kinds).to_dict() == expected
    assert kelboard.read(os.fsencode(kinds)).to_dict() == expected


def open_error(path):
    """What Python's open() raises for `path`, or None when it opens."""
    try:
        open(path, "rb").close()
    except OSError as e:
        return e
    return None


def missing(tmp_path):
    return tmp_path / "missing.vbd"


def directory(tmp_path):
    return tmp_path


def unreadable(tmp_path):
    path = tmp_path / "locked.vbd"
    path.write_text("ATTRIBUTE BOARD_NAME = x\n")
    path.chmod(0)
    return path


def under_a_file(tmp_path):
    path = tmp_path / "plain"
    path.write_text("")
    return path / "board.vbd"


@pytest.mark.parametrize(
    "make, error",
    [
        (missing, FileNotFoundError),
        (directory, IsADirectoryError),
        (unreadable, PermissionError),
        (under_a_file, NotADirectoryError),
    ],
)
def test_open_errors_are_those_of_open(tmp_path, make, error):
    path = make(tmp_path)
    expected = open_error(path)
    if expected is None:
        # Root opens a file whatever its mode: then so does the reader.
        assert error is PermissionError and os.geteuid() == 0
        assert kelboard.read(path).errors == 0
        return
    assert type(expected) is error
    with pytest.raises(error) as caught:
        kelboard.read(path)
    assert (caught.value.errno, caught.value.strerror, caught.value.filename) == (
        expected.errno,
        expected.strerror,
        str(path),
    )


def test_a_fifo_or_a_device_is_an_oserror(tmp_path):
    fifo = tmp_path / "fifo.vbd"
    os.mkfifo(fifo)
    # Held open for reading and writing, the FIFO does not make the reader wait.
    held = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    try:
        for path in (str(fifo), os.devnull):
            with pytest.raises(OSError) as caught:
                kelboard.read(path)
            assert type(caught.value) is OSError
            assert (caught.value.errno, caught.value.strerror, caught.value.filename) == (
                None,
                "not a regular file",
                path,
            )
    finally:
        os.close(held)


def test_a_nul_in_a_path_is_refused_as_open_refuses_it(kinds):
    with pytest.raises(ValueError, match="embedded null byte"):
        open(f"{kinds}\0.txt")
    with pytest.raises(ValueError, match="embedded null byte"):
        kelboard.read(f"{kinds}\0.txt")


def test_an_empty_name_is_an_oserror():
    with pytest.raises(OSError) as caught:
        kelboard.read("")
    assert (type(caught.value), caught.value.strerror) == (OSError, "no file name given")
