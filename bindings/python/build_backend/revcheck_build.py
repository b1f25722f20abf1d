"""The build backend of the revcheck package.

It builds the C library of the source tree around it with CMake, for the
architecture of the interpreter that runs the build, and the small sample
(four files of a few KiB, for a first try), and writes the wheel
(a zip file with the module, the library and the dist-info files) itself, so
that no `wheel` or `setuptools` package is needed. The version is the C
project's own, read from CMakeLists.txt.

Environment: REVCHECK_BUILD_JOBS sets the compile jobs (default: up to 8).
"""
import base64
import hashlib
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

PACKAGE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_ROOT = os.path.dirname(os.path.dirname(PACKAGE_DIR))
MODULE_DIR = os.path.join(PACKAGE_DIR, "src", "revcheck")
NAME = "revcheck"
SUMMARY = "Fingerprints a program's installation: compiles a formula and checksums files"


def _version():
    with open(os.path.join(SOURCE_ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(revcheck VERSION ([0-9.]+)", f.read())
    if not match:
        raise RuntimeError("revcheck: no project version in %s/CMakeLists.txt" % SOURCE_ROOT)
    return match.group(1)


def _platform_tag():
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


def _toolchain():
    """The CMake toolchain options for the interpreter's architecture: the
    project's x86 toolchain files on x86 (a 32-bit interpreter on a 64-bit
    machine gets the 32-bit build), the native compiler elsewhere."""
    if not sys.platform.startswith("linux"):
        raise RuntimeError("revcheck: the Python package builds on Linux only")
    if platform.machine() not in ("x86_64", "AMD64", "i386", "i486", "i586", "i686"):
        return []
    name = "linux-x64.cmake" if struct.calcsize("P") == 8 else "linux-x86.cmake"
    return ["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(SOURCE_ROOT, "cmake", name)]


def _build_library(build_dir):
    """Builds librevcheck and the sample in build_dir; returns the path of the
    library file."""
    if not os.path.isfile(os.path.join(SOURCE_ROOT, "include", "revcheck.h")):
        raise RuntimeError("revcheck: the package builds from the source tree it sits in "
                           "(bindings/python of a revcheck checkout); %s is not one" % SOURCE_ROOT)
    jobs = os.environ.get("REVCHECK_BUILD_JOBS") or str(min(8, os.cpu_count() or 1))
    configure = ["cmake", "-S", SOURCE_ROOT, "-B", build_dir] + _toolchain() + [
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DREVCHECK_BUILD_TESTS=OFF", "-DREVCHECK_BUILD_BENCH=OFF"]
    build = ["cmake", "--build", build_dir, "--target", "revcheck", "sample", "-j", jobs]
    for command in (configure, build):
        # CMake's own chatter goes to standard error, which pip shows with -v.
        subprocess.run(command, check=True, stdout=sys.stderr)
    # The real file, not the links that name it by its SONAME.
    candidates = [os.path.join(build_dir, name) for name in os.listdir(build_dir)
                  if name.startswith("librevcheck.so")]
    files = [path for path in candidates if not os.path.islink(path)]
    if len(files) != 1:
        raise RuntimeError("revcheck: expected one built library in %s, found %r" % (build_dir, files))
    return files[0]


def _metadata(version):
    return ("Metadata-Version: 2.1\nName: %s\nVersion: %s\nSummary: %s\nRequires-Python: >=3.8\n"
            "License: see the source tree\n" % (NAME, version, SUMMARY))


def _record_line(archive_name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (archive_name, digest, len(data))


def _write_wheel(wheel_directory, build_dir, library_path, version):
    tag = "py3-none-" + _platform_tag()
    dist_info = "%s-%s.dist-info" % (NAME, version)
    wheel_name = "%s-%s-%s.whl" % (NAME, version, tag)
    entries = []
    for name in sorted(os.listdir(MODULE_DIR)):
        path = os.path.join(MODULE_DIR, name)
        if os.path.isfile(path) and (name.endswith(".py") or name == "py.typed"):
            with open(path, "rb") as f:
                entries.append(("revcheck/" + name, f.read()))
    with open(library_path, "rb") as f:
        entries.append(("revcheck/librevcheck.so", f.read()))
    sample_dir = os.path.join(build_dir, "sample")
    for name in sorted(os.listdir(sample_dir)):
        with open(os.path.join(sample_dir, name), "rb") as f:
            entries.append(("revcheck/sample/" + name, f.read()))
    wheel_text = "Wheel-Version: 1.0\nGenerator: revcheck_build\nRoot-Is-Purelib: false\nTag: %s\n" % tag
    entries.append((dist_info + "/METADATA", _metadata(version).encode()))
    entries.append((dist_info + "/WHEEL", wheel_text.encode()))
    record = "".join(_record_line(name, data) for name, data in entries)
    record += dist_info + "/RECORD,,\n"
    entries.append((dist_info + "/RECORD", record.encode()))

    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            # The library must stay executable once unpacked.
            info.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            wheel.writestr(info, data)
    return wheel_name


# ---- The build backend hooks ---------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    version = _version()
    dist_info = "%s-%s.dist-info" % (NAME, version)
    os.makedirs(os.path.join(metadata_directory, dist_info), exist_ok=True)
    with open(os.path.join(metadata_directory, dist_info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata(version))
    return dist_info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build_dir = tempfile.mkdtemp(prefix="revcheck-build-")
    try:
        library = _build_library(build_dir)
        return _write_wheel(wheel_directory, build_dir, library, _version())
    finally:
        shutil.rmtree(build_dir, ignore_errors=True)
