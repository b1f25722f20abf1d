#include "support/differential_case.h"

#include <stdio.h>
#include <string.h>

#include "compiler/compiler.h"
#include "engine/engine_choice.h"
#include "program/hash_program.h"
#include "support/formula_generator.h"
#include "support/low_memory.h"
#include "support/record_interpreter.h"

namespace {

// The test memory. The pointers start in its middle half, so that reads and
// stores without an index, which move at most 4 bytes a step, stay inside
// over the few hundred steps of a case; indexed accesses go where the data
// lead them, and the interpreter finds out first.
// The native memory lies below 4 GiB, where the code's 32-bit addresses can
// reach it in every build; it is placed once and kept.
constexpr uint32_t kMemorySize = 64 * 1024;
uint8_t* const nativeMemory = static_cast<uint8_t*>(AllocateLowMemory(kMemorySize));
uint8_t nativeResultMemory[kMemorySize];  // the native run's memory, beside the other engine's
uint8_t modelMemory[kMemorySize];
uint8_t initialMemory[kMemorySize];
CompileTrace trace;

uint32_t Base() { return LowAddress(nativeMemory); }

// A stride between blocks: mostly none, else a small step either way.
uint32_t PickStride(TestRandom* random) {
    static const int32_t kStrides[] = {0, 0, 0, 4, -4, 1, -1, 2, -2, 8, -8};
    if (RandomChance(random, 15)) return uint32_t(int32_t(RandomBelow(random, 129)) - 64);
    return uint32_t(kStrides[RandomBelow(random, sizeof kStrides / sizeof kStrides[0])]);
}

// A value for A, B or C: any 32 bits, a small number (an index that stays
// near a pointer), or an address inside the memory (a base of its own). A
// gentle case, drawn again after one that left the memory, keeps to the
// last two.
uint32_t PickValue(TestRandom* random, bool gentle) {
    switch (RandomBelow(random, 5) + (gentle ? 2 : 0)) {
    case 0:
    case 1: return NextRandom(random);
    case 2:
    case 3:
    case 4: return RandomBelow(random, gentle ? 64 : 256);
    default: return Base() + kMemorySize / 4 + RandomBelow(random, kMemorySize / 2);
    }
}

// Memory content: random bytes, or words whose upper bytes are 0 so that a
// value read and used as an index stays small (always so in a gentle case).
void FillMemory(TestRandom* random, bool gentle) {
    uint32_t style = gentle ? 3 : RandomBelow(random, 3);
    for (uint32_t i = 0; i < kMemorySize; i += 4) {
        uint32_t word = NextRandom(random);
        if (style == 1) word &= 0xFF;
        if (style == 2 && RandomChance(random, 50)) word &= 0x3F;
        if (style == 3) word &= 0x0F0F0F0F & (RandomChance(random, 50) ? 0xFF : 0x3F);
        memcpy(&initialMemory[i], &word, 4);
    }
}

struct Case {
    uint32_t copies;
    RunParams params;
};

uint32_t PickCopies(TestRandom* random) {
    static const uint32_t kCopies[] = {1, 2, 3, 5, 16, 256, 256};
    return kCopies[RandomBelow(random, sizeof kCopies / sizeof kCopies[0])];
}

// The run parameters of a case for a program of c->copies copies. A gentle
// case runs few steps, with small values, so that indexed accesses stay near
// their pointers.
void DrawParams(TestRandom* random, int memoryForms, bool gentle, Case* c) {
    RunParams& p = c->params;
    p = RunParams{};
    p.paramsSize = 64;
    uint32_t few = gentle ? 3 : 8;
    p.stepsPerBlock = RandomChance(random, gentle ? 100 : 60)
                          ? RandomBelow(random, (c->copies < few ? c->copies : few) + 1)
                          : RandomBelow(random, c->copies + 1);
    if (!gentle && RandomChance(random, 3)) p.stepsPerBlock = c->copies + 1 + RandomBelow(random, 3);  // refused
    static const uint32_t kBlocks[] = {0, 1, 1, 1, 2, 2, 3};
    p.blockCount = kBlocks[RandomBelow(random, sizeof kBlocks / sizeof kBlocks[0])];
    uint32_t middle = Base() + kMemorySize / 4;
    p.varS = middle + RandomBelow(random, kMemorySize / 2);
    if (memoryForms) {
        p.strideS = PickStride(random);
        p.strideD = PickStride(random);
        p.varD = RandomChance(random, 15) ? p.varS : middle + RandomBelow(random, kMemorySize / 2);
        p.varT = RandomChance(random, 15) ? p.varS : middle + RandomBelow(random, kMemorySize / 2);
    }
    p.varA = PickValue(random, gentle);
    p.varB = PickValue(random, gentle);
    p.varC = PickValue(random, gentle);
}

void Append(std::string* out, const char* format, uint32_t a, uint32_t b, uint32_t c) {
    char line[160];
    snprintf(line, sizeof line, format, a, b, c);
    *out += line;
}

std::string DescribeCase(const char* stepText, uint64_t dataSeed, const Case& c) {
    std::string out = "formula \"";
    out += stepText;
    char line[200];
    snprintf(line, sizeof line, "\" data seed %llu\n", static_cast<unsigned long long>(dataSeed));
    out += line;
    const RunParams& p = c.params;
    Append(&out, "copies %u stepsPerBlock %u blockCount %u\n", c.copies, p.stepsPerBlock, p.blockCount);
    Append(&out, "S base+%u D base+%u T base+%u\n", p.varS - Base(), p.varD - Base(), p.varT - Base());
    snprintf(line, sizeof line, "strideS %d strideD %d\n", int(p.strideS), int(p.strideD));
    out += line;
    Append(&out, "A %08X B %08X C %08X in\n", p.varA, p.varB, p.varC);
    out += "records:\n";
    uint32_t count = trace.finalCount < kTraceCapacity ? trace.finalCount : kTraceCapacity;
    for (uint32_t i = 0; i < count; i++) {
        FormatRecord(&trace.final[i], line, sizeof line);
        out += "  ";
        out += line;
        out += "\n";
    }
    return out;
}

// What the final records reach besides reads through S without an index.
bool RecordsReachBeyondS(const OpRecord* records, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const OpRecord& r = records[i];
        bool dstMemory = r.dst.mem != 0 || r.dst.index != 0;
        bool srcMemory = r.src.mem != 0 || r.src.index != 0;
        if (dstMemory) return true;
        if (srcMemory && (r.src.var != kVarS || r.src.index != 0)) return true;
    }
    return false;
}

// Runs the case in the interpreter, then natively if every access stayed
// inside the memory, and compares. 0 when the interpreter left the memory
// (result->verdict is then kDifferentialOutOfBounds), else 1 with the verdict.
// The other engine's run of the same case over the same memory, made again
// from the initial content: it must give what the native run gave (its
// memory is in nativeResultMemory). Differences are appended.
void CompareOtherEngine(HashProgram* other, const Case& c, const RunParams& native, int nativeResult,
                        std::string* differences) {
    memcpy(nativeMemory, initialMemory, kMemorySize);
    RunParams params = c.params;
    int otherResult = RunHashProgram(other, &params);
    if (otherResult != nativeResult) {
        char line[80];
        snprintf(line, sizeof line, "the other engine returned %d, the native run %d\n", otherResult, nativeResult);
        *differences += line;
    }
    if (memcmp(&params, &native, sizeof params) != 0) {
        Append(differences, "other engine A %08X B %08X C %08X\n", params.varA, params.varB, params.varC);
        Append(differences, "native       A %08X B %08X C %08X\n", native.varA, native.varB, native.varC);
    }
    for (uint32_t i = 0; i < kMemorySize; i++) {
        if (nativeMemory[i] != nativeResultMemory[i]) {
            Append(differences, "the other engine's memory differs first at base+%u: %02X, native %02X\n", i,
                   nativeMemory[i], nativeResultMemory[i]);
            break;
        }
    }
}

int CompareRuns(HashProgram* program, HashProgram* other, const char* stepText, uint64_t dataSeed, const Case& c,
                DifferentialResult* result) {
    memcpy(modelMemory, initialMemory, kMemorySize);
    InterpreterMemory model = {Base(), modelMemory, kMemorySize};
    RunParams expected = c.params;
    InterpreterFault fault = {};
    int modelRan = InterpretRun(trace.final, trace.finalCount, c.copies, &expected, &model, &fault);
    if (!modelRan && fault.kind == kInterpreterOutOfBounds) {
        result->verdict = kDifferentialOutOfBounds;
        return 0;
    }
    if (!modelRan && fault.kind == kInterpreterBadRecord) {
        result->verdict = kDifferentialBadRecord;
        char line[120];
        FormatRecord(&trace.final[fault.recordIndex], line, sizeof line);
        result->detail = std::string("record without meaning: ") + line + "\n" + DescribeCase(stepText, dataSeed, c);
        return 1;
    }

    memcpy(nativeMemory, initialMemory, kMemorySize);
    RunParams native = c.params;
    int nativeResult = RunHashProgram(program, &native);

    std::string differences;
    int expectedResult = modelRan ? 1 : 0;  // the one other outcome: refused
    if (nativeResult != expectedResult) {
        char line[80];
        snprintf(line, sizeof line, "RunHashProgram returned %d, expected %d\n", nativeResult, expectedResult);
        differences += line;
    }
    if (native.varA != expected.varA || native.varB != expected.varB || native.varC != expected.varC) {
        Append(&differences, "native      A %08X B %08X C %08X\n", native.varA, native.varB, native.varC);
        Append(&differences, "interpreter A %08X B %08X C %08X\n", expected.varA, expected.varB, expected.varC);
    }
    RunParams others = native;
    others.varA = expected.varA;
    others.varB = expected.varB;
    others.varC = expected.varC;
    if (memcmp(&others, &expected, sizeof others) != 0) differences += "the runner changed words other than A, B, C\n";
    for (uint32_t i = 0; i < kMemorySize; i++) {
        if (nativeMemory[i] != modelMemory[i]) {
            Append(&differences, "memory differs first at base+%u: native %02X, interpreter %02X\n", i,
                   nativeMemory[i], modelMemory[i]);
            break;
        }
    }
    if (!differences.empty()) {
        result->verdict = kDifferentialDiverged;
        result->detail = differences + DescribeCase(stepText, dataSeed, c);
        return 1;
    }
    if (other != nullptr) {
        memcpy(nativeResultMemory, nativeMemory, kMemorySize);
        CompareOtherEngine(other, c, native, nativeResult, &differences);
        if (!differences.empty()) {
            result->verdict = kDifferentialEnginesDiffer;
            const char* engines = program->portableStep ? "native: portable engine, other: jit\n"
                                                        : "native: jit, other: portable engine\n";
            result->detail = engines + differences + DescribeCase(stepText, dataSeed, c);
            return 1;
        }
    }
    result->verdict = kDifferentialAgreed;
    return 1;
}

}  // namespace

void RunDifferentialCase(const char* stepText, uint64_t dataSeed, int memoryForms, DifferentialResult* result) {
    result->verdict = kDifferentialNotBuilt;
    result->detail.clear();
    result->stepReach = 0;
    memset(&trace, 0, sizeof trace);
    TestRandom random = {dataSeed};
    Case c;
    c.copies = PickCopies(&random);
    Compilation compilation = {};
    compilation.trace = &trace;
    HashProgram* program = nullptr;
    int ok = BuildHashProgram(&compilation, nullptr, stepText, c.copies, 0, &program);
    ReleaseCompilation(&compilation);
    if (!ok) return;
    result->stepReach = program->stepReach;
    // The same formula for the other engine, where the host runs both.
    HashProgram* other = nullptr;
    if (kHostRunsGeneratedCode) {
        uint32_t otherEngine = program->portableStep != nullptr ? kBuildJit : kBuildPortable;
        Compilation otherCompilation = {};
        int otherBuilt = BuildHashProgram(&otherCompilation, nullptr, stepText, c.copies, otherEngine, &other);
        ReleaseCompilation(&otherCompilation);
        if (!otherBuilt) {
            result->verdict = kDifferentialEnginesDiffer;
            result->detail = std::string("the other engine's build failed: \"") + stepText + "\"\n";
            FreeHashProgram(program);
            return;
        }
    }
    if (trace.truncated || trace.finalCount > kTraceCapacity) {
        FreeHashProgram(other);
        FreeHashProgram(program);
        return;
    }
    if (RecordsReachBeyondS(trace.final, trace.finalCount) &&
        (program->stepReach & ~uint32_t(kReachReadsS)) == 0) {
        DrawParams(&random, memoryForms, false, &c);
        result->verdict = kDifferentialUnconfined;
        result->detail = "compiledReach admits only reads through S\n" + DescribeCase(stepText, dataSeed, c);
        FreeHashProgram(other);
        FreeHashProgram(program);
        return;
    }
    // A case whose accesses leave the memory is drawn again, gently, a few
    // times before it counts as skipped.
    for (uint32_t attempt = 0; attempt < 4; attempt++) {
        bool gentle = attempt > 0;
        DrawParams(&random, memoryForms, gentle, &c);
        FillMemory(&random, gentle);
        if (CompareRuns(program, other, stepText, dataSeed, c, result)) break;
    }
    FreeHashProgram(other);
    FreeHashProgram(program);
}
