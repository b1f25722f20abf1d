"""python -m revcheck prints what the tool prints, and exits as it does."""
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import SAMPLE_FORMULA


def _run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return done.returncode, done.stdout.decode()


@pytest.mark.parametrize("options,formula", [([], SAMPLE_FORMULA), (["--json"], SAMPLE_FORMULA),
                                             ([], None), (["--json"], "2 C=C+S"),
                                             # refused, without seeds: A, B and C are 0 in both
                                             ([], "4 A=A*S"), (["--json"], "4 A=A*S")],
                         ids=["text", "json", "default-step", "json-words", "refused", "refused-json"])
def test_module_mirrors_the_tool(tool, sample, options, formula):
    arguments = options + ["--host", sample["host.bin"], sample["one.dll"], sample["file2.bin"],
                           sample["file3.bin"]] + ([formula] if formula is not None else [])
    code, out = _run([sys.executable, "-m", "revcheck"] + arguments)
    want_code, want_out = _run([tool] + arguments)
    assert (code, out) == (want_code, want_out)


def test_a_stamp_of_any_bytes_is_the_tools(tool, sample, tmp_path):
    # A name that is UTF-8 (C3 A9) and then not (FF): the stamp's bytes come
    # as one character each, in ASCII JSON, as the tool gives them.
    version_file = os.path.join(os.fsencode(str(tmp_path)), b"n\xc3\xa9\xff.dll")
    shutil.copyfile(sample["one.dll"], version_file)
    arguments = ["--json", "--host", sample["host.bin"], version_file, sample["file2.bin"], sample["file3.bin"],
                 SAMPLE_FORMULA]
    code, out = _run([sys.executable, "-m", "revcheck"] + arguments)
    assert (code, out) == _run([tool] + arguments)
    assert "n\\u00c3\\u00a9\\u00ff.dll " in out


def _run_both(tool, arguments):
    """(exit status, standard output, standard error) of python -m revcheck
    and of the tool, with the same arguments."""
    runs = []
    for command in ([sys.executable, "-m", "revcheck"], [tool]):
        done = subprocess.run(command + arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        runs.append((done.returncode, done.stdout.decode(), done.stderr.decode()))
    return runs


# --require-all over the sample with one file gone (None: all there), and the
# engines: the module answers, exits and explains as the tool does.
@pytest.mark.parametrize("options,missing", [
    (["--require-all"], None), (["--require-all"], "file2.bin"), (["--json", "--require-all"], "file3.bin"),
    (["--require-all", "--json"], "host.bin"), (["--verbose", "--require-all"], "file2.bin"),
    # Without --require-all a skipped file is no error.
    (["--json"], "file2.bin"),
    (["--engine", "portable"], None), (["--engine=jit", "--json"], None), (["--engine", "portable", "--json"], "host.bin"),
], ids=["all-there", "file2-gone", "json-file3-gone", "json-host-gone", "verbose", "not-required",
        "portable", "jit-json", "portable-host-gone"])
def test_module_requires_and_chooses_as_the_tool(tool, sample, tmp_path, options, missing):
    files = {name: sample[name] if name != missing else str(tmp_path / name)
             for name in ("host.bin", "one.dll", "file2.bin", "file3.bin")}
    arguments = options + ["--host", files["host.bin"], files["one.dll"], files["file2.bin"], files["file3.bin"],
                           SAMPLE_FORMULA]
    module, tool_run = _run_both(tool, arguments)
    assert module == tool_run
    assert module[0] == (1 if missing and "--require-all" in options else 0)


def test_the_interpreter_is_the_host_that_require_all_does_not_ask_for(sample):
    # Without --host the host is this process's executable, always there:
    # --require-all asks for FILE2 and FILE3 alone.
    code, out = _run([sys.executable, "-m", "revcheck", "--require-all", "--json", sample["one.dll"],
                      sample["file2.bin"], sample["file3.bin"], SAMPLE_FORMULA])
    assert code == 0 and json.loads(out)["measured"] == [True, True, True]


@pytest.mark.parametrize("arguments", [["compile", "4 A=A^S"], ["--json", "compile", "4 A=A^S"],
                                       ["lint", "-"], ["batch"], ["--host", "h", "batch"]])
def test_the_tools_other_forms_are_bad_usage_that_names_the_tool(arguments):
    done = subprocess.run([sys.executable, "-m", "revcheck"] + arguments, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    assert done.returncode == 2 and done.stdout == b""
    assert b"is a form of the revcheck tool" in done.stderr, done.stderr


def test_a_word_after_the_end_of_options_is_a_file(tool, sample):
    # "compile" after "--" is a version file that is not there, as in the tool.
    arguments = ["--json", "--host", sample["host.bin"], "--", "compile", sample["file2.bin"], sample["file3.bin"]]
    module, tool_run = _run_both(tool, arguments)
    assert module[:2] == tool_run[:2] and module[0] == 0


def test_version_names_the_build():
    code, out = _run([sys.executable, "-m", "revcheck", "--version"])
    assert code == 0
    assert re.fullmatch(r"revcheck \d+\.\d+\.\d+ \(python, linux-[^,]+, library \d+\.\d+\.\d+\)\n", out), out


@pytest.mark.parametrize("arguments", [["only-one-file"], ["--engine", "fast", "a", "b", "c"], ["--bogus", "a", "b", "c"]])
def test_bad_usage_exits_2(arguments):
    code, _ = _run([sys.executable, "-m", "revcheck"] + arguments)
    assert code == 2
