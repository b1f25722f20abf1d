// The records that the parse loop makes of a formula, before any rewriting:
// temporaries, the load cache, destinations, widths and operand order.
#include <gtest/gtest.h>

#include "compile_trace.h"
#include "support/test_compilation.h"

namespace {

struct ParseCase {
    const char* formula;
    std::vector<std::string> records;
};

void ExpectParsedRecords(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        TracedCompilation traced = CompileTraced(c.formula);
        EXPECT_EQ(traced.parsed, c.records) << "formula \"" << c.formula << "\"";
        EXPECT_EQ(testCompilation.records.head, nullptr) << "formula \"" << c.formula << "\" left records behind";
    }
}

TEST(ParseRecords, StatementsOfTheLanguage) {
    ExpectParsedRecords({
        {"4 B=B+S C=C^B", {"W = [S] (4)", "B += W (4)", "C ^= B (4)"}},
        {"B=B^S A=A-C C=C+B B=B+A",
         {"W = [S] (4)", "B ^= W (4)", "A -= C (4)", "C += B (4)", "B += A (4)"}},
        // Strictly left to right: (A ^ [S]) + B.
        {"A=A^S+B", {"W = [S] (4)", "A ^= W (4)", "A += B (4)"}},
        {"A=B+C", {"A = B (4)", "A += C (4)"}},
        {"A=B+C^S", {"A = B (4)", "A += C (4)", "W = [S] (4)", "A ^= W (4)"}},
        {"W=0 ", {"W = 0 (4)"}},
    });
}

TEST(ParseRecords, WidthsAndBytes) {
    ExpectParsedRecords({
        {"2 A=A+S", {"W = [S] (2)", "A += W (2)"}},
        {"1 A=A+S", {"W1 = [S] (1)", "A1 += W1 (1)"}},
        {"A=S1", {"A1 = [S]1 (1)"}},
        // The load of S is made before the target's byte makes the width 1.
        {"A2=B+S", {"W = [S] (4)", "A2 = B1 (1)", "A2 += W1 (1)"}},
        {"A=A+S 2 B=B+S", {"C = [S] (4)", "A += C (4)", "B += C (2)"}},
        // Only the one digit is the size token.
        {"2B=B+C", {"B += C (2)"}},
        {"4 A=A+B 2 A=A+B 1 A=A+B", {"A += B (4)", "A += B (2)", "A1 += B1 (1)"}},
        {"A3=A3^B4", {"A3 ^= B4 (1)"}},
    });
}

TEST(ParseRecords, ConstantsAndOperandOrder) {
    ExpectParsedRecords({
        {"A=0", {"A = 0 (4)"}},
        {"A=1", {"A = ~0 (4)"}},
        {"A=A+1", {"A += ~0 (4)"}},
        {"A=B-A", {"A -= B (4)"}},
        {"A=0-B", {"A = B (4)", "A -= 0 (4)"}},
        // Two operands with no operator: a move of the second; the constant
        // 0 is loaded into a register first when no operator is pending.
        {"A=S0", {"A = [S] (4)", "W = 0 (4)", "A = W (4)"}},
        {"A=A+SA", {"W = [S+A] (4)", "A += W (4)"}},
        {"A=B+CW", {"A = B (4)", "A += [C+W] (4)"}},
        // Suffixes in any order, the later one replacing the earlier.
        {"A=A+SAB", {"W = [S+B] (4)", "A += W (4)"}},
        // The loaded byte leaves the temporary whole: the addition is 32 bits wide.
        {"A=A+S2A", {"W1 = [S+A]2 (1)", "A += W (4)"}},
    });
}

TEST(ParseRecords, OperatorsWithoutOperands) {
    ExpectParsedRecords({
        {"A=+S", {"A = [S] (4)"}},
        {"A=A+S+", {"W = [S] (4)", "A += W (4)"}},
        {"A=S+-B", {"A = [S] (4)", "A -= B (4)"}},
        {"A=A+S + B=B+C", {"W = [S] (4)", "A += W (4)", "B += C (4)"}},
        {"A=A|B&C", {"A |= B (4)", "A &= C (4)"}},
    });
}

TEST(ParseRecords, SpacesAroundStatements) {
    std::vector<std::string> plain = {"W = [S] (4)", "A += W (4)"};
    ExpectParsedRecords({
        {"A=A+S", plain},
        {"  A=A+S  ", plain},
        {" =A=A+S", plain},
    });
}

TEST(ParseRecords, LoadCacheKeepsValuesForLaterStatements) {
    ExpectParsedRecords({
        // C is Free and keeps S for the second statement.
        {"A=A+S B=B+S", {"C = [S] (4)", "A += C (4)", "B += C (4)"}},
        // C, B and A are Live; the first Free one from the top is T.
        {"A=A+S B=B+S C=C+S", {"T = [S] (4)", "A += T (4)", "B += T (4)", "C += T (4)"}},
        // An index makes the load not kept, and it is never taken from the cache.
        {"A=A+SB B=B+S", {"W = [S+B] (4)", "A += W (4)", "W = [S] (4)", "B += W (4)"}},
        {"A=A+S B=B+SA", {"C = [S] (4)", "A += C (4)", "W = [S+A] (4)", "B += W (4)"}},
        // The constant 1 stays an immediate; the constant 0 is kept like a pointer value.
        {"A=S0 B=A+B+1", {"A = [S] (4)", "W = 0 (4)", "A = W (4)", "B += A (4)", "B += ~0 (4)"}},
        {"W=S0 W=W0", {"W = [S] (4)", "C = 0 (4)", "W = C (4)", "W = C (4)"}},
        // A cached value is read with the byte part of the later use; a byte
        // loaded and kept is used whole.
        {"A=A+S B=B+S1", {"C = [S] (4)", "A += C (4)", "B1 += C1 (1)"}},
        {"A=A+S1 B=B+S", {"C1 = [S]1 (1)", "A += C (4)", "B += C (4)"}},
        // An unused pointer variable serves as a temporary, at any width.
        {"1 A=A+S B=B+S C=C+S", {"T1 = [S] (1)", "A1 += T1 (1)", "B1 += T1 (1)", "C1 += T1 (1)"}},
    });
}

TEST(ParseRecords, TemporariesFromLocalsAndTargets) {
    ExpectParsedRecords({
        // The target, Local, takes the first load.
        {"A=S+S", {"A = [S] (4)", "W = [S] (4)", "A += W (4)"}},
        {"B=S+S", {"B = [S] (4)", "W = [S] (4)", "B += W (4)"}},
        // A is Local, its use one token after its assignment, so it serves as
        // the second temporary once no longer named.
        {"B=B+C A=S C=C+A W=S+S",
         {"B += C (4)", "A = [S] (4)", "C += A (4)", "W = [S] (4)", "A = [S] (4)", "W += A (4)"}},
        // Read before assigned (earlier, or two spaces late): A is Live, T is taken.
        {"A=S B=B+C C=C+A W=S+S",
         {"A = [S] (4)", "B += C (4)", "C += A (4)", "W = [S] (4)", "T = [S] (4)", "W += T (4)"}},
        {"B=B+C A=S  C=C+A W=S+S",
         {"B += C (4)", "A = [S] (4)", "C += A (4)", "W = [S] (4)", "T = [S] (4)", "W += T (4)"}},
        // C is Local and no longer named: the sum of A and B is overwritten,
        // and the Live target A is the destination of its own statement.
        {"C=A+B A=S+S", {"C = A (4)", "C += B (4)", "W = [S] (4)", "C = [S] (4)", "A = W (4)", "A += C (4)"}},
    });
}

TEST(ParseRecords, CacheVariablesAreReusedByTheLastOneExamined) {
    ExpectParsedRecords({
        {"A=A+W W=W+S W=W+D W=W+S W=W+D W=W+T",
         {"A += W (4)", "C = [S] (4)", "W += C (4)", "B = [D] (4)", "W += B (4)", "W += C (4)",
          "W += B (4)", "B = [T] (4)", "W += B (4)"}},
    });
}

TEST(ParseRecords, DestinationsOtherThanTheTarget) {
    ExpectParsedRecords({
        // The target is memory: B, Local and not used again, takes the sum.
        {"B=C S=A+B", {"B = C (4)", "B += A (4)", "[S] = B (4)"}},
        // The target is still read later in its statement: W takes the running value.
        {"A=B+C+A", {"W = B (4)", "W += C (4)", "A += W (4)"}},
        // A store through a pointer loads its memory sources first.
        {"S=D", {"W = [D] (4)", "[S] = W (4)"}},
        {"S=S+A", {"W = [S] (4)", "W += A (4)", "[S] = W (4)"}},
        {"SA=B", {"[S+A] = B (4)"}},
    });
}

// Records are numbered in the order they are made, from 0 in each
// compilation; a split's move is made before its operation.
TEST(ParseRecords, CreationNumbersFollowTheOrderOfMaking) {
    static CompileTrace trace;
    testCompilation.trace = &trace;
    for (int round = 0; round < 2; round++) {
        CompileFormula(&testCompilation, "C=A+B A=S+S");
        ASSERT_EQ(trace.parsedCount, 6u);
        for (uint32_t i = 0; i < trace.parsedCount; i++) {
            EXPECT_EQ(trace.parsed[i].creation, i) << "record " << i << ", round " << round;
            EXPECT_EQ(trace.parsed[i].next, nullptr);
        }
    }
    testCompilation.trace = nullptr;
}

}  // namespace
