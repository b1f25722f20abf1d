"""Refused formulas raise FormulaError with the C library's status, position
and message; misuse raises before reaching the library."""
import ctypes
import os

import pytest

import revcheck

REFUSALS = [
    ("4 A=A*S", "not-compiled"),
    ("4 A=A+", "not-compiled"),
    ("4 " + "A=A+S " * 50, "too-long"),
    ("4 A=A+D", "unconfined"),
    ("4 A=T", "unconfined"),
    ("4 A=SA", "unconfined"),
    ("4 S=A", "unconfined"),
]


@pytest.mark.parametrize("text,status", REFUSALS)
def test_refused_formulas_raise_formula_error(text, status):
    with pytest.raises(revcheck.FormulaError) as caught:
        revcheck.compile(text)
    error = caught.value
    assert error.status == status
    assert error.position is None or 0 <= error.position < len(text)
    assert str(error) == error.message and error.message
    assert isinstance(error, ValueError)


def test_check_revision_raises_on_a_refused_formula(sample):
    with pytest.raises(revcheck.FormulaError) as caught:
        revcheck.check_revision(sample["one.dll"], sample["file2.bin"], sample["file3.bin"], "4 A=A*S",
                                host=sample["host.bin"])
    assert caught.value.status == "not-compiled"
    # CheckRevision still gives the version and stamp of a refusal: so does the error.
    assert caught.value.revision == (0x02000B2C, "one.dll 12/31/99 23:59:58 1500", 0)


@pytest.mark.parametrize("formula", [42, 4.5, ["4 A=A+S"], bytearray(b"4 A=A+S")], ids=repr)
def test_a_formula_of_another_type_is_a_type_error(formula):
    with pytest.raises(TypeError, match="a formula is str, bytes or None"):
        revcheck.compile(formula)


def test_check_revision_needs_the_host_named(sample):
    with pytest.raises(TypeError):
        revcheck.check_revision(sample["one.dll"], sample["file2.bin"], sample["file3.bin"], "4 A=A+S")


def test_empty_formula_is_the_default_step(sample):
    files = [sample[name] for name in ("host.bin", "file2.bin", "file3.bin")]
    with revcheck.compile("") as empty, revcheck.compile(None) as none, \
            revcheck.compile("4 B=B+S C=C^B") as default:
        assert empty.measure(*files) == none.measure(*files) == default.measure(*files)


def test_closed_formula_refuses_to_measure(sample):
    formula = revcheck.compile("4 A=A+S")
    formula.close()
    formula.close()
    with pytest.raises(ValueError, match="closed"):
        formula.measure(sample["host.bin"], None, None)


@pytest.mark.parametrize("status,name", [(0, "ok"), (1, "too-long"), (2, "not-compiled"), (3, "unconfined"),
                                         (4, "no-memory"), (5, "file-unreadable"), (6, "bad-argument"),
                                         (7, "unknown"), (-1, "unknown"),
                                         # beyond a C int: no wrapping onto a status
                                         (2 ** 32, "unknown"), (2 ** 32 + 1, "unknown"), (2 ** 31, "unknown"),
                                         (-2 ** 31 - 1, "unknown"), (2 ** 64, "unknown"), (True, "too-long")])
def test_status_names(status, name):
    assert revcheck.status_name(status) == name


@pytest.mark.parametrize("status", [1.5, 1.0, "1", None, b"\x01"])
def test_a_status_that_is_no_integer_is_a_type_error(status):
    with pytest.raises(TypeError):
        revcheck.status_name(status)


def test_version_stamp_of_no_file_is_a_type_error():
    # Not (0, ""), which would read as a file without a version.
    with pytest.raises(TypeError):
        revcheck.version_stamp(None)


@pytest.mark.parametrize("kind", [str, bytes])
def test_nul_in_a_path_or_formula_is_refused_never_cut_short(sample, kind):
    # Cut at the NUL, each of these would name the sample's host file.
    path = sample["host.bin"] + "\0.other"
    text = "4 A=A+S\0 B=B^S"
    if kind is bytes:
        path, text = os.fsencode(path), text.encode()
    with revcheck.compile("4 A=A+S") as formula:
        with pytest.raises(ValueError, match="NUL"):
            formula.measure(path, None, None)
    with pytest.raises(ValueError, match="NUL"):
        revcheck.version_stamp(path)
    with pytest.raises(ValueError, match="NUL"):
        revcheck.compile(text)


def test_structs_are_laid_out_as_the_c_header_pins_them():
    # The sizes and offsets that tests/service/struct_layout_test.c pins:
    # a struct the library fills must be as large as the one it writes.
    from revcheck import _native
    assert ctypes.sizeof(_native.Error) == 192
    assert [_native.Error.position.offset, _native.Error.message.offset, _native.Error.reserved.offset] == [4, 8, 168]
    assert ctypes.sizeof(_native.Result) == 64
    assert [getattr(_native.Result, name).offset
            for name in ("a", "b", "c", "measured", "status", "skipped", "skip_error", "reserved")] == \
        [4, 8, 12, 16, 20, 24, 36, 48]


def test_an_unknown_engine_variable_warns_at_import(tmp_path):
    # A fresh interpreter: the package warns once, when it is imported.
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-W", "always", "-c", "import revcheck"], capture_output=True, text=True,
                          env=dict(os.environ, REVCHECK_ENGINE="bogus"), check=False)
    assert done.returncode == 0, done.stderr
    assert "REVCHECK_ENGINE='bogus' names no engine" in done.stderr
    quiet = subprocess.run([sys.executable, "-W", "always", "-c", "import revcheck"], capture_output=True, text=True,
                           env=dict(os.environ, REVCHECK_ENGINE="portable"), check=False)
    assert quiet.returncode == 0 and "REVCHECK_ENGINE" not in quiet.stderr, quiet.stderr
