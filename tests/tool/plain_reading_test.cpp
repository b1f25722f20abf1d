// The plain reading of a step, on its own: statements in order, operators
// from left to right, S the data word of the read's width, bytes and widths.
#include <gtest/gtest.h>

#include "plain_reading.h"

namespace {

// The data of every case: the words 0x44332211 and 0x88776655.
const uint8_t kData[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

struct PlainCase {
    const char* step;
    PlainValues start;  // w, a, b, c
    PlainValues expected;
    uint32_t stepBytes;
};

TEST(PlainReading, OneStepTable) {
    const PlainValues kStart = {0x0000000F, 0x000000A0, 0x00000B00, 0x0000C000};
    const std::vector<PlainCase> cases = {
        {"4 B=B+S C=C^B", kStart, {0xF, 0xA0, 0x44332D11, 0x4433ED11}, 4},
        // Left to right, no precedence: (B + C) ^ word.
        {"A=B+C^S", kStart, {0xF, 0x4433E911, 0xB00, 0xC000}, 4},
        // The second S is the same word: C + word, not C + word + C.
        {"4 B=S+C C=C+S", kStart, {0xF, 0xA0, 0x4433E211, 0x4433E211}, 4},
        // x - y, as written.
        {"4 A=B-S", kStart, {0xF, 0xBBCCE8EF, 0xB00, 0xC000}, 4},
        {"A=B-A", kStart, {0xF, 0xA60, 0xB00, 0xC000}, 0},
        {"A=0-B", kStart, {0xF, 0xFFFFF500, 0xB00, 0xC000}, 0},
        // Two operands with nothing between them: the second replaces the first.
        {"4 A=1S", kStart, {0xF, 0x44332211, 0xB00, 0xC000}, 4},
        {"A=S0", kStart, {0xF, 0, 0xB00, 0xC000}, 4},
        // The constant 1 has every bit set; of several operators the last counts.
        {"A=A+1", kStart, {0xF, 0x9F, 0xB00, 0xC000}, 0},
        {"A=A+-&1", kStart, {0xF, 0xA0, 0xB00, 0xC000}, 0},
        {"A=+S", kStart, {0xF, 0x44332211, 0xB00, 0xC000}, 4},
        {"A=A+S+", kStart, {0xF, 0x443322B1, 0xB00, 0xC000}, 4},
        // W is a value like the others.
        {"4 A=A+S B=B+W", kStart, {0xF, 0x443322B1, 0xB0F, 0xC000}, 4},
        {"W=S C=C+W", kStart, {0x44332211, 0xA0, 0xB00, 0x4433E211}, 4},
        // Widths: the target keeps its bits above the width.
        {"2 C=C+S", {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF2210}, 2},
        {"1 A=A+S", {0, 0x12345678, 0, 0}, {0, 0x12345689, 0, 0}, 1},
        {"4 A=A+B 2 A=A+B 1 A=A+B", {0, 0x000000FF, 0x00010101, 0},
         {0, 0x00010302, 0x00010101, 0}, 0},
        // Bytes: byte n of a register, byte n of the word; a statement that
        // names a byte works on one byte.
        {"A=S2", kStart, {0xF, 0x22, 0xB00, 0xC000}, 2},
        {"A=S4", kStart, {0xF, 0x44, 0xB00, 0xC000}, 4},
        {"A2=B+S", kStart, {0xF, 0x11A0, 0xB00, 0xC000}, 4},
        {"A3=B2", kStart, {0xF, 0x000B00A0, 0xB00, 0xC000}, 0},
        {"C=C2+A1", kStart, {0xF, 0xA0, 0xB00, 0xC060}, 0},
        // Width tokens, spaces and empty targets.
        {"2B=B+C", kStart, {0xF, 0xA0, 0xCB00, 0xC000}, 0},
        {"  A=A+S  ", kStart, {0xF, 0x443322B1, 0xB00, 0xC000}, 4},
        {" =A=A+S", kStart, {0xF, 0x443322B1, 0xB00, 0xC000}, 4},
        {"A=A+S + B=B+C", kStart, {0xF, 0x443322B1, 0xCB00, 0xC000}, 4},
        {"A=", kStart, kStart, 0},
    };
    for (const PlainCase& c : cases) {
        PlainFormula formula;
        ASSERT_EQ(ReadPlainFormula(c.step, &formula), 1) << c.step;
        EXPECT_EQ(formula.stepBytes, c.stepBytes) << c.step;
        PlainValues v = c.start;
        ASSERT_EQ(RunPlainStep(&formula, &v, kData, sizeof kData), 1) << c.step;
        EXPECT_EQ(v.w, c.expected.w) << c.step;
        EXPECT_EQ(v.a, c.expected.a) << c.step;
        EXPECT_EQ(v.b, c.expected.b) << c.step;
        EXPECT_EQ(v.c, c.expected.c) << c.step;
    }
}

// Each step reads at the place after the one before; W starts at 0.
TEST(PlainReading, StepsWalkThroughTheData) {
    PlainFormula formula;
    ASSERT_EQ(ReadPlainFormula("2 C=C+S A=A+W W=S", &formula), 1);
    PlainValues v = {0x1234, 0, 0, 0};
    ASSERT_EQ(RunPlainSteps(&formula, 4, &v, kData, sizeof kData), 1);
    EXPECT_EQ(v.w, 0x8877u);
    EXPECT_EQ(v.a, 0x2211u + 0x4433u + 0x6655u);
    EXPECT_EQ(v.c, (0x2211u + 0x4433u + 0x6655u + 0x8877u) & 0xFFFF);  // a sum of 16 bits
    // A fifth step would read past the data.
    v = PlainValues{};
    EXPECT_EQ(RunPlainSteps(&formula, 5, &v, kData, sizeof kData), 0);
    EXPECT_EQ(RunPlainStep(&formula, &v, kData, 1), 0);
}

// What the plain reading does not cover (CheckRevision refuses it) or what
// is not in the language.
TEST(PlainReading, TextsItDoesNotRead) {
    const char* const kTexts[] = {"4 A=A^D", "4 A=A+T", "4 A=A+SA", "4 S=A", "0=A", "3 A=A+S",
                                  "12 A=A+S", "A=A*S", "A=B=C", "A+B", "A=01", "A=0A", "A=a"};
    for (const char* text : kTexts) {
        PlainFormula formula;
        EXPECT_EQ(ReadPlainFormula(text, &formula), 0) << text;
    }
}

}  // namespace
