#include "command_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char kUsageText[] =
    "usage: revcheck [--host FILE] [--json] [--verbose] [--require-all] [--engine jit|portable]\n"
    "                VERSION_FILE FILE2 FILE3 [FORMULA]\n"
    "       revcheck compile [--json] [--strict] FORMULA\n"
    "       revcheck lint [--strict] FILE\n"
    "       revcheck batch [--jobs N] [--cache-size BYTES] [-] < REQUESTS\n"
    "\n"
    "Computes what CheckRevision computes: the product version and stamp line of\n"
    "VERSION_FILE, and the checksum of the step formula run over the host module\n"
    "file, FILE2 and FILE3. FORMULA holds seed assignments and a step formula,\n"
    "such as \"A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B\"; without it the seeds are 0\n"
    "and the library's default step formula runs. A file that is missing, cannot\n"
    "be opened, is empty, is not a regular file or is of 4 GiB or more is skipped,\n"
    "as the library skips it: it adds nothing to the checksum.\n"
    "\n"
    "  --host FILE   measure FILE as the host module file (default: this program)\n"
    "  --json        print one JSON object\n"
    "  --verbose     say on standard error which files were measured, and why\n"
    "                each skipped one was skipped\n"
    "  --require-all exit status 1, naming the file, when a file named on the\n"
    "                command line was skipped\n"
    "  --engine E    run the step with the generated x86 code (jit) or the portable\n"
    "                engine (portable); default: REVCHECK_ENGINE, else the best\n"
    "                this computer runs (jit on x86)\n"
    "  --help        print this text\n"
    "  --version     print the version, the build and the engine\n"
    "\n"
    "compile shows what FORMULA becomes: its seeds, its records after parsing and\n"
    "after the rewriting passes, its machine code, and whether CheckRevision would\n"
    "refuse it, and warns where the code computes something other than the\n"
    "formula's plain reading (statements in order, operators from left to right,\n"
    "each S the next data word), with a counterexample, or where the text does\n"
    "not mean what it looks like. lint prints one JSON line of warnings for each\n"
    "line of FILE (\"-\": standard input), one formula a line; empty lines and\n"
    "lines that start with \"#\" are passed over, and a line that holds a NUL\n"
    "byte or is longer than 65536 bytes is reported as bad input.\n"
    "\n"
    "  --strict      compile and lint: exit status 1 on any warning\n"
    "\n"
    "batch reads one JSON object a line on standard input,\n"
    "  {\"formula\": ..., \"host\": ..., \"file2\": ..., \"file3\": ..., \"version\": ...}\n"
    "(\"version\" optional; paths are strings taken as UTF-8, or null; \"host_bytes\"\n"
    "and the like give a name one byte a character, U+0000 to U+00FF, as the\n"
    "answers write names; an \"id\", a string or a 64-bit integer, is echoed\n"
    "back; \"require_all\": true asks what --require-all asks), and writes one line for each, in input order, holding what --json\n"
    "holds, each as soon as it and the lines before it are measured. Empty lines\n"
    "are passed over; a line that is not such a request, or longer than 65536\n"
    "bytes, is answered \"bad-input\". --jobs N (1 to 256) measures N lines at once.\n"
    "The files a request names are loaded once and kept, each set checked at every\n"
    "request against its files' identity, size and times and loaded again when\n"
    "one changed; --cache-size BYTES (suffix K, M or G; default 1G, 0 keeps none)\n"
    "bounds the bytes kept, the least recently used sets going first.\n"
    "\n"
    "Exit status: 0 measured; 1 the formula was refused or did not compile, a\n"
    "file could not be read whole, the output could not be written, with\n"
    "--require-all a file was skipped, or with --strict a warning; 2 bad usage\n"
    "(for lint also a FILE that cannot be read).\n"
    "batch exits 0 when it read every line, whatever the lines' statuses, and 1\n"
    "when its input could not be read, or when an answer could not be written\n"
    "(it stops there).\n";

static int Fail(char* error, size_t errorSize, const char* format, const char* detail) {
    snprintf(error, errorSize, format, detail);
    return 0;
}

// 1 to 256 lines at once.
static int ParseJobs(const char* text, int* jobs) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text || *end != 0 || value < 1 || value > 256) return 0;
    *jobs = int(value);
    return 1;
}

// A byte count, with K, M or G for 2^10, 2^20 or 2^30 of them: at most 2^48
// bytes, past any memory there is.
static int ParseByteCount(const char* text, uint64_t* bytes) {
    char* end = nullptr;
    if (text[0] < '0' || text[0] > '9') return 0;
    unsigned long long value = strtoull(text, &end, 10);
    unsigned shift = 0;
    if (*end == 'K' || *end == 'k') shift = 10;
    if (*end == 'M' || *end == 'm') shift = 20;
    if (*end == 'G' || *end == 'g') shift = 30;
    if (shift != 0) end++;
    const unsigned long long most = 1ull << 48;
    if (end == text || *end != 0 || value > (most >> shift)) return 0;
    *bytes = uint64_t(value) << shift;
    return 1;
}

// "compile", "lint" and "batch" name their commands.
static int CommandWord(const char* arg, ToolCommand* command) {
    static const struct {
        const char* word;
        ToolCommand command;
    } kWords[] = {{"compile", kCommandCompile}, {"lint", kCommandLint}, {"batch", kCommandBatch}};
    for (const auto& w : kWords) {
        if (strcmp(arg, w.word) == 0) {
            *command = w.command;
            return 1;
        }
    }
    return 0;
}

int ParseCommandLine(int argc, char** argv, ToolOptions* out, char* error, size_t errorSize) {
    memset(out, 0, sizeof *out);
    out->command = kCommandMeasure;
    out->jobs = 1;
    out->cacheBytes = uint64_t(1) << 30;
    int optionsEnded = 0;
    int sawCommandWord = 0;
    int sawHelp = 0, sawVersion = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!optionsEnded && arg[0] == '-' && arg[1] != 0) {
            if (strcmp(arg, "--") == 0) {
                optionsEnded = 1;
            } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
                sawHelp = 1;
            } else if (strcmp(arg, "--version") == 0) {
                sawVersion = 1;
            } else if (strcmp(arg, "--json") == 0) {
                out->json = 1;
            } else if (strcmp(arg, "--strict") == 0) {
                out->strict = 1;
            } else if (strcmp(arg, "--verbose") == 0 || strcmp(arg, "-v") == 0) {
                out->verbose = 1;
            } else if (strcmp(arg, "--require-all") == 0) {
                out->requireAll = 1;
            } else if (strcmp(arg, "--engine") == 0 || strncmp(arg, "--engine=", 9) == 0) {
                const char* name = arg[8] == '=' ? arg + 9 : (i + 1 < argc ? argv[++i] : nullptr);
                if (name == nullptr) return Fail(error, errorSize, "%s needs jit or portable", arg);
                if (!ParseEngineName(name, &out->engine))
                    return Fail(error, errorSize, "unknown engine '%s' (jit or portable)", name);
                if (out->engine == kEngineJit && !kHostRunsGeneratedCode)
                    return Fail(error, errorSize, "%s", "this computer cannot run the generated x86 code");
            } else if (strcmp(arg, "--host") == 0) {
                if (i + 1 >= argc) return Fail(error, errorSize, "%s needs a FILE", arg);
                out->hostPath = argv[++i];
            } else if (strncmp(arg, "--host=", 7) == 0) {
                out->hostPath = arg + 7;
            } else if (strcmp(arg, "--jobs") == 0 || strcmp(arg, "-j") == 0) {
                if (i + 1 >= argc) return Fail(error, errorSize, "%s needs a number", arg);
                if (!ParseJobs(argv[++i], &out->jobs)) return Fail(error, errorSize, "bad --jobs '%s'", argv[i]);
            } else if (strcmp(arg, "--cache-size") == 0) {
                if (i + 1 >= argc) return Fail(error, errorSize, "%s needs a number of bytes", arg);
                if (!ParseByteCount(argv[++i], &out->cacheBytes))
                    return Fail(error, errorSize, "bad --cache-size '%s' (bytes, or with K, M or G)", argv[i]);
                out->sawCacheSize = 1;
            } else {
                return Fail(error, errorSize, "unknown option '%s'", arg);
            }
            continue;
        }
        // The first plain argument may name a command, unless it comes
        // after "--", where it is a file.
        if (!optionsEnded && !sawCommandWord && out->argumentCount == 0 && CommandWord(arg, &out->command)) {
            sawCommandWord = 1;
            continue;
        }
        if (out->argumentCount == 4)
            return Fail(error, errorSize,
                        "too many arguments from '%s' on (quote the FORMULA: it holds spaces)", arg);
        out->arguments[out->argumentCount++] = arg;
    }

    if (sawHelp) {
        out->command = kCommandHelp;
        return 1;
    }
    if (sawVersion) {
        out->command = kCommandVersion;
        return 1;
    }
    if (out->jobs != 1 && out->command != kCommandBatch) return Fail(error, errorSize, "%s", "--jobs is for batch");
    if (out->sawCacheSize && out->command != kCommandBatch)
        return Fail(error, errorSize, "%s", "--cache-size is for batch");
    if (out->command == kCommandBatch) {
        if (out->hostPath || out->verbose || out->json || out->strict || out->requireAll)
            return Fail(error, errorSize, "%s", "batch takes only --jobs and --cache-size (each line names its files)");
        // "-" names standard input, the only place the requests come from.
        if (out->argumentCount > 1 || (out->argumentCount == 1 && strcmp(out->arguments[0], "-") != 0))
            return Fail(error, errorSize, "%s", "batch reads its requests from standard input");
        return 1;
    }
    if (out->command == kCommandCompile) {
        if (out->hostPath) return Fail(error, errorSize, "%s", "compile takes no --host");
        if (out->verbose) return Fail(error, errorSize, "%s", "compile takes no --verbose");
        if (out->requireAll) return Fail(error, errorSize, "%s", "compile takes no --require-all");
        if (out->argumentCount != 1)
            return Fail(error, errorSize, "%s",
                        out->argumentCount == 0 ? "compile needs a FORMULA"
                                                : "compile takes one FORMULA (quote it: it holds spaces)");
        return 1;
    }
    if (out->command == kCommandLint) {
        if (out->hostPath) return Fail(error, errorSize, "%s", "lint takes no --host");
        if (out->verbose || out->json || out->requireAll)
            return Fail(error, errorSize, "%s", "lint takes no --verbose, --json or --require-all");
        if (out->argumentCount != 1)
            return Fail(error, errorSize, "%s", out->argumentCount == 0 ? "lint needs a FILE" : "lint takes one FILE");
        return 1;
    }
    if (out->strict) return Fail(error, errorSize, "%s", "--strict is for compile and lint");
    if (out->argumentCount < 3) {
        static const char* const kMissing[] = {"VERSION_FILE, FILE2 and FILE3", "FILE2 and FILE3", "FILE3"};
        return Fail(error, errorSize, "missing %s", kMissing[out->argumentCount]);
    }
    return 1;
}
