// Running the code's final records and the plain reading side by side: the
// inputs on which they are compared, and one run of each.
#include "explain_runs.h"

#include <string.h>

#include "engine/record_semantics.h"

namespace {

// Where the data seems to lie for the records; any address does.
constexpr uint32_t kDataAddress = 0x10000;

// splitmix64: the same inputs in every run, so that a warning's
// counterexample is the same each time the formula is shown.
uint32_t NextInputRandom(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
}

}  // namespace

void MakeExplainInputs(std::vector<ExplainInput>* out) {
    out->clear();
    ExplainInput zero = {};
    out->push_back(zero);
    ExplainInput ones;
    memset(&ones, 0xFF, sizeof ones);
    out->push_back(ones);
    // One bit set in one of A, B, C or a data word, the rest 0.
    for (uint32_t slot = 0; slot < 3 + kExplainDataWords; slot++) {
        for (uint32_t bit = 0; bit < 32; bit++) {
            ExplainInput single = {};
            uint32_t* value = slot == 0 ? &single.a : slot == 1 ? &single.b : slot == 2 ? &single.c
                                                                                     : &single.data[slot - 3];
            *value = 1u << bit;
            out->push_back(single);
        }
    }
    uint64_t state = 0x5EEDF00Dull;
    for (uint32_t i = 0; i < 200; i++) {
        ExplainInput random;
        random.a = NextInputRandom(&state);
        random.b = NextInputRandom(&state);
        random.c = NextInputRandom(&state);
        for (uint32_t k = 0; k < kExplainDataWords; k++) random.data[k] = NextInputRandom(&state);
        out->push_back(random);
    }
}

void DataBytes(const uint32_t* words, uint32_t count, uint8_t* bytes) {
    for (uint32_t i = 0; i < count * 4; i++) bytes[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
}

int RunCodeSteps(const OpRecord* records, uint32_t count, uint32_t steps, const uint8_t* data, uint32_t size,
                 ExplainValues* values) {
    // The interpreter reads memory it may not change: a copy of the data.
    uint8_t copy[kExplainMaxDataBytes];
    if (size > sizeof copy) return 0;
    memcpy(copy, data, size);
    InterpreterMemory memory = {kDataAddress, copy, size};
    InterpreterRegisters registers = {};
    registers.value[kVarS] = kDataAddress;
    registers.value[kVarA] = values->a;
    registers.value[kVarB] = values->b;
    registers.value[kVarC] = values->c;
    InterpreterFault fault = {};
    for (uint32_t k = 0; k < steps; k++)
        if (!InterpretRecords(records, count, &registers, &memory, &fault)) return 0;
    values->a = registers.value[kVarA];
    values->b = registers.value[kVarB];
    values->c = registers.value[kVarC];
    return 1;
}

int RunPlainOnData(const PlainFormula* formula, uint32_t steps, const uint8_t* data, uint32_t size,
                   ExplainValues* values) {
    PlainValues plain = {0, values->a, values->b, values->c};
    if (!RunPlainSteps(formula, steps, &plain, data, size)) return 0;
    values->a = plain.a;
    values->b = plain.b;
    values->c = plain.c;
    return 1;
}
