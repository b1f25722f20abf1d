"""python -m revcheck: the revcheck tool's measuring form, over the package.

    python -m revcheck [--host FILE] [--json] [--verbose] VERSION_FILE FILE2 FILE3 [FORMULA]

prints what the tool prints: the version, stamp and checksum lines, or with
--json one object with the same keys and formats. Without --host the host
module file is this process's executable (the interpreter), as the tool's is
its own. One difference: for a refused formula a, b and c are 0, where the
tool gives the seeds, which only the library's parser knows. Exit status:
0 measured; 1 the formula was refused, did not compile or a file could not
be read; 2 bad usage.
"""
import argparse
import json
import os
import sys

import revcheck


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


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m revcheck",
                                     description="Computes what CheckRevision computes.")
    parser.add_argument("--host", metavar="FILE", help="measure FILE as the host module file")
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    parser.add_argument("--verbose", action="store_true", help="say which files were measured")
    parser.add_argument("--version", action="version", version="revcheck %s" % revcheck.__version__)
    parser.add_argument("version_file", metavar="VERSION_FILE")
    parser.add_argument("file2", metavar="FILE2")
    parser.add_argument("file3", metavar="FILE3")
    parser.add_argument("formula", metavar="FORMULA", nargs="?")
    args = parser.parse_args(argv)

    host = args.host if args.host is not None else sys.executable
    version, stamp = revcheck.version_stamp(args.version_file)
    refusal = failure = None
    try:
        with revcheck.compile(args.formula) as formula:
            result = formula.measure(host, args.file2, args.file3)
    except revcheck.FormulaError as error:
        refusal = error
        result = revcheck.Result(0, 0, 0, 0, 0, error.status, (False,) * 3, (None,) * 3)
    except revcheck.MeasureError as error:
        failure = "a file opened but could not be read whole" if error.status == "file-unreadable" \
            else "the files could not be measured"
        result = error.result._replace(checksum=0)
    message = refusal.message if refusal else failure

    if args.verbose:
        if refusal:
            print("no file was measured: the formula was refused", file=sys.stderr)
        else:
            for bit, (label, path) in enumerate((("host", host), ("file2", args.file2), ("file3", args.file3))):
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
        print("revcheck: %s" % message, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
