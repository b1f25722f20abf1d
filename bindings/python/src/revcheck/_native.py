"""The C library and its declarations, as revcheck.h gives them.

The library is the one the package was built with, beside this file, unless
REVCHECK_LIBRARY names another (an installed librevcheck of the same
version, say). ctypes.CDLL calls release the GIL for the duration of each
call, so that measurements in several threads run in parallel.
"""
import ctypes
import os

STAMP_CAPACITY = 61  # the longest stamp line, 60 characters, and the NUL
MESSAGE_CAPACITY = 160
BAD_ARGUMENT = 6  # REVCHECK_BAD_ARGUMENT


class Error(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int),
                ("position", ctypes.c_int32),
                ("message", ctypes.c_char * MESSAGE_CAPACITY),
                ("reserved", ctypes.c_uint32 * 6)]


class Result(ctypes.Structure):
    _fields_ = [("checksum", ctypes.c_uint32),
                ("a", ctypes.c_uint32),
                ("b", ctypes.c_uint32),
                ("c", ctypes.c_uint32),
                ("measured", ctypes.c_uint32),
                ("status", ctypes.c_int),
                ("skipped", ctypes.c_uint32 * 3),
                ("skip_error", ctypes.c_uint32 * 3),
                ("reserved", ctypes.c_uint32 * 4)]


class Span(ctypes.Structure):
    # data is const void* in C. As c_char_p, a bytes object is assigned
    # without a copy: the field points into the bytes, and the structure keeps
    # them alive; other buffers are assigned by address.
    _fields_ = [("data", ctypes.c_char_p),
                ("size", ctypes.c_size_t)]


Spans = Span * 3


class Job(ctypes.Structure):
    _fields_ = [("formula", ctypes.c_void_p),
                ("files", ctypes.c_void_p),
                ("result", Result)]


def _load():
    path = os.environ.get("REVCHECK_LIBRARY") or os.path.join(os.path.dirname(__file__), "librevcheck.so")
    library = ctypes.CDLL(path)
    formula_pointer = ctypes.c_void_p
    library.revcheck_compile.argtypes = [ctypes.c_char_p, ctypes.POINTER(formula_pointer), ctypes.POINTER(Error)]
    library.revcheck_compile.restype = ctypes.c_int
    library.revcheck_measure.argtypes = [formula_pointer, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                         ctypes.POINTER(Result)]
    library.revcheck_measure.restype = ctypes.c_int
    library.revcheck_skip_name.argtypes = [ctypes.c_int]
    library.revcheck_skip_name.restype = ctypes.c_char_p
    library.revcheck_free.argtypes = [formula_pointer]
    library.revcheck_free.restype = None
    library.revcheck_version_stamp.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint32),
                                               ctypes.c_char_p, ctypes.c_size_t]
    library.revcheck_version_stamp.restype = ctypes.c_int
    library.revcheck_status_name.argtypes = [ctypes.c_int]
    library.revcheck_status_name.restype = ctypes.c_char_p
    files_pointer = ctypes.c_void_p
    library.revcheck_files_load.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                            ctypes.POINTER(files_pointer), ctypes.POINTER(Error)]
    library.revcheck_files_load.restype = ctypes.c_int
    library.revcheck_files_free.argtypes = [files_pointer]
    library.revcheck_files_free.restype = None
    library.revcheck_measure_files.argtypes = [formula_pointer, files_pointer, ctypes.POINTER(Result)]
    library.revcheck_measure_files.restype = ctypes.c_int
    library.revcheck_measure_memory.argtypes = [formula_pointer, ctypes.POINTER(Span), ctypes.POINTER(Result)]
    library.revcheck_measure_memory.restype = ctypes.c_int
    # The jobs are an array of Job that the caller lays out (an address).
    library.revcheck_measure_many.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint]
    library.revcheck_measure_many.restype = ctypes.c_int
    library.revcheck_version_number.argtypes = []
    library.revcheck_version_number.restype = ctypes.c_uint
    return library


library = _load()
