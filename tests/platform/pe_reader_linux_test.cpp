// The PE reader on hostile files: truncations, broken offsets and counts,
// cycles, and thousands of random mutations. Every variant is copied into a
// heap buffer of exactly its size, so the sanitizer build catches any read
// outside it; the results must be "none" or plausible.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string.h>

#include "pe_variants.h"
#include "platform/pe_version.h"

namespace {

// The reader on an exactly-sized copy of bytes; also checks that the two
// steps agree with the whole and that the resource lies inside the file.
int ReadExactCopy(const std::vector<uint8_t>& bytes, FixedVersionInfo* info) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
    *info = FixedVersionInfo{};
    int found = ReadPeFixedVersionInfo(copy.get(), bytes.size(), info);
    EXPECT_TRUE(found == 0 || found == 1);

    uint64_t offset = 0;
    uint32_t length = 0;
    int located = FindPeVersionResource(copy.get(), bytes.size(), &offset, &length);
    if (located) {
        EXPECT_LE(offset + length, bytes.size());
        FixedVersionInfo again = {};
        EXPECT_EQ(found, ReadVersionRoot(copy.get() + offset, length, &again));
        EXPECT_EQ(DescribeVersion(found, *info), DescribeVersion(found, again));
    } else {
        EXPECT_EQ(0, found);
    }
    if (found) {
        EXPECT_LE(info->length, 0xFFFFu);  // a 16-bit field
        if (info->length < 52) {
            EXPECT_EQ(0u, info->productVersionMS | info->productVersionLS | info->fileVersionMS |
                              info->fileVersionLS);
        }
    }
    return found;
}

// The reference file is 1500 bytes; its headers and section end at 1024, and
// the rest is padding. Every prefix that cuts into the section is refused;
// every longer one reads as the whole file does.
TEST(PeReader, EveryTruncation) {
    for (int plus = 0; plus <= 1; plus++) {
        PeFixture fixture = ReferencePeFixture();
        fixture.pe32plus = plus;
        std::vector<uint8_t> whole = MakePeFile(fixture);
        uint32_t sectionEnd = DescribePeFixture(fixture).naturalSize;
        ASSERT_EQ(1024u, sectionEnd);
        for (size_t size = 0; size <= whole.size(); size++) {
            std::vector<uint8_t> prefix(whole.begin(), whole.begin() + size);
            FixedVersionInfo info;
            int found = ReadExactCopy(prefix, &info);
            EXPECT_EQ(size >= sectionEnd ? 1 : 0, found) << "prefix " << size << " plus " << plus;
            if (found) {
                EXPECT_EQ(0x000B012Cu, info.productVersionLS);
            }
        }
    }
}

// Offsets of the headers that the hostile cases aim at (PE32).
constexpr uint32_t kPe = 0x40, kFileHeader = kPe + 4, kOptional = kFileHeader + 20;
constexpr uint32_t kRvaCount = kOptional + 92, kResourceEntry = kOptional + 96 + 16;

struct Hostile {
    const char* name;
    void (*patch)(std::vector<uint8_t>* b, const PeFixtureLayout& l);
    int found;
};

const Hostile kHostile[] = {
    {"PE header offset far past the end", [](auto b, auto&) { Put32(b, 0x3C, 0xFFFFFFF0u); }, 0},
    {"PE header offset at the last bytes", [](auto b, auto&) { Put32(b, 0x3C, 1498); }, 0},
    {"signature differs in its third byte", [](auto b, auto&) { (*b)[kPe + 2] = 0xF4; }, 0},
    {"optional header magic unknown", [](auto b, auto&) { Put16(b, kOptional, 0x107); }, 0},
    {"optional header too small for the entry", [](auto b, auto&) { Put16(b, kFileHeader + 16, 96); }, 0},
    {"optional header larger than the file", [](auto b, auto&) { Put16(b, kFileHeader + 16, 0xFFFF); }, 0},
    {"two data directories only", [](auto b, auto&) { Put32(b, kRvaCount, 2); }, 0},
    {"no resource directory", [](auto b, auto&) { Put32(b, kResourceEntry, 0); }, 0},
    {"resources in no section", [](auto b, auto&) { Put32(b, kResourceEntry, 0x5000); }, 0},
    {"65535 sections", [](auto b, auto&) { Put16(b, kFileHeader + 2, 0xFFFF); }, 0},
    {"no sections", [](auto b, auto&) { Put16(b, kFileHeader + 2, 0); }, 0},
    {"section data offset wraps", [](auto b, auto& l) { Put32(b, l.sectionTable + 20, 0xFFFFFF00u); }, 0},
    {"section at the top of the address space",
     [](auto b, auto& l) {
         Put32(b, l.sectionTable + 12, 0xFFFFFF00u);
         Put32(b, kResourceEntry, 0xFFFFFF00u);
     },
     0},
    {"data RVA plus size wraps",
     [](auto b, auto& l) {
         Put32(b, l.resourceStart + kDataEntry, 0xFFFFFFF0u);
         Put32(b, l.resourceStart + kDataEntry + 4, 0x20);
     },
     0},
    {"data size 0xFFFFFFFF", [](auto b, auto& l) { Put32(b, l.resourceStart + kDataEntry + 4, 0xFFFFFFFFu); }, 0},
    {"data runs past the section", [](auto b, auto& l) { Put32(b, l.resourceStart + kDataEntry + 4, 0x200); }, 0},
    {"data size 0", [](auto b, auto& l) { Put32(b, l.resourceStart + kDataEntry + 4, 0); }, 0},
    {"words cut by the resource size", [](auto b, auto& l) { Put32(b, l.resourceStart + kDataEntry + 4, 60); }, 0},
    {"words cut by the block length", [](auto b, auto& l) { Put16(b, l.versionStart, 40); }, 0},
    {"block length 0", [](auto b, auto& l) { Put16(b, l.versionStart, 0); }, 0},
    {"key without its NUL",
     [](auto b, auto& l) {
         for (uint32_t i = l.versionStart + kBlockKey; i < l.versionStart + 0x5C; i++) (*b)[i] = 'K';
     },
     0},
    {"type entry is data, not a directory",
     [](auto b, auto& l) { Put32(b, l.resourceStart + kTypeDirectory + 20, kNameDirectory); }, 0},
    {"language entry is a directory (one level too deep)",
     [](auto b, auto& l) { Put32(b, l.resourceStart + kLanguageDirectory + 20, 0x80000000u | kNameDirectory); }, 0},
    {"type entry points back at the root (a cycle)",
     [](auto b, auto& l) { Put32(b, l.resourceStart + kTypeDirectory + 20, 0x80000000u); }, 0},
    {"name entry points back at the root (a cycle)",
     [](auto b, auto& l) { Put32(b, l.resourceStart + kNameDirectory + 20, 0x80000000u); }, 0},
    {"subdirectory past the section",
     [](auto b, auto& l) { Put32(b, l.resourceStart + kTypeDirectory + 20, 0x80000000u | 0x1F8); }, 0},
    {"subdirectory offset 0x7FFFFFFF",
     [](auto b, auto& l) { Put32(b, l.resourceStart + kTypeDirectory + 20, 0xFFFFFFFFu); }, 0},
    {"data entry past the section",
     [](auto b, auto& l) { Put32(b, l.resourceStart + kLanguageDirectory + 20, 0x7FFFFFF0u); }, 0},
    {"65535 named entries before the types",
     [](auto b, auto& l) { Put16(b, l.resourceStart + kTypeDirectory + 12, 0xFFFF); }, 0},
    {"65535 type entries", [](auto b, auto& l) { Put16(b, l.resourceStart + kTypeDirectory + 14, 0xFFFF); }, 0},
    {"no language entries",
     [](auto b, auto& l) { Put16(b, l.resourceStart + kLanguageDirectory + 14, 0); }, 0},
    {"no entry with id 1", [](auto b, auto& l) { Put32(b, l.resourceStart + kNameDirectory + 16, 2); }, 0},
};

TEST(PeReader, HostileHeadersAndDirectories) {
    PeFixture fixture = ReferencePeFixture();
    PeFixtureLayout layout = DescribePeFixture(fixture);
    for (const Hostile& hostile : kHostile) {
        std::vector<uint8_t> bytes = MakePeFile(fixture);
        hostile.patch(&bytes, layout);
        FixedVersionInfo info;
        EXPECT_EQ(hostile.found, ReadExactCopy(bytes, &info)) << hostile.name;
    }
}

// Random changes of one to four bytes in the headers and the resource
// section, with the values that make counts and offsets extreme as likely as
// the others. A fixed seed keeps every run the same.
TEST(PeReader, RandomMutations) {
    const uint8_t extremes[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, 0xFE};
    std::mt19937 random(20261220);
    uint32_t found = 0, runs = 0;
    for (int plus = 0; plus <= 1; plus++) {
        PeFixture fixture = ReferencePeFixture();
        fixture.pe32plus = plus;
        fixture.totalSize = 0;
        std::vector<uint8_t> base = MakePeFile(fixture);
        PeFixtureLayout layout = DescribePeFixture(fixture);
        for (int i = 0; i < 3000; i++) {
            std::vector<uint8_t> bytes = base;
            uint32_t changes = 1 + random() % 4;
            for (uint32_t j = 0; j < changes; j++) {
                // Half of the changes hit the directories and the block.
                uint32_t offset = random() % 2 ? random() % layout.naturalSize
                                               : layout.resourceStart + random() % 0xB4;
                uint32_t value = random();
                bytes[offset] = value % 3 == 0 ? extremes[(value >> 8) % 6] : uint8_t(value >> 16);
            }
            FixedVersionInfo info;
            found += ReadExactCopy(bytes, &info);
            runs++;
        }
    }
    // Most mutations miss what matters; some must break it.
    EXPECT_GT(found, runs / 4);
    EXPECT_LT(found, runs);
}

}  // namespace
