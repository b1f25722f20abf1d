// The Linux build's PE version-resource reader on broken files: the
// reference file truncated at every byte, and with every field replaced by
// values that make offset arithmetic wrap. It must answer 0 or the true
// version and never read outside the bytes (the sanitizer and valgrind runs
// watch that).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry/version_stamp.h"
#include "platform/pe_version.h"
#include "support/address_space_linux.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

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

// A version file of a few KiB of data whose resource, and the section that
// holds it, claim 1 GiB or 3.75 GiB, in a sparse file that large. Only the
// root block's 64 KiB at most is copied, so the version reads the same under
// an address-space limit of 8 MiB more than the process uses, in both builds.
TEST(HostilePe, SparseVersionFileClaimingGigabytesCopiesOnlyTheRootBlock) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
    PeFixture fixture = ReferencePeFixture();
    fixture.totalSize = 0;
    std::vector<uint8_t> bytes = MakePeFile(fixture);
    PeFixtureLayout layout = DescribePeFixture(fixture);
    std::string path = TestScratchDirectory("sparse-version") + "/claims.dll";
    for (uint32_t claim : {0x40000000u, 0xF0000000u}) {
        std::vector<uint8_t> patched = bytes;
        Put32(&patched, layout.resourceStart + 0x48 + 4, claim);      // the data entry's size
        Put32(&patched, layout.sectionTable + 16, claim + 0x1000u);   // the section's SizeOfRawData
        ASSERT_EQ(WriteBytesToFile(path, patched), 1);
        ASSERT_EQ(truncate(path.c_str(), off_t(layout.resourceStart) + off_t(claim) + 0x1000), 0);
        fflush(stdout);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(AddressSpaceInUse() + (8u << 20));
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
            _exit(ReadVersionNumber(path.c_str(), kPathAnsi) == 0x02000B2Cu ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::hex << claim << " status " << status;
    }
    unlink(path.c_str());
}
