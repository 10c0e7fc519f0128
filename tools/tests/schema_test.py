#!/usr/bin/env python3
"""Every --json output of the built kelboard against its schema in docs/schema,
on the samples and on generated boards and repositories.
Usage: schema_test.py TOOL SOURCE_DIR; exit 77 (skipped) without jsonschema,
unless KEL_REQUIRE_ALL_TESTS is set (CI), when a missing validator fails."""
import json
import os
import random
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("jsonschema is not installed (Debian: python3-jsonschema)")
    sys.exit(1 if os.environ.get("KEL_REQUIRE_ALL_TESTS") else 77)

tool, src = sys.argv[1], os.path.abspath(sys.argv[2])
schemas = {}
for name in ("check", "show", "list", "find", "paths"):
    with open(os.path.join(src, "docs", "schema", name + ".schema.json")) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    schemas[name] = jsonschema.Draft202012Validator(schema)

env = {k: v for k, v in os.environ.items() if k not in ("VARDEN_TLK", "KEL_SHARED_SEARCH_PATHS")}
failures = 0
runs = 0


def run(schema, args, stdin=None, statuses=(0, 1)):
    """Runs the tool, in both layouts, and validates what it printed."""
    global failures, runs
    for layout in ("--compact", "--pretty"):
        argv = [tool, "--json", layout] + args
        p = subprocess.run(argv, input=stdin, capture_output=True, env=env, cwd=src)
        runs += 1
        where = " ".join(argv[1:])
        if p.returncode not in statuses:
            print(f"FAIL: {where}: exit status {p.returncode}\n{p.stderr.decode(errors='replace')}")
            failures += 1
            continue
        text = p.stdout.decode("utf-8")
        if layout == "--compact" and text.count("\n") != 1:
            print(f"FAIL: {where}: compact output is not one line")
            failures += 1
        try:
            doc = json.loads(text)
        except ValueError as e:
            print(f"FAIL: {where}: not JSON: {e}")
            failures += 1
            continue
        errors = sorted(schemas[schema].iter_errors(doc), key=lambda e: list(e.path))
        for e in errors[:5]:
            print(f"FAIL: {where}: {'/'.join(map(str, e.path))}: {e.message[:300]}")
        failures += 1 if errors else 0


def generated_board(rng, blocks, faulty):
    """A board with every kind of statement the reader takes, and with
    `faulty` some lines that it rejects."""
    out = ["# generated", "ATTRIBUTE BOARD_NAME = gen", 'ATTRIBUTE DESC = "a board, made up"']
    for b in range(blocks):
        kind = rng.choice(["FPGA", "IO_INTERFACE", "IO_ADAPTER"])
        out += [f"BEGIN {kind}", f"\tATTRIBUTE INSTANCE = blk_{b}"]
        if kind == "IO_INTERFACE":
            out.append(f"\tATTRIBUTE IOTYPE = VRD_{rng.choice(['GPIO', 'DDR', 'UART'])}_V1")
        if kind == "IO_ADAPTER" and b:
            out.append(f"\tATTRIBUTE EXCLUDE_IO_IF = blk_{b - 1}")
        for p in range(rng.randint(0, 3)):
            out.append(f"\tPARAMETER C_P{p} = {rng.randint(0, 99)}, RANGE = (0:{rng.randint(1, 9)}, 10:20)")
        for p in range(rng.randint(0, 6)):
            out.append(f"\tPORT p{b}_{p} = NET_{p}, DIR = {rng.choice('IO')}, CLOCK_FREQ_HZ = ({rng.randint(1, 9)}000000)")
        if faulty and rng.random() < 0.3:
            out.append(rng.choice(["\tPORTS oops", "\tATTRIBUTE = x", "\tPARAMETER C_Q"]))
        out.append("END")
    return "\n".join(out) + "\n"


with tempfile.TemporaryDirectory() as tmp:
    rng = random.Random(14)
    samples = []
    for root, _, files in os.walk(os.path.join(src, "examples")):
        samples += [os.path.join(root, f) for f in files if f.endswith(".vbd")]
    gen = []
    for i in range(6):
        path = os.path.join(tmp, f"gen{i}.vbd")
        with open(path, "w") as f:
            f.write(generated_board(rng, 5 + 20 * i, faulty=i % 2 == 1))
        gen.append(path)
    # Generated repositories: two of boards, one of them with a second version.
    for repo in ("r1", "r2"):
        for i, version in enumerate(("1_00_a", "1_10_a", "2_00_a")):
            name = f"g{i % 2}_board"
            d = os.path.join(tmp, "site", repo, "boards", f"{name}_v{version}", "data")
            os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, f"{name}_v2_2_0.vbd"), "w") as f:
                f.write(generated_board(rng, 4, faulty=repo == "r2" and i == 1))
    site = os.path.join(tmp, "site")
    search = os.path.join(src, "examples", "search")

    for f in samples + gen:
        run("check", ["check", f])
        run("check", ["check", "--strict", f])
        run("show", ["show", f])
    run("check", ["check"] + samples + gen + [os.path.join(tmp, "missing.vbd")], statuses=(2,))
    run("check", ["check", "-Werror", "-W", "dangling-exclude", gen[1]])
    run("check", ["--stdin-name", "staged.vbd", "check", "-"], stdin=open(gen[3], "rb").read())
    run("show", ["show", "-"], stdin=open(samples[0], "rb").read())
    for where in (["--search-path", search], ["--search-path", site], ["--repo", os.path.join(site, "r2")]):
        run("list", ["list"] + where)
        run("list", ["list", "--parse"] + where)
        run("list", ["list", "--parse", "--strict"] + where)
        run("list", ["list", "--where", "IOTYPE=VRD_DDR_V1"] + where)
        run("list", ["list", "g?_*", "--parse"] + where)
        run("paths", ["paths"] + where)
    for args in (["kestrel_s100"], ["kestrel_s100", "1_00_a"], ["pipit_mini"], ["no_such"], ["kestrel_s100", "9_9_z"]):
        run("find", ["find", "--search-path", search] + args)
        run("list", ["find", "--all", "--search-path", search] + args)
        run("show", ["show", "--search-path", search] + args) if args[0] != "no_such" and args[-1] != "9_9_z" else None
    run("find", ["find", "--search-path", site, "g0_board"])
    run("show", ["show", "--search-path", site, "g1_board"])
    run("paths", ["paths"])

print(f"schemas: {runs} outputs checked, {failures} failures")
sys.exit(1 if failures else 0)
