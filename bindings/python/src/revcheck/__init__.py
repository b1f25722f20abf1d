"""revcheck: fingerprints a program's installation.

A formula is compiled once into x86 machine code; it then measures any
number of file triples, from any number of threads at once:

    >>> import revcheck
    >>> formula = revcheck.compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
    >>> result = formula.measure("host.bin", "file2.bin", "file3.bin")
    >>> hex(result.checksum)

Paths are str, bytes or os.PathLike. A file that is missing, cannot be
opened, is empty, is not a regular file or is of 4 GiB or more is skipped,
as the C library skips it: it adds nothing to the checksum. Check
Result.measured (7: all three) before trusting a checksum; Result.skipped
says why each other file was skipped:

    >>> result.measured_files, result.skipped
    ((True, False, True), (None, 'missing', None))

A service that checks the same files over and over loads them once, and
measures the loaded set with any formula, from any thread, without a system
call; many measurements go in one call, on the library's threads:

    >>> files = revcheck.load("host.bin", "file2.bin", "file3.bin")
    >>> formula.measure_files(files) == formula.measure("host.bin", "file2.bin", "file3.bin")
    True
    >>> results = revcheck.measure_many([(formula, files), (other, files)], threads=8)

The package carries the project's small sample, for a first try:

    >>> s = revcheck.SAMPLE
    >>> hex(revcheck.compile(s.formula).measure(s.host, s.file2, s.file3).checksum)
    '0x44202c3e'
"""
import atexit
import ctypes
import operator
import os
import shutil
import struct
import tempfile
import threading
import warnings
from array import array
from itertools import repeat
from typing import Iterable, List, NamedTuple, Optional, Tuple, Union

from . import _buffers, _native

__all__ = ["compile", "load", "measure_many", "Formula", "Files", "Result", "Revision", "FormulaError",
           "LoadError", "MeasureError", "version_stamp", "check_revision", "status_name", "SAMPLE",
           "__version__"]
__version__ = "1.1.0"

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# bytes, bytearray, memoryview, mmap, array.array, numpy arrays: any object
# with the buffer protocol, or None for no file.
BufferArgument = object
_lib = _native.library
_measure = _lib.revcheck_measure
_measure_files = _lib.revcheck_measure_files
_measure_memory = _lib.revcheck_measure_memory
_measure_many = _lib.revcheck_measure_many


def _warn_of_unknown_engine() -> None:
    """The library passes over a REVCHECK_ENGINE that names no engine without
    a word (a library prints nothing); the package warns, once, at import."""
    name = os.environ.get("REVCHECK_ENGINE")
    if name and name not in ("jit", "portable"):
        warnings.warn("revcheck: REVCHECK_ENGINE=%r names no engine (jit or portable): passed over" % name,
                      RuntimeWarning, stacklevel=3)


_warn_of_unknown_engine()


def _library_status_name(status: int) -> str:
    return _lib.revcheck_status_name(status).decode("ascii")


# The library's names, asked once: a measurement's status is looked up here.
_STATUS_NAMES = [_library_status_name(status) for status in range(7)]
_INT_MIN, _INT_MAX = -2 ** 31, 2 ** 31 - 1


def status_name(status: int) -> str:
    """The stable name of a C status number: "ok", "too-long", ...; "unknown"
    for any other integer. A status that is no integer raises TypeError."""
    status = operator.index(status)
    if 0 <= status < len(_STATUS_NAMES):
        return _STATUS_NAMES[status]
    # Beyond a C int the number would wrap on the way in: no status is there.
    if not _INT_MIN <= status <= _INT_MAX:
        return "unknown"
    return _library_status_name(status)


# The result's first six words in one step: checksum, a, b, c, measured, status.
_RESULT_WORDS = struct.Struct("=5Ii")
# Its skip reasons and their system errors, read only when a file was skipped.
_SKIP_WORDS = struct.Struct("=6I")
_SKIP_OFFSET = _native.Result.skipped.offset
_SKIP_NAMES = [_lib.revcheck_skip_name(reason).decode("ascii") for reason in range(7)]
_UNREADABLE = 3  # REVCHECK_SKIP_UNREADABLE
# measured_files of each mask, and the skipped of a result that skipped none.
_MEASURED_FILES = [tuple(bool(mask >> i & 1) for i in range(3)) for mask in range(8)]
_NONE_SKIPPED = (None, None, None)


def _skip_text(reason: int, error: int) -> Optional[str]:
    if reason == 0:
        return None
    name = _SKIP_NAMES[reason] if reason < len(_SKIP_NAMES) else "unknown"
    return "%s: %s" % (name, os.strerror(error)) if reason == _UNREADABLE else name


def _skipped(words: Tuple[int, ...]) -> Tuple[Optional[str], ...]:
    """Why each file was skipped, from the six words skipped[3] and
    skip_error[3]: None, "missing", "unreadable: Permission denied", ..."""
    return tuple(_skip_text(words[i], words[3 + i]) for i in range(3))


def _result(out: _native.Result) -> "Result":
    checksum, a, b, c, measured, status = _RESULT_WORDS.unpack_from(out)
    skipped = _NONE_SKIPPED if measured == 7 else _skipped(_SKIP_WORDS.unpack_from(out, _SKIP_OFFSET))
    # Result's own constructor is a Python function; tuple.__new__ makes the
    # same tuple without it (measure_files is judged against the C call).
    return tuple.__new__(Result, (checksum, a, b, c, measured, _STATUS_NAMES[status]
                                  if 0 <= status < len(_STATUS_NAMES) else _library_status_name(status),
                                  _MEASURED_FILES[measured & 7], skipped))


class FormulaError(ValueError):
    """A formula that does not compile or is refused.

    status is the stable name ("not-compiled", "too-long", "unconfined",
    "no-memory"); position the 0-based character of the step formula to
    blame, or None when no single character is.
    """

    def __init__(self, message: str, status: str, position: Optional[int]):
        super().__init__(message)
        self.message = message
        self.status = status
        self.position = position
        # check_revision sets it: the version and stamp, checksum 0.
        self.revision: Optional["Revision"] = None


class Result(NamedTuple):
    """What measuring three files gave: the checksum (C after the third
    file), the final A, B and C, and bits 0, 1 and 2 of measured set for the
    host file, file2 and file3 when each was measured (measured_files: the
    same as three booleans). skipped holds, for each file, None when it was
    not skipped, else why: "no-path", "missing", "empty", "too-large",
    "not-a-regular-file", or "unreadable: " and the system's words."""
    checksum: int
    a: int
    b: int
    c: int
    measured: int
    status: str
    measured_files: Tuple[bool, bool, bool]
    skipped: Tuple[Optional[str], Optional[str], Optional[str]]


class LoadError(OSError):
    """Loading files failed: status "file-unreadable" (a file opened but
    could not be read whole) or "no-memory"; message says which."""

    def __init__(self, message: str, status: str):
        super().__init__(message)
        self.message = message
        self.status = status


class MeasureError(OSError):
    """Measuring failed ("file-unreadable": a file opened but could not be
    read whole; "no-memory"); result holds what the C library reported."""

    def __init__(self, result: Result):
        super().__init__("revcheck: measuring failed: %s" % result.status)
        self.status = result.status
        self.result = result


class Revision(NamedTuple):
    """What CheckRevision delivers: the version number and stamp line of the
    version file, and the checksum."""
    version: int
    stamp: str
    checksum: int


class Sample(NamedTuple):
    """The bundled sample: the host module file, the version file, file2,
    file3, and the formula that gives checksum 0x44202C3E over them."""
    host: str
    version_file: str
    file2: str
    file3: str
    formula: str


# The stamp line of the sample's version file holds its last-write time,
# 12/31/99 23:59:58 (UTC), as the README shows it. Installers write a wheel's
# files with the time of the install, and a package may sit where nothing can
# change it, so the time is seen to when SAMPLE is first asked for, not at
# import: the installed copy is used when it has the time, or can be given it
# (the file is the package's own data, and pip's record of it holds its bytes,
# not its time); otherwise the sample is copied into a temporary folder of the
# process, with the time, removed at exit.
_SAMPLE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample")
_SAMPLE_NAMES = ("host.bin", "one.dll", "file2.bin", "file3.bin")
_SAMPLE_FORMULA = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B"
_SAMPLE_WRITE_TIME = 946684798
_sample_lock = threading.Lock()
SAMPLE: Sample  # made by __getattr__ at its first use


def _sample_in(folder: str) -> Sample:
    return Sample(*(os.path.join(folder, name) for name in _SAMPLE_NAMES), formula=_SAMPLE_FORMULA)


def _give_documented_time(path: str) -> bool:
    """True when the file has, or could be given, the sample's last-write time."""
    try:
        if int(os.stat(path).st_mtime) != _SAMPLE_WRITE_TIME:
            os.utime(path, (_SAMPLE_WRITE_TIME, _SAMPLE_WRITE_TIME))
        return True
    except OSError:
        return False


def _make_sample() -> Sample:
    installed = _sample_in(_SAMPLE_DIR)
    if _give_documented_time(installed.version_file):
        return installed
    folder = tempfile.mkdtemp(prefix="revcheck-sample-")
    atexit.register(shutil.rmtree, folder, True)
    copy = _sample_in(folder)
    for source, target in zip(installed[:4], copy[:4]):
        shutil.copyfile(source, target)
    if not _give_documented_time(copy.version_file):
        raise RuntimeError("revcheck: the sample's version file cannot be given its time in %s" % folder)
    return copy


def __getattr__(name: str) -> object:
    if name != "SAMPLE":
        raise AttributeError("module %r has no attribute %r" % (__name__, name))
    with _sample_lock:
        sample = globals().get("SAMPLE")
        if sample is None:
            sample = globals()["SAMPLE"] = _make_sample()
    return sample


def __dir__() -> List[str]:
    return sorted(set(globals()) | {"SAMPLE"})


def _path(path: Optional[PathArgument]) -> Optional[bytes]:
    # os.fsencode takes str, bytes and os.PathLike alike. A NUL would end the
    # name early in C, and another file would be measured: refused, as os
    # refuses it.
    if path is None:
        return None
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("revcheck: a path holds a NUL byte")
    return name


def _text(formula: Union[str, bytes, None]) -> Optional[bytes]:
    if formula is None:
        return None
    if not isinstance(formula, (str, bytes)):
        raise TypeError("revcheck: a formula is str, bytes or None, not %s" % type(formula).__name__)
    text = formula if isinstance(formula, bytes) else formula.encode("utf-8")
    if b"\0" in text:
        raise ValueError("revcheck: a formula holds a NUL byte")
    return text


class _Handle:
    """A handle of the C library that close() (or a with block) releases as
    soon as no measurement uses it; else it is released when no longer
    referenced."""

    # close() may come while other threads measure: the handle is then freed
    # by the last measurement to end. _running holds one entry for each
    # measurement under way and _closing the handle that close() gave up;
    # list.append and list.pop are single steps under the GIL, so a handle is
    # freed exactly once, and never while a measurement uses it.
    __slots__ = ("_handle", "_running", "_closing")
    _what = "handle"

    def __init__(self, handle: int):
        self._handle: Optional[int] = handle
        self._running: List[None] = []
        self._closing: List[int] = []

    def _begin(self) -> int:
        """The handle, kept until _end(); ValueError once closed."""
        self._running.append(None)
        handle = self._handle
        if handle is None:
            self._end()
            raise ValueError("revcheck: the %s is closed" % self._what)
        return handle

    def _end(self) -> None:
        self._running.pop()
        if self._closing and not self._running:
            self._free_closed()

    def close(self) -> None:
        """Releases the handle; measurements still under way in other
        threads finish first."""
        handle, self._handle = self._handle, None
        if handle is not None:
            self._closing.append(handle)
            if not self._running:
                self._free_closed()

    def _free_closed(self) -> None:
        try:
            handle = self._closing.pop()
        except IndexError:
            return  # another thread freed it
        self._release(handle)

    def _release(self, handle: int) -> None:
        raise NotImplementedError

    def __del__(self) -> None:
        if getattr(self, "_handle", None) is not None:
            self.close()


class Files(_Handle):
    """Three files read once into memory (revcheck.load): a snapshot, which
    a later change to the files does not change. Any number of threads
    measure it at once. close() (or a with block) releases the memory."""

    __slots__ = ("paths",)
    _what = "file set"

    def __init__(self, handle: int, paths: Tuple[Optional[PathArgument], ...]):
        super().__init__(handle)
        self.paths = paths

    def _release(self, handle: int) -> None:
        _lib.revcheck_files_free(handle)

    def __enter__(self) -> "Files":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return "revcheck.Files(%s)" % ", ".join(map(repr, self.paths))


class Formula(_Handle):
    """A compiled formula. It never changes once compiled: measure may be
    called from many threads at once. close() (or a with block) releases it
    as soon as no measurement uses it; else it is released when no longer
    referenced."""

    __slots__ = ("text",)
    _what = "formula"

    def __init__(self, handle: int, text: str):
        super().__init__(handle)
        self.text = text

    def _release(self, handle: int) -> None:
        _lib.revcheck_free(handle)

    def measure(self, host: Optional[PathArgument], file2: Optional[PathArgument],
                file3: Optional[PathArgument]) -> Result:
        """Measures host, file2 and file3 in turn, A, B and C carrying over.
        The GIL is released while the files are read and measured."""
        paths = _path(host), _path(file2), _path(file3)
        out = _native.Result()
        handle = self._begin()
        try:
            ok = _measure(handle, *paths, out)
        finally:
            self._end()
        return _checked(out, ok)

    def measure_files(self, files: Files) -> Result:
        """Measures a loaded set (revcheck.load): the result of measure over
        the files as they were loaded, from memory, with the GIL released."""
        if type(files) is not Files:
            raise TypeError("revcheck: measure_files takes the Files of revcheck.load, not %s"
                            % type(files).__name__)
        # _begin and _end of both, written out: this call costs little more
        # than the hash, and a method call is a good part of that.
        running, files_running = self._running, files._running
        running.append(None)
        files_running.append(None)
        try:
            handle, files_handle = self._handle, files._handle
            if handle is None or files_handle is None:
                raise ValueError("revcheck: the %s is closed" % ("formula" if handle is None else "file set"))
            out = _native.Result()
            ok = _measure_files(handle, files_handle, out)
        finally:
            running.pop()
            files_running.pop()
            if self._closing and not running:
                self._free_closed()
            if files._closing and not files_running:
                files._free_closed()
        checksum, a, b, c, measured, status = _RESULT_WORDS.unpack_from(out)
        skipped = _NONE_SKIPPED if measured == 7 else _skipped(_SKIP_WORDS.unpack_from(out, _SKIP_OFFSET))
        result = tuple.__new__(Result, (checksum, a, b, c, measured, _STATUS_NAMES[status]
                                        if 0 <= status < len(_STATUS_NAMES) else _library_status_name(status),
                                        _MEASURED_FILES[measured & 7], skipped))
        if not ok:
            raise MeasureError(result)
        return result

    def measure_bytes(self, host: BufferArgument, file2: BufferArgument, file3: BufferArgument) -> Result:
        """Measures three buffers (bytes, bytearray, memoryview, mmap, numpy
        arrays: any contiguous object with the buffer protocol; None: none)
        as if they were the files' bytes, without copying them, with the GIL
        released."""
        spans = _buffers.Spans((host, file2, file3))
        try:
            out = _native.Result()
            handle = self._begin()
            try:
                ok = _measure_memory(handle, spans.spans, out)
            finally:
                self._end()
        finally:
            spans.release()
        return _checked(out, ok)

    def __enter__(self) -> "Formula":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return "revcheck.Formula(%r)" % self.text


def _checked(out: _native.Result, ok: int) -> Result:
    result = _result(out)
    if not ok:
        raise MeasureError(result)
    return result


def compile(formula: Union[str, bytes, None]) -> Formula:
    """Compiles a whole formula text: seed assignments, then the step formula
    (None or empty: seeds 0 and the default step). Raises FormulaError."""
    handle = ctypes.c_void_p()
    error = _native.Error()
    if not _lib.revcheck_compile(_text(formula), ctypes.byref(handle), ctypes.byref(error)):
        message = error.message.decode("utf-8", "replace")
        raise FormulaError(message, status_name(error.status), None if error.position < 0 else error.position)
    text = formula.decode("utf-8", "replace") if isinstance(formula, bytes) else (formula or "")
    return Formula(handle.value, text)


def load(host: Optional[PathArgument], file2: Optional[PathArgument], file3: Optional[PathArgument]) -> Files:
    """Reads host, file2 and file3 whole into memory once, for measure_files
    and measure_many. A file is skipped as measure skips it (None, missing,
    unopenable, empty, or of 4 GiB or more). Raises LoadError."""
    paths = _path(host), _path(file2), _path(file3)
    handle = ctypes.c_void_p()
    error = _native.Error()
    if not _lib.revcheck_files_load(*paths, ctypes.byref(handle), ctypes.byref(error)):
        raise LoadError(error.message.decode("utf-8", "replace"), status_name(error.status))
    return Files(handle.value, (host, file2, file3))


_handle_of = operator.attrgetter("_handle")
# measure_many lays its jobs out as revcheck_job's words: the formula and the
# files, then the result, whose words it reads back in columns.
_WORD = "Q" if ctypes.sizeof(ctypes.c_void_p) == 8 else "I"
_JOB_WORDS = ctypes.sizeof(_native.Job) // ctypes.sizeof(ctypes.c_void_p)
_RESULT_WORD = _native.Job.result.offset // 4
_RESULT_STRIDE = ctypes.sizeof(_native.Job) // 4
_STATUS_WORD = _RESULT_WORD + _native.Result.status.offset // 4
_MEASURED_WORD = _RESULT_WORD + _native.Result.measured.offset // 4
_SKIP_WORD = _RESULT_WORD + _native.Result.skipped.offset // 4


def measure_many(jobs: Iterable[Tuple[Formula, Files]], threads: int = 0) -> List[Result]:
    """Measures each (formula, files) pair of jobs in one call of the
    library, on up to threads of its threads (0: as many as the cores this
    process may use), with the GIL released once for the whole list. The
    results come in the jobs' order; a job that failed has its own status
    in its Result (no exception), and the others are measured all the same."""
    threads = operator.index(threads)
    if not 0 <= threads <= 0xFFFFFFFF:
        raise ValueError("revcheck: threads is 0 (the library picks) or a count of threads")
    if not isinstance(jobs, (list, tuple)):
        jobs = list(jobs)
    if not jobs:
        return []
    try:
        pairs = set(map(len, jobs)) == {2}
    except TypeError:
        pairs = False
    if not pairs:
        raise TypeError("revcheck: measure_many takes (formula, files) pairs")
    formulas, file_sets = zip(*jobs)
    if set(map(type, formulas)) != {Formula} or set(map(type, file_sets)) != {Files}:
        raise TypeError("revcheck: measure_many takes (formula, files) pairs of a Formula and the Files of load")
    # Each formula and set once: its handle is kept until the call ends.
    owners: List[_Handle] = []
    try:
        for owner in set(formulas) | set(file_sets):
            owner._begin()
            owners.append(owner)
        words = array(_WORD, bytes(len(jobs) * ctypes.sizeof(_native.Job)))
        words[0::_JOB_WORDS] = array(_WORD, map(_handle_of, formulas))
        words[1::_JOB_WORDS] = array(_WORD, map(_handle_of, file_sets))
        _measure_many(words.buffer_info()[0], len(jobs), threads)
    finally:
        for owner in owners:
            owner._end()
    return _results(memoryview(words).cast("B"))


def _results(job_bytes: memoryview) -> List[Result]:
    """The jobs' results, column by column: one C loop each, and no Python
    code for each job."""
    words = job_bytes.cast("I")
    columns = [words[k::_RESULT_STRIDE].tolist() for k in range(_RESULT_WORD, _RESULT_WORD + 5)]
    statuses = job_bytes.cast("i")[_STATUS_WORD::_RESULT_STRIDE].tolist()
    if 0 <= min(statuses) and max(statuses) < len(_STATUS_NAMES):
        names = map(_STATUS_NAMES.__getitem__, statuses)
    else:
        names = map(status_name, statuses)
    measured = columns[_MEASURED_WORD - _RESULT_WORD]
    files = map(_MEASURED_FILES.__getitem__, [mask & 7 for mask in measured])
    if min(measured) == 7:
        skipped = repeat(_NONE_SKIPPED)
    else:
        skip_columns = zip(*[words[k::_RESULT_STRIDE].tolist() for k in range(_SKIP_WORD, _SKIP_WORD + 6)])
        skipped = (_NONE_SKIPPED if mask == 7 else _skipped(row) for mask, row in zip(measured, skip_columns))
    return list(map(tuple.__new__, repeat(Result), zip(*columns, names, files, skipped)))


def version_stamp(path: PathArgument) -> Tuple[int, str]:
    """The version number of a file and its stamp line (name, UTC last-write
    time, size): (0, "") for a file without them. The stamp's bytes are kept
    as os.fsdecode keeps a name's (os.fsencode gives them back); a path of
    None raises TypeError."""
    if path is None:
        raise TypeError("revcheck: version_stamp needs a path, not None")
    version = ctypes.c_uint32()
    stamp = ctypes.create_string_buffer(_native.STAMP_CAPACITY)
    if not _lib.revcheck_version_stamp(_path(path), ctypes.byref(version), stamp, len(stamp)):
        raise ValueError("revcheck: version_stamp: %s" % status_name(_native.BAD_ARGUMENT))
    return version.value, os.fsdecode(stamp.value)


def check_revision(version_file: PathArgument, file2: Optional[PathArgument], file3: Optional[PathArgument],
                   formula: Union[str, bytes, None], *, host: Optional[PathArgument]) -> Revision:
    """CheckRevision in one call, with the host module file named: a Python
    process's own executable is the interpreter, which is never the program
    to fingerprint. Raises FormulaError when the formula is refused; as
    CheckRevision still delivers them, its revision attribute holds the
    version, the stamp and the checksum 0."""
    version, stamp = version_stamp(version_file)
    try:
        compiled = compile(formula)
    except FormulaError as error:
        error.revision = Revision(version, stamp, 0)
        raise
    with compiled:
        result = compiled.measure(host, file2, file3)
    return Revision(version, stamp, result.checksum)
