"""python -m revcheck prints what the tool prints, and exits as it does."""
import os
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


def test_bad_usage_exits_2():
    code, _ = _run([sys.executable, "-m", "revcheck", "only-one-file"])
    assert code == 2
