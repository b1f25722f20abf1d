"""revcheck batch against single runs of the tool: 10,000 request lines that
mix valid requests, lines that are not JSON or lack a field, missing files,
refused formulas and ids of every JSON type. Every line gets one answer, in
input order, with its id echoed; a bad line does not stop the batch; and each
valid request is answered as `revcheck --json` answers it alone.

usage: check_batch.py TOOL SAMPLE_DIR WORKDIR [--emulator PROGRAM] [--lines N] [--singles N]
"""
import argparse
import json
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
from tool_runs import run_tool, start_wine_services  # noqa: E402

FORMULAS = [
    "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B",
    "2 C=C+S",
    "C=7 1 A=A+S2 C=C^A",
    "4 A=A*S",          # not compiled
    "4 A=A^D",          # unconfined
    "4" + " A=A^S" * 50,  # too long
    "",
    None,
]


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("sample")
    parser.add_argument("workdir")
    parser.add_argument("--emulator")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--singles", type=int, default=40)
    return parser.parse_args()


def make_lines(rng, sample, workdir, count):
    files = [os.path.join(sample, name) for name in ("host.bin", "file2.bin", "file3.bin", "one.dll")]
    files += [os.path.join(workdir, "missing.bin"), None]
    lines, requests = [], []
    for i in range(count):
        roll = rng.random()
        if roll < 0.03:
            # A NUL byte is a byte of its line: the line is not JSON, and the
            # next line is still a line of its own.
            lines.append(rng.choice(["not json", "{", "[1,2]", "", "\"text\"", "{\"formula\": 4}",
                                     "{\"formula\": null}\x00x"]))
            requests.append(None)
            continue
        request = {"formula": rng.choice(FORMULAS), "host": rng.choice(files), "file2": rng.choice(files),
                   "file3": rng.choice(files)}
        if rng.random() < 0.7:
            request["version"] = rng.choice(files)
        if rng.random() < 0.8:
            request["id"] = rng.choice([i, "line-%d" % i, [i, "x"], {"n": i}, None, 1.5, True])
        if roll < 0.06:
            del request[rng.choice(["formula", "host", "file2", "file3"])]
            requests.append(("missing", request))
        elif roll < 0.07:
            # A string that holds a NUL character names no file and no formula:
            # the library would read it only up to the NUL.
            field = rng.choice(["formula", "host", "file2", "file3", "version"])
            request[field] = (request.get(field) or files[0]) + "\x00" + files[1]
            requests.append(("bad", request))
        else:
            requests.append(("valid", request))
        lines.append(json.dumps(request))
    return lines, requests


def single_run(args, request):
    command = ([args.emulator] if args.emulator else []) + [args.tool, "--json"]
    host = request["host"]
    command += ["--host", host if host is not None else os.path.join(args.workdir, "no-host")]
    version = request.get("version") or os.path.join(args.workdir, "no-version")
    for path in (version, request["file2"], request["file3"]):
        command.append(path if path is not None else os.path.join(args.workdir, "no-file"))
    if request["formula"] is not None:
        command.append(request["formula"])
    # run_tool tries an emulated run again when the emulator lost its output.
    _, out = run_tool(command, bool(args.emulator))
    return json.loads(out.strip().splitlines()[-1])


def main():
    args = parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    start_wine_services(args.emulator)
    rng = random.Random(20261221)
    lines, requests = make_lines(rng, args.sample, args.workdir, args.lines)
    command = ([args.emulator] if args.emulator else []) + [args.tool, "batch", "--jobs", "4"]
    done = subprocess.run(command, input=("\n".join(lines) + "\n").encode("utf-8"), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)
    problems = []
    if done.returncode != 0:
        problems.append("batch exited %d: %r" % (done.returncode, done.stderr[-400:]))
    answers = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines() if line.strip()]
    if len(answers) != len(lines):
        problems.append("%d answers to %d lines" % (len(answers), len(lines)))

    # Standard input that cannot be read (a folder) is a failure, not an
    # empty batch. (Native runs only: an emulator may open its input itself.)
    if not args.emulator:
        folder = os.open(args.workdir, os.O_RDONLY)
        unread = subprocess.run([args.tool, "batch"], stdin=folder, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        os.close(folder)
        if unread.returncode != 1 or unread.stdout or b"cannot read" not in unread.stderr:
            problems.append("batch reading a folder: exit %d, %r" % (unread.returncode, unread.stderr))

    checked = 0
    for number, (answer, request) in enumerate(zip(answers, requests)):
        if request is None or request[0] in ("missing", "bad"):
            if answer.get("status") != "bad-input" or answer.get("result") != 0 or not answer.get("message"):
                problems.append("line %d: %r answered %r" % (number, lines[number], answer))
            if request is not None and "id" in request[1] and answer.get("id") != request[1]["id"]:
                problems.append("line %d: id %r not echoed: %r" % (number, request[1]["id"], answer))
            continue
        body = request[1]
        if "id" in body and answer.get("id") != body["id"]:
            problems.append("line %d: id %r not echoed: %r" % (number, body["id"], answer))
        if "id" not in body and "id" in answer:
            problems.append("line %d: an id that was not asked for: %r" % (number, answer))
        if ("version" in answer) != (body.get("version") is not None):
            problems.append("line %d: version given when %r asked" % (number, body.get("version")))
        if checked < args.singles and number % 7 == 0:
            alone = single_run(args, body)
            answer = {k: v for k, v in answer.items() if k != "id"}
            if body.get("version") is None:
                alone = {k: v for k, v in alone.items() if k not in ("version", "stamp")}
            if answer != alone:
                problems.append("line %d: batch %r, alone %r" % (number, answer, alone))
            checked += 1
    for problem in problems[:20]:
        print(problem)
    print("%d lines, %d answers, %d compared with single runs, %d problems" % (
        len(lines), len(answers), checked, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
