// The compile view's warnings: a table of formulas that must warn, one or
// more per kind, and of formulas that must not; every counterexample run
// again natively; and generated formulas, each without a "departs" warning
// run natively against its plain reading.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "explain.h"
#include "explain_runs.h"
#include "plain_reading.h"
#include "program/hash_program.h"
#include "engine/run_params.h"
#include "step_analysis.h"
#include "warning_text.h"
#include "support/formula_generator.h"
#include "support/low_memory.h"
#include "support/test_compilation.h"

namespace {

CompileTrace trace;

struct Explained {
    StepAnalysis analysis;
    std::vector<FormulaWarning> warnings;
};

void Explain(const char* formula, Explained* out) {
    AnalyseFormula(formula, &trace, &out->analysis);
    ExplainFormula(formula, &out->analysis, &trace, &out->warnings);
}

std::string Describe(const std::vector<FormulaWarning>& warnings) {
    std::string text;
    for (const FormulaWarning& w : warnings)
        text += std::string("  ") + WarningKindName(w.kind) + " \"" + w.statement + "\" (" + w.cause + "): " +
                w.message + "\n";
    return text.empty() ? "  (no warnings)\n" : text;
}

// The step's native code, built as CheckRevision builds it, run over one
// block of data in memory that its 32-bit addresses reach.
constexpr uint32_t kNativeWords = 16;
uint32_t* const nativeData = static_cast<uint32_t*>(AllocateLowMemory(kNativeWords * 4));

int RunNative(HashProgram* program, uint32_t steps, uint32_t a, uint32_t b, uint32_t c, const uint32_t* words,
              uint32_t count, ExplainValues* out) {
    memset(nativeData, 0, kNativeWords * 4);
    DataBytes(words, count, reinterpret_cast<uint8_t*>(nativeData));
    RunParams params = {};
    params.paramsSize = sizeof params;
    params.stepsPerBlock = steps;
    params.blockCount = 1;
    params.varS = LowAddress(nativeData);
    params.varA = a;
    params.varB = b;
    params.varC = c;
    if (!RunHashProgram(program, &params)) return 0;
    *out = ExplainValues{params.varA, params.varB, params.varC};
    return 1;
}

// A counterexample reproduces: the native code gives what it says the code
// gives, the plain reading what it says the plain reading gives, and the two
// differ.
void ExpectReproduces(const char* step, const Counterexample& e, const char* formula) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, step, 8, 0, &program), 1) << formula;
    ExplainValues code = {};
    ASSERT_EQ(RunNative(program, e.steps, e.startA, e.startB, e.startC, e.data, kCounterexampleWords, &code), 1);
    FreeHashProgram(program);
    EXPECT_EQ(code.a, e.codeA) << formula;
    EXPECT_EQ(code.b, e.codeB) << formula;
    EXPECT_EQ(code.c, e.codeC) << formula;

    PlainFormula plain;
    ASSERT_EQ(ReadPlainFormula(step, &plain), 1) << formula;
    uint8_t data[kCounterexampleWords * 4];
    DataBytes(e.data, kCounterexampleWords, data);
    ExplainValues expected = {e.startA, e.startB, e.startC};
    ASSERT_EQ(RunPlainOnData(&plain, e.steps, data, sizeof data, &expected), 1) << formula;
    EXPECT_EQ(expected.a, e.plainA) << formula;
    EXPECT_EQ(expected.b, e.plainB) << formula;
    EXPECT_EQ(expected.c, e.plainC) << formula;
    EXPECT_TRUE(e.plainA != e.codeA || e.plainB != e.codeB || e.plainC != e.codeC) << formula;
}

struct WarnCase {
    const char* formula;
    WarningKind kind;
    const char* statement;
    const char* cause;  // for kWarnDeparts
};

const std::vector<WarnCase> kMustWarn = {
    // The second S reuses the register that B=S+C has overwritten.
    {"4 B=S+C C=C+S", kWarnDeparts, "C=C+S", "reused load"},
    // A's running value is overwritten by the load of S.
    {"4 A=B+C B=A+S+S C=C+B", kWarnDeparts, "B=A+S+S", "overwritten running value"},
    {"4 A=A+S B=B+W", kWarnDeparts, "B=B+W", "W as scratch"},
    {"4 A=1S", kWarnDeparts, "A=1S", "constant order"},
    {"4 A=0-B C=C+A+S", kWarnDeparts, "A=0-B", "constant order"},
    {"4 A=B-S", kWarnDeparts, "A=B-S", "operand order"},
    {"4 A=B-A C=C+S", kWarnDeparts, "A=B-A", "operand order"},
    {"4 A=S2 C=C+A", kWarnDeparts, "A=S2", "byte of S"},
    // C is not named after C=1, so the load of S may go into it.
    {"4 C=1 W=1|1^S", kWarnDeparts, "W=1|1^S", "overwritten result"},
    {"4 B=C A=B+C+A W=S", kWarnDeparts, "A=B+C+A", "overwritten result"},
    // C, the checksum, is taken as the temporary that keeps the word.
    {"4 A=A+S B=B+S", kWarnUnnamedChanged, "A=A+S", ""},
    {"C=C+S", kWarnReadAsSeed, "C=C+S", ""},
    // Without a width token the whole text is seeds.
    {"A=B+C B=A+S+S C=C+B", kWarnReadAsSeed, "C=C+B", ""},
    {"c=c^s", kWarnReadAsSeed, "c=c^s", ""},
    {"A=1 B=B+S 4 C=C+B", kWarnReadAsSeed, "B=B+S", ""},
    {"A=0x10", kWarnSeedValue, "A=0x10", ""},
    {"A=12abc 4 C=C+S", kWarnSeedValue, "A=12abc", ""},
    {"A=99999999999", kWarnSeedValue, "A=99999999999", ""},
    {"A=99999999999 4 C=C+S", kWarnSeedValue, "A=99999999999", ""},
    {"A=-+7 4 C=C+S", kWarnSeedValue, "A=-+7", ""},
    {"A= 7 4 B=B^S", kWarnSeedValue, "A=", ""},
    {"B=4294967296", kWarnSeedValue, "B=4294967296", ""},
    {"A=0000000000000000000000000000012 4 C=C+S", kWarnSeedValue, "A=0000000000000000000000000000012", ""},
    {"A=1 X=5 4 C=C^S", kWarnUnknownSeed, "X=5", ""},
    // A step that never reads S, and one whose reads never reach C.
    {"4 A=A+B C=C+A", kWarnDataIgnored, "4 A=A+B C=C+A", ""},
    {"4 A=A^S B=B+A", kWarnDataIgnored, "4 A=A^S B=B+A", ""},
    {"4 C=S C=C-S", kWarnDataIgnored, "4 C=S C=C-S", ""},
    {"1 C=C+S", kWarnBlockPartlyRead, "C=C+S", ""},
    {"2 C=C+S", kWarnBlockPartlyRead, "C=C+S", ""},
    {"4 C=C+S1", kWarnBlockPartlyRead, "C=C+S1", ""},
    // S is no index: it replaces C, and the statement is C=S.
    {"4 C=CS", kWarnOperandReplaced, "C=CS", ""},
    {"4 B=B+S C=C^B A=BS", kWarnOperandReplaced, "A=BS", ""},
    {"4 A=S0 C=C+A", kWarnOperandReplaced, "A=S0", ""},
};

TEST(Explain, FormulasThatMustWarn) {
    for (const WarnCase& c : kMustWarn) {
        Explained e;
        Explain(c.formula, &e);
        bool found = false;
        for (const FormulaWarning& w : e.warnings) {
            if (w.kind != c.kind || w.statement != c.statement) continue;
            found = true;
            EXPECT_EQ(w.cause, c.cause) << c.formula;
            EXPECT_FALSE(w.message.empty()) << c.formula;
            if (c.kind == kWarnDeparts) {
                EXPECT_EQ(w.hasCounterexample, 1) << c.formula;
                ExpectReproduces(e.analysis.step, w.example, c.formula);
            }
        }
        EXPECT_TRUE(found) << c.formula << " should warn " << WarningKindName(c.kind) << " at \"" << c.statement
                           << "\"; it warns\n"
                           << Describe(e.warnings);
    }
}

TEST(Explain, FormulasThatMustNotWarn) {
    const char* const kClean[] = {
        "",  // the default step formula
        "4 B=B+S C=C^B",
        "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B",
        "a=5 c=-1 4 c=c^s",
        "A=-2147483648 B=+7 4 C=C^S",
        "4 A=A+S B=B+S C=C+S",  // the word is kept in T, which no result shows
        "4 A=A-S C=C+A",
        "4 A=S+S C=C^A",
        "4 C=C^S A=A+C B=B^A C=C-B",
        "4 W=S C=C+W",
        "4 A=A+S 2 B=B+S C=C^A^B",
        "4 C3=C3+S",
    };
    for (const char* formula : kClean) {
        Explained e;
        Explain(formula, &e);
        EXPECT_EQ(e.analysis.compiled, 1) << formula;
        EXPECT_TRUE(e.warnings.empty()) << "\"" << formula << "\" warns\n" << Describe(e.warnings);
    }
}

// Nothing is said about what the code computes when CheckRevision would not
// run it; the seeds are still explained.
TEST(Explain, RefusedOrFailedStepsGetOnlySeedWarnings) {
    const char* const kTexts[] = {"A=0x10 4 A=A^D", "A=0x10 4 A=A+SA", "A=0x10 4 A=A*S"};
    for (const char* formula : kTexts) {
        Explained e;
        Explain(formula, &e);
        ASSERT_EQ(e.warnings.size(), 1u) << formula << "\n" << Describe(e.warnings);
        EXPECT_EQ(e.warnings[0].kind, kWarnSeedValue) << formula;
    }
}

// The counterexample of a never-named variable that changes shows it.
TEST(Explain, UnnamedChangeHasACounterexample) {
    Explained e;
    Explain("4 A=A+S B=B+S", &e);
    ASSERT_EQ(e.warnings.size(), 1u) << Describe(e.warnings);
    const FormulaWarning& w = e.warnings[0];
    ASSERT_EQ(w.hasCounterexample, 1);
    EXPECT_NE(w.example.plainC, w.example.codeC);
    ExpectReproduces(e.analysis.step, w.example, "4 A=A+S B=B+S");
}

// "4 C=CS" gives C the word whatever C was, as its warning shows by example;
// the native code agrees.
TEST(Explain, ReplacedOperandShowsTheValueItLoses) {
    Explained e;
    Explain("4 C=CS", &e);
    ASSERT_EQ(e.warnings.size(), 1u) << Describe(e.warnings);
    EXPECT_EQ(e.warnings[0].kind, kWarnOperandReplaced);
    EXPECT_NE(e.warnings[0].message.find("from C=0x00000000 and from C=0xFFFFFFFF alike"), std::string::npos);
    EXPECT_NE(e.warnings[0].message.find("makes C=0x12345678"), std::string::npos) << e.warnings[0].message;
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, e.analysis.step, 8, 0, &program), 1);
    const uint32_t words[4] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0x4B5A6978u};
    for (uint32_t start : {0u, 0xFFFFFFFFu}) {
        ExplainValues code = {};
        ASSERT_EQ(RunNative(program, 1, 0, 0, start, words, 4, &code), 1);
        EXPECT_EQ(code.c, 0x12345678u);
    }
    FreeHashProgram(program);
}

// A line keeps at most a few warnings of each kind, the last counting the
// rest, so that what a line prints stays within a small multiple of it.
TEST(Explain, WarningsOfOneKindAreBounded) {
    std::string seeds;
    for (uint32_t i = 0; i < 1000; i++) seeds += "X=1 ";
    std::string steps = "4";
    for (uint32_t i = 0; i < 40; i++) steps += " C=CS";  // within 255 characters
    const std::string texts[2] = {seeds + "4 C=C+S", steps};
    const WarningKind kinds[2] = {kWarnUnknownSeed, kWarnOperandReplaced};
    const uint32_t counts[2] = {1000, 40};
    for (uint32_t t = 0; t < 2; t++) {
        Explained e;
        Explain(texts[t].c_str(), &e);
        uint32_t kept = 0, more = 0;
        for (const FormulaWarning& w : e.warnings) {
            if (w.kind != kinds[t]) continue;
            kept++;
            more += w.more;
        }
        EXPECT_EQ(kept, kWarningsPerKind) << Describe(e.warnings);
        EXPECT_EQ(kept + more, counts[t]);
        EXPECT_EQ(e.warnings.back().more, counts[t] - kWarningsPerKind);
        // A few warnings of a few hundred bytes each, whatever the length.
        EXPECT_LT(WarningsJson(e.warnings).size(), 2 * texts[t].size() + 2048);
        std::string text;
        for (const std::string& line : WarningsText(e.warnings)) text += line + "\n";
        EXPECT_NE(text.find("(" + std::to_string(counts[t] - kWarningsPerKind) + " more of this kind left out)"),
                  std::string::npos)
            << text;
    }
}

bool Has(const std::vector<FormulaWarning>& warnings, WarningKind kind, const std::string& about) {
    for (const FormulaWarning& w : warnings)
        if (w.kind == kind && w.message.find(about) != std::string::npos) return true;
    return false;
}

// Generated formulas: a formula without a "departs" warning computes its
// plain reading, by a native run of its code on random inputs and steps; a
// "departs" warning's counterexample reproduces natively.
TEST(Explain, GeneratedFormulasWithoutDepartsComputeTheirPlainReading) {
    TestRandom random = {0x0E8A1A11ull};
    GeneratorOptions options = {0, 1, 5};
    uint32_t clean = 0, departing = 0;
    for (uint32_t n = 0; n < 1000; n++) {
        GeneratedFormula generated;
        GenerateFormula(&random, &options, &generated);
        Explained e;
        Explain(generated.text, &e);
        if (!e.analysis.compiled || e.analysis.refused) continue;
        PlainFormula plain;
        if (!ReadPlainFormula(e.analysis.step, &plain)) continue;

        const FormulaWarning* departs = nullptr;
        for (const FormulaWarning& w : e.warnings)
            if (w.kind == kWarnDeparts) departs = &w;
        if (departs) {
            departing++;
            ExpectReproduces(e.analysis.step, departs->example, generated.text);
            continue;
        }
        clean++;
        HashProgram* program = nullptr;
        ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, e.analysis.step, 8, 0, &program), 1) << generated.text;
        for (uint32_t trial = 0; trial < 24; trial++) {
            uint32_t steps = 1 + RandomBelow(&random, 4);
            uint32_t a = NextRandom(&random), b = NextRandom(&random), c = NextRandom(&random);
            uint32_t words[kNativeWords];
            for (uint32_t& w : words) w = NextRandom(&random);
            ExplainValues code = {};
            ASSERT_EQ(RunNative(program, steps, a, b, c, words, kNativeWords, &code), 1);
            uint8_t data[kNativeWords * 4];
            DataBytes(words, kNativeWords, data);
            ExplainValues expected = {a, b, c};
            ASSERT_EQ(RunPlainOnData(&plain, steps, data, sizeof data, &expected), 1);
            const uint32_t p[3] = {expected.a, expected.b, expected.c}, k[3] = {code.a, code.b, code.c};
            for (uint32_t v = 0; v < 3; v++) {
                if (p[v] == k[v]) continue;
                const char letter = "ABC"[v];
                if (strchr(e.analysis.step, letter)) {
                    ADD_FAILURE() << "\"" << generated.text << "\" has no departs warning, but " << letter
                                  << " is " << std::hex << k[v] << " where the plain reading gives " << p[v]
                                  << " after " << std::dec << steps << " steps\n"
                                  << Describe(e.warnings);
                } else {
                    EXPECT_TRUE(Has(e.warnings, kWarnUnnamedChanged, std::string("changes ") + letter))
                        << generated.text << " changes " << letter << "\n" << Describe(e.warnings);
                }
            }
        }
        FreeHashProgram(program);
    }
    // The generator writes both kinds often; a run that checks few of either
    // tells nothing.
    EXPECT_GE(clean, 250u);
    EXPECT_GE(departing, 50u);
    printf("%u formulas without a departs warning checked, %u counterexamples reproduced\n", clean, departing);
}

}  // namespace
