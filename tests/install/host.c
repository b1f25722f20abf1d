/* The smallest host: calls CheckRevision through the installed header and
 * library, and prints what it received in the tool's text format. Its own
 * executable is the host module file. */
#include <stdio.h>

#include <revcheck.h>

int main(int argc, char** argv) {
    uint32_t version = 0, checksum = 0;
    char stamp[61];
    int result;
    if (argc != 5) {
        fprintf(stderr, "usage: host VERSION_FILE FILE2 FILE3 FORMULA\n");
        return 2;
    }
    result = CheckRevision(argv[1], argv[2], argv[3], argv[4], &version, &checksum, stamp);
    printf("version   0x%08X\n", (unsigned)version);
    printf("stamp     %s\n", stamp);
    printf("checksum  0x%08X\n", (unsigned)checksum);
    return result == 1 ? 0 : 1;
}
