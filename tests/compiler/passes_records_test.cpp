// The five rewriting passes, each on record lists made by hand. The formula
// each list comes from is named beside it.
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "platform/faults.h"
#include "record_maker.h"
#include "support/test_compilation.h"

namespace {

class PassTest : public ::testing::Test {
protected:
    void SetUp() override { FreeOpList(&testCompilation.records); }
    void TearDown() override {
        FreeOpList(&testCompilation.records);
        ResetFaults();
    }
};

#define EXPECT_LIST(...) EXPECT_EQ(Fields(ListRecords()), Fields(std::vector<OpRecord>{__VA_ARGS__}))

Operand Part(Operand o, uint8_t part) {
    o.part = part;
    return o;
}

// ---- Pointer advances -----------------------------------------------------

TEST_F(PassTest, MaxAccessSizeCountsOnlyUnindexedMemory) {
    struct Case {
        const char* what;
        std::vector<OpRecord> records;
        uint8_t var;
        int32_t expected;
    };
    const Case cases[] = {
        {"source at S", {Record(Reg(kVarW), kOpMove, At(kVarS), 4)}, kVarS, 4},
        {"destination at S", {Record(At(kVarS), kOpMove, Reg(kVarA), 2)}, kVarS, 2},
        {"the widest of several",
         {Record(Byte(kVarW, 1), kOpMove, At(kVarS), 1), Record(Reg(kVarA), kOpAdd, At(kVarS), 2),
          Record(Reg(kVarB), kOpAdd, At(kVarS), 1)},
         kVarS, 2},
        {"indexed access does not count", {Record(Reg(kVarW), kOpMove, At(kVarS, kVarA), 4)}, kVarS, 0},
        {"register S does not count", {Advance(kVarS, 4)}, kVarS, 0},
        {"a temporary in register T", {Record(Reg(kVarT), kOpMove, At(kVarS), 4)}, kVarT, 0},
        {"other pointer", {Record(Reg(kVarW), kOpMove, At(kVarD), 4)}, kVarS, 0},
        {"through T", {Record(Reg(kVarW), kOpXor, At(kVarT), 2)}, kVarT, 2},
        {"through D, part 3", {Record(Byte(kVarA, 1), kOpMove, Part(At(kVarD), 3), 1)}, kVarD, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeList(c.records));
        EXPECT_EQ(MaxAccessSize(&testCompilation.records, c.var), c.expected) << c.what;
    }
    FreeOpList(&testCompilation.records);
    EXPECT_EQ(MaxAccessSize(&testCompilation.records, kVarS), 0);
}

// Amounts are the widest accesses; advances go at the tail in the order
// S, T, D. At width 1 AppendOp gives the advance parts of 1.
TEST_F(PassTest, PointerAdvancesInOrderSTD) {
    ASSERT_TRUE(MakeList({
        Record(Reg(kVarW), kOpMove, At(kVarD), 1),
        Record(Reg(kVarA), kOpAdd, At(kVarT), 4),
        Record(Reg(kVarB), kOpAdd, At(kVarS), 2),
    }));
    ASSERT_EQ(AddPointerAdvances(&testCompilation.records), 1);
    OpRecord byOne = Advance(kVarD, 1);
    byOne.dst.part = 1;
    byOne.src.part = 1;
    EXPECT_LIST(Record(Reg(kVarW), kOpMove, At(kVarD), 1), Record(Reg(kVarA), kOpAdd, At(kVarT), 4),
                Record(Reg(kVarB), kOpAdd, At(kVarS), 2), Advance(kVarS, 2), Advance(kVarT, 4), byOne);
}

TEST_F(PassTest, NoAdvanceWithoutUnindexedAccess) {
    // "A=A+SA"
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, At(kVarS, kVarA), 4),
                          Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4)}));
    ASSERT_EQ(AddPointerAdvances(&testCompilation.records), 1);
    EXPECT_EQ(ListRecords().size(), 2u);
}

TEST_F(PassTest, PointerAdvanceAllocationFailureFails) {
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, At(kVarS), 4)}));
    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 1;
    EXPECT_EQ(AddPointerAdvances(&testCompilation.records), 0);
}

// ---- Upper bytes --------------------------------------------------------------

TEST_F(PassTest, UpperByteOfDestination) {
    // "A4=A4+B1", after a record that must stay in front.
    ASSERT_TRUE(MakeList({Record(Reg(kVarC), kOpNot, Empty(), 4),
                          Record(Byte(kVarA, 4), kOpAdd, Byte(kVarB, 1), 1)}));
    ASSERT_EQ(RewriteUpperBytes(&testCompilation.records), 1);
    EXPECT_LIST(Record(Reg(kVarC), kOpNot, Empty(), 4), Rotation(kVarA),
                Record(Byte(kVarA, 2), kOpAdd, Byte(kVarB, 1), 1), Rotation(kVarA));
}

// Source first, then destination: the destination's rotations end up
// outside in front and inside behind; the rotations are made in the order
// source before, source after, destination before, destination after.
TEST_F(PassTest, UpperBytesOfBothOperands) {
    // "A3=A3^B3"
    ASSERT_TRUE(MakeList({Record(Byte(kVarA, 3), kOpXor, Byte(kVarB, 3), 1)}));
    ASSERT_EQ(RewriteUpperBytes(&testCompilation.records), 1);
    EXPECT_LIST(Rotation(kVarA), Rotation(kVarB), Record(Byte(kVarA, 1), kOpXor, Byte(kVarB, 1), 1),
                Rotation(kVarA), Rotation(kVarB));
    std::vector<uint32_t> creation;
    for (const OpRecord& r : ListRecords()) creation.push_back(r.creation);
    EXPECT_EQ(creation, (std::vector<uint32_t>{3, 1, 0, 4, 2}));
}

TEST_F(PassTest, UpperBytesOfOneRegister) {
    // "A3=A3+A4": both parts are lowered, one pair of rotations.
    ASSERT_TRUE(MakeList({Record(Byte(kVarA, 3), kOpAdd, Byte(kVarA, 4), 1)}));
    ASSERT_EQ(RewriteUpperBytes(&testCompilation.records), 1);
    EXPECT_LIST(Rotation(kVarA), Record(Byte(kVarA, 1), kOpAdd, Byte(kVarA, 2), 1), Rotation(kVarA));
    // "A3=A3^1" after the constant's byte default.
    ASSERT_TRUE(MakeList({Record(Byte(kVarA, 3), kOpXor, Byte(kVarOnes, 1), 1)}));
    ASSERT_EQ(RewriteUpperBytes(&testCompilation.records), 1);
    EXPECT_LIST(Rotation(kVarA), Record(Byte(kVarA, 1), kOpXor, Byte(kVarOnes, 1), 1), Rotation(kVarA));
}

TEST_F(PassTest, UpperByteWithIndexOfAnotherRegister) {
    // "A3=SB": the index is B, not A.
    ASSERT_TRUE(MakeList({Record(Byte(kVarA, 3), kOpMove, At(kVarS, kVarB), 1)}));
    ASSERT_EQ(RewriteUpperBytes(&testCompilation.records), 1);
    EXPECT_LIST(Rotation(kVarA), Record(Byte(kVarA, 1), kOpMove, At(kVarS, kVarB), 1), Rotation(kVarA));
}

// Memory operands are never rotated; their part stays as it is.
TEST_F(PassTest, UpperPartOnMemoryIsLeftAlone) {
    const std::vector<OpRecord> records = {Record(Byte(kVarW, 1), kOpMove, Part(At(kVarS), 3), 1),
                                           Record(Part(At(kVarD), 4), kOpAdd, Byte(kVarB, 1), 1)};
    ASSERT_TRUE(MakeList(records));
    ASSERT_EQ(RewriteUpperBytes(&testCompilation.records), 1);
    EXPECT_EQ(Fields(ListRecords()), Fields(records));
}

// A rotation that would move the other operand's byte or address fails the
// compilation and releases the list.
TEST_F(PassTest, UpperByteConflictsFail) {
    struct Case {
        const char* what;
        OpRecord record;
    };
    const Case cases[] = {
        {"A3=A1", Record(Byte(kVarA, 3), kOpMove, Byte(kVarA, 1), 1)},
        {"A1=A4", Record(Byte(kVarA, 1), kOpMove, Byte(kVarA, 4), 1)},
        {"A4=A2^... (byte 2 of the same register)", Record(Byte(kVarA, 4), kOpXor, Byte(kVarA, 2), 1)},
        {"A3 from memory indexed by A", Record(Byte(kVarA, 3), kOpMove, At(kVarS, kVarA), 1)},
        {"store indexed by A of A3", Record(At(kVarS, kVarA), kOpMove, Byte(kVarA, 3), 1)},
        {"A3 from memory at A+B", Record(Byte(kVarA, 3), kOpAdd, Part(Indexed(kVarA, kVarB), 3), 1)},
    };
    for (const Case& c : cases) {
        const int32_t pagesBefore = platformFaults.livePages;
        ASSERT_TRUE(MakeList({Record(Reg(kVarB), kOpNot, Empty(), 4), c.record}));
        EXPECT_EQ(RewriteUpperBytes(&testCompilation.records), 0) << c.what;
        EXPECT_EQ(testCompilation.records.head, nullptr) << c.what;
        EXPECT_EQ(platformFaults.livePages, pagesBefore) << c.what;
    }
}

// A rotation that cannot be allocated fails the compilation: code without
// it would work on the wrong byte.
TEST_F(PassTest, RotationAllocationFailureFails) {
    for (uint32_t k = 1; k <= 4; k++) {
        const int32_t pagesBefore = platformFaults.livePages;
        ASSERT_TRUE(MakeList({Record(Byte(kVarA, 3), kOpXor, Byte(kVarB, 3), 1)}));
        ResetFaults();
        platformFaults.failAt[kAllocatePages] = k;
        EXPECT_EQ(RewriteUpperBytes(&testCompilation.records), 0) << k;
        EXPECT_EQ(testCompilation.records.head, nullptr) << k;
        EXPECT_EQ(platformFaults.livePages, pagesBefore) << k;
    }
}

// ---- Rotation cancelling --------------------------------------------------------

TEST_F(PassTest, RotationsCancelAcrossOtherRegistersRotations) {
    // "A3=A3^B3 A4=A4+B3" after the upper-byte pass.
    ASSERT_TRUE(MakeList({Rotation(kVarA), Rotation(kVarB),
                          Record(Byte(kVarA, 1), kOpXor, Byte(kVarB, 1), 1), Rotation(kVarA),
                          Rotation(kVarB), Rotation(kVarA), Rotation(kVarB),
                          Record(Byte(kVarA, 2), kOpAdd, Byte(kVarB, 1), 1), Rotation(kVarA),
                          Rotation(kVarB)}));
    const int32_t pagesBefore = platformFaults.livePages;
    CancelRotations(&testCompilation.records);
    EXPECT_LIST(Rotation(kVarA), Rotation(kVarB), Record(Byte(kVarA, 1), kOpXor, Byte(kVarB, 1), 1),
                Record(Byte(kVarA, 2), kOpAdd, Byte(kVarB, 1), 1), Rotation(kVarA), Rotation(kVarB));
    EXPECT_EQ(platformFaults.livePages, pagesBefore - 4);
}

// Any record that touches the register between the two keeps both: as
// destination, source, or index of either operand.
TEST_F(PassTest, RotationsStayAroundAUseOfTheRegister) {
    const OpRecord uses[] = {
        Record(Reg(kVarA), kOpMove, Reg(kVarB), 4),
        Record(Reg(kVarW), kOpAdd, Reg(kVarA), 4),
        Record(Reg(kVarW), kOpMove, At(kVarS, kVarA), 4),
        Record(At(kVarS, kVarA), kOpMove, Reg(kVarW), 4),
    };
    for (const OpRecord& use : uses) {
        const std::vector<OpRecord> records = {Rotation(kVarA), use, Rotation(kVarA)};
        ASSERT_TRUE(MakeList(records));
        CancelRotations(&testCompilation.records);
        EXPECT_EQ(Fields(ListRecords()), Fields(records));
    }
    // Nothing in between that touches A: the pair goes, the rest stays.
    ASSERT_TRUE(MakeList({Record(Reg(kVarB), kOpMove, At(kVarS), 4), Rotation(kVarA),
                          Record(Reg(kVarC), kOpAdd, Reg(kVarB), 4), Rotation(kVarA), Rotation(kVarA)}));
    CancelRotations(&testCompilation.records);
    EXPECT_LIST(Record(Reg(kVarB), kOpMove, At(kVarS), 4), Record(Reg(kVarC), kOpAdd, Reg(kVarB), 4),
                Rotation(kVarA));
}

// ---- Constants ------------------------------------------------------------------

TEST_F(PassTest, ConstantTable) {
    struct Case {
        uint32_t op;
        Operand source;
        bool removed;
        OpRecord result;
    };
    const Operand a = Reg(kVarA);
    const Case cases[] = {
        {kOpMove, Zero(), false, Record(a, kOpMove, Zero(), 2)},
        {kOpAnd, Zero(), false, Record(a, kOpMove, Zero(), 2)},
        {kOpOr, Zero(), true, {}},
        {kOpXor, Zero(), true, {}},
        {kOpAdd, Zero(), true, {}},
        {kOpSub, Zero(), true, {}},
        {kOpMove, Ones(), false, Record(a, kOpMove, Ones(), 2)},
        {kOpAnd, Ones(), false, Record(a, kOpAnd, Ones(), 2)},
        {kOpOr, Ones(), false, Record(a, kOpMove, Ones(), 2)},
        {kOpXor, Ones(), false, Record(a, kOpNot, Empty(), 2)},
        {kOpAdd, Ones(), false, Record(a, kOpAdd, Ones(), 2)},
        {kOpSub, Ones(), false, Record(a, kOpSub, Ones(), 2)},
    };
    for (const Case& c : cases) {
        const OpRecord before = Record(Reg(kVarB), kOpAdd, At(kVarS), 4);
        const OpRecord after = Record(Reg(kVarC), kOpXor, Reg(kVarB), 4);
        ASSERT_TRUE(MakeList({before, Record(a, c.op, c.source, 2), after}));
        const int32_t pagesBefore = platformFaults.livePages;
        FoldConstants(&testCompilation.records);
        if (c.removed) {
            EXPECT_LIST(before, after) << c.op;
            EXPECT_EQ(platformFaults.livePages, pagesBefore - 1) << c.op;
        } else {
            EXPECT_LIST(before, c.result, after) << c.op;
        }
    }
}

// The constant loses the part that the byte defaults gave it; the byte
// destination keeps its part and width.
TEST_F(PassTest, ConstantFoldingKeepsWidthAndDestination) {
    ASSERT_TRUE(MakeList({Record(Byte(kVarB, 2), kOpOr, Byte(kVarOnes, 1), 1),
                          Record(Byte(kVarA, 1), kOpAnd, Byte(kVarZero, 1), 1),
                          Record(At(kVarT), kOpXor, Ones(), 4)}));
    FoldConstants(&testCompilation.records);
    EXPECT_LIST(Record(Byte(kVarB, 2), kOpMove, Ones(), 1), Record(Byte(kVarA, 1), kOpMove, Zero(), 1),
                Record(At(kVarT), kOpNot, Empty(), 4));
}

TEST_F(PassTest, ConstantFoldingCanEmptyTheList) {
    // "A=A|0 B=B+0"
    ASSERT_TRUE(MakeList({Record(Reg(kVarA), kOpOr, Zero(), 4), Record(Reg(kVarB), kOpAdd, Zero(), 4)}));
    FoldConstants(&testCompilation.records);
    EXPECT_EQ(testCompilation.records.head, nullptr);
}

// ---- Reordering ---------------------------------------------------------------------

TEST_F(PassTest, ReorderMovesTheAdvanceBetweenLoadAndUse) {
    // "4 B=B+S C=C^B"
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarB), kOpAdd, Reg(kVarW), 4),
                          Record(Reg(kVarC), kOpXor, Reg(kVarB), 4), Advance(kVarS, 4)}));
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_LIST(Record(Reg(kVarW), kOpMove, At(kVarS), 4), Advance(kVarS, 4),
                Record(Reg(kVarB), kOpAdd, Reg(kVarW), 4), Record(Reg(kVarC), kOpXor, Reg(kVarB), 4));
}

TEST_F(PassTest, ReorderTakesTheFirstMovableRecord) {
    // "A=A+S B=B+S"
    ASSERT_TRUE(MakeList({Record(Reg(kVarC), kOpMove, At(kVarS), 4), Record(Reg(kVarA), kOpAdd, Reg(kVarC), 4),
                          Record(Reg(kVarB), kOpAdd, Reg(kVarC), 4), Advance(kVarS, 4)}));
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_LIST(Record(Reg(kVarC), kOpMove, At(kVarS), 4), Record(Reg(kVarB), kOpAdd, Reg(kVarC), 4),
                Record(Reg(kVarA), kOpAdd, Reg(kVarC), 4), Advance(kVarS, 4));
}

// Only records made after Q may move in front of it.
TEST_F(PassTest, ReorderKeepsCreationOrder) {
    // "C3=D W=B" after the upper-byte pass: the rotations were made last.
    const std::vector<OpRecord> records = {
        Made(Rotation(kVarC), 3),
        Made(Record(Byte(kVarC, 1), kOpMove, At(kVarD), 1), 0),
        Made(Rotation(kVarC), 4),
        Made(Record(Reg(kVarW), kOpMove, Reg(kVarB), 4), 1),
        Made(Advance(kVarD, 1), 2),
    };
    ASSERT_TRUE(MakeList(records, true));
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_EQ(Fields(ListRecords()), Fields(records));
}

TEST_F(PassTest, ReorderDoesNotMoveOverAnAddressItChanges) {
    // "B=B+C SA=B A=C"
    const std::vector<OpRecord> records = {Record(Reg(kVarB), kOpAdd, Reg(kVarC), 4),
                                           Record(At(kVarS, kVarA), kOpMove, Reg(kVarB), 4),
                                           Record(Reg(kVarA), kOpMove, Reg(kVarC), 4)};
    ASSERT_TRUE(MakeList(records));
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_EQ(Fields(ListRecords()), Fields(records));
}

// What makes Q depend on P: reading P's destination as source, as the
// source's index, or as an operation's own destination; a plain move into
// P's destination does not.
TEST_F(PassTest, ReorderDependenceTest) {
    struct Case {
        const char* what;
        OpRecord q;
        bool dependent;
    };
    const OpRecord p = Record(Reg(kVarA), kOpMove, At(kVarS), 4);
    const Case cases[] = {
        {"source", Record(Reg(kVarB), kOpAdd, Reg(kVarA), 4), true},
        {"byte of the source", Record(Byte(kVarB, 1), kOpAdd, Byte(kVarA, 2), 1), true},
        {"index of the source", Record(Reg(kVarB), kOpAdd, At(kVarS, kVarA), 4), true},
        {"operation on the destination", Record(Reg(kVarA), kOpXor, Reg(kVarB), 4), true},
        {"NOT of the destination", Record(Reg(kVarA), kOpNot, Empty(), 4), true},
        {"move into the destination", Record(Reg(kVarA), kOpMove, Reg(kVarB), 4), false},
        {"index of the destination", Record(At(kVarS, kVarA), kOpMove, Reg(kVarB), 4), false},
        {"unrelated", Record(Reg(kVarB), kOpAdd, Reg(kVarC), 4), false},
    };
    const OpRecord movable = Record(Reg(kVarW), kOpMove, Reg(kVarC), 4);
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeList({p, c.q, movable}));
        ReorderDependentRecords(&testCompilation.records);
        const std::vector<OpRecord> moved = {p, movable, c.q};
        const std::vector<OpRecord> kept = {p, c.q, movable};
        EXPECT_EQ(Fields(ListRecords()), Fields(c.dependent ? moved : kept)) << c.what;
    }
}

// The candidate X must not read what the records it passes write, nor write
// what they write or read. Q = B += A depends on P = A = [S]; a record Y,
// made before Q so that it cannot move itself, sits between Q and X.
TEST_F(PassTest, ReorderMovableRule) {
    struct Case {
        const char* what;
        OpRecord y;
        OpRecord x;
        bool moves;
    };
    const OpRecord p = Record(Reg(kVarA), kOpMove, At(kVarS), 4);
    const OpRecord q = Record(Reg(kVarB), kOpAdd, Reg(kVarA), 4);
    const OpRecord quiet = Record(Reg(kVarT), kOpNot, Empty(), 4);
    const Case cases[] = {
        {"independent", quiet, Record(Reg(kVarW), kOpMove, Reg(kVarC), 4), true},
        {"reads what Q writes", quiet, Record(Reg(kVarW), kOpMove, Reg(kVarB), 4), false},
        {"reads what Y writes", Record(Reg(kVarC), kOpNot, Empty(), 4), Record(Reg(kVarW), kOpMove, Reg(kVarC), 4), false},
        {"its source's index is written", Record(Reg(kVarC), kOpNot, Empty(), 4),
         Record(Reg(kVarW), kOpMove, At(kVarS, kVarC), 4), false},
        {"its destination's index is written", Record(Reg(kVarC), kOpNot, Empty(), 4),
         Record(At(kVarD, kVarC), kOpMove, Reg(kVarW), 4), false},
        {"writes what Q reads", quiet, Record(Reg(kVarA), kOpMove, Reg(kVarC), 4), false},
        {"writes what Y writes", Record(Reg(kVarC), kOpNot, Empty(), 4), Record(Reg(kVarC), kOpMove, Reg(kVarW), 4), false},
        {"writes an index Y reads", Record(Reg(kVarW), kOpMove, At(kVarS, kVarC), 4),
         Record(Reg(kVarC), kOpMove, Reg(kVarT), 4), false},
        {"writes memory Y reads through the same pointer", Record(Reg(kVarW), kOpMove, At(kVarD), 4),
         Record(At(kVarD), kOpMove, Reg(kVarC), 4), false},
        {"memory through another pointer counts as different", Record(Reg(kVarW), kOpMove, At(kVarD), 4),
         Record(At(kVarT), kOpMove, Reg(kVarC), 4), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeList({Made(p, 0), Made(q, 2), Made(c.y, 1), Made(c.x, 3)}, true));
        ReorderDependentRecords(&testCompilation.records);
        const std::vector<OpRecord> moved = {p, c.x, q, c.y};
        const std::vector<OpRecord> kept = {p, q, c.y, c.x};
        EXPECT_EQ(Fields(ListRecords()), Fields(c.moves ? moved : kept)) << c.what;
    }
}

// A moved record is not visited again: after B += W moves in front of
// A += W, the walk goes on with (A += W, C = [D]). Going back to the pair
// (W = [S], B += W), which depends too, would pull C = [D] in front of
// B += W.
TEST_F(PassTest, ReorderGoesOnWithQ) {
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4),
                          Record(Reg(kVarB), kOpAdd, Reg(kVarW), 4), Record(Reg(kVarC), kOpMove, At(kVarD), 4)}));
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_LIST(Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarB), kOpAdd, Reg(kVarW), 4),
                Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4), Record(Reg(kVarC), kOpMove, At(kVarD), 4));
}

// Each dependent pair gets its own search, with fresh sets.
TEST_F(PassTest, ReorderFillsSeveralPairs) {
    ASSERT_TRUE(MakeList({Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4),
                          Record(Reg(kVarB), kOpXor, Reg(kVarA), 4), Record(Reg(kVarC), kOpMove, At(kVarD), 4),
                          Advance(kVarD, 4)}));
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_LIST(Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarC), kOpMove, At(kVarD), 4),
                Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4), Advance(kVarD, 4),
                Record(Reg(kVarB), kOpXor, Reg(kVarA), 4));
}

TEST_F(PassTest, EveryPassIsSafeOnAnEmptyList) {
    FreeOpList(&testCompilation.records);
    EXPECT_EQ(AddPointerAdvances(&testCompilation.records), 1);
    EXPECT_EQ(RewriteUpperBytes(&testCompilation.records), 1);
    CancelRotations(&testCompilation.records);
    FoldConstants(&testCompilation.records);
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_EQ(testCompilation.records.head, nullptr);
    ASSERT_TRUE(MakeList({Record(Reg(kVarA), kOpNot, Empty(), 4)}));
    ReorderDependentRecords(&testCompilation.records);
    EXPECT_EQ(ListRecords().size(), 1u);
}

}  // namespace
