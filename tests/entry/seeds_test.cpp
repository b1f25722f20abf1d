// Splitting formula texts into seeds and step formula, and reading seed
// numbers.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "entry/seeds.h"
#include "program/hash_program.h"

namespace {

// What ParseSeeds made of one formula text, starting from seeds 0 and the
// buffer preset as the revision check presets it.
struct SeedSplit {
    int result;
    uint32_t a, b, c;
    std::string stepFormula;
};

SeedSplit Split(const std::string& formula) {
    char buffer[kStepFormulaCapacity];
    memset(buffer, 0, sizeof buffer);
    memcpy(buffer, kDefaultStepFormula, strlen(kDefaultStepFormula));
    SeedSplit split{};
    split.result = ParseSeeds(formula.c_str(), &split.a, &split.b, &split.c, buffer);
    split.stepFormula = buffer;
    return split;
}

const std::string kDefault = "4 B=B+S C=C^B";

struct SplitCase {
    std::string formula;
    uint32_t a, b, c;
    std::string stepFormula;
};

TEST(ParseSeeds, SplitsSeedsFromTheStepFormula) {
    const SplitCase cases[] = {
        {"A=1 B=2 C=3", 1, 2, 3, kDefault},
        {"A=1 B=2 C=3 ", 1, 2, 3, kDefault},
        {"a=5 c=-1 4 A=A^S", 5, 0, 0xFFFFFFFFu, "4 A=A^S"},
        {"A=1 b=2 4 B=B^S", 1, 2, 0, "4 B=B^S"},
        {"A=1 A=2", 2, 0, 0, kDefault},
        {"4 B=B^S", 0, 0, 0, "4 B=B^S"},
        {"A=1  B=2", 1, 0, 0, " B=2"},
        {"A=1 4", 1, 0, 0, "4"},
        {"A", 0, 0, 0, "A"},
        {"A=", 0, 0, 0, kDefault},
        {"A=x", 0, 0, 0, kDefault},
        {"A=12abc", 12, 0, 0, kDefault},
        {"A=0x10", 0, 0, 0, kDefault},
        {"A=+7", 7, 0, 0, kDefault},
        {"A=-+7", 0, 0, 0, kDefault},
        {"A=4294967296", 0, 0, 0, kDefault},
        {"A=99999999999", 0x4876E7FFu, 0, 0, kDefault},
        {"A=-2147483648", 0x80000000u, 0, 0, kDefault},
        {"A= 7 4 B=B^S", 0, 0, 0, "7 4 B=B^S"},
        {"A=\t7 4 B=B^S", 7, 0, 0, "4 B=B^S"},
        // 31 characters count: "A=" and 27 zeros leave room for "12"...
        {"A=" + std::string(27, '0') + "12", 12, 0, 0, kDefault},
        // ...31 zeros do not, and the whole token is still passed over.
        {"A=" + std::string(31, '0') + "12", 0, 0, 0, kDefault},
        {"A=" + std::string(31, '0') + "12 2 C=C+S", 0, 0, 0, "2 C=C+S"},
        // Tokens that select no seed are passed over; the formula stays valid.
        {"X=5", 0, 0, 0, kDefault},
        {"X=5 B=6 4 A=A^S", 0, 6, 0, "4 A=A^S"},
        {"==5 C=2", 0, 0, 2, kDefault},
        // The empty token of a space followed by "=" is passed over too; the
        // cursor then stands on the "=".
        {"A=1  ==9 C=2", 1, 0, 2, kDefault},
        {" ==9 4 A=A^S", 0, 0, 0, "4 A=A^S"},
        {" =9 4 A=A^S", 0, 0, 0, "=9 4 A=A^S"},
        // A later token of the step formula may have "=" second: the seeds
        // have ended by then.
        {"B=3 4 A=A^S C=C+A", 0, 3, 0, "4 A=A^S C=C+A"},
    };
    for (const SplitCase& expected : cases) {
        SeedSplit split = Split(expected.formula);
        EXPECT_EQ(split.result, 1) << expected.formula;
        EXPECT_EQ(split.a, expected.a) << expected.formula;
        EXPECT_EQ(split.b, expected.b) << expected.formula;
        EXPECT_EQ(split.c, expected.c) << expected.formula;
        EXPECT_EQ(split.stepFormula, expected.stepFormula) << expected.formula;
    }
}

TEST(ParseSeeds, NullFormulaChangesNothing) {
    uint32_t a = 11, b = 22, c = 33;
    char buffer[kStepFormulaCapacity] = "keep";
    EXPECT_EQ(ParseSeeds(nullptr, &a, &b, &c, buffer), 1);
    EXPECT_EQ(a, 11u);
    EXPECT_EQ(b, 22u);
    EXPECT_EQ(c, 33u);
    EXPECT_STREQ(buffer, "keep");
}

TEST(ParseSeeds, UnassignedSeedsKeepTheirValues) {
    uint32_t a = 11, b = 22, c = 33;
    char buffer[kStepFormulaCapacity] = "keep";
    EXPECT_EQ(ParseSeeds("B=7 X=1", &a, &b, &c, buffer), 1);
    EXPECT_EQ(a, 11u);
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(c, 33u);
    EXPECT_STREQ(buffer, "keep");
}

TEST(ParseSeeds, ShorterStepFormulaEndsAtItsOwnTerminator) {
    // The new text is shorter than the default it replaces.
    SeedSplit split = Split("C=1 2");
    EXPECT_EQ(split.stepFormula, "2");
}

// The buffer holds 255 characters and the NUL: a longer remainder is refused
// whole, never cut.
TEST(ParseSeeds, StepFormulaOfAtMost255CharactersFits) {
    const std::string longest = "4 A=A^S" + std::string(255 - 7, ' ');
    ASSERT_EQ(longest.size(), 255u);
    SeedSplit split = Split("A=1 " + longest);
    EXPECT_EQ(split.result, 1);
    EXPECT_EQ(split.a, 1u);
    EXPECT_EQ(split.stepFormula, longest);

    // Leading spaces are part of the remainder and count too.
    const std::string spaced = " " + std::string(254, 'x');
    split = Split("A=1 " + spaced);
    EXPECT_EQ(split.result, 1);
    EXPECT_EQ(split.stepFormula, spaced);
}

TEST(ParseSeeds, StepFormulaOf256CharactersIsRefused) {
    const std::string tooLong = "4 A=A^S" + std::string(256 - 7, ' ');
    ASSERT_EQ(tooLong.size(), 256u);
    SeedSplit split = Split("A=1 " + tooLong);
    EXPECT_EQ(split.result, 0);
    EXPECT_EQ(split.stepFormula, kDefault);

    split = Split(std::string(300, 'y'));
    EXPECT_EQ(split.result, 0);
    EXPECT_EQ(split.stepFormula, kDefault);

    // Seed assignments themselves may be long: only the remainder is bounded.
    split = Split("A=" + std::string(400, '0') + "5 B=2");
    EXPECT_EQ(split.result, 1);
    EXPECT_EQ(split.b, 2u);
    EXPECT_EQ(split.stepFormula, kDefault);
}

TEST(DefaultStepFormula, NeverChanges) {
    // Checksums are compared across builds and versions.
    EXPECT_STREQ(kDefaultStepFormula, "4 B=B+S C=C^B");
}

struct IntCase {
    std::string text;
    uint32_t value;
};

TEST(ParseInt, ReadsDecimalNumbersWithWrapAround) {
    const IntCase cases[] = {
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"\t12", 12},
        {"\n12", 12},
        {"\v12", 12},
        {"\f12", 12},
        {"\r12", 12},
        {" \t \r\n12", 12},
        {"2147483648", 0x80000000u},
        {"-1", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967297", 1},
        {"-4294967297", 0xFFFFFFFFu},
        {"007", 7},
        {"12-3", 12},
        {"1 2", 1},
        {"+-1", 0},
        {"- 1", 0},
        {"\x80" "12", 0},
        {"\xA0" "12", 0},
        {"\xFF" "12", 0},
        // Other control characters are not skipped.
        {"\x08" "12", 0},
        {"\x0E" "12", 0},
    };
    for (const IntCase& expected : cases) {
        EXPECT_EQ(static_cast<uint32_t>(ParseInt(expected.text.c_str())), expected.value)
            << "text of " << expected.text.size() << " characters: " << expected.text;
    }
}

}  // namespace
