/* revcheck: fingerprints a program's installation.
 *
 * CheckRevision reports the product version and the stamp line (name, UTC
 * last-write time and size) of versionFile, and a 32-bit checksum computed by
 * running the step part of formula over the executable file of the calling
 * process, then file2, then file3.
 *
 * Returns 1 when the formula compiled and the files were measured (a file
 * that cannot be opened is skipped), 0 when the formula was refused; on 0 the
 * version and stamp are still delivered and the checksum is 0. stampOut must
 * hold at least 61 bytes. versionOut, checksumOut and stampOut must not be
 * null: CheckRevision does not test them, as its callers expect of it, and a
 * null one makes the call fault. CheckRevision may be called from many
 * threads at once, and a process may fork while other threads call it: the
 * child can use the library at once.
 *
 * The service API below (revcheck_*) compiles a formula once and measures any
 * files with it.
 *
 * The environment variable REVCHECK_ENGINE chooses what runs the step code in
 * the whole process: "jit", the x86 code compiled at run time, or "portable",
 * the portable engine; both give the same checksums. Unset or empty, and for
 * any other value, the best that the computer runs. Only x86 runs the jit,
 * and only where the system allows executable memory: elsewhere the portable
 * engine runs whatever the variable says. The library reads the variable
 * once, under a once-flag, at the first compilation of the process
 * (CheckRevision or revcheck_compile); later compilations, from any thread,
 * never read the environment again, so a later change is not seen.
 */
#ifndef REVCHECK_H
#define REVCHECK_H

#include <stddef.h>
#include <stdint.h>

/* The calling convention of CheckRevision:
 *   32-bit Windows and 32-bit x86 Linux: stdcall (seven 4-byte arguments
 *     pushed last to first, removed by the function; the result in eax);
 *   64-bit Windows: the platform's one convention (the first four arguments
 *     in rcx, rdx, r8 and r9, the other three on the stack);
 *   64-bit Linux: the platform's one convention, System V (the first six
 *     arguments in rdi, rsi, rdx, rcx, r8 and r9, the seventh on the stack).
 * The result is 1 or 0 in every build. */
#if defined(_WIN32)
#  if defined(_WIN64)
#    define REVCHECK_CALL
#  else
#    define REVCHECK_CALL __stdcall
#  endif
#  if defined(REVCHECK_BUILDING)
#    define REVCHECK_API
#  else
#    define REVCHECK_API __declspec(dllimport)
#  endif
#else
#  if defined(__i386__)
#    define REVCHECK_CALL __attribute__((stdcall))
#  else
#    define REVCHECK_CALL
#  endif
#  define REVCHECK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

REVCHECK_API int REVCHECK_CALL CheckRevision(const char* versionFile,
                                             const char* file2,
                                             const char* file3,
                                             const char* formula,
                                             uint32_t* versionOut,
                                             uint32_t* checksumOut,
                                             char* stampOut);

/* The function's type, for hosts that load the library at run time. */
typedef int(REVCHECK_CALL* CheckRevisionFunction)(const char*, const char*, const char*,
                                                  const char*, uint32_t*, uint32_t*, char*);

/* ---- The service API ------------------------------------------------------
 * For services that check many answers: compile a formula once, then measure
 * any files with it, from any number of threads at once. A compiled formula
 * never changes after revcheck_compile returns it; measuring with it changes
 * no page protection and allocates nothing beyond what reading the files
 * needs, and the only lock that threads share is the allocator's, held for a
 * few instructions while a buffer is taken or given back. Each call returns 1
 * on success and 0 on failure, with a status that says why. These functions
 * use the platform's ordinary C convention (cdecl in the 32-bit builds), so
 * that FFI layers load them as a plain C library.
 *
 *   revcheck_formula* formula;
 *   revcheck_error error;
 *   if (!revcheck_compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", &formula, &error)) {
 *       fprintf(stderr, "%s: %s\n", revcheck_status_name(error.status), error.message);
 *       return 1;
 *   }
 *   revcheck_result result;
 *   if (revcheck_measure(formula, "host.bin", "file2.bin", "file3.bin", &result)) {
 *       if (result.measured != 7)   a file was skipped: result.skipped says why
 *           fprintf(stderr, "file2: %s\n", revcheck_skip_name(result.skipped[1]));
 *       else
 *           printf("checksum 0x%08X\n", result.checksum);
 *   }
 *   revcheck_free(formula);
 */
#if defined(_WIN32) && !defined(_WIN64)
#  define REVCHECK_CDECL __cdecl
#elif defined(__i386__)
#  define REVCHECK_CDECL __attribute__((cdecl))
#else
#  define REVCHECK_CDECL
#endif

/* Statuses; revcheck_status_name gives each its stable name for scripts. */
enum {
    REVCHECK_OK = 0,               /* "ok" */
    REVCHECK_TOO_LONG = 1,         /* "too-long": a step formula over 255 characters */
    REVCHECK_NOT_COMPILED = 2,     /* "not-compiled": the step formula does not compile */
    REVCHECK_UNCONFINED = 3,       /* "unconfined": the step code could reach memory
                                      other than the files (D, T, an index or a store) */
    REVCHECK_NO_MEMORY = 4,        /* "no-memory": memory or a page protection change
                                      was refused */
    REVCHECK_FILE_UNREADABLE = 5,  /* "file-unreadable": a file opened but could not be
                                      read whole */
    REVCHECK_BAD_ARGUMENT = 6      /* "bad-argument": a null formula, result or out-pointer */
};

typedef struct revcheck_formula revcheck_formula;

/* The version of this header; revcheck_version_number() gives the library's,
   which a caller may compare with REVCHECK_VERSION_NUMBER at run time. */
#define REVCHECK_VERSION_MAJOR 1
#define REVCHECK_VERSION_MINOR 1
#define REVCHECK_VERSION_PATCH 0
#define REVCHECK_VERSION_NUMBER \
    (REVCHECK_VERSION_MAJOR * 10000 + REVCHECK_VERSION_MINOR * 100 + REVCHECK_VERSION_PATCH)

/* The structs below are allocated by the caller. Their reserved words are
   room to grow without changing their size: the library writes them as 0
   today, and a later minor version may give them a meaning. Their sizes and
   offsets never change within one major version. */
typedef struct revcheck_error {
    int status;
    /* The 0-based character in the step formula where compilation failed, or
       -1 when no single character is to blame. */
    int32_t position;
    /* One line of English, NUL-terminated: "'*' at 6 is not an operator". */
    char message[160];
    uint32_t reserved[6];
} revcheck_error; /* 192 bytes */

/* Why a file was skipped: revcheck_result.skipped holds one for each file,
   and revcheck_skip_name gives each its stable name for scripts. A skipped
   file adds nothing to the checksum, which is still returned: a caller that
   needs every file checks measured (or skipped) before trusting it. */
enum {
    REVCHECK_NOT_SKIPPED = 0,      /* measured, or not reached: an earlier file ended
                                      the measuring (status is then not ok) */
    REVCHECK_SKIP_NO_PATH = 1,     /* "no-path": a null path, or a span with null data */
    REVCHECK_SKIP_MISSING = 2,     /* "missing": no file at the path */
    REVCHECK_SKIP_UNREADABLE = 3,  /* "unreadable": the system refused to open it
                                      (a permission, a lock); skip_error says why */
    REVCHECK_SKIP_EMPTY = 4,       /* "empty": 0 bytes */
    REVCHECK_SKIP_TOO_LARGE = 5,   /* "too-large": 4 GiB or more */
    REVCHECK_SKIP_NOT_REGULAR = 6  /* "not-a-regular-file": a directory, device, pipe
                                      or socket */
};

typedef struct revcheck_result {
    uint32_t checksum; /* C after the third file: CheckRevision's checksum */
    uint32_t a, b, c;  /* the final A, B and C */
    /* Bit 0, 1 and 2 set for the host file, file2 and file3 when measured (a
       null path, or a file that is missing, cannot be opened, is empty, is
       not a regular file or is of 4 GiB or more, is skipped). A file under
       1024 bytes is measured, though it has no whole block to run. */
    uint32_t measured;
    int status;
    /* Why each file was skipped (REVCHECK_SKIP_*), REVCHECK_NOT_SKIPPED for
       one measured. */
    uint32_t skipped[3];
    /* For REVCHECK_SKIP_UNREADABLE, the system's error number: errno on
       Linux, GetLastError() on Windows (the caller turns it into text, with
       strerror or FormatMessage); 0 for every other reason. */
    uint32_t skip_error[3];
    uint32_t reserved[4];
} revcheck_result; /* 64 bytes */

/* Compiles a whole formula text as CheckRevision takes it: seed assignments,
   then the step formula (null or empty: seeds 0 and the default step). On 1,
   *formulaOut holds the seeds and the built program; on 0 it is null and
   error (which may be null) says why. */
REVCHECK_API int REVCHECK_CDECL revcheck_compile(const char* formula, revcheck_formula** formulaOut,
                                                 revcheck_error* error);

/* Measures hostFile, file2 and file3 in turn with the formula's seeds, A, B
   and C carrying over from file to file, exactly as CheckRevision measures
   the host module file, file2 and file3. On 0, result->checksum is 0 and
   result->status says why. The checksum equals CheckRevision's whenever
   hostFile is the calling process's executable. */
REVCHECK_API int REVCHECK_CDECL revcheck_measure(const revcheck_formula* formula, const char* hostFile,
                                                 const char* file2, const char* file3,
                                                 revcheck_result* result);

/* Releases a compiled formula; null is ignored. No measurement with the
   formula may be running on any thread when it is freed: the caller waits
   for every call that uses it to return first (the language packages do).
   Free each formula once. A second revcheck_free of a formula, or one of a
   pointer that is no formula but whose first four bytes can be read, is
   recognised by a word that every formula carries, and does nothing; the
   memory of a freed formula may have gone back to the system, though, so
   that such a call can still fault, and must not be relied on. */
REVCHECK_API void REVCHECK_CDECL revcheck_free(revcheck_formula* formula);

/* ---- Loaded files and memory ------------------------------------------------
 * A service checks the same installation files over and over: it loads each
 * version's three files once and measures them with many formulas. Measuring
 * a loaded set, or caller memory, reads only memory: no system call, no lock,
 * no page protection change.
 *
 *   revcheck_files* files;
 *   if (!revcheck_files_load("host.bin", "file2.bin", "file3.bin", &files, &error)) ...
 *   revcheck_measure_files(formula, files, &result);   any thread, any formula
 *   revcheck_files_free(files);
 */
typedef struct revcheck_files revcheck_files;

/* Three spans of caller memory, measured as if they were the bytes of the
   host file, file2 and file3. A span may lie anywhere and need not be
   aligned; a null or empty span is skipped as a missing file is. */
typedef struct revcheck_span {
    const void* data;
    size_t size;
} revcheck_span;

/* Reads hostFile, file2 and file3 whole into memory that the library owns,
   and closes them. The set is a snapshot: a later change to a file does not
   change it. A file is skipped, exactly as revcheck_measure skips it, when
   its path is null or it is missing, cannot be opened, is empty or is of
   4 GiB or more. On 1, *filesOut holds the set. On 0 it is null, nothing
   stays allocated and error (which may be null) says why: file-unreadable
   when a file opened but could not be read whole, no-memory, bad-argument.
   A loaded set never changes: any number of threads measure with it at
   once. */
REVCHECK_API int REVCHECK_CDECL revcheck_files_load(const char* hostFile, const char* file2,
                                                    const char* file3, revcheck_files** filesOut,
                                                    revcheck_error* error);

/* Releases a loaded set; null is ignored. */
REVCHECK_API void REVCHECK_CDECL revcheck_files_free(revcheck_files* files);

/* Measures a loaded set: the same result as revcheck_measure over files
   holding the same bytes, without a system call, a lock or a page protection
   change. */
REVCHECK_API int REVCHECK_CDECL revcheck_measure_files(const revcheck_formula* formula,
                                                       const revcheck_files* files,
                                                       revcheck_result* result);

/* Measures spans[0], spans[1] and spans[2] as the host file, file2 and
   file3: the same result as revcheck_measure over files holding the same
   bytes. */
REVCHECK_API int REVCHECK_CDECL revcheck_measure_memory(const revcheck_formula* formula,
                                                        const revcheck_span spans[3],
                                                        revcheck_result* result);

/* One measurement of revcheck_measure_many: formula over files, its result
   filled in as revcheck_measure_files fills it. */
typedef struct revcheck_job {
    const revcheck_formula* formula;
    const revcheck_files* files;
    revcheck_result result;
} revcheck_job;

/* Measures count jobs on up to threads threads (0: as many as the cores this
   process may use, and no more than the work needs). Returns 1 when every
   job was measured; 0 when any failed, each job's result.status saying how
   it went (a null formula or files is that job's bad-argument). The other
   jobs are measured whatever one of them does. */
REVCHECK_API int REVCHECK_CDECL revcheck_measure_many(revcheck_job* jobs, size_t count,
                                                      unsigned threads);

/* The library's version, REVCHECK_VERSION_NUMBER's form: 10100 for 1.1.0. */
REVCHECK_API unsigned REVCHECK_CDECL revcheck_version_number(void);

/* CheckRevision's version number and stamp line of file. The stamp is cut to
   fit stampSize bytes and always NUL-terminated (61 bytes hold every line).
   0 with bad-argument's meaning when file or an out-pointer is null or
   stampSize is 0; else 1, also when the file has no version (0) or no stamp
   (""). */
REVCHECK_API int REVCHECK_CDECL revcheck_version_stamp(const char* file, uint32_t* versionOut,
                                                       char* stampOut, size_t stampSize);

/* The stable name of a status ("ok", "too-long", ...); "unknown" for any
   other number. */
REVCHECK_API const char* REVCHECK_CDECL revcheck_status_name(int status);

/* The stable name of a skip reason ("missing", "unreadable", ...; "" for
   REVCHECK_NOT_SKIPPED); "unknown" for any other number. */
REVCHECK_API const char* REVCHECK_CDECL revcheck_skip_name(int reason);

#ifdef __cplusplus
}
#endif

#endif
