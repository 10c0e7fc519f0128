"""The stubs describe the module that was built: no name missing on either side."""

import os
import pathlib
import subprocess
import sys

import pytest

import kelboard

if os.environ.get("KEL_REQUIRE_ALL_TESTS"):
    import mypy.stubtest  # noqa: F401  CI must run this test, not skip it
else:
    pytest.importorskip("mypy.stubtest", reason="mypy (Debian: apt-get install mypy) is not installed")


def test_stubs_match_the_module():
    allowlist = pathlib.Path(__file__).with_name("stubtest-allowlist.txt")
    done = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "kelboard", "--allowlist", str(allowlist)],
        capture_output=True,
        text=True,
        cwd=pathlib.Path(kelboard.__file__).parents[1],
    )
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_package_is_typed():
    package = pathlib.Path(kelboard.__file__).parent
    assert (package / "py.typed").is_file()
    assert (package / "__init__.pyi").is_file()
