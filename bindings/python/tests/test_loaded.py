"""Loaded file sets, buffers and many measurements in one call give what
Formula.measure gives over the same files (which the checksum tests hold to
the tool), and refuse what they cannot measure."""
import array
import ctypes
import mmap
import random

import pytest

import revcheck
from revcheck import _native
from conftest import SAMPLE_FORMULA


def _sample_files(sample):
    return [sample[name] for name in ("host.bin", "file2.bin", "file3.bin")]


def test_the_sample_through_load_and_measure_files(sample):
    with revcheck.compile(SAMPLE_FORMULA) as formula, revcheck.load(*_sample_files(sample)) as files:
        assert formula.measure_files(files).checksum == 0x44202C3E
        assert formula.measure_files(files) == formula.measure(*_sample_files(sample))


def _write_sets(tmp_path, rng, count):
    sets = []
    for k in range(count):
        paths = []
        for name in ("host", "file2", "file3"):
            path = tmp_path / ("%s%d.bin" % (name, k))
            size = rng.choice([0, 1, rng.randint(2, 1023), 1023, 1024, 1025, 4096, rng.randint(1026, 9000)])
            path.write_bytes(rng.randbytes(size))
            paths.append(path)
        sets.append(paths)
    return sets


def test_generated_formulas_and_files_agree_with_measure(tmp_path, formula_generator):
    rng = random.Random(20261218)
    sets = _write_sets(tmp_path, rng, 6)
    loaded = [revcheck.load(*paths) for paths in sets]
    contents = [[path.read_bytes() for path in paths] for paths in sets]
    formulas = []
    while len(formulas) < 40:
        try:
            formulas.append(revcheck.compile(formula_generator(rng, full=rng.random() < 0.3)))
        except revcheck.FormulaError:
            pass
    jobs, want = [], []
    for formula in formulas:
        for k, paths in enumerate(sets):
            alone = formula.measure(*paths)
            assert formula.measure_files(loaded[k]) == alone, formula
            assert formula.measure_bytes(*contents[k]) == alone, formula
            jobs.append((formula, loaded[k]))
            want.append(alone)
    for threads in (0, 1, 3, 64):
        assert revcheck.measure_many(jobs, threads=threads) == want
    # Any iterable of pairs, in any order.
    assert revcheck.measure_many(reversed(jobs)) == want[::-1]
    # The cases differ: the comparison is not of one answer over and over.
    assert len({result.checksum for result in want}) > 20


def test_load_skips_files_as_measure_skips_them(tmp_path):
    present = tmp_path / "present.bin"
    present.write_bytes(bytes(range(256)) * 8)
    empty = tmp_path / "empty.bin"
    empty.write_bytes(b"")
    missing = tmp_path / "missing.bin"
    with revcheck.compile("4 B=B+S C=C^B") as formula:
        for paths, measured in (((present, missing, present), 0b101), ((None, present, None), 0b010),
                                ((empty, present, tmp_path), 0b010), ((missing, None, empty), 0)):
            with revcheck.load(*paths) as files:
                got = formula.measure_files(files)
            assert got == formula.measure(*paths)
            assert got.measured == measured


def test_a_loaded_set_is_a_snapshot(tmp_path):
    path = tmp_path / "host.bin"
    path.write_bytes(b"\x01" * 4096)
    with revcheck.compile("4 A=A+S C=C^A") as formula, revcheck.load(path, None, None) as files:
        before = formula.measure_files(files)
        path.write_bytes(b"\x02" * 8192)
        assert formula.measure_files(files) == before
        assert formula.measure(path, None, None) != before


def _buffer_kinds(data, tmp_path, tag):
    """The same bytes as each kind of buffer that measure_bytes takes."""
    yield "bytes", data
    yield "bytearray", bytearray(data)
    yield "memoryview", memoryview(data)
    yield "readonly memoryview of a bytearray", memoryview(bytearray(data)).toreadonly()
    # One byte in: the span is unaligned, and only the view's bytes count.
    yield "unaligned slice", memoryview(b"\xff" + data + b"\xff")[1:-1]
    words = array.array("B", data)
    yield "array.array", words
    path = tmp_path / ("mapped%d.bin" % tag)
    path.write_bytes(data)
    with open(path, "rb") as f:
        yield "read-only mmap", mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    writable = mmap.mmap(-1, len(data))
    writable.write(data)
    yield "anonymous mmap", writable
    yield "ctypes array", (ctypes.c_char * len(data)).from_buffer_copy(data)


def test_buffers_of_every_kind_are_measured_in_place(sample, tmp_path):
    contents = [open(path, "rb").read() for path in _sample_files(sample)]
    with revcheck.compile(SAMPLE_FORMULA) as formula:
        want = formula.measure(*_sample_files(sample))
        for kinds in zip(*(_buffer_kinds(data, tmp_path, tag) for tag, data in enumerate(contents))):
            assert formula.measure_bytes(*(buffer for _, buffer in kinds)) == want, kinds[0][0]
        # A bytearray is exported while it is measured, and released after:
        # it can be resized again.
        grown = bytearray(contents[0])
        formula.measure_bytes(grown, None, None)
        grown.extend(b"more")


def test_numpy_arrays_are_buffers(sample):
    numpy = pytest.importorskip("numpy")
    contents = [open(path, "rb").read() for path in _sample_files(sample)]
    with revcheck.compile(SAMPLE_FORMULA) as formula:
        want = formula.measure_bytes(*contents)
        # The host as 32-bit words in a 2-D array: its bytes are the same.
        host = numpy.frombuffer(contents[0][: len(contents[0]) // 8 * 8], dtype=numpy.uint32).reshape(-1, 2)
        got = formula.measure_bytes(host, numpy.frombuffer(contents[1], dtype=numpy.uint8), contents[2])
        assert got == formula.measure_bytes(host.tobytes(), contents[1], contents[2])
        assert formula.measure_bytes(numpy.frombuffer(contents[0], dtype=numpy.uint8), contents[1],
                                     contents[2]) == want
        with pytest.raises(BufferError):
            formula.measure_bytes(host[:, 0], None, None)


def test_empty_and_missing_buffers_are_skipped(sample):
    host = open(sample["host.bin"], "rb").read()
    with revcheck.compile(SAMPLE_FORMULA) as formula:
        from_bytes = formula.measure_bytes(host, b"", None)
        # The same measurement; only the reasons differ: no bytes are an empty file.
        assert from_bytes[:6] == formula.measure(sample["host.bin"], None, None)[:6]
        assert from_bytes.skipped == (None, "empty", "no-path")
        assert formula.measure_bytes(None, bytearray(), memoryview(b"")).measured == 0


@pytest.mark.parametrize("bad,error", [("text", TypeError), (42, TypeError), ([1, 2], TypeError),
                                       (memoryview(b"abcdef")[::2], BufferError)],
                         ids=["str", "int", "list", "strided"])
def test_what_is_no_contiguous_buffer_is_refused(bad, error):
    with revcheck.compile("4 A=A+S") as formula:
        with pytest.raises(error):
            formula.measure_bytes(b"good", bad, None)
        # Nothing stays exported or kept: the formula still measures.
        assert formula.measure_bytes(b"good", None, None).measured == 1


def test_measure_files_and_measure_many_refuse_what_is_no_file_set(sample):
    with revcheck.compile(SAMPLE_FORMULA) as formula, revcheck.load(*_sample_files(sample)) as files:
        for bad in (None, _sample_files(sample), object()):
            with pytest.raises(TypeError):
                formula.measure_files(bad)
        for jobs in ([(formula, None)], [(None, files)], [(files, formula)], [(formula,)],
                     [(formula, files, files)], [(formula, files), (formula, files, files)], [formula]):
            with pytest.raises(TypeError):
                revcheck.measure_many(jobs)
        for threads, error in ((-1, ValueError), (2 ** 32, ValueError), (1.5, TypeError), ("8", TypeError)):
            with pytest.raises(error):
                revcheck.measure_many([(formula, files)], threads=threads)
        assert revcheck.measure_many([]) == []
        assert revcheck.measure_many([(formula, files)], threads=2 ** 32 - 1) == [formula.measure_files(files)]


def test_closed_sets_and_formulas_refuse_to_measure(sample):
    formula = revcheck.compile(SAMPLE_FORMULA)
    files = revcheck.load(*_sample_files(sample))
    other = revcheck.load(*_sample_files(sample))
    files.close()
    files.close()
    with pytest.raises(ValueError, match="closed"):
        formula.measure_files(files)
    with pytest.raises(ValueError, match="closed"):
        revcheck.measure_many([(formula, other), (formula, files)])
    # The refused call kept nothing: the open set and formula are released at
    # once by close().
    assert (formula._running, other._running) == ([], [])
    assert formula.measure_files(other).checksum == 0x44202C3E
    formula.close()
    with pytest.raises(ValueError, match="closed"):
        formula.measure_bytes(b"data", None, None)
    with pytest.raises(ValueError, match="closed"):
        revcheck.measure_many([(formula, other)])
    other.close()


def test_a_failed_load_raises_load_error(sample, monkeypatch):
    # A file that opens but cannot be read whole is made by the C tests'
    # fault injection; here the library's answer is stood in for, to see
    # that its status and message come through.
    def failed_load(host, file2, file3, files_out, error):
        error._obj.status = 5
        error._obj.message = b"file2 could not be read whole"
        return 0

    monkeypatch.setattr(revcheck, "_lib", _Library(revcheck._lib, revcheck_files_load=failed_load))
    with pytest.raises(revcheck.LoadError) as caught:
        revcheck.load(*_sample_files(sample))
    assert (caught.value.status, str(caught.value)) == ("file-unreadable", "file2 could not be read whole")
    assert isinstance(caught.value, OSError)


def test_a_nul_in_a_loaded_path_is_refused(sample):
    for path in (sample["host.bin"] + "\0.other", sample["host.bin"].encode() + b"\0.other"):
        with pytest.raises(ValueError, match="NUL"):
            revcheck.load(None, path, None)


class _Library:
    """Stands in for the library handle with some functions replaced."""

    def __init__(self, library, **functions):
        self._library = library
        self.__dict__.update(functions)

    def __getattr__(self, name):
        return getattr(self._library, name)


def test_the_span_and_job_structs_have_the_c_layout():
    # As tests/service/struct_layout_test.c pins them (test_errors checks
    # Result and Error).
    pointer = ctypes.sizeof(ctypes.c_void_p)
    assert (ctypes.sizeof(_native.Span), _native.Span.size.offset) == (2 * pointer, pointer)
    assert (ctypes.sizeof(_native.Job), _native.Job.files.offset, _native.Job.result.offset) == \
        (2 * pointer + 64, pointer, 2 * pointer)


def test_the_library_is_the_headers_version():
    assert _native.library.revcheck_version_number() == 10100
