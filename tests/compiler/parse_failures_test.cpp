// Texts that are no formula, and formulas that run out of temporaries: each
// gives 0 and leaves the record list empty.
#include <gtest/gtest.h>

#include "compile_trace.h"
#include "support/test_compilation.h"

namespace {

TEST(ParseFailures, MissingOrShortText) {
    EXPECT_EQ(CompileFormula(&testCompilation, nullptr), 0);
    for (const char* text : {"", "A", "A="}) {
        EXPECT_EQ(CompileFormula(&testCompilation, text), 0) << "\"" << text << "\"";
        EXPECT_EQ(testCompilation.records.head, nullptr);
    }
}

TEST(ParseFailures, TextsThatAreNoFormula) {
    const char* const texts[] = {
        // Characters that are not allowed.
        "3 A=A+S", "12 A=A+S", "A=~A", "A=A@", "A=B=C", "a=a+s", "A=A+X", "A=A*B", "A=A,B",
        // Suffixes on a constant, a constant as the target.
        "A=0A", "A=01", "A=1B", "0=A", "1=A", "02=A",
        // Tokens that are no statement.
        "A+B", "A=B C", "A=A + S", "A=B =C", "AB+C",
    };
    for (const char* text : texts) {
        TracedCompilation traced = CompileTraced(text);
        EXPECT_EQ(traced.result, 0) << "\"" << text << "\"";
        EXPECT_TRUE(traced.parsed.empty()) << "\"" << text << "\"";
        EXPECT_EQ(testCompilation.records.head, nullptr) << "\"" << text << "\"";
    }
}

// A, B and C are Live and D, S, T Pointer: with the running value in W,
// the load of D finds no temporary.
TEST(ParseFailures, NoTemporaryWhileTheRunningValueIsInW) {
    EXPECT_EQ(CompileFormula(&testCompilation, "A=A+B+C+T A=S+D"), 0);
    EXPECT_EQ(testCompilation.records.head, nullptr);
    // Without the D the same formula compiles.
    TracedCompilation traced = CompileTraced("A=A+B+C+T A=S+A");
    EXPECT_EQ(traced.parsed, (std::vector<std::string>{"A += B (4)", "A += C (4)", "W = [T] (4)",
                                                        "A += W (4)", "W = [S] (4)", "A += W (4)"}));
}

// The last Cache variable examined decides: B still keeps D, used later, so
// no temporary is found, although C's value (S) is not used again.
TEST(ParseFailures, LastCacheVariableStillInUse) {
    EXPECT_EQ(CompileFormula(&testCompilation, "A=A+W W=W+S W=W+D W=W+S W=W+D W=W+T W=W+D"), 0);
    EXPECT_EQ(testCompilation.records.head, nullptr);
}

TEST(ParseFailures, NoRecordAtAll) {
    for (const char* text : {"A=A", " A=", "A=AB", "A2=A2", "4 A=", "A=A B=B", "A= + "}) {
        EXPECT_EQ(CompileFormula(&testCompilation, text), 0) << "\"" << text << "\"";
        EXPECT_EQ(testCompilation.records.head, nullptr);
    }
}

}  // namespace
