// The rewriting passes seen through whole compilations: each formula beside
// the records that the encoder receives, and the code of a few of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_trace.h"
#include "compiler/compiler.h"
#include "record_maker.h"
#include "support/test_compilation.h"

namespace {

// The records after the passes, or "fails" when the compilation fails.
std::vector<std::string> FinalRecords(const char* text) {
    const TracedCompilation compiled = CompileTraced(text);
    if (compiled.result != 1) return {"fails"};
    return compiled.final;
}

std::string Code() { return HexBytes(testCompilation.codeScratchBuffer, testCompilation.codeSize); }

struct FormulaCase {
    const char* formula;
    std::vector<std::string> records;
};

// Pointer advances go to the tail and the reordering pass pulls them in
// between a load and its use; operations on bytes 3 and 4 get rotations,
// neighbouring ones cancel; constants fold.
const FormulaCase kFormulaCases[] = {
    {"4 B=B+S C=C^B", {"W = [S] (4)", "S += 4", "B += W (4)", "C ^= B (4)"}},
    {"1 A=A+S", {"W1 = [S] (1)", "S += 1", "A1 += W1 (1)"}},
    {"2 A=A+S", {"W = [S] (2)", "S += 2", "A += W (2)"}},
    {"A=A+SA", {"W = [S+A] (4)", "A += W (4)"}},
    {"A=A+S B=B+S", {"C = [S] (4)", "B += C (4)", "A += C (4)", "S += 4"}},
    {"A=A+S 2 B=B+S", {"C = [S] (4)", "B += C (2)", "A += C (4)", "S += 4"}},
    {"A4=A4+B1", {"rotate A", "A2 += B1 (1)", "rotate A"}},
    {"A3=A3^B3", {"rotate A", "rotate B", "A1 ^= B1 (1)", "rotate A", "rotate B"}},
    {"A3=A3+A4", {"rotate A", "A1 += A2 (1)", "rotate A"}},
    {"A3=A3^B3 A4=A4+B3",
     {"rotate A", "rotate B", "A1 ^= B1 (1)", "A2 += B1 (1)", "rotate A", "rotate B"}},
    {"A3=SB", {"rotate A", "A1 = [S+B] (1)", "rotate A"}},
    {"A3=A1", {"fails"}},
    {"A=A^1", {"not A (4)"}},
    {"A=A|1", {"A = ~0 (4)"}},
    {"A=A&0", {"A = 0 (4)"}},
    {"A=1", {"A = ~0 (4)"}},
    {"A=0", {"A = 0 (4)"}},
    {"A=B&0", {"A = B (4)", "A = 0 (4)"}},
    {"A3=A3^1", {"rotate A", "not A1 (1)", "rotate A"}},
    {"C3=D W=B", {"rotate C", "C1 = [D] (1)", "rotate C", "W = B (4)", "D += 1"}},
    {"B=B+C SA=B A=C", {"B += C (4)", "[S+A] = B (4)", "A = C (4)"}},
    // Every pointer gets its advance, S, T, D in that order, by its widest
    // access; the reordering pass places them.
    {"2 A=A+S B=B^T 1 C=C+D", {"W = [S] (2)", "S += 2", "A += W (2)", "W = [T] (2)", "T += 2",
                                "B ^= W (2)", "W1 = [D] (1)", "D += 1", "C1 += W1 (1)"}},
    // A store through S counts as an access of S.
    {"S=A", {"[S] = A (4)", "S += 4"}},
    // A rotation that would move the other operand's address.
    {"A3=SA", {"fails"}},
    {"A3=AB3", {"fails"}},
    // Everything folds away: valid, and no code at all.
    {"A=A|0", {}},
    {"A=A+0", {}},
    {"A=A^0 B=B-0 C=C|0", {}},
};

TEST(PassesOnFormulas, FinalRecords) {
    for (const FormulaCase& c : kFormulaCases) {
        EXPECT_EQ(FinalRecords(c.formula), c.records) << c.formula;
    }
}

TEST(PassesOnFormulas, FoldedAwayFormulaGivesEmptyCode) {
    for (const char* formula : {"A=A|0", "A=A+0"}) {
        ASSERT_EQ(CompileFormula(&testCompilation, formula), 1) << formula;
        EXPECT_EQ(testCompilation.codeSize, 0u) << formula;
        EXPECT_EQ(HexBytes(testCompilation.tailScratchBuffer, testCompilation.tailSize), "E9 00 00 00 00") << formula;
    }
}

TEST(EncodeFormula, StepAndInitFormulas) {
    ASSERT_EQ(CompileFormula(&testCompilation, "4 B=B+S C=C^B"), 1);
    EXPECT_EQ(Code(), "8B 06 81 C6 04 00 00 00 03 D0 33 DA");
    EXPECT_EQ(HexBytes(testCompilation.tailScratchBuffer, testCompilation.tailSize), "E9 00 00 00 00");
    ASSERT_EQ(CompileFormula(&testCompilation, "W=0 "), 1);
    EXPECT_EQ(Code(), "C7 C0 00 00 00 00");
    EXPECT_EQ(testCompilation.tailSize, 5u);
    ASSERT_EQ(CompileFormula(&testCompilation, "A3=A3^B3"), 1);
    EXPECT_EQ(Code(), "C1 C9 10 C1 CA 10 32 CA C1 C9 10 C1 CA 10");
}

// Byte registers of D, S and T do not exist: a free pointer variable taken
// as a one-byte temporary fails the compilation instead of using AL.
TEST(EncodeFormula, RefusesByteOfAPointerRegister) {
    EXPECT_EQ(FinalRecords("1 A=A+S B=B+S C=C+S"), std::vector<std::string>{"fails"});
    // The same at width 4 is fine: T serves as a whole register.
    EXPECT_EQ(FinalRecords("A=A+S B=B+S C=C+S"),
              (std::vector<std::string>{"T = [S] (4)", "B += T (4)", "A += T (4)", "C += T (4)", "S += 4"}));
}

// A store into memory with an index from memory has no single instruction.
TEST(EncodeFormula, RefusesMemoryToMemory) {
    EXPECT_EQ(FinalRecords("AB=S"), std::vector<std::string>{"fails"});
}

// 170 six-byte additions fill 1020 bytes; 171 would not fit the buffer.
TEST(EncodeFormula, CodeLargerThanTheBufferFails) {
    std::string text;
    for (int i = 0; i < 170; i++) text += "A=A+1 ";
    ASSERT_EQ(CompileFormula(&testCompilation, text.c_str()), 1);
    EXPECT_EQ(testCompilation.codeSize, 1020u);
    text += "A=A+1";
    EXPECT_EQ(CompileFormula(&testCompilation, text.c_str()), 0);
    EXPECT_EQ(testCompilation.codeSize, 1020u);
    EXPECT_EQ(testCompilation.records.head, nullptr);
}

}  // namespace
