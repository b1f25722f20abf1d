// A generator of random formula texts over the whole formula language: seed
// assignments, width tokens 1, 2 and 4, the five operators (also in runs,
// before the first operand and after the last), the constants 0 and 1, byte
// parts 1 to 4, index suffixes, reads and stores through S, D and T, several
// statements and odd spacing. Most of what it writes is valid; some of it is
// refused by the compiler (a temporary runs out, a byte conflict), which is
// part of what it tests.
#pragma once

#include <stdint.h>

// A small deterministic generator of random numbers (splitmix64): a case is
// reproduced from its seed alone.
struct TestRandom {
    uint64_t state;
};
uint32_t NextRandom(TestRandom* random);
// A number from 0 to bound - 1 (bound at least 1).
uint32_t RandomBelow(TestRandom* random, uint32_t bound);
// 1 with a chance of percent in a hundred.
int RandomChance(TestRandom* random, uint32_t percent);

struct GeneratorOptions {
    // 1: D and T, index suffixes and memory targets (stores) too. 0: only
    // what CheckRevision runs on its files, reads through S without an index.
    int memoryForms;
    // 1: the text may begin with seed assignments of A, B and C.
    int seeds;
    uint32_t maxStatements;  // at least 1
};

constexpr uint32_t kGeneratedTextCapacity = 512;

struct GeneratedFormula {
    char text[kGeneratedTextCapacity];  // seed assignments, then the step formula
    char step[kGeneratedTextCapacity];  // the step formula as ParseSeeds hands it on
    // What the seed assignments set (0 when not assigned), as ParseSeeds
    // stores them; assigned bit 0 A, bit 1 B, bit 2 C.
    uint32_t seedA, seedB, seedC;
    uint32_t assigned;
};

// Writes one random formula. The step formula never begins with a token whose
// second character is "=", so ParseSeeds never takes it for a seed.
void GenerateFormula(TestRandom* random, const GeneratorOptions* options, GeneratedFormula* out);
