"""Finding boards: a Manager over repositories and search paths, against the tool."""

import pytest

import kelboard
from conftest import SOURCE, assert_matches_show, generate, listing, make_board, run_tool

SEARCH = SOURCE / "examples/search"


@pytest.fixture
def tree(tmp_path):
    """Two repositories of a search path; `b` shadows one board of `a`'s and
    holds three versions of another."""
    top = tmp_path / "top"
    make_board(top / "a", "alpha", "1_00_a")
    make_board(top / "a", "beta", "1_00_a")
    make_board(top / "b", "alpha", "1_00_a", "ATTRIBUTE BOARD_NAME = alpha\nBEGIN FPGA\n")
    for version in ("1_00_a", "2_00_a", "1_10_b"):
        make_board(top / "b", "gamma", version, f"ATTRIBUTE BOARD_NAME = gamma\n# {version}\n")
    direct = tmp_path / "direct"
    make_board(direct, "gamma", "0_90_a")
    return {"search_paths": [str(top)], "repos": [str(direct)]}


def options(where):
    args = []
    for d in where.get("repos", []):
        args += ["--repo", d]
    for d in where.get("search_paths", []):
        args += ["--search-path", d]
    return args


def manager(where, **kw):
    return kelboard.Manager(
        repos=where.get("repos", []), search_paths=where.get("search_paths", []), **kw
    )


@pytest.fixture
def generated(tmp_path):
    generate("tree", "--repos", 3, "--boards", 20, "--seed", 5, "--out", tmp_path / "gen")
    return {"search_paths": [str(tmp_path / "gen")]}


@pytest.fixture(params=["examples", "tree", "generated"])
def where(request):
    if request.param == "examples":
        return {"search_paths": [str(SEARCH)]}
    return request.getfixturevalue(request.param)


def test_boards_are_what_list_gives(where):
    expected = listing(run_tool("list", *options(where)), "boards")
    assert expected, "the tree holds boards"
    assert manager(where).boards() == expected


def test_shadowing_is_reported(tree):
    shadowed = [b for b in manager(tree).boards() if b["shadowed_by"]]
    assert [(b["name"], b["shadowed_by"].rsplit("/", 1)[-1]) for b in shadowed] == [("alpha", "a")]


def test_paths_are_what_paths_gives(tree, monkeypatch, tmp_path):
    shared = tmp_path / "shared"
    make_board(shared / "r", "delta", "1_00_a")
    monkeypatch.setenv("KEL_SHARED_SEARCH_PATHS", str(shared))
    expected = listing(run_tool("paths", *options(tree)), "paths")
    assert [p["origin"] for p in expected] == [
        "option", "shared", "option", "user", "installation"
    ]
    assert manager(tree).paths() == expected


def test_without_defaults_only_what_was_given(tree, monkeypatch, tmp_path):
    monkeypatch.setenv("KEL_SHARED_SEARCH_PATHS", str(tmp_path))
    paths = manager(tree, use_defaults=False).paths()
    assert [(p["origin"], p["kind"]) for p in paths] == [
        ("option", "repository"),
        ("option", "search_path"),
    ]


@pytest.mark.parametrize(
    "name, version",
    [
        ("gamma", None),  # the directly added repository comes first
        ("gamma", "2_00_a"),
        ("gamma", "1_10_b"),
        ("alpha", None),
        ("beta", "1_00_a"),
    ],
)
def test_find_picks_what_the_tool_picks(tree, name, version):
    expected = run_tool("find", *options(tree), name, *([version] if version else []))["board"]
    board = manager(tree).find(name, version)
    assert (board.file, board.version, board.repository) == (
        expected["file"],
        expected["version"],
        expected["repository"],
    )
    assert_matches_show(board, *options(tree), name, *([version] if version else []))


def test_find_gives_the_newest_of_a_search_path(tree):
    board = manager({"search_paths": tree["search_paths"]}).find("gamma")
    assert board.version == "2_00_a"
    assert board.to_dict()["system_attributes"][0]["value"] == "gamma"


@pytest.mark.parametrize("name", ["gamma", "alpha", "beta"])
def test_find_all_is_find_all(tree, name):
    expected = listing(run_tool("find", "--all", *options(tree), name), "boards")
    found = manager(tree).find_all(name)
    assert [(b.file, b.version, b.repository) for b in found] == [
        (e["file"], e["version"], e["repository"]) for e in expected
    ]


def test_a_found_board_with_errors_says_so(tree):
    (board,) = [b for b in manager(tree).find_all("alpha") if b.errors]
    assert board.repository.endswith("/b")
    assert board.diagnostics[-1].severity == "error"


@pytest.mark.parametrize("name, version", [("nothing", None), ("alpha", "9_99_z"), ("", None)])
def test_find_of_what_is_not_there(tree, name, version):
    assert manager(tree).find(name, version) is None


@pytest.mark.parametrize("name", ["nothing", "", "gam"])
def test_find_all_of_what_is_not_there(tree, name):
    assert manager(tree).find_all(name) == []


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda t: {"repos": [str(t / "missing")]}, "not a directory"),
        (lambda t: {"search_paths": [str(t / "missing")]}, "not a directory"),
        (lambda t: {"repos": [str(t), str(t)]}, "given twice"),
        (lambda t: {"search_paths": [str(t), str(t)]}, "given twice"),
    ],
)
def test_what_the_manager_refuses(tmp_path, make, message):
    with pytest.raises(ValueError, match=message):
        manager(make(tmp_path))
