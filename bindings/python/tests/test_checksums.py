"""The package gives the tool's results: the same checksums, final A, B and C,
versions and stamps, on generated formulas and files of every kind of length."""
import errno
import os
import pathlib
import random
import shutil
import subprocess
import sys

import pytest

import revcheck
from conftest import SAMPLE_FORMULA, run_tool_json


def test_sample_gives_the_tools_lines(tool, sample):
    revision = revcheck.check_revision(sample["one.dll"], sample["file2.bin"], sample["file3.bin"],
                                       SAMPLE_FORMULA, host=sample["host.bin"])
    code, want = run_tool_json(tool, sample["host.bin"], sample["one.dll"], sample["file2.bin"],
                               sample["file3.bin"], SAMPLE_FORMULA)
    assert code == 0
    assert revision == (int(want["version"], 16), want["stamp"], int(want["checksum"], 16))
    assert revision == (0x02000B2C, "one.dll 12/31/99 23:59:58 1500", 0x44202C3E)


def test_the_bundled_sample_is_the_projects(tool, sample):
    s = revcheck.SAMPLE
    with revcheck.compile(s.formula) as formula:
        got = formula.measure(s.host, s.file2, s.file3)
    code, want = run_tool_json(tool, sample["host.bin"], sample["one.dll"], sample["file2.bin"],
                               sample["file3.bin"], s.formula)
    assert (code, "0x%08X" % got.checksum) == (0, want["checksum"])
    assert revcheck.version_stamp(s.version_file) == SAMPLE_STAMP


SAMPLE_STAMP = (0x02000B2C, "one.dll 12/31/99 23:59:58 1500")
INSTALL_TIME = 1798000000  # a time such as an installer gives the files


def _python(code):
    return subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, check=True).stdout.decode()


def test_import_leaves_the_sample_alone_and_its_first_use_gives_the_documented_time():
    version_file = os.path.join(revcheck._SAMPLE_DIR, "one.dll")
    os.utime(version_file, (INSTALL_TIME, INSTALL_TIME))
    assert _python("import revcheck, os; print(int(os.stat(%r).st_mtime))" % version_file) == "%d\n" % INSTALL_TIME
    got = _python("import revcheck as r; s = r.SAMPLE; print(s.version_file, *r.version_stamp(s.version_file))")
    assert got == "%s %d %s\n" % (version_file, *SAMPLE_STAMP)


def test_a_sample_that_cannot_be_changed_is_used_from_a_copy(monkeypatch, tmp_path):
    # A read-only install, or one of another user: the installed files keep
    # their time, and the sample comes from a copy in a folder of its own.
    installed = tmp_path / "sample"
    installed.mkdir()
    for name in revcheck._SAMPLE_NAMES:
        shutil.copyfile(os.path.join(revcheck._SAMPLE_DIR, name), installed / name)
    os.utime(installed / "one.dll", (INSTALL_TIME, INSTALL_TIME))
    real_utime = os.utime

    def read_only(path, *args, **kwargs):
        if os.path.dirname(os.path.abspath(path)) == str(installed):
            raise OSError(errno.EROFS, os.strerror(errno.EROFS), path)
        return real_utime(path, *args, **kwargs)

    monkeypatch.setattr(revcheck, "_SAMPLE_DIR", str(installed))
    monkeypatch.setattr(os, "utime", read_only)
    sample = revcheck._make_sample()
    assert os.path.dirname(sample.version_file) != str(installed)
    assert revcheck.version_stamp(sample.version_file) == SAMPLE_STAMP
    assert revcheck.compile(sample.formula).measure(sample.host, sample.file2, sample.file3).checksum == 0x44202C3E
    assert int(os.stat(installed / "one.dll").st_mtime) == INSTALL_TIME


def _write(path, rng):
    size = rng.choice([0, rng.randint(1, 1023), 1024, 4096, rng.randint(1025, 6000)])
    path.write_bytes(bytes(rng.getrandbits(8) for _ in range(size)))


def test_generated_formulas_and_files_match_the_tool(tool, formula_generator, tmp_path):
    rng = random.Random(20261221)
    paths = [tmp_path / name for name in ("host.bin", "file2.bin", "file3.bin")]
    compared = refused = 0
    for case in range(150):
        if case % 10 == 0:
            for path in paths:
                _write(path, rng)
        text = formula_generator(rng, full=rng.random() < 0.3)
        code, want = run_tool_json(tool, str(paths[0]), str(paths[1]), str(paths[1]), str(paths[2]), text)
        if code == 1:
            with pytest.raises(revcheck.FormulaError):
                revcheck.compile(text)
            refused += 1
            continue
        assert code == 0, text
        with revcheck.compile(text) as formula:
            got = formula.measure(*paths)
        assert ("0x%08X" % got.checksum, "0x%08X" % got.a, "0x%08X" % got.b, "0x%08X" % got.c) == \
            (want["checksum"], want["a"], want["b"], want["c"]), text
        assert [bool(got.measured >> bit & 1) for bit in range(3)] == want["measured"], text
        assert got.status == want["status"] == "ok"
        compared += 1
    # The generator makes both kinds: the comparison covered each.
    assert compared > 50 and refused > 5, (compared, refused)


def test_measured_bits_say_which_files_were_read(tmp_path):
    present = tmp_path / "present.bin"
    present.write_bytes(bytes(range(256)) * 8)
    missing = tmp_path / "missing.bin"
    with revcheck.compile("4 B=B+S C=C^B") as formula:
        assert formula.measure(present, missing, present).measured == 0b101
        assert formula.measure(None, present, None).measured == 0b010
        nothing = formula.measure(missing, missing, missing)
    assert (nothing.measured, nothing.checksum, nothing.a, nothing.b, nothing.c) == (0, 0, 0, 0, 0)


def test_skipped_files_say_why_in_every_way_of_measuring(tmp_path, tool, sample):
    # Each reason as file2, between two files that are measured: measure,
    # measure_files over a loaded set, measure_many and the tool agree.
    present = tmp_path / "present.bin"
    present.write_bytes(bytes(range(256)) * 8)
    (tmp_path / "empty.bin").write_bytes(b"")
    loop = tmp_path / "loop"
    loop.symlink_to("loop")
    cases = [(present, None), (tmp_path / "missing.bin", "missing"), (tmp_path / "empty.bin", "empty"),
             (tmp_path, "not-a-regular-file"), ("/dev/null", "not-a-regular-file"),
             (loop, "unreadable: " + os.strerror(errno.ELOOP))]
    with revcheck.compile(SAMPLE_FORMULA) as formula:
        for path, reason in cases:
            results = [formula.measure(present, path, present)]
            with revcheck.load(present, path, present) as files:
                results.append(formula.measure_files(files))
                results += revcheck.measure_many([(formula, files)])
            for result in results:
                assert result.skipped == (None, reason, None), path
                assert result.measured_files == (True, reason is None, True), path
                assert result.measured == (7 if reason is None else 5), path
            _, alone = run_tool_json(tool, str(present), sample["one.dll"], str(path), str(present), SAMPLE_FORMULA)
            assert alone["skipped"] == [None, reason, None]
            assert alone["measured"] == list(results[0].measured_files)
        nothing = formula.measure(None, None, None)
        assert nothing.skipped == ("no-path",) * 3 and nothing.measured_files == (False,) * 3
        spans = formula.measure_bytes(None, b"", bytes(2048))
        assert spans.skipped == ("no-path", "empty", None)


@pytest.mark.parametrize("convert", [str, os.fsencode, pathlib.Path, pathlib.PurePath],
                         ids=["str", "bytes", "Path", "PurePath"])
def test_paths_may_be_str_bytes_or_pathlike(sample, convert):
    files = [sample[name] for name in ("host.bin", "file2.bin", "file3.bin")]
    with revcheck.compile(SAMPLE_FORMULA) as formula:
        want = formula.measure(*files)
        assert formula.measure(*[convert(f) for f in files]) == want
    assert revcheck.version_stamp(convert(sample["one.dll"])) == (0x02000B2C, "one.dll 12/31/99 23:59:58 1500")


def test_a_file_without_version_has_version_0(sample):
    version, stamp = revcheck.version_stamp(sample["file2.bin"])
    assert version == 0
    assert stamp.startswith("file2.bin ")
    assert revcheck.version_stamp(os.path.join(os.path.dirname(sample["file2.bin"]), "no-such.dll")) == (0, "")


def test_version_matches_the_tool(tool):
    import subprocess
    out = subprocess.run([tool, "--version"], stdout=subprocess.PIPE, check=True).stdout.decode()
    # "revcheck 1.1.0 (linux-x64, jit)": the number, then the build.
    assert out.split()[:2] == ["revcheck", revcheck.__version__]
