// FailAt, on its own: the parser, the passes, the encoder and the pipeline
// all report through it, and it calls none of them.
#include <stdarg.h>
#include <stdio.h>

#include "compiler/compile_failure.h"

int FailAt(CompileFailure* failure, int32_t position, const char* format, ...) {
    if (failure == nullptr) return 0;
    failure->position = position;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(failure->message, sizeof failure->message, format, arguments);
    va_end(arguments);
    return 0;
}
