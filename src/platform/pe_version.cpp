#include "platform/pe_version.h"

#include <string.h>

namespace {

// All offsets are 64-bit: a 32-bit field plus a 32-bit field cannot wrap, so
// every "start + length <= size" test below is exact. The bytes are either all
// in memory or read from the file through source.readAt, a window of
// kWindowSize bytes at a time: the headers, the section table and the
// resource directory usually take two or three reads.
constexpr uint32_t kWindowSize = 4096;

struct Bytes {
    PeSource source;
    mutable uint8_t window[kWindowSize];
    mutable uint64_t windowStart;
    mutable uint32_t windowLength;  // 0: nothing read yet
};

// 1 when length bytes from offset lie inside the buffer.
int HasRange(const Bytes& bytes, uint64_t offset, uint64_t length) {
    return offset <= bytes.source.size && length <= bytes.source.size - offset;
}

// Copies length (at most kWindowSize) bytes from offset; 0 when they lie
// outside the bytes or could not be read.
int ReadBytes(const Bytes& bytes, uint64_t offset, uint32_t length, uint8_t* out) {
    if (!HasRange(bytes, offset, length)) return 0;
    if (bytes.source.data != nullptr) {
        memcpy(out, bytes.source.data + offset, length);
        return 1;
    }
    if (bytes.windowLength == 0 || offset < bytes.windowStart ||
        offset + length > bytes.windowStart + bytes.windowLength) {
        // The aligned window around offset, or one from offset where the
        // bytes would cross the aligned window's end.
        uint64_t start = offset / kWindowSize * kWindowSize;
        if (offset + length > start + kWindowSize) start = offset;
        uint64_t available = bytes.source.size - start;
        uint32_t windowLength = available < kWindowSize ? uint32_t(available) : kWindowSize;
        bytes.windowLength = 0;
        if (!bytes.source.readAt(bytes.source.context, start, bytes.window, windowLength)) return 0;
        bytes.windowStart = start;
        bytes.windowLength = windowLength;
    }
    memcpy(out, bytes.window + (offset - bytes.windowStart), length);
    return 1;
}

int Read16(const Bytes& bytes, uint64_t offset, uint32_t* value) {
    uint8_t pair[2];
    if (!ReadBytes(bytes, offset, 2, pair)) return 0;
    *value = uint32_t(pair[0]) | uint32_t(pair[1]) << 8;
    return 1;
}

int Read32(const Bytes& bytes, uint64_t offset, uint32_t* value) {
    uint32_t low, high;
    if (!Read16(bytes, offset, &low) || !Read16(bytes, offset + 2, &high)) return 0;
    *value = low | high << 16;
    return 1;
}

// ---- Headers -----------------------------------------------------------
// "MZ"; at 0x3C the offset of "PE\0\0"; the 20-byte file header; the optional
// header, whose magic says PE32 (0x10B) or PE32+ (0x20B) and so where the
// data directories begin (96 or 112 bytes in). Entry 2 is the resources.
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kSectionHeaderSize = 40;

struct PeImage {
    uint64_t sectionTable;
    uint32_t sectionCount;
    uint32_t resourceRva;
};

int ReadHeaders(const Bytes& bytes, PeImage* image) {
    uint32_t magic, peOffset, signature, sectionCount, optionalSize, optionalMagic;
    if (!Read16(bytes, 0, &magic) || magic != 0x5A4D) return 0;  // "MZ"
    if (!Read32(bytes, 0x3C, &peOffset)) return 0;
    if (!Read32(bytes, peOffset, &signature) || signature != 0x00004550) return 0;  // "PE\0\0"
    uint64_t fileHeader = uint64_t(peOffset) + 4;
    if (!Read16(bytes, fileHeader + 2, &sectionCount)) return 0;
    if (!Read16(bytes, fileHeader + 16, &optionalSize)) return 0;
    uint64_t optional = fileHeader + 20;
    if (!Read16(bytes, optional, &optionalMagic)) return 0;

    uint32_t countOffset;
    if (optionalMagic == 0x10B) {
        countOffset = 92;
    } else if (optionalMagic == 0x20B) {
        countOffset = 108;
    } else {
        return 0;
    }
    // The resource entry must be among the entries the header declares and
    // inside the optional header the file header says it has.
    uint32_t directoryCount, resourceRva;
    uint64_t resourceEntry = uint64_t(countOffset) + 4 + 8 * kResourceDirectoryIndex;
    if (resourceEntry + 8 > optionalSize) return 0;
    if (!Read32(bytes, optional + countOffset, &directoryCount)) return 0;
    if (directoryCount <= kResourceDirectoryIndex) return 0;
    if (!Read32(bytes, optional + resourceEntry, &resourceRva) || resourceRva == 0) return 0;

    image->sectionTable = optional + optionalSize;
    image->sectionCount = sectionCount;
    image->resourceRva = resourceRva;
    return HasRange(bytes, image->sectionTable, uint64_t(sectionCount) * kSectionHeaderSize);
}

// ---- Sections ------------------------------------------------------------
// An RVA lies in the first section whose raw data holds it: the section's
// SizeOfRawData bytes from PointerToRawData, which must lie inside the file
// (an image loader refuses a file whose section data runs past its end). A
// place in the file: where it starts and where that section's data ends.
struct FileSpan {
    uint64_t start;
    uint64_t end;
};

int MapRva(const Bytes& bytes, const PeImage& image, uint32_t rva, FileSpan* span) {
    for (uint32_t i = 0; i < image.sectionCount; i++) {
        uint64_t header = image.sectionTable + uint64_t(i) * kSectionHeaderSize;
        uint32_t virtualAddress, rawSize, rawOffset;
        if (!Read32(bytes, header + 12, &virtualAddress) || !Read32(bytes, header + 16, &rawSize) ||
            !Read32(bytes, header + 20, &rawOffset)) {
            return 0;
        }
        if (rva < virtualAddress || rva - uint64_t(virtualAddress) >= rawSize) continue;
        if (!HasRange(bytes, rawOffset, rawSize)) return 0;
        span->start = uint64_t(rawOffset) + (rva - virtualAddress);
        span->end = uint64_t(rawOffset) + rawSize;
        return 1;
    }
    return 0;
}

// ---- Resource directory ------------------------------------------------
// Three levels, each a 16-byte directory header (named entries at 12, id
// entries at 14) followed by 8-byte entries, named ones first: name or id,
// then the offset (from the resource directory's start) of a subdirectory
// (top bit set) or of a data entry. The walk is three fixed steps, so a
// cycle or a deeper tree cannot make it loop: a level that does not hold
// what it must ends the search.
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr uint32_t kVersionType = 16;
constexpr uint32_t kVersionId = 1;

// The entry list of the directory at offset: its first entry and how many.
// Only the entries that are read must lie inside the resources (see ReadEntry).
int ReadDirectory(const Bytes& bytes, const FileSpan& resources, uint32_t offset, uint64_t* entries,
                  uint32_t* namedCount, uint32_t* idCount) {
    uint64_t directory = resources.start + offset;
    if (directory + 16 > resources.end) return 0;
    if (!Read16(bytes, directory + 12, namedCount) || !Read16(bytes, directory + 14, idCount)) return 0;
    *entries = directory + 16;
    return 1;
}

// The name (or id) and target of the entry at index.
int ReadEntry(const Bytes& bytes, const FileSpan& resources, uint64_t entries, uint64_t index,
              uint32_t* name, uint32_t* target) {
    uint64_t entry = entries + 8 * index;
    if (entry + 8 > resources.end) return 0;
    return Read32(bytes, entry, name) && Read32(bytes, entry + 4, target);
}

// The subdirectory of the id entry with this id. Id entries follow the
// named ones, sorted by id, and are searched as the system searches them:
// by halving, so that a list out of order misses what the system misses.
// An id is the entry's low 16 bits.
int FindSubdirectory(const Bytes& bytes, const FileSpan& resources, uint32_t directory, uint32_t id,
                     uint32_t* subdirectory) {
    uint64_t entries;
    uint32_t namedCount, idCount;
    if (!ReadDirectory(bytes, resources, directory, &entries, &namedCount, &idCount)) return 0;
    int64_t low = 0, high = int64_t(idCount) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        uint32_t name, target;
        if (!ReadEntry(bytes, resources, entries, uint64_t(namedCount) + uint64_t(middle), &name,
                       &target)) {
            return 0;
        }
        uint32_t entryId = name & 0xFFFF;
        if (entryId < id) {
            low = middle + 1;
        } else if (entryId > id) {
            high = middle - 1;
        } else {
            if ((target & kSubdirectory) == 0) return 0;
            *subdirectory = target & ~kSubdirectory;
            return 1;
        }
    }
    return 0;
}

// The data entry of the first language, the first entry of the language
// directory whether named or not (the resource is stored once per language;
// the first is the one read): its RVA and size.
int FindFirstLanguageData(const Bytes& bytes, const FileSpan& resources, uint32_t directory,
                          uint32_t* dataRva, uint32_t* dataSize) {
    uint64_t entries;
    uint32_t namedCount, idCount, language, target;
    if (!ReadDirectory(bytes, resources, directory, &entries, &namedCount, &idCount)) return 0;
    if (namedCount + idCount == 0) return 0;
    if (!ReadEntry(bytes, resources, entries, 0, &language, &target)) return 0;
    if ((target & kSubdirectory) != 0) return 0;
    uint64_t dataEntry = resources.start + target;
    if (dataEntry + 16 > resources.end) return 0;
    return Read32(bytes, dataEntry, dataRva) && Read32(bytes, dataEntry + 4, dataSize);
}

// ---- The root block ------------------------------------------------------
// VS_VERSIONINFO: wLength, wValueLength, wType, the key L"VS_VERSION_INFO"
// with its NUL, padding to a multiple of 4 from the block's start, then the
// value: the VS_FIXEDFILEINFO, whose version words are at 8, 12, 16 and 20
// (file MS, file LS, product MS, product LS). For the usual key the value
// starts 40 bytes in: 6 + 16 * 2 = 38, rounded up to 40.
// As the system's query of the root block "\" does, this reports the value
// and wValueLength as they stand: neither the key, nor wType, nor the
// signature 0xFEEF04BD is checked (the block is always read in the 32-bit
// layout of PE files). Only what is reported must lie inside the block: the
// version words, the first 24 bytes of the value.
constexpr uint32_t kFixedInfoSize = 52;
constexpr uint32_t kVersionWordsEnd = 24;

int ReadRootBlock(const Bytes& bytes, FixedVersionInfo* out) {
    uint32_t length, valueLength, character;
    if (!Read16(bytes, 0, &length) || !Read16(bytes, 2, &valueLength)) return 0;
    // The block is its first wLength bytes, and no more than the resource
    // holds: a version word beyond either is not part of it.
    uint64_t available = length < bytes.source.size ? length : bytes.source.size;
    if (available < 6) return 0;
    // The key is skipped, not compared: the value follows its NUL, whatever
    // it says.
    uint64_t keyEnd = 6;
    do {
        if (keyEnd + 2 > available || !Read16(bytes, keyEnd, &character)) return 0;
        keyEnd += 2;
    } while (character != 0);
    uint64_t value = (keyEnd + 3) / 4 * 4;

    FixedVersionInfo info = {};
    info.length = valueLength;
    if (valueLength >= kFixedInfoSize) {
        if (value + kVersionWordsEnd > available) return 0;
        if (!Read32(bytes, value + 8, &info.fileVersionMS) ||
            !Read32(bytes, value + 12, &info.fileVersionLS) ||
            !Read32(bytes, value + 16, &info.productVersionMS) ||
            !Read32(bytes, value + 20, &info.productVersionLS)) {
            return 0;
        }
    }
    *out = info;
    return 1;
}

static Bytes InMemory(const uint8_t* data, uint64_t size) {
    Bytes bytes = {};
    bytes.source.data = data;
    bytes.source.size = size;
    return bytes;
}

static int FindResource(const Bytes& bytes, uint64_t* offset, uint32_t* length) {
    PeImage image;
    FileSpan resources, version;
    uint32_t names, languages, dataRva, dataSize;
    if (!ReadHeaders(bytes, &image)) return 0;
    if (!MapRva(bytes, image, image.resourceRva, &resources)) return 0;
    if (!FindSubdirectory(bytes, resources, 0, kVersionType, &names)) return 0;
    if (!FindSubdirectory(bytes, resources, names, kVersionId, &languages)) return 0;
    if (!FindFirstLanguageData(bytes, resources, languages, &dataRva, &dataSize)) return 0;
    if (!MapRva(bytes, image, dataRva, &version)) return 0;
    if (version.start + dataSize > version.end) return 0;
    *offset = version.start;
    *length = dataSize;
    return 1;
}

// The root block is the first wLength bytes of the resource and the query
// reads nothing beyond them: a resource that claims more (a damaged or hostile
// file can claim 4 GiB) is copied only as far as its root block goes, which is
// at most 64 KiB. A resource of one byte has no wLength and is copied whole.
static int FindBlock(const Bytes& bytes, uint64_t* offset, uint32_t* length) {
    if (!FindResource(bytes, offset, length)) return 0;
    uint32_t rootLength;
    if (*length >= 2) {
        if (!Read16(bytes, *offset, &rootLength)) return 0;
        if (rootLength < *length) *length = rootLength;
    }
    return 1;
}

}  // namespace

int FindPeVersionResource(const uint8_t* data, uint64_t size, uint64_t* offset, uint32_t* length) {
    return FindResource(InMemory(data, size), offset, length);
}

int FindPeVersionBlock(const PeSource* file, uint64_t* offset, uint32_t* length) {
    Bytes bytes = {};
    bytes.source = *file;
    return FindBlock(bytes, offset, length);
}

int ReadVersionRoot(const uint8_t* block, uint64_t length, FixedVersionInfo* out) {
    return ReadRootBlock(InMemory(block, length), out);
}

int ReadPeFixedVersionInfo(const uint8_t* data, uint64_t size, FixedVersionInfo* out) {
    uint64_t offset;
    uint32_t length;
    if (!FindBlock(InMemory(data, size), &offset, &length)) return 0;
    return ReadVersionRoot(data + offset, length, out);
}
