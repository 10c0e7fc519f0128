"""What Python holds stays valid and costs nothing once dropped; threads may read."""

import gc
import os
import sys
import threading
import time

import pytest

import kelboard
from conftest import FAULTY, SAMPLES, SANITIZED, generate, make_board


def resident_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def test_a_board_outlives_its_manager(tmp_path):
    make_board(tmp_path / "r", "wren", "1_00_a", "ATTRIBUTE BOARD_NAME = wren\nBEGIN FPGA\nEND\n")
    man = kelboard.Manager(repos=[str(tmp_path / "r")])
    board = man.find("wren")
    expected = board.to_dict()
    del man
    gc.collect()
    # Another manager over the same repository must not disturb the copy.
    kelboard.Manager(repos=[str(tmp_path / "r")]).find("wren")
    assert board.to_dict() == expected
    assert board.blocks[0].type == "FPGA"


def test_nodes_stay_out_of_the_cycle_collector():
    # Else each full collection walks every node of every board held.
    board = kelboard.read_text(
        "BEGIN FPGA\n  PARAMETER C_A = 1, RANGE = (0:3, 8)\n  PORT p = P, DIR = I\nEND\n"
    )
    (block,) = board.blocks
    port, rng = block.ports[0], block.parameters[0].sub("RANGE")
    assert rng.value == [["0", "3"], ["8"]]
    held = [port, port.subs, port.sub("DIR").subs, block.ports, rng.value, rng.value[0]]
    assert [gc.is_tracked(x) for x in held] == [False] * len(held)


def test_nodes_outlive_their_board():
    board = kelboard.read(FAULTY)
    expected = board.blocks[1].to_dict()
    block, node = board.blocks[1], board.blocks[1].ports[0]
    del board
    gc.collect()
    assert block.to_dict() == expected
    assert node.to_dict() == expected["ports"][0]


@pytest.mark.parametrize(
    "read",
    [
        lambda: kelboard.read(FAULTY),
        lambda: kelboard.read_text(FAULTY.read_bytes()),
        lambda: kelboard.read(FAULTY).check(),
    ],
    ids=["read", "read_text", "check"],
)
def test_ten_thousand_reads_do_not_grow(read):
    for _ in range(1000):
        read()
    gc.collect()
    before = resident_kb(), sys.getallocatedblocks()
    for _ in range(10000):
        read()
    gc.collect()
    # A Python object kept by a lost reference (a few bytes each) shows in the
    # interpreter's own count; the library's memory in the resident size,
    # which a sanitizer's quarantine of freed memory blurs.
    assert sys.getallocatedblocks() - before[1] < 100
    if not SANITIZED:
        assert resident_kb() - before[0] < 1024


def test_lookups_do_not_grow(tmp_path):
    # One manager: the library keeps every manager's repositories until it is
    # unloaded, so pointers into them stay valid.
    make_board(tmp_path / "r", "wren", "1_00_a")
    make_board(tmp_path / "r", "wren", "1_10_a")
    man = kelboard.Manager(repos=[str(tmp_path / "r")])
    lookups = [lambda: man.find("wren"), lambda: man.find_all("wren"), man.boards]
    for _ in range(500):
        for lookup in lookups:
            lookup()
    gc.collect()
    before = resident_kb(), sys.getallocatedblocks()
    for _ in range(5000):
        for lookup in lookups:
            lookup()
    gc.collect()
    assert sys.getallocatedblocks() - before[1] < 100
    if not SANITIZED:
        assert resident_kb() - before[0] < 1024
    assert len(man.boards()) == 2


def test_read_text_leaves_no_file_behind(tmp_path, monkeypatch):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    kelboard.read_text("ATTRIBUTE BOARD_NAME = x\n")
    kelboard.read_text("BEGIN FPGA\n").check()
    assert list(tmp_path.iterdir()) == []


def test_threads_read_side_by_side():
    expected = {p: kelboard.read(p).to_dict() for p in SAMPLES}
    results, errors = [], []

    def work():
        try:
            for _ in range(20):
                for p in SAMPLES:
                    results.append((p, kelboard.read(p).to_dict()))
                kelboard.Manager(search_paths=[str(SAMPLES[0].parents[4])]).boards()
        except Exception as e:  # a failure in a thread must fail the test
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert len(results) == 6 * 20 * len(SAMPLES)
    assert all(doc == expected[p] for p, doc in results)


def test_other_threads_run_while_a_file_is_read(tmp_path):
    path = tmp_path / "big.vbd"
    generate("board", "--size-mb", 8, "--out", path)
    took = []

    def work():
        t0 = time.perf_counter()
        kelboard.read(path)
        took.append(time.perf_counter() - t0)

    reader = threading.Thread(target=work)
    ticks = [time.perf_counter()]
    reader.start()
    while reader.is_alive():
        ticks.append(time.perf_counter())
    reader.join()
    # Only the copy into Python objects holds the interpreter; the reading
    # and the freeing of the document let this thread go on.
    longest = max(b - a for a, b in zip(ticks, ticks[1:]))
    assert longest < 0.8 * took[0], (longest, took[0])
