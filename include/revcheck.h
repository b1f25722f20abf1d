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
 * hold at least 61 bytes. CheckRevision may be called from many threads at
 * once.
 *
 * The service API below (revcheck_*) compiles a formula once and measures any
 * files with it.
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
 *   if (revcheck_measure(formula, "host.bin", "file2.bin", "file3.bin", &result))
 *       printf("checksum 0x%08X\n", result.checksum);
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

typedef struct revcheck_error {
    int status;
    /* The 0-based character in the step formula where compilation failed, or
       -1 when no single character is to blame. */
    int32_t position;
    /* One line of English, NUL-terminated: "'*' at 6 is not an operator". */
    char message[160];
} revcheck_error;

typedef struct revcheck_result {
    uint32_t checksum; /* C after the third file: CheckRevision's checksum */
    uint32_t a, b, c;  /* the final A, B and C */
    /* Bit 0, 1 and 2 set for the host file, file2 and file3 when measured (a
       null path, or a file that cannot be opened or is empty, is skipped). */
    uint32_t measured;
    int status;
} revcheck_result;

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

/* Releases a compiled formula; null is ignored. */
REVCHECK_API void REVCHECK_CDECL revcheck_free(revcheck_formula* formula);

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

#ifdef __cplusplus
}
#endif

#endif
