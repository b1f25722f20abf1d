// The reference files of the measuring and stamp tests, written into a
// directory: the version file one.dll, the stand-in host module file and the
// two measured files.
#pragma once

#include <string>

struct ReferencePaths {
    std::string versionFile;  // one.dll: a real PE of exactly 1500 bytes, product version
                              // 2.0.11.300, file version 9.8.7.6, last written
                              // 1999-12-31 23:59:58 UTC
    std::string host;         // host.bin: 2048 bytes, the little-endian words 0, 1, ..., 511
    std::string file2;        // file2.bin: 1024 bytes of 0x01
    std::string file3;        // file3.bin: 3000 bytes of 0xFF
};

// Writes the four files into dir (which must exist); 1 when all were written.
int WriteReferenceFiles(const std::string& dir, ReferencePaths* out);
