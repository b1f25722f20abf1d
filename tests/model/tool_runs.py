"""Running the revcheck tool from the comparison scripts, directly or under
an emulator (Wine for the Windows builds, qemu for the emulated CPUs)."""
import os
import subprocess
import sys

# How often an emulated run that printed nothing at all is tried again. The
# tool prints a line for every formula it is given, refused or not, so an
# empty output means the emulator lost the run (it happens, rarely, to Wine
# under heavy parallel load), not that the tool answered.
EMULATOR_RETRIES = 2


def start_wine_services(emulator):
    """Wine's services start with the first program of a prefix and outlive
    it, holding on to its output: started here first, with their output away
    from ours, they leave every later run's output to that run alone."""
    if emulator and "wine" in os.path.basename(emulator):
        subprocess.run([emulator, "wineboot"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)


def run_tool(command, emulated):
    """Runs command; returns (exit code, standard output as text)."""
    for attempt in range(1 + (EMULATOR_RETRIES if emulated else 0)):
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        out = done.stdout.decode("latin-1")
        if out.strip() or not emulated:
            return done.returncode, out
        print("emulated run printed nothing (exit %d, stderr %r); trying again: %r" % (
            done.returncode, done.stderr.decode("latin-1")[-400:], command), file=sys.stderr)
    return done.returncode, out
