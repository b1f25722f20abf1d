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
 * hold at least 61 bytes.
 */
#ifndef REVCHECK_H
#define REVCHECK_H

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

#ifdef __cplusplus
}
#endif

#endif
