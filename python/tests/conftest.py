"""What the tests share: the source tree, the tool and generator of this build."""

import json
import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("KEL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
TOOL = os.environ.get("KELBOARD_TOOL")
GEN = os.environ.get("KELBENCH_GEN")
SANITIZED = bool(os.environ.get("KEL_SANITIZED"))
SAMPLES = sorted(SOURCE.glob("examples/**/*.vbd"))
FAULTY = SOURCE / "examples/faulty/faulty_board.vbd"

# Lookups must see only what a test gives them, whatever the machine has.
for var in ("VARDEN_TLK", "KEL_SHARED_SEARCH_PATHS"):
    os.environ.pop(var, None)


def pytest_collection_modifyitems(items):
    # A missing sample directory must fail, not leave the tables empty.
    assert SAMPLES, f"no sample boards below {SOURCE}/examples"


def native_env():
    """The environment for the tool and the generator: they carry their own
    sanitizer runtime when they have one, not the interpreter's preloaded one."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def run_tool(*args):
    """The tool's --json output for `args`, parsed."""
    if not TOOL:
        pytest.skip("the kelboard tool is not part of this build")
    done = subprocess.run(
        [TOOL, "--json", *map(str, args)],
        capture_output=True,
        text=True,
        errors="replace",
        env=native_env(),
    )
    assert done.returncode in (0, 1), done.stderr
    return json.loads(done.stdout)


def generate(*args):
    """Runs the benchmark generator; its output is a file or tree below tmp."""
    if not GEN:
        pytest.skip("the benchmark generator is not part of this build")
    subprocess.run([GEN, *map(str, args)], check=True, capture_output=True, env=native_env())


def assert_matches_show(board, *show_args):
    """board.to_dict() is what `kelboard show --json SHOW_ARGS` prints."""
    expected = run_tool("show", *show_args)
    actual = board.to_dict()
    assert actual == expected
    # Key order too: scripts and people read the document top down.
    assert json.dumps(actual) == json.dumps(expected)


def listing(doc, key):
    """A list output's entries, under `key` beside its schema_version."""
    assert doc["schema_version"] == 1
    return doc[key]


def make_board(repo, name, version, text=None):
    """repo/boards/<name>_v<version>/data/<name>_v2_2_0.vbd; returns its path."""
    data = repo / "boards" / f"{name}_v{version}" / "data"
    data.mkdir(parents=True, exist_ok=True)
    path = data / f"{name}_v2_2_0.vbd"
    path.write_text(text if text is not None else f"ATTRIBUTE BOARD_NAME = {name}\n")
    return path
