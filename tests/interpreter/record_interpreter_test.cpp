// The record interpreter against results worked out by hand from what the
// records mean, and against the published checksums of whole runs: it is
// the oracle of the differential test, so it must be right on its own.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "support/record_builders.h"
#include "support/record_cases.h"
#include "support/record_interpreter.h"

namespace {

// Memory at the sum of var and index: through a pointer variable (D, S, T)
// or at a value variable's value.
Operand MemIndexed(uint8_t var, uint8_t index) {
    return var >= kVarD && var <= kVarT ? At(var, index) : Indexed(var, index);
}

// Test memory of little-endian words at a simulated address.
struct Words {
    std::vector<uint8_t> bytes;
    InterpreterMemory memory;
    Words(uint32_t base, const std::vector<uint32_t>& words) : bytes(words.size() * 4) {
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
        memory = InterpreterMemory{base, bytes.data(), uint32_t(bytes.size())};
    }
};

std::vector<uint32_t> Counting(uint32_t first, uint32_t count) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < count; i++) words.push_back(first + i);
    return words;
}

RunParams Params(uint32_t steps, uint32_t blocks, uint32_t s, uint32_t a, uint32_t b, uint32_t c) {
    RunParams p = {};
    p.paramsSize = 64;
    p.stepsPerBlock = steps;
    p.blockCount = blocks;
    p.varS = s;
    p.varA = a;
    p.varB = b;
    p.varC = c;
    return p;
}

}  // namespace

TEST(RecordInterpreter, EachOperatorAtEachWidthOnRegisters) {
    for (const SingleRecordCase& c : kSingleRecordCases) {
        InterpreterRegisters r = {};
        r.value[kVarW] = c.w;
        r.value[kVarA] = c.a;
        r.value[kVarB] = c.b;
        r.value[kVarS] = c.s;
        InterpreterFault fault = {};
        InterpreterMemory none = {0, nullptr, 0};
        ASSERT_EQ(InterpretRecord(&c.record, &r, &none, &fault), 1) << c.what;
        EXPECT_EQ(r.value[kVarW], c.wOut) << c.what;
        EXPECT_EQ(r.value[kVarA], c.aOut) << c.what;
        EXPECT_EQ(r.value[kVarB], c.bOut) << c.what;
        EXPECT_EQ(r.value[kVarS], c.sOut) << c.what;
    }
    // A wider advance adds its size to all 32 bits of the register.
    InterpreterRegisters r = {};
    r.value[kVarT] = 0xFFFFFFFE;
    OpRecord advance = Advance(kVarT, 4);
    InterpreterFault fault = {};
    InterpreterMemory none = {0, nullptr, 0};
    ASSERT_EQ(InterpretRecord(&advance, &r, &none, &fault), 1);
    EXPECT_EQ(r.value[kVarT], 2u);
}

TEST(RecordInterpreter, MemoryIsLittleEndianAtEveryWidthWithIndexes) {
    Words m(0x40000000, {0x44332211, 0x88776655, 0, 0});
    InterpreterRegisters r = {};
    InterpreterFault fault = {};
    r.value[kVarS] = 0x40000000;
    r.value[kVarD] = 0x40000008;
    r.value[kVarT] = 0x40000004;
    r.value[kVarA] = 1;

    OpRecord load4 = Record(Reg(kVarW), kOpMove, At(kVarS), 4);
    ASSERT_TRUE(InterpretRecord(&load4, &r, &m.memory, &fault));
    EXPECT_EQ(r.value[kVarW], 0x44332211u);
    OpRecord load2 = Record(Reg(kVarB), kOpMove, MemIndexed(kVarS, kVarA), 2);  // S+1
    ASSERT_TRUE(InterpretRecord(&load2, &r, &m.memory, &fault));
    EXPECT_EQ(r.value[kVarB], 0x3322u);
    OpRecord load1 = Record(Byte(kVarC, 2), kOpMove, Operand{kVarT, 3, 0, 1}, 1);  // part on memory: same address
    ASSERT_TRUE(InterpretRecord(&load1, &r, &m.memory, &fault));
    EXPECT_EQ(r.value[kVarC], 0x5500u);

    // Stores: value at D = A, then value at D+A ^= byte 1 of W, then NOT at T.
    OpRecord store4 = Record(At(kVarD), kOpMove, Reg(kVarW), 4);
    OpRecord storeXor = Record(MemIndexed(kVarD, kVarA), kOpXor, Byte(kVarW, 1), 1);
    OpRecord notMem = Record(At(kVarT), kOpNot, Empty(), 2);
    ASSERT_TRUE(InterpretRecord(&store4, &r, &m.memory, &fault));
    ASSERT_TRUE(InterpretRecord(&storeXor, &r, &m.memory, &fault));
    ASSERT_TRUE(InterpretRecord(&notMem, &r, &m.memory, &fault));
    const uint8_t expected[16] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0x99, 0x77, 0x88,
                                  0x11, 0x22 ^ 0x11, 0x33, 0x44, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(m.bytes.data(), expected, 16), 0);

    // A value variable with an index is memory at the sum of both registers.
    r.value[kVarA] = 0x40000000;
    r.value[kVarB] = 12;
    OpRecord sum = Record(Reg(kVarW), kOpMove, MemIndexed(kVarA, kVarB), 4);
    m.bytes[12] = 0x5A;
    ASSERT_TRUE(InterpretRecord(&sum, &r, &m.memory, &fault));
    EXPECT_EQ(r.value[kVarW], 0x5Au);
}

TEST(RecordInterpreter, ReportsOutOfBoundsAccessesWithoutDoingThem) {
    Words m(0x40000000, {1, 2});
    struct Case {
        const char* what;
        uint32_t s, a;
        OpRecord record;
        uint32_t address, width;
    } cases[] = {
        {"below the memory", 0x3FFFFFFF, 0, Record(Reg(kVarW), kOpMove, At(kVarS), 1), 0x3FFFFFFF, 1},
        {"straddling the end", 0x40000006, 0, Record(Reg(kVarW), kOpMove, At(kVarS), 4), 0x40000006, 4},
        {"just past the end", 0x40000008, 0, Record(Reg(kVarW), kOpMove, At(kVarS), 1), 0x40000008, 1},
        {"an index that wraps below", 0x40000000, 0xFFFFFFFF, Record(Reg(kVarW), kOpMove, MemIndexed(kVarS, kVarA), 1),
         0x3FFFFFFF, 1},
        {"a store past the end", 0x40000007, 0, Record(At(kVarS), kOpMove, Reg(kVarA), 2), 0x40000007, 2},
        {"a read-modify-write past the end", 0x40000000, 8, Record(MemIndexed(kVarS, kVarA), kOpAdd, Reg(kVarA), 1),
         0x40000008, 1},
    };
    for (const Case& c : cases) {
        InterpreterRegisters r = {};
        r.value[kVarS] = c.s;
        r.value[kVarA] = c.a;
        r.value[kVarW] = 0xCAFE;
        InterpreterFault fault = {};
        EXPECT_EQ(InterpretRecord(&c.record, &r, &m.memory, &fault), 0) << c.what;
        EXPECT_EQ(fault.kind, kInterpreterOutOfBounds) << c.what;
        EXPECT_EQ(fault.address, c.address) << c.what;
        EXPECT_EQ(fault.width, c.width) << c.what;
        EXPECT_EQ(r.value[kVarW], 0xCAFEu) << c.what;
    }
    const uint8_t untouched[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(memcmp(m.bytes.data(), untouched, 8), 0);

    // The last byte and the whole memory are inside.
    InterpreterRegisters r = {};
    InterpreterFault fault = {};
    r.value[kVarS] = 0x40000007;
    OpRecord last = Record(Reg(kVarW), kOpMove, At(kVarS), 1);
    EXPECT_TRUE(InterpretRecord(&last, &r, &m.memory, &fault));
    r.value[kVarS] = 0x40000004;
    OpRecord whole = Record(Reg(kVarW), kOpMove, At(kVarS), 4);
    EXPECT_TRUE(InterpretRecord(&whole, &r, &m.memory, &fault));
    EXPECT_EQ(r.value[kVarW], 2u);
}

// S = 0x80000000 with index A = 0xC0000004 sums to 0x1_4000_0004. The 32-bit
// processor wraps that to 0x40000004, inside the memory; the 64-bit builds run
// the same code on zero-extended 64-bit registers, which form the 33-bit
// address, outside it. The interpreter follows the build it runs in, so the
// differential test never expects the wrapped read of a 64-bit build.
TEST(RecordInterpreter, IndexSumsWrapOnlyInThe32BitBuild) {
    Words m(0x40000000, {1, 2});
    OpRecord load = Record(Reg(kVarW), kOpMove, MemIndexed(kVarS, kVarA), 4);
    InterpreterRegisters r = {};
    r.value[kVarS] = 0x80000000u;
    r.value[kVarA] = 0xC0000004u;
    r.value[kVarW] = 0xCAFE;
    InterpreterFault fault = {};
    int ran = InterpretRecord(&load, &r, &m.memory, &fault);
    if (sizeof(void*) == 8) {
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(fault.kind, kInterpreterOutOfBounds);
        EXPECT_EQ(r.value[kVarW], 0xCAFEu);
    } else {
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(r.value[kVarW], 2u);
    }
    // A sum below 4 GiB is the same address in both.
    r.value[kVarS] = 0x3FFFFFFCu;
    r.value[kVarA] = 8;
    EXPECT_EQ(InterpretRecord(&load, &r, &m.memory, &fault), 1);
    EXPECT_EQ(r.value[kVarW], 2u);
}

TEST(RecordInterpreter, RefusesRecordsWithoutMeaning) {
    for (const OpRecord& c : kMeaninglessRecords) {
        InterpreterRegisters r = {};
        InterpreterFault fault = {};
        Words m(0, {0});
        EXPECT_EQ(InterpretRecord(&c, &r, &m.memory, &fault), 0);
        EXPECT_EQ(fault.kind, kInterpreterBadRecord);
    }
}

// The block runner's published results for "4 B=B+S C=C^B" over the words
// 1 to 512.
TEST(RecordInterpreter, RunsBlocksLikeTheRunner) {
    struct Case {
        const char* what;
        uint32_t steps, blocks, strideS;
        uint32_t a, b, c;
        uint32_t aOut, bOut, cOut;
    } cases[] = {
        {"two whole blocks", 256, 2, 0, 1, 2, 3, 1, 131330, 164611},
        {"one block", 256, 1, 0, 1, 2, 3, 1, 32898, 63875},
        {"three steps, four blocks", 3, 4, 0, 0, 0, 0, 0, 78, 58},
        {"a stride skips a word between blocks", 3, 4, 4, 0, 0, 0, 0, 96, 72},
        {"a negative stride rereads", 2, 3, 0xFFFFFFFC, 0, 0, 0, 0, 15, 11},
        {"no steps", 0, 5, 0, 7, 8, 9, 7, 8, 9},
        {"no blocks", 256, 0, 0, 7, 8, 9, 7, 8, 9},
    };
    for (const Case& c : cases) {
        Words m(0x10000, Counting(1, 512));
        RunParams p = Params(c.steps, c.blocks, 0x10000, c.a, c.b, c.c);
        p.strideS = c.strideS;
        p.varD = 0x1234;
        p.varT = 0x5678;
        InterpreterFault fault = {};
        ASSERT_EQ(InterpretRun(kAddXor, 4, 256, &p, &m.memory, &fault), 1) << c.what;
        EXPECT_EQ(p.varA, c.aOut) << c.what;
        EXPECT_EQ(p.varB, c.bOut) << c.what;
        EXPECT_EQ(p.varC, c.cOut) << c.what;
        EXPECT_EQ(p.varS, 0x10000u) << c.what;
        EXPECT_EQ(p.varD, 0x1234u) << c.what;
        EXPECT_EQ(p.varT, 0x5678u) << c.what;
    }
}

TEST(RecordInterpreter, ClearsWAtEveryBlockAndRefusesTooManySteps) {
    // "4 A=A+W W=S": A += W; W = value at S; advance S by 4. Over w0..w3 with
    // two blocks of two steps, A ends as w0 + w2.
    const OpRecord step[] = {
        Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4),
        Record(Reg(kVarW), kOpMove, At(kVarS), 4),
        Advance(kVarS, 4),
    };
    Words m(0x2000, {100, 20, 3000, 400000});
    RunParams p = Params(2, 2, 0x2000, 0, 0, 0);
    InterpreterFault fault = {};
    ASSERT_TRUE(InterpretRun(step, 3, 256, &p, &m.memory, &fault));
    EXPECT_EQ(p.varA, 3100u);

    RunParams tooMany = Params(9, 1, 0x2000, 1, 2, 3);
    EXPECT_EQ(InterpretRun(step, 3, 8, &tooMany, &m.memory, &fault), 0);
    EXPECT_EQ(fault.kind, kInterpreterRefused);
    EXPECT_EQ(tooMany.varA, 1u);

    // A run that reads past its memory stops and leaves the block as it was.
    RunParams past = Params(3, 2, 0x2000, 1, 2, 3);
    EXPECT_EQ(InterpretRun(step, 3, 256, &past, &m.memory, &fault), 0);
    EXPECT_EQ(fault.kind, kInterpreterOutOfBounds);
    EXPECT_EQ(fault.address, 0x2010u);
    EXPECT_EQ(fault.recordIndex, 1u);
    EXPECT_EQ(past.varA, 1u);
}

// The published checksums of three measured files, with the records of
// "4 A=A^S B=B-C C=C+A A=A+B": W = value at S; A ^= W; B -= C; C += A;
// A += B; advance S by 4 (the reordering does not change what they compute).
TEST(RecordInterpreter, ReproducesTheMeasuredChecksums) {
    const OpRecord step[] = {
        Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarA), kOpXor, Reg(kVarW), 4),
        Record(Reg(kVarB), kOpSub, Reg(kVarC), 4),  Record(Reg(kVarC), kOpAdd, Reg(kVarA), 4),
        Record(Reg(kVarA), kOpAdd, Reg(kVarB), 4),  Advance(kVarS, 4),
    };
    Words host(0x100000, Counting(0, 512));
    Words file2(0x200000, std::vector<uint32_t>(256, 0x01010101));
    Words file3(0x300000, std::vector<uint32_t>(750, 0xFFFFFFFF));
    RunParams p = Params(256, 2, 0x100000, 1, 2, 3);
    InterpreterFault fault = {};
    ASSERT_TRUE(InterpretRun(step, 6, 256, &p, &host.memory, &fault));
    EXPECT_EQ(p.varA, 0xBE97BDC3u);
    EXPECT_EQ(p.varB, 0x79DB2CB8u);
    EXPECT_EQ(p.varC, 0x01F1D492u);
    p.blockCount = 1;
    p.varS = 0x200000;
    ASSERT_TRUE(InterpretRun(step, 6, 256, &p, &file2.memory, &fault));
    p.blockCount = 2;  // 3000 bytes: the last 952 are never read
    p.varS = 0x300000;
    ASSERT_TRUE(InterpretRun(step, 6, 256, &p, &file3.memory, &fault));
    EXPECT_EQ(p.varA, 0xAC277C24u);
    EXPECT_EQ(p.varB, 0x79BE524Bu);
    EXPECT_EQ(p.varC, 0x44202C3Eu);
}

TEST(RecordInterpreter, CopiesALinkedList) {
    OpRecord chain[3] = {kAddXor[0], kAddXor[1], kAddXor[2]};
    chain[0].next = &chain[1];
    chain[1].next = &chain[2];
    chain[2].next = nullptr;
    OpRecord out[3];
    EXPECT_EQ(CopyRecordList(chain, out, 3), 3u);
    EXPECT_EQ(out[1].op, uint32_t(kOpAdd));
    EXPECT_EQ(out[0].next, nullptr);
    EXPECT_EQ(CopyRecordList(chain, out, 2), 3u);  // longer than the room: capacity + 1
    EXPECT_EQ(CopyRecordList(nullptr, out, 2), 0u);
}
