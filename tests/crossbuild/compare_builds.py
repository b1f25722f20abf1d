"""Runs the same generated formulas and files through two builds of the
revcheck tool, the 32-bit one and the 64-bit one, and compares what they
print: the checksum path (revcheck --host ... --json) and the compile view
(revcheck compile --json), output and exit status, character for character.
The 64-bit build runs the 32-bit build's code below 4 GiB, so nothing may
differ. Formulas come from the model test's generator, over the whole
language (the refused forms included: both builds must refuse them alike).

usage: compare_builds.py TOOL REFERENCE_TOOL [--count N] [--seed N] [--workdir DIR]
                         [--emulator PROGRAM] [--reference-emulator PROGRAM]
                         [--without-disassembly]

The two Windows builds run under Wine: --emulator runs TOOL (scripts/wine64-run)
and --reference-emulator runs REFERENCE_TOOL (scripts/wine-run); the emulated
Linux builds run TOOL under qemu. --without-disassembly is for a TOOL built
without Capstone: the compile view's "disassembly" list, which only a tool
with Capstone prints, is cut from the reference's output before comparing.

Exits 77 (skipped) when REFERENCE_TOOL does not exist.
"""
import argparse
import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
from check_tool import formula  # noqa: E402
from tool_runs import run_tool, start_wine_services  # noqa: E402

SKIPPED = 77


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def without_disassembly(output):
    """output with its "disassembly" list (and the comma before it) cut out."""
    key = ',"disassembly":'
    start = output.find(key)
    if start < 0:
        return output
    _, end = json.JSONDecoder().raw_decode(output, start + len(key))
    return output[:start] + output[end:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("reference")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--workdir", default="cross-build")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--reference-emulator", default="")
    parser.add_argument("--without-disassembly", action="store_true")
    args = parser.parse_args()
    if not os.path.isfile(args.reference):
        print("cross-build test skipped: no reference tool at %s (build the 32-bit preset there, "
              "or point REVCHECK_REFERENCE_BUILD_DIR at a 32-bit build tree)" % args.reference)
        return SKIPPED
    tool = ([args.emulator] if args.emulator else []) + [args.tool]
    reference = ([args.reference_emulator] if args.reference_emulator else []) + [args.reference]
    start_wine_services(args.emulator)
    start_wine_services(args.reference_emulator)
    rng = random.Random(args.seed)
    os.makedirs(args.workdir, exist_ok=True)
    failures = 0
    compared = 0

    for case in range(args.count):
        # Files of every kind of length: none, shorter than a block, whole
        # blocks, a remainder; words small enough to keep index sums near.
        paths = []
        for name in ("host", "file2", "file3"):
            size = rng.choice([0, rng.randint(1, 1023), 1024, 2048, rng.randint(1025, 6000)])
            if rng.random() < 0.5:
                data = bytes(rng.getrandbits(8) for _ in range(size))
            else:
                data = bytes(rng.getrandbits(4) if i % 4 == 0 else 0 for i in range(size))
            path = os.path.join(args.workdir, "%s.bin" % name)
            write_file(path, data)
            paths.append(path)
        version = rng.choice([paths[1], os.path.join(args.workdir, "missing.dll")])
        text = formula(rng, full=rng.random() < 0.5)
        for command in (["--json", "--host", paths[0], version, paths[1], paths[2], text],
                        ["compile", "--json", text]):
            compared += 1
            got = run_tool(tool + command, bool(args.emulator))
            want = run_tool(reference + command, bool(args.reference_emulator))
            if args.without_disassembly:
                want = (want[0], without_disassembly(want[1]))
            if got != want:
                failures += 1
                print("builds differ on %r:\n  64-bit exit %d: %s\n  32-bit exit %d: %s" % (
                    command, got[0], got[1].strip(), want[0], want[1].strip()))

    print("%d formulas, %d tool runs compared, %d differences" % (args.count, compared, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
