// Splitting a formula text into seed assignments and the step formula.
#pragma once

#include <stdint.h>

// The step formula used when a formula text holds none. Checksums are compared
// across builds and versions: this text never changes.
extern const char kDefaultStepFormula[];

// The decimal number at the start of text, wrapping modulo 2^32.
int32_t ParseInt(const char* text);

// Stores the seeds that formula assigns and copies its step formula, if it
// has one, into stepFormula (256 bytes). 0 when the step formula is longer
// than 255 characters (stepFormula is then left as it was), else 1.
int ParseSeeds(const char* formula, uint32_t* seedA, uint32_t* seedB, uint32_t* seedC, char* stepFormula);
