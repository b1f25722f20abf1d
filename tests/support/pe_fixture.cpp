/*
 * Builds a PE image in memory from the inside out: the version block, the resource section around
 * it, then the headers, which need the finished section's size. MakePeFile drives this, while
 * DescribePeFixture works out the same offsets without building, so a layout change must reach
 * both. Put16 and Put32 write fields into vectors already sized and zero-filled, so a field that
 * is not written reads as zero. The remaining functions put bytes on disk, whole or sparse, and
 * set file times, with separate Windows and POSIX branches for seeking and timestamps.
 */
#include "support/pe_fixture.h"

#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/time.h>
#include <time.h>
#endif

namespace {

// The file layout: headers padded to one file-alignment unit, then the one
// section (.rsrc) at RVA 0x1000, its raw data padded to the file alignment.
constexpr uint32_t kPeHeaderOffset = 0x40;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kSectionFileOffset = 0x200;  // = SizeOfHeaders

// Inside the section: three directory levels of one entry each (16-byte
// header + 8-byte entry), one data entry, then the resource data itself.
constexpr uint32_t kTypeDirectory = 0x00;
constexpr uint32_t kNameDirectory = 0x18;
constexpr uint32_t kLanguageDirectory = 0x30;
constexpr uint32_t kDataEntry = 0x48;
// Each directory takes 24 bytes, which gives 0x18, 0x30 and 0x48; the data entry takes 16 more, so
// the data starts at 0x58.
constexpr uint32_t kResourceData = 0x58;
// Set in an entry's target when it leads to another directory, clear when it leads to a data
// entry.
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;

// The root block: wLength, wValueLength, wType, L"VS_VERSION_INFO\0" (38
// bytes), padded to 40, then the value.
constexpr uint32_t kVersionValueOffset = 40;
constexpr uint32_t kFixedInfoSize = 52;

// Rounds up by integer division: 180 to 0x200 gives 512, and an exact multiple stays as it is. The
// alignment must not be 0.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Both sizes include 16 data directories of 8 bytes: 112 + 128 for PE32+, 96 + 128 for PE32.
uint32_t OptionalHeaderSize(const PeFixture& fixture) { return fixture.pe32plus ? 240 : 224; }

// Skips the 4-byte signature, the 20-byte COFF header and the optional header: 0x138 for PE32,
// 0x148 for PE32+. The one 40-byte section header still ends below 0x200, where the section data
// begins.
uint32_t SectionTableOffset(const PeFixture& fixture) {
    return kPeHeaderOffset + 4 + 20 + OptionalHeaderSize(fixture);
}

// The VS_VERSIONINFO block: the root block declares rootLength bytes of
// value, which hold as much of the VS_FIXEDFILEINFO as fits (zeros beyond).
std::vector<uint8_t> MakeVersionBlock(const PeFixture& fixture) {
    uint32_t length = kVersionValueOffset + fixture.rootLength;
    std::vector<uint8_t> block(AlignUp(length, 4), 0);
    Put16(&block, 0, length);
    Put16(&block, 2, fixture.rootLength);
    Put16(&block, 4, 0);  // binary value
    const char* key = "VS_VERSION_INFO";
    // Widens each character to UTF-16. The 15 characters fill offsets 6 to 35; the terminator and
    // the padding up to 40 are the zeros already there.
    for (uint32_t i = 0; key[i] != 0; i++) Put16(&block, 6 + 2 * i, uint8_t(key[i]));

    std::vector<uint8_t> fixed(kFixedInfoSize, 0);
    Put32(&fixed, 0, 0xFEEF04BDu);  // dwSignature
    Put32(&fixed, 4, 0x00010000u);  // dwStrucVersion
    Put32(&fixed, 8, fixture.fileVersionMS);
    Put32(&fixed, 12, fixture.fileVersionLS);
    Put32(&fixed, 16, fixture.productVersionMS);
    Put32(&fixed, 20, fixture.productVersionLS);
    Put32(&fixed, 24, 0x3F);        // dwFileFlagsMask
    Put32(&fixed, 32, 0x00040004);  // dwFileOS: NT, 32-bit Windows
    Put32(&fixed, 36, 2);           // dwFileType: a DLL
    // A rootLength of 20 cuts the value after productVersionMS; one of 60 copies all 52 bytes and
    // leaves 8 zeros.
    for (uint32_t i = 0; i < fixture.rootLength && i < kFixedInfoSize; i++) {
        block[kVersionValueOffset + i] = fixed[i];
    }
    return block;
}

void PutDirectory(std::vector<uint8_t>* bytes, uint32_t offset, uint32_t id, uint32_t target) {
    Put16(bytes, offset + 14, 1);  // one entry with an id, none with a name
    Put32(bytes, offset + 16, id);
    Put32(bytes, offset + 20, target);
}

// The .rsrc section content. Without a version the same block is stored as
// type 10 (raw data), so that only the resource type tells the two apart.
std::vector<uint8_t> MakeResourceSection(const PeFixture& fixture) {
    std::vector<uint8_t> version = MakeVersionBlock(fixture);
    std::vector<uint8_t> section(kResourceData + version.size(), 0);
    uint32_t type = fixture.withVersion ? 16 : 10;
    PutDirectory(&section, kTypeDirectory, type, kSubdirectoryFlag | kNameDirectory);
    PutDirectory(&section, kNameDirectory, 1, kSubdirectoryFlag | kLanguageDirectory);
    PutDirectory(&section, kLanguageDirectory, 0x0409, kDataEntry);
    // A data entry holds an RVA, here 0x1058, whereas directory targets count from the start of
    // the section.
    Put32(&section, kDataEntry, kSectionRva + kResourceData);
    // The unpadded length, 92 for a rootLength of 52, equal to the block's own wLength.
    Put32(&section, kDataEntry + 4, kVersionValueOffset + fixture.rootLength);
    for (size_t i = 0; i < version.size(); i++) section[kResourceData + i] = version[i];
    return section;
}

void PutHeaders(std::vector<uint8_t>* file, const PeFixture& fixture, uint32_t sectionSize) {
    uint32_t rawSize = AlignUp(sectionSize, kFileAlignment);
    (*file)[0] = 'M';
    (*file)[1] = 'Z';
    Put32(file, 0x3C, kPeHeaderOffset);

    uint32_t pe = kPeHeaderOffset;
    (*file)[pe] = 'P';
    (*file)[pe + 1] = 'E';
    uint32_t coff = pe + 4;
    Put16(file, coff, fixture.pe32plus ? 0x8664 : 0x014C);  // Machine
    Put16(file, coff + 2, 1);                                // NumberOfSections
    // Readers find the section table through this size, so it must agree with SectionTableOffset.
    Put16(file, coff + 16, OptionalHeaderSize(fixture));
    // An executable DLL; 32-bit machine or large-address-aware.
    Put16(file, coff + 18, fixture.pe32plus ? 0x2022 : 0x2102);

    uint32_t opt = coff + 20;
    Put16(file, opt, fixture.pe32plus ? 0x20B : 0x10B);
    (*file)[opt + 2] = 2;  // linker version 2.0
    Put32(file, opt + 8, rawSize);  // SizeOfInitializedData
    if (fixture.pe32plus) {
        // PE32+ has no BaseOfData: its ImageBase takes both words, low half first.
        Put32(file, opt + 24, 0x80000000u);  // ImageBase 0x180000000 (64 bits)
        Put32(file, opt + 28, 1);
    } else {
        Put32(file, opt + 24, kSectionRva);   // BaseOfData
        Put32(file, opt + 28, 0x10000000u);   // ImageBase
    }
    Put32(file, opt + 32, kSectionAlignment);
    Put32(file, opt + 36, kFileAlignment);
    Put16(file, opt + 40, 4);  // operating system version 4.0
    Put16(file, opt + 48, 4);  // subsystem version 4.0
    Put32(file, opt + 56, kSectionRva + AlignUp(sectionSize, kSectionAlignment));  // SizeOfImage
    Put32(file, opt + 60, kSectionFileOffset);  // SizeOfHeaders
    Put16(file, opt + 68, 2);                   // Subsystem: GUI
    // These four fields are 4 or 8 bytes wide. For PE32+ the low half is written and the high half
    // stays zero.
    uint32_t sizes = opt + 72;  // stack reserve and commit, heap reserve and commit
    uint32_t sizeWidth = fixture.pe32plus ? 8 : 4;
    Put32(file, sizes, 0x100000);
    Put32(file, sizes + sizeWidth, 0x1000);
    Put32(file, sizes + 2 * sizeWidth, 0x100000);
    Put32(file, sizes + 3 * sizeWidth, 0x1000);
    // Comes to opt + 92 for PE32 and opt + 108 for PE32+, because the wider size fields push it
    // back by 16 bytes.
    uint32_t countField = sizes + 4 * sizeWidth + 4;  // after LoaderFlags
    Put32(file, countField, 16);                     // NumberOfRvaAndSizes
    uint32_t resourceDirectory = countField + 4 + 2 * 8;  // data directory entry 2
    Put32(file, resourceDirectory, kSectionRva);
    Put32(file, resourceDirectory + 4, sectionSize);

    uint32_t section = SectionTableOffset(fixture);
    const char* name = ".rsrc";
    for (uint32_t i = 0; name[i] != 0; i++) (*file)[section + i] = uint8_t(name[i]);
    Put32(file, section + 8, sectionSize);  // VirtualSize
    Put32(file, section + 12, kSectionRva);
    Put32(file, section + 16, rawSize);
    Put32(file, section + 20, kSectionFileOffset);
    Put32(file, section + 36, 0x40000040u);  // initialised data, readable
}

}  // namespace

// Stores the low byte first whatever the host's byte order and drops bits above 16. There is no
// bounds check: offset + 1 must lie inside the vector.
void Put16(std::vector<uint8_t>* bytes, uint32_t offset, uint32_t value) {
    (*bytes)[offset] = uint8_t(value);
    (*bytes)[offset + 1] = uint8_t(value >> 8);
}

// 0x000B012C becomes the bytes 2C 01 0B 00.
void Put32(std::vector<uint8_t>* bytes, uint32_t offset, uint32_t value) {
    Put16(bytes, offset, value & 0xFFFF);
    Put16(bytes, offset + 2, value >> 16);
}

PeFixture ReferencePeFixture() {
    PeFixture fixture;
    fixture.productVersionMS = 0x00020000;  // 2.0
    fixture.productVersionLS = 0x000B012C;  // 11.300
    fixture.fileVersionMS = 0x00090008;     // 9.8
    fixture.fileVersionLS = 0x00070006;     // 7.6
    fixture.totalSize = 1500;
    return fixture;
}

std::vector<uint8_t> MakePeFile(const PeFixture& fixture) {
    std::vector<uint8_t> section = MakeResourceSection(fixture);
    uint32_t sectionSize = uint32_t(section.size());
    uint32_t naturalSize = kSectionFileOffset + AlignUp(sectionSize, kFileAlignment);
    // A totalSize below the natural size is ignored, so the section is never cut short.
    uint32_t size = fixture.totalSize > naturalSize ? fixture.totalSize : naturalSize;
    std::vector<uint8_t> file(size, 0);
    PutHeaders(&file, fixture, sectionSize);
    for (uint32_t i = 0; i < sectionSize; i++) file[kSectionFileOffset + i] = section[i];
    return file;
}

PeFixtureLayout DescribePeFixture(const PeFixture& fixture) {
    PeFixtureLayout layout;
    layout.peHeader = kPeHeaderOffset;
    layout.sectionTable = SectionTableOffset(fixture);
    layout.resourceStart = kSectionFileOffset;
    layout.versionStart = kSectionFileOffset + kResourceData;
    // Must equal the size of MakeResourceSection's result: 88 + 92 = 180 by default. withVersion
    // plays no part, as the block is stored either way.
    uint32_t sectionSize = kResourceData + AlignUp(kVersionValueOffset + fixture.rootLength, 4);
    layout.naturalSize = kSectionFileOffset + AlignUp(sectionSize, kFileAlignment);
    return layout;
}

int WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    size_t written = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes buffered data, so a failure here counts as a failed write.
    int closed = fclose(file) == 0;
    return closed && written == bytes.size();
}

#if defined(_WIN32)
// The 64-bit seek is needed because fseek takes a long, which is 32 bits on Windows and cannot
// reach 3 GiB.
static int SeekTo(FILE* file, uint64_t offset) { return _fseeki64(file, int64_t(offset), SEEK_SET) == 0; }
#else
static int SeekTo(FILE* file, uint64_t offset) { return fseeko(file, off_t(offset), SEEK_SET) == 0; }
#endif

int WriteSparseFile(const std::string& path, uint64_t size, const std::vector<WordMark>& marks) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    int written = 1;
    for (const WordMark& mark : marks) {
        uint8_t word[4] = {uint8_t(mark.value), uint8_t(mark.value >> 8), uint8_t(mark.value >> 16),
                           uint8_t(mark.value >> 24)};
        // After the first failure the remaining marks are skipped, but the loop still falls
        // through to the close.
        written = written && SeekTo(file, mark.offset) && fwrite(word, 1, 4, file) == 4;
    }
    // The last byte gives the file its size (a zero, unless a mark holds it).
    uint64_t end = marks.empty() ? 0 : marks.back().offset + 4;
    // With size 100, a last mark at 90 ends at 94, so a zero goes to offset 99; a mark at 96
    // already ends the file at 100. Taking the last mark's end relies on increasing offsets.
    if (end < size) written = written && SeekTo(file, size - 1) && fputc(0, file) == 0;
    // fclose stands first so that it runs even when a write has failed.
    return fclose(file) == 0 && written;
}

#if defined(_WIN32)

int SetLastWriteTimeUtc(const std::string& path, int year, int month, int day, int hour, int minute,
                        int second) {
    SYSTEMTIME calendar = {};
    calendar.wYear = WORD(year);
    calendar.wMonth = WORD(month);
    calendar.wDay = WORD(day);
    calendar.wHour = WORD(hour);
    calendar.wMinute = WORD(minute);
    calendar.wSecond = WORD(second);
    FILETIME time;
    if (!SystemTimeToFileTime(&calendar, &time)) return 0;
    // OPEN_EXISTING makes a missing path fail instead of creating a file.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // The null creation time leaves that stamp unchanged; last access and last write both get the
    // new time.
    int ok = SetFileTime(file, nullptr, &time, &time) != 0;
    CloseHandle(file);
    return ok;
}

#else

int SetLastWriteTimeUtc(const std::string& path, int year, int month, int day, int hour, int minute,
                        int second) {
    struct tm calendar = {};
    // struct tm counts years from 1900 and months from 0.
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    // timegm reads the fields as UTC; mktime would apply the local time zone and shift the result.
    time_t seconds = timegm(&calendar);
    // The error value is also the second before 1970 began, so that one moment is refused too.
    if (seconds == time_t(-1)) return 0;
    struct timeval times[2];
    times[0].tv_sec = seconds;  // last access
    times[0].tv_usec = 0;
    times[1] = times[0];        // last write
    return utimes(path.c_str(), times) == 0;
}

#endif
