"""The build backend of the revcheck package.

It builds the C library of the source tree around it with CMake, for the
architecture of the interpreter that runs the build, and the small sample
(four files of a few KiB, for a first try), and writes the wheel
(a zip file with the module, the library and the dist-info files) itself, so
that no `wheel` or `setuptools` package is needed. The version is the C
project's own, read from CMakeLists.txt.

The source distribution (build_sdist) carries the C sources that the wheel's
build needs in c_source/, so that it builds wherever it is unpacked; in a
checkout the sources are those of the tree around bindings/python.

Environment: REVCHECK_BUILD_JOBS sets the compile jobs (default: up to 8).
"""
import base64
import hashlib
import io
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import time
import zipfile

PACKAGE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The C sources: c_source/ of an unpacked source distribution, else the
# checkout that bindings/python sits in.
SDIST_SOURCE = "c_source"
if os.path.isfile(os.path.join(PACKAGE_DIR, SDIST_SOURCE, "CMakeLists.txt")):
    SOURCE_ROOT = os.path.join(PACKAGE_DIR, SDIST_SOURCE)
else:
    SOURCE_ROOT = os.path.dirname(os.path.dirname(PACKAGE_DIR))
# What of the C tree the library and the sample need: the build files, the
# library's sources, the tool's folder (the sample is made there) and the
# two test-support files it compiles in, and the manual pages that the
# install rules name.
SDIST_C_PATHS = ["CMakeLists.txt", "revcheck.pc.in", "cmake", "include", "src", "tools", "docs/man",
                 "tests/support/pe_fixture.h", "tests/support/pe_fixture.cpp",
                 "tests/support/reference_files.h", "tests/support/reference_files.cpp"]
# What of bindings/python the source distribution holds.
SDIST_PACKAGE_PATHS = ["pyproject.toml", "build_backend/revcheck_build.py", "src/revcheck", "tests"]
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
                           "(bindings/python of a revcheck checkout, or its source distribution); "
                           "%s is not one" % SOURCE_ROOT)
    jobs = os.environ.get("REVCHECK_BUILD_JOBS") or str(min(8, os.cpu_count() or 1))
    prefix = os.path.join(build_dir, "prefix")
    configure = ["cmake", "-S", SOURCE_ROOT, "-B", build_dir] + _toolchain() + [
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_INSTALL_PREFIX=" + prefix,
                 "-DREVCHECK_BUILD_TESTS=OFF", "-DREVCHECK_BUILD_BENCH=OFF"]
    build = ["cmake", "--build", build_dir, "--target", "revcheck", "sample", "-j", jobs]
    # The library's install rule, stripped.
    install = ["cmake", "--install", build_dir, "--strip", "--component", "library"]
    for command in (configure, build, install):
        # CMake's own chatter goes to standard error, which pip shows with -v.
        subprocess.run(command, check=True, stdout=sys.stderr)
    # The real file, not the links that name it by its SONAME.
    files = [os.path.join(folder, name) for folder, _, names in os.walk(prefix) for name in names
             if name.startswith("librevcheck.so") and not os.path.islink(os.path.join(folder, name))]
    if len(files) != 1:
        raise RuntimeError("revcheck: expected one installed library in %s, found %r" % (prefix, files))
    return files[0]


def _metadata(version):
    # The owner has chosen no license yet: none is granted, and no classifier
    # says otherwise.
    return ("Metadata-Version: 2.1\nName: %s\nVersion: %s\nSummary: %s\nRequires-Python: >=3.8\n"
            "License: UNLICENSED (no license is granted)\n" % (NAME, version, SUMMARY))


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
    sample_times = {}
    for name in sorted(os.listdir(sample_dir)):
        with open(os.path.join(sample_dir, name), "rb") as f:
            entries.append(("revcheck/sample/" + name, f.read()))
        sample_times["revcheck/sample/" + name] = time.localtime(os.stat(os.path.join(sample_dir, name)).st_mtime)[:6]
    wheel_text = "Wheel-Version: 1.0\nGenerator: revcheck_build\nRoot-Is-Purelib: false\nTag: %s\n" % tag
    entries.append((dist_info + "/METADATA", _metadata(version).encode()))
    entries.append((dist_info + "/WHEEL", wheel_text.encode()))
    record = "".join(_record_line(name, data) for name, data in entries)
    record += dist_info + "/RECORD,,\n"
    entries.append((dist_info + "/RECORD", record.encode()))

    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in entries:
            # The sample keeps its files' times for the unpackers that set
            # them (pip does not: the package sees to one.dll's at the first use of
            # SAMPLE).
            info = zipfile.ZipInfo(name, date_time=sample_times.get(name, (2020, 1, 1, 0, 0, 0)))
            info.compress_type = zipfile.ZIP_DEFLATED
            # The library must stay executable once unpacked.
            info.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            wheel.writestr(info, data)
    return wheel_name


def _sdist_files():
    """(archive path under the sdist's folder, file path) of every file the
    source distribution holds, in a stable order."""
    files = []
    for base, paths, prefix in ((PACKAGE_DIR, SDIST_PACKAGE_PATHS, ""),
                                (SOURCE_ROOT, SDIST_C_PATHS, SDIST_SOURCE + "/")):
        for relative in paths:
            path = os.path.join(base, relative)
            if os.path.isfile(path):
                files.append((prefix + relative, path))
                continue
            if not os.path.isdir(path):
                raise RuntimeError("revcheck: the source distribution needs %s" % path)
            for folder, folders, names in os.walk(path):
                folders[:] = sorted(d for d in folders if d != "__pycache__")
                for name in sorted(names):
                    full = os.path.join(folder, name)
                    files.append((prefix + os.path.relpath(full, base).replace(os.sep, "/"), full))
    return files


def _write_sdist(sdist_directory, version):
    root = "%s-%s" % (NAME, version)
    sdist_name = root + ".tar.gz"

    def normalized(info):
        # The same archive from the same files, whoever builds it.
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        info.mode = 0o755 if info.isdir() or info.mode & 0o100 else 0o644
        return info

    with tarfile.open(os.path.join(sdist_directory, sdist_name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        metadata = _metadata(version).encode()
        info = tarfile.TarInfo(root + "/PKG-INFO")
        info.size = len(metadata)
        info.mtime = int(time.time())
        sdist.addfile(normalized(info), io.BytesIO(metadata))
        for archive_name, path in _sdist_files():
            sdist.add(path, arcname=root + "/" + archive_name, recursive=False, filter=normalized)
    return sdist_name


# ---- The build backend hooks ---------------------------------------------

def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    return _write_sdist(sdist_directory, _version())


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
