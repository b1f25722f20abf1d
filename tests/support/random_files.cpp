/*
 * Writes files of random bytes drawn from the caller's generator into a scratch directory, and
 * reads a file back whole. The path list is built in order: the written files, a name that is not
 * created, then the reference files if asked for.
 */
#include "support/random_files.h"

#include <stdio.h>

#include "support/revision_check.h"
#include "support/test_paths.h"

std::vector<std::string> WriteRandomFiles(TestRandom* random, const std::string& name) {
    const std::string dir = TestScratchDirectory(name);
    const unsigned sizes[] = {0, 700, 1023, 1024, 1025, 2500, 8192};
    std::vector<std::string> paths;
    for (unsigned i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
        std::string path = dir + "/random" + std::to_string(i) + ".bin";
        FILE* file = fopen(path.c_str(), "wb");
        // A file that won't open is dropped from the list and draws nothing from random, so the
        // next file takes its bytes.
        if (file == nullptr) continue;
        for (unsigned b = 0; b < sizes[i]; b++) fputc(int(NextRandom(random) & 0xFF), file);
        fclose(file);
        paths.push_back(path);
    }
    paths.push_back(dir + "/missing.bin");
    return paths;
}

std::vector<std::string> WriteRandomFilesAndReferences(TestRandom* random, const std::string& name) {
    std::vector<std::string> paths = WriteRandomFiles(random, name);
    paths.push_back(References().paths.host);
    paths.push_back(References().paths.file3);
    return paths;
}

std::vector<unsigned char> ReadTestFile(const std::string& path, int* present) {
    std::vector<unsigned char> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    *present = file != nullptr;
    // Empty and unreadable files both return no bytes; *present tells them apart.
    if (file == nullptr) return bytes;
    unsigned char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) != 0) bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return bytes;
}
