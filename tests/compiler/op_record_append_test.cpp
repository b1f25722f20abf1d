// AppendOp: widths, byte defaults, operand order and the split of
// three-address operations; the record pages and their release.
#include <gtest/gtest.h>

#include "compile_trace.h"
#include "platform/faults.h"
#include "support/test_compilation.h"

namespace {

Operand Reg(uint8_t var, uint8_t part = 0) { return Operand{var, part, 0, 0}; }
Operand Mem(uint8_t var, uint8_t part = 0, uint8_t index = 0) { return Operand{var, part, index, 1}; }
const Operand kNone = {0, 0, 0, 0};
const Operand kA = Reg(kVarA), kB = Reg(kVarB), kC = Reg(kVarC), kW = Reg(kVarW);
const Operand kZero = Reg(kVarZero), kOnes = Reg(kVarOnes);

struct AppendCase {
    const char* what;
    int32_t size;
    Operand dst, left, right;
    char opChar;
    std::vector<std::string> records;
};

TEST(OpRecordAppend, RecordsOfOneOperation) {
    const AppendCase cases[] = {
        {"A = A + W", 4, kA, kA, kW, '+', {"A += W (4)"}},
        {"split", 4, kA, kB, kC, '+', {"A = B (4)", "A += C (4)"}},
        {"A = B - A", 4, kA, kB, kA, '-', {"A -= B (4)"}},
        {"A = 0 - B", 4, kA, kZero, kB, '-', {"A = B (4)", "A -= 0 (4)"}},
        {"A = 1 & A", 4, kA, kOnes, kA, '&', {"A &= ~0 (4)"}},
        {"A = A ^ A", 4, kA, kA, kA, '^', {"A ^= A (4)"}},
        {"width 1", 1, kA, kA, kB, '+', {"A1 += B1 (1)"}},
        {"byte of memory", 4, kW, Mem(kVarS, 1), kNone, 0, {"W1 = [S]1 (1)"}},
        {"bytes kept", 4, Reg(kVarA, 2), Reg(kVarA, 2), Reg(kVarB, 1), '+', {"A2 += B1 (1)"}},
        // The destination takes a byte of its own variable from left first, then right.
        {"dst part from left", 4, kA, Reg(kVarA, 3), kB, '+', {"A3 += B1 (1)"}},
        {"dst part from right", 1, kA, kB, Reg(kVarA, 2), '+', {"A2 += B1 (1)"}},
        {"memory dst keeps no part", 1, Mem(kVarS), kA, kNone, 0, {"[S] = A1 (1)"}},
        {"move of a constant", 4, kA, kZero, kNone, 0, {"A = 0 (4)"}},
        // With no operator the record is the move of right; left plays no part.
        {"move of right", 4, kA, Mem(kVarS), kW, 0, {"A = W (4)"}},
        {"pointer advance", 2, Reg(kVarS), kNone, kNone, '+', {"S += 2"}},
        // The move comes first; the addition then reads memory at the new A.
        {"index on dst", 4, kA, kB, Operand{kVarA, 0, kVarB, 0}, '+', {"A = B (4)", "A += [A+B] (4)"}},
    };
    FreeOpList(&testCompilation.records);
    for (const AppendCase& c : cases) {
        EXPECT_EQ(AppendOp(&testCompilation.records, c.size, c.dst, c.left, c.right, c.opChar), 1) << c.what;
        EXPECT_EQ(DescribeOpList(), c.records) << c.what;
        FreeOpList(&testCompilation.records);
    }
}

// Fields the text form does not show: the byte part of the empty source
// and of constants, the operator of moves, sizes.
TEST(OpRecordAppend, FieldsOfByteDefaults) {
    FreeOpList(&testCompilation.records);
    ASSERT_EQ(AppendOp(&testCompilation.records, 1, Reg(kVarS), kNone, kNone, '+'), 1);
    ASSERT_NE(testCompilation.records.head, nullptr);
    EXPECT_EQ(testCompilation.records.head->dst, Reg(kVarS, 1));
    EXPECT_EQ(testCompilation.records.head->src, Reg(kNoVariable, 1));
    EXPECT_EQ(testCompilation.records.head->op, uint32_t{kOpAdd});
    EXPECT_EQ(testCompilation.records.head->size, 1);
    EXPECT_EQ(testCompilation.records.head->next, nullptr);
    FreeOpList(&testCompilation.records);

    ASSERT_EQ(AppendOp(&testCompilation.records, 2, Reg(kVarS), kNone, kNone, '+'), 1);
    EXPECT_EQ(testCompilation.records.head->dst, Reg(kVarS));
    EXPECT_EQ(testCompilation.records.head->src, kNone);
    EXPECT_EQ(testCompilation.records.head->size, 2);
    FreeOpList(&testCompilation.records);

    ASSERT_EQ(AppendOp(&testCompilation.records, 1, kA, kZero, kNone, 0), 1);
    EXPECT_EQ(testCompilation.records.head->dst, Reg(kVarA, 1));
    EXPECT_EQ(testCompilation.records.head->src, Reg(kVarZero, 1));
    EXPECT_EQ(testCompilation.records.head->op, uint32_t{kOpMove});
    FreeOpList(&testCompilation.records);

    // A memory source keeps its part and is read one byte wide.
    ASSERT_EQ(AppendOp(&testCompilation.records, 4, kW, Mem(kVarS, 1), kNone, 0), 1);
    EXPECT_EQ(testCompilation.records.head->dst, Reg(kVarW, 1));
    EXPECT_EQ(testCompilation.records.head->src, Mem(kVarS, 1));
    EXPECT_EQ(testCompilation.records.head->size, 1);
    FreeOpList(&testCompilation.records);
}

// Records are linked at the tail in the order they are appended, each one a
// page of its own, numbered as it is made.
TEST(OpRecordAppend, ListOrderPagesAndCreation) {
    FreeOpList(&testCompilation.records);
    const int32_t pagesBefore = platformFaults.livePages;
    testCompilation.records.nextCreation = 0;
    ASSERT_EQ(AppendOp(&testCompilation.records, 4, kA, kB, kC, '+'), 1);
    ASSERT_EQ(AppendOp(&testCompilation.records, 4, kW, kA, kNone, 0), 1);
    EXPECT_EQ(platformFaults.livePages, pagesBefore + 3);
    EXPECT_EQ(DescribeOpList(), (std::vector<std::string>{"A = B (4)", "A += C (4)", "W = A (4)"}));
    uint32_t expected = 0;
    for (const OpRecord* r = testCompilation.records.head; r != nullptr; r = r->next) {
        EXPECT_EQ(r->creation, expected++);
    }
    FreeOpList(&testCompilation.records);
    EXPECT_EQ(testCompilation.records.head, nullptr);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
    // On an empty list nothing happens.
    FreeOpList(&testCompilation.records);
    EXPECT_EQ(testCompilation.records.head, nullptr);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
}

// A record that cannot be allocated makes AppendOp report 0; the split's
// move, already appended, stays in the list.
TEST(OpRecordAppend, AllocationFailure) {
    FreeOpList(&testCompilation.records);
    const int32_t pagesBefore = platformFaults.livePages;
    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 1;
    EXPECT_EQ(AppendOp(&testCompilation.records, 4, kA, kB, kC, '+'), 0);
    EXPECT_EQ(testCompilation.records.head, nullptr);

    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 2;
    EXPECT_EQ(AppendOp(&testCompilation.records, 4, kA, kB, kC, '+'), 0);
    EXPECT_EQ(DescribeOpList(), (std::vector<std::string>{"A = B (4)"}));
    ResetFaults();
    FreeOpList(&testCompilation.records);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
}

}  // namespace
