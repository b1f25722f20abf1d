// The formula generator: its texts split into the seeds and step formula it
// meant, and over a few thousand formulas it reaches every form of the
// language that the differential test is supposed to cover.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "entry/seeds.h"
#include "support/formula_generator.h"

namespace {

// The two option sets differ only in their first value: with 1 the coverage test expects D, T,
// stores and indexes, with 0 the last test accepts none of them.
const GeneratorOptions kWholeLanguage = {1, 1, 6};
const GeneratorOptions kConfined = {0, 1, 6};

bool Contains(const char* text, const char* piece) { return strstr(text, piece) != nullptr; }

}  // namespace

TEST(FormulaGenerator, SeedsAndStepSplitAsGenerated) {
    TestRandom random = {1};
    for (int i = 0; i < 5000; i++) {
        GeneratedFormula f;
        GenerateFormula(&random, &kWholeLanguage, &f);
        uint32_t a = 0, b = 0, c = 0;
        char step[256];
        // Preloaded so that a text from which ParseSeeds takes no step still leaves a defined
        // string to compare with f.step.
        strcpy(step, kDefaultStepFormula);
        ASSERT_EQ(ParseSeeds(f.text, &a, &b, &c, step), 1) << f.text;
        EXPECT_STREQ(step, f.step) << f.text;
        EXPECT_EQ(a, f.seedA) << f.text;
        EXPECT_EQ(b, f.seedB) << f.text;
        EXPECT_EQ(c, f.seedC) << f.text;
        EXPECT_LE(strlen(f.step), 255u);
        // A step that began like "A=" would have the same shape as a seed, and the split of the
        // text would be ambiguous.
        EXPECT_NE(f.step[1], '=') << f.text;
    }
}

TEST(FormulaGenerator, IsReproducibleFromItsSeed) {
    TestRandom first = {77}, second = {77};
    // Both streams advance together, so the loop also compares the generator state carried from
    // one formula to the next, not just the first draw.
    for (int i = 0; i < 100; i++) {
        GeneratedFormula a, b;
        GenerateFormula(&first, &kWholeLanguage, &a);
        GenerateFormula(&second, &kWholeLanguage, &b);
        ASSERT_STREQ(a.text, b.text);
    }
}

TEST(FormulaGenerator, CoversTheWholeLanguage) {
    // Pieces of text that only a formula using that form contains.
    struct Form {
        const char* what;
        const char* piece;
        // Counts formulas, not occurrences: Contains adds 0 or 1 for each text.
        int seen;
    } forms[] = {
        {"width 1", "1 ", 0},      {"width 2", "2 ", 0},       {"width 4", "4 ", 0},
        {"glued width", "2A", 0},  {"and", "&", 0},            {"or", "|", 0},
        {"xor", "^", 0},           {"plus", "+", 0},           {"minus", "-", 0},
        {"constant 0", "0", 0},    {"constant 1", "+1", 0},    {"part 1", "A1", 0},
        {"part 2", "B2", 0},       {"part 3", "C3", 0},        {"part 4", "W4", 0},
        {"index on S", "SA", 0},   {"index on a value", "AB", 0}, {"read through D", "+D", 0},
        {"read through T", "^T", 0}, {"store through S", " S=", 0}, {"store through D", "D=", 0},
        {"indexed store", "SB=", 0}, {"two spaces", "  ", 0},  {"empty target", " =", 0},
        {"operator run", "+-", 0}, {"seed", "A=", 0},          {"lower-case seed", "b=", 0},
        {"no operator between", "S0", 0},
    };
    // The fixed seed makes the counts the same on every run, so a form cannot drop out by chance.
    TestRandom random = {2};
    for (int i = 0; i < 5000; i++) {
        GeneratedFormula f;
        GenerateFormula(&random, &kWholeLanguage, &f);
        for (Form& form : forms) form.seen += Contains(f.text, form.piece);
    }
    // At least six of the 5000 formulas must contain the piece; EXPECT lets one run name every
    // form that falls short.
    for (const Form& form : forms) EXPECT_GT(form.seen, 5) << form.what;
}

TEST(FormulaGenerator, ConfinedFormulasOnlyReadThroughS) {
    TestRandom random = {3};
    for (int i = 0; i < 5000; i++) {
        GeneratedFormula f;
        GenerateFormula(&random, &kConfined, &f);
        for (const char* at = f.step; *at; at++) {
            EXPECT_TRUE(*at != 'D' && *at != 'T') << f.step;
            // S is never a target and never takes an index.
            if (*at == 'S') {
                // Reading at[1] stays inside the string: for a final S it is the terminating null,
                // which passes. "S+" passes too, while "SA" fails as an index and "S=" as a store.
                EXPECT_TRUE(at[1] != '=' && at[1] != 'W' && at[1] != 'A' && at[1] != 'B' && at[1] != 'C')
                    << f.step;
            }
        }
    }
}
