#!/usr/bin/env python3
"""Runs every code block of the README as a reader pastes it, and checks what
the blocks print.

usage: run_readme.py README WORK

Each `##` section of the README is one shell session (bash), as a reader's
terminal: it starts in the checkout (the README's folder) and keeps its
variables and its folder from block to block. The sessions share a home
folder of their own, WORK/home, so that `~/...` is a scratch folder outside
the checkout and npm's cache starts empty, and a fresh venv is first on PATH,
with pip kept offline (PIP_NO_INDEX). A block's language tag says what
becomes of it:

  sh        commands, run in the session: each must succeed
  console   `$ command` lines, each followed by what it prints (standard
            output and error as they come): run in the session, and what
            they print must be those lines
  output    what the block before it (sh) prints: its lines must come in
            that output, in order (other lines may stand between them, such
            as an installer's); `…` in a line stands for any text
  text      shown only: a synopsis, a layout, a listing
  c, cmake, python, js
            a file, saved where the comment before the block says
            (`<!-- readme-test: saved as ~/try-revcheck/service.c -->`), for
            a later sh block to build or run

A block without a tag is an error, and so is a file without its place. An
HTML comment right before a block can also say `<!-- readme-test: not run:
WHY -->` (the runner says why it passes over the block) or `<!--
readme-test: run first: WHY -->` (the block runs in a session of its own
before every other, for the sections that build on what it installs).

A session whose checked output shows none of the sample's checksum fails:
every part of the README that prints something measures the sample.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import time

SAMPLE_CHECKSUM = re.compile(r"0x44202c3e", re.IGNORECASE)
MARK = re.compile(r"<!--\s*readme-test:\s*(.*?)\s*-->", re.DOTALL)
FILE_TAGS = ("c", "cmake", "python", "js")
BLOCK_SECONDS = 900  # the longest block builds the library twice (npm install, npm pack)
DONE = "readme-test-block-done"


class Block:
    def __init__(self, line, tag, text, mark, section):
        self.line, self.tag, self.text, self.mark, self.section = line, tag, text, mark, section

    def where(self):
        return "README line %d (%s, ```%s)" % (self.line, self.section, self.tag)


def read_blocks(readme):
    """The fenced blocks of the README, each with the mark of the HTML comment
    right before it (blank lines aside) and its `##` section."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, section, i = [], "(top)", 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("## "):
            section = line[3:].strip()
        if not line.startswith("```"):
            i += 1
            continue
        end = i + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if end == len(lines):
            fail("README line %d: a block that never ends" % (i + 1))
        blocks.append(Block(i + 1, line[3:].strip(), "\n".join(lines[i + 1:end]) + "\n",
                            mark_before(lines, i), section))
        i = end + 1
    return blocks


def mark_before(lines, fence):
    """What a `<!-- readme-test: ... -->` comment right before the fence says
    ("" without one)."""
    last = fence - 1
    while last >= 0 and not lines[last].strip():
        last -= 1
    if last < 0 or not lines[last].rstrip().endswith("-->"):
        return ""
    first = last
    while first > 0 and "<!--" not in lines[first]:
        first -= 1
    mark = MARK.fullmatch("\n".join(lines[first:last + 1]).strip())
    return " ".join(mark.group(1).split()) if mark else ""


def fail(message):
    print("readme-test: " + message, file=sys.stderr)
    sys.exit(1)


class Session:
    """One bash process, fed one block at a time; each block's output goes to
    a file of its own, and the shell reports its folder when the block is
    done."""

    def __init__(self, name, cwd, env, work):
        self.name, self.work, self.count, self.home = name, work, 0, env["HOME"]
        self.shell = subprocess.Popen(["bash", "--noprofile", "--norc"], cwd=cwd, env=env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.cwd = cwd

    def run(self, commands, where, must_succeed):
        """Runs the commands; returns what they printed. A failed command of a
        block that must succeed ends the shell, and the test."""
        self.count += 1
        script = os.path.join(self.work, "block-%d.sh" % self.count)
        output = os.path.join(self.work, "block-%d.out" % self.count)
        with open(script, "w", encoding="utf-8") as f:
            f.write(commands)
        errexit = "set -e" if must_succeed else "set +e"
        self.shell.stdin.write("%s; source %s >%s 2>&1 </dev/null; set +e; echo \"%s $PWD\"\n"
                               % (errexit, quote(script), quote(output), DONE))
        self.shell.stdin.flush()
        reply = self._reply(where)
        with open(output, encoding="utf-8", errors="replace") as f:
            printed = f.read()
        if reply is None:
            fail("%s failed (exit status %s) in %s; it printed:\n%s" % (where, self.shell.wait(), self.name, printed))
        self.cwd = reply
        return printed

    def _reply(self, where):
        ready, _, _ = select.select([self.shell.stdout], [], [], BLOCK_SECONDS)
        if not ready:
            self.shell.kill()
            fail("%s took more than %d s" % (where, BLOCK_SECONDS))
        line = self.shell.stdout.readline()
        if not line:
            return None
        if not line.startswith(DONE + " "):
            fail("%s: the shell said %r" % (where, line))
        return line[len(DONE) + 1:].rstrip("\n")

    def close(self):
        self.shell.stdin.close()
        self.shell.wait()


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def expected_lines(text):
    lines = [line.rstrip() for line in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def line_pattern(line):
    return re.compile(".*".join(re.escape(part) for part in line.split("…")))


def check_in_order(expected, printed, where):
    """Each expected line matches a whole printed line, in order."""
    printed_lines = expected_lines(printed)
    at = 0
    for line in expected:
        pattern = line_pattern(line)
        while at < len(printed_lines) and not pattern.fullmatch(printed_lines[at]):
            at += 1
        if at == len(printed_lines):
            fail("%s: no line %r (after the lines before it) in what the block before it printed:\n%s"
                 % (where, line, printed))
        at += 1


def console_commands(block):
    """(command, expected output lines) of each `$ ` line of a console block."""
    commands = []
    for line in block.text.rstrip("\n").split("\n"):
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif not commands:
            fail("%s: a console block begins with a `$ ` command" % block.where())
        else:
            commands[-1][1].append(line)
    return commands


def saved_path(block, session):
    match = re.fullmatch(r"saved as (\S+)", block.mark)
    if not match:
        fail("%s: a file needs `<!-- readme-test: saved as PATH -->` before it, and the text to say so"
             % block.where())
    path = match.group(1)
    if path == "~" or path.startswith("~/"):
        path = session.home + path[1:]
    return path if os.path.isabs(path) else os.path.join(session.cwd, path)


def run_section(name, blocks, root, env, work):
    """Runs one section's blocks in one session; returns (blocks run, outputs
    checked, whether a checked output showed the sample's checksum)."""
    folder = os.path.join(work, "sessions", re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-") or "top")
    os.makedirs(folder, exist_ok=True)
    session = Session(name, root, env, folder)
    ran = checked = 0
    saw_checksum = False
    previous = previous_output = None
    for block in blocks:
        where = block.where()
        if block.tag == "sh":
            previous_output = session.run(block.text, where, must_succeed=True)
            ran += 1
        elif block.tag == "console":
            for command, lines in console_commands(block):
                printed = session.run(command + "\n", "%s, `%s`" % (where, command), must_succeed=False)
                if expected_lines(printed) != [line.rstrip() for line in lines]:
                    fail("%s: `%s` printed\n%s\nnot\n%s" % (where, command, printed, "\n".join(lines)))
                saw_checksum = saw_checksum or bool(SAMPLE_CHECKSUM.search(printed))
                ran += 1
                checked += 1
            previous_output = None
        elif block.tag == "output":
            if previous is None or previous.tag != "sh" or previous_output is None:
                fail("%s: an output block follows the sh block whose output it shows" % where)
            check_in_order(expected_lines(block.text), previous_output, where)
            saw_checksum = saw_checksum or bool(SAMPLE_CHECKSUM.search(block.text))
            checked += 1
        elif block.tag in FILE_TAGS:
            path = saved_path(block, session)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(block.text)
        previous = block
    session.close()
    return ran, checked, saw_checksum


def fresh_env(work):
    """The environment of every session: a home of its own, a fresh venv
    first on PATH, pip offline, and nothing of the caller's revcheck choices."""
    home = os.path.join(work, "home")
    os.makedirs(home)
    env_dir = os.path.join(work, "venv")
    # The python3 on PATH, as a reader's venv would be made.
    subprocess.run([shutil.which("python3") or sys.executable, "-m", "venv", env_dir], check=True)
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("REVCHECK_", "PIP_", "npm_config_", "NPM_CONFIG_", "VIRTUAL_ENV", "PYTHON"))}
    env.update(HOME=home, VIRTUAL_ENV=env_dir, PATH=os.path.join(env_dir, "bin") + os.pathsep + env["PATH"],
               PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", LC_ALL="C.UTF-8",
               npm_config_update_notifier="false", npm_config_fund="false", npm_config_audit="false")
    return env


def main():
    if len(sys.argv) != 3:
        fail("usage: run_readme.py README WORK")
    readme, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = os.path.dirname(readme)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    blocks = read_blocks(readme)

    sections, first, passed_over = {}, [], []
    for block in blocks:
        if block.tag not in ("sh", "console", "output", "text") + FILE_TAGS:
            fail("%s: a block needs a tag that says what it is (sh, console, output, text, or a file's "
                 "language), not %r" % (block.where(), block.tag))
        if block.mark and not (block.mark.startswith(("not run:", "run first:"))
                               or (block.tag in FILE_TAGS and block.mark.startswith("saved as "))):
            fail("%s: a mark this test does not know: %r" % (block.where(), block.mark))
        if block.mark.startswith("not run:"):
            passed_over.append(block)
            continue
        if block.tag == "text":
            continue
        if block.mark.startswith("run first:"):
            first.append(("%s, first" % block.section, [block]))
            continue
        sections.setdefault(block.section, []).append(block)

    env = fresh_env(work)
    ran = checked = 0
    for name, section_blocks in first + list(sections.items()):
        started = time.monotonic()
        section_ran, section_checked, saw_checksum = run_section(name, section_blocks, root, env, work)
        if section_checked and not saw_checksum:
            fail("%s: no checked output shows the sample's checksum 0x44202C3E" % name)
        print("readme-test: %s: %d blocks and commands run, %d outputs checked, %.0f s"
              % (name, section_ran, section_checked, time.monotonic() - started))
        ran += section_ran
        checked += section_checked
    for block in passed_over:
        print("readme-test: %s passed over: %s" % (block.where(), block.mark[len("not run:"):].strip()))
    shown = sum(1 for block in blocks if block.tag == "text")
    print("readme-test: %d blocks and commands run, %d outputs checked, %d blocks shown only, %d passed over"
          % (ran, checked, shown, len(passed_over)))


if __name__ == "__main__":
    main()
