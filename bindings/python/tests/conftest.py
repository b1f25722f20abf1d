"""What the package tests compare with: the revcheck tool of a build of the
same architecture (REVCHECK_TOOL), the source tree (REVCHECK_SOURCE_DIR, for
the formula generator of the model tests) and the bundled sample
(REVCHECK_SAMPLE). scripts/test-python sets all three."""
import json
import os
import subprocess
import sys

import pytest

SAMPLE_FORMULA = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B"


def _required(name):
    value = os.environ.get(name)
    if not value:
        raise pytest.UsageError("%s is not set: run the package tests through scripts/test-python" % name)
    return value


@pytest.fixture(scope="session")
def tool():
    path = _required("REVCHECK_TOOL")
    assert os.access(path, os.X_OK), path
    return path


@pytest.fixture(scope="session")
def sample():
    path = _required("REVCHECK_SAMPLE")
    return {name: os.path.join(path, name) for name in ("host.bin", "one.dll", "file2.bin", "file3.bin")}


@pytest.fixture(scope="session")
def formula_generator():
    sys.path.insert(0, os.path.join(_required("REVCHECK_SOURCE_DIR"), "tests", "model"))
    from check_tool import formula
    return formula


def run_tool_json(tool, host, version_file, file2, file3, formula):
    """The tool's exit code and its JSON object."""
    done = subprocess.run([tool, "--json", "--host", host, version_file, file2, file3, formula],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return done.returncode, json.loads(done.stdout)
