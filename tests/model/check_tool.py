"""Compares the revcheck tool with the independent model on generated
formulas and files: the checksum path (revcheck --host … --json) on formulas
that CheckRevision accepts, and the records after the rewriting passes
(revcheck compile --json) on formulas of the whole language.

usage: check_tool.py TOOL [--emulator PROGRAM] [--count N] [--seed N] [--workdir DIR]
"""
import argparse
import json
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import formula_model as model  # noqa: E402
from tool_runs import run_tool, start_wine_services  # noqa: E402


def operand(rng, full):
    letters = "WSABC01" + ("DT" if full else "")
    letter = rng.choice(letters)
    text = letter
    if letter not in "01":
        if full and rng.random() < 0.15:
            text += rng.choice("WABC")
        if rng.random() < 0.25:
            text += rng.choice("1234")
    return text


def target(rng, full):
    letters = "WABC" + ("SDT" if full else "")
    text = rng.choice(letters)
    if full and rng.random() < 0.1:
        text += rng.choice("WABC")
    if rng.random() < 0.25:
        text += rng.choice("1234")
    return text


def statement(rng, full):
    parts = [target(rng, full), "="]
    for k in range(rng.randint(1, 4)):
        if k:
            roll = rng.random()
            if roll < 0.85:
                parts.append(rng.choice("&|^+-"))
            elif roll < 0.93:
                parts.append(rng.choice("&|^+-") + rng.choice("&|^+-"))
        parts.append(operand(rng, full))
    return "".join(parts)


def formula(rng, full):
    tokens = []
    for seed in "ABC":
        if rng.random() < 0.4:
            tokens.append("%s=%d" % (rng.choice([seed, seed.lower()]), rng.randint(-5, 2**32 + 5)))
    tokens.append(rng.choice("124"))
    for _ in range(rng.randint(1, 5)):
        if rng.random() < 0.15:
            tokens.append(rng.choice("124"))
        tokens.append(statement(rng, full))
    text = tokens[0]
    for t in tokens[1:]:
        text += ("  " if rng.random() < 0.03 else " ") + t
    if rng.random() < 0.2:
        text = text.lower() if rng.random() < 0.5 else text
    return text


def run(command, emulated):
    """The exit code and the JSON object the tool printed last (None if none)."""
    code, out = run_tool(command, emulated)
    lines = [line for line in out.splitlines() if line.startswith("{")]
    try:
        return code, json.loads(lines[-1]) if lines else None
    except ValueError:
        return code, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--workdir", default="model-check")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    prefix = [args.emulator] if args.emulator else []
    emulated = bool(args.emulator)
    start_wine_services(args.emulator)
    os.makedirs(args.workdir, exist_ok=True)
    failures = 0
    compiled = 0

    for case in range(args.count):
        # The checksum path over random files.
        text = formula(rng, full=False)
        datas = []
        paths = []
        for name in ("host", "file2", "file3"):
            size = rng.choice([0, rng.randint(1, 1023), 1024, 2048, rng.randint(1025, 6000)])
            data = bytes(rng.getrandbits(8) for _ in range(size))
            path = os.path.join(args.workdir, "%s.bin" % name)
            with open(path, "wb") as f:
                f.write(data)
            datas.append(data if size else None)
            paths.append(path)
        want = model.check_revision(text, datas)
        code, got = run(prefix + [args.tool, "--json", "--host", paths[0],
                                  os.path.join(args.workdir, "missing.dll"), paths[1], paths[2], text], emulated)
        if got is None or got.get("result") != want[0] or \
                (want[0] and [got.get(k) for k in ("a", "b", "c")] !=
                 ["0x%08X" % v for v in want[1:]]) or (want[0] and code != 0) or (not want[0] and code != 1):
            failures += 1
            print("checksum mismatch for %r: model %s, tool exit %d %s" % (
                text, ["0x%08X" % v for v in want], code, got))

        # The records of a formula of the whole language.
        text = formula(rng, full=True)
        seeds, step = model.parse_seeds(text)
        step = model.DEFAULT_STEP if step is None else step
        upper = "".join(chr(ord(ch) - 32) if "a" <= ch <= "z" else ch for ch in step)
        try:
            records = [model.describe(r) for r in model.compile_formula(upper)] if len(step) <= 255 else None
        except model.CompileError:
            records = None
        code, got = run(prefix + [args.tool, "compile", "--json", text], emulated)
        if records is None:
            ok = got is not None and got.get("result") == 0
        else:
            compiled += 1
            ok = got is not None and got.get("result") == 1 and got.get("final") == records
        if not ok:
            failures += 1
            print("records mismatch for %r: model %s, tool %s" % (text, records, got))

    print("%d cases, %d compiled formulas of the whole language, %d mismatches" % (
        args.count, compiled, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
