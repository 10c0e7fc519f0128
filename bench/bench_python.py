#!/usr/bin/env python3
"""Reading a generated 50 MB board into Python objects, against `kelboard check`.

Target: kelboard.read() of the file takes at most 3 times `kelboard check` on
it. Each run is a fresh process pinned to one CPU (when taskset is there),
best of RUNS, warm cache. Printed: the check's wall time; the read() call
alone; the whole Python process (start, import, read, and freeing the board
at exit); and the ratios.

    BUILD=build-rel /usr/bin/python3 bench/bench_python.py [FILE]

Without FILE the board is generated with BUILD/bench/gen into a fresh
directory below $TMPDIR (or /tmp), removed at the end. The module is the one
of BUILD (BUILD/python), the tool BUILD/tools/kelboard. Use a Release build.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("BUILD", ROOT / "build"))
if not BUILD.is_absolute():
    BUILD = ROOT / BUILD
RUNS = int(os.environ.get("RUNS", "3"))
CPU = os.environ.get("CPU", str(os.cpu_count() - 1))
TARGET = 3.0

# The child: one read into Python objects, timed inside the process. At exit
# the interpreter runs a full collection over the millions of objects and
# frees them: the whole process's figure includes both.
CHILD = """
import sys, time
import kelboard
t0 = time.perf_counter()
board = kelboard.read(sys.argv[1])
t1 = time.perf_counter()
nodes = sum(len(b.ports) + len(b.parameters) + len(b.attributes) for b in board.blocks)
assert board.errors == 0, board.errors
print(t1 - t0, len(board.blocks), nodes)
"""


def pinned(cmd):
    return (["taskset", "-c", CPU] if shutil.which("taskset") else []) + cmd


def wall(cmd, env=None):
    t0 = time.perf_counter()
    done = subprocess.run(pinned(cmd), capture_output=True, text=True, env=env)
    t1 = time.perf_counter()
    if done.returncode != 0:
        sys.exit(f"bench_python: failed ({done.returncode}): {' '.join(cmd)}\n{done.stderr}")
    return t1 - t0, done.stdout


def main():
    tool = BUILD / "tools/kelboard"
    module = BUILD / "python"
    for need in (tool, module / "kelboard"):
        if not need.exists():
            sys.exit(f"bench_python: {need} is missing; build {BUILD} first (Release)")

    data = None
    if len(sys.argv) > 1:
        board = pathlib.Path(sys.argv[1])
    else:
        data = pathlib.Path(tempfile.mkdtemp(prefix="kelbench-py.", dir=os.environ.get("TMPDIR")))
        board = data / "board50.vbd"
        subprocess.run(
            [str(BUILD / "bench/gen"), "board", "--size-mb", "50", "--out", str(board)],
            check=True,
            capture_output=True,
        )
    try:
        size = len(board.read_bytes())  # and a warm cache
        env = dict(os.environ, PYTHONPATH=str(module))
        check = min(wall([str(tool), "check", str(board)])[0] for _ in range(RUNS))
        reads, whole = [], []
        for _ in range(RUNS):
            t, out = wall([sys.executable, "-c", CHILD, str(board)], env)
            read_s, blocks, nodes = out.split()
            reads.append(float(read_s))
            whole.append(t)
        read, process = min(reads), min(whole)
    finally:
        if data:
            shutil.rmtree(data)

    print(f"file: {size / 1e6:.1f} MB, {blocks} blocks, {nodes} top-level nodes")
    print(f"load average: {os.getloadavg()[0]:.2f}, best of {RUNS}, python {sys.version.split()[0]}")
    print(f"{'kelboard check':<36} {check:6.2f} s")
    print(f"{'kelboard.read() (in the process)':<36} {read:6.2f} s  {read / check:4.2f}x")
    print(f"{'python: import, read, free, exit':<36} {process:6.2f} s  {process / check:4.2f}x")
    ok = read / check <= TARGET
    print(f"target: read() <= {TARGET:g} x check: {'holds' if ok else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
