// Writers of small real PE files with a version resource, and of files with a
// chosen last-write time, for the tests of both builds.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

// What the written PE file holds. The product version 2.0.11.300 is
// productVersionMS = 0x00020000, productVersionLS = 0x000B012C.
struct PeFixture {
    uint32_t productVersionMS = 0, productVersionLS = 0, fileVersionMS = 0, fileVersionLS = 0;
    uint32_t rootLength = 52;  // wValueLength that the VS_VERSIONINFO root block declares
    uint32_t totalSize = 0;    // pad the file to this many bytes (0: natural size)
    int pe32plus = 0;          // PE32+ instead of PE32
    int withVersion = 1;       // 0: a valid PE with no version resource
};

// The reference version file's content: product version 2.0.11.300, file
// version 9.8.7.6, 1500 bytes.
PeFixture ReferencePeFixture();

// A DOS header, a PE header and one .rsrc section. With a version resource,
// the section holds the resource directory type 16 / id 1 / one language
// (0x0409) and a VS_VERSIONINFO whose value is the VS_FIXEDFILEINFO.
std::vector<uint8_t> MakePeFile(const PeFixture& fixture);

// Little-endian 16- and 32-bit values written into bytes at offset.
void Put16(std::vector<uint8_t>* bytes, uint32_t offset, uint32_t value);
void Put32(std::vector<uint8_t>* bytes, uint32_t offset, uint32_t value);

// Writes bytes as the whole content of the file at path; 1 on success.
int WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A file of size bytes that holds zeros but for little-endian 32-bit words at
// the given offsets (in increasing order). The zeros are never written, so the
// file is sparse where the file system allows: a file of 3 GiB costs a few
// pages. 1 on success.
struct WordMark {
    uint64_t offset;
    uint32_t value;
};
int WriteSparseFile(const std::string& path, uint64_t size, const std::vector<WordMark>& marks);

// Sets the last-write time of an existing file, given in UTC; 1 on success.
int SetLastWriteTimeUtc(const std::string& path, int year, int month, int day, int hour, int minute,
                        int second);

// Offsets of the parts of a fixture that the hostile-file tests aim at.
struct PeFixtureLayout {
    uint32_t peHeader;        // the "PE\0\0" signature
    uint32_t sectionTable;    // the first section header
    uint32_t resourceStart;   // file offset of the resource directory
    uint32_t versionStart;    // file offset of the VS_VERSIONINFO block
    uint32_t naturalSize;     // file size without padding
};
PeFixtureLayout DescribePeFixture(const PeFixture& fixture);
