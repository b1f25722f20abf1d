"""python -m revcheck: the revcheck tool's measuring form, over the package.

    python -m revcheck [--host FILE] [--json] [--verbose] [--require-all] [--engine jit|portable]
                       VERSION_FILE FILE2 FILE3 [FORMULA]

prints what the tool prints: the version, stamp and checksum lines, or with
--json one object with the same keys and formats. Without --host the host
module file is this process's executable (the interpreter), as the tool's is
its own. One difference: for a refused formula a, b and c are 0, where the
tool gives the seeds, which only the library's parser knows.

This is the measuring form alone. The tool's compile, lint and batch forms
show and check what the compiler makes of a formula (its records, code and
warnings), which is the tool's own code and no part of the library that the
package wraps: here they are bad usage, and the message names the tool.

Exit status: 0 measured; 1 the formula was refused or did not compile, a file
could not be read whole, or with --require-all a file named on the command
line was skipped; 2 bad usage.
"""
import argparse
import json
import os
import platform
import sys
import sysconfig

import revcheck

# The tool's other forms, named by its first plain argument.
_TOOL_COMMANDS = ("compile", "lint", "batch")
_LABELS = ("host", "file2", "file3")
_X86 = ("x86_64", "AMD64", "i386", "i486", "i586", "i686")


def _hex(value):
    return "0x%08X" % value


def _file_state(path, measured, skipped):
    if skipped is not None:
        return "skipped: " + skipped
    if not measured:
        return "not measured"
    try:
        if os.stat(path).st_size < 1024:
            return "opened, but shorter than one 1024-byte block: nothing measured"
    except OSError:
        pass
    return "measured"


def _first_plain_argument(argv):
    """The first argument that is neither an option nor an option's value, as
    the tool reads it (None after "--", where a word is a file)."""
    arguments = iter(argv)
    for arg in arguments:
        if arg == "--":
            return None
        if arg in ("--host", "--engine"):
            next(arguments, None)
        elif not (arg.startswith("-") and arg != "-"):
            return arg
    return None


def _version_text():
    number = revcheck._lib.revcheck_version_number()
    return "revcheck %s (python, %s, library %d.%d.%d)" % (revcheck.__version__, sysconfig.get_platform(),
                                                          number // 10000, number // 100 % 100, number % 100)


def _parser():
    parser = argparse.ArgumentParser(prog="python -m revcheck",
                                     description="Computes what CheckRevision computes, as the revcheck tool's "
                                                 "measuring form does; its compile, lint and batch forms are the "
                                                 "tool's alone.")
    parser.add_argument("--host", metavar="FILE", help="measure FILE as the host module file")
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    parser.add_argument("-v", "--verbose", action="store_true", help="say which files were measured, and why "
                                                                     "each skipped one was skipped")
    parser.add_argument("--require-all", action="store_true",
                        help="exit status 1, naming the file, when a file named on the command line was skipped")
    parser.add_argument("--engine", choices=("jit", "portable"),
                        help="run the step with the generated x86 code or the portable engine")
    parser.add_argument("--version", action="version", version=_version_text())
    parser.add_argument("version_file", metavar="VERSION_FILE")
    parser.add_argument("file2", metavar="FILE2")
    parser.add_argument("file3", metavar="FILE3")
    parser.add_argument("formula", metavar="FORMULA", nargs="?")
    return parser


def _first_required_skipped(args, result):
    """The index of the first file that --require-all asks for and that was
    skipped, or None: the host only when --host names it (the interpreter is
    always there)."""
    if not args.require_all:
        return None
    for i in range(0 if args.host is not None else 1, 3):
        if result.skipped[i] is not None:
            return i
    return None


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    parser = _parser()
    command = _first_plain_argument(argv)
    if command in _TOOL_COMMANDS:
        parser.error("%s is a form of the revcheck tool (man revcheck); python -m revcheck takes the measuring "
                     "form only" % command)
    args = parser.parse_args(argv)
    if args.engine is not None:
        if args.engine == "jit" and platform.machine() not in _X86:
            parser.error("this computer cannot run the generated x86 code")
        # Read by the library at the first compilation of the process, which
        # is the one below.
        os.environ["REVCHECK_ENGINE"] = args.engine

    host = args.host if args.host is not None else sys.executable
    paths = (host, args.file2, args.file3)
    version, stamp = revcheck.version_stamp(args.version_file)
    refusal = failure = None
    try:
        with revcheck.compile(args.formula) as formula:
            result = formula.measure(*paths)
    except revcheck.FormulaError as error:
        refusal = error
        result = revcheck.Result(0, 0, 0, 0, 0, error.status, (False,) * 3, (None,) * 3)
    except revcheck.MeasureError as error:
        failure = "a file opened but could not be read whole" if error.status == "file-unreadable" \
            else "the files could not be measured"
        result = error.result._replace(checksum=0)
    message = refusal.message if refusal else failure
    report = message
    skipped = None if message else _first_required_skipped(args, result)
    if skipped is not None:
        # As the tool: the JSON names the file by its label, the line on
        # standard error by its path too.
        reason = result.skipped[skipped]
        message = "%s was skipped (%s), and every file is required" % (_LABELS[skipped], reason)
        report = "%s %s was skipped (%s), and --require-all asks for every file" % (
            _LABELS[skipped], paths[skipped], reason)
        result = result._replace(checksum=0, a=0, b=0, c=0, status="file-skipped")

    if args.verbose:
        if refusal:
            print("no file was measured: the formula was refused", file=sys.stderr)
        else:
            for bit, (label, path) in enumerate(zip(_LABELS, paths)):
                state = _file_state(path, result.measured_files[bit], result.skipped[bit])
                print("%-9s %s: %s" % (label, path or "(no path)", state), file=sys.stderr)
    if args.json:
        # As the tool gives it: each byte of the stamp one character, so that
        # the line is ASCII whatever bytes the file's name holds.
        line = {"result": 0 if message else 1, "version": _hex(version),
                "stamp": os.fsencode(stamp).decode("latin-1"),
                "checksum": _hex(result.checksum), "a": _hex(result.a), "b": _hex(result.b), "c": _hex(result.c),
                "measured": list(result.measured_files), "skipped": list(result.skipped), "status": result.status}
        if message:
            line["message"] = message
        print(json.dumps(line, separators=(",", ":")))
    else:
        print("version   " + _hex(version))
        print("stamp     " + stamp if stamp else "stamp")
        print("checksum  " + _hex(result.checksum))
    sys.stdout.flush()
    if message:
        print("revcheck: %s" % report, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
