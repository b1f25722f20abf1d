"""The developer scripts that the emulated suites run through, each copied
into a scratch folder beside stand-ins for what it calls, with bounds of a
second so that every case takes a second or two.

- run-bounded: a run that hangs on its first try is tried again on the same
  standard input, whether a pipe, a socket or a file gave it; a run whose
  standard input is a pipe that is never closed, and which reads none of it,
  ends by itself.
- The tests' run_tool (tests/model/tool_runs.py) runs an emulated run
  again when run-bounded ended both of its tries past their bound, and
  never a run that ended by itself, though it printed nothing.
- with-wineserver: the last suite to leave a prefix stops its server and
  gives up the prefix's lock only once the server has gone.

usage: check_scripts.py SCRIPTS_DIR WORKDIR
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

# hangs-first N FOLDER [WORD...]: reads all of its standard input; its first
# N tries (counted in FOLDER/tries) then hang, and a later one writes what it
# read, then the words as a line.
HANGS_FIRST = """#!/bin/sh
input=$(cat; echo .)
echo >>"$2/tries"
[ "$(wc -l <"$2/tries")" -le "$1" ] && exec sleep 60
printf %s "${input%.}"
shift 2
[ $# = 0 ] || echo "$@"
"""

# A wineserver that, asked to stop (-k), goes a second later, as one does
# that -k had to kill: -w waits until it has gone.
SLOW_SERVER = """#!/bin/sh
running=$WINEPREFIX/server-running
case $1 in
  -p) [ -e "$running" ] && exit 2; : >"$running" ;;
  -k) [ -e "$running" ] && { sleep 1; rm -f "$running"; } >/dev/null 2>&1 </dev/null & ;;
  -w) while [ -e "$running" ]; do sleep 0.05; done ;;
esac
"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def write_program(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def bounded_copy(scripts, folder):
    """run-bounded in folder, with a bound of one second for a short run."""
    shutil.copy(os.path.join(scripts, "run-bounded"), folder)
    with open(os.path.join(folder, "run-bounds"), "w") as f:
        f.write("LONG_RUN_SECONDS=1\nSHORT_RUN_SECONDS=1\nKILL_GRACE_SECONDS=1\nMANY_RUNS_SECONDS=10\n")
    write_program(os.path.join(folder, "hangs-first"), HANGS_FIRST)
    return os.path.join(folder, "run-bounded")


def check_retry_input(scripts, workdir):
    data = b"".join(b"request %d\n" % i for i in range(2000))

    def from_pipe(command, env):
        return subprocess.run(command, input=data, capture_output=True, env=env, timeout=60)

    def from_socket(command, env):
        ours, theirs = socket.socketpair()
        with ours, theirs:
            run = subprocess.Popen(command, stdin=theirs, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            ours.sendall(data)
            ours.shutdown(socket.SHUT_WR)
            out, err = run.communicate(timeout=60)
        return subprocess.CompletedProcess(command, run.returncode, out, err)

    def from_file(command, env):
        path = os.path.join(workdir, "input.txt")
        with open(path, "wb") as f:
            f.write(data)
        with open(path, "rb") as f:
            return subprocess.run(command, stdin=f, capture_output=True, env=env, timeout=60)

    for name, give in (("a pipe", from_pipe), ("a socket", from_socket), ("a file", from_file)):
        folder = tempfile.mkdtemp(dir=workdir)
        command = [bounded_copy(scripts, folder), os.path.join(folder, "hangs-first"), "1", folder]
        done = give(command, dict(os.environ, REVCHECK_RUN="short"))
        notes = done.stderr.decode("latin-1")
        what = "run-bounded, standard input from %s: " % name
        check("run-bounded: trying once more" in notes, what + "the first try was not ended and tried again: " + notes)
        check(done.returncode == 0, what + "exit status %d: %s" % (done.returncode, notes))
        check(done.stdout == data, what + "the second try read %d bytes of the %d given" % (len(done.stdout), len(data)))


def check_open_pipe(scripts, workdir):
    folder = tempfile.mkdtemp(dir=workdir)
    command = [bounded_copy(scripts, folder), "echo", "answered"]
    started = time.monotonic()
    # The pipe's writing end stays open, unwritten, for as long as the run
    # lasts.
    reading, writing = os.pipe()
    run = subprocess.Popen(command, stdin=reading, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=dict(os.environ, REVCHECK_RUN="short"))
    os.close(reading)
    try:
        out, err = run.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        run.kill()
        out, err = run.communicate()
    finally:
        os.close(writing)
    what = "run-bounded, standard input an open pipe that it never reads: "
    check(out == b"answered\n" and run.returncode == 0,
          what + "exit status %d, output %r, notes %r" % (run.returncode, out, err))
    check(time.monotonic() - started < 10, what + "took %.1f s" % (time.monotonic() - started))


def check_tool_runs_retry(scripts, workdir):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
    from tool_runs import run_tool

    # (how many tries hang, the output that run_tool must give back): both
    # tries of run-bounded's first run ended past the bound, or the only
    # try finished by itself, printing nothing.
    for hanging, want in ((2, "answered\n"), (0, "")):
        folder = tempfile.mkdtemp(dir=workdir)
        words = ["answered"] if want else []
        command = [bounded_copy(scripts, folder), os.path.join(folder, "hangs-first"), str(hanging), folder] + words
        what = "run_tool, %d tries hanging: " % hanging
        try:
            got = run_tool(command, True)
        except SystemExit as stop:
            got = "gave up: %s" % stop
        with open(os.path.join(folder, "tries")) as f:
            tries = len(f.readlines())
        check(got == (0, want), what + "gave back %r, not %r" % (got, (0, want)))
        # The try after the last that hung is the last.
        check(tries == hanging + 1, what + "%d tries, not %d" % (tries, hanging + 1))


def check_server_gone_before_lock(scripts, workdir):
    folder = tempfile.mkdtemp(dir=workdir)
    shutil.copy(os.path.join(scripts, "with-wineserver"), folder)
    write_program(os.path.join(folder, "wine-run"), "#!/bin/sh\n")
    write_program(os.path.join(folder, "wineserver"), SLOW_SERVER)
    prefix = os.path.join(folder, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, PATH=folder + os.pathsep + os.environ["PATH"])
    done = subprocess.run([os.path.join(folder, "with-wineserver"), "true"], capture_output=True, env=env,
                          timeout=60)
    what = "with-wineserver: "
    check(done.returncode == 0, what + "exit status %d: %r" % (done.returncode, done.stderr))
    check(os.path.exists(os.path.join(prefix, ".revcheck-suites.lock")), what + "no lock file in the prefix")
    check(not os.path.exists(os.path.join(prefix, "server-running")),
          what + "the server still ran when the last suite had left")


def main():
    scripts, workdir = sys.argv[1], sys.argv[2]
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    check_retry_input(scripts, workdir)
    check_open_pipe(scripts, workdir)
    check_tool_runs_retry(scripts, workdir)
    check_server_gone_before_lock(scripts, workdir)
    if failures:
        raise SystemExit("%d checks failed" % len(failures))
    print("scripts: all checks passed")


main()
