"""Spans of caller memory for revcheck_measure_memory, taken from any object
with the buffer protocol (bytes, bytearray, memoryview, mmap, array.array,
numpy arrays, ...) without a copy.

A bytes object is pointed at directly: it never changes and the span keeps
it alive. Any other buffer is exported through PyObject_GetBuffer, as a C
extension would take it, and released only after the call: while exported
it stays alive and in place (a bytearray cannot be resized, an mmap cannot
be closed), also when another thread runs during the call.
"""
import ctypes
from typing import List, Optional, Sequence

from . import _native


class _PyBuffer(ctypes.Structure):
    # Py_buffer of the stable C API.
    _fields_ = [("buf", ctypes.c_void_p),
                ("obj", ctypes.c_void_p),
                ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t),
                ("readonly", ctypes.c_int),
                ("ndim", ctypes.c_int),
                ("format", ctypes.c_char_p),
                ("shape", ctypes.c_void_p),
                ("strides", ctypes.c_void_p),
                ("suboffsets", ctypes.c_void_p),
                ("internal", ctypes.c_void_p)]


# Through ctypes.pythonapi, which holds the GIL and raises the exception
# that a failed export sets (TypeError, or BufferError for memory that is
# not contiguous).
_get_buffer = ctypes.pythonapi.PyObject_GetBuffer
_get_buffer.argtypes = [ctypes.py_object, ctypes.POINTER(_PyBuffer), ctypes.c_int]
_get_buffer.restype = ctypes.c_int
_release_buffer = ctypes.pythonapi.PyBuffer_Release
_release_buffer.argtypes = [ctypes.POINTER(_PyBuffer)]
_release_buffer.restype = None
_SIMPLE = 0  # PyBUF_SIMPLE: contiguous bytes, read-only is enough


class Spans:
    """Three spans over the buffers given (None: an empty span, skipped as a
    missing file is). release() ends the exports; call it after the C call."""

    __slots__ = ("spans", "_exported")

    def __init__(self, buffers: Sequence[Optional[object]]):
        self.spans = _native.Spans()
        self._exported: List[_PyBuffer] = []
        try:
            for span, data in zip(self.spans, buffers):
                self._point(span, data)
        except BaseException:
            self.release()
            raise

    def _point(self, span: _native.Span, data: Optional[object]) -> None:
        if data is None:
            return
        if type(data) is bytes:
            span.data = data
            span.size = len(data)
            return
        view = _PyBuffer()
        try:
            _get_buffer(data, ctypes.byref(view), _SIMPLE)
        except TypeError:
            raise TypeError("revcheck: measure_bytes takes objects with the buffer protocol (bytes, bytearray, "
                            "memoryview, mmap, ...) or None, not %s" % type(data).__name__) from None
        self._exported.append(view)
        span.data = view.buf
        span.size = view.len

    def release(self) -> None:
        while self._exported:
            _release_buffer(ctypes.byref(self._exported.pop()))
