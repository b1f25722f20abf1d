// Hostile files that only Linux can make: FIFOs (which must not block the
// call), devices, /proc files, unreadable files, symbolic links, sparse files
// of 4 GiB or more, and a file cut short during the call or changed while it
// is loaded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/faults.h"
#include "revcheck.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

const char kFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

struct Paths {
    std::string host, version, file2, file3;
};

Paths Reference() {
    const ReferenceSet& ref = References();
    return Paths{ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3};
}

// Runs the call on another thread and waits at most ten seconds. A call that
// blocks on a FIFO is released by opening the FIFO for writing, and fails.
RevisionCall CallWithDeadline(const Paths& p, const std::string& fifo, const char* what) {
    auto pending = std::async(std::launch::async, [p] {
        return CallCheckRevision(p.host, p.version, p.file2, p.file3, kFormula);
    });
    if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": the call blocked";
        for (int i = 0; i < 3 && pending.wait_for(std::chrono::seconds(1)) != std::future_status::ready; i++) {
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
    }
    return pending.get();
}

void ExpectModel(const Paths& p, const RevisionCall& call, const char* what) {
    ModelResult model;
    ModelCheckRevision(kFormula, ModelFileFromPath(p.host), ModelFileFromPath(p.file2), ModelFileFromPath(p.file3),
                       &model);
    EXPECT_EQ(CompareWithModel(call, model), "") << what;
}

}  // namespace

TEST(HostilePathsLinux, FifosDoNotBlock) {
    std::string dir = TestScratchDirectory("fifo");
    std::string fifo = dir + "/fifo";
    unlink(fifo.c_str());  // left by an earlier repetition
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (int slot = 0; slot < 4; slot++) {
        Paths p = Reference();
        std::string* target[] = {&p.host, &p.file2, &p.file3, &p.version};
        *target[slot] = fifo;
        RevisionCall call = CallWithDeadline(p, fifo, "a FIFO");
        if (slot == 3) {
            EXPECT_EQ(call.version, 0u) << "a FIFO as the version file";
            EXPECT_EQ(call.checksum, 0x44202C3Eu);
        } else {
            ExpectModel(p, call, "a FIFO");
            EXPECT_EQ(call.report.filesMeasured & (1u << slot), 0u) << "a FIFO is not measured";
        }
    }
}

TEST(HostilePathsLinux, DevicesAndProcFiles) {
    const char* paths[] = {"/proc/self/status", "/proc/self/maps", "/proc/version", "/proc/self/mem",
                           "/dev/null", "/dev/zero", "/dev/urandom", "/proc/self/fd/0"};
    for (const char* path : paths) {
        for (int slot = 0; slot < 4; slot++) {
            Paths p = Reference();
            std::string* target[] = {&p.host, &p.file2, &p.file3, &p.version};
            *target[slot] = path;
            RevisionCall call = CallWithDeadline(p, "/nonexistent", path);
            if (slot == 3) {
                EXPECT_EQ(call.version, 0u) << path;
                EXPECT_EQ(call.checksum, 0x44202C3Eu) << path;
            } else {
                ExpectModel(p, call, path);
                EXPECT_EQ(call.report.filesMeasured & (1u << slot), 0u) << path << " is not a regular file";
            }
        }
    }
}

TEST(HostilePathsLinux, UnreadableFilesAndLinks) {
    const ReferenceSet& ref = References();
    std::string dir = TestScratchDirectory("links");
    std::string unreadable = dir + "/unreadable";
    unlink(unreadable.c_str());  // this and the links may be left by an earlier repetition
    {
        FILE* f = fopen(unreadable.c_str(), "wb");
        ASSERT_TRUE(f);
        for (int i = 0; i < 4096; i++) fputc(i, f);
        fclose(f);
    }
    chmod(unreadable.c_str(), 0);
    // As root the file stays readable: the model reads what the call reads.
    Paths p = Reference();
    p.file2 = unreadable;
    ExpectModel(p, CallWithDeadline(p, "/nonexistent", "an unreadable file"), "an unreadable file");

    std::string link = dir + "/link", dangling = dir + "/dangling", loop = dir + "/loop";
    for (const std::string& path : {link, dangling, loop}) unlink(path.c_str());
    // A link's target is found from the link's directory: it is given whole.
    char* file3 = realpath(ref.paths.file3.c_str(), nullptr);
    ASSERT_NE(file3, nullptr);
    ASSERT_EQ(symlink(file3, link.c_str()), 0);
    free(file3);
    ASSERT_EQ(symlink((dir + "/nothing").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    for (const std::string& path : {link, dangling, loop}) {
        Paths q = Reference();
        q.file3 = path;
        ExpectModel(q, CallWithDeadline(q, "/nonexistent", path.c_str()), path.c_str());
    }
    Paths viaLink = Reference();
    viaLink.file3 = link;
    EXPECT_EQ(CallWithDeadline(viaLink, "/nonexistent", "link").checksum, 0x44202C3Eu) << "a link is followed";
}

// A file of 4 GiB or more is skipped, in every build, whatever its low 32
// bits say.
TEST(HostilePathsLinux, SparseFilesBeyondTheAddressSpaceAreSkipped) {
    std::string dir = TestScratchDirectory("large");
    const uint64_t kGiB = 1024ull * 1024 * 1024;
    for (uint64_t size : {5 * kGiB, 4 * kGiB, 4 * kGiB + 2048, 8 * kGiB + 1024}) {
        std::string path = dir + "/sparse";
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0) << "sparse files need 64-bit offsets";
        ASSERT_EQ(pwrite(fd, "\x01\x02\x03\x04", 4, 0), 4);
        close(fd);
        for (int slot = 0; slot < 3; slot++) {
            Paths p = Reference();
            std::string* target[] = {&p.host, &p.file2, &p.file3};
            *target[slot] = path;
            RevisionCall call = CallWithDeadline(p, "/nonexistent", "a sparse file");
            ModelResult model;
            ModelFile skipped = {0, {}};
            const ReferenceSet& ref = References();
            ModelCheckRevision(kFormula, slot == 0 ? skipped : ref.host, slot == 1 ? skipped : ref.file2,
                               slot == 2 ? skipped : ref.file3, &model);
            EXPECT_EQ(CompareWithModel(call, model), "") << size << " bytes as argument " << slot;
            EXPECT_EQ(call.report.filesMeasured & (1u << slot), 0u) << size;
        }
        unlink(path.c_str());
    }
}

namespace {

// Another thread cuts file2, a sparse 64 MiB, to 4 KiB at a moment during the
// call, round after round. The host must survive every cut, and a call gives
// either a checksum of one whole state of the file (64 MiB, or 4 KiB when the
// cut came before the file was opened) or none at all: result 0, checksum 0,
// the file unreadable. Never result 1 over part of the data.
TEST(HostilePathsLinux, SparseFileCutShortDuringTheCall) {
    const uint64_t kFull = 64u << 20, kCut = 4096;
    std::string path = TestScratchDirectory("cut-during-call") + "/file2.bin";
    Paths p = Reference();
    p.file2 = path;
    auto sizeTo = [&path](uint64_t size) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        int sized = fd >= 0 && ftruncate(fd, off_t(size)) == 0;
        if (fd >= 0) close(fd);
        return sized;
    };
    ASSERT_TRUE(sizeTo(0) && sizeTo(kCut));
    uint32_t whenCut = CallCheckRevision(p.host, p.version, p.file2, p.file3, kFormula).checksum;
    ASSERT_TRUE(sizeTo(kFull));
    RevisionCall whole = CallCheckRevision(p.host, p.version, p.file2, p.file3, kFormula);
    ASSERT_EQ(whole.result, 1);
    ASSERT_NE(whole.checksum, whenCut);

    int unreadable = 0;
    for (int round = 0; round < 24; round++) {
        ASSERT_TRUE(sizeTo(kFull));
        // Cuts spread from the start of the call to past its end.
        auto cutter = std::async(std::launch::async, [&sizeTo, round] {
            usleep(useconds_t(round * 1500));
            return sizeTo(kCut);
        });
        RevisionCall call = CallCheckRevision(p.host, p.version, p.file2, p.file3, kFormula);
        EXPECT_TRUE(cutter.get());
        if (call.result == 1) {
            EXPECT_TRUE(call.checksum == whole.checksum || call.checksum == whenCut) << "round " << round;
        } else {
            unreadable++;
            EXPECT_EQ(call.checksum, 0u) << "round " << round;
            EXPECT_EQ(call.report.outcome, kRevisionFileUnreadable) << "round " << round;
        }
        EXPECT_EQ(call.version, kReferenceVersion);
    }
    printf("%d of 24 calls found file2 cut while it was read\n", unreadable);
    unlink(path.c_str());
}

}  // namespace

namespace {

// revcheck_files_load while another thread cuts file2 (a sparse 64 MiB) to
// 16 MiB, or grows it from 16 MiB to 64 MiB, at a moment from before the
// load to after it. A
// load gives a set of one whole state of the file, or fails with
// file-unreadable and leaves nothing allocated: never a set of part of it.
TEST(HostilePathsLinux, SparseFileCutShortOrGrownWhileLoaded) {
    const uint64_t kFull = 64u << 20, kCut = 16u << 20;
    std::string path = TestScratchDirectory("changed-during-load") + "/file2.bin";
    const Paths p = Reference();
    auto sizeTo = [&path](uint64_t size) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        int sized = fd >= 0 && ftruncate(fd, off_t(size)) == 0;
        if (fd >= 0) close(fd);
        return sized;
    };
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kFormula, &formula, nullptr), 1);
    uint32_t checksumOf[2];
    const uint64_t sizes[2] = {kCut, kFull};
    for (int s = 0; s < 2; s++) {
        ASSERT_TRUE(sizeTo(0) && sizeTo(sizes[s]));
        revcheck_result result;
        ASSERT_EQ(revcheck_measure(formula, p.host.c_str(), path.c_str(), p.file3.c_str(), &result), 1);
        checksumOf[s] = result.checksum;
    }
    ASSERT_NE(checksumOf[0], checksumOf[1]);

    int unreadable[2] = {0, 0};
    for (int round = 0; round < 24; round++) {
        const int grow = round % 2;
        ASSERT_TRUE(sizeTo(0) && sizeTo(grow ? kCut : kFull));
        const int32_t pages = platformFaults.livePages;
        auto changer = std::async(std::launch::async, [&sizeTo, round, grow, kCut, kFull] {
            usleep(useconds_t(round / 2 * 5000));
            return sizeTo(grow ? kFull : kCut);
        });
        revcheck_files* set = nullptr;
        revcheck_error error = {};
        int loaded = revcheck_files_load(p.host.c_str(), path.c_str(), p.file3.c_str(), &set, &error);
        EXPECT_TRUE(changer.get());
        if (loaded) {
            revcheck_result result;
            ASSERT_EQ(revcheck_measure_files(formula, set, &result), 1);
            EXPECT_TRUE(result.checksum == checksumOf[0] || result.checksum == checksumOf[1]) << "round " << round;
            revcheck_files_free(set);
        } else {
            unreadable[grow]++;
            EXPECT_EQ(set, nullptr);
            EXPECT_EQ(error.status, REVCHECK_FILE_UNREADABLE) << "round " << round << ": " << error.message;
        }
        EXPECT_EQ(platformFaults.livePages, pages) << "round " << round;
    }
    printf("%d of 12 loads found file2 cut and %d of 12 grown while it was read\n", unreadable[0], unreadable[1]);
    revcheck_free(formula);
    unlink(path.c_str());
}

}  // namespace
