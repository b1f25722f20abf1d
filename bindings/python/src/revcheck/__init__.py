"""revcheck: fingerprints a program's installation.

A formula is compiled once into x86 machine code; it then measures any
number of file triples, from any number of threads at once:

    >>> import revcheck
    >>> formula = revcheck.compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
    >>> result = formula.measure("host.bin", "file2.bin", "file3.bin")
    >>> hex(result.checksum)

Paths are str, bytes or os.PathLike. A file that cannot be opened is
skipped (its bit in Result.measured is clear), as the C library skips it.

The package carries the project's small sample, for a first try:

    >>> s = revcheck.SAMPLE
    >>> hex(revcheck.compile(s.formula).measure(s.host, s.file2, s.file3).checksum)
    '0x44202c3e'
"""
import ctypes
import os
from typing import List, NamedTuple, Optional, Tuple, Union

from . import _native

__all__ = ["compile", "Formula", "Result", "Revision", "FormulaError", "MeasureError",
           "version_stamp", "check_revision", "status_name", "SAMPLE", "__version__"]
__version__ = "1.1.0"

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_lib = _native.library
_measure = _lib.revcheck_measure


def _library_status_name(status: int) -> str:
    return _lib.revcheck_status_name(status).decode("ascii")


# The library's names, asked once: a measurement's status is looked up here.
_STATUS_NAMES = [_library_status_name(status) for status in range(7)]


def status_name(status: int) -> str:
    """The stable name of a C status number: "ok", "too-long", ..."""
    if 0 <= status < len(_STATUS_NAMES):
        return _STATUS_NAMES[status]
    return _library_status_name(status)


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


class Result(NamedTuple):
    """What measuring three files gave: the checksum (C after the third
    file), the final A, B and C, and bits 0, 1 and 2 of measured set for the
    host file, file2 and file3 when each was measured."""
    checksum: int
    a: int
    b: int
    c: int
    measured: int
    status: str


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


_SAMPLE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample")
SAMPLE = Sample(*(os.path.join(_SAMPLE_DIR, name) for name in ("host.bin", "one.dll", "file2.bin", "file3.bin")),
                formula="A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")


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
    text = formula if isinstance(formula, bytes) else formula.encode("utf-8")
    if b"\0" in text:
        raise ValueError("revcheck: a formula holds a NUL byte")
    return text


class Formula:
    """A compiled formula. It never changes once compiled: measure may be
    called from many threads at once. close() (or a with block) releases it
    as soon as no measurement uses it; else it is released when no longer
    referenced."""

    # close() may come while other threads measure: the handle is then freed
    # by the last measurement to end. _running holds one entry for each
    # measurement under way and _closing the handle that close() gave up;
    # list.append and list.pop are single steps under the GIL, so a handle is
    # freed exactly once, and never while a measurement uses it.
    __slots__ = ("_handle", "_running", "_closing", "text")

    def __init__(self, handle: ctypes.c_void_p, text: str):
        self._handle = handle
        self._running: List[None] = []
        self._closing: List[ctypes.c_void_p] = []
        self.text = text

    def measure(self, host: Optional[PathArgument], file2: Optional[PathArgument],
                file3: Optional[PathArgument]) -> Result:
        """Measures host, file2 and file3 in turn, A, B and C carrying over.
        The GIL is released while the files are read and measured."""
        self._running.append(None)
        try:
            handle = self._handle
            if handle is None:
                raise ValueError("revcheck: the formula is closed")
            out = _native.Result()
            ok = _measure(handle, _path(host), _path(file2), _path(file3), out)
        finally:
            self._running.pop()
            if self._closing and not self._running:
                self._free_closed()
        status = out.status
        result = Result(out.checksum, out.a, out.b, out.c, out.measured,
                        _STATUS_NAMES[status] if 0 <= status < len(_STATUS_NAMES) else _library_status_name(status))
        if not ok:
            raise MeasureError(result)
        return result

    def close(self) -> None:
        """Releases the formula; measurements still under way in other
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
        _lib.revcheck_free(handle)

    def __enter__(self) -> "Formula":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __repr__(self) -> str:
        return "revcheck.Formula(%r)" % self.text


def compile(formula: Union[str, bytes, None]) -> Formula:
    """Compiles a whole formula text: seed assignments, then the step formula
    (None or empty: seeds 0 and the default step). Raises FormulaError."""
    handle = ctypes.c_void_p()
    error = _native.Error()
    if not _lib.revcheck_compile(_text(formula), ctypes.byref(handle), ctypes.byref(error)):
        message = error.message.decode("utf-8", "replace")
        raise FormulaError(message, status_name(error.status), None if error.position < 0 else error.position)
    text = formula.decode("utf-8", "replace") if isinstance(formula, bytes) else (formula or "")
    return Formula(handle, text)


def version_stamp(path: PathArgument) -> Tuple[int, str]:
    """The version number of a file and its stamp line (name, UTC last-write
    time, size): (0, "") for a file without them."""
    version = ctypes.c_uint32()
    stamp = ctypes.create_string_buffer(_native.STAMP_CAPACITY)
    _lib.revcheck_version_stamp(_path(path), ctypes.byref(version), stamp, len(stamp))
    return version.value, os.fsdecode(stamp.value)


def check_revision(version_file: PathArgument, file2: Optional[PathArgument], file3: Optional[PathArgument],
                   formula: Union[str, bytes, None], *, host: Optional[PathArgument]) -> Revision:
    """CheckRevision in one call, with the host module file named: a Python
    process's own executable is the interpreter, which is never the program
    to fingerprint. Raises FormulaError when the formula is refused."""
    version, stamp = version_stamp(version_file)
    with compile(formula) as compiled:
        result = compiled.measure(host, file2, file3)
    return Revision(version, stamp, result.checksum)
