/* A host linked as MSVC links one: an object compiled for the MSVC target,
 * an MSVC-compatible linker (lld-link) and revcheck.lib, without any C
 * runtime, so the sample's paths come in as REVCHECK_SAMPLE at build time.
 * The process exits with 0 when CheckRevision returned 1 with the sample's
 * version number and stamp line, else with 1. */
#include <revcheck.h>

#define SAMPLE_FILE(name) REVCHECK_SAMPLE "/" name

static int SameText(const char* a, const char* b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

int HostEntry(void) {
    uint32_t version = 0, checksum = 0;
    char stamp[61];
    int result = CheckRevision(SAMPLE_FILE("one.dll"), SAMPLE_FILE("file2.bin"), SAMPLE_FILE("file3.bin"),
                               "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", &version, &checksum, stamp);
    return result == 1 && version == 0x02000B2C && SameText(stamp, "one.dll 12/31/99 23:59:58 1500") ? 0 : 1;
}
