// Writes the bundled sample into the directory named by its one argument:
// one.dll (a PE with product version 2.0.11.300, 1500 bytes, last written
// 1999-12-31 23:59:58 UTC), host.bin (the words 0 to 511), file2.bin (1024
// bytes of 0x01) and file3.bin (3000 bytes of 0xFF). It is generated at build
// time because git keeps no file times.
//
//   revcheck --host host.bin one.dll file2.bin file3.bin "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B"
//
// prints the checksum 0x44202C3E.
#include <stdio.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <direct.h>
#endif

#include "support/reference_files.h"

static void MakeDirectory(const char* path) {
#if defined(_WIN32)
    _mkdir(path);
#else
    mkdir(path, 0755);
#endif
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample DIRECTORY\n");
        return 2;
    }
    MakeDirectory(argv[1]);
    ReferencePaths paths;
    if (!WriteReferenceFiles(argv[1], &paths)) {
        fprintf(stderr, "make_sample: cannot write the sample files into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
