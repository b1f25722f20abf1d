// The plain reading of a step formula: what a person reading the text expects
// one step to compute. Statements run in order; a right-hand side runs from
// left to right, without precedence; A, B, C and W are values; S is the data
// word at the step's place in the data, of the read's width; and each step
// moves on past the widest read it made. "4 B=S+C C=C+S" reads: B takes the
// word plus C, then C takes C plus the word.
//
// This reading is written from the language alone and shares nothing with
// the compiler: the compile view compares the two to tell a formula's author
// where the code computes something else.
//
// The words of the language, read plainly:
//   width token  "1", "2" or "4" at the start of a token: the width of the
//                statements after it (4 until the first one)
//   operand      W, A, B, C, S, the constant 0, or the constant 1 (every bit
//                set); a digit 1 to 4 after W, A, B, C or S names a byte of it,
//                byte 1 the least significant ("S2" is byte 2 of the word)
//   operators    & | ^ + -, from left to right; of several in a row the last
//                counts; two operands with nothing between them: the second
//                replaces the first ("A=S0" makes A zero)
//   width        a statement that names a byte anywhere works on one byte;
//                otherwise on the width in force, and the target keeps its
//                bits above that width
#pragma once

#include <stdint.h>

constexpr uint32_t kPlainMaxStatements = 128;
constexpr uint32_t kPlainMaxOperands = 256;

struct PlainOperand {
    char letter;   // one of "WABCS01"
    uint8_t part;  // 0 the whole value; 1 to 4 a byte
    char op;       // the operator before it; 0 for none (the operand replaces the running value)
};

struct PlainStatement {
    uint32_t start, length;  // where the statement stands in the step text
    uint32_t width;          // the width token in force: 1, 2 or 4
    char target;             // one of "WABC"
    uint8_t targetPart;
    uint32_t firstOperand, operandCount;  // in PlainFormula::operands
};

struct PlainFormula {
    uint32_t statementCount;
    PlainStatement statements[kPlainMaxStatements];
    uint32_t operandCount;
    PlainOperand operands[kPlainMaxOperands];
    uint32_t stepBytes;  // how far one step moves through the data: its widest read of S
};

// Reads a step formula (upper-cased, as the builder compiles it). 1 with *out
// filled; 0 when the text is not in the language, or uses what the plain
// reading does not cover because CheckRevision refuses it: D, T, an index,
// or a target in memory.
int ReadPlainFormula(const char* step, PlainFormula* out);

struct PlainValues {
    uint32_t w, a, b, c;
};

// Runs one step on values, reading the data at data[0..size). 1 when it ran;
// 0 when a read of S would pass the end of the data (values then unchanged).
int RunPlainStep(const PlainFormula* formula, PlainValues* values, const uint8_t* data, uint32_t size);

// Runs steps steps over data, each at formula->stepBytes after the one before,
// W starting at 0 as it does in each block. 0 when the data is too short.
int RunPlainSteps(const PlainFormula* formula, uint32_t steps, PlainValues* values, const uint8_t* data,
                  uint32_t size);
