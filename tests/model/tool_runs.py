"""Running the revcheck tool from the comparison scripts, directly or under
an emulator (Wine for the Windows builds, qemu for the emulated CPUs).

An emulated run goes through the emulator's wrapper, which bounds it as a
short run (scripts/run-bounded, with the bounds of scripts/run-bounds): past
its bound it is ended and tried once more, with notes on standard error that
are passed on here. A test of many runs gives up, with a message that says
why, once it has taken longer than the bounds allow, well before ctest would
end it."""
import os
import re
import subprocess
import sys
import time

# How often an emulated run is run again when scripts/run-bounded ended both
# of its tries past their bound: the emulator hung, twice, before the tool
# could answer. A run that ended by itself is never run again, whatever it
# printed (an empty output too): the tool prints a line for every formula it
# is given, so what a finished run lacks is a fault for the test to report.
EMULATOR_RETRIES = 2

# The lines that scripts/run-bounded adds to a run's standard error.
BOUND_NOTE = "run-bounded: "


def read_bounds():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "run-bounds")
    with open(path) as f:
        return {m.group(1): int(m.group(2)) for m in re.finditer(r"^([A-Z_]+)=(\d+)$", f.read(), re.M)}


BOUNDS = read_bounds()
STARTED = time.monotonic()
runs_done = 0


def start_wine_services(emulator):
    """Wine's services start with the first program of a prefix and outlive
    it, holding on to its output: started here first, with their output away
    from ours, they leave every later run's output to that run alone."""
    if emulator and "wine" in os.path.basename(emulator):
        subprocess.run([emulator, "wineboot"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)


def pass_on_bound_notes(stderr):
    """Prints what scripts/run-bounded said about a run (its standard error
    as bytes) and returns those lines."""
    notes = [line for line in stderr.decode("latin-1").splitlines() if line.startswith(BOUND_NOTE)]
    for line in notes:
        print(line, file=sys.stderr)
    return notes


def gave_up(notes):
    """Whether scripts/run-bounded's notes on a run (pass_on_bound_notes)
    say that it ended the run past its bound on every try: the run's output
    is then none of the program's own."""
    return bool(notes) and notes[-1].startswith(BOUND_NOTE + "gave up")


def give_up_if_too_long(command):
    elapsed = time.monotonic() - STARTED
    if elapsed > BOUNDS["MANY_RUNS_SECONDS"]:
        raise SystemExit("giving up after %.0f s, past MANY_RUNS_SECONDS of scripts/run-bounds: %d runs of the "
                         "tool took %.1f s each on average (normally well under a second); the next would "
                         "have been %r" % (elapsed, runs_done, elapsed / max(runs_done, 1), command))


def run_tool(command, emulated):
    """Runs command; returns (exit code, standard output as text). An
    emulated run is run again, EMULATOR_RETRIES times at most, only when
    scripts/run-bounded ended both of its tries past their bound (gave_up)."""
    global runs_done
    # The wrapper ends a short run and its retry within this time; the
    # timeout here only guards against a wrapper that does not.
    env, timeout = None, 120
    if emulated:
        env = dict(os.environ, REVCHECK_RUN="short")
        timeout = 2 * (BOUNDS["SHORT_RUN_SECONDS"] + BOUNDS["KILL_GRACE_SECONDS"]) + 60
    for attempt in range(1 + (EMULATOR_RETRIES if emulated else 0)):
        give_up_if_too_long(command)
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, timeout=timeout)
        runs_done += 1
        notes = pass_on_bound_notes(done.stderr)
        if not gave_up(notes):
            return done.returncode, done.stdout.decode("latin-1")
        print("an emulated run of the tool passed its bound on both tries; running it again: %r" % command,
              file=sys.stderr)
    raise SystemExit("giving up: every run of the tool passed its bound (%d runs of two tries): %r" % (
        1 + EMULATOR_RETRIES, command))
