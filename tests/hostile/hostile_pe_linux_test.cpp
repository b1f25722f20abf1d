// The Linux build's PE version-resource reader on broken files: the
// reference file truncated at every byte, and with every field replaced by
// values that make offset arithmetic wrap. It must answer 0 or the true
// version and never read outside the bytes (the sanitizer and valgrind runs
// watch that).
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "platform/pe_version.h"
#include "support/pe_fixture.h"

namespace {

// The VS_VERSIONINFO header before its value: three words, the key
// "VS_VERSION_INFO" in UTF-16 with its NUL (32 bytes), padding to 4 bytes.
constexpr uint32_t kFixedInfoOffset = 40;
constexpr uint32_t kFixedInfoSize = 52;

int Read(const std::vector<uint8_t>& bytes, FixedVersionInfo* out) {
    std::vector<uint8_t> exact(bytes);  // an allocation of exactly this size
    *out = FixedVersionInfo{};
    return ReadPeFixedVersionInfo(exact.data(), exact.size(), out);
}

}  // namespace

TEST(HostilePe, TruncatedAtEveryByte) {
    for (int plus = 0; plus < 2; plus++) {
        PeFixture fixture = ReferencePeFixture();
        fixture.pe32plus = plus;
        std::vector<uint8_t> whole = MakePeFile(fixture);
        PeFixtureLayout layout = DescribePeFixture(fixture);
        uint32_t fixedEnd = layout.versionStart + kFixedInfoOffset + kFixedInfoSize;
        ASSERT_LE(fixedEnd, whole.size());
        for (size_t length = 0; length <= whole.size(); length++) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
            FixedVersionInfo info;
            int found = Read(cut, &info);
            if (length < fixedEnd) {
                EXPECT_TRUE(found == 0 || info.length < kFixedInfoSize) << "cut at " << length;
            }
            if (found && info.length >= kFixedInfoSize) {
                EXPECT_EQ(info.productVersionMS, fixture.productVersionMS) << "cut at " << length;
                EXPECT_EQ(info.productVersionLS, fixture.productVersionLS) << "cut at " << length;
            }
            if (length == whole.size()) {
                EXPECT_EQ(found, 1);
                EXPECT_EQ(info.length, kFixedInfoSize);
            }
        }
    }
}

TEST(HostilePe, FieldsThatMakeOffsetsWrap) {
    const uint32_t kWords[] = {0xFFFFFFFF, 0xFFFFFFFC, 0xFFFFF000, 0x80000000, 0x7FFFFFFF, 0x00010000, 0};
    const uint16_t kHalves[] = {0xFFFF, 0xFFFC, 0x8000, 0};
    PeFixture fixture = ReferencePeFixture();
    std::vector<uint8_t> whole = MakePeFile(fixture);
    PeFixtureLayout layout = DescribePeFixture(fixture);
    FixedVersionInfo original;
    ASSERT_EQ(Read(whole, &original), 1);
    uint32_t checked = 0;
    for (uint32_t at = 0; at + 4 <= whole.size(); at += 2) {
        for (uint32_t value : kWords) {
            if (at % 4 != 0) break;
            std::vector<uint8_t> patched = whole;
            memcpy(&patched[at], &value, 4);
            FixedVersionInfo info;
            int found = Read(patched, &info);
            EXPECT_TRUE(found == 0 || found == 1);
            // Bytes between the DOS header and the PE header mean nothing.
            if (at >= 0x40 && at + 4 <= layout.peHeader) {
                EXPECT_EQ(found, 1) << at;
                EXPECT_EQ(memcmp(&info, &original, sizeof info), 0) << at;
            }
            checked++;
        }
        for (uint16_t value : kHalves) {
            std::vector<uint8_t> patched = whole;
            memcpy(&patched[at], &value, 2);
            FixedVersionInfo info;
            int found = Read(patched, &info);
            EXPECT_TRUE(found == 0 || found == 1);
            checked++;
        }
    }
    EXPECT_GT(checked, 1000u);
}

TEST(HostilePe, SizesTheCallerGivesThatWrap) {
    // A size larger than the bytes behind it must not matter when the
    // offsets inside lead nowhere; these bytes lead nowhere at all.
    std::vector<uint8_t> zeros(64, 0);
    FixedVersionInfo info;
    EXPECT_EQ(ReadPeFixedVersionInfo(zeros.data(), zeros.size(), &info), 0);
    EXPECT_EQ(ReadPeFixedVersionInfo(zeros.data(), 0, &info), 0);
    std::vector<uint8_t> mz = {'M', 'Z'};
    EXPECT_EQ(ReadPeFixedVersionInfo(mz.data(), mz.size(), &info), 0);
}
