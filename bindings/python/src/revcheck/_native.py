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
                ("reserved", ctypes.c_uint32 * 10)]


def _load():
    path = os.environ.get("REVCHECK_LIBRARY") or os.path.join(os.path.dirname(__file__), "librevcheck.so")
    library = ctypes.CDLL(path)
    formula_pointer = ctypes.c_void_p
    library.revcheck_compile.argtypes = [ctypes.c_char_p, ctypes.POINTER(formula_pointer), ctypes.POINTER(Error)]
    library.revcheck_compile.restype = ctypes.c_int
    library.revcheck_measure.argtypes = [formula_pointer, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                         ctypes.POINTER(Result)]
    library.revcheck_measure.restype = ctypes.c_int
    library.revcheck_free.argtypes = [formula_pointer]
    library.revcheck_free.restype = None
    library.revcheck_version_stamp.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint32),
                                               ctypes.c_char_p, ctypes.c_size_t]
    library.revcheck_version_stamp.restype = ctypes.c_int
    library.revcheck_status_name.argtypes = [ctypes.c_int]
    library.revcheck_status_name.restype = ctypes.c_char_p
    return library


library = _load()
