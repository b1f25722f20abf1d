// What the entry tests share beyond support/revision_check.h: the formula of
// the measuring cases and a path that names no file.
#pragma once

#include <string>

#include "support/revision_check.h"

// A takes A XOR the word read through S, B takes B minus C, C takes C plus A,
// A takes A plus B.
constexpr const char* kFormulaF = "4 A=A^S B=B-C C=C+A A=A+B";

// A path in the reference directory where no file is.
inline std::string MissingPath() { return References().dir + "/no-such-file.bin"; }
