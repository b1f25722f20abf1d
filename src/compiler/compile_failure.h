// Why a compilation failed: the formula, or the memory it needed. The parser
// and the compiler's pipeline fill it; the service API hands it to callers.
#pragma once

#include <stdint.h>

constexpr uint32_t kFailureMessageCapacity = 160;

struct CompileFailure {
    int outOfMemory;    // 1 when an allocation failed rather than the formula
    int32_t position;   // the character of the step formula to blame; -1 for none
    char message[kFailureMessageCapacity];  // one line of English; "" when none
};

// Fills failure with position and a printf-style message; returns 0, so that
// a failing path can end with `return FailAt(...)`. Null failure is ignored.
int FailAt(CompileFailure* failure, int32_t position, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
