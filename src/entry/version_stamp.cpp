#include "entry/version_stamp.h"

#include <string.h>

uint32_t PackProductVersion(const FixedVersionInfo* info) {
    // dwProductVersionMS = (a << 16) | b, dwProductVersionLS = (c << 16) | d.
    uint32_t a = (info->productVersionMS >> 16) & 0xFFu;
    uint32_t b = info->productVersionMS & 0xFFu;
    uint32_t c = (info->productVersionLS >> 16) & 0xFFu;
    uint32_t d = info->productVersionLS & 0xFFu;
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// The size of the fixed version information; a shorter root block is not one.
constexpr uint32_t kFixedVersionInfoLength = 52;

uint32_t ReadVersionNumber(const char* path, PathEncoding encoding) {
    FixedVersionInfo info;
    memset(&info, 0, sizeof info);
    if (!ReadFixedVersionInfo(path, &info, encoding)) return 0;
    if (info.length < kFixedVersionInfoLength) return 0;
    return PackProductVersion(&info);
}

// The stamp line shows at most this many bytes of the file's name, in the
// path's encoding: a UTF-8 name may be cut inside a character.
constexpr uint32_t kStampNameLength = 31;

void MakeStampLine(const char* path, PathEncoding encoding, char* stampOut) {
    stampOut[0] = '\0';
    DirectoryEntry entry;
    memset(&entry, 0, sizeof entry);
    if (!FindDirectoryEntry(path, &entry, encoding)) return;

    char name[kStampNameLength + 1];
    uint32_t length = 0;
    while (length < kStampNameLength && entry.name[length] != '\0') length++;
    memcpy(name, entry.name, length);
    name[length] = '\0';

    // Month, day, year of the century, hour, minute, second, size: all zero
    // but the size when the last-write time has no calendar form.
    uint32_t values[7] = {0, 0, 0, 0, 0, 0, entry.sizeLow};
    if (entry.timeValid) {
        values[0] = entry.month;
        values[1] = entry.day;
        values[2] = entry.year % 100;
        values[3] = entry.hour;
        values[4] = entry.minute;
        values[5] = entry.second;
    }
    FormatStampLine(stampOut, "%s %02u/%02u/%02u %02u:%02u:%02u %u", name, values);
}
