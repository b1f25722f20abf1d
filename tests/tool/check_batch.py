"""revcheck batch, and the bounded line reading it shares with lint.

- 10,000 request lines that mix valid requests, blank lines, lines that are
  not JSON or lack a field, missing files, refused formulas and ids of every
  JSON type, against single runs of the tool: every line but a blank one gets
  one answer, in input order, its id echoed when the id is a string or an
  integer (any other id is bad input); a bad line does not stop the batch;
  and each valid request is answered as `revcheck --json` answers it alone.
- A table of hostile and edge lines, each between two good lines: deep
  nesting, duplicate keys, lines at and past the length bound, large and
  non-integer ids, the byte form of names (a file whose name is not UTF-8),
  names in Greek and Chinese.
- Streaming: a request on an open pipe is answered before the next is sent.
- Loaded sets: the random lines answered alike with the cache, without it
  (--cache-size 0) and at --jobs 1; many distinct sets under a bound that
  keeps few of them; a file rewritten in place (same size, other bytes and
  time) or replaced by a rename (another inode, the same size and time)
  between two lines is measured afresh.
- Native runs only: a failed write ends the batch with one line on standard
  error and exit 1 (SIGPIPE ignored or not); `batch < /dev/zero` and
  `lint /dev/zero` stay in bounded memory and end with one line; a batch
  whose threads cannot all be made goes on with those it has.

usage: check_batch.py TOOL SAMPLE_DIR WORKDIR [--emulator PROGRAM] [--lines N] [--singles N] [--sanitized]
"""
import argparse
import json
import os
import random
import resource
import select
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
from tool_runs import (BOUNDS, EMULATOR_RETRIES, gave_up, pass_on_bound_notes, run_tool,  # noqa: E402
                       start_wine_services)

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
LINE_BYTES_MOST = 64 * 1024
# Time to wait for an answer that streaming should give at once. Generous, as
# emulated runs are slow to start: a batch that does not stream waits for
# the end of its input, which never comes while the test waits.
ANSWER_WAIT = 60


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("sample")
    parser.add_argument("workdir")
    parser.add_argument("--emulator")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--singles", type=int, default=40)
    parser.add_argument("--sanitized", action="store_true",
                        help="the sanitizers' build, which cannot run under a limit on address space")
    return parser.parse_args()


def tool_command(args, *words):
    return ([args.emulator] if args.emulator else []) + [args.tool] + list(words)


def run_batch(args, lines, jobs=4, cache=None, short=False):
    """Runs batch over lines (str or bytes); returns (exit, answers, stderr).
    Emulated, a short batch (short: a line or two) is bounded as a short run
    (REVCHECK_RUN=short), and run again when scripts/run-bounded ended both
    of its tries past that bound: the emulator hung, twice, before the tool
    could answer. A run that ended by itself is never run again, whatever it
    printed: answers missing from it were lost, which the checks report."""
    raw = b"".join((line if isinstance(line, bytes) else line.encode("utf-8")) + b"\n" for line in lines)
    # The requests come from a file, which an emulated run that is ended
    # past its bound and tried again reads anew (scripts/run-bounded).
    requests_path = os.path.join(args.workdir, "requests.jsonl")
    with open(requests_path, "wb") as f:
        f.write(raw)
    words = ["batch", "--jobs", str(jobs)] + (["--cache-size", cache] if cache is not None else [])
    env, timeout, tries = None, 600, 1
    if args.emulator and short:
        env = dict(os.environ, REVCHECK_RUN="short")
        timeout = 2 * (BOUNDS["SHORT_RUN_SECONDS"] + BOUNDS["KILL_GRACE_SECONDS"]) + 60
        tries += EMULATOR_RETRIES
    for attempt in range(tries):
        with open(requests_path, "rb") as requests_file:
            done = subprocess.run(tool_command(args, *words), stdin=requests_file, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env, timeout=timeout)
        notes = pass_on_bound_notes(done.stderr)
        if not gave_up(notes) or attempt + 1 == tries:
            break
        print("an emulated batch passed its bound on both tries; running it again", file=sys.stderr)
    answers = [parse_answer(line) for line in done.stdout.splitlines() if line.strip()]
    return done.returncode, answers, done.stderr


def parse_answer(line):
    """An answer line as JSON; a line that is not (or nests too deep for
    Python) as {"unparsed": its start}, which no check accepts."""
    try:
        return json.loads(line.decode("ascii"))
    except (ValueError, RecursionError):
        return {"unparsed": line[:200]}


def sample_files(args):
    return {name: os.path.join(args.sample, name + ".bin") for name in ("host", "file2", "file3")}


def good_request(args, **fields):
    files = sample_files(args)
    request = {"formula": FORMULAS[0], "host": files["host"], "file2": files["file2"], "file3": files["file3"],
               "version": os.path.join(args.sample, "one.dll")}
    request.update(fields)
    return request


def make_lines(rng, sample, workdir, count):
    files = [os.path.join(sample, name) for name in ("host.bin", "file2.bin", "file3.bin", "one.dll")]
    files += [os.path.join(workdir, "missing.bin"), None]
    lines, requests = [], []
    for i in range(count):
        roll = rng.random()
        if roll < 0.01:
            # Asks nothing, and gets no answer.
            lines.append(rng.choice(["", "   ", "\t"]))
            requests.append(("blank", None))
            continue
        if roll < 0.03:
            # A NUL byte is a byte of its line: the line is not JSON, and the
            # next line is still a line of its own.
            lines.append(rng.choice(["not json", "{", "[1,2]", "\"text\"", "{\"formula\": 4}",
                                     "{\"formula\": null}\x00x"]))
            requests.append(("bad", None))
            continue
        request = {"formula": rng.choice(FORMULAS), "host": rng.choice(files), "file2": rng.choice(files),
                   "file3": rng.choice(files)}
        if rng.random() < 0.7:
            request["version"] = rng.choice(files)
        kind = "valid"
        if rng.random() < 0.8:
            request["id"] = rng.choice([i, -i, 2 ** 63 + i, "line-%d" % i, "\u00e9\u4e2d-%d" % i,
                                        [i, "x"], {"n": i}, None, 1.5, True])
            if not isinstance(request["id"], (int, str)) or isinstance(request["id"], bool):
                kind = "bad-id"
        if roll < 0.06:
            del request[rng.choice(["formula", "host", "file2", "file3"])]
            kind = "bad" if kind == "valid" else kind
        elif roll < 0.07:
            # A string that holds a NUL character names no file and no formula:
            # the library would read it only up to the NUL.
            field = rng.choice(["formula", "host", "file2", "file3", "version"])
            request[field] = (request.get(field) or files[0]) + "\x00" + files[1]
            kind = "bad" if kind == "valid" else kind
        requests.append((kind, request))
        lines.append(json.dumps(request))
    return lines, requests


def single_run(args, request):
    command = tool_command(args, "--json")
    host = request["host"]
    command += ["--host", host if host is not None else os.path.join(args.workdir, "no-host")]
    version = request.get("version") or os.path.join(args.workdir, "no-version")
    for path in (version, request["file2"], request["file3"]):
        command.append(path if path is not None else os.path.join(args.workdir, "no-file"))
    if request["formula"] is not None:
        command.append(request["formula"])
    # run_tool runs an emulated run again only when it was ended past its
    # bound on both tries: a run that ended by itself and printed nothing
    # fails the test.
    code, out = run_tool(command, bool(args.emulator))
    if not out.strip():
        raise SystemExit("the tool alone printed nothing (exit %d): %r" % (code, command))
    alone = json.loads(out.strip().splitlines()[-1])
    # A command line holds no null path: a file that the request leaves out
    # is a missing one there, and a file with no path in the batch's answer.
    for i, path in enumerate((host, request["file2"], request["file3"])):
        if path is None and alone["skipped"][i] == "missing":
            alone["skipped"][i] = "no-path"
    return alone


def check_random_lines(args, problems):
    rng = random.Random(20261221)
    lines, requests = make_lines(rng, args.sample, args.workdir, args.lines)
    status, answers, stderr = run_batch(args, lines)
    if status != 0:
        problems.append("batch exited %d: %r" % (status, stderr[-400:]))
    asked = [(line, request) for line, request in zip(lines, requests) if request[0] != "blank"]
    if len(answers) != len(asked):
        problems.append("%d answers to %d lines that ask" % (len(answers), len(asked)))
    checked = 0
    for number, (answer, (line, (kind, body))) in enumerate(zip(answers, asked)):
        if kind != "valid":
            if answer.get("status") != "bad-input" or answer.get("result") != 0 or not answer.get("message"):
                problems.append("request %d: %r answered %r" % (number, line, answer))
            if kind == "bad-id" and "id" in answer:
                problems.append("request %d: a bad id echoed: %r" % (number, answer))
            if kind == "bad" and body is not None and "id" in body and answer.get("id") != body["id"]:
                problems.append("request %d: id %r not echoed: %r" % (number, body["id"], answer))
            continue
        if "id" in body and (answer.get("id") != body["id"] or type(answer.get("id")) is not type(body["id"])):
            problems.append("request %d: id %r not echoed: %r" % (number, body["id"], answer))
        if "id" not in body and "id" in answer:
            problems.append("request %d: an id that was not asked for: %r" % (number, answer))
        if ("version" in answer) != (body.get("version") is not None):
            problems.append("request %d: version given when %r asked" % (number, body.get("version")))
        if checked < args.singles and number % 7 == 0:
            alone = single_run(args, body)
            answer = {k: v for k, v in answer.items() if k != "id"}
            if body.get("version") is None:
                alone = {k: v for k, v in alone.items() if k not in ("version", "stamp")}
            if answer != alone:
                problems.append("request %d: batch %r, alone %r" % (number, answer, alone))
            checked += 1
    print("%d lines, %d answers, %d compared with single runs" % (len(lines), len(answers), checked))
    # The loaded sets change no answer: the same lines measured as files,
    # and by one thread.
    for jobs, cache in ((4, "0"), (1, None)):
        _, other, _ = run_batch(args, lines, jobs=jobs, cache=cache)
        if other != answers:
            differ = [i for i, (a, b) in enumerate(zip(answers, other)) if a != b][:1]
            problems.append("--jobs %d --cache-size %s: %d answers, first difference at %r" % (
                jobs, cache, len(other), differ))


def write_file(path, data, mtime=None):
    with open(path, "wb") as out:
        out.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def check_many_sets_in_a_small_cache(args, problems):
    """Sets of files of 1 to 6 KiB, 60 distinct ones over 400 lines, in a
    cache that keeps about two: evicted and reloaded sets answer as files do."""
    rng = random.Random(5150)
    folder = os.path.join(args.workdir, "many-sets")
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(12):
        names.append(os.path.join(folder, "f%02d.bin" % i))
        write_file(names[-1], bytes(rng.randrange(256) for _ in range(rng.randrange(1024, 6 * 1024))))
    sets = [[rng.choice(names) for _ in range(3)] for _ in range(60)]
    lines = []
    for i in range(400):
        host, file2, file3 = rng.choice(sets)
        lines.append(json.dumps({"id": i, "formula": rng.choice(FORMULAS[:3]), "host": host, "file2": file2,
                                 "file3": file3}))
    _, expected, _ = run_batch(args, lines, jobs=4, cache="0")
    for jobs, cache in ((4, "20K"), (1, "20k"), (4, "1")):
        status, answers, stderr = run_batch(args, lines, jobs=jobs, cache=cache)
        if status != 0 or answers != expected or len(answers) != len(lines):
            problems.append("many sets, --jobs %d --cache-size %s: exit %d, %d answers %s (%r)" % (
                jobs, cache, status, len(answers), "equal" if answers == expected else "differ", stderr[-200:]))
    print("%d lines over %d sets in a small cache" % (len(lines), len(sets)))


def check_replaced_files(args, problems):
    """A batch on an open pipe measures a set, its file changes, the next
    line names it again: the answer is the new file's."""
    folder = os.path.join(args.workdir, "replaced")
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "file2.bin")
    other = os.path.join(folder, "file2.next")
    rng = random.Random(77)
    contents = [bytes(rng.randrange(256) for _ in range(4096)) for _ in range(3)]
    write_file(target, contents[0], 1000000000)
    request = json.dumps(good_request(args, file2=target))
    # The first change keeps the inode and size, the second the size and
    # last-write time (the rename brings another inode).
    changes = [lambda: write_file(target, contents[1], 1000000100),
               lambda: (write_file(other, contents[2], 1000000100), os.replace(other, target))]
    # An emulated coprocess's answers must come as they are written, not
    # when it ends (scripts/run-bounded).
    env = dict(os.environ, REVCHECK_RUN="stream")
    for jobs in ("1", "4"):
        write_file(target, contents[0], 1000000000)
        process = subprocess.Popen(tool_command(args, "batch", "--jobs", jobs), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        seen = []
        for step in range(len(changes) + 1):
            if step > 0:
                changes[step - 1]()
            process.stdin.write(request.encode("ascii") + b"\n")
            process.stdin.flush()
            answer = read_line_within(process.stdout, ANSWER_WAIT)
            seen.append(json.loads(answer) if answer else None)
            _, alone, _ = run_batch(args, [request], jobs=1, cache="0", short=True)
            if seen[-1] is None or [seen[-1]] != alone:
                problems.append("--jobs %s, after change %d: answered %r, measured as files %r" % (
                    jobs, step, seen[-1], alone))
        process.stdin.close()
        process.wait(timeout=ANSWER_WAIT)
        process.stdout.close()
        process.stderr.close()
        checksums = [answer and answer.get("checksum") for answer in seen]
        if len(set(checksums)) != len(checksums):
            problems.append("--jobs %s: the changed files gave checksums %r, not three" % (jobs, checksums))


def padded(request, total):
    """request as a JSON line of exactly total bytes, by a field it ignores."""
    line = json.dumps(dict(request, pad=""))
    return line.replace("\"pad\": \"\"", "\"pad\": \"%s\"" % ("p" * (total - len(line))))


def nested(depth):
    return "[" * depth + "]" * depth


def byte_form(name):
    """The answers' form of a name: one character per byte."""
    return name.decode("latin-1")


def in_byte_form(request, field, name):
    """request with field given in its byte form instead."""
    request = {k: v for k, v in request.items() if k != field}
    request[field + "_bytes"] = byte_form(name)
    return request


def fixture_table(args):
    """(label, line, expected) where expected is "ok", with the checksum of
    the good request, or "ok-other" (measured, any checksum), or
    ("bad", message part), or ("skipped", the answer's skipped with status
    ok), or ("file-skipped", message part); an optional fourth item is the id
    the answer must echo (absent: no id)."""
    files = sample_files(args)
    plain = json.dumps(good_request(args))
    missing = os.path.join(args.workdir, "missing.bin")
    table = [
        ("nested id", "{\"id\":%s,\"formula\":null}" % nested(20000), ("bad", "nests"), None),
        ("nested 17 deep", "{\"x\":%s,%s" % (nested(16), plain[1:]), ("bad", "nests"), None),
        ("nested 16 deep", "{\"x\":%s,%s" % (nested(15), plain[1:]), "ok", None),
        ("brackets in a string", json.dumps(good_request(args, x="[" * 100 + "\\\"{")), "ok", None),
        ("duplicate formula", "{\"formula\":\"4 A=A^D\",%s" % plain[1:], ("bad", "twice"), None),
        ("duplicate id", "{\"id\":1,\"id\":2,%s" % plain[1:], ("bad", "twice"), None),
        ("duplicate in a nested object", "{\"x\":{\"a\":1,\"a\":2},%s" % plain[1:], ("bad", "twice"), None),
        ("same key in two objects", "{\"x\":{\"a\":1},\"y\":{\"a\":2},%s" % plain[1:], "ok", None),
        ("1 MiB line", padded(good_request(args, id=7), 1 << 20), ("bad", "longer than 65536"), None),
        ("line at the bound", padded(good_request(args, id=8), LINE_BYTES_MOST), "ok", 8),
        ("line at the bound, CR LF", padded(good_request(args, id=9), LINE_BYTES_MOST) + "\r", "ok", 9),
        ("line past the bound", padded(good_request(args, id=10), LINE_BYTES_MOST + 1), ("bad", "longer"), None),
        ("largest id", json.dumps(good_request(args, id=2 ** 64 - 1)), "ok", 2 ** 64 - 1),
        ("smallest id", json.dumps(good_request(args, id=-2 ** 63)), "ok", -2 ** 63),
        ("id past 64 bits", json.dumps(good_request(args, id=2 ** 64)), ("bad", "\"id\""), None),
        ("id below 64 bits", json.dumps(good_request(args, id=-2 ** 63 - 1)), ("bad", "\"id\""), None),
        ("fractional id", json.dumps(good_request(args, id=1.5)), ("bad", "\"id\""), None),
        ("integral float id", plain[:-1] + ",\"id\":1.0}", ("bad", "\"id\""), None),
        ("exponent id", plain[:-1] + ",\"id\":1e3}", ("bad", "\"id\""), None),
        ("null id", json.dumps(good_request(args, id=None)), ("bad", "\"id\""), None),
        ("boolean id", json.dumps(good_request(args, id=False)), ("bad", "\"id\""), None),
        ("array id", json.dumps(good_request(args, id=[1])), ("bad", "\"id\""), None),
        ("string id", json.dumps(good_request(args, id="\u00e9 \"q\" \u4e2d\U0001F600")), "ok",
         "\u00e9 \"q\" \u4e2d\U0001F600"),
        ("host in byte form", json.dumps(in_byte_form(good_request(args, id=11), "host", os.fsencode(files["host"]))),
         "ok", 11),
        ("formula in byte form",
         json.dumps(in_byte_form(good_request(args, id=13), "formula", FORMULAS[0].encode("ascii"))), "ok", 13),
        ("both forms, one null", json.dumps(dict(good_request(args), formula=None, formula_bytes=FORMULAS[0])),
         ("bad", "both"), None),
        ("both forms", json.dumps(dict(good_request(args, id=12), host_bytes=files["host"])), ("bad", "both"), 12),
        ("byte form above U+00FF", json.dumps(in_byte_form(good_request(args), "file2", b"x") | {"file2_bytes": "\u0100"}),
         ("bad", "U+00FF"), None),
        ("NUL in byte form", json.dumps(in_byte_form(good_request(args), "file3", b"a\0b")), ("bad", "NUL"), None),
        ("byte form missing", json.dumps({k: v for k, v in good_request(args).items() if k != "file3"}),
         ("bad", "file3_bytes"), None),
        # require_all: a file the request names and that is skipped fails
        # the answer; a null path names none.
        ("require_all, all measured", json.dumps(good_request(args, require_all=True)), "ok", None),
        ("require_all, file2 missing", json.dumps(good_request(args, file2=missing, require_all=True)),
         ("file-skipped", "file2 was skipped (missing)"), None),
        ("require_all, host a folder", json.dumps(good_request(args, host=args.workdir, require_all=True)),
         ("file-skipped", "host was skipped (not-a-regular-file)"), None),
        ("require_all, file3 null", json.dumps(good_request(args, file3=None, require_all=True)),
         ("skipped", [None, None, "no-path"]), None),
        ("require_all false, file2 missing", json.dumps(good_request(args, file2=missing, require_all=False)),
         ("skipped", [None, "missing", None]), None),
        ("require_all not a boolean", json.dumps(good_request(args, require_all=1)), ("bad", "require_all"), None),
    ]
    # Names in Greek and Chinese (on Windows outside the ANSI code page)
    # reach the library as the UTF-8 of the JSON strings: a copy of the
    # sample there gives the sample's answer.
    unicode_files = {}
    for field, path in files.items():
        unicode_files[field] = os.path.join(args.workdir, "δείγμα-样本", os.path.basename(path))
        os.makedirs(os.path.dirname(unicode_files[field]), exist_ok=True)
        shutil.copyfile(path, unicode_files[field])
    table.append(("names in Greek and Chinese", json.dumps(good_request(args, id=15, **unicode_files)), "ok", 15))
    if not args.emulator:
        # A name that is not UTF-8, as the answers print it, sent back: the
        # file is measured, and its stamp gives the same bytes.
        name = b"\xff\xfe-not-utf8-\xc3.bin"
        path = os.path.join(os.fsencode(args.workdir), name)
        with open(path, "wb") as f:
            f.write(bytes(range(256)) * 8)
        request = in_byte_form(in_byte_form(good_request(args, id=14), "host", path), "version", path)
        table.append(("a name that is not UTF-8", json.dumps(request), "ok-other", 14))
    return table


def check_fixture_table(args, problems):
    good = json.dumps(good_request(args, id="good"))
    lines = [good]
    for _, line, _, _ in fixture_table(args):
        lines += [line, good]
    status, answers, stderr = run_batch(args, lines)
    table = fixture_table(args)
    if status != 0 or len(answers) != 2 * len(table) + 1:
        problems.append("fixture table: exit %d, %d answers to %d lines: %r" % (
            status, len(answers), 2 * len(table) + 1, stderr[-400:]))
        return
    reference = answers[0]
    if reference.get("status") != "ok":
        problems.append("fixture table: the good line answered %r" % reference)
    for number, (label, line, expected, id_echoed) in enumerate(table):
        answer, after = answers[2 * number + 1], answers[2 * number + 2]
        if after != reference:
            problems.append("%s: the good line after it answered %r" % (label, after))
        if id_echoed is None and "id" in answer:
            problems.append("%s: an id echoed: %r" % (label, answer))
        if id_echoed is not None and (answer.get("id") != id_echoed or type(answer.get("id")) is not type(id_echoed)):
            problems.append("%s: id %r not echoed exactly: %r" % (label, id_echoed, answer))
        if expected == "ok":
            body = {k: v for k, v in answer.items() if k != "id"}
            if body != {k: v for k, v in reference.items() if k != "id"}:
                problems.append("%s: answered %r" % (label, answer))
        elif expected == "ok-other":
            if answer.get("status") != "ok" or answer.get("measured") != [True, True, True]:
                problems.append("%s: answered %r" % (label, answer))
            elif not answer.get("stamp", "").encode("latin-1").startswith(b"\xff\xfe-not-utf8-\xc3"):
                problems.append("%s: stamp %r" % (label, answer.get("stamp")))
        elif expected[0] == "skipped":
            if answer.get("status") != "ok" or answer.get("skipped") != expected[1]:
                problems.append("%s: answered %r" % (label, answer))
        elif expected[0] == "file-skipped":
            if (answer.get("status"), answer.get("result"), answer.get("checksum")) != \
                    ("file-skipped", 0, "0x00000000") or expected[1] not in answer.get("message", ""):
                problems.append("%s: answered %r" % (label, answer))
        elif answer.get("status") != "bad-input" or expected[1] not in answer.get("message", ""):
            problems.append("%s: answered %r, not bad-input with %r" % (label, answer, expected[1]))
    print("%d lines of the fixture table" % len(table))


def read_line_within(stream, seconds):
    """One line from a pipe, or None when none comes within seconds."""
    deadline = time.monotonic() + seconds
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return None
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            return data or None
        data += chunk
    return data


def check_streaming(args, problems):
    """A coprocess sends one request at a time and waits for its answer."""
    # An emulated coprocess's answers must come as they are written, not
    # when it ends (scripts/run-bounded).
    env = dict(os.environ, REVCHECK_RUN="stream")
    for jobs in ("1", "4"):
        process = subprocess.Popen(tool_command(args, "batch", "--jobs", jobs), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        for number, request in enumerate(["", json.dumps(good_request(args, id=1)), "",
                                          json.dumps(good_request(args, id=2, formula="4 A=A^D"))]):
            process.stdin.write(request.encode("ascii") + b"\n")
            process.stdin.flush()
            if not request:
                continue  # a blank line is answered by nothing
            answer = read_line_within(process.stdout, ANSWER_WAIT)
            if answer is None or json.loads(answer).get("id") != (1 if number == 1 else 2):
                problems.append("--jobs %s: request %d on an open pipe answered %r" % (jobs, number, answer))
                break
        process.stdin.close()
        rest = process.stdout.read()
        status = process.wait(timeout=ANSWER_WAIT)
        if status != 0 or rest.strip():
            problems.append("--jobs %s: at the end of the input: exit %d, more output %r" % (jobs, status, rest))
        process.stdout.close()
        process.stderr.close()


def check_write_failures(args, problems):
    """The first failed write ends the batch: exit 1, one line on standard error."""
    request = (json.dumps(good_request(args)) + "\n").encode("ascii")
    with open("/dev/full", "wb") as full:
        done = subprocess.run([args.tool, "batch"], input=request * 3, stdout=full, stderr=subprocess.PIPE,
                              timeout=60)
    if done.returncode != 1 or done.stderr.count(b"\n") != 1 or b"cannot write the answers" not in done.stderr:
        problems.append("batch to a full disk: exit %d, %r" % (done.returncode, done.stderr))
    # A reader that goes away after one answer, with SIGPIPE as it comes and
    # ignored, while the input goes on without end.
    for jobs in ("1", "4"):
        for ignore in (False, True):
            process = subprocess.Popen(
                [args.tool, "batch", "--jobs", jobs], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE,
                preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignore else None)

            def feed():
                try:
                    while True:
                        process.stdin.write(request * 64)
                        process.stdin.flush()
                except (BrokenPipeError, ValueError, OSError):
                    pass

            feeder = threading.Thread(target=feed, daemon=True)
            feeder.start()
            first = read_line_within(process.stdout, ANSWER_WAIT)
            process.stdout.close()
            try:
                status = process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                status = "still running"
            errors = process.stderr.read()
            process.stderr.close()
            feeder.join(timeout=10)
            if first is None or status != 1 or errors.count(b"\n") != 1 or b"cannot write" not in errors:
                problems.append("--jobs %s, SIGPIPE %s, reader gone: exit %s, %r" % (
                    jobs, "ignored" if ignore else "as it comes", status, errors))


def memory_peak_kib(pid):
    """The peak resident set of a running process since it started its
    program (VmHWM: not what the process that started it held before)."""
    with open("/proc/%d/status" % pid) as status:
        return int(next(line for line in status if line.startswith("VmHWM:")).split()[1])


def check_bounded_memory(args, problems):
    """Input without line ends is read in bounded memory, and ends with one
    line on standard error after one answer for the line. Zeros come through
    a pipe, so that the peak is read while the tool waits for more; then
    /dev/zero itself."""
    process = subprocess.Popen([args.tool, "batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    process.stdin.write((json.dumps(good_request(args)) + "\n").encode("ascii"))
    process.stdin.flush()
    read_line_within(process.stdout, ANSWER_WAIT)
    baseline = memory_peak_kib(process.pid)
    process.stdin.close()
    process.wait(timeout=60)
    process.stdout.close()
    zeros = bytes(1 << 20)
    for label, words, exit_expected in (("batch", ["batch"], 1), ("lint", ["lint", "-"], 2)):
        process = subprocess.Popen([args.tool] + words, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        peak = None
        try:
            for _ in range(48):
                process.stdin.write(zeros)
            process.stdin.flush()
            # The pipe holds little: the tool has read nearly all of it by now.
            peak = memory_peak_kib(process.pid)
            # Twice the run a line may have: a tool that read on would have
            # stopped long before; one that keeps reading stops at the end.
            for _ in range(128 - 48):
                process.stdin.write(zeros)
            process.stdin.close()
        except BrokenPipeError:
            pass
        out, err = process.stdout.read(), process.stderr.read()
        status = process.wait(timeout=60)
        process.stdout.close()
        process.stderr.close()
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        if peak is None or peak - baseline > 8 * 1024:
            problems.append("%s of zeros: %s KiB at the peak, %d KiB after one request" % (label, peak, baseline))
        else:
            print("%s of 48 MiB of zeros: peak %d KiB, %d KiB above one request" % (label, peak, peak - baseline))
        for source, (status, out, err) in (("a pipe of zeros", (status, out, err)),
                                           ("/dev/zero", run_zero(args, words))):
            lines = out.splitlines()
            if status != exit_expected or err.count(b"\n") != 1 or b"without a line end" not in err:
                problems.append("%s from %s: exit %s, %r" % (label, source, status, err))
            if len(lines) != 1 or b"longer than 65536" not in lines[0]:
                problems.append("%s from %s: answered %r" % (label, source, out[:400]))


def run_zero(args, words):
    """(exit, stdout, stderr) of words run over /dev/zero; ("no end", ...)
    when they read on for longer than reading the bound's 64 MiB takes."""
    with open("/dev/zero", "rb") as zero:
        try:
            done = subprocess.run([args.tool] + words, stdin=zero, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=30)
        except subprocess.TimeoutExpired:
            return "no end", b"", b""
    return done.returncode, done.stdout, done.stderr


def check_threads_that_cannot_be_made(args, problems):
    """Under a limit on address space that leaves room for a few thread
    stacks, or for none, --jobs 256 measures with the threads it could make,
    or with its own alone."""
    request = json.dumps(good_request(args, id=1))
    process = subprocess.Popen([args.tool, "batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    process.stdin.write(request.encode("ascii") + b"\n")
    process.stdin.flush()
    first = read_line_within(process.stdout, ANSWER_WAIT)
    with open("/proc/%d/status" % process.pid) as status:
        size = int(next(line for line in status if line.startswith("VmPeak:")).split()[1]) << 10
    process.stdin.close()
    process.wait(timeout=60)
    process.stdout.close()
    if first is None:
        problems.append("threads: no answer to a request on an open pipe")
        return
    reference = json.loads(first)
    stack = 32 << 20
    # Room for one or two stacks beside what one request needs, then for none.
    for room, made in ((size + (80 << 20), b"of 256 threads could be made"), (size + (20 << 20), b"0 of 256")):
        def limit():
            resource.setrlimit(resource.RLIMIT_STACK, (stack, stack))
            resource.setrlimit(resource.RLIMIT_AS, (room, room))

        lines = (request + "\n") * 500
        done = subprocess.run([args.tool, "batch", "--jobs", "256"], input=lines.encode("ascii"),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit, timeout=120)
        answers = [json.loads(line) for line in done.stdout.splitlines()]
        if (done.returncode != 0 or answers != [reference] * 500 or done.stderr.count(b"\n") != 1
                or made not in done.stderr):
            problems.append("--jobs 256 under a limit: exit %d, %d answers, %r, first %r" % (
                done.returncode, len(answers), done.stderr[-400:], answers[:1]))
        print("--jobs 256 in %d MiB: %r" % (room >> 20, done.stderr.strip()))


def main():
    args = parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    start_wine_services(args.emulator)
    problems = []
    check_random_lines(args, problems)
    check_fixture_table(args, problems)
    check_streaming(args, problems)
    check_many_sets_in_a_small_cache(args, problems)
    check_replaced_files(args, problems)
    # Native runs only: an emulator may open its input itself, handle a
    # closed pipe its own way, and need more memory than the tool.
    if not args.emulator:
        # Standard input that cannot be read (a folder) is a failure, not an
        # empty batch.
        folder = os.open(args.workdir, os.O_RDONLY)
        unread = subprocess.run([args.tool, "batch"], stdin=folder, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        os.close(folder)
        if unread.returncode != 1 or unread.stdout or b"cannot read" not in unread.stderr:
            problems.append("batch reading a folder: exit %d, %r" % (unread.returncode, unread.stderr))
        check_write_failures(args, problems)
        check_bounded_memory(args, problems)
        if not args.sanitized:
            check_threads_that_cannot_be_made(args, problems)
    for problem in problems[:20]:
        print(problem)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
