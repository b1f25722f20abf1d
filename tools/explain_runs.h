// The two runs that the explanations compare: the code's final records, run
// by the record interpreter as one block of the runner runs them (W 0 at the
// start, S at the data, D and T 0), and the plain reading of the step.
#pragma once

#include <stdint.h>

#include <vector>

#include "compiler/op_record.h"
#include "plain_reading.h"

constexpr uint32_t kExplainDataWords = 4;
constexpr uint32_t kExplainMaxDataBytes = 256;

struct ExplainInput {
    uint32_t a, b, c;
    uint32_t data[kExplainDataWords];
};

struct ExplainValues {
    uint32_t a, b, c;
};

// The chosen inputs (all zero, all one, each single bit of A, B, C and each
// data word) and 200 random ones, the same every time.
void MakeExplainInputs(std::vector<ExplainInput>* out);

// count words as little-endian bytes.
void DataBytes(const uint32_t* words, uint32_t count, uint8_t* bytes);

// Runs steps steps of the records over size bytes of data (at most
// kExplainMaxDataBytes) from *values, and leaves A, B, C there. 0 when a
// record reaches memory other than the data or has no meaning.
int RunCodeSteps(const OpRecord* records, uint32_t count, uint32_t steps, const uint8_t* data, uint32_t size,
                 ExplainValues* values);

// The same for the plain reading. 0 when the data is too short.
int RunPlainOnData(const PlainFormula* formula, uint32_t steps, const uint8_t* data, uint32_t size,
                   ExplainValues* values);
