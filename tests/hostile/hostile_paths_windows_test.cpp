// A file that another handle holds locked against sharing cannot be opened
// for measuring: it is skipped, and the call goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/revision_check.h"
#include "support/test_paths.h"

// Each round locks one of the three measured files, makes the call, drops the lock and compares
// the outcome with the model run without that file. A second call in the same round must then give
// the full checksum, which ties the skip to the lock alone.
TEST(HostilePathsWindows, FileLockedAgainstSharingIsSkipped) {
    const ReferenceSet& ref = References();
    const char kFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";
    for (int slot = 0; slot < 3; slot++) {
        // The order here must match the model's arguments and the bits of filesMeasured, since
        // slot indexes all three.
        const std::string* target[] = {&ref.paths.host, &ref.paths.file2, &ref.paths.file3};
        // Share mode 0 makes later opens fail, even for reading, as long as this handle is open,
        // so it is held across the call.
        HANDLE lock = CreateFileA(target[slot]->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        RevisionCall call = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2,
                                              ref.paths.file3, kFormula);
        CloseHandle(lock);
        ModelFile skipped = {0, {}};
        ModelResult model;
        ModelCheckRevision(kFormula, slot == 0 ? skipped : ref.host, slot == 1 ? skipped : ref.file2,
                           slot == 2 ? skipped : ref.file3, &model);
        EXPECT_EQ(CompareWithModel(call, model), "") << "file " << slot << " locked";
        // With file2 locked, slot is 1 and the mask 1u << 1 is 2: that bit must be clear.
        EXPECT_EQ(call.report.filesMeasured & (1u << slot), 0u);
        // Unlocked again, it is measured.
        RevisionCall after = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2,
                                               ref.paths.file3, kFormula);
        EXPECT_EQ(after.checksum, 0x44202C3Eu);
    }
}
