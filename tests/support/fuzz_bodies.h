// What each fuzz target does with one input, shared by the libFuzzer targets
// in fuzz/ and by the normal tests, which replay every kept crash input of
// fuzz/regressions/ through the same functions.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>

// The formula path. The input, cut at its first NUL, is a whole formula text:
// CompileFormula takes it as it stands, ParseSeeds splits it, and the step
// formula is built and run natively against the record interpreter over test
// memory; when its code only reads through S without an index, as the code
// that CheckRevision runs, it is run once more the way CheckRevision runs it
// and must stay inside the memory. Last, the whole text goes through the
// entry over the reference files and must give what the checksum model
// gives. 1 when all is well; 0 with problem set.
int FuzzFormulaInput(const uint8_t* data, size_t size, std::string* problem);

// The PE version-resource reader (the Linux build's; Windows asks Win32) on the input as a whole file. It must never
// read outside the bytes (the sanitizers watch) and, when it reports a root
// block, report one that lies inside them. 1 when all is well; 0 with
// problem set.
int FuzzPeInput(const uint8_t* data, size_t size, std::string* problem);
