// EncodeOpList: the scratch buffers, the sizes, and the records it refuses.
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "platform/faults.h"
#include "platform/platform.h"
#include "record_maker.h"
#include "support/test_compilation.h"

namespace {

std::string CodeBytes() { return HexBytes(testCompilation.codeScratchBuffer, testCompilation.codeSize); }

class EncodeOpListTest : public ::testing::Test {
protected:
    void TearDown() override { FreeOpList(&testCompilation.records); }
};

TEST_F(EncodeOpListTest, InitFormulaRecord) {
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, Zero(), 4)}));
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    EXPECT_EQ(CodeBytes(), "C7 C0 00 00 00 00");
    EXPECT_EQ(testCompilation.codeSize, 6u);
    EXPECT_EQ(HexBytes(testCompilation.tailScratchBuffer, testCompilation.tailSize), "E9 00 00 00 00");
    EXPECT_EQ(testCompilation.tailSize, 5u);
}

// "4 B=B+S C=C^B" as the passes leave it.
TEST_F(EncodeOpListTest, StepFormulaRecords) {
    ASSERT_TRUE(MakeList({
        Record(Reg(kVarW), kOpMove, At(kVarS), 4),
        Advance(kVarS, 4),
        Record(Reg(kVarB), kOpAdd, Reg(kVarW), 4),
        Record(Reg(kVarC), kOpXor, Reg(kVarB), 4),
    }));
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    EXPECT_EQ(CodeBytes(), "8B 06 81 C6 04 00 00 00 03 D0 33 DA");
    EXPECT_EQ(testCompilation.codeSize, 12u);
    EXPECT_EQ(HexBytes(testCompilation.tailScratchBuffer, testCompilation.tailSize), "E9 00 00 00 00");
}

// A list that the constant pass emptied is valid and gives no code.
TEST_F(EncodeOpListTest, EmptyListGivesEmptyCode) {
    FreeOpList(&testCompilation.records);
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    EXPECT_EQ(testCompilation.codeSize, 0u);
    EXPECT_EQ(testCompilation.tailSize, 5u);
    EXPECT_EQ(HexBytes(testCompilation.tailScratchBuffer, testCompilation.tailSize), "E9 00 00 00 00");
}

// Each encoding starts over at the beginning of the buffer.
TEST_F(EncodeOpListTest, LaterEncodingOverwritesFromTheStart) {
    ASSERT_TRUE(MakeList({Record(Reg(kVarA), kOpAdd, Ones(), 4), Record(Reg(kVarB), kOpAdd, Ones(), 4)}));
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    ASSERT_EQ(testCompilation.codeSize, 12u);
    ASSERT_TRUE(MakeList({Record(Reg(kVarA), kOpNot, Empty(), 4)}));
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    EXPECT_EQ(CodeBytes(), "F7 D1");
}

// Records without an instruction fail the encoding before anything is
// written; the code of the last good encoding stays described as it was.
TEST_F(EncodeOpListTest, RefusesRecordsWithoutAnInstruction) {
    struct Case {
        const char* what;
        OpRecord record;
    };
    Operand byteOfT = Byte(kVarT, 1);
    Operand byteOfS = Byte(kVarS, 1);
    Operand byteOfD = Byte(kVarD, 2);
    Operand thirdByteOfA = Byte(kVarA, 3);
    const Case cases[] = {
        {"two memory operands", Record(At(kVarS, kVarA), kOpMove, At(kVarS), 4)},
        {"memory into indexed memory", Record(Indexed(kVarA, kVarB), kOpAdd, At(kVarT), 4)},
        {"byte of T as destination", Record(byteOfT, kOpMove, At(kVarS), 1)},
        {"byte of T as source", Record(Byte(kVarA, 1), kOpAdd, byteOfT, 1)},
        {"byte of S as source", Record(Byte(kVarB, 1), kOpXor, byteOfS, 1)},
        {"byte 2 of D", Record(byteOfD, kOpNot, Empty(), 1)},
        {"byte 3 of a register", Record(thirdByteOfA, kOpAdd, Byte(kVarB, 1), 1)},
        {"whole register at width 1", Record(Reg(kVarT), kOpMove, At(kVarS), 1)},
        {"byte register at width 4", Record(Byte(kVarA, 1), kOpAdd, Reg(kVarB), 4)},
        {"width 3", Record(Reg(kVarA), kOpAdd, Reg(kVarB), 3)},
        {"move without a source", Record(Reg(kVarA), kOpMove, Empty(), 4)},
        {"NOT with a source", Record(Reg(kVarA), kOpNot, Reg(kVarB), 4)},
        {"no destination", Record(Empty(), kOpMove, Reg(kVarB), 4)},
        {"constant destination", Record(Zero(), kOpMove, Reg(kVarB), 4)},
        {"operator 8", Record(Reg(kVarA), 8, Reg(kVarB), 4)},
    };
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, Zero(), 4)}));
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeList({Record(Reg(kVarA), kOpNot, Empty(), 4), c.record}));
        EXPECT_EQ(EncodeOpList(&testCompilation), 0) << c.what;
        EXPECT_EQ(testCompilation.codeSize, 6u) << c.what;
        EXPECT_EQ(CodeBytes(), "C7 C0 00 00 00 00") << c.what;
    }
}

// The code must fit the 1024-byte buffer exactly: 170 six-byte and two
// two-byte instructions fill it, one more byte does not fit.
TEST_F(EncodeOpListTest, CodeMustFitTheBuffer) {
    std::vector<OpRecord> records(170, Record(Reg(kVarA), kOpXor, Ones(), 4));
    records.push_back(Record(Reg(kVarA), kOpNot, Empty(), 4));
    records.push_back(Record(Reg(kVarB), kOpNot, Empty(), 4));
    ASSERT_TRUE(MakeList(records));
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    EXPECT_EQ(testCompilation.codeSize, kScratchBufferSize);
    EXPECT_EQ(HexBytes(testCompilation.codeScratchBuffer + 1020, 4), "F7 D1 F7 D2");

    records.push_back(Record(Reg(kVarC), kOpNot, Empty(), 4));
    ASSERT_TRUE(MakeList(records));
    EXPECT_EQ(EncodeOpList(&testCompilation), 0);
    EXPECT_EQ(testCompilation.codeSize, kScratchBufferSize);

    // A three-byte instruction with two bytes of room left does not fit
    // either; nothing of it is written.
    records.pop_back();
    records.pop_back();
    records.push_back(Record(Reg(kVarC), kOpNot, Empty(), 2));
    ASSERT_TRUE(MakeList(records));
    EXPECT_EQ(EncodeOpList(&testCompilation), 0);
    EXPECT_EQ(HexBytes(testCompilation.codeScratchBuffer + 1022, 2), "F7 D2");
}

// The scratch buffers are made on first use and kept; when one cannot be
// allocated the encoding fails and the other, if made, stays for later.
TEST_F(EncodeOpListTest, ScratchBufferAllocationFailure) {
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, Zero(), 4)}));
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    uint8_t* const keptCode = testCompilation.codeScratchBuffer;
    uint8_t* const keptTail = testCompilation.tailScratchBuffer;

    // Kept buffers are reused: no allocation at all.
    ResetFaults();
    ASSERT_EQ(EncodeOpList(&testCompilation), 1);
    EXPECT_EQ(platformFaults.calls[kAllocatePages], 0u);
    EXPECT_EQ(testCompilation.codeScratchBuffer, keptCode);

    // As if no compilation had run yet, with the first (code) or the second
    // (tail) allocation failing: the other buffer is still made, and kept
    // for the next encoding, which only makes the missing one.
    for (uint32_t failing = 1; failing <= 2; failing++) {
        testCompilation.codeScratchBuffer = nullptr;
        testCompilation.tailScratchBuffer = nullptr;
        ResetFaults();
        platformFaults.failAt[kAllocatePages] = failing;
        EXPECT_EQ(EncodeOpList(&testCompilation), 0) << failing;
        uint8_t** const missing = failing == 1 ? &testCompilation.codeScratchBuffer : &testCompilation.tailScratchBuffer;
        uint8_t** const made = failing == 1 ? &testCompilation.tailScratchBuffer : &testCompilation.codeScratchBuffer;
        EXPECT_EQ(*missing, nullptr) << failing;
        ASSERT_NE(*made, nullptr) << failing;
        uint8_t* const madeBefore = *made;

        ResetFaults();
        ASSERT_EQ(EncodeOpList(&testCompilation), 1) << failing;
        EXPECT_EQ(platformFaults.calls[kAllocatePages], 1u) << failing;
        EXPECT_EQ(*made, madeBefore) << failing;
        EXPECT_EQ(CodeBytes(), "C7 C0 00 00 00 00") << failing;
        EXPECT_EQ(HexBytes(testCompilation.tailScratchBuffer, testCompilation.tailSize), "E9 00 00 00 00") << failing;
        ReleasePages(testCompilation.codeScratchBuffer, kScratchBufferSize);
        ReleasePages(testCompilation.tailScratchBuffer, kScratchBufferSize);
    }

    testCompilation.codeScratchBuffer = keptCode;
    testCompilation.tailScratchBuffer = keptTail;
    ResetFaults();
}

}  // namespace
