"""Many threads measure with one formula, and compile their own, at once:
every result is the single-threaded one. (The library's calls run with the
GIL released; how much that gains is measured by make bench, not here.)"""
import ctypes
import threading

import pytest

import revcheck
from revcheck import _native

THREADS = 8
CALLS = 40


def _files(tmp_path, count):
    sets = []
    for k in range(count):
        paths = []
        for name in ("host", "file2", "file3"):
            path = tmp_path / ("%s%d.bin" % (name, k))
            path.write_bytes(bytes((i * (k + 3) + len(name)) & 0xFF for i in range(4096 + 512 * k)))
            paths.append(path)
        sets.append(paths)
    return sets


def _run_threads(work):
    errors = []

    def guarded(k):
        try:
            work(k)
        except BaseException as error:  # reported by the main thread
            errors.append(error)

    threads = [threading.Thread(target=guarded, args=(k,)) for k in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors


def test_threads_measuring_with_one_formula_agree(tmp_path):
    sets = _files(tmp_path, THREADS)
    with revcheck.compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B") as formula:
        want = [formula.measure(*paths) for paths in sets]
        got = [[] for _ in range(THREADS)]
        _run_threads(lambda k: got[k].extend(formula.measure(*sets[k]) for _ in range(CALLS)))
    for k in range(THREADS):
        assert got[k] == [want[k]] * CALLS
    assert len(set(want)) == THREADS


def test_threads_compiling_their_own_formulas_agree(tmp_path):
    sets = _files(tmp_path, 1)
    texts = ["A=%d 4 A=A+S B=B^A C=C-B" % k for k in range(THREADS)]
    want = []
    for text in texts:
        with revcheck.compile(text) as formula:
            want.append(formula.measure(*sets[0]))
    got = [None] * THREADS

    def work(k):
        for _ in range(CALLS // 4):
            with revcheck.compile(texts[k]) as formula:
                got[k] = formula.measure(*sets[0])
                assert got[k] == want[k]

    _run_threads(work)
    assert got == want


def test_the_library_is_called_without_the_gil():
    # ctypes.PyDLL would hold the GIL through every call; CDLL releases it.
    assert type(_native.library) is ctypes.CDLL


def test_threads_measuring_loaded_sets_agree(tmp_path):
    # 8 threads share one formula and the sets, through measure_files and
    # measure_many (whose own threads run inside each call).
    sets = _files(tmp_path, THREADS)
    loaded = [revcheck.load(*paths) for paths in sets]
    with revcheck.compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B") as formula:
        want = [formula.measure(*paths) for paths in sets]
        jobs = [(formula, files) for files in loaded] * 4
        got_files = [[] for _ in range(THREADS)]
        got_many = [[] for _ in range(THREADS)]

        def work(k):
            for _ in range(CALLS):
                got_files[k].append(formula.measure_files(loaded[k]))
                got_many[k].append(revcheck.measure_many(jobs, threads=k % 3))

        _run_threads(work)
    for k in range(THREADS):
        assert got_files[k] == [want[k]] * CALLS
        assert got_many[k] == [want * 4] * CALLS
    for files in loaded:
        files.close()


class _FreeRecorder:
    """Stands in for the library handle: records revcheck_free and
    revcheck_files_free, passes the rest on."""

    def __init__(self, library):
        self._library = library
        self.freed = []

    def revcheck_free(self, handle):
        self.freed.append(handle)
        self._library.revcheck_free(handle)

    def revcheck_files_free(self, handle):
        self.freed.append(handle)
        self._library.revcheck_files_free(handle)

    def __getattr__(self, name):
        return getattr(self._library, name)


# How each way of measuring is called, the library function it goes
# through, and whether it uses the loaded set.
MEASURES = {
    "measure": ("_measure", False, lambda formula, files, paths: formula.measure(*paths)),
    "measure_files": ("_measure_files", True, lambda formula, files, paths: formula.measure_files(files)),
    "measure_bytes": ("_measure_memory", False,
                      lambda formula, files, paths: formula.measure_bytes(*(open(p, "rb").read() for p in paths))),
    "measure_many": ("_measure_many", True,
                     lambda formula, files, paths: revcheck.measure_many([(formula, files)] * 3)[2]),
}


@pytest.mark.parametrize("way", sorted(MEASURES))
def test_close_while_measuring_frees_after_the_measurement(sample, monkeypatch, way):
    # A measurement is held inside the library call while another thread
    # closes the formula and the set: the handles must outlive the call, and
    # be freed once.
    paths = [sample[name] for name in ("host.bin", "file2.bin", "file3.bin")]
    recorder = _FreeRecorder(revcheck._lib)
    monkeypatch.setattr(revcheck, "_lib", recorder)
    function, uses_files, call = MEASURES[way]
    inside, go_on = threading.Event(), threading.Event()
    real_function = getattr(revcheck, function)

    def held(*arguments):
        inside.set()
        go_on.wait(10)
        return real_function(*arguments)

    monkeypatch.setattr(revcheck, function, held)
    formula = revcheck.compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
    files = revcheck.load(*paths)
    handles = [formula._handle, files._handle]
    results = []
    measuring = threading.Thread(target=lambda: results.append(call(formula, files, paths)))
    measuring.start()
    assert inside.wait(10)
    formula.close()
    files.close()
    # A set that the measurement does not use is freed at once.
    assert recorder.freed == ([] if uses_files else [handles[1]])
    go_on.set()
    measuring.join()
    assert results[0].checksum == 0x44202C3E
    assert sorted(recorder.freed) == sorted(handles)
    with pytest.raises(ValueError, match="closed"):
        call(formula, files, paths)
    formula.close()
    files.close()
    assert sorted(recorder.freed) == sorted(handles)
