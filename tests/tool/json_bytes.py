"""The tool's --json output is valid JSON whatever bytes the names and the
formula hold, and gives the exact bytes back: each string's code points are
its bytes (value.encode("latin-1")).

Version files with names of random bytes (not UTF-8, and cut to 31 bytes in
the stamp, inside a character or not) and formulas with random bytes go
through `revcheck --json` and `revcheck compile --json`; every output line
must parse under a strict parser (ASCII only, no lone surrogates), and the
stamp must hold the name's first 31 bytes.

usage: json_bytes.py TOOL WORKDIR [--count N] [--seed S]
"""
import argparse
import json
import os
import random
import subprocess
import sys


def strict_loads(raw):
    text = raw.decode("ascii")  # the output is ASCII: raises otherwise
    return json.loads(text)


def random_name(rng):
    # Any byte but NUL and "/", never "." or ".." alone.
    length = rng.randint(1, 60)
    while True:
        name = bytes(rng.choice([b for b in range(1, 256) if b != 0x2F]) for _ in range(length))
        if name not in (b".", b".."):
            return name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("workdir")
    parser.add_argument("--count", type=int, default=60)
    parser.add_argument("--seed", type=int, default=20261221)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    workdir = os.fsencode(args.workdir)
    os.makedirs(workdir, exist_ok=True)
    empty = os.path.join(workdir, b"empty.bin")
    open(empty, "wb").close()
    failures = 0
    for i in range(args.count):
        name = random_name(rng)
        # Some names are valid UTF-8 of many-byte characters, cut at 31 bytes.
        if i % 4 == 0:
            name = ("\u00e9\u4e2d\U0001F600" * 8).encode("utf-8")[: rng.randint(20, 40)]
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(b"\0" * 1500)
        run = subprocess.run([os.fsencode(args.tool), b"--json", b"--host", empty, path, empty, empty],
                             capture_output=True)
        os.remove(path)
        try:
            out = strict_loads(run.stdout)
            stamp = out["stamp"].encode("latin-1")
            if not stamp.startswith(name[:31] + b" ") or run.returncode != 0:
                raise ValueError("stamp %r for name %r" % (stamp, name))
        except (ValueError, KeyError, UnicodeError) as problem:
            print("name %r: %s\n%r" % (name, problem, run.stdout))
            failures += 1

        formula = b"4 A=A^S " + bytes(rng.randint(1, 255) for _ in range(rng.randint(1, 20)))
        run = subprocess.run([os.fsencode(args.tool), b"compile", b"--json", formula], capture_output=True)
        try:
            out = strict_loads(run.stdout)
            out["reason"].encode("latin-1")
            # The step formula comes back byte for byte, its letters upper case
            # as the compiler reads them (bytes.upper changes ASCII letters only).
            step = out["step"].encode("latin-1")
            if step != formula.upper():
                raise ValueError("step %r for formula %r" % (step, formula))
        except (ValueError, KeyError, UnicodeError) as problem:
            print("formula %r: %s\n%r" % (formula, problem, run.stdout))
            failures += 1
    print("%d names and %d formulas, %d failures" % (args.count, args.count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
