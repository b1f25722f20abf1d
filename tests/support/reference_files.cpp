/*
 * Writes the version file and three plain binary files with fixed contents, so that stamps and
 * checksums over them can be constants. Each write runs only if the ones before it succeeded.
 */
#include "support/reference_files.h"

#include <stdint.h>
#include <vector>

#include "support/pe_fixture.h"

namespace {

std::vector<uint8_t> CountingWords(uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t word = 0; word < count; word++) {
        // Low byte first: word 511 (0x1FF) becomes FF 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(word >> shift));
    }
    return bytes;
}

}  // namespace

int WriteReferenceFiles(const std::string& dir, ReferencePaths* out) {
    out->versionFile = dir + "/one.dll";
    out->host = dir + "/host.bin";
    out->file2 = dir + "/file2.bin";
    out->file3 = dir + "/file3.bin";

    int ok = WriteBytesToFile(out->versionFile, MakePeFile(ReferencePeFixture()));
    // Set after the write, which would otherwise replace the time.
    ok = ok && SetLastWriteTimeUtc(out->versionFile, 1999, 12, 31, 23, 59, 58);
    ok = ok && WriteBytesToFile(out->host, CountingWords(512));
    ok = ok && WriteBytesToFile(out->file2, std::vector<uint8_t>(1024, 0x01));
    ok = ok && WriteBytesToFile(out->file3, std::vector<uint8_t>(3000, 0xFF));
    return ok;
}
