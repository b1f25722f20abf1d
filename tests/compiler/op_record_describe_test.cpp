// The text form of records that the tool prints and the tests compare.
#include <gtest/gtest.h>

#include <string>

#include "compiler/describe.h"

namespace {

// The link is null and the creation number 0 because the record belongs to no list. Returning a
// std::string copies the text out of the local buffer before it goes away.
std::string Describe(Operand dst, Operand src, uint32_t op, int32_t size) {
    OpRecord r = {dst, src, op, size, nullptr, 0};
    char text[64];
    DescribeOpRecord(&r, text, sizeof text);
    return text;
}

// An index alone puts an operand in brackets: A with index B and a last field of 0 gives "[A+B]".
// An addition with an empty source prints its size as the amount and hides byte parts, so D with
// part 1 gives "D += 1".
TEST(OpRecordDescribe, RecordsAsText) {
    const Operand none = {0, 0, 0, 0};
    const Operand w = {kVarW, 0, 0, 0};
    struct Case {
        std::string text;
        const char* expected;
    } const cases[] = {
        {Describe(w, {kVarS, 0, 0, 1}, kOpMove, 4), "W = [S] (4)"},
        {Describe({kVarA, 1, 0, 0}, {kVarW, 1, 0, 0}, kOpAdd, 1), "A1 += W1 (1)"},
        {Describe({kVarB, 0, 0, 0}, {kVarT, 2, kVarA, 1}, kOpXor, 1), "B ^= [T+A]2 (1)"},
        {Describe({kVarS, 0, kVarA, 1}, {kVarC, 0, 0, 0}, kOpOr, 2), "[S+A] |= C (2)"},
        {Describe({kVarA, 0, kVarB, 0}, {kVarZero, 0, 0, 0}, kOpAnd, 4), "[A+B] &= 0 (4)"},
        {Describe({kVarA, 1, 0, 0}, {kVarOnes, 1, 0, 0}, kOpSub, 1), "A1 -= ~0 (1)"},
        {Describe({kVarS, 0, 0, 0}, none, kOpAdd, 4), "S += 4"},
        {Describe({kVarD, 1, 0, 0}, {0, 1, 0, 0}, kOpAdd, 1), "D += 1"},
        {Describe({kVarB, 2, 0, 0}, none, kOpNot, 1), "not B2 (1)"},
        {Describe({kVarA, 0, 0, 0}, none, kOpRotate, 4), "rotate A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(OpRecordDescribe, TextIsCutToTheBuffer) {
    OpRecord r = {{kVarW, 0, 0, 0}, {kVarS, 0, 0, 1}, kOpMove, 4, nullptr, 0};
    // Six bytes hold five characters and the terminating null, so "W = [S] (4)" ends after the
    // bracket.
    char text[6];
    DescribeOpRecord(&r, text, sizeof text);
    EXPECT_STREQ(text, "W = [");
    char operand[2];
    DescribeOperand({kVarS, 0, kVarA, 1}, operand, sizeof operand);
    EXPECT_STREQ(operand, "[");
}

}  // namespace
