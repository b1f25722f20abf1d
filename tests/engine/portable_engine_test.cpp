// The portable engine against the meaning of the records: each record alone
// (the record interpreter's table), memory at every width, whole blocks of
// steps compared with the interpreter where the engine joins operations and
// runs copies of the step, and the fallback to the engine where the system
// refuses executable memory.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "engine/engine_choice.h"
#include "entry/entry.h"
#include "engine/portable_step.h"
#include "platform/faults.h"
#include "program/hash_program.h"
#include "program/step_cache.h"
#include "support/record_builders.h"
#include "support/record_cases.h"
#include "support/record_interpreter.h"
#include "support/revision_check.h"
#include "support/test_compilation.h"

namespace {

// A decoded step of count records, linked in order as the front leaves
// them, released at the end of the scope.
struct DecodedStep {
    PortableStep* step = nullptr;
    int decoded = 0;
    DecodedStep(const OpRecord* records, uint32_t count) {
        std::vector<OpRecord> linked(records, records + count);
        for (uint32_t i = 0; i + 1 < count; i++) linked[i].next = &linked[i + 1];
        if (count != 0) linked[count - 1].next = nullptr;
        decoded = DecodePortableStep(count != 0 ? linked.data() : nullptr, &step);
    }
    ~DecodedStep() { FreePortableStep(step); }
};

// Records that the encoder has no instruction for, and so the engine refuses:
// a register byte above the second, and width 1 without a byte.
bool HasNoInstruction(const char* what) {
    return strcmp(what, "byte 3 by meaning") == 0 || strcmp(what, "width 1 without a part is the low byte") == 0;
}

TEST(PortableEngine, EachRecordDoesWhatTheInterpreterTableSays) {
    for (const SingleRecordCase& c : kSingleRecordCases) {
        SCOPED_TRACE(c.what);
        DecodedStep decoded(&c.record, 1);
        if (HasNoInstruction(c.what)) {
            EXPECT_EQ(decoded.decoded, 0);
            continue;
        }
        ASSERT_EQ(decoded.decoded, 1);
        uint32_t r[8] = {};
        r[kVarW] = c.w;
        r[kVarA] = c.a;
        r[kVarB] = c.b;
        r[kVarS] = c.s;
        RunPortableSteps(decoded.step, r, 1, 0);
        EXPECT_EQ(r[kVarW], c.wOut);
        EXPECT_EQ(r[kVarA], c.aOut);
        EXPECT_EQ(r[kVarB], c.bOut);
        EXPECT_EQ(r[kVarS], c.sOut);
    }
}

// Memory as the x86 code sees it, whatever the host's byte order: loads of
// 4, 2 and 1 bytes little-endian at any alignment, an index added to the
// pointer, a byte part on memory ignored, and stores of every width.
TEST(PortableEngine, MemoryIsLittleEndianAtEveryWidthWithIndexes) {
    uint8_t bytes[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // The records see the memory at 0x40000000.
    const uintptr_t base = reinterpret_cast<uintptr_t>(bytes) - 0x40000000u;
    const OpRecord step[] = {
        Record(Reg(kVarW), kOpMove, At(kVarS), 4),                     // W = 44332211
        Record(Reg(kVarB), kOpMove, At(kVarS, kVarA), 2),              // B = 3322 (S+1)
        Record(Byte(kVarC, 2), kOpMove, Operand{kVarT, 3, 0, 1}, 1),   // byte 2 of C = 55 (at T)
        Record(At(kVarD), kOpMove, Reg(kVarW), 4),                     // 8: 11 22 33 44
        Record(At(kVarD, kVarA), kOpXor, Byte(kVarW, 1), 1),           // 9: 22 ^ 11
        Record(At(kVarT), kOpNot, Empty(), 2),                         // 4: AA 99
    };
    DecodedStep decoded(step, 6);
    ASSERT_EQ(decoded.decoded, 1);
    uint32_t r[8] = {};
    r[kVarS] = 0x40000000;
    r[kVarD] = 0x40000008;
    r[kVarT] = 0x40000004;
    r[kVarA] = 1;
    RunPortableSteps(decoded.step, r, 1, base);
    EXPECT_EQ(r[kVarW], 0x44332211u);
    EXPECT_EQ(r[kVarB], 0x3322u);
    EXPECT_EQ(r[kVarC], 0x5500u);
    const uint8_t expected[16] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0x99, 0x77, 0x88,
                                  0x11, 0x22 ^ 0x11, 0x33, 0x44, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(bytes, expected, 16), 0);

    // A value variable with an index is memory at the sum of both registers,
    // and the sum wraps modulo 2^32 as in the 32-bit code.
    const OpRecord sum[] = {Record(Reg(kVarW), kOpMove, Indexed(kVarA, kVarB), 4)};
    DecodedStep decodedSum(sum, 1);
    ASSERT_EQ(decodedSum.decoded, 1);
    r[kVarA] = 0x80000000u;
    r[kVarB] = 0xC0000004u;  // 0x1_4000_0004 wraps to 0x40000004
    RunPortableSteps(decodedSum.step, r, 1, base);
    EXPECT_EQ(r[kVarW], 0x887799AAu);
}

// Step shapes the engine treats specially, each run over many block shapes
// and compared with the interpreter: joined advances (and one that must not
// be joined, since the pointer is used in between), pairs, temporaries in
// D, S and T, widths 1 and 2, stores, and the copies of the step per block
// (n mod 64 first, then whole rounds).
TEST(PortableEngine, BlocksAgreeWithTheInterpreter) {
    struct Step {
        const char* what;
        std::vector<OpRecord> records;
    };
    const Step steps[] = {
        {"4 A=A^S B=B-C C=C+A A=A+B",
         {Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarB), kOpSub, Reg(kVarC), 4),
          Record(Reg(kVarA), kOpXor, Reg(kVarW), 4), Advance(kVarS, 4), Record(Reg(kVarC), kOpAdd, Reg(kVarA), 4),
          Record(Reg(kVarA), kOpAdd, Reg(kVarB), 4)}},
        {"the pointer is read between the load and its advance",
         {Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarA), kOpAdd, Reg(kVarS), 4), Advance(kVarS, 4),
          Record(Reg(kVarB), kOpXor, Reg(kVarW), 4)}},
        {"two loads through S, the advance joins the second",
         {Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarA), kOpAdd, At(kVarS), 4), Advance(kVarS, 4),
          Record(Reg(kVarC), kOpSub, Reg(kVarW), 4)}},
        {"temporaries in T and D, moves and constants",
         {Record(Reg(kVarT), kOpMove, At(kVarS), 4), Advance(kVarS, 4), Record(Reg(kVarA), kOpAdd, Reg(kVarT), 4),
          Record(Reg(kVarD), kOpMove, Reg(kVarA), 4), Record(Reg(kVarD), kOpAnd, Ones(), 4),
          Record(Reg(kVarB), kOpOr, Reg(kVarD), 4), Record(Reg(kVarC), kOpMove, Zero(), 4),
          Record(Reg(kVarC), kOpSub, Ones(), 4), Record(Reg(kVarB), kOpNot, Empty(), 4), Rotation(kVarA)}},
        {"widths 1 and 2 and upper bytes",
         {Record(Byte(kVarW, 1), kOpMove, At(kVarS), 1), Advance(kVarS, 1), Rotation(kVarB),
          Record(Byte(kVarB, 2), kOpAdd, Byte(kVarW, 1), 1), Rotation(kVarB), Record(Reg(kVarC), kOpXor, Reg(kVarB), 2),
          Record(Byte(kVarA, 2), kOpSub, Byte(kVarC, 1), 1)}},
        {"pairs with a half on its own register (A += A, C -= C), run as two handlers",
         {Record(Reg(kVarW), kOpMove, At(kVarS), 4), Record(Reg(kVarA), kOpAdd, Reg(kVarA), 4),
          Record(Reg(kVarB), kOpXor, Reg(kVarW), 4), Advance(kVarS, 4), Record(Reg(kVarC), kOpSub, Reg(kVarB), 4),
          Record(Reg(kVarC), kOpSub, Reg(kVarC), 4), Record(Reg(kVarB), kOpXor, Reg(kVarB), 4),
          Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4), Record(Reg(kVarC), kOpXor, Reg(kVarA), 4)}},
        {"stores through D and a read through T",
         {Record(Reg(kVarW), kOpMove, At(kVarT), 2), Record(At(kVarD), kOpAdd, Reg(kVarW), 4), Advance(kVarT, 2),
          Advance(kVarD, 4), Record(Reg(kVarA), kOpXor, Reg(kVarW), 4)}},
    };
    const uint32_t kStepCounts[] = {1, 2, 63, 64, 65, 127, 128, 200, 256};
    std::vector<uint8_t> initial(16384);
    for (size_t i = 0; i < initial.size(); i++) initial[i] = uint8_t(i * 7 + (i >> 8) * 13);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const uint32_t count = uint32_t(s.records.size());
        DecodedStep decoded(s.records.data(), count);
        ASSERT_EQ(decoded.decoded, 1);
        for (uint32_t n : kStepCounts) {
            for (uint32_t blocks : {1u, 3u}) {
                SCOPED_TRACE(testing::Message() << n << " steps, " << blocks << " blocks");
                std::vector<uint8_t> model = initial, engine = initial;
                RunParams p = {};
                p.stepsPerBlock = n;
                p.blockCount = blocks;
                p.strideS = 0xFFFFFFF0u;  // back 16 bytes between blocks
                p.strideD = 8;
                p.varS = 0x10000000u + 4096;
                p.varD = 0x10000000u + 8192;
                p.varT = 0x10000000u + 12288;
                p.varA = 0x12345678;
                p.varB = 0x9ABCDEF0;
                p.varC = 0x0F1E2D3C;
                RunParams expected = p;
                InterpreterMemory memory = {0x10000000u, model.data(), uint32_t(model.size())};
                InterpreterFault fault = {};
                ASSERT_EQ(InterpretRun(s.records.data(), count, 256, &expected, &memory, &fault), 1);
                RunParams got = p;
                uintptr_t base = reinterpret_cast<uintptr_t>(engine.data()) - 0x10000000u;
                ASSERT_EQ(RunPortableStep(decoded.step, &got, base), 1);
                EXPECT_EQ(got.varA, expected.varA);
                EXPECT_EQ(got.varB, expected.varB);
                EXPECT_EQ(got.varC, expected.varC);
                EXPECT_EQ(memcmp(&got, &expected, sizeof got), 0);
                EXPECT_TRUE(engine == model);
            }
        }
    }
}

// The records without meaning, and those that mean something but have no
// instruction: refused, with nothing allocated.
TEST(PortableEngine, RefusesRecordsWithoutAnInstruction) {
    std::vector<OpRecord> cases(std::begin(kMeaninglessRecords), std::end(kMeaninglessRecords));
    cases.push_back(Record(Byte(kVarS, 1), kOpMove, Byte(kVarA, 1), 1));  // S has no byte register
    cases.push_back(Record(At(kVarS), kOpMove, At(kVarD), 4));            // two memory operands
    int32_t pagesBefore = platformFaults.livePages;
    for (const OpRecord& c : cases) {
        DecodedStep decoded(&c, 1);
        EXPECT_EQ(decoded.decoded, 0);
        EXPECT_EQ(decoded.step, nullptr);
    }
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
}

// Where the system refuses executable memory, BuildHashProgram gives the
// program to the portable engine: the checksum is the one the generated code
// gives, and nothing is left allocated. A lack of memory still fails.
TEST(PortableEngine, RefusedExecutableMemoryFallsBackToTheSameChecksum) {
    if (!kHostRunsGeneratedCode) GTEST_SKIP() << "this host runs no generated code";
    const ReferenceSet& ref = References();
    const char* const formulas[] = {"A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", "C=9 4 A=A^S B3=B3+A1 C=C+B",
                                    "1 A=A+S B=B^A 2 C=C-B"};
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        ChooseEngine(kEngineJit);
        RevisionCall jit = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                             formula);
        ASSERT_EQ(jit.result, 1);
        // The refused call builds its step anew rather than take the cached
        // image, and what it cached (the portable engine's step) is not left
        // for the calls after it.
        FlushStepCache();
        int32_t pagesBefore = platformFaults.livePages;
        ResetFaults();
        platformFaults.refuseExecution = 1;
        RevisionCall refused = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2,
                                                 ref.paths.file3, formula);
        uint32_t refusals = platformFaults.failures;
        platformFaults.refuseExecution = 0;
        ResetFaults();
        FlushStepCache();
        ChooseEngine(kEngineBest);
        EXPECT_GE(refusals, 1u);
        EXPECT_EQ(refused.result, 1);
        EXPECT_EQ(refused.checksum, jit.checksum);
        EXPECT_EQ(refused.report.a, jit.report.a);
        EXPECT_EQ(refused.report.b, jit.report.b);
        EXPECT_EQ(platformFaults.livePages, pagesBefore);
    }

    // The program itself: no images, the decoded step instead.
    platformFaults.refuseExecution = 1;
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "4 B=B+S C=C^B", 256, kBuildJit, &program), 1);
    platformFaults.refuseExecution = 0;
    EXPECT_EQ(program->initImage, nullptr);
    EXPECT_EQ(program->stepImage, nullptr);
    EXPECT_NE(program->portableStep, nullptr);
    std::vector<uint32_t> words(512);
    for (uint32_t i = 0; i < 512; i++) words[i] = i + 1;
    RunParams params = {};
    params.stepsPerBlock = 256;
    params.blockCount = 2;
    params.varA = 1;
    params.varB = 2;
    params.varC = 3;
    // The words lie wherever the heap put them, above 4 GiB too in the
    // 64-bit builds: the portable engine counts S from them.
    ASSERT_EQ(RunHashProgramOver(program, &params, reinterpret_cast<const uint8_t*>(words.data())), 1);
    EXPECT_EQ(params.varB, 131330u);
    EXPECT_EQ(params.varC, 164611u);
    FreeHashProgram(program);

    // An allocation that fails is not a refusal: the build fails, whichever
    // allocation it is, and leaves nothing allocated.
    int32_t pagesBefore = platformFaults.livePages;
    for (uint32_t k = 1; k < 100; k++) {
        ResetFaults();
        platformFaults.failAt[kAllocatePages] = k;
        platformFaults.refuseExecution = 1;
        program = nullptr;
        int built = BuildHashProgram(&testCompilation, &testRegistry, "4 B=B+S C=C^B", 256, kBuildJit, &program);
        bool hit = platformFaults.calls[kAllocatePages] >= k;
        platformFaults.refuseExecution = 0;
        ResetFaults();
        if (built) FreeHashProgram(program);
        EXPECT_EQ(platformFaults.livePages, pagesBefore) << k;
        if (!hit) {
            EXPECT_EQ(built, 1) << k;
            break;
        }
        EXPECT_EQ(built, 0) << "allocation " << k;
    }
}

// The engine compiles nothing it does not run: a build for the portable
// engine, shared through the cache or not, never reaches the x86 encoder,
// whose scratch buffers then stay unallocated; nor does a revision check's
// build where the portable engine is the process's engine (arm64, s390x).
TEST(PortableEngine, BuildsForTheEngineRunNoX86Encoding) {
    for (uint32_t flags : {kBuildPortable, kBuildPortable | kBuildShared}) {
        SCOPED_TRACE(flags);
        FlushStepCache();
        Compilation compilation = {};
        HashProgram* program = nullptr;
        ASSERT_EQ(BuildHashProgram(&compilation, nullptr, "4 A=A^S B3=B3+A1", 256, flags, &program), 1);
        EXPECT_EQ(compilation.codeScratchBuffer, nullptr);
        EXPECT_EQ(compilation.tailScratchBuffer, nullptr);
        EXPECT_NE(program->portableStep, nullptr);
        FreeHashProgram(program);
        ReleaseCompilation(&compilation);
    }
    if (ChosenEngine() != kEnginePortable) return;
    FlushStepCache();
    Compilation compilation = {};
    RevisionFormula prepared;
    ASSERT_EQ(PrepareRevisionFormula("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", &compilation, 1, &prepared),
              kRevisionMeasured);
    EXPECT_EQ(compilation.codeScratchBuffer, nullptr);
    FreeHashProgram(prepared.program);
    ReleaseCompilation(&compilation);
}

}  // namespace
